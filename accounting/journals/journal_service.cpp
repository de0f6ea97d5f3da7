/*
 * Saves, deletes, loads, finds and lists the journals kept in journals and journal_lines, and
 * keeps invoice_collections in step with them. A save checks lines, dates and cash before it draws
 * a number, then writes the header, replaces the lines and, on an edit, trims the collections tied
 * to the journal. A refused save throws ValidationError, while a refused delete returns its text.
 * The number search, the step to a neighbour and the lists share one branch condition built on
 * branchId_, which is fixed at construction; loading and deleting by id do not look at the branch.
 * Counting and listing share one filter, so a total and its pages describe the same journals.
 */
#include "accounting/journals/journal_service.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "accounting/common/amounts.h"
#include "accounting/common/cash_warning.h"
#include "accounting/common/lock_date.h"
#include "core/dates/dates.h"
#include "accounting/internal/halala_balance.h"
#include "accounting/posting/exchange_rates.h"
#include "core/format/exact_amount.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

// Upper bound on the ids bound into one IN list when the lines of a page are read.
constexpr std::size_t kLinesChunk = 500;

// Keeps NULL apart from empty text: a NULL column becomes no value, an empty string stays an empty
// string.
std::optional<std::string> journalOptionalText(const Value& v) {
    if (v.isNull()) return std::nullopt;
    return v.toText();
}

}  // namespace

// The initialisers depend on the order of the members in the class: the branch is read from
// context_, since the parameter has already been moved from, and the numbering works on the
// gateway and settings the service already holds. Reordering those members would break this.
JournalService::JournalService(DataGateway* gateway, LedgerContext context)
    : gateway_(&requireGateway(gateway)),
      context_(std::move(context)),
      branchId_(context_.currentBranchId()),
      numbering_(*gateway_, *context_.settings) {}

// The kind of source decides the right: cash voucher kinds need vouchers.edit, whatever else needs
// journals.edit. Holding one right does not stand in for the other.
void JournalService::requireRight(std::string_view sourceType) const {
    if (isCashVoucherKind(sourceType)) {
        if (!context_.allowed("vouchers.edit")) throw ValidationError(std::string(kNoVouchersEditRight));
    } else if (!context_.allowed("journals.edit")) {
        throw ValidationError(std::string(kNoJournalsEditRight));
    }
}

// The right is tested before anything is read or changed. Inside the transaction the voucher
// itself is filled in step by step, which is why its id and numbers are remembered first.
std::int64_t JournalService::saveJournalVoucher(JournalVoucher& voucher, std::optional<std::int64_t> userId) {
    requireRight(voucher.source_type);
    const auto keptId = voucher.id;
    const std::string keptDocNo = voucher.doc_no;
    const auto keptEntryNo = voucher.entry_no;
    // An id of 0 means new, just as a missing id does.
    const bool isNew = !voucher.id || *voucher.id == 0;
    // Puts back the id and the two numbers only. A date, branch or rate already filled in stays on
    // the voucher after a failure.
    auto restore = [&] {
        voucher.id = keptId;
        voucher.doc_no = keptDocNo;
        voucher.entry_no = keptEntryNo;
    };
    // Read once, so the new date and the date already stored are judged by the same lock date.
    const std::string lockDate = context_.settingOr("system.lock_date");

    try {
        auto id = gateway_->transaction(
            [&]() -> std::int64_t {
                auto valid = journalValidLines(voucher);
                if (valid.empty()) throw ValidationError("لا يمكن حفظ سند بلا أسطر");
                // An amount no one can mean is refused, not clipped to what a count of halalas holds.
                for (const auto& l : valid)
                    if (exceedsLargestAmount(l.debit) || exceedsLargestAmount(l.credit))
                        throw ValidationError("مبلغ أحد الأسطر يتجاوز أكبر مبلغ يقبله النظام (" + largestAmountText() + ")");
                // The difference is shown as typed: 100.005 − 100 is 0.00499… in binary and must read 0.01.
                if (!isJournalBalanced(voucher))
                    throw ValidationError("القيد غير متوازن — الفرق " + formatAmount(roundTo(journalImbalance(voucher), 6)));
                // Each line rounded once to halalas, the residual on the largest line of the lighter side. A
                // line left at 0.00 on both sides (Dr 0.004, or the tax of a one-halala receipt) is no line:
                // it is not stored, as the posting engine does not store one, and a journal made only of
                // such lines is a journal without lines.
                std::vector<std::pair<double, double>> amounts;
                // Kept index for index with valid: rounded[i] belongs to valid[i], so nothing may
                // be dropped before the rounding. For example, debits of 33.333 three times
                // against a credit of 99.999 round to 99.99 and 100.00, and the missing halala
                // makes one debit 33.34.
                for (const auto& l : valid) amounts.emplace_back(l.debit, l.credit);
                const auto rounded = internal::roundAndBalance(amounts);
                // Holds pointers into valid, so valid must not grow or be reordered from here on.
                std::vector<std::pair<const JournalVoucherLine*, internal::HalalaLine>> stored;
                // The totals add up the rounded amounts, not the typed ones, so the header equals
                // the sum of the lines stored. In the example above both totals are 100.00.
                Halalas totalDebit = 0, totalCredit = 0;
                for (std::size_t i = 0; i < valid.size(); ++i) {
                    if (rounded[i].debit == 0 && rounded[i].credit == 0) continue;
                    stored.emplace_back(&valid[i], rounded[i]);
                    totalDebit += rounded[i].debit;
                    totalCredit += rounded[i].credit;
                }
                if (stored.empty()) throw ValidationError("لا يمكن حفظ سند بلا أسطر");

                // Three outcomes: a readable date is normalised, text that is not a date is
                // refused, and a blank becomes today. This comes before the lock test, the rate
                // lookup and the writes, which all use the normalised text.
                if (auto normal = normalizeDateText(voucher.doc_date)) {
                    voucher.doc_date = *normal;
                } else if (!trimmed(voucher.doc_date).empty()) {
                    throw ValidationError(invalidDateMessage(voucher.doc_date));
                } else {
                    voucher.doc_date = todayIsoDate();
                }
                if (isDateLocked(lockDate, voucher.doc_date)) throw ValidationError(std::string(kLockedPeriodSave));
                if (!isNew) {
                    // Moving a journal out of a locked period changes that period just as much.
                    auto stored = gateway_->query("SELECT doc_date FROM journals WHERE id = ?", {*voucher.id});
                    if (!stored.empty() && isDateLocked(lockDate, stored.front().text("doc_date")))
                        throw ValidationError(std::string(kLockedPeriodSave));
                }

                // A box the journal pays out of below zero says so before anything is numbered or written.
                {
                    std::vector<CashCheckLine> cash;
                    // The check gets the rounded amounts, the same ones that will be written.
                    // Lines without an account are left out.
                    for (const auto& [line, amount] : stored)
                        if (line->account_id) cash.push_back({*line->account_id, amount.debit, amount.credit});
                    checkCashBelowZero(*gateway_, context_, cash, isNew ? std::nullopt : voucher.id);
                }

                // Both numbers come from the same "journal" series, so a new receipt that arrives
                // with neither takes two of them, the document number first. An entry number is
                // drawn for new cash vouchers only; an edit never draws one.
                if (voucher.doc_no.empty()) voucher.doc_no = numbering_.nextDocumentNumber("journal");
                if (isNew && (!voucher.entry_no || voucher.entry_no->empty()) && isCashVoucherKind(voucher.source_type))
                    voucher.entry_no = numbering_.nextDocumentNumber("journal");
                if (!voucher.branch_id) voucher.branch_id = branchId_;
                // A rate of 1 counts as not given, like 0 or less, and is looked up for the
                // currency and the document date. A lookup of 3.75 replaces 1, but a typed 3.70
                // stays. When the lookup gives nothing above 0 the voucher keeps the rate it had.
                if (voucher.rate <= 0 || voucher.rate == 1) {
                    double r = ExchangeRateService(gateway_).exchangeRateOn(voucher.currency_id, voucher.doc_date);
                    if (r > 0) voucher.rate = r;
                }


                // These columns are written by both the insert and the update. is_auto is always 0
                // here, so what this method writes is marked as not generated.
                ValueMap header{{"doc_no", voucher.doc_no},
                                {"ref_no", voucher.ref_no},
                                {"doc_date", voucher.doc_date},
                                {"description", voucher.description},
                                {"source_type", voucher.source_type},
                                {"is_auto", 0},
                                {"total_debit", fromHalalas(totalDebit)},
                                {"total_credit", fromHalalas(totalCredit)},
                                {"branch_id", voucher.branch_id},
                                {"shift_id", voucher.shift_id},
                                {"currency_id", voucher.currency_id},
                                {"rate", voucher.rate}};
                std::int64_t journalId;
                if (isNew) {
                    // Set on insert only: an edit leaves the user, the creation time and the entry
                    // number of the stored journal as they were. An empty entry number is stored
                    // as NULL.
                    header.emplace_back("user_id", userId);
                    header.emplace_back("created_at", nowIsoText());
                    header.emplace_back("entry_no", voucher.entry_no && !voucher.entry_no->empty() ? Value(*voucher.entry_no) : Value());
                    auto st = buildInsertStatement("journals", header);
                    // The result of execute is read in two ways: here as the id of the new row,
                    // for the UPDATE below as the number of rows changed.
                    journalId = gateway_->execute(st.sql, st.args);
                } else {
                    // Must run before the UPDATE, because the header sets is_auto to 0 and would
                    // turn a generated journal into a manual one.
                    if (queryInt(*gateway_, "SELECT is_auto FROM journals WHERE id = ?", {*voucher.id}) == 1)
                        throw ValidationError(
                            "هذا القيد مولّد آلياً من مستند — يُعدَّل المستند نفسه، وفاتورة المبيعات ومرتجعها لا يُعدَّلان");
                    auto st = buildUpdateStatement("journals", header, "id = ?", {*voucher.id});
                    // A journal deleted from another device meanwhile: writing its lines would leave lines
                    // without a journal.
                    if (gateway_->execute(st.sql, st.args) == 0) throw ValidationError("القيد غير موجود — حُذف من جهاز آخر");
                    journalId = *voucher.id;
                }

                // The lines are replaced as a whole, not compared one by one, so an edit gives
                // them new rows. For a new journal the DELETE finds nothing.
                std::vector<SqlStatement> statements{{"DELETE FROM journal_lines WHERE journal_id = ?", {journalId}}};
                // Numbers run from 1 without gaps over the lines that are stored: if the second of
                // three lines rounded away, the others become 1 and 2. A line without its own
                // branch takes the voucher's, and the document date is copied to each line.
                for (std::size_t i = 0; i < stored.size(); ++i) {
                    const auto& l = *stored[i].first;
                    const auto& exact = stored[i].second;
                    statements.push_back(buildInsertStatement(
                        "journal_lines", {{"journal_id", journalId},
                                          {"line_no", static_cast<std::int64_t>(i + 1)},
                                          {"account_id", l.account_id},
                                          {"branch_id", l.branch_id ? l.branch_id : voucher.branch_id},
                                          {"description", l.description},
                                          {"debit", fromHalalas(exact.debit)},
                                          {"credit", fromHalalas(exact.credit)},
                                          {"cost_center_id", l.cost_center_id},
                                          {"partner_id", l.partner_id},
                                          {"doc_date", voucher.doc_date}}));
                }
                gateway_->batch(statements);
                voucher.id = journalId;
                // Has to follow the batch, since it sums the journal lines just written. A new
                // journal has no collections tied to it yet.
                if (!isNew) reconcileVoucherCollections(journalId);
                return journalId;
            },
            restore);
        context_.writeAudit(isNew ? "create" : "update", "journals", id, voucher.doc_no + " · " + voucher.description);
        return id;
    } catch (...) {
        // A failure while giving a number back is swallowed, so that the caller still receives the
        // error that stopped the save.
        auto giveBack = [&](const std::string& number) {
            try {
                numbering_.giveBackDocumentNumber("journal", number);
            } catch (...) {
            }
        };
        // Only a number this call filled in goes back: the voucher came without one and now holds
        // one. They are returned in the reverse of the order in which they were drawn.
        if ((!keptEntryNo || keptEntryNo->empty()) && voucher.entry_no && !voucher.entry_no->empty()) giveBack(*voucher.entry_no);
        if (keptDocNo.empty() && !voucher.doc_no.empty()) giveBack(voucher.doc_no);
        // Comes after the numbers are given back, because it clears the very fields they are read
        // from.
        restore();
        throw;
    }
}

// After an edit, cuts the invoice collections tied to the journal down to what its lines still
// move on each partner account. It only shrinks or deletes; a voucher that was raised does not
// enlarge a collection.
void JournalService::reconcileVoucherCollections(std::int64_t journalId) {
    // Newest collection first; the loop at the end relies on this order. The account is that of
    // the invoice's partner.
    auto rows = gateway_->query(
        "SELECT c.id, c.amount, p.account_id, i.kind FROM invoice_collections c JOIN invoices i ON i.id = c.invoice_id JOIN "
        "partners p ON p.id = i.partner_id WHERE c.journal_id = ? ORDER BY c.id DESC",
        {journalId});
    if (rows.empty()) return;
    // Accounts whose sign is turned below. A single purchase invoice among the collections is
    // enough to mark its account.
    std::set<std::int64_t> purchaseAccounts;
    for (const auto& r : rows)
        if (r.text("kind") == "purchase") purchaseAccounts.insert(r.integer("account_id"));
    std::unordered_map<std::int64_t, Halalas> covered, wanted;
    // Net movement per account as credit less debit, so a receipt crediting a customer with 100
    // gives 100. A payment debits the supplier, giving -80 for 80, and the turned sign makes it 80
    // again.
    for (const auto& r : gateway_->query(
             "SELECT account_id, COALESCE(SUM(credit - debit), 0) AS v FROM journal_lines WHERE journal_id = ? GROUP BY account_id",
             {journalId})) {
        auto account = r.integer("account_id");
        Halalas v = toHalalas(r.number("v"));
        covered[account] = purchaseAccounts.count(account) ? -v : v;
    }
    for (const auto& r : rows) wanted[r.integer("account_id")] += toHalalas(r.number("amount"));
    // Compared in halalas: the newest collections shrink first until the account's collections fit what
    // the edited voucher still moves on that account.
    std::vector<SqlStatement> statements;
    for (const auto& r : rows) {
        auto account = r.integer("account_id");
        // Say collections of 50 (newest) and 40 stand against an edited voucher covering 70: the
        // excess is 20, the 50 becomes 30 and the 40 stays. If it covers 30, the excess is 60, the
        // 50 is deleted, and the remaining excess of 10 turns the 40 into 30. An account the
        // voucher no longer touches, or moves the other way, counts as 0 and loses all its
        // collections.
        Halalas excess = wanted[account] - std::max<Halalas>(covered[account], 0);
        if (excess <= 0) continue;
        Halalas amount = toHalalas(r.number("amount"));
        // When the amount equals the excess the row is deleted, so no collection of zero is left
        // behind. Lowering wanted in both branches is what carries the remaining excess to the
        // next older row.
        if (amount > excess) {
            statements.emplace_back("UPDATE invoice_collections SET amount = ? WHERE id = ?", Args{fromHalalas(amount - excess), r["id"]});
            wanted[account] -= excess;
        } else {
            statements.emplace_back("DELETE FROM invoice_collections WHERE id = ?", Args{r["id"]});
            wanted[account] -= amount;
        }
    }
    if (!statements.empty()) gateway_->batch(statements);
}

// Refusals come back as text and are not thrown. An id that matches no journal is not refused: the
// deletes find nothing and the call reports success.
std::optional<std::string> JournalService::deleteJournal(std::int64_t journalId) {
    if (!context_.allowed("journals.edit")) return std::string(kNoJournalsEditRight);
    const std::string lockDate = context_.settingOr("system.lock_date");
    // The flag and the date are read in the same transaction as the deletes, so the decision and
    // the removal belong together.
    auto refusal = gateway_->transaction([&]() -> std::optional<std::string> {
        auto rows = gateway_->query("SELECT is_auto, doc_date FROM journals WHERE id = ?", {journalId});
        if (!rows.empty() && rows.front().integer("is_auto") == 1)
            return std::string("هذا القيد مولّد آلياً من مستند — احذف المستند نفسه ليُحذف قيده");
        if (!rows.empty() && isDateLocked(lockDate, rows.front().text("doc_date"))) return std::string(kLockedPeriodDelete);
        // Lines and collections refer to the journal by its id, so the three deletes go together;
        // otherwise rows would be left pointing at a journal that is gone.
        gateway_->batch({{"DELETE FROM journal_lines WHERE journal_id = ?", {journalId}},
                         {"DELETE FROM journals WHERE id = ?", {journalId}},
                         {"DELETE FROM invoice_collections WHERE journal_id = ?", {journalId}}});
        return std::nullopt;
    });
    // Only a delete that was not refused is written to the audit.
    if (!refusal) context_.writeAudit("delete", "journals", journalId, "");
    return refusal;
}

// Reads any journal by id, generated ones included. The voucher does not carry is_auto, so
// saveJournalVoucher reads that flag from the table again.
std::optional<JournalVoucher> JournalService::loadJournalVoucher(std::int64_t journalId) {
    auto rows = gateway_->query("SELECT * FROM journals WHERE id = ?", {journalId});
    if (rows.empty()) return std::nullopt;
    const auto& j = rows.front();
    JournalVoucher v = initJournalVoucher();
    v.id = j.integer("id");
    v.doc_no = j.text("doc_no");
    v.ref_no = journalOptionalText(j["ref_no"]);
    v.entry_no = journalOptionalText(j["entry_no"]);
    v.doc_date = j.text("doc_date");
    v.description = j.text("description");
    v.source_type = j.text("source_type");
    v.branch_id = toOptionalId(j["branch_id"]);
    v.shift_id = toOptionalId(j["shift_id"]);
    v.currency_id = toOptionalId(j["currency_id"]);
    double rate = j.number("rate");
    // A missing or non-positive stored rate loads as 1, which a later save treats as not given and
    // looks up again.
    v.rate = rate > 0 ? rate : 1.0;
    // The LEFT JOIN keeps a line whose account no longer exists; an inner join would drop it, and
    // the loaded voucher would not balance.
    for (const auto& l : gateway_->query(
             "SELECT jl.*, a.code AS acc_code, a.name AS acc_name FROM journal_lines jl LEFT JOIN accounts a ON a.id = "
             "jl.account_id WHERE jl.journal_id = ? ORDER BY jl.line_no",
             {journalId})) {
        JournalVoucherLine line;
        line.account_id = l.integer("account_id");
        line.account_code = l.text("acc_code");
        line.account_name = l.text("acc_name");
        line.description = l.text("description");
        line.debit = l.number("debit");
        line.credit = l.number("credit");
        line.cost_center_id = toOptionalId(l["cost_center_id"]);
        line.partner_id = toOptionalId(l["partner_id"]);
        line.branch_id = toOptionalId(l["branch_id"]);
        v.lines.push_back(std::move(line));
    }
    return v;
}

// Without a branch nothing is added and all journals are seen. With one, journals that have no
// branch stay visible too, and the brackets keep the OR from loosening the conditions before it.
// The column name goes into the SQL as it is, so callers pass fixed text; the id is bound. The
// placeholder and its argument are both added at the end, so call this when sql and args are
// level.
void JournalService::appendBranchClause(std::string& sql, Args& args, const char* column) const {
    if (!branchId_) return;
    sql += std::string(" AND (") + column + " IS NULL OR " + column + " = ?)";
    args.push_back(*branchId_);
}

// Compares the whole doc_no after trimming the input, not entry_no. If a number occurs twice, the
// latest date wins, then the highest id.
std::optional<std::int64_t> JournalService::findJournalIdByNumber(const std::string& sourceType, const std::string& number) {
    std::string sql = "SELECT j.id FROM journals j WHERE j.source_type = ? AND j.is_auto = 0 AND j.doc_no = ?";
    Args args{sourceType, trimmed(number)};
    appendBranchClause(sql, args, "j.branch_id");
    sql += " ORDER BY j.doc_date DESC, j.id DESC LIMIT 1";
    auto rows = gateway_->query(sql, args);
    if (rows.empty()) return std::nullopt;
    return rows.front().integer("id");
}

// Steps through the non-automatic journals of one type in order of date and then id, within the
// branch scope.
std::optional<std::int64_t> JournalService::findAdjacentJournal(const std::string& sourceType, bool previous,
                                                                std::optional<std::int64_t> fromId) {
    std::string sql = "SELECT j.id FROM journals j WHERE j.source_type = ? AND j.is_auto = 0";
    Args args{sourceType};
    appendBranchClause(sql, args, "j.branch_id");
    if (!fromId) {
        // Without a starting journal, going back opens the newest one, and there is nothing to go
        // forward to.
        if (!previous) return std::nullopt;
        sql += " ORDER BY j.doc_date DESC, j.id DESC LIMIT 1";
    } else {
        // The starting journal is looked up by id alone, so it serves as a position even if its
        // type or branch would not pass the search itself.
        auto date = gateway_->query("SELECT doc_date FROM journals WHERE id = ?", {*fromId});
        if (date.empty()) return std::nullopt;
        Value d = date.front()["doc_date"];
        // The id only decides between journals of the same day. With id 7 and id 9 on one day and
        // id 4 on the next, the one before 9 is 7 and the one after is 4, although its id is
        // lower. The sort runs away from the start, so LIMIT 1 takes the nearest.
        sql += previous ? " AND (j.doc_date < ? OR (j.doc_date = ? AND j.id < ?)) ORDER BY j.doc_date DESC, j.id DESC LIMIT 1"
                        : " AND (j.doc_date > ? OR (j.doc_date = ? AND j.id > ?)) ORDER BY j.doc_date, j.id LIMIT 1";
        // The order must match the placeholders: the date twice, then the id, after the type and
        // the optional branch.
        args.insert(args.end(), {d, d, *fromId});
    }
    auto rows = gateway_->query(sql, args);
    if (rows.empty()) return std::nullopt;
    return rows.front().integer("id");
}

// The conditions use the alias j, so a query that takes this filter must name the table journals
// j. The opening 1 = 1 lets each condition start with AND. Both dates are inclusive, and an empty
// one sets no bound.
JournalListFilter JournalService::journalListFilter(const std::string& from, const std::string& search,
                                                    const std::string& to) const {
    JournalListFilter f{" WHERE 1 = 1", {}};
    if (!from.empty()) {
        f.where += " AND j.doc_date >= ?";
        f.args.push_back(from);
    }
    if (!to.empty()) {
        f.where += " AND j.doc_date <= ?";
        f.args.push_back(to);
    }
    if (auto s = trimmed(search); !s.empty()) {
        // EXISTS rather than a join: a journal with several matching lines still appears and is
        // counted once.
        f.where +=
            " AND (j.doc_no LIKE ? OR j.entry_no LIKE ? OR j.ref_no LIKE ? OR j.description LIKE ? OR EXISTS (SELECT 1 FROM "
            "journal_lines l LEFT JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = j.id AND (a.code LIKE ? OR a.name "
            "LIKE ? OR l.description LIKE ?)))";
        // One argument for each of the seven LIKE marks above, four on the journal and three on
        // its lines. Adding a column to the search means raising this count.
        for (int i = 0; i < 7; ++i) f.args.push_back("%" + search + "%");
    }
    appendBranchClause(f.where, f.args, "j.branch_id");
    return f;
}

std::int64_t JournalService::countJournals(const std::string& from, const std::string& search, const std::string& to) {
    auto f = journalListFilter(from, search, to);
    return queryInt(*gateway_, "SELECT COUNT(*) FROM journals j" + f.where, f.args);
}

// The outer query sorts again because an IN list carries no order; the sort inside only decides
// which ids belong to the page. A negative limit becomes 0 and gives no rows, a negative offset
// starts at the first.
Rows JournalService::listJournals(const std::string& from, const std::string& search, const std::string& to, int limit,
                                  int offset) {
    auto f = journalListFilter(from, search, to);
    // The page's ids are found first, on the date index alone, and only its own rows are read whole: a later
    // page no longer reads every journal before it, with its user, only to skip it.
    return gateway_->query("SELECT j.*, u.full_name AS user_name FROM journals j LEFT JOIN users u ON u.id = j.user_id "
                           "WHERE j.id IN (SELECT j.id FROM journals j" + f.where +
                               " ORDER BY j.doc_date DESC, j.id DESC LIMIT " + std::to_string(std::max(0, limit)) + " OFFSET " +
                               std::to_string(std::max(0, offset)) + ") ORDER BY j.doc_date DESC, j.id DESC",
                           f.args);
}

// Gives the same page as listJournals, with the lines fetched in a few grouped queries instead of
// one for each journal.
std::vector<std::pair<Row, Rows>> JournalService::listJournalsWithLines(const std::string& from, const std::string& search,
                                                                        const std::string& to, int limit, int offset) {
    auto page = listJournals(from, search, to, limit, offset);
    std::vector<std::pair<Row, Rows>> out;
    if (page.empty()) return out;
    std::vector<std::int64_t> ids;
    for (const auto& r : page) ids.push_back(r.integer("id"));
    std::unordered_map<std::int64_t, Rows> lines;
    // A page of 1201 journals is read in three rounds of 500, 500 and 201 ids.
    for (std::size_t start = 0; start < ids.size(); start += kLinesChunk) {
        std::size_t n = std::min(kLinesChunk, ids.size() - start);
        std::string marks;
        // Builds one mark for each id, for example "?,?,?" for three, to match the slice of ids
        // bound below.
        for (std::size_t i = 0; i < n; ++i) marks += i ? ",?" : "?";
        // Sorting by line_no within the journal keeps each group in the voucher's own order, as
        // rows are appended as they arrive.
        for (auto& l : gateway_->query(
                 "SELECT jl.*, a.code AS acc_code, a.name AS acc_name, b.name AS branch_name, p.name AS partner_name, "
                 "p.commercial_reg AS partner_cr FROM journal_lines jl LEFT JOIN accounts a ON a.id = jl.account_id LEFT JOIN "
                 "branches b ON b.id = jl.branch_id LEFT JOIN partners p ON p.id = jl.partner_id WHERE jl.journal_id IN (" +
                     marks + ") ORDER BY jl.journal_id, jl.line_no",
                 Args(ids.begin() + static_cast<std::ptrdiff_t>(start), ids.begin() + static_cast<std::ptrdiff_t>(start + n))))
            lines[l.integer("journal_id")].push_back(l);
    }
    // Walks the page, not the map, to keep the order of the list. A journal without lines gets an
    // empty set here and is not left out.
    for (std::size_t i = 0; i < page.size(); ++i) out.emplace_back(page[i], lines[ids[i]]);
    return out;
}

// Receipts and payments whose entry number is NULL or blank, oldest first. No branch condition is
// applied, so the vouchers of all branches are included.
std::vector<std::int64_t> JournalService::listUnnumberedVoucherIds(const std::optional<std::string>& fromDate) {
    std::string sql =
        "SELECT id FROM journals WHERE source_type IN ('receipt', 'payment') AND (entry_no IS NULL OR TRIM(entry_no) = '')";
    Args args;
    if (fromDate) {
        sql += " AND doc_date >= ?";
        args.push_back(*fromDate);
    }
    sql += " ORDER BY doc_date, id";
    std::vector<std::int64_t> ids;
    for (const auto& r : gateway_->query(sql, args)) ids.push_back(r.integer("id"));
    return ids;
}

// A blank date counts from the beginning, and text that is not a date is refused. The date is
// normalised first because the query compares it with doc_date as stored. Counting the list itself
// keeps both on the same condition.
std::int64_t JournalService::countUnnumberedVouchers(const std::string& fromDate) {
    std::optional<std::string> date;
    if (!trimmed(fromDate).empty()) {
        date = normalizeDateText(fromDate);
        if (!date) throw ValidationError(invalidDateMessage(fromDate));
    }
    return static_cast<std::int64_t>(listUnnumberedVoucherIds(date).size());
}

}  // namespace tesvar
