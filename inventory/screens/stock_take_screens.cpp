/*
 * Shows the list of stock-take sessions, the screen of one session and a modal table for reports.
 * Both screens are views over a state object: an action calls the state, shows and clears its
 * toast, then calls refresh(), which empties host_ and builds the widgets again. Questions, file
 * choices, printing and the opening of a session go through replaceable callbacks, several of them
 * with a built-in dialog to fall back on. In a session the typed counts and costs live in the
 * state until they are saved. A count file is read on a worker while the rest of that screen is
 * disabled.
 */
#include "inventory/screens/stock_take_screens.h"
#include "inventory/stocktake/count_file.h"

#include <filesystem>

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/state/colors.h"
#include "ui/widgets/toolbars.h"
#include "inventory/screens/stock_count_dialogs.h"

namespace tesvar {

namespace {

const QColor kStockTakeGrey(0x75, 0x75, 0x75);

// The button is both sender and context of the connection, so the callback goes away with it. An
// empty `onClick` is not connected, since calling an empty std::function throws.
QPushButton* smallButton(const std::string& label, QColor colour, bool enabled, std::function<void()> onClick) {
    auto* b = new QPushButton(trq(label));
    b->setStyleSheet(QStringLiteral("color: %1; padding: 2px 8px;").arg(colour.name()));
    b->setEnabled(enabled);
    if (onClick) QObject::connect(b, &QPushButton::clicked, b, std::move(onClick));
    return b;
}

}  // namespace

// Builds the whole table before exec() and returns only when the dialog is closed, so `report` may
// be a local of the caller.
void showStockTakeReport(QWidget* context, const StockTakeReport& report, QColor accent) {
    QDialog dialog(context);
    dialog.setWindowTitle(trq(report.title));
    dialog.resize(820, 520);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(kitLabel(LabelRole::boldRowText, qs(tesvar::tr(report.title)), accent));
    layout->addWidget(kitLabel(LabelRole::rowText, qs(report.subtitle)));
    for (const auto& [label, value] : report.summary)
        layout->addWidget(kitLabel(LabelRole::rowText, qs(tesvar::tr(label) + ": " + value)));
    std::vector<std::vector<QWidget*>> rows;
    for (const auto& r : report.rows) {
        std::vector<QWidget*> row;
        for (const auto& text : r) row.push_back(kitLabel(LabelRole::rowText, qs(text)));
        rows.push_back(std::move(row));
    }
    // The totals, when present, become one more row at the end, bold and with their texts
    // translated. The ordinary rows above are shown exactly as the report gives them.
    if (report.totals) {
        std::vector<QWidget*> row;
        for (const auto& text : *report.totals) row.push_back(kitLabel(LabelRole::boldRowText, qs(tesvar::tr(text))));
        rows.push_back(std::move(row));
    }
    layout->addWidget(new WeightedTable(report.columns, std::move(rows), accent, {},
                                        std::vector<int>(report.columns.size(), 1)), 1);
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إغلاق", "طباعة");
    layout->addLayout(buttons.layout);
    dialog.exec();
}

// ---- The sessions list ----

StockTakeSessionsScreen::StockTakeSessionsScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                                 std::optional<std::int64_t> userId, QColor accent, QWidget* parent)
    : QWidget(parent), state_(gateway, context, userId), gateway_(gateway), context_(context), userId_(userId), accent_(accent) {
    host_ = new QVBoxLayout(this);
    confirm = [this](const std::string& m, const std::string& t, const std::string& ok) {
        return confirmDialog(this, m, t, ok, ButtonRole::destructive);
    };
    refresh();
    // The first refresh() draws the screen before the data is there, with the busy bar as long as
    // loading() holds. The reading itself waits for the event loop, so the gateway does not hold
    // up construction. With `this` as context, the call is dropped if the screen is deleted first.
    QMetaObject::invokeMethod(this, [this] {
        state_.reload();
        showToastOfState();
        refresh();
    }, Qt::QueuedConnection);
}

// Reads the list again whenever the screen is shown, so what was done inside a session appears on
// return. While loading() still holds, the queued call from the constructor does the reading and
// this event leaves it alone.
void StockTakeSessionsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (state_.loading()) return;
    state_.reload();
    showToastOfState();
    refresh();
}

// Clearing right after showing keeps an old message from coming up again after the next action.
// Call it after each step on the state that can leave a message.
void StockTakeSessionsScreen::showToastOfState() {
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    state_.clearToast();
}

// The list is rebuilt before openSession runs, so it already reflects the new session when that
// handler takes over. Without an opened session only the toast and the refresh happen.
void StockTakeSessionsScreen::startNew(std::int64_t choice, const std::string& notes) {
    const auto opened = state_.startNewStockTake(choice, notes);
    showToastOfState();
    refresh();
    if (opened && openSession) openSession(*opened);
}

// A refusal returns before the state is touched, and an unset `confirm` skips the question. The
// outcome, good or bad, reaches the user only through the toast.
void StockTakeSessionsScreen::closeTake(const StockTake& take) {
    if (confirm && !confirm(state_.closeQuestion(take), StockTakeSessionsState::closeTitle(take), "إغلاق وترحيل")) return;
    state_.closeTake(take.id);
    showToastOfState();
    refresh();
}

void StockTakeSessionsScreen::deleteTake(const StockTake& take) {
    if (confirm && !confirm(StockTakeSessionsState::deleteQuestion(take), "حذف", "حذف")) return;
    state_.deleteTake(take.id);
    showToastOfState();
    refresh();
}

// `direction` is 0 for the whole report, 1 for the surplus and -1 for the shortage, as the row
// buttons pass it. The toast comes before the null check so that the reason for a missing report
// is still seen.
void StockTakeSessionsScreen::printTakeReport(const StockTake& take, int direction) {
    const auto report = state_.report(take, direction);
    showToastOfState();
    if (!report) return;
    if (printReport) printReport(*report);
    else showStockTakeReport(this, *report, accent_);
}

void StockTakeSessionsScreen::askNew() {
    QDialog dialog(this);
    dialog.setWindowTitle(trq("فتح جلسة جرد"));
    auto* form = new QVBoxLayout(&dialog);
    std::vector<DropdownField::Item> items;
    for (const auto& [name, id] : state_.warehouseChoices())
        items.push_back({QVariant(static_cast<qlonglong>(id)), qs(tesvar::tr(name))});
    // Preselects the first entry whose id is not 0: with ids 0, 4 and 7 that is 4. If 0 is the
    // only id, the choice starts empty and the user has to pick the entry himself.
    std::optional<std::int64_t> choice;
    for (const auto& [name, id] : state_.warehouseChoices())
        if (id != 0) {
            choice = id;
            break;
        }
    // The callback writes to the local `choice` by reference. That holds because exec() below
    // blocks inside this function while the field is in use.
    auto* warehouse = new DropdownField(items, choice ? std::optional<QVariant>(QVariant(static_cast<qlonglong>(*choice))) : std::nullopt,
                                        [&choice](std::optional<QVariant> v) {
                                            choice = v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt;
                                        });
    form->addWidget(new LabeledField("المستودع", warehouse, 90,
                                     "مستودعٌ بعينه، أو «كل المستودعات» فتُفتح جلسةٌ لكلّ مستودع — يُعدّ كلٌّ في مكانه ويُسوّى رصيدُه فيه"));
    auto* notes = new AppTextField;
    form->addWidget(new LabeledField("ملاحظات", notes, 90));
    const DialogButtonRow buttons = dialogButtonRow(&dialog, "إلغاء الأمر", "فتح");
    form->addLayout(buttons.layout);
    // Confirming without a chosen warehouse ends like cancelling: no session is opened.
    if (dialog.exec() != QDialog::Accepted || !choice) return;
    startNew(*choice, notes->text().toStdString());
}

// Rebuilds the whole screen from state_. No widget made here is kept in a member, so anything that
// has to survive a rebuild must be in the state.
void StockTakeSessionsScreen::refresh() {
    clearLayout(host_);
    if (state_.loading()) {
        auto* progress = new QProgressBar;
        // A range from 0 to 0 makes Qt draw an endless busy bar, as there is no progress to
        // measure.
        progress->setRange(0, 0);
        host_->addWidget(progress);
        host_->addStretch();
        return;
    }
    auto* bar = new ActionBar;
    bar->addWidget(new ActionBarButton(kitIcon("plus", accent_), "جلسة جرد جديدة", [this] { askNew(); }, accent_, state_.canOpen()));
    bar->addWidget(new ActionBarButton(kitIcon("refresh", accent_), "تحديث", [this] {
        state_.reload();
        showToastOfState();
        refresh();
    }, accent_));
    if (state_.showsValue())
        bar->addWidget(new ActionBarButton(QIcon(), "قيمة المخزون", [this] {
            // Queued, so that the report, whose dialog blocks, starts after the click has been
            // handled and not inside it.
            QMetaObject::invokeMethod(this, [this] {
                const auto report = state_.valueReport();
                showToastOfState();
                if (!report) return;
                if (printReport) printReport(*report);
                else showStockTakeReport(this, *report, accent_);
            }, Qt::QueuedConnection);
        }, accent_));
    // The quick count of one warehouse without a session; it settles at once, so it needs the closing right.
    if (state_.canClose())
        bar->addWidget(new ActionBarButton(kitIcon("check", accent_), "الجرد الفعلي", [this] {
            QMetaObject::invokeMethod(this, [this] {
                PhysicalCountDialog dialog(gateway_, context_, userId_, accent_, this);
                // The dialog works on a state of its own over the same gateway, so this list does
                // not learn of a settlement by itself. It reloads only when the dialog was
                // accepted, that is, after one was carried out.
                if (dialog.exec() == QDialog::Accepted) {
                    state_.reload();
                    refresh();
                }
            }, Qt::QueuedConnection);
        }, accent_));
    bar->addStretch();
    bar->addWidget(kitLabel(LabelRole::rowText, qs(tesvar::tr(state_.countText())), kStockTakeGrey));
    host_->addWidget(bar);
    host_->addWidget(new HintNote("الجرد جلسة تُفتح وتُعدّ على مهل ثم تُغلق. لا يتغيّر المخزون ولا يُقيَّد شيء قبل الإغلاق — فراجع "
                                  "التقارير أولاً، وما لم يُعدّ يبقى رصيده كما هو.",
                                  accent_));
    QWidget* body;
    if (state_.takes().empty()) {
        body = new EmptyStateView("لا جلسات — افتح جلسة جرد جديدة");
    } else {
        std::vector<std::vector<QWidget*>> rows;
        for (const StockTake& t : state_.takes()) {
            auto* buttons = new QWidget;
            auto* flow = new FlowLayout(buttons);
            flow->addWidget(smallButton("جرد", kPaidMarkColor, state_.canOpen(), [this, id = t.id] {
                if (openSession) openSession(id);
            }));
            // These lambdas hold a copy of the take. A pointer or reference into state_.takes()
            // could dangle once the list is read again.
            flow->addWidget(smallButton("تقرير", accent_, true, [this, t] { printTakeReport(t, 0); }));
            flow->addWidget(smallButton("زيادة", kPaidMarkColor, true, [this, t] { printTakeReport(t, 1); }));
            flow->addWidget(smallButton("عجز", kRemoveMarkColor, true, [this, t] { printTakeReport(t, -1); }));
            // The take decides whether the button is there at all; the user's right in canClose()
            // only decides whether it can be pressed. Deleting works the same way with canOpen().
            if (state_.rowHasClose(t))
                flow->addWidget(smallButton("غلق", kRemoveMarkColor, state_.canClose(), [this, t] {
                    // Closing asks a modal question and then rebuilds the table this button sits
                    // in, so it is put off until the click handler has returned.
                    QMetaObject::invokeMethod(this, [this, t] { closeTake(t); }, Qt::QueuedConnection);
                }));
            if (state_.rowHasDelete(t))
                flow->addWidget(smallButton("حذف", kRemoveMarkColor, state_.canOpen(), [this, t] {
                    QMetaObject::invokeMethod(this, [this, t] { deleteTake(t); }, Qt::QueuedConnection);
                }));
            // The second line shows the progress: 3 counted of 20 lines reads "3 / 20 مجرود".
            auto* where = new QLabel(qs(tesvar::tr(t.warehouseName) + "\n" +
                                        tesvar::tr(std::to_string(t.countedCount) + " / " + std::to_string(t.lineCount) + " مجرود")));
            rows.push_back({kitLabel(LabelRole::boldRowText, qs(t.docNo)), kitLabel(LabelRole::rowText, qs(t.startDate)),
                            kitLabel(LabelRole::rowText, qs(t.endDate && !t.endDate->empty() ? *t.endDate : "—")),
                            kitLabel(LabelRole::boldRowText, qs(tesvar::tr(t.isOpen() ? "مفتوح" : "مغلق")),
                                     t.isOpen() ? kPaidMarkColor : kStockTakeGrey),
                            where, buttons});
        }
        // Headers, weights and the cells pushed in the loop above go together by position. A new
        // column needs an entry in all three.
        auto* table = new WeightedTable({"الرقم", "من", "إلى", "الحالة", "المستودع", "الإجراءات"}, std::move(rows), accent_, {},
                                        {10, 10, 10, 8, 22, 30});
        table->setObjectName(QStringLiteral("takes"));
        body = table;
    }
    host_->addWidget(new SectionCard("جلسات الجرد", body, accent_), 1);
}

// ---- One session ----

StockTakeSessionScreen::StockTakeSessionScreen(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                               std::optional<std::int64_t> userId, std::int64_t takeId, QColor accent,
                                               QWidget* parent)
    : QWidget(parent), state_(std::move(gateway), std::move(context), userId, takeId), accent_(accent) {
    host_ = new QVBoxLayout(this);
    confirm = [this](const std::string& m, const std::string& t, const std::string& ok) {
        return confirmDialog(this, m, t, ok, ButtonRole::destructive);
    };
    // The patterns are joined with blanks inside brackets, the form Qt expects of a file filter:
    // "*.a" and "*.b" become "name (*.a *.b)". An empty path from the dialog means cancelled.
    askCountFile = [this]() -> std::optional<std::string> {
        QStringList patterns;
        for (const std::string& p : countFileDialogPatterns()) patterns << QString::fromStdString(p);
        const QString path = QFileDialog::getOpenFileName(this, trq("استيراد ملف الجهاز أو Excel"), {},
                                                          trq("ملف جهاز الباركود أو Excel") + QStringLiteral(" (") +
                                                              patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    };
    // Loaded at once and not queued as in the sessions list, so the first refresh() already knows
    // whether the take exists and is open.
    state_.load();
    showToastOfState();
    refresh();
}

StockTakeSessionScreen::~StockTakeSessionScreen() {
    // Counts typed but not yet saved are kept when the screen is left.
    if (state_.unsaved()) state_.saveAllCounts(true);
}

// Returns true when the screen may be left. It saves first and asks only if a save is refused.
// When the costs are refused, the counts are not tried at all, so the lines are not read again and
// the refused cost is still there to correct.
bool StockTakeSessionScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    // The costs first: saving the counts reads the lines again, and with them the stored costs.
    const bool costsSaved = state_.saveTypedCosts();
    if (costsSaved && (!state_.hasUnsavedCounts() || state_.saveAllCounts(true))) return true;
    // The refusal («اكتب رقماً», or the write's own error) shows beside the question, the field marked.
    showToastOfState();
    refresh();
    // The answer is passed on as it is; true means leaving in spite of the refusal.
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion, "اتركها");
}

void StockTakeSessionScreen::showToastOfState() {
    if (const auto& t = state_.toast()) showToast(this, t->text, t->error);
    state_.clearToast();
}

// scan() returns items only when the code fits more than one, and then the user is told to pick.
// The refresh at the end replaces the scan field by an empty one with autofocus, ready for the
// next barcode.
void StockTakeSessionScreen::submitScan(const std::string& text) {
    std::vector<Item> several = state_.scan(text);
    if (!several.empty()) showToast(this, "الرمز «" + text + "» لأكثر من صنف — اختر المقصود", true);
    showToastOfState();
    refresh();
}

// Runs in stages: choose the file, let the state prepare, read and match on a worker, then hand
// the result to offerCountFileImport(). importing_ is set only around the worker, and it keeps a
// second import from starting.
void StockTakeSessionScreen::importCountFile() {
    if (importing_) return;
    const std::optional<std::string> path = askCountFile ? askCountFile() : std::nullopt;
    // Checked a second time because the file dialog runs its own event loop, in which another
    // import may have begun since the first check.
    if (!path || importing_) return;
    if (!state_.prepareCountFileRead()) {
        showToastOfState();
        refresh();
        return;
    }
    // A workbook is unpacked and its codes matched on a worker; the screen is busy until it is back.
    importing_ = true;
    refresh();
    using Read = StockTakeSessionState::CountFileRead;
    // The reader is fetched from the state here, before the worker starts, and the path is copied.
    // The worker's lambda itself captures no `this`; the screen is touched again only in the
    // second lambda.
    runInBackground<Read>(
        this,
        [reader = state_.countFileReader(), path = *path]() -> Read {
            // A file that does not exist has size 0, so it passes the size check and is reported
            // by the failed open.
            QFile file(QString::fromStdString(path));
            // The size is checked before anything is read: a file from outside is never loaded whole when too large.
            if (file.size() > static_cast<qint64>(kMaxCountFileBytes)) return {std::nullopt, StateToast{std::string(kCountFileTooLarge), true}};
            if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, StateToast{"تعذّرت قراءة الملف", true}};
            // Reads at most one byte past the limit. A file that grew after the size check is
            // therefore not loaded whole either, and its data is still recognizably longer than
            // allowed.
            const QByteArray bytes = file.read(static_cast<qint64>(kMaxCountFileBytes) + 1);
            const std::string name = std::filesystem::path(path).filename().string();
            // The view points into `bytes`, which ends with this lambda, so the reader must not
            // keep it in its result.
            return reader(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        },
        [this](ActionOutcome<Read> outcome) {
            // Reset before either branch, because the refresh() that follows goes by it; left set,
            // the screen would stay disabled.
            importing_ = false;
            if (!outcome.ok()) {
                showToast(this, outcome.failure->text, true);
                refresh();
                return;
            }
            // The value exists only when ok() held, hence the early return above. The state takes
            // the result over first and may still turn it down, which arrives as an empty import.
            offerCountFileImport(state_.takeCountFileRead(std::move(*outcome.value)));
        });
}

// An empty `read` means there is nothing to offer; the toast shown first gives the reason, if the
// state left one. The import changes counts only after the user has chosen how it is to be
// applied.
void StockTakeSessionScreen::offerCountFileImport(const std::optional<CountFileImport>& read) {
    showToastOfState();
    if (!read) {
        refresh();
        return;
    }
    // Holds its own copy of the import. It is called while the summary dialog is still open, so
    // the report may appear on top of it.
    const auto printUnknown = [this, read] {
        if (const auto report = state_.unknownCodesReport(*read)) {
            if (printReport) printReport(*report);
            else showStockTakeReport(this, *report, accent_);
        }
    };
    const std::optional<bool> replace = askImport ? askImport(*read) : askCountFileImport(this, *read, accent_, printUnknown);
    // Tests for a cancelled dialog, not for the value false. Choosing "add" gives an optional that
    // holds false, which goes on to applyCountFileImport().
    if (!replace) {
        refresh();
        return;
    }
    state_.applyCountFileImport(*read, *replace);
    showToastOfState();
    refresh();
}

// Gets the list from the state, lets the user choose, then acts. Closing the dialog gives none,
// and then only the refresh remains.
void StockTakeSessionScreen::showUncountedItems() {
    const std::optional<UncountedItems> items = state_.uncountedItems();
    showToastOfState();
    if (!items) {
        refresh();
        return;
    }
    UncountedAnswer answer = UncountedAnswer::none;
    if (askUncounted) {
        answer = askUncounted(*items);
    } else {
        UncountedItemsDialog dialog(*items, accent_, this);
        dialog.exec();
        answer = dialog.answer();
    }
    // Adding hands no list over and leaves it to the state to find the items, while printing uses
    // the very list that was shown.
    if (answer == UncountedAnswer::add) {
        state_.addUncountedItems();
        showToastOfState();
    } else if (answer == UncountedAnswer::print) {
        if (const auto report = state_.uncountedReport(*items)) {
            if (printReport) printReport(*report);
            else showStockTakeReport(this, *report, accent_);
        }
    }
    refresh();
}

void StockTakeSessionScreen::saveCountTemplate() {
    const auto rows = state_.countTemplateRows();
    // The lambda is called on the spot, so both branches give an optional path. The save dialog
    // opens only when askTemplatePath is not set.
    const std::optional<std::string> path = askTemplatePath ? askTemplatePath() : [this]() -> std::optional<std::string> {
        const QString p = QFileDialog::getSaveFileName(this, trq("تنزيل ملف Excel المثال"),
                                                       trq("نموذج استيراد الجرد") + QStringLiteral(".xlsx"),
                                                       QStringLiteral("Excel (*.xlsx)"));
        if (p.isEmpty()) return std::nullopt;
        return p.toStdString();
    }();
    if (!path) return;
    // writeCountTemplate() throws when the file cannot be written, for instance into a folder
    // without write access. It is caught here because an exception must not escape into Qt's event
    // loop.
    try {
        writeCountTemplate(*path, rows);
        showToast(this, "حُفظ ملف المثال: " + *path + " — اكتب الكمية المجرودة في عمودها ثمّ استورده");
    } catch (const std::exception& e) {
        showToast(this, errorText(e), true);
    }
}

// The screen is brought up to date before the report is shown, because the built-in report dialog
// blocks until it is closed.
void StockTakeSessionScreen::printCountedReport() {
    const auto report = state_.countedReport();
    showToastOfState();
    refresh();
    if (!report) return;
    if (printReport) printReport(*report);
    else showStockTakeReport(this, *report, accent_);
}

// The counts are saved first, so the number of uncounted items in the question includes what was
// just typed. A refused save stops the closing, and the refresh marks the fields at fault.
void StockTakeSessionScreen::closeTake() {
    if (!state_.saveAllCounts(true)) {
        showToastOfState();
        refresh();
        return;
    }
    // A reference into state_, fetched after the save and used only up to the question. It must
    // not be used after state_.closeTake(), which may change or replace the take.
    const auto& take = state_.take();
    if (!take) return;
    if (confirm && !confirm(closeQuestionText(state_.uncountedCount()), "إغلاق الجرد " + take->docNo, "إغلاق وترحيل")) return;
    state_.closeTake();
    showToastOfState();
    refresh();
}

// Rebuilds the whole screen from state_. Typing a count or a cost does not come here, since
// onChanged only stores the text; so a field survives while it is edited, and its text comes back
// from the state at the next rebuild.
void StockTakeSessionScreen::refresh() {
    clearLayout(host_);
    if (!state_.take()) {
        host_->addWidget(new EmptyStateView(std::string(kTakeMissing)));
        return;
    }
    host_->addWidget(kitLabel(LabelRole::boldRowText, qs(tesvar::tr(state_.title())), accent_));
    if (importing_) {
        // While a file is read nothing else may change the counts it is matched against.
        auto* progress = new QProgressBar;
        // The loop at the end of this method finds the bar by this name and leaves it enabled, so
        // the two strings must stay the same.
        progress->setObjectName(QStringLiteral("import-busy"));
        progress->setRange(0, 0);
        progress->setFormat(trq("يُقرأ الملف…"));
        progress->setTextVisible(true);
        host_->addWidget(progress);
    }
    const bool open = state_.isOpen();
    auto* scan = new AppTextField(AppTextFieldOptions{
        .hint = "اسم المنتج أو الباركود…",
        .enabled = open,
        .onSubmitted = [this](const QString& t) {
            const std::string text = t.toStdString();
            // The text is copied and the scan put off, because submitScan() ends in refresh(),
            // which removes the very field whose signal is being handled.
            QMetaObject::invokeMethod(this, [this, text] { submitScan(text); }, Qt::QueuedConnection);
        },
        .autofocus = true});
    scan->setObjectName(QStringLiteral("scan"));
    host_->addWidget(new LabeledField("ابحث عن منتج", scan, 90,
                                      "اكتب الاسم أو الرمز، أو امسح الباركود. المسح المتكرّر للصنف نفسه يزيد العدد واحداً."));
    std::int64_t counted = 0;
    // A line counts as soon as countedQty holds a value, even 0: the values 5, 0 and none give 2.
    for (const auto& l : state_.lines()) counted += l.countedQty ? 1 : 0;
    auto* stats = new QWidget;
    auto* statsRow = new QHBoxLayout(stats);
    statsRow->addWidget(kitLabel(LabelRole::boldRowText, qs(tesvar::tr("المجرود: " + std::to_string(counted))), kPaidMarkColor));
    statsRow->addWidget(
        kitLabel(LabelRole::boldRowText, qs(tesvar::tr("غير المجرود: " + std::to_string(state_.uncountedCount()))), kRemoveMarkColor));
    statsRow->addStretch();
    host_->addWidget(stats);
    if (!open) host_->addWidget(new HintNote(std::string(StockTakeSessionState::kLockNote), kRemoveMarkColor, QStringLiteral("🔒")));

    auto* bar = new ActionBar;
    // `f` is both the position of the label and the value stored in state_.filter, so the labels
    // cannot be reordered on their own.
    for (int f = 0; f < 3; ++f) {
        static const char* const kFilters[] = {"الكل", "المجرود", "غير المجرود"};
        bar->addWidget(new ActionBarButton(QIcon(), kFilters[f], [this, f] {
            state_.filter = f;
            refresh();
        }, state_.filter == f ? accent_ : kStockTakeGrey));
    }
    bar->addWidget(new ActionBarButton(QIcon(), "تقرير الكميات المجرودة", [this] {
        QMetaObject::invokeMethod(this, [this] { printCountedReport(); }, Qt::QueuedConnection);
    }, accent_));
    bar->addWidget(new ActionBarButton(QIcon(), "تقرير المنتجات غير المجرودة", [this] {
        QMetaObject::invokeMethod(this, [this] { showUncountedItems(); }, Qt::QueuedConnection);
    }, accent_));
    bar->addWidget(new ActionBarButton(QIcon(), "تنزيل ملف Excel المثال", [this] {
        QMetaObject::invokeMethod(this, [this] { saveCountTemplate(); }, Qt::QueuedConnection);
    }, accent_));
    // A closed session keeps the filters, the reports and the template; whatever changes counts or
    // closes the take is left out.
    if (open) {
        bar->addWidget(new ActionBarButton(kitIcon("device-floppy", kPaidMarkColor), "حفظ جميع التعديلات", [this] {
            state_.saveAllCounts();
            showToastOfState();
            refresh();
        }, kPaidMarkColor));
        bar->addWidget(new ActionBarButton(QIcon(), "إدراج كل الأصناف", [this] {
            QMetaObject::invokeMethod(this, [this] {
                if (confirm && !confirm(std::string(StockTakeSessionState::kInsertAllQuestion), "إدراج كل أصناف المستودع", "إدراج"))
                    return;
                state_.insertAllItems();
                showToastOfState();
                refresh();
            }, Qt::QueuedConnection);
        }, accent_));
        bar->addWidget(new ActionBarButton(QIcon(), "تصفير غير المجرود", [this] {
            QMetaObject::invokeMethod(this, [this] {
                state_.saveAllCounts(true);
                const std::string since = state_.proposedSinceDate();
                // With a count below 1 the text is only a notice and nothing is zeroed; otherwise
                // it is the question. The same `since` goes to the preview and to zeroUncounted(),
                // so what is carried out is what was asked.
                const auto [preview, count] = state_.zeroPreview(since);
                if (count < 1) {
                    showToast(this, preview);
                    return;
                }
                if (confirm && !confirm(preview, "تصفير غير المجرود", "تصفير")) return;
                state_.zeroUncounted(since);
                showToastOfState();
                refresh();
            }, Qt::QueuedConnection);
        }, kRemoveMarkColor));
        bar->addWidget(new ActionBarButton(QIcon(), "استيراد ملف الجهاز أو Excel", [this] {
            QMetaObject::invokeMethod(this, [this] { importCountFile(); }, Qt::QueuedConnection);
        }, accent_));
        if (state_.canCloseTake())
            bar->addWidget(new ActionBarButton(kitIcon("check", kRemoveMarkColor), "إغلاق وترحيل", [this] {
                QMetaObject::invokeMethod(this, [this] { closeTake(); }, Qt::QueuedConnection);
            }, kRemoveMarkColor));
    }
    host_->addWidget(bar);

    const auto lines = state_.filteredLines();
    QWidget* body;
    if (lines.empty()) {
        body = new EmptyStateView(state_.emptyText());
    } else {
        std::vector<std::vector<QWidget*>> rows;
        int n = 0;
        for (const StockTakeLine* l : lines) {
            const std::int64_t id = l->id.value_or(0);
            QWidget* countCell;
            if (open) {
                // Typing goes to the state under the line's id. Enter commits this one line,
                // queued because the refresh after it replaces the field.
                auto* field = new AppTextField(AppTextFieldOptions{
                    .onChanged = [this, id](const QString& t) { state_.typeCount(id, t.toStdString()); },
                    .onSubmitted = [this, id](const QString&) {
                        QMetaObject::invokeMethod(this, [this, id] {
                            state_.commitCount(id);
                            showToastOfState();
                            refresh();
                        }, Qt::QueuedConnection);
                    }});
                field->setText(qs(state_.countedText(id)));
                if (state_.fieldInvalid(id)) {
                    field->setStyleSheet(QStringLiteral("border: 1px solid %1;").arg(kRemoveMarkColor.name()));
                    field->setToolTip(trq(std::string(kNotANumber)));
                }
                countCell = field;
            } else {
                // An uncounted line stays blank, which keeps it apart from one counted as 0.
                countCell = kitLabel(LabelRole::rowText, qs(l->countedQty ? formatNumberTrimmed(*l->countedQty) : ""));
            }
            // The difference is worked out from the text in the field and not from the stored
            // count, so a count not yet saved shows after a rebuild as well. Typed 12 against 15
            // in the books gives -3 in the colour for shortage, 15 gives a grey 0, and empty or
            // unreadable text gives a dash.
            const CountReading typed = readCountText(state_.countedText(id));
            QLabel* diff;
            if (typed.valid && typed.count) {
                const double d = *typed.count - l->bookQty;
                diff = kitLabel(LabelRole::boldRowText, qs(formatNumberTrimmed(d)),
                                d > 0 ? kPaidMarkColor : d < 0 ? kRemoveMarkColor : kStockTakeGrey);
            } else {
                diff = kitLabel(LabelRole::rowText, qs("—"), kStockTakeGrey);
            }
            // The number belongs to the displayed row and not to the line, so it starts at 1 under
            // each filter. An item without a barcode shows its code instead.
            std::vector<QWidget*> row{kitLabel(LabelRole::rowText, qs(std::to_string(++n))),
                                      kitLabel(LabelRole::rowText, qs(l->barcode.empty() ? l->code : l->barcode)),
                                      kitLabel(LabelRole::rowText, qs(l->name)),
                                      kitLabel(LabelRole::rowText, qs(formatNumberTrimmed(l->bookQty))), countCell, diff};
            // The cost cell depends on the same condition as the extra header and weight below. If
            // they differed, the rows and the headers would no longer match.
            if (state_.showsCosts()) {
                if (open) {
                    auto* costField = new AppTextField(AppTextFieldOptions{
                        .onChanged = [this, id](const QString& t) { state_.typeCost(id, t.toStdString()); },
                        .onSubmitted = [this, id](const QString&) {
                            QMetaObject::invokeMethod(this, [this, id] {
                                state_.commitCost(id);
                                showToastOfState();
                            }, Qt::QueuedConnection);
                        }});
                    costField->setText(qs(state_.costText(id)));
                    row.push_back(costField);
                } else {
                    row.push_back(kitLabel(LabelRole::rowText, qs(formatAmount(l->unitCost))));
                }
            }
            rows.push_back(std::move(row));
        }
        std::vector<std::string> headers{"#", "الباركود", "اسم المنتج", "الكمية في النظام", "الكمية الموجودة", "الفرق"};
        std::vector<int> weights{5, 16, 27, 14, 16, 10};
        if (state_.showsCosts()) {
            headers.push_back("سعر التكلفة");
            weights.push_back(12);
        }
        auto* table = new WeightedTable(headers, std::move(rows), accent_, {}, weights);
        table->setObjectName(QStringLiteral("lines"));
        body = table;
    }
    // Counts the lines that pass the current filter and not those of the whole session: with 40
    // lines of which 12 are shown, it says 12.
    auto* footer = kitLabel(LabelRole::rowText,
                            qs(tesvar::tr("المجموع") + " · " + tesvar::countText(static_cast<std::int64_t>(lines.size()), kStockItemsNoun) +
                               (state_.unsaved() ? "   " + tesvar::tr("تعديلات غير محفوظة") : std::string())),
                            state_.unsaved() ? kRemoveMarkColor : kStockTakeGrey);
    auto* section = new QWidget;
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->addWidget(body, 1);
    sectionLayout->addWidget(footer);
    host_->addWidget(new SectionCard("أصناف الجرد", section, accent_), 1);
    // Has to come last, as it reaches only widgets already in host_; disabling one disables its
    // children too. widget() is null for an item that is not a widget, hence the test. Nothing has
    // to be enabled again afterwards, because the refresh after the import builds new widgets.
    if (importing_)
        for (int i = 0; i < host_->count(); ++i)
            if (QWidget* w = host_->itemAt(i)->widget(); w && w->objectName() != QLatin1String("import-busy")) w->setEnabled(false);
}

}  // namespace tesvar
