#pragma once
// The data exchange screen: choose a kind, download its template, export the current data, pick a filled
// file, check the preview and run the import, with progress and a stop button while it runs. A thin view
// over DataExchangeState; the file read, the export's query and the import run on workers.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "inventory/catalogue/inventory_context.h"
#include "reports/exchange/data_exchange_state.h"
#include "ui/widgets/xlsx_export.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class DataGateway;
class DropdownField;
class EmptyStateView;
class FlowLayout;
class SectionCard;

// Where a file to import comes from: the chosen path, or none when the user cancels.
using AskOpenPath = std::function<std::optional<std::string>(QWidget* context)>;

struct DataExchangeServices {
    std::shared_ptr<DataGateway> gateway;
    InventoryContext context;
    std::optional<std::int64_t> userId;
    AskSavePath askSave;  // empty: the platform's save dialog
    AskOpenPath askOpen;  // empty: the platform's open dialog (the group "جداول": xlsx, xls, csv)
};

// The whole export of one kind for a calling view: rows read on a worker, the workbook, the save dialog,
// the toast "صُدِّر n سطراً: path" (or "تعذّر التصدير: …") and one "export" audit row. `done` runs on the UI
// thread at the end whatever happened (also when the view has gone: then nothing is shown).
void exportMasterDataSheet(QWidget* view, std::shared_ptr<DataGateway> gateway, ImportKind kind, LedgerContext context,
                           AskSavePath askSave = {}, std::function<void()> done = {});

class DataExchangeScreen : public QWidget {
    Q_OBJECT
public:
    DataExchangeScreen(DataExchangeServices services, std::optional<ImportKind> initialKind, QWidget* parent = nullptr);
    ~DataExchangeScreen() override;

    DataExchangeState& state() { return state_; }
    void refresh();

    // The four actions and the stop button.
    void chooseExchangeFile();
    void saveExchangeTemplate();
    void exportCurrentKind();
    void runMasterDataImport();
    void stopImport();
    void chooseKind(ImportKind kind);

    // For tests: the views whose state matters.
    DropdownField* kindChooser() const { return kindChooser_; }
    QToolButton* exportButton() const { return exportButton_; }
    QToolButton* templateButton() const { return templateButton_; }
    QToolButton* fileButton() const { return fileButton_; }
    QToolButton* importButton() const { return importButton_; }
    QToolButton* stopButton() const { return stopButton_; }
    QTableWidget* previewTable() const { return table_; }
    QLabel* statusLabel() const { return status_; }
    QListWidget* logList() const { return logList_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct ProgressSink;
    void buildActionBar();
    void refreshColumns();
    void refreshPreview();
    void showNotice(const DataExchangeState::Notice& notice);

    DataExchangeServices services_;
    DataExchangeState state_;
    std::shared_ptr<ProgressSink> sink_;

    QVBoxLayout* barHost_ = nullptr;
    DropdownField* kindChooser_ = nullptr;
    DropdownField* warehouseChooser_ = nullptr;
    QLabel* warehouseLabel_ = nullptr;
    QToolButton* exportButton_ = nullptr;
    QToolButton* templateButton_ = nullptr;
    QToolButton* fileButton_ = nullptr;
    QToolButton* importButton_ = nullptr;
    QLabel* status_ = nullptr;
    SectionCard* columnsCard_ = nullptr;
    FlowLayout* chips_ = nullptr;
    QStackedWidget* previewStack_ = nullptr;
    QWidget* progressPage_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressText_ = nullptr;
    QLabel* progressHint_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QTableWidget* table_ = nullptr;
    SectionCard* logCard_ = nullptr;
    QListWidget* logList_ = nullptr;
};

}  // namespace tesvar
