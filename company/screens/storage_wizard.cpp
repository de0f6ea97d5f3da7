/*
 * Draws the company setup as a row of numbered steps over one card, while a
 * StorageSetupWizardState holds the answers, rules and texts. Input goes round in one direction: a
 * field, card or button passes its value to the state and calls refresh(), which writes the state
 * back into the widgets of all pages. The connection test and the finish run in three parts: begin
 * hands out a request, perform works from that request and not from the state, and end gives the
 * state the result. Showing the page from the program starts the wizard over.
 */
#include "company/screens/storage_wizard.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "access/screens/recovery_dialog.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/brand_header.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/state/bold_markup.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

const QColor kAccent{0x1D, 0x5F, 0xA8};
// One width for the labels of all the wizard's fields, so the inputs line up from page to page.
constexpr int kLabelWidth = 150;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A note of the wizard's own that marks its key words in bold, so it is shown as rich text.
QLabel* wrapped(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

AppTextField* field(QWidget* parent, const char* name, AppTextFieldOptions options) {
    auto* f = new AppTextField(std::move(options), parent);
    f->setObjectName(name);
    return f;
}

}  // namespace

// ---- Choice card ---------------------------------------------------------------------------------------

WizardChoiceCard::WizardChoiceCard(std::function<void()> onChosen, QWidget* parent)
    : QFrame(parent), onChosen_(std::move(onChosen)), radio_(new QRadioButton(this)), name_(new QLabel(this)),
      explanation_(new QLabel(this)) {
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // The state decides which card is chosen, not Qt's grouping of radio buttons. A click on a
    // radio that is already ticked unticks it for a moment; the callback then ends in refresh(),
    // and display() ticks it again.
    radio_->setAutoExclusive(false);
    row->addWidget(radio_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    name_->setStyleSheet("font-weight:bold; background:transparent;");
    explanation_->setWordWrap(true);
    explanation_->setStyleSheet("background:transparent;");
    setTextTone(explanation_, Tone::muted);
    column->addWidget(name_);
    column->addWidget(explanation_);
    row->addLayout(column, 1);
    // Uses clicked, which setChecked() does not emit, so drawing the card in display() cannot
    // choose it again.
    connect(radio_, &QRadioButton::clicked, this, [this] {
        if (onChosen_) onChosen_();
    });
}

// Draws the card from what it is given and keeps no note of the choice itself. refresh() calls it
// for every card of a group, which is how the card chosen before loses its tick and frame.
void WizardChoiceCard::display(const StorageSetupWizardState::Choice& texts, bool chosen) {
    name_->setText(q(texts.name));
    explanation_->setText(q(texts.explanation));
    // Keeps the radio from announcing a change that came from the state and not from the user.
    const QSignalBlocker block(radio_);
    radio_->setChecked(chosen);
    const bool dark = isDarkTheme(this);
    const QColor border = chosen ? kAccent.darker(115) : dividerColor(dark);
    const QColor background = chosen ? themedTint(this, kAccent, 0.08) : cardColor(dark);
    // The selector names this one object because QLabel is a QFrame too: a bare QFrame rule would
    // draw the border around both labels as well. The object name must therefore be set before the
    // first display(). A chosen card gets a 2px border in a darker accent, the others 1px in the
    // divider colour.
    setStyleSheet(QStringLiteral("QFrame#%1 { border:%2px solid %3; border-radius:8px; background:%4; }")
                      .arg(objectName())
                      .arg(chosen ? 2 : 1)
                      .arg(cssColor(border), cssColor(background)));
}

// Does what a click on the card does, for the arrow keys handled in moveChoice(). The tick itself
// appears only when the callback redraws the cards.
void WizardChoiceCard::choose() {
    if (onChosen_) onChosen_();
}

// Makes the whole card a target, not just the radio, which handles its own clicks. The release
// must fall inside the card, so pressing, dragging off and letting go chooses nothing.
void WizardChoiceCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onChosen_) onChosen_();
    QFrame::mouseReleaseEvent(event);
}

// ---- The wizard ----------------------------------------------------------------------------------------

StorageSetupWizard::StorageSetupWizard(CompanyHost& host, std::string brandTitle, QWidget* parent,
                                       StorageSetupWizardState::Services services)
    : QWidget(parent), host_(host), state_(std::move(services)) {
    setObjectName("setupPage");
    // The dialogs the wizard opens are kept as functions in members, and these are their defaults.
    // Each one must report a cancelled dialog as nullopt, which the callers take as "change
    // nothing".
    folderPicker_ = [](QWidget* parentWidget) -> std::optional<QString> {
        QFileDialog dialog(parentWidget);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, trq("اختيار"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front();
    };
    recoveryCodeShower_ = [](QWidget* context, const std::string& code, const std::string& companyName) {
        showRecoveryCodeDialog(context, code, "admin", companyName);
    };
    // The input dialog gives back the chosen text, not its position, so the position is found
    // again in the captions. pickFolder() uses it as an index into its own list of choices.
    fileChooser_ = [](QWidget* parentWidget, const QString& title, const QStringList& captions) -> std::optional<int> {
        bool ok = false;
        const QString chosen = QInputDialog::getItem(parentWidget, title, title, captions, 0, false, &ok);
        if (!ok) return std::nullopt;
        const int index = static_cast<int>(captions.indexOf(chosen));
        return index < 0 ? std::nullopt : std::optional<int>(index);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* centring = new QHBoxLayout(body);
    auto* content = new QWidget(body);
    // On a wide window the content stops at 760 pixels and the layout centres it in the space
    // left.
    content->setMaximumWidth(760);
    centring->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    column->addWidget(new BrandHeader(false, std::string("معالج التأسيس"), brandTitle, content));

    auto* steps = new QHBoxLayout();
    steps->setSpacing(6);
    for (int i = 0; i < StorageSetupWizardState::kStepCount; ++i) {
        auto* circle = new QLabel(QString::number(i + 1), content);
        circle->setObjectName(QStringLiteral("stepCircle%1").arg(i));
        circle->setAlignment(Qt::AlignCenter);
        circle->setFixedSize(26, 26);
        auto* name = new QLabel(content);
        name->setObjectName(QStringLiteral("stepName%1").arg(i));
        stepCircles_.push_back(circle);
        stepNames_.push_back(name);
        steps->addWidget(circle);
        steps->addWidget(name);
        // A line goes between two steps and not after the last one.
        if (i + 1 < StorageSetupWizardState::kStepCount) {
            auto* line = new QFrame(content);
            line->setFrameShape(QFrame::HLine);
            line->setMinimumWidth(16);
            steps->addWidget(line, 1);
        }
    }
    column->addLayout(steps);

    pages_ = new QStackedWidget(content);
    // Five pages serve the steps, because the second step has two forms, one for a file and one
    // for a server; refresh() picks between them by mode. The pages are made without a parent and
    // belong to the stack once they are added to it.
    modePage_ = buildModeStep();
    filePage_ = buildFileStep();
    remotePage_ = buildRemoteStep();
    companyPage_ = buildCompanyStep();
    chartPage_ = buildChartStep();
    for (QWidget* page : {modePage_, filePage_, remotePage_, companyPage_, chartPage_}) pages_->addWidget(page);
    card_ = new SectionCard(StorageSetupWizardState::stepName(0), pages_, kAccent, {}, 14, content);
    card_->setObjectName("wizardCard");
    column->addWidget(card_);

    error_ = new QLabel(content);
    error_->setObjectName("wizardError");
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger);
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    back_ = new QPushButton(content);
    back_->setObjectName("wizardBack");
    // Going back keeps the typed answers in the widgets' care of the state; refresh() then shows
    // the page of the earlier step.
    connect(back_, &QPushButton::clicked, this, [this] {
        state_.back();
        refresh();
    });
    busy_ = new QProgressBar(content);
    busy_->setObjectName("wizardBusy");
    // A range of 0 to 0 makes Qt show a moving bar with no percentage, since the length of the
    // work is not known.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(28, 8);
    next_ = new QPushButton(content);
    next_->setObjectName("wizardNext");
    setButtonRole(next_, ButtonRole::primary);
    connect(next_, &QPushButton::clicked, this, [this] { pressNext(); });
    buttons->addWidget(back_);
    buttons->addStretch();
    buttons->addWidget(busy_);
    buttons->addWidget(next_);
    column->addLayout(buttons);
    column->addStretch();

    // These searches find only what exists now, so they must come after all pages are built and
    // added. A field or card created later would need the filter installed for it separately.
    for (AppTextField* f : findChildren<AppTextField*>()) f->installEventFilter(this);
    for (WizardChoiceCard* card : findChildren<WizardChoiceCard*>()) card->radio()->installEventFilter(this);
    // The first drawing waits until here because refresh() touches widgets of every page,
    // whichever one is on show.
    refresh();
}

// Catches Enter from widgets that did not use the key themselves. No field is passed on, so when
// the next button cannot be pressed nothing moves.
void StorageSetupWizard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submitFrom(nullptr);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Sees the keys of the text fields and the choice radios before they do. Enter without a modifier
// in a field acts as the next button or moves on to the next field, and the arrows on a radio
// choose a neighbouring card. Returning true keeps the key from the widget; everything else goes
// the normal way.
bool StorageSetupWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (qobject_cast<AppTextField*>(watched) && key->modifiers() == Qt::NoModifier &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        submitFrom(static_cast<QWidget*>(watched));
        return true;
    }
    if (qobject_cast<QRadioButton*>(watched)) {
        // Down and the reading direction's "forward" arrow go to the next choice.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Zero means the key is not an arrow. In a right-to-left layout Left gives 1 and Right
        // gives -1, the reverse of a left-to-right one, while Down is 1 and Up is -1 in both.
        int step = 0;
        if (key->key() == Qt::Key_Down) step = 1;
        if (key->key() == Qt::Key_Up) step = -1;
        if (key->key() == Qt::Key_Right) step = rtl ? -1 : 1;
        if (key->key() == Qt::Key_Left) step = rtl ? 1 : -1;
        if (step != 0 && moveChoice(watched, step)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Presses the next button if it is on show and enabled, through click() so that the same handler
// runs as for the mouse. Otherwise the focus moves from the given field to the following widget,
// as Tab would do, which lets Enter walk through a page that is still incomplete.
void StorageSetupWizard::submitFrom(QWidget* field) {
    if (next_->isVisible() && next_->isEnabled()) {
        next_->click();
        return;
    }
    if (field) field->nextInFocusChain()->setFocus(Qt::TabFocusReason);
}

// Finds the group that owns the radio, then chooses and focuses the card `step` places away. With
// three mode cards, Down on the last gives index 3, which is outside the group, so the choice
// stays where it is. That case returns true as well, so that the radio does not handle the arrow
// itself; false means the radio is in neither group.
bool StorageSetupWizard::moveChoice(QObject* radio, int step) {
    for (const std::vector<WizardChoiceCard*>* group : {&modeCards_, &chartCards_}) {
        for (std::size_t i = 0; i < group->size(); ++i) {
            if ((*group)[i]->radio() != radio) continue;
            // Signed, because a step up from the first card gives -1, which an unsigned index
            // could not hold.
            const auto next = static_cast<std::ptrdiff_t>(i) + step;
            if (next < 0 || next >= static_cast<std::ptrdiff_t>(group->size())) return true;  // stays at the end
            WizardChoiceCard* card = (*group)[static_cast<std::size_t>(next)];
            // Chosen before it is focused: the callback redraws the cards first, and the focus
            // then lands on the one already ticked.
            card->choose();
            card->radio()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

QWidget* StorageSetupWizard::buildModeStep() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // refresh() matches these cards to modes by position, so this order must stay the same as that
    // of its `modes` array.
    for (DbMode mode : {DbMode::local, DbMode::shared, DbMode::remote}) {
        auto* card = new WizardChoiceCard(
            [this, mode] {
                state_.setMode(mode);
                refresh();
            },
            page);
        card->setObjectName(q("modeCard_" + std::string(dbModeName(mode))));
        modeCards_.push_back(card);
        column->addWidget(card);
    }
    column->addStretch();
    return page;
}

// Builds the second step for the local and the shared mode together. The widgets that concern only
// sharing are created here regardless, and refresh() shows or hides them when the mode changes.
QWidget* StorageSetupWizard::buildFileStep() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    pathField_ = field(page, "pathField", {.onChanged = [this](const QString& t) {
                                               state_.setPath(t.toStdString());
                                               refresh();
                                           }});
    // A path reads left to right, as the server's address does: in the right-to-left field its leading «/»
    // was drawn at its far end («tmp/…/Tesvar.db/»).
    pathField_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(new LabeledField("مسار ملف القاعدة", pathField_, kLabelWidth, {}, page));

    auto* actions = new QHBoxLayout();
    auto* choose = new QPushButton(page);
    choose->setObjectName("chooseFolder");
    choose->setText(q(StorageSetupWizardState::chooseFolderLabel()));
    connect(choose, &QPushButton::clicked, this, [this] { pickFolder(); });
    fileTestButton_ = new QPushButton(page);
    fileTestButton_->setObjectName("fileTestButton");
    connect(fileTestButton_, &QPushButton::clicked, this, [this] { runTest(); });
    fileTestResult_ = kitLabel(LabelRole::text, QString(), std::nullopt, page);
    fileTestResult_->setObjectName("fileTestResult");
    actions->addWidget(choose);
    actions->addWidget(fileTestButton_);
    actions->addWidget(fileTestResult_, 1);
    column->addLayout(actions);

    fileNote_ = wrapped(page, "fileNote");
    sharedNote_ = wrapped(page, "sharedNote");
    column->addWidget(fileNote_);
    column->addWidget(sharedNote_);

    // The hint box: a tint with a stripe on the start edge, a network mark and the wrapped text.
    sharedHintText_ = wrapped(page, "sharedHint");
    // The hint box and its text are one label under two names: refresh() sets the text through
    // one, and the frame and visibility through the other.
    sharedHint_ = sharedHintText_;
    column->addWidget(sharedHint_);

    perTerminal_ = new LabeledCheckbox(false, "ترقيم مستقل لكل نقطة بيع", [this](bool on) {
        state_.setPerTerminalNumbering(on);
        refresh();
    }, page);
    perTerminal_->setObjectName("perTerminal");
    perTerminalExplanation_ = kitLabel(LabelRole::text, QString(), std::nullopt, page);
    perTerminalExplanation_->setObjectName("perTerminalExplanation");
    column->addWidget(perTerminal_);
    column->addWidget(perTerminalExplanation_);
    column->addStretch();
    return page;
}

// Builds the second step for the remote mode. The link field and the fields below it are views of
// the same state, so whatever address, key or company the state holds after a link is applied
// appears in them at the next refresh().
QWidget* StorageSetupWizard::buildRemoteStep() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    linkField_ = field(page, "linkField", {.hint = StorageSetupWizardState::linkHint(), .onChanged = [this](const QString& t) {
                                               state_.applyConnectionLink(t.toStdString());
                                               refresh();
                                           }});
    column->addWidget(new LabeledField("رابط الاتصال", linkField_, kLabelWidth, {}, page));
    linkStatus_ = kitLabel(LabelRole::mutedText, QString(), std::nullopt, page);
    linkStatus_->setObjectName("linkStatus");
    column->addWidget(linkStatus_);

    addressField_ = field(page, "serverAddress", {.hint = StorageSetupWizardState::serverAddressHint(),
                                                  .onChanged = [this](const QString& t) {
                                                      state_.setServerAddress(t.toStdString());
                                                      refresh();
                                                  }});
    addressField_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(new LabeledField("عنوان الخادم/الدومين", addressField_, kLabelWidth, {}, page));
    keyField_ = field(page, "apiKey", {.hint = "اختياري", .onChanged = [this](const QString& t) {
                                           state_.setApiKey(t.toStdString());
                                           refresh();
                                       }});
    keyField_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(new LabeledField("مفتاح الدخول (API Key)", keyField_, kLabelWidth, {}, page));
    companyOnServerField_ = field(page, "serverCompany", {.hint = "اختياري", .onChanged = [this](const QString& t) {
                                                              state_.setServerCompany(t.toStdString());
                                                              refresh();
                                                          }});
    column->addWidget(new LabeledField("اسم المنشأة على الخادم", companyOnServerField_, kLabelWidth, {}, page));

    auto* actions = new QHBoxLayout();
    remoteTestButton_ = new QPushButton(page);
    remoteTestButton_->setObjectName("remoteTestButton");
    connect(remoteTestButton_, &QPushButton::clicked, this, [this] { runTest(); });
    remoteTestResult_ = kitLabel(LabelRole::text, QString(), std::nullopt, page);
    remoteTestResult_->setObjectName("remoteTestResult");
    actions->addWidget(remoteTestButton_);
    actions->addWidget(remoteTestResult_, 1);
    column->addLayout(actions);
    auto* note = wrapped(page, "remoteNote");
    note->setText(q(StorageSetupWizardState::remoteNote()));
    column->addWidget(note);
    column->addStretch();
    return page;
}

QWidget* StorageSetupWizard::buildCompanyStep() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Adds one labelled field whose changes go to the given setter and then to refresh(). The
    // inner callback copies `set`, because it lives as long as the field while this helper's own
    // variables do not. A numeric field still hands over its text, so the state receives exactly
    // what was typed.
    auto add = [&](const char* label, const char* name, bool numeric, std::function<void(std::string)> set) {
        AppTextField* f = field(page, name, {.numeric = numeric, .onChanged = [this, set](const QString& t) {
                                                 set(t.toStdString());
                                                 refresh();
                                             }});
        column->addWidget(new LabeledField(label, f, kLabelWidth, {}, page));
        return f;
    };
    companyName_ = add("اسم المنشأة", "companyName", false, [this](std::string v) { state_.setCompanyName(std::move(v)); });
    // The seller's VAT number and address, optional here and kept in the e-invoicing settings.
    vatNumber_ = add("الرقم الضريبي (اختياري)", "vatNumber", true, [this](std::string v) { state_.setVatNumber(std::move(v)); });
    // Fifteen digits, wider than an amount's field: room for all of them and the field's padding, so the
    // first digit is not scrolled out of sight.
    sizeFieldToContent(vatNumber_, 18);
    // Placed straight after the VAT field in the column, so the message stands under the number it
    // is about. It starts hidden, and refresh() shows it only while the state reports a problem.
    vatProblem_ = new QLabel(page);
    vatProblem_->setObjectName("vatNumberProblem");
    setTextRole(vatProblem_, TextRole::caption);
    setTextTone(vatProblem_, Tone::danger);
    vatProblem_->hide();
    column->addWidget(vatProblem_);
    city_ = add("المدينة (اختياري)", "companyCity", false, [this](std::string v) { state_.setCity(std::move(v)); });
    street_ = add("الشارع (اختياري)", "companyStreet", false, [this](std::string v) { state_.setStreet(std::move(v)); });
    currencyCode_ = add("رمز العملة الأساسية", "currencyCode", false, [this](std::string v) { state_.setCurrencyCode(std::move(v)); });
    currencyName_ = add("اسم العملة", "currencyName", false, [this](std::string v) { state_.setCurrencyName(std::move(v)); });
    fractionName_ = add("اسم الجزء", "fractionName", false, [this](std::string v) { state_.setFractionName(std::move(v)); });
    fractionRatio_ = add("سعر التعادل", "fractionRatio", true, [this](std::string v) { state_.setFractionRatio(std::move(v)); });
    auto* note = wrapped(page, "currencyNote");
    note->setText(q(StorageSetupWizardState::currencyNote()));
    column->addWidget(note);
    column->addStretch();
    return page;
}

// Builds the last step: the choice of chart, the wish to migrate afterwards, and the manager's
// password with its confirmation. Pressing the next button on this page starts the finish in
// pressNext().
QWidget* StorageSetupWizard::buildChartStep() {
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // refresh() takes card 0 as the simplified chart and card 1 as the blank one, so the order
    // here must not change alone.
    for (auto chart : {StorageSetupWizardState::Chart::simplified, StorageSetupWizardState::Chart::blank}) {
        auto* card = new WizardChoiceCard(
            [this, chart] {
                state_.setChart(chart);
                refresh();
            },
            page);
        card->setObjectName(chart == StorageSetupWizardState::Chart::blank ? "chartCard_blank" : "chartCard_simplified");
        chartCards_.push_back(card);
        column->addWidget(card);
    }
    migrate_ = new LabeledCheckbox(false, "ترحيل البيانات من قاعدة قائمة أو نسخة احتياطية بعد التأسيس", [this](bool on) {
        state_.setMigrateAfterSetup(on);
        refresh();
    }, page);
    migrate_->setObjectName("migrate");
    column->addWidget(migrate_);
    migrateExplanation_ = kitLabel(LabelRole::text, QString(), std::nullopt, page);
    migrateExplanation_->setObjectName("migrateExplanation");
    column->addWidget(migrateExplanation_);
    password_ = field(page, "managerPassword", {.onChanged = [this](const QString& t) {
                                                   state_.setManagerPassword(t.toStdString());
                                                   refresh();
                                               },
                                               .obscure = true});
    column->addWidget(new LabeledField("كلمة مرور مدير النظام (admin)", password_, kLabelWidth, {}, page));
    confirmation_ = field(page, "managerPasswordConfirmation", {.onChanged = [this](const QString& t) {
                                                                   state_.setPasswordConfirmation(t.toStdString());
                                                                   refresh();
                                                               },
                                                               .obscure = true});
    column->addWidget(new LabeledField("تأكيد كلمة المرور", confirmation_, kLabelWidth, {}, page));
    passwordProblem_ = new QLabel(page);
    passwordProblem_->setObjectName("passwordProblem");
    passwordProblem_->setWordWrap(true);
    setTextRole(passwordProblem_, TextRole::caption);
    column->addWidget(passwordProblem_);
    column->addStretch();
    return page;
}

// Writes into a field only when its text differs from the state. QLineEdit::setText() puts the
// cursor at the end, so without the test each key typed in the middle of a word would throw the
// cursor out of place. If "ab" was typed and the state holds "ab", nothing is touched; if the
// state holds something else, the field takes that.
void StorageSetupWizard::setTextIfChanged(AppTextField* f, const std::string& text) {
    const QString value = q(text);
    if (f->text() != value) f->setText(value);
}

// Colours are worked out in refresh() and written into style sheets, so a switch between light and
// dark needs a new drawing. Comparing with the theme drawn last skips style changes that leave it
// as it was.
void StorageSetupWizard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange && isDarkTheme(this) != drawnDark_) refresh();
}

// Brings every widget, including those on hidden pages, in line with the state. It reads the state
// and changes nothing in it, so it may be called after any event, and calling it twice does no
// harm. A new handler needs only to change the state and call this.
void StorageSetupWizard::refresh() {
    const int step = state_.step();
    const bool dark = isDarkTheme(this);
    // Remembered for changeEvent(), which compares it with the theme in force.
    drawnDark_ = dark;
    for (int i = 0; i < StorageSetupWizardState::kStepCount; ++i) {
        // Steps up to and including the present one count as reached. At step 1 the circles 1 and
        // 2 are filled and the rest are outlines, while only the name of the second step is bold.
        const bool reached = i <= step;
        stepCircles_[i]->setStyleSheet(
            QStringLiteral("border-radius:13px; border:1px solid %1; background:%2; color:%3; font-weight:bold;")
                .arg(cssColor(reached ? kAccent : dividerColor(dark)), reached ? cssColor(kAccent) : QStringLiteral("transparent"),
                     reached ? QStringLiteral("white") : cssColor(mutedTextColor(dark))));
        stepNames_[i]->setText(q(StorageSetupWizardState::stepName(i)));
        stepNames_[i]->setStyleSheet(i == step ? "font-weight:bold;" : "font-weight:normal;");
    }
    card_->titleLabel()->setText(q(StorageSetupWizardState::stepName(step)));
    const bool remote = state_.mode() == DbMode::remote;
    const bool shared = state_.mode() == DbMode::shared;
    // Step 0 shows the modes, step 1 the server page in remote mode and the file page otherwise,
    // step 2 the company, and any later step the chart and password page.
    QWidget* page = step == 0 ? modePage_ : step == 1 ? (remote ? remotePage_ : filePage_) : step == 2 ? companyPage_ : chartPage_;
    pages_->setCurrentWidget(page);

    const DbMode modes[] = {DbMode::local, DbMode::shared, DbMode::remote};
    for (int i = 0; i < 3; ++i)
        modeCards_[i]->display(StorageSetupWizardState::modeChoice(modes[i]), state_.mode() == modes[i]);

    setTextIfChanged(pathField_, state_.path());
    pathField_->setPlaceholderText(q(state_.pathHint()));
    fileTestButton_->setText(q(state_.testLabel()));
    fileTestButton_->setEnabled(!state_.busy());
    // One result serves both test buttons: the file page and the server page show the same text,
    // and it is empty while there is no result.
    const std::string testResult = state_.testResult() ? state_.testResult()->shown() : std::string();
    fileTestResult_->setText(q(testResult));
    fileNote_->setText(boldMarkupText(q(state_.fileNote())));
    sharedNote_->setText(boldMarkupText(q(state_.sharedSecondNote())));
    sharedNote_->setVisible(shared);
    sharedHintText_->setText(QStringLiteral("<span style='color:%1;font-weight:bold'>⇄</span>&nbsp; ").arg(cssColor(kAccent)) +
                             boldMarkupText(q(StorageSetupWizardState::sharedTestHint())));
    // The stripe belongs on the edge where reading starts, so its side is chosen from the layout
    // direction: right for Arabic, left otherwise.
    sharedHint_->setStyleSheet(QStringLiteral("QLabel#sharedHint { background:%1; border:none; border-%2:3px solid %3; padding:8px 12px; }")
                                   .arg(cssColor(themedTint(this, kAccent, 0.08)),
                                        layoutDirection() == Qt::RightToLeft ? QStringLiteral("right") : QStringLiteral("left"),
                                        cssColor(kAccent)));
    sharedHint_->setVisible(shared);
    perTerminal_->setValue(state_.perTerminalNumbering());
    perTerminal_->setVisible(shared);
    perTerminalExplanation_->setText(q(state_.perTerminalExplanation()));
    perTerminalExplanation_->setVisible(shared);

    setTextIfChanged(linkField_, state_.connectionLink());
    linkStatus_->setText(q(state_.linkStatusShown()));
    setTextIfChanged(addressField_, state_.serverAddress());
    setTextIfChanged(keyField_, state_.apiKey());
    setTextIfChanged(companyOnServerField_, state_.serverCompany());
    remoteTestButton_->setText(q(state_.testLabel()));
    remoteTestButton_->setEnabled(!state_.busy());
    remoteTestResult_->setText(q(testResult));

    setTextIfChanged(companyName_, state_.companyName());
    setTextIfChanged(vatNumber_, state_.vatNumber());
    setTextIfChanged(city_, state_.city());
    setTextIfChanged(street_, state_.street());
    // Asked for again at each refresh, so the message comes and goes while the number is being
    // typed.
    const std::optional<std::string> vatProblem = state_.vatNumberProblem();
    vatProblem_->setText(vatProblem ? q(*vatProblem) : QString());
    vatProblem_->setVisible(vatProblem.has_value());
    setTextIfChanged(currencyCode_, state_.currencyCode());
    setTextIfChanged(currencyName_, state_.currencyName());
    setTextIfChanged(fractionName_, state_.fractionName());
    setTextIfChanged(fractionRatio_, state_.fractionRatio());

    chartCards_[0]->display(StorageSetupWizardState::chartChoice(StorageSetupWizardState::Chart::simplified),
                            state_.chart() == StorageSetupWizardState::Chart::simplified);
    chartCards_[1]->display(StorageSetupWizardState::chartChoice(StorageSetupWizardState::Chart::blank),
                            state_.chart() == StorageSetupWizardState::Chart::blank);
    migrate_->setValue(state_.migrateAfterSetup());
    // Without a migration wizard to open the choice stays visible but cannot be ticked.
    migrate_->setEnabled(state_.migrationAvailable());
    migrateExplanation_->setText(q(state_.migrateExplanation()));
    // The explanation appears only once the box is ticked.
    migrateExplanation_->setVisible(state_.migrateAfterSetup());
    setTextIfChanged(password_, state_.managerPassword());
    setTextIfChanged(confirmation_, state_.passwordConfirmation());
    const std::optional<std::string> problem = state_.passwordProblem();
    passwordProblem_->setText(problem ? q(*problem) : QString());
    passwordProblem_->setVisible(problem.has_value());

    error_->setText(state_.error() ? q(state_.error()->shown()) : QString());
    // The error line takes up room only while the state has an error.
    error_->setVisible(state_.error().has_value());
    back_->setText(q(StorageSetupWizardState::backLabel()));
    back_->setVisible(step > 0);
    back_->setEnabled(state_.canGoBack());
    busy_->setVisible(state_.busy());
    next_->setText(q(state_.nextLabel()));
    // The state alone decides whether the button can be pressed, and submitFrom() relies on this
    // when Enter is used.
    next_->setEnabled(state_.canPressNext());
}

// Puts the wizard back at its beginning with a suggested company file. The suggestion comes after
// the reset so that it is made on the fresh state, and one refresh() shows both.
void StorageSetupWizard::restart() {
    state_.reset();
    state_.suggestDefaultCompanyFile();
    refresh();
}

void StorageSetupWizard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // must not wipe what was typed. Any other show is the program opening the page, and that
    // begins a new setup.
    if (!event->spontaneous()) restart();
}

// Asks for a folder and lets the state work out the database path in it. When the state could not
// settle on a path but offers choices, the user picks one; cancelling that second question leaves
// the path alone. An error ends up as a toast, and the redraw follows in either case.
void StorageSetupWizard::pickFolder() {
    const std::optional<QString> folder = folderPicker_(this);
    if (!folder) return;
    try {
        const StorageSetupWizardState::FolderPick pick = state_.pickDatabaseFolder(folder->toStdString());
        if (!pick.pathSet && !pick.choices.empty()) {
            QStringList captions;
            // The captions keep the order of the choices, so the index returned for one is valid
            // for the other.
            for (const auto& c : pick.choices) captions << q(c.caption);
            if (auto index = fileChooser_(this, q(StorageSetupWizardState::folderChoiceTitle()), captions))
                state_.setPath(pick.choices[static_cast<std::size_t>(*index)].path);
        }
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
    refresh();
}

// Tests the connection for the file page and the server page alike. No request means the state
// does not let a test start now, and nothing happens.
void StorageSetupWizard::runTest() {
    auto request = state_.beginTest();
    if (!request) return;
    // Drawn before the work starts, so the busy bar and the disabled buttons are seen while it
    // runs.
    refresh();
    // The request is moved into the closure and performTest() is given nothing else, so typing in
    // the fields meanwhile does not alter the test under way.
    runWithFeedback(
        this, [request = std::move(*request)] { return StorageSetupWizardState::performTest(request); }, {},
        std::function<void(std::optional<WizardText>)>([this](std::optional<WizardText> result) {
            // An empty result is replaced by a plain failure text, so endTest() is called whether
            // or not the run produced an answer.
            state_.endTest(result.value_or(WizardText::plain("تعذّر الاتصال ✖")));
            refresh();
        }));
}

// Moves to the following step, or on the last one creates the company. The finish goes the way of
// runTest(): take a request, draw the busy state, run, then report back to the state.
void StorageSetupWizard::pressNext() {
    if (state_.step() < StorageSetupWizardState::kStepCount - 1) {
        // The redraw follows whatever next() did, so a refusal by the state shows up as its error
        // text.
        state_.next();
        refresh();
        return;
    }
    auto request = state_.beginFinish();
    if (!request) return;
    refresh();
    // The closure takes the host by pointer and does not own it, so the host has to live until the
    // run is over.
    CompanyHost* host = &host_;
    runWithFeedback(
        this,
        [request = std::move(*request), host] { return StorageSetupWizardState::performFinish(request, *host); }, {},
        std::function<void(std::optional<StorageSetupWizardState::FinishOutcome>)>(
            [this](std::optional<StorageSetupWizardState::FinishOutcome> outcome) {
                // A run without an outcome counts as a default one, so endFinish() is still called
                // and the state learns that the work has ended.
                const StorageSetupWizardState::FinishOutcome result = outcome.value_or(StorageSetupWizardState::FinishOutcome{});
                // Read before endFinish(), so the recovery dialog names the company just created
                // even if ending the run changes the state.
                const std::string companyName = state_.companyName();
                state_.endFinish(result);
                refresh();
                // Shown once, over the sign-in screen the company opened into: password recovery asks for it.
                if (!result.recoveryCode.empty()) recoveryCodeShower_(this, result.recoveryCode, companyName);
            }));
}

}  // namespace tesvar
