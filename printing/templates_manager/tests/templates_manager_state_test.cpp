// The templates manager's state on a real company file: the first load, the groups, the working copy and its
// unsaved edits, every command through the store (rights, one command at a time, the layout settings that
// follow a new default and what happens when they fail), the logo through the media store and the designer's
// "saved as new".
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <fstream>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/testing/pictures.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "database/media/media_store.h"
#include "inventory/tests/catalogue_fixture.h"
#include "printing/blocks/header_block.h"
#include "printing/freeform/designer/free_designer_state.h"
#include "printing/freeform/free_design.h"
#include "printing/templates/template_presets.h"
#include "printing/templates_manager/templates_manager_state.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;
using Settings = std::map<std::string, std::string, std::less<>>;

// Runs the templates manager's state against a company file of its own for each test and checks
// the results in three places: the working copy and nameText in memory, the template list, and the
// rows read back by SQL. The environment's callbacks lead back into the fixture, so a test can
// refuse the editing right, make the layout settings fail, or see which settings were written.
// Tests that use the state on a working file call load() first, since it fills the list and
// selects the template that later commands act on.
class ManagerFixture : public ::testing::Test {
protected:
    // The callbacks hold `this`, so a state built from this environment must not outlive the
    // fixture; mayEdit is captured by value because the parameter is gone by then. With false only
    // "settings.edit" is refused, and other keys still pass.
    TemplatesManagerEnv env(bool mayEdit = true) {
        TemplatesManagerEnv e;
        e.gateway = &file.db();
        e.hasPermission = [mayEdit](std::string_view key) { return mayEdit || key != "settings.edit"; };
        e.saveLayoutSettings = [this](const Settings& s) {
            // Throws before the loop, so a failing call leaves `written` untouched. The flag is
            // read when the callback runs, which lets a test set it after the state is built.
            if (settingsFail) throw std::runtime_error("القرص ممتلئ");
            // Merges into what is there instead of replacing it, so a test that wants to see what
            // a later save writes has to clear `written` first.
            for (const auto& [k, v] : s) written[k] = v;
        };
        e.importLogo = [this](const std::filesystem::path& p) { return storeImageFile(&file.db(), p, 1200, "logo_"); };
        return e;
    }
    std::int64_t rows() { return queryInt(file.db(), "SELECT COUNT(*) FROM print_templates"); }
    // Reads the row itself, past the state, so unsaved edits do not show here. The result is
    // dereferenced unchecked: the id must belong to a stored row.
    std::string storedOptions(std::int64_t id) {
        return queryScalar(file.db(), "SELECT options FROM print_templates WHERE id = ?", {id})->toText();
    }
    // The pointer leads into the state's own list and is good only until the next reload; take the
    // id out of it before running a command. Null when no template has that name.
    const PrintTemplate* listed(TemplatesManagerState& s, const std::string& name) {
        for (const PrintTemplate& t : s.templates())
            if (t.name == name) return &t;
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the test home is there before
    // the company file opens and until after it closes.
    testing::TestHome home;
    CatalogueFile file;
    Settings written;
    bool settingsFail = false;
};

TEST_F(ManagerFixture, TheFirstLoadOnANewCompanyAddsTheStartersAndSelectsTheFirstInvoiceTemplate) {
    TemplatesManagerState s(env());
    // Loading counts as running from construction on, before load() is even called, and ends only
    // when a load succeeds.
    EXPECT_TRUE(s.loading());
    s.load();
    EXPECT_FALSE(s.loading());
    ASSERT_EQ(s.templates().size(), 7u);
    ASSERT_NE(s.working(), nullptr);
    EXPECT_EQ(s.working()->kind, "invoice");
    EXPECT_TRUE(s.working()->is_default);
    EXPECT_EQ(s.nameText, s.working()->name);
    ASSERT_NE(s.sample(), nullptr);

    const auto groups = s.groups();
    // The seven starters split into 4 invoice, 1 quote and 2 label templates; a starter added or
    // dropped changes these counts and the row counts in the deletion, rights and designer tests.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].caption, "فاتورة");
    EXPECT_EQ(groups[1].caption, "عرض سعر / طلب");
    EXPECT_EQ(groups[2].caption, "ملصق باركود");
    EXPECT_EQ(groups[0].templates.size(), 4u);
    EXPECT_EQ(groups[1].templates.size(), 1u);
    EXPECT_EQ(groups[2].templates.size(), 2u);
    EXPECT_TRUE(s.isSelected(*groups[0].templates[0]));
    EXPECT_FALSE(s.hasUnsavedChanges());

    // A reload keeps the template being edited and the sample it built once.
    const DocumentPrintData* sample = s.sample();
    const auto chosen = groups[2].templates[1]->id;  // the groups point into the list a reload replaces
    ASSERT_TRUE(s.selectTemplate(*chosen));
    s.load();
    EXPECT_EQ(s.working()->id, chosen);
    // Compares addresses, not contents: the second load must hand back the very same sample
    // object.
    EXPECT_EQ(s.sample(), sample);
}

TEST_F(ManagerFixture, AGroupCaptionStaysWhenItsKindHasNoTemplates) {
    TemplatesManagerState s(env());
    s.load();
    // Walks a copy of the list, so nothing done to the state's own list can disturb the loop. The
    // delete goes straight to the store and not through a command, hence the load() after it to
    // bring the change into groups().
    for (const PrintTemplate& t : std::vector<PrintTemplate>(s.templates()))
        if (t.kind == "quote") s.store().deletePrintTemplate(*t.id);
    s.load();
    const auto groups = s.groups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1].caption, "عرض سعر / طلب");
    // Also shows that starters are not added again one by one: with the invoice and label
    // templates still stored, the missing quote starter stays missing.
    EXPECT_TRUE(groups[1].templates.empty());
}

TEST_F(ManagerFixture, AFailedLoadKeepsItsErrorForTheRetry) {
    TemplatesManagerEnv e = env();
    // Without a gateway load() throws to its caller and also keeps the message. loading() stays
    // true after the failure, so loadError() is what tells a failed load from a running one.
    e.gateway = nullptr;
    TemplatesManagerState s(e);
    EXPECT_THROW(s.load(), DbException);
    EXPECT_TRUE(s.loading());
    ASSERT_TRUE(s.loadError());
    // The expected text is taken from an exception built the same way, so the check holds whatever
    // what() makes of the message.
    EXPECT_EQ(*s.loadError(), DbException("لا يوجد اتصال بقاعدة البيانات").what());
    s.retryStarted();
    EXPECT_FALSE(s.loadError());
}

TEST_F(ManagerFixture, EveryEditOfTheWorkingCopyCountsAsUnsavedUntilSaved) {
    TemplatesManagerState s(env());
    s.load();
    const std::int64_t id = *s.working()->id;
    // The name is edited in nameText and the rest in working(), so the unsaved check has to look
    // at both; the first case covers the name field alone.
    const struct {
        const char* what;
        std::function<void(TemplatesManagerState&)> edit;
    } cases[] = {
        {"name text", [](TemplatesManagerState& m) { m.nameText += " ٢"; }},
        {"paper", [](TemplatesManagerState& m) { m.working()->paper = PaperSize::a5; }},
        {"default flag", [](TemplatesManagerState& m) { m.working()->is_default = !m.working()->is_default; }},
        {"option", [](TemplatesManagerState& m) { m.working()->setOption("show_qr", false); }},
    };
    for (const auto& c : cases) {
        // Selecting the same id again throws away the edit of the previous case, so each edit is
        // measured alone against a fresh copy.
        ASSERT_TRUE(s.selectTemplate(id));
        EXPECT_FALSE(s.hasUnsavedChanges()) << c.what;
        c.edit(s);
        EXPECT_TRUE(s.hasUnsavedChanges()) << c.what;
    }
    // Tapping another template and back shows the stored value again.
    ASSERT_TRUE(s.selectTemplate(id));
    EXPECT_TRUE(s.working()->getOptionBool("show_qr", true));
}

TEST_F(ManagerFixture, SavingAnEmptyNameStoresQalibAndANewThermalDefaultPinsThePrintSize) {
    TemplatesManagerState s(env());
    s.load();
    const PrintTemplate* thermal = listed(s, "فاتورة حرارية 80 مم");
    ASSERT_NE(thermal, nullptr);
    // The starter is a default; make it an ordinary template first, as a user would find an older one.
    ASSERT_TRUE(s.selectTemplate(*thermal->id));
    s.working()->is_default = false;
    // Three blanks count as an empty name, so the save falls back to «قالب» and puts it into both
    // the working copy and the name field.
    s.nameText = "   ";
    auto out = s.saveEditedTemplate();
    EXPECT_FALSE(out.error) << out.toast;
    EXPECT_EQ(out.toast, "حُفظ القالب «قالب»");
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(s.working()->name, "قالب");
    EXPECT_EQ(s.nameText, "قالب");

    // The flag goes from off in the stored row to on in the working copy, which makes this a new
    // default. The paper is 80 mm thermal, so both layout settings become "thermal".
    s.working()->is_default = true;
    out = s.saveEditedTemplate();
    EXPECT_EQ(out.toast, "حُفظ القالب «قالب» وثُبّت افتراضياً — تُطبع الفاتورة بمقاسه");
    EXPECT_EQ(written, (Settings{{"print.default_layout", "thermal"}, {"print.pos_layout", "thermal"}}));
    EXPECT_TRUE(s.working()->is_default);
    EXPECT_FALSE(s.hasUnsavedChanges());

    // The template is already the stored default now, so this save is no change of default: the
    // short toast comes back and no setting is written. Without the clear, the entries of the
    // previous save would still be in the map.
    written.clear();
    out = s.saveEditedTemplate();
    EXPECT_EQ(out.toast, "حُفظ القالب «قالب»");
    EXPECT_TRUE(written.empty());
}

TEST_F(ManagerFixture, WhenThePrintSizeCannotBeSetTheTemplateStaysSavedAndTheToastSaysSo) {
    TemplatesManagerState s(env());
    s.load();
    const auto out = s.createTemplateOfKind("invoice");
    ASSERT_FALSE(out.error) << out.toast;
    // A created template starts as no default, so turning the flag on here is a change, and the
    // save goes on to the layout settings that are about to fail.
    s.working()->is_default = true;
    s.working()->paper = PaperSize::thermal58;
    settingsFail = true;
    const auto saved = s.saveEditedTemplate();
    EXPECT_TRUE(saved.error);
    EXPECT_EQ(saved.toast, "حُفظ القالب وتعذّر تثبيت مقاس الطباعة: القرص ممتلئ");
    // Asks the database, because the working copy would show the flag and the paper even if the
    // row had never been stored.
    EXPECT_EQ(queryInt(file.db(), "SELECT is_default FROM print_templates WHERE id = ?", {*s.working()->id}), 1);
    EXPECT_EQ(queryScalar(file.db(), "SELECT paper FROM print_templates WHERE id = ?", {*s.working()->id})->toText(),
              "thermal58");
}

// The mapping is tested directly, without a state. The kind and the paper both count: a quote on
// thermal80 gives nothing, an invoice on label paper gives nothing, and an invoice on custom paper
// falls back to "a4".
TEST_F(ManagerFixture, ANewQuoteDefaultWritesNoLayoutSetting) {
    EXPECT_TRUE(layoutSettingsForTemplate(makePrintTemplate("x", "quote", PaperSize::thermal80, true)).empty());
    EXPECT_TRUE(layoutSettingsForTemplate(makePrintTemplate("x", "invoice", PaperSize::label, true)).empty());
    EXPECT_EQ(layoutSettingsForTemplate(makePrintTemplate("x", "invoice", PaperSize::custom, true)).at("print.pos_layout"), "a4");
}

TEST_F(ManagerFixture, NewTemplatesOfTheThreeKinds) {
    TemplatesManagerState s(env());
    s.load();
    const struct {
        const char* kind;
        const char* name;
        PaperSize paper;
    } cases[] = {
        {"invoice", "قالب فاتورة جديد", PaperSize::a4},
        {"quote", "قالب عرض سعر / طلب جديد", PaperSize::a4},
        {"label", "قالب ملصق باركود جديد", PaperSize::label},
    };
    // The cases run on one state, so from the second one on a template is created while the
    // previous new one is selected; the selection has to move to the new row each time.
    for (const auto& c : cases) {
        const std::int64_t before = rows();
        const auto out = s.createTemplateOfKind(c.kind);
        ASSERT_FALSE(out.error) << out.toast;
        EXPECT_EQ(rows(), before + 1);
        ASSERT_NE(s.working(), nullptr);
        EXPECT_EQ(s.working()->name, c.name);
        EXPECT_EQ(s.working()->kind, c.kind);
        EXPECT_EQ(s.working()->paper, c.paper);
        EXPECT_FALSE(s.working()->is_default);
        EXPECT_EQ(s.nameText, c.name);
    }
}

TEST_F(ManagerFixture, ACopyTakesTheUnsavedEditsAndLeavesTheSourceAsStored) {
    TemplatesManagerState s(env());
    s.load();
    const std::int64_t source = *s.working()->id;
    const std::string sourceOptions = storedOptions(source);
    const std::string name = s.working()->name;
    s.working()->setOption("watermark", "مسودة");
    // The typed name must not reach the copy: its name is the stored name plus « — نسخة». The
    // watermark, an unsaved option, does go along.
    s.nameText = "اسم لم يُحفظ";
    const auto out = s.copySelectedTemplate();
    ASSERT_FALSE(out.error) << out.toast;
    ASSERT_NE(s.working(), nullptr);
    EXPECT_NE(*s.working()->id, source);
    EXPECT_EQ(s.working()->name, name + " — نسخة");
    EXPECT_FALSE(s.working()->is_default);
    EXPECT_EQ(s.working()->getOptionText("watermark"), "مسودة");
    EXPECT_EQ(storedOptions(source), sourceOptions);
    // The source began as the default and must stay so, while the copy starts without the flag;
    // otherwise copying would change which template is the default.
    EXPECT_EQ(queryInt(file.db(), "SELECT is_default FROM print_templates WHERE id = ?", {source}), 1);
}

TEST_F(ManagerFixture, DeletingSelectsTheFirstTemplateOfTheList) {
    TemplatesManagerState s(env());
    s.load();
    const PrintTemplate* label = listed(s, "ملصق 50×30 مم");
    ASSERT_TRUE(s.selectTemplate(*label->id));
    EXPECT_EQ(s.deleteQuestion(), "حذف القالب «ملصق 50×30 مم»؟");
    const auto out = s.deleteSelectedTemplate();
    ASSERT_FALSE(out.error) << out.toast;
    EXPECT_EQ(rows(), 6);
    // Seven starters less one leaves six rows, and the working copy moves to the front of the
    // reloaded list, so no deleted template stays open for editing.
    EXPECT_EQ(s.working()->id, s.templates().front().id);
}

TEST_F(ManagerFixture, WithoutTheSettingsRightNothingIsStoredAndTheButtonsSayWhy) {
    TemplatesManagerState s(env(false));
    s.load();  // the starters are seeded for every user
    const TemplatesToolbar bar = s.toolbar();
    for (const ToolbarButtonRule* b : {&bar.create, &bar.save, &bar.copy, &bar.remove}) {
        EXPECT_FALSE(b->enabled);
        EXPECT_EQ(b->tooltip, "لا تملك صلاحية تعديل الإعدادات");
    }
    EXPECT_TRUE(bar.style.enabled);  // a style changes only the working copy

    const std::string before = storedOptions(*s.working()->id);
    // An edit made before the refused commands serves two checks: it must not reach the stored
    // row, and it must still be in the working copy afterwards.
    s.working()->setOption("show_qr", false);
    const struct {
        const char* what;
        std::function<TemplateCommandOutcome()> run;
    } commands[] = {
        {"new", [&] { return s.createTemplateOfKind("invoice"); }},
        {"save", [&] { return s.saveEditedTemplate(); }},
        {"copy", [&] { return s.copySelectedTemplate(); }},
        {"delete", [&] { return s.deleteSelectedTemplate(); }},
    };
    for (const auto& c : commands) {
        const auto out = c.run();
        EXPECT_TRUE(out.error) << c.what;
        EXPECT_EQ(out.toast, "لا تملك صلاحية تعديل الإعدادات") << c.what;
        EXPECT_EQ(rows(), 7) << c.what;
    }
    EXPECT_EQ(storedOptions(*s.working()->id), before);
    EXPECT_FALSE(s.working()->getOptionBool("show_qr", true));  // the edit is kept
}

TEST_F(ManagerFixture, ASecondCommandWhileOneRunsIsRefusedSoTwoQuickSavesStoreOneRow) {
    TemplatesManagerState s(env());
    s.load();
    ASSERT_FALSE(s.createTemplateOfKind("quote").error);
    const std::int64_t count = rows();
    // The first press is still running (its reload not yet back): the toolbar is off and a second press
    // does nothing.
    ASSERT_TRUE(s.beginCommand());
    EXPECT_FALSE(s.toolbar().save.enabled);
    EXPECT_FALSE(s.toolbar().create.enabled);
    const auto second = s.saveEditedTemplate();
    // A refusal for being busy is silent, with an empty toast, unlike a refusal for a missing
    // right, which explains itself.
    EXPECT_TRUE(second.toast.empty());
    EXPECT_FALSE(s.createTemplateOfKind("quote").reloaded);
    EXPECT_EQ(rows(), count);
    s.endCommand();
    EXPECT_TRUE(s.toolbar().save.enabled);
    EXPECT_FALSE(s.busy());
}

TEST_F(ManagerFixture, StylesApplyInMemoryAndLabelsHaveNone) {
    TemplatesManagerState s(env());
    s.load();
    const std::string before = storedOptions(*s.working()->id);
    EXPECT_EQ(s.styleDialogTitle(), "تصميم جاهز لـ«" + s.working()->name + "»");
    const auto out = s.applyStyle("compact");
    EXPECT_EQ(out.toast, "طُبّق تصميم «مضغوط» — عدّله كما تشاء ثم احفظ");
    EXPECT_DOUBLE_EQ(s.working()->getOptionNumber("table_scale"), 0.82);
    EXPECT_EQ(storedOptions(*s.working()->id), before);

    ASSERT_TRUE(s.selectTemplate(*listed(s, "ملصق 50×30 مم")->id));
    // The dump holds the whole option set, so comparing it before and after shows that the refused
    // style changed no option at all.
    const std::string labelOptions = s.working()->options.dump();
    EXPECT_EQ(s.applyStyle("classic").toast, "ملصق الباركود مقاسُه هو تصميمه — لا تصاميم له");
    EXPECT_EQ(s.working()->options.dump(), labelOptions);
}

TEST_F(ManagerFixture, FreeDesignAndPrePrintedSwitches) {
    TemplatesManagerState s(env());
    s.load();
    s.setFreeDesignMode(true);
    const std::string filled = s.working()->getOptionText("free_layout");
    EXPECT_FALSE(filled.empty());
    EXPECT_TRUE(readFreeDesign(filled).design.has_value());
    s.setFreeDesignMode(false);
    EXPECT_EQ(s.working()->getOptionText("free_layout"), filled);  // switching off keeps the design
    // A design with no elements still counts as a design: switching on fills free_layout only when
    // there is none, so this text must come back unchanged.
    s.working()->setOption("free_layout", R"({"height":50,"elements":[]})");
    s.setFreeDesignMode(true);
    EXPECT_EQ(s.working()->getOptionText("free_layout"), R"({"height":50,"elements":[]})");

    // Set before the switch so the seeding meets a value of its own key; 9 has to survive while
    // the absent ovl_x_doc_no is added.
    s.working()->setOption("ovl_rows_n", 9);
    s.setPrePrintedMode(true);
    EXPECT_TRUE(s.working()->getOptionBool("pre_printed"));
    EXPECT_EQ(s.working()->getOptionInt("ovl_rows_n"), 9);  // only absent positions are seeded
    EXPECT_TRUE(s.working()->hasOption("ovl_x_doc_no"));
}

TEST_F(ManagerFixture, SavedAsNewFromTheDesignerStoresACopyAndLeavesTheStoredTemplate) {
    TemplatesManagerState s(env());
    s.load();
    const std::int64_t source = *s.working()->id;
    const std::string sourceOptions = storedOptions(source);
    // Taken before the designer's edits, as the state needs the template as it was: the copy's
    // name is built from it.
    const PrintTemplate before = copyPrintTemplate(*s.working());
    // What the designer writes into the working copy when it saves.
    s.working()->setOption("free_design", true);
    s.working()->setOption("free_layout", R"({"height":77,"elements":[]})");
    const auto out = s.afterFreeDesigner(static_cast<int>(FreeDesignerResult::savedAsNew), before);
    ASSERT_FALSE(out.error) << out.toast;
    EXPECT_EQ(storedOptions(source), sourceOptions);
    // Seven starters and the one copy. The copy is now selected, so the later "saved" result
    // writes its options into that row and the count does not grow.
    EXPECT_EQ(rows(), 8);
    EXPECT_NE(*s.working()->id, source);
    EXPECT_EQ(s.working()->name, before.name + " — نسخة");
    EXPECT_TRUE(s.working()->getOptionBool("free_design"));
    EXPECT_EQ(s.working()->getOptionText("free_layout"), R"({"height":77,"elements":[]})");

    // Cancelled stores nothing; saved stores the working copy.
    EXPECT_FALSE(s.afterFreeDesigner(static_cast<int>(FreeDesignerResult::cancelled), before).reloaded);
    EXPECT_EQ(rows(), 8);
    s.working()->setOption("free_layout", R"({"height":88,"elements":[]})");
    EXPECT_TRUE(s.afterFreeDesigner(static_cast<int>(FreeDesignerResult::saved), before).reloaded);
    EXPECT_NE(storedOptions(*s.working()->id).find("88"), std::string::npos);
}

TEST_F(ManagerFixture, ALogoIsStoredAsAMediaNameScaledToTwelveHundredPixels) {
    TemplatesManagerState s(env());
    s.load();
    const std::string picked = home.file("wide.png");
    {
        // The inner scope closes the stream, so the whole picture is on disk before
        // pickTemplateLogo() reads it. At 3000 pixels wide it is over the 1200 limit given in
        // env(), so it has to be scaled down.
        const auto bytes = testing::encodeImage(testing::noiseImage(3000, 600), "PNG");
        std::ofstream out(picked, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    auto out = s.pickTemplateLogo(picked);
    EXPECT_FALSE(out.error) << out.toast;
    const std::string name = s.working()->getOptionText("logo_path");
    EXPECT_TRUE(name.starts_with("logo_")) << name;
    EXPECT_TRUE(isMediaStoreName(name));
    MediaStore media(file.db());
    const auto cached = cachedMediaPath(media, name);
    ASSERT_TRUE(cached);
    QImageReader reader(QString::fromStdString(cached->string()));
    EXPECT_EQ(reader.size().width(), 1200);
    // The printout finds the picture by its media name, from this device's copy of the company's media.
    DocumentPrintData data;
    data.logoPath = "/company/logo.png";
    EXPECT_EQ(printLogoPath(*s.working(), data), "/company/logo.png");  // no media: the company logo
    data.mediaFile = [&](std::string_view n) {
        const auto path = cachedMediaPath(media, n);
        return path ? path->string() : std::string();
    };
    EXPECT_EQ(printLogoPath(*s.working(), data), cached->string());
    ASSERT_NE(loadLogoImage(printLogoPath(*s.working(), data)), nullptr);

    // A file that is not a picture leaves the logo as it was and says why.
    const std::string bad = home.file("bad.png");
    // The unnamed stream closes at the end of this statement, so the text is in the file when the
    // next line picks it.
    std::ofstream(bad) << "not a picture";
    out = s.pickTemplateLogo(bad);
    EXPECT_TRUE(out.error);
    EXPECT_TRUE(out.toast.starts_with("تعذّر حفظ الشعار: ")) << out.toast;
    EXPECT_EQ(s.working()->getOptionText("logo_path"), name);
    s.removeTemplateLogo();
    EXPECT_EQ(s.working()->getOptionText("logo_path"), "");
}

TEST(TemplatesManagerTexts, TheQuestionsAndToastsReadInEnglish) {
    // The language outlasts this test, so the last line sets Arabic again for those that follow.
    // EXPECT checks, unlike ASSERT ones, go on after a failure and still reach it.
    setUiLanguage("en");
    EXPECT_EQ(tr(kTemplateLeaveQuestion), "The template has unsaved changes — discard them?");
    EXPECT_EQ(tr("حُفظ القالب «قالب»"), "Saved the template “قالب”");
    // tr() gets the finished sentence with its variable part already in place: the fixed words are
    // translated and the inner error text passes through as it is.
    EXPECT_EQ(tr("حُفظ القالب وتعذّر تثبيت مقاس الطباعة: القرص ممتلئ"),
              "The template was saved; setting the print size failed: القرص ممتلئ");
    EXPECT_EQ(tr("حذف القالب «ملصق»؟"), "Delete the template “ملصق”?");
    EXPECT_EQ(tr("قالب " + templateKindTitle("label") + " جديد"), "New barcode label template");
    EXPECT_EQ(tr("قالب " + templateKindTitle("quote")), "Quotation / order template");
    setUiLanguage("ar");
}

}  // namespace
}  // namespace tesvar
