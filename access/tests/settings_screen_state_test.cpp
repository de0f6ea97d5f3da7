/*
 * Runs the settings screen's state object against a company database, and the card terminal probe
 * against loopback sockets. A fixture test usually puts rows in the table and reloads the store,
 * records typed values as pending changes, then saves and compares the message, the table rows,
 * the audit rows and what is still pending. Module switches and the receipt printer choice go
 * straight to the store and bypass the pending changes. The audit gateway is set through a free
 * function and so lives outside the fixture, which sets it before a test and clears it afterwards.
 * The terminal tests use an injected probe where the outcome matters, and real sockets where
 * connecting and timing matter.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "access/audit/audit_log.h"
#include "access/settings/settings_screen_state.h"
#include "access/settings/settings_store.h"
#include "access/tests/access_test_schema.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"

namespace tesvar {
namespace {

// A mistyped key throws with its name, which fails the test clearly instead of dereferencing a
// null pointer. The result is a reference to the catalogue's own entry, not a copy.
const SettingField& fieldOf(std::string_view key) {
    const SettingField* field = findSettingField(key);
    if (!field) throw std::logic_error("no field " + std::string(key));
    return *field;
}

// Keeps the order of the fields, because the search test compares positions as well as membership.
std::vector<std::string> keysOf(const std::vector<const SettingField*>& fields) {
    std::vector<std::string> keys;
    for (const SettingField* field : fields) keys.push_back(field->key);
    return keys;
}

class SettingsScreenStateTest : public ::testing::Test {
protected:
    // Auditing has to be attached and not suspended here, since several tests read the audit rows
    // back. The trigger looks at the value and not at the key, so a test can make any field fail
    // by typing 'refuse me' into it; RAISE(ABORT) then surfaces as a database error from the save.
    void SetUp() override {
        setAuditGateway(company.db);
        setAuditSuspended(false);
        company.db->execute("CREATE TABLE currencies (id INTEGER PRIMARY KEY, code TEXT, name TEXT, is_base INTEGER)");
        // A key the file refuses, to make a save fail.
        company.db->execute(
            "CREATE TRIGGER refuse_key BEFORE INSERT ON settings WHEN NEW.v = 'refuse me' BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END");
    }
    // The gateway would otherwise go on pointing at this test's database after the fixture is
    // gone.
    void TearDown() override { setAuditGateway(nullptr); }

    // Writes with plain SQL, so seeding leaves no audit row to disturb the counts, and then
    // reloads the store so that its map agrees with the table. Seeding the same key twice replaces
    // the row.
    void seed(const std::string& key, const std::string& value) {
        company.db->execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value});
        loadSettings(store);
    }
    // A missing row and an SQL NULL both give nullopt, while a stored empty string comes back as
    // "". Tests of cleared values depend on that difference.
    std::optional<std::string> stored(const std::string& key) {
        const auto value = queryScalar(*company.db, "SELECT v FROM settings WHERE k = ?", {key});
        if (!value || value->isNull()) return std::nullopt;
        return value->toText();
    }
    std::int64_t settingRows() { return queryInt(*company.db, "SELECT COUNT(*) FROM settings"); }
    // Sorted by id, so the details come back in the order in which the rows were written.
    std::vector<std::string> auditDetails() {
        std::vector<std::string> details;
        for (const Row& row : company.db->query("SELECT details FROM audit_log ORDER BY id")) details.push_back(row.text("details"));
        return details;
    }

    // Has to be declared before the store, whose initialiser uses company.db. The device code
    // "DEV1" given there is the suffix of the per-device printer keys.
    testing::AccessCompany company;
    SettingsStore store{company.db, "DEV1"};
};

TEST_F(SettingsScreenStateTest, SearchListsMatchingLabelsOfVisibleSectionsInSectionOrder) {
    SettingsScreenState state(store);
    state.prepareBuild();
    state.setSearchText("حساب");
    const auto found = keysOf(state.shownFields());
    ASSERT_EQ(found.size(), 22u);
    // These five belong to the hr section and stand ahead of acc.cash, so the order follows the
    // sections. They are also the five that disappear below when hr is switched off.
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.begin() + 5),
              (std::vector<std::string>{"acc.employees", "acc.salaries", "acc.gosi_expense", "acc.gosi_payable",
                                        "acc.hr_penalties"}));
    EXPECT_EQ(found[5], "acc.cash");
    // Shares the "acc." prefix with the fields found, which shows that the key plays no part in
    // matching.
    EXPECT_EQ(std::count(found.begin(), found.end(), "acc.vat_sales"), 0);
    EXPECT_EQ(state.cardTitle(), "نتائج البحث: حساب");
    EXPECT_EQ(state.content(), SettingsScreenState::Content::fields);
    // While a search is on, the card shows results instead of a section, so no section may look
    // chosen.
    for (std::size_t i = 0; i < state.visibleSections().size(); ++i) EXPECT_FALSE(state.isHighlighted(i));

    // Case as typed; keys and help texts are not searched.
    state.setSearchText("Ctrl");
    EXPECT_EQ(state.shownFields().size(), 6u);
    state.setSearchText("ctrl");
    EXPECT_TRUE(state.shownFields().empty());
    state.setSearchText("acc.cash");
    EXPECT_TRUE(state.shownFields().empty());

    // With hr off, its section and its fields are gone; the stored values stay.
    seed("acc.salaries", "511");
    setModuleEnabled(store, "hr", false);
    state.setSearchText("حساب");
    // 22 matches less the five fields of the hr section leaves 17.
    EXPECT_EQ(state.shownFields().size(), 17u);
    EXPECT_EQ(getSetting(store, "acc.salaries"), "511");
    for (const SettingsSection* section : state.visibleSections()) EXPECT_NE(section->title, "الموارد البشرية");
    EXPECT_EQ(state.visibleSections().size(), 14u);

    // Choosing a section clears the search.
    state.selectSection(1);
    EXPECT_FALSE(state.searching());
    EXPECT_EQ(state.cardTitle(), "النشاط");
    EXPECT_TRUE(state.isHighlighted(1));
}

// A title passed to the constructor takes effect in the first prepareBuild. A later prepareBuild
// must not apply it again, or the user's own choice of section would be thrown away on the next
// rebuild.
TEST_F(SettingsScreenStateTest, InitialSectionIsAppliedOnceAndTheSelectionStaysInsideTheVisibleSections) {
    SettingsScreenState zatca(store, std::string("الفوترة الإلكترونية"));
    zatca.prepareBuild();
    ASSERT_NE(zatca.selectedSection(), nullptr);
    EXPECT_EQ(zatca.selectedSection()->title, "الفوترة الإلكترونية");
    EXPECT_EQ(zatca.content(), SettingsScreenState::Content::zatca);
    EXPECT_EQ(zatca.shownFields().size(), 22u);
    zatca.selectSection(0);
    // The second build: had the initial title been applied again, the content would be back at
    // zatca instead of the modules of section 0.
    zatca.prepareBuild();
    EXPECT_EQ(zatca.content(), SettingsScreenState::Content::modules);

    // A title that matches no section is not an error; the selection stays at index 0.
    SettingsScreenState unknown(store, std::string("لا قسم بهذا الاسم"));
    unknown.prepareBuild();
    EXPECT_EQ(unknown.selectedIndex(), 0u);

    SettingsScreenState last(store);
    last.selectSection(14);
    EXPECT_EQ(last.selectedSection()->title, "الملصقات");
    setModuleEnabled(store, "hr", false);
    // The selection is 14, but with hr hidden there are 14 sections, so the highest index is 13.
    // prepareBuild pulls the selection back to 13, which here is still the same labels section.
    last.prepareBuild();
    EXPECT_EQ(last.selectedIndex(), 13u);
    EXPECT_EQ(last.selectedSection()->title, "الملصقات");
}

TEST_F(SettingsScreenStateTest, CurrentValueIsPendingThenStoredThenDefault) {
    SettingsScreenState state(store);
    EXPECT_EQ(state.currentValue(fieldOf("terminal.kind")), "network");
    EXPECT_EQ(state.currentValue(fieldOf("system.menu_style")), "menus");
    // zatca.plot has no value of its own yet and reads the one stored under zatca.extra_no. Once
    // its own key is stored, as below, that one wins: 4321 becomes 99.
    seed("zatca.extra_no", "4321");
    EXPECT_EQ(state.currentValue(fieldOf("zatca.plot")), "4321");
    seed("zatca.plot", "99");
    EXPECT_EQ(state.currentValue(fieldOf("zatca.plot")), "99");

    // The tick is read without regard to case, since "TRUE" counts as on. The pending "0" then
    // takes precedence over the stored value until undo drops it.
    seed("print.show_logo", "TRUE");
    EXPECT_TRUE(state.isTicked(fieldOf("print.show_logo")));
    state.recordChange(fieldOf("print.show_logo"), "0");
    EXPECT_FALSE(state.isTicked(fieldOf("print.show_logo")));
    state.undo();

    // A choice an older version stored and the drop-down does not offer: no selection, and untouched it
    // is saved neither changed nor removed.
    seed("print.default_layout", "letter");
    EXPECT_EQ(state.selectedOption(fieldOf("print.default_layout")), std::nullopt);
    // Some other field has to change, otherwise save would stop at "no changes" and prove nothing
    // about the untouched layout. The count of 1 shows that the layout was not part of the batch.
    state.recordChange(fieldOf("company.name"), "شركة النور");
    EXPECT_EQ(state.save().text, "تم حفظ 1 إعداداً");
    EXPECT_EQ(stored("print.default_layout"), "letter");

    // Actions hold no value; keys outside the catalogue are not taken.
    state.recordChange(fieldOf("terminal.test"), "x");
    SettingField stranger{.key = "made.up", .label = "x"};
    state.recordChange(stranger, "y");
    EXPECT_FALSE(state.hasPending());
}

TEST_F(SettingsScreenStateTest, TypedTextIsKeptUntilUndoAndSurvivesAStoreChangeElsewhere) {
    seed("company.name", "القديم");
    SettingsScreenState state(store);
    const SettingField& name = fieldOf("company.name");
    EXPECT_EQ(state.boxText(name), "القديم");
    state.recordChange(name, "الجديد");
    state.recordChange(name, "القديم");  // typed back: still a pending change
    // Two edits of one field count as one pending change, because the later value replaces the
    // earlier one under the same key.
    EXPECT_EQ(state.pendingCount(), 1u);
    state.undo();
    EXPECT_EQ(state.pendingCount(), 0u);
    EXPECT_EQ(state.boxText(name), "القديم");

    state.recordChange(name, "الجديد");
    EXPECT_EQ(state.save().text, "تم حفظ 1 إعداداً");
    EXPECT_EQ(state.pendingCount(), 0u);
    // The pending change is gone after the save, yet the box still shows the typed text and does
    // not fall back to what it showed at the start.
    EXPECT_EQ(state.boxText(name), "الجديد");
    EXPECT_EQ(stored("company.name"), "الجديد");

    // A save made elsewhere: a field without a box shows it, a box keeps what it shows.
    saveSetting(store, "company.name", "من جهاز آخر");
    saveSetting(store, "company.currency", "USD");
    // This field has been through boxText and recordChange, so it keeps its text even though the
    // store now holds another value. company.currency has been through neither and follows the
    // store.
    EXPECT_EQ(state.boxText(name), "الجديد");
    EXPECT_EQ(state.currentValue(fieldOf("company.currency")), "USD");
}

TEST_F(SettingsScreenStateTest, SaveWritesOneBatchWithOneAuditRowPerChangedKey) {
    SettingsScreenState state(store);
    // Saving with nothing pending is reported as a plain message, not as an error, and leaves the
    // table empty.
    EXPECT_EQ(state.save(), (SettingsMessage{"لا توجد تغييرات", false}));
    EXPECT_EQ(settingRows(), 0);

    seed("print.copies", "1");
    state.recordChange(fieldOf("print.copies"), "1");  // unchanged: written, not audited
    state.recordChange(fieldOf("company.name"), "أ");
    state.recordChange(fieldOf("sales.allow_oversell"), "1");
    state.recordChange(fieldOf("label.barcode_type"), "ean13");
    state.recordChange(fieldOf("pos.shift1_start"), "7:5");
    // The message counts the values written, including the unchanged print.copies, so it says 5
    // while the audit log gets 4 rows.
    EXPECT_EQ(state.save(), (SettingsMessage{"تم حفظ 5 إعداداً", false}));
    // The audit rows come in key order, not in the order of typing: label.barcode_type precedes
    // sales.allow_oversell although it was recorded later. The dash before the arrow marks a key
    // that had no earlier value, and the time is logged in its stored form, 07:05 for the typed
    // 7:5.
    EXPECT_EQ(auditDetails(), (std::vector<std::string>{"company.name: — ← أ", "label.barcode_type: — ← ean13",
                                                        "pos.shift1_start: — ← 07:05", "sales.allow_oversell: — ← 1"}));
    EXPECT_EQ(stored("pos.shift1_start"), "07:05");
    EXPECT_FALSE(state.hasPending());
}

TEST_F(SettingsScreenStateTest, ParentAccountChangesRelinkPartnersAndReportTheCount) {
    SettingsScreenState state(store);
    int relinks = 0;
    // Stands in for the real relinking and returns the number of partners moved, which save puts
    // in its message. The counter shows whether save called it.
    const PartnerRelinker relinker = [&](DataGateway&) -> std::int64_t { ++relinks; return 5; };
    state.recordChange(fieldOf("acc.cash"), "1311");
    EXPECT_EQ(state.save(relinker).text, "تم حفظ 1 إعداداً");
    // acc.cash is an account setting too, but not a parent of partner accounts, so changing it
    // must not start a relink.
    EXPECT_EQ(relinks, 0);
    state.recordChange(fieldOf("acc.customers"), "121");
    EXPECT_EQ(state.save(relinker).text, "تم حفظ 1 إعداداً — وضُبطت 5 جهةً على أبيها");
    EXPECT_EQ(relinks, 1);
    state.recordChange(fieldOf("acc.vendors"), "221");
    // With a count of zero the message leaves out the part about partners.
    EXPECT_EQ(state.save([](DataGateway&) -> std::int64_t { return 0; }).text, "تم حفظ 1 إعداداً");
}

// The batch is all or nothing. The name on its own would have been accepted, but the refused
// footer takes it down as well: no rows, no audit entries, and both changes still pending for
// another attempt.
TEST_F(SettingsScreenStateTest, AFailedSaveKeepsThePendingChangesAndWritesNothing) {
    SettingsScreenState state(store);
    state.recordChange(fieldOf("company.name"), "أ");
    state.recordChange(fieldOf("print.footer"), "refuse me");
    EXPECT_THROW(state.save(), DbException);
    EXPECT_EQ(state.pendingCount(), 2u);
    EXPECT_EQ(settingRows(), 0);
    EXPECT_TRUE(auditDetails().empty());

    // A store without a database fails in the same way, with an exception and the pending change
    // kept.
    SettingsStore closed;
    SettingsScreenState noDatabase(closed);
    noDatabase.recordChange(fieldOf("company.name"), "أ");
    EXPECT_THROW(noDatabase.save(), DbException);
    EXPECT_EQ(noDatabase.pendingCount(), 1u);
}

// Values the catalogue does not accept never reach the file: the whole save is refused with a message that
// says what is wrong, and the pending changes stay for a correction.
TEST_F(SettingsScreenStateTest, BadValuesRefuseTheSaveAndGoodOnesAreStoredNormalised) {
    struct Case {
        const char* key;
        const char* typed;
        std::optional<std::string> stored;  // none: refused
    };
    // Covers the kinds of value one by one. Arabic digits and the Arabic decimal sign become
    // ASCII, outer spaces go, times are padded, and dates become year-month-day; with the year
    // last the day is read first, so 5/1/2024 is 5 January. An empty entry is accepted for
    // numbers, times and dates and is stored as "". An hour alone, "16", is refused here although
    // the time picker can open from it, and "letter" is refused when typed although an untouched
    // stored one survives a save.
    const std::vector<Case> cases = {
        {"print.copies", "12abc", std::nullopt},
        {"print.copies", "1.2.3", std::nullopt},
        {"print.copies", "١٥٫٥", "15.5"},
        {"print.copies", " -2 ", "-2"},
        {"print.copies", "", ""},
        {"pos.shift1_start", "25:00", std::nullopt},
        {"pos.shift1_start", "08:60", std::nullopt},
        {"pos.shift1_start", "ثمانية", std::nullopt},
        {"pos.shift1_start", "16", std::nullopt},
        {"pos.shift1_start", "٠٧:٣٠", "07:30"},
        {"pos.day_start", "", ""},
        {"system.lock_date", "٢٠٢٤-٠١-٠١", "2024-01-01"},
        {"system.lock_date", "2024/1/5", "2024-01-05"},
        {"system.lock_date", "2024-13-01", std::nullopt},
        {"system.lock_date", "", ""},
        {"ntmp.closed_before", "5/1/2024", "2024-01-05"},
        {"company.start_date", "أمس", std::nullopt},
        {"print.default_layout", "letter", std::nullopt},
        {"print.default_layout", "thermal", "thermal"},
        {"sales.allow_oversell", "yes", std::nullopt},
        {"currency.display_id", "٣", "3"},
        {"currency.display_id", "USD", std::nullopt},
        {"company.fiscal_start", "يناير", "يناير"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.typed);
        // A new state for each case, so that pending changes left by a refused save do not leak
        // into the next one.
        SettingsScreenState state(store);
        // A valid value travels with the one under test. When the other is refused, zero rows and
        // two pending changes prove that the good value was held back with it.
        state.recordChange(fieldOf("company.name"), "يُحفظ معه");
        state.recordChange(fieldOf(c.key), c.typed);
        // Empties the table and then the store's map, so nothing an earlier case saved can satisfy
        // the checks below.
        company.db->execute("DELETE FROM settings");
        loadSettings(store);
        if (c.stored) {
            EXPECT_NO_THROW(state.save());
            EXPECT_EQ(stored(c.key), *c.stored);
            EXPECT_FALSE(state.hasPending());
        } else {
            try {
                state.save();
                // Reached when save returns instead of throwing. An exception of another type is
                // not caught here and fails the test as well.
                ADD_FAILURE() << "saved";
            } catch (const ValidationError& error) {
                // Date fields share one fixed message built from the typed text. For the other
                // kinds it is enough that the message quotes what was typed, so their wording may
                // change without touching this test.
                if (isDateSettingKey(c.key)) {
                    EXPECT_EQ(error.message(), invalidDateMessage(c.typed));
                } else {
                    EXPECT_NE(error.message().find("«" + std::string(c.typed) + "»"), std::string::npos) << error.message();
                }
            }
            EXPECT_EQ(settingRows(), 0);
            EXPECT_EQ(state.pendingCount(), 2u);
        }
    }
}

// Reading a time for the picker is lenient where saving is strict. An hour that is missing, not a
// number or out of range gives 08:00 as a whole, so "25:10" loses its minutes too. With a usable
// hour the minutes are forced into range: 75 becomes 59, -5 becomes 0, and missing or unreadable
// minutes become 0.
TEST(SettingTime, PickerOpensAtTheTimeReadFromTheBox) {
    struct Case {
        const char* text;
        SettingTime time;
    };
    for (const Case& c : std::vector<Case>{{"", {8, 0}},
                                           {"25:10", {8, 0}},
                                           {"ab:cd", {8, 0}},
                                           {"-1:30", {8, 0}},
                                           {"16", {16, 0}},
                                           {"16:75", {16, 59}},
                                           {"16:-5", {16, 0}},
                                           {"16:xx", {16, 0}},
                                           {"7:5", {7, 5}},
                                           {"23:59", {23, 59}}}) {
        EXPECT_EQ(parseSettingTime(c.text), c.time) << c.text;
    }
    EXPECT_EQ(formatSettingTime({7, 5}), "07:05");
}

// A module switch is written to the table at once. It must neither add to the pending changes nor
// be taken back by undo, which here drops the company name alone.
TEST_F(SettingsScreenStateTest, ModuleSwitchesSaveAtOnceAndAreNoPendingChange) {
    SettingsScreenState state(store);
    state.recordChange(fieldOf("company.name"), "أ");
    setModuleEnabled(store, "hotel", false);
    EXPECT_EQ(stored("module.hotel.enabled"), "0");
    EXPECT_EQ(state.pendingCount(), 1u);
    state.undo();
    EXPECT_EQ(getSetting(store, "module.hotel.enabled"), "0");
    EXPECT_EQ(moduleToggleMessage(false, "الفنادق والشقق المفروشة"), "عُطّلت وحدة الفنادق والشقق المفروشة");
    EXPECT_EQ(moduleToggleMessage(true, "الموارد البشرية"), "فُعّلت وحدة الموارد البشرية");

    // Nothing rebuilds the state between these steps, so the visible sections follow the store
    // directly: 15 falls to 14 and returns to 15.
    setModuleEnabled(store, "hr", false);
    EXPECT_EQ(state.visibleSections().size(), 14u);
    setModuleEnabled(store, "hr", true);
    EXPECT_EQ(state.visibleSections().size(), 15u);
}

// The device code is part of the key, so a choice made on DEV1 must leave the row of another
// device as it was. Both the printer's id and its display name are stored; the screen shows the
// name.
TEST_F(SettingsScreenStateTest, ReceiptPrinterChoiceIsStoredForThisDeviceOnly) {
    seed("pos.receipt_printer.OTHER", "other-queue");
    SettingsScreenState state(store);
    EXPECT_EQ(state.receiptPrinterName(), "");
    const std::vector<InstalledPrinter> printers = {{"xp80", "XPrinter 80"}, {"pdf", "PDF"}};
    EXPECT_EQ(saveReceiptPrinterChoice(store, "xp80", printers).text, "ستُطبع الإيصالات الحرارية على «XPrinter 80» مباشرةً");
    EXPECT_EQ(stored("pos.receipt_printer.DEV1"), "xp80");
    EXPECT_EQ(stored("pos.receipt_printer_name.DEV1"), "XPrinter 80");
    EXPECT_EQ(state.receiptPrinterName(), "XPrinter 80");
    // Choosing no printer stores empty strings in both rows rather than deleting them, and needs
    // no list of printers to look the name up in.
    EXPECT_EQ(saveReceiptPrinterChoice(store, "", {}).text, "ستُفتح نافذة الطباعة عند كل إيصال");
    EXPECT_EQ(stored("pos.receipt_printer.DEV1"), "");
    EXPECT_EQ(stored("pos.receipt_printer_name.DEV1"), "");
    EXPECT_EQ(stored("pos.receipt_printer.OTHER"), "other-queue");
}

TEST_F(SettingsScreenStateTest, CurrencyChoicesLeaveOutTheBaseCurrency) {
    company.db->execute("INSERT INTO currencies VALUES (1, 'SAR', 'ريال', 1), (2, 'USD', 'دولار', 0)");
    SettingsScreenState state(store);
    state.setCurrencies(SettingsScreenState::readCurrencies(company.db.get()));
    const auto options = state.currencyOptions();
    // Two currencies exist, but the base one is left out and an entry for "no second currency"
    // comes first, so there are again two options.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].caption, "بلا عملة ثانية");
    EXPECT_EQ(options[1].value, "2");
    EXPECT_EQ(options[1].caption, "دولار (USD)");
    seed("currency.display_id", "9");
    // The stored id 9 matches no listed currency, so the result is the empty value and not an id
    // the drop-down cannot show.
    EXPECT_EQ(state.selectedCurrency(fieldOf("currency.display_id")), "");
    seed("currency.display_id", "2");
    EXPECT_EQ(state.selectedCurrency(fieldOf("currency.display_id")), "2");
    EXPECT_THROW(SettingsScreenState::readCurrencies(nullptr), DbException);
}

// A listener on loopback that records what a client sends before it closes.
class LoopbackListener {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back.
    // listen comes before the thread starts, so a client can connect even if the thread has not
    // yet reached accept.
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Serves one client. The thread uses this object's members through this, and is started in
        // the constructor body, when the members declared after thread_ already have their initial
        // values.
        thread_ = std::thread([this] {
            const int client = ::accept(fd_, nullptr, nullptr);
            // Ends the thread quietly when the destructor shuts the socket down before a client
            // has come.
            if (client < 0) return;
            char buffer[64];
            ssize_t got;
            while ((got = ::read(client, buffer, sizeof buffer)) > 0) received_ += static_cast<std::size_t>(got);
            // Set after the client has closed. Both results are read after join, which makes the
            // thread's writes visible, so they need no atomics or lock.
            accepted_ = true;
            ::close(client);
        });
    }
    // The shutdown wakes a thread still waiting in accept, so that join can return. The joinable
    // check covers the case where connectedAndSentNothing has already joined; destroying a
    // joinable std::thread would end the process.
    ~LoopbackListener() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    // Waits for the client to close; true when it connected and sent nothing.
    bool connectedAndSentNothing() {
        // Call once, after a client has connected: the join waits for that client to close, and a
        // second join on the same thread would throw.
        thread_.join();
        return accepted_ && received_ == 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    bool accepted_ = false;
    std::size_t received_ = 0;
};

int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The system chose the port because sin_port was zero, so it has to be read back before the
    // socket is closed.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);  // bound, never listened: nothing accepts on it now
    return ntohs(address.sin_port);
}

TEST_F(SettingsScreenStateTest, TerminalTestConnectsToTheTypedAddressAndSendsNothing) {
    seed("terminal.host", "10.255.255.1");  // the stored address is not the one tested
    seed("terminal.port", "1");
    SettingsScreenState state(store);
    LoopbackListener listener;
    // The spaces around the address must be trimmed: the expected message has it without them.
    state.recordChange(fieldOf("terminal.host"), " 127.0.0.1 ");
    state.recordChange(fieldOf("terminal.port"), std::to_string(listener.port()));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(state.runTerminalTest(),
              (SettingsMessage{"الجهاز يستجيب على 127.0.0.1:" + std::to_string(listener.port()), false}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // Joins the listener's thread, so it has to come after the first terminal test, whose
    // connection is the one it waits for.
    EXPECT_TRUE(listener.connectedAndSentNothing());

    const int closed = closedLoopbackPort();
    state.recordChange(fieldOf("terminal.port"), std::to_string(closed));
    const SettingsMessage refused = state.runTerminalTest();
    EXPECT_TRUE(refused.error);
    // rfind with position 0 can match at the start alone, so this is a prefix test. The reason
    // after the dash comes from the system, and the next check asks only that there is one.
    EXPECT_EQ(refused.text.rfind("لا وصول إلى 127.0.0.1:" + std::to_string(closed) + " — ", 0), 0u) << refused.text;
    EXPECT_GT(refused.text.size(), std::string("لا وصول إلى 127.0.0.1:" + std::to_string(closed) + " — ").size());
}

TEST_F(SettingsScreenStateTest, TerminalTestNeedsAnAddressAndNeverProbesForNeoLeap) {
    SettingsScreenState state(store);
    int probes = 0;
    // Returning nullopt means that the terminal answered; a string is the reason for failure. The
    // counter shows whether an address got as far as being tried.
    const TerminalProbe probe = [&](const std::string&, int) -> std::optional<std::string> {
        ++probes;
        return std::nullopt;
    };
    // Expected while the host is empty, and then for a port that is not a number or is 0. The
    // probe must not run for these, which is why the count is still 1 after the first usable port.
    const SettingsMessage needAddress{"اكتب عنوان الجهاز ومنفذه أولاً", true};
    EXPECT_EQ(state.runTerminalTest(probe), needAddress);
    state.recordChange(fieldOf("terminal.host"), "10.0.0.5");
    state.recordChange(fieldOf("terminal.port"), "abc");
    EXPECT_EQ(state.runTerminalTest(probe), needAddress);
    state.recordChange(fieldOf("terminal.port"), "0");
    EXPECT_EQ(state.runTerminalTest(probe), needAddress);
    // Arabic digits are accepted for the port too and appear as 5000 in the message.
    state.recordChange(fieldOf("terminal.port"), "٥٠٠٠");
    EXPECT_EQ(state.runTerminalTest(probe), (SettingsMessage{"الجهاز يستجيب على 10.0.0.5:5000", false}));
    EXPECT_EQ(probes, 1);
    state.recordChange(fieldOf("terminal.kind"), "neoleap");
    EXPECT_EQ(state.runTerminalTest(probe),
              (SettingsMessage{"لا تطبيق مدى على هذا الجهاز — ثبّت البرنامج على جهاز نيوليب نفسه", true}));
    // Still 1: for this kind of terminal the answer is given without trying the address, although
    // the host and port typed above are usable.
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(SettingsScreenState::terminalTestResult("10.0.0.5", 5000, std::string("timed out")).text,
              "لا وصول إلى 10.0.0.5:5000 — timed out");
}

// A loopback listener whose accept queue is full drops further connection requests, so the connection
// hangs and only the limit ends it: the probe must give up on time, never wait for the system's own time-out.
TEST(TerminalProbe, GivesUpAtItsLimitWhenNothingAnswers) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    // The sockets are non-blocking, so connect returns at once even when the queue is already full
    // and the loop cannot hang.
    for (int i = 0; i < 4; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    // Gives the fillers' connections time to take their places in the queue before the timed
    // attempt starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto started = std::chrono::steady_clock::now();
    const auto failure = probeTerminalAddress("127.0.0.1", ntohs(address.sin_port), std::chrono::milliseconds(600));
    const auto took = std::chrono::steady_clock::now() - started;
    // The sockets are closed before the checks, because a failed ASSERT returns from the test at
    // once and would leave them open.
    for (int filler : fillers) ::close(filler);
    ::close(listener);
    ASSERT_TRUE(failure.has_value());
    // The lower bound shows that the probe really waited and was not simply refused; it sits 100
    // ms under the 600 ms limit to allow for timer differences. The upper bound leaves room for a
    // slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(500));
    EXPECT_LT(took, std::chrono::seconds(3));
}

// Cut down to 16 bits, 70000 would become 4464 and -1 would become 65535, and the probe would try
// a port nobody typed. Both must come back as a failure.
TEST(TerminalProbe, RefusesAPortOutsideTheTcpRange) {
    EXPECT_TRUE(probeTerminalAddress("127.0.0.1", 70000).has_value());
    EXPECT_TRUE(probeTerminalAddress("127.0.0.1", -1).has_value());
}

}  // namespace
}  // namespace tesvar
