#pragma once
// The ledger pieces every Umrah invoice needs, made on first use: the two service items ("UMR-COST" for what
// the agency buys for a trip, "UMR-PKG" for the packages it sells), their accounts (513 trip costs under 5,
// 415 Umrah revenue under 41) and the warehouse of the documents. Built on the caller's gateway: inside the
// caller's transaction an item or account made here goes with that transaction when it rolls back.
// Accounts or items made by hand before first use are reused as they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/ledger/account_service.h"
#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

// The Umrah ledger accounts: code, name, parent code, nature, category.
const std::vector<SeedAccount>& umrahAccountRows();

class UmrahSetupService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit UmrahSetupService(UmrahContext context);

    // The item of that code, made first when there is none ("UMR-COST" as the cost item, any other code as
    // the package item). Runs on behalf of the Umrah action that calls it, which has tested its own right.
    std::int64_t ensureUmrahItem(std::string_view itemCode);
    // The account of that code (513 or 415, from the seed rows), made under its parent when missing.
    std::int64_t ensureUmrahAccount(std::string_view accountCode);
    // The smallest warehouse id, active or not; UmrahError "عرّف مستودعاً واحداً على الأقل في تسفار" when none.
    std::int64_t defaultUmrahWarehouse();
    // Active partners of the kind (vendor or both with `vendor`, else customer or both) whose name, code or
    // mobile holds the trimmed text; by name, at most 40. Rows: id, code, name, mobile.
    Rows searchUmrahPartners(std::string_view text, bool vendor);

private:
    UmrahContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
