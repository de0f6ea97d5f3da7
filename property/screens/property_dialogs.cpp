#include "property/screens/property_dialogs.h"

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

std::vector<std::pair<std::string, std::string>> codeChoices(const std::vector<PropertyCode>& table) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PropertyCode& c : table) out.emplace_back(std::string(c.code), std::string(c.label));
    return out;
}

void onEdit(QWidget* field, std::function<void()> changed) {
    if (auto* input = field->findChild<QLineEdit*>())
        QObject::connect(input, &QLineEdit::textChanged, input, [changed = std::move(changed)](const QString&) { changed(); });
}

struct TenantInput {
    std::string name, mobile, vat;
};

struct UnitInput {
    std::optional<std::int64_t> id;
    std::string building, unitNo, kind = "apartment", floor, area, rooms, rent, electricity, water;
    bool furnished = false;
};

}  // namespace

// ---- the new lease ----

void showNewLeaseDialog(QWidget* from, PropertyContextSource contextFor, std::optional<std::int64_t> unitId, IdResult then) {
    QPointer<QWidget> caller(from);
    runWithFeedback(from, [context = contextFor(), unitId] { return prepareNewLeaseDialog(context, unitId); }, {},
                    std::function<void(std::optional<NewLeaseDialogData>)>(
                        [caller, contextFor, then](std::optional<NewLeaseDialogData> data) {
                            if (!caller || !data) return;  // the caller is gone: nothing opens
                            openNewLeaseDialog(caller, contextFor, std::move(*data), then);
                        }));
}

EditFormDialog* openNewLeaseDialog(QWidget* from, PropertyContextSource contextFor, NewLeaseDialogData data, IdResult then) {
    auto state = std::make_shared<NewLeaseDialogData>(std::move(data));
    auto unitText = std::make_shared<std::string>(state->form.unitId ? std::to_string(*state->form.unitId) : "");
    auto tenantText = std::make_shared<std::string>();
    const QColor accent(qs(moduleColorText(AppModule::property)));
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "عقد إيجار جديد",
        [state, unitText, tenantText, contextFor, accent](std::function<void()> rebuild) {
            NewLeaseForm& form = state->form;
            auto* preview = new QLabel;
            preview->setObjectName(QStringLiteral("preview"));
            preview->setWordWrap(true);
            preview->setMinimumWidth(560);
            preview->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(accent.name()));
            auto refresh = [state, preview = QPointer<QLabel>(preview)] {
                if (preview) preview->setText(trq(state->form.preview()));
            };

            std::vector<std::pair<std::string, std::string>> units;
            static const std::string leasedMark = " (مؤجرة)";
            for (const UnitChoice& u : state->units) {
                std::string label = u.label;
                if (label.ends_with(leasedMark)) label = label.substr(0, label.size() - leasedMark.size()) + tesvar::tr(leasedMark);
                units.emplace_back(std::to_string(u.id), label);
            }
            DropdownField* unitChoice = boundChoices(units, *unitText, false, [state, unitText, rebuild] {
                state->form.chooseUnit(parseIntOrNull(*unitText), state->units);
                rebuild();  // the rent and the commercial box follow the unit
            });
            std::vector<std::pair<std::string, std::string>> tenants;
            for (const auto& [id, name] : state->tenants) tenants.emplace_back(std::to_string(id), name);
            DropdownField* tenantChoice = boundChoices(tenants, *tenantText, false, [state, tenantText] {
                state->form.tenantId = parseIntOrNull(*tenantText);
            });

            auto* newTenant = kitButton("مستأجر جديد", {});
            newTenant->setIcon(kitIcon("user-plus"));
            QObject::connect(newTenant, &QPushButton::clicked, newTenant,
                             [button = QPointer<QPushButton>(newTenant), state, tenantText, contextFor, rebuild] {
                                 showNewTenantDialog(button, contextFor, [state, tenantText, contextFor, rebuild](std::optional<std::int64_t> id) {
                                     if (!id) return;
                                     try {
                                         state->tenants = PropertyDialogActions::tenantChoices(contextFor());
                                     } catch (...) {
                                         state->tenants[*id] = "";
                                     }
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
            auto* end = new DatePickButton("النهاية", qs(form.endDate), [state, rebuild](QString day) {
                // The end is never before the start.
                if (day.toStdString() >= state->form.startDate) state->form.endDate = day.toStdString();
                rebuild();
            });

            std::vector<std::pair<std::string, std::string>> frequencies;
            for (const RentFrequency& f : rentScheduleFrequencies()) frequencies.emplace_back(std::string(f.key), std::string(f.label));
            DropdownField* frequency = boundChoices(frequencies, form.frequency, true, refresh);

            QWidget* rent = boundTextField("الإيجار السنوي", form.rent, true);
            QWidget* services = boundTextField("الخدمات السنوية", form.services, true);
            onEdit(rent, refresh);
            onEdit(services, refresh);
            auto* commercial = new LabeledCheckbox(form.commercial, "تجاري (ضريبة ١٥٪)", [state, rebuild](bool on) {
                state->form.commercial = on;
                rebuild();
            });
            commercial->setObjectName(QStringLiteral("commercial"));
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
            return [context = contextFor(), lease = state->form.read()] { return PropertyDialogActions::createLease(context, lease); };
        },
        620,
        IdResult([caller = QPointer<QWidget>(from), contextFor, state, then](std::optional<std::int64_t> id) {
            if (then) then(id);
            // A deposit the lease asks for is received next, in its own dialog proposing the amount; the
            // user may close it and receive it later from the lease card.
            if (!id || !caller) return;
            double deposit = 0;
            try {
                deposit = state->form.read().deposit;
            } catch (...) {
                return;
            }
            if (deposit > 0 && contextFor().allowed("property.collect"))
                showPaymentEntryDialog(caller, contextFor, *id, true, deposit, then);
        }));
    finishFormDialog(dialog);
    return dialog;
}

EditFormDialog* showNewTenantDialog(QWidget* from, PropertyContextSource contextFor, IdResult then) {
    auto input = std::make_shared<TenantInput>();
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "مستأجر جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("الاسم / المنشأة", input->name, false, 490),
                                         boundTextField("الجوال", input->mobile),
                                         boundTextField("الرقم الضريبي (للمنشآت)", input->vat)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> {
            return [context = contextFor(), in = *input] {
                return PropertyAccounts(context).quickAddPartner(trimmed(in.mobile), in.name, "TEN", trimmed(in.vat));
            };
        },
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
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& [id, name] : form->others()) others.emplace_back(std::to_string(id), name);
    if (!others.empty()) {
        adding->clear();
        DropdownField* add = boundChoices(others, *adding, false, [form, adding, rebuild] {
            if (const auto id = parseIntOrNull(*adding)) form->add(*id);
            rebuild();
        });
        out.push_back(labelledAbove("إضافة مالك", add, 420));
    }
    return out;
}

// What the unit dialog opens with: the buildings, every owner, and the unit's own owners' rows.
}  // namespace

void showUnitDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> unit, IdResult then) {
    QPointer<QWidget> caller(from);
    const std::optional<std::int64_t> unitId = unit ? std::optional<std::int64_t>(toIntOrZero((*unit)["id"])) : std::nullopt;
    runWithFeedback(
        from,
        [context = contextFor(), unitId] { return PropertyDialogActions::unitDialog(context, unitId); },
        {},
        std::function<void(std::optional<UnitDialogLoad>)>([caller, contextFor, unit, then](std::optional<UnitDialogLoad> load) {
            if (!caller || !load) return;
            const Rows* buildings = &load->buildings;
            if (buildings->empty()) {
                showToast(caller, tesvar::tr(std::string(kNoBuildingYet)), true);
                if (then) then(std::nullopt);
                return;
            }
            auto input = std::make_shared<UnitInput>();
            if (unit) {
                const Row& u = *unit;
                input->id = toIntOrZero(u["id"]);
                input->building = u.text("building_id");
                input->unitNo = u.text("unit_no");
                input->kind = u.text("kind");
                input->floor = u.text("floor");
                input->area = plainNumberText(toDoubleOrZero(u["area"]));
                input->rooms = u.text("rooms");
                input->rent = plainNumberText(toDoubleOrZero(u["rent_amount"]));
                input->electricity = u.text("electricity_no");
                input->water = u.text("water_no");
                input->furnished = toIntOrZero(u["furnished"]) == 1;
            } else {
                input->building = buildings->front().text("id");
            }
            std::vector<std::pair<std::string, std::string>> buildingChoices;
            for (const Row& b : *buildings) buildingChoices.emplace_back(b.text("id"), b.text("name"));
            const std::string title = unit ? tesvar::tr("تعديل الوحدة ") + unit->text("unit_no") : "وحدة جديدة";
            // The owners and their shares are part of the unit's form and saved with it.
            auto owners = std::make_shared<UnitOwnersForm>(UnitOwnersForm::from(load->owners, load->unitOwners));
            auto adding = std::make_shared<std::string>();
            auto* dialog = showEditFormDialog<std::int64_t>(
                caller, title,
                [input, buildingChoices, owners, adding](std::function<void()> rebuild) {
                    std::vector<QWidget*> fields{
                        labelledAbove("المبنى", boundChoices(buildingChoices, input->building, false)),
                        boundTextField("رقم الوحدة", input->unitNo),
                        labelledAbove("النوع", boundChoices(codeChoices(unitKinds()), input->kind)),
                        boundTextField("الطابق", input->floor),
                        boundTextField("المساحة م²", input->area, true),
                        boundTextField("الغرف", input->rooms, true),
                        boundTextField("الإيجار السنوي المقترح", input->rent, true),
                        boundTextField("عداد الكهرباء", input->electricity),
                        boundTextField("عداد الماء", input->water),
                        boundCheck("مفروشة", input->furnished)};
                    auto* heading = new QLabel(trq("الملاك وحصصهم"));
                    heading->setObjectName(QStringLiteral("ownersHeading"));
                    heading->setMinimumWidth(480);
                    QFont bold = heading->font();
                    bold.setBold(true);
                    heading->setFont(bold);
                    fields.push_back(heading);
                    if (owners->owners.empty()) {
                        auto* none = new QLabel(trq("لا ملاك بعد — أضفهم من «إعداد الأبنية» ثم عُد إلى الوحدة"));
                        none->setObjectName(QStringLiteral("noOwners"));
                        setTextTone(none, Tone::muted);
                        fields.push_back(none);
                    }
                    for (QWidget* line : unitOwnerLines(owners, adding, rebuild)) fields.push_back(line);
                    return fields;
                },
                [input, contextFor, owners]() -> std::function<std::int64_t()> {
                    ValueMap values;
                    if (input->id) values.emplace_back("id", *input->id);
                    values.emplace_back("building_id", parseIntOrNull(input->building));
                    values.emplace_back("unit_no", input->unitNo);
                    values.emplace_back("kind", input->kind);
                    values.emplace_back("floor", trimmed(input->floor));
                    values.emplace_back("area", readAmountField("المساحة م²", input->area));
                    values.emplace_back("rooms", readWholeField("الغرف", input->rooms));
                    values.emplace_back("rent_amount", readAmountField("الإيجار السنوي المقترح", input->rent));
                    values.emplace_back("electricity_no", trimmed(input->electricity));
                    values.emplace_back("water_no", trimmed(input->water));
                    values.emplace_back("furnished", input->furnished ? 1 : 0);
                    // A company without owners leaves the unit's rows as they are.
                    std::optional<std::vector<std::pair<std::int64_t, double>>> shares;
                    if (!owners->owners.empty()) shares = owners->shares();
                    return [context = contextFor(), values, shares] {
                        return PropertyDialogActions::saveUnit(context, values, shares);
                    };
                },
                520, then);
            finishFormDialog(dialog);
        }));
}

void showUnitOwnersDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t unitId, std::function<void()> then) {
    QPointer<QWidget> caller(from);
    using Loaded = std::pair<Rows, Rows>;
    runWithFeedback(
        from,
        [context = contextFor(), unitId] { return PropertyDialogActions::unitOwners(context, unitId); },
        {},
        std::function<void(std::optional<Loaded>)>([caller, contextFor, unitId, then](std::optional<Loaded> loaded) {
            if (!caller || !loaded || loaded->first.empty()) {
                if (then) then();
                return;
            }
            auto form = std::make_shared<UnitOwnersForm>(UnitOwnersForm::from(loaded->first, loaded->second));
            auto adding = std::make_shared<std::string>();
            auto* dialog = showEditFormDialog<int>(
                caller, "ملاك الوحدة وحصصهم",
                [form, adding](std::function<void()> rebuild) { return unitOwnerLines(form, adding, rebuild); },
                [form, contextFor, unitId]() -> std::function<int()> {
                    return [context = contextFor(), unitId, shares = form->shares()] {
                        PropertyDialogActions::saveUnitOwners(context, unitId, shares);
                        return static_cast<int>(shares.size());
                    };
                },
                460, [then](std::optional<int>) {
                    if (then) then();
                });
            finishFormDialog(dialog);
        }));
}

// ---- buildings, technicians, bulk units ----

EditFormDialog* showBuildingDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> building, IdResult then) {
    struct Input {
        std::string name, code, kind = "residential", city, district, address, deed;
        bool association = false;
    };
    auto input = std::make_shared<Input>();
    if (building) {
        const Row& b = *building;
        *input = {b.text("name"), b.text("code"), b.text("kind"), b.text("city"), b.text("district"),
                  b.text("address"), b.text("deed_no"), toIntOrZero(b["has_association"]) == 1};
    }
    const std::optional<std::int64_t> id = building ? std::optional<std::int64_t>(toIntOrZero((*building)["id"])) : std::nullopt;
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, building ? "تعديل المبنى" : "مبنى جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("اسم المبنى", input->name),
                                         boundTextField("الرمز", input->code),
                                         labelledAbove("النوع", boundChoices(codeChoices(buildingKinds()), input->kind)),
                                         boundTextField("المدينة", input->city),
                                         boundTextField("الحي", input->district),
                                         boundTextField("العنوان", input->address, false, 490),
                                         boundTextField("رقم الصك", input->deed),
                                         boundCheck("له جمعية ملاك", input->association)};
        },
        [input, id, contextFor]() -> std::function<std::int64_t()> {
            ValueMap values;
            if (id) values.emplace_back("id", *id);
            values.emplace_back("name", trimmed(input->name));
            values.emplace_back("code", trimmed(input->code));
            values.emplace_back("kind", input->kind);
            values.emplace_back("city", trimmed(input->city));
            values.emplace_back("district", trimmed(input->district));
            values.emplace_back("address", trimmed(input->address));
            values.emplace_back("deed_no", trimmed(input->deed));
            values.emplace_back("has_association", input->association ? 1 : 0);
            return [context = contextFor(), values] { return PropertyDialogActions::saveBuilding(context, values); };
        },
        520, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

EditFormDialog* showTechnicianDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> technician,
                                     IdResult then) {
    struct Input {
        std::string name, mobile, specialty;
    };
    auto input = std::make_shared<Input>();
    if (technician) *input = {technician->text("name"), technician->text("mobile"), technician->text("specialty")};
    const std::optional<std::int64_t> id =
        technician ? std::optional<std::int64_t>(toIntOrZero((*technician)["id"])) : std::nullopt;
    std::vector<std::pair<std::string, std::string>> specialties;
    for (std::string_view s : technicianSpecialties()) specialties.emplace_back(std::string(s), std::string(s));
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, technician ? "تعديل الفني" : "فني جديد",
        [input, specialties](std::function<void()>) {
            // A stored specialty outside the nine shows as no choice.
            DropdownField* specialty = boundChoices(specialties, input->specialty);
            return std::vector<QWidget*>{boundTextField("الاسم", input->name), boundTextField("الجوال", input->mobile),
                                         labelledAbove("التخصص", specialty)};
        },
        [input, id, contextFor]() -> std::function<std::int64_t()> {
            ValueMap values;
            if (id) values.emplace_back("id", *id);
            values.emplace_back("name", input->name);
            values.emplace_back("mobile", trimmed(input->mobile));
            values.emplace_back("specialty", input->specialty.empty() ? Value() : Value(input->specialty));
            return [context = contextFor(), values] { return PropertyDialogActions::saveTechnician(context, values); };
        },
        520, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

EditFormDialog* showBulkUnitsDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t buildingId, IdResult then) {
    struct Input {
        std::string first = "101", last = "110", kind = "apartment", floor, area, rent;
    };
    auto input = std::make_shared<Input>();
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "إضافة وحدات دفعة واحدة",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("من رقم", input->first, true),
                                         boundTextField("إلى رقم", input->last, true),
                                         labelledAbove("النوع", boundChoices(codeChoices(unitKinds()), input->kind)),
                                         boundTextField("الطابق", input->floor),
                                         boundTextField("المساحة م²", input->area, true),
                                         boundTextField("الإيجار السنوي", input->rent, true)};
        },
        [input, buildingId, contextFor]() -> std::function<std::int64_t()> {
            BulkUnits bulk;
            bulk.buildingId = buildingId;
            bulk.first = readWholeField("من رقم", input->first, 0);
            bulk.last = readWholeField("إلى رقم", input->last, -1);
            bulk.kind = input->kind;
            bulk.floor = trimmed(input->floor);
            bulk.area = readAmountField("المساحة م²", input->area);
            bulk.annualRent = readAmountField("الإيجار السنوي", input->rent);
            return [context = contextFor(), bulk] { return PropertyDialogActions::addUnitsInBulk(context, bulk); };
        },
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
            if (!caller || !types) return;
            if (types->empty()) {
                showToast(caller, tesvar::tr("عرّف نوع غرفة في «إعداد الفندق» أولاً"), true);
                return;
            }
            std::vector<std::pair<std::string, std::string>> choices;
            for (const Row& t : *types) choices.emplace_back(t.text("id"), t.text("name"));
            auto chosen = std::make_shared<std::string>(choices.front().first);
            auto* dialog = showEditFormDialog<std::int64_t>(
                caller, "تشغيل الوحدة مفروشة من الفندق",
                [choices, chosen](std::function<void()>) {
                    auto* note = new QLabel(trq("تظهر في لوحة الغرف برقم «رمز المبنى-رقم الوحدة» وتُحجز يومياً، ويُحسب إيرادها للمالك."));
                    note->setWordWrap(true);
                    note->setFixedWidth(330);
                    setTextTone(note, Tone::muted);
                    return std::vector<QWidget*>{labelledAbove("نوع الغرفة في الفندق", boundChoices(choices, *chosen, false), 330),
                                                 note};
                },
                [chosen, unitId, contextFor]() -> std::function<std::int64_t()> {
                    return [context = contextFor(), unitId, type = toIntOrZero(*chosen)] {
                        return PropertyDialogActions::linkUnitToHotelRoom(context, unitId, type);
                    };
                },
                380, [then](std::optional<std::int64_t>) {
                    if (then) then();
                });
            finishFormDialog(dialog);
        }));
}

}  // namespace tesvar
