/*
 * Turns the rows kept for one employee into table cells for his documents, dependents, custody,
 * probation and contacts tabs, and turns what is typed in their editors back into records to save.
 * Each fetch reads through a service and returns the data without storing it; the row builders and
 * probation texts work on the data the state holds, so a fetched result must be put there before
 * they show it. The methods that build a record to save start from an existing or blank record and
 * lay the typed text over it. Saves and deletes go straight to the services, and nothing here
 * catches what they throw.
 */
#include "hr/file/file_tab_states.h"

#include <algorithm>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

// The English of an HR word: its "hr|" reading when the tables give one (إقامة is an iqama here, not a stay).
std::string hrEnglish(const std::string& arabic) {
    // The prefix only selects an HR reading in the translation tables. An answer equal to the key
    // counts as "no such reading", and the word is then looked up without the prefix, so "hr|" is
    // never shown to the user.
    const std::string key = "hr|" + arabic;
    const std::string english = translateToEnglish(key);
    return english != key ? english : translateToEnglish(arabic);
}

// The first entry with this code wins. A code the table does not know is shown as it is stored,
// untranslated, so an unexpected value stays visible in the row instead of leaving an empty cell.
std::string fileLabelOf(const CodeTable& table, const std::string& code, bool english) {
    for (const auto& [c, label] : table)
        if (c == code) return english ? hrEnglish(label) : label;
    return code;
}

// For fixed Arabic words that come from no code table; it takes the same HR reading first as the
// labels do.
std::string translated(const std::string& arabic, bool english) { return english ? hrEnglish(arabic) : arabic; }

// The date, its warning colour and the cell's flag go together: the flag is set exactly when
// expiryColor gives a colour for that date as of today.
HrCell expiryCell(const std::optional<std::string>& date, const std::string& today) {
    const std::optional<std::string> color = expiryColor(date, today);
    return {textOrDash(date), color, color.has_value()};
}

std::string countOrDash(std::int64_t n) { return n == 0 ? std::string("—") : std::to_string(n); }

// A number as typed back into its field: empty for 0, no decimals for a whole number.
std::string plainNumber(double value) {
    if (value == 0) return {};
    std::string text = formatNumberTrimmed(value);
    // Grouping commas are taken out because this text goes into an editable field: "1,250.5"
    // becomes "1250.5".
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text;
}

}  // namespace

// ---- Documents ----

DocumentsTabState::DocumentsTabState(HrContext context, std::int64_t employeeId)
    : context_(std::move(context)), employeeId_(employeeId) {}

// The dependents are read along with the documents because a document holds only a dependent's id,
// and rows() needs the list to find his name. As the service throws without an open database, so
// does this call.
DocumentsTabData DocumentsTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    EmployeeRecordsService service(context);
    return {service.listEmployeeDocuments(employeeId), service.listDependents(employeeId)};
}

// The dependent id is left unset, which means the document is the employee's own; rows() reads it
// the same way. The kind starts as the record's default, "iqama".
EmployeeDocument DocumentsTabState::newDocument() const {
    EmployeeDocument d;
    d.employee_id = employeeId_;
    return d;
}

// Built once and shared by reference. The order here is the order in which rows() lays out its
// cells, so a column added or moved must change in both places.
const std::vector<std::string>& DocumentsTabState::headers() {
    static const std::vector<std::string> h{"النوع", "الرقم", "لمن", "الإصدار", "الانتهاء", "مرفقات"};
    return h;
}

std::vector<HrCellRow> DocumentsTabState::rows(bool english) const {
    const std::string today = context_.today();
    std::vector<HrCellRow> rows;
    for (const EmployeeDocument& d : data_.documents) {
        std::string whom = translated("الموظف", english);
        // A document with a dependent id is never labelled as the employee's: the text falls to a
        // dash first and becomes a name only if the dependent is in the loaded list. Both ids are
        // optionals, but this one is known to be set here, so a dependent without an id cannot
        // match.
        if (d.dependent_id) {
            whom = "—";
            for (const Dependent& dep : data_.dependents)
                if (dep.id == d.dependent_id) whom = dep.name;
        }
        rows.push_back({{fileLabelOf(documentKinds(), d.kind, english)},
                        {textOrDash(d.number)},
                        {whom},
                        {textOrDash(d.issue_date)},
                        expiryCell(d.expiry_date, today),
                        {countOrDash(d.files)}});
    }
    return rows;
}

DocumentEditorState::DocumentEditorState(HrContext context, EmployeeDocument document, std::vector<Dependent> dependents)
    : context_(std::move(context)), document_(std::move(document)), dependents_(std::move(dependents)) {
    // Reads the member document_, since the parameter of nearly the same name has already been
    // moved from. The values are placed by position, so their order must follow the fields of the
    // typed struct.
    typed = {document_.number.value_or(""),     document_.issuer.value_or(""),      document_.grade.value_or(""),
             document_.issue_date.value_or(""), document_.expiry_date.value_or(""), document_.notes.value_or("")};
}

// Starts from a copy of the held document, so its id, owner, kind and number of attachments
// survive and only the six typed texts are replaced. The state itself does not change until
// saved() is called with the stored record.
EmployeeDocument DocumentEditorState::documentToSave() const {
    EmployeeDocument d = document_;
    d.number = trimmedOrNull(typed.number);
    d.issuer = trimmedOrNull(typed.issuer);
    d.grade = trimmedOrNull(typed.grade);
    d.issue_date = trimmedOrNull(typed.issueDate);
    d.expiry_date = trimmedOrNull(typed.expiryDate);
    d.notes = trimmedOrNull(typed.notes);
    return d;
}

// Must be given the record that save() filled in. It then carries the id the service put there, so
// the next documentToSave() goes out with that id and not as another new document. The typed texts
// are left as they are.
void DocumentEditorState::saved(const EmployeeDocument& stored) {
    document_ = stored;
    saved_ = true;
}

// ---- Dependents ----

DependentsTabState::DependentsTabState(HrContext context, std::int64_t employeeId)
    : context_(std::move(context)), employeeId_(employeeId) {}

std::vector<Dependent> DependentsTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    return EmployeeRecordsService(context).listDependents(employeeId);
}

Dependent DependentsTabState::newDependent() const {
    Dependent d;
    d.employee_id = employeeId_;
    return d;
}

// Same order as the cells in rows().
const std::vector<std::string>& DependentsTabState::headers() {
    static const std::vector<std::string> h{"الاسم", "الصلة", "الميلاد", "الهوية", "انتهاء الإقامة", "تأمين"};
    return h;
}

std::vector<HrCellRow> DependentsTabState::rows(bool english) const {
    const std::string today = context_.today();
    std::vector<HrCellRow> rows;
    for (const Dependent& d : dependents_)
        rows.push_back({{d.name},
                        {fileLabelOf(dependentRelations(), d.relation, english)},
                        {textOrDash(d.birth_date)},
                        {textOrDash(d.id_number)},
                        expiryCell(d.id_expiry, today),
                        {d.insured ? "✓" : "—"}});
    return rows;
}

// The question mentions the documents because deleting a dependent also deletes his documents and
// their attachments.
std::string DependentsTabState::deleteQuestion(const Dependent& dependent) { return "حذف «" + dependent.name + "» ووثائقه؟"; }

// The record comes in by value, so the caller's copy is untouched if the save is later refused.
// Its id, employee, relation and insured mark are passed on as they came.
Dependent DependentsTabState::dependentToSave(Dependent d, const Typed& typed) {
    d.name = std::string(utf8::trim(typed.name));
    d.birth_date = trimmedOrNull(typed.birthDate);
    d.id_number = trimmedOrNull(typed.idNumber);
    d.id_expiry = trimmedOrNull(typed.idExpiry);
    d.notes = trimmedOrNull(typed.notes);
    // A new dependent already starts with "m", but a stored row may have no gender at all; such a
    // row gets "m" the next time it is saved.
    if (!d.gender) d.gender = "m";
    return d;
}

// ---- Custody ----

CustodyTabState::CustodyTabState(HrContext context, std::int64_t employeeId) : context_(std::move(context)), employeeId_(employeeId) {}

CustodyTabData CustodyTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    EmployeeRecordsService service(context);
    return {service.listCustodyItems(employeeId), service.assetChoices()};
}

// A new item is handed over today unless the user types another date, and has no return date, so
// it counts as unreturned from the start.
CustodyItem CustodyTabState::newItem() const {
    CustodyItem c;
    c.employee_id = employeeId_;
    c.given_date = context_.today();
    return c;
}

int CustodyTabState::unreturnedCount() const {
    return static_cast<int>(std::count_if(data_.items.begin(), data_.items.end(), [](const CustodyItem& c) { return c.unreturned(); }));
}

// No value, rather than a line with a zero, when everything has been returned, so the caller can
// leave the line out.
std::optional<std::string> CustodyTabState::unreturnedLine() const {
    const int n = unreturnedCount();
    if (n == 0) return std::nullopt;
    return std::to_string(n) + " عهدة لم تُرجع — تمنع المخالصة";
}

const std::vector<std::string>& CustodyTabState::headers() {
    static const std::vector<std::string> h{"الوصف", "التسلسلي", "القيمة", "التسليم", "الإرجاع"};
    return h;
}

std::vector<HrCellRow> CustodyTabState::rows() const {
    std::vector<HrCellRow> rows;
    for (const CustodyItem& c : data_.items) {
        // The return date may be dereferenced only because unreturned() is false for a date that
        // is set and not empty. An item still in his hands shows a text in the expiring-soon
        // colour instead of a date.
        HrCell returned = c.unreturned() ? HrCell{"لدى الموظف", std::string(kExpiringSoonColor), false} : HrCell{*c.returned_date};
        rows.push_back({{c.description}, {textOrDash(c.serial)}, {formatAmountOrDash(c.value)}, {c.given_date}, returned});
    }
    return rows;
}

// Choices read "code — name", and only the name is wanted: "A-12 — Laptop" gives "Laptop". The
// separator's length is counted in bytes, as substr does, because the dash takes more than one
// byte in UTF-8. An id that is not among the choices gives an empty text.
std::string CustodyTabState::assetName(std::int64_t assetId) const {
    const std::optional<std::string> text = nameOf(data_.assets, assetId);
    if (!text) return {};
    const auto cut = text->rfind(" — ");
    return cut == std::string::npos ? *text : text->substr(cut + std::string(" — ").size());
}

// The reverse of itemToSave(): unset optionals become empty fields and a value of 0 becomes an
// empty field too.
CustodyTabState::Typed CustodyTabState::typedFor(const CustodyItem& c) const {
    Typed t;
    t.asset = c.asset_id;
    t.description = c.description;
    t.serial = c.serial.value_or("");
    t.value = plainNumber(c.value);
    t.givenDate = c.given_date;
    t.returnedDate = c.returned_date.value_or("");
    t.notes = c.notes.value_or("");
    return t;
}

void CustodyTabState::chooseAsset(Typed& typed, std::optional<std::int64_t> asset) const {
    typed.asset = asset;
    // The asset's name only fills a blank description. Text that is already there stays, whether
    // typed by hand or filled in by an earlier choice, and clearing the asset leaves the
    // description alone.
    if (asset && utf8::trim(typed.description).empty()) typed.description = assetName(*asset);
}

CustodyItem CustodyTabState::itemToSave(CustodyItem c, const Typed& typed) {
    c.asset_id = typed.asset;
    c.description = std::string(utf8::trim(typed.description));
    c.serial = trimmedOrNull(typed.serial);
    // plainNumber() shows 0 as an empty field, so an item opened and saved unchanged relies on
    // empty text being read back as 0.
    c.value = toDoubleOrZero(std::string(utf8::trim(typed.value)));
    c.given_date = std::string(utf8::trim(typed.givenDate));
    c.returned_date = trimmedOrNull(typed.returnedDate);
    c.notes = trimmedOrNull(typed.notes);
    return c;
}

// ---- Probation ----

ProbationTabState::ProbationTabState(HrContext context, std::int64_t employeeId) : context_(std::move(context)), employeeId_(employeeId) {}

// The reviews are those of the employee, not of one contract, which is why confirmed() has to
// compare contract ids.
ProbationTabData ProbationTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    ProbationTabData data;
    data.contract = ContractService(context).activeContractOf(employeeId);
    data.reviews = ProbationService(context).listProbationReviews(employeeId);
    return data;
}

std::optional<std::string> ProbationTabState::lastDay() const {
    if (!data_.contract) return std::nullopt;
    return probationLastDay(*data_.contract);
}

// Only a "confirm" review of the contract now active counts. A confirmation given under an earlier
// contract still appears in the table but does not settle the present probation.
bool ProbationTabState::confirmed() const {
    if (!data_.contract) return false;
    return std::any_of(data_.reviews.begin(), data_.reviews.end(), [&](const ProbationReview& r) {
        return r.contract_id == data_.contract->id && r.decision == "confirm";
    });
}

std::optional<std::string> ProbationTabState::stateText() const {
    if (!data_.contract) return std::nullopt;
    const EmploymentContract& c = *data_.contract;
    // The order of the checks decides the text: no probation at all comes first, then a
    // confirmation, and the days are counted only for a period still open. A confirmed employee
    // therefore never reads as overdue, however long ago the period ended.
    if (c.probation_days + c.probation_ext == 0) return std::string(kProbationNone);
    if (confirmed()) return std::string("ثُبِّت");
    const std::optional<std::string> last = lastDay();
    // A period whose start cannot be read has no last day to count to.
    if (!last) return std::string(kContractStartInvalid);
    const std::int64_t left = daysBetweenDates(context_.today(), *last).value_or(0);
    // The last day itself still belongs to the period. With the last day on the 25th, the 10th
    // gives 15 days left, the 25th gives 0, and the 26th gives -1 and the text for a period that
    // ran out unreviewed.
    if (left < 0) return std::string("انقضت دون تقييم");
    return "باقٍ " + std::to_string(left) + " يوماً";
}

bool ProbationTabState::stateAmber() const {
    if (!data_.contract || confirmed()) return false;
    const std::optional<std::string> last = lastDay();
    if (!last) return false;
    // Amber from 15 days before the last day, and it stays on after that day because the count
    // turns negative. With the last day on the 25th, the 9th gives 16 and no colour, the 10th
    // gives 15 and amber.
    return daysBetweenDates(context_.today(), *last).value_or(0) <= 15;
}

// A review needs an active contract, the hr.employees right and a last day that can be worked out.
bool ProbationTabState::canReview() const { return data_.contract && context_.allowed("hr.employees") && lastDay().has_value(); }

std::vector<ProbationFact> ProbationTabState::facts() const {
    if (!data_.contract) return {};
    const EmploymentContract& c = *data_.contract;
    std::vector<ProbationFact> facts{{"العقد", textOrDash(c.doc_no)},
                                     {"بداية العقد", c.start_date},
                                     {"أيام التجربة", std::to_string(c.probation_days)},
                                     {"التمديد", std::to_string(c.probation_ext)},
                                     {"آخر يوم فيها", lastDay().value_or("—")},
                                     {"الحال", stateText().value_or("—")}};
    // Colours the last entry, so the state must remain at the end of the list above.
    if (stateAmber()) facts.back().color = std::string(kExpiringSoonColor);
    return facts;
}

const std::vector<std::string>& ProbationTabState::headers() {
    static const std::vector<std::string> h{"التاريخ", "القرار", "التمديد", "الدرجة", "ملاحظات"};
    return h;
}

std::vector<HrCellRow> ProbationTabState::rows(bool english) const {
    std::vector<HrCellRow> rows;
    for (const ProbationReview& r : data_.reviews)
        rows.push_back({{r.review_date},
                        {fileLabelOf(probationDecisions(), r.decision, english)},
                        {countOrDash(r.extend_days)},
                        {r.score ? formatNumberTrimmed(*r.score) : std::string("—")},
                        {textOrDash(r.notes)}});
    return rows;
}

ProbationReviewState::ProbationReviewState(HrContext context, std::int64_t employeeId, const EmploymentContract& contract)
    : context_(std::move(context)), employeeId_(employeeId), contract_(contract) {
    typed.date = context_.today();
}

// Without the hr.contracts right, "confirm" is the one decision offered. setDecision() applies the
// same rule to what is chosen, so the two must change together.
CodeTable ProbationReviewState::decisions() const {
    CodeTable offered;
    for (const auto& pair : probationDecisions())
        if (pair.first == "confirm" || context_.allowed("hr.contracts")) offered.push_back(pair);
    return offered;
}

void ProbationReviewState::setDecision(const std::optional<std::string>& decision) {
    // A missing or empty choice counts as "confirm".
    std::string chosen = decision && !decision->empty() ? *decision : std::string("confirm");
    // A decision the user may not record is never taken, whatever the view offers.
    if (chosen != "confirm" && !context_.allowed("hr.contracts")) chosen = "confirm";
    decision_ = chosen;
}

std::string ProbationReviewState::extendHelp() const {
    return "المتاح " + std::to_string(availableProbationExtension(contract_)) + " يوماً — والتمديد باتفاقٍ مكتوب";
}

ProbationReview ProbationReviewState::reviewToSave() const {
    ProbationReview r;
    r.employee_id = employeeId_;
    r.contract_id = contract_.id;
    r.review_date = std::string(utf8::trim(typed.date));
    r.decision = decision_;
    r.extend_days = toIntOrZero(std::string(utf8::trim(typed.days)));
    const std::string score(utf8::trim(typed.score));
    // An empty field leaves the score unset, which keeps "not scored" apart from a score of 0 in
    // the reviews table.
    if (!score.empty()) r.score = toDoubleOrZero(score);
    r.notes = trimmedOrNull(typed.notes);
    // The review is recorded under the user of this state's context, not one typed in the form.
    r.user_id = context_.userId;
    return r;
}

// ---- Contacts and proofs ----

ContactsProofsTabState::ContactsProofsTabState(HrContext context, Employee employee)
    : context_(std::move(context)), employee_(std::move(employee)) {}

ContactsProofsData ContactsProofsTabState::fetch(const HrContext& context, std::int64_t employeeId) {
    EmployeeRecordsService service(context);
    return {service.listEmployeeContacts(employeeId), service.listEmployeeDocuments(employeeId)};
}

// These cells come from the employee card held by the state, not from the fetched documents, so
// they can be shown before any fetch. Only the two expiry dates carry a colour, judged against the
// same "today".
std::vector<ProbationFact> ContactsProofsTabState::identityCells() const {
    const Employee& e = employee_;
    const std::string today = context_.today();
    return {{codeLabel(idKindLabels(), e.id_type), textOrDash(e.id_number)},
            {"انتهاء الهوية", textOrDash(e.id_expiry), expiryColor(e.id_expiry, today)},
            {"الجواز", textOrDash(e.passport_no)},
            {"انتهاء الجواز", textOrDash(e.passport_expiry), expiryColor(e.passport_expiry, today)},
            {"رقم الحدود", textOrDash(e.border_no)},
            {"الجنسية", isSaudiEmployee(e) ? std::string("سعودي") : e.nationality},
            {"تاريخ الميلاد", textOrDash(e.birth_date)}};
}

std::vector<ProbationFact> ContactsProofsTabState::cardContactCells() const {
    const Employee& e = employee_;
    return {{"الجوال", textOrDash(e.mobile)},
            {"البريد", textOrDash(e.email)},
            {"جهة الطوارئ", textOrDash(e.emergency_name)},
            {"هاتف الطوارئ", textOrDash(e.emergency_phone)},
            {"العنوان", textOrDash(e.address)}};
}

const std::vector<std::string>& ContactsProofsTabState::documentHeaders() {
    static const std::vector<std::string> h{"الوثيقة", "الرقم", "الإصدار", "الانتهاء", "مرفقات"};
    return h;
}

std::vector<HrCellRow> ContactsProofsTabState::documentRows(bool english) const {
    const std::string today = context_.today();
    std::vector<HrCellRow> rows;
    for (const EmployeeDocument& d : data_.documents)
        rows.push_back({{fileLabelOf(documentKinds(), d.kind, english)},
                        {textOrDash(d.number)},
                        {textOrDash(d.issue_date)},
                        expiryCell(d.expiry_date, today),
                        {countOrDash(d.files)}});
    return rows;
}

const std::vector<std::string>& ContactsProofsTabState::contactHeaders() {
    static const std::vector<std::string> h{"النوع", "الرقم", "الوصف", "أساسي"};
    return h;
}

std::vector<HrCellRow> ContactsProofsTabState::contactRows(bool english) const {
    std::vector<HrCellRow> rows;
    for (const EmployeeContact& c : data_.contacts)
        rows.push_back({{fileLabelOf(contactKinds(), c.kind, english)}, {c.value}, {textOrDash(c.label)}, {c.primary ? "✓" : ""}});
    return rows;
}

EmployeeContact ContactsProofsTabState::newContact() const {
    EmployeeContact c;
    c.employee_id = employee_.id.value_or(0);
    // The first contact entered is proposed as primary, later ones are not. This looks at the
    // loaded list, so the contacts must have been fetched; before that each new contact would be
    // proposed as primary.
    c.primary = data_.contacts.empty();
    return c;
}

void DocumentsTabState::remove(const HrContext& context, std::int64_t documentId) {
    EmployeeRecordsService(context).deleteEmployeeDocument(documentId);
}

// The record is taken by reference because the service writes the new id into it; the caller hands
// that same record to saved() afterwards.
void DocumentEditorState::save(const HrContext& context, EmployeeDocument& document) {
    EmployeeRecordsService(context).saveEmployeeDocument(document);
}

void DependentsTabState::save(const HrContext& context, Dependent& dependent) { EmployeeRecordsService(context).saveDependent(dependent); }

void DependentsTabState::remove(const HrContext& context, std::int64_t dependentId) {
    EmployeeRecordsService(context).deleteDependent(dependentId);
}

void CustodyTabState::save(const HrContext& context, CustodyItem& item) { EmployeeRecordsService(context).saveCustodyItem(item); }

void CustodyTabState::remove(const HrContext& context, std::int64_t itemId) { EmployeeRecordsService(context).deleteCustodyItem(itemId); }

// Returns true for a decision other than "confirm", the kind decisions() offers only with the
// hr.contracts right. The answer comes after the service has returned, so a save that throws gives
// none.
bool ProbationReviewState::record(const HrContext& context, ProbationReview& review) {
    ProbationService(context).recordProbationReview(review);
    return review.decision != "confirm";
}

void ContactsProofsTabState::saveContact(const HrContext& context, EmployeeContact& contact) {
    EmployeeRecordsService(context).saveEmployeeContact(contact);
}

void ContactsProofsTabState::removeContact(const HrContext& context, std::int64_t contactId) {
    EmployeeRecordsService(context).deleteEmployeeContact(contactId);
}

}  // namespace tesvar
