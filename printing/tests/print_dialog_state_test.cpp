// The print dialog's state on a real company file: keys, paper cycle, the template chooser, pinning with its
// settings and its right, the receipt route through a scripted printer (every branch of the routing
// table), and the sharing actions writing real outbox rows under a private application folder.
#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include "access/settings/settings_store.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/testing/test_home.h"
#include "database/gateway/local_database.h"
#include "inventory/tests/catalogue_fixture.h"
#include "printing/dialog/print_dialog_state.h"
#include "printing/layout/page_geometry.h"
#include "printing/templates/template_store.h"
#include "printing/tests/blocks_fixture.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// A print system that answers from a script.
class RouteBackend : public PrinterBackend {
public:
    // capabilities() dereferences this without a check, so a script that clears it has to set
    // capsError as well.
    std::optional<PrinterCaps> caps = PrinterCaps{203, 203, 576, 0, 0, 0, true};
    // Each error is thrown on every matching call while it is set. submitError reaches raster jobs
    // only; submitPdf never throws, so a failed raster job can still be followed by a PDF that
    // goes through.
    std::optional<PrintApiException> capsError, submitError;
    // Only the front entry is read, and it is repeated on each poll, so one entry of processing
    // means a job that never finishes. The list must not be empty.
    std::vector<JobState> states{JobState::completed};
    std::vector<PrinterInfo> printers{{"roll", "Roll"}};
    bool exists = true;
    // The counters double as job ids, incremented before they are returned: the first job of
    // either kind gets id 1, which is the id the routing cases expect in their cancelled lists.
    // Raster and PDF jobs count separately, so one of each would share an id.
    int rasterJobs = 0, pdfJobs = 0;
    std::vector<int> cancels;
    std::vector<PrinterInfo> listPrinters() override { return printers; }
    bool destinationExists(const std::string&) override { return exists; }
    PrinterCaps capabilities(const std::string&) override {
        if (capsError) throw *capsError;
        return *caps;
    }
    int submitRaster(const RasterJob&) override {
        // Thrown before the count goes up, so a refused job leaves rasterJobs at 0.
        if (submitError) throw *submitError;
        return ++rasterJobs;
    }
    int submitPdf(const std::string&, const std::string&, const QByteArray&, bool) override { return ++pdfJobs; }
    JobState jobState(const std::string&, int id) override {
        // A cancelled id reports cancelled whatever the script says, so a route that polls again
        // after cancelling sees the cancel take effect.
        return std::find(cancels.begin(), cancels.end(), id) != cancels.end() ? JobState::cancelled : states.front();
    }
    void cancelJob(const std::string&, int id) override { cancels.push_back(id); }
};

// Plays the dialog window for the receipt route: it keeps what the route said and did, and answers
// the system print dialog from its flags.
class RecordingHost : public ReceiptRouteHost {
public:
    bool open = true;
    bool dialogAnswer = false;
    bool dialogTimesOut = false;
    int dialogs = 0, closes = 0;
    std::vector<std::string> toasts;
    std::vector<std::string> waiting;
    bool isOpen() const override { return open; }
    void jobWaiting(const std::string& text) override { waiting.push_back(text); }
    void toast(const std::string& text, bool) override { toasts.push_back(text); }
    void printedAndClose() override {
        // Closing also makes isOpen() false, so the route sees a closed window from here on, and
        // the busy check at the end of the routing test is skipped for printed cases.
        ++closes;
        open = false;
    }
    bool printPdfWithDialog(const QByteArray& pdf, bool) override {
        // Counted before the possible throw, so a dialog that times out still counts as one that
        // was opened. The PDF header check applies to each case that gets this far.
        ++dialogs;
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        if (dialogTimesOut) throw PrintTimeout();
        return dialogAnswer;
    }
};

class PrintDialogStateTest : public testing::BlocksTest {
protected:
    // The order matters: the company settings and starter templates are written before the
    // settings store is built and loaded. The printer keys end in D1, the device code that state()
    // also passes, so the receipt printer is found for this device.
    void SetUp() override {
        BlocksTest::SetUp();
        data.party = {{"name", "عميل"}, {"mobile", " 00999500000001 "}};
        setSettings({{"company.name", "متجر"}, {"company.currency", "SAR"},
                     {"pos.receipt_printer.D1", "roll"}, {"pos.receipt_printer_name.D1", "طابعة الكاشير"}});
        PrintTemplateStore(&file.db(), {}).ensureStarterPrintTemplates();
        settingsStore = std::make_unique<SettingsStore>(file.shared(), "D1");
        loadSettings(*settingsStore);
    }
    // Builds a state from what data, backend and routeLimits hold at the moment of the call. A
    // test has to change those first; swapping backend afterwards does not reach a state that
    // already exists.
    std::unique_ptr<DocumentPrintDialogState> state(PaperSize paper = PaperSize::a4, PrintDialogOptions options = {},
                                                    bool canEdit = true) {
        PrintDialogEnv env;
        // The environment takes raw pointers to the fixture's database and settings store, and its
        // audit callback captures the fixture, so a state must not outlive the test that made it.
        env.gateway = &file.db();
        // Every right is granted except settings.edit, which follows canEdit, so a refusal can
        // only come from that one right.
        env.hasPermission = [canEdit](std::string_view key) { return canEdit || key != "settings.edit"; };
        env.settingsStore = settingsStore.get();
        env.deviceCode = "D1";
        env.printer = std::make_shared<DirectPrinter>(backend, [this](std::string_view a, std::string_view d) {
            audit.emplace_back(std::string(a) + ": " + std::string(d));
        }, routeLimits);
        // The template shown is made in memory and not saved, so it is not among the templates
        // that loadTemplates() reads from the company file. Tests that need a selected entry save
        // one and choose it.
        auto s = std::make_unique<DocumentPrintDialogState>(data, makePrintTemplate("عرض", "invoice", paper), options, env);
        s->loadTemplates();
        return s;
    }
    static PrintLimits limits() {
        PrintLimits l;
        // The ceilings are far above what a scripted answer needs, so a slow machine does not turn
        // a normal case into a time-out, while the 1 ms poll keeps finished jobs quick. Cases that
        // want a time-out shorten the job limits themselves.
        l.capabilities = l.job = l.printerList = l.pdfJob = 20000ms;
        l.poll = 1ms;
        return l;
    }
    // Reads the settings table directly instead of going through settingsStore, so the pinning
    // checks see what was really written to the company file.
    std::string setting(const std::string& key) {
        const auto v = queryScalar(file.db(), "SELECT v FROM settings WHERE k = ?", {key});
        return v ? v->toText() : "";
    }

    // Members are built in this order and destroyed in reverse, so the test home is there before
    // the company file and the settings store, and outlasts both.
    testing::TestHome home;
    testing::CatalogueFile file;
    std::unique_ptr<SettingsStore> settingsStore;
    std::shared_ptr<RouteBackend> backend = std::make_shared<RouteBackend>();
    std::vector<std::string> audit;
    PrintLimits routeLimits = limits();
};

TEST_F(PrintDialogStateTest, KeysAndThePaperCycle) {
    // Custom paper is outside the Tab cycle, so the first step from it has to land on A4. Five
    // steps then show the whole round: A4, A5, 80 mm, 58 mm and A4 again.
    auto s = state(PaperSize::custom);
    EXPECT_EQ(s->keyAction(Qt::Key_Return), PrintDialogKey::print);
    EXPECT_EQ(s->keyAction(Qt::Key_Enter), PrintDialogKey::print);
    EXPECT_EQ(s->keyAction(Qt::Key_Escape), PrintDialogKey::close);
    EXPECT_EQ(s->keyAction(Qt::Key_Tab), PrintDialogKey::nextPaper);
    const PaperSize expected[] = {PaperSize::a4, PaperSize::a5, PaperSize::thermal80, PaperSize::thermal58, PaperSize::a4};
    for (const PaperSize p : expected) {
        s->nextPaper();
        EXPECT_EQ(s->currentTemplate().paper, p);
    }
    EXPECT_EQ(nextPrintPaper(PaperSize::label), PaperSize::a4);
    // While a job runs Enter does nothing, so a second press cannot start a second print.
    s->setBusy(true);
    EXPECT_EQ(s->keyAction(Qt::Key_Return), PrintDialogKey::none);

    PrintDialogOptions before;
    before.previewBeforeSale = true;
    auto preview = state(PaperSize::thermal80, before);
    // Before the sale there is no invoice to print yet, so the same key that prints elsewhere only
    // closes the preview.
    EXPECT_EQ(preview->keyAction(Qt::Key_Return), PrintDialogKey::close);
    EXPECT_EQ(preview->titleText(), "معاينة الفاتورة قبل البيع");
    EXPECT_FALSE(preview->showsActions());
    EXPECT_FALSE(preview->showsPinButton());
    EXPECT_FALSE(preview->showsWhatsApp());
}

TEST_F(PrintDialogStateTest, SizesFollowThePaper) {
    struct Case {
        PaperSize paper;
        double width;
        // A roll has no fixed length: pageContentHeight() is empty for the thermal papers and
        // holds a value for the sheets.
        bool grows;
        int dialog;
    };
    for (const Case c : {Case{PaperSize::a4, 640, false, 780}, Case{PaperSize::a5, 460, false, 680},
                         Case{PaperSize::thermal80, 300, true, 680}, Case{PaperSize::thermal58, 220, true, 680}}) {
        auto s = state(c.paper);
        EXPECT_EQ(s->pageWidth(), c.width);
        EXPECT_EQ(!s->pageContentHeight().has_value(), c.grows);
        EXPECT_EQ(s->dialogWidth(1920), c.dialog);
    }
    auto s = state();
    // A 700 wide screen cannot hold the 780 that A4 asks for, so the dialog shrinks to 620. The
    // template chooser shrinks with its dialog in the same way, from 240 to 120.
    EXPECT_EQ(s->dialogWidth(700), 620);
    EXPECT_EQ(s->chooserWidth(780), 240);
    EXPECT_EQ(s->chooserWidth(380), 120);
    // The sheet less both margins and two units for the rounding of the cuts: a short sale is one sheet.
    EXPECT_NEAR(*s->pageContentHeight(), 297.0 / 210 * 640 - 2 * s->pageMargin() - 2, 1e-9);
    // With the footer off, the space kept for a printed letterhead comes off the page as well. The
    // page is 640 units for 210 mm, so 20 mm is about 60.95 units, taken from a sheet height of
    // about 905.14 together with the margins and the two rounding units.
    PrintTemplate letterhead = s->currentTemplate();
    letterhead.setOption("footer_mode", "none");
    letterhead.setOption("letterhead_bottom_mm", 20);
    EXPECT_NEAR(*firstPageContentHeight(letterhead), 297.0 / 210 * 640 - 2 * s->pageMargin() - 20 * 640 / 210.0 - 2, 1e-9);
}

TEST_F(PrintDialogStateTest, ChooserEntriesAndTheirSelection) {
    auto s = state();
    ASSERT_FALSE(s->templates().empty());
    // Choices come one for each template and in the same order, which is what lets index 0 be
    // compared on both sides.
    const auto choices = s->templateChoices();
    EXPECT_EQ(choices.size(), s->templates().size());
    EXPECT_EQ(choices[0].text, s->templates()[0].name + " · " + printPaperLabel(s->templates()[0].paper));
    EXPECT_FALSE(s->selectedChoice());  // the shown template is not stored

    // A template on custom paper: Tab shows it on A4, then A5; choosing it again restores its paper.
    PrintTemplate custom = makePrintTemplate("مخصص", "invoice", PaperSize::custom);
    // custom.id is dereferenced below, so the save has to fill in the id on the object it is
    // given. The callback grants the right to save.
    PrintTemplateStore(&file.db(), [](std::string_view) { return true; }).savePrintTemplate(custom);
    // The state keeps the list it loaded earlier; without a reload the new id would not be found.
    s->loadTemplates();
    s->chooseTemplate(*custom.id);
    ASSERT_TRUE(s->selectedChoice());
    s->nextPaper();
    EXPECT_EQ(s->currentTemplate().paper, PaperSize::a4);
    s->nextPaper();
    EXPECT_EQ(s->currentTemplate().paper, PaperSize::a5);
    // Tab changes the paper of the shown copy only. The stored template still says custom, so
    // choosing it again undoes both steps.
    s->chooseTemplate(*custom.id);
    EXPECT_EQ(s->currentTemplate().paper, PaperSize::custom);
}

TEST_F(PrintDialogStateTest, PinningWritesTheLayoutSettingsAndNeedsTheRight) {
    // An 80 mm template pinned: both layout settings become "thermal".
    auto s = state(PaperSize::thermal80);
    // The shown 80 mm template is unsaved, so the pin works through a saved template of the same
    // paper, here one of the starter templates.
    const auto toast = s->pinAsDefault();
    ASSERT_TRUE(toast);
    EXPECT_FALSE(toast->error);
    EXPECT_TRUE(toast->text.starts_with("ثُبّت «")) << toast->text;
    EXPECT_EQ(setting("print.default_layout"), "thermal");
    EXPECT_EQ(setting("print.pos_layout"), "thermal");

    // No A5 template saved: Tab from A4 to A5 and pin names the paper and saves nothing.
    file.db().execute("DELETE FROM print_templates WHERE paper = 'a5'");
    auto page = state(PaperSize::a4);
    page->nextPaper();
    const auto missing = page->pinAsDefault();
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->error);
    EXPECT_EQ(missing->text, "لا قالب محفوظ بمقاس A5 (148×210 مم) — صمّمه من «مصمّم قوالب الطباعة»");
    // Still the value from the first pin, which shows that the failed one left the settings alone.
    EXPECT_EQ(setting("print.default_layout"), "thermal");

    // Pinning A4 writes "a4".
    auto a4 = state(PaperSize::a4);
    ASSERT_TRUE(a4->pinAsDefault());
    EXPECT_EQ(setting("print.default_layout"), "a4");

    // Without settings.edit the button is not shown and a pin that is run anyway writes nothing.
    auto refused = state(PaperSize::thermal80, {}, false);
    EXPECT_FALSE(refused->showsPinButton());
    // A refusal gives no toast at all, unlike the missing template above, which gives an error
    // toast. The 80 mm paper would have written "thermal", so the setting staying at "a4" proves
    // that nothing was saved.
    EXPECT_FALSE(refused->pinAsDefault());
    EXPECT_EQ(setting("print.default_layout"), "a4");
    PrintDialogOptions quote;
    quote.templateKind = "quote";
    // This state has the right to edit settings, so it is the quote kind alone that hides the
    // button.
    EXPECT_FALSE(state(PaperSize::a4, quote)->showsPinButton());
}

TEST_F(PrintDialogStateTest, WhatsAppButtonNeedsANumberAndTheSwitch) {
    EXPECT_TRUE(state()->showsWhatsApp());
    // A mobile made only of spaces does not count as a number. The next case shows that the phone
    // field is enough when there is no mobile.
    data.party = {{"name", "عميل"}, {"mobile", " "}, {"phone", ""}};
    EXPECT_FALSE(state()->showsWhatsApp());
    data.party = {{"name", "عميل"}, {"phone", "0501234567"}};
    EXPECT_TRUE(state()->showsWhatsApp());
    // The switch wins even though the party still has a usable phone number.
    setSetting("pos.whatsapp_disabled", "1");
    EXPECT_FALSE(state()->showsWhatsApp());
}

TEST_F(PrintDialogStateTest, AutomaticPrintOnlyAfterASaleOnARoll) {
    PrintDialogOptions after;
    after.afterSale = true;
    // Three things have to hold together: the dialog opened after a sale, the paper is a roll, and
    // this device has a receipt printer. Each check below takes one of them away.
    EXPECT_TRUE(state(PaperSize::thermal80, after)->printsByItself());
    EXPECT_FALSE(state(PaperSize::a4, after)->printsByItself());
    EXPECT_FALSE(state(PaperSize::thermal80)->printsByItself());
    setSetting("pos.receipt_printer.D1", "");
    EXPECT_FALSE(state(PaperSize::thermal80, after)->printsByItself());
}

TEST_F(PrintDialogStateTest, RoutingTable) {
    // One row is a scripted printer and window plus the exact result. The four counts are raster
    // jobs, PDF jobs, system dialogs opened and windows closed as printed.
    struct Case {
        const char* what;
        PaperSize paper;
        // Laid over the fixture's settings for this row only.
        LedgerSettings extra;
        std::function<void(RouteBackend&, RecordingHost&)> script;
        int rasterJobs, pdfJobs, dialogs, closes;
        // A row without text expects no toast at all; otherwise exactly one toast with this text
        // is expected.
        std::string_view toast;
        bool shortLimit = false;  // the job that never completes waits for its limit, cut short here
        std::vector<int> cancelled = {};
    };
    // Case::toast is only a view, so this string has to live as long as the table that points into
    // it. The printer's name in it comes from the pos.receipt_printer_name.D1 setting.
    const std::string missingToast = "طابعة الإيصالات «طابعة الكاشير» غير مثبّتة على هذا الجهاز — اخترها من جديد في إعدادات نقطة البيع";
    // A raster job that was submitted and then failed ends the route with a toast and no second
    // attempt, so a receipt that may be partly printed is not sent again. A printer that refuses
    // jobs ends it too, while another submit error falls back to the PDF. A PDF job that fails is
    // reported and then leads to the dialog.
    const Case cases[] = {
        {"direct job printed", PaperSize::thermal80, {}, [](RouteBackend&, RecordingHost&) {}, 1, 0, 0, 1, ""},
        {"direct job aborted", PaperSize::thermal80, {}, [](RouteBackend& b, RecordingHost&) { b.states = {JobState::aborted}; },
         1, 0, 0, 0, kJobAbortedText},
        {"direct job never completes: cancelled, not printed", PaperSize::thermal80, {},
         [](RouteBackend& b, RecordingHost&) { b.states = {JobState::processing}; }, 1, 0, 0, 0, kJobTimedOutText, true, {1}},
        {"direct job stopped: cancelled", PaperSize::thermal80, {},
         [](RouteBackend& b, RecordingHost&) { b.states = {JobState::stopped}; }, 1, 0, 0, 0, kJobStoppedText, false, {1}},
        {"the receipt printer takes no jobs", PaperSize::thermal80, {},
         [](RouteBackend& b, RecordingHost&) { b.submitError = PrintApiException("Create-Job", kIppNotAcceptingJobs); }, 0, 0, 0,
         0, kJobRefusedText},
        {"printer removed", PaperSize::thermal80, {},
         [](RouteBackend& b, RecordingHost& h) {
             // Raised while the route asks for capabilities, before any job exists, so both job
             // counts stay at 0. The toast comes first, then the dialog opens, and its yes
             // accounts for the single close.
             b.capsError = PrintApiException("Get-Printer-Attributes", kIppNotFound);
             h.dialogAnswer = true;
         },
         0, 0, 1, 1, missingToast},
        {"fallback to the PDF on the receipt printer", PaperSize::thermal80, {},
         [](RouteBackend& b, RecordingHost&) { b.submitError = PrintApiException("Create-Job", 1281); }, 0, 1, 0, 1, ""},
        {"legacy: the PDF to the receipt printer", PaperSize::thermal58, {{"pos.print_legacy", "1"}},
         [](RouteBackend&, RecordingHost&) {}, 0, 1, 0, 1, ""},
        {"legacy, PDF cancelled elsewhere: said, then the dialog", PaperSize::thermal58, {{"pos.print_legacy", "1"}},
         [](RouteBackend& b, RecordingHost&) { b.states = {JobState::cancelled}; }, 0, 1, 1, 0, kJobCancelledText},
        {"legacy, PDF never taken: cancelled, said, then the dialog", PaperSize::thermal58, {{"pos.print_legacy", "1"}},
         [](RouteBackend& b, RecordingHost&) { b.states = {JobState::pending}; }, 0, 1, 1, 0, kJobTimedOutText, true, {1}},
        {"A4 goes to the dialog", PaperSize::a4, {}, [](RouteBackend&, RecordingHost& h) { h.dialogAnswer = true; }, 0, 0, 1, 1, ""},
        {"no printer at all", PaperSize::a4, {}, [](RouteBackend& b, RecordingHost&) { b.printers.clear(); }, 0, 0, 0, 0,
         "لا توجد طابعة مثبّتة على هذا الجهاز — استعمل «حفظ / مشاركة PDF» أو أضف طابعة من إعدادات النظام."},
        {"dialog time-out", PaperSize::a4, {}, [](RouteBackend&, RecordingHost& h) { h.dialogTimesOut = true; }, 0, 0, 1, 0,
         "لم يستجب نظام الطباعة — تحقّق من الطابعة، أو استعمل «حفظ / مشاركة PDF»."},
    };
    for (const Case& c : cases) {
        // A new backend for each row starts the counters at 0 and the job ids at 1, and drops the
        // errors and cancels of the row before.
        backend = std::make_shared<RouteBackend>();
        routeLimits = limits();
        // Both job limits are cut, since a row may wait on a raster or a PDF job. The other limits
        // stay at 20 seconds, so only the wait for the job can run out.
        if (c.shortLimit) routeLimits.job = routeLimits.pdfJob = 100ms;
        // The settings are copied and a new object is swapped in, because data.settings is a
        // shared pointer and adding keys in place would leak them into later rows.
        LedgerSettings settings = *data.settings;
        for (const auto& [k, v] : c.extra) settings[k] = v;
        const auto saved = data.settings;
        data.settings = std::make_shared<LedgerSettings>(settings);
        RecordingHost host;
        // The script has to run before the state is built and the route starts, so that the first
        // question to the printer already gets the scripted answer.
        c.script(*backend, host);
        auto s = state(c.paper);
        // Restored before printing, which works because the state keeps the settings it was built
        // with: the legacy rows still take the PDF route.
        data.settings = saved;
        printOnReceiptPrinter(*s, host);
        EXPECT_EQ(backend->rasterJobs, c.rasterJobs) << c.what;
        EXPECT_EQ(backend->pdfJobs, c.pdfJobs) << c.what;
        EXPECT_EQ(host.dialogs, c.dialogs) << c.what;
        EXPECT_EQ(host.closes, c.closes) << c.what;
        // Compares the ids as well as the number of cancels: {1} means that the one job made was
        // cancelled once, and a finished or aborted job must not be cancelled.
        EXPECT_EQ(backend->cancels, c.cancelled) << c.what;
        if (c.toast.empty())
            EXPECT_TRUE(host.toasts.empty()) << c.what;
        else
            EXPECT_EQ(host.toasts, std::vector<std::string>{std::string(c.toast)}) << c.what;
        // Nothing is shown as sent when no job was made.
        if (c.rasterJobs + c.pdfJobs == 0) EXPECT_TRUE(host.waiting.empty()) << c.what;
        // A window that stays open must be usable again, so busy has to be released on every path
        // that did not print.
        if (host.open) EXPECT_FALSE(s->busy()) << c.what;
    }
}

TEST_F(PrintDialogStateTest, ClosedDuringTheJobEndsTheRoute) {
    class ClosingBackend : public RouteBackend {
    public:
        RecordingHost* host = nullptr;
        int submitRaster(const RasterJob& job) override {
            // The window closes during the submission, after the route has passed its earlier
            // steps and before it learns how the job ended.
            host->open = false;
            return RouteBackend::submitRaster(job);
        }
    };
    auto closing = std::make_shared<ClosingBackend>();
    // With an open window an aborted job gives a toast, as in the routing table. Here the route
    // has to notice the closed window and stay silent, with no fallback PDF and no dialog.
    closing->states = {JobState::aborted};
    RecordingHost host;
    closing->host = &host;
    // Has to come before state(), which hands the current backend to the printer.
    backend = closing;
    auto s = state(PaperSize::thermal80);
    printOnReceiptPrinter(*s, host);
    EXPECT_TRUE(host.toasts.empty());
    EXPECT_EQ(host.dialogs, 0);
    EXPECT_EQ(closing->pdfJobs, 0);
}

TEST_F(PrintDialogStateTest, ShareNamesAndText) {
    struct Case {
        const char* number;
        const char* clean;
    };
    // Each character other than a Latin letter, a digit, a hyphen or an underscore becomes one
    // underscore. It goes by character, not by byte: the two Arabic letters give two underscores.
    // "../x" becomes "___x", so a document number cannot lead the file out of its folder.
    for (const Case c : {Case{"S-15", "S-15"}, Case{"2024/7 A", "2024_7_A"}, Case{"فا-1", "__-1"}, Case{"a_b.c", "a_b_c"},
                         Case{"../x", "___x"}})
        EXPECT_EQ(cleanDocumentNumber(c.number), c.clean) << c.number;
    // The number is cleaned for the file name only; the text sent to the customer keeps S/15 as it
    // is.
    data.document.doc_no = "S/15";
    EXPECT_EQ(outboxFileName(data), "invoice-S_15.pdf");
    const std::string text = buildInvoiceShareText(data);
    EXPECT_TRUE(text.starts_with("متجر\nفاتورة رقم: S/15\nالتاريخ: 2024-01-15\nالإجمالي: ")) << text;
    EXPECT_TRUE(text.ends_with(" SAR\nشكراً لتعاملكم معنا"));
    // Without a company name its line stays in the text, empty, so the message begins with a line
    // break.
    setSettings({});
    EXPECT_TRUE(buildInvoiceShareText(data).starts_with("\nفاتورة رقم: "));
    // The first argument decides first: when it is false the answer is a link even though the
    // second is true. The second then separates a session from an unlinked device.
    EXPECT_EQ(whatsAppRouteFor(false, true), WhatsAppRoute::link);
    EXPECT_EQ(whatsAppRouteFor(true, true), WhatsAppRoute::session);
    EXPECT_EQ(whatsAppRouteFor(true, false), WhatsAppRoute::unlinked);
}

TEST_F(PrintDialogStateTest, ExportQueuesEveryRecipientOrNone) {
    // openWhatsAppOutbox() hands out a shared outbox by reference, so it is reset before and after
    // the test to keep one test's rows and folder from reaching the next.
    resetWhatsAppOutboxForTests();
    PrintDialogOptions two;
    two.recipients = {"00999500000001", "00999500000002"};
    EXPECT_TRUE(exportDocumentPdf(*state(PaperSize::thermal80, two)));
    WhatsAppOutbox& outbox = openWhatsAppOutbox();
    EXPECT_EQ(outbox.path().parent_path(), home.app() / "whatsapp");
    auto rows = outbox.list();
    ASSERT_EQ(rows.size(), 2u);
    // Two recipients make two rows but a single PDF, so a file may be deleted only when no row
    // names it any more.
    EXPECT_EQ(rows[0].text("file_path"), rows[1].text("file_path"));
    EXPECT_EQ(rows[0].text("file_name"), "invoice-1001.pdf");
    EXPECT_EQ(rows[0].text("kind"), "invoice");
    EXPECT_EQ(rows[0].text("name"), "عميل");
    const std::filesystem::path file = rows[0].text("file_path");
    EXPECT_EQ(file.parent_path(), home.app() / "whatsapp" / "files");
    // The file on disk carries a prefix before the document name, while the row keeps the plain
    // name for the recipient to see.
    EXPECT_TRUE(file.filename().string().ends_with("-invoice-1001.pdf"));
    // The PDF holds a customer's invoice, so only the owner may read or write it.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // One bad number: nothing queued and no file left behind.
    PrintDialogOptions bad;
    // The first number is good and the second is not, so the check fails if the good one is queued
    // before the whole list has been accepted. The counts below stay at the two rows and one file
    // of the first export.
    bad.recipients = {"00999500000003", "123"};
    EXPECT_THROW(exportDocumentPdf(*state(PaperSize::thermal80, bad)), std::exception);
    EXPECT_EQ(outbox.list().size(), 2u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

    // Nobody to send to.
    data.party = {{"name", "عميل"}};
    // Having no recipient is an ordinary answer of false, not an exception as for a malformed
    // number.
    EXPECT_FALSE(exportDocumentPdf(*state()));
    resetWhatsAppOutboxForTests();
}

TEST_F(PrintDialogStateTest, HiddenSendKeepsTheHourWindowUnlessRepeatIsAllowed) {
    resetWhatsAppOutboxForTests();
    std::vector<bool> reports;
    PrintDialogOptions hidden;
    hidden.offscreenSend = true;
    // Captures the local vector by reference, so the reports of all four sends collect in one
    // place and in order.
    hidden.onSendDone = [&reports](bool queued) { reports.push_back(queued); };
    EXPECT_TRUE(sendAfterSale(*state(PaperSize::thermal80, hidden)));
    // The repeat inside the window still returns true and reports true although it adds no row:
    // the document is already queued, so the caller need not treat it as a failure.
    EXPECT_TRUE(sendAfterSale(*state(PaperSize::thermal80, hidden)));
    WhatsAppOutbox& outbox = openWhatsAppOutbox();
    EXPECT_EQ(outbox.list().size(), 1u);
    // The second send's file named no new row, so it did not stay.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(whatsAppFilesFolder()), {}), 1);
    // Set before the next state is built, since the options are handed over at that point. The
    // same document then gets a second row.
    hidden.allowRepeatSend = true;
    EXPECT_TRUE(sendAfterSale(*state(PaperSize::thermal80, hidden)));
    EXPECT_EQ(outbox.list().size(), 2u);
    data.party = {};
    EXPECT_FALSE(sendAfterSale(*state(PaperSize::thermal80, hidden)));
    // One report for each send, including the last, which had nobody to send to. A caller waiting
    // on the callback is therefore told about a failed send too.
    EXPECT_EQ(reports, (std::vector<bool>{true, true, true, false}));
    resetWhatsAppOutboxForTests();
}

}  // namespace
}  // namespace tesvar
