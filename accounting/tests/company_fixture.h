#pragma once
// A company file for one test: a real SQLite file in a temporary folder with the schema, plus the chart
// rows, partners and items the test asks for.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "accounting/common/ledger_context.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"

namespace tesvar::testing {

class CompanyFile {
public:
    CompanyFile();
    ~CompanyFile();

    LocalDatabase& db() { return *db_; }
    const std::string& path() const { return path_; }

    // Adds an account; the parent is found by code. Returns its id.
    std::int64_t addAccount(const std::string& code, const std::string& name, const std::string& parentCode = {},
                            const std::string& category = "asset", int securityLevel = 0);
    std::int64_t id(const std::string& code);
    // The chart the posting rules name by default (1311, 1321, 411, 224, 124, …) with their parents.
    void addStandardChart();
    std::int64_t addPartner(const std::string& code, const std::string& kind, std::optional<std::string> accountCode);
    std::int64_t addItem(const std::string& code, const std::string& type = "stock");
    // A posted invoice (or return) of a partner, with the journal line its credit part leaves on the partner's
    // account (sales and purchase returns debit it, purchases and sales returns credit it), as a real save does.
    struct CreditInvoice {
        std::string kind = "sale";
        std::string docNo;
        std::string date;
        std::int64_t partnerId = 0;
        double net = 0;
        double paid = 0;
        std::string buyerName = {};
        std::optional<std::int64_t> sourceId = std::nullopt;
    };
    std::int64_t addCreditInvoice(const CreditInvoice& invoice);
    void setSetting(const std::string& key, const std::string& value);

    // A context whose user holds every permission, with the given settings.
    LedgerContext context(std::map<std::string, std::string> settings = {}) const;
    // Every table's rows as text, to compare a file before and after a refused save.
    std::string dump();

private:
    TempFolder folder_;
    std::string path_;
    std::unique_ptr<LocalDatabase> db_;
};

}  // namespace tesvar::testing
