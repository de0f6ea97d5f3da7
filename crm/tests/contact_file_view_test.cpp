// What the CRM file shows, from its loaded data: the title with and without a mobile, the fact chips, the
// log headings, the task lines with the overdue mark, the patient's eight figures and a missing contact.
#include <gtest/gtest.h>

#include "crm/contacts/contact_file_view.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Rows are written to a company file, loaded by the store and turned into display text by
// contactFileView. The view is given today's date as an argument, so whether a task is late
// depends on that value and not on the machine's clock.
TEST(ContactFileView, TitleFactsLogAndTasks) {
    CrmCompany company;  // today is 2025-06-15
    const std::int64_t user = company.addUser("sara", "سارة");
    const std::int64_t guest = company.addGuest("ضيف", "0500000003");
    // Three shapes of log entry: a full one with note and user, one without either, and one whose
    // outcome is not a known code.
    company.db().execute(
        "INSERT INTO crm_activities (contact_type, contact_id, kind, outcome, note, at, user_id) VALUES "
        "('guest', ?, 'call', 'no_answer', 'مرتين', '2025-06-14T16:05:09', ?), "
        "('guest', ?, 'stage', 'interested', NULL, '2025-06-13T10:00:00', NULL), "
        "('guest', ?, 'visit', 'odd', NULL, '2025-06-12T10:00:00', NULL)",
        {guest, user, guest, guest});
    // Three due dates around 2025-06-15: a day late, due today, and long past but done. Only the
    // first may be marked overdue.
    company.addTaskRow({.title = "أمس", .dueDate = "2025-06-14", .kind = "stay", .contactType = "guest", .contactId = guest});
    company.addTaskRow({.title = "اليوم", .dueDate = "2025-06-15", .contactType = "guest", .contactId = guest});
    company.addTaskRow({.title = "منجزة", .dueDate = "2025-06-01", .status = "done", .contactType = "guest", .contactId = guest});

    const ContactFile file = ContactFileStore(company.crmContext()).loadContactFile("guest", guest);
    const ContactFileView view = contactFileView(file, "2025-06-15");
    EXPECT_TRUE(view.found);
    EXPECT_EQ(view.title, "نزيل: ضيف — 0500000003");
    EXPECT_EQ(view.facts, (std::vector<std::pair<std::string, std::string>>{{"عدد الإقامات", "0"}}));
    ASSERT_EQ(view.firstPane.size(), 3u);
    // The heading joins kind and outcome, the seconds are cut from the time, and the user id has
    // become a name.
    EXPECT_EQ(view.firstPane[0], (ContactFileLine{"اتصال — لم يرد", "مرتين", "2025-06-14 16:05", "سارة"}));
    EXPECT_EQ(view.firstPane[1].heading, "تغيير مرحلة — مهتم");
    // An outcome without a label is shown as its raw code, so the entry does not lose information.
    EXPECT_EQ(view.firstPane[2].heading, "زيارة — odd");
    ASSERT_EQ(view.secondPane.size(), 3u);
    EXPECT_EQ(view.secondPane[0].heading, "أمس");
    EXPECT_EQ(view.secondPane[0].detail, "بعد الإقامة · 2025-06-14 · مفتوحة");
    EXPECT_TRUE(view.secondPane[0].overdue);
    EXPECT_FALSE(view.secondPane[1].overdue);  // due today is not late
    EXPECT_TRUE(view.secondPane[2].done);
    // Its due date, 2025-06-01, has passed, but a finished task is never late.
    EXPECT_FALSE(view.secondPane[2].overdue);

    // Without a mobile the title has no dash; a missing contact shows only that it was not found.
    const std::int64_t silent = company.addGuest("بلا جوال", "");
    EXPECT_EQ(contactFileView(ContactFileStore(company.crmContext()).loadContactFile("guest", silent), "2025-06-15").title,
              "نزيل: بلا جوال");
    // A default ContactFile has no facts, which is how the view recognises a contact that was not
    // found.
    const ContactFileView missing = contactFileView(ContactFile{}, "2025-06-15");
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.title, kContactFileNotFound);
    EXPECT_TRUE(missing.facts.empty());
}

// A patient with nothing but loyalty points, so the other figures show their empty form: 0 for
// counts, 0.00 for money and a dash for a missing rating or appointment.
TEST(ContactFileView, PatientFigures) {
    CrmCompany company;
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000002");
    // 99.6 is rounded for display to 100, both in the points figure and in the timeline heading.
    company.addLoyalty(patient, 99.6, "invoice", "2025-06-01T10:00:00");
    CrmStore store(company.crmContext());
    ContactFileView view = patientFileView(store.patient360Facts(patient), store.patientTimeline(patient));
    EXPECT_EQ(view.title, "مريض: نورة — 0500000002");
    EXPECT_EQ(view.facts, (std::vector<std::pair<std::string, std::string>>{
                              {"الزيارات", "0"}, {"إجمالي الإنفاق", "0.00"}, {"المتبقي عليه", "0.00"}, {"نقاط الولاء", "100"},
                              {"أحال", "0"}, {"لم يحضر", "0"}, {"آخر تقييم", "—"}, {"الموعد القادم", "—"}}));
    ASSERT_EQ(view.firstPane.size(), 1u);
    EXPECT_EQ(view.firstPane[0].heading, "+100 نقطة");
    EXPECT_EQ(view.firstPane[0].at, "2025-06-01 10:00");
    // An empty title shows that the patient's file has no second pane, unlike the contact files
    // with their tasks.
    EXPECT_TRUE(view.secondPaneTitle.empty());
}

// The T becomes a space and the time stops at the minutes. Shorter texts, a bare date or nothing
// at all, pass through unchanged.
TEST(ContactFileView, TimeTexts) {
    EXPECT_EQ(contactFileTimeText("2025-06-14T16:05:09"), "2025-06-14 16:05");
    EXPECT_EQ(contactFileTimeText("2025-06-14T16:05"), "2025-06-14 16:05");
    EXPECT_EQ(contactFileTimeText("2025-06-14"), "2025-06-14");
    EXPECT_EQ(contactFileTimeText(""), "");
}

}  // namespace
}  // namespace tesvar
