#pragma once
// A new company file opened into an application state, as the wizard leaves it, with a chosen manager
// password. Device preferences go to the test's own folder.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/state/app_state.h"
#include "database/gateway/local_database.h"
#include "company/opening/company_open.h"
#include "company/profiles/gateway_for_profile.h"
#include "core/testing/temp_folder.h"
#include "ui/testing/background_work.h"

namespace tesvar::testing {

inline constexpr const char* kManagerPassword = "Manager#2026";

inline CompanyValues newCompanyValues() {
    CompanyValues values;
    values.companyName = "شركة الاختبار";
    values.managerPassword = kManagerPassword;
    return values;
}

// The file the wizard's step makes for the values above (the schema and the first day's rows, with the
// manager's password digest), made once per program through the same gateway and step as a new company's
// opening: each test opens a copy of it, so its own company costs a file copy instead of the whole schema and a
// key derivation. The copy is opened as a new company, so every later step of the opening runs as before.
inline const std::filesystem::path& newCompanyTemplate() {
    static TempFolder folder;
    static const std::filesystem::path file = [] {
        const std::filesystem::path path = folder.path() / "company.db";
        const std::shared_ptr<DataGateway> gateway = gatewayForProfile(DatabaseProfile{.path = path.string()});
        gateway->open();
        prepareCompanyDatabase(*gateway, newCompanyValues(), {}, true);
        gateway->close();
        return path;
    }();
    return file;
}

class NewCompany {
public:
    NewCompany() { ::setenv("TESVAR_HOME", folder.file("home").c_str(), 1); }
    // A screen's job may still read the company, which the program retires with its gateway, from this folder.
    ~NewCompany() { finishBackgroundWork(); }

    CompanyOpening opening() {
        CompanyOpening o;
        o.readDeviceCode = [] { return std::string("AB12CD34EF567890ABCD"); };
        o.rememberProfile = [](const DatabaseProfile&) {};
        return o;
    }
    DatabaseProfile profile() const { return DatabaseProfile{.path = folder.file("company.db"), .title = "شركة الاختبار"}; }
    void open(AppState& state) {
        std::filesystem::copy_file(newCompanyTemplate(), profile().path, std::filesystem::copy_options::overwrite_existing);
        openCompanyDatabase(state, profile(), true, newCompanyValues(), opening());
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
