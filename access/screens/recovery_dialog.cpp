/*
 * Builds and runs the modal dialogs around an administrator's recovery code: the reset form, the
 * show-once code and the reminder. In the reset form, text edits go straight into a RecoveryState,
 * the buttons call methods that change that state, and refresh() draws visibility, messages and
 * enabled buttons from it. The reset itself runs on a worker, and its answer comes back to the
 * dialog, which stores the result before accepting. The free functions run their dialog with
 * exec() and hold it in a QPointer, because the parent can be destroyed, and the dialog with it,
 * while that nested event loop runs.
 */
#include "access/screens/recovery_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "access/auth/login_state.h"
#include "access/auth/password_recovery.h"
#include "access/auth/signed_in_user.h"
#include "access/auth/support_reset_code.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {
namespace {

// leftToRight is for the codes, whose characters must keep their order when the interface runs
// right to left; without it the field takes its parent's direction. obscure hides what is typed,
// for the password fields.
QLineEdit* lineField(const char* name, QWidget* parent, bool obscure = false, bool leftToRight = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (obscure) e->setEchoMode(QLineEdit::Password);
    if (leftToRight) e->setLayoutDirection(Qt::LeftToRight);
    return e;
}

}  // namespace

// Whether support codes are available is asked once, here, and handed to the state for the
// dialog's whole life. The widget pointers have no initial values, so refresh(), which touches
// nearly all of them, may run only as the last step, when they all exist.
AdminPasswordRecoveryDialog::AdminPasswordRecoveryDialog(QWidget* parent, std::shared_ptr<LoginContext> context,
                                                         const std::string& loginUserName)
    : QDialog(parent), context_(std::move(context)), state_(loginUserName, SupportCodeVerifier::fromBuild().available()) {
    setObjectName("recoveryDialog");
    setWindowTitle(trq("استرجاع كلمة مرور المدير"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // Lets the content's height follow its layout as refresh() shows and hides rows. The content
    // is 520 pixels wide and the area at least 540, which leaves 20 for a vertical scroll bar
    // beside it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    content->setFixedWidth(520);
    scroll->setWidget(content);
    scroll->setMinimumWidth(540);
    outer->addWidget(scroll);
    auto* v = new QVBoxLayout(content);

    auto* segments = new QHBoxLayout;
    byCode_ = new QPushButton(trq("برمز الاسترجاع المطبوع"), content);
    byCode_->setObjectName("recoveryModeCode");
    bySupport_ = new QPushButton(trq("برمزٍ من الدعم"), content);
    bySupport_->setObjectName("recoveryModeSupport");
    // A button group is exclusive by default: checking one mode unchecks the other, and
    // setSupportMode() relies on that.
    modes_ = new QButtonGroup(this);
    for (QPushButton* b : {byCode_, bySupport_}) {
        b->setCheckable(true);
        modes_->addButton(b);
        segments->addWidget(b);
    }
    byCode_->setChecked(true);
    // Connected to clicked, not toggled: setChecked() emits only toggled, so setSupportMode() can
    // move the check mark without calling itself again.
    connect(byCode_, &QPushButton::clicked, this, [this] { setSupportMode(false); });
    connect(bySupport_, &QPushButton::clicked, this, [this] { setSupportMode(true); });
    v->addLayout(segments);

    v->addWidget(kitLabel(LabelRole::mutedLine, trq("اسم المستخدم"), std::nullopt, content));
    user_ = lineField("recoveryUserName", content);
    // The state already holds this name from its constructor, so the text is set before the signal
    // is connected.
    user_->setText(qs(state_.userName));
    // As with the other fields, the edit updates the state without a refresh(), so an error on
    // display stays until the next button action redraws the dialog. Submitting reads the state,
    // not the widgets.
    connect(user_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.userName = t.toStdString(); });
    v->addWidget(user_);

    codeLabel_ = kitLabel(LabelRole::mutedLine, trq("رمز الاسترجاع"), std::nullopt, content);
    v->addWidget(codeLabel_);
    code_ = lineField("recoveryCode", content, false, true);
    connect(code_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.recoveryCode = t.toStdString(); });
    v->addWidget(code_);

    request_ = new QPushButton(kitIcon("send"), trq("إنشاء طلب استرجاع للدعم"), content);
    request_->setObjectName("recoveryRequest");
    connect(request_, &QPushButton::clicked, this, [this] { createRequest(); });
    v->addWidget(request_);
    unavailable_ = new QLabel(content);
    unavailable_->setObjectName("recoveryUnavailable");
    unavailable_->setWordWrap(true);
    setTextTone(unavailable_, Tone::danger);
    v->addWidget(unavailable_);

    requestBox_ = new QWidget(content);
    auto* rb = new QVBoxLayout(requestBox_);
    rb->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(trq("أرسل هذا الطلب للدعم، ثمّ الصق الرمزَ الذي يصلك — يصلح ليومٍ ولهذا الجهاز وحدَه:"), requestBox_);
    intro->setWordWrap(true);
    rb->addWidget(intro);
    requestText_ = new QLabel(requestBox_);
    requestText_->setObjectName("recoveryRequestText");
    requestText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTintTone(requestText_, Tone::muted);
    requestText_->setMargin(kSpaceS);
    rb->addWidget(requestText_);
    auto* copy = new QPushButton(kitIcon("clipboard-text"), trq("نسخ الطلب"), requestBox_);
    copy->setObjectName("recoveryCopyRequest");
    // The request text is optional and is read at the moment of the click, so it is tested before
    // it is dereferenced.
    connect(copy, &QPushButton::clicked, this, [this] {
        if (!state_.requestText()) return;
        QGuiApplication::clipboard()->setText(qs(*state_.requestText()));
        showToast(this, "نُسخ الطلب");
    });
    rb->addWidget(copy, 0, Qt::AlignLeading);
    rb->addWidget(kitLabel(LabelRole::mutedLine, trq("الرمز الذي وصلك من الدعم"), std::nullopt, requestBox_));
    supportCode_ = lineField("recoverySupportCode", requestBox_, false, true);
    connect(supportCode_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.supportCode = t.toStdString(); });
    rb->addWidget(supportCode_);
    v->addWidget(requestBox_);

    v->addWidget(kitLabel(LabelRole::mutedLine, trq("كلمة المرور الجديدة"), std::nullopt, content));
    newPassword_ = lineField("recoveryNewPassword", content, true);
    connect(newPassword_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.newPassword = t.toStdString(); });
    v->addWidget(newPassword_);
    v->addWidget(kitLabel(LabelRole::mutedLine, trq("تأكيدها"), std::nullopt, content));
    confirmation_ = lineField("recoveryConfirmation", content, true);
    connect(confirmation_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.confirmation = t.toStdString(); });
    v->addWidget(confirmation_);

    error_ = new QLabel(content);
    error_->setObjectName("recoveryError");
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger);
    v->addWidget(error_);
    v->addStretch();

    // These buttons belong to the outer layout, below the scroll area, so they stay in view
    // however far the form is scrolled.
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    cancel->setObjectName("recoveryCancel");
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    submit_ = new QPushButton(trq("تعيين كلمة المرور"), this);
    submit_->setObjectName("recoverySubmit");
    // Enter in one of the text fields presses this button.
    submit_->setDefault(true);
    setButtonRole(submit_, ButtonRole::primary);
    connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(submit_);
    outer->addLayout(buttons);
    refresh();
}

AdminPasswordRecoveryDialog::~AdminPasswordRecoveryDialog() = default;

// Can be called without a click, so it moves the check mark itself as well as changing the state;
// after a click the mark is already there and setChecked() changes nothing.
void AdminPasswordRecoveryDialog::setSupportMode(bool support) {
    state_.setSupportMode(support);
    (support ? bySupport_ : byCode_)->setChecked(true);
    refresh();
}

// A failed attempt leaves service_ empty, so the next call tries again; a success is kept and
// reused. Callers must test for null, but need not report the failure, as the toast has been
// shown. The pointer is shared so that a worker can hold the service independently of the dialog.
std::shared_ptr<PasswordRecoveryService> AdminPasswordRecoveryDialog::service() {
    if (service_) return service_;
    try {
        service_ = std::shared_ptr<PasswordRecoveryService>(context_->recoveryService());
    } catch (...) {
        showToast(this, currentActionFailure().text, true);
    }
    return service_;
}

// Runs on the window's thread. refresh() follows both success and failure, so the request button
// and box match whatever the state holds after the attempt.
void AdminPasswordRecoveryDialog::createRequest() {
    auto svc = service();
    if (!svc) return;
    try {
        state_.createRequest(*svc);
    } catch (...) {
        showToast(this, currentActionFailure().text, true);
    }
    refresh();
}

// beginSubmit() comes first and may refuse, in which case refresh() draws what the refusal left in
// the state. Once it has agreed, each handled outcome must close the attempt with finishSubmit()
// or failSubmit().
void AdminPasswordRecoveryDialog::submit() {
    if (!state_.beginSubmit()) {
        refresh();
        return;
    }
    auto svc = service();
    if (!svc) {
        // No text is passed because service() has already shown the reason as a toast.
        state_.failSubmit(std::nullopt);
        refresh();
        return;
    }
    // Drawn before the worker starts, so that the buttons show the running attempt: the mode
    // buttons, for instance, are disabled while the state is busy.
    refresh();
    // The new password's key derivation takes a moment: the reset runs on a worker.
    struct Answer {
        // One of the two is set: the result of a reset, or the text of a refusal. Returning the
        // refusal as a value keeps it apart from other exceptions, which leave the worker function
        // and arrive as a failed outcome.
        std::optional<RecoveryResult> result;
        std::optional<std::string> refusal;
    };
    // The worker gets its own hold on the service and the submission as it was at the click, and
    // does not touch the dialog or its state. Later typing therefore cannot change a reset under
    // way.
    runInBackground<Answer>(
        this,
        [svc, submission = state_.submission()] {
            try {
                return Answer{RecoveryState::submit(*svc, submission), std::nullopt};
            } catch (const RecoveryError& e) {
                return Answer{std::nullopt, e.message()};
            }
        },
        [this](ActionOutcome<Answer> outcome) {
            if (outcome.ok() && outcome.value->result) {
                state_.finishSubmit();
                // Must be stored before accept(): that ends exec(), and runRecoveryDialog() then
                // reads the result.
                result_ = std::move(outcome.value->result);
                accept();
                return;
            }
            // Only the service's refusals belong in the dialog; any other failure is a toast.
            if (!outcome.ok()) showToast(this, outcome.failure->text, true);
            // A refusal arrives with ok() true and no result, so its text goes through the state
            // to the error label. After a failed outcome there is no value to read, and none is
            // passed.
            state_.failSubmit(outcome.ok() ? outcome.value->refusal : std::nullopt);
            refresh();
        });
}

// Works in one direction, from the state to the widgets, and must follow each state change that
// should be seen. It does not write to the input fields, so the typed text and the cursor are left
// alone.
void AdminPasswordRecoveryDialog::refresh() {
    const bool support = state_.supportMode();
    codeLabel_->setVisible(!support);
    code_->setVisible(!support);
    request_->setVisible(state_.requestButtonVisible());
    request_->setEnabled(state_.requestButtonEnabled());
    const auto note = state_.unavailableNote();
    unavailable_->setVisible(note.has_value());
    if (note) unavailable_->setText(trq(*note));
    // A request text alone is not enough: in printed-code mode the box is hidden even if one
    // exists.
    requestBox_->setVisible(support && state_.requestText().has_value());
    // Shown as it stands, not through trq() like the messages, because this is the text the user
    // passes on to support.
    if (state_.requestText()) requestText_->setText(qs(*state_.requestText()));
    error_->setVisible(state_.errorText().has_value());
    if (state_.errorText()) error_->setText(trq(*state_.errorText()));
    submit_->setEnabled(state_.submitEnabled());
    byCode_->setEnabled(!state_.busy());
    bySupport_->setEnabled(!state_.busy());
}

std::optional<RecoveryResult> runRecoveryDialog(QWidget* parent, std::shared_ptr<LoginContext> context,
                                                const std::string& loginUserName) {
    QPointer<AdminPasswordRecoveryDialog> dialog = new AdminPasswordRecoveryDialog(parent, std::move(context), loginUserName);
    dialog->exec();
    if (!dialog) return std::nullopt;
    // Copied before the delete, since recoveryResult() returns a reference into the dialog.
    std::optional<RecoveryResult> result = dialog->recoveryResult();
    delete dialog.data();
    return result;
}

// ---- The show-once code dialog ----

RecoveryCodeDialog::RecoveryCodeDialog(QWidget* parent, const std::string& code, const std::string& userName,
                                       const std::string& companyName)
    : QDialog(parent) {
    setObjectName("recoveryCodeDialog");
    setModal(true);
    // Three ways out are closed separately: the title bar button here, Escape through the empty
    // reject(), and close requests from the window system in closeEvent().
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowTitle(trq("رمز استرجاع كلمة المرور"));
    setFixedWidth(460);
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(trq("رمز استرجاع كلمة المرور"), this);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    v->addWidget(title);
    // The user name goes into the sentence before it is translated, as the tables hold it with "{}".
    auto* text = new QLabel(qs(tesvar::tr("احفظه ورقاً في مكانٍ آمن — به تُعيد كلمةَ مرور «" + userName +
                                  "» إن نسيتها، ولا يُعرض ثانية.")),
                            this);
    text->setObjectName("recoveryCodeText");
    text->setWordWrap(true);
    v->addWidget(text);
    auto* frame = new QFrame(this);
    // The style rule below selects by this name. A rule for QFrame would also draw a border around
    // the code's label, because QLabel is itself a QFrame.
    frame->setObjectName("recoveryCodeFrame");
    followTheme(frame, [](bool dark) {
        return QStringLiteral("#recoveryCodeFrame { border: 1px solid %1; border-radius: 8px; }").arg(cssColor(dividerColor(dark)));
    });
    auto* fl = new QVBoxLayout(frame);
    auto* codeLabel = new QLabel(qs(code), frame);
    codeLabel->setObjectName("recoveryCodeValue");
    QFont cf("monospace");
    // Lets Qt fall back to another fixed-width font where no family of that name is installed.
    cf.setStyleHint(QFont::Monospace);
    cf.setPointSize(20);
    cf.setBold(true);
    codeLabel->setFont(cf);
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setLayoutDirection(Qt::LeftToRight);
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fl->addWidget(codeLabel);
    v->addWidget(frame);
    auto* warning = new QLabel(trq("ومن حصل عليه دخل حسابَك — فلا تُرسله لأحد، ولا تحفظه على هذا الجهاز."), this);
    warning->setObjectName("recoveryCodeWarning");
    warning->setWordWrap(true);
    QFont wf = warning->font();
    wf.setPointSize(12);
    warning->setFont(wf);
    setTextTone(warning, Tone::danger);
    v->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(kitIcon("clipboard-text"), trq("نسخ"), this);
    copy->setObjectName("recoveryCodeCopy");
    // The code is captured as a copy, because the constructor's reference may no longer be valid
    // when the button is pressed.
    connect(copy, &QPushButton::clicked, this, [this, code] {
        copySecretToClipboard(code);
        showToast(this, "نُسخ الرمز");
    });
    auto* print = new QPushButton(kitIcon("printer"), trq("طباعة"), this);
    print->setObjectName("recoveryCodePrint");
    // The report printer comes with the printing area; until then the button says so plainly.
    connect(print, &QPushButton::clicked, this, [this, companyName] {
        (void)companyName;
        showToast(this, "الطباعة غير متاحة بعد في هذه النسخة", true);
    });
    auto* saved = new QPushButton(trq("حفظتُه"), this);
    saved->setObjectName("recoveryCodeSaved");
    setButtonRole(saved, ButtonRole::primary);
    connect(saved, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(copy);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(saved);
    v->addLayout(buttons);
}

void RecoveryCodeDialog::closeEvent(QCloseEvent* event) {
    // Only "حفظتُه" ends the dialog (accept hides it without a close event).
    event->ignore();
}

// Also returns if context is destroyed during exec(): the dialog goes with its parent, the
// QPointer becomes null and nothing is deleted twice.
void showRecoveryCodeDialog(QWidget* context, const std::string& code, const std::string& userName,
                            const std::string& companyName) {
    QPointer<RecoveryCodeDialog> dialog = new RecoveryCodeDialog(context, code, userName, companyName);
    dialog->exec();
    if (dialog) delete dialog.data();
}

void copySecretToClipboard(const std::string& text) {
    auto* data = new QMimeData;
    data->setText(qs(text));
    // Clipboard managers that honour this hint keep no history of it.
    data->setData("x-kde-passwordManagerHint", QByteArray("secret"));
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    const QString copied = qs(text);
    // The timer is tied to the application, not to a dialog, so it still fires after the dialog
    // has closed. It clears only its own text: if a code is copied at 0 seconds and something else
    // at 30, the comparison at 60 fails and the newer text stays.
    QTimer::singleShot(60000, qApp, [copied] {
        if (QGuiApplication::clipboard()->text() == copied) QGuiApplication::clipboard()->clear();
    });
}

// ---- The reminder ----

RecoveryReminderDialog::RecoveryReminderDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("recoveryReminderDialog");
    setModal(true);
    setWindowTitle(trq("رمز استرجاع كلمة المرور"));
    auto* v = new QVBoxLayout(this);
    auto* text = new QLabel(trq("لا رمزَ استرجاعٍ لحسابك. به تُعيد كلمةَ المرور إن نسيتها — دون الرجوع إلى الدعم. أنشئه الآن واحفظه ورقاً."), this);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* later = new QPushButton(trq("لاحقاً"), this);
    later->setObjectName("recoveryReminderLater");
    later->setFlat(true);
    // Escape and the window's close button also end in reject(), so they count as the same answer.
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    auto* create = new QPushButton(trq("أنشئ الرمز"), this);
    create->setObjectName("recoveryReminderCreate");
    create->setDefault(true);
    connect(create, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(later);
    buttons->addWidget(create);
    v->addLayout(buttons);
}

bool showRecoveryReminderDialog(QWidget* context) {
    QPointer<RecoveryReminderDialog> dialog = new RecoveryReminderDialog(context);
    // The answer is taken from exec(), not from the dialog, which may be gone by then; exec()
    // returns Rejected in that case, so a vanished parent reads as a no.
    const bool yes = dialog->exec() == QDialog::Accepted;
    if (dialog) delete dialog.data();
    return yes;
}

// The role is tested first, so the service is asked about a code only for administrators. That
// question runs on the calling thread.
bool offerRecoveryCode(QWidget* context, PasswordRecoveryService& service, const SignedInUser& user,
                       const std::string& companyName) {
    if (!user.isAdmin || service.hasRecoveryCode(user.id)) return false;
    return offerRecoveryCodeToHolderOfNone(context, service, user, companyName);
}

// Does not check for an existing code; the caller must have established that there is none. The
// role is tested again because this function can be called directly.
bool offerRecoveryCodeToHolderOfNone(QWidget* context, PasswordRecoveryService& service, const SignedInUser& user,
                                     const std::string& companyName) {
    if (!user.isAdmin) return false;
    // Tells a missing parent from a destroyed one. With a null context the guard is null from the
    // start and the offer goes on; if a real context dies during the reminder, the guard turns
    // null and the function returns before using it again.
    QPointer<QWidget> guard(context);
    if (!showRecoveryReminderDialog(context) || (context && !guard)) return false;
    // Issued only after the reminder was accepted, so declining leaves the account as it was. An
    // exception from the service passes to the caller, and no code dialog opens.
    const std::string code = service.issueRecoveryCode(user.id);
    showRecoveryCodeDialog(context, code, user.username, companyName);
    return true;
}

}  // namespace tesvar
