// Utility bills, owners, association fees, owner statements and payouts.

#include "property/charges/property_charges.h"

#include <cmath>

#include "accounting/common/amounts.h"
#include "accounting/journals/journal_service.h"
#include "accounting/journals/journal_voucher.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "property/invoicing/property_invoicer.h"
#include "property/leases/lease_service.h"
#include "property/repository/property_repository.h"

namespace tesvar {

namespace {

// Where a bill's meter is: enough for its description and for finding who bears it.
struct MeterPlace {
    std::int64_t unitId = 0;
    std::string unitNo;
    std::string buildingName;
};

// The inner join means a unit whose building row is absent counts as not found, just like an
// unknown unit id.
std::optional<MeterPlace> unitPlace(DataGateway& g, std::int64_t unitId) {
    const Rows rows = g.query(
        "SELECT u.id AS unit_id, u.unit_no, b.name AS building_name FROM prop_units u "
        "JOIN prop_buildings b ON b.id = u.building_id WHERE u.id = ?",
        {unitId});
    if (rows.empty()) return std::nullopt;
    return MeterPlace{rows.front().integer("unit_id"), rows.front().text("unit_no"), rows.front().text("building_name")};
}

// The label table is also the list of accepted kinds, so a kind added there is accepted here and
// by the methods that check with this.
bool knownKind(std::string_view kind) {
    for (const auto& [key, label] : utilityKindLabels())
        if (key == kind) return true;
    return false;
}

// The VAT rate on utility bills invoiced to tenants: the setting when it is a number, else 15.
double utilityVatRate(const PropertyContext& context) {
    const std::string text = trimmed(context.settingOr("prop.utility_vat"));
    // A setting of 0 parses as a number and is returned as a zero rate. An empty, unreadable,
    // infinite or NaN setting falls through to the default.
    if (const std::optional<double> rate = parseAmountText(text); rate && std::isfinite(*rate)) return *rate;
    return 15.0;
}

// Saves a voucher that debits one account and credits another, dated today. It opens no
// transaction of its own, so the caller's must cover both this and the row that will store the
// returned id.
std::int64_t postTwoLineJournal(JournalService& journals, const PropertyContext& context, std::int64_t debit,
                                std::int64_t credit, const std::string& text, double amount,
                                std::optional<std::int64_t> debitPartner) {
    JournalVoucher voucher;
    voucher.doc_date = context.clock.todayDate();
    voucher.description = text;
    voucher.source_type = "manual";
    // Rounded once and used on both sides, so the voucher balances exactly.
    const double rounded = roundToHalalas(amount);
    // Only the debit side carries the partner; the credit side is the cash account in the bill
    // that uses this.
    voucher.lines.push_back({.account_id = debit, .description = text, .debit = rounded, .partner_id = debitPartner});
    voucher.lines.push_back({.account_id = credit, .description = text, .credit = rounded});
    return journals.saveJournalVoucher(voucher, context.userId);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& utilityKindLabels() {
    // Built once and returned by reference, so callers may keep the reference. A vector rather
    // than a map keeps the order in which the kinds are listed.
    static const std::vector<std::pair<std::string, std::string>> labels{
        {"electricity", "كهرباء"}, {"water", "ماء"}, {"gas", "غاز"}};
    return labels;
}

const std::vector<std::pair<std::string, std::string>>& chargeToLabels() {
    static const std::vector<std::pair<std::string, std::string>> labels{
        {"company", "على المنشأة"}, {"tenant", "على المستأجر"}, {"owner", "على المالك"}};
    return labels;
}

// An unknown key gives an empty string rather than an error, and a caller that needs some text
// must supply its own, as the bill description does.
std::string labelOf(const std::vector<std::pair<std::string, std::string>>& table, std::string_view key) {
    for (const auto& [k, label] : table)
        if (k == key) return label;
    return {};
}

// Adds each line after converting it to halalas, so the total equals the sum of the figures shown
// on the lines.
double OwnerStatement::collectedNet() const {
    Halalas sum = 0;
    for (const OwnerStatementLine& line : lines) sum += toHalalas(line.collected);
    return fromHalalas(sum);
}

double OwnerStatement::hotelRevenue() const {
    Halalas sum = 0;
    for (const OwnerStatementLine& line : lines) sum += toHalalas(line.hotelRevenue);
    return fromHalalas(sum);
}

// The fee is taken on collected rent and hotel revenue together, before maintenance is deducted.
// With 10,000 collected, 2,000 from the hotel and a rate of 5, it is 600. Rent that is invoiced
// but not collected does not enter.
double OwnerStatement::managementFee() const {
    return fromHalalas(percentOfHalalas(toHalalas(collectedNet()) + toHalalas(hotelRevenue()), mgmtFeeRate));
}

// Continuing with 12,000 of income and a 600 fee, 400 of owner maintenance leaves 11,000. The
// company's maintenance on the lines is not deducted.
double OwnerStatement::netDue() const {
    return roundToHalalas(collectedNet() + hotelRevenue() - managementFee() - ownerMaintenance);
}

// With 11,000 due and 5,000 transferred, 6,000 remains. The result goes below zero when the
// payouts of the period exceed what the period earned.
double OwnerStatement::remaining() const { return roundToHalalas(netDue() - transferred); }

PropertyChargesService::PropertyChargesService(PropertyContext context) : context_(std::move(context)) {
    // Called for its check alone, so a context without a gateway is noticed when the service is
    // built rather than at the first query.
    requirePropertyGateway(context_);
}

DataGateway& PropertyChargesService::gateway() { return requirePropertyGateway(context_); }

// ---- Meters and utility bills ----

Rows PropertyChargesService::listUnitMeters(std::int64_t unitId) {
    return gateway().query("SELECT * FROM prop_meters WHERE unit_id = ? ORDER BY kind, id", {unitId});
}

std::int64_t PropertyChargesService::addUnitMeter(std::int64_t unitId, std::string_view kind, std::string_view meterNo) {
    if (!knownKind(kind)) throw ValidationError("نوع عداد غير معروف");
    // The number is trimmed but may be empty; the meter is found later by its unit and kind, not
    // by its number.
    return gateway().execute("INSERT INTO prop_meters (unit_id, kind, meter_no) VALUES (?, ?, ?)",
                             {unitId, std::string(kind), trimmed(meterNo)});
}

namespace {

// The part of a bill that is the same whether its meter exists or is made with it: who bears it, the
// invoice or journal, and the bill row, inside the caller's transaction.
struct BillPosting {
    std::string chargeTo;
    std::string description;
    double amount = 0;
    // Either this or debit is set, and that choice decides later whether an invoice or a journal
    // is made.
    std::optional<std::int64_t> tenant;    // charged to the tenant
    std::optional<std::int64_t> debit;     // the owner's or the expense account
    // Set only when the owner bears the bill, so that the debit lands on that owner's balance; a
    // company expense has no partner.
    std::optional<std::int64_t> debitPartner;
    // The account credited by the journal. It stays 0 for a tenant's bill, which moves no cash
    // here.
    std::int64_t cash = 0;
};

}  // namespace

// Records a bill for a meter that already exists. The kind and unit are read from the meter row,
// so the caller cannot name a unit or kind that disagrees with it, and the entry is then handed to
// recordUtilityBillOn.
std::int64_t PropertyChargesService::recordUtilityBill(std::string_view chargeTo, std::int64_t meterId, std::string_view period,
                                                       double amount) {
    context_.requireRight("property.collect");
    // NaN and infinity are refused before the sign test; an infinite amount would otherwise pass
    // as greater than zero.
    if (!std::isfinite(amount) || !(amount > 0)) throw ValidationError("أدخل المبلغ");
    DataGateway& g = gateway();
    const Rows meters = g.query("SELECT kind, unit_id FROM prop_meters WHERE id = ?", {meterId});
    if (meters.empty()) throw ValidationError("العداد غير موجود");
    UtilityBillEntry entry;
    entry.unitId = meters.front().integer("unit_id");
    entry.kind = meters.front().text("kind");
    entry.period = std::string(period);
    entry.amount = amount;
    entry.chargeTo = std::string(chargeTo);
    const std::optional<MeterPlace> place = unitPlace(g, *entry.unitId);
    if (!place) throw ValidationError("العداد غير موجود");
    return recordUtilityBillOn(entry, meterId, place->unitId, place->unitNo, place->buildingName);
}

// Records a bill for a unit and kind, whether or not a meter of that kind exists yet. An existing
// meter is reused and the typed meter number is then ignored; otherwise an empty meter id tells
// recordUtilityBillOn to create one along with the bill.
std::int64_t PropertyChargesService::recordUtilityBill(const UtilityBillEntry& entry) {
    context_.requireRight("property.collect");
    if (!entry.unitId) throw ValidationError("اختر الوحدة");
    if (!knownKind(entry.kind)) throw ValidationError("نوع عداد غير معروف");
    if (!std::isfinite(entry.amount) || !(entry.amount > 0)) throw ValidationError("أدخل المبلغ");
    DataGateway& g = gateway();
    const std::optional<MeterPlace> place = unitPlace(g, *entry.unitId);
    if (!place) throw ValidationError("الوحدة غير موجودة");
    // When a unit has several meters of the kind, the one with the lowest id takes the bill, so
    // repeated bills go to the same meter.
    const std::optional<Value> existing =
        queryScalar(g, "SELECT id FROM prop_meters WHERE unit_id = ? AND kind = ? ORDER BY id LIMIT 1",
                    {*entry.unitId, entry.kind});
    const std::optional<std::int64_t> meterId =
        existing && !existing->isNull() ? std::optional<std::int64_t>(valueToIntOrZero(existing)) : std::nullopt;
    return recordUtilityBillOn(entry, meterId, place->unitId, place->unitNo, place->buildingName);
}

// The common end of both entry points, which have already checked the right, the kind or meter,
// and the amount. It settles who pays and from which accounts, and only then writes the meter if
// needed, the invoice or journal, and the bill row together. An empty meterId means the meter is
// still to be made.
std::int64_t PropertyChargesService::recordUtilityBillOn(const UtilityBillEntry& entry, std::optional<std::int64_t> meterId,
                                                         std::int64_t unitId, const std::string& unitNo,
                                                         const std::string& buildingName) {
    const MeterPlace place{unitId, unitNo, buildingName};
    DataGateway& g = gateway();
    PropertyInvoicer invoicer(context_);
    const std::string kindLabel = labelOf(utilityKindLabels(), entry.kind);
    const std::string period = trimmed(entry.period);
    // Falls back to the raw kind for a stored meter whose kind is not in the label table, so the
    // description does not begin with a blank.
    const std::string description = (kindLabel.empty() ? entry.kind : kindLabel) + " " + place.buildingName + " وحدة " +
                                    place.unitNo + " — " + period;
    // The amount is rounded here once, so the invoice line, the journal and the bill row all carry
    // the same figure.
    BillPosting posting{.chargeTo = entry.chargeTo, .description = description, .amount = roundToHalalas(entry.amount)};

    // Who bears the bill and the accounts it moves, found before the transaction: on the data server the
    // transaction's reads do not see its own writes, so nothing it needs may be made inside it.
    if (entry.chargeTo == "tenant") {
        // Should a unit have more than one active lease, the one with the highest id bears the
        // bill.
        const std::optional<Value> tenant = queryScalar(
            g, "SELECT tenant_partner_id FROM prop_leases WHERE unit_id = ? AND status = 'active' ORDER BY id DESC LIMIT 1",
            {place.unitId});
        if (!tenant || tenant->isNull()) throw ValidationError("لا مستأجر ساري على الوحدة");
        posting.tenant = valueToIntOrZero(tenant);
        // Prepared ahead of the transaction for the reason given above; with no warehouse the item
        // is not prepared.
        if (queryInt(g, "SELECT COUNT(*) FROM warehouses") > 0) invoicer.ensurePropertyItems({"PRP-UTIL"});
    } else if (entry.chargeTo == "owner") {
        // One owner bears the whole bill: the one with the largest share, and on equal shares the
        // one linked first. With shares of 60 and 40, a bill of 300 is charged in full to the 60
        // owner and not split, unlike maintenance in the owner statement.
        const std::optional<Value> partner = queryScalar(
            g, "SELECT o.partner_id FROM prop_unit_owners x JOIN prop_owners o ON o.id = x.owner_id WHERE x.unit_id = ? "
               "ORDER BY x.share DESC, x.id LIMIT 1",
            {place.unitId});
        if (!partner) throw ValidationError("لا مالك للوحدة");
        // Kept apart from the case above: here the unit has an owner, but that owner has no
        // partner record to charge.
        if (partner->isNull()) throw ValidationError("لا حساب للجهة في تسفار — افتح بطاقتها");
        posting.debitPartner = valueToIntOrZero(partner);
        posting.debit = invoicer.partnerAccountId(*posting.debitPartner);
        posting.cash = invoicer.cashOrBankAccountId("cash");
    } else {
        // The first-day chart's utilities account; a chart without it books the bill with maintenance.
        const std::optional<Value> utilities = queryScalar(g, "SELECT id FROM accounts WHERE code = '502'");
        posting.debit = utilities && !utilities->isNull() ? valueToIntOrZero(utilities) : invoicer.ensurePropertyAccount("512");
        posting.cash = invoicer.cashOrBankAccountId("cash");
    }

    const std::int64_t billId = withPropertyEInvoices(context_, [&](PendingEInvoices& pending) {
        // Comes first because the bill row below needs the meter's id. If a later step throws, the
        // new meter is rolled back with the rest.
        const std::int64_t meter =
            meterId ? *meterId
                    : g.execute("INSERT INTO prop_meters (unit_id, kind, meter_no) VALUES (?, ?, ?)",
                                {place.unitId, entry.kind, trimmed(entry.meterNo)});
        std::optional<std::int64_t> invoiceId, journalId;
        if (posting.tenant) {
            // A tenant's bill becomes an invoice on the tenant's partner account, so no journal is
            // posted by this method. The pending list is passed along so that the surrounding call
            // can deal with the e-invoice.
            invoiceId = invoicer.createPropertyInvoice({{"PRP-UTIL", description, posting.amount, utilityVatRate(context_)}},
                                                       description, *posting.tenant, &pending);
        } else {
            JournalService journals(&g, propertyLedgerContext(context_, {"journals.edit", "vouchers.edit"}));
            // An owner's or the company's bill is posted as paid in cash: the debit is the owner's
            // account or the expense, and the credit is the cash account found earlier.
            journalId = postTwoLineJournal(journals, context_, *posting.debit, posting.cash, description, posting.amount,
                                           posting.debitPartner);
        }
        // Each bill row has one of invoice_id and journal_id filled and the other null, which
        // tells how the bill was booked.
        return g.execute(
            "INSERT INTO prop_utility_bills (meter_id, period, amount, charge_to, invoice_id, journal_id) VALUES (?, ?, ?, ?, ?, ?)",
            {meter, period, posting.amount, entry.chargeTo, invoiceId, journalId});
    });
    // Written after the transaction has returned, so a bill that failed leaves no audit entry.
    context_.writeAudit("utility_bill", "prop_utility_bills", billId, "amount " + formatAmount(posting.amount));
    return billId;
}

Rows PropertyChargesService::listUtilityBills() {
    // The building comes through the meter's unit, since the bill row itself stores only the meter
    // id.
    return gateway().query(
        "SELECT x.*, m.kind, m.meter_no, u.unit_no, b.name AS building_name FROM prop_utility_bills x "
        "JOIN prop_meters m ON m.id = x.meter_id JOIN prop_units u ON u.id = m.unit_id "
        "JOIN prop_buildings b ON b.id = u.building_id ORDER BY x.id DESC");
}

// ---- Owners ----

std::int64_t PropertyChargesService::saveOwner(const OwnerRecord& owner) {
    context_.requireRight("property.owners");
    const std::string name = trimmed(owner.name);
    if (name.empty()) throw ValidationError("اسم المالك مطلوب");
    // Zero and 100 are both accepted. The finite test comes first because NaN would slip through
    // both comparisons.
    if (!std::isfinite(owner.mgmtFeeRate) || owner.mgmtFeeRate < 0 || owner.mgmtFeeRate > 100)
        throw ValidationError("نسبة الإدارة بين ٠ و١٠٠");
    DataGateway& g = gateway();
    // The partner and the owner are saved in one transaction, so a failed owner row does not leave
    // a stray partner behind.
    return g.transaction([&] {
        std::optional<std::int64_t> partner = owner.partnerId;
        // An owner without a partner gets one here, since payouts and charges are posted to the
        // partner's account. It must come before the values are built, because they store its id.
        if (!partner) partner = PropertyAccounts(context_).quickAddPartner(trimmed(owner.mobile), name, "OWN", {}, "vendor");
        const ValueMap values{{"partner_id", *partner},
                              {"name", name},
                              {"id_no", trimmed(owner.idNo)},
                              {"mobile", trimmed(owner.mobile)},
                              {"iban", trimmed(owner.iban)},
                              {"mgmt_fee_rate", owner.mgmtFeeRate},
                              {"notes", trimmed(owner.notes)}};
        return PropertyRepository(context_).savePropertyRow("prop_owners", owner.id, values);
    });
}

// Builds what one owner earned and received between two days, both included. Each unit gives a
// line with this owner's part of its rent, hotel revenue and company maintenance; owner-charged
// maintenance and payouts are totals for the whole statement. The fee and the net are not stored
// but worked out by OwnerStatement from these figures.
OwnerStatement PropertyChargesService::buildOwnerStatement(std::int64_t ownerId, std::string_view fromDate,
                                                           std::string_view toDate) {
    DataGateway& g = gateway();
    const std::string from(fromDate), to(toDate);
    const Rows owners = g.query("SELECT * FROM prop_owners WHERE id = ?", {ownerId});
    if (owners.empty()) throw ValidationError("المالك غير موجود");
    OwnerStatement statement;
    statement.mgmtFeeRate = owners.front().number("mgmt_fee_rate");
    const Rows units = g.query(
        "SELECT x.share, u.id, u.unit_no, u.room_id, b.name AS building_name FROM prop_unit_owners x "
        "JOIN prop_units u ON u.id = x.unit_id JOIN prop_buildings b ON b.id = u.building_id WHERE x.owner_id = ? "
        "ORDER BY b.name, u.unit_no",
        {ownerId});
    for (const Row& unit : units) {
        const Value& unitId = unit["id"];
        const double share = unit.number("share");
        // Takes the owner's percentage of a unit's total: a value of 1,000 with a share of 25
        // gives 250.
        const auto part = [share](double value) { return fromHalalas(amountTimes(value, share, 100)); };
        OwnerStatementLine line;
        line.unitLabel = unit.text("building_name") + " — " + unit.text("unit_no");
        line.share = share;
        // Counts instalments by the date of their invoice, not by their due date, so one without
        // an invoice is left out. VAT is not part of the sum.
        line.invoiced = part(queryDouble(
            g, "SELECT COALESCE(SUM(s.amount + s.services), 0) FROM prop_rent_schedule s JOIN prop_leases l ON l.id = s.lease_id "
               "JOIN invoices i ON i.id = s.invoice_id WHERE l.unit_id = ? AND i.doc_date BETWEEN ? AND ?",
            {unitId, from, to}));
        // His part of each collection without its VAT, split among the unit's owners as its journal split it.
        std::vector<double> shares;
        // The owner's position in shares. The split returns its parts by position, so this index
        // and the order of the vector must stay in step.
        std::optional<std::size_t> mine;
        for (const Row& o : g.query("SELECT x.owner_id, x.share FROM prop_unit_owners x JOIN prop_owners o ON o.id = x.owner_id "
                                    "WHERE x.unit_id = ? ORDER BY x.id",
                                    {unitId})) {
            // Taken before the push, so it is the index this owner's share is about to get. With
            // owners 7, 9 and 4 and a statement for 9, mine is 1.
            if (o.integer("owner_id") == ownerId) mine = shares.size();
            shares.push_back(o.number("share"));
        }
        Halalas collected = 0;
        if (mine)
            for (const Row& p : g.query("SELECT p.amount, l.commercial FROM prop_payments p JOIN prop_leases l ON l.id = p.lease_id "
                                        "WHERE l.unit_id = ? AND p.pay_date BETWEEN ? AND ?",
                                        {unitId, from, to}))
                collected += ownersRentParts(rentCollectionNetHalalas(p.number("amount"), p.integer("commercial") == 1), shares)[*mine];
        line.collected = fromHalalas(collected);
        // Only a unit tied to a hotel room can have this revenue; for the others the line keeps
        // its default and no query is run.
        if (!unit["room_id"].isNull())
            line.hotelRevenue = part(queryDouble(
                g, "SELECT COALESCE(SUM(l.amount), 0) FROM htl_folio_lines l JOIN htl_reservations r ON r.id = l.res_id "
                   "WHERE r.room_id = ? AND l.kind = 'charge' AND l.biz_date BETWEEN ? AND ?",
                {unit["room_id"], from, to}));
        // The first ten characters of closed_at are its day. Without the cut, a request closed at
        // some hour of the last day would sort after the plain end date and drop out.
        line.companyMaintenance = part(queryDouble(
            g, "SELECT COALESCE(SUM(cost), 0) FROM prop_maint_requests WHERE unit_id = ? AND status = 'done' "
               "AND charge_to = 'company' AND substr(closed_at, 1, 10) BETWEEN ? AND ?",
            {unitId, from, to}));
        statement.lines.push_back(std::move(line));
    }
    // His part of each request charged to the owners, split as its journals split it.
    const Rows charged = g.query(
        "SELECT m.id AS request_id, m.cost, x.owner_id, x.share FROM prop_maint_requests m JOIN prop_unit_owners x "
        "ON x.unit_id = m.unit_id WHERE m.unit_id IN (SELECT unit_id FROM prop_unit_owners WHERE owner_id = ?) "
        "AND m.status = 'done' AND m.charge_to = 'owner' AND substr(m.closed_at, 1, 10) BETWEEN ? AND ? "
        "ORDER BY m.id, x.id",
        {ownerId, from, to});
    Halalas maintenance = 0;
    // The query returns a row for each owner of the unit, not only for this one, because the split
    // needs every share. Its order by request keeps the rows of one request together, so each pass
    // of this loop handles one request, from i up to end.
    for (std::size_t i = 0; i < charged.size();) {
        std::size_t end = i;
        std::vector<double> shares;
        // The first row always matches itself, so end moves past i and the outer loop cannot
        // stall.
        while (end < charged.size() && charged[end].integer("request_id") == charged[i].integer("request_id"))
            shares.push_back(charged[end++].number("share"));
        const std::vector<Halalas> parts = ownersMaintenanceParts(charged[i].number("cost"), shares);
        for (std::size_t k = i; k < end; ++k)
            if (charged[k].integer("owner_id") == ownerId) maintenance += parts[k - i];
        i = end;
    }
    statement.ownerMaintenance = fromHalalas(maintenance);
    // Payouts count by the day they were made, whatever period they were meant for.
    statement.transferred = roundToHalalas(queryDouble(
        g, "SELECT COALESCE(SUM(amount), 0) FROM prop_owner_payouts WHERE owner_id = ? AND pay_date BETWEEN ? AND ?",
        {ownerId, from, to}));
    return statement;
}

// ---- Owners' association ----

AssociationBillingResult PropertyChargesService::billAssociationCharges(std::int64_t buildingId, std::string_view periodText,
                                                                        double feePerSquareMetre, double feePerUnit) {
    context_.requireRight("property.owners");
    // A fee that is NaN or infinite counts as 0, so the other fee can still be billed; the next
    // check refuses the run only when neither is above zero.
    const double perMetre = std::isfinite(feePerSquareMetre) ? feePerSquareMetre : 0;
    const double perUnit = std::isfinite(feePerUnit) ? feePerUnit : 0;
    if (!(perMetre > 0) && !(perUnit > 0)) throw ValidationError("أدخل الرسم للوحدة أو للمتر");
    const std::string period = trimmed(periodText);
    if (period.empty()) throw ValidationError("أدخل الفترة");
    DataGateway& g = gateway();
    // Only active units are billed, each to the partner of its largest owner, or of the first
    // linked one when shares are equal. The partner is null for a unit without an owner or whose
    // chosen owner has no partner.
    const Rows units = g.query(
        "SELECT u.id, u.unit_no, u.area, b.name AS building_name, (SELECT o.partner_id FROM prop_unit_owners x "
        "JOIN prop_owners o ON o.id = x.owner_id WHERE x.unit_id = u.id ORDER BY x.share DESC, x.id LIMIT 1) AS partner_id "
        "FROM prop_units u JOIN prop_buildings b ON b.id = u.building_id WHERE u.building_id = ? AND u.is_active = 1 "
        "ORDER BY u.id",
        {buildingId});
    PropertyInvoicer invoicer(context_);
    // Remembers that the invoice item has been prepared. That happens at the first unit that can
    // be billed, outside its transaction, and is not repeated for the units after it.
    bool itemReady = false;
    AssociationBillingResult result;
    for (const Row& unit : units) {
        const std::optional<std::int64_t> partner = toOptionalId(unit["partner_id"]);
        // At 2.50 per square metre and 50 per unit, a unit of 120 square metres pays 300 + 50 =
        // 350. Either fee may be zero.
        const double fee = fromHalalas(amountTimes(perMetre, unit.number("area")) + toHalalas(perUnit));
        // A unit with nobody to charge or nothing to pay is counted as skipped, and the run goes
        // on.
        if (!partner || !exceedsAmount(fee, 0)) {
            ++result.skipped;
            continue;
        }
        if (!itemReady && queryInt(g, "SELECT COUNT(*) FROM warehouses") > 0) {
            invoicer.ensurePropertyItems({"PRP-ASSOC"});
            itemReady = true;
        }
        const std::string description =
            "رسوم جمعية الملاك " + unit.text("building_name") + " وحدة " + unit.text("unit_no") + " — " + period;
        // Each unit has its own transaction. If one fails, the exception ends the run, but the
        // units billed before it keep their charges, and a repeated run for the same period passes
        // over them.
        const bool billed = withPropertyEInvoices(context_, [&](PendingEInvoices& pending) {
            // The charge row is written first and only while the unit has none for the period: the test and
            // the write are one statement inside the transaction that also holds the invoice, so a second
            // run at the same moment finds the row and bills nothing, and a failed invoice takes the row
            // back with it.
            std::int64_t chargeId = 0;
            if (g.isRemote()) {
                // The data server numbers only plain inserts: the test runs inside the transaction, just before
                // the insert.
                if (queryInt(g, "SELECT COUNT(*) FROM prop_assoc_charges WHERE unit_id = ? AND period = ?", {unit["id"], period}) > 0)
                    return false;
                chargeId = g.execute("INSERT INTO prop_assoc_charges (unit_id, period, amount, partner_id) VALUES (?, ?, ?, ?)",
                                     {unit["id"], period, fee, *partner});
            } else {
                chargeId = g.execute(
                    "INSERT INTO prop_assoc_charges (unit_id, period, amount, partner_id) SELECT ?, ?, ?, ? "
                    "WHERE NOT EXISTS (SELECT 1 FROM prop_assoc_charges WHERE unit_id = ? AND period = ?)",
                    {unit["id"], period, fee, *partner, unit["id"], period});
            }
            // The guarded insert gives 0 when the unit already has a charge for the period;
            // returning false counts the unit as skipped.
            if (chargeId == 0) return false;
            // Association fees are invoiced at a VAT rate of 0, unlike utility bills, which use
            // the setting.
            const std::int64_t invoiceId = invoicer.createPropertyInvoice({{"PRP-ASSOC", description, fee, 0}},
                                                                          "رسوم جمعية — " + period, *partner, &pending);
            // The link is filled in afterwards because the charge row had to exist before the
            // invoice did.
            g.execute("UPDATE prop_assoc_charges SET invoice_id = ? WHERE id = ?", {invoiceId, chargeId});
            return true;
        });
        if (billed)
            ++result.invoiced;
        else
            ++result.skipped;
    }
    return result;
}

// Collects all that is left of one charge in cash; there is no partial amount. The accounts are
// found first, then the charge is marked paid and the voucher posted in one transaction, so a
// voucher that fails leaves the charge unpaid.
void PropertyChargesService::collectAssociationCharge(std::int64_t chargeId) {
    context_.requireRight("property.collect");
    DataGateway& g = gateway();
    const Rows rows = g.query("SELECT * FROM prop_assoc_charges WHERE id = ?", {chargeId});
    if (rows.empty()) throw ValidationError("الرسم غير موجود");
    const Row& charge = rows.front();
    // A charge of 350 with 100 already paid collects 250.
    const double rest = roundToHalalas(charge.number("amount") - charge.number("paid"));
    if (!exceedsAmount(rest, 0)) throw ValidationError("الرسم مسدَّد");
    const std::optional<std::int64_t> partner = toOptionalId(charge["partner_id"]);
    if (!partner) throw ValidationError("لا حساب للجهة في تسفار — افتح بطاقتها");
    PropertyInvoicer invoicer(context_);
    const std::int64_t cash = invoicer.cashOrBankAccountId("cash");
    const std::int64_t partnerAccount = invoicer.partnerAccountId(*partner);
    g.transaction([&] {
        // Marked paid first, and only while still unpaid: of two collections at the same moment one posts.
        if (g.execute("UPDATE prop_assoc_charges SET paid = amount WHERE id = ? AND ROUND(paid * 100) < ROUND(amount * 100)", {chargeId}) == 0)
            throw ValidationError("الرسم مسدَّد");
        JournalService journals(&g, propertyLedgerContext(context_, {"vouchers.edit"}));
        // The true argument marks money coming in; the owner payout makes the same call with false
        // for money going out.
        journals.postCashVoucher(cash, context_.clock.todayDate(), "تحصيل رسوم جمعية — " + charge.text("period"), true, *partner,
                                 rest, partnerAccount, context_.userId);
    });
    context_.writeAudit("assoc_collect", "prop_assoc_charges", chargeId, "amount " + formatAmount(rest));
}

Rows PropertyChargesService::listAssociationCharges() {
    // The left join keeps charges whose partner is missing; their owner column is then null.
    return gateway().query(
        "SELECT c.*, u.unit_no, b.name AS building_name, p.name AS owner FROM prop_assoc_charges c "
        "JOIN prop_units u ON u.id = c.unit_id JOIN prop_buildings b ON b.id = u.building_id "
        "LEFT JOIN partners p ON p.id = c.partner_id ORDER BY c.period DESC, b.name, u.unit_no");
}

// ---- Payouts ----

std::int64_t PropertyChargesService::recordOwnerPayout(std::int64_t ownerId, std::string_view method,
                                                       std::string_view reference, double amount) {
    context_.requireRight("property.owners");
    if (!std::isfinite(amount) || !(amount > 0)) throw ValidationError("أدخل المبلغ");
    DataGateway& g = gateway();
    const Rows owners = g.query("SELECT * FROM prop_owners WHERE id = ?", {ownerId});
    // An unknown owner and an owner without a partner get the same message, and the order of the
    // tests keeps front() from being called on an empty result.
    if (owners.empty() || owners.front()["partner_id"].isNull())
        throw ValidationError("المالك بلا جهة في تسفار — احفظ بطاقته");
    const Row& owner = owners.front();
    const std::int64_t partner = owner.integer("partner_id");
    PropertyInvoicer invoicer(context_);
    // The box must be one of the user's own; the invoicer refuses any other.
    const std::int64_t box = invoicer.cashOrBankAccountId(method);
    const std::int64_t partnerAccount = invoicer.partnerAccountId(partner);
    // The voucher, the payout row and the audit entry all use this rounded amount.
    const double rounded = roundToHalalas(amount);
    const std::string ref = trimmed(reference);
    std::string description = "تحويل للمالك " + owner.text("name");
    // The reference is added to the voucher's text only when there is one; the payout row stores
    // it in notes either way, possibly empty.
    if (!ref.empty()) description += " — " + ref;
    const std::string today = context_.clock.todayDate();
    // The voucher and the payout row are written together, since the row stores the voucher's id.
    // The row is also what buildOwnerStatement adds up as transferred, so a voucher without it
    // would leave the owner's remaining balance too high.
    const std::int64_t payoutId = g.transaction([&] {
        JournalService journals(&g, propertyLedgerContext(context_, {"vouchers.edit"}));
        const std::int64_t journal =
            journals.postCashVoucher(box, today, description, false, partner, rounded, partnerAccount, context_.userId);
        return g.execute(
            "INSERT INTO prop_owner_payouts (owner_id, pay_date, amount, method, journal_id, notes, user_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {ownerId, today, rounded, std::string(method), journal, ref, context_.userId});
    });
    context_.writeAudit("payout", "prop_owner_payouts", payoutId,
                        "owner " + std::to_string(ownerId) + " amount " + formatAmount(rounded));
    return payoutId;
}

// ---- The owners' screen ----

OwnersScreenData loadOwnersScreen(const PropertyContext& context, std::optional<std::int64_t> selectedOwner,
                                  std::string_view from, std::string_view to) {
    OwnersScreenData data;
    data.owners = PropertyRepository(context).listOwnersWithUnitCounts();
    bool known = false;
    for (const Row& o : data.owners) known = known || (selectedOwner && o.integer("id") == *selectedOwner);
    // When no owner was chosen, or the chosen one is no longer in the list, the first owner is
    // shown. This also keeps buildOwnerStatement from throwing for an owner that is gone. With no
    // owners at all the selection is empty.
    if (!known) selectedOwner = data.owners.empty() ? std::nullopt : std::optional<std::int64_t>(data.owners.front().integer("id"));
    data.selectedOwner = selectedOwner;
    PropertyChargesService charges(context);
    // Without an owner the statement is left as it was constructed, while the charges and bills
    // below are still loaded, since they do not depend on the selection.
    if (selectedOwner) data.statement = charges.buildOwnerStatement(*selectedOwner, from, to);
    data.charges = charges.listAssociationCharges();
    data.bills = charges.listUtilityBills();
    return data;
}

std::string associationPeriodFor(std::string_view isoDate) {
    const std::string year(isoDate.substr(0, 4));
    // Text too short to hold a month counts as January, and an unreadable month reads as 0, which
    // the next line raises to 1.
    const int month = isoDate.size() >= 7 ? static_cast<int>(toIntOrZero(std::string(isoDate.substr(5, 2)))) : 1;
    // Integer division groups the months by three: for 2026-05-14, (5 - 1) / 3 + 1 is 2, giving
    // 2026-Q2.
    return year + "-Q" + std::to_string((std::max(month, 1) - 1) / 3 + 1);
}

std::optional<double> typedAmount(std::string_view text) {
    const std::string clean = trimmed(text);
    // Text holding a comma or this two-byte sequence is refused before parsing, so "1,200" gives
    // nothing rather than a number that depends on how the separator is read. An empty field gives
    // the same result, so the caller cannot tell the two apart.
    if (clean.empty() || clean.find(',') != std::string::npos || clean.find("\xD9\xAC") != std::string::npos) return std::nullopt;
    const std::optional<double> value = parseAmountText(clean);
    // Text that parses to an infinite or NaN value is treated as unreadable, so a caller that gets
    // a value can compute with it directly.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace tesvar
