#pragma once
// The home dashboards' e-invoice backlog banner: how many sales wait to be sent to the authority and the
// button that opens the queue screen as the home tab "zatca-send". Shown only for a count of 1 or more; the
// count itself is 0 outside phase 2 (countPendingZatcaInvoices).
#include <QFrame>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

namespace tesvar {

// The home tab the banner opens, with the queue screen in it.
inline constexpr const char* kZatcaSendTabKey = "zatca-send";
inline constexpr const char* kZatcaSendTabTitle = "إرسال الفواتير للهيئة";
inline constexpr const char* kZatcaSendTabColour = "#4A4A4A";

class EinvoiceBacklogBanner : public QFrame {
    Q_OBJECT
public:
    // withIcon: the sales dashboard's button carries the cloud-upload icon, the operations dashboard's none.
    EinvoiceBacklogBanner(std::int64_t pendingCount, bool withIcon, std::function<void()> onSend,
                          QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }
    QPushButton* sendButton() const { return send_; }

private:
    QLabel* text_;
    QPushButton* send_;
};

}  // namespace tesvar
