#pragma once
// The establishment's own documents (commercial register, licences, certificates): their columns, the save
// with its date checks, the delete that takes the document's attached files with it, the latest document per
// kind, branch and name that the compliance checks and the deadlines watch, and the texts of the list.
// Every write tests hr.employees first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/schema/statement_builders.h"
#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

inline constexpr std::string_view kWholeEstablishment = "المنشأة كلها";
inline constexpr std::string_view kCompanyDocIssueLabel = "تاريخ الإصدار";
inline constexpr std::string_view kCompanyDocExpiryLabel = "تاريخ الانتهاء";
inline constexpr std::string_view kCompanyDocOwnerType = "company_doc";

// kind, name, number, issuer, branch_id, issue_date, expiry_date, notes: texts trimmed, an empty one as NULL,
// an empty kind as "other".
ValueMap companyDocColumns(const CompanyDocument& document);
// The kind's label; an unlisted code as itself.
std::string companyDocKindLabel(std::string_view kind);
// The branch's name from the lookups, "المنشأة كلها" without a branch or for one no longer among them.
std::string companyDocBranchLabel(const CompanyDocument& document, const IdNames& branches);
// The colour of the expiry in the list: red when past, amber up to 30 days ahead, none further or for a text
// shorter than a date.
std::optional<std::string> companyDocExpiryColor(const std::optional<std::string>& expiry, std::string_view today);
// The document's name, or its kind's label when it has none.
std::string companyDocTitle(const CompanyDocument& document);

// Reads both dates (ValidationError "<label> غير صحيح: <text>" before anything is written), inserts or
// updates the row, writes the create or update audit row with the kind, and returns the id (also put into
// the document).
std::int64_t saveCompanyDoc(const HrContext& context, CompanyDocument& document);
// In one transaction: the document's "company_doc" files, the document, the delete audit row.
void deleteCompanyDoc(const HrContext& context, std::int64_t id);
// Documents with an expiry date, one per kind, branch and trimmed name: the one with the latest expiry (of
// equal dates the first read), in the order of the list.
std::vector<CompanyDocument> latestCompanyDocs(HrRepository& repository);

}  // namespace tesvar
