#pragma once
// What the folio tests share: the text of a refusal, and the whole content of the tables a refused action
// must leave as it found them.

#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>
#include <string>

#include "company/opening/company_seed.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/forwarding_gateway.h"
#include "hotel/testing/hotel_fixture.h"

namespace tesvar::testing {

// The message of the ValidationError the action raises, or "(accepted)".
inline std::string refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Every row of the tables, as text.
inline std::string tablesState(HotelFixture& hotel, std::initializer_list<const char*> tables) {
    std::string out;
    for (const char* table : tables) {
        const Rows rows = hotel.db().query(std::string("SELECT * FROM ") + table + " ORDER BY 1");
        out += std::string(table) + ":" + std::to_string(rows.size()) + ";";
        for (const Row& row : rows)
            for (std::size_t i = 0; i < row.size(); ++i) out += row[i].toText() + "|";
    }
    return out;
}

// The first day of a company: its chart of accounts, warehouses, sequences and roles, as the first-run wizard
// writes them. The hotel's own tables keep what the schema seeded.
// The statements are made once per test program: apart from the manager's password digest they are the same for
// every company, and that digest costs its full work factor each time it is made (most of a seed's time, and
// no hotel test reads it), so every company of the program carries the same one.
inline void seedCompany(HotelFixture& hotel) {
    static const std::vector<SqlStatement> statements = companySeedStatements(CompanyValues{});
    DataGateway& db = hotel.db();
    db.transaction([&] { db.batch(statements); });
}

// A gateway that fails the first statement beginning with a text, once.
class FailOnceGateway : public ForwardingGateway {
public:
    FailOnceGateway(DataGateway& inner, std::string prefix) : ForwardingGateway(inner, "fail-once") {
        failExecutesStartingWith(std::move(prefix), /*once=*/true);
    }
};

inline std::int64_t accountIdOf(HotelFixture& hotel, const std::string& code) {
    return queryInt(hotel.db(), "SELECT id FROM accounts WHERE code = ?", {code});
}

}  // namespace tesvar::testing
