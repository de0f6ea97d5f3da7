#pragma once
// A company file as the wizard makes it (schema, chart, warehouses, the administrator and the ready-made
// roles), for the tests of the users and roles screens.

#include <memory>
#include <string>

#include "access/auth/signed_in_user.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"

namespace tesvar::testing {

struct UsersCompany {
    TempFolder folder;
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(folder.file("company.db"));

    UsersCompany() {
        db->open();
        ensureSchema(*db);
        CompanyValues values;
        values.managerPassword = "Manager#2026";
        seedCompanyData(*db, values);
    }
    ~UsersCompany() { db->close(); }

    // A user row written directly (the digest is a placeholder: these tests never sign in).
    std::int64_t addUser(const std::string& name, std::int64_t roleId, bool active = true) {
        return db->execute("INSERT INTO users (username, password_hash, full_name, role_id, is_active, security_level) "
                           "VALUES (?, 'x', ?, ?, ?, 1)",
                           {name, "الاسم " + name, roleId, active ? 1 : 0});
    }
};

inline std::shared_ptr<const SignedInUser> administratorActor() {
    auto user = std::make_shared<SignedInUser>();
    user->id = 1;
    user->username = "admin";
    user->isAdmin = true;
    return user;
}

inline std::shared_ptr<const SignedInUser> actorWith(std::initializer_list<const char*> keys, std::int64_t id = 50) {
    auto user = std::make_shared<SignedInUser>();
    user->id = id;
    for (const char* key : keys) user->permissions.insert(key);
    return user;
}

}  // namespace tesvar::testing
