/*
 * Holds the default roles with their permission keys and adds missing permission rows to
 * role_perms and user_perms through the gateway. Short key lists for whole report groups feed both
 * the role table, where an "@group" item stands for a list, and the map from retired report keys
 * to their successors. The lists are built on first use and then kept for the life of the program,
 * so pointers and views into them stay valid. The functions that take a gateway read stored
 * grants, compare them with these lists and insert what has no row yet; they neither change nor
 * delete an existing row. They open no transaction of their own.
 */
#include "database/schema/role_permissions.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <set>

#include "database/schema/permission_catalogue.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

// A key added here reaches two places: the roles that list "@financial" (Accountant and Sales
// supervisor) and the successors of the retired "reports.financial". Nothing here checks the
// spelling against the permission catalogue, so a mistyped key would be stored as a grant just as
// it stands.
const std::vector<std::string>& financialReportGroup() {
    static const std::vector<std::string> keys = {
        "rpt.ledger", "rpt.trial", "rpt.pnl", "rpt.cc_summary", "rpt.cc_detail", "rpt.balance_sheet", "rpt.zakat",
        "rpt.cash_flow", "rpt.aging_customers", "rpt.aging_vendors", "rpt.sales_daily", "rpt.buy_sell", "rpt.sales",
        "rpt.purchases", "rpt.returns", "rpt.tax", "rpt.trading", "rpt.partners", "rpt.expenses", "rpt.vouchers",
        "rpt.shifts"
    };
    return keys;
}

// Expanded for the Accountant and the Warehouse keeper, and used as the successors of
// "reports.stock". It shares no key with the financial or profit lists, so the order in which the
// retired keys are split cannot change the outcome.
const std::vector<std::string>& stockReportGroup() {
    static const std::vector<std::string> keys = {
        "rpt.product_purchases", "rpt.damaged", "rpt.stock", "rpt.products", "rpt.item_moves", "rpt.transfers_log",
        "rpt.memos_log", "rpt.stock_count", "rpt.below_min"
    };
    return keys;
}

// Both roles that list "@profit" also list "cost.view", which a user needs besides the report's
// own key to open a profit report. A new role that takes this group needs that key as well.
const std::vector<std::string>& profitReportGroup() {
    static const std::vector<std::string> keys = {
        "rpt.profit_loss", "rpt.salesman", "rpt.top_items", "rpt.profitability"
    };
    return keys;
}

// Used through "@hotel" by the Night auditor and the Hotel manager. No retired key maps to this
// list, so splitReportPermissions never grants from it; the other hotel roles name their few
// report keys one by one.
const std::vector<std::string>& hotelReportGroup() {
    static const std::vector<std::string> keys = {
        "hotel.rpt.occupancy", "hotel.rpt.monthly", "hotel.rpt.revenue_codes", "hotel.rpt.room_revenue",
        "hotel.rpt.forecast", "hotel.rpt.audit", "hotel.rpt.arrivals", "hotel.rpt.departures", "hotel.rpt.in_house",
        "hotel.rpt.no_show", "hotel.rpt.cancelled", "hotel.rpt.bookings", "hotel.rpt.groups",
        "hotel.rpt.nationality", "hotel.rpt.guest_ledger", "hotel.rpt.deposits", "hotel.rpt.companies",
        "hotel.rpt.cashier", "hotel.rpt.invoices", "hotel.rpt.voids", "hotel.rpt.by_source", "hotel.rpt.by_market",
        "hotel.rpt.by_company", "hotel.rpt.by_type", "hotel.rpt.room_status", "hotel.rpt.out_of_order",
        "hotel.rpt.housekeeping", "hotel.rpt.lost_found", "hotel.rpt.moves", "hotel.rpt.shomoos",
        "hotel.rpt.tourism"
    };
    return keys;
}

namespace {

// One row of the role table before its groups are expanded. An empty module marks a role that
// belongs to no module, and moduleRoleNames leaves it out.
struct RoleEntry {
    int id;
    const char* name;
    const char* englishName;
    const char* module;
    std::vector<std::string_view> items;  // keys, or "@group" for a whole report group
};

// "@hotel" has no test of its own: it is what remains after the other three names. A new group
// therefore needs its own line above the last return, or its roles would receive the hotel
// reports.
const std::vector<std::string>& groupNamed(std::string_view name) {
    if (name == "@financial") return financialReportGroup();
    if (name == "@stock") return stockReportGroup();
    if (name == "@profit") return profitReportGroup();
    return hotelReportGroup();
}

// Turns the compact table into full roles, with every "@group" item replaced by the keys of its
// group. The stored role is later matched by the Arabic name, not by the id, so changing a name
// here cuts the entry off from roles already stored under the old one.
std::vector<DefaultRole> buildDefaultRoles() {
    const std::vector<RoleEntry> entries = {
        {2, "محاسب", "Accountant", "",
         {
             "accounts.view", "accounts.edit", "items.view", "partners.view", "partners.edit", "warehouses.view",
             "costcenters.view", "inv.sale.view", "inv.sale.edit", "inv.purchase.view", "inv.purchase.edit",
             "inv.return", "inv.sale_return", "dash.sales", "journals.view", "journals.edit", "vouchers.edit",
             "installments.view", "installments.plan", "installments.collect", "@financial", "@stock", "@profit",
             "cost.view", "audit.view", "data.export", "zatca.send", "ntmp.manage", "ntmp.send", "assets.manage",
             "stock.take", "stock.take.close", "hr.view", "hr.salary", "hr.payroll", "hr.payroll_post",
             "hr.settlement"
         }},
        {3, "أمين مستودع", "Warehouse keeper", "",
         {
             "items.view", "items.edit", "items.delete", "warehouses.view", "warehouses.edit", "inv.transfer",
             "inv.purchase.view", "inv.return", "@stock", "data.import", "data.export", "production.manage",
             "stock.take", "stock.take.close", "pos.barcode_edit"
         }},
        {4, "كاشير", "Cashier", "",
         {
             "items.view", "partners.view", "partners.edit", "inv.sale.view", "inv.sale.edit", "inv.sale_return",
             "pos.use", "pos.reprint", "pos.shift_close", "pos.barcode_edit", "installments.view",
             "installments.collect"
         }},
        {5, "مشرف مبيعات", "Sales supervisor", "",
         {
             "items.view", "partners.view", "partners.edit", "inv.sale.view", "inv.sale.edit", "inv.sale_return",
             "dash.sales", "inv.delete", "pos.use", "pos.discount", "pos.price_edit", "pos.shift_close",
             "pos.reprint", "pos.barcode_edit", "installments.view", "installments.plan", "installments.collect",
             "@financial", "@profit", "cost.view", "data.export"
         }},
        {6, "مسؤول موارد بشرية", "HR officer", "hr",
         {
             "hr.view", "hr.employees", "hr.salary", "hr.contracts", "hr.settings", "hr.attendance", "hr.leaves",
             "hr.approve", "hr.payroll", "hr.devices", "data.import", "data.export"
         }},
        {7, "موظف استقبال", "Front desk agent", "hotel",
         {
             "partners.view", "hotel.view", "hotel.reserve", "hotel.frontdesk", "hotel.housekeeping",
             "hotel.rpt.arrivals", "hotel.rpt.departures", "hotel.rpt.in_house", "hotel.rpt.no_show",
             "hotel.rpt.cancelled", "hotel.rpt.bookings", "hotel.rpt.groups", "hotel.rpt.nationality",
             "hotel.rpt.forecast", "hotel.rpt.room_status", "hotel.rpt.shomoos"
         }},
        {8, "كاشير فندق", "Hotel cashier", "hotel",
         {
             "partners.view", "inv.sale.view", "hotel.view", "hotel.frontdesk", "hotel.cashier", "vouchers.edit",
             "pos.shift_close", "hotel.rpt.guest_ledger", "hotel.rpt.deposits", "hotel.rpt.cashier",
             "hotel.rpt.in_house", "hotel.rpt.departures"
         }},
        {9, "مشرف تدبير", "Housekeeping supervisor", "hotel",
         {
             "hotel.view", "hotel.housekeeping", "hotel.rpt.room_status", "hotel.rpt.out_of_order",
             "hotel.rpt.housekeeping", "hotel.rpt.lost_found", "hotel.rpt.moves", "hotel.rpt.arrivals",
             "hotel.rpt.departures"
         }},
        {10, "مراجع ليلي", "Night auditor", "hotel",
         {
             "hotel.view", "hotel.cashier", "hotel.night_audit", "hotel.void", "inv.sale.view", "journals.view",
             "zatca.send", "ntmp.send", "@hotel"
         }},
        {11, "مدير فندق", "Hotel manager", "hotel",
         {
             "partners.view", "partners.edit", "inv.sale.view", "journals.view", "vouchers.edit", "hotel.view",
             "hotel.reserve", "hotel.frontdesk", "hotel.cashier", "hotel.rates", "hotel.housekeeping",
             "hotel.night_audit", "hotel.setup", "hotel.void", "zatca.send", "ntmp.send", "ntmp.manage", "@hotel"
         }},
        {12, "مدير أملاك", "Property manager", "property",
         {
             "partners.view", "partners.edit", "inv.sale.view", "vouchers.edit", "property.view", "property.leases",
             "property.collect", "property.maintenance", "property.owners", "property.setup",
             "property.rpt.rent_roll", "property.rpt.occupancy", "property.rpt.arrears", "property.rpt.expiring",
             "property.rpt.collections", "property.rpt.due", "property.rpt.owners", "property.rpt.association",
             "property.rpt.utilities", "property.rpt.maint_cost", "property.rpt.maint_time", "property.rpt.deposits"
         }},
        {13, "محصل إيجارات", "Rent collector", "property",
         {
             "partners.view", "inv.sale.view", "vouchers.edit", "property.view", "property.collect",
             "property.rpt.arrears", "property.rpt.due", "property.rpt.collections", "property.rpt.rent_roll"
         }},
        {14, "مشرف صيانة", "Maintenance supervisor", "property",
         {
             "property.view", "property.maintenance", "hotel.view", "property.rpt.maint_cost",
             "property.rpt.maint_time", "property.rpt.occupancy"
         }},
        {15, "استقبال", "Receptionist", "clinic",
         {
             "clinic.patients.view", "clinic.patients.edit", "clinic.appointments", "clinic.reception",
             "clinic.billing", "ins.eligibility", "partners.view", "inv.sale.view", "vouchers.edit", "clinic.portal",
             "clinic.leads", "clinic.bnpl"
         }},
        {16, "طبيب", "Doctor", "clinic",
         {
             "clinic.patients.view", "clinic.doctor", "clinic.emr", "clinic.nursing", "ins.prior_auth",
             "clinic.appointments"
         }},
        {17, "تمريض", "Nursing", "clinic",
         {
             "clinic.patients.view", "clinic.nursing", "clinic.reception"
         }},
        {18, "مسؤول مطالبات", "Claims officer", "insurance",
         {
             "clinic.patients.view", "clinic.emr", "ins.eligibility", "ins.prior_auth", "ins.claims",
             "ins.claims.submit", "ins.payments", "ins.setup", "rpt.aging_customers", "data.export"
         }},
        {19, "فني مختبر", "Lab technician", "clinic",
         {
             "clinic.patients.view", "clinic.lab", "clinic.lab.verify"
         }},
        {20, "فني أشعة", "Radiology technician", "clinic",
         {
             "clinic.patients.view", "clinic.radiology", "clinic.radiology.verify"
         }},
        {21, "صيدلي", "Pharmacist", "clinic",
         {
             "clinic.patients.view", "clinic.pharmacy", "ins.eligibility", "ins.prior_auth", "items.view",
             "partners.view", "inv.sale.view", "clinic.wasfaty"
         }},
        {22, "تمريض أقسام", "Ward nurse", "hospital",
         {
             "clinic.patients.view", "hosp.view", "hosp.nursing", "clinic.nursing", "clinic.emr"
         }},
        {23, "مكتب الدخول", "Admissions office", "hospital",
         {
             "clinic.patients.view", "clinic.patients.edit", "hosp.view", "hosp.admissions", "hosp.er",
             "clinic.billing", "ins.eligibility"
         }},
        {24, "أخصائي علاج طبيعي", "Physiotherapist", "physio",
         {
             "clinic.patients.view", "physio.sessions", "physio.plans", "clinic.emr", "clinic.appointments"
         }},
        {25, "خدمة العملاء", "Customer service", "crm",
         {
             "clinic.patients.view", "clinic.patients.edit", "clinic.appointments", "clinic.leads", "crm.view",
             "crm.pipeline", "crm.tasks", "crm.feedback", "crm.complaints", "crm.loyalty"
         }},
        {26, "التسويق", "Marketing", "crm",
         {
             "clinic.patients.view", "clinic.leads", "crm.view", "crm.pipeline", "crm.campaigns", "crm.tasks",
             "crm.reports", "messaging.whatsapp"
         }},
        {27, "مدير عمرة", "Umrah manager", "umrah",
         {
             "partners.view", "partners.edit", "inv.sale.view", "vouchers.edit", "zatca.send", "umrah.view",
             "umrah.book", "umrah.pilgrims", "umrah.visa", "umrah.ops", "umrah.requests", "umrah.collect",
             "umrah.costs", "umrah.setup"
         }},
        {28, "موظف حجوزات عمرة", "Umrah booking agent", "umrah",
         {
             "partners.view", "inv.sale.view", "umrah.view", "umrah.book", "umrah.pilgrims", "umrah.visa",
             "umrah.collect"
         }},
        {29, "مشرف ميداني", "Field supervisor", "umrah",
         {
             "umrah.view", "umrah.ops", "umrah.requests"
         }},
    };
    std::vector<DefaultRole> result;
    for (const auto& entry : entries) {
        // The name, the English name and the module are all text, so their order must follow the
        // fields of DefaultRole; two swapped values would still compile.
        DefaultRole role{entry.id, entry.name, entry.englishName, entry.module, {}};
        for (auto item : entry.items) {
            // front() needs a non-empty item, which holds for all entries of the table above. No
            // permission key starts with "@", so the first character is enough to tell a group
            // from a key.
            if (item.front() == '@') {
                const auto& group = groupNamed(item);
                // The group is put in at the place of its item, so the keys keep the order of the
                // table: the Warehouse keeper gets "inv.return", then the nine stock reports, then
                // "data.import".
                role.keys.insert(role.keys.end(), group.begin(), group.end());
            } else {
                role.keys.emplace_back(item);
            }
        }
        result.push_back(std::move(role));
    }
    return result;
}

// Length of the white-space character at the start of the text (0 when there is none): ASCII blanks and
// controls, and the Unicode spaces a name typed or pasted in a screen can carry.
std::size_t leadingSpaceLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // The entries are compared as UTF-8 bytes and take two or three bytes each, which is why the
    // trailing search tries just those lengths. A longer or shorter entry would need that loop
    // changed too.
    static constexpr std::string_view unicodeSpaces[] = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
        "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F",
        "\u3000", "\uFEFF"};
    for (auto space : unicodeSpaces) {
        // substr cuts at the end of the text, so a text shorter than the space simply compares
        // unequal and nothing is read past its end.
        if (s.substr(0, space.size()) == space) return space.size();
    }
    return 0;
}

// Length of the white-space character at the end of the text, or 0. The last byte alone does not
// tell a Unicode space, so the last two and then the last three bytes are tested as one whole
// character.
std::size_t trailingSpaceLength(std::string_view s) {
    if (s.empty()) return 0;
    const auto c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    for (std::size_t n = 2; n <= 3 && n <= s.size(); ++n) {
        // The length found must equal the whole tail. For a name ending in U+3000 (E3 80 80), the
        // tail 80 80 gives 0 at n = 2, and the full three bytes match at n = 3.
        if (leadingSpaceLength(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

// Removes one character per pass from each end until none is left, so mixed runs of ASCII and
// Unicode spaces go too; spaces inside the text stay. The result is a view into the caller's text
// and must not outlive it. A text of spaces alone becomes empty.
std::string_view trimmed(std::string_view s) {
    while (auto n = leadingSpaceLength(s)) s.remove_prefix(n);
    while (auto n = trailingSpaceLength(s)) s.remove_suffix(n);
    return s;
}

// Whether a stored is_admin value reads as the integer 1: an integer, a real or a numeric text.
bool readsAsOne(const Value& value) {
    // The kinds are tested one by one, and a value that is none of the three, such as null, counts
    // as not 1.
    if (value.isInt()) return value.intValue() == 1;
    if (value.isReal()) return value.realValue() == 1.0;
    if (!value.isText()) return false;
    const std::string_view text = trimmed(value.textValue());
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole trimmed text must be used up by the number: " 1.0 " and "1e0" read as 1, while
    // "1x" stops early and an empty text gives an error, so both are refused. from_chars takes no
    // leading plus sign, so "+1" is refused as well.
    return error == std::errc() && end == text.data() + text.size() && number == 1.0;
}

// Looks for a row whatever its allowed value. A stored denial therefore counts as present, and the
// callers leave it alone instead of adding a grant beside it.
bool roleHasRow(DataGateway& gateway, const Value& roleId, std::string_view key) {
    return !gateway.query("SELECT 1 FROM role_perms WHERE role_id = ? AND perm = ?", {roleId, key}).empty();
}

// The same test for a user's own exceptions: a grant and a denial both count as a row.
bool userHasRow(DataGateway& gateway, const Value& userId, std::string_view key) {
    return !gateway.query("SELECT 1 FROM user_perms WHERE user_id = ? AND perm = ?", {userId, key}).empty();
}

// The keys that take the place of a retired report key, or nullptr when the map does not know it.
// The pointer leads into the static map and stays valid.
const std::vector<std::string>* replacementsOf(std::string_view retiredKey) {
    for (const auto& entry : legacyReportPermissionMap()) {
        if (entry.key == retiredKey) return &entry.replacedBy;
    }
    return nullptr;
}

// Roles are given grants only, so allowed is fixed at 1. The statement has no clause for a row
// that already exists, so each caller checks for one first.
constexpr const char* kInsertRoleGrant = "INSERT INTO role_perms (role_id, perm, allowed) VALUES (?, ?, 1)";
// Here allowed is a parameter, because a user's exception may be a denial that has to be carried
// over as one.
constexpr const char* kInsertUserException = "INSERT INTO user_perms (user_id, perm, allowed) VALUES (?, ?, ?)";

}  // namespace

const std::vector<DefaultRole>& defaultRolePermissions() {
    static const std::vector<DefaultRole> roles = buildDefaultRoles();
    return roles;
}

// The comparison is exact, byte for byte, against the Arabic name. A name read from the database
// should be trimmed first, as grantDefaultRolePermissions does.
const DefaultRole* findDefaultRole(std::string_view name) {
    for (const auto& role : defaultRolePermissions()) {
        if (role.name == name) return &role;
    }
    return nullptr;
}

// Pairs each module role's Arabic name with its module, such as the HR officer's with "hr"; the
// four general roles, with an empty module, are skipped. The views rest on the static default
// roles.
const std::vector<std::pair<std::string_view, std::string_view>>& moduleRoleNames() {
    static const std::vector<std::pair<std::string_view, std::string_view>> names = [] {
        std::vector<std::pair<std::string_view, std::string_view>> list;
        for (const auto& role : defaultRolePermissions()) {
            if (!role.module.empty()) list.emplace_back(role.name, role.module);
        }
        return list;
    }();
    return names;
}

// The keys of this map and the list of retired keys in splitReportPermissions must stay in step: a
// key added only here is never looked up in the database.
const std::vector<LegacyReportPermission>& legacyReportPermissionMap() {
    static const std::vector<LegacyReportPermission> map = {
        {"reports.financial", financialReportGroup()},
        {"reports.stock", stockReportGroup()},
        {"reports.profit", profitReportGroup()},
    };
    return map;
}

// Tops up administrator roles to the whole catalogue and roles with a default name to their
// default keys; other roles are untouched. It can run repeatedly, but a default key whose row was
// deleted is added back on the next run, while one kept with allowed = 0 stays denied.
void grantDefaultRolePermissions(DataGateway& gateway) {
    // All grants are read once and kept by role, which spares a query for every key of every role.
    // Rows are collected whatever their allowed value, which is what keeps denials in place.
    std::map<std::int64_t, std::set<std::string>> held;
    for (const auto& row : gateway.query("SELECT role_id, perm FROM role_perms")) {
        held[valueToIntOrZero(row["role_id"])].insert(row.text("perm"));
    }
    for (const auto& role : gateway.query("SELECT id, name, is_admin FROM roles")) {
        const std::vector<std::string>* wanted = nullptr;
        // The administrator test comes first, so a role marked as administrator gets the full
        // catalogue even if it bears the name of a default role.
        if (readsAsOne(role["is_admin"])) {
            wanted = &allPermissionKeys();
        } else if (const auto* defaults = findDefaultRole(trimmed(role.text("name")))) {
            wanted = &defaults->keys;
        }
        if (!wanted) continue;
        auto& has = held[valueToIntOrZero(role["id"])];
        for (const auto& key : *wanted) {
            if (has.contains(key)) continue;
            // Each insert is guarded on its own, so one refused key does not keep the role from
            // its remaining keys or the later roles from theirs.
            try {
                gateway.execute(kInsertRoleGrant, {role["id"], key});
                // Noted only after the insert succeeded, so a key listed twice for a role is
                // inserted once.
                has.insert(key);
            } catch (...) {
                // A refused insert leaves the role as it was; the next top-up tries again.
            }
        }
    }
}

// Gives holders of a retired report key the single report keys that replace it. The retired rows
// stay in place, so a later run would find them again and add back any successor whose row had
// since been removed. Errors are not caught here and go to the caller.
void splitReportPermissions(DataGateway& gateway) {
    const Args retired = {"reports.financial", "reports.stock", "reports.profit"};
    // Only grants are split for roles; a role's denial of a retired key adds no rows.
    for (const auto& row :
         gateway.query("SELECT role_id, perm FROM role_perms WHERE allowed = 1 AND perm IN (?, ?, ?)", retired)) {
        const auto* keys = replacementsOf(row.text("perm"));
        if (!keys) continue;
        for (const auto& key : *keys) {
            if (!roleHasRow(gateway, row["role_id"], key)) gateway.execute(kInsertRoleGrant, {row["role_id"], key});
        }
    }
    for (const auto& row :
         gateway.query("SELECT user_id, perm, allowed FROM user_perms WHERE perm IN (?, ?, ?)", retired)) {
        const auto* keys = replacementsOf(row.text("perm"));
        if (!keys) continue;
        // A user with allowed = 0 on "reports.stock" gets a denial for each of the nine stock
        // reports, except those for which the user already has a row of either kind.
        const std::int64_t allowed = valueToIntOrZero(row["allowed"]);  // a grant stays a grant, a denial a denial
        for (const auto& key : *keys) {
            if (!userHasRow(gateway, row["user_id"], key)) {
                gateway.execute(kInsertUserException, {row["user_id"], key, allowed});
            }
        }
    }
}

// Gives holders of "inv.return" the key "inv.sale_return" too, keeping the first. Order matters
// against the default top-up: the Warehouse keeper's defaults hold "inv.return" but not
// "inv.sale_return", so running this after the top-up would give that role the second key as well.
void copyReturnPermission(DataGateway& gateway) {
    constexpr std::string_view returnKey = "inv.return";
    constexpr std::string_view saleReturnKey = "inv.sale_return";
    for (const auto& row : gateway.query("SELECT role_id FROM role_perms WHERE perm = ? AND allowed = 1", {returnKey})) {
        if (!roleHasRow(gateway, row["role_id"], saleReturnKey)) {
            gateway.execute(kInsertRoleGrant, {row["role_id"], saleReturnKey});
        }
    }
    // Users' denials are copied along with grants, with the stored allowed value passed on as it
    // was read.
    for (const auto& row : gateway.query("SELECT user_id, allowed FROM user_perms WHERE perm = ?", {returnKey})) {
        if (!userHasRow(gateway, row["user_id"], saleReturnKey)) {
            gateway.execute(kInsertUserException, {row["user_id"], saleReturnKey, row["allowed"]});
        }
    }
}

// Follows the same pattern for radiology: whoever may use "clinic.radiology" also gets the verify
// key, and a user denied the first is denied the second. An existing row for the verify key wins
// over the copy.
void copyRadiologyVerifyPermission(DataGateway& gateway) {
    constexpr std::string_view radiologyKey = "clinic.radiology";
    constexpr std::string_view verifyKey = "clinic.radiology.verify";
    for (const auto& row : gateway.query("SELECT role_id FROM role_perms WHERE perm = ? AND allowed = 1", {radiologyKey})) {
        if (!roleHasRow(gateway, row["role_id"], verifyKey)) gateway.execute(kInsertRoleGrant, {row["role_id"], verifyKey});
    }
    for (const auto& row : gateway.query("SELECT user_id, allowed FROM user_perms WHERE perm = ?", {radiologyKey})) {
        if (!userHasRow(gateway, row["user_id"], verifyKey))
            gateway.execute(kInsertUserException, {row["user_id"], verifyKey, row["allowed"]});
    }
}

// Goes to every stored role, also those whose defaults leave the key out, such as the Cashier. A
// role with a row for it, even a denial, is passed over; without any row the key is granted again
// on each run.
void grantSalesDashboard(DataGateway& gateway) {
    constexpr std::string_view key = "dash.sales";
    for (const auto& role : gateway.query("SELECT id FROM roles")) {
        if (!roleHasRow(gateway, role["id"], key)) gateway.execute(kInsertRoleGrant, {role["id"], key});
    }
}

}  // namespace tesvar
