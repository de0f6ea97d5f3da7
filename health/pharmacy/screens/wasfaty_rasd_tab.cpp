/*
 * Shows the open Wasfaty prescriptions and the pending track-and-trace events in one scrolling
 * list, and runs the actions offered on them. An action copies the context and its inputs into a
 * background task, raises running_ while it works, and calls reload() when the outcome arrives.
 * reload() replaces both lists and calls draw(), which rebuilds the rows and decides again which
 * buttons are offered. Link settings come from the session's store if one was set, otherwise from
 * the tab's own store, and are read anew for each fetch, confirmation, dispense and draw.
 */
#include "health/pharmacy/screens/wasfaty_rasd_tab.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "access/settings/settings_store.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/rasd_export.h"
#include "health/pharmacy/screens/dispense_dialog.h"
#include "health/pharmacy/screens/wasfaty_dialogs.h"
#include "health/pharmacy/wasfaty_service.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/kit_layout.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Keeps a visible placeholder for a missing code, so an empty serial reads "SN —" and not a bare
// label.
std::string rasdOrDash(const std::string& value) { return value.empty() ? "—" : value; }

}  // namespace

WasfatyRasdTab::WasfatyRasdTab(HealthContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
    // The default asks with a save dialog that starts in the documents folder with the suggested
    // name. An empty answer means the user cancelled and becomes nullopt, on which exportPending()
    // stops.
    askPath = [](QWidget* on, const std::string& name) -> std::optional<std::string> {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString chosen = QFileDialog::getSaveFileName(on, QString(), folder + "/" + qs(name));
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.toStdString();
    };
    // Settings and client are resolved when the dialog opens, not when the tab is built, so link
    // options or settings changed in the meantime take effect.
    openDispense = [this](const WasfatyPrescription& prescription) {
        const WasfatySettings settings = wasfatySettings();
        return openDispenseDialog(this, context_, prescription, WasfatyDispenseLink{settings, link.clientFor(settings), store()});
    };
    // The fallback store starts from the settings already in the context, so the tab can show and
    // save the link before setSettingsStore() is called, or without it. With no gateway there is
    // no fallback, and store() may return null.
    if (context_.gateway) {
        ownStore_ = std::make_shared<SettingsStore>(context_.gateway);
        ownStore_->replaceMap(context_.settings ? SettingsMap(context_.settings->begin(), context_.settings->end()) : SettingsMap{});
    }
    auto* layout = new QVBoxLayout(this);
    // The five header buttons are created once and kept as members, while the rows around them are
    // rebuilt. They are not put in a layout here; draw() places them each time.
    export_ = new QPushButton(kitIcon("layout-grid"), trq("تصدير لرصد"));
    export_->setObjectName(QStringLiteral("rasdExport"));
    connect(export_, &QPushButton::clicked, this, [this] { exportPending(); });
    fetch_ = new QPushButton(kitIcon("cloud-upload"), trq("جلب من وصفتي"));
    fetch_->setObjectName(QStringLiteral("wasfatyFetch"));
    connect(fetch_, &QPushButton::clicked, this, [this] { openFetchDialog(); });
    manual_ = new QPushButton(kitIcon("plus"), trq("وصفة من وصفتي"));
    manual_->setObjectName(QStringLiteral("wasfatyManual"));
    connect(manual_, &QPushButton::clicked, this, [this] { openManualDialog(); });
    settings_ = new QPushButton(kitIcon("settings"), QString());
    settings_->setObjectName(QStringLiteral("wasfatySettings"));
    settings_->setToolTip(trq("إعداد الربط مع وصفتي"));
    connect(settings_, &QPushButton::clicked, this, [this] { openSettingsDialog(); });
    refresh_ = new QPushButton(kitIcon("refresh"), QString());
    refresh_->setToolTip(trq("تحديث"));
    connect(refresh_, &QPushButton::clicked, this, [this] { reload(); });
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    // The first draw gives the tab its buttons and an empty list at once; the reload fills in the
    // rows when its background read ends.
    draw();
    reload();
}

// A redraw is enough here: the settings affect which buttons are offered, while the lists are read
// through the context and do not depend on this store.
void WasfatyRasdTab::setSettingsStore(SettingsStore* store) {
    store_ = store;
    draw();
}

// The session's store wins over the tab's own. The result is null when neither exists, so callers
// check it.
SettingsStore* WasfatyRasdTab::store() const { return store_ ? store_ : ownStore_.get(); }

// Falls back in order: the store's snapshot, the context's settings, an empty map. The result
// always passes through link.settingsOf(), so the link options apply whichever source was used.
WasfatySettings WasfatyRasdTab::wasfatySettings() const {
    if (SettingsStore* s = store()) {
        const SettingsSnapshot map = s->snapshot();
        return link.settingsOf(WasfatySettingsMap(map->begin(), map->end()));
    }
    return link.settingsOf(context_.settings ? WasfatySettingsMap(context_.settings->begin(), context_.settings->end())
                                             : WasfatySettingsMap{});
}

// The settings and the client are taken before the work starts and captured by it, so a settings
// change during the request does not affect it. The result is empty when nothing was stored, and
// then only the reload happens.
void WasfatyRasdTab::fetch(const std::string& number, const std::string& nationalId) {
    ++running_;
    const WasfatySettings settings = wasfatySettings();
    std::shared_ptr<const WasfatyClient> client = link.clientFor(settings);
    runWithFeedback(
        this,
        [context = context_, settings, client, number, nationalId] {
            return fetchWasfatyPrescription(context, settings, client, number, nationalId);
        },
        {}, std::function<void(std::optional<WasfatyPrescription>)>([this](std::optional<WasfatyPrescription> stored) {
            --running_;
            reload();
            // The fetched prescription is dispensed at once; closing the dialog without a dispense leaves it open.
            if (stored) dispense(*stored);
        }));
}

// The returned id is not used; the saved prescription appears through the reload.
void WasfatyRasdTab::saveManual(const WasfatyManualEntry& entry) {
    ++running_;
    runWithFeedback(
        this, [context = context_, entry] { return saveManualWasfatyPrescription(context, entry); }, "حُفظت الوصفة",
        std::function<void(std::optional<std::int64_t>)>([this](std::optional<std::int64_t>) {
            --running_;
            reload();
        }));
}

// The task also holds ownStore_, so when the target is the tab's own store it stays alive until
// the save ends, even if the tab is closed first. The reload then redraws the header, where the
// new settings may change the buttons offered.
void WasfatyRasdTab::saveLinkSettings(const WasfatySettingsMap& values) {
    ++running_;
    runWithFeedback(
        this,
        [context = context_, target = store(), own = ownStore_, values] { saveWasfatyLinkSettings(context, target, values); },
        "حُفظ إعداد وصفتي", std::function<void(bool)>([this](bool) {
            --running_;
            reload();
        }));
}

// Uses runInBackground() directly because a successful cancel shows no message. The bool result is
// not examined; the reloaded list shows what became of the row.
void WasfatyRasdTab::cancel(std::int64_t id) {
    ++running_;
    std::function<bool()> work = [context = context_, id] { return cancelWasfatyDispense(context, id); };
    runInBackground<bool>(this, std::move(work), [this](ActionOutcome<bool> outcome) {
        --running_;
        // No message of its own; a refusal is still told.
        if (outcome.failure) showToast(this, outcome.failure->text, true);
        reload();
    });
}

// Settings and client are fixed at the click, as in fetch(), and the success text is given to
// runWithFeedback() and not shown before the work is done.
void WasfatyRasdTab::confirm(std::int64_t id) {
    ++running_;
    const WasfatySettings settings = wasfatySettings();
    std::shared_ptr<const WasfatyClient> client = link.clientFor(settings);
    runWithFeedback(
        this,
        [context = context_, settings, client, id] { confirmWasfatyDispense(context, settings, client, id); },
        "أُكّد الصرف في وصفتي", std::function<void(bool)>([this](bool) {
            --running_;
            // Also after a refusal: the row then shows again as waiting.
            reload();
        }));
}

// Reloads only when the dialog reports a dispense; closing it without one changes nothing in the
// lists. An unset openDispense makes this do nothing.
void WasfatyRasdTab::dispense(const WasfatyPrescription& prescription) {
    if (openDispense && openDispense(prescription)) reload();
}

// open() returns at once, so the work hangs on the accepted signal. Reading the fields there is
// valid because closing deletes the dialog later, through the event loop. The returned pointer
// must not be kept after the dialog closes.
WasfatyFetchDialog* WasfatyRasdTab::openFetchDialog() {
    auto* dialog = new WasfatyFetchDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        fetch(dialog->numberField()->text().toStdString(), dialog->nationalIdField()->text().toStdString());
    });
    dialog->open();
    return dialog;
}

WasfatyManualDialog* WasfatyRasdTab::openManualDialog() {
    auto* dialog = new WasfatyManualDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { saveManual(dialog->entry()); });
    dialog->open();
    return dialog;
}

WasfatySettingsDialog* WasfatyRasdTab::openSettingsDialog() {
    SettingsStore* s = store();
    // With no store an empty map stands in, so the pointer can be dereferenced below without a
    // check.
    const SettingsSnapshot map = s ? s->snapshot() : std::make_shared<const SettingsMap>();
    auto* dialog = new WasfatySettingsDialog(WasfatySettingsMap(map->begin(), map->end()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { saveLinkSettings(dialog->values()); });
    dialog->open();
    return dialog;
}

// Both lists are read in one task and replaced together. On failure the old lists and rows stay as
// they are and only the message is shown, since outcome.value is not there to read.
void WasfatyRasdTab::reload() {
    ++running_;
    std::function<WasfatyRasdLists()> work = [context = context_] { return readWasfatyRasdLists(context); };
    runInBackground<WasfatyRasdLists>(this, std::move(work), [this](ActionOutcome<WasfatyRasdLists> outcome) {
        --running_;
        if (outcome.failure) return showToast(this, outcome.failure->text, true);
        prescriptions_ = std::move(outcome.value->prescriptions);
        pending_ = std::move(outcome.value->pending);
        draw();
    });
}

// Refuses to start while anything is running, since pending_ may be about to change. After an
// export the count goes from 1 to 0 and the reload takes it back to 1 at once, so another export
// waits until that read has ended.
void WasfatyRasdTab::exportPending() {
    if (pending_.empty() || running_ > 0) return;
    const std::optional<std::string> path = askPath(this, "rasd-" + context_.today() + ".xlsx");
    // A cancelled save writes and marks nothing.
    if (!path) return;
    ++running_;
    // The events are copied into the task, so a reload that replaces pending_ meanwhile cannot
    // change what this export writes and marks.
    std::function<std::size_t()> work = [context = context_, events = pending_, target = *path] {
        return exportPendingRasdEvents(context, events, target);
    };
    runInBackground<std::size_t>(this, std::move(work), [this](ActionOutcome<std::size_t> outcome) {
        --running_;
        if (outcome.failure)
            showToast(this, outcome.failure->text, true);
        else
            showToast(this, rasdExportToast(*outcome.value));
        reload();
    });
}

// Rebuilds the whole list from prescriptions_, pending_ and the current settings, and reads
// nothing from the database for the rows. It must run after either list changes, because the rows
// hold copies of the old values.
void WasfatyRasdTab::draw() {
    // The header buttons are re-parented into the list on every draw; keep them out of clearLayout.
    for (QPushButton* b : {export_, fetch_, manual_, settings_, refresh_}) b->setParent(this);
    clearLayout(rows_);
    const WasfatyTabOffer offer = wasfatyTabOffer(context_, wasfatySettings());
    auto* topWidget = new QWidget;
    auto* top = new QHBoxLayout(topWidget);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(kitLabel(LabelRole::strongValue, qs(tesvar::tr("وصفات وصفتي المفتوحة"))), 1);
    for (QPushButton* b : {fetch_, manual_, settings_, refresh_}) top->addWidget(b);
    // setParent() hides a widget, so after each move the visibility has to be set again, also for
    // the refresh button, which is always offered.
    fetch_->setVisible(offer.fetch);
    manual_->setVisible(offer.manual);
    settings_->setVisible(offer.settings);
    refresh_->setVisible(true);
    rows_->addWidget(topWidget);
    if (prescriptions_.empty()) rows_->addWidget(kitLabel(LabelRole::caption, qs(tesvar::tr("لا وصفات مفتوحة"))));
    for (const WasfatyPrescription& p : prescriptions_) {
        // Joins the drugs into one caption with the separator only between them: drug A with
        // quantity 2 and drug B with quantity 1 read "A ×2 · B ×1".
        std::string drugs;
        for (const WasfatyDrug& d : p.drugs) {
            if (!drugs.empty()) drugs += " · ";
            drugs += d.drug + " ×" + formatNumberTrimmed(d.qty);
        }
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* line = new QHBoxLayout(row);
        auto* texts = new QVBoxLayout;
        texts->addWidget(kitLabel(LabelRole::value, qs(p.extNo + " — " + p.patientName.value_or("") + " (" + p.idNo + ")")));
        texts->addWidget(kitLabel(LabelRole::caption, qs(drugs)));
        line->addLayout(texts, 1);
        // The status and the context's permissions decide the row's buttons. The confirmation can
        // be shown but disabled, so showing and enabling are separate answers.
        const WasfatyRowActions actions = wasfatyRowActions(context_, p.status);
        const std::int64_t id = p.id.value_or(0);
        if (actions.confirm) {
            auto* confirmButton = new QPushButton(kitIcon("cloud-upload"), trq("صُرفت — أكّد في وصفتي"));
            confirmButton->setObjectName(QStringLiteral("wasfatyConfirm"));
            confirmButton->setEnabled(actions.confirmEnabled);
            connect(confirmButton, &QPushButton::clicked, this, [this, id] { confirm(id); });
            line->addWidget(confirmButton);
        }
        if (actions.dispense) {
            auto* dispenseButton = new QPushButton(kitIcon("pill"), qs(tesvar::tr("pharmacy", "صرف")));
            dispenseButton->setObjectName(QStringLiteral("wasfatyDispense"));
            // The prescription is captured by value: p refers to an element of prescriptions_,
            // which a reload replaces while this button may still exist.
            connect(dispenseButton, &QPushButton::clicked, this, [this, p] { dispense(p); });
            line->addWidget(dispenseButton);
        }
        if (actions.cancel) {
            auto* cancelButton = new QPushButton(kitIcon("x"), QString());
            cancelButton->setObjectName(QStringLiteral("wasfatyCancel"));
            cancelButton->setToolTip(trq("إلغاء"));
            connect(cancelButton, &QPushButton::clicked, this, [this, id] { cancel(id); });
            line->addWidget(cancelButton);
        }
        rows_->addWidget(row);
    }
    auto* headingRow = new QWidget;
    auto* heading = new QHBoxLayout(headingRow);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->addWidget(kitLabel(LabelRole::strongValue, qs(tesvar::tr("حركات رصد بانتظار الرفع (") + std::to_string(pending_.size()) + ")")), 1);
    // With no pending events the button stays visible but disabled; exportPending() checks for the
    // empty list as well.
    export_->setEnabled(!pending_.empty());
    heading->addWidget(export_);
    export_->setVisible(true);
    rows_->addWidget(headingRow);
    rows_->addWidget(kitLabel(LabelRole::caption, qs(tesvar::tr("تُسجَّل الحركة عند مسح باركود العلبة في حوار الصرف. الإرسال الآلي لرصد يحتاج تسجيل المنشأة "
                                                "لدى هيئة الغذاء والدواء؛ إلى ذلك تُصدَّر الحركات وتُرفع في بوابة رصد."))));
    for (const RasdEventRow& e : pending_) {
        auto* row = new QFrame;
        row->setFrameShape(QFrame::StyledPanel);
        auto* texts = new QVBoxLayout(row);
        // An event without an item name is identified by its GTIN.
        texts->addWidget(kitLabel(LabelRole::value, qs(rasdEventCaption(e.event) + " · " + (e.itemName.empty() ? e.gtin : e.itemName))));
        auto* codes = kitLabel(LabelRole::caption, qs("GTIN " + rasdOrDash(e.gtin) + "  SN " + rasdOrDash(e.serial) + "  LOT " + rasdOrDash(e.batch) +
                                      "  EXP " + rasdOrDash(e.expiry)));
        // The codes are Latin text and digits; in a right-to-left interface they would otherwise
        // be reordered and aligned to the other side.
        codes->setLayoutDirection(Qt::LeftToRight);
        codes->setAlignment(Qt::AlignLeft);
        texts->addWidget(codes);
        rows_->addWidget(row);
    }
    // Takes up the spare height so that a short list stays at the top. It belongs to the cleared
    // layout, so each draw adds it again, last.
    rows_->addStretch();
}

}  // namespace tesvar
