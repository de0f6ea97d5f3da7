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
#include "ui/testing/dialog_on_laptop.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

struct ArabicClinic {
    HealthCompany file;
    testing::ArabicProgramLook look;  // after the file, as a user opens it
    std::int64_t doctor = 0, patient = 0;
    ArabicClinic() {
        doctor = file.addDoctor({.name = "د. عبدالرحمن الشهري", .slotMinutes = 30, .periods = {{7, "09:00", "11:00"}}});
        patient = file.addPatient("1001");
        file.db().execute("UPDATE patients SET name = 'منى عبدالله القحطاني', mobile = '0501234567' WHERE id = ?", {patient});
    }
};

void expectWhole(QDialog* dialog, const std::string& name) { testing::expectWholeOnLaptop(dialog, name); }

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
