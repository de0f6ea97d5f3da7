/*
 * Shows the final accounts a user may see for a period, with printing and Excel export. load()
 * copies the dates from the bar into state_, starts the computation on a worker and returns; its
 * callbacks store a result or an error in state_ and call refresh(), which chooses the visible
 * page. The statement views are rebuilt only when a new result has marked them stale, so other
 * redraws reuse them. Print and export work from state_, not from the widgets.
 */
#include "reports/screens/financial_statements_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "printing/screens/print_preview_dialog.h"
#include "reports/ledger/final_accounts_print.h"
#include "reports/statements/financial_statements_builder.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {
const QColor kFinalAccountsAccent(0x15, 0x65, 0xC0);
// Used both as the widest the column may grow and as the width the sections are laid out for, so
// the two must stay equal.
constexpr int kFinalAccountsWidth = 1000;
}  // namespace

namespace {
// company.fiscal_start of the open company, empty when no context is given.
std::string fiscalStartOf(const StatementScreenServices& services) {
    if (!services.ledgerContext) return {};
    try {
        return services.ledgerContext().settingOr("company.fiscal_start");
    } catch (const std::exception&) {
        // A setting that cannot be read counts as empty, so this failure does not stop the screen
        // from being constructed.
        return {};
    }
}
}  // namespace

// state_ is built from services_, so services_ has to be declared ahead of it in the class. Each
// service callback is tested before it is called, and todayIsoDate() stands in when no clock is
// given.
FinancialStatementsScreen::FinancialStatementsScreen(std::vector<FinalStatementKind> kinds, std::string title,
                                                     StatementScreenServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      state_(std::move(kinds), std::move(title), services_.hasPermission,
             services_.scopes && services_.scopes().branchId.has_value(),
             services_.today ? services_.today() : todayIsoDate(), fiscalStartOf(services_)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, kFinalAccountsAccent, true, this);
    excel_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير إكسل", [this] { exportToExcel(); },
                                 kFinalAccountsAccent, true, this);
    status_ = new QToolButton(this);
    status_->setObjectName("finalAccountsStatus");
    status_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    status_->setAutoRaise(true);
    status_->setFocusPolicy(Qt::NoFocus);
    bar_ = new ReportDateRangeBar(qs(state_.from), qs(state_.to), [this] { load(); }, kFinalAccountsAccent,
                                  {print_, excel_, status_}, this);
    bar_->fromField()->setFixedWidth(120);
    bar_->toField()->setFixedWidth(120);
    page->addWidget(bar_);

    auto* holder = new QWidget(this);
    // refresh() selects these pages by index, so the order of the addWidget() calls is fixed: 0
    // locked, 1 loading, 2 error, 3 blank, 4 the statements.
    body_ = new QStackedLayout(holder);
    auto* lockPage = new QWidget(holder);
    auto* lockLayout = new QVBoxLayout(lockPage);
    auto* lockIcon = new QLabel(lockPage);
    lockIcon->setPixmap(kitIcon("lock").pixmap(48, 48));
    lockIcon->setAlignment(Qt::AlignCenter);
    lock_ = new QLabel(trq(kFinalAccountsLocked), lockPage);
    lock_->setAlignment(Qt::AlignCenter);
    lockLayout->addStretch();
    lockLayout->addWidget(lockIcon);
    lockLayout->addWidget(lock_);
    lockLayout->addStretch();
    body_->addWidget(lockPage);
    auto* progressPage = new QWidget(holder);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar(progressPage);
    // An empty range makes Qt show a moving busy bar, as the computation reports no progress.
    progress->setRange(0, 0);
    progressLayout->addStretch();
    progressLayout->addWidget(progress);
    progressLayout->addStretch();
    body_->addWidget(progressPage);
    error_ = new QLabel(holder);
    error_->setObjectName("finalAccountsError");
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    body_->addWidget(error_);
    body_->addWidget(new QWidget(holder));
    auto* content = new QWidget(holder);
    auto* centre = new QHBoxLayout(content);
    auto* columnHolder = new QWidget(content);
    columnHolder->setMaximumWidth(kFinalAccountsWidth);
    column_ = new QVBoxLayout(columnHolder);
    column_->setSpacing(26);
    centre->addStretch();
    centre->addWidget(columnHolder, 1);
    centre->addStretch();
    body_->addWidget(new ScrollArea(content, true, std::nullopt, holder));
    page->addWidget(holder, 1);

    // Gives the buttons and the page a valid state before the first load. load() must come last,
    // since it reads the date fields of bar_.
    refresh();
    load();
}

std::string FinancialStatementsScreen::today() const { return services_.today ? services_.today() : todayIsoDate(); }
AppTextField* FinancialStatementsScreen::fromField() const { return bar_->fromField(); }
AppTextField* FinancialStatementsScreen::toField() const { return bar_->toField(); }
int FinancialStatementsScreen::bodyPage() const { return body_->currentIndex(); }

// The text is also kept in lastToast_, so it can still be read after the toast has disappeared.
void FinancialStatementsScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

void FinancialStatementsScreen::load() {
    // The final accounts are company-wide: nothing is computed for a user who may see none of them.
    if (state_.locked()) {
        refresh();
        return;
    }
    // The fields are the source of the period: their text replaces the dates in state_ on each
    // load, before beginLoad() works out the period.
    state_.from = bar_->fromField()->text().toStdString();
    state_.to = bar_->toField()->text().toStdString();
    const auto period = state_.beginLoad();
    refresh();
    // Without a period nothing is started. The refresh() just above has already shown whatever
    // state beginLoad() left.
    if (!period) return;
    // The worker gets copies and does not touch services_. The ledger context is fetched here on
    // the UI thread, while the gateway is obtained on the worker.
    auto gatewayOf = services_.gateway;
    const LedgerContext context = services_.ledgerContext ? services_.ledgerContext() : LedgerContext{};
    runStatementLoad<FinalStatements>(
        this, guard_,
        [gatewayOf, context, period = *period] {
            auto gateway = gatewayOf ? gatewayOf() : nullptr;
            // A null gateway becomes an exception before the builder is given the raw pointer. The
            // local `gateway` keeps the connection object alive until the build returns.
            if (!gateway) throw DbException(kNoDatabaseMessage);
            return FinancialStatementsBuilder(gateway.get(), context).buildFinalStatements(period.first, period.second);
        },
        [this](FinalStatements result) {
            state_.setResult(std::move(result));
            // Must be set before refresh(), which would otherwise go on showing the views of the
            // previous result.
            sectionsStale_ = true;
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

// Returns null, with nothing opened, when there is no output to print or no print environment. A
// missing currency service just gives an empty currency.
PrintPreviewDialog* FinancialStatementsScreen::print() {
    if (!state_.canOutput() || !services_.printEnv) return nullptr;
    const std::string currency = services_.currency ? services_.currency() : std::string();
    return openReportPrintDialog(this, finalStatementsPageLayout(state_, currency), state_.title(), std::nullopt,
                                 services_.printEnv());
}

void FinancialStatementsScreen::exportToExcel() {
    if (!state_.canOutput()) return;
    try {
        // No path means that nothing was saved, so no message is shown.
        if (const auto path = exportRowsToExcel(this, state_.excelExport(), services_.askSavePath, today()))
            toast(FinalAccountsState::exportedMessage(*path), false);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
    }
}

// The page is chosen by precedence: locked, loading, error, no result, statements. The early
// returns leave sectionsStale_ as it is, so a pending rebuild waits until the statements can be
// shown.
void FinancialStatementsScreen::refresh() {
    print_->setEnabled(state_.canOutput());
    excel_->setEnabled(state_.canOutput());
    const auto status = state_.balanceStatus();
    status_->setVisible(status.has_value());
    if (status) {
        const Tone tone = status->first ? Tone::success : Tone::danger;
        status_->setIcon(kitIcon(status->first ? "check" : "alert-circle", toneColor(tone, false)));
        // "فرق القيود" is translated, its amount stays as it is.
        const std::string label = status->first ? status->second : std::string("فرق القيود");
        QString text = trq(label);
        // Cuts the label and its space off the status text, so "فرق القيود 12.50" leaves "12.50".
        // The text must begin with that prefix, or substr() would cut in the wrong place or throw.
        // The marks U+2066 and U+2069 isolate the amount as left-to-right, which keeps its sign
        // and digits in order within Arabic text.
        if (!status->first) text += " \u2066" + qs(status->second.substr(std::string("فرق القيود ").size())) + "\u2069";
        status_->setText(text);
        setTextTone(status_, tone, true);
    }
    if (state_.locked()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (state_.loading()) {
        body_->setCurrentIndex(1);
        return;
    }
    if (state_.error()) {
        error_->setText(trq(*state_.error()));
        body_->setCurrentIndex(2);
        return;
    }
    if (!state_.result()) {
        body_->setCurrentIndex(3);
        return;
    }
    if (sectionsStale_) {
        // The closing stretch is an item without a widget, and deleting its null pointer does
        // nothing.
        while (QLayoutItem* item = column_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The list holds plain pointers to the views just deleted, so it is emptied before new
        // ones are added.
        sections_.clear();
        if (const auto note = state_.laterPostingsNote()) {
            auto* hint = new HintNote(*note, Tone::warning);
            hint->setObjectName("finalAccountsLaterPostings");
            column_->addWidget(hint);
        }
        // Read once per rebuild so that all sections share the same frame. Without a print
        // environment a default one is used.
        const ReportFrameContext context = reportFrameContext(services_.printEnv ? services_.printEnv() : ReportPrintEnv{});
        for (FinalStatementKind kind : state_.allowedFinalStatements()) {
            auto* view = new PageView(buildStatementSection(*state_.result(), kind, false, context, kFinalAccountsWidth));
            column_->addWidget(view);
            sections_.push_back(view);
        }
        // The loop above removed the old stretch too. A new one keeps short statements at the top
        // of the column.
        column_->addStretch();
        sectionsStale_ = false;
    }
    body_->setCurrentIndex(4);
}

}  // namespace tesvar
