/*
 * Draws the run panel and the table of executed orders from ProductionOrdersState. The dropdowns
 * and the runs field write straight into the state as they change, without a redraw, so running an
 * order reads the state and not the widgets. refresh() clears and rebuilds the whole screen after
 * the load and after a run; the run button goes through a queued call because that redraw removes
 * it. A toast is shown and then cleared before the redraw, so it appears once.
 */
#include "inventory/screens/production_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Dropdown values travel as QVariant and the state's ids as integers. An empty optional stays
// empty in both directions, so "nothing chosen" does not turn into id 0.
std::optional<std::int64_t> idOf(const std::optional<QVariant>& v) {
    if (!v) return std::nullopt;
    return v->toLongLong();
}

std::optional<QVariant> valueOf(const std::optional<std::int64_t>& id) {
    if (!id) return std::nullopt;
    // The cast gives the same variant type as the dropdown entries below, so a stored id can be
    // matched with its entry.
    return QVariant(static_cast<qlonglong>(*id));
}

}  // namespace

ProductionOrdersScreen::ProductionOrdersScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                               std::optional<std::int64_t> userId, QColor accent, QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(context), userId), accent_(accent) {
    host_ = new QVBoxLayout(this);
    // Draws the state as it is before loading; the load itself is queued until the constructor has
    // returned, and is dropped if the screen is destroyed first.
    refresh();
    QMetaObject::invokeMethod(this, [this] {
        state_.load();
        if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
        state_.clearToast();
        refresh();
    }, Qt::QueuedConnection);
}

// Returns true without a question when there is nothing to lose. An unset askLeave is an empty
// function and tests as false, which leads to the real dialog.
bool ProductionOrdersScreen::confirmLeave() {
    if (!state_.hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

void ProductionOrdersScreen::runProductionFromScreen() {
    // Clearing first means that a toast found after run() comes from this run and not from an
    // earlier step.
    state_.clearToast();
    state_.run();
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    state_.clearToast();
    refresh();
}

// Input survives the rebuild because each field is filled from the state it writes to: the runs
// text exactly as typed, and the dropdowns from their stored ids.
void ProductionOrdersScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    host_->addWidget(new HintNote(state_.hint(), accent_));

    auto* panel = new QWidget;
    auto* flow = new FlowLayout(panel);
    std::vector<DropdownField::Item> boms;
    for (const auto& b : state_.boms()) boms.push_back({QVariant(static_cast<qlonglong>(b.id.value_or(0))), qs(tesvar::tr(ProductionOrdersState::bomCaption(b)))});
    // The choice is stored without a refresh(), so the panel's other fields keep their focus and
    // cursor.
    auto* bom = new DropdownField(boms, valueOf(state_.bomId), [this](std::optional<QVariant> v) { state_.bomId = idOf(v); },
                                  "اختر نموذج التصنيع");
    bom->setObjectName(QStringLiteral("bom"));
    bom->setMinimumWidth(220);
    flow->addWidget(new LabeledField("النموذج", bom, 70, "الوصفة التي ستُنفَّذ. تُكتب مرة في «نماذج التصنيع»."));
    // The text is kept as typed, even when it is unfinished or not a number; nothing is parsed in
    // the view.
    auto* runs = new AppTextField(AppTextFieldOptions{
        .numeric = true, .onChanged = [this](const QString& t) { state_.runsText = t.toStdString(); }});
    runs->setObjectName(QStringLiteral("runs"));
    runs->setText(qs(state_.runsText));
    runs->setFixedWidth(90);
    flow->addWidget(new LabeledField("الكمية", runs, 60, "عدد مرات تنفيذ الوصفة لا عدد القطع. وصفة تُخرج ١٠ قطع وكميتها ٥ ← ٥٠ قطعة."));
    // One list feeds both warehouse fields, so the same warehouse can be chosen for materials and
    // for the product.
    std::vector<DropdownField::Item> warehouses;
    for (const auto& w : state_.warehouses()) warehouses.push_back({QVariant(static_cast<qlonglong>(w.integer("id"))), qs(tesvar::tr(w.text("name")))});
    auto* material = new DropdownField(warehouses, valueOf(state_.materialWarehouseId),
                                       [this](std::optional<QVariant> v) { state_.materialWarehouseId = idOf(v); });
    material->setObjectName(QStringLiteral("materialWarehouse"));
    material->setMinimumWidth(180);
    flow->addWidget(new LabeledField("مستودع المواد", material, 100, "من هنا تُصرف الخامات. إن لم يكفِ رصيدها رُفض التنفيذ وسُمّيت المادة الناقصة."));
    auto* production = new DropdownField(warehouses, valueOf(state_.productionWarehouseId),
                                         [this](std::optional<QVariant> v) { state_.productionWarehouseId = idOf(v); });
    production->setObjectName(QStringLiteral("productionWarehouse"));
    production->setMinimumWidth(180);
    flow->addWidget(new LabeledField("مستودع الإنتاج", production, 100, "هنا ينزل المنتج التام بتكلفته المحتسبة. يجوز أن يكون المستودع نفسه."));
    // Without cost centres the field is left out, and costCenterId keeps the value it already has.
    if (!state_.costCenters().empty()) {
        std::vector<DropdownField::Item> centers;
        for (const auto& c : state_.costCenters()) centers.push_back({QVariant(static_cast<qlonglong>(c.id.value_or(0))), qs(tesvar::tr(c.name))});
        auto* center = new DropdownField(centers, valueOf(state_.costCenterId),
                                         [this](std::optional<QVariant> v) { state_.costCenterId = idOf(v); });
        center->setObjectName(QStringLiteral("costCenter"));
        flow->addWidget(new LabeledField("مركز الكلفة", center, 90));
    }
    auto* run = new QPushButton(kitIcon("building-factory", QColor(Qt::white)), trq("تنفيذ الأمر"));
    run->setObjectName(QStringLiteral("run"));
    run->setStyleSheet(QStringLiteral("background: %1; color: white; padding: 6px 14px;").arg(accent_.name()));
    // Read once per drawing; a change of running() shows on the button at the next refresh().
    run->setEnabled(!state_.running());
    connect(run, &QPushButton::clicked, this, [this] {
        // Queued because runProductionFromScreen() ends in refresh(), which clears the button
        // while its clicked signal would still be running.
        QMetaObject::invokeMethod(this, [this] { runProductionFromScreen(); }, Qt::QueuedConnection);
    });
    flow->addWidget(run);
    host_->addWidget(new SectionCard("تنفيذ أمر تشغيل", panel, accent_));

    QWidget* orders;
    if (state_.orders().empty()) {
        orders = new EmptyStateView("لا توجد أوامر تشغيل");
    } else {
        std::vector<std::vector<QWidget*>> rows;
        // A null model or item name is drawn as an empty cell instead of being passed to the
        // translation.
        for (const Row& o : state_.orders()) {
            rows.push_back({kitLabel(LabelRole::rowText, qs(o.text("doc_no"))),
                            kitLabel(LabelRole::rowText, qs(o.text("doc_date"))),
                            kitLabel(LabelRole::rowText, qs(o["bom_name"].isNull() ? "" : tesvar::tr(o.text("bom_name")))),
                            kitLabel(LabelRole::rowText, qs(o["item_name"].isNull() ? "" : tesvar::tr(o.text("item_name")))),
                            kitLabel(LabelRole::rowText, qs(formatNumberTrimmed(o["qty"].loose()))),
                            kitLabel(LabelRole::rowText, qs(formatAmount(o["material_cost"].loose()))),
                            kitLabel(LabelRole::rowText, qs(formatAmount(o["expense_cost"].loose()))),
                            kitLabel(LabelRole::boldRowText, qs(formatAmount(o["total_cost"].loose()))),
                            kitLabel(LabelRole::boldRowText, qs(formatAmount(o["unit_cost"].loose())), accent_)});
        }
        // The nine titles, the nine cells built per row and the nine weights go by position, so
        // adding or moving a column means changing all three lists. The weights add up to 100,
        // which makes them easy to read as percentages.
        auto* table = new WeightedTable({"الرقم", "التاريخ", "النموذج", "المنتج", "الكمية", "تكلفة المواد", "النفقات", "الإجمالي",
                                         "تكلفة الوحدة"},
                                        std::move(rows), accent_, {}, {8, 10, 16, 16, 8, 11, 10, 11, 10});
        table->setObjectName(QStringLiteral("orders"));
        orders = table;
    }
    // The stretch of 1 gives the orders the spare height, while the run panel above keeps its own
    // size.
    host_->addWidget(new SectionCard("أوامر التشغيل المنفّذة", orders, accent_), 1);
}

}  // namespace tesvar
