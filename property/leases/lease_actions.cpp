// The lease card's actions on a lease: its deposit received and given back, its renewal and its
// termination. Each one writes in one transaction and leaves an audit row of ids and amounts.

#include <cmath>
#include <vector>

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/journal_voucher.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "property/invoicing/property_invoicer.h"
#include "property/leases/lease_service.h"
#include "property/records/rent_schedule.h"

namespace tesvar {

namespace {

// Turns a missing lease into a refusal. The row comes back by value, so it is a snapshot that
// later updates in the caller do not change.
Row requireLease(LeaseService& leases, std::int64_t leaseId) {
    const std::optional<Row> lease = leases.getLease(leaseId);
    if (!lease) throw ValidationError("العقد غير موجود");
    return *lease;
}

}  // namespace

std::int64_t LeaseService::receiveDeposit(std::int64_t leaseId, std::string_view method, double amount) {
    context_.requireRight("property.collect");
    // The negated comparison refuses zero and negative amounts, and isfinite refuses NaN and
    // infinity before they can reach the ledger.
    if (!std::isfinite(amount) || !(amount > 0)) throw ValidationError("أدخل المبلغ");
    const Row lease = requireLease(*this, leaseId);
    PropertyInvoicer invoicer(context_);
    const std::int64_t cash = invoicer.cashOrBankAccountId(method);
    const std::int64_t deposits = invoicer.ensurePropertyAccount("227");
    // The voucher, deposit_paid and the audit text all use this one rounded figure, so they cannot
    // drift apart by a fraction of a halala.
    const double rounded = roundToHalalas(amount);
    DataGateway& g = gateway();
    // The voucher and the lease's figure together, so cash received on 227 is always refundable on the card.
    const std::int64_t journal = g.transaction([&] {
        JournalService journals(&g, propertyLedgerContext(context_, {"vouchers.edit"}));
        const std::int64_t id = journals.postCashVoucher(
            cash, context_.clock.todayDate(), "تأمين — عقد " + lease.text("lease_no") + " — " + lease.text("tenant"), true,
            lease.integer("tenant_partner_id"), rounded, deposits, context_.userId);
        // The sum is made in SQL from the stored figure, not from the row read earlier, so two
        // receipts of 500 and 200 at nearly the same time add up to 700.
        g.execute("UPDATE prop_leases SET deposit_paid = deposit_paid + ? WHERE id = ?", {rounded, leaseId});
        return id;
    });
    // Reached only when the transaction did not throw, so a deposit that failed to post leaves no
    // audit row.
    context_.writeAudit("deposit_in", "prop_leases", leaseId,
                        "journal " + std::to_string(journal) + " amount " + formatAmount(rounded));
    return journal;
}

// Settles the whole deposit at once. With 1000 held and a deduction of 250, a journal moves 250
// from 227 to 414, a cash voucher pays out 750 and deposit_paid becomes 0.
void LeaseService::refundDeposit(std::int64_t leaseId, std::string_view method, std::string_view reason, double deduction) {
    context_.requireRight("property.collect");
    const Row lease = requireLease(*this, leaseId);
    const double held = lease.number("deposit_paid");
    if (!exceedsAmount(held, 0)) throw ValidationError("لا تأمين مقبوض على العقد");
    // A deduction equal to the deposit is allowed; the refund is then 0 and no cash voucher is
    // posted.
    if (!std::isfinite(deduction) || deduction < 0 || exceedsAmount(deduction, held)) throw ValidationError("الخصم أكبر من التأمين");
    PropertyInvoicer invoicer(context_);
    const std::int64_t deposits = invoicer.ensurePropertyAccount("227");
    // Subtracts whole halalas so that no binary fraction is left over: 1000.10 less 250.05 is
    // 100010 - 25005 = 75005, which gives 750.05.
    const double refund = fromHalalas(toHalalas(held) - toHalalas(deduction));
    // Each account is looked up only when its part is posted, so a full deduction never looks at
    // the payment method. The 0 is never posted to, because the same conditions guard the postings
    // below.
    const std::int64_t revenue = exceedsAmount(deduction, 0) ? invoicer.ensurePropertyAccount("414") : 0;
    const std::int64_t cash = exceedsAmount(refund, 0) ? invoicer.cashOrBankAccountId(method) : 0;
    const std::int64_t tenant = lease.integer("tenant_partner_id");
    DataGateway& g = gateway();
    g.transaction([&] {
        // journals.edit is named besides vouchers.edit because the deduction is saved as a journal
        // voucher, which receiveDeposit does not need.
        JournalService journals(&g, propertyLedgerContext(context_, {"vouchers.edit", "journals.edit"}));
        if (exceedsAmount(deduction, 0)) {
            const double amount = roundToHalalas(deduction);
            const std::string text = "خصم من التأمين — عقد " + lease.text("lease_no") + " — " + std::string(reason);
            JournalVoucher voucher;
            voucher.doc_date = context_.clock.todayDate();
            voucher.description = text;
            voucher.source_type = "manual";
            // Both lines carry the same amount, so the voucher balances. The tenant is set on the
            // deposit line only, as the receipt on 227 was also posted with the tenant.
            voucher.lines.push_back({.account_id = deposits, .description = text, .debit = amount, .partner_id = tenant});
            voucher.lines.push_back({.account_id = revenue, .description = text, .credit = amount});
            journals.saveJournalVoucher(voucher, context_.userId);
        }
        if (exceedsAmount(refund, 0))
            journals.postCashVoucher(cash, context_.clock.todayDate(),
                                     "ردّ تأمين — عقد " + lease.text("lease_no") + " — " + lease.text("tenant"), false, tenant,
                                     refund, deposits, context_.userId);
        // Set to 0 rather than reduced, since deduction and refund together make up all that was
        // held.
        g.execute("UPDATE prop_leases SET deposit_paid = 0 WHERE id = ?", {leaseId});
    });
    context_.writeAudit("deposit_out", "prop_leases", leaseId,
                        "refund " + formatAmount(refund) + " deduction " + formatAmount(roundToHalalas(deduction)));
}

std::int64_t LeaseService::renewLease(std::int64_t leaseId, std::optional<std::string> ejarNo, std::string_view endDate,
                                      double rent) {
    context_.requireRight("property.leases");
    const std::optional<Row> lease = getLease(leaseId);
    if (!lease || lease->text("status") != "active") throw ValidationError("العقد ليس سارياً");
    DataGateway& g = gateway();
    const std::int64_t renewed = g.transaction([&] {
        // Read again inside the unit: the deposit moved is the one held at the commit.
        const double held = queryDouble(g, "SELECT deposit_paid FROM prop_leases WHERE id = ?", {leaseId});
        // The new term starts the day after the old end: a lease ending 2024-12-31 is followed by
        // one from 2025-01-01. The unit, tenant, services, frequency, commercial flag and agreed
        // deposit carry over; rent, end date and ejarNo come from the caller, and createLease
        // checks the rent and the end date.
        NewLease next{.unitId = lease->integer("unit_id"),
                      .tenantId = lease->integer("tenant_partner_id"),
                      .startDate = addDaysIso(lease->text("end_date"), 1),
                      .endDate = std::string(endDate),
                      .annualRent = rent,
                      .annualServices = lease->number("services_fee"),
                      .frequency = lease->text("frequency"),
                      .commercial = lease->integer("commercial") == 1,
                      .deposit = lease->number("deposit"),
                      .ejarNo = std::move(ejarNo),
                      .renewOf = leaseId};
        // createLease joins this transaction, so its lease, schedule and drawn number are undone
        // if a later step here throws.
        const std::int64_t id = createLease(next);
        g.execute("UPDATE prop_leases SET deposit_paid = ? WHERE id = ?", {held, id});
        // The status in the WHERE clause lets a lease be renewed once. If it is no longer active,
        // no row changes and the throw rolls back the new lease together with the deposit moved to
        // it.
        if (g.execute("UPDATE prop_leases SET status = 'renewed', deposit_paid = 0 WHERE id = ? AND status = 'active'",
                      {leaseId}) == 0)
            throw ValidationError("العقد ليس سارياً");
        return id;
    });
    context_.writeAudit("renew", "prop_leases", leaseId, "new lease " + std::to_string(renewed));
    return renewed;
}

void LeaseService::terminateLease(std::int64_t leaseId, std::string_view evictionDate, std::string_view reason) {
    context_.requireRight("property.leases");
    // The date is compared as text further down, which follows the calendar only for the ISO form.
    if (!isIsoDate(evictionDate)) throw ValidationError(invalidDateMessage(evictionDate));
    const std::optional<Row> lease = getLease(leaseId);
    if (!lease || lease->text("status") != "active") throw ValidationError("العقد ليس سارياً");
    const std::string date(evictionDate);
    DataGateway& g = gateway();
    // Kept outside the body because the audits after it need the ids. The body only appends to it,
    // so the second callback given to the transaction empties it.
    std::vector<std::int64_t> ended;
    g.transaction([&] {
        // A lease ends once: it still being in force is the condition of the termination, so a second desk
        // ending it (online or offline) is refused, not applied over the first.
        const Rows still = queryCondition(g, "SELECT status FROM prop_leases WHERE id = ?", {leaseId},
                                          {"prop_leases", Value(leaseId), "العقد " + lease->text("lease_no") + " أُنهي مرتين"});
        if (still.empty() || still.front().text("status") != "active") throw ValidationError("العقد ليس سارياً");
        // The tenancy is the lease and the leases it renewed: the tenant leaves on the date whichever of them
        // runs then, so the one running on it ends there and every renewal after it never runs. The leases of
        // the chain that ran out before the date keep what they were.
        ended.push_back(leaseId);
        // Walks from the lease to the one it renewed, and so on back. Take A ending 2024-12-31, B
        // ending 2025-12-31 and the active C: ending C on 2025-06-30 collects C, then B, and stops
        // at A, whose end is before the date.
        for (std::int64_t at = leaseId;;) {
            const Rows up = g.query("SELECT p.id, p.end_date FROM prop_leases c JOIN prop_leases p ON p.id = c.renew_of "
                                    "WHERE c.id = ? AND p.status = 'renewed'",
                                    {at});
            // The comparison is strict, so a lease whose last day is the eviction date itself is
            // still collected.
            if (up.empty() || up.front().text("end_date") < date) break;
            at = up.front().integer("id");
            ended.push_back(at);
        }
        for (const std::int64_t id : ended) {
            // An instalment due on the date itself stays, and so does one already invoiced,
            // whatever its due date.
            g.execute("DELETE FROM prop_rent_schedule WHERE lease_id = ? AND invoice_id IS NULL AND due_date > ?", {id, date});
            // COALESCE keeps null notes from making the whole text null, and TRIM removes the
            // joining space when there were none before.
            g.execute("UPDATE prop_leases SET status = 'ended', ended_at = ?, notes = TRIM(COALESCE(notes, '') || ' ' || ?) "
                      "WHERE id = ?",
                      {date, "إنهاء: " + std::string(reason), id});
        }
        // One update serves the whole chain, because renewLease gives each new lease the unit of
        // the old one.
        g.execute("UPDATE prop_units SET status = 'vacant' WHERE id = ?", {(*lease)["unit_id"]});
    }, [&ended] { ended.clear(); });
    // Each lease ended gets its own audit row, including the earlier ones reached through the
    // chain.
    for (const std::int64_t id : ended) context_.writeAudit("terminate", "prop_leases", id, "ended " + date);
}

}  // namespace tesvar
