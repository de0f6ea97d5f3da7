/*
 * Draws the backup page from two state objects, one for local backups and one for Google Drive,
 * and also supplies the dialog that asks for an encryption password. Clicks and edits go from the
 * widgets into the states; results come back through the states' changed hooks, which queue a
 * redraw of the whole page. The widgets decide almost nothing themselves: refresh() copies texts,
 * visibility and enabled flags out of the states each time. Both hooks must be set before the
 * states are built, and the Drive state is loaded by a queued call once the page has been
 * constructed.
 */
#include "company/screens/backup_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/theme.h"

namespace tesvar {

namespace {

// Pixels. Shared by the rows of the current database, folder and Drive cards, so their values
// start at the same offset.
constexpr int kBackupLabelWidth = 140;

// The std::string is read as UTF-8, and toStdString() writes UTF-8 back, so text from the states
// survives the round trip.
QString backupQ(const std::string& s) { return QString::fromStdString(s); }

// The box comes back without a parent or a layout: the caller installs a layout, and adding the
// box to the page's column gives it its owner.
QGroupBox* card(const char* title, const char* name) {
    auto* box = new QGroupBox(trq(title));
    box->setObjectName(name);
    return box;
}

// A label 140 wide and its value, in one row.
QLabel* infoRow(QVBoxLayout* into, const char* label, QLabel** labelOut = nullptr) {
    // The row joins a layout already installed on a card, so the card becomes the parent of both
    // labels. The value starts empty and is filled by refresh(). labelOut is for rows that are
    // hidden as a whole, since hiding only the value would leave its name on screen.
    auto* row = new QHBoxLayout;
    auto* name = kitLabel(LabelRole::mutedText, trq(label));
    name->setFixedWidth(kBackupLabelWidth);
    auto* value = selectableLabel(kitLabel(LabelRole::text, QString()));
    row->addWidget(name);
    row->addWidget(value, 1);
    into->addLayout(row);
    if (labelOut) *labelOut = name;
    return value;
}

// Minimum and maximum both 0 put a QProgressBar in its busy mode: it moves without showing a
// percentage, so nobody has to feed it values. Callers only show or hide it.
QProgressBar* smallProgress() {
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setFixedSize(72, 8);
    bar->setTextVisible(false);
    return bar;
}

// An isolated run, so a path or an address keeps its own order inside Arabic text.
QString isolated(const std::string& s) { return QString::fromUtf8("\u2068") + backupQ(s) + QString::fromUtf8("\u2069"); }

// Modal prompt for a password, with a second field and a warning when confirm is true. A refused
// password keeps the dialog open with the typed text in place, so the dialog is accepted only with
// a password that checkBackupPassword let through.
class PasswordDialog : public QDialog {
public:
    PasswordDialog(QWidget* parent, const std::string& title, bool confirm) : QDialog(parent), confirm_(confirm) {
        setObjectName("backup-password-dialog");
        setWindowTitle(trq(title));
        setFixedWidth(380);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(trq("كلمة مرور التشفير")));
        password_ = new QLineEdit;
        password_->setObjectName("backup-password");
        password_->setEchoMode(QLineEdit::Password);
        layout->addWidget(password_);
        if (confirm) {
            layout->addWidget(new QLabel(trq("تأكيد كلمة المرور")));
            again_ = new QLineEdit;
            again_->setObjectName("backup-password-again");
            again_->setEchoMode(QLineEdit::Password);
            layout->addWidget(again_);
            auto* warning = new QLabel(trq("احفظها في مكانٍ آمن: بدونها لا تُستعاد النسخ المشفّرة، ولا يمكن استرجاعها."));
            warning->setWordWrap(true);
            setTextTone(warning, Tone::warning);
            layout->addWidget(warning);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(trq("إلغاء"));
        auto* ok = new QPushButton(trq("موافق"));
        ok->setObjectName("backup-password-ok");
        setButtonRole(ok, ButtonRole::primary);
        // Enter in a password field presses this button, so the keyboard goes through the same
        // check as the mouse.
        ok->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        layout->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(ok, &QPushButton::clicked, this, [this] {
            const std::string typed = password_->text().toStdString();
            // again_ exists only when confirm_ is true, so the condition also guards the pointer.
            // nullopt tells the check that no second entry was asked for, which differs from a
            // second entry left empty.
            const std::optional<std::string> refusal =
                checkBackupPassword(typed, confirm_ ? std::optional<std::string>(again_->text().toStdString()) : std::nullopt);
            if (refusal) {
                showToast(this, *refusal, true);
                return;
            }
            // Stored before accept(), because accept() ends exec() and the caller reads the value
            // right after it.
            result = typed;
            accept();
        });
    }
    // Empty until a password passes the check. The name hides QDialog::result(), so the dialog's
    // outcome is taken from the return value of exec().
    std::optional<std::string> result;

private:
    bool confirm_;
    QLineEdit* password_ = nullptr;
    QLineEdit* again_ = nullptr;
};

}  // namespace

// Blocks in a nested event loop until the dialog closes. Cancel, Escape and closing the window all
// give nullopt, so a caller can tell "gave up" from a password.
std::optional<std::string> askBackupPassword(QWidget* parent, const std::string& title, bool confirm) {
    PasswordDialog dialog(parent, title, confirm);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result;
}

// The Google Drive card.
class DrivePanelView : public QGroupBox {
public:
    // Builds all the widgets once, connects them to the state and ends with a first refresh(). Two
    // children share the card: a placeholder with a busy bar, and body_ with the real controls;
    // refresh() shows one of them, depending on whether the state is loaded.
    DrivePanelView(std::shared_ptr<DrivePanelState> state, QWidget* parent)
        : QGroupBox(trq("النسخ إلى Google Drive"), parent), state_(std::move(state)) {
        setObjectName("drive-panel");
        auto* layout = new QVBoxLayout(this);
        placeholder_ = new QWidget;
        placeholder_->setFixedHeight(60);
        auto* holder = new QVBoxLayout(placeholder_);
        holder->addWidget(smallProgress(), 0, Qt::AlignCenter);
        layout->addWidget(placeholder_);
        body_ = new QWidget;
        auto* body = new QVBoxLayout(body_);
        body->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(body_);

        // The account.
        auto* account = new QHBoxLayout;
        auto* accountName = new QLabel(trq("الحساب"));
        accountName->setFixedWidth(kBackupLabelWidth);
        accountName->setWordWrap(true);
        setTextTone(accountName, Tone::muted);
        cloud_ = new QLabel;
        accountText_ = new QLabel;
        accountText_->setObjectName("drive-account");
        link_ = new QPushButton(kitIcon("plug-connected"), trq("ربط حساب Google"));
        link_->setObjectName("drive-link");
        setButtonRole(link_, ButtonRole::primary);
        unlink_ = new QPushButton(trq("فكّ الربط"));
        unlink_->setObjectName("drive-unlink");
        unlink_->setFlat(true);
        account->addWidget(accountName);
        account->addWidget(cloud_);
        account->addWidget(accountText_, 1);
        account->addWidget(link_);
        account->addWidget(unlink_);
        body->addLayout(account);

        // The OAuth client, once per computer.
        clientToggle_ = new QToolButton;
        clientToggle_->setObjectName("drive-client-toggle");
        clientToggle_->setText(trq("إعداد عميل OAuth (مرة واحدة)"));
        clientToggle_->setCheckable(true);
        clientToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        clientToggle_->setArrowType(Qt::DownArrow);
        body->addWidget(clientToggle_);
        client_ = new QWidget;
        auto* client = new QVBoxLayout(client_);
        auto* hint = new QLabel(trq("أنشئ عميل OAuth من نوع «Desktop app» في Google Cloud Console وفعّل Google Drive API، ثم الصق "
                                    "المعرّف والسرّ هنا. الخطوات في docs/GOOGLE_DRIVE_BACKUP.md."));
        hint->setWordWrap(true);
        setTextTone(hint, Tone::muted);
        client->addWidget(hint);
        client->addWidget(new QLabel(trq("معرّف العميل (Client ID)")));
        clientId_ = new QLineEdit;
        clientId_->setObjectName("drive-client-id");
        // Client IDs and secrets are Latin text, so the field runs left to right even when the
        // form around it runs right to left.
        clientId_->setLayoutDirection(Qt::LeftToRight);
        client->addWidget(clientId_);
        client->addWidget(new QLabel(trq("سرّ العميل (Client secret) — يُترك فارغاً لإبقاء الحالي")));
        clientSecret_ = new QLineEdit;
        clientSecret_->setObjectName("drive-client-secret");
        clientSecret_->setEchoMode(QLineEdit::Password);
        clientSecret_->setLayoutDirection(Qt::LeftToRight);
        client->addWidget(clientSecret_);
        saveClient_ = new QPushButton(trq("حفظ على هذا الجهاز"));
        saveClient_->setObjectName("drive-client-save");
        client->addWidget(saveClient_, 0, Qt::AlignLeading);
        body->addWidget(client_);

        // Schedule, kept count, encryption, last result.
        auto* schedule = new QHBoxLayout;
        auto* scheduleName = new QLabel(trq("الجدولة"));
        scheduleName->setFixedWidth(kBackupLabelWidth);
        scheduleName->setWordWrap(true);
        setTextTone(scheduleName, Tone::muted);
        schedule_ = new QComboBox;
        schedule_->setObjectName("drive-schedule");
        // Each entry carries its enum value as item data. Selection and lookup go through that
        // data, so the entries can be reordered or reworded without changing what is stored.
        for (const auto& [value, label] : std::vector<std::pair<CloudSchedule, const char*>>{
                 {CloudSchedule::manual, "يدوياً فقط"},
                 {CloudSchedule::daily, "يومياً"},
                 {CloudSchedule::onClose, "عند إغلاق البرنامج"},
                 {CloudSchedule::both, "يومياً وعند الإغلاق"}})
            schedule_->addItem(trq(label), static_cast<int>(value));
        schedule->addWidget(scheduleName);
        schedule->addWidget(schedule_);
        schedule->addStretch(1);
        body->addLayout(schedule);

        auto* keep = new QHBoxLayout;
        auto* keepName = new QLabel(trq("عدد النسخ المحفوظة"));
        keepName->setFixedWidth(kBackupLabelWidth);
        keepName->setWordWrap(true);
        setTextTone(keepName, Tone::muted);
        keep_ = new QComboBox;
        keep_->setObjectName("drive-keep");
        // The number is both the text and the item data; refresh() finds the current choice by the
        // data.
        for (int n : DrivePanelState::keepChoices()) keep_->addItem(QString::number(n), n);
        keep->addWidget(keepName);
        keep->addWidget(keep_);
        keep->addStretch(1);
        body->addLayout(keep);

        auto* encrypt = new QHBoxLayout;
        encrypt_ = new QCheckBox(trq("تشفير بكلمة مرور"));
        encrypt_->setObjectName("drive-encrypt");
        changePassword_ = new QPushButton(trq("تغيير كلمة المرور"));
        changePassword_->setObjectName("drive-change-password");
        changePassword_->setFlat(true);
        encrypt->addWidget(encrypt_);
        encrypt->addWidget(changePassword_);
        encrypt->addStretch(1);
        body->addLayout(encrypt);

        auto* last = new QHBoxLayout;
        auto* lastName = new QLabel(trq("آخر نسخة"));
        lastName->setFixedWidth(kBackupLabelWidth);
        lastName->setWordWrap(true);
        setTextTone(lastName, Tone::muted);
        lastIcon_ = new QLabel;
        last_ = new QLabel;
        last_->setObjectName("drive-last");
        last_->setWordWrap(true);
        last_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Room for two lines of text plus 4 pixels: a line spacing of 17 gives 17 * 2 + 4 = 38. A
        // long error message therefore cannot stretch the card; the text stays selectable with the
        // mouse.
        last_->setMaximumHeight(last_->fontMetrics().lineSpacing() * 2 + 4);
        last->addWidget(lastName);
        last->addWidget(lastIcon_);
        last->addWidget(last_, 1);
        body->addLayout(last);

        auto* actions = new QHBoxLayout;
        backupNow_ = new QPushButton(kitIcon("cloud-upload"), trq("نسخة الآن إلى Drive"));
        backupNow_->setObjectName("drive-backup-now");
        setButtonRole(backupNow_, ButtonRole::primary);
        list_ = new QPushButton(kitIcon("list-details"), trq("النسخ في Drive"));
        list_->setObjectName("drive-list");
        progress_ = smallProgress();
        status_ = new QLabel;
        setTextTone(status_, Tone::muted);
        actions->addWidget(backupNow_);
        actions->addWidget(list_);
        actions->addWidget(progress_);
        actions->addWidget(status_);
        actions->addStretch(1);
        body->addLayout(actions);

        rows_ = new QVBoxLayout;
        body->addLayout(rows_);
        footnote_ = new QLabel;
        footnote_->setWordWrap(true);
        setTextTone(footnote_, Tone::muted);
        body->addWidget(footnote_);

        connect(link_, &QPushButton::clicked, this, [this] { state_->linkAccount(); });
        connect(unlink_, &QPushButton::clicked, this, [this] { state_->unlinkAccount(); });
        connect(clientToggle_, &QToolButton::toggled, this, [this](bool open) { client_->setVisible(open); });
        // The field is written straight into the state, so the link button is re-evaluated here on
        // each keystroke. The assignment comes first because linkEnabled() is asked about the
        // state after the edit.
        connect(clientId_, &QLineEdit::textChanged, this, [this](const QString& t) {
            state_->clientIdField = t.toStdString();
            link_->setEnabled(state_->linkEnabled());
        });
        connect(clientSecret_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->clientSecretField = t.toStdString(); });
        // Save first, then clear: clear() fires textChanged, which empties clientSecretField as
        // well. In the other order saveClient() would find an empty secret, which the field's
        // label describes as keeping the current one.
        connect(saveClient_, &QPushButton::clicked, this, [this] {
            state_->saveClient();
            clientSecret_->clear();
        });
        // activated fires only for a choice made by the user, not for setCurrentIndex(). refresh()
        // can thus set the index without calling back into the state. The same holds for keep_
        // below.
        connect(schedule_, &QComboBox::activated, this,
                [this](int i) { state_->setSchedule(static_cast<CloudSchedule>(schedule_->itemData(i).toInt())); });
        connect(keep_, &QComboBox::activated, this, [this](int i) { state_->setKeep(keep_->itemData(i).toInt()); });
        // clicked, unlike toggled, is not emitted by setChecked(), so refresh() does not trigger
        // it. The box has already flipped when this runs; the next refresh() sets it to whatever
        // state_->encrypt() then says.
        connect(encrypt_, &QCheckBox::clicked, this, [this](bool on) { state_->setEncrypt(on); });
        connect(changePassword_, &QPushButton::clicked, this, [this] { state_->changePassword(); });
        connect(backupNow_, &QPushButton::clicked, this, [this] { state_->backupNow(); });
        connect(list_, &QPushButton::clicked, this, [this] { state_->listBackups(); });
        refresh();
    }

    // Copies the whole Drive state into the widgets and may be called at any time and repeatedly.
    // Until the state is loaded it only swaps in the placeholder and returns, leaving the hidden
    // controls as they were.
    void refresh() {
        const bool loaded = state_->loaded();
        placeholder_->setVisible(!loaded);
        body_->setVisible(loaded);
        if (!loaded) return;
        const bool linked = state_->linked();
        cloud_->setPixmap(kitIcon(linked ? "cloud-upload" : "cloud-off",
                                  toneColorFor(this, linked ? Tone::success : Tone::muted))
                              .pixmap(20, 20));
        // When linked, the text is the account itself and is shown untranslated in its own
        // direction; otherwise it is a message and goes through translation.
        accountText_->setText(linked ? isolated(state_->accountText()) : trq(state_->accountText()));
        link_->setVisible(!linked);
        link_->setEnabled(state_->linkEnabled());
        unlink_->setVisible(linked);
        unlink_->setEnabled(state_->unlinkEnabled());
        // The opening shape of the client section is taken from the state only on the first
        // refresh after loading; later redraws leave the user's choice alone. client_ needs its
        // own setVisible() because setChecked(false) on an unchecked button emits no toggled
        // signal, and the section would stay open.
        if (!clientShaped_) {
            clientShaped_ = true;
            clientToggle_->setChecked(state_->clientSectionOpen());
            client_->setVisible(state_->clientSectionOpen());
        }
        // Written only when the two differ. setText() moves the cursor to the end, so an
        // unconditional call would disturb someone typing in the middle of the ID whenever a
        // redraw arrives. The edit that setText() reports back stores the same value, so no loop
        // starts.
        if (clientId_->text().toStdString() != state_->clientIdField) clientId_->setText(backupQ(state_->clientIdField));
        saveClient_->setEnabled(!state_->working());
        const bool settings = state_->settingsEnabled();
        // findData() gives -1 for a value that is not in the list, and the box then shows no
        // selection. keep_ behaves the same way.
        schedule_->setCurrentIndex(schedule_->findData(static_cast<int>(state_->schedule())));
        schedule_->setEnabled(settings);
        keep_->setCurrentIndex(keep_->findData(state_->keepShown()));
        keep_->setEnabled(settings);
        encrypt_->setChecked(state_->encrypt());
        encrypt_->setEnabled(settings);
        changePassword_->setVisible(state_->changePasswordShown());
        changePassword_->setEnabled(settings);
        // Three cases: no value hides the icon, true draws a check, false draws an alert. The
        // optional has to be tested before it is dereferenced.
        const auto ok = state_->lastResultOk();
        lastIcon_->setVisible(ok.has_value());
        if (ok) lastIcon_->setPixmap(kitIcon(*ok ? "check" : "alert-circle", toneColorFor(this, *ok ? Tone::success : Tone::danger)).pixmap(16, 16));
        last_->setText(backupQ(state_->lastResultText()));
        backupNow_->setEnabled(state_->actionsEnabled());
        list_->setEnabled(state_->actionsEnabled());
        progress_->setVisible(state_->working());
        status_->setVisible(state_->working() && !state_->statusText().empty());
        status_->setText(trq(state_->statusText()));
        footnote_->setText(trq(state_->footnote()));

        // The list is rebuilt from scratch. takeAt() hands over the layout item but not its
        // widget, so both need deleting. The widget goes through deleteLater() because a redraw
        // can arrive while a row's own restore button is still handling its click, for example
        // under a nested event loop.
        while (QLayoutItem* item = rows_->takeAt(0)) {
            if (QWidget* w = item->widget()) w->deleteLater();
            delete item;
        }
        // No value and an empty list are different: without a value nothing is drawn, while an
        // empty list gets a line saying so.
        if (const auto& files = state_->backups()) {
            if (files->empty()) {
                auto* none = new QLabel(trq(drive_panel_texts::kEmptyList));
                setTextTone(none, Tone::muted);
                rows_->addWidget(none);
            }
            for (const DriveFile& f : *files) rows_->addWidget(fileRow(f));
        }
    }

private:
    // Builds one row for a file: icon, name over time and size, and a restore button when the
    // state wants one. The row has no parent until refresh() adds it to rows_.
    QWidget* fileRow(const DriveFile& f) {
        auto* row = new QFrame;
        row->setObjectName("drive-backup-row");
        auto* layout = new QHBoxLayout(row);
        // The lock appears only when the property exists and is exactly "1"; a file without it, or
        // with another value, gets the plain icon.
        const auto enc = f.appProperties.find("enc");
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon(enc != f.appProperties.end() && enc->second == "1" ? "lock" : "file-text").pixmap(18, 18));
        auto* texts = new QVBoxLayout;
        texts->addWidget(new QLabel(isolated(f.name)));
        // Size in KB, rounded up: 1 byte gives 1024 / 1024 = 1, 1024 bytes give 2047 / 1024 = 1,
        // and 1025 bytes give 2. Only an empty file shows 0.
        auto* under = new QLabel(isolated(panelTimeText(f.createdTime) + " · " + std::to_string((f.size + 1023) / 1024) + " KB"));
        setTextTone(under, Tone::muted);
        texts->addWidget(under);
        layout->addWidget(icon);
        layout->addLayout(texts, 1);
        if (state_->restoreButtonsShown()) {
            auto* restore = new QPushButton(kitIcon("refresh"), trq("استعادة"));
            restore->setObjectName("drive-restore");
            restore->setFlat(true);
            setTextTone(restore, Tone::warning);
            restore->setEnabled(!state_->working());
            // f is captured by copy, because the click comes long after this call and the list
            // that held the file may have been replaced by then.
            connect(restore, &QPushButton::clicked, this, [this, f] { state_->restoreBackup(f); });
            layout->addWidget(restore);
        }
        return row;
    }

    // Shared with BackupScreen. The panel is destroyed as a child widget after the screen's own
    // members are gone, so its own reference keeps the state valid until then.
    std::shared_ptr<DrivePanelState> state_;
    QWidget* placeholder_;
    QWidget* body_;
    QLabel* cloud_;
    QLabel* accountText_;
    QPushButton* link_;
    QPushButton* unlink_;
    QToolButton* clientToggle_;
    QWidget* client_;
    QLineEdit* clientId_;
    QLineEdit* clientSecret_;
    QPushButton* saveClient_;
    QComboBox* schedule_;
    QComboBox* keep_;
    QCheckBox* encrypt_;
    QPushButton* changePassword_;
    QLabel* lastIcon_;
    QLabel* last_;
    QPushButton* backupNow_;
    QPushButton* list_;
    QProgressBar* progress_;
    QLabel* status_;
    QVBoxLayout* rows_;
    QLabel* footnote_;
    // Set by the first refresh() that finds the state loaded, and never reset.
    bool clientShaped_ = false;
};

// Order matters here: hooks, then states, then widgets, then the first refresh(), which touches
// nearly all of the widgets including panel_. Redraws requested in the meantime are queued, so
// they run only after control returns to the event loop, when everything exists.
BackupScreen::BackupScreen(BackupScreenHooks screenHooks, DrivePanelHooks driveHooks, QWidget* parent) : QWidget(parent) {
    setObjectName("backup-screen");
    QPointer<BackupScreen> self(this);
    // Changes may come from a worker (the service's status): drawn on the UI thread, while the screen lives.
    const auto redraw = [self] {
        // Queued even when the change comes from the UI thread, so the state's method is not
        // interrupted by a redraw halfway through its work. Each notification posts a full redraw;
        // nothing is merged.
        if (self) QMetaObject::invokeMethod(self.data(), [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
    };
    // Replaces any changed hook the caller supplied, in both sets. The hooks are moved into the
    // states below, so they have to be complete by then.
    screenHooks.changed = redraw;
    driveHooks.changed = redraw;
    // A caller's own test is kept. The default answers whether the screen still exists, not
    // whether it is visible at the moment.
    if (!driveHooks.shown) driveHooks.shown = [self] { return !self.isNull(); };
    state_ = std::make_shared<BackupScreenState>(std::move(screenHooks));
    drive_ = std::make_shared<DrivePanelState>(std::move(driveHooks));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Makes the page follow the width of the view. Without it the page would keep its own size and
    // the word-wrapped labels would not adapt to the window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kSpaceXl, kSpaceL, kSpaceXl, kSpaceL);
    column->setSpacing(kSpaceL);

    auto* current = card("قاعدة البيانات الحالية", "backup-current");
    auto* currentLayout = new QVBoxLayout(current);
    mode_ = infoRow(currentLayout, "نمط التخزين");
    location_ = infoRow(currentLayout, "الموقع");
    location_->setObjectName("backup-location");
    // The name label is kept as well, because this row disappears when the state has no size to
    // give.
    size_ = infoRow(currentLayout, "الحجم", &sizeLabel_);
    size_->setObjectName("backup-size");
    column->addWidget(current);

    auto* folderCard = card("مجلد النسخ الاحتياطي", "backup-folder-card");
    folderCard_ = folderCard;
    auto* folderLayout = new QVBoxLayout(folderCard);
    folder_ = infoRow(folderLayout, "المجلد");
    folder_->setObjectName("backup-folder");
    auto* folderButtons = new QHBoxLayout;
    chooseFolder_ = new QPushButton(kitIcon("folder-open"), trq("اختيار مجلد"));
    chooseFolder_->setObjectName("backup-choose-folder");
    clearFolder_ = new QPushButton(trq("إلغاء التحديد"));
    clearFolder_->setObjectName("backup-clear-folder");
    clearFolder_->setFlat(true);
    folderButtons->addWidget(chooseFolder_);
    folderButtons->addWidget(clearFolder_);
    folderButtons->addStretch(1);
    folderLayout->addLayout(folderButtons);
    column->addWidget(folderCard);

    auto* actions = card("النسخ والاستعادة", "backup-actions");
    auto* actionsLayout = new QVBoxLayout(actions);
    auto* buttons = new QHBoxLayout;
    // Created without text: the captions of this button and the next come from the state at each
    // refresh().
    backup_ = new QPushButton(kitIcon("device-floppy"), QString());
    backup_->setObjectName("backup-create");
    setButtonRole(backup_, ButtonRole::primary);
    restore_ = new QPushButton(kitIcon("refresh", toneColorFor(this, Tone::warning)), QString());
    restore_->setObjectName("backup-restore");
    setTextTone(restore_, Tone::warning);
    progress_ = smallProgress();
    buttons->addWidget(backup_);
    buttons->addWidget(restore_);
    buttons->addWidget(progress_);
    buttons->addStretch(1);
    actionsLayout->addLayout(buttons);
    note_ = new QLabel;
    note_->setObjectName("backup-note");
    note_->setWordWrap(true);
    setTextTone(note_, Tone::muted);
    actionsLayout->addWidget(note_);
    column->addWidget(actions);

    panel_ = new DrivePanelView(drive_, this);
    column->addWidget(panel_);

    auto* logCard = card("سجل العمليات", "backup-log");
    logLines_ = new QVBoxLayout(logCard);
    column->addWidget(logCard);
    column->addStretch(1);

    connect(backup_, &QPushButton::clicked, this, [this] { state_->createBackup(); });
    connect(restore_, &QPushButton::clicked, this, [this] { state_->restore(); });
    connect(chooseFolder_, &QPushButton::clicked, this, [this] { state_->chooseFolder(); });
    connect(clearFolder_, &QPushButton::clicked, this, [this] { state_->clearFolder(); });
    refresh();
    // The card loads as soon as it appears; the page does not wait for it.
    QMetaObject::invokeMethod(this, [self] {
        if (!self) return;
        try {
            self->drive_->load();
        } catch (const std::exception& e) {
            showToast(self, e.what(), true);
        }
    }, Qt::QueuedConnection);
}

// Called explicitly because dropping drive_ need not end the state: the panel holds a reference
// too and is destroyed later, along with the other child widgets.
BackupScreen::~BackupScreen() { drive_->release(); }

// True means the page may be left. With nothing unsaved no question is put. Otherwise askLeave,
// when set, answers in place of the standard dialog.
bool BackupScreen::confirmLeave() {
    if (!hasUnsavedChanges()) return true;
    return askLeave ? askLeave(kLeaveQuestion) : confirmLeaveWork(this, kLeaveQuestion);
}

// Redraws the whole page, Drive card included, from the current states. It takes no account of
// what changed, so it can follow any notification from either state.
void BackupScreen::refresh() {
    const BackupScreenState& s = *state_;
    mode_->setText(trq(s.storageModeText()));
    location_->setText(isolated(s.locationText()));
    // Without a size, name and value are hidden together. The old text stays in the hidden label,
    // which does no harm since it is rewritten before the label is shown again with a new size.
    const std::optional<std::string> size = s.sizeText();
    sizeLabel_->setVisible(size.has_value());
    size_->setVisible(size.has_value());
    if (size) size_->setText(trq(*size));
    folderCard_->setVisible(s.folderCardShown());
    // clearFolderShown() doubles as the sign that a folder is chosen. The text is then a path,
    // shown as it is and in its own direction; otherwise it is a message to translate.
    folder_->setText(s.clearFolderShown() ? isolated(s.folderText()) : trq(s.folderText()));
    chooseFolder_->setEnabled(s.folderButtonsEnabled());
    clearFolder_->setVisible(s.clearFolderShown());
    clearFolder_->setEnabled(s.folderButtonsEnabled());
    backup_->setText(trq(s.backupButtonText()));
    restore_->setText(trq(s.restoreButtonText()));
    backup_->setEnabled(s.actionsEnabled());
    restore_->setEnabled(s.actionsEnabled());
    progress_->setVisible(s.busy());
    note_->setText(trq(s.noteText()));

    // The log holds two kinds of item: plain labels, and the row for an empty log, which is a
    // layout with an icon and a label. Deleting a layout leaves its widgets alive as children of
    // the card, so the inner widgets are taken out first; otherwise the "no operations" row would
    // remain on screen under the first log line.
    while (QLayoutItem* item = logLines_->takeAt(0)) {
        if (item->layout()) {
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                if (QWidget* w = inner->widget()) w->deleteLater();
                delete inner;
            }
        }
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (s.log().empty()) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(kitIcon("package", toneColorFor(this, Tone::muted)).pixmap(18, 18));
        auto* empty = new QLabel(trq("لا توجد عمليات في هذه الجلسة"));
        empty->setObjectName("backup-log-empty");
        setTextTone(empty, Tone::muted);
        row->addWidget(icon);
        row->addWidget(empty, 1);
        logLines_->addLayout(row);
    }
    // Lines appear in the order the state keeps them, and each passes through translation when
    // drawn. An empty log skips this loop and shows the row built above.
    for (const std::string& line : s.log()) {
        auto* l = new QLabel(trq(line));
        l->setObjectName("backup-log-line");
        setTextRole(l, TextRole::caption);
        l->setWordWrap(true);
        logLines_->addWidget(l);
    }
    // The panel has no changed hook of its own: redraws for the Drive state arrive through this
    // call.
    panel_->refresh();
}

}  // namespace tesvar
