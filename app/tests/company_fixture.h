#pragma once
// A new company file opened into an application state, as the wizard leaves it, with a chosen manager
// password. Device preferences go to the test's own folder.

#include <cstdlib>
#include <string>

#include "app/state/app_state.h"
#include "database/gateway/local_database.h"
#include "company/opening/company_open.h"
#include "core/testing/temp_folder.h"

namespace tesvar::testing {

inline constexpr const char* kManagerPassword = "Manager#2026";

class NewCompany {
public:
    NewCompany() { ::setenv("TESVAR_HOME", folder.file("home").c_str(), 1); }

    CompanyOpening opening() {
        CompanyOpening o;
        o.readDeviceCode = [] { return std::string("AB12CD34EF567890ABCD"); };
        o.rememberProfile = [](const DatabaseProfile&) {};
        return o;
    }
    DatabaseProfile profile() const { return DatabaseProfile{.path = folder.file("company.db"), .title = "شركة الاختبار"}; }
    void open(AppState& state) {
        CompanyValues values;
        values.companyName = "شركة الاختبار";
        values.managerPassword = kManagerPassword;
        openCompanyDatabase(state, profile(), true, values, opening());
    }
    // The audit actions written so far, oldest first (read through a second connection).
    std::vector<std::string> auditActions() {
        LocalDatabase reader(folder.file("company.db"), {.separateConnection = true});
        reader.open();
        std::vector<std::string> out;
        for (const Row& r : reader.query("SELECT action FROM audit_log WHERE entity = 'users' ORDER BY id"))
            out.push_back(r.text("action"));
        reader.close();
        return out;
    }

    TempFolder folder;
};

}  // namespace tesvar::testing
