#pragma once
// A company file for the trade tests: the standard chart with the opening balances account, and contexts
// with every right or with the rights a test names.

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"

namespace tesvar::testing {

struct TradeCompany {
    CompanyFile file;
    std::vector<std::string> audit;
    TradeCompany() {
        file.addStandardChart();
        file.addAccount("21", "حقوق الملكية", "2", "liability");
        file.addAccount("213", "الأرصدة الافتتاحية", "21", "liability");
    }
    LedgerContext context() {
        LedgerContext c = file.context();
        c.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t>,
                         std::string_view details) {
            audit.push_back(std::string(action) + " " + std::string(entity) + " " + std::string(details));
        };
        return c;
    }
    // A context whose user holds only the named rights.
    LedgerContext contextWith(std::set<std::string, std::less<>> rights, int securityLevel = 9) {
        LedgerContext c = context();
        c.hasPermission = [rights = std::move(rights)](std::string_view key) { return rights.count(key) > 0; };
        c.scopes.securityLevel = securityLevel;
        return c;
    }
    DataGateway& db() { return file.db(); }
    std::int64_t count(const std::string& sql, const Args& args = {}) { return queryInt(file.db(), sql, args); }
};

}  // namespace tesvar::testing
