// The templates manager page offscreen on a real company file: the first load, the previews and their sizes,
// the question before unsaved edits are dropped, a focused box that is never overwritten, the toolbar while a
// command runs and for a user without the right, the failed load with its retry, and the calibration sheet
// read back with pdfinfo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>
#include <QPushButton>
#include <QToolButton>

#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "inventory/tests/catalogue_fixture.h"
#include "printing/freeform/designer/free_designer_state.h"
#include "printing/screens/option_rows.h"
#include "printing/templates/template_presets.h"
#include "printing/templates_manager/screens/print_templates_screen.h"
#include "printing/tests/pdf_reader.h"
#include "ui/testing/qt_application.h"
#include "ui/testing/dialog_on_laptop.h"
#include "ui/testing/widget_fit.h"
#include "ui/tests/clipped_texts.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

// Polls `done` while turning the Qt event loop, because what a worker hands back reaches the page
// only when this thread processes events. The condition is tested first, so one that already holds
// returns without running any event. After 60000 ms it gives up with false, leaving the caller to
// fail the test instead of hanging.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Members are destroyed in reverse order, so `file` goes before `home`. Screens made in a test
// body go before both, which the environment needs: it keeps a pointer to the file's gateway and
// callbacks that capture `this`.
class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override { testing::qtApplication(); }

    TemplatesManagerEnv env(bool mayEdit = true) {
        TemplatesManagerEnv e;
        e.gateway = &file.db();
        // Only "settings.edit" is refused when `mayEdit` is false; any other key is still granted,
        // so a disabled button points to that one right.
        e.hasPermission = [mayEdit](std::string_view key) { return mayEdit || key != "settings.edit"; };
        // Stands in for the settings store: values are merged into `written` by key, a later one
        // replacing an earlier. `onSettings` then runs inside the page's own call, which lets a
        // test look at the page in the middle of a save.
        e.saveLayoutSettings = [this](const std::map<std::string, std::string, std::less<>>& values) {
            for (const auto& [k, v] : values) written[k] = v;
            if (onSettings) onSettings();
        };
        return e;
    }
    std::unique_ptr<PrintTemplatesScreen> open(TemplatesManagerEnv e) {
        TemplatesScreenDialogs d;
        // Reads `answer` at the moment of the question, not when the page is opened, so a test can
        // switch between refusing and accepting on the same screen.
        d.confirm = [this](const std::string& message) {
            asked.push_back(message);
            return answer;
        };
        auto screen = std::make_unique<PrintTemplatesScreen>(std::move(e), d);
        screen->resize(1400, 900);
        screen->show();
        // Waits for either ending. After a failed load loaded() stays false, so waiting for it
        // alone would use up the whole minute. EXPECT is used because ASSERT cannot return from a
        // function that gives back a value.
        EXPECT_TRUE(waitFor([&] { return screen->loaded() || screen->state().loadError(); }));
        QCoreApplication::processEvents();
        return screen;
    }
    // A missing name fails the test but still returns 0, so the caller carries on with that id;
    // the first failure reported is the one that names the template.
    std::int64_t idOf(PrintTemplatesScreen& s, std::string_view name) {
        for (const PrintTemplate& t : s.state().templates())
            if (t.name == name) return *t.id;
        ADD_FAILURE() << name;
        return 0;
    }

    testing::TestHome home;
    testing::CatalogueFile file;
    std::vector<std::string> asked;
    bool answer = false;
    std::function<void()> onSettings;
    std::map<std::string, std::string> written;
};

TEST_F(ScreenFixture, OpensOnTheFirstInvoiceTemplateWithAnA4PageOfItsPrintedHeight) {
    auto s = open(env());
    ASSERT_TRUE(s->loaded());
    ASSERT_NE(s->state().working(), nullptr);
    EXPECT_EQ(s->state().working()->name, "فاتورة A4 — قياسي");
    ASSERT_NE(s->previewPage(), nullptr);
    EXPECT_EQ(s->previewPage()->width(), 640);
    // The exact quotient is 905.14, so the page must take the next whole pixel up; rounding to the
    // nearest would give 905 and fail.
    EXPECT_EQ(s->previewPage()->height(), 906);  // 640 × 297 / 210, the margins inside
    EXPECT_NE(s->optionsPanel()->findChild<QLineEdit*>("template-name"), nullptr);
    EXPECT_EQ(s->optionsPanel()->findChild<QLineEdit*>("template-name")->text(), "فاتورة A4 — قياسي");

    s->chooseTemplate(idOf(*s, "فاتورة حرارية 80 مم"));
    EXPECT_EQ(s->previewPage()->width(), 300);
    EXPECT_NE(s->optionsPanel()->findChild<QWidget*>("option-choice:thermal_lines"), nullptr);

    s->chooseTemplate(idOf(*s, "ملصق رفّ 70×40 مم"));
    EXPECT_EQ(s->previewPage()->objectName(), "label-sheet");
    EXPECT_NE(s->optionsPanel()->findChild<QWidget*>("option-choice:barcode_type"), nullptr);
    // Two changes of template have happened by now, so this also proves that merely showing a
    // template and building its form does not mark it as edited.
    EXPECT_TRUE(asked.empty());  // nothing was edited
}

// With `answer` false, three ways out are tried in turn: another template, leaving, and creating
// one. Each must ask once and change nothing. With `answer` true the choice goes through.
TEST_F(ScreenFixture, UnsavedEditsAreAskedAboutBeforeTheyAreDropped) {
    auto s = open(env());
    const std::int64_t first = *s->state().working()->id;
    s->state().working()->setOption("watermark", "مسودة");
    // The option was set directly on the working copy, past the form, so the page has to be told
    // to catch up.
    s->edited();
    answer = false;
    s->chooseTemplate(idOf(*s, "عرض سعر A4"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في القالب تعديلاتٌ لم تُحفظ — أتتركها؟");
    EXPECT_EQ(*s->state().working()->id, first);  // kept
    EXPECT_FALSE(s->confirmLeave());
    s->createOfKind("invoice");
    EXPECT_EQ(asked.size(), 3u);
    // The refused creation must not have stored a row either: the count is still that of the
    // templates the file began with.
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM print_templates"), 7);

    answer = true;
    s->chooseTemplate(idOf(*s, "عرض سعر A4"));
    EXPECT_EQ(s->state().working()->name, "عرض سعر A4");
    EXPECT_TRUE(s->confirmLeave());  // nothing unsaved now: no question
    // Three refused questions plus the accepted one. The last confirmLeave() adds none, since the
    // newly chosen template has no edits.
    EXPECT_EQ(asked.size(), 4u);
}

// «تصميم جاهز» opens wide enough for every style card whole: each card's title and description read in full
// within it, whatever the size of the window it opens over.
TEST_F(ScreenFixture, TheReadyDesignChooserShowsEveryCardWhole) {
    for (const std::string kind : {"invoice", "quote", "label"}) {
        const std::vector<StylePreset> styles = stylePresetsForKind(kind);
        // Past this point `styles` has at least one entry, which the styles.back() calls below
        // rely on.
        if (styles.empty()) continue;
        for (const QSize windowSize : {QSize(1280, 720), QSize(1600, 975)}) {
            SCOPED_TRACE(kind + " over " + std::to_string(windowSize.width()) + "x" + std::to_string(windowSize.height()));
            QWidget window;
            window.resize(windowSize);
            window.show();
            std::optional<std::string> chosen;
            // Declared after `window` and `chosen`, so it is destroyed before them. The parent
            // therefore never deletes a dialog that the unique_ptr also owns, and the reference to
            // `chosen` stays valid as long as the dialog lives.
            std::unique_ptr<QDialog> dialog(makeStyleChooserDialog(&window, "فاتورة مبيعات", styles, chosen));
            dialog->show();
            QCoreApplication::processEvents();
            EXPECT_GE(dialog->width(), 300);
            testing::saveShot(dialog.get(), "style-chooser-" + kind);
            for (const std::string& cut : testing::cutParts(dialog.get())) ADD_FAILURE() << cut;
            for (const testing::ClippedText& c : testing::clippedTexts(dialog.get()))
                ADD_FAILURE() << c.widget.toStdString() << " «" << c.text.toStdString() << "» needs " << c.needed << " has "
                              << c.available;
            for (const StylePreset& style : styles) {
                auto* card = dialog->findChild<QPushButton*>(QString::fromStdString("style:" + style.key));
                ASSERT_TRUE(card) << style.key;
                for (QLabel* label : card->findChildren<QLabel*>()) {
                    // A label's own position is relative to its direct parent, which may be a
                    // layout holder inside the card, so it is mapped to the card before the two
                    // rectangles are compared.
                    const QRect inCard(label->mapTo(card, QPoint(0, 0)), label->size());
                    EXPECT_TRUE(card->rect().contains(inCard)) << style.key << ": " << label->text().toStdString();
                    // A wrapping label needs the height its text takes at the width it really got;
                    // its size hint assumes a width of its own and could pass or fail wrongly.
                    EXPECT_GE(label->height(), label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height())
                        << style.key << ": " << label->text().toStdString();
                }
            }
            dialog->findChild<QPushButton*>(QString::fromStdString("style:" + styles.back().key))->click();
            EXPECT_EQ(chosen, styles.back().key);
        }
    }
}

TEST_F(ScreenFixture, AFocusedTextBoxKeepsWhatIsBeingTyped) {
    auto s = open(env());
    auto* box = s->optionsPanel()->findChild<QLineEdit*>("option-text:watermark");
    ASSERT_NE(box, nullptr);
    s->activateWindow();
    box->setFocus();
    // Focus arrives through window activation, which needs turns of the event loop; without the
    // wait the box could still be unfocused and be rewritten.
    ASSERT_TRUE(waitFor([&] { return box->hasFocus(); }));
    box->setText("يكتب الآن");
    s->state().working()->setOption("watermark", "من الخارج");
    // A new watermark value leaves the same rows on show, so the form must not be built again
    // here: `box` is a raw pointer into it and is used until the end of the test.
    s->edited();
    EXPECT_EQ(box->text(), "يكتب الآن");
    box->clearFocus();
    s->edited();
    // Once focus is gone the template wins: the box takes the value set from outside, and the text
    // placed in it by setText() is dropped.
    EXPECT_EQ(box->text(), "من الخارج");
}

TEST_F(ScreenFixture, TheToolbarIsOffWhileACommandRunsAndForAUserWithoutTheRight) {
    auto s = open(env());
    s->state().working()->is_default = false;
    s->state().working()->paper = PaperSize::thermal80;
    // Make it newly default: the layout settings run inside the save, while the command holds the toolbar.
    s->save();
    s->state().working()->is_default = true;
    // Starts as true so that the test also fails if the settings callback never runs during the
    // save.
    bool enabledDuring = true;
    // Captures locals by reference and stays installed in the fixture, so nothing may save layout
    // settings after this test body ends.
    onSettings = [&] { enabledDuring = s->toolbarButton("حفظ")->isEnabled() || s->toolbarButton("قالب جديد")->isEnabled(); };
    s->save();
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(s->toolbarButton("حفظ")->isEnabled());

    auto refused = open(env(false));
    for (const char* label : {"قالب جديد", "حفظ", "نسخة", "حذف"}) {
        EXPECT_FALSE(refused->toolbarButton(label)->isEnabled()) << label;
        EXPECT_EQ(refused->toolbarButton(label)->toolTip(), "لا تملك صلاحية تعديل الإعدادات") << label;
    }
    EXPECT_TRUE(refused->toolbarButton("تصميم جاهز")->isEnabled());
}

TEST_F(ScreenFixture, TheScaleStepperBlockOrderAndSwatchesWriteTheWorkingCopy) {
    auto s = open(env());
    s->state().working()->setOption("font_scale", 0.62);
    // The value was written behind the form's back; the box is looked up only after the redraw, so
    // the pointer belongs to the rows now shown.
    s->redraw();
    OptionNumberBox* box = nullptr;
    for (OptionNumberBox* b : s->optionsPanel()->findChildren<OptionNumberBox*>())
        if (b->key() == "font_scale") box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "0.62");
    LabeledField* row = nullptr;
    // Climbs from the box through its parents to the first enclosing LabeledField, since the
    // stepper buttons are found from the row. Reaching the top without one leaves `row` null and
    // stops the test.
    for (QWidget* w = box; w && !row; w = w->parentWidget()) row = qobject_cast<LabeledField*>(w);
    ASSERT_NE(row, nullptr);
    auto [down, up] = optionStepperButtons(row);
    ASSERT_NE(down, nullptr);
    down->click();
    // From 0.62 the first step down lands on 0.6, and the second stays there: 0.6 is the lower
    // limit, and a value between steps must not slip below it.
    EXPECT_DOUBLE_EQ(s->state().working()->getOptionNumber("font_scale"), 0.6);
    down->click();
    EXPECT_DOUBLE_EQ(s->state().working()->getOptionNumber("font_scale"), 0.6);
    EXPECT_EQ(box->text(), "0.6");

    const std::string before = s->state().working()->getOptionText("block_order");
    auto* headerDown = s->optionsPanel()->findChild<QToolButton*>("block:header:down");
    ASSERT_NE(headerDown, nullptr);
    EXPECT_FALSE(s->optionsPanel()->findChild<QToolButton*>("block:header:up")->isEnabled());
    headerDown->click();
    // Header moves down by exactly one place: meta takes the front and header comes second, with
    // further blocks after it.
    EXPECT_TRUE(s->state().working()->getOptionText("block_order").starts_with("meta,header,")) << before;
    QCoreApplication::processEvents();  // the form is built again on the next turn of the loop
    // The rows before the move are hidden at once and deleted later: the newest row is the one shown.
    const auto metaUps = s->optionsPanel()->findChildren<QToolButton*>("block:meta:up");
    ASSERT_FALSE(metaUps.isEmpty());
    QToolButton* metaUp = metaUps.last();
    EXPECT_FALSE(metaUp->isEnabled());

    auto* swatch = s->optionsPanel()->findChild<QToolButton*>("swatch:0F6F5C");
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    EXPECT_EQ(s->state().working()->getOptionText("accent_color"), "0F6F5C");
    // Looked up again rather than reusing `swatch`, because the click may have built newer rows;
    // the last match is the newest.
    EXPECT_TRUE(s->optionsPanel()->findChildren<QToolButton*>("swatch:0F6F5C").last()->isChecked());
    EXPECT_TRUE(s->hasUnsavedChanges());
}

// What a new user does first: a thermal default, a copy in free design through the designer, a delete, and
// leaving with an edit.
TEST_F(ScreenFixture, ANewUsersFirstSession) {
    // Builds its own screen instead of calling open(), whose dialogs answer only the yes/no
    // question; this session also needs the kind picker and the designer.
    TemplatesManagerEnv e = env();
    TemplatesScreenDialogs d;
    d.confirm = [this](const std::string& message) {
        asked.push_back(message);
        return answer;
    };
    d.chooseKind = [] { return std::optional<std::string>("invoice"); };
    int designerOpened = 0;
    // Plays the designer: it changes the working copy it is given and reports savedAsNew, which
    // must make the page store the result as another template and leave the opened one's row
    // alone.
    d.openFreeDesigner = [&](PrintTemplate& working) {
        ++designerOpened;
        working.setOption("free_layout", R"({"height":60,"elements":[]})");
        return static_cast<int>(FreeDesignerResult::savedAsNew);
    };
    auto s = std::make_unique<PrintTemplatesScreen>(e, d);
    s->resize(1400, 900);
    s->show();
    ASSERT_TRUE(waitFor([&] { return s->loaded(); }));
    EXPECT_EQ(s->state().working()->kind, "invoice");

    s->toolbarButton("قالب جديد")->click();
    ASSERT_EQ(s->state().working()->name, "قالب فاتورة جديد");
    // The paper is set before the template becomes the default, because the layout settings saved
    // with a default follow its paper: here both become "thermal".
    s->state().working()->paper = PaperSize::thermal80;
    s->edited();
    auto* defaultBox = s->optionsPanel()->findChildren<LabeledCheckbox*>("option-default").last();
    defaultBox->box()->click();
    ASSERT_TRUE(waitFor([&] { return s->state().working()->is_default; }));
    s->toolbarButton("حفظ")->click();
    // The whole map is compared, so an extra setting written at any point of the session so far
    // would fail as well.
    EXPECT_EQ(written, (std::map<std::string, std::string>{{"print.default_layout", "thermal"}, {"print.pos_layout", "thermal"}}));
    const std::int64_t thermal = *s->state().working()->id;
    EXPECT_EQ(queryInt(file.db(), "SELECT is_default FROM print_templates WHERE id = ?", {thermal}), 1);

    s->toolbarButton("نسخة")->click();
    const std::int64_t copy = *s->state().working()->id;
    EXPECT_NE(copy, thermal);
    EXPECT_EQ(s->state().working()->name, "قالب فاتورة جديد — نسخة");
    s->state().setFreeDesignMode(true);
    s->edited();
    QCoreApplication::processEvents();
    auto designers = s->optionsPanel()->findChildren<QPushButton*>("open-free-designer");
    ASSERT_FALSE(designers.isEmpty());
    designers.last()->click();
    EXPECT_EQ(designerOpened, 1);
    const std::int64_t asNew = *s->state().working()->id;
    EXPECT_NE(asNew, copy);
    EXPECT_EQ(queryScalar(file.db(), "SELECT options FROM print_templates WHERE id = ?", {copy})->toText().find("\"height\":60"),
              std::string::npos);  // the copy the designer opened on is as it was stored

    answer = true;
    s->toolbarButton("حذف")->click();
    // The suffix appears twice because the designer's result was saved as new from a template that
    // was itself a copy: one suffix from each step.
    EXPECT_EQ(asked.back(), "حذف القالب «قالب فاتورة جديد — نسخة — نسخة»؟");
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM print_templates WHERE id = ?", {asNew}), 0);

    asked.clear();
    // Dereferences the working copy right after a delete, so removing a template has to leave
    // another one chosen.
    s->state().working()->setOption("watermark", "مسودة");
    s->edited();
    answer = false;
    EXPECT_FALSE(s->confirmLeave());
    EXPECT_EQ(asked, (std::vector<std::string>{"في القالب تعديلاتٌ لم تُحفظ — أتتركها؟"}));
}

TEST_F(ScreenFixture, ClosingThePageWhileItLoadsLeavesTheLoadToEndOnItsOwn) {
    { PrintTemplatesScreen closedAtOnce(env()); }
    WorkerPool::shared().waitIdle();  // the load ran to its end on what it holds itself
    // Checked only once the workers are idle: a load still running could queue its delivery after
    // the count had been read as zero.
    ASSERT_TRUE(waitFor([] { return UiDelivery::pending() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(queryInt(file.db(), "SELECT COUNT(*) FROM print_templates"), 7);
}

TEST_F(ScreenFixture, AFailedLoadShowsItsReasonAndARetry) {
    TemplatesManagerEnv e = env();
    // Without a gateway the load has nothing to read from, which makes it fail every time without
    // damaging a file.
    e.gateway = nullptr;
    auto s = open(e);
    EXPECT_FALSE(s->loaded());
    ASSERT_TRUE(s->state().loadError());
    ASSERT_NE(s->retryButton(), nullptr);
    // isVisible() is true only when every ancestor is shown too, so this proves the failure panel
    // is the one on display, not merely that the button exists.
    EXPECT_TRUE(s->retryButton()->isVisible());
}

TEST_F(ScreenFixture, TheCalibrationSheetOfADotMatrixBookIsOnePageOfItsPaper) {
    auto s = open(env());
    s->chooseTemplate(idOf(*s, kPrePrintedStarter));
    EXPECT_EQ(s->previewPage()->objectName(), "pre-printed-sheet");
    // Called with the grid still off: the call itself has to switch it on, which the flag and the
    // changed preview name below confirm.
    const auto pdf = s->calibrationSheet();
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(s->state().gridFlag);
    EXPECT_EQ(s->previewPage()->objectName(), "calibration-sheet");
    testing::TempFolder folder;
    const std::string path = testing::writePdf(folder, *pdf, "calibration.pdf");
    const auto pages = testing::pdfPageSizes(path);
    ASSERT_EQ(pages.size(), 1u);
    // pdfinfo gives sizes in points of 1/72 inch, so 683.15 × 396.85 is a sheet of 241 × 140 mm.
    // The narrow tolerance catches a page rounded to whole points.
    EXPECT_NEAR(pages[0].width, 683.15, 0.01);
    EXPECT_NEAR(pages[0].height, 396.85, 0.01);
}

}  // namespace
}  // namespace tesvar
