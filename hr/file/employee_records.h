#pragma once
// The rows the employee file keeps beside the employee card: his documents and his dependents' (hr_documents),
// his dependents (hr_dependents), the company property in his hands (hr_custody) and his extra contact numbers
// (hr_contacts), with their reads and checked saves.
//
// Every write needs hr.employees and is one transaction: a document with the card expiry it moves and its audit
// row; a deleted document with its attachments; a deleted dependent with his documents and their attachments;
// a primary contact with the clearing of the other primaries of its kind. A refused save writes nothing.
// Audit texts name the kind of a document, never its number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "database/schema/statement_builders.h"
#include "hr/common/hr_context.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

// ---- Documents ----

struct EmployeeDocument {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> employee_id;
    std::optional<std::int64_t> dependent_id;
    std::string kind = "iqama";
    std::optional<std::string> number;
    std::optional<std::string> issuer;
    std::optional<std::string> grade;
    std::optional<std::string> issue_date;
    std::optional<std::string> expiry_date;
    std::optional<std::string> notes;
    std::int64_t files = 0;
};

const CodeTable& documentKinds();
// "الفئة" for medical, "التصنيف" for professional, none for the other kinds.
std::optional<std::string> documentGradeLabel(std::string_view kind);
// The kinds whose newest document moves the card's expiry.
bool documentMovesCard(std::string_view kind);
// The card column an own document of the kind moves: id_expiry (iqama, national_id), passport_expiry
// (passport), none otherwise.
std::optional<std::string> cardExpiryColumn(std::string_view kind);

EmployeeDocument employeeDocumentFromRow(const Row& row);
ValueMap employeeDocumentToMap(const EmployeeDocument& document);

inline constexpr std::string_view kDocumentExpiryBeforeIssue = "تاريخ الانتهاء قبل تاريخ الإصدار";

// ---- Dependents ----

struct Dependent {
    std::optional<std::int64_t> id;
    std::int64_t employee_id = 0;
    std::string name;
    std::string relation = "child";
    std::optional<std::string> gender = std::string("m");
    std::optional<std::string> birth_date;
    std::optional<std::string> id_number;
    std::optional<std::string> id_expiry;
    bool insured = false;
    std::optional<std::string> notes;
};

const CodeTable& dependentRelations();
Dependent dependentFromRow(const Row& row);
ValueMap dependentToMap(const Dependent& dependent);

inline constexpr std::string_view kDependentNameRequired = "اسم المرافق مطلوب";

// ---- Custody ----

struct CustodyItem {
    std::optional<std::int64_t> id;
    std::int64_t employee_id = 0;
    std::optional<std::int64_t> asset_id;
    std::string description;
    std::optional<std::string> serial;
    double value = 0;
    std::string given_date;
    std::optional<std::string> returned_date;
    std::optional<std::string> notes;

    bool unreturned() const { return !returned_date || returned_date->empty(); }
};

CustodyItem custodyItemFromRow(const Row& row);
ValueMap custodyItemToMap(const CustodyItem& item);

inline constexpr std::string_view kCustodyDescriptionRequired = "وصف العهدة مطلوب";

// ---- Contacts ----

struct EmployeeContact {
    std::optional<std::int64_t> id;
    std::int64_t employee_id = 0;
    std::string kind = "mobile";
    std::string value;
    std::optional<std::string> label;
    bool primary = false;
};

const CodeTable& contactKinds();
EmployeeContact employeeContactFromRow(const Row& row);
ValueMap employeeContactToMap(const EmployeeContact& contact);
// 6 to 16 digits (ASCII or U+0660..U+0669) once blanks, "-", "(", ")" and "+" are taken out.
bool isValidContactNumber(std::string_view value);
bool isValidContactEmail(std::string_view value);

inline constexpr std::string_view kContactValueRequired = "الرقم أو البريد مطلوب";
inline constexpr std::string_view kContactEmailInvalid = "البريد الإلكتروني غير صحيح";
inline constexpr std::string_view kContactNumberInvalid = "الرقم غير صحيح: ";

// ---- Service ----

class EmployeeRecordsService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit EmployeeRecordsService(HrContext context);

    // Every document of the employee and of his dependents, with its number of attachments, by expiry (none
    // first).
    std::vector<EmployeeDocument> listEmployeeDocuments(std::int64_t employeeId);
    // Checks the dates, then writes the row, moves the card's expiry forward and audits, in one transaction.
    // Returns the id and puts it into the record (put back as it was when the transaction fails).
    std::int64_t saveEmployeeDocument(EmployeeDocument& document);
    void deleteEmployeeDocument(std::int64_t id);

    std::vector<Dependent> listDependents(std::int64_t employeeId);
    std::int64_t saveDependent(Dependent& dependent);
    // The dependent, his documents and their attachments, and the audit row, in one transaction.
    void deleteDependent(std::int64_t id);

    // Newest handover first.
    std::vector<CustodyItem> listCustodyItems(std::int64_t employeeId);
    std::int64_t saveCustodyItem(CustodyItem& item);
    void deleteCustodyItem(std::int64_t id);
    // Every fixed asset as "code — name", by code; none when the company has no asset table.
    IdNames assetChoices();

    // Primary entries first, then by kind code, then in order of entry.
    std::vector<EmployeeContact> listEmployeeContacts(std::int64_t employeeId);
    std::int64_t saveEmployeeContact(EmployeeContact& contact);
    void deleteEmployeeContact(std::int64_t id);

private:
    DataGateway& db() const { return context_.db(); }
    HrContext context_;
};

}  // namespace tesvar
