#pragma once
// The one message a screen state leaves after an action, for its view to show as a toast.

#include <string>

namespace tesvar {

struct StateToast {
    std::string text;
    bool error = false;
    bool operator==(const StateToast&) const = default;
};

}  // namespace tesvar
