/*
 * Opens the forms that create or edit leases, tenants, units, owner shares, buildings and
 * technicians, and the one that hands a unit to the hotel. Each dialog keeps its input in a form
 * object on the heap, shared by the function that builds the fields and the one that reads them
 * and returns the job that saves. rebuild() makes the fields anew, so whatever must outlast it
 * lives in that form or in a shared text beside it. Dialogs that offer stored records load them
 * first and open from the load's callback; the rest open at once and return the dialog.
 */
#include "property/screens/property_dialogs.h"

#include "property/boards/property_dialog_forms.h"
#include "property/boards/property_dialogs_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "access/modules/module_catalogue.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/leases/lease_service.h"
#include "property/records/property_codes.h"
#include "property/records/rent_schedule.h"
#include "property/repository/property_repository.h"
#include "property/screens/rent_screens.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// Runs `changed` on every edit of the text input inside `field`. findChild looks at descendants
// only, and a field without a QLineEdit is left unconnected with no error. The input is also the
// connection's context object, so the connection ends with it when the fields are built again.
void onEdit(QWidget* field, std::function<void()> changed) {
    if (auto* input = field->findChild<QLineEdit*>())
        QObject::connect(input, &QLineEdit::textChanged, input, [changed = std::move(changed)](const QString&) { changed(); });
}

}  // namespace

// ---- the new lease ----

void showNewLeaseDialog(QWidget* from, PropertyContextSource contextFor, std::optional<std::int64_t> unitId, IdResult then) {
    // The load ends after this function has returned, when `from` may already be destroyed; a
    // QPointer reads null then, where a plain pointer would dangle.
    QPointer<QWidget> caller(from);
    // contextFor() runs here, as the lambda is made, so the worker receives a finished context and
    // does not call the source itself. The dialog is given the source instead, because its later
    // steps each ask for a fresh context.
    runWithFeedback(from, [context = contextFor(), unitId] { return prepareNewLeaseDialog(context, unitId); }, {},
                    std::function<void(std::optional<NewLeaseDialogData>)>(
                        [caller, contextFor, then](std::optional<NewLeaseDialogData> data) {
                            // `then` is not run on this path, so a caller cannot count on hearing
                            // back when the load brought nothing.
                            if (!caller || !data) return;  // the caller is gone: nothing opens
                            openNewLeaseDialog(caller, contextFor, std::move(*data), then);
                        }));
}

EditFormDialog* openNewLeaseDialog(QWidget* from, PropertyContextSource contextFor, NewLeaseDialogData data, IdResult then) {
    // The builder, the save step and the result callback outlive this call, so the data moves to
    // the heap and all three share it.
    auto state = std::make_shared<NewLeaseDialogData>(std::move(data));
    // The dropdowns choose by text while the form keeps numbers: a preset unit 12 starts as "12",
    // no unit as an empty text. Both texts live outside the builder, so a choice is still there
    // after a rebuild.
    auto unitText = std::make_shared<std::string>(state->form.unitId ? std::to_string(*state->form.unitId) : "");
    auto tenantText = std::make_shared<std::string>();
    const QColor accent(qs(moduleColorText(AppModule::property)));
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "عقد إيجار جديد",
        [state, unitText, tenantText, contextFor, accent](std::function<void()> rebuild) {
            // Callbacks below capture `state` and not `form`, a bare reference that would not keep
            // the data alive.
            NewLeaseForm& form = state->form;
            // Made first though shown last, because the callbacks of the other fields need
            // refresh, which writes to this label.
            auto* preview = new QLabel;
            preview->setObjectName(QStringLiteral("preview"));
            preview->setWordWrap(true);
            preview->setMinimumWidth(560);
            preview->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(accent.name()));
            // Each build makes a new label; the weak pointer keeps a refresh left over from
            // earlier fields from writing to a deleted one.
            auto refresh = [state, preview = QPointer<QLabel>(preview)] {
                if (preview) preview->setText(qs(shownText(state->form.preview())));
            };

            // The dropdown has written the new choice to unitText by the time this callback runs.
            // A text that is not a number reaches the form as no unit.
            DropdownField* unitChoice = boundChoices(leaseUnitChoices(state->units), *unitText, false, [state, unitText, rebuild] {
                state->form.chooseUnit(parseIntOrNull(*unitText), state->units);
                rebuild();  // the rent and the commercial box follow the unit
            });
            DropdownField* tenantChoice = boundChoices(leaseTenantChoices(state->tenants), *tenantText, false, [state, tenantText] {
                state->form.tenantId = parseIntOrNull(*tenantText);
            });

            auto* newTenant = kitButton("مستأجر جديد", {});
            newTenant->setIcon(kitIcon("user-plus"));
            connectClick(newTenant, [button = QPointer<QPushButton>(newTenant), state, tenantText, contextFor, rebuild] {
                showNewTenantDialog(button, contextFor, [state, tenantText, contextFor, rebuild](std::optional<std::int64_t> id) {
                    if (!id) return;
                    try {
                        // The list loaded with the dialog cannot contain the tenant just saved, so
                        // it is read again. Unlike the first load, this reading runs directly in
                        // the callback and not through runWithFeedback.
                        state->tenants = PropertyDialogActions::tenantChoices(contextFor());
                    } catch (...) {
                        // The tenant is saved by now, so a failed reading must not lose him: his
                        // id joins the old list under an empty name and can still be selected.
                        state->tenants[*id] = "";
                    }
                    // The number and the text are both set by hand, since this assignment does not
                    // pass through the dropdown's callback. The rebuild then shows the tenant as
                    // chosen.
                    state->form.tenantId = *id;
                    *tenantText = std::to_string(*id);
                    rebuild();
                });
            });

            // "البداية" and "التأمين" read otherwise elsewhere (a home page, an insurance): their lease rows.
            auto* start = new DatePickButton(tesvar::tr("lease", "البداية"), qs(form.startDate), [state, rebuild](QString day) {
                state->form.setStart(day.toStdString());
                rebuild();
            });
            // Days are compared as text, which follows the calendar only for zero-padded dates
            // with the year first. With a start of 2025-03-01, picking 2025-02-28 leaves endDate
            // as it was, while 2025-03-01 itself is accepted.
            auto* end = new DatePickButton("النهاية", qs(form.endDate), [state, rebuild](QString day) {
                // The end is never before the start.
                if (day.toStdString() >= state->form.startDate) state->form.endDate = day.toStdString();
                // Runs for a refused day as well, so the button is built again from the date the
                // form has kept.
                rebuild();
            });

            DropdownField* frequency = boundChoices(rentFrequencyChoices(), form.frequency, true, refresh);

            QWidget* rent = boundTextField("الإيجار السنوي", form.rent, true);
            QWidget* services = boundTextField("الخدمات السنوية", form.services, true);
            // Typing goes through refresh and not rebuild: a rebuild would replace the very input
            // being typed in.
            onEdit(rent, refresh);
            onEdit(services, refresh);
            // The tick must reach the form before the rebuild reads it, or the new box would show
            // the old state.
            auto* commercial = new LabeledCheckbox(form.commercial, "تجاري (ضريبة 15٪)", [state, rebuild](bool on) {
                state->form.commercial = on;
                rebuild();
            });
            commercial->setObjectName(QStringLiteral("commercial"));
            // Fills the new label once; from here on it changes when an edit calls refresh.
            refresh();
            return std::vector<QWidget*>{labelledAbove("الوحدة", unitChoice, 420),
                                         labelledAbove("المستأجر", tenantChoice, 420),
                                         newTenant,
                                         start,
                                         end,
                                         rent,
                                         services,
                                         labelledAbove("الدفع", frequency),
                                         boundTextField(tesvar::tr("lease", "التأمين"), form.deposit, true),
                                         boundTextField("رقم عقد إيجار", form.ejarNo),
                                         commercial,
                                         boundTextField("ملاحظات", form.notes, false, 490),
                                         preview};
        },
        [state, contextFor]() -> std::function<std::int64_t()> {
            // The context is made and the form read when the outer function runs. The returned job
            // owns both results, so it does not touch the state that the fields are still bound
            // to.
            return [context = contextFor(), lease = state->form.read()] { return PropertyDialogActions::createLease(context, lease); };
        },
        620,
        IdResult([caller = QPointer<QWidget>(from), contextFor, state, then](std::optional<std::int64_t> id) {
            // Comes before the test of `caller` on purpose: `then` may reload or close the screen
            // that owns it, and the QPointer shows that afterwards.
            if (then) then(id);
            // A deposit the lease asks for is received next, in its own dialog proposing the amount; the
            // user may close it and receive it later from the lease card.
            if (!id || !caller) return;
            double deposit = 0;
            try {
                // The form still holds what was saved and is read once more for the amount. The
                // lease exists by now, so if read() throws, the only effect is that no deposit
                // dialog opens.
                deposit = state->form.read().deposit;
            } catch (...) {
                return;
            }
            // A deposit of 5000 opens the payment dialog with 5000 for a user who may collect;
            // with 0, or without that right, the work ends with the lease. The same `then` is
            // passed on, so it may run a second time for one new lease.
            if (deposit > 0 && contextFor().allowed("property.collect"))
                showPaymentEntryDialog(caller, contextFor, *id, true, deposit, then);
        }));
    finishFormDialog(dialog);
    return dialog;
}

// Opens without a load, as it offers no stored choices. The new lease uses it for its quick tenant
// and selects the id that comes back through `then`.
EditFormDialog* showNewTenantDialog(QWidget* from, PropertyContextSource contextFor, IdResult then) {
    auto input = std::make_shared<TenantForm>();
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "مستأجر جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("الاسم / المنشأة", input->name, false, 490),
                                         boundTextField("الجوال", input->mobile),
                                         boundTextField("الرقم الضريبي (للمنشآت)", input->vat)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
        520, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

// ---- the unit and its owners ----

namespace {

// The owners' lines of a unit (name, share, «حذف») and «إضافة مالك» for the owners not on it yet.
std::vector<QWidget*> unitOwnerLines(const std::shared_ptr<UnitOwnersForm>& form, const std::shared_ptr<std::string>& adding,
                                     const std::function<void()>& rebuild) {
    std::vector<QWidget*> out;
    for (std::size_t i = 0; i < form->lines.size(); ++i) {
        auto* line = new QWidget;
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        // A line keeps the owner's id and share; the name is looked up by that id.
        auto* name = kitLabel(LabelRole::cell, qs(form->owners[form->lines[i].ownerId]));
        name->setMinimumWidth(160);
        h->addWidget(name);
        h->addWidget(boundTextField("الحصة %", form->lines[i].share, true, 120));
        h->addWidget(kitButton("حذف", [form, i, rebuild] {
            form->remove(i);
            rebuild();
        }));
        line->setFixedWidth(420);
        out.push_back(line);
    }
    // The dropdown works on pairs of text, so ids are written as text here and parsed back on a
    // choice. When every owner is already on the unit the list is empty and the dropdown is left
    // out.
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& [id, name] : form->others()) others.emplace_back(std::to_string(id), name);
    if (!others.empty()) {
        // `adding` outlives a rebuild and would still hold the owner added last, who is no longer
        // among the choices. Clearing it opens the dropdown with nothing chosen.
        adding->clear();
        DropdownField* add = boundChoices(others, *adding, false, [form, adding, rebuild] {
            // Choosing is adding, with no further button. The owner only joins the form here;
            // nothing is stored until the dialog saves.
            if (const auto id = parseIntOrNull(*adding)) form->add(*id);
            rebuild();
        });
        out.push_back(labelledAbove("إضافة مالك", add, 420));
    }
    return out;
}

// What the unit dialog opens with: the buildings, every owner, and the unit's own owners' rows.
}  // namespace

// An empty `unit` means a new one. `then` gets none when there is no building to offer, but is not
// run at all when the load brings nothing or the caller has gone.
void showUnitDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> unit, IdResult then) {
    QPointer<QWidget> caller(from);
    const std::optional<std::int64_t> unitId = unit ? std::optional<std::int64_t>(unit->integer("id")) : std::nullopt;
    runWithFeedback(
        from,
        [context = contextFor(), unitId] { return PropertyDialogActions::unitDialog(context, unitId); },
        {},
        std::function<void(std::optional<UnitDialogLoad>)>([caller, contextFor, unit, then](std::optional<UnitDialogLoad> load) {
            if (!caller || !load) return;
            std::optional<UnitForm> opened = UnitForm::open(*load, unit);
            if (!opened) {
                showToast(caller, tesvar::tr(std::string(kNoBuildingYet)), true);
                if (then) then(std::nullopt);
                return;
            }
            // The form sits in a shared_ptr because `owners` below is an alias into it: it points
            // at input->owners but shares ownership of the whole form. The owner lines thus edit
            // the same object that save() reads, and keep it alive.
            auto input = std::make_shared<UnitForm>(std::move(*opened));
            const std::string title = unit ? tesvar::tr("تعديل الوحدة ") + unit->text("unit_no") : "وحدة جديدة";
            // The owners and their shares are part of the unit's form and saved with it; the lines edit them
            // in place.
            auto owners = std::shared_ptr<UnitOwnersForm>(input, &input->owners);
            auto adding = std::make_shared<std::string>();
            auto* dialog = showEditFormDialog<std::int64_t>(
                caller, title,
                [input, owners, adding](std::function<void()> rebuild) {
                    std::vector<QWidget*> fields{
                        labelledAbove("المبنى", boundChoices(input->buildings, input->building, false)),
                        boundTextField("رقم الوحدة", input->unitNo),
                        labelledAbove("النوع", boundChoices(unitKindChoices(), input->kind)),
                        boundTextField("الطابق", input->floor),
                        boundTextField("المساحة م²", input->area, true),
                        boundTextField("الغرف", input->rooms, true),
                        boundTextField("الإيجار السنوي المقترح", input->rent, true),
                        boundTextField("عداد الكهرباء", input->electricity),
                        boundTextField("عداد الماء", input->water),
                        boundCheck("مفروشة", input->furnished)};
                    QLabel* heading = kitLabel(LabelRole::heading, trq("الملاك وحصصهم"));
                    heading->setObjectName(QStringLiteral("ownersHeading"));
                    heading->setMinimumWidth(480);
                    fields.push_back(heading);
                    // `owners` holds everyone who can be named, `lines` those on this unit. A unit
                    // without lines still gets the adding dropdown when owners exist; this note is
                    // for the case where there is nobody to add.
                    if (owners->owners.empty()) {
                        auto* none = new QLabel(trq("لا ملاك بعد — أضفهم من «إعداد الأبنية» ثم عُد إلى الوحدة"));
                        none->setObjectName(QStringLiteral("noOwners"));
                        setTextTone(none, Tone::muted);
                        fields.push_back(none);
                    }
                    for (QWidget* line : unitOwnerLines(owners, adding, rebuild)) fields.push_back(line);
                    return fields;
                },
                [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
                520, then);
            finishFormDialog(dialog);
        }));
}

// Edits the shares alone, with the same lines as the unit dialog. `then` carries no result and
// runs on every way out: nothing loaded, no owners, cancelled or saved.
void showUnitOwnersDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t unitId, std::function<void()> then) {
    QPointer<QWidget> caller(from);
    using Loaded = std::pair<Rows, Rows>;
    runWithFeedback(
        from,
        [context = contextFor(), unitId] { return PropertyDialogActions::unitOwners(context, unitId); },
        {},
        std::function<void(std::optional<Loaded>)>([caller, contextFor, unitId, then](std::optional<Loaded> loaded) {
            // `first` holds the owners to choose from. `then` runs here even when the caller is
            // gone, so it has to check for itself any widget it uses.
            if (!caller || !loaded || loaded->first.empty()) {
                if (then) then();
                return;
            }
            auto form = std::make_shared<UnitOwnersForm>(UnitOwnersForm::from(loaded->first, loaded->second));
            auto adding = std::make_shared<std::string>();
            auto* dialog = showEditFormDialog<int>(
                caller, "ملاك الوحدة وحصصهم",
                [form, adding](std::function<void()> rebuild) { return unitOwnerLines(form, adding, rebuild); },
                [form, contextFor, unitId]() -> std::function<int()> { return saveUnitShares(contextFor(), unitId, *form); },
                460, [then](std::optional<int>) {
                    if (then) then();
                });
            finishFormDialog(dialog);
        }));
}

// ---- buildings, technicians, bulk units ----

EditFormDialog* showBuildingDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> building, IdResult then) {
    // The row goes into the form here and is not handed to the save step, so whatever tells an
    // edit from a new building must be carried by the form. The same holds for the technician.
    auto input = std::make_shared<BuildingForm>(BuildingForm::of(building));
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, building ? "تعديل المبنى" : "مبنى جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("اسم المبنى", input->name),
                                         boundTextField("الرمز", input->code),
                                         labelledAbove("النوع", boundChoices(buildingKindChoices(), input->kind)),
                                         boundTextField("المدينة", input->city),
                                         boundTextField("الحي", input->district),
                                         boundTextField("العنوان", input->address, false, 490),
                                         boundTextField("رقم الصك", input->deed),
                                         boundCheck("له جمعية ملاك", input->association)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
        520, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

EditFormDialog* showTechnicianDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> technician,
                                     IdResult then) {
    auto input = std::make_shared<TechnicianForm>(TechnicianForm::of(technician));
    // Taken once before the dialog opens; the builder keeps its own copy and reuses it on each
    // build.
    const FormChoices specialties = TechnicianForm::specialties();
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, technician ? "تعديل الفني" : "فني جديد",
        [input, specialties](std::function<void()>) {
            // A stored specialty outside the nine shows as no choice.
            DropdownField* specialty = boundChoices(specialties, input->specialty);
            return std::vector<QWidget*>{boundTextField("الاسم", input->name), boundTextField("الجوال", input->mobile),
                                         labelledAbove("التخصص", specialty)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
        520, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

EditFormDialog* showBulkUnitsDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t buildingId, IdResult then) {
    auto input = std::make_shared<BulkUnitsForm>();
    // No field shows the building, so it is set before the dialog opens and stays the same
    // whatever the user enters.
    input->buildingId = buildingId;
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "إضافة وحدات دفعة واحدة",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("من رقم", input->first, true),
                                         boundTextField("إلى رقم", input->last, true),
                                         labelledAbove("النوع", boundChoices(unitKindChoices(), input->kind)),
                                         boundTextField("الطابق", input->floor),
                                         boundTextField("المساحة م²", input->area, true),
                                         boundTextField("الإيجار السنوي", input->rent, true)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
        520, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

// ---- the hotel ----

void showHotelLinkDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t unitId, std::function<void()> then) {
    QPointer<QWidget> caller(from);
    runWithFeedback(
        from, [context = contextFor()] { return PropertyDialogActions::hotelRoomTypes(context); }, {},
        std::function<void(std::optional<Rows>)>([caller, contextFor, unitId, then](std::optional<Rows> types) {
            // This way out and the missing room type below both end without `then`, which runs
            // only after a dialog has been open.
            if (!caller || !types) return;
            // The unit id enters the form here because save() is given nothing but the context. An
            // empty result means there is no room type to link the unit to.
            std::optional<HotelLinkForm> opened = HotelLinkForm::open(unitId, *types);
            if (!opened) {
                showToast(caller, tesvar::tr("عرّف نوع غرفة في «إعداد الفندق» أولاً"), true);
                return;
            }
            auto input = std::make_shared<HotelLinkForm>(std::move(*opened));
            auto* dialog = showEditFormDialog<std::int64_t>(
                caller, "تشغيل الوحدة مفروشة من الفندق",
                [input](std::function<void()>) {
                    auto* note = new QLabel(trq("تظهر في لوحة الغرف برقم «رمز المبنى-رقم الوحدة» وتُحجز يومياً، ويُحسب إيرادها للمالك."));
                    note->setWordWrap(true);
                    note->setFixedWidth(330);
                    setTextTone(note, Tone::muted);
                    return std::vector<QWidget*>{labelledAbove("نوع الغرفة في الفندق", boundChoices(input->roomTypes, input->chosen, false), 330),
                                                 note};
                },
                [input, contextFor]() -> std::function<std::int64_t()> { return input->save(contextFor()); },
                380, [then](std::optional<std::int64_t>) {
                    // The id is dropped, so `then` cannot tell a saved link from a cancelled
                    // dialog and has to read the unit again if it matters.
                    if (then) then();
                });
            finishFormDialog(dialog);
        }));
}

}  // namespace tesvar
