// Generation into the device's chain: counters and previous hashes, the history of regenerated documents,
// the phase rule, signing with the certificate in use, the chain kept whole under threads and under two
// programs on one file, and the stored texts against the authority's schema and rule sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/signing/certificate_fields.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Walks the QR's tag-length-value bytes: one tag byte, one length byte, then that many value
// bytes. An entry of length 3 at offset 0 puts the next tag at offset 5. Text that is not base64
// decodes to no bytes and gives an empty set, so a test comparing tags fails on it instead of
// crashing.
std::set<int> qrTags(const std::string& qr) {
    std::set<int> tags;
    const auto bytes = decodeBase64(qr).value_or(std::vector<std::uint8_t>{});
    // The bound at + 1 keeps the length byte readable. A length that runs past the end ends the
    // walk after its tag has been counted.
    for (std::size_t at = 0; at + 1 < bytes.size(); at += bytes[at + 1] + 2u) tags.insert(bytes[at]);
    return tags;
}

// gtest builds a fresh fixture for each test, so counters start at 1 in each. Services keep
// pointers to store and locks, so a service must not outlive the fixture.
struct Generation : ::testing::Test {
    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    TestCertificate certificate = issueCertificate();

    // Services made with the defaults share one gateway and one lock set, as parts of one program
    // do. Passing both a gateway and a lock set stands for another program on the same file.
    ZatcaService service(SettingsMap settings = phaseTwoSettings(), std::shared_ptr<DataGateway> db = nullptr,
                         ZatcaChainLocks* chainLocks = nullptr) {
        return ZatcaService(db ? db : file.db(), std::move(settings),
                            {.secretStore = &store, .chainLocks = chainLocks ? chainLocks : &locks});
    }
    // Seals into the same store the services read from; a row sealed with another store's vault
    // could not be opened by them.
    void link(CredentialRow row) { writeCredentialRow(*file.db(), store, row, true); }
    void link() { link(linkedRow(certificate)); }
    // The comparison is IS because an empty device code is bound as null, and in SQL = matches no
    // null. The order by icv is what expectWholeChain and the indexes into the result rely on.
    Rows docs(const std::string& egs = kDeviceA) {
        return file.db()->query("SELECT * FROM zatca_docs WHERE egs IS ? ORDER BY icv", {egs.empty() ? Value() : Value(egs)});
    }
};

// Every ICV of the chain 1…n without gap or repeat, each previous hash the hash before it, the first the
// initial hash.
void expectWholeChain(const Rows& rows, std::size_t n) {
    // With the numbering checked below, the row count rules out gaps and repeats. ASSERT leaves
    // this helper alone; the calling test goes on.
    ASSERT_EQ(rows.size(), n);
    std::string previous = initialPreviousHash();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(valueToIntOrZero(rows[i]["icv"]), static_cast<std::int64_t>(i + 1));
        ASSERT_EQ(rows[i].text("prev_hash"), previous) << "icv " << i + 1;
        // The hash is computed again from the stored text, so a text changed after hashing fails
        // here even where the links agree with each other.
        ASSERT_EQ(rows[i].text("invoice_hash"), zatcaInvoiceHash(rows[i].text("xml"))) << "icv " << i + 1;
        previous = rows[i].text("invoice_hash");
    }
}

TEST_F(Generation, EachInvoiceTakesTheNextLinkOfItsDeviceChain) {
    link();
    ZatcaService s = service();
    const std::int64_t a = file.addSale(), b = file.addSale(), c = file.addSale();
    const ZatcaDocRow first = s.generateZatcaDocument(a);
    EXPECT_EQ(first.at("icv"), Value(1));
    EXPECT_EQ(first.at("prev_hash"), Value(initialPreviousHash()));
    EXPECT_EQ(first.at("status"), Value("ready"));
    EXPECT_EQ(first.at("egs"), Value(kDeviceA));
    EXPECT_TRUE(first.at("response_body").isNull());
    s.generateZatcaDocument(b);
    s.generateZatcaDocument(c);
    expectWholeChain(docs(), 3);
    const ZatcaChainLink last = s.lastZatcaChainLink();
    EXPECT_EQ(last.icv, 3);
    // Index 2 is the third document, as docs() sorts by counter.
    EXPECT_EQ(last.invoiceHash, docs()[2].text("invoice_hash"));
    // Another device's chain starts on its own.
    EXPECT_EQ(service(phaseTwoSettings(kDeviceB)).lastZatcaChainLink().icv, 0);
}

// Counters run a = 1, b = 2, then a again = 3. The new document replaces a's row in zatca_docs,
// and the row with counter 1 moves to zatca_doc_versions.
TEST_F(Generation, RegenerationKeepsTheEarlierVersionAndTakesTheNextCounter) {
    link();
    ZatcaService s = service();
    const std::int64_t a = file.addSale(), b = file.addSale();
    s.generateZatcaDocument(a);
    s.generateZatcaDocument(b);
    // Gives the row a status and a response that generation did not write, so the column
    // comparison below shows that these are carried into the history too.
    file.db()->execute("UPDATE zatca_docs SET status = 'rejected', response_code = '400', response_body = 'x' "
                       "WHERE invoice_id = ?", {a});
    // Must be read before the second generation, which leaves one row for the invoice with new
    // values.
    const Row before = file.db()->query("SELECT * FROM zatca_docs WHERE invoice_id = ?", {a}).front();
    const ZatcaDocRow again = s.generateZatcaDocument(a);
    EXPECT_EQ(again.at("icv"), Value(3));
    // With a's old row gone, the lowest counter left in zatca_docs is b's 2, so docs()[0] is b's
    // document.
    EXPECT_EQ(again.at("prev_hash"), Value(docs()[0].text("invoice_hash"))) << "chained to the newest document";
    EXPECT_NE(again.at("uuid"), before["uuid"]);
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_docs WHERE invoice_id = ?", {a}), 1);
    const Rows versions = file.db()->query("SELECT * FROM zatca_doc_versions");
    ASSERT_EQ(versions.size(), 1u);
    for (const char* column : {"id", "invoice_id", "uuid", "icv", "invoice_hash", "prev_hash", "xml", "qr", "status",
                               "response_code", "response_body", "egs"})
        EXPECT_EQ(versions[0][column], before[column]) << column;
    EXPECT_FALSE(versions[0].text("replaced_at").empty());
}

TEST_F(Generation, PhaseTwoWithoutADeviceCodeRefusesAndWritesNothing) {
    // The credentials are in place, so the missing device code is what causes the refusal.
    link();
    SettingsMap settings = phaseTwoSettings("");
    const std::int64_t a = file.addSale();
    try {
        service(settings).generateZatcaDocument(a);
        FAIL() << "generated without a device code";
    } catch (const ValidationError& e) {
        EXPECT_EQ(e.message(), kPhaseTwoNeedsDeviceCode);
    }
    // Counts the whole table, since docs() filters by device and would miss a row stored without
    // one.
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_docs"), 0);
}

// A seller the authority would refuse stops generation with the readiness text, before the document takes a
// counter: the next sound document still gets the next counter of an unbroken chain.
TEST_F(Generation, SellerRulesAreRefusedBeforeACounterIsUsed) {
    link();
    ZatcaService sound = service();
    sound.generateZatcaDocument(file.addSale());
    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case c : {Case{"zatca.building_no", "12"}, Case{"zatca.postal_code", "1234"}, Case{"zatca.reg_number", ""},
                         Case{"zatca.tax_number", "123"}}) {
        SettingsMap settings = phaseTwoSettings();
        settings[c.key] = c.value;
        ZatcaService s = service(settings);
        // Asked of the same service that then generates, so both messages come from the same
        // settings.
        const ZatcaReadiness readiness = s.checkZatcaReadiness();
        EXPECT_FALSE(readiness.ok) << c.key;
        try {
            s.generateZatcaDocument(file.addSale());
            // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << c.key << ": generated for a seller the authority refuses";
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.message(), readiness.message) << c.key;
        }
    }
    sound.generateZatcaDocument(file.addSale());
    // Had the four refusals each used a counter, the last document would carry 6 instead of 2.
    expectWholeChain(docs(), 2);
}

TEST_F(Generation, ThePhaseRuleDecidesSigningAndTheQrTags) {
    struct Case {
        const char* name;
        SettingsMap settings;
        bool signedText;
        std::set<int> tags;
    };
    SettingsMap phase1 = phaseTwoSettings("");
    phase1["zatca.phase"] = "phase1";
    SettingsMap olderSwitch = phaseTwoSettings();
    olderSwitch.erase("zatca.phase");
    olderSwitch["zatca.enabled"] = "1";
    SettingsMap emptyPhase = olderSwitch;
    emptyPhase["zatca.phase"] = "";
    const Case cases[] = {
        {"phase 1: no extensions, no QR reference, tags 1 to 5", phase1, false, {1, 2, 3, 4, 5}},
        {"phase 2", phaseTwoSettings(), true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"the older switch alone is phase 2", olderSwitch, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"the older switch with an empty phase is phase 2", emptyPhase, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    // The credentials are linked for the phase 1 case as well, so its unsigned text follows from
    // the phase and not from a missing certificate.
    link();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZatcaDocRow row = service(c.settings).generateZatcaDocument(file.addSale());
        const std::string xml = row.at("xml").toText(), qr = row.at("qr").toText();
        EXPECT_EQ(qrTags(qr), c.tags);
        EXPECT_EQ(qrHasSignatureTags(qr), c.signedText);
        EXPECT_EQ(xml.find("<ds:SignatureValue>") != std::string::npos, c.signedText);
        EXPECT_EQ(xml.find("UBLExtensions") != std::string::npos, c.signedText);
        EXPECT_EQ(xml.find("<cbc:ID>QR</cbc:ID>") != std::string::npos, c.signedText);
        // The phase 1 settings carry no device code, so that document is stored with a null egs
        // and stands outside device A's chain.
        EXPECT_EQ(row.at("egs").isNull(), c.settings.count("device.code") == 0);
    }
}

TEST_F(Generation, TheCertificateInUseSignsAndAnEmptyProductionColumnIsNoCertificate) {
    struct Case {
        const char* name;
        std::optional<std::string> production;
        bool withCompliance;
        bool signedText;
    };
    // Differs from the fixture's certificate, so the text shows which of the two was used.
    const TestCertificate other = issueCertificate({{"CN", "Other CA"}}, "42");
    const Case cases[] = {
        {"production certificate", other.pem, true, true},
        {"production column empty: the compliance certificate", std::string(""), true, true},
        {"production column null: the compliance certificate", std::nullopt, true, true},
        {"a request but no certificate yet: unsigned, tags 1 to 6", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The credential row has id 1 by default, so each case gets a company file of its own,
        // while the secret store is shared.
        CompanyFile fresh;
        CredentialRow row = linkedRow(certificate);
        row.productionCert = c.production;
        if (!c.withCompliance) row.complianceCert = std::nullopt;
        writeCredentialRow(*fresh.db(), store, row, true);
        ZatcaService s(fresh.db(), phaseTwoSettings(), {.secretStore = &store, .chainLocks = &locks});
        const ZatcaDocRow doc = s.generateZatcaDocument(fresh.addSale());
        const std::string xml = doc.at("xml").toText();
        EXPECT_EQ(qrHasSignatureTags(doc.at("qr").toText()), c.signedText);
        if (!c.signedText) {
            EXPECT_EQ(qrTags(doc.at("qr").toText()), (std::set<int>{1, 2, 3, 4, 5, 6}));
            continue;
        }
        // Repeats the expected choice: a production certificate that is neither null nor empty,
        // otherwise the compliance one.
        const std::string used = c.production && !c.production->empty() ? *c.production : certificate.pem;
        EXPECT_NE(xml.find("<ds:X509Certificate>" + certificateBase64(used) + "<"), std::string::npos);
        EXPECT_TRUE(s.isSignedWithCurrentCertificate(xml));
        EXPECT_FALSE(s.isSignedWithCurrentCertificate("<Invoice/>"));
    }
}

TEST_F(Generation, StandardOrSimplifiedFollowsTheRuleAndThePartner) {
    struct Case {
        const char* rule;
        bool taxable;
        const char* vat;
        const char* type;
    };
    // Under "auto" a standard invoice needs both a taxable partner and a well-formed VAT number: a
    // short number or one ending in a letter falls back to simplified. "tax" and "simplified"
    // decide alone, whatever the partner is.
    const Case cases[] = {
        {"auto", true, "300000000000003", "standard"},
        {"auto", false, "300000000000003", "simplified"},
        {"auto", true, "", "simplified"},
        {"auto", true, "12345", "simplified"},
        {"auto", true, "30000000000000A", "simplified"},
        {"tax", false, "", "standard"},
        {"simplified", true, "300000000000003", "simplified"},
    };
    link();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.vat);
        SettingsMap settings = phaseTwoSettings();
        settings["tax.invoice_rule"] = c.rule;
        EXPECT_EQ(service(settings).generateZatcaDocument(file.addSaleTo(c.vat, c.taxable)).at("invoice_type"),
                  Value(c.type));
    }
}

TEST_F(Generation, AMissingInvoiceFailsAndWritesNothing) {
    link();
    EXPECT_THROW(service().generateZatcaDocument(9999), ValidationError);
    EXPECT_EQ(queryInt(*file.db(), "SELECT COUNT(*) FROM zatca_docs"), 0);
}

TEST(QrSignatureTags, TheWalkCountsEveryTagItReaches) {
    // Builds entries with filler values. Each length must fit one byte, as the format has a single
    // length byte.
    auto tlv = [](std::initializer_list<std::pair<int, int>> entries) {
        std::string bytes;
        for (auto [tag, length] : entries) {
            bytes += static_cast<char>(tag);
            bytes += static_cast<char>(length);
            bytes += std::string(static_cast<std::size_t>(length), 'x');
        }
        return encodeBase64(bytes);
    };
    struct Case {
        std::string qr;
        bool expected;
    };
    std::string cut = tlv({{6, 2}, {7, 2}}) ;
    // Decoded back to raw bytes so that a broken entry can be appended before encoding again.
    const auto raw = decodeBase64(tlv({{6, 2}, {7, 2}})).value();
    std::string runOver(raw.begin(), raw.end());
    // 0x50 claims 80 value bytes and none follow.
    runOver += std::string("\x08\x50", 2);  // tag 8 with a length past the end still counts
    // Tags 6 and 7 without 8 are not enough, and unreadable or empty text gives false without
    // throwing.
    const Case cases[] = {
        {tlv({{1, 3}, {6, 4}, {7, 4}, {8, 4}}), true},
        {tlv({{1, 3}, {6, 4}, {7, 4}}), false},
        {encodeBase64(runOver), true},
        {"not base64 !", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qrHasSignatureTags(c.qr), c.expected) << c.qr;
}

TEST_F(Generation, EightThreadsDrawEveryCounterOnce) {
    link();
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::int64_t> ids;
    // The sales are made before the threads start, so the threads compete for the chain alone and
    // the fixture's plain int counter stays on one thread.
    for (int i = 0; i < kThreads * kEach; ++i) ids.push_back(file.addSale());
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // go out of scope.
        threads.emplace_back([&, t] {
            ZatcaService s = service();
            for (int i = 0; i < kEach; ++i) {
                try {
                    // Each thread has its own slice: thread 0 takes ids 0 to 49, thread 7 takes
                    // 350 to 399, so no invoice is generated twice.
                    s.generateZatcaDocument(ids[static_cast<std::size_t>(t * kEach + i)]);
                } catch (...) {
                    // An exception leaving a thread's function would end the whole test program,
                    // so it is counted and checked after the join.
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    expectWholeChain(docs(), kThreads * kEach);
}

TEST_F(Generation, TwoProgramsOnOneFileDrawEveryCounterOnce) {
    link();
    constexpr int kThreadsEach = 4, kEach = 25;
    std::vector<std::int64_t> ids;
    // 2 × 4 × 25 = 200 sales.
    for (int i = 0; i < 2 * kThreadsEach * kEach; ++i) ids.push_back(file.addSale());
    // Each program has its own gateway and its own process-wide locks: only the file keeps them apart.
    ZatcaChainLocks otherLocks;
    std::shared_ptr<DataGateway> gateways[2] = {file.db(), file.secondGateway()};
    ZatcaChainLocks* lockSets[2] = {&locks, &otherLocks};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 2 * kThreadsEach; ++t) {
        threads.emplace_back([&, t] {
            // Even threads run as the first program and odd ones as the second. Gateway and lock
            // set use the same index, so neither program touches the other's locks.
            ZatcaService s = service(phaseTwoSettings(), gateways[t % 2], lockSets[t % 2]);
            for (int i = 0; i < kEach; ++i) {
                try {
                    s.generateZatcaDocument(ids[static_cast<std::size_t>(t * kEach + i)]);
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Read through the first gateway, which must also see the 100 documents the second one wrote.
    expectWholeChain(docs(), 2 * kThreadsEach * kEach);
}

TEST_F(Generation, StoredTextsPassTheSchemaAndBothRuleSets) {
    link();
    ZatcaService s = service();
    // Dated today: a simplified invoice is reported within a day of its issue.
    const std::string today = todayIsoDate();
    // One line, twenty lines, and a credit sale to a taxable partner with a VAT number.
    std::vector<std::int64_t> ids = {file.addSale(1), file.addSale(20), file.addSaleTo("300000000000003", true)};
    std::vector<std::string> texts;
    for (std::int64_t id : ids) {
        // The dates are set before generation, as a later change to the invoice would not reach a
        // text already stored.
        file.db()->execute("UPDATE invoices SET doc_date = ?, created_at = ? WHERE id = ?", {today, today + "T10:15:30", id});
        texts.push_back(s.generateZatcaDocument(id).at("xml").toText());
    }
    expectAuthorityRulesPass(texts);
}

}  // namespace
}  // namespace tesvar
