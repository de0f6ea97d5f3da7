// How leads come in and what a first booking files: the header texts a spreadsheet of leads may carry (with
// their marks, in either language, "mobile" before "phone" when a file has both), and the file number the
// booking's new patient gets.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "crm/leads/lead_booking.h"
#include "crm/leads/lead_store.h"
#include "crm/testing/crm_fixture.h"
#include "health/reception/appointment_service.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// The file import never goes on line; a client that refuses everything proves it.
class NoNetworkLeadClient : public HttpClient {
public:
    // Throwing, instead of returning some reply, means a send during the import can't pass for an
    // answer.
    HttpResponse send(const HttpRequest&) override { throw HttpError(HttpErrorKind::refusedUrl, "no network here"); }
};

TEST(LeadFileHeaders, BothLanguagesMarksAndTheMobileColumn) {
    struct Case {
        const char* why;
        std::vector<std::string> header, row;
        std::string mobile;  // as stored; "" when the file is refused
    };
    // The two three-column files carry the same numbers in swapped columns and expect 0551234567
    // both times, so the choice follows the header text and not the position. The last file has no
    // number column, and its empty mobile sends it down the refusal branch.
    const std::vector<Case> cases{
        {"Arabic with marks", {"*الاسم", "رقم الجوال*"}, {"سارة", "0551234567"}, "0551234567"},
        {"English", {"Name", "Phone"}, {"سارة", "0551234567"}, "0551234567"},
        {"phone then mobile", {"name", "phone", "mobile"}, {"سارة", "0112345678", "0551234567"}, "0551234567"},
        {"mobile then phone", {"name", "mobile", "phone"}, {"سارة", "0551234567", "0112345678"}, "0551234567"},
        {"a name alone", {"الاسم"}, {"سارة"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new company per file, because the COUNT and the front() below have no WHERE: a lead
        // left by an earlier case would be counted or read instead.
        CrmCompany company;
        MemorySecretStore secrets;
        LeadStore store(company.crmContext(), SettingsVault("CRMDEVICE2CRMDEVICE2", secrets),
                        std::make_shared<NoNetworkLeadClient>());
        if (c.mobile.empty()) {
            try {
                store.importWebLeadRows({c.header, c.row});
                // ADD_FAILURE does not leave the test, so the row count is still checked after a
                // wrongly accepted file.
                ADD_FAILURE() << "imported";
            } catch (const BusinessRuleError& e) {
                EXPECT_STREQ(e.what(), "الملف يحتاج عمودي الاسم ورقم الجوال في السطر الأول");
            }
            EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM leads"), 0);
            continue;
        }
        EXPECT_EQ(store.importWebLeadRows({c.header, c.row}).added, 1);
        EXPECT_EQ(company.db().query("SELECT mobile FROM leads").front().text("mobile"), c.mobile);
    }
}

TEST(LeadBookingFileNumbers, TheNewPatientTakesTheNextNumericFileNumber) {
    struct Case {
        std::vector<std::string> existing;
        std::string next;
    };
    // A77 is passed over and the rest compare as numbers: of 999 and 1200 the larger is 1200, so
    // the next is 1201, though as text "999" sorts after "1200". With no numeric file number the
    // count starts at 1001.
    const std::vector<Case> cases{{{}, "1001"}, {{"1500"}, "1501"}, {{"A77"}, "1001"}, {{"999", "A77", "1200"}, "1201"}};
    std::vector<std::tuple<int, std::string, std::string>> mornings;
    // Mornings on days 1 to 7 make the doctor free at 09:00 whichever weekday the booking date
    // falls on.
    for (int day = 1; day <= 7; ++day) mornings.emplace_back(day, "09:00", "12:00");
    for (const Case& c : cases) {
        CrmCompany company;
        const std::int64_t doctorId = company.addDoctor({.periods = mornings});
        int n = 0;
        // The counter gives each old patient its own mobile, none of them the lead's, so no old
        // patient can be taken for the lead by number.
        for (const std::string& fileNo : c.existing)
            company.db().execute("INSERT INTO patients (file_no, name, mobile) VALUES (?, 'قديم', ?)",
                                 {fileNo, "050000000" + std::to_string(n++)});
        const std::int64_t lead = company.addLead({.name = "سارة", .mobile = "0551234567"});
        const CrmContext context = company.crmContext();
        const Doctor doctor = *AppointmentService(context.healthContext()).doctorById(doctorId);
        bookLeadAppointment(context, {.leadId = lead, .doctor = doctor, .date = "2025-06-16", .time = "09:00"});
        // The patient is reached through the lead's patient_id, so the check also needs the
        // booking to have linked the two.
        const Row patient =
            company.db().query("SELECT file_no FROM patients WHERE id = ?", {company.lead(lead)["patient_id"]}).front();
        EXPECT_EQ(patient.text("file_no"), c.next) << c.existing.size();
    }
}

}  // namespace
}  // namespace tesvar
