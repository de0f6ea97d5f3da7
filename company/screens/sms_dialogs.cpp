/*
 * Shows the SMS settings and the SMS log as dialogs built in code. The settings dialog fills its
 * fields from an SmsSettingsState once, when it is built, and readFields() carries them back
 * before a test send, before the log is read and before it closes with save. It never writes to
 * the store: openSmsSettingsDialog waits for it to close and then saves the same state. Slow work
 * goes through runWithFeedback, whose result handler gets an empty optional when there is no
 * result to show.
 */
#include "company/screens/sms_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "access/settings/settings_store.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

constexpr const char* kSmsHint =
    "في العنوان والقالب والترويسة: {to} الجوال · {msg} النص · {sender} المرسل · {key} المفتاح. مفتاح المزوّد لا يُحفظ "
    "في ملف المنشأة — اكتبه في حقل المفتاح فيُحفظ في هذا الجهاز وحده، أو اضبطه في متغيّر البيئة TESVAR_SMS_KEY. وفي نص "
    "التذكير: {clinic} {patient} {doctor} {date} {time}.";

}  // namespace

// Builds one field for each entry of smsSettingFields(), so a setting added there appears here,
// and is read back by readFields(), with no change to this class.
SmsSettingsDialog::SmsSettingsDialog(std::shared_ptr<SmsSettingsState> state, QWidget* parent)
    : QDialog(parent), state_(std::move(state)) {
    setWindowTitle(trq("إعداد الرسائل النصية"));
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    for (const auto& f : smsSettingFields()) {
        auto* field = new FormTextField(std::string(f.label), false, {}, std::nullopt, f.lines);
        field->setText(QString::fromStdString(state_->field(f.key)));
        // lineEdit() can be null, hence the test; where there is one it reads left to right inside
        // the Arabic form.
        if (field->lineEdit()) field->lineEdit()->setLayoutDirection(Qt::LeftToRight);
        column->addWidget(field);
        fields_.emplace_back(std::string(f.key), field);
    }
    // A stored key is not put into the field; only the label tells that this device has one.
    key_ = new SecretField(state_->hasStoredKey() ? "مفتاح المزوّد (محفوظ في هذا الجهاز — اكتب مفتاحاً جديداً لتغييره)"
                                                  : "مفتاح المزوّد (يُحفظ في هذا الجهاز وحده)");
    column->addWidget(key_);
    column->addWidget(new HintNote(kSmsHint, Tone::info));
    auto* testRow = new QHBoxLayout;
    testNumber_ = new AppTextField({.hint = "جوال للتجربة", .suffix = nullptr});
    testNumber_->setLayoutDirection(Qt::LeftToRight);
    testRow->addWidget(testNumber_, 1);
    test_ = new QPushButton(kitIcon("send"), trq("إرسال تجريبي"));
    connect(test_, &QPushButton::clicked, this, [this] { sendTest(); });
    testRow->addWidget(test_);
    column->addLayout(testRow);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Asks the state for the recent log and opens it over this dialog. The closure holds its own
    // shared_ptr to the state, so the state lives until the call is done. Without rows no log
    // dialog opens.
    openLog = [this] {
        readFields();
        const auto state = state_;
        runWithFeedback(this, [state] { return state->recentLog(); }, {},
                        [this](std::optional<std::vector<SmsLogRow>> rows) {
                            if (!rows) return;
                            SmsLogDialog dialog(std::move(*rows), this);
                            dialog.exec();
                        });
    };
    auto* buttons = new QHBoxLayout;
    log_ = new QPushButton(kitIcon("list-check"), trq("سجل الرسائل"));
    // Looks up openLog at the moment of the click, so a function assigned after construction is
    // the one that runs, and an empty one does nothing.
    connect(log_, &QPushButton::clicked, this, [this] {
        if (openLog) openLog();
    });
    auto* cancel = new QPushButton(trq("إلغاء"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    save_ = new QPushButton(trq("حفظ"));
    setButtonRole(save_, ButtonRole::primary);
    // The fields must be in the state before accept(), because the opener saves from the state
    // after exec() returns. A test or a look at the log may have copied them earlier, yet cancel
    // still saves nothing, since the opener stops on a rejected dialog.
    connect(save_, &QPushButton::clicked, this, [this] {
        readFields();
        accept();
    });
    buttons->addWidget(log_);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
}

// Finds a field by its setting key, null for a key that smsSettingFields() does not have.
FormTextField* SmsSettingsDialog::field(const std::string& key) const {
    for (const auto& [k, f] : fields_)
        if (k == key) return f;
    return nullptr;
}

QLineEdit* SmsSettingsDialog::keyField() const { return key_->lineEdit(); }

void SmsSettingsDialog::readFields() {
    for (const auto& [key, f] : fields_) state_->setField(key, f->text().toStdString());
    state_->setTestNumber(testNumber_->text().toStdString());
    state_->setProviderKey(key_->lineEdit()->text().toStdString());
}

// Sends one message with the values now in the fields, saved or not. A test number that is empty
// or only spaces and tabs ends it early, with no toast and no call to `then`.
void SmsSettingsDialog::sendTest(std::function<void(bool)> then) {
    readFields();
    if (state_->testNumber().find_first_not_of(" \t") == std::string::npos) return;
    // The worker sends with a copy: the fields may change while the gateway answers.
    auto copy = std::make_shared<SmsSettingsState>(*state_);
    runWithFeedback(this, [copy] { return copy->sendSmsDialogTest(); }, {},
                    [this, then = std::move(then)](std::optional<std::optional<bool>> outcome) {
                        // Two layers of optional: the outer is empty when the run gave no result,
                        // the inner when the send gave no verdict. A present false shows the error
                        // toast and calls then(false); an empty inner value shows no toast here
                        // and also calls then(false).
                        const bool sent = outcome && *outcome && **outcome;
                        if (outcome && *outcome) {
                            if (sent)
                                showToast(this, tesvar::tr(kSmsTestSent));
                            else
                                showToast(this, tesvar::tr(kSmsTestNotSent), true);
                        }
                        if (then) then(sent);
                    });
}

// Draws the rows once from the vector it takes over, in the order given; an empty vector shows a
// single muted line instead.
SmsLogDialog::SmsLogDialog(std::vector<SmsLogRow> rows, QWidget* parent) : QDialog(parent), rows_(std::move(rows)) {
    setWindowTitle(trq("سجل الرسائل"));
    setMinimumSize(560, 420);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    if (rows_.empty()) {
        auto* empty = new QLabel(trq("لا رسائل"));
        empty->setAlignment(Qt::AlignCenter);
        setTextTone(empty, Tone::muted);
        column->addWidget(empty, 1);
    }
    for (const SmsLogRow& row : rows_) {
        auto* line = new QHBoxLayout;
        auto* mark = new QLabel;
        // Any status other than exactly "sent" gets the red mark.
        const bool sent = isSentMark(row);
        mark->setPixmap(kitIcon(sent ? "check" : "alert-circle", toneColorFor(this, sent ? Tone::success : Tone::danger))
                            .pixmap(20, 20));
        mark->setObjectName(sent ? "sentMark" : "failedMark");
        line->addWidget(mark, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(QString::fromStdString(smsLogRowTitle(row)));
        title->setLayoutDirection(Qt::LeftToRight);
        title->setAlignment(Qt::AlignLeft);
        texts->addWidget(title);
        QString subtitle = QString::fromStdString(smsLogRowSubtitle(row));
        const QStringList lines = subtitle.split(QLatin1Char('\n'));
        // At most four lines of a subtitle are kept: of six, the first four are joined again and
        // "…" is added to the end of the fourth. Line breaks are counted, not wrapped lines, so a
        // long line may still take more room.
        if (lines.size() > 4) subtitle = lines.mid(0, 4).join(QLatin1Char('\n')) + QStringLiteral("…");
        auto* sub = new QLabel(subtitle);
        sub->setWordWrap(true);
        alignByInterface(sub);
        setTextTone(sub, Tone::muted);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        column->addLayout(line);
    }
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* close = new QPushButton(trq("إغلاق"));
    setButtonRole(close, ButtonRole::primary);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(close, 0, Qt::AlignLeading);
}

// Runs the dialog to its end on a state made from the store's present snapshot, then saves that
// state. The save closure shares the state, which therefore outlives the dialog, but holds the
// store by plain pointer, so the store must stay alive until the save is over.
void openSmsSettingsDialog(QWidget* parent, SettingsStore& store, SmsSender sender, std::optional<std::int64_t> userId,
                           std::function<void()> requireRight) {
    auto state = std::make_shared<SmsSettingsState>(*store.snapshot(), std::move(sender), userId, std::move(requireRight));
    SmsSettingsDialog dialog(state, parent);
    if (dialog.exec() != QDialog::Accepted || !parent) return;
    SettingsStore* target = &store;
    runWithFeedback(parent, [state, target] { state->saveSmsDialogValues(*target); }, std::string(kSmsSettingsSaved));
}

}  // namespace tesvar
