/*
 * Shows attendance for a period as three tabs (days, punches, unmatched numbers) and runs the
 * corrections on them. Filters set in the toolbar live in state_; a reload fetches on a worker,
 * and a result that state_ accepts makes rebuild() recreate the widgets from it. Corrections
 * started from the toolbar or a table go through runAttendanceAction(), which marks the screen
 * busy, runs the work on copies of its input, then rebuilds and reloads. The day editor, which
 * saves from within its dialog, and the export, which works straight from state_, bypass that
 * path. Table callbacks read state_ when they are called, so the loaded lists and the widgets have
 * to change together.
 */
#include "hr/screens/attendance_screen.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/text/translation.h"
#include "hr/attendance/attendance_corrections.h"
#include "hr/attendance/pin_linking.h"
#include "hr/attendance/shift_rules.h"
#include "hr/devices/punch_file.h"
#include "hr/devices/devices_screen_state.h"
#include "hr/devices/punch_importer.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Red, amber and green follow the tone of a day's status. Red also marks a punch with no employee,
// amber a late arrival, and grey is kept for excluded punches.
const QColor kAttendanceRed(154, 59, 46);
const QColor kAttendanceAmber(138, 106, 31);
const QColor kAttendanceGreen(27, 110, 75);
const QColor kAttendanceGrey(158, 158, 158);

// An empty result stands for the plain tone and means "keep the default text colour", so callers
// must handle it instead of expecting a colour for each status.
std::optional<QColor> attendanceStatusColor(const std::string& status) {
    switch (AttendanceScreenState::statusTone(status)) {
        case AttendanceScreenState::StatusTone::absent: return kAttendanceRed;
        case AttendanceScreenState::StatusTone::missing: return kAttendanceAmber;
        case AttendanceScreenState::StatusTone::present: return kAttendanceGreen;
        case AttendanceScreenState::StatusTone::plain: break;
    }
    return std::nullopt;
}

// A code's label from its table, translated when the interface is English.
QString attendanceCodeText(const CodeTable& table, const std::string& code) { return trq(codeLabel(table, code)); }

// The minimum width of 460 is repeated on the notes and on the employee and device pickers, so the
// rows of a dialog share one width.
QWidget* attendanceFormRow(const std::string& label, QWidget* child, const std::string& help = {}) {
    auto* field = new LabeledField(label, child, 120, help);
    field->setMinimumWidth(460);
    return field;
}

// Each edit is written straight through `target`, a bare pointer that does not keep the string
// alive. The dialogs therefore point it into a form held by shared_ptr, which their body and
// result lambdas keep. A field must not be bound to a local string of the method that opens the
// dialog.
AppTextField* attendanceBoundField(std::string* target, const std::string& hint = {}, bool numeric = false, int width = 0) {
    auto* field = new AppTextField({.hint = hint, .numeric = numeric, .onChanged = [target](const QString& t) {
                                        *target = t.toStdString();
                                    }});
    field->setText(qs(*target));
    // A width of 0 leaves the size to the layout.
    if (width > 0) field->setFixedWidth(width);
    return field;
}

// Adding `a` and `b` to the layout makes `box` their parent, so the caller hands over both and
// looks after the returned widget alone. The closing stretch takes the spare width, which keeps
// the two fields side by side instead of spread apart.
QWidget* attendancePair(QWidget* a, QWidget* b) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(a);
    row->addWidget(b);
    row->addStretch(1);
    return box;
}

HintNote* attendanceNote(const std::string& text) {
    auto* note = new HintNote(text, QColor(0x8A, 0x6A, 0x1F));
    note->setMinimumWidth(460);
    return note;
}

// Reduces the devices to id and name pairs in their loaded order. The picker gives back just the
// id, which the import matches against the full device list again.
IdNames attendanceDeviceChoices(const std::vector<AttendanceDevice>& devices) {
    IdNames out;
    for (const AttendanceDevice& d : devices) out.emplace_back(d.id, d.name);
    return out;
}

}  // namespace

AttendanceScreen::AttendanceScreen(HrContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("attendance-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The hook comes before open(), so a reload requested from then on already reaches the loader.
    // It may hold a bare `this` because the state that keeps it is a member of this screen.
    state_.setReloadHook([this] { loadAttendanceScreen(); });
    state_.open();
    // This first build runs before any fetch has started, so the window has content while the load
    // below is under way.
    rebuild();
    loadAttendanceScreen();
}

void AttendanceScreen::showTab(int tab) {
    // Out-of-range numbers are pulled to the nearest tab: 7 shows tab 2 and -1 shows tab 0.
    // Switching fetches nothing, since the three tabs draw on the same loaded data.
    tab_ = std::clamp(tab, 0, 2);
    rebuild();
}

// The context and filters are copied on the UI thread before the worker starts, so later edits in
// the toolbar cannot change a fetch that is already running. The generation number travels with
// the request and comes back with its result.
void AttendanceScreen::loadAttendanceScreen() {
    const std::uint64_t generation = state_.beginLoad();
    const HrContext context = state_.context();
    const AttendanceFilters filters = state_.filters();
    // A failed load leaves what is shown (or the placeholder) in place and says nothing.
    runInBackground<AttendanceLoad>(
        this, hr_detail::withHrErrorText([context, filters] { return AttendanceScreenState::fetch(context, filters); }),
        [self = QPointer<AttendanceScreen>(this), generation](ActionOutcome<AttendanceLoad> outcome) {
            // The pointer is null if the screen was destroyed while the fetch ran, so it has to be
            // tested before anything else is touched.
            if (!self || !outcome.ok() || !outcome.value) return;
            // finishLoad() judges by the generation whether this result is still wanted. With
            // loads 4 and 5 both running, the result of 4 is handed over as 4, and the widgets are
            // rebuilt only if the state accepts it.
            if (self->state_.finishLoad(generation, std::move(*outcome.value))) self->rebuild();
        });
}

// Shared path for the corrections. The action must carry its own copies of what it needs, as the
// callers do with context, filters and form, and must not touch widgets. busy_ is set before
// rebuild() because the progress bar and the disabled button are created from it.
void AttendanceScreen::runAttendanceAction(std::function<AttendanceActionResult()> action, std::string successText) {
    busy_ = true;
    rebuild();
    runWithSnack(this, std::move(action), std::move(successText),
                 std::function<void(std::optional<AttendanceActionResult>)>(
                     [self = QPointer<AttendanceScreen>(this)](std::optional<AttendanceActionResult> result) {
                         if (!self) return;
                         // Cleared before the result is looked at, so an action that ends without
                         // a result does not leave the screen busy.
                         self->busy_ = false;
                         if (result) {
                             if (!result->toast.empty()) showToast(self, result->toast);
                             // The dates are replaced before the rebuild and the reload below: the
                             // first fills the date fields from them, and the second fetches the
                             // new period. Actions that leave them empty keep the user's period.
                             if (result->from) self->state_.fromField = *result->from;
                             if (result->to) self->state_.toField = *result->to;
                         }
                         // Rebuilding here as well as after the reload matters: a failed load does
                         // not rebuild, and the busy bar would otherwise stay on screen.
                         self->rebuild();
                         self->state_.reload();
                     }));
}

// ---- layout -------------------------------------------------------------------------------------------

void AttendanceScreen::rebuild() {
    // The widgets are thrown away on each rebuild, so whatever must survive (the tab, the filters,
    // the busy flag) is kept in the screen or in state_, never just in a widget.
    clearLayout(layout_);
    // Until data has arrived the page is a placeholder without toolbar or tabs, so nothing below
    // has to cope with an unloaded state.
    if (state_.loading()) {
        layout_->addWidget(new PageSkeleton);
        return;
    }
    layout_->addWidget(toolbar());
    if (busy_) {
        auto* bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("attendance-busy"));
        // A range of 0 to 0 turns a QProgressBar into a moving indicator without a percentage; the
        // actions report no progress to show.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        bar->setStyleSheet(QStringLiteral("QProgressBar { border:0; } QProgressBar::chunk { background:%1; }").arg(accent_.name()));
        layout_->addWidget(bar);
    }
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("attendance-tabs"));
    tabs->setExpanding(false);
    tabs->setStyleSheet(accentTabBarStyle(accent_));
    // The counts are read by tab index, so tabCounts() must return at least three values in the
    // order of the titles: days, punches, unmatched numbers.
    const std::vector<std::size_t> counts = state_.tabCounts();
    const char* titles[] = {"الحضور اليومي", "الحركات", "أرقام بلا موظف"};
    for (int i = 0; i < 3; ++i) tabs->addTab(trq(titles[i]) + QStringLiteral(" (") + QString::number(counts[static_cast<std::size_t>(i)]) + ")");
    // Must come before the connect. Selecting a tab in code emits currentChanged too: with tab_ at
    // 1 and the signal already connected, this call would queue showTab(1), which rebuilds,
    // selects tab 1 again and queues the next one without end.
    tabs->setCurrentIndex(tab_);
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Rebuilt from the event loop: the bar that reports the change is among what is rebuilt.
        QMetaObject::invokeMethod(this, [this, tab] { showTab(tab); }, Qt::QueuedConnection);
    });
    layout_->addWidget(tabs);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(10, 10, 10, 10);
    // The numbers match the order of the titles, with the days as the fallback for anything but 1
    // and 2. A new tab needs a change here, in the titles, in the loop limit and in the clamp of
    // showTab().
    col->addWidget(tab_ == 1 ? punchesTab() : tab_ == 2 ? unmatchedTab() : daysTab(), 1);
    layout_->addWidget(page, 1);
}

// The two date fields only store their text, and the period is fetched when the show button is
// pressed. The employee and status lists reload as soon as a choice is made, which also picks up
// any date typed before.
QWidget* AttendanceScreen::toolbar() {
    auto* bar = new ActionBar;
    bar->setObjectName(QStringLiteral("attendance-toolbar"));
    auto* from = new DateTextField(qs(state_.fromField), [this](const QString& t) { state_.fromField = t.toStdString(); });
    from->setObjectName(QStringLiteral("attendance-from"));
    from->setFixedWidth(172);
    auto* to = new DateTextField(qs(state_.toField), [this](const QString& t) { state_.toField = t.toStdString(); });
    to->setObjectName(QStringLiteral("attendance-to"));
    to->setFixedWidth(172);
    bar->addWidget(from);
    bar->addWidget(to);

    // Id 0 stands for "all employees" in the list, while the state uses an empty optional.
    // Choosing 7 stores 7, and choosing 0 stores nothing, which value_or(0) turns back into the
    // first entry on the next rebuild. This relies on real employee ids being positive.
    std::vector<DropdownField::Item> employees{{QVariant(qint64(0)), trq("كل الموظفين")}};
    for (const auto& [id, name] : state_.loaded().lookups.employees) employees.push_back({QVariant(qint64(id)), qs(name)});
    auto* employee = new DropdownField(employees, QVariant(qint64(state_.employeeFilter.value_or(0))),
                                       [this](std::optional<QVariant> v) {
                                           const qint64 id = v ? v->toLongLong() : 0;
                                           state_.employeeFilter = id > 0 ? std::optional<std::int64_t>(id) : std::nullopt;
                                           state_.reload();
                                       });
    employee->setObjectName(QStringLiteral("attendance-employee"));
    employee->setFixedWidth(210);
    bar->addWidget(employee);

    // The first entry carries an empty code for "all statuses", and a cleared selection is stored
    // the same way.
    std::vector<DropdownField::Item> statuses{{QVariant(QString()), trq("كل الحالات")}};
    for (const DropdownField::Item& item : dropdownItemsFromPairs(attendanceStatusLabels())) statuses.push_back(item);
    auto* status = new DropdownField(statuses, QVariant(qs(state_.statusFilter)), [this](std::optional<QVariant> v) {
        state_.statusFilter = v ? v->toString().toStdString() : std::string();
        state_.reload();
    });
    status->setObjectName(QStringLiteral("attendance-status"));
    status->setFixedWidth(150);
    bar->addWidget(status);

    // The helper captures locals by reference and so may be used only while toolbar() runs. The
    // actions passed to it outlive the call and therefore capture `this`.
    const auto button = [&](const char* icon, const std::string& label, const char* name, std::function<void()> action,
                            bool enabled = true) {
        auto* b = new ActionBarButton(kitIcon(icon), label, std::move(action), accent_, enabled);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
    };
    button("search", "عرض", "attendance-show", [this] { state_.reload(); });
    // Showing and exporting are open to everyone who sees the screen. The buttons that change data
    // need the right to correct, and the overtime approval needs the right to approve on top of
    // it.
    if (state_.canCorrect()) {
        // The enabled flag is fixed when the button is created, so a change of busy_ becomes
        // visible only through a rebuild.
        button("refresh", "معالجة الأيام", "attendance-recompute", [this] { recomputeShownDays(); }, !busy_);
        if (state_.canApprove()) button("shield-check", "اعتماد الإضافي", "attendance-approve-ot", [this] { approveShownOvertime(); });
        button("keyboard", "حركة يدوية", "attendance-manual", [this] { openManualPunchDialog(); });
        button("file-import", "استيراد ملف", "attendance-import", [this] { openPunchImportDialog(); });
    }
    button("file-spreadsheet", "Excel", "attendance-export", [this] { exportAttendanceDays(); });
    return bar;
}

// The status counts stay above the content even when there are no days, so the early return for an
// empty period comes after they are added.
QWidget* AttendanceScreen::daysTab() {
    auto* holder = new QWidget;
    auto* col = new QVBoxLayout(holder);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* countsRow = new QWidget;
    countsRow->setObjectName(QStringLiteral("attendance-status-counts"));
    auto* counts = new QHBoxLayout(countsRow);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(16);
    for (const auto& [code, n] : state_.statusCounts()) {
        auto* label = new QLabel(attendanceCodeText(attendanceStatusLabels(), code) + ": " + QString::number(n));
        const std::optional<QColor> color = attendanceStatusColor(code);
        // The colour part is inserted only when there is one. An absent status yields
        // "font-weight:600;color:#9a3b2e;", a plain one just the weight.
        label->setStyleSheet(QStringLiteral("font-weight:600;%1").arg(color ? QStringLiteral("color:%1;").arg(color->name()) : QString()));
        counts->addWidget(label);
    }
    counts->addStretch(1);
    col->addWidget(countsRow);

    const std::vector<AttendanceDay>& days = state_.loaded().days;
    if (days.empty()) {
        col->addWidget(new EmptyStateView("لا أيام معالجة في هذه الفترة — اضغط «معالجة الأيام»", "inbox"), 1);
        return holder;
    }
    auto* table = new DataTableView({.columns = {"اليوم", "الموظف", "الورديّة", "الحالة", "الدخول", "الخروج", "العمل",
                                                 "التأخير", "المبكر", "الإضافي", "المعتمد", ""},
                                     .columnFlex = {3, 5, 3, 3, 2, 2, 2, 2, 2, 2, 2, 1},
                                     .accent = accent_,
                                     .rowHeight = 34,
                                     .onRowTap = [this](int r) {
                                         // The tapped row is looked up in the list as it is now
                                         // and checked against its size, since the index alone
                                         // says nothing about whether that row still exists.
                                         const auto& shown = state_.loaded().days;
                                         if (r >= 0 && r < static_cast<int>(shown.size()))
                                             openDayEditor(shown[static_cast<std::size_t>(r)]);
                                     }});
    table->setObjectName(QStringLiteral("attendance-days"));
    const std::map<std::int64_t, std::string> shiftNames = state_.loaded().shiftNames;
    const QColor accent = accent_;
    // Cells are built on request, row by row. The row count is fixed here while the day itself is
    // read from state_ on each call without a bounds check, so the list must not shrink while this
    // table is shown. That is why an accepted load is followed by a rebuild at once.
    table->setData(static_cast<int>(days.size()), false, false, [this, shiftNames, accent](int r) -> TableCells {
        const AttendanceDay& d = state_.loaded().days[static_cast<std::size_t>(r)];
        // A day without a shift and a shift id without a known name both end at end(), and both
        // show a dash.
        const auto shift = d.shift_id ? shiftNames.find(*d.shift_id) : shiftNames.end();
        TableCells cells;
        cells.push_back({qs(d.day)});
        cells.push_back({qs(d.employee_name)});
        cells.push_back({qs(shift == shiftNames.end() ? std::string("—") : shift->second)});
        cells.push_back({attendanceCodeText(attendanceStatusLabels(), d.status), attendanceStatusColor(d.status)});
        cells.push_back({qs(storedClockText(d.first_in))});
        cells.push_back({qs(storedClockText(d.last_out))});
        cells.push_back({qs(minutesAsHoursText(d.worked_min))});
        TableCell late{qs(minutesAsHoursText(d.late_min))};
        // One minute late is enough for amber; at 0 the cell keeps its default colour.
        if (d.late_min >= 1) late.color = kAttendanceAmber;
        cells.push_back(late);
        cells.push_back({qs(minutesAsHoursText(d.early_min))});
        cells.push_back({qs(minutesAsHoursText(d.ot_min))});
        cells.push_back({qs(minutesAsHoursText(d.ot_approved_min))});
        TableCell mark;
        // The lock level decides the mark: 1 is a day corrected by hand and still editable, so it
        // gets a pencil; 2 and above gets a padlock, and openDayEditor() refuses it. Other days
        // have an empty cell.
        if (d.locked >= 2) mark.icon = kitIcon("lock", accent);
        if (d.locked == 1) mark.icon = kitIcon("pencil", accent);
        cells.push_back(mark);
        return cells;
    });
    col->addWidget(table, 1);
    return holder;
}

// Excluded punches stay in the list, greyed out, because the last column is also where they are
// brought back.
QWidget* AttendanceScreen::punchesTab() {
    const std::vector<Punch>& punches = state_.loaded().punches;
    if (punches.empty()) return new EmptyStateView("لا حركات في هذه الفترة", "inbox");
    const bool correct = state_.canCorrect();
    auto* table = new DataTableView({.columns = {"الوقت", "الرقم", "الموظف", "المصدر", "الجهاز", "السبب", ""},
                                     .columnFlex = {4, 2, 5, 2, 3, 4, 1},
                                     .accent = accent_,
                                     .rowHeight = 34});
    table->setObjectName(QStringLiteral("attendance-punches"));
    table->setData(static_cast<int>(punches.size()), false, false, [this, correct](int r) -> TableCells {
        const Punch& p = state_.loaded().punches[static_cast<std::size_t>(r)];
        const std::optional<QColor> grey = p.ignored ? std::optional<QColor>(kAttendanceGrey) : std::nullopt;
        TableCells cells;
        // U+2066 and U+2069 isolate the time as left-to-right text, so its date and clock parts
        // keep their order in a right-to-left interface.
        cells.push_back({QString(QChar(0x2066)) + qs(formatPunchTime(p.punch_time)) + QChar(0x2069), grey});
        cells.push_back({qs(p.pin), grey});
        TableCell employee{p.employee_name.empty() ? trq("غير مربوط") : qs(p.employee_name), grey};
        // Red replaces the default only for a punch that counts and has no employee. An excluded
        // one without an employee stays grey, since nobody needs to link it.
        if (!p.employee_id && !p.ignored) employee.color = kAttendanceRed;
        cells.push_back(employee);
        cells.push_back({attendanceCodeText(punchSourceLabels(), p.source), grey});
        cells.push_back({qs(p.device_sn), grey});
        cells.push_back({qs(p.reason.value_or("")), grey});
        TableCell action;
        // The icon shows what a click will do, not the present state: an arrow restores an
        // excluded punch, a cross excludes a counted one.
        if (correct) action.icon = kitIcon(p.ignored ? "arrow-back-up" : "x", accent_);
        cells.push_back(action);
        return cells;
    });
    if (correct) {
        // The table is the context object, so the connection ends with it at the next rebuild. It
        // is made only for users who may correct, the same condition that puts the icon in the
        // column.
        connect(table->grid(), &QTableView::clicked, table, [this](const QModelIndex& index) {
            const auto& shown = state_.loaded().punches;
            // Column 6 is the untitled action column, counted from 0. Adding or moving a column
            // means changing this number too, or clicks land on the wrong cell.
            if (!index.isValid() || index.column() != 6 || index.row() >= static_cast<int>(shown.size())) return;
            togglePunchExclusion(shown[static_cast<std::size_t>(index.row())]);
        });
    }
    return table;
}

QWidget* AttendanceScreen::unmatchedTab() {
    const std::vector<UnmatchedPin>& rows = state_.loaded().unmatched;
    QWidget* body;
    if (rows.empty()) {
        body = new EmptyStateView("كلُّ الأرقام مربوطة", "inbox");
    } else {
        const bool correct = state_.canCorrect();
        auto* table = new DataTableView({.columns = {"الرقم", "الجهاز", "الحركات", "أولها", "آخرها", ""},
                                         .columnFlex = {2, 3, 2, 4, 4, 3},
                                         .accent = accent_,
                                         .rowHeight = 34});
        table->setObjectName(QStringLiteral("attendance-unmatched"));
        const QColor accent = accent_;
        table->setData(static_cast<int>(rows.size()), false, false, [this, correct, accent](int r) -> TableCells {
            const UnmatchedPin& u = state_.loaded().unmatched[static_cast<std::size_t>(r)];
            TableCells cells{{qs(u.pin)}, {qs(u.deviceSn)}, {QString::number(u.count), std::nullopt, false, true},
                             {qs(u.first)}, {qs(u.last)}};
            // Without the right to correct, the cell is left empty but still added, so that each
            // row has as many cells as the table has columns.
            cells.push_back(correct ? TableCell{trq("ربط بموظف"), accent, true} : TableCell{});
            return cells;
        });
        if (correct) {
            connect(table->grid(), &QTableView::clicked, table, [this](const QModelIndex& index) {
                const auto& shown = state_.loaded().unmatched;
                if (!index.isValid() || index.column() != 5 || index.row() >= static_cast<int>(shown.size())) return;
                // Only the number is passed on. The row's device plays no part in the link,
                // although the table lists it beside the number.
                openPinLinkDialog(shown[static_cast<std::size_t>(index.row())].pin);
            });
        }
        body = table;
    }
    return new SectionCard("أرقام في الأجهزة لا يقابلها موظف", body, accent_, {}, 6);
}

// ---- actions ------------------------------------------------------------------------------------------

void AttendanceScreen::recomputeShownDays() {
    // The right is tested again in the action itself, since hiding a button does not stop other
    // callers of the method.
    if (!state_.canCorrect()) return;
    const HrContext context = state_.context();
    const AttendanceFilters range = state_.filters();
    // The message depends on the count returned by the recalculation, so it travels back in the
    // result instead of being a fixed success text. The two empty dates leave the shown period as
    // it is.
    runAttendanceAction([context, range]() -> AttendanceActionResult {
        const std::int64_t n = AttendanceScreenState::recomputeDays(context, range);
        return {AttendanceScreenState::recomputeToast(n), std::nullopt, std::nullopt};
    });
}

void AttendanceScreen::exportAttendanceDays() {
    // No runner, no message of its own and no reload: the file is the user's (0600) or nothing.
    try {
        // Runs directly on the UI thread, outside runWithSnack(), so exceptions have to be caught
        // here to reach the user as a message.
        exportRowsToExcel(this, state_.exportTable(), askExportPath, state_.context().today());
    } catch (const std::exception& e) {
        showToast(this, errorMessageText(e), true);
    }
}

void AttendanceScreen::openPunchImportDialog() {
    if (!state_.canCorrect()) return;
    std::optional<std::string> path;
    // When pickPunchFile is set it takes the place of the system file dialog. Either way, an empty
    // path ends the import before the second dialog opens.
    if (pickPunchFile) {
        path = pickPunchFile(this);
    } else {
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            trq("حركات") + QStringLiteral(" (*.dat *.txt *.csv *.xlsx)"));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!path) return;
    // The choice is shared between the form, which writes it, and the result callback, which reads
    // it after this method's locals may be gone. `*device` is the optional choice and `**device`
    // the id in it.
    auto device = std::make_shared<std::optional<std::int64_t>>();
    const std::string fileName = QFileInfo(qs(*path)).fileName().toStdString();
    const IdNames devices = attendanceDeviceChoices(state_.loaded().devices);
    EditFormBody body = [device, fileName, devices](std::function<void()>) {
        std::vector<QWidget*> rows;
        auto* name = new QLabel(qs(fileName));
        name->setObjectName(QStringLiteral("import-file-name"));
        rows.push_back(attendanceFormRow("الملف", name));
        // The picker starts from the stored choice and not from "none", so building the rows again
        // keeps what was selected.
        rows.push_back(idPickerField("من جهاز", *device, devices, [device](std::optional<std::int64_t> id) { *device = id; },
                                     true, "ليُعرف أنّ حركاته هي حركاتُ الجهاز نفسِه فلا تتكرّر إن سُحب لاحقاً"));
        rows.back()->setMinimumWidth(460);
        rows.push_back(attendanceNote("attlog.dat من منفذ USB، أو Excel أو CSV من برنامج الجهاز. الأعمدةُ تُعرف بعناوينها، "
                                      "والحركةُ الموجودة لا تُكتب مرّتين."));
        return rows;
    };
    const std::vector<AttendanceDevice> loadedDevices = state_.loaded().devices;
    // The dialog itself has nothing to save and simply reports true. The import starts in the
    // result callback, where runAttendanceAction() gives it the busy bar, the message and the
    // reload.
    showHrFormDialog<bool>(
        this, "استيراد حركات من ملف", accent_, std::move(body),
        []() -> std::function<bool()> { return [] { return true; }; },
        [self = QPointer<AttendanceScreen>(this), device, loadedDevices, path = *path](std::optional<bool> saved) {
            if (!self || !saved) return;
            // The id is matched against the devices captured when the dialog opened. With no
            // device picked, `chosen` stays empty and the file is imported without one.
            std::optional<AttendanceDevice> chosen;
            for (const AttendanceDevice& d : loadedDevices)
                if (*device && d.id == **device) chosen = d;
            const HrContext context = self->state_.context();
            self->runAttendanceAction([context, chosen, path]() -> AttendanceActionResult {
                const PunchImportResult r = DevicesScreenState::importFile(context, path, chosen);
                // The shown period follows the imported punches: a file running from the 3rd to
                // the 9th moves the two dates there. If there is no first day the last one is
                // dropped as well, so the period is never half replaced.
                return {AttendanceScreenState::importToast(r.read, r.added, r.notUnderstood), r.firstDay,
                        r.firstDay ? r.lastDay : std::nullopt};
            });
        },
        520, "استيراد");
}

void AttendanceScreen::openPinLinkDialog(const std::string& pin) {
    if (!state_.canCorrect()) return;
    auto employee = std::make_shared<std::optional<std::int64_t>>();
    const IdNames employees = state_.loaded().lookups.employees;
    EditFormBody body = [employee, employees](std::function<void()>) {
        std::vector<QWidget*> rows;
        rows.push_back(idPickerField("الموظف", *employee, employees, [employee](std::optional<std::int64_t> id) { *employee = id; },
                                     false));
        rows.back()->setMinimumWidth(460);
        rows.push_back(attendanceNote("يُضبط الرقمُ «رقمَ البصمة» للموظف، وتُنسب إليه كلُّ حركاته السابقة واللاحقة."));
        return rows;
    };
    showHrFormDialog<bool>(
        this, "ربط الرقم " + pin + " بموظف", accent_, std::move(body),
        []() -> std::function<bool()> { return [] { return true; }; },
        [self = QPointer<AttendanceScreen>(this), employee, pin](std::optional<bool> saved) {
            // Confirming without an employee ends here without a change; the id is dereferenced
            // right after, so this test has to come first.
            if (!self || !saved || !*employee) return;
            const HrContext context = self->state_.context();
            const std::int64_t id = **employee;
            // Every employee whose punches the link assigned is recomputed from his earliest one to today.
            self->runAttendanceAction(
                [context, pin, id]() -> AttendanceActionResult {
                    PinLinking(context).linkPinToEmployee(pin, id);
                    return {};
                },
                "رُبط الرقم");
        },
        520, "ربط");
}

void AttendanceScreen::openManualPunchDialog() {
    if (!state_.canCorrect()) return;
    struct Form {
        std::optional<std::int64_t> employee;
        std::string day, time, reason;
    };
    auto form = std::make_shared<Form>();
    // The employee being filtered on is offered as the default, so with a filter set there is no
    // need to pick him again. With no filter the picker starts empty.
    form->employee = state_.employeeFilter;
    form->day = state_.context().today();
    const IdNames employees = state_.loaded().lookups.employees;
    EditFormBody body = [form, employees](std::function<void()>) {
        std::vector<QWidget*> rows;
        rows.push_back(idPickerField("الموظف", form->employee, employees,
                                     [form](std::optional<std::int64_t> id) { form->employee = id; }, false));
        rows.back()->setMinimumWidth(460);
        rows.push_back(attendanceFormRow("اليوم", new DateTextField(qs(form->day), [form](const QString& t) { form->day = t.toStdString(); })));
        rows.push_back(attendanceFormRow("الوقت", attendanceBoundField(&form->time, "08:00", false, 120)));
        rows.push_back(attendanceFormRow("السبب", attendanceBoundField(&form->reason)));
        rows.push_back(attendanceNote("الحركةُ اليدويّة تُضاف ولا تمسّ حركات الجهاز، ويُسجَّل سببُها ومن أدخلها."));
        return rows;
    };
    showHrFormDialog<bool>(
        this, "حركة يدوية", accent_, std::move(body),
        []() -> std::function<bool()> { return [] { return true; }; },
        [self = QPointer<AttendanceScreen>(this), form](std::optional<bool> saved) {
            if (!self || !saved || !form->employee) return;
            // A day or a clock that is not one is refused before anything runs.
            if (!normalizeDateText(form->day) || !readClock(form->time)) {
                showToast(self, std::string(kManualPunchInvalid), true);
                return;
            }
            const HrContext context = self->state_.context();
            // A copy of the form goes to the action, so the work does not share strings with the
            // input fields. The employee may be dereferenced there because an empty one was turned
            // away above.
            const Form typed = *form;
            self->runAttendanceAction(
                [context, typed]() -> AttendanceActionResult {
                    AttendanceCorrections(context).addManualPunch(*typed.employee, typed.day, typed.time, typed.reason);
                    return {};
                },
                "أُضيفت الحركة");
        });
}

void AttendanceScreen::togglePunchExclusion(const Punch& punch) {
    if (!state_.canCorrect()) return;
    std::optional<std::string> reason;
    // Excluding a punch needs a prompt, and cancelling it changes nothing. Bringing a punch back
    // asks for nothing and passes an empty reason.
    if (!punch.ignored) {
        reason = promptText(this, "سبب الاستبعاد");
        if (!reason) return;
    }
    const HrContext context = state_.context();
    runAttendanceAction([context, punch, reason]() -> AttendanceActionResult {
        // The new value is the opposite of the state the user clicked on: a counted punch (false)
        // is set to true together with the reason, an excluded one back to false.
        AttendanceCorrections(context).setPunchIgnored(punch, !punch.ignored, reason);
        return {};
    });
}

void AttendanceScreen::approveShownOvertime() {
    if (!state_.canApprove()) return;
    // Only the loaded days are searched, so the approval covers the period and filters of the last
    // load. The question and the approval use this same copy, which means that what is confirmed
    // is exactly what is approved, even if a reload finishes in between.
    const std::vector<AttendanceDay> pending = AttendanceCorrections::pendingOvertime(state_.loaded().days);
    if (pending.empty()) {
        showToast(this, "لا إضافيّ ينتظر الاعتماد في المعروض");
        return;
    }
    if (!confirmDialog(this, AttendanceCorrections::overtimeQuestion(pending))) return;
    const HrContext context = state_.context();
    runAttendanceAction(
        [context, pending]() -> AttendanceActionResult {
            AttendanceCorrections(context).approveOvertime(pending);
            return {};
        },
        "اعتُمد الإضافي");
}

// Edits one day as text fields. Level 2 and above is refused before a form is built, and level 1
// opens with the extra choice of dropping the earlier correction.
void AttendanceScreen::openDayEditor(const AttendanceDay& day) {
    if (!state_.canCorrect()) return;
    if (day.locked >= 2) {
        showToast(this, std::string(kDayInPostedRun), true);
        return;
    }
    struct Form {
        DayCorrection fields;
        bool unlock = false;
    };
    auto form = std::make_shared<Form>();
    form->fields = AttendanceScreenState::editorFields(day);
    const bool corrected = day.locked == 1;
    EditFormBody body = [form, corrected](std::function<void()> rebuild) {
        // `f` refers into the shared form, and the text fields below keep pointers to its strings.
        // The form must therefore stay the same object while the dialog is open; replacing its
        // contents is fine, replacing the object is not.
        DayCorrection& f = form->fields;
        std::vector<QWidget*> rows;
        auto* status = new DropdownField(dropdownItemsFromPairs(attendanceStatusLabels()), QVariant(qs(f.status)),
                                         [form, rebuild](std::optional<QVariant> v) {
                                             // A cleared selection is ignored, so the day always
                                             // keeps a status.
                                             if (v) form->fields.status = v->toString().toStdString();
                                         });
        status->setObjectName(QStringLiteral("day-status"));
        rows.push_back(attendanceFormRow("الحالة", status));
        auto* in = attendanceBoundField(&f.in, "08:00", false, 90);
        in->setObjectName(QStringLiteral("day-in"));
        auto* out = attendanceBoundField(&f.out, "17:00", false, 90);
        out->setObjectName(QStringLiteral("day-out"));
        rows.push_back(attendanceFormRow("الدخول — الخروج", attendancePair(in, out)));
        rows.push_back(attendanceFormRow("دقائق العمل", attendanceBoundField(&f.workedMin, {}, true, 90)));
        rows.push_back(attendanceFormRow("التأخير / الانصراف المبكر",
                                         attendancePair(attendanceBoundField(&f.lateMin, {}, true, 90),
                                                        attendanceBoundField(&f.earlyMin, {}, true, 90))));
        rows.push_back(attendanceFormRow("الإضافي / المعتمد منه",
                                         attendancePair(attendanceBoundField(&f.otMin, {}, true, 90),
                                                        attendanceBoundField(&f.otApprovedMin, {}, true, 90))));
        auto* reason = attendanceBoundField(&f.reason);
        reason->setObjectName(QStringLiteral("day-reason"));
        rows.push_back(attendanceFormRow("سبب التصحيح", reason));
        // Offered only for a day that already carries a manual correction, as there is nothing to
        // undo otherwise.
        if (corrected) {
            auto* unlock = new LabeledCheckbox(form->unlock, "إلغاء التصحيح وإعادة الحساب من الحركات",
                                               [form](bool v) { form->unlock = v; });
            unlock->setObjectName(QStringLiteral("day-unlock"));
            rows.push_back(attendanceFormRow("", unlock));
        }
        rows.push_back(attendanceNote("اليومُ المصحَّح يُقفل فلا تغيّره المعالجةُ ولا حركاتٌ جديدة."));
        return rows;
    };
    const HrContext context = state_.context();
    // The editor stays open on a refusal (a missing reason, a clock or minutes that are not ones) with
    // everything as typed; the saved correction closes it and reloads.
    showHrFormDialog<bool>(
        this, day.employee_name + " — " + day.day, accent_, std::move(body),
        [form, context, day]() -> std::function<bool()> {
            // The outer function takes a snapshot of the form and the inner one does the writing
            // from it, so typing that goes on meanwhile cannot alter what is being saved.
            const Form typed = *form;
            return [typed, context, day] {
                AttendanceCorrections corrections(context);
                // Unlocking wins over the fields: with the box ticked, anything else changed in
                // the form is discarded and the day goes back to being calculated from its
                // punches.
                if (typed.unlock) {
                    corrections.unlockDay(day);
                } else {
                    corrections.saveDayCorrection(day, typed.fields);
                }
                // Reached only if neither call threw. A refusal travels as an exception and never
                // as false.
                return true;
            };
        },
        [self = QPointer<AttendanceScreen>(this)](std::optional<bool> saved) {
            // The saving is already done at this point, so a plain reload is enough, and a
            // cancelled dialog does not trigger one.
            if (self && saved) self->state_.reload();
        },
        560);
}

}  // namespace tesvar
