#pragma once
// DocumentEditorScreen: the view of DocumentEditor. Top to bottom: the action bar with the item search, the
// lock banner, the header, the lines, the notes and totals with the information note, and the totals bar
// with the two save buttons. The lines of a document that can be edited are the shared line grid (the
// cashier's), configured for the kind; a read-only document shows its own table. Keys: Ctrl+S saves, the
// quantity and price keys edit the last line, Enter in the item search adds the scanned or typed code,
// Enter in a line cell moves on to the next cell and after the line's last one back to the item search,
// and the grid's keys act in the grid.

#include <QColor>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "trade/editor/document_editor.h"
#include "trade/grid/line_grid_state.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class QHBoxLayout;
class QAbstractButton;

namespace tesvar {

class DataGateway;
class ItemSearchField;
class LineGridView;

// What the screen reaches beyond its own state: other screens of the shell.
struct EditorScreenHooks {
    // Opens a new editor for a return against the saved invoice, as a tab keyed "ret-" + the id.
    std::function<void(QWidget* screen, std::string returnKind, std::int64_t sourceId, std::string title)> openReturn;
    // The instalment plan of a saved sale: its id, partner, partner name and the amount still unpaid.
    std::function<void(QWidget* screen, std::int64_t invoiceId, std::optional<std::int64_t> partnerId,
                       std::string partnerName, double amount)>
        openInstalments;
    // The partner's statement of account.
    std::function<void(QWidget* screen, std::int64_t accountId, std::string name)> openStatement;
    // The print dialog of a saved document ("طباعة", and "حفظ وطباعة" after its save); none: no print buttons.
    std::function<void(QWidget* screen, std::int64_t documentId)> printDocument;
    // After a posted save: the invoice sent by WhatsApp when the settings ask for it for this payment method.
    std::function<void(QWidget* screen, std::int64_t documentId, std::string paymentMethod)> afterSaleSend;
    // The item movement of a line's item (the grid's key); none: the key only says when there is no item.
    std::function<void(QWidget* screen, std::int64_t itemId)> showItemMovement;
    // Where the audit rows of line price and discount changes go; none: the line audit worker.
    LineAuditWriter lineAudit;
    // The bulk change dialog of the grid; none: the grid's own dialog (tests answer it).
    std::function<std::optional<std::map<std::size_t, double>>(QWidget*, const BulkChangeRequest&)> askBulk;
};

class DocumentEditorScreen : public QWidget {
    Q_OBJECT
public:
    DocumentEditorScreen(DataGateway* gateway, InventoryContext context, EditorSession session, EditorOpening opening,
                         QColor accent, EditorScreenHooks hooks = {}, QWidget* parent = nullptr);
    ~DocumentEditorScreen() override;

    DocumentEditor& state() { return *state_; }
    // The shell asks before closing the tab or signing out.
    Q_INVOKABLE bool confirmLeave();
    Q_INVOKABLE bool hasUnsavedChanges() const;

    // For tests: the controls by their role.
    QLineEdit* itemEntry() const;
    // The lines: the shared line grid while the document can be edited, else the read-only table.
    LineGridView* lineGrid() const { return gridView_; }
    LineGridState& gridState() { return *grid_; }
    QTableWidget* linesTable() const { return lines_; }
    // The lines drawn: the grid's line rows, or the read-only table's rows of lines.
    int shownLineCount() const;
    QAbstractButton* actionButton(EditorAction action) const;
    QLineEdit* paidField() const { return paid_; }
    QLineEdit* secondPaidField() const { return secondPaid_; }
    QComboBox* paymentMethodBox() const { return payment_; }
    QComboBox* secondMethodBox() const { return secondMethod_; }
    QWidget* totalsBar() const { return totalsBar_; }
    QLabel* lockBanner() const { return lockBanner_; }

    // The leave question; tests replace it.
    std::function<bool()> askLeave;

    // Runs the save as its button does.
    // Gives the saved document's id; none when nothing was saved.
    std::optional<std::int64_t> save(bool asDraft = false);
    // Saves, then opens the print dialog of the saved document while the screen is still shown.
    void saveAndPrint();
    // Redraws everything from the state.
    void refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Host;
    class GridHost;
    void build();
    QWidget* buildActionBar();
    QWidget* buildHeader();
    QWidget* buildLines();
    QWidget* buildNotesAndTotals();
    QWidget* buildTotalsBar();
    void refreshLines();
    void refreshReadOnlyLines();
    void refreshFigures();
    void refreshTotals(const EditorTotals& totals);
    void refreshTotalsBar(const EditorTotals& totals);
    LineGridConfig gridConfig();
    void gridChanged();
    void fitLinesHeight();
    void editLineNote(std::size_t line);
    // «سبب الإعفاء…» of a 0 % line: the reasons the e-invoice settings list, «حسب المستند» first to clear it.
    void chooseLineExemption(std::size_t line);
    void pickPartner();
    void newPartner();
    void openPartnerCard();
    void importFromDocument();
    void pickReturnSource(std::optional<std::int64_t> preselected);
    void editCostSplit();
    void openReturnOfThis();
    QColor toneColour(FigureTone tone) const;

    std::unique_ptr<Host> host_;
    std::unique_ptr<GridHost> gridHost_;
    std::unique_ptr<DocumentEditor> state_;
    std::shared_ptr<const LedgerSettings> settings_;
    InventoryContext context_;
    DataGateway* gateway_ = nullptr;
    // The grid edits the document's own lines in place, through line keys of its own.
    std::unique_ptr<GridLines> gridLines_;
    std::unique_ptr<LineGridState> grid_;
    QColor accent_;
    EditorScreenHooks hooks_;
    bool refreshing_ = false;

    QVBoxLayout* root_ = nullptr;
    ItemSearchField* search_ = nullptr;
    std::map<EditorAction, QAbstractButton*> buttons_;
    QLabel* lockBanner_ = nullptr;
    // Header.
    QLabel* number_ = nullptr;
    QLabel* journal_ = nullptr;
    QLineEdit* date_ = nullptr;
    QLabel* party_ = nullptr;
    QLabel* partyExtra_ = nullptr;
    QPushButton* choosePartner_ = nullptr;
    QPushButton* newPartner_ = nullptr;
    QPushButton* partnerCard_ = nullptr;
    QPushButton* statement_ = nullptr;
    QComboBox* warehouse_ = nullptr;
    QComboBox* warehouseTo_ = nullptr;
    QComboBox* reason_ = nullptr;
    QComboBox* payment_ = nullptr;
    QCheckBox* tax_ = nullptr;
    QComboBox* costCenter_ = nullptr;
    QPushButton* split_ = nullptr;
    QComboBox* currency_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QComboBox* priceLevel_ = nullptr;
    // Lines.
    QStackedWidget* linesStack_ = nullptr;
    LineGridView* gridView_ = nullptr;
    QTableWidget* lines_ = nullptr;  // read-only
    // Notes and totals.
    QLineEdit* notes_ = nullptr;
    QWidget* totalsRows_ = nullptr;
    QComboBox* discountMode_ = nullptr;
    QLineEdit* discountRate_ = nullptr;
    QLineEdit* discountAmount_ = nullptr;
    QLineEdit* extras_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QComboBox* secondMethod_ = nullptr;
    QLineEdit* secondPaid_ = nullptr;
    QWidget* secondRow_ = nullptr;
    std::map<std::string, QLabel*> totalValues_;
    std::map<std::string, QWidget*> totalRows_;
    QLabel* infoNote_ = nullptr;
    // Totals bar.
    QWidget* totalsBar_ = nullptr;
    QHBoxLayout* tiles_ = nullptr;
    QLabel* netBox_ = nullptr;
    QPushButton* barSave_ = nullptr;
    QPushButton* barSaveAndPrint_ = nullptr;
};

// The screen key and arguments by which the shell, the documents list and the editor itself open a
// document: "DocumentEditorScreen" with "kind" and optionally "document_id", "return_of_id" or
// "convert_from_id" (decimal ids).
inline constexpr const char* kDocumentEditorScreenKey = "DocumentEditorScreen";

}  // namespace tesvar
