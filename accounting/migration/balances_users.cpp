// The late sections of a run: the opening journal of the source's balances, the stock balances with an
// opening move each, and the users with their roles and permissions.

#include <algorithm>
#include <cctype>
#include <set>

#include "accounting/migration/migration_engine.h"
#include "accounting/migration/migration_sections.h"
#include "core/dates/dates.h"
#include "core/format/exact_amount.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/local_database.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

using namespace migration;

namespace migration {

constexpr const char* kOpeningDescription = "أرصدة افتتاحية — ترحيل من قاعدة سابقة";
// The accounts of which a journal line holds a figure the program would refuse (infinity, or beyond the
// largest amount): their balance is no amount at all. A null figure is none; SQLite keeps no NaN.
// A figure kept as text is read apart (below), never by SQLite's numeric prefix.
const std::string kRefusedLineAccountsSql =
    "SELECT DISTINCT account_id FROM journal_lines WHERE NOT (abs(CASE WHEN typeof(debit) = 'text' THEN 0 ELSE "
    "COALESCE(debit, 0) END) <= ?1 AND abs(CASE WHEN typeof(credit) = 'text' THEN 0 ELSE COALESCE(credit, 0) END) <= ?1)";
// The lines that keep a figure as text, as an older file may: each read as the program's imports read it.
const std::string kTextLinesSql =
    "SELECT account_id, debit, credit FROM journal_lines WHERE typeof(debit) = 'text' OR typeof(credit) = 'text'";

// Source balances of the mapped accounts, in halalas, summed per target account. An account whose lines or
// balance the program would refuse brings nothing, and `refused` (when given) says which and why; so does a
// target account whose summed balance would pass the largest amount.
std::map<std::int64_t, Halalas> sourceOpeningBalances(MigrationEngine& engine, LocalDatabase& source,
                                                      std::vector<std::string>* unmappedCodes,
                                                      std::vector<std::string>* refused) {
    std::set<std::int64_t> badLines;
    for (const Row& r : source.query(kRefusedLineAccountsSql, {fromHalalas(kLargestAmountHalalas)})) badLines.insert(r.integer("account_id"));
    const auto refuse = [&](const Row& r, const std::string& why) {
        if (refused) refused->push_back("الحساب " + r.text("code") + ": " + why + " — لم يُرحَّل رصيده");
    };
    std::map<std::int64_t, double> textSums;
    std::map<std::int64_t, std::string> textRefusals;
    for (const Row& raw : source.query(kTextLinesSql)) {
        const SourceFigures read = readSourceFigures(engine, "journal_lines", raw);
        const std::int64_t account = read.row.integer("account_id");
        if (read.refusal) textRefusals.try_emplace(account, "في أسطر قيوده " + *read.refusal);
        // Only the side kept as text: the balance's sum below already holds a side that is a number.
        else textSums[account] += (raw["debit"].isText() ? read.row.number("debit") : 0) -
                                  (raw["credit"].isText() ? read.row.number("credit") : 0);
    }
    std::map<std::int64_t, Halalas> out;
    std::map<std::int64_t, std::string> codes;
    std::set<std::int64_t> over;
    // HAVING drops a balance of NULL too, which only refused lines make (infinity less infinity): those
    // accounts are read whatever their balance, and so are those with a figure kept as text.
    for (const Row& r : source.query("SELECT a.id, a.code, COALESCE(SUM(CASE WHEN typeof(jl.debit) = 'text' THEN NULL ELSE jl.debit END), 0) - "
                                     "COALESCE(SUM(CASE WHEN typeof(jl.credit) = 'text' THEN NULL ELSE jl.credit END), 0) AS bal FROM "
                                     "accounts a LEFT JOIN journal_lines jl ON jl.account_id = a.id GROUP BY a.id HAVING bal IS NULL OR " +
                                     sqlRoundedAmount("bal") + " <> 0 OR a.id IN (SELECT account_id FROM journal_lines WHERE "
                                     "typeof(debit) = 'text' OR typeof(credit) = 'text')")) {
        const std::int64_t sourceId = r.integer("id");
        if (badLines.count(sourceId)) {
            refuse(r, "في أسطر قيوده مبلغٌ ليس عدداً محدوداً أو يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() + ")");
            continue;
        }
        if (const auto it = textRefusals.find(sourceId); it != textRefusals.end()) {
            refuse(r, it->second);
            continue;
        }
        const double balance = r.number("bal") + textSums[sourceId];
        if (auto reason = refusedAmount("الرصيد", balance)) {
            refuse(r, *reason);
            continue;
        }
        const Halalas h = toHalalas(balance);
        if (h == 0) continue;
        auto it = engine.accountIds.find(sourceId);
        if (it == engine.accountIds.end()) {
            if (unmappedCodes) unmappedCodes->push_back(r.text("code"));
            continue;
        }
        // Each balance is within the largest amount, so this sum of two cannot leave the range of Halalas.
        Halalas& sum = out[it->second];
        sum += h;
        codes[it->second] += (codes[it->second].empty() ? "" : "، ") + r.text("code");
        if (sum > kLargestAmountHalalas || sum < -kLargestAmountHalalas) over.insert(it->second);
    }
    for (std::int64_t account : over) {
        if (refused)
            refused->push_back("الحسابات " + codes[account] + ": مجموع أرصدتها يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() +
                               ") — لم يُرحَّل رصيدها");
        out.erase(account);
    }
    return out;
}

}  // namespace migration

void migrateOpeningBalances(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const std::string& openingDate) {
    DataGateway& target = engine.target;
    // A second run must not double every balance: the journal an earlier run wrote is found by its marks.
    if (queryInt(target, "SELECT COUNT(*) FROM journals WHERE doc_no = 'OPEN' AND source_type = 'opening' AND description = ?",
                 {kOpeningDescription}) > 0) {
        result.notes.push_back("القيد الافتتاحي مُرحَّل من قبل — لم يُكرَّر");
        return;
    }
    std::vector<std::string> unmapped, refused;
    const std::map<std::int64_t, Halalas> balances = sourceOpeningBalances(engine, source, &unmapped, &refused);
    for (const std::string& code : unmapped) result.notes.push_back("الحساب " + code + " بلا مقابل — لم يُرحَّل رصيده");
    for (std::string& note : refused) result.notes.push_back(std::move(note));
    // Lines in the order the accounts were read would need a second pass; by target account is as stable.
    std::vector<std::pair<std::int64_t, Halalas>> lines;
    for (const auto& [account, h] : balances)
        if (h != 0) lines.emplace_back(account, h);
    if (lines.empty()) return;

    // Halalas throughout, so that the journal balances exactly: whatever the two sides differ by, even a
    // single halala, goes to the balancing account.
    Halalas debit = 0, credit = 0;
    bool overflow = false;
    for (const auto& [account, h] : lines) overflow |= __builtin_add_overflow(h > 0 ? debit : credit, h > 0 ? h : -h, h > 0 ? &debit : &credit);
    // A journal whose total no amount holds is not written at all: never one whose sides read otherwise.
    if (overflow || debit > kLargestAmountHalalas || credit > kLargestAmountHalalas) {
        result.notes.push_back("القيد الافتتاحي: مجموعه يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() + ") — لم يُرحَّل");
        return;
    }
    const Halalas difference = debit - credit;
    bool differenceLine = false;
    if (difference != 0) {
        std::int64_t balancing = 0;
        if (auto it = engine.accountIdsByCode.find("3999"); it != engine.accountIdsByCode.end()) balancing = it->second;
        if (balancing == 0) balancing = queryInt(target, "SELECT id FROM accounts WHERE code = '3999' LIMIT 1");
        if (balancing == 0) {
            balancing = target.execute(
                "INSERT INTO accounts (code, name, level, nature, category, is_active) VALUES ('3999', 'فروق ترحيل الأرصدة', 2, "
                "'credit', 'equity', 1)");
            engine.accountIdsByCode["3999"] = balancing;
        }
        lines.emplace_back(balancing, -difference);
        (difference > 0 ? credit : debit) += difference > 0 ? difference : -difference;
        differenceLine = true;
        result.notes.push_back("فرق " + formatAmount(fromHalalas(difference > 0 ? difference : -difference)) +
                               " سُجّل على «فروق ترحيل الأرصدة»");
    }
    const std::int64_t journalId = target.execute(
        "INSERT INTO journals (doc_no, doc_date, description, source_type, is_auto, total_debit, total_credit, created_at) "
        "VALUES ('OPEN', ?, 'أرصدة افتتاحية — ترحيل من قاعدة سابقة', 'opening', 0, ?, ?, ?)",
        {openingDate, fromHalalas(debit), fromHalalas(credit), nowIsoText()});
    std::vector<SqlStatement> batch;
    int lineNo = 0;
    for (const auto& [account, h] : lines) {
        batch.push_back({"INSERT INTO journal_lines (journal_id, line_no, account_id, description, debit, credit, doc_date) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {journalId, ++lineNo, account, "رصيد افتتاحي مرحَّل", h > 0 ? fromHalalas(h) : 0.0,
                          h < 0 ? fromHalalas(-h) : 0.0, openingDate}});
    }
    target.batch(batch);
    engine.openingJournalId = journalId;
    engine.openingDifferenceLine = differenceLine ? lineNo : 0;
    result.openingDebit = fromHalalas(debit);
    result.openingCredit = fromHalalas(credit);
}

void migrateStockBalances(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result, const std::string& openingDate) {
    // An older file without a stock table has no balances to bring.
    const Rows rows = readSourceTable(source, "SELECT item_id, warehouse_id, qty, avg_cost FROM stock WHERE qty <> 0");
    std::set<std::pair<std::int64_t, std::int64_t>> held;
    for (const Row& r : engine.target.query("SELECT item_id, warehouse_id FROM stock"))
        held.emplace(r.integer("item_id"), r.integer("warehouse_id"));
    std::map<std::int64_t, std::string> itemCodes;
    MigrationTally& tally = engine.tally("stock", "أرصدة المخزون", "stock", "qty <> 0");
    tally.source += static_cast<std::int64_t>(rows.size());
    std::vector<SqlStatement> batch;
    for (const Row& raw : rows) {
        const SourceFigures read = readSourceFigures(engine, "stock", raw);
        const Row& r = read.row;
        const std::int64_t sourceItem = r.integer("item_id");
        const std::int64_t sourceWarehouse = r.integer("warehouse_id");
        auto item = engine.itemIds.find(sourceItem);
        if (item == engine.itemIds.end()) {
            ++tally.skipped;
            continue;
        }
        // The source's warehouse id means another warehouse here, or none: such a balance is left out with a
        // note instead of landing in the wrong place.
        auto warehouse = engine.warehouseIds.find(sourceWarehouse);
        if (warehouse == engine.warehouseIds.end()) {
            if (itemCodes.empty())
                for (const Row& i : source.query("SELECT id, code FROM items")) itemCodes[i.integer("id")] = i.text("code");
            result.notes.push_back("رصيد المادة " + itemCodes[sourceItem] + ": مستودعه غير موجود هنا — لم يُرحَّل");
            ++tally.skipped;
            continue;
        }
        if (!held.emplace(item->second, warehouse->second).second) {
            ++tally.present;
            continue;
        }
        const double qty = r.number("qty");
        const double cost = r.number("avg_cost");
        std::optional<std::string> refused = read.refusal ? read.refusal : refusedNumberIn(r);
        if (!refused) refused = refusedAmount("qty", qty);
        if (!refused) refused = refusedAmount("avg_cost", cost);
        if (!refused) refused = refusedAmount("قيمة الرصيد (qty × avg_cost)", qty * cost);
        if (refused) {
            if (itemCodes.empty())
                for (const Row& i : source.query("SELECT id, code FROM items")) itemCodes[i.integer("id")] = i.text("code");
            result.notes.push_back("رصيد المادة " + itemCodes[sourceItem] + ": " + *refused + " — لم يُرحَّل");
            ++tally.skipped;
            continue;
        }
        batch.push_back({"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, ?)",
                         {item->second, warehouse->second, qty, cost}});
        batch.push_back({"INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
                         "total_cost, balance_after, note) VALUES ('opening', 0, ?, ?, ?, ?, 0, ?, ?, ?, 'رصيد مرحَّل')",
                         {openingDate, item->second, warehouse->second, qty, cost, qty * cost, qty}});
        engine.stockPairsWritten.push_back({{sourceItem, sourceWarehouse}, {item->second, warehouse->second}});
        ++result.stockBalances;
        ++tally.copied;
    }
    engine.target.batch(batch);
}

void migrateUsersAndRoles(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result) {
    Rows users;
    try {
        users = source.query("SELECT * FROM users ORDER BY id");
    } catch (const std::exception&) {
        return;
    }
    DataGateway& target = engine.target;
    const auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t\r\n"));
        s.erase(s.find_last_not_of(" \t\r\n") + 1);
        return s;
    };
    std::map<std::int64_t, std::int64_t> roleIds;
    try {
        std::map<std::string, std::int64_t> names;
        for (const Row& r : target.query("SELECT id, name FROM roles")) names[trim(r.text("name"))] = r.integer("id");
        for (const Row& r : source.query("SELECT * FROM roles")) {
            const std::string name = trim(r.text("name"));
            const std::int64_t sourceId = r.integer("id");
            if (auto it = names.find(name); it != names.end()) {
                roleIds[sourceId] = it->second;
                continue;
            }
            const std::int64_t id = target.execute("INSERT INTO roles (name, is_admin, notes) VALUES (?, ?, ?)",
                                                   {name, r.integer("is_admin"), r["notes"]});
            roleIds[sourceId] = id;
            names[name] = id;
            std::vector<SqlStatement> perms;
            for (const Row& p : source.query("SELECT perm, allowed FROM role_perms WHERE role_id = ?", {sourceId}))
                perms.push_back({"INSERT OR REPLACE INTO role_perms (role_id, perm, allowed) VALUES (?, ?, ?)",
                                 {id, p["perm"], p.integer("allowed")}});
            target.batch(perms);
        }
    } catch (const std::exception&) {
        // The roles mapped so far serve the users; a source without roles still brings its users.
    }
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::set<std::string> taken;
    for (const Row& r : target.query("SELECT username FROM users")) taken.insert(lower(trim(r.text("username"))));
    MigrationTally& tally = engine.tally("users", "المستخدمون");
    tally.source += static_cast<std::int64_t>(users.size());
    for (const Row& u : users) {
        const std::string name = trim(u.text("username"));
        if (name.empty()) {
            ++tally.skipped;
            continue;
        }
        if (!taken.insert(lower(name)).second) {
            result.notes.push_back("المستخدم «" + name + "» موجودٌ هنا — بقي كما هو بكلمة مروره");
            ++tally.present;
            continue;
        }
        // The password stays in the form found; the sign-in rewrites a legacy digest in the salted form.
        const std::int64_t id = target.execute(
            "INSERT INTO users (username, password_hash, full_name, role_id, security_level, is_active, must_change_pwd, branch_id, "
            "allowed_warehouses, allowed_cost_centers, allowed_cash_boxes) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
            {name, u.text("password_hash"), u.text("full_name"), mapped(roleIds, u["role_id"]), u.integer("security_level"),
             u["is_active"].isNull() ? std::int64_t{1} : u.integer("is_active"), u.integer("must_change_pwd"),
             mapIdList(u.optionalText("allowed_warehouses"), engine.warehouseIds), std::string(),
             mapIdList(u.optionalText("allowed_cash_boxes"), engine.accountIds)});
        try {
            std::vector<SqlStatement> perms;
            for (const Row& p : source.query("SELECT perm, allowed FROM user_perms WHERE user_id = ?", {u.integer("id")}))
                perms.push_back({"INSERT OR REPLACE INTO user_perms (user_id, perm, allowed) VALUES (?, ?, ?)",
                                 {id, p["perm"], p.integer("allowed")}});
            target.batch(perms);
        } catch (const std::exception&) {
        }
        ++result.users;
        ++tally.copied;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Reconciliation

void reconcileMigration(MigrationEngine& engine, LocalDatabase& source, MigrationResult& result) {
    MigrationReport& report = result.report;
    for (auto& [key, t] : engine.tallies) {
        // Counted afresh, not taken from the rows the section read: a row the section lost sight of shows.
        t.source = t.countCondition.empty() ? countRows(source, t.countTable)
                                            : countRowsWhere(source, t.countTable, t.countCondition, t.countArgs);
        report.tallies.push_back(t);
        if (!t.addsUp())
            report.mismatches.push_back(t.label + ": في المصدر " + std::to_string(t.source) + " ونُقل " + std::to_string(t.copied) +
                                        " ووُجد " + std::to_string(t.present) + " وتُرك " + std::to_string(t.skipped));
    }
    if (engine.openingJournalId != 0) {
        std::map<std::int64_t, Halalas> expected = sourceOpeningBalances(engine, source, nullptr, nullptr);
        // Two source accounts of one code that cancel out leave no line.
        std::erase_if(expected, [](const auto& e) { return e.second == 0; });
        std::map<std::int64_t, Halalas> written;
        Halalas debit = 0, credit = 0;
        for (const Row& l : engine.target.query("SELECT line_no, account_id, debit, credit FROM journal_lines WHERE journal_id = ?",
                                                {engine.openingJournalId})) {
            const Halalas d = toHalalas(l.number("debit"));
            const Halalas c = toHalalas(l.number("credit"));
            debit += d;
            credit += c;
            if (l.integer("line_no") == engine.openingDifferenceLine) continue;
            written[l.integer("account_id")] += d - c;
        }
        std::erase_if(written, [](const auto& e) { return e.second == 0; });
        if (written != expected) report.mismatches.push_back("القيد الافتتاحي: أسطره لا تساوي أرصدة المصدر");
        if (debit != credit) report.mismatches.push_back("القيد الافتتاحي: غير متوازن");
    }
    for (const auto& [sourcePair, targetPair] : engine.stockPairsWritten) {
        const Rows held = source.query("SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?", {sourcePair.first, sourcePair.second});
        const double want = held.empty() ? 0.0 : readSourceFigures(engine, "stock", held.front()).row.number("qty");
        const double got = queryDouble(engine.target, "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = ?",
                                       {targetPair.first, targetPair.second});
        if (std::abs(want - got) > 1e-9)
            report.mismatches.push_back("رصيد المخزون: " + formatNumberTrimmed(got) + " بدل " + formatNumberTrimmed(want));
    }
}

}  // namespace tesvar
