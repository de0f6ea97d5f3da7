#pragma once
// The three ways two devices meet over one act, as the parameters of a two-device test:
// INSTANTIATE_TEST_SUITE_P(Links, SomeTest, testing::everyLink(), testing::linkCaseName) names its cases
// BothOnlineAtOnce, OneOffline and BothOffline.

#include <gtest/gtest.h>

#include <string>

#include "dataserver/testing/synced_devices.h"

namespace tesvar::testing {

struct LinkCase {
    const char* name;
    Link link;
};

inline auto everyLink() {
    return ::testing::Values(LinkCase{"BothOnlineAtOnce", Link::bothOnline}, LinkCase{"OneOffline", Link::secondOffline},
                             LinkCase{"BothOffline", Link::bothOffline});
}

inline std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; }

}  // namespace tesvar::testing
