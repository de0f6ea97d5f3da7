/*
 * Shows one patient's 360 file and rebuilds its body from a loaded snapshot. The constructor sets
 * up the fixed header and calls reload(), which reads the data in the background, stores it in
 * data_ and calls draw(). Actions that save call reload() again, while a change of filter only
 * redraws from the snapshot. The context is asked for anew through contextFor_ at each load,
 * redraw and click, so a change of rights is picked up.
 */
#include "crm/contacts/screens/patient_file_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "crm/care/patient_care.h"
#include "crm/contacts/contact_file_view.h"
#include "crm/contacts/patient_file_header.h"
#include "crm/screens/crm_file_button.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {


// The function-local static exists from the first call, whoever makes it. The program assigns its
// form through the reference; draw() tests for an empty opener first, since calling an empty
// std::function throws.
CrmPatientFormOpener& crmPatientFormOpener() {
    static CrmPatientFormOpener opener;
    return opener;
}

void showPatientFileDialog(QWidget* from, CrmContextFor contextFor, std::int64_t patientId) {
    auto* dialog = new PatientFileDialog(from ? from->window() : nullptr, std::move(contextFor), patientId);
    // show() returns at once and nobody keeps the pointer, so the dialog has to delete itself when
    // it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

PatientFileDialog::PatientFileDialog(QWidget* parent, CrmContextFor contextFor, std::int64_t patientId)
    : QDialog(parent), contextFor_(std::move(contextFor)), patientId_(patientId) {
    setObjectName(QStringLiteral("PatientFileDialog"));
    setWindowTitle(trq("ملف المريض الشامل"));
    setLayoutDirection(Qt::RightToLeft);
    resize(980, 680);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* header = new QHBoxLayout;
    title_ = new QLabel(trq("ملف المريض الشامل"));
    QFont big = title_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    title_->setFont(big);
    header->addWidget(title_, 1);
    auto* close = new QPushButton(trq("إغلاق"));
    setButtonRole(close, ButtonRole::secondary);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    outer->addLayout(header);
    // Everything draw() replaces lives in this host's layout. The title and the close button sit
    // outside it, so clearing the body leaves them alone and the dialog can be closed during a
    // load.
    auto* host = new QWidget;
    body_ = new QVBoxLayout(host);
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    auto* busy = new QProgressBar;
    // A range of 0 to 0 makes Qt show a moving busy bar. It stays until the first draw() clears
    // the body.
    busy->setRange(0, 0);
    body_->addWidget(busy);
    body_->addStretch(1);
    reload();
}

// Before the first load draw() does nothing, but the filter is kept and applies once the data
// arrives.
void PatientFileDialog::setFilter(const std::string& filter) {
    filter_ = filter;
    draw();
}

void PatientFileDialog::reload() {
    // The context is made here, before the work starts, and captured by value with the id, so the
    // worker touches no member of the dialog.
    std::function<Patient360Data()> work = [context = contextFor_(), id = patientId_] { return loadPatient360(context, id); };
    runInBackground<Patient360Data>(this, std::move(work), [this](ActionOutcome<Patient360Data> outcome) {
        // A failed load keeps the earlier data and widgets on screen and only reports the failure.
        if (!outcome.ok()) {
            showToast(this, outcome.failure->text, true);
            return;
        }
        data_ = std::move(*outcome.value);
        draw();
        // Emitted after draw(), so a listener finds the new widgets in place.
        emit loaded();
    });
}

void PatientFileDialog::draw() {
    if (!data_) return;
    // The body is built anew each time, so no pointer to one of its widgets may be kept across a
    // draw(). What must outlast it, such as the filter, is held in a member.
    clearLayout(body_);
    const CrmContext context = contextFor_();
    const Row& facts = data_->facts;
    title_->setText(trq("ملف المريض الشامل — ") + QString::fromStdString(facts.text("file_no") + " · " + facts.text("name")));
    const auto reloadIfSaved = [this](bool saved) {
        if (saved) reload();
    };

    auto* tiles = new QHBoxLayout;
    for (const PatientFileTile& tile : patientFileTiles(facts)) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("patientTile"));
        box->setFrameShape(QFrame::StyledPanel);
        auto* column = new QVBoxLayout(box);
        column->addWidget(new QLabel(trq(tile.label)));
        // The two characters are Unicode's first strong isolate and its closing mark. They keep a
        // value such as "9/10" from being reordered by the right-to-left text around it.
        auto* value = new QLabel(QChar(0x2068) + QString::fromStdString(tile.value) + QChar(0x2069));
        value->setObjectName(QStringLiteral("patientTileValue"));
        setTextTone(value, tile.red ? Tone::danger : Tone::normal, true);
        column->addWidget(value);
        if (!tile.second.empty()) {
            // Only the first word, with its space, goes through translation; the date after it is
            // added as it stands. With no space in the text, npos + 1 is 0, so the whole text
            // lands in the untranslated half.
            auto* second = new QLabel(trq(tile.second.substr(0, tile.second.find(' ') + 1)) +
                                      QString::fromStdString(tile.second.substr(tile.second.find(' ') + 1)));
            setTextTone(second, Tone::muted);
            column->addWidget(second);
        }
        tiles->addWidget(box);
    }
    body_->addLayout(tiles);

    const PatientFileChips chips = patientFileChips(facts);
    auto* chipHost = new QWidget;
    auto* flow = new FlowLayout(chipHost, 8, 8);
    auto* source = new QPushButton(QString::fromStdString(chips.source));
    source->setObjectName(QStringLiteral("patientSourceChip"));
    source->setEnabled(context.allowed("crm.pipeline"));
    // The handler reads data_ when clicked and does not capture the local facts reference, which
    // ends with this function.
    connect(source, &QPushButton::clicked, this, [this, reloadIfSaved] {
        openReferralDialog(this, contextFor_, patientId_, data_->facts, data_->sources, reloadIfSaved);
    });
    flow->addWidget(source);
    auto* consent = new QCheckBox(trq(chips.consents ? "يقبل الرسائل التسويقية" : "سحب موافقته على الرسائل"));
    consent->setObjectName(QStringLiteral("patientConsent"));
    // Set before the signal is connected; otherwise showing the stored state would itself count as
    // a change and write the consent.
    consent->setChecked(chips.consents);
    consent->setEnabled(context.allowed("crm.campaigns"));
    connect(consent, &QCheckBox::toggled, this, [this](bool on) {
        // The callback reloads whatever flag it is given, so the box ends up showing the stored
        // consent and not merely the click.
        runActionWithToast(this, [context = contextFor_(), id = patientId_, on] { setPatientMarketingConsent(context, id, on); }, {},
                           [this](bool) { reload(); });
    });
    flow->addWidget(consent);
    // This chip follows refusesMarketing from the load, not chips.consents, which drives the box
    // above.
    if (data_->refusesMarketing) {
        auto* out = new QLabel(trq(std::string(kContactFileOptedOut)));
        out->setObjectName(QStringLiteral("patientOptedOut"));
        setChipTone(out, Tone::warning);
        flow->addWidget(out);
    }
    for (const std::string& tag : chips.tags) {
        auto* chip = new QLabel(QString::fromStdString(tag));
        setChipTone(chip, Tone::info);
        flow->addWidget(chip);
    }
    if (chips.openTasks > 0) {
        auto* tasks = new QLabel(trq("مهام مفتوحة ") + QString::number(chips.openTasks));
        setTextTone(tasks, Tone::warning, true);
        flow->addWidget(tasks);
    }
    if (chips.openComplaints > 0) {
        auto* complaints = new QLabel(trq("شكاوى مفتوحة ") + QString::number(chips.openComplaints));
        setTextTone(complaints, Tone::danger, true);
        flow->addWidget(complaints);
    }
    body_->addWidget(chipHost);

    // The action handlers capture a copy of this target, because they run long after draw() has
    // returned.
    const CrmDialogTarget target{.patientId = patientId_, .displayName = facts.text("name")};
    auto* actions = new QHBoxLayout;
    const auto addAction = [&](const char* name, const char* text, std::function<void()> onClick) {
        auto* button = new QPushButton(trq(text));
        button->setObjectName(QString::fromUtf8(name));
        connect(button, &QPushButton::clicked, this, std::move(onClick));
        actions->addWidget(button);
    };
    if (context.allowed("crm.tasks")) {
        addAction("patientLogContact", "تسجيل تواصل", [this, target, reloadIfSaved] {
            openLogContactDialog(this, contextFor_, target, reloadIfSaved);
        });
        addAction("patientNewTask", "مهمة", [this, target, reloadIfSaved] {
            openNewCrmTaskDialog(this, contextFor_, target, reloadIfSaved);
        });
    }
    if (context.allowed("crm.feedback"))
        addAction("patientRate", "تقييم", [this, target, reloadIfSaved] {
            openFeedbackDialog(this, contextFor_, std::nullopt, patientId_, target.displayName, reloadIfSaved);
        });
    if (context.allowed("crm.complaints"))
        addAction("patientComplaint", "شكوى", [this, target, reloadIfSaved] {
            openComplaintDialog(this, contextFor_, target, reloadIfSaved);
        });
    // Without a stored mobile there is nobody to write to, so the button is left out. The number
    // is copied into the handler.
    if (!facts.text("mobile").empty()) {
        addAction("patientWhatsApp", "واتساب", [this, mobile = facts.text("mobile")] {
            openCrmWhatsAppChat(this, contextFor_(), mobile);
        });
    }
    if (context.allowed("clinic.patients.edit") && crmPatientFormOpener()) {
        addAction("patientEditFile", "تعديل الملف", [this] {
            // The right is checked again at the click, since it may have changed after the button
            // was drawn. The opener's true answer means the form saved, and only then is the file
            // read again.
            if (!contextFor_().allowed("clinic.patients.edit")) return;
            if (crmPatientFormOpener()(this, contextFor_(), patientId_)) reload();
        });
    }
    actions->addStretch(1);
    auto* filter = new QComboBox;
    filter->setObjectName(QStringLiteral("patientTimelineFilter"));
    for (const auto& [code, label] : patientTimelineFilters()) {
        filter->addItem(trq(label), QString::fromStdString(code));
        // The box is new at each draw, so the current filter has to be selected again.
        if (code == filter_) filter->setCurrentIndex(filter->count() - 1);
    }
    // activated comes only from a choice by the user, so selecting an entry in code never leads
    // back into setFilter() and another draw.
    connect(filter, &QComboBox::activated, this, [this, filter] { setFilter(filter->currentData().toString().toStdString()); });
    actions->addWidget(filter);
    body_->addLayout(actions);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    // Filters a copy of the whole timeline, so going back to "all" needs no new load.
    const std::vector<TimelineEntry> shown = filterPatientTimeline(data_->timeline, filter_);
    if (shown.empty()) list->addWidget(new EmptyStateView("لا أحداث", "inbox"));
    for (const TimelineEntry& e : shown) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(patientTimelineIcon(e.kind), kCrmColour).pixmap(18, 18));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->addWidget(new QLabel(trq(e.title)));
        if (!e.detail.empty()) {
            auto* detail = new QLabel(QString::fromStdString(e.detail));
            detail->setWordWrap(true);
            // Caps a long detail at two lines plus a small margin: with a line spacing of 16 the
            // label is at most 36 pixels high.
            detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 4);
            setTextTone(detail, Tone::muted);
            texts->addWidget(detail);
        }
        row->addLayout(texts, 1);
        row->addWidget(new QLabel(QChar(0x2068) + QString::fromStdString(contactFileTimeText(e.at)) + QChar(0x2069)));
        list->addLayout(row);
    }
    list->addStretch(1);
    // The layout is already on the inner widget, as Qt asks before setWidget, and the scroll area
    // owns the widget from here on.
    scroll->setWidget(inner);
    body_->addWidget(scroll, 1);
}

}  // namespace tesvar
