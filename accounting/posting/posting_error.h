#pragma once

#include <stdexcept>
#include <string>

namespace tesvar {

// The document service's error: its text form is "PostingError: " followed by the message; screens and
// tools strip that prefix and show the message.
class PostingError : public std::runtime_error {
public:
    explicit PostingError(std::string message) : std::runtime_error("PostingError: " + message), message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

}  // namespace tesvar
