/*
 * Edits the link settings of the official bodies on three cards and shows their queue counts and
 * the result of a connection test. state_->form is the master copy: modes and switches write into
 * it at once, while texts stay in the line edits until readFields() collects them by object name.
 * rebuild() discards the cards and draws them again from the state, so readFields() has to run
 * before it whenever the user may have typed. Loads, saves and tests run on shared copies of the
 * state pointer, and their callbacks end in finish(), which redraws and emits settled() once
 * nothing is pending. A fingerprint of the last saved form tells whether leaving would lose work.
 */
#include "tourism/screens/link_settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/text/translation.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/queue/official_bodies.h"
#include "tourism/screens/upload_colours.h"
#include "ui/shell/tab_host.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

QColor linkHotelColour() { return QColor(qs(moduleColorText(AppModule::hotel))); }

// A tone not listed here falls through to the error colour, so a new tone shows up red until it
// gets its own line.
QColor chipColour(const std::string& tone) {
    if (tone == "pending") return QColor(0xC2, 0x6A, 0x00);
    if (tone == "sent") return kToastSuccessColor;
    if (tone == "demo") return kSerialOpenColor;
    return kToastErrorColor;
}

// Each pair is the value kept in the form and its caption. Both mode dropdowns share the list.
const std::vector<std::pair<QVariant, std::string>>& modeItems() {
    static const std::vector<std::pair<QVariant, std::string>> items = {
        {QStringLiteral("demo"), "وضع تجريبي"},
        {QStringLiteral("live"), "ربط مباشر (عند توفر التوثيق)"},
        {QStringLiteral("off"), "متوقف"}};
    return items;
}

QString lineText(const QWidget* root, const char* name) {
    if (auto* edit = root->findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
    return {};
}

}  // namespace

// The first rebuild() fills the line edits, and only then is the baseline fingerprint taken from
// them. Later checks read the same widgets, so like is compared with like.
LinkSettingsScreen::LinkSettingsScreen(std::shared_ptr<LinkSettingsState> state, std::function<QWidget*()> makeLinkCard,
                                       QWidget* parent)
    : QWidget(parent), state_(std::move(state)), makeLinkCard_(std::move(makeLinkCard)) {
    setObjectName(QStringLiteral("LinkSettingsScreen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    cards_ = new QVBoxLayout(content);
    cards_->setContentsMargins(16, 16, 16, 16);
    cards_->setSpacing(12);
    scroll->setWidget(content);
    column_->addWidget(scroll);
    rebuild();
    savedFingerprint_ = fingerprintOf(typedForm());
    // The counts come after the first frame.
    QTimer::singleShot(0, this, [this] { loadCounts(); });
}

LinkSettingsScreen::~LinkSettingsScreen() = default;

// Ends one background job. Jobs may overlap: a successful save starts loadCounts() before its own
// finish(), so pending_ goes 1, 2, 1, 0 and settled() is emitted once, after the counts are in.
void LinkSettingsScreen::finish() {
    --pending_;
    rebuild();
    if (pending_ == 0) emit settled();
}

// Starts from a copy of the state's form and overwrites only the texts whose line edit exists now.
// With the tourism module off, startDate, closedBefore and baseUrl have no fields, so their stored
// values pass through instead of turning empty. The modes and checkboxes are not read here because
// their callbacks have already updated the form.
LinkSettingsForm LinkSettingsScreen::typedForm() const {
    LinkSettingsForm f = state_->form;
    const auto read = [this](const char* name, std::string& into) {
        if (findChild<QLineEdit*>(QString::fromLatin1(name))) into = lineText(this, name).toStdString();
    };
    read("facilityCode", f.facilityCode);
    read("tourismLicense", f.tourismLicense);
    read("userName", f.userName);
    read("serviceUrl", f.serviceUrl);
    read("deadline", f.deadline);
    read("password", f.password);
    read("startDate", f.startDate);
    read("closedBefore", f.closedBefore);
    read("baseUrl", f.baseUrl);
    return f;
}

void LinkSettingsScreen::readFields() { state_->form = typedForm(); }

// The newline after each text keeps neighbours apart: "1" and "23" give a different result from
// "12" and "3". A field added to the form must be added here too, or editing it will not count as
// an unsaved change.
std::string LinkSettingsScreen::fingerprintOf(const LinkSettingsForm& f) {
    std::string out;
    for (const std::string* text : {&f.shomoosMode, &f.tourismMode, &f.facilityCode, &f.tourismLicense, &f.userName,
                                    &f.serviceUrl, &f.password, &f.deadline, &f.startDate, &f.closedBefore, &f.baseUrl})
        out += *text + '\n';
    out += f.ntmpEnabled ? '1' : '0';
    out += f.ntmpAuto ? '1' : '0';
    return out;
}

bool LinkSettingsScreen::hasUnsavedChanges() const { return fingerprintOf(typedForm()) != savedFingerprint_; }

// Returns true when the screen may be left. An unchanged form gives true without a question;
// askLeave, when set, answers in place of the standard question.
bool LinkSettingsScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

// Fetches the queue counts in the background. The lambda holds its own shared pointer, so the
// state lives until the work ends even if the screen is gone by then.
void LinkSettingsScreen::loadCounts() {
    ++pending_;
    auto shared = state_;
    runWithFeedback(this, [shared] { return shared->loadGovQueueCounts(); }, {},
                    std::function<void(std::optional<std::optional<GovQueueCounts>>)>(
                        [this](std::optional<std::optional<GovQueueCounts>> counts) {
                            // The user can type while the counts load. Reading the fields now
                            // keeps that text, as finish() is about to replace every one of them.
                            readFields();
                            // The outer optional is empty when the run gave no result, the inner
                            // one when the state had no counts. Both end up as no counts, and
                            // countsLine() then draws nothing.
                            state_->counts = counts ? *counts : std::nullopt;
                            finish();
                        }));
}

// Saves a copy of the form taken at the click, so what is typed during the save does not change
// what is stored. On failure the password and the old fingerprint stay, and the form still counts
// as changed.
void LinkSettingsScreen::save() {
    readFields();
    const LinkSettingsForm form = state_->form;
    auto shared = state_;
    ++pending_;
    runActionWithToast(this, [shared, form] { shared->save(form); }, "حُفظت", [this, form](bool ok) {
        readFields();
        if (ok) {
            // The baseline comes from the copy that was saved, not from the current fields. If the
            // deadline was saved as 30 and changed to 45 meanwhile, the fingerprint holds 30 and
            // the 45 is still reported as unsaved.
            LinkSettingsForm saved = form;
            saved.password.clear();
            savedFingerprint_ = fingerprintOf(saved);
            // The line edit shows the password until finish() redraws it from the cleared form. A
            // readFields() between the two would bring it back. The baseline above was cleared as
            // well, so the empty field does not count as a change.
            state_->form.password.clear();
            loadCounts();
        }
        finish();
    });
}

// Runs one connection test at a time. The fields are read first because the rebuild() that
// disables the button and shows the spinner also replaces them.
void LinkSettingsScreen::testLink() {
    if (state_->testing) return;
    readFields();
    state_->testing = true;
    rebuild();
    ++pending_;
    auto shared = state_;
    runWithFeedback(this, [shared] { return shared->runLinkTest(); }, {},
                    std::function<void(std::optional<GovSendResult>)>([this](std::optional<GovSendResult> r) {
                        readFields();
                        state_->testing = false;
                        // A run without a result stores an empty value here, which also removes
                        // the result of an earlier test from the card.
                        state_->testResult = r;
                        finish();
                    }));
}

// Builds a named text field. The name goes on the inner line edit because typedForm() searches for
// a QLineEdit by that name; the two spellings must match, or the typed text is never read.
FormTextField* LinkSettingsScreen::field(const char* name, const char* label, const std::string& value, int width,
                                         const char* hint, bool numeric, bool enabled) {
    auto* f = new FormTextField(label, numeric, hint ? hint : "", width);
    f->lineEdit()->setObjectName(QString::fromLatin1(name));
    f->setText(qs(value));
    f->setEnabled(enabled);
    return f;
}

// Wraps controls in a titled frame, which becomes their parent through the layout. The frame is
// named after its icon, as in "shieldCard", so cards shown together need different icons.
QWidget* LinkSettingsScreen::card(const char* icon, const char* title, const char* text, QWidget* controls) {
    auto* box = new QFrame;
    box->setObjectName(QString::fromLatin1(icon) + QStringLiteral("Card"));
    // The selector is tied to the object name because QLabel is a QFrame too: a plain QFrame rule
    // would draw the border around the labels inside as well.
    box->setStyleSheet(QStringLiteral("QFrame#%1{border:1px solid rgba(0,0,0,0.12);border-radius:10px;}")
                           .arg(box->objectName()));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* glyph = new QLabel;
    glyph->setPixmap(kitIcon(icon, linkHotelColour()).pixmap(22, 22));
    head->addWidget(glyph);
    auto* heading = new QLabel(trq(title));
    heading->setStyleSheet(QStringLiteral("font-weight:700;font-size:14pt;"));
    head->addWidget(heading, 1);
    inner->addLayout(head);
    auto* note = new QLabel(trq(text));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;font-size:12pt;").arg(kUploadGrey.name()));
    inner->addWidget(note);
    inner->addWidget(controls);
    return box;
}

// Returns null while there are no counts for the target, so callers test the result before adding
// it. The chips are named by target and tone, for example "count-shomoos-sent".
QWidget* LinkSettingsScreen::countsLine(const std::string& target) {
    if (!state_->counts || !state_->counts->contains(target)) return nullptr;
    auto* line = new QWidget;
    line->setObjectName(qs("counts-" + target));
    auto* row = new FlowLayout(line, 6, 6);
    for (const LinkCountChip& chip : linkCountChips(*state_->counts, target)) {
        auto* c = new StatusChip(chip.text, chipColour(chip.tone));
        c->setObjectName(qs("count-" + target + "-" + chip.tone));
        row->addWidget(c);
    }
    auto* queue = new QPushButton(kitIcon("send"), trq("طابور الجهات الرسمية"));
    queue->setObjectName(qs("queue-" + target));
    queue->setFlat(true);
    connect(queue, &QPushButton::clicked, this, [this] {
        openScreenTab(this, kOfficialBodiesTabKey, "الجهات الرسمية", moduleColorText(AppModule::hotel),
                      ScreenRef{kOfficialBodiesScreen, {}});
    });
    row->addWidget(queue);
    return line;
}

// Draws the card from the state's form. The text fields only take their starting values from it;
// what is typed later comes back through typedForm().
QWidget* LinkSettingsScreen::shomoosCard() {
    LinkSettingsForm& f = state_->form;
    auto* controls = new QWidget;
    auto* col = new QVBoxLayout(controls);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* mode = new MapDropdownField("وضع الربط", modeItems(), QString::fromStdString(f.shomoosMode),
                                      [this](QVariant v) {
                                          readFields();
                                          // A dropdown without a valid value is stored as "demo",
                                          // so the mode is never left empty by this callback.
                                          state_->form.shomoosMode = v.isValid() ? v.toString().toStdString() : "demo";
                                      });
    mode->dropdown()->setObjectName(QStringLiteral("shomoosMode"));
    mode->setMaximumWidth(380);
    col->addWidget(mode);
    auto* ids = new QWidget;
    auto* idRow = new FlowLayout(ids, 10, 8);
    idRow->addWidget(field("facilityCode", "رمز المنشأة في شموس", f.facilityCode, 220));
    idRow->addWidget(field("tourismLicense", "رقم الترخيص السياحي", f.tourismLicense, 220));
    idRow->addWidget(field("userName", "اسم المستخدم", f.userName, 220));
    col->addWidget(ids);
    AppTextFieldOptions secret;
    secret.obscure = true;
    secret.hint = "كلمة المرور";
    auto* password = new AppTextField(secret);
    password->setObjectName(QStringLiteral("password"));
    password->setFixedWidth(220);
    password->setText(qs(f.password));
    col->addWidget(new LabeledField("كلمة المرور", password, 120));
    // The note is drawn from the stored settings, not from the password being typed, and is left
    // out when there is nothing to say.
    const std::string stored = storedPasswordNote(state_->settings());
    if (!stored.empty()) {
        auto* note = new QLabel(trq(stored));
        note->setObjectName(QStringLiteral("passwordNote"));
        note->setStyleSheet(QStringLiteral("color:%1;font-size:11.5pt;").arg(kUploadGrey.name()));
        col->addWidget(note);
    }
    auto* address = new QWidget;
    auto* addressRow = new FlowLayout(address, 10, 8);
    addressRow->addWidget(field("serviceUrl", "عنوان الخدمة (https)", f.serviceUrl, 380));
    addressRow->addWidget(field("deadline", "مهلة الإبلاغ بالدقائق", f.deadline, 180, nullptr, true));
    col->addWidget(address);
    auto* testRow = new QHBoxLayout;
    auto* test = new QPushButton(state_->testing ? QIcon() : kitIcon("speakerphone"), trq("فحص الاتصال"));
    test->setObjectName(QStringLiteral("testLink"));
    test->setEnabled(!state_->testing);
    connect(test, &QPushButton::clicked, this, [this] { testLink(); });
    testRow->addWidget(test);
    if (state_->testing) {
        auto* spin = new QProgressBar;
        // A range of 0 to 0 turns the progress bar into a busy indicator without a percentage.
        spin->setRange(0, 0);
        spin->setFixedSize(18, 18);
        spin->setTextVisible(false);
        testRow->addWidget(spin);
    }
    if (state_->testResult) {
        const GovSendResult& r = *state_->testResult;
        // A successful test shows its reference, a failed one its error text, in the same label.
        auto* result = new QLabel(trq(r.ok ? r.ref : r.error));
        result->setObjectName(QStringLiteral("testResult"));
        result->setWordWrap(true);
        result->setStyleSheet(QStringLiteral("font-weight:600;color:%1;").arg(r.ok ? "#1B5E20" : "#8B1A1A"));
        testRow->addWidget(result, 1);
    } else {
        testRow->addStretch(1);
    }
    col->addLayout(testRow);
    if (QWidget* counts = countsLine("shomoos")) col->addWidget(counts);
    // The queue runs in the background every quarter of an hour.
    return card("shield", "شموس — الأمن العام",
                "كل تسكين ونقل وتمديد ومغادرة وإضافة مرافق يُدرج في الطابور ويُرسل تلقائياً كل ربع ساعة أو بزر «إرسال المعلّق». "
                "والربط المباشر يكتمل حين يصل توثيق شموس الرسمي — وحتى ذلك الحين تُصدَّر البيانات من الطابور.",
                controls);
}

// Holds only the mode and the counts. As on the first card, a mode change goes into the form at
// once but is stored only by save().
QWidget* LinkSettingsScreen::tourismCard() {
    auto* controls = new QWidget;
    auto* col = new QVBoxLayout(controls);
    col->setContentsMargins(0, 0, 0, 0);
    auto* mode = new MapDropdownField("وضع الإحصاء اليومي", modeItems(), QString::fromStdString(state_->form.tourismMode),
                                      [this](QVariant v) {
                                          readFields();
                                          state_->form.tourismMode = v.isValid() ? v.toString().toStdString() : "demo";
                                      });
    mode->dropdown()->setObjectName(QStringLiteral("tourismMode"));
    mode->setMaximumWidth(380);
    col->addWidget(mode);
    if (QWidget* counts = countsLine("tourism")) col->addWidget(counts);
    return card("bed", "الرصد السياحي — إحصاء الإيواء اليومي",
                "يُحسب من نهاية اليوم: الغرف المتاحة والمباعة والنزلاء حسب الجنسية ومتوسط السعر، ويُرسل مع طابور شموس.",
                controls);
}

QWidget* LinkSettingsScreen::ministryCard() {
    auto* controls = new QWidget;
    auto* col = new QVBoxLayout(controls);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const char* text = "وحدة الرصد السياحي في تسفار المحاسبي: ترفع القيود اليومية لوزارة السياحة بعد مطابقة الحسابات بدليل الوزارة.";
    // With the module off the card ends here: no fields, no buttons and no link check card. One
    // made earlier stays hidden as a child of the screen, where rebuild() put it.
    if (!state_->tourismModuleOn()) {
        auto* off = new QLabel(trq(kTourismModuleOff));
        off->setObjectName(QStringLiteral("tourismOff"));
        off->setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(kSerialOpenColor.name()));
        col->addWidget(off);
        return card("world", "الرفع المالي لوزارة السياحة", text, controls);
    }
    LinkSettingsForm& f = state_->form;
    // The ledger upload's switches, dates and gateway belong to those who set up the ministry link.
    const bool manage = state_->rights().mayManageNtmp;
    // The boxes only report a click; the screen keeps the value and shows it back.
    auto* enabled = new LabeledCheckbox(f.ntmpEnabled, "تفعيل الرفع المالي لوزارة السياحة", [this](bool v) {
        // Sets the form first and then the box. No rebuild is needed, so the text being typed
        // elsewhere is left alone.
        state_->form.ntmpEnabled = v;
        if (auto* b = findChild<LabeledCheckbox*>(QStringLiteral("ntmpEnabled"))) b->setValue(v);
    });
    enabled->setObjectName(QStringLiteral("ntmpEnabled"));
    enabled->setEnabled(manage);
    auto* automatic = new LabeledCheckbox(f.ntmpAuto, "رفع تلقائي لقيود الأيام المنتهية", [this](bool v) {
        state_->form.ntmpAuto = v;
        if (auto* b = findChild<LabeledCheckbox*>(QStringLiteral("ntmpAuto"))) b->setValue(v);
    });
    automatic->setObjectName(QStringLiteral("ntmpAuto"));
    automatic->setEnabled(manage);
    col->addWidget(enabled);
    col->addWidget(automatic);
    auto* dates = new QWidget;
    auto* dateRow = new FlowLayout(dates, 10, 8);
    // Without the manage right these fields are disabled but still present. typedForm() reads them
    // as usual and gets back the values they were filled with.
    dateRow->addWidget(field("startDate", "تاريخ بدء الرفع", f.startDate, 200, "YYYY-MM-DD", false, manage));
    dateRow->addWidget(field("closedBefore", "مُقفل حتى", f.closedBefore, 200, "YYYY-MM-DD", false, manage));
    dateRow->addWidget(field("baseUrl", "بوابة الوزارة", f.baseUrl, 380, "فارغ = البوابة الرسمية", false, manage));
    col->addWidget(dates);
    auto* note = new HintNote("لا يعمل الرفع قبل موافقة صاحب المنشأة على طلب الوصول برقم الرخصة السياحية، وإدخال المعرّف والسرّ "
                              "ومطابقة الحسابات من شاشة «الربط والمطابقة».",
                              kUploadGrey, QStringLiteral("ⓘ"));
    col->addWidget(note);
    auto* buttons = new QWidget;
    auto* buttonRow = new FlowLayout(buttons, 8, 8);
    const std::string accounting = moduleColorText(AppModule::accounting);
    // Adds a button that opens a screen in a tab. The lambda itself may capture by reference
    // because it is called only within this method; the click handler outlives the method and so
    // holds copies of the strings and the colour.
    const auto opener = [&](const char* name, const char* label, const char* key, const char* title, const char* screen) {
        auto* b = new QPushButton(trq(label));
        b->setObjectName(QString::fromLatin1(name));
        const std::string k = key, t = title, s = screen;
        connect(b, &QPushButton::clicked, this,
                [this, k, t, s, accounting] { openScreenTab(this, k, t, accounting, ScreenRef{s, {}}); });
        buttonRow->addWidget(b);
    };
    // Each right adds its own buttons, so a user with "ntmp.send" alone sees upload and reports
    // but not the mapping.
    if (state_->may("ntmp.manage"))
        opener("openMapping", "الربط والمطابقة", kNtmpMappingTabKey, "الرفع المالي لوزارة السياحة", kNtmpMappingScreen);
    if (state_->may("ntmp.send")) {
        opener("openUpload", "رفع القيود لوزارة السياحة", kNtmpUploadTabKey, kNtmpUploadTitle, kNtmpUploadScreen);
        opener("openReports", "تقارير وزارة السياحة", kMinistryReportsTabKey, "تقارير وزارة السياحة", kMinistryReportsScreen);
    }
    col->addWidget(buttons);
    // Made on the first build that gets this far and reused afterwards. An empty makeLinkCard_
    // simply leaves the card out.
    if (!linkCard_ && makeLinkCard_) linkCard_ = makeLinkCard_();
    if (linkCard_) {
        col->addWidget(linkCard_);
        // rebuild() hid the card explicitly, and Qt does not show such a widget again along with
        // its parent, so it has to be shown here.
        linkCard_->show();
    }
    return card("world", "الرفع المالي لوزارة السياحة", text, controls);
}

// Draws every card anew from the state. Callers read the fields first when something may have been
// typed, since only the form survives this.
void LinkSettingsScreen::rebuild() {
    // The link check card keeps its own loads: it is kept aside while the cards are rebuilt.
    if (linkCard_) {
        linkCard_->hide();
        // Moving the card under the screen takes it out of the old ministry card, which would
        // otherwise delete it along with its other children.
        linkCard_->setParent(this);
    }
    while (cards_->count() > 0) {
        // takeAt() hands over the layout item, and deleting that does not delete its widget, so
        // the two are disposed of separately. The stretch at the end has no widget at all.
        QLayoutItem* item = cards_->takeAt(0);
        if (QWidget* old = item->widget()) {
            // Out of the tree at once, so no lookup finds the old fields before they are deleted.
            old->hide();
            old->setParent(nullptr);
            // Deferred because the test button's own click leads here through testLink(); deleting
            // it at once would destroy a button still sending its signal.
            old->deleteLater();
        }
        delete item;
    }
    // The banner follows settings(), not the form, so picking another mode does not move it by
    // itself.
    if (anyBodyInDemo(state_->settings())) {
        auto* banner = new HintNote(kGovDemoBanner, kToastErrorColor, QStringLiteral("⚠"));
        banner->setObjectName(QStringLiteral("demoBanner"));
        cards_->addWidget(banner);
    }
    cards_->addWidget(shomoosCard());
    cards_->addWidget(tourismCard());
    cards_->addWidget(ministryCard());
    // The local variable hides the method of the same name, hence this->save() in the callback.
    auto* save = new ActionBarButton(kitIcon("device-floppy"), "حفظ الإعدادات", [this] { this->save(); }, linkHotelColour());
    save->setObjectName(QStringLiteral("save"));
    auto* saveBox = new QWidget;
    auto* saveRow = new QHBoxLayout(saveBox);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->addWidget(save);
    saveRow->addStretch(1);
    cards_->addWidget(saveBox);
    cards_->addStretch(1);
}

}  // namespace tesvar
