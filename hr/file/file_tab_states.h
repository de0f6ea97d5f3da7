#pragma once
// The states behind the employee file's tabs «الوثائق», «المعالون», «العُهد», «التجربة» and «التواصل
// والإثباتات» and their dialogs: what each shows (cells with their colours), which actions the user's rights
// allow, the defaults of a new row and the typed form a save reads. No widgets; the views draw these and run
// the services on a worker. Every write the services do re-tests the right itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/contracts/employment_contract.h"
#include "hr/file/employee_records.h"
#include "hr/file/probation.h"
#include "hr/organisation/hr_settings_state.h"

namespace tesvar {

// ---- Documents ----

struct DocumentsTabData {
    std::vector<EmployeeDocument> documents;
    std::vector<Dependent> dependents;
};

class DocumentsTabState {
public:
    DocumentsTabState(HrContext context, std::int64_t employeeId);
    // The writes of the tab, run on a worker over a copy of the context; the service tests the rights again.
    static void remove(const HrContext& context, std::int64_t documentId);
    static DocumentsTabData fetch(const HrContext& context, std::int64_t employeeId);
    void apply(DocumentsTabData data) { data_ = std::move(data); }
    const DocumentsTabData& data() const { return data_; }
    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }

    bool mayEdit() const { return context_.allowed("hr.employees"); }
    EmployeeDocument newDocument() const;
    // "النوع", "الرقم", "لمن", "الإصدار", "الانتهاء", "مرفقات".
    static const std::vector<std::string>& headers();
    std::vector<HrCellRow> rows(bool english) const;
    static constexpr const char* kDeleteQuestion = "حذف الوثيقة ومرفقاتها؟";

private:
    HrContext context_;
    std::int64_t employeeId_;
    DocumentsTabData data_;
};

class DocumentEditorState {
public:
    DocumentEditorState(HrContext context, EmployeeDocument document, std::vector<Dependent> dependents);
    // Saves the document (its id set on a new one), on a worker over a copy of the context.
    static void save(const HrContext& context, EmployeeDocument& document);

    EmployeeDocument& document() { return document_; }
    const EmployeeDocument& document() const { return document_; }
    const std::vector<Dependent>& dependents() const { return dependents_; }
    bool mayEdit() const { return context_.allowed("hr.employees"); }
    bool isNew() const { return !document_.id || *document_.id == 0; }
    std::string title() const { return isNew() ? "وثيقة جديدة" : "وثيقة"; }
    bool showsWhom() const { return !dependents_.empty(); }
    std::optional<std::string> gradeLabel() const { return documentGradeLabel(document_.kind); }
    bool showsCardHint() const { return documentMovesCard(document_.kind); }
    void setKind(const std::optional<std::string>& kind) { document_.kind = kind && !kind->empty() ? *kind : "other"; }

    struct Typed {
        std::string number, issuer, grade, issueDate, expiryDate, notes;
    };
    Typed typed;
    // The document with the typed texts taken in (trimmed, none when empty).
    EmployeeDocument documentToSave() const;
    // After a successful save: the id taken, "saved" set.
    void saved(const EmployeeDocument& stored);
    bool wasSaved() const { return saved_; }

    static constexpr const char* kCardHint = "أحدثُ وثيقةٍ من هذا النوع تُحدِّث تاريخ الانتهاء في بطاقة الموظف.";
    static constexpr const char* kSaveFirst = "احفظ الوثيقة ثمّ أرفق صورتها";
    static constexpr const char* kSavedNew = "حُفظت الوثيقة — أرفق صورتها إن شئت";

private:
    HrContext context_;
    EmployeeDocument document_;
    std::vector<Dependent> dependents_;
    bool saved_ = false;
};

// ---- Dependents ----

class DependentsTabState {
public:
    DependentsTabState(HrContext context, std::int64_t employeeId);
    // The writes of the tab, run on a worker over a copy of the context; the service tests the rights again.
    static void save(const HrContext& context, Dependent& dependent);
    static void remove(const HrContext& context, std::int64_t dependentId);
    static std::vector<Dependent> fetch(const HrContext& context, std::int64_t employeeId);
    void apply(std::vector<Dependent> list) { dependents_ = std::move(list); }
    const std::vector<Dependent>& dependents() const { return dependents_; }
    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }

    bool mayEdit() const { return context_.allowed("hr.employees"); }
    Dependent newDependent() const;
    // "الاسم", "الصلة", "الميلاد", "الهوية", "انتهاء الإقامة", "تأمين".
    static const std::vector<std::string>& headers();
    std::vector<HrCellRow> rows(bool english) const;
    // "حذف «name» ووثائقه؟"
    static std::string deleteQuestion(const Dependent& dependent);

    struct Typed {
        std::string name, birthDate, idNumber, idExpiry, notes;
    };
    // The dependent with the typed texts taken in.
    static Dependent dependentToSave(Dependent dependent, const Typed& typed);

private:
    HrContext context_;
    std::int64_t employeeId_;
    std::vector<Dependent> dependents_;
};

// ---- Custody ----

struct CustodyTabData {
    std::vector<CustodyItem> items;
    IdNames assets;
};

class CustodyTabState {
public:
    CustodyTabState(HrContext context, std::int64_t employeeId);
    // The writes of the tab, run on a worker over a copy of the context; the service tests the rights again.
    static void save(const HrContext& context, CustodyItem& item);
    static void remove(const HrContext& context, std::int64_t itemId);
    static CustodyTabData fetch(const HrContext& context, std::int64_t employeeId);
    void apply(CustodyTabData data) { data_ = std::move(data); }
    const CustodyTabData& data() const { return data_; }
    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }

    bool mayEdit() const { return context_.allowed("hr.employees"); }
    CustodyItem newItem() const;
    int unreturnedCount() const;
    // "{} عهدة لم تُرجع — تمنع المخالصة", none when every item is back.
    std::optional<std::string> unreturnedLine() const;
    // "الوصف", "التسلسلي", "القيمة", "التسليم", "الإرجاع".
    static const std::vector<std::string>& headers();
    std::vector<HrCellRow> rows() const;
    bool showsAssetRow() const { return !data_.assets.empty(); }
    // The asset's name: the part of its choice text after the last " — ".
    std::string assetName(std::int64_t assetId) const;

    struct Typed {
        std::optional<std::int64_t> asset;
        std::string description, serial, value, givenDate, returnedDate, notes;
    };
    Typed typedFor(const CustodyItem& item) const;
    // A choice of the asset row: the link set, and an empty description filled with the asset's name.
    void chooseAsset(Typed& typed, std::optional<std::int64_t> asset) const;
    static CustodyItem itemToSave(CustodyItem item, const Typed& typed);
    static std::string returnTitle(const CustodyItem& item) { return "إرجاع العهدة «" + item.description + "»"; }
    static std::string deleteQuestion(const CustodyItem& item) { return "حذف العهدة «" + item.description + "»؟"; }

private:
    HrContext context_;
    std::int64_t employeeId_;
    CustodyTabData data_;
};

// ---- Probation ----

struct ProbationTabData {
    std::optional<EmploymentContract> contract;
    std::vector<ProbationReview> reviews;
};

struct ProbationFact {
    std::string label;
    std::string value;
    std::optional<std::string> color = std::nullopt;
};

class ProbationTabState {
public:
    ProbationTabState(HrContext context, std::int64_t employeeId);
    static ProbationTabData fetch(const HrContext& context, std::int64_t employeeId);
    void apply(ProbationTabData data) {
        data_ = std::move(data);
        loaded_ = true;
    }
    bool loaded() const { return loaded_; }
    const ProbationTabData& data() const { return data_; }
    const HrContext& context() const { return context_; }
    std::int64_t employeeId() const { return employeeId_; }

    std::optional<std::string> lastDay() const;
    bool confirmed() const;
    // The state text: none without a contract.
    std::optional<std::string> stateText() const;
    bool stateAmber() const;
    bool canReview() const;
    // "العقد", "بداية العقد", "أيام التجربة", "التمديد", "آخر يوم فيها", "الحال".
    std::vector<ProbationFact> facts() const;
    // "التاريخ", "القرار", "التمديد", "الدرجة", "ملاحظات".
    static const std::vector<std::string>& headers();
    std::vector<HrCellRow> rows(bool english) const;

    static constexpr const char* kNoContract = "لا عقد سارٍ — الفترة التجريبية تتبع العقد";
    static constexpr const char* kNoReviews = "لا تقييمات بعد";

private:
    HrContext context_;
    std::int64_t employeeId_;
    ProbationTabData data_;
    bool loaded_ = false;
};

class ProbationReviewState {
public:
    ProbationReviewState(HrContext context, std::int64_t employeeId, const EmploymentContract& contract);
    // Records the review on a worker over a copy of the context; true when it changed the contract (an
    // extension or an ending, not a confirmation).
    static bool record(const HrContext& context, ProbationReview& review);

    // The decisions the user may record: "تثبيت" always; "تمديد" and "إنهاء خلال التجربة" only with hr.contracts.
    CodeTable decisions() const;
    const std::string& decision() const { return decision_; }
    void setDecision(const std::optional<std::string>& decision);
    bool showsExtendDays() const { return decision_ == "extend"; }
    bool showsTerminateHint() const { return decision_ == "terminate"; }
    bool asksConfirmation() const { return decision_ == "terminate"; }
    // "المتاح {} يوماً — والتمديد باتفاقٍ مكتوب"
    std::string extendHelp() const;
    static std::string confirmQuestion(const std::string& employeeName) {
        return "إنهاء خدمة «" + employeeName + "» خلال التجربة؟";
    }

    struct Typed {
        std::string date, days, score, notes;
    };
    Typed typed;
    ProbationReview reviewToSave() const;

    static constexpr const char* kTerminateHint = "الإنهاء خلال التجربة ينهي العقد والخدمة بتاريخ التقييم، بلا مكافأة ولا إشعار (المادة 54).";

private:
    HrContext context_;
    std::int64_t employeeId_;
    EmploymentContract contract_;
    std::string decision_ = "confirm";
};

// ---- Contacts and proofs ----

struct ContactsProofsData {
    std::vector<EmployeeContact> contacts;
    std::vector<EmployeeDocument> documents;
};

class ContactsProofsTabState {
public:
    ContactsProofsTabState(HrContext context, Employee employee);
    // The writes of the tab, run on a worker over a copy of the context; the service tests the rights again.
    static void saveContact(const HrContext& context, EmployeeContact& contact);
    static void removeContact(const HrContext& context, std::int64_t contactId);
    // An e-mail address reads left to right whatever the interface direction.
    static bool readsLeftToRight(const EmployeeContact& contact) { return contact.kind == "email"; }
    static ContactsProofsData fetch(const HrContext& context, std::int64_t employeeId);
    void apply(ContactsProofsData data) { data_ = std::move(data); }
    const ContactsProofsData& data() const { return data_; }
    const HrContext& context() const { return context_; }
    const Employee& employee() const { return employee_; }

    bool mayEdit() const { return context_.allowed("hr.employees"); }
    // The identity cells, then the contact cells of the card.
    std::vector<ProbationFact> identityCells() const;
    std::vector<ProbationFact> cardContactCells() const;
    // "الوثيقة", "الرقم", "الإصدار", "الانتهاء", "مرفقات".
    static const std::vector<std::string>& documentHeaders();
    std::vector<HrCellRow> documentRows(bool english) const;
    // "النوع", "الرقم", "الوصف", "أساسي".
    static const std::vector<std::string>& contactHeaders();
    std::vector<HrCellRow> contactRows(bool english) const;
    // The first contact of the employee is his primary one.
    EmployeeContact newContact() const;
    static std::string deleteQuestion(const EmployeeContact& contact) { return "حذف «" + contact.value + "»؟"; }

    static constexpr const char* kHint = "تُعدَّل أرقام الهوية من «تعديل الموظف»، وتُرفق صورها من تبويب «الوثائق».";
    static constexpr const char* kNoContacts = "لا أرقام إضافية — واتساب، هاتف في بلده، قريب للطوارئ";

private:
    HrContext context_;
    Employee employee_;
    ContactsProofsData data_;
};

}  // namespace tesvar
