// The template store on a real company file: listing order, starters offered once, the choice of the
// template to print with, saving with one default per family, rights and the all-or-nothing writes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <latch>
#include <utility>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/pictures.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "database/media/media_store.h"
#include "database/testing/forwarding_gateway.h"
#include "inventory/tests/catalogue_fixture.h"
#include "printing/templates/template_presets.h"
#include "printing/templates/template_store.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// Grants each right that is asked for, so tests using it can fail for any reason but a missing
// right.
PermissionCheck allowAll() {
    return [](std::string_view) { return true; };
}

struct Stored {
    std::string name, kind, paper;
    bool isDefault;
};

// Reads the table directly and not through the store, which would merge defaults and upgrade older
// designs while reading. Ordering by id gives the rows in the order they were inserted.
std::vector<Stored> storedRows(DataGateway& db) {
    std::vector<Stored> out;
    for (const Row& r : db.query("SELECT name, kind, paper, is_default FROM print_templates ORDER BY id"))
        out.push_back({r.text("name"), r.text("kind"), r.text("paper"), r.text("is_default") == "1"});
    return out;
}

// Writes past the store, so a test can set up what a save would change or refuse to produce: two
// defaults in one family, options that are not JSON, an older design. Returns the id of the new
// row.
std::int64_t insertRow(DataGateway& db, const std::string& name, const std::string& kind, const std::string& paper,
                       bool isDefault, const std::string& options = "{}") {
    return db.execute("INSERT INTO print_templates (name, kind, paper, options, is_default) VALUES (?, ?, ?, ?, ?)",
                      {name, kind, paper, options, isDefault ? 1 : 0});
}

std::string startersRecord(DataGateway& db) {
    auto v = queryScalar(db, "SELECT v FROM settings WHERE k = 'print.starters_added'");
    // The marker keeps a missing record apart from one that is present but empty.
    return v ? v->toText() : "<none>";
}

// The record of offered starters is a plain list of names with a line break between them, the dot
// matrix one first.
const std::string kBothNames = std::string(kDotMatrixStarter) + "\n" + std::string(kPrePrintedStarter);

TEST(TemplateStore, AnEmptyTableGetsTheSevenStartersOnce) {
    CatalogueFile file;
    PrintTemplateStore store(&file.db(), {});  // seeding needs no right
    // The return value is the number of templates added by this call, not the number in the table.
    EXPECT_EQ(store.ensureStarterPrintTemplates(), 7);
    const auto rows = storedRows(file.db());
    ASSERT_EQ(rows.size(), 7u);
    const auto starters = starterPrintTemplates();
    int defaults = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(rows[i].name, starters[i].name);
        // A bool adds 0 or 1. The four defaults are the A4 invoice, the 80 mm invoice, the
        // quotation and the 50×30 label, one for each kind and paper family in use.
        defaults += rows[i].isDefault;
    }
    EXPECT_EQ(defaults, 4);
    EXPECT_EQ(startersRecord(file.db()), kBothNames);
    EXPECT_EQ(store.ensureStarterPrintTemplates(), 0);
    EXPECT_EQ(storedRows(file.db()).size(), 7u);

    // The pre-printed starter was seeded before it was stored and keeps its own values.
    const auto list = store.listPrintTemplates("invoice");
    const auto book = std::find_if(list.begin(), list.end(), [](const PrintTemplate& t) { return t.name == kPrePrintedStarter; });
    // Has to be fatal, because the lines below dereference the iterator.
    ASSERT_NE(book, list.end());
    EXPECT_EQ(book->getOptionInt("ovl_rows_n"), 6);
    EXPECT_DOUBLE_EQ(book->getOptionNumber("ovl_x_qr"), 206);
    EXPECT_DOUBLE_EQ(book->getOptionNumber("ovl_x_doc_no"), 150);
    EXPECT_EQ(book->getOptionInt("ovl_rows_y"), 66);
}

TEST(TemplateStore, OlderCompaniesAreOfferedTheDotMatrixStartersOnce) {
    CatalogueFile file;
    // One row is enough to make the table count as in use, so the full set is not added; the store
    // offers just the two dot matrix starters, and not as defaults.
    insertRow(file.db(), "قالبي", "invoice", "a4", true);
    PrintTemplateStore store(&file.db(), allowAll());
    EXPECT_EQ(store.ensureStarterPrintTemplates(), 2);
    auto rows = storedRows(file.db());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].name, kDotMatrixStarter);
    EXPECT_EQ(rows[2].name, kPrePrintedStarter);
    EXPECT_FALSE(rows[1].isDefault);
    EXPECT_FALSE(rows[2].isDefault);
    EXPECT_TRUE(rows[0].isDefault);
    EXPECT_EQ(startersRecord(file.db()), kBothNames);

    // Deleted by the user: never offered again.
    file.db().execute("DELETE FROM print_templates WHERE name <> 'قالبي'");
    // The record in the settings decides here, not the table. Looking only at the table, the store
    // would find both names missing and bring back what the user had deleted.
    EXPECT_EQ(store.ensureStarterPrintTemplates(), 0);
    EXPECT_EQ(storedRows(file.db()).size(), 1u);
}

TEST(TemplateStore, ATemplateOfTheSameNameStandsForItsStarter) {
    CatalogueFile file;
    // The row carries the starter's exact name, which is what the store compares.
    insertRow(file.db(), std::string(kDotMatrixStarter), "invoice", "custom", false);
    PrintTemplateStore store(&file.db(), allowAll());
    // Only the pre-printed starter is missing and gets added. Both names are still recorded, so
    // the one that was already there is not offered later if it is deleted.
    EXPECT_EQ(store.ensureStarterPrintTemplates(), 1);
    const auto rows = storedRows(file.db());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, kPrePrintedStarter);
    EXPECT_EQ(startersRecord(file.db()), kBothNames);
}

TEST(TemplateStore, DevicesOpeningAnEmptySharedFileAtOnceGetTheStartersOnce) {
    CatalogueFile file;
    constexpr int kDevices = 4;
    std::vector<std::unique_ptr<LocalDatabase>> devices;
    for (int i = 0; i < kDevices; ++i) {
        // Each device has its own connection to the same file, so their transactions compete for
        // the file lock as they would on separate machines.
        devices.push_back(std::make_unique<LocalDatabase>(file.path(), LocalDatabase::Options{.separateConnection = true}));
        devices.back()->open();
    }
    // Holds the threads back until all four have arrived. Without it the first could finish
    // seeding before the last had even started, and nothing would overlap.
    std::latch start(kDevices);
    std::vector<std::thread> threads;
    for (auto& db : devices) {
        // The gateway pointer is captured by value and the latch by reference. Both the latch and
        // the devices outlive the threads, which are joined before the test ends.
        threads.emplace_back([&start, gateway = db.get()] {
            PrintTemplateStore store(gateway, {});
            start.arrive_and_wait();
            // An exception that leaves a thread's function ends the whole test program, so it is
            // turned into an ordinary failure here.
            try {
                store.ensureStarterPrintTemplates();
            } catch (const DbException& e) {
                ADD_FAILURE() << e.message() << " " << e.cause().value_or("");
            }
        });
    }
    // The rows may be counted only once each device has finished.
    for (auto& t : threads) t.join();
    const auto rows = storedRows(file.db());
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Stored& s) { return s.isDefault; }), 4);
    EXPECT_EQ(startersRecord(file.db()), kBothNames);
}

// Runs the hook once, right after the first starter count has been read through it.
class HookAfterCount : public testing::ForwardingGateway {
public:
    HookAfterCount(DataGateway& inner, std::function<void()> hook) : ForwardingGateway(inner, "hook"), hook_(std::move(hook)) {}
    Rows query(std::string_view sql, const Args& args = {}) override {
        // The inner query runs first, so the caller's count is already fixed when the hook tries
        // to change the table underneath it.
        Rows rows = ForwardingGateway::query(sql, args);
        // The statement has to match exactly, so rewording the count in the store would leave the
        // hook unused. The exchange empties hook_ before the call, which keeps it to a single run
        // even if the hook itself were to query through this gateway.
        if (hook_ && sql == "SELECT COUNT(*) FROM print_templates") std::exchange(hook_, nullptr)();
        return rows;
    }

private:
    // Empty once it has run.
    std::function<void()> hook_;
};

TEST(TemplateStore, ASecondDeviceCannotSeedBetweenTheCountAndTheInserts) {
    CatalogueFile file;
    LocalDatabase first(file.path(), {.separateConnection = true});
    // The second device gives up at once instead of waiting for the first one's lock.
    LocalDatabase second(file.path(), {.separateConnection = true, .onConnect = [](sqlite3* db) { sqlite3_busy_timeout(db, 0); }});
    first.open();
    second.open();
    PrintTemplateStore other(&second, {});
    // Stays false if the hook never ran or if the second device got through. The row count alone
    // could not tell either of these from a seeding that was really held off.
    bool heldOff = false;
    HookAfterCount hooked(first, [&] {
        // The hook runs on the very thread whose transaction holds the file, so waiting for the
        // lock could never succeed. With the zero timeout the attempt fails immediately and the
        // first device carries on.
        try {
            other.ensureStarterPrintTemplates();
        } catch (const DbException&) {
            heldOff = true;  // the first device's transaction holds the file
        }
    });
    PrintTemplateStore store(&hooked, {});
    // The failed attempt of the other device must not disturb this transaction, which still adds
    // the full set.
    EXPECT_EQ(store.ensureStarterPrintTemplates(), 7);
    EXPECT_TRUE(heldOff);
    EXPECT_EQ(other.ensureStarterPrintTemplates(), 0);  // afterwards it finds them
    const auto rows = storedRows(file.db());
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Stored& s) { return s.isDefault; }), 4);
}

TEST(TemplateStore, ListingOrderAndRowsThatDoNotRead) {
    CatalogueFile file;
    // Inserted out of order on purpose. The listing goes by kind, puts the default first within it
    // and sorts the rest by name, so the third row comes first and the second before the first.
    insertRow(file.db(), "ب", "invoice", "a4", false);
    insertRow(file.db(), "أ", "invoice", "a4", false, "[1, 2]");
    insertRow(file.db(), "ج", "invoice", "a4", true, "not json");
    insertRow(file.db(), "د", "label", "label", false);
    file.db().execute("INSERT INTO print_templates (name, kind, paper, options) VALUES ('هـ', 'quote', 'A3', '{\"show_qr\": true}')");
    PrintTemplateStore store(&file.db(), allowAll());
    const auto all = store.listPrintTemplates();
    std::vector<std::string> names;
    for (const auto& t : all) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ج", "أ", "ب", "د", "هـ"}));
    // The checks by index rely on the order proven just above. A row whose options cannot be read
    // is still listed, with the defaults of its kind, so one damaged row does not hide the others.
    EXPECT_EQ(all[0].options, defaultTemplateOptions("invoice"));  // text that is not JSON
    EXPECT_EQ(all[1].options, defaultTemplateOptions("invoice"));  // a JSON array
    EXPECT_EQ(all[4].paper, PaperSize::a4);                        // an unknown paper
    // Falling back to A4 for the paper does not discard the options of the same row.
    EXPECT_TRUE(all[4].getOptionBool("show_qr"));
    // With a kind given, the listing holds that kind alone.
    EXPECT_EQ(store.listPrintTemplates("label").size(), 1u);
}

TEST(TemplateStore, ARowOfNullsReadsAsAnInvoiceTemplateWithItsDefaults) {
    CatalogueFile file;
    // A constant SELECT builds the row without the table, so no column rule of the table can keep
    // the nulls out.
    const Row row = file.db().query("SELECT 5 AS id, NULL AS name, NULL AS kind, NULL AS paper, NULL AS options, "
                                    "NULL AS is_default")[0];
    const PrintTemplate t = readPrintTemplateRow(row);
    EXPECT_EQ(t.id, 5);
    EXPECT_EQ(t.name, "");
    EXPECT_EQ(t.kind, "invoice");
    EXPECT_EQ(t.paper, PaperSize::a4);
    EXPECT_FALSE(t.is_default);
    EXPECT_EQ(t.options, defaultTemplateOptions("invoice"));
    const Row label = file.db().query("SELECT 6 AS id, 'l' AS name, 'label' AS kind, 'label' AS paper, "
                                      "'{\"label_columns\": \"4\"}' AS options, '1' AS is_default")[0];
    const PrintTemplate l = readPrintTemplateRow(label);
    // The stored text "4" replaces the default and is read as a whole number. The key is one of
    // the 15 label defaults, so the number of options stays the same.
    EXPECT_EQ(l.getOptionInt("label_columns"), 4);
    EXPECT_EQ(l.options.size(), 15u);
    EXPECT_TRUE(l.is_default);
}

TEST(TemplateStore, AnOlderDesignIsUpgradedInMemoryOnly) {
    CatalogueFile file;
    // The row says A4 and turns the QR code off, so both the paper and the flag show whether the
    // successor was applied.
    const auto id = insertRow(file.db(), "قديم", "invoice", "a4", false, R"({"design":"band_thermal","show_qr":false})");
    PrintTemplateStore store(&file.db(), allowAll());
    const auto list = store.listPrintTemplates();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].paper, PaperSize::thermal80);
    EXPECT_EQ(list[0].getOptionText("design"), "tax_80");
    EXPECT_EQ(list[0].getOptionText("layout"), "receipt");
    // The successor's overrides win over the stored false. The upgrade therefore has to run after
    // the stored options are laid over the defaults.
    EXPECT_TRUE(list[0].getOptionBool("show_qr"));
    EXPECT_TRUE(list[0].getOptionBool("show_tax_number"));
    // The raw columns are compared as text: listing must not write the upgrade back, and the row
    // changes only when someone saves the template.
    const Row row = file.db().query("SELECT paper, options FROM print_templates WHERE id = ?", {id})[0];
    EXPECT_EQ(row.text("paper"), "a4");
    EXPECT_EQ(row.text("options"), R"({"design":"band_thermal","show_qr":false})");
}

TEST(TemplateStore, MediaNamesArePrefetchedAndPathsLeftAlone) {
    CatalogueFile file;
    insertRow(file.db(), "1", "invoice", "a4", false, R"({"logo_path":"logo_7.png","ovl_bg_path":"book.jpg"})");
    // The doubled backslashes are JSON escapes inside a raw string, so the option reads as a
    // Windows path with single ones.
    insertRow(file.db(), "2", "invoice", "a4", false, R"({"logo_path":"C:\\pics\\logo.png","ovl_bg_path":"/home/u/b.png"})");
    insertRow(file.db(), "3", "invoice", "a4", false, R"({"logo_path":"broken.png"})");
    std::vector<std::string> fetched;
    // Stands in for the media download. It notes the name before throwing, so the broken picture
    // appears in the list as well.
    PrintTemplateStore store(&file.db(), allowAll(), [&](std::string_view name) {
        fetched.emplace_back(name);
        if (name == "broken.png") throw std::runtime_error("no such media");
    });
    EXPECT_EQ(store.listPrintTemplates().size(), 3u);  // a failing fetch does not fail the listing
    // Within a template the logo is asked for before the background. The second row adds nothing,
    // because both of its values are paths.
    EXPECT_EQ(fetched, (std::vector<std::string>{"logo_7.png", "book.jpg", "broken.png"}));
    EXPECT_TRUE(isMediaStoreName("logo_7.png"));
    EXPECT_FALSE(isMediaStoreName("a/b.png"));
    EXPECT_FALSE(isMediaStoreName("a\\b.png"));
    // There is no slash in this one; the colon of the drive alone makes it a path.
    EXPECT_FALSE(isMediaStoreName("C:logo.png"));
    EXPECT_FALSE(isMediaStoreName(""));
}

TEST(TemplateStore, TheTemplateToPrintWith) {
    struct Template {
        const char* name;
        const char* paper;
        bool isDefault;
    };
    struct Case {
        const char* title;
        const char* kind;
        std::vector<Template> stored;
        bool thermal;
        std::string expected;
    };
    // The choice narrows to the paper family first, rolls or pages. Within it a default wins, then
    // the reference paper, 80 mm or A4, then the first in listing order. In the first case the A4
    // default is out of the family, and the 58 mm default beats the plain 80 mm template. If the
    // family is empty, any template of the kind is preferred to a new one, as in the quotation
    // case.
    const std::vector<Case> cases = {
        {"a default beats the reference paper", "invoice",
         {{"A4 default", "a4", true}, {"58 default", "thermal58", true}, {"80 plain", "thermal80", false}}, true, "58 default"},
        {"the default on the reference paper first", "invoice",
         {{"a5 d", "a5", true}, {"a4 d", "a4", true}}, false, "a4 d"},
        {"no default: the reference paper", "invoice", {{"a5", "a5", false}, {"b a4", "a4", false}}, false, "b a4"},
        {"no default nor reference: the first", "invoice", {{"z", "custom", false}, {"y", "a5", false}}, false, "y"},
        {"an empty family: the first of the kind", "quote", {{"only", "thermal80", false}}, false, "only"},
        {"labels: the first default label", "label", {{"l2", "label", false}, {"l1", "label", true}}, true, "l1"},
        {"labels either way", "label", {{"l2", "label", false}, {"l1", "label", true}}, false, "l1"},
    };
    for (const Case& c : cases) {
        // A fresh file for each case, or rows of an earlier case would join the choice.
        CatalogueFile file;
        for (const Template& t : c.stored) insertRow(file.db(), t.name, c.kind, t.paper, t.isDefault);
        PrintTemplateStore store(&file.db(), allowAll());
        PrintTemplate chosen = store.defaultPrintTemplate(c.kind, c.thermal);
        EXPECT_EQ(chosen.name, c.expected) << c.title;
        // A positive id shows that a stored template was chosen and not a new one made up for the
        // occasion.
        EXPECT_TRUE(chosen.id && *chosen.id > 0) << c.title;
    }
}

TEST(TemplateStore, AKindWithoutTemplatesGivesANewUnsavedOne) {
    struct Case {
        const char* kind;
        bool thermal;
        const char* name;
        PaperSize paper;
    };
    const Case cases[] = {{"invoice", false, "قالب فاتورة", PaperSize::a4},
                          {"invoice", true, "قالب فاتورة", PaperSize::thermal80},
                          {"quote", false, "قالب عرض سعر / طلب", PaperSize::a4},
                          {"label", false, "قالب ملصق باركود", PaperSize::a4}};
    // One file serves all cases because asking for a template must store nothing. If the first
    // call saved its A4 invoice, the second would find that row and return it instead of a new 80
    // mm one.
    CatalogueFile file;
    PrintTemplateStore store(&file.db(), allowAll());
    for (const Case& c : cases) {
        const PrintTemplate t = store.defaultPrintTemplate(c.kind, c.thermal);
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.paper, c.paper);
        EXPECT_FALSE(t.id);
        // A new template carries exactly the defaults of its kind, so it can be printed with at
        // once.
        EXPECT_EQ(t.options, defaultTemplateOptions(c.kind));
    }
}

TEST(TemplateStore, SavingADefaultClearsOnlyItsKindAndFamily) {
    CatalogueFile file;
    // Five defaults are laid out around the one to be saved. A4 and A5 share its kind and family.
    // The roll and the label paper share only the kind, and the quotation shares only the family.
    const auto a4 = insertRow(file.db(), "a4", "invoice", "a4", true);
    const auto a5 = insertRow(file.db(), "a5", "invoice", "a5", true);
    const auto t80 = insertRow(file.db(), "80", "invoice", "thermal80", true);
    const auto lbl = insertRow(file.db(), "lbl", "invoice", "label", true);
    const auto q = insertRow(file.db(), "q", "quote", "a4", true);
    PrintTemplateStore store(&file.db(), allowAll());
    PrintTemplate t = makePrintTemplate("custom", "invoice", PaperSize::custom, true);
    const auto id = store.savePrintTemplate(t);
    // Saving also writes the new id into the record passed in, which is what makes the later save
    // of the same record an update.
    EXPECT_EQ(t.id, id);
    // Reads the flag from the table, so the result does not depend on how the store lists
    // templates.
    auto flag = [&](std::int64_t rowId) {
        return queryInt(file.db(), "SELECT is_default FROM print_templates WHERE id = ?", {rowId});
    };
    EXPECT_EQ(flag(a4), 0);
    EXPECT_EQ(flag(a5), 0);
    EXPECT_EQ(flag(t80), 1);
    EXPECT_EQ(flag(lbl), 1);
    EXPECT_EQ(flag(q), 1);
    EXPECT_EQ(flag(id), 1);

    // A template that is not a default changes no other row; an update keeps the id.
    file.db().execute("UPDATE print_templates SET is_default = 1 WHERE id = ?", {a4});
    // The A4 row was made a default again by hand just before this. A save that cleared defaults
    // without looking at its own flag would turn it off once more.
    t.is_default = false;
    t.name = "custom 2";
    EXPECT_EQ(store.savePrintTemplate(t), id);
    EXPECT_EQ(flag(a4), 1);
    EXPECT_EQ(flag(id), 0);
    const Row row = file.db().query("SELECT name, paper, options, updated_at FROM print_templates WHERE id = ?", {id})[0];
    EXPECT_EQ(row.text("name"), "custom 2");
    EXPECT_EQ(row.text("paper"), "custom");
    // Parsed before comparing, so the spacing of the stored text does not matter.
    EXPECT_EQ(nlohmann::ordered_json::parse(row.text("options")), t.options);
    EXPECT_FALSE(row.text("updated_at").empty());
}

TEST(TemplateStore, ATemplateDeletedElsewhereIsStoredAgainOnSave) {
    CatalogueFile file;
    PrintTemplateStore store(&file.db(), allowAll());
    PrintTemplate t = makePrintTemplate("عملي", "invoice", PaperSize::a4);
    const auto first = store.savePrintTemplate(t);
    file.db().execute("DELETE FROM print_templates WHERE id = ?", {first});  // another device
    t.setOption("footer_text", "تعديلي");
    // The record still carries the id of a row that is gone. An update alone would change no row
    // and lose the user's edit without a word, so the save inserts the template again and gives
    // the record its new id.
    const auto second = store.savePrintTemplate(t);
    EXPECT_NE(second, first);
    EXPECT_EQ(t.id, second);
    const auto list = store.listPrintTemplates();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].getOptionText("footer_text"), "تعديلي");
}

TEST(TemplateStore, ListingFetchesStoredPicturesIntoTheLocalCache) {
    testing::TestHome home;
    CatalogueFile file;
    MediaStore media(file.db());
    // A real encoded picture, stored in the company file under a bare name and not as a path, so
    // the listing takes it for a stored picture.
    saveMediaBytes(media, "logo_9.png", testing::encodeImage(testing::noiseImage(8, 8), "PNG"));
    insertRow(file.db(), "1", "invoice", "a4", false, R"({"logo_path":"logo_9.png"})");
    // No fetch function is passed here, unlike in the test that records names, so the store's own
    // way of fetching is what runs.
    PrintTemplateStore store(&file.db(), allowAll());
    resetMediaCacheOnDatabaseChange(&file.db());
    ASSERT_EQ(store.listPrintTemplates().size(), 1u);
    // Counts files by extension alone, so the test does not depend on the name a picture gets in
    // the cache.
    int cached = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.app() / "media"))
        cached += entry.path().extension() == ".png";
    EXPECT_EQ(cached, 1);
}

// Passes everything on and fails the first statement that starts with the prefix.
class FailingOn : public testing::ForwardingGateway {
public:
    FailingOn(DataGateway& inner, std::string prefix) : ForwardingGateway(inner) {
        // Statements with any other beginning reach the real database, so a failure can be placed
        // at one chosen step of a save.
        failExecutesStartingWith(std::move(prefix));
    }
};

TEST(TemplateStore, ASaveWhoseDefaultClearingFailsStoresNothing) {
    CatalogueFile file;
    insertRow(file.db(), "a4", "invoice", "a4", true);
    // The dump covers the stored content as a whole, so a half-finished save would show up even
    // outside the template row.
    const std::string before = file.dump();
    FailingOn failing(file.db(), "UPDATE print_templates SET is_default = 0");
    PrintTemplateStore store(&failing, allowAll());
    // It has to be a default, since other saves do not clear flags and would never reach the
    // failing statement.
    PrintTemplate t = makePrintTemplate("new", "invoice", PaperSize::a4, true);
    EXPECT_THROW(store.savePrintTemplate(t), DbException);
    // The record must not keep an id whose row was rolled back, or the next save would take it for
    // a stored template.
    EXPECT_FALSE(t.id);
    EXPECT_EQ(file.dump(), before);
}

TEST(TemplateStore, SavingAndDeletingNeedTheSettingsRight) {
    CatalogueFile file;
    const auto id = insertRow(file.db(), "a4", "invoice", "a4", true);
    const std::string before = file.dump();
    // Refuses this one right and grants the others, so the test also pins the key the store asks
    // for.
    PrintTemplateStore store(&file.db(), [](std::string_view key) { return key != "settings.edit"; });
    PrintTemplate t = makePrintTemplate("new", "invoice", PaperSize::a4, true);
    try {
        store.savePrintTemplate(t);
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below cannot swallow it.
        FAIL() << "saved without the right";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "لا تملك صلاحية تعديل الإعدادات");
    }
    EXPECT_THROW(store.deletePrintTemplate(id), ValidationError);
    // Compared after both attempts: neither the refused save nor the refused delete may leave a
    // trace, including on the default flag of the A4 row.
    EXPECT_EQ(file.dump(), before);
    EXPECT_FALSE(t.id);

    PrintTemplateStore allowed(&file.db(), allowAll());
    // The same delete goes through once the right is there, which shows that the refusal above
    // came from the right and not from the row.
    allowed.deletePrintTemplate(id);
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM print_templates"), 0);
}

TEST(TemplateStore, TheLabelScreenGetsTheLabelTemplatesAfterTheStarters) {
    CatalogueFile file;
    // The file starts empty, so this one call has to add the starters before it lists. No right is
    // passed, because opening the label screen must work for a user who may not edit settings. Of
    // the seven starters, the two label ones are returned.
    const auto labels = loadLabelTemplates(&file.db(), {});
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].name, "ملصق 50×30 مم");  // the default first
    EXPECT_EQ(labels[1].name, "ملصق رفّ 70×40 مم");
    EXPECT_EQ(labels[1].getOptionInt("label_columns"), 2);
    // Without a database this throws instead of returning an empty list, which would look like a
    // company without label templates.
    EXPECT_THROW(loadLabelTemplates(nullptr, {}), DbException);
}

TEST(TemplateStore, NoGatewayNoStore) {
    try {
        // The constructor itself refuses a null gateway, so the error comes up here and not at the
        // first query.
        PrintTemplateStore store(nullptr, allowAll());
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
}

}  // namespace
}  // namespace tesvar
