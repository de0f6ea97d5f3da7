// The rating dialog's chips and stars over a real company file: what is pressed is what is saved, a refused
// rating keeps the dialog open with its stars, the awaiting-visits card loses a visit once rated, and the 360
// file offers "تعديل الملف" only with the clinic's edit right, reloading only when the form saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QPointer>
#include <QToolButton>

#include <cstdlib>

#include "crm/care/screens/customer_care_screen.h"
#include "crm/contacts/screens/patient_file_dialog.h"
#include "crm/tasks/screens/crm_dialogs.h"
#include "crm/testing/crm_fixture.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/star_rating_row.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Does nothing unless TESVAR_SHOT_DIR is set, so an ordinary run neither resizes the widget nor
// writes a file. The result of the save is dropped: a shot that cannot be written does not fail
// the test.
void shootRating(QWidget& widget, const std::string& name, QSize size) {
    const char* dir = std::getenv("TESVAR_SHOT_DIR");
    if (!dir) return;
    widget.resize(size);
    widget.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The spy counts only what is emitted after it is attached, so call this straight after building
// the screen, before anything else runs the event loop. It gives false when no load is reported
// within 30 seconds.
template <class Screen>
bool waitRatingLoaded(Screen& screen) {
    QSignalSpy spy(&screen, &Screen::loaded);
    return spy.wait(30000);
}

// The rating dialog is opened by code that hands back no pointer, so it is looked up among the
// application's top-level widgets. Hidden forms are skipped, which keeps a form closed earlier
// from being taken for the new one.
EditFormDialog* openRatingForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<EditFormDialog*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// The dialog's star rows in their order: doctor, reception, wait, cleanliness.
std::vector<StarRatingRow*> ratingStars(EditFormDialog& form) {
    std::vector<StarRatingRow*> rows;
    for (StarRatingRow* r : form.findChildren<StarRatingRow*>(QStringLiteral("crmStarRow"))) rows.push_back(r);
    return rows;
}

// The whole text is compared, so asking for 1 cannot return the chip for 10. An answer without a
// chip gives nullptr.
QToolButton* recommendationChip(EditFormDialog& form, int answer) {
    for (QToolButton* chip : form.findChildren<QToolButton*>(QStringLiteral("crmRecommendationChip")))
        if (chip->text() == QString::number(answer)) return chip;
    return nullptr;
}

// A saved form closes and deletes itself: the wait looks through a guard, never at a deleted dialog.
bool saveRatingForm(EditFormDialog& form) {
    // True means only that saving has ended, whether the form was saved and deleted or refused and
    // left open. Callers must check the outcome themselves, in the table or by the dialog's
    // visibility.
    const QPointer<EditFormDialog> guard(&form);
    form.saveButton()->click();
    return QTest::qWaitFor([&guard] { return !guard || !guard->saving(); }, 30000);
}

class CareRatingWidgetsTest : public ::testing::Test {
protected:
    // Must stay the first member: patient and doctor are initialised in declaration order by
    // inserting rows into this company.
    CrmCompany company;  // now is 2025-06-15T10:30:00
    std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    std::int64_t doctor = company.addDoctor({.name = "د. سامي"});
    CrmContextFor contextFor = [this] { return company.crmContext(); };

    // Returns the new visit's id, which the test later compares with crm_feedback.visit_id. The
    // date is the fixture's current day, and the default type is one the awaiting card accepts.
    std::int64_t addDoneVisit(const std::string& visitNo, const std::string& type = "new") {
        return company.db().execute(
            "INSERT INTO visits (visit_no, patient_id, doctor_id, visit_date, status, visit_type) "
            "VALUES (?, ?, ?, '2025-06-15', 'done', ?)",
            {visitNo, patient, doctor, type});
    }
};

TEST_F(CareRatingWidgetsTest, ThePressedStarsAndAnswerAreWhatIsSavedAndTheCardLosesTheVisit) {
    const std::int64_t rated = addDoneVisit("V-1");
    addDoneVisit("V-2");
    // A stay, a physiotherapy session and an operation are not rated from this card.
    for (const char* type : {"inpatient", "physio", "surgery"}) addDoneVisit(std::string("X-") + type, type);
    CustomerCareScreen screen(contextFor);
    ASSERT_TRUE(waitRatingLoaded(screen));
    auto* fold = screen.findChild<QToolButton*>(QStringLiteral("awaitingVisitsFold"));
    ASSERT_NE(fold, nullptr);
    // Five finished visits exist but only the two of type "new" count. Checking just the ending
    // leaves the title's wording free to change.
    EXPECT_TRUE(fold->text().endsWith(QStringLiteral(": 2")));
    shootRating(screen, "customer_care_awaiting_card", {1200, 760});
    auto* visits = screen.findChild<QWidget*>(QStringLiteral("awaitingVisits"));
    ASSERT_NE(visits, nullptr);
    EXPECT_FALSE(visits->isHidden()) << "the card opens unfolded";
    fold->click();
    EXPECT_TRUE(visits->isHidden()) << "the card folds";
    fold->click();
    EXPECT_FALSE(visits->isHidden());

    // The first button is expected to belong to V-1, the visit inserted first; the visit_id check
    // after the save depends on that order.
    screen.findChildren<QPushButton*>(QStringLiteral("rateVisit")).front()->click();
    EditFormDialog* form = openRatingForm();
    ASSERT_NE(form, nullptr);
    const auto stars = ratingStars(*form);
    ASSERT_EQ(stars.size(), 4u);
    // Doctor 4, reception 5 then cleared, wait 3, cleanliness 2; the answer 5 changed to 9.
    stars[0]->star(4)->click();
    stars[1]->star(5)->click();
    stars[1]->star(5)->click();
    stars[2]->star(3)->click();
    stars[3]->star(2)->click();
    recommendationChip(*form, 5)->click();
    recommendationChip(*form, 9)->click();
    // The chips exclude one another: pressing 9 must release 5.
    EXPECT_FALSE(recommendationChip(*form, 5)->isChecked());
    EXPECT_TRUE(recommendationChip(*form, 9)->isChecked());
    // Stars are numbered from 1, so a rating of 4 fills star 4 and leaves star 5 hollow.
    EXPECT_EQ(stars[0]->star(4)->text(), QStringLiteral("★"));
    EXPECT_EQ(stars[0]->star(5)->text(), QStringLiteral("☆"));
    shootRating(*form, "rating_dialog_stars", {520, 560});

    QSignalSpy reloaded(&screen, &CustomerCareScreen::loaded);
    ASSERT_TRUE(saveRatingForm(*form));
    ASSERT_TRUE(reloaded.wait(30000));
    const Rows saved = company.db().query("SELECT * FROM crm_feedback");
    ASSERT_EQ(saved.size(), 1u);
    const Row& row = saved.front();
    EXPECT_EQ(toIntOrZero(row["visit_id"]), rated);
    EXPECT_EQ(toIntOrZero(row["nps"]), 9);
    EXPECT_EQ(toIntOrZero(row["r_doctor"]), 4);
    // Asked with isNull because toIntOrZero could not tell a missing rating from a stored 0.
    EXPECT_TRUE(row["r_reception"].isNull()) << "a star pressed twice is no rating";
    EXPECT_EQ(toIntOrZero(row["r_wait"]), 3);
    EXPECT_EQ(toIntOrZero(row["r_clean"]), 2);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks WHERE kind = 'feedback'"), 1)
        << "cleanliness 2 opens the appeasement task";
    ASSERT_EQ(screen.data()->awaiting.size(), 1u);
    // Widgets released with deleteLater stay in the tree until this event is delivered. Without it
    // the searches below could find the old fold, still reading 2, or count the old card's buttons
    // as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the redraw's old card
    fold = screen.findChild<QToolButton*>(QStringLiteral("awaitingVisitsFold"));
    ASSERT_NE(fold, nullptr);
    EXPECT_TRUE(fold->text().endsWith(QStringLiteral(": 1")));
    EXPECT_EQ(screen.findChildren<QPushButton*>(QStringLiteral("rateVisit")).size(), 1);
}

TEST_F(CareRatingWidgetsTest, ARefusedRatingKeepsTheDialogOpenWithItsStars) {
    struct Case {
        const char* name;
        bool rateFirst;  // someone else rated the visit while the dialog was open
        bool pressStars;
    };
    for (const Case& c : {Case{"nothing given", false, false}, Case{"the visit rated meanwhile", true, true}}) {
        SCOPED_TRACE(c.name);
        const std::int64_t visit = addDoneVisit(std::string("V-") + c.name);
        QWidget host;
        // Becomes true only if the dialog reports a save, so a callback that never comes also
        // counts as not saved.
        bool saved = false;
        openFeedbackDialog(&host, contextFor, visit, patient, "نورة", [&](bool s) { saved = s; });
        EditFormDialog* form = openRatingForm();
        ASSERT_NE(form, nullptr);
        const auto stars = ratingStars(*form);
        ASSERT_EQ(stars.size(), 4u);
        if (c.pressStars) {
            stars[0]->star(4)->click();
            stars[3]->star(5)->click();
        }
        if (c.rateFirst) company.addFeedback(patient, 10, "2025-06-15T10:00:00", visit);
        // Counted after the other person's rating goes in: 0 in the first case and 1 in the
        // second. An unchanged count then proves that the dialog added nothing in either.
        const auto before = queryInt(company.db(), "SELECT COUNT(*) FROM crm_feedback");
        ASSERT_TRUE(saveRatingForm(*form));
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(saved);
        EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_feedback"), before);
        EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks"), 0);
        // Rows that were not pressed must report no value rather than 0, while pressed ones keep 4
        // and 5 after the refusal.
        EXPECT_EQ(stars[0]->rating(), c.pressStars ? std::optional<int>(4) : std::nullopt);
        EXPECT_EQ(stars[3]->rating(), c.pressStars ? std::optional<int>(5) : std::nullopt);
        // Closes the form so that the next case's lookup, which takes the first visible form,
        // cannot pick this one.
        form->reject();
    }
}

TEST_F(CareRatingWidgetsTest, TheEditActionNeedsTheClinicRightAndReloadsOnlyAfterASave) {
    int opened = 0;
    bool answer = false;
    // Replaces the shared opener of the patient form. Its return value tells the dialog whether
    // something was saved; when it is true the name is changed first, so the reload has a visible
    // difference to show.
    crmPatientFormOpener() = [&](QWidget*, const CrmContext&, std::int64_t id) {
        EXPECT_EQ(id, patient);
        ++opened;
        if (answer) company.db().execute("UPDATE patients SET name = 'نورة سالم' WHERE id = ?", {patient});
        return answer;
    };
    struct Case {
        const char* name;
        // No value stands for every right; a set grants just the rights it names.
        std::optional<std::set<std::string>> rights;
        bool offered;
    };
    for (const Case& c : {Case{"every right", std::nullopt, true},
                          Case{"no clinic edit right", std::set<std::string>{"crm.view", "crm.feedback", "crm.complaints"}, false}}) {
        SCOPED_TRACE(c.name);
        QWidget host;
        PatientFileDialog dialog(&host, [this, rights = c.rights] { return company.crmContext(rights); }, patient);
        ASSERT_TRUE(waitRatingLoaded(dialog));
        auto edits = dialog.findChildren<QPushButton*>(QStringLiteral("patientEditFile"));
        ASSERT_EQ(edits.size(), c.offered ? 1 : 0);
        // Only one case gets past this point, which is why the exact counts of 1 and 2 for opened
        // hold without a reset between cases.
        if (!c.offered) continue;
        shootRating(dialog, "patient_360_file_edit", {980, 680});

        // The form closed without a save: the file is not read again.
        QSignalSpy reloads(&dialog, &PatientFileDialog::loaded);
        edits.front()->click();
        EXPECT_EQ(opened, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(reloads.count(), 0);

        answer = true;
        edits.front()->click();
        EXPECT_EQ(opened, 2);
        ASSERT_TRUE(reloads.wait(30000));
        EXPECT_EQ(dialog.data()->facts.text("name"), "نورة سالم");
    }
    // The opener outlives this test but captures its local variables by reference, so it must be
    // emptied before they go out of scope.
    crmPatientFormOpener() = {};
}

}  // namespace
}  // namespace tesvar
