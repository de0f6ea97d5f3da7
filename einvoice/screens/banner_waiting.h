#pragma once
// The banner at the top of the e-invoice queue screen: how many prepared invoices wait and whether the
// authority can be reached; when it can, the button that sends them.
#include <QFrame>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace tesvar {

class EinvoiceQueueBanner : public QFrame {
    Q_OBJECT
public:
    EinvoiceQueueBanner(std::int64_t waitingCount, bool online, bool busy, std::function<void()> onSend,
                        QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }
    // None when offline.
    QPushButton* sendButton() const { return send_; }

private:
    QLabel* text_;
    QPushButton* send_ = nullptr;
};

}  // namespace tesvar
