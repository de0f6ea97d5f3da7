/*
 * Cleans a company document into table columns, saves or deletes it with an audit row, and picks
 * from the stored list the documents whose expiry still counts. A save runs from the date checks
 * through the column map to one insert-or-update helper, and changes the caller's object only
 * after the write. The picker groups documents under a text key and compares expiry dates as plain
 * strings, so it relies on year-first dates of fixed width.
 */
#include "hr/compliance/company_docs.h"

#include <map>

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/records/hr_rules.h"

namespace tesvar {
namespace {

std::string companyDocTrim(std::string_view text) { return std::string(utf8::trim(text)); }

// Absent text and text of spaces alone both become NULL, so the table holds a single form of "no
// value".
Value companyDocTextCell(const std::optional<std::string>& text) {
    if (!text) return Value();
    std::string t = companyDocTrim(*text);
    if (t.empty()) return Value();
    return Value(t);
}

// A missing branch and branch 0 share the key part 0, and a missing name counts as an empty one.
// Kind "other", branch 3 and name " Main " give "other:3:Main", so stray spaces in a name do not
// split a group.
std::string companyDocKeyOf(const CompanyDocument& d) {
    return d.kind + ":" + std::to_string(d.branch_id.value_or(0)) + ":" + companyDocTrim(d.name.value_or(""));
}

}  // namespace

// Branch 0 is written as NULL, the same as no branch, which agrees with how companyDocKeyOf folds
// the two together.
ValueMap companyDocColumns(const CompanyDocument& document) {
    std::string kind = companyDocTrim(document.kind);
    if (kind.empty()) kind = "other";
    return {{"kind", Value(kind)},
            {"name", companyDocTextCell(document.name)},
            {"number", companyDocTextCell(document.number)},
            {"issuer", companyDocTextCell(document.issuer)},
            {"branch_id", document.branch_id && *document.branch_id != 0 ? Value(*document.branch_id) : Value()},
            {"issue_date", companyDocTextCell(document.issue_date)},
            {"expiry_date", companyDocTextCell(document.expiry_date)},
            {"notes", companyDocTextCell(document.notes)}};
}

std::string companyDocKindLabel(std::string_view kind) { return codeLabel(companyDocumentKinds(), kind); }

std::string companyDocBranchLabel(const CompanyDocument& document, const IdNames& branches) {
    if (std::optional<std::string> name = nameOf(branches, document.branch_id)) return *name;
    return std::string(kWholeEstablishment);
}

std::optional<std::string> companyDocExpiryColor(const std::optional<std::string>& expiry, std::string_view today) {
    if (!expiry || expiry->size() < 10) return std::nullopt;
    return expiryColor(expiry, today);
}

std::string companyDocTitle(const CompanyDocument& document) {
    if (document.name && !companyDocTrim(*document.name).empty()) return companyDocTrim(*document.name);
    return companyDocKindLabel(document.kind);
}

std::int64_t saveCompanyDoc(const HrContext& context, CompanyDocument& document) {
    context.requireRight("hr.employees");
    // The work is done on a copy: when a date is refused or the write throws, the caller's
    // document keeps its old content.
    CompanyDocument toSave = document;
    toSave.issue_date = parseRequiredDate(document.issue_date, kCompanyDocIssueLabel);
    toSave.expiry_date = parseRequiredDate(document.expiry_date, kCompanyDocExpiryLabel);
    // Id 0 counts as not saved yet, just like no id, and is passed on as nullopt.
    const bool isNew = !document.id || *document.id == 0;
    DataGateway& db = context.db();
    const std::int64_t id = saveHrTableRow(db, HrTable::companyDocs, companyDocColumns(toSave), isNew ? std::nullopt : document.id);
    toSave.id = id;
    if (toSave.kind.empty()) toSave.kind = "other";
    // Must come before the audit call, which reads the kind from the document: an empty kind is
    // then logged as "other", as it was stored.
    document = toSave;
    context.writeAudit(isNew ? "create" : "update", "hr_company_doc", id, document.kind);
    return id;
}

void deleteCompanyDoc(const HrContext& context, std::int64_t id) {
    context.requireRight("hr.employees");
    DataGateway& db = context.db();
    db.transaction([&] {
        // Matching owner_type as well as owner_id leaves alone the files of other owner types that
        // happen to carry the same number.
        db.execute("DELETE FROM hr_files WHERE owner_type = 'company_doc' AND owner_id = ?", {id});
        db.execute("DELETE FROM hr_company_docs WHERE id = ?", {id});
        context.writeAudit("delete", "hr_company_doc", id, "");
    });
}

std::vector<CompanyDocument> latestCompanyDocs(HrRepository& repository) {
    std::vector<CompanyDocument> all = repository.listCompanyDocs();
    std::map<std::string, std::size_t> winner;  // key → index into the list
    for (std::size_t i = 0; i < all.size(); ++i) {
        const CompanyDocument& d = all[i];
        if (!d.expiry_date || d.expiry_date->empty()) continue;
        auto [it, added] = winner.emplace(companyDocKeyOf(d), i);
        // emplace leaves an existing entry in place, so a later document takes the key only with a
        // strictly greater date. With 2025-03-01 at index 0 and 2026-03-01 at index 4 the key ends
        // at 4; with equal dates it stays at 0.
        if (!added && *d.expiry_date > *all[it->second].expiry_date) it->second = i;
    }
    // The map is sorted by key, not by list position, so the winners are flagged by index and
    // collected in a second pass that keeps the list's order.
    std::vector<bool> keep(all.size(), false);
    for (const auto& entry : winner) keep[entry.second] = true;
    std::vector<CompanyDocument> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (keep[i]) out.push_back(std::move(all[i]));
    return out;
}

}  // namespace tesvar
