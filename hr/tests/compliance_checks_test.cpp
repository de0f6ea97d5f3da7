// The compliance checks on a real company file with a clock standing still: the eleven groups in their
// order, each group's rule on the Part's boundary cases (a wage 0.005 apart, probation 180 against 181, a
// dependant's medical document, a document expiring today), the active contract of latest start date, and
// the renewed establishment document hiding the expired one.
#include <gtest/gtest.h>

#include <map>

#include "database/gateway/data_gateway.h"
#include "hr/compliance/company_docs.h"
#include "hr/compliance/compliance_checks.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Each employee made by clean() gets this same number, so the checks must not be expected to find
// duplicates here.
constexpr const char* kValidNationalId = "1000000008";
// The "bank IBAN wrong" case changes just the last digit, which is enough for the IBAN check
// digits to fail.
constexpr const char* kValidIban = "SA0380000000608010167519";

// The findings of each group as "label|value".
std::map<std::string, std::vector<std::string>> findingsByKey(const std::vector<ComplianceIssueGroup>& checks) {
    // A group without findings gets no entry, so an empty map means that no check found anything.
    // Within a group the findings keep the order in which the check returned them.
    std::map<std::string, std::vector<std::string>> out;
    for (const ComplianceIssueGroup& c : checks)
        for (const ComplianceFinding& f : c.findings) out[c.key].push_back(f.label + "|" + f.value);
    return out;
}

// One active employee that every check passes: valid ID and IBAN, an account, medical insurance, GOSI
// registered, an authenticated active contract whose pay matches the pay lines.
struct CleanStaff {
    // Each instance owns its own company file, so changes made through one fixture don't reach
    // another. The account row is created once and shared by the employees added to it.
    HrCompany s;
    std::int64_t account = 0;
    CleanStaff() {
        s.seedHrDefaults();
        account = s.db().execute("INSERT INTO accounts (code, name) VALUES ('1201', 'ذمم')");
    }
    // The same basic and housing go into both the contract and the pay lines, so the wage check
    // starts out with nothing to report. A test then breaks one thing at a time. With code "1" the
    // findings carry the label "1 — م1", which the expected texts below spell out.
    std::int64_t clean(const std::string& code, double basic = 5000, double housing = 1250) {
        const std::int64_t id = s.addEmployee({.code = code, .name = "م" + code, .idNumber = kValidNationalId, .accountId = account});
        s.db().execute("UPDATE hr_employees SET iban = ?, gosi_status = 'registered' WHERE id = ?", {kValidIban, id});
        const std::int64_t contract = s.addContract(id, "active", "2025-01-01");
        s.db().execute("UPDATE hr_contracts SET basic = ?, housing = ?, qiwa_status = 'authenticated' WHERE id = ?", {basic, housing, contract});
        s.addPayLine(id, "BASIC", basic, "2025-01-01");
        s.addPayLine(id, "HOUSING", housing, "2025-01-01");
        // Runs past the fixture's current day, 2025-06-10, so the insurance counts as valid until
        // a case moves the date or ties the document to a dependant.
        s.addDocument(id, "medical", "2026-01-01");
        return id;
    }
};

TEST(ComplianceChecks, ElevenGroupsInOrderAndNoneForACleanFile) {
    CleanStaff f;
    f.clean("1");
    const auto checks = listComplianceIssues(f.s.context());
    std::vector<std::string> keys;
    for (const ComplianceIssueGroup& c : checks) keys.push_back(c.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"contract", "qiwa", "gosi", "id", "id_expired", "iban", "medical", "wage", "probation",
                                               "account", "company_docs"}));
    // Index 8 is the ninth key above, "probation". Adding or moving a group before it means
    // changing this index too.
    EXPECT_EQ(checks[8].title, "فترة تجريبية فوق 180 يوماً");
    EXPECT_EQ(checks[8].hint, "المادة 53");
    EXPECT_TRUE(findingsByKey(checks).empty()) << ::testing::PrintToString(findingsByKey(checks));
}

// Each case changes the clean employee and looks at one group only; other groups may report
// something as well without failing the case. An empty expected list means that the group must
// stay silent.
TEST(ComplianceChecks, EachRuleAtItsBoundary) {
    struct Case {
        const char* what;
        const char* sql;  // applied to the one clean employee (?1 = employee id)
        const char* key;
        std::vector<std::string> expected;
    };
    // The wage cases fit rounding both amounts to two places, halves up, before comparing.
    // 5000.005 becomes 5,000.01 and differs from 5,000.00, while 4999.995 becomes 5,000.00 and
    // matches; 4999.994 becomes 4,999.99 and is reported. The pay line's amount stands left of the
    // ≠ and the contract's right of it, and a missing pay line counts as 0.00. Probation adds the
    // extension to the first period: 90 + 90 = 180 passes, 91 + 90 = 181 doesn't.
    const Case cases[] = {
        {"basic 5000 against 5000.005", "UPDATE hr_contracts SET basic = 5000.005", "wage", {"1 — م1|الأساسي 5,000.00 ≠ 5,000.01"}},
        {"basic 5000 against 5000.004", "UPDATE hr_contracts SET basic = 5000.004", "wage", {}},
        {"basic 5000 against 4999.995", "UPDATE hr_contracts SET basic = 4999.995", "wage", {}},
        {"basic 5000 against 4999.994", "UPDATE hr_contracts SET basic = 4999.994", "wage", {"1 — م1|الأساسي 5,000.00 ≠ 4,999.99"}},
        {"pay line 5000.004 against 5000", "UPDATE hr_emp_pay SET amount = 5000.004 WHERE amount = 5000", "wage", {}},
        {"basic 5000 against 5000.01", "UPDATE hr_contracts SET basic = 5000.01", "wage", {"1 — م1|الأساسي 5,000.00 ≠ 5,000.01"}},
        {"no pay lines", "DELETE FROM hr_emp_pay", "wage", {"1 — م1|الأساسي 0.00 ≠ 5,000.00", "1 — م1|السكن 0.00 ≠ 1,250.00"}},
        {"a later pay line not yet valid", "INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) SELECT employee_id, item_id, 6000, '2025-07-01' FROM hr_emp_pay WHERE amount = 5000", "wage", {}},
        {"probation 90 + 90", "UPDATE hr_contracts SET probation_days = 90, probation_ext = 90", "probation", {}},
        {"probation 91 + 90", "UPDATE hr_contracts SET probation_days = 91, probation_ext = 90", "probation", {"1 — م1|181"}},
        {"medical only for a dependant", "UPDATE hr_documents SET dependent_id = 1", "medical", {"1 — م1|"}},
        {"medical expiring today", "UPDATE hr_documents SET expiry_date = '2025-06-10'", "medical", {}},
        {"medical expired yesterday", "UPDATE hr_documents SET expiry_date = '2025-06-09'", "medical", {"1 — م1|"}},
        {"gosi pending", "UPDATE hr_employees SET gosi_status = 'pending'", "gosi", {"1 — م1|قيد التسجيل"}},
        {"gosi off", "UPDATE hr_employees SET gosi_status = NULL, in_gosi = 0", "gosi", {}},
        {"gosi scheme none", "UPDATE hr_employees SET gosi_status = NULL, gosi_scheme = 'none'", "gosi", {}},
        {"gosi without status", "UPDATE hr_employees SET gosi_status = NULL", "gosi", {"1 — م1|غير محدد"}},
        {"qiwa pending", "UPDATE hr_contracts SET qiwa_status = 'pending'", "qiwa", {"1 — م1|بانتظار الموافقة"}},
        {"qiwa off", "UPDATE hr_contracts SET qiwa_status = NULL; UPDATE hr_employees SET in_qiwa = 0", "qiwa", {}},
        {"bank IBAN wrong", "UPDATE hr_employees SET iban = 'SA0380000000608010167518'", "iban", {"1 — م1|SA0380000000608010167518"}},
        {"cash pay with no IBAN", "UPDATE hr_employees SET iban = NULL, pay_method = 'cash'", "iban", {}},
        {"ID expired", "UPDATE hr_employees SET id_expiry = '2025-06-09'", "id_expired", {"1 — م1|2025-06-09"}},
        {"ID expiring today", "UPDATE hr_employees SET id_expiry = '2025-06-10'", "id_expired", {}},
        {"no ID number", "UPDATE hr_employees SET id_number = NULL", "id", {"1 — م1|رقم الهوية فارغ"}},
        {"no account", "UPDATE hr_employees SET account_id = NULL", "account", {"1 — م1|"}},
        {"contract ended", "UPDATE hr_contracts SET status = 'ended'", "contract", {"1 — م1|"}},
        {"employee ended", "UPDATE hr_employees SET status = 'ended', account_id = NULL", "account", {}},
    };
    for (const Case& c : cases) {
        // A new company file for each case, so no change leaks into the next. It holds a single
        // employee, which is why the statements can do without a WHERE on the employee.
        CleanStaff f;
        f.clean("1");
        std::string sql = c.sql;
        // Runs the statements between semicolons one by one, as "qiwa off" needs two. For the last
        // piece end becomes sql.size(), so the next start lies past the end and the loop stops. A
        // semicolon inside a quoted value would be split as well, so cases must not contain one.
        for (std::size_t start = 0, end; start < sql.size(); start = end + 1) {
            end = sql.find(';', start);
            if (end == std::string::npos) end = sql.size();
            f.s.db().execute(sql.substr(start, end - start));
        }
        const auto found = findingsByKey(listComplianceIssues(f.s.context()));
        const auto it = found.find(c.key);
        // A silent group is missing from the map, so it is compared as an empty list.
        EXPECT_EQ(it == found.end() ? std::vector<std::string>{} : it->second, c.expected) << c.what;
        // Without an active contract there is nothing to compare or time, so the employee appears
        // under "contract" and not again in the three groups that read the contract.
        if (std::string(c.key) == "contract") EXPECT_FALSE(found.count("wage") || found.count("probation") || found.count("qiwa")) << c.what;
    }
}

TEST(ComplianceChecks, TheActiveContractOfLatestStartIsCompared) {
    CleanStaff f;
    const std::int64_t id = f.clean("1");
    const std::int64_t later = f.s.addContract(id, "active", "2025-03-01");
    // Only the basic pay differs from the pay lines; housing stays at 1250 so that a single
    // finding is expected. The older contract still matches the pay lines, so a finding of
    // 7,000.00 can come only from this one.
    f.s.db().execute("UPDATE hr_contracts SET basic = 7000, housing = 1250, qiwa_status = 'authenticated' WHERE id = ?", {later});
    // Starts latest of the three but is a draft, so it must not displace the active contract of
    // 2025-03-01.
    f.s.addContract(id, "draft", "2025-05-01");
    // Keyed by employee id with one contract each, so the two active contracts of this employee
    // give one entry.
    const auto contracts = listActiveContracts(f.s.context());
    ASSERT_EQ(contracts.size(), 1u);
    EXPECT_EQ(contracts.at(id).id, later);
    EXPECT_EQ(findingsByKey(listComplianceIssues(f.s.context()))["wage"], (std::vector<std::string>{"1 — م1|الأساسي 5,000.00 ≠ 7,000.00"}));
}

TEST(ComplianceChecks, ARenewedDocumentHidesTheExpiredOne) {
    CleanStaff f;
    const std::int64_t jeddah = f.s.addBranch("2", "جدة");
    const auto add = [&](const std::string& kind, const std::string& expiry, std::optional<std::string> name, std::optional<std::int64_t> branch) {
        CompanyDocument d;
        d.kind = kind;
        d.expiry_date = expiry;
        d.name = std::move(name);
        d.branch_id = branch;
        saveCompanyDoc(f.s.context(), d);
    };
    add("municipal", "2025-01-01", std::nullopt, std::nullopt);
    add("municipal", "2026-01-01", std::nullopt, std::nullopt);  // the renewal
    // The renewal above has no branch, so it doesn't cover this licence of the Jeddah branch,
    // which stays reported as expired.
    add("municipal", "2025-02-01", std::nullopt, jeddah);
    // The name sets this apart from the unnamed "cr" below, so that later expiry doesn't hide it.
    // It also replaces the kind's label in the finding.
    add("cr", "2025-03-01", "سجل الفرع", std::nullopt);
    add("cr", "2025-06-10", std::nullopt, std::nullopt);  // expires today: not yet expired
    const auto found = findingsByKey(listComplianceIssues(f.s.context()));
    // Two of the five remain, earliest expiry first. If the group had no findings, at() would
    // throw and fail the test.
    EXPECT_EQ(found.at("company_docs"), (std::vector<std::string>{"رخصة البلدية|2025-02-01", "سجل الفرع|2025-03-01"}));
}

}  // namespace
}  // namespace tesvar
