/*
 * Builds the small database that the access tests run against: a new file in a temporary folder,
 * opened and filled with empty tables. The table builder is separate from the company type, so a
 * test can also prepare a second database with it.
 */
#pragma once
// A company file with only the system and access tables these tests need, with the columns the company
// schema gives them.

#include <memory>
#include <string>

#include "database/gateway/local_database.h"
#include "core/testing/temp_folder.h"

namespace tesvar::testing {

// Takes an open gateway whose file has none of these tables yet: the statements have no IF NOT
// EXISTS, so a second call on the same file fails. No rows are inserted; a test adds the users,
// roles or branches it needs.
inline void createAccessTables(DataGateway& db) {
    db.batch({
        {"CREATE TABLE app_meta (k TEXT PRIMARY KEY, v TEXT)"},
        {"CREATE TABLE settings (k TEXT PRIMARY KEY, v TEXT)"},
        {"CREATE TABLE roles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
         "is_admin INTEGER NOT NULL DEFAULT 0, notes TEXT)"},
        {"CREATE TABLE role_perms (role_id INTEGER NOT NULL, perm TEXT NOT NULL, allowed INTEGER NOT NULL DEFAULT 1, "
         "PRIMARY KEY (role_id, perm))"},
        {"CREATE TABLE user_perms (user_id INTEGER NOT NULL, perm TEXT NOT NULL, allowed INTEGER NOT NULL, "
         "PRIMARY KEY (user_id, perm))"},
        {"CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE, "
         "password_hash TEXT NOT NULL, full_name TEXT NOT NULL DEFAULT '', role_id INTEGER, branch_id INTEGER, "
         "security_level INTEGER NOT NULL DEFAULT 0, allowed_warehouses TEXT NOT NULL DEFAULT '', "
         "allowed_cost_centers TEXT NOT NULL DEFAULT '', allowed_cash_boxes TEXT NOT NULL DEFAULT '', "
         "max_discount REAL NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, "
         "must_change_pwd INTEGER NOT NULL DEFAULT 0, last_login TEXT, recovery_hash TEXT)"},
        {"CREATE TABLE audit_log (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, user_id INTEGER, "
         "action TEXT NOT NULL, entity TEXT, entity_id INTEGER, details TEXT)"},
        {"CREATE TABLE branches (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL, name TEXT NOT NULL, "
         "city TEXT, postal_code TEXT, country TEXT, mobile TEXT, tax_number TEXT, building_no TEXT, street TEXT, "
         "district TEXT, extra_no TEXT, is_active INTEGER NOT NULL DEFAULT 1)"},
    });
}

// A fresh company file in a private temporary folder, opened, with the access tables.
struct AccessCompany {
    // Must stay declared before db: members are initialised in declaration order, and the database
    // path is taken from this folder. Destruction runs in reverse, so the folder outlives this
    // pointer to the database.
    TempFolder folder;
    std::shared_ptr<LocalDatabase> db;

    AccessCompany() : db(std::make_shared<LocalDatabase>(folder.file("company.db"))) {
        db->open();
        createAccessTables(*db);
    }
    // Closes explicitly because db is shared: another holder of the pointer could otherwise keep
    // the file open while the folder is being destroyed.
    ~AccessCompany() { db->close(); }
};

}  // namespace tesvar::testing
