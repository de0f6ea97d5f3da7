// The document print dialog offscreen, in Arabic and in English: its texts, the keys (Enter, Tab through
// the papers, Escape), the chooser and pin, the busy rule, the receipt that prints itself after a sale, the
// preview before a sale, the PDF save and the chat link. The printer is a scripted back-end; the database
// is a real company file. With TESVAR_SHOT_DIR set the dialog is also written there as PNG pictures.
#include <gtest/gtest.h>

#include "printing/layout/print_fonts.h"

#include <condition_variable>
#include <mutex>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "company/messaging/whatsapp_outbox.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"
#include "inventory/tests/catalogue_fixture.h"
#include "trade/documents/tests/trade_fixture.h"
#include <QPointer>
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/print_service_outputs.h"
#include "printing/templates/template_store.h"
#include "printing/tests/blocks_fixture.h"
#include "ui/testing/qt_application.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// A scripted printer: it counts the jobs and plays `states` back one read at a time. The mutex and
// condition variable are there because one thread can sit in jobState() while another calls
// release().
class CountingBackend : public PrinterBackend {
public:
    int rasterJobs = 0, pdfJobs = 0;
    // Must hold at least one state: jobState() takes size() - 1 as its last index, and with an
    // empty list that would wrap round. The default lets a job complete on its first read.
    std::vector<JobState> states{JobState::completed};
    bool holdAfterFirstState = false;  // the second state read waits for release()
    std::vector<PrinterInfo> listPrinters() override { return {{"office", "Office"}}; }
    bool destinationExists(const std::string&) override { return true; }
    PrinterCaps capabilities(const std::string&) override { return {203, 203, 576, 0, 0, 0, true}; }
    // Job numbers start at 1. Raster and PDF jobs are counted apart, so both kinds can have a job
    // 1; that does no harm here, as jobState() ignores the number.
    int submitRaster(const RasterJob&) override { return ++rasterJobs; }
    int submitPdf(const std::string&, const std::string&, const QByteArray&, bool) override { return ++pdfJobs; }
    JobState jobState(const std::string&, int) override {
        std::unique_lock lock(mutex_);
        // The position of this read in the script. It runs on across jobs and is not reset. With
        // {processing, completed}, read 0 gives processing, read 1 completed, and read 2 and later
        // stay at completed.
        const std::size_t n = reads_++;
        // Read 0 returns at once, so the first state can reach the screen; later reads sleep until
        // release(). The condition is tested before sleeping, so a release() that came earlier is
        // not lost, and once released the back-end stays open.
        if (n >= 1 && holdAfterFirstState) changed_.wait(lock, [this] { return released_; });
        return states[std::min(n, states.size() - 1)];
    }
    void release() {
        {
            // The flag changes under the lock, so a reader cannot test it, find it false, and then
            // miss the wake-up before it falls asleep.
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    ~CountingBackend() override { release(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t reads_ = 0;
    bool released_ = false;
};

// The outputs given to the dialog, reduced to the save question. `path` is the scripted answer,
// with nullopt as a cancelled save, and `suggested` keeps the last name the dialog offered.
class SaveOutputs : public PrintOutputs {
public:
    std::optional<std::string> path;
    std::string suggested;
    bool printPdf(QWidget*, const QByteArray&, const std::string&) override { return false; }
    // With the module off, sendByWhatsApp() takes the chat link instead of the outbox; the link
    // test depends on this.
    bool whatsappOn() const override { return false; }
    std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget*, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    int sendPdfReportByWhatsApp(const QByteArray&, const std::string&, const std::string&, const std::vector<std::string>&) override {
        return 0;
    }
    std::optional<std::string> askSavePath(QWidget*, const std::string& s) override {
        suggested = s;
        return path;
    }
};

// Records the feedback sounds instead of playing them (the printed receipt's success sound among them).
class RecordedSounds : public FeedbackSoundPlayer {
public:
    std::vector<FeedbackSound> played;
    void play(FeedbackSound sound) override { played.push_back(sound); }
};

// Shared set-up for the dialog tests. `home` is declared before `file`, so the test home exists
// before the company file is made and goes away after it.
class PrintDialogWidgetTest : public testing::BlocksTest {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made.
        testing::qtApplication();
        auto player = std::make_unique<RecordedSounds>();
        // Taken before the pointer is moved away. The feedback module owns the recorder from the
        // next line on, so `sounds` is for use up to TearDown(), which puts the previous player
        // back.
        sounds = player.get();
        previousPlayer = setFeedbackSoundPlayer(std::move(player));
        BlocksTest::SetUp();
        // Each dialog gets `data` when it is constructed, so a test that wants other values
        // changes them first and then calls dialog().
        data.document.id = 7;
        data.document.doc_no = "S-15";
        data.party = {{"name", "عميل"}, {"mobile", "00999500000001"}};
        // The printer key ends in the device code that dialog() sets, D1. That is how a roll finds
        // its receipt printer without the chooser being asked.
        setSettings({{"company.name", "متجر"}, {"pos.receipt_printer.D1", "roll"}});
        // The store must have its starter templates before dialog() asks it for a default one.
        PrintTemplateStore(&file.db(), {}).ensureStarterPrintTemplates();
    }
    void TearDown() override {
        // The language is shared by the whole process. A test that switched to English would
        // otherwise pass it on to the next one, which expects Arabic.
        setUiLanguage("ar");
        setFeedbackSoundPlayer(std::move(previousPlayer));
    }
    // Builds a dialog on the default invoice template: the sheet one for A4, the roll one for
    // every other size. The paper is then set to the size asked for, so a size without a template
    // of its own still opens.
    std::unique_ptr<DocumentPrintDialog> dialog(PaperSize paper, PrintDialogOptions options = {},
                                                std::function<std::optional<std::string>()> fontProblem = {}) {
        PrintDialogEnv env;
        env.printFontProblem = std::move(fontProblem);
        env.gateway = &file.db();
        env.hasPermission = [](std::string_view) { return true; };
        env.deviceCode = "D1";
        PrintLimits limits;
        // Short waits between state reads keep the tests quick.
        limits.poll = 1ms;
        // Each dialog gets its own DirectPrinter, but they share one back-end, so job counts and
        // state reads add up over the dialogs of a test.
        env.printer = std::make_shared<DirectPrinter>(backend, PrintAudit{}, limits);
        PrintTemplate shown = paper == PaperSize::a4 ? PrintTemplateStore(&file.db(), {}).defaultPrintTemplate("invoice", false)
                                                     : PrintTemplateStore(&file.db(), {}).defaultPrintTemplate("invoice", true);
        shown.paper = paper;
        auto d = std::make_unique<DocumentPrintDialog>(data, shown, options, env, outputs);
        // Stands in for the system print dialog: it counts the question and answers with
        // `chosenPrinter`, where nullopt means the user cancelled.
        d->choosePrinter = [this](QWidget*) -> std::optional<std::string> {
            ++systemDialogs;
            return chosenPrinter;
        };
        return d;
    }
    // Sends the press straight to the widget, whatever has the focus. sendEvent() returns after
    // the handler has run, so the result can be checked on the next line.
    void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // Does nothing without the environment variable, not even show(), so a test that needs a
    // visible dialog must show it itself. Events are processed before the grab to let the window
    // lay itself out and paint.
    void shot(DocumentPrintDialog& d, const std::string& name) {
        const char* dir = std::getenv("TESVAR_SHOT_DIR");
        if (!dir) return;
        d.show();
        QApplication::processEvents();
        d.grab().save(QString::fromStdString(std::string(dir) + "/printdlg-" + name + ".png"));
    }

    testing::TestHome home;
    testing::CatalogueFile file;
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    std::shared_ptr<SaveOutputs> outputs = std::make_shared<SaveOutputs>();
    std::optional<std::string> chosenPrinter;
    int systemDialogs = 0;
    RecordedSounds* sounds = nullptr;
    std::unique_ptr<FeedbackSoundPlayer> previousPlayer;
};

TEST_F(PrintDialogWidgetTest, ArabicTextsKeysAndTheChooser) {
    auto d = dialog(PaperSize::a4);
    d->show();
    EXPECT_EQ(d->titleLabel()->text().toStdString(), "معاينة الطباعة");
    EXPECT_EQ(d->printButton()->text().toStdString(), "طباعة");
    EXPECT_EQ(d->pdfButton()->text().toStdString(), "حفظ / مشاركة PDF");
    ASSERT_NE(d->whatsappButton(), nullptr);
    EXPECT_EQ(d->whatsappButton()->text().toStdString(), "إرسال بواتساب");
    ASSERT_NE(d->pinButton(), nullptr);
    EXPECT_EQ(d->pinButton()->text().toStdString(), "تثبيت هذا التصميم افتراضياً");
    EXPECT_EQ(d->hintLabel()->text().toStdString(), "إدخال: طباعة · تاب: المقاس · هروب: إلغاء");
    // U+2068 and U+2069 isolate the size from the text around it, so its digits and Latin letters
    // keep their order inside a right-to-left line.
    EXPECT_EQ(d->paperLabel()->text().toStdString(), "\u2068A4 (210×297 مم)\u2069");
    EXPECT_TRUE(d->templateBox()->isVisible());
    ASSERT_TRUE(d->state().selectedChoice());
    EXPECT_EQ(d->templateBox()->currentIndex(), int(*d->state().selectedChoice()));
    // W + 140, held to the screen less 80.
    EXPECT_EQ(d->state().dialogWidth(1920), 780);
    // The real screen may be narrow, so the expected width is computed. A4 gives 780 where there
    // is room; a screen 800 wide would hold it to 720.
    EXPECT_EQ(d->width(), d->state().dialogWidth(QApplication::primaryScreen()->availableGeometry().width()));
    EXPECT_EQ(d->height(), 700);
    EXPECT_EQ(d->layoutDirection(), Qt::RightToLeft);
    shot(*d, "a4-ar");

    // The ring as seen from A4: the fourth Tab comes back to the start.
    const char* papers[] = {"A5 (148×210 مم)", "حراري 80 مم", "حراري 58 مم", "A4 (210×297 مم)"};
    for (const char* p : papers) {
        key(d.get(), Qt::Key_Tab);
        EXPECT_EQ(d->paperLabel()->text().toStdString(), "\u2068" + std::string(p) + "\u2069");
    }
    // The page follows the paper: a roll is 300 preview pixels wide.
    key(d.get(), Qt::Key_Tab);
    // The loop ended on A4, so these two presses go by way of A5 to the 80 mm roll.
    key(d.get(), Qt::Key_Tab);
    EXPECT_EQ(d->page()->width(), 300);

    // Enter prints (A4 on a roll template's paper change: a roll now, so the receipt printer takes it).
    key(d.get(), Qt::Key_Return);
    // `chosenPrinter` is empty here, so a job can be sent only if the configured receipt printer
    // was used without asking.
    EXPECT_EQ(backend->rasterJobs, 1);
    EXPECT_FALSE(d->isOpen());
}

// A machine without the print face is told so above the page, with the package to install, before anything
// is printed; a machine with it shows nothing of the kind.
TEST_F(PrintDialogWidgetTest, AMissingPrintFaceIsToldBeforePrinting) {
    // No font check is passed in, so this half needs a machine that has the print face installed.
    const auto shown = dialog(PaperSize::a4);
    EXPECT_EQ(shown->findChild<QLabel*>("print-dialog-font-warning"), nullptr) << "this machine has the face";
    // A default-made probe stands for a machine without the face, so there is always a text to
    // take here.
    const std::string missing = *missingPrintFontsText(PrintFontProbe{});
    const auto warned = dialog(PaperSize::a4, {}, [missing] { return std::optional<std::string>(missing); });
    const QLabel* warning = warned->findChild<QLabel*>("print-dialog-font-warning");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text().toStdString(), missing);
    EXPECT_NE(missing.find("fonts-noto-core"), std::string::npos);
    shot(*warned, "font-warning");
}

TEST_F(PrintDialogWidgetTest, EnglishTexts) {
    // Set before the dialog is built. Each later switch in this test builds a new dialog too,
    // rather than expecting an open one to change its texts.
    setUiLanguage("en");
    auto d = dialog(PaperSize::thermal80);
    EXPECT_EQ(d->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(d->titleLabel()->text().toStdString(), "Print preview");
    EXPECT_EQ(d->printButton()->text().toStdString(), "Print");
    EXPECT_EQ(d->pdfButton()->text().toStdString(), "Save / share PDF");
    EXPECT_EQ(d->whatsappButton()->text().toStdString(), "Send by WhatsApp");
    EXPECT_EQ(d->pinButton()->text().toStdString(), "Make this design the default");
    EXPECT_EQ(d->paperLabel()->text().toStdString(), "\u2068Thermal 80 mm\u2069");
    EXPECT_EQ(d->hintLabel()->text().toStdString(), "Enter: print · Tab: size · Esc: cancel");
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_GT(d->templateBox()->count(), 0);
    // U+0600 to U+06FF is the Arabic block: one such letter or comma in a template's name means it
    // was shown untranslated.
    for (int i = 0; i < d->templateBox()->count(); ++i)
        for (const QChar c : d->templateBox()->itemText(i))
            EXPECT_FALSE(c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) << d->templateBox()->itemText(i).toStdString();
    shot(*d, "80mm-en");
    setUiLanguage("ar");
    auto ar = dialog(PaperSize::thermal80);
    shot(*ar, "80mm-ar");
    setUiLanguage("en");
    auto a4 = dialog(PaperSize::a4);
    shot(*a4, "a4-en");
}

TEST_F(PrintDialogWidgetTest, EscapeClosesAndBusyIgnoresEnter) {
    auto d = dialog(PaperSize::a4);
    d->show();
    // setBusy() changes the state and busyChanged() brings the widgets into line with it, so the
    // two are called as a pair.
    d->state().setBusy(true);
    d->busyChanged();
    EXPECT_FALSE(d->printButton()->isEnabled());
    EXPECT_FALSE(d->pdfButton()->isEnabled());
    EXPECT_FALSE(d->pinButton()->isEnabled());
    EXPECT_TRUE(d->progress()->isVisibleTo(d.get()));
    // A disabled button does not stop a key sent to the dialog itself, so Enter has to respect the
    // busy state on its own.
    key(d.get(), Qt::Key_Return);
    EXPECT_EQ(systemDialogs, 0);
    d->state().setBusy(false);
    d->busyChanged();
    // A4: the system dialog; cancelled, the dialog stays open and is no longer busy.
    key(d.get(), Qt::Key_Return);
    EXPECT_EQ(systemDialogs, 1);
    EXPECT_TRUE(d->isOpen());
    EXPECT_TRUE(d->printButton()->isEnabled());
    chosenPrinter = "office";
    // print() comes back when the job has ended, so the count and the closed dialog can be checked
    // at once. A sheet goes out as a PDF job, where a roll is a raster job.
    d->print();
    EXPECT_EQ(backend->pdfJobs, 1);
    EXPECT_FALSE(d->isOpen());
    auto e = dialog(PaperSize::a4);
    e->show();
    key(e.get(), Qt::Key_Escape);
    EXPECT_FALSE(e->isOpen());
}

TEST_F(PrintDialogWidgetTest, TheJobIsShownWaitingUntilThePrinterSaysItCompleted) {
    backend->states = {JobState::processing, JobState::completed};
    // Without the hold the job could complete before the waiting text was ever seen.
    backend->holdAfterFirstState = true;
    auto d = dialog(PaperSize::a4);
    d->show();
    d->state().setBusy(false);
    d->busyChanged();
    EXPECT_FALSE(d->jobStateLabel()->isVisibleTo(d.get()));
    chosenPrinter = "office";
    // The screen keeps painting while the job is awaited: a timer of its own sees the state shown, and
    // only then lets the printer finish.
    const std::string printing = "أُرسلت المهمة — بانتظار الطابعة: قيد الطباعة";
    std::string seen;
    QTimer watcher;
    // A zero interval fires on each turn of the event loop. print() must therefore keep that loop
    // turning while it waits: the release comes from this timer, and without it the job would
    // never finish.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!d->jobStateLabel()->isVisibleTo(d.get()) || d->jobStateLabel()->text().toStdString() != printing) return;
        seen = d->jobStateLabel()->text().toStdString();
        // Stopped before the picture is taken, because shot() processes events and the timer could
        // otherwise fire again inside its own handler.
        watcher.stop();
        shot(*d, "job-waiting");
        // Last, since the job may now complete and close the dialog that was being photographed.
        backend->release();
    });
    watcher.start();
    d->print();
    EXPECT_EQ(seen, printing);
    EXPECT_EQ(backend->pdfJobs, 1);
    EXPECT_FALSE(d->isOpen());
}

TEST_F(PrintDialogWidgetTest, ReceiptPrintsItselfAfterASaleOnlyOnARoll) {
    PrintDialogOptions after;
    after.afterSale = true;
    auto a4 = dialog(PaperSize::a4, after);
    a4->show();
    QApplication::processEvents();
    // One sum covers a raster job, a PDF job and a question to the user: on A4 none of them may
    // happen unasked.
    EXPECT_EQ(backend->rasterJobs + backend->pdfJobs + systemDialogs, 0);
    auto roll = dialog(PaperSize::thermal80, after);
    roll->show();
    // Runs the event loop while it waits, which the automatic print needs. The minute is a ceiling
    // for slow machines, not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !roll->isOpen(); }, 60000));  // returns at the close itself
    EXPECT_EQ(backend->rasterJobs, 1);
    // Both dialogs share the recorder, so exactly one sound also shows that the A4 dialog made
    // none.
    EXPECT_EQ(sounds->played, std::vector<FeedbackSound>{FeedbackSound::success});
}

TEST_F(PrintDialogWidgetTest, PreviewBeforeSaleOffersOnlyTheWayBack) {
    PrintDialogOptions before;
    before.previewBeforeSale = true;
    auto d = dialog(PaperSize::thermal80, before);
    d->show();
    // In this mode the accessors return null instead of a hidden button, so callers must check
    // before use.
    EXPECT_EQ(d->printButton(), nullptr);
    EXPECT_EQ(d->pdfButton(), nullptr);
    EXPECT_EQ(d->whatsappButton(), nullptr);
    EXPECT_EQ(d->pinButton(), nullptr);
    ASSERT_NE(d->backButton(), nullptr);
    EXPECT_EQ(d->backButton()->text().toStdString(), "رجوع إلى الفاتورة");
    EXPECT_EQ(d->titleLabel()->text().toStdString(), "معاينة الفاتورة قبل البيع");
    // A receipt printer is configured, so Enter would send a raster job if it still meant print;
    // here it goes back to the invoice.
    key(d.get(), Qt::Key_Return);
    EXPECT_FALSE(d->isOpen());
    EXPECT_EQ(backend->rasterJobs, 0);
}

TEST_F(PrintDialogWidgetTest, SaveOffersTheCleanNameAndWhatsAppOpensTheChatLink) {
    data.document.doc_no = "S/15";
    auto d = dialog(PaperSize::a4);
    d->show();
    // The answer to the save question. It is set once and serves both saves below.
    outputs->path = home.file("saved.pdf");
    d->saveOrSharePdf();
    // The slash in S/15 becomes an underscore; left alone it would name a folder "doc-S".
    EXPECT_TRUE(outputs->suggested.ends_with("/doc-S_15.pdf")) << outputs->suggested;
    data.document.doc_no = "../فا 1";
    // Not shown first: saving works without a visible window.
    auto arabic = dialog(PaperSize::a4);
    arabic->saveOrSharePdf();
    // Of "../فا 1" the slash alone is replaced; the dots, the Arabic letters and the space stay.
    // The next check confirms that the name still lies directly in the documents folder.
    EXPECT_TRUE(outputs->suggested.ends_with("/doc-.._فا 1.pdf")) << outputs->suggested;
    EXPECT_EQ(std::filesystem::path(outputs->suggested).parent_path(), appDocumentsFolder());
    QFile saved(QString::fromStdString(*outputs->path));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
    EXPECT_FALSE(d->state().busy());

    std::string opened;
    // Replaces the real opener, so no browser starts; true reports that the link was opened.
    d->openLink = [&opened](const std::string& link) {
        opened = link;
        return true;
    };
    d->sendByWhatsApp();  // the module is off: the chat link
    // The leading 00 of the mobile is dropped for the link. The encoded text starts with the
    // company name from SetUp(), متجر, and %0A is the line break after it.
    EXPECT_TRUE(opened.starts_with("https://wa.me/999500000001?text=%D9%85%D8%AA%D8%AC%D8%B1%0A")) << opened;
    EXPECT_EQ(d->lastToast(), "فُتحت محادثة واتساب");
    // When nothing can open the link, the dialog shows the link itself, so the user still has it
    // to copy.
    d->openLink = [](const std::string&) { return false; };
    d->sendByWhatsApp();
    EXPECT_TRUE(d->lastToast().starts_with("https://wa.me/"));
}

// The opener and the hidden send on a sale saved through the trading documents.
TEST(DocumentPrintOpener, OpensTheSavedSaleAndQueuesItAfterTheSale) {
    testing::qtApplication();
    testing::TestHome home;
    // openWhatsAppOutbox() takes no arguments, so its state is shared by the process. Resetting it
    // at both ends keeps this test's rows apart from those of other tests.
    resetWhatsAppOutboxForTests();
    testing::TradeBook book;
    const auto item = book.addItem("I1");
    book.receive(item, 100, 10);
    TradeDocument sale = testing::doc("sale", {testing::itemLine(item, 1, 100)});
    sale.partner_id = book.customer();
    sale.payment_method = "credit";
    sale.paid_amount = 0;
    const auto id = book.service()->saveTradeDocument(sale, std::nullopt, false);

    DocumentPrintOpening opening;
    opening.context.gateway = &book.db();
    opening.context.ledger = book.context().ledger;
    opening.env.deviceCode = "D1";
    opening.thermal = true;
    opening.outputs = std::make_shared<SaveOutputs>();
    // An id with no saved document gives null, not an empty dialog.
    EXPECT_EQ(openDocumentPrintDialog(nullptr, id + 100, opening), nullptr);
    // A QPointer, because the dialog deletes itself once closed and a plain pointer would be left
    // dangling.
    QPointer<DocumentPrintDialog> dialog = openDocumentPrintDialog(nullptr, id, opening);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->state().data().document.id, id);
    EXPECT_EQ(dialog->state().options().templateKind, "invoice");
    EXPECT_EQ(dialog->state().currentTemplate().paper, PaperSize::thermal80);
    EXPECT_TRUE(dialog->templateBox()->isVisibleTo(dialog));
    dialog->reject();
    // No event loop is running here, so the deferred deletion is carried out by hand; the QPointer
    // then turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);

    // The party's mobile gets the PDF in the outbox; no window is made.
    book.db().execute("UPDATE partners SET mobile = '00999500000001' WHERE id = ?", {book.customer()});
    // Counted just before the send, so that a hidden window made by it would show up as a
    // difference.
    const auto windows = QApplication::topLevelWidgets().size();
    EXPECT_TRUE(sendInvoiceAfterSale(id, opening));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
    EXPECT_TRUE(sendInvoiceAfterSale(id, opening));  // within the hour: the same row
    const auto rows = openWhatsAppOutbox().list();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("to_no"), "999500000001");
    EXPECT_EQ(rows[0].text("kind"), "invoice");
    // An unknown sale reports false and does not throw.
    EXPECT_FALSE(sendInvoiceAfterSale(id + 100, opening));
    resetWhatsAppOutboxForTests();
}

TEST(PrintDialogTexts, EveryTextShownHasAnEnglishForm) {
    const std::vector<std::string> texts = {
        "معاينة الطباعة", "معاينة الفاتورة قبل البيع", "رقم القيد", "تثبيت هذا التصميم افتراضياً", "طباعة",
        "حفظ / مشاركة PDF", "إرسال بواتساب", "رجوع إلى الفاتورة", std::string(kPrintDialogHint),
        std::string(kPreviewBeforeSaleNote), "A4 (210×297 مم)", "A5 (148×210 مم)", "حراري 80 مم", "حراري 58 مم", "ملصق",
        "مقاس مخصص", "لا قالب محفوظ بمقاس حراري 80 مم — صمّمه من «مصمّم قوالب الطباعة»",
        "ثُبّت «فاتورة حرارية» افتراضياً — تُطبع الفاتورة بمقاسه",
        "لم تؤكّد طابعة الإيصالات الطباعة — تحقّق منها قبل أن تعيدها",
        "طابعة الإيصالات «الكاشير» غير مثبّتة على هذا الجهاز — اخترها من جديد في إعدادات نقطة البيع",
        "لا توجد طابعة مثبّتة على هذا الجهاز — استعمل «حفظ / مشاركة PDF» أو أضف طابعة من إعدادات النظام.",
        "لم يستجب نظام الطباعة — تحقّق من الطابعة، أو استعمل «حفظ / مشاركة PDF».", "تعذّرت الطباعة: خطأ",
        "تعذّر التصدير: خطأ", "اربط واتساب أولاً", "أُضيفت الفاتورة PDF لصادر واتساب", "تعذّر إرسال الفاتورة: خطأ",
        "تعذّر تجهيز PDF", "فُتحت محادثة واتساب", "رابط واتساب", "إغلاق", "رقم غير صالح: 123", "الرسالة فارغة",
        std::string(kOutboxFileOutsideFolder), "أرقام الجوال (افصل بينها بفاصلة)", "تصدير PDF",
        "معاينة وطباعة",
        std::string(waitingForPrinterText(JobState::unknown)), std::string(waitingForPrinterText(JobState::pending)),
        std::string(waitingForPrinterText(JobState::held)), std::string(waitingForPrinterText(JobState::processing)),
        std::string(kJobRefusedText), std::string(kJobTimedOutText), std::string(kJobNotCancelledText),
        std::string(kJobStoppedText), std::string(kJobAbortedText), std::string(kJobCancelledText),
        std::string(kJobUnconfirmedText), std::string(kJobNotSentText), std::string(kJobNoAnswerText),
        std::string(kJobPreviousText), *missingPrintFontsText(PrintFontProbe{}), "خطوط الطباعة",
    };
    // A text that comes back unchanged has no translation. Some entries carry sample values, such
    // as the number 123 or a printer's name, because texts with a filled-in part must be
    // recognised as well.
    for (const std::string& text : texts) EXPECT_NE(translateToEnglish(text), text) << text;
}

TEST(PrintServiceOutputs, ReportsGoToTheChosenPrinterAndToTheOutbox) {
    testing::qtApplication();
    testing::TestHome home;
    resetWhatsAppOutboxForTests();
    auto backend = std::make_shared<CountingBackend>();
    PrintLimits limits;
    limits.poll = 1ms;
    auto printer = std::make_shared<DirectPrinter>(backend, PrintAudit{}, limits);
    std::optional<std::string> chosen;
    PrintServiceHooks hooks;
    hooks.whatsappOn = [] { return true; };
    hooks.countryCode = [] { return std::string("966"); };
    // Captures `chosen` by reference, so the test can change the user's answer between calls.
    hooks.choosePrinter = [&chosen](QWidget*) { return chosen; };
    PrintServiceOutputs outputs(printer, hooks);
    EXPECT_TRUE(outputs.whatsappOn());
    EXPECT_FALSE(outputs.printPdf(nullptr, "%PDF-1.4", "Document"));  // cancelled: nothing sent
    EXPECT_EQ(backend->pdfJobs, 0);
    chosen = "office";
    EXPECT_TRUE(outputs.printPdf(nullptr, "%PDF-1.4", "Document"));
    EXPECT_EQ(backend->pdfJobs, 1);
    // "Print to file" writes the PDF itself, private to the user, and sends no job.
    std::filesystem::create_directories(home.app());
    const std::filesystem::path file = home.app() / "receipt.pdf";
    // A choice that starts with this prefix is not a printer: the rest of it is the path to write
    // to.
    chosen = std::string(kPrintToFilePrefix) + file.string();
    EXPECT_TRUE(outputs.printPdf(nullptr, "%PDF-1.4 receipt", "Receipt"));
    EXPECT_EQ(backend->pdfJobs, 1);
    const std::string written = "%PDF-1.4 receipt";
    EXPECT_EQ(readFileBytes(file), std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(written.begin(), written.end())));
    // The mask drops the special values outside the mode bits, so the file must be exactly 0600:
    // read and write for its owner, nothing for others.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The result is the number of recipients queued, with one outbox row for each.
    EXPECT_EQ(outputs.sendPdfReportByWhatsApp("%PDF-1.4", "ميزان المراجعة", "ميزان — متجر", {"00999500000001", "00999500000002"}), 2);
    const auto rows = openWhatsAppOutbox().list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("kind"), "report");
    EXPECT_EQ(rows[0].text("file_name"), "ميزان المراجعة.pdf");
    EXPECT_EQ(std::filesystem::path(rows[0].text("file_path")).parent_path(), home.app() / "whatsapp" / "files");
    // "12" is too short for a mobile number. The call throws, and the two checks below show that
    // it left neither a row nor a file behind.
    EXPECT_THROW(outputs.sendPdfReportByWhatsApp("%PDF-1.4", "x", "c", {"12"}), std::exception);
    EXPECT_EQ(openWhatsAppOutbox().list().size(), 2u);
    // One file for two rows: the recipients share a single stored PDF.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.app() / "whatsapp" / "files"), {}), 1);
    resetWhatsAppOutboxForTests();
}

TEST(PrintServiceOutputs, ReportFileNamesAndRecipients) {
    // The number goes in front and the colon becomes an underscore, while the space and the Arabic
    // letters are kept.
    EXPECT_EQ(outboxReportFileName("تقرير: الوردية", 5), "5-تقرير_ الوردية.pdf");
    // An extension in capitals counts as one, so no second .pdf is added.
    EXPECT_EQ(outboxReportFileName("a/b.PDF", 7), "7-a_b.PDF");
    // Two dots are no usable file name, so the name falls back to "report".
    EXPECT_EQ(outboxReportFileName("..", 7), "7-report.pdf");
    // Comma, line break, Arabic comma and semicolon all separate. Spaces are trimmed and empty
    // parts dropped, such as the one between the line break and the Arabic comma.
    EXPECT_EQ(splitRecipients("0501, 0502\n،0503;"), (std::vector<std::string>{"0501", "0502", "0503"}));
}

}  // namespace
}  // namespace tesvar
