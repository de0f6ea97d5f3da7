// The admission file on a real file: what it offers by status and right; a nursing note, a medication order
// and doses recorded through their dialogs, a refusal keeping the dialog open with what was typed and the
// file unchanged; the account's stay charge, a service and its quantity, transfer, discharge and the bill;
// the beds board and the inpatients list opening it. Screenshots of its tabs in both languages when
// TESVAR_SCREENSHOTS names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/schema/role_permissions.h"
#include "health/hospital/screens/admission_file_screen.h"
#include "health/hospital/screens/hospital_screen.h"
#include "health/testing/health_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/toast_queue.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

// Screens load and save in the background, so each action must be followed by this wait before its
// result is read. The wait keeps the event loop turning until no work is left, for at most 60
// seconds.
void admSettle(AdmissionFileScreen& file) { QTRY_VERIFY_WITH_TIMEOUT(file.running() == 0, 60000); }
void admSettleDialog(AdmissionSaveDialog& dialog) { QTRY_VERIFY_WITH_TIMEOUT(!dialog.running(), 60000); }
void admRecordDose(DoseDialog& dialog, const std::string& status) {
    dialog.record(status);
    admSettleDialog(dialog);
}

// Reads the toasts oldest first and uses them up: advance() drops each one after its text is
// copied. A second call therefore returns just what was shown since the first, which lets a test
// check one action at a time.
std::vector<std::string> admToasts(QWidget* widget) {
    std::vector<std::string> out;
    for (MessageArea* area = MessageArea::of(widget); const ToastMessage* toast = area->current(); area->advance())
        out.push_back(toast->text);
    return out;
}

// The file's list rows of one kind ("nursingNoteRow", "bedMoveRow", …).
std::vector<QFrame*> admRows(QWidget& root, const char* kind) {
    // Rows of every kind share one object name, so the kind has to be read from the row's
    // "rowKind" property.
    std::vector<QFrame*> out;
    for (QFrame* f : root.findChildren<QFrame*>(QStringLiteral("admFileRow")))
        if (f->property("rowKind").toString() == QLatin1String(kind)) out.push_back(f);
    return out;
}

// Language and direction belong to the whole process and outlast the test, so a caller that
// switches them must switch back.
void admLanguage(const std::string& code) {
    setUiLanguage(code);
    QApplication::setLayoutDirection(code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
}

// A ward whose stay day costs 300, two beds, and a patient admitted on 2025-06-15 08:00 in the first; the
// clock stands on the third calendar day.
struct AdmittedPatient {
    // Members are initialised in the order they are declared, and the later ones insert into this
    // file using earlier ids: the stay service before the ward that charges it, the ward before
    // its beds. Reordering them would pass ids not yet set.
    HealthCompany file;
    std::int64_t doctor = file.addDoctor({.name = "د. سالم"});
    std::int64_t stay = file.addService({.code = "STAY", .name = "إقامة يوم", .category = "other", .price = 300});
    std::int64_t xray = file.addService({.code = "XR", .name = "أشعة صدر", .category = "radiology", .price = 150});
    std::int64_t ward = file.addWard({.name = "الباطنة", .serviceId = stay});
    std::int64_t bed = file.addBed(ward, "B-01");
    std::int64_t otherBed = file.addBed(ward, "B-02");
    std::int64_t patient = file.addPatient("1001");
    std::int64_t admission = 0;
    AdmittedPatient() {
        // addPatient names a patient after the file number; the titles compared below expect this
        // name.
        file.db().execute("UPDATE patients SET name = 'منى أحمد' WHERE id = ?", {patient});
        admission = file.addAdmission({.patientId = patient, .doctorId = doctor, .bedId = bed});
        // Two dates after the admission: 17 - 15 = 2 stay days to charge, at 300 each. Set here so
        // that every context a test makes afterwards already has this time.
        file.setNow("2025-06-17 10:00:00");
    }
    // What the service picker would return for the x-ray row above. The values are written twice,
    // so a change of price or name there has to be made here too.
    ServiceCatalogEntry xrayEntry() const {
        ServiceCatalogEntry e;
        e.id = xray;
        e.code = "XR";
        e.name = "أشعة صدر";
        e.category = "radiology";
        e.price = 150;
        return e;
    }
    std::int64_t count(const std::string& sql) { return queryInt(file.db(), sql, {}); }
};

// Checks the rule in three layers: the bare table of status and rights, then the rights the seeded
// roles really hold, then a screen built from the result.
TEST(AdmissionFile, WhatItOffersByStatusAndRight) {
    struct Case {
        const char* what;
        std::string status;
        std::set<std::string> rights;
        AdmissionFileActions expected;
    };
    const AdmissionFileActions all{true, true, true, true, true, true, true, true};
    // Flags not named in a case are expected to be false, so a right that starts to offer
    // something extra fails here as well. Note that the nursing right and the doctor right each
    // allow medication orders, while recording a note or a dose needs nursing.
    const Case cases[] = {
        {"every right, open", "admitted", {"hosp.admissions", "hosp.nursing", "clinic.doctor", "clinic.billing"}, all},
        {"admissions desk", "admitted", {"hosp.admissions"}, {.transfer = true, .discharge = true, .cancel = true, .services = true}},
        {"nurse", "admitted", {"hosp.nursing"}, {.note = true, .give = true, .order = true}},
        {"doctor writes orders only", "admitted", {"clinic.doctor"}, {.order = true}},
        {"billing only", "admitted", {"clinic.billing"}, {.bill = true}},
        {"discharged keeps the bill", "discharged", {"hosp.admissions", "hosp.nursing", "clinic.billing"}, {.bill = true}},
        {"cancelled offers nothing", "cancelled", {"hosp.admissions", "hosp.nursing"}, {}},
    };
    for (const Case& c : cases) {
        const auto allowed = [&c](std::string_view right) { return c.rights.count(std::string(right)) > 0; };
        EXPECT_EQ(admissionFileActions(c.status, allowed), c.expected) << c.what;
    }
    // The seeded hospital roles on an open admission.
    const struct {
        // Roles are found by their exact seeded names. The admissions desk also gets the bill
        // here, which the hosp.admissions right alone does not give in the table above.
        const char* role;
        AdmissionFileActions expected;
    } roles[] = {
        {"تمريض أقسام", {.note = true, .give = true, .order = true}},
        {"مكتب الدخول", {.transfer = true, .discharge = true, .cancel = true, .services = true, .bill = true}},
        {"طبيب", {.order = true}},
    };
    for (const auto& r : roles) {
        const DefaultRole* defaults = findDefaultRole(r.role);
        // Stops the test on a renamed role before its keys are read through a null pointer.
        ASSERT_NE(defaults, nullptr) << r.role;
        const std::set<std::string> keys(defaults->keys.begin(), defaults->keys.end());
        EXPECT_EQ(admissionFileActions("admitted", [&keys](std::string_view right) { return keys.count(std::string(right)) > 0; }), r.expected)
            << r.role;
    }
    // The screen draws what the table gives: a nurse sees the note and the order buttons, not the transfer.
    AdmittedPatient f;
    AdmissionFileScreen nurse(f.file.context(std::set<std::string>{"hosp.nursing"}), f.admission);
    admSettle(nurse);
    EXPECT_NE(nurse.findChild<QPushButton*>(QStringLiteral("addNursingNote")), nullptr);
    EXPECT_NE(nurse.findChild<QPushButton*>(QStringLiteral("addMedicationOrder")), nullptr);
    // findChild also finds hidden widgets, so null means the button was never built, not merely
    // hidden or disabled.
    EXPECT_EQ(nurse.findChild<QPushButton*>(QStringLiteral("admissionTransfer")), nullptr);
    EXPECT_EQ(nurse.findChild<QPushButton*>(QStringLiteral("admissionCancel")), nullptr);
    EXPECT_EQ(nurse.findChild<QPushButton*>(QStringLiteral("addAdmissionService")), nullptr);
}

TEST(AdmissionFile, SummaryDaysAndTheHeader) {
    AdmittedPatient f;
    AdmissionFileScreen screen(f.file.context(), f.admission);
    admSettle(screen);
    EXPECT_EQ(screen.title().toStdString(), "A" + std::to_string(f.admission) + " — منى أحمد · الباطنة B-01");
    // The third calendar day: the summary counts 2 days while the bed's tile says day 3.
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("summaryStayDays"))->text().toStdString(), "2");
    // The tile counts the day of admission as day 1: the 15th, 16th and 17th make 3. The summary
    // takes the difference of the dates, 2, which is also what gets charged.
    EXPECT_EQ(bedTileDay(std::optional<std::string>("2025-06-15T08:00:00.000"), "2025-06-17"), 3);
    // The one move is the first placement in the bed, written by the fixture's addAdmission.
    ASSERT_EQ(screen.file().moves.size(), 1u);
    EXPECT_EQ(admRows(screen, "bedMoveRow").size(), 1u);
    // Admitted today: 1, not 0.
    const std::int64_t today = f.file.addAdmission({.patientId = f.file.addPatient("1002"), .doctorId = f.doctor,
                                                    .bedId = f.otherBed, .admitAt = "2025-06-17T09:00:00.000"});
    AdmissionFileScreen fresh(f.file.context(), today);
    admSettle(fresh);
    EXPECT_EQ(fresh.findChild<QLabel*>(QStringLiteral("summaryStayDays"))->text().toStdString(), "1");
}

TEST(AdmissionFile, ANursingNoteThroughItsDialogAndARefusalKeepsWhatWasTyped) {
    AdmittedPatient f;
    AdmissionFileScreen screen(f.file.context(), f.admission);
    admSettle(screen);
    int shown = 0;
    // Takes the place of showing the dialog modally: the screen hands over the dialog, the lambda
    // fills and saves it, and the returned result tells the screen whether it was accepted.
    // Without it the test would block on a window nobody closes.
    screen.showDialog = [&](QDialog& d) {
        // Casting to a reference throws if the screen opened some other dialog, so the wrong one
        // can't go unnoticed.
        auto& dialog = dynamic_cast<NursingNoteDialog&>(d);
        ++shown;
        dialog.field("الحرارة °م")->setText("37.2");
        dialog.field("النبض")->setText("80.5");
        dialog.field("الضغط الانقباضي")->setText("120");
        dialog.field("المدخول (مل)")->setText("500");
        dialog.noteEdit()->setPlainText("  نوم هادئ  ");
        // Comparing whole dumps shows that the refused save wrote to no table, not just that no
        // note appeared.
        const std::string before = f.file.dump();
        dialog.save();
        admSettleDialog(dialog);
        // A pulse with a decimal point is refused by name, and nothing is lost or written.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(admToasts(&dialog), (std::vector<std::string>{"النبض: اكتب عدداً صحيحاً"}));
        EXPECT_EQ(dialog.field("النبض")->text().toStdString(), "80.5");
        EXPECT_EQ(dialog.noteEdit()->toPlainText().toStdString(), "  نوم هادئ  ");
        EXPECT_EQ(f.file.dump(), before);
        // Only the pulse is corrected. The second save relies on the other fields still holding
        // what was typed, so a dialog that cleared them would fail the checks on the saved note.
        dialog.field("النبض")->setText("80");
        dialog.setShift("ليلي");
        dialog.save();
        admSettleDialog(dialog);
        return dialog.result();
    };
    screen.addNote();
    admSettle(screen);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(screen.file().notes.size(), 1u);
    const Row& n = screen.file().notes[0];
    // The note was typed with spaces around it and is stored trimmed. The last part is empty
    // because no diastolic pressure was entered.
    EXPECT_EQ(n.text("shift") + "|" + n.text("pulse") + "|" + n.text("note") + "|" + n.text("bp_dia"), "ليلي|80|نوم هادئ|");
    auto* list = screen.findChild<QListWidget*>(QStringLiteral("nursingNotesList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    // Shows how missing values read: the absent diastolic leaves "120/", while the absent output
    // counts as 0 in "500/0".
    EXPECT_EQ(list->item(0)->text().toStdString(), "T 37.2  ·  P 80  ·  BP 120/  ·  I/O 500/0\n\u20682025-06-17 10:00\u2069 · ليلي\nنوم هادئ")
        << "the moment isolated, so it reads left to right beside the Arabic shift";
}

TEST(AdmissionFile, AnOrderAndItsDosesThroughTheDialogs) {
    AdmittedPatient f;
    AdmissionFileScreen screen(f.file.context(), f.admission);
    admSettle(screen);
    screen.showDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<MedicationOrderDialog&>(d);
        // The spaces must stay in the field after the refusal but be gone from the saved order,
        // which is compared with "1 g" below.
        dialog.doseEdit()->setText(" 1 g ");
        dialog.routeEdit()->setText("IV");
        const std::string before = f.file.dump();
        dialog.save();
        admSettleDialog(dialog);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(admToasts(&dialog), (std::vector<std::string>{"اكتب اسم الدواء"}));
        EXPECT_EQ(dialog.doseEdit()->text().toStdString(), " 1 g ");
        EXPECT_EQ(f.file.dump(), before);
        dialog.drugEdit()->setText("سيفترياكسون");
        dialog.save();
        admSettleDialog(dialog);
        return dialog.result();
    };
    screen.addOrder();
    admSettle(screen);
    ASSERT_EQ(screen.file().orders.size(), 1u);
    const std::int64_t order = toIntOrZero(screen.file().orders[0]["id"]);
    // The test never names a doctor, yet the order carries the admission's own.
    EXPECT_EQ(screen.file().orders[0].text("dose") + "|" + screen.file().orders[0].text("doctor_id"), "1 g|" + std::to_string(f.doctor));

    // The first dose from the file's "إعطاء".
    screen.showDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<DoseDialog&>(d);
        // With no earlier dose there is nothing to ask about, so being called at all is the
        // failure.
        dialog.askRecent = [](const std::string&) -> bool { ADD_FAILURE() << "no dose before this one"; return false; };
        admRecordDose(dialog, "given");
        return dialog.result();
    };
    screen.give(0);
    admSettle(screen);
    EXPECT_EQ(screen.file().orders[0].text("doses"), "1");
    ASSERT_EQ(screen.file().doses.size(), 1u);

    // Twelve minutes later another "given" asks first; no records nothing and the dialog stays open.
    f.file.setNow("2025-06-17 10:12:00");
    struct DoseCase {
        const char* what;
        std::string status, reason;
        bool answer;
        bool closes;
        std::vector<std::string> toasts;
        std::string question;
    };
    // The cases share one database and their order matters. The refusal is recorded before the
    // last case, which must still ask about the dose 12 minutes ago: only doses given count for
    // the question. Held and refused expect an empty question, meaning none was asked.
    const DoseCase cases[] = {
        {"a second dose, the nurse says no", "given", "", false, false, {}, "آخر جرعة قبل 12 دقيقة — تسجيل جرعة أخرى؟"},
        {"held without a reason", "held", "", true, false, {"اكتب سبب الإيقاف أو الرفض"}, ""},
        {"refused with its reason", "refused", " غثيان ", true, true, {}, ""},
        {"a second dose, the nurse says yes", "given", "", true, true, {}, "آخر جرعة قبل 12 دقيقة — تسجيل جرعة أخرى؟"},
    };
    for (const DoseCase& c : cases) {
        // A new dialog for each case, so toasts, result and reason don't carry over from the one
        // before.
        DoseDialog dialog(f.file.context(), order, "سيفترياكسون 1 g");
        std::string asked;
        dialog.askRecent = [&](const std::string& q) {
            asked = q;
            return c.answer;
        };
        dialog.reasonEdit()->setText(QString::fromStdString(c.reason));
        const std::string before = f.file.dump();
        admRecordDose(dialog, c.status);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.closes) << c.what;
        EXPECT_EQ(admToasts(&dialog), c.toasts) << c.what;
        EXPECT_EQ(asked, c.question) << c.what;
        // Trimming happens on the way to the database; the field keeps its spaces even after a
        // save that went through.
        EXPECT_EQ(dialog.reasonEdit()->text().toStdString(), c.reason) << c.what;
        if (!c.closes) {
            EXPECT_EQ(dialog.result(), 0) << c.what;
            EXPECT_EQ(f.file.dump(), before) << c.what;
        }
    }
    // The first dose from the file plus the one answered yes. The one answered no left no row.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM med_admin WHERE status = 'given'"), 2);
    EXPECT_EQ(queryScalar(f.file.db(), "SELECT note FROM med_admin WHERE status = 'refused'", {})->toText(), "غثيان");

    // Stopping from the file; the order then shows " · موقوف" and offers no "إعطاء".
    screen.reload();
    admSettle(screen);
    screen.stop(0);
    admSettle(screen);
    EXPECT_EQ(screen.file().orders[0].text("status"), "stopped");
    // The order is still listed, but its row is rebuilt without the button.
    EXPECT_TRUE(screen.findChildren<QPushButton*>(QStringLiteral("giveDose")).empty());
    // Opened directly on the order's id, as a dialog left open while someone else stopped the
    // order would be. The save itself has to refuse, since the missing button can't help here.
    // Answering yes beforehand makes sure the recent-dose question isn't what blocks it.
    DoseDialog late(f.file.context(), order, "سيفترياكسون 1 g");
    late.askRecent = [](const std::string&) { return true; };
    admRecordDose(late, "given");
    EXPECT_EQ(admToasts(&late), (std::vector<std::string>{"أمر الدواء موقوف"}));
}

// Follows one account through the stay. The unbilled total runs 600 (2 days at 300), 750 with the
// x-ray at 150, and 600 again once it is removed; transfer, bill and discharge on the same day
// must not charge the days again.
TEST(AdmissionFile, TheAccountTransferDischargeAndTheBill) {
    AdmittedPatient f;
    AdmissionFileScreen screen(f.file.context(), f.admission);
    admSettle(screen);
    // Stay days up to today, then nothing new the same day.
    screen.chargeStay();
    // The first charge has to finish before the second starts, or the second would not find the
    // days already charged.
    admSettle(screen);
    screen.chargeStay();
    admSettle(screen);
    EXPECT_EQ(admToasts(&screen), (std::vector<std::string>{"احتُسب 2 يوم", "لا أيام جديدة لاحتسابها"}));
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("unbilledTotal"))->text().toStdString(), "600.00");

    // A service: "0" is refused in the dialog, which keeps it; "abc" adds one.
    screen.chooseService = [&] { return std::optional(f.xrayEntry()); };
    screen.showDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<AdmissionServiceDialog&>(d);
        EXPECT_EQ(dialog.quantityEdit()->text().toStdString(), "1");
        dialog.quantityEdit()->setText("0");
        dialog.save();
        admSettleDialog(dialog);
        EXPECT_EQ(admToasts(&dialog), (std::vector<std::string>{"الكمية غير صحيحة"}));
        EXPECT_EQ(dialog.result(), 0);
        // Text that isn't a number falls back to a quantity of 1, unlike "0", which is a number
        // and is refused. The qty = 1 check below depends on this.
        dialog.quantityEdit()->setText("abc");
        dialog.save();
        admSettleDialog(dialog);
        return dialog.result();
    };
    screen.addService();
    admSettle(screen);
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("unbilledTotal"))->text().toStdString(), "750.00");
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM visit_orders WHERE service_id = " + std::to_string(f.xray) + " AND qty = 1"), 1);
    // The x-ray was added last, so it is the last order in the file.
    screen.removeService(screen.file().visitOrders.back().id);
    admSettle(screen);
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("unbilledTotal"))->text().toStdString(), "600.00");

    // Transfer to the other bed: the dialog presets the first free bed.
    screen.showDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<TransferDialog&>(d);
        dialog.reasonEdit()->setText("عزل");
        // No bed is picked. B-01 is occupied by this patient, which leaves B-02 as the only free
        // bed to preset.
        dialog.save();
        admSettleDialog(dialog);
        return dialog.result();
    };
    screen.transfer();
    admSettle(screen);
    EXPECT_EQ(screen.title().toStdString(), "A" + std::to_string(f.admission) + " — منى أحمد · الباطنة B-02");
    EXPECT_EQ(admToasts(&screen), (std::vector<std::string>{"نُقل المريض — احتُسبت أيام القسم السابق"}));
    EXPECT_EQ(screen.file().moves.size(), 2u);

    // The bill of an open admission charges first (nothing new today) and opens the checkout of its visit.
    std::vector<std::int64_t> checkouts;
    // Records the visit in place of opening the checkout, so the test sees which visit would be
    // billed and how often.
    screen.openCheckout = [&](std::int64_t visit) { checkouts.push_back(visit); };
    screen.bill();
    admSettle(screen);
    const std::int64_t visit = toIntOrZero((*screen.file().admission)["visit_id"]);
    EXPECT_EQ(checkouts, (std::vector<std::int64_t>{visit}));

    // Discharge: the dialog's type and summary; afterwards only the bill stays.
    screen.showDialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<DischargeDialog&>(d);
        dialog.setType("ama");
        dialog.summaryEdit()->setPlainText("تحسّن");
        dialog.save();
        admSettleDialog(dialog);
        return dialog.result();
    };
    screen.discharge();
    admSettle(screen);
    EXPECT_EQ(screen.file().admission->text("status") + "|" + screen.file().admission->text("discharge_type"), "discharged|ama");
    // This context holds every right, so what is missing now is missing because of the status
    // alone.
    EXPECT_EQ(screen.actions(), (AdmissionFileActions{.bill = true}));
    EXPECT_EQ(screen.findChild<QPushButton*>(QStringLiteral("admissionDischarge")), nullptr);
    // One order remains: the stay charge, a single row for both days. The removed x-ray no longer
    // counts, and neither the transfer, the bill nor the discharge added a row.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM visit_orders WHERE status <> 'cancelled'"), 1) << "the days were charged once";
    // A second discharge from a stale file is refused and changes nothing.
    const std::string before = f.file.dump();
    // Built directly on the admission because the screen no longer has a discharge button; it
    // stands for a dialog opened before the first discharge.
    DischargeDialog stale(f.file.context(), f.admission);
    stale.save();
    admSettleDialog(stale);
    EXPECT_EQ(admToasts(&stale), (std::vector<std::string>{"التنويم غير قائم"}));
    EXPECT_EQ(f.file.dump(), before);
}

TEST(AdmissionFile, CancelAsksFirstAndATransferWithoutFreeBedsOpensNothing) {
    AdmittedPatient f;
    // The first bed is occupied by the patient, so with the second under maintenance the ward has
    // none free.
    f.file.db().execute("UPDATE beds SET status = 'maintenance' WHERE id = ?", {f.otherBed});
    AdmissionFileScreen screen(f.file.context(), f.admission);
    admSettle(screen);
    screen.showDialog = [](QDialog&) -> int {
        ADD_FAILURE() << "no dialog without a free bed";
        return 0;
    };
    screen.transfer();
    admSettle(screen);
    EXPECT_EQ(admToasts(&screen), (std::vector<std::string>{"لا أسرّة شاغرة"}));
    std::string asked;
    // The question is checked right after the call, without a wait, so it has to be asked before
    // any background work begins.
    screen.askConfirm = [&](const std::string& q) {
        asked = q;
        return false;
    };
    const std::string before = f.file.dump();
    screen.cancelAdmissionAction();
    EXPECT_EQ(asked, "إلغاء التنويم وإخلاء السرير؟");
    EXPECT_EQ(f.file.dump(), before);
    screen.askConfirm = [](const std::string&) { return true; };
    screen.cancelAdmissionAction();
    admSettle(screen);
    EXPECT_EQ(screen.file().admission->text("status"), "cancelled");
    EXPECT_EQ(admToasts(&screen), (std::vector<std::string>{"أُلغي التنويم"}));
    // Cancelling must release the bed as well as close the admission, or the board would go on
    // showing it as taken.
    EXPECT_EQ(queryScalar(f.file.db(), "SELECT status FROM beds WHERE id = ?", {f.bed})->toText(), "free");
}

// The board and the inpatients list open the file of the tapped admission and reload when it closes.
TEST(AdmissionFile, TheBoardAndTheListOpenIt) {
    AdmittedPatient f;
    std::vector<std::string> seen;
    // Closes the file once it has loaded; re-armed from the event loop until the file is up.
    std::function<void()> closeWhenLoaded = [&] {
        // The file opens modally and tapBed does not return until it closes, so this has to run
        // from the event loop inside that call. It finds the file as the active modal window.
        auto* file = qobject_cast<AdmissionFileScreen*>(QApplication::activeModalWidget());
        // Tries again while the file isn't up, is still loading or has no admission yet; closing
        // it earlier would record an incomplete title.
        if (!file || file->running() || !file->file().admission) {
            QTimer::singleShot(0, closeWhenLoaded);
            return;
        }
        seen.push_back(file->title().toStdString());
        file->reject();
    };
    BedBoardScreen board(f.file.context());
    QTRY_VERIFY_WITH_TIMEOUT(board.running() == 0, 60000);
    std::size_t row = 0;
    while (row < board.board().beds.size() && board.board().beds[row].text("status") != "occupied") ++row;
    // The search above ends at the list's size when no bed is occupied; stopping here avoids
    // tapping a row that doesn't exist.
    ASSERT_LT(row, board.board().beds.size());
    // Armed before the tap, since nothing after tapBed runs while the file is open.
    QTimer::singleShot(0, closeWhenLoaded);
    board.tapBed(row);
    QTRY_VERIFY_WITH_TIMEOUT(board.running() == 0, 60000);
    InpatientsScreen list(f.file.context());
    QTRY_VERIFY_WITH_TIMEOUT(list.running() == 0, 60000);
    QTimer::singleShot(0, closeWhenLoaded);
    list.findChild<QPushButton*>(QStringLiteral("inpatientCard"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(list.running() == 0, 60000);
    const std::string title = "A" + std::to_string(f.admission) + " — منى أحمد · الباطنة B-01";
    // Two equal titles show that each way in opened the file once, and for the same admission.
    EXPECT_EQ(seen, (std::vector<std::string>{title, title}));
}

TEST(AdmissionFile, Screenshots) {
    const char* folder = std::getenv("TESVAR_SCREENSHOTS");
    if (!folder || !*folder) GTEST_SKIP() << "TESVAR_SCREENSHOTS names no folder";
    AdmittedPatient f;
    // Fills the file through the service instead of the dialogs, because only the look of the
    // result matters here.
    HospitalService service(f.file.context());
    service.chargeStayDays(f.admission);
    service.chargeServiceToAdmission(f.admission, f.xrayEntry(), 1);
    for (const char* pulse : {"78", "84", "92"})
        service.addNursingNote(f.admission, {.temp = "37.4", .pulse = pulse, .bpSys = "124", .bpDia = "78", .spo2 = "97", .pain = "3",
                                             .intake = "500", .output = "350", .note = "المريضة مستقرة، تناولت وجبتها"});
    const std::int64_t order = service.addMedicationOrder({.admissionId = f.admission, .doctorId = f.doctor, .drug = "سيفترياكسون",
                                                           .dose = "1 g", .route = "IV", .frequency = "q12h"});
    service.addMedicationOrder({.admissionId = f.admission, .doctorId = f.doctor, .drug = "باراسيتامول", .dose = "500 mg",
                                .route = "PO", .frequency = "q6h"});
    service.recordMedicationDose(order, "given", std::nullopt);
    // The language is set before the screen and the dialogs are made, so each is built from the
    // start in the language and direction it is pictured in.
    for (const std::string language : {"ar", "en"}) {
        admLanguage(language);
        AdmissionFileScreen screen(f.file.context(), f.admission);
        admSettle(screen);
        screen.show();
        const char* keys[] = {"summary", "nursing", "medications", "account"};
        // The names in keys follow the order of the tabs, so moving a tab would mislabel its
        // picture. For tab 1 in English the file is "admission-file-nursing-en.png".
        for (int tab = 0; tab < 4; ++tab) {
            screen.tabs()->setCurrentIndex(tab);
            // Lets the newly chosen tab lay itself out and paint before it is grabbed.
            QApplication::processEvents();
            screen.grab().save(QString::fromStdString(std::string(folder) + "/admission-file-" + keys[tab] + "-" + language + ".png"));
        }
        NursingNoteDialog note(f.file.context(), f.admission);
        note.show();
        QApplication::processEvents();
        note.grab().save(QString::fromStdString(std::string(folder) + "/nursing-note-dialog-" + language + ".png"));
        DoseDialog dose(f.file.context(), order, "سيفترياكسون 1 g");
        dose.show();
        QApplication::processEvents();
        dose.grab().save(QString::fromStdString(std::string(folder) + "/dose-dialog-" + language + ".png"));
    }
    // Other tests in this process compare Arabic texts, so leaving English on would break those
    // that run after this one.
    admLanguage("ar");
}

}  // namespace
}  // namespace tesvar
