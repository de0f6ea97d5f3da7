/*
 * Builds the settings screen: a search box and section list choose what is shown, an editor per
 * setting records edits in state_, and one bar saves or undoes them together. Edits stay pending
 * in state_ until save() submits a copy of them; most changes run rebuild(), which draws the
 * content anew from state_, while typing refreshes only the counters. Module switches, the receipt
 * printer and the terminal test bypass the pending edits and act at once. Slow work runs in
 * background jobs whose answers return through a QPointer, as the widget may be gone by then. The
 * choosers, the printer lister and the special panels sit in process-wide statics that setters
 * replace.
 */
#include "app/screens/settings/settings_screen.h"

#include "printing/print/print_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "access/permissions/permission_check.h"
#include "accounting/ledger/account_service.h"
#include "app/screens/settings/settings_module_list.h"
#include "app/start/edition.h"
#include "app/state/app_state.h"
#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "database/media/media_store.h"
#include "inventory/stock/cost_method_save.h"
#include "inventory/stock/stock_settings.h"
#include "core/text/translation.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/kit_labels.h"
#include "ui/widgets/leave_question.h"
#include "ui/widgets/state/key_dispatcher.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/form_controls.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {

namespace {

const QColor kAccent(0x1F, 0x3A, 0x5F);

// A glyph per section icon; the fonts shipped with the program have all of them.
// The kit's icon of a section (the catalogue names its sections' icons by what they show).
QIcon settingsSectionIcon(const std::string& icon) {
    // The match is exact and in list order; the table is built on the first call and kept for the
    // later ones.
    static const std::vector<std::pair<std::string, std::string_view>> icons = {
        {"blocks", "layout-grid"},     {"building", "building-store"}, {"box", "package"},
        {"price_tag", "tag"},          {"calendar", "calendar-dollar"}, {"cash_register", "cash-register"},
        {"qr_code", "qrcode"},         {"travel_explore", "world"},    {"badge", "id-badge-2"},
        {"cutlery", "tools-kitchen-2"}, {"shopping_cart", "shopping-cart"}, {"gear", "settings"},
        {"account_tree", "sitemap"},   {"printer", "printer"},         {"qr_scanner", "ticket"},
    };
    for (const auto& [name, kit] : icons)
        if (name == icon) return kitIcon(kit);
    // A section whose icon name is missing from the table still gets an icon, the same one as
    // "gear".
    return kitIcon("settings");
}

// Holds the one file chooser shared by the image fields. It returns a reference to a
// function-local static, so setFileChooser can swap it and pickImage picks up the current one at
// its next call. Until it is swapped, the chooser is the system's open dialog, and a cancelled
// dialog gives nullopt.
SettingImageField::FileChooser& fileChooser() {
    static SettingImageField::FileChooser chooser = [](QWidget* context) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(context, trq("شعار المنشأة"), QString(),
                                                          trq("صور") + " (*.png *.jpg *.jpeg *.webp *.gif *.bmp)");
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    return chooser;
}

// Asks for the receipt printer in a modal dialog. The answer has three cases that callers must
// keep apart: nullopt when the dialog was dismissed, an empty string for the "no printer" row, and
// otherwise the id of the chosen printer.
std::optional<std::string> dialogPrinterChoice(QWidget* context, const std::vector<InstalledPrinter>& printers) {
    QDialog dialog(context);
    dialog.setWindowTitle(trq("اختر طابعة الإيصالات"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    auto* none = new QListWidgetItem(trq("بلا طابعة — تُفتح نافذة الطباعة"), list);
    // The empty id is what marks this row as "no printer"; the rows below carry the printers' own
    // ids, and the caption plays no part in the answer.
    none->setData(Qt::UserRole, QString());
    for (const InstalledPrinter& printer : printers) {
        auto* item = new QListWidgetItem(qs(printer.name), list);
        item->setData(Qt::UserRole, qs(printer.id));
    }
    layout->addWidget(list);
    // With no printers the list still has its first row, so the user can go back to the print
    // window even then.
    if (printers.empty()) layout->addWidget(new TrText("لم يُعثر على طابعات مثبّتة على هذا الجهاز", &dialog));
    std::optional<std::string> choice;
    // Activation covers the keyboard (Enter on a row) and the next handler a plain click. Where
    // one click raises both signals they store the same id, so the order does not matter.
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [&](QListWidgetItem* item) {
        choice = item->data(Qt::UserRole).toString().toStdString();
        dialog.accept();
    });
    QObject::connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem* item) {
        choice = item->data(Qt::UserRole).toString().toStdString();
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return choice;
}

// The chooser used by chooseReceiptPrinter, the dialog above unless setPrinterChooser has put
// another in its place. It is shared by the screens of the process, not kept per screen.
SettingsScreen::PrinterChooser& printerChooser() {
    static SettingsScreen::PrinterChooser chooser = dialogPrinterChoice;
    return chooser;
}

// The source of the printer list, replaceable in the same way. chooseReceiptPrinter calls it on a
// background job, so a replacement must not touch widgets.
SettingsScreen::PrinterLister& printerLister() {
    static SettingsScreen::PrinterLister lister = listInstalledPrinters;
    return lister;
}

// Panels that other parts of the program register under a special key. A map inside a function is
// created at first use, so a registration made early in the start-up does not depend on the order
// in which statics are built.
std::map<std::string, SettingsScreen::PanelMaker>& specialPanels() {
    static std::map<std::string, SettingsScreen::PanelMaker> makers;
    return makers;
}

// Gives nullptr both for a key nobody registered and for one registered with an empty function,
// since calling an empty std::function would throw. Callers must check the result before adding it
// to a layout.
QWidget* makeSpecialPanel(const std::string& key, AppState& app) {
    const auto it = specialPanels().find(key);
    return it == specialPanels().end() || !it->second ? nullptr : it->second(app);
}

// Partners and their accounts follow new parent accounts of customers and vendors.
std::int64_t relinkPartners(DataGateway& gateway) {
    // The order matters: partners are first created for accounts that have none, then accounts for
    // partners that lack them, so the second step also sees the partners just made. The result is
    // the sum of both, so 2 new partners and 3 new accounts give 5.
    AccountService accounts(&gateway);
    const int created = accounts.createPartnersForOrphanAccounts();
    PartnerAccounts partners(&gateway);
    return created + partners.createMissingPartnerAccounts();
}

// "لم يُحفظ بعد: 3 تغييرات": the count agrees with its number, and the sentence before it needs no agreement.
QString pendingText(std::size_t count, const char* lead) {
    // The number is joined in before the translation, so trq receives the finished sentence and
    // not the lead alone.
    return trq(std::string(lead) + tesvar::countText(static_cast<std::int64_t>(count), kChangesNoun));
}

}  // namespace

// ---- Printers ----

std::vector<InstalledPrinter> listInstalledPrinters() {
    // The print system's destinations, waited for at most four seconds: a hung network queue gives an empty
    // list, and its late answer is dropped by the abandoned worker itself.
    std::vector<InstalledPrinter> found;
    // A failure of the print system is not passed on: whatever was collected before the exception
    // is dropped and the caller gets an empty list, the same as on a device without printers.
    try {
        for (const PrinterInfo& p : directPrinter().listInstalledPrinters()) found.push_back({p.id, p.name});
    } catch (...) {
        found.clear();
    }
    return found;
}

// ---- SettingTimeField ----

SettingTimeField::SettingTimeField(const std::string& value, const std::string& hint,
                                   std::function<void(const std::string&)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    clock_ = new QToolButton(this);
    clock_->setText("◷");
    clock_->setToolTip(trq("اختيار الوقت"));
    // An empty hint becomes "HH:mm". fieldEditor relies on this: it passes no hint and later
    // measures the placeholder to find how wide the box must be.
    edit_ = new AppTextField({.hint = hint.empty() ? std::string("HH:mm") : hint,
                              .onChanged = [this](const QString& text) { onChanged_(text.toStdString()); }},
                             this);
    edit_->setText(qs(value));
    row->addWidget(edit_, 1);
    row->addWidget(clock_);
    connect(clock_, &QToolButton::clicked, this, &SettingTimeField::pickTime);
}

QLineEdit* SettingTimeField::lineEdit() const { return edit_; }

// Opens the time picker at the time now in the box, as parseSettingTime reads it. A cancelled
// picker leaves text and setting as they were; otherwise the picked time is written in the
// settings' own format and reported through onChanged_.
void SettingTimeField::pickTime() {
    const SettingTime start = parseSettingTime(edit_->text().toStdString());
    const auto picked = pickTimeOfDay(this, QTime(start.hour, start.minute));
    if (!picked) return;
    const std::string text = formatSettingTime({picked->hour(), picked->minute()});
    edit_->setText(qs(text));
    onChanged_(text);
}

// ---- SettingImageField ----

SettingImageField::FileChooser SettingImageField::setFileChooser(FileChooser chooser) {
    // The previous chooser is copied out before the assignment and returned, so a caller can
    // replace it for a while and put it back afterwards.
    FileChooser previous = fileChooser();
    fileChooser() = std::move(chooser);
    return previous;
}

// Shows the stored picture with its buttons. The field does not redraw itself when the value
// changes: it reports the new reference through onChanged_, and the screen then rebuilds the
// editor with that value.
SettingImageField::SettingImageField(const std::string& value, const std::string& help,
                                     std::shared_ptr<DataGateway> gateway,
                                     std::function<void(const std::string&)> onChanged, QWidget* parent)
    : QWidget(parent), gateway_(std::move(gateway)), onChanged_(std::move(onChanged)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout();
    preview_ = new QLabel(this);
    preview_->setFixedSize(120, 64);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setFrameShape(QFrame::StyledPanel);
    std::optional<std::filesystem::path> path;
    // The setting holds a reference, not necessarily a path, so it is resolved through the gateway
    // first. An empty value skips this and is drawn like a reference that leads to no file.
    if (!value.empty()) path = resolveMediaPath(gateway_.get(), DatabaseLocation{}, value);
    if (!path) {
        preview_->setText("▨");
    } else {
        const QPixmap picture(QString::fromStdString(path->string()));
        // The file was found but Qt could not load it as a picture; the different sign tells this
        // from "no picture" above.
        if (picture.isNull()) {
            preview_->setText("⊘");
        } else {
            // The picture is fitted into the 120 by 64 box with its proportions kept: one of 600
            // by 200 is drawn as 120 by 40, and one of 200 by 200 as 64 by 64.
            preview_->setPixmap(picture.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    row->addWidget(preview_);
    pick_ = new QPushButton("⇪ " + trq(value.empty() ? "اختيار صورة" : "تغيير"), this);
    connect(pick_, &QPushButton::clicked, this, &SettingImageField::pickImage);
    row->addWidget(pick_);
    // The remove button exists only when there is a value to remove, so remove_ is not set up for
    // an empty setting. Removing reports an empty reference and does not touch the stored file
    // here.
    if (!value.empty()) {
        remove_ = new QPushButton(trq("إزالة"), this);
        remove_->setFlat(true);
        connect(remove_, &QPushButton::clicked, this, [this] { onChanged_(std::string()); });
        row->addWidget(remove_);
    }
    row->addStretch(1);
    column->addLayout(row);
    if (!help.empty()) column->addWidget(kitLabel(LabelRole::smallMutedText, trq(help)));
}

// Stores the chosen file in the background and reports the reference it was stored under. The
// choice becomes a pending change only then, so leaving the settings unsaved does not undo the
// stored copy.
void SettingImageField::pickImage() {
    const auto picked = fileChooser()(this);
    if (!picked) return;
    // The job holds its own share of the gateway and its own copy of the path, because a rebuild
    // of the screen can delete this field while the image is still being stored.
    runInBackground<std::string>(
        this, [gateway = gateway_, file = *picked] { return storeImageFile(gateway.get(), file, 1200, "logo_"); },
        [self = QPointer<SettingImageField>(this)](ActionOutcome<std::string> outcome) {
            // The pointer is empty when the field was deleted in the meantime; the result is then
            // dropped and the setting stays unchanged.
            if (!self) return;
            if (outcome.failure) {
                showToast(self, "تعذّر حفظ الشعار: " + outcome.failure->text, true);
                return;
            }
            self->onChanged_(outcome.value ? *outcome.value : std::string());
        });
}

// ---- SettingsScreen ----

void SettingsScreen::setSpecialPanel(const std::string& specialKey, PanelMaker maker) {
    // A second registration under the same key replaces the first. A screen already open shows the
    // new panel at its next rebuild, as makeSpecialPanel looks the key up each time.
    specialPanels()[specialKey] = std::move(maker);
}

SettingsScreen::PrinterChooser SettingsScreen::setPrinterChooser(PrinterChooser chooser) {
    PrinterChooser previous = printerChooser();
    printerChooser() = std::move(chooser);
    return previous;
}

SettingsScreen::PrinterLister SettingsScreen::setPrinterLister(PrinterLister lister) {
    PrinterLister previous = printerLister();
    printerLister() = std::move(lister);
    return previous;
}

// Builds the frame that lasts as long as the screen: top bar, section list, scroll area and save
// bar. The texts that follow the language and the content itself are left to rebuild(), which can
// therefore run again without creating these widgets twice.
SettingsScreen::SettingsScreen(AppState& app, std::optional<std::string> initialSection, QWidget* parent)
    : QWidget(parent),
      app_(&app),
      state_(app.settingsStore(), std::move(initialSection)) {
    // The check reads the user at the time of each question, so it follows a change of user. With
    // nobody signed in it answers no. It is set before the first rebuild so that the state has it
    // from the start.
    state_.setPermissionCheck([app = &app](std::string_view key) {
        const auto user = app->user();
        return user && hasPermission(user.get(), key);
    });
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(10);

    // Top bar.
    auto* top = new QHBoxLayout();
    search_ = new QLineEdit(this);
    search_->addAction(kitIcon("search"), QLineEdit::LeadingPosition);
    alignByInterface(search_);
    search_->setFixedWidth(260);
    // Each keystroke filters and redraws list and content. The search box is outside the rebuilt
    // content, so it keeps the focus while the user types.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        state_.setSearchText(text.toStdString());
        rebuild();
    });
    top->addWidget(search_);
    pendingTop_ = new QLabel(this);
    setTextTone(pendingTop_, Tone::warning);
    top->addWidget(pendingTop_);
    top->addStretch(1);
    page->addLayout(top);

    // Section list and content.
    auto* body = new QHBoxLayout();
    sections_ = new QListWidget(this);
    sections_->setFixedWidth(210);
    sections_->setSpacing(3);
    connect(sections_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row number doubles as the index of the section, which holds because rebuild() adds
        // one row per visible section in the same order.
        state_.selectSection(static_cast<std::size_t>(sections_->row(item)));
        // Clearing the box would raise textChanged, whose handler sets the search text and
        // rebuilds; with the signals blocked the click leads to the single rebuild below.
        search_->blockSignals(true);
        search_->clear();
        search_->blockSignals(false);
        rebuild();
    });
    body->addWidget(sections_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    body->addWidget(scroll_, 1);
    page->addLayout(body, 1);

    // Save bar.
    saveBarFrame_ = new QFrame(this);
    saveBarFrame_->setObjectName("settingsSaveBar");
    auto* bar = new QHBoxLayout(saveBarFrame_);
    // The one save button of the screen, always in sight under the content.
    saveBar_ = new QPushButton(kitIcon("device-floppy", QColor(Qt::white)), QString(), saveBarFrame_);
    setButtonRole(saveBar_, ButtonRole::primary);
    connect(saveBar_, &QPushButton::clicked, this, &SettingsScreen::save);
    undo_ = new QPushButton(kitIcon("refresh"), QString(), saveBarFrame_);
    setButtonRole(undo_, ButtonRole::secondary);
    // Undo drops the edits in the state and then rebuilds, because the editors still show the
    // dropped values and read the state only when they are made.
    connect(undo_, &QPushButton::clicked, this, [this] {
        state_.undo();
        rebuild();
    });
    status_ = new QLabel(saveBarFrame_);
    bar->addWidget(saveBar_);
    bar->addWidget(undo_);
    bar->addWidget(status_);
    bar->addStretch(1);
    // The version this program was built as, where a user looks when asked which one they run.
    QLabel* version = kitLabel(LabelRole::smallMutedText, trq("الإصدار " + programVersion()));
    version->setObjectName("settingsProgramVersion");
    bar->addWidget(version);
    page->addWidget(saveBarFrame_);

    // Ctrl+S saves here as in every editor.
    bindSaveKey(this, [this] { save(); });

    // A save made anywhere (module switches included) rebuilds the screen.
    connect(&app, &AppState::settingsChanged, this, &SettingsScreen::rebuild, Qt::QueuedConnection);

    // The screen is drawn at once without waiting for the currencies; the job below brings them
    // and causes a second rebuild.
    rebuild();

    // The currencies are read in the background so that opening the screen does not wait for the
    // database. The list is handed to state_ back in the callback, since the state is used by the
    // widgets and the job must not change it.
    runInBackground<std::vector<CurrencyRow>>(
        this,
        [gateway = app.settingsStore().gateway()] {
            try {
                return SettingsScreenState::readCurrencies(gateway.get());
            } catch (...) {
                return std::vector<CurrencyRow>{};  // the currency field then offers only "no second currency"
            }
        },
        [self = QPointer<SettingsScreen>(this)](ActionOutcome<std::vector<CurrencyRow>> outcome) {
            if (!self || !outcome.value) return;
            self->state_.setCurrencies(std::move(*outcome.value));
            self->rebuild();
        });
}

// Draws the screen anew from state_. prepareBuild() comes before the sections and the content are
// read, and the counters come last, so that they describe the same state as the editors above
// them.
void SettingsScreen::rebuild() {
    // The fixed texts too: a switch of the interface language saved here rebuilds this screen.
    search_->setPlaceholderText(trq("بحث في كل الإعدادات…"));
    saveBar_->setText(trq("حفظ التغييرات"));
    undo_->setText(trq("تراجع"));
    state_.prepareBuild();
    const auto visible = state_.visibleSections();
    sections_->blockSignals(true);
    sections_->clear();
    // One row for each visible section, none skipped: a click turns the row back into an index for
    // selectSection, and isHighlighted takes the same index.
    for (std::size_t i = 0; i < visible.size(); ++i) {
        auto* item = new QListWidgetItem(settingsSectionIcon(visible[i]->icon), trq(visible[i]->title), sections_);
        QFont font = item->font();
        font.setBold(state_.isHighlighted(i));
        item->setFont(font);
        if (state_.isHighlighted(i)) item->setSelected(true);
    }
    sections_->blockSignals(false);
    rebuildContent();
    updatePendingViews();
}

// Replaces the content of the scroll area with new widgets for the state's current kind of
// content. The scroll position is read first, because the old content and its range are gone after
// setWidget.
void SettingsScreen::rebuildContent() {
    const int scrolled = scroll_->verticalScrollBar()->value();
    auto* holder = new QWidget();
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const auto content = state_.content();
    if (content == SettingsScreenState::Content::modules) {
        column->addWidget(modulesPanel());
    } else if (content == SettingsScreenState::Content::bnpl) {
        QWidget* panel = makeSpecialPanel("bnpl", *app_);
        // The bnpl section has nothing but its special panel, so without a registered one an empty
        // view with the section's title stands in its place.
        column->addWidget(panel ? panel : new EmptyStateView(state_.cardTitle(), "settings", holder));
    } else {
        // Here the special panel is an addition above the ordinary fields; without one the section
        // still shows its fields.
        if (content == SettingsScreenState::Content::zatca) {
            if (QWidget* panel = makeSpecialPanel("zatca", *app_)) column->addWidget(panel);
        }
        auto* fields = new QWidget();
        auto* flow = new FlowLayout(fields, 24, 24);
        for (const SettingField* field : state_.shownFields()) flow->addWidget(fieldEditor(*field));
        // The text is added beside the fields rather than in place of them, so the card keeps its
        // title when a search finds nothing.
        if (const auto none = state_.noMatchText()) {
            auto* empty = new QLabel(trq(*none), fields);
            empty->setObjectName("settingsNoMatch");
            flow->addWidget(empty);
        }
        column->addWidget(new SectionCard(state_.cardTitle(), fields, kAccent));
    }
    column->addStretch(1);
    // The holder gets its layout and children before it is handed over, as QScrollArea requires.
    // The scroll area then owns it and deletes the content it held before.
    scroll_->setWidget(holder);
    content_ = holder;
    // Puts the user back where they were after ticking a box or choosing from a list. The scroll
    // bar limits the value to its range: 800 becomes 300 when the new content scrolls no further.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Brings both counters, the two buttons and the bar's colour in line with the number of pending
// edits. It creates no widgets, so typing can call it without losing the cursor.
void SettingsScreen::updatePendingViews() {
    const std::size_t count = state_.pendingCount();
    // Remembered for the text editors, which call back here only when the count differs: the first
    // letter typed in an unchanged setting takes it from 0 to 1, and the next letters leave it at
    // 1.
    shownPending_ = count;
    pendingTop_->setVisible(count > 0);
    pendingTop_->setText(count > 0 ? pendingText(count, "لم يُحفظ بعد: ") : QString());
    saveBar_->setEnabled(count > 0);
    undo_->setEnabled(count > 0);
    if (count == 0) {
        status_->setText(trq("لا توجد تغييرات غير محفوظة"));
        setTextTone(status_, Tone::normal);
        setTintTone(saveBarFrame_, Tone::normal);
    } else {
        status_->setText(pendingText(count, "بانتظار الحفظ: "));
        setTextTone(status_, Tone::warning, true);
        setTintTone(saveBarFrame_, Tone::warning);
    }
}

// Makes the editor for one setting according to its kind. The handlers hold a reference to the
// field, so the setting's definition must outlive the editor. Kinds whose change can affect other
// parts of the screen rebuild it, while text, number and time fields only refresh the counters and
// so keep focus and cursor.
QWidget* SettingsScreen::fieldEditor(const SettingField& field) {
    auto* box = new QWidget();
    box->setFixedWidth(static_cast<int>(field.width));
    box->setProperty("settingKey", qs(field.key));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    // A wide field is there for a long text (a list of words): its label takes a smaller share, in two lines.
    const int labelWidth = static_cast<int>(field.width * (field.width >= 600 && field.kind == SettingKind::text ? 0.25 : 0.42));
    const std::string help = field.help.value_or("");
    // Typing records the change; only a change of the count redraws the counters, so the focus stays.
    const auto recordText = [this, &field](const std::string& text) {
        state_.recordChange(field, text);
        if (state_.pendingCount() != shownPending_) updatePendingViews();
    };
    switch (field.kind) {
    case SettingKind::text:
    case SettingKind::number: {
        auto* edit = new AppTextField({.hint = help,
                                       .numeric = field.kind == SettingKind::number,
                                       .onChanged = [recordText](const QString& text) { recordText(text.toStdString()); }});
        // The box shows the state's text and not the saved value alone, so an edit not yet saved
        // survives a rebuild.
        edit->setText(qs(state_.boxText(field)));
        layout->addWidget(new LabeledField(field.label, edit, labelWidth));
        // A hint longer than the field would show cut inside it: it is said under the field instead.
        if (!help.empty()) {
            // The font of the style sheet applies only once the widget is polished; measured
            // earlier, the hint's width could be that of another font.
            edit->ensurePolished();
            // A box with a width limit of its own is measured by that limit; otherwise it has what
            // the label and the gap leave of the field's width.
            const int fieldWidth = edit->maximumWidth() < QWIDGETSIZE_MAX ? edit->maximumWidth()
                                                                          : static_cast<int>(field.width) - labelWidth - kSpaceS;
            // The field's padding, frame and cursor on both sides.
            const int room = fieldWidth - 40;
            if (edit->fontMetrics().horizontalAdvance(edit->placeholderText()) > room) {
                edit->setPlaceholderText(QString());
                layout->addWidget(kitLabel(LabelRole::smallMutedText, trq(help)));
            }
        }
        break;
    }
    case SettingKind::boolean: {
        auto* check = new LabeledCheckbox(state_.isTicked(field), field.label, [this, &field](bool on) {
            // Flags are recorded as "1" and "0", as settings are kept as text.
            state_.recordChange(field, on ? "1" : "0");
            rebuild();
        });
        layout->addWidget(check);
        if (!help.empty()) layout->addWidget(kitLabel(LabelRole::smallMutedText, trq(help)));
        break;
    }
    case SettingKind::select: {
        std::vector<DropdownField::Item> items;
        for (const SettingOption& option : field.options) items.push_back({qs(option.value), trq(option.caption)});
        const auto chosen = state_.selectedOption(field);
        auto* drop = new DropdownField(
            std::move(items), chosen ? std::optional<QVariant>(qs(*chosen)) : std::nullopt,
            [this, &field](std::optional<QVariant> value) {
                // Going back to no choice is not an edit here, unlike in the currency field, where
                // it means "none".
                if (!value) return;
                state_.recordChange(field, value->toString().toStdString());
                rebuild();
            },
            "اختر…");
        // The box is as wide as its longest choice, which a narrow setting's width would cut.
        drop->ensurePolished();
        int longest = 0;
        for (int i = 0; i < drop->count(); ++i) longest = std::max(longest, drop->fontMetrics().horizontalAdvance(drop->itemText(i)));
        // With a width of 300 the label takes 126; a longest choice of 200 needs 126 + 200 + 48 =
        // 374 and the gap besides, so the box grows beyond 300. Short choices leave it at the
        // setting's own width.
        box->setFixedWidth(std::max(static_cast<int>(field.width), labelWidth + kSpaceS + longest + 48));
        layout->addWidget(new LabeledField(field.label, drop, labelWidth));
        // The note belongs to the cost method alone. It appears and goes with the choice, because
        // choosing rebuilds the screen.
        if (field.key == kCostMethodKey && chosen && isPendingSwitchToFifo(state_.store(), *chosen))
            layout->addWidget(kitLabel(LabelRole::smallMutedText, trq(kFifoSwitchNote)));
        break;
    }
    case SettingKind::currency: {
        std::vector<DropdownField::Item> items;
        for (const SettingOption& option : state_.currencyOptions()) items.push_back({qs(option.value), trq(option.caption)});
        auto* drop = new DropdownField(
            std::move(items), std::optional<QVariant>(qs(state_.selectedCurrency(field))),
            [this, &field](std::optional<QVariant> value) {
                // No choice is recorded as an empty string, which stands for "no second currency"
                // and can be saved like any other value.
                state_.recordChange(field, value ? value->toString().toStdString() : std::string());
                rebuild();
            },
            "لا شيء");
        layout->addWidget(new LabeledField(field.label, drop, labelWidth));
        break;
    }
    case SettingKind::time: {
        // The field holds a time and its "HH:mm" hint whole; a longer hint is said under it.
        auto* time = new SettingTimeField(state_.boxText(field), {}, [this, &field](const std::string& text) {
            state_.recordChange(field, text);
            updatePendingViews();
        });
        time->ensurePolished();
        const int editWidth = time->lineEdit()->fontMetrics().horizontalAdvance(time->lineEdit()->placeholderText()) + 40;
        // The time box is given at least the room of its hint, and the next line widens the whole
        // editor to fit label, box and clock button; otherwise the fixed width would squeeze the
        // box.
        time->lineEdit()->setMinimumWidth(editWidth);
        box->setFixedWidth(std::max(static_cast<int>(field.width), labelWidth + kSpaceS + editWidth + 2 + time->clockButton()->sizeHint().width()));
        layout->addWidget(new LabeledField(field.label, time, labelWidth));
        if (!help.empty()) layout->addWidget(kitLabel(LabelRole::smallMutedText, trq(help)));
        break;
    }
    case SettingKind::image: {
        auto* image = new SettingImageField(state_.currentValue(field), help, state_.store().gateway(),
                                            [this, &field](const std::string& reference) {
                                                // Called with a new reference after a picture was
                                                // stored and with an empty one after a removal; the
                                                // rebuild then makes a new field, whose preview and
                                                // buttons fit the value.
                                                state_.recordChange(field, reference);
                                                rebuild();
                                            });
        layout->addWidget(new LabeledField(field.label, image, labelWidth));
        break;
    }
    // An action is a button and not a value: it records no pending change and does its work when
    // clicked.
    case SettingKind::action: {
        QString caption;
        const char* icon = "arrows-exchange";
        if (field.key == kReceiptPrinterAction) {
            const std::string name = state_.receiptPrinterName();
            // With no printer chosen the button names the print window, which is what the first
            // row of the printer dialog stands for.
            caption = trq(field.label) + ": " + (name.empty() ? trq("نافذة الطباعة") : qs(name));
            icon = "printer";
        } else {
            caption = trq(field.label);
        }
        auto* button = new QPushButton(kitIcon(icon), caption);
        button->setProperty("settingKey", qs(field.key));
        connect(button, &QPushButton::clicked, this, [this, &field] { runAction(field); });
        layout->addWidget(button);
        break;
    }
    }
    return box;
}

// Shows one tile per module with its switch. A switch saves at once by its own action, so it
// counts neither among the pending edits nor in the save bar.
QWidget* SettingsScreen::modulesPanel() {
    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    // The asterisks are removed after the translation, so the text looked up still contains them
    // and must match its translation with them.
    auto* note = new QLabel(trq("تظهر الوحدة في الواجهة الرئيسية حين تُفعَّل هنا، وتعطيلها يُخفي تبويبها وشاشاتها **دون أن تضيع بياناتها**.")
                                .replace("**", ""));
    note->setWordWrap(true);
    note->setStyleSheet("font-size: 11px;");
    setTextTone(note, Tone::muted);
    column->addWidget(note);
    auto* tiles = new QWidget();
    auto* flow = new FlowLayout(tiles, 12, 12);
    const SettingsSnapshot settings = state_.store().snapshot();
    for (const ModuleTileInfo& info : settingsModuleTiles()) {
        // A module without a stored flag counts as enabled. For the key "hr" the setting read is
        // "module.hr.enabled".
        const bool on = getFlagSetting(*settings, "module." + info.key + ".enabled", true);
        const QColor color(qs(info.color));
        auto* tile = new QFrame();
        tile->setObjectName("moduleTile");
        tile->setFixedWidth(420);
        // The rule names the tile's object name, so border and background apply to the frame and
        // are not taken over by the labels inside it. An enabled tile takes the module's colour, a
        // disabled one only the divider's.
        tile->setStyleSheet(on ? "#moduleTile { border: 1px solid " + cssColor(QColor(color.red(), color.green(), color.blue(), 128)) +
                                     "; background: " + cssColor(themedTint(this, color, 0.06)) + "; border-radius: 8px; }"
                               : "#moduleTile { border: 1px solid " + cssColor(dividerColor(isDarkTheme(this))) + "; border-radius: 8px; }");
        auto* row = new QHBoxLayout(tile);
        auto* mark = new QLabel();
        mark->setFixedSize(6, 36);
        mark->setStyleSheet("background: " + cssColor(color) + "; border-radius: 3px;");
        row->addWidget(mark);
        auto* title = new QLabel(trq(info.title));
        title->setFixedWidth(170);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setWordWrap(true);
        row->addWidget(title);
        auto* description = new QLabel(trq(info.description));
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignTop | Qt::AlignLeading);
        description->setStyleSheet("font-size: 11px;");
        row->addWidget(description, 1);
        auto* status = new QLabel(trq(on ? "مفعّلة" : "معطّلة"));
        row->addWidget(status);
        auto* toggle = new QCheckBox();
        toggle->setChecked(on);
        toggle->setProperty("moduleKey", qs(info.key));
        const std::string key = info.key;
        const std::string moduleTitle = info.title;
        // Connected after setChecked above, so showing the stored state does not itself save
        // anything. Key and title are copied, as the tile list they come from is gone once the
        // panel is built.
        connect(toggle, &QCheckBox::toggled, this, [this, key, moduleTitle](bool enabled) {
            runActionWithToast(this, [store = &state_.store(), key, enabled] { setModuleEnabled(*store, key, enabled); },
                               moduleToggleMessage(enabled, moduleTitle));
        });
        row->addWidget(toggle);
        // The flow of tiles gives each its size hint, not a height for its width: the description is given
        // the room that is left beside the title and the switch, and the height of its lines there (four at
        // least, so tiles line up); a long description makes its tile taller, never cut.
        row->setSpacing(kSpaceS);
        const QMargins m = row->contentsMargins();
        for (QWidget* w : std::initializer_list<QWidget*>{description, status, toggle}) w->ensurePolished();
        // Five widgets in the row make four gaps. Of the tile's 420, the mark takes 6 and the
        // title 170, which leaves 244 before margins, gaps, status, switch and frame are taken
        // off.
        const int room = tile->width() - m.left() - m.right() - 4 * row->spacing() - mark->width() - title->width() -
                         status->sizeHint().width() - toggle->sizeHint().width() - 2 * tile->frameWidth();
        description->setFixedWidth(room);
        description->setFixedHeight(std::max(description->fontMetrics().lineSpacing() * 4, description->heightForWidth(room)));
        flow->addWidget(tile);
    }
    column->addWidget(new SectionCard("وحدات النظام", tiles, kAccent));
    return panel;
}

// Submits the pending edits as one set. Ctrl+S can arrive here while the button is disabled, hence
// the answer for the case with nothing to save.
void SettingsScreen::save() {
    if (!state_.hasPending()) {
        showToast(this, "لا توجد تغييرات");
        return;
    }
    // A copy, because the user can go on editing while the job runs; those later edits are not
    // part of this save.
    const SettingsMap submitted = state_.pending();
    runWithFeedback(
        this,
        [store = &state_.store(), submitted, may = state_.permissionCheck()] {
            // The save receives relinkPartners as the step that brings partners in line, and the
            // permission check, so the rights are available to the save itself and not only to the
            // display.
            return saveSettingsWithCostLayers(*store, submitted, relinkPartners, may);
        },
        {}, std::function<void(std::optional<SettingsSaveResult>)>([this, submitted](std::optional<SettingsSaveResult> result) {
            if (!result) return;  // the runner showed the error; the pending changes stay
            // Gets the submitted copy and not the current edits, which may have changed since,
            // together with what was really saved. It runs before the rebuild so that the editors
            // and counters show what is still pending.
            state_.forgetSaved(submitted, result->saved);
            showToast(this, result->message.text, result->message.error);
            rebuild();
        }));
}

// True means the screen may be left. With nothing pending the user is not asked; otherwise their
// answer decides. Nothing is saved or dropped here.
bool SettingsScreen::confirmLeave() {
    if (!state_.hasPending()) return true;
    return confirmLeaveWork(this, "في الإعدادات تغييرات لم تُحفظ — أتتركها؟", "اتركها");
}

// Compares the key with the two known actions; a setting with another key does nothing when its
// button is clicked.
void SettingsScreen::runAction(const SettingField& field) {
    if (field.key == kReceiptPrinterAction) chooseReceiptPrinter();
    if (field.key == kTerminalTestAction) testTerminal();
}

// Lists the printers in the background, asks the user, then saves the choice directly, without the
// save button. The list is fetched first because the print system can be slow to answer, while the
// dialog has to run with the interface.
void SettingsScreen::chooseReceiptPrinter() {
    runInBackground<std::vector<InstalledPrinter>>(
        this, [] { return printerLister()(); },
        [self = QPointer<SettingsScreen>(this)](ActionOutcome<std::vector<InstalledPrinter>> outcome) {
            if (!self) return;
            // A failed listing is treated as an empty one, so the dialog still opens and "no
            // printer" can be chosen.
            const std::vector<InstalledPrinter> printers = outcome.value ? *outcome.value : std::vector<InstalledPrinter>{};
            const auto choice = printerChooser()(self, printers);
            // Only a dismissed dialog ends here; the empty string of the "no printer" row goes on
            // and is saved as a choice.
            if (!choice) return;
            runWithFeedback(self, [store = &self->state_.store(), choice = *choice, printers] {
                return saveReceiptPrinterChoice(*store, choice, printers);
            }, {}, std::function<void(std::optional<SettingsMessage>)>([self](std::optional<SettingsMessage> message) {
                if (self && message) showToast(self, message->text, message->error);
            }));
        });
}

// Tests the terminal address in two steps: the plan is made from the state here, and the
// connection is tried in the background.
void SettingsScreen::testTerminal() {
    const auto plan = state_.planTerminalTest();
    // The plan already has its answer, so no connection is tried.
    if (plan.immediate) {
        showToast(this, plan.immediate->text, plan.immediate->error);
        return;
    }
    runInBackground<SettingsMessage>(
        this,
        [host = plan.host, port = plan.port] {
            return SettingsScreenState::terminalTestResult(host, port, probeTerminalAddress(host, port));
        },
        [self = QPointer<SettingsScreen>(this)](ActionOutcome<SettingsMessage> outcome) {
            if (self && outcome.value) showToast(self, outcome.value->text, outcome.value->error);
        });
}

}  // namespace tesvar
