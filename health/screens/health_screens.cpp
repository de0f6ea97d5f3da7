#include "health/screens/health_screens.h"

#include <QColor>

#include <cstdlib>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "core/text/translation.h"
#include "health/reports/screens/clinic_dashboard_view.h"
#include "health/visits/visit_service.h"
#include "health/clinic/screens/clinic_setup_screen.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/common/health_session.h"
#include "health/hospital/hospital_records.h"
#include "health/hospital/screens/hospital_screen.h"
#include "health/insurance/nphies/screens/insurance_workspace.h"
#include "health/insurance/screens/insurance_setup_screen.h"
#include "health/lab/screens/lab_screens.h"
#include "health/lab/screens/radiology_screen.h"
#include "health/reports/clinic_reports.h"
#include "health/pharmacy/screens/pharmacy_screen.h"
#include "health/physio/screens/physio_screens.h"
#include "health/reception/screens/appointments_screen.h"
#include "health/reception/screens/portal_requests_screen.h"
#include "health/reception/screens/reception_home_screen.h"
#include "health/reception/screens/waiting_room_display.h"
#include "health/visits/screens/visit_screens.h"
#include "printing/screens/printing_screens.h"
#include "ui/shell/screen_registry.h"

namespace tesvar {

void registerHealthScreens(ScreenRegistry& registry, SessionView& session) {
    // «تقارير العيادات» opens the report viewer on the clinic's set.
    addDatasetReportSet("clinic", [] { return clinicReportCatalogue(); });
    // The menu offers the set-up to holders of ins.setup; every save of the screen tests it again.
    registry.add("InsuranceSetupScreen", [&session](const ScreenRef&) -> QWidget* {
        auto* screen = new InsuranceSetupScreen(healthContextFor(session));
        // The NPHIES settings dialog saves through the session's store, so the next exchange reads them.
        screen->setSettingsStore(&session.settingsStore());
        return screen;
    });
    // «ملفات المرضى»: the screen tests clinic.patients.view again when it is built, and every save tests
    // clinic.patients.edit.
    registry.add("PatientFilesScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PatientFilesScreen(healthContextFor(session));
    });
    // «المطالبات والموافقات»: the insurance workspace; its prior-authorisation replies test ins.prior_auth
    // again when they are saved.
    registry.add("InsuranceClaimsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new InsuranceWorkspace(healthContextFor(session));
    });
    // «إعداد العيادات»: clinics, doctors and the service catalogue; every save tests clinic.setup again. The
    // VAT chip, the SMS and the portal settings save through the session's store.
    registry.add("ClinicSetupScreen", [&session](const ScreenRef&) -> QWidget* {
        auto* screen = new ClinicSetupScreen(healthContextFor(session));
        screen->setSettingsStore(&session.settingsStore());
        return screen;
    });
    // The reception: «المواعيد» (every booking, status change and reminder run tests clinic.appointments
    // again), «الاستقبال» (the day's visits; a cancel tests clinic.reception again), «طلبات البوابة» (confirm and reject test it too) and «شاشة الانتظار», the waiting hall's page,
    // polling every poll_seconds (4 from the menu).
    registry.add("AppointmentsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new AppointmentsScreen(healthContextFor(session));
    });
    registry.add("ClinicReceptionScreen", [&session](const ScreenRef&) -> QWidget* {
        return new ClinicReceptionScreen(healthContextFor(session));
    });
    registry.add("PortalRequestsScreen", [&session](const ScreenRef&) -> QWidget* {
        return new PortalRequestsScreen(healthContextFor(session));
    });
    registry.add("WaitingRoomDisplay", [&session](const ScreenRef& ref) -> QWidget* {
        const int given = std::atoi(ref.arg("poll_seconds").c_str());
        const int seconds = given >= 1 ? given : 4;
        return new WaitingRoomDisplay(healthContextFor(session), seconds);
    });
    // «شاشة الطبيب»: the doctor's queue and the visit workspace; every write tests clinic.doctor again and,
    // for a user linked to a doctor, that the visit is that doctor's.
    registry.add("DoctorScreen", [&session](const ScreenRef&) -> QWidget* { return new DoctorScreen(healthContextFor(session)); });
    // «لوحة الأسرّة», «المنوَّمون», «الطوارئ», «العمليات» and «الأقسام والأسرّة»: one screen opened on the tab
    // the entry names. Every write tests its right again in the service.
    registry.add(
        "HospitalScreen",
        [&session](const ScreenRef& ref) -> QWidget* { return new HospitalScreen(healthContextFor(session), ref.arg("view")); },
        [](const ScreenRef& ref) { return isHospitalView(ref.arg("view")); });
    // «المختبر» and «الأشعة»: every write tests clinic.lab or clinic.radiology again, a verification
    // clinic.lab.verify or clinic.radiology.verify.
    registry.add("LaboratoryScreen", [&session](const ScreenRef&) -> QWidget* { return new LabScreen(healthContextFor(session)); });
    registry.add("RadiologyScreen", [&session](const ScreenRef&) -> QWidget* { return new RadiologyScreen(healthContextFor(session)); });
    // «الصيدلية»: every dispense tests clinic.pharmacy again inside its posting.
    registry.add("PharmacyScreen", [&session](const ScreenRef&) -> QWidget* {
        auto* screen = new PharmacyScreen(healthContextFor(session));
        screen->setSettingsStore(&session.settingsStore());
        return screen;
    });
    // «الجلسات والخطط»: every plan action tests physio.plans again, every session action physio.sessions.
    registry.add("PhysioScreen", [&session](const ScreenRef&) -> QWidget* { return new PhysioScreen(healthContextFor(session)); });
}

QWidget* clinicDashboardPanel(SessionView& session, ClinicPageOpener openPage) {
    const HealthContext context = healthContextFor(session);
    const auto may = [context](std::string_view key) { return context.allowed(key); };
    if (!isModuleOn(*context.settings, AppModule::clinic) || !clinicDashboardVisible(may)) return nullptr;
    ClinicDashboardSources sources;
    sources.hasPermission = may;
    sources.insuranceModuleOn = isModuleOn(*context.settings, AppModule::insurance);
    sources.today = context.today();
    const auto currency = context.settings->find("company.currency");
    sources.currency = shownCurrency(currency == context.settings->end() ? std::string_view() : std::string_view(currency->second));
    sources.clinicColour = QColor(QString::fromStdString(moduleColorText(AppModule::clinic)));
    sources.insuranceColour = QColor(QString::fromStdString(moduleColorText(AppModule::insurance)));
    // The doctor's own group needs the user's doctor, looked up first; the figures are those of the day the
    // load runs on.
    sources.load = [context] {
        ClinicDashboardLoad out;
        std::optional<std::int64_t> doctor;
        if (context.allowed(kDoctorRight)) doctor = doctorOfSignedInUser(context);
        out.data = computeClinicDashboard(context.db(), context.today(), doctor);
        out.doctorFound = doctor.has_value();
        return out;
    };
    sources.openPage = std::move(openPage);
    return new ClinicDashboardView(std::move(sources));
}

}  // namespace tesvar
