// Establishment documents on a real company file: the save with its dates (NULL dates first in the list,
// a typed date stored as yyyy-MM-dd, "31/2/2027" refused with nothing written), the delete that takes only
// its own "company_doc" files in one transaction, the list's texts and colours, the renewal that hides an
// expired document, and the rights the writes test.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/compliance/company_docs.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Leaves the id, issue date, number and notes unset, and passes the expiry on exactly as typed, so
// that parsing or refusing it is left to saveCompanyDoc.
CompanyDocument companyDocOf(const std::string& kind, std::optional<std::string> expiry, std::optional<std::string> name = {},
                             std::optional<std::int64_t> branch = {}) {
    CompanyDocument d;
    d.kind = kind;
    d.expiry_date = std::move(expiry);
    d.name = std::move(name);
    d.branch_id = branch;
    return d;
}

// The save works on the caller's object: after it, dated.expiry_date reads 2027-03-05 for the
// typed 5/3/2027, day before month, and the ids used further down have been filled in.
TEST(CompanyDocs, SaveReadsTheDatesAndListsUndatedFirst) {
    HrCompany s;
    CompanyDocument dated = companyDocOf("municipal", "5/3/2027");
    dated.issue_date = "٢٠٢٥-٠١-٠٢";
    dated.notes = "  ";
    saveCompanyDoc(s.context(), dated);
    // An empty kind comes back as "other", and the spaces around the name are gone when the list
    // is read.
    CompanyDocument undated = companyDocOf("", std::nullopt, "  رخصة فرع جدة ");
    saveCompanyDoc(s.context(), undated);
    EXPECT_EQ(dated.expiry_date, "2027-03-05");
    const auto list = HrRepository(s.context()).listCompanyDocs();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, undated.id);
    EXPECT_EQ(list[0].kind, "other");
    EXPECT_EQ(list[0].name, "رخصة فرع جدة");
    EXPECT_FALSE(list[0].expiry_date);
    EXPECT_EQ(list[1].issue_date, "2025-01-02");
    // The one match is the undated row. The other row has both dates, so it drops out whatever its
    // notes hold.
    EXPECT_EQ(s.count("hr_company_docs", "notes IS NULL AND issue_date IS NULL AND expiry_date IS NULL"), 1);
    EXPECT_EQ(s.count("audit_log", "action = 'create' AND entity = 'hr_company_doc' AND details = 'municipal'"), 1);

    // dated now carries the id from its first save, so this one updates that row: the table still
    // has two rows, and the audit log gets an 'update' entry.
    dated.number = "77";
    saveCompanyDoc(s.context(), dated);
    EXPECT_EQ(s.count("hr_company_docs"), 2);
    EXPECT_EQ(s.count("audit_log", "action = 'update' AND entity = 'hr_company_doc'"), 1);
}

TEST(CompanyDocs, RefusalsLeaveTheFileUnchanged) {
    HrCompany s;
    CompanyDocument kept = companyDocOf("cr", "2027-01-01");
    saveCompanyDoc(s.context(), kept);
    // Taken after the one good save, so the single comparison at the end covers all four refusals:
    // a bad expiry, a bad issue date, and a save and a delete without the right.
    const std::string before = s.dump();
    CompanyDocument bad = companyDocOf("cr", "31/2/2027");
    try {
        saveCompanyDoc(s.context(), bad);
        // FAIL returns from the test instead of throwing, so the catch below sees only what
        // saveCompanyDoc threw. The catch is there to check the message, which quotes the date as
        // typed.
        FAIL() << "saved";
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "تاريخ الانتهاء غير صحيح: 31/2/2027");
    }
    // The copy keeps the saved id, so this is a refused change to an existing row, not a refused
    // insert.
    CompanyDocument badIssue = kept;
    badIssue.issue_date = "أمس";
    EXPECT_THROW(saveCompanyDoc(s.context(), badIssue), ValidationError);
    CompanyDocument noRight = companyDocOf("cr", "2027-01-01");
    // The document itself would save, so the refusal comes from the rights: this context holds
    // hr.view and nothing else.
    EXPECT_THROW(saveCompanyDoc(s.context(std::set<std::string>{"hr.view"}), noRight), ValidationError);
    EXPECT_THROW(deleteCompanyDoc(s.context(std::set<std::string>{"hr.view"}), *kept.id), ValidationError);
    EXPECT_EQ(s.dump(), before);
}

TEST(CompanyDocs, DeleteTakesOnlyItsOwnFiles) {
    HrCompany s;
    CompanyDocument a = companyDocOf("cr", "2027-01-01");
    CompanyDocument b = companyDocOf("zakat_cert", "2027-01-01");
    saveCompanyDoc(s.context(), a);
    saveCompanyDoc(s.context(), b);
    const std::int64_t employee = s.addEmployee({.code = "1"});
    for (int i = 0; i < 3; ++i) s.addFile("company_doc", *a.id);
    s.addFile("company_doc", *b.id);
    s.addFile("employee", *a.id);  // an employee whose id happens to be the document's
    s.addFile("employee", employee);
    // Both documents expire on the same day, so index 0 relies on the list putting the first one
    // saved ahead. A count of 3, not 4, shows that the owner type is matched as well as the id.
    EXPECT_EQ(HrRepository(s.context()).listCompanyDocs()[0].files, 3);
    deleteCompanyDoc(s.context(), *a.id);
    EXPECT_EQ(s.count("hr_company_docs"), 1);
    EXPECT_EQ(s.count("hr_files", "owner_type = 'company_doc'"), 1);
    EXPECT_EQ(s.count("hr_files", "owner_type = 'employee'"), 2);
    EXPECT_EQ(s.count("audit_log", "action = 'delete' AND entity = 'hr_company_doc'"), 1);
}

TEST(CompanyDocs, ListTextsAndColours) {
    const IdNames branches{{4, "فرع جدة"}};
    CompanyDocument d = companyDocOf("cr", std::nullopt, std::nullopt, 4);
    EXPECT_EQ(companyDocBranchLabel(d, branches), "فرع جدة");
    d.branch_id = 9;  // a branch since deleted
    EXPECT_EQ(companyDocBranchLabel(d, branches), "المنشأة كلها");
    d.branch_id.reset();
    EXPECT_EQ(companyDocBranchLabel(d, branches), "المنشأة كلها");
    EXPECT_EQ(companyDocKindLabel("wps_cert"), "شهادة حماية الأجور");
    // A kind without a label is shown as its raw code.
    EXPECT_EQ(companyDocKindLabel("visa_block"), "visa_block");
    // d has no name, so its title falls back to the label of its kind.
    EXPECT_EQ(companyDocTitle(d), "السجل التجاري");

    // Against 2025-06-10, a past date gets one colour and today up to 30 days ahead (2025-07-10)
    // the other; day 31 gets none. "2025-6-1" lies in the past but gets no colour, as it isn't in
    // yyyy-MM-dd form.
    const struct {
        std::optional<std::string> expiry;
        std::optional<std::string> colour;
    } cases[] = {{"2025-06-10", "#8A6A1F"}, {"2025-06-09", "#9A3B2E"}, {"2025-07-10", "#8A6A1F"},
                 {"2025-07-11", std::nullopt}, {"2025-6-1", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(companyDocExpiryColor(c.expiry, "2025-06-10"), c.colour) << c.expiry.value_or("none");
}

TEST(CompanyDocs, TheLatestPerKindBranchAndNameWins) {
    HrCompany s;
    const std::int64_t jeddah = s.addBranch("2", "جدة");
    const auto add = [&](const std::string& kind, std::optional<std::string> expiry, std::optional<std::string> name = {},
                         std::optional<std::int64_t> branch = {}) {
        CompanyDocument d = companyDocOf(kind, std::move(expiry), std::move(name), branch);
        return saveCompanyDoc(s.context(), d);
    };
    add("municipal", "2024-01-01");
    const std::int64_t renewed = add("municipal", "2026-01-01");
    const std::int64_t branchLicence = add("municipal", "2024-05-01", std::nullopt, jeddah);
    const std::int64_t named = add("municipal", "2024-02-01", "مستودع");
    // Saved last but expiring earlier than the 2024-02-01 one, so the expiry date decides and not
    // the order of saving. The spaces don't make it a separate name.
    add("municipal", "2023-01-01", " مستودع ");
    add("cr", std::nullopt);
    HrRepository repository(s.context());
    std::vector<std::int64_t> ids;
    for (const CompanyDocument& d : latestCompanyDocs(repository)) ids.push_back(*d.id);
    // Ordered by expiry: 2024-02-01, 2024-05-01, 2026-01-01. The "cr" document has no expiry and
    // is left out.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{named, branchLicence, renewed}));
}

}  // namespace
}  // namespace tesvar
