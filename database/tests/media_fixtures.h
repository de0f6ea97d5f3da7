#pragma once
// The media tables of a company file for the media tests, and the test pictures.

#include "core/testing/pictures.h"
#include "database/gateway/local_database.h"

namespace tesvar::testing {

inline void createMediaTables(DataGateway& db) {
    db.execute(
        "CREATE TABLE IF NOT EXISTS media_files (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, "
        "mime TEXT, size INTEGER NOT NULL DEFAULT 0, sha TEXT, data TEXT NOT NULL, created_at TEXT)");
    db.execute("CREATE TABLE IF NOT EXISTS app_meta (k TEXT PRIMARY KEY, v TEXT)");
    db.execute("CREATE TABLE IF NOT EXISTS settings (k TEXT PRIMARY KEY, v TEXT)");
}

}  // namespace tesvar::testing
