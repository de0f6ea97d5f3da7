#pragma once
// A company file with the first-run chart of accounts, journals and stock moves written as the ledger stores
// them, and the statements as text, so a case reads as the paper would.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "reports/statements/statement_model.h"

namespace tesvar::testing {

struct PostedLine {
    std::string code;
    double debit = 0;
    double credit = 0;
};

class StatementsCompany : public CompanyFile {
public:
    StatementsCompany();
    // A journal as a generated journal stores it: the header, then its lines with its date.
    std::int64_t post(const std::string& date, const std::string& source, const std::vector<PostedLine>& lines,
                      const std::string& docNo = {});
    // A stock move of an item (made on first use by its code) into or out of warehouse 1.
    void move(const std::string& item, const std::string& date, double qtyIn, double qtyOut, double unitCost);
    std::int64_t item(const std::string& code);
    // An account beside the first-run chart, with its nature and the account it closes into.
    std::int64_t account(const std::string& code, const std::string& name, const std::string& parentCode,
                         const std::string& category, const std::string& nature = "debit", const std::string& closingCode = {});
    // The current stock of an item in warehouse 1.
    void stock(const std::string& item, double qty, double avgCost);
};

std::string linesText(const std::vector<StatementLine>& lines);
std::string sectionsText(const std::vector<StatementSection>& sections);

}  // namespace tesvar::testing
