#include "core/net/host_probe.h"

#include <netdb.h>

#include <memory>
#include <thread>

namespace tesvar {

namespace {

// One asynchronous lookup; it lives until the resolver is done with it, also when the caller gave up.
struct Lookup {
    explicit Lookup(const std::string& name) : host(name) {
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        request.ar_name = host.c_str();
        request.ar_request = &hints;
    }
    ~Lookup() {
        if (request.ar_result) freeaddrinfo(request.ar_result);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    std::string host;
    addrinfo hints{};
    gaicb request{};
};

}  // namespace

bool resolveHostWithin(const std::string& host, std::chrono::milliseconds limit) {
    if (host.empty()) return false;
    auto lookup = std::make_unique<Lookup>(host);
    gaicb* list[1] = {&lookup->request};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int state = gai_error(&lookup->request);
        if (state != EAI_INPROGRESS) {
            const addrinfo* first = lookup->request.ar_result;
            return state == 0 && first && first->ai_addr && first->ai_addrlen > 0;
        }
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        timespec wait{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
        const gaicb* pending[1] = {&lookup->request};
        gai_suspend(pending, 1, &wait);  // returns on completion, on the time limit or on a signal
    }
    // Out of time: the lookup is abandoned; when the resolver cannot drop it, its memory goes with its end.
    if (gai_cancel(&lookup->request) == EAI_CANCELED) return false;
    std::thread([owned = std::move(lookup)] {
        const gaicb* pending[1] = {&owned->request};
        while (gai_error(&owned->request) == EAI_INPROGRESS) gai_suspend(pending, 1, nullptr);
    }).detach();
    return false;
}

}  // namespace tesvar
