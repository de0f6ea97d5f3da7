#pragma once
// The certificate request dialog (also the onboarding wizard): every field of the request before it is
// made, the environment and the declared invoice types, the request made and shown, its key saved to a file
// the user picks, and the compliance certificate asked for with an OTP.
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "einvoice/onboarding/csr_request.h"
#include "einvoice/screens/link_screen_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tesvar {

// The dialog's fields as texts, by name: common_name, organization_name, organization_unit, vat_number,
// building_no, street, district, city, postal_code, plot, business_category, solution_name, model,
// device_serial, otp; environment; the two ticks.
struct CsrDialogFields {
    std::map<std::string, std::string> text;
    std::string environment = "production";
    bool standard = true;
    bool simplified = true;
};

// The fields as the dialog opens: from the settings as stored, the solution "Tesvar" and model "POS".
CsrDialogFields loadCsrDialogFields(const SettingsMap& settings);
// The profile of the fields, by the one address rule of the request.
CsrProfile csrProfileFromDialog(const CsrDialogFields& fields);

class CsrRequestDialog : public QWidget {
public:
    CsrRequestDialog(LinkScreenContext context, QWidget* parent = nullptr);

    using Confirm = LinkScreenState::Confirm;
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    // Where the key backup goes; a save dialog unless set (tests pick the file themselves).
    using FileChooser = std::function<std::optional<std::string>(QWidget*)>;
    static void setKeyFileChooser(FileChooser chooser);

    CsrDialogFields fields() const;
    void setField(const std::string& name, const std::string& value);
    // The actions of the two buttons. The compliance certificate is asked for on a worker: busy() until the
    // answer is back.
    void generateRequest();
    void issueCompliance();
    bool busy() const { return busy_; }
    void saveKeyBackup();

    const std::optional<CsrBundle>& generated() const { return generated_; }
    std::string errorText() const;

private:
    void refresh();
    void toast(const std::string& text, bool error);

    LinkScreenContext context_;
    Confirm confirm_;
    std::map<std::string, QLineEdit*> edits_;
    QComboBox* environment_;
    QCheckBox* standard_;
    QCheckBox* simplified_;
    QLabel* typeCode_;
    QLabel* serialLine_;
    QLabel* templateLine_;
    QLabel* error_;
    QPlainTextEdit* requestText_;
    QPushButton* copyPem_;
    QPushButton* copyBase64_;
    QLabel* keyState_;
    QPushButton* keyBackup_;
    QLabel* complianceState_;
    std::vector<QLabel*> steps_;  // the three step chips
    QPushButton* generate_;
    QPushButton* issue_;
    ZatcaCredentials credentials_;
    std::optional<CsrBundle> generated_;
    QProgressBar* issueBusy_ = nullptr;
    bool busy_ = false;
};

}  // namespace tesvar
