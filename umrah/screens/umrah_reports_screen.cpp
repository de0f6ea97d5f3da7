#include "umrah/screens/umrah_reports_screen.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/screens/umrah_widgets.h"

namespace tesvar {

namespace {

struct ReportsLoad {
    UmrahTable profit, agents, sheet;
};

void fillTable(QTableWidget* table, const UmrahTable& data) {
    table->clear();
    table->setColumnCount(static_cast<int>(data.headers.size()));
    QStringList headers;
    for (const std::string& h : data.headers) headers << qs(h);
    table->setHorizontalHeaderLabels(headers);
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    table->horizontalHeader()->setFont(bold);
    table->setRowCount(static_cast<int>(data.rows.size()));
    for (int r = 0; r < static_cast<int>(data.rows.size()); ++r)
        for (int c = 0; c < static_cast<int>(data.rows[r].size()); ++c)
            table->setItem(r, c, new QTableWidgetItem(qs(data.rows[r][c])));
    table->resizeColumnsToContents();
}

QTableWidget* newTable() {
    auto* table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return table;
}

}  // namespace

std::optional<std::string> exportUmrahSheet(QWidget* view, const UmrahContext& context, const UmrahTable& table,
                                            std::optional<std::int64_t> departureId, const AskSavePath& ask) {
    const auto bytes = encodeWorkbookRtl(umrahTableWorkbook(table));
    if (!bytes) return std::nullopt;
    const auto path = saveBytesWithDialog(view, umrahExportFileName(table, context.clock.todayDate()), *bytes, ask);
    if (!path) return std::nullopt;
    // The trace of personal data leaving the file: which departure and how many rows, nothing of the rows.
    context.writeAudit("export", "umr_departures", departureId, table.title + ": " + std::to_string(table.rows.size()));
    if (view) showToast(view, tesvar::tr("حُفظ في ") + *path);
    return path;
}

UmrahReportsScreen::UmrahReportsScreen(UmrahContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("UmrahReportsScreen"));
    mayCosts_ = contextFor_().allowed("umrah.costs");
    sheet_ = departureSheetTable({});
    profit_ = tripProfitTable({});
    agents_ = agentsTable({});
    auto* col = new QVBoxLayout(this);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    header_ = new PageHeaderBar("تقارير العمرة والحج", {refresh}, umrahColor());
    col->addWidget(header_);
    tabs_ = new QTabWidget;
    col->addWidget(tabs_, 1);

    auto* sheetPage = new QWidget;
    auto* sheetCol = new QVBoxLayout(sheetPage);
    auto* bar = new QHBoxLayout;
    picker_ = new DeparturePicker(contextFor_, departure_, [this](std::optional<std::int64_t> id) { selectDeparture(id); }, false, 320);
    bar->addWidget(picker_);
    exportSheet_ = iconTextButton("تصدير الكشف", "file-spreadsheet", [this] { exportTable(sheet_); });
    exportSheet_->setObjectName(QStringLiteral("exportSheet"));
    bar->addWidget(exportSheet_);
    nusuk_ = iconTextButton("ملف نسك", "file-spreadsheet", [this] { exportNusuk(); });
    nusuk_->setObjectName(QStringLiteral("nusuk"));
    bar->addWidget(nusuk_);
    bar->addStretch();
    sheetCol->addLayout(bar);
    sheetTable_ = newTable();
    sheetCol->addWidget(sheetTable_, 1);
    tabs_->addTab(sheetPage, trq("كشف الرحلة"));
    if (mayCosts_) {
        for (auto [table, data, title] : {std::tuple{&profitTable_, &profit_, "ربح الرحلات"}, std::tuple{&agentsTable_, &agents_, "كشف الوكلاء"}}) {
            auto* page = new QWidget;
            auto* pageCol = new QVBoxLayout(page);
            auto* exporter = iconTextButton("تصدير", "file-spreadsheet", [this, data] { exportTable(*data); });
            exporter->setObjectName(QStringLiteral("export"));
            auto* row = new QHBoxLayout;
            row->addWidget(exporter);
            row->addStretch();
            pageCol->addLayout(row);
            *table = newTable();
            pageCol->addWidget(*table, 1);
            tabs_->addTab(page, trq(title));
        }
    }
    redraw();
}

void UmrahReportsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    reload();
}

void UmrahReportsScreen::selectDeparture(std::optional<std::int64_t> departureId) {
    departure_ = departureId;
    picker_->setSelected(departureId);
    reload();
}

void UmrahReportsScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_(), departure = departure_, costs = mayCosts_] {
        DataGateway& db = requireUmrahGateway(context);
        // The tabs are the engine's definitions; the profit and agents only for holders of umrah.costs.
        ReportsLoad load{tripProfitTable({}), agentsTable({}), {}};
        if (costs) {
            load.profit = loadUmrahTable(*umrahTripProfitReport(), db);
            load.agents = loadUmrahTable(*umrahAgentsReport(), db);
        }
        load.sheet = loadUmrahTable(*umrahDepartureSheetReport(departure), db);
        return load;
    }, {}, std::function<void(std::optional<ReportsLoad>)>([this, ticket](std::optional<ReportsLoad> load) {
        if (!loads_.isLatest(ticket)) return;
        if (load) {
            sheet_ = std::move(load->sheet);
            profit_ = std::move(load->profit);
            agents_ = std::move(load->agents);
        }
        ++loadsShown_;
        redraw();
    }));
}

void UmrahReportsScreen::redraw() {
    exportSheet_->setEnabled(departure_.has_value());
    nusuk_->setEnabled(departure_.has_value());
    fillTable(sheetTable_, sheet_);
    if (profitTable_) fillTable(profitTable_, profit_);
    if (agentsTable_) fillTable(agentsTable_, agents_);
}

std::optional<std::string> UmrahReportsScreen::exportNusuk(const AskSavePath& ask) {
    if (!departure_) return std::nullopt;
    const UmrahContext context = contextFor_();
    try {
        // The file is built from the departure's rows as they are now, not from the last refresh.
        const UmrahTable table = nusukTable(UmrahReportService(context).buildNusukSheet(*departure_));
        return exportUmrahSheet(this, context, table, departure_, ask);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
        return std::nullopt;
    }
}

std::optional<std::string> UmrahReportsScreen::exportTable(const UmrahTable& table, const AskSavePath& ask) {
    try {
        return exportUmrahSheet(this, contextFor_(), table, &table == &sheet_ ? departure_ : std::nullopt, ask);
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
        return std::nullopt;
    }
}

}  // namespace tesvar
