/*
 * Draws the list of web leads with its filter bar and the dialogs through which staff follow up,
 * add, book and link a sheet. Control values go into filter_, reload() loads with a copy of it in
 * the background, and draw() rebuilds the rows from the leads and counts that come back. An action
 * on a lead or the store asks its question through a replaceable ask function, hands copies of the
 * context and the answer to runWithFeedback, and in most cases reloads when that ends. running_
 * counts the loads and actions still under way. The dialogs write nothing themselves: they only
 * hand back values.
 */
#include "crm/screens/web_leads_screen.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/dates/dates.h"
#include "core/format/sentence.h"
#include "core/format/utf8.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/reception/appointment_service.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/flow_layout.h"
#include "core/state/status_colors.h"
#include "core/text/translation.h"
#include "crm/leads/lead_export.h"
#include "crm/screens/crm_file_button.h"
#include "crm/screens/leads_pipeline_screen.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Text of spaces alone counts as not entered: "  " gives none, " abc " gives "abc". The optional
// date and note fields rely on this to tell "left empty" from a value.
std::optional<std::string> webLeadTrimmedOrNull(const QString& text) {
    const std::string s(utf8::trim(text.toStdString()));
    if (s.empty()) return std::nullopt;
    return s;
}

// Joins the lead's facts with " · " and skips an empty service, source or preferred date, so a
// lead with just a service reads "mobile · service · received moment" with no doubled separator.
std::string webLeadSubtitle(const Lead& lead) {
    std::string out = lead.mobile();
    for (const std::string& part : {lead.service(), lead.row.text("source"), lead.preferredDate()})
        if (!part.empty()) out += " · " + part;
    // Shown as every screen shows a moment: "yyyy-MM-dd HH:mm", isolated so that it keeps its order beside
    // Arabic words.
    return out + " · " + isolateInSentence(shortDateTime(lead.row["received_at"]), uiLanguage() != "en");
}

}  // namespace

// Fills the fields from webLeadFollowUpDefaults(lead), so saving without a change returns those
// starting values. The lead itself is not kept; the caller holds its id.
WebLeadFollowUpDialog::WebLeadFollowUpDialog(const Lead& lead, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("متابعة") + QStringLiteral(" ") + QString::fromStdString(lead.name()));
    const WebLeadFollowUp start = webLeadFollowUpDefaults(lead);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    status_ = new QComboBox;
    // The visible text is the translated label and the item data is the code, which is what
    // value() reads. A start status that is not in the list leaves the first item selected, since
    // a combo box selects its first added item by itself.
    for (const std::string& code : webLeadFollowUpStatuses()) {
        status_->addItem(trq(webLeadStatusLabel(code)), QString::fromStdString(code));
        if (code == start.status) status_->setCurrentIndex(status_->count() - 1);
    }
    date_ = new QLineEdit(QString::fromStdString(start.followUpDate.value_or("")));
    date_->setPlaceholderText(qs(shownText("مثال 2026-12-31")));
    note_ = new QLineEdit(QString::fromStdString(start.staffNote.value_or("")));
    form->addRow(trq("الحالة"), status_);
    form->addRow(trq("موعد المتابعة"), date_);
    form->addRow(trq("ملاحظة الموظف"), note_);
    layout->addLayout(form);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    setTextTone(error_, Tone::danger);
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("حفظ"), QDialogButtonBox::AcceptRole);
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    // value() doubles as the check: an unreadable date gives none, so the dialog stays open with
    // the typed text intact and the message shown. Accepting straight away would close the dialog
    // and leave the caller with no follow-up.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (value()) {
            accept();
            return;
        }
        error_->setText(trq("تاريخ غير صحيح"));
        error_->show();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the live fields on each call: once when "حفظ" is pressed and again by the caller after
// exec(), while the dialog still exists.
std::optional<WebLeadFollowUp> WebLeadFollowUpDialog::value() const {
    WebLeadFollowUp out;
    out.status = status_->currentData().toString().toStdString();
    out.followUpDate = webLeadTrimmedOrNull(date_->text());
    // An empty date is a valid answer and leaves followUpDate unset; only typed text that cannot
    // be read as a date makes the whole result none.
    if (out.followUpDate) {
        const auto date = normalizeDateText(std::optional<std::string_view>(*out.followUpDate));
        if (!date) return std::nullopt;
        // Keeps the ten characters of "yyyy-MM-dd", so a normalized "2026-12-31 09:30" would
        // become "2026-12-31".
        out.followUpDate = date->substr(0, 10);
    }
    out.staffNote = webLeadTrimmedOrNull(note_->text());
    return out;
}

NewWebLeadDialog::NewWebLeadDialog(std::vector<std::string> modules, QWidget* parent)
    : QDialog(parent), modules_(std::move(modules)) {
    setWindowTitle(trq("مسجل جديد"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Guarantees one item in the module box, so value() has a module code to return even when the
    // caller passed no modules.
    if (modules_.empty()) modules_.push_back("clinic");
    module_ = new QComboBox;
    module_->setObjectName(QStringLiteral("newLeadModule"));
    for (const std::string& m : modules_) module_->addItem(trq(crmLabel(leadModuleLabels(), m)), QString::fromStdString(m));
    form->addRow(trq("القسم"), module_);
    // Hides the label and the box together, which needs the row to have been added first. With a
    // single module the hidden box still holds it as its current item, and value() reads it from
    // there.
    form->setRowVisible(module_, modules_.size() >= 2);
    // The order of these labels is a contract: value() and field() address the fields by position,
    // 0 for the name up to 5 for the preferred date. A label inserted in the middle would shift
    // the later answers into the wrong members.
    for (const char* label : {"الاسم", "رقم الجوال", "الخدمة المطلوبة", "من أين تعرفت علينا", "ملاحظة", "التاريخ المفضل"}) {
        auto* field = new QLineEdit;
        form->addRow(trq(label), field);
        fields_.push_back(field);
    }
    // The last field is the preferred date, so the example of a date belongs to it.
    fields_.back()->setPlaceholderText(qs(shownText("مثال 2026-12-31")));
    layout->addLayout(form);
    error_ = new QLabel;
    error_->setTextFormat(Qt::PlainText);
    setTextTone(error_, Tone::danger);
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("حفظ"), QDialogButtonBox::AcceptRole);
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (value()) {
            accept();
            return;
        }
        error_->setText(trq("تاريخ غير صحيح"));
        error_->show();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Passes the five free texts on exactly as typed; only the date is trimmed and checked here. Rules
// about the other fields are applied when addLead() hands the entry to the store, which may refuse
// it.
std::optional<ManualLeadEntry> NewWebLeadDialog::value() const {
    ManualLeadEntry out;
    out.name = fields_[0]->text().toStdString();
    out.mobile = fields_[1]->text().toStdString();
    out.service = fields_[2]->text().toStdString();
    out.source = fields_[3]->text().toStdString();
    out.note = fields_[4]->text().toStdString();
    out.preferredDate = webLeadTrimmedOrNull(fields_[5]->text());
    // As in the follow-up dialog, no date is fine, while an unreadable one voids the whole entry
    // and keeps the dialog open.
    if (out.preferredDate) {
        const auto date = normalizeDateText(std::optional<std::string_view>(*out.preferredDate));
        if (!date) return std::nullopt;
        out.preferredDate = date->substr(0, 10);
    }
    out.module = module_->currentData().toString().toStdString();
    return out;
}

// Takes just the fact that a token is stored, not the token, so the field cannot show it. The
// placeholder tells the user that one exists.
WebLeadSheetLinkDialog::WebLeadSheetLinkDialog(const std::string& address, bool tokenStored, const std::string& minutes,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(trq("ربط جدول Google للمسجلين"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    address_ = new QLineEdit(QString::fromStdString(address));
    address_->setPlaceholderText(QStringLiteral("https://"));
    token_ = new QLineEdit;
    token_->setEchoMode(QLineEdit::Password);
    if (tokenStored) token_->setPlaceholderText(trq("محفوظ"));
    // With no interval stored yet, the field proposes 15; a stored value is shown as it is.
    minutes_ = new QLineEdit(QString::fromStdString(minutes.empty() ? std::string("15") : minutes));
    form->addRow(trq("رابط تطبيق الجدول"), address_);
    form->addRow(trq("رمز القراءة"), token_);
    form->addRow(trq("كل كم دقيقة"), minutes_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("حفظ"), QDialogButtonBox::AcceptRole);
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    // Nothing is checked before closing: address, token and minutes go back as raw text, and
    // saveWebLeadSheetLink() receives them that way and returns the minutes as a number.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

SheetLinkEntry WebLeadSheetLinkDialog::value() const {
    return {address_->text().toStdString(), token_->text().toStdString(), minutes_->text().toStdString()};
}

// Offers doctor, date and free times, and closes with the time button that is clicked. There is no
// save button, so an accepted dialog has chosen_ set. It proposes the booking; the caller writes
// it.
LeadBookingDialog::LeadBookingDialog(CrmContext context, const Lead& lead, std::vector<Doctor> doctors, QWidget* parent,
                                     bool showService)
    : QDialog(parent), context_(std::move(context)), leadId_(lead.id()), doctors_(std::move(doctors)) {
    setWindowTitle(trq("حجز موعد — ") + QString::fromStdString(lead.name()));
    auto* layout = new QVBoxLayout(this);
    if (showService && !lead.service().empty()) layout->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr("الخدمة المطلوبة: ") + lead.service()))));
    auto* form = new QFormLayout;
    doctorBox_ = new QComboBox;
    // Items are added in the order of doctors_, because refreshSlots() uses the box's index to
    // find the doctor.
    for (const Doctor& doctor : doctors_) doctorBox_->addItem(QString::fromStdString(doctor.name));
    dateEdit_ = new QDateEdit(QDate::fromString(
        QString::fromStdString(leadBookingStartDate(lead.preferredDate(), context_.today())), Qt::ISODate));
    useKitCalendar(dateEdit_);
    form->addRow(trq("الطبيب"), doctorBox_);
    form->addRow(trq("التاريخ"), dateEdit_);
    layout->addLayout(form);
    slots_ = new QWidget;
    // The layout installs itself on slots_, which is why refreshSlots() can reach it through
    // slots_->layout().
    new FlowLayout(slots_);
    layout->addWidget(slots_, 1);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(trq("إلغاء"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Connected after everything is built: adding the first doctor already changes the current
    // index, and a refresh at that moment would use dateEdit_ and slots_ before they exist. The
    // explicit call below then fills the first list.
    connect(doctorBox_, &QComboBox::currentIndexChanged, this, [this] { refreshSlots(); });
    connect(dateEdit_, &QDateEdit::dateChanged, this, [this] { refreshSlots(); });
    refreshSlots();
}

// Clears the old buttons before anything can fail, so a time of the previous doctor or date can't
// be clicked after an error or an empty result.
void LeadBookingDialog::refreshSlots() {
    clearLayout(slots_->layout());
    const int index = doctorBox_->currentIndex();
    // With no doctors the box's index is -1; the cast to an unsigned type is made only after that
    // case is excluded.
    if (index < 0 || static_cast<std::size_t>(index) >= doctors_.size()) return;
    const Doctor doctor = doctors_[static_cast<std::size_t>(index)];
    const std::string date = dateEdit_->date().toString(Qt::ISODate).toStdString();
    std::vector<std::string> times;
    // The times are read directly in this slot, not through the background runner, so a failure
    // arrives as an exception and must be caught here: Qt does not support exceptions leaving a
    // slot.
    try {
        times = leadBookingFreeTimes(context_, doctor, date);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    if (times.empty()) {
        slots_->layout()->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(tesvar::tr("لا مواعيد متاحة للطبيب في هذا اليوم")))));
        return;
    }
    for (const std::string& time : times) {
        auto* button = new QPushButton(QString::fromStdString(time));
        button->setObjectName(QStringLiteral("leadSlot"));
        // Captures copies of the doctor, date and time, since the locals are gone when the click
        // comes. The booking therefore carries exactly what the button was made for.
        connect(button, &QPushButton::clicked, this, [this, doctor, date, time] {
            chosen_ = LeadBooking{.leadId = leadId_, .doctor = doctor, .date = date, .time = time};
            accept();
        });
        slots_->layout()->addWidget(button);
    }
}

// Sets up the default dialogs, builds the header, filter bar and list, then draws and loads once.
// Owners and tests can replace the ask functions afterwards.
WebLeadsScreen::WebLeadsScreen(CrmContext context, std::string basis, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    filter_.basis = webLeadsBasisFromArgument(basis);
    // The period starts as a single day: opened on 2026-12-31, it runs from 2026-12-31 to
    // 2026-12-31.
    filter_.from = filter_.to = context_.today();
    // Each default ask function runs its dialog modally on the stack and reads the answer before
    // the dialog is destroyed. None means the user cancelled, and the callers then stop without
    // touching running_.
    askFollowUp = [](QWidget* from, const Lead& lead) -> std::optional<WebLeadFollowUp> {
        WebLeadFollowUpDialog dialog(lead, from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.value();
    };
    // The list of modules is taken once, when the screen is built, and kept inside the function.
    askNewLead = [modules = enabledCrmContactModules(*context_.currentSettings())](QWidget* from) -> std::optional<ManualLeadEntry> {
        NewWebLeadDialog dialog(modules, from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.value();
    };
    askSheetLink = [](QWidget* from, const std::string& address, bool tokenStored,
                      const std::string& minutes) -> std::optional<SheetLinkEntry> {
        WebLeadSheetLinkDialog dialog(address, tokenStored, minutes, from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.value();
    };
    askBooking = [this](QWidget* from, const Lead& lead, std::vector<Doctor> doctors) -> std::optional<LeadBooking> {
        LeadBookingDialog dialog(context_, lead, std::move(doctors), from);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.chosen();
    };
    askImportPath = [](QWidget* from) {
        return QFileDialog::getOpenFileName(from, trq("استيراد إكسل"), {}, trq("جداول") + QStringLiteral(" (*.xlsx *.csv)"))
            .toStdString();
    };
    askExportPath = [](QWidget* from) {
        return QFileDialog::getSaveFileName(from, trq("تصدير إكسل"), trq("المسجلون") + QStringLiteral(".xlsx"),
                                            QStringLiteral("Excel (*.xlsx)"))
            .toStdString();
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* refresh = new QToolButton;
    refresh->setIcon(kitIcon("refresh"));
    refresh->setToolTip(trq("تحديث"));
    connect(refresh, &QToolButton::clicked, this, [this] {
        readFilterControls();
        reload();
    });
    auto* add = new QPushButton(kitIcon("plus"), trq("مسجل جديد"));
    add->setObjectName(QStringLiteral("addWebLead"));
    connect(add, &QPushButton::clicked, this, [this] { addLead(); });
    auto* pull = new QPushButton(kitIcon("file-spreadsheet"), trq("جلب من جدول Google"));
    pull->setObjectName(QStringLiteral("pullWebLeads"));
    connect(pull, &QPushButton::clicked, this, [this] { pullNow(); });
    auto* importFrom = new QPushButton(kitIcon("file-import"), trq("استيراد إكسل"));
    importFrom->setObjectName(QStringLiteral("importWebLeads"));
    connect(importFrom, &QPushButton::clicked, this, [this] { importFile(); });
    auto* exportTo = new QPushButton(kitIcon("file-spreadsheet"), trq("تصدير إكسل"));
    exportTo->setObjectName(QStringLiteral("exportWebLeads"));
    connect(exportTo, &QPushButton::clicked, this, [this] { exportList(); });
    auto* link = new QPushButton(kitIcon("plug-connected"), trq("ربط جدول Google"));
    link->setObjectName(QStringLiteral("linkWebLeadsSheet"));
    connect(link, &QPushButton::clicked, this, [this] { editSheetLink(); });
    // Kept so that draw() can show or hide these buttons by the user's rights and the presence of
    // a store.
    linkButton_ = link;
    importButton_ = importFrom;
    addButton_ = add;
    pullButton_ = pull;
    layout->addWidget(new PageHeaderBar("المسجلون من المواقع", {link, exportTo, importFrom, pull, add, refresh}, kCrmColour));

    auto* bar = new QHBoxLayout;
    basisBox_ = new QComboBox;
    for (const auto& [code, label] : std::vector<std::pair<std::string, std::string>>{
             {"received", "تاريخ التسجيل"}, {"preferred", "التاريخ المفضل"}, {"follow_up", "موعد المتابعة"}}) {
        basisBox_->addItem(trq(label), QString::fromStdString(code));
        // Shows the basis the screen was opened with. This happens before the signals are
        // connected and starts no load.
        if (code == filter_.basis) basisBox_->setCurrentIndex(basisBox_->count() - 1);
    }
    const QDate today = QDate::fromString(QString::fromStdString(filter_.from), Qt::ISODate);
    fromEdit_ = new QDateEdit(today);
    toEdit_ = new QDateEdit(today);
    for (QDateEdit* edit : {fromEdit_, toEdit_}) useKitCalendar(edit);
    statusBox_ = new QComboBox;
    // The empty code means no status filter; readFilterControls() turns it into an unset status.
    // "open" and the single statuses travel as ordinary codes.
    statusBox_->addItem(trq("الكل"), QString());
    statusBox_->addItem(trq("مفتوح"), QStringLiteral("open"));
    // The length is passed along with the pointer because a string_view does not promise a
    // terminating zero.
    for (std::string_view code : kWebLeadStatusOrder)
        statusBox_->addItem(trq(webLeadStatusLabel(code)), QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(trq("بحث"));
    searchField_->setClearButtonEnabled(true);
    bar->addWidget(basisBox_);
    bar->addWidget(new QLabel(trq("من")));
    bar->addWidget(fromEdit_);
    bar->addWidget(new QLabel(trq("إلى")));
    bar->addWidget(toEdit_);
    bar->addWidget(statusBox_);
    bar->addWidget(searchField_, 1);
    layout->addLayout(bar);
    const auto apply = [this] {
        readFilterControls();
        reload();
    };
    // activated reports choices by the user and not changes made by code. The date fields apply on
    // Enter or loss of focus and the search on Enter, so half-typed input does not start a load.
    connect(basisBox_, &QComboBox::activated, this, apply);
    connect(statusBox_, &QComboBox::activated, this, apply);
    connect(fromEdit_, &QDateEdit::editingFinished, this, apply);
    connect(toEdit_, &QDateEdit::editingFinished, this, apply);
    connect(searchField_, &QLineEdit::returnPressed, this, apply);

    countsLabel_ = new QLabel;
    countsLabel_->setTextFormat(Qt::PlainText);
    alignByInterface(countsLabel_);
    setTextTone(countsLabel_, Tone::muted);
    layout->addWidget(countsLabel_);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    // Puts the empty state on screen until the first load ends. leadStoreFor is still unset here,
    // so the buttons that need it start hidden; the draw() after a successful load checks again,
    // and a store assigned later than that shows its buttons at the next one.
    draw();
    reload();
}

// Copies the controls into filter_, replacing basis, period, status and search together. It must
// run before reload(), which looks at filter_ and not at the controls.
void WebLeadsScreen::readFilterControls() {
    filter_.basis = basisBox_->currentData().toString().toStdString();
    filter_.from = fromEdit_->date().toString(Qt::ISODate).toStdString();
    filter_.to = toEdit_->date().toString(Qt::ISODate).toStdString();
    const QString status = statusBox_->currentData().toString();
    filter_.status = status.isEmpty() ? std::nullopt : std::optional<std::string>(status.toStdString());
    filter_.search = searchField_->text().toStdString();
}

// Sets the filter from code and loads with it; the controls keep what they show.
void WebLeadsScreen::setFilter(WebLeadFilter filter) {
    filter_ = std::move(filter);
    reload();
}

bool WebLeadsScreen::mayFollowUp(const Lead& lead) const {
    return webLeadMayFollowUp(lead, context_);
}

// The work gets its own copies of the context and the filter, so it reads no member of the screen
// while the user goes on changing them.
void WebLeadsScreen::reload() {
    ++running_;
    std::function<WebLeadsLoad()> work = [context = context_, filter = filter_] { return loadWebLeads(context, filter); };
    runInBackground<WebLeadsLoad>(this, std::move(work), [this](ActionOutcome<WebLeadsLoad> outcome) {
        --running_;
        // A failed load keeps the previous leads and counts on screen and only tells the reason.
        // reloaded() is emitted in both cases, so it means "the load ended", not "the load
        // succeeded".
        if (outcome.failure) {
            showToast(this, outcome.failure->text, true);
        } else {
            leads_ = std::move(outcome.value->leads);
            counts_ = outcome.value->counts;
            draw();
        }
        emit reloaded();
    });
}

// Index and right are checked again here, although the button is shown only where allowed, because
// the method is public and may be called with any index.
void WebLeadsScreen::followUp(std::size_t index) {
    if (index >= leads_.size() || !mayFollowUp(leads_[index])) return;
    // A copy, not a reference: the modal dialog keeps the event loop running, and a reload that
    // ends meanwhile replaces leads_.
    const Lead lead = leads_[index];
    const std::optional<WebLeadFollowUp> chosen = askFollowUp(this, lead);
    if (!chosen) return;
    // Raised only once the user has answered, so the early returns above need no matching
    // decrease; the callback lowers it whether the save succeeded or failed.
    ++running_;
    runWithFeedback(
        this,
        [context = context_, id = lead.id(), value = *chosen] {
            saveWebLeadFollowUp(context, id, value);
        },
        {}, std::function<void(bool)>([this](bool) {
            --running_;
            // Reloads after a failure too, so that the list shows what is stored and not what was
            // attempted.
            reload();
        }));
}

void WebLeadsScreen::addLead() {
    if (!mayAddLeads()) return;
    const std::optional<ManualLeadEntry> entry = askNewLead(this);
    if (!entry) return;
    ++running_;
    // The store's optional answer arrives inside a second optional. An empty outer one means the
    // action failed, a filled outer one with an empty inner one means the store refused the entry,
    // and an id in both means the lead was added.
    runWithFeedback(
        this,
        [context = context_, factory = leadStoreFor, value = *entry] {
            LeadStore store = factory(context);
            return addManualWebLead(store, context, value);
        },
        {}, std::function<void(std::optional<std::optional<std::int64_t>>)>(
                [this](std::optional<std::optional<std::int64_t>> added) {
                    --running_;
                    // A refusal by the store's own rules is told in one sentence; other failures have had
                    // their own toast.
                    if (added && !*added) showToast(this, tesvar::tr(kManualLeadRefused), true);
                    reload();
                }));
}

// Builds the store inside the work from copied parts, as addLead() does, and reloads whatever the
// outcome.
void WebLeadsScreen::pullNow() {
    if (!mayAddLeads()) return;
    ++running_;
    runWithFeedback(
        this,
        [context = context_, factory = leadStoreFor] {
            LeadStore store = factory(context);
            return pullWebLeadsWithReasons(store, context);
        },
        {}, std::function<void(std::optional<LeadImportSummary>)>([this](std::optional<LeadImportSummary> summary) {
            --running_;
            // The summary is absent when the pull failed. If even one row was refused, the toast
            // is shown in the error style, although other rows may have been taken.
            if (summary) showToast(this, tesvar::tr(webLeadsPulledText(*summary)), !summary->refused.empty());
            reload();
        }));
}

void WebLeadsScreen::importFile() {
    if (!mayAddLeads()) return;
    const std::string path = askImportPath(this);
    // An empty path means that no file was picked, so nothing starts.
    if (path.empty()) return;
    ++running_;
    runWithFeedback(
        this,
        [context = context_, factory = leadStoreFor, path] {
            LeadStore store = factory(context);
            return importWebLeadsFromFile(store, context, path);
        },
        {}, std::function<void(std::optional<LeadFileSummary>)>([this](std::optional<LeadFileSummary> summary) {
            --running_;
            if (summary) showToast(this, tesvar::tr(leadFileSummaryText(*summary)), !summary->refused.empty());
            reload();
        }));
}

// Writes the leads currently on screen, copied from leads_, without reading them again; the file
// thus matches the filter as last loaded. Nothing stored changes, so exported() is emitted in
// place of a reload.
void WebLeadsScreen::exportList() {
    const std::string path = askExportPath(this);
    if (path.empty()) return;
    ++running_;
    // Read before the work starts, so the export follows the language in use at the click.
    const bool english = uiLanguage() == "en";
    runWithFeedback(
        this, [leads = leads_, path, english] { exportWebLeads(leads, path, english); },
        tesvar::tr("صُدّر إلى ") + path, std::function<void(bool)>([this](bool ok) {
            --running_;
            emit exported(ok);
        }));
}

bool WebLeadsScreen::mayBook(const Lead& lead) const {
    return webLeadMayBook(lead, context_);
}

// Checks the right, reads the doctors, asks for a time and only then books. Each step can end the
// method before anything is written.
void WebLeadsScreen::bookLead(std::size_t index) {
    if (index >= leads_.size() || !mayBook(leads_[index])) return;
    const Lead lead = leads_[index];
    std::vector<Doctor> doctors;
    // This read runs directly in the click's slot, so its failure is caught here and told as a
    // toast.
    try {
        doctors = leadBookingDoctorList(context_);
    } catch (const std::exception& e) {
        showToast(this, e.what(), true);
        return;
    }
    if (doctors.empty()) {
        showToast(this, tesvar::tr("لا أطباء معرّفون"), true);
        return;
    }
    const std::optional<LeadBooking> booking = askBooking(this, lead, std::move(doctors));
    if (!booking) return;
    ++running_;
    runWithFeedback(
        this, [context = context_, value = *booking] { return bookLeadAppointment(context, value); },
        tesvar::tr("تم الحجز"), std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
            --running_;
            // Reloads after success and failure alike, so the row's status and its buttons follow
            // what is now stored.
            reload();
        }));
}

// The dialog learns whether a token is stored but does not receive it. No reload follows, since
// saving the link changes none of the listed leads here.
void WebLeadsScreen::editSheetLink() {
    if (!mayLinkSheet()) return;
    const std::string address = context_.setting("leads.sheet_url");
    const bool tokenStored = !context_.setting("leads.sheet_token").empty();
    const std::optional<SheetLinkEntry> entry = askSheetLink(this, address, tokenStored, context_.setting("leads.sync_minutes"));
    if (!entry) return;
    ++running_;
    runWithFeedback(
        this,
        [context = context_, factory = leadStoreFor, value = *entry] {
            LeadStore store = factory(context);
            return saveWebLeadSheetLink(store, context, value);
        },
        tesvar::tr("حُفظ ربط الجدول"), std::function<void(std::optional<int>)>([this, saved = *entry](std::optional<int> minutes) {
            --running_;
            // Runs only after a successful save and before the signal, so a listener of
            // sheetLinkSaved() finds the owner already informed. The minutes are the number the
            // save returned, not the text typed in the dialog.
            if (minutes && onSheetLinkSaved) onSheetLinkSaved(saved, *minutes);
            emit sheetLinkSaved(minutes.has_value());
        }));
}

// Rebuilds the list from leads_ and counts_, and checks the header buttons anew each time because
// the store may be assigned after construction.
void WebLeadsScreen::draw() {
    addButton_->setVisible(mayAddLeads());
    pullButton_->setVisible(mayAddLeads());
    importButton_->setVisible(mayAddLeads());
    linkButton_->setVisible(mayLinkSheet());
    // Unset until the first load succeeds; the label stays empty till then. Several lines are
    // joined into one, such as "first · second".
    if (counts_) {
        std::string line;
        for (const std::string& part : webLeadsAlertLines(*counts_)) line += (line.empty() ? "" : " · ") + tesvar::tr(part);
        countsLabel_->setText(QString::fromStdString(line));
    }
    clearLayout(rows_);
    // The empty state takes the whole height through its stretch of 1, so the closing stretch
    // below is not needed.
    if (leads_.empty()) {
        rows_->addWidget(new EmptyStateView("لا مسجلين في هذه الفترة", "world"), 1);
        return;
    }
    for (std::size_t i = 0; i < leads_.size(); ++i) {
        const Lead& lead = leads_[i];
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        texts->addWidget(inertLabel(kitLabel(LabelRole::value, QString::fromStdString(lead.name()))));
        texts->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(webLeadSubtitle(lead)))));
        const std::string note = lead.row.text("staff_note");
        if (!note.empty()) texts->addWidget(inertLabel(kitLabel(LabelRole::caption, QString::fromStdString(note))));
        line->addLayout(texts, 1);
        line->addWidget(new StatusChip(leadShownStatusLabel(lead), QColor::fromRgba(statusColor(lead.status()))));
        // The buttons hold the row's index, not the lead. That stays correct because reload()
        // calls draw() straight after replacing leads_, so old rows do not outlive the list they
        // point into.
        if (mayFollowUp(lead)) {
            auto* button = new QPushButton(trq("متابعة"));
            button->setObjectName(QStringLiteral("followUpLead"));
            connect(button, &QPushButton::clicked, this, [this, i] { followUp(i); });
            line->addWidget(button);
        }
        if (mayBook(lead)) {
            auto* book = new QPushButton(trq("حجز"));
            book->setObjectName(QStringLiteral("bookLead"));
            book->setStyleSheet(filledButtonStyle(kCrmColour));
            connect(book, &QPushButton::clicked, this, [this, i] { bookLead(i); });
            line->addWidget(book);
        }
        rows_->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay together at the top.
    rows_->addStretch();
}

}  // namespace tesvar
