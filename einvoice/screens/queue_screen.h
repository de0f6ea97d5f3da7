#pragma once
// "إرسال الفواتير للهيئة": the posted sales and returns of a period that the authority has not accepted yet,
// their selection and send, and the banner of prepared invoices waiting. A thin view over
// EinvoiceQueueState; reads and sends run on workers.
#include <QPointer>
#include <QWidget>

#include <memory>

#include "einvoice/queue/queue_screen_state.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tesvar {

class EinvoiceQueueScreen : public QWidget {
    Q_OBJECT
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    EinvoiceQueueScreen(std::shared_ptr<DataGateway> gateway, SettingsMap settings, ZatcaQueue::Options options,
                        RightCheck may, QWidget* parent = nullptr);
    ~EinvoiceQueueScreen() override;

    EinvoiceQueueState& state() { return state_; }
    void loadEinvoiceQueue();
    void loadEinvoiceLinkState();
    void sendSelectedEinvoices();
    void sendWaitingFromScreen();

    // For the tests and the screenshots.
    QPushButton* sendButton() const { return send_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QWidget* banner() const { return banner_; }
    QLabel* emptyText() const { return empty_; }

private:
    void build();
    void refresh();
    void rebuildList();
    void sendNext(std::vector<PendingEinvoiceRow> rest);

    EinvoiceQueueState state_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* bannerHost_ = nullptr;
    QWidget* banner_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPushButton* filter_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* send_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QWidget* logBox_ = nullptr;
    QVBoxLayout* logLines_ = nullptr;
    QLabel* empty_ = nullptr;
    QTimer* linkTimer_ = nullptr;
};

}  // namespace tesvar
