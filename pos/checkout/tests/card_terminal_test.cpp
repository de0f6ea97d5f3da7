/*
 * Checks card charging from the settings to the result the cashier sees. The first tests send
 * charges over the loopback to a fake terminal and compare the request it received with the
 * exchange handed back. The settings test checks which kind of terminal is chosen and with which
 * limits. The mada tests replace the network with a channel object and check that its answers and
 * failures end in the same result type, so both routes can be judged by approved, code and
 * message.
 */
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pos/checkout/card_terminal.h"
#include "pos/checkout/tests/fake_card_terminal.h"

namespace tesvar {
namespace {

using testing::FakeCardTerminal;
using Scenario = FakeCardTerminal::Scenario;

// One charge against the fake terminal with a 1-second answer limit; waits on the answer itself.
TerminalExchange chargeOnce(quint16 port, Halalas amount, TerminalProtocol protocol = {}) {
    CardTerminalClient client;
    client.host = "127.0.0.1";
    client.port = port;
    client.protocol = protocol;
    client.replyTimeout = std::chrono::seconds(1);
    // Empty until the callback runs, so the wait below can tell an unanswered charge from one that
    // was answered with a refusal.
    std::optional<TerminalExchange> got;
    int calls = 0;
    // The currency goes in as "sar" while the recorded requests read "SAR", so these charges also
    // cover its normalization.
    sendTerminalSale(client, "sar", amount, [&](TerminalExchange e) {
        ++calls;
        got = std::move(e);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 60000));
    // Later outcomes (the close after the answer) are ignored.
    QCoreApplication::processEvents();
    // Exactly one outcome per charge: a second callback would report the same payment twice.
    EXPECT_EQ(calls, 1);
    // Without an answer the caller gets a default exchange and fails on its own checks, not on
    // reading an empty optional.
    return got.value_or(TerminalExchange{});
}

TEST(CardTerminalClient, TheFakeTerminalsRepliesBecomeResults) {
    struct Case {
        Scenario scenario;
        bool approved;
        std::string code, shown;  // shown: the cashier's text of a result that is not approved
    };
    // A reply counts once its line feed arrives, however it is split and with a blank line before
    // it or not; a line cut off before the line feed is treated as a connection closed early. An
    // array is valid JSON but not an object, so it ends as PARSE just like garbage.
    const std::vector<Case> cases{
        {Scenario::approved, true, "00", ""},
        {Scenario::chunked, true, "00", ""},
        {Scenario::crlf, true, "00", ""},
        {Scenario::blankFirst, true, "00", ""},
        {Scenario::declined51, false, "51", "رُفضت البطاقة: رصيد غير كافٍ (51)"},
        {Scenario::array, false, "PARSE", "رُفضت البطاقة: ردٌّ غير مفهوم من الجهاز (PARSE)"},
        {Scenario::garbage, false, "PARSE", "رُفضت البطاقة: ردٌّ غير مفهوم من الجهاز (PARSE)"},
        {Scenario::lineWithoutLf, false, "NETWORK", std::string(kTerminalClosedEarly)},
        {Scenario::closeAtOnce, false, "NETWORK", std::string(kTerminalClosedEarly)},
        {Scenario::silent, false, "NETWORK", std::string(kTerminalTimedOut)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scenario));
        FakeCardTerminal terminal(c.scenario);
        const TerminalExchange e = chargeOnce(terminal.port(), toHalalas(34.50));
        EXPECT_EQ(e.result.approved, c.approved);
        EXPECT_EQ(e.result.code, c.code);
        // True even where no reply came back. The NETWORK code alone does not tell whether the
        // terminal may have charged the card; this flag separates that from a failed connection.
        EXPECT_TRUE(e.requestSent);
        ASSERT_EQ(terminal.requests().size(), 1u);
        // 34.50 is sent as 3450 minor units. The fake records the line without its line ending.
        EXPECT_EQ(terminal.requests()[0], R"({"type":"SALE","amount":3450,"currency":"SAR"})");
        // One connection per charge, also after a failure: an automatic retry could charge the
        // card twice.
        EXPECT_EQ(terminal.connections(), 1);
        if (c.approved) {
            EXPECT_EQ(e.result.authCode, std::optional<std::string>("A1"));
            EXPECT_EQ(e.result.rrn, std::optional<std::string>("R1"));
            EXPECT_EQ(e.result.maskedPan, std::optional<std::string>("****1234"));
        } else {
            // A refusal or an unreadable reply is shown as a prefix, the reason and the code in
            // brackets, while a NETWORK result is shown as its own message without a code.
            EXPECT_EQ(cardDeclineText(e.result), c.shown);
        }
    }
}

TEST(CardTerminalClient, NothingListeningIsAConnectFailureThatSentNothing) {
    const quint16 port = FakeCardTerminal::closedPort();
    const TerminalExchange e = chargeOnce(port, 100);
    EXPECT_FALSE(e.result.approved);
    EXPECT_FALSE(e.requestSent);
    EXPECT_EQ(e.result.code, "NETWORK");
    const std::string prefix = "تعذّر الاتصال بجهاز الدفع على 127.0.0.1:" + std::to_string(port) + " — ";
    // rfind with position 0 is a starts-with test. The wording after the prefix is not fixed here;
    // the next check asks that there is some.
    EXPECT_EQ(e.result.message.rfind(prefix, 0), 0u) << e.result.message;
    EXPECT_GT(e.result.message.size(), prefix.size());
}

TEST(CardTerminalClient, AZeroAmountIsRefusedWithoutAConnection) {
    FakeCardTerminal terminal(Scenario::approved);
    // The refusal still arrives through the callback, so chargeOnce gets its one answer as usual.
    const TerminalExchange e = chargeOnce(terminal.port(), 0);
    EXPECT_EQ(e.result.message, kTerminalAmountNotPositive);
    EXPECT_FALSE(e.requestSent);
    // Gives a pending connection the chance to reach the fake before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(terminal.connections(), 0);
}

TEST(CardTerminalClient, TheVendorsMemberNamesAreTheSettings) {
    FakeCardTerminal terminal(Scenario::approved);
    const TerminalProtocol protocol =
        TerminalProtocol::fromSettings({{"terminal.key_amount", "total"}, {"terminal.amount_minor", "0"}});
    const TerminalExchange e = chargeOnce(terminal.port(), 8000, protocol);
    EXPECT_TRUE(e.result.approved);
    ASSERT_EQ(terminal.requests().size(), 1u);
    // With amount_minor at 0 the 8000 halalas go out in major units as 80.0, under the configured
    // name "total"; type and currency keep their default names.
    EXPECT_EQ(terminal.requests()[0], R"({"type":"SALE","total":80.0,"currency":"SAR"})");
}

TEST(CardTerminalSettings, TheChoiceFollowsTheSettings) {
    using Kind = TerminalChoice::Kind;
    struct Case {
        LedgerSettings settings;
        Kind kind;
        int port;
        long long timeout;  // the network reply limit, or the mada limit
        std::string currency;
    };
    const LedgerSettings on{{"terminal.enabled", "1"}, {"terminal.host", " 127.0.0.1 "}, {"terminal.port", "9100"}};
    // Copies the working network settings and overwrites the given keys, so each case differs from
    // them just by what it names.
    auto with = [&](std::initializer_list<std::pair<const std::string, std::string>> more) {
        LedgerSettings s = on;
        for (const auto& [k, v] : more) s.insert_or_assign(k, v);
        return s;
    };
    // An unreadable timeout falls back to 90 seconds, while a port of "abc" or "0" counts as a
    // missing address. For neoleap a setting of 90 gives 180 seconds and 300 stays 300. An unknown
    // kind such as "serial" is handled as network.
    const std::vector<Case> cases{
        {{}, Kind::off, 0, 90, "SAR"},
        {with({{"terminal.enabled", "0"}}), Kind::off, 0, 90, "SAR"},
        {on, Kind::network, 9100, 90, "SAR"},
        {with({{"terminal.host", "  "}}), Kind::missingAddress, 0, 90, "SAR"},
        {with({{"terminal.port", "abc"}}), Kind::missingAddress, 0, 90, "SAR"},
        {with({{"terminal.port", "0"}}), Kind::missingAddress, 0, 90, "SAR"},
        {with({{"terminal.timeout_sec", "abc"}}), Kind::network, 9100, 90, "SAR"},
        {with({{"terminal.timeout_sec", "30"}, {"company.currency", "usd "}}), Kind::network, 9100, 30, "USD"},
        {with({{"company.currency", "ريال"}}), Kind::network, 9100, 90, "SAR"},
        {with({{"terminal.kind", "neoleap"}, {"terminal.timeout_sec", "90"}}), Kind::neoleap, 0, 180, "SAR"},
        {with({{"terminal.kind", "neoleap"}, {"terminal.timeout_sec", "300"}}), Kind::neoleap, 0, 300, "SAR"},
        {with({{"terminal.kind", "serial"}}), Kind::network, 9100, 90, "SAR"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const TerminalChoice choice = cardTerminalChoice(c.settings);
        EXPECT_EQ(choice.kind, c.kind);
        // The port, timeout and currency columns are compared for network cases; in the off and
        // missingAddress rows they are just filler.
        if (c.kind == Kind::network) {
            EXPECT_EQ(choice.client.host, "127.0.0.1");
            EXPECT_EQ(choice.client.port, c.port);
            EXPECT_EQ(choice.client.replyTimeout, std::chrono::seconds(c.timeout));
            // The connect limit stays at 5 seconds whatever terminal.timeout_sec says, as the case
            // with 30 shows.
            EXPECT_EQ(choice.client.connectTimeout, std::chrono::seconds(5));
            EXPECT_EQ(choice.currency, c.currency);
        }
        if (c.kind == Kind::neoleap) EXPECT_EQ(choice.madaTimeout, std::chrono::seconds(c.timeout));
    }
}

// ---- The mada application ----

struct FakeMadaChannel : MadaChannel {
    // Set by the test before a charge; sale() returns a copy, so the same outcome answers repeated
    // calls until it is replaced.
    MadaCallOutcome outcome;
    std::vector<std::pair<std::int64_t, std::string>> calls;
    std::chrono::seconds lastTimeout{0};
    MadaCallOutcome sale(std::int64_t amount, const std::string& orderNo, std::chrono::seconds timeout) override {
        calls.emplace_back(amount, orderNo);
        lastTimeout = timeout;
        return outcome;
    }
};

TEST(MadaApp, TheAnswerMapBecomesAResult) {
    using Map = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Map answer;
        bool approved;
        std::string code, message;
        std::optional<std::string> rrn, auth, pan;
    };
    // The card number here has blanks and its own masking; the results below reduce it to
    // "****1234".
    const std::string data51 = R"({"madaTransactionResult":{"StatusCode":"51","CardNo":"5123 45** **** 1234"}})";
    const std::string data00 = R"({"madaTransactionResult":{"StatusCode":"00","ApprovalCode":"778899"},"ReferenceNo":"RR5"})";
    // The map's own responseCode outranks the StatusCode inside JSON_DATA: 00 beside a nested 51
    // is approved. Without it the nested code decides. JSON that is broken or nested 100000 deep
    // is passed over and the map's other entries still count. A blank authCode gives way to
    // AuthorizationCode, and "12 3" has too few digits for a masked number.
    const std::vector<Case> cases{
        {{}, false, "NETWORK", std::string(kMadaNoResult), {}, {}, {}},
        {{{"responseCode", "00"}, {"JSON_DATA", data51}}, true, "00", "تمّت الموافقة", {}, {}, "****1234"},
        {{{"JSON_DATA", data00}}, true, "00", "تمّت الموافقة", "RR5", "778899", {}},
        {{{"JSON_DATA", data51}, {"message", " رصيد "}}, false, "51", "رصيد", {}, {}, "****1234"},
        {{{"responseCode", " 05 "}, {"JSON_DATA", "not json"}, {"RRN", "X9"}}, false, "05", "رُفضت العملية", "X9", {}, {}},
        {{{"responseCode", "05"}, {"JSON_DATA", std::string(100000, '[') + std::string(100000, ']')}}, false, "05",
         "رُفضت العملية", {}, {}, {}},
        {{{"responseCode", "00"}, {"PAN", "12 3"}}, true, "00", "تمّت الموافقة", {}, {}, {}},
        {{{"responseCode", "00"}, {"maskedPan", "1234"}, {"authCode", " "}, {"AuthorizationCode", "Z1"}}, true, "00",
         "تمّت الموافقة", {}, "Z1", "****1234"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const CardTerminalResult r = parseMadaResult(c.answer);
        EXPECT_EQ(r.approved, c.approved);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        // These three are optionals: an absent value must be nullopt, which differs from an empty
        // string.
        EXPECT_EQ(r.rrn, c.rrn);
        EXPECT_EQ(r.authCode, c.auth);
        EXPECT_EQ(r.maskedPan, c.pan);
    }
}

TEST(MadaApp, TheChannelsFailuresAndTheMissingHandler) {
    FakeMadaChannel channel;
    channel.outcome.kind = MadaCallOutcome::Kind::answer;
    channel.outcome.answer = {{"responseCode", "00"}};
    // The clock is passed in so that the order number can be predicted: 1700000000123 becomes
    // "TSV1700000000123".
    const TerminalExchange ok = chargeCardOnMadaApp(channel, std::chrono::seconds(180), toHalalas(34.5), [] {
        return std::int64_t{1700000000123};
    });
    EXPECT_TRUE(ok.result.approved);
    ASSERT_EQ(channel.calls.size(), 1u);
    EXPECT_EQ(channel.calls[0], (std::pair<std::int64_t, std::string>{3450, "TSV1700000000123"}));
    EXPECT_EQ(channel.lastTimeout, std::chrono::seconds(180));

    struct Case {
        MadaCallOutcome::Kind kind;
        std::string error;
        std::string_view message;
    };
    // Both platformError cases differ just in the error text: "BUSY" has its own message, "E1"
    // gets the general one. All four failures carry the code NETWORK.
    for (const Case& c : std::vector<Case>{{MadaCallOutcome::Kind::timedOut, "", kMadaTimedOut},
                                           {MadaCallOutcome::Kind::platformError, "BUSY", kMadaBusy},
                                           {MadaCallOutcome::Kind::platformError, "E1", kMadaOpenFailed},
                                           {MadaCallOutcome::Kind::noHandler, "", kMadaNoHandler}}) {
        channel.outcome = {c.kind, {}, c.error};
        const TerminalExchange e = chargeCardOnMadaApp(channel, std::chrono::seconds(180), 100);
        EXPECT_FALSE(e.result.approved);
        EXPECT_EQ(e.result.code, "NETWORK");
        EXPECT_EQ(e.result.message, c.message);
    }
    // The only channel this program has: no handler, whatever is charged.
    UnavailableMadaChannel none;
    EXPECT_EQ(chargeCardOnMadaApp(none, std::chrono::seconds(180), 100).result.message, kMadaNoHandler);
    // The amount is checked before the channel is asked, otherwise this would be the
    // missing-handler message again.
    EXPECT_EQ(chargeCardOnMadaApp(none, std::chrono::seconds(180), 0).result.message, kTerminalAmountNotPositive);
    // Through the settings the neoleap kind charges over that channel.
    auto terminal = cardTerminalFromSettings({{"terminal.enabled", "1"}, {"terminal.kind", "neoleap"}});
    ASSERT_TRUE(terminal);
    std::optional<TerminalExchange> got;
    terminal->charge(100, [&](TerminalExchange e) { got = std::move(e); });
    // No event loop runs in between: on this path charge() calls back before it returns.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->result.message, kMadaNoHandler);
}

}  // namespace
}  // namespace tesvar
