// Partners entered on two devices with the code the program gives, through the fault proxy: both online at
// the same moment, one cut off, or both cut off and linked back over a link that loses replies. Each arrives
// with its own code, nothing is listed as a conflict. With no customers' account in the chart the code goes on
// in the company's digits-only series; with one, it is the partner's own account code under it. A device cut
// off keeps its part in the code, so two devices never give one code twice.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/format/numbers.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/synced_database.h"
#include "dataserver/testing/program_schema_company.h"
#include "dataserver/testing/synced_devices.h"
#include "trade/partners/partner_service.h"
#include "trade/partners/partner_states.h"

namespace tesvar {
namespace {

using testing::FaultProxy;
using testing::Link;
using testing::SyncedDevices;

struct CodesCase {
    const char* name;
    Link link;
    bool customersAccount;  // the chart holds the customers' parent account 121
    bool onTheCard;         // entered on the partner card, its proposed code left as it was
};

class PartnerCodesTest : public ::testing::TestWithParam<CodesCase> {};

bool digitsOnly(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

TEST_P(PartnerCodesTest, CodesGivenOnTwoDevicesAreNeverGivenTwice) {
    const CodesCase& c = GetParam();
    SyncedDevices devices;
    ServerDatabase& direct = *devices.direct;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(direct);
    if (c.customersAccount)
        direct.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')");
    LedgerContext contexts[2];
    std::shared_ptr<SyncedDatabase> gateways[2];
    testing::twoDevices(devices, gateways, contexts);
    Partner earlier;
    earlier.name = "أحمد";
    PartnerService(gateways[0].get(), contexts[0]).savePartnerWithNextCode(earlier);
    ASSERT_EQ(earlier.code, c.customersAccount ? "121001" : "1");
    for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));

    std::int64_t ids[2] = {};
    std::string codes[2];
    const int done = testing::bothDo(devices, gateways, c.link, [&](std::size_t i) {
        PartnerService service(gateways[i].get(), contexts[i]);
        const std::string name = i == 0 ? "سالم" : "فهد";
        if (c.onTheCard) {
            PartnerCardState card([&service]() -> PartnerService& { return service; }, std::nullopt, "customer");
            card.loadPartnerCard();
            card.fields.name = name;
            ASSERT_TRUE(card.savePartnerCard()) << (card.toast() ? card.toast()->text : "");
            ids[i] = *card.partner().id;
            codes[i] = card.fields.code;
        } else {
            Partner p;
            p.name = name;
            service.savePartnerWithNextCode(p);
            ids[i] = *p.id;
            codes[i] = p.code;
        }
    });
    EXPECT_EQ(done, 2);
    const auto serverInt = [&](const std::string& sql, const Args& args = {}) { return queryInt(direct, sql, args); };
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners"), 3);
    EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT code) FROM partners"), 3) << "a code given twice";
    if (c.customersAccount) {
        EXPECT_EQ(serverInt("SELECT COUNT(DISTINCT account_id) FROM partners p JOIN accounts a ON a.id = p.account_id"), 3)
            << "a partner without an account of his own";
        EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners p JOIN accounts a ON a.id = p.account_id WHERE a.code <> p.code"), 0)
            << "a partner's code apart from its account's";
    }
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();

    const bool apart[2] = {c.link == Link::bothOffline, c.link != Link::bothOnline};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string stored = queryScalar(direct, "SELECT code FROM partners WHERE id = ?", {ids[i]})->toText();
        EXPECT_EQ(stored, codes[i]) << "device " << i;
        const std::string part = "000" + std::to_string(i + 1) + "-";
        if (apart[i]) {
            EXPECT_EQ(stored, c.customersAccount ? "121-" + part + "001" : part + "1") << "the device's part and its own counter";
        } else {
            EXPECT_TRUE(digitsOnly(stored)) << stored;
            EXPECT_NE(stored, earlier.code);
        }
    }
    if (c.link == Link::secondOffline) EXPECT_EQ(codes[0], c.customersAccount ? "121002" : "2") << "alone online, the very next code";
    // Back online the company's series goes on after its own codes.
    Partner later;
    later.name = "نورة";
    PartnerService(gateways[1].get(), contexts[1]).savePartnerWithNextCode(later);
    EXPECT_TRUE(digitsOnly(later.code)) << later.code;
    EXPECT_EQ(serverInt("SELECT COUNT(*) FROM partners WHERE code = ?", {later.code}), 1) << later.code;
}

// Under a customers' account whose children have numbers of two widths, the widest starting with a zero
// (12199 and 1210050: the next is 1210100), two devices saving at once each get a code of their own in that
// series, and one cut off its device's own code.
TEST(PartnerCodes, ChildrenOfTwoWidthsGiveEachDeviceItsOwnCode) {
    for (const Link link : {Link::bothOnline, Link::secondOffline}) {
        SCOPED_TRACE(static_cast<int>(link));
        SyncedDevices devices;
        ServerDatabase& direct = *devices.direct;
        testing::startWithProgramSchema(devices.server);
        ensureSchema(direct);
        const std::int64_t parent =
            direct.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')");
        for (const char* code : {"12199", "1210050"})
            direct.execute("INSERT INTO accounts (code, name, parent_id, level, nature, category) VALUES (?, 'عميل', ?, 4, 'debit', 'asset')",
                           {std::string(code), parent});
        LedgerContext contexts[2];
        std::shared_ptr<SyncedDatabase> gateways[2];
        testing::twoDevices(devices, gateways, contexts);
        for (auto& g : gateways) ASSERT_TRUE(testing::catchUp(*g));
        std::string codes[2];
        const int done = testing::bothDo(devices, gateways, link, [&](std::size_t i) {
            Partner p;
            p.name = i == 0 ? "سالم" : "فهد";
            PartnerService(gateways[i].get(), contexts[i]).savePartnerWithNextCode(p);
            codes[i] = p.code;
        });
        EXPECT_EQ(done, 2);
        if (link == Link::bothOnline) {
            EXPECT_EQ(std::set<std::string>(codes, codes + 2), (std::set<std::string>{"1210100", "1210101"}));
        } else {
            EXPECT_EQ(codes[0], "1210100");
            EXPECT_EQ(codes[1], "121-0002-001");
        }
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT p.code) FROM partners p JOIN accounts a ON a.id = p.account_id "
                                   "AND a.code = p.code"),
                  2);
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0) << devices.conflicts();
    }
}

// A code the user types is kept as typed, online and cut off.
TEST(PartnerCodes, ATypedCodeIsKeptAsTyped) {
    SyncedDevices devices;
    testing::startWithProgramSchema(devices.server);
    ensureSchema(*devices.direct);
    const std::shared_ptr<SyncedDatabase> gateway = devices.device(1);
    LedgerContext context;
    context.gateway = gateway;
    context.hasPermission = [](std::string_view) { return true; };
    for (const bool cutOff : {false, true}) {
        if (cutOff) ASSERT_TRUE(gateway->switchToDeviceCopy());
        PartnerService service(gateway.get(), context);
        PartnerCardState card([&service]() -> PartnerService& { return service; }, std::nullopt, "customer");
        card.loadPartnerCard();
        const std::string typed = cutOff ? "C-OFF" : "C-ON";
        card.fields.code = typed;
        card.fields.name = typed;
        ASSERT_TRUE(card.savePartnerCard());
        EXPECT_EQ(card.partner().code, typed);
    }
    ASSERT_TRUE(testing::linkBack(*gateway));
    EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM partners WHERE code IN ('C-ON', 'C-OFF')"), 2);
}

// Two desks open the new vendor form at the same moment, so both forms propose the same next code. Left as
// proposed, each save draws a code of its own; two vendors never share one.
TEST(QuickVendorCodes, TwoFormsOpenedAtOnceSaveTwoCodes) {
    for (const Link link : {Link::bothOnline, Link::secondOffline, Link::bothOffline}) {
        SCOPED_TRACE(static_cast<int>(link));
        SyncedDevices devices;
        testing::startWithProgramSchema(devices.server);
        ensureSchema(*devices.direct);
        LedgerContext contexts[2];
        std::shared_ptr<SyncedDatabase> gateways[2];
        std::optional<PartnerService> services[2];
        std::optional<QuickVendorState> forms[2];
        for (std::size_t n = 0; n < 2; ++n) {
            gateways[n] = devices.device(static_cast<int>(n) + 1);
            contexts[n].gateway = gateways[n];
            contexts[n].hasPermission = [](std::string_view) { return true; };
            contexts[n].userId = 1;
            ASSERT_TRUE(testing::catchUp(*gateways[n]));
            services[n].emplace(gateways[n].get(), contexts[n]);
            forms[n].emplace([&services, n]() -> PartnerService& { return *services[n]; }, "vendor", n == 0 ? "مورد الورق" : "مورد الحبر");
        }
        ASSERT_EQ(forms[0]->form.code, forms[1]->form.code);
        std::string codes[2];
        const int done = testing::bothDo(devices, gateways, link, [&](std::size_t i) {
            const std::optional<Partner> saved = forms[i]->save();
            ASSERT_TRUE(saved) << forms[i]->error().value_or("");
            codes[i] = saved->code;
        });
        EXPECT_EQ(done, 2);
        EXPECT_NE(codes[0], codes[1]);
        EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(DISTINCT code) FROM partners WHERE kind = 'vendor'"), 2)
            << "a code given twice";
        EXPECT_EQ(queryInt(*devices.direct, "SELECT COUNT(*) FROM _sync_conflicts WHERE tbl <> 'sequences'"), 0)
            << devices.conflicts();
    }
}

// Another device saves a partner with the very code this one drew, each time between this device's draw and
// its send, twice over: the server refuses both sends, the code (and its account under 121) is drawn afresh
// each time and the third send is saved. Two devices importing customers at once meet like this. A partner
// with a typed code has only its account drawn, and meets the same.
TEST(PartnerCodes, ACodeTakenMeanwhileAgainAndAgainIsDrawnAfreshUntilTheSaveGoesThrough) {
    struct Case {
        bool customersAccount;  // the chart holds 121: the partner's code is its account's
        const char* typedCode;  // "" : the code is drawn
        const char* drawn;      // the partner's code (or, typed, its account's) after two clashes
    };
    for (const Case c : {Case{false, "", "3"}, Case{true, "", "121003"}, Case{true, "C-1", "121003"}}) {
        SCOPED_TRACE(std::string(c.typedCode) + (c.customersAccount ? " under 121" : ""));
        SyncedDevices devices;
        ServerDatabase& direct = *devices.direct;
        testing::startWithProgramSchema(devices.server);
        ensureSchema(direct);
        const std::int64_t parent =
            c.customersAccount
                ? direct.execute("INSERT INTO accounts (code, name, level, nature, category) VALUES ('121', 'العملاء', 3, 'debit', 'asset')")
                : 0;
        const std::shared_ptr<SyncedDatabase> gateway = devices.device(1);
        LedgerContext context;
        context.gateway = gateway;
        context.hasPermission = [](std::string_view) { return true; };
        ASSERT_TRUE(testing::catchUp(*gateway));
        const auto taken = std::make_shared<std::atomic<int>>(0);
        devices.proxy.rule([&direct, parent, c, taken](const FaultProxy::Request& r, std::size_t) {
            if (r.path != "/api/batch" || r.body.find("\"checks\"") == std::string::npos || *taken == 2) return FaultProxy::Action::forward;
            const int n = ++*taken;
            const std::string code = c.customersAccount ? "12100" + std::to_string(n) : std::to_string(n);
            Value account;
            if (c.customersAccount)
                account = Value(direct.execute("INSERT INTO accounts (code, name, parent_id, level, nature, category) "
                                               "VALUES (?, 'عميل الجهاز الآخر', ?, 6, 'debit', 'asset')",
                                               {code, parent}));
            direct.execute("INSERT INTO partners (code, name, kind, account_id) VALUES (?, 'عميل الجهاز الآخر', 'customer', ?)",
                           {code, account});
            return FaultProxy::Action::forward;
        });
        Partner p;
        p.name = "سالم";
        p.code = c.typedCode;
        PartnerService(gateway.get(), context).savePartnerWithNextCode(p);
        devices.mend();
        EXPECT_EQ(*taken, 2);
        EXPECT_EQ(p.code, *c.typedCode ? std::string(c.typedCode) : std::string(c.drawn));
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM partners"), 3);
        EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT code) FROM partners"), 3);
        EXPECT_EQ(queryScalar(direct, "SELECT code FROM partners WHERE id = ?", {*p.id})->toText(), p.code);
        if (c.customersAccount) {
            ASSERT_TRUE(p.account_id);
            EXPECT_EQ(queryScalar(direct, "SELECT code FROM accounts WHERE id = ?", {*p.account_id})->toText(), c.drawn);
            EXPECT_EQ(queryInt(direct, "SELECT COUNT(DISTINCT account_id) FROM partners"), 3) << "each partner has its own account";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PartnerCodesTest,
                         ::testing::Values(CodesCase{"BothOnlineAtOnce", Link::bothOnline, false, false},
                                           CodesCase{"OneOffline", Link::secondOffline, false, false},
                                           CodesCase{"BothOffline", Link::bothOffline, false, false},
                                           CodesCase{"CardBothOnlineAtOnce", Link::bothOnline, false, true},
                                           CodesCase{"CardOneOffline", Link::secondOffline, false, true},
                                           CodesCase{"CardBothOffline", Link::bothOffline, false, true},
                                           CodesCase{"AccountsBothOnlineAtOnce", Link::bothOnline, true, false},
                                           CodesCase{"AccountsCardOneOffline", Link::secondOffline, true, true},
                                           CodesCase{"AccountsBothOffline", Link::bothOffline, true, false}),
                         [](const ::testing::TestParamInfo<CodesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesvar
