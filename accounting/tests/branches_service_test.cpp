/*
 * Tests the rules behind the branches screen without any widget. BranchesScreenState loads the
 * rows and hands out a BranchEditorState for a new or an existing branch; the editor's save checks
 * the fields and writes the branches table, while the choice of the device's branch goes to the
 * SettingsStore. Calls here run directly on the test's thread, so results can be read at once, but
 * the list must be loaded before rows are taken from it. Where a change is refused, a dump of the
 * company taken before and after shows that nothing was written.
 */
#include <gtest/gtest.h>

#include <memory>

#include "access/settings/settings_store.h"
#include "accounting/admin/branches.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

using testing::CompanyFile;

// Part of the settings key under which this device's branch is stored.
constexpr const char* kDevice = "A1B2C3D4E5F6A7B8C9D0";
// One message serves both a missing code and a missing name.
constexpr const char* kRequired = "الرمز والاسم مطلوبان — والرمز حروفٌ وأرقامٌ بلا فراغ";

// A company file with its settings store as the screen sees it.
struct BranchesFixture {
    // The order of these three members matters: the gateway points into the company file and the
    // store is built from the gateway, so the file has to be constructed first and is destroyed
    // last.
    CompanyFile company;
    // The empty deleter leaves the gateway owned by the company file; a normal shared_ptr would
    // delete it a second time.
    std::shared_ptr<DataGateway> gateway{std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {})};
    SettingsStore store{gateway, kDevice};

    // Inserts with plain SQL, past the editor's checks, so the code is stored exactly as given.
    // Country and mobile are filled so that a test can see whether an edit leaves them alone.
    // Returns the new row's id.
    std::int64_t addBranch(const std::string& code, const std::string& name, bool active = true) {
        return company.db().execute("INSERT INTO branches (code, name, city, country, mobile, is_active) VALUES (?, ?, 'الرياض', 'SA', '0500', ?)",
                                    {code, name, std::int64_t{active}});
    }
    // The company's usual context with every right granted except settings.edit.
    LedgerContext withoutSettingsEdit() const {
        LedgerContext c = company.context();
        c.hasPermission = [](std::string_view key) { return key != "settings.edit"; };
        return c;
    }
};

// Latin letters are capitalized, digits kept and everything else dropped, so " ryd-2 " becomes
// RYD2. A code written in Arabic letters ends up empty, which the editor then treats as missing.
TEST(BranchCode, KeepsOnlyCapitalLettersAndDigits) {
    const std::pair<std::string, std::string> cases[] = {
        {" ryd-2 ", "RYD2"}, {"ryd-1", "RYD1"}, {"Jed 01", "JED01"}, {" - - ", ""}, {"الرياض", ""}, {"r_y.d", "RYD"},
    };
    for (const auto& [typed, code] : cases) EXPECT_EQ(normalizeBranchCode(typed), code) << typed;
}

// The check for a taken code works on the normalized form, so "ryd" collides with RYD. It also
// covers stopped branches, but not the branch being edited, which may keep its own code.
TEST(BranchEditor, RefusesMissingOrTakenCodesInTheDialogAndWritesNothing) {
    struct Case {
        std::string code, name;
        bool editFirst;  // edit the first branch (code RYD) instead of adding one
        // Empty when the save is expected to succeed.
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {" - - ", "فرع جدة", false, kRequired},
        {"جدة", "فرع جدة", false, kRequired},
        {"JED", "   ", false, kRequired},
        {"ryd", "فرع آخر", false, "الرمز «RYD» مستعمل في فرع آخر"},
        {"dmm", "فرع آخر", false, "الرمز «DMM» مستعمل في فرع آخر"},  // the stopped branch keeps its code
        {"dmm", "الرياض", true, "الرمز «DMM» مستعمل في فرع آخر"},
        {"RYD", "الرياض الجديد", true, std::nullopt},  // its own code
        {" jed-1 ", " فرع جدة ", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case gets a fresh company, so a branch saved by one cannot make a code taken for
        // the next.
        BranchesFixture f;
        const std::int64_t ryd = f.addBranch("RYD", "الرياض");
        f.addBranch("DMM", "الدمام", false);
        BranchesScreenState screen(f.store, f.company.context());
        screen.loadBranchesList();
        std::optional<Row> edited;
        if (c.editFirst) edited = screen.rows().at(1);  // by code: DMM, RYD
        BranchEditorState editor = screen.editorFor(edited);
        EXPECT_EQ(editor.title(), c.editFirst ? "تعديل فرع" : "فرع جديد");
        editor.fields.code = c.code;
        editor.fields.name = c.name;
        // Taken after the list is loaded and the fields are filled, so any difference can come
        // from save alone.
        const std::string before = f.company.dump();
        const bool saved = editor.save();
        EXPECT_EQ(editor.error(), c.error);
        // save returns true exactly when error() is empty.
        EXPECT_EQ(saved, !c.error);
        if (c.error) {
            EXPECT_EQ(f.company.dump(), before);
            EXPECT_EQ(editor.fields.code, c.code);  // the dialog keeps what was typed
        } else if (c.editFirst) {
            // Looked up by id, which shows that the existing row was renamed and not replaced by a
            // new one.
            EXPECT_EQ(f.company.db().query("SELECT name FROM branches WHERE id = ?", {ryd}).at(0).text("name"), "الرياض الجديد");
        } else {
            EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM branches WHERE code = 'JED1' AND name = 'فرع جدة' AND is_active = 1"), 1);
        }
    }
}

TEST(BranchEditor, WritesTheNineEditedColumnsTrimmedAndLeavesCountryAndMobile) {
    BranchesFixture f;
    const std::int64_t id = f.addBranch("RYD", "الرياض");
    BranchesScreenState screen(f.store, f.company.context());
    screen.loadBranchesList();
    BranchEditorState editor = screen.editorFor(screen.rows().at(0));
    EXPECT_EQ(editor.fields.city, "الرياض");
    // Filled by position: code, name, city, tax number, building number, street, district, postal
    // code, extra number. Nearly all carry stray spaces to show the trimming.
    editor.fields = {"ryd", " فرع الرياض ", " ", "300000000000003 ", " 1234", "طريق الملك فهد ", " العليا", "12211", " 8765 "};
    ASSERT_TRUE(editor.save());
    const Row row = f.company.db().query("SELECT * FROM branches WHERE id = ?", {id}).at(0);
    EXPECT_EQ(row.text("code"), "RYD");
    EXPECT_EQ(row.text("name"), "فرع الرياض");
    // A city of blanks is stored as empty text, not as NULL.
    EXPECT_FALSE(row["city"].isNull());
    EXPECT_EQ(row.text("city"), "");
    EXPECT_EQ(row.text("tax_number"), "300000000000003");
    EXPECT_EQ(row.text("building_no"), "1234");
    EXPECT_EQ(row.text("street"), "طريق الملك فهد");
    EXPECT_EQ(row.text("district"), "العليا");
    EXPECT_EQ(row.text("postal_code"), "12211");
    EXPECT_EQ(row.text("extra_no"), "8765");
    // The editor has no field for these two, so its update must not overwrite them.
    EXPECT_EQ(row.text("country"), "SA");
    EXPECT_EQ(row.text("mobile"), "0500");
}

TEST(BranchesScreen, StoppingAsksWithTheNameAndRestartingAsksNothing) {
    BranchesFixture f;
    f.addBranch("RYD", "الرياض");
    BranchesScreenState screen(f.store, f.company.context());
    screen.loadBranchesList();
    // A copy, because toggling reloads the list and the row inside it would no longer show the
    // branch as active.
    const Row active = screen.rows().at(0);
    EXPECT_EQ(BranchesScreenState::stopQuestion(active),
              "يُوقف «الرياض» فلا يُختم به مستندٌ جديد — وما صدر باسمه يبقى منسوباً إليه في التقارير.");
    screen.toggleBranchActive(active);
    ASSERT_FALSE(BranchesScreenState::isActive(screen.rows().at(0)));
    // No question at all, not an empty one: the caller can restart a stopped branch straight away.
    EXPECT_FALSE(BranchesScreenState::stopQuestion(screen.rows().at(0)));
    screen.toggleBranchActive(screen.rows().at(0));
    EXPECT_TRUE(BranchesScreenState::isActive(screen.rows().at(0)));
    // Neither stopping nor restarting leaves a row in the audit log.
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM audit_log"), 0);
}

// The right is enforced in the state itself and not just by hidden buttons: both calls throw even
// when made directly. The device's choice passes, since it is a setting of this device and not a
// change to the branches.
TEST(BranchesScreen, WithoutSettingsEditNothingChangesButTheDeviceBranchCanBeChosen) {
    BranchesFixture f;
    f.addBranch("RYD", "الرياض");
    const std::int64_t jed = f.addBranch("JED", "جدة");
    BranchesScreenState screen(f.store, f.withoutSettingsEdit());
    screen.loadBranchesList();
    EXPECT_FALSE(screen.canEdit());
    const std::string before = f.company.dump();
    EXPECT_THROW(screen.toggleBranchActive(screen.rows().at(0)), ValidationError);
    BranchEditorState editor = screen.editorFor(std::nullopt);
    editor.fields.code = "DMM";
    editor.fields.name = "الدمام";
    // A missing right is thrown, unlike a mistake in the fields, which save reports through
    // error() so that the dialog can stay open.
    try {
        editor.save();
        // ADD_FAILURE does not end the test, so the dump is still compared afterwards.
        ADD_FAILURE() << "saved without the right";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.what(), std::string(kNoSettingsEditRight));
    }
    EXPECT_EQ(f.company.dump(), before);

    screen.chooseDeviceBranch(jed);
    EXPECT_EQ(screen.selectedBranchId(), jed);
    EXPECT_EQ(getSetting(f.store, "branch.code"), "JED");
}

TEST(BranchesScreen, ChoosingTheDeviceBranchAndEditingItsCodeReachTheWorkingBranchAtOnce) {
    BranchesFixture f;
    const std::int64_t ryd = f.addBranch("RYD", "الرياض");
    const std::int64_t jed = f.addBranch("JED", "جدة");
    int notified = 0;
    // Counts how often the store tells its listeners about a change.
    f.store.addListener([&] { ++notified; });
    BranchesScreenState screen(f.store, f.company.context());
    screen.loadBranchesList();
    EXPECT_EQ(screen.countText(), "2 فرع");
    EXPECT_FALSE(screen.selectedBranchId());

    screen.chooseDeviceBranch(ryd);
    EXPECT_EQ(screen.selectedBranchId(), ryd);
    EXPECT_EQ(getSetting(f.store, "branch.code"), "RYD");
    // The choice is a row of the company's settings table under this device's own key, so another
    // device can hold a different one.
    EXPECT_EQ(f.company.db().query("SELECT v FROM settings WHERE k = ?", {deviceBranchKey(kDevice)}).at(0).text("v"),
              std::to_string(ryd));
    // Id and code both change, yet listeners hear of it once and do not see one without the other
    // in between.
    EXPECT_EQ(notified, 1);

    screen.chooseDeviceBranch(jed);
    EXPECT_EQ(getSetting(f.store, "branch.id"), std::to_string(jed));

    // Rows are sorted by code, so JED comes before RYD although it was added later.
    BranchEditorState editor = screen.editorFor(screen.rows().at(0));  // JED
    editor.fields.code = "jd2";
    ASSERT_TRUE(editor.save());
    // Must follow a successful save: afterwards both the list and the store's branch.code show
    // JD2. The choice itself holds, because it is kept by id and not by code.
    screen.afterBranchSaved();
    EXPECT_EQ(getSetting(f.store, "branch.code"), "JD2");
    EXPECT_EQ(screen.selectedBranchId(), jed);
    EXPECT_EQ(screen.rows().at(0).text("code"), "JD2");
}

// A store built without a gateway stands for no open company. The state reports loading from its
// construction on, before any load was asked for, and both reading and choosing end in a
// DbException instead of an empty list or a choice that is silently lost.
TEST(BranchesScreen, WithoutAnOpenCompanyLoadsAndChoicesFail) {
    SettingsStore store;
    BranchesScreenState screen(store, {});
    EXPECT_TRUE(screen.loading());
    try {
        screen.loadBranchesList();
        ADD_FAILURE() << "loaded without a database";
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), kNoDatabaseMessage);
    }
    EXPECT_THROW(screen.chooseDeviceBranch(1), DbException);
}

}  // namespace
}  // namespace tesvar
