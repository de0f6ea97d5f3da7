/*
 * Draws the shifts page as four tabs (shifts, schedules, public holidays, employee assignments
 * with day exceptions) and edits what they list. Widgets are throwaway: rebuild() makes the page
 * anew from state_, which holds the loaded records, the current tab, the shown year and the chosen
 * employees. An edit goes through a dialog or a question, then a closure over copied values calls
 * a ShiftsScreenState function, and success leads to reload(), which fetches again in the
 * background and redraws. Table rows are tied to records by index alone, so both must keep the
 * same order. Result callbacks hold the screen by QPointer, since it may close before they run.
 */
#include "hr/screens/shifts_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/attendance/shift_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Marks the cell a row names as its warning column, and the trash icon of the delete column.
const QColor kWarnRed("#9A3B2E");

// The pairs come out in ascending id order, because that is how the map is walked; pickers fed
// from here receive them in that order, not by name.
IdNames idNamesOf(const std::map<std::int64_t, std::string>& names) {
    IdNames out;
    for (const auto& [id, name] : names) out.emplace_back(id, name);
    return out;
}

// A one-line input whose every edit goes into `target`.
AppTextField* boundField(std::string* target, const std::string& hint = {}, bool numeric = false, int width = 0) {
    // The callback keeps the bare pointer, so the string has to outlive the field. Callers pass
    // members of a form held by shared_ptr in the dialog's closures, not locals of the function
    // that builds the rows.
    auto* field = new AppTextField({.hint = hint, .numeric = numeric, .onChanged = [target](const QString& t) {
                                        *target = t.toStdString();
                                    }});
    // The text is put in after the callback is set. Should that report a change, the target is
    // merely given its own value again.
    field->setText(qs(*target));
    // A width of 0, the default, leaves the sizing to the layout.
    if (width > 0) field->setFixedWidth(width);
    return field;
}

QWidget* pairOf(QWidget* a, QWidget* b) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(a);
    row->addWidget(b);
    // The stretch takes the spare width, so the two fields stay side by side at the leading edge
    // instead of being pulled apart.
    row->addStretch(1);
    return box;
}

// A widget on a line of its own, at its own width.
QWidget* fullLine(QWidget* child) {
    auto* line = new QWidget;
    // The same minimum as row() gives its fields, so a lone checkbox claims a line as wide as
    // theirs. The day pickers of a cycle are narrower on purpose, at 260 each.
    line->setMinimumWidth(480);
    auto* box = new QHBoxLayout(line);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    box->addStretch(1);
    return line;
}

// The shared shape of a form line: label, input and an optional help text. The common minimum
// width keeps short inputs, such as a 90 wide minutes field, from sharing a line with the next
// one.
QWidget* row(const std::string& label, QWidget* child, const std::string& help = {}) {
    auto* field = new LabeledField(label, child, 150, help);
    field->setMinimumWidth(480);
    return field;
}

// A table of the state's rows; the last, untitled column holds the delete mark when `deletable`.
DataTableView* rowsTable(const char* name, std::vector<std::string> columns, std::vector<int> flex,
                         const std::vector<ShiftsTableRow>& rows, const QColor& accent, bool deletable,
                         std::function<void(int row, bool deleteColumn)> onTap) {
    // Names and flex factors are taken by value so that both can grow here by one entry. They have
    // to stay equally long, one factor for each column; callers list their own columns only and
    // leave the delete column to this function.
    if (deletable) {
        columns.emplace_back("");
        flex.push_back(1);
    }
    // Counted after the delete column was added: the shifts table has 8 named columns, so when
    // deletable it has 9 and the trash sits at index 8. Without the delete column this is the
    // index of an ordinary one, which is why the click handler tests deletable as well.
    const int lastColumn = static_cast<int>(columns.size()) - 1;
    auto* table = new DataTableView({.columns = columns, .columnFlex = flex, .accent = accent, .rowHeight = 34});
    table->setObjectName(QString::fromLatin1(name));
    // Both callbacks below run long after this function has returned, while rows may be a
    // temporary of the caller. They share one copy, so the cells shown and the bounds test on a
    // click speak of the same rows even if the state has changed since.
    auto data = std::make_shared<std::vector<ShiftsTableRow>>(rows);
    table->setData(static_cast<int>(data->size()), false, false, [data, deletable](int r) -> TableCells {
        const ShiftsTableRow& source = (*data)[static_cast<std::size_t>(r)];
        TableCells cells;
        for (std::size_t c = 0; c < source.cells.size(); ++c) {
            TableCell cell{trq(source.cells[c])};
            // The warning column is an index into the row's own cells, so one cell turns red and
            // not the whole row; an index that matches no cell colours nothing.
            if (static_cast<int>(c) == source.warnColumn) cell.color = kWarnRed;
            // The mark has three states and belongs to the first cell: true gives a check, false a
            // minus, and an unset value no icon, as for tables whose rows cannot be ticked.
            if (c == 0 && source.marked) cell.icon = kitIcon(*source.marked ? "check" : "minus");
            cells.push_back(cell);
        }
        // This cell must come last, after the row's own cells, to fall under the untitled column
        // whose index the click handler compares with.
        if (deletable) cells.push_back(TableCell{QString(), kWarnRed, false, false, kitIcon("trash", kWarnRed)});
        return cells;
    });
    // The table is the connection's context, so the handler goes away together with the table at
    // the next rebuild.
    QObject::connect(table->grid(), &QTableView::clicked, table, [data, onTap, deletable, lastColumn](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= static_cast<int>(data->size())) return;
        // The handler learns the row and whether the trash was hit, nothing about other columns.
        // In a table that is not deletable the flag is false wherever the click lands.
        onTap(index.row(), deletable && index.column() == lastColumn);
    });
    return table;
}

}  // namespace

// The first rebuild() is needed because reload() draws nothing until its outcome is in; without it
// the page would stay blank during the first fetch.
ShiftsScreen::ShiftsScreen(HrContext context, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("shifts-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    reload();
}

void ShiftsScreen::reload(std::function<void()> done) {
    // The generation is taken before the work starts and handed back with its outcome, which lets
    // the state tell which load an answer belongs to when two overlap, as after two quick clicks
    // on the year arrows. Context and year are copied here so that the background fetch does not
    // read state_ while the page goes on changing it.
    const std::uint64_t generation = state_.beginLoad();
    const HrContext context = state_.context();
    const int year = state_.shownYear();
    runInBackground<ShiftsLoad>(
        this, hr_detail::withHrErrorText([context, year] { return ShiftsScreenState::fetch(context, year); }),
        [self = QPointer<ShiftsScreen>(this), generation, done = std::move(done)](ActionOutcome<ShiftsLoad> outcome) {
            if (!self) return;
            // An outcome counts as loaded when it succeeded and carries a value; anything else
            // goes to failLoad(), with an empty text if no failure was described. Both return
            // whether the outcome was taken, and one that was not taken leaves the page as it
            // stands.
            const bool applied = outcome.ok() && outcome.value
                                     ? self->state_.finishLoad(generation, std::move(*outcome.value))
                                     : self->state_.failLoad(generation, outcome.failure ? outcome.failure->text : "");
            if (applied) self->rebuild();
            // Called after failures and outcomes not taken too, so it means that this load has
            // ended, not that new data is shown. It is not called once the screen is gone.
            if (done) done();
        });
}

void ShiftsScreen::showTab(int tab) {
    // The state has to know the tab first, because rebuild() reads from it both the bar's current
    // index and the page to make.
    state_.setCurrentTab(tab);
    rebuild();
}

// Clears the whole layout and makes one of three pages: the skeleton while loading, the error if
// the load failed, or else the tab bar with the current tab. Loading is tested before the error,
// so an error still stored does not show during a load. No widget pointer from before the call may
// be used after it; whatever has to survive belongs in state_.
void ShiftsScreen::rebuild() {
    clearLayout(layout_);
    if (state_.loading()) {
        layout_->addWidget(new PageSkeleton);
        return;
    }
    if (state_.loadError()) {
        auto* error = new EmptyStateView(*state_.loadError(), "alert-triangle");
        error->setObjectName(QStringLiteral("shifts-load-error"));
        layout_->addWidget(error);
        return;
    }
    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("shifts-tabs"));
    tabs->setExpanding(false);
    tabs->setStyleSheet(accentTabBarStyle(accent_));
    for (const std::string& title : ShiftsScreenState::tabTitles()) tabs->addTab(trq(title));
    tabs->setCurrentIndex(state_.currentTab());
    // Connected only after the tabs are added and the index is restored, since both can emit
    // currentChanged. Connected earlier, drawing the bar would itself call showTab(), which
    // rebuilds and draws the bar again.
    connect(tabs, &QTabBar::currentChanged, this, [this](int tab) {
        // Rebuilt from the event loop: the bar that reports the change is among what is rebuilt.
        QMetaObject::invokeMethod(this, [this, tab] { showTab(tab); }, Qt::QueuedConnection);
    });
    layout_->addWidget(tabs);
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(10, 10, 10, 10);
    col->addWidget(tabPage(), 1);
    layout_->addWidget(page, 1);
}

QWidget* ShiftsScreen::tabPage() {
    // The numbers are positions in ShiftsScreenState::tabTitles(), so a change in the order of
    // titles needs the same change here. Index 0 and any index without a case show the shifts.
    switch (state_.currentTab()) {
    case 1: return schedulesTab();
    case 2: return holidaysTab();
    case 3: return assignmentsTab();
    default: return shiftsTab();
    }
}

QWidget* ShiftsScreen::addButton(const std::string& label, std::function<void()> action, const char* name) {
    // The right is read twice: once while drawing, for the button's state, and again on the click,
    // because the button can outlive a change of the right until the next rebuild.
    auto* button = new ActionBarButton(kitIcon("plus"), label, [this, action] {
        if (state_.canEditAttendance()) action();
    }, accent_, state_.canEditAttendance());
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Runs an action that returns a message, and reloads if it went through. No value means that it
// did not, so the page stays; an empty text means success with nothing to say, so the toast is
// skipped but the reload still happens.
void ShiftsScreen::runAndReload(std::function<std::string()> action) {
    runWithSnack(this, std::move(action), {}, std::function<void(std::optional<std::string>)>(
                                                  [self = QPointer<ShiftsScreen>(this)](std::optional<std::string> text) {
                                                      if (!self || !text) return;
                                                      if (!text->empty()) showToast(self, *text);
                                                      self->reload();
                                                  }));
}

void ShiftsScreen::confirmAndRun(const std::string& question, std::function<std::string()> action) {
    // The dialog holds up this function until it is answered, and a refusal ends here with nothing
    // run. The action therefore runs some time after the click that built it, which is why callers
    // let it capture a copied context and id rather than a row number.
    if (!confirmDialog(this, question, "تأكيد", "حذف", ButtonRole::destructive)) return;
    runAndReload(std::move(action));
}

// ---- shifts --------------------------------------------------------------------------------------------

QWidget* ShiftsScreen::shiftsTab() {
    QWidget* body;
    if (state_.shifts().empty()) {
        body = new EmptyStateView(std::string(ShiftsScreenState::kNoShifts), "clock-hour-4");
    } else {
        const bool editable = state_.canEditAttendance();
        // The row number indexes state_.shifts() directly, so shiftRows() has to give one row for
        // each shift, in the same order. A click on the trash asks and deletes; a click on any
        // other cell opens the editor.
        body = rowsTable("shifts-table", {"الرمز", "الورديّة", "الطريقة", "الوقت", "الاستراحة", "السماح", "الساعات", "الحالة"},
                         {2, 4, 4, 7, 2, 2, 2, 2}, state_.shiftRows(), accent_, editable, [this](int r, bool remove) {
                             if (!state_.canEditAttendance()) return;
                             // Copied rather than referenced, because the list in the state may be
                             // replaced by a reload while the question or the editor is open.
                             const WorkShift shift = state_.shifts()[static_cast<std::size_t>(r)];
                             if (!remove) return editShift(shift);
                             const HrContext context = state_.context();
                             const std::int64_t id = shift.id.value_or(0);
                             confirmAndRun(state_.deleteShiftQuestion(shift),
                                           [context, id] { return ShiftsScreenState::deleteShift(context, id); });
                         });
    }
    return new SectionCard("الورديات", body, accent_, {addButton("ورديّة", [this] { editShift(std::nullopt); }, "add-shift")}, 6);
}

// Edits a shift, or makes a new one when given none. The form keeps a text for each time and
// number beside the shift itself, so that half typed input survives a redraw of the dialog; the
// texts are turned back into minutes only when the user saves.
void ShiftsScreen::editShift(std::optional<WorkShift> existing) {
    if (!state_.canEditAttendance()) return;
    struct Form {
        WorkShift shift;
        std::string code, name, start, end, start2, end2, breakMin, graceIn, graceOut, before, after, otAfter, hours;
    };
    auto form = std::make_shared<Form>();
    // A new shift starts from the state's defaults, and the texts below are then filled the same
    // way for both cases.
    form->shift = existing.value_or(ShiftsScreenState::newShift());
    const WorkShift& s = form->shift;
    form->code = s.code;
    form->name = s.name;
    form->start = formatMinuteOfDay(s.start_min);
    form->end = formatMinuteOfDay(s.end_min);
    // A missing second period has to show as empty text: minute 0 is a real time of day, so the
    // absent value cannot be written as a number.
    form->start2 = s.start2_min ? formatMinuteOfDay(*s.start2_min) : "";
    form->end2 = s.end2_min ? formatMinuteOfDay(*s.end2_min) : "";
    form->breakMin = std::to_string(s.break_min);
    form->graceIn = std::to_string(s.grace_in);
    form->graceOut = std::to_string(s.grace_out);
    form->before = std::to_string(s.window_before);
    form->after = std::to_string(s.window_after);
    form->otAfter = std::to_string(s.ot_after);
    form->hours = ShiftsScreenState::minutesAsHoursField(s.min_minutes);

    // Called again at each rebuild of the dialog, and makes new widgets every time. Nothing typed
    // is lost, because each field is filled from the shared form and writes back into it; a row
    // left out for the chosen kind keeps its text there too and shows it again when the kind is
    // changed back.
    EditFormBody body = [form](std::function<void()> rebuild) {
        const std::string kind = form->shift.kind;
        const bool timed = ShiftsScreenState::shiftIsTimed(kind);
        std::vector<QWidget*> rows;
        rows.push_back(row("الرمز", boundField(&form->code)));
        rows.push_back(row("الاسم", boundField(&form->name)));
        auto* kinds = new DropdownField(dropdownItemsFromPairs(shiftKinds()), QVariant(qs(kind)),
                                        [form, rebuild](std::optional<QVariant> v) {
                                            // A cleared choice falls back to "fixed", so the kind
                                            // is never empty. The rebuild is what brings in or
                                            // removes the rows that depend on the kind.
                                            form->shift.kind = v ? v->toString().toStdString() : "fixed";
                                            rebuild();
                                        });
        kinds->setObjectName(QStringLiteral("shift-kind"));
        rows.push_back(row("طريقة الدوام", kinds));
        if (timed)
            rows.push_back(row("من — إلى", pairOf(boundField(&form->start, "08:00", false, 90), boundField(&form->end, "17:00", false, 90)),
                               "وقتُ النهاية قبل البداية يعني ورديّةً تعبر منتصف الليل"));
        if (ShiftsScreenState::shiftHasSecondPeriod(kind))
            rows.push_back(row("الفترة الثانية", pairOf(boundField(&form->start2, "16:00", false, 90),
                                                         boundField(&form->end2, "21:00", false, 90))));
        if (ShiftsScreenState::shiftHasBreak(kind)) rows.push_back(row("الاستراحة (دقيقة)", boundField(&form->breakMin, {}, true, 90)));
        if (timed) {
            rows.push_back(row("سماح التأخير / الانصراف", pairOf(boundField(&form->graceIn, {}, true, 90),
                                                                 boundField(&form->graceOut, {}, true, 90))));
            rows.push_back(row("نافذة البصمة قبل / بعد",
                               pairOf(boundField(&form->before, {}, true, 90), boundField(&form->after, {}, true, 90)),
                               "بالدقائق — ما خارجها لا يُحسب لهذه الورديّة"));
            rows.push_back(row("الإضافي بعد (دقيقة)", boundField(&form->otAfter, {}, true, 90)));
        }
        if (ShiftsScreenState::shiftNeedsDailyHours(kind))
            rows.push_back(row("الساعات المطلوبة يومياً", boundField(&form->hours, {}, true, 90)));
        auto* active = new LabeledCheckbox(form->shift.is_active, "فعّالة", [form, rebuild](bool v) {
            form->shift.is_active = v;
            rebuild();
        });
        rows.push_back(fullLine(active));
        return rows;
    };
    const HrContext context = state_.context();
    // Saving has two steps. The outer closure reads the form when the user saves and builds a
    // finished shift; the closure it returns holds that shift and the context by value and does
    // the storing, so typing during the save cannot alter what is stored.
    showHrFormDialog<std::string>(
        this, existing ? "ورديّة" : "ورديّة جديدة", accent_, std::move(body),
        [form, context]() -> std::function<std::string()> {
            // Hidden fields are read too, so a shift changed to "open" keeps its stored times.
            WorkShift shift = form->shift;
            shift.code = form->code;
            shift.name = form->name;
            // The shift was copied from the form, so start_min and end_min still hold the minutes
            // from when the dialog opened; they are passed along with the typed text.
            shift.start_min = ShiftsScreenState::readTimeField(form->start, shift.start_min);
            shift.end_min = ShiftsScreenState::readTimeField(form->end, shift.end_min);
            // The second period is optional, so no stored minute is passed along here, unlike for
            // the first: the typed text alone decides.
            shift.start2_min = ShiftsScreenState::readOptionalTimeField(form->start2);
            shift.end2_min = ShiftsScreenState::readOptionalTimeField(form->end2);
            // The text is trimmed and then read leniently: " 15 " gives 15, while an emptied field
            // or one without a number gives 0. Emptying a grace field therefore means no grace,
            // not the former value.
            const auto minutes = [](const std::string& t) { return toIntOrZero(LooseValue(std::string(utf8::trim(t)))); };
            shift.break_min = minutes(form->breakMin);
            shift.grace_in = minutes(form->graceIn);
            shift.grace_out = minutes(form->graceOut);
            shift.window_before = minutes(form->before);
            shift.window_after = minutes(form->after);
            shift.ot_after = minutes(form->otAfter);
            shift.min_minutes = ShiftsScreenState::hoursToMinutes(form->hours);
            return [context, shift] { return ShiftsScreenState::saveShift(context, shift); };
        },
        [self = QPointer<ShiftsScreen>(this)](std::optional<std::string> saved) {
            if (self && saved) self->reload();
        },
        560);
}

// ---- schedules -----------------------------------------------------------------------------------------

QWidget* ShiftsScreen::schedulesTab() {
    QWidget* body;
    if (state_.schedules().empty()) {
        body = new EmptyStateView(std::string(ShiftsScreenState::kNoSchedules), "calendar-time");
    } else {
        // As with the shifts, the row number indexes state_.schedules(), so scheduleRows() must
        // keep that order. The 6 named columns put the trash at index 6.
        body = rowsTable("schedules-table", {"الرمز", "الجدول", "النوع", "الراحة الشهرية", "الموظفون", "الحالة"},
                         {2, 4, 5, 2, 2, 2}, state_.scheduleRows(), accent_, state_.canEditAttendance(),
                         [this](int r, bool remove) {
                             if (!state_.canEditAttendance()) return;
                             const WorkSchedule schedule = state_.schedules()[static_cast<std::size_t>(r)];
                             if (!remove) return editSchedule(schedule);
                             const HrContext context = state_.context();
                             const std::int64_t id = schedule.id.value_or(0);
                             confirmAndRun(state_.deleteScheduleQuestion(schedule),
                                           [context, id] { return ShiftsScreenState::deleteSchedule(context, id); });
                         });
    }
    return new SectionCard("جداول الدوام", body, accent_, {addButton("جدول", [this] { editSchedule(std::nullopt); }, "add-schedule")}, 6);
}

// Edits a weekly or a rotating schedule in one dialog. The type, cycle length, start date and
// monthly rest are held beside the schedule as typed, and scheduleFromEditor() joins them with it
// on saving; code, name, days and the active mark are written straight into the form's schedule.
void ShiftsScreen::editSchedule(std::optional<WorkSchedule> existing) {
    if (!state_.canEditAttendance()) return;
    struct Form {
        WorkSchedule schedule;
        bool weekly = true;
        std::string cycle, start, monthlyRest;
        IdNames shifts;
    };
    auto form = std::make_shared<Form>();
    form->schedule = existing.value_or(state_.newSchedule());
    form->weekly = isWeeklySchedule(form->schedule);
    form->cycle = std::to_string(form->schedule.cycle_days);
    form->start = form->schedule.start_date.value_or("");
    // No monthly rest is shown as an empty field instead of a 0.
    form->monthlyRest = form->schedule.monthly_rest == 0 ? "" : std::to_string(form->schedule.monthly_rest);
    // The shift names are copied when the dialog opens, so its pickers keep the same choices even
    // if the page reloads behind it.
    form->shifts = idNamesOf(state_.shiftNames());

    EditFormBody body = [form](std::function<void()> rebuild) {
        std::vector<QWidget*> rows;
        rows.push_back(row("الرمز", boundField(&form->schedule.code)));
        rows.push_back(row("الاسم", boundField(&form->schedule.name)));
        auto* kind = new DropdownField({{QVariant(true), trq("أسبوعي")}, {QVariant(false), trq("دوّار بدورة أيام")}},
                                       QVariant(form->weekly), [form, rebuild](std::optional<QVariant> v) {
                                           // Without a choice the schedule counts as weekly, the
                                           // same default as the form's.
                                           form->weekly = !v || v->toBool();
                                           rebuild();
                                       });
        rows.push_back(row("النوع", kind));
        if (!form->weekly) {
            // Rebuilds only when the typed length changes the number of day rows, since a rebuild
            // replaces the field being typed in. The count before has to be taken ahead of storing
            // the new text. The test also ends any loop from setText() below: it puts in the text
            // already stored, the count stays equal, and no rebuild follows.
            auto* cycle = new AppTextField({.numeric = true, .onChanged = [form, rebuild](const QString& t) {
                                                const int before = ShiftsScreenState::scheduleDayRowCount(false, form->cycle);
                                                form->cycle = t.toStdString();
                                                if (ShiftsScreenState::scheduleDayRowCount(false, form->cycle) != before) rebuild();
                                            }});
            cycle->setText(qs(form->cycle));
            cycle->setFixedWidth(90);
            rows.push_back(row("أيام الدورة", cycle, "مثلاً 14: أسبوعٌ ليليّ ثمّ أسبوعٌ نهاريّ — حتى 62 يوماً"));
            rows.push_back(row("أول يوم في الدورة", new DateTextField(qs(form->start), [form](const QString& t) {
                                   form->start = t.toStdString();
                               })));
        }
        rows.push_back(row("راحة شهرية (أيام)", boundField(&form->monthlyRest, {}, true, 90),
                           "للورديّات التي لا راحةَ أسبوعيّةَ فيها — تُطلب إجازةً من نوعها"));
        // One picker for each day, numbered from 0. Lowering a cycle from 14 days to 7 hides days
        // 7 to 13 but leaves their shifts in the form, so raising it again brings them back;
        // scheduleFromEditor() receives the map with those entries still in it.
        const int days = ShiftsScreenState::scheduleDayRowCount(form->weekly, form->cycle);
        for (int d = 0; d < days; ++d) {
            // Looked up with find(), because operator[] would add an entry for each day merely
            // drawn. A day with no entry and a day stored without a shift look the same here: both
            // show the rest label.
            const auto it = form->schedule.days.find(d);
            const std::optional<std::int64_t> shift = it == form->schedule.days.end() ? std::nullopt : it->second;
            QWidget* day = idPickerField(ShiftsScreenState::scheduleDayLabel(form->weekly, d), shift, form->shifts,
                                         [form, d](std::optional<std::int64_t> chosen) { form->schedule.days[d] = chosen; },
                                         true, shift ? std::string() : "راحة", nullptr, 90);
            // Two days a line, in even columns.
            day->setFixedWidth(260);
            rows.push_back(day);
        }
        auto* active = new LabeledCheckbox(form->schedule.is_active, "فعّال", [form, rebuild](bool v) {
            form->schedule.is_active = v;
            rebuild();
        });
        rows.push_back(fullLine(active));
        return rows;
    };
    const HrContext context = state_.context();
    showHrFormDialog<std::string>(
        this, existing ? "جدول دوام" : "جدول دوام جديد", accent_, std::move(body),
        [form, context]() -> std::function<std::string()> {
            // Built from the form at the moment of saving; the returned closure then works on this
            // copy alone.
            const WorkSchedule schedule = ShiftsScreenState::scheduleFromEditor(form->schedule, form->weekly, form->cycle,
                                                                                form->start, form->monthlyRest);
            return [context, schedule] { return ShiftsScreenState::saveSchedule(context, schedule); };
        },
        [self = QPointer<ShiftsScreen>(this)](std::optional<std::string> saved) {
            if (!self || !saved) return;
            // The save can succeed with an empty text, which gets no toast; the reload follows
            // either way.
            if (!saved->empty()) showToast(self, *saved);
            self->reload();
        },
        560);
}

// ---- holidays ------------------------------------------------------------------------------------------

QWidget* ShiftsScreen::holidaysTab() {
    QWidget* body;
    if (state_.holidays().empty()) {
        body = new EmptyStateView(std::string(ShiftsScreenState::kNoHolidays), "beach");
    } else {
        // The row number indexes state_.holidays(), the list loaded for the shown year, so
        // holidayRows() must match it in order and length.
        body = rowsTable("holidays-table", {"العطلة", "النوع", "من", "إلى", "الأيام"}, {5, 2, 3, 3, 2}, state_.holidayRows(),
                         accent_, state_.canEditAttendance(), [this](int r, bool remove) {
                             if (!state_.canEditAttendance()) return;
                             const Holiday holiday = state_.holidays()[static_cast<std::size_t>(r)];
                             if (!remove) return editHoliday(holiday);
                             const HrContext context = state_.context();
                             const std::int64_t id = holiday.id.value_or(0);
                             confirmAndRun(state_.deleteHolidayQuestion(holiday),
                                           [context, id] { return ShiftsScreenState::deleteHoliday(context, id); });
                         });
    }
    // The chevrons point the reading way: in a right-to-left page right is the year before.
    const bool rightToLeft = QApplication::isRightToLeft();
    // The year is changed in the state first, because reload() reads it from there for the fetch.
    // The label and table keep the former year until the new load is taken and the page redrawn;
    // the other arrow works the same way.
    auto* previous = compactIconButton(kitIcon(rightToLeft ? "chevron-right" : "chevron-left"), "السنة السابقة", [this] {
        state_.previousYear();
        reload();
    });
    previous->setObjectName(QStringLiteral("previous-year"));
    auto* year = new QLabel(QString::number(state_.shownYear()));
    year->setObjectName(QStringLiteral("shown-year"));
    year->setStyleSheet(QStringLiteral("font-weight:600;"));
    auto* next = compactIconButton(kitIcon(rightToLeft ? "chevron-left" : "chevron-right"), "السنة التالية", [this] {
        state_.nextYear();
        reload();
    });
    next->setObjectName(QStringLiteral("next-year"));
    auto* fixed = new ActionBarButton(kitIcon("calendar-event"), "يوم التأسيس واليوم الوطني", [this] { addFixedHolidays(); },
                                      accent_, state_.canEditAttendance());
    fixed->setObjectName(QStringLiteral("add-fixed-holidays"));
    return new SectionCard("العطل الرسمية", body, accent_,
                           {previous, year, next, fixed, addButton("عطلة", [this] { editHoliday(std::nullopt); }, "add-holiday")}, 6);
}

// Uses runInBackground() directly, as runAndReload() stays silent when an action gives no text,
// while here a failed addition must also lead to a count.
void ShiftsScreen::addFixedHolidays() {
    if (!state_.canEditAttendance()) return;
    const HrContext context = state_.context();
    const int year = state_.shownYear();
    // The count is told whatever the outcome: 0 when nothing was added or the addition failed.
    runInBackground<std::string>(
        this, hr_detail::withHrErrorText([context, year] { return ShiftsScreenState::addFixedHolidays(context, year); }),
        [self = QPointer<ShiftsScreen>(this)](ActionOutcome<std::string> outcome) {
            if (!self) return;
            // A failure therefore gives two toasts, its own text as an error and then the count of
            // 0.
            if (outcome.failure) showToast(self, outcome.failure->text, true);
            showToast(self, outcome.ok() && outcome.value ? *outcome.value : ShiftsScreenState::fixedHolidaysText(0));
            // Success reloads even if nothing was added; after a failure the page is left as it
            // was.
            if (outcome.ok()) self->reload();
        });
}

void ShiftsScreen::editHoliday(std::optional<Holiday> existing) {
    if (!state_.canEditAttendance()) return;
    // The holiday itself serves as the form, because its name, days and kind are all edited as
    // text and need no typed version beside them.
    auto form = std::make_shared<Holiday>();
    if (existing) {
        *form = *existing;
    } else {
        // A new holiday starts as the single day today; both ends are set, so saving without
        // touching the dates gives a one day holiday.
        form->day_from = form->day_to = state_.context().today();
    }
    EditFormBody body = [form](std::function<void()> rebuild) {
        std::vector<QWidget*> rows;
        rows.push_back(row("الاسم", boundField(&form->name)));
        rows.push_back(row("من", new DateTextField(qs(form->day_from), [form](const QString& t) { form->day_from = t.toStdString(); })));
        rows.push_back(row("إلى", new DateTextField(qs(form->day_to), [form](const QString& t) { form->day_to = t.toStdString(); })));
        rows.push_back(row("النوع", new DropdownField(dropdownItemsFromPairs(holidayKinds()), QVariant(qs(form->kind)),
                                                      [form, rebuild](std::optional<QVariant> v) {
                                                          // A cleared choice falls back to "national", so the
                                                          // kind is not left empty.
                                                          form->kind = v ? v->toString().toStdString() : "national";
                                                          rebuild();
                                                      })));
        auto* note = new HintNote("العيدان بالهجريّ — تُدخل كلَّ سنةٍ بتواريخها المعلنة.", QColor(0x8A, 0x6A, 0x1F));
        note->setMinimumWidth(480);
        rows.push_back(note);
        return rows;
    };
    const HrContext context = state_.context();
    showHrFormDialog<std::string>(
        this, existing ? "عطلة" : "عطلة رسمية", accent_, std::move(body),
        [form, context]() -> std::function<std::string()> {
            // The copy separates what is stored from the form, which the dialog's fields can still
            // write into.
            const Holiday holiday = *form;
            return [context, holiday] { return ShiftsScreenState::saveHoliday(context, holiday); };
        },
        [self = QPointer<ShiftsScreen>(this)](std::optional<std::string> saved) {
            if (self && saved) self->reload();
        });
}

// ---- assignments and exceptions ------------------------------------------------------------------------

QWidget* ShiftsScreen::assignmentsTab() {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    // A click anywhere in a row ticks or unticks that employee, as the table has no delete column.
    // The choice lives in state_ by employee id, so it outlasts the widgets and is what the two
    // dialogs read.
    auto* employees = rowsTable("employees-table", {"", "الموظف", "الجدول الحالي"}, {1, 6, 5}, state_.employeeRows(), accent_,
                                false, [this](int r, bool) {
                                    // The row number indexes the employees of the lookups, so
                                    // employeeRows() has to follow that list's order; otherwise a
                                    // click would tick someone else.
                                    const IdNames& listed = state_.lookups().employees;
                                    state_.toggleEmployee(listed[static_cast<std::size_t>(r)].first);
                                    // Redrawing is enough: a tick changes only the state in
                                    // memory, so nothing has to be fetched.
                                    rebuild();
                                });
    auto* all = new ActionBarButton(kitIcon("list-check"), "الكل", [this] {
        state_.toggleAll();
        rebuild();
    }, accent_);
    all->setObjectName(QStringLiteral("select-all"));
    // Choosing everyone stays open to those who may only look. The two editing buttons are left
    // out altogether without the right, where addButton() still draws its button.
    std::vector<QWidget*> header{all};
    if (state_.canEditAttendance()) {
        auto* assign = new ActionBarButton(kitIcon("calendar-time"), "إسناد جدول", [this] { openAssignDialog(); }, accent_);
        assign->setObjectName(QStringLiteral("assign-schedule"));
        auto* exception = new ActionBarButton(kitIcon("calendar-due"), "استثناء يوم", [this] { openExceptionDialog(); }, accent_);
        exception->setObjectName(QStringLiteral("day-exception"));
        header.push_back(assign);
        header.push_back(exception);
    }
    line->addWidget(new SectionCard("الموظفون وجداولهم اليوم", employees, accent_, header, 6), 3);

    QWidget* exceptions;
    if (state_.roster().empty()) {
        exceptions = new EmptyStateView(std::string(ShiftsScreenState::kNoExceptions), "calendar-due");
    } else {
        exceptions = rowsTable("exceptions-table", {"اليوم", "الموظف", "الورديّة"}, {3, 4, 4}, state_.exceptionRows(), accent_,
                               state_.canEditAttendance(), [this](int r, bool remove) {
                                   // An exception can be deleted but not edited, so clicks outside
                                   // the trash column do nothing.
                                   if (!remove || !state_.canEditAttendance()) return;
                                   const HrContext context = state_.context();
                                   const std::int64_t id = state_.roster()[static_cast<std::size_t>(r)].id;
                                   confirmAndRun("حذف الاستثناء؟", [context, id] { return ShiftsScreenState::deleteException(context, id); });
                               });
    }
    line->addWidget(new SectionCard("استثناءات الأيام القادمة", exceptions, accent_, {}, 6), 2);
    return holder;
}

void ShiftsScreen::openAssignDialog() {
    if (!state_.canEditAttendance()) return;
    // Tested before the dialog is built, because the chosen employees are fixed when it opens and
    // cannot be picked inside it.
    if (state_.selection().empty()) {
        showToast(this, std::string(ShiftsScreenState::kChooseEmployees), true);
        return;
    }
    struct Form {
        std::optional<std::int64_t> schedule;
        std::string from;
        bool pastDaysAbsent = false;
    };
    auto form = std::make_shared<Form>();
    form->from = state_.context().today();
    // Only the schedules the state lists as active are offered, as they were when the dialog
    // opened.
    const IdNames choices = state_.activeScheduleChoices();
    EditFormBody body = [form, choices](std::function<void()>) {
        std::vector<QWidget*> rows;
        rows.push_back(idPickerField("الجدول", form->schedule, choices,
                                     [form](std::optional<std::int64_t> chosen) { form->schedule = chosen; }, false, {},
                                     nullptr, 150));
        rows.push_back(row("يسري من", new DateTextField(qs(form->from), [form](const QString& t) { form->from = t.toStdString(); }),
                           "ما قبله يبقى على جدوله السابق — فلا يتغيّر حضورٌ مضى"));
        // Off: a day before today without punches is not made an absence by a schedule given afterwards.
        auto shown = std::make_shared<QPointer<LabeledCheckbox>>();
        // This dialog's body ignores the rebuild callback, so the box has to be given its new
        // value directly. The handler is made before the box exists and so cannot capture it; it
        // holds a shared QPointer that is filled just afterwards and turns null if the box is
        // deleted.
        auto* past = new LabeledCheckbox(form->pastDaysAbsent, "احتساب الأيام الماضية بلا بصمة غياباً", [form, shown](bool on) {
            form->pastDaysAbsent = on;
            if (*shown) (*shown)->setValue(on);
        });
        *shown = past;
        past->setObjectName(QStringLiteral("assignPastDaysAbsent"));
        rows.push_back(past);
        return rows;
    };
    const HrContext context = state_.context();
    // The ids are copied on opening, together with the title that speaks of them, so a later
    // change in the ticks does not alter whom the schedule is given to.
    const std::vector<std::int64_t> employees = state_.selectedIds();
    showHrFormDialog<std::string>(
        this, state_.assignTitle(), accent_, std::move(body),
        [form, context, employees]() -> std::function<std::string()> {
            // Read one by one when the user saves, so the closure returned carries plain values
            // and no longer depends on the form.
            const auto schedule = form->schedule;
            const std::string from = form->from;
            const bool pastDaysAbsent = form->pastDaysAbsent;
            return [context, employees, schedule, from, pastDaysAbsent] {
                return ShiftsScreenState::assignSchedule(context, employees, schedule, from, pastDaysAbsent);
            };
        },
        [self = QPointer<ShiftsScreen>(this)](std::optional<std::string> saved) {
            if (!self || !saved) return;
            showToast(self, *saved);
            self->reload();
        });
}

// Gives the chosen employees another shift, or a rest, on one day. The checks and the copied
// selection follow openAssignDialog().
void ShiftsScreen::openExceptionDialog() {
    if (!state_.canEditAttendance()) return;
    if (state_.selection().empty()) {
        showToast(this, std::string(ShiftsScreenState::kChooseEmployees), true);
        return;
    }
    struct Form {
        std::string day;
        std::optional<std::int64_t> shift;
        std::string note;
    };
    auto form = std::make_shared<Form>();
    form->day = state_.context().today();
    const IdNames shifts = idNamesOf(state_.shiftNames());
    EditFormBody body = [form, shifts](std::function<void()>) {
        std::vector<QWidget*> rows;
        rows.push_back(row("اليوم", new DateTextField(qs(form->day), [form](const QString& t) { form->day = t.toStdString(); })));
        // An empty choice is a valid answer here and means a rest that day, as the hint says, so
        // the shift goes on to saveExceptions() as an optional and is not demanded first.
        rows.push_back(idPickerField("الورديّة", form->shift, shifts,
                                     [form](std::optional<std::int64_t> chosen) { form->shift = chosen; }, true,
                                     "بلا ورديّة = راحةٌ ذلك اليوم", nullptr, 150));
        rows.push_back(row("ملاحظة", boundField(&form->note)));
        return rows;
    };
    const HrContext context = state_.context();
    const std::vector<std::int64_t> employees = state_.selectedIds();
    showHrFormDialog<std::string>(
        this, state_.exceptionTitle(), accent_, std::move(body),
        [form, context, employees]() -> std::function<std::string()> {
            // The form holds only plain values, so one copy takes the day, shift and note together
            // as they stand on saving.
            const Form typed = *form;
            return [context, employees, typed] {
                return ShiftsScreenState::saveExceptions(context, employees, typed.day, typed.shift, typed.note);
            };
        },
        [self = QPointer<ShiftsScreen>(this)](std::optional<std::string> saved) {
            if (self && saved) self->reload();
        });
}

}  // namespace tesvar
