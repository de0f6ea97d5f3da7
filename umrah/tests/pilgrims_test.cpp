// The pilgrims register on a real company file: passports stored one way and held by one pilgrim, file
// numbers written with their row, the mahram and agent rules, the document checklist, the search, the right
// every write re-tests, and no personal data in the audit rows or the program log.

#include <gtest/gtest.h>

#include "access/audit/audit_log.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/text_indexes.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/pilgrims/pilgrim_repository.h"
#include "umrah/pilgrims/pilgrim_rows.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::UmrahFixture;
using testing::expectRefused;

// Reads the stored row straight from the table, past the repository, so the tests check what was
// written and not what a search returns. The id must exist, since the first row is taken without a
// check.
Row pilgrimRow(UmrahFixture& f, std::int64_t id) {
    return f.db().query("SELECT * FROM umr_pilgrims WHERE id = ?", {id}).front();
}

TEST(Pilgrims, PassportIsStoredOneWayAndHeldByOnePilgrim) {
    UmrahFixture f;
    PilgrimRepository repo(f.context());
    // Blanks are removed inside the number as well as around it, and letters become capitals: " ab
    // 12 3 " is stored as AB123.
    const std::int64_t first = repo.savePilgrim({{"name", "أحمد"}, {"passport_no", " ab 12 3 "}}, std::nullopt);
    EXPECT_EQ(pilgrimRow(f, first).text("passport_no"), "AB123");
    // Each spelling is brought to the stored form before it is compared, so all four clash with
    // the first pilgrim. The message shows the stored form, not what was typed.
    for (const char* typed : {"AB123", "ab123", "A B 1 2 3", " ab 12 3"})
        expectRefused(f, [&] { repo.savePilgrim({{"name", "سعيد"}, {"passport_no", typed}}, std::nullopt); },
                      "الجواز AB123 مسجّل لمعتمر آخر");
    // The duplicate check leaves out the pilgrim being saved. Without that, no pilgrim with a
    // passport could be edited.
    EXPECT_EQ(repo.savePilgrim({{"name", "أحمد علي"}, {"passport_no", "ab123"}}, first), first);  // its own passport
    // A blank passport and a missing one are both stored as NULL. An empty string would make the
    // second pilgrim without a passport a duplicate of the first.
    repo.savePilgrim({{"name", "بلا جواز 1"}, {"passport_no", "  "}}, std::nullopt);
    repo.savePilgrim({{"name", "بلا جواز 2"}}, std::nullopt);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM umr_pilgrims WHERE passport_no IS NULL"), 2);
}

TEST(Pilgrims, NewFileGetsItsNumberInTheSameTransaction) {
    UmrahFixture f;
    PilgrimRepository repo(f.context());
    // SQLite keeps the last AUTOINCREMENT id of a table in sqlite_sequence, and the row may not
    // exist before the first insert. It is therefore added if absent and then set to 41, so the
    // next pilgrim gets id 42 and the number UM-00042. An id other than 1 shows that the file
    // number follows the id.
    f.db().execute("INSERT INTO sqlite_sequence (name, seq) SELECT 'umr_pilgrims', 41 "
                   "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'umr_pilgrims')");
    f.db().execute("UPDATE sqlite_sequence SET seq = 41 WHERE name = 'umr_pilgrims'");
    const std::int64_t id = repo.savePilgrim({{"name", "أحمد"}}, std::nullopt);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(pilgrimRow(f, id).text("file_no"), "UM-00042");

    // The file number is made from the id, so it is written by an update after the insert. The
    // trigger fails that second step, when the pilgrim's row is already in the table, and only a
    // shared transaction can take the row back out.
    f.db().execute("CREATE TRIGGER refuse_file_no BEFORE UPDATE OF file_no ON umr_pilgrims "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::string before = f.company().dump();
    EXPECT_THROW(repo.savePilgrim({{"name", "سعيد"}}, std::nullopt), DbException);
    EXPECT_EQ(f.company().dump(), before);  // no pilgrim without its number
}

TEST(Pilgrims, FieldsAreNormalisedAndAnUpdateKeepsTheFileNumber) {
    UmrahFixture f;
    PilgrimRepository repo(f.context());
    const std::int64_t agent = f.addAgent("وكيل");
    const std::int64_t other = f.addPilgrim("محرم");
    // Values are given untidy on purpose. Arabic digits become Latin ones and the hyphen and
    // blanks go, so the id number is stored as 1012345678. The Latin name becomes capitals, texts
    // are trimmed and an empty email becomes NULL.
    const std::int64_t id = repo.savePilgrim({{"name", " فاطمة "},
                                              {"name_en", " fatima ali "},
                                              {"id_no", " ١٠١٢-٣٤٥ ٦٧٨ "},
                                              {"gender", "female"},
                                              {"mahram_id", other},
                                              {"mahram_relation", "husband"},
                                              {"agent_id", agent},
                                              {"partner_id", 5},
                                              {"mobile", " 0555 "},
                                              {"email", ""}},
                                             std::nullopt);
    Row row = pilgrimRow(f, id);
    EXPECT_EQ(row.text("name"), "فاطمة");
    EXPECT_EQ(row.text("name_en"), "FATIMA ALI");
    EXPECT_EQ(row.text("id_no"), "1012345678");
    // No id_type was passed, so this is the value the repository fills in.
    EXPECT_EQ(row.text("id_type"), "national");
    EXPECT_EQ(row["mahram_id"].intValue(), other);
    EXPECT_EQ(row.text("mahram_relation"), "husband");
    EXPECT_EQ(row["agent_id"].intValue(), agent);
    EXPECT_EQ(row.text("mobile"), "0555");
    EXPECT_TRUE(row["email"].isNull());
    const std::string fileNo = row.text("file_no"), createdAt = row.text("created_at");

    // The pilgrim is made inactive and the clock moved on before the update, so a save that reset
    // is_active or rewrote created_at would be caught below.
    f.db().execute("UPDATE umr_pilgrims SET is_active = 0 WHERE id = ?", {id});
    f.now = "2025-03-11T10:00:00";
    // No mahram any more: the relation goes with it; "— مباشر —" clears the agent.
    repo.savePilgrim({{"name", "فاطمة"}, {"mahram_relation", "husband"}, {"agent_id", Value()}}, id);
    // The update passed no mahram_id at all, and the stored one is cleared, not kept. A caller
    // must therefore send the mahram again with each save, or the link is lost. The relation is
    // dropped even though it was passed, because it has no meaning without a mahram.
    row = pilgrimRow(f, id);
    EXPECT_TRUE(row["mahram_id"].isNull());
    EXPECT_TRUE(row["mahram_relation"].isNull());
    EXPECT_TRUE(row["agent_id"].isNull());
    EXPECT_EQ(row.text("file_no"), fileNo);
    EXPECT_EQ(row.text("created_at"), createdAt);
    EXPECT_EQ(row["is_active"].intValue(), 0);

    // The self check needs the id of the pilgrim being saved, so it is tried on an existing
    // pilgrim.
    expectRefused(f, [&] { repo.savePilgrim({{"name", "فاطمة"}, {"mahram_id", id}}, id); }, "لا يكون المعتمر محرم نفسه");
    // The name is tested after trimming, so a single blank counts as missing.
    expectRefused(f, [&] { repo.savePilgrim({{"name", " "}}, std::nullopt); }, "اسم المعتمر مطلوب");
    // Two pilgrims may name each other.
    repo.savePilgrim({{"name", "محرم"}, {"mahram_id", id}}, other);
    // Only a pilgrim naming himself is refused. Completing the pair must not trip a check for
    // cycles.
    repo.savePilgrim({{"name", "فاطمة"}, {"mahram_id", other}}, id);
}

TEST(Pilgrims, DocumentChecklist) {
    UmrahFixture f;
    PilgrimRepository repo(f.context());
    const std::int64_t p = f.addPilgrim("أحمد");
    // The checklist accepts the same kind twice: the repository and the fixture each add a
    // passport, which gives three rows with the photo. The set of received kinds below still holds
    // passport once.
    repo.addPilgrimDocument(p, "passport");
    f.addDocument(p, "passport");
    repo.addPilgrimDocument(p, "photo");
    const Rows docs = repo.listPilgrimDocuments(p);
    ASSERT_EQ(docs.size(), 3u);
    // A document added by kind alone counts as received, with no file attached and with the
    // fixture's clock as its time.
    EXPECT_EQ(docs[0]["received"].intValue(), 1);
    EXPECT_TRUE(docs[0]["file_path"].isNull());
    EXPECT_EQ(docs[0].text("at"), f.now);
    EXPECT_EQ(repo.receivedDocumentKinds(p), (std::set<std::string>{"passport", "photo"}));
    // One removal clears the kind as a whole. If it took a single row, the other passport row
    // would keep the kind in the set.
    repo.removePilgrimDocument(p, "passport");
    EXPECT_EQ(repo.receivedDocumentKinds(p), (std::set<std::string>{"photo"}));
    expectRefused(f, [&] { repo.addPilgrimDocument(p, "selfie"); }, "نوع مستند غير معروف");
}

// The search through the pilgrims' text index against the comparison of every pilgrim, newest first: passports
// by part, Latin case, quotes, typed wildcards (compared as LIKE takes them), short texts, a pilgrim edited
// after the index read it, and a file without the index.
TEST(Pilgrims, TheTextIndexGivesTheRowsOfTheFullComparison) {
    UmrahFixture f;
    DataGateway& db = f.db();
    // The rows go in by plain SQL, past the repository, and the values follow from i so that the
    // matches can be counted. 133 of the 400 names contain the quoted part (i divisible by 3), and
    // 80 pilgrims have no mobile (i divisible by 5), which puts NULL in a searched column.
    db.transaction([&] {
        for (int i = 1; i <= 400; ++i)
            db.execute("INSERT INTO umr_pilgrims (file_no, name, name_en, passport_no, id_no, mobile) VALUES (?, ?, ?, ?, ?, ?)",
                       {"UM-" + std::to_string(100 + i), std::string(i % 3 ? "فاطمة الشهري " : "محمد \"أبو علي\" ") + std::to_string(i),
                        "PILGRIM " + std::to_string(i), "P70" + std::to_string(1000 + i), std::to_string(1000000000 + i),
                        i % 5 ? Value("05" + std::to_string(5000000 + i * 7)) : Value()});
    });
    PilgrimRepository repo(f.context());
    // Gives the ids the repository finds, in its own order, so that a comparison covers the order
    // and the limit as well as the matches.
    auto searched = [&](const std::string& text, int limit) {
        std::vector<std::int64_t> out;
        for (const Row& r : repo.searchPilgrims(text, limit)) out.push_back(r["id"].intValue());
        return out;
    };
    // The reference answer: a plain LIKE over the same six columns, with no index involved. The
    // text is not escaped, so a typed % or _ works as a wildcard here, and the search has to
    // agree.
    auto compared = [&](const std::string& text, int limit) {
        std::vector<std::int64_t> out;
        for (const Row& r : db.query("SELECT id FROM umr_pilgrims WHERE name LIKE ?1 OR name_en LIKE ?1 OR file_no LIKE ?1 "
                                     "OR passport_no LIKE ?1 OR id_no LIKE ?1 OR mobile LIKE ?1 ORDER BY id DESC LIMIT ?2",
                                     {"%" + text + "%", limit}))
            out.push_back(r.integer("id"));
        return out;
    };
    // rows is the number expected after the limit. "39" gives 32: 14 pilgrims by their own number,
    // 10 more by file number (UM-390 to UM-399) and 8 more by mobile. "%399" gives 3: pilgrim 399,
    // pilgrim 299 with file number UM-399, and pilgrim 57, whose mobile ends in 399. "05500" is in
    // all 320 mobiles and is cut to 300.
    const struct {
        std::string text;
        int limit;
        std::size_t rows;
    } cases[] = {
        {"P701234", 300, 1},  {"P701399", 300, 1}, {"p7013", 300, 100}, {"فاطمة الشه", 50, 50},
        {"\"أبو علي\"", 300, 133}, {"pilgrim 40", 300, 2}, {"1000000399", 300, 1}, {"UM-3", 300, 100},
        {"P70_399", 300, 1},  {"%399", 300, 3},     {"39", 300, 32},     {"zzzz", 300, 0},
        {"05500", 300, 300},  {"5002793", 300, 1},  {"P7015", 300, 0},
    };
    // While the background work takes the list in, the searches leave every pilgrim on it and find them all
    // the same, from the one pass over the listed pilgrims.
    setTextIndexUpkeepCheck([&db](const DataGateway& g) { return &g == &db; });
    for (const auto& c : cases) EXPECT_EQ(searched(c.text, c.limit), compared(c.text, c.limit)) << c.text << ", all waiting";
    setTextIndexUpkeepCheck({});
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_pilgrims_pending"), 400) << "no search took a slice";
    // The same cases again, now with the searches allowed to work off the waiting list. The fixed
    // counts matter because two empty lists would also compare equal.
    for (const auto& c : cases) {
        EXPECT_EQ(searched(c.text, c.limit), compared(c.text, c.limit)) << c.text;
        EXPECT_EQ(searched(c.text, c.limit).size(), c.rows) << c.text;
    }
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_pilgrims_pending"), 0) << "the search caught the index up";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM search_pilgrims"), 400);
    // The ids run from 1, so id 7 is the pilgrim with P701007. The edit comes after the index was
    // filled: the new passport must be found at once, and the old one must give what the table
    // gives, which is nothing.
    db.execute("UPDATE umr_pilgrims SET passport_no = 'A9988776' WHERE id = 7");
    EXPECT_EQ(searched("9988776", 300), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(searched("P701007", 300), compared("P701007", 300));
    // Without its index table the search must fall back to comparing the rows, with the same
    // answers and no error.
    db.execute("DROP TABLE search_pilgrims");
    for (const auto& c : cases) EXPECT_EQ(searched(c.text, c.limit), compared(c.text, c.limit)) << c.text;
}

TEST(Pilgrims, SearchMatchesAnyOfSixColumnsNewestFirst) {
    UmrahFixture f;
    PilgrimRepository repo(f.context());
    const std::int64_t agent = f.addAgent("وكيل النور");
    // The three pilgrims are saved in a fixed order, so newest first means c, b, a. Each has a
    // value of its own in a different column, which lets the searches below tell the columns
    // apart.
    const std::int64_t a = repo.savePilgrim({{"name", "أحمد"}, {"passport_no", "P111"}, {"agent_id", agent}}, std::nullopt);
    const std::int64_t b = repo.savePilgrim({{"name", "سعيد"}, {"mobile", "0555123"}, {"mahram_id", a}}, std::nullopt);
    const std::int64_t c = repo.savePilgrim({{"name", "خالد"}, {"name_en", "khalid"}, {"id_no", "299"}}, std::nullopt);
    const auto ids = [](const Rows& rows) {
        std::vector<std::int64_t> out;
        for (const Row& r : rows) out.push_back(r["id"].intValue());
        return out;
    };
    // An empty text is not a filter: it lists the pilgrims, still newest first and still cut by
    // the limit.
    EXPECT_EQ(ids(repo.searchPilgrims("")), (std::vector<std::int64_t>{c, b, a}));
    EXPECT_EQ(ids(repo.searchPilgrims(" P11 ")), (std::vector<std::int64_t>{a}));
    EXPECT_EQ(ids(repo.searchPilgrims("5551")), (std::vector<std::int64_t>{b}));
    // khalid was stored in capitals, and a part from the start of the name is enough to match.
    EXPECT_EQ(ids(repo.searchPilgrims("KHAL")), (std::vector<std::int64_t>{c}));
    EXPECT_EQ(ids(repo.searchPilgrims("29")), (std::vector<std::int64_t>{c}));
    EXPECT_EQ(ids(repo.searchPilgrims(pilgrimFileNumber(b))), (std::vector<std::int64_t>{b}));
    EXPECT_EQ(ids(repo.searchPilgrims("", 2)), (std::vector<std::int64_t>{c, b}));
    const Rows rows = repo.searchPilgrims("سعيد");
    EXPECT_EQ(rows.front().text("mahram_name"), "أحمد");
    // The second pilgrim is newer and has أحمد as mahram. If the mahram's name were searched too,
    // that pilgrim would come first, so this shows that the joined name is only displayed.
    EXPECT_EQ(ids(repo.searchPilgrims("أحمد")).front(), a);
    EXPECT_EQ(repo.searchPilgrims("P111").front().text("agent_name"), "وكيل النور");
}

TEST(Pilgrims, RowTexts) {
    UmrahFixture f;
    PilgrimRepository repo(f.context());
    const std::int64_t m = repo.savePilgrim({{"name", "علي"}}, std::nullopt);
    // This is the first agent of a new file, so it gets id 1, the agent_id used below.
    f.db().execute("INSERT INTO umr_agents (name) VALUES ('النور')");
    const std::int64_t p = repo.savePilgrim({{"name", "فاطمة"}, {"name_en", "fatima"}, {"passport_no", "x1"},
                                             {"mobile", "0555"}, {"mahram_id", m}, {"mahram_relation", "cousin"},
                                             {"agent_id", 1}},
                                            std::nullopt);
    const Row row = repo.searchPilgrims(pilgrimFileNumber(p)).front();
    EXPECT_EQ(pilgrimRowTitle(row), pilgrimFileNumber(p) + " — فاطمة · FATIMA");
    // An expiry that is not set is shown as a dash. The relation "cousin" has no label, so the
    // brackets after the mahram's name stay empty and the code itself is not shown.
    EXPECT_EQ(pilgrimRowSubtitle(row), "جواز X1 ينتهي — · 0555 · المحرم: علي () · الوكيل: النور");
    // The picker joins only the parts that exist. A pilgrim with neither passport nor mobile gives
    // an empty text, without a lone separator.
    EXPECT_EQ(pilgrimPickerSubtitle(row), "X1 · 0555");
    EXPECT_EQ(pilgrimPickerSubtitle(repo.searchPilgrims(pilgrimFileNumber(m)).front()), "");
}

TEST(Pilgrims, EveryWriteRetestsThePilgrimsRight) {
    UmrahFixture f;
    const std::int64_t p = f.addPilgrim("أحمد");
    // The context holds two other rights of the module, so the refusals show that neither of them
    // stands in for the right to pilgrims' files.
    PilgrimRepository repo(f.contextWith({"umrah.view", "umrah.setup"}));
    const std::string refusal = "لا تملك صلاحية: ملفات المعتمرين ومستنداتهم";
    expectRefused(f, [&] { repo.savePilgrim({{"name", "سعيد"}}, std::nullopt); }, refusal);
    expectRefused(f, [&] { repo.savePilgrim({{"name", "سعيد"}}, p); }, refusal);
    expectRefused(f, [&] { repo.addPilgrimDocument(p, "photo"); }, refusal);
    // The document is put in through the fixture, so the removal has something to remove and can
    // be refused only for the missing right.
    f.addDocument(p, "photo");
    expectRefused(f, [&] { repo.removePilgrimDocument(p, "photo"); }, refusal);
    // Reading needs no more than the rights given here, and the count of 1 shows that no refused
    // save left a pilgrim behind.
    EXPECT_EQ(repo.searchPilgrims("").size(), 1u);
}

TEST(Pilgrims, PersonalDataStaysOutOfTheAuditAndTheProgramLog) {
    UmrahFixture f;
    // The real audit writer of a session, pointed at this file.
    setAuditGateway(f.gateway());
    UmrahContext context = f.context();
    // Replaces the context's audit callback with the real writer, so the rows land in audit_log
    // and can be read back. Empty details are passed on as absent, not as an empty text.
    context.audit = [](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                       std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = id,
                               .details = details.empty() ? std::nullopt : std::optional<std::string>(details),
                               .userId = 1});
    };
    PilgrimRepository repo(context);
    ::testing::internal::CaptureStderr();
    // The values are distinctive, so finding one in the log or an audit row can only mean that it
    // leaked from these saves.
    const std::int64_t id = repo.savePilgrim({{"name", "أحمد"},
                                              {"passport_no", "ZX998877"},
                                              {"id_no", "1098765432"},
                                              {"birth_date", "1980-01-02"},
                                              {"mobile", "0555667788"}},
                                             std::nullopt);
    repo.savePilgrim({{"name", "أحمد"}, {"passport_no", "ZX998877"}, {"mobile", "0555667788"}}, id);
    repo.addPilgrimDocument(id, "passport");
    // The refused save is part of the test: its message carries the passport number, so it must
    // reach neither the log nor the audit.
    EXPECT_THROW(repo.savePilgrim({{"name", "آخر"}, {"passport_no", "ZX998877"}}, std::nullopt), ValidationError);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The audit gateway is set globally and points into this test's fixture, so it is reset before
    // the fixture is destroyed.
    setAuditGateway(nullptr);
    const Rows audit = f.db().query(
        "SELECT action, entity, entity_id, COALESCE(details, '') AS details FROM audit_log WHERE entity = 'umr_pilgrims' "
        "ORDER BY id");
    // Three rows are expected: the creation, the update and the document. The refused duplicate
    // leaves none.
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0].text("action"), "create");
    EXPECT_EQ(audit[0]["entity_id"].intValue(), id);
    for (const Row& row : audit)
        for (const char* secret : {"ZX998877", "1098765432", "1980-01-02", "0555667788"}) {
            // The details are searched, not compared with a fixed text, so their wording may
            // change as long as no personal value appears in it.
            EXPECT_EQ(row.text("details").find(secret), std::string::npos) << row.text("details");
            EXPECT_EQ(log.find(secret), std::string::npos) << log;
        }
}

}  // namespace
}  // namespace tesvar
