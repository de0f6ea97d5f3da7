// The patients list and the patient file as widgets: registration under the menu's screen name, the search
// with typing debounced and the newest answer kept, the read-only file without the right to edit, "حفظ ثم
// إضافة بطاقة تأمين" turning a new file into a saved one, cards reloading after a save, and pictures of the
// list and of a file with two cards in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include "access/auth/session_view.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/insurance/insurance_store.h"
#include "health/screens/health_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/shell/screen_registry.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/theme.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Saves a picture only if TESVAR_SHOT_DIR is set; without it the test runs the same and writes
// nothing. The directory has to exist already, since saving an image doesn't create it.
void patientShot(QWidget& widget, const std::string& name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
        widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

// Sets the language of the texts and the matching layout direction together, since a picture needs
// both. The direction holds for the whole application, so a test that switches to English has to
// switch back to "ar" at its end.
void patientLanguage(const std::string& language) {
    setUiLanguage(language);
    QApplication::setLayoutDirection(language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// Gathers the texts of labels and buttons at any depth, hidden ones included. A text that is
// absent from the result therefore belongs to no label or button at all, which is stronger than
// not being visible.
QStringList patientTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (!b->text().isEmpty()) out << b->text();
    return out;
}

// An empty file number leaves the numbering to the store. savePatient fills in the id of the
// record it is given, and that is where the returned id comes from.
std::int64_t patientAdd(HealthCompany& company, const std::string& name, const std::string& fileNo = {},
                        std::optional<std::string> mobile = std::nullopt) {
    Patient p;
    p.name = name;
    p.fileNo = fileNo;
    p.mobile = std::move(mobile);
    PatientStore(company.context()).savePatient(p);
    return *p.id;
}

class PatientNoSession : public SessionView {
public:
    // Registering the screens must not read settings: a call to this would end the test program at
    // once.
    SettingsStore& settingsStore() override { std::abort(); }
    std::shared_ptr<const SignedInUser> user() const override { return nullptr; }
};

TEST(PatientFilesScreenWidget, RegisteredForTheMenusEntry) {
    ScreenRegistry registry;
    PatientNoSession session;
    registerHealthScreens(registry, session);
    EXPECT_TRUE(registry.has("PatientFilesScreen"));
}

// Two things are checked in turn: overlapping searches end on the newest one, and typing starts a
// single search after the pause. The screen reads in the background, so each step waits for
// running() to fall to 0 before it looks at the rows.
TEST(PatientFilesScreenWidget, TypingSearchesOnceAfterAPauseAndTheNewestAnswerStays) {
    HealthCompany company;
    patientAdd(company, "بدر", "10");
    patientAdd(company, "يوسف", "1001");
    // This mobile contains both 10 and 1001, so the search for 1001 has another possible match
    // beside the file with exactly that number, which must still come first.
    patientAdd(company, "أمل", {}, "0551001000");
    PatientFilesScreen screen(company.context());
    // Opening the screen already starts a search. It has to end first, or the check further down
    // that typing started nothing would count it.
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_EQ(screen.state().rows().size(), 3u) << "the newest files on opening";
    ASSERT_TRUE(screen.newFileButton());

    QTest::keyClicks(screen.searchField(), "10");
    // Typing searches nothing yet: it starts the pause. The pause is held while the two explicit searches are
    // answered, so on a loaded machine it cannot end first; then it runs its course as after the last key.
    QTimer* pause = screen.searchPause();
    ASSERT_TRUE(pause);
    ASSERT_TRUE(pause->isActive());
    EXPECT_EQ(screen.running(), 0);
    pause->stop();
    // Both searches start before the event loop runs again, so the first has not been answered
    // when the second begins.
    screen.search(QStringLiteral("10"));
    screen.search(QStringLiteral("1001"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    ASSERT_FALSE(screen.state().rows().empty());
    EXPECT_EQ(screen.state().rows().front().fileNo, "1001") << "the newest search's rows, exact number first";
    EXPECT_EQ(screen.state().text(), "1001");
    // The debounced search of the typed "10" comes 300 ms after the last key and is then the newest.
    pause->start();
    // Waits for the text and not for running(), which is still 0 until the pause ends and would
    // let the test pass on too early.
    QTRY_VERIFY_WITH_TIMEOUT(screen.state().text() == "10", 60000);
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);
    EXPECT_FALSE(pause->isActive()) << "one search per pause";

    int opened = 0;
    // Stands in for the patient form, so no window opens. Returning a patient means saved, which
    // makes the screen read its list again; an empty answer would mean closed without saving.
    screen.openForm = [&](std::optional<Patient> p) -> std::optional<Patient> {
        ++opened;
        return p;  // as if saved
    };
    screen.openRow(0);
    EXPECT_EQ(opened, 1);
    // A saved file reloads the list; the company file must outlive that read.
    QTRY_VERIFY_WITH_TIMEOUT(screen.running() == 0, 60000);

    PatientFilesScreen readOnly(company.context(std::set<std::string>{"clinic.patients.view"}));
    EXPECT_FALSE(readOnly.newFileButton()) << "no «ملف جديد» without the right to edit";
    QTRY_VERIFY_WITH_TIMEOUT(readOnly.running() == 0, 60000);
    // With no rights at all the page is built without its search field, so nothing on it can start
    // a search.
    PatientFilesScreen none(company.context(std::set<std::string>{}));
    EXPECT_FALSE(none.searchField()) << "the page itself needs clinic.patients.view";
}

// Without the edit right the buttons that would change something are not created, so their getters
// return null. The fields do exist, disabled, so that the file can still be read.
TEST(PatientFormDialogWidget, ReadOnlyWithoutTheRightToEdit) {
    HealthCompany company;
    const auto id = patientAdd(company, "سارة");
    const Patient p = *PatientStore(company.context()).getPatientById(id);
    PatientFormDialog dialog(company.context(std::set<std::string>{"clinic.patients.view"}), p);
    // The dialog loads the file's data in the background as soon as it is built; the checks wait
    // until that has ended.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.running() == 0, 60000);
    EXPECT_FALSE(dialog.saveButton());
    EXPECT_FALSE(dialog.saveAndAddCardButton());
    EXPECT_FALSE(dialog.addCardButton());
    EXPECT_FALSE(dialog.field("رقم الهوية")->isEnabled());
    EXPECT_FALSE(patientTexts(dialog).contains(QStringLiteral("الزيارات السابقة"))) << "no clinic.emr";
}

// Follows one dialog from a blank record to a saved file: first the button that saves and goes on
// to a card, then the one that adds a card to a saved file, and last a save that is refused. Each
// part needs the state left by the one before.
TEST(PatientFormDialogWidget, SaveThenAddCardKeepsTheDialogOpenOnTheSavedFile) {
    HealthCompany company;
    PatientFormDialog dialog(company.context(), Patient{});
    ASSERT_TRUE(dialog.saveAndAddCardButton());
    EXPECT_FALSE(dialog.addCardButton()) << "no cards before the first save";
    dialog.field("الاسم بالعربية *")->setText(QStringLiteral("محمد"));
    // Arabic-Indic digits are read like 1023456789: ten digits starting with 1, a citizen's
    // number. The note below could not say exempt if they were taken as unknown characters.
    dialog.field("رقم الهوية")->setText(QStringLiteral("١٠٢٣٤٥٦٧٨٩"));
    EXPECT_EQ(dialog.vatNoteLabel()->text(), QStringLiteral("معفى من الضريبة — مواطن")) << "the note follows the typing";
    // «حفظ ثم إضافة بطاقة تأمين» goes on to the card form of the saved file.
    int cardFormsOpened = 0;
    // Replaces the card form. The empty answer stands for a form closed without a card, so the
    // file stays saved but has no cards yet.
    dialog.openCard = [&](std::optional<PatientCoverage> card) -> std::optional<PatientCoverage> {
        EXPECT_FALSE(card) << "a new card";
        EXPECT_TRUE(dialog.state().patient().id) << "for the saved file";
        ++cardFormsOpened;
        return std::nullopt;
    };
    dialog.saveAndAddCardButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.running() == 0, 60000);
    EXPECT_EQ(cardFormsOpened, 1);
    EXPECT_TRUE(dialog.isVisible() || !dialog.result()) << "still open";
    // The two buttons change places once the file has an id: the one for a first save goes, and
    // the one that adds a card appears.
    EXPECT_FALSE(dialog.saveAndAddCardButton());
    ASSERT_TRUE(dialog.addCardButton());
    EXPECT_EQ(dialog.state().title(), "ملف 1001");
    // Nothing was typed here: the English name was suggested from the Arabic محمد.
    EXPECT_EQ(dialog.field("الاسم بالإنجليزية (يُقترح تلقائياً)")->text(), QStringLiteral("Mohammed"));

    // A saved card reloads the file's cards.
    const auto payer = company.addPayer({});
    const std::int64_t patientId = *dialog.state().patient().id;
    dialog.openCard = [&](std::optional<PatientCoverage>) -> std::optional<PatientCoverage> {
        PatientCoverage card;
        card.patientId = patientId;
        card.payerId = payer;
        card.memberNo = "M-1";
        card.isPrimary = card.isActive = true;
        PatientStore(company.context()).savePatientCoverage(card);
        return card;
    };
    dialog.addCardButton()->click();
    // Waits for the card itself to arrive, which shows that the reload has been applied and not
    // just started.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.state().data().cards.size() == 1u, 60000);

    // A refused save says why and keeps the dialog as it was.
    dialog.field("الاسم بالعربية *")->setText(QStringLiteral("  "));
    dialog.saveButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.running() == 0, 60000);
    EXPECT_FALSE(dialog.saved() && dialog.saved()->name.empty());
    // The stored name is read afresh, so this shows that the refused save left the company file as
    // it was.
    EXPECT_EQ(PatientStore(company.context()).getPatientById(patientId)->name, "محمد");
}

TEST(PaymentMethodChoiceWidget, CashFirstThenTheCardsAndTheChoiceReported) {
    // With no cards the list still offers cash, so there is something to choose.
    PaymentMethodChoice none({}, std::nullopt, {});
    ASSERT_EQ(none.combo()->count(), 1);
    EXPECT_EQ(none.combo()->itemText(0), QStringLiteral("نقدي"));
    PatientCoverage a, b;
    a.id = 7;
    a.payerName = "بوبا";
    a.memberNo = "M-1";
    a.className = "VIP";
    b.id = 9;
    b.payerName = "التعاونية";
    b.memberNo = "T-2";
    // Two levels keep two cases apart: the outer one is empty while nothing has been reported, the
    // inner one is empty when cash was reported. A single optional could not tell "no call" from
    // "cash".
    std::optional<std::optional<std::int64_t>> chosen;
    // The selected card is given by its id, not its position: 9 is the second card, and with cash
    // at index 0 it ends up at index 2.
    PaymentMethodChoice choice({a, b}, 9, [&](std::optional<std::int64_t> id) { chosen = id; });
    ASSERT_EQ(choice.combo()->count(), 3);
    EXPECT_EQ(choice.combo()->currentIndex(), 2) << "the selected card";
    EXPECT_EQ(choice.combo()->itemText(1), QStringLiteral("تأمين: بوبا — M-1 (VIP)"));
    EXPECT_EQ(choice.combo()->itemText(2), QStringLiteral("تأمين: التعاونية — T-2"));
    // Emitted by hand because QComboBox sends activated only when a user picks an entry; setting
    // the index in code would not send it.
    emit choice.combo()->activated(1);
    EXPECT_EQ(chosen, std::optional<std::optional<std::int64_t>>(7));
    emit choice.combo()->activated(0);
    EXPECT_EQ(chosen, std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
}

// An active primary card of the patient with payer, policy and class, member "M-1".
PatientCoverage primaryCard(std::int64_t patient, std::int64_t payer, std::int64_t policy, std::int64_t cls) {
    PatientCoverage card;
    card.patientId = patient;
    card.payerId = payer;
    card.policyId = policy;
    card.classId = cls;
    card.memberNo = "M-1";
    card.isPrimary = card.isActive = true;
    return card;
}

TEST(InsuranceCardDialogWidget, PayerAndPolicyChangesEmptyWhatHangsOffThem) {
    HealthCompany company;
    const auto patient = patientAdd(company, "سارة");
    // This has to come before the first payer is added, since it checks the answer for a company
    // that has none.
    EXPECT_FALSE(openInsuranceCardDialog(nullptr, company.context(), patient)) << "no payer: no dialog";
    const auto bupa = company.addPayer({.name = "بوبا"});
    const auto other = company.addPayer({.name = "التعاونية"});
    const auto policy = company.addPolicy(bupa, "P-1");
    const auto cls = company.addClass(policy, {.name = "A", .copayPct = 20});
    // The other payer gets one policy with a number of its own, so that the list after the change
    // can be recognised by P-9.
    company.addPolicy(other, "P-9");
    const PatientCoverage card = primaryCard(patient, bupa, policy, cls);
    InsuranceCardDialog dialog(company.context(), card, false, InsuranceStore(company.context()).listPayers());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("بطاقة التأمين"));
    // The class list is filled as soon as the dialog is built, because the card already names its
    // policy.
    ASSERT_EQ(dialog.classes().size(), 1u);
    // Taking the policy away empties the class and its list. Choosing it again brings back the
    // list, but the class has to be chosen anew.
    dialog.choosePolicy(std::nullopt);
    EXPECT_FALSE(dialog.card().classId);
    EXPECT_TRUE(dialog.classes().empty());
    dialog.choosePolicy(policy);
    EXPECT_EQ(dialog.classes().size(), 1u);
    // A change of payer clears both levels below it. Neither is chosen again before the save
    // further down, so a card without policy and class is accepted.
    dialog.choosePayer(other);
    EXPECT_FALSE(dialog.card().policyId);
    EXPECT_FALSE(dialog.card().classId);
    EXPECT_TRUE(dialog.classes().empty());
    ASSERT_EQ(dialog.policies().size(), 1u);
    EXPECT_EQ(dialog.policies().front().policyNo, "P-9");

    dialog.memberField()->setText(QStringLiteral("  "));
    dialog.save();
    QTest::qWait(0);
    // The save button being enabled again is taken as the sign that the save has been answered;
    // only then does the result say anything.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.saveButton()->isEnabled(), 60000);
    // 0 is the result of a dialog that has not been accepted.
    EXPECT_EQ(dialog.result(), 0) << "a refused card keeps the dialog open";
    dialog.memberField()->setText(QStringLiteral(" M-2 "));
    dialog.save();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, 60000);
    // The member number was typed as " M-2 " and is stored without the outer spaces. The card's id
    // is available here because the dialog keeps the saved card.
    EXPECT_EQ(queryScalar(company.db(), "SELECT member_no FROM patient_coverages WHERE id = ?", {*dialog.card().id})->toText(), "M-2");
}

// A saved card opens with its own company, policy and class shown, none of them the first of its list.
TEST(InsuranceCardDialogWidget, ASavedCardShowsItsCompanyPolicyAndClass) {
    HealthCompany company;
    const auto patient = patientAdd(company, "سارة");
    company.addPayer({.name = "التعاونية"});
    const auto bupa = company.addPayer({.name = "بوبا"});
    // Added only to stand before the card's own policy P-2, as class A does before class B. A box
    // left on its first entry would then show the wrong text.
    company.addPolicy(bupa, "P-1");
    const auto policy = company.addPolicy(bupa, "P-2");
    company.addClass(policy, {.name = "A", .copayPct = 20});
    const auto cls = company.addClass(policy, {.name = "B", .copayPct = 10});
    const PatientCoverage card = primaryCard(patient, bupa, policy, cls);
    InsuranceCardDialog dialog(company.context(), card, false, InsuranceStore(company.context()).listPayers());
    dialog.show();
    QApplication::processEvents();
    const auto combos = dialog.findChildren<QComboBox*>();
    // The boxes are taken by position: company, policy, class. A new box placed before them in the
    // dialog would shift these indexes; the size check keeps a missing one from being read.
    ASSERT_GE(combos.size(), 3);
    EXPECT_EQ(combos[0]->currentText().toStdString(), "بوبا");
    // Only the start is compared, so the entry may go on with more text after the number.
    EXPECT_TRUE(combos[1]->currentText().startsWith(QStringLiteral("P-2"))) << combos[1]->currentText().toStdString();
    EXPECT_TRUE(combos[2]->currentText().startsWith(QStringLiteral("B"))) << combos[2]->currentText().toStdString();
    EXPECT_EQ(dialog.card().classId, std::optional<std::int64_t>(cls));
}

// openPatientForm returns only after its windows are closed, so the test can't act on them from
// the lines after the call. A function run by timers does it from inside their event loop and
// notes each window in the order it appears.
TEST(PatientFormDialogWidget, OpenPatientFormShowsTheAlertNoteFirst) {
    HealthCompany company;
    Patient p;
    p.name = "سارة";
    p.alertNote = "حساسية من البنسلين";
    PatientStore(company.context()).savePatient(p);
    std::vector<QString> seen;
    // Each modal window in turn: the alert is acknowledged, then the file is closed without saving.
    std::function<void()> answer = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // No window is up yet, or the alert has closed and the file has not opened: look again in
        // 10 ms.
        if (!modal) {
            QTimer::singleShot(10, answer);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle() + " | " + box->text());
            // The first button is enough to close the alert. The next look is then planned,
            // because the file opens only after this.
            box->buttons().front()->click();
            QTimer::singleShot(10, answer);
        } else if (auto* file = qobject_cast<PatientFormDialog*>(modal)) {
            // The file's load reads the company file; it ends before the file is closed.
            if (file->running() > 0) {
                QTimer::singleShot(10, answer);
                return;
            }
            seen.push_back(file->windowTitle());
            // Closing the file ends the chain: no further timer is started, so none runs after the
            // test has left and answer is gone.
            file->reject();
        }
    };
    // Has to be planned before the call below, which doesn't come back until the windows have been
    // dealt with.
    QTimer::singleShot(0, answer);
    const auto result = openPatientForm(nullptr, company.context(), p);
    EXPECT_FALSE(result) << "closed without saving";
    // An ASSERT, because the two lines after it read both entries. Their order is the point: the
    // alert first, the file second.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], QStringLiteral("تنبيه — سارة | حساسية من البنسلين"));
    EXPECT_EQ(seen[1], QStringLiteral("ملف 1001"));
}

TEST(PatientScreensWidget, PicturesInBothLanguages) {
    HealthCompany company;
    // Pins the clock so that the pictures don't change with the day: Sara, born 1990-03-21, is 35,
    // the first card is valid until the end of the year and the second ran out on 2025-01-31.
    company.setNow("2025-06-15 10:00:00");
    Patient sara;
    sara.name = "سارة القحطاني";
    sara.idNo = "1023456789";
    sara.mobile = "0551234567";
    sara.birthDate = "1990-03-21";
    sara.gender = "female";
    sara.alertNote = "حساسية من البنسلين";
    PatientStore store(company.context());
    store.savePatient(sara);
    Patient omar;
    omar.name = "عمر الشهري";
    omar.idType = "iqama";
    omar.idNo = "2123456789";
    store.savePatient(omar);
    const auto bupa = company.addPayer({.name = "بوبا"});
    const auto tawuniya = company.addPayer({.name = "التعاونية"});
    const auto policy = company.addPolicy(bupa);
    const auto vip = company.addClass(policy, {.name = "VIP", .copayPct = 10});
    PatientCoverage first;
    first.patientId = *sara.id;
    first.payerId = bupa;
    first.policyId = policy;
    first.classId = vip;
    first.memberNo = "B-7781";
    first.expiryDate = "2025-12-31";
    first.isPrimary = first.isActive = true;
    store.savePatientCoverage(first);
    PatientCoverage second;
    second.patientId = *sara.id;
    second.payerId = tawuniya;
    second.memberNo = "T-1120";
    second.expiryDate = "2025-01-31";
    // The second card differs in more than its date: it is held through the spouse, is not the
    // primary one and has no policy or class, so the picture shows both kinds of card line.
    second.relation = "spouse";
    second.isActive = true;
    store.savePatientCoverage(second);

    const testing::RestoreThemeOnExit theme;  // the look the next test expects
    applyTheme(false);
    // Both windows are built inside the loop, after the language is set, so that their texts are
    // made in that language.
    for (const std::string language : {"ar", "en"}) {
        patientLanguage(language);
        PatientFilesScreen list(company.context());
        // Wait for the rows first, or the picture could show a list that is still empty.
        QTRY_VERIFY_WITH_TIMEOUT(list.running() == 0, 60000);
        list.resize(900, 420);
        list.show();
        QCoreApplication::processEvents();
        patientShot(list, "patients-list-" + language);
        // The patient is read again from the store, so the picture shows the file as it was saved.
        PatientFormDialog file(company.context(), *store.getPatientById(*sara.id));
        QTRY_VERIFY_WITH_TIMEOUT(file.running() == 0, 60000);
        ASSERT_EQ(file.state().data().cards.size(), 2u);
        file.resize(820, 900);
        file.show();
        QCoreApplication::processEvents();
        patientShot(file, "patient-file-" + language);
        // The expected title goes through the same translation as the window's, so the check holds
        // whatever the English wording is.
        if (language == "en") EXPECT_EQ(file.windowTitle(), QString::fromStdString(tr("ملف 1001")));
        file.reject();
    }
    // Back to Arabic and right to left for the tests that run after this one; the theme is
    // restored by its own guard.
    patientLanguage("ar");
}

}  // namespace
}  // namespace tesvar
