/*
 * Builds a second company file out of the open one, for the next fiscal year or for a new branch.
 * Both entry points test rights and the target path, then take a checked snapshot beside the
 * target, build it as a database of its own and rename it into place. Within the build, balances
 * and stock are read first; clearing the documents and writing the opening journal and stock
 * movements then share one transaction. The year path changes the open file last, and removes the
 * new file if that part fails.
 */
#include "reports/closing/new_file_service.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "accounting/common/amounts.h"
#include "database/schema/statement_builders.h"
#include "accounting/journals/generated_journals.h"
#include "company/backup/snapshot.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/stock/stock_settings.h"
#include "reports/closing/year_close.h"

namespace tesvar {

using namespace new_file_texts;

std::string yearFileExistsMessage(std::int64_t year, const std::string& path) {
    return "ملف السنة " + std::to_string(year) + " موجود مسبقاً: " + path;
}
std::string fileExistsMessage(const std::string& path) { return "يوجد ملف بهذا المسار: " + path; }
std::string unsentEInvoicesMessage(std::int64_t count) {
    return "توجد " + std::to_string(count) + " فاتورة إلكترونية لم تُرسل بعد — أرسلها قبل ترحيل السنة";
}
std::string movementsAfterEndMessage(std::int64_t count) {
    return "توجد " + std::to_string(count) + " حركة بعد نهاية السنة — أقفل السنة في ملفها من أدوات الصيانة";
}

// clearCopiedFile walks this list twice, first to set triggers aside and then to empty the tables.
// A table with document rows that is not listed keeps them in the new file. The names are put
// straight into SQL text, so they must be plain identifiers.
const std::vector<std::string_view>& documentBoundTables() {
    static const std::vector<std::string_view> tables{
        "invoice_lines", "invoice_vat_groups", "invoices", "invoice_payments", "invoice_collections", "journal_lines", "journals",
        "stock_moves", "cost_layers", "cost_layer_uses", "item_serials", "pos_shifts", "held_orders",
        "held_order_lines", "rest_orders", "rest_order_lines", "zatca_docs", "audit_log", "sync_queue",
        "sync_conflicts", "doc_cost_centers", "install_plans", "installments", "stock_take_lines", "stock_takes",
        "prod_orders", "asset_depr",
        // What points at the same documents, and the totals kept from the lines.
        "zatca_doc_versions", "pos_card_charges", "pos_cart_commits", "bnpl_payments", "search_invoices_pending",
        "_ledger_totals", "_sales_item_totals"};
    return tables;
}

// Pairs each table with the reason its rows stay. None of these names occurs in
// documentBoundTables, so clearCopiedFile leaves them as copied.
const std::vector<std::pair<std::string_view, std::string_view>>& keptLinkedTables() {
    // A record that goes on into the new year; its link names a document of the ended file, and as ids keep
    // rising it can never name a document of the new one.
    static constexpr std::string_view kCarries = "سجلّ يستمر في السنة الجديدة ويشير إلى مستند في الملف السابق";
    static const std::vector<std::pair<std::string_view, std::string_view>> kept{
        {"payment_reconciliations", kCarries}, {"htl_folio_lines", kCarries},  {"prop_rent_schedule", kCarries},
        {"prop_maint_requests", kCarries},     {"prop_utility_bills", kCarries}, {"prop_assoc_charges", kCarries},
        {"prop_payments", kCarries},           {"prop_owner_payouts", kCarries}, {"umr_bookings", kCarries},
        {"umr_costs", kCarries},               {"hr_loans", kCarries},          {"hr_runs", kCarries},
        {"hr_settlements", kCarries},          {"hr_provisions", kCarries}};
    return kept;
}

namespace {

// Decides how a balance crosses into the new file: these categories are folded into the result and
// end up in capital, while an account of another category keeps its own balance.
bool isIncomeCategory(const std::string& category) {
    return category == "revenue" || category == "expense" || category == "trading" || category == "closing";
}

// The name must match the stored spelling, and a view of that name does not count.
bool tableExists(DataGateway& db, std::string_view table) {
    return queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}) > 0;
}

void requireRight(const LedgerContext& context, std::string_view key, std::string_view refusal) {
    if (!context.allowed(key)) throw ValidationError(std::string(refusal));
}

// An empty hook does nothing. A hook that throws at a named step sends control through the same
// cleanup as a real failure at that point.
void step(const FailurePoint& failAt, std::string_view name) {
    if (failAt) failAt(name);
}

// The work file with the side files its connections leave beside it.
void removeWorkFile(const std::string& path) noexcept {
    // Runs inside catch blocks and is noexcept, so the removals must swallow their own errors; an
    // exception leaving here would end the program.
    removeFileQuietly(path);
    removeFileQuietly(path + ".writers");
    removeFileQuietly(path + "-journal");
}

// The link itself is examined, not what it points to, so a dangling symbolic link counts as taken.
// A status that cannot be read counts as free here; the no-replace rename then has the last word.
bool pathTaken(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Zero padding makes the text sort in date order, which the date comparisons in this code rely on:
// 2025, 3, 1 gives "2025-03-01".
std::string isoDayOf(std::int64_t year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), month, day);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Dates

std::string fiscalYearStart(std::int64_t newYear, const std::string& fiscalStart) {
    // Only the month and day of the stored start matter; its year is replaced by the new one.
    // "2023-07-01" with 2025 gives "2025-07-01", and a start that is too short or cannot be parsed
    // falls back to 1 January.
    const auto start = fiscalStart.size() >= 10 ? parseIsoDateTime(fiscalStart.substr(0, 10)) : std::nullopt;
    if (!start || (start->month == 1 && start->day == 1)) return isoDayOf(newYear, 1, 1);
    // 29 February exists in leap years only, so such a start becomes the 28th whatever the new
    // year is.
    const int day = start->month == 2 && start->day == 29 ? 28 : start->day;
    return isoDayOf(newYear, start->month, day);
}

// The new year is numbered by the calendar year it starts in. For 2025 a January start gives
// 2024-12-31 and a start on 1 July gives 2025-06-30.
std::string fiscalYearEndBefore(std::int64_t newYear, const std::string& fiscalStart) {
    return addDaysIso(fiscalYearStart(newYear, fiscalStart), -1);
}

// ---------------------------------------------------------------------------------------------------------
// The copy

void placeNewFile(const std::string& from, const std::string& target) {
    // The kernel tests and renames in one step, so a file that appeared at the target while the
    // copy was being built is refused and not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved at once, because a later call may change errno.
    const int error = errno;
    // These codes can mean that the flag is not supported, and lead to the fallback. Others, such
    // as EEXIST for a taken name, are thrown for buildAndPlace to interpret.
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        throw std::system_error(error, std::generic_category(), target);
    // A file system without the no-replace rename: a hard link is refused as well when the name is taken.
    if (::link(from.c_str(), target.c_str()) != 0) throw std::system_error(errno, std::generic_category(), target);
    ::unlink(from.c_str());
}

// Returns the path of a closed and checked copy. The caller then owns that file and must place it
// or remove it; on failure the function removes it itself.
std::string snapshotBeside(DataGateway& open, const std::string& target, const FailurePoint& failAt) {
    // Process id, time and this counter together keep work file names apart between processes and
    // between threads of one process.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path where(target);
    const auto stamp = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    // The work file sits in the target's folder because neither a rename nor a hard link can cross
    // file systems.
    const std::filesystem::path temp =
        where.parent_path() / ("." + where.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                               std::to_string(stamp) + "-" + std::to_string(counter++));
    try {
        // Creating the file reserves its name. It stands outside the cleanup block below, so a
        // failure here does not delete a file this call did not create.
        createNewFile(temp);
    } catch (const std::system_error& e) {
        throw DbException("تعذّر إنشاء الملف الجديد: " + target);
    }
    // The copy method depends on the gateway: a local database is copied page by page, another
    // kind of gateway through VACUUM. From here on, a failure removes the work file.
    try {
        // One step over every page: while other devices keep saving, a stepped copy starts over at each of
        // their writes and ends in VACUUM INTO, which holds them off longer than this page copy does.
        if (auto* local = dynamic_cast<LocalDatabase*>(&open))
            copyDatabaseOnline(*local, temp, OnlineCopyOptions{.pagesPerStep = -1, .maxRestarts = 3, .betweenSteps = {}});
        else
            vacuumDatabaseInto(open, temp);
        step(failAt, "check");
        // The check uses a connection of its own, so it reads what was written to the work file.
        // It is closed before the verdict is judged, so the file is not held open when it is
        // removed or renamed.
        LocalDatabase check(temp.string());
        check.open();
        const auto verdict = queryScalar(check, "PRAGMA quick_check");
        check.close();
        // quick_check answers with the single word "ok" when it finds nothing; a missing answer is
        // treated like damage.
        if (!verdict || verdict->toText() != "ok") throw DbException(kCopyDamaged);
    } catch (...) {
        removeWorkFile(temp.string());
        throw;
    }
    return temp.string();
}

// ---------------------------------------------------------------------------------------------------------
// NewFileService

NewFileService::NewFileService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)), context_(std::move(context)) {}

// A balance is debit minus credit, so a debit balance is positive. Income accounts are subtracted
// from the result, which makes a profit positive: sales of -1000 and expenses of 600 give 1000 -
// 600 = 400.
CarriedBalances NewFileService::balancesToCarry(std::string_view skipSource, std::string_view skipDate) {
    // Lines of the skipped journals are left out of the join, so their accounts still come with 0.
    const Rows rows = gateway_->query(
        "SELECT a.id, a.category, a.code, COALESCE(SUM(jl.debit), 0) - COALESCE(SUM(jl.credit), 0) AS bal "
        "FROM accounts a LEFT JOIN journal_lines jl ON jl.account_id = a.id AND NOT EXISTS ("
        "SELECT 1 FROM journals j WHERE j.id = jl.journal_id AND j.source_type = ? AND j.doc_date = ?) "
        "GROUP BY a.id ORDER BY a.id",
        {std::string(skipSource), std::string(skipDate)});
    CarriedBalances carried;
    for (const Row& r : rows) {
        const double bal = r.number("bal");
        // Accounts at zero are dropped here, so they get no line in the opening journal.
        if (isZeroAmount(bal)) continue;
        if (isIncomeCategory(r.text("category")))
            carried.result -= bal;
        else
            carried.balances.emplace_back(r["id"].intValue(), bal);
    }
    return carried;
}

// Returns one entry per item and warehouse row. Negative quantities are carried too, since the
// test is for anything but zero; a NULL quantity counts as zero.
std::vector<StockRowToCarry> NewFileService::stockRowsToCarry() {
    std::vector<StockRowToCarry> rows;
    for (const Row& r : gateway_->query(
             "SELECT item_id, warehouse_id, qty, avg_cost FROM stock WHERE COALESCE(qty, 0) <> 0 ORDER BY item_id, warehouse_id"))
        rows.push_back({r.integer("item_id"), r.integer("warehouse_id"), r.number("qty"),
                        r.number("avg_cost")});
    return rows;
}

// Prefers the lowest id among active users, then the lowest id of all. MIN over no rows still
// gives one row holding NULL, so the null test is what moves the search on.
std::optional<std::int64_t> NewFileService::userToKeep() {
    for (const char* sql : {"SELECT MIN(id) FROM users WHERE is_active = 1", "SELECT MIN(id) FROM users"}) {
        const auto id = queryScalar(*gateway_, sql);
        if (id && !id->isNull()) return toIntOrZero(*id);
    }
    return std::nullopt;
}

// Works on the copy and must run inside the caller's transaction. Balances have to be read before
// it, because the journal lines they are summed from are deleted here.
void NewFileService::clearCopiedFile(NewFileKind kind, const NewFileOptions& options, std::optional<std::int64_t> userId) {
    DataGateway& db = *gateway_;
    // A year file keeps its stock whatever the options say; a branch file keeps it only when
    // asked.
    const bool keepStock = kind == NewFileKind::fiscalYear || options.carryStock;
    // The emptied tables' triggers (the ledger totals, the search index) would run once per deleted row; they
    // are set aside while the rows go and put back as they were, in the same transaction.
    std::vector<std::string> triggers;
    for (std::string_view table : documentBoundTables())
        for (const Row& t : db.query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?",
                                     {std::string(table)})) {
            const std::string name = t.text("name");
            bool plain = !name.empty();
            for (char ch : name) plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
            // A name of any other form stays where it is: slower, never spliced into a statement.
            if (!plain) continue;
            // The stored text is the whole CREATE TRIGGER statement, so running it again later
            // restores the trigger. It must be taken before the drop, which removes it from
            // sqlite_master.
            triggers.push_back(t.text("sql"));
            db.execute("DROP TRIGGER \"" + name + "\"");
        }
    for (std::string_view table : documentBoundTables()) {
        // A table of a module this file never had is not there to empty; any other failure fails the file.
        if (!tableExists(db, table)) continue;
        const std::string name(table);
        // Two tables can keep some rows. Where their condition does not hold, as with the
        // e-invoicing documents of a branch file, they fall through to the plain delete. Among
        // those documents a NULL and an empty unit count as one unit; the highest counter wins,
        // and a tie goes to the higher id.
        if (name == "item_serials" && keepStock) {
            // The serials of what is still in stock travel with the stock.
            db.execute("DELETE FROM item_serials WHERE COALESCE(status, '') <> 'in_stock'");
        } else if (name == "zatca_docs" && kind == NewFileKind::fiscalYear) {
            // The same e-invoicing unit goes on in the year file: its newest document keeps the counter and
            // the hash the next one chains to.
            db.execute(
                "DELETE FROM zatca_docs WHERE id NOT IN (SELECT z.id FROM zatca_docs z WHERE z.id = (SELECT y.id "
                "FROM zatca_docs y WHERE COALESCE(y.egs, '') = COALESCE(z.egs, '') ORDER BY y.icv DESC, y.id DESC LIMIT 1))");
        } else {
            db.execute("DELETE FROM " + name);
        }
    }
    // Put back before the opening journal is written, so its lines fire these triggers as ordinary
    // entries do.
    for (const std::string& sql : triggers) db.execute(sql);
    if (kind == NewFileKind::branch) {
        // Without stock there is nothing behind the old averages, so they go back to 0 together
        // with the quantities.
        if (!options.carryStock) {
            db.execute("DELETE FROM stock");
            db.execute("UPDATE items SET avg_cost = 0");
        }
        // Retail partners stay in both cases. A NULL mark counts as not retail, so such a partner
        // is deleted.
        if (!options.copyPartners) db.execute("DELETE FROM partners WHERE COALESCE(is_retail, 0) = 0");
        if (!options.copyUsers) {
            // The given user comes first, then the choice of userToKeep. If neither yields an id,
            // nothing is deleted from users or their permissions.
            const auto keep = userId ? userId : userToKeep();
            if (keep) {
                db.execute("DELETE FROM users WHERE id <> ?", {*keep});
                db.execute("DELETE FROM user_perms WHERE user_id <> ?", {*keep});
            }
        }
        // The new branch or activity onboards an e-invoicing unit of its own: this unit's certificates and
        // every sealed secret stay in this file.
        if (tableExists(db, "zatca_certs")) db.execute("DELETE FROM zatca_certs");
        db.execute("DELETE FROM settings WHERE v LIKE 'KVV%'");
    }
    // Applies to both kinds of file: the copied lock belongs to the periods of the source file,
    // whose documents are gone here.
    db.execute("DELETE FROM settings WHERE k = 'system.lock_date'");
}

// Takes the gateway as a parameter because the copy's journals are already gone when the opening
// journal needs this list; it is then read from the source file. Journals without lines count as
// balanced.
std::vector<std::string> unbalancedJournalNumbers(DataGateway& gateway) {
    std::vector<std::string> numbers;
    for (const Row& r : gateway.query(
             "SELECT j.id, j.doc_no FROM journals j LEFT JOIN journal_lines jl ON jl.journal_id = j.id "
             "GROUP BY j.id, j.doc_no HAVING " +
                 sqlRoundedAmount("COALESCE(SUM(jl.debit), 0) - COALESCE(SUM(jl.credit), 0)") + " <> 0 ORDER BY j.id"))
        numbers.push_back(r.text("doc_no"));
    return numbers;
}

// Turns the carried balances into one balanced journal. Amounts are whole halalas, so their sum is
// exact; a positive amount is a debit and a negative one a credit. The journals must have been
// cleared before, since the new one takes number 1.
OpeningJournal NewFileService::writeOpeningJournal(const CarriedBalances& carried, const std::string& capitalCode,
                                                   const std::string& date, const std::string& description,
                                                   DataGateway* source) {
    struct Entry {
        std::int64_t accountId;
        Halalas amount;
        const char* text;
    };
    std::vector<Entry> entries;
    // Each balance is converted on its own, which is where a small residue can arise. One that
    // comes to 0 halalas gets no line.
    for (const auto& [account, balance] : carried.balances)
        if (const Halalas h = toHalalas(balance); h != 0) entries.push_back({account, h, kOpeningLine});

    std::optional<std::int64_t> capital;
    if (const auto id = queryScalar(*gateway_, "SELECT id FROM accounts WHERE code = ? ORDER BY id LIMIT 1", {capitalCode});
        id && !id->isNull())
        capital = toIntOrZero(*id);
    // A missing capital account is an error only when a line needs it, so a file with no result
    // and no residue opens without one.
    auto needCapital = [&] {
        if (!capital) throw ValidationError(kNoCapital);
        return *capital;
    };
    // The sign is turned because a profit is a credit to capital: a result of 400 becomes -40000
    // halalas, and a loss becomes a debit.
    if (const Halalas h = toHalalas(-carried.result); h != 0) entries.push_back({needCapital(), h, kOpeningLine});

    Halalas residue = 0;
    for (const Entry& e : entries) residue += e.amount;
    if (residue != 0) {
        // A difference of 1 to 99 halalas is taken as rounding and booked below. From 100 on the
        // books themselves do not balance, and the exception abandons the whole copy.
        if (std::llabs(residue) >= 100) {
            std::string message = "الأرصدة المرحّلة غير متوازنة بفرق " + formatHalalas(std::llabs(residue)) +
                                  " — راجع السندات غير المتوازنة";
            const auto numbers = unbalancedJournalNumbers(source ? *source : *gateway_);
            for (std::size_t i = 0; i < numbers.size(); ++i) message += (i == 0 ? ": " : "، ") + numbers[i];
            throw ValidationError(message);
        }
        // The opposite amount brings the sum to 0: a residue of 3 adds a line of -3. It stays
        // separate from the result line, so capital can appear twice.
        entries.push_back({needCapital(), -residue, kRoundingLine});
    }

    OpeningJournal opening;
    opening.roundingResidue = fromHalalas(residue);
    // With nothing to carry no journal is inserted, and the returned opening has no journal id
    // set.
    if (entries.empty()) return opening;
    // The entries sum to 0 by now, so the debit side equals the credit side and one total serves
    // both header columns.
    Halalas debit = 0;
    for (const Entry& e : entries)
        if (e.amount > 0) debit += e.amount;
    opening.total = fromHalalas(debit);
    // The header goes first because its new id is needed by the lines.
    const std::int64_t journalId = gateway_->execute(
        "INSERT INTO journals (doc_no, doc_date, description, source_type, is_auto, total_debit, total_credit, created_at) "
        "VALUES ('1', ?, ?, 'opening', 0, ?, ?, ?)",
        {date, description, opening.total, opening.total, nowIsoSeconds()});
    std::vector<SqlStatement> lines;
    lines.reserve(entries.size());
    std::int64_t lineNo = 0;
    for (const Entry& e : entries) {
        // The sign picks the side and the column holds the absolute value: -2500 halalas becomes a
        // credit of 25 and a debit of 0.
        const double amount = fromHalalas(std::llabs(e.amount));
        lines.emplace_back(
            "INSERT INTO journal_lines (journal_id, line_no, account_id, description, debit, credit, doc_date) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            Args{journalId, ++lineNo, e.accountId, std::string(e.text), e.amount > 0 ? amount : 0.0,
                 e.amount < 0 ? amount : 0.0, date});
    }
    gateway_->batch(lines);
    opening.journalId = journalId;
    opening.lines = lineNo;
    return opening;
}

// Writes the movements behind quantities that are already in the copied stock table, which is not
// changed here. An empty list writes nothing and returns 0.
std::int64_t NewFileService::writeOpeningStock(const std::vector<StockRowToCarry>& rows, const std::string& date) {
    const bool fifo = effectiveCostMethod(costMethodOf(*context_.settings)) == "fifo";
    std::int64_t written = 0;
    for (const StockRowToCarry& r : rows) {
        // This is the first movement of the item in its warehouse, so the balance after it equals
        // the quantity. Ten pieces at 2.5 give a total cost of 25.
        const std::int64_t moveId = gateway_->execute(
            "INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost, "
            "total_cost, balance_after, note) VALUES ('opening', 0, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
            {date, r.itemId, r.warehouseId, r.qty, r.avgCost, r.qty * r.avgCost, r.qty, std::string(kOpeningLine)});
        ++written;
        // FIFO issues what is in stock from its layers: the carried stock is one layer at its average.
        if (fifo && r.qty > 0)
            gateway_->execute(
                "INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, move_id, doc_type, "
                "doc_id) VALUES (?, ?, ?, ?, ?, ?, ?, 'opening', 0)",
                {r.itemId, r.warehouseId, date, r.qty, r.qty, r.avgCost, moveId});
    }
    // Counts movements; the FIFO layers made beside them are not included.
    return written;
}

// ---------------------------------------------------------------------------------------------------------
// The two files

namespace {

// Opens the copy, builds it in one transaction and places it; the copy is gone on any failure.
NewFileResult buildAndPlace(DataGateway& open, const std::string& path, const FailurePoint& failAt,
                            const std::function<NewFileResult(LocalDatabase&)>& build) {
    // The snapshot is taken outside the try block because it removes its own work file on failure;
    // only after it returns is there a path to clean up here.
    step(failAt, "snapshot");
    const std::string temp = snapshotBeside(open, path, failAt);
    try {
        NewFileResult result;
        {
            // The inner scope ends the connection before the file is renamed.
            LocalDatabase copy(temp);
            copy.open();
            try {
                step(failAt, "schema");
                // Comes before the build, whose queries expect the tables and columns of this
                // schema.
                ensureSchema(copy);
                step(failAt, "read");
                result = build(copy);
            } catch (...) {
                // Closed before the exception travels on, so the outer handler removes a file that
                // this connection no longer holds.
                copy.close();
                throw;
            }
            copy.close();
        }
        // Only the database file itself is renamed, so this side file would otherwise stay behind
        // under the work name.
        removeFileQuietly(temp + ".writers");
        step(failAt, "place");
        placeNewFile(temp, path);
        result.path = path;
        return result;
    } catch (const std::system_error&) {
        // A system error can come from the placement or from elsewhere. If the target now exists,
        // it was taken during the build and the user is told so; otherwise the original error goes
        // on.
        removeWorkFile(temp);
        if (pathTaken(path)) throw std::runtime_error(fileExistsMessage(path));
        throw;
    } catch (...) {
        removeWorkFile(temp);
        throw;
    }
}

}  // namespace

// The new file is finished and placed before the ended file is changed. A failure up to that point
// leaves the ended file as it was, and a later one also removes the new file.
NewFileResult createYearFile(DataGateway& open, const LedgerContext& context, const YearRollover& request,
                             const FailurePoint& failAt) {
    // Three rights are needed because the rollover creates a file, writes journals and changes
    // settings; they are tested before anything is read.
    requireRight(context, "files.manage", kNoFilesRight);
    requireRight(context, "journals.edit", kNoJournalsEditRight);
    requireRight(context, "settings.edit", kNoSettingsEditRight);
    const std::string fiscalStart = context.settingOr("company.fiscal_start");
    const std::string endDate = fiscalYearEndBefore(request.newYear, fiscalStart);
    const std::string startDate = fiscalYearStart(request.newYear, fiscalStart);
    // Tested here so that a taken path is refused before the long copy, with the year in the
    // message. The placement tests again for a file that appears meanwhile.
    if (pathTaken(request.path)) throw std::runtime_error(yearFileExistsMessage(request.newYear, request.path));

    if (tableExists(open, "zatca_docs"))
        if (const std::int64_t unsent =
                queryInt(open, "SELECT COUNT(*) FROM zatca_docs WHERE status IN ('draft', 'ready', 'failed')");
            unsent > 0)
            throw ValidationError(unsentEInvoicesMessage(unsent));
    // Entries of the new year already made here would be folded into the ended year's result and then lost
    // with their documents.
    const std::int64_t after = queryInt(open, "SELECT COUNT(*) FROM journals WHERE doc_date > ?", {endDate}) +
                               queryInt(open, "SELECT COUNT(*) FROM invoices WHERE doc_date > ?", {endDate});
    if (after > 0) throw ValidationError(movementsAfterEndMessage(after));

    // Read once and used for both files, so the stock value counted in the new file and the
    // journal posted in the ended one follow the same choice.
    const bool periodic = isPeriodicInventory(context);
    NewFileResult result = buildAndPlace(open, request.path, failAt, [&](LocalDatabase& copy) {
        // The service reads and writes the copy, while rights and settings still come from the
        // open file's context.
        NewFileService service(&copy, context);
        // The closing-stock journal the ended file is about to get counts as if it were already there.
        CarriedBalances carried =
            periodic ? service.balancesToCarry(journal_sources::kClosingStock, endDate) : service.balancesToCarry();
        if (periodic) {
            StockValuationService valuation(&copy, context);
            std::map<std::int64_t, double> extra;
            // Several lines may name one account, so their amounts are summed. They are signed
            // like balances, with debits positive.
            for (const ClosingStockLine& line : valuation.closingStockLines(true, endDate).lines)
                extra[line.accountId] += line.amount;
            if (!extra.empty()) {
                std::map<std::int64_t, double> all;
                for (const auto& [account, balance] : carried.balances) all[account] += balance;
                for (const auto& [account, amount] : extra) all[account] += amount;
                // Re-read in code order with the stock journal's lines, so each account is carried once.
                CarriedBalances merged;
                merged.result = carried.result;
                // Walks the accounts in id order and takes those that have a carried balance or a
                // stock amount.
                for (const Row& r : copy.query("SELECT id, category FROM accounts ORDER BY id")) {
                    const std::int64_t id = r["id"].intValue();
                    const auto found = all.find(id);
                    if (found == all.end()) continue;
                    const double bal = found->second;
                    const bool income = isIncomeCategory(r.text("category"));
                    // Income accounts were already folded into the carried result, so only their
                    // stock amount is taken off here. A stock journal of 500 to an asset and -500
                    // to a trading account adds 500 to the asset and 500 to the result.
                    if (income) {
                        if (const auto e = extra.find(id); e != extra.end()) merged.result -= e->second;
                    } else if (!isZeroAmount(bal)) {
                        merged.balances.emplace_back(id, bal);
                    }
                }
                carried = std::move(merged);
            }
        }
        const std::vector<StockRowToCarry> rows = service.stockRowsToCarry();
        NewFileResult r;
        r.endDate = endDate;
        r.startDate = startDate;
        // Clearing and opening form one transaction, and what they need was read above while the
        // copy still held its documents.
        copy.transaction([&] {
            step(failAt, "clear");
            service.clearCopiedFile(NewFileKind::fiscalYear, {}, request.userId);
            step(failAt, "opening");
            // The open file is passed as the source because its journals still exist and can be
            // named if the balances do not agree. Without a setting, the capital account is the
            // one with code 2111.
            r.opening = service.writeOpeningJournal(carried, context.settingOr("acc.capital", "2111"), startDate,
                                                    kYearOpening, &open);
            step(failAt, "stock");
            r.stockMoves = service.writeOpeningStock(rows, startDate);
            step(failAt, "settings");
            // Stored as a full date, from which the next rollover takes its month and day.
            copy.execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('company.fiscal_start', ?)", {startDate});
            copy.execute("DELETE FROM settings WHERE k = 'system.lock_date'");
            // The source may itself have been marked as ended; the mark must not travel, since the
            // new file is the one that goes on.
            copy.execute("DELETE FROM settings WHERE k = 'system.year_ended'");
        });
        return r;
    });

    // The ended file's part, only now that the new file is complete and in place.
    try {
        step(failAt, "ended");
        // The stock journal, the lock and the mark commit together, so the ended file cannot be
        // left half closed.
        open.transaction([&] {
            // Posts for real the journal that the new file's opening balances have already
            // counted.
            if (periodic) StockValuationService(&open, context).postClosingStockJournal(endDate, request.userId, true);
            if (request.lockEndedYear) {
                const auto stored = queryScalar(open, "SELECT v FROM settings WHERE k = 'system.lock_date'");
                // A missing lock becomes an empty text, which the length test below treats as no
                // lock. With an end date of 2024-12-31 a lock of 2024-06-30 moves up, while one of
                // 2025-03-31 stays.
                const std::string current = stored && !stored->isNull() ? stored->toText().substr(0, 10) : std::string();
                // The lock only moves forward.
                if (current.size() != 10 || current < endDate)
                    open.execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('system.lock_date', ?)", {endDate});
            }
            // Marks the file as an ended year: what must happen once (insurance sends and the replies they
            // fetch) happens in the new year's file only.
            open.execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('system.year_ended', ?)", {endDate});
            // A failure here strikes after the writes but before the commit, so it shows that they
            // are rolled back.
            step(failAt, "ended-commit");
        });
    } catch (...) {
        // The new file is already in place at this point. Removing it frees the path, so the
        // rollover can be run again from the start.
        removeFileQuietly(request.path);
        throw;
    }
    // Recorded only after both files are done, so a failed rollover leaves no such entry.
    context.writeAudit("year_rollover", "files", std::nullopt,
                       "ترحيل السنة حتى " + endDate + " إلى ملف السنة " + std::to_string(request.newYear));
    return result;
}

// Unlike the year rollover, this leaves the open file's books as they are and adds just an audit
// entry at the end. The caller supplies the date, which stamps both the opening journal and the
// stock movements.
NewFileResult createCompanyFile(DataGateway& open, const LedgerContext& context, const std::string& path,
                                const NewFileOptions& options, std::optional<std::int64_t> userId,
                                const std::string& today, const FailurePoint& failAt) {
    requireRight(context, "files.manage", kNoFilesRight);
    // The right over journals is asked for only when an opening journal may be written.
    if (options.carryBalances) requireRight(context, "journals.edit", kNoJournalsEditRight);
    if (pathTaken(path)) throw std::runtime_error(fileExistsMessage(path));
    NewFileResult result = buildAndPlace(open, path, failAt, [&](LocalDatabase& copy) {
        NewFileService service(&copy, context);
        // Stays empty when balances are not wanted, which is different from balances that are all
        // zero: the opening journal step is then skipped altogether.
        std::optional<CarriedBalances> carried;
        if (options.carryBalances) carried = service.balancesToCarry();
        std::vector<StockRowToCarry> rows;
        // Without this option the list stays empty, so the stock step below runs but writes no
        // movement.
        if (options.carryStock) rows = service.stockRowsToCarry();
        NewFileResult r;
        r.startDate = today;
        copy.transaction([&] {
            step(failAt, "clear");
            // Must follow the two reads above: it deletes the journal lines, and the stock too
            // unless it is carried.
            service.clearCopiedFile(NewFileKind::branch, options, userId);
            step(failAt, "opening");
            if (carried)
                r.opening = service.writeOpeningJournal(*carried, context.settingOr("acc.capital", "2111"), today,
                                                        kBranchOpening, &open);
            step(failAt, "stock");
            r.stockMoves = service.writeOpeningStock(rows, today);
        });
        return r;
    });
    context.writeAudit("new_company_file", "files", std::nullopt, "ملف جديد للمنشأة");
    return result;
}

}  // namespace tesvar
