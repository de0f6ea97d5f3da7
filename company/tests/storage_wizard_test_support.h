#pragma once
// What the storage wizard's tests share: a company host that records what opening a company tells it, the
// wizard services with a fixed device code, and SQL reads of a company file.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "database/gateway/local_database.h"
#include "database/gateway/sql_value.h"
#include "company/opening/company_open.h"
#include "company/wizard/storage_wizard_state.h"

#include "company/testing/company_host.h"

namespace tesvar::testing {

// The wizard opens a company outside the boot, so without time limits.
struct RecordingHost : TestCompanyHost {
    RecordingHost() : TestCompanyHost(false) {}
};

inline StorageSetupWizardState::Services wizardServices() {
    StorageSetupWizardState::Services s;
    s.opening.readDeviceCode = [] { return std::string("TV-00AB12CD34EF"); };
    return s;
}

// The first cell of a query on a company file, read through a connection of its own.
inline std::string sqlText(const std::string& file, const std::string& sql, const Args& args = {}) {
    LocalDatabase db(file, LocalDatabase::Options{.separateConnection = true});
    db.open();
    const Rows rows = db.query(sql, args);
    db.close();
    if (rows.empty() || rows.front().size() == 0) return {};
    return rows.front()[std::size_t{0}].toText();
}

}  // namespace tesvar::testing
