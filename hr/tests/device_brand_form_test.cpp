// What a device's brand asks of its row and its form, without widgets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hr/devices/devices_screen_state.h"

namespace tesvar {
namespace {

// A file-only device has no address, port, secret or actions; a Hikvision terminal signs in with a user and a
// password on port 80; a ZKTeco one (and a brand not known here, read as one) takes a comm key on 4370.
TEST(DeviceBrandForms, EachBrandAsksForWhatItIsReachedThrough) {
    struct Case {
        std::string brand;
        bool networked, hasUser;
        std::string port, secretLabel, emptySecretHint;
    };
    const std::vector<Case> cases = {
        {"file", false, false, "", "", ""},
        {"hik", true, true, "80", "كلمة السر", ""},
        {"zk", true, false, "4370", "مفتاح الاتصال (Comm Key)", "فارغٌ = 0"},
        {"other", true, false, "4370", "مفتاح الاتصال (Comm Key)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brand);
        const DeviceBrandForm form = DevicesScreenState::brandForm(c.brand);
        EXPECT_EQ(form.networked, c.networked);
        EXPECT_EQ(form.hasUser, c.hasUser);
        EXPECT_EQ(form.defaultPort, c.port);
        EXPECT_EQ(form.secretLabel, c.secretLabel);
        EXPECT_EQ(form.emptySecretHint, c.emptySecretHint);
    }
}

}  // namespace
}  // namespace tesvar
