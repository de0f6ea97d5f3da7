#include "access/audit/program_log.h"

#include <cstdio>
#include <mutex>

namespace tesvar {

namespace {

void writeLine(const char* prefix, std::string_view text) noexcept {
    static std::mutex mutex;  // keeps lines of several threads whole
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

}  // namespace

void logWarning(std::string_view text) noexcept { writeLine("tesvar warning: ", text); }

void logInfo(std::string_view text) noexcept { writeLine("tesvar: ", text); }

}  // namespace tesvar
