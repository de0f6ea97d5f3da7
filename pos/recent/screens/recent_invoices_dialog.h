#pragma once
// The recent invoices dialog of the cashier: the latest sales, returns and quotations with reprint, return,
// WhatsApp and convert on each row; and the WhatsApp recipients dialog. The actions reach the running
// program through hooks, so the dialog opens without a server or a printer.

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pos/recent/recent_invoices.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tesvar {

class DataGateway;

struct RecentInvoicesHooks {
    std::function<bool(std::string_view right)> may;  // the signed-in user's rights, tested at each action
    bool whatsappDisabled = false;                    // pos.whatsapp_disabled
    bool thermal = true;                              // print.pos_layout is not "a4"
    // Reprint and WhatsApp open over the dialog, which stays open.
    std::function<void(QWidget* over, std::int64_t id, bool thermal)> reprint;
    std::function<void(QWidget* over, const RecentInvoiceRow& row, bool thermal)> sendWhatsApp;
    // Run after the dialog has closed, on the opener.
    std::function<void(const RecentInvoiceRow& row, bool thermal)> returnFromInvoice;
    std::function<void(const RecentInvoiceRow& row)> convertQuote;
    bool quoteIntoCart = false;  // the cashier takes the quotation into its cart
};

class RecentInvoicesDialog : public QDialog {
    Q_OBJECT
public:
    RecentInvoicesDialog(DataGateway* gateway, DataScopes scopes, std::optional<std::int64_t> shiftId, QColor accent,
                         RecentInvoicesHooks hooks, QWidget* parent = nullptr);

    const std::vector<RecentInvoiceRow>& rows() const { return rows_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* shiftChip() const { return chip_; }
    QLabel* totalLabel() const { return total_; }
    QLabel* countLabel() const { return count_; }
    bool shiftOnly() const { return query_.shiftOnly; }
    // A read is on its way (on a worker): the list shows its loading bar and row actions wait.
    bool loading() const { return loading_; }

    // Reads the list again on a worker.
    void reload();
    void toggleShiftFilter();
    void reprintRow(const RecentInvoiceRow& row);
    void whatsappRow(const RecentInvoiceRow& row);
    void returnRow(const RecentInvoiceRow& row);
    void convertRow(const RecentInvoiceRow& row);

private:
    void rebuildRows();

    DataGateway* gateway_;
    DataScopes scopes_;
    QColor accent_;
    RecentInvoicesHooks hooks_;
    RecentInvoicesQuery query_;
    std::vector<RecentInvoiceRow> rows_;
    QLineEdit* search_ = nullptr;
    QPushButton* chip_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    bool loading_ = false;
    LatestLoad loads_;
    QScrollArea* listView_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
};

inline constexpr std::string_view kNoRecentInvoices = "لا فواتير بعد";
inline constexpr std::string_view kNoReprintRight = "لا تملك صلاحية إعادة طباعة الفواتير";
inline constexpr std::string_view kNoSaleReturnRight = "لا تملك صلاحية مرتجع المبيعات";

class WhatsAppRecipientsDialog : public QDialog {
    Q_OBJECT
public:
    WhatsAppRecipientsDialog(const std::string& title, const std::string& prefilled, bool whatsAppReady,
                             QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QLabel* notReadyNote() const { return note_; }
    // The numbers typed, split by splitRecipientList (commas, Arabic commas, semicolons, white space).
    std::vector<std::string> recipients() const;

private:
    QLineEdit* field_ = nullptr;
    QLabel* note_ = nullptr;
};

// The numbers to send to, or none when declined.
std::optional<std::vector<std::string>> askWhatsAppRecipients(QWidget* parent, const std::string& title,
                                                              const std::string& prefilled);

}  // namespace tesvar
