/*
 * Shows the employees list beside the selected employee's file and redraws both from one list
 * state. reloadEmployees copies the filter and search text, reads on a worker and, when the state
 * accepts the result, calls rebuild, which clears the layout and makes the bar, table and file
 * pane again. Since widgets do not survive a rebuild, whatever must last (search text, filter,
 * selection, open tab) is kept in the state. The file pane makes one tab page at a time, and pages
 * that change the employee report back through a callback that ends in another reload.
 */
#include "hr/screens/employees_screen.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/contract_screens.h"
#include "hr/screens/employee_card_editor.h"
#include "hr/screens/file_tabs.h"
#include "hr/screens/hr_form_kit.h"
#include "hr/screens/tasks_performance_tab.h"
#include "hr/screens/compliance_screens.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/shown_again.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Holds the one set-up dialog function shared by the whole program, created on first use. It
// starts as a function answering false, so callers can invoke it without testing whether one was
// installed.
HrAccountsSetupDialog& setupDialog() {
    static HrAccountsSetupDialog dialog = [](QWidget*, const HrContext&) { return false; };
    return dialog;
}

}  // namespace

// Installs a dialog and returns the previous one, so a caller can put it back later.
HrAccountsSetupDialog setHrAccountsSetupDialog(HrAccountsSetupDialog dialog) {
    HrAccountsSetupDialog old = std::move(setupDialog());
    // An empty function is replaced by the one answering false. Storing it as it is would make the
    // next setupDialog()(...) call throw std::bad_function_call.
    setupDialog() = dialog ? std::move(dialog) : [](QWidget*, const HrContext&) { return false; };
    return old;
}

// ---- Data tab ------------------------------------------------------------------------------------------

EmployeeDataTab::EmployeeDataTab(const std::vector<EmployeeDataCell>& cells, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("employee-data-tab"));
    auto* outer = new QVBoxLayout(this);
    // The cells wrap to the width at hand, so the area scrolls vertically and the horizontal bar
    // is switched off. Without a resizable inner widget the flow would not follow the width of the
    // tab.
    auto* scroll = new ScrollArea(new QWidget, false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* flow = new FlowLayout(scroll->widget(), 10, 12);
    for (const EmployeeDataCell& cell : cells) {
        auto* box = new QWidget;
        // One fixed width for each cell lines the columns up across the wrapped rows, whatever the
        // length of the label or value.
        box->setFixedWidth(200);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(qs(tesvar::tr("hr", cell.label)), box);
        label->setStyleSheet(QStringLiteral("font-size:9pt;"));
        setTextTone(label, Tone::muted);
        // From the interface's edge whatever its script: a number or a dash drawn from the other edge sat
        // against the next cell's value.
        QLabel* value = kitLabel(LabelRole::value, trq(cell.value), std::nullopt, box);
        value->setObjectName(QStringLiteral("data-value"));
        // A cell without a colour keeps the theme's text colour; only the weight is set for it.
        value->setStyleSheet(cell.color ? QStringLiteral("font-weight:600; color:%1;").arg(qs(*cell.color))
                                        : QStringLiteral("font-weight:600;"));
        col->addWidget(label);
        col->addWidget(value);
        flow->addWidget(box);
    }
    outer->addWidget(scroll);
}

// ---- Employee file -------------------------------------------------------------------------------------

EmployeeFileScreen::EmployeeFileScreen(const HrContext& context, Employee employee, HrLookups lookups, QColor accent,
                                       int initialTab, std::function<void(int)> onTabChanged, QWidget* parent)
    : QWidget(parent),
      state_(context, employee, lookups, initialTab),
      context_(context),
      lookups_(std::move(lookups)),
      accent_(accent),
      onTabChanged_(std::move(onTabChanged)) {
    // The state takes its own copy of the employee and lookups before the lookups are moved into
    // lookups_. That holds because state_ is declared before lookups_ in the class, and members
    // are initialised in declaration order.
    setObjectName(QStringLiteral("employee-file"));
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabBar(body);
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setStyleSheet(accentTabBarStyle(accent_));
    // "hr|…" rows give the HR reading of words other areas translate otherwise (العقود are contracts here).
    for (const std::string& title : state_.tabTitles()) tabs_->addTab(qs(tesvar::tr("hr", title)));
    // The remembered tab is chosen before currentChanged is connected, so neither adding the tabs
    // nor this call runs the handler. The first page is made by the explicit showTab below
    // instead, and the starting tab is not reported as a change.
    tabs_->setCurrentIndex(state_.currentTab());
    col->addWidget(tabs_);
    auto* pageArea = new QWidget(body);
    pageHost_ = new QVBoxLayout(pageArea);
    pageHost_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(pageArea, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SectionCard(state_.title(), body, accent_, {}, 6));
    showTab(state_.currentTab());
    connect(tabs_, &QTabBar::currentChanged, this, [this](int position) {
        showTab(position);
        // Reported once the switch has been handled.
        QTimer::singleShot(0, this, [this, position] {
            // Reports only a tab that is still current. If the user goes to tab 1 and then to tab
            // 3 before the event loop runs, the report for 1 finds the index at 3 and is dropped,
            // and the one for 3 goes through.
            if (onTabChanged_ && tabs_->currentIndex() == position) onTabChanged_(position);
        });
    });
}

// Replaces the current page with a new one for the given position. The page is chosen from the tab
// the state holds after setCurrentTab, not from the argument, so the state has the last word on
// which tab is open.
void EmployeeFileScreen::showTab(int position) {
    state_.setCurrentTab(position);
    clearLayout(pageHost_);
    // Each tab is made (and reads its rows) when it is opened.
    const std::vector<std::string> titles = state_.tabTitles();
    // The reference points into the local titles vector, which must therefore live until the page
    // is made. An index outside the titles throws here rather than reading past the end.
    const std::string& title = titles.at(static_cast<std::size_t>(state_.currentTab()));
    // The first tab is known by its place and the others by their title in the source language,
    // which tabTitles gives and the constructor translates only for display. The comparison thus
    // works in any interface language, and a tab may move or be left out without breaking it. The
    // contracts tab takes the whole employee; the other titles also need a saved id, and without
    // one the empty view is shown.
    if (state_.currentTab() == 0) page_ = new EmployeeDataTab(state_.dataCells());
    else if (title == "العقود") page_ = new ContractsTab(context_, state_.employee(), lookups_, accent_, {});
    else if (title == "الأجر" && state_.employee().id) page_ = new PayTab(context_, *state_.employee().id, accent_);
    else if (title == "الوثائق" && state_.employee().id)
        page_ = new DocumentsTab(context_, *state_.employee().id, accent_, [this] { employeeChanged(); });
    else if (title == "المعالون" && state_.employee().id) page_ = new DependentsTab(context_, *state_.employee().id, accent_);
    else if (title == "العُهد" && state_.employee().id) page_ = new CustodyTab(context_, *state_.employee().id, accent_);
    else if (title == "التجربة" && state_.employee().id)
        page_ = new ProbationTab(context_, state_.employee(), accent_, [this] { employeeChanged(); });
    else if (title == "التواصل والإثباتات" && state_.employee().id) page_ = new ContactsProofsTab(context_, state_.employee(), accent_);
    else if (title == "المهام والأداء" && state_.employee().id) page_ = new TasksPerformanceTab(context_, *state_.employee().id, accent_);
    else if (title == "الجهات الحكومية" && state_.employee().id) page_ = new GovernmentBodiesTab(context_, *state_.employee().id, accent_);
    else page_ = new EmptyStateView("لا بيانات في هذا التبويب بعد");
    pageHost_->addWidget(page_);
}

// Passed to the documents and probation tabs as their change callback. In this screen's use it
// leads to reloadEmployees and a rebuild that replaces this file, so the timer is tied to this
// object and is cancelled if the file goes first.
void EmployeeFileScreen::employeeChanged() {
    // The tab that reported it is still running its handler: the file is rebuilt once it has returned.
    if (onEmployeeChanged_) QTimer::singleShot(0, this, [this] { onEmployeeChanged_(); });
}

// ---- Employees screen ----------------------------------------------------------------------------------

EmployeesScreen::EmployeesScreen(HrContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("employees-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Without the right to view, the screen stops at the locked notice: nothing is read and no
    // reload on showing again is set up. Setting prompted_ here also keeps showEvent from offering
    // the accounts' set-up.
    if (!state_.canView()) {
        prompted_ = true;
        layout_->addWidget(new EmptyStateView(hrMissingRightText("hr.view"), "lock"));
        return;
    }
    // Drawn once before the read starts, so the screen is not blank while the worker runs.
    rebuild();
    reloadEmployees();
    // Shown again (its tab chosen after an import, a hire or a card saved in another tab): the list is read
    // again, so its count and rows never keep what they were; the selected employee stays selected.
    whenShownAgain(this, [this] { reloadEmployees(); });
}

void EmployeesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (prompted_) return;
    // Set before the timer is started, so a second show event arriving before it fires does not
    // queue a second offer.
    prompted_ = true;
    // Offered once the screen has been drawn, each time it opens, while the company has no employees' parent.
    QTimer::singleShot(0, this, [this] {
        // The dialog is opened only if the state still offers the set-up when the timer fires, and
        // the list is read again only if the dialog answers that it saved.
        if (state_.offersAccountsSetup() && setupDialog()(this, state_.context())) reloadEmployees();
    });
}

// Starts a read of the list and redraws when its result is accepted. The optional id goes along to
// finishLoad as the employee to select, which is how a newly saved employee becomes the one shown.
void EmployeesScreen::reloadEmployees(std::optional<std::int64_t> select) {
    // The generation marks this read. If the filter changes while a search is still running, two
    // reads are under way, and finishLoad can tell the older result by its number.
    const std::uint64_t generation = state_.beginLoad();
    // Context, filter and search text are copied here on the interface thread. The worker sees
    // only these copies, so typing on during the read cannot change what it is looking for.
    const HrContext context = state_.context();
    const std::string status = state_.statusFilter();
    const std::string search = state_.searchText();
    runInBackground<EmployeesLoad>(
        this, [context, status, search] { return EmployeesListState::fetch(context, status, search); },
        [this, generation, select](ActionOutcome<EmployeesLoad> outcome) {
            // A failed read keeps what the screen shows.
            if (!outcome.ok() || !outcome.value) return;
            // The rebuild happens only if the state took the result; a refused one leaves the
            // widgets alone.
            if (state_.finishLoad(generation, std::move(*outcome.value), select)) rebuild();
        });
}

void EmployeesScreen::rebuild() {
    clearLayout(layout_);
    // Both pointers are reset because their widgets go with the cleared layout and may not be made
    // again: there is no table for an empty list, no file without a selection, and neither while
    // loading.
    table_ = nullptr;
    file_ = nullptr;
    if (state_.loading()) {
        layout_->addWidget(new PageSkeleton);
        return;
    }
    layout_->addWidget(actionBar());
    auto* panes = new QWidget;
    auto* row = new QHBoxLayout(panes);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // The stretch factors share the width 2 to 3: of 1000 pixels left after margins and spacing,
    // the list gets 400 and the file 600, as long as their minimum sizes allow it.
    row->addWidget(listPane(), 2);
    row->addWidget(filePane(), 3);
    layout_->addWidget(panes, 1);
}

// Makes the whole bar anew at each rebuild, with the rights as they stand at that moment. The
// field contents are put back from the state.
QWidget* EmployeesScreen::actionBar() {
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("user-plus"), "موظف جديد", [this] { openEmployeeCard(false); }, accent_,
                                       state_.canCreate()));
    bar->addWidget(new ActionBarButton(kitIcon("pencil"), "تعديل", [this] { openEmployeeCard(true); }, QColor(0x4A, 0x4A, 0x4A),
                                       state_.canEdit()));
    bar->addWidget(new ActionBarButton(kitIcon("trash"), "حذف", [this] { confirmDeleteEmployee(); }, QColor("#9A3B2E"),
                                       state_.canDelete()));
    bar->addWidget(new ActionBarButton(kitIcon("sitemap"), "إعداد الحسابات", [this] { openHrAccountsSetup(); },
                                       QColor(0x4A, 0x4A, 0x4A), state_.canSetUpAccounts()));
    auto* gap = new QWidget;
    gap->setFixedWidth(12);
    bar->addWidget(gap);
    // Choosing a status stores it and reads the list at once, unlike the search text, which waits
    // to be submitted.
    auto* filter = new DropdownField(dropdownItemsFromPairs(EmployeesListState::statusFilterChoices()),
                                     QVariant(qs(state_.statusFilter())), [this](std::optional<QVariant> v) {
                                         state_.setStatusFilter(v ? std::optional<std::string>(v->toString().toStdString())
                                                                  : std::nullopt);
                                         reloadEmployees();
                                     });
    filter->setObjectName(QStringLiteral("employees-status-filter"));
    filter->setFixedWidth(170);
    bar->addWidget(filter);
    auto* gap2 = new QWidget;
    gap2->setFixedWidth(8);
    bar->addWidget(gap2);
    auto* searchIcon = new QToolButton;
    searchIcon->setIcon(kitIcon("search"));
    searchIcon->setIconSize(QSize(18, 18));
    searchIcon->setAutoRaise(true);
    // Typing only stores the text; Enter or the search icon starts the read. As reloadEmployees
    // takes the text from the state, a reload started by something else, such as the status
    // filter, also uses what has been typed so far.
    auto* search = new AppTextField({.hint = std::string(EmployeesListState::kSearchHint),
                                     .onChanged = [this](const QString& t) { state_.setSearchText(t.toStdString()); },
                                     .onSubmitted = [this](const QString&) { reloadEmployees(); },
                                     .suffix = searchIcon});
    search->setObjectName(QStringLiteral("employees-search"));
    // Puts the typed text back, since the field is a new widget after each accepted read or
    // selection.
    search->setText(qs(state_.searchText()));
    search->setFixedWidth(220);
    connect(searchIcon, &QToolButton::clicked, this, [this] { reloadEmployees(); });
    bar->addWidget(search);
    bar->addStretch();
    auto* count = new QLabel(trq(state_.countText()));
    count->setObjectName(QStringLiteral("employees-count"));
    count->setStyleSheet(QStringLiteral("font-weight:600; font-size:12.5pt; color:%1;").arg(accent_.name()));
    bar->addWidget(count);
    auto* gap3 = new QWidget;
    gap3->setFixedWidth(10);
    bar->addWidget(gap3);
    return bar;
}

// Makes the list panel: an empty notice, or a table that asks the state for each row. table_ is
// set only in the second case.
QWidget* EmployeesScreen::listPane() {
    QWidget* body = nullptr;
    if (state_.employees().empty()) {
        body = new EmptyStateView(std::string(EmployeesListState::kEmptyList), "inbox");
    } else {
        table_ = new DataTableView({.columns = {"الرمز", "الاسم", "الإدارة", "الحالة"},
                                    .columnFlex = {2, 5, 3, 4},  // the status «على رأس العمل» whole beside a short department
                                    .accent = accent_,
                                    .rowHeight = 34,
                                    .onRowTap = [this](int row) {
                                        // The list is looked up when the row is tapped, and a row
                                        // outside it or an employee without an id is ignored. The
                                        // rebuild then draws the highlight and the new file
                                        // together, without another read.
                                        const auto& list = state_.employees();
                                        if (row < 0 || row >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(row)].id) return;
                                        state_.select(*list[static_cast<std::size_t>(row)].id);
                                        rebuild();
                                    }});
        // The table gets a row count and a function that makes a row's cells on request from the
        // state's list. The count matches the list because an accepted read is followed by a
        // rebuild, which makes a new table.
        table_->setData(static_cast<int>(state_.employees().size()), false, false, [this](int row) -> TableCells {
            const Employee& e = state_.employees()[static_cast<std::size_t>(row)];
            // The selected row is found by id, so it is highlighted again after a reload even
            // though the employee records have been replaced.
            const bool selected = state_.selected() && state_.selected()->id == e.id;
            TableCell code{qs(e.code)}, name{qs(e.name)};
            if (selected) {
                code.color = name.color = accent_;
                code.bold = name.bold = true;
            }
            TableCell department{trq(textOrDash(nameOf(state_.lookups().departments, e.department_id)))};
            TableCell status{trq(codeLabel(employeeStatusLabels(), e.status))};
            status.color = QColor(qs(EmployeesListState::statusColor(e.status)));
            return TableCells{code, name, department, status};
        });
        body = table_;
    }
    return new SectionCard("الموظفون", body, accent_, {}, 6);
}

QWidget* EmployeesScreen::filePane() {
    const Employee* selected = state_.selected();
    if (!selected) {
        auto* empty = new EmptyStateView(std::string(EmployeesListState::kNoSelection), "inbox");
        // The notice keeps a fixed height and the stretch below takes the rest, so the panel stays
        // at the top instead of filling the pane.
        empty->setFixedHeight(240);
        auto* holder = new QWidget;
        auto* col = new QVBoxLayout(holder);
        col->addWidget(new SectionCard("بطاقة الموظف", empty, accent_, {}, 12));
        col->addStretch(1);
        return holder;
    }
    // The id is copied because the selected employee belongs to the state and may be replaced by a
    // later read, while the callback set below outlives this call.
    const std::optional<std::int64_t> id = selected->id;
    // Each rebuild makes a new file screen, so the open tab is kept in the list state: it is
    // passed in as the starting tab and stored again when the user changes it. Otherwise every
    // reload would return to the first tab.
    file_ = new EmployeeFileScreen(state_.context(), *selected, state_.lookups(), accent_, state_.rememberedTab(),
                                   [this](int tab) { state_.rememberTab(tab); });
    file_->setObjectName(qs(state_.fileIdentity()));
    // A document or a probation review may have changed the card (its expiry dates, the employee ended).
    file_->setOnEmployeeChanged([this, id] { reloadEmployees(id); });
    (void)id;
    return file_;
}

void EmployeesScreen::openEmployeeCard(bool forSelected) {
    // The rights are asked again at the press: they may have changed since the bar was drawn.
    if (forSelected ? !state_.canEdit() : !state_.canCreate()) return;
    // A new employee is opened without an id; editing passes the id of the selected one.
    const std::optional<std::int64_t> id = forSelected && state_.selected() ? state_.selected()->id : std::nullopt;
    // The card reports its save later, when this screen may already be closed, so the callback
    // holds a guarded pointer. The saved id is handed to the reload as the employee to select.
    openEmployeeCardEditor(this, state_.context(), id, accent_, [self = QPointer<EmployeesScreen>(this)](std::int64_t saved) {
        if (self) self->reloadEmployees(saved);
    });
}

// Asks, deletes on a worker and reads the list again. Without the right, a selection or a saved id
// it does nothing.
void EmployeesScreen::confirmDeleteEmployee() {
    const Employee* selected = state_.selected();
    if (!state_.canDelete() || !selected || !selected->id) return;
    // Taken before the question is shown: a read finishing while the dialog is open may replace
    // the employee that selected points to, and the deletion must still apply to the one asked
    // about.
    const std::int64_t id = *selected->id;
    if (!confirmDialog(this, state_.deleteQuestion(), "تأكيد", "حذف", ButtonRole::destructive)) return;
    const HrContext context = state_.context();
    runWithSnack(this, [context, id] { EmployeesListState::deleteEmployee(context, id); }, std::string(EmployeesListState::kDeleted),
                 std::function<void(bool)>([this](bool ok) {
                     // After a failure the selection and list stay as they were. After a success
                     // the state is told first, so the reload starts from a state that already
                     // knows of the deletion.
                     if (!ok) return;
                     state_.afterDelete();
                     reloadEmployees();
                 }));
}

// Opens the same dialog as the offer made in showEvent, but on request, so it checks the right and
// not whether the set-up is still being offered.
void EmployeesScreen::openHrAccountsSetup() {
    if (!state_.canSetUpAccounts()) return;
    if (setupDialog()(this, state_.context())) reloadEmployees();
}

}  // namespace tesvar
