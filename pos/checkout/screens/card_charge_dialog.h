#pragma once
// The question after a card charge the terminal did not answer: the cashier looks at the terminal's screen
// and says whether it showed the approval (typing the approval code it shows) or not. Until then nothing
// is saved and nothing is sent to the terminal again.

#include <QColor>
#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace tesvar {

struct UnknownChargeAnswer {
    bool showedApproval = false;
    std::string authCode;  // typed, when the terminal showed the approval
};

inline constexpr std::string_view kUnknownChargeTitle = "عملية بطاقة بلا ردّ";
inline constexpr std::string_view kUnknownChargeAuthCode = "رمز الموافقة كما يظهر على الجهاز";

class UnknownCardChargeDialog : public QDialog {
    Q_OBJECT
public:
    UnknownCardChargeDialog(const std::string& message, QColor accent, QWidget* parent = nullptr);

    QLineEdit* authCode() const { return authCode_; }
    QPushButton* approvedButton() const { return approved_; }
    QPushButton* failedButton() const { return failed_; }
    const std::optional<UnknownChargeAnswer>& answer() const { return answer_; }

private:
    QLineEdit* authCode_ = nullptr;
    QPushButton* approved_ = nullptr;
    QPushButton* failed_ = nullptr;
    std::optional<UnknownChargeAnswer> answer_;
};

// Modal; none when closed without an answer.
std::optional<UnknownChargeAnswer> askUnknownCardCharge(QWidget* parent, const std::string& message, QColor accent);

}  // namespace tesvar
