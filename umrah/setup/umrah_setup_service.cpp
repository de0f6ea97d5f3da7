/*
 * Finds or creates the accounts and service items that Umrah invoices post to, and answers the
 * warehouse and partner lookups. ensureUmrahItem() leads the chain: it looks for the item by code
 * and, when there is none, first obtains the account through ensureUmrahAccount() and then saves
 * an item that points at it. Both creation steps run on this object's gateway, with a ledger
 * context derived from the Umrah one.
 */
#include "umrah/setup/umrah_setup_service.h"

#include <memory>

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item.h"
#include "inventory/catalogue/item_service.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

const std::vector<SeedAccount>& umrahAccountRows() {
    static const std::vector<SeedAccount> rows = {
        {"415", "إيرادات العمرة والحج", "41", "credit", "revenue"},
        {"513", "تكاليف رحلات العمرة والحج", "5", "debit", "expense"},
    };
    return rows;
}

namespace {

// The ledger and catalogue writes stand on the Umrah action that asked for them: an agency clerk confirming
// a booking needs no right over the whole chart or catalogue for the module's two fixed items.
LedgerContext ledgerFor(const UmrahContext& context) {
    // The permission test here ignores the user's own rights and answers yes to two keys only, so
    // another right asked for through this context is refused. The settings are copied entry by
    // entry, which requires context.settings to be set.
    LedgerContext ledger;
    ledger.settings = std::make_shared<LedgerSettings>(context.settings->begin(), context.settings->end());
    ledger.hasPermission = [](std::string_view key) { return key == "items.edit" || key == "accounts.edit"; };
    ledger.audit = context.audit;
    return ledger;
}

}  // namespace

UmrahSetupService::UmrahSetupService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

std::int64_t UmrahSetupService::ensureUmrahAccount(std::string_view accountCode) {
    return AccountService(&db_, ledgerFor(context_)).ensureSeededAccount(accountCode, umrahAccountRows());
}

std::int64_t UmrahSetupService::ensureUmrahItem(std::string_view itemCode) {
    // An existing item is returned before its accounts are looked at, so the accounts are created
    // only on the path that makes a new item.
    if (const auto existing = queryScalar(db_, "SELECT id FROM items WHERE code = ?", {itemCode}); existing && !existing->isNull())
        return valueToIntOrZero(existing);
    const bool cost = itemCode == "UMR-COST";
    Item item;
    item.code = std::string(itemCode);
    item.item_type = "service";
    item.show_in_pos = false;  // invoiced from the bookings, never from the till's tiles
    item.tax_rate = 0;
    if (cost) {
        // The account comes first because the item stores its id. The cost item uses the one
        // account for both purchases and inventory; the package item below sets only a sales
        // account.
        const std::int64_t account = ensureUmrahAccount("513");
        item.name = "تكاليف رحلة عمرة";
        item.unit1 = "خدمة";
        item.purchase_account_id = account;
        item.inventory_account_id = account;
    } else {
        const std::int64_t account = ensureUmrahAccount("415");
        item.name = "باقة عمرة وحج";
        item.unit1 = "معتمر";
        item.sales_account_id = account;
    }
    InventoryContext inventory;
    inventory.ledger = ledgerFor(context_);
    return ItemService(&db_, std::move(inventory)).saveItem(item);
}

std::int64_t UmrahSetupService::defaultUmrahWarehouse() {
    // MIN returns a null when the table has no rows, so the absence of a warehouse is recognised
    // by the id 0.
    const std::int64_t id = queryInt(db_, "SELECT MIN(id) FROM warehouses");
    if (id == 0) throw UmrahError("عرّف مستودعاً واحداً على الأقل في تسفار");
    return id;
}

Rows UmrahSetupService::searchUmrahPartners(std::string_view text, bool vendor) {
    // Blank text becomes "%%", which matches any name, so an empty search lists the first 40
    // partners of the kind. The typed text is bound as a parameter, and only fixed fragments are
    // joined into the SQL. The brackets around the three LIKE tests keep the kind and active
    // conditions in force for each of them.
    const std::string pattern = "%" + std::string(utf8::trim(text)) + "%";
    return db_.query(std::string("SELECT id, code, name, mobile FROM partners WHERE kind IN ") +
                         (vendor ? "('vendor', 'both')" : "('customer', 'both')") +
                         " AND is_active = 1 AND (name LIKE ? OR code LIKE ? OR mobile LIKE ?) ORDER BY name LIMIT 40",
                     {pattern, pattern, pattern});
}

}  // namespace tesvar
