// The shell's WhatsApp watchdog: what it does for each state of the service it finds.
#include <gtest/gtest.h>

#include "app/start/whatsapp_duties.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

TEST(WhatsAppWatchdog, ActionTable) {
    // One reading of the clock serves both the views and the call, so the ages are exact and the
    // limit can be tested to the second: 300 s reconnects, 299 s does not.
    const auto now = std::chrono::system_clock::now();
    using A = WaWatchdogAction;
    struct Case {
        const char* name;
        WaWatchdogView view;
        A expected;
    };
    const auto v = [](bool on, WaState s, bool ready, bool connecting, bool transient, bool autoConnect,
                      std::optional<std::chrono::system_clock::time_point> at) {
        return WaWatchdogView{on, s, ready, connecting, transient, autoConnect, at};
    };
    // A connected service whose client is not ready is reconnected even without auto connect.
    // After an error three things are needed: the error is a passing one, auto connect is on, and
    // five minutes have gone by. An attempt already under way is left alone however old it is, and
    // a service that is off is not started. With the module off, only a running service needs an
    // action.
    const Case cases[] = {
        {"module off, running", v(false, WaState::connected, true, false, false, true, now), A::stop},
        {"module off, off", v(false, WaState::off, false, false, false, true, now), A::none},
        {"ready", v(true, WaState::connected, true, false, false, true, now), A::none},
        {"client lost", v(true, WaState::connected, false, false, false, false, now), A::connect},
        {"connecting", v(true, WaState::starting, false, true, true, true, now - 1h), A::none},
        {"passing error, 5 min", v(true, WaState::error, false, false, true, true, now - 300s), A::connect},
        {"passing error, 4 min", v(true, WaState::error, false, false, true, true, now - 299s), A::none},
        {"lasting error", v(true, WaState::error, false, false, false, true, now - 1h), A::none},
        {"no auto connect", v(true, WaState::error, false, false, true, false, now - 1h), A::none},
        {"off stays off", v(true, WaState::off, false, false, false, true, now - 1h), A::none},
    };
    for (const auto& c : cases) EXPECT_EQ(whatsAppWatchdogAction(c.view, now), c.expected) << c.name;
}

}  // namespace
}  // namespace tesvar
