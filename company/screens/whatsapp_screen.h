#pragma once
// The WhatsApp screen: the company's own number linked through WhatsApp Web ("الربط والإعدادات"), the daily
// report and shift report settings ("التقرير اليومي والوردية"), and this computer's outbox ("صندوق الصادر").
// The screen only observes the service and the worker it is given; leaving it never disconnects.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "company/messaging/whatsapp_outbox.h"
#include "company/messaging/whatsapp_service.h"
#include "company/messaging/whatsapp_worker.h"
#include "company/screens/whatsapp_tab_states.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace tesvar {

class FormTextField;
class SettingsStore;

struct WhatsAppScreenDeps {
    SettingsStore* store = nullptr;
    std::shared_ptr<WhatsAppService> service;  // none: the card stays "غير مربوط" and cannot link
    std::shared_ptr<OutboxWorker> worker;
    std::function<void()> kickWorker;
    std::function<void()> stopWorkerRun;
    std::function<std::optional<std::string>(const std::string& isoDate)> dailyJournalPdf;
    // The company's own label of a payment method, or the fallback (the built-in title, translated).
    std::function<std::string(std::string_view method, std::string_view fallback)> payMethodLabel;
    std::function<WhatsAppOutbox&()> outbox = [] () -> WhatsAppOutbox& { return openWhatsAppOutbox(); };
};

class WhatsAppScreen : public QWidget {
    Q_OBJECT
public:
    explicit WhatsAppScreen(WhatsAppScreenDeps deps, QWidget* parent = nullptr);
    ~WhatsAppScreen() override;

    // For tests and screenshots.
    QTabWidget* tabs() const { return tabs_; }
    QLabel* cardStateLabel() const { return cardState_; }
    QPushButton* linkButton() const { return link_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    QPushButton* unlinkButton() const { return unlink_; }
    FormTextField* planField(int i) const { return planFields_.at(static_cast<std::size_t>(i)); }
    FormTextField* countryField() const { return country_; }
    QPushButton* saveLinkButton() const { return saveLink_; }
    FormTextField* reportTimeField() const { return reportTime_; }
    FormTextField* reportToField() const { return reportTo_; }
    QPushButton* saveReportButton() const { return saveReport_; }
    QPushButton* sendNowButton() const { return sendNow_; }
    QListWidget* outboxList() const { return list_; }
    QComboBox* statusFilter() const { return filter_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* cancelButton() const { return cancelPending_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QLabel* workerLine() const { return workerLine_; }
    void reloadOutbox();
    // What is typed or chosen on the two settings tabs and not saved by their button is asked about before
    // the tab goes (the question replaceable for tests; true leaves). Invokable by name for the shell.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;
    std::function<bool(const std::string& message)> askLeave;
    static constexpr const char* kLeaveQuestion = "في إعدادات واتساب تغييراتٌ لم تُحفظ — أتتركها؟";

private:
    QWidget* buildLinkTab();
    QWidget* buildReportTab();
    QWidget* buildOutboxTab();
    void refreshCard();
    void refreshInvoiceMode();
    // Each settings tab as it stands, and as loaded or last saved.
    std::string linkFingerprint() const;
    std::string reportFingerprint() const;
    std::string savedLink_, savedReport_;
    void saveLinkSettings();
    void saveReportSettings();
    void sendReportNow();
    void runOutboxChange(std::function<void(WhatsAppOutbox&)> change);

    WhatsAppScreenDeps deps_;
    QTabWidget* tabs_ = nullptr;
    int serviceListener_ = 0;
    int workerListener_ = 0;

    WaLinkForm linkForm_;
    QLabel* cardDot_ = nullptr;
    QLabel* cardState_ = nullptr;
    QPushButton* link_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QPushButton* unlink_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* qr_ = nullptr;
    QLabel* error_ = nullptr;
    QCheckBox* autoConnect_ = nullptr;
    std::vector<FormTextField*> planFields_;
    FormTextField* country_ = nullptr;
    QRadioButton* onPay_ = nullptr;
    QRadioButton* onIcon_ = nullptr;
    QLabel* iconHint_ = nullptr;
    QWidget* payPart_ = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> chips_;
    QPushButton* saveLink_ = nullptr;

    FormTextField* reportTo_ = nullptr;
    FormTextField* reportTime_ = nullptr;
    QCheckBox* reportPdf_ = nullptr;
    QCheckBox* shiftClose_ = nullptr;
    FormTextField* shiftTo_ = nullptr;
    QPushButton* saveReport_ = nullptr;
    QPushButton* sendNow_ = nullptr;
    QLabel* preview_ = nullptr;

    QComboBox* filter_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* cancelPending_ = nullptr;
    QLabel* workerLine_ = nullptr;
    QStackedWidget* listStack_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* refresh_ = nullptr;
};

}  // namespace tesvar
