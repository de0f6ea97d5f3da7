// The kitchen tickets over a real company file: the routing of five lines to three printers up the group
// tree, every outcome of a ticket through a scripted print system (the count, the texts, and which lines
// may count as sent), the legacy PDF path, the drawn ticket's texts and its black-and-white pixels, the
// 72 mm page read back with pdfinfo, and one ticket for real through libcups to a fake IPP printer.
#include <QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "accounting/tests/company_fixture.h"
#include "core/testing/temp_folder.h"
#include "core/text/translation.h"
#include "database/testing/thread_recording_gateway.h"
#include "pos/shifts/screens/report_views.h"
#include "printing/print/cups_backend.h"
#include "printing/print/direct_print.h"
#include "printing/render/page_images.h"
#include "printing/tests/fake_ipp_printer.h"
#include "printing/tests/pdf_reader.h"
#include "restaurant/kitchen/kitchen_tickets.h"
#include "restaurant/screens/kitchen_ticket_view.h"
#include "restaurant/screens/section_printers_screen.h"
#include <QComboBox>
#include <QLabel>

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::CompanyFile;

// Checks the path of an order's lines to paper: lines are grouped by the nearest printer up the
// item group tree, each group of lines becomes a ticket, and each ticket is drawn and sent to a
// printer or to the print dialog. KitchenFixture supplies the data, KitchenHostRig the screen's
// side and KitchenBackend the print system, so a test can make one step fail and compare counts,
// line positions and messages. Other tests take the drawing, the PDF page and the black-and-white
// conversion alone, and the last ones cover a fake IPP printer and the section printers screen.
PrintLimits kitchenLimits() {
    PrintLimits l;
    // The limits are long so that a slow machine does not turn a finished job into a timeout,
    // while the short poll keeps the waiting between two state checks small.
    l.capabilities = l.job = l.labelJob = l.printerList = l.pdfJob = 20000ms;
    l.answerGrace = 20000ms;
    l.poll = 1ms;
    return l;
}

// A print system of three kinds of destination: ones that complete their jobs, ones that abort them, and
// everything else missing. It records every job.
class KitchenBackend : public PrinterBackend {
public:
    // These two sets decide every answer about a destination. A name in neither is missing, a name
    // in aborting exists but its jobs fail, and the test cases move names between them.
    std::set<std::string> completing{"kitchen", "bar"};
    std::set<std::string> aborting;
    struct Sent {
        std::string printer;
        std::string jobName;
        bool pdf = false;
        QByteArray bytes;
    };
    std::vector<Sent> sent() {
        // The list is copied out under the lock, so the caller can walk it even if a job is
        // recorded from another thread meanwhile.
        std::lock_guard lock(mutex_);
        return sent_;
    }

    // The list stays the same whatever the sets hold, so a printer can be listed and still be
    // missing when a job is sent to it.
    std::vector<PrinterInfo> listPrinters() override { return {{"kitchen", "Kitchen"}, {"bar", "Bar"}}; }
    bool destinationExists(const std::string& p) override { return completing.count(p) || aborting.count(p); }
    PrinterCaps capabilities(const std::string& p) override {
        // A missing destination answers as a real print system does, with a not-found status,
        // which lets the caller tell it from a printer that does not respond.
        if (!destinationExists(p)) throw PrintApiException("Get-Printer-Attributes", kIppNotFound);
        return PrinterCaps{203, 203, 576, 0, 0, 0, true};
    }
    // Raster jobs are kept without their pixels; the tests compare only the printer, the job name
    // and the kind of job.
    int submitRaster(const RasterJob& job) override { return record({job.printer, job.jobName, false, {}}); }
    int submitPdf(const std::string& p, const std::string& name, const QByteArray& pdf, bool) override {
        // The PDF path makes its own existence check, so a missing printer fails here even when
        // its capabilities were not asked for.
        if (!destinationExists(p)) throw PrintApiException("Create-Job", kIppNotFound);
        return record({p, name, true, pdf});
    }
    JobState jobState(const std::string& p, int) override {
        // The job number is ignored: the outcome depends on the printer alone and is final at the
        // first question, so no test waits through a pending state.
        return aborting.count(p) ? JobState::aborted : JobState::completed;
    }

private:
    int record(Sent s) {
        std::lock_guard lock(mutex_);
        sent_.push_back(std::move(s));
        // The size after the push serves as the job number, so numbers start at 1 and are never 0.
        return int(sent_.size());
    }
    std::mutex mutex_;
    std::vector<Sent> sent_;
};

// Groups 1 مشروبات → bar, 3 المطبخ الساخن → kitchen, 2 مشويات under 3 without a printer, 4 حلويات alone;
// lines L1 (in 2), L2 (in 1), L3 (in 4), L4 (no item), L5 (in 2).
struct KitchenFixture {
    CompanyFile file;
    SettingsMap settings;
    std::vector<DocumentLine> lines;

    KitchenFixture() {
        DataGateway& db = file.db();
        // The ids are written out because the settings keys and the items below refer to them.
        // Group 3 is inserted before group 2, whose parent it is.
        db.execute("INSERT INTO item_groups (id, code, name, parent_id) VALUES (1, '1', 'مشروبات', NULL), "
                   "(3, '3', 'المطبخ الساخن', NULL), (2, '2', 'مشويات', 3), (4, '4', 'حلويات', NULL)");
        // Only groups 1 and 3 have a printer. Group 2 reaches the kitchen through its parent, and
        // group 4 finds none, so its ticket needs the print dialog.
        settings[sectionPrinterKey(1)] = "bar";
        settings[sectionPrinterKey(3)] = "kitchen";
        // There is no K4, since the fourth line has no item. From there on positions differ: the
        // fifth line takes ids[3], which is K5.
        const std::pair<const char*, int> items[] = {{"K1", 2}, {"K2", 1}, {"K3", 4}, {"K5", 2}};
        std::vector<std::int64_t> ids;
        for (const auto& [code, group] : items) {
            const std::int64_t id = file.addItem(code);
            db.execute("UPDATE items SET group_id = ? WHERE id = ?", {group, id});
            ids.push_back(id);
        }
        auto line = [](std::optional<std::int64_t> id, const char* name, double qty) {
            DocumentLine l;
            l.item_id = id;
            l.item_name = name;
            l.qty = qty;
            return l;
        };
        lines = {line(ids[0], "شيش طاووق", 2), line(ids[1], "عصير برتقال", 1), line(ids[2], "كنافة", 0.5),
                 line(std::nullopt, "طلب خاص", 1), line(ids[3], "كباب", 1)};
        lines[0].note = "بدون بصل";
    }
};

std::vector<std::string> sectionNamesOf(const KitchenSectionLines& sections) {
    std::vector<std::string> out;
    for (const auto& [name, lines] : sections) {
        std::string text = name + ":";
        for (const auto& l : lines) text += " L" + std::to_string(l.index + 1);
        out.push_back(text);
    }
    return out;
}

TEST(KitchenRouting, NearestPrinterUpTheTreeInOrderOfFirstAppearance) {
    SettingsMap settings{{sectionPrinterKey(1), "bar"}, {sectionPrinterKey(3), "kitchen"}};
    // The same tree as the fixture's, given as plain maps, so the routing is tested without a
    // database.
    const KitchenGroupParents parents{{1, std::nullopt}, {2, 3}, {3, std::nullopt}, {4, std::nullopt}};
    const std::map<std::int64_t, std::string> names{{1, "مشروبات"}, {2, "مشويات"}, {3, "المطبخ الساخن"}, {4, "حلويات"}};
    std::vector<DocumentLine> lines(5);
    lines[0].item_id = 10, lines[1].item_id = 11, lines[2].item_id = 12, lines[4].item_id = 10;
    const std::map<std::int64_t, std::int64_t> groupOf{{10, 2}, {11, 1}, {12, 4}};
    const KitchenRouting routing = groupLinesByPrinter(lines, groupOf, parents, names, settings);
    ASSERT_EQ(routing.size(), 3u);
    // Item 10 is in group 2, which has no printer, so the walk goes on to group 3 and finds the
    // kitchen. The section takes the name of the group that owns the printer, not the item's own
    // group. L5 joins this first entry although other printers came in between.
    EXPECT_EQ(routing[0].first, "kitchen");
    EXPECT_EQ(sectionNamesOf(routing[0].second), (std::vector<std::string>{"المطبخ الساخن: L1 L5"}));
    EXPECT_EQ(routing[1].first, "bar");
    EXPECT_EQ(sectionNamesOf(routing[1].second), (std::vector<std::string>{"مشروبات: L2"}));
    // Everything without a printer shares one entry under an empty name, yet keeps its sections
    // apart: the desserts under their group's name and the line without an item under none.
    EXPECT_EQ(routing[2].first, "");
    EXPECT_EQ(sectionNamesOf(routing[2].second), (std::vector<std::string>{"حلويات: L3", ": L4"}));

    // The walk: a cycle ends at the repeated group, an unknown parent ends it, group 0 has none.
    struct Case {
        const char* what;
        std::int64_t group;
        KitchenGroupParents parents;
        // When a printer is found the result names the group that holds it, as 2 gives 3. When
        // none is found it names the starting group: 5 goes to 6 and back to 5, stops there and
        // gives 5 with no printer.
        KitchenSection expected;
    } cases[] = {
        {"parent's printer", 2, parents, {3, "kitchen"}},
        {"own printer", 1, parents, {1, "bar"}},
        {"cycle without a printer", 5, {{5, 6}, {6, 5}}, {5, ""}},
        {"unknown parent", 7, {{7, 99}}, {7, ""}},
        {"no group", 0, parents, {0, ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolveKitchenSection(c.group, c.parents, settings), c.expected) << c.what;
}

// The host the order screen lends: its real ticket view, a print dialog that answers as told, the toasts.
struct KitchenHostRig {
    std::shared_ptr<KitchenBackend> backend = std::make_shared<KitchenBackend>();
    // Members are initialised in the order they are declared, so the backend must stay above the
    // printer that is built from it.
    DirectPrinter printer{backend, [](std::string_view, std::string_view) {}, kitchenLimits()};
    std::unique_ptr<KitchenTicketView> view;
    // Copies of the tickets, because the view itself is dropped once printing ends.
    std::vector<KitchenTicket> shown;
    std::vector<std::string> toasts;
    int dialogs = 0;
    bool dialogPrints = true;
    // Makes both ways of drawing come back empty: the capture's render function and drawTicket.
    bool blank = false;
    bool throwOnShow = false;
    KitchenPrintHost host;

    // The functions below hold this rig and the fixture by reference, so the fixture must outlive
    // the rig and the rig must stay where it was built.
    KitchenHostRig(KitchenFixture& f) {
        host.gateway = testing::unowned(f.file.db());
        // The settings are copied afresh at each call, so a case may still change the fixture's
        // settings after the rig is built, as the legacy ones do.
        host.settings = [&f] { return std::make_shared<const SettingsMap>(f.settings); };
        host.printer = &printer;
        host.user = "سارة";
        host.showTicket = [this](const KitchenTicket& t) {
            // Thrown before anything is recorded, so a ticket that fails here appears neither in
            // shown nor as a view.
            if (throwOnShow) throw std::runtime_error("no room");
            shown.push_back(t);
            // The rig owns the view, so the pointer given to viewCaptureOf lasts until the next
            // ticket replaces it or clearTicket drops it.
            view = std::make_unique<KitchenTicketView>(t);
            ViewCapture c = viewCaptureOf(view.get());
            if (blank) c.render = [](double, bool) { return std::optional<RgbaImage>(); };
            return c;
        };
        host.clearTicket = [this] { view.reset(); };
        host.drawTicket = [this](double ratio) { return blank ? QImage() : captureView(view.get(), ratio); };
        // No dialog opens: the call is counted and answered with dialogPrints, where false stands
        // for a cancelled dialog.
        host.printThroughDialog = [this](const QByteArray&, const std::string&) {
            ++dialogs;
            return dialogPrints;
        };
        host.showError = [this](const std::string& t) { toasts.push_back(t); };
    }
};

TEST(KitchenPrinting, EachTicketsOutcomeCountsAndNamesItsLines) {
    struct Case {
        const char* what;
        // Runs after both the fixture and the rig exist, since a case may change either; left
        // empty, the case runs on the plain setup.
        std::function<void(KitchenFixture&, KitchenHostRig&)> arrange;
        bool onlyWithPrinter;
        int printed;
        std::vector<std::size_t> sentLines;  // positions that may count as sent
        std::vector<std::string> toasts;
        int dialogs;
    };
    const Case cases[] = {
        {"all three", {}, false, 3, {0, 1, 2, 3, 4}, {}, 1},
        {"only with a printer: the third skipped", {}, true, 2, {0, 1, 4}, {}, 0},
        {"dialog cancelled", [](auto&, KitchenHostRig& r) { r.dialogPrints = false; }, false, 2, {0, 1, 4}, {}, 1},
        {"bar not installed", [](auto&, KitchenHostRig& r) { r.backend->completing.erase("bar"); }, true, 1, {0, 4},
         {"طابعة قسم مشروبات غير مثبّتة على هذا الجهاز — اخترها في «طابعات الأقسام»"}, 0},
        {"kitchen aborts", [](auto&, KitchenHostRig& r) {
             // Moved from one set to the other, not just removed: the printer still exists and
             // accepts the job, and the failure comes from the job's state. That gives the message
             // about a printer not responding, not the one about a printer not installed.
             r.backend->completing.erase("kitchen");
             r.backend->aborting.insert("kitchen");
         }, true, 1, {1}, {"لم تستجب طابعة قسم المطبخ الساخن — تحقّق من توصيلها"}, 0},
        {"blank drawing (legacy path)", [](KitchenFixture& f, KitchenHostRig& r) {
             // The messages come in ticket order, the kitchen before the bar, because the
             // fixture's first line belongs to the kitchen.
             f.settings["pos.print_legacy"] = "1";
             r.blank = true;
         }, true, 0, {},
         {"لم تُرسم تذكرة قسم المطبخ الساخن — لم يُدفع ورقٌ فارغ", "لم تُرسم تذكرة قسم مشروبات — لم يُدفع ورقٌ فارغ"}, 0},
        {"the view throws", [](auto&, KitchenHostRig& r) { r.throwOnShow = true; }, true, 0, {},
         {"تعذّرت طباعة تذكرة المطبخ الساخن: no room", "تعذّرت طباعة تذكرة مشروبات: no room"}, 0},
    };
    for (const Case& c : cases) {
        // A new fixture and rig for each case, because arrange changes settings and printers that
        // would otherwise leak into the next one.
        KitchenFixture f;
        KitchenHostRig rig(f);
        // Calling an empty std::function throws, so the cases without an arrangement must skip it.
        if (c.arrange) c.arrange(f, rig);
        const KitchenPrintResult result =
            printKitchenTickets(rig.host, {"R-7", false, "صالة — طاولة 3", localNow(), ""}, c.onlyWithPrinter, f.lines);
        EXPECT_EQ(result.printedCount(), c.printed) << c.what;
        // The positions come back in ascending order, not grouped by ticket: kitchen's 0 and 4
        // with bar's 1 read as 0, 1, 4.
        EXPECT_EQ(result.printedLineIndexes(), c.sentLines) << c.what;
        EXPECT_EQ(rig.toasts, c.toasts) << c.what;
        EXPECT_EQ(rig.dialogs, c.dialogs) << c.what;
        EXPECT_FALSE(rig.view) << c.what << ": the pending ticket is cleared at the end";
        // The job name comes from the order number alone, so all tickets of one order share it.
        for (const auto& s : rig.backend->sent()) EXPECT_EQ(s.jobName, "مطبخ R-7") << c.what;
    }
}

TEST(KitchenPrinting, LegacyGivesTheBoundPrinterTheThermalPdfAndNeverTheRaster) {
    KitchenFixture f;
    f.settings["pos.print_legacy"] = "1";
    KitchenHostRig rig(f);
    const KitchenPrintResult result =
        printKitchenTickets(rig.host, {"R-8", false, "سفري", localNow(), "بسرعة"}, true, f.lines);
    // Two and not three: with onlyWithPrinter set, the ticket that has no printer is left out
    // before any dialog.
    EXPECT_EQ(result.printedCount(), 2);
    const auto sent = rig.backend->sent();
    ASSERT_EQ(sent.size(), 2u);
    testing::TempFolder folder;
    for (const auto& s : sent) {
        EXPECT_TRUE(s.pdf) << s.printer;
        const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, s.bytes, s.printer + ".pdf"));
        ASSERT_EQ(sizes.size(), 1u);
        // The width is in points: 72 mm / 25.4 × 72 = 204.094. The height follows the content, so
        // it has only a lower bound here.
        EXPECT_NEAR(sizes[0].width, 204.094, 0.01);
        EXPECT_GT(sizes[0].height, 100);
    }
    // The kitchen's ticket carries both of its lines under their section, the note boxed under the item.
    ASSERT_GE(rig.shown.size(), 1u);
    KitchenTicketView view(rig.shown[0]);
    const QStringList texts = view.shownTexts();
    // The total of 3 pieces is 2 of the first item and 1 of the fifth; the other sections'
    // quantities are not counted on this ticket.
    for (const char* want : {"رقم الطلب", "R-8", "سفري", "ملاحظة: بسرعة", "2 ×", "شيش طاووق", "قسم المطبخ الساخن",
                             "بدون بصل", "كباب", "إجمالي القطع: 3", "المستخدم: سارة"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want << "\n" << texts.join(" | ").toStdString();
    // QStringList::contains compares whole entries, so this asks that the note's label never
    // stands alone without its text.
    EXPECT_FALSE(texts.contains("ملاحظة: "));
}

TEST(KitchenPrinting, NothingToPrintAndNoDatabase) {
    KitchenFixture f;
    KitchenHostRig rig(f);
    EXPECT_TRUE(printKitchenTickets(rig.host, {}, false, {}).tickets.empty());
    // A line without an item makes no ticket when it is alone. In the fixture the same kind of
    // line is printed because it travels with the dessert line, which has a group.
    DocumentLine free;
    free.item_name = "طلب خاص";
    EXPECT_TRUE(printKitchenTickets(rig.host, {}, false, {free}).tickets.empty());
    // Without a gateway the items' groups cannot be read, so the call throws instead of returning
    // an empty result that would look like nothing to print.
    rig.host.gateway.reset();
    EXPECT_THROW(printKitchenTickets(rig.host, {}, false, f.lines), DbException);
}

TEST(KitchenTicket, CaptionsPiecesAndThePageOfAKnownPicture) {
    // The caption puts the word for section before the name unless the name already starts with
    // it, so it is not doubled.
    EXPECT_EQ(kitchenSectionCaption("مشروبات"), "قسم مشروبات");
    EXPECT_EQ(kitchenSectionCaption("قسم الحلويات"), "قسم الحلويات");
    KitchenTicket t;
    // The true here switches the number's label from order to invoice, as the first expected text
    // shows.
    t.header = {"F-12", true, "صالة", localNow(), ""};
    DocumentLine a, b;
    // The serials are split at the commas, trimmed, and emptied of blank parts: " S1, ,S2 "
    // becomes "S1 · S2".
    a.qty = 2, a.item_name = "أ", a.serial = " S1, ,S2 ";
    b.qty = 1.5, b.item_name = "ب";
    t.entries = {{a, "قسم الحلويات"}, {b, ""}};
    KitchenTicketView view(t);
    const QStringList texts = view.shownTexts();
    // The pieces are 2 + 1.5 = 3.5, so fractions are kept. The user's label is shown even when the
    // user is empty.
    for (const char* want : {"رقم الفاتورة", "قسم الحلويات", "S1 · S2", "إجمالي القطع: 3.5", "المستخدم: "})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want;

    // 600 × 1 200 pixels: the picture 69 mm wide inside a 72 mm page 3 mm taller than the picture.
    QImage picture(600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::black);
    testing::TempFolder folder;
    const auto sizes = testing::pdfPageSizes(testing::writePdf(folder, thermalImagePdf(picture)));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, 204.0944881889764, 0.01);
    // 1200 pixels at 69 mm for 600 give 138 mm; with the 3 mm added that is 141 mm, and 141 / 25.4
    // × 72 = 399.685 points.
    EXPECT_NEAR(sizes[0].height, 399.6850393700788, 0.01);
}

// The page of a black and white ticket prints its black where it was drawn: a picture black on its left
// half, white on its right, read back through poppler's rasteriser.
TEST(KitchenTicket, TheBlackAndWhitePagePrintsItsInkWhereItWasDrawn) {
    // The two halves differ, so the test notices ink that is inverted or mirrored as well as ink
    // that is missing; a picture of one colour could not show a mirrored page.
    QImage drawn(600, 1200, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width() / 2; ++x) drawn.setPixel(x, y, qRgb(20, 20, 20));
    const auto mono = kitchenMonoImage(drawn);
    ASSERT_TRUE(mono);
    // The depth matters because a one-bit image reaches the PDF by its own palette, where black
    // and white could change places.
    EXPECT_EQ(mono->depth(), 1) << "one bit a pixel";
    testing::TempFolder folder;
    const std::string pdf = testing::writePdf(folder, thermalImagePdf(*mono));
    const auto sizes = testing::pdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].width, 204.0944881889764, 0.01);
    const QString prefix = QString::fromStdString(folder.file("page"));
    // At 72 dots per inch a pixel is one point, so the page is about 204 pixels wide. With
    // -singlefile the tool adds no page number and only appends the extension to the prefix.
    testing::runTool("pdftoppm", {"-gray", "-r", "72", "-singlefile", QString::fromStdString(pdf), prefix});
    QImage page(prefix + ".pgm");
    ASSERT_FALSE(page.isNull());
    // The image box starts 1.5 mm in; sample a quarter and three quarters across, half way down.
    const int y = page.height() / 2;
    // The samples fall near pixels 51 and 153, far from the middle at 102 and from the margins.
    // The limits of 60 and 200 leave room for smoothing by the rasteriser.
    EXPECT_LT(qGray(page.pixel(page.width() / 4, y)), 60) << "the drawn half is black";
    EXPECT_GT(qGray(page.pixel(page.width() * 3 / 4, y)), 200) << "the rest is paper";
}

TEST(KitchenTicket, BlackAndWhiteOverWhiteAndTheBlankTest) {
    // Two separate limits are at work. Grey 128 prints black and 200 prints white, yet 200 still
    // counts as ink, so the picture is not blank; 250 does not count, so there is no result.
    // Half-transparent black is laid over white first, which gives about 127 and prints black.
    struct Case {
        QColor colour;
        std::optional<int> expected;  // the grey of the result, none: blank
    } cases[] = {
        {QColor(128, 128, 128, 255), 0},
        {QColor(0, 0, 0, 128), 0},
        {QColor(200, 200, 200, 255), 255},  // ink for the blank test, white on paper
        {QColor(250, 250, 250, 255), std::nullopt},
    };
    for (const Case& c : cases) {
        std::atomic<int> renders{0};
        ViewCapture capture;
        // The render function receives the mono flag and passes it to captureImagePixels, so on
        // this path the conversion happens inside the capture.
        capture.render = [&](double ratio, bool mono) {
            ++renders;
            EXPECT_EQ(ratio, 3.0);
            QImage img(4, 4, QImage::Format_ARGB32);
            img.fill(c.colour);
            return captureImagePixels(img, mono);
        };
        const auto image = renderKitchenTicketImage(capture);
        const QString what = c.colour.name(QColor::HexArgb);
        if (!c.expected) {
            EXPECT_FALSE(image) << what.toStdString();
            // A blank drawing is tried again, 4 times in all, before the answer is none; a drawing
            // with ink is accepted at the first attempt.
            EXPECT_EQ(renders.load(), 4) << what.toStdString();
            continue;
        }
        ASSERT_TRUE(image) << what.toStdString();
        EXPECT_EQ(qGray(image->pixel(0, 0)), *c.expected) << what.toStdString();
        EXPECT_EQ(renders.load(), 1);
    }
    // The screen's own drawing path gives the same answers, and counts its 4 attempts.
    for (const Case& c : cases) {
        int draws = 0;
        // This overload takes a function that returns a plain picture and has no mono flag, so the
        // conversion is left to renderKitchenTicketImage itself.
        const auto image = renderKitchenTicketImage([&](double ratio) {
            ++draws;
            EXPECT_EQ(ratio, 3.0);
            QImage img(4, 4, QImage::Format_ARGB32);
            img.fill(c.colour);
            return img;
        });
        EXPECT_EQ(image.has_value(), c.expected.has_value()) << c.colour.name(QColor::HexArgb).toStdString();
        if (image) EXPECT_EQ(qGray(image->pixel(0, 0)), *c.expected);
        EXPECT_EQ(draws, c.expected ? 1 : 4);
    }
    // Mixed: a grey of 200 turns white beside the black.
    QImage mixed(2, 1, QImage::Format_RGB32);
    mixed.setPixel(0, 0, qRgb(200, 200, 200));
    mixed.setPixel(1, 0, qRgb(128, 128, 128));
    ViewCapture capture;
    capture.render = [&](double, bool mono) { return captureImagePixels(mixed, mono); };
    const auto image = renderKitchenTicketImage(capture);
    ASSERT_TRUE(image);
    EXPECT_EQ(qGray(image->pixel(0, 0)), 255);
    EXPECT_EQ(qGray(image->pixel(1, 0)), 0);
}

TEST(KitchenPrinting, OneTicketThroughLibcupsToAFakeIppPrinter) {
    testing::FakeIppPrinter ipp;
    ipp.add({.name = "kitchen", .info = "طابعة المطبخ"});
    KitchenFixture f;
    // Leaves the kitchen as the only bound section, matching the single printer the fake server
    // offers.
    f.settings.erase(sectionPrinterKey(1));
    KitchenHostRig rig(f);
    auto cups = std::make_shared<CupsBackend>("127.0.0.1", ipp.port());
    DirectPrinter printer(cups, [](std::string_view, std::string_view) {}, kitchenLimits());
    // Replaces the rig's scripted printer with one that goes through CUPS. The host keeps a plain
    // pointer, so this printer must live until the printing call returns.
    rig.host.printer = &printer;
    const KitchenPrintResult result = printKitchenTickets(rig.host, {"R-9", false, "صالة", localNow(), ""}, true,
                                                          {f.lines[0], f.lines[4]});
    ipp.release();
    EXPECT_EQ(result.printedCount(), 1);
    EXPECT_EQ(result.printedLineIndexes(), (std::vector<std::size_t>{0, 1}));
    const auto jobs = ipp.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "مطبخ R-9");
    EXPECT_EQ(jobs[0].printer, "kitchen");
    // Without the legacy setting a bound printer gets raster data, not the PDF.
    EXPECT_EQ(jobs[0].format, "image/pwg-raster");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

std::string storedSetting(const SettingsStore& store, const std::string& key) {
    // The snapshot is held in a variable so that the iterator into it stays valid until the value
    // is copied.
    const auto map = store.snapshot();
    const auto it = map->find(key);
    // A key that was never written reads differently from one stored as an empty text, which the
    // checks after clearing a printer rely on.
    return it == map->end() ? "<absent>" : it->second;
}

void settlePrinters(SectionPrintersScreen& screen) {
    while (screen.running() > 0) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A few more rounds deliver what the finished work has queued, so the widgets are up to date
    // before a test reads them.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

TEST(SectionPrinters, StoredButUninstalledShowsNoneAndAChoiceWritesBothKeys) {
    KitchenFixture f;
    SettingsStore store(testing::unowned(f.file.db()));
    loadSettings(store);
    // Stored before the screen is built, and absent from the list below, to stand for a printer
    // removed from this device.
    saveSetting(store, sectionPrinterKey(4), "gone-printer");
    bool mayEdit = true;
    bool listFails = false;
    // The flags are captured by reference, so changing listFails or mayEdit later affects the
    // screen already open.
    auto list = [&]() -> std::vector<PrinterInfo> {
        if (listFails) throw PrintTimeout();
        return {{"kitchen", "طابعة المطبخ"}, {"bar", "طابعة البار"}};
    };
    SectionPrintersScreen screen(store, list, [&] { return mayEdit; }, QColor("#7A4E9C"));
    // Must be checked before the events run, since the list arrives only while settlePrinters
    // processes them.
    EXPECT_TRUE(screen.findChild<QWidget*>("sectionPrintersLoading"));
    settlePrinters(screen);
    EXPECT_EQ(screen.findChild<QLabel*>("sectionPrintersCount")->text(), QString::fromUtf8("2 طابعة متاحة"));
    auto* desserts = screen.findChild<QComboBox*>("sectionPrinter4");
    ASSERT_TRUE(desserts);
    EXPECT_EQ(desserts->currentText(), QString::fromUtf8(kNoSectionPrinter));
    // Showing "none" for a missing printer must not write anything: the stored choice survives
    // opening the screen and works again if the printer returns.
    EXPECT_EQ(storedSetting(store, sectionPrinterKey(4)), "gone-printer") << "kept until changed";

    screen.choosePrinter(4, "bar");
    settlePrinters(screen);
    EXPECT_EQ(storedSetting(store, sectionPrinterKey(4)), "bar");
    EXPECT_EQ(storedSetting(store, sectionPrinterNameKey(4)), "طابعة البار");
    // The combo box is looked up again, so the check does not depend on the earlier one having
    // outlived the change.
    EXPECT_EQ(screen.findChild<QComboBox*>("sectionPrinter4")->currentText(), QString::fromUtf8("طابعة البار"));
    screen.choosePrinter(4, "");
    settlePrinters(screen);
    // Choosing none stores empty texts under both keys and does not remove them; a removed key
    // would read "<absent>" here.
    EXPECT_EQ(storedSetting(store, sectionPrinterKey(4)), "");
    EXPECT_EQ(storedSetting(store, sectionPrinterNameKey(4)), "");

    mayEdit = false;
    // Without the right to edit the choice is dropped, and the empty value from the step before
    // stays.
    screen.choosePrinter(4, "kitchen");
    settlePrinters(screen);
    EXPECT_EQ(storedSetting(store, sectionPrinterKey(4)), "");

    listFails = true;
    screen.reload();
    settlePrinters(screen);
    EXPECT_EQ(screen.findChild<QLabel*>("sectionPrintersHint")->text(),
              QString::fromUtf8("لم يُعثر على طابعات مثبّتة — ستُفتح نافذة الطباعة عند الإرسال."));
    // A failed listing is treated as no printers: the hint takes the place of the count and the
    // box keeps just its one entry for none.
    EXPECT_EQ(screen.findChild<QComboBox*>("sectionPrinter1")->count(), 1);

    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) {
        // The listing is made to work again, or the pictures would show the empty state from the
        // step above.
        listFails = false;
        for (const char* language : {"ar", "en"}) {
            setUiLanguage(language);
            SectionPrintersScreen shot(store, list, {}, QColor("#7A4E9C"));
            shot.resize(640, 360);
            settlePrinters(shot);
            shot.grab().save(QString("%1/section_printers_%2.png").arg(dir, language));
            KitchenTicket t{{"R-7", false, kitchenTicketTitle("dine_in", "طاولة 3"), localNow(), "بسرعة"}, {}, "سارة"};
            DocumentLine a;
            a.qty = 2, a.item_name = "شاورما", a.unit_name = "صحن", a.note = "بدون بصل";
            t.entries = {{a, "المطبخ الساخن"}};
            KitchenTicketView view(t);
            captureView(&view, 1).save(QString("%1/kitchen_ticket_%2.png").arg(dir, language));
        }
        // The language applies to the whole process, so Arabic is set again for later tests that
        // compare Arabic texts.
        setUiLanguage("ar");
    }
}

}  // namespace
}  // namespace tesvar
