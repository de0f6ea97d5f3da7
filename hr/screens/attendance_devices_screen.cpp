/*
 * Shows the attendance devices in a table and offers a connection test, punch pulls, a user list,
 * clock setting, deletion and an edit form for them. What is drawn comes from state_: a change
 * goes into state_ first, then rebuild() discards the widgets and makes them anew. Loads and
 * device work run in the background on copies of the context, and their results return to the UI
 * thread, where a QPointer tells whether the screen still exists. The test, the pulls, the user
 * list and the clock setting share runDeviceAction(), which marks the device busy, gathers log
 * lines, shows the result and ends in reload().
 */
#include "hr/screens/attendance_devices_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "access/modules/module_catalogue.h"
#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "hr/devices/isapi_client.h"
#include "hr/screens/hr_form_kit.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

// Red marks a device's last error and a device user without an employee; amber marks a warning
// line of the test dialog.
const QColor kErrorRed("#9A3B2E");
const QColor kWarnAmber("#8A6A1F");

// Wall-clock seconds: the local date and time are counted as they read, with no zone offset in the
// number. 08:30:15 adds 8*3600 + 30*60 + 15 = 30615 to the seconds of its day. Compare such a
// value only with others counted in local time.
LocalSeconds localSecondsAt(std::chrono::system_clock::time_point moment) {
    const DateTime t = localDateTime(moment);
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The minimum width of 480 is the same as in onItsOwnLine(), so labelled rows and checkbox rows of
// the edit form line up.
QWidget* formRow(const std::string& label, QWidget* child, const std::string& help = {}) {
    auto* field = new LabeledField(label, child, 150, help);
    field->setMinimumWidth(480);
    return field;
}

// The stretch after the child takes the spare width, so a checkbox keeps its natural size at the
// leading edge instead of being spread over the row.
QWidget* onItsOwnLine(QWidget* child) {
    auto* line = new QWidget;
    line->setMinimumWidth(480);
    auto* box = new QHBoxLayout(line);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(child);
    box->addStretch(1);
    return line;
}

// The dialog deletes itself when closed, so callers must not keep the pointer after opening it. A
// width of 0 or less leaves the size to Qt, and the height is then ignored.
QDialog* closableDialog(QWidget* parent, const std::string& title, int width, int height) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(qs(title));
    dialog->setLayoutDirection(QApplication::layoutDirection());
    if (width > 0) dialog->resize(width, height);
    return dialog;
}

// accept() also honours WA_DeleteOnClose, so the button both closes and frees the dialog. Call
// this last, since the row goes to the bottom of the column.
void addCloseButton(QDialog* dialog, QVBoxLayout* column) {
    auto* close = new QPushButton(trq("إغلاق"));
    close->setObjectName(QStringLiteral("close"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    column->addLayout(row);
}

}  // namespace

// Uses the preferences of devicePreferences(); the other constructor takes them from the caller
// and does the work for both.
AttendanceDevicesScreen::AttendanceDevicesScreen(HrContext context, QWidget* parent)
    : AttendanceDevicesScreen(std::move(context), devicePreferences(), parent) {}

// The layout must exist before rebuild() fills it. The first rebuild() draws the state before any
// data has come, then reload() starts the first read.
AttendanceDevicesScreen::AttendanceDevicesScreen(HrContext context, DevicePreferences preferences, QWidget* parent)
    : QWidget(parent), state_(std::move(context)), preferences_(std::move(preferences)),
      accent_(qs(moduleColorText(AppModule::hr))) {
    setObjectName(QStringLiteral("devices-screen"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
    reload();
}

// A clock given in the context wins over the system clock, so the clock question and the test
// dialog measure against the same source as the rest of the context.
LocalSeconds AttendanceDevicesScreen::computerNow() const {
    const HrContext& c = state_.context();
    return localSecondsAt(c.clock ? c.clock() : std::chrono::system_clock::now());
}

// Each load takes a generation number from beginLoad() and hands it back with its result, so the
// state can tell an answer that a later load has overtaken. The worker gets copies of the context
// and preferences, because the screen may be destroyed while it runs.
void AttendanceDevicesScreen::reload(std::function<void()> done) {
    const std::uint64_t generation = state_.beginLoad();
    const HrContext context = state_.context();
    const DevicePreferences preferences = preferences_;
    runInBackground<DevicesScreenData>(
        this, hr_detail::withHrErrorText([context, preferences] { return punchCountsByDevice(context, preferences); }),
        [self = QPointer<AttendanceDevicesScreen>(this), generation, done = std::move(done)](ActionOutcome<DevicesScreenData> outcome) {
            // With the screen gone nothing may be touched, and `done` is not called either.
            if (!self) return;
            // A failed load keeps what is shown (the error alone before anything was).
            const bool applied = outcome.ok() && outcome.value
                                     ? self->state_.finishLoad(generation, std::move(*outcome.value))
                                     : self->state_.failLoad(generation, outcome.failure ? outcome.failure->text : "");
            // A result the state turned down changes nothing on screen, so the widgets stay.
            // `done` below still runs, so that a caller waiting for the end of the load is not
            // left waiting.
            if (applied) self->rebuild();
            if (done) done();
        });
}

// Draws one of three views: the load error alone, the loading skeleton, or the action bar with the
// table and log. Everything is made again, so no other method may keep a pointer to a widget of
// the page; log_ is the one exception and is reset here.
void AttendanceDevicesScreen::rebuild() {
    clearLayout(layout_);
    // The label belonged to the layout just cleared. Without the reset, a log line arriving while
    // no log is drawn would write to a deleted label.
    log_ = nullptr;
    // Must be tested before loading() alone: after a failed first load both conditions hold, and
    // the skeleton would otherwise hide the error.
    if (state_.loading() && state_.loadError()) {
        auto* error = new EmptyStateView(*state_.loadError(), "alert-triangle");
        error->setObjectName(QStringLiteral("devices-load-error"));
        layout_->addWidget(error);
        return;
    }
    if (state_.loading()) {
        layout_->addWidget(new PageSkeleton);
        return;
    }
    auto* bar = new ActionBar;
    // Without the edit right the button is left out altogether; editDevice() tests the right again
    // because a tap on a table row leads there too.
    if (state_.canEdit()) {
        auto* add = new ActionBarButton(kitIcon("plus"), "جهاز", [this] { editDevice(std::nullopt); }, accent_);
        add->setObjectName(QStringLiteral("add-device"));
        bar->addWidget(add);
    }
    auto* refresh = new ActionBarButton(kitIcon("refresh"), "تحديث", [this] { reload(); }, accent_);
    refresh->setObjectName(QStringLiteral("refresh"));
    bar->addWidget(refresh);
    if (state_.canEdit()) {
        auto* collector = new LabeledCheckbox(state_.data().collector, "هذا الحاسب يسحب الأجهزة آلياً",
                                              [this](bool on) { setCollector(on); });
        collector->setObjectName(QStringLiteral("collector"));
        bar->addWidget(collector);
    }
    // The copy button and the log frame further down depend on the same condition, so they appear
    // and vanish together.
    if (!state_.scanLog().empty()) {
        auto* copy = new ActionBarButton(kitIcon("clipboard-list"), "نسخ سجل الفحص", [this] { copyScanLog(); }, accent_);
        copy->setObjectName(QStringLiteral("copy-log"));
        bar->addWidget(copy);
    }
    bar->addStretch();
    layout_->addWidget(bar);

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 10);
    if (state_.data().devices.empty()) {
        column->addWidget(new EmptyStateView(DevicesScreenState::kEmpty, "fingerprint"), 1);
    } else {
        column->addWidget(new SectionCard("أجهزة البصمة", deviceTable(), accent_, {}, 6), 1);
    }
    if (!state_.scanLog().empty()) {
        auto* frame = new QScrollArea;
        frame->setObjectName(QStringLiteral("scan-log"));
        frame->setMaximumHeight(120);
        frame->setWidgetResizable(true);
        auto* text = new QLabel;
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSize(11);
        text->setFont(mono);
        // The log stays left to right even under an Arabic layout, so that addresses and numbers
        // in its lines keep their order.
        text->setLayoutDirection(Qt::LeftToRight);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Log lines can carry text from errors or devices; as plain text, a "<" in them is shown
        // and not read as markup.
        text->setTextFormat(Qt::PlainText);
        frame->setWidget(text);
        // log_ only points at the label, which the scroll area owns. It must be set before
        // refreshLog(), which does nothing without it.
        log_ = text;
        refreshLog();
        column->addWidget(frame);
    }
    column->addWidget(new HintNote(DevicesScreenState::kHint, accent_));
    layout_->addWidget(page, 1);
}

// Replaces only the label's text, so a line arriving during a pull does not rebuild the table.
// Without a label the line waits in state_ for the next rebuild().
void AttendanceDevicesScreen::refreshLog() {
    if (log_) log_->setText(qs(state_.scanLogText()));
}

QWidget* AttendanceDevicesScreen::deviceTable() {
    // The eight titles match the eight flex values and the eight cells of each row. The last title
    // is empty because column 7 holds the action buttons.
    const std::vector<std::string> columns = {"الجهاز", "الطراز", "العنوان", "الفرع", "الحركات", "آخر اتصال", "الحالة", ""};
    // One snapshot shared by the tap and cell callbacks. A row number refers to this list, so it
    // keeps its meaning even when a later load replaces the devices in state_.
    auto devices = std::make_shared<std::vector<AttendanceDevice>>(state_.data().devices);
    auto* table = new DataTableView({.columns = columns,
                                     .columnFlex = {4, 3, 4, 3, 3, 5, 5, 7},
                                     .accent = accent_,
                                     .rowHeight = 40,
                                     .onRowTap = [this, devices](int r) {
                                         // The range is tested first, so a tap outside the rows
                                         // does nothing; a user without the edit right gets no
                                         // form.
                                         if (r < 0 || r >= static_cast<int>(devices->size()) || !state_.canEdit()) return;
                                         editDevice((*devices)[static_cast<std::size_t>(r)]);
                                     }});
    table->setObjectName(QStringLiteral("devices-table"));
    // A plain pointer is enough here: state_ is a member of the screen, and the table is one of
    // the screen's child widgets.
    const DevicesScreenState* state = &state_;
    table->setData(static_cast<int>(devices->size()), false, false, [devices, state](int r) -> TableCells {
        const AttendanceDevice& d = (*devices)[static_cast<std::size_t>(r)];
        // An empty error text counts as no error. A real one is shown in red and untranslated,
        // while an ordinary state text is translated.
        const bool failed = d.last_error && !d.last_error->empty();
        std::string stateText = DevicesScreenState::stateText(d);
        // Keeps the cell to 160 characters, counted as UTF-8 characters so that no Arabic letter
        // is cut in half: a text of 200 becomes its first 159 and "…", one of exactly 160 stays
        // whole.
        if (utf8::length(stateText) > 160) stateText = std::string(utf8::prefix(stateText, 159)) + "…";
        // A brand without a network connection shows "—" for its address. Address and last contact
        // are isolated left to right, otherwise their digits and separators could change places
        // inside the right-to-left row.
        return {TableCell{qs(d.name)},
                TableCell{trq(DevicesScreenState::brandLabel(d.brand))},
                TableCell{qs(!DevicesScreenState::brandForm(d.brand).networked ? "—" : isolateLeftToRight(DevicesScreenState::addressText(d)))},
                TableCell{qs(state->branchText(d))},
                TableCell{qs(std::to_string(state->punchCount(d.id))), std::nullopt, false, true},
                TableCell{qs(isolateLeftToRight(DevicesScreenState::lastSeenText(d)))},
                TableCell{failed ? qs(stateText) : trq(stateText), failed ? std::optional<QColor>(kErrorRed) : std::nullopt},
                TableCell{}};
    });
    // Comes after setData(), because setIndexWidget() ignores an index that the model does not
    // have yet.
    for (int r = 0; r < static_cast<int>(devices->size()); ++r)
        table->grid()->setIndexWidget(table->model()->index(r, 7), actionsOf((*devices)[static_cast<std::size_t>(r)]));
    return table;
}

// A busy device shows only "…", so no second action can be started from its row while the first
// runs. A device that is not networked gets an empty box, since there is nothing to connect to.
QWidget* AttendanceDevicesScreen::actionsOf(const AttendanceDevice& device) {
    auto* box = new QWidget;
    // The id in the object name tells the boxes of different rows apart.
    box->setObjectName(QStringLiteral("device-actions-%1").arg(device.id));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    if (state_.busy(device.id)) {
        auto* working = new QLabel(QStringLiteral("…"));
        working->setObjectName(QStringLiteral("busy"));
        row->addWidget(working);
        return box;
    }
    if (!DevicesScreenState::brandForm(device.brand).networked) return box;
    // `add` captures by reference and is used only within this call. The actions it is given copy
    // the device instead, because they run on a later click, when the reference passed in may be
    // gone.
    const auto add = [&](const char* icon, const std::string& tip, const char* name, std::function<void()> action) {
        QToolButton* button = compactIconButton(kitIcon(icon, accent_), tip, std::move(action));
        button->setObjectName(QString::fromLatin1(name));
        row->addWidget(button);
    };
    add("plug-connected", "فحص الاتصال", "test", [this, device] { testDevice(device); });
    add("refresh", "سحب الحركات", "pull", [this, device] { pullDevice(device, false); });
    add("refresh-dot", "سحب السجل كله", "pull-all", [this, device] { pullDevice(device, true); });
    add("users", "مستخدمو الجهاز", "users", [this, device] { showDeviceUsers(device); });
    // Setting the clock and deleting need the edit right; the four actions above are offered
    // without it.
    if (state_.canEdit()) {
        add("clock-check", "ضبط الساعة", "clock", [this, device] { setDeviceClock(device); });
        add("trash", "حذف", "delete", [this, device] { deleteDevice(device); });
    }
    row->addStretch(1);
    return box;
}

// Runs `work` on a background thread with its own importer and brings the result back to the UI
// thread. `work` must not touch the screen: it returns an ActionResult, and whichever of its
// toast, info and users are filled decide what is shown.
void AttendanceDevicesScreen::runDeviceAction(const AttendanceDevice& device,
                                              std::function<ActionResult(PunchImporter&, DeviceProgress)> work,
                                              std::function<void()> done) {
    // Marked busy before rebuild(), so that the row loses its buttons before the work starts.
    state_.startAction(device, state_.context().nowSeconds().substr(0, 19));
    rebuild();
    QPointer<AttendanceDevicesScreen> self(this);
    // Lines come from the worker; each is handed to the UI thread as it arrives.
    DeviceProgress progress = [self](const std::string& line) {
        // Posted to qApp and not to the screen, because the worker cannot know whether the screen
        // still lives; the queued connection makes the lambda run on the UI thread.
        QMetaObject::invokeMethod(
            qApp, [self, line] {
                // Tested at delivery, since the screen may be destroyed between the posting of a
                // line and its arrival.
                if (!self) return;
                self->state_.addLogLine(line);
                self->refreshLog();
            },
            Qt::QueuedConnection);
    };
    // Context, options and id are copied on the UI thread, so the worker never reads members of
    // the screen.
    const HrContext context = state_.context();
    const DeviceLinkOptions options = linkOptions;
    const std::int64_t id = device.id;
    runInBackground<ActionResult>(
        this, hr_detail::withHrErrorText([context, options, work = std::move(work), progress] {
            // The importer is made inside the worker, so it is created, used and destroyed there
            // and not shared with another action.
            PunchImporter importer = DevicesScreenState::importer(context, options);
            return work(importer, progress);
        }),
        [self, device, id, done = std::move(done)](ActionOutcome<ActionResult> outcome) {
            if (!self) return;
            // Comes before the reload below, whose rebuild() would otherwise draw the row as busy
            // again.
            self->state_.finishAction(id);
            if (outcome.ok() && outcome.value) {
                const ActionResult& r = *outcome.value;
                if (!r.toast.empty()) showToast(self, r.toast);
                // Both dialogs are opened without blocking, so the reload does not wait for the
                // user to close them.
                if (r.info) self->showTestDialog(device, *r.info, r.key);
                if (r.users) self->showUsersDialog(device, self->state_.userRows(*r.users, r.pins));
            } else if (outcome.failure) {
                // The failure goes into the log as well, because the toast passes while the log
                // can still be copied.
                self->state_.addLogLine("✗ " + outcome.failure->text);
                showToast(self, outcome.failure->text, true);
            }
            // Runs after success and failure alike. finishAction() changes only the state; the
            // buttons come back through the rebuild() of this reload, which also passes `done` on.
            self->reload(done);
        });
}

// Shows the device's answer in a dialog; it sets no toast.
void AttendanceDevicesScreen::testDevice(const AttendanceDevice& device, std::function<void()> done) {
    const std::int64_t id = device.id;
    runDeviceAction(device, [id](PunchImporter& importer, DeviceProgress progress) {
        ActionResult r;
        r.info = importer.testDevice(id, progress);
        // Read after the test and not before: the first test is what pins the key, so an earlier
        // read would miss it.
        r.key = importer.pinnedDeviceKey(id);
        return r;
    }, std::move(done));
}

// `whole` tells the plain pull from the pull of the entire log; the two buttons differ in nothing
// else. The toast text is made from the importer's result while still in the worker.
void AttendanceDevicesScreen::pullDevice(const AttendanceDevice& device, bool whole, std::function<void()> done) {
    const std::int64_t id = device.id;
    runDeviceAction(device, [id, whole](PunchImporter& importer, DeviceProgress progress) {
        ActionResult r;
        r.toast = DevicesScreenState::pullToast(importer.pullDevice(id, progress, whole));
        return r;
    }, std::move(done));
}

void AttendanceDevicesScreen::showDeviceUsers(const AttendanceDevice& device, std::function<void()> done) {
    const std::int64_t id = device.id;
    runDeviceAction(device, [id](PunchImporter& importer, DeviceProgress) {
        ActionResult r;
        r.users = importer.deviceUsers(id);
        // The PIN map is read in the worker too, next to the device's user list. The two are
        // joined afterwards on the UI thread by state_.userRows().
        r.pins = importer.repository().punchPinMap();
        return r;
    }, std::move(done));
}

// Asks first with the time of asking, then reads the clock again in the worker. If the question
// opens at 08:30:00 and is confirmed at 08:30:20, the device gets 08:30:20 or later, not the time
// shown in the question.
void AttendanceDevicesScreen::setDeviceClock(const AttendanceDevice& device, std::function<void()> done) {
    const LocalSeconds now = computerNow();
    if (!confirmDialog(this, DevicesScreenState::clockQuestion(device, now), "تأكيد", "ضبط الساعة")) return;
    const std::int64_t id = device.id;
    const HrContext context = state_.context();
    runDeviceAction(device, [id, context](PunchImporter& importer, DeviceProgress) {
        ActionResult r;
        // Reads the copied context's clock directly, since computerNow() belongs to the screen and
        // may not be called from the worker.
        importer.setDeviceClock(id, localSecondsAt(context.clock ? context.clock() : std::chrono::system_clock::now()));
        r.toast = "ضُبطت الساعة";
        return r;
    }, std::move(done));
}

// Does not go through runDeviceAction(), because no device is contacted: only the stored record is
// deleted.
void AttendanceDevicesScreen::deleteDevice(const AttendanceDevice& device) {
    if (!confirmDialog(this, DevicesScreenState::deleteQuestion(device), "تأكيد", "حذف", ButtonRole::destructive)) return;
    const HrContext context = state_.context();
    const std::int64_t id = device.id;
    runWithSnack(this, [context, id] { deleteAttendanceDevice(context, id); }, {},
                 std::function<void(bool)>([self = QPointer<AttendanceDevicesScreen>(this)](bool) {
                     // The outcome is ignored on purpose of the list: a refused deletion reloads
                     // as well, so the table shows what is stored.
                     if (self) self->reload();
                 }));
}

// Writes the flag to the preferences and takes it into the state by reading it back, so the
// checkbox shows what was stored and not merely what was clicked.
void AttendanceDevicesScreen::setCollector(bool on) {
    if (!state_.canEdit()) return;
    try {
        writeCollectorFlag(preferences_, on);
        state_.setCollector(readCollectorFlag(preferences_));
    } catch (const std::exception& e) {
        // The state was not changed when the write or the read back threw, so the rebuild() below
        // puts the checkbox back to its former value.
        showToast(this, errorMessageText(e), true);
    }
    rebuild();
}

void AttendanceDevicesScreen::copyScanLog() {
    // Taken from the state and not from the label, so it works whether or not a log is drawn.
    QApplication::clipboard()->setText(qs(state_.scanLogText()));
    showToast(this, DevicesScreenState::kLogCopied);
}

void AttendanceDevicesScreen::showTestDialog(const AttendanceDevice& device, const DeviceInfo& info, const std::string& key) {
    (void)device;
    QDialog* dialog = closableDialog(this, tesvar::tr("الجهاز يعمل"), 420, 0);
    dialog->setObjectName(QStringLiteral("device-test-dialog"));
    auto* column = new QVBoxLayout(dialog);
    // The computer's time is taken when the dialog is made, after the test has ended, and handed
    // to testLines() along with the device's answer.
    for (const DeviceTestLine& line : DevicesScreenState::testLines(info, computerNow())) {
        auto* label = new QLabel(qs(line.text));
        label->setObjectName(QStringLiteral("test-line"));
        if (line.warning) label->setStyleSheet(QStringLiteral("color:%1;").arg(kWarnAmber.name()));
        column->addWidget(label);
    }
    // An empty key means there is nothing to compare, and the dialog then ends with the test
    // lines.
    if (!key.empty()) {
        // The https terminal's key as pinned at its first test: the user can compare it with the device's own.
        auto* pinned = new QLabel(trq("مفتاح تشفير الجهاز (SHA-256)") + QStringLiteral(": ") + qs(key.substr(8)));
        pinned->setObjectName(QStringLiteral("pinned-key"));
        pinned->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pinned->setWordWrap(true);
        column->addWidget(pinned);
    }
    addCloseButton(dialog, column);
    // open() returns at once; the dialog lives on until it is closed and then frees itself.
    dialog->open();
}

// One row for each device user, with the employee he is linked to. The count in the title is the
// number of these rows.
void AttendanceDevicesScreen::showUsersDialog(const AttendanceDevice& device, const std::vector<DeviceUserRow>& rows) {
    QDialog* dialog = closableDialog(this, tesvar::tr("مستخدمو الجهاز — " + device.name + " (" + std::to_string(rows.size()) + ")"), 560, 460);
    dialog->setObjectName(QStringLiteral("device-users-dialog"));
    auto* column = new QVBoxLayout(dialog);
    auto* table = new QTableWidget(static_cast<int>(rows.size()), 3);
    table->setObjectName(QStringLiteral("device-users"));
    table->setHorizontalHeaderLabels({trq("الرقم"), trq("الاسم في الجهاز"), trq("الموظف في البرنامج")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const DeviceUserRow& row = rows[static_cast<std::size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(qs(row.pin)));
        table->setItem(r, 1, new QTableWidgetItem(qs(row.name)));
        // For a linked user the text is a person's name and stays untranslated. Otherwise it is a
        // text of the program, which is translated and shown in red.
        auto* employee = new QTableWidgetItem(row.linked ? qs(row.employee) : trq(row.employee));
        if (!row.linked) employee->setForeground(kErrorRed);
        // The table takes ownership of its items, so they go with the dialog.
        table->setItem(r, 2, employee);
    }
    column->addWidget(table, 1);
    addCloseButton(dialog, column);
    dialog->open();
}

// Without a device it opens the form for a new one. The form's contents are held apart from the
// widgets, because changing the brand makes all the widgets anew.
void AttendanceDevicesScreen::editDevice(std::optional<AttendanceDevice> existing) {
    if (!state_.canEdit()) return;
    // Text fields are kept as typed and turned into the record's values only on saving: a port may
    // be empty or half written in between. The secret starts empty even when one is stored, so a
    // stored one is never shown.
    struct Form {
        AttendanceDevice device;
        std::string name, host, port, user, secret, serial;
        bool erase = false;
    };
    // Shared by the form's body, the checkbox callbacks and the save step, so it lives as long as
    // any of them needs it.
    auto form = std::make_shared<Form>();
    if (existing) {
        form->device = *existing;
    } else {
        // A new device starts as an active one of brand "zk", which also decides the rows first
        // shown.
        form->device.brand = "zk";
        form->device.is_active = true;
    }
    const AttendanceDevice& d = form->device;
    form->name = d.name;
    form->host = d.host.value_or("");
    form->port = d.port ? std::to_string(*d.port) : "";
    form->user = d.user_name.value_or("");
    form->serial = d.serial_no.value_or("");
    const IdNames branches = state_.data().branches;
    // The field writes each change straight to `target`, which points into Form; Form must
    // therefore outlive the field. The stored text is set afterwards, which is how typed values
    // return after a rebuild.
    const auto bound = [](std::string* target, const std::string& hint = {}, bool numeric = false, bool obscure = false) {
        auto* field = new AppTextField({.hint = hint, .numeric = numeric, .onChanged = [target](const QString& t) {
                                            *target = t.toStdString();
                                        }, .obscure = obscure});
        field->setText(qs(*target));
        return field;
    };
    // Runs again on every rebuild of the form and makes its rows from the values in `form`, so
    // switching the brand back and forth loses nothing typed.
    EditFormBody body = [form, branches, bound](std::function<void()> rebuild) {
        const DeviceBrandForm brand = DevicesScreenState::brandForm(form->device.brand);
        std::vector<QWidget*> rows;
        auto* name = bound(&form->name);
        name->setObjectName(QStringLiteral("device-name"));
        rows.push_back(formRow("الاسم", name));
        auto* brands = new DropdownField({{QStringLiteral("zk"), QStringLiteral("ZKTeco")},
                                          {QStringLiteral("hik"), QStringLiteral("Hikvision")},
                                          {QStringLiteral("file"), trq("ملف فقط")}},
                                         QVariant(qs(form->device.brand)), [form, rebuild](std::optional<QVariant> v) {
                                             // A cleared choice falls back to "zk", so the brand
                                             // is never empty.
                                             form->device.brand = v ? v->toString().toStdString() : "zk";
                                             rebuild();
                                         });
        brands->setObjectName(QStringLiteral("device-brand"));
        rows.push_back(formRow("الطراز", brands));
        // A file-only device has no address, port, user or secret rows; their values remain in
        // `form` nevertheless.
        if (brand.networked) {
            auto* host = bound(&form->host, "192.168.1.201");
            host->setObjectName(QStringLiteral("device-host"));
            rows.push_back(formRow("العنوان في الشبكة", host));
            auto* port = bound(&form->port, {}, true);
            port->setObjectName(QStringLiteral("device-port"));
            rows.push_back(formRow("المنفذ", port, tesvar::tr("فارغٌ = ") + brand.defaultPort));
            if (brand.hasUser) rows.push_back(formRow("اسم المستخدم", bound(&form->user, kDefaultIsapiUserName)));
            auto* secret = bound(&form->secret, {}, false, true);
            secret->setObjectName(QStringLiteral("device-secret"));
            std::string help;
            // With a secret stored, the hint says that an empty box keeps it. Only then does the
            // checkbox for erasing appear, since an empty box cannot mean both keep and erase.
            if (form->device.has_secret) help = "محفوظ — اتركه فارغاً ليبقى كما هو";
            else help = brand.emptySecretHint;
            rows.push_back(formRow(brand.secretLabel, secret, help));
            if (form->device.has_secret)
                rows.push_back(onItsOwnLine(new LabeledCheckbox(form->erase, "محو السر المحفوظ", [form](bool v) { form->erase = v; })));
        }
        rows.push_back(formRow("الرقم التسلسلي", bound(&form->serial), "يُقرأ من الجهاز عند أوّل اتّصال"));
        rows.push_back(idPickerField("الفرع", form->device.branch_id, branches,
                                     [form](std::optional<std::int64_t> id) { form->device.branch_id = id; }));
        rows.push_back(onItsOwnLine(new LabeledCheckbox(form->device.move_branch, "من يبصم هنا يُنقل إلى فرع الجهاز",
                                                        [form](bool v) { form->device.move_branch = v; })));
        rows.push_back(onItsOwnLine(new LabeledCheckbox(form->device.is_active, "فعّال — يُسحب آلياً",
                                                        [form](bool v) { form->device.is_active = v; })));
        rows.push_back(new HintNote(DevicesScreenState::kDialogHint));
        return rows;
    };
    const HrContext context = state_.context();
    // Saving has two steps: the outer function gathers the form into plain values, and the
    // function it returns writes them. The second holds only copies, so later typing cannot change
    // what is being saved.
    showHrFormDialog<std::int64_t>(
        this, existing ? "جهاز بصمة" : "جهاز بصمة جديد", accent_, std::move(body),
        [form, context]() -> std::function<std::int64_t()> {
            // The network fields are copied even when hidden: a device switched to "file" keeps them.
            AttendanceDevice device = form->device;
            device.name = form->name;
            device.host = form->host;
            const std::string port(utf8::trim(form->port));
            // An empty port, or one of blanks only, is stored as none, for which the form promises
            // the brand's default. " 8000 " is trimmed and becomes 8000.
            device.port = port.empty() ? std::nullopt : std::optional<std::int64_t>(toIntOrZero(LooseValue(port)));
            device.user_name = form->user;
            device.serial_no = form->serial;
            const bool erase = form->erase;
            // Nothing typed is passed as no secret and not as an empty one; a wish to erase
            // travels separately in `erase`.
            const std::optional<std::string> secret = form->secret.empty() ? std::nullopt : std::optional<std::string>(form->secret);
            return [context, device, erase, secret] {
                return saveAttendanceDevice(context, vaultDeviceSecrets(context), device, erase, secret);
            };
        },
        [self = QPointer<AttendanceDevicesScreen>(this)](std::optional<std::int64_t> saved) {
            // Without a saved id, nothing was written by this form and the list need not be read
            // again.
            if (self && saved) self->reload();
        },
        560);
}

}  // namespace tesvar
