/*
 * Shows what partners owe, or are owed, split by the age of the debt, with column totals, a grand
 * total and a printout. load() gathers what it needs from the services, runs the query on a worker
 * and stores the rows or the error text in state_; refresh() then sets the widgets from state_. A
 * new way of changing the state therefore has to end with a call to refresh(). The constructor
 * builds the widgets before it calls refresh() and load(), because refresh() uses them without a
 * null check.
 */
#include "reports/screens/ageing_report_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "reports/ledger/ageing.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The row callback in refresh() paints columns 3 and 4 amber and column 5 red.
const QColor kAmber(0x8A, 0x6A, 0x1F);
const QColor kRed(0x9A, 0x3B, 0x2E);

}  // namespace

AgeingReportScreen::AgeingReportScreen(const std::string& kind, StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), state_(kind) {
    // The kind given to the state picks the accent: the purchase module's colour for vendors, the
    // sales module's otherwise.
    const QColor accent(qs(std::string(moduleColor(state_.isVendor() ? AppModule::purchase : AppModule::sales))));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    auto* bar = new ActionBar(this);
    refresh_ = new ActionBarButton(kitIcon("refresh"), "تحديث", [this] { load(); }, accent, true, bar);
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false, bar);
    bar->addWidget(refresh_);
    bar->addWidget(print_);
    // The total sits beside the strip, at its far end: a scrolling strip keeps its children at the width
    // they had when added, and a total that grows must never be cut.
    total_ = new QLabel(this);
    total_->setObjectName("ageingTotalDue");
    QFont bold = total_->font();
    bold.setBold(true);
    total_->setFont(bold);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(bar, 1);
    top->addWidget(total_);
    page->addLayout(top);

    // Three pages share this area and the order of the addWidget calls gives their index: progress
    // 0, error 1, card 2. refresh() selects them by number, so a page added in between would shift
    // the later ones.
    auto* holder = new QWidget(this);
    body_ = new QStackedLayout(holder);
    auto* progressPage = new QWidget(holder);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar(progressPage);
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    progress->setRange(0, 0);
    progressLayout->addStretch();
    progressLayout->addWidget(progress);
    progressLayout->addStretch();
    body_->addWidget(progressPage);
    error_ = new QLabel(holder);
    error_->setObjectName("ageingError");
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    body_->addWidget(error_);

    auto* cardArea = new QWidget(holder);
    auto* cardLayout = new QVBoxLayout(cardArea);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(4);
    DataTableOptions options;
    options.columns = AgeingReportState::tableColumns();
    // Eight weights, in step with the eight footer cells that refresh() fills.
    options.columnFlex = {4, 3, 2, 2, 2, 2, 2, 2};
    options.accent = accent;
    options.rowHeight = 32;
    auto* cardInner = new QWidget(cardArea);
    cardBody_ = new QStackedLayout(cardInner);
    table_ = new DataTableView(options, cardInner);
    empty_ = new EmptyStateView("لا توجد ذمم مستحقة", "inbox", cardInner);
    cardBody_->addWidget(table_);
    cardBody_->addWidget(empty_);
    cardLayout->addWidget(cardInner, 1);
    // A second place for the error text, under the table, used when there are still rows to show;
    // error_ replaces the whole card.
    status_ = new QLabel(cardArea);
    status_->setObjectName("ageingStatus");
    status_->setWordWrap(true);
    setTextTone(status_, Tone::danger, true);
    cardLayout->addWidget(status_);
    card_ = new SectionCard(state_.title(), cardArea, accent, {}, 8, holder);
    body_->addWidget(card_);
    page->addWidget(holder, 1);

    refresh();
    load();
}

std::string AgeingReportScreen::today() const { return services_.today ? services_.today() : todayIsoDate(); }

int AgeingReportScreen::bodyPage() const { return body_->currentIndex(); }
int AgeingReportScreen::cardPage() const { return cardBody_->currentIndex(); }

// The scopes and the kind are read here, on the calling thread, and copied into the work. The work
// captures no `this`, so it cannot touch the widgets or state_ from the worker; the two callbacks
// do that.
void AgeingReportScreen::load() {
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const std::string kind = state_.kind();
    runStatementLoad<std::vector<LedgerRow>>(
        this, guard_,
        [gatewayOf, scopes, kind] {
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            return service.ageingByPartner(kind);
        },
        [this](std::vector<LedgerRow> rows) {
            state_.setRows(std::move(rows));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

PrintPreviewDialog* AgeingReportScreen::print() {
    // The result is also null when the services bring no print environment, so a caller has to
    // test it even if the state can print.
    if (!state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(today()), services_.printEnv());
}

void AgeingReportScreen::refresh() {
    // These two lines stand before the early returns, so the print button and the total follow the
    // state on the progress and error pages too.
    print_->setEnabled(state_.canPrint());
    total_->setText(qs(state_.totalDueText()));
    if (state_.loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    // An error takes the full page only if there are no rows. With 12 rows kept and a failed
    // reload, page 2 stays and the text goes to status_.
    if (state_.error() && state_.rows().empty()) {
        error_->setText(trq(*state_.error()));
        body_->setCurrentIndex(1);
        return;
    }
    body_->setCurrentIndex(2);
    status_->setVisible(state_.error().has_value());
    if (state_.error()) status_->setText(trq(*state_.error()));
    const auto& rows = state_.rows();
    cardBody_->setCurrentIndex(rows.empty() ? 1 : 0);
    // The count is handed over as a number while the callback reads the rows through a reference,
    // so after the rows change refresh() must run again to keep the two in step.
    table_->setData(static_cast<int>(rows.size()), false, false, [&rows](int index) {
        const LedgerRow& r = rows[static_cast<std::size_t>(index)];
        const auto texts = AgeingReportState::tableCells(r);
        TableCells cells(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            cells[i].text = qs(texts[i]);
            cells[i].numeric = i > 0;
        }
        cells[3].color = kAmber;
        cells[4].color = kAmber;
        cells[5].color = kRed;
        cells[5].bold = true;
        cells[6].bold = true;
        return cells;
    });
    TableCells footer(8);
    footer[0].text = trq("المجموع");
    footer[0].bold = true;
    // The buckets fill the footer from column 1 in the order of kAgeingBuckets, and the total has
    // the fixed column 6. Five buckets end exactly at column 5; one more would be overwritten by
    // the total. Column 7 gets no sum.
    int column = 1;
    for (AgeingBucket b : kAgeingBuckets) {
        footer[column].text = qs(formatAmount(state_.columnTotal(std::string(ageingBucketKey(b)))));
        footer[column].numeric = true;
        footer[column++].bold = true;
    }
    footer[6].text = qs(formatAmount(state_.columnTotal("total")));
    footer[6].numeric = true;
    footer[6].bold = true;
    table_->setFooter(footer);
}

}  // namespace tesvar
