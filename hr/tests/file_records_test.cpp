// The employee file's rows: documents (order, date checks, the card's expiry moved in the same transaction, a
// deleted document taking its scans), dependents (the delete taking his documents and their scans), custody
// (order, handover default, return) and contacts (the phone and e-mail rules, one primary per kind). Every
// refusal leaves the file as it was.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/file/employee_records.h"
#include "hr/file/file_tab_states.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Runs the action and gives the text of its exception, or an empty string when nothing was thrown.
// One comparison can thus check both outcomes: "" means accepted. A throw that does not derive
// from std::exception passes through.
std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Reads one column of the employee's row as text, with SQL NULL shown as the word NULL. The column
// name is joined into the statement because a placeholder can stand for a value but not for a
// name. The employee must exist, since the first row is taken unchecked.
std::string cardColumn(HrCompany& s, std::int64_t employee, const std::string& column) {
    const Rows rows = s.db().query("SELECT " + column + " AS v FROM hr_employees WHERE id = ?", {employee});
    return rows.front()["v"].isNull() ? std::string("NULL") : rows.front().text("v");
}

// The rows are inserted as 2027-01-01, 2025-07-01 and no expiry, and must come back in the reverse
// order, so insertion order cannot pass for the sorting.
TEST(EmployeeDocuments, ListedWithoutExpiryFirstThenByExpiryWithTheirFiles) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    const std::int64_t late = s.addDocument(e, "passport", "2027-01-01");
    const std::int64_t early = s.addDocument(e, "iqama", "2025-07-01");
    s.db().execute("INSERT INTO hr_documents (employee_id, kind) VALUES (?, 'visa')", {e});
    s.addFile("doc", early);
    s.addFile("doc", early);
    s.addFile("contract", early);  // another owner type with the same id is not counted
    const auto list = EmployeeRecordsService(s.context()).listEmployeeDocuments(e);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, "visa");
    EXPECT_EQ(list[1].id, early);
    EXPECT_EQ(list[1].files, 2);
    EXPECT_EQ(list[2].id, late);
}

// Each case saves one document with an expiry and reads one card column back. Both columns start
// at 2026-01-01, so a case that expects 2026-01-01 says the card was left alone.
TEST(EmployeeDocuments, TheCardExpiryMovesOnlyForwardAndOnlyForOwnIdentityPapers) {
    struct Case {
        const char* what;
        const char* kind;
        bool dependent;
        const char* expiry;
        const char* column;
        const char* expected;
    };
    // 2026-09-01 is later than the card's 2026-01-01 and replaces it; 2025-01-01 is earlier and
    // does not. The last three cases carry later dates, so it is the owner or the kind that keeps
    // the card unchanged, not the date.
    const Case cases[] = {
        {"own iqama, later", "iqama", false, "2026-09-01", "id_expiry", "2026-09-01"},
        {"own iqama, earlier", "iqama", false, "2025-01-01", "id_expiry", "2026-01-01"},
        {"national id, later", "national_id", false, "2027-01-01", "id_expiry", "2027-01-01"},
        {"passport, later", "passport", false, "2030-05-05", "passport_expiry", "2030-05-05"},
        {"dependent's iqama", "iqama", true, "2029-01-01", "id_expiry", "2026-01-01"},
        {"visa", "visa", false, "2029-01-01", "id_expiry", "2026-01-01"},
        {"medical", "medical", false, "2029-01-01", "passport_expiry", "2026-01-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new company for each case keeps one case's card date and audit rows out of the next
        // one's checks.
        HrCompany s;
        const std::int64_t e = s.addEmployee({.code = "1"});
        s.db().execute("UPDATE hr_employees SET id_expiry = '2026-01-01', passport_expiry = '2026-01-01' WHERE id = ?", {e});
        std::optional<std::int64_t> dependentId;
        // The insert's result is used as the new dependent's id. For the other cases the optional
        // stays empty, which makes the document the employee's own.
        if (c.dependent) dependentId = s.db().execute("INSERT INTO hr_dependents (employee_id, name) VALUES (?, 'ليلى')", {e});
        EmployeeDocument d;
        d.employee_id = e;
        d.dependent_id = dependentId;
        d.kind = c.kind;
        // The spaces around the number check the trimming, and the trimmed text must be written
        // back into the caller's document.
        d.number = std::string(" 2345678901 ");
        d.expiry_date = std::string(c.expiry);
        const std::int64_t id = EmployeeRecordsService(s.context()).saveEmployeeDocument(d);
        EXPECT_EQ(d.id, id);
        EXPECT_EQ(d.number, "2345678901");
        EXPECT_EQ(cardColumn(s, e, c.column), c.expected);
        // The audit row names the kind, never the document's number.
        EXPECT_EQ(s.count("audit_log", "action = 'create' AND entity = 'hr_document' AND details = '" + std::string(c.kind) + "'"), 1);
        EXPECT_EQ(s.count("audit_log", "details LIKE '%2345678901%'"), 0);
    }
}

// Three kinds of refusal are tried against one snapshot: bad dates, a card that cannot be written,
// and a missing right. The snapshot is compared after the failures, so a leftover from any of them
// shows up.
TEST(EmployeeDocuments, RefusedDatesAndAFailingCardUpdateLeaveNothing) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    const std::string before = s.dump();
    EmployeeRecordsService service(s.context());
    struct Case {
        const char* issue;
        const char* expiry;
        const char* message;
    };
    // The first date has month 13, the second is a 31 February, and the third pair is valid taken
    // singly but expires one day before it was issued. An empty string means the field is not
    // given.
    const Case cases[] = {
        {"2025-13-01", "", "تاريخ الإصدار غير صحيح: 2025-13-01"},
        {"", "31/2/2026", "تاريخ الانتهاء غير صحيح: 31/2/2026"},
        {"2025-06-01", "2025-05-31", "تاريخ الانتهاء قبل تاريخ الإصدار"},
    };
    for (const Case& c : cases) {
        EmployeeDocument d;
        d.employee_id = e;
        // The first character tells whether the case gives a date; without one the optional stays
        // empty instead of holding an empty string.
        if (*c.issue) d.issue_date = std::string(c.issue);
        if (*c.expiry) d.expiry_date = std::string(c.expiry);
        EXPECT_EQ(refusal([&] { service.saveEmployeeDocument(d); }), c.message);
        // A refused save must not leave an id in the caller's object, or a second attempt would
        // look like the update of an existing row.
        EXPECT_FALSE(d.id);
    }
    // The card cannot be written: the document is not kept either.
    s.db().execute("CREATE TRIGGER no_card BEFORE UPDATE ON hr_employees BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EmployeeDocument d;
    d.employee_id = e;
    // The kind is left at its default. The trigger can refuse this save only if a document of that
    // kind updates the employee's card, so the case also depends on that default.
    d.expiry_date = std::string("2030-01-01");
    EXPECT_NE(refusal([&] { service.saveEmployeeDocument(d); }), "");
    EXPECT_FALSE(d.id);
    // The trigger goes before the comparison, so that the company again has the objects it had
    // when the snapshot was taken.
    s.db().execute("DROP TRIGGER no_card");
    EXPECT_EQ(s.dump(), before);
    // Without hr.employees nothing is written either.
    EmployeeDocument other;
    other.employee_id = e;
    // A separate service is built with the viewing right alone; the one above was made with the
    // fixture's default context.
    EXPECT_NE(refusal([&] { EmployeeRecordsService(s.context(std::set<std::string>{"hr.view"})).saveEmployeeDocument(other); }), "");
    EXPECT_EQ(s.dump(), before);
}

// Two documents have a scan each, and a contract attachment carries the same owner id as the
// deleted document. Deleting by id without the owner type would take the contract's file too.
TEST(EmployeeDocuments, ADeletedDocumentTakesItsScansAllOrNothing) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    const std::int64_t doc = s.addDocument(e);
    const std::int64_t kept = s.addDocument(e);
    s.addFile("doc", doc);
    s.addFile("doc", kept);
    s.addFile("contract", doc);
    EmployeeRecordsService service(s.context());
    // The trigger blocks the document's own row but not its files. If the files were removed
    // outside the transaction, the failed delete would lose them and the dumps would differ.
    s.db().execute("CREATE TRIGGER keep BEFORE DELETE ON hr_documents BEGIN SELECT RAISE(ABORT, 'locked'); END");
    // This snapshot is taken with the trigger already in place, so it can be compared before the
    // trigger is dropped.
    const std::string before = s.dump();
    EXPECT_NE(refusal([&] { service.deleteEmployeeDocument(doc); }), "");
    EXPECT_EQ(s.dump(), before);
    s.db().execute("DROP TRIGGER keep");
    service.deleteEmployeeDocument(doc);
    EXPECT_EQ(s.count("hr_documents"), 1);
    EXPECT_EQ(s.count("hr_files", "owner_type = 'doc'"), 1);
    EXPECT_EQ(s.count("hr_files", "owner_type = 'contract'"), 1);
    EXPECT_EQ(s.count("audit_log", "action = 'delete' AND entity = 'hr_document'"), 1);
}

// Checks what a save changes in the typed text and that refused saves store nothing. Dependent a
// is read back from the list, so the comparison is with stored values.
TEST(Dependents, SavedNormalisedListedByIdAndRefusedWithoutName) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    EmployeeRecordsService service(s.context());
    Dependent a;
    a.employee_id = e;
    a.name = "  سارة ";
    // Arabic-Indic digits with a space inside; they are stored as 234567.
    a.id_number = std::string("٢٣٤ ٥٦٧");
    // The day comes first: 5/1/2015 is stored as 2015-01-05, not as the first of May.
    a.birth_date = std::string("5/1/2015");
    service.saveDependent(a);
    Dependent b;
    b.employee_id = e;
    b.name = "علي";
    service.saveDependent(b);
    const auto list = service.listDependents(e);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "سارة");
    EXPECT_EQ(list[0].id_number, "234567");
    EXPECT_EQ(list[0].birth_date, "2015-01-05");
    // No gender was given, so this is the default a new dependent carries.
    EXPECT_EQ(list[0].gender, "m");
    EXPECT_EQ(list[1].name, "علي");
    const std::string before = s.dump();
    Dependent blank;
    blank.employee_id = e;
    blank.name = "   ";
    EXPECT_EQ(refusal([&] { service.saveDependent(blank); }), "اسم المرافق مطلوب");
    Dependent badDate;
    badDate.employee_id = e;
    badDate.name = "x";
    // A well-formed date that does not exist: February 2025 has 28 days.
    badDate.id_expiry = std::string("2025-02-30");
    EXPECT_EQ(refusal([&] { service.saveDependent(badDate); }), "انتهاء الهوية غير صحيح: 2025-02-30");
    EXPECT_EQ(s.dump(), before);
}

// The dependent has one document with one scan, and the employee has the same of his own. After
// the delete one document and one scan remain, and the id check shows that they are the
// employee's.
TEST(Dependents, ADeletedDependentTakesHisDocumentsAndTheirScansInOneTransaction) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    const std::int64_t dep = s.db().execute("INSERT INTO hr_dependents (employee_id, name) VALUES (?, 'ليلى')", {e});
    const std::int64_t hisIqama = s.db().execute("INSERT INTO hr_documents (employee_id, dependent_id, kind) VALUES (?, ?, 'iqama')", {e, dep});
    const std::int64_t own = s.addDocument(e);
    s.addFile("doc", hisIqama);
    s.addFile("doc", own);
    EmployeeRecordsService service(s.context());
    // The trigger refuses the dependent's row itself. His document and scan must then still be
    // there, which holds only when all three deletes share one transaction.
    s.db().execute("CREATE TRIGGER keep BEFORE DELETE ON hr_dependents BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const std::string before = s.dump();
    EXPECT_NE(refusal([&] { service.deleteDependent(dep); }), "");
    EXPECT_EQ(s.dump(), before);
    s.db().execute("DROP TRIGGER keep");
    service.deleteDependent(dep);
    EXPECT_EQ(s.count("hr_dependents"), 0);
    EXPECT_EQ(s.count("hr_documents"), 1);
    EXPECT_EQ(s.count("hr_documents", "id = " + std::to_string(own)), 1);
    EXPECT_EQ(s.count("hr_files"), 1);
    EXPECT_EQ(s.count("audit_log", "action = 'delete' AND entity = 'hr_dependent' AND details = 'ليلى'"), 1);
    EXPECT_EQ(DependentsTabState::deleteQuestion({.name = "ليلى"}), "حذف «ليلى» ووثائقه؟");
}

// The list runs from the latest handover to the earliest, and for equal dates from the higher id
// to the lower. Two items share 2025-03-01 to exercise the second rule.
TEST(Custody, OrderDefaultsReturnAndTheUnreturnedLine) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    EmployeeRecordsService service(s.context());
    // Returns the item after its save, with what the save wrote into it. The later saves of phone
    // and car rely on this: they must count as updates, not as new items.
    const auto add = [&](const char* what, const char* given) {
        CustodyItem c;
        c.employee_id = e;
        c.description = what;
        c.given_date = given;
        service.saveCustodyItem(c);
        return c;
    };
    add("حاسوب", "2025-01-01");
    CustodyItem phone = add("جوال", "2025-03-01");
    // An empty handover date is filled with the fixture's current day, which puts the car first in
    // the list although it was not added last.
    CustodyItem car = add(" سيارة ", "");
    EXPECT_EQ(car.given_date, "2025-06-10");  // today
    EXPECT_EQ(car.description, "سيارة");
    add("مفاتيح", "2025-03-01");
    auto list = service.listCustodyItems(e);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].description, "سيارة");
    EXPECT_EQ(list[1].description, "مفاتيح");  // same day, newer id first
    EXPECT_EQ(list[2].description, "جوال");
    EXPECT_EQ(list[3].description, "حاسوب");

    phone.returned_date = std::string("2025-06-01");
    service.saveCustodyItem(phone);
    car.returned_date = std::string("2025-06-02");
    service.saveCustodyItem(car);
    EXPECT_EQ(s.count("audit_log", "entity = 'hr_custody' AND action = 'update'"), 2);
    CustodyTabState state(s.context(), e);
    state.apply(CustodyTabState::fetch(s.context(), e));
    // Four items less the two just returned leaves two, and the line below shows the same number.
    EXPECT_EQ(state.unreturnedCount(), 2);
    EXPECT_EQ(state.unreturnedLine(), "2 عهدة لم تُرجع — تمنع المخالصة");
    const auto rows = state.rows();
    // Row 0 is the car, returned on 2025-06-02. Row 1 is the keys, still with the employee, so the
    // cell shows a coloured text in place of a date.
    EXPECT_EQ(rows[0][4].text, "2025-06-02");
    EXPECT_EQ(rows[1][4].text, "لدى الموظف");
    EXPECT_EQ(rows[1][4].color, "#8A6A1F");
    EXPECT_EQ(rows[1][2].text, "—");  // value 0

    const std::string before = s.dump();
    CustodyItem blank;
    // The description is missing here, and is filled in before the date is tried, so that each
    // refusal has one cause.
    blank.employee_id = e;
    EXPECT_EQ(refusal([&] { service.saveCustodyItem(blank); }), "وصف العهدة مطلوب");
    blank.description = "x";
    blank.returned_date = std::string("غدا");
    EXPECT_EQ(refusal([&] { service.saveCustodyItem(blank); }), "تاريخ الإرجاع غير صحيح: غدا");
    EXPECT_EQ(s.dump(), before);
}

// The asset row depends on the fetched data: it is absent while the company has no assets, and
// appears after one is inserted and the state is fetched again.
TEST(Custody, TheAssetRowFillsOnlyAnEmptyDescription) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    CustodyTabState state(s.context(), e);
    state.apply(CustodyTabState::fetch(s.context(), e));
    EXPECT_FALSE(state.showsAssetRow());  // no fixed assets
    std::string insert = "INSERT INTO assets (code, name) VALUES ('A-7', 'حاسوب محمول — ديل')";
    const std::int64_t asset = s.db().execute(insert);
    state.apply(CustodyTabState::fetch(s.context(), e));
    ASSERT_TRUE(state.showsAssetRow());
    // The label is the asset's code, the separator and its name. This name contains the separator
    // itself, which is why the description below is cut after the last one.
    EXPECT_EQ(state.data().assets.front().second, "A-7 — حاسوب محمول — ديل");
    CustodyTabState::Typed typed = state.typedFor(state.newItem());
    state.chooseAsset(typed, asset);
    EXPECT_EQ(typed.description, "ديل");  // after the last " — "
    typed.description = "جهازي";
    // Choosing the same asset again must not overwrite a description the user has typed.
    state.chooseAsset(typed, asset);
    EXPECT_EQ(typed.description, "جهازي");
    // Clearing the choice drops the asset but leaves the description alone.
    state.chooseAsset(typed, std::nullopt);
    EXPECT_FALSE(typed.asset);
    EXPECT_EQ(typed.description, "جهازي");
}

// Each value is saved for a fresh employee. An accepted one is read back, a refused one must leave
// the company's dump unchanged.
TEST(Contacts, TheNumberAndAddressRules) {
    struct Case {
        const char* kind;
        const char* value;
        const char* message;  // "" when accepted
    };
    // Six digits are enough and five are not; seventeen are too many. Spaces, brackets, hyphens
    // and a leading plus are accepted in a number, a letter is not. Arabic-Indic digits pass,
    // while the Persian forms of the same digits are refused. An address needs a dot after the @
    // and no space inside.
    const Case cases[] = {
        {"mobile", "+966 (50) 123-4567", ""},
        {"mobile", "123456", ""},
        {"mobile", "12345", "الرقم غير صحيح: 12345"},
        {"mobile", "12345678901234567", "الرقم غير صحيح: 12345678901234567"},
        {"phone", "0501x34567", "الرقم غير صحيح: 0501x34567"},
        {"home", "٠٥٠١٢٣٤٥٦٧", ""},
        {"home", "۰۵۰۱۲۳۴۵۶۷", "الرقم غير صحيح: ۰۵۰۱۲۳۴۵۶۷"},
        {"whatsapp", "   ", "الرقم أو البريد مطلوب"},
        {"email", "a@b.sa", ""},
        {"email", "a@b", "البريد الإلكتروني غير صحيح"},
        {"email", "a b@c.sa", "البريد الإلكتروني غير صحيح"},
        {"mobile", "a@b.sa", "الرقم غير صحيح: a@b.sa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        HrCompany s;
        const std::int64_t e = s.addEmployee({.code = "1"});
        EmployeeContact contact;
        contact.employee_id = e;
        contact.kind = c.kind;
        // The padding checks the trimming. The value made of spaces stays blank with it and must
        // be refused as missing.
        contact.value = std::string(" ") + c.value + " ";
        contact.label = std::string("  ");
        const std::string before = s.dump();
        EXPECT_EQ(refusal([&] { EmployeeRecordsService(s.context()).saveEmployeeContact(contact); }), c.message);
        if (*c.message) {
            EXPECT_EQ(s.dump(), before);
        } else {
            const auto stored = EmployeeRecordsService(s.context()).listEmployeeContacts(e);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].value, c.value);  // as typed, trimmed
            EXPECT_FALSE(stored[0].label);        // a blank description is NULL
        }
    }
}

// A new primary contact takes the mark from the same employee's contacts of the same kind. The
// mobile and the other employee's whatsapp contact are there to show that neither is touched.
TEST(Contacts, TheFirstIsPrimaryAndANewPrimaryClearsOnlyItsKind) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1"});
    const std::int64_t other = s.addEmployee({.code = "2"});
    EmployeeRecordsService service(s.context());
    Employee employee;
    employee.id = e;
    ContactsProofsTabState state(s.context(), employee);
    state.apply(ContactsProofsTabState::fetch(s.context(), e));
    EmployeeContact mobile = state.newContact();
    // The state proposes the primary mark while its fetched list is empty. Once the first contact
    // is saved and fetched again, the next new one is no longer marked.
    EXPECT_TRUE(mobile.primary);
    mobile.value = "0501234567";
    service.saveEmployeeContact(mobile);
    state.apply(ContactsProofsTabState::fetch(s.context(), e));
    EXPECT_FALSE(state.newContact().primary);
    const auto add = [&](std::int64_t who, const char* kind, const char* value, bool primary) {
        EmployeeContact c;
        c.employee_id = who;
        c.kind = kind;
        c.value = value;
        c.primary = primary;
        service.saveEmployeeContact(c);
        return c;
    };
    add(e, "whatsapp", "0500000001", true);
    const EmployeeContact othersWhatsapp = add(other, "whatsapp", "0500000009", true);
    add(e, "whatsapp", "0500000002", true);
    // The mobile comes first, then the whatsapp number that now holds the mark, then the older one
    // that lost it.
    const auto list = service.listEmployeeContacts(e);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, "mobile");
    EXPECT_TRUE(list[0].primary);  // the primary mobile stays
    EXPECT_EQ(list[1].value, "0500000002");
    EXPECT_TRUE(list[1].primary);
    EXPECT_EQ(list[2].value, "0500000001");
    EXPECT_FALSE(list[2].primary);
    EXPECT_TRUE(service.listEmployeeContacts(other).front().primary);
    EXPECT_EQ(othersWhatsapp.kind, "whatsapp");
}

// The card cells come from the employee record handed to the state, the table from the documents
// in the database. The identity type, number and expiry are set here on the record alone.
TEST(ContactsProofs, IdentityCellsAndTheDocumentTable) {
    HrCompany s;
    const std::int64_t e = s.addEmployee({.code = "1", .nationality = "EG"});
    s.addDocument(e, "iqama", "2025-06-09");
    Employee employee;
    employee.id = e;
    employee.nationality = "EG";
    employee.id_type = "iqama";
    employee.id_number = std::string("2345678901");
    employee.id_expiry = std::string("2025-06-10");
    ContactsProofsTabState state(s.context(), employee);
    state.apply(ContactsProofsTabState::fetch(s.context(), e));
    const auto cells = state.identityCells();
    EXPECT_EQ(cells[0].label, "إقامة");
    // The card expires on 2025-06-10, the fixture's current day, and has the warning colour. The
    // document in the table expired the day before and has the other colour.
    EXPECT_EQ(cells[1].color, "#8A6A1F");
    EXPECT_EQ(cells[5].value, "EG");
    const auto rows = state.documentRows(false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].text, "إقامة");
    EXPECT_EQ(rows[0][3].color, "#9A3B2E");
    EXPECT_EQ(rows[0][4].text, "—");
}

}  // namespace
}  // namespace tesvar
