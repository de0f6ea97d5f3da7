// The patient file on the front desk's screen (1280 × 720): with its insurance cards listed, one added while it
// is open, «حفظ» and «إغلاق» stay on the screen and the dialog inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>

#include "health/clinic/patient_store.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/testing/health_fixture.h"
#include "ui/testing/dialog_on_laptop.h"
#include "ui/testing/gtest_qt_waits.h"

namespace tesvar {
namespace {

using testing::HealthCompany;

TEST(PatientFileOnTheDesk, ItsButtonsStayOnTheScreenAsCardsAreAdded) {
    HealthCompany file;
    testing::ArabicProgramLook look;
    const std::int64_t patient = file.addPatient("1002");
    const std::int64_t payer = file.addPayer({});
    file.addCoverage({.patientId = patient, .payerId = payer});
    QWidget host;
    host.resize(1280, 700);
    host.show();
    PatientFormDialog dialog(file.context(), *PatientStore(file.context()).getPatientById(patient), &host);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.running() == 0, 60000);
    // A card added from the file: the card dialog answers with one more card of the patient.
    dialog.openCard = [&](std::optional<PatientCoverage>) -> std::optional<PatientCoverage> {
        file.addCoverage({.patientId = patient, .payerId = payer});
        return PatientCoverage{};
    };
    dialog.show();
    QApplication::processEvents();
    const QRect screen = dialog.screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1280, 720));
    for (int added = 0; added < 3; ++added) {
        SCOPED_TRACE(added);
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << "the dialog reaches off the screen";
        for (const QString& name : {QStringLiteral("حفظ"), QStringLiteral("إغلاق")}) {
            QPushButton* button = nullptr;
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->text() == name && b->isVisible()) button = b;
            ASSERT_TRUE(button) << name.toStdString();
            EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << name.toStdString();
        }
        testing::saveShot(&dialog, "patient-file-desk-" + std::to_string(added));
        ASSERT_TRUE(dialog.addCardButton());
        dialog.addCardButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog.running() == 0, 60000);
    }
}

}  // namespace
}  // namespace tesvar
