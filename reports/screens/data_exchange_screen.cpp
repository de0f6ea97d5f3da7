/*
 * Runs the import and export of master data from one widget. Importing, exporting and file reading
 * share a pattern: state_ is asked whether the action may start, moves into its running phase, the
 * screen is redrawn, a worker does the slow part, and a UI-thread callback ends the phase and
 * redraws. Saving a template is short and stays on the UI thread. refresh() rebuilds the action
 * bar from state_, so button states are right only after it has run; progress ticks redraw just
 * the preview. Workers reach the screen through a weakly held sink that the destructor clears.
 */
#include "reports/screens/data_exchange_screen.h"

#include <algorithm>

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

#include "core/dates/dates.h"
#include "core/files/xlsx_reader.h"
#include "core/format/counted.h"
#include "core/text/translation.h"
#include "inventory/warehouses/warehouse_service.h"
#include "reports/exchange/master_export.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kExchangeAccent(0x2E, 0x7D, 0x32);

// Texts that come from a file or a template: shown in English through the lookup, as they stand otherwise.
QString exchangeShownText(const std::string& text) {
    return QString::fromStdString(uiLanguage() == "en" ? translateToEnglish(text) : text);
}

}  // namespace

// Where the worker's progress goes: the screen while it lives. The worker only posts to the UI thread;
// the UI thread alone touches the screen.
struct DataExchangeScreen::ProgressSink {
    // Set in the constructor and cleared in the destructor. Those and the posted readers run on
    // the UI thread, so the pointer needs no lock.
    DataExchangeScreen* screen = nullptr;
};

// Checks for a gateway, reads the rows on a worker, then builds the workbook, asks for a path,
// saves, audits and reports on the UI thread. Cancelling the save dialog ends the export with no
// toast and no audit row.
void exportMasterDataSheet(QWidget* view, std::shared_ptr<DataGateway> gateway, ImportKind kind, LedgerContext context,
                           AskSavePath askSave, std::function<void()> done) {
    QPointer<QWidget> alive(view);
    if (!gateway) {
        // With no gateway, `done` runs before this function returns, so a caller must have its
        // running state set up before the call.
        showToast(view, "تعذّر التصدير: " + std::string(kNoDatabaseMessage), true);
        if (done) done();
        return;
    }
    // No guard: `done` runs whatever became of the view, which is tested before anything is shown.
    runInBackground<ExportRows>(
        nullptr, [gateway, kind]() { return exportRowsForKind(*gateway, kind); },
        [alive, kind, context, askSave, done](ActionOutcome<ExportRows> outcome) {
            // Captures by reference, which holds because it is called only while this callback is
            // still on the stack.
            const auto finish = [&] {
                if (done) done();
            };
            if (!alive) return finish();
            if (!outcome.ok()) {
                showToast(alive, "تعذّر التصدير: " + outcome.failure->text, true);
                return finish();
            }
            try {
                const std::optional<std::string> bytes = encodeWorkbookRtl(masterDataWorkbook(kind, *outcome.value));
                if (!bytes) return finish();
                const std::optional<std::string> path =
                    saveBytesWithDialog(alive, masterDataFileName(kind, todayIsoDate()), *bytes, askSave);
                // The audit comes after the save has given back a path, so an export that was
                // cancelled or threw earlier leaves no audit row.
                if (!path) return finish();
                auditMasterDataExport(context, kind, outcome.value->size());
                // The view is tested again because it may have been destroyed while the save
                // dialog was open. The file and its audit row stand either way; only the toast is
                // dropped.
                if (alive) showToast(alive, "صُدِّر " + countText(static_cast<std::int64_t>(outcome.value->size()), kLinesNoun) + ": " + *path);
            } catch (const std::exception& e) {
                if (alive) showToast(alive, "تعذّر التصدير: " + std::string(e.what()), true);
            }
            finish();
        });
}

// services_ is declared before state_ in the class, so the moved-in services are already in place
// when state_ reads the import permission from them. The fixed widgets are built once here;
// refresh() fills in what depends on the state.
DataExchangeScreen::DataExchangeScreen(DataExchangeServices services, std::optional<ImportKind> initialKind, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      state_(initialKind, services_.context.allowed("data.import")),
      sink_(std::make_shared<ProgressSink>(ProgressSink{this})) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The bar has a layout of its own so that buildActionBar() can throw it away and replace it
    // without disturbing the body below.
    barHost_ = new QVBoxLayout;
    barHost_->setContentsMargins(0, 0, 0, 0);
    root->addLayout(barHost_);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->setSpacing(10);
    root->addLayout(body, 1);

    auto* chipsHost = new QWidget;
    chips_ = new FlowLayout(chipsHost, 6, 6);
    columnsCard_ = new SectionCard(state_.columnsTitle(), chipsHost, kExchangeAccent);
    body->addWidget(columnsCard_);

    // Three pages share this place: progress, the empty text and the table. refreshPreview() picks
    // one by widget, so the order in which they are added does not matter.
    previewStack_ = new QStackedWidget;
    progressPage_ = new QWidget;
    auto* progressRow = new QHBoxLayout(progressPage_);
    progressBar_ = new QProgressBar;
    progressBar_->setFixedSize(300, 8);
    progressBar_->setTextVisible(false);
    progressText_ = new QLabel;
    QFont bold = progressText_->font();
    bold.setBold(true);
    progressText_->setFont(bold);
    progressHint_ = new QLabel;
    // Unlike the buttons of the action bar, this one is created once and lasts as long as the
    // screen. refreshPreview() sets its text, visibility and enabled state.
    stopButton_ = new QToolButton;
    stopButton_->setIcon(kitIcon("player-stop"));
    stopButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(stopButton_, &QToolButton::clicked, this, [this] { stopImport(); });
    progressRow->addStretch();
    progressRow->addWidget(progressBar_);
    progressRow->addWidget(progressText_);
    progressRow->addWidget(progressHint_);
    progressRow->addWidget(stopButton_);
    progressRow->addStretch();
    empty_ = new EmptyStateView(state_.emptyText(), "inbox");
    table_ = new QTableWidget;
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->setVisible(false);
    previewStack_->addWidget(progressPage_);
    previewStack_->addWidget(empty_);
    previewStack_->addWidget(table_);
    body->addWidget(new SectionCard("معاينة البيانات قبل الاستيراد", previewStack_, kExchangeAccent), 1);

    logList_ = new QListWidget;
    logCard_ = new SectionCard("أخطاء الاستيراد", logList_, kRemoveMarkColor);
    logCard_->setFixedHeight(120);
    body->addWidget(logCard_);

    if (services_.gateway && state_.mayImport()) {
        // The warehouses opening stock may go into: the user's active ones.
        const InventoryContext context = services_.context;
        // The worker gets its own shared pointer and a copy of the context, so it never reads
        // services_ and the gateway outlives the query even if the screen closes first.
        const std::shared_ptr<DataGateway> gateway = services_.gateway;
        runInBackground<std::vector<ExchangeWarehouse>>(
            this,
            [gateway, context]() {
                std::vector<ExchangeWarehouse> out;
                WarehouseService warehouses(gateway.get(), context);
                // A warehouse without an id is left out, since the chooser and state_ identify a
                // warehouse by its id.
                for (const Warehouse& w : warehouses.listWarehouses(true, true))
                    if (w.id) out.push_back({*w.id, w.name});
                return out;
            },
            [this](ActionOutcome<std::vector<ExchangeWarehouse>> outcome) {
                if (outcome.ok()) state_.setWarehouses(std::move(*outcome.value));
                refresh();
            });
    }
    // Draws the first state at once without waiting for the warehouses. Their chooser can appear
    // only when the callback above redraws with a filled list.
    refresh();
}

// From here on, a progress post still waiting in the UI queue finds either no screen or an expired
// sink and does nothing.
DataExchangeScreen::~DataExchangeScreen() { sink_->screen = nullptr; }

// The base class handles the event first. A full redraw then translates the bar, column chips,
// preview and log again, as their texts are looked up when they are drawn.
void DataExchangeScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

void DataExchangeScreen::buildActionBar() {
    // takeAt() gives up the layout item but not the widget, so both need deleting. The widget goes
    // through deleteLater() because this can run inside a callback of the old bar itself: choosing
    // a kind calls chooseKind(), which calls refresh(), and deleting the chooser right away would
    // destroy it while its callback is still running.
    while (QLayoutItem* item = barHost_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new QLabel(trq("نوع البيانات ")));
    std::vector<DropdownField::Item> kinds;
    for (ImportKind kind : DataExchangeState::offeredKinds())
        kinds.push_back({QVariant(static_cast<int>(kind)), exchangeShownText(exchangeTemplateFor(kind).title)});
    // A kind another area saves (the employees), opened by its own menu entry, shows as the chosen one.
    const auto& offered = DataExchangeState::offeredKinds();
    if (std::find(offered.begin(), offered.end(), state_.kind()) == offered.end())
        kinds.push_back({QVariant(static_cast<int>(state_.kind())), exchangeShownText(exchangeTemplateFor(state_.kind()).title)});
    // The kind travels through the dropdown as the enum's integer value and is cast back here.
    kindChooser_ = new DropdownField(kinds, QVariant(static_cast<int>(state_.kind())), [this](std::optional<QVariant> v) {
        if (v) chooseKind(static_cast<ImportKind>(v->toInt()));
    });
    kindChooser_->setFixedWidth(200);
    kindChooser_->setEnabled(state_.canChooseKind());
    bar->addWidget(kindChooser_);
    // The warehouse matters only for items, the kind that can carry opening stock, and the chooser
    // is left out while the list is empty.
    if (state_.kind() == ImportKind::items && !state_.warehouses().empty()) {
        warehouseLabel_ = new QLabel(trq("مستودع مخزون أول المدة"));
        bar->addWidget(warehouseLabel_);
        std::vector<DropdownField::Item> warehouses;
        for (const ExchangeWarehouse& w : state_.warehouses())
            warehouses.push_back({QVariant(static_cast<qlonglong>(w.id)), QString::fromStdString(w.name)});
        const std::optional<QVariant> chosen = state_.openingWarehouse()
                                                   ? std::optional<QVariant>(QVariant(static_cast<qlonglong>(*state_.openingWarehouse())))
                                                   : std::nullopt;
        // This choice is stored without a redraw. It survives the next rebuild of the bar because
        // `chosen` is read back from state_.
        warehouseChooser_ = new DropdownField(warehouses, chosen, [this](std::optional<QVariant> v) {
            if (v) state_.chooseOpeningWarehouse(v->toLongLong());
        });
        warehouseChooser_->setFixedWidth(180);
        warehouseChooser_->setEnabled(!state_.busy());
        bar->addWidget(warehouseChooser_);
    } else {
        // The previous bar's widgets are about to be deleted, so the members are reset rather than
        // left pointing at them.
        warehouseLabel_ = nullptr;
        warehouseChooser_ = nullptr;
    }
    // The enabled flags of these four buttons are fixed when they are built. A change in state_
    // that affects them shows only after refresh(), not after refreshPreview().
    exportButton_ = new ActionBarButton(kitIcon("database-export"), "تصدير الحالي إلى Excel", [this] { exportCurrentKind(); },
                                        kExchangeAccent, state_.canExport());
    templateButton_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تنزيل نموذج Excel", [this] { saveExchangeTemplate(); },
                                          kExchangeAccent, state_.canDownloadTemplate());
    fileButton_ = new ActionBarButton(kitIcon("file-import"), "اختيار ملف", [this] { chooseExchangeFile(); }, kExchangeAccent,
                                      state_.canChooseFile());
    importButton_ = new ActionBarButton(kitIcon("list-check"), "تنفيذ الاستيراد", [this] { runMasterDataImport(); }, kExchangeAccent,
                                        state_.canRunImport());
    for (QToolButton* b : {exportButton_, templateButton_, fileButton_, importButton_}) bar->addWidget(b);
    bar->addStretch();
    status_ = new QLabel(exchangeShownText(state_.statusText()));
    bar->addWidget(status_);
    barHost_->addWidget(bar);
}

// Titles the card after the current kind and replaces the chips, numbering them from 1: the header
// at index 0 is shown as "1. " followed by its text.
void DataExchangeScreen::refreshColumns() {
    columnsCard_->titleLabel()->setText(trq("أعمدة نموذج ") + exchangeShownText(state_.exchangeTemplate().title));
    while (QLayoutItem* item = chips_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto& headers = state_.exchangeTemplate().headers;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        auto* chip = new QLabel(QString::number(i + 1) + ". " + exchangeShownText(headers[i]));
        chip->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #B0BEC5; border-radius: 4px; padding: 2px 6px; font-size: 11px; }"));
        chips_->addWidget(chip);
    }
}

// Running work comes first, then the empty text, then the table, so rows already held stay hidden
// while something runs. Progress posts call this method alone, which spares them a rebuild of the
// action bar on each tick.
void DataExchangeScreen::refreshPreview() {
    if (state_.busy()) {
        previewStack_->setCurrentWidget(progressPage_);
        // With a known total the bar is measured: 50 done of 200 sets the range to 0..200 and the
        // value to 50. Without one, the range 0..0 makes Qt show a moving busy bar, and the text
        // comes from state_ instead of the counts.
        if (state_.progressTotal() > 0) {
            progressBar_->setRange(0, static_cast<int>(state_.progressTotal()));
            progressBar_->setValue(static_cast<int>(state_.progressDone()));
            progressText_->setText(QString::number(state_.progressPercent()) + "% · " + QString::number(state_.progressDone()) + " " +
                                   trq("من") + " " + QString::number(state_.progressTotal()));
        } else {
            progressBar_->setRange(0, 0);
            progressText_->setText(trq(state_.progressText()));
        }
        progressHint_->setVisible(state_.showsStop());
        progressHint_->setText(trq(state_.progressHint()));
        stopButton_->setVisible(state_.showsStop());
        stopButton_->setText(trq("إيقاف"));
        stopButton_->setEnabled(state_.canStop());
        return;
    }
    if (state_.rows().empty()) {
        empty_->setText(state_.emptyText());
        previewStack_->setCurrentWidget(empty_);
        return;
    }
    const auto& headers = state_.exchangeTemplate().headers;
    const auto rows = state_.previewRows();
    // clear() drops the cells and the header texts but keeps the table's dimensions, so both
    // counts are set again for the new kind and rows. The header labels must follow the column
    // count, as labels beyond it are ignored.
    table_->clear();
    table_->setColumnCount(static_cast<int>(headers.size()));
    table_->setRowCount(static_cast<int>(rows.size()));
    QStringList titles;
    for (const std::string& h : headers) titles << exchangeShownText(h);
    table_->setHorizontalHeaderLabels(titles);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(exchangeShownText(rows[r][c])));
    table_->resizeColumnsToContents();
    previewStack_->setCurrentWidget(table_);
}

// Redraws everything from state_. The log is refilled from scratch so its lines follow the current
// language, and its card takes no room while there is nothing to list.
void DataExchangeScreen::refresh() {
    buildActionBar();
    refreshColumns();
    refreshPreview();
    logList_->clear();
    for (const std::string& line : state_.log()) logList_->addItem(exchangeShownText(line));
    logCard_->setVisible(!state_.log().empty());
}

void DataExchangeScreen::showNotice(const DataExchangeState::Notice& notice) { showToast(this, notice.text, notice.error); }

void DataExchangeScreen::chooseKind(ImportKind kind) {
    if (state_.chooseKind(kind)) refresh();
}

void DataExchangeScreen::chooseExchangeFile() {
    if (!state_.canChooseFile()) return;
    std::optional<std::string> path;
    if (services_.askOpen) {
        path = services_.askOpen(this);
    } else {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString chosen =
            QFileDialog::getOpenFileName(this, QString(), folder, trq("جداول") + QStringLiteral(" (") +
                                             QString::fromUtf8(kExchangeFilePatterns.data(), int(kExchangeFilePatterns.size())) +
                                             QStringLiteral(")"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    // Cancelling leaves before beginFileRead(); past that call the state must be ended by
    // finishFileRead() or failFileRead().
    if (!path) return;
    state_.beginFileRead();
    refresh();
    const std::string baseName = QFileInfo(QString::fromStdString(*path)).fileName().toStdString();
    std::weak_ptr<ProgressSink> sink = sink_;
    runInBackground<SpreadsheetRows>(
        this,
        [file = *path, sink]() {
            // This callback runs on the worker, so it only posts the row count. The posted part
            // locks the sink on the UI thread, where the screen cannot be destroyed between the
            // test and its use.
            return readSpreadsheetRows(file, [sink](std::size_t rowsRead) {
                UiDelivery::post([sink, rowsRead] {
                    const auto held = sink.lock();
                    if (!held || !held->screen) return;
                    held->screen->state_.setReadProgress(rowsRead);
                    held->screen->refreshPreview();
                });
            });
        },
        [this, baseName](ActionOutcome<SpreadsheetRows> outcome) {
            // A finished read may or may not bring a notice; a failed one always does. Both end
            // the read in state_ before the redraw below.
            if (outcome.ok()) {
                if (const auto notice = state_.finishFileRead(baseName, std::move(*outcome.value))) showNotice(*notice);
            } else {
                showNotice(state_.failFileRead(outcome.failure->text));
            }
            refresh();
        });
}

// Works without a worker or a running phase, so no redraw is needed. Cancelling the dialog is
// silent, while an exception from building or saving the workbook is shown as an error toast.
void DataExchangeScreen::saveExchangeTemplate() {
    if (!state_.canDownloadTemplate()) return;
    try {
        const std::optional<std::string> bytes = encodeWorkbookRtl(exchangeTemplateWorkbook(state_.kind()));
        if (!bytes) return;
        const std::optional<std::string> path =
            saveBytesWithDialog(this, exchangeTemplateFileName(state_.kind()), *bytes, services_.askSave);
        if (path) showToast(this, "تم حفظ النموذج: " + *path);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
}

void DataExchangeScreen::exportCurrentKind() {
    if (!state_.canExport()) return;
    state_.beginExport();
    refresh();
    // The helper runs `done` even when its view has gone, so the screen is reached through a
    // QPointer. finishExport() pairs with beginExport() on each path on which the screen still
    // lives.
    QPointer<DataExchangeScreen> self(this);
    exportMasterDataSheet(this, services_.gateway, state_.kind(), services_.context.ledger, services_.askSave, [self] {
        if (!self) return;
        self->state_.finishExport();
        self->refresh();
    });
}

void DataExchangeScreen::runMasterDataImport() {
    if (!state_.canRunImport()) return;
    ImportRunInput input = state_.beginImport();
    // A raw pointer: the worker lambda below also captures the shared gateway, which keeps this
    // one valid for the whole run.
    input.gateway = services_.gateway.get();
    input.context = services_.context;
    input.userId = services_.userId;
    refresh();
    std::weak_ptr<ProgressSink> sink = sink_;
    auto stop = state_.stopFlag();
    runInBackground<ImportOutcome>(
        this,
        [input = std::move(input), gateway = services_.gateway, sink, stop]() mutable {
            ImportRunHooks hooks;
            // Points into the flag shared with state_. The lambda's own `stop` copy keeps it alive
            // if the screen closes during the import.
            hooks.stop = stop.get();
            hooks.progress = [sink](std::size_t done) {
                UiDelivery::post([sink, done] {
                    const auto held = sink.lock();
                    if (!held || !held->screen) return;
                    held->screen->state_.setProgress(done);
                    held->screen->refreshPreview();
                });
            };
            // The qualified name is needed: unqualified, it would find the member function of the
            // same name. The lambda is mutable so that the captured input can be moved out.
            return tesvar::runMasterDataImport(std::move(input), hooks);
        },
        [this](ActionOutcome<ImportOutcome> outcome) {
            if (outcome.ok()) {
                for (const auto& notice : state_.finishImport(*outcome.value)) showNotice(notice);
            } else {
                // A run that threw has no outcome of its own, so one is made with the error text
                // and a failure summary. Both endings then pass through finishImport(), which
                // closes the import in state_.
                ImportOutcome failed;
                failed.error = outcome.failure->text;
                failed.summary = importSummary(false, {});
                for (const auto& notice : state_.finishImport(failed)) showNotice(notice);
            }
            refresh();
        });
}

// Only asks for the stop. The import ends later through its usual callback, and until then the
// redraw lets the button follow canStop().
void DataExchangeScreen::stopImport() {
    state_.requestStop();
    refreshPreview();
}

}  // namespace tesvar
