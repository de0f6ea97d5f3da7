#pragma once
// The employee file's tabs «الوثائق», «المعالون», «العُهد», «التجربة» and «التواصل والإثباتات», the document
// editor and the attachments panel that the document editor, the contracts tab and the establishment
// documents embed: thin views over the states of hr/file. Reads and writes run on a worker; a refused save
// keeps its dialog open with what was typed, and a failed delete shows its message and changes nothing.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hr/file/file_tab_states.h"
#include "hr/file/hr_attachments.h"
#include "ui/widgets/state/latest_load.h"

class QVBoxLayout;
class QPushButton;

namespace tesvar {

// The file-selection dialog of the panel, with the one type group "وثائق".
AttachmentPicker dialogAttachmentPicker(QWidget* parent);
// What every new panel uses when its host gives none, replaceable by tests.
AttachmentPicker setDefaultAttachmentPicker(AttachmentPicker picker);
AttachmentOpener setDefaultAttachmentOpener(AttachmentOpener opener);

class AttachmentsPanel : public QWidget {
    Q_OBJECT
public:
    // ownerType: "doc", "contract" or "company_doc". editable: the host's word that the user may add and
    // delete here (the owner type's right is asked as well).
    AttachmentsPanel(HrContext context, std::string ownerType, std::int64_t ownerId, bool editable, QColor accent,
                     std::function<void()> onChanged = {}, QWidget* parent = nullptr);
    AttachmentsPanelState& state() { return state_; }
    void reload();
    void attachFile();
    void openAttachment(const HrFile& file);
    void confirmDeleteAttachment(const HrFile& file);

private:
    void rebuild();
    AttachmentsPanelState state_;
    QColor accent_;
    std::function<void()> onChanged_;
    QVBoxLayout* layout_;
    LatestLoad loads_;  // only the newest load shows
};

class EmployeeDocumentEditor : public QDialog {
    Q_OBJECT
public:
    EmployeeDocumentEditor(HrContext context, EmployeeDocument document, std::vector<Dependent> dependents, QColor accent,
                           QWidget* parent = nullptr);
    DocumentEditorState& state() { return state_; }
    QPushButton* saveButton() const { return save_; }
    AttachmentsPanel* attachments() const { return panel_; }
    void save();
    // Closes with "saved" (accepted) once a save succeeded during the dialog.
    void closeEditor();

private:
    void build();
    HrContext context_;
    DocumentEditorState state_;
    QColor accent_;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* save_ = nullptr;
    AttachmentsPanel* panel_ = nullptr;
    bool busy_ = false;
};

class DocumentsTab : public QWidget {
    Q_OBJECT
public:
    DocumentsTab(HrContext context, std::int64_t employeeId, QColor accent, std::function<void()> onChanged, QWidget* parent = nullptr);
    DocumentsTabState& state() { return state_; }
    void reload();
    EmployeeDocumentEditor* openDocumentEditor(std::optional<EmployeeDocument> document);
    void confirmDeleteDocument(const EmployeeDocument& document);

private:
    void rebuild();
    DocumentsTabState state_;
    QColor accent_;
    std::function<void()> onChanged_;
    QVBoxLayout* layout_;
    LatestLoad loads_;  // only the newest load shows
};

class DependentsTab : public QWidget {
    Q_OBJECT
public:
    DependentsTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent = nullptr);
    DependentsTabState& state() { return state_; }
    void reload();
    void editDependentDialog(std::optional<Dependent> dependent);
    void confirmDeleteDependent(const Dependent& dependent);

private:
    void rebuild();
    DependentsTabState state_;
    QColor accent_;
    QVBoxLayout* layout_;
    LatestLoad loads_;  // only the newest load shows
};

class CustodyTab : public QWidget {
    Q_OBJECT
public:
    CustodyTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent = nullptr);
    CustodyTabState& state() { return state_; }
    void reload();
    void editCustodyDialog(std::optional<CustodyItem> item);
    void returnCustodyItem(const CustodyItem& item);
    void confirmDeleteCustody(const CustodyItem& item);

private:
    void rebuild();
    CustodyTabState state_;
    QColor accent_;
    QVBoxLayout* layout_;
    LatestLoad loads_;  // only the newest load shows
};

class ProbationTab : public QWidget {
    Q_OBJECT
public:
    ProbationTab(HrContext context, Employee employee, QColor accent, std::function<void()> onChanged, QWidget* parent = nullptr);
    ProbationTabState& state() { return state_; }
    void reload();
    void probationReviewDialog();

private:
    void rebuild();
    ProbationTabState state_;
    Employee employee_;
    QColor accent_;
    std::function<void()> onChanged_;
    QVBoxLayout* layout_;
    LatestLoad loads_;  // only the newest load shows
};

class ContactsProofsTab : public QWidget {
    Q_OBJECT
public:
    ContactsProofsTab(HrContext context, Employee employee, QColor accent, QWidget* parent = nullptr);
    ContactsProofsTabState& state() { return state_; }
    void reload();
    void editContactDialog(std::optional<EmployeeContact> contact);
    void confirmDeleteContact(const EmployeeContact& contact);

private:
    void rebuild();
    ContactsProofsTabState state_;
    QColor accent_;
    QVBoxLayout* layout_;
    LatestLoad loads_;  // only the newest load shows
};

}  // namespace tesvar
