#include "hr/file/employee_records.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t(utf8::trim(*text));
    if (t.empty()) return std::nullopt;
    return t;
}

bool hasId(const std::optional<std::int64_t>& id) { return id && *id != 0; }

}  // namespace

// ---- Documents ----

const CodeTable& documentKinds() {
    static const CodeTable kinds{{"iqama", "إقامة"},           {"national_id", "هوية وطنية"}, {"passport", "جواز سفر"},
                                 {"visa", "تأشيرة"},            {"work_permit", "رخصة عمل"},   {"medical", "تأمين طبي"},
                                 {"driving", "رخصة قيادة"},     {"professional", "اعتماد مهني"}, {"certificate", "شهادة"},
                                 {"health_card", "شهادة صحية"}, {"contract_copy", "نسخة عقد"}, {"other", "أخرى"}};
    return kinds;
}

std::optional<std::string> documentGradeLabel(std::string_view kind) {
    if (kind == "medical") return std::string("الفئة");
    if (kind == "professional") return std::string("التصنيف");
    return std::nullopt;
}

bool documentMovesCard(std::string_view kind) { return cardExpiryColumn(kind).has_value(); }

std::optional<std::string> cardExpiryColumn(std::string_view kind) {
    if (kind == "iqama" || kind == "national_id") return std::string("id_expiry");
    if (kind == "passport") return std::string("passport_expiry");
    return std::nullopt;
}

EmployeeDocument employeeDocumentFromRow(const Row& row) {
    EmployeeDocument d;
    d.id = optionalId(row["id"]);
    d.employee_id = optionalId(row["employee_id"]);
    d.dependent_id = optionalId(row["dependent_id"]);
    d.kind = row["kind"].isNull() || row.text("kind").empty() ? std::string("other") : row.text("kind");
    d.number = optionalTrimmedText(row["number"]);
    d.issuer = optionalTrimmedText(row["issuer"]);
    d.grade = optionalTrimmedText(row["grade"]);
    d.issue_date = optionalTrimmedText(row["issue_date"]);
    d.expiry_date = optionalTrimmedText(row["expiry_date"]);
    d.notes = optionalTrimmedText(row["notes"]);
    d.files = row.contains("files") ? row.integer("files") : 0;
    return d;
}

ValueMap employeeDocumentToMap(const EmployeeDocument& d) {
    return {{"employee_id", d.employee_id}, {"dependent_id", d.dependent_id}, {"kind", d.kind},
            {"number", d.number},           {"issuer", d.issuer},             {"grade", d.grade},
            {"issue_date", d.issue_date},   {"expiry_date", d.expiry_date},   {"notes", d.notes}};
}

// ---- Dependents ----

const CodeTable& dependentRelations() {
    static const CodeTable relations{{"spouse", "زوج / زوجة"}, {"child", "ابن / ابنة"}, {"parent", "والد / والدة"}, {"other", "أخرى"}};
    return relations;
}

Dependent dependentFromRow(const Row& row) {
    Dependent d;
    d.id = optionalId(row["id"]);
    d.employee_id = row.integer("employee_id");
    d.name = row.text("name");
    d.relation = row["relation"].isNull() ? std::string("child") : row.text("relation");
    d.gender = optionalTrimmedText(row["gender"]);
    d.birth_date = optionalTrimmedText(row["birth_date"]);
    d.id_number = optionalTrimmedText(row["id_number"]);
    d.id_expiry = optionalTrimmedText(row["id_expiry"]);
    d.insured = toBoolOrFalse(row["insured"]);
    d.notes = optionalTrimmedText(row["notes"]);
    return d;
}

ValueMap dependentToMap(const Dependent& d) {
    return {{"employee_id", d.employee_id}, {"name", d.name},         {"relation", d.relation},
            {"gender", d.gender},           {"birth_date", d.birth_date}, {"id_number", d.id_number},
            {"id_expiry", d.id_expiry},     {"insured", std::int64_t{d.insured ? 1 : 0}}, {"notes", d.notes}};
}

// ---- Custody ----

CustodyItem custodyItemFromRow(const Row& row) {
    CustodyItem c;
    c.id = optionalId(row["id"]);
    c.employee_id = row.integer("employee_id");
    c.asset_id = optionalId(row["asset_id"]);
    c.description = row.text("description");
    c.serial = optionalTrimmedText(row["serial"]);
    c.value = row.number("value");
    c.given_date = row.text("given_date");
    c.returned_date = optionalTrimmedText(row["returned_date"]);
    c.notes = optionalTrimmedText(row["notes"]);
    return c;
}

ValueMap custodyItemToMap(const CustodyItem& c) {
    return {{"employee_id", c.employee_id}, {"asset_id", c.asset_id},     {"description", c.description},
            {"serial", c.serial},           {"value", c.value},           {"given_date", c.given_date},
            {"returned_date", c.returned_date}, {"notes", c.notes}};
}

// ---- Contacts ----

const CodeTable& contactKinds() {
    static const CodeTable kinds{{"mobile", "جوال"},         {"whatsapp", "واتساب"},    {"phone", "هاتف ثابت"},
                                 {"email", "بريد إلكتروني"}, {"home", "هاتف في بلده"}, {"relative", "قريب للطوارئ"}};
    return kinds;
}

EmployeeContact employeeContactFromRow(const Row& row) {
    EmployeeContact c;
    c.id = optionalId(row["id"]);
    c.employee_id = row.integer("employee_id");
    c.kind = row["kind"].isNull() || row.text("kind").empty() ? std::string("mobile") : row.text("kind");
    c.value = row.text("value");
    c.label = row["label"].isNull() ? std::nullopt : std::optional<std::string>(row.text("label"));
    c.primary = row.integer("is_primary") == 1;
    return c;
}

ValueMap employeeContactToMap(const EmployeeContact& c) {
    return {{"employee_id", c.employee_id},
            {"kind", c.kind},
            {"value", std::string(utf8::trim(c.value))},
            {"label", trimmedOrNone(c.label)},
            {"is_primary", std::int64_t{c.primary ? 1 : 0}}};
}

bool isValidContactNumber(std::string_view value) {
    std::size_t digits = 0;
    std::size_t pos = 0;
    while (pos < value.size()) {
        const char32_t cp = utf8::next(value, pos);
        if (cp == '-' || cp == '(' || cp == ')' || cp == '+' || utf8::isSpace(cp)) continue;
        if ((cp >= '0' && cp <= '9') || (cp >= 0x0660 && cp <= 0x0669)) {
            ++digits;
            continue;
        }
        return false;
    }
    return digits >= 6 && digits <= 16;
}

bool isValidContactEmail(std::string_view value) {
    // One "@" with something before it, and after it a part holding a "." with something on both sides;
    // no blank anywhere.
    std::size_t pos = 0;
    while (pos < value.size())
        if (utf8::isSpace(utf8::next(value, pos))) return false;
    const auto at = value.find('@');
    if (at == std::string_view::npos || at == 0 || value.find('@', at + 1) != std::string_view::npos) return false;
    const std::string_view domain = value.substr(at + 1);
    const auto dot = domain.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

// ---- Service ----

EmployeeRecordsService::EmployeeRecordsService(HrContext context) : context_(std::move(context)) { context_.db(); }

std::vector<EmployeeDocument> EmployeeRecordsService::listEmployeeDocuments(std::int64_t employeeId) {
    std::vector<EmployeeDocument> list;
    for (const Row& row : db().query("SELECT d.*, (SELECT COUNT(*) FROM hr_files f WHERE f.owner_type = 'doc' AND f.owner_id = d.id) "
                                     "AS files FROM hr_documents d WHERE d.employee_id = ? ORDER BY d.expiry_date, d.id",
                                     {employeeId}))
        list.push_back(employeeDocumentFromRow(row));
    return list;
}

std::int64_t EmployeeRecordsService::saveEmployeeDocument(EmployeeDocument& document) {
    context_.requireRight("hr.employees");
    EmployeeDocument d = document;
    d.number = trimmedOrNone(d.number);
    d.issue_date = parseRequiredDate(d.issue_date, "تاريخ الإصدار");
    d.expiry_date = parseRequiredDate(d.expiry_date, "تاريخ الانتهاء");
    if (d.issue_date && d.expiry_date && *d.expiry_date < *d.issue_date)
        throw ValidationError(std::string(kDocumentExpiryBeforeIssue));
    const bool isNew = !hasId(d.id);
    // The row, the card's expiry and the audit row stand or fall together: a card that cannot be moved leaves
    // no document behind that says it was.
    const std::int64_t id = db().transaction([&] {
        const std::int64_t saved = saveHrTableRow(db(), HrTable::documents, employeeDocumentToMap(d), isNew ? std::nullopt : d.id);
        if (d.employee_id && !d.dependent_id && d.expiry_date) {
            if (const std::optional<std::string> column = cardExpiryColumn(d.kind)) {
                // The column name comes from cardExpiryColumn's two constants only.
                db().execute("UPDATE hr_employees SET " + *column + " = ? WHERE id = ? AND (" + *column + " IS NULL OR " + *column + " < ?)",
                             {*d.expiry_date, *d.employee_id, *d.expiry_date});
            }
        }
        context_.writeAudit(isNew ? "create" : "update", "hr_document", saved, d.kind);
        return saved;
    });
    d.id = id;
    document = d;
    return id;
}

void EmployeeRecordsService::deleteEmployeeDocument(std::int64_t id) {
    context_.requireRight("hr.employees");
    db().transaction([&] {
        db().execute("DELETE FROM hr_files WHERE owner_type = 'doc' AND owner_id = ?", {id});
        db().execute("DELETE FROM hr_documents WHERE id = ?", {id});
        context_.writeAudit("delete", "hr_document", id, "");
    });
}

std::vector<Dependent> EmployeeRecordsService::listDependents(std::int64_t employeeId) {
    std::vector<Dependent> list;
    for (const Row& row : db().query("SELECT * FROM hr_dependents WHERE employee_id = ? ORDER BY id", {employeeId}))
        list.push_back(dependentFromRow(row));
    return list;
}

std::int64_t EmployeeRecordsService::saveDependent(Dependent& dependent) {
    context_.requireRight("hr.employees");
    Dependent d = dependent;
    d.name = std::string(utf8::trim(d.name));
    if (d.name.empty()) throw ValidationError(std::string(kDependentNameRequired));
    d.birth_date = parseRequiredDate(d.birth_date, "تاريخ الميلاد");
    d.id_expiry = parseRequiredDate(d.id_expiry, "انتهاء الهوية");
    if (d.id_number) {
        d.id_number = trimmedOrNone(normalizeHrIdentifier(*d.id_number));
    }
    const std::int64_t id = saveHrTableRow(db(), HrTable::dependents, dependentToMap(d), hasId(d.id) ? d.id : std::nullopt);
    d.id = id;
    dependent = d;
    return id;
}

void EmployeeRecordsService::deleteDependent(std::int64_t id) {
    context_.requireRight("hr.employees");
    // His documents go with him, as the confirmation says: left behind they would count as the employee's
    // own papers (his iqama would move the employee's card, his insurance cover the employee).
    db().transaction([&] {
        const Rows rows = db().query("SELECT name FROM hr_dependents WHERE id = ?", {id});
        if (rows.empty()) return;
        db().execute("DELETE FROM hr_files WHERE owner_type = 'doc' AND owner_id IN (SELECT id FROM hr_documents WHERE dependent_id = ?)", {id});
        db().execute("DELETE FROM hr_documents WHERE dependent_id = ?", {id});
        db().execute("DELETE FROM hr_dependents WHERE id = ?", {id});
        context_.writeAudit("delete", "hr_dependent", id, rows.front().text("name"));
    });
}

std::vector<CustodyItem> EmployeeRecordsService::listCustodyItems(std::int64_t employeeId) {
    std::vector<CustodyItem> list;
    for (const Row& row : db().query("SELECT * FROM hr_custody WHERE employee_id = ? ORDER BY given_date DESC, id DESC", {employeeId}))
        list.push_back(custodyItemFromRow(row));
    return list;
}

std::int64_t EmployeeRecordsService::saveCustodyItem(CustodyItem& item) {
    context_.requireRight("hr.employees");
    CustodyItem c = item;
    c.description = std::string(utf8::trim(c.description));
    if (c.description.empty()) throw ValidationError(std::string(kCustodyDescriptionRequired));
    const std::optional<std::string> given = parseRequiredDate(std::optional<std::string>(c.given_date), "تاريخ التسليم");
    c.given_date = given ? *given : context_.today();
    c.returned_date = parseRequiredDate(c.returned_date, "تاريخ الإرجاع");
    const bool isNew = !hasId(c.id);
    const std::int64_t id = db().transaction([&] {
        const std::int64_t saved = saveHrTableRow(db(), HrTable::custody, custodyItemToMap(c), isNew ? std::nullopt : c.id);
        context_.writeAudit(isNew ? "create" : "update", "hr_custody", saved, c.description);
        return saved;
    });
    c.id = id;
    item = c;
    return id;
}

void EmployeeRecordsService::deleteCustodyItem(std::int64_t id) {
    context_.requireRight("hr.employees");
    db().transaction([&] {
        db().execute("DELETE FROM hr_custody WHERE id = ?", {id});
        context_.writeAudit("delete", "hr_custody", id, "");
    });
}

IdNames EmployeeRecordsService::assetChoices() {
    IdNames choices;
    for (const Row& row : db().query("SELECT id, code, name FROM assets ORDER BY code"))
        choices.emplace_back(row.integer("id"), row.text("code") + " — " + row.text("name"));
    return choices;
}

std::vector<EmployeeContact> EmployeeRecordsService::listEmployeeContacts(std::int64_t employeeId) {
    std::vector<EmployeeContact> list;
    for (const Row& row : db().query("SELECT * FROM hr_contacts WHERE employee_id = ? ORDER BY is_primary DESC, kind, id", {employeeId}))
        list.push_back(employeeContactFromRow(row));
    return list;
}

std::int64_t EmployeeRecordsService::saveEmployeeContact(EmployeeContact& contact) {
    context_.requireRight("hr.employees");
    EmployeeContact c = contact;
    c.value = std::string(utf8::trim(c.value));
    if (c.value.empty()) throw ValidationError(std::string(kContactValueRequired));
    if (c.kind == "email") {
        if (!isValidContactEmail(c.value)) throw ValidationError(std::string(kContactEmailInvalid));
    } else if (!isValidContactNumber(c.value)) {
        throw ValidationError(std::string(kContactNumberInvalid) + c.value);
    }
    const std::int64_t id = db().transaction([&] {
        if (c.primary)
            db().execute("UPDATE hr_contacts SET is_primary = 0 WHERE employee_id = ? AND kind = ? AND id <> ?",
                         {c.employee_id, c.kind, c.id.value_or(0)});
        return saveHrTableRow(db(), HrTable::contacts, employeeContactToMap(c), hasId(c.id) ? c.id : std::nullopt);
    });
    c.id = id;
    contact = c;
    return id;
}

void EmployeeRecordsService::deleteEmployeeContact(std::int64_t id) {
    context_.requireRight("hr.employees");
    db().execute("DELETE FROM hr_contacts WHERE id = ?", {id});
}

}  // namespace tesvar
