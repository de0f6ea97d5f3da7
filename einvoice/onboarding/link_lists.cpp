#include "einvoice/onboarding/link_lists.h"

#include <exception>

#include "einvoice/signing/certificate_fields.h"
#include "einvoice/signing/xades_signature.h"

namespace tesvar {

namespace {

constexpr const char* kSentStatuses = "('accepted', 'reported_with_warnings', 'cleared')";

std::string joinAnd(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " AND ") + p;
    return out;
}

}  // namespace

bool isSentZatcaStatus(std::string_view status) {
    return status == "accepted" || status == "reported_with_warnings" || status == "cleared";
}

SubmissionStatusLabel submissionStatusLabel(const std::optional<std::string>& status) {
    const std::string s = status.value_or("");
    if (s == "accepted" || s == "cleared") return {"أُرسلت", "#1B6E4B"};
    if (s == "reported_with_warnings") return {"أُرسلت بملاحظات", "#8A6A1F"};
    if (s == "rejected") return {"مرفوضة", "#9A3B2E"};
    if (s == "failed") return {"لم تُرسل", "#8A6A1F"};
    return {"بانتظار الإرسال", "#5B6672"};
}

Rows listPeriodInvoices(DataGateway& db, const std::optional<std::string>& from, int limit,
                        const std::optional<bool>& sent, const std::optional<std::string>& to) {
    std::vector<std::string> conditions = {"i.kind IN ('sale', 'sale_return')"};
    Args args;
    if (from) {
        conditions.emplace_back("i.doc_date >= ?");
        args.emplace_back(from->substr(0, 10));
    }
    if (to) {
        conditions.emplace_back("i.doc_date <= ?");
        args.emplace_back(to->substr(0, 10));
    }
    if (sent && *sent) conditions.push_back(std::string("z.status IN ") + kSentStatuses);
    if (sent && !*sent) conditions.emplace_back("(z.status IS NULL OR z.status IN ('ready', 'failed'))");
    args.emplace_back(static_cast<std::int64_t>(limit));
    return db.query("SELECT i.id, i.doc_no, i.doc_date, i.net_total, i.kind, z.status, z.icv, z.response_code, "
                    "z.response_body FROM invoices i LEFT JOIN zatca_docs z ON z.invoice_id = i.id WHERE " +
                        joinAnd(conditions) + " ORDER BY i.doc_date DESC, i.id DESC LIMIT ?",
                    args);
}

int periodInvoiceLimit(const std::optional<std::string>& from, const std::optional<bool>& sent,
                       const std::optional<std::string>& to) {
    return !from && !sent && !to ? 20 : 400;
}

Rows listLinkedDevices(DataGateway& db) {
    return db.query("SELECT device_id, environment, updated_at, CASE WHEN COALESCE(production_cert, '') <> '' THEN 1 "
                    "ELSE 0 END AS has_production FROM zatca_certs WHERE COALESCE(device_id, '') <> '' "
                    "ORDER BY updated_at DESC");
}

bool certificateKeyMatches(const ZatcaCredentials& credentials) {
    const std::string certificate = certificateInUse(credentials);
    if (certificate.empty()) return true;
    try {
        const auto fromCertificate = certificatePublicKeyBytes(certificate);
        if (!fromCertificate) return true;
        const Bytes fromKey = ecPublicPointBytes(parseEcPrivateKeyPem(credentialText(credentials, "private_key")));
        return fromCertificate->size() != fromKey.size() || *fromCertificate == fromKey;
    } catch (const std::exception&) {
        return true;
    }
}

std::optional<std::string> certificateStatusLine(const ZatcaCredentials& credentials) {
    const std::string certificate = certificateInUse(credentials);
    if (certificate.empty()) return std::nullopt;
    const IssuerAndSerial read = certificateIssuerAndSerial(certificate);
    if (read.serial.empty()) return std::string("تعذّرت قراءة الشهادة — ولّد طلباً جديداً وأعد التفعيل");
    std::string line = "المُصدِر: " + read.issuer + " · الرقم التسلسلي: " + read.serial;
    const std::string requestId = credentialText(credentials, "request_id");
    if (!requestId.empty()) line += " · معرّف الطلب: " + requestId;
    return line;
}

std::string environmentLabel(const SettingsMap& settings) {
    const std::string environment = getSetting(settings, "zatca.environment");
    // Unset is production everywhere: the calls, the request and this label.
    if (environment == "production" || environment.empty()) return "الإنتاج (فعلي)";
    if (environment == "simulation") return "المحاكاة";
    return "التجربة (Sandbox) — لا تصلح لفواتير فعلية";
}

RestampResult restampPeriodDocuments(ZatcaService& service, DataGateway& db, const SettingsMap& settings,
                                     const std::optional<std::string>& from, const std::optional<std::string>& to,
                                     const std::function<void()>& repairRejections) {
    RestampResult result;
    if (settingOr(settings, "zatca.phase") != "phase2") {
        result.message = "المرحلة الثانية غير مفعّلة";
        return result;
    }
    const ZatcaReadiness readiness = service.checkZatcaReadiness();
    if (!readiness.ok) {
        result.message = readiness.message;
        return result;
    }
    if (repairRejections) repairRejections();

    std::vector<std::string> conditions = {"i.kind IN ('sale', 'sale_return')",
                                           std::string("COALESCE(z.status, '') NOT IN ") + kSentStatuses, "i.id > ?"};
    const std::string device = service.deviceCode();
    Args fixed;
    if (!device.empty()) {
        conditions.emplace_back("(i.device IS NULL OR i.device = '' OR i.device = ?)");
        conditions.emplace_back("(z.egs IS NULL OR z.egs = ?)");
        fixed.emplace_back(device);
        fixed.emplace_back(device);
    }
    if (from) {
        conditions.emplace_back("i.doc_date >= ?");
        fixed.emplace_back(from->substr(0, 10));
    }
    if (to) {
        conditions.emplace_back("i.doc_date <= ?");
        fixed.emplace_back(to->substr(0, 10));
    }
    const std::string sql = "SELECT i.id, z.qr, z.status, z.xml FROM invoices i LEFT JOIN zatca_docs z ON z.invoice_id = i.id "
                            "WHERE " + joinAnd(conditions) + " ORDER BY i.id ASC LIMIT 500";
    std::int64_t after = 0;
    while (true) {
        Args args = {after};
        args.insert(args.end(), fixed.begin(), fixed.end());
        const Rows rows = db.query(sql, args);
        if (rows.empty()) break;
        for (const Row& row : rows) {
            const std::int64_t id = valueToIntOrZero(row["id"]);
            after = id;
            const std::string status = row.text("status"), xml = row.text("xml"), qr = row.text("qr");
            if (!status.empty() && qrHasSignatureTags(qr) && service.isSignedWithCurrentCertificate(xml)) {
                ++result.unchanged;
                continue;
            }
            try {
                const ZatcaDocRow fresh = service.generateZatcaDocument(id);
                if (qrHasSignatureTags(fresh.at("qr").toText()) && service.isSignedWithCurrentCertificate(fresh.at("xml").toText())) {
                    ++result.prepared;
                    if (!status.empty() && !service.isSignedWithCurrentCertificate(xml)) ++result.restamped;
                } else {
                    ++result.stampFailed;
                }
            } catch (const std::exception&) {
                ++result.unchanged;  // the row stays as it was
            }
        }
        if (rows.size() < 500) break;
    }
    return result;
}

}  // namespace tesvar
