#include "core/errors/errors.h"

#include <cmath>

namespace tesvar {
namespace {

std::string withParenthesis(const std::string& head, const std::optional<std::string>& tail) {
    if (!tail) return head;
    return head + " (" + *tail + ")";
}

}  // namespace

DbException::DbException(std::string message)
    : std::runtime_error("DbException: " + message), message_(std::move(message)) {}

DbException::DbException(std::string message, std::string cause)
    : std::runtime_error(withParenthesis("DbException: " + message, cause)),
      message_(std::move(message)),
      cause_(std::move(cause)) {}

DbException::DbException(std::string message, const std::exception& cause)
    : DbException(std::move(message), errorText(cause)) {}

SecretStoreException::SecretStoreException(std::string detail)
    : std::runtime_error("تعذّر الوصول إلى مخزن الأسرار على الجهاز (" + detail + ")"), detail_(std::move(detail)) {}

NphiesException::NphiesException(std::string message)
    : std::runtime_error("نفيس: " + message), message_(std::move(message)) {}

NphiesException::NphiesException(std::string message, std::string detail)
    : std::runtime_error(withParenthesis("نفيس: " + message, detail)),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

PrintApiException::PrintApiException(std::string call, std::int64_t code)
    : std::runtime_error(call + " (" + std::to_string(code) + ")"), call_(std::move(call)), code_(code) {}

static std::int64_t wholeSeconds(std::chrono::duration<double> limit) {
    return static_cast<std::int64_t>(std::trunc(limit.count()));
}

StepTimeoutException::StepTimeoutException(std::string step, std::chrono::duration<double> limit)
    : std::runtime_error(step + ": > " + std::to_string(wholeSeconds(limit)) + "s"),
      step_(std::move(step)),
      limit_(limit) {}

std::int64_t StepTimeoutException::limitSeconds() const noexcept { return wholeSeconds(limit_); }

std::string MediaMigrationReport::toString() const {
    return "adopted=" + std::to_string(adopted) + " rewritten=" + std::to_string(rewritten) +
           " missing=" + std::to_string(missing) + " archived=" + std::to_string(archived);
}

std::string errorText(const std::exception& error) { return error.what(); }

std::string currentErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "خطأ غير معروف";
    }
}

}  // namespace tesvar
