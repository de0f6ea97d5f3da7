/*
 * Draws the CRM settings as a scrolling form over a CrmSetupState, and lists the recall rules when
 * the clinic module is on. Switches and the channel write to the working copy at once, while typed
 * numbers stay in their fields until save collects them. A fingerprint taken after building and
 * after each successful save records the saved content. Recall rules go another way: they are
 * loaded in the background, redrawn on arrival, and changed through a dialog or a delete button
 * that acts directly, without the form's save button.
 */
#include "crm/setup/screens/crm_setup_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/text/translation.h"
#include "crm/screens/crm_file_button.h"
#include "crm/store/recall_loyalty_stores.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// The set-up's section headings stand a tenth above the body text.
void enlargeFont(QWidget* widget) {
    QFont f = widget->font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    widget->setFont(f);
}

QFrame* setupDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// A panel that runs a callback when the left mouse button is released on it. The callback may be
// empty, as it is for users who cannot edit, and then a click does nothing. A button placed inside
// handles its own clicks, so pressing delete on a rule does not also open that rule.
class SetupRuleLine : public QFrame {
public:
    explicit SetupRuleLine(std::function<void()> onClick) : onClick_(std::move(onClick)) {
        setFrameShape(QFrame::StyledPanel);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (onClick_ && event->button() == Qt::LeftButton) onClick_();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

CrmSetupScreen::CrmSetupScreen(CrmContextFor contextFor, CrmSettingsSaver saver,
                               std::function<bool(std::string_view)> moduleOn, QWidget* parent)
    : QWidget(parent), contextFor_(std::move(contextFor)), saver_(std::move(saver)) {
    setObjectName(QStringLiteral("CrmSetupScreen"));
    const CrmContext context = contextFor_();
    // Must exist before any row is built, because the helpers below read their starting values
    // from it and their slots write back to it. It keeps the context obtained here, while rule
    // loads, dialogs and deletions ask contextFor_ for a new one.
    state_ = std::make_unique<CrmSetupState>(context);
    const bool editable = state_->canEdit();
    // With no moduleOn callback, every module counts as off and only the common sections are
    // drawn.
    auto on = [&](std::string_view module) { return moduleOn && moduleOn(module); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> actions;
    if (editable) {
        auto* save = new QPushButton(kitIcon("device-floppy"), trq("حفظ"));
        save->setObjectName(QStringLiteral("saveCrmSetup"));
        connect(save, &QPushButton::clicked, this, [this] { this->save(); });
        actions.push_back(save);
    }
    layout->addWidget(new PageHeaderBar("إعداد علاقات العملاء", actions, kCrmColour));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* form = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    // Uses at, so a key that is absent from the working copy throws while the screen is being
    // built instead of showing an empty field.
    const auto value = [this](std::string_view key) { return state_->values().at(std::string(key)); };
    // Adds a check box bound to one key. Only a stored "1" shows as checked; any other text shows
    // as unchecked and stays in the copy until the user toggles the box, which writes "1" or "0".
    // The slot holds its own copy of the key, as it outlives this call.
    const auto toggle = [&](std::string_view key, const std::string& label) {
        auto* box = new QCheckBox(trq(label));
        box->setChecked(value(key) == "1");
        box->setEnabled(editable);
        connect(box, &QCheckBox::toggled, this, [this, key = std::string(key)](bool checked) { state_->set(key, checked ? "1" : "0"); });
        form->addWidget(box);
    };
    // Adds a labelled text field and registers it in numbers_ under its key. No slot is connected:
    // save and fingerprint read the text through numbers_, so a field left out of that map would
    // be neither saved nor noticed as changed.
    const auto number = [&](std::string_view key, const std::string& label) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(trq(label)));
        auto* field = new QLineEdit(QString::fromStdString(value(key)));
        field->setFixedWidth(100);
        field->setReadOnly(!editable);
        field->setObjectName(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        numbers_.emplace(std::string(key), field);
        row->addWidget(field);
        row->addStretch(1);
        form->addLayout(row);
    };

    QLabel* followUpHeading = kitLabel(LabelRole::heading, trq("المتابعة الآلية"));
    enlargeFont(followUpHeading);
    form->addWidget(followUpHeading);
    auto* note = new QLabel(trq("تعمل كل ساعة على هذا الجهاز: تنشئ مهام المتابعة، وترسل الرسائل الآلية لمن يقبل الرسائل فقط."));
    note->setWordWrap(true);
    setTextTone(note, Tone::muted);
    form->addWidget(note);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(trq("قناة الرسائل الآلية")));
        auto* channel = new QComboBox;
        channel->addItem(trq("واتساب"), QStringLiteral("whatsapp"));
        channel->addItem(trq("رسالة نصية"), QStringLiteral("sms"));
        // A stored channel outside the two shows WhatsApp, the default.
        channel->setCurrentIndex(std::max(0, channel->findData(qs(value("crm.auto_channel")))));
        channel->setEnabled(editable);
        channel->setObjectName(QStringLiteral("crmAutoChannel"));
        // The activated signal comes from a user's choice and not from setCurrentIndex. An unknown
        // stored channel that is displayed as WhatsApp therefore stays unchanged in the copy until
        // someone picks an entry.
        connect(channel, &QComboBox::activated, this,
                [this, channel] { state_->set("crm.auto_channel", channel->currentData().toString().toStdString()); });
        row->addWidget(channel);
        row->addStretch(1);
        form->addLayout(row);
    }
    toggle("crm.auto_lead_sla", "مهمة لكل محتمل لم يُتواصل معه خلال المهلة");
    number("crm.lead_sla_hours", "مهلة أول تواصل (ساعة)");
    form->addWidget(setupDivider());
    toggle("crm.auto_customer_inactive", "مهمة للعميل المنقطع عن الشراء");
    number("crm.customer_inactive_days", "يُعدّ منقطعاً بعد (يوم)");
    // Sections of modules that are off create no fields. With property and clinic both off, six of
    // the fifteen number fields are drawn; the state's save takes the other nine from the working
    // copy, so their settings are kept.
    if (on("property")) {
        form->addWidget(setupDivider());
        toggle("crm.auto_renewal", "مهمة تجديد عقد المستأجر قبل انتهائه");
        number("crm.renewal_days", "قبل انتهاء العقد بـ (يوم)");
    }
    if (on("hotel")) {
        form->addWidget(setupDivider());
        toggle("crm.auto_stay", "مهمة شكر واستطلاع رضا بعد مغادرة النزيل");
    }
    if (on("umrah")) {
        form->addWidget(setupDivider());
        toggle("crm.auto_trip", "مهمة متابعة المعتمر بعد عودة رحلته");
    }
    const bool clinic = on("clinic");
    if (clinic) {
        form->addWidget(setupDivider());
        toggle("crm.auto_recall", "مهام الاستدعاء حسب القواعد أدناه");
        number("crm.recall_window_days", "نافذة الاستدعاء بعد الموعد (يوم)");
        form->addWidget(setupDivider());
        toggle("crm.auto_noshow", "مهمة لمن لم يحضر موعده ولم يحجز غيره");
        toggle("crm.send_noshow", "وإرسال رسالة «افتقدناك» له");
        form->addWidget(setupDivider());
        toggle("crm.auto_inactive", "مهمة للمريض المنقطع");
        toggle("crm.send_inactive", "وإرسال رسالة «اشتقنا لك» له");
        number("crm.inactive_days", "يُعدّ منقطعاً بعد (يوم)");
        form->addWidget(setupDivider());
        toggle("crm.auto_birthday", "تهنئة عيد الميلاد");
        toggle("crm.send_birthday", "إرسالها رسالة (وإلا فمهمة اتصال)");
        form->addWidget(setupDivider());
        toggle("crm.auto_feedback", "إرسال استبيان الرضا بعد الزيارة");
        number("crm.feedback_delay_hours", "بعد انتهاء الزيارة بـ (ساعة)");

        QLabel* recallHeading = kitLabel(LabelRole::heading, trq("قواعد الاستدعاء"));
        enlargeFont(recallHeading);
        form->addWidget(recallHeading);
        auto* rulesHost = new QWidget;
        // Created only in the clinic section. The layout has its own host widget, so drawRules can
        // clear and refill the rules without touching the rest of the form.
        rulesBox_ = new QVBoxLayout(rulesHost);
        rulesBox_->setContentsMargins(0, 0, 0, 0);
        form->addWidget(rulesHost);
        if (editable) {
            auto* add = new QPushButton(kitIcon("plus"), trq("قاعدة جديدة"));
            add->setObjectName(QStringLiteral("newRecallRule"));
            connect(add, &QPushButton::clicked, this, [this] {
                // Both templates_ and contextFor_ are read at the moment of the click, so the
                // dialog gets the templates of the latest load and not the list as it stood when
                // the button was made.
                openRecallRuleDialog(this, contextFor_, std::nullopt, templates_, [this](bool) { reloadRules(); });
            });
            form->addWidget(add, 0, Qt::AlignLeading);
        }

        QLabel* loyaltyHeading = kitLabel(LabelRole::heading, trq("نقاط الولاء والإحالات"));
        enlargeFont(loyaltyHeading);
        form->addWidget(loyaltyHeading);
        toggle("crm.loyalty", "تفعيل برنامج النقاط");
        number("crm.points_per_sar", "نقاط لكل ريال");
        number("crm.point_value", "قيمة النقطة (ريال)");
        number("crm.min_redeem", "أقل استبدال (نقطة)");
        number("crm.referral_points", "مكافأة الإحالة (نقطة)");
        number("crm.points_expiry_days", "صلاحية النقاط (يوم، 0 = دائمة)");
    }
    QLabel* complaintsHeading = kitLabel(LabelRole::heading, trq("مهلة حل الشكاوى (ساعة)"));
    enlargeFont(complaintsHeading);
    form->addWidget(complaintsHeading);
    number("crm.sla_low", "منخفضة");
    number("crm.sla_medium", "متوسطة");
    number("crm.sla_high", "عالية");
    number("crm.sla_critical", "حرجة");
    form->addStretch(1);
    // Taken once all fields are in numbers_, so that this first record is read from the same
    // widgets as later ones.
    savedFingerprint_ = fingerprint();
    if (clinic) reloadRules();
}

// Joins all settings into one text of key=value lines, for example "crm.sla_low=72". For number
// keys the text now in the field replaces the copy's value, because typing does not reach the copy
// before a save. The map is sorted, so the order is stable, and switching a box on and off again
// gives back the same text. Field text is compared as typed: "72" followed by a space differs from
// "72".
std::string CrmSetupScreen::fingerprint() const {
    std::string out;
    for (const auto& [key, value] : state_->values()) {
        const auto field = numbers_.find(key);
        out += key + '=' + (field != numbers_.end() ? field->second->text().toStdString() : value) + '\n';
    }
    return out;
}

bool CrmSetupScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    // When askLeave is set, it answers the question in place of the built-in dialog.
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

QLineEdit* CrmSetupScreen::numberField(std::string_view key) const {
    const auto it = numbers_.find(key);
    return it == numbers_.end() ? nullptr : it->second;
}

// Sends the drawn number fields to the state, which validates them and calls the saver. A refusal
// or a failed write arrives as an exception and is shown as an error message; the fingerprint is
// then not renewed, so it still describes the last saved content, and saved is not emitted.
void CrmSetupScreen::save() {
    CrmSetupValues fields;
    for (const auto& [key, field] : numbers_) fields.emplace(key, field->text().toStdString());
    // Validation and saving run here on the UI thread: the working copy belongs to the screen.
    try {
        state_->save(fields, saver_);
        // The fields are not rewritten with the trimmed and normalised texts, so the new
        // fingerprint is taken from what is typed in them, as the next comparison will be.
        savedFingerprint_ = fingerprint();
        showToast(this, tesvar::tr("حُفظت الإعدادات"));
        emit saved();
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
    }
}

// Loads rules and templates away from the UI thread and redraws when the result arrives. After a
// failure the earlier rows stay in rules_ and templates_ and are drawn again; rulesLoaded is
// emitted in both cases, so it marks the end of a load and not its success.
void CrmSetupScreen::reloadRules() {
    // The context is obtained here, before the work starts, and the task keeps its own copy; the
    // worker does not call contextFor_.
    std::function<RecallRulesLoad()> work = [context = contextFor_()] { return loadRecallRules(context); };
    runInBackground<RecallRulesLoad>(this, std::move(work), [this](ActionOutcome<RecallRulesLoad> outcome) {
        if (outcome.ok()) {
            rules_ = std::move(outcome.value->rules);
            templates_ = std::move(outcome.value->templates);
        } else {
            showToast(this, outcome.failure->text, true);
        }
        drawRules();
        emit rulesLoaded();
    });
}

void CrmSetupScreen::drawRules() {
    // Without the clinic section there is no place to draw rules.
    if (!rulesBox_) return;
    clearLayout(rulesBox_);
    const bool editable = state_->canEdit();
    for (const Row& rule : rules_) {
        std::function<void()> open;
        // The row is captured by value because a later load replaces rules_ while this callback
        // may still exist. Without edit rights the callback stays empty.
        if (editable) open = [this, rule] { openRecallRuleDialog(this, contextFor_, rule, templates_, [this](bool) { reloadRules(); }); };
        auto* line = new SetupRuleLine(open);
        auto* row = new QHBoxLayout(line);
        auto* mark = new QLabel;
        mark->setPixmap(kitIcon("calendar-time", rule.text("is_active") == "1" ? kCrmColour : QColor(Qt::gray)).pixmap(18, 18));
        row->addWidget(mark);
        auto* texts = new QVBoxLayout;
        texts->addWidget(new QLabel(QString::fromStdString(rule.text("name"))));
        std::vector<std::string> parts;
        // The service name comes first; a rule without one shows its clinic discipline in that
        // place.
        parts.push_back(!rule.text("service_name").empty() ? rule.text("service_name") : rule.text("specialty"));
        parts.push_back(tesvar::tr("بعد ") + rule.text("days") + tesvar::tr(" يوماً"));
        if (rule.text("auto_send") == "1") parts.push_back(tesvar::tr("يرسل تلقائياً"));
        if (!rule.text("template_name").empty()) parts.push_back(rule.text("template_name"));
        std::string second;
        // The separator depends on the text built so far and not on the position, so an empty
        // first part leaves no leading dot. Service "Cleaning" with 180 days gives "Cleaning · بعد
        // 180 يوماً".
        for (const auto& p : parts) second += (second.empty() ? "" : " · ") + p;
        auto* detail = new QLabel(QString::fromStdString(second));
        setTextTone(detail, Tone::muted);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        if (editable) {
            auto* remove = new QPushButton(trq("حذف"));
            remove->setObjectName(QStringLiteral("deleteRecallRule"));
            // Only the id is captured, as the deletion needs nothing else from the row. The list
            // is then read again from the database instead of dropping the line locally, and the
            // bool handed to the callback is ignored.
            connect(remove, &QPushButton::clicked, this, [this, id = rule.integer("id")] {
                runActionWithToast(this, [context = contextFor_(), id] { deleteRecallRule(context, id); }, {},
                                   [this](bool) { reloadRules(); });
            });
            row->addWidget(remove);
        }
        rulesBox_->addWidget(line);
    }
}

}  // namespace tesvar
