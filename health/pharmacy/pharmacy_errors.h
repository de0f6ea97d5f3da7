#pragma once
// The refusal the pharmacy's services raise when a prescription, a pack or the Wasfaty link is not in the
// state an action needs. Its text form is "Bad state: " followed by the Arabic message, which the screens
// show as it stands; message() is the message alone.

#include <string>
#include <utility>

#include "core/errors/errors.h"

namespace tesvar {

class StateFailure : public BusinessRuleError {
public:
    explicit StateFailure(std::string message)
        : BusinessRuleError("Bad state: " + message), message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace tesvar
