#pragma once
// What a ledger tool reports when it ends: the year close, and the data maintenance tools that list their
// runs beside it. A result that is not ok changed nothing; its message says why.

#include <string>

namespace tesvar {

struct ToolRunResult {
    std::string title;
    std::string message;
    bool ok = false;

    bool operator==(const ToolRunResult&) const = default;
};

}  // namespace tesvar
