/*
 * Shows the settings of the two instalment providers and edits them in a modal dialog. The screen
 * keeps its loaded state in members and rebuilds its whole widget tree from them, first as a busy
 * bar and then, once the background load reports back, as the provider, exclusion and
 * track-and-trace sections. Each change takes the same path: a click is queued, the work runs
 * through runWithFeedback, and its callback starts a fresh load that redraws the screen. The
 * dialog works on its own copy of the set-up values, fills it from the widgets just before saving,
 * and closes only when the save succeeded. Worker lambdas get copies of what they need, so widgets
 * are touched on the interface thread alone.
 */
#include "trade/bnpl/screens/bnpl_settings_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/bnpl_transactions.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/pickers.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

constexpr const char* kNoDatabase = "لا يوجد اتصال بقاعدة البيانات";

// Empties a layout from the front until takeAt returns null. Deleting a layout item does not
// delete the widget it holds, so widgets are handed to deleteLater, which waits for the event loop
// and so spares a widget whose handler is still running. A nested layout is its own item: its
// contents go first through the recursion, then the delete below frees the layout itself, once.
void clearBox(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* l = item->layout()) clearBox(l);
        delete item;
    }
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The label of each set-up key, in the dialog's order.
const std::map<std::string, std::string>& fieldLabels() {
    // Built on first use and kept for the life of the program. The map iterates by key, so the
    // order of the rows on screen comes from the key lists in the dialog's constructor. A key
    // added to those lists needs an entry here too, because the lookup uses at(), which throws for
    // an unknown key.
    static const std::map<std::string, std::string> labels{
        {"tabby.merchant_code", "رمز التاجر (merchant code)"},
        {"tabby.terminal", "معرّف جهاز الاستقبال"},
        {"tabby.email", "بريد افتراضي لمن لا بريد له"},
        {"tamara.country", "الدولة (SA, AE, BH, KW, OM)"},
        {"tamara.store_code", "رمز الفرع (store code)"},
        {"tamara.device_id", "معرّف جهاز الاستقبال (X-Device-Id)"},
        {"tamara.instalments", "عدد الأقساط"},
    };
    return labels;
}

// The field starts empty and masks what is typed; whether a secret already exists is told only by
// the caption above the part. Left-to-right keeps keys readable inside a right-to-left window.
QLineEdit* secretEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setLayoutDirection(Qt::LeftToRight);
    return edit;
}

}  // namespace

// Builds every widget once, including the parts of providers that are switched off, because
// collect() reads them all without checking for null. The widgets start from values_, which is not
// updated again until a save.
BnplSetupDialog::BnplSetupDialog(BnplSettingsViews views, BnplSetupValues values, QWidget* parent)
    : QDialog(parent), views_(std::move(views)), values_(std::move(values)) {
    setWindowTitle(trq("إعداد الدفع بالتقسيط"));
    setModal(true);
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Has no parent yet; the scroll area takes ownership at setWidget below, after the layout is
    // in place.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(new HintNote(
        "المفاتيح السرية لا تُحفظ في قاعدة البيانات: تُضبط في متغيرات البيئة على جهاز الاستقبال (TESVAR_TABBY_SECRET لتابي "
        "و TESVAR_TAMARA_TOKEN لتمارا)، أو تُكتب هنا فتُحفظ على هذا الجهاز وحده (وهي الطريقة على أندرويد). ويعمل الربط على "
        "ويندوز وماك ولينكس وأندرويد.",
        Tone::info, QStringLiteral("✦"), body));

    demo_ = new QCheckBox(trq("وضع التجربة (محاكاة بلا مفاتيح ولا مال)"), body);
    demo_->setObjectName(QStringLiteral("demo"));
    demo_->setChecked(values_.demo);
    column->addWidget(demo_);
    auto* demoHint = new HelpCaption(
        "للتدريب والعرض: يوافق المريض وحده بعد نحو 10 ثوانٍ، والجوال المنتهي بـ 0002 يُرفض. يُطفأ قبل العمل الحقيقي.", body);
    demoHint->setWordWrap(true);
    column->addWidget(demoHint);
    details_ = new QCheckBox(trq("إرسال تاريخ الميلاد والمدينة والعنوان إلى المزوّد"), body);
    details_->setObjectName(QStringLiteral("buyer-details"));
    details_->setChecked(values_.buyerDetails);
    column->addWidget(details_);

    // Creates one text row and registers its edit in fields_. That registration is what gets a key
    // saved, since collect() walks fields_ and nothing else for the text settings. The key also
    // serves as the object name, so the edit for the terminal is found as "tabby.terminal".
    auto field = [this](const std::string& key, QWidget* parent, QFormLayout* form) {
        auto* edit = new QLineEdit(qs(values_.fields[key]), parent);
        edit->setObjectName(qs(key));
        edit->setLayoutDirection(Qt::LeftToRight);
        fields_[key] = edit;
        form->addRow(trq(fieldLabels().at(key)), edit);
    };

    column->addWidget(divider(body));
    tabby_ = new QCheckBox(trq("تفعيل تابي"), body);
    tabby_->setObjectName(QStringLiteral("tabby-enabled"));
    tabby_->setChecked(values_.tabbyOn);
    column->addWidget(tabby_);
    // Only the flag that a secret is set reaches the screen, not the secret.
    column->addWidget(new HelpCaption(values_.tabbySecretSet ? "المفتاح السري مضبوط" : "المفتاح السري غير مضبوط على هذا الجهاز", body));
    tabbyPart_ = new QWidget(body);
    auto* tabbyForm = new QFormLayout(tabbyPart_);
    // Labels above their fields: the long labels of either language never widen the dialog.
    tabbyForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    region_ = new QComboBox(tabbyPart_);
    region_->setObjectName(QStringLiteral("tabby-region"));
    region_->addItem(qs(tesvar::tr("السعودية") + " (" + isolateLeftToRight(tabbyApiHost(false)) + ")"), QStringLiteral("sa"));
    region_->addItem(qs(tesvar::tr("الإمارات") + " (" + isolateLeftToRight(tabbyApiHost(true)) + ")"), QStringLiteral("ae"));
    // The index follows the order of the two addItem calls above: "ae" selects 1, and any other
    // value, an empty one included, falls back to 0, the "sa" entry. Reordering the items means
    // changing this line as well.
    region_->setCurrentIndex(values_.region == "ae" ? 1 : 0);
    tabbyForm->addRow(trq("المنطقة"), region_);
    for (const char* key : {"tabby.merchant_code", "tabby.terminal", "tabby.email"}) field(key, tabbyPart_, tabbyForm);
    tabbySecret_ = secretEdit(tabbyPart_, "tabby-secret");
    tabbyForm->addRow(trq("المفتاح السري لهذا الجهاز (يُترك فارغاً لإبقاء الحالي)"), tabbySecret_);
    column->addWidget(tabbyPart_);

    column->addWidget(divider(body));
    tamara_ = new QCheckBox(trq("تفعيل تمارا"), body);
    tamara_->setObjectName(QStringLiteral("tamara-enabled"));
    tamara_->setChecked(values_.tamaraOn);
    column->addWidget(tamara_);
    column->addWidget(new HelpCaption(values_.tamaraSecretSet ? "رمز الواجهة مضبوط" : "رمز الواجهة غير مضبوط على هذا الجهاز", body));
    tamaraPart_ = new QWidget(body);
    auto* tamaraForm = new QFormLayout(tamaraPart_);
    tamaraForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    sandbox_ = new QCheckBox(trq("بيئة الاختبار (sandbox)"), tamaraPart_);
    sandbox_->setObjectName(QStringLiteral("tamara-sandbox"));
    sandbox_->setChecked(values_.sandbox);
    tamaraForm->addRow(sandbox_);
    for (const char* key : {"tamara.country", "tamara.store_code", "tamara.device_id", "tamara.instalments"})
        field(key, tamaraPart_, tamaraForm);
    // Must come after the loop that creates the edits: before it, operator[] would insert a null
    // pointer and the call would crash. The edit is also the validator's parent and so deletes it.
    fields_["tamara.instalments"]->setValidator(new NumericInputValidator(fields_["tamara.instalments"]));
    tamaraSecret_ = secretEdit(tamaraPart_, "tamara-secret");
    tamaraForm->addRow(trq("رمز الواجهة لهذا الجهاز (يُترك فارغاً لإبقاء الحالي)"), tamaraSecret_);
    column->addWidget(tamaraPart_);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(trq("إلغاء"), this);
    // Push buttons in a dialog are auto-default, so Enter would press this one while it has the
    // focus. With that off, Enter goes to the save button, the dialog's default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* saveButton = new QPushButton(trq("حفظ"), this);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setDefault(true);
    // Without the right to edit, the dialog can be read but not saved from its button. The same
    // flag also travels with the save itself.
    saveButton->setEnabled(views_.mayEdit);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(saveButton);
    outer->addLayout(buttons);

    // Connected after the boxes got their initial state, so setChecked above fired no redraw while
    // the parts were still unbuilt. The explicit redraw() below therefore sets the first
    // visibility.
    for (QCheckBox* box : {tabby_, tamara_}) connect(box, &QCheckBox::toggled, this, [this] { redraw(); });
    resize(560, 640);
    redraw();
}

void BnplSetupDialog::redraw() {
    // Hidden parts keep what was typed in them.
    tabbyPart_->setVisible(tabby_->isChecked());
    tamaraPart_->setVisible(tamara_->isChecked());
}

// Copies every widget into values_, the fields of hidden parts too, so switching a provider off
// does not drop its typed set-up. Texts are taken as they stand, without trimming. It reads
// widgets and so has to run on the interface thread, before the work is handed over.
void BnplSetupDialog::collect() {
    for (const auto& [key, edit] : fields_) values_.fields[key] = edit->text().toStdString();
    values_.demo = demo_->isChecked();
    values_.buyerDetails = details_->isChecked();
    values_.tabbyOn = tabby_->isChecked();
    values_.tamaraOn = tamara_->isChecked();
    values_.sandbox = sandbox_->isChecked();
    // Reads the item's data, not its label, so the stored region does not depend on the display
    // language.
    const QString region = region_->currentData().toString();
    values_.region = region == QStringLiteral("ae") ? "ae" : "sa";
    values_.tabbySecret = tabbySecret_->text().toStdString();
    values_.tamaraSecret = tamaraSecret_->text().toStdString();
}

void BnplSetupDialog::save() {
    // A second press while a save is running does nothing; the flag falls again in the callback,
    // whatever the outcome.
    if (saving_) return;
    collect();
    saving_ = true;
    // The worker gets copies and never reaches into the dialog. The store is copied as a bare
    // pointer, so it has to outlive the running work.
    SettingsStore* store = views_.store;
    // This copy must be taken before the secrets are cleared below; the other way round, a typed
    // secret would reach the save as an empty string. After a failed save the secret fields stay
    // empty, so a further attempt carries a secret only if it is typed again.
    const BnplSetupValues values = values_;
    const bool mayEdit = views_.mayEdit;
    const auto loadSecrets = views_.loadSecrets;
    // The typed secrets leave the dialog's fields once they are handed to the save.
    tabbySecret_->clear();
    tamaraSecret_->clear();
    values_.tabbySecret.clear();
    values_.tamaraSecret.clear();
    runWithFeedback(
        this,
        [store, values, mayEdit, loadSecrets] {
            // Thrown inside the work and not tested beforehand, so a missing store takes the same
            // failure route as any other error and the callback still resets saving_.
            if (!store) throw DbException(kNoDatabase);
            saveBnplSetup(*store, values, mayEdit, loadSecrets);
        },
        {}, [this](bool ok) {
            saving_ = false;
            // A failure leaves the dialog open; what was saved before it stays saved.
            if (ok) accept();
        });
}

// Loads the secrets first, on the calling thread, because the credential map read further down
// feeds the dialog's "secret is set" captions. With no store the dialog still opens, on an empty
// company map; saving then fails with the no-database error.
void openBnplSetupDialog(QWidget* context, const BnplSettingsViews& views) {
    if (views.loadSecrets) views.loadSecrets();
    BnplTextMap company;
    if (views.store) {
        // One snapshot supplies both iterators; calling snapshot() separately for begin and end
        // could pair positions from two different maps.
        const auto snapshot = views.store->snapshot();
        company = BnplTextMap(snapshot->begin(), snapshot->end());
    }
    // The demo flag passed to the dialog is read from this per-device result, not from the company
    // map, so it shows what applies on this device.
    const BnplTextMap settings = bnplSettingsForDevice(company);
    BnplSetupDialog dialog(views, bnplSetupFrom(settings, isBnplDemo(settings), bnplCredentialMap()), context);
    dialog.exec();
}

// loading_ starts as true, so this first redraw() shows only the busy bar. The load started after
// it replaces that with the real content.
BnplSettingsScreen::BnplSettingsScreen(BnplSettingsViews views, QWidget* parent)
    : QWidget(parent), views_(std::move(views)) {
    host_ = new QVBoxLayout(this);
    redraw();
    reloadBnplSettings();
}

// Gathers everything in a local struct on the worker and moves it into the members only in the
// callback, so redraw() never sees a half-filled list. loading_ is not raised again, so on later
// reloads the current content stays visible until the new data is in.
void BnplSettingsScreen::reloadBnplSettings() {
    struct Loaded {
        std::vector<BnplExclusion> exclusions;
        std::int64_t rasd = 0;
    };
    auto gateway = views_.store ? views_.store->gateway() : nullptr;
    const auto loadSecrets = views_.loadSecrets;
    runWithFeedback(
        this,
        [gateway, loadSecrets] {
            // Runs before the gateway check, so the provider lines can reflect this device's
            // secrets even when no database is open.
            if (loadSecrets) loadSecrets();
            if (!gateway) throw DbException(kNoDatabase);
            Loaded loaded;
            loaded.exclusions = listBnplExclusions(*gateway);
            loaded.rasd = pendingRasdEventCount(*gateway);
            return loaded;
        },
        {}, [this](std::optional<Loaded> loaded) {
            // Empty when the work failed. The previous exclusions and count are then kept; on a
            // first load that means an empty list and 0.
            if (loaded) {
                exclusions_ = std::move(loaded->exclusions);
                rasdPending_ = loaded->rasd;
            }
            // Lowered after a failure as well, otherwise the busy bar would stay for good.
            loading_ = false;
            redraw();
        });
}

// Throws the old widgets away and builds new ones from the members and the current settings.
// Nothing kept only in a widget survives this, the scroll position included.
void BnplSettingsScreen::redraw() {
    clearBox(host_);
    if (loading_) {
        auto* busy = new QProgressBar(this);
        busy->setObjectName(QStringLiteral("loading"));
        // A range of 0 to 0 turns the bar into a moving indicator with no percentage.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        host_->addWidget(busy);
        host_->addStretch();
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);

    BnplTextMap company;
    if (views_.store) {
        const auto snapshot = views_.store->snapshot();
        company = BnplTextMap(snapshot->begin(), snapshot->end());
    }
    const BnplTextMap settings = bnplSettingsForDevice(company);
    if (isBnplDemo(settings)) {
        auto* demo = new QLabel(trq(kBnplDemoBanner), body);
        demo->setObjectName(QStringLiteral("demo-banner"));
        demo->setWordWrap(true);
        setChipTone(demo, Tone::warning);
        column->addWidget(demo);
    }

    // 1. The providers.
    auto* head = new QHBoxLayout;
    head->addWidget(kitLabel(LabelRole::boldToneText, trq("تابي وتمارا"), std::nullopt, body));
    head->addStretch();
    auto* setup = new QPushButton(kitIcon("settings-2"), trq("إعداد تابي وتمارا"), body);
    setup->setObjectName(QStringLiteral("setup"));
    setup->setEnabled(views_.mayEdit);
    connect(setup, &QPushButton::clicked, this, [this] {
        // Queued so that the button's click handler has returned before the modal dialog starts
        // its own event loop, and before a reload disposes of the button. Should the screen be
        // destroyed first, Qt drops the call. The reload follows a cancelled dialog too.
        QMetaObject::invokeMethod(this, [this] {
            openBnplSetupDialog(this, views_);
            reloadBnplSettings();
        }, Qt::QueuedConnection);
    });
    head->addWidget(setup);
    column->addLayout(head);
    for (const auto& line : bnplProviderLines(settings, bnplCredentialMap())) {
        auto* row = new QWidget(body);
        row->setObjectName(qs("provider-" + line.key));
        auto* layout = new QHBoxLayout(row);
        // Colour and icon are chosen independently: the tone decides the colour, while
        // line.enabled alone decides between check and cross. A line with the missingSecret tone
        // gets the warning colour, and any tone other than the two named here is muted.
        const Tone tone = line.tone == BnplLineTone::ready        ? Tone::success
                          : line.tone == BnplLineTone::missingSecret ? Tone::warning
                                                                     : Tone::muted;
        auto* icon = new QLabel(row);
        icon->setPixmap(kitIcon(line.enabled ? "check" : "x", toneColorFor(this, tone)).pixmap(20, 20));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = kitLabel(LabelRole::boldToneText, trq(line.title), std::nullopt, row);
        texts->addWidget(title);
        auto* subtitle = new QLabel(trq(line.subtitle), row);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        setTextTone(subtitle, tone);
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        column->addWidget(row);
    }
    column->addWidget(new HintNote(
        "متى فُعّل المزوّد ظهر زرّه في نقطة البيع، وفي طريقة الدفع بفاتورة المبيعات، وفي فاتورة الاستقبال بالعيادات. "
        "والفاتورةُ المقسّطة تُقيَّد آجلاً على حساب المزوّد ويُحصَّل المبلغ منه آلياً بعد موافقته.",
        Tone::info, QStringLiteral("✦"), body));
    column->addWidget(divider(body));

    // 2. The exclusions.
    auto* exHead = new QHBoxLayout;
    exHead->addWidget(kitLabel(LabelRole::boldToneText, trq("المستثنى من التقسيط"), std::nullopt, body));
    exHead->addStretch();
    // Each entry holds the kind, the label and the icon name. The kind is the value handed to the
    // candidate search and to the write, so it is not display text: "group" gives the object name
    // "exclude-group" and ends up in pickExclusion("group").
    const std::tuple<const char*, const char*, const char*> kinds[] = {
        {"item", "صنف", "package"}, {"group", "مجموعة أصناف", "stack-2"}, {"service", "خدمة طبية", "stethoscope"}};
    for (const auto& [kind, label, icon] : kinds) {
        auto* b = new QPushButton(kitIcon(icon), trq(label), body);
        b->setObjectName(qs(std::string("exclude-") + kind));
        b->setEnabled(views_.mayEdit);
        // The handler runs long after the loop has ended and needs its own string. `kind` is also
        // a structured binding, which a lambda cannot capture before C++20.
        const std::string k = kind;
        connect(b, &QPushButton::clicked, this, [this, k] {
            QMetaObject::invokeMethod(this, [this, k] { pickExclusion(k); }, Qt::QueuedConnection);
        });
        exHead->addWidget(b);
    }
    column->addLayout(exHead);
    auto* exNote = new QLabel(trq("الأصلُ أنّ كلّ الأصناف والخدمات تُباع بالتقسيط. وما يُضاف هنا لا يُدفع بتابي ولا تمارا: "
                                  "تُرفض الفاتورة التي فيها شيءٌ منه ويُذكر اسمُه للكاشير."),
                              body);
    exNote->setWordWrap(true);
    setTextTone(exNote, Tone::muted);
    column->addWidget(exNote);
    if (exclusions_.empty()) {
        auto* none = new QLabel(trq("لا شيء مستثنى"), body);
        none->setObjectName(QStringLiteral("no-exclusions"));
        column->addWidget(none);
    } else {
        auto* chips = new QWidget(body);
        auto* flow = new FlowLayout(chips, 8, 8);
        for (const auto& e : exclusions_) {
            auto* chip = new QWidget(chips);
            chip->setObjectName(QStringLiteral("exclusion"));
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(8, 2, 4, 2);
            auto* text = new QLabel(qs(tesvar::tr(bnplExclusionKindLabel(e.kind)) + ": " + e.name), chip);
            row->addWidget(text);
            auto* remove = new QToolButton(chip);
            remove->setObjectName(QStringLiteral("remove-exclusion"));
            remove->setIcon(kitIcon("x"));
            remove->setEnabled(views_.mayEdit);
            remove->setToolTip(trq("حذف"));
            // Captures the exclusion by value: a reload replaces exclusions_, and a reference into
            // the old vector would dangle by the time of the click.
            connect(remove, &QToolButton::clicked, this, [this, e] {
                QMetaObject::invokeMethod(this, [this, e] { removeExclusion(e); }, Qt::QueuedConnection);
            });
            row->addWidget(remove);
            setTintTone(chip, Tone::info);
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    column->addWidget(divider(body));

    // 3. Drug track and trace.
    column->addWidget(kitLabel(LabelRole::boldToneText, trq("رصد (هيئة الغذاء والدواء)"), std::nullopt, body));
    auto* rasd = new QLabel(trq("كلُّ دواءٍ يُباع أو يُرتجع — من الصيدلية أو نقطة البيع أو فاتورة المبيعات، وبأيّ طريقة دفع "
                                "ومنها تابي وتمارا — تُسجَّل حركتُه لرصد ما دام للصنف رقم GTIN في رموز الأدوية. ومسحُ رمز "
                                "العلبة ثنائيّ الأبعاد في نقطة البيع يحفظ رقمها التسلسليّ ويمنع صرفها مرّتين."),
                            body);
    rasd->setWordWrap(true);
    setTextTone(rasd, Tone::muted);
    column->addWidget(rasd);
    auto* pending = new QLabel(qs(tesvar::tr("حركات رصد بانتظار الرفع: " + std::to_string(rasdPending_))), body);
    pending->setObjectName(QStringLiteral("rasd-pending"));
    column->addWidget(pending);
    column->addStretch();
    scroll->setWidget(body);
    host_->addWidget(scroll, 1);
}

// Lets the user search for one entry of the given kind and marks it as excluded. The gateway is
// checked up front, unlike in removeExclusion, because the picker's search already needs it.
void BnplSettingsScreen::pickExclusion(const std::string& kind) {
    auto gateway = views_.store ? views_.store->gateway() : nullptr;
    if (!gateway) {
        showToast(this, kNoDatabase, true);
        return;
    }
    SearchPickerOptions<BnplExclusionCandidate> options;
    options.title = bnplExclusionPickerTitle(kind);
    // Takes the gateway and the kind by value, so the search does not depend on the screen's
    // members.
    options.load = [gateway, kind](const std::string& text) { return findBnplExclusionCandidates(*gateway, kind, text); };
    options.labelOf = [](const BnplExclusionCandidate& c) { return c.name; };
    options.subtitleOf = [](const BnplExclusionCandidate& c) { return c.sub; };
    const auto picked = showSearchPicker(this, options);
    // Closing the picker without a choice changes nothing and skips the reload.
    if (!picked) return;
    const std::int64_t id = picked->id;
    const bool mayEdit = views_.mayEdit;
    runWithFeedback(
        this,
        [gateway, kind, id, mayEdit] {
            // Repeats the rule that disables the buttons, so the write itself is also bound to the
            // right to edit and a refusal is reported like any other error.
            if (!mayEdit) throw ValidationError(kBnplSetupNotAllowed);
            setBnplExcluded(*gateway, kind, id, true);
        },
        {},
                    [this](bool) { reloadBnplSettings(); });
}

// Lifts an exclusion at once, with no question asked. The reference belongs to the queued click
// handler and may be gone before the worker runs, so the lambda below holds its own copy.
void BnplSettingsScreen::removeExclusion(const BnplExclusion& e) {
    auto gateway = views_.store ? views_.store->gateway() : nullptr;
    const bool mayEdit = views_.mayEdit;
    runWithFeedback(
        this,
        [gateway, e, mayEdit] {
            if (!mayEdit) throw ValidationError(kBnplSetupNotAllowed);
            if (!gateway) throw DbException(kNoDatabase);
            // The kind and the reference id together name the entry, and false clears the mark
            // that pickExclusion sets with true.
            setBnplExcluded(*gateway, e.kind, e.refId, false);
        },
        {}, [this](bool) { reloadBnplSettings(); });
}

}  // namespace tesvar
