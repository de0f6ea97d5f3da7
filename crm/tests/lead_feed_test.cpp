// The web-lead feed against the fake sheet web app over TLS on 127.0.0.1: paging and its bounds, replies
// that are refused, the redirect policy, the sealed token, the row rules of the insert, the source match and
// each row stored once when imports run side by side.
#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <set>
#include <thread>

#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "core/files/xlsx_reader.h"
#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "crm/leads/lead_export.h"
#include "crm/leads/lead_list.h"
#include "crm/leads/lead_store.h"
#include "crm/testing/crm_fixture.h"
#include "crm/testing/fake_lead_feed.h"
#include "database/gateway/local_database.h"

namespace tesvar {
namespace {

using testing::FakeLeadFeed;
using testing::FeedMode;

// The fake feed is built with this token, and the tests search for it in settings, audit details
// and messages to show that it does not leak.
constexpr const char* kToken = "s3cret-t0ken";

// Members are built in the order they are declared, and two depend on it: the feed takes
// folder.path() and the vault takes secrets, so each must stay below what it uses.
class LeadFeedTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    FakeLeadFeed feed{folder.path(), kToken};
    testing::CrmCompany company;
    MemorySecretStore secrets;
    SettingsVault vault{"CRMDEVICE1CRMDEVICE1", secrets};
    std::shared_ptr<HttpClient> http = std::make_shared<testing::LoopbackOnlyClient>();

    // Each call builds a new store over the same company, vault and client, so whatever one call
    // must pass to the next, such as the link or the last row, has to go through the settings
    // table.
    LeadStore store(std::chrono::milliseconds timeout = std::chrono::milliseconds(40000)) {
        return LeadStore(company.crmContext(), vault, http, {.caFile = feed.caFile(), .timeout = timeout});
    }
    // The token goes in with spaces around it, while the queries expected later carry it bare, so
    // each linked test also checks that the spaces are trimmed.
    void link(const std::string& address) { store().saveLeadSheetLink(address, std::string("  ") + kToken + " ", 15); }
    // A key that is not there reads as an empty text, which is how the tests below say that a
    // setting was never written.
    std::string setting(const std::string& key) {
        return queryScalar(company.db(), "SELECT v FROM settings WHERE k = ?", {key}).value_or(Value()).toText();
    }
    std::int64_t leads() { return queryInt(company.db(), "SELECT COUNT(*) FROM leads"); }
    // Catches only BusinessRuleError, so an import that throws another type fails the test instead
    // of passing for a worded refusal. An import that succeeds gives "no failure", which equals
    // none of the expected messages.
    std::string failureOf(LeadStore s) {
        try {
            s.importLeadsFromSheet();
        } catch (const BusinessRuleError& e) {
            return e.what();
        }
        return "no failure";
    }
};

TEST_F(LeadFeedTest, TheExampleRowLandsInItsColumns) {
    // The address already holds after=77, which must give way to the store's own value, while
    // deployment=abc must survive.
    link(feed.url("/exec?deployment=abc&after=77"));
    feed.setRows({{{"id", "f-101"}, {"row", 2}, {"received_at", "2025-03-10 09:12:44"}, {"site", "riyadh"},
                   {"name", "سارة"}, {"mobile", "+966 55 123 4567"}, {"service", "تنظيف أسنان"},
                   {"contact_time", "مساءً 7:15"}, {"preferred_date", "12/3/2025"}, {"source", "Snapchat ad"},
                   {"utm_source", "snap"}, {"utm_campaign", "ramadan"}, {"note", ""}}});
    const auto summary = store().importLeadsFromSheet();
    EXPECT_EQ(summary.inserted, 1);
    EXPECT_EQ(summary.pages, 1);
    // The address keeps its own parameters; token and after are set once each.
    ASSERT_EQ(feed.queries().size(), 1u);
    // With no last row stored the import starts from after=1, and the first data row is row 2.
    EXPECT_EQ(feed.queries()[0], std::string("deployment=abc&token=") + kToken + "&after=1");

    const Row lead = company.db().query("SELECT l.*, s.name AS source_name FROM leads l LEFT JOIN crm_sources s "
                                        "ON s.id = l.source_id").front();
    EXPECT_EQ(lead.text("origin"), "sheet");
    EXPECT_EQ(lead.text("ext_id"), "f-101");
    EXPECT_EQ(lead.text("sheet_row"), "2");
    EXPECT_EQ(lead.text("received_at"), "2025-03-10T09:12:44");
    // The spaces go and the +966 prefix becomes a leading 0, so +966 55 123 4567 is stored as
    // 0551234567.
    EXPECT_EQ(lead.text("mobile"), "0551234567");
    EXPECT_EQ(lead.text("contact_time"), "07:15");
    // The day comes first: 12/3/2025 is 12 March, not 3 December.
    EXPECT_EQ(lead.text("preferred_date"), "2025-03-12");
    // The row sends an empty note, which is stored as null and not as an empty text.
    EXPECT_TRUE(lead["note"].isNull());
    // The row names no module, so it gets clinic; RowRules shows a row that names its own.
    EXPECT_EQ(lead.text("module"), "clinic");
    EXPECT_EQ(lead.text("status"), "new");
    EXPECT_EQ(lead.text("stage"), "new");
    // The name comes through source_id, so this checks that "Snapchat ad" was matched to an entry
    // of crm_sources and not merely kept as text.
    EXPECT_EQ(lead.text("source_name"), "سناب شات");
    EXPECT_EQ(setting("leads.last_row"), "2");
    // A fixed time can be expected here because the context's clock does not follow the real one.
    EXPECT_EQ(setting("leads.synced_at"), "2025-06-15T10:30:00");
}

TEST_F(LeadFeedTest, TheTokenIsSealedAndNeverInTheAudit) {
    std::vector<std::string> audits;
    // This context gets its own audit sink and is used for one store only; the later calls to
    // store() take a new context and add nothing to audits.
    CrmContext context = company.crmContext();
    context.audit = [&](std::string_view, std::string_view, std::optional<std::int64_t>, std::string_view details) {
        audits.emplace_back(details);
    };
    // The token is given without spaces here, so the value opened from the vault can be compared
    // with it directly.
    LeadStore(context, vault, http, {.caFile = feed.caFile()}).saveLeadSheetLink(feed.url(), kToken, 15);
    const std::string stored = setting("leads.sheet_token");
    EXPECT_TRUE(isVaultValue(stored));
    EXPECT_EQ(stored.find(kToken), std::string::npos);
    // Opening the stored value gives the token back, so it was sealed and not just masked or
    // hashed.
    EXPECT_EQ(openSettingSecret(vault, stored), kToken);
    ASSERT_EQ(audits.size(), 1u);
    EXPECT_EQ(audits[0].find(kToken), std::string::npos);
    // The audit still tells that a token was set, with the words "protected value" in its place.
    EXPECT_NE(audits[0].find("(قيمة محمية)"), std::string::npos);
    // Saving the link again without a token keeps the stored one.
    store().saveLeadSheetLink(feed.url(), "", 30);
    // The stored text is the same to the letter, so an empty token neither clears the setting nor
    // seals it anew, while the minutes saved in the same call do change.
    EXPECT_EQ(setting("leads.sheet_token"), stored);
    EXPECT_EQ(setting("leads.sync_minutes"), "30");
    EXPECT_TRUE(store().isLeadSheetConfigured());
}

TEST_F(LeadFeedTest, PagingFollowsLastAndStopsAtAShortPage) {
    link(feed.url());
    feed.generateRows(1200);  // rows 2..1201: pages of 500, 500, 200
    const auto summary = store().importLeadsFromSheet();
    EXPECT_EQ(summary.inserted, 1200);
    // After=1 gives rows 2 to 501, after=501 gives 502 to 1001, and after=1001 gives the 200 rows
    // up to 1201. That page is under 500, so no fourth request is made.
    EXPECT_EQ(summary.pages, 3);
    const auto queries = feed.queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_TRUE(queries[0].ends_with("after=1"));
    EXPECT_TRUE(queries[1].ends_with("after=501"));
    EXPECT_TRUE(queries[2].ends_with("after=1001"));
    EXPECT_EQ(setting("leads.last_row"), "1201");
    // The next run asks after the stored row and finds nothing new; the same rows again are not taken.
    EXPECT_EQ(store().importLeadsFromSheet().inserted, 0);
    EXPECT_TRUE(feed.queries().back().ends_with("after=1201"));
    // Winding the pointer back makes the feed send rows it has sent before, so nothing but the
    // check against stored leads can keep them from going in twice.
    company.db().execute("UPDATE settings SET v = '1' WHERE k = 'leads.last_row'");
    EXPECT_EQ(store().importLeadsFromSheet().inserted, 0);
    EXPECT_EQ(leads(), 1200);
}

TEST_F(LeadFeedTest, PagingIsBounded) {
    link(feed.url());
    // Full pages whose last never passes after: one request, not forty.
    feed.generateRows(600);
    feed.setMode(FeedMode::stuckLast);
    store().importLeadsFromSheet();
    EXPECT_EQ(feed.queries().size(), 1u);
    // A last that does not pass after is not stored either, so the next run starts from the
    // beginning again.
    EXPECT_EQ(setting("leads.last_row"), "");

    // Forty full pages end the run even when more rows wait.
    feed.setMode(FeedMode::pages);
    feed.setPageSize(10);
    // The run above stored rows of its first page; with those left in place, the rows generated
    // next would count as already taken.
    company.db().execute("DELETE FROM leads");
    feed.generateRows(600);
    store().importLeadsFromSheet();
    EXPECT_EQ(feed.queries().size(), 1u + 1u);  // a page of 10 is short: one page
    // The same 500 rows on every page with a "last" that moves on: only the page cap ends it.
    feed.setMode(FeedMode::repeatPage);
    feed.setPageSize(500);
    // Without the stored row the run starts at after=1 again, which the last row expected below is
    // reckoned from.
    company.db().execute("DELETE FROM settings WHERE k = 'leads.last_row'");
    // The feed keeps the queries of the whole test, so the pages of this run are counted as a
    // difference.
    const auto before = feed.queries().size();
    const auto summary = store().importLeadsFromSheet();
    EXPECT_EQ(feed.queries().size() - before, 40u);
    EXPECT_EQ(summary.pages, 40);
    // The first page gives 500 - 10 = 490 new leads; the other 39 pages repeat the same rows and
    // add none.
    EXPECT_EQ(summary.inserted, 490);  // the first ten were taken by the run before
    // Each page moves the pointer on by 500 even when it adds no lead: 1 + 40 × 500 = 20001.
    EXPECT_EQ(setting("leads.last_row"), "20001");
}

TEST_F(LeadFeedTest, RefusedRepliesAndWhatTheyLeave) {
    link(feed.url());
    feed.generateRows(3);
    struct Case {
        FeedMode mode;
        std::string message;
    };
    // The number in brackets is the HTTP status, so a broken body that came with 200 still says
    // 200. The last two cases fail while the reply is being fetched and carry a reason instead of
    // a status.
    for (const Case& c : std::vector<Case>{
             {FeedMode::html500, "ردٌّ غير مفهوم من جدول Google (500) — تحقّق من رابط النشر"},
             {FeedMode::array, "ردٌّ غير مفهوم من جدول Google (200) — تحقّق من رابط النشر"},
             {FeedMode::rowsObject, "ردٌّ غير مفهوم من جدول Google (200) — تحقّق من رابط النشر"},
             {FeedMode::badUtf8, "ردٌّ غير مفهوم من جدول Google (200) — تحقّق من رابط النشر"},
             {FeedMode::deep, "ردٌّ غير مفهوم من جدول Google (200) — تحقّق من رابط النشر"},
             {FeedMode::huge, "تعذّر الوصول إلى جدول Google (الرد أكبر من المسموح)"},
             {FeedMode::redirectLoop, "تعذّر الوصول إلى جدول Google (فشل الاتصال)"},
         }) {
        feed.setMode(c.mode);
        // The mode's number is printed on failure because the same message serves several modes.
        EXPECT_EQ(failureOf(store()), c.message) << static_cast<int>(c.mode);
    }
    // The feed is refused on its first page in each case, so no lead, no last row and no sync time
    // may be left behind; a stored pointer would make the next good run skip rows.
    EXPECT_EQ(leads(), 0);
    EXPECT_EQ(setting("leads.last_row"), "");
    EXPECT_EQ(setting("leads.synced_at"), "");

    // A wrong token.
    feed.setMode(FeedMode::pages);
    // Counted before the wrong token is tried: that attempt reaches the feed once, and the
    // unlinked attempts after it must add nothing.
    const std::size_t asked = feed.queries().size() + 1;
    store().saveLeadSheetLink(feed.url(), "wrong", 15);
    EXPECT_EQ(failureOf(store()), kLeadFeedUnauthorized);
    // No link at all, or one that is not https.
    company.db().execute("DELETE FROM settings WHERE k LIKE 'leads.%'");
    EXPECT_EQ(failureOf(store()), kLeadFeedNotLinked);
    // A plain http address can be saved, but the import treats it as no link and refuses before it
    // sends the token anywhere.
    store().saveLeadSheetLink("http://127.0.0.1:1/exec", kToken, 15);
    EXPECT_EQ(failureOf(store()), kLeadFeedNotLinked);
    EXPECT_FALSE(store().isLeadSheetConfigured());
    EXPECT_EQ(feed.queries().size(), asked);  // nothing asked without a link
}

TEST_F(LeadFeedTest, ARedirectToTheContentHostIsFollowedAndElementsThatAreNotRowsAreSkipped) {
    link(feed.url());
    feed.generateRows(2);
    feed.setMode(FeedMode::redirect);
    EXPECT_EQ(store().importLeadsFromSheet().inserted, 2);
    // The generated rows now run from 2 to 5, and 2 and 3 were stored by the run above, so only 4
    // and 5 can be new.
    feed.generateRows(4);
    feed.setMode(FeedMode::mixedRows);
    const auto summary = store().importLeadsFromSheet();
    EXPECT_EQ(summary.inserted, 2);
    // Elements that are not rows are counted for the summary and do not cause the page to be
    // refused.
    EXPECT_EQ(summary.skippedElements, 2);
    EXPECT_EQ(leads(), 4);
}

TEST_F(LeadFeedTest, AStalledReplyEndsAtTheTimeLimitWithoutTheAddress) {
    link(feed.url());
    feed.setMode(FeedMode::stall);
    // The limit is 300 ms in place of the fixture's 40 seconds, so the stall ends quickly.
    const std::string message = failureOf(store(std::chrono::milliseconds(300)));
    feed.release();
    EXPECT_EQ(message, "تعذّر الوصول إلى جدول Google (انتهت المهلة)");
    // The request's address holds both the host and the token, so an error text that quoted the
    // address would show the token to whoever reads the message.
    EXPECT_EQ(message.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(message.find(kToken), std::string::npos);
}

TEST_F(LeadFeedTest, RowRules) {
    // The patient is stored with the +966 form and the lead below comes with the 05 form, so the
    // link between them works only if both are brought to one form.
    const std::int64_t patient = company.addNamedPatient("نورة", "+966500000001");
    LeadStore s = store();
    // The second argument ends up in the lead's origin column. An insert that stores nothing for a
    // blank name, a short mobile or a known row returns empty and does not throw.
    auto insert = [&](WebLeadRow row) { return s.insertWebLead(row, "manual"); };
    EXPECT_FALSE(insert({{"name", "  "}, {"mobile", "0551234567"}}));
    EXPECT_FALSE(insert({{"name", "علي"}, {"mobile", "1234567"}}));
    const auto first = insert({{"id", "x1"}, {"name", "علي"}, {"mobile", "0500000001"}});
    ASSERT_TRUE(first);
    EXPECT_EQ(company.lead(*first).text("patient_id"), std::to_string(patient));
    EXPECT_EQ(company.lead(*first).text("origin"), "manual");
    // The id is trimmed before it is compared. A known id stores nothing at all, although this
    // mobile also has an open lead, which for a new row would give a stored duplicate.
    EXPECT_FALSE(insert({{"id", " x1 "}, {"name", "علي"}, {"mobile", "0500000001"}}));

    // Without an id: same mobile, day and service is the same row; another service is another.
    const WebLeadRow plain{{"name", "هند"}, {"mobile", "0552222222"}, {"received_at", "2025-06-10 08:00"},
                           {"service", "كشف"}};
    const auto second = insert(plain);
    ASSERT_TRUE(second);
    // There is no id to compare, so the row is recognised by 0552222222, the day 2025-06-10 and
    // the service together.
    EXPECT_FALSE(insert(plain));
    WebLeadRow noService = plain;
    noService.erase("service");
    const auto third = insert(noService);
    ASSERT_TRUE(third);
    // The mobile has an open lead: stored as a duplicate, lost.
    EXPECT_EQ(company.lead(*third).text("status"), "duplicate");
    // Status, stage and reason are set together, so a duplicate is still on record but does not
    // stand among the new leads.
    EXPECT_EQ(company.lead(*third).text("stage"), "lost");
    EXPECT_EQ(company.lead(*third).text("lost_reason"), "duplicate");
    // The earlier lead is left as it was; only the later one is marked.
    EXPECT_EQ(company.lead(*second).text("status"), "new");

    // An earlier lead that is booked leaves the new one new.
    company.addLead({.mobile = "0553333333", .status = "booked", .stage = "booked"});
    // The mobile is written the way a spreadsheet gives a number, with a country code and ".0";
    // both must go before it can be compared with 0553333333.
    const auto fourth = insert({{"name", "ريم"}, {"mobile", "966553333333.0"}, {"received_at", "2025-06-20 10:00"}});
    ASSERT_TRUE(fourth);
    EXPECT_EQ(company.lead(*fourth).text("status"), "new");
    EXPECT_EQ(company.lead(*fourth).text("mobile"), "0553333333");

    // A 100-letter name keeps 80 letters, whole.
    std::string longName;
    // Each letter takes two bytes in UTF-8, so the name is 200 bytes long. A cut at 80 bytes would
    // leave 40 letters; the limit counts letters and leaves 160 bytes.
    for (int i = 0; i < 100; ++i) longName += "م";
    const auto fifth = insert({{"name", longName}, {"mobile", "0554444444"}, {"module", "hotel"}});
    ASSERT_TRUE(fifth);
    EXPECT_EQ(utf8::length(company.lead(*fifth).text("name")), 80u);
    EXPECT_EQ(company.lead(*fifth).text("module"), "hotel");
}

TEST(LeadSources, SourceAndUtmFirstShortKeysWholeWords) {
    // The key lists mix Latin and Arabic commas and have a space after one comma, so splitting
    // must accept both commas and trim. Source 6 has a one-letter key, which must match nothing,
    // not even the text "x" itself.
    const std::vector<CrmSourceKeys> sources{
        {1, "إنستغرام", "instagram,insta,ig,انستغرام"},
        {2, "الموقع الإلكتروني", "website,site,seo,الموقع"},
        {3, "سناب شات", "snap،snapchat, سناب"},
        {4, "تيك توك", "tiktok,تيك"},
        {5, "واتساب", "whatsapp,wa,واتس"},
        {6, "حرف", "x"},
    };
    // The id is the expected source, and an empty one means that no source may be chosen.
    struct Case {
        std::optional<std::string> source, utm, site;
        std::optional<std::int64_t> id;
    };
    // Texts are tried in the order source, utm, site. A long key may stand inside a text, but a
    // short one must be a word of its own: "Digital campaign" contains "ig" and "Hawaii" contains
    // "wa", yet neither matches, while "from IG story" gives 1.
    for (const Case& c : std::vector<Case>{
             {"Snapchat Ad", std::nullopt, std::nullopt, 3},
             {std::nullopt, "SNAPCHAT", std::nullopt, 3},
             // The site names the organisation's web site; the row's own source wins over it.
             {"tiktok", std::nullopt, "our-site.sa", 4},
             {std::nullopt, std::nullopt, "main website", 2},
             // "ig" and "wa" are whole words only.
             {"Tiktok Digital", std::nullopt, std::nullopt, 4},
             {"Digital campaign", std::nullopt, std::nullopt, std::nullopt},
             {"from IG story", std::nullopt, std::nullopt, 1},
             {"wa", std::nullopt, std::nullopt, 5},
             {"Hawaii", std::nullopt, std::nullopt, std::nullopt},
             {"x", std::nullopt, std::nullopt, std::nullopt},
             {"إعلان سناب", std::nullopt, std::nullopt, 3},
             {"", "", "", std::nullopt},
         }) {
        EXPECT_EQ(matchLeadSource(sources, c.source, c.utm, c.site), c.id) << c.source.value_or("-");
    }
}

TEST(LeadFeedAddress, KeepsItsQueryAndReplacesTokenAndAfter) {
    // The token is percent-encoded; a bare "&" in it would end the parameter early and the feed
    // would get a different token.
    EXPECT_EQ(leadFeedAddress("https://script.example/exec", "a b&c", 5), "https://script.example/exec?token=a%20b%26c&after=5");
    // Old values of token and after are taken out, not joined by a second pair, and the part after
    // "#" is dropped.
    EXPECT_EQ(leadFeedAddress("https://h/exec?x=1&token=old&after=9#frag", "t", 1), "https://h/exec?x=1&token=t&after=1");
}

TEST(LeadFeedReply, ReadingRules) {
    // One reply with several rules in it: the object is a row, the bare 1 is skipped, and a last
    // sent as text is still read as 7.
    const LeadFeedPage page = parseLeadFeedPage(200, R"({"ok":true,"rows":[{"name":"a","row":3,"x":true},1],"last":"7"})");
    EXPECT_TRUE(page.ok);
    ASSERT_EQ(page.rows.size(), 1u);
    // A whole number stays a 64-bit integer and does not turn into a text or a double.
    EXPECT_EQ(page.rows[0].at("row"), Value(std::int64_t{3}));
    EXPECT_EQ(page.skipped, 1u);
    EXPECT_EQ(page.last, 7);
    EXPECT_EQ(parseLeadFeedPage(200, R"({"ok":true,"rows":null})").rows.size(), 0u);
    // A last that is no number reads as 0, which passes no after value and so cannot move the
    // pointer.
    EXPECT_EQ(parseLeadFeedPage(200, R"({"ok":true,"last":"abc"})").last, 0);
    // Only the JSON value true counts as ok, not the text "true".
    EXPECT_FALSE(parseLeadFeedPage(200, R"({"ok":"true"})").ok);
    // The 5001 empty objects are valid JSON and valid rows, so the refusal can come only from
    // their number.
    std::string many = R"({"ok":true,"rows":[)";
    for (int i = 0; i < 5001; ++i) many += i ? ",{}" : "{}";
    many += "]}";
    EXPECT_THROW(parseLeadFeedPage(200, many), BusinessRuleError);
}

// A "last" no sheet can have refuses the page with its reason; before, 1e20 became a 64-bit integer by an
// undefined conversion (−9223372036854775808 in a release build) and was stored as the next "after".
TEST(LeadFeedReply, ALastRowNoSheetHasRefusesThePageNeverWrapped) {
    // The values fail in different ways: too large for 64 bits, 2^64 - 1 which fits only unsigned,
    // the same sizes sent as text, a fraction, a negative, and 1000000001, which fits an integer
    // easily but is still past the accepted limit.
    for (const std::string last : {"1e20", "1e300", "18446744073709551615", "\"1e20\"", "\"99999999999999999999\"", "7.5",
                                   "-3", "1000000001"}) {
        try {
            parseLeadFeedPage(200, R"({"ok":true,"rows":[],"last":)" + last + "}");
            // ADD_FAILURE lets the loop go on, so one run reports each value that was wrongly
            // read.
            ADD_FAILURE() << last << " was read";
        } catch (const BusinessRuleError& e) {
            EXPECT_NE(std::string(e.what()).find("رقم آخر سطر"), std::string::npos) << last << ": " << e.what();
        }
    }
    // A double with no fraction is accepted, so 7.0 is read as 7 where 7.5 is refused.
    EXPECT_EQ(parseLeadFeedPage(200, R"({"ok":true,"last":7.0})").last, 7);
    EXPECT_EQ(parseLeadFeedPage(200, R"({"ok":true,"last":"12"})").last, 12);
    EXPECT_EQ(parseLeadFeedPage(200, R"({"ok":true,"last":"abc"})").last, 0);
    EXPECT_EQ(parseLeadFeedPage(200, R"({"ok":true,"last":null})").last, 0);
    // A cell beyond the signed range keeps its digits instead of wrapping to a negative number.
    const LeadFeedPage page = parseLeadFeedPage(200, R"({"ok":true,"rows":[{"mobile":18446744073709551615}]})");
    EXPECT_EQ(page.rows[0].at("mobile"), Value(std::string("18446744073709551615")));
}

TEST_F(LeadFeedTest, ARowWhoseNumbersOrTextCannotBeStoredIsRefusedWithItsReason) {
    LeadStore s = store();
    auto refusal = [&](WebLeadRow row) -> std::string {
        // emplace leaves a key that is already there, so the value under test stays and only a
        // missing name or mobile is filled in. The row is then complete, and the tested field is
        // the only cause of a refusal.
        row.emplace("name", Value(std::string("سارة")));
        row.emplace("mobile", Value(std::string("0551234567")));
        try {
            s.insertWebLead(row, "sheet");
        } catch (const BusinessRuleError& e) {
            return e.what();
        }
        return "taken";
    };
    // Zero is refused as well as negatives, fractions, "nan" and numbers beyond 64 bits.
    for (const Value& number : {Value(1e20), Value(1e300), Value(std::string("18446744073709551615")), Value(-3.0),
                                Value(std::string("nan")), Value(2.5), Value(std::int64_t{0})})
        EXPECT_NE(refusal({{"row", number}}).find("رقم السطر في الجدول"), std::string::npos) << number.toText();
    // The byte 0xFF occurs nowhere in valid UTF-8, so the text cannot be stored as it came.
    EXPECT_NE(refusal({{"note", Value(std::string("ملاحظة \xff"))}}).find("UTF-8"), std::string::npos);
    EXPECT_EQ(leads(), 0);
    EXPECT_EQ(refusal({{"row", Value(std::int64_t{9})}}), "taken");
    EXPECT_EQ(company.db().query("SELECT sheet_row FROM leads").front().text("sheet_row"), "9");

    // A file lists the refused row by its line, with the reason; the other rows are taken.
    const LeadFileSummary summary = s.importWebLeadRows({{"الاسم", "رقم الجوال", "ملاحظة"},
                                                         {"فهد", "0552222222", "عادي"},
                                                         {"هند", "0553333333", "نص \xC0\xAF مكسور"}});
    EXPECT_EQ(summary.added, 1);
    // Refused rows are counted apart from those left out: a refusal has a reason to show, while a
    // row left out is one that is already there or incomplete.
    EXPECT_EQ(summary.leftOut, 0);
    ASSERT_EQ(summary.refused.size(), 1u);
    EXPECT_TRUE(summary.refused[0].starts_with("السطر 3: في الحقل «ملاحظة»")) << summary.refused[0];
    EXPECT_NE(leadFileSummaryText(summary).find("رُفض سطر واحد:\nالسطر 3"), std::string::npos);
    EXPECT_EQ(leads(), 2);
}

// Texts stored from a file of leads that a spreadsheet would run as formulas are written to the export as
// text cells: each cell read back from the workbook is a text, never a formula, and holds the text as it came.
TEST_F(LeadFeedTest, FormulaLookingLeadTextsAreTextCellsInTheExport) {
    // The texts begin with =, +, - and @, the characters that make a spreadsheet take typed text
    // for a formula.
    const std::vector<std::string> hostile{"=HYPERLINK(\"http://x.example\",\"افتح\")", "=cmd|' /C calc'!A0", "+1+cmd",
                                           "-2+3", "@SUM(A1:A9)"};
    std::vector<std::vector<std::string>> rows{{"الاسم", "رقم الجوال", "الخدمة", "المصدر", "ملاحظة"}};
    // Each row gets its own mobile, 0550000010 to 0550000014, so none is taken for a copy of
    // another.
    for (std::size_t i = 0; i < hostile.size(); ++i)
        rows.push_back({hostile[i], "05500000" + std::to_string(10 + i), hostile[i], hostile[i], hostile[i]});
    ASSERT_EQ(store().importWebLeadRows(rows).added, static_cast<int>(hostile.size()));
    std::vector<Lead> list;
    // The order by id keeps the leads in the order of the list above, which the comparison by
    // index below relies on.
    for (const Row& row : company.db().query("SELECT * FROM leads ORDER BY id")) list.push_back(Lead{row});
    const std::filesystem::path path = folder.path() / "leads.xlsx";
    exportWebLeads(list, path, false);

    const auto bytes = readFileBytes(path);
    ASSERT_TRUE(bytes);
    // The view only points into bytes, which therefore stays in scope for as long as the workbook
    // is read.
    XlsxWorkbook book(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    const std::vector<XlsxRow> sheet = book.readSheet(0);
    ASSERT_EQ(sheet.size(), hostile.size() + 1);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        // Row 0 of the sheet holds the headings, so text i is found in row i + 1.
        const XlsxRow& cells = sheet[i + 1];
        for (const std::size_t column : {1u, 3u, 6u, 9u}) {  // name, service, source, note
            ASSERT_LT(column, cells.size());
            EXPECT_EQ(cells[column].kind, XlsxCell::Kind::text) << hostile[i];
            EXPECT_FALSE(cells[column].formula) << hostile[i];
            EXPECT_EQ(cells[column].text, hostile[i]);
        }
    }
}

// Dates that are no Gregorian date: before, "2024-03-05T25:61:00" was stored as written, "1446-09-01" as the
// Gregorian year 1446, and "أمس" and 2024-02-30 became the time the row arrived without a word.
TEST_F(LeadFeedTest, ARowWhoseDateIsNoGregorianDateIsRefusedWithItsRowAndReason) {
    link(feed.url());
    // Id and mobile are derived from the row number (row 2 gets f-2 and 0551000012), so no row
    // drops out as a copy and the dates alone decide.
    auto row = [](int number, const char* received, const char* preferred = "") {
        return nlohmann::json{{"id", "f-" + std::to_string(number)}, {"row", number}, {"received_at", received},
                              {"preferred_date", preferred}, {"name", "سارة"},
                              {"mobile", "05510000" + std::to_string(10 + number)}};
    };
    // Row 2 is the only good one. Row 7 has a good received date and a bad preferred date, which
    // shows that both dates are checked and that the reason names the right field.
    feed.setRows({row(2, "2025-03-10 09:12:44", "2025-03-12"), row(3, "2024-03-05T25:61:00"), row(4, "1446-09-01"),
                  row(5, "أمس"), row(6, "2024-02-30"), row(7, "2025-03-10", "2024-02-30")});
    // A bad row does not end the import: its reason is collected in the summary and the rows after
    // it are still read.
    const LeadImportSummary summary = store().importLeadsFromSheet();
    EXPECT_EQ(summary.inserted, 1);
    EXPECT_EQ(summary.refused, (LeadRowRefusals{
                                   "السطر 3: تاريخ التسجيل «2024-03-05T25:61:00» فيه وقت غير صحيح (25:61:00)",
                                   "السطر 4: تاريخ التسجيل «1446-09-01» تاريخ هجري — يُقبل التاريخ الميلادي وحده (مثل 2025-03-01)",
                                   "السطر 5: تاريخ التسجيل «أمس» ليس تاريخاً",
                                   "السطر 6: تاريخ التسجيل «2024-02-30» ليس تاريخاً ميلادياً صحيحاً",
                                   "السطر 7: التاريخ المفضل للموعد «2024-02-30» ليس تاريخاً ميلادياً صحيحاً",
                               }));
    EXPECT_EQ(leads(), 1);
    EXPECT_EQ(company.db().query("SELECT received_at FROM leads").front().text("received_at"), "2025-03-10T09:12:44");
    EXPECT_EQ(setting("leads.last_row"), "7");  // the refused rows are told, not asked for again and again
    EXPECT_NE(leadRefusalsText(summary.refused).find("رُفض 5 أسطر:\nالسطر 3"), std::string::npos);

    // A file says the same by its lines.
    const LeadFileSummary file = store().importWebLeadRows(
        {{"الاسم", "رقم الجوال", "تاريخ التسجيل"}, {"فهد", "0552222222", "1446-09-01"}, {"هند", "0553333333", "2025-06-01 10:00"}});
    EXPECT_EQ(file.added, 1);
    ASSERT_EQ(file.refused.size(), 1u);
    EXPECT_TRUE(file.refused[0].starts_with("السطر 2: تاريخ التسجيل «1446-09-01» تاريخ هجري")) << file.refused[0];
}

TEST_F(LeadFeedTest, SideBySideImportsStoreEachRowOnce) {
    link(feed.url());
    feed.generateRows(300);
    LocalDatabase second(company.path());
    second.open();
    CrmContext other = company.crmContext();
    // This shared pointer owns nothing: it points at second, which lives on the stack, so second
    // must outlive each store that uses this context. The joins below see to that.
    other.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &second);
    // Three threads, three arrivals: no import begins until each thread has built its store, which
    // makes the runs overlap as far as possible.
    std::barrier start(3);
    std::atomic<int> inserted{0};
    auto pull = [&](CrmContext context, bool quiet) {
        LeadStore s(context, vault, http, {.caFile = feed.caFile()});
        start.arrive_and_wait();
        // The quiet import returns an optional, and an empty one counts as no rows inserted.
        if (quiet) inserted += s.importLeadsQuietly().value_or(0);
        else inserted += s.importLeadsFromSheet().inserted;
    };
    // The first two threads use the company's own connection and the third uses the second
    // connection, so rows must stay single both within one connection and between two.
    std::thread manual([&] { pull(company.crmContext(), false); });
    std::thread quiet([&] { pull(company.crmContext(), true); });
    std::thread elsewhere([&] { pull(other, false); });  // another computer on the same file
    manual.join();
    quiet.join();
    elsewhere.join();
    // Which thread stores a row is open; only the sum is fixed. A row counted by two imports would
    // take it above 300, and one lost between them would leave it below.
    EXPECT_EQ(inserted.load(), 300);
    EXPECT_EQ(leads(), 300);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(DISTINCT ext_id) FROM leads"), 300);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The store tests the right itself: a user without clinic.leads imports nothing (the quiet import of the daily
// reminder asks the feed nothing), inserts nothing and reads no file; the link needs clinic.setup.
TEST_F(LeadFeedTest, EveryImportAndInsertNeedsTheLeadsRight) {
    link(feed.url("/exec"));
    feed.generateRows(3);
    // The stores differ only in the rights of their context; link, vault and feed stay the same,
    // so a different result can come only from the rights.
    const auto storeFor = [&](std::set<std::string> rights) {
        return LeadStore(company.crmContext(std::move(rights)), vault, http, {.caFile = feed.caFile()});
    };
    // The setup right is there on purpose: being allowed to change the link does not allow an
    // import.
    LeadStore without = storeFor({"clinic.appointments", "clinic.setup"});
    // Without the right the quiet import returns empty, where the import started by hand throws.
    EXPECT_FALSE(without.importLeadsQuietly());
    EXPECT_TRUE(feed.queries().empty());
    EXPECT_THROW(without.importLeadsFromSheet(), BusinessRuleError);
    WebLeadRow row;
    row["name"] = Value(std::string("سارة"));
    row["mobile"] = Value(std::string("0551234567"));
    EXPECT_THROW(without.insertWebLead(row, "manual"), BusinessRuleError);
    EXPECT_THROW(without.importWebLeadRows({{"الاسم", "رقم الجوال"}, {"سارة", "0551234567"}}), BusinessRuleError);
    EXPECT_THROW(without.importWebLeadFile((folder.path() / "none.csv").string()), BusinessRuleError);
    EXPECT_THROW(storeFor({"clinic.leads"}).saveLeadSheetLink(feed.url("/exec"), "other", 5), BusinessRuleError);
    EXPECT_EQ(leads(), 0);
    // Still no query after all the refused calls, so the right is tested before the feed is asked,
    // not after the rows arrive.
    EXPECT_TRUE(feed.queries().empty());
    // The same link and rows now give 3, which shows that the empty results above came from the
    // missing right and not from the setup.
    EXPECT_EQ(storeFor({"clinic.leads"}).importLeadsQuietly(), 3);
    EXPECT_EQ(leads(), 3);
}

TEST_F(LeadFeedTest, FileRowsByTheirHeaders) {
    LeadStore s = store();
    const std::vector<std::vector<std::string>> rows{
        {"  *الاسم*  ", "رقم الجوال*", "الخدمة", "تاريخ الموعد", "عمود آخر"},
        {"سارة", "0551234567", "كشف", "12/3/2025", "x"},
        {"فهد", "966552222222.0", "", "", ""},
        {"", "", "", "", ""},             // blank: neither added nor left out
        {"بلا جوال", "123", "", "", ""},  // short mobile: left out
        {"هند"},                          // the mobile column lies beyond the row: left out
    };
    const LeadFileSummary summary = s.importWebLeadRows(rows);
    EXPECT_EQ(summary.added, 2);
    // The two left out are the row with mobile 123 and the row that has only a name; the blank row
    // is in neither count.
    EXPECT_EQ(summary.leftOut, 2);
    EXPECT_EQ(leadFileSummaryText(summary), "أُضيف 2 — وتُرك 2 موجود أو ناقص");
    const Row first = company.db().query("SELECT * FROM leads ORDER BY id").front();
    EXPECT_EQ(first.text("origin"), "excel");
    // The heading for the appointment date fills preferred_date, with the day read first as in the
    // feed.
    EXPECT_EQ(first.text("preferred_date"), "2025-03-12");
    EXPECT_EQ(first.text("service"), "كشف");
    // The same file again: every row already there.
    const LeadFileSummary again = s.importWebLeadRows(rows);
    EXPECT_EQ(again.added, 0);
    // The two stored rows are now already there, and the two incomplete ones are left out as
    // before: 2 + 2 = 4.
    EXPECT_EQ(again.leftOut, 4);

    // The whole database is compared before and after, so a file refused for its headings may not
    // leave a trace in any table.
    const auto before = company.dump();
    try {
        s.importWebLeadRows({{"الاسم", "العنوان"}, {"سارة", "الرياض"}});
        FAIL();
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(e.what(), kLeadFileColumnsMissing);
    }
    EXPECT_EQ(company.dump(), before);
    // A file with no rows has no headings to miss, so it adds nothing and does not throw.
    EXPECT_EQ(s.importWebLeadRows({}).added, 0);
}

TEST_F(LeadFeedTest, FilesAreReadWithTheSpreadsheetReader) {
    const auto path = folder.path() / "leads.csv";
    {
        // The block closes the stream, so the text is on disk before the import opens the file.
        std::ofstream out(path);
        // The quotes keep the comma inside the name; a plain split at commas would push " الابن"
        // into the mobile column. English headings are accepted as well as Arabic ones.
        out << "name,mobile,service\n\"علي, الابن\",0553334444,كشف\n";
    }
    const LeadFileSummary summary = store().importWebLeadFile(path.string());
    EXPECT_EQ(summary.added, 1);
    EXPECT_EQ(company.db().query("SELECT name FROM leads").front().text("name"), "علي, الابن");
}

}  // namespace
}  // namespace tesvar
