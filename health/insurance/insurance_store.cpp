/*
 * Turns rows of the insurance tables into records and writes set-up changes back, through the one
 * gateway the context holds. The reads test no permission; the saves test the set-up right first,
 * write next and record the audit entry last, so a refused or failed save gets none. Order
 * approvals and the remaining annual limit are worked out from the tables at each call, as the
 * class keeps nothing but its context. The contract price methods share one table, where a missing
 * row means the general price applies. Saving a payer may also create its ledger partner.
 */
#include "health/insurance/insurance_store.h"

#include <algorithm>
#include <set>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "health/insurance/claim_records.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// The inner join on payers drops a card whose payer row is gone, while the left joins keep a card
// without a class or policy and give null names. The text ends in a space because the callers
// append their WHERE straight after it.
constexpr std::string_view kCoverageSelect =
    "SELECT c.*, p.name AS payer_name, k.name AS class_name, i.policy_no FROM patient_coverages c "
    "JOIN payers p ON p.id = c.payer_id LEFT JOIN policy_classes k ON k.id = c.class_id "
    "LEFT JOIN insurance_policies i ON i.id = c.policy_id ";

std::string storePlaceholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

// Only an absent text becomes null here; a present but empty one would be stored as an empty
// string, so the callers pass the text through trimmedOrNull first.
Value storeOptionalText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

// The call is made for its refusal, not its result: it throws when no database is open, so a later
// db() may dereference the gateway pointer without testing it.
InsuranceStore::InsuranceStore(HealthContext context) : context_(std::move(context)) { context_.db(); }

std::optional<Payer> InsuranceStore::getPayerById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM payers WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return payerFromRow(rows.front());
}

std::optional<PolicyClass> InsuranceStore::getPolicyClassById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM policy_classes WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return policyClassFromRow(rows.front());
}

std::optional<PatientCoverage> InsuranceStore::getPatientCoverageById(std::int64_t id) {
    const Rows rows = db().query(std::string(kCoverageSelect) + "WHERE c.id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return patientCoverageFromRow(rows.front());
}

std::vector<Payer> InsuranceStore::listPayers(bool activeOnly) {
    std::vector<Payer> out;
    for (const Row& r : db().query(activeOnly ? "SELECT * FROM payers WHERE is_active = 1 ORDER BY name"
                                              : "SELECT * FROM payers ORDER BY name"))
        out.push_back(payerFromRow(r));
    return out;
}

std::vector<InsurancePolicy> InsuranceStore::listInsurancePolicies(std::int64_t payerId) {
    std::vector<InsurancePolicy> out;
    for (const Row& r : db().query("SELECT * FROM insurance_policies WHERE payer_id = ? ORDER BY policy_no", {payerId}))
        out.push_back(insurancePolicyFromRow(r));
    return out;
}

std::vector<PolicyClass> InsuranceStore::listPolicyClasses(std::int64_t policyId) {
    std::vector<PolicyClass> out;
    for (const Row& r : db().query("SELECT * FROM policy_classes WHERE policy_id = ? ORDER BY name", {policyId}))
        out.push_back(policyClassFromRow(r));
    return out;
}

std::vector<PatientCoverage> InsuranceStore::listPatientCoverages(std::int64_t patientId, bool activeOnly) {
    std::vector<PatientCoverage> out;
    const std::string sql = std::string(kCoverageSelect) + "WHERE c.patient_id = ?" +
                            (activeOnly ? " AND c.is_active = 1" : "") + " ORDER BY c.is_primary DESC, c.id DESC";
    for (const Row& r : db().query(sql, {patientId})) out.push_back(patientCoverageFromRow(r));
    return out;
}

std::optional<double> InsuranceStore::remainingAnnualLimit(const PatientCoverage& coverage, std::string_view date) {
    if (!coverage.classId || !coverage.id) return std::nullopt;
    const std::optional<PolicyClass> policyClass = getPolicyClassById(*coverage.classId);
    // Written as a negated test so that a limit that is not a number counts as no limit, just as 0
    // and negative ones do.
    if (!policyClass || !(policyClass->annualLimit > 0)) return std::nullopt;
    // A claim belongs to the year its service was given in, whenever it was billed: a visit of 31 December
    // billed on 2 January uses the old year's limit, as the split that priced it did.
    const double used = queryDouble(
        db(),
        // A partly accepted claim's refused items claimed again in a follow-up claim count there alone.
        "SELECT SUM(c.total - COALESCE((SELECT SUM(i.payer_share) FROM claim_items i WHERE i.claim_id = c.id AND " +
            sqlItemClaimedAgain() + "), 0)) FROM claims c LEFT JOIN visits v ON v.id = c.visit_id "
        "WHERE c.coverage_id = ? AND c.status NOT IN ('cancelled', 'rejected') AND substr(COALESCE("
        "NULLIF(v.visit_date, ''), "
        "(SELECT NULLIF(d.dispense_date, '') FROM pharmacy_dispenses d WHERE d.claim_id = c.id ORDER BY d.id LIMIT 1), "
        "c.created_at), 1, 4) = ?",
        {*coverage.id, std::string(date.substr(0, 4))});
    // None above means no limit, while 0 here means the limit is used up; callers must keep the
    // two apart. With a limit of 10,000 and 8,200 used the answer is 1,800; with 10,500 used it is
    // 0 instead of -500.
    return std::max(0.0, policyClass->annualLimit - used);
}

std::map<std::int64_t, OrderApproval> InsuranceStore::approvalOfOrders(const std::vector<std::int64_t>& orderIds,
                                                                       std::string_view serviceDate) {
    struct AskedItem {
        std::int64_t itemId = 0, requestId = 0;
    };
    // The rows arrive by rising request id, then item id, and each assignment overwrites the one
    // before, so the entry left for an order is its item on the newest request. Without the ORDER
    // BY the winner would be left to chance.
    std::map<std::int64_t, AskedItem> latest;  // order id → its item on the latest request
    // Long lists are asked in parts so that the number of bound values in one statement stays
    // bounded: 1,200 orders make three reads of 500, 500 and 200. All rows of an order come back
    // in the same read, so splitting does not disturb which one is the latest. An empty list makes
    // no read.
    constexpr std::size_t kChunk = 500;
    for (std::size_t start = 0; start < orderIds.size(); start += kChunk) {
        const std::size_t n = std::min(kChunk, orderIds.size() - start);
        Args args(orderIds.begin() + static_cast<std::ptrdiff_t>(start),
                  orderIds.begin() + static_cast<std::ptrdiff_t>(start + n));
        // Drafts and withdrawn requests never answer for an order; of the others the newest does.
        for (const Row& r : db().query("SELECT i.id, i.order_id, i.prior_auth_id FROM prior_auth_items i "
                                       "JOIN prior_auths a ON a.id = i.prior_auth_id WHERE i.order_id IN (" +
                                           storePlaceholders(n) +
                                           ") AND a.status NOT IN ('draft', 'cancelled') ORDER BY a.id, i.id",
                                       args))
            latest[r.integer("order_id")] = {r.integer("id"), r.integer("prior_auth_id")};
    }

    struct RequestItems {
        Row header;
        Rows items;
        std::map<std::int64_t, double> shared;  // item id → its part of a total approved without figures
    };
    std::map<std::int64_t, RequestItems> requests;
    for (const auto& [order, asked] : latest) {
        if (requests.count(asked.requestId)) continue;
        RequestItems request;
        request.header = db().query("SELECT * FROM prior_auths WHERE id = ?", {asked.requestId}).front();
        request.items = db().query("SELECT * FROM prior_auth_items WHERE prior_auth_id = ? ORDER BY id", {asked.requestId});
        // A single item that carries a decision or a positive amount shows that the payer answered
        // line by line, and the total is then not shared out.
        const bool figures = std::any_of(request.items.begin(), request.items.end(), [](const Row& item) {
            const std::string status = item.text("status");
            return status == "approved" || status == "rejected" || item.number("approved_amount") > 0;
        });
        if (request.header.text("status") == "partial" && !figures) {
            // Shared in whole halalas, so that rounding cannot make the parts add up to more than
            // the total. A total of 150 over items of 100, 80 and 40 gives 100, 50 and 0. The
            // lower bound of 0 keeps a negative amount from enlarging what is left for the items
            // after it.
            Halalas left = toHalalas(request.header.number("total_approved"));
            for (const Row& item : request.items) {
                const Halalas part = std::max<Halalas>(0, std::min(left, toHalalas(item.number("amount"))));
                request.shared[item.integer("id")] = fromHalalas(part);
                left -= part;
            }
        }
        requests.emplace(asked.requestId, std::move(request));
    }

    std::map<std::int64_t, OrderApproval> out;
    for (const auto& [order, asked] : latest) {
        const RequestItems& request = requests.at(asked.requestId);
        const auto item = std::find_if(request.items.begin(), request.items.end(),
                                       [&](const Row& r) { return r.integer("id") == asked.itemId; });
        // An item that is not found, like an expired request, leaves the approval at its default,
        // which grants nothing; the order still gets an entry, so a refusal can be told from an
        // order no request names.
        OrderApproval approval;
        const std::string status = request.header.text("status");
        const std::string expiry = request.header.text("expiry_date");
        // The dates are compared as text, which orders them rightly while both are written year
        // first. An expiry of 2025-03-14 still covers a service on that day, and a request without
        // an expiry date does not lapse.
        const bool expired = !expiry.empty() && expiry < serviceDate;
        if (item != request.items.end() && !expired) {
            const std::string itemStatus = item->text("status");
            const Value& approvedAmount = (*item)["approved_amount"];
            // An approved request carries its undecided items with it; just a rejected item is
            // held back. A null amount leaves the cap unset, which means no cap, whereas a stored
            // 0 becomes a cap of 0.
            if (status == "approved" && itemStatus != "rejected") {
                approval.granted = true;
                if (!approvedAmount.isNull()) approval.cap = toDoubleOrZero(approvedAmount);
            } else if (status == "partial" && itemStatus != "rejected") {
                if (auto shared = request.shared.find(asked.itemId); shared != request.shared.end()) {
                    approval.granted = shared->second > 0;
                    approval.cap = shared->second;
                } else if (itemStatus == "approved" || toDoubleOrZero(approvedAmount) > 0) {
                    approval.granted = true;
                    if (!approvedAmount.isNull()) approval.cap = toDoubleOrZero(approvedAmount);
                }
            }
        }
        out[order] = approval;
    }
    return out;
}

std::map<std::int64_t, double> InsuranceStore::payerPriceMap(std::int64_t payerId) {
    std::map<std::int64_t, double> out;
    for (const Row& r : db().query("SELECT service_id, price FROM payer_prices WHERE payer_id = ?", {payerId}))
        out[r.integer("service_id")] = r.number("price");
    return out;
}

void InsuranceStore::setPayerPrice(std::int64_t payerId, std::int64_t serviceId, std::optional<double> price) {
    context_.requirePermission(kInsuranceSetupRight);
    // No price and a price of 0 differ: the first removes the row and brings back the general
    // price, the second stores a contract price of 0.
    if (!price)
        db().execute("DELETE FROM payer_prices WHERE payer_id = ? AND service_id = ?", {payerId, serviceId});
    else
        db().execute("INSERT OR REPLACE INTO payer_prices (payer_id, service_id, price) VALUES (?, ?, ?)",
                     {payerId, serviceId, *price});
    context_.writeAudit("update", "payer_prices", payerId,
                        "service " + std::to_string(serviceId) + ": " + (price ? formatNumberTrimmed(*price) : "—"));
}

std::vector<ContractPriceEntry> InsuranceStore::loadContractPrices(std::int64_t payerId) {
    const std::map<std::int64_t, double> prices = payerPriceMap(payerId);
    std::vector<ContractPriceEntry> out;
    for (const Row& r : db().query("SELECT id, code, name, price FROM service_catalog WHERE is_active = 1 "
                                   "ORDER BY category, name LIMIT 300")) {
        // The list stops at 300 active services; a contract price of a service outside it never
        // becomes an entry, and saveContractPrices leaves it alone because it touches just the
        // services it is given.
        ContractPriceEntry e{.serviceId = r.integer("id"), .code = r.text("code"), .name = r.text("name"),
                             .generalPrice = r.number("price")};
        if (auto it = prices.find(e.serviceId); it != prices.end()) e.entry = formatNumberTrimmed(it->second);
        out.push_back(std::move(e));
    }
    return out;
}

void InsuranceStore::saveContractPrices(std::int64_t payerId, const std::vector<ContractPriceEntry>& entries) {
    context_.requirePermission(kInsuranceSetupRight);
    // All statements are built before the first one runs, so an entry that is no number throws
    // while the table is still as it was.
    std::vector<SqlStatement> statements;
    statements.reserve(entries.size());
    for (const ContractPriceEntry& e : entries) {
        const std::string text = trimmed(e.entry);
        if (text.empty()) {
            statements.emplace_back("DELETE FROM payer_prices WHERE payer_id = ? AND service_id = ?",
                                    Args{payerId, e.serviceId});
            continue;
        }
        const std::optional<double> price = parseAmountText(text);
        if (!price) throw BusinessRuleError("سعر العقد غير صحيح: " + e.code + " — " + e.name);
        statements.emplace_back("INSERT OR REPLACE INTO payer_prices (payer_id, service_id, price) VALUES (?, ?, ?)",
                                Args{payerId, e.serviceId, *price});
    }
    if (statements.empty()) return;
    db().batch(statements);
    context_.writeAudit("update", "payer_prices", payerId, std::to_string(statements.size()) + " services");
}

std::int64_t InsuranceStore::savePayer(Payer& payer) {
    context_.requirePermission(kInsuranceSetupRight);
    const std::string name = trimmed(payer.name);
    if (name.empty()) throw BusinessRuleError(std::string(kPayerNameRequired));
    if ((payer.gateway == "nphies" || payer.gateway == "intermediary") &&
        trimmed(payer.nphiesId.value_or("")).empty())
        throw BusinessRuleError(std::string(kPayerNphiesIdRequired));

    // The copy serves twice: each run of the transaction starts from it, and a failure puts it
    // back.
    const Payer kept = payer;
    // Has to be settled before the save, which fills in the id; the audit entry would otherwise
    // always read as an update.
    const bool isNew = !payer.id || *payer.id == 0;
    DataGateway& g = db();
    try {
        // A checked commit: a run whose reads changed on the server runs again from the payer as given.
        g.transaction([&] {
            payer = kept;
            payer.code = trimmed(payer.code);
            payer.name = name;
            auto row = [&] {
                return ValueMap{{"code", payer.code},
                                {"name", payer.name},
                                {"name_en", storeOptionalText(trimmedOrNull(payer.englishName))},
                                {"kind", payer.kind},
                                {"nphies_id", storeOptionalText(trimmedOrNull(payer.nphiesId))},
                                {"parent_payer_id", payer.parentPayerId},
                                {"partner_id", payer.partnerId},
                                {"gateway", payer.gateway},
                                {"is_active", payer.isActive ? 1 : 0}};
            };
            // The payer's row goes first because its id may become part of the partner's code and
            // is needed to link the two at the end.
            payer.id = saveRowById(g, "payers", payer.id, row());
            // A payer that already has a partner stops here, so changing the payer's name or code
            // leaves the partner's name and code as they were.
            if (payer.partnerId) return;
            // The partner's code comes from the payer's own code, or from its id when it has none, so two
            // payers saved at the same moment never share one; a code another partner holds already takes the
            // first free suffix. Online the codes read are the save's condition: a device that took the same
            // code meanwhile makes the save draw again. A device cut off from the others cannot see the codes
            // they give meanwhile: its codes carry its own part («INS-0002-B12») and count among its own,
            // which are all on its copy.
            const std::string apartPart = apartNumberPart(g);
            // Without an apart part, a payer with id 7 and no code gets "INS-7", and one with the
            // code A12 gets "INS-A12".
            const std::string base = "INS-" + apartPart + (payer.code.empty() ? std::to_string(*payer.id) : payer.code);
            const std::string inUse = "SELECT code FROM partners WHERE code = ? OR substr(code, 1, ?) = ?";
            // The trailing dash is part of the compared prefix: for "INS-7" the first 6 characters
            // must be "INS-7-", so "INS-7-2" is found and "INS-70" is not.
            const Args inUseArgs{base, static_cast<std::int64_t>(base.size()) + 1, base + "-"};
            const OnceOnlyAct act{"partners", Value(), "رمز عميل شركة التأمين " + base + " أُعطي مرتين"};
            std::set<std::string> taken;
            for (const Row& r : apartPart.empty() ? queryCondition(g, inUse, inUseArgs, act) : g.query(inUse, inUseArgs))
                taken.insert(r.text("code"));
            std::string code = base;
            // The first try is the plain base; the suffixes start at 2. With "INS-7" and "INS-7-2"
            // taken the code becomes "INS-7-3".
            for (int n = 2; taken.count(code) > 0; ++n) code = base + "-" + std::to_string(n);
            Partner partner;
            partner.code = code;
            partner.name = payer.name;
            partner.kind = "customer";
            partner.is_taxable = true;
            partner.notes = std::string(kPayerPartnerNotes);
            PartnerAccounts partners(&g, context_.ledgerContext());
            payer.partnerId = partners.savePartner(partner, true);
            g.execute("UPDATE payers SET partner_id = ? WHERE id = ?", {*payer.partnerId, *payer.id});
        }, [] {});
    } catch (...) {
        // Without this a failed first save would leave the caller's payer with the id of a row
        // that was rolled back, and the next try would be taken for an update.
        payer = kept;
        throw;
    }
    context_.writeAudit(isNew ? "create" : "update", "payers", payer.id, payer.name);
    return *payer.id;
}

std::int64_t InsuranceStore::saveInsurancePolicy(InsurancePolicy& policy) {
    context_.requirePermission(kInsuranceSetupRight);
    const std::string number = trimmed(policy.policyNo);
    if (number.empty()) throw BusinessRuleError(std::string(kPolicyNoRequired));
    const bool isNew = !policy.id || *policy.id == 0;
    auto emptyAsNull = [](const std::optional<std::string>& date) {
        return date && !trimmed(*date).empty() ? Value(trimmed(*date)) : Value();
    };
    const std::int64_t id = saveRowById(db(), "insurance_policies", policy.id,
                                        {{"payer_id", policy.payerId},
                                         {"policy_no", number},
                                         {"name", trimmed(policy.name)},
                                         {"holder_name", storeOptionalText(trimmedOrNull(policy.holderName))},
                                         {"start_date", emptyAsNull(policy.startDate)},
                                         {"end_date", emptyAsNull(policy.endDate)},
                                         {"is_active", policy.isActive ? 1 : 0}});
    // The id goes back into the caller's record so that saving it a second time updates the same
    // row instead of adding another.
    policy.id = id;
    policy.policyNo = number;
    context_.writeAudit(isNew ? "create" : "update", "insurance_policies", id, number);
    return id;
}

std::int64_t InsuranceStore::savePolicyClass(PolicyClass& policyClass) {
    context_.requirePermission(kInsuranceSetupRight);
    const std::string name = trimmed(policyClass.name);
    if (name.empty()) throw BusinessRuleError(std::string(kClassNameRequired));
    // Written as a negated range so that a share that is not a number is refused as well; 0 and
    // 100 themselves pass.
    if (!(policyClass.copayPct >= 0 && policyClass.copayPct <= 100)) throw BusinessRuleError(std::string(kCopayOutOfRange));
    const bool isNew = !policyClass.id || *policyClass.id == 0;
    const std::int64_t id = saveRowById(db(), "policy_classes", policyClass.id,
                                        {{"policy_id", policyClass.policyId},
                                         {"name", name},
                                         {"copay_pct", policyClass.copayPct},
                                         {"copay_max", policyClass.copayMax},
                                         {"annual_limit", policyClass.annualLimit},
                                         {"auth_over", policyClass.authOver},
                                         {"excluded_categories", joinCategoryList(policyClass.excludedCategories)},
                                         {"auth_categories", joinCategoryList(policyClass.authCategories)}});
    policyClass.id = id;
    policyClass.name = name;
    context_.writeAudit(isNew ? "create" : "update", "policy_classes", id,
                        name + " " + formatNumberTrimmed(policyClass.copayPct) + "%");
    return id;
}

}  // namespace tesvar
