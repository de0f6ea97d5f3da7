// The exchanges with NPHIES over real TLS on loopback: a fake platform (client certificate required) and a
// fake intermediary (key header required), each request checked by the bundle rules. Then how replies move
// claims and prior authorisations, only from the status they answer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"
#include "health/insurance/nphies/claims_state.h"
#include "health/insurance/nphies/insurance_outbox.h"
#include "health/insurance/nphies/prior_auths_state.h"
#include "health/insurance/nphies/nphies_gateway.h"
#include "health/insurance/nphies/nphies_request_check.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/prior_auth_replies.h"
#include "health/insurance/nphies/visit_insurance.h"
#include "health/insurance/nphies/testing/fake_nphies.h"
#include "health/insurance/nphies/tests/nphies_test_support.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::FakeNphies;
using testing::FakeNphiesFailure;

// One value is used both to lock the generated key and, through the environment map, to open it.
// The case with a wrong password overrides the map and leaves the key as it is.
constexpr const char* kPassword = "s3cret-pass";

// One insured patient with a queued claim (total 100, VAT 15) and a sent prior authorisation, on a payer
// reached through NPHIES.
struct Exchange {
    // Members are destroyed in reverse order, so the company goes before the folder and the folder
    // before the time zone. In the tests the fake is declared after this struct and so stops while
    // its folder still exists.
    testing::ScopedTimeZone zone{"Asia/Riyadh"};
    testing::TempFolder folder;
    testing::HealthCompany company;
    std::int64_t payer = 0, coverage = 0, patient = 0, claim = 0, priorAuth = 0;

    Exchange() {
        company.setNow("2024-05-17 12:00:00");
        // The base address has no closing slash here, while the other fixture has one. References
        // to the claim are expected as this address, a slash and then Claim/cl- with the row id.
        for (const auto& [k, v] : std::map<std::string, std::string>{{"nphies.provider_id", "10000"},
                                                                     {"nphies.provider_name", "Dar Al Shifa Clinic"},
                                                                     {"nphies.base_url", "https://dar-alshifa.example/fhir"},
                                                                     {"nphies.practice_code", "08.00"}})
            company.setSetting(k, v);
        DataGateway& db = company.db();
        // The gateway column decides how the payer is reached: eligibilityCheckerFor and the
        // visit's senders choose by it, and some tests switch it to manual half way through.
        payer = db.execute("INSERT INTO payers (code, name, name_en, nphies_id, gateway) VALUES ('B1', 'بوبا العربية', "
                           "'Bupa Arabia', '7000001', 'nphies')");
        const std::int64_t policy = company.addPolicy(payer, "P-100");
        const std::int64_t klass = company.addClass(policy, {.name = "Gold"});
        patient = db.execute(
            "INSERT INTO patients (file_no, name, name_en, id_type, id_no, gender, birth_date) VALUES "
            "('F-1', 'أحمد علي سالم', 'Ahmad Ali Saleh', 'iqama', '2123456789', 'male', '1985-03-02')");
        coverage = db.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, policy_id, class_id, member_no, start_date, expiry_date) "
            "VALUES (?, ?, ?, ?, 'M-3001', '2024-01-01', '2024-12-31')",
            {patient, payer, policy, klass});
        // The claim starts queued, which is a status that both sending and replies may move. Its
        // full amount is total plus VAT, 100 + 15 = 115, and this is what an approval without an
        // amount is expected to give.
        claim = db.execute(
            "INSERT INTO claims (claim_no, claim_type, patient_id, coverage_id, payer_id, status, total, vat, created_at) "
            "VALUES ('CL-1', 'pharmacy', ?, ?, ?, 'queued', 100, 15, '2024-05-16T18:00:00.000')",
            {patient, coverage, payer});
        // The two items are alike except for seq, so a reply's amounts can reach the right one by
        // that number alone. Each is 50 with 7.5 VAT, which adds up to the claim's 100 and 15.
        for (int seq : {1, 2})
            db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, "
                       "payer_share, vat, patient_share) VALUES (?, ?, 'sfda', '0412-220-03', 'Amoxicillin', 1, 50, 50, 50, "
                       "7.5, 0)",
                       {claim, seq});
        // The drug's registration number and the GTIN the medication code system names it by.
        db.execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (1, '0412-220-03', '06285101000249')");
        const std::int64_t mri = db.execute(
            "INSERT INTO service_catalog (code, name, std_system, std_code, price) VALUES ('MRI', 'MRI knee', 'sbs', "
            "'90901-00-00', 1800)");
        // The status is already sent, so a reply can be applied without sending first. The 1800
        // requested is what an approval without an amount is expected to record.
        priorAuth = db.execute(
            "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, justification, total_requested) VALUES "
            "('PA-8', ?, ?, 'sent', 'Knee pain', 1800)",
            {patient, coverage});
        // The quantity of 2 leaves room for a partial approval by quantity, such as 1 of 2, as
        // well as by amount.
        db.execute("INSERT INTO prior_auth_items (prior_auth_id, service_id, qty, amount) VALUES (?, ?, 2, 1800)", {priorAuth, mri});
    }

    // The files are written to the struct's temporary folder. One test calls the maker directly
    // with another name to get a second, unrelated set beside these.
    testing::FacilityCertificates facility() { return testing::makeFacilityCertificates(folder.path(), kPassword); }

    // The connection is described in the company's settings and not in the options, so a test can
    // change certificate or address between two calls by writing the settings again.
    void pointAt(const FakeNphies& fake, const testing::FacilityCertificates& certs) {
        company.setSetting("nphies.endpoint", fake.url());
        company.setSetting("nphies.cert_path", certs.certFile);
        company.setSetting("nphies.key_path", certs.keyFile);
    }

    // Generous limits, so that a loaded machine never turns a slow answer into a time-out; the stall cases
    // shorten the wait without a byte, which a fake that never answers always reaches.
    NphiesExchangeOptions options(const FakeNphies& fake, EnvironmentMap environment = {{kNphiesKeyPasswordVariable, kPassword}},
                                  std::chrono::seconds stall = std::chrono::seconds(60)) {
        // The defaults suit a direct connection: the fake's authority is trusted and the
        // environment holds the key's password. Passing another map replaces the whole
        // environment, so the intermediary cases run without that password.
        NphiesExchangeOptions o;
        o.transport.caFile = fake.caFile();
        o.transport.connectTimeout = std::chrono::milliseconds(60000);
        // The stall limit is the wait without a byte arriving. Only this one is shortened by a
        // test, to one second, while the connect limit stays at 60 seconds and the total at 120.
        o.transport.stallTimeout = stall;
        o.transport.totalTimeout = std::chrono::milliseconds(120000);
        o.environment = std::move(environment);
        // The random source is the counting one, so ids inside the requests do not vary between
        // runs.
        o.random = testing::countingBytes();
        return o;
    }

    NphiesService service(NphiesExchangeOptions o, bool intermediary = false,
                          std::optional<std::set<std::string>> rights = std::nullopt) {
        // Rights left out and an empty set of rights are different things: the first uses the
        // context's default, the second is a user who may do nothing. Passing empty options suits
        // tests that apply a reply directly and do not connect.
        return NphiesService(company.context(std::move(rights)), intermediary, std::move(o));
    }
    // The card is read from the store on each call, so it shows changes made by SQL. The optional
    // is dereferenced without a test, which holds as long as the fixture's coverage row exists.
    PatientCoverage card() { return *InsuranceStore(company.context()).getPatientCoverageById(coverage); }

    // Each log row becomes direction, message type and status with spaces between. A request's row
    // has an empty status, so its text ends in a space, as in "out eligibility-request ", and
    // expected values must keep it.
    std::vector<std::string> logRows() {
        std::vector<std::string> out;
        for (const Row& r : company.db().query("SELECT direction, message_type, status FROM nphies_messages ORDER BY id"))
            out.push_back(r.text("direction") + " " + r.text("message_type") + " " + r.text("status"));
        return out;
    }
    // The columns text goes straight into the SELECT, so a caller can pass expressions as well as
    // names. Values are joined by a bar, and whole amounts keep a decimal, so 115 reads as 115.0.
    std::string claimText(const std::string& columns) {
        const Row r = company.db().query("SELECT " + columns + " FROM claims WHERE id = ?", {claim}).front();
        std::string out;
        for (std::size_t i = 0; i < r.values().size(); ++i) out += (i ? "|" : "") + r.values()[i].toText();
        return out;
    }
    // The same reading for the prior authorisation. Callers wrap columns that may be NULL in
    // IFNULL where they compare several values at once, and one of them puts a subquery for the
    // item in the list.
    std::string authText(const std::string& columns) {
        const Row r = company.db().query("SELECT " + columns + " FROM prior_auths WHERE id = ?", {priorAuth}).front();
        std::string out;
        for (std::size_t i = 0; i < r.values().size(); ++i) out += (i ? "|" : "") + r.values()[i].toText();
        return out;
    }
};

// The Arabic text of the NphiesException the run raises.
std::string refusalOf(const std::function<void()>& run) {
    // This gives the bare message of the error, without the prefix and detail that failureText
    // returns. An exception of another type passes through and fails the test.
    try {
        run();
    } catch (const NphiesException& e) {
        return e.message();
    }
    return "no error";
}

std::string failureText(const std::function<void()>& run) {
    // This gives the full text a user would see: the prefix, the message and, where there is one,
    // the detail in brackets, for example (401). Other exceptions are marked "other: ", so they
    // cannot match an expected text by chance.
    try {
        run();
    } catch (const NphiesException& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

TEST(NphiesTransport, DirectPostCarriesTheCertificateAndExactHeaders) {
    Exchange x;
    const auto certs = x.facility();
    // The fake is started first because pointAt needs its address. It is given the facility's
    // certificates so that it can demand them from the client.
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setEligibility(true, "Member is eligible");

    const GatewayOutcome out = x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17");
    // The outcome's note is the payer's own text from the reply, passed on as it came.
    EXPECT_EQ(out, (GatewayOutcome{"eligible", "Member is eligible"}));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests.front();
    // The fake records what it finds wrong with a request instead of failing the test itself. The
    // list has to be looked at here, or a bad request could pass unseen.
    EXPECT_TRUE(r.problems.empty()) << (r.problems.empty() ? "" : r.problems.front());
    EXPECT_EQ(r.event, "eligibility-request");
    EXPECT_EQ(r.header("Content-Type"), "application/fhir+json");
    EXPECT_EQ(r.header("accept"), "application/fhir+json");
    // The count matters as well as the value, since a client library may add an Accept header of
    // its own next to ours.
    EXPECT_EQ(r.headerCount("accept"), 1);
    EXPECT_EQ(r.headerCount("Expect"), 0);
    EXPECT_EQ(r.body.find('\n'), std::string::npos) << "compact JSON";
    // Parsing the body and writing it again must give the same bytes, so the body is in the
    // serialiser's own compact form with nothing added around it.
    EXPECT_EQ(FhirJson::parse(r.body).dump(), r.body);
    // Two rows are written for one exchange, the request first. Only the reply has a status, and
    // its HTTP status is kept in a column of its own.
    EXPECT_EQ(x.logRows(), (std::vector<std::string>{"out eligibility-request ", "in eligibility-response complete"}));
    EXPECT_EQ(queryInt(x.company.db(), "SELECT http_status FROM nphies_messages WHERE direction = 'in'"), 200);
}

TEST(NphiesTransport, EligibilityOutcomes) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // An absent inforce value counts as not eligible, the same as false. A reply Bundle is read
    // even when it arrives with HTTP 500, so the content decides, and a fatal error in it gives
    // the outcome "error" and no exception.
    struct Case {
        std::optional<bool> inforce;
        FakeNphiesFailure failure;
        GatewayOutcome expected;
    } cases[] = {
        {false, FakeNphiesFailure::none, {"not_eligible", ""}},
        {std::nullopt, FakeNphiesFailure::none, {"not_eligible", ""}},
        {true, FakeNphiesFailure::bundleWith500, {"eligible", ""}},
        {true, FakeNphiesFailure::fatalError, {"error", "GE-00005 Unable to resolve a reference"}},
    };
    for (const Case& c : cases) {
        // Failure and eligibility are set anew for each case on the same fake. No text is given
        // for the payer's answer, which is why the notes expected above are empty.
        fake.setEligibility(c.inforce);
        fake.setFailure(c.failure);
        EXPECT_EQ(x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17"), c.expected);
    }
}

// Answers that are no reply Bundle: the error names them; only the "out" row (and, for a Bundle that cannot
// be read, the raw "in" row) stays.
TEST(NphiesTransport, BrokenAnswersFailWithTheirText) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The logRows number is what one call adds, not the total. It is 2 only where the body was
    // JSON but its entry is not a list; in the other cases no Bundle was obtained, so the
    // request's row stands alone.
    struct Case {
        FakeNphiesFailure failure;
        std::string expectedStart;
        std::size_t logRows;
    } cases[] = {
        {FakeNphiesFailure::empty200, "نفيس: ردّ فارغ (200)", 1},
        {FakeNphiesFailure::html502, "نفيس: <html><head><title>502 Bad Gateway", 1},
        {FakeNphiesFailure::invalidUtf8, "نفيس: {\"resourceType\":\"Bundle\",\"type\":\"message\",\"id\":\"\xEF\xBF\xBD(", 1},
        {FakeNphiesFailure::entryNotList, "نفيس: ردّ غير مقروء", 2},
        {FakeNphiesFailure::cutMidBody, "نفيس: لا اتصال — ", 1},
        {FakeNphiesFailure::oversized, "نفيس: ردّ أكبر من الحد المسموح (8 MiB)", 1},
        {FakeNphiesFailure::stall, "نفيس: انتهت مهلة الاتصال", 1},
    };
    // The fixture is shared by the cases, so the log grows from one to the next. Each case is
    // measured by the difference from this count.
    std::size_t rowsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedStart);
        fake.setFailure(c.failure);
        // The one-second limit is for the stalled answer alone. Used for the others, it could turn
        // a slow machine into a time-out and hide the error under test.
        const auto stall = std::chrono::seconds(c.failure == FakeNphiesFailure::stall ? 1 : 60);
        const std::string text = failureText([&] {
            x.service(x.options(fake, {{kNphiesKeyPasswordVariable, kPassword}}, stall)).checkEligibility(x.card(), "2024-05-17");
        });
        // Calling rfind with position 0 tests whether the text starts with the expected part. The
        // rest is left open, as it may come from the network library or the body.
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
        const std::size_t rows = x.logRows().size();
        EXPECT_EQ(rows - rowsBefore, c.logRows);
        rowsBefore = rows;
    }
    fake.setFailure(FakeNphiesFailure::html502);
    // The start of the text was checked in the table; this looks for the HTTP status, which
    // follows the quoted page.
    EXPECT_NE(failureText([&] { x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17"); }).find("(502)"),
              std::string::npos);

    // 1 000 characters: the first 300 with the status.
    fake.setFailure(FakeNphiesFailure::longText);
    try {
        x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17");
        ADD_FAILURE() << "no error";
    } catch (const NphiesException& e) {
        // The limit is on the message alone. The status is kept apart as the detail, so a long
        // answer cannot push it out.
        EXPECT_EQ(e.message(), std::string(300, 'x'));
        EXPECT_EQ(e.detail(), "400");
    }
}

TEST(NphiesTransport, CertificateTrustAndAddressAreChecked) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);

    // The password is wrong but the address and files are right, so the failure comes from loading
    // the key. One log row is already there, which shows the request is logged before the
    // credentials are loaded.
    const std::string wrongPassword = failureText([&] {
        x.service(x.options(fake, {{kNphiesKeyPasswordVariable, "wrong"}})).checkEligibility(x.card(), "2024-05-17");
    });
    EXPECT_EQ(wrongPassword.rfind("نفيس: تعذّر تحميل شهادة المنشأة — ", 0), 0u) << wrongPassword;
    EXPECT_EQ(x.logRows().size(), 1u) << "the out row stays";

    // A certificate the platform's authority never signed: the handshake fails, nothing is read.
    const auto foreign = testing::makeFacilityCertificates(x.folder.path(), kPassword, "foreign");
    // Only the client's certificate and key are changed; the client still trusts the fake. The
    // refusal therefore comes from the server's side of the handshake, and the fake records no
    // request.
    x.pointAt(fake, foreign);
    const std::string refused = failureText([&] { x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17"); });
    // Only the prefix is compared. What follows comes from the TLS layer, and its wording depends
    // on the moment at which the connection breaks.
    EXPECT_EQ(refused.rfind("نفيس: ", 0), 0u) << refused;
    EXPECT_TRUE(fake.requests().empty());

    // A server certificate the client does not trust.
    x.pointAt(fake, certs);
    NphiesExchangeOptions untrusting = x.options(fake);
    // The facility's authority takes the place of the fake's, so the server's certificate does not
    // lead to a trusted root. The client must stop before sending the body with the patient's
    // data.
    untrusting.transport.caFile = certs.caFile;
    EXPECT_EQ(failureText([&] { x.service(untrusting).checkEligibility(x.card(), "2024-05-17"); }).rfind("نفيس: ", 0), 0u);
    EXPECT_TRUE(fake.requests().empty());

    // Plain http never leaves, even to this machine.
    x.company.setSetting("nphies.endpoint", "http://127.0.0.1:1/");
    // The text is compared in full, because this refusal is our own and does not depend on a
    // network library. The address is checked before a connection is tried; otherwise the closed
    // port would give the text of the next case.
    EXPECT_EQ(failureText([&] { x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17"); }),
              "نفيس: عنوان نفيس يجب أن يكون https");

    // Nobody listening.
    x.company.setSetting("nphies.endpoint", "https://127.0.0.1:1/");
    // The scheme is right this time, so the attempt is made and fails to connect. It must give the
    // "no connection" text and not a time-out.
    const std::string none = failureText([&] { x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17"); });
    EXPECT_EQ(none.rfind("نفيس: لا اتصال — ", 0), 0u) << none;
    EXPECT_TRUE(fake.requests().empty());
}

TEST(NphiesTransport, KeyFileReadableByOthersOrALinkIsASettingsProblem) {
    Exchange x;
    const auto certs = x.facility();
    // The settings are built from a plain map, so this test needs no database rows and no server.
    // The endpoint is a placeholder, since directSetupProblems is asked about the setup and no
    // call is made.
    NphiesSettingsMap values{{"nphies.endpoint", "https://nphies.example/"}, {"nphies.provider_id", "1"},
                             {"nphies.cert_path", certs.certFile}, {"nphies.key_path", certs.keyFile}};
    // The files as generated must be without problems. This shows that the problem found next is
    // caused by the changed mode.
    EXPECT_TRUE(NphiesSettings(values).directSetupProblems().empty());
    ::chmod(certs.keyFile.c_str(), 0640);
    // Mode 0640 lets the group read the private key, and that alone is enough to be reported.
    EXPECT_EQ(NphiesSettings(values).directSetupProblems(), std::vector<std::string>{kNphiesKeyFileExposed});
    ::chmod(certs.keyFile.c_str(), 0600);
    // The mode was put back to 0600 first, so the link is the single thing out of order. The file
    // it points to would be accepted under its own name.
    const std::string link = (x.folder.path() / "key-link.pem").string();
    std::filesystem::create_symlink(certs.keyFile, link);
    values["nphies.key_path"] = link;
    EXPECT_EQ(NphiesSettings(values).directSetupProblems(), std::vector<std::string>{kNphiesKeyFileExposed});
    // Loading through the link is refused as well.
    EXPECT_THROW(loadFacilityCredentials(certs.certFile, link, kPassword), NphiesException);
}

TEST(NphiesTransport, IntermediaryNeedsItsHeader) {
    Exchange x;
    // No certificates are passed, since the intermediary knows its client by the header. The last
    // two arguments are the header name and the key the fake asks for.
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::intermediary, {}, "x-api-key", "k-123");
    // The spaces around the address are deliberate: it has to be trimmed before use, or the
    // request could not reach the fake.
    x.company.setSetting("intermediary.endpoint", " " + fake.url() + " ");
    // The setting is a template. The {key} part is replaced by the value from the environment, so
    // the key itself is not stored in the settings table.
    x.company.setSetting("intermediary.auth_header", "x-api-key: {key}");
    fake.setEligibility(true);

    // The flag true selects the intermediary. The same call without it would look for
    // nphies.endpoint, which this test does not set.
    EXPECT_EQ(x.service(x.options(fake, {{kIntermediaryKeyVariable, "k-123"}}), true).checkEligibility(x.card(), "2024-05-17").status,
              "eligible");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0].header("x-api-key"), "k-123");

    // Only the key's value is wrong. The fake's answer is passed on with its status, 401, in
    // brackets.
    const std::string refused = failureText(
        [&] { x.service(x.options(fake, {{kIntermediaryKeyVariable, "other"}}), true).checkEligibility(x.card(), "2024-05-17"); });
    EXPECT_EQ(refused, "نفيس: Unauthorized: missing or wrong API key (401)");

    fake.setFailure(FakeNphiesFailure::stall);
    // A time-out at the intermediary has wording of its own, so the user can tell which of the two
    // connections did not answer.
    EXPECT_EQ(failureText([&] {
                  x.service(x.options(fake, {{kIntermediaryKeyVariable, "k-123"}}, std::chrono::seconds(1)), true)
                      .checkEligibility(x.card(), "2024-05-17");
              }),
              "نفيس: انتهت مهلة الاتصال بالوسيط");
}

TEST(NphiesGateways, ChoiceByPayerAndManualOutcomes) {
    Exchange x;
    // The names are matched exactly, so "Nphies" with a capital and an empty value both fall to
    // manual. An intermediary is a way to the same platform and reports the kind nphies.
    struct Case {
        const char* gateway;
        const char* kind;
    } cases[] = {{"manual", "manual"}, {"nphies", "nphies"}, {"intermediary", "nphies"}, {"Nphies", "manual"}, {"", "manual"}};
    for (const Case& c : cases) {
        Payer payer;
        payer.gateway = c.gateway;
        EXPECT_EQ(eligibilityCheckerFor(x.company.context(), payer)->gatewayKind(), c.kind) << c.gateway;
    }
    // The manual gateway does not send anything, but it does move the records: the claim becomes
    // submitted, stamped with the fixture's local noon.
    ManualGateway manual(x.company.context());
    EXPECT_EQ(manual.sendClaim(x.claim), (GatewayOutcome{"submitted", kManualClaimNote}));
    EXPECT_EQ(x.claimText("status, submitted_at"), "submitted|2024-05-17T12:00:00.000");
    EXPECT_EQ(manual.checkEligibility(x.card(), "2024-05-17"), (GatewayOutcome{"manual", kManualEligibilityNote}));
    // The card ends on 2024-12-31, so a check for the day after is refused from the card's own
    // dates. Inside the period the manual answer only says that the check is done by hand.
    EXPECT_EQ(manual.checkEligibility(x.card(), "2025-01-01"), (GatewayOutcome{"not_eligible", kCardNotValidNote}));
    // The fixture's authorisation is already sent, so it is put back to draft to make the change
    // to sent visible.
    x.company.db().execute("UPDATE prior_auths SET status = 'draft'");
    EXPECT_EQ(manual.sendPriorAuthorization(x.priorAuth), (GatewayOutcome{"sent", kManualPriorAuthNote}));
    EXPECT_EQ(x.authText("status"), "sent");
    // Four operations give four rows: one claim, two eligibility checks and one prior
    // authorisation.
    EXPECT_EQ(x.logRows().size(), 4u);

    // The rights are tested by the operation itself.
    ManualGateway plain(x.company.context(std::set<std::string>{}));
    // The set of rights is empty, so both operations must be refused by a business rule. The
    // service is tried with empty options as well: the right is tested before an address or
    // certificate is needed.
    EXPECT_THROW(plain.sendPriorAuthorization(x.priorAuth), BusinessRuleError);
    EXPECT_THROW(plain.checkEligibility(x.card(), "2024-05-17"), BusinessRuleError);
    EXPECT_THROW(x.service({}, false, std::set<std::string>{}).sendPriorAuthorization(x.priorAuth), BusinessRuleError);
    EXPECT_THROW(x.service({}, false, std::set<std::string>{}).checkEligibility(x.card(), "2024-05-17"), BusinessRuleError);
    EXPECT_EQ(x.logRows().size(), 4u) << "a refused operation logs nothing";
}

TEST(NphiesGateways, ClaimSentAndAppliedThroughTheFake) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The amounts have more decimals than money has: 40.25 + 40.206 = 80.456. The claim must show
    // 80.46 and the second item 40.21, each rounded to two decimals.
    fake.setClaimResponse({.items = {{1, 40.25}, {2, 40.206}}});
    // The Bundle for viewing is the one that would be sent: nothing leaves, nothing is logged.
    testing::expectMeetsRules(x.service(x.options(fake)).buildClaimMessageForView(x.claim));
    // Viewing must leave the log and the fake untouched, and this is checked before the send,
    // while both are still empty.
    EXPECT_TRUE(x.logRows().empty());
    EXPECT_TRUE(fake.requests().empty());
    const GatewayOutcome out = x.service(x.options(fake)).sendClaim(x.claim);
    EXPECT_EQ(out.status, "accepted");
    EXPECT_EQ(x.claimText("status, approved_total, payer_ref"), "accepted|80.46|PAYER-1");
    // The inner SELECT puts the items in order of seq before they are joined. Without it the order
    // of the text would be left to the database.
    EXPECT_EQ(x.company.db().query("SELECT group_concat(approved_amount || ':' || adjudication, ',') AS a FROM "
                                   "(SELECT * FROM claim_items WHERE claim_id = ? ORDER BY seq)",
                                   {x.claim})
                  .front()
                  .text("a"),
              "40.25:approved,40.21:approved");
    EXPECT_TRUE(fake.requests().front().problems.empty());
    EXPECT_EQ(x.logRows(), (std::vector<std::string>{"out claim-request ", "in claim-response complete"}));

    // The same claim again: the platform calls it a duplicate, and the decided claim stays decided.
    fake.setDuplicateDetection(true);
    // The claim was accepted by the first send, so it is put back to queued to make it sendable
    // again. The result of this second send is not looked at; the amounts are checked after the
    // third.
    x.company.db().execute("UPDATE claims SET status = 'queued' WHERE id = ?", {x.claim});
    x.service(x.options(fake)).sendClaim(x.claim);
    x.company.db().execute("UPDATE claims SET status = 'paid' WHERE id = ?", {x.claim});
    // Now the claim is paid, and a reply must not move it. The outcome is "late" and the total
    // stays at 80.46.
    const GatewayOutcome duplicate = x.service(x.options(fake)).sendClaim(x.claim);
    EXPECT_EQ(duplicate, (GatewayOutcome{"late", kNphiesLateReply}));
    EXPECT_EQ(x.claimText("status, approved_total"), "paid|80.46");
    // Three sends with a request and a reply each make six rows, so a reply that changes nothing
    // is still logged.
    EXPECT_EQ(x.logRows().size(), 6u) << "the late reply stays in the log";
}

NphiesOutcome decided(std::optional<std::string> adjudication, std::optional<double> benefit = std::nullopt) {
    // The helper builds an outcome the platform has finished with. An absent adjudication and an
    // empty one differ: std::nullopt means no decision was given, while the claim table expects ""
    // to be read as a rejection.
    NphiesOutcome o;
    o.outcome = "complete";
    o.adjudicationOutcome = std::move(adjudication);
    o.benefitTotal = benefit;
    return o;
}

TEST(NphiesReplies, ClaimReplyTable) {
    // One outcome is an error by its response code, with a text. The other is queued although it
    // also names an approval, and queued must win.
    NphiesOutcome error;
    error.responseCode = "fatal-error";
    error.errors = {"GE-1 Bad"};
    NphiesOutcome queued = decided("approved");
    queued.outcome = "queued";
    // Each row gives the status a reply finds, the reply, the outcome returned and the claim
    // afterwards. An approval without an amount gives the full 100 + 15 = 115, while a partial one
    // without an amount gives 0, since no figure can be assumed. An error puts a queued or
    // submitted claim back to draft so that it can be corrected.
    struct Case {
        const char* from;
        NphiesOutcome outcome;
        GatewayOutcome result;
        const char* after;  // status|approved_total
    } cases[] = {
        {"queued", decided("approved", 80.456), {"accepted", ""}, "accepted|80.46"},
        {"submitted", decided("approved"), {"accepted", ""}, "accepted|115.0"},
        {"queued", decided("partial"), {"partial", ""}, "partial|0.0"},
        {"queued", decided("partial", 60), {"partial", ""}, "partial|60.0"},
        {"queued", decided(""), {"rejected", ""}, "rejected|0.0"},
        {"accepted", decided("rejected"), {"rejected", ""}, "rejected|0.0"},  // a poll reply applied again
        {"queued", decided(std::nullopt), {"submitted", kClaimQueuedNote}, "submitted|0.0"},
        {"submitted", queued, {"submitted", kClaimQueuedNote}, "submitted|0.0"},
        {"queued", error, {"error", "GE-1 Bad"}, "draft|0.0"},
        {"submitted", error, {"error", "GE-1 Bad"}, "draft|0.0"},
        // Decided, paid or cancelled claims are never moved back.
        {"accepted", error, {"late", kNphiesLateReply}, "accepted|0.0"},
        {"accepted", queued, {"late", kNphiesLateReply}, "accepted|0.0"},
        {"paid", decided("approved"), {"late", kNphiesLateReply}, "paid|0.0"},
        {"cancelled", decided("approved"), {"late", kNphiesLateReply}, "cancelled|0.0"},
        {"paid", error, {"late", kNphiesLateReply}, "paid|0.0"},
    };
    // Each case has a fixture of its own, so an amount or status from one cannot leak into the
    // next. The reply is applied directly, without a server.
    for (const Case& c : cases) {
        Exchange x;
        SCOPED_TRACE(std::string(c.from) + " → " + c.result.status);
        x.company.db().execute("UPDATE claims SET status = ? WHERE id = ?", {c.from, x.claim});
        EXPECT_EQ(x.service({}).applyClaimReply(x.claim, c.outcome), c.result);
        EXPECT_EQ(x.claimText("status, approved_total"), c.after);
    }

    // A pending reply keeps the first submission time; items are matched by seq.
    Exchange x;
    // The time set here lies before the clock. If a pending reply wrote the time again, the value
    // would become the fixture's 2024-05-17 and the check would fail.
    x.company.db().execute("UPDATE claims SET status = 'submitted', submitted_at = '2024-05-01T08:00:00.000'");
    x.service({}).applyClaimReply(x.claim, queued);
    EXPECT_EQ(x.claimText("submitted_at"), "2024-05-01T08:00:00.000");
    NphiesOutcome items = decided("partial", 50);
    // The reply has an amount for item 2 and one for an item 9 that does not exist. The second is
    // passed over, and item 1, which the reply does not mention, keeps its NULL, shown as a dash.
    items.itemBenefits = {{2, 50}, {9, 1}};
    // The payer's text holds a control character, which must be removed. The angle brackets stay,
    // so the note is plain text and whatever shows it has to treat it as such.
    items.disposition = "Partly\u0007 <b>covered</b>";
    EXPECT_EQ(x.service({}).applyClaimReply(x.claim, items), (GatewayOutcome{"partial", "Partly <b>covered</b>"}));
    EXPECT_EQ(x.company.db().query("SELECT group_concat(IFNULL(approved_amount, '-'), ',') AS a FROM (SELECT * FROM "
                                   "claim_items ORDER BY seq)").front().text("a"),
              "-,50.0");
}

TEST(NphiesReplies, PriorAuthReplyTable) {
    // This error has a code but no text, so the fixed error reply must appear as the note.
    NphiesOutcome error;
    error.responseCode = "fatal-error";
    NphiesOutcome withRef = decided("approved", 1500);
    withRef.preAuthRef = "AUTH-9";
    withRef.preAuthPeriodEnd = "2024-06-16";
    NphiesOutcome identifierOnly = decided("approved");
    // The payer's identifier is used as the reference when the reply has no preAuthRef. Where both
    // are missing the reference stays empty.
    identifierOnly.identifier = "PAYER-5";
    // An approval without an amount records the 1800 requested, a partial one 0. Unlike a claim,
    // an authorisation keeps its status sent on an error. Once it is approved, partial, rejected
    // or cancelled, a reply given this way is late and changes nothing.
    struct Case {
        const char* from;
        NphiesOutcome outcome;
        GatewayOutcome result;
        const char* after;  // status|payer_ref|total_approved|expiry_date
    } cases[] = {
        {"sent", withRef, {"approved", ""}, "approved|AUTH-9|1500.0|2024-06-16"},
        {"sent", identifierOnly, {"approved", ""}, "approved|PAYER-5|1800.0|"},
        {"pending", decided("approved"), {"approved", ""}, "approved||1800.0|"},  // never an invented number
        {"draft", decided("partial"), {"partial", ""}, "partial||0.0|"},
        {"sent", decided("rejected"), {"rejected", ""}, "rejected||0.0|"},
        {"sent", decided("pended"), {"pending", kPriorAuthQueuedNote}, "pending||0.0|"},
        {"sent", error, {"error", kNphiesErrorReply}, "sent||0.0|"},
        {"approved", decided("rejected"), {"late", kNphiesLateReply}, "approved||0.0|"},
        {"rejected", decided("pended"), {"late", kNphiesLateReply}, "rejected||0.0|"},
        {"cancelled", withRef, {"late", kNphiesLateReply}, "cancelled||0.0|"},
        {"partial", error, {"late", kNphiesLateReply}, "partial||0.0|"},
    };
    for (const Case& c : cases) {
        Exchange x;
        SCOPED_TRACE(std::string(c.from) + " → " + c.result.status);
        // The update has no WHERE because the fixture holds one authorisation. The reference and
        // expiry date stay NULL until a reply gives them, hence the IFNULL in the query below.
        x.company.db().execute("UPDATE prior_auths SET status = ?", {c.from});
        EXPECT_EQ(x.service({}).applyPriorAuthReply(x.priorAuth, c.outcome), c.result);
        EXPECT_EQ(x.authText("status, IFNULL(payer_ref, ''), total_approved, IFNULL(expiry_date, '')"), c.after);
    }
}

// Reply Bundles in the shapes the platform's guide gives, each answering the request the fake was sent.
FhirJson replyHeaderFor(const FhirJson& request, const std::string& event, std::optional<std::string> answers = std::nullopt) {
    // The reply points back through response.identifier, which is the id of the request's own
    // header unless a test passes another. The last digit of fullUrl comes from the event's
    // length, 14 for claim-response and 13 for poll-response, so an inner and an outer header get
    // different addresses.
    return {{"fullUrl", "urn:uuid:5a5a5a5a-0000-4000-8000-00000000000" + std::to_string(event.size() % 10)},
            {"resource",
             {{"resourceType", "MessageHeader"},
              {"id", "5a5a5a5a-0000-4000-8000-000000000001"},
              {"eventCoding", {{"system", "http://nphies.sa/terminology/CodeSystem/ksa-message-events"}, {"code", event}}},
              {"response",
               {{"identifier", answers ? *answers : request["entry"][0]["resource"]["id"].get<std::string>()}, {"code", "ok"}}}}}};
}

// A ClaimResponse naming its request by `request` (an identifier or a reference object).
FhirJson claimResponse(const std::string& outcome, std::optional<std::string> adjudication, std::optional<double> benefit,
                       FhirJson request, FhirJson items = FhirJson::array()) {
    // Parts left out are not written at all, so a test can tell a missing decision or amount from
    // an empty one. The decision sits in an extension and the outcome in a field of its own, and
    // the two may say different things.
    FhirJson r = {{"resourceType", "ClaimResponse"}, {"id", "cr-9"}};
    if (adjudication)
        r["extension"] = FhirJson::array(
            {{{"url", "http://nphies.sa/fhir/ksa/nphies-fs/StructureDefinition/extension-adjudication-outcome"},
              {"valueCodeableConcept",
               {{"coding", FhirJson::array({{{"system", "http://nphies.sa/terminology/CodeSystem/adjudication-outcome"},
                                             {"code", *adjudication}}})}}}}});
    r["identifier"] = FhirJson::array({{{"system", "http://payer.example/claimresponse"}, {"value", "RESP-9"}}});
    r["status"] = "active";
    // The helper writes this value for prior authorisation replies too. The partial authorisation
    // case below still has to be applied, so the record is found by the identifier and not by this
    // field.
    r["use"] = "claim";
    r["request"] = std::move(request);
    r["outcome"] = outcome;
    // The approved amount is the total whose category is "benefit". The currency goes with it,
    // since an answer in another one is refused.
    if (benefit)
        r["total"] = FhirJson::array({{{"category", {{"coding", FhirJson::array({{{"code", "benefit"}}})}}},
                                       {"amount", {{"value", *benefit}, {"currency", "SAR"}}}}});
    if (!items.empty()) r["item"] = std::move(items);
    return {{"fullUrl", "http://payer.example/ClaimResponse/cr-9"}, {"resource", std::move(r)}};
}

FhirJson itemBenefit(int sequence, double amount) {
    // The sequence is the item's number in the request, counted from 1, and the amount uses the
    // same "benefit" category as the total.
    return {{"itemSequence", sequence},
            {"adjudication", FhirJson::array({{{"category", {{"coding", FhirJson::array({{{"code", "benefit"}}})}}},
                                               {"amount", {{"value", amount}, {"currency", "SAR"}}}}})}};
}

FhirJson messageBundle(FhirJson entries) {
    // Only the outer shell is made here. Callers that carry one Bundle inside another change the
    // inner id afterwards, as both would otherwise have the same one.
    return {{"resourceType", "Bundle"}, {"id", "7b7b7b7b-0000-4000-8000-000000000001"}, {"type", "message"},
            {"timestamp", "2024-05-17T09:00:05+03:00"}, {"entry", std::move(entries)}};
}

// The request is named by its business number, CL-1 or PA-8, without a reference. One case below
// covers the other way, a reference with no identifier.
FhirJson byIdentifier(const std::string& value) { return {{"type", "Claim"}, {"identifier", {{"value", value}}}}; }

TEST(NphiesReplies, RepliesReadRightOverTheWire) {
    // A case is sent in one of three ways and answered by its own function. The defaults describe
    // an untouched prior authorisation, so claim cases need not repeat them and still prove that
    // the other record did not move.
    struct Case {
        const char* name;
        const char* send;  // "claim", "poll" or "prior_auth"
        std::function<FhirJson(const FhirJson& request, const Exchange& x)> reply;
        std::string result;  // the outcome's status, the poll's count, or the refusal
        const char* claimAfter;
        const char* authAfter = "sent|0.0";
        const char* itemsAfter = "pending:-";
    } cases[] = {
        {"a poll whose Task output points to inner message Bundles", "poll",
         [](const FhirJson& request, const Exchange&) {
             // The inner header answers an id this company has not logged: the claim was not sent
             // in this case and the log holds the poll alone. The reply is still expected to be
             // applied, found by the claim's number.
             FhirJson inner = messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "claim-response", std::string("9c9c9c9c-0000-4000-8000-000000000001")),
                  claimResponse("complete", "approved", 90.0, byIdentifier("CL-1"))}));
             inner["id"] = "8d8d8d8d-0000-4000-8000-000000000001";
             // The Task only points to the answer. The reader has to follow the reference to the
             // entry with the same Bundle id and read the ClaimResponse inside it.
             FhirJson task = {{"resourceType", "Task"},
                              {"id", "t-1"},
                              {"status", "completed"},
                              {"intent", "order"},
                              {"output", FhirJson::array({{{"type", {{"text", "response"}}},
                                                           {"valueReference", {{"reference", "Bundle/8d8d8d8d-0000-4000-8000-000000000001"}}}}})}};
             return messageBundle(FhirJson::array({replyHeaderFor(request, "poll-response"),
                                                   {{"fullUrl", "http://nphies.sa/Task/t-1"}, {"resource", task}},
                                                   {{"fullUrl", "http://nphies.sa/Bundle/8d8d8d8d-0000-4000-8000-000000000001"},
                                                    {"resource", inner}}}));
         },
         "1", "accepted|90.0"},
        {"a poll reply naming the claim only by reference", "poll",
         [](const FhirJson& request, const Exchange& x) {
             // The claim is named by its address, the base address plus cl- and the row id. The id
             // is known only at run time, which is why the reply functions are given the fixture.
             return messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "poll-response"),
                  claimResponse("complete", "approved", 95.0,
                                {{"reference", "https://dar-alshifa.example/fhir/Claim/cl-" + std::to_string(x.claim)}})}));
         },
         "1", "accepted|95.0"},
        {"queued with an informational OperationOutcome stays queued", "claim",
         [](const FhirJson& request, const Exchange&) {
             // An OperationOutcome is not an error in itself. This one has the severity
             // information, so the claim must wait as submitted and not fall back to draft.
             return messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "claim-response"), claimResponse("queued", std::nullopt, std::nullopt, byIdentifier("CL-1")),
                  {{"fullUrl", "http://nphies.sa/OperationOutcome/oo-1"},
                   {"resource",
                    {{"resourceType", "OperationOutcome"},
                     {"id", "oo-1"},
                     {"issue", FhirJson::array({{{"severity", "information"}, {"code", "informational"},
                                                 {"details", {{"text", "Queued for the payer"}}}}})}}}}}));
         },
         "submitted", "submitted|0.0"},
        {"partial with a benefit and an item refused", "claim",
         [](const FhirJson& request, const Exchange&) {
             // No adjudication extension is given, so "partial" has to come from the outcome
             // field. The amounts agree, 50 + 10 = 60.
             FhirJson reply = messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "claim-response"),
                  claimResponse("partial", std::nullopt, 60.0, byIdentifier("CL-1"), FhirJson::array({itemBenefit(1, 50), itemBenefit(2, 10)}))}));
             // An error on one item explains that item's cut. It must not turn the whole reply
             // into an error, which would send the claim back to draft.
             reply["entry"][1]["resource"]["error"] = FhirJson::array(
                 {{{"itemSequence", 2}, {"code", {{"coding", FhirJson::array({{{"code", "MN-1-1"}, {"display", "Not covered"}}})}}}}});
             return reply;
         },
         "partial", "partial|60.0"},
        {"a reply naming another claim", "claim",
         [](const FhirJson& request, const Exchange&) {
             // The header answers our message but the content names CL-999. The 4000 would be easy
             // to see if it were applied to our claim by mistake.
             return messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "claim-response"), claimResponse("complete", "approved", 4000.0, byIdentifier("CL-999"))}));
         },
         kNphiesForeignReply, "queued|0.0"},
        {"a reply answering another message", "claim",
         [](const FhirJson& request, const Exchange&) {
             // This is the reverse: the claim's number is right but the header answers another
             // message. Both have to match before a reply to a direct send is applied.
             return messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "claim-response", std::string("11111111-2222-4333-8444-555555555555")),
                  claimResponse("complete", "approved", 4000.0, byIdentifier("CL-1"))}));
         },
         kNphiesForeignReply, "queued|0.0"},
        {"a partial prior authorisation records each item's amount", "prior_auth",
         [](const FhirJson& request, const Exchange&) {
             // The authorisation is approved for half, 900 of 1800, and its one item must record
             // the same amount and status. The claim beside it stays queued.
             FhirJson reply = messageBundle(FhirJson::array(
                 {replyHeaderFor(request, "priorauth-response"),
                  claimResponse("complete", "partial", 900.0, byIdentifier("PA-8"), FhirJson::array({itemBenefit(1, 900)}))}));
             reply["entry"][1]["resource"]["preAuthRef"] = "AUTH-44";
             return reply;
         },
         "partial", "queued|0.0", "partial|900.0", "partial:900.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        x.company.db().execute("UPDATE claims SET claim_no = 'CL-1'");
        // The reply function gets a const view of the fixture, so it can read ids but not change
        // the records in the middle of the exchange.
        const Exchange& view = x;
        fake.setReplyMaker([&c, &view](const FhirJson& request) { return c.reply(request, view); });
        NphiesService service = x.service(x.options(fake));
        std::string result;
        // The three results are brought to one text: the outcome's status, the number of replies
        // the poll applied, or the message of the refusal.
        try {
            if (std::string(c.send) == "poll") result = std::to_string(service.pollReplies());
            else if (std::string(c.send) == "claim") result = service.sendClaim(x.claim).status;
            else result = service.sendPriorAuthorization(x.priorAuth).status;
        } catch (const NphiesException& e) {
            result = e.message();
        }
        EXPECT_EQ(result, c.result);
        // Both records are checked in each case, so a reply applied to the wrong one is noticed as
        // well as one not applied.
        EXPECT_EQ(x.claimText("status, approved_total"), c.claimAfter);
        EXPECT_EQ(x.authText("status, total_approved"), c.authAfter);
        EXPECT_EQ(x.company.db().query("SELECT status || ':' || IFNULL(approved_amount, '-') AS s FROM prior_auth_items").front().text("s"),
                  c.itemsAfter);
        ASSERT_EQ(fake.requests().size(), 1u);
        EXPECT_TRUE(fake.requests().front().problems.empty());
        // A refused reply stays on record, marked, and nothing of it is applied.
        const std::vector<std::string> log = x.logRows();
        // A refused reply must leave the same number of rows as one that is applied. Only the
        // status of the second row tells them apart.
        ASSERT_EQ(log.size(), 2u);
        if (c.result == kNphiesForeignReply) EXPECT_EQ(log[1], "in claim-response refused");
    }
}

// A payer's late answer, carried by a poll in a message Bundle of its own, is applied only when its header
// answers the request we sent for that record, comes from the payer it went to and is addressed to us; any
// other is refused with its reason, kept in the poll's log row and never applied.
TEST(NphiesReplies, APollCarriedReplyMustAnswerOurRequest) {
    using testing::FakeCarriedHeader;
    // The header choice is the one thing that varies: matching, another message, another sender or
    // another receiver. The content of the reply would be applied if the header were right.
    struct Case {
        const char* name;
        bool priorAuth;
        FakeCarriedHeader header;
        const char* refusal;  // none: applied
        const char* after;    // claim or prior authorisation: status|approved
    } cases[] = {
        {"the claim's answer", false, FakeCarriedHeader::matching, nullptr, "accepted|90.0"},
        {"an answer to a message never sent", false, FakeCarriedHeader::otherMessage, kNphiesReplyUnknownMessage, "submitted|0.0"},
        {"an answer from another payer", false, FakeCarriedHeader::otherSender, kNphiesReplyOtherSender, "submitted|0.0"},
        {"an answer to another facility", false, FakeCarriedHeader::otherReceiver, kNphiesReplyOtherReceiver, "submitted|0.0"},
        {"the prior authorisation's answer", true, FakeCarriedHeader::matching, nullptr, "approved|900.0"},
        {"a prior authorisation's answer from another payer", true, FakeCarriedHeader::otherSender, kNphiesReplyOtherSender,
         "pending|0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        // First the request goes and the payer keeps it for later.
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        // The request has to go out first, because a carried reply is compared with what was sent
        // for the record. The queued answer leaves the claim submitted or the authorisation
        // pending, so a decision is still awaited.
        NphiesService service = x.service(x.options(fake));
        const std::string number = c.priorAuth ? "PA-8" : "CL-1";
        if (c.priorAuth) EXPECT_EQ(service.sendPriorAuthorization(x.priorAuth).status, "pending");
        else EXPECT_EQ(service.sendClaim(x.claim).status, "submitted");
        // The amounts differ by record, 900 for the authorisation and 90 for the claim. Only the
        // authorisation gets a preAuthRef, since the claim has no use for one.
        fake.queueCarriedPollReply(number, {.adjudication = "approved", .benefit = c.priorAuth ? 900.0 : 90.0,
                                            .preAuthRef = c.priorAuth ? std::optional<std::string>("AUTH-9") : std::nullopt},
                                   c.header);
        // The checked form of the poll returns what was applied and what was refused. The
        // unchecked one used further up gives the count alone.
        const NphiesPollResult result = service.pollRepliesChecked();
        EXPECT_EQ(c.priorAuth ? x.authText("status, total_approved") : x.claimText("status, approved_total"), c.after);
        const std::string pollStatus =
            x.company.db().query("SELECT status FROM nphies_messages WHERE message_type = 'poll-response'").front().text("status");
        // A refusal does not raise an error here: the poll itself is in order and one carried
        // message is not. The text names the record's number and the reason, and the poll's log
        // row is marked refused.
        if (c.refusal) {
            EXPECT_EQ(result.applied, 0);
            EXPECT_EQ(result.refused, std::vector<std::string>{pollRefusalText(number, c.refusal)});
            EXPECT_EQ(pollStatus, "refused") << "kept on record, marked";
        } else {
            EXPECT_EQ(result.applied, 1);
            EXPECT_TRUE(result.refused.empty());
            EXPECT_NE(pollStatus, "refused");
        }
        for (const auto& request : fake.requests()) EXPECT_TRUE(request.problems.empty());
    }
}

// A poll's own reply must answer this poll: one answering another message is refused whole, nothing applied.
TEST(NphiesReplies, APollReplyAnsweringAnotherMessageIsRefused) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The claim is put in a status that a decision could move. If it then stays submitted at 0.0,
    // that is due to the refusal and not to its status.
    x.company.db().execute("UPDATE claims SET status = 'submitted'");
    // The header is written out in full here with a response identifier that no request had. The
    // ClaimResponse beside it is otherwise good, with the right claim number and an approval.
    fake.setReplyMaker([](const FhirJson&) {
        return messageBundle(FhirJson::array(
            {{{"fullUrl", "urn:uuid:5a5a5a5a-0000-4000-8000-000000000001"},
              {"resource",
               {{"resourceType", "MessageHeader"},
                {"id", "5a5a5a5a-0000-4000-8000-000000000001"},
                {"eventCoding", {{"system", "http://nphies.sa/terminology/CodeSystem/ksa-message-events"}, {"code", "poll-response"}}},
                {"response", {{"identifier", "11111111-2222-4333-8444-555555555555"}, {"code", "ok"}}}}}},
             claimResponse("complete", "approved", 4000.0, byIdentifier("CL-1"))}));
    });
    std::string refusal = "not refused";
    try {
        // Here the poll as a whole is refused with an exception, unlike a poll that carries one
        // bad message among others and returns normally.
        x.service(x.options(fake)).pollRepliesChecked();
    } catch (const NphiesException& e) {
        refusal = e.message();
    }
    EXPECT_EQ(refusal, kNphiesForeignReply);
    EXPECT_EQ(x.claimText("status, approved_total"), "submitted|0.0");
    EXPECT_EQ(x.logRows(), (std::vector<std::string>{"out poll-request ", "in poll-response refused"}));
}

// The payer's decisions are applied in the order it made them, whatever order the polls bring them in: an
// older answer handed over after a newer one never replaces it, the same answer twice is applied and counted
// once, and which was kept is said.
TEST(NphiesReplies, ThePayersNewestDecisionIsKept) {
    // The two answers are told apart by the payer's own time: 10:40+03:00 is 07:40Z and
    // 10:20+03:00 is 07:20Z. The approval is the newer, so it must remain in the end whatever the
    // order of arrival.
    const testing::FakeClaimResponse approved{.adjudication = "approved", .benefit = 90.0, .created = "2024-05-17T10:40:00+03:00"};
    const testing::FakeClaimResponse partial{.outcome = "partial", .adjudication = "partial", .benefit = 60.0,
                                             .created = "2024-05-17T10:20:00+03:00"};
    // The applied list has one number for each poll. When both answers arrive together only the
    // newest is applied, so the count is 1 even with the older one first; in separate polls the
    // older is applied and then replaced, giving 1 and 1.
    struct Case {
        const char* name;
        std::vector<std::vector<testing::FakeClaimResponse>> polls;  // the carried answers of each poll, in order
        std::vector<int> applied;                                     // per poll
        const char* after;
        const char* note;  // a note the last poll must give, or none
    } cases[] = {
        {"newer first, the older in a later poll", {{approved}, {partial}}, {1, 0}, "accepted|90.0", kNphiesOlderReply},
        {"older first, the newer in a later poll", {{partial}, {approved}}, {1, 1}, "accepted|90.0", nullptr},
        {"both in one poll, newer first", {{approved, partial}}, {1}, "accepted|90.0", kNphiesOlderReply},
        {"both in one poll, older first", {{partial, approved}}, {1}, "accepted|90.0", kNphiesOlderReply},
        {"the same answer twice in one poll", {{approved, approved}}, {1}, "accepted|90.0", kNphiesRepeatedReply},
        {"the same answer in two polls", {{approved}, {approved}}, {1, 0}, "accepted|90.0", kNphiesRepeatedReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        NphiesService service = x.service(x.options(fake));
        // The claim must really be sent, because the answers a poll carries have to match a logged
        // request.
        ASSERT_EQ(service.sendClaim(x.claim).status, "submitted");
        NphiesPollResult last;
        for (std::size_t p = 0; p < c.polls.size(); ++p) {
            // Answers are queued in the order they should appear in the poll, and the poll that
            // follows collects them. Only the result of the last poll is kept for the note.
            for (const auto& answer : c.polls[p]) fake.queueCarriedPollReply("CL-1", answer);
            last = service.pollRepliesChecked();
            EXPECT_EQ(last.applied, c.applied[p]) << "poll " << p + 1;
        }
        // The decision time is stored in UTC and is the payer's. The fixture's clock stands at
        // 09:00Z, so 07:40Z cannot have come from it.
        EXPECT_EQ(x.claimText("status, approved_total, decided_at"), std::string(c.after) + "|2024-05-17T07:40:00Z");
        if (c.note) {
            // Exactly one note is expected even when both answers came in the same poll: it speaks
            // of the answer passed over and names the time of the one kept.
            ASSERT_EQ(last.notes.size(), 1u);
            EXPECT_NE(last.notes[0].find(c.note), std::string::npos) << last.notes[0];
            EXPECT_NE(last.notes[0].find("2024-05-17T07:40:00Z"), std::string::npos) << "the one kept is named";
        } else {
            EXPECT_TRUE(last.notes.empty());
        }
    }
}

// A prior authorisation keeps the payer's newest decision too, whichever poll brings which first.
TEST(NphiesReplies, APriorAuthorisationKeepsThePayersNewestDecision) {
    // The two answers have different references, so the check at the end also shows that the
    // reference and the amount come from the same decision and are not mixed.
    const testing::FakeClaimResponse approved{.adjudication = "approved", .benefit = 1800.0, .preAuthRef = "AUTH-2",
                                              .created = "2024-05-17T10:40:00+03:00"};
    const testing::FakeClaimResponse partial{.outcome = "partial", .adjudication = "partial", .benefit = 900.0,
                                             .preAuthRef = "AUTH-1", .created = "2024-05-17T10:20:00+03:00"};
    // The second poll applies 1 when it brings the newer answer and 0 when it brings the older.
    // The final record is the same in both cases.
    struct Case {
        const char* name;
        testing::FakeClaimResponse first, second;
        int appliedSecond;
    } cases[] = {
        {"the newer first", approved, partial, 0},
        {"the older first", partial, approved, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        NphiesService service = x.service(x.options(fake));
        ASSERT_EQ(service.sendPriorAuthorization(x.priorAuth).status, "pending");
        fake.queueCarriedPollReply("PA-8", c.first);
        EXPECT_EQ(service.pollRepliesChecked().applied, 1);
        fake.queueCarriedPollReply("PA-8", c.second);
        // This works although the authorisation already has a decision. The reply table above
        // expects "late" for an answer without a time; here the payer's time allows a newer one to
        // replace an older.
        EXPECT_EQ(service.pollRepliesChecked().applied, c.appliedSecond);
        EXPECT_EQ(x.authText("status, payer_ref, total_approved, decided_at"), "approved|AUTH-2|1800.0|2024-05-17T07:40:00Z");
    }
}

// A poll's own header that answers another message refuses the poll whole, the messages it carries too.
TEST(NphiesReplies, APollAnsweringAnotherMessageAppliesNothingItCarries) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
    NphiesService service = x.service(x.options(fake));
    ASSERT_EQ(service.sendClaim(x.claim).status, "submitted");
    // This is the id of the header really sent with the claim. With it the inner message is in
    // order, so the outer header is the single reason for the refusal.
    const std::string claimHeader =
        FhirJson::parse(fake.requests().back().body)["entry"][0]["resource"]["id"].get<std::string>();
    // The function is called later, when the poll goes out, and holds the id by reference. The
    // string is a local of this test and lives until after that call.
    fake.setReplyMaker([&claimHeader](const FhirJson& request) {
        FhirJson inner = messageBundle(FhirJson::array(
            {replyHeaderFor(request, "claim-response", claimHeader), claimResponse("complete", "approved", 4000.0, byIdentifier("CL-1"))}));
        inner["id"] = "8d8d8d8d-0000-4000-8000-000000000001";
        return messageBundle(FhirJson::array(
            {replyHeaderFor(request, "poll-response", std::string("11111111-2222-4333-8444-555555555555")),
             {{"fullUrl", "http://nphies.sa/Bundle/8d8d8d8d-0000-4000-8000-000000000001"}, {"resource", inner}}}));
    });
    // The check is the same as for a poll with a straight reply: the exception, the untouched
    // claim and the refused row. Reading the inner messages before testing the outer header would
    // apply 4000 to the claim.
    EXPECT_EQ(refusalOf([&] { service.pollRepliesChecked(); }), kNphiesForeignReply);
    EXPECT_EQ(x.claimText("status, approved_total"), "submitted|0.0");
    EXPECT_EQ(x.logRows().back(), "in poll-response refused");
}

// A payer's request for more information, in a poll (straight or carried) or beside a queued answer, is kept
// on its record with its text and date, shown as waiting for the user, logged as what it is and kept once.
TEST(NphiesReplies, APayersQuestionIsKeptOnItsRecord) {
    struct Case {
        const char* name;
        bool priorAuth;
        int where;  // 0: straight in a poll, 1: carried by a poll, 2: beside the answer to the request
    } cases[] = {
        {"a claim's question in a poll", false, 0},
        {"a claim's question carried by a poll", false, 1},
        {"a question beside a queued claim answer", false, 2},
        {"a prior authorisation's question carried by a poll", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        const testing::FakeInfoRequest question{.text = "Please send the operative report"};
        // This question travels with the answer to the request, so it must be set before the send.
        // The other two ways are queued afterwards and picked up by a poll.
        if (c.where == 2) fake.setReplyInfoRequest(question);
        NphiesService service = x.service(x.options(fake));
        const GatewayOutcome sent = c.priorAuth ? service.sendPriorAuthorization(x.priorAuth) : service.sendClaim(x.claim);
        const std::string number = c.priorAuth ? "PA-8" : "CL-1";
        if (c.where == 2) {
            // The outcome shows the question instead of "submitted", so the user learns at once
            // that the payer is waiting. The log row is marked with the same kind.
            EXPECT_EQ(sent.status, kNphiesInfoRequested);
            EXPECT_NE(sent.note.find("operative report"), std::string::npos);
            EXPECT_EQ(x.logRows().back(), std::string("in claim-response ") + kNphiesInfoRequestStatus);
        } else {
            // The second round queues the same question again. It is counted 0 times and adds no
            // row, but the poll's log row still says that the message was a request for
            // information.
            for (int poll = 0; poll < 2; ++poll) {  // the same question twice is kept once
                fake.queueInfoRequest(number, question, c.where == 1);
                const NphiesPollResult result = service.pollRepliesChecked();
                EXPECT_EQ(result.infoRequests, poll == 0 ? 1 : 0);
                EXPECT_TRUE(result.refused.empty());
            }
            EXPECT_EQ(x.logRows().back(), std::string("in poll-response ") + kNphiesInfoRequestStatus);
        }
        // There is no WHERE, so a question stored twice or under the wrong record would show as an
        // extra row. The requested_at value is the payer's time in UTC, and the status says that
        // the user has still to answer.
        const Rows kept = x.company.db().query("SELECT entity, entity_id, request_text, requested_at, status FROM nphies_payer_requests");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].text("entity"), c.priorAuth ? "prior_auth" : "claim");
        EXPECT_EQ(kept[0].integer("entity_id"), c.priorAuth ? x.priorAuth : x.claim);
        EXPECT_EQ(kept[0].text("request_text"), "Please send the operative report");
        EXPECT_EQ(kept[0].text("requested_at"), "2024-05-17T07:15:00Z");
        EXPECT_EQ(kept[0].text("status"), "waiting");
        // The same question is also written to the record's response note, where the date and text
        // are put together by payerQuestionNote.
        const std::string note = c.priorAuth ? x.authText("response_note") : x.claimText("response_note");
        EXPECT_EQ(note, payerQuestionNote("2024-05-17", "Please send the operative report"));
    }
}

// Nothing goes out for a cancelled claim: refused before anything is built, sent or logged.
TEST(NphiesGateways, ACancelledClaimIsNeverSent) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The status is set by SQL on a claim that is otherwise complete, so nothing but the
    // cancellation can stop it.
    x.company.db().execute("UPDATE claims SET status = 'cancelled'");
    std::string refusal = "not refused";
    try {
        x.service(x.options(fake)).sendClaim(x.claim);
    } catch (const BusinessRuleError& e) {
        refusal = e.what();
    }
    EXPECT_EQ(refusal, kNphiesCancelledClaim);
    // The fake and the log must both be empty. Since a request is logged before it goes out, the
    // empty log shows that the refusal came before that step.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(x.logRows().empty());
}

// What is approved is rounded once, the same on the claim and its items, and each item keeps its own
// decision; a partial prior authorisation keeps the quantity approved of each item.
TEST(NphiesReplies, ApprovedAmountsAndEachItemsOwnDecision) {
    Exchange x;
    NphiesService service = x.service({});
    x.company.db().execute("UPDATE claims SET status = 'submitted'");
    // The total is given with three decimals, 40.692, and so is the first item. Rounding in one
    // place gives 40.69 for both; rounding them differently would make the claim disagree with its
    // items.
    NphiesOutcome partial = decided("partial", 40.692);
    partial.itemBenefits = {{1, 40.692}, {2, 0}};
    EXPECT_EQ(service.applyClaimReply(x.claim, partial).status, "partial");
    EXPECT_EQ(x.claimText("approved_total"), "40.69");
    // In a partial claim the items are judged by amount: each was asked at 50 + 7.5 = 57.5, so
    // 40.69 is partial and 0 is rejected.
    EXPECT_EQ(x.company.db().query("SELECT group_concat(approved_amount || ':' || adjudication, ',') AS a FROM "
                                   "(SELECT * FROM claim_items WHERE claim_id = ? ORDER BY seq)", {x.claim}).front().text("a"),
              "40.69:partial,0.0:rejected");
    // Now the first item gets the full 57.5 and counts as approved although the claim is partial.
    // The second gets 0.004, which rounds to 0, and the payer's own word for that item is
    // rejected.
    NphiesOutcome whole = decided("partial", 57.5);
    whole.itemBenefits = {{1, 57.5}, {2, 0.004}};
    whole.itemOutcomes = {{2, "rejected"}};
    service.applyClaimReply(x.claim, whole);
    EXPECT_EQ(x.company.db().query("SELECT group_concat(approved_amount || ':' || adjudication, ',') AS a FROM "
                                   "(SELECT * FROM claim_items WHERE claim_id = ? ORDER BY seq)", {x.claim}).front().text("a"),
              "57.5:approved,0.0:rejected");

    NphiesOutcome auth = decided("partial", 900.0);
    auth.preAuthRef = "AUTH-1";
    auth.itemBenefits = {{1, 900.0}};
    // One of the two units asked for is approved, at 900. The approved quantity is stored beside
    // the amount, so it is not left to be worked out from the price.
    auth.itemQuantities = {{1, 1.0}};
    EXPECT_EQ(service.applyPriorAuthReply(x.priorAuth, auth).status, "partial");
    EXPECT_EQ(x.company.db().query("SELECT status || ':' || approved_qty || ':' || approved_amount AS s FROM prior_auth_items").front().text("s"),
              "partial:1.0:900.0");
}

// An amount no payer means (beyond the largest, or not a finite number) refuses the reply; nothing is stored.
TEST(NphiesReplies, AnAmountOutOfRangeRefusesTheReply) {
    // Two of the values are JSON strings and one is a number. 1e309 does not fit a double, 1e300
    // fits but is far beyond an amount of money, and the last is a large negative.
    for (const FhirJson& benefit : {FhirJson("1e309"), FhirJson(1e300), FhirJson("-1e20")}) {
        SCOPED_TRACE(benefit.dump());
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setReplyMaker([&benefit](const FhirJson& request) {
            FhirJson reply = messageBundle(FhirJson::array(
                {replyHeaderFor(request, "claim-response"), claimResponse("complete", "approved", 1.0, byIdentifier("CL-1"))}));
            // The reply is made valid first and then one value is replaced. The amount is
            // therefore the only thing that can make it unreadable.
            reply["entry"][1]["resource"]["total"][0]["amount"]["value"] = benefit;
            return reply;
        });
        x.company.db().execute("UPDATE claims SET claim_no = 'CL-1'");
        EXPECT_EQ(refusalOf([&] { x.service(x.options(fake)).sendClaim(x.claim); }), kNphiesReplyUnreadable);
        // The claim keeps its queued status as well as its 0.0, so a reply that cannot be read is
        // not treated as an error from the payer, which would have put the claim back to draft.
        EXPECT_EQ(x.claimText("status, approved_total"), "queued|0.0");
        EXPECT_EQ(x.logRows().back(), "in claim-response unreadable");
    }
    // A number literal too large for a double is refused the same way.
    EXPECT_EQ(refusalOf([] {
                  // The number is written as a bare literal in the text, so the JSON parser meets
                  // it before the amount check does. It has to end in the same refusal, without a
                  // parser's exception getting out.
                  readNphiesReply(parseNphiesReplyBody(
                      R"({"resourceType":"Bundle","entry":[{"resource":{"resourceType":"ClaimResponse","total":[{"category":)"
                      R"({"coding":[{"code":"benefit"}]},"amount":{"value":1e309}}]}}]})"));
              }),
              kNphiesReplyUnreadable);
}

// The fake exchange holds every request to the platform's rules and refuses, as the platform would, one that
// breaks them, so no test passes on a message the real exchange turns away.
TEST(NphiesGateways, TheFakeRefusesWhatThePlatformWouldRefuse) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // A pharmacy claim billing a procedure code: nothing is empty, yet no pharmacy profile takes it.
    x.company.db().execute("UPDATE claim_items SET std_system = 'sbs', std_code = '83600-00-00' WHERE seq = 2");
    // The request passes our own check, which looks for missing values, and reaches the fake. The
    // refusal therefore comes back as a reply and an outcome, not as an exception.
    const GatewayOutcome out = x.service(x.options(fake)).sendClaim(x.claim);
    EXPECT_EQ(out.status, "error");
    EXPECT_NE(out.note.find("item 2: a pharmacy item outside the medication code system"), std::string::npos) << out.note;
    ASSERT_EQ(fake.requests().size(), 1u);
    // The fake both records the problem and answers with it. Tests that expect a good request look
    // at the same list and want it empty.
    EXPECT_FALSE(fake.requests().front().problems.empty());
    // The claim is a draft again, so the item can be corrected and sent once more.
    EXPECT_EQ(x.claimText("status"), "draft");
    EXPECT_EQ(x.logRows(), (std::vector<std::string>{"out claim-request ", "in claim-response fatal-error"}));
}

// A request with a gap is refused before anything is logged or sent.
TEST(NphiesGateways, ARequestWithAGapNeverLeaves) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // Both records belong to this patient, so one missing id number has to stop the authorisation
    // and the claim alike.
    x.company.db().execute("UPDATE patients SET id_no = NULL");
    std::string refusal = "not refused";
    try {
        x.service(x.options(fake)).sendPriorAuthorization(x.priorAuth);
    } catch (const BusinessRuleError& e) {
        refusal = e.what();
    }
    // With a single gap the text is the fixed opening and that gap, with no separator after it.
    EXPECT_EQ(refusal, std::string(kRequestNotSent) + "رقم هوية المريض فارغ");
    EXPECT_THROW(x.service(x.options(fake)).sendClaim(x.claim), BusinessRuleError);
    EXPECT_TRUE(x.logRows().empty());
    EXPECT_TRUE(fake.requests().empty());
    // The statuses are those of the fixture. A refusal before sending must not move a record to
    // draft, error or submitted.
    EXPECT_EQ(x.authText("status"), "sent");
    EXPECT_EQ(x.claimText("status"), "queued");
}

// The log keeps the Bundles a record's history needs: its last sends and replies whole, older ones as rows
// without their contents; an eligibility check's Bundles for a month.
TEST(NphiesMessageLog, WhatTheLogKeeps) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    DataGateway& db = x.company.db();
    // Each send ends as accepted, so the claim is queued again before the next one. The five
    // rounds go past the number of Bundles the log keeps whole.
    for (int send = 0; send < 5; ++send) {
        db.execute("UPDATE claims SET status = 'queued' WHERE id = ?", {x.claim});
        EXPECT_EQ(x.service(x.options(fake)).sendClaim(x.claim).status, "accepted");
    }
    // The result is a row of digits, oldest first: 1 where the payload is still there and 0 where
    // it was dropped. "00111" means that five rows exist and the last three are whole.
    const auto kept = [&](const char* entity, const char* direction) {
        return db.query("SELECT group_concat(payload IS NOT NULL, '') AS k FROM (SELECT payload FROM nphies_messages WHERE "
                        "entity = ? AND direction = ? ORDER BY id)",
                        {std::string(entity), std::string(direction)})
            .front()
            .text("k");
    };
    EXPECT_EQ(kept("claim", "out"), "00111");
    EXPECT_EQ(kept("claim", "in"), "00111");
    // Dropping a payload must leave the rest of the row. The Bundle id in particular is kept, so
    // that a message can still be identified.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM nphies_messages WHERE bundle_id IS NULL"), 0) << "every row keeps its Bundle id";

    // The first check is dated back by SQL to just before the 30 days: the limit from the
    // fixture's day is 2024-04-17. The second check then does the tidying, since old payloads go
    // when a new message of the same kind is logged.
    x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17");
    db.execute("UPDATE nphies_messages SET created_at = '2024-04-16T23:59:59.000' WHERE entity = 'coverage'");
    x.service(x.options(fake)).checkEligibility(x.card(), "2024-05-17");
    EXPECT_EQ(kept("coverage", "out"), "01") << "a check older than 30 days keeps its row only";
    EXPECT_EQ(kept("coverage", "in"), "01");
    EXPECT_EQ(kept("claim", "out"), "00111") << "another record's Bundles are left as they are";
}

// The check-in asks a linked payer's exchange, records its answer for the visit, and shows an error reply
// as a failure with nothing recorded.
TEST(VisitInsurance, EligibilityAtCheckInReachesTheExchange) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    struct Case {
        std::optional<bool> inforce;
        FakeNphiesFailure failure;
        std::string outcome;  // or the refusal
    } cases[] = {
        {true, FakeNphiesFailure::none, "eligible"},
        {false, FakeNphiesFailure::none, "not_eligible"},
        {true, FakeNphiesFailure::fatalError, "GE-00005 Unable to resolve a reference"},
    };
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        fake.setEligibility(c.inforce, "Checked by the payer");
        fake.setFailure(c.failure);
        // A new state is made for each case, so the outcome shown from the previous check cannot
        // stand in for this one. The fixture has one card, and load is expected to select it.
        CheckInState checkIn(x.company.context(), Doctor{}, x.patient);
        ASSERT_TRUE(checkIn.load());
        ASSERT_EQ(checkIn.selectedCard(), x.coverage);
        // The count is taken before the check because the cases share one database, and the third
        // has to show that nothing was added to what the first two recorded.
        const std::int64_t before = queryInt(x.company.db(), "SELECT COUNT(*) FROM eligibility_checks");
        std::string outcome;
        try {
            // Asking and recording are two calls. An error reply leaves this line as an exception,
            // so recordOutcome is not reached and the catch below can expect an unchanged table.
            const EligibilityAnswer answer = checkIn.checkSelectedCard(visitEligibilityChecker(x.company.context(), x.options(fake)));
            EXPECT_EQ(answer.gateway, "nphies");
            EXPECT_EQ(answer.message, "Checked by the payer");
            checkIn.recordOutcome(answer, answer.outcome, std::nullopt);
            outcome = answer.outcome;
            EXPECT_EQ(checkIn.outcome(), answer.outcome) << "shown on the visit";
            // The newest row is read, and the gateway, outcome and payer's text are compared
            // together, so the stored answer is the one the exchange gave.
            const Row row = x.company.db().query("SELECT gateway, outcome, response_note FROM eligibility_checks ORDER BY id DESC").front();
            EXPECT_EQ(row.text("gateway") + "|" + row.text("outcome") + "|" + row.text("response_note"),
                      "nphies|" + outcome + "|Checked by the payer");
        } catch (const BusinessRuleError& e) {
            outcome = e.what();
            EXPECT_EQ(queryInt(x.company.db(), "SELECT COUNT(*) FROM eligibility_checks"), before) << "nothing recorded";
        }
        EXPECT_EQ(outcome, c.outcome);
        // The counter goes up inside the check, once for each case. The failed case counts too,
        // since its request did reach the fake.
        ASSERT_EQ(fake.requests().size(), static_cast<std::size_t>(++requests));
        EXPECT_EQ(fake.requests().back().event, "eligibility-request");
        EXPECT_TRUE(fake.requests().back().problems.empty());
    }
    // A manual payer keeps the manual way: nothing goes to the exchange.
    x.company.db().execute("UPDATE payers SET gateway = 'manual'");
    // The state is made after the payer was switched. The fake's request count must stay where the
    // loop left it, even though the checker was given working options.
    CheckInState manual(x.company.context(), Doctor{}, x.patient);
    ASSERT_TRUE(manual.load());
    EXPECT_EQ(manual.checkSelectedCard(visitEligibilityChecker(x.company.context(), x.options(fake))).outcome, "manual");
    EXPECT_EQ(fake.requests().size(), static_cast<std::size_t>(requests));
}

// A prior authorisation made from the visit goes to a linked payer's exchange at once and its reply is applied.
TEST(VisitInsurance, PriorAuthorisationFromTheVisitReachesTheExchange) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The payer's identifier is left out on purpose, so the reference stored on the authorisation
    // can only be the preAuthRef.
    fake.setClaimResponse({.adjudication = "approved", .benefit = 700, .identifier = std::nullopt, .preAuthRef = "AUTH-61"});
    DataGateway& db = x.company.db();
    // The request comes from a visit, so it needs a clinic, a licensed doctor and a diagnosis with
    // a code. Without the licence or the code it could be refused before it left.
    const std::int64_t clinic = db.execute("INSERT INTO clinics (name, specialty) VALUES ('الباطنة', 'internal')");
    const std::int64_t doctor = db.execute(
        "INSERT INTO doctors (name, name_en, clinic_id, license_no) VALUES ('د. هند', 'Dr. Hind', ?, 'SCFHS-7730')", {clinic});
    const std::int64_t visit = db.execute(
        "INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, coverage_id, visit_date, visit_type, status) VALUES "
        "('V1', ?, ?, ?, ?, '2024-05-17', 'new', 'in_progress')",
        {x.patient, doctor, clinic, x.coverage});
    db.execute("INSERT INTO visit_diagnoses (visit_id, code, display, is_primary) VALUES (?, 'M25.56', 'Knee pain', 1)", {visit});
    const std::int64_t ct = db.execute(
        "INSERT INTO service_catalog (code, name, std_system, std_code, price, needs_auth) VALUES ('CT', 'CT knee', 'sbs', "
        "'56001-00-00', 700, 1)");
    const std::int64_t order = db.execute("INSERT INTO visit_orders (visit_id, service_id, qty, unit_price) VALUES (?, ?, 1, 700)",
                                          {visit, ct});
    VisitService visits(x.company.context());
    // The list holds the lines asked for, here one order of 1 at 700. The call returns the id of
    // the new authorisation and nothing has been sent yet; that is the next step.
    const std::int64_t request = visits.createPriorAuthRequest(visit, {{order, ct, std::nullopt, 1, 700}}, "Pain for six weeks");
    const PriorAuthSendResult sent = sendVisitPriorAuthorization(x.company.context(), request, x.options(fake));
    // The flag and the message are for the user, while the row read below shows that the reply was
    // applied in the same call.
    EXPECT_TRUE(sent.sent);
    EXPECT_EQ(sent.message, "وافقت الشركة على الطلب");
    const Row row = db.query("SELECT status, payer_ref, total_approved FROM prior_auths WHERE id = ?", {request}).front();
    EXPECT_EQ(row.text("status") + "|" + row.text("payer_ref") + "|" + row.text("total_approved"), "approved|AUTH-61|700.0");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests().front().event, "priorauth-request");
    EXPECT_TRUE(fake.requests().front().problems.empty()) << fake.requests().front().problems.front();

    // An error reply leaves the request a draft and says so.
    fake.setFailure(FakeNphiesFailure::fatalError);
    // The same order is asked for again, so a second request for it is possible. Its reply is an
    // error, and the row stays a draft that can be sent later.
    const std::int64_t second = visits.createPriorAuthRequest(visit, {{order, ct, std::nullopt, 1, 700}}, std::nullopt);
    const PriorAuthSendResult refused = sendVisitPriorAuthorization(x.company.context(), second, x.options(fake));
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.message, "لم يُقبل الطلب — GE-00005 Unable to resolve a reference");
    EXPECT_EQ(db.query("SELECT status FROM prior_auths WHERE id = ?", {second}).front().text("status"), "draft");

    // A manual payer's request is marked sent, as the visit always did; nothing reaches the exchange.
    db.execute("UPDATE payers SET gateway = 'manual'");
    // The payer is read when sending, so the third request takes the manual way although the visit
    // and the options are the same. The fake's count stays at the two earlier requests.
    const std::int64_t third = visits.createPriorAuthRequest(visit, {{order, ct, std::nullopt, 1, 700}}, std::nullopt);
    const PriorAuthSendResult manual = sendVisitPriorAuthorization(x.company.context(), third, x.options(fake));
    EXPECT_EQ(manual.message, kManualPriorAuthSent);
    EXPECT_EQ(fake.requests().size(), 2u);
}

// A pharmacy prior authorisation made from the insured dispensing it belongs to reaches the exchange as a
// pharmacy request naming the drug by its GTIN.
TEST(VisitInsurance, PharmacyPriorAuthorisationFromItsDispensing) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setClaimResponse({.adjudication = "approved", .benefit = 90, .identifier = std::nullopt, .preAuthRef = "AUTH-70"});
    DataGateway& db = x.company.db();
    // Two items are dispensed and only one of them needs approval. The other has no drug_codes row
    // at all, so it must be left out without causing an error.
    const std::int64_t drug = db.execute("INSERT INTO items (code, name) VALUES ('AMX', 'Amoxicillin 500 mg')");
    const std::int64_t plain = db.execute("INSERT INTO items (code, name) VALUES ('PCM', 'Paracetamol')");
    // The fixture already has a drug_codes row with item_id 1, and the first item inserted here
    // may be given that same id. Replacing the row avoids a clash in that case.
    db.execute("INSERT OR REPLACE INTO drug_codes (item_id, sfda_code, gtin, needs_auth) VALUES (?, '0412-220-03', '06285101000249', 1)",
               {drug});
    // The catalogue row is tied to the item by item_id. That is how a dispensed drug becomes a
    // service the authorisation can name.
    db.execute("INSERT INTO service_catalog (code, name, std_system, std_code, price, vat_rate, item_id) VALUES ('SRV-AMX', "
               "'Amoxicillin 500 mg', 'sfda', '0412-220-03', 30, 0, ?)",
               {drug});
    const std::int64_t dispense = db.execute(
        "INSERT INTO pharmacy_dispenses (dispense_no, patient_id, coverage_id, dispense_date) VALUES ('D1', ?, ?, '2024-05-17')",
        {x.patient, x.coverage});
    db.execute("INSERT INTO pharmacy_dispense_lines (dispense_id, item_id, qty, unit_price, gross) VALUES (?, ?, 3, 30, 90)",
               {dispense, drug});
    db.execute("INSERT INTO pharmacy_dispense_lines (dispense_id, item_id, qty, unit_price, gross) VALUES (?, ?, 1, 5, 5)",
               {dispense, plain});

    // Quantity and amount are taken from the dispensing line, 3 at 30 making 90. The 5 for the
    // other item must not appear.
    const std::int64_t request = createDispensePriorAuthorization(x.company.context(), dispense);
    EXPECT_EQ(db.query("SELECT group_concat(qty || '×' || amount) AS q FROM prior_auth_items WHERE prior_auth_id = ?", {request})
                  .front()
                  .text("q"),
              "3.0×90.0") << "only the drug that needs approval";
    const PriorAuthSendResult sent = sendVisitPriorAuthorization(x.company.context(), request, x.options(fake));
    EXPECT_TRUE(sent.sent) << sent.message;
    ASSERT_EQ(fake.requests().size(), 1u);
    // The body that really arrived is read back, and not a message built again, so this shows what
    // the exchange was given.
    const FhirJson bundle = FhirJson::parse(fake.requests().front().body);
    const FhirJson& claim = bundle["entry"][1]["resource"];
    EXPECT_EQ(claim["meta"]["profile"][0], nphiesProfileUrl("pharmacy-priorauth"));
    EXPECT_EQ(claim["item"][0]["productOrService"]["coding"][0]["code"], "06285101000249");
    EXPECT_TRUE(fake.requests().front().problems.empty());
    EXPECT_EQ(x.company.db().query("SELECT status FROM prior_auths WHERE id = ?", {request}).front().text("status"), "approved");

    // A dispensing without a card, or with nothing that needs approval, makes no request.
    const std::int64_t cash = db.execute("INSERT INTO pharmacy_dispenses (dispense_no, patient_id, dispense_date) VALUES ('D2', ?, "
                                         "'2024-05-17')",
                                         {x.patient});
    // Without a card there is no payer to ask. The second refusal has a card, but no drug on it
    // needs approval once the marks are cleared.
    EXPECT_THROW(createDispensePriorAuthorization(x.company.context(), cash), BusinessRuleError);
    db.execute("UPDATE drug_codes SET needs_auth = 0");
    EXPECT_THROW(createDispensePriorAuthorization(x.company.context(), dispense), BusinessRuleError);
    // The two refused calls must not leave a half-made row behind, which is why the whole table is
    // counted.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM prior_auths"), 2) << "the fixture's and the one made";
}

TEST(NphiesGateways, PriorAuthorizationSentThroughTheFake) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The payer approves 1700 of the 1800 asked for and still calls it approved. The amount given
    // in the reply is stored, and the requested total is not used in its place.
    fake.setClaimResponse({.adjudication = "approved", .benefit = 1700, .identifier = std::nullopt, .preAuthRef = "AUTH-31"});
    EXPECT_EQ(x.service(x.options(fake)).sendPriorAuthorization(x.priorAuth).status, "approved");
    EXPECT_EQ(x.authText("status, payer_ref, total_approved"), "approved|AUTH-31|1700.0");
    EXPECT_EQ(x.company.db().query("SELECT status, approved_qty FROM prior_auth_items").front().text("status"), "approved");
    EXPECT_EQ(fake.requests().front().event, "priorauth-request");
    EXPECT_TRUE(fake.requests().front().problems.empty());
}

TEST(PriorAuthReplies, HandEntryRules) {
    // The reply's fields are status, amount, expiry date, note and the payer's number, in that
    // order. The last string of each case reads status, number, approved total and then the item's
    // status with its amount.
    struct Case {
        PriorAuthReply reply;
        const char* error;
        const char* after;  // status|payer_ref|total_approved|items
    } cases[] = {
        {{"approved", std::nullopt, std::nullopt, std::nullopt, "  "}, kPriorAuthNumberRequired, "sent||0.0|pending:"},
        {{"partial", 10, std::nullopt, std::nullopt, std::nullopt}, kPriorAuthNumberRequired, "sent||0.0|pending:"},
        {{"granted", std::nullopt, std::nullopt, std::nullopt, "A"}, kUnknownPriorAuthStatus, "sent||0.0|pending:"},
        {{"approved", std::nullopt, "2024-07-01", "ok", " A-1 "}, nullptr, "approved|A-1|1800.0|approved:1800.0"},
        {{"partial", 1250.5, std::nullopt, std::nullopt, "A-2"}, nullptr, "partial|A-2|1250.5|pending:"},
        {{"partial", std::nullopt, std::nullopt, std::nullopt, "A-2"}, nullptr, "partial|A-2|0.0|pending:"},
        {{"rejected", std::nullopt, std::nullopt, std::nullopt, "OLD"}, nullptr, "rejected|OLD|0.0|rejected:0.0"},
        {{"pending", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, nullptr, "pending||0.0|pending:"},
    };
    // A case without an expected error must not throw, and one with an error must leave the record
    // as it was. The last comparison runs in both situations, so a reply refused half way through
    // would show.
    for (const Case& c : cases) {
        Exchange x;
        SCOPED_TRACE(c.reply.status);
        PriorAuthorizationStore store(x.company.context());
        try {
            store.recordPriorAuthReply(x.priorAuth, c.reply);
            // This line is reached only if nothing was thrown, so a case that expected a refusal
            // fails here. The rules it covers: approved and partial need a number, and one made of
            // spaces does not count, while rejected and pending need none.
            EXPECT_EQ(c.error, nullptr);
        } catch (const BusinessRuleError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_EQ(x.authText("status, IFNULL(payer_ref, ''), total_approved, (SELECT status || ':' || "
                             "IFNULL(approved_amount, '') FROM prior_auth_items)"),
                  c.after);
    }
    Exchange x;
    // The reply is one that would be accepted from a user with the right, so the refusal is due to
    // the empty set of rights.
    EXPECT_THROW(PriorAuthorizationStore(x.company.context(std::set<std::string>{}))
                     .recordPriorAuthReply(x.priorAuth, {"rejected", std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
                 BusinessRuleError);
    EXPECT_EQ(x.authText("status"), "sent");
    // Answered meanwhile: the second hand reply is refused and changes nothing.
    PriorAuthorizationStore store(x.company.context());
    // The first answer is entered and stands. The second is refused with the same text as a late
    // reply from the exchange, so an answer by hand follows the same rule as one from a poll.
    store.recordPriorAuthReply(x.priorAuth, {"approved", std::nullopt, std::nullopt, std::nullopt, "A-1"});
    try {
        store.recordPriorAuthReply(x.priorAuth, {"rejected", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        ADD_FAILURE() << "accepted a second reply";
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), kNphiesLateReply);
    }
    EXPECT_EQ(x.authText("status, payer_ref"), "approved|A-1");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// An answer a poll brings for a request the company never sent is told and kept in the poll's log row as
// unmatched, never dropped without a word; the poll's message counts the payers' questions it kept and says
// every answer passed over, so a poll that applied nothing still says what it brought.
TEST(NphiesReplies, APollSaysWhatItBroughtBesideWhatItApplied) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
    NphiesService service = x.service(x.options(fake));
    ASSERT_EQ(service.sendClaim(x.claim).status, "submitted");
    // The number belongs to no claim of this company. The claim that was really sent is there as
    // well and must stay submitted, so the answer is not given to the nearest record.
    fake.queueCarriedPollReply("CL-2026-7777", {.adjudication = "approved", .benefit = 90.0});
    NphiesPollResult result = service.pollRepliesChecked();
    EXPECT_EQ(result.applied, 0);
    // An answer without a record goes into a list of its own, apart from the refused ones, because
    // nothing was wrong with its header as far as it could be compared. The text has the same
    // form, number and reason.
    ASSERT_EQ(result.unmatched.size(), 1u);
    EXPECT_EQ(result.unmatched[0], pollRefusalText("CL-2026-7777", kNphiesReplyNoRecord));
    EXPECT_EQ(x.logRows().back(), "in poll-response unmatched");
    EXPECT_EQ(x.claimText("status"), "submitted");
    // The summary line here holds the count alone. The answer that found no record is told in
    // result.unmatched and in the log row.
    EXPECT_EQ(nphiesPollText(result), "طُبّق 0 ردّ");

    // The outbox's poll over every gateway keeps the questions and notes of each.
    fake.queueInfoRequest("CL-1", {}, true);
    // This poll goes over the gateways of the company and joins their results, so the question has
    // to survive the joining. The summary adds the number of questions after the count of applied
    // replies.
    const NphiesPollResult all = pollAllGatewaysChecked(x.company.context(), x.options(fake));
    EXPECT_EQ(all.infoRequests, 1);
    EXPECT_EQ(nphiesPollText(all), "طُبّق 0 ردّ · أسئلة من الشركات تنتظر الردّ: 1");
}

// A payer's question waits for the user on a submitted claim's card and in the prior authorisations' list.
TEST(NphiesReplies, AWaitingQuestionShowsOnTheClaimAndThePriorAuthorisation) {
    // The same steps are run for both kinds of record, each with its own fixture, and only the
    // place where the question is shown differs.
    for (const bool priorAuth : {false, true}) {
        SCOPED_TRACE(priorAuth ? "prior authorisation" : "claim");
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        NphiesService service = x.service(x.options(fake));
        // The request is sent and left waiting, because a question is about a record that is still
        // open at the payer.
        if (priorAuth) service.sendPriorAuthorization(x.priorAuth);
        else ASSERT_EQ(service.sendClaim(x.claim).status, "submitted");
        // The question is left at the fake's defaults, whose text and date are the ones used to
        // build the expected note below.
        fake.queueInfoRequest(priorAuth ? "PA-8" : "CL-1", {}, true);
        ASSERT_EQ(service.pollRepliesChecked().infoRequests, 1);
        const std::string note = payerQuestionNote("2024-05-17", "Please send the operative report");
        if (priorAuth) {
            // The list reads the database on reload, so it is made after the poll. The flag marks
            // the entry and the subtitle holds the question itself.
            PriorAuthorizationsState list(x.company.context());
            list.reload();
            ASSERT_EQ(list.entries().size(), 1u);
            EXPECT_TRUE(list.entries()[0].waitingQuestion);
            EXPECT_NE(list.entries()[0].subtitle.find(note), std::string::npos) << list.entries()[0].subtitle;
        } else {
            const std::vector<ClaimListRow> rows = ClaimStore(x.company.context()).listClaims();
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].status, "submitted");
            // The claim's status is still submitted, so the status alone would not show that the
            // payer waits for something. The subtitle has to say that it asks for more
            // information.
            EXPECT_NE(ClaimsState::rowSubtitle(rows[0]).find("تطلب الشركة معلومات إضافية"), std::string::npos)
                << ClaimsState::rowSubtitle(rows[0]);
        }
    }
}

// An older prior-authorisation decision a later poll brings is passed over and said, as a claim's is; an
// approval above what was asked is kept as the payer sent it, and said on the record and in the poll.
TEST(NphiesReplies, APriorAuthorisationsOlderDecisionAndAnApprovalAboveTheRequestAreSaid) {
    const testing::FakeClaimResponse approved{.adjudication = "approved", .benefit = 1800.0, .preAuthRef = "AUTH-2",
                                              .created = "2024-05-17T10:40:00+03:00"};
    const testing::FakeClaimResponse older{.outcome = "partial", .adjudication = "partial", .benefit = 900.0,
                                           .preAuthRef = "AUTH-1", .created = "2024-05-17T10:20:00+03:00"};
    {
        // Each half has a fixture and a fake of its own, since the first leaves the authorisation
        // decided and the second needs it open.
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        NphiesService service = x.service(x.options(fake));
        service.sendPriorAuthorization(x.priorAuth);
        fake.queueCarriedPollReply("PA-8", approved);
        EXPECT_EQ(service.pollRepliesChecked().applied, 1);
        fake.queueCarriedPollReply("PA-8", older);
        const NphiesPollResult later = service.pollRepliesChecked();
        EXPECT_EQ(later.applied, 0);
        // The older answer is not an error and not a refusal: it is counted as 0 applied, told in
        // one note, and the record keeps the reference, amount and status of the newer one.
        ASSERT_EQ(later.notes.size(), 1u);
        EXPECT_NE(later.notes[0].find(kNphiesOlderReply), std::string::npos) << later.notes[0];
        EXPECT_EQ(x.authText("status, payer_ref, total_approved"), "approved|AUTH-2|1800.0");
    }
    {
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt});
        // The requested total is changed by SQL before sending, so the comparison is between 5000
        // approved and 4000 asked.
        x.company.db().execute("UPDATE prior_auths SET total_requested = 4000");
        NphiesService service = x.service(x.options(fake));
        service.sendPriorAuthorization(x.priorAuth);
        fake.queueCarriedPollReply("PA-8", {.adjudication = "approved", .benefit = 5000.0, .preAuthRef = "AUTH-5"});
        const NphiesPollResult result = service.pollRepliesChecked();
        EXPECT_EQ(result.applied, 1);
        const std::string above = approvedAboveAskedNote(5000, 4000);
        // The text is compared once in full to pin its format, with a thousands comma and two
        // decimals. The poll's note puts the record's number in front of it, and the record's own
        // note contains it.
        EXPECT_EQ(above, "الموافقة 5,000.00 أعلى من المطلوب 4,000.00 — راجعها مع الشركة");
        ASSERT_EQ(result.notes.size(), 1u);
        EXPECT_EQ(result.notes[0], "PA-8: " + above);
        EXPECT_NE(x.authText("response_note").find(above), std::string::npos);
        EXPECT_EQ(x.authText("status, total_approved"), "approved|5000.0");
    }
}

// A patient whose birth date is Hijri (either written form), not a Gregorian "yyyy-MM-dd", or after the day of
// the service is refused before anything is built into a request or sent: eligibility, prior authorisation and
// claim alike.
TEST(NphiesRequests, AHijriBirthDateIsRefusedBeforeSending) {
    // The first form looks like yyyy-MM-dd, so its shape alone would pass; the year 1431 is what
    // shows it to be Hijri. The last text stops at "2024-05-1" because the service dates of the
    // three requests need not be the same day.
    struct Case {
        const char* birth;
        const char* gap;
    } cases[] = {
        {"1431-09-11", "تاريخ ميلاد المريض هجري (1431-09-11) — أدخله بالميلادي في ملف المريض"},
        {"1431/09/11", "تاريخ ميلاد المريض هجري (1431/09/11) — أدخله بالميلادي في ملف المريض"},
        {"02/03/1985", "تاريخ ميلاد المريض (02/03/1985) ليس تاريخاً ميلادياً بصيغة yyyy-MM-dd — صحّحه في ملف المريض"},
        {"2024-06-01", "تاريخ ميلاد المريض (2024-06-01) بعد تاريخ الخدمة (2024-05-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birth);
        Exchange x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        x.company.db().execute("UPDATE patients SET birth_date = ?", {std::string(c.birth)});
        NphiesService service = x.service(x.options(fake));
        // The three ways of sending are run on the same fixture. None of them may change the
        // records or reach the fake, so their order does not matter.
        const std::vector<std::function<void()>> sends = {
            [&] { service.sendClaim(x.claim); },
            [&] { service.sendPriorAuthorization(x.priorAuth); },
            [&] { service.checkEligibility(x.card(), "2024-05-17"); },
        };
        for (const auto& send : sends) {
            // The text is set again for each send, so a request that goes through shows as "sent"
            // and cannot pass on the refusal of the one before.
            std::string refusal = "sent";
            try {
                send();
            } catch (const BusinessRuleError& e) {
                refusal = e.what();
            }
            // The gap is looked for inside the refusal, because the fixed opening stands in front
            // of it and other gaps may follow.
            EXPECT_NE(refusal.find(c.gap), std::string::npos) << refusal;
        }
        EXPECT_TRUE(fake.requests().empty());
    }
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// An answer in dollars to a request just sent: the claim and the prior authorisation are taken as sent and
// waiting for the decision entered by hand, nothing of the dollar amounts is stored, and the reply's log row
// says it was refused.
TEST(NphiesReplies, AnAnswerInAnotherCurrencyToARequestJustSentIsKeptAsSent) {
    Exchange x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The answer is in euros and would otherwise be applied: it has a total, a reference and one
    // item amount. Taking the figure as riyals would store a wrong sum.
    fake.setClaimResponse({.benefit = 100.0, .preAuthRef = "AUTH-8", .items = {{1, 50.0}}, .currency = "EUR"});
    NphiesService service = x.service(x.options(fake));
    const std::string refusal = std::string(kNphiesReplyOtherCurrency) + "EUR";
    const GatewayOutcome claim = service.sendClaim(x.claim);
    // This refusal is an outcome and not an exception, unlike a reply that belongs to another
    // message. The request did reach the payer, so the caller is told that it was sent and the
    // reply was not used.
    EXPECT_EQ(claim.status, kNphiesRefusedReply);
    EXPECT_EQ(claim.note, refusal);
    // The claim moves to submitted and not back to draft or queued, so it is not taken for one
    // that has still to be sent. The note gives the reason with the currency's code.
    EXPECT_EQ(x.claimText("status, approved_total, response_note"), "submitted|0.0|" + refusal);
    EXPECT_EQ(queryInt(x.company.db(), "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND approved_amount IS NOT NULL", {x.claim}), 0);
    const GatewayOutcome auth = service.sendPriorAuthorization(x.priorAuth);
    EXPECT_EQ(auth.status, kNphiesRefusedReply);
    // An authorisation waits as pending, the counterpart of the claim's submitted. Its reference
    // stays empty too, so nothing of the refused reply is kept on the record.
    EXPECT_EQ(x.authText("status, total_approved, response_note"), "pending|0.0|" + refusal);
    EXPECT_TRUE(x.authText("payer_ref").empty());
    // Both exchanges are logged in full, each reply marked refused, so the amounts the payer sent
    // can still be looked up when the decision is entered by hand.
    EXPECT_EQ(x.logRows(), (std::vector<std::string>{"out claim-request ", "in claim-response refused", "out priorauth-request ",
                                                     "in priorauth-response refused"}));
}

}  // namespace
}  // namespace tesvar
