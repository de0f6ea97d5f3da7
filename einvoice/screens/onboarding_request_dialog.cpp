/*
 * Runs the form that collects the data of a certificate request, makes the request and exchanges
 * an OTP for the compliance certificate. Settings fill a CsrDialogFields, the widgets are read
 * back into another one, and csrProfileFromDialog turns that into the profile used both for the
 * live preview and for the real request. refresh() derives the visible state from the fields,
 * credentials_, generated_ and busy_, so code that changes one of the last three calls it
 * afterwards. A request has to be stored before the OTP step is enabled, and busy_ keeps the two
 * steps from overlapping. Making the request runs in the calling thread, while the OTP exchange
 * runs on a worker and reports back through a callback.
 */
#include "einvoice/screens/onboarding_request_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "einvoice/onboarding/onboarding_calls.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// A missing key and a key stored with an empty value both give an empty string; callers that must
// tell them apart ask has() first.
std::string present(const SettingsMap& s, const char* key) {
    auto it = s.find(key);
    return it == s.end() ? std::string() : it->second;
}
bool has(const SettingsMap& s, const char* key) { return s.find(key) != s.end(); }

// Returns a reference to a function-local static, so one chooser serves all dialogs of the process
// and assigning to the result replaces it. The default opens a save dialog and gives nullopt when
// the user cancels.
CsrRequestDialog::FileChooser& keyFileChooser() {
    static CsrRequestDialog::FileChooser chooser = [](QWidget* parent) -> std::optional<std::string> {
        const QString path = QFileDialog::getSaveFileName(parent, trq("حفظ نسخة من المفتاح الخاص"), "private-key.pem");
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    };
    return chooser;
}

// One text row of the form. The name is at once the key in CsrDialogFields::text, the key in
// edits_ and the object name after "csr-", so renaming it in one place breaks the lookups with
// at() elsewhere. The label is the source text handed to trq().
struct FieldSpec {
    const char* name;
    const char* label;
};
constexpr FieldSpec kNames[] = {{"vat_number", "الرقم الضريبي"},
                                {"organization_name", "اسم المنشأة"},
                                {"organization_unit", "الوحدة/الفرع"},
                                {"common_name", "الاسم الشائع (CN)"}};
// These names are also the settings keys once "zatca." is put before them, as in "zatca.street";
// loadCsrDialogFields reads them that way and generateRequest writes them back.
constexpr FieldSpec kAddress[] = {{"building_no", "رقم المبنى"}, {"street", "اسم الشارع"},   {"district", "الحي"},
                                  {"city", "المدينة"},           {"postal_code", "الرمز البريدي"}, {"plot", "الرقم الفرعي"}};
constexpr FieldSpec kDevice[] = {{"solution_name", "اسم الحل"}, {"model", "الإصدار/الطراز"}, {"device_serial", "الرقم التسلسلي للجهاز"}};

}  // namespace

// Has to set an entry for each name in the FieldSpec tables and for business_category, because the
// constructor reads them with at(), which throws on a missing name. The ticks keep their defaults,
// and otp gets no entry since its box starts empty.
CsrDialogFields loadCsrDialogFields(const SettingsMap& s) {
    CsrDialogFields f;
    f.environment = zatcaEnvironment(s);
    // The test is for presence, not content: a "zatca.tax_number" stored as empty still wins over
    // "tax.number1". The organization name below follows the same rule, whereas the branch, plot
    // and serial fall back when their value is empty.
    const std::string vat = has(s, "zatca.tax_number") ? present(s, "zatca.tax_number") : present(s, "tax.number1");
    f.text["vat_number"] = vat;
    // Built from the company name even when "zatca.org_name" gives a different organization name
    // below.
    f.text["common_name"] = csrCommonName(present(s, "company.name"), f.environment, vat);
    f.text["organization_name"] = has(s, "zatca.org_name") ? present(s, "zatca.org_name") : present(s, "company.name");
    const std::string branch = present(s, "zatca.branch");
    f.text["organization_unit"] = branch.empty() ? "الفرع الرئيسي" : branch;
    for (const char* key : {"building_no", "street", "district", "city", "postal_code"})
        f.text[key] = present(s, (std::string("zatca.") + key).c_str());
    // An empty plot is filled from "zatca.extra_no". Once a request is attempted with settings at
    // hand, the shown value is written to "zatca.plot", which is then read first.
    const std::string plot = present(s, "zatca.plot");
    f.text["plot"] = plot.empty() ? present(s, "zatca.extra_no") : plot;
    f.text["business_category"] = present(s, "zatca.business_category");
    // The one profile of the system: the same solution and model as a request made from the settings.
    f.text["solution_name"] = "Tesvar";
    f.text["model"] = "POS";
    // The serial is looked up first under a key made from this device's code, then under the
    // shared key. Only when both are empty is a new one created, so opening the form with a stored
    // serial keeps it.
    const std::string own = present(s, deviceSerialSettingKey(present(s, "device.code")).c_str());
    const std::string shared = present(s, "zatca.device_serial");
    f.text["device_serial"] = !own.empty() ? own : !shared.empty() ? shared : newDeviceSerial();
    return f;
}

// Works on plain data without widgets, so refresh() can call it at each edit. Values are trimmed,
// and a name absent from the map becomes an empty string instead of an error. The postal code and
// plot do not enter the profile; they reach only the settings.
CsrProfile csrProfileFromDialog(const CsrDialogFields& f) {
    auto field = [&](const char* name) {
        auto it = f.text.find(name);
        return it == f.text.end() ? std::string() : std::string(utf8::trim(it->second));
    };
    CsrProfile p;
    p.commonName = field("common_name");
    p.organizationName = field("organization_name");
    p.organizationUnit = field("organization_unit");
    p.vatNumber = field("vat_number");
    p.businessCategory = field("business_category");
    p.solutionName = field("solution_name");
    p.model = field("model");
    p.deviceSerial = field("device_serial");
    p.invoiceTypes = invoiceTypesText(f.standard, f.simplified);
    std::string address;
    // Joins the non-empty parts in this order, so a blank one leaves no stray separator: building
    // "1234", no street, district "Olaya" and city "Riyadh" give "1234 - Olaya - Riyadh".
    for (const char* part : {"building_no", "street", "district", "city"}) {
        const std::string v = field(part);
        if (!v.empty()) address += (address.empty() ? "" : " - ") + v;
    }
    p.registeredAddress = address;
    // An empty environment becomes "sandbox" here, although a default-built CsrDialogFields starts
    // as "production".
    p.environment = f.environment.empty() ? "sandbox" : f.environment;
    p.country = "SA";
    return p;
}

// Affects dialogs already open as well as later ones, and lasts until the next call. An empty
// function does not bring the save dialog back; calling it would throw std::bad_function_call.
void CsrRequestDialog::setKeyFileChooser(FileChooser chooser) { keyFileChooser() = std::move(chooser); }

// Widgets get their initial values before their change signals are connected. refresh() touches
// nearly all of them, and most of the pointers have no initial value, so a signal fired halfway
// through would reach a widget not yet created.
CsrRequestDialog::CsrRequestDialog(LinkScreenContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setObjectName("csr-request");
    // confirmDialog takes the message before the title, the reverse of the Confirm signature, so
    // the arguments are swapped here. setConfirm() replaces this default.
    confirm_ = [this](const std::string& title, const std::string& message, const std::string& ok) {
        return confirmDialog(this, message, title, ok);
    };
    // Without a settings store the form still opens, on the fallback values of
    // loadCsrDialogFields.
    const SettingsMap settings = context_.settings ? *context_.settings->snapshot() : SettingsMap{};
    const CsrDialogFields initial = loadCsrDialogFields(settings);

    auto* outer = new QVBoxLayout(this);
    auto* steps = new QHBoxLayout;
    // The number of chips has to match the done[] array in refresh(), which is indexed by chip
    // position.
    for (const char* step : {"1. البيانات", "2. توليد CSR", "3. شهادة الامتثال"}) {
        auto* chip = new QLabel(trq(step));
        chip->setObjectName("csr-step");
        steps_.push_back(chip);
        steps->addWidget(chip);
    }
    steps->addStretch();
    outer->addLayout(steps);
    auto* root = new QHBoxLayout;
    outer->addLayout(root, 1);
    // ---- the data of the request ----
    auto* form = new QWidget;
    auto* left = new QVBoxLayout(form);
    auto* grid = new QFormLayout;
    environment_ = new QComboBox;
    environment_->setObjectName("csr-environment");
    // The second argument is the item's data: fields() reads that back, so the translated label
    // can change without altering the environment value.
    environment_->addItem(trq("تجريبية (Sandbox)"), "sandbox");
    environment_->addItem(trq("محاكاة (Simulation)"), "simulation");
    environment_->addItem(trq("إنتاج (Production)"), "production");
    // findData() gives -1 for an unknown environment; max() turns that into index 0, the sandbox
    // entry, instead of an empty selection.
    environment_->setCurrentIndex(std::max(0, environment_->findData(QString::fromStdString(initial.environment))));
    connect(environment_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    grid->addRow(trq("بيئة العمل"), environment_);
    // Creates the edit from its initial text, then connects it and registers it in edits_, from
    // where fields() and setField() reach it by name.
    auto addField = [&](QFormLayout* layout, const FieldSpec& spec) {
        auto* edit = new QLineEdit(qs(initial.text.at(spec.name)));
        edit->setObjectName(QString("csr-") + spec.name);
        edit->setAccessibleName(trq(spec.label));
        connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
        edits_[spec.name] = edit;
        layout->addRow(trq(spec.label), edit);
    };
    for (const FieldSpec& f : kNames) addField(grid, f);
    left->addLayout(grid);
    auto* addressTitle = new QLabel(trq("العنوان الوطني السعودي"));
    setTextRole(addressTitle, TextRole::label);
    left->addWidget(addressTitle);
    auto* address = new QFormLayout;
    for (const FieldSpec& f : kAddress) addField(address, f);
    left->addLayout(address);
    auto* note = new QLabel(trq("تُحفظ هذه الخانات في إعدادات المنشأة وتظهر في الفواتير الضريبية، وتُركَّب في طلب الشهادة."));
    note->setWordWrap(true);
    setTextTone(note, Tone::muted);
    left->addWidget(note);
    auto* category = new QFormLayout;
    addField(category, {"business_category", "تصنيف النشاط"});
    left->addLayout(category);
    auto* typesTitle = new QLabel(trq("نوع الفواتير المطلوب اعتمادها"));
    setTextRole(typesTitle, TextRole::label);
    left->addWidget(typesTitle);
    standard_ = new QCheckBox(trq("فواتير ضريبية (B2B)"));
    standard_->setObjectName("csr-standard");
    standard_->setChecked(true);
    simplified_ = new QCheckBox(trq("فواتير مبسّطة (B2C)"));
    simplified_->setObjectName("csr-simplified");
    simplified_->setChecked(true);
    connect(standard_, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(simplified_, &QCheckBox::toggled, this, [this] { refresh(); });
    left->addWidget(standard_);
    left->addWidget(simplified_);
    typeCode_ = new QLabel;
    setTextTone(typeCode_, Tone::muted);
    left->addWidget(typeCode_);
    auto* deviceTitle = new QLabel(trq("معرّف الحل والجهاز"));
    setTextRole(deviceTitle, TextRole::label);
    left->addWidget(deviceTitle);
    auto* device = new QFormLayout;
    for (const FieldSpec& f : kDevice) addField(device, f);
    left->addLayout(device);
    serialLine_ = new QLabel;
    serialLine_->setObjectName("csr-serial-line");
    templateLine_ = new QLabel;
    templateLine_->setObjectName("csr-template-line");
    for (QLabel* l : {serialLine_, templateLine_}) {
        setTextTone(l, Tone::muted);
        left->addWidget(l);
    }
    error_ = new QLabel;
    error_->setObjectName("csr-error");
    error_->setWordWrap(true);
    error_->setStyleSheet("QLabel{color:#9A3B2E;background:rgba(154,59,46,20);border:1px solid #9A3B2E;border-radius:6px;padding:6px;}");
    error_->hide();
    left->addWidget(error_);
    generate_ = new QPushButton(trq("توليد طلب الشهادة"));
    generate_->setObjectName("csr-generate");
    setButtonRole(generate_, ButtonRole::primary);
    connect(generate_, &QPushButton::clicked, this, [this] { generateRequest(); });
    left->addWidget(generate_);
    left->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    scroll->setFixedWidth(460);
    root->addWidget(new SectionCard("بيانات طلب الشهادة", scroll));

    // ---- the request, the key and the compliance certificate ----
    auto* right = new QVBoxLayout;
    auto* requestBody = new QWidget;
    auto* request = new QVBoxLayout(requestBody);
    requestText_ = new QPlainTextEdit;
    requestText_->setObjectName("csr-text");
    requestText_->setReadOnly(true);
    requestText_->setMinimumHeight(180);
    requestText_->setLayoutDirection(Qt::LeftToRight);  // PEM lines read left to right in both languages
    requestText_->setFont(QFont("monospace"));
    requestText_->setPlaceholderText(trq("اضغط «توليد طلب الشهادة» بعد تعبئة البيانات"));
    request->addWidget(requestText_);
    auto* copies = new QHBoxLayout;
    copyPem_ = new QPushButton(trq("نسخ PEM"));
    copyPem_->setObjectName("csr-copy-pem");
    copyBase64_ = new QPushButton(trq("نسخ Base64"));
    copyBase64_->setObjectName("csr-copy-base64");
    // Copies the text on display, which can be a request stored earlier. The Base64 form below
    // exists only in generated_, so it needs a request made in this dialog.
    connect(copyPem_, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(requestText_->toPlainText());
        toast("نُسخ طلب الشهادة", false);
    });
    connect(copyBase64_, &QPushButton::clicked, this, [this] {
        if (!generated_) return;
        QGuiApplication::clipboard()->setText(qs(generated_->csrBase64));
        toast("نُسخ الطلب Base64", false);
    });
    copies->addWidget(copyPem_);
    copies->addWidget(copyBase64_);
    copies->addStretch();
    request->addLayout(copies);
    right->addWidget(new SectionCard("طلب الشهادة الناتج (CSR)", requestBody), 1);

    auto* keyBody = new QWidget;
    auto* key = new QVBoxLayout(keyBody);
    keyState_ = new QLabel;
    keyState_->setObjectName("csr-key-state");
    keyState_->setWordWrap(true);
    key->addWidget(keyState_);
    keyBackup_ = new QPushButton(trq("احفظ نسخة احتياطية من المفتاح في ملف"));
    keyBackup_->setObjectName("csr-key-backup");
    connect(keyBackup_, &QPushButton::clicked, this, [this] { saveKeyBackup(); });
    key->addWidget(keyBackup_, 0, Qt::AlignLeading);
    right->addWidget(new SectionCard("المفتاح الخاص", keyBody));

    auto* complianceBody = new QWidget;
    auto* compliance = new QVBoxLayout(complianceBody);
    auto* otpRow = new QHBoxLayout;
    otpRow->addWidget(new QLabel(trq("رمز OTP")));
    auto* otp = new QLineEdit;
    otp->setObjectName("csr-otp");
    otp->setAccessibleName(trq("رمز OTP"));
    otp->setFixedWidth(160);
    // Registering the box makes setField("otp", ...) work and puts the OTP into fields(). It has
    // no textChanged connection, since nothing that refresh() shows depends on it.
    edits_["otp"] = otp;
    otpRow->addWidget(otp);
    issue_ = new QPushButton(trq("طلب شهادة الامتثال من بوابة فاتورة"));
    issue_->setObjectName("csr-issue");
    connect(issue_, &QPushButton::clicked, this, [this] { issueCompliance(); });
    otpRow->addWidget(issue_);
    issueBusy_ = new QProgressBar;
    issueBusy_->setObjectName("csr-issue-busy");
    // An equal minimum and maximum of 0 puts QProgressBar into its indeterminate, moving state, as
    // the length of the call is unknown.
    issueBusy_->setRange(0, 0);
    issueBusy_->setFixedWidth(120);
    issueBusy_->setTextVisible(false);
    issueBusy_->hide();
    otpRow->addWidget(issueBusy_);
    complianceState_ = new QLabel(trq("الشهادة مسجّلة"));
    complianceState_->setObjectName("csr-compliance-state");
    setTextTone(complianceState_, Tone::success, true);
    otpRow->addWidget(complianceState_);
    otpRow->addStretch();
    compliance->addLayout(otpRow);
    auto* otpNote = new QLabel(trq("رمز OTP يُستخرج من بوابة فاتورة (Fatoora) عند تسجيل الجهاز. بعد نجاح الطلب تُحفظ شهادة الامتثال وسرّها تلقائياً، فتصبح الفواتير جاهزة للإرسال من شاشة الفوترة الإلكترونية."));
    otpNote->setWordWrap(true);
    setTextTone(otpNote, Tone::muted);
    compliance->addWidget(otpNote);
    right->addWidget(new SectionCard("طلب شهادة الامتثال من بوابة فاتورة", complianceBody));
    root->addLayout(right, 1);

    // A failed load is reported but does not stop the dialog from opening. credentials_ then stays
    // empty, which leaves the OTP button disabled until a request is stored.
    try {
        if (context_.gateway) credentials_ = ZatcaService(context_.gateway, settings, context_.serviceOptions).loadZatcaCredentials();
    } catch (const std::exception& e) {
        toast(e.what(), true);
    }
    // Comes last because it reads the stored credentials and writes to widgets from all sections
    // above.
    refresh();
}

void CsrRequestDialog::toast(const std::string& text, bool error) { showToast(this, text, error); }

// Returns the raw, untrimmed texts, including the OTP. Trimming is left to the code that uses each
// value.
CsrDialogFields CsrRequestDialog::fields() const {
    CsrDialogFields f;
    for (const auto& [name, edit] : edits_) f.text[name] = edit->text().toStdString();
    f.environment = environment_->currentData().toString().toStdString();
    f.standard = standard_->isChecked();
    f.simplified = simplified_->isChecked();
    return f;
}

// An unknown name throws std::out_of_range. For fields other than the OTP, a changed value
// triggers refresh() just as typing does; the environment and the ticks are not reachable here.
void CsrRequestDialog::setField(const std::string& name, const std::string& value) { edits_.at(name)->setText(qs(value)); }

// isVisible() is false while a parent is not on screen, but isHidden() tells only whether the
// label itself is hidden. The text is therefore returned even for a dialog that was never shown.
std::string CsrRequestDialog::errorText() const { return error_->isVisible() || !error_->isHidden() ? error_->text().toStdString() : std::string(); }

// Recomputes the whole display instead of patching parts of it, so callers need not know what
// their change affects. It runs at each edit and changes no field, which keeps it from triggering
// itself.
void CsrRequestDialog::refresh() {
    const CsrDialogFields f = fields();
    const CsrProfile p = csrProfileFromDialog(f);
    typeCode_->setText(trq("رمز النوع: ") + qs(p.invoiceTypes));
    serialLine_->setText("SN: " + qs(csrSerialNumberText(p)));
    templateLine_->setText(trq("قالب الشهادة: ") + qs(csrTemplateName(p.environment)));
    const std::string stored = credentialText(credentials_, "csr");
    // A request made in this dialog takes precedence over the stored one.
    const std::string shown = generated_ ? generated_->csrPem : stored;
    // The placeholder is ordinary prose, so the monospace font applies only when there is a
    // request to show.
    requestText_->setFont(shown.empty() ? QFont() : QFont("monospace"));
    requestText_->setPlainText(qs(shown));
    copyPem_->setVisible(!shown.empty());
    copyBase64_->setVisible(generated_.has_value());
    // The presence of a key is inferred from the stored request text, not from the key or from
    // generated_. credentials_ must therefore be reloaded after a new request before this gives
    // the new answer.
    const bool hasKey = !stored.empty();
    keyState_->setText(trq(hasKey ? "المفتاح الخاص مولّد ومحفوظ داخل قاعدة البيانات على هذا الجهاز فقط — لا تشاركه مع أحد ولا يُرسل للهيئة."
                                  : "لم يُولَّد مفتاح بعد."));
    setTextTone(keyState_, hasKey ? Tone::success : Tone::muted);
    keyBackup_->setVisible(generated_.has_value());
    complianceState_->setVisible(!credentialText(credentials_, "compliance_cert").empty());
    // One flag per chip, in chip order. The first looks only at the trimmed length of the VAT
    // number, so 14 characters leave it grey; the real check is validateCsrProfile in
    // generateRequest().
    const bool done[] = {utf8::trim(f.text.at("vat_number")).size() == 15, hasKey,
                         !credentialText(credentials_, "compliance_cert").empty()};
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const char* sheet = done[i] ? "QLabel{color:#1B6E4B;font-weight:600;border:1px solid #1B6E4B;background:#EAF4EE;border-radius:10px;padding:2px 10px;}"
                                    : "QLabel{color:#5B6672;border:1px solid #DDE1E6;border-radius:10px;padding:2px 10px;}";
        steps_[i]->setStyleSheet(sheet);
        steps_[i]->setProperty("done", done[i]);
    }
    generate_->setEnabled(!busy_);
    issue_->setEnabled(!busy_ && hasKey);
    if (issueBusy_) issueBusy_->setVisible(busy_);
}

// busy_ is set before anything else, so a second press while the question is open returns at once.
// The fields are read once into f, and both the saved settings and the profile come from that
// copy.
void CsrRequestDialog::generateRequest() {
    if (busy_) return;
    busy_ = true;
    error_->hide();
    error_->clear();
    refresh();
    const CsrDialogFields f = fields();
    try {
        if (context_.settings) {
            // The address and the declared types are kept even when the request is refused below.
            SettingsMap values;
            for (const char* key : {"building_no", "street", "district", "city", "postal_code", "plot"})
                values[std::string("zatca.") + key] = std::string(utf8::trim(f.text.at(key)));
            // Made by the same function from the same ticks as the profile's invoice types, so the
            // stored declaration and the request agree.
            values["zatca.declared_types"] = invoiceTypesText(f.standard, f.simplified);
            saveSettings(*context_.settings, values);
        }
        const CsrProfile profile = csrProfileFromDialog(f);
        const bool certificateStored = !credentialText(credentials_, "compliance_cert").empty() ||
                                       !credentialText(credentials_, "production_cert").empty();
        // Validation comes before the question, so the user is not asked to give up certificates
        // for data that would be refused anyway.
        const std::vector<std::string> messages = validateCsrProfile(profile);
        if (!messages.empty()) buildCsrBundle(profile);  // raises the joined messages
        // A new key voids the stored certificates: never without asking.
        if (certificateStored &&
            !confirm_("إعادة توليد طلب الشهادة",
                      "توليد طلبٍ جديد يُنشئ مفتاحاً جديداً ويُبطل الشهادات الحالية، وتحتاج رمز OTP جديداً من بوابة فاتورة. "
                      "أتريد المتابعة؟",
                      "توليد")) {
            // This return skips the reset at the end of the function, so it has to clear busy_
            // itself or both buttons would stay disabled. The address saved above stays saved.
            busy_ = false;
            refresh();
            return;
        }
        // Takes a fresh snapshot so that the service works with the values saved above.
        const SettingsMap settings = context_.settings ? *context_.settings->snapshot() : SettingsMap{};
        ZatcaService service(context_.gateway, settings, context_.serviceOptions);
        // The assignment happens only if the call returns; when it throws, generated_ still holds
        // the previous request, if there was one.
        generated_ = saveNewCsrRequest(service, profile, settingWriter(context_.settings));
        toast("تم توليد طلب الشهادة وحفظ المفتاح الخاص — أُبطلت الشهادات السابقة، فأعد تفعيل الربط برمز OTP جديد", false);
        // refresh() judges the key and compliance steps from credentials_. Without this reload the
        // OTP button would stay disabled after a first request, and certificates loaded earlier
        // would still show as present.
        credentials_ = ZatcaService(context_.gateway, *context_.settings->snapshot(), context_.serviceOptions).loadZatcaCredentials();
    } catch (const ValidationError& e) {
        error_->setText(trq(e.message()));
        error_->show();
    } catch (const std::exception& e) {
        error_->setText(trq(e.what()));
        error_->show();
    }
    // Reached after success and after both handlers, so a failed attempt leaves the button usable
    // again.
    busy_ = false;
    refresh();
}

// Returns before the answer is there; busy() turns false in the callback. An OTP shorter than four
// characters after trimming is refused here, without a call to the authority.
void CsrRequestDialog::issueCompliance() {
    if (busy_) return;
    const std::string otp(utf8::trim(edits_.at("otp")->text().toStdString()));
    if (otp.size() < 4) {
        toast("أدخل رمز OTP من بوابة فاتورة", true);
        return;
    }
    busy_ = true;
    refresh();
    // The call to the authority runs on a worker with its own copy of what it reaches; the dialog is busy.
    struct Issued {
        std::string text;
        bool error = false;
        ZatcaCredentials credentials;
    };
    runInBackground<Issued>(
        this,
        [context = context_, otp] {
            const SettingsMap settings = context.settings ? *context.settings->snapshot() : SettingsMap{};
            ZatcaService service(context.gateway, settings, context.serviceOptions);
            const ZatcaSubmitResult r = service.requestComplianceCsid(otp);
            Issued out;
            out.error = !r.ok;
            out.text = r.ok ? std::string("صدرت شهادة الامتثال ✔") : "تعذّر الإصدار: " + r.message.value_or("");
            // Loaded after a refusal too, so the dialog shows what is stored in either case.
            out.credentials = service.loadZatcaCredentials();
            return out;
        },
        [this](ActionOutcome<Issued> outcome) {
            busy_ = false;
            if (outcome.failure) {
                toast(outcome.failure->text, true);
            } else {
                toast(outcome.value->text, outcome.value->error);
                credentials_ = std::move(outcome.value->credentials);
            }
            refresh();
        });
}

// Works from the key held in generated_, so a backup is offered only for a request made in this
// dialog, not for one stored earlier. Declining the question or cancelling the file choice ends it
// without a message.
void CsrRequestDialog::saveKeyBackup() {
    if (!generated_) return;
    // The key leaves the device only into a file the user picks, readable by this user alone; never through
    // the clipboard, which other programs and clipboard histories read.
    if (!confirm_("نسخة احتياطية من المفتاح الخاص",
                  "من يملك هذا الملف يوقّع الفواتير باسم المنشأة. احفظه في مكانٍ آمن ولا تشاركه مع أحد. أتريد المتابعة؟",
                  "احفظ")) {
        return;
    }
    const std::optional<std::string> path = keyFileChooser()(this);
    if (!path) return;
    try {
        writePrivateFileOnce(*path, generated_->privateKeyPem);
        toast("حُفظت نسخة المفتاح الخاص", false);
    } catch (const std::exception&) {
        toast("تعذّر حفظ المفتاح — اختر ملفاً جديداً لا يوجد من قبل", true);
    }
}

}  // namespace tesvar
