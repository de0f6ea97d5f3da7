// The label printing screen offscreen on a real company file: three items and their labels, the template
// commands off for a user without settings.edit, a size typed key by key, and a failed load with its retry.
#include <QApplication>
#include <QAbstractButton>

#include <atomic>
#include <future>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <QScrollBar>

#include "core/text/translation.h"
#include "inventory/tests/catalogue_fixture.h"
#include "access/settings/settings_store.h"
#include "printing/labels/screens/label_print_screen.h"
#include "printing/print/print_service.h"
#include "printing/templates/template_store.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

// The setup borrows the database by address, so the CatalogueFile must outlive any screen built
// from it; the tests declare the file first for that reason. Fields not set here keep their
// defaults, and each test fills in what it needs.
LabelScreenSetup setupFor(CatalogueFile& file, bool settingsEdit) {
    LabelScreenSetup s;
    s.gateway = &file.db();
    s.inventory = file.context();
    // With settingsEdit false only "settings.edit" is refused, and any other key is still granted.
    // A command found off in such a test is therefore off for that one right.
    s.hasPermission = [settingsEdit](std::string_view key) { return settingsEdit || key != "settings.edit"; };
    return s;
}

// The caption is translated before it is compared, so the same Arabic key finds the button under
// either interface language. The whole text must match; the result is null when no button carries
// it.
ActionBarButton* toolbarButton(QWidget& screen, std::string_view arabic) {
    for (auto* b : screen.findChildren<ActionBarButton*>())
        if (b->text() == QString::fromStdString(tr(arabic))) return b;
    return nullptr;
}

TEST(LabelScreen, ThreeItemsTheirLabelsAndShots) {
    CatalogueFile file;
    const std::int64_t tea = file.addItem("T1", "شاي أخضر", {{"barcode1", "6281000000014"}});
    const std::int64_t rice = file.addItem("R1", "أرز بسمتي", {{"barcode1", "ABC-12345"}});
    const std::int64_t salt = file.addItem("S1", "ملح");
    // The value returned by the insert is used as the invoice's id, both for its lines below and
    // as the document the screen opens.
    const std::int64_t doc = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('P-7', 'purchase', '2026-01-01')");
    // The quantities become label counts: 2 for tea, 1 for rice and 3 for salt, which gives the 6
    // labels expected from 3 items below.
    for (auto [item, q] : std::vector<std::pair<std::int64_t, double>>{{tea, 2}, {rice, 1}, {salt, 3}})
        file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, base_qty) VALUES (?, ?, ?)", {doc, item, q});
    // Without the variable this is an empty string, and the test then checks everything but writes
    // no pictures.
    const QString shots = qEnvironmentVariable("TESVAR_SHOTS_DIR");
    for (const char* language : {"ar", "en"}) {
        // Language and layout direction are set before the screen is constructed, so that its
        // captions and layout are built for them. Both belong to the whole process, not to this
        // screen.
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        LabelScreenSetup setup = setupFor(file, true);
        setup.documentId = doc;
        LabelPrintScreen screen(setup);
        screen.resize(1280, 760);
        screen.show();
        // Loading starts in the background as soon as the screen is constructed, so its state is
        // read only after that work has settled.
        testing::settleBackground();
        ASSERT_EQ(screen.state().items().size(), 3u);
        EXPECT_EQ(screen.state().invoiceNo, "P-7");
        EXPECT_EQ(screen.state().labelCount(), 6);
        EXPECT_TRUE(toolbarButton(screen, "طباعة على ورق A4")->isEnabled());
        EXPECT_TRUE(toolbarButton(screen, "حفظ المقاس")->isEnabled());
        if (!shots.isEmpty()) screen.grab().save(shots + "/labels-screen-" + language + ".png");
        // At 1280 wide every command and field is shown: neither row of the toolbar scrolls.
        for (ActionBar* row : screen.findChildren<ActionBar*>())
            EXPECT_EQ(row->scrollArea()->horizontalScrollBar()->maximum(), 0)
                << language << " " << row->objectName().toStdString() << ": " << row->scrollArea()->widget()->width() << " in "
                << row->scrollArea()->viewport()->width();
        // The toolbar's first command is shown whole, at its start, whatever the row's width.
        {
            // The button's corner is mapped into the viewport's coordinates, and its full
            // rectangle must lie inside. A button scrolled to x = -10 would fail, because the
            // viewport starts at 0. The same check serves both directions, whichever edge the row
            // starts from. mapTo() needs the viewport to be an ancestor of the button, so the
            // first bar found must be the one holding this command.
            ActionBar* bar = screen.findChild<ActionBar*>();
            ASSERT_TRUE(bar);
            ActionBarButton* first = toolbarButton(screen, "إضافة مادة");
            QWidget* viewport = bar->scrollArea()->viewport();
            const QRect shown(first->mapTo(viewport, QPoint(0, 0)), first->size());
            EXPECT_TRUE(viewport->rect().contains(shown)) << language << " " << shown.x() << "+" << shown.width() << " in "
                                                          << viewport->width() << " value " << bar->scrollArea()->horizontalScrollBar()->value()
                                                          << "/" << bar->scrollArea()->horizontalScrollBar()->maximum();
        }
        screen.resize(1040, 640);
        // The resize has to reach the layout before the picture is taken. Nothing is asserted at
        // this narrow size.
        QApplication::processEvents();
        if (!shots.isEmpty()) screen.grab().save(shots + "/labels-screen-narrow-" + language + ".png");
    }
    // The tests share one process, and several compare Arabic texts directly, so the Arabic
    // language and direction are put back.
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

// Lacking the right blocks storing a template, not using one: the typed size still reaches the
// template in memory, and printing stays on.
TEST(LabelScreen, TemplateCommandsOffWithoutTheRightAndSizesTypedKeyByKey) {
    CatalogueFile file;
    LabelScreenSetup setup = setupFor(file, false);
    setup.itemId = file.addItem("T1", "شاي");
    LabelPrintScreen screen(setup);
    screen.show();
    testing::settleBackground();
    ASSERT_EQ(screen.state().labelCount(), 1);
    for (const char* command : {"حفظ المقاس", "قالب جديد"}) {
        ActionBarButton* b = toolbarButton(screen, command);
        ASSERT_TRUE(b) << command;
        EXPECT_FALSE(b->isEnabled());
        // The tooltip must give the reason for the disabled command. It is compared with the
        // Arabic text itself, so the interface language has to be Arabic here.
        EXPECT_EQ(b->toolTip().toStdString(), "لا تملك صلاحية تعديل الإعدادات");
    }
    // The width field keeps what is typed while it has the focus: "52." then "5" is 52.5.
    auto fields = screen.findChildren<LabelSizeField*>();
    // The first of the three size fields is the width, as the label_width_mm checks below confirm;
    // a change in the order of the fields would break this test.
    ASSERT_EQ(fields.size(), 3);
    LabelSizeField* width = fields[0];
    width->setFocus();
    QApplication::processEvents();
    // Selecting the old text makes the first key replace it instead of adding to it.
    width->selectAll();
    // The keys arrive one at a time, so the field passes through "5", "52" and "52." before
    // "52.5". If the screen rewrote the field from the parsed number after each key, "52." would
    // turn back into "52" and the last key would give "525".
    QTest::keyClicks(width, "52.5");
    EXPECT_EQ(width->text(), "52.5");
    EXPECT_DOUBLE_EQ(screen.state().selected()->getOptionNumber("label_width_mm"), 52.5);
    QTest::keyClicks(width, "x");  // not a number: ignored, the template keeps 52.5
    EXPECT_DOUBLE_EQ(screen.state().selected()->getOptionNumber("label_width_mm"), 52.5);
    EXPECT_TRUE(toolbarButton(screen, "طباعة على ورق A4")->isEnabled());  // edits still print
}

// A size typed on a stored template and not saved with «حفظ المقاس» is asked about before the tab goes; the
// items to print, a size typed back, or a size just saved ask nothing.
TEST(LabelScreen, LeavingAnUnsavedSizeAsksFirst) {
    CatalogueFile file;
    LabelScreenSetup setup = setupFor(file, true);
    setup.itemId = file.addItem("T1", "شاي");
    LabelPrintScreen screen(setup);
    screen.show();
    testing::settleBackground();
    ASSERT_EQ(screen.state().labelCount(), 1);  // an item to print is no unsaved work
    std::vector<std::string> asked;
    // The callback below holds this by reference, so changing it later changes the answer given by
    // the callback already installed.
    bool leave = false;
    // This takes the place of the question to the user: it records each message and returns the
    // prepared answer, so the test can count how often the screen asks and never waits on a
    // dialog.
    screen.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    const auto typeWidth = [&](const QString& text) {
        // The field is looked up on each call, so no pointer is kept from one typing to the next.
        // value(0) gives null on an empty list, which the assertion then reports; a failed
        // assertion leaves only this lambda, not the test.
        LabelSizeField* width = screen.findChildren<LabelSizeField*>().value(0);
        ASSERT_TRUE(width);
        width->setFocus();
        QApplication::processEvents();
        width->selectAll();
        QTest::keyClicks(width, text);
    };
    // The text is taken as the field shows it, so typing it back restores exactly the loaded size.
    const QString loaded = screen.findChildren<LabelSizeField*>().value(0)->text();
    typeWidth("52.5");
    // Unsaved work is judged by the value and not by the fact of typing: 52.5 followed by the
    // loaded size counts as unchanged. The empty list below covers this call of confirmLeave() and
    // the earlier one.
    typeWidth(loaded);
    EXPECT_TRUE(screen.confirmLeave());
    EXPECT_TRUE(asked.empty());

    typeWidth("52.5");
    EXPECT_TRUE(screen.hasUnsavedChanges());
    // The answer is still no, so confirmLeave() returns false, and the typed 52.5 must survive the
    // refusal.
    EXPECT_FALSE(screen.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في مقاس الملصق تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_DOUBLE_EQ(screen.state().selected()->getOptionNumber("label_width_mm"), 52.5);
    leave = true;
    EXPECT_TRUE(screen.confirmLeave());
    // One question per attempt: the refused one and the accepted one make two.
    EXPECT_EQ(asked.size(), 2u);

    toolbarButton(screen, "حفظ المقاس")->click();
    // The row is read below, so the save has to finish first.
    testing::settleBackground();
    // Only a stored template has an id; dereferencing it relies on the screen having loaded one.
    const std::int64_t id = *screen.state().selected()->id;
    // The stored row is searched and not the screen's state, which already held 52.5 before the
    // save.
    EXPECT_NE(queryScalar(file.db(), "SELECT options FROM print_templates WHERE id = ?", {id})->toText().find("52.5"),
              std::string::npos);
    EXPECT_FALSE(screen.hasUnsavedChanges());
    EXPECT_TRUE(screen.confirmLeave());
    // The count stays at two, which shows that the saved size led to no third question.
    EXPECT_EQ(asked.size(), 2u);
}

// The failure has to appear inside the screen, as a message with a button beside it, and not as an
// exception out of the constructor or the load.
TEST(LabelScreen, AFailedLoadShowsItsTextWithRetry) {
    LabelScreenSetup setup;  // no open database
    LabelPrintScreen screen(setup);
    screen.show();
    testing::settleBackground();
    // isVisible() is true only when the widget and all its parents are shown, so a message that
    // exists but stays hidden does not count.
    bool shown = false;
    for (auto* l : screen.findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains("لا يوجد اتصال بقاعدة البيانات")) shown = true;
    EXPECT_TRUE(shown);
    bool retry = false;
    for (auto* b : screen.findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == "إعادة المحاولة") retry = true;
    EXPECT_TRUE(retry);
}

// No screen or database is involved: the preview labels are painted straight onto an image, once
// for the fixed design and once for the free one.
TEST(LabelScreen, TemplatePreviewsFixedAndFreeForm) {
    for (bool free : {false, true}) {
        const PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label, false,
                                                  {{"free_design", free}, {"barcode_type", "ean13"}, {"show_company", true}});
        const auto runs = labelSheetPreview(t, LabelContext{});
        // Six is also the number of cells on the sheet below, three across and two down.
        ASSERT_EQ(labelCount(runs), 6);
        EXPECT_EQ(runs[0].label->codeKind(), LabelCodeKind::ean13);
        const QSizeF cell = runs[0].label->sizePx();
        // Each cell gets 6 pixels of gap and the sheet a margin of 10 on each side. A cell of 200
        // by 120 gives 3 × 206 + 20 = 638 by 2 × 126 + 20 = 272.
        QImage sheet(int(3 * (cell.width() + 6) + 20), int(2 * (cell.height() + 6) + 20), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so it is filled before anything is painted.
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 6; ++i) {
            // Saving and restoring keeps each translation to its own label; otherwise the offsets
            // would add up.
            p.save();
            // Cells run from right to left. With a cell of 200 by 120 on a sheet 638 wide, i = 0
            // lands at x = 638 - 10 - 206 + 3 = 425 and i = 2 at x = 13. The integer division i /
            // 3 picks the row, so i = 3 starts the second one at y = 139. The 3 is half the gap.
            p.translate(sheet.width() - 10 - (i % 3 + 1) * (cell.width() + 6) + 3, 10 + (i / 3) * (cell.height() + 6) + 3);
            runs[0].label->paint(p);
            p.restore();
        }
        // Painting is ended before the image is saved.
        p.end();
        const QString shots = qEnvironmentVariable("TESVAR_SHOTS_DIR");
        if (!shots.isEmpty()) sheet.save(shots + (free ? "/labels-preview-free.png" : "/labels-preview-fixed.png"));
    }
}

// A print system with one label printer that takes every job and reports it printed.
class OneLabelPrinter : public PrinterBackend {
public:
    // Kept in order of submission. The test holds the backend through its own shared pointer and
    // reads this list once the worker has finished.
    std::vector<RasterJob> jobs;
    // The first value is what the test stores as the chosen printer, the second the name expected
    // on the button and in the toast.
    std::vector<PrinterInfo> listPrinters() override { return {{"zebra", "Zebra GK420"}}; }
    bool destinationExists(const std::string&) override { return true; }
    PrinterCaps capabilities(const std::string&) override { return PrinterCaps{203, 203, 400, 0, 0, 240, true}; }
    int submitRaster(const RasterJob& job) override {
        jobs.push_back(job);
        // The size is taken after the push, so the first job is number 1 and not 0.
        return int(jobs.size());
    }
    // A PDF is accepted but not recorded, so a label sent this way would leave the list empty and
    // fail the job count.
    int submitPdf(const std::string&, const std::string&, const QByteArray&, bool) override { return 1; }
    JobState jobState(const std::string&, int) override { return JobState::completed; }
};

TEST(LabelScreen, TheChosenLabelPrinterGetsOneJobOfEveryCopy) {
    CatalogueFile file;
    auto backend = std::make_shared<OneLabelPrinter>();
    // The direct printer is shared by the process and is installed before the screen is built. The
    // callback it is given ignores its arguments.
    setDirectPrinter(std::make_shared<DirectPrinter>(backend, [](std::string_view, std::string_view) {}));
    // The device name given here is the ending of both setting keys below. The store is declared
    // before the screen because the setup keeps only its address.
    SettingsStore settings(file.shared(), "DEV1");
    saveSetting(settings, "labels.printer.DEV1", "zebra");
    saveSetting(settings, "labels.printer_name.DEV1", "Zebra GK420");
    LabelScreenSetup setup = setupFor(file, true);
    setup.settings = &settings;
    setup.directPrinting = true;
    setup.itemId = file.addItem("T1", "شاي", {{"barcode1", "6281000000014"}});
    LabelPrintScreen screen(setup);
    screen.show();
    testing::settleBackground();
    // The item starts with one label, and two added copies make three.
    screen.state().addCopy(0);
    screen.state().addCopy(0);
    QWidget* printerButton = screen.findChild<QWidget*>("label-printer");
    ASSERT_TRUE(printerButton);
    EXPECT_TRUE(static_cast<ActionBarButton*>(printerButton)->text().contains("Zebra GK420"));
    auto* roll = screen.findChild<ActionBarButton*>("label-print-roll");
    ASSERT_TRUE(roll);
    roll->click();
    // Checked before anything settles, while the job is still under way.
    EXPECT_TRUE(screen.state().busy);  // the job runs on a worker; no second print meanwhile
    EXPECT_FALSE(roll->isEnabled());
    testing::settleBackground();
    ASSERT_EQ(backend->jobs.size(), 1u);
    // Repeated labels travel as one page with a copy count, not as three pages.
    ASSERT_EQ(backend->jobs[0].pages.size(), 1u);
    EXPECT_EQ(backend->jobs[0].pages[0].copies, 3);  // the one label printed three times
    EXPECT_FALSE(screen.state().busy);
    const ToastMessage* sent = MessageArea::of(&screen)->current();
    ASSERT_TRUE(sent);
    // The toast counts labels, so it says 3 although one job with one page was sent.
    EXPECT_EQ(sent->text, "أُرسل 3 ملصق إلى «Zebra GK420»");
    // Removed again so that later tests do not print through this backend.
    setDirectPrinter(nullptr);
}

// The last toast of the screen's window (earlier ones are skipped).
const ToastMessage* lastToast(QWidget& screen) {
    // Advancing moves on to the next waiting toast, and the loop stops when none waits, leaving
    // the newest as the current one. The skipped toasts are gone afterwards, and the result is
    // null when there was none, so callers check it.
    MessageArea* area = MessageArea::of(&screen);
    while (area->waiting() > 0) area->advance();
    return area->current();
}

// The print dialog path: the listing of installed printers decides whether the dialog opens at all, and each
// way the print system can fail has its own toast. The screen is usable again after every one.
TEST(LabelScreen, ThePrintDialogPathAndItsToasts) {
    // Each case pairs one behaviour of the print system with what the user should see. The two
    // functions are the points where a case can answer, or throw, in place of the real system.
    struct Case {
        const char* name;
        bool a4Sheet;
        // A lambda that only throws has to spell out its return type, or it would be deduced as
        // void and not fit here.
        std::function<std::vector<PrinterInfo>()> list;
        std::function<void()> print;  // what the dialog does
        // Says whether the print function is reached at all, even if it then fails.
        bool dialogOpens;
        std::optional<std::string> toast;  // none: no error toast
    };
    const auto onePrinter = [] { return std::vector<PrinterInfo>{{"office", "Office"}}; };
    // Only a listing that succeeds and is empty stops the print. A listing that times out or fails
    // does not prove that no printer exists, so the dialog still opens and no error is shown.
    // Failures of the print itself do reach the user: a timeout has a fixed text, and another
    // exception has its own message appended.
    const Case cases[] = {
        {"printed on a sheet", true, onePrinter, [] {}, true, std::nullopt},
        {"no printer at all", true, [] { return std::vector<PrinterInfo>{}; }, [] {}, false,
         "لا توجد طابعة مثبّتة على هذا الجهاز — أضف طابعة ملصقات من إعدادات النظام ثم أعد المحاولة."},
        {"a slow listing goes on", false, []() -> std::vector<PrinterInfo> { throw PrintTimeout(); }, [] {}, true, std::nullopt},
        {"a failed listing goes on", true, []() -> std::vector<PrinterInfo> { throw std::runtime_error("cups"); }, [] {},
         true, std::nullopt},
        {"the print system does not answer", true, onePrinter, [] { throw PrintTimeout(); }, true,
         "لم يستجب نظام الطباعة — تحقّق من طابعة الملصقات."},
        {"printing fails", false, onePrinter, [] { throw std::runtime_error("الورق عالق"); }, true, "تعذّرت الطباعة: الورق عالق"},
    };
    CatalogueFile file;
    const std::int64_t tea = file.addItem("T1", "شاي", {{"barcode1", "6281000000014"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the screen, since the print function holds it by reference.
        std::vector<std::string> jobs;
        LabelScreenSetup setup = setupFor(file, true);
        setup.itemId = tea;
        setup.listPrinters = c.list;
        setup.printPdf = [&jobs, &c](QWidget*, const QByteArray& pdf, const std::string& jobName) {
            EXPECT_TRUE(pdf.startsWith("%PDF"));
            // Recorded before c.print(), which may throw, so that a failed print still counts as
            // an opened dialog.
            jobs.push_back(jobName);
            c.print();
            return true;
        };
        LabelPrintScreen screen(setup);
        screen.show();
        testing::settleBackground();
        ASSERT_EQ(screen.state().labelCount(), 1);
        ActionBarButton* command = c.a4Sheet ? toolbarButton(screen, "طباعة على ورق A4")
                                             : screen.findChild<ActionBarButton*>("label-print-roll");
        ASSERT_TRUE(command);
        command->click();
        testing::settleBackground();
        EXPECT_EQ(jobs.size(), c.dialogOpens ? 1u : 0u);
        if (!jobs.empty()) EXPECT_EQ(jobs[0], c.a4Sheet ? "Tesvar labels A4" : "Tesvar labels");
        const ToastMessage* shown = lastToast(screen);
        if (c.toast) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->text, *c.toast);
            EXPECT_TRUE(shown->error);
        } else {
            // A case without an expected toast may still show an ordinary message; only an error
            // is ruled out.
            EXPECT_TRUE(!shown || !shown->error);
        }
        // The busy state must end after a success, a stop before the dialog and an exception
        // alike; otherwise the command would stay off.
        EXPECT_FALSE(screen.state().busy);
        EXPECT_TRUE(command->isEnabled());
    }
}

// A screen closed while its work runs: the late results touch nothing, and no dialog opens for it.
TEST(LabelScreen, WorkFinishingAfterTheScreenClosedTouchesNothing) {
    CatalogueFile file;
    const std::int64_t tea = file.addItem("T1", "شاي");
    // The loads themselves: the screen goes before their results come back.
    {
        LabelScreenSetup setup = setupFor(file, true);
        setup.itemId = tea;
        auto screen = std::make_unique<LabelPrintScreen>(setup);
        // Proves that the loads are still pending, so the reset below really happens before their
        // results arrive.
        EXPECT_TRUE(screen->loading());
        screen.reset();
        // Gives the late results time to come in. There is nothing to compare here: the check is
        // that they do not reach the destroyed screen.
        testing::settleBackground();
    }
    // The printer listing of a print: held until the screen is gone, then answered.
    std::promise<void> release;
    // A shared future can be copied, so the lambda holding it can be copied too; capturing a plain
    // std::future would make the lambda move-only.
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the listing sets it on a worker while the test's thread reads it.
    std::atomic<bool> listing{false};
    int dialogs = 0;
    LabelScreenSetup setup = setupFor(file, true);
    setup.itemId = tea;
    setup.listPrinters = [released, &listing] {
        // Set before the wait, so the test can tell that the listing has begun and is being held.
        // The listing must not run on the test's thread, or click() would never return to release
        // it.
        listing = true;
        released.wait();
        return std::vector<PrinterInfo>{{"office", "Office"}};
    };
    setup.printPdf = [&dialogs](QWidget*, const QByteArray&, const std::string&) {
        ++dialogs;
        return true;
    };
    auto screen = std::make_unique<LabelPrintScreen>(setup);
    screen->show();
    testing::waitUntil([&] { return !screen->loading(); });
    toolbarButton(*screen, "طباعة على ورق A4")->click();
    // Without this the screen might be gone before the listing started, and the case would not be
    // exercised.
    ASSERT_TRUE(testing::waitUntil([&] { return listing.load(); }));
    // The order matters: the screen goes first and the listing is answered after it. The other way
    // round, the answer could find a living screen and open the dialog.
    screen.reset();
    release.set_value();
    // The late answer is given its chance to act; only then does a count of zero mean anything.
    testing::settleBackground();
    EXPECT_EQ(dialogs, 0);
}

// With no label template stored, the screen works with an unsaved one: the drop-down shows it as its one
// entry without a value, and «حفظ المقاس» stays off while «قالب جديد» stores a copy.
TEST(LabelScreen, AFreshTemplateIsTheDropDownsEntryWithoutAValue) {
    CatalogueFile file;
    (void)loadLabelTemplates(&file.db(), [](std::string_view) { return true; });  // the starters
    // The starters are stored and then deleted, and the missing id below shows that the screen's
    // own load did not bring them back.
    file.db().execute("DELETE FROM print_templates WHERE kind = 'label'");
    LabelPrintScreen screen(setupFor(file, true));
    screen.show();
    testing::settleBackground();
    ASSERT_TRUE(screen.state().selected());
    EXPECT_FALSE(screen.state().selected()->id);
    auto* dropdown = screen.findChild<DropdownField*>();
    ASSERT_TRUE(dropdown);
    ASSERT_EQ(dropdown->count(), 1);
    EXPECT_EQ(dropdown->currentIndex(), 0);
    // The entry is the template's name followed by width × height in millimetres.
    EXPECT_EQ(dropdown->currentText().toStdString(), "قالب جديد · 50×30 مم");
    // This user holds settings.edit, so the command is not off for want of the right.
    EXPECT_FALSE(toolbarButton(screen, "حفظ المقاس")->isEnabled());
    EXPECT_TRUE(toolbarButton(screen, "قالب جديد")->isEnabled());
}

// The English screen: every caption, button and count has its English form, and the size beside «عرض» is
// the width, not "Show".
TEST(LabelScreen, TheEnglishScreenHasNoArabicLeft) {
    CatalogueFile file;
    // The item's name is English too, because it is data that no translation would change and it
    // would fail the search for Arabic letters.
    const std::int64_t tea = file.addItem("T1", "Green tea", {{"barcode1", "6281000000014"}});
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    {
        // The screen lives in this inner block, so it is destroyed before the language is switched
        // back.
        LabelScreenSetup setup = setupFor(file, true);
        setup.itemId = tea;
        LabelPrintScreen screen(setup);
        screen.resize(1400, 760);
        screen.show();
        testing::settleBackground();
        screen.state().addCopy(0);
        // The copy was added straight to the state, so the screen is redrawn before its texts are
        // collected.
        screen.redraw();
        // Looks for code points from U+0600 to U+06FF: ع (U+0639) counts, while signs such as ×
        // (U+00D7) do not.
        const auto hasArabic = [](const QString& text) {
            for (QChar c : text)
                if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
            return false;
        };
        // Only labels and buttons not hidden within the screen are collected, buttons with their
        // tooltips. Drop-downs give all their entries, not just the current one.
        QStringList texts;
        for (auto* l : screen.findChildren<QLabel*>())
            if (l->isVisibleTo(&screen)) texts << l->text();
        for (auto* b : screen.findChildren<QAbstractButton*>())
            if (b->isVisibleTo(&screen)) texts << b->text() << b->toolTip();
        for (auto* d : screen.findChildren<DropdownField*>())
            for (int i = 0; i < d->count(); ++i) texts << d->itemText(i);
        for (const QString& t : texts) EXPECT_FALSE(hasArabic(t)) << t.toStdString();
        // contains() on a list compares whole entries, so a caption must read exactly "Width".
        EXPECT_TRUE(texts.contains("Width")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains("2 labels")) << texts.join(" | ").toStdString();
        EXPECT_EQ(tr("عرض"), "Show");  // elsewhere the word keeps its usual English
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
