/*
 * Shows the sign-in page and runs sign-in, file switching and password recovery through a shared
 * LoginContext. Typed text flows into state_, an action first asks state_ whether it may begin,
 * the slow call runs in the background, and its outcome goes back into state_. rebuild() then
 * redraws the page from state_ and the context's facts. opening_ numbers the showings of the
 * screen: hiding raises it, so results that arrive late are dropped.
 */
#include "access/screens/login_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <QScrollArea>
#include <QTimer>

#include "access/screens/recovery_dialog.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

// The small white ring the sign-in button shows while it waits.
class BusyRing : public QWidget {
public:
    explicit BusyRing(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
        setObjectName("loginBusyRing");
        setFixedSize(18, 18);
        // The ring lies on top of the button, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(timer_, &QTimer::timeout, this, [this] {
            // 30 degrees every 80 ms makes 12 steps, a full turn in just under a second. The
            // remainder keeps the angle below 360.
            angle_ = (angle_ + 30) % 360;
            update();
        });
        timer_->start(80);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts angles in sixteenths of a degree, counter-clockwise. The negative start
        // makes the ring turn clockwise, and 270 * 16 draws three quarters of a circle. The
        // rectangle is inset by one pixel so that the two-pixel pen fits into the 18 pixel widget.
        p.drawArc(QRectF(1, 1, 16, 16), -angle_ * 16, 270 * 16);
    }

private:
    QTimer* timer_;
    int angle_ = 0;
};

namespace {

// Page width in pixels from which brand and form stand side by side; 820 itself already counts as
// wide.
constexpr int kWideFrom = 820;

}  // namespace

// Creates the widgets once and leaves most texts empty. rebuild() fills them at the end, and again
// after each change, so a new label needs its text there to follow the interface language.
LoginScreen::LoginScreen(std::shared_ptr<LoginContext> context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName("loginPage");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("loginScroll");
    // The content follows the width of the viewport and scrolls when the window is too low for the
    // form.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    // The direction is only a start value, which applyWidth() changes with the page width.
    panels_ = new QBoxLayout(QBoxLayout::TopToBottom, content);
    panels_->setContentsMargins(0, 0, 0, 0);
    panels_->setSpacing(0);

    brand_ = new QFrame(content);
    brand_->setObjectName("loginBrandPanel");
    // The brand panel is the dark theme's card in both themes, with the dark theme's text on it.
    followTheme(brand_, [](bool) {
        const ThemeColors& onDark = themeColors(true);
        return QStringLiteral("#loginBrandPanel { background: %1; } #loginBrandPanel QLabel { color: %2; }")
            .arg(cssColor(onDark.surface), cssColor(onDark.text));
    });
    auto* brandLayout = new QVBoxLayout(brand_);
    brandLayout->setContentsMargins(28, 28, 28, 28);
    brandTitle_ = new QLabel(brand_);
    brandTitle_->setObjectName("loginBrandTitle");
    QFont bf = brandTitle_->font();
    bf.setBold(true);
    bf.setPointSizeF(18.48);
    brandTitle_->setFont(bf);
    auto* maker = new QLabel("Tesvar Systems", brand_);
    alignByInterface(maker);  // Latin, yet under the title at the reading start
    brandLayout->addStretch();
    brandLayout->addWidget(brandTitle_);
    brandLayout->addWidget(maker);
    brandLayout->addStretch();

    formHolder_ = new QWidget(content);
    auto* holderLayout = new QHBoxLayout(formHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    form_ = new QWidget(formHolder_);
    form_->setObjectName("loginForm");
    holderLayout->addStretch();
    // The form takes the width on offer up to its maximum; beyond that the stretches on both sides
    // centre it.
    holderLayout->addWidget(form_, 1);
    holderLayout->addStretch();
    auto* f = new QVBoxLayout(form_);
    f->setContentsMargins(28, 28, 28, 28);
    f->setSpacing(8);

    heading_ = new QLabel(form_);
    heading_->setObjectName("loginHeading");
    QFont hf = heading_->font();
    hf.setBold(true);
    hf.setPointSize(20);
    heading_->setFont(hf);
    company_ = new QLabel(form_);
    company_->setObjectName("loginCompany");
    alignByInterface(company_);  // a Latin company name starts at the reading start too
    year_ = new QLabel(form_);
    year_->setObjectName("loginFiscalYear");
    QFont yf = year_->font();
    yf.setBold(true);
    year_->setFont(yf);
    fileLabel_ = kitLabel(LabelRole::line, QString(), std::nullopt, form_);
    fileLabel_->setObjectName("loginFileLabel");
    files_ = new QComboBox(form_);
    files_->setObjectName("loginFile");
    // activated fires only when the user picks an entry. currentIndexChanged would also react to
    // rebuild() refilling the box and could start a file switch by itself.
    connect(files_, &QComboBox::activated, this, [this](int index) { chooseFile(index); });

    userLabel_ = kitLabel(LabelRole::line, QString(), std::nullopt, form_);
    userLabel_->setObjectName("loginUserNameLabel");
    passwordLabel_ = kitLabel(LabelRole::line, QString(), std::nullopt, form_);
    passwordLabel_->setObjectName("loginPasswordLabel");
    password_ = new AppTextField(AppTextFieldOptions{.obscure = true, .onSubmitted = [this](const QString&) { signIn(); }}, form_);
    password_->setObjectName("loginPassword");
    // Enter in the name field only moves on; it never signs in.
    user_ = new AppTextField(AppTextFieldOptions{.onSubmitted = [this](const QString&) { password_->setFocus(); },
                                                 .autofocus = true},
                             form_);
    user_->setObjectName("loginUserName");
    // textChanged also fires for changes made by the program, so clearing a field empties its copy
    // in state_ as well.
    connect(user_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.userName = t.toStdString(); });
    connect(password_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.password = t.toStdString(); });

    // Shown only when the account must get a new password before it may enter.
    newPasswordLabel_ = kitLabel(LabelRole::line, QString(), std::nullopt, form_);
    newPasswordLabel_->setObjectName("loginNewPasswordLabel");
    confirmationLabel_ = kitLabel(LabelRole::line, QString(), std::nullopt, form_);
    confirmationLabel_->setObjectName("loginConfirmationLabel");
    confirmation_ = new AppTextField(AppTextFieldOptions{.obscure = true, .onSubmitted = [this](const QString&) { signIn(); }}, form_);
    confirmation_->setObjectName("loginConfirmation");
    newPassword_ = new AppTextField(
        AppTextFieldOptions{.obscure = true, .onSubmitted = [this](const QString&) { confirmation_->setFocus(); }}, form_);
    newPassword_->setObjectName("loginNewPassword");
    connect(newPassword_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.newPassword = t.toStdString(); });
    connect(confirmation_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.confirmation = t.toStdString(); });

    errorBox_ = new QFrame(form_);
    errorBox_->setObjectName("loginErrorBox");
    setTintTone(errorBox_, Tone::danger);
    auto* eb = new QHBoxLayout(errorBox_);
    auto* errIcon = new QLabel(errorBox_);
    errIcon->setPixmap(kitIcon("alert-triangle", toneColorFor(this, Tone::danger)).pixmap(18, 18));
    errorText_ = new QLabel(errorBox_);
    errorText_->setObjectName("loginError");
    errorText_->setWordWrap(true);
    setTextTone(errorText_, Tone::danger);
    eb->addWidget(errIcon);
    eb->addWidget(errorText_, 1);

    signInButton_ = new QPushButton(form_);
    signInButton_->setObjectName("loginButton");
    signInButton_->setMinimumHeight(40);
    setButtonRole(signInButton_, ButtonRole::primary);
    connect(signInButton_, &QPushButton::clicked, this, [this] { signIn(); });
    // A child of the button but in no layout, so rebuild() has to place it by hand.
    ring_ = new BusyRing(signInButton_);
    ring_->hide();

    forgot_ = new QPushButton(form_);
    forgot_->setObjectName("forgot-password");
    forgot_->setFlat(true);
    connect(forgot_, &QPushButton::clicked, this, [this] { openRecovery(); });

    auto* connectionRow = new QHBoxLayout;
    connectionIcon_ = new QLabel(form_);
    connectionIcon_->setObjectName("loginConnectionIcon");
    connection_ = new QLabel(form_);
    connection_->setObjectName("loginConnection");
    connection_->setMinimumWidth(40);
    // The ignored width keeps a long connection text from widening the form. rebuild() shortens
    // the text to fit, and the tooltip carries it in full.
    connection_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    change_ = new QPushButton(form_);
    change_->setObjectName("loginChange");
    change_->setFlat(true);
    connect(change_, &QPushButton::clicked, this, [this] { context_->closeCompanyAndReturnToSetup(); });
    connectionRow->addWidget(connectionIcon_);
    connectionRow->addWidget(connection_, 1);
    connectionRow->addWidget(change_);

    f->addWidget(heading_);
    f->addWidget(company_);
    f->addWidget(year_);
    f->addSpacing(8);
    f->addWidget(fileLabel_);
    f->addWidget(files_);
    f->addWidget(userLabel_);
    f->addWidget(user_);
    f->addWidget(passwordLabel_);
    f->addWidget(password_);
    f->addWidget(newPasswordLabel_);
    f->addWidget(newPassword_);
    f->addWidget(confirmationLabel_);
    f->addWidget(confirmation_);
    f->addWidget(errorBox_);
    f->addWidget(signInButton_);
    f->addWidget(forgot_, 0, Qt::AlignTrailing);
    f->addLayout(connectionRow);
    f->addStretch();

    // The order matters: applyWidth() addresses the brand as item 0 and the form as item 1.
    panels_->addWidget(brand_);
    panels_->addWidget(formHolder_);

    // Tab follows the form as it reads, not the order the fields were made in (the password is made first
    // so the name's Enter can reach it).
    QWidget::setTabOrder(files_, user_);
    QWidget::setTabOrder(user_, password_);
    QWidget::setTabOrder(password_, signInButton_);
    QWidget::setTabOrder(signInButton_, forgot_);
    QWidget::setTabOrder(forgot_, change_);

    // The listener holds a bare pointer to this screen, which is why the destructor takes it away
    // again. It is set after the widgets exist, since rebuild() touches nearly all of them.
    context_->setChangeListener([this] { rebuild(); });
    applyWidth(width());
    rebuild();

}

void LoginScreen::loadFiles() {
    // The registered files are read once per opening; the chooser appears when they arrive.
    const int opening = ++opening_;
    // The worker gets its own share of the context and does not reach it through the screen, which
    // may be gone before the work ends.
    std::shared_ptr<LoginContext> ctx = context_;
    runInBackground<std::vector<std::string>>(
        this, [ctx] { return ctx->loadFileTitles(); },
        [this, opening](ActionOutcome<std::vector<std::string>> outcome) {
            // A failed read shows no error and leaves the list as it was. A result from an earlier
            // opening, or one that arrives while the page is hidden, is dropped.
            if (!outcome.ok() || opening != opening_ || !isVisible()) return;
            state_.setFiles(std::move(*outcome.value));
            rebuild();
        });
}

void LoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. It is no new opening, so the files are not read again.
    if (!event->spontaneous()) loadFiles();
}

void LoginScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window keeps what was typed; only a hide made by the program resets the page.
    if (event->spontaneous()) return;
    // From here on, background work started during this showing no longer matches the number and
    // cannot write into the fresh state.
    ++opening_;
    // The state goes back to its defaults and the fields are emptied with it, so neither a name
    // nor a password is left for the next showing.
    state_ = LoginState{};
    user_->clear();
    password_->clear();
    newPassword_->clear();
    confirmation_->clear();
    rebuild();
}

// The context is shared and may outlive the screen; a listener left behind would call into a
// destroyed object.
LoginScreen::~LoginScreen() { context_->setChangeListener({}); }

void LoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

// Wide pages share the width 5 to 4: at 900 pixels the brand gets about 500 and the form 400.
// Narrow pages stack the two without stretch.
void LoginScreen::applyWidth(int width) {
    wide_ = width >= kWideFrom;
    panels_->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    panels_->setStretch(0, wide_ ? 5 : 0);
    panels_->setStretch(1, wide_ ? 4 : 0);
    // Caps the form at 420 pixels beside the brand. QWIDGETSIZE_MAX is Qt's value for no limit, so
    // a stacked form may use the full width again.
    form_->setMaximumWidth(wide_ ? 420 : QWIDGETSIZE_MAX);
}

// Redraws the page from the context's facts and state_, and may be called at any time on the
// interface thread. The typed name and password stay as they are.
void LoginScreen::rebuild() {
    const LoginFacts facts = context_->facts();
    brandTitle_->setText(qs(tesvar::tr(facts.brandTitle)));
    heading_->setText(trq("تسجيل الدخول"));
    company_->setText(qs(facts.companyName));
    year_->setVisible(facts.fiscalYear.has_value());
    if (facts.fiscalYear) year_->setText(qs(fiscalYearLine(*facts.fiscalYear)));

    const bool chooser = state_.fileChooserVisible();
    fileLabel_->setText(trq("الملف"));
    fileLabel_->setVisible(chooser);
    files_->setVisible(chooser);
    {
        // Clearing and refilling the box changes its current index; the blocker keeps these steps
        // from being signalled as changes.
        const QSignalBlocker block(files_);
        files_->clear();
        for (const std::string& title : state_.files()) files_->addItem(qs(title));
        // Setting the index again also puts the box back after a choice that was refused. It is
        // skipped while the chooser is hidden.
        if (chooser) files_->setCurrentIndex(static_cast<int>(state_.selectedFile(context_->openFileIndex())));
    }
    files_->setEnabled(!state_.busy());

    userLabel_->setText(trq("اسم المستخدم"));
    passwordLabel_->setText(trq("كلمة المرور"));
    const bool setting = state_.settingPassword();
    // While a new password is being set, the name and the old password are locked, because both
    // are sent again together with the new one.
    user_->setEnabled(!setting);
    password_->setEnabled(!setting);
    newPasswordLabel_->setText(trq("كلمة المرور الجديدة"));
    confirmationLabel_->setText(trq("تأكيدها"));
    for (QWidget* w : std::initializer_list<QWidget*>{newPasswordLabel_, newPassword_, confirmationLabel_, confirmation_})
        w->setVisible(setting);
    // Outside that step the two fields are emptied, and through textChanged their copies in state_
    // too, so an old entry does not reappear when the step comes up again.
    if (!setting) {
        newPassword_->clear();
        confirmation_->clear();
    }
    errorBox_->setVisible(state_.errorText().has_value());
    if (state_.errorText()) errorText_->setText(qs(tesvar::tr(*state_.errorText())));

    signInButton_->setEnabled(!state_.busy());
    // The text is blanked while busy so that the ring stands alone on the button.
    signInButton_->setText(state_.busy() ? QString() : setting ? trq("تعيين كلمة المرور") : trq("دخول"));
    ring_->setVisible(state_.busy());
    // Centres the ring by the button's present size: on a button of 200 by 40 the 18 pixel ring
    // goes to 91, 11.
    ring_->move((signInButton_->width() - ring_->width()) / 2, (signInButton_->height() - ring_->height()) / 2);

    forgot_->setText(trq("نسيت كلمة المرور؟"));
    connectionIcon_->setText(facts.remote ? QStringLiteral("☁") : QStringLiteral("🗄"));
    const QString line = qs(connectionLine(facts));
    connection_->setToolTip(line);
    // Before the first layout the label may be very narrow. Assuming at least 200 pixels keeps the
    // line from being cut down to almost nothing.
    connection_->setText(connection_->fontMetrics().elidedText(line, Qt::ElideRight, std::max(connection_->width(), 200)));
    change_->setText(trq("تغيير"));
}

void LoginScreen::signIn() {
    // Enter in a password field arrives here even while the button is disabled, so beginSignIn()
    // is the gate that counts. On a refusal the redraw shows whatever error text state_ holds.
    if (!state_.beginSignIn()) {
        rebuild();
        return;
    }
    // Shows the busy look before the work starts.
    rebuild();
    std::shared_ptr<LoginContext> ctx = context_;
    std::optional<std::string> newPassword;
    // Whether this optional holds a value decides which context call the worker makes. An empty
    // new password would still count as given.
    if (state_.settingPassword()) newPassword = state_.newPassword;
    // The password check takes a noticeable moment (a slow key derivation): it never runs on this thread.
    runInBackground<std::optional<std::string>>(
        this,
        [ctx, name = state_.userName, password = state_.password, newPassword] {
            // The worker uses copies only; state_ and the widgets belong to the interface thread
            // and may change meanwhile.
            return newPassword ? ctx->signInWithNewPassword(name, password, *newPassword) : ctx->signIn(name, password);
        },
        [this, opening = opening_](ActionOutcome<std::optional<std::string>> outcome) {
            if (opening != opening_) return;  // the screen was left meanwhile and starts afresh
            // Read before the outcome is applied, because finishing may switch the page to the
            // step that asks for a new password.
            const bool wasSetting = state_.settingPassword();
            // An ok outcome still carries an optional text, which finishSignIn() judges; a failed
            // one goes in as its failure text.
            if (outcome.ok())
                state_.finishSignIn(std::move(*outcome.value));
            else
                state_.failWith(outcome.failure->text);
            rebuild();
            // Focus moves only on entering the step, so a failed attempt within it leaves the
            // cursor alone. rebuild() has to run first, since it makes the field visible.
            if (state_.settingPassword() && !wasSetting) newPassword_->setFocus();
        });
}

void LoginScreen::chooseFile(int index) {
    // The negative test comes first: -1 means no entry, and cast to std::size_t it would become a
    // huge index. A refused choice ends in a redraw, which selects the entry given by state_
    // again.
    if (index < 0 || !state_.beginFileSwitch(static_cast<std::size_t>(index), context_->openFileIndex())) {
        rebuild();
        return;
    }
    rebuild();
    std::shared_ptr<LoginContext> ctx = context_;
    runInBackground<NoValue>(
        this,
        [ctx, index] {
            ctx->openFile(static_cast<std::size_t>(index));
            return NoValue{};
        },
        [this, opening = opening_](ActionOutcome<NoValue> outcome) {
            // As with sign-in, a result for a showing that has ended is dropped; the file itself
            // has been opened by then.
            if (opening != opening_) return;
            if (outcome.ok())
                state_.finishFileSwitch();
            else
                state_.failWith(outcome.failure->text);
            rebuild();
        });
}

void LoginScreen::openRecovery() {
    // Both dialogs are waited for here, and the screen may be destroyed in the meantime. The
    // guarded pointer is therefore tested after each of them, before this is used again.
    QPointer<LoginScreen> self(this);
    const std::optional<RecoveryResult> result = runRecoveryDialog(this, context_, state_.recoveryUserName());
    // No result means that there is no code to show, so the page stays as it was.
    if (!result || !self) return;
    showRecoveryCodeDialog(this, result->code, result->userName, context_->facts().companyName);
    if (self) showToast(this, "عُيّنت كلمةُ المرور — ادخل بها الآن");
}

}  // namespace tesvar
