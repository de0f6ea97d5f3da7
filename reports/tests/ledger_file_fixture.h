#pragma once
// A company file for the ledger reports: accounts with the level, category and state a case needs, journals
// with their branch and lines with their own, written as the ledger stores them (the file's triggers give
// each line its journal's date and effective branch).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"

namespace tesvar::testing {

struct LedgerLine {
    std::string code;
    double debit = 0;
    double credit = 0;
    std::optional<std::int64_t> branch = std::nullopt;  // the line's own branch (0 allowed)
};

class LedgerFile : public CompanyFile {
public:
    LedgerFile();
    // The gateway as the services take it (the file keeps owning it).
    std::shared_ptr<DataGateway> gateway();
    std::int64_t account(const std::string& code, const std::string& parentCode, int level, const std::string& category,
                         bool active = true, const std::string& name = {});
    std::int64_t journal(const std::string& date, const std::vector<LedgerLine>& lines,
                         std::optional<std::int64_t> branch = std::nullopt);
    void branch(std::int64_t id, bool active);
};

}  // namespace tesvar::testing
