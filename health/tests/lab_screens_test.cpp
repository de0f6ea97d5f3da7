// The laboratory and radiology screens on a real company file: registered for the menu, a sample collected,
// resulted and verified through the worklist and its dialogs, the label's Code 128 decoded back, the
// printed report read back from its PDF, the component dialog keeping what was typed, and the radiology
// report dialog. Screenshots of the worklist and both dialogs when TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <ZXing/ReadBarcode.h>

#include <fstream>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "core/format/numbers.h"
#include "core/testing/pictures.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "core/text/translation.h"
#include "health/lab/screens/lab_printouts.h"
#include "health/lab/screens/lab_screens.h"
#include "health/lab/screens/radiology_screen.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "printing/tests/pdf_reader.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Drives the laboratory and radiology widgets through their public actions and checks the result
// in the widgets, in the database and in printed output. Loading and saving finish later than the
// call that starts them, so a test waits for running() to reach 0 before it reads rows or takes
// the next step. The fixture prepares one visit, a laboratory service with two components and a
// radiology service; order() then adds the work item that a screen lists. Actions take a row index
// into the list as currently loaded, so each reload or filter change can alter what index 0 means.
void labShot(QWidget& widget, const std::string& name) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) return;
    // Dialogs keep the size they choose themselves; other widgets get one fixed size so that their
    // pictures are comparable.
    if (!qobject_cast<QDialog*>(&widget)) widget.resize(1100, 720);
    // The widget is shown only on runs that take screenshots, so no check after a labShot call may
    // depend on its being visible.
    widget.show();
    QApplication::processEvents();
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

std::string decodeCode128(const QImage& image) {
    // One byte per pixel is what the Lum format below expects. The view only points into this
    // image, so the image has to live until the barcode is read.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    // Limited to Code 128, so a label drawn in another symbology fails to decode instead of
    // passing.
    const auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128));
    // An unreadable picture gives an empty string, which can equal no sample barcode and so fails
    // the comparison.
    if (!result.isValid()) return {};
    const auto text = result.text();
    return std::string(text.begin(), text.end());  // a sample barcode is ASCII
}

// Looks for a visible button first, then for a hidden one, because the children of a screen that
// was never shown do not count as visible. The text goes through tr(), so the search works in any
// interface language. Returns null when no button has the text, which tests use to prove that an
// action is not offered.
QPushButton* labButtonWithText(QWidget* root, const std::string& arabic) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == QString::fromStdString(tr(arabic)) && b->isVisible()) return b;
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == QString::fromStdString(tr(arabic))) return b;
    return nullptr;
}

class LabScreensTest : public ::testing::Test {
protected:
    // Declaration order is construction order: the test home exists before the company file is
    // made and goes away after it.
    testing::TestHome home_;
    HealthCompany file_;
    std::int64_t cbc_ = 0, xray_ = 0, visit_ = 0, hb_ = 0, wbc_ = 0;

    // Each step needs the ids of earlier ones: the visit takes the patient, the components take
    // the laboratory service. The INSERT calls return the new row's id, which tests later use to
    // change a component behind the screen's back.
    void SetUp() override {
        file_.addDoctor({});
        const std::int64_t patient = file_.addPatient("F-9");
        visit_ = file_.addVisit(patient, "2025-06-15");
        cbc_ = file_.addService({.code = "CBC", .name = "صورة دم", .category = "lab"});
        xray_ = file_.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology"});
        // The seq numbers fix the order of the result fields: field(0) of the results dialog is Hb
        // with 13 to 17, field(1) is WBC with 4 to 11.
        hb_ = file_.db().execute("INSERT INTO lab_tests (service_id, seq, name, unit, ref_low, ref_high) VALUES (?, 1, 'Hb', 'g/dL', 13, 17)", {cbc_});
        wbc_ = file_.db().execute("INSERT INTO lab_tests (service_id, seq, name, ref_low, ref_high) VALUES (?, 2, 'WBC', 4, 11)", {cbc_});
        // An upsert, so it works whether or not the company file already has a name. context()
        // puts the same name into its own settings object; change both together, since the
        // printout checks look for it.
        file_.db().execute("INSERT INTO settings (k, v) VALUES ('company.name', 'مختبرات النخبة') ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    }
    std::int64_t order(std::int64_t service) {
        return file_.db().execute("INSERT INTO visit_orders (visit_id, service_id) VALUES (?, ?)", {visit_, service});
    }
    // Without an argument the context may also verify; a given set limits it to the rights listed,
    // which is how the tests play a clerk or a reader.
    HealthContext context(std::optional<std::set<std::string>> rights = std::nullopt) {
        HealthContext c = file_.context(std::move(rights));
        c.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"company.name", "مختبرات النخبة"}});
        return c;
    }
    // An order that has no sample row yet reads as "(none)", so a failed collection shows up as a
    // plain text mismatch and not as a crash.
    std::string status(std::int64_t order) {
        const auto v = queryScalar(file_.db(), "SELECT status FROM lab_samples WHERE order_id = ?", {order});
        return v ? v->toText() : "(none)";
    }
};

TEST_F(LabScreensTest, RegisteredForTheMenusEntries) {
    // The aliasing constructor with an empty owner makes a pointer that owns nothing: the database
    // stays the fixture's and is not deleted when the store goes.
    SettingsStore store(std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &file_.db()));
    struct Session : SessionView {
        explicit Session(SettingsStore& s) : store(s) {}
        SettingsStore& settingsStore() override { return store; }
        // Nobody is signed in here, so registering the screens must not need a user.
        std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
        SettingsStore& store;
    } session(store);
    ScreenRegistry registry;
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has("LaboratoryScreen"));
    EXPECT_TRUE(registry.has("RadiologyScreen"));
}

TEST_F(LabScreensTest, ASampleFromCollectionToThePrintedReport) {
    const std::int64_t o = order(cbc_);
    LabScreen screen(context());
    ASSERT_EQ(screen.tabs()->count(), 2);
    EXPECT_EQ(screen.tabs()->tabText(0).toStdString(), tr("قائمة العمل"));
    EXPECT_EQ(screen.tabs()->tabText(1).toStdString(), tr("مكوّنات التحاليل"));
    LabWorklistTab& tab = *screen.worklist();
    // The list is loaded from the constructor on; before this wait the rows may still be empty.
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_EQ(tab.rows().size(), 1u);
    labShot(screen, "lab-worklist");

    tab.collect(0);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(status(o), "collected");
    ASSERT_TRUE(tab.lastPrint());
    auto* label = tab.lastPrint()->findChild<LabSampleLabel*>();
    ASSERT_TRUE(label);
    // The barcode is derived from the order's id, not from the id of the sample row.
    EXPECT_EQ(label->barcode(), labSampleBarcode(o));
    tab.lastPrint()->close();

    // The list was read again after the collection, so its row now carries the sample's id; the
    // results dialog is opened by that id, not by row index.
    const std::int64_t sample = *tab.rows()[0].docId;
    tab.openResults(sample);
    QTRY_VERIFY_WITH_TIMEOUT(tab.resultsDialog() != nullptr, 60000);
    LabResultsDialog* dialog = tab.resultsDialog();
    // The typed forms are part of the test: Arabic digits for 18, above the limit of 17, and a
    // decimal comma for 3.9, below the limit of 4. The two flags that follow, one high and one
    // low, supply both arrows looked for in the printed report.
    dialog->field(0)->setText(QStringLiteral("١٨"));
    dialog->field(1)->setText(QStringLiteral("3,9"));
    labShot(*dialog, "lab-results-dialog");
    dialog->saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(status(o), "resulted");

    // The button set of a resulted sample: verify only for its right.
    const auto hasVerify = [](LabWorklistTab& t) {
        return labButtonWithText(t.listArea(), "اعتماد") != nullptr;
    };
    EXPECT_TRUE(hasVerify(tab));
    // A second screen on the same data with the laboratory right alone: the sample is equally
    // "resulted" there, so only the right can explain the missing button.
    LabScreen clerk(context({{"clinic.lab"}}));
    QTRY_VERIFY_WITH_TIMEOUT(clerk.worklist()->running() == 0, 60000);
    EXPECT_FALSE(hasVerify(*clerk.worklist()));

    tab.verify(0);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(status(o), "verified");
    EXPECT_TRUE(tab.rows().empty()) << "the default list hides verified samples";
    // Index 0 below counts within this filtered list, so the printing has to wait until it is
    // loaded.
    tab.setFilter("verified");
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_EQ(tab.rows().size(), 1u);

    // The limits change after the verification; the report prints the range the flag was judged against.
    file_.db().execute("UPDATE lab_tests SET ref_low = 20, ref_high = 30 WHERE id = ?", {hb_});
    tab.printReport(0);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_TRUE(tab.lastPrint());
    testing::TempFolder folder;
    // The page goes straight to PDF bytes without a printer, and the text is then read back from a
    // file, so the folder must outlive the reading.
    const QByteArray pdf = widgetToPdfPage(tab.lastPrint()->page(), {}, QStringLiteral("report"));
    const QString text = testing::pdfRawText(testing::writePdf(folder, pdf));
    for (const char* phrase : {"مختبرات النخبة", "الفحص", "النتيجة", "الوحدة", "المعدل الطبيعي", "13 - 17", "g/dL", "↑", "↓"})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase << "\n" << text.toStdString();
    // Together with "13 - 17" above, this proves that the printed range does not follow a later
    // change of the component.
    EXPECT_FALSE(testing::pdfTextHas(text, "20 - 30"));
    std::string verifiedAt = queryScalar(file_.db(), "SELECT verified_at FROM lab_samples WHERE order_id = ?", {o})->toText();
    // Guards the fixed positions used below: the separator at index 10, the time from 11 and the
    // seconds up to 19. A stored "2025-06-15T10:20:30.123" has to be printed as "2025-06-15
    // 10:20".
    ASSERT_GE(verifiedAt.size(), 19u) << verifiedAt;
    ASSERT_EQ(verifiedAt[10], 'T') << "stored as an ISO moment: " << verifiedAt;
    // pdftotext gives a mixed line in visual order: the caption and the date-time are found one by one.
    EXPECT_TRUE(testing::pdfTextHas(text, "اعتُمدت: ")) << text.toStdString();
    // Printed as every moment the program shows, "yyyy-MM-dd HH:mm": no ISO «T», no seconds, no fraction.
    EXPECT_TRUE(testing::pdfTextHas(text, verifiedAt.substr(0, 10) + " " + verifiedAt.substr(11, 5))) << text.toStdString();
    EXPECT_FALSE(testing::pdfTextHas(text, verifiedAt.substr(0, 16))) << "the stored ISO form is not printed";
    EXPECT_FALSE(testing::pdfTextHas(text, verifiedAt.substr(0, 19) + ".")) << "the fraction of the seconds is cut";
    // The visit date after its Arabic caption is isolated, so that it does not print as 15-06-2025.
    const auto pageHas = [](QWidget* page, const std::string& part) {
        for (const QLabel* label : page->findChildren<QLabel*>())
            if (label->text().toStdString().find(part) != std::string::npos) return true;
        return false;
    };
    // The isolate characters U+2068 and U+2069 are invisible, so they are looked for in the
    // label's own text and not in the PDF.
    EXPECT_TRUE(pageHas(tab.lastPrint()->page(), tr("   التاريخ: ") + "\u20682025-06-15\u2069"));
    labShot(*tab.lastPrint(), "lab-report-printout");
    tab.lastPrint()->close();

    // A scan opens the results of the sample found, read only once verified; an unknown code opens nothing.
    tab.scanField()->setText(QString::fromStdString("  " + labSampleBarcode(o) + " "));
    // Return submits the code, as a scanner acting as a keyboard commonly does. The spaces around
    // it must be ignored, and the field must end up empty, or the next scan would be added to this
    // one.
    QTest::keyClick(tab.scanField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(tab.resultsDialog() != nullptr && tab.running() == 0, 60000);
    EXPECT_TRUE(tab.resultsDialog()->readOnly());
    // A verified sample has no save button at all, so code using saveButton() has to expect null.
    EXPECT_EQ(tab.resultsDialog()->saveButton(), nullptr);
    EXPECT_TRUE(tab.scanField()->text().isEmpty());
}

// A test without components cannot take results: opening them says so and offers to set them up, and the
// offer taken opens «مكوّنات التحاليل» on that test, ready for its first component.
TEST_F(LabScreensTest, ResultsOfATestWithoutComponentsOfferToSetThemUp) {
    // A service without any lab_tests rows, unlike the one from SetUp.
    const std::int64_t sugar = file_.addService({.code = "GLU", .name = "سكر صائم", .category = "lab"});
    struct Case {
        const char* what;
        bool setUpNow;
    };
    for (const Case& c : {Case{"set up later", false}, Case{"set up now", true}}) {
        SCOPED_TRACE(c.what);
        // Each pass adds an order to the same company file, so the second pass also finds the
        // first one's order there.
        const std::int64_t o = order(sugar);
        LabScreen screen(context());
        LabWorklistTab& tab = *screen.worklist();
        // Both tabs load on their own, so each has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && screen.componentsTab()->running() == 0, 60000);
        // Found by its order id and not by a fixed index, because the SetUp service and the
        // earlier pass leave the position open to change.
        const auto row = std::find_if(tab.rows().begin(), tab.rows().end(), [o](const OrderWorkRow& r) { return r.orderId == o; });
        ASSERT_NE(row, tab.rows().end());
        tab.collect(static_cast<std::size_t>(row - tab.rows().begin()));
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
        const std::int64_t sample = queryInt(file_.db(), "SELECT id FROM lab_samples WHERE order_id = ?", {o});
        ASSERT_GT(sample, 0);
        std::vector<std::string> asked;
        // Takes the place of the question to the user: it records the text and answers at once, so
        // the test does not stop at a message box.
        tab.askSetUpComponents = [&](const std::string& question) {
            asked.push_back(question);
            return c.setUpNow;
        };
        tab.openResults(sample);
        QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && screen.componentsTab()->running() == 0, 60000);
        ASSERT_EQ(asked.size(), 1u) << "the missing set-up is asked for";
        EXPECT_NE(asked[0].find("لم تُعرَّف مكوّنات هذا التحليل"), std::string::npos) << asked[0];
        EXPECT_EQ(tab.resultsDialog(), nullptr) << "no results without components";
        if (c.setUpNow) {
            // Accepting must do three things: bring the components tab to the front, select this
            // very service and show its empty list.
            EXPECT_EQ(screen.tabs()->currentWidget(), screen.componentsTab());
            EXPECT_EQ(screen.componentsTab()->selectedService(), std::optional<std::int64_t>(sugar));
            EXPECT_TRUE(screen.componentsTab()->components().empty());
            labShot(screen, "lab-components-offered");
        } else {
            EXPECT_EQ(screen.tabs()->currentWidget(), screen.worklist());
            std::vector<std::string> toasts;
            // The area presents one message at a time, so the loop reads the current one and
            // advances until there is none. Only the last is compared, since earlier steps such as
            // the collection may have left messages too.
            for (MessageArea* area = MessageArea::of(&tab); const ToastMessage* toast = area->current(); area->advance())
                toasts.push_back(toast->text);
            ASSERT_FALSE(toasts.empty());
            EXPECT_EQ(toasts.back(), tr(std::string(kDefineComponentsFirst)));
        }
    }
}

TEST_F(LabScreensTest, RejectAndRecollectThroughTheDialog) {
    const std::int64_t o = order(cbc_);
    LabWorklistTab tab(context());
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    tab.collect(0);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    tab.reject(0);
    ASSERT_TRUE(tab.rejectDialog());
    // Spaces alone count as no reason, so accepting must leave the sample as it was, still
    // "collected".
    tab.rejectDialog()->reasonField()->setText(QStringLiteral("   "));
    tab.rejectDialog()->accept();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(status(o), "collected") << "an empty reason rejects nothing";
    // The refused attempt must not block a new one: the same row is rejected again, this time with
    // a reason.
    tab.reject(0);
    tab.rejectDialog()->reasonField()->setText(QStringLiteral("متخثرة"));
    tab.rejectDialog()->accept();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    EXPECT_EQ(status(o), "rejected");
    tab.setFilter("rejected");
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_EQ(tab.rows().size(), 1u);
    EXPECT_TRUE(labButtonWithText(tab.listArea(), "إعادة السحب"));
    tab.recollect(0);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    // Recollecting does not count as a new collection: the sample goes back to "pending" and has
    // to be collected again.
    EXPECT_EQ(status(o), "pending");
}

TEST_F(LabScreensTest, TheWorklistDrawsAPageAndTheNextAsItIsScrolledToItsEnd) {
    // One transaction commits the 450 orders together, which is much quicker than a commit for
    // each.
    file_.db().transaction([&] {
        for (int i = 0; i < 450; ++i) order(cbc_);
    });
    LabScreen screen(context());
    // A fixed size and a shown window are needed here: without a real layout the scroll bar has no
    // range to scroll through.
    screen.resize(900, 600);
    screen.show();
    LabWorklistTab& tab = *screen.worklist();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.running() == 0 && !tab.rows().empty(); }, 60000));
    // A page is 200 rows, so 450 orders come as 200, 400 and finally 450, the last page adding
    // only 50.
    EXPECT_EQ(tab.rows().size(), 200u);
    const auto cards = [&] { return tab.listArea()->findChildren<QFrame*>(QStringLiteral("labCard")).size(); };
    EXPECT_EQ(cards(), 200);
    QScrollBar* bar = tab.findChild<QScrollArea*>()->verticalScrollBar();
    int laidOut = 0;  // the scroll range of the cards drawn so far
    for (const std::size_t shown : {std::size_t{400}, std::size_t{450}}) {
        // Scrolled to the end once the new cards are laid out, the list reads its next page.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > laidOut; }, 60000));
        // Remembers the range reached so far. The next pass waits for a larger one, since
        // scrolling before the new cards are laid out would only reach the old end.
        laidOut = bar->maximum();
        bar->setValue(bar->maximum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.running() == 0 && tab.rows().size() == shown; }, 60000)) << tab.rows().size();
        EXPECT_EQ(cards(), static_cast<qsizetype>(shown));
    }
    // Compared with the list read in one piece, which would reveal a row repeated or skipped where
    // two pages meet.
    EXPECT_EQ(tab.rows(), LabService(context()).listLabWorklist()) << "the pages drawn are the whole list in its order";
}

TEST(LabLabel, TheCode128DecodesBackAndALongIdIsNotCut) {
    // The first id fills the padded form L0000042; the second gives L12345678, one character more,
    // and its wider code must still fit on the label.
    for (const std::int64_t orderId : {std::int64_t{42}, std::int64_t{12345678}}) {
        OrderWorkRow row;
        // The row's barcode is left unset: the label must build the code from the order id alone.
        row.orderId = orderId;
        row.patientName = "سارة";
        row.fileNo = "F-1";
        row.serviceName = "صورة دم";
        row.visitDate = "2025-06-15";
        LabSampleLabel label(row);
        // Twice as wide as high, like the 50 x 25 mm label, and large enough for the bars to stay
        // readable.
        label.resize(600, 300);
        QImage image(label.size(), QImage::Format_RGB32);
        // A new QImage holds undefined pixels, and the decoder needs a light margin around the
        // bars.
        image.fill(Qt::white);
        label.render(&image);
        EXPECT_EQ(decodeCode128(image), labSampleBarcode(orderId));
    }
    EXPECT_EQ(labLabelPageFormat().widthMm, 50);
    EXPECT_EQ(labLabelPageFormat().heightMm, 25);
    EXPECT_EQ(labLabelPageFormat().marginMm, 1);
}

TEST_F(LabScreensTest, TheComponentDialogKeepsWhatWasTypedAndLimitsItDidNotTouch) {
    // Both limits have more decimals than the dialog shows: 4.678 appears as 4.68. Writing the
    // shown text back would change the stored value, which is what this test rules out.
    file_.db().execute("UPDATE lab_tests SET ref_low = 4.678, ref_high = 0.004 WHERE id = ?", {hb_});
    // The verifying right alone is enough to edit components; the reader at the end, with only the
    // laboratory right, may not.
    LabComponentsTab tab(context({{"clinic.lab.verify"}}));
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0, 60000);
    ASSERT_EQ(tab.components().size(), 2u);
    tab.edit(0);
    ASSERT_TRUE(tab.componentDialog());
    LabComponentDialog* dialog = tab.componentDialog();
    EXPECT_EQ(dialog->field("الحد الأدنى")->text(), QStringLiteral("4.68"));
    dialog->field("الاسم *")->setText(QStringLiteral("Haemoglobin"));
    // The number rule refuses this text because four digits follow the comma. The refusal must
    // name the field and keep the other typed text, here the new name.
    dialog->field("الحد الأعلى")->setText(QStringLiteral("1,5000"));
    dialog->trySave();
    EXPECT_TRUE(dialog->isVisible()) << "a limit that is no number keeps the dialog open";
    EXPECT_EQ(dialog->errorLabel()->text().toStdString(), tr("«الحد الأعلى» ليس رقماً"));
    EXPECT_EQ(dialog->field("الاسم *")->text(), QStringLiteral("Haemoglobin"));
    // Puts back exactly the text shown for the stored limit. A field whose text matches that
    // counts as untouched, so 0.004 is kept even though the field was edited in between.
    dialog->field("الحد الأعلى")->setText(QString::fromStdString(formatNumberTrimmed(0.004)));
    dialog->trySave();
    // The new name in the list shows that the save was followed by a reload, not merely that no
    // work is running.
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && tab.components()[0].name == "Haemoglobin", 60000);
    EXPECT_DOUBLE_EQ(queryDouble(file_.db(), "SELECT ref_low FROM lab_tests WHERE id = ?", {hb_}), 4.678);
    EXPECT_DOUBLE_EQ(queryDouble(file_.db(), "SELECT ref_high FROM lab_tests WHERE id = ?", {hb_}), 0.004);

    // A new component: seq = listed + 1; "1,500" as a limit is 1500.
    tab.edit(std::nullopt);
    tab.componentDialog()->field("الاسم *")->setText(QStringLiteral("PLT"));
    tab.componentDialog()->field("الحد الأدنى")->setText(QStringLiteral("1,500"));
    tab.componentDialog()->trySave();
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && tab.components().size() == 3, 60000);
    EXPECT_EQ(tab.components()[2].seq, 3);
    EXPECT_EQ(tab.components()[2].refLow, 1500);

    // Index 2 is the component just added; the two from SetUp remain.
    tab.remove(2);
    QTRY_VERIFY_WITH_TIMEOUT(tab.running() == 0 && tab.components().size() == 2, 60000);
    LabComponentsTab reader(context({{"clinic.lab"}}));
    QTRY_VERIFY_WITH_TIMEOUT(reader.running() == 0, 60000);
    EXPECT_FALSE(reader.mayEdit());
    EXPECT_EQ(reader.listArea()->findChild<QPushButton*>(QStringLiteral("addComponent")), nullptr);
}

TEST_F(LabScreensTest, TheRadiologyReportDialog) {
    const std::int64_t o = order(xray_);
    // A template tied to this service, with findings but no impression, so that applying it shows
    // what happens to a field the template leaves out.
    file_.db().execute("INSERT INTO report_templates (kind, service_id, name, findings) VALUES ('radiology', ?, 'Chest own', 'Own findings')", {xray_});
    RadiologyScreen screen(context({{"clinic.radiology"}}));
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_EQ(screen.rows().size(), 1u);
    labShot(screen, "radiology-worklist");
    screen.openOrder(0);
    QTRY_VERIFY_WITH_TIMEOUT(screen.reportDialog() != nullptr, 60000);
    RadiologyReportDialog* dialog = screen.reportDialog();
    EXPECT_EQ(dialog->button("حفظ واعتماد"), nullptr) << "no verification without clinic.radiology.verify";
    ASSERT_TRUE(dialog->templateBox());
    // Both fields are filled first, to show that a template replaces typed text and does not add
    // to it.
    dialog->findingsField()->setPlainText(QStringLiteral("typed"));
    dialog->impressionField()->setPlainText(QStringLiteral("typed too"));
    dialog->applyTemplate(2);  // by name: Abdominal…, Chest X-ray…, Chest own
    EXPECT_EQ(dialog->findingsField()->toPlainText(), QStringLiteral("Own findings"));
    EXPECT_EQ(dialog->impressionField()->toPlainText(), QString()) << "a template without an impression empties it";

    const std::filesystem::path picked = home_.root() / "chest.png";
    const auto bytes = testing::encodeImage(testing::gradientImage(60, 30, false), "png");
    // The stream is a temporary: it is closed at the end of this statement, so the picture is
    // complete on disk before it is attached.
    std::ofstream(picked, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Stands in for the file chooser, which would otherwise wait for a user. Opening the picture
    // is redirected in the same way below, to record the path and not start a viewer.
    dialog->pickFile = [picked] { return std::optional<std::filesystem::path>(picked); };
    dialog->attach();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->running() == 0 && dialog->images().size() == 1, 60000);
    EXPECT_EQ(dialog->images()[0].title, "chest.png");
    std::optional<std::filesystem::path> shown;
    dialog->showFile = [&shown](const std::filesystem::path& file) { shown = file; };
    dialog->openImage(0);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->running() == 0 && shown, 60000);
    EXPECT_TRUE(std::filesystem::is_regular_file(*shown));
    dialog->findingsField()->setPlainText(QStringLiteral("Clear lungs"));
    dialog->impressionField()->setPlainText(QStringLiteral("Normal"));
    labShot(*dialog, "radiology-report-dialog");
    // Saving alone leaves the dialog open, so the test closes it itself; saveAndVerify further
    // down closes it on its own.
    dialog->save();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->running() == 0, 60000);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM rad_reports WHERE order_id = ?", {o})->toText(), "reported");
    dialog->close();
    // Waits until the screen has let go of the dialog; the local pointer must not be used from
    // here on.
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0 && screen.reportDialog() == nullptr, 60000);

    // A verifier saves and verifies; the verified report offers printing only, with its picture.
    RadiologyScreen verifier(context());
    QTRY_VERIFY_WITH_TIMEOUT(verifier.running() == 0, 60000);
    // The reported order is still in the default list, so it can be opened again to be verified.
    verifier.openOrder(0);
    QTRY_VERIFY_WITH_TIMEOUT(verifier.reportDialog() != nullptr, 60000);
    ASSERT_TRUE(verifier.reportDialog()->button("حفظ واعتماد"));
    verifier.reportDialog()->saveAndVerify();
    QTRY_VERIFY_WITH_TIMEOUT(verifier.running() == 0 && verifier.reportDialog() == nullptr, 60000);
    EXPECT_EQ(queryScalar(file_.db(), "SELECT status FROM rad_reports WHERE order_id = ?", {o})->toText(), "verified");
    // Index 0 of the next opening relies on this filter and on the single row it leaves.
    verifier.setFilter("verified");
    QTRY_VERIFY_WITH_TIMEOUT(verifier.running() == 0 && verifier.rows().size() == 1, 60000);
    verifier.openOrder(0);
    QTRY_VERIFY_WITH_TIMEOUT(verifier.reportDialog() != nullptr, 60000);
    RadiologyReportDialog* locked = verifier.reportDialog();
    EXPECT_TRUE(locked->verified());
    EXPECT_EQ(locked->templateBox(), nullptr);
    EXPECT_TRUE(locked->findingsField()->isReadOnly());
    EXPECT_EQ(locked->button("حفظ"), nullptr);
    ASSERT_TRUE(locked->button("طباعة"));
    locked->print();
    QTRY_VERIFY_WITH_TIMEOUT(locked->running() == 0 && locked->lastPrint() != nullptr, 60000);
    // The picture is the last label on the page. The picked file was 60 x 30 pixels, so a height
    // of 220 shows that it is scaled for the printout and not placed at its own size.
    EXPECT_EQ(locked->lastPrint()->page()->findChildren<QLabel*>().back()->pixmap().height(), 220);
    testing::TempFolder folder;
    const QString text = testing::pdfRawText(testing::writePdf(folder, widgetToPdfPage(locked->lastPrint()->page(), {})));
    // The headings in the interface's language; the radiologist's English texts under them as typed.
    for (const std::string& phrase : {std::string("مختبرات النخبة"), tr("الوصف"), std::string("Clear lungs"), tr("الخلاصة"),
                                      std::string("Normal")})
        EXPECT_TRUE(testing::pdfTextHas(text, phrase)) << phrase;
    // tr() returns the Arabic key itself only in the Arabic interface. In another language an
    // English heading may be right, so the check is skipped there. The typed texts contain neither
    // word, so a match could only come from a heading.
    if (tr("الوصف") == "الوصف")  // the Arabic interface: no English heading on the printout
        for (const char* english : {"Findings", "Impression"}) EXPECT_FALSE(testing::pdfTextHas(text, english)) << english;
    bool dateIsolated = false;
    for (const QLabel* label : locked->lastPrint()->page()->findChildren<QLabel*>())
        dateIsolated = dateIsolated || label->text().toStdString().find(tr("   التاريخ: ") + "\u20682025-06-15\u2069") != std::string::npos;
    EXPECT_TRUE(dateIsolated) << "the visit date keeps its order after its Arabic caption";
    labShot(*locked->lastPrint(), "radiology-report-printout");
}

// The history under the results shows each change at its moment in the program's date format, never the
// stored "yyyy-MM-ddTHH:mm:ss" form.
TEST(LabResultsHistory, ShowsEachChangeAtItsMomentWithoutTheStoredT) {
    LabSample sample;
    sample.id = 3;
    sample.barcode = "LAB-000003";
    sample.status = "resulted";
    // Two stored forms, one with "T" and a fraction, one with a space and whole seconds, must both
    // be shown to the minute.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2025-06-15T10:20:30.123", "2025-06-15 10:20 · Hb: 12 ← 14 · سارة"},
        {"2025-06-15 08:05:00", "2025-06-15 08:05 · Hb: 12 ← 14 · سارة"},
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        LabResultChange change;
        change.testName = "Hb";
        change.oldValue = "12";
        change.newValue = "14";
        change.userName = "سارة";
        change.changedAt = stored;
        // Built directly from its data, without a database or components: the single change is
        // enough to fill the history.
        LabResultsDialog dialog(sample, {}, std::nullopt, {change});
        std::vector<std::string> texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
        // The whole label must match, so the order of the parts counts too: moment, component, old
        // value, new value, user.
        EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end()) << ::testing::PrintToString(texts);
        for (const std::string& text : texts) EXPECT_EQ(text.find("T10:"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tesvar
