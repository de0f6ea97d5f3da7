#include "property/screens/owners_screen.h"

#include "property/boards/property_dialogs_state.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "accounting/common/amounts.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "property/boards/property_forms.h"
#include "property/records/rent_schedule.h"
#include "property/repository/property_repository.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A table of text cells with an optional last column of row actions, in the property module's colour.
QWidget* ownersTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& cells,
                     const std::function<QWidget*(std::size_t row)>& actions = {}) {
    const int extra = actions ? 1 : 0;
    auto* table = new QTableWidget(static_cast<int>(cells.size()), static_cast<int>(headers.size()) + extra);
    table->setObjectName(QStringLiteral("rows"));
    QStringList captions;
    for (const std::string& h : headers) captions << qs(tesvar::tr("property", h));
    if (actions) captions << QString();
    table->setHorizontalHeaderLabels(captions);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { color: %1; font-weight: 600; }").arg(qs(moduleColorText(AppModule::property))));
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    int actionsWidth = 0;
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < cells[r].size(); ++c)
            table->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(qs(cells[r][c])));
        if (!actions) continue;
        QWidget* buttons = actions(r);
        actionsWidth = std::max(actionsWidth, buttons->sizeHint().width());
        table->setCellWidget(static_cast<int>(r), static_cast<int>(headers.size()), buttons);
    }
    table->horizontalHeader()->setMinimumSectionSize(48);
    table->resizeColumnsToContents();
    if (actions) table->setColumnWidth(static_cast<int>(headers.size()), actionsWidth + 8);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(40);
    return table;
}

// One figure of the statement: the amount above its label, in its colour.
QWidget* statementTile(const std::string& label, double value, const QString& colour) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    tile->setAccessibleName(qs(label));
    tile->setStyleSheet(QStringLiteral("QFrame#tile { border: 1px solid %1; border-radius: 8px; }").arg(colour));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 8, 12, 8);
    auto* amount = new QLabel(qs(formatAmount(value)));
    amount->setObjectName(QStringLiteral("value"));
    amount->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700;").arg(colour));
    auto* caption = new QLabel(qs(label));
    setTextTone(caption, Tone::muted);
    col->addWidget(amount);
    col->addWidget(caption);
    tile->setMinimumWidth(130);
    return tile;
}

QWidget* ownersActionRow(std::vector<QPushButton*> buttons) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return box;
}

std::optional<double> amountOrRefusal(const std::string& text) {
    const std::optional<double> amount = typedAmount(text);
    if (!amount || !(*amount > 0)) throw ValidationError("أدخل المبلغ");
    return amount;
}

}  // namespace

// ---- dialogs ----

EditFormDialog* showOwnerDialog(QWidget* from, PropertyContextSource contextFor, std::optional<Row> owner, IdResult then) {
    struct Input {
        std::string name, idNo, mobile, iban, rate = "0", notes;
    };
    auto input = std::make_shared<Input>();
    OwnerRecord base;
    if (owner) {
        *input = {owner->text("name"), owner->text("id_no"), owner->text("mobile"), owner->text("iban"),
                  formatNumberTrimmed((*owner)["mgmt_fee_rate"]), owner->text("notes")};
        base.id = toIntOrZero((*owner)["id"]);
        base.partnerId = toOptionalId((*owner)["partner_id"]);
    }
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, owner ? "تعديل المالك" : "مالك جديد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("الاسم", input->name), boundTextField("رقم الهوية / السجل", input->idNo),
                                         boundTextField("الجوال", input->mobile), boundTextField("الآيبان", input->iban),
                                         boundTextField("عمولة الإدارة %", input->rate, true), boundTextField("ملاحظات", input->notes)};
        },
        [input, base, contextFor]() -> std::function<std::int64_t()> {
            OwnerRecord record = base;
            record.name = input->name;
            record.idNo = input->idNo;
            record.mobile = input->mobile;
            record.iban = input->iban;
            record.mgmtFeeRate = typedAmount(input->rate).value_or(0);
            record.notes = input->notes;
            return [context = contextFor(), record] { return PropertyDialogActions::saveOwner(context, record); };
        },
        480, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

void showUtilityBillDialog(QWidget* from, PropertyContextSource contextFor, IdResult then) {
    QPointer<QWidget> caller(from);
    runWithFeedback(from, [context = contextFor()] { return PropertyDialogActions::units(context); }, {},
                    std::function<void(std::optional<Rows>)>([caller, contextFor, then](std::optional<Rows> units) {
                        if (!caller || !units) return;
                        auto entry = std::make_shared<UtilityBillEntry>();
                        struct Texts {
                            std::string unit, amount, period;
                        };
                        auto texts = std::make_shared<Texts>();
                        texts->period = contextFor().clock.todayDate().substr(0, 7);
                        std::vector<std::pair<std::string, std::string>> unitChoices;
                        for (const Row& u : *units)
                            unitChoices.emplace_back(u.text("id"), u.text("building_name") + " — " + u.text("unit_no"));
                        auto* dialog = showEditFormDialog<std::int64_t>(
                            caller, "فاتورة مرفق",
                            [entry, texts, unitChoices](std::function<void()>) {
                                return std::vector<QWidget*>{
                                    labelledAbove("الوحدة", boundChoices(unitChoices, texts->unit, false)),
                                    labelledAbove("المرفق", boundChoices(utilityKindLabels(), entry->kind)),
                                    boundTextField("رقم العداد", entry->meterNo),
                                    boundTextField("الفترة", texts->period),
                                    boundTextField("المبلغ", texts->amount, true),
                                    labelledAbove("على", boundChoices(chargeToLabels(), entry->chargeTo))};
                            },
                            [entry, texts, contextFor]() -> std::function<std::int64_t()> {
                                UtilityBillEntry bill = *entry;
                                bill.unitId = parseIntOrNull(texts->unit);
                                if (!bill.unitId) throw ValidationError("اختر الوحدة");
                                bill.period = trimmed(texts->period);
                                bill.amount = *amountOrRefusal(texts->amount);
                                return [context = contextFor(), bill] { return PropertyDialogActions::recordUtilityBill(context, bill); };
                            },
                            520, then);
                        finishFormDialog(dialog);
                    }));
}

void showAssociationChargesDialog(QWidget* from, PropertyContextSource contextFor, IdResult then) {
    QPointer<QWidget> caller(from);
    runWithFeedback(from, [context = contextFor()] { return PropertyDialogActions::buildings(context); }, {},
                    std::function<void(std::optional<Rows>)>([caller, contextFor, then](std::optional<Rows> buildings) {
                        if (!caller || !buildings) return;
                        struct Input {
                            std::string building, period, perUnit, perMetre;
                        };
                        auto input = std::make_shared<Input>();
                        input->period = associationPeriodFor(contextFor().clock.todayDate());
                        std::vector<std::pair<std::string, std::string>> choices;
                        for (const Row& b : *buildings) choices.emplace_back(b.text("id"), b.text("name"));
                        if (!choices.empty()) input->building = choices.front().first;
                        auto counts = std::make_shared<AssociationBillingResult>();
                        auto* dialog = showEditFormDialog<std::int64_t>(
                            caller, "رسوم جمعية الملاك",
                            [input, choices](std::function<void()>) {
                                auto* rule = new QLabel(trq("تُفوتر على المالك الأكبر حصة في كل وحدة، ومرة واحدة للفترة."));
                                rule->setWordWrap(true);
                                setTextTone(rule, Tone::muted);
                                return std::vector<QWidget*>{labelledAbove("المبنى", boundChoices(choices, input->building, false)),
                                                             boundTextField("الفترة", input->period),
                                                             boundTextField("للوحدة", input->perUnit, true),
                                                             boundTextField("أو للمتر المربع", input->perMetre, true), rule};
                            },
                            [input, contextFor, counts]() -> std::function<std::int64_t()> {
                                const std::optional<std::int64_t> building = parseIntOrNull(input->building);
                                if (!building) throw ValidationError("اختر المبنى");
                                const double perUnit = typedAmount(input->perUnit).value_or(0);
                                const double perMetre = typedAmount(input->perMetre).value_or(0);
                                return [context = contextFor(), building, perUnit, perMetre, period = input->period, counts] {
                                    *counts = PropertyDialogActions::billAssociationCharges(context, *building, period, perMetre, perUnit);
                                    return static_cast<std::int64_t>(counts->invoiced);
                                };
                            },
                            460, [caller, counts, then](std::optional<std::int64_t> invoiced) {
                                if (invoiced && caller)
                                    showToast(caller, tesvar::tr("فُوترت " + std::to_string(counts->invoiced) + " وحدة — وتُركت " +
                                                                 std::to_string(counts->skipped)));
                                if (then) then(invoiced);
                            });
                        finishFormDialog(dialog);
                    }));
}

EditFormDialog* showOwnerPayoutDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t ownerId, double proposed,
                                      IdResult then) {
    struct Input {
        std::string method = "bank", amount, reference;
    };
    auto input = std::make_shared<Input>();
    if (proposed > 0) input->amount = plainNumberText(roundToHalalas(proposed));
    const std::vector<std::pair<std::string, std::string>> methods{{"cash", "نقداً"}, {"card", "بطاقة"}, {"bank", "تحويل بنكي"}};
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "تحويل للمالك",
        [input, methods](std::function<void()>) {
            return std::vector<QWidget*>{labelledAbove("طريقة الدفع", boundChoices(methods, input->method)),
                                         boundTextField("المبلغ", input->amount, true), boundTextField("المرجع", input->reference)};
        },
        [input, ownerId, contextFor]() -> std::function<std::int64_t()> {
            const double amount = *amountOrRefusal(input->amount);
            return [context = contextFor(), ownerId, amount, method = input->method, reference = input->reference] {
                return PropertyDialogActions::recordOwnerPayout(context, ownerId, method, reference, amount);
            };
        },
        480, std::move(then));
    finishFormDialog(dialog, "تحويل");
    return dialog;
}

// ---- the screen ----

OwnersAssociationScreen::OwnersAssociationScreen(PropertyContextSource contextFor, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)) {
    setObjectName(QStringLiteral("OwnersAssociationScreen"));
    to_ = contextFor_().clock.todayDate();
    from_ = to_.substr(0, 8) + "01";
    auto* col = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    const char* titles[3] = {"كشف المالك", "جمعية الملاك", "المرافق"};
    for (int i = 0; i < 3; ++i) {
        auto* page = new QWidget;
        pages_[i] = new QVBoxLayout(page);
        tabs_->addTab(page, qs(tesvar::tr("property", titles[i])));
    }
    col->addWidget(tabs_);
}

void OwnersAssociationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    reload();
}

void OwnersAssociationScreen::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    QPointer<OwnersAssociationScreen> self(this);
    runWithFeedback(
        this, [context = contextFor_(), selected = selected_, from = from_, to = to_] { return loadOwnersScreen(context, selected, from, to); },
        {}, std::function<void(std::optional<OwnersScreenData>)>([self, ticket](std::optional<OwnersScreenData> data) {
            if (!self || !self->loads_.isLatest(ticket)) return;
            if (data) {
                self->data_ = std::move(*data);
                self->selected_ = self->data_.selectedOwner;
            }
            ++self->loadsShown_;
            self->redraw();
        }));
}

void OwnersAssociationScreen::selectOwner(std::int64_t ownerId) {
    selected_ = ownerId;
    reload();
}

void OwnersAssociationScreen::chooseRange(const std::string& from, const std::string& to) {
    if (!isIsoDate(from) || !isIsoDate(to)) {
        showToast(this, tesvar::tr("تاريخ غير صالح"), true);
        return;
    }
    from_ = from;
    to_ = to;
    reload();
}

void OwnersAssociationScreen::collect(std::int64_t chargeId) {
    QPointer<OwnersAssociationScreen> self(this);
    runAndReload(this, [context = contextFor_(), chargeId] { PropertyDialogActions::collectAssociationCharge(context, chargeId); },
                 "قُبض", [self] { self->reload(); });
}

void OwnersAssociationScreen::redraw() {
    const int tab = tabs_->currentIndex();
    for (QVBoxLayout* page : pages_) clearLayout(page);
    fillStatement(pages_[0]);
    fillAssociation(pages_[1]);
    fillUtilities(pages_[2]);
    tabs_->setCurrentIndex(tab);
}

void OwnersAssociationScreen::fillStatement(QVBoxLayout* page) {
    QPointer<OwnersAssociationScreen> self(this);
    const PropertyContext context = contextFor_();
    auto* bar = new QHBoxLayout;
    auto ownerText = std::make_shared<std::string>(selected_ ? std::to_string(*selected_) : "");
    std::vector<std::pair<std::string, std::string>> owners;
    for (const Row& o : data_.owners) owners.emplace_back(o.text("id"), o.text("name"));
    // The choice's callback holds the text it writes into, so the text lives as long as the drop-down.
    DropdownField* ownerChoice = boundChoices(owners, *ownerText, false, [self, ownerText] {
        if (const std::optional<std::int64_t> id = parseIntOrNull(*ownerText); id && self) self->selectOwner(*id);
    });
    bar->addWidget(labelledAbove("المالك", ownerChoice, 260));
    bar->addWidget(new DatePickButton("من", qs(from_), [self](QString day) {
        if (self) self->chooseRange(day.toStdString(), self->to_);
    }));
    bar->addWidget(new DatePickButton("إلى", qs(to_), [self](QString day) {
        if (self) self->chooseRange(self->from_, day.toStdString());
    }));
    bar->addStretch();
    if (context.allowed("property.owners")) {
        bar->addWidget(kitButton("مالك جديد", [this, self] {
            showOwnerDialog(this, contextFor_, std::nullopt, [self](std::optional<std::int64_t> id) {
                if (id && self) self->selectOwner(*id);
            });
        }));
        if (selected_ && data_.statement) {
            const std::int64_t owner = *selected_;
            const double proposed = data_.statement->remaining();
            bar->addWidget(kitButton("تحويل للمالك", [this, self, owner, proposed] {
                showOwnerPayoutDialog(this, contextFor_, owner, proposed, [self](std::optional<std::int64_t> id) {
                    if (!id || !self) return;
                    showToast(self, tesvar::tr("سُجّل التحويل"));
                    self->reload();
                });
            }, true));
        }
    }
    page->addLayout(bar);
    if (!data_.statement) {
        page->addWidget(new EmptyStateView("لا ملاك — أضف مالكاً واربطه بوحداته", "inbox"), 1);
        return;
    }
    const OwnerStatement& s = *data_.statement;
    const QString property = qs(moduleColorText(AppModule::property));
    const QString orange = QStringLiteral("#EF6C00"), green = QStringLiteral("#2E7D32"), blueGrey = QStringLiteral("#546E7A");
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(statementTile(tesvar::tr("المحصل (صافٍ)"), s.collectedNet(), property));
    tiles->addWidget(statementTile(tesvar::tr("إيراد الفندق"), s.hotelRevenue(), property));
    tiles->addWidget(statementTile(tesvar::tr("عمولة الإدارة ") + formatNumberTrimmed(s.mgmtFeeRate) + "%", s.managementFee(), orange));
    tiles->addWidget(statementTile(tesvar::tr("صيانة على المالك"), s.ownerMaintenance, orange));
    tiles->addWidget(statementTile(tesvar::tr("الصافي"), s.netDue(), green));
    tiles->addWidget(statementTile(tesvar::tr("المحوَّل"), s.transferred, blueGrey));
    tiles->addWidget(statementTile(tesvar::tr("المتبقي له"), s.remaining(), green));
    page->addLayout(tiles);
    std::vector<std::vector<std::string>> cells;
    for (const OwnerStatementLine& l : s.lines)
        cells.push_back({l.unitLabel, formatNumberTrimmed(l.share) + "%", formatAmount(l.invoiced), formatAmount(l.collected),
                         formatAmount(l.hotelRevenue), formatAmount(l.companyMaintenance)});
    page->addWidget(ownersTable({"الوحدة", "الحصة", "المفوتر", "المحصل", "إيراد الفندق", "صيانة المنشأة (للعلم)"}, cells), 1);
}

void OwnersAssociationScreen::fillAssociation(QVBoxLayout* page) {
    QPointer<OwnersAssociationScreen> self(this);
    const PropertyContext context = contextFor_();
    if (context.allowed("property.owners")) {
        auto* bar = new QHBoxLayout;
        QPushButton* add = kitButton("رسوم فترة", [this, self] {
            showAssociationChargesDialog(this, contextFor_, [self](std::optional<std::int64_t>) {
                if (self) self->reload();
            });
        }, true);
        add->setIcon(kitIcon("plus"));
        bar->addWidget(add);
        bar->addStretch();
        page->addLayout(bar);
    }
    if (data_.charges.empty()) {
        page->addWidget(new EmptyStateView("لا رسوم", "inbox"), 1);
        return;
    }
    const bool mayCollect = context.allowed("property.collect");
    std::vector<std::vector<std::string>> cells;
    for (const Row& c : data_.charges)
        cells.push_back({c.text("period"), c.text("building_name"), c.text("unit_no"), c.text("owner"), formatAmount(c["amount"]),
                         formatAmount(c["paid"])});
    page->addWidget(ownersTable({"الفترة", "المبنى", "الوحدة", "المالك", "الرسم", "المسدد"}, cells,
                                [this, mayCollect](std::size_t r) -> QWidget* {
                                    const Row& c = data_.charges[r];
                                    if (!mayCollect || !exceedsAmount(toDoubleOrZero(c["amount"]), toDoubleOrZero(c["paid"])))
                                        return new QWidget;
                                    const std::int64_t id = toIntOrZero(c["id"]);
                                    return ownersActionRow({kitButton("تحصيل", [this, id] { collect(id); })});
                                }),
                    1);
}

void OwnersAssociationScreen::fillUtilities(QVBoxLayout* page) {
    QPointer<OwnersAssociationScreen> self(this);
    if (contextFor_().allowed("property.collect")) {
        auto* bar = new QHBoxLayout;
        QPushButton* add = kitButton("فاتورة مرفق", [this, self] {
            showUtilityBillDialog(this, contextFor_, [self](std::optional<std::int64_t>) {
                if (self) self->reload();
            });
        }, true);
        add->setIcon(kitIcon("plus"));
        bar->addWidget(add);
        bar->addStretch();
        page->addLayout(bar);
    }
    if (data_.bills.empty()) {
        page->addWidget(new EmptyStateView("لا فواتير", "inbox"), 1);
        return;
    }
    std::vector<std::vector<std::string>> cells;
    for (const Row& b : data_.bills) {
        const std::string kind = labelOf(utilityKindLabels(), b.text("kind"));
        const std::string bearer = labelOf(chargeToLabels(), b.text("charge_to"));
        cells.push_back({b.text("period"), b.text("building_name"), b.text("unit_no"), kind.empty() ? "" : tesvar::tr(kind),
                         b.text("meter_no"), formatAmount(b["amount"]), bearer.empty() ? "" : tesvar::tr(bearer)});
    }
    page->addWidget(ownersTable({"الفترة", "المبنى", "الوحدة", "المرفق", "العداد", "المبلغ", "على"}, cells), 1);
}

}  // namespace tesvar
