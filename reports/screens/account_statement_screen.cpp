/*
 * Shows one account's lines for a period, with its balances, the ageing of its debt, and ways to
 * print, export or open a line. Choices and dates go into state_, load() starts a read, the answer
 * goes back into state_, and refresh() redraws the widgets from it. A statement comes page by page
 * while the table is scrolled, or whole when a display currency, a search, a printout or an export
 * needs every line. Page reads and whole reads share guard_ and a few flags that decide which may
 * start. The jobs capture copies of what they need and touch the screen in their callbacks alone.
 */
#include "reports/screens/account_statement_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

#include "access/modules/module_catalogue.h"
#include "accounting/ledger/account_service.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/ageing.h"
#include "reports/ledger/ageing_report_state.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/report_filter_bar.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// These colours are shared by the strips, the table and the open items dialog. kLineRed marks
// credit amounts as well as late debts, so changing it changes both.
const QColor kLineDebit(0x1D, 0x5F, 0xA8);
const QColor kLineRed(0x9A, 0x3B, 0x2E);
const QColor kLineAmber(0x8A, 0x6A, 0x1F);
const QColor kLineGreen(0x1B, 0x6E, 0x4B);
const QColor kLineGrey(0x80, 0x80, 0x80);

// Debt not yet late is green, the d30 and d60 buckets are amber, and every later bucket falls to
// the default and is red. A bucket added to the enum is therefore red until it gets a case here.
QColor stripBucketColor(AgeingBucket bucket) {
    switch (bucket) {
        case AgeingBucket::current: return kLineGreen;
        case AgeingBucket::d30:
        case AgeingBucket::d60: return kLineAmber;
        default: return kLineRed;
    }
}

// Brings both lists back from one job, so the screen is redrawn once when they arrive.
struct StatementLists {
    std::vector<std::pair<std::int64_t, std::string>> branches;
    std::vector<StatementAccount> cash;
};

// A caption over its value.
QLabel* addStripItem(QHBoxLayout* row, QWidget* parent, const std::string& caption, QLabel** captionOut = nullptr) {
    // The box owns both labels and is itself owned by parent. The value label is returned empty
    // for refreshStrips() to fill; captionOut is needed just where the caption must later be
    // hidden together with its value.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 2, 8, 2);
    column->setSpacing(2);
    auto* title = kitLabel(LabelRole::mutedLine, trq(caption), std::nullopt, box);
    auto* value = kitLabel(LabelRole::heading, QString(), std::nullopt, box);
    // Wide enough for a seven-figure amount: a strip item never cuts its figure. Measured in the strip's own
    // font, as the strip has always been laid out.
    value->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("-0,000,000.00")) + 4);
    column->addWidget(title);
    column->addWidget(value);
    row->addWidget(box);
    if (captionOut) *captionOut = title;
    return value;
}

// An account without an id gets 0, so the id can be compared and passed on without a check.
StatementAccount statementAccountOf(const Account& a) { return {a.id.value_or(0), a.code, a.name}; }

}  // namespace

// Builds the widgets, draws them once from the empty state, then starts the reads. The
// initialisers of currency_ and state_ use the member services_, because the parameter has been
// moved from by then. Members are initialised in the order of their declaration, so services_ must
// stay declared before those two.
AccountStatementScreen::AccountStatementScreen(std::optional<std::int64_t> accountId, StatementScreenServices services,
                                               StatementLineOpener openLine, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      openLine_(std::move(openLine)),
      currency_(services_.displayCurrency ? services_.displayCurrency() : std::nullopt),
      state_(services_.today ? services_.today() : todayIsoDate(),
             services_.scopes ? services_.scopes().branchId : std::nullopt) {
    const QColor accent(qs(std::string(moduleColor(AppModule::accounting))));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);

    auto* pick = new ActionBarButton(kitIcon("list-tree"), "اختيار حساب", [this] { pickAccount(); }, accent, true, this);
    cash_ = new QComboBox(this);
    cash_->setObjectName("statementCashBoxes");
    cash_->setPlaceholderText(trq("الصناديق والبنوك"));
    cash_->setVisible(false);
    connect(cash_, &QComboBox::activated, this, [this](int index) {
        // refresh() clears and refills this box while the flag is set; without the check a refill
        // could count as a choice and start a load.
        if (refreshingLists_) return;
        const QVariant v = cash_->itemData(index);
        if (v.isValid()) selectAccountById(v.toLongLong());
    });
    branch_ = new QComboBox(this);
    branch_->setObjectName("statementBranch");
    branch_->setVisible(false);
    connect(branch_, &QComboBox::activated, this, [this](int index) {
        if (refreshingLists_) return;
        const QVariant v = branch_->itemData(index);
        // An item without data is the choice that names no single branch, and becomes nullopt.
        // refresh() writes the items by the same convention, so the two must change together.
        setBranch(v.isValid() ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt);
    });
    AppTextFieldOptions searchOptions;
    searchOptions.hint = tesvar::tr("رقم الحساب ↵ أو بحث في البيان");
    searchOptions.onChanged = [this](const QString& text) {
        // The state takes the text first, since onSearchChanged() decides from state_.search
        // whether more lines must be read.
        state_.search = text.toStdString();
        onSearchChanged();
    };
    // Enter takes the text as an account code, while typing filters the lines of the current
    // account.
    searchOptions.onSubmitted = [this](const QString& text) { chooseFromSearch(text.toStdString()); };
    search_ = new AppTextField(searchOptions, this);
    search_->setObjectName("statementSearch");
    search_->setMinimumWidth(220);
    // The bar starts with the state's period. Its callback is load(), which reads the fields back,
    // so edited dates count once they are applied.
    bar_ = new ReportDateRangeBar(qs(state_.from), qs(state_.to), [this] { load(); }, accent,
                                  {pick, cash_, branch_, search_}, this);
    page->addWidget(bar_);

    strip_ = new QWidget(this);
    strip_->setObjectName("statementBalances");
    auto* stripRow = new QHBoxLayout(strip_);
    stripRow->setContentsMargins(0, 0, 0, 0);
    // The branch is the one item whose caption is kept, because refreshStrips() hides name and
    // caption together.
    branchName_ = addStripItem(stripRow, strip_, "الفرع", &branchCaption_);
    opening_ = addStripItem(stripRow, strip_, "الرصيد الافتتاحي");
    debit_ = addStripItem(stripRow, strip_, "مدين");
    credit_ = addStripItem(stripRow, strip_, "دائن");
    closing_ = addStripItem(stripRow, strip_, "الرصيد");
    closing_->setObjectName("statementClosing");
    stripRow->addStretch();
    debit_->setStyleSheet(QString("color: %1;").arg(kLineDebit.name()));
    credit_->setStyleSheet(QString("color: %1;").arg(kLineRed.name()));
    page->addWidget(strip_);

    ageing_ = new QWidget(this);
    ageing_->setObjectName("statementAgeing");
    auto* ageingRow = new QHBoxLayout(ageing_);
    ageingRow->setContentsMargins(0, 0, 0, 0);
    auto* hourglass = new QLabel(ageing_);
    hourglass->setPixmap(kitIcon("hourglass").pixmap(18, 18));
    ageingRow->addWidget(hourglass);
    ageingTitle_ = new QLabel(ageing_);
    ageingRow->addWidget(ageingTitle_);
    // The labels are stored in the order of kAgeingBuckets. refreshStrips() walks the same array
    // with a plain index, so both loops must keep that order.
    for (AgeingBucket b : kAgeingBuckets) bucketValues_.push_back(addStripItem(ageingRow, ageing_, std::string(ageingBucketStripLabel(b))));
    ageingRow->addWidget(new ActionBarButton(kitIcon("list-details"), "تفصيل الذمم", [this] { showOpenItems(); }, accent,
                                             true, ageing_));
    ageingTotal_ = addStripItem(ageingRow, ageing_, "المجموع");
    ageingRow->addStretch();
    page->addWidget(ageing_);

    progress_ = new QProgressBar(this);
    // A range of 0 to 0 makes Qt show a moving busy bar, as the length of a read is not known.
    progress_->setRange(0, 0);
    progress_->setMaximumHeight(4);
    progress_->setTextVisible(false);
    page->addWidget(progress_);
    error_ = new QLabel(this);
    error_->setObjectName("statementError");
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    page->addWidget(error_);

    printLedger_ = new ActionBarButton(kitIcon("printer"), "طباعة دفتر الأستاذ", [this] { print(kLedgerTitle); }, accent,
                                       false, this);
    printStatement_ = new ActionBarButton(kitIcon("receipt"), "طباعة كشف حساب", [this] { print(kStatementTitle); },
                                          accent, false, this);
    excel_ = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير إكسل", [this] { exportToExcel(); }, accent, false,
                                 this);
    auto* cardInner = new QWidget(this);
    // The order of adding sets the page numbers: the table is page 0 and the empty view page 1.
    // refresh() switches by these numbers and cardPage() returns them.
    cardBody_ = new QStackedLayout(cardInner);
    DataTableOptions options;
    // The column set is fixed here, from currency_. The six widths match the six base columns, and
    // a seventh is added under the same test that refresh() uses to add the currency cell to each
    // row.
    options.columns = AccountStatementState::tableColumns(currency_);
    options.columnFlex = {2, 2, 6, 2, 2, 2};
    if (AccountStatementState::showsCurrency(currency_)) options.columnFlex.push_back(2);
    options.accent = accent;
    options.rowHeight = 32;
    // The index is a row of the table as filtered, not a position in the statement;
    // openShownLine() translates it.
    options.onRowTap = [this](int index) { openShownLine(index); };
    options.onNearEnd = [this] { loadMore(); };
    table_ = new DataTableView(options, cardInner);
    empty_ = new EmptyStateView(state_.emptyText(), "inbox", cardInner);
    cardBody_->addWidget(table_);
    cardBody_->addWidget(empty_);
    card_ = new SectionCard(state_.cardTitle(), cardInner, accent, {printLedger_, printStatement_, excel_}, 8, this);
    page->addWidget(card_, 1);

    // The first drawing shows the empty state, as no answer has arrived yet. The lists and the
    // account are separate reads, and each callback redraws, so either may come first.
    refresh();
    loadLists();
    if (accountId) selectAccountById(*accountId);
}

AppTextField* AccountStatementScreen::fromField() const { return bar_->fromField(); }
AppTextField* AccountStatementScreen::toField() const { return bar_->toField(); }
int AccountStatementScreen::cardPage() const { return cardBody_->currentIndex(); }

std::string AccountStatementScreen::today() const { return services_.today ? services_.today() : todayIsoDate(); }

std::shared_ptr<DataGateway> AccountStatementScreen::gateway() const {
    // Null when no gateway function was given, or when that function has none to offer; callers
    // must test for it.
    return services_.gateway ? services_.gateway() : nullptr;
}

void AccountStatementScreen::toast(const std::string& text, bool error) {
    // The last message is kept in a field as well, so it can still be read after the toast has
    // gone.
    lastToast_ = text;
    showToast(this, text, error);
}

void AccountStatementScreen::loadLists() {
    // The gateway function is copied and called inside the job, while scopes and context are read
    // here before the job starts. The job so captures nothing of the screen.
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const LedgerContext context = services_.ledgerContext ? services_.ledgerContext() : LedgerContext{};
    runWithFeedback(
        this,
        [gatewayOf, scopes, context]() -> StatementLists {
            StatementLists lists;
            // The local shared pointer keeps the gateway alive for the whole job; AccountService
            // gets just the raw pointer.
            auto gateway = gatewayOf ? gatewayOf() : nullptr;
            // Without a database the lists stay empty and no error is thrown, so both boxes are
            // hidden and the screen still opens.
            if (!gateway) return lists;
            for (const Row& r : AccountService(gateway.get(), context).listBranches())
                lists.branches.emplace_back(r.integer("id"), r.text("name"));
            for (const Row& r : StatementQueryService(gateway, scopes).listCashAndBankAccounts())
                lists.cash.push_back({r.integer("id"), r.text("code"), r.text("name")});
            return lists;
        },
        {},
        [this](std::optional<StatementLists> lists) {
            // No value means the job failed, and the lists already in the state are kept.
            if (!lists) return;
            state_.setBranches(std::move(lists->branches));
            state_.setCashAccounts(std::move(lists->cash));
            refresh();
        });
}

// Looks the account up by id, applies the cash box scope, then makes it current and loads it. The
// constructor and the cash box list both come through here, so an id from either gets the same
// check.
void AccountStatementScreen::selectAccountById(std::int64_t id) {
    auto gatewayOf = services_.gateway;
    const IdScope cashBoxes = services_.scopes ? services_.scopes().cashBoxes : IdScope{};
    const LedgerContext context = services_.ledgerContext ? services_.ledgerContext() : LedgerContext{};
    runWithFeedback(
        this,
        [gatewayOf, cashBoxes, context, id]() -> std::optional<Account> {
            auto gateway = gatewayOf ? gatewayOf() : nullptr;
            // Unlike loadLists(), this answers a request for one account, so a missing database is
            // raised as an error and not passed over.
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            auto found = AccountService(gateway.get(), context).findAccountById(id);
            // An account outside the user's cash boxes gives the same empty answer as an unknown
            // id.
            if (found && !statementAccountAllowed(*found, cashBoxes)) return std::nullopt;
            return found;
        },
        {},
        [this](std::optional<std::optional<Account>> found) {
            // The outer optional is empty when the job failed, the inner one when no permitted
            // account was found. In both cases the current statement stays as it is.
            if (!found || !*found) return;
            state_.setAccount(statementAccountOf(**found));
            load();
        });
}

// Finds the account by the typed code within the allowed cash boxes. When none is found the text
// stays in the field and goes on working as a search.
void AccountStatementScreen::chooseFromSearch(const std::string& text) {
    auto gatewayOf = services_.gateway;
    const IdScope cashBoxes = services_.scopes ? services_.scopes().cashBoxes : IdScope{};
    const LedgerContext context = services_.ledgerContext ? services_.ledgerContext() : LedgerContext{};
    runWithFeedback(
        this,
        [gatewayOf, cashBoxes, context, text]() -> std::optional<Account> {
            auto gateway = gatewayOf ? gatewayOf() : nullptr;
            if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
            AccountService accounts(gateway.get(), context);
            return chooseAccountByCode(accounts, text, cashBoxes);
        },
        {},
        [this](std::optional<std::optional<Account>> found) {
            if (!found || !*found) return;
            state_.setAccount(statementAccountOf(**found));
            // The code must go before load() runs. Left in place it would filter the new account's
            // lines, and load() would take it for a search and read the whole statement.
            state_.search.clear();
            search_->clear();
            load();
        });
}

void AccountStatementScreen::pickAccount() {
    auto gatewayOf = services_.gateway;
    const IdScope cashBoxes = services_.scopes ? services_.scopes().cashBoxes : IdScope{};
    const LedgerContext context = services_.ledgerContext ? services_.ledgerContext() : LedgerContext{};
    SearchPickerOptions<Account> options;
    options.title = "اختيار حساب";
    options.load = [gatewayOf, cashBoxes, context](const std::string& text) {
        std::vector<Account> allowed;
        auto gateway = gatewayOf ? gatewayOf() : nullptr;
        // The picker gets an empty list when there is no database.
        if (!gateway) return allowed;
        for (Account& a : AccountService(gateway.get(), context).searchAccounts(text)) {
            if (!statementAccountAllowed(a, cashBoxes)) continue;
            allowed.push_back(std::move(a));
            // The limit counts permitted accounts, after the scope check. Of 400 matches with 150
            // refused, all 250 others are offered; a limit of 300 set before the check could have
            // lost some of them.
            if (allowed.size() >= 300) break;
        }
        return allowed;
    };
    options.labelOf = [](const Account& a) { return a.code + " - " + a.name; };
    // Closing the picker without a choice gives no value and leaves the statement untouched.
    if (const auto picked = showSearchPicker(this, options)) {
        state_.setAccount(statementAccountOf(*picked));
        load();
    }
}

void AccountStatementScreen::setBranch(std::optional<std::int64_t> branch) {
    // The branch is kept even when no account is chosen yet; load() then returns early, and the
    // next account is read for this branch.
    state_.setBranch(branch);
    load();
}

void AccountStatementScreen::setSearch(const std::string& text) {
    search_->setText(qs(text));
    // Set here directly, so the state is right whether or not setText() reports a change.
    state_.search = text;
    onSearchChanged();
}

void AccountStatementScreen::onSearchChanged() {
    // The matches among lines not read yet count too.
    if (state_.searchNeedsWholeStatement()) readWholeStatement({});
    refresh();
}

void AccountStatementScreen::load() {
    // The fields are copied into the state before the account check, and from then on the state's
    // dates are the period of the loaded lines, which loadMore() relies on.
    state_.from = bar_->fromField()->text().trimmed().toStdString();
    state_.to = bar_->toField()->text().trimmed().toStdString();
    if (!state_.account()) return;
    // Answers of earlier reads may be dropped by the guard, and then their callbacks never reset
    // these flags. They are cleared here, or a stale one would block loadMore() for the new
    // statement.
    readingMore_ = readingWhole_ = pageFailed_ = false;
    // A print or export waiting for the previous statement must not run on this one.
    afterWhole_ = {};
    // The state must be loading before refresh(), which shows the progress bar from it.
    state_.beginLoad();
    refresh();
    // The running balance in a display currency carries the rate of every line before the page, and a search
    // looks through every line: both read the whole statement.
    if (AccountStatementState::showsCurrency(currency_) || !QString::fromStdString(state_.search).trimmed().isEmpty()) {
        // Set before the read starts, so that readWholeStatement() joins this read and loadMore()
        // stays out of it. A search of blanks is trimmed to nothing and takes the paged way below.
        readingWhole_ = true;
        runWholeLoad();
        return;
    }
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    // Account, branch and period are copied now, so a later choice on the screen cannot change
    // what this job reads.
    const std::int64_t accountId = state_.account()->id;
    const auto branch = state_.branch();
    const std::string from = state_.from, to = state_.to;
    runStatementLoad<AccountStatementLoad>(
        this, guard_,
        [gatewayOf, scopes, accountId, branch, from, to] {
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            return loadAccountStatementFirstPage(service, accountId, branch, from, to);
        },
        [this](AccountStatementLoad result) {
            // The state must hold the page before it is asked about the search, because the answer
            // depends on whether lines are left unread.
            state_.setLoad(std::move(result));
            // A search typed while the page was read looks through the lines after it as well.
            if (state_.searchNeedsWholeStatement()) readWholeStatement({});
            refresh();
        },
        [this](std::string text) {
            state_.setLoadError(std::move(text));
            refresh();
        });
}

// The common part of load() and readWholeStatement(). Both must have checked that an account is
// chosen, set readingWhole_ and called beginLoad(), as nothing of this is tested here.
void AccountStatementScreen::runWholeLoad() {
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const std::int64_t accountId = state_.account()->id;
    const auto branch = state_.branch();
    const std::string from = state_.from, to = state_.to;
    const std::optional<std::int64_t> currencyId =
        currency_ ? std::optional<std::int64_t>(currency_->id) : std::nullopt;
    runStatementLoad<AccountStatementLoad>(
        this, guard_,
        [gatewayOf, scopes, accountId, branch, from, to, currencyId] {
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            return loadAccountStatement(service, accountId, branch, from, to, currencyId);
        },
        [this](AccountStatementLoad result) {
            // The flag falls before the waiting action runs; otherwise a new whole read asked for
            // by that action would be taken as already running and never start.
            readingWhole_ = false;
            state_.setLoad(std::move(result));
            refresh();
            // The action is taken out of the field before it is called, so it runs once and may
            // safely store a new one. It comes last, because printing and exporting read the state
            // just filled.
            if (auto then = std::exchange(afterWhole_, {})) then();
        },
        [this](std::string text) {
            readingWhole_ = false;
            // After a failure the waiting print or export is dropped, so it cannot run later on
            // without being asked for again.
            afterWhole_ = {};
            state_.setLoadError(std::move(text));
            refresh();
        });
}

// Asks for all lines of the current account and keeps what to do once they are there. Without an
// account nothing is read and the action is not kept.
void AccountStatementScreen::readWholeStatement(std::function<void()> then) {
    if (!state_.account()) return;
    // One action can wait, and the newest wins: pressing print and then Excel during the same read
    // runs just the export. An empty function leaves the waiting one alone.
    if (then) afterWhole_ = std::move(then);
    // A whole read on its way already serves this request, and its callback will run the action
    // stored above.
    if (readingWhole_) return;
    // The whole read holds every page: a page still being read is dropped by the guard.
    readingWhole_ = true;
    // The dropped page never reports back, so its flag is cleared here.
    readingMore_ = false;
    state_.beginLoad();
    refresh();
    runWholeLoad();
}

void AccountStatementScreen::loadMore() {
    // The table may ask repeatedly while it is near its end. A page is read only when one is left,
    // nothing else is being read and no page has failed since the last load().
    if (!state_.account() || !state_.nextPage() || state_.loading() || readingMore_ || readingWhole_ || pageFailed_)
        return;
    readingMore_ = true;
    auto gatewayOf = services_.gateway;
    const DataScopes scopes = services_.scopes ? services_.scopes() : DataScopes{};
    const std::int64_t accountId = state_.account()->id;
    const auto branch = state_.branch();
    // The period of the loaded lines, not what the date fields hold now (edited dates load nothing until
    // applied).
    const std::string from = state_.from, to = state_.to;
    // The key is copied, since the state's own may change before the job runs. It also goes back
    // to appendPage() with the answer, naming the place the page follows.
    const StatementQueryService::StatementPageKey after = *state_.nextPage();
    // The page's running balance goes on from the last loaded line's; the whole statement's figures are here.
    const double before = state_.lines().empty()
                              ? state_.opening()
                              : state_.lines().back().balance;
    runStatementLoad<StatementQueryService::StatementPage>(
        this, guard_,
        [gatewayOf, scopes, accountId, branch, from, to, after, before] {
            StatementQueryService service(gatewayOf ? gatewayOf() : nullptr, scopes);
            return service.accountStatementPage(accountId, branch, from, to, after, kStatementPageLines, before);
        },
        [this, after](StatementQueryService::StatementPage page) {
            readingMore_ = false;
            state_.appendPage(after, std::move(page));
            refresh();
        },
        [this](std::string text) {
            // The table asks again after every refresh near its end: a failing read waits for the next load.
            readingMore_ = false;
            // load() clears this flag, so applying the dates or choosing an account or branch
            // allows pages again.
            pageFailed_ = true;
            state_.setLoadError(std::move(text));
            refresh();
        });
}

// Returns the preview, or null when nothing is shown yet. With pages still unread it starts the
// whole read and calls itself again from its callback, so a null result can mean that the preview
// comes later.
PrintPreviewDialog* AccountStatementScreen::print(const std::string& title) {
    if (!state_.account() || !services_.printEnv) return nullptr;
    // Tested before canOutput(), so that the decision whether there is anything to print is made
    // on the complete statement.
    if (state_.hasMore()) {
        readWholeStatement([this, title] { print(title); });
        return nullptr;
    }
    if (!state_.canOutput()) return nullptr;
    return printReport(this, state_.printout(title), services_.printEnv());
}

void AccountStatementScreen::exportToExcel() {
    if (state_.account() && state_.hasMore()) {
        // The export waits for the whole statement in the same way as print(), and starts again
        // from the top once it is there.
        readWholeStatement([this] { exportToExcel(); });
        return;
    }
    if (!state_.canOutput()) return;
    try {
        // No path means that no file was written, and then no message is shown.
        if (const auto path = exportRowsToExcel(this, state_.excelExport(currency_), services_.askSavePath, today()))
            toast(AccountStatementState::exportedMessage(*path), false);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
    }
}

void AccountStatementScreen::openShownLine(int index) {
    // Also returns when no opener was given, which leaves the rows without an action.
    if (index < 0 || static_cast<std::size_t>(index) >= shown_.size() || !openLine_) return;
    const std::size_t at = shown_[static_cast<std::size_t>(index)];
    if (at >= state_.lines().size()) return;
    // A copy: what the line opens may run while a reload replaces the lines.
    const AccountStatementLine line = state_.lines()[at];
    try {
        // Checked before the opener runs, so a missing database gives its own message in the
        // toast.
        if (!gateway()) throw DbException(std::string(kNoDatabaseMessage));
        openLine_(this, line);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
    }
}

// Lists the unpaid items behind the ageing strip. It needs both an account and its ageing, and
// returns null otherwise.
QDialog* AccountStatementScreen::showOpenItems() {
    if (!state_.ageing() || !state_.account()) return nullptr;
    const bool vendor = state_.ageing()->isVendor;
    // Items, account and date are copied, so the dialog and its printout keep describing the same
    // moment if the statement is reloaded while it is open.
    const auto items = state_.openItems();
    const StatementAccount account = *state_.account();
    const std::string toDate = state_.to;
    auto* dialog = new QDialog(this);
    // The dialog deletes itself when closed, so the returned pointer must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("statementOpenItems");
    dialog->setWindowTitle(trq("تفصيل الذمم"));
    dialog->resize(900, 480);
    auto* layout = new QVBoxLayout(dialog);
    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(dialog);
    icon->setPixmap(kitIcon("hourglass").pixmap(18, 18));
    header->addWidget(icon);
    auto* title = new QLabel(trq(vendor ? "(دائنة) أعمار الذمم" : "(مدينة) أعمار الذمم") + "  ·  " +
                                 qs(account.code + " - " + account.name) + "  ·  " + trq("إلى تاريخ") + " " + qs(isolateLeftToRight(toDate)),
                             dialog);
    title->setObjectName("openItemsTitle");
    header->addWidget(title, 1);
    const QColor accent(qs(std::string(moduleColor(AppModule::accounting))));
    // Prints the copied items and not the current state, so paper and dialog agree.
    auto* printButton = new ActionBarButton(
        kitIcon("printer"), "طباعة",
        [this, items, vendor, account, toDate] {
            if (services_.printEnv)
                printReport(this, partnerOpenItemsPrintout(items, vendor, account.code, account.name, toDate),
                            services_.printEnv());
        },
        accent, false, dialog);
    printButton->setEnabled(!items.empty());
    header->addWidget(printButton);
    auto* close = new ActionBarButton(kitIcon("x"), "إغلاق", [dialog] { dialog->close(); }, accent, true, dialog);
    header->addWidget(close);
    layout->addLayout(header);
    if (items.empty()) {
        layout->addWidget(new EmptyStateView("لا ذمم مفتوحة على هذا الحساب", "inbox", dialog), 1);
    } else {
        DataTableOptions options;
        options.columns = {"الرقم", "اسم الجهة", "ملاحظات", "أساس الدين", "تاريخ الدين", "الباقي", "عمر الدين", "أصل السند"};
        options.columnFlex = {2, 3, 3, 2, 2, 2, 2, 2};
        options.accent = accent;
        auto* table = new DataTableView(options, dialog);
        table->setObjectName("openItemsTable");
        // Row n of these texts belongs to items[n], which the cell function depends on. Both are
        // captured by value because the table calls it after this method has returned.
        const auto rows = partnerOpenItemsPrintRows(items);
        table->setData(static_cast<int>(rows.size()), false, false, [rows, items](int index) {
            const auto& texts = rows[static_cast<std::size_t>(index)];
            const PartnerOpenItem& item = items[static_cast<std::size_t>(index)];
            TableCells cells(texts.size());
            for (std::size_t i = 0; i < texts.size(); ++i) cells[i].text = qs(texts[i]);
            cells[2].color = kLineGrey;
            cells[3].numeric = cells[5].numeric = true;
            cells[5].bold = cells[6].bold = true;
            // The printed age text is replaced by the bare number of days since the debt arose.
            cells[6].text = QString::number(item.ageDays);
            // The colour follows the days overdue, not the age shown: 45 days late is red, 30 or
            // 12 amber, and 0 or less green. An old debt that is not yet due is therefore green.
            cells[6].color = item.overdueDays > 30 ? kLineRed : item.overdueDays >= 1 ? kLineAmber : kLineGreen;
            return cells;
        });
        // The totals add the stored amounts and not the formatted texts, so rounding for display
        // does not build up.
        double base = 0, remaining = 0;
        for (const PartnerOpenItem& it : items) {
            base += it.base;
            remaining += it.remaining;
        }
        // Eight cells, one for each column, with the sums under the columns of the base and the
        // remaining amount.
        TableCells footer(8);
        footer[0].text = trq("المجموع");
        footer[0].bold = true;
        footer[3].text = qs(formatAmount(base));
        footer[5].text = qs(formatAmount(remaining));
        footer[3].numeric = footer[5].numeric = footer[3].bold = footer[5].bold = true;
        table->setFooter(footer);
        layout->addWidget(table, 1);
    }
    // open() returns at once and the dialog stays modal to its window, so the caller gets the
    // pointer while it is showing.
    dialog->open();
    return dialog;
}

// Fills both strips from the state. It is called by refresh() and starts no read.
void AccountStatementScreen::refreshStrips() {
    const bool withAccount = state_.account().has_value();
    strip_->setVisible(withAccount);
    branchName_->setVisible(state_.showsBranch());
    branchCaption_->setVisible(state_.showsBranch());
    branchName_->setText(qs(state_.selectedBranchName()));
    opening_->setText(qs(formatAmount(state_.opening())));
    debit_->setText(qs(formatAmount(state_.periodDebit())));
    credit_->setText(qs(formatAmount(state_.periodCredit())));
    closing_->setText(qs(formatAmount(state_.closing())));

    const auto& ageing = state_.ageing();
    ageing_->setVisible(withAccount && ageing.has_value());
    // Without ageing the strip is already hidden, so its old texts can stay until the next account
    // fills them.
    if (!ageing) return;
    ageingTitle_->setText(trq(ageing->isVendor ? "أعمار ما علينا" : "أعمار الذمّة"));
    std::size_t i = 0;
    for (AgeingBucket b : kAgeingBuckets) {
        // The amount is looked up by the bucket's key, and a missing or unreadable value counts as
        // 0.
        const double value = toDoubleOrZero(ledgerRowValue(ageing->row, ageingBucketKey(b)));
        QLabel* label = bucketValues_[i++];
        label->setText(qs(formatAmountOrDash(value)));
        // The bucket's colour is used for amounts above 0: 1,500 in d60 is amber, while 0 or a
        // negative amount is grey.
        label->setStyleSheet(QString("color: %1;").arg((value > 0 ? stripBucketColor(b) : kLineGrey).name()));
    }
    ageingTotal_->setText(qs(formatAmount(toDoubleOrZero(ledgerRowValue(ageing->row, "total")))));
}

// Redraws everything from the state and must follow every change to it. It can be called at any
// time, as it rebuilds the lists and rows in full and starts no read itself.
void AccountStatementScreen::refresh() {
    // Held until both boxes are refilled, so that their handlers ignore what happens in between.
    refreshingLists_ = true;
    const auto& cash = state_.cashAccounts();
    cash_->setVisible(!cash.empty());
    cash_->clear();
    for (const StatementAccount& a : cash) {
        cash_->addItem(qs(a.code + " - " + a.name), QVariant(qlonglong(a.id)));
        if (state_.account() && state_.account()->id == a.id) cash_->setCurrentIndex(cash_->count() - 1);
    }
    // An account that is not a cash or bank account matches no item; index -1 then shows the
    // placeholder and not some other account's name.
    if (!state_.account() || cash_->findData(QVariant(qlonglong(state_.account()->id))) < 0) cash_->setCurrentIndex(-1);
    const auto choices = state_.branchChoices();
    branch_->setVisible(!choices.empty());
    branch_->clear();
    for (const auto& [id, name] : choices) {
        branch_->addItem(trq(name), id ? QVariant(qlonglong(*id)) : QVariant());
        // Two empty optionals are equal, so the item without an id is selected again when no
        // branch is chosen.
        if (id == state_.branch()) branch_->setCurrentIndex(branch_->count() - 1);
    }
    refreshingLists_ = false;

    progress_->setVisible(state_.loading());
    error_->setVisible(state_.error().has_value());
    if (state_.error()) error_->setText(trq(*state_.error()));
    refreshStrips();

    card_->titleLabel()->setText(qs(state_.cardTitle()));
    // Positions of the lines that pass the search, or none without an account. The cell function
    // and openShownLine() both read this list, so it is set before the table is filled.
    shown_ = state_.account() ? state_.shownIndexes() : std::vector<std::size_t>{};
    // A search that matches nothing counts as empty too: the buttons are disabled and the empty
    // view takes the place of the table.
    const bool any = !shown_.empty();
    printLedger_->setEnabled(any);
    printStatement_->setEnabled(any);
    excel_->setEnabled(any);
    empty_->textLabel()->setText(trq(state_.emptyText()));
    cardBody_->setCurrentIndex(any ? 0 : 1);
    const bool withCurrency = AccountStatementState::showsCurrency(currency_);
    // The table is told whether more pages exist, and it calls the function for a row when it
    // needs its cells.
    table_->setData(static_cast<int>(shown_.size()), false, state_.hasMore(), [this, withCurrency](int index) {
        // shown_ is set again from the state on every refresh, which follows every change of its lines.
        const std::size_t at = static_cast<std::size_t>(index) < shown_.size() ? shown_[static_cast<std::size_t>(index)]
                                                                               : state_.lines().size();
        // An index beyond the lines gives an empty row in place of a read outside the vector.
        if (at >= state_.lines().size()) return TableCells{};
        const auto texts = AccountStatementState::lineCells(state_.lines()[at], withCurrency);
        TableCells cells(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            cells[i].text = qs(texts[i]);
            // The first three columns are text; the amounts start at the fourth, and the currency
            // column, when shown, is numeric as well.
            cells[i].numeric = i >= 3;
        }
        cells[3].color = kLineDebit;
        cells[4].color = kLineRed;
        cells[5].bold = true;
        return cells;
    });
}

}  // namespace tesvar
