// The label printing screen offscreen on a real company file: three items and their labels, the template
// commands off for a user without settings.edit, a size typed key by key, and a failed load with its retry.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "inventory/tests/catalogue_fixture.h"
#include "access/settings/settings_store.h"
#include "printing/labels/screens/label_print_screen.h"
#include "printing/print/print_service.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::CatalogueFile;

LabelScreenSetup setupFor(CatalogueFile& file, bool settingsEdit) {
    LabelScreenSetup s;
    s.gateway = &file.db();
    s.inventory = file.context();
    s.hasPermission = [settingsEdit](std::string_view key) { return settingsEdit || key != "settings.edit"; };
    return s;
}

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
    const std::int64_t doc = file.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date) VALUES ('P-7', 'purchase', '2026-01-01')");
    for (auto [item, q] : std::vector<std::pair<std::int64_t, double>>{{tea, 2}, {rice, 1}, {salt, 3}})
        file.db().execute("INSERT INTO invoice_lines (invoice_id, item_id, base_qty) VALUES (?, ?, ?)", {doc, item, q});
    const QString shots = qEnvironmentVariable("TESVAR_SHOTS_DIR");
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        LabelScreenSetup setup = setupFor(file, true);
        setup.documentId = doc;
        LabelPrintScreen screen(setup);
        screen.resize(1280, 760);
        screen.show();
        QApplication::processEvents();
        ASSERT_EQ(screen.state().items().size(), 3u);
        EXPECT_EQ(screen.state().invoiceNo, "P-7");
        EXPECT_EQ(screen.state().labelCount(), 6);
        EXPECT_TRUE(toolbarButton(screen, "طباعة على ورق A4")->isEnabled());
        EXPECT_TRUE(toolbarButton(screen, "حفظ المقاس")->isEnabled());
        if (!shots.isEmpty()) screen.grab().save(shots + "/labels-screen-" + language + ".png");
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

TEST(LabelScreen, TemplateCommandsOffWithoutTheRightAndSizesTypedKeyByKey) {
    CatalogueFile file;
    LabelScreenSetup setup = setupFor(file, false);
    setup.itemId = file.addItem("T1", "شاي");
    LabelPrintScreen screen(setup);
    screen.show();
    QApplication::processEvents();
    ASSERT_EQ(screen.state().labelCount(), 1);
    for (const char* command : {"حفظ المقاس", "قالب جديد"}) {
        ActionBarButton* b = toolbarButton(screen, command);
        ASSERT_TRUE(b) << command;
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->toolTip().toStdString(), "لا تملك صلاحية تعديل الإعدادات");
    }
    // The width field keeps what is typed while it has the focus: "52." then "5" is 52.5.
    auto fields = screen.findChildren<LabelSizeField*>();
    ASSERT_EQ(fields.size(), 3);
    LabelSizeField* width = fields[0];
    width->setFocus();
    QApplication::processEvents();
    width->selectAll();
    QTest::keyClicks(width, "52.5");
    EXPECT_EQ(width->text(), "52.5");
    EXPECT_DOUBLE_EQ(screen.state().selected()->getOptionNumber("label_width_mm"), 52.5);
    QTest::keyClicks(width, "x");  // not a number: ignored, the template keeps 52.5
    EXPECT_DOUBLE_EQ(screen.state().selected()->getOptionNumber("label_width_mm"), 52.5);
    EXPECT_TRUE(toolbarButton(screen, "طباعة على ورق A4")->isEnabled());  // edits still print
}

TEST(LabelScreen, AFailedLoadShowsItsTextWithRetry) {
    LabelScreenSetup setup;  // no open database
    LabelPrintScreen screen(setup);
    screen.show();
    QApplication::processEvents();
    bool shown = false;
    for (auto* l : screen.findChildren<QLabel*>())
        if (l->isVisible() && l->text().contains("لا يوجد اتصال بقاعدة البيانات")) shown = true;
    EXPECT_TRUE(shown);
    bool retry = false;
    for (auto* b : screen.findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == "إعادة المحاولة") retry = true;
    EXPECT_TRUE(retry);
}

TEST(LabelScreen, TemplatePreviewsFixedAndFreeForm) {
    for (bool free : {false, true}) {
        const PrintTemplate t = makePrintTemplate("ملصق", "label", PaperSize::label, false,
                                                  {{"free_design", free}, {"barcode_type", "ean13"}, {"show_company", true}});
        const auto runs = labelSheetPreview(t, LabelContext{});
        ASSERT_EQ(labelCount(runs), 6);
        EXPECT_EQ(runs[0].label->codeKind(), LabelCodeKind::ean13);
        const QSizeF cell = runs[0].label->sizePx();
        QImage sheet(int(3 * (cell.width() + 6) + 20), int(2 * (cell.height() + 6) + 20), QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 6; ++i) {
            p.save();
            p.translate(sheet.width() - 10 - (i % 3 + 1) * (cell.width() + 6) + 3, 10 + (i / 3) * (cell.height() + 6) + 3);
            runs[0].label->paint(p);
            p.restore();
        }
        p.end();
        const QString shots = qEnvironmentVariable("TESVAR_SHOTS_DIR");
        if (!shots.isEmpty()) sheet.save(shots + (free ? "/labels-preview-free.png" : "/labels-preview-fixed.png"));
    }
}

// A print system with one label printer that takes every job and reports it printed.
class OneLabelPrinter : public PrinterBackend {
public:
    std::vector<RasterJob> jobs;
    std::vector<PrinterInfo> listPrinters() override { return {{"zebra", "Zebra GK420"}}; }
    bool destinationExists(const std::string&) override { return true; }
    PrinterCaps capabilities(const std::string&) override { return PrinterCaps{203, 203, 400, 0, 0, 240, true}; }
    int submitRaster(const RasterJob& job) override {
        jobs.push_back(job);
        return int(jobs.size());
    }
    int submitPdf(const std::string&, const std::string&, const QByteArray&, bool) override { return 1; }
    JobState jobState(const std::string&, int) override { return JobState::completed; }
};

TEST(LabelScreen, TheChosenLabelPrinterGetsOneJobOfEveryCopy) {
    CatalogueFile file;
    auto backend = std::make_shared<OneLabelPrinter>();
    setDirectPrinter(std::make_shared<DirectPrinter>(backend, [](std::string_view, std::string_view) {}));
    SettingsStore settings(file.shared(), "DEV1");
    saveSetting(settings, "labels.printer.DEV1", "zebra");
    saveSetting(settings, "labels.printer_name.DEV1", "Zebra GK420");
    LabelScreenSetup setup = setupFor(file, true);
    setup.settings = &settings;
    setup.directPrinting = true;
    setup.itemId = file.addItem("T1", "شاي", {{"barcode1", "6281000000014"}});
    LabelPrintScreen screen(setup);
    screen.show();
    QApplication::processEvents();
    screen.state().addCopy(0);
    screen.state().addCopy(0);
    QWidget* printerButton = screen.findChild<QWidget*>("label-printer");
    ASSERT_TRUE(printerButton);
    EXPECT_TRUE(static_cast<ActionBarButton*>(printerButton)->text().contains("Zebra GK420"));
    auto* roll = screen.findChild<ActionBarButton*>("label-print-roll");
    ASSERT_TRUE(roll);
    roll->click();
    ASSERT_EQ(backend->jobs.size(), 1u);
    ASSERT_EQ(backend->jobs[0].pages.size(), 1u);
    EXPECT_EQ(backend->jobs[0].pages[0].copies, 3);  // the one label printed three times
    EXPECT_FALSE(screen.state().busy);
    setDirectPrinter(nullptr);
}

}  // namespace
}  // namespace tesvar
