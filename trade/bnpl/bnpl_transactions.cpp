#include "trade/bnpl/bnpl_transactions.h"

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {

const std::vector<std::pair<std::string, std::string>>& bnplStatusLabels() {
    static const std::vector<std::pair<std::string, std::string>> labels{
        {"created", "بانتظار المريض"}, {"authorized", "موافَق عليها"}, {"captured", "محصّلة"},
        {"closed", "ملغاة بعد الموافقة"},          {"rejected", "مرفوضة"},        {"expired", "منتهية"},
        {"cancelled", "ملغاة"}};
    return labels;
}

std::string bnplStatusLabel(const std::string& status) {
    for (const auto& [code, label] : bnplStatusLabels())
        if (code == status) return label;
    return status;
}

BnplSummary loadBnplSummary(DataGateway& gateway) {
    const Rows rows = gateway.query(
        "SELECT SUM(CASE WHEN status = 'captured' THEN captured END) AS captured, SUM(refunded) AS refunded, "
        "SUM(CASE WHEN status = 'authorized' THEN amount END) AS pending, COUNT(CASE WHEN status = 'created' THEN 1 END) "
        "AS waiting FROM bnpl_payments");
    BnplSummary s;
    if (rows.empty()) return s;
    s.captured = rows[0].number("captured");
    s.refunded = rows[0].number("refunded");
    s.pending = rows[0].number("pending");
    s.waiting = rows[0].number("waiting");
    return s;
}

std::vector<BnplPayment> loadBnplPayments(DataGateway& gateway, const std::optional<std::string>& provider,
                                          const std::optional<std::string>& status) {
    std::string where = "1 = 1";
    Args args;
    if (provider) {
        where += " AND b.provider = ?";
        args.emplace_back(*provider);
    }
    if (status) {
        where += " AND b.status = ?";
        args.emplace_back(*status);
    }
    std::vector<BnplPayment> out;
    for (auto& row : gateway.query("SELECT b.*, COALESCE(p.name, b.buyer_name) AS patient_name FROM bnpl_payments b "
                                   "LEFT JOIN patients p ON p.id = b.patient_id WHERE " +
                                       where + " ORDER BY b.id DESC LIMIT 500",
                                   args))
        out.emplace_back(row);
    return out;
}

BnplRowOffers bnplRowOffers(const BnplPayment& p, bool mayAct) {
    BnplRowOffers o;
    if (!mayAct) return o;
    const std::string s = p.status();
    o.refresh = p.orderId() && s != "rejected" && s != "cancelled";
    // A sales invoice's payment whose capture failed after the save is collected here too.
    const bool bound = p.billId() || p.invoiceId();
    o.capture = s == "authorized" && bound;
    o.close = s == "authorized" && !bound;
    o.refund = s == "captured" && toHalalas(p.captured()) - toHalalas(p.refunded()) > 0;
    return o;
}

std::string bnplRowTitle(const BnplPayment& p) {
    return p.buyerName() + " — " + formatAmount(p.amount()) + " — " + bnplProviderLabel(p.provider());
}

std::string bnplRowSubtitle(const BnplPayment& p) {
    std::string created = p.row().text("created_at");
    if (const auto dot = created.find('.'); dot != std::string::npos) created = created.substr(0, dot);
    for (auto& c : created)
        if (c == 'T') c = ' ';
    std::string out = created + " · " + (p.mode() == "qr" ? "رمز QR" : "رابط جوال");
    if (p.billId() || p.invoiceId()) out += " · مفوترة";
    if (p.refunded() > 0) out += " · مسترد " + formatAmount(p.refunded());
    return out;
}

}  // namespace tesvar
