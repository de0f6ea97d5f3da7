#include "access/audit/program_log.h"

#include <cstdio>
#include <mutex>

namespace tesvar {

void logWarning(std::string_view text) noexcept {
    static std::mutex mutex;  // keeps lines of several threads whole
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "tesvar warning: %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace tesvar
