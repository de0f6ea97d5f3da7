/*
 * Builds the property rent screens, the lease card and their entry forms. A screen loads its
 * tables through reload on a worker, then clears its column and draws it anew, so what must
 * outlast a redraw lives in members or shared state. The forms share one pattern: an input object
 * held by shared_ptr, a builder that binds fields to it, and a reader that copies the values into
 * a closure doing the write. A saved id comes back through an IdResult callback, which closes the
 * card or reloads the screen. The screens' callbacks watch them through QPointer, since a load or
 * form can finish late.
 */
#include "property/screens/rent_screens.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QShowEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "accounting/payments/payment_methods.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "property/boards/property_forms.h"
#include "property/screens/rent_reminders.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/dates/dates.h"
#include "accounting/common/amounts.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/edit_form_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

// Pairs of method code and shown title. The forms bind the code, so the code and not the title is
// what reaches the payment and refund calls.
std::vector<std::pair<std::string, std::string>> boxMethods() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* m : {"cash", "card", "transfer", "check"}) out.emplace_back(m, builtInPaymentMethodTitle(m));
    return out;
}

// A table of text cells with an optional last column of row actions; "لا بيانات بعد" when it has no row.
QWidget* rentTable(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& cells,
                   const std::function<QWidget*(std::size_t row)>& actions = {}) {
    // With no rows the result is a QLabel, not a QTableWidget, which is why the return type is
    // QWidget and a caller wanting the grid has to cast and test it.
    if (cells.empty()) {
        auto* none = new QLabel(trq("لا بيانات بعد"));
        none->setObjectName(QStringLiteral("empty"));
        none->setAlignment(Qt::AlignCenter);
        setTextTone(none, Tone::muted);
        return none;
    }
    const int extra = actions ? 1 : 0;
    auto* table = new QTableWidget(static_cast<int>(cells.size()), static_cast<int>(headers.size()) + extra);
    table->setObjectName(QStringLiteral("rows"));
    QStringList captions;
    // Headings are translated here under "property", while cells are printed as given. Callers
    // therefore pass cell text already translated and formatted, in the order of the headings.
    for (const std::string& h : headers) captions << qs(tesvar::tr("property", h));
    if (actions) captions << QString();
    table->setHorizontalHeaderLabels(captions);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    int actionsWidth = 0;
    // The actions callback runs once for each row, in order, before this function returns. Row r
    // of the table is cells[r], so a caller that built its cells from a list in order may use r as
    // the index into that list, and may capture by reference what lives until the call is over.
    for (std::size_t r = 0; r < cells.size(); ++r) {
        for (std::size_t c = 0; c < cells[r].size(); ++c)
            table->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(qs(cells[r][c])));
        if (!actions) continue;
        QWidget* buttons = actions(r);
        // The returned pointer is used at once, so a row without actions must give an empty widget
        // and not null. An empty QWidget hints a width of -1, which leaves the maximum as it was.
        actionsWidth = std::max(actionsWidth, buttons->sizeHint().width());
        table->setCellWidget(static_cast<int>(r), static_cast<int>(headers.size()), buttons);
    }
    table->horizontalHeader()->setMinimumSectionSize(48);
    table->resizeColumnsToContents();
    // Comes after resizeColumnsToContents, which would otherwise set this width again. The widest
    // row of buttons decides: hints of 150 and 210 give a column of 218.
    if (actions) table->setColumnWidth(static_cast<int>(headers.size()), actionsWidth + 8);
    table->horizontalHeader()->setStretchLastSection(false);
    // Column 1 takes the spare width, so callers put their longest text there. With a single
    // heading, section 1 would be the actions column or would not exist, hence the test.
    if (headers.size() > 1) table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(40);
    return table;
}

// The layout hands the buttons to the box as children, so they live and die with the row. The
// stretch at the end keeps them together at its start when the cell is wider than they need.
QWidget* rentActionRow(std::vector<QPushButton*> buttons) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 2, 2, 2);
    for (QPushButton* b : buttons) row->addWidget(b);
    row->addStretch();
    return box;
}

std::string statusText(const std::string& status) {
    static const std::map<std::string, std::string> labels{
        {"active", "ساري"},     {"renewed", "مجدد"},   {"terminated", "منتهٍ بالإخلاء"}, {"cancelled", "أُلغي قبل بدئه"}, {"ended", "منتهٍ"},
        {"due", "مستحق"},       {"invoiced", "مفوتر"}, {"partial", "مدفوع جزئياً"},     {"paid", "مدفوع"},
        {"open", "مفتوح"},      {"assigned", "مسند"},  {"closed", "مغلق"}, {"done", "منجز"},             {"cancelled", "ملغى"}};
    const auto it = labels.find(status);
    // A code without a label is shown as it stands instead of as a blank cell. The static map
    // keeps the source words and the translation is made at each call, so the map itself does not
    // fix a language.
    return it == labels.end() ? status : tesvar::tr(it->second);
}

// Wraps a reload callback for the forms. It runs only when an id came back, the screen still
// exists and a callback was given; the QPointer turns null when the widget is destroyed, so a form
// that outlives its screen does nothing.
IdResult reloadOn(QPointer<QWidget> screen, std::function<void()> changed) {
    return [screen, changed = std::move(changed)](std::optional<std::int64_t> id) {
        if (id && screen && changed) changed();
    };
}

}  // namespace

// ---- dialogs ----

EditFormDialog* showPaymentEntryDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, bool deposit,
                                       double proposed, IdResult then) {
    // Shared by the two closures below, both of which outlive this function. The builder binds the
    // fields to it and the reader takes the values from it.
    auto input = std::make_shared<PaymentEntry>();
    // The proposed sum is only a starting text: 1500 fills the field with it, and the user may
    // type another. Zero or less leaves the field as a new PaymentEntry has it.
    if (proposed > 0) input->amount = plainNumberText(proposed);
    const auto methods = boxMethods();
    // The heading is worked out once, while the builder closure is made, so the dialog opens with
    // it and a rebuild of the fields does not ask for it again.
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, deposit ? "استلام التأمين" : "تحصيل إيجار",
        [input, methods, deposit, heading = RentScreenActions::paymentHeading(contextFor(), leaseId, deposit)](std::function<void()>) {
            std::vector<QWidget*> fields;
            // The tenant and the instalment the money is for, above what is typed.
            if (!heading.empty()) {
                auto* who = new QLabel(trq(heading));
                who->setObjectName(QStringLiteral("payment-heading"));
                who->setWordWrap(true);
                fields.push_back(who);
            }
            fields.push_back(labelledAbove("طريقة الدفع", boundChoices(methods, input->method)));
            fields.push_back(boundTextField("المبلغ", input->amount, true));
            // A deposit has no reference field, so for one the reference passed to takePayment is
            // whatever a new PaymentEntry holds.
            if (!deposit) fields.push_back(boundTextField("المرجع", input->reference));
            return fields;
        },
        [input, leaseId, deposit, contextFor]() -> std::function<std::int64_t()> {
            // The amount is read in the outer closure, before there is any write to run. The
            // closure it returns owns copies of the context, method and reference, so it no longer
            // looks at the form, and edits made after this point cannot change what is written.
            const double amount = readPaymentEntry(*input);
            return [context = contextFor(), leaseId, deposit, amount, method = input->method, reference = input->reference] {
                return RentScreenActions::takePayment(context, leaseId, deposit, method, reference, amount);
            };
        },
        480, std::move(then));
    finishFormDialog(dialog, deposit ? "استلام" : "تحصيل");
    return dialog;
}

// Ends a lease on a date that starts as today by the context's clock and can be typed over. The
// date is trimmed before it is passed on, while the reason goes as typed.
EditFormDialog* showTerminateLeaseDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, IdResult then) {
    struct Input {
        std::string date, reason;
    };
    auto input = std::make_shared<Input>();
    input->date = contextFor().clock.todayDate();
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "إنهاء العقد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("تاريخ الإخلاء", input->date), boundTextField("السبب", input->reason)};
        },
        [input, leaseId, contextFor]() -> std::function<std::int64_t()> {
            return [context = contextFor(), leaseId, date = trimmed(input->date), reason = input->reason] {
                RentScreenActions::terminateLease(context, leaseId, date, reason);
                // The call's own result is not used, so the lease id is handed back as the value
                // the int64 form needs. The callers' IdResult takes any id as a sign that
                // something was saved and ignores its value.
                return leaseId;
            };
        },
        480, std::move(then));
    finishFormDialog(dialog, "إنهاء");
    return dialog;
}

namespace {

// The form itself, opened once the choices are known. A unit passed in is written as text because
// the choice lists are keyed by id text, so it is chosen from the start when the list holds it.
EditFormDialog* openMaintenanceRequestDialog(QWidget* from, PropertyContextSource contextFor, std::optional<std::int64_t> unitId,
                                             const MaintenanceRequestChoices& choices, IdResult then) {
    struct Input {
        std::string unit, building, category, technician, description, priority = "normal";
    };
    auto input = std::make_shared<Input>();
    if (unitId) input->unit = std::to_string(*unitId);
    using Choices = std::vector<std::pair<std::string, std::string>>;
    // The rows are copied into plain pairs that the builder closure then captures by value, so the
    // choices reference need not outlive this call.
    Choices units{{"", ""}}, buildings{{"", ""}}, technicians{{"", ""}}, categories{{"", ""}};
    for (const Row& u : choices.units) units.emplace_back(u.text("id"), u.text("building_name") + " — " + u.text("unit_no"));
    for (const Row& b : choices.buildings) buildings.emplace_back(b.text("id"), b.text("name"));
    for (const Row& t : choices.technicians) technicians.emplace_back(t.text("id"), t.text("name"));
    // Code and caption are the same word here, so the request carries the Arabic word itself as
    // its category. Changing a word in this list changes what new requests are filed under.
    for (const char* c : {"كهرباء", "سباكة", "تكييف", "نجارة", "دهان", "أجهزة", "نظافة", "مصاعد", "أخرى"}) categories.emplace_back(c, c);
    const Choices priorities{{"low", "منخفضة"}, {"normal", "عادية"}, {"high", "عالية"}, {"urgent", "عاجلة"}};
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "طلب صيانة",
        [input, units, buildings, technicians, categories, priorities](std::function<void()>) {
            return std::vector<QWidget*>{labelledAbove("الوحدة", boundChoices(units, input->unit, false)),
                                         labelledAbove("أو المبنى كله", boundChoices(buildings, input->building, false)),
                                         labelledAbove("التصنيف", boundChoices(categories, input->category)),
                                         labelledAbove("الأولوية", boundChoices(priorities, input->priority)),
                                         labelledAbove("الفني", boundChoices(technicians, input->technician, false)),
                                         boundTextField("وصف العطل", input->description, false, 480)};
        },
        [input, contextFor]() -> std::function<std::int64_t()> {
            NewMaintenanceRequest request;
            // The unit has precedence: with unit 12 and building 3 both chosen, the request
            // carries unit 12 and the building field is not read. Building 3 counts only when the
            // unit field gives no number.
            request.unitId = parseIntOrNull(input->unit);
            // The whole building only when no unit is chosen.
            if (!request.unitId) request.buildingId = parseIntOrNull(input->building);
            request.technicianId = parseIntOrNull(input->technician);
            request.description = input->description;
            request.priority = input->priority;
            // Set only when one was chosen, so otherwise the request keeps its own initial
            // category.
            if (!input->category.empty()) request.category = input->category;
            return [context = contextFor(), request] { return RentScreenActions::createRequest(context, request); };
        },
        560, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

}  // namespace

void showMaintenanceRequestDialog(QWidget* from, PropertyContextSource contextFor, std::optional<std::int64_t> unitId,
                                             IdResult then) {
    // The choices are read first on a worker; the dialog opens only while its caller is still shown.
    QPointer<QWidget> caller(from);
    // The context is taken here, before the work starts, so the worker does not call back into
    // contextFor. When the read brings no choices, no form opens and the then callback is not run.
    runWithFeedback(from, [context = contextFor()] { return RentScreenActions::requestChoices(context); }, {},
                    std::function<void(std::optional<MaintenanceRequestChoices>)>([caller, contextFor, unitId, then](std::optional<MaintenanceRequestChoices> choices) {
                        // Being alive is not enough: a screen hidden by a change of tab still
                        // exists, and a form for it would pop up over whatever the user has moved
                        // on to.
                        if (choices && caller && caller->isVisible())
                            openMaintenanceRequestDialog(caller, contextFor, unitId, *choices, then);
                    }));
}

// Closes a maintenance request with its cost, who bears it and how it is paid. The caller says
// whether the request has a technician, because the form does not read the request itself, and an
// empty request number only shortens the title.
EditFormDialog* showCloseRequestDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t requestId, IdResult then,
                                       const std::string& requestNo, bool hasTechnician) {
    // Because the fields are bound to this object and not the other way round, a cost already
    // typed is still there when the fields are built again.
    auto input = std::make_shared<MaintenanceClosing>();
    input->hasTechnician = hasTechnician;
    const std::vector<std::pair<std::string, std::string>> bearers{
        {"company", "على المنشأة"}, {"tenant", "على المستأجر"}, {"owner", "على المالك"}};
    const auto methods = boxMethods();
    const std::string title = requestNo.empty() ? std::string("إغلاق طلب الصيانة") : "إغلاق الطلب " + requestNo;
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, title,
        [input, bearers, methods](std::function<void()> rebuild) {
            // The technician's account is offered only where it can be used: a box ticked on a cost the tenant
            // or the owners bear, or on a request without technician, was a payment that never left the box.
            std::vector<QWidget*> fields{labelledAbove("تُحمَّل", boundChoices(bearers, input->chargeTo, true, rebuild)),
                                         boundTextField("التكلفة", input->cost, true),
                                         labelledAbove("الدفع", boundChoices(methods, input->method))};
            // The bearer choice above is given the rebuild callback, so a change of bearer runs
            // this builder again and the check box comes or goes with it.
            if (input->offersTechnicianAccount())
                fields.push_back(boundCheck("آجلاً على حساب الفني", input->onTechnicianAccount));
            return fields;
        },
        [input, requestId, contextFor]() -> std::function<std::int64_t()> {
            // The whole input is copied beside the parsed cost, so closeRequest gets the choices
            // and the number as they stood at the same moment.
            const double cost = readMaintenanceClosing(*input);
            return [context = contextFor(), requestId, cost, closing = *input] {
                RentScreenActions::closeRequest(context, requestId, closing, cost);
                return requestId;
            };
        },
        480, std::move(then));
    finishFormDialog(dialog, "إغلاق");
    return dialog;
}

// Pays a lease's deposit back. An untouched form submits cash with a deduction of 0, so the user
// types only when part of the deposit is kept.
EditFormDialog* showRefundDepositDialog(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, IdResult then) {
    struct Input {
        std::string method = "cash", deduction = "0", reason;
    };
    auto input = std::make_shared<Input>();
    const auto methods = boxMethods();
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "رد التأمين",
        [input, methods](std::function<void()>) {
            return std::vector<QWidget*>{labelledAbove("طريقة الدفع", boundChoices(methods, input->method)),
                                         boundTextField("الخصم من التأمين", input->deduction, true), boundTextField("السبب", input->reason)};
        },
        [input, leaseId, contextFor]() -> std::function<std::int64_t()> {
            const double deduction = readAmountField("الخصم من التأمين", input->deduction);
            return [context = contextFor(), leaseId, deduction, input = *input] {
                // Method and reason are both strings, so swapping them would still compile. The
                // order here is method, then reason, then the parsed deduction.
                RentScreenActions::refundDeposit(context, leaseId, input.method, input.reason, deduction);
                return leaseId;
            };
        },
        480, std::move(then));
    finishFormDialog(dialog, "رد");
    return dialog;
}

// Renews from the lease row it is given. The rent starts at the present figure while the new end
// date and the number start blank. Only the id and rent are taken from the row, both before the
// dialog is made, so the reference may end with the call.
EditFormDialog* showRenewLeaseDialog(QWidget* from, PropertyContextSource contextFor, const Row& lease, IdResult then) {
    struct Input {
        std::string end, rent, ejar;
    };
    auto input = std::make_shared<Input>();
    input->rent = plainNumberText(lease.number("rent"));
    const std::int64_t leaseId = lease.integer("id");
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "تجديد العقد",
        [input](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("نهاية العقد", input->end), boundTextField("الإيجار السنوي", input->rent, true),
                                         boundTextField("رقم إيجار", input->ejar)};
        },
        [input, leaseId, contextFor]() -> std::function<std::int64_t()> {
            const double rent = readAmountField("الإيجار السنوي", input->rent);
            return [context = contextFor(), leaseId, rent, input = *input] {
                // The number comes before the end date here, although the form shows the end date
                // first. Both are strings, so only this order keeps them apart.
                return RentScreenActions::renewLease(context, leaseId, input.ejar, input.end, rent);
            };
        },
        480, std::move(then));
    finishFormDialog(dialog, "تجديد");
    return dialog;
}

// ---- the lease card ----

std::function<QWidget*(const std::string&, std::int64_t)>& propertyCrmFileButton() {
    // One slot for the whole program, returned by reference so that other code can assign the
    // maker of the button. It is empty until then, so it must be tested before it is called; the
    // lease card calls it with "tenant" and the partner's id.
    static std::function<QWidget*(const std::string&, std::int64_t)> button;
    return button;
}

// Loads a lease on a worker and opens its card. The changed callback is for a save made from the
// card, and closed for the card going away, saved or not. If the load fails, or the caller is
// hidden or gone when it ends, there is no card and neither callback runs.
void showLeaseCard(QWidget* from, PropertyContextSource contextFor, std::int64_t leaseId, std::function<void()> changed,
                   std::function<void()> closed) {
    QPointer<QWidget> caller(from);
    runWithFeedback(from, [context = contextFor(), leaseId] {
        std::optional<LeaseCardData> data = loadLeaseCard(context, leaseId);
        // A missing lease is thrown rather than returned as an empty result, so it takes the same
        // path as other load errors and the code after it can count on a full card.
        if (!data) throw ValidationError("العقد غير موجود");
        return *data;
    }, {},
                    std::function<void(std::optional<LeaseCardData>)>(
                        [caller, contextFor, changed, closed](std::optional<LeaseCardData> data) {
                            if (!data || !caller || !caller->isVisible()) return;
                            QDialog* card = openLeaseCard(caller, contextFor, *data, changed);
                            // The card is the connection's context, so the link goes with it. A
                            // save closes the card before it calls changed, so on a save closed
                            // runs first.
                            if (closed) QObject::connect(card, &QDialog::finished, card, [closed](int) { closed(); });
                        }));
}

// Builds the card from data already read and shows it. What the buttons need later is copied into
// their closures, so the data may go once this returns.
QDialog* openLeaseCard(QWidget* from, PropertyContextSource contextFor, const LeaseCardData& data, std::function<void()> changed) {
    const Row& lease = data.lease;
    const std::int64_t leaseId = lease.integer("id");
    // The parent is the window and not the screen, so the card is not destroyed with the screen
    // that opened it. That is why the screens' changed callbacks test a QPointer first.
    auto* card = new QDialog(from ? from->window() : nullptr);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setObjectName(QStringLiteral("lease-card"));
    card->setWindowTitle(trq("ملف العقد") + QStringLiteral(" ") + qs(lease.text("lease_no")));
    auto* col = new QVBoxLayout(card);
    auto* title = new QLabel(qs(lease.text("lease_no")) + QStringLiteral(" — ") + qs(lease.text("tenant")));
    setTextRole(title, TextRole::title);
    QWidget* crm = nullptr;
    // The button needs both a tenant with a real partner id and a maker that has been assigned.
    // The maker may still return null, and the title then stands alone in the column.
    if (const std::int64_t tenant = lease.integer("tenant_partner_id"); tenant > 0 && propertyCrmFileButton())
        crm = propertyCrmFileButton()("tenant", tenant);
    if (crm) {
        auto* head = new QHBoxLayout;
        head->addWidget(title, 1);
        head->addWidget(crm);
        col->addLayout(head);
    } else {
        col->addWidget(title);
    }
    // The last day and the status come from leaseLastDay and leaseShownStatus, not straight from
    // the row. The list of leases uses the same two, so card and list agree on a lease.
    auto* subtitle = new QLabel(qs(lease.text("building_name")) + trq(" — وحدة ") + qs(lease.text("unit_no")) + QStringLiteral(" · ") +
                                qs(isolateLeftToRight(lease.text("start_date"))) + QStringLiteral(" ← ") +
                                qs(isolateLeftToRight(leaseLastDay(lease))) +
                                QStringLiteral(" · ") + qs(statusText(leaseShownStatus(lease))));
    setTextTone(subtitle, Tone::muted);
    col->addWidget(subtitle);
    auto* figures = new QLabel(trq(kAnnualRentCaption) + QStringLiteral(": ") + qs(formatAmount(lease["rent"])) +
                               QStringLiteral("   ") + trq("التأمين المدفوع") + QStringLiteral(": ") +
                               qs(formatAmount(lease["deposit_paid"])) + QStringLiteral("   ") + trq(kOwedCaption) +
                               QStringLiteral(": ") + qs(formatAmount(data.open)));
    figures->setObjectName(QStringLiteral("figures"));
    col->addWidget(figures);

    std::vector<std::vector<std::string>> cells;
    // Rent and services are shown as one sum with the tax apart from it: an amount of 5000 with
    // services of 250 reads 5250, whatever the tax column says.
    for (const Row& s : data.schedule)
        cells.push_back({s.text("no"), s.text("due_date"), formatAmount(s.number("amount") + s.number("services")),
                         formatAmount(s["vat"]), formatAmount(s["paid"]), s.text("doc_no"), statusText(s.text("status"))});
    col->addWidget(rentTable({"القسط", "الاستحقاق", kInstalmentAmountCaption, "الضريبة", "المدفوع", "الفاتورة", "الحالة"}, cells), 1);

    // Which actions appear is decided in one place from the card data and the context. The code
    // below only follows the flags and tests no permission itself.
    const LeaseCardButtons offered = leaseCardButtons(data, contextFor());
    // The card deletes itself when closed, and a form opened from it reports back later, so
    // afterSave must be able to find it gone.
    QPointer<QDialog> self(card);
    auto afterSave = [self, changed](std::optional<std::int64_t> id) {
        // No id means nothing was saved, so the card stays open with its figures still right.
        // After a save they are out of date, which is why the card closes before the screen behind
        // it is told to reload.
        if (!id) return;
        if (self) self->close();  // the card reads afresh when opened again
        if (changed) changed();
    };
    // The click handlers may hold the card as a plain pointer, since the buttons are its children
    // and cannot be clicked after it is gone.
    std::vector<QPushButton*> buttons;
    if (offered.collect) {
        // Copied out first because the handler runs long after this function, when data may no
        // longer exist.
        const double proposed = data.proposed;
        buttons.push_back(kitButton("تحصيل", [card, contextFor, leaseId, proposed, afterSave] {
            showPaymentEntryDialog(card, contextFor, leaseId, false, proposed, afterSave);
        }, true));
    }
    // The same form as for rent, with the deposit flag set and the deposit still owed as the
    // proposed sum.
    if (offered.receiveDeposit)
        buttons.push_back(kitButton("استلام التأمين", [card, contextFor, leaseId, owedDeposit = offered.owedDeposit, afterSave] {
            showPaymentEntryDialog(card, contextFor, leaseId, true, owedDeposit, afterSave);
        }));
    if (offered.refundDeposit)
        buttons.push_back(kitButton("رد التأمين", [card, contextFor, leaseId, afterSave] {
            showRefundDepositDialog(card, contextFor, leaseId, afterSave);
        }));
    // Although lease is a reference here, capturing it by value copies the whole row, so the
    // renewal form can read the rent and id at the click.
    if (offered.renew)
        buttons.push_back(kitButton("تجديد", [card, contextFor, lease, afterSave] {
            showRenewLeaseDialog(card, contextFor, lease, afterSave);
        }));
    if (offered.terminate)
        buttons.push_back(kitButton("إنهاء العقد", [card, contextFor, leaseId, afterSave] {
            showTerminateLeaseDialog(card, contextFor, leaseId, afterSave);
        }));
    if (offered.maintenance) {
        const std::int64_t unitId = offered.unitId;
        buttons.push_back(kitButton("طلب صيانة", [card, contextFor, unitId, afterSave] {
            showMaintenanceRequestDialog(card, contextFor, unitId, afterSave);
        }));
    }
    // Closes without calling changed, so looking at a card does not make the screen load again.
    buttons.push_back(kitButton("إغلاق", [card] { card->close(); }));
    col->addWidget(rentActionRow(std::move(buttons)));
    card->resize(760, 520);
    // Unlike exec, open returns at once with the card on screen. That lets showLeaseCard connect
    // to its finished signal after this function has returned.
    card->open();
    return card;
}

// ---- the screens ----

PropertyListScreen::PropertyListScreen(const char* name, PropertyContextSource contextFor, RowsLoader loader, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), loader_(std::move(loader)) {
    // Nothing is loaded here. The first load waits for the show event, which leaves a derived
    // class time to set its loader in its own constructor body, as the collection and maintenance
    // screens do.
    setObjectName(QString::fromLatin1(name));
    column_ = new QVBoxLayout(this);
}

void PropertyListScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown again when its tab is chosen after work in another screen: what it lists may have changed, so it
    // reads it afresh (a window brought back from the task bar shows what it had).
    if (shownOnce_ && event->spontaneous()) return;
    // Until this is set, a show loads whatever caused it, so a screen cannot stay blank because
    // its first show came from the window system.
    shownOnce_ = true;
    reload();
}

// Reads the tables on a worker and redraws the screen. Showing the screen, changing a filter and
// saving a form all come through here, so several loads may be under way at once.
void PropertyListScreen::reload() {
    // Each load takes a ticket and only the latest may draw. If the user asks for one day and then
    // another, and the first answer comes last, it is dropped instead of replacing the newer list.
    const LatestLoad::Ticket ticket = loads_.begin();
    QPointer<PropertyListScreen> self(this);
    // The query reads only the context and the loader, never the screen, which may be gone when it ends.
    auto loader = [load = loader_, context = contextFor_()] { return load(context); };
    runWithFeedback(this, loader, {}, std::function<void(std::optional<std::vector<Rows>>)>([self, ticket](std::optional<std::vector<Rows>> rows) {
        if (!self || !self->loads_.isLatest(ticket)) return;
        // A failed load leaves the tables as they were, and the screen is drawn again from them.
        // After a good one, rows_ is a copy of the first table, the one the screens list; the
        // others stay in tables_.
        if (rows) {
            self->tables_ = std::move(*rows);
            self->rows_ = self->tables_.empty() ? Rows() : self->tables_.front();
        }
        // Counts failed loads too, since it is raised whenever the latest load is drawn, with or
        // without new rows.
        ++self->loadsShown_;
        // The old widgets go before draw adds new ones, or each reload would stack another copy
        // below the last. No pointer to a drawn widget may be kept across this step.
        clearLayout(self->column_);
        self->draw(self->column_);
    }));
}

LeasesScreen::LeasesScreen(PropertyContextSource contextFor, QWidget* parent)
    : PropertyListScreen("LeasesScreen", std::move(contextFor), &RentScreenActions::loadLeases, parent) {}

// Lists the leases, each with a button for its card. The new lease button is left out, not greyed,
// for a user without the permission, which is asked again at each draw.
void LeasesScreen::draw(QVBoxLayout* column) {
    QPointer<PropertyListScreen> self(this);
    auto changed = [self] {
        if (self) self->reload();
    };
    if (contextFor_().allowed("property.leases")) {
        auto* bar = new QHBoxLayout;
        bar->addWidget(kitButton("عقد جديد", [this, changed] {
            showNewLeaseDialog(this, contextFor_, std::nullopt, reloadOn(this, changed));
        }, true));
        bar->addStretch();
        column->addLayout(bar);
    }
    std::vector<std::vector<std::string>> cells;
    for (const Row& l : rows_)
        cells.push_back({l.text("lease_no"), l.text("tenant"), l.text("building_name") + " / " + l.text("unit_no"),
                         l.text("start_date"), leaseLastDay(l), formatAmount(l["rent"]), statusText(leaseShownStatus(l))});
    column->addWidget(rentTable({"العقد", "المستأجر", "الوحدة", "البداية", "النهاية", kAnnualRentCaption, "الحالة"}, cells,
                                [this, changed](std::size_t r) {
                                    // The id is read while the table is built and copied into the
                                    // click handler. Reading rows_[r] at the click could hit
                                    // another lease, as a reload may have put new rows in place.
                                    const std::int64_t id = rows_[r].integer("id");
                                    return rentActionRow({kitButton("ملف العقد", [this, id, changed] {
                                        showLeaseCard(this, contextFor_, id, changed);
                                    })});
                                }),
                      1);
}

// The context source is copied to the base and not moved, because the next initializer still calls
// it to learn today's date. The base gets an empty loader, which the body then replaces. Without
// an outbox passed in, the default one is opened when first asked for, not here.
RentCollectionScreen::RentCollectionScreen(PropertyContextSource contextFor, std::function<bool()> whatsAppOn,
                                           std::function<WhatsAppOutbox&()> outbox, QWidget* parent)
    : PropertyListScreen("RentCollectionScreen", contextFor, {}, parent),
      dues_(std::make_shared<RentDuesState>(contextFor().clock.todayDate())),
      whatsAppOn_(std::move(whatsAppOn)),
      outbox_(outbox ? std::move(outbox) : std::function<WhatsAppOutbox&()>([]() -> WhatsAppOutbox& { return openWhatsAppOutbox(); })) {
    // The day is shared with the loader, which runs on a worker over a copy of it taken at each load.
    setLoader([dues = dues_](const PropertyContext& context) { return std::vector<Rows>{RentDuesState::load(context, dues->upToDate())}; });
}

void RentCollectionScreen::chooseUpToDate(const std::string& text) {
    if (!dues_->chooseUpToDate(text)) {
        // Written as tesvar::tr because inside a QObject class a plain tr would find QObject::tr
        // and not this program's translation. A refused day leaves the drawn list alone and starts
        // no load.
        showToast(this, tesvar::tr(RentDuesState::kInvalidDay), true);
        return;
    }
    reload();
}

void RentCollectionScreen::invoiceAllDue() {
    QPointer<RentCollectionScreen> self(this);
    // The work closure returns nothing, so the count travels through this shared integer to the
    // closure that shows the message. The day is copied as well, so a new choice made during the
    // run does not affect it.
    auto found = std::make_shared<int>(0);
    runAndReload(this, [context = contextFor_(), day = dues_->upToDate(), found] { *found = RentDuesState::invoiceAllDue(context, day); }, {},
                 [self, found] {
                     showToast(self, RentDuesState::invoicedText(*found));
                     self->reload();
                 });
}

// Builds the reminders, asks, then queues them. A confirm function, when given, is asked with the
// count in place of the dialog on screen, and a false from either stops before anything is queued.
void RentCollectionScreen::sendReminders(std::function<bool(int)> confirm) {
    QPointer<RentCollectionScreen> self(this);
    const PropertyContext context = contextFor_();
    // The reminders are built for today, not for the day chosen on the screen: moving that day a
    // month ahead lengthens the list and what is invoiced, but not the reminders.
    runWithFeedback(this, [context] { return buildRentReminders(context, context.clock.todayDate()); }, {},
                    std::function<void(std::optional<std::vector<RentReminder>>)>(
                        [self, context, confirm](std::optional<std::vector<RentReminder>> reminders) {
                            if (!self || !self->isVisible() || !reminders) return;
                            if (reminders->empty()) {
                                showToast(self, tesvar::tr("لا تنبيهات اليوم"));
                                return;
                            }
                            // Taken before the list is moved into the work closure further down,
                            // after which it must not be read.
                            const int count = static_cast<int>(reminders->size());
                            const bool yes = confirm ? confirm(count)
                                                     : confirmDialog(self, tesvar::tr("إضافة ") + std::to_string(count) +
                                                                               tesvar::tr(" رسالة إلى صندوق واتساب؟"));
                            // The screen is tested a second time because the question waits for
                            // the user, and the screen may be closed in the meantime.
                            if (!yes || !self) return;
                            auto result = std::make_shared<RemindersQueued>();
                            // The closure takes the function that gives the outbox, not the outbox
                            // itself, so it is asked for only once the user has said yes and the
                            // work runs.
                            runAndReload(self, [context, outbox = self->outbox_, list = std::move(*reminders), result] {
                                *result = queueRentReminders(context, outbox(), list);
                            }, {}, [self, result] {
                                std::string text = tesvar::tr("أُضيفت إلى صندوق واتساب");
                                // Numbers left out are named only when there are some. Of 10
                                // reminders with 3 opted out, the message adds the 3; it gives no
                                // figure for the 7 that went to the outbox.
                                if (result->optedOut > 0)
                                    text += " — " + tesvar::tr("تُرك ") + std::to_string(result->optedOut) + tesvar::tr(" رقماً طلب عدم المراسلة");
                                showToast(self, text);
                                self->reload();
                            });
                        }));
}

void RentCollectionScreen::draw(QVBoxLayout* column) {
    QPointer<PropertyListScreen> self(this);
    auto changed = [self] {
        if (self) self->reload();
    };
    const double total = RentDuesState::total(rows_);
    auto* bar = new QHBoxLayout;
    auto* day = new AppTextField(AppTextFieldOptions{.hint = "yyyy-MM-dd", .onSubmitted = [this](const QString& text) {
                                                         chooseUpToDate(text.toStdString());
                                                     }});
    day->setObjectName(QStringLiteral("up-to"));
    // The field is made anew at each draw, so its text is put back from the shared day. Text that
    // was typed but not submitted is lost when the screen reloads.
    day->setText(qs(dues_->upToDate()));
    day->setFixedWidth(140);
    bar->addWidget(labelledAbove("المستحق حتى", day, 160));
    // Each row's due holds its VAT, so their total does.
    auto* sum = new QLabel(trq("الإجمالي (شامل الضريبة)") + QStringLiteral(": ") + qs(formatAmount(total)));
    sum->setObjectName(QStringLiteral("total"));
    setTextRole(sum, TextRole::title);
    setTextTone(sum, Tone::danger);
    bar->addWidget(sum);
    bar->addStretch();
    // One permission with two effects: the buttons in the bar are left out without it, while the
    // collect button on each row stays in place but disabled.
    const bool collect = contextFor_().allowed("property.collect");
    if (collect) bar->addWidget(kitButton("فوترة كل المستحق", [this] { invoiceAllDue(); }));
    // The function is tested before it is called, since a screen may be made without one; the
    // button is then left out.
    if (collect && whatsAppOn_ && whatsAppOn_()) bar->addWidget(kitButton("تنبيهات واتساب", [this] { sendReminders(); }));
    column->addLayout(bar);
    // The bar is already in the column at this point, so a user who meets an empty list can still
    // choose a later day.
    if (rows_.empty()) {
        column->addWidget(new EmptyStateView("لا متأخرات", "inbox"), 1);
        return;
    }
    const std::string today = contextFor_().clock.todayDate();
    std::vector<std::vector<std::string>> cells;
    for (const Row& r : rows_)
        cells.push_back({r.text("due_date"), r.text("tenant"), r.text("tenant_mobile"), r.text("building_name"), r.text("unit_no"),
                         r.text("lease_no"), r.text("no"), formatAmount(r["due"])});
    // The due date has to stay the first heading and the first cell, because the loop below
    // colours column 0 and relies on grid row r being rows_[r].
    QWidget* table = rentTable({"الاستحقاق", "المستأجر", "الجوال", "المبنى", "الوحدة", "العقد", "الدفعة", kOwedCaption}, cells,
                               [this, changed, collect](std::size_t r) {
                                   const std::int64_t leaseId = rows_[r].integer("lease_id");
                                   // What the row still owes becomes the proposed sum in the
                                   // payment form, so collecting a due of 1150 in full needs no
                                   // typing.
                                   const double due = rows_[r].number("due");
                                   QPushButton* pay = kitButton("تحصيل", [this, leaseId, due, changed] {
                                       showPaymentEntryDialog(this, contextFor_, leaseId, false, due, reloadOn(this, changed));
                                   }, true);
                                   pay->setEnabled(collect);
                                   return rentActionRow({pay, kitButton("العقد", [this, leaseId, changed] {
                                                             showLeaseCard(this, contextFor_, leaseId, changed);
                                                         })});
                               });
    // An instalment already past its day shows its date in red.
    if (auto* grid = qobject_cast<QTableWidget*>(table))
        for (std::size_t r = 0; r < rows_.size(); ++r)
            if (RentDuesState::overdue(rows_[r], today)) grid->item(static_cast<int>(r), 0)->setForeground(QColor(QStringLiteral("#C62828")));
    column->addWidget(table, 1);
}

// The loader shares the state object with the screen, so a status chosen later is seen by the next
// load without setting a new loader.
PropertyMaintenanceScreen::PropertyMaintenanceScreen(PropertyContextSource contextFor, QWidget* parent)
    : PropertyListScreen("PropertyMaintenanceScreen", std::move(contextFor), {}, parent) {
    setLoader([state = state_](const PropertyContext& context) { return MaintenanceScreenState::load(context, state->status()); });
}

void PropertyMaintenanceScreen::chooseStatus(std::optional<std::string> status) {
    // The state changes before the reload, as the loader asks it for the status. In the other
    // order the load could still read the old one.
    state_->chooseStatus(std::move(status));
    reload();
}

// Runs straight from a menu entry, with no form in between. The ids and the context are copied
// into the work closure, so it does not touch the screen.
void PropertyMaintenanceScreen::assign(std::int64_t requestId, std::int64_t technicianId) {
    QPointer<PropertyListScreen> self(this);
    runAndReload(this, [context = contextFor_(), requestId, technicianId] {
        MaintenanceScreenState::assign(context, requestId, technicianId);
    }, {}, [self] { self->reload(); });
}

void PropertyMaintenanceScreen::cancel(std::int64_t requestId) {
    QPointer<PropertyListScreen> self(this);
    runAndReload(this, [context = contextFor_(), requestId] { MaintenanceScreenState::cancel(context, requestId); }, {},
                 [self] { self->reload(); });
}

void PropertyMaintenanceScreen::runDuePlans() {
    QPointer<PropertyListScreen> self(this);
    // Holds the number of requests opened by the run, written by the work closure and read by the
    // message after it.
    auto opened = std::make_shared<int>(0);
    runAndReload(this, [context = contextFor_(), opened] {
        *opened = MaintenanceScreenState::runDuePlans(context);
    }, {}, [self, opened] {
        showToast(self, MaintenanceScreenState::plansRunText(*opened));
        self->reload();
    });
}

void PropertyMaintenanceScreen::deactivatePlan(std::int64_t planId) {
    QPointer<PropertyListScreen> self(this);
    runAndReload(this, [context = contextFor_(), planId] { MaintenanceScreenState::deactivatePlan(context, planId); }, {},
                 [self] { self->reload(); });
}

// Draws two tabs, the requests and the periodic plans, both from the same load. An action on
// either one reloads and redraws both.
void PropertyMaintenanceScreen::draw(QVBoxLayout* column) {
    QPointer<PropertyListScreen> self(this);
    auto changed = [self] {
        if (self) self->reload();
    };
    const bool allowed = contextFor_().allowed("property.maintenance");
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("tabs"));
    column->addWidget(tabs, 1);

    // Requests.
    auto* requestsPage = new QWidget;
    auto* requests = new QVBoxLayout(requestsPage);
    auto* bar = new QHBoxLayout;
    if (allowed)
        bar->addWidget(kitButton("طلب صيانة", [this, changed] {
            showMaintenanceRequestDialog(this, contextFor_, std::nullopt, reloadOn(this, changed));
        }, true));
    for (const MaintenanceChip& chip : state_->chips()) {
        // A copy for the click handler, so the handler does not depend on the chip, which is gone
        // when the loop moves on. An empty code becomes nullopt, meaning no status is chosen.
        const std::string c = chip.code;
        bar->addWidget(choiceChip(chip.label, chip.chosen,
                                    [this, c] { chooseStatus(c.empty() ? std::nullopt : std::optional<std::string>(c)); }));
    }
    bar->addStretch();
    requests->addLayout(bar);
    // The position of each table is a contract with MaintenanceScreenState::load: the first holds
    // the requests, table(2) the technicians and table(3) the buildings. Changing the order there
    // breaks this function without a compile error.
    const Rows& technicians = table(2);
    static const std::map<std::string, std::string> priorities{{"low", "منخفضة"}, {"normal", "عادية"}, {"high", "عالية"}, {"urgent", "عاجلة"}};
    static const std::map<std::string, std::string> bearers{{"company", "على المنشأة"}, {"tenant", "على المستأجر"}, {"owner", "على المالك"}};
    auto label = [](const std::map<std::string, std::string>& table, const std::string& code) {
        const auto it = table.find(code);
        return it == table.end() ? code : tesvar::tr(it->second);
    };
    if (rows_.empty()) {
        requests->addWidget(new EmptyStateView("لا طلبات", "inbox"), 1);
    } else {
        std::vector<std::vector<std::string>> cells;
        for (const Row& r : rows_) {
            // Only the parts that have text are joined, with a dash between them: building A and
            // unit 5 without a room give "A — وحدة 5", and a request for a whole building shows
            // just its name.
            std::vector<std::string> place;
            if (!r.text("building_name").empty()) place.push_back(r.text("building_name"));
            if (!r.text("unit_no").empty()) place.push_back(tesvar::tr("وحدة ") + r.text("unit_no"));
            if (!r.text("room_no").empty()) place.push_back(tesvar::tr("غرفة ") + r.text("room_no"));
            std::string where;
            for (const std::string& p : place) where += (where.empty() ? "" : " — ") + p;
            // Keeps the date of a timestamp: "2024-05-01T09:30" becomes "2024-05-01". Without a T,
            // find gives npos and the whole text is kept.
            const std::string opened = r.text("opened_at").substr(0, r.text("opened_at").find('T'));
            // The cost and its bearer are printed together and only for a finished request. For
            // the others the cell is blank, so a zero is not read as a cost.
            const bool done = MaintenanceScreenState::done(r);
            cells.push_back({r.text("req_no"), opened, where, r.text("category"), label(priorities, r.text("priority")),
                             r.text("description"), r.text("technician"), statusText(r.text("status")),
                             done ? formatAmount(r["cost"]) + " " + label(bearers, r.text("charge_to")) : std::string()});
        }
        // Technicians may be captured by reference because rentTable calls this closure only while
        // it builds the table. The click handlers inside outlive that, so they copy the ids they
        // need.
        requests->addWidget(rentTable({"الرقم", "فُتح", "المكان", "التصنيف", "الأولوية", "الوصف", "الفني", "الحالة", "التكلفة"}, cells,
                                      [this, changed, allowed, &technicians](std::size_t r) -> QWidget* {
                                          const std::int64_t id = rows_[r].integer("id");
                                          if (!allowed || !MaintenanceScreenState::takesActions(rows_[r])) return new QWidget;
                                          QPushButton* assignButton = kitButton("إسناد", {});
                                          // The button owns the menu, so both go at the next
                                          // redraw. Each entry assigns its technician as soon as
                                          // it is chosen.
                                          auto* menu = new QMenu(assignButton);
                                          for (const Row& t : technicians) {
                                              const std::int64_t technician = t.integer("id");
                                              menu->addAction(qs(t.text("name")), assignButton, [this, id, technician] { assign(id, technician); });
                                          }
                                          assignButton->setMenu(menu);
                                          // With no technicians the menu would open empty, so the
                                          // button is disabled instead.
                                          assignButton->setEnabled(!technicians.empty());
                                          // The request number and whether a technician is set are
                                          // taken from the row now, for the closing form's title
                                          // and its technician account option.
                                          return rentActionRow({assignButton, kitButton("إغلاق", [this, id, changed, no = rows_[r].text("req_no"),
                                                                                  withTechnician = !rows_[r]["technician_id"].isNull()] {
                                                                    showCloseRequestDialog(this, contextFor_, id, reloadOn(this, changed), no,
                                                                                           withTechnician);
                                                                }),
                                                                kitButton("إلغاء", [this, id] { cancel(id); })});
                                      }),
                            1);
    }
    tabs->addTab(requestsPage, qs(tesvar::tr("property", "الطلبات")));

    // Plans.
    auto* plansPage = new QWidget;
    auto* plansColumn = new QVBoxLayout(plansPage);
    auto* plansBar = new QHBoxLayout;
    if (allowed) {
        plansBar->addWidget(kitButton("صيانة دورية", [this, changed] {
            // The tables are read at the click, so the form offers the latest buildings and
            // technicians loaded. Buildings come first in the call, though their table has the
            // higher number.
            showMaintenancePlanDialog(this, contextFor_, table(3), table(2), reloadOn(this, changed));
        }, true));
        plansBar->addWidget(kitButton("إنشاء ما حان", [this] { runDuePlans(); }));
    }
    plansBar->addStretch();
    plansColumn->addLayout(plansBar);
    std::vector<std::vector<std::string>> planCells;
    // Trimming removes the space left over when a plan has a building but no unit. The rows follow
    // plans() in order, which lets the button below look up its plan by the same index.
    for (const Row& p : plans())
        planCells.push_back({p.text("title"), trimmed(p.text("building_name") + " " + p.text("unit_no")), p.text("every_days"),
                             p.text("next_date"), p.text("technician")});
    plansColumn->addWidget(rentTable({"العنوان", "المبنى / الوحدة", "كل (يوم)", "الموعد القادم", "الفني"}, planCells,
                                     [this, allowed](std::size_t r) -> QWidget* {
                                         if (!allowed) return new QWidget;
                                         const std::int64_t id = plans()[r].integer("id");
                                         return rentActionRow({kitButton("إيقاف", [this, id] { deactivatePlan(id); })});
                                     }),
                           1);
    tabs->addTab(plansPage, trq("الصيانة الدورية"));
    tabs->setCurrentIndex(tab_);
    // Connected last because adding the first tab to an empty QTabWidget already signals a change
    // to index 0. Heard earlier, that would overwrite tab_, and each redraw would send the user
    // back to the requests.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { tab_ = index; });
}

// Asks for a periodic maintenance plan, starting from 90 days and a first date of today. Both
// lists are copied into choices before the dialog is made, so the references need not last.
EditFormDialog* showMaintenancePlanDialog(QWidget* from, PropertyContextSource contextFor, const Rows& buildings,
                                          const Rows& technicians, IdResult then) {
    struct Input {
        std::string title, every = "90", building, technician, first;
    };
    auto input = std::make_shared<Input>();
    input->first = contextFor().clock.todayDate();
    std::vector<std::pair<std::string, std::string>> buildingChoices, technicianChoices{{"", ""}};
    for (const Row& b : buildings) buildingChoices.emplace_back(b.text("id"), b.text("name"));
    for (const Row& t : technicians) technicianChoices.emplace_back(t.text("id"), t.text("name"));
    // The first building is chosen in advance, as this list has no blank entry of its own. With no
    // buildings the field stays unset and addPlan is given no building.
    if (!buildingChoices.empty()) input->building = buildingChoices.front().first;
    auto* dialog = showEditFormDialog<std::int64_t>(
        from, "صيانة دورية",
        [input, buildingChoices, technicianChoices](std::function<void()>) {
            return std::vector<QWidget*>{boundTextField("العنوان (فحص المصاعد، تنظيف الخزانات...)", input->title, false, 480),
                                         labelledAbove("المبنى", boundChoices(buildingChoices, input->building, false)),
                                         boundTextField("كل كم يوم", input->every, true),
                                         boundTextField("الموعد الأول", input->first),
                                         labelledAbove("الفني", boundChoices(technicianChoices, input->technician, false))};
        },
        [input, contextFor]() -> std::function<std::int64_t()> {
            // Text that gives no number goes on as 0 days, while a building or technician that
            // gives none stays an empty optional.
            const std::int64_t every = parseIntOrNull(trimmed(input->every)).value_or(0);
            const std::optional<std::int64_t> building = parseIntOrNull(input->building);
            const std::optional<std::int64_t> technician = parseIntOrNull(input->technician);
            return [context = contextFor(), input = *input, every, building, technician] {
                return RentScreenActions::addPlan(context, input.title, building, every, input.first, technician);
            };
        },
        560, std::move(then));
    finishFormDialog(dialog);
    return dialog;
}

// ----- the home's quick actions

bool runPropertyQuickAction(QWidget* from, PropertyContextSource contextFor, const std::string& label,
                            std::function<void()> reload) {
    // Returns true when a form was asked for, not when something was saved. False means either
    // that the label is not one of these two or that the user lacks the permission. The context is
    // taken first because contextFor is moved away below.
    const PropertyContext context = contextFor();
    IdResult then = [reload](std::optional<std::int64_t> id) {
        if (id && reload) reload();
    };
    // The label is compared as the exact Arabic text, so the quick action must pass the
    // untranslated source words.
    if (label == "عقد إيجار") {
        if (!context.allowed("property.leases")) return false;
        showNewLeaseDialog(from, std::move(contextFor), std::nullopt, std::move(then));
        return true;
    }
    if (label == "طلب صيانة") {
        if (!context.allowed("property.maintenance")) return false;
        showMaintenanceRequestDialog(from, std::move(contextFor), std::nullopt, std::move(then));
        return true;
    }
    return false;
}

}  // namespace tesvar
