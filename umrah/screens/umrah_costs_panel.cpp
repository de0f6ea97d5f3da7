/*
 * Lists the costs booked on one departure and takes new ones through a dialog. reload() fetches
 * the departure and its costs, keeps them in the panel and has redraw() build the title and rows
 * from them; a finished cost dialog leads back to reload(). The panel does not close itself: it
 * emits closeRequested, which showTripCostsDialog ties to its dialog.
 */
#include "umrah/screens/umrah_costs_panel.h"

#include "umrah/journey/journey_screen_state.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/button_text.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"
#include "umrah/costs/umrah_cost_service.h"
#include "umrah/screens/umrah_widgets.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

// The panel loads as soon as it is built, without waiting to be shown. The header's text is a
// start value that redraw() replaces after the first answer.
UmrahCostsPanel::UmrahCostsPanel(UmrahContextSource contextFor, std::int64_t departureId, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), departureId_(departureId) {
    setObjectName(QStringLiteral("UmrahCostsPanel"));
    auto* col = new QVBoxLayout(this);
    auto* add = iconTextButton("تكلفة", "plus", [this] { showNewCostDialog(); });
    add->setObjectName(QStringLiteral("newCost"));
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(kitIcon("x"));
    close->setToolTip(trq("إغلاق"));
    connect(close, &QToolButton::clicked, this, [this] { emit closeRequested(); });
    header_ = new PageHeaderBar("تكاليف الرحلة ", {add, close}, umrahColor());
    col->addWidget(header_);
    auto* page = new QWidget;
    list_ = new QVBoxLayout(page);
    col->addWidget(new ScrollArea(page), 1);
    reload();
}

QLabel* UmrahCostsPanel::titleLabel() const { return header_->titleLabel(); }

// The context is asked for anew at each load. When a second reload begins before the first has
// answered, the first answer no longer has the latest ticket and is dropped, so older rows cannot
// replace newer ones.
void UmrahCostsPanel::reload() {
    const LatestLoad::Ticket ticket = loads_.begin();
    runWithFeedback(this, [context = contextFor_(), id = departureId_] { return UmrahCostsScreenState::load(context, id); }, {},
                    std::function<void(std::optional<UmrahCostsLoad>)>([this, ticket](std::optional<UmrahCostsLoad> load) {
        if (!loads_.isLatest(ticket)) return;
        // A load without a result leaves the former departure and rows in place. It still counts
        // as shown and redraws, so loadsShown_ tells how many current loads have ended, not how
        // many succeeded.
        if (load) {
            departure_ = load->departure;
            rows_ = std::move(load->costs);
        }
        ++loadsShown_;
        redraw();
    }));
}

void UmrahCostsPanel::redraw() {
    header_->titleLabel()->setText(qs(UmrahCostsScreenState::titleText({departure_, rows_})));
    clearLayout(list_);
    if (rows_.empty()) list_->addWidget(new EmptyStateView("لا تكاليف مسجلة"));
    for (const Row& r : rows_) {
        auto* amount = new QLabel(qs(formatAmount(r.number("amount"))));
        setTextTone(amount, Tone::normal, true);
        list_->addWidget(tapListRow("receipt", umrahColor(), costRowTitle(r), costRowSubtitle(r), {amount}));
    }
    list_->addStretch();
}

EditFormDialog* UmrahCostsPanel::showNewCostDialog() {
    // Shared by the function that builds the fields and the one that prepares the save. The fields
    // are built again after a supplier is picked, so the entries have to live outside the widgets
    // or they would be lost.
    auto input = std::make_shared<UmrahCostInput>();
    auto* dialog = showEditFormDialog<std::int64_t>(
        this, "تكلفة جديدة",
        [this, input](std::function<void()> rebuild) {
            // The caption is settled when the button is built, which is why a new choice shows
            // only after a rebuild.
            auto* supplier = new QPushButton(kitIcon("building-store"),
                                             input->supplier ? literalButtonText(qs(tesvar::tr("المورد: ") + input->supplierName))
                                                             : trq("المورد (لتصدر فاتورة مشتريات)"));
            supplier->setObjectName(QStringLiteral("supplier"));
            supplier->setFixedWidth(270);
            QObject::connect(supplier, &QPushButton::clicked, supplier, [this, supplier, input, rebuild] {
                const PickResult<Row> pick = pickUmrahPartner(supplier, contextFor_, true);
                // Closing the picker without a choice clears the supplier, as the form has always done.
                input->supplier = pick.kind == PickKind::chosen && pick.value ? textToIntOrNull((*pick.value)["id"]) : std::nullopt;
                // The name follows the id: a picked row whose id does not read as a number gives
                // no supplier and so no name either. Testing the id first also makes sure that
                // pick.value is filled before it is read.
                input->supplierName = input->supplier ? pick.value->text("name") : std::string();
                // Comes last, once id and name are both stored, because the new fields are built
                // from them.
                rebuild();
            });
            return std::vector<QWidget*>{boundChoiceField("النوع", umrahChoices(umrahCostKinds()), input->kind, 200), supplier,
                                         boundTextField("البيان", input->description, false, 480),
                                         boundTextField("المبلغ قبل الضريبة", input->amount, true, 200),
                                         boundTextField("الضريبة %", input->vat, true, 120)};
        },
        [this, input]() -> std::function<std::int64_t()> {
            // Prepares the job at the moment of saving. It gets its own copy of the input, so
            // edits made while it runs do not reach it.
            return [context = contextFor_(), id = departureId_, in = *input] { return UmrahCostsScreenState::save(context, id, in); };
        },
        560, std::function<void(std::optional<std::int64_t>)>([guard = QPointer<UmrahCostsPanel>(this)](std::optional<std::int64_t>) {
            // The id is ignored, so the list is read again however the dialog reports its end. The
            // guard covers a panel that has gone in the meantime.
            if (guard) guard->reload();
        }));
    dialog->setObjectName(QStringLiteral("newCostDialog"));
    dialog->saveButton()->setText(trq("حفظ"));
    dialog->cancelButton()->setText(trq("إلغاء"));
    return dialog;
}

// The dialog owns the panel and deletes itself on closing, panel included, so the returned pointer
// is good only while it is open. The panel's close button ends it through accept().
QDialog* showTripCostsDialog(QWidget* view, UmrahContextSource contextFor, std::int64_t departureId) {
    auto* dialog = new QDialog(view ? view->window() : nullptr);
    dialog->setObjectName(QStringLiteral("tripCostsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->resize(760, 560);
    auto* col = new QVBoxLayout(dialog);
    auto* panel = new UmrahCostsPanel(std::move(contextFor), departureId, dialog);
    col->addWidget(panel);
    QObject::connect(panel, &UmrahCostsPanel::closeRequested, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}

}  // namespace tesvar
