/*
 * Draws the marketing hub as four tabs and runs the dialogs and actions behind its buttons. A
 * reload fills a separate state object on a worker, moves its lists into the screen's own state on
 * the way back and redraws the tabs from there. An editor's press runs through a replaceable ask
 * hook that gives an entry or nothing, then a static state call on a worker with a copy of the
 * context, then a fresh reload. Row handlers hold copies of their row, because a reload replaces
 * the lists under them. The segment editor rebuilds its own fields whenever the audience changes,
 * so typed texts must be read back into its form before that.
 */
#include "crm/campaigns/screens/marketing_hub_screen.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "crm/contacts/screens/patient_file_dialog.h"
#include "crm/screens/crm_file_button.h"
#include "crm/setup/campaign_sms.h"
#include "health/clinic/clinic_setup_repository.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Red marks destructive presses, the undelivered status and red result tiles; green the sent
// status and green tiles; grey the cancelled status, hint icons and inactive sources.
const QColor kHubRed(0xD3, 0x2F, 0x2F);
const QColor kHubGreen(0x38, 0x8E, 0x3C);
const QColor kHubGrey(0x9E, 0x9E, 0x9E);

// The tip is translated here, so callers pass the fixed Arabic text. The button is its own
// connection context, so the handler goes when the button is destroyed; an empty handler leaves a
// button that does nothing.
QToolButton* hubIconAction(const std::string& tip, std::string_view icon, std::function<void()> onPress,
                           QColor colour = kCrmColour) {
    auto* b = new QToolButton;
    b->setIcon(kitIcon(icon, colour));
    b->setIconSize(QSize(18, 18));
    b->setToolTip(trq(tip));
    b->setAutoRaise(true);
    if (onPress) QObject::connect(b, &QToolButton::clicked, b, std::move(onPress));
    return b;
}

// Text and handler follow the same rules as for the icon action; the primary role sets this button
// apart from the flat ones beside it.
QPushButton* hubFilledButton(const std::string& text, std::string_view icon, std::function<void()> onPress) {
    auto* b = new QPushButton(kitIcon(icon), trq(text));
    setButtonRole(b, ButtonRole::primary);
    if (onPress) QObject::connect(b, &QPushButton::clicked, b, std::move(onPress));
    return b;
}

// One row of a hub list: leading widget, title and subtitle, trailing actions.
QFrame* hubRow(QWidget* leading, const std::string& title, const std::string& subtitle, std::vector<QWidget*> trailing,
               std::function<void()> onTap = {}, bool translateSubtitle = false) {
    auto* row = new QFrame;
    row->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(8, 6, 8, 6);
    if (leading) h->addWidget(leading);
    auto* texts = new QVBoxLayout;
    // The title is shown as given, never translated, because it carries stored names.
    texts->addWidget(kitLabel(LabelRole::value, qs(title)));
    if (!subtitle.empty()) {
        // Translation of the subtitle is off unless asked for: the callers here pass stored text,
        // or text whose fixed parts were translated while it was put together.
        QLabel* sub = kitLabel(LabelRole::caption, translateSubtitle ? trq(subtitle) : qs(subtitle));
        // Caps the subtitle at two lines of its own font and a small margin, so a long template
        // body cannot stretch its row. With a line spacing of 15 the limit is 15 * 2 + 4 = 34
        // pixels.
        sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(sub);
    }
    // The stretch gives the texts the free width and so holds the trailing actions at the row's
    // end.
    h->addLayout(texts, 1);
    for (QWidget* t : trailing) h->addWidget(t);
    // The row itself does not react to clicks. A tap handler adds a chevron button after the other
    // actions, and without a handler the row shows none.
    if (onTap) {
        auto* open = new QToolButton;
        open->setIcon(kitIcon("chevron-left"));
        open->setAutoRaise(true);
        open->setToolTip(trq("عرض"));
        QObject::connect(open, &QToolButton::clicked, open, std::move(onTap));
        h->addWidget(open);
    }
    return row;
}

// The radius of 20 in the style is half the fixed size of 40, which is what makes the badge a
// circle; change the two together.
QLabel* hubBadge(std::int64_t n) {
    auto* b = new QLabel(QString::number(n));
    b->setAlignment(Qt::AlignCenter);
    b->setFixedSize(40, 40);
    b->setStyleSheet(QStringLiteral("background: rgba(106,76,147,0.10); color: #6A4C93; border-radius: 20px; font-size: 12pt;"));
    return b;
}

QIcon hubIcon(std::string_view name, QColor colour = kCrmColour) { return kitIcon(name, colour); }


// Each code is wrapped as a QString variant, which is why the dropdown callbacks read the choice
// back with toString().
std::vector<std::pair<QVariant, std::string>> hubOptions(const CodeLabels& table) {
    std::vector<std::pair<QVariant, std::string>> out;
    for (const auto& [code, label] : table) out.emplace_back(qs(std::string(code)), std::string(label));
    return out;
}

// Takes the untranslated Arabic and translates it itself; a text that is already translated should
// not be passed in.
QWidget* hubHint(const std::string& text) {
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(kitIconLabel("info-circle", kHubGrey, 22));
    QLabel* l = kitLabel(LabelRole::caption, trq(text));
    QFont f = l->font();
    f.setPointSizeF(11.5);
    l->setFont(f);
    h->addWidget(l, 1);
    return w;
}

// The caption arrives finished, so the caller decides whether it is a fixed text to translate
// (trq) or stored data to show as it is (qs).
QPushButton* hubChip(const QString& caption, bool checked, std::function<void(bool)> onToggle) {
    auto* c = new QPushButton(caption);
    c->setCheckable(true);
    // Set before the connection is made, so drawing a chip that starts checked does not fire
    // onToggle and change the form. onToggle is connected untested and must not be empty.
    c->setChecked(checked);
    QObject::connect(c, &QPushButton::toggled, c, std::move(onToggle));
    return c;
}

QWidget* hubHeading(const std::string& text) {
    QLabel* l = kitLabel(LabelRole::value, trq(text));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A plain function of the shape HubTranslate wants, handed to the functions that build row
// subtitles and the launch question.
std::string hubTranslated(const std::string& arabic) { return tesvar::tr(arabic); }

// Leaves the transport and provider key at their defaults, and gives the one-argument shape the
// deliveryFor hook takes.
CampaignDelivery hubDelivery(const CrmContext& context) { return MarketingHubState::companyDelivery(context); }

}  // namespace

// ---- Source and template editors -------------------------------------------------------------------------

SourceEditorDialog::SourceEditorDialog(const std::optional<Row>& source, QWidget* parent) : QDialog(parent) {
    // No row means a new source: the text fields then stay empty and only the kind and the active
    // mark get starting values.
    setWindowTitle(trq(source ? "تعديل المصدر" : "مصدر جديد"));
    auto* v = new QVBoxLayout(this);
    name_ = new FormTextField("الاسم");
    cost_ = new FormTextField("التكلفة الشهرية الثابتة", true);
    keys_ = new FormTextField("كلمات المطابقة (بفاصلة)", false, "snap,snapchat,سناب");
    // A missing or empty stored kind becomes "other". This has to be settled before the dropdown
    // is built below, since the dropdown takes kind_ as its starting choice.
    kind_ = source && !source->text("kind").empty() ? source->text("kind") : std::string("other");
    // A new source starts active; a stored one counts as active only when its is_active is exactly
    // 1.
    active_ = !source || source->integer("is_active") == 1;
    if (source) {
        name_->setText(qs(source->text("name")));
        // The stored number goes through the cost format, so 150 appears as "150.0" and a cost of
        // nothing as "0.0", not as an empty field.
        cost_->setText(qs(decimalWithFraction(source->number("monthly_cost"))));
        keys_->setText(qs(source->text("match_keys")));
    }
    v->addWidget(name_);
    v->addWidget(new MapDropdownField("النوع", hubOptions(crmSourceKindLabels()), qs(kind_),
                                      [this](const QVariant& k) { kind_ = k.toString().toStdString(); }));
    v->addWidget(cost_);
    v->addWidget(keys_);
    v->addWidget(hubHint("يُنسب المسجّل لهذا المصدر إن احتوى «من أين تعرفت علينا» أو utm_source إحدى هذه الكلمات"));
    auto* active = new QCheckBox(trq("فعّال"));
    active->setChecked(active_);
    // Kind and active mark are kept current by their callbacks, whereas the texts are read from
    // their fields when value() is called.
    connect(active, &QCheckBox::toggled, this, [this](bool on) { active_ = on; });
    v->addWidget(active);
    v->addLayout(dialogButtonRow(this, "إلغاء", "حفظ").layout);
    setMinimumWidth(460);
}

// The entry is filled by position: name, kind, match keys, cost, active. The first four are all
// strings, so a changed order would still compile and save values under the wrong heading. The
// cost stays as typed; saveSource turns it into a number, 0 when it cannot be read.
SourceEntry SourceEditorDialog::value() const {
    return {name_->text().toStdString(), kind_, keys_->text().toStdString(), cost_->text().toStdString(), active_};
}

TemplateEditorDialog::TemplateEditorDialog(const std::optional<Row>& row, QWidget* parent) : QDialog(parent) {
    // The title and the prefilled texts depend on whether a row was given; without one the dialog
    // describes a new template.
    setWindowTitle(trq(row ? "تعديل القالب" : "قالب جديد"));
    auto* v = new QVBoxLayout(this);
    name_ = new FormTextField("الاسم");
    body_ = new FormTextField("النص", false, {}, std::nullopt, 5);
    // A new template, or a stored one without a kind, starts as "campaign", one of the kinds the
    // campaign editor offers as a body.
    kind_ = row && !row->text("kind").empty() ? row->text("kind") : std::string("campaign");
    if (row) {
        name_->setText(qs(row->text("name")));
        body_->setText(qs(row->text("body")));
    }
    v->addWidget(name_);
    v->addWidget(new MapDropdownField("الاستخدام", hubOptions(crmTemplateKindLabels()), qs(kind_),
                                      [this](const QVariant& k) { kind_ = k.toString().toStdString(); }));
    v->addWidget(body_);
    v->addWidget(hubHint("المتغيرات: {name} {clinic} {doctor} {last_visit} {points} {offer}"));
    v->addLayout(dialogButtonRow(this, "إلغاء", "حفظ").layout);
    setMinimumWidth(520);
}

// Filled by position with three strings, name, kind, body, so the order here must stay that of
// TemplateEntry.
TemplateEntry TemplateEditorDialog::value() const {
    return {name_->text().toStdString(), kind_, body_->text().toStdString()};
}

// ---- Segment editor --------------------------------------------------------------------------------------

SegmentEditorDialog::SegmentEditorDialog(SegmentForm form, Rows sources,
                                         std::vector<std::pair<std::int64_t, std::string>> services,
                                         std::vector<std::string> leadModules,
                                         std::function<std::int64_t(const AudienceCriteria&)> count, QWidget* parent)
    : QDialog(parent), form_(std::move(form)), sources_(std::move(sources)), services_(std::move(services)),
      leadModules_(std::move(leadModules)), count_(std::move(count)) {
    // The form carries no id, so an empty name is what tells a new segment from a stored one here.
    setWindowTitle(trq(form_.name.empty() ? "شريحة جديدة" : "تعديل الشريحة"));
    auto* v = new QVBoxLayout(this);
    auto* content = new QWidget;
    // body_ is the only part that rebuild() clears and refills. The scroll area around it and the
    // button row below are made once and survive each change of audience.
    body_ = new QVBoxLayout(content);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    v->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    countButton_ = new QPushButton(kitIcon("users"), trq("احسب العدد"));
    countButton_->setFlat(true);
    // The count is made from what is on screen: typed texts sit in their fields until readTexts()
    // copies them, while chips and dropdowns have already written to form_. The count function is
    // called directly, not on a worker, so the dialog waits for it.
    connect(countButton_, &QPushButton::clicked, this, [this] {
        readTexts();
        if (!count_) return;
        try {
            // Goes through the same conversion to criteria as a form does for its audience, so
            // filters left over from another audience do not narrow the count.
            form_.count = count_(segmentFormCriteria(form_));
            countButton_->setText(trq("العدد: ") + QString::number(*form_.count));
        } catch (const std::exception&) {
            // A count is a convenience: nothing is shown when it fails.
        }
    });
    actions->addWidget(countButton_);
    actions->addStretch(1);
    const DialogButtonRow row = dialogButtonRow(this, "إلغاء", "حفظ");
    actions->addLayout(row.layout);
    // A button emits pressed before clicked, so the typed texts are in form_ before a click can
    // close the dialog and the form is handed out.
    connect(row.accept, &QPushButton::pressed, this, [this] { readTexts(); });
    v->addLayout(actions);
    setMinimumSize(720, 560);
    // Comes last because it needs body_ and the moved-in form, sources and services.
    rebuild();
}

// Copies back only the fields on screen now. Filters belonging to another audience have no field
// in texts_ and keep the text they last held, which is how typed values outlive a change of
// audience.
void SegmentEditorDialog::readTexts() {
    for (auto& [target, field] : texts_) *target = field->text().toStdString();
}

// The texts must be read before rebuild(), which removes the fields that hold them. Type 90 in a
// patients' field, switch to leads and back, and the field is filled with 90 again from form_.
void SegmentEditorDialog::chooseAudience(const std::string& audience) {
    readTexts();
    form_.audience = audience;
    rebuild();
}

void SegmentEditorDialog::rebuild() {
    // The list goes first: it holds raw pointers to the fields that clearLayout() is about to
    // remove, and readTexts() must never meet one of those.
    texts_.clear();
    clearLayout(body_);
    // Adds one text field bound to a member of form_: it shows the present value and registers the
    // pair for readTexts(). The target has to be a member that lives as long as the dialog, never
    // a local. A field added without this helper must be registered by hand, as the name is below.
    const auto text = [this](std::string* target, const std::string& label, bool numeric, int width, QLayout* into) {
        auto* f = new FormTextField(label, numeric, {}, width);
        f->setText(qs(*target));
        texts_.emplace_back(target, f);
        into->addWidget(f);
    };
    // Puts a new wrapping row at the end of the body at once, so the order of these calls, not the
    // order in which the rows are filled, decides what stands above what.
    const auto flow = [this] {
        auto* w = new QWidget;
        auto* l = new FlowLayout(w, 8, 8);
        body_->addWidget(w);
        return l;
    };
    auto* name = new FormTextField("اسم الشريحة");
    name->setText(qs(form_.name));
    // The name takes part in readTexts() like any filter, so it too survives a change of audience.
    texts_.emplace_back(&form_.name, name);
    body_->addWidget(name);

    FlowLayout* audiences = flow();
    for (const std::string& a : form_.offeredAudiences) {
        // The change is queued because it removes the very chip whose toggled signal is still
        // running; called directly, the signal would return into a destroyed button. The checked
        // state is ignored: pressing the chosen audience again switches its chip off, and the
        // rebuild draws it checked once more.
        auto* b = hubChip(trq(audienceLabel(a)), a == form_.audience, [this, a](bool) {
            QMetaObject::invokeMethod(this, [this, a] { chooseAudience(a); }, Qt::QueuedConnection);
        });
        audiences->addWidget(b);
    }
    // The fields follow the audience that servedAudience gives, while the chips above compare with
    // the audience as stored in the form.
    const SegmentAudienceFields fields = segmentAudienceFields(servedAudience(form_.audience));
    // The flag points into form_, so a press is stored at once and needs no readTexts(); the chip
    // takes its state from there at the next rebuild.
    const auto flagChip = [](FlowLayout* into, const std::string& label, bool* flag) {
        into->addWidget(hubChip(trq(label), *flag, [flag](bool on) { *flag = on; }));
    };
    // Shared by the patients' form and the dealings block. It captures locals by reference and so
    // may run only inside rebuild(); the dropdown callback, which lives longer, captures just the
    // dialog.
    const auto personFields = [&](bool withCities) {
        FlowLayout* row = flow();
        // The empty string is the choice "all", so no filter on gender is set unless male or
        // female is picked.
        row->addWidget(new MapDropdownField("الجنس", {{QString(), "الكل"}, {QStringLiteral("male"), "ذكور"}, {QStringLiteral("female"), "إناث"}},
                                            qs(form_.gender), [this](const QVariant& g) { form_.gender = g.toString().toStdString(); }));
        text(&form_.ageMin, "العمر من", true, 150, row);
        text(&form_.ageMax, "العمر إلى", true, 150, row);
        text(&form_.birthdayMonth, "شهر الميلاد", true, 150, row);
        if (withCities) text(&form_.cities, "المدن (بفاصلة)", false, 220, row);
        text(&form_.nationality, "الجنسية", false, 150, row);
    };
    // These visit and spending members are the same ones the dealings block uses under other
    // labels. A 30 typed as days since the last visit therefore shows up as days since the last
    // dealing when such an audience is chosen.
    if (fields.kind == SegmentFormKind::patients) {
        body_->addWidget(hubHeading("الزيارات والإنفاق"));
        FlowLayout* row = flow();
        text(&form_.lastVisitOlder, "لم يزر منذ (يوم)", true, 150, row);
        text(&form_.lastVisitWithin, "زار خلال (يوم)", true, 150, row);
        text(&form_.minVisits, "زيارات ≥", true, 150, row);
        text(&form_.maxVisits, "زيارات ≤", true, 150, row);
        text(&form_.minSpend, "إنفاق ≥", true, 150, row);
        FlowLayout* flags = flow();
        flagChip(flags, "لم يزر قط", &form_.neverVisited);
        flagChip(flags, "لا موعد قادم", &form_.noUpcoming);
        flagChip(flags, "عليه رصيد", &form_.hasBalance);
        body_->addWidget(hubHeading("الخدمات التي أخذها"));
        FlowLayout* chips = flow();
        // At most 80 services get a chip. A chosen service beyond them has no chip to switch off,
        // but its id stays in form_.services, because only a press on a chip changes that list.
        for (std::size_t i = 0; i < services_.size() && i < 80; ++i) {
            const std::int64_t id = services_[i].first;
            const bool on = std::find(form_.services.begin(), form_.services.end(), id) != form_.services.end();
            chips->addWidget(hubChip(qs(services_[i].second), on, [this, id](bool checked) {
                auto& s = form_.services;
                // Removing the id before adding it keeps it in the list at most once, whatever it
                // held before. From {3, 7}, checking 5 gives {3, 7, 5}, and unchecking 3 then
                // gives {7, 5}.
                s.erase(std::remove(s.begin(), s.end(), id), s.end());
                if (checked) s.push_back(id);
            }));
        }
        body_->addWidget(hubHeading("الديموغرافيا"));
        personFields(true);
        FlowLayout* more = flow();
        // Three states held as text: empty for all, "yes" for the insured, "no" for those paying
        // cash.
        auto* insured = new MapDropdownField("التأمين", {{QString(), "الكل"}, {QStringLiteral("yes"), "مؤمَّنون"}, {QStringLiteral("no"), "نقدي"}},
                                             qs(form_.insured), [this](const QVariant& i) { form_.insured = i.toString().toStdString(); });
        insured->setFixedWidth(160);
        more->addWidget(insured);
        text(&form_.tags, "الوسوم (أيٌّ منها)", false, 220, more);
    } else if (fields.kind == SegmentFormKind::leads) {
        // The choice of department appears only when at least two lead modules are on. With one or
        // none there is nothing to choose, and form_.leadModule is left as it came.
        if (leadModules_.size() > 1) {
            std::vector<std::pair<QVariant, std::string>> options = {{QString(), "كل الأقسام"}};
            // Walks the label table rather than leadModules_, so the options keep the table's
            // order and a code without a label is not offered.
            for (const auto& [code, label] : crmLeadModuleLabels())
                if (std::find(leadModules_.begin(), leadModules_.end(), code) != leadModules_.end())
                    options.emplace_back(qs(std::string(code)), std::string(label));
            auto* module = new MapDropdownField("القسم", options, qs(form_.leadModule.value_or("")), [this](const QVariant& m) {
                const std::string v = m.toString().toStdString();
                // The empty option means all departments and is stored as no module, not as an
                // empty module name.
                form_.leadModule = v.empty() ? std::nullopt : std::optional<std::string>(v);
            });
            module->setFixedWidth(220);
            body_->addWidget(module);
        }
        body_->addWidget(hubHeading("مراحل المحتملين (الافتراضي: المفتوحة)"));
        FlowLayout* stages = flow();
        // With no chip checked leadStages is empty, the case for which the heading above announces
        // the open stages as the default.
        for (const auto& [code, label] : crmLeadStageLabels()) {
            const std::string c(code);
            const bool on = std::find(form_.leadStages.begin(), form_.leadStages.end(), c) != form_.leadStages.end();
            stages->addWidget(hubChip(trq(std::string(label)), on, [this, c](bool checked) {
                auto& s = form_.leadStages;
                // Same remove-then-add as for the services: a stage is listed at most once, in the
                // order of pressing.
                s.erase(std::remove(s.begin(), s.end(), c), s.end());
                if (checked) s.push_back(c);
            }));
        }
        FlowLayout* row = flow();
        text(&form_.leadWithinDays, "سجّل خلال (يوم)", true, 150, row);
    } else {
        body_->addWidget(hubHeading(fields.heading));
        // Both rows are made before either is filled, so the number fields stay above the flags.
        // The lease field further down is added after the first flag chip and still lands in the
        // upper row.
        FlowLayout* row = flow();
        FlowLayout* flags = flow();
        if (fields.dealings) {
            text(&form_.lastVisitOlder, "آخر تعامل قبل (يوم)", true, 150, row);
            text(&form_.lastVisitWithin, "تعامل خلال (يوم)", true, 150, row);
            text(&form_.minVisits, "مرات التعامل ≥", true, 150, row);
            text(&form_.maxVisits, "مرات التعامل ≤", true, 150, row);
            if (fields.minSpend) text(&form_.minSpend, "إنفاق ≥", true, 150, row);
            flagChip(flags, "لم يتعامل قط", &form_.neverVisited);
        }
        if (fields.leaseEnd) text(&form_.leaseEndWithin, "ينتهي عقده خلال (يوم)", true, 150, row);
        if (fields.balance) flagChip(flags, "عليه رصيد", &form_.hasBalance);
        // An audience with person fields gets its cities among them, or not at all when
        // personCities is off; an audience without them gets the city field in a row of its own.
        if (fields.person) personFields(fields.personCities);
        else {
            FlowLayout* cities = flow();
            text(&form_.cities, "المدن (بفاصلة)", false, 220, cities);
        }
    }
    // Stands outside the three branches, so the sources can appear under any kind of form that
    // asks for them.
    if (fields.sources) {
        body_->addWidget(hubHeading("المصادر"));
        FlowLayout* chips = flow();
        for (const Row& s : sources_) {
            const std::int64_t id = s.integer("id");
            const bool on = std::find(form_.sources.begin(), form_.sources.end(), id) != form_.sources.end();
            chips->addWidget(hubChip(qs(s.text("name")), on, [this, id](bool checked) {
                // Same remove-then-add on the source ids, so checking a chip cannot enter a source
                // twice.
                auto& v = form_.sources;
                v.erase(std::remove(v.begin(), v.end(), id), v.end());
                if (checked) v.push_back(id);
            }));
        }
    }
    body_->addWidget(hubHint("من سحب موافقته على الرسائل التسويقية لا يدخل أي شريحة."));
    // Takes up the spare height, so a short form stays at the top instead of spreading over the
    // dialog.
    body_->addStretch(1);
}

// ---- Campaign editor -------------------------------------------------------------------------------------

CampaignEditorDialog::CampaignEditorDialog(const MarketingHubState& hub, const std::optional<Row>& row,
                                           std::optional<std::int64_t> presetSegment, QWidget* parent)
    : QDialog(parent) {
    // The hub is read only while the dialog is being built: names, sizes and template bodies are
    // copied into the widgets, so no reference to its lists is kept.
    setWindowTitle(trq(row ? "تعديل الحملة" : "حملة جديدة"));
    auto* v = new QVBoxLayout(this);
    name_ = new FormTextField("اسم الحملة");
    body_ = new FormTextField("نص الرسالة", false, {}, std::nullopt, 5);
    offer_ = new FormTextField("العرض", false, "خصم 20% على التنظيف حتى نهاية الشهر");
    cost_ = new FormTextField("التكلفة", true, {}, 120);
    days_ = new FormTextField("نافذة النسبة (يوم)", true, {}, 140);
    // A new campaign, or a stored one without a channel, starts on "sms".
    channel_ = row && !row->text("channel").empty() ? row->text("channel") : std::string("sms");
    // The segment is chosen in order of precedence: the one whose row the campaign was started
    // from, then the campaign's stored one, then the first in the list. It stays empty only when
    // there are no segments, a case editCampaign() turns away before opening the editor.
    if (presetSegment)
        segment_ = presetSegment;
    else if (row && !(*row)["segment_id"].isNull())
        segment_ = row->integer("segment_id");
    else if (!hub.segments.empty())
        segment_ = hub.segments.front().integer("id");
    // A campaign without a stored source leaves source_ empty, which the dropdown below shows as
    // its "no" option.
    if (row && !(*row)["source_id"].isNull()) source_ = row->integer("source_id");
    if (row) {
        name_->setText(qs(row->text("name")));
        body_->setText(qs(row->text("body")));
        offer_->setText(qs(row->text("offer")));
        cost_->setText(qs(decimalWithFraction(row->number("cost"))));
    }
    // 30 days stand in only for a new campaign or a null; a stored number is shown as it is.
    // saveCampaign falls back to the same 30 when the text cannot be read.
    days_->setText(row && !(*row)["attr_days"].isNull() ? qs((*row)["attr_days"].toText()) : QStringLiteral("30"));
    v->addWidget(name_);

    auto* segmentRow = new QHBoxLayout;
    std::vector<std::pair<QVariant, std::string>> segments;
    // Each option shows the audience size after the name, such as "Summer (42)", from the sizes
    // loaded with the list.
    for (const Row& s : hub.segments)
        segments.emplace_back(QVariant::fromValue<qlonglong>(s.integer("id")),
                              s.text("name") + " (" + std::to_string(hub.segmentSize(s)) + ")");
    // An empty segment_ is passed on as no selection instead of being read, which would be
    // undefined on an empty optional.
    segmentRow->addWidget(new MapDropdownField("الشريحة", segments,
                                               segment_ ? std::optional<QVariant>(QVariant::fromValue<qlonglong>(*segment_)) : std::nullopt,
                                               [this](const QVariant& id) { segment_ = id.toLongLong(); }, false),
                          1);
    auto* channel = new MapDropdownField("القناة", {{QStringLiteral("sms"), "رسالة نصية"}}, qs(channel_),
                                         [this](const QVariant& c) { channel_ = c.toString().toStdString(); });
    channel->setFixedWidth(160);
    segmentRow->addWidget(channel);
    v->addLayout(segmentRow);

    auto* templates = new QWidget;
    auto* chips = new FlowLayout(templates, 6, 6);
    chips->addWidget(kitLabel(LabelRole::value, trq("قالب: ")));
    for (const Row& t : hub.templates) {
        const std::string kind = t.text("kind");
        // Templates written for other uses are left out here, although the templates tab lists
        // them.
        if (!templateOfferedForCampaigns(kind)) continue;
        auto* chip = new QPushButton(qs(t.text("name")));
        chip->setFlat(true);
        // A press replaces the whole message, including anything typed so far. The text is copied
        // into the handler, so it does not depend on the hub's list, which a reload replaces.
        connect(chip, &QPushButton::clicked, this, [this, body = t.text("body")] { body_->setText(qs(body)); });
        chips->addWidget(chip);
    }
    v->addWidget(templates);
    v->addWidget(body_);
    // No alternatives are drawn at random: a "{a|b}" group reaches the recipient as typed, so the hint offers none.
    v->addWidget(hubHint("المتغيرات: {name} {full_name} {clinic} {offer} {doctor} {last_visit} {points} {file_no}"));
    v->addWidget(offer_);
    auto* costRow = new QHBoxLayout;
    // Id 0 stands for no source in the dropdown, since its options are plain numbers. It is turned
    // back into an empty optional on choosing, so 0 never reaches the entry.
    std::vector<std::pair<QVariant, std::string>> sources = {{QVariant::fromValue<qlonglong>(0), "— لا —"}};
    for (const Row& s : hub.sources) sources.emplace_back(QVariant::fromValue<qlonglong>(s.integer("id")), s.text("name"));
    costRow->addWidget(new MapDropdownField("تُحسب تكلفتها على مصدر", sources, QVariant::fromValue<qlonglong>(source_.value_or(0)),
                                            [this](const QVariant& id) {
                                                const qlonglong v = id.toLongLong();
                                                // Choosing 7 stores 7; choosing the first option
                                                // gives 0 and so clears a source that was set
                                                // before.
                                                source_ = v == 0 ? std::nullopt : std::optional<std::int64_t>(v);
                                            },
                                            false),
                       1);
    costRow->addWidget(cost_);
    costRow->addWidget(days_);
    v->addLayout(costRow);
    v->addLayout(dialogButtonRow(this, "إلغاء", "حفظ").layout);
    setMinimumWidth(600);
}

// Filled by position: name, body, offer, cost, attribution days, channel, segment, source. The
// first six are strings and the last two optional ids, so a swap within either group would compile
// unnoticed. Cost and days travel as typed and are read by saveCampaign.
CampaignEntry CampaignEditorDialog::value() const {
    return {name_->text().toStdString(), body_->text().toStdString(), offer_->text().toStdString(),
            cost_->text().toStdString(), days_->text().toStdString(), channel_, segment_, source_};
}

// ---- Results ---------------------------------------------------------------------------------------------

CampaignResultsDialog::CampaignResultsDialog(const std::string& name, const CampaignResultCounts& counts, const Rows& recipients,
                                             bool mayChange, std::function<void(std::int64_t)> openPatient, QWidget* parent)
    : QDialog(parent) {
    // The campaign's name is stored data and is placed between the translated opening and the
    // closing quote untranslated.
    setWindowTitle(trq("نتائج «") + qs(name) + QStringLiteral("»"));
    auto* v = new QVBoxLayout(this);
    auto* tilesBox = new QWidget;
    auto* tiles = new FlowLayout(tilesBox, 8, 8);
    for (const ResultTile& t : campaignResultTiles(counts)) {
        // Any tone other than red or green takes the module colour.
        const QColor colour = t.tone == ResultTile::Tone::red ? kHubRed : t.tone == ResultTile::Tone::green ? kHubGreen : kCrmColour;
        auto* tile = new QFrame;
        tile->setFrameShape(QFrame::StyledPanel);
        tile->setMinimumWidth(120);
        auto* tv = new QVBoxLayout(tile);
        tv->addWidget(kitLabel(LabelRole::caption, trq(t.caption)));
        auto* value = new QLabel(qs(t.value));
        QFont f = value->font();
        // Scales the font the label already has, so the figure follows the application's text
        // size: 10 points become 15.
        f.setPointSizeF(f.pointSizeF() * 1.5);
        f.setBold(true);
        value->setFont(f);
        value->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        tv->addWidget(value);
        if (t.second) tv->addWidget(kitLabel(LabelRole::caption, trq(*t.second)));
        tiles->addWidget(tile);
    }
    v->addWidget(tilesBox);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    for (const Row& r : recipients) {
        // Left empty when the recipient has no patient id or no opener was given; hubRow then
        // draws no open button, so there is no press that leads nowhere.
        std::function<void()> tap;
        if (!r["patient_id"].isNull() && openPatient)
            tap = [openPatient, id = r.integer("patient_id")] { openPatient(id); };
        rows->addWidget(hubRow(nullptr, r.text("name") + " — " + r.text("mobile"), recipientRowSubtitle(r, hubTranslated), {}, tap));
    }
    rows->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    if (mayChange) {
        auto* cost = new QPushButton(trq("تعديل التكلفة"));
        cost->setFlat(true);
        // onEditCost is set by the owner after construction, so it is tested at the moment of the
        // press and not when the button is made.
        connect(cost, &QPushButton::clicked, this, [this] {
            if (onEditCost) onEditCost();
        });
        actions->addWidget(cost);
    }
    auto* close = new QPushButton(trq("إغلاق"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    v->addLayout(actions);
    resize(760, 520);
}

// ---- The hub ---------------------------------------------------------------------------------------------

MarketingHubScreen::MarketingHubScreen(CrmContext context, std::function<bool(std::string_view)> moduleOn, int tab,
                                       QWidget* parent)
    : QWidget(parent), context_(std::move(context)), moduleOn_(std::move(moduleOn)),
      state_(std::make_unique<MarketingHubState>(context_, moduleOn_)) {
    // The hooks below are the screen's own dialogs and can be replaced from outside; each gives an
    // empty optional when its dialog is not accepted. state_ was built just before from the
    // members, not from the parameters, which are moved from by then. Its constructor throws when
    // no company database is open, and so does this one.
    askSource = [](QWidget* from, const std::optional<Row>& row) -> std::optional<SourceEntry> {
        SourceEditorDialog d(row, from);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.value();
    };
    askTemplate = [](QWidget* from, const std::optional<Row>& row) -> std::optional<TemplateEntry> {
        TemplateEditorDialog d(row, from);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.value();
    };
    askSegment = [this](QWidget* from, SegmentForm form) -> std::optional<SegmentForm> {
        std::vector<std::pair<std::int64_t, std::string>> services;
        const auto offered = form.offeredAudiences;
        // Services are read only when patients are among the offered audiences, because no other
        // form shows them. A failed read is reported and then treated like a cancelled dialog, so
        // nothing is saved.
        if (std::find(offered.begin(), offered.end(), "patients") != offered.end()) {
            try {
                services = MarketingHubState::serviceChoices(context_);
            } catch (const std::exception& e) {
                showToast(this, e.what(), true);
                return std::nullopt;
            }
        }
        std::vector<std::string> modules;
        // Without a moduleOn_ function no module is listed, and the editor then shows no choice of
        // department.
        for (const auto& [code, label] : crmLeadModuleLabels())
            if (moduleOn_ && moduleOn_(code)) modules.emplace_back(code);
        // The offered audiences were copied above because the form is moved away here. The count
        // function holds its own copy of the context.
        SegmentEditorDialog d(std::move(form), state_->sources, std::move(services), modules,
                              [context = context_](const AudienceCriteria& c) { return MarketingHubState::countAudience(context, c); }, from);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.form();
    };
    askCampaign = [this](QWidget* from, const std::optional<Row>& row, std::optional<std::int64_t> preset) -> std::optional<CampaignEntry> {
        CampaignEditorDialog d(*state_, row, preset, from);
        if (d.exec() != QDialog::Accepted) return std::nullopt;
        return d.value();
    };
    askLaunch = [](QWidget* from, const std::string& text) { return confirmDialog(from, text, "إطلاق الحملة", "إطلاق"); };
    // The dialog lives on the stack for the length of exec(), which is why the cost handler may
    // hold it by reference: it can run only while the dialog is open.
    showResultsDialog = [this](QWidget* from, const std::string& name, const CampaignResultCounts& counts, const Rows& recipients,
                               std::int64_t id) {
        CampaignResultsDialog d(name, counts, recipients, state_->mayChange(),
                                [this](std::int64_t patient) { openPatientFile(patient); },
                                from);
        // The starting cost is copied from the counts the results were opened with.
        d.onEditCost = [this, &d, id, cost = counts.cost] {
            QDialog ask(&d);
            ask.setWindowTitle(trq("تكلفة الحملة"));
            auto* v = new QVBoxLayout(&ask);
            auto* field = new FormTextField("التكلفة", true);
            field->setText(qs(decimalWithFraction(cost)));
            v->addWidget(field);
            v->addLayout(dialogButtonRow(&ask, "إلغاء", "حفظ").layout);
            if (ask.exec() != QDialog::Accepted) return;
            // A cost that cannot be read, an empty field included, is stored as 0.
            const double value = parseAmountText(field->text().toStdString()).value_or(0);
            try {
                state_->campaignStore().updateCampaignCost(id, value);
            } catch (const std::exception&) {
                return;  // the results stay open; nothing is reloaded
            }
            // Closes the results before reloading, since their figures were worked out with the
            // old cost.
            d.accept();
            reload();
        };
        d.exec();
    };
    // Held as functions and called anew for each launch, so a launch uses the settings of that
    // moment; both can be replaced.
    deliveryFor = hubDelivery;
    whatsAppReady = [] { return isWhatsAppReady(); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    layout->addWidget(new PageHeaderBar("التسويق والحملات", {refresh}, kCrmColour));
    tabs_ = new QTabWidget;
    // The order is a contract with draw(), which fills lists_ by index: 0 campaigns, 1 segments, 2
    // templates, 3 sources. Moving a tab here means moving its index there.
    const std::vector<std::pair<std::string, std::string_view>> tabTexts = {
        {"الحملات", "send"}, {"الشرائح", "users-group"}, {"القوالب", "template"}, {"المصادر", "speakerphone"}};
    for (const auto& [text, icon] : tabTexts) {
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        lists_.push_back(v);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        tabs_->addTab(scroll, hubIcon(icon), trq(text));
    }
    // An index out of range opens the nearest tab: -1 gives the first, 7 the last.
    tabs_->setCurrentIndex(std::clamp(tab, 0, 3));
    layout->addWidget(tabs_, 1);
    // The tabs are empty until this first load comes back from the worker.
    reload();
}

// The worker fills a state object of its own from copies of the context and the module test, and
// never touches state_. The lists enter state_ only in the callback, together with the redraw.
void MarketingHubScreen::reload() {
    struct Lists {
        Rows campaigns, segments, templates, sources;
        std::map<std::int64_t, std::int64_t> sizes;
    };
    std::function<Lists()> work = [context = context_, moduleOn = moduleOn_] {
        MarketingHubState s(context, moduleOn);
        s.reload();
        return Lists{std::move(s.campaigns), std::move(s.segments), std::move(s.templates), std::move(s.sources), std::move(s.sizes)};
    };
    runInBackground<Lists>(this, std::move(work), [this](ActionOutcome<Lists> outcome) {
        // On failure the message is shown and the previous lists stay both stored and drawn.
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
        } else {
            state_->campaigns = std::move(outcome.value->campaigns);
            state_->segments = std::move(outcome.value->segments);
            state_->templates = std::move(outcome.value->templates);
            state_->sources = std::move(outcome.value->sources);
            // Sizes are merged, not replaced: a segment counted again takes the new number, and an
            // id missing from this load keeps the one it had. With {1: 40, 2: 9} stored and {1:
            // 42} loaded, the result is {1: 42, 2: 9}.
            for (const auto& [id, n] : outcome.value->sizes) state_->sizes[id] = n;
            draw();
        }
        // Emitted after success and failure alike, so a listener waiting for the end of a load is
        // never left waiting by an error.
        emit reloaded();
    });
}

// finished goes out before the reload starts, so the lists still show the old data at that point;
// reloaded marks the end of the load.
void MarketingHubScreen::afterAction() {
    emit finished();
    reload();
}

// Rebuilds all four tabs from state_, whatever changed. The right to change is asked once for the
// whole drawing; without it the tools and changing actions are not made at all, while results and
// previews stay reachable.
void MarketingHubScreen::draw() {
    const bool may = state_->mayChange();
    for (QVBoxLayout* l : lists_) clearLayout(l);
    MarketingHubState& s = *state_;

    // Campaigns.
    QVBoxLayout* campaigns = lists_[0];
    if (may) {
        auto* tools = new QHBoxLayout;
        tools->addWidget(hubFilledButton("حملة جديدة", "plus", [this] { editCampaign(std::nullopt, std::nullopt); }));
        tools->addSpacing(12);
        // Hint or stretch, one of them takes the remaining width, which keeps the button at its
        // natural size.
        if (const auto hint = s.channelHint()) tools->addWidget(hubHint(*hint), 1);
        else tools->addStretch(1);
        campaigns->addLayout(tools);
    }
    if (s.campaigns.empty()) {
        campaigns->addWidget(new EmptyStateView("لا حملات بعد", "speakerphone"), 1);
    } else {
        for (const Row& c : s.campaigns) {
            const CampaignRowActions a = campaignRowActions(c, may);
            std::vector<QWidget*> trailing;
            // Label and colour both come from the shown status, not the stored one, so a launched
            // campaign that reached nobody appears red as undelivered and not green as sent.
            const std::string status = campaignShownStatus(c);
            const CampaignTone tone = campaignStatusTone(status);
            const QColor chipColour = tone == CampaignTone::sent          ? kHubGreen
                                      : tone == CampaignTone::cancelled   ? kHubGrey
                                      : tone == CampaignTone::undelivered ? kHubRed
                                                                          : kCrmColour;
            trailing.push_back(new StatusChip(labelOfCode(campaignStatusLabels(), status), chipColour));
            // The row is copied into the handler: a reload replaces s.campaigns, and a reference
            // into it would dangle.
            if (a.edit) trailing.push_back(hubIconAction("تعديل", "pencil", [this, c] { editCampaign(std::nullopt, c); }));
            if (a.cancel) trailing.push_back(hubIconAction("إلغاء", "x", [this, c] { cancelCampaign(c); }, kHubRed));
            if (a.launch) trailing.push_back(hubFilledButton("إطلاق", "send", [this, c] { launchCampaign(c); }));
            if (a.results) {
                auto* results = new QPushButton(trq("النتائج"));
                results->setFlat(true);
                connect(results, &QPushButton::clicked, this, [this, c] { showResults(c); });
                trailing.push_back(results);
            }
            campaigns->addWidget(hubRow(kitIconLabel(campaignChannelIcon(c.text("channel")), kCrmColour, 22), c.text("name"),
                                        campaignRowSubtitle(c, hubTranslated), trailing));
        }
    }
    campaigns->addStretch(1);

    // Segments.
    QVBoxLayout* segments = lists_[1];
    if (may) {
        auto* tools = new QHBoxLayout;
        tools->addWidget(hubFilledButton("شريحة جديدة", "plus", [this] { editSegment(std::nullopt); }));
        auto* presets = new QPushButton(trq("إضافة الشرائح الجاهزة"));
        presets->setFlat(true);
        connect(presets, &QPushButton::clicked, this, [this] { addPresets(); });
        tools->addWidget(presets);
        tools->addStretch(1);
        segments->addLayout(tools);
    }
    for (const Row& seg : s.segments) {
        std::vector<std::string> summary;
        // Criteria that cannot be read leave the summary empty. The segment still gets its row,
        // only without a subtitle, and the rest of the list is drawn.
        try {
            summary = segmentCriteriaSummary(audienceCriteriaFromJson(seg.optionalText("criteria")));
        } catch (const std::exception&) {
        }
        std::string line;
        // Joins the parts with a separator before each but the first: two parts give "a · b". The
        // namespace is written out because inside a widget's member function a plain tr would find
        // QObject::tr.
        for (std::size_t i = 0; i < summary.size(); ++i) line += (i ? " · " : "") + tesvar::tr(summary[i]);
        std::vector<QWidget*> trailing;
        if (may) {
            const std::int64_t id = seg.integer("id");
            // Opens the editor for a new campaign with this segment preset; the missing row is
            // what makes it new.
            trailing.push_back(hubIconAction("حملة لهذه الشريحة", "send", [this, id] { editCampaign(id, std::nullopt); }));
            trailing.push_back(hubIconAction("تعديل", "pencil", [this, seg] { editSegment(seg); }));
            trailing.push_back(hubIconAction("حذف", "trash", [this, seg] { deleteSegment(seg); }, kHubRed));
        }
        // The preview only reads, so it is offered without the right to change.
        segments->addWidget(hubRow(hubBadge(s.segmentSize(seg)), seg.text("name"), line, trailing, [this, seg] { previewSegment(seg); }));
    }
    segments->addStretch(1);

    // Templates.
    QVBoxLayout* templates = lists_[2];
    if (may) {
        auto* tools = new QHBoxLayout;
        tools->addWidget(hubFilledButton("قالب جديد", "plus", [this] { editTemplate(std::nullopt); }));
        tools->addWidget(hubHint("الرسائل الآلية (الاستدعاء، الميلاد، الاستبيان، لم يحضر، المنقطع) تأخذ أول قالب فعّال من نوعها."), 1);
        templates->addLayout(tools);
    }
    for (const Row& t : s.templates) {
        std::vector<QWidget*> trailing;
        if (may) {
            trailing.push_back(hubIconAction("تعديل", "pencil", [this, t] { editTemplate(t); }));
            trailing.push_back(hubIconAction("حذف", "trash", [this, id = t.integer("id")] { deactivateTemplate(id); }, kHubRed));
        }
        templates->addWidget(hubRow(new StatusChip(labelOfCode(crmTemplateKindLabels(), t.text("kind")), kCrmColour), t.text("name"),
                                    t.text("body"), trailing));
    }
    templates->addStretch(1);

    // Sources.
    QVBoxLayout* sources = lists_[3];
    if (may) {
        auto* tools = new QHBoxLayout;
        tools->addWidget(hubFilledButton("مصدر جديد", "plus", [this] { editSource(std::nullopt); }));
        tools->addStretch(1);
        sources->addLayout(tools);
    }
    for (const Row& src : s.sources) {
        std::vector<QWidget*> trailing;
        if (may) trailing.push_back(hubIconAction("تعديل", "pencil", [this, src] { editSource(src); }));
        // Inactive sources stay in the list and are told apart only by their grey icon.
        const bool active = src.integer("is_active") == 1;
        sources->addWidget(hubRow(kitIconLabel("speakerphone", active ? kCrmColour : kHubGrey, 22), src.text("name"), sourceRowSubtitle(src, hubTranslated),
                                  trailing));
    }
    sources->addStretch(1);
}

// Asks on the interface thread, then saves on a worker with copies of the entry and the context,
// so nothing there refers to the screen. A cancelled dialog ends here without a signal or a
// reload.
void MarketingHubScreen::editSource(const std::optional<Row>& row) {
    const auto entry = askSource(this, row);
    if (!entry) return;
    // The row's id makes the save an update; no id makes it a new source. The template, segment
    // and campaign editors tell the two apart in the same way.
    const std::optional<std::int64_t> id = row ? std::optional<std::int64_t>(row->integer("id")) : std::nullopt;
    runWithFeedback(
        this,
        [context = context_, e = *entry, id] {
            MarketingHubState::saveSource(context, e.name, e.kind, e.matchKeys, e.cost, e.active, id);
        },
        "حُفظ", std::function<void(bool)>([this](bool) { afterAction(); }));
}

// Follows the same steps as editSource(), with the body in place of keys and cost.
void MarketingHubScreen::editTemplate(const std::optional<Row>& row) {
    const auto entry = askTemplate(this, row);
    if (!entry) return;
    const std::optional<std::int64_t> id = row ? std::optional<std::int64_t>(row->integer("id")) : std::nullopt;
    runWithFeedback(
        this, [context = context_, e = *entry, id] { MarketingHubState::saveTemplate(context, e.name, e.kind, e.body, id); }, "حُفظ",
        std::function<void(bool)>([this](bool) { afterAction(); }));
}

void MarketingHubScreen::deactivateTemplate(std::int64_t id) {
    // NoValue is returned because the background runner passes a typed result to its callback and
    // this work has none to give.
    std::function<NoValue()> work = [context = context_, id] {
        MarketingHubState::deactivateTemplate(context, id);
        return NoValue{};
    };
    runInBackground<NoValue>(this, std::move(work), [this](ActionOutcome<NoValue> outcome) {
        // The reload and the finished signal come only after success; a failure leaves the list as
        // drawn.
        if (outcome.ok()) afterAction();
    });
}

// The form combines the stored criteria with the audiences offered at this moment, and without a
// row it describes a new segment. Conversion to criteria is left to saveSegment, so the whole form
// travels to the worker.
void MarketingHubScreen::editSegment(const std::optional<Row>& row) {
    const auto form = askSegment(this, segmentFormFor(row, state_->offered()));
    if (!form) return;
    const std::optional<std::int64_t> id = row ? std::optional<std::int64_t>(row->integer("id")) : std::nullopt;
    runWithFeedback(
        this, [context = context_, f = *form, id] { MarketingHubState::saveSegment(context, f, id); },
        "حُفظت الشريحة", std::function<void(bool)>([this](bool) { afterAction(); }));
}

void MarketingHubScreen::deleteSegment(const Row& row) {
    // Any answer but yes ends the action before work is started. The name in the question comes
    // from the row as last loaded.
    if (!confirmDialog(this, "حذف الشريحة «" + row.text("name") + "»؟", "تأكيد", "حذف", ButtonRole::destructive)) return;
    std::function<NoValue()> work = [context = context_, id = row.integer("id")] {
        MarketingHubState::deleteSegment(context, id);
        return NoValue{};
    };
    runInBackground<NoValue>(this, std::move(work), [this](ActionOutcome<NoValue> outcome) {
        if (outcome.ok()) afterAction();
    });
}

// Works from the criteria in the loaded row, not from the segment's id. The members are fetched on
// a worker, and the dialog is built in the callback, on the stack, and lives until exec() returns.
void MarketingHubScreen::previewSegment(const Row& row) {
    std::function<std::vector<AudienceMember>()> work = [context = context_, criteria = row.optionalText("criteria")] {
        return MarketingHubState::previewSegment(context, criteria);
    };
    runInBackground<std::vector<AudienceMember>>(this, std::move(work), [this, name = row.text("name")](ActionOutcome<std::vector<AudienceMember>> outcome) {
        if (!outcome.ok()) return;
        QDialog d(this);
        d.setWindowTitle(qs(audiencePreviewTitle(name, outcome.value->size())));
        auto* v = new QVBoxLayout(&d);
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        for (const AudienceMember& m : *outcome.value) {
            std::string sub = m.mobile;
            const std::string last = m.fact("last_visit");
            // The separator is added only when there is a number before it, so a member without a
            // mobile shows the date of the last visit alone.
            if (!last.empty()) sub += (sub.empty() ? "" : " · ") + last;
            std::function<void()> tap;
            const CrmContextSource source = [c = context_] { return c; };
            // The patient file takes precedence when the member has a patient id. Otherwise both
            // contact type and id are needed to open a contact file; with neither the handler
            // stays empty and the row has no open button.
            if (m.patientId)
                tap = [this, id = *m.patientId] { openPatientFile(id); };
            else if (m.contactType && m.contactId)
                tap = [this, source, kind = *m.contactType, id = *m.contactId] { showContactFileDialog(this, source, kind, id); };
            rows->addWidget(hubRow(nullptr, m.name, sub, {}, tap));
        }
        rows->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->setMinimumSize(520, 460);
        v->addWidget(scroll, 1);
        auto* close = new QPushButton(trq("إغلاق"));
        connect(close, &QPushButton::clicked, &d, &QDialog::reject);
        v->addWidget(close, 0, Qt::AlignLeading);
        d.exec();
    });
}

void MarketingHubScreen::addPresets() {
    const auto offered = state_->offered();
    // Takes the month out of a date written yyyy-MM-dd: "2025-06-20" gives "06" and so 6. In
    // another layout the wrong digits would be read, or std::stoi would throw.
    const int month = std::stoi(context_.today().substr(5, 2));
    std::function<NoValue()> work = [context = context_, offered, month] {
        MarketingHubState::addPresets(context, offered, month);
        return NoValue{};
    };
    runInBackground<NoValue>(this, std::move(work), [this](ActionOutcome<NoValue> outcome) {
        if (outcome.ok()) afterAction();
    });
}

void MarketingHubScreen::editCampaign(std::optional<std::int64_t> presetSegment, const std::optional<Row>& row) {
    // A campaign is always built on a segment, so the editor does not open without one, neither
    // for a new campaign nor for a stored one.
    if (state_->segments.empty()) {
        showToast(this, "أنشئ شريحة أولاً", true);
        return;
    }
    const auto entry = askCampaign(this, row, presetSegment);
    if (!entry) return;
    const std::optional<std::int64_t> id = row ? std::optional<std::int64_t>(row->integer("id")) : std::nullopt;
    runWithFeedback(
        this,
        [context = context_, e = *entry, id] {
            // The draft is filled by field name, so members not listed keep their defaults. Cost
            // and attribution days go alongside as text, because saveCampaign reads them and
            // supplies the fallbacks of 0 and 30.
            MarketingHubState::saveCampaign(context,
                                            {.name = e.name, .channel = e.channel, .segmentId = e.segmentId, .body = e.body,
                                             .offer = e.offer, .sourceId = e.sourceId},
                                            e.cost, e.attrDays, id);
        },
        "حُفظت الحملة", std::function<void(bool)>([this](bool) { afterAction(); }));
}

// Runs in three steps: the channel check and the preview on a worker, the question on the
// interface thread, and the sending on a worker again. Nothing is sent before the question is
// answered with yes.
void MarketingHubScreen::launchCampaign(const Row& row) {
    const std::int64_t id = row.integer("id");
    const std::string company = state_->companyName();
    // A channel that cannot send is named before the question, so nothing is asked that would fail every message.
    runWithFeedback(
        this,
        [context = context_, id, company, check = deliveryFor(context_).channelProblem, channel = row.text("channel")] {
            // A delivery without a check function goes straight to the preview. A problem is
            // thrown as a business rule error, so it takes the same route as any other failure of
            // the work and the preview callback receives nothing.
            if (check)
                if (auto problem = check(channel)) throw BusinessRuleError(*problem);
            return MarketingHubState::previewCampaign(context, id, company);
        },
        {},
        std::function<void(std::optional<CampaignPreview>)>([this, row, id, company](std::optional<CampaignPreview> preview) {
            // Leaving early, here or when the question is declined, still emits finished so that a
            // listener is not left waiting, but skips the reload because nothing was sent.
            if (!preview) return emit finished();
            const std::string channel = row.text("channel");
            // The question carries the recipient count and the sample message from the preview. An
            // unset whatsAppReady hook counts as not ready.
            const std::string text = campaignLaunchConfirmation(row.text("name"), preview->count, channel, preview->sample,
                                                                whatsAppReady && whatsAppReady(), hubTranslated);
            if (!askLaunch(this, text)) return emit finished();
            // The delivery is asked for again here, so the sending uses the settings as they are
            // after the question, which may have stood open for a while.
            runWithFeedback(
                this,
                [context = context_, id, company, delivery = deliveryFor(context_)] {
                    return MarketingHubState::sendCampaign(context, id, delivery, company);
                },
                {}, std::function<void(std::optional<CampaignSendResult>)>([this, channel](std::optional<CampaignSendResult> result) {
                    if (result) {
                        showToast(this, campaignSendResultText(*result));
                        // Messages of such a channel only wait in the outbox after the launch;
                        // waking the worker sends them now rather than at its next turn. The hook
                        // may be unset and is tested first.
                        if (campaignSendsThroughOutbox(channel) && triggerOutboxWorker) triggerOutboxWorker();
                    }
                    // Reloads with or without a result, so the row shows the campaign's stored
                    // state even after a failed launch.
                    afterAction();
                }));
        }));
}

// Takes the same course as deleteSegment() but without a question; only success leads to a reload.
void MarketingHubScreen::cancelCampaign(const Row& row) {
    std::function<NoValue()> work = [context = context_, id = row.integer("id")] {
        MarketingHubState::cancelCampaign(context, id);
        return NoValue{};
    };
    runInBackground<NoValue>(this, std::move(work), [this](ActionOutcome<NoValue> outcome) {
        if (outcome.ok()) afterAction();
    });
}

void MarketingHubScreen::showResults(const Row& row) {
    // The id is taken out of the row now, since the results dialog needs it later to store a
    // changed cost.
    const std::int64_t id = row.integer("id");
    std::function<CampaignResults()> work = [context = context_, id] { return MarketingHubState::campaignResults(context, id); };
    runInBackground<CampaignResults>(this, std::move(work), [this, id, name = row.text("name")](ActionOutcome<CampaignResults> outcome) {
        // Each way through emits finished exactly once: at once on failure, otherwise after the
        // results dialog has returned, which for the built-in one means after it was closed.
        if (!outcome.ok()) return emit finished();
        showResultsDialog(this, name, outcome.value->counts, outcome.value->recipients, id);
        emit finished();
    });
}

void MarketingHubScreen::openPatientFile(std::int64_t patientId) {
    // Passes a function that gives out copies of the context, so the dialog holds no reference to
    // this screen's member.
    showPatientFileDialog(this, [c = context_] { return c; }, patientId);
}

}  // namespace tesvar
