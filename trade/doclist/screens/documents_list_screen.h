#pragma once
// The documents list of one kind and the credit invoices screen with the collection dialog they share: thin
// views over DocumentsListState, DocumentListActions and CollectionService.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trade/doclist/collection_service.h"
#include "trade/doclist/document_list_actions.h"
#include "trade/doclist/documents_list.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tesvar {

class DataTableView;
class EInvoiceQueue;
class EmptyStateView;

// A tab the list asks the home shell to open (or select when one with the key is open).
struct ListTabRequest {
    std::string key, title, module, screen;
    std::map<std::string, std::string> args;
};

// What the app fills in; an action whose hook is missing is not offered.
struct DocumentsListHooks {
    std::function<void(QWidget* from, const ListTabRequest&)> openTab;
    // Opens the plan of the invoice or a new one; true when a plan was created.
    std::function<bool(QWidget* from, std::int64_t invoiceId, std::optional<std::int64_t> partnerId,
                       const std::string& partnerName, double amount)>
        openInstalments;
    // The e-invoice actions of sales and sales returns in phase 2 (filled by e-invoicing, which sits above
    // the trading documents). Each calls done on the UI thread when it has finished; changed: reload.
    std::function<void(QWidget* from, const Row& row, std::function<void()> done)> resendEInvoice;
    std::function<void(QWidget* from, const Row& row, std::function<void(bool changed)> done)> showEInvoiceAnswer;
    EInvoiceQueue* einvoiceQueue = nullptr;
    std::optional<std::int64_t> userId;
    std::optional<std::int64_t> openShiftId;
    bool installmentsModuleOn = false;
    // The print dialog of a document; none: the list offers no preview and opens every row in the editor.
    std::function<void(QWidget* from, std::int64_t documentId)> printDocument;
    // Opens the cashier screen with the quotation in its cart (the point of sale sits above the trading
    // documents); used for a quotation's conversion when the user holds pos.use, else the editor converts it.
    std::function<void(QWidget* from, std::int64_t quoteId)> sendQuotationToCashier;
    // The label screen is registered: sale and purchase rows offer the labels of their items (a tab of it).
    bool labelScreen = false;
};

class DocumentsListScreen : public QWidget {
    Q_OBJECT
public:
    DocumentsListScreen(DataGateway* gateway, InventoryContext context, std::string kind, std::string today,
                        DocumentsListHooks hooks, QColor accent, QWidget* parent = nullptr);
    DocumentsListState& state() { return state_; }
    DataTableView* table() const { return table_; }
    void reload();
    // The row's actions as the strip offers them, and running one.
    std::vector<RowActionButton> actionsOf(const Row& row) const;
    void runAction(RowAction action, const Row& row);
    // Whether the list shows the e-invoice column with its labels (a sale or sales return list in phase 2).
    bool showsEInvoiceStatus() const;
    // A tap on the e-invoice cell: the authority's answer for a refused, failed or noted document, else a
    // send of one that waits or has none; nothing for a sent one or while a send runs.
    void einvoiceCellTapped(const Row& row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showRowMenu(int row);
    void openRow(const Row& row);
    void resendEInvoice(const Row& row);
    DataGateway* gateway_;
    InventoryContext context_;
    DocumentsListHooks hooks_;
    QColor accent_;
    DocumentsListState state_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    std::vector<QPushButton*> filters_;
    DataTableView* table_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    bool shownOnce_ = false;
};

// Two kinds under one screen (the stock notes, the quotations and sales orders): a toggle button per kind, the
// chosen one selected, and below them a fresh list of the chosen kind; every switch starts a new list.
class DocumentKindsLogScreen : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        std::string kind, label, key;
    };
    DocumentKindsLogScreen(std::vector<Choice> choices, std::string note, std::function<QWidget*(const std::string&)> listOf,
                           QColor accent, QWidget* parent = nullptr);
    void choose(const std::string& kind);
    const std::string& kind() const { return kind_; }
    QWidget* list() const { return list_; }

private:
    std::vector<Choice> choices_;
    std::function<QWidget*(const std::string&)> listOf_;
    std::vector<QPushButton*> buttons_;
    std::string kind_;
    QWidget* list_ = nullptr;
};

// The amount and method form of one invoice's collection.
class CollectInvoiceDialog : public QDialog {
    Q_OBJECT
public:
    CollectInvoiceDialog(const CreditInvoice& invoice, QWidget* parent = nullptr);
    double amount() const;
    std::string method() const;
    QLineEdit* amountField() const { return amount_; }
    QPushButton* applyButton() const { return apply_; }

private:
    void amountChanged();
    double remaining_;
    QLineEdit* amount_ = nullptr;
    QLabel* tooMuch_ = nullptr;
    QPushButton* apply_ = nullptr;
    std::string method_ = "cash";
};

// Reads what is left, asks, collects and tells; true when a collection was recorded. A refusal is shown as an
// error and answers false.
bool collectInvoiceWithDialog(QWidget* context, DataGateway* gateway, const LedgerContext& ledger, std::int64_t invoiceId,
                              std::optional<std::int64_t> userId, std::optional<std::int64_t> shiftId);
bool collectInvoiceWithDialog(QWidget* context, CollectionService& service, std::int64_t invoiceId,
                              std::optional<std::int64_t> userId, std::optional<std::int64_t> shiftId);

class CreditInvoicesScreen : public QWidget {
    Q_OBJECT
public:
    CreditInvoicesScreen(DataGateway* gateway, LedgerContext context, bool purchases, QColor accent,
                         std::optional<std::int64_t> userId = std::nullopt, QWidget* parent = nullptr);
    void reload();
    const std::vector<CreditInvoice>& rows() const { return rows_; }
    DataTableView* table() const { return table_; }
    void setScope(const std::string& scope);
    // The screen's one collection service, built the first time it is needed and kept while the screen
    // lives. Without a company open: DbException "لا يوجد اتصال بقاعدة البيانات" (and the next call tries again).
    CollectionService& openCollectionService();

private:
    void refresh();
    std::unique_ptr<CollectionService> service_;
    DataGateway* gateway_;
    LedgerContext context_;
    bool purchases_;
    QColor accent_;
    std::optional<std::int64_t> userId_;
    bool mayCollect_;
    std::string scope_ = "all";
    std::vector<CreditInvoice> rows_;
    QLineEdit* search_ = nullptr;
    QLabel* total_ = nullptr;
    std::vector<QPushButton*> scopes_;
    DataTableView* table_ = nullptr;
    EmptyStateView* empty_ = nullptr;
};

}  // namespace tesvar
