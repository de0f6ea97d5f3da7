/*
 * Runs the reception's day page: it builds the header with the actions the user's rights allow,
 * then shows counters and one card per visit of the chosen date. The day lives in state_; a reload
 * hands a copy of it to a background read, applies a successful result and has draw() rebuild the
 * counters and cards. Check-in, cancelling, vitals and checkout lead to another reload, and
 * running_ counts the background jobs still out. The cancel question, the doctor choice, link
 * opening and the hall page go through replaceable function members.
 */
#include "health/reception/screens/reception_home_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "company/messaging/whatsapp_outbox.h"
#include "core/files/open_target.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "health/billing/screens/checkout_screens.h"
#include "health/clinic/patient_store.h"
#include "health/clinic/screens/patient_screens.h"
#include "health/reception/queue_board_service.h"
#include "health/reception/screens/appointments_screen.h"
#include "health/reception/screens/waiting_room_display.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/visits/screens/visit_screens.h"
#include <QInputDialog>
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The accent marks the header bar, the walk-in button and the total of visits; the teal below it
// is kept for the payment chips.
const QColor kDeskAccent(0x00, 0x83, 0x8F);
const QColor kDeskTeal(0x00, 0x96, 0x88);

QString dq(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The context is moved into state_ in the initialiser list, so everything after it must read
// state_.context(), never the parameter. The function members get their defaults here and are
// looked up at click time, so one replaced after construction takes effect.
ClinicReceptionScreen::ClinicReceptionScreen(HealthContext context, QWidget* parent) : QWidget(parent), state_(std::move(context)) {
    smsSender.gateway = state_.context().gateway;
    askCancel = [this](const std::string& message) { return confirmDialog(this, message); };
    chooseDoctor = [this](const std::vector<Doctor>& doctors) -> std::optional<Doctor> {
        QStringList names;
        for (const auto& d : doctors) names << QString::fromStdString(d.name);
        bool ok = false;
        const QString chosen = QInputDialog::getItem(this, trq("الطبيب"), trq("الطبيب"), names, 0, false, &ok);
        // Closing the dialog gives nullopt, which walkIn() takes as a quiet end, not as an error.
        if (!ok) return std::nullopt;
        const auto i = names.indexOf(chosen);
        return i >= 0 ? std::optional<Doctor>(doctors[static_cast<std::size_t>(i)]) : std::nullopt;
    };
    openLink = [](const std::string& link) { return openWithShell(link); };
    openHall = [this] {
        // The hall page gets no parent, so it is a window of its own that this screen does not
        // own; WA_DeleteOnClose is what frees it. It polls every 4 seconds and opens on the screen
        // this window is on.
        auto* page = new WaitingRoomDisplay(state_.context(), 4);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->showOnScreen(screen());
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> actions;
    actions.push_back(new DatePickButton("اليوم", dq(state_.date()), [this](QString date) { setDate(date.toStdString()); }));
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    actions.push_back(refresh);
    auto* hall = new QPushButton(kitIcon("device-desktop"), trq("شاشة الانتظار"));
    connect(hall, &QPushButton::clicked, this, [this] { openHall(); });
    actions.push_back(hall);
    // Rights are read once, while the header is built: a button the user has no right to is not
    // created at all, rather than shown disabled.
    if (state_.mayOpenPatient()) {
        auto* file = new QPushButton(kitIcon("user"), trq("ملف مريض"));
        connect(file, &QPushButton::clicked, this, [this] {
            // One copy serves the picker, its callback and the form. The callback opens the form
            // with no patient and passes on the text typed in the picker.
            const HealthContext c = state_.context();
            const auto patient =
                pickPatient(this, c, [this, c](const std::string& typed) { return openPatientForm(this, c, std::nullopt, typed); });
            if (patient) openPatientForm(this, c, patient);
        });
        actions.push_back(file);
    }
    if (state_.mayBook()) {
        auto* book = new QPushButton(kitIcon("calendar-event"), trq("حجز موعد"));
        connect(book, &QPushButton::clicked, this, [this] {
            const HealthContext c = state_.context();
            const auto patient =
                pickPatient(this, c, [this, c](const std::string& typed) { return openPatientForm(this, c, std::nullopt, typed); });
            // The id is optional and a booking needs one, so a patient without an id ends here
            // just like a cancelled pick.
            if (patient && patient->id) openReceptionBookingDialog(this, c, *patient->id, patient->name);
        });
        actions.push_back(book);
    }
    if (state_.mayWalkIn()) {
        // The walk-in registers a visit through the check-in, without an appointment.
        auto* walkIn = new QPushButton(trq("زيارة بلا موعد"));
        walkIn->setObjectName(QStringLiteral("walkIn"));
        walkIn->setStyleSheet(filledButtonStyle(kDeskAccent));
        // The this-> is required: the local button pointer walkIn hides the method of the same
        // name in this block.
        connect(walkIn, &QPushButton::clicked, this, [this] { this->walkIn(); });
        actions.push_back(walkIn);
    }
    layout->addWidget(new PageHeaderBar("الاستقبال", actions, kDeskAccent));
    counters_ = new QHBoxLayout;
    counters_->setContentsMargins(12, 6, 12, 6);
    layout->addLayout(counters_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    scroll->setWidget(list_);
    layout->addWidget(scroll, 1);
    // The first draw shows the state as constructed, so the page has content while the background
    // read is under way. Both calls end up using counters_ and rows_, so they must come after the
    // layouts are built.
    draw();
    reload();
}

// A chain on the UI thread: patient, list of doctors, choice of doctor, check-in. A step that is
// cancelled or comes back empty ends it, and the day is read again only when the check-in reports
// success.
void ClinicReceptionScreen::walkIn() {
    const HealthContext c = state_.context();
    const auto patient = pickPatient(this, c, [this, c](const std::string& typed) { return openPatientForm(this, c, std::nullopt, typed); });
    if (!patient || !patient->id) return;
    std::vector<Doctor> doctors;
    try {
        // This read does not go through runInBackground, so a failure arrives here as an
        // exception. It has to be caught: Qt does not support exceptions escaping from a slot into
        // its event loop.
        doctors = ReceptionHomeState::walkInDoctors(c);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    if (doctors.empty()) {
        showToast(this, tesvar::tr("لا أطباء"), true);
        return;
    }
    // Calling an empty std::function would throw, so without a chooser the first doctor is taken;
    // front() is valid because an empty list has already returned.
    const auto doctor = chooseDoctor ? chooseDoctor(doctors) : std::optional<Doctor>(doctors.front());
    if (!doctor) return;
    if (checkInPatient(this, c, *doctor, *patient->id)) reload();
}

// The constructor has already started a read, so the first show only sets shown_, and the day is
// read again from the second show on. Without the flag, opening the page would read the day twice.
void ClinicReceptionScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) reload();
    shown_ = true;
}

void ClinicReceptionScreen::setDate(const std::string& date) {
    // The date must change first, because reload() works on a copy of state_ taken at the moment
    // it is called.
    state_.setDate(date);
    reload();
}

void ClinicReceptionScreen::reload() {
    ++running_;
    // The worker owns its copy of state_, so the UI thread can go on changing the date or the list
    // while readDay() runs. Only the delivery below touches the member.
    std::function<ReceptionHomeState::Day()> work = [state = state_] { return state.readDay(); };
    runInBackground<ReceptionHomeState::Day>(this, std::move(work), [this](ActionOutcome<ReceptionHomeState::Day> outcome) {
        --running_;
        // A failed read leaves the day already on the page as it is and only adds a toast. The
        // counter has been lowered before this test, so both outcomes are counted out.
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        state_.applyDay(std::move(*outcome.value));
        draw();
    });
}

void ClinicReceptionScreen::cancelVisit(std::int64_t visitId) {
    const DayVisit* visit = nullptr;
    for (const DayVisit& v : state_.visits())
        if (v.id == visitId) visit = &v;
    // An id that is not in the list, for instance after a reload, is ignored without a message.
    if (!visit) return;
    // One bill is enough to refuse, before any question is asked. This looks at the day as last
    // read, not at the store.
    if (state_.billingOf(visitId).bills >= 1) {
        showToast(this, tesvar::tr(std::string(kVisitHasBill)), true);
        return;
    }
    // The visit pointer leads into the list held by state_, which a reload may replace while the
    // question is open. It is used only to build the text; after the answer only visitId counts.
    if (!askCancel(tesvar::tr("إلغاء زيارة " + visit->patientName + "؟"))) return;
    ++running_;
    // The refusal (a bill written meanwhile) is shown, and the list reloads either way.
    runWithFeedback(this, [state = state_, visitId] { state.cancelVisit(visitId); }, {}, std::function<void(bool)>([this](bool) {
                        --running_;
                        reload();
                    }));
}

// Works in two stages: a background read of the facts for the turn, then either a chat link or an
// SMS, depending on whether facts.smsUrl is filled.
void ClinicReceptionScreen::notifyTurn(std::int64_t visitId) {
    DayVisit visit;
    bool found = false;
    for (const DayVisit& v : state_.visits())
        if (v.id == visitId) {
            // Copied whole, because the message is written after the background read, when the
            // list it came from may have been replaced.
            visit = v;
            found = true;
        }
    if (!found) return;
    ++running_;
    std::function<TurnFacts()> work = [context = state_.context(), visit] { return ReceptionHomeState::turnFacts(context, visit); };
    runInBackground<TurnFacts>(this, std::move(work), [this, visit](ActionOutcome<TurnFacts> outcome) {
        --running_;
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        const TurnFacts& facts = *outcome.value;
        // A missing patient, a missing number and a blank one all end as the empty string, so one
        // check covers them. Past that check facts.patient is certain to be set.
        const std::string mobile = facts.patient && facts.patient->mobile ? std::string(utf8::trim(*facts.patient->mobile)) : "";
        if (mobile.empty()) {
            showToast(this, tesvar::tr(std::string(kNoPatientMobile)), true);
            return;
        }
        const std::string text = turnMessageText(facts.company, facts.patient->name, visit.queueNo, visit.doctorName, facts.ahead);
        if (facts.smsUrl.empty()) {
            // The chat link goes to the desktop's handler for https links, never through a shell.
            const std::string link = whatsAppChatLink(mobile, text);
            // When the link cannot be opened, its text is shown instead, so the desk still has it.
            if (!openLink(link)) showToast(this, link);
            return;
        }
        // The fact read was counted out at the top of this delivery, so the sending is counted as
        // a job of its own. Its worker takes copies of the number and text, which are locals here.
        ++running_;
        runWithFeedback(
            this,
            [sender = smsSender, mobile, text, visitId = visit.id, user = state_.context().userId] {
                SendSmsOptions options;
                options.refId = visitId;
                options.userId = user;
                return sendSms(sender, mobile, text, "turn", options);
            },
            {}, std::function<void(std::optional<bool>)>([this](std::optional<bool> sent) {
                --running_;
                // No value means there is no answer to report, so nothing is added here; true and
                // false each have their own toast.
                if (!sent) return;
                if (*sent) showToast(this, tesvar::tr("أُرسلت رسالة للمريض"));
                else showToast(this, tesvar::tr("لم تُرسل — راجع سجل الرسائل"), true);
            }));
    });
}

// Builds all chips and cards again from state_ without reading the day itself, so state_ must be
// up to date before the call. Widgets from an earlier draw must not be used afterwards.
void ClinicReceptionScreen::draw() {
    clearLayout(counters_);
    const ReceptionCounters c = state_.counters();
    counters_->addWidget(new StatusChip(tesvar::tr("في الانتظار: ") + std::to_string(c.waiting), statusQColor("waiting"), false));
    counters_->addWidget(new StatusChip(tesvar::tr("عند الطبيب: ") + std::to_string(c.withDoctor), statusQColor("in_progress"), false));
    counters_->addWidget(new StatusChip(tesvar::tr("دفع قبل الدخول: ") + std::to_string(c.paidAhead), kDeskTeal, false));
    counters_->addWidget(new StatusChip(tesvar::tr("بانتظار الفاتورة: ") + std::to_string(c.waitingForBill), statusQColor("done"), false));
    counters_->addWidget(new StatusChip(tesvar::tr("الزيارات: ") + std::to_string(c.visits), kDeskAccent, false));
    counters_->addStretch();
    clearLayout(rows_);
    if (state_.visits().empty()) {
        // The notice has stretch factor 1 and fills the area, so this path returns without the
        // closing stretch that the cards need.
        rows_->addWidget(new EmptyStateView("لا زيارات — سجّل الوصول من المواعيد أو زيارة بلا موعد", "users"), 1);
        return;
    }
    for (const DayVisit& v : state_.visits()) {
        const VisitCardView view = state_.card(v);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("visitCard"));
        card->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(card);
        const QColor tone = statusQColor(v.status);
        QColor tint = tone;
        // The badge uses the status colour solid for the digits and at 15 percent for the ground.
        // Alpha 0.15 is 38 of 255, so HexArgb writes #26 before the colour digits; the plain
        // name() would drop it. A radius of 18 on a 36 by 36 label gives a circle.
        tint.setAlphaF(0.15);
        auto* number = new QLabel(QString::number(v.queueNo));
        number->setFixedSize(36, 36);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:18px;font-weight:bold;")
                                  .arg(tone.name(), tint.name(QColor::HexArgb)));
        line->addWidget(number);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::valueLine, dq(view.title)));
        QLabel* visitLine = kitLabel(LabelRole::valueLine, dq(v.doctorName + " · " + tesvar::tr(v.coverageId ? "تأمين" : "نقدي") + " · " +
                                                              tesvar::tr(visitTypeLabel(v.visitType))));
        setTextTone(visitLine, Tone::muted);
        texts->addWidget(visitLine);
        line->addLayout(texts, 1);
        if (view.paymentChip) line->addWidget(new StatusChip(*view.paymentChip, kDeskTeal));
        line->addWidget(new StatusChip(visitStatusLabel(v.status), tone));
        if (view.turnMessage) {
            auto* turn = new QToolButton;
            turn->setObjectName(QStringLiteral("turnMessage"));
            turn->setIcon(kitIcon("brand-whatsapp"));
            turn->setToolTip(trq("إشعار المريض بدوره (واتساب)"));
            // v refers into the list of state_, which a reload may replace, so the click keeps a
            // copy of the id and not the reference. The other card buttons do the same.
            connect(turn, &QToolButton::clicked, this, [this, id = v.id] { notifyTurn(id); });
            line->addWidget(turn);
        }
        if (view.vitals) {
            auto* vitals = new QToolButton;
            vitals->setObjectName(QStringLiteral("vitals"));
            vitals->setIcon(kitIcon("stethoscope"));
            vitals->setToolTip(trq("العلامات الحيوية"));
            connect(vitals, &QToolButton::clicked, this,
                    [this, id = v.id] { showVitalsDialog(this, state_.context(), id, [this] { reload(); }); });
            line->addWidget(vitals);
        }
        if (view.billingButton) {
            auto* bill = new QPushButton(trq(*view.billingButton));
            bill->setObjectName(QStringLiteral("billing"));
            connect(bill, &QPushButton::clicked, this, [this, id = v.id] {
                // The checkout may keep control for a while, and this screen can be destroyed
                // before it returns. The QPointer turns null in that case, so reload() is not
                // called on a dead object.
                QPointer<ClinicReceptionScreen> self(this);
                checkoutClinicVisit(this, state_.context(), id);
                if (self) reload();
            });
            line->addWidget(bill);
        }
        if (view.cancel) {
            auto* cancel = new QToolButton;
            cancel->setObjectName(QStringLiteral("cancelVisit"));
            cancel->setIcon(kitIcon("x", toneColorFor(this, Tone::danger)));
            cancel->setToolTip(trq("إلغاء الزيارة"));
            connect(cancel, &QToolButton::clicked, this, [this, id = v.id] { cancelVisit(id); });
            line->addWidget(cancel);
        }
        if (!view.menu.empty()) {
            auto* more = new QToolButton;
            more->setObjectName(QStringLiteral("visitMenu"));
            more->setIcon(kitIcon("chevron-down"));
            more->setToolTip(trq("المزيد"));
            more->setPopupMode(QToolButton::InstantPopup);
            // setMenu() does not take ownership, so the button is made the parent and the menu
            // goes when the card goes.
            auto* menu = new QMenu(more);
            for (const std::string& item : view.menu) {
                QAction* action = menu->addAction(trq(item));
                const std::optional<VisitCardAct> act = visitCardActOf(item);
                // An entry with no matching act stays visible but disabled, and the loop moves on
                // before the switch reads act.
                if (!act) {
                    action->setEnabled(false);
                    continue;
                }
                switch (*act) {
                case VisitCardAct::patientFile:
                    connect(action, &QAction::triggered, this, [this, id = v.patientId] {
                        // The patient is read at click time and not kept with the card; when none
                        // is found, no form opens.
                        const auto patient = ReceptionHomeState::patient(state_.context(), id);
                        if (patient) openPatientForm(this, state_.context(), patient);
                    });
                    break;
                case VisitCardAct::bookFollowUp:
                case VisitCardAct::bookNew: {
                    // Both bookings open the same dialog, and this flag tells them apart. The
                    // lambda copies the whole visit because it needs the patient and the doctor.
                    const bool followUp = *act == VisitCardAct::bookFollowUp;
                    connect(action, &QAction::triggered, this, [this, v, followUp] {
                        openReceptionBookingDialog(this, state_.context(), v.patientId, v.patientName, v.doctorId, followUp);
                    });
                    break;
                }
                case VisitCardAct::printTicket:
                    connect(action, &QAction::triggered, this, [this, id = v.id] { printServiceTicket(this, state_.context(), id); });
                    break;
                case VisitCardAct::printBill:
                    connect(action, &QAction::triggered, this, [this, id = v.id] {
                        // The bill is looked up at click time, so one written after the last draw
                        // is found; with no bill the click does nothing.
                        if (const auto bill = latestBillOfVisit(state_.context(), id)) printClinicBillReceipt(this, state_.context(), *bill);
                    });
                    break;
                }
            }
            more->setMenu(menu);
            line->addWidget(more);
        }
        rows_->addWidget(card);
    }
    // Takes up the spare height, so a few cards stay at the top instead of spreading over the
    // area.
    rows_->addStretch();
}

}  // namespace tesvar
