/*
 * Stores instalment plans, lists what is due and collects payments through the data gateway.
 * Saving and collecting each run in one transaction, so a plan never stands without its
 * instalments nor a payment without its voucher. Collecting posts the voucher first, then updates
 * the instalment and last the plan's status, as each step uses the result of the one before.
 * Refusals are thrown as errors whose text is meant for the user.
 */
#include "trade/instalments/instalment_service.h"

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "accounting/ledger/account_service.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

constexpr std::string_view kPlanSequence = "install_plan";

}  // namespace

InstalmentPlanService::InstalmentPlanService(DataGateway* gateway, LedgerContext context)
    : gateway_(requireGateway(gateway)), context_(std::move(context)) {}

// Dates are compared as text, so today must be in the stored yyyy-MM-dd form. An instalment due
// today is not counted.
std::int64_t InstalmentPlanService::countOverdueInstalments(std::string_view today) {
    return queryInt(gateway_, "SELECT COUNT(*) FROM installments WHERE paid < amount AND due_date < ?",
                    {std::string(today)});
}

// Totals and late counts come from subqueries rather than a join, so a plan with several
// instalments still gives one row. The partner and the invoice are left joins, which keeps plans
// that have neither.
Rows InstalmentPlanService::listInstalmentPlans(bool openOnly, std::string_view search, std::string_view today) {
    std::string sql =
        "SELECT ip.*, p.name AS partner_name, i.doc_no AS invoice_no, "
        "COALESCE((SELECT SUM(amount) FROM installments WHERE plan_id = ip.id), 0) AS total_due, "
        "COALESCE((SELECT SUM(paid) FROM installments WHERE plan_id = ip.id), 0) AS total_paid, "
        "(SELECT COUNT(*) FROM installments WHERE plan_id = ip.id AND paid < amount AND due_date < ?) AS late_count "
        "FROM install_plans ip LEFT JOIN partners p ON p.id = ip.partner_id LEFT JOIN invoices i ON i.id = ip.invoice_id";
    // Today comes first because its placeholder is in the select list, ahead of the three for the
    // search text. Arguments are bound in the order of the question marks.
    Args args{std::string(today)};
    std::vector<std::string> conditions;
    const std::string text = trimmed(search);
    if (!text.empty()) {
        conditions.emplace_back("(ip.doc_no LIKE ? OR p.name LIKE ? OR i.doc_no LIKE ?)");
        const std::string pattern = "%" + text + "%";
        args.insert(args.end(), {pattern, pattern, pattern});
    }
    if (openOnly) conditions.emplace_back("ip.status = 'open'");
    for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
    sql += " ORDER BY ip.start_date DESC, ip.id DESC";
    return gateway_.query(sql, args);
}

// The limit until includes its own day while lateOnly excludes today, and the two can be combined.
// Each argument is added together with its condition, which keeps the order right.
Rows InstalmentPlanService::listDueInstalments(std::string_view today, bool lateOnly, std::optional<std::string> until) {
    std::string sql =
        "SELECT it.*, ip.doc_no AS plan_no, ip.partner_id AS partner_id, p.name AS partner_name, p.mobile AS "
        "partner_mobile, i.doc_no AS invoice_no FROM installments it JOIN install_plans ip ON ip.id = it.plan_id "
        "LEFT JOIN partners p ON p.id = ip.partner_id LEFT JOIN invoices i ON i.id = ip.invoice_id "
        "WHERE it.paid < it.amount";
    Args args;
    if (until && !until->empty()) {
        sql += " AND it.due_date <= ?";
        args.emplace_back(*until);
    }
    if (lateOnly) {
        sql += " AND it.due_date < ?";
        args.emplace_back(std::string(today));
    }
    sql += " ORDER BY it.due_date, it.no";
    return gateway_.query(sql, args);
}

std::optional<InstalmentPlan> InstalmentPlanService::getInstalmentPlan(std::int64_t planId) {
    const Rows rows = gateway_.query("SELECT * FROM install_plans WHERE id = ?", {planId});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    InstalmentPlan plan;
    plan.id = r.integer("id");
    plan.doc_no = r.text("doc_no");
    plan.invoice_id = toOptionalId(r["invoice_id"]);
    plan.partner_id = toOptionalId(r["partner_id"]);
    plan.start_date = r.text("start_date");
    plan.count = r.integer("count");
    plan.every_months = r.integer("every_months");
    plan.down_payment = r.number("down_payment");
    plan.total = r.number("total");
    if (!r["notes"].isNull()) plan.notes = r.text("notes");
    // Ordered by number, so the list comes back in the order the schedule was built.
    for (const Row& i : gateway_.query("SELECT * FROM installments WHERE plan_id = ? ORDER BY no", {planId}))
        plan.instalments.push_back(instalmentFromRow(i));
    return plan;
}

// An invoice may have several plans; the one with the highest id, the latest inserted, is
// returned.
std::optional<std::int64_t> InstalmentPlanService::findInstalmentPlanForInvoice(std::int64_t invoiceId) {
    const auto id = queryScalar(gateway_, "SELECT id FROM install_plans WHERE invoice_id = ? ORDER BY id DESC LIMIT 1",
                                {invoiceId});
    if (!id || id->isNull()) return std::nullopt;
    return toIntOrZero(*id);
}

std::optional<Row> InstalmentPlanService::planPartnerForPrint(const InstalmentPlan& plan) {
    if (!plan.partner_id) return std::nullopt;
    const Rows rows = gateway_.query("SELECT name, mobile, commercial_reg FROM partners WHERE id = ?", {*plan.partner_id});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Inserts or updates the plan and rewrites its uncollected instalments, drawing a number if it has
// none. The caller's plan gets its number and id on success; after a failure its number is put
// back as it was and the error is passed on.
std::int64_t InstalmentPlanService::saveInstalmentPlan(InstalmentPlan& plan) {
    if (!context_.allowed("installments.plan")) throw ValidationError(std::string(kNoInstalmentPlanRight));
    DocumentNumbering numbering(gateway_, *context_.settings);
    const std::string keptNumber = plan.doc_no;
    // Stays empty unless this call draws a number, which tells the error path whether there is one
    // to give back.
    std::string drawn;
    try {
        const std::int64_t id = gateway_.transaction([&] {
            if (plan.doc_no.empty()) {
                drawn = numbering.nextDocumentNumber(kPlanSequence);
                plan.doc_no = drawn;
            }
            const ValueMap row{{"doc_no", plan.doc_no},
                               {"invoice_id", plan.invoice_id},
                               {"partner_id", plan.partner_id},
                               {"start_date", plan.start_date},
                               {"count", plan.count},
                               {"every_months", plan.every_months},
                               {"down_payment", plan.down_payment},
                               {"total", plan.total},
                               {"status", plan.settled() ? "closed" : "open"},
                               {"notes", plan.notes},
                               {"created_at", nowIsoText()}};
            std::int64_t planId = 0;
            // An id of 0 counts as no id, so such a plan is inserted.
            if (plan.id && *plan.id != 0) {
                const auto st = buildUpdateStatement("install_plans", row, "id = ?", {*plan.id});
                gateway_.execute(st.sql, st.args);
                planId = *plan.id;
            } else {
                const auto st = buildInsertStatement("install_plans", row);
                planId = gateway_.execute(st.sql, st.args);
            }
            // Collected instalments survive a re-save; the unpaid ones are written again.
            std::vector<SqlStatement> batch{{"DELETE FROM installments WHERE plan_id = ? AND paid <= 0", {planId}}};
            for (const Instalment& i : plan.instalments) {
                // Collected instalments were spared by the deletion, so writing them again would
                // give them a second row.
                if (i.paid > 0) continue;
                batch.push_back({"INSERT INTO installments (plan_id, no, due_date, amount, paid, status, note) "
                                 "VALUES (?, ?, ?, ?, 0, 'due', ?)",
                                 {planId, i.number, i.due_date, i.amount, i.note}});
            }
            gateway_.batch(batch);
            return planId;
        });
        // Set only once the transaction has returned, so a plan that was rolled back does not keep
        // an id with no row behind it.
        plan.id = id;
        return id;
    } catch (...) {
        if (!drawn.empty()) {
            // An error while giving the number back is swallowed so that the caller sees the one
            // that stopped the save.
            try {
                numbering.giveBackDocumentNumber(kPlanSequence, drawn);
            } catch (const std::exception&) {
            }
        }
        plan.doc_no = keptNumber;
        throw;
    }
}

// Takes a payment on one instalment: checks the right, the amount and the date, then posts a cash
// voucher and books the payment within one transaction. Returns the id of the voucher's journal
// entry. A failed check inside the transaction throws before anything is written.
std::int64_t InstalmentPlanService::collectInstalment(const std::string& date, std::int64_t instalmentId,
                                                      std::string_view method, std::optional<std::int64_t> userId,
                                                      double amount) {
    if (!context_.allowed("installments.collect")) throw ValidationError(std::string(kNoInstalmentCollectRight));
    // The amount is what it rounds to: one that rounds to no halala (0.002) is no amount.
    if (!(amount > 0) || toHalalas(amount) <= 0) throw InstalmentError("أدخل مبلغاً أكبر من صفر");
    // Rounded once here, so the voucher, the instalment and the comparison with the rest all use
    // the same amount.
    amount = roundToHalalas(amount);
    // The date that is stored is the date that is posted: a text that reads as no date is refused.
    const auto dateText = normalizeDateText(std::string_view(date));
    if (!dateText) throw InstalmentError(invalidDateMessage(date));
    return gateway_.transaction([&] {
        const Rows rows = gateway_.query(
            "SELECT it.*, ip.partner_id AS partner_id, ip.doc_no AS plan_no FROM installments it JOIN install_plans ip "
            "ON ip.id = it.plan_id WHERE it.id = ?",
            {instalmentId});
        if (rows.empty()) throw InstalmentError("القسط غير موجود");
        const Row& row = rows.front();
        const Instalment instalment = instalmentFromRow(row);
        // The voucher is posted against the customer's account, so a plan without a customer, or a
        // customer without an account, stops here.
        if (row["partner_id"].isNull()) throw InstalmentError("الخطة بلا زبون — لا يمكن التحصيل");
        const std::int64_t partnerId = row.integer("partner_id");
        const auto account = queryScalar(gateway_, "SELECT account_id FROM partners WHERE id = ?", {partnerId});
        if (!account || account->isNull()) throw InstalmentError("لا حساب للزبون — افتح بطاقته أولاً");
        const std::int64_t customerAccount = toIntOrZero(*account);

        // A payment above what is left on the instalment would close the plan while later ones are unpaid.
        const Halalas left = toHalalas(instalment.remaining());
        if (left <= 0) throw InstalmentError("القسط مسدَّد — لا يُحصَّل مرة أخرى");
        if (toHalalas(amount) > left)
            throw InstalmentError("المبلغ أكبر من الباقي على القسط (" + formatAmount(fromHalalas(left)) + ")");

        // Works on the same gateway as this transaction, as does the journal service below, so
        // what they write is undone along with the rest.
        AccountService accounts(&gateway_, context_);
        std::optional<Account> box;
        // Cash goes to the default cash account, or failing that to the one the settings name. Any
        // other method is treated as bank.
        if (method == "cash") {
            box = accounts.defaultCashAccount();
            if (!box) box = accounts.findAccountByCode(context_.settingOr("acc.cash", "1311"));
        } else {
            box = accounts.findAccountByCode(context_.settingOr("acc.bank", "1321"));
        }
        if (!box || !box->id || *box->id == 0) throw InstalmentError("حساب الصندوق/المصرف غير معرّف");

        // The collect right stands for the voucher the collection posts.
        LedgerContext voucherContext = context_;
        // Only this copy of the context is widened, and only for the voucher key. The former check
        // is captured by value and asked for the other keys; reading it from voucherContext would
        // make the function call itself. If it is empty, those keys are refused.
        voucherContext.hasPermission = [inner = context_.hasPermission](std::string_view key) {
            return key == "vouchers.edit" || (inner && inner(key));
        };
        JournalService journals(&gateway_, voucherContext);
        const std::string text = "تحصيل قسط " + std::to_string(instalment.number) + " — خطة " + row.text("plan_no");
        const std::int64_t journalId =
            journals.postCashVoucher(*box->id, *dateText, text, true, partnerId, amount, customerAccount, userId);

        // Added in halalas: 33.33 + 66.67 is 3333 + 6667 = 10000, exactly 100.00, so the last part
        // payment settles the instalment.
        const double newPaid = fromHalalas(toHalalas(instalment.paid) + toHalalas(amount));
        const char* status = !exceedsAmount(instalment.amount, newPaid) ? "paid" : "partial";
        // Writes the payment together with the journal id it was posted under. COALESCE leaves the
        // stored note in place when the value bound to it is null.
        gateway_.execute(
            "UPDATE installments SET paid = ?, paid_date = ?, journal_id = ?, status = ?, note = COALESCE(?, note) "
            "WHERE id = ?",
            {newPaid, *dateText, journalId, status, Value(), instalmentId});
        const std::int64_t planId = row.integer("plan_id");
        // Read after the update so that this payment is counted. Each instalment's rest is floored
        // at 0 before summing: one overpaid by 10 cannot hide another that still lacks 10, and the
        // plan stays open.
        const double open = queryDouble(
            gateway_, "SELECT COALESCE(SUM(MAX(amount - paid, 0)), 0) FROM installments WHERE plan_id = ?", {planId});
        gateway_.execute("UPDATE install_plans SET status = ? WHERE id = ?",
                         {exceedsAmount(open, 0) ? "open" : "closed", planId});
        return journalId;
    });
}

}  // namespace tesvar
