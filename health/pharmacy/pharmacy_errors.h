#pragma once
// The refusal the pharmacy's services raise when a prescription, a pack or the Wasfaty link is not in the
// state an action needs. Its text form is "Bad state: " followed by the message in the interface's
// language (each line translated on its own), which the screens show as it stands; message() is the
// Arabic message alone.

#include <string>
#include <string_view>
#include <utility>

#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {

class StateFailure : public BusinessRuleError {
public:
    explicit StateFailure(std::string message)
        : UserError("Bad state: " + translatedLines(message)), BusinessRuleError("Bad state: " + translatedLines(message)),
          message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

    static std::string translatedLines(const std::string& message) {
        std::string out;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = message.find('\n', start);
            out += tr(std::string_view(message).substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) return out;
            out += '\n';
            start = end + 1;
        }
    }

private:
    std::string message_;
};

}  // namespace tesvar
