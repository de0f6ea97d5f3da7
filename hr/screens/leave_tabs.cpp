/*
 * Draws one of three leave pages, chosen by kind_: the types, the requests with their decisions,
 * or the annual balances. The pages read from one loaded set in state_; reload() fetches it in the
 * background under a generation number, and the page is redrawn only when the state accepts the
 * result. Dialogs and request actions ask for the user's rights again on entry, whatever the
 * buttons showed. After a successful change they call state_.reload(), which reaches this widget's
 * reload() through the hook set in the constructor.
 */
#include "hr/screens/leave_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/records/hr_rules.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kLeaveRed(154, 59, 46);
const QColor kLeaveGreen(27, 110, 75);

// The fixed label width and the common minimum width keep the rows of a form aligned. Rows made by
// idPickerField do not pass through here and get the same 460 set by their caller.
QWidget* leaveFormRow(const std::string& label, QWidget* child, const std::string& help = {}) {
    auto* field = new LabeledField(label, child, 120, help);
    field->setMinimumWidth(460);
    return field;
}

// The field writes each edit straight into target and keeps only a bare pointer, so target has to
// outlive the field. The callers point into a Form that the dialog's closures hold through a
// shared_ptr.
AppTextField* leaveBoundField(std::string* target, bool numeric = false, bool autofocus = false) {
    auto* field = new AppTextField({.numeric = numeric, .onChanged = [target](const QString& t) { *target = t.toStdString(); },
                                    .autofocus = autofocus});
    field->setText(qs(*target));
    return field;
}

// An empty list still gives a box, so a request without actions keeps its last cell and its row
// matches the headers. The stretch holds the buttons at the leading edge.
QWidget* leaveButtons(std::vector<QWidget*> buttons) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (QWidget* b : buttons) row->addWidget(b);
    row->addStretch(1);
    return box;
}

// Only approved and refused requests are coloured; otherwise no colour is returned and the label
// keeps its own. A tone without a case here also ends up uncoloured.
std::optional<QColor> leaveStatusColor(const std::string& status) {
    switch (LeaveTabsState::statusTone(status)) {
        case LeaveTabsState::StatusTone::approved: return kLeaveGreen;
        case LeaveTabsState::StatusTone::refused: return kLeaveRed;
        case LeaveTabsState::StatusTone::plain: break;
    }
    return std::nullopt;
}

}  // namespace

LeaveTab::LeaveTab(LeaveTabKind kind, HrContext context, QWidget* parent)
    : QWidget(parent), kind_(kind), state_(std::move(context)), accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("leave-tab"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(10, 10, 10, 10);
    // Set before the first build, because the widgets made there call state_.reload(). The hook
    // can hold a bare this, as state_ is a member of the tab.
    state_.setReloadHook([this] { reload(); });
    rebuild();
    reload();
}

void LeaveTab::reload() {
    // Loads can overlap when the filter is changed quickly. Each result brings its own number back
    // to finishLoad(): if loads 4 and 5 are both running, a late 4 can be told from the 5 that
    // replaced it.
    const std::uint64_t generation = state_.beginLoad();
    const HrContext context = state_.context();
    // The filter is copied on the UI thread together with the context, so the worker reads neither
    // state_ nor the widget, and a filter change during the fetch does not affect it.
    const std::string status = state_.statusFilter;
    runInBackground<LeaveTabsLoad>(
        this, hr_detail::withHrErrorText([context, status] { return LeaveTabsState::fetch(context, status); }),
        [self = QPointer<LeaveTab>(this), generation](ActionOutcome<LeaveTabsLoad> outcome) {
            if (!self || !outcome.ok() || !outcome.value) return;
            // The widgets are rebuilt only when the state took the result. A refused one leaves
            // the page alone, since its rows would not match what state_ holds.
            if (self->state_.finishLoad(generation, std::move(*outcome.value))) self->rebuild();
        });
}

// The action runs on a worker and must carry what it needs by value. The reload goes through
// state_ rather than straight to reload(), and is skipped when the action failed or the tab is
// gone.
void LeaveTab::runAndReload(std::function<void()> action, std::string successText) {
    runWithSnack(this, std::move(action), std::move(successText), std::function<void(bool)>([self = QPointer<LeaveTab>(this)](bool ok) {
                     if (self && ok) self->state_.reload();
                 }));
}

void LeaveTab::rebuild() {
    clearLayout(layout_);
    // Returning here keeps the page builders from reading state_.loaded() before there is
    // something in it.
    if (state_.loading()) {
        layout_->addWidget(new PageSkeleton);
        return;
    }
    switch (kind_) {
    case LeaveTabKind::types: layout_->addWidget(typesBody(), 1); break;
    case LeaveTabKind::requests: layout_->addWidget(requestsBody(), 1); break;
    case LeaveTabKind::balances: layout_->addWidget(balancesBody(), 1); break;
    }
}

// ---- leave types --------------------------------------------------------------------------------------

QWidget* LeaveTab::typesBody() {
    const bool editable = state_.canEditLeaves();
    std::vector<std::vector<QWidget*>> rows;
    for (const LeaveType& type : state_.loaded().types) {
        std::vector<QWidget*> cells;
        // leaveTypeCells() has to return six texts in the order of the headers below, because the
        // table takes them by position.
        for (const std::string& text : LeaveTabsState::leaveTypeCells(type)) cells.push_back(kitLabel(LabelRole::rowText, trq(text)));
        rows.push_back(std::move(cells));
    }
    auto* table = new WeightedTable({"الرمز", "النوع", "القاعدة", "الأيام", "الأجر", "الحالة"}, std::move(rows), accent_,
                                    [this, editable](int r) {
                                        // The row number indexes the same list the rows were built
                                        // from. That holds because an accepted load rebuilds the
                                        // table along with the data.
                                        if (editable) openLeaveTypeDialog(state_.loaded().types.at(static_cast<std::size_t>(r)));
                                    },
                                    {2, 4, 3, 2, 2, 2});
    table->setObjectName(QStringLiteral("leave-types"));
    auto* add = new ActionBarButton(kitIcon("plus"), "نوع", [this] { openLeaveTypeDialog(std::nullopt); }, accent_, editable);
    add->setObjectName(QStringLiteral("add-leave-type"));
    return new SectionCard("أنواع الإجازات", table, accent_, {add}, 6);
}

void LeaveTab::openLeaveTypeDialog(std::optional<LeaveType> existing) {
    if (!state_.canEditLeaves()) return;
    struct Form {
        LeaveType type;
        std::string days, percent;
    };
    auto form = std::make_shared<Form>();
    // A new type starts active with the remaining fields at their defaults; an existing one is
    // edited as a copy, so the loaded list stays as it is until the save is read back.
    form->type = existing.value_or(LeaveType{.is_active = true});
    // Zero days are shown as an empty field rather than as 0.
    form->days = form->type.days == 0 ? std::string() : formatNumberTrimmed(form->type.days);
    // The pay share is stored as a fraction and edited as a percentage: 0.75 opens as 75. The
    // submit step turns the text back through paidFromPercent(), so both places have to keep the
    // same scale.
    form->percent = formatNumberTrimmed(form->type.paid * 100);
    const bool isNew = !existing;
    EditFormBody body = [form, isNew](std::function<void()>) {
        std::vector<QWidget*> rows;
        // The code can be typed only while the type is new; for an existing type the field is
        // shown disabled.
        auto* code = new AppTextField({.enabled = isNew, .onChanged = [form](const QString& t) { form->type.code = t.toStdString(); }});
        code->setText(qs(form->type.code));
        code->setObjectName(QStringLiteral("leave-type-code"));
        rows.push_back(leaveFormRow("الرمز", code));
        auto* name = leaveBoundField(&form->type.name, false, true);
        name->setObjectName(QStringLiteral("leave-type-name"));
        rows.push_back(leaveFormRow("الاسم", name));
        rows.push_back(leaveFormRow("القاعدة", new DropdownField(dropdownItemsFromPairs(leaveRuleLabels()), QVariant(qs(form->type.rule)),
                                                                  [form](std::optional<QVariant> v) {
                                                                      // A cleared choice is stored as "other", so the rule
                                                                      // does not become empty through this field.
                                                                      form->type.rule = v ? v->toString().toStdString() : "other";
                                                                  })));
        // Days and percentage are bound to texts in the form and not to the numbers in the type,
        // so unfinished input is left as typed until submit.
        auto* days = leaveBoundField(&form->days, true);
        days->setObjectName(QStringLiteral("leave-type-days"));
        rows.push_back(leaveFormRow("الأيام", days));
        auto* percent = leaveBoundField(&form->percent, true);
        percent->setObjectName(QStringLiteral("leave-type-percent"));
        rows.push_back(leaveFormRow("نسبة الأجر %", percent));
        rows.push_back(new LabeledCheckbox(form->type.is_active, "فعّال", [form](bool v) { form->type.is_active = v; }));
        return rows;
    };
    const HrContext context = state_.context();
    showHrFormDialog<bool>(
        this, isNew ? std::string("نوع إجازة") : "نوع إجازة " + form->type.code, accent_, std::move(body),
        [form, context]() -> std::function<bool()> {
            // The numbers are read from the texts into a copy, which the worker then saves. The
            // draft itself stays unchanged, so the dialog can go on showing what was typed.
            LeaveType type = form->type;
            type.days = toDoubleOrZero(std::string(utf8::trim(form->days)));
            type.paid = LeaveTabsState::paidFromPercent(form->percent);
            return [context, type]() mutable {
                LeaveTabsState::saveLeaveType(context, type);
                return true;
            };
        },
        [self = QPointer<LeaveTab>(this)](std::optional<bool> saved) {
            // Testing for a value is enough here, because this dialog's work returns nothing but
            // true. The other two dialogs can also return false and have to look at the value too.
            if (self && saved) self->state_.reload();
        });
}

// ---- leave requests -----------------------------------------------------------------------------------

QWidget* LeaveTab::requestsBody() {
    // The first entry carries an empty text, which is also what the handler below stores for a
    // cleared choice. Both therefore ask for requests of every status.
    std::vector<DropdownField::Item> statuses{{QVariant(QString()), trq("كل الحالات")}};
    for (const DropdownField::Item& item : dropdownItemsFromPairs(leaveStatusLabels())) statuses.push_back(item);
    auto* filter = new DropdownField(statuses, QVariant(qs(state_.statusFilter)), [this](std::optional<QVariant> v) {
        // The filter is applied by the fetch and not to the rows already loaded, so a change needs
        // a new load. The choice has to be stored first, because reload() reads it from the state;
        // the dropdown built afterwards takes its selection from there too.
        state_.statusFilter = v ? v->toString().toStdString() : std::string();
        state_.reload();
    });
    filter->setObjectName(QStringLiteral("leave-status-filter"));
    filter->setFixedWidth(150);
    auto* add = new ActionBarButton(kitIcon("plus"), "طلب", [this] { openLeaveRequestDialog(std::nullopt); }, accent_,
                                    state_.canEditLeaves());
    add->setObjectName(QStringLiteral("add-leave-request"));

    QWidget* body;
    const std::vector<LeaveRequest>& requests = state_.loaded().requests;
    if (requests.empty()) {
        auto* empty = new EmptyStateView("لا طلبات", "inbox");
        empty->setMinimumHeight(200);
        body = empty;
    } else {
        std::vector<std::vector<QWidget*>> rows;
        for (const LeaveRequest& r : requests) {
            // The cells follow the header order further down, with the buttons added last as the
            // eighth. Employee names, dates and day counts are shown as stored, while the number,
            // type and status go through translation.
            std::vector<QWidget*> cells{kitLabel(LabelRole::rowText, trq(r.doc_no)), new QLabel(qs(r.employee_name)),
                                        kitLabel(LabelRole::rowText, trq(r.type_name)),
                                        new QLabel(qs(r.from_date)), new QLabel(qs(r.to_date)),
                                        new QLabel(qs(formatNumberTrimmed(r.days))),
                                        kitLabel(LabelRole::rowText, trq(codeLabel(leaveStatusLabels(), r.status)), leaveStatusColor(r.status))};
            // The state decides from the request which actions apply. Approving and rejecting
            // share one flag, so these two buttons appear together or not at all.
            const LeaveRowActions actions = state_.actionsFor(r);
            std::vector<QWidget*> buttons;
            if (actions.approve) {
                // Each button captures its own copy of the request. A reference would point into
                // the loaded list, which the next load replaces.
                buttons.push_back(compactIconButton(kitIcon("check", kLeaveGreen), "اعتماد", [this, r] { approveRequest(r); }));
                buttons.back()->setObjectName(QStringLiteral("leave-approve"));
                buttons.push_back(compactIconButton(kitIcon("x", kLeaveRed), "رفض", [this, r] { rejectRequest(r); }));
                buttons.back()->setObjectName(QStringLiteral("leave-reject"));
            }
            if (actions.cancel) {
                buttons.push_back(compactIconButton(kitIcon("arrow-back-up"), "إلغاء", [this, r] { cancelRequest(r); }));
                buttons.back()->setObjectName(QStringLiteral("leave-cancel"));
            }
            if (actions.remove) {
                buttons.push_back(compactIconButton(kitIcon("trash", kLeaveRed), "حذف", [this, r] { deleteRequest(r); }));
                buttons.back()->setObjectName(QStringLiteral("leave-delete"));
            }
            cells.push_back(leaveButtons(std::move(buttons)));
            rows.push_back(std::move(cells));
        }
        auto* table = new WeightedTable({"الرقم", "الموظف", "النوع", "من", "إلى", "الأيام", "الحالة", ""}, std::move(rows), accent_,
                                        [this](int row) {
                                            const LeaveRequest& r = state_.loaded().requests.at(static_cast<std::size_t>(row));
                                            // A tap on a request that may not be edited does
                                            // nothing. The dialog takes its argument by value and
                                            // so works on a copy of the row.
                                            if (state_.opensForEditing(r)) openLeaveRequestDialog(r);
                                        },
                                        {2, 4, 3, 3, 3, 2, 2, 3});
        table->setObjectName(QStringLiteral("leave-requests"));
        body = table;
    }
    return new SectionCard("طلبات الإجازات", body, accent_, {filter, add}, 6);
}

void LeaveTab::openLeaveRequestDialog(std::optional<LeaveRequest> existing) {
    if (!state_.canEditLeaves()) return;
    struct Form {
        LeaveRequest request;
        // Kept apart from the request so that a new one can show no employee at all, where a plain
        // id could not tell "not chosen" from a number. The submit step tests it.
        std::optional<std::int64_t> employee;
        std::string note;
        std::optional<std::string> preview;
    };
    auto form = std::make_shared<Form>();
    // A new request takes its starting values from the state; an existing one is copied, so
    // closing the dialog leaves the loaded row unchanged.
    form->request = existing.value_or(state_.newRequest());
    if (existing) form->employee = existing->employee_id;
    form->note = form->request.note.value_or("");
    // The choices are copied for the life of the dialog, because a load finishing meanwhile may
    // replace the lists in the state.
    const IdNames employees = state_.loaded().lookups.employees;
    const IdNames types = state_.activeTypeChoices();
    const HrContext context = state_.context();
    // The count shown is a preview only: the save counts the days again on what the request then says.
    auto preview = [form, context]() {
        try {
            const std::optional<std::string> from = normalizeDateText(form->request.from_date);
            const std::optional<std::string> to = normalizeDateText(form->request.to_date);
            // While either date is missing or unreadable, the last count stays in the form.
            if (!from || !to) return;
            // Only the first ten characters are passed on, the length of YYYY-MM-DD, which drops a
            // time part if there is one. The count is made directly in this call and not on a
            // worker, so the result is in the form before the caller redraws.
            form->preview = formatNumberTrimmed(
                LeaveTabsState::countLeaveDays(context, form->request.type_id, from->substr(0, 10), to->substr(0, 10)));
        } catch (const std::exception&) {
            // The shown count stays as it was.
        }
    };
    EditFormBody body = [form, employees, types, preview](std::function<void()> rebuild) {
        std::vector<QWidget*> rows;
        rows.push_back(idPickerField("الموظف", form->employee, employees,
                                     [form](std::optional<std::int64_t> id) { form->employee = id; }, false));
        rows.back()->setMinimumWidth(460);
        // A type_id of 0 stands for no type. It is turned into an empty choice for the picker, and
        // a cleared choice becomes 0 again in the callback.
        rows.push_back(idPickerField("النوع", form->request.type_id == 0 ? std::nullopt : std::optional<std::int64_t>(form->request.type_id),
                                     types,
                                     [form, preview, rebuild](std::optional<std::int64_t> id) {
                                         form->request.type_id = id.value_or(0);
                                         // The count has to come before the rebuild, because the
                                         // days label takes its text from form->preview at the
                                         // moment it is created.
                                         preview();
                                         rebuild();
                                     },
                                     false));
        rows.back()->setMinimumWidth(460);
        // Editing a date only stores the text and does not refresh the count. That happens when
        // the type is changed or the count button is pressed.
        auto* from = new DateTextField(qs(form->request.from_date), [form](const QString& t) { form->request.from_date = t.toStdString(); });
        from->setObjectName(QStringLiteral("leave-from"));
        rows.push_back(leaveFormRow("من", from));
        auto* to = new DateTextField(qs(form->request.to_date), [form](const QString& t) { form->request.to_date = t.toStdString(); });
        to->setObjectName(QStringLiteral("leave-to"));
        rows.push_back(leaveFormRow("إلى", to));
        // A dash stands in until a first count has succeeded, also for an existing request that
        // has just been opened.
        auto* days = new QLabel(qs(form->preview.value_or("—")));
        days->setObjectName(QStringLiteral("leave-days-preview"));
        auto* count = new QPushButton(trq("احسب"));
        count->setObjectName(QStringLiteral("leave-count"));
        count->setFlat(true);
        QObject::connect(count, &QPushButton::clicked, count, [preview, rebuild] {
            preview();
            rebuild();
        });
        auto* daysRow = new QWidget;
        auto* line = new QHBoxLayout(daysRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(days);
        line->addWidget(count);
        line->addStretch(1);
        rows.push_back(leaveFormRow("الأيام", daysRow));
        rows.push_back(leaveFormRow("ملاحظة", leaveBoundField(&form->note)));
        auto* hint = new HintNote("السنويّةُ والراحةُ الشهريّة لا تُعدّ فيهما العطلُ الرسميّة. والطلبُ مسودّةٌ حتى يعتمده من له "
                                  "صلاحيّة الاعتماد.",
                                  QColor(0x8A, 0x6A, 0x1F));
        hint->setMinimumWidth(460);
        rows.push_back(hint);
        return rows;
    };
    showHrFormDialog<bool>(
        this, existing ? "إجازة " + existing->doc_no : std::string("طلب إجازة"), accent_, std::move(body),
        [form, context]() -> std::function<bool()> {
            // Without an employee nothing is saved and nothing is said.
            if (!form->employee) return [] { return false; };
            // Employee and note are edited outside the request and have to be written back into
            // the copy before it is saved.
            LeaveRequest request = form->request;
            request.employee_id = *form->employee;
            request.note = form->note;
            return [context, request] {
                LeaveTabsState::saveLeaveRequest(context, request);
                return true;
            };
        },
        [self = QPointer<LeaveTab>(this)](std::optional<bool> saved) {
            // Three cases end here without a message: the tab has been closed, the dialog gave no
            // result, or the work returned false because no employee was chosen.
            if (!self || !saved || !*saved) return;
            showToast(self, "حُفظ الطلب");
            self->state_.reload();
        });
}

void LeaveTab::approveRequest(const LeaveRequest& request) {
    if (!state_.canApprove()) return;
    const HrContext context = state_.context();
    // Only the id and a copy of the context go to the worker. The request is a reference into the
    // clicked button's closure, which does not outlast a redraw of the page.
    const std::int64_t id = request.id;
    runAndReload([context, id] { LeaveTabsState::approveRequest(context, id); }, "اعتُمدت");
}

void LeaveTab::rejectRequest(const LeaveRequest& request) {
    if (!state_.canApprove()) return;
    const std::optional<std::string> reason = promptText(this, "سبب الرفض");
    // No value means the prompt was dismissed, and the request is left as it is. Only the presence
    // of a reason is tested here, not its content.
    if (!reason) return;
    const HrContext context = state_.context();
    const std::int64_t id = request.id;
    runAndReload([context, id, reason] { LeaveTabsState::rejectRequest(context, id, *reason); });
}

void LeaveTab::cancelRequest(const LeaveRequest& request) {
    // Cancelling needs the right to approve, as approving and rejecting do, while deleting needs
    // the right to edit leaves.
    if (!state_.canApprove()) return;
    if (!confirmDialog(this, "إلغاء الإجازة " + request.doc_no + "؟ يُعاد حسابُ حضور أيّامها.")) return;
    const HrContext context = state_.context();
    const std::int64_t id = request.id;
    runAndReload([context, id] { LeaveTabsState::cancelRequest(context, id); });
}

void LeaveTab::deleteRequest(const LeaveRequest& request) {
    // This asks for the editing right, the same one that opens the request dialog, so a user
    // without the right to approve can still delete where the state offers the button.
    if (!state_.canEditLeaves()) return;
    if (!confirmDialog(this, "حذف الطلب " + request.doc_no + "؟", "تأكيد", "حذف", ButtonRole::destructive)) return;
    const HrContext context = state_.context();
    const std::int64_t id = request.id;
    runAndReload([context, id] { LeaveTabsState::deleteRequest(context, id); });
}

// ---- annual balances ----------------------------------------------------------------------------------

QWidget* LeaveTab::balancesBody() {
    const bool editable = state_.canEditLeaves();
    std::vector<std::vector<QWidget*>> rows;
    for (const EmployeeLeaveBalance& e : state_.loaded().balances) {
        // The remaining balance is derived from the three figures' record at drawing time. A
        // result of -2 is shown in red, while 0 keeps the normal colour.
        const double remaining = annualLeaveBalanceRemaining(e.balance);
        std::vector<QWidget*> cells{new QLabel(qs(e.code)), new QLabel(qs(e.name)),
                                    new QLabel(qs(formatNumberTrimmed(e.balance.accrued))),
                                    new QLabel(qs(formatNumberTrimmed(e.balance.adjustments))),
                                    new QLabel(qs(formatNumberTrimmed(e.balance.taken))),
                                    kitLabel(LabelRole::boldRowText, trq(formatNumberTrimmed(remaining)),
                                             remaining < 0 ? std::optional<QColor>(kLeaveRed) : std::nullopt)};
        // The seventh cell is filled either way, with the button or with an empty widget, so that
        // each row matches the seven headers and weights.
        if (editable) {
            auto* adjust = new QPushButton(trq("تسوية"));
            adjust->setFlat(true);
            adjust->setObjectName(QStringLiteral("leave-adjust"));
            // Id and name are copied for the click handler, since e refers to the loaded list and
            // a later load replaces it.
            const std::int64_t id = e.id;
            const std::string name = e.name;
            QObject::connect(adjust, &QPushButton::clicked, this, [this, id, name] { openLeaveAdjustmentDialog(id, name); });
            cells.push_back(adjust);
        } else {
            cells.push_back(new QWidget);
        }
        rows.push_back(std::move(cells));
    }
    auto* table = new WeightedTable({"الرمز", "الموظف", "المستحق", "التسويات", "المأخوذ", "الرصيد", ""}, std::move(rows), accent_, {},
                                    {2, 5, 2, 2, 2, 2, 2});
    table->setObjectName(QStringLiteral("leave-balances"));
    return new SectionCard("أرصدة الإجازة السنوية اليوم", table, accent_, {}, 6);
}

void LeaveTab::openLeaveAdjustmentDialog(std::int64_t employeeId, const std::string& employeeName) {
    if (!state_.canEditLeaves()) return;
    // An adjustment is booked against the annual leave type. If the state knows none, there is
    // nothing to book on and the dialog does not open.
    const std::optional<std::int64_t> annualType = state_.annualTypeId();
    if (!annualType) return;
    const HrContext context = state_.context();
    std::vector<LeaveAdjustment> history;
    // The earlier adjustments are read before the dialog is built, because its body shows them as
    // fixed lines. If the read fails the user gets the message and no dialog.
    try {
        history = LeaveTabsState::adjustmentsOf(context, employeeId);
    } catch (const std::exception& e) {
        showToast(this, errorMessageText(e), true);
        return;
    }
    struct Form {
        std::string days, date, reason;
    };
    auto form = std::make_shared<Form>();
    // The date starts as today according to the context and can be changed in the form.
    form->date = context.today();
    EditFormBody body = [form, history](std::function<void()>) {
        std::vector<QWidget*> rows;
        // This field is not marked numeric, unlike the other day fields, and its help text asks
        // for a sign: 3 adds three days to the balance and -3 takes three away.
        auto* days = new AppTextField({.onChanged = [form](const QString& t) { form->days = t.toStdString(); }, .autofocus = true});
        days->setObjectName(QStringLiteral("adjust-days"));
        days->setText(qs(form->days));
        rows.push_back(leaveFormRow("الأيام", days, "موجبٌ يزيد الرصيد وسالبٌ ينقصه — الرصيدُ الافتتاحيّ لمن نُقل من نظامٍ آخر"));
        rows.push_back(leaveFormRow("التاريخ", new DateTextField(qs(form->date), [form](const QString& t) { form->date = t.toStdString(); })));
        auto* reason = leaveBoundField(&form->reason);
        reason->setObjectName(QStringLiteral("adjust-reason"));
        rows.push_back(leaveFormRow("السبب", reason));
        // The line and the list below it appear only when there are earlier adjustments. They come
        // from the copy read on opening, so they do not change while the dialog is shown.
        if (!history.empty()) {
            auto* divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            rows.push_back(divider);
            for (const LeaveAdjustment& a : history) rows.push_back(new QLabel(qs(LeaveTabsState::adjustmentLine(a))));
        }
        return rows;
    };
    const std::int64_t typeId = *annualType;
    showHrFormDialog<bool>(
        this, "تسوية رصيد " + employeeName, accent_, std::move(body),
        [form, context, employeeId, typeId]() -> std::function<bool()> {
            // Days left empty or 0 save nothing and say nothing.
            const std::optional<double> days = LeaveTabsState::adjustmentDays(form->days);
            // The work still has to return something, so it returns false, which the closing
            // callback uses to skip both the toast and the reload.
            if (!days) return [] { return false; };
            // The whole form is copied at submit, so the worker saves the date and reason as they
            // stood then, together with the days already parsed above.
            const Form typed = *form;
            return [context, employeeId, typeId, typed, days] {
                LeaveTabsState::saveAdjustment(context, employeeId, typeId, typed.date, typed.reason, *days);
                return true;
            };
        },
        [self = QPointer<LeaveTab>(this)](std::optional<bool> saved) {
            // Only a true result is announced and followed by a reload, which brings the new
            // balance into the table. A dialog closed without a result and an entry without days
            // both stop here.
            if (!self || !saved || !*saved) return;
            showToast(self, std::string(kAdjustmentSaved));
            self->state_.reload();
        });
}

}  // namespace tesvar
