#include "trade/screens/partner_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

constexpr int kLabelWidth = 110;

// A text input bound to one string of a state: every edit writes it back.
AppTextField* bound(std::string& target, const char* name, bool numeric = false,
                    std::function<void(const QString&)> after = {}) {
    auto* f = new AppTextField(AppTextFieldOptions{.numeric = numeric, .onChanged = [&target, after](const QString& t) {
        target = t.toStdString();
        if (after) after(t);
    }});
    f->setObjectName(QString::fromLatin1(name));
    f->setText(qs(target));
    return f;
}

QWidget* pair(QWidget* a, QWidget* b) { return formColumns(a, b); }

}  // namespace

// ---- partner card ----

PartnerCrmFileButton& partnerCrmFileButton() {
    static PartnerCrmFileButton maker;
    return maker;
}

PartnerCardDialog::PartnerCardDialog(std::function<PartnerService&()> service, std::optional<Partner> partner,
                                     std::string kind, QColor accent, QWidget* parent)
    : QDialog(parent), service_(service), state_(std::move(service), std::move(partner), std::move(kind)), accent_(accent) {
    setMinimumWidth(620);
    state_.loadPartnerCard();
    build();
}

QLineEdit* PartnerCardDialog::field(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

void PartnerCardDialog::build() {
    setWindowTitle(trq(state_.title()));
    auto* outer = new QVBoxLayout(this);
    // A saved customer's card opens the CRM file of the same person; the walk-in customer has none.
    const Partner& shown = state_.partner();
    if (shown.id && !shown.is_retail && shown.kind != "vendor" && partnerCrmFileButton()) {
        if (QWidget* crm = partnerCrmFileButton()("customer", *shown.id)) {
            auto* top = new QHBoxLayout;
            top->addStretch(1);
            top->addWidget(crm);
            outer->addLayout(top);
        }
    }
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    auto& f = state_.fields;
    auto labeled = [](const char* label, QWidget* w) { return new LabeledField(label, w, kLabelWidth); };

    const std::vector<DropdownField::Item> kinds = {
        {QStringLiteral("customer"), trq("زبون")}, {QStringLiteral("vendor"), trq("مورّد")}, {QStringLiteral("both"), trq("زبون ومورّد")}};
    auto* kind = new DropdownField(kinds, QString::fromStdString(state_.partner().kind), [this](std::optional<QVariant> v) {
        state_.chooseKind(v ? std::optional<std::string>(v->toString().toStdString()) : std::nullopt);
        if (auto* code = field("code")) code->setText(qs(state_.fields.code));
    });
    kind->setObjectName(QStringLiteral("kind"));
    rows->addWidget(pair(labeled("الرمز", bound(f.code, "code")), labeled("النوع", kind)));
    rows->addWidget(labeled("الاسم", bound(f.name, "name")));
    rows->addWidget(pair(labeled("الجوال", bound(f.mobile, "mobile")), labeled("الهاتف", bound(f.phone, "phone"))));
    rows->addWidget(labeled("البريد الإلكتروني", bound(f.email, "email")));
    rows->addWidget(labeled("العنوان", bound(f.address, "address")));
    auto* vat = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) {
        state_.setVatNumber(t.toStdString());
        refreshTaxable();
    }});
    vat->setObjectName(QStringLiteral("vat"));
    vat->setText(qs(f.vatNumber));
    rows->addWidget(pair(labeled("المدينة", bound(f.city, "city")), labeled("الرقم الضريبي", vat)));
    if (state_.showsTaxableSwitch()) {
        auto* line = new QWidget;
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        taxable_ = new LabeledCheckbox(state_.taxable(), "عميل ضريبي (فاتورة ضريبية بالعنوان الوطني)", [this](bool on) {
            state_.touchTaxable(on);
            refreshTaxable();
        });
        taxable_->setObjectName(QStringLiteral("partner-taxable"));
        h->addWidget(taxable_);
        simplifiedNote_ = kitLabel(LabelRole::smallGreyNote, trq("له رقم ضريبي وتصدر فواتيره مبسّطة"));
        h->addWidget(simplifiedNote_, 1);
        rows->addWidget(line);
    }
    rows->addWidget(labeled("السجل التجاري", bound(f.commercialReg, "commercial_reg")));
    auto* heading = new QLabel(trq("العنوان الوطني"));
    heading->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(accent_.name()));
    rows->addWidget(heading);
    rows->addWidget(pair(labeled("رقم المبنى", bound(f.buildingNo, "building_no")), labeled("الشارع", bound(f.street, "street"))));
    rows->addWidget(pair(labeled("الحيّ", bound(f.district, "district")), labeled("الرمز البريدي", bound(f.postalCode, "postal_code"))));
    rows->addWidget(labeled("الرقم الإضافي", bound(f.extraNo, "extra_no")));

    std::vector<DropdownField::Item> levels;
    for (int i = 1; i <= 7; ++i) {
        std::string caption = tesvar::tr("المستوى {}");
        caption.replace(caption.find("{}"), 2, std::to_string(i));
        levels.push_back({i, qs(caption)});
    }
    auto* level = new DropdownField(levels, static_cast<int>(state_.partner().price_level), [this](std::optional<QVariant> v) {
        state_.choosePriceLevel(v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt);
    });
    rows->addWidget(pair(labeled("نسبة الحسم %", bound(f.discountRate, "discount_rate", true)), labeled("مستوى السعر", level)));
    std::vector<DropdownField::Item> terms;
    for (const Row& t : state_.paymentTerms()) terms.push_back({QVariant::fromValue<qlonglong>(t.integer("id")), trq(t.text("name"))});
    std::optional<QVariant> term;
    if (state_.partner().payment_term_id) term = QVariant::fromValue<qlonglong>(*state_.partner().payment_term_id);
    auto* terms_ = new DropdownField(terms, term, [this](std::optional<QVariant> v) {
        state_.choosePaymentTerm(v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt);
    });
    rows->addWidget(pair(labeled("السقف الائتماني", bound(f.creditLimit, "credit_limit", true)), labeled("شروط الدفع", terms_)));
    auto* opening = new AppTextField(AppTextFieldOptions{.onChanged = [this](const QString& t) {
        state_.fields.opening = t.toStdString();
    }});
    opening->setObjectName(QStringLiteral("opening"));
    opening->setText(qs(f.opening));
    opening->setAlignment(Qt::AlignCenter);
    rows->addWidget(labeled("الرصيد الافتتاحي", opening));
    rows->addWidget(kitLabel(LabelRole::smallGreyNote, trq(std::string(PartnerCardState::kOpeningNote))));
    rows->addWidget(kitLabel(LabelRole::smallGreyNote, trq(std::string(PartnerCardState::kAccountNote))));
    rows->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء الأمر", "حفظ");
    save_ = buttons.accept;
    save_->setObjectName(QStringLiteral("save"));
    setButtonRole(save_, ButtonRole::primary);
    save_->setEnabled(state_.canSave());
    disconnect(save_, nullptr, this, nullptr);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    outer->addLayout(buttons.layout);
    refreshTaxable();
}

void PartnerCardDialog::refreshTaxable() {
    if (taxable_) taxable_->setValue(state_.taxable());
    if (simplifiedNote_) simplifiedNote_->setVisible(state_.showsSimplifiedNote());
}

namespace {
// A customer typed in by hand whose mobile a lead already has: linked when the user agrees, the lead with its
// contacts and tasks shows in the customer's file. Asked wherever a customer is made, the full card or the
// quick one of a document, so the lead is never left open beside its own customer.
void offerLeadLinkOf(QWidget* parent, PartnerService& service, std::int64_t partnerId) {
    try {
        const auto leads = service.unlinkedLeadsOfMobile(partnerId);
        if (leads.empty()) return;
        std::string names;
        for (const auto& [id, name] : leads) names += (names.empty() ? "«" : "، «") + name + "»";
        if (!confirmDialog(parent, "بجوال هذا العميل من المحتملين: " + names + " — تربطه بهذا العميل فيظهر في ملفه؟",
                           "ربط المحتمل بالعميل", "ربط"))
            return;
        std::vector<std::int64_t> ids;
        for (const auto& lead : leads) ids.push_back(lead.first);
        service.linkLeadsToCustomer(partnerId, ids);
    } catch (const std::exception& e) {
        showToast(parent, errorText(e), true);
    }
}
}  // namespace

void PartnerCardDialog::offerLeadLink() {
    const auto& saved = state_.partner();
    if (saved.id) offerLeadLinkOf(this, service_(), *saved.id);
}

void PartnerCardDialog::save() {
    if (!state_.canSave()) return;
    if (state_.savePartnerCard()) {
        offerLeadLink();
        accept();
        return;
    }
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
}

// ---- quick customer ----

QuickCustomerDialog::QuickCustomerDialog(std::function<PartnerService&()> service, QColor accent, QWidget* parent)
    : QDialog(parent), service_(service), state_(std::move(service)), accent_(accent) {
    setWindowTitle(trq("إضافة عميل"));
    setMinimumWidth(480);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(trq("إضافة عميل"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;").arg(accent_.name()));
    outer->addWidget(title);
    auto* content = new QWidget;
    body_ = new QVBoxLayout(content);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    const DialogButtonRow buttons = dialogButtonRow(this, "إلغاء الأمر", "حفظ العميل");
    save_ = buttons.accept;
    save_->setObjectName(QStringLiteral("save"));
    save_->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent_.name()));
    disconnect(save_, nullptr, this, nullptr);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    outer->addLayout(buttons.layout);
    rebuild();
}

void QuickCustomerDialog::rebuild() {
    clearLayout(body_);
    auto& f = state_.form;
    auto labeled = [](const char* label, QWidget* w) { return new LabeledField(label, w, kLabelWidth); };
    auto* name = bound(f.name, "name");
    body_->addWidget(labeled("اسم العميل", name));
    body_->addWidget(labeled("رقم الجوال", bound(f.mobile, "mobile", true)));
    body_->addWidget(labeled("اسم النشاط", bound(f.businessName, "business_name")));
    body_->addWidget(labeled("السجل التجاري", bound(f.commercialReg, "commercial_reg", true)));
    auto* tax = new LabeledCheckbox(f.taxCustomer, "عميل ضريبي (فاتورة ضريبية بالعنوان الوطني)", [this](bool on) {
        state_.form.taxCustomer = on;
        rebuild();
    });
    tax->setObjectName(QStringLiteral("tax-customer"));
    body_->addWidget(tax);
    if (f.taxCustomer) {
        // A digits-only field of a fixed length: its hint is the length and " أرقام".
        auto digitsField = [](std::string& target, const char* objectName, int n, std::function<void(const QString&)> after = {}) {
            auto* d = bound(target, objectName, true, std::move(after));
            d->setMaxLength(n);
            d->setPlaceholderText(trq(std::to_string(n) + " أرقام"));
            return d;
        };
        auto* vat = digitsField(f.vatNumber, "vat", 15);
        vat->setPlaceholderText(trq("15 رقماً — يبدأ وينتهي بـ 3"));
        body_->addWidget(labeled("الرقم الضريبي", vat));
        auto* box = new QWidget;
        auto* boxRows = new QVBoxLayout(box);
        boxRows->addWidget(labeled("رقم المبنى", digitsField(f.buildingNo, "building_no", 4, [this](const QString& t) {
            const bool wasEmpty = state_.form.shortAddress.empty();
            state_.setBuildingNo(t.toStdString());
            if (wasEmpty && !state_.form.shortAddress.empty())
                if (auto* s = findChild<QLineEdit*>(QStringLiteral("short_address"))) s->setText(qs(state_.form.shortAddress));
        })));
        boxRows->addWidget(labeled("الرقم الإضافي", digitsField(f.extraNo, "extra_no", 4)));
        boxRows->addWidget(labeled("اسم الشارع", bound(f.street, "street")));
        boxRows->addWidget(labeled("الحي", bound(f.district, "district")));
        boxRows->addWidget(labeled("المدينة", bound(f.city, "city")));
        boxRows->addWidget(labeled("الرمز البريدي", digitsField(f.postalCode, "postal_code", 5)));
        std::vector<DropdownField::Item> regions;
        for (std::string_view r : saudiRegionNames()) regions.push_back({qs(std::string(r)), trq(std::string(r))});
        std::optional<QVariant> region;
        if (f.region) region = qs(*f.region);
        auto* regionBox = new DropdownField(regions, region, [this](std::optional<QVariant> v) {
            state_.form.region = v ? std::optional<std::string>(v->toString().toStdString()) : std::nullopt;
        }, "اختر المنطقة");
        boxRows->addWidget(labeled("المنطقة", regionBox));
        auto* shortAddress = bound(f.shortAddress, "short_address", false, [](const QString&) {});
        shortAddress->setMaxLength(8);
        shortAddress->setPlaceholderText(trq("4 أحرف + 4 أرقام — مثال: RRRD2929"));
        QObject::connect(shortAddress, &QLineEdit::textEdited, shortAddress, [shortAddress](const QString& t) {
            if (t != t.toUpper()) shortAddress->setText(t.toUpper());
        });
        boxRows->addWidget(labeled("العنوان المختصر", shortAddress));
        body_->addWidget(new SectionCard("العنوان الوطني", box, accent_));
    }
    if (const auto& e = state_.error()) {
        auto* error = new QLabel(qs(*e));
        error->setObjectName(QStringLiteral("error"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: #C62828;"));
        body_->addWidget(error);
    }
    body_->addStretch();
    save_->setEnabled(!state_.saving());
    name->setFocus();
}

void QuickCustomerDialog::save() {
    save_->setEnabled(false);
    saved_ = state_.saveQuickCustomer();
    if (saved_) {
        if (saved_->id) offerLeadLinkOf(this, service_(), *saved_->id);
        accept();
        return;
    }
    rebuild();
}

std::optional<Partner> addQuickVendor(QWidget* context, std::function<PartnerService&()> service, std::string typed,
                                      std::string kind, QColor accent) {
    QuickVendorState state(std::move(service), std::move(kind), std::move(typed));
    QDialog dialog(context);
    dialog.setWindowTitle(trq(state.title()));
    auto* rows = new QVBoxLayout(&dialog);
    auto& f = state.form;
    rows->addWidget(new LabeledField("الرمز", bound(f.code, "code"), kLabelWidth));
    rows->addWidget(new LabeledField(state.nameLabel(), bound(f.name, "name"), kLabelWidth));
    rows->addWidget(new LabeledField("الجوال", bound(f.mobile, "mobile", true), kLabelWidth));
    rows->addWidget(new LabeledField("الرقم الضريبي (اختياري)", bound(f.vatNumber, "vat"), kLabelWidth));
    rows->addWidget(new LabeledField("السجل التجاري (اختياري)", bound(f.commercialReg, "commercial_reg"), kLabelWidth));
    LabeledCheckbox* taxable = nullptr;
    taxable = new LabeledCheckbox(false, "خاضع للضريبة", [&taxable, &f](bool on) {
        f.taxable = on;
        taxable->setValue(on);
    });
    rows->addWidget(taxable);
    auto* error = new QLabel;
    error->setStyleSheet(QStringLiteral("color: #C62828;"));
    error->setWordWrap(true);
    error->hide();
    rows->addWidget(error);
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء", "حفظ ومتابعة");
    buttons.accept->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(accent.name()));
    QObject::disconnect(buttons.accept, nullptr, &dialog, nullptr);
    std::optional<Partner> saved;
    QObject::connect(buttons.accept, &QPushButton::clicked, &dialog, [&] {
        saved = state.save();
        if (saved || !state.error()) {
            dialog.done(saved ? QDialog::Accepted : QDialog::Rejected);
            return;
        }
        error->setText(qs(tesvar::tr(*state.error())));
        error->show();
    });
    rows->addLayout(buttons.layout);
    dialog.exec();
    return saved;
}

std::optional<Partner> showQuickAddCustomerDialog(QWidget* context, QColor accent,
                                                  std::function<PartnerService&()> service) {
    QuickCustomerDialog dialog(std::move(service), accent, context);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.saved();
}

std::optional<Partner> editPartnerFromDocument(QWidget* context, PartnerService& service, std::int64_t partnerId,
                                               QColor accent) {
    const auto found = partnerForDocumentCard(service, partnerId);
    if (found.toast) {
        showToast(context, *found.toast, true);
        return std::nullopt;
    }
    if (!found.partner) return std::nullopt;
    const std::string kind = found.partner->kind == "vendor" ? "vendor" : "customer";
    PartnerCardDialog card([&service]() -> PartnerService& { return service; }, found.partner, kind, accent, context);
    if (card.exec() != QDialog::Accepted) return std::nullopt;
    return service.getPartnerById(partnerId);
}

}  // namespace tesvar
