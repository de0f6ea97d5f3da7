/*
 * Shows the cash that came in and went out over a period, as summary tiles and a table by source,
 * and prints it. load() copies the period from the bar into state_, marks the state as loading and
 * starts two queries on a worker; their result or error goes back into state_, and refresh()
 * redraws from there. The constructor has to create the bar before the first load(), which reads
 * the dates from its fields.
 */
#include "reports/screens/cash_flow_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
const QColor kCashFlowColour(31, 58, 95);
const QColor kCashFlowGreen(27, 110, 75);
const QColor kCashFlowRed(154, 59, 46);
}  // namespace

CashFlowScreen::CashFlowScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      state_(std::string(), std::string()) {
    // The first period runs from 1 January of the current year to today: "2026-03-15" gives
    // "2026-01-01" to "2026-03-15". The date must begin with a four-digit year for this cut to
    // work.
    const std::string today = services_.today ? services_.today() : todayIsoDate();
    state_.setPeriod(today.substr(0, 4) + "-01-01", today);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    // Created before the bar, which takes it in its list of extra buttons.
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, kCashFlowColour, false, this);
    bar_ = new ReportDateRangeBar(qs(state_.from()), qs(state_.to()), [this] { load(); }, kCashFlowColour, {print_}, this);
    page->addWidget(bar_);

    auto* holder = new QWidget(this);
    // Page 0 is the progress bar and page 1 the report. An error has no page here: its label sits
    // inside the report, between the tiles and the card.
    body_ = new QStackedLayout(holder);
    auto* progressPage = new QWidget(holder);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar(progressPage);
    progress->setRange(0, 0);
    progressLayout->addStretch();
    progressLayout->addWidget(progress);
    progressLayout->addStretch();
    body_->addWidget(progressPage);

    auto* report = new QWidget(holder);
    auto* reportLayout = new QVBoxLayout(report);
    reportLayout->setContentsMargins(0, 0, 0, 0);
    reportLayout->setSpacing(8);
    auto* tilesHolder = new QWidget(report);
    tiles_ = new QHBoxLayout(tilesHolder);
    tiles_->setContentsMargins(0, 0, 0, 0);
    tiles_->setSpacing(8);
    reportLayout->addWidget(tilesHolder);
    error_ = new QLabel(report);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    error_->hide();
    reportLayout->addWidget(error_);
    auto* cardInner = new QWidget(report);
    cardBody_ = new QStackedLayout(cardInner);
    DataTableOptions options;
    options.columns = CashFlowState::tableColumns();
    options.columnFlex = {6, 3, 3, 3, 3};
    options.accent = kCashFlowColour;
    table_ = new DataTableView(options, cardInner);
    cardBody_->addWidget(table_);
    cardBody_->addWidget(new EmptyStateView("لا توجد حركة نقدية", "inbox", cardInner));
    reportLayout->addWidget(new SectionCard("حركة النقدية حسب المصدر", cardInner, kCashFlowColour, {}, 8, report), 1);
    body_->addWidget(report);
    page->addWidget(holder, 1);

    refresh();
    load();
}

int CashFlowScreen::bodyPage() const { return body_->currentIndex(); }
int CashFlowScreen::cardPage() const { return cardBody_->currentIndex(); }

void CashFlowScreen::load() {
    // The fields are the source of the period, so edited dates take effect at the next load. The
    // text is trimmed but not checked as a date here.
    state_.setPeriod(bar_->fromField()->text().trimmed().toStdString(), bar_->toField()->text().trimmed().toStdString());
    // The state must be marked as loading before refresh(), which then turns to the progress page.
    state_.beginLoad();
    refresh();
    // Carries both query results from the worker in one piece, so the rows and the totals change
    // together.
    struct Loaded {
        std::vector<CashMovementRow> rows;
        CashTotals totals;
    };
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const std::string from = state_.from(), to = state_.to();
    runStatementLoad<Loaded>(
        this, guard_,
        [gatewayOf, scopes, from, to] {
            const auto gateway = gatewayOf ? gatewayOf() : nullptr;
            // A null gateway becomes an error with its own message here, because the next line
            // dereferences it for both queries.
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            return Loaded{queryCashMovements(*gateway, scopes, from, to), queryCashTotals(*gateway, scopes, from, to)};
        },
        [this](Loaded loaded) {
            state_.setLoaded(std::move(loaded.rows), loaded.totals);
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

PrintPreviewDialog* CashFlowScreen::print() {
    // Gives null if the state has nothing to print or the services bring no print environment.
    if (!state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(), services_.printEnv());
}

void CashFlowScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    // The early return leaves the old tiles and table untouched behind the progress page; they are
    // rebuilt when the load ends.
    if (state_.loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    body_->setCurrentIndex(1);
    error_->setVisible(state_.error().has_value());
    if (state_.error()) error_->setText(trq(*state_.error()));
    // takeAt() only detaches the layout item, so the tile widget and the item are both deleted
    // here. Without this loop, three more tiles would be added at each refresh.
    while (QLayoutItem* item = tiles_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (const auto& t = state_.totals()) {
        tiles_->addWidget(new AmountSummaryTile("المقبوضات", "", t->inflow, kCashFlowGreen));
        tiles_->addWidget(new AmountSummaryTile("المدفوعات", "", t->outflow, kCashFlowRed));
        // A net of zero counts as positive: 0 is green, -200 is red.
        tiles_->addWidget(new AmountSummaryTile("صافي التدفق", "", t->net, t->net >= 0 ? kCashFlowGreen : kCashFlowRed));
    }
    const auto& rows = state_.rows();
    cardBody_->setCurrentIndex(rows.empty() ? 1 : 0);
    table_->setData(static_cast<int>(rows.size()), false, false, [&rows](int index) {
        const CashMovementRow& r = rows[static_cast<std::size_t>(index)];
        const auto texts = CashFlowState::tableCells(r);
        TableCells cells(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Column 1 goes through translation and the others are shown as they are. From column
            // 2 on the cells are amounts, marked numeric.
            cells[i].text = i == 1 ? trq(texts[i]) : qs(texts[i]);
            cells[i].numeric = i >= 2;
        }
        cells[2].color = kCashFlowGreen;
        cells[3].color = kCashFlowRed;
        cells[4].bold = true;
        return cells;
    });
}

}  // namespace tesvar
