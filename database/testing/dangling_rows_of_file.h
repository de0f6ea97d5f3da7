#pragma once
// The rows of a company file (a server's, a device's copy) whose parent is gone, by the program's list of
// dependencies: read through a connection of its own, so a test can look at a file another gateway holds open.

#include <string>

#include "database/gateway/local_database.h"
#include "database/schema/row_dependencies.h"

namespace tesvar::testing {

inline std::string danglingRowsOfFile(const std::string& file) {
    LocalDatabase db(file, LocalDatabase::Options{.separateConnection = true});
    db.open();
    const std::string out = danglingRows(db);
    db.close();
    return out;
}

}  // namespace tesvar::testing
