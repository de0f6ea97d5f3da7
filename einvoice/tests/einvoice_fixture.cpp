/*
 * Builds the inputs the e-invoice tests run on and the helpers they check results with. Small
 * builders make lines and derive document totals from them, and the golden cases and random
 * documents are put together from the same line and document types. Keys and certificates are
 * generated afresh on each call and handed out as PEM text, so no OpenSSL object leaves these
 * functions. Signing ties the parts together: a first XML text is hashed, the hash signed, and the
 * text built again with the signature and QR. File and shell helpers serve the golden comparison
 * and the external validators.
 */
#include "einvoice/tests/einvoice_fixture.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tesvar::testing {

SettingsMap sellerSettings() {
    return {{"company.name", "شركة تسفار التجارية"},
            {"zatca.tax_number", "399999999900003"},
            {"zatca.reg_number", "1010010000"},
            {"zatca.street", "طريق الملك فهد"},
            {"zatca.building_no", "1234"},
            {"zatca.district", "العليا"},
            {"zatca.city", "الرياض"},
            {"zatca.postal_code", "12345"}};
}

// The net is what remains after the line's own discount, and neither tax nor total is rounded: a
// net of 427.5 at 15 % gives a tax of 64.125 and a total of 491.625. A discount or excise is not
// known here, so a caller that wants one sets the field afterwards and corrects tax and total
// itself.
EInvoiceLine line(double net, double rate, double qty, double price, std::string name) {
    EInvoiceLine l;
    l.tax_rate = rate;
    l.tax_value = net * rate / 100.0;
    l.total = net + l.tax_value;
    l.qty = qty;
    l.price = price;
    l.item_name = std::move(name);
    return l;
}

// Totals come from the lines as they stand, so line taxes must already reflect the document
// discount and the excise; neither is spread here. The excise parameter has to match the sum of
// the lines' tax2_value, which is subtracted but not added up. Only net_total is rounded, to two
// decimals.
EInvoiceDocument documentFor(const std::vector<EInvoiceLine>& lines, double discount, double excise) {
    EInvoiceDocument d;
    d.doc_no = "INV-1001";
    d.doc_date = "2024-03-05";
    d.created_at = "2024-03-05T14:30:00";
    d.kind = "sale";
    d.payment_method = "cash";
    double before = 0, vat = 0;
    for (const auto& l : lines) {
        // Each net is recovered from its total: an excise line of 230 with 30 VAT and 100 excise
        // gives back 100.
        before += l.total - l.tax_value - l.tax2_value;
        vat += l.tax_value;
    }
    d.total_before = before;
    d.discount_value = discount;
    d.tax_value = vat;
    d.tax2_value = excise;
    d.net_total = std::round((before - discount + vat + excise) * 100.0) / 100.0;
    return d;
}

std::vector<EInvoiceLine> oneLine() { return {line(100, 15, 1, 100, "قلم حبر")}; }

EInvoiceDocument oneLineSale() { return documentFor(oneLine()); }

namespace {

// The pointer leads into the BIO's own buffer, which has no terminating null, so the text is
// copied by its length and must be taken before the BIO is freed.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The caller owns the returned key and frees it with EVP_PKEY_free.
EVP_PKEY* generate(const char* curve) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve);
    if (key == nullptr) throw std::runtime_error("key generation failed");
    return key;
}

// Writes one key in two encodings, both unencrypted: the traditional SEC 1 form that
// parseEcPrivateKeyPem reads, and the PKCS #8 form it refuses. The key is only borrowed.
TestKey pemsOf(EVP_PKEY* key) {
    TestKey out;
    BIO* sec1 = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey_traditional(sec1, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.sec1Pem = bioText(sec1);
    BIO_free(sec1);
    BIO* pkcs8 = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(pkcs8, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.pkcs8Pem = bioText(pkcs8);
    BIO_free(pkcs8);
    return out;
}

X509_NAME* nameOf(const NameParts& parts) {
    X509_NAME* name = X509_NAME_new();
    for (const auto& [field, value] : parts) {
        // The two -1 arguments take the value's length up to its null and append the entry at the
        // end, and the 0 makes it a name part of its own, so the parts keep the order given.
        if (X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) != 1)
            throw std::runtime_error("bad name part " + field);
    }
    return name;
}

}  // namespace

TestKey makeKey(const char* curve) {
    EVP_PKEY* key = generate(curve);
    TestKey out = pemsOf(key);
    EVP_PKEY_free(key);
    return out;
}

// The certificate holds the device's public key but is signed by a separate issuer key, so it is
// not self-signed. The issuer key is dropped at the end; the returned PEM key is the device's,
// which matches the certificate.
TestCertificate issueCertificate(const NameParts& issuer, const char* serialDecimal) {
    EVP_PKEY* caKey = generate("secp256k1");
    EVP_PKEY* deviceKey = generate("secp256k1");
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    BIGNUM* serial = nullptr;
    // Starting from null lets BN_dec2bn allocate the number, and decimal text allows serials
    // longer than 64 bits.
    BN_dec2bn(&serial, serialDecimal);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    X509_NAME* issuerName = nameOf(issuer);
    // The certificate takes its own copy of the name, which is why the name is freed right after;
    // the subject below works the same way.
    X509_set_issuer_name(cert, issuerName);
    X509_NAME_free(issuerName);
    X509_NAME* subject = nameOf({{"C", "SA"}, {"O", "شركة تسفار التجارية"}, {"CN", "EGS1-886431145"}});
    X509_set_subject_name(cert, subject);
    X509_NAME_free(subject);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert, deviceKey);
    // The signature covers the serial, names, validity and public key, so every field must be set
    // before this call. Success returns the signature's size, hence the test for a value above
    // zero.
    if (X509_sign(cert, caKey, EVP_sha256()) <= 0) throw std::runtime_error("certificate signing failed");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    TestCertificate out{bioText(bio), pemsOf(deviceKey)};
    BIO_free(bio);
    X509_free(cert);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(deviceKey);
    return out;
}

// With TESVAR_UPDATE_GOLDEN set to exactly "1" the stored file is overwritten and the actual text
// returned, so a comparison against it passes by construction. Otherwise the stored text is
// returned.
std::string golden(const std::string& name, const std::string& actual) {
    const char* root = std::getenv("TESVAR_SOURCE_DIR");
    if (root == nullptr) throw std::runtime_error("TESVAR_SOURCE_DIR is not set");
    const std::filesystem::path path = std::filesystem::path(root) / "einvoice/tests/golden" / name;
    if (const char* update = std::getenv("TESVAR_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        writeFile(path, actual);
        return actual;
    }
    return readFile(path);
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A stream that failed to open also fails this test, so one check covers both opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields a text instead of an exception, so a golden comparison fails with the
    // path in its message.
    if (!in) return "(missing file " + path.string() + ")";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
// closes the string, adds an escaped quote and reopens it. The text it's becomes 'it'\''s', and an
// empty text becomes ''.
std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Returns the exit status with standard output and standard error merged in one text. A status of
// -1 means that the pipe could not be opened or the command did not exit normally, for instance
// killed by a signal.
std::pair<int, std::string> runCommand(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The output is read to its end first: a command blocked on a full pipe would never exit, and
    // pclose waits for it.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace tesvar::testing

namespace tesvar::testing {

// The generator's state carries over from call to call, so adding, removing or reordering a draw
// changes this document and those drawn after it. Amounts stay unrounded on the lines, and a
// document has at most two VAT rates.
RandomDocument randomDocument(std::mt19937_64& random, int lineCount) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto chance = [&](double p) { return unit(random) < p; };
    auto cents = [](double x) { return std::round(x * 100.0) / 100.0; };
    static constexpr double kQuantities[] = {1, 2, 3, 0.5, 1.25, 7, 12, 0.333, 2.5, 1000};
    const double otherRate = chance(0.5) ? 0 : 5;
    const bool withDiscount = chance(0.5), withExcise = chance(0.3), withExtras = chance(0.3);

    RandomDocument out;
    struct Raw {
        double net, rate, qty, price, lineDiscount;
    };
    // Two passes are needed because each line's share of the document discount depends on the sum
    // of all nets.
    std::vector<Raw> raws;
    double before = 0;
    for (int j = 0; j < lineCount; ++j) {
        Raw r;
        // The first line is fixed at 15 %, so a document with lines has at least one at the
        // standard rate.
        r.rate = j == 0 || chance(0.6) ? 15 : otherRate;
        r.qty = kQuantities[random() % std::size(kQuantities)];
        r.price = std::round(unit(random) * 999999.0 + 1.0) / 1000.0;  // 0.001 to 1000, three decimals
        r.lineDiscount = chance(0.2) ? cents(r.price * r.qty * unit(random) * 0.2) : 0;
        r.net = r.price * r.qty - r.lineDiscount;
        before += r.net;
        raws.push_back(r);
    }
    const double discount = withDiscount ? cents(before * unit(random) * 0.1) : 0;
    // The share of each net left after the document discount: 200 less 20 gives 0.9. With no lines
    // the sum is zero, and 1 avoids the division.
    const double factor = before > 0 ? (before - discount) / before : 1;
    double vat = 0, excise = 0;
    for (int j = 0; j < lineCount; ++j) {
        const Raw& r = raws[static_cast<std::size_t>(j)];
        EInvoiceLine l;
        l.qty = r.qty;
        l.price = r.price;
        l.discount_value = r.lineDiscount;
        l.tax_rate = r.rate;
        l.tax2_value = withExcise && r.rate == 15 ? r.net * factor * 0.5 : 0;
        // VAT falls on the discounted net plus its excise. A net of 100 with factor 0.9 and excise
        // carries 45 excise and (90 + 45) × 15 % = 20.25 VAT; its total is 165.25, because the
        // total keeps the net before the document discount.
        l.tax_value = (r.net * factor + l.tax2_value) * r.rate / 100.0;
        l.total = r.net + l.tax_value + l.tax2_value;
        l.item_name = "صنف رقم " + std::to_string(j + 1);
        vat += l.tax_value;
        excise += l.tax2_value;
        out.lines.push_back(l);
    }
    EInvoiceDocument& d = out.document;
    d.doc_no = "INV-R" + std::to_string(random() % 100000);
    d.doc_date = "2024-03-05";
    d.created_at = "2024-03-05T09:15:00";
    d.kind = "sale";
    d.payment_method = chance(0.5) ? "cash" : "card";
    d.total_before = before;
    d.discount_value = discount;
    d.tax_value = vat;
    d.tax2_value = excise;
    d.extra_value = withExtras ? cents(unit(random) * 50) : 0;
    d.net_total = cents(before - discount + vat + excise + d.extra_value);
    return out;
}

}  // namespace tesvar::testing

#include "einvoice/qr/zatca_qr.h"
#include "einvoice/signing/xades_signature.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/invoice_identity.h"
#include "einvoice/xml/ubl_invoice.h"

namespace tesvar::testing {

// Builds the text twice. The hash is taken from the first one, so it fits the final one only as
// long as it leaves out what differs between them: the extension block and the QR.
std::string signedPhaseTwoText(const SettingsMap& settings, bool standard, const EInvoiceDocument& document,
                               const std::vector<EInvoiceLine>& lines, const TestCertificate& certificate,
                               std::int64_t icv) {
    const std::string first = buildUblInvoiceXml(settings, emptyUblExtensions(), standard, icv, document, lines,
                                                 initialPreviousHash(), "PLACEHOLDER", true, kUuid);
    const std::string hash = zatcaInvoiceHash(first);
    const DateTime time{2024, 3, 5, 14, 30, 0};
    const XadesSignature signature = signInvoiceXades(certificate.pem, hash, certificate.key.sec1Pem, time);
    const EcPrivateKey key = parseEcPrivateKeyPem(certificate.key.sec1Pem);
    // The QR amounts are read back from the built XML, not from the document, so they agree with
    // the totals the text itself states.
    const auto totals = ublTotalsFromXml(first);
    const std::string qr = buildZatcaQr(settingOr(settings, "company.name"), time, settingOr(settings, "zatca.tax_number"),
                                        toHalalas(totals->payable), toHalalas(totals->taxTotal),
                                        {hash, signature.signature, ecPublicKeyDer(key),
                                         certificateSignatureBytes(certificate.pem).value_or(Bytes{})});
    // Every argument except the extension block and the QR must equal those of the first build, or
    // the signed hash no longer belongs to this text.
    return buildUblInvoiceXml(settings, signature.extensionBlock, standard, icv, document, lines,
                              initialPreviousHash(), qr, true, kUuid);
}

}  // namespace tesvar::testing

#include "einvoice/xml/ubl_invoice.h"

namespace tesvar::testing {

// Works on its own copy, so the caller's document stays without a buyer.
EInvoiceDocument withBuyer(EInvoiceDocument d) {
    d.partner_name = "مؤسسة النخيل";
    d.partner_vat = "300000000000003";
    d.street = "شارع التحلية";
    d.building_no = "5678";
    d.district = "الروضة";
    d.city = "جدة";
    d.postal_code = "23456";
    return d;
}

Built halfHalalaVatSale() {
    std::vector<EInvoiceLine> lines{line(360, 15, 3, 120, "قميص"), line(427.5, 15, 1, 450, "معطف")};
    lines[1].discount_value = 22.5;
    // The line taxes as stored: each the nearest double of its exact share of the document's VAT.
    lines[0].tax_value = 53.86285714285714;
    lines[1].tax_value = 63.96214285714286;
    lines[0].total = 360 + lines[0].tax_value;
    lines[1].total = 427.5 + lines[1].tax_value;
    EInvoiceDocument d = documentFor(lines, 2);
    // The nets of 787.50 less the discount of 2 leave 785.50, and 15 % of that is 117.825, exactly
    // half a halala. Both totals are set by hand to keep this fraction, since documentFor rounds
    // the net total.
    d.tax_value = 117.825;
    d.net_total = 903.325;
    return Built{.document = d, .lines = lines};
}

// Each case is a function that builds fresh data, so a test may alter its result freely. The name
// is the golden file's name, and its stem also keys the list of expected refusals in the authority
// test, so renaming a case touches both.
std::vector<std::pair<std::string, std::function<Built()>>> goldenCases() {
    return {
        {"sale-one-line.xml", [] { return Built{.document = oneLineSale(), .lines = oneLine()}; }},
        {"return-with-source.xml",
         [] {
             Built b{.document = withBuyer(oneLineSale()), .lines = oneLine(), .standard = true};
             b.document.kind = "sale_return";
             b.document.notes = "  بضاعة تالفة  ";
             b.document.source_doc_no = "INV-1000";
             b.document.source_doc_date = "2024-03-01";
             return b;
         }},
        {"return-without-source.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             b.document.kind = "sale_return";
             return b;
         }},
        {"standard-partial-address.xml",
         [] {
             Built b{.document = withBuyer(oneLineSale()), .lines = oneLine(), .standard = true};
             b.document.district.clear();
             b.document.building_no.clear();
             b.document.payment_method = "credit";
             return b;
         }},
        {"simplified-never-address.xml",
         [] { return Built{.document = withBuyer(oneLineSale()), .lines = oneLine(), .standard = false}; }},
        {"zero-rated-default.xml",
         [] {
             std::vector<EInvoiceLine> lines{line(80, 0, 2, 40, "كتاب")};
             return Built{.document = documentFor(lines), .lines = lines};
         }},
        {"zero-rated-education.xml",
         [] {
             std::vector<EInvoiceLine> lines{line(500, 0, 1, 500, "رسوم دراسية")};
             Built b{.document = documentFor(lines), .lines = lines};
             b.document.vat_exempt_code = "VATEX-SA-EDU";
             // The spaces around the id are deliberate input, and no id type is given.
             b.document.buyer_id_no = " 1045632198 ";
             b.document.partner_name = "أحمد";
             return b;
         }},
        {"discount-two-rates.xml",
         [] {
             std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "قميص"), line(50, 0, 1, 50, "كتاب")};
             // The discount of 10 on 150 leaves 140/150 of each net, so the taxed line's VAT is
             // 100 × 0.9333 × 15 % = 14.00.
             const double f = 140.0 / 150.0;
             lines[0].tax_value = 100 * f * 0.15;
             lines[0].total = 100 + lines[0].tax_value;
             return Built{.document = documentFor(lines, 10), .lines = lines};
         }},
        {"excise.xml",
         [] {
             // 100 of tobacco with 100 % excise: VAT falls on the price with its excise.
             std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "تبغ")};
             lines[0].tax2_value = 100;
             lines[0].tax_value = 30;
             lines[0].total = 230;
             return Built{.document = documentFor(lines, 0, 100), .lines = lines};
         }},
        {"balancing-three-lines.xml",
         [] {
             // Rounded one by one the lines give 3 × 33.33 = 99.99, while the document says
             // 100.00: one halala has to be placed somewhere.
             std::vector<EInvoiceLine> lines{line(33.333, 0, 1, 33.333), line(33.333, 0, 1, 33.333),
                                             line(33.333, 0, 1, 33.333)};
             Built b{.document = documentFor(lines), .lines = lines};
             b.document.net_total = 100.00;
             return b;
         }},
        {"payable-rounding.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             // The lines come to 115.00, and no added charge accounts for the other 0.05.
             b.document.net_total = 115.05;
             return b;
         }},
        {"price-search.xml",
         [] {
             // Price times quantity misses the net in both directions: 3 × 10.00 is 30.00 against
             // 29.99, and 3 × 3.33 is 9.99 against 10.00.
             std::vector<EInvoiceLine> lines{line(29.99, 0, 3, 10.00, "علبة"), line(10.00, 0, 3, 3.33, "قطعة")};
             return Built{.document = documentFor(lines), .lines = lines};
         }},
        {"line-discount.xml",
         [] {
             std::vector<EInvoiceLine> lines{line(90, 15, 2, 50, "حقيبة")};
             lines[0].discount_value = 10;
             return Built{.document = documentFor(lines), .lines = lines};
         }},
        {"escaped-names.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             b.lines[0].item_name = "Tom & Jerry <DVD> \"2\" l'original";
             b.document.partner_name = "A&B \"Trading\" <Co>";
             b.document.doc_no = "INV<1>&";
             b.settings["company.name"] = "O'Neil & Sons";
             return b;
         }},
        {"added-charges.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             b.document.extra_value = 20;
             b.document.net_total = 135;
             return b;
         }},
        {"foreign-currency.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             b.document.rate = 3.75;
             b.settings["company.currency"] = "USD";
             return b;
         }},
        {"long-return-notes.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             b.document.kind = "sale_return";
             b.document.source_doc_no = "INV-1000";
             std::string notes;
             // Every character takes two bytes in UTF-8, so 1500 characters are 3000 bytes, and a
             // limit counted in bytes would cut elsewhere than one counted in characters.
             for (int i = 0; i < 1500; ++i) notes += i % 10 == 9 ? "ـ" : "ب";
             b.document.notes = notes;
             return b;
         }},
        {"control-characters.xml",
         [] {
             Built b{.document = oneLineSale(), .lines = oneLine()};
             // XML 1.0 forbids the characters 0B and 01 and the code point U+FFFE, written here as
             // three bytes, but allows the tab. A hex escape takes in every hex digit that
             // follows, so the next character must not be one.
             b.lines[0].item_name = "قلم\x0B حبر\x01\tأزرق\xEF\xBF\xBE";
             b.settings["company.name"] = "شركة\x0C تسفار";
             b.settings["zatca.street"] = "طريق <الملك> فهد";
             b.document.notes = "سطر أول\nسطر ثانٍ";
             b.document.kind = "sale_return";
             b.document.source_doc_no = "INV\x1F-1000";
             return b;
         }},
        {"phase2-first.xml",
         [] {
             // The same extension, QR text and signature flag that signedPhaseTwoText uses for its
             // first build, the one it hashes.
             return Built{.document = oneLineSale(), .lines = oneLine(), .extension = emptyUblExtensions(),
                          .qr = "PLACEHOLDER", .signature = true};
         }},
        {"no-lines.xml",
         [] {
             // The document keeps the totals of a 115.00 sale while its list of lines is empty.
             Built b{.document = oneLineSale()};
             b.document.tax_value = 15;
             return b;
         }},
    };
}

}  // namespace tesvar::testing
