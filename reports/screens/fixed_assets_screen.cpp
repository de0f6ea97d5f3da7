/*
 * Drives the fixed-asset register from database to screen: each action builds a FixedAssetService
 * on the current gateway, lets it do the accounting, then reloads. load() is the one path by which
 * rows enter state_, and refresh() then paints buttons, totals, register and side tables from that
 * state alone. The form works on its own copy of an asset and reports back only through QDialog's
 * accepted signal, which triggers another load(). The run and disposal dialogs merely collect an
 * answer and hand it to runDepreciation() or dispose(). Service errors are caught here and shown
 * as text, in the form, in the preview label or as a toast.
 */
#include "reports/screens/fixed_assets_screen.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "accounting/common/cash_warning.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "trade/documents/trading_document.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kAssetGreen(0x1B, 0x6E, 0x4B);
const QColor kAssetRed(0x9A, 0x3B, 0x2E);

QColor assetAccent() { return QColor(qs(std::string(moduleColor(AppModule::accounting)))); }

// Fifteen significant digits hide binary noise, so 0.1 stays 0.1. A whole number gets ".0": 5
// prints as "5" and becomes "5.0". From 1e15 up the 'g' format switches to an exponent, "1e+15",
// and the test for 'e' keeps ".0" from being glued onto it.
std::string assetNumberText(double v) {
    // Plain decimal text for the numeric fields: 5.0, 12000.0, 2.5.
    std::string text = QString::number(v, 'g', 15).toStdString();
    if (text.find('.') == std::string::npos && text.find('e') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// ---- Form ----

FixedAssetForm::FixedAssetForm(FixedAssetService& service, FixedAsset asset, QWidget* parent)
    : QDialog(parent), service_(service), asset_(std::move(asset)) {
    // An empty id means a new asset throughout the form: it chooses the title, the suggested code,
    // whether the paid-from box exists and which question save() may ask.
    setWindowTitle(trq(asset_.id ? "تعديل أصل ثابت" : "أصل ثابت جديد"));
    // The code must be set before values[] is built below, because that array copies it into the
    // first field.
    if (!asset_.id) asset_.code = service_.nextAssetCode();
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    const char* labels[] = {"الرمز", "اسم الأصل", "الرقم التسلسلي", "تاريخ الشراء", "التكلفة", "القيمة التخريدية",
                            "العمر الإنتاجي (سنة)"};
    const std::string values[] = {asset_.code, asset_.name, asset_.serial.value_or(""), asset_.purchase_date,
                                  assetNumberText(asset_.cost), assetNumberText(asset_.salvage), assetNumberText(asset_.life_years)};
    // The position in this loop is the contract with save(), which reads the fields back as
    // text(0) to text(6), and with field(index). Labels, values and those indices must be
    // reordered together. From index 4 on (cost, salvage, life) the fields are numeric.
    for (int i = 0; i < 7; ++i) {
        AppTextFieldOptions options;
        options.numeric = i >= 4;
        auto* field = new AppTextField(options, this);
        field->setText(qs(values[i]));
        fields_.push_back(field);
        form->addRow(trq(labels[i]), field);
    }
    method_ = new QComboBox(this);
    for (const std::string& m : depreciationMethods()) method_->addItem(trq(depreciationMethodLabel(m)), qs(m));
    // findData gives -1 for a method that is not in the list; max turns that into 0, so the first
    // method is shown instead of an empty box.
    method_->setCurrentIndex(std::max(0, method_->findData(qs(asset_.method))));
    form->addRow(trq("طريقة الاهتلاك"), method_);
    // The account the cost stands on, one of the fixed assets' own: never their group.
    account_ = new QComboBox(this);
    account_->setObjectName(QStringLiteral("assetAccount"));
    // The invalid QVariant marks "no account chosen"; save() tests isValid() and passes nullopt
    // on. Staying first, this entry is also where the box lands when the wanted account is not
    // listed.
    account_->addItem(trq("اختر الحساب"), QVariant());
    try {
        for (const Row& r : service_.assetCostAccounts())
            account_->addItem(qs(r.text("code") + " — " + r.text("name")), QVariant::fromValue<qlonglong>(valueToIntOrZero(r["id"])));
        // An account already on the asset wins over the service's default. The id is wrapped as
        // qlonglong both when adding and when searching, so findData compares like with like. If a
        // query throws, the form still opens with the entries added so far.
        const std::optional<std::int64_t> chosen = asset_.account_id ? asset_.account_id : service_.defaultAssetCostAccount();
        if (chosen) account_->setCurrentIndex(std::max(0, account_->findData(QVariant::fromValue<qlonglong>(*chosen))));
    } catch (...) {
    }
    form->addRow(trq("حساب الأصل"), account_);
    // An edited asset gets no such box: paidFrom_ stays null, which save() checks before reading
    // it.
    if (!asset_.id) {
        // Its cost reaches the ledger with it: paid from a box or bank, or already there (opening balances).
        paidFrom_ = new QComboBox(this);
        paidFrom_->setObjectName(QStringLiteral("assetPaidFrom"));
        try {
            for (const Row& r : service_.disposalCashAccounts())
                paidFrom_->addItem(qs(r.text("code") + " — " + r.text("name")), QVariant::fromValue<qlonglong>(valueToIntOrZero(r["id"])));
        } catch (...) {
        }
        // Added last, so the first cash or bank account is preselected when there is one, and this
        // entry is selected only when the list is empty. Its invalid QVariant reaches saveAsset as
        // an empty paidFrom.
        paidFrom_->addItem(trq("بلا قيد — تكلفته مسجّلة في القيود"), QVariant());
        form->addRow(trq("يُدفع من"), paidFrom_);
    }
    layout->addLayout(form);
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    setTextTone(error_, Tone::danger, true);
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(this);
    auto* cancel = buttons->addButton(trq("إلغاء الأمر"), QDialogButtonBox::RejectRole);
    auto* save = buttons->addButton(trq("حفظ"), QDialogButtonBox::AcceptRole);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog closes only when save() returns true. accept() then emits accepted, which the
    // register listens to for its reload.
    connect(save, &QPushButton::clicked, this, [this] {
        if (this->save()) accept();
    });
    layout->addWidget(buttons);
}

// Returns true only after the service has stored the asset. A declined question or an exception
// returns false with the text in error_, leaving both the typed fields and asset_ untouched.
bool FixedAssetForm::save() {
    auto text = [this](int i) { return fields_[static_cast<std::size_t>(i)]->text().trimmed().toStdString(); };
    // Editing a copy keeps the fields that have no input here, the id among them, and leaves
    // asset_.cost as the old cost for the comparison further down.
    FixedAsset edited = asset_;
    edited.code = text(0);
    edited.name = text(1);
    // A blank serial number is stored as absent, not as an empty string.
    edited.serial = text(2).empty() ? std::nullopt : std::optional<std::string>(text(2));
    edited.purchase_date = text(3);
    // Text that cannot be read as a number becomes 0 here, and likewise for salvage and life; the
    // service then receives that 0.
    edited.cost = readTypedNumber(text(4)).value_or(0);
    edited.salvage = readTypedNumber(text(5)).value_or(0);
    edited.life_years = readTypedNumber(text(6)).value_or(0);
    edited.method = method_->currentData().toString().toStdString();
    edited.account_id = account_->currentData().isValid() ? std::optional<std::int64_t>(account_->currentData().toLongLong())
                                                          : std::nullopt;
    std::optional<std::int64_t> paidFrom;
    if (paidFrom_ && paidFrom_->currentData().isValid()) paidFrom = paidFrom_->currentData().toLongLong();
    // A purchase that would take its box below zero asks first, as every payment from a box does; declined,
    // the form stays as typed with the warning shown.
    if (paidFrom && !edited.id && edited.cost > 0) {
        // The warning only informs. If the check itself throws, it stays empty, no question is
        // asked and the save goes on to the service.
        std::optional<std::string> warning;
        try {
            warning = service_.purchaseCashWarning(*paidFrom, edited.cost);
        } catch (...) {
        }
        // A caller-supplied confirm replaces the modal dialog, so the whole of save() can run
        // without one.
        const auto ask = [this](const std::string& q) { return confirm ? confirm(q) : confirmDialog(this, q); };
        if (warning && !ask(*warning + kCashBelowZeroQuestion)) {
            error_->setText(trq(*warning));
            error_->show();
            return false;
        }
    }
    // A changed cost of a stored asset corrects its purchase with a journal: the user is told so before it is
    // posted; declined, nothing is saved and the form stays as typed.
    if (edited.id && toHalalas(edited.cost) != toHalalas(asset_.cost)) {
        // The comparison above is made in halalas, the hundredth of a riyal, and not on raw
        // doubles: 1000 changed to 1000.50 is 100000 against 100050 and asks, while retyping 1000
        // as 1000.00 does not. The last argument tells the question whether depreciation has
        // already accumulated on the old cost.
        const std::string question = fixedAssetCostQuestion(asset_.cost, edited.cost, toHalalas(asset_.accum_depr) > 0);
        const auto ask = [this](const std::string& q) { return confirm ? confirm(q) : confirmDialog(this, q); };
        if (!ask(question)) {
            error_->setText(trq(question));
            error_->show();
            return false;
        }
    }
    try {
        // The user id is fetched at the moment of saving, not when the form opens; without a
        // callback the service gets nullopt.
        service_.saveAsset(edited, paidFrom, userId ? userId() : std::nullopt);
    } catch (...) {
        error_->setText(trq(currentErrorText()));
        error_->show();
        return false;
    }
    // Taken over only after the service succeeded, so a further save() compares its cost with what
    // was last stored.
    asset_ = edited;
    return true;
}

// ---- Register ----

FixedAssetsScreen::FixedAssetsScreen(StatementScreenServices services, std::function<std::optional<std::int64_t>()> userId,
                                     QWidget* parent)
    : QWidget(parent), services_(std::move(services)), userId_(std::move(userId)) {
    const QColor accent = assetAccent();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 8, 12, 12);
    page->setSpacing(8);
    auto* bar = new ActionBar(this);
    new_ = new ActionBarButton(kitIcon("plus"), "أصل جديد", [this] { openForm(true); }, accent, false, bar);
    edit_ = new ActionBarButton(kitIcon("pencil"), "تعديل", [this] { openForm(false); }, accent, false, bar);
    run_ = new ActionBarButton(kitIcon("calendar-event"), "تشغيل الاهتلاك", [this] { confirmRun(); }, accent, false, bar);
    dispose_ = new ActionBarButton(kitIcon("trash"), "استبعاد أصل", [this] { confirmDispose(); }, kAssetRed, false, bar);
    for (auto* b : {new_, edit_, run_, dispose_}) bar->addWidget(b);
    totals_ = new QLabel(this);
    auto* top = new QHBoxLayout();
    top->addWidget(bar, 1);
    top->addWidget(totals_);
    page->addLayout(top);

    auto* holder = new QWidget(this);
    // The order of addWidget fixes the page numbers refresh() uses: 0 is the progress bar, 1 the
    // register with its side pane.
    body_ = new QStackedLayout(holder);
    auto* progress = new QProgressBar(holder);
    // A range of 0 to 0 makes Qt draw a busy indicator without a percentage.
    progress->setRange(0, 0);
    body_->addWidget(progress);
    auto* split = new QWidget(holder);
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* registerInner = new QWidget(split);
    registerBody_ = new QStackedLayout(registerInner);
    DataTableOptions options;
    // The seven columns line up with the cells from registerCells(). refresh() addresses them by
    // number: 2 to 4 are amounts, 4 is the book value, 5 and 6 are translated words. Moving a
    // column means changing those numbers and columnFlex too.
    options.columns = {"الرمز", "الأصل", "التكلفة", "مجمع الاهتلاك", "الدفترية", "الطريقة", "الحالة"};
    options.columnFlex = {2, 4, 3, 3, 3, 3, 2};
    options.accent = accent;
    options.onRowTap = [this](int index) { select(index); };
    table_ = new DataTableView(options, registerInner);
    // Page 0 is the table and page 1, added next, the empty notice; refresh() picks by whether the
    // list is empty.
    registerBody_->addWidget(table_);
    registerBody_->addWidget(new EmptyStateView("لا توجد أصول — أضف أصلاً جديداً", "inbox", registerInner));
    row->addWidget(new SectionCard("سجل الأصول الثابتة", registerInner, accent, {}, 8, split), 3);

    auto* sideHolder = new QWidget(split);
    // Page 0 is the hint shown while nothing is selected, page 1 the two cards for the selected
    // asset.
    side_ = new QStackedLayout(sideHolder);
    auto* hint = new QLabel(trq("اختر أصلاً لعرض جدول اهتلاكه"), sideHolder);
    hint->setAlignment(Qt::AlignCenter);
    side_->addWidget(new SectionCard("جدول الاهتلاك", hint, accent, {}, 8, sideHolder));
    auto* cards = new QWidget(sideHolder);
    auto* cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    DataTableOptions scheduleOptions;
    scheduleOptions.columns = {"السنة", "القسط", "المجمع", "الدفترية"};
    scheduleOptions.accent = accent;
    schedule_ = new DataTableView(scheduleOptions, cards);
    scheduleCard_ = new SectionCard("جدول الاهتلاك", schedule_, accent, {}, 8, cards);
    cardsLayout->addWidget(scheduleCard_, 1);
    auto* recordedInner = new QWidget(cards);
    // Page 0 holds the recorded depreciations, page 1 the label shown when there are none.
    recordedBody_ = new QStackedLayout(recordedInner);
    DataTableOptions recordedOptions;
    recordedOptions.columns = {"التاريخ", "الفترة", "القسط", "المجمع"};
    recordedOptions.accent = accent;
    recorded_ = new DataTableView(recordedOptions, recordedInner);
    recordedBody_->addWidget(recorded_);
    auto* none = new QLabel(trq("لا توجد اهتلاكات مسجّلة"), recordedInner);
    none->setAlignment(Qt::AlignCenter);
    recordedBody_->addWidget(none);
    cardsLayout->addWidget(new SectionCard("الاهتلاكات المسجّلة", recordedInner, accent, {}, 8, cards), 1);
    side_->addWidget(cards);
    row->addWidget(sideHolder, 2);
    body_->addWidget(split);
    page->addWidget(holder, 1);

    // Needed before load(), which returns without painting when there is no gateway; buttons,
    // totals and pages would otherwise keep their construction defaults.
    refresh();
    load();
}

// New assets, depreciation runs, disposals and the disposal preview all take their date from here,
// so replacing services_.today moves them together.
std::string FixedAssetsScreen::today() const { return services_.today ? services_.today() : todayIsoDate(); }

// Builds a fresh service for each action with the ledger context of that moment. Empty when there
// is no gateway, and callers then return without doing anything.
std::optional<FixedAssetService> FixedAssetsScreen::service() {
    const auto gateway = services_.gateway ? services_.gateway() : nullptr;
    if (!gateway) return std::nullopt;
    // The service holds the gateway by pointer; the screen keeps the gateway alive for it.
    gateway_ = gateway;
    return FixedAssetService(gateway.get(), services_.ledgerContext ? services_.ledgerContext() : LedgerContext{});
}

// The message is recorded as well as shown, so lastToast() and lastToastWasError() describe the
// latest one.
void FixedAssetsScreen::toast(const std::string& text, bool error) {
    lastToast_ = text;
    lastToastError_ = error;
    showToast(this, text, error);
}

void FixedAssetsScreen::load(std::optional<std::int64_t> select) {
    auto s = service();
    if (!s) return;
    try {
        // Both queries finish before setLoaded is called, so if either throws, the previous list
        // and totals stay in state_.
        state_.setLoaded(s->listFixedAssets(true), s->fixedAssetTotals(), select);
        // Runs after setLoaded because the selection it reads is the one just settled there;
        // without a selection no depreciations are queried.
        if (const FixedAsset* a = state_.selected()) state_.setDepreciations(s->listAssetDepreciations(*a->id));
    } catch (...) {
        toast(currentErrorText(), true);
    }
    // Reached after a failure too, so the widgets match whatever state_ now holds.
    refresh();
}

// Selecting a row rereads the whole register, not just that asset. The id is copied into load()'s
// parameter, so it survives the list being replaced. A row outside the list is ignored.
void FixedAssetsScreen::select(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= state_.assets().size()) return;
    load(state_.assets()[static_cast<std::size_t>(row)].id);
}

// Returns nullptr when the permission is missing, when editing without a selection, or when there
// is no gateway. Otherwise the pointer is valid until the form closes, since WA_DeleteOnClose then
// deletes it.
FixedAssetForm* FixedAssetsScreen::openForm(bool forNew, bool open) {
    const PermissionCheck permission = services_.hasPermission ? PermissionCheck(services_.hasPermission) : PermissionCheck{};
    if (!FixedAssetsState::canAct(permission) || (!forNew && !state_.selected())) return nullptr;
    const auto gateway = services_.gateway ? services_.gateway() : nullptr;
    if (!gateway) return nullptr;
    gateway_ = gateway;
    service_.reset();
    // The form keeps a reference to its service and open() returns at once, so the service has to
    // live in a member; a local one would be gone while the form is still on screen.
    service_.emplace(gateway_.get(), services_.ledgerContext ? services_.ledgerContext() : LedgerContext{});
    auto* form = new FixedAssetForm(*service_, forNew ? newFixedAsset(today()) : *state_.selected(), this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->userId = userId_;
    connect(form, &QDialog::accepted, this, [this] { load(); });
    if (open) form->open();
    return form;
}

void FixedAssetsScreen::runDepreciation(bool monthly) {
    auto s = service();
    if (!s) return;
    try {
        const DepreciationRunResult r = s->runDepreciation(today(), monthly, userId_ ? userId_() : std::nullopt);
        // A run that depreciated nothing is shown in the error style although nothing was thrown.
        toast(depreciationRunToast(r), r.count == 0);
        load();
    } catch (...) {
        toast(currentErrorText(), true);
    }
}

void FixedAssetsScreen::dispose(double salePrice, std::optional<std::int64_t> cashAccountId) {
    const FixedAsset* asset = state_.selected();
    auto s = service();
    if (!asset || !s) return;
    try {
        s->disposeAsset(*asset->id, today(), userId_ ? userId_() : std::nullopt, salePrice, cashAccountId);
        toast("تم استبعاد الأصل وتوليد قيده", false);
        // Reached only once the disposal has gone through; after an error the asset stays selected
        // for another try. The asset pointer is not used past this point.
        state_.clearSelection();
        load();
    } catch (...) {
        toast(currentErrorText(), true);
    }
}

void FixedAssetsScreen::confirmRun() {
    QDialog dialog(this);
    dialog.setWindowTitle(trq("تشغيل الاهتلاك"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(trq("اختر فترة الاهتلاك التي سيُولَّد لها القيد."), &dialog));
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* cancel = buttons->addButton(trq("إلغاء الأمر"), QDialogButtonBox::RejectRole);
    auto* yearly = buttons->addButton(trq("قسط سنوي"), QDialogButtonBox::AcceptRole);
    auto* monthly = buttons->addButton(trq("قسط شهري"), QDialogButtonBox::AcceptRole);
    // Three outcomes: empty for cancel or closing the window, false for annual, true for monthly.
    // Both run buttons have the accept role, so each click is connected separately to tell them
    // apart. The lambdas may capture by reference because exec() blocks until the dialog ends.
    std::optional<bool> answer;
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(yearly, &QPushButton::clicked, &dialog, [&] { answer = false; dialog.accept(); });
    connect(monthly, &QPushButton::clicked, &dialog, [&] { answer = true; dialog.accept(); });
    layout->addWidget(buttons);
    dialog.exec();
    if (answer) runDepreciation(*answer);
}

void FixedAssetsScreen::confirmDispose() {
    const FixedAsset* asset = state_.selected();
    auto s = service();
    if (!asset || !s) return;
    // The cash accounts are read before the dialog is built; if that fails, a toast appears and no
    // dialog opens.
    Rows cash;
    try {
        cash = s->disposalCashAccounts();
    } catch (...) {
        toast(currentErrorText(), true);
        return;
    }
    QDialog dialog(this);
    dialog.setWindowTitle(trq("استبعاد الأصل «") + qs(asset->name) + "»");
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout();
    auto* book = new QLabel(qs(formatAmount(asset->bookValue())), &dialog);
    QFont f = book->font();
    f.setBold(true);
    book->setFont(f);
    form->addRow(trq("القيمة الدفترية"), book);
    AppTextFieldOptions numeric;
    numeric.numeric = true;
    auto* price = new AppTextField(numeric, &dialog);
    price->setText("0");
    form->addRow(trq("سعر البيع"), price);
    auto* account = new QComboBox(&dialog);
    for (const Row& r : cash) account->addItem(qs(r.text("code") + " - " + r.text("name")), QVariant::fromValue<qlonglong>(valueToIntOrZero(r["id"])));
    form->addRow(trq("حساب النقدية"), account);
    layout->addLayout(form);
    // What the disposal will book at today's date and the typed price, before the user confirms: the part
    // period's depreciation first, then the gain or loss on what the asset carries after it.
    auto* preview = new QLabel(&dialog);
    preview->setObjectName("disposalPreview");
    preview->setWordWrap(true);
    // Id and date are copied as values, so the preview does not lean on the asset pointer while
    // the dialog runs its own event loop.
    const std::int64_t assetId = *asset->id;
    const std::string day = today();
    // Asks the service again on each call and replaces the whole text. An unreadable or half-typed
    // price counts as 0, and an error takes the place of the lines in the label, leaving the
    // dialog usable.
    auto showPreview = [this, preview, price, assetId, day] {
        auto s = service();
        if (!s) return;
        try {
            QStringList lines;
            for (const std::string& line :
                 disposalPreviewLines(s->disposalPreview(assetId, day, readTypedNumber(price->text().toStdString()).value_or(0))))
                lines << trq(line);
            preview->setText(lines.join("\n"));
        } catch (...) {
            preview->setText(qs(currentErrorText()));
        }
    };
    // The initial "0" was set before the signal is connected, so this call is what fills the
    // preview for a disposal without sale proceeds.
    showPreview();
    connect(price, &AppTextField::textChanged, &dialog, [showPreview](const QString&) { showPreview(); });
    layout->addWidget(preview);
    auto* note = new QLabel(trq("يُولَّد قيد: إقفال الأصل ومجمع اهتلاكه، وتسجيل الربح أو الخسارة الرأسمالية."), &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* cancel = buttons->addButton(trq("إلغاء الأمر"), QDialogButtonBox::RejectRole);
    auto* ok = buttons->addButton(trq("استبعاد"), QDialogButtonBox::AcceptRole);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return;
    std::optional<std::int64_t> chosen;
    // With no cash accounts the box is empty and its index is -1; chosen then stays empty and
    // dispose() passes nullopt on.
    if (account->currentIndex() >= 0) chosen = account->currentData().toLongLong();
    dispose(readTypedNumber(price->text().toStdString()).value_or(0), chosen);
}

// Repaints everything from state_ and queries nothing, so it must run after each change to that
// state; load() does this at its end.
void FixedAssetsScreen::refresh() {
    const PermissionCheck permission = services_.hasPermission ? PermissionCheck(services_.hasPermission) : PermissionCheck{};
    new_->setEnabled(FixedAssetsState::canAct(permission));
    run_->setEnabled(FixedAssetsState::canAct(permission));
    // New and run depend on the permission alone, while edit and dispose also depend on what
    // state_ holds.
    edit_->setEnabled(state_.canEdit(permission));
    dispose_->setEnabled(state_.canDispose(permission));
    totals_->setText(trq(state_.totalsLine()));
    body_->setCurrentIndex(state_.loading() ? 0 : 1);
    const auto& assets = state_.assets();
    registerBody_->setCurrentIndex(assets.empty() ? 1 : 0);
    // The row callback refers to the list inside state_ and does not copy it, so the row count
    // given here fits only until that list changes.
    table_->setData(static_cast<int>(assets.size()), false, false, [&assets](int i) {
        const FixedAsset& a = assets[static_cast<std::size_t>(i)];
        const auto texts = FixedAssetsState::registerCells(a);
        TableCells cells(texts.size());
        for (std::size_t c = 0; c < texts.size(); ++c) {
            // The method and status columns are fixed words and go through translation; code, name
            // and amounts are shown as they are.
            cells[c].text = c >= 5 ? trq(texts[c]) : qs(texts[c]);
            cells[c].numeric = c >= 2 && c <= 4;
        }
        cells[4].bold = true;
        cells[6].color = a.is_disposed ? kAssetRed : kAssetGreen;
        return cells;
    });
    const FixedAsset* selected = state_.selected();
    side_->setCurrentIndex(selected ? 1 : 0);
    // With the hint page in front, the schedule and recorded tables are hidden and need no new
    // rows.
    if (!selected) return;
    scheduleCard_->titleLabel()->setText(trq("جدول اهتلاك ") + qs(selected->name));
    // The schedule is computed here and belongs to no member, so the callback shares ownership of
    // it; a reference to a local would dangle once refresh() returns.
    const auto rows = std::make_shared<std::vector<DepreciationScheduleRow>>(
        depreciationSchedule(*selected, state_.depreciations()));
    schedule_->setData(static_cast<int>(rows->size()), false, false, [rows](int i) {
        const auto& r = (*rows)[static_cast<std::size_t>(i)];
        TableCells cells(4);
        cells[0].text = QString::number(r.year);
        cells[1].text = qs(formatAmount(r.amount));
        cells[2].text = qs(formatAmount(r.accumulated));
        cells[3].text = qs(formatAmount(r.bookValue));
        for (int c = 1; c < 4; ++c) cells[c].numeric = true;
        return cells;
    });
    // Unlike the schedule, these rows live in state_, so a reference is enough for the callback.
    const Rows& recorded = state_.depreciations();
    recordedBody_->setCurrentIndex(recorded.empty() ? 1 : 0);
    recorded_->setData(static_cast<int>(recorded.size()), false, false, [&recorded](int i) {
        const Row& r = recorded[static_cast<std::size_t>(i)];
        TableCells cells(4);
        cells[0].text = qs(r.text("doc_date"));
        cells[1].text = trq(r.text("period"));
        // A missing amount is shown as zero.
        cells[2].text = qs(formatAmount(valueToDoubleOrZero(r["amount"])));
        cells[3].text = qs(formatAmount(valueToDoubleOrZero(r["accum_after"])));
        cells[2].numeric = cells[3].numeric = true;
        return cells;
    });
}

}  // namespace tesvar
