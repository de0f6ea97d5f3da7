/*
 * Reads and writes the umr_pilgrims and umr_documents tables through the gateway taken from the
 * context at construction. Reads go straight to the gateway. The writing methods first test the
 * right, then check their input where a check applies, then change the rows and write the audit
 * entry last, so a call that throws on the way leaves no entry. savePilgrim turns loose form
 * values into one normalized row, while document rows are added and deleted on their own against a
 * pilgrim id that is already known.
 */
#include "umrah/pilgrims/pilgrim_repository.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/text_indexes.h"
#include "umrah/common/umrah_codes.h"

namespace tesvar {

using namespace umrah_values;

namespace {
// Tested again by each write here. PilgrimsScreenState asks for the same name to decide whether a
// row opens, so the two must stay equal.
constexpr std::string_view kPilgrimsRight = "umrah.pilgrims";
}

// Trimming and upper-casing run first, then the loop drops the inner spaces: " a12 345 " becomes
// "A12345". Text of spaces alone gives an empty string, which savePilgrim stores as null and
// leaves out of the duplicate check.
std::string normalizePassport(std::string_view text) {
    std::string out;
    for (char c : utf8::asciiUpper(utf8::trim(text)))
        if (c != ' ') out += c;
    return out;
}

// db_ is a reference obtained from context_, not from the moved-from parameter. This relies on
// context_ being declared before db_ in the class, since members are initialized in declaration
// order.
PilgrimRepository::PilgrimRepository(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

Rows PilgrimRepository::searchPilgrims(std::string_view text, int limit) {
    std::string sql =
        "SELECT u.*, m.name AS mahram_name, a.name AS agent_name FROM umr_pilgrims u "
        "LEFT JOIN umr_pilgrims m ON m.id = u.mahram_id LEFT JOIN umr_agents a ON a.id = u.agent_id";
    Args args;
    // Blank text counts as no search: the WHERE clause is left out and the newest pilgrims are
    // listed up to the limit.
    const std::string trimmed(utf8::trim(text));
    if (!trimmed.empty()) {
        // Three characters or more without LIKE's own wildcards: the pilgrims' text index names the candidates
        // (a passport number that matches one pilgrim is not compared with every other), and the same LIKE
        // comparisons decide.
        const bool indexed = utf8::length(trimmed) >= 3 && trimmed.find_first_of("%_") == std::string::npos &&
                             catchUpTextIndex(db_, TextIndex::pilgrims);
        // The same comparisons pick, in one pass, the pilgrims still listed for the index.
        static const char* const holds =
            "name LIKE ? OR name_en LIKE ? OR file_no LIKE ? OR passport_no LIKE ? OR id_no LIKE ? OR mobile LIKE ?";
        sql += " WHERE ";
        if (indexed) {
            // Narrows the rows by id first; the LIKE comparisons added below still run on what is
            // left, so both paths accept a pilgrim by the same rule.
            sql += "u.id IN (" + textIndexCandidates(TextIndex::pilgrims, holds) + ") AND ";
            // The typed text becomes one quoted phrase, with each quote inside it doubled: ab"c is
            // bound as "ab""c". Without the doubling, a typed quote would end the phrase early.
            std::string phrase = "\"";
            for (char c : trimmed) {
                if (c == '"') phrase += '"';
                phrase += c;
            }
            // Placeholders take their values by position, so the phrase goes first, the six
            // patterns for `holds` next and the six for the outer comparison after them. With the
            // limit, an indexed search binds 14 values and a plain one 7. A column added to either
            // comparison needs its loop count changed too.
            args.emplace_back(phrase + "\"");
            for (int i = 0; i < 6; ++i) args.emplace_back("%" + trimmed + "%");
        }
        // The parentheses keep the OR chain together; without them the AND before it would bind to
        // the name comparison alone.
        sql += "(u.name LIKE ? OR u.name_en LIKE ? OR u.file_no LIKE ? OR u.passport_no LIKE ? OR u.id_no LIKE ? "
               "OR u.mobile LIKE ?)";
        for (int i = 0; i < 6; ++i) args.emplace_back("%" + trimmed + "%");
    }
    sql += " ORDER BY u.id DESC LIMIT ?";
    // Bound last because LIMIT is the last placeholder. Zero or a negative limit falls back to
    // 300.
    args.emplace_back(static_cast<std::int64_t>(limit > 0 ? limit : kDefaultLimit));
    return db_.query(sql, args);
}

std::optional<Row> PilgrimRepository::getPilgrim(std::int64_t id) {
    Rows rows = db_.query("SELECT * FROM umr_pilgrims WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Unlike getPilgrim, a missing pilgrim cannot be told apart here from one whose stored name is
// empty.
std::string PilgrimRepository::pilgrimName(std::int64_t id) {
    const auto name = queryScalar(db_, "SELECT name FROM umr_pilgrims WHERE id = ?", {id});
    return name ? name->toText() : std::string();
}

// Creates a pilgrim when id is none and updates that pilgrim otherwise, returning the row's id in
// both cases. Input errors are thrown before the transaction opens; the duplicate passport is the
// one refusal raised inside it.
std::int64_t PilgrimRepository::savePilgrim(const UmrahInput& values, std::optional<std::int64_t> id) {
    context_.requireRight(kPilgrimsRight);
    const Value name = trimmed(values, "name");
    if (name.isNull()) throw UmrahError("اسم المعتمر مطلوب");
    const std::string passport = normalizePassport(get(values, "passport_no").toText());
    const Value mahram = optionalId(values, "mahram_id");
    // Tested for an existing pilgrim alone: a new one has no id yet that could have been chosen as
    // its own mahram.
    if (id && !mahram.isNull() && mahram.intValue() == *id) throw UmrahError("لا يكون المعتمر محرم نفسه");

    const Value nameEn = trimmed(values, "name_en");
    const Value idType = trimmed(values, "id_type");
    const Value idNoText = trimmed(values, "id_no");
    // Stays null when the field is blank, and also when normalizing leaves no text, so an empty
    // string is not stored as an identity number.
    Value idNo;
    if (!idNoText.isNull()) {
        std::string normal = normalizeIdentifier(idNoText.textValue());
        if (!normal.empty()) idNo = std::move(normal);
    }
    // The same column list serves insert and update. The relation is kept only beside a mahram:
    // the editor sends "husband" by default even when none is chosen, and that value is dropped
    // here.
    UmrahRow row = {{"name", name},
                    {"name_en", nameEn.isNull() ? Value() : Value(utf8::asciiUpper(nameEn.textValue()))},
                    {"gender", trimmed(values, "gender")},
                    {"birth_date", trimmed(values, "birth_date")},
                    {"nationality", trimmed(values, "nationality")},
                    {"id_type", idType.isNull() ? Value("national") : idType},
                    {"id_no", idNo},
                    {"passport_no", passport.empty() ? Value() : Value(passport)},
                    {"passport_issue", trimmed(values, "passport_issue")},
                    {"passport_expiry", trimmed(values, "passport_expiry")},
                    {"mobile", trimmed(values, "mobile")},
                    {"email", trimmed(values, "email")},
                    {"city", trimmed(values, "city")},
                    {"mahram_id", mahram},
                    {"mahram_relation", mahram.isNull() ? Value() : trimmed(values, "mahram_relation")},
                    {"vaccine_date", trimmed(values, "vaccine_date")},
                    {"agent_id", optionalId(values, "agent_id")},
                    {"partner_id", optionalId(values, "partner_id")},
                    {"notes", trimmed(values, "notes")}};
    // Added for a new pilgrim only, so later saves keep the first creation time.
    if (!id) row.emplace_back("created_at", context_.clock.nowSeconds());

    // The duplicate check reads inside the writing transaction: two saves of one passport at once meet there
    // (the second waits for the first on a file and is refused by the server's check of its read on the data
    // server), and a new row never stays without its file number.
    const std::int64_t saved = db_.transaction(
        [&] {
            // An update leaves its own row out of the count, otherwise saving a pilgrim with an
            // unchanged passport would be refused. A new pilgrim compares against 0 instead.
            // Pilgrims without a passport skip the check, so many of them can exist.
            if (!passport.empty() &&
                queryInt(db_, "SELECT COUNT(*) FROM umr_pilgrims WHERE passport_no = ? AND id <> ?",
                         {passport, id.value_or(0)}) > 0)
                throw UmrahError("الجواز " + passport + " مسجّل لمعتمر آخر");
            const std::int64_t rowId = saveUmrahRow(db_, "umr_pilgrims", id, row);
            // The file number is derived from the row id, which is known only after the insert,
            // hence the second statement. Updates do not touch it.
            if (!id) db_.execute("UPDATE umr_pilgrims SET file_no = ? WHERE id = ?", {pilgrimFileNumber(rowId), rowId});
            return rowId;
        },
        [] {});
    // Reached only when the transaction returned without throwing, so a refused passport is not
    // audited as a save.
    context_.writeAudit(id ? "update" : "create", "umr_pilgrims", saved);
    return saved;
}

Rows PilgrimRepository::listPilgrimDocuments(std::int64_t pilgrimId) {
    return db_.query("SELECT * FROM umr_documents WHERE pilgrim_id = ? ORDER BY id", {pilgrimId});
}

// Several rows of one kind collapse into one entry, which is why addPilgrimDocument can insert
// without looking for an earlier row.
std::set<std::string> PilgrimRepository::receivedDocumentKinds(std::int64_t pilgrimId) {
    std::set<std::string> kinds;
    for (const Row& r : db_.query("SELECT DISTINCT kind FROM umr_documents WHERE pilgrim_id = ?", {pilgrimId}))
        kinds.insert(r.text("kind"));
    return kinds;
}

// Adds a row marked as received, with the file path, expiry and note left null. The kind must be
// in the document vocabulary; an unknown one throws before anything is written.
void PilgrimRepository::addPilgrimDocument(std::int64_t pilgrimId, std::string_view kind) {
    context_.requireRight(kPilgrimsRight);
    if (!umrahHasCode(umrahDocumentKinds(), kind)) throw UmrahError("نوع مستند غير معروف");
    db_.execute(
        "INSERT INTO umr_documents (pilgrim_id, kind, received, file_path, expiry, note, at) VALUES (?, ?, 1, ?, ?, ?, ?)",
        {pilgrimId, kind, Value(), Value(), Value(), context_.clock.nowSeconds()});
    context_.writeAudit("document", "umr_pilgrims", pilgrimId, kind);
}

// The kind is not tested against the vocabulary here, so rows of a kind that has since left it can
// still be deleted. When no row matches, nothing is deleted but the audit entry is still written.
void PilgrimRepository::removePilgrimDocument(std::int64_t pilgrimId, std::string_view kind) {
    context_.requireRight(kPilgrimsRight);
    db_.execute("DELETE FROM umr_documents WHERE pilgrim_id = ? AND kind = ?", {pilgrimId, kind});
    context_.writeAudit("document_removed", "umr_pilgrims", pilgrimId, kind);
}

}  // namespace tesvar
