/*
 * Draws the link screen from one LinkScreenState and passes clicks back to it. The state's
 * `changed` signal runs rebuild(), which drops the content widget and lays out a new one; only the
 * OTP field is carried over. Whatever must last between rebuilds, such as the period, the filter,
 * the log lines or the typed code, therefore lives in the state and not in a widget. The buttons
 * call the state's methods, which answer through a toast callback and further `changed` signals.
 * The local helpers turn plain values into the banner, chips, stage boxes and log.
 */
#include "einvoice/screens/link_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/device/device_code.h"
#include "einvoice/screens/onboarding_request_dialog.h"
#include "einvoice/screens/response_reason.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kGrey("#5B6672");


QWidget* banner(bool linked) {
    const QColor color = linked ? kToastSuccessColor : kSerialOpenColor;
    auto* frame = new QFrame;
    frame->setObjectName("link-banner");
    // The id selector keeps the fill and border off the labels inside, since a QLabel is a QFrame
    // too. Each arg() fills both places of its marker. Of 255, alpha 26 gives a fill of about a
    // tenth and 128 a border of about half strength.
    frame->setStyleSheet(QString("QFrame#link-banner{background:rgba(%1,%2,%3,26);border:1px solid rgba(%1,%2,%3,128);border-radius:6px;}")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue()));
    auto* row = new QHBoxLayout(frame);
    QLabel* mark = kitIconLabel(linked ? "check" : "info-circle", color, 16);
    mark->setFixedSize(18, 18);  // every mark in an 18 px box, so the texts beside the marks line up
    row->addWidget(mark);
    row->addWidget(kitLabel(LabelRole::strongTonedText,
                            trq(linked ? "الربط نشط: الفواتير تُرسل إلى هيئة الزكاة تلقائياً."
                                       : "الربط غير مكتمل: املأ البيانات أدناه ثم اضغط «تفعيل الربط»."),
                            color),
                   1);
    return frame;
}

// Shows only whether an item is there: `present` picks the mark, the word and the colour together,
// so the three cannot disagree. A missing item is grey rather than red, because it is a step still
// to do and not an error.
QWidget* readinessChip(const std::string& label, bool present) {
    auto* frame = new QFrame;
    frame->setObjectName("readiness-chip");
    frame->setStyleSheet("QFrame#readiness-chip{border:1px solid #DDE1E6;border-radius:6px;}");
    auto* row = new QHBoxLayout(frame);
    QLabel* mark = kitIconLabel(present ? "check" : "clock-hour-4", present ? kToastSuccessColor : kGrey, 16);
    mark->setFixedSize(18, 18);
    row->addWidget(mark);
    auto* column = new QVBoxLayout;
    column->addWidget(kitLabel(LabelRole::tonedText, trq(label), kGrey));
    auto* value =
        kitLabel(LabelRole::strongTonedText, trq(present ? "متوفرة" : "ناقصة"), present ? kToastSuccessColor : kGrey);
    value->setObjectName("readiness-value");
    column->addWidget(value);
    row->addLayout(column);
    return frame;
}

QWidget* stageBox(LinkStage stage, const LinkStageReport& report) {
    // Grey is the last branch, so it covers waiting and whatever state the chain does not name.
    // The icon chain below tests the states in the same order; a new state needs a branch in both.
    const QColor color = report.state == LinkState::done      ? kToastSuccessColor
                         : report.state == LinkState::failed  ? kToastErrorColor
                         : report.state == LinkState::running ? QColor("#2F5D8A")
                                                              : kGrey;
    auto* frame = new QFrame;
    // The stage key becomes part of the object name, and the style sheet below selects by that
    // name, so a key must hold only characters that are valid in a selector.
    frame->setObjectName(QString::fromStdString("stage-" + linkStageKey(stage)));
    const bool waiting = report.state == LinkState::waiting;
    // The three strings go through one arg() call, which fills the markers in a single pass, so
    // text put in for %2 is not searched for markers again. The inner rgba() string has its own %1
    // to %3 and is complete before it is passed.
    frame->setStyleSheet(QString("QFrame#%1{background:%2;border:1px solid %3;border-radius:6px;}")
                             .arg(frame->objectName(),
                                  waiting ? QString("#F6F7F9")
                                          : QString("rgba(%1,%2,%3,20)").arg(color.red()).arg(color.green()).arg(color.blue()),
                                  waiting ? QString("#DDE1E6") : color.name()));
    frame->setMinimumWidth(120);
    auto* column = new QVBoxLayout(frame);
    const char* icon = report.state == LinkState::done      ? "check"
                       : report.state == LinkState::failed  ? "x"
                       : report.state == LinkState::running ? "refresh"
                                                            : "clock-hour-4";
    QLabel* mark = kitIconLabel(icon, color, 16);
    mark->setFixedSize(18, 18);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* title = kitLabel(LabelRole::tonedText, trq(linkStageTitle(stage)), color);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // A missing note and an empty one both leave the box without a note label. The text is
    // shortened by linkStageNote() so that a long reason does not stretch the row.
    if (report.note && !report.note->empty()) {
        auto* note = kitLabel(LabelRole::tonedText, trq(linkStageNote(*report.note)), color);
        note->setObjectName("stage-note");
        note->setAlignment(Qt::AlignHCenter);
        setTextRole(note, TextRole::caption);
        column->addWidget(note);
    }
    return frame;
}

QWidget* logPanel(const std::vector<std::string>& lines) {
    auto* frame = new QFrame;
    frame->setObjectName("link-log");
    frame->setStyleSheet("QFrame#link-log{background:#F6F7F9;border:1px solid #DDE1E6;border-radius:6px;}");
    auto* column = new QVBoxLayout(frame);
    for (const std::string& text : lines) {
        // rfind() with position 0 can match only at the start of the line, so a mark further
        // inside the text does not colour it. A line opening with ✖ turns red, one with ✓ green,
        // and the rest stay grey.
        const bool failed = text.rfind("✖", 0) == 0, passed = text.rfind("✓", 0) == 0;
        auto* l = kitLabel(LabelRole::tonedText, trq(text), failed ? kToastErrorColor : passed ? kToastSuccessColor : kGrey);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(l);
    }
    return frame;
}

QPushButton* button(const std::string& text, ButtonRole role, const char* name) {
    auto* b = new QPushButton(trq(text));
    b->setObjectName(name);
    setButtonRole(b, role);
    // The icon is looked up by the untranslated text, so rewording a label here can change its
    // icon or leave the button without one.
    if (auto icon = actionIconName(text)) b->setIcon(kitIcon(*icon));
    return b;
}

}  // namespace

// The context is copied into context_ before it is moved into the state. This holds because the
// header declares context_ ahead of state_, and members are initialised in declaration order;
// swapping the two declarations would copy from a moved-from context. The state is a child of the
// screen and is deleted with it.
EInvoicingLinkScreen::EInvoicingLinkScreen(LinkScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context), state_(new LinkScreenState(std::move(context), this)) {
    setObjectName("einvoicing-link");
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    // Made once here and not in rebuild(), so typed text survives each redraw. It has no parent
    // until the first rebuild() places it among the controls.
    otp_ = new AppTextField(AppTextFieldOptions{.numeric = true});
    otp_->setObjectName("link-otp");
    otp_->setFixedWidth(150);
    otp_->setPlaceholderText(trq("رمز OTP من بوابة فاتورة (لمرّة واحدة)"));
    otp_->setAccessibleName(trq("رمز OTP من بوابة فاتورة (لمرّة واحدة)"));
    // Typing only stores the text in the state and emits no `changed`, so a keystroke does not
    // rebuild the screen under the cursor.
    connect(otp_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->otp = t.toStdString(); });
    // The state asks with title, message, button text, while confirmDialog() takes the message
    // first; this wrapper swaps them. The click handlers read confirm_ when clicked, so a function
    // given later through setConfirm() takes effect without a rebuild.
    confirm_ = [this](const std::string& title, const std::string& message, const std::string& ok) {
        return confirmDialog(this, message, title, ok);
    };
    // Connected before the first load(), because the `changed` signal at the end of that load is
    // what draws the first content.
    connect(state_, &LinkScreenState::changed, this, [this] { rebuild(); });
    try {
        state_->load();
    } catch (const std::exception& e) {
        // load() emits `changed` only after all its reads have passed. When it throws, for example
        // without a database gateway, nothing has been drawn yet, so the screen is built here from
        // the state's initial values before the toast appears.
        rebuild();
        toast(e.what(), true);
    }
}

void EInvoicingLinkScreen::toast(const std::string& text, bool error) { showToast(this, text, error); }

void EInvoicingLinkScreen::openRequestDialog() {
    QDialog frame(window());
    frame.setObjectName("csr-request-frame");
    frame.setWindowTitle(trq("توليد طلب الشهادة (CSR)"));
    frame.setMaximumSize(1180, 800);
    auto* layout = new QVBoxLayout(&frame);
    auto* header = new QHBoxLayout;
    QLabel* lock = kitIconLabel("lock", kGrey, 16);
    lock->setFixedSize(18, 18);
    header->addWidget(lock);
    auto* title = new QLabel(trq("توليد طلب الشهادة (CSR)"));
    setTextRole(title, TextRole::title);
    header->addWidget(title, 1);
    auto* close = button("إغلاق", ButtonRole::secondary, "csr-request-close");
    connect(close, &QPushButton::clicked, &frame, &QDialog::accept);
    header->addWidget(close);
    layout->addLayout(header);
    auto* dialog = new CsrRequestDialog(context_, &frame);
    // Hands on the screen's own confirmation, so a replacement set through setConfirm() also
    // answers for this dialog.
    dialog->setConfirm(confirm_);
    layout->addWidget(dialog, 1);
    // exec() returns once the dialog is closed, in whichever way. The reload then runs in each
    // case, so the certificates and stages drawn behind it come from a fresh read.
    frame.exec();
    try {
        state_->load();
    } catch (const std::exception& e) {
        toast(e.what(), true);
    }
}

void EInvoicingLinkScreen::rebuild() {
    if (content_) {
        // The OTP field is taken out first, or it would be deleted along with the old content, its
        // parent. The old content goes through deleteLater() because rebuild() often runs inside a
        // click on one of its own buttons: refresh calls load(), which emits `changed`, which
        // comes here. Deleting at once would destroy the button while its signal is still being
        // delivered.
        otp_->setParent(nullptr);
        content_->deleteLater();
        body_->removeWidget(content_);
    }
    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpaceM);
    LinkScreenState& s = *state_;
    const bool busy = s.busy;
    // The state's actions keep this callback until their background work ends, which can be after
    // the screen has closed. The QPointer is then null and the message is dropped.
    auto toastFn = [self = QPointer<EInvoicingLinkScreen>(this)](const std::string& text, bool error) {
        if (self) self->toast(text, error);
    };

    column->addWidget(banner(s.hasProduction()));
    if (busy) {
        // A request, a send or the link run is on its way on a worker.
        auto* progress = new QProgressBar;
        progress->setObjectName("link-busy");
        // A range of 0 to 0 puts QProgressBar in its moving, endless mode, as the length of the
        // work is not known.
        progress->setRange(0, 0);
        progress->setMaximumHeight(6);
        progress->setTextVisible(false);
        column->addWidget(progress);
    }

    // ---- certificates and link ----
    auto* linkBody = new QWidget;
    auto* link = new QVBoxLayout(linkBody);
    auto* chips = new QHBoxLayout;
    chips->addWidget(readinessChip("البيانات الأساسية", s.hasBasicData()));
    chips->addWidget(readinessChip("شهادة الامتثال", s.hasCompliance()));
    chips->addWidget(readinessChip("شهادة الإنتاج", s.hasProduction()));
    chips->addStretch();
    link->addLayout(chips);
    auto* environment = new QLabel(trq("البيئة") + ": " + trq(environmentLabel(s.settings())));
    environment->setObjectName("link-environment");
    link->addWidget(environment);
    if (s.keyMismatch) {
        auto* warning = kitLabel(LabelRole::strongTonedText,
                                 trq("تنبيه: الشهادة المحفوظة لا تخصّ المفتاح الحالي — الفواتير قد تُردّ. اضغط «ربط جديد "
                                     "من الصفر» برمز OTP جديد."),
                                 kToastErrorColor);
        warning->setObjectName("key-mismatch");
        link->addWidget(warning);
    }
    if (auto status = certificateStatusLine(s.credentials)) {
        auto* l = kitLabel(LabelRole::tonedText, trq(*status), kGrey);
        l->setObjectName("certificate-status");
        link->addWidget(l);
    }
    auto* stageRow = new QHBoxLayout;
    stageRow->setSpacing(6);
    // The boxes come from the fixed stage list and not from the reports, so a stage that has not
    // been reached is drawn as well, in whatever state stageShown() gives it.
    for (LinkStage stage : kLinkStages) stageRow->addWidget(stageBox(stage, s.stageShown(stage)));
    link->addLayout(stageRow);
    if (!s.logLines.empty()) link->addWidget(logPanel(s.logLines));

    auto* controls = new QWidget;
    auto* row = new FlowLayout(controls);
    otp_->setParent(controls);
    // Writes only on a difference, since setText() would move the cursor to the end. A difference
    // arises when the state changes the code itself: after a run that leaves a compliance
    // certificate it clears the code, and this line then empties the field.
    if (otp_->text().toStdString() != s.otp) otp_->setText(qs(s.otp));
    otp_->setEnabled(!busy);
    row->addWidget(otp_);
    auto* activate = button(s.hasProduction() ? "إعادة التفعيل" : "تفعيل الربط", ButtonRole::primary, "link-activate");
    // Both labels lead to the same call without a fresh start. The state decides what it means:
    // with a production certificate the present request is kept, without one a new request is
    // made.
    connect(activate, &QPushButton::clicked, this, [this, toastFn] { state_->activateLink(false, confirm_, toastFn); });
    row->addWidget(activate);
    std::vector<QPushButton*> actions = {activate};
    if (s.waitingCount > 0 && s.canSend()) {
        row->addWidget(
            kitLabel(LabelRole::tonedText, trq(std::to_string(s.waitingCount) + " بانتظار الإرسال"), kSerialOpenColor));
        auto* send = button("أرسل المنتظر", ButtonRole::secondary, "link-send-waiting");
        connect(send, &QPushButton::clicked, this, [this, toastFn] { state_->sendWaitingFromLinkScreen(toastFn); });
        row->addWidget(send);
        actions.push_back(send);
    }
    auto* csr = button("طلب الشهادة (CSR)", ButtonRole::secondary, "link-regenerate-csr");
    connect(csr, &QPushButton::clicked, this, [this, toastFn] { state_->regenerateCsr(confirm_, toastFn); });
    row->addWidget(csr);
    auto* fresh = button("ربط جديد من الصفر", ButtonRole::secondary, "link-fresh");
    // `true` forces a new request even when a production certificate exists, and the state then
    // asks for confirmation first.
    connect(fresh, &QPushButton::clicked, this, [this, toastFn] { state_->activateLink(true, confirm_, toastFn); });
    row->addWidget(fresh);
    auto* fields = new QToolButton;
    fields->setObjectName("link-request-fields");
    fields->setIcon(kitIcon("file-certificate"));
    fields->setToolTip(trq("حقول الطلب التفصيلية"));
    fields->setAccessibleName(trq("حقول الطلب التفصيلية"));
    connect(fields, &QToolButton::clicked, this, [this] { openRequestDialog(); });
    row->addWidget(fields);
    auto* refresh = new QToolButton;
    refresh->setObjectName("link-refresh");
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    refresh->setAccessibleName(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this, toastFn] {
        try {
            state_->load();
        } catch (const std::exception& e) {
            toastFn(e.what(), true);
        }
    });
    row->addWidget(refresh);
    // The state's own actions refuse to start while busy, so for them this only shows the fact.
    // Refresh and the request dialog go through no such check, and being disabled is what keeps
    // them out of a run.
    for (QPushButton* b : actions) b->setEnabled(!busy);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{csr, fresh, fields, refresh}) b->setEnabled(!busy);
    link->addWidget(controls);
    column->addWidget(new SectionCard("حالة الشهادات والربط", linkBody));

    // ---- devices ----
    if (!s.devices.empty()) {
        auto* devicesBody = new QWidget;
        auto* list = new QVBoxLayout(devicesBody);
        // The setting is normalised before the comparison, but the row's device_id is taken as it
        // stands, so this device is marked only where the row holds the normalised form.
        const std::string here = normalizeDeviceCode(settingOr(s.settings(), "device.code"));
        for (const Row& d : s.devices) {
            auto* r = new QHBoxLayout;
            const bool production = d.text("has_production") == "1";
            QLabel* mark = kitIconLabel(production ? "shield-check" : "clock-hour-4",
                                        production ? kToastSuccessColor : kSerialOpenColor, 16);
            mark->setFixedSize(18, 18);
            r->addWidget(mark);
            std::string code = d.text("device_id");
            QString text = qs(code);
            if (code == here) text += "  ·  " + trq("هذا الجهاز");
            r->addWidget(new QLabel(text), 1);
            r->addWidget(
                kitLabel(LabelRole::tonedText, trq(production ? "شهادة الإنتاج" : "لم تكتمل"), production ? kToastSuccessColor : kGrey));
            list->addLayout(r);
        }
        list->addWidget(kitLabel(
            LabelRole::tonedText,
            trq("لكلّ جهاز بيعٍ ربطُه وسلسلةُ فواتيره — يُربط من جهازه برمز OTP خاصٍّ به من بوّابة فاتورة."), kGrey));
        column->addWidget(new SectionCard("أجهزة المنشأة المربوطة بالهيئة", devicesBody));
    }

    // ---- the period's documents ----
    auto* docsBody = new QWidget;
    auto* docs = new QVBoxLayout(docsBody);
    auto* filters = new QWidget;
    auto* filterRow = new FlowLayout(filters);
    // Filter controls write their value to the state and then call this. A successful load emits
    // `changed`, which rebuilds the whole screen, including the control just used; on failure a
    // toast appears and the list already drawn stays.
    auto reload = [this, toastFn] {
        try {
            state_->load();
        } catch (const std::exception& e) {
            toastFn(e.what(), true);
        }
    };
    auto* from = new DatePickButton("من تاريخ", s.periodStart ? std::optional<QString>(qs(*s.periodStart)) : std::nullopt,
                                    [this, reload](QString d) { state_->periodStart = d.toStdString(); reload(); });
    from->setObjectName("period-from");
    filterRow->addWidget(from);
    auto* to = new DatePickButton("إلى تاريخ", s.periodEnd ? std::optional<QString>(qs(*s.periodEnd)) : std::nullopt,
                                  [this, reload](QString d) { state_->periodEnd = d.toStdString(); reload(); });
    to->setObjectName("period-to");
    filterRow->addWidget(to);
    auto* statusLabel = new QLabel(trq("الحالة"));
    filterRow->addWidget(statusLabel);
    // The filter has three cases and the dropdown needs a value for each: -1 for no filter, 0 for
    // not sent, 1 for sent.
    std::optional<QVariant> current;
    if (s.statusFilter) current = QVariant(*s.statusFilter ? 1 : 0);
    else current = QVariant(-1);
    auto* status = new DropdownField({{QVariant(-1), trq("الكل")}, {QVariant(0), trq("لم تُرسل")}, {QVariant(1), trq("أُرسلت")}}, current,
                                     [this, reload](std::optional<QVariant> v) {
                                         const int value = v ? v->toInt() : -1;
                                         // The way back from the dropdown: -1, or no choice at
                                         // all, clears the filter, 0 gives false and 1 gives true.
                                         // Testing for a negative value first keeps "all" from
                                         // being read as "not sent".
                                         state_->statusFilter = value < 0 ? std::nullopt : std::optional<bool>(value == 1);
                                         reload();
                                     });
    status->setObjectName("period-status");
    status->setFixedWidth(190);
    status->setAccessibleName(trq("الحالة"));
    filterRow->addWidget(status);
    if (s.periodStart || s.periodEnd || s.statusFilter) {
        auto* clear = button("إلغاء الفلتر", ButtonRole::secondary, "period-clear");
        // The three values are cleared before the single reload, so the list is queried once and
        // never with half of the old filter.
        connect(clear, &QPushButton::clicked, this, [this, reload] {
            state_->periodStart.reset();
            state_->periodEnd.reset();
            state_->statusFilter.reset();
            reload();
        });
        filterRow->addWidget(clear);
    }
    // Without canSend() the two period buttons are left out altogether. The state checks it again
    // on the click, together with the user's right, so hiding them is not the only barrier.
    if (s.canSend()) {
        auto* prepare = button("تجهيز الفواتير", ButtonRole::secondary, "period-prepare");
        prepare->setToolTip(trq("يُعيد بناءَ فواتير الفترة بالشهادة الحالية ثم يُرسلها — ولا يمسّ ما وصل الهيئة"));
        prepare->setEnabled(!busy);
        connect(prepare, &QPushButton::clicked, this, [this, toastFn] { state_->prepareAndSendPeriod(toastFn); });
        filterRow->addWidget(prepare);
        auto* sendPeriod = button("إرسال الفواتير المعالجة", ButtonRole::primary, "period-send");
        sendPeriod->setEnabled(!busy);
        connect(sendPeriod, &QPushButton::clicked, this, [this, toastFn] { state_->sendProcessedInPeriod(toastFn); });
        filterRow->addWidget(sendPeriod);
    }
    docs->addWidget(filters);
    if (s.invoices.empty()) {
        auto* empty = kitLabel(LabelRole::tonedText, trq("لا فواتير في هذه الفترة"), kGrey);
        empty->setObjectName("period-empty");
        docs->addWidget(empty);
    } else {
        // Counts over the loaded rows only, and load() caps their number, so both figures describe
        // the list on screen and not necessarily the whole period. With 5 rows of which 2 were
        // sent, the line shows 5 and 3.
        int unsent = 0;
        for (const Row& r : s.invoices) {
            docs->addWidget(new EInvoiceStatusRow(r));
            if (!isSentZatcaStatus(r.text("status"))) ++unsent;
        }
        auto* count = new QLabel(trq("المعروض") + ": " + QString::number(s.invoices.size()) + " · " + trq("لم تُرسل") + ": " +
                                 QString::number(unsent));
        count->setObjectName("period-count");
        docs->addWidget(count);
    }
    column->addWidget(new SectionCard("الفواتير المرسلة وغير المرسلة", docsBody));
    column->addStretch();
    // Adding the finished content to the layout also makes the screen its parent, so it is deleted
    // with the screen if no later rebuild() replaces it.
    body_->addWidget(content_);
}

}  // namespace tesvar
