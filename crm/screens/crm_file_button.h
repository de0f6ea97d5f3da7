#pragma once
// The CRM file of a contact on the screens of the other modules: the small button that opens it, and the
// dialog itself. The button exists only with the CRM module on and the right "crm.view"; the dialog reads
// on a worker and draws what contactFileView / patientFileView say.

#include <QColor>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "crm/store/crm_context.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

struct ContactFileView;
using CrmContextSource = std::function<CrmContext()>;

// The CRM purple.
inline const QColor kCrmColour(0x6A, 0x4C, 0x93);

// An icon button with the tooltip "ملف العميل الشامل" that opens the contact's file; none when there is no id,
// the crm module is off or the user lacks "crm.view".
QToolButton* crmFileButton(QWidget* parent, const CrmContextSource& contextFor, const std::string& kind,
                           std::optional<std::int64_t> id, std::optional<QColor> colour = std::nullopt);

// The contact's CRM file as a window-modal dialog of 860 × 620 over `from`.
void showContactFileDialog(QWidget* from, CrmContextSource contextFor, const std::string& kind, std::int64_t id);

class ContactFileDialog : public QDialog {
    Q_OBJECT
public:
    ContactFileDialog(QWidget* parent, CrmContextSource contextFor, std::string kind, std::int64_t id);

    void reload();
    // What is drawn (empty until the first load ends); for tests.
    const std::optional<ContactFileView>& view() const;
    QLabel* titleLabel() const { return title_; }

signals:
    void loaded();

private:
    void draw();
    void drawActions(const ContactFileView& view);

    CrmContextSource contextFor_;
    std::string kind_;
    std::int64_t id_;
    std::shared_ptr<std::optional<ContactFileView>> view_;
    QLabel* title_;
    QVBoxLayout* body_;
};

}  // namespace tesvar
