/*
 * Shows the upload record of a period and lets the user upload waiting days, resend one day or
 * export the ledger file. Each action changes the shared UploadedDaysState on the interface
 * thread, redraws through rebuild(), and sends the slow part to a worker by runWithFeedback. The
 * callback stores the result and calls finish(), which redraws again. pending_ counts the runs
 * under way, and settled() is emitted when it falls to zero. The worker lambdas hold the state by
 * shared pointer and not the widget, so the state outlives a screen closed in the middle of a run.
 */
#include "tourism/screens/uploaded_days_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QStandardPaths>

#include <filesystem>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/text_helpers.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "tourism/ntmp/ntmp_triggers.h"
#include "tourism/screens/upload_colours.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {



// The order of the steps matters: reload() reads the date fields that buildBar() creates, and
// rebuild() looks up the bar's widgets by object name, so the bar must be in the layout before
// either runs.
UploadedDaysScreen::UploadedDaysScreen(std::shared_ptr<UploadedDaysState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    setObjectName(QStringLiteral("UploadedDaysScreen"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(8);
    // Only adds a notice. The bar, the list and the recount are set up all the same, so the record
    // of earlier uploads can still be read.
    if (!state_->enabled()) {
        auto* off = new HintNote("الرفع المالي لوزارة السياحة غير مفعّل — فعّله من إعدادات الشركة ← الرصد السياحي.",
                                 kSerialOpenColor, QStringLiteral("ⓘ"), this);
        off->setObjectName(QStringLiteral("disabledNote"));
        column_->addWidget(off);
    }
    column_->addWidget(buildBar());
    // The note does not exist yet, so this first body is appended after the bar and the note then
    // lands below it. Later calls insert at count() - 1: with the old body taken out, bar and note
    // make 2, so the new body goes to index 1, between them.
    rebuild();
    auto* note = new QLabel(trq("يُرفع قيد كل يوم بعد انتهائه. واليوم المحجوز لا يُعاد وحده: سببه قائم حتى يُصلَح — طابِق "
                                "الحساب الناقص أو صحّح القيد ثم اضغط «أعد المحجوز»."),
                            this);
    note->setObjectName(QStringLiteral("note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;font-size:12pt;background:rgba(91,102,114,0.05);padding:8px;"
                                       "border-radius:6px;")
                            .arg(kUploadGrey.name()));
    column_->addWidget(note);
    // The recount runs on a worker; the timer only starts it.
    timer_ = new QTimer(this);
    // In milliseconds: 5 * 60 * 1000 = 300000, five minutes.
    timer_->setInterval(5 * 60 * 1000);
    connect(timer_, &QTimer::timeout, this, [this] { recount(); });
    timer_->start();
    reload();
    recount();
}

UploadedDaysScreen::~UploadedDaysScreen() = default;

// Must be called once for each increment of pending_, whether or not the run gave a result;
// otherwise working() stays true and settled() is never emitted. The redraw comes before the
// signal, so a listener finds the widgets up to date.
void UploadedDaysScreen::finish() {
    --pending_;
    rebuild();
    if (pending_ == 0) emit settled();
}

// Takes the period from the fields as typed and loads its rows. The fields are read only here and
// in the export, so typing a date changes nothing until one of them is started.
void UploadedDaysScreen::reload() {
    state_->from = fromField_->text().toStdString();
    state_->to = toField_->text().toStdString();
    // Set before the redraw, so the old table gives way to the progress bar while the new period
    // loads.
    state_->loading = true;
    rebuild();
    ++pending_;
    auto state = state_;
    // The worker gets its own copies of the dates and does not read the state's from and to, which
    // another reload() may overwrite meanwhile.
    const std::string from = state_->from, to = state_->to;
    runWithFeedback(this, [state, from, to] { return state->load(from, to); }, {},
                    std::function<void(std::optional<Rows>)>([this](std::optional<Rows> rows) {
                        if (rows) {
                            state_->rows = std::move(*rows);
                            state_->loading = false;
                        }
                        finish();
                    }));
}

// Refreshes only the waiting figures. It does not set loading, so the table stays in view during
// the five-minute recount.
void UploadedDaysScreen::recount() {
    ++pending_;
    auto state = state_;
    runWithFeedback(this, [state] { return state->recount(); }, {},
                    std::function<void(std::optional<NtmpWaitingCount>)>([this](std::optional<NtmpWaitingCount> n) {
                        // Without a result the earlier count and reachability stay on display.
                        if (n) {
                            state_->waiting = n->waiting;
                            state_->reachable = n->reachable;
                        }
                        finish();
                    }));
}

// Serves both bar buttons: false uploads what waits, true takes the held days as well. The rights
// and busy are tested here too, not just through the buttons, because the method is public.
void UploadedDaysScreen::uploadWaiting(bool includeHeld) {
    if (!state_->maySend() || state_->busy) return;
    // The same flag blocks resendDay(), so an upload and a resend cannot be started side by side
    // from this screen.
    state_->busy = true;
    rebuild();
    ++pending_;
    auto state = state_;
    runWithFeedback(this, [state, includeHeld] { return state->upload(includeHeld); }, {},
                    std::function<void(std::optional<NtmpRunResult>)>([this](std::optional<NtmpRunResult> r) {
                        state_->busy = false;
                        if (r) {
                            showToast(this, ntmpRunToast(*r, [](const std::string& t) { return tesvar::tr(t); }), ntmpRunToastIsError(*r));
                            // Both calls raise pending_ before finish() lowers it: from 1 it goes
                            // to 3 and then to 2, so settled() waits for the new count and list
                            // instead of firing between the steps.
                            recount();
                            reload();
                        }
                        finish();
                    }));
}

void UploadedDaysScreen::resendDay(std::int64_t branchId, const std::string& day) {
    if (!state_->maySend() || state_->busy) return;
    const std::string question = "يُعاد بناء قيود يوم " + day + " ورفعها. وما وصل الوزارة من قبل تعرفه بمعرّفه فلا يتكرّر.";
    // Asked before busy is set, so a refusal leaves the state as it was. When confirmResend is
    // set, it answers in place of the dialog.
    const bool yes = confirmResend ? confirmResend(day) : confirmDialog(this, question, "إعادة رفع يوم", "ارفع");
    if (!yes) return;
    state_->busy = true;
    rebuild();
    ++pending_;
    auto state = state_;
    runWithFeedback(this, [state, branchId, day] { return state->resend(branchId, day); }, {},
                    std::function<void(std::optional<NtmpResendOutcome>)>([this, day](std::optional<NtmpResendOutcome> o) {
                        state_->busy = false;
                        // Both the wording and the error look depend on the day's status after the
                        // run as well as on the result itself.
                        if (o)
                            showToast(this, tesvar::tr(ntmpResendToast(o->result, day, o->statusAfter)),
                                      ntmpResendToastIsError(o->result, o->statusAfter));
                        reload();
                        finish();
                    }));
}

namespace {

// The dialog «تصدير ملف القيود»: the period, the facility when there is a choice, and the account numbering.
std::optional<LedgerExportRequest> askLedgerExportDialog(QWidget* parent, const LedgerExportChoices& choices,
                                                         const std::string& from, const std::string& to) {
    // Runs modally and returns the finished request, or nothing when the user cancels or closes
    // the window. The period is only displayed here; it was fixed by the caller.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ledgerExportDialog"));
    dialog.setWindowTitle(trq("تصدير ملف القيود"));
    dialog.setFixedWidth(440);
    auto* column = new QVBoxLayout(&dialog);
    auto* period = new QLabel(trq("الفترة") + QStringLiteral(": ") + qs(isolateLeftToRight(from)) + QStringLiteral(" — ") +
                                qs(isolateLeftToRight(to)));
    period->setStyleSheet(QStringLiteral("font-weight:600;"));
    column->addWidget(period);
    auto* note = new QLabel(trq("بصيغة «تصدير الدفتر العام» (CSV): قيدٌ لكل سطر بحسابه ومبلغه وإشارته D أو C."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:%1;").arg(kUploadGrey.name()));
    column->addWidget(note);
    // Filled with the defaults first, so accepting without touching the list exports the facility
    // that the choices proposed.
    LedgerExportRequest request{.branchId = choices.branchId, .from = from, .to = to,
                                .singleFacility = choices.singleFacility};
    if (choices.chooseCard()) {
        std::vector<DropdownField::Item> items;
        for (const LedgerExportCard& card : choices.cards)
            items.push_back({QVariant::fromValue<qlonglong>(card.branchId), qs(card.label)});
        // The callback writes into the local request by reference, which holds because exec()
        // below returns before the function does. With no proposed facility the list is given 0 as
        // its value, while request.branchId stays empty until something is picked.
        auto* cards = new DropdownField(std::move(items), QVariant::fromValue<qlonglong>(request.branchId.value_or(0)),
                                        [&request](std::optional<QVariant> v) {
                                            if (v) request.branchId = v->toLongLong();
                                        });
        column->addWidget(cards);
    }
    auto* numbers = new QCheckBox(trq("بأرقام دليل الوزارة (المطابقة) بدل رموز حساباتنا"));
    numbers->setObjectName(QStringLiteral("ministryNumbers"));
    // The ministry's numbers come from the account mapping, so without one the box cannot be
    // ticked and a line below tells the user why.
    numbers->setEnabled(choices.hasMapping);
    column->addWidget(numbers);
    if (!choices.hasMapping) {
        auto* none = new QLabel(trq("لا مطابقة بعد — طابِق الحسابات أولاً"));
        none->setStyleSheet(QStringLiteral("color:%1;font-size:11.5pt;").arg(kSerialOpenColor.name()));
        column->addWidget(none);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(trq("إلغاء"));
    auto* go = new QPushButton(trq("تصدير"));
    go->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(go, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    column->addLayout(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    request.ministryNumbers = numbers->isEnabled() && numbers->isChecked();
    return request;
}

}  // namespace

// Works in stages: a worker collects the choices, the dialog asks on the interface thread, a
// second worker run writes the file, and saveLedgerFile() puts it in its place. The dates are read
// and trimmed once at the start, so the dialog, the content and the file name agree even if the
// fields change meanwhile.
void UploadedDaysScreen::exportLedgerFile() {
    const std::string from(utf8::trim(fromField_->text().toStdString()));
    const std::string to(utf8::trim(toField_->text().toStdString()));
    ++pending_;
    auto state = state_;
    runWithFeedback(this, [state] { return state->ledgerExportChoices(); }, {},
                    std::function<void(std::optional<LedgerExportChoices>)>([this, from, to](std::optional<LedgerExportChoices> c) {
                        std::optional<LedgerExportRequest> request;
                        // Without choices nothing is asked, and the empty request ends the export.
                        // When askLedgerExport is set, it answers instead of the dialog.
                        if (c) request = askLedgerExport ? askLedgerExport(*c, from, to) : askLedgerExportDialog(this, *c, from, to);
                        if (request) {
                            // Raised before the outer finish(), so pending_ goes 1, 2, 1 and the
                            // screen counts as working between the two stages.
                            ++pending_;
                            auto state = state_;
                            runWithFeedback(this, [state, r = *request] { return state->exportLedger(r); }, {},
                                            std::function<void(std::optional<LedgerExportFile>)>(
                                                [this, from, to](std::optional<LedgerExportFile> file) {
                                                    if (file) saveLedgerFile(std::move(*file), from, to);
                                                    finish();
                                                }));
                        }
                        finish();
                    }));
}

// Takes over the export once it has been written. A refused result is reported before any question
// about where to save.
void UploadedDaysScreen::saveLedgerFile(LedgerExportFile file, const std::string& from, const std::string& to) {
    if (const auto refusal = ledgerExportRefusal(file.result)) {
        showToast(this, tesvar::tr(refusal->text), refusal->error);
        return;
    }
    const std::string name = ledgerExportFileName(from, to);
    // Stays empty when the user cancels, whether the answer comes from askSavePath or from the
    // file dialog, which returns an empty string then.
    std::optional<std::string> path;
    if (askSavePath) {
        path = askSavePath(this, name);
    } else {
        const QString chosen = QFileDialog::getSaveFileName(
            this, QString(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" + qs(name));
        if (!chosen.isEmpty()) path = chosen.toStdString();
    }
    if (!path) {
        // The export already exists at file.path, so a cancelled save has to delete it. The
        // error_code overload does not throw for a file system error, and a failed removal is
        // ignored.
        std::error_code ignored;
        std::filesystem::remove(file.path, ignored);
        return;
    }
    // The export's callback calls finish() right after this method returns; counting the placing
    // here first keeps settled() back until the file has reached its destination.
    ++pending_;
    auto state = state_;
    const std::string destination = *path;
    // Placing the file returns no value, so the callback gets a plain success flag instead of an
    // optional.
    runWithFeedback(this, [state, file, destination] { state->placeLedgerExport(file, destination); }, {},
                    std::function<void(bool)>([this, file, destination](bool ok) {
                        if (ok) {
                            const LedgerExportNotice notice = ledgerExportSaved(file.result, destination);
                            showToast(this, tesvar::tr(notice.text), notice.error);
                        }
                        finish();
                    }));
}

// Built once and kept across redraws, which is why the fields hold what was typed. The object
// names "upload", "retryHeld" and "waiting" are the handles by which rebuild() finds these
// widgets, so renaming one here means renaming it there.
QWidget* UploadedDaysScreen::buildBar() {
    auto* bar = new ActionBar;
    AppTextFieldOptions fromOptions;
    fromOptions.hint = "من تاريخ";
    fromField_ = new AppTextField(fromOptions);
    fromField_->setObjectName(QStringLiteral("from"));
    fromField_->setFixedWidth(130);
    // The fields start from the state's period; the constructor's first reload() reads it back
    // from them.
    fromField_->setText(qs(state_->from));
    bar->addWidget(fromField_);
    AppTextFieldOptions toOptions;
    toOptions.hint = "إلى تاريخ";
    toField_ = new AppTextField(toOptions);
    toField_->setObjectName(QStringLiteral("to"));
    toField_->setFixedWidth(130);
    toField_->setText(qs(state_->to));
    bar->addWidget(toField_);
    auto* show = new ActionBarButton(kitIcon("search"), "عرض", [this] { reload(); }, kUploadAccent);
    show->setObjectName(QStringLiteral("show"));
    bar->addWidget(show);
    // Decided once, when the screen is built. Without the right the two buttons do not exist, and
    // rebuild() skips them when its lookup finds nothing.
    if (state_->maySend()) {
        auto* upload = new ActionBarButton(kitIcon("cloud-upload"), "ارفع ما انتظر", [this] { uploadWaiting(false); }, kUploadAccent);
        upload->setObjectName(QStringLiteral("upload"));
        bar->addWidget(upload);
        auto* held = new ActionBarButton(kitIcon("arrow-back-up"), "أعد المحجوز", [this] { uploadWaiting(true); }, kUploadAccent);
        held->setObjectName(QStringLiteral("retryHeld"));
        bar->addWidget(held);
    }
    // Outside the permission block: the export is offered to users who may not upload too.
    auto* ledger = new ActionBarButton(kitIcon("file-spreadsheet"), "تصدير ملف القيود", [this] { exportLedgerFile(); },
                                       kUploadAccent);
    ledger->setObjectName(QStringLiteral("exportLedger"));
    bar->addWidget(ledger);
    bar->addStretch();
    auto* waiting = new QLabel;
    waiting->setObjectName(QStringLiteral("waiting"));
    bar->addWidget(waiting);
    return bar;
}

QWidget* UploadedDaysScreen::buildTable() {
    // The reading direction stands for the language here: left to right means English, and only
    // then is the stored hold reason translated.
    const bool english = QApplication::layoutDirection() == Qt::LeftToRight;
    const bool send = state_->maySend();
    std::vector<std::vector<QWidget*>> rows;
    for (const Row& r : state_->rows) {
        const std::string day = r.text("doc_date");
        const std::string status = r.text("status");
        const std::int64_t branch = r.integer("branch_id");
        const std::string branchName = r.text("branch_name");
        auto* label = uploadCell(trq(ntmpStatusLabel(status)),
                           QStringLiteral("font-weight:700;color:%1;").arg(uploadToneColour(ntmpStatusTone(status)).name()));
        // The branch is part of the name because several facilities can have a row for the same
        // day: branch 3 and day D give "status-3-D".
        label->setObjectName(QStringLiteral("status-%1-%2").arg(branch).arg(qs(day)));
        const std::string reason = r.text("hold_reason");
        auto* why = uploadCell(reason.empty() ? QStringLiteral("—") : qs(english ? translateToEnglish(reason) : reason),
                         QStringLiteral("font-size:11.5pt;"));
        why->setWordWrap(true);
        const std::string requestId = r.text("request_id");
        why->setToolTip(requestId.empty() ? trq("بلا بصمة طلب") : qs("X-Request-Id: " + requestId));
        // An empty widget fills the last column of rows without a button, so each row keeps eight
        // cells to match the eight headings and widths below.
        QWidget* action = new QWidget;
        // Days that are sent, empty or changed get no button; a day in another state can be
        // resent, provided the user may send.
        if (send && status != "sent" && status != "empty" && status != "changed") {
            auto* again = new QPushButton(trq("أعد الرفع"));
            again->setObjectName(QStringLiteral("resend-%1-%2").arg(branch).arg(qs(day)));
            again->setFlat(true);
            again->setEnabled(!state_->busy);
            // Branch and day are captured by value, since the row they were read from is replaced
            // by the next load.
            connect(again, &QPushButton::clicked, this, [this, branch, day] { resendDay(branch, day); });
            action = again;
        }
        rows.push_back({uploadCell(qs(day), QStringLiteral("font-weight:700;")),
                        uploadCell(branchName.empty() ? trq("المنشأة") : qs(branchName)),
                        uploadCell(QString::number(r.integer("lines"))), uploadCell(qs(formatAmount(r["total_debit"]))),
                        uploadCell(qs(formatAmount(r["total_credit"]))), label, why, action});
    }
    auto* table = new SimpleTable({"اليوم", "المنشأة", "السطور", "مدين", "دائن", "الحالة", "السبب أو رد الوزارة", ""},
                                  std::move(rows), kUploadAccent, {}, {95, 130, 60, 100, 100, 140, 420, 100});
    table->setObjectName(QStringLiteral("days"));
    return new SectionCard("سجل الرفع لوزارة السياحة", table, kUploadAccent);
}

// Draws the screen from the state again. It is called after each change of loading, busy, the rows
// or the count, and replaces the whole body instead of patching the table.
void UploadedDaysScreen::rebuild() {
    // The bar's enabled buttons and waiting text follow the state; the fields keep what was typed.
    for (auto* name : {"upload", "retryHeld"})
        if (auto* b = findChild<ActionBarButton*>(QString::fromLatin1(name))) b->setEnabled(!state_->busy);
    if (auto* waiting = findChild<QLabel*>(QStringLiteral("waiting"))) {
        waiting->setText(trq(ntmpWaitingText(state_->waiting, state_->reachable)));
        // With nothing waiting the text is green, even if the ministry cannot be reached. With 3
        // waiting it is amber when reachable and red when not.
        const QColor colour = state_->waiting <= 0 ? kToastSuccessColor : state_->reachable ? kSerialOpenColor : kToastErrorColor;
        waiting->setStyleSheet(QStringLiteral("font-weight:700;font-size:12.5pt;color:%1;padding:0 6px;").arg(colour.name()));
    }
    if (body_) {
        // A click on a row's resend button leads here through resendDay(), so the old body must
        // outlive the running handler: deleteLater() frees it from the event loop, and hide()
        // takes it off the screen until then.
        column_->removeWidget(body_);
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* inner = new QVBoxLayout(body_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    // While an upload runs without a load, the bar appears above the table, which stays visible
    // with its resend buttons disabled.
    if (state_->loading || state_->busy) {
        auto* progress = new QProgressBar(body_);
        progress->setObjectName(QStringLiteral("progress"));
        // An equal minimum and maximum of 0 makes Qt show a moving busy indicator instead of a
        // percentage.
        progress->setRange(0, 0);
        progress->setFixedHeight(2);
        progress->setTextVisible(false);
        inner->addWidget(progress);
    }
    // The empty message waits until loading has ended, so a period still being fetched is not
    // reported as having no record.
    if (!state_->loading && state_->rows.empty()) {
        auto* empty = new EmptyStateView("لا سجل رفع في هذه المدة", "inbox", body_);
        empty->setObjectName(QStringLiteral("emptyView"));
        inner->addWidget(empty, 1);
    } else if (!state_->loading) {
        auto* scroll = new QScrollArea(body_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(buildTable());
        inner->addWidget(scroll, 1);
    } else {
        inner->addStretch(1);
    }
    // The body sits between the bar and the note.
    column_->insertWidget(column_->count() >= 2 && findChild<QLabel*>(QStringLiteral("note")) ? column_->count() - 1
                                                                                                 : column_->count(),
                          body_, 1);
}

}  // namespace tesvar
