// The reception's and the laboratory's dialogs, opened on a laptop's screen (1370 × 850) in the Arabic
// interface, show each of their parts whole: nothing outside the dialog, every field wide enough for what it
// holds or its hint, no drop-down, button or one-line label cut, and the dialog itself wide enough for its
// title. A picture of each is kept under TESVAR_SHOTS when that is set, to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>

#include "core/text/translation.h"
#include "health/clinic/patient_store.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/lab/lab_records.h"
#include "health/lab/screens/lab_printouts.h"
#include "health/lab/screens/lab_screens.h"
#include "health/reception/appointments_state.h"
#include "health/reception/screens/appointments_screen.h"
#include "health/testing/health_fixture.h"
#include "ui/testing/widget_fit.h"
#include "ui/widgets/theme.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

struct ArabicClinic {
    HealthCompany file;
    std::int64_t doctor = 0, patient = 0;
    Qt::LayoutDirection directionBefore = QApplication::layoutDirection();
    QString sheetBefore = qApp->styleSheet();
    QPalette paletteBefore = QApplication::palette();
    bool darkBefore = darkThemeDefault();
    ArabicClinic() {
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        applyTheme(false);  // the program's own look: its style sheet and fonts
        doctor = file.addDoctor({.name = "د. عبدالرحمن الشهري", .slotMinutes = 30, .periods = {{7, "09:00", "11:00"}}});
        patient = file.addPatient("1001");
        file.db().execute("UPDATE patients SET name = 'منى عبدالله القحطاني', mobile = '0501234567' WHERE id = ?", {patient});
    }
    ~ArabicClinic() {
        QApplication::setLayoutDirection(directionBefore);
        qApp->setStyleSheet(sheetBefore);
        QApplication::setPalette(paletteBefore);
        setDarkThemeDefault(darkBefore);
    }
};

// The width a dialog needs for its title to show beside the window's buttons (close, and the system menu).
int titleRoom(const QDialog* dialog) { return QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle()) + 120; }

void expectWhole(QDialog* dialog, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    QApplication::processEvents();
    const QRect screen = dialog->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1370, 850)) << "the laptop's screen";
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    EXPECT_LE(dialog->frameGeometry().height(), screen.height());
    EXPECT_GE(dialog->width(), titleRoom(dialog)) << name << ": the title «" << dialog->windowTitle().toStdString() << "» is cut";
    if (const QByteArray shots = qgetenv("TESVAR_SHOTS"); !shots.isEmpty())
        dialog->grab().save(QString::fromUtf8(shots) + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png"));
    for (const std::string& cut : testing::cutParts(dialog)) ADD_FAILURE() << name << ": " << cut;
}

TEST(ClinicDialogsOnALaptop, TheReceptionDialogsShowEveryFieldWhole) {
    ArabicClinic clinic;
    QWidget host;
    host.resize(1370, 850);
    host.show();
    {
        AppointmentsState day(clinic.file.context());
        day.applyDoctors(day.readDoctors());
        day.selectDoctor(clinic.doctor);
        day.setDate("2025-06-22");
        BookingNotesDialog dialog(day.bookingTitle("منى عبدالله القحطاني"), day.bookingLine("09:30"), &host);
        expectWhole(&dialog, "booking-notes");
    }
    {
        const std::vector<Doctor> doctors = AppointmentsState(clinic.file.context()).readDoctors();
        ReceptionBookingDialog dialog(ReceptionBookingState(clinic.file.context(), doctors, clinic.doctor, false), clinic.patient,
                                      "منى عبدالله القحطاني", &host);
        dialog.setDate("2025-06-22");
        QTRY_VERIFY_WITH_TIMEOUT(dialog.loading() == 0 && dialog.state().freeSlots().has_value(), 60000);
        expectWhole(&dialog, "reception-booking");
    }
}

TEST(ClinicDialogsOnALaptop, ThePatientFileShowsEveryFieldWhole) {
    ArabicClinic clinic;
    QWidget host;
    host.resize(1370, 850);
    host.show();
    for (const bool isNew : {true, false}) {
        Patient patient;
        if (!isNew) patient = *PatientStore(clinic.file.context()).getPatientById(clinic.patient);
        PatientFormDialog dialog(clinic.file.context(), patient, &host);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.running() == 0, 60000);
        expectWhole(&dialog, isNew ? "new-patient" : "patient-file");
    }
}

TEST(ClinicDialogsOnALaptop, TheLaboratoryDialogsShowEveryFieldWhole) {
    ArabicClinic clinic;
    QWidget host;
    host.resize(1370, 850);
    host.show();
    {
        OrderWorkRow row;
        row.orderId = 12345678;
        row.patientName = "منى عبدالله القحطاني";
        row.fileNo = "1001";
        row.serviceName = "صورة دم كاملة";
        row.visitDate = "2025-06-15";
        PrintableDialog* label = printSampleLabel(&host, row);
        expectWhole(label, "sample-label");
        label->close();
        testing::settleBackground();
    }
    {
        RejectSampleDialog dialog(&host);
        expectWhole(&dialog, "reject-sample");
    }
    {
        LabComponent component;
        component.name = "Haemoglobin";
        LabComponentDialog dialog(component, true, &host);
        expectWhole(&dialog, "lab-component");
    }
}

}  // namespace
}  // namespace tesvar
