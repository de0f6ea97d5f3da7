/*
 * Lists the company database files known to the device and lets the user add, link, open, remove
 * and close them or start new ones. A click calls a method of CompanyFilesState, which does its
 * work through the functions in CompanyFilesHooks; when the state reports a change, the screen
 * throws its content away and builds it again. The dialogs only collect input and hand it back as
 * plain values. registerCompanyFilesScreen() ties the hooks to the open session, and the screen's
 * constructor fills in the dialog, message and background hooks that were left empty.
 */
#include "reports/screens/company_files_screen.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "access/auth/session_view.h"
#include "access/settings/settings_store.h"
#include "accounting/common/ledger_session.h"
#include "accounting/screens/accounting_screens.h"
#include "company/linking/company_link.h"
#include "company/opening/company_session.h"
#include "company/profiles/company_files.h"
#include "company/profiles/profile_store.h"
#include "company/restore/restore_job.h"
#include "company/screens/sync_page.h"
#include "core/text/translation.h"
#include "database/schema/schema.h"
#include "core/dates/dates.h"
#include "reports/closing/new_file_service.h"
#include "reports/closing/year_close.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/state/action_runner_core.h"
#include "ui/widgets/theme.h"

namespace tesvar {

using namespace company_files_texts;

// One set of links for the whole process, created at the first call. It is returned by reference
// so that other code can fill it, and the hooks below look it up at the time of use, so a link set
// after registration still counts.
CompanyFilesLinks& companyFilesLinks() {
    static CompanyFilesLinks links;
    return links;
}

namespace {

// The text is data and is shown as it is, while the hint is interface text and gets translated.
// The field has no parent yet; the form it is added to takes ownership. The object name makes it
// possible to find it in the widget tree.
QLineEdit* field(const std::string& text, const std::string& hint, const char* name) {
    auto* edit = new QLineEdit(qs(text));
    if (!hint.empty()) edit->setPlaceholderText(trq(hint));
    edit->setObjectName(name);
    return edit;
}

QLabel* infoBox(const std::string& text) {
    auto* box = new QLabel(trq(text));
    box->setWordWrap(true);
    box->setObjectName("info");
    box->setStyleSheet("padding: 8px; border-radius: 6px; background: rgba(59, 130, 246, 0.10);");
    return box;
}

// Cancel and confirm at the dialog's foot; the confirm button is the primary one.
QPushButton* addButtons(QDialog* dialog, QVBoxLayout* column, const std::string& cancelText, const std::string& okText) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(trq(cancelText));
    cancel->setObjectName("cancel");
    setButtonRole(cancel, ButtonRole::secondary);
    auto* ok = new QPushButton(trq(okText));
    ok->setObjectName("confirm");
    // The default button of a dialog also answers the Enter key.
    ok->setDefault(true);
    setButtonRole(ok, ButtonRole::primary);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Confirming only ends the dialog with Accepted, without checking the fields. The caller then
    // reads the input through entry() or dates(), while the dialog object still exists.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

AddCompanyFileDialog::AddCompanyFileDialog(const AddCompanyFileEntry& prefill, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("إضافة ملف"));
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    title_ = field(prefill.title, "قاعدة بيانات السنة 2026", "title");
    year_ = field(prefill.year, "", "year");
    // The validator limits what can be typed but does not hold back accept(), so the year can
    // still be empty when the dialog closes. entry() returns it as text for that reason: an empty
    // year stays distinct from 0.
    year_->setValidator(new QIntValidator(0, 9999, year_));
    path_ = field(prefill.path, "/path/Tesvar.db", "path");
    // Paths are written left to right, also when the rest of the screen runs right to left;
    // otherwise the slashes and parts could appear in a confusing order.
    path_->setLayoutDirection(Qt::LeftToRight);
    form->addRow(trq("عنوان الملف"), title_);
    form->addRow(trq("السنة"), year_);
    form->addRow(trq("مسار الملف"), path_);
    column->addLayout(form);
    add_ = addButtons(this, column, "إلغاء", "إضافة");
    new DialogKeys(this, [this] { accept(); }, [this] { reject(); }, title_);
}

AddCompanyFileEntry AddCompanyFileDialog::entry() const {
    // The values are matched by position, so title, year and path must keep the order of the
    // members of AddCompanyFileEntry.
    return {title_->text().toStdString(), year_->text().toStdString(), path_->text().toStdString()};
}

CloseYearDialog::CloseYearDialog(const std::string& from, const std::string& to, QWidget* parent) : QDialog(parent) {
    setWindowTitle(trq("إقفال السنة المالية"));
    setFixedWidth(520);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Plain text fields: the dates are neither parsed nor compared in this dialog, and dates()
    // returns them as typed, the start first.
    from_ = field(from, "", "from");
    to_ = field(to, "", "to");
    form->addRow(trq("من"), from_);
    form->addRow(trq("إلى"), to_);
    column->addLayout(form);
    // Tells the user what the close posts and locks before they confirm. It has to be kept in line
    // with what the close really does.
    column->addWidget(infoBox(
        "قاعدة المنشأة المربوطة واحدة لكل الفروع، فتُقفل السنة فيها: قيد يُقفل الإيرادات والمصاريف ويُرحّل صافي النتيجة "
        "إلى رأس المال بتاريخ آخر السنة، ثم تُثبَّت عملياتها فلا تُعدَّل. وفي الجرد الدوري يُقيَّد قبله قيدُ بضاعة أول المدة "
        "وآخرها بقيمة المخزون في آخر يوم. وأرصدة الأصول والمطاليب والمخزون تستمر كما هي في السنة الجديدة."));
    run_ = addButtons(this, column, "إلغاء الأمر", "تنفيذ الإقفال");
    new DialogKeys(this, [this] { accept(); }, [this] { reject(); }, from_);
}

std::pair<std::string, std::string> CloseYearDialog::dates() const {
    return {from_->text().toStdString(), to_->text().toStdString()};
}

NewFiscalYearDialog::NewFiscalYearDialog(const NewYearFileEntry& prefill, std::function<std::string(std::int64_t)> pathFor,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(trq("إغلاق السنة وفتح سنة جديدة"));
    setFixedWidth(540);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    year_ = field(prefill.year, "", "year");
    // As in the add dialog, this restricts typing and still allows an empty year on confirm.
    year_->setValidator(new QIntValidator(0, 9999, year_));
    path_ = field(prefill.path, "", "path");
    path_->setLayoutDirection(Qt::LeftToRight);
    lock_ = new QCheckBox(trq("تثبيت عمليات السنة المنتهية"));
    lock_->setObjectName("lock");
    lock_->setChecked(prefill.lockEndedYear);
    form->addRow(trq("السنة الجديدة"), year_);
    form->addRow(trq("ملف السنة الجديدة"), path_);
    form->addRow(QString(), lock_);
    column->addLayout(form);
    column->addWidget(infoBox(
        "يبقى ملف السنة المنتهية كاملاً للعرض والتقارير، ويبدأ ملف السنة الجديدة بالبيانات الأساسية نفسها: أرصدة الميزانية "
        "قيداً افتتاحياً واحداً، ونتيجة السنة في رأس المال، والمخزون الموجود رصيداً افتتاحياً."));
    run_ = addButtons(this, column, "إلغاء", "إغلاق وفتح السنة");
    // Suggests a new path as the year is typed. textEdited fires for the user's typing and not for
    // setText(), so the path given by the prefill stays until the year is edited.
    connect(year_, &QLineEdit::textEdited, this, [this, pathFor = std::move(pathFor)](const QString& text) {
        bool ok = false;
        const int year = text.toInt(&ok);
        // Waits for a plausible year: typing 2027 passes through 2, 20 and 202, which leave the
        // path alone, and only 2027 sets it. Such a year also replaces a path typed by hand.
        // Without a pathFor function the path is left to the user.
        if (ok && year > 1900 && pathFor) path_->setText(qs(pathFor(year)));
    });
    new DialogKeys(this, [this] { accept(); }, [this] { reject(); }, year_);
}

NewYearFileEntry NewFiscalYearDialog::entry() const {
    return {year_->text().toStdString(), path_->text().toStdString(), lock_->isChecked()};
}

NewCompanyFileDialog::NewCompanyFileDialog(const NewCompanyFileEntry& prefill,
                                           std::function<std::string(const std::string&)> pathFor, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(trq("ملف جديد للمنشأة"));
    setFixedWidth(540);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = field(prefill.name, "", "name");
    path_ = field(prefill.path, "", "path");
    path_->setLayoutDirection(Qt::LeftToRight);
    form->addRow(trq("اسم الملف"), name_);
    form->addRow(trq("مسار الملف"), path_);
    column->addLayout(form);
    // Builds one checkbox and adds it below the form. It captures the constructor's locals by
    // reference, which is fine because it is used only within the constructor.
    auto toggle = [&](const char* name, const char* text, bool on) {
        auto* box = new QCheckBox(trq(text));
        box->setObjectName(name);
        box->setChecked(on);
        column->addWidget(box);
        return box;
    };
    partners_ = toggle("partners", "العملاء والموردون (بلا أرصدتهم)", prefill.options.copyPartners);
    users_ = toggle("users", "المستخدمون وصلاحياتهم", prefill.options.copyUsers);
    balances_ = toggle("balances", "أرصدة الحسابات كقيد افتتاحي", prefill.options.carryBalances);
    stock_ = toggle("stock", "كميات المخزون كرصيد افتتاحي", prefill.options.carryStock);
    column->addWidget(infoBox(
        "يُنسخ الملف الحالي بلا أي حركة: المواد وأسعارها وباركوداتها، ودليل الحسابات، والمستودعات والوحدات، والإعدادات "
        "وقوالب الطباعة، وتستمر أرقام المستندات. ويربط الملف الجديد وحدة فوترة إلكترونية خاصة به."));
    create_ = addButtons(this, column, "إلغاء", "إنشاء وفتح");
    // Remembers that the user chose a path of their own, meaning one that differs from the
    // suggestion for the current name. The flag is not cleared again here: typing the suggested
    // path back afterwards does not bring the automatic path back.
    connect(path_, &QLineEdit::textEdited, this, [this, pathFor](const QString& text) {
        if (pathFor && text.toStdString() != pathFor(name_->text().toStdString())) pathEdited_ = true;
    });
    // Until the path was edited by hand, it follows the name at every keystroke. The setText()
    // call does not fire textEdited, so this update is not mistaken for an edit by the user. Both
    // handlers hold their own copy of pathFor, since the constructor's parameter is gone when they
    // run.
    connect(name_, &QLineEdit::textEdited, this, [this, pathFor](const QString& text) {
        if (!pathEdited_ && pathFor) path_->setText(qs(pathFor(text.toStdString())));
    });
    new DialogKeys(this, [this] { accept(); }, [this] { reject(); }, name_);
}

NewCompanyFileEntry NewCompanyFileDialog::entry() const {
    // Starts from the default options and then sets the four that the dialog offers.
    NewFileOptions o;
    o.copyPartners = partners_->isChecked();
    o.copyUsers = users_->isChecked();
    o.carryBalances = balances_->isChecked();
    o.carryStock = stock_->isChecked();
    return {name_->text().toStdString(), path_->text().toStdString(), o};
}

// ---------------------------------------------------------------------------------------------------------

CompanyFilesScreen::CompanyFilesScreen(CompanyFilesHooks hooks, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName("company-files");
    layout_->setContentsMargins(16, 12, 16, 12);
    // The hooks are stored and may be called when the screen no longer exists. A QPointer turns
    // null once the widget is destroyed, so the default hooks test it first: a confirmation then
    // counts as refused, a message is dropped and a question gives no answer.
    QPointer<CompanyFilesScreen> self(this);
    // A hook set by the caller is kept; the defaults below fill only the empty ones. The hooks
    // that need the session, such as loading profiles or opening a company, have no default here.
    if (!hooks.confirm)
        hooks.confirm = [self](const std::string& title, const std::string& message, const std::string& ok) {
            return self && confirmDialog(self, message, title, ok);
        };
    if (!hooks.toast)
        hooks.toast = [self](const std::string& text, bool error) {
            if (self) showToast(self, text, error);
        };
    // An empty result means that the user cancelled or that the screen is gone. exec() waits in
    // its own event loop, and the dialog lives on the stack, so its input is copied out before it
    // is destroyed. The other question hooks work the same way.
    if (!hooks.askAddFile)
        hooks.askAddFile = [self](const AddCompanyFileEntry& prefill) -> std::optional<AddCompanyFileEntry> {
            if (!self) return std::nullopt;
            AddCompanyFileDialog dialog(prefill, self);
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            return dialog.entry();
        };
    if (!hooks.askCloseYear)
        hooks.askCloseYear = [self](const std::string& from,
                                    const std::string& to) -> std::optional<std::pair<std::string, std::string>> {
            if (!self) return std::nullopt;
            CloseYearDialog dialog(from, to, self);
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            return dialog.dates();
        };
    if (!hooks.askNewYearFile)
        hooks.askNewYearFile = [self](const NewYearFileEntry& prefill,
                                      std::function<std::string(std::int64_t)> pathFor) -> std::optional<NewYearFileEntry> {
            if (!self) return std::nullopt;
            NewFiscalYearDialog dialog(prefill, std::move(pathFor), self);
            if (dialog.exec() != QDialog::Accepted || !self) return std::nullopt;
            return dialog.entry();
        };
    if (!hooks.askNewCompanyFile)
        hooks.askNewCompanyFile = [self](const NewCompanyFileEntry& prefill,
                                         std::function<std::string(const std::string&)> pathFor)
            -> std::optional<NewCompanyFileEntry> {
            if (!self) return std::nullopt;
            NewCompanyFileDialog dialog(prefill, std::move(pathFor), self);
            if (dialog.exec() != QDialog::Accepted || !self) return std::nullopt;
            return dialog.entry();
        };
    // Adapts work without a result to the runner, which expects one, by returning an empty
    // NoValue. The outcome is reduced to an optional text for `done`: no value means success, a
    // value is the failure's message.
    if (!hooks.runInBackground)
        hooks.runInBackground = [self](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
            runInBackground<NoValue>(self, [work = std::move(work)] {
                work();
                return NoValue{};
            }, [done = std::move(done)](ActionOutcome<NoValue> outcome) {
                done(outcome.failure ? std::optional<std::string>(outcome.failure->text) : std::nullopt);
            });
        };
    // The hooks are moved into the state, so the defaults must all be in place before this line
    // and `hooks` must not be used after it.
    state_ = std::make_unique<CompanyFilesState>(std::move(hooks));
    state_->changed = [self] {
        if (self) self->redraw();
    };
    redraw();
    // Puts the first load off until control is back in the event loop. By then the constructor has
    // finished and the registration below has stored the screen's pointer, which several hooks
    // need. With `this` as context, the timer does nothing if the screen is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self) self->state_->loadCompanyFiles();
    });
}

void CompanyFilesScreen::redraw() {
    // The old body is removed with deleteLater() because redraw() can be reached from a click on
    // one of its own buttons. Deleting it at once would destroy the button while its signal is
    // still being handled.
    if (body_) {
        layout_->removeWidget(body_);
        body_->deleteLater();
    }
    // The old table goes away with the old body. The pointer stays null while the screen is busy
    // or the list is empty, so code that uses it has to allow for that.
    table_ = nullptr;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(body_);
    // While work is running, only the progress bar is built. The action buttons do not exist in
    // that time, so the user cannot start a second action from this screen.
    if (state_->busy()) {
        auto* busy = new QProgressBar;
        busy->setRange(0, 0);
        busy->setObjectName("files-busy");
        column->addWidget(busy);
        column->addStretch(1);
        return;
    }

    // The handlers keep this plain pointer; the screen owns the state, and redraw() does not
    // replace it.
    CompanyFilesState* state = state_.get();
    auto* strip = new QHBoxLayout;
    // Adds one button to the strip; one given no function stays unconnected. body_ is the context
    // of the connection, so the handler goes away together with the body at the next redraw.
    auto action = [&](const char* name, const std::string& icon, const std::string& text, std::function<void()> run) {
        auto* button = new QPushButton(kitIcon(icon), trq(text));
        button->setObjectName(name);
        setButtonRole(button, ButtonRole::secondary);
        if (run) connect(button, &QPushButton::clicked, body_, std::move(run));
        strip->addWidget(button);
    };
    action("add-file", "plus", "إضافة ملف", [state] { state->addCompanyFile(); });
    action("link", "plug-connected", "ربط بقاعدة المنشأة (رابط الاتصال)", [state] { state->linkCompanyFromFiles(); });
    // This button and the new-year-file one below carry the same caption but start different work:
    // closing the year in the linked database, or closing it by starting a new file. The state
    // decides which is offered, and the object names tell them apart.
    if (state->yearCloseOffered())
        action("close-year", "report-money", "إغلاق السنة وفتح سنة جديدة", [state] { state->startYearCloseOnServer(); });
    if (state->newFilesOffered()) {
        action("new-year-file", "report-money", "إغلاق السنة وفتح سنة جديدة", [state] { state->startNewFiscalYear(); });
        action("new-company-file", "plus", "ملف جديد للمنشأة", [state] { state->startNewCompanyFile(); });
    }
    action("migration", "file-spreadsheet", "معالج السحب والترحيل", [state] { state->runMigrationWizard(); });
    action("refresh", "refresh", "تحديث", [state] { state->loadCompanyFiles(); });
    strip->addStretch(1);
    auto* count = new QLabel(qs(std::to_string(state->files().size())) + " " + trq("ملف"));
    count->setObjectName("files-count");
    strip->addWidget(count);
    column->addLayout(strip);

    // A copy made for this redraw; what the handlers need later has to be copied out of it.
    const auto rows = state->rows();
    if (rows.empty()) {
        auto* empty = new QLabel(trq(kEmpty));
        empty->setObjectName("files-empty");
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
        column->addStretch(1);
        return;
    }
    auto* heading = new QLabel(trq("قائمة الملفات"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    // Seven columns: the last one has an empty header and holds the row's buttons. The column
    // numbers used below, including the stretched column 3 for the database, must change together
    // with the header labels.
    table_ = new QTableWidget(static_cast<int>(rows.size()), 7);
    table_->setObjectName("files-table");
    table_->setHorizontalHeaderLabels({trq("#"), trq("عنوان الملف"), trq("السنة"), trq("قاعدة البيانات"), trq("النمط"),
                                       trq("الحالي"), QString()});
    table_->verticalHeader()->setVisible(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const CompanyFileRow& row = rows[static_cast<std::size_t>(i)];
        table_->setItem(i, 0, new QTableWidgetItem(qs(row.position)));
        auto* title = new QTableWidgetItem(qs(row.title));
        title->setFont(bold);
        // Marks a file that is in the rows but not registered in the list, with an icon and a tip
        // that says so.
        if (row.unregistered) {
            title->setIcon(kitIcon("folder-open"));
            title->setToolTip(trq(kNotRegisteredTip));
        }
        table_->setItem(i, 1, title);
        table_->setItem(i, 2, new QTableWidgetItem(qs(row.year)));
        auto* where = new QTableWidgetItem(qs(row.database));
        where->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table_->setItem(i, 3, where);
        // The mode is a fixed word and gets translated, while the title, year and database are the
        // user's own data and are shown unchanged.
        table_->setItem(i, 4, new QTableWidgetItem(trq(row.mode)));
        auto* current = new QTableWidgetItem;
        if (row.current) current->setIcon(kitIcon("check", QColor("#16a34a")));
        table_->setItem(i, 5, current);

        auto* actions = new QWidget;
        auto* line = new QHBoxLayout(actions);
        line->setContentsMargins(2, 0, 2, 0);
        auto* connectButton = new QPushButton(trq(kConnect));
        // The names count from the row index, so the first row has connect-0 and remove-0. They
        // belong to the current order of the rows and may stand for another file after a redraw.
        connectButton->setObjectName(QString("connect-%1").arg(i));
        // Whether a file can be opened or removed is decided by the state when it makes the rows;
        // the screen only enables the buttons to match.
        connectButton->setEnabled(row.canOpen);
        // The handler takes its own copy of the profile, because `row` refers into the local
        // `rows`, which is gone by the time of a click.
        connect(connectButton, &QPushButton::clicked, body_, [state, p = row.profile] { state->openCompanyFile(p); });
        auto* remove = new QToolButton;
        remove->setObjectName(QString("remove-%1").arg(i));
        remove->setIcon(kitIcon("trash", QColor("#dc2626")));
        remove->setToolTip(trq("إزالة من القائمة"));
        remove->setEnabled(row.canRemove);
        connect(remove, &QToolButton::clicked, body_, [state, p = row.profile] { state->removeCompanyFile(p); });
        line->addWidget(connectButton);
        line->addWidget(remove);
        // The table takes ownership of the cell widget, and with it of both buttons.
        table_->setCellWidget(i, 6, actions);
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    column->addWidget(table_, 1);
}

// ---------------------------------------------------------------------------------------------------------

void registerCompanyFilesScreen(ScreenRegistry& registry, CompanySession& session) {
    // The factory runs each time the registry makes this screen, giving every one its own hooks
    // and state. The session is captured by reference, so it has to outlive the registry entry and
    // the screens made from it.
    registry.add("CompanyFilesScreen", [&session](const ScreenRef&) -> QWidget* {
        // The hooks are written before the screen exists, yet some need it as the parent of a
        // dialog. They share this one pointer, which is filled after construction and turns null
        // by itself when the screen is destroyed.
        auto screen = std::make_shared<QPointer<QWidget>>();
        CompanyFilesHooks hooks;
        hooks.loadProfiles = [] { return deviceProfileStore().loadDatabaseProfiles(); };
        hooks.saveProfile = [](const DatabaseProfile& p) { deviceProfileStore().saveDatabaseProfile(p); };
        hooks.removeProfile = [](const DatabaseProfile& p) {
            ProfileStore store = deviceProfileStore();
            removeCompanyFile(store, p);
        };
        hooks.openProfile = [&session] { return session.profile(); };
        // The rights are worked out anew at each question, so a change of user or permissions
        // takes effect without making the screen again.
        hooks.hasPermission = [&session](std::string_view key) { return ledgerContextFor(session).allowed(key); };
        // With no link set there is nothing to ask, and the answer is true: the work may go on.
        hooks.leaveOpenWork = [screen] {
            const auto& ask = companyFilesLinks().leaveOpenWork;
            return !ask || ask(*screen);
        };
        // The error_code form does not throw for a file system error. A missing path, a folder or
        // a path that cannot be read simply gives false.
        hooks.fileExists = [](const std::string& path) {
            std::error_code error;
            return std::filesystem::is_regular_file(path, error);
        };
        // The hook passes no result back, so a refused file can show itself only as an exception.
        hooks.checkFile = [](const std::string& path) { checkRestoreCandidate(path, kCoreSchemaVersion); };
        hooks.closeCompany = [] {
            if (const auto& close = companyFilesLinks().closeCompany) close();
        };
        hooks.openCompany = [&session](const DatabaseProfile& p) { openCompanyDatabase(session, p, false); };
        hooks.closeYear = [&session](const std::string& from, const std::string& to) {
            // The rights and the settings as they are when the close runs.
            LedgerMaintenanceService service(session.settingsStore().gateway().get(), ledgerContextFor(session));
            return service.closeFiscalYear(from, to, signedInUserId(session));
        };
        hooks.reloadSettings = [&session] { loadSettings(session.settingsStore()); };
        // The new files are made from the open database itself, with the rights as they are when it runs.
        hooks.createYearFile = [&session](const YearRollover& request) {
            // The request is constant, so a copy takes the user id. The id comes from the session
            // at this moment and replaces whatever the request carried.
            YearRollover r = request;
            r.userId = signedInUserId(session);
            // The local variable keeps the gateway alive for the whole call, since only what it
            // points to is passed on.
            const auto gateway = session.settingsStore().gateway();
            return createYearFile(requireGateway(gateway.get()), ledgerContextFor(session), r);
        };
        hooks.createCompanyFile = [&session](const std::string& path, const NewFileOptions& options) {
            const auto gateway = session.settingsStore().gateway();
            return createCompanyFile(requireGateway(gateway.get()), ledgerContextFor(session), path, options,
                                     signedInUserId(session), todayIsoDate());
        };
        hooks.companyName = [&session] { return getSetting(session.settingsStore(), "company.name", "منشأتي"); };
        // Converts the year to the 64-bit type of the hook; a year that is not set stays empty and
        // does not become 0.
        hooks.currentFiscalYear = [&session]() -> std::optional<std::int64_t> {
            const auto year = currentFiscalYear(session.settingsStore());
            if (!year) return std::nullopt;
            return *year;
        };
        hooks.fiscalStart = [&session] { return getSetting(session.settingsStore(), "company.fiscal_start", ""); };
        // Returns false if the screen is gone, if the user gives no link, or if the screen was
        // closed while the link dialog was open. The linking starts only after these tests.
        hooks.linkDevice = [&session, screen] {
            QWidget* where = *screen;
            if (!where) return false;
            const auto link = showConnectionLinkDialog(where);
            if (!link || !*screen) return false;
            LinkContext c;
            c.host = &session;
            // The context holds a plain pointer to the user, so this shared pointer must stay in
            // scope until linkCompanyDatabase() returns.
            const std::shared_ptr<const SignedInUser> user = session.user();
            c.user = user.get();
            // Lets the linking ask whether the screen still exists. The confirm and toast
            // functions below make the same test themselves: without a screen the confirmation is
            // refused and the message dropped.
            c.screenShown = [screen] { return !screen->isNull(); };
            c.confirm = [screen](const std::string& title, const std::string& message, const std::string& ok) {
                return *screen && confirmDialog(*screen, message, title, ok);
            };
            c.toast = [screen](const std::string& text, bool error) {
                if (*screen) showToast(*screen, text, error);
            };
            return linkCompanyDatabase(c, *link);
        };
        hooks.runMigrationWizard = [&session, screen] {
            if (*screen) openMigrationWizardDialog(session, *screen, false);
        };
        // The constructor runs while the shared pointer is still null and is filled straight
        // afterwards. This order works because the constructor does not load the files itself but
        // queues the load for the event loop.
        auto* made = new CompanyFilesScreen(std::move(hooks));
        *screen = made;
        return made;
    });
}

}  // namespace tesvar
