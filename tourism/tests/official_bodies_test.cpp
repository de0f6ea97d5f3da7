// What the front desk hands to the official bodies: the register's cells and files, the queue's labels and
// run toasts; and the link settings: what a save writes, the sealed password, and the Shomoos link test
// against a listener on loopback.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "hotel/testing/hotel_fixture.h"
#include "tourism/queue/gov_reporting_service.h"
#include "tourism/queue/link_settings.h"
#include "tourism/queue/official_bodies.h"
#include "tourism/testing/fake_ministry.h"

namespace tesvar {
namespace {

using testing::HotelFixture;

// Both the sealing side and the opening side in these tests use this one code: the SettingsStore,
// the SettingsVault that reads a saved password back, and device.code in the link test. A password
// sealed under another code is expected to be refused.
constexpr const char* kDevice = "KV-1A2B-3C4D-5E6F-7A8B-9C0D";

// Rooms 101 and 204 in house: أحمد in 204 with two companions (the second without an id), سالم in 101.
struct InHouse {
    HotelFixture hotel;
    std::int64_t stay = 0;
    InHouse() {
        hotel.setBusinessDate("2024-03-05");
        const auto type = hotel.addRoomType("STD", 300);
        const auto r204 = hotel.addRoom("204", type);
        const auto r101 = hotel.addRoom("101", type);
        const auto guest = hotel.addGuest("أحمد", {.mobile = "+966501234567", .idNo = "1012345678"});
        // Gender and birth date go in by SQL because the addGuest call above passes just the
        // mobile and the id number. They feed cells 10 and 9 of the register row.
        hotel.db().execute("UPDATE htl_guests SET gender = 'male', birth_date = '1990-01-02' WHERE id = ?", {guest});
        // The comma and the double quotes in this name are deliberate: they force the CSV writer
        // to quote the cell and to double the inner quotes.
        const auto companion = hotel.addGuest("سارة, \"الابنة\"", {.nationality = "KW", .idNo = "2000000001"});
        // The iqama code has a label, while the gender X has none, so one guest covers both a
        // translated code and one that must come out unchanged.
        hotel.db().execute("UPDATE htl_guests SET id_type = 'iqama', gender = 'X' WHERE id = ?", {companion});
        // With no id number this guest fails the register's check, which puts a reason in the last
        // cell of the row.
        const auto noId = hotel.addGuest("ليلى", {});
        stay = hotel.addStay({.guestId = guest, .status = "in_house", .typeId = type, .roomId = r204, .rate = 300,
                              .arrival = "2024-03-05", .departure = "2024-03-08"});
        for (const auto c : {companion, noId})
            hotel.db().execute("INSERT INTO htl_res_guests (res_id, guest_id) VALUES (?, ?)", {stay, c});
        hotel.addStay({.guest = "سالم", .status = "in_house", .typeId = type, .roomId = r101, .rate = 300,
                       .arrival = "2024-03-04", .departure = "2024-03-06"});
        // The stay above was given a name instead of a guest id, so its guest row is found here by
        // that name.
        hotel.db().execute("UPDATE htl_guests SET id_no = '1099999999', id_type = 'national' WHERE name = 'سالم'");
    }
};

TEST(OfficialBodies, PayloadCellsLabelTheirCodes) {
    // The null departure and the keys left out (English name, border number, birth date) must all
    // become empty cells, so that the later columns keep their places.
    GovPayload p = GovPayload::parse(R"({"event":"move","conf_no":"R-1","room_no":"204","arrival":"2024-03-05",
        "departure":null,"name":"أحمد","id_type":"gcc","id_no":"1","nationality":"KW","gender":"female",
        "mobile":"+966501234567","primary":true})");
    // Fifteen cells in fixed order. Codes become Arabic labels, and a primary of true becomes the
    // yes label in cell 14.
    EXPECT_EQ(guestPayloadCells(p), (std::vector<std::string>{"R-1", "204", "نقل غرفة", "أحمد", "", "هوية خليجية", "1", "",
                                                              "KW", "", "أنثى", "+966501234567", "2024-03-05", "", "نعم"}));
    // M must give the same label as male would.
    p["gender"] = "M";
    // An event or id type without a label is shown as it came, so an unknown code stays visible in
    // the register.
    p["event"] = "odd";
    p["id_type"] = "visa";
    // A primary that is the string yes, not the JSON boolean true, counts as a companion and must
    // not throw.
    p["primary"] = "yes";
    const auto cells = guestPayloadCells(p);
    EXPECT_EQ(cells[2], "odd");
    EXPECT_EQ(cells[5], "visa");
    EXPECT_EQ(cells[10], "ذكر");
    EXPECT_EQ(cells[14], "مرافق");
    EXPECT_EQ(govRowStatusLabel("failed", ""), "تعذّر");
    // A row with status sent whose reference is DEMO-1 is labelled as tested but not sent, so the
    // reference matters as well as the status.
    EXPECT_EQ(govRowStatusLabel("sent", "DEMO-1"), "فُحص تجريبياً — لم يُرسل");
    EXPECT_EQ(govQueueStatusLabel("failed", ""), "تعذّر");
    // An empty mode and an unknown one both read as demo; live and off must be spelled out.
    EXPECT_EQ(shomoosModeChipText(""), "شموس: وضع تجريبي");
    EXPECT_EQ(shomoosModeChipText("live"), "شموس: ربط مباشر");
    EXPECT_EQ(shomoosModeChipText("off"), "شموس: متوقف");
    EXPECT_EQ(shomoosModeChipText("odd"), "شموس: وضع تجريبي");
    // Unset modes count as demo. Setting shomoos to live still leaves tourism_mode unset and the
    // answer true; it turns false once both are set to something else.
    EXPECT_TRUE(anyBodyInDemo({}));
    EXPECT_TRUE(anyBodyInDemo({{"hotel.shomoos_mode", "live"}}));
    EXPECT_FALSE(anyBodyInDemo({{"hotel.shomoos_mode", "live"}, {"hotel.tourism_mode", "off"}}));
}

TEST(OfficialBodies, RunToasts) {
    // Sent and failed are both shown, even at zero, while the demo part is added when there are
    // demo rows. One failure makes the toast an error although other rows were sent.
    EXPECT_EQ(govRunToast({.failed = 2, .sent = 3}).text, "أُرسل 3 · تعذّر 2");
    EXPECT_TRUE(govRunToast({.failed = 2, .sent = 3}).error);
    EXPECT_FALSE(govRunToast({.sent = 5}).error);
    EXPECT_EQ(govRunToast({.sent = 0, .demo = 4}).text, "أُرسل 0 · تعذّر 0 · فُحص 4 تجريبياً");
    // A busy result replaces the counts with the message that sending already runs in the
    // background.
    EXPECT_EQ(govRunToast({.busy = true}).text, "جارٍ الإرسال في الخلفية");
}

TEST(OfficialBodies, InHouseRegisterPutsCompanionsAfterTheirGuestAndNamesTheFirstFailedCheck) {
    InHouse h;
    ShomoosExport exporter(h.hotel.gateway());
    // Room 204 and its stay were added before 101's, yet 101 comes out first, so the rows do not
    // follow insertion order. Each companion stays under the guest of the same stay.
    const auto rows = exporter.inHouseGuestRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][3], "سالم");
    EXPECT_EQ(rows[1][3], "أحمد");
    EXPECT_EQ(rows[1][14], "نعم");
    EXPECT_EQ(rows[1][10], "ذكر");
    EXPECT_EQ(rows[1][9], "1990-01-02");
    EXPECT_EQ(rows[1][11], "+966501234567");
    EXPECT_EQ(rows[2][3], "سارة, \"الابنة\"");
    EXPECT_EQ(rows[2][5], "إقامة");
    EXPECT_EQ(rows[2][10], "X");
    EXPECT_EQ(rows[2][14], "مرافق");
    EXPECT_EQ(rows[3][3], "ليلى");
    for (const auto& row : rows) {
        // The fifteen payload cells plus the status in cell 15 and the reference or reason in cell
        // 16.
        ASSERT_EQ(row.size(), 17u);
        EXPECT_EQ(row[15], "مقيم");
        EXPECT_EQ(row[2], "تسكين");
    }
    // A guest who passes the checks has an empty reason, and the companion without an id gets the
    // text saying that the id number is required.
    EXPECT_EQ(rows[1][16], "");
    EXPECT_EQ(rows[3][16], "رقم الهوية مطلوب");

    const std::string csv = guestRowsCsv(rows);
    // The UTF-8 byte order mark must come first; without it spreadsheets may read the Arabic text
    // in a local code page.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
    EXPECT_NE(csv.find(",\"سارة, \"\"الابنة\"\"\","), std::string::npos);
    EXPECT_NE(csv.find(",+966501234567,"), std::string::npos);
    // Skips the three mark bytes and reads up to the first line end, which leaves the header. Its
    // seventeen titles match the cells of a row one for one, so a new column has to be added in
    // both places.
    EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3),
              "رقم الحجز,رقم الغرفة,الحدث,الاسم,الاسم بالإنجليزية,نوع الهوية,رقم الهوية,رقم الحدود,الجنسية,تاريخ الميلاد,"
              "الجنس,الجوال,الوصول,المغادرة,نزيل رئيسي,الحالة,المرجع / السبب");
    // A lone line feed or a lone carriage return is enough to need quotes, since either could end
    // the record early for a reader.
    EXPECT_EQ(csvCell("a\nb"), "\"a\nb\"");
    EXPECT_EQ(csvCell("a\rb"), "\"a\rb\"");
    EXPECT_EQ(csvCell("نص عادي"), "نص عادي");
    // A name that a spreadsheet would run as a formula is written as text; the mobile keeps its "+".
    EXPECT_EQ(csvCell("=HYPERLINK(\"http://x\",\"y\")"), "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    EXPECT_EQ(csvCell("@SUM(A1)"), "'@SUM(A1)");
    EXPECT_EQ(csvCell("-2+3"), "'-2+3");
    // Both rules apply here: the apostrophe goes in front of the carriage return that hides the
    // equals sign, and the carriage return then makes the cell quoted.
    EXPECT_EQ(csvCell("\r=1+1"), "\"'\r=1+1\"");
    EXPECT_EQ(csvCell("+966501234567"), "+966501234567");
    EXPECT_EQ(csv.size() - csv.rfind("\r\n"), 2u);  // the last line is ended too
}

TEST(OfficialBodies, QueueExportKeepsOnlyShomoosRowsOfTheStatusAndEveryFileIsAudited) {
    InHouse h;
    HotelSettings settings{{"hotel.shomoos_mode", "demo"}};
    GovReportingService service(h.hotel.gateway(), settings);
    // The stay has three guests and the event queues one row for each, ids 1 to 3. The tourism row
    // queued next takes id 4.
    service.enqueueShomoosEvent("checkin", h.stay);
    service.queueTourismDaily("2024-03-04");
    // One shomoos row and the tourism row are marked failed, so the filter must drop row 4 by its
    // body and rows 2 and 3 by their status.
    h.hotel.db().execute("UPDATE htl_gov_queue SET status = 'failed', response = 'سبب' WHERE id IN (1, 4)");
    ShomoosExport exporter(h.hotel.gateway());
    const auto failed = exporter.shomoosQueueRows(std::string("failed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0][15], "تعذّر");
    EXPECT_EQ(failed[0][16], "سبب");
    EXPECT_EQ(exporter.shomoosQueueRows().size(), 3u);

    setAuditGateway(h.hotel.gateway());
    // The fixed clock makes the date in the suggested file name predictable.
    const HotelClock clock = HotelClock::fixed("2024-03-05", "2024-03-05T10:00:00");
    // The order of the keys is the order of the audit rows read below: entry 0 is the queue file
    // and entry 2 the in-house CSV. The failed status goes to all four, but the in-house files
    // keep their four guests.
    for (const char* key : {kExportQueue, kExportInHouse, kExportInHouseCsv, kExportTourism}) {
        const OfficialBodiesFile file = buildOfficialBodiesFile(h.hotel.gateway(), key, std::string("failed"), clock);
        EXPECT_FALSE(file.bytes.empty()) << key;
        auditOfficialBodiesExport(file);
    }
    // Building a file writes no audit row; auditOfficialBodiesExport does. The two builds from
    // here on therefore leave the count at four.
    EXPECT_EQ(buildOfficialBodiesFile(h.hotel.gateway(), kExportInHouseCsv, {}, clock).suggestedName,
              "shomoos-inhouse-2024-03-05.csv");
    EXPECT_EQ(buildOfficialBodiesFile(h.hotel.gateway(), kExportTourism, {}, clock).rows, 5);
    const Rows audits = h.hotel.db().query("SELECT entity, details FROM audit_log WHERE action = 'export' ORDER BY id");
    // Detached before the ASSERT, because a failing ASSERT returns from the test at once and would
    // leave the audit log tied to this test's gateway.
    setAuditGateway(nullptr);
    ASSERT_EQ(audits.size(), 4u);
    EXPECT_EQ(audits[0].text("entity"), "htl_gov_queue");
    EXPECT_EQ(audits[0].text("details"), "shomoos queue xlsx · 1 rows");
    EXPECT_EQ(audits[2].text("details"), "in-house guests csv · 4 rows");
    // The audit names the kind of file and its row count, never the id number of the primary
    // guest.
    for (const Row& a : audits) EXPECT_EQ(a.text("details").find("1012345678"), std::string::npos);
    EXPECT_THROW(buildOfficialBodiesFile(nullptr, kExportQueue, {}, clock), DbException);
}

// ---- Link settings ----

struct LinkCompany {
    HotelFixture hotel;
    // Declared after hotel because it is built from hotel's gateway; members are made in this
    // order and destroyed in reverse.
    SettingsStore store{hotel.gateway(), kDevice};
    LinkCompany() { setAuditGateway(hotel.gateway()); }
    // A destructor's body runs before the members go, so the audit log lets go of the gateway
    // while hotel still exists.
    ~LinkCompany() { setAuditGateway(nullptr); }
    std::string saved(const std::string& key) { return getSetting(*store.snapshot(), key); }
    // Tells a key that was never written from one saved as empty, which comparing values could not
    // do.
    bool has(const std::string& key) { return store.snapshot()->contains(key); }
};

TEST(LinkSettings, DeadlinesAndWhatASaveWrites) {
    // Blanks around a number are ignored. Zero, negatives, empty text and a number with trailing
    // letters fall back to 60; 12abc does not become 12.
    const std::pair<const char*, int> deadlines[] = {{"0", 60}, {"-3", 60}, {"x", 60}, {"", 60}, {" 90 ", 90}, {"12abc", 60}};
    for (const auto& [text, minutes] : deadlines) EXPECT_EQ(linkDeadlineMinutes(text), minutes) << text;

    LinkCompany company;
    LinkSettingsForm form = linkSettingsForm(*company.store.snapshot());
    EXPECT_EQ(form.shomoosMode, "demo");
    EXPECT_EQ(form.deadline, "60");
    EXPECT_TRUE(form.ntmpAuto);
    form.facilityCode = "  F-77 ";
    // The blanks, the date without leading zeros and the plain http address are there to be
    // trimmed, normalised and refused, as far as the save reaches those fields.
    form.deadline = " 90 ";
    form.startDate = "2026-3-5";
    form.baseUrl = "http://evil.example";
    // With the tourism module off the ntmp fields are neither written nor checked, so the http
    // address does not stop the shomoos fields from being saved.
    saveLinkSettings(company.store, form, {.tourismModuleOn = false, .mayManageNtmp = true});
    EXPECT_EQ(company.saved("hotel.shomoos_facility"), "F-77");
    EXPECT_EQ(company.saved("hotel.shomoos_deadline"), "90");
    for (const char* key : {"ntmp.enabled", "ntmp.auto", "ntmp.start_date", "ntmp.closed_before", "ntmp.base_url"})
        EXPECT_FALSE(company.has(key)) << key;
    // Asks the table itself, so a row that the snapshot does not show would be noticed too.
    EXPECT_EQ(queryInt(company.hotel.db(), "SELECT COUNT(*) FROM settings WHERE k LIKE 'ntmp.%'"), 0);

    // The module alone is not enough: without the right to manage ntmp its fields are again
    // skipped without an error.
    saveLinkSettings(company.store, form, {.tourismModuleOn = true, .mayManageNtmp = false});
    EXPECT_FALSE(company.has("ntmp.base_url"));
    // Now both conditions hold, so the address is checked and plain http refuses the save.
    EXPECT_THROW(saveLinkSettings(company.store, form, {.tourismModuleOn = true, .mayManageNtmp = true}), ValidationError);
    EXPECT_FALSE(company.has("ntmp.start_date"));  // nothing of a refused save is written
    form.baseUrl = " https://gw.example/ ";
    form.ntmpEnabled = true;
    saveLinkSettings(company.store, form, {.tourismModuleOn = true, .mayManageNtmp = true});
    EXPECT_EQ(company.saved("ntmp.base_url"), "https://gw.example/");
    EXPECT_EQ(company.saved("ntmp.start_date"), "2026-03-05");
    EXPECT_EQ(company.saved("ntmp.enabled"), "1");
    EXPECT_EQ(company.saved("ntmp.auto"), "1");
}

TEST(LinkSettings, ThePasswordIsSealedKeptWhenEmptyAndNeverAudited) {
    LinkCompany company;
    LinkSettingsForm form = linkSettingsForm(*company.store.snapshot());
    EXPECT_EQ(storedPasswordNote(*company.store.snapshot()), "");
    // Two blanks are a password like any other: they are neither trimmed nor taken as an empty
    // field.
    form.password = "  ";
    saveLinkSettings(company.store, form, {});
    const std::string sealed = company.saved("hotel.shomoos_secret");
    EXPECT_TRUE(isVaultValue(sealed));
    EXPECT_EQ(openSettingSecret(SettingsVault(kDevice), sealed), "  ");
    EXPECT_EQ(storedPasswordNote(*company.store.snapshot()), "محفوظة معمّاة — اتركها فارغة لإبقائها");
    form.password = "P@ss-1";
    saveLinkSettings(company.store, form, {});
    // An empty field means keep the stored password, because the form does not show it. Writing
    // the empty text would erase it.
    form.password.clear();
    saveLinkSettings(company.store, form, {});
    EXPECT_EQ(openSettingSecret(SettingsVault(kDevice), company.saved("hotel.shomoos_secret")), "P@ss-1");
    // The loop would also pass with no rows at all; the count after it rules that out.
    for (const Row& a : company.hotel.db().query("SELECT details FROM audit_log WHERE details LIKE 'hotel.shomoos_secret%'")) {
        EXPECT_EQ(a.text("details").find("KVV"), std::string::npos);
        EXPECT_EQ(a.text("details").find("P@ss"), std::string::npos);
        EXPECT_NE(a.text("details").find("(قيمة محمية)"), std::string::npos);
    }
    // Three saves but two audit rows, since the save with an empty password changed nothing.
    EXPECT_EQ(queryInt(company.hotel.db(), "SELECT COUNT(*) FROM audit_log WHERE details LIKE 'hotel.shomoos_secret%'"), 2);
}

// A TCP listener that takes connections into its backlog and never answers.
struct SilentListener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentListener() {
        // The zeroed address leaves the port at 0, which lets the system choose a free one;
        // getsockname then reads back the choice, in network byte order. The kernel completes
        // connections for the backlog without accept, so a client connects and then waits for a
        // reply.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd); }
};

// Keeps a copy of each request and then really sends it through curl, so the test can see both the
// answer and what went out.
class RecordingClient : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request) override {
        {
            // The inner scope frees the lock before the network call, so a slow request does not
            // block sent().
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        return CurlHttpClient().send(request);
    }
    std::vector<HttpRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    // Mutable because sent() is const and still has to lock it.
    mutable std::mutex mutex_;
    std::vector<HttpRequest> sent_;
};

TEST(LinkSettings, TheShomoosLinkTestInItsOrder) {
    // Made before the service that is given its path, so it is also removed after that service is
    // gone.
    testing::TempFolder folder;
    testing::FakeMinistry service(folder.path().string());
    SilentListener silent;
    const std::string mine = sealSettingSecret(SettingsVault(kDevice), std::string("pw"));
    // A separate store and another device code stand for a second machine, so the vault used by
    // the link test cannot open this value.
    MemorySecretStore otherMachine;
    const std::string theirs = sealSettingSecret(SettingsVault("KV-FFFF", otherMachine), std::string("pw"));
    const HotelSettings complete{{"device.code", kDevice},         {"hotel.shomoos_mode", "live"},
                                 {"hotel.shomoos_facility", "F-1"}, {"hotel.shomoos_user", "desk"},
                                 {"hotel.shomoos_secret", mine},    {"hotel.shomoos_url", service.baseUrl() + "/shomoos"}};
    // Copies the complete settings and overwrites the named keys, so each case differs from a
    // working setup just where it says.
    const auto with = [&](std::initializer_list<std::pair<const char*, std::string>> changes) {
        HotelSettings s = complete;
        for (const auto& [k, v] : changes) s[k] = v;
        return s;
    };
    auto http = std::make_shared<RecordingClient>();
    // Answers come well within a generous limit; only the silent listener waits out its short one.
    const ShomoosLinkTestOptions options{.http = http, .caFile = service.caFile(), .limit = std::chrono::seconds(20)};
    // The expected message speaks of ten seconds although this limit is 300 milliseconds: the text
    // is fixed and not built from the limit.
    const ShomoosLinkTestOptions shortLimit{.http = http, .caFile = service.caFile(), .limit = std::chrono::milliseconds(300)};
    struct Case {
        HotelSettings settings;
        bool ok;
        std::string text;
    };
    // The checks run in this order: mode, missing fields, password, address form, https, then the
    // request. The off, missing facility and foreign password cases also carry a bad address,
    // which proves that the earlier check wins. An address without a scheme is invalid rather than
    // merely not https. A 404 counts as success because the service answered.
    const Case cases[] = {
        {with({{"hotel.shomoos_mode", "off"}, {"hotel.shomoos_url", "http://x"}}), false, "شموس متوقف — اختر وضعاً أولاً"},
        {with({{"hotel.shomoos_mode", "demo"}}), true, "الوضع التجريبي يعمل — الأحداث تُفحص وتُقبل محلياً"},
        {with({{"hotel.shomoos_facility", ""}, {"hotel.shomoos_url", "http://x"}}), false, "ناقص: رمز المنشأة"},
        {with({{"hotel.shomoos_secret", theirs}, {"hotel.shomoos_url", "http://x"}}), false,
         "كلمة المرور حُفظت على جهاز آخر — أعد إدخالها هنا"},
        {with({{"hotel.shomoos_url", "shomoos.gov.sa"}}), false, "عنوان الخدمة غير صالح"},
        {with({{"hotel.shomoos_url", "http://127.0.0.1:" + std::to_string(service.port())}}), false,
         "عنوان الخدمة يجب أن يبدأ بـ https"},
        {complete, true, "الخدمة تُجيب (404) — يكتمل الإرسال حين يصل توثيق شموس"},
        {with({{"hotel.shomoos_url", "https://127.0.0.1:" + std::to_string(silent.port)}}), false,
         "لا ردّ من الخدمة خلال ١٠ ثوانٍ"},
    };
    for (const Case& c : cases) {
        // The expected text picks the short limit, so it must stay identical to the text of the
        // last case.
        const bool silentOne = c.text == "لا ردّ من الخدمة خلال ١٠ ثوانٍ";
        const GovSendResult r = testShomoosLink(c.settings, silentOne ? shortLimit : options);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        // The message travels in ref on success and in error on failure.
        EXPECT_EQ(r.ok ? r.ref : r.error, c.text);
    }
    // Only the last two cases went out: one GET each, without a header or a body, https only.
    const auto sent = http->sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const HttpRequest& r : sent) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_TRUE(r.headers.empty());
        EXPECT_TRUE(r.body.empty());
        EXPECT_TRUE(r.httpsOnly);
    }
}

}  // namespace
}  // namespace tesvar
