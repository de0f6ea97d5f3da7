// Complaints, their escalation and status changes, satisfaction figures and loyalty balances on a real file.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "crm/store/care_stores.h"
#include "crm/testing/crm_fixture.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Runs complaint escalation, status changes and the care figures against a real company, then
// reads the tables back with SQL, so the checks cover stored rows as well as return values. Rows
// are mostly inserted straight through the company helpers, which lets a test start from any
// status or date. The store and the query helpers share that one company, and its set time decides
// which deadlines have passed. Members are built in declaration order, so company has to stay
// above complaints, whose context comes from it.
class CareStoresTest : public ::testing::Test {
protected:
    CrmCompany company;  // now is 2025-06-15T10:30:00
    ComplaintStore complaints{company.crmContext()};
    // Sorted by id, so back() gives the note logged last.
    Rows notes() { return company.db().query("SELECT note, ref_id FROM crm_activities ORDER BY id"); }
    // The scalar is dereferenced without a check, so the id must belong to a stored complaint.
    std::string status(std::int64_t id) {
        return queryScalar(company.db(), "SELECT status FROM crm_complaints WHERE id = ?", {id})->toText();
    }
};

TEST_F(CareStoresTest, OverdueComplaintsAreEscalatedOnceWithOneTaskEver) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    // With now at 10:30 on 15 June, only this complaint and the next are both past their deadline
    // and still open or in progress. The other three each miss one condition: no deadline, a
    // deadline on 18 June, or a status that is already escalated.
    const std::int64_t late = company.addComplaint("انتظار طويل", "open", "2025-06-10T09:00:00", "2025-06-13T09:00:00", patient);
    const std::int64_t noPatient = company.addComplaint("موقف", "in_progress", "2025-06-10T09:00:00", "2025-06-14T09:00:00");
    const std::int64_t noDeadline = company.addComplaint("بلا مهلة", "open", "2025-06-10T09:00:00", std::nullopt);
    const std::int64_t onTime = company.addComplaint("لاحقاً", "open", "2025-06-15T09:00:00", "2025-06-18T09:00:00");
    const std::int64_t already = company.addComplaint("مصعدة", "escalated", "2025-06-01T09:00:00", "2025-06-02T09:00:00");

    // The return value counts what this pass moved, not what stands escalated: three rows end up
    // escalated, but one of them was so before the call.
    EXPECT_EQ(complaints.overdueComplaints(), 2);
    EXPECT_EQ(status(late), "escalated");
    EXPECT_EQ(status(noPatient), "escalated");
    EXPECT_EQ(status(noDeadline), "open");
    EXPECT_EQ(status(onTime), "open");
    EXPECT_EQ(status(already), "escalated");
    // Only the complaint with a patient leaves a note.
    const Rows logged = notes();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text("note"), "شكوى C" + std::to_string(late) + " — مُصعّدة: تجاوزت مهلة الحل");
    // Ordering by ref_id puts the task of the first inserted overdue complaint at index 0 and the
    // one without a patient at index 1.
    const Rows tasks = company.db().query("SELECT title, priority, due_date, auto, patient_id FROM crm_tasks ORDER BY ref_id");
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].text("title"), "شكوى C" + std::to_string(late) + " متأخرة: انتظار طويل");
    EXPECT_EQ(tasks[0].text("priority"), "1");
    // The task is due on the day of the pass, not on the missed deadline of 13 June.
    EXPECT_EQ(tasks[0].text("due_date"), "2025-06-15");
    EXPECT_EQ(tasks[0].text("auto"), "1");
    EXPECT_EQ(tasks[0].text("patient_id"), std::to_string(patient));
    EXPECT_TRUE(tasks[1]["patient_id"].isNull());

    // A second pass finds nothing; reopened and overdue again, it escalates again without a second task.
    EXPECT_EQ(complaints.overdueComplaints(), 0);
    // Reopening leaves the old deadline in place, so the complaint is overdue again at once. The
    // count stays at 2 because its earlier task still stands for it.
    complaints.setComplaintStatus(late, "open", ComplaintExtra::reopen);
    EXPECT_EQ(complaints.overdueComplaints(), 1);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_tasks"), 2);
}

TEST_F(CareStoresTest, StatusChangesOfAClosedComplaint) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    const std::int64_t id = company.addComplaint("فاتورة", "resolved", "2025-06-10T09:00:00", std::nullopt, patient);
    // The extra decides how the value list is read: close takes the satisfaction and a time,
    // resolve takes three values, and reopen takes none and clears closed_at itself.
    complaints.setComplaintStatus(id, "closed", ComplaintExtra::close, {4, "2025-06-15T10:30:00"}, 1);
    EXPECT_EQ(status(id), "closed");
    EXPECT_EQ(queryScalar(company.db(), "SELECT satisfaction FROM crm_complaints WHERE id = ?", {id})->toText(), "4");
    // A try block instead of EXPECT_THROW, so that the message can be compared too. FAIL() leaves
    // the test if the call is accepted.
    try {
        complaints.setComplaintStatus(id, "resolved", ComplaintExtra::resolve, {"x", "y", "2025-06-15T10:30:00"});
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(e.what(), kComplaintClosed);
    }
    EXPECT_EQ(status(id), "closed");
    // Reopening is the way out of closed that resolve was just refused. The blanks around the
    // remark are trimmed before it follows the status label in the note.
    complaints.setComplaintStatus(id, "open", ComplaintExtra::reopen, {}, 1, "  عاد المريض  ");
    EXPECT_EQ(status(id), "open");
    EXPECT_TRUE(queryScalar(company.db(), "SELECT closed_at FROM crm_complaints WHERE id = ?", {id})->isNull());
    EXPECT_EQ(notes().back().text("note"), "شكوى C" + std::to_string(id) + " — مفتوحة: عاد المريض");
    EXPECT_THROW(complaints.getComplaint(9999), BusinessRuleError);
}

TEST_F(CareStoresTest, FeedbackFiguresAndLoyaltyBalances) {
    const std::int64_t patient = company.addNamedPatient("نورة", "0500000001");
    // 10 and 9 count as promoters, 8 as passive and 6 as a detractor, so the score is (2 - 1) / 4
    // * 100 = 25.
    for (const int nps : {10, 9, 8, 6}) company.addFeedback(patient, nps, "2025-06-10T09:00:00");
    company.addFeedback(patient, 0, "2025-05-31T23:59:59");  // outside the period
    // Averages run over the answers that have that star: doctor is (4 + 5) / 2 = 4.5 and wait is 3
    // from a single answer. Counting the unanswered ones as zero would pull doctor down to 2.25. A
    // star nobody gave, such as clean, reads 0.
    company.db().execute("UPDATE crm_feedback SET r_doctor = 4, r_wait = 3 WHERE nps = 10");
    company.db().execute("UPDATE crm_feedback SET r_doctor = 5 WHERE nps = 9");
    const FeedbackFigures f = feedbackFigures(company.db(), "2025-06-01", "2025-06-30");
    EXPECT_EQ(f.answers, 4);
    EXPECT_EQ(f.promoters, 2);
    EXPECT_EQ(f.passives, 1);
    EXPECT_EQ(f.detractors, 1);
    EXPECT_DOUBLE_EQ(f.nps, 25.0);
    EXPECT_DOUBLE_EQ(f.doctor, 4.5);
    EXPECT_DOUBLE_EQ(f.wait, 3.0);
    EXPECT_DOUBLE_EQ(f.clean, 0.0);
    // A period without answers has to give zeros, not a division by zero.
    const FeedbackFigures none = feedbackFigures(company.db(), "2024-01-01", "2024-01-31");
    EXPECT_EQ(none.answers, 0);
    EXPECT_EQ(none.nps, 0);

    // The plain sum would be 100.004, which EXPECT_DOUBLE_EQ would reject; the balance has to come
    // back without the stray thousandths.
    company.addLoyalty(patient, 120.004, "invoice", "2025-06-01T09:00:00");
    company.addLoyalty(patient, -20, "redeem", "2025-06-02T09:00:00");
    EXPECT_DOUBLE_EQ(patientLoyaltyPoints(company.db(), patient), 100.0);
    // No loyalty rows means a balance of zero, not a null or an error.
    EXPECT_DOUBLE_EQ(patientLoyaltyPoints(company.db(), patient + 1), 0.0);
}

}  // namespace
}  // namespace tesvar
