#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "access/auth/signed_in_user.h"
#include "access/users/user_role_service.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

// A company made as the wizard makes it, with the ready-made roles; then an older schema version's upgrade
// steps, which top up the ready-made roles' grants.
class RevokedGrantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        db->open();
        ensureSchema(*db);
        CompanyValues values;
        values.managerPassword = "Manager#2026";
        seedCompanyData(*db, values);
    }
    void TearDown() override { db->close(); }
    std::int64_t allowed(std::int64_t role, const char* key) {
        return queryInt(*db, "SELECT COALESCE(MAX(allowed), -1) FROM role_perms WHERE role_id = ? AND perm = ?",
                        {role, key});
    }

    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(folder.file("company.db"));
};

TEST_F(RevokedGrantsTest, AGrantTakenFromAReadyMadeRoleStaysTakenAfterAnUpgrade) {
    auto admin = std::make_shared<SignedInUser>();
    admin->id = 1;
    admin->isAdmin = true;
    UserRoleService service(db, UserRoleService::Options{.actor = admin, .audit = [](auto...) {}});
    constexpr std::int64_t kAccountant = 2;  // "محاسب"
    ASSERT_TRUE(service.rolePermissionKeys(kAccountant).contains("journals.edit"));
    service.setRolePermission(kAccountant, "journals.edit", false);
    service.setRolePermission(kAccountant, "vouchers.edit", false);

    // A key that simply has no row (as after an older version) is still topped up: the upgrade works.
    db->execute("DELETE FROM role_perms WHERE role_id = ? AND perm = 'accounts.view'", {kAccountant});
    runSchemaMigrations(*db, 20);

    EXPECT_EQ(allowed(kAccountant, "journals.edit"), 0);
    EXPECT_EQ(allowed(kAccountant, "vouchers.edit"), 0);
    EXPECT_EQ(allowed(kAccountant, "accounts.view"), 1);
    const auto keys = service.rolePermissionKeys(kAccountant);
    EXPECT_FALSE(keys.contains("journals.edit"));
    EXPECT_FALSE(keys.contains("vouchers.edit"));
    EXPECT_TRUE(keys.contains("journals.view"));
    // Granting it again works as before.
    service.setRolePermission(kAccountant, "journals.edit", true);
    EXPECT_EQ(allowed(kAccountant, "journals.edit"), 1);
}

}  // namespace
}  // namespace tesvar
