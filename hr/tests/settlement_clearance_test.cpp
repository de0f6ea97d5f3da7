// The clearance checklist of a settlement on a real company file: the entries judged from the data (custody,
// loans, the last month's payroll) across their cases, the exit visa only for an employee who is not Saudi,
// and the hand-ticked keys written at once on a saved settlement of any status, with the right tested again
// and every refusal leaving the file unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/errors/errors.h"
#include "hr/settlements/settlement_service.h"
#include "hr/testing/payroll_fixture.h"

namespace tesvar {
namespace {

using testing::PayrollCompany;

// Checks the clearance checklist against a temporary company with one employee and one pay line. A
// test arranges rows or settlement fields, builds a service, and compares the entries or the
// stored list of ticked keys. The first two tests judge settlements that exist only in memory; the
// last two save one first, because ticking works by its id. Entries judged from the data carry
// their own answer, while those ticked by hand take theirs from the settlement's comma-separated
// clearance text.
struct ClearanceCompany {
    PayrollCompany company;
    std::int64_t worker = 0;
    ClearanceCompany() {
        worker = company.addStaffMember({.code = "E1", .name = "خالد", .join = "2022-01-01"});
        company.addPayLine(worker, "BASIC", 8000, "2022-01-01");
    }
    // Without rights the context's own default applies, which is enough to save, post and tick; a
    // given set replaces it, and that is how the refusal test takes a right away.
    SettlementService service(std::optional<std::set<std::string>> rights = std::nullopt) const {
        return SettlementService(company.context(std::move(rights)));
    }
    // Computes first and saves afterwards, so the amounts are filled in before the row is written.
    // The clearance text goes in between the two and may be untidy on purpose. After the save the
    // returned settlement has its id, which the tick calls need.
    Settlement saved(const std::string& clearance = "") const {
        Settlement s;
        s.employee_id = worker;
        s.end_date = "2025-03-31";
        s.reason = "employer";
        s.notice_given = true;
        service().computeSettlement(s, true);
        s.clearance = clearance;
        service().saveSettlement(s);
        return s;
    }
    // The whole database file as bytes. Comparing it before and after a call shows any write to
    // it, even in a table the test does not think of.
    std::string bytes() const {
        std::ifstream in(company.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// Points into the caller's vector, so the result is valid only as long as that vector is; null
// when the key is not in the list.
const ClearanceItem* clearanceEntry(const std::vector<ClearanceItem>& items, const std::string& key) {
    for (const ClearanceItem& item : items)
        if (item.key == key) return &item;
    return nullptr;
}

TEST(SettlementClearanceTest, EntriesJudgedFromTheData) {
    struct Case {
        const char* name;
        // May change both the company's rows and the settlement. It runs after the defaults are
        // set, so a case can replace them, as the one with the short end date does.
        std::function<void(ClearanceCompany&, Settlement&)> arrange;
        const char* key;
        bool done;
        std::optional<std::string> note;
    };
    // Loans of 0.004 come to 0.00 at two decimals, so they count as none and leave no note. Loans
    // of 1,500 still count as done, since the settlement deducts them. The payroll entry is done
    // only when a run of the end date's month, 2025-03, includes the employee and is posted or
    // paid. An end date of "2025" has no month, so the entry stays open and its note shows a blank
    // one.
    const std::vector<Case> cases{
        {"no custody", [](ClearanceCompany&, Settlement&) {}, "custody", true, std::nullopt},
        {"custody kept, not deducted",
         [](ClearanceCompany& f, Settlement&) {
             f.company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date) VALUES (?, 'حاسب', 900, '2023-01-01')", {f.worker});
             // Two items still held: both descriptions appear in the one note, in the order they
             // were given out.
             f.company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date) VALUES (?, 'هاتف', 100, '2023-02-01')", {f.worker});
         },
         "custody", false, "حاسب، هاتف"},
        {"custody kept and deducted",
         [](ClearanceCompany& f, Settlement& s) {
             f.company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date) VALUES (?, 'حاسب', 900, '2023-01-01')", {f.worker});
             // Custody that was kept stops being an obstacle once its value is deducted; the note
             // still names it.
             s.custody_deduct = true;
         },
         "custody", true, "حاسب — تُخصم قيمتها"},
        {"custody returned",
         [](ClearanceCompany& f, Settlement&) {
             f.company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date, returned_date) "
                                    "VALUES (?, 'حاسب', 900, '2023-01-01', '2025-03-30')",
                                    {f.worker});
         },
         "custody", true, std::nullopt},
        {"no loans", [](ClearanceCompany&, Settlement&) {}, "loans", true, std::nullopt},
        {"loans left", [](ClearanceCompany&, Settlement& s) { s.loans = 1500; }, "loans", true, "يُخصم باقيها 1,500.00"},
        {"half a halala of loans", [](ClearanceCompany&, Settlement& s) { s.loans = 0.004; }, "loans", true, std::nullopt},
        {"no run of the month", [](ClearanceCompany&, Settlement&) {}, "payroll", false,
         "أعدّ مسيراً لشهر \u20682025-03\u2069 قبل الترحيل — يُصرف به أجرُ أيّامه الأخيرة"},
        {"the month's run still a draft", [](ClearanceCompany& f, Settlement&) { f.company.addRun("R-3", "2025-03", "draft", {f.worker}); },
         "payroll", false, "أعدّ مسيراً لشهر \u20682025-03\u2069 قبل الترحيل — يُصرف به أجرُ أيّامه الأخيرة"},
        {"a posted run of another month", [](ClearanceCompany& f, Settlement&) { f.company.addRun("R-2", "2025-02", "posted", {f.worker}); },
         "payroll", false, "أعدّ مسيراً لشهر \u20682025-03\u2069 قبل الترحيل — يُصرف به أجرُ أيّامه الأخيرة"},
        {"a posted run without him",
         [](ClearanceCompany& f, Settlement&) {
             // The run is posted and of the right month but holds only a colleague, so a check by
             // month and status alone would wrongly pass.
             const std::int64_t other = f.company.addStaffMember({.code = "E2", .name = "سعد"});
             f.company.addRun("R-3", "2025-03", "posted", {other});
         },
         "payroll", false, "أعدّ مسيراً لشهر \u20682025-03\u2069 قبل الترحيل — يُصرف به أجرُ أيّامه الأخيرة"},
        {"the month's run posted", [](ClearanceCompany& f, Settlement&) { f.company.addRun("R-3", "2025-03", "posted", {f.worker}); },
         "payroll", true, "R-3"},
        {"the month's run paid", [](ClearanceCompany& f, Settlement&) { f.company.addRun("R-4", "2025-03", "paid", {f.worker}); },
         "payroll", true, "R-4"},
        {"an end date too short for a month", [](ClearanceCompany&, Settlement& s) { s.end_date = "2025"; }, "payroll", false,
         "أعدّ مسيراً لشهر  قبل الترحيل — يُصرف به أجرُ أيّامه الأخيرة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new company for each case; otherwise the custody rows and runs of earlier cases would
        // change the later ones.
        ClearanceCompany f;
        Settlement s;
        s.employee_id = f.worker;
        s.end_date = "2025-03-31";
        c.arrange(f, s);
        const std::vector<ClearanceItem> items = f.service().settlementClearanceChecklist(s, f.company.employee(f.worker));
        const ClearanceItem* item = clearanceEntry(items, c.key);
        ASSERT_TRUE(item);
        // done is optional, and reading it without a value would be undefined, so its presence is
        // asserted first.
        ASSERT_TRUE(item->done);
        EXPECT_EQ(*item->done, c.done);
        // No note and an empty note are different values here; the cases without one expect none
        // at all.
        EXPECT_EQ(item->note, c.note);
    }
}

TEST(SettlementClearanceTest, OrderAndTheExitVisaForNonSaudisOnly) {
    ClearanceCompany f;
    Settlement s;
    s.employee_id = f.worker;
    s.end_date = "2025-03-31";
    // The leading space and the empty piece between the commas are there on purpose: reading must
    // trim the keys and skip blanks, so gosi and handover still count as ticked.
    s.clearance = " gosi,,handover";
    // Writes the checklist as one line, so order, presence and ticks are compared together.
    // Entries ticked by hand get a plus or a minus; those judged from the data get neither, since
    // their answer does not come from the clearance text.
    const auto keysOf = [&](const std::optional<Employee>& employee) {
        std::string out;
        for (const ClearanceItem& item : f.service().settlementClearanceChecklist(s, employee))
            out += item.key + (item.byHand() ? (clearanceItemDone(item, s) ? "+" : "-") : "") + " ";
        return out;
    };
    // The fixture sets no nationality, and such an employee gets no exit entry; nor does a
    // settlement whose employee is not found, as the next line checks.
    EXPECT_EQ(keysOf(f.company.employee(f.worker)), "custody loans payroll gosi+ qiwa- handover+ access- ");
    EXPECT_EQ(keysOf(std::nullopt), "custody loans payroll gosi+ qiwa- handover+ access- ");
    f.company.db().execute("UPDATE hr_employees SET nationality = 'EG' WHERE id = ?", {f.worker});
    // The employee is read again after the update. The exit entry takes its fixed place between
    // qiwa and handover, not the end of the list.
    EXPECT_EQ(keysOf(f.company.employee(f.worker)), "custody loans payroll gosi+ qiwa- exit- handover+ access- ");
}

TEST(SettlementClearanceTest, HandTicksWrittenAtOnceInAnyStatus) {
    ClearanceCompany f;
    // Posting further down needs an account for salaries, so it is created and set before the
    // settlement is saved.
    f.company.addAccount("5101", "الرواتب", "", "expense");
    f.company.setHrSetting("acc.salaries", "5101");
    const Settlement s = f.saved(" gosi,,qiwa");
    const SettlementService service = f.service();
    // The first tick also tidies the text: from " gosi,,qiwa" and access comes a sorted list
    // without blanks, "access,gosi,qiwa". The returned text is the whole new list, not just the
    // changed key.
    EXPECT_EQ(service.saveClearance(*s.id, "access", true), "access,gosi,qiwa");
    EXPECT_EQ(service.saveClearance(*s.id, "gosi", false), "access,qiwa");
    EXPECT_EQ(service.saveClearance(*s.id, "qiwa", true), "access,qiwa");  // ticking twice keeps one key
    // Ticks go on after posting, when the employee is already gone: the form is closed, the checklist is not.
    service.postSettlement(*s.id, "2025-03-31");
    EXPECT_EQ(service.saveClearance(*s.id, "handover", true), "access,handover,qiwa");
    // Read back from the company file, which shows that the returned list was really stored and
    // that ticking left the status at posted.
    const std::optional<Settlement> stored = service.findSettlement(*s.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->clearance, "access,handover,qiwa");
    EXPECT_EQ(stored->status, "posted");
}

TEST(SettlementClearanceTest, RefusalsLeaveTheFileUnchanged) {
    ClearanceCompany f;
    const Settlement s = f.saved("gosi");
    struct Case {
        const char* name;
        std::optional<std::set<std::string>> rights;
        std::int64_t id;
        const char* key;
        // A string, so that the comparison is by content; one message is also built at run time
        // from the name of the missing right.
        std::string message;
    };
    // The first case holds other payroll rights, so only the settlement right itself will do.
    // custody is a real entry but its answer comes from the data, so it cannot be ticked.
    // "gosi,qiwa" joins two valid keys: written into a comma-separated list it would pass for
    // both, so the key must be matched whole. No settlement has the last id.
    const std::vector<Case> cases{
        {"without the settlement right", std::set<std::string>{"hr.salary", "hr.payroll_post"}, *s.id, "qiwa",
         hrMissingRightText("hr.settlement")},
        {"an entry judged from the data", std::nullopt, *s.id, "custody", "بند إخلاء غير معروف: custody"},
        {"a key of nothing", std::nullopt, *s.id, "gosi,qiwa", "بند إخلاء غير معروف: gosi,qiwa"},
        {"a settlement that is gone", std::nullopt, *s.id + 100, "qiwa", "المخالصة غير موجودة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the service is built, so anything written while building it would also show
        // as a difference.
        const std::string before = f.bytes();
        try {
            f.service(c.rights).saveClearance(c.id, c.key, true);
            ADD_FAILURE() << "accepted";
        } catch (const ValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(f.bytes(), before);
    }
}

}  // namespace
}  // namespace tesvar
