#include "health/clinic/patient_store.h"

#include <cctype>
#include <chrono>
#include <limits>
#include <map>
#include <set>

#include "accounting/common/amounts.h"
#include "accounting/vouchers/invoice_settlement.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/statement_builders.h"
#include "database/schema/text_indexes.h"
#include "database/sync/synced_database.h"
#include "health/clinic/patient_row.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {
namespace {

std::optional<std::string> patientTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// Whether the gateway works on its device copy alone, where no number can be checked against the others.
bool patientStoreOffline(DataGateway& gateway) {
    const auto* synced = dynamic_cast<SyncedDatabase*>(&gateway);
    return synced && !synced->online();
}

std::string patientTemporaryFileNo() {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return "tmp-" + std::to_string(micros);
}

// "%…%" with the LIKE wildcards of the typed text taken literally (ESCAPE '\').
std::string patientLikePattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('%');
    return out;
}

// The text as one phrase of the patients' text index, its quotes doubled: taken literally, as LIKE takes it.
std::string patientTextIndexPhrase(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace

// Whether LIKE's letter case cannot matter for the text: only Arabic script (which has no case), digits,
// spaces and signs. "%text%" then holds exactly where the text itself occurs, which instr finds without
// LIKE's character-by-character walk.
bool patientTextHasNoCase(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (std::isalpha(c)) return false;
            ++i;
            continue;
        }
        const std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (n == 0 || i + n > text.size()) return false;
        char32_t point = c & (n == 2 ? 0x1F : 0x0F);
        for (std::size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const bool arabic = (point >= 0x0600 && point <= 0x06FF) || (point >= 0x0750 && point <= 0x077F) ||
                            (point >= 0x08A0 && point <= 0x08FF) || (point >= 0xFB50 && point <= 0xFDFF) ||
                            (point >= 0xFE70 && point <= 0xFEFF);
        if (!arabic) return false;
        i += n;
    }
    return true;
}

namespace {

// The series of the file numbers drawn online (offline a file is numbered "P" + its id).
constexpr std::string_view kPatientFileSequence = "patient_file";

// From this many files named by the text index on, the search walks the names in order instead.
constexpr std::int64_t kPatientIndexWalkFrom = 2000;

// What the search's own comparisons ask of a file's row: the text in its mobile, name or English name.
const std::string kPatientHolds = "mobile LIKE ? ESCAPE '\\' OR name LIKE ? ESCAPE '\\' OR name_en LIKE ? ESCAPE '\\'";

}  // namespace

ValueMap coverageToRow(const PatientCoverage& c) {
    return ValueMap{{"patient_id", c.patientId},
                    {"payer_id", c.payerId},
                    {"policy_id", c.policyId},
                    {"class_id", c.classId},
                    {"member_no", trimmed(c.memberNo)},
                    {"relation", c.relation},
                    {"subscriber_name", c.subscriberName},
                    {"subscriber_id_no", c.subscriberIdNo},
                    {"start_date", c.startDate},
                    {"expiry_date", c.expiryDate},
                    {"is_primary", c.isPrimary ? 1 : 0},
                    {"is_active", c.isActive ? 1 : 0}};
}

PatientStore::PatientStore(HealthContext context) : context_(std::move(context)) { context_.db(); }

void PatientStore::requireEdit() const {
    if (!context_.allowed(kPatientsEditRight)) throw BusinessRuleError(std::string(kPatientEditRefused));
}

std::optional<Patient> PatientStore::getPatientById(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM patients WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return patientFromRow(rows.front());
}

std::string PatientStore::nextPatientFileNo() {
    // Only numbers made of digits alone count: "2024-17" or "99999X" must not move the sequence.
    const auto largest = queryScalar(db(),
                                     "SELECT MAX(CAST(file_no AS INTEGER)) FROM patients "
                                     "WHERE file_no <> '' AND file_no NOT GLOB '*[^0-9]*' AND LENGTH(file_no) <= 18");
    const std::int64_t top = largest ? toIntOrZero(*largest) : 0;
    // The number comes from the file series, which steps over the numbers already on file (typed, or from
    // before the series): two desks drawing at once take two numbers, and on the data server the draw is
    // part of the checked commit of the save.
    return DocumentNumbering(db(), SettingsMap{}).nextDocumentNumberAtLeast(kPatientFileSequence, top < 1000 ? 1001 : top + 1);
}

std::int64_t PatientStore::savePatient(Patient& patient) {
    requireEdit();
    if (trimmed(patient.name).empty()) throw BusinessRuleError(std::string(kPatientNameRequired));

    const Patient kept = patient;
    const bool isNew = !patient.id || *patient.id == 0;
    DataGateway& g = db();
    const std::string typedFileNo = trimmed(patient.fileNo);
    const bool numbered = typedFileNo.empty();
    const std::optional<std::string> idNo = patientTrimmedOrNone(patient.idNo);
    const std::string idKey = idNo ? normalizeIdentifier(*idNo) : std::string();

    auto attempt = [&] {
        g.transaction([&] {
            patient = kept;
            const std::int64_t self = isNew ? 0 : *kept.id;
            if (!idKey.empty()) {
                // The exact stored form meets the index; stored forms with anything but ASCII digits are
                // few (passports, typed dashes or Arabic digits) and are compared normalised here.
                const Rows others = g.query(
                    "SELECT id_no FROM patients WHERE id <> ? AND (id_no = ? OR id_no GLOB '*[^0-9]*')", {self, idKey});
                for (const Row& r : others)
                    if (normalizeIdentifier(r.text("id_no")) == idKey) throw BusinessRuleError(std::string(kPatientIdTaken));
            }
            patient.idNo = idNo;
            bool temporary = false;
            if (!numbered) {
                patient.fileNo = typedFileNo;
                if (queryInt(g, "SELECT COUNT(*) FROM patients WHERE file_no = ? AND id <> ?", {typedFileNo, self}) > 0)
                    throw BusinessRuleError(std::string(kPatientFileNoTaken));
            } else if (isNew && patientStoreOffline(g)) {
                patient.fileNo = patientTemporaryFileNo();
                temporary = true;
            } else {
                patient.fileNo = nextPatientFileNo();
            }
            if (!patientTrimmedOrNone(patient.englishName)) {
                const std::string latin = transliterateArabicName(patient.name);
                patient.englishName = latin.empty() ? std::nullopt : std::optional<std::string>(latin);
            }
            ValueMap row = patientToRow(patient);
            if (isNew) row.emplace_back("created_at", context_.nowText());
            patient.id = saveRowById(g, "patients", isNew ? std::nullopt : kept.id, row);
            if (temporary) {
                patient.fileNo = "P" + std::to_string(*patient.id);
                g.execute("UPDATE patients SET file_no = ? WHERE id = ?", {patient.fileNo, *patient.id});
            }
        });
    };
    try {
        try {
            attempt();
        } catch (const DbException&) {
            // Another device drew the same number between our read and our insert: draw it once more.
            // Anything else (or a second clash) is the error it is.
            const std::string tried = patient.fileNo;
            if (!numbered || tried.empty() || tried.rfind("tmp-", 0) == 0 ||
                queryInt(g, "SELECT COUNT(*) FROM patients WHERE file_no = ?", {tried}) == 0)
                throw;
            attempt();
        }
    } catch (...) {
        patient = kept;
        throw;
    }
    context_.writeAudit(isNew ? "create" : "update", "patients", patient.id, patient.fileNo);
    return *patient.id;
}

namespace {

// What the file's own comparisons keep of the candidates, by name. The unary "+" keeps each form on its own
// path: the names' walk does not turn to reading the named files by their ids, nor the read by ids to
// walking every active name for the order.
std::string patientSearchAmong(const std::string& candidates, bool walkNames) {
    return std::string("SELECT * FROM patients WHERE ") +
           (walkNames ? "+id IN (" + candidates + ") AND is_active = 1 " : "id IN (" + candidates + ") AND +is_active = 1 ") +
           "AND file_no IS NOT ? AND id_no IS NOT ? AND (" + kPatientHolds + ") ORDER BY name, id LIMIT ?";
}

// The statement for a file whose list keeps no texts (a device's copy from before they were kept): the listed
// files are compared by their own rows, with the arguments (phrase, pattern ×3, text, text, pattern ×3, limit).
std::string patientTextSearchSqlOverRows(bool walkNames, bool caseless) {
    static const std::string occurs = "instr(mobile, ?) > 0 OR instr(name, ?) > 0 OR instr(name_en, ?) > 0";
    return patientSearchAmong(textIndexCandidates(TextIndex::patients, caseless ? occurs : kPatientHolds), walkNames);
}

}  // namespace

std::string patientTextSearchSql(bool walkNames, bool caseless) {
    // The same comparison decides for the index's candidates and, inside the candidates, for the files still
    // listed for it, over the text the list keeps for each (what any of the three columns holds, it holds):
    // a long list is compared once, without reading the files' rows, and only the few holding the text are
    // read again.
    return patientSearchAmong(patientTextIndexCandidates(caseless ? "instr(texts, ?) > 0" : "texts LIKE ? ESCAPE '\\'"),
                              walkNames);
}

std::vector<Patient> PatientStore::searchPatients(std::string_view text, int limit) {
    const std::string t = trimmed(text);
    Rows rows;
    if (t.empty()) {
        rows = db().query("SELECT * FROM patients WHERE is_active = 1 ORDER BY id DESC LIMIT ?", {limit});
    } else if (utf8::length(t) >= 3 && catchUpTextIndex(db(), TextIndex::patients)) {
        // The exact file or identity numbers first, then the names and mobiles holding the text, each part by
        // name: the text index names the candidates (trigrams, so three characters at least) and the same
        // LIKE comparisons as below decide. "+": the numbers are looked up, not sought along the names.
        rows = db().query(
            "SELECT * FROM patients WHERE +is_active = 1 AND (file_no = ? OR id_no = ?) ORDER BY name, id LIMIT ?",
            {t, t, limit});
        const int left = limit < 0 ? -1 : limit - static_cast<int>(rows.size());
        if (left != 0) {
            const Value phrase = patientTextIndexPhrase(t);
            // A word shared by many files (a family name) is answered by walking the files in name order
            // until the page is full; a rarer text by reading the few files the index names.
            const bool many = queryInt(db(), "SELECT COUNT(*) FROM (SELECT 1 FROM search_patients WHERE search_patients MATCH ? LIMIT ?)",
                                       {phrase, kPatientIndexWalkFrom}) >= kPatientIndexWalkFrom;
            const std::string like = patientLikePattern(t);
            const bool caseless = patientTextHasNoCase(t);
            const Value listed = caseless ? Value(t) : Value(like);
            Rows more;
            try {
                more = db().query(patientTextSearchSql(many, caseless), {phrase, listed, t, t, like, like, like, left});
            } catch (const ServerUnreachableException&) {
                throw;
            } catch (const OfflineSwitchException&) {
                throw;
            } catch (const DbException&) {
                // A file whose list keeps no texts yet (a device's copy from before they were kept): the listed
                // files are compared by their own rows. Whatever else failed fails here again.
                more = db().query(patientTextSearchSqlOverRows(many, caseless),
                                  {phrase, listed, listed, listed, t, t, like, like, like, left});
            }
            rows.insert(rows.end(), more.begin(), more.end());
        }
    } else {
        const std::string like = patientLikePattern(t);
        rows = db().query(
            "SELECT * FROM patients WHERE is_active = 1 AND (file_no = ? OR id_no = ? OR mobile LIKE ? ESCAPE '\\' "
            "OR name LIKE ? ESCAPE '\\' OR name_en LIKE ? ESCAPE '\\') "
            "ORDER BY CASE WHEN file_no = ? OR id_no = ? THEN 0 ELSE 1 END, name, id LIMIT ?",
            {t, t, like, like, like, t, t, limit});
    }
    std::vector<Patient> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(patientFromRow(r));
    return out;
}

double PatientStore::patientOutstandingBalance(std::int64_t patientId) {
    const Rows invoices = db().query(
        "SELECT i.id, p.account_id FROM clinic_bills b JOIN invoices i ON i.id = b.patient_invoice_id "
        "LEFT JOIN partners p ON p.id = i.partner_id WHERE b.patient_id = ? AND i.status <> 'cancelled'",
        {patientId});
    std::map<std::int64_t, std::set<std::int64_t>> byAccount;
    for (const Row& r : invoices)
        if (!r["account_id"].isNull()) byAccount[r.integer("account_id")].insert(r.integer("id"));
    std::int64_t halalas = 0;
    for (const auto& [account, ids] : byAccount)
        for (const Row& open : listCreditInvoices(db(), false, account))
            if (ids.count(open.integer("id"))) halalas += toHalalas(open.number("remaining"));
    return fromHalalas(halalas);
}

Rows PatientStore::listPatientVisits(std::int64_t patientId) {
    return db().query(
        "SELECT v.*, d.name AS doctor_name, "
        "(SELECT group_concat(code, '، ') FROM (SELECT code FROM visit_diagnoses WHERE visit_id = v.id ORDER BY id)) AS dx "
        "FROM visits v LEFT JOIN doctors d ON d.id = v.doctor_id WHERE v.patient_id = ? "
        "ORDER BY v.visit_date DESC, v.id DESC",
        {patientId});
}

Rows PatientStore::listPatientLabResults(std::int64_t patientId) {
    return db().query(
        "SELECT v.visit_date, sc.name AS service_name, t.name AS test_name, r.value, r.flag, r.unit, r.ref_range "
        "FROM lab_results r JOIN lab_samples s ON s.id = r.sample_id JOIN visits v ON v.id = s.visit_id "
        "JOIN lab_tests t ON t.id = r.test_id LEFT JOIN visit_orders o ON o.id = s.order_id "
        "LEFT JOIN service_catalog sc ON sc.id = o.service_id "
        "WHERE v.patient_id = ? AND s.status = 'verified' ORDER BY v.visit_date DESC, s.id, t.seq, r.id",
        {patientId});
}

std::vector<PatientCoverage> PatientStore::listPatientCoverages(std::int64_t patientId, bool activeOnly) {
    return InsuranceStore(context_).listPatientCoverages(patientId, activeOnly);
}

std::int64_t PatientStore::savePatientCoverage(PatientCoverage& card) {
    requireEdit();
    if (trimmed(card.memberNo).empty()) throw BusinessRuleError(std::string(kMemberNoRequired));
    if (card.startDate && card.expiryDate && !card.startDate->empty() && !card.expiryDate->empty() &&
        *card.expiryDate < *card.startDate)
        throw BusinessRuleError(std::string(kExpiryBeforeStart));
    const bool isNew = !card.id || *card.id == 0;
    DataGateway& g = db();
    const std::int64_t id = g.transaction([&] {
        if (card.isPrimary)
            g.execute("UPDATE patient_coverages SET is_primary = 0 WHERE patient_id = ? AND id <> ?",
                      {card.patientId, isNew ? std::int64_t{0} : *card.id});
        return saveRowById(g, "patient_coverages", isNew ? std::nullopt : card.id, coverageToRow(card));
    });
    card.id = id;
    context_.writeAudit(isNew ? "create" : "update", "patient_coverages", id, std::to_string(card.patientId));
    return id;
}

}  // namespace tesvar
