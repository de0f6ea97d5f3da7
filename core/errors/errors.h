#pragma once
// The application's error types. Every failure that reaches a user is one of these, and what the user reads
// is the error's text form (what()), so the forms below are fixed and tested letter by letter.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace tesvar {

// The one error of data services and the database gateway: an Arabic message for the user and an optional
// cause (the text form of the underlying error).
class DbException : public std::runtime_error {
public:
    explicit DbException(std::string message);
    DbException(std::string message, std::string cause);
    DbException(std::string message, const std::exception& cause);

    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& cause() const noexcept { return cause_; }

private:
    std::string message_;
    std::optional<std::string> cause_;
};

// Raised by the data-server link when the server cannot be reached.
class ServerUnreachableException : public DbException {
public:
    using DbException::DbException;
};

// Raised by the synced gateway for a save that the switch to the device copy cut off.
class OfflineSwitchException : public DbException {
public:
    using DbException::DbException;
};

// A bare message for the user, shown without any prefix.
class ValidationError : public std::runtime_error {
public:
    explicit ValidationError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

class BusinessRuleError : public std::runtime_error {
public:
    explicit BusinessRuleError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

class MediaFileException : public std::runtime_error {
public:
    explicit MediaFileException(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

class SecretStoreException : public std::runtime_error {
public:
    explicit SecretStoreException(std::string detail);
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

class NphiesException : public std::runtime_error {
public:
    explicit NphiesException(std::string message);
    NphiesException(std::string message, std::string detail);
    const std::string& message() const noexcept { return message_; }
    const std::optional<std::string>& detail() const noexcept { return detail_; }

private:
    std::string message_;
    std::optional<std::string> detail_;
};

class PrintApiException : public std::runtime_error {
public:
    PrintApiException(std::string call, std::int64_t code);
    const std::string& call() const noexcept { return call_; }
    std::int64_t code() const noexcept { return code_; }

private:
    std::string call_;
    std::int64_t code_;
};

// A boot step that ran past its limit.
class StepTimeoutException : public std::runtime_error {
public:
    StepTimeoutException(std::string step, std::chrono::duration<double> limit);
    const std::string& step() const noexcept { return step_; }
    std::chrono::duration<double> limit() const noexcept { return limit_; }
    // The limit in whole seconds, fractions dropped.
    std::int64_t limitSeconds() const noexcept;

private:
    std::string step_;
    std::chrono::duration<double> limit_;
};

// Counters of one media migration run.
struct MediaMigrationReport {
    int adopted = 0;
    int rewritten = 0;
    int missing = 0;
    int archived = 0;
    std::string toString() const;
};

// The text form of any error: what() for our own types and for std::exception.
std::string errorText(const std::exception& error);
// The text form of the exception in flight (call only inside a catch block).
std::string currentErrorText();

// The message that "no company database is open" gives from every data service.
inline constexpr const char* kNoDatabaseMessage = "لا يوجد اتصال بقاعدة البيانات";

}  // namespace tesvar
