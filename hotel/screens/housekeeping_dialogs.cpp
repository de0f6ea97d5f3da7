/*
 * Opens the desk's dialogs for rooms, service requests, staff and lost items, and routes the
 * home's quick actions to them. Each edit form keeps its values in a Form held by shared_ptr,
 * which the body builder, the field callbacks and onSave share after the opening function has
 * returned. rebuild() runs the body builder again with new text fields, so typed text has to be
 * carried over, while the other choices are written into the Form as they are made. Saving has two
 * steps: onSave reads the fields and takes a context, then returns a function that stores those
 * values without reading a widget. No function here waits for its dialog; results arrive through
 * the callback.
 */
#include "hotel/screens/housekeeping_dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/housekeeping/board_state.h"
#include "hotel/housekeeping/desk_screen_state.h"
#include "hotel/housekeeping/staff_codes.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/business_date.h"
#include "hotel/setup/hotel_setup_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A field that was never built or is already destroyed arrives as null and reads as empty text.
std::string typedText(FormTextField* field) { return field ? field->text().toStdString() : std::string(); }

// Splits name and value pairs into the two parallel lists a Row is made of: the value at position
// i belongs to the column at position i. So {id, 7}, {shift, x} becomes the columns id, shift and
// the values 7, x.
Row staffFieldsRow(std::vector<std::pair<std::string, Value>> cells) {
    auto columns = std::make_shared<Row::Columns>();
    std::vector<Value> values;
    for (auto& [name, value] : cells) {
        columns->push_back(name);
        values.push_back(std::move(value));
    }
    return Row(std::move(columns), std::move(values));
}

// A department that isn't in the list, an empty one included, gets the plain user icon instead of
// failing.
QIcon departmentIcon(const std::string& department) {
    const HotelDepartment* d = findHotelDepartment(department);
    if (!d) return kitIcon("user");
    return kitIcon(d->icon, QColor(qs(std::string(d->colour))));
}

}  // namespace

// ----- out of order

void openOutOfOrderDialog(QWidget* context, HotelContextSource contextFor, const HotelRoom& room,
                          std::function<void(bool)> then) {
    // An empty date string means that none is chosen. The reason is a QPointer because each
    // rebuild makes a new field, and the pointer to a destroyed one turns null by itself.
    struct Form {
        std::string kind = "ooo";
        std::string from, to;
        QPointer<FormTextField> reason;
    };
    // The hotel's business date is fetched first, as it becomes the proposed start; the dialog is
    // built only once it is there.
    auto work = [c = contextFor()] { return hotelBusinessDate(c); };
    runWithFeedback(context, std::move(work), {},
                    std::function<void(std::optional<std::string>)>([context = QPointer<QWidget>(context), contextFor, room,
                                                                       then](std::optional<std::string> date) {
                        // With the host closed or the date not loaded no dialog opens, and then
                        // isn't called.
                        if (!context || !date) return;
                        auto form = std::make_shared<Form>();
                        form->from = *date;
                        const std::int64_t roomId = room.id.value_or(0);
                        // Runs for the first drawing and again at each rebuild(), so whatever it
                        // shows must come from form or from the field it is about to replace.
                        EditFormBody body = [form](std::function<void()> rebuild) {
                            std::vector<QWidget*> views;
                            auto* segments = new QWidget;
                            segments->setObjectName(QStringLiteral("kind"));
                            auto* row = new QHBoxLayout(segments);
                            row->setContentsMargins(0, 0, 0, 0);
                            for (const auto& [code, label] : {std::pair{"ooo", "خارج الخدمة"}, std::pair{"oos", "خارج البيع"}}) {
                                auto* b = new QPushButton(trq(label));
                                b->setObjectName(QString::fromLatin1(code));
                                b->setCheckable(true);
                                // Compares the text of the codes. As both marks come from
                                // form->kind, exactly one button is checked after each rebuild,
                                // although the buttons aren't grouped.
                                b->setChecked(form->kind == code);
                                QObject::connect(b, &QPushButton::clicked, b, [form, code = std::string(code), rebuild] {
                                    // Takes the typed reason before rebuild(). The body also tries
                                    // to copy it from the old field, but that works only while the
                                    // old field still exists; putting it back from here holds in
                                    // either case.
                                    const std::string typed = form->reason ? form->reason->text().toStdString() : std::string();
                                    form->kind = code;
                                    rebuild();
                                    if (form->reason) form->reason->setText(qs(typed));
                                });
                                row->addWidget(b);
                            }
                            views.push_back(segments);
                            // Covers a rebuild that didn't start from the kind buttons. On the
                            // first run there is no field yet, and the text is empty.
                            const QString typed = form->reason ? form->reason->text() : QString();
                            form->reason = new FormTextField("السبب", false, {}, 440);
                            form->reason->setObjectName(QStringLiteral("reason"));
                            form->reason->setText(typed);
                            views.push_back(form->reason);
                            // The date buttons write into form as soon as a day is picked, so
                            // dates survive a rebuild without being copied. An empty string is
                            // turned into nullopt so that the button starts without a date.
                            views.push_back(new DatePickButton("من", form->from.empty() ? std::nullopt : std::optional<QString>(qs(form->from)),
                                                               [form](QString d) { form->from = d.toStdString(); }));
                            // The end date has no proposal. If none is picked, it goes to
                            // setRoomOutOfService() as an empty string.
                            views.push_back(new DatePickButton("إلى", form->to.empty() ? std::nullopt : std::optional<QString>(qs(form->to)),
                                                               [form](QString d) { form->to = d.toStdString(); }));
                            return views;
                        };
                        std::function<std::function<bool()>()> onSave = [form, contextFor, roomId] {
                            const std::string reason = typedText(form->reason);
                            // Copies the form and the reason, so that the store works on the
                            // values as they were when save was pressed, whatever happens to the
                            // form afterwards.
                            return std::function<bool()>([c = contextFor(), roomId, form = *form, reason] {
                                DeskScreenActions::setRoomOutOfService(c, roomId, form.from, form.kind, reason, form.to);
                                // The store call gives nothing back, but the dialog needs a result
                                // to tell a save from a cancel.
                                return true;
                            });
                        };
                        auto* dialog = showEditFormDialog<bool>(context, tesvar::tr("غرفة") + " " + room.room_no, std::move(body),
                                                                std::move(onSave), 480,
                                                                std::function<void(std::optional<bool>)>([then](std::optional<bool> saved) {
                                                                    // Closing without a save arrives as an empty
                                                                    // optional and is passed on as false, so the caller
                                                                    // gets a plain yes or no.
                                                                    if (then) then(saved.value_or(false));
                                                                }));
                        dialog->setObjectName(QStringLiteral("OutOfOrderDialog"));
                    }));
}

// ----- service request

void openHotelServiceRequestDialog(QWidget* context, HotelContextSource contextFor, std::optional<std::int64_t> presetRoom,
                                   std::function<void(std::optional<std::int64_t>)> then) {
    // staffName is only the caption of the staff button; the save sends the id in staff. rooms
    // holds the finished dropdown entries, so that a rebuild doesn't have to load the rooms again.
    struct Form {
        std::optional<std::int64_t> room;
        std::string kind = "amenities";
        std::optional<std::int64_t> staff;
        std::string staffName;
        QPointer<FormTextField> details;
        std::vector<std::pair<QVariant, std::string>> rooms;
    };
    // The rooms come first because the dropdown is filled from them; the dialog opens when they
    // have arrived.
    auto work = [c = contextFor()] { return DeskScreenActions::activeRooms(c); };
    runWithFeedback(
        context, std::move(work), {},
        std::function<void(std::optional<std::vector<HotelRoom>>)>([context = QPointer<QWidget>(context), contextFor, presetRoom,
                                                                     then](std::optional<std::vector<HotelRoom>> rooms) {
            if (!context || !rooms) return;  // the caller has closed meanwhile, or the load failed
            auto form = std::make_shared<Form>();
            form->room = presetRoom;
            for (const HotelRoom& r : *rooms) form->rooms.emplace_back(QVariant::fromValue<qlonglong>(r.id.value_or(0)), r.room_no);
            // The picker and the name lookup are started from inside the form, long after this
            // callback has ended, so they reach the host through a guarded pointer.
            QPointer<QWidget> host = context;
            EditFormBody body = [form, contextFor, host](std::function<void()> rebuild) {
                std::vector<QWidget*> views;
                // Reads the details field as it stands now, or gives empty text when there is
                // none. Callers must use it before rebuild(), which replaces the field.
                auto keepDetails = [form] { return form->details ? form->details->text() : QString(); };
                // This list has no entry for "no room": form->room stays empty until a room is
                // picked, and after that it can be changed but not cleared.
                views.push_back(mapDropdownField(
                    150, [form](QVariant v) { form->room = v.toLongLong(); }, form->rooms,
                    form->room ? std::optional<QVariant>(QVariant::fromValue<qlonglong>(*form->room)) : std::nullopt,
                    tesvar::tr("الغرفة")));
                std::vector<std::pair<QVariant, std::string>> kinds;
                for (const HotelTaskKind& k : hotelTaskKinds()) kinds.emplace_back(QString::fromLatin1(k.code.data(), static_cast<int>(k.code.size())), tesvar::tr(std::string(k.label)));
                views.push_back(mapDropdownField(
                    290,
                    [form, rebuild, keepDetails](QVariant v) {
                        const QString typed = keepDetails();
                        form->kind = v.toString().toStdString();
                        form->staff.reset();  // another kind, another department: the choice is dropped
                        form->staffName.clear();
                        rebuild();
                        if (form->details) form->details->setText(typed);
                    },
                    kinds, QVariant(qs(form->kind)), tesvar::tr("الخدمة")));
                const QString typed = keepDetails();
                form->details = new FormTextField("التفاصيل (مثلاً: منشفتان إضافيتان، سيارة للمطار ٦ مساءً)", false, {}, 450);
                form->details->setObjectName(QStringLiteral("details"));
                form->details->setText(typed);
                views.push_back(form->details);
                // Worked out from the kind at each run of the body and copied into the click
                // handler. This is why a change of kind has to rebuild: otherwise the button would
                // still open the picker for the old department.
                const std::string department = taskDepartment(form->kind);
                auto* staff = new QPushButton(departmentIcon(department),
                                              form->staff ? qs(form->staffName) : trq("تكليف موظف (اختياري)"));
                staff->setObjectName(QStringLiteral("staff"));
                QObject::connect(staff, &QPushButton::clicked, staff, [form, contextFor, host, department, rebuild, keepDetails] {
                    pickHotelStaff(host, contextFor, form->staff, department,
                                   [form, contextFor, host, rebuild, keepDetails](std::optional<std::int64_t> chosen) {
                                       // Closing the picker without a choice leaves the earlier
                                       // assignment alone.
                                       if (!chosen) return;
                                       const QString typed = keepDetails();
                                       // 0 is the picker's answer for taking the assignment away.
                                       // It must be caught before the name lookup, which would
                                       // otherwise ask for a staff member with the id 0.
                                       if (*chosen == 0) {
                                           form->staff.reset();
                                           form->staffName.clear();
                                           rebuild();
                                           if (form->details) form->details->setText(typed);
                                           return;
                                       }
                                       const std::int64_t id = *chosen;
                                       // The picker gives only an id, so the name for the button
                                       // has to be fetched. The id and the name are set together
                                       // when it arrives, so the button doesn't show one person
                                       // while the form holds another.
                                       runWithFeedback(host, [c = contextFor(), id] { return DeskScreenActions::staffName(c, id); }, {}, std::function<void(std::optional<std::string>)>([form, id, rebuild, typed](std::optional<std::string> name) {
                                           form->staff = id;
                                           // The id is kept even when the lookup gives no name, as
                                           // the request is stored by id.
                                           form->staffName = name.value_or("");
                                           rebuild();
                                           if (form->details) form->details->setText(typed);
                                       }));
                                   });
                });
                views.push_back(staff);
                return views;
            };
            std::function<std::function<std::int64_t()>()> onSave = [form, contextFor] {
                const std::string details = typedText(form->details);
                // The room and the staff member go along as optionals, so a request can be stored
                // with neither.
                return std::function<std::int64_t()>([c = contextFor(), f = *form, details] {
                    return DeskScreenActions::createServiceRequest(c, f.kind, details, f.room, f.staff);
                });
            };
            // The caller's callback is passed straight on: it receives the id of the new request,
            // or nothing when the dialog was closed.
            auto* dialog = showEditFormDialog<std::int64_t>(context, tesvar::tr("طلب خدمة"), std::move(body), std::move(onSave), 460,
                                                            std::function<void(std::optional<std::int64_t>)>(then));
            dialog->setObjectName(QStringLiteral("ServiceRequestDialog"));
        }));
}

// ----- staff picker

void pickHotelStaff(QWidget* context, HotelContextSource contextFor, std::optional<std::int64_t> current,
                    const std::string& department, std::function<void(std::optional<std::int64_t>)> then) {
    // Asks for the active staff before any window appears. If that fails or the host has closed,
    // no picker opens and then isn't called.
    auto work = [c = contextFor()] { return DeskScreenActions::activeStaff(c); };
    runWithFeedback(context, std::move(work), {},
                    std::function<void(std::optional<Rows>)>([context = QPointer<QWidget>(context), contextFor, current, department,
                                                               then](std::optional<Rows> staff) {
                        if (!context || !staff) return;
                        auto* dialog = new QDialog(context->window());
                        dialog->setObjectName(QStringLiteral("StaffPicker"));
                        // The dialog deletes itself when it closes. The answer therefore lives in
                        // a shared pointer of its own and not in the dialog.
                        dialog->setAttribute(Qt::WA_DeleteOnClose);
                        dialog->setWindowTitle(trq(staffPickerTitle(department)));
                        // Holds one of three answers: empty when the picker was closed without a
                        // choice, 0 when the assignment is to be removed, otherwise the id of the
                        // chosen member. Callers have to tell empty from 0.
                        auto answer = std::make_shared<std::optional<std::int64_t>>();
                        auto* col = new QVBoxLayout(dialog);
                        auto* title = new QLabel(trq(staffPickerTitle(department)));
                        QFont bold = title->font();
                        bold.setBold(true);
                        title->setFont(bold);
                        col->addWidget(title);
                        if (staff->empty()) {
                            auto* empty = new EmptyStateView(kPickerNoStaff, "users");
                            empty->setFixedSize(420, 200);
                            col->addWidget(empty);
                        } else {
                            auto* list = new QListWidget;
                            list->setObjectName(QStringLiteral("staffList"));
                            list->setFixedSize(420, 420);
                            // Puts the members of the asked department first; the rest follow
                            // under a heading, so that someone from another department can still
                            // be chosen.
                            const StaffPickerGroups groups = staffPickerGroups(*staff, department);
                            auto add = [&](const Row& member) {
                                std::string text = member.text("name") + "\n" + tesvar::tr(staffSubtitle(member));
                                const std::int64_t open = member.integer("open_tasks");
                                // The count is added only above zero: with 3 open tasks the second
                                // line ends in "(3 مهمة)", with none it ends at the subtitle.
                                if (open > 0) text += "   (" + std::to_string(open) + " " + tesvar::tr("مهمة") + ")";
                                auto* item = new QListWidgetItem(departmentIcon(member.text("department")), qs(text));
                                const std::int64_t id = member.integer("id");
                                item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
                                list->addItem(item);
                                // Has to come after addItem(), because an item that isn't in a
                                // list yet can't be selected. It only shows who has the task now;
                                // the answer is set by a click.
                                if (current && *current == id) item->setSelected(true);
                            };
                            for (const Row& m : groups.own) add(m);
                            if (!groups.others.empty()) {
                                auto* heading = new QListWidgetItem(trq("أقسام أخرى"));
                                // Without flags the heading can't be selected or clicked like a
                                // member.
                                heading->setFlags(Qt::NoItemFlags);
                                heading->setData(Qt::UserRole, QVariant());
                                list->addItem(heading);
                                for (const Row& m : groups.others) add(m);
                            }
                            QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, answer](QListWidgetItem* item) {
                                // The heading carries no id. Without this check its empty value
                                // would convert to 0, which is the answer for removing the
                                // assignment.
                                if (!item->data(Qt::UserRole).isValid()) return;
                                *answer = item->data(Qt::UserRole).toLongLong();
                                dialog->accept();
                            });
                            col->addWidget(list);
                        }
                        auto* buttons = new QHBoxLayout;
                        // Removing is offered only when the caller passed someone who is assigned
                        // now.
                        if (current) {
                            auto* clear = new QPushButton(trq("إلغاء التكليف"));
                            clear->setObjectName(QStringLiteral("unassign"));
                            QObject::connect(clear, &QPushButton::clicked, dialog, [dialog, answer] {
                                *answer = 0;
                                dialog->accept();
                            });
                            buttons->addWidget(clear);
                        }
                        // Adding staff belongs to the hotel's setup, so the button appears only
                        // for those who hold that right; choosing from the list doesn't need it.
                        if (contextFor().allowed("hotel.setup")) {
                            auto* add = new QPushButton(kitIcon("user-plus"), trq("موظف جديد"));
                            add->setObjectName(QStringLiteral("newStaff"));
                            QObject::connect(add, &QPushButton::clicked, dialog, [dialog, answer, contextFor, department] {
                                showHotelStaffEditor(dialog, contextFor, std::nullopt, department,
                                                     [dialog = QPointer<QDialog>(dialog), answer](std::optional<std::int64_t> id) {
                                                         // Cancelling the editor leaves the picker open, so
                                                         // that someone else can still be chosen.
                                                         if (!dialog || !id) return;
                                                         *answer = *id;
                                                         // A member who has just been added is taken as the
                                                         // choice at once and closes the picker, without
                                                         // another look through the list.
                                                         dialog->accept();
                                                     });
                            });
                            buttons->addWidget(add);
                        }
                        buttons->addStretch(1);
                        auto* close = new QPushButton(trq("إغلاق"));
                        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
                        buttons->addWidget(close);
                        col->addLayout(buttons);
                        // finished follows accept, reject and the window's own close button alike,
                        // so this one place hands over the answer for each way out. After a reject
                        // the answer is still empty.
                        QObject::connect(dialog, &QDialog::finished, dialog, [answer, then](int) {
                            if (then) then(*answer);
                        });
                        // open() returns at once and blocks only the parent window, so code after
                        // a call to pickHotelStaff() runs before there is a choice.
                        dialog->open();
                    }));
}

// ----- staff editor

void showHotelStaffEditor(QWidget* context, HotelContextSource contextFor, std::optional<Row> member,
                          std::optional<std::string> presetDepartment,
                          std::function<void(std::optional<std::int64_t>)> then) {
    // The id stays empty for a new member. typed keeps the text of the five fields between
    // rebuilds, under the same names that the saved row uses for its columns.
    struct Form {
        std::optional<std::int64_t> id;
        std::string department = "housekeeping";
        std::string shift;
        bool active = true;
        QPointer<FormTextField> name, jobTitle, mobile, idNo, notes;
        std::map<std::string, QString> typed;
    };
    auto form = std::make_shared<Form>();
    // Filled before the body first runs, as the fields take their text from typed. A given member
    // decides the department; the preset counts only for a new one, and only if it is a known
    // department, otherwise "housekeeping" stays.
    if (member) {
        form->id = member->integer("id");
        form->department = member->text("department");
        form->shift = member->text("shift");
        form->active = member->integer("is_active") == 1;
        for (const char* c : {"name", "job_title", "mobile", "id_no", "notes"}) form->typed[c] = qs(member->text(c));
    } else if (presetDepartment && findHotelDepartment(*presetDepartment)) {
        form->department = *presetDepartment;
    }
    // Copies the fields that exist into typed. Before the first drawing there are none, so the
    // texts loaded from a member aren't overwritten with empty ones.
    auto keep = [form] {
        const std::pair<const char*, QPointer<FormTextField>> fields[] = {
            {"name", form->name}, {"job_title", form->jobTitle}, {"mobile", form->mobile}, {"id_no", form->idNo}, {"notes", form->notes}};
        for (const auto& [key, field] : fields)
            if (field) form->typed[key] = field->text();
    };
    const bool editing = member.has_value();
    EditFormBody body = [form, keep, editing](std::function<void()> rebuild) {
        // Has to run before the new fields are made, as each of them starts with the text held in
        // typed.
        keep();
        std::vector<QWidget*> views;
        // The key is both the object name and the place in typed, so it must match one of the
        // names keep() uses, or the text is lost at the next rebuild.
        auto field = [&](const char* label, const char* key, int width) {
            auto* f = new FormTextField(label, false, {}, width);
            f->setObjectName(QString::fromLatin1(key));
            f->setText(form->typed[key]);
            views.push_back(f);
            return f;
        };
        form->name = field("الاسم", "name", 460);
        std::vector<std::pair<QVariant, std::string>> departments;
        for (const HotelDepartment& d : hotelDepartments())
            departments.emplace_back(QString::fromLatin1(d.code.data(), static_cast<int>(d.code.size())), tesvar::tr(std::string(d.label)));
        views.push_back(mapDropdownField(
            225,
            [form, keep, rebuild](QVariant v) {
                // Saves the texts while the old fields are sure to exist. The rebuild is needed
                // because the note at the end of the form depends on the department.
                keep();
                form->department = v.toString().toStdString();
                rebuild();
            },
            departments, QVariant(qs(form->department)), tesvar::tr("القسم")));
        form->jobTitle = field("المسمى الوظيفي", "job_title", 225);
        form->mobile = field("الجوال", "mobile", 225);
        form->idNo = field("رقم الهوية / الإقامة", "id_no", 225);
        // The first entry has an empty code and stands for no shift; it is saved as empty text.
        std::vector<std::pair<QVariant, std::string>> shifts{{QString(), "—"}};
        for (const HotelShift& s : hotelShifts())
            shifts.emplace_back(QString::fromLatin1(s.code.data(), static_cast<int>(s.code.size())), tesvar::tr(std::string(s.label)));
        views.push_back(mapDropdownField(225, [form](QVariant v) { form->shift = v.toString().toStdString(); }, shifts,
                                         QVariant(qs(form->shift)), tesvar::tr("الوردية")));
        // Only an existing member can be set inactive here. For a new one the box is missing, and
        // the default in Form saves them as active.
        if (editing)
            views.push_back(new LabeledCheckbox(form->active, "على رأس العمل", [form, keep, rebuild](bool on) {
                keep();
                form->active = on;
                rebuild();
            }));
        form->notes = field("ملاحظات", "notes", 460);
        // Decided afresh at each rebuild, so the note comes and goes as the department is changed.
        if (showsMaintenanceStaffNote(form->department)) {
            auto* note = new QLabel(trq(kMaintenanceStaffNote));
            note->setObjectName(QStringLiteral("maintenanceNote"));
            note->setWordWrap(true);
            setTextTone(note, Tone::muted);
            views.push_back(note);
        }
        return views;
    };
    std::function<std::function<std::int64_t()>()> onSave = [form, keep, contextFor] {
        // The last edits are still only in the fields; without this the row would be built from
        // the texts of the last rebuild.
        keep();
        auto text = [&](const char* key) { return Value(form->typed[key].toStdString()); };
        // The id is an empty Value for a new member and the stored id for an edited one, so
        // saveStaff() receives the same nine columns in both cases. The check mark becomes 1 or 0,
        // the form in which it was read.
        Row fields = staffFieldsRow({{"id", form->id ? Value(*form->id) : Value()},
                            {"name", text("name")},
                            {"department", Value(form->department)},
                            {"job_title", text("job_title")},
                            {"mobile", text("mobile")},
                            {"id_no", text("id_no")},
                            {"shift", Value(form->shift)},
                            {"notes", text("notes")},
                            {"is_active", Value(std::int64_t{form->active ? 1 : 0})}});
        // The finished row is copied into the function, so the store no longer depends on the
        // form.
        return std::function<std::int64_t()>([c = contextFor(), fields] { return DeskScreenActions::saveStaff(c, fields); });
    };
    auto* dialog = showEditFormDialog<std::int64_t>(context, tesvar::tr(editing ? "تعديل الموظف" : "موظف جديد"), std::move(body),
                                                    std::move(onSave), 480,
                                                    std::function<void(std::optional<std::int64_t>)>(then));
    dialog->setObjectName(QStringLiteral("StaffEditor"));
}

// ----- lost item

void showLostItemDialog(QWidget* context, HotelContextSource contextFor, std::vector<HotelRoom> rooms,
                        std::function<void()> then) {
    // This form has no choice that changes its other fields, so its body ignores rebuild and
    // carries no typed text over.
    struct Form {
        std::optional<std::int64_t> room;
        QPointer<FormTextField> item, foundBy;
    };
    auto form = std::make_shared<Form>();
    // The entry with 0 stands for no room, so unlike in the service request a room picked by
    // mistake can be taken back.
    std::vector<std::pair<QVariant, std::string>> roomItems{{QVariant::fromValue<qlonglong>(0), "—"}};
    for (const HotelRoom& r : rooms) roomItems.emplace_back(QVariant::fromValue<qlonglong>(r.id.value_or(0)), r.room_no);
    EditFormBody body = [form, roomItems](std::function<void()>) {
        std::vector<QWidget*> views;
        // The 0 exists only inside the dropdown: picking 0 stores nullopt, picking 12 stores 12,
        // and value_or(0) leads back to the first entry when nothing is set.
        views.push_back(mapDropdownField(
            150, [form](QVariant v) { form->room = v.toLongLong() > 0 ? std::optional<std::int64_t>(v.toLongLong()) : std::nullopt; },
            roomItems, QVariant::fromValue<qlonglong>(form->room.value_or(0)), tesvar::tr("الغرفة")));
        form->item = new FormTextField("الغرض", false, {}, 300);
        form->item->setObjectName(QStringLiteral("item"));
        views.push_back(form->item);
        form->foundBy = new FormTextField("وجده", false, {}, 300);
        form->foundBy->setObjectName(QStringLiteral("foundBy"));
        views.push_back(form->foundBy);
        return views;
    };
    std::function<std::function<std::int64_t()>()> onSave = [form, contextFor] {
        const std::string item = typedText(form->item);
        // A blank finder is stored as missing instead of as empty text; the item is passed on just
        // as it was typed.
        const std::optional<std::string> foundBy = trimmedOrNull(typedText(form->foundBy));
        return std::function<std::int64_t()>([c = contextFor(), room = form->room, item, foundBy] {
            return DeskScreenActions::addLostItem(c, foundBy, item, room);
        });
    };
    auto* dialog = showEditFormDialog<std::int64_t>(context, tesvar::tr("مفقودات"), std::move(body), std::move(onSave), 480,
                                                    std::function<void(std::optional<std::int64_t>)>([then](std::optional<std::int64_t>) {
                                                        // The new id is dropped and then runs on cancel too,
                                                        // so a caller can't tell from this callback whether
                                                        // something was saved.
                                                        if (then) then();
                                                    }));
    dialog->setObjectName(QStringLiteral("LostItemDialog"));
}

// ----- the home's quick actions

bool runHotelQuickAction(QWidget* from, HotelContextSource contextFor, const std::string& label,
                         std::function<void()> reload) {
    // This context serves only the check of the right; the dialogs get contextFor and take their
    // own when they load or save.
    const HotelContext context = contextFor();
    // Shared by all the actions below: the home loads again only when a dialog comes back with an
    // id, not after a cancel.
    auto then = [reload](std::optional<std::int64_t> id) {
        if (id && reload) reload();
    };
    const std::optional<HotelQuickAction> action = hotelQuickActionOf(label);
    // An unknown label and a missing right give the same false, and no message is shown here. True
    // means that a dialog was asked for, not that anything was booked or saved.
    if (!action || !context.allowed(hotelQuickActionRight(*action))) return false;
    switch (*action) {
    case HotelQuickAction::groupBooking: showGroupBookingDialog(from, contextFor, then); return true;
    case HotelQuickAction::newBooking:
    case HotelQuickAction::walkIn:
        // Both bookings use the same editor; the flag alone tells it whether the guest is a
        // walk-in.
        showReservationEditor(from, contextFor, *action == HotelQuickAction::walkIn, std::nullopt, std::nullopt, then);
        return true;
    case HotelQuickAction::serviceRequest: openHotelServiceRequestDialog(from, contextFor, std::nullopt, then); return true;
    }
    // Reached only by an action that has no case above, so a new one counts as not handled until
    // it gets its own case.
    return false;
}

}  // namespace tesvar
