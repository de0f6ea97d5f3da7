// Campaigns on a real company file, over real HTTPS to the fake SMS provider on 127.0.0.1 and through two
// synced devices on the data server: the save rules, a launch that sends once (two connections, two
// devices), the recipients written before the first message, a sending cut short and resumed, the WhatsApp
// hand-over, attribution and the result figures.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <set>
#include <thread>

#include "company/messaging/sms_gateway.h"
#include "company/messaging/testing/sms_fake_gateway.h"
#include "company/messaging/whatsapp_outbox.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "core/testing/test_home.h"
#include "crm/campaigns/campaign_store.h"
#include "crm/campaigns/marketing_hub_state.h"
#include "crm/testing/crm_fixture.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_computer.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "database/testing/manual_clock.h"
#include "dataserver/testing/test_server.h"

namespace tesvar {
namespace {

using testing::CrmCompany;

// Follows a campaign from draft to result figures through CampaignStore. Saving writes a draft;
// sendCampaign marks it sent, files the recipients and passes messages to a CampaignDelivery, a
// pair of functions for SMS and WhatsApp; attributeCampaign then ties later visits, bills and
// bookings to those recipients. The tests swap in a delivery that records, fails, throws or talks
// to the fake provider, and set up past launches with direct SQL. A recipient's status and sent_at
// work together: queued without a moment means never tried.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // An empty text means that nothing was thrown. The catch takes std::exception and what derives
    // from it; another thrown type passes through to the test.
    return {};
}

// A delivery that records what it was given and answers yes.
struct RecordingDelivery {
    std::vector<std::string> sms, whatsApp, kinds;
    CampaignDelivery delivery() {
        // Both functions keep a pointer to this recorder, so it has to outlive the delivery and
        // stay at its address. Each entry is the mobile, a bar and the text, and the answer true
        // makes the store count the message as gone out.
        return {[this](const std::string& mobile, const std::string& text, std::int64_t) {
                    sms.push_back(mobile + "|" + text);
                    return true;
                },
                [this](const std::string& text, const std::string& kind, const std::string& mobile) {
                    whatsApp.push_back(mobile + "|" + text);
                    kinds.push_back(kind);
                    return true;
                }};
    }
};

// The company is declared before the two stores, which are built from its context while the
// fixture is being constructed.
class CampaignFile : public ::testing::Test {
protected:
    std::int64_t segment(const AudienceCriteria& c = {}) { return audiences.saveCrmSegment(c, "الكل"); }
    std::int64_t campaign(std::int64_t segmentId, const std::string& channel = "sms", const std::string& body = "مرحباً {name}") {
        return store.saveCampaign({.name = "حملة", .channel = channel, .segmentId = segmentId, .body = body}, 1);
    }
    std::string status(std::int64_t id) {
        return company.db().query("SELECT status FROM crm_campaigns WHERE id = ?", {id}).front().text("status");
    }
    Rows recipients(std::int64_t id) {
        return company.db().query("SELECT * FROM crm_campaign_recipients WHERE campaign_id = ? ORDER BY id", {id});
    }
    CrmCompany company;  // now is 2025-06-15 10:30:00
    CampaignStore store{company.crmContext()};
    AudienceStore audiences{company.crmContext()};
};

TEST_F(CampaignFile, SaveChecksInOrderAndALaunchedCampaignStaysAsItWas) {
    struct Case {
        CampaignDraft draft;
        std::string message;
    };
    // Most of these drafts break several rules at once, so the message shows which check comes
    // first: name, text, segment, then channel. The first draft fails all four; the last one has
    // the unknown channel left.
    const std::vector<Case> cases = {
        {{.name = " ", .channel = "fax", .body = ""}, "اسم الحملة مطلوب"},
        {{.name = "ح", .channel = "fax", .body = "  "}, "نص الرسالة مطلوب"},
        {{.name = "ح", .channel = "fax", .body = "ن"}, "اختر شريحة"},
        {{.name = "ح", .channel = "fax", .segmentId = 1, .body = "ن"}, "قناة غير معروفة"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { store.saveCampaign(c.draft, 1); }), c.message);
    CampaignStore reader(company.crmContext(std::set<std::string>{}));
    EXPECT_NE(errorOf([&] { reader.saveCampaign({.name = "ح", .segmentId = 1, .body = "ن"}, 1); }), "");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaigns"), 0);

    company.addNamedPatient("سارة أحمد", "0501234567");
    const auto id = store.saveCampaign({.name = " ح ", .segmentId = segment(), .body = " ن ", .offer = "  "}, 7);
    const Row saved = *store.getCampaign(id);
    EXPECT_EQ(saved.text("name"), "ح");
    EXPECT_TRUE(saved["offer"].isNull());
    EXPECT_EQ(saved.text("status"), "draft");
    EXPECT_EQ(saved.text("created_at"), "2025-06-15T10:30:00");
    RecordingDelivery r;
    store.sendCampaign(id, r.delivery(), "عيادة");
    // The last argument names the campaign to change, which turns the save into an edit. After the
    // launch that is refused, while cancelling passes without an error but leaves the status as
    // sent.
    EXPECT_EQ(errorOf([&] { store.saveCampaign({.name = "جديد", .segmentId = 1, .body = "ن"}, 1, id); }), "لا تُعدّل حملةٌ أُطلقت");
    EXPECT_EQ(store.getCampaign(id)->text("name"), "ح");
    store.markCampaignCancelled(id);
    EXPECT_EQ(status(id), "sent");
}

TEST_F(CampaignFile, ASmsLaunchCountsSentFailedAndSkippedOverTheProvider) {
    testing::TempFolder folder;
    testing::FakeSmsGateway fake(folder.path());
    company.setSetting("sms.url", fake.url("/send"));
    company.setSetting("sms.body", R"({"to":"{to}","m":"{msg}"})");
    auto& db = company.db();
    db.transaction([&] {
        for (int i = 0; i < 10; ++i) company.addNamedPatient("مريض " + std::to_string(10 + i), "05012345" + std::to_string(10 + i));
        company.addNamedPatient("قصير أ", "12345");
        company.addNamedPatient("قصير ب", "54321");
    });
    // Seven replies are scripted for ten requests: four accepted and three refused. The remaining
    // three get the fake's accepting answer, which makes 7 sent and 3 failed. The two five-digit
    // numbers are too short to send to and end as skipped.
    fake.script({{200, "OK"}, {500, "busy"}, {200, "OK"}, {400, "bad"}, {200, "OK"}, {200, "OK"}, {503, "x"}});
    SmsSender sender{.gateway = company.crmContext().gateway, .transport = {}, .providerKey = [] { return std::string("k"); }};
    sender.transport.caFile = fake.caFile();
    // The sender is captured by reference and has to live as long as the delivery. The third
    // argument is passed on as the reference of the journal row.
    const CampaignDelivery delivery{[&sender](const std::string& mobile, const std::string& text, std::int64_t ref) {
                                        return sendSms(sender, mobile, text, "campaign", {.refId = ref});
                                    },
                                    {}};
    const auto id = campaign(segment());
    // The preview counts all 12 members, the short numbers too, since those are sorted out at
    // sending. Its sample is the message of the first member by name: قصير sorts before مريض, and
    // {name} takes the first word.
    const CampaignPreview preview = store.previewCampaign(id, "عيادة النور");
    EXPECT_EQ(preview.count, 12);
    EXPECT_EQ(preview.sample, "مرحباً قصير");
    const CampaignSendResult result = store.sendCampaign(id, delivery, "عيادة النور");
    EXPECT_EQ(campaignSendResultText(result), "أُرسلت 7 · فشلت 3 · تُخطّيت 2");
    // The two skipped people reach neither the provider nor the journal, yet the loop below
    // expects a moment on every row, skipped and failed ones included. With that moment set no row
    // counts as untried, so a second launch finds nothing left and is refused.
    EXPECT_EQ(fake.requests().size(), 10u);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sms_log WHERE kind = 'campaign'"), 10);
    const Rows rows = recipients(id);
    ASSERT_EQ(rows.size(), 12u);
    std::map<std::string, int> statuses;
    for (const Row& r : rows) {
        statuses[r.text("status")] += 1;
        EXPECT_EQ(r.text("sent_at"), "2025-06-15T10:30:00");
    }
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"failed", 3}, {"sent", 7}, {"skipped", 2}}));
    EXPECT_EQ(status(id), "sent");
    EXPECT_EQ(errorOf([&] { store.sendCampaign(id, delivery, ""); }), "أُطلقت هذه الحملة من قبل");
    EXPECT_EQ(fake.requests().size(), 10u);
}

// The company's own delivery refuses a launch whose SMS set-up cannot send, naming what is missing, before the
// campaign turns launched or a recipient or journal row is written; once set up, the same draft goes out.
TEST_F(CampaignFile, ALaunchOnAChannelThatCannotSendIsRefusedAndTheDraftStaysAsItWas) {
    testing::TempFolder folder;
    testing::FakeSmsGateway fake(folder.path());
    company.addNamedPatient("سارة أحمد", "0501234567");
    company.addNamedPatient("هند علي", "0501234568");
    const auto id = campaign(segment());
    std::string key;
    SmsTransport transport;
    transport.caFile = fake.caFile();
    // The key is captured by reference and asked for at launch time, so the loop below can change
    // the settings and the key without building the delivery again.
    const CampaignDelivery delivery = MarketingHubState::companyDelivery(company.crmContext(), transport, [&key] { return key; });
    struct Case {
        std::string url, body, header, key, refusal;
    };
    const std::string prefix = "لا تُطلق الحملة: إعداد الرسائل ناقص: ";
    // Each row leaves a different gap. With address and body both missing the message names the
    // two together; a plain http address is refused; a header that asks for {key} needs a key; and
    // a key written into the header itself is refused even though the key is filled in.
    const std::vector<Case> cases = {
        {"", "", "", "", prefix + "عنوان مزوّد الرسائل، قالب جسم الطلب"},
        {"", R"({"to":"{to}"})", "", "", prefix + "عنوان مزوّد الرسائل"},
        {"http://127.0.0.1:1/send", R"({"to":"{to}"})", "", "", prefix + "العنوان يجب أن يكون https"},
        {fake.url("/send"), R"({"to":"{to}"})", "Authorization: Bearer {key}", "", prefix + "مفتاح مزوّد الرسائل"},
        {fake.url("/send"), R"({"to":"{to}"})", "Authorization: Bearer k1", "k", prefix + "اكتب {key} في الترويسة وضع المفتاح في حقله"},
    };
    for (const Case& c : cases) {
        company.setSetting("sms.url", c.url);
        company.setSetting("sms.body", c.body);
        company.setSetting("sms.auth_header", c.header);
        key = c.key;
        EXPECT_EQ(errorOf([&] { store.sendCampaign(id, delivery, ""); }), c.refusal) << c.url << c.header;
        EXPECT_EQ(status(id), "draft");
        EXPECT_TRUE(store.getCampaign(id)->operator[]("sent_at").isNull());
        EXPECT_TRUE(recipients(id).empty());
        EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM sms_log"), 0);
    }
    EXPECT_TRUE(fake.requests().empty());

    // A launch cut short is not resumed on a channel that cannot send: its untried rows wait.
    const auto cut = campaign(segment());
    // Direct SQL builds what an interrupted launch leaves behind: a campaign marked sent with a
    // queued recipient that has no moment of trying.
    company.db().execute("UPDATE crm_campaigns SET status = 'sent', sent_at = '2025-06-15T10:00:00' WHERE id = ?", {cut});
    company.db().execute("INSERT INTO crm_campaign_recipients (campaign_id, name, mobile, status) VALUES (?, 'سارة', '0501234567', 'queued')",
                         {cut});
    company.setSetting("sms.url", "");
    company.setSetting("sms.auth_header", "");
    EXPECT_EQ(errorOf([&] { store.sendCampaign(cut, delivery, ""); }), prefix + "عنوان مزوّد الرسائل");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE campaign_id = ? AND sent_at IS NULL", {cut}), 1);

    company.setSetting("sms.url", fake.url("/send"));
    company.setSetting("sms.auth_header", "Authorization: Bearer {key}");
    key = "k";
    fake.script({{200, "OK"}, {200, "OK"}});
    // The refusals left the draft usable, so it goes to both patients now. The interrupted
    // campaign is not picked up along with it: the provider sees two requests and not three.
    EXPECT_EQ(store.sendCampaign(id, delivery, ""), (CampaignSendResult{2, 0, 0}));
    EXPECT_EQ(status(id), "sent");
    EXPECT_EQ(fake.requests().size(), 2u);
}

// The list counts the messages that went out: a launch whose every send failed lists none delivered, so its
// row is not shown as launched to its recipients.
TEST_F(CampaignFile, TheListCountsTheMessagesThatWentOut) {
    company.addNamedPatient("سارة أحمد", "0501234567");
    company.addNamedPatient("هند علي", "0501234568");
    const auto delivered = [&](std::int64_t id) {
        for (const Row& r : store.listCrmCampaigns())
            if (toIntOrZero(r["id"].loose()) == id) return toIntOrZero(r["delivered"].loose());
        // A campaign missing from the list gives -1, so it cannot pass for one that delivered
        // nothing.
        return std::int64_t{-1};
    };
    const auto failing = campaign(segment());
    // The status turns to sent even when every delivery answers false: it says that the launch
    // took place, not that anyone was reached, which is why the list needs a figure of its own.
    store.sendCampaign(failing, {[](const std::string&, const std::string&, std::int64_t) { return false; }, {}}, "");
    EXPECT_EQ(status(failing), "sent");
    EXPECT_EQ(delivered(failing), 0);
    RecordingDelivery working;
    const auto reached = campaign(segment());
    store.sendCampaign(reached, working.delivery(), "");
    EXPECT_EQ(delivered(reached), 2);
}

TEST_F(CampaignFile, AnEmptyAudienceLeavesTheDraftAndTheMessageTakesFirstWordAndFacts) {
    const auto id = campaign(segment());
    EXPECT_EQ(store.previewCampaign(id, "").count, 0);
    // An empty audience is refused before the campaign is marked sent, so the draft can still be
    // launched once the segment has people.
    EXPECT_EQ(errorOf([&] { RecordingDelivery r; store.sendCampaign(id, r.delivery(), ""); }), "لا مستلمين في هذه الشريحة");
    EXPECT_EQ(status(id), "draft");
    EXPECT_EQ(errorOf([&] { store.previewCampaign(id + 9, ""); }), "الحملة غير موجودة");

    AudienceMember m{.name = "  سارة \t  أحمد  ", .mobile = "0501234567", .facts = {{"file_no", "F-9"}}};
    // Inserted values are not filled in again: the clinic name contains {offer}, which stays as it
    // stands. A missing offer becomes nothing, and runs of plain blanks shrink to one while the
    // tab remains. {name} gives the first word, {full_name} the whole name.
    EXPECT_EQ(fillCampaignMessage("{name}|{full_name}|{file_no}| {offer} |{clinic}", m, "عيادة {offer}", std::nullopt),
              "سارة| سارة \t أحمد |F-9| |عيادة {offer}");
    EXPECT_EQ(fillCampaignMessage("خصم {offer}  اليوم {أ|ب}", {.name = "{offer}"}, "", std::nullopt), "خصم اليوم {أ|ب}");
    EXPECT_EQ(firstWord("  "), "");
}

// Two computers on one file press «إطلاق» on one draft at once: one launch, one message per person. The
// second either loses the launch ("أُطلقت هذه الحملة من قبل") or finds it launched and takes the rows nobody
// has claimed yet; no number is sent twice either way.
TEST_F(CampaignFile, TwoConnectionsLaunchingOneDraftSendItOnce) {
    for (int i = 0; i < 20; ++i) company.addNamedPatient("م" + std::to_string(i), "0550000" + std::to_string(100 + i));
    const auto id = campaign(segment());
    std::mutex guard;
    // A multiset keeps repeats, so a number sent twice would raise its size above 20, while the
    // plain set made from it below would stay at 20.
    std::multiset<std::string> sentTo;
    std::atomic<int> refused{0};
    // The barrier holds each thread until both have their connection open, so the launches really
    // compete; without it one could finish before the other begins.
    std::barrier start(2);
    auto computer = [&] {
        CrmContext c = company.crmContext();
        // Each thread opens its own connection to the same file, so the claim on the draft and on
        // its rows has to hold in the database and cannot rest on a connection the two share.
        auto connection = std::make_shared<LocalDatabase>(company.path(), LocalDatabase::Options{.separateConnection = true});
        connection->open();
        c.gateway = connection;
        CampaignStore own(c);
        const CampaignDelivery d{[&](const std::string& mobile, const std::string&, std::int64_t) {
                                     std::lock_guard lock(guard);
                                     sentTo.insert(mobile);
                                     return true;
                                 },
                                 {}};
        start.arrive_and_wait();
        try {
            own.sendCampaign(id, d, "");
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), "أُطلقت هذه الحملة من قبل");
            ++refused;
        }
    };
    std::thread a(computer), b(computer);
    a.join();
    b.join();
    EXPECT_LE(refused.load(), 1);
    EXPECT_EQ(sentTo.size(), 20u);
    EXPECT_EQ(std::set<std::string>(sentTo.begin(), sentTo.end()).size(), 20u);
    EXPECT_EQ(recipients(id).size(), 20u);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE campaign_id = ? AND status = 'sent'", {id}), 20);
}

// A sending cut short (the program closed, a crash) keeps everyone on file; the next launch sends exactly
// the rows that were never tried.
TEST_F(CampaignFile, ASendingCutShortIsResumedWithoutLosingOrRepeatingAnyone) {
    for (int i = 0; i < 6; ++i) company.addNamedPatient("م" + std::to_string(i), "0550000" + std::to_string(100 + i));
    const auto id = campaign(segment());
    struct Cut {};
    std::vector<std::string> first;
    const CampaignDelivery cutting{[&](const std::string& mobile, const std::string&, std::int64_t) {
                                       // The third call throws a type outside std::exception, so a
                                       // handler for ordinary errors cannot turn it into a failed
                                       // row; the sending breaks off in the middle, after two
                                       // messages were recorded.
                                       if (first.size() == 2) throw Cut{};
                                       first.push_back(mobile);
                                       return true;
                                   },
                                   {}};
    EXPECT_THROW(store.sendCampaign(id, cutting, ""), Cut);
    EXPECT_EQ(status(id), "sent");
    EXPECT_EQ(recipients(id).size(), 6u);
    // Six rows: two sent, one whose sending was broken off and three never tried. This count takes
    // every queued row, so it is 4, while pending and the preview leave out the row already tried
    // and give 3, the number a resume will send.
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE status = 'queued'"), 4);
    EXPECT_EQ(toIntOrZero(store.listCrmCampaigns().front()["pending"].loose()), 3);
    EXPECT_EQ(store.campaignResultCounts(id).queued, 4);
    EXPECT_EQ(store.previewCampaign(id, "").count, 3);

    RecordingDelivery again;
    // The resume takes the three untried rows. The one broken off is not repeated and keeps its
    // queued status, so 5 of the 6 end as sent and a further launch finds nothing to do.
    EXPECT_EQ(store.sendCampaign(id, again.delivery(), ""), (CampaignSendResult{3, 0, 0}));
    ASSERT_EQ(again.sms.size(), 3u);
    for (const auto& m : first)
        for (const auto& s : again.sms) EXPECT_NE(s.substr(0, m.size()), m);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE status = 'sent'"), 5);
    EXPECT_EQ(errorOf([&] { store.sendCampaign(id, again.delivery(), ""); }), "أُطلقت هذه الحملة من قبل");
}

TEST_F(CampaignFile, AWhatsAppCampaignGoesToTheOutboxAndAnEmptyTextFails) {
    testing::TestHome home;
    // The outbox is opened without a company context, so rows left by another test could be
    // counted here; it is reset before and after.
    resetWhatsAppOutboxForTests();
    company.setSetting("company.phone_country", "999");
    CampaignStore local(company.crmContext());
    company.addNamedPatient("أ", "0501234567");
    const auto empty = company.addNamedPatient("ب", "0507654321");
    company.db().execute("UPDATE patients SET tags = 'x' WHERE id = ?", {empty});
    CrmContext c = company.crmContext();
    // This context gets settings of its own with the country code 999, the same code the delivery
    // passes on, and the number in the outbox is expected to begin with it.
    c.settings = std::make_shared<LedgerSettings>(LedgerSettings{{"company.phone_country", "999"}});
    CampaignStore store999(c);
    const auto id = store999.saveCampaign({.name = "و", .channel = "whatsapp", .segmentId = segment(), .body = "أهلاً {name}"}, 1);
    const CampaignDelivery outbox{{}, [](const std::string& text, const std::string& kind, const std::string& mobile) {
                                      return enqueueCrmWhatsApp(text, kind, mobile, "999");
                                  }};
    // A hand-over to the outbox counts as sent in the result, but the recipient rows stay queued,
    // since the message itself is still waiting there.
    EXPECT_EQ(store999.sendCampaign(id, outbox, ""), (CampaignSendResult{2, 0, 0}));
    const auto rows = openWhatsAppOutbox().list();
    ASSERT_EQ(rows.size(), 2u);
    for (const Row& r : rows) EXPECT_EQ(r.text("kind"), "crm:" + std::to_string(id));
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM crm_campaign_recipients WHERE status = 'queued'"), 2);
    EXPECT_NE(rows.front().text("to_no").rfind("999", 0), std::string::npos);

    // The text consists of the offer alone and the campaign has none, so the message comes out
    // empty and both recipients count as failed.
    const auto blank = store999.saveCampaign({.name = "ف", .channel = "whatsapp", .segmentId = segment(), .body = "{offer}"}, 1);
    EXPECT_EQ(store999.sendCampaign(blank, outbox, ""), (CampaignSendResult{0, 2, 0}));
    resetWhatsAppOutboxForTests();
}

TEST_F(CampaignFile, AttributionCountsWhatFollowedWithinTheWindow) {
    auto& db = company.db();
    const auto booked = company.addNamedPatient("أ", "0501000001");
    const auto early = company.addNamedPatient("ب", "0501000002");
    const auto caller = company.addNamedPatient("ج", "0501000003");
    const auto guest = company.addGuest("نزيل", "0501000004");
    const auto id = campaign(segment());
    // An attribution period of 0 days is read as 30, so the window opens at 2025-06-10 09:00 and
    // the booking made on 2025-07-11 lies beyond it.
    db.execute("UPDATE crm_campaigns SET status = 'sent', sent_at = '2025-06-10T09:00:00', attr_days = 0 WHERE id = ?", {id});
    const auto addRecipient = [&](std::optional<std::int64_t> patient, std::optional<std::string> type, std::optional<std::int64_t> contact) {
        return db.execute("INSERT INTO crm_campaign_recipients (campaign_id, patient_id, contact_type, contact_id, mobile, status) "
                          "VALUES (?, ?, ?, ?, 'x', 'sent')",
                          {id, patient, type, contact});
    };
    const auto rBooked = addRecipient(booked, {}, {});
    const auto rEarly = addRecipient(early, {}, {});
    const auto rCaller = addRecipient(caller, {}, {});
    const auto rGuest = addRecipient({}, "guest", guest);
    int slot = 0;
    // Each appointment gets its own start hour, so the same doctor and day are not booked twice at
    // one time; the hour is built with a fixed leading zero, which suits up to nine calls.
    const auto appt = [&](std::int64_t p, const std::string& createdAt, std::optional<std::int64_t> campaignId = {}) {
        ++slot;
        return db.execute("INSERT INTO appointments (patient_id, doctor_id, appt_date, start_time, end_time, created_at, campaign_id) "
                          "VALUES (?, 1, '2025-06-20', ?, '23:00', ?, ?)",
                          {p, "0" + std::to_string(slot) + ":00", createdAt, campaignId});
    };
    // Made an hour after the sending, so it counts, though it already belongs to campaign 77, a
    // mark the attribution must not overwrite.
    const auto hourAfter = appt(booked, "2025-06-10T10:00:00", 77);
    appt(early, "2025-06-10T08:00:00");
    appt(early, "2025-07-11T08:00:00");  // past the 30-day window
    const auto visit = company.addVisit(booked, "2025-06-10");  // on the sending date
    db.execute("INSERT INTO clinic_bills (bill_no, visit_id, patient_id, bill_date, gross, status) VALUES ('B1', ?, ?, '2025-06-12', 250, 'posted')",
               {visit, booked});
    // An incoming call is a response but no booking: the caller ends with responded 1 and no
    // appointment.
    db.execute("INSERT INTO crm_activities (patient_id, kind, direction, at) VALUES (?, 'call', 'in', '2025-06-11T08:00:00')", {caller});
    const auto roomType = db.execute("INSERT INTO htl_room_types (name) VALUES ('مفردة')");
    db.execute("INSERT INTO htl_reservations (conf_no, status, guest_id, type_id, rate, arrival, departure, created_at) "
               "VALUES ('R1', 'confirmed', ?, ?, 400, '2025-06-12', '2025-06-12', '2025-06-10T12:00:00')",
               {guest, roomType});
    store.attributeCampaign(id);
    const auto rec = [&](std::int64_t rid) { return db.query("SELECT * FROM crm_campaign_recipients WHERE id = ?", {rid}).front(); };
    EXPECT_EQ(rec(rBooked)["appointment_id"].intValue(), hourAfter);
    EXPECT_EQ(rec(rBooked)["visit_id"].intValue(), visit);
    EXPECT_EQ(rec(rBooked)["revenue"].realValue(), 250.0);
    EXPECT_EQ(rec(rBooked)["responded"].intValue(), 1);
    EXPECT_TRUE(rec(rEarly)["appointment_id"].isNull());
    EXPECT_EQ(rec(rEarly)["responded"].intValue(), 0);
    EXPECT_EQ(rec(rCaller)["responded"].intValue(), 1);
    EXPECT_TRUE(rec(rCaller)["appointment_id"].isNull());
    EXPECT_EQ(rec(rGuest).text("booked_ref").rfind("reservation:", 0), 0u);
    EXPECT_EQ(rec(rGuest)["revenue"].realValue(), 400.0);  // 0 nights count as one
    EXPECT_EQ(queryInt(db, "SELECT campaign_id FROM appointments WHERE id = ?", {hourAfter}), 77);

    const CampaignResultCounts counts = store.campaignResultCounts(id);
    // The patient's appointment and the guest's reservation make 2 booked, the caller brings the
    // responses to 3, and the revenue is the bill of 250 plus one night at 400.
    EXPECT_EQ(counts.n, 4);
    EXPECT_EQ(counts.booked, 2);
    EXPECT_EQ(counts.responded, 3);
    EXPECT_EQ(counts.revenue, 650.0);

    // 91 days after its sending the hourly run leaves the campaign alone; opening its results still measures it.
    db.execute("UPDATE crm_campaigns SET sent_at = '2025-03-16T09:00:00' WHERE id = ?", {id});
    // The 5 is a marker that measuring replaces, so finding it again shows that the row was left
    // alone. From 2025-03-16 to 2025-06-15 is 91 days, which the hourly run skips; a sending one
    // day later is 90 days old and still covered.
    db.execute("UPDATE crm_campaign_recipients SET responded = 5 WHERE campaign_id = ?", {id});
    store.runCampaignAttribution();
    EXPECT_EQ(rec(rCaller)["responded"].intValue(), 5);
    store.attributeCampaign(id);
    EXPECT_EQ(rec(rCaller)["responded"].intValue(), 1);
    db.execute("UPDATE crm_campaigns SET sent_at = '2025-03-17T09:00:00' WHERE id = ?", {id});
    db.execute("UPDATE crm_campaign_recipients SET responded = 5 WHERE campaign_id = ?", {id});
    store.runCampaignAttribution();
    EXPECT_EQ(rec(rCaller)["responded"].intValue(), 1);
}

// A campaign whose messages failed brought nobody, and a visit begun before the launch was not its doing, even
// on the launch day: neither is counted as its response or revenue.
TEST_F(CampaignFile, OnlyADeliveredMessageAndWhatFollowedTheLaunchCount) {
    auto& db = company.db();
    const auto failed = company.addNamedPatient("أ", "0501000001");
    const auto before = company.addNamedPatient("ب", "0501000002");
    const auto after = company.addNamedPatient("ج", "0501000003");
    const auto id = campaign(segment());
    db.execute("UPDATE crm_campaigns SET status = 'sent', sent_at = '2025-06-10T09:00:00', attr_days = 0 WHERE id = ?", {id});
    const auto addRecipient = [&](std::int64_t patient, const char* status) {
        return db.execute("INSERT INTO crm_campaign_recipients (campaign_id, patient_id, mobile, status) VALUES (?, ?, 'x', ?)",
                          {id, patient, std::string(status)});
    };
    const auto rFailed = addRecipient(failed, "failed");
    const auto rBefore = addRecipient(before, "sent");
    const auto rAfter = addRecipient(after, "sent");
    // Every visit gets a posted bill of 690 on the launch day, so a visit wrongly counted would
    // show in the revenue too. The date is the same for all, which leaves the moment of creation
    // to decide between before and after.
    const auto visitAt = [&](std::int64_t patient, const char* createdAt) {
        const auto visit = db.execute("INSERT INTO visits (patient_id, doctor_id, visit_date, created_at) VALUES (?, 1, '2025-06-10', ?)",
                                      {patient, std::string(createdAt)});
        db.execute("INSERT INTO clinic_bills (bill_no, visit_id, patient_id, bill_date, gross, status) VALUES (?, ?, ?, '2025-06-10', 690, 'posted')",
                   {"B" + std::to_string(visit), visit, patient});
        return visit;
    };
    visitAt(failed, "2025-06-10T11:00:00.000");
    // Half an hour before the launch, and written with a blank and no fraction, unlike the other
    // two; both spellings have to compare correctly with the launch moment.
    visitAt(before, "2025-06-10 08:30:00");
    const auto later = visitAt(after, "2025-06-10T11:00:00.000");
    store.attributeCampaign(id);
    const auto rec = [&](std::int64_t rid) { return db.query("SELECT * FROM crm_campaign_recipients WHERE id = ?", {rid}).front(); };
    EXPECT_EQ(rec(rFailed)["responded"].intValue(), 0);
    EXPECT_TRUE(rec(rFailed)["visit_id"].isNull());
    EXPECT_EQ(rec(rFailed)["revenue"].realValue(), 0.0);
    EXPECT_EQ(rec(rBefore)["responded"].intValue(), 0);
    EXPECT_EQ(rec(rBefore)["revenue"].realValue(), 0.0);
    EXPECT_EQ(rec(rAfter)["visit_id"].intValue(), later);
    EXPECT_EQ(rec(rAfter)["revenue"].realValue(), 690.0);
    const CampaignResultCounts counts = store.campaignResultCounts(id);
    EXPECT_EQ(counts.responded, 1);
    EXPECT_EQ(counts.revenue, 690.0);
}

// A row still waiting that was never tried (a sending cut short before it) sent nothing, so a visit after the
// launch is not the campaign's; a WhatsApp message handed over (queued, with its moment) is.
TEST_F(CampaignFile, AMessageNeverTriedBroughtNobody) {
    auto& db = company.db();
    const auto untried = company.addNamedPatient("أ", "0501000001");
    const auto handedOver = company.addNamedPatient("ب", "0501000002");
    const auto id = campaign(segment());
    db.execute("UPDATE crm_campaigns SET status = 'sent', sent_at = '2025-06-10T09:00:00', attr_days = 0 WHERE id = ?", {id});
    const auto rUntried = db.execute(
        "INSERT INTO crm_campaign_recipients (campaign_id, patient_id, mobile, status) VALUES (?, ?, 'x', 'queued')", {id, untried});
    // Both rows are queued, so the status cannot separate them; the moment in sent_at is what
    // tells a message handed over from one never tried.
    const auto rHanded = db.execute("INSERT INTO crm_campaign_recipients (campaign_id, patient_id, mobile, status, sent_at) "
                                    "VALUES (?, ?, 'x', 'queued', '2025-06-10T09:00:00')",
                                    {id, handedOver});
    for (const auto patient : {untried, handedOver}) {
        const auto visit = db.execute(
            "INSERT INTO visits (patient_id, doctor_id, visit_date, created_at) VALUES (?, 1, '2025-06-10', '2025-06-10T11:00:00')", {patient});
        db.execute("INSERT INTO clinic_bills (bill_no, visit_id, patient_id, bill_date, gross, status) VALUES (?, ?, ?, '2025-06-10', 690, 'posted')",
                   {"B" + std::to_string(visit), visit, patient});
    }
    store.attributeCampaign(id);
    const auto rec = [&](std::int64_t rid) { return db.query("SELECT * FROM crm_campaign_recipients WHERE id = ?", {rid}).front(); };
    EXPECT_EQ(rec(rUntried)["responded"].intValue(), 0);
    EXPECT_TRUE(rec(rUntried)["visit_id"].isNull());
    EXPECT_EQ(rec(rUntried)["revenue"].realValue(), 0.0);
    EXPECT_EQ(rec(rHanded)["responded"].intValue(), 1);
    EXPECT_EQ(rec(rHanded)["revenue"].realValue(), 690.0);
    const CampaignResultCounts counts = store.campaignResultCounts(id);
    EXPECT_EQ(counts.responded, 1);
    EXPECT_EQ(counts.visited, 1);
    EXPECT_EQ(counts.revenue, 690.0);
}

TEST(CampaignReturn, IsNoneWithoutACost) {
    // The return is the gain over the cost in percent: 500 back on 1000 is -50, and 1500 back is
    // 50. A cost of 0 leaves nothing to divide by and gives no figure.
    EXPECT_EQ(campaignReturnOnCost({.revenue = 500, .cost = 0}), std::nullopt);
    EXPECT_EQ(campaignReturnOnCost({.revenue = 500, .cost = 1000}), -50.0);
    EXPECT_EQ(campaignReturnOnCost({.revenue = 1500, .cost = 1000}), 50.0);
}

// A launch through the synced gateways of two devices on the data server: the second device is refused and
// the server holds one recipient row per person.
TEST(CampaignsOnTheServer, TwoDevicesLaunchOneDraftOnce) {
    testing::TestDataServer server;
    // This connection works on the server directly, so the checks at the end see what the server
    // holds and not a device's own copy.
    ServerDatabase direct(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    testing::startWithProgramSchema(server);
    ensureSchema(direct);
    for (int i = 0; i < 5; ++i)
        direct.execute("INSERT INTO patients (file_no, name, mobile) VALUES (?, ?, ?)",
                       {"P" + std::to_string(i), "م" + std::to_string(i), "0550000" + std::to_string(100 + i)});
    testing::TempFolder folder;
    testing::ManualClock time;
    // Both devices are opened with the same server and the same manual clock, so one call to
    // advance moves the time for the two together.
    auto device = [&](const std::string& code) { return testing::openSyncedComputer(server, folder, time, code); };
    auto first = device("CMPA1111CMPA1111CMPA");
    auto second = device("CMPB2222CMPB2222CMPB");
    CrmContext a, b;
    a.gateway = first;
    b.gateway = second;
    // The contexts are put together by hand, without the fixture, so they need a permission check
    // that says yes; without the right the store refuses to save or launch.
    a.hasPermission = b.hasPermission = [](std::string_view) { return true; };
    CampaignStore one(a), two(b);
    const auto segmentId = AudienceStore(a).saveCrmSegment({}, "الكل");
    const auto id = one.saveCampaign({.name = "ح", .segmentId = segmentId, .body = "مرحباً {name}"}, 1);
    RecordingDelivery d1, d2;
    EXPECT_EQ(one.sendCampaign(id, d1.delivery(), ""), (CampaignSendResult{5, 0, 0}));
    time.advance(std::chrono::seconds(11));  // the second device's copy has not seen the launch: it asks the server
    EXPECT_EQ(errorOf([&] { two.sendCampaign(id, d2.delivery(), ""); }), "أُطلقت هذه الحملة من قبل");
    EXPECT_TRUE(d2.sms.empty());
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM crm_campaign_recipients WHERE campaign_id = ? AND status = 'sent'", {id}), 5);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT mobile) FROM crm_campaign_recipients WHERE campaign_id = ?", {id}), 5);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Every write of the hub re-tests crm.campaigns in the store, whoever calls it; nothing changes without it.
TEST(CampaignRights, EveryWriteNeedsTheRight) {
    testing::CrmCompany company;
    auto& db = company.db();
    company.addNamedPatient("أ", "0501234567");
    CampaignStore owner(company.crmContext());
    AudienceStore audiences(company.crmContext());
    const auto segment = audiences.saveCrmSegment({}, "الكل");
    const auto campaign = owner.saveCampaign({.name = "ح", .segmentId = segment, .body = "ن"}, 1);
    const auto templateId = owner.saveCrmTemplate("ق", "campaign", "نص");
    const auto source = owner.saveCrmSource("م", "ads", "", 0, true);
    // The dump is taken after the owner's rows exist and compared after the refusals, so a write
    // that slipped in ahead of a permission check would show as a difference.
    const std::string before = company.dump();
    const CrmContext none = company.crmContext(std::set<std::string>{"crm.view"});
    CampaignStore store(none);
    AudienceStore segments(none);
    // This delivery always answers yes, and the draft has a patient to send to, so the missing
    // right is what has to stop the launch.
    const CampaignDelivery yes{[](const std::string&, const std::string&, std::int64_t) { return true; }, {}};
    // New rows and edits stand side by side, since both paths of a save need the check. The ids
    // come from rows the owner really saved, so no entry is refused merely for naming an unknown
    // one.
    const std::vector<std::function<void()>> writes = {
        [&] { store.saveCampaign({.name = "ح2", .segmentId = segment, .body = "ن"}, 1); },
        [&] { store.saveCampaign({.name = "ح2", .segmentId = segment, .body = "ن"}, 1, campaign); },
        [&] { store.sendCampaign(campaign, yes, ""); },
        [&] { store.markCampaignCancelled(campaign); },
        [&] { store.updateCampaignCost(campaign, 5); },
        [&] { store.saveCrmTemplate("ق2", "campaign", "نص"); },
        [&] { store.deactivateCrmTemplate(templateId); },
        [&] { store.saveCrmSource("م2", "ads", "", 0, true, source); },
        [&] { segments.saveCrmSegment({}, "ش"); },
        [&] { segments.deleteCrmSegment(segment); },
    };
    for (std::size_t i = 0; i < writes.size(); ++i) EXPECT_THROW(writes[i](), BusinessRuleError) << i;
    EXPECT_EQ(company.dump(), before);
    (void)db;
}

}  // namespace
}  // namespace tesvar
