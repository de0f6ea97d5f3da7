// Clearance and reporting against the fake gateway on 127.0.0.1: the request as the authority reads it,
// the status each answer gives the row, a 303 reported once, the cleared text kept, a time-out and a
// refused connection marked "failed", a failing local write after acceptance retried.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/net/http_client.h"
#include "database/testing/forwarding_gateway.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

// Passes everything to the file and fails the first n answer writes of zatca_docs.
class FailingAnswerWrites : public testing::ForwardingGateway {
public:
    // A count of 0 fails nothing and leaves a plain pass-through to the inner gateway.
    FailingAnswerWrites(std::shared_ptr<DataGateway> inner, int failures)
        : ForwardingGateway(std::move(inner)), failures_(failures) {}
    // rfind with position 0 is a prefix test, so a statement must begin with exactly this text to
    // be failed. If the service words its answer update differently, nothing is injected and the
    // retry test no longer tests a retry.
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        if (sql.rfind("UPDATE zatca_docs SET status = ?", 0) == 0 && failures_ > 0) {
            // Counted down before the throw, so the failures end by themselves: with 2, the first
            // two matching writes throw and the third reaches the file.
            --failures_;
            throw DbException("injected failure");
        }
        return ForwardingGateway::execute(sql, args);
    }

private:
    int failures_;
};

// Members are built in the order they stand here: the certificate must come before the gateway,
// whose initializer reads its PEM. The services hold plain pointers to the store, the locks and
// the HTTP client, so these belong to the fixture and outlive each service made in a test.
struct Submission : ::testing::Test {
    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    TestCertificate certificate = issueCertificate();
    FakeGateway gateway{certificate.pem, "production-secret"};
    CurlHttpClient http;

    // Links the company file to the same certificate the fake gateway was given, which is what
    // lets credentialsMatch be true. It runs in the constructor body, when file, store and
    // certificate exist.
    Submission() { writeCredentialRow(*file.db(), store, linkedRow(certificate), true); }
    // Builds a new service on each call, so what must last between two calls lives in the file,
    // the store or the locks. Without a gateway argument the service works on the fixture's own
    // file; tests pass a wrapped one to inject failures, or a short limit to force a time-out.
    ZatcaService service(std::shared_ptr<DataGateway> db = nullptr, std::chrono::milliseconds limit = std::chrono::seconds(40)) {
        return ZatcaService(db ? db : file.db(), phaseTwoSettings(),
                            {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = gateway.baseUrl(),
                             .sendLimit = limit});
    }
    // Reads the row afresh, so a test sees what was written and not what the service returned. The
    // row must exist, as front() is taken without a check: call it after a generation or a
    // submission.
    Row doc(std::int64_t id) { return file.db()->query("SELECT * FROM zatca_docs WHERE invoice_id = ?", {id}).front(); }
};

TEST_F(Submission, EachAnswerGivesTheRowItsStatus) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool ok;
        const char* status;
    };
    const Case cases[] = {
        {"200", {200, R"({"reportingStatus":"REPORTED"})"}, true, "accepted"},
        {"202 with warnings", {202, R"({"validationResults":{"warningMessages":[{"code":"W","message":"m"}]}})"}, true,
         "reported_with_warnings"},
        {"400 with nested errors", {400, R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"x"}]}})"},
         false, "rejected"},
        {"409 already submitted", {409, R"({"errorMessages":[{"message":"Invoice was already submitted"}]})"}, true,
         "accepted"},
        {"401", {401, ""}, false, "failed"},
        {"429", {429, ""}, false, "failed"},
        {"500 without body", {500, ""}, false, "failed"},
        {"503 with body", {503, "Service Unavailable"}, false, "failed"},
    };
    // Each case takes a new sale, so no status or answer of an earlier case can be mistaken for
    // this one's. The document is not generated beforehand: the submission does it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = file.addSale();
        gateway.script({c.reply});
        const ZatcaSubmitResult result = service().submitZatcaDocument(id);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.code, std::to_string(c.reply.status));
        const Row row = doc(id);
        EXPECT_EQ(row.text("status"), c.status);
        EXPECT_EQ(row.text("response_code"), std::to_string(c.reply.status));
        // The stored body equals the reply to the letter because none of these replies holds a
        // cleared invoice, exceeds the stored length or has invalid bytes, the things that storing
        // changes.
        EXPECT_EQ(row.text("response_body"), c.reply.body);
        EXPECT_FALSE(row.text("submitted_at").empty());
    }
    // Every request as the authority reads it: reporting of a simplified invoice, the right credentials,
    // the hash of the text sent.
    for (const FakeGatewayRequest& r : gateway.requests()) {
        EXPECT_EQ(r.path, "/e-invoicing/core/invoices/reporting/single");
        EXPECT_TRUE(r.credentialsMatch);
        EXPECT_TRUE(r.hashMatches);
        EXPECT_TRUE(r.signatureVerifies);
        EXPECT_TRUE(r.qrMatches);
        EXPECT_EQ(r.acceptVersion, "V2");
        EXPECT_EQ(r.clearanceStatus, "");
        // ordered_json keeps the members as they were sent. The plain json type sorts its keys,
        // which would give invoice, invoiceHash, uuid whatever the order in the request.
        const auto body = nlohmann::ordered_json::parse(r.body);
        std::vector<std::string> keys;
        for (const auto& [key, value] : body.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"invoiceHash", "uuid", "invoice"}));
    }
}

// The counterpart of the checks above: it shows that the fake's flags can turn false, without
// which their being true would prove nothing.
TEST_F(Submission, TheFakeCatchesADocumentWhoseHashIsNotItsOwn) {
    const std::int64_t a = file.addSale(), b = file.addSale();
    service().generateZatcaDocument(a);
    service().generateZatcaDocument(b);
    // The first placeholder is the source and the second the target: document a gets the hash of
    // document b, well formed but of another text.
    file.db()->execute("UPDATE zatca_docs SET invoice_hash = (SELECT invoice_hash FROM zatca_docs WHERE invoice_id = ?) "
                       "WHERE invoice_id = ?", {b, a});
    // The stored row is sent as it stands. Were the document generated anew here, the altered hash
    // would be replaced and the three flags would stay true.
    service().submitZatcaDocument(a);
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_FALSE(gateway.requests()[0].hashMatches);
    EXPECT_FALSE(gateway.requests()[0].signatureVerifies);
    EXPECT_FALSE(gateway.requests()[0].qrMatches);
}

TEST_F(Submission, AClearedTextWithADocumentTypeIsNotKeptAndTheInvoiceStaysAccepted) {
    const std::string hostile = "<!DOCTYPE Invoice [<!ENTITY a \"AQID\">]><Invoice>&a;</Invoice>";
    // A sale to a buyer with a tax number goes to clearance, the path whose answer carries a
    // cleared text. A simplified sale would be reported and would not reach this case.
    const std::int64_t a = file.addSaleTo("300000000000003", true);
    gateway.script({{200, R"({"clearanceStatus":"CLEARED","clearedInvoice":")" + encodeBase64(hostile) + "\"}"}});
    // The status follows the authority's answer alone. The cleared text is judged apart from it,
    // so refusing that text leaves the column null without turning an accepted invoice into a
    // failed one.
    EXPECT_TRUE(service().submitZatcaDocument(a).ok);
    EXPECT_EQ(doc(a).text("status"), "accepted");
    EXPECT_TRUE(doc(a)["cleared_xml"].isNull());
}

TEST_F(Submission, ClearanceKeepsTheClearedTextAndA303IsReportedOnce) {
    const std::string cleared = "<Invoice>cleared</Invoice>";
    const std::int64_t a = file.addSaleTo("300000000000003", true);
    gateway.script({{200, R"({"clearanceStatus":"CLEARED","clearedInvoice":")" + encodeBase64(cleared) + "\"}"}});
    const ZatcaSubmitResult result = service().submitZatcaDocument(a);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(doc(a).text("cleared_xml"), cleared);
    // The cleared invoice is cut out of the stored answer, since its decoded text already stands
    // in cleared_xml.
    EXPECT_EQ(doc(a).text("response_body"), R"({"clearanceStatus":"CLEARED"})");
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_EQ(gateway.requests()[0].path, "/e-invoicing/core/invoices/clearance/single");
    EXPECT_EQ(gateway.requests()[0].clearanceStatus, "1");

    const std::int64_t b = file.addSaleTo("300000000000003", true);
    // The replies are used in order: the clearance request gets the 303, and the reporting request
    // that follows from it gets the 200. One call to submitZatcaDocument makes both requests.
    gateway.script({{303, ""}, {200, R"({"reportingStatus":"REPORTED"})"}});
    EXPECT_EQ(service().submitZatcaDocument(b).status, "accepted");
    const auto requests = gateway.requests();
    // One request for the first sale and two for the second, so index 1 is the clearance attempt
    // and index 2 its reporting.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/e-invoicing/core/invoices/reporting/single");
    EXPECT_EQ(requests[2].body, requests[1].body) << "the same document";
}

TEST_F(Submission, NoAnswerMarksTheRowFailedWithTheErrorAndKeepsTheEarlierAnswer) {
    const std::int64_t id = file.addSale();
    // A real answer first, so that the row has a response code which the later time-out could
    // wrongly clear.
    gateway.script({{500, ""}});
    service().submitZatcaDocument(id);
    // A held reply is kept back until release(), so the 300 ms limit below runs out before the 200
    // is seen. The release comes after the submission has returned and frees the gateway for the
    // rest of the test.
    gateway.script({{200, "{}", /*hold=*/true}});
    const ZatcaSubmitResult slow = service(nullptr, std::chrono::milliseconds(300)).submitZatcaDocument(id);
    gateway.release();
    EXPECT_EQ(slow.status, "failed");
    // No answer means no code in the result, while the row keeps 500 from before. The response
    // body, in contrast, is replaced by the text of the error.
    EXPECT_FALSE(slow.code.has_value());
    EXPECT_EQ(doc(id).text("status"), "failed");
    EXPECT_EQ(doc(id).text("response_code"), "500") << "the earlier answer's code stays";
    EXPECT_NE(doc(id).text("response_body").find("انتهت مهلة"), std::string::npos);

    // Nothing listens on the port of a gateway that is gone.
    std::string deadBase;
    {
        // The gateway lives just long enough to be given a port. The URL is copied out before the
        // block ends, and after that a connection to it is refused.
        FakeGateway gone(certificate.pem, "production-secret");
        deadBase = gone.baseUrl();
    }
    ZatcaService s(file.db(), phaseTwoSettings(),
                   {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = deadBase});
    const ZatcaSubmitResult refused = s.submitZatcaDocument(id);
    EXPECT_EQ(refused.status, "failed");
    EXPECT_NE(doc(id).text("response_body").find("تعذّر الاتصال"), std::string::npos);
}

TEST_F(Submission, AFailingWriteAfterAcceptanceIsRetriedNeverFailed) {
    const std::int64_t id = file.addSale();
    // Generated through the plain gateway first, so the wrapped one meets just the statements of
    // the submission itself.
    service().generateZatcaDocument(id);
    gateway.script({{200, "{}"}});
    auto flaky = std::make_shared<FailingAnswerWrites>(file.db(), 2);
    const ZatcaSubmitResult result = service(flaky).submitZatcaDocument(id);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(doc(id).text("status"), "accepted");
    // The retry repeats the local write and not the request: two writes fail, the third stores the
    // status, and the authority has still received the invoice once.
    EXPECT_EQ(gateway.requests().size(), 1u);
}

TEST_F(Submission, ReadinessAndAComplianceCertificateAloneSendNothing) {
    const std::int64_t id = file.addSale();
    file.db()->execute("UPDATE zatca_certs SET production_cert = ''");
    // The certificate was emptied by direct SQL, so the credentials generation is raised by hand,
    // after the update, for the next service to work from the changed row.
    bumpCredentialsGeneration();
    const ZatcaSubmitResult result = service().submitZatcaDocument(id);
    EXPECT_EQ(result.status, "no_production_cert");
    // The document is still generated and waits as ready; just the sending is withheld.
    EXPECT_EQ(doc(id).text("status"), "ready");
    EXPECT_TRUE(gateway.requests().empty());

    struct Case {
        const char* key;
        const char* value;
        const char* message;
    };
    // The first number has 13 digits once its dashes are left out, the second has more than 15, so
    // both sides of the length are covered. The production certificate is still empty here, yet
    // the answer is not_ready: readiness is checked before the certificate.
    const Case cases[] = {
        {"zatca.tax_number", "3999-9999-0000-3", "الرقم الضريبي (15 رقماً) غير مكتمل في الإعدادات"},
        {"zatca.tax_number", "39999999990000333", "الرقم الضريبي (15 رقماً) غير مكتمل في الإعدادات"},
        {"zatca.street", "", "العنوان الوطني ناقص في إعدادات الهيئة: الشارع"},
    };
    for (const Case& c : cases) {
        SettingsMap settings = phaseTwoSettings();
        settings[c.key] = c.value;
        ZatcaService s(file.db(), settings, {.secretStore = &store, .chainLocks = &locks, .http = &http,
                                             .baseUrl = gateway.baseUrl()});
        const ZatcaSubmitResult r = s.submitZatcaDocument(id);
        EXPECT_EQ(r.status, "not_ready");
        EXPECT_EQ(r.message, c.message);
    }
    // One field is absent and the other present but empty. Both count as missing, and the message
    // names them together, street before city.
    SettingsMap twoMissing = phaseTwoSettings();
    twoMissing.erase("zatca.street");
    twoMissing["zatca.city"] = "";
    ZatcaService s(file.db(), twoMissing, {.secretStore = &store, .chainLocks = &locks});
    EXPECT_EQ(s.checkZatcaReadiness().message, "العنوان الوطني ناقص في إعدادات الهيئة: الشارع، المدينة");
    SettingsMap dashes = phaseTwoSettings();
    // Dashes do not count: without them this is 15 digits, so the check passes.
    dashes["zatca.tax_number"] = "399-999-999-900-003";
    EXPECT_TRUE(ZatcaService(file.db(), dashes, {.secretStore = &store, .chainLocks = &locks}).checkZatcaReadiness().ok);
}

TEST_F(Submission, ASecondSubmissionWhileOneRunsSendsNothing) {
    const std::int64_t id = file.addSale();
    service().generateZatcaDocument(id);
    gateway.script({{200, "{}", /*hold=*/true}});
    ZatcaSubmitResult first;
    // The thread writes to first by reference, so first is declared before it and read after
    // join().
    std::thread running([&] { first = service().submitZatcaOnce(id); });
    // Waits until the first request has reached the gateway, which proves that the submission is
    // under way. Without this the second call could come first and be sent itself.
    gateway.waitForRequests(1);
    // Made by another service object than the first, so the set of running ids has to be held
    // outside the services. It returns while the first is still held by the gateway.
    const ZatcaSubmitResult second = service().submitZatcaOnce(id);
    EXPECT_EQ(second.status, "in_flight");
    EXPECT_EQ(second.message, "إرسال هذه الفاتورة جارٍ الآن");
    // Another invoice is not held up by it.
    const std::int64_t other = file.addSale();
    gateway.release();
    running.join();
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(service().submitZatcaOnce(other).ok);
    EXPECT_TRUE(service().submitZatcaOnce(id).ok) << "the id leaves the set when its submission ends";
    // The first submission, the other invoice and the repeat of the first one; the attempt made in
    // between added none.
    EXPECT_EQ(gateway.requests().size(), 3u);
}

TEST_F(Submission, ADeviceSendsOnlyItsOwnInvoices) {
    struct Case {
        const char* name;
        std::string issuedBy;  // invoices.device
        std::optional<std::string> egs;  // none: no document yet
        bool ofThisDevice;
    };
    // An existing document decides by its chain, whatever device issued the invoice. The issuing
    // device counts when there is no document yet, and an empty value on either side is accepted
    // as this device's.
    const Case cases[] = {
        {"issued here, no document", kDeviceA, std::nullopt, true},
        {"issued without a device, no document", "", std::nullopt, true},
        {"issued by another device, no document", kDeviceB, std::nullopt, false},
        {"a document of another device's chain", kDeviceA, std::string(kDeviceB), false},
        {"a document of this chain", kDeviceB, std::string(kDeviceA), true},
        {"a document bound to no chain", kDeviceB, std::string(""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t id = file.addSale(1, c.issuedBy);
        // An empty egs is stored as NULL, which is how a document bound to no chain looks; without
        // a value no row is written at all.
        if (c.egs)
            file.db()->execute("INSERT INTO zatca_docs (invoice_id, uuid, status, egs) VALUES (?, 'u', 'ready', ?)",
                               {id, c.egs->empty() ? Value() : Value(*c.egs)});
        EXPECT_EQ(service().isInvoiceOfThisDevice(id), c.ofThisDevice);
        if (!c.ofThisDevice) {
            // The gateway's list grows over the whole test, so the count is compared with the one
            // just before the call and not with zero.
            const std::size_t before = gateway.requests().size();
            EXPECT_EQ(service().submitZatcaOnce(id).status, "other_device");
            EXPECT_EQ(gateway.requests().size(), before);
        }
    }
    // Without a device code every invoice is this device's.
    SettingsMap noCode = phaseTwoSettings("");
    const std::int64_t foreign = file.addSale(1, kDeviceB);
    EXPECT_TRUE(ZatcaService(file.db(), noCode, {.secretStore = &store, .chainLocks = &locks}).isInvoiceOfThisDevice(foreign));
}

// A socket on 127.0.0.1 that answers one connection with raw bytes after reading the request's head (none:
// closes without a word), as a broken gateway or a middlebox would.
class RawPeer {
public:
    // The zeroed address leaves the port at 0, so the system picks a free one and getsockname
    // reads it back. The socket listens before the thread starts, so a client may connect as soon
    // as the constructor returns.
    explicit RawPeer(std::string answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            std::string head;
            char buffer[4096];
            // Reads up to the blank line that ends the request's head, which may arrive in several
            // pieces. A closed connection or an error ends the loop too.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const auto n = ::recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            // MSG_NOSIGNAL turns a write to a connection the client has closed into an error
            // return; otherwise SIGPIPE would end the whole test program.
            if (!answer_.empty()) ::send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::close(peer);
        });
    }
    ~RawPeer() {
        // The thread still uses the listener, so it is joined before the socket is closed. It ends
        // after serving one connection, so each peer must be called once or this waits on accept.
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/e-invoicing/core/invoices/reporting/single"; }

private:
    std::string answer_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpClientErrors, EachFailureTellsItsKind) {
    CurlHttpClient http;
    {
        RawPeer dropped("");
        try {
            http.send({.url = dropped.url(), .body = "{}"});
            FAIL() << "an answer from a dropped connection";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.kind(), HttpErrorKind::connection) << e.what();
        }
    }
    {
        // No Content-Length is given, so the body runs until the peer closes. It closes right
        // after the head, which makes a valid answer with an empty body and not a connection
        // error.
        RawPeer bare("HTTP/1.1 503 Service Unavailable\r\n\r\n");
        const HttpResponse r = http.send({.url = bare.url(), .body = "{}"});
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.body, "");
    }
}

TEST(GatewayUrl, OnlyHttpsOrThisMachine) {
    EXPECT_TRUE(isAllowedGatewayUrl("https://gw.example/e-invoicing/core"));
    EXPECT_TRUE(isAllowedGatewayUrl("http://127.0.0.1:8080/x"));
    EXPECT_FALSE(isAllowedGatewayUrl("http://gw.example/x"));
    EXPECT_FALSE(isAllowedGatewayUrl("http://127.0.0.1.evil.example/x"));
    EXPECT_FALSE(isAllowedGatewayUrl("ftp://127.0.0.1/x"));
    CurlHttpClient http;
    try {
        // The client applies the rule by itself, whoever calls it. The kind refusedUrl sets this
        // apart from a connection that was tried and failed.
        http.send({.url = "http://gw.example/x"});
        FAIL();
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpErrorKind::refusedUrl);
    }
}

}  // namespace
}  // namespace tesvar
