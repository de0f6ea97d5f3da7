/*
 * Two report screens over a period, one totalling each cost centre and one listing single
 * movements, share the helpers in the anonymous namespace. Each constructor builds a filter bar
 * and a card, then calls load(), which copies the bar's dates into the state, shows the loading
 * page and starts the query through runStatementLoad. The result or the error text goes into the
 * state first, and refresh() then redraws from the state alone. So anything that changes the state
 * has to be followed by refresh(). Tapping a summary row opens a dialog with that centre's
 * movements, queried directly in the call.
 */
#include "reports/screens/cost_centre_screens.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "accounting/costcenters/cost_center.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/state/report_controls.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Shared by both screens: in the detail table blue marks debit and red marks credit, and the
// summary also uses green and red for the budget left.
const QColor kCentreBlue(0x1D, 0x5F, 0xA8);
const QColor kCentreRed(0x9A, 0x3B, 0x2E);
const QColor kCentreGreen(0x1B, 0x6E, 0x4B);
const QColor kCentreGrey(0x5B, 0x66, 0x72);

QColor centreAccent() { return QColor(qs(std::string(moduleColor(AppModule::accounting)))); }

// First day of the current year, built from the four leading characters of an ISO date:
// "2031-08-17" gives "2031-01-01". The constructors call this on the services_ member while
// initialising state_, so services_ has to be initialised before state_.
std::string centreYearStart(const StatementScreenServices& s) {
    const std::string today = s.today ? s.today() : todayIsoDate();
    return today.substr(0, 4) + "-01-01";
}
std::string centreToday(const StatementScreenServices& s) { return s.today ? s.today() : todayIsoDate(); }

// The loading placeholder, the table and the empty state, in this order, with a line under them for the
// cut-list notice and the load error.
struct CentreCard {
    // The whole area to put in the section card: the stacked pages together with the two labels
    // below them.
    QWidget* inner;
    // Page 0 is loading, 1 the table and 2 the empty state; both refresh() methods switch by these
    // numbers.
    QStackedLayout* body;
    DataTableView* table;
    // Starts hidden; only the detail screen takes it, the summary leaves it as it is.
    QLabel* notice;
    QLabel* error;
};
// The widgets belong to their Qt parents, so the returned struct only carries plain pointers. The
// order of the addWidget calls on the stack fixes the page numbers, so a new page has to go last
// or refresh() must change with it.
CentreCard makeCentreCard(QWidget* parent, DataTableOptions options, const std::string& empty) {
    CentreCard c;
    auto* area = new QWidget(parent);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* inner = new QWidget(area);
    c.body = new QStackedLayout(inner);
    // Takes a copy of the options so the placeholder has the same columns as the real table; the
    // move into the second table must stay after this line.
    auto* loading = new DataTableView(options, inner);
    loading->setData(0, true, false, [](int) { return TableCells{}; });
    c.body->addWidget(loading);
    c.table = new DataTableView(std::move(options), inner);
    c.body->addWidget(c.table);
    c.body->addWidget(new EmptyStateView(empty, "inbox", inner));
    layout->addWidget(inner, 1);
    c.notice = new QLabel(area);
    setTextTone(c.notice, Tone::muted);
    c.notice->hide();
    layout->addWidget(c.notice);
    c.error = new QLabel(area);
    c.error->setWordWrap(true);
    setTextTone(c.error, Tone::danger, true);
    c.error->hide();
    layout->addWidget(c.error);
    c.inner = area;
    return c;
}

// A missing text hides the label and leaves its old wording in place, which is never seen because
// the next text is set whenever the label is shown.
void showCentreNotice(QLabel* label, const std::optional<std::string>& text) {
    label->setVisible(text.has_value());
    if (text) label->setText(trq(*text));
}

}  // namespace

// ---- Summary ----

CostCentreSummaryScreen::CostCentreSummaryScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), state_(centreYearStart(services_), centreToday(services_)) {
    const QColor accent = centreAccent();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    chip_ = new QToolButton(this);
    chip_->setText(trq("ذات الحركة فقط"));
    chip_->setCheckable(true);
    connect(chip_, &QToolButton::toggled, this, [this](bool on) { setOnlyWithMovement(on); });
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false, this);
    bar_ = new ReportDateRangeBar(qs(state_.from()), qs(state_.to()), [this] { load(); }, accent, {chip_, print_}, this);
    page->addWidget(bar_);

    DataTableOptions options;
    options.columns = CostCentreSummaryState::tableColumns();
    // Eight widths for the eight columns; refresh() addresses cells 0 to 7 by position, so
    // columns, widths and cell code change together.
    options.columnFlex = {2, 5, 3, 3, 3, 3, 3, 3};
    options.accent = accent;
    // The tapped index counts the rows currently shown, after the movement filter, which is why
    // showMoves() looks it up in visibleRows().
    options.onRowTap = [this](int index) { showMoves(index); };
    CentreCard card = makeCentreCard(this, options, "لا مراكز كلفة — أضفها من: المحاسبة ← مراكز الكلفة");
    cardBody_ = card.body;
    table_ = card.table;
    error_ = card.error;
    page->addWidget(new SectionCard("مراكز الكلفة", card.inner, accent, {}, 8, this), 1);
    // These come last because refresh() uses the print button, error label, stack and table, and
    // load() also reads the filter bar.
    refresh();
    load();
}

int CostCentreSummaryScreen::cardPage() const { return cardBody_->currentIndex(); }

void CostCentreSummaryScreen::load() {
    // The dates are handed to the state and read back from it below, so the query, the printout
    // and the movements dialog all work from the state's period.
    state_.setPeriod(bar_->fromField()->text().trimmed().toStdString(), bar_->toField()->text().trimmed().toStdString());
    state_.beginLoad();
    refresh();
    // Draws the loading page before the query is started.
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const std::string from = state_.from(), to = state_.to();
    // The job lambda holds only copies and never touches the screen; the scopes are taken
    // beforehand, while the gateway is obtained inside the job. The two callbacks do use the
    // screen, and guard_ is passed along with them.
    runStatementLoad<std::vector<CostCentreSummaryRow>>(
        this, guard_,
        [gatewayOf, scopes, from, to] {
            const auto gateway = gatewayOf ? gatewayOf() : nullptr;
            // Raised as an exception because the next line dereferences the gateway.
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            return queryCostCentreSummary(*gateway, scopes, from, to);
        },
        [this](std::vector<CostCentreSummaryRow> rows) {
            state_.setRows(std::move(rows));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

void CostCentreSummaryScreen::setOnlyWithMovement(bool on) {
    state_.setOnlyWithMovement(on);
    // Keeps the chip in step when the filter is set from code. setChecked() emits toggled and so
    // re-enters this method, but the chip then already matches and the recursion ends after one
    // step.
    if (chip_->isChecked() != on) chip_->setChecked(on);
    refresh();
}

PrintPreviewDialog* CostCentreSummaryScreen::print() {
    // Null tells the caller that no preview was opened, either because the state has nothing to
    // print or because no print environment was supplied.
    if (!state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(), services_.printEnv());
}

// Returns null for an index outside the visible rows, a missing gateway or a failed query; only
// the last one shows a message. The period is the one held by the state, so dates typed since the
// last load do not count.
QDialog* CostCentreSummaryScreen::showMoves(int index) {
    const auto rows = state_.visibleRows();
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    const CostCentreSummaryRow row = rows[static_cast<std::size_t>(index)];
    const auto gateway = services_.gateway ? services_.gateway() : nullptr;
    if (!gateway) return nullptr;
    // Declared outside the try block because the dialog is built from it afterwards.
    CostCentreMoves moves;
    try {
        moves = queryCostCentreMoves(*gateway, services_.scopes ? services_.scopes() : DataScopes{}, row.id, state_.from(),
                                     state_.to());
    } catch (...) {
        // Called inside the handler, while the caught exception is still the current one.
        showToast(this, currentErrorText(), true);
        return nullptr;
    }
    auto* dialog = new QDialog(this);
    // The dialog is shown without blocking and deletes itself when closed, so a caller must not
    // keep the returned pointer beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(trq("حركة " + row.name));
    dialog->resize(640, 420);
    auto* layout = new QVBoxLayout(dialog);
    if (moves.rows.empty()) {
        layout->addWidget(new EmptyStateView("لا حركة على هذا المركز في الفترة", "inbox", dialog), 1);
    } else {
        DataTableOptions options;
        options.columns = {"المصدر", "التاريخ", "الرقم", "البيان", "المبلغ"};
        options.columnFlex = {2, 2, 2, 5, 2};
        options.accent = centreAccent();
        auto* table = new DataTableView(options, dialog);
        // The cell function outlives this call, so it shares ownership of its own copy of the rows
        // instead of referring to the local result.
        auto shown = std::make_shared<std::vector<CostCentreMove>>(moves.rows);
        table->setData(static_cast<int>(shown->size()), false, false, [shown](int i) {
            const CostCentreMove& m = (*shown)[static_cast<std::size_t>(i)];
            TableCells cells(5);
            cells[0].text = trq(m.src);
            cells[1].text = qs(m.docDate);
            cells[2].text = qs(m.docNo);
            cells[3].text = qs(m.note);
            cells[4].text = qs(formatAmount(m.amount));
            cells[4].numeric = true;
            cells[4].bold = true;
            return cells;
        });
        // The total is taken from the query result, not added up from the rows here.
        TableCells foot(5);
        foot[3].text = trq("المجموع");
        foot[3].bold = true;
        foot[4].text = qs(formatAmount(moves.total));
        foot[4].numeric = true;
        foot[4].bold = true;
        table->setFooter(foot);
        layout->addWidget(table, 1);
        // Gets the number of rows held, the reported count and the limit; the label is created
        // only if a notice comes back.
        if (const auto cut = cutListNotice(moves.rows.size(), moves.count, kCostCentreMovesLimit)) {
            auto* notice = new QLabel(trq(*cut), dialog);
            setTextTone(notice, Tone::muted);
            layout->addWidget(notice);
        }
    }
    auto* buttons = new QDialogButtonBox(dialog);
    auto* close = buttons->addButton(trq("إغلاق"), QDialogButtonBox::AcceptRole);
    // Connected on the button itself, as nothing listens to the button box's own accepted signal.
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->show();
    return dialog;
}

// The print button and the error are updated before the early return, so they are also right while
// loading. The table keeps its former content behind the loading page until the result arrives.
void CostCentreSummaryScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    error_->setVisible(state_.error().has_value());
    if (state_.error()) error_->setText(trq(*state_.error()));
    if (state_.loading()) {
        cardBody_->setCurrentIndex(0);
        return;
    }
    // Shared with the cell function, which the table goes on calling after refresh() has returned.
    const auto rows = std::make_shared<std::vector<CostCentreSummaryRow>>(state_.visibleRows());
    cardBody_->setCurrentIndex(rows->empty() ? 2 : 1);
    const QColor accent = centreAccent();
    table_->setData(static_cast<int>(rows->size()), false, false, [rows, accent](int index) {
        const CostCentreSummaryRow& r = (*rows)[static_cast<std::size_t>(index)];
        const auto texts = CostCentreSummaryState::tableCells(r);
        TableCells cells(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Only column 1 is passed through translation; from column 2 on the cells are figures.
            cells[i].text = i == 1 ? trq(texts[i]) : qs(texts[i]);
            cells[i].numeric = i >= 2;
        }
        cells[1].bold = true;
        cells[2].color = kCentreBlue;
        cells[3].color = kCentreRed;
        cells[4].color = accent;
        cells[5].bold = true;
        // Zero counts as positive here: a net of 0 is blue, a net of -50 green.
        cells[5].color = r.net >= 0 ? kCentreBlue : kCentreGreen;
        cells[6].color = kCentreGrey;
        // Green as long as the budget covers the net: budget 1000 and net 1000 leave 0, which is
        // green, while net 1200 leaves -200, which is red.
        cells[7].color = r.budget - r.net >= 0 ? kCentreGreen : kCentreRed;
        return cells;
    });
    const auto texts = state_.totalsCells();
    const auto totals = state_.totals();
    TableCells foot(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        foot[i].text = trq(texts[i]);
        foot[i].bold = true;
        foot[i].numeric = i >= 2;
    }
    foot[2].color = kCentreBlue;
    foot[3].color = kCentreRed;
    foot[4].color = accent;
    foot[5].color = kCentreBlue;
    foot[6].color = kCentreGrey;
    // The same test as in the rows, applied to the sums.
    foot[7].color = totals.budget - totals.net >= 0 ? kCentreGreen : kCentreRed;
    table_->setFooter(foot);
}

// ---- Detail ----

CostCentreDetailScreen::CostCentreDetailScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), state_(centreYearStart(services_), centreToday(services_)) {
    const QColor accent = centreAccent();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    centres_ = new QComboBox(this);
    centres_->setFixedWidth(200);
    // The entry for all centres carries an invalid QVariant, which the handler below turns into
    // "no centre chosen". It must stay at index 0, where choose() looks for it.
    centres_->addItem(trq("كل المراكز"), QVariant());
    // activated fires only on a user's choice, not on setCurrentIndex(), so choose() can move the
    // selection without being called again.
    connect(centres_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = centres_->itemData(index);
        choose(id.isValid() ? std::optional<std::int64_t>(id.toLongLong()) : std::nullopt);
    });
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, accent, false, this);
    bar_ = new ReportDateRangeBar(qs(state_.from()), qs(state_.to()), [this] { load(); }, accent, {centres_, print_}, this);
    page->addWidget(bar_);

    DataTableOptions options;
    options.columns = CostCentreDetailState::tableColumns();
    options.columnFlex = {4, 2, 2, 5, 2, 4, 2, 2};
    options.accent = accent;
    CentreCard card = makeCentreCard(this, options, "لا حركة على مراكز الكلفة في هذه الفترة");
    cardBody_ = card.body;
    table_ = card.table;
    notice_ = card.notice;
    error_ = card.error;
    page->addWidget(new SectionCard("الحركة التفصيلية", card.inner, accent, {}, 8, this), 1);
    loadCentres();
    refresh();
    load();
}

int CostCentreDetailScreen::cardPage() const { return cardBody_->currentIndex(); }

// Fills the chooser directly in the call. It appends to the combo box without clearing it, so a
// second call would list the centres twice. With no gateway or a failed query, only the entry for
// all centres remains.
void CostCentreDetailScreen::loadCentres() {
    const auto gateway = services_.gateway ? services_.gateway() : nullptr;
    if (!gateway) return;
    try {
        // The chooser offers the centres the user may use.
        CostCenterService service(gateway.get(), services_.ledgerContext ? services_.ledgerContext() : LedgerContext{});
        state_.setCentres(service.listCostCenters(true));
    } catch (...) {
        state_.setLoadError(currentErrorText());
        return;
    }
    // The id is stored as qlonglong, the same type choose() searches for; a centre without an id
    // gets 0.
    for (const CostCenter& c : state_.centres())
        centres_->addItem(qs(c.code + " · " + c.name), QVariant::fromValue<qlonglong>(c.id.value_or(0)));
}

// Serves both the combo box and callers in code. The state is set before load(), which reads the
// chosen centre from it.
void CostCentreDetailScreen::choose(std::optional<std::int64_t> centreId) {
    state_.choose(centreId);
    // No centre maps to index 0. An id that is not in the list gives -1: the selection then stays
    // where it was, but the state still holds the id and the query runs for it.
    const int at = centreId ? centres_->findData(QVariant::fromValue<qlonglong>(*centreId)) : 0;
    if (at >= 0 && centres_->currentIndex() != at) centres_->setCurrentIndex(at);
    load();
}

void CostCentreDetailScreen::load() {
    state_.setPeriod(bar_->fromField()->text().trimmed().toStdString(), bar_->toField()->text().trimmed().toStdString());
    state_.beginLoad();
    refresh();
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const std::string from = state_.from(), to = state_.to();
    // Copied for the job, so a later choice does not alter a query already started.
    const auto chosen = state_.chosen();
    runStatementLoad<CostCentreLines>(
        this, guard_,
        [gatewayOf, scopes, chosen, from, to] {
            const auto gateway = gatewayOf ? gatewayOf() : nullptr;
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            return queryCostCentreLines(*gateway, scopes, chosen, from, to);
        },
        [this](CostCentreLines lines) {
            state_.setLines(std::move(lines));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

PrintPreviewDialog* CostCentreDetailScreen::print() {
    if (!state_.canPrint() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(), services_.printEnv());
}

// Follows the same order as the summary's redraw, and also hides the cut-list notice while
// loading, since it describes the previous result.
void CostCentreDetailScreen::refresh() {
    print_->setEnabled(state_.canPrint());
    error_->setVisible(state_.error().has_value());
    if (state_.error()) error_->setText(trq(*state_.error()));
    if (state_.loading()) {
        cardBody_->setCurrentIndex(0);
        notice_->hide();
        return;
    }
    const auto& lines = state_.lines();
    cardBody_->setCurrentIndex(lines.rows.empty() ? 2 : 1);
    showCentreNotice(notice_, state_.notice());
    table_->setData(static_cast<int>(lines.rows.size()), false, false, [&lines](int index) {
        const CostCentreLine& l = lines.rows[static_cast<std::size_t>(index)];
        TableCells cells(8);
        cells[0].text = qs(l.ccCode + " · " + l.ccName);
        cells[0].bold = true;
        cells[1].text = qs(l.docDate);
        cells[2].text = qs(l.docNo);
        cells[3].text = qs(l.accCode + " " + l.accName);
        // Label and colour both derive from the payment text of the line; bold is kept for lines
        // that have one.
        const PaymentMethodLook look = paymentMethodLook(l.pay);
        cells[4].text = trq(look.label);
        cells[4].color = look.color;
        cells[4].bold = !l.pay.empty();
        cells[5].text = qs(l.note);
        cells[5].color = kCentreGrey;
        // A zero side is shown as a dash, so a line with debit 250 and credit 0 reads as an amount
        // and "—". The footer formats its totals even when they are zero.
        cells[6].text = qs(l.debit == 0 ? std::string("—") : formatAmount(l.debit));
        cells[6].color = kCentreBlue;
        cells[6].numeric = true;
        cells[7].text = qs(l.credit == 0 ? std::string("—") : formatAmount(l.credit));
        cells[7].color = kCentreRed;
        cells[7].numeric = true;
        return cells;
    });
    TableCells foot(8);
    foot[5].text = trq("المجموع");
    foot[5].bold = true;
    foot[6].text = qs(formatAmount(lines.debit));
    foot[6].color = kCentreBlue;
    foot[7].text = qs(formatAmount(lines.credit));
    foot[7].color = kCentreRed;
    // Columns 6 and 7 are debit and credit, the only footer cells holding figures.
    for (int i : {6, 7}) {
        foot[i].bold = true;
        foot[i].numeric = true;
    }
    table_->setFooter(foot);
}

}  // namespace tesvar
