/*
 * Shows the trial balance of one period and branch, with its filters, summary cards, print and
 * Excel output. Widgets hold little of their own: a control's handler changes state_ and then
 * calls either load(), which queries the ledger again, or refresh(), which redraws from the rows
 * already held. refresh() carries state to the widgets, while the two dates travel the other way,
 * since load() reads them from the date bar. Loads and the branch list come back through callbacks
 * that store the result in state_ and end in refresh(), so a new piece of display belongs in
 * state_ and refresh() rather than in a handler.
 */
#include "reports/screens/trial_balance_screen.h"
#include "core/format/text_helpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "accounting/common/amounts.h"
#include "accounting/ledger/account_service.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/statement_query_service.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

const QColor kTrialBalanceAccent(0x00, 0x69, 0x5C);

// Carries the branch ids and names from the loading task to the callback that hands them to
// state_.
struct BranchList {
    std::vector<std::pair<std::int64_t, std::string>> branches;
};

}  // namespace

// state_ is built from the member services_, because the parameter has already been moved from;
// services_ must therefore stay declared before state_. Without a clock the period starts from
// todayIsoDate(), and without scopes no branch is preset. The body builds every widget first, as
// the closing refresh() writes to nearly all of them and load() reads the date bar.
TrialBalanceScreen::TrialBalanceScreen(StatementScreenServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      state_(services_.today ? services_.today() : todayIsoDate(),
             services_.scopes ? services_.scopes().branchId : std::nullopt) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    std::vector<QWidget*> extras;
    auto* levelLabel = kitLabel(LabelRole::heading, trq("حتى المستوى "), std::nullopt, this);
    level_ = new QComboBox(this);
    level_->setObjectName("trialBalanceLevel");
    // Level l sits at index l - 1, so level 4 is index 3. Both places that select an entry by
    // state_.level - 1 rely on this list starting at 1 without gaps.
    for (int l = 1; l <= 9; ++l) level_->addItem(QString::number(l), l);
    level_->setCurrentIndex(state_.level - 1);
    // activated fires for a user's choice and not for setCurrentIndex(), so refresh() can reselect
    // the entry without starting another load.
    connect(level_, &QComboBox::activated, this, [this](int index) { setLevel(level_->itemData(index).toInt()); });
    branch_ = new QComboBox(this);
    branch_->setObjectName("trialBalanceBranch");
    branch_->setVisible(false);
    connect(branch_, &QComboBox::activated, this, [this](int index) {
        const QVariant v = branch_->itemData(index);
        // An entry without an id carries an empty QVariant. It has to become nullopt here, as
        // toLongLong() alone would turn it into branch 0.
        setBranch(v.isValid() && !v.isNull() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
    });
    print_ = new ActionBarButton(kitIcon("printer"), "طباعة", [this] { print(); }, kTrialBalanceAccent, true, this);
    excel_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير إكسل", [this] { exportToExcel(); },
                                 kTrialBalanceAccent, true, this);
    // A tool button serves as a plain indicator because it can show icon and text side by side; no
    // click is connected and it takes no focus.
    badge_ = new QToolButton(this);
    badge_->setObjectName("trialBalanceBadge");
    badge_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    badge_->setAutoRaise(true);
    badge_->setFocusPolicy(Qt::NoFocus);
    extras = {levelLabel, level_, branch_, print_, excel_, badge_};
    bar_ = new ReportDateRangeBar(qs(state_.from), qs(state_.to), [this] { load(); }, kTrialBalanceAccent, extras, this);
    page->addWidget(bar_);

    auto* cardsHolder = new QWidget(this);
    cards_ = new QHBoxLayout(cardsHolder);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(8);
    page->addWidget(cardsHolder);

    auto* viewRow = new QHBoxLayout();
    groupedChip_ = new QToolButton(this);
    flatChip_ = new QToolButton(this);
    groupedChip_->setText(trq("الميزان المجمَّع بالحسابات الرئيسية"));
    flatChip_->setText(trq("ميزان المراجعة بلا تجميع"));
    for (QToolButton* chip : {groupedChip_, flatChip_}) {
        chip->setCheckable(true);
        chip->setAutoRaise(false);
        viewRow->addWidget(chip);
    }
    // The exclusive group keeps one of the two chips checked. They are connected through clicked,
    // which setChecked() does not emit, so refresh() can set them without calling setGrouped()
    // again.
    auto* chips = new QButtonGroup(this);
    chips->setExclusive(true);
    chips->addButton(groupedChip_);
    chips->addButton(flatChip_);
    connect(groupedChip_, &QToolButton::clicked, this, [this] { setGrouped(true); });
    connect(flatChip_, &QToolButton::clicked, this, [this] { setGrouped(false); });
    hideZero_ = new QCheckBox(trq("إخفاء الحسابات الصفرية"), this);
    // Set before toggled is connected: that signal also fires for changes made in code, and here
    // it would run refresh() while most widgets are still null.
    hideZero_->setChecked(state_.hideZero);
    connect(hideZero_, &QCheckBox::toggled, this, [this](bool on) { setHideZero(on); });
    viewRow->addSpacing(12);
    viewRow->addWidget(hideZero_);
    viewRow->addStretch();
    page->addLayout(viewRow);

    // Journals dated after the period's end (tomorrow's payroll) are not in this balance: said, with a way to
    // count them.
    laterRow_ = new QWidget(this);
    laterRow_->setObjectName("trialBalanceLaterJournals");
    auto* laterLayout = new QHBoxLayout(laterRow_);
    laterLayout->setContentsMargins(0, 0, 0, 0);
    laterNote_ = new QLabel(laterRow_);
    setTextTone(laterNote_, Tone::warning, true);
    laterButton_ = new QToolButton(laterRow_);
    laterButton_->setObjectName("trialBalanceIncludeLater");
    laterButton_->setText(trq("احتسابها حتى آخر قيد"));
    connect(laterButton_, &QToolButton::clicked, this, [this] { includeLaterJournals(); });
    laterLayout->addWidget(laterNote_);
    laterLayout->addWidget(laterButton_);
    laterLayout->addStretch();
    laterRow_->setVisible(false);
    page->addWidget(laterRow_);

    auto* holder = new QWidget(this);
    body_ = new QStackedLayout(holder);
    auto* progressPage = new QWidget(holder);
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar(progressPage);
    // An empty range makes the bar a busy indicator, as the load reports no progress figure.
    progress->setRange(0, 0);
    progressLayout->addStretch();
    progressLayout->addWidget(progress);
    progressLayout->addStretch();
    // The order of the addWidget() calls on body_ fixes the page numbers used in refresh(): 0
    // progress, 1 error, 2 the card.
    body_->addWidget(progressPage);
    error_ = new QLabel(holder);
    error_->setObjectName("trialBalanceError");
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    body_->addWidget(error_);

    auto* tableArea = new QWidget(holder);
    auto* tableLayout = new QVBoxLayout(tableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(4);
    // The column groups above the amount columns of the table's own header.
    auto* groups = new QHBoxLayout();
    // The stretches mirror columnFlex below: 7 covers the account number and name (2 + 5), and 4
    // covers one debit and credit pair (2 + 2). Both add up to 23, which keeps the group titles
    // over their columns, so change the two together.
    groups->addStretch(7);
    for (const char* g : {"رصيد أول المدة", "الحركة خلال الفترة", "الرصيد الحالي", "الرصيد النهائي"}) {
        auto* l = kitLabel(LabelRole::heading, trq(g), std::nullopt, tableArea);
        l->setAlignment(Qt::AlignCenter);
        groups->addWidget(l, 4);
    }
    tableLayout->addLayout(groups);
    DataTableOptions options;
    options.columns = {"رقم الحساب", "اسم الحساب", "مدين", "دائن", "مدين", "دائن", "مدين", "دائن", "مدين", "دائن"};
    options.columnFlex = {2, 5, 2, 2, 2, 2, 2, 2, 2, 2};
    options.accent = kTrialBalanceAccent;
    options.rowHeight = 32;
    auto* cardInner = new QWidget(tableArea);
    cardBody_ = new QStackedLayout(cardInner);
    table_ = new DataTableView(options, cardInner);
    empty_ = new EmptyStateView("لا حركة في هذه الفترة", "scale", cardInner);
    // Index 0 is the table and index 1 the empty state; refresh() selects them by number.
    cardBody_->addWidget(table_);
    cardBody_->addWidget(empty_);
    tableLayout->addWidget(cardInner, 1);
    auto* statusRow = new QHBoxLayout();
    statusIcon_ = new QLabel(tableArea);
    status_ = new QLabel(tableArea);
    status_->setObjectName("trialBalanceStatus");
    status_->setWordWrap(true);
    statusRow->addWidget(statusIcon_);
    statusRow->addWidget(status_, 1);
    tableLayout->addLayout(statusRow);
    card_ = new SectionCard(state_.tableTitle(), tableArea, kTrialBalanceAccent, {}, 8, holder);
    body_->addWidget(card_);
    page->addWidget(holder, 1);

    // The first refresh() gives the widgets their state before any answer arrives. The branch list
    // and the rows are then requested separately, and either may arrive first, since both
    // callbacks simply redraw from state_.
    refresh();
    loadBranches();
    load();
}

std::string TrialBalanceScreen::today() const { return services_.today ? services_.today() : todayIsoDate(); }

AppTextField* TrialBalanceScreen::fromField() const { return bar_->fromField(); }
AppTextField* TrialBalanceScreen::toField() const { return bar_->toField(); }

// 0 while loading, 1 for an error with no rows to show, 2 for the card, following the order in
// which the pages were added.
int TrialBalanceScreen::bodyPage() const { return body_->currentIndex(); }

// Keeps the text in lastToast_ as well as showing it, so the last message can still be read after
// the toast has gone.
void TrialBalanceScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    showToast(this, text, error);
}

// Fills the branch dropdown. The context is taken here and captured by value, while the gateway is
// opened inside the task that uses it. Without a gateway the list is empty; when no result comes
// back at all, the branches in state_ stay as they were.
void TrialBalanceScreen::loadBranches() {
    auto gatewayOf = services_.gateway;
    const LedgerContext context = services_.ledgerContext ? services_.ledgerContext() : LedgerContext{};
    runWithFeedback(
        this,
        [gatewayOf, context]() -> BranchList {
            BranchList list;
            auto gateway = gatewayOf ? gatewayOf() : nullptr;
            if (!gateway) return list;
            for (const Row& r : AccountService(gateway.get(), context).listBranches())
                list.branches.emplace_back(r.integer("id"), r.text("name"));
            return list;
        },
        {},
        [this](std::optional<BranchList> list) {
            if (!list) return;
            state_.setBranches(std::move(list->branches));
            refresh();
        });
}

// Reads the period from the date bar, so a date set in state_ alone is overwritten here.
// beginLoad() and refresh() come before the query to put the screen in its loading state at once.
// The task gets copies of the scopes, branch and dates and does not touch this widget or state_,
// which the user may change while the query runs.
void TrialBalanceScreen::load() {
    state_.from = bar_->fromField()->text().trimmed().toStdString();
    state_.to = bar_->toField()->text().trimmed().toStdString();
    state_.beginLoad();
    refresh();
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const auto branch = state_.branch();
    const std::string from = state_.from, to = state_.to;
    // The rows and the note on later journals are read in one task with the same branch and end
    // date, so they describe the same request.
    struct Loaded {
        std::vector<LedgerRow> rows;
        std::optional<StatementQueryService::LaterJournals> later;
    };
    runStatementLoad<Loaded>(
        this, guard_,
        [gatewayOf, scopes, branch, from, to] {
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            Loaded loaded{service.loadTrialBalanceRows(branch, from, to), service.journalsAfter(branch, to)};
            return loaded;
        },
        [this](Loaded loaded) {
            // Set before refresh(), which draws the rows and the later journals note in one pass.
            if (loaded.later) state_.setLaterJournals(loaded.later->count, loaded.later->lastDate);
            state_.setRows(std::move(loaded.rows));
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

// The new end date must be copied into the bar before load(), which would otherwise read the old
// text back and undo the change.
void TrialBalanceScreen::includeLaterJournals() {
    state_.includeLaterJournals();
    bar_->toField()->setText(qs(state_.to));
    load();
}

void TrialBalanceScreen::setLevel(int level) {
    // A level outside 1 to 9 becomes 9, the deepest: both 0 and 12 give 9. This also keeps level -
    // 1 a valid index in the dropdown.
    state_.level = level >= 1 && level <= 9 ? level : 9;
    load();
}

// The branch is an argument of the query, so changing it needs a load and not just a redraw.
void TrialBalanceScreen::setBranch(std::optional<std::int64_t> branch) {
    state_.setBranch(branch);
    load();
}

// Grouping is applied when displayRows() is built from the rows already held, so a redraw is
// enough.
void TrialBalanceScreen::setGrouped(bool grouped) {
    state_.grouped = grouped;
    refresh();
}

void TrialBalanceScreen::setHideZero(bool hide) {
    state_.hideZero = hide;
    refresh();
}

// Returns null when state_ has nothing it can output or no print environment was supplied, so
// callers must test the result.
PrintPreviewDialog* TrialBalanceScreen::print() {
    if (!state_.canOutput() || !services_.printEnv) return nullptr;
    return printReport(this, state_.printout(), services_.printEnv());
}

void TrialBalanceScreen::exportToExcel() {
    if (!state_.canOutput()) return;
    try {
        // No path means no file was written, and that passes without a message. An exception ends
        // as an error toast instead of leaving the click handler.
        if (const auto path = exportRowsToExcel(this, state_.excelExport(), services_.askSavePath, today()))
            toast(TrialBalanceState::exportedMessage(*path), false);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
    }
}

// Redraws the whole screen from state_ and may be called at any time after construction. The
// filters, badge, cards, title and later journals note are updated in every case; the table and
// status line are reached only when the card is to be shown, and otherwise keep their previous
// content on the hidden page.
void TrialBalanceScreen::refresh() {
    // The branch dropdown: shown once branches are known; a bound user sees his branch only.
    const auto choices = state_.branchChoices();
    branch_->setVisible(!choices.empty());
    branch_->clear();
    for (const auto& [id, name] : choices) {
        branch_->addItem(trq(name), id ? QVariant(qlonglong(*id)) : QVariant());
        // Both sides are optional, so the entry without an id is selected when no branch is set.
        if (id == state_.branch()) branch_->setCurrentIndex(branch_->count() - 1);
    }
    level_->setCurrentIndex(state_.level - 1);
    print_->setEnabled(state_.canOutput());
    excel_->setEnabled(state_.canOutput());
    // Both calls are needed. An exclusive group refuses to uncheck its checked button, so when
    // switching to flat the first call has no effect and checking the flat chip is what releases
    // the grouped one.
    groupedChip_->setChecked(state_.grouped);
    flatChip_->setChecked(!state_.grouped);
    const bool balanced = state_.balanced();
    const QColor tone = toneColor(balanced ? Tone::success : Tone::danger, false);
    badge_->setIcon(kitIcon(balanced ? "check" : "alert-circle", tone));
    badge_->setText(trq(state_.badgeText()));
    setTextTone(badge_, balanced ? Tone::success : Tone::danger, true);

    // The layout does not own the widgets it arranges, so the tile and its layout item are deleted
    // separately. Removing just the items would leave the old tiles on screen under the new ones.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto currency = services_.displayCurrency ? services_.displayCurrency() : std::nullopt;
    for (const TrialBalanceCard& c : state_.summaryCards(currency)) {
        // Created without a parent; addWidget() below gives the tile to the widget that holds the
        // layout.
        auto* tile = new AmountSummaryTile(c.title, {}, c.amount, kTrialBalanceAccent);
        // A count replaces the tile's amount text with a whole number, so 42.0 reads "42".
        if (c.count) tile->amountLabel()->setText(QString::number(static_cast<long long>(c.amount)));
        cards_->addWidget(tile);
    }
    // The dates isolated: after the Arabic title their digits would read day first ("19-12-2026").
    card_->titleLabel()->setText(qs(tesvar::tr(kTrialBalanceTitle) + "  (" + isolateLeftToRight(state_.from) + " — " +
                                    isolateLeftToRight(state_.to) + ")"));

    const auto later = state_.laterJournalsNote();
    laterRow_->setVisible(later.has_value());
    if (later) laterNote_->setText(trq(*later));

    if (state_.loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (state_.error() && state_.rows().empty()) {
        error_->setText(trq(*state_.error()));
        body_->setCurrentIndex(1);
        return;
    }
    // A failed load keeps the last rows on screen and says why in the status line.
    body_->setCurrentIndex(2);
    // Stored before setData(), because the cell callback indexes shown_ and the row count passed
    // must match it.
    shown_ = state_.displayRows();
    cardBody_->setCurrentIndex(shown_.empty() ? 1 : 0);
    const auto& keys = trialBalanceFigureKeys();
    table_->setData(static_cast<int>(shown_.size()), false, false, [this, &keys](int index) {
        const TrialBalanceDisplayRow& d = shown_[static_cast<std::size_t>(index)];
        TableCells cells(10);
        // A heading row fills just the name column and returns here, before d.row is dereferenced
        // below.
        if (d.title) {
            cells[1].text = trq(*d.title);
            cells[1].bold = true;
            cells[1].color = kTrialBalanceAccent;
            return cells;
        }
        const LedgerRow& r = *d.row;
        cells[0].text = d.isTotal ? QString() : qs(ledgerRowValue(r, "code").toText());
        cells[1].text = d.isTotal ? trq("مجموع") + " " + trq(d.accountName) : trq(d.accountName);
        cells[1].bold = d.isTotal;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const double v = toDoubleOrZero(ledgerRowValue(r, keys[i]));
            // The figures start after the number and name columns: key 0 goes to column 2 and key
            // 7 to column 9, the last of the ten. The order of the keys must therefore follow the
            // column titles.
            TableCell& c = cells[i + 2];
            c.text = qs(formatAmount(v));
            c.numeric = true;
            c.bold = d.isTotal || !isZeroAmount(v);
            // Zero amounts are greyed and not bold so that real movement stands out; total rows
            // stay bold and take the accent colour even at zero.
            if (!d.isTotal && isZeroAmount(v)) c.color = QColor(0x9E, 0x9E, 0x9E);
            if (d.isTotal) c.color = kTrialBalanceAccent;
        }
        return cells;
    });
    TableCells footer(10);
    footer[1].text = trq("الإجمالي");
    footer[1].bold = true;
    // The totals come from state_ instead of being summed over shown_, which also contains heading
    // and total rows. They use the same offset of two as the figures above.
    const auto totals = state_.columnTotals();
    for (std::size_t i = 0; i < totals.size(); ++i) {
        footer[i + 2].text = qs(formatAmount(totals[i]));
        footer[i + 2].numeric = true;
        footer[i + 2].bold = true;
    }
    table_->setFooter(footer);
    statusIcon_->setPixmap(kitIcon(balanced ? "check" : "alert-triangle", tone).pixmap(18, 18));
    // The two escapes are Unicode isolates that keep the number, with any minus sign, reading left
    // to right inside the Arabic sentence.
    QString status = trq("الفرق (مدين − دائن)") + " \u2066" +
                     qs(formatAmount(state_.difference())) + "\u2069  " + trq(state_.statusText());
    if (state_.error()) status += "  —  " + trq(*state_.error());
    status_->setText(status);
    // A load error turns the line to the danger tone even when the kept rows balance, while the
    // icon beside it still reflects the balance alone.
    setTextTone(status_, balanced && !state_.error() ? Tone::success : Tone::danger, true);
}

}  // namespace tesvar
