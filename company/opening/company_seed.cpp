/*
 * Builds the first-day content of a new company as a list of SQL statements and writes it to the
 * database in one transaction. companySeedStatements turns the wizard's values and the fixed lists
 * here into that list without touching a database. seedCompanyData runs it, but only after its own
 * checks find no users, documents or master data, because the list begins by emptying tables.
 * hasCompanyData is a separate, read-only question that looks at fewer tables than those checks.
 * The order of the statements matters: the deletes come first, and later settings overwrite
 * earlier ones with the same key.
 */
#include "company/opening/company_seed.h"

#include <map>

#include "database/schema/permission_catalogue.h"
#include "database/schema/role_permissions.h"
#include "access/settings/default_company_settings.h"
#include "access/auth/password_digest.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"
#include "database/schema/schema.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// Tables the seed empties before it fills them, so its fixed ids and names meet no leftover rows.
// The order runs from dependent rows to the rows they name: user_perms, then users, then
// role_perms and roles, with branches after users because a user carries a branch_id. A table
// added here loses its whole content at seeding, so the checks in seedCompanyData must cover
// anything in it worth keeping. The settings table is absent because its rows are written with
// INSERT OR REPLACE.
constexpr const char* kClearedTables[] = {"user_perms", "users",          "role_perms",   "roles",
                                          "sequences",  "hr_pay_items",   "hr_leave_types", "accounts",
                                          "payment_terms", "rest_tables", "partners",     "item_groups",
                                          "warehouses", "branches",       "units",        "currencies"};

constexpr const char* kUnits[] = {"قطعة", "دستة", "كرتونة", "علبة", "كيلوغرام", "غرام", "لتر", "متر", "طن", "صندوق"};

constexpr const char* kSequences[] = {"sale",     "purchase", "sale_return", "purchase_return", "transfer", "quote",
                                      "sale_order", "purchase_order", "prod_order", "rest_order", "stock_in",
                                      "stock_out", "journal",  "receipt",     "payment",  "partner",  "item",
                                      "employee", "hr_contract", "hr_leave", "hr_loan",  "hr_run"};

// A case-sensitive substring test: it also matches when the needle is only part of a longer name
// in the SQL.
bool contains(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

// The list is built once, at the first call, and the reference stays good until the program ends.
// Row order is data: companySeedStatements takes each id from the position, so a row inserted in
// the middle shifts the id of every row after it. The tree comes from parentCode and not from the
// digits of the code, as 223 under 11 shows. Nature may differ from the parent's where an account
// offsets it: 42 is debit under the credit account 4.
const std::vector<ChartAccountRow>& firstRunChartOfAccounts() {
    static const std::vector<ChartAccountRow> rows = {
        {"1", "الموجودات", "", "normal", "debit", "asset"},
        {"11", "الموجودات الثابتة", "1", "normal", "debit", "asset"},
        {"111", "الأراضي", "11", "normal", "debit", "asset"},
        {"112", "المباني والعقارات", "11", "normal", "debit", "asset"},
        {"113", "أثاث ومفروشات", "11", "normal", "debit", "asset"},
        {"114", "سيارات ووسائط نقل", "11", "normal", "debit", "asset"},
        {"115", "أجهزة حاسوب وطرفيات", "11", "normal", "debit", "asset"},
        {"116", "آلات ومعدات", "11", "normal", "debit", "asset"},
        {"12", "الموجودات المتداولة", "1", "normal", "debit", "asset"},
        {"121", "الزبائن", "12", "normal", "debit", "asset"},
        {"122", "أوراق القبض", "12", "normal", "debit", "asset"},
        {"123", "المخزون", "12", "normal", "debit", "asset"},
        {"1231", "مخزون المواد الأولية", "123", "normal", "debit", "asset"},
        {"1232", "مخزون المواد التامة", "123", "normal", "debit", "asset"},
        {"1233", "بضاعة في الطريق", "123", "normal", "debit", "asset"},
        {"124", "ضريبة القيمة المضافة - المشتريات", "12", "normal", "debit", "asset"},
        {"13", "النقدية", "1", "normal", "debit", "asset"},
        {"131", "الصناديق", "13", "normal", "debit", "asset"},
        {"1311", "الصندوق الرئيسي", "131", "normal", "debit", "asset"},
        {"1312", "صندوق الإدارة", "131", "normal", "debit", "asset"},
        {"132", "المصارف", "13", "normal", "debit", "asset"},
        {"1321", "مصرف - حساب جارٍ", "132", "normal", "debit", "asset"},
        {"2", "المطاليب", "", "normal", "credit", "liability"},
        {"21", "المطاليب الثابتة", "2", "normal", "credit", "liability"},
        {"211", "رأس المال", "21", "normal", "credit", "equity"},
        {"2111", "رأسمال الشريك 1", "211", "normal", "credit", "equity"},
        {"212", "القروض طويلة الأجل", "21", "normal", "credit", "liability"},
        {"213", "الأرصدة الافتتاحية", "21", "normal", "credit", "equity"},
        {"22", "المطاليب المتداولة", "2", "normal", "credit", "liability"},
        {"221", "الموردون", "22", "normal", "credit", "liability"},
        {"222", "أوراق الدفع", "22", "normal", "credit", "liability"},
        // Against the assets it wears down, not among what the company owes; the code stays, settings name it.
        {"223", "مجمع الاهتلاك", "11", "normal", "credit", "liability"},
        {"224", "ضريبة القيمة المضافة - المبيعات", "22", "normal", "credit", "liability"},
        {"225", "مصاريف مستحقة الدفع", "22", "normal", "credit", "liability"},
        {"226", "ضريبة انتقائية مستحقة", "22", "normal", "credit", "liability"},
        {"4", "الإيرادات", "", "normal", "credit", "revenue"},
        {"41", "المبيعات", "4", "normal", "credit", "revenue"},
        {"411", "مبيعات بضاعة", "41", "normal", "credit", "revenue"},
        {"412", "إيرادات خدمات", "41", "normal", "credit", "revenue"},
        {"42", "مردودات المبيعات", "4", "normal", "debit", "revenue"},
        {"43", "حسم مكتسب", "4", "normal", "credit", "revenue"},
        {"44", "إيرادات أخرى", "4", "normal", "credit", "revenue"},
        {"5", "المصاريف", "", "normal", "debit", "expense"},
        {"501", "رواتب وأجور", "5", "normal", "debit", "expense"},
        {"502", "كهرباء وماء", "5", "normal", "debit", "expense"},
        {"503", "هاتف وإنترنت", "5", "normal", "debit", "expense"},
        {"504", "إيجارات", "5", "normal", "debit", "expense"},
        {"505", "نقل وانتقال", "5", "normal", "debit", "expense"},
        {"506", "وقود ومحروقات", "5", "normal", "debit", "expense"},
        {"507", "اهتلاكات", "5", "normal", "debit", "expense"},
        {"508", "حسم ممنوح", "5", "normal", "debit", "expense"},
        {"509", "مصاريف متنوعة", "5", "normal", "debit", "expense"},
        {"510", "فروقات أسعار الصرف", "5", "normal", "debit", "expense"},
        {"511", "فروقات الجرد", "5", "normal", "debit", "expense"},
        {"6", "المشتريات", "", "normal", "debit", "expense"},
        {"61", "المشتريات", "6", "normal", "debit", "expense"},
        {"62", "مردودات المشتريات", "6", "normal", "credit", "expense"},
        {"63", "مصاريف الشراء", "6", "normal", "debit", "expense"},
        {"7", "البضاعة", "", "normal", "debit", "trading"},
        {"71", "بضاعة أول المدة", "7", "normal", "debit", "trading"},
        {"72", "بضاعة آخر المدة", "7", "normal", "credit", "trading"},
        {"73", "تكلفة البضاعة المباعة", "7", "normal", "debit", "trading"},
        {"9", "الحسابات الختامية", "", "final", "debit", "closing"},
        {"91", "حساب المتاجرة", "9", "final", "debit", "closing"},
        {"92", "حساب الأرباح والخسائر", "9", "final", "debit", "closing"},
        {"93", "الميزانية العمومية", "9", "final", "debit", "closing"},
    };
    return rows;
}

// Answers from at most three counts and stops at the first that decides. A database with the 66
// chart accounts but no users and no journals counts as empty. One that holds just items or
// partners gives false here too, yet seedCompanyData still refuses it.
bool hasCompanyData(DataGateway& gateway) {
    if (queryInt(gateway, "SELECT COUNT(*) FROM users") > 0) return true;
    // With no accounts the answer is false at once, and journals are not counted.
    if (queryInt(gateway, "SELECT COUNT(*) FROM accounts") < 1) return false;
    return queryInt(gateway, "SELECT COUNT(*) FROM journals") > 0;
}

// Only builds the list. The deletes and inserts belong together, so the caller has to run them in
// one transaction: stopping halfway would leave emptied tables behind.
std::vector<SqlStatement> companySeedStatements(const CompanyValues& v) {
    std::vector<SqlStatement> out;
    for (const char* table : kClearedTables) out.emplace_back(std::string("DELETE FROM ") + table);

    // Fallback for when the default settings carry no tax.rate. Otherwise the loop picks up the
    // value it has just written, so the setting and the default tax rate row below start out
    // equal.
    Value taxRate = 15;
    for (auto& [key, value] : defaultCompanySettings(v.companyName, v.currencyCode)) {
        out.emplace_back("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", Args{key, value});
        if (key == "tax.rate") taxRate = value;
    }
    // Has to come after the defaults: where both write the same key, the later INSERT OR REPLACE
    // wins and the module stays off.
    for (const std::string& module : v.modulesOff)
        out.emplace_back("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", Args{"module." + module + ".enabled", "0"});
    // What the wizard was told of the seller, where the invoices and the e-invoices read it.
    const std::pair<const char*, std::string> seller[] = {
        {"zatca.tax_number", v.vatNumber}, {"zatca.city", v.city}, {"zatca.street", v.street}};
    // An empty value writes nothing, so a default already set for that key is not replaced by a
    // blank.
    for (const auto& [key, value] : seller)
        if (!value.empty()) out.emplace_back("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", Args{key, value});
    // Without a rate the tax rates screen opens empty and no document can carry VAT.
    out.push_back(defaultTaxRateStatement(taxRate));

    // The company's own currency is the base, with rate 1, and its code also serves as its symbol.
    out.emplace_back(
        "INSERT INTO currencies (code, name, symbol, rate, is_base, frac_name, frac_ratio) VALUES (?, ?, ?, 1, 1, ?, ?)",
        Args{v.currencyCode, v.currencyName, v.currencyCode, v.fractionName, v.fractionRatio});
    // A company that keeps its books in USD already has that row from the statement above; a
    // second one would repeat the code.
    if (v.currencyCode != "USD") {
        out.emplace_back(
            "INSERT INTO currencies (code, name, symbol, rate, is_base, frac_name, frac_ratio) VALUES ('USD', 'دولار أمريكي', '$', 3.75, 0, 'سنت', 100)");
    }
    for (const char* unit : kUnits) out.emplace_back("INSERT INTO units (name) VALUES (?)", Args{unit});
    out.emplace_back("INSERT INTO branches (code, name, city, country) VALUES (?, ?, ?, ?)",
                     Args{"BL0001", "الفرع الرئيسي", "", "المملكة العربية السعودية"});
    out.emplace_back("INSERT INTO warehouses (id, code, name, wh_type) VALUES (1, '1', 'مخزن المواد الأولية', 'normal')");
    out.emplace_back("INSERT INTO warehouses (id, code, name, wh_type) VALUES (3, '3', 'مخزن المواد التامة', 'normal')");
    out.emplace_back("INSERT INTO warehouses (id, code, name, wh_type) VALUES (5, '5', 'مخزن بضاعة في الطريق', 'transit')");
    out.emplace_back("INSERT INTO item_groups (id, code, name) VALUES (1, '1', 'المجموعة العامة')");
    // seedCompanyData recognises this row by id 1 together with code '0' and does not count it as
    // company data. If either changes here, the condition there has to change with it.
    out.emplace_back(
        "INSERT INTO partners (id, code, name, kind, is_retail, price_level, is_active) VALUES (1, '0', 'عميل قطاعي', 'customer', 1, 1, 1)");
    for (int n = 1; n <= 8; ++n) {
        out.emplace_back("INSERT INTO rest_tables (code, name, area, seats) VALUES (?, ?, 'الصالة', 4)",
                         Args{"T" + std::to_string(n), "طاولة " + std::to_string(n)});
    }
    out.emplace_back("INSERT INTO payment_terms (name, days, discount_rate, discount_days) VALUES ('نقداً', 0, 0, 0)");
    // The one term here with a discount: 30 days to pay, with a discount rate of 2 and 10 discount
    // days.
    out.emplace_back("INSERT INTO payment_terms (name, days, discount_rate, discount_days) VALUES ('خلال 30 يوم', 30, 2, 10)");
    out.emplace_back("INSERT INTO payment_terms (name, days, discount_rate, discount_days) VALUES ('خلال 60 يوم', 60, 0, 0)");
    // Each counter starts at 1 with an empty prefix. The table was emptied above, so no earlier
    // number carries over.
    for (const char* name : kSequences) {
        out.emplace_back("INSERT INTO sequences (name, prefix, next_no) VALUES (?, ?, 1)", Args{name, ""});
    }
    // Keeps just the statements whose SQL mentions hr_pay_items and drops whatever else the list
    // holds. The match is on the text, so renaming the table means changing the string here too,
    // or the pay items silently go missing. The leave types below are filtered in the same way.
    for (SqlStatement& st : hrSeedStatements(false))
        if (contains(st.sql, "hr_pay_items")) out.push_back(std::move(st));
    for (SqlStatement& st : hrLeaveTypeSeedStatements(false))
        if (contains(st.sql, "hr_leave_types")) out.push_back(std::move(st));

    // Id 1 is the manager role that the first user and the full set of grants below refer to, so
    // the ids from defaultRolePermissions must not include 1.
    out.emplace_back("INSERT INTO roles (id, name, is_admin) VALUES (1, 'مدير النظام', 1)");
    for (const DefaultRole& role : defaultRolePermissions()) {
        out.emplace_back("INSERT INTO roles (id, name, is_admin) VALUES (?, ?, 0)", Args{role.id, role.name});
        for (const std::string& key : role.keys) {
            out.emplace_back("INSERT INTO role_perms (role_id, perm, allowed) VALUES (?, ?, 1)", Args{role.id, key});
        }
    }
    // The manager role gets a row for every permission key as well as its is_admin flag.
    for (const std::string& key : allPermissionKeys()) {
        out.emplace_back("INSERT INTO role_perms (role_id, perm, allowed) VALUES (1, ?, 1)", Args{key});
    }
    // A company made without a manager password (from a profile written by hand) must not keep an
    // administrator anyone can enter: the first sign-in sets a real password before the shell opens.
    out.emplace_back(
        "INSERT INTO users (username, password_hash, full_name, role_id, branch_id, security_level, is_active, must_change_pwd) "
        "VALUES (?, ?, ?, 1, 1, 9, 1, ?)",
        Args{"admin", passwordDigest(v.managerPassword), "مدير النظام", v.managerPassword.empty() ? 1 : 0});

    // Without seedChart the company starts with no accounts at all, since the clearing step
    // empties that table in either case.
    if (v.seedChart) {
        const auto& chart = firstRunChartOfAccounts();
        std::map<std::string_view, int> idByCode;
        // All ids are known before the first insert is built, so a parent can be looked up
        // wherever it stands in the list. Position 0 becomes id 1; code 1311 at position 18
        // becomes id 19, and its parent 131 is id 18.
        for (std::size_t i = 0; i < chart.size(); ++i) idByCode[chart[i].code] = static_cast<int>(i + 1);
        for (std::size_t i = 0; i < chart.size(); ++i) {
            const ChartAccountRow& r = chart[i];
            Value parent;
            // A top account skips this and keeps the default Value. A parentCode that matches no
            // row makes at() throw std::out_of_range, so a typing mistake in the chart stops the
            // seed while the list is still being built.
            if (!r.parentCode.empty()) parent = idByCode.at(r.parentCode);
            // The level is the length of the code, not a count of parents: 13 gets 2 and 1311 gets
            // 4. A new account's code therefore has to have the length its level calls for.
            out.emplace_back(
                "INSERT INTO accounts (id, code, name, parent_id, level, acc_type, nature, category) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                Args{static_cast<int>(i + 1), r.code, r.name, parent, static_cast<int>(r.code.size()), r.accType, r.nature,
                     r.category});
        }
    }
    return out;
}

void seedCompanyData(DataGateway& gateway, const CompanyValues& values) {
    // Built before the transaction opens, so an error while building leaves the database untouched
    // and the write lock is not held for this work.
    const std::vector<SqlStatement> statements = companySeedStatements(values);
    // The checks run inside the writing transaction, so another computer cannot fill the file between the
    // check and the seed.
    gateway.transaction([&] {
        // Throwing out of the lambda is how a refusal leaves the transaction; the batch with its
        // deletes has not run by then.
        if (queryInt(gateway, "SELECT COUNT(*) FROM users") > 0) throw DbException("القاعدة مُهيّأة مسبقاً");
        // A partner counts unless it is exactly the walk-in customer: id 1 with another code is
        // enough to refuse. Accounts, units, branches, warehouses and the other cleared tables are
        // not looked at, so rows found there alone are replaced by the seed.
        const bool holdsDocumentsOrMasterData =
            queryInt(gateway, "SELECT COUNT(*) FROM partners WHERE NOT (id = 1 AND code = '0')") > 0 ||
            queryInt(gateway, "SELECT COUNT(*) FROM items") > 0 || queryInt(gateway, "SELECT COUNT(*) FROM invoices") > 0 ||
            queryInt(gateway, "SELECT COUNT(*) FROM journals") > 0;
        if (holdsDocumentsOrMasterData) {
            throw DbException("القاعدة تحتوي على بيانات منشأة (عملاء أو مواد أو فواتير أو قيود) — لم يُكتب شيء");
        }
        // Runs in the same transaction as the checks, so what they found still holds when the
        // deletes begin.
        gateway.batch(statements);
    });
}

}  // namespace tesvar
