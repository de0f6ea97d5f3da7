/*
 * Drives the real settings screen over a temporary company file and checks both what the user sees
 * and what reaches the settings table. Each test opens the screen, finds a field by its setting
 * key, edits it as a user would, and then follows the value from the screen's pending changes to
 * the stored row and the toast. Most edits wait for the save button or Ctrl+S, while the module
 * switch and the printer choice write at once. Saving and rebuilding finish through the event
 * loop, so the tests wait for a condition and settle the background work before they read results.
 * A rebuilt page has new widgets, so fields are looked up again after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "app/screens/settings/settings_screen.h"
#include "inventory/stock/cost_method_save.h"
#include "access/settings/default_company_settings.h"
#include "app/start/edition.h"
#include "app/state/app_state.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "core/testing/temp_folder.h"
#include "ui/tests/ui_screens_test_util.h"
#include "core/text/translation.h"
#include "ui/widgets/date_pickers.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/leave_question.h"
#include "database/testing/schema_template.h"

namespace tesvar {
namespace {

using testing::settleBackground;
using testing::waitUntil;

// A company file with the whole schema, opened in an application state, and the screen over it.
class SettingsScreenWidgetTest : public ::testing::Test {
protected:
    // The order matters: the schema template is copied before the file is opened, and the gateway
    // and device code are in place before the settings are loaded through them. No user is signed
    // in here, so each test runs without any granted right.
    void SetUp() override {
        tesvar::testing::copySchemaTemplate(folder.file("company.db"));
        db = std::make_shared<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
        app.settingsStore().setGateway(db);
        // Settings kept per device carry this code as a suffix, as in pos.receipt_printer.DEV1.
        app.settingsStore().setDeviceCode("DEV1");
        loadSettings(app.settingsStore());
    }
    // The screen goes first because it works on the application state and the file, then the
    // background work is settled, and only then is the file closed. Language and layout direction
    // belong to the whole process, so they are put back to Arabic and right-to-left for whichever
    // test runs next.
    void TearDown() override {
        screen.reset();
        settleBackground();
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        db->close();
    }

    // Builds a new screen on each call and replaces the former one, so widget pointers taken from
    // an earlier screen are dead afterwards. The fixed size gives the layout known dimensions; the
    // rendering test relies on the width of 1280. With no section given, the screen picks its own
    // first page.
    SettingsScreen& open(std::optional<std::string> section = std::nullopt) {
        screen = std::make_unique<SettingsScreen>(app, std::move(section));
        screen->resize(1280, 820);
        screen->show();
        settleBackground();
        return *screen;
    }
    // Matches the section's Arabic source title, also when the interface is in English. The index
    // is a position among the visible sections, which shifts when a module is switched off. A
    // title that matches nothing leaves the selection alone, but the page is still rebuilt.
    void selectSection(const std::string& title) {
        const auto visible = screen->state().visibleSections();
        for (std::size_t i = 0; i < visible.size(); ++i) {
            if (visible[i]->title == title) screen->state().selectSection(i);
        }
        screen->rebuild();
    }
    // Finds a field's container by its settingKey property, so tests depend neither on captions
    // nor on layout. Widgets without the property yield an empty string and are passed over. The
    // result is null when the field is not on the page now shown, so callers that go straight on
    // to findChild must have selected its section or searched for it first.
    QWidget* fieldBox(const std::string& key) {
        for (QWidget* child : screen->content()->findChildren<QWidget*>()) {
            if (child->property("settingKey").toString().toStdString() == key) return child;
        }
        return nullptr;
    }
    // The newest toast: the ones queued before it are let go.
    std::string lastToast() {
        // Reading drains the queue: once nothing waits, the current toast is the last one posted.
        // Calling this again with no new toast therefore gives the same text, which lets tests
        // poll it inside waitUntil and then compare it once more. No toast at all reads as an
        // empty string.
        MessageArea* area = MessageArea::of(screen.get());
        while (area->waiting() > 0) area->advance();
        const ToastMessage* toast = area->current();
        return toast ? toast->text : std::string();
    }
    // Reads the table itself rather than the screen's state, so it proves that a save reached the
    // file. A missing row gives nullopt, which is different from a row holding an empty text.
    std::optional<std::string> stored(const std::string& key) {
        const auto value = queryScalar(*db, "SELECT v FROM settings WHERE k = ?", {key});
        if (!value) return std::nullopt;
        return value->toText();
    }

    // Members are destroyed in reverse order: the screen goes before the application state it
    // refers to, and the folder outlives the database file inside it.
    tesvar::testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    AppState app;
    std::unique_ptr<SettingsScreen> screen;
    tesvar::testing::RecordedSounds sounds;
};

TEST_F(SettingsScreenWidgetTest, TypingCountsAPendingChangeAndSaveWritesIt) {
    open();
    EXPECT_EQ(screen->sectionList()->count(), 15);
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->undoButton()->isEnabled());
    EXPECT_EQ(screen->statusLabel()->text().toStdString(), "لا توجد تغييرات غير محفوظة");

    selectSection("النشاط");
    QLineEdit* name = fieldBox("company.name")->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // Four key presses on one field must count as one change, because pending changes are held by
    // setting key and not by keystroke.
    QTest::keyClicks(name, "Nour");
    EXPECT_EQ(screen->pendingLabel()->text().toStdString(), "لم يُحفظ بعد: تغيير واحد");
    EXPECT_EQ(screen->statusLabel()->text().toStdString(), "بانتظار الحفظ: تغيير واحد");
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    // Typing must not rebuild the page: a rebuilt field would lose the focus in the middle of a
    // word.
    EXPECT_TRUE(name->hasFocus());

    screen->saveButton()->click();
    // The pending change disappears only after the save has gone through, so this wait marks the
    // end of the write. The settling that follows lets the remaining background work finish before
    // the row and the toast are read.
    ASSERT_TRUE(waitUntil([&] { return !screen->state().hasPending(); }));
    settleBackground();
    EXPECT_EQ(stored("company.name"), "Nour");
    EXPECT_EQ(lastToast(), "تم حفظ 1 إعداداً");
    EXPECT_FALSE(screen->saveButton()->isEnabled());

    // A refused value keeps the change and writes nothing.
    selectSection("النظام والمخزون");
    // Month 13 and day 40 do not exist, so the save has to refuse the text. The change stays
    // pending for the user to correct, and the toast quotes the refused value.
    QTest::keyClicks(fieldBox("system.lock_date")->findChild<QLineEdit*>(), "2024-13-40");
    screen->saveButton()->click();
    settleBackground();
    EXPECT_TRUE(screen->state().hasPending());
    // Accepts either no row or an empty one, since both mean that no lock date was written.
    EXPECT_EQ(stored("system.lock_date").value_or(""), "");
    EXPECT_NE(lastToast().find("2024-13-40"), std::string::npos) << lastToast();
}

TEST_F(SettingsScreenWidgetTest, TheScreenSaysWhichVersionOfTheProgramRuns) {
    open();
    auto* version = screen->findChild<QLabel*>("settingsProgramVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text().toStdString(), "الإصدار " + programVersion());
    // Guards the comparison above, which would also hold if the version were empty on both sides.
    EXPECT_NE(programVersion().find('.'), std::string::npos) << programVersion();
}

// The ministry gateway's address carries the facility secret: without the ministry set-up right it is not
// changed, whatever else the save holds.
TEST_F(SettingsScreenWidgetTest, TheMinistryGatewayNeedsItsRight) {
    open();
    selectSection("الرصد السياحي");
    QTest::keyClicks(fieldBox("ntmp.base_url")->findChild<QLineEdit*>(), "https://elsewhere.example");
    screen->saveButton()->click();
    settleBackground();
    EXPECT_TRUE(screen->state().hasPending());
    // Not even an empty row may appear. The change stays pending as well, so the refusal does not
    // throw away what was typed.
    EXPECT_EQ(stored("ntmp.base_url"), std::nullopt);
    EXPECT_EQ(lastToast(), "لا صلاحية لتغيير «بوابة الوزارة»");
}

// A pending change is asked about before the tab goes (the shell calls confirmLeave() for Ctrl+W), Enter on
// the question keeps it, and Ctrl+S saves it as in every editor.
TEST_F(SettingsScreenWidgetTest, APendingChangeIsAskedAboutBeforeLeavingAndCtrlSSavesIt) {
    open();
    EXPECT_TRUE(screen->confirmLeave()) << "nothing pending, nothing asked";
    selectSection("النشاط");
    QLineEdit* name = fieldBox("company.name")->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "Nour");
    ASSERT_TRUE(screen->hasUnsavedChanges());

    int asked = 0;
    // confirmLeave() blocks in the dialog's own event loop, so the answer has to be queued before
    // the call. The timer fires inside that loop, waits until the question is the active modal
    // window and presses Enter on it. Had no question come up, asked would stay 0 and the check
    // after the call would fail.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([] { return qobject_cast<LeaveWorkDialog*>(QApplication::activeModalWidget()); }));
        ++asked;
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
    });
    EXPECT_FALSE(screen->confirmLeave()) << "Enter keeps the change";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(screen->state().hasPending());

    // The dialog took the keyboard, so the field is focused again before the shortcut is sent to
    // it.
    name->setFocus();
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !screen->state().hasPending(); }));
    settleBackground();
    EXPECT_EQ(stored("company.name"), "Nour");
    EXPECT_TRUE(screen->confirmLeave());
}

// Chooses a caption in a drop-down as a user does: open the list, click the entry.
void chooseFromPopup(QComboBox* combo, const QString& caption) {
    // The popup must be visible before the row's rectangle is asked for, because the view has no
    // usable layout until then. The caption has to match exactly. A failed assertion leaves only
    // this helper and not the calling test, so callers check the outcome themselves.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    const int row = combo->findText(caption);
    ASSERT_GE(row, 0) << caption.toStdString();
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the view around it.
    const QRect item = view->visualRect(view->model()->index(row, 0));
    QTest::mouseMove(view->viewport(), item.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
}

TEST_F(SettingsScreenWidgetTest, ChoosingEnglishForTheInterfaceRebuildsThePageAndSwitchesOnSave) {
    open();
    QApplication::setActiveWindow(screen.get());
    selectSection("النظام والمخزون");
    // QPointer turns null when the widget is destroyed, so the test can tell whether the drop-down
    // still exists. A plain pointer would dangle after the rebuild.
    QPointer<QComboBox> language = fieldBox("system.language")->findChild<QComboBox*>();
    ASSERT_TRUE(language);
    chooseFromPopup(language, "English");
    // Qt is done with the click when it returns here; the page may be rebuilt only from then on.
    EXPECT_FALSE(language.isNull()) << "the page was rebuilt while the drop-down was still handling the click";
    // The choice rebuilds the fields: the drop-down that reported it is replaced by a new one.
    ASSERT_TRUE(waitUntil([&] { return screen->state().pendingCount() == 1; }));
    // The pending count can reach 1 before the old field is gone, so one more round of events runs
    // before its removal is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(language.isNull());
    QComboBox* shown = fieldBox("system.language")->findChild<QComboBox*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->currentText(), "English");

    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().hasPending(); }));
    settleBackground();
    EXPECT_EQ(stored("system.language"), "en");
    EXPECT_EQ(uiLanguage(), "en");
    // The screen that made the switch follows it, its fixed buttons included.
    ASSERT_TRUE(waitUntil([&] { return screen->saveButton()->text().contains(QString::fromStdString(tr("حفظ التغييرات"))); }));
    // Without a real translation, tr() would give back the Arabic source text and the wait above
    // would pass with no switch having happened.
    EXPECT_NE(tr("حفظ التغييرات"), "حفظ التغييرات");
    EXPECT_EQ(screen->statusLabel()->text().toStdString(), tr("لا توجد تغييرات غير محفوظة"));
    QLabel* label = fieldBox("system.language")->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), tr("لغة الواجهة"));

    // And back to Arabic from the same field, now in English.
    chooseFromPopup(fieldBox("system.language")->findChild<QComboBox*>(), QString::fromStdString(tr("العربية")));
    ASSERT_TRUE(waitUntil([&] { return screen->state().pendingCount() == 1; }));
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().hasPending(); }));
    settleBackground();
    EXPECT_EQ(uiLanguage(), "ar");
    ASSERT_TRUE(waitUntil([&] { return screen->saveButton()->text().contains("حفظ التغييرات"); }));
}

TEST_F(SettingsScreenWidgetTest, SearchShowsOneCardOfMatchesAcrossSections) {
    open();
    screen->searchBox()->setText(QString::fromStdString("حساب"));
    // The matches are read right after setText(), with no waiting, so the search has to take
    // effect synchronously.
    EXPECT_EQ(screen->state().shownFields().size(), 22u);
    EXPECT_NE(fieldBox("acc.salaries"), nullptr);
    EXPECT_NE(fieldBox("acc.cash"), nullptr);
    // This key shares its prefix with the two found above, yet it is left out: a field is chosen
    // by its own match and not because its neighbours match.
    EXPECT_EQ(fieldBox("acc.vat_sales"), nullptr);
    bool titled = false;
    for (QLabel* label : screen->content()->findChildren<QLabel*>()) titled |= label->text().toStdString() == "نتائج البحث: حساب";
    EXPECT_TRUE(titled);
    // Bold marks the selected section. Search results come from several sections, so none may be
    // bold while a search is on.
    for (int i = 0; i < screen->sectionList()->count(); ++i) EXPECT_FALSE(screen->sectionList()->item(i)->font().bold());
    // Emits the list's signal directly instead of clicking with the mouse. Picking a section has
    // to end the search and empty the box.
    screen->sectionList()->itemClicked(screen->sectionList()->item(3));
    EXPECT_TRUE(screen->searchBox()->text().isEmpty());
}

TEST_F(SettingsScreenWidgetTest, SearchMatchesTheLabelsInTheInterfaceLanguageAndSaysWhenNothingMatches) {
    // The language is set before the screen is built, so its captions are in English from the
    // start.
    setUiLanguage("en");
    QApplication::setLayoutDirection(Qt::LeftToRight);
    open();
    const std::string english = tr("لغة الواجهة");
    // If the translation were missing, the search below would run on the Arabic text and prove
    // nothing about English.
    ASSERT_NE(english, "لغة الواجهة");
    // Typed as an English user would, in lower case.
    QString typed = QString::fromStdString(english).toLower();
    screen->searchBox()->setText(typed);
    EXPECT_NE(fieldBox("system.language"), nullptr) << english;
    EXPECT_EQ(screen->content()->findChild<QLabel*>("settingsNoMatch"), nullptr);

    screen->searchBox()->setText("zzqx");
    // An empty result must show a message in place of the card, in the interface language, while
    // the search before it, which had a match, must not show it.
    EXPECT_TRUE(screen->state().shownFields().empty());
    auto* none = screen->content()->findChild<QLabel*>("settingsNoMatch");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text().toStdString(), tr("لا يطابق البحث أي إعداد"));
}

TEST_F(SettingsScreenWidgetTest, ModuleSwitchSavesAtOnceAndTheSectionListFollows) {
    open();
    QCheckBox* hr = nullptr;
    // The screen opens on the page with the module switches, so no section is selected first. The
    // moduleKey property identifies the box whatever its caption says.
    for (QCheckBox* box : screen->content()->findChildren<QCheckBox*>()) {
        if (box->property("moduleKey").toString() == "hr") hr = box;
    }
    ASSERT_NE(hr, nullptr);
    hr->click();
    // No save button is pressed: the click alone writes "0". The section list then shrinks from 15
    // to 14, and nothing is left pending.
    ASSERT_TRUE(waitUntil([&] { return stored("module.hr.enabled") == std::optional<std::string>("0"); }));
    settleBackground();
    ASSERT_TRUE(waitUntil([&] { return screen->sectionList()->count() == 14; }));
    EXPECT_EQ(lastToast(), "عُطّلت وحدة الموارد البشرية");
    EXPECT_FALSE(screen->state().hasPending());
}

TEST_F(SettingsScreenWidgetTest, TimeFieldPickerAndTerminalAndPrinterActions) {
    open();
    selectSection("نقطة البيع");

    // Stands in for the picker dialog, which would otherwise wait for a user. The field hands it
    // 08:00 as the starting time, and the answer QTime(7, 5) must come back padded as "07:05",
    // both in the pending change and in the text box. The former driver is restored at once
    // because it is shared by the process.
    auto previousPicker = setTimePickerDriver([](QWidget*, const QTime& initial) -> std::optional<QTime> {
        EXPECT_EQ(initial, QTime(8, 0));
        return QTime(7, 5);
    });
    fieldBox("pos.shift1_start")->findChild<QToolButton*>()->click();
    setTimePickerDriver(previousPicker);
    EXPECT_EQ(screen->state().pending().at("pos.shift1_start"), "07:05");
    EXPECT_EQ(fieldBox("pos.shift1_start")->findChild<QLineEdit*>()->text().toStdString(), "07:05");

    // The terminal test uses the typed, unsaved address; a loopback listener answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(listener, 4);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    // The port comes back in network byte order and must be converted before it is typed into the
    // field.
    const std::string port = std::to_string(ntohs(address.sin_port));
    QTest::keyClicks(fieldBox("terminal.host")->findChild<QLineEdit*>(), "127.0.0.1");
    QTest::keyClicks(fieldBox("terminal.port")->findChild<QLineEdit*>(), QString::fromStdString(port));
    fieldBox("terminal.test")->findChild<QPushButton*>()->click();
    ASSERT_TRUE(waitUntil([&] { return lastToast().find("الجهاز يستجيب على") != std::string::npos; }));
    EXPECT_EQ(lastToast(), "الجهاز يستجيب على 127.0.0.1:" + port);
    ::close(listener);

    auto previousLister = SettingsScreen::setPrinterLister([] { return std::vector<InstalledPrinter>{{"q80", "XP 80"}}; });
    std::vector<InstalledPrinter> offered;
    auto previousChooser = SettingsScreen::setPrinterChooser(
        [&](QWidget*, const std::vector<InstalledPrinter>& printers) -> std::optional<std::string> {
            offered = printers;
            return "q80";
        });
    fieldBox("pos.receipt_printer")->findChild<QPushButton*>()->click();
    // The choice is written without the save button, in two rows for this device: the identifier
    // under pos.receipt_printer.DEV1 and the readable name under pos.receipt_printer_name.DEV1.
    // The button then shows the name.
    ASSERT_TRUE(waitUntil([&] { return stored("pos.receipt_printer_name.DEV1") == std::optional<std::string>("XP 80"); }));
    settleBackground();
    SettingsScreen::setPrinterLister(previousLister);
    SettingsScreen::setPrinterChooser(previousChooser);
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_EQ(stored("pos.receipt_printer.DEV1"), "q80");
    ASSERT_TRUE(waitUntil([&] {
        return fieldBox("pos.receipt_printer")->findChild<QPushButton*>()->text().contains("XP 80");
    }));
}

TEST_F(SettingsScreenWidgetTest, LogoIsStoredInTheMediaStoreAndBecomesAPendingChange) {
    open();
    selectSection("النشاط");
    QWidget* logo = fieldBox("company.logo");
    auto* field = logo->findChild<SettingImageField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->pickButton()->text().toStdString(), "⇪ اختيار صورة");
    // With no logo set there is nothing to remove, so the field has no such button at all.
    EXPECT_EQ(field->removeButton(), nullptr);

    QImage picture(1600, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const std::string file = folder.file("logo.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(file)));
    auto previous = SettingImageField::setFileChooser([&](QWidget*) { return std::optional<std::filesystem::path>(file); });
    field->pickButton()->click();
    // Storing the picture takes place in the background, so the pending reference is awaited. The
    // chooser stays replaced until then and is put back afterwards.
    ASSERT_TRUE(waitUntil([&] { return screen->state().pending().count("company.logo") == 1; }));
    SettingImageField::setFileChooser(previous);
    const std::string reference = screen->state().pending().at("company.logo");
    EXPECT_EQ(reference.rfind("logo_", 0), 0u) << reference;
    // The picture is already in the media table although the setting is not saved yet; the pending
    // change holds only its name there.
    EXPECT_EQ(queryInt(*db, "SELECT COUNT(*) FROM media_files WHERE name = ?", {reference}), 1);

    // The new reference rebuilds the page, so the field is fetched again; the pointer used for the
    // first pick no longer applies.
    auto* shown = fieldBox("company.logo")->findChild<SettingImageField*>();
    ASSERT_NE(shown->removeButton(), nullptr);
    EXPECT_EQ(shown->pickButton()->text().toStdString(), "⇪ تغيير");
    EXPECT_FALSE(shown->preview()->pixmap().isNull());

    // A file that cannot be stored: the error toast, and the pending logo stays what it was.
    previous = SettingImageField::setFileChooser(
        [&](QWidget*) { return std::optional<std::filesystem::path>(folder.file("gone.png")); });
    shown->pickButton()->click();
    ASSERT_TRUE(waitUntil([&] { return lastToast().rfind("تعذّر حفظ الشعار: ", 0) == 0; }));
    SettingImageField::setFileChooser(previous);
    EXPECT_EQ(screen->state().pending().at("company.logo"), reference);

    fieldBox("company.logo")->findChild<SettingImageField*>()->removeButton()->click();
    // Removing the logo is a change of its own: the key stays pending with an empty value and is
    // not dropped from the map.
    EXPECT_EQ(screen->state().pending().at("company.logo"), "");
}

TEST_F(SettingsScreenWidgetTest, ZatcaSectionShowsItsRegisteredPanelAboveTheFields) {
    // The panel is registered before the screen opens because the page asks for it while it is
    // being built. An empty function then clears the registration, which is shared by the process,
    // so that later tests do not get this label.
    SettingsScreen::setSpecialPanel("zatca", [](AppState&) {
        auto* panel = new QLabel("onboarding");
        panel->setObjectName("zatcaPanel");
        return panel;
    });
    open(std::string("الفوترة الإلكترونية"));
    SettingsScreen::setSpecialPanel("zatca", {});
    EXPECT_NE(screen->content()->findChild<QLabel*>("zatcaPanel"), nullptr);
    EXPECT_NE(fieldBox("zatca.tax_number"), nullptr);
    EXPECT_EQ(screen->state().shownFields().size(), 22u);
    EXPECT_TRUE(screen->sectionList()->item(6)->font().bold());

    // Undo brings back the stored text of a typed field.
    QLineEdit* tax = fieldBox("zatca.tax_number")->findChild<QLineEdit*>();
    QTest::keyClicks(tax, "3000");
    EXPECT_TRUE(screen->undoButton()->isEnabled());
    // Undo works at once and without a question. Nothing was stored for this key, so the text goes
    // back to empty, and the field is looked up again because undoing may replace it.
    screen->undoButton()->click();
    EXPECT_TRUE(fieldBox("zatca.tax_number")->findChild<QLineEdit*>()->text().isEmpty());
    EXPECT_FALSE(screen->state().hasPending());
}

// Three sections in both languages, grabbed offscreen; written out when TESVAR_SCREENSHOT_DIR names a folder.
// Choosing FIFO says what the save will do to the cost layers; the save does it with the setting.
TEST_F(SettingsScreenWidgetTest, SwitchingTheCostMethodToFifoSaysSoAndResetsTheLayers) {
    // The figures disagree on purpose: the stock holds 4 while the open layer still has 10 left.
    // Switching to FIFO has to bring the layers in line with the stock, so 4 is expected after the
    // save. The rows refer to the item as 1, the number the first row of an empty table receives.
    db->execute("INSERT INTO items (code, name) VALUES ('A', 'مادة')");
    db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (1, 1, 4, 5)");
    db->execute("INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id) "
                "VALUES (1, 1, '2026-01-01', 10, 10, 5, 'purchase', 7)");
    open();
    selectSection("النشاط");
    // Looks the field up on each call, so it stays valid across the rebuild that the choice
    // causes. The wait below also checks that the field exists before calling it.
    const auto note = [&] {
        for (QLabel* label : fieldBox("company.cost_method")->findChildren<QLabel*>())
            if (label->text().toStdString() == kFifoSwitchNote) return true;
        return false;
    };
    EXPECT_FALSE(note());
    chooseFromPopup(fieldBox("company.cost_method")->findChild<QComboBox*>(), "الوارد أولاً صادر أولاً");
    ASSERT_TRUE(waitUntil([&] { return fieldBox("company.cost_method") && note(); }));
    const QImage shot = screen->grab().toImage();
    if (const char* out = std::getenv("TESVAR_SCREENSHOT_DIR"); out && *out) shot.save(QString("%1/settings-fifo-switch.png").arg(out));

    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state().hasPending(); }));
    settleBackground();
    EXPECT_EQ(stored("company.cost_method"), "fifo");
    EXPECT_EQ(queryDouble(*db, "SELECT qty_left FROM cost_layers"), 4);
    // The usual count of saved settings comes first, followed by the sentence about the layers,
    // both in one toast.
    EXPECT_EQ(lastToast(), std::string("تم حفظ 1 إعداداً") + kFifoSwitchDone);
    // The note announces what a save will do, so it must vanish once the change is no longer
    // pending.
    EXPECT_FALSE(note());
}

TEST_F(SettingsScreenWidgetTest, SectionsRenderInArabicAndEnglish) {
    const char* out = std::getenv("TESVAR_SCREENSHOT_DIR");
    // The default settings are stored before any screen opens, so the pages are drawn with filled
    // fields and not with empty ones.
    SettingsMap defaults;
    for (const auto& [key, value] : defaultCompanySettings("مؤسسة النور التجارية", "SAR")) defaults[key] = value;
    saveSettings(app.settingsStore(), defaults);
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        // The counter starts again for each language, giving names such as settings-ar-1.png to
        // settings-ar-3.png and then settings-en-1.png. It advances only when a picture is
        // written.
        int n = 0;
        for (const char* section : {"النشاط", "نقطة البيع", "الوحدات"}) {
            open();
            selectSection(section);
            QApplication::processEvents();
            const QImage shot = screen->grab().toImage();
            EXPECT_FALSE(shot.isNull());
            // grab() returns device pixels, so this equals the width set in open() only at a scale
            // factor of 1.
            EXPECT_EQ(shot.width(), 1280);
            if (out && *out) {
                shot.save(QString("%1/settings-%2-%3.png").arg(out).arg(language).arg(++n));
            }
        }
    }
}

}  // namespace
}  // namespace tesvar
