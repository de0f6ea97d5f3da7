/*
 * Builds the instalment windows: a payment dialog, the view of one plan, the form for a new plan,
 * and the lists of plans and of due instalments. Typed values and loaded rows live in form, plan
 * or state objects, and the redraw functions clear a layout and build it again from them. In both
 * lists reload() loads and then calls refresh(), while refresh() alone only redraws. Payments from
 * the plan view and the due list go through showCollectInstalmentDialog, and the caller then
 * fetches the data again. Clicks that open a payment, plan or new-plan dialog post the work to the
 * event queue, so the click handler returns first.
 */
#include "trade/screens/instalment_screens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "trade/partners/partner_service.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"
#include "ui/widgets/value_tiles.h"

namespace tesvar {

namespace {

// Secondary text, and the status text of an instalment that is neither settled nor late.
const QColor kGrey(0x75, 0x75, 0x75);

// A range of 0 to 0 puts QProgressBar in its busy mode, which shows activity without a percentage.
QWidget* progressView() {
    auto* p = new QProgressBar;
    p->setRange(0, 0);
    return p;
}

// The scroll area takes ownership of content. Without the resizable flag the content would keep
// its own size instead of following the width of the viewport.
QWidget* scrolled(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

// ---- collect dialog ----

bool showCollectInstalmentDialog(QWidget* context, InstalmentPlanService& service, const InstalmentViews& views,
                                 std::int64_t instalmentId, const std::string& title, double amount) {
    // The form is filled in advance with the amount passed in and today's date. The field handlers
    // below capture it by reference, so it has to be declared before the dialog and outlive it;
    // exec() blocks, which keeps both alive while the user types.
    CollectInstalmentForm form = collectInstalmentForm(amount, views.today());
    QDialog dialog(context);
    dialog.setWindowTitle(qs(title));
    auto* rows = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(qs(title));
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    rows->addWidget(heading);
    // The handlers copy the text into the form as typed. Nothing is parsed here; the form goes to
    // collectFromForm as it stands.
    auto* amountField = new AppTextField(AppTextFieldOptions{.numeric = true, .onChanged = [&form](const QString& t) {
        form.amount = t.toStdString();
    }});
    amountField->setObjectName(QStringLiteral("collect-amount"));
    amountField->setText(qs(form.amount));
    rows->addWidget(new LabeledField("المبلغ", amountField, 100));
    auto* dateField = new AppTextField(AppTextFieldOptions{.onChanged = [&form](const QString& t) { form.date = t.toStdString(); }});
    dateField->setText(qs(form.date));
    rows->addWidget(new LabeledField("التاريخ", dateField, 100));
    const std::vector<DropdownField::Item> methods = {{QStringLiteral("cash"), trq("نقداً")},
                                                      {QStringLiteral("bank"), trq("تحويل مصرفي")}};
    // The dropdown can report no choice at all, and that counts as "cash", the same value it
    // starts with.
    auto* method = new DropdownField(methods, QStringLiteral("cash"), [&form](std::optional<QVariant> v) {
        form.method = v ? v->toString().toStdString() : "cash";
    });
    rows->addWidget(new LabeledField("طريقة الدفع", method, 100));
    auto* note = new QLabel(trq("يُنشأ سند قبض: من حـ/ الصندوق أو المصرف إلى حـ/ الزبون."));
    note->setStyleSheet(QStringLiteral("color: grey; font-size: 11px;"));
    rows->addWidget(note);
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء", "تحصيل");
    setButtonRole(buttons.accept, ButtonRole::primary);
    rows->addLayout(buttons.layout);
    // Cancelling or closing the dialog returns false before the service is touched, so callers can
    // take true to mean that a payment was collected.
    if (dialog.exec() != QDialog::Accepted) return false;
    // collectFromForm may fill the toast whether or not it succeeds, so the toast is shown
    // independently of the result. It goes to the context widget because the dialog is already
    // closed by now; with a null context the message is dropped but the result is still returned.
    std::optional<InstalmentToast> toast;
    const bool collected = collectFromForm(service, instalmentId, form, views.userId, toast);
    if (toast && context) showToast(context, toast->text, toast->error);
    return collected;
}

// ---- plan view ----

InstalmentPlanDialog::InstalmentPlanDialog(InstalmentPlan plan, InstalmentViews views, QWidget* parent)
    : QDialog(parent), plan_(std::move(plan)), views_(std::move(views)) {
    // Only the content inside the scroll area is rebuilt later. The close button sits in the outer
    // layout and survives each rebuild. body_ has to be assigned before rebuild() runs, since that
    // function clears and fills it.
    setMinimumSize(640, 480);
    auto* outer = new QVBoxLayout(this);
    auto* content = new QWidget;
    body_ = new QVBoxLayout(content);
    outer->addWidget(scrolled(content), 1);
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close);
    rebuild();
}

// Created on first use and then kept for the life of the dialog. The service receives a raw
// gateway pointer, while views_ holds the handle it came from, so views_ must not be given another
// gateway once the service exists.
InstalmentPlanService& InstalmentPlanDialog::service() {
    if (!service_) service_.emplace(views_.gateway.get(), views_.context);
    return *service_;
}

// Draws everything from plan_ and keeps no widget from the previous pass, so after a change it is
// enough to replace plan_ and call this again. No pointer to a widget inside body_ may be kept
// across the call.
void InstalmentPlanDialog::rebuild() {
    clearLayout(body_);
    setWindowTitle(qs(tesvar::tr("جدول أقساط") + " — " + plan_.doc_no));
    auto* header = new QLabel(qs(tesvar::tr("جدول أقساط") + " — " + plan_.doc_no));
    header->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;").arg(views_.accent.name()));
    // The print button exists only when the owner supplied a print callback; otherwise the header
    // takes the row alone.
    if (views_.print) {
        auto* print = new QToolButton;
        print->setIcon(kitIcon("printer"));
        print->setToolTip(trq("طباعة"));
        connect(print, &QToolButton::clicked, this, [this] { printInstalmentSchedule(); });
        auto* top = new QHBoxLayout;
        top->addWidget(header, 1);
        top->addWidget(print);
        body_->addLayout(top);
    } else {
        body_->addWidget(header);
    }
    // The money summary: five tiles sharing the row equally, the plain figures in the instalments accent.
    auto* summary = new QWidget;
    summary->setObjectName(QStringLiteral("instalment-summary"));
    auto* line = new QHBoxLayout(summary);
    line->addWidget(new LabelValueTile("الإجمالي", formatAmount(plan_.total)));
    line->addWidget(new LabelValueTile("الدفعة المقدَّمة", formatAmount(plan_.down_payment)));
    line->addWidget(new LabelValueTile("المموَّل", formatAmount(plan_.financed())));
    line->addWidget(new LabelValueTile("المسدَّد", formatAmount(plan_.paid()), kPaidMarkColor));
    line->addWidget(new LabelValueTile("المتبقي", formatAmount(plan_.remaining()), kSoonMarkColor));
    body_->addWidget(summary);
    // Read once, so that the late test and the status text of each row are judged against the same
    // date even if midnight passes during the loop.
    const std::string today = views_.today();
    for (const Instalment& i : plan_.instalments) {
        auto* entry = new QFrame;
        entry->setObjectName(QStringLiteral("instalment-%1").arg(i.number));
        auto* row = new QHBoxLayout(entry);
        const bool late = i.late(today);
        // Settled is tested before late, so a paid instalment gets the paid colour whatever its
        // due date. This tone colours the status text; the badge below uses it only for settled or
        // late rows and shows a lighter accent for the others, where the text is grey.
        const QColor tone = i.settled() ? kPaidMarkColor : late ? kRemoveMarkColor : kGrey;
        auto* badge = new QLabel(QString::number(i.number));
        badge->setFixedSize(28, 28);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("border-radius: 14px; background: %1; color: white;")
                                 .arg((i.settled() || late ? tone : views_.accent.lighter(150)).name()));
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        first->addWidget(new QLabel(qs(tesvar::tr("الاستحقاق") + ": " + isolateLeftToRight(i.due_date))));
        first->addWidget(kitLabel(LabelRole::rowText, qs(tesvar::tr(i.statusLabel(today))), tone));
        first->addStretch();
        first->addWidget(kitLabel(LabelRole::boldRowText, qs(formatAmount(i.amount)), palette().color(QPalette::WindowText)));
        texts->addLayout(first);
        // Partial payments get this line too: with 50 paid of 200 the row shows the paid 50 here
        // and, while it is unsettled, still offers the collect button. The date is added only when
        // one is recorded.
        if (i.paid > 0) {
            std::string paid = tesvar::tr("المسدَّد") + ": " + formatAmount(i.paid);
            if (i.paid_date) paid += " · " + isolateLeftToRight(*i.paid_date);
            texts->addWidget(kitLabel(LabelRole::rowText, qs(paid), kGrey));
        }
        row->addLayout(texts, 1);
        if (i.settled()) {
            auto* check = new QLabel;
            check->setPixmap(kitIcon("check", kPaidMarkColor).pixmap(20, 20));
            row->addWidget(check);
        } else {
            auto* collect = new QPushButton(kitIcon("cash"), trq("تحصيل"));
            // The id, title and remaining amount are copied into the handler. The loop variable
            // refers into plan_.instalments, which is replaced after a payment, so a captured
            // reference would dangle.
            const std::int64_t id = i.id.value_or(0);
            const std::string title = tesvar::tr("قسط") + " " + std::to_string(i.number) + " — " + plan_.doc_no;
            const double left = i.remaining();
            // The work is queued because rebuild() clears the layout that holds this very button,
            // which must not happen while its clicked signal is still being delivered. With this
            // as the receiver, Qt drops the call if the dialog is destroyed first.
            connect(collect, &QPushButton::clicked, this, [this, id, title, left] {
                QMetaObject::invokeMethod(this, [this, id, title, left] {
                    try {
                        // A cancelled or refused payment leaves the view as it is. After a
                        // collected one the plan is read again rather than adjusted here, so paid,
                        // remaining and status come from the service; if it returns no plan, the
                        // old one stays on display. plan_.id must be set for this read.
                        if (!showCollectInstalmentDialog(this, service(), views_, id, title, left)) return;
                        if (auto fresh = service().getInstalmentPlan(*plan_.id)) plan_ = std::move(*fresh);
                    } catch (const std::exception& e) {
                        // The exception is caught here because it must not travel through Qt's
                        // event loop. The view is still rebuilt afterwards from whatever plan_
                        // holds.
                        showToast(this, e.what(), true);
                    }
                    rebuild();
                }, Qt::QueuedConnection);
            });
            row->addWidget(collect);
        }
        body_->addWidget(entry);
    }
    body_->addStretch();
}

void InstalmentPlanDialog::printInstalmentSchedule() {
    try {
        // A plan without a partner is printed with no partner row, and the lookup is skipped. The
        // callback is tested again because this method does not depend on the button having been
        // built. The last argument of the report is true when the interface language is "en".
        const std::optional<Row> partner = plan_.partner_id ? service().planPartnerForPrint(plan_) : std::nullopt;
        if (views_.print) views_.print(this, instalmentScheduleReport(plan_, partner, views_.today(), uiLanguage() == "en"));
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
}

// ---- new plan ----

NewInstalmentPlanDialog::NewInstalmentPlanDialog(InstalmentViews views, std::optional<std::int64_t> invoiceId,
                                                 std::optional<std::int64_t> partnerId,
                                                 std::optional<std::string> partnerName, std::optional<double> amount,
                                                 QWidget* parent)
    : QDialog(parent), views_(std::move(views)),
      state_([this]() -> InstalmentPlanService& { return service(); }, invoiceId, partnerId, partnerName, amount,
             views_.today()) {
    // state_ was given a lambda instead of a service, so the service is created when state_ first
    // asks for it. Today's date, by contrast, was passed as a value and stays the one from the
    // moment the dialog opened.
    setWindowTitle(trq("خطة تقسيط جديدة"));
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* header = new QLabel(trq("خطة تقسيط جديدة"));
    header->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;").arg(views_.accent.name()));
    outer->addWidget(header);
    // A partner handed in by the caller is looked up to take the id and name from its record. This
    // has to come before the label below, which reads state_.partnerLabel() once. If the lookup
    // finds nothing or throws, the dialog still opens with the values state_ was constructed with.
    if (partnerId) {
        try {
            PartnerService partners(views_.gateway.get(), views_.context);
            if (auto p = partners.getPartnerById(*partnerId)) {
                state_.chosenPartnerId = p->id;
                state_.chosenPartnerName = p->name;
            }
        } catch (const std::exception&) {
        }
    }
    auto* partnerRow = new QWidget;
    auto* pr = new QHBoxLayout(partnerRow);
    auto* partnerLabel = new QLabel(qs(tesvar::tr(state_.partnerLabel())));
    partnerLabel->setObjectName(QStringLiteral("partner"));
    pr->addWidget(new LabeledField("الزبون", partnerLabel, 110), 1);
    if (state_.offersPartnerPicker()) {
        auto* pick = new QPushButton(kitIcon("search"), trq("اختيار عميل"));
        connect(pick, &QPushButton::clicked, this, [this, partnerLabel] {
            SearchPickerOptions<Partner> o;
            o.title = "اختيار الزبون";
            o.accent = views_.accent;
            // The gateway handle and the context are copied into the search callback, so it does
            // not reach back into this dialog. A short-lived PartnerService is made for each
            // search, and the user's security level is passed along with the text.
            auto gateway = views_.gateway;
            auto context = views_.context;
            o.load = [gateway, context](const std::string& text) {
                return PartnerService(gateway.get(), context).searchPartners("customer", text, context.scopes.securityLevel, 50);
            };
            o.labelOf = [](const Partner& p) { return p.code + " - " + p.name; };
            o.subtitleOf = [](const Partner& p) { return p.mobile.value_or(""); };
            // Closing the picker without a choice keeps the earlier partner. The label is updated
            // by hand because nothing else in this dialog redraws it.
            if (auto chosen = showSearchPicker<Partner>(this, o)) {
                state_.chosenPartnerId = chosen->id;
                state_.chosenPartnerName = chosen->name;
                partnerLabel->setText(qs(chosen->name));
            }
        });
        pr->addWidget(pick);
    }
    outer->addWidget(partnerRow);
    // Builds a text field bound to one string of state_. The handler keeps the reference after the
    // constructor has ended, so target must be a member that lives as long as the dialog, never a
    // local. Each edit redraws the preview, so the schedule follows the typing.
    auto field = [this](std::string& target, bool numeric, bool enabled, const char* name) {
        auto* f = new AppTextField(AppTextFieldOptions{.numeric = numeric, .enabled = enabled,
                                                       .onChanged = [this, &target](const QString& t) {
                                                           target = t.toStdString();
                                                           refreshPreview();
                                                       }});
        f->setObjectName(QString::fromLatin1(name));
        f->setText(qs(target));
        return f;
    };
    auto pair = [](QWidget* a, QWidget* b) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a, 1);
        h->addWidget(b, 1);
        return w;
    };
    // state_ decides whether the total may be edited; the other fields in this form are open in
    // each case.
    outer->addWidget(pair(new LabeledField("الإجمالي", field(state_.total, true, state_.totalEditable(), "total"), 110),
                          new LabeledField("الدفعة المقدَّمة", field(state_.downPayment, true, true, "down"), 110)));
    outer->addWidget(pair(new LabeledField("عدد الأقساط", field(state_.count, true, true, "count"), 110),
                          new LabeledField("كل (شهر)", field(state_.everyMonths, true, true, "months"), 110)));
    // The note is stored without a preview redraw, unlike the fields made by the helper above,
    // because the preview does not show it.
    auto* note = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.note = t.toStdString(); }});
    outer->addWidget(pair(new LabeledField("أول استحقاق", field(state_.firstDue, false, true, "first"), 110),
                          new LabeledField("ملاحظة", note, 110)));
    auto* previewBox = new QWidget;
    preview_ = new QVBoxLayout(previewBox);
    outer->addWidget(scrolled(previewBox), 1);
    auto* footer = new QHBoxLayout;
    financed_ = new QLabel;
    financed_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    footer->addWidget(financed_);
    footer->addStretch();
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    save_ = new QPushButton(kitIcon("device-floppy"), trq("حفظ الخطة"));
    save_->setObjectName(QStringLiteral("save"));
    setButtonRole(save_, ButtonRole::primary);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    footer->addWidget(save_);
    outer->addLayout(footer);
    // The first preview is drawn last, since it needs both preview_ and financed_ to exist.
    refreshPreview();
}

InstalmentPlanService& NewInstalmentPlanDialog::service() {
    if (!service_) service_.emplace(views_.gateway.get(), views_.context);
    return *service_;
}

// Redraws the proposed schedule from the values typed so far; nothing is stored. An empty schedule
// shows a hint in place of rows, and the financed amount is refreshed in both cases, so it never
// lags behind the fields.
void NewInstalmentPlanDialog::refreshPreview() {
    clearLayout(preview_);
    const auto schedule = state_.previewInstalmentSchedule();
    if (schedule.empty()) {
        preview_->addWidget(new QLabel(trq("أدخل المبلغ وعدد الأقساط لعرض الجدول")));
    } else {
        for (const Instalment& i : schedule) {
            auto* row = new QHBoxLayout;
            auto* badge = new QLabel(QString::number(i.number));
            badge->setFixedSize(24, 24);
            badge->setAlignment(Qt::AlignCenter);
            badge->setStyleSheet(QStringLiteral("border-radius: 12px; background: %1; color: white;").arg(views_.accent.name()));
            row->addWidget(badge);
            row->addWidget(new QLabel(qs(tesvar::tr("الاستحقاق") + ": " + isolateLeftToRight(i.due_date))), 1);
            row->addWidget(new QLabel(qs(formatAmount(i.amount))));
            preview_->addLayout(row);
        }
    }
    preview_->addStretch();
    financed_->setText(qs(tesvar::tr("المموَّل") + ": " + formatAmount(state_.financedPreview())));
}

void NewInstalmentPlanDialog::save() {
    // Disabled during the save so that a second click cannot start another one, and enabled again
    // afterwards because a refused save leaves the dialog open with the typed values.
    save_->setEnabled(false);
    const bool saved = state_.save();
    // The toast is shown on the parent when there is one, because after a successful save this
    // dialog closes and would take the message with it. It is shown for refusals as well.
    if (const auto& t = state_.toast()) showToast(parentWidget() ? parentWidget() : this, t->text, t->error);
    save_->setEnabled(true);
    if (saved) accept();
}

// ---- plans list ----

InstalmentPlansScreen::InstalmentPlansScreen(InstalmentViews views, QWidget* parent)
    : QWidget(parent), views_(std::move(views)),
      state_([this]() -> InstalmentPlanService& { return service(); }, views_.today) {
    auto* page = new QVBoxLayout(this);
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("plus"), "خطة تقسيط", [this] {
        // The four empty values open the form with no invoice, partner, partner name or amount.
        // Passing this as parent also makes the form's toast appear on this screen. The list is
        // loaded again only if a plan was saved.
        QMetaObject::invokeMethod(this, [this] {
            NewInstalmentPlanDialog dialog(views_, std::nullopt, std::nullopt, std::nullopt, std::nullopt, this);
            if (dialog.exec() == QDialog::Accepted) reload();
        }, Qt::QueuedConnection);
    }, views_.accent));
    // Each change of the search text loads the list again; there is no separate search button.
    auto* search = new AppTextField(AppTextFieldOptions{.hint = "رقم الخطة أو الفاتورة أو اسم الزبون",
                                                        .onChanged = [this](const QString& t) {
                                                            state_.search = t.toStdString();
                                                            reload();
                                                        }});
    search->setMinimumWidth(260);
    bar->addWidget(search);
    toggle_ = new QToolButton;
    toggle_->setObjectName(QStringLiteral("plans-filter"));
    // After an exception the screen is redrawn all the same, so the button text and the table keep
    // matching what state_ holds.
    connect(toggle_, &QToolButton::clicked, this, [this] {
        try {
            state_.toggleOpenOnly();
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
        }
        refresh();
    });
    bar->addWidget(toggle_);
    bar->addWidget(new ActionBarButton(kitIcon("refresh"), "تحديث", [this] { reload(); }, views_.accent));
    bar->addStretch();
    remaining_ = new QLabel;
    bar->addWidget(remaining_);
    page->addWidget(bar);
    auto* host = new QWidget;
    body_ = new QVBoxLayout(host);
    body_->setContentsMargins(0, 0, 0, 0);
    page->addWidget(host, 1);
    // Draws the initial state at once, which requires toggle_, remaining_ and body_ to be set. The
    // first load is queued so that it runs from the event loop after the constructor has returned
    // and does not hold up building the screen.
    refresh();
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

InstalmentPlanService& InstalmentPlansScreen::service() {
    if (!service_) service_.emplace(views_.gateway.get(), views_.context);
    return *service_;
}

// A failed load shows a toast and still ends in refresh(), so the screen shows the state as the
// failure left it.
void InstalmentPlansScreen::reload() {
    try {
        state_.load();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

// Changes no data. The filter label and the remaining sum are updated before the early returns
// below, so they are right in the loading and empty cases too.
void InstalmentPlansScreen::refresh() {
    toggle_->setText(trq(state_.filterLabel()));
    remaining_->setText(qs(tesvar::tr("المتبقي: ") + formatAmount(state_.remainingSum())));
    clearLayout(body_);
    // Tested before the empty case; otherwise a list still being loaded would claim that there are
    // no plans.
    if (state_.loading()) {
        body_->addWidget(progressView());
        body_->addStretch();
        return;
    }
    if (state_.rows().empty()) {
        body_->addWidget(new EmptyStateView("لا خطط تقسيط — أنشئ خطة من الفاتورة أو من هنا"));
        return;
    }
    std::vector<std::vector<QWidget*>> rows;
    for (const Row& r : state_.rows()) {
        const auto cells = InstalmentPlansState::cells(r);
        std::vector<QWidget*> row;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            QColor color = palette().color(QPalette::WindowText);
            bool bold = false;
            // The styling goes by cell position, so these indexes have to follow the order of
            // InstalmentPlansState::cells() and columns(). Cell 8 is drawn in the removal colour
            // and bold unless it holds the dash: "2" stands out, "—" looks like ordinary text.
            if (i == 6) color = kPaidMarkColor;
            if (i == 7) bold = true;
            if (i == 8 && cells[i] != "—") color = kRemoveMarkColor, bold = true;
            // The colour comes from the raw status in the row, not from the displayed text, so it
            // does not depend on the language. Cell 9 is also the only one translated just below;
            // the others are shown as they are.
            if (i == 9) color = r.text("status") == "closed" ? kPaidMarkColor : kSoonMarkColor;
            row.push_back(kitLabel(bold ? LabelRole::boldRowText : LabelRole::rowText,
                                   qs(i == 9 ? tesvar::tr(cells[i]) : cells[i]), color));
        }
        rows.push_back(std::move(row));
    }
    // The table reports a position, which is valid only because its rows were added in the order
    // of state_.rows(). The id is read at once, before the queued call, since a load in between
    // may replace the rows. The ten weights at the end belong to cells 0 to 9; a new column needs
    // one as well.
    auto* table = new WeightedTable(InstalmentPlansState::columns(), std::move(rows), views_.accent, [this](int index) {
        const std::int64_t id = state_.rows()[static_cast<std::size_t>(index)].integer("id");
        QMetaObject::invokeMethod(this, [this, id] {
            try {
                // If the plan is no longer found, no dialog opens. The list is loaded again in
                // each case, because payments made inside the plan dialog change the sums shown
                // here.
                if (auto plan = service().getInstalmentPlan(id)) {
                    InstalmentPlanDialog dialog(*plan, views_, this);
                    dialog.exec();
                }
            } catch (const std::exception& e) {
                showToast(this, e.what(), true);
            }
            reload();
        }, Qt::QueuedConnection);
    }, {2, 2, 3, 2, 1, 2, 2, 2, 1, 2});
    body_->addWidget(new SectionCard("خطط الأقساط", table, views_.accent), 1);
}

// ---- due list ----

DueInstalmentsScreen::DueInstalmentsScreen(InstalmentViews views, QWidget* parent)
    : QWidget(parent), views_(std::move(views)),
      state_([this]() -> InstalmentPlanService& { return service(); }, views_.today) {
    auto* page = new QVBoxLayout(this);
    auto* bar = new ActionBar;
    bar->addWidget(new QLabel(trq("حتى تاريخ ")));
    // Typing a date only stores it; the list follows when the show button calls reload().
    // Half-typed dates therefore start no load, unlike the search field of the plans list.
    auto* until = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) { state_.until = t.toStdString(); }});
    until->setObjectName(QStringLiteral("until"));
    until->setText(qs(state_.until));
    bar->addWidget(until);
    bar->addWidget(new ActionBarButton(kitIcon("search"), "عرض", [this] { reload(); }, views_.accent));
    toggle_ = new QToolButton;
    toggle_->setObjectName(QStringLiteral("due-filter"));
    connect(toggle_, &QToolButton::clicked, this, [this] {
        try {
            state_.toggleLateOnly();
        } catch (const std::exception& e) {
            showToast(this, e.what(), true);
        }
        refresh();
    });
    bar->addWidget(toggle_);
    bar->addStretch();
    summary_ = new QLabel;
    bar->addWidget(summary_);
    page->addWidget(bar);
    auto* host = new QWidget;
    body_ = new QVBoxLayout(host);
    body_->setContentsMargins(0, 0, 0, 0);
    page->addWidget(host, 1);
    // As in the plans list, the widgets used by refresh() must exist by this point, and the first
    // load waits for the event loop.
    refresh();
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

InstalmentPlanService& DueInstalmentsScreen::service() {
    if (!service_) service_.emplace(views_.gateway.get(), views_.context);
    return *service_;
}

void DueInstalmentsScreen::reload() {
    try {
        state_.load();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

void DueInstalmentsScreen::refresh() {
    toggle_->setText(trq(state_.filterLabel()));
    // The button outlives each redraw, so the icon and the style sheet are set in both directions:
    // leaving the late-only mode has to clear what entering it applied.
    toggle_->setIcon(state_.lateOnly() ? kitIcon("alert-triangle", kRemoveMarkColor) : QIcon());
    // By default a QToolButton with an icon shows the icon alone, so the filter text would vanish
    // as soon as the triangle is set.
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setStyleSheet(state_.lateOnly() ? QStringLiteral("color: %1;").arg(kRemoveMarkColor.name()) : QString());
    summary_->setText(trq(state_.summary()));
    clearLayout(body_);
    if (state_.loading()) {
        body_->addWidget(progressView());
        body_->addStretch();
        return;
    }
    if (state_.rows().empty()) {
        body_->addWidget(new EmptyStateView("لا أقساط مستحقة حتى هذا التاريخ"));
        return;
    }
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    for (const Row& r : state_.rows()) {
        const bool late = state_.isLate(r);
        auto* entry = new QFrame;
        entry->setObjectName(QStringLiteral("due-%1").arg(r.integer("id")));
        // The rule names this one frame, for example QFrame#due-17 for id 17. QLabel derives from
        // QFrame, so a plain QFrame rule would also draw the line under each label inside the
        // entry. The object name must be set first, as it is read here.
        entry->setStyleSheet(QStringLiteral("QFrame#%1 { border-bottom: 1px solid palette(mid); }").arg(entry->objectName()));
        auto* line = new QHBoxLayout(entry);
        auto* icon = new QLabel;
        icon->setPixmap((late ? kitIcon("alert-triangle", kRemoveMarkColor) : kitIcon("calendar-due", kPaidMarkColor)).pixmap(22, 22));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        first->addWidget(kitLabel(LabelRole::boldRowText, qs(tesvar::tr(DueInstalmentsState::title(r))),
                                  palette().color(QPalette::WindowText)));
        // A row without a partner name shows a dash, so the line keeps its shape.
        auto* name = kitLabel(LabelRole::rowText, qs(r.text("partner_name").empty() ? "—" : r.text("partner_name")), kGrey);
        first->addWidget(name, 1);
        first->addWidget(kitLabel(LabelRole::boldRowText, qs(formatAmount(DueInstalmentsState::unpaid(r))),
                                  late ? kRemoveMarkColor : palette().color(QPalette::WindowText)));
        texts->addLayout(first);
        texts->addWidget(kitLabel(LabelRole::rowText, qs(tesvar::tr(DueInstalmentsState::secondLine(r))), kGrey));
        line->addLayout(texts, 1);
        auto* collect = new QPushButton(kitIcon("cash"), trq("تحصيل"));
        setButtonRole(collect, ButtonRole::primary);
        // Copied out of the row for the handler, because r refers into state_.rows(), which the
        // reload after a payment replaces.
        const std::int64_t id = r.integer("id");
        const std::string title = DueInstalmentsState::collectTitle(r);
        const double unpaid = DueInstalmentsState::unpaid(r);
        connect(collect, &QPushButton::clicked, this, [this, id, title, unpaid] {
            QMetaObject::invokeMethod(this, [this, id, title, unpaid] {
                try {
                    // Only a collected payment loads the list again; cancelling keeps the list as
                    // it was. The call is queued because that reload clears the entry holding the
                    // clicked button.
                    if (showCollectInstalmentDialog(this, service(), views_, id, title, unpaid)) reload();
                } catch (const std::exception& e) {
                    showToast(this, e.what(), true);
                }
            }, Qt::QueuedConnection);
        });
        line->addWidget(collect);
        rows->addWidget(entry);
    }
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // its entries over the page.
    rows->addStretch();
    body_->addWidget(scrolled(list), 1);
}

}  // namespace tesvar
