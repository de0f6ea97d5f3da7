// The QR payload: entries in tag order, byte for byte, and a printed code read back with a real decoder.
#include <gtest/gtest.h>

// Must stand before the ZXing headers: with it set, Result::text() gives UTF-8 in a std::string,
// which the last test compares with the payload directly.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/format/vat_number.h"
#include "einvoice/qr/zatca_qr.h"
#include "einvoice/signing/xades_signature.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/invoice_identity.h"
#include "trade/documents/seller_vat.h"

namespace tesvar {
namespace {

using namespace testing;

// One decoded tag-length-value record. The length is not kept, because value.size() carries it.
struct Entry {
    int tag;
    std::string value;
};

// Walks the decoded bytes as one tag byte, one length byte, then that many value bytes. Text that
// is not Base64 gives an empty list, so the size assertions in the tests fail first and no entry
// is read from it.
std::vector<Entry> entriesOf(const std::string& base64) {
    const auto bytes = decodeBase64(base64);
    std::vector<Entry> out;
    if (!bytes) return out;
    // Two bytes must remain for another header. With tag 1, length 4 and "Acme" at 0, the next
    // record starts at 6; a zero length still yields an entry with an empty value and moves on by
    // 2.
    for (std::size_t i = 0; i + 2 <= bytes->size();) {
        const int tag = (*bytes)[i], length = (*bytes)[i + 1];
        out.push_back({tag, std::string(bytes->begin() + i + 2, bytes->begin() + i + 2 + length)});
        i += 2 + length;
    }
    return out;
}

const DateTime kTime{2024, 3, 5, 14, 30, 0};

TEST(ZatcaQr, ThePhaseOneExampleByteForByte) {
    // The payload is built by hand here, without the builder, so that the comparison at the end
    // covers tags, lengths and order together: 5 headers of 2 bytes and 49 value bytes make 59.
    std::string expected;
    for (const auto& [tag, value] : std::vector<std::pair<int, std::string>>{
             {1, "Acme"}, {2, "300000000000003"}, {3, "2024-03-05T14:30:00"}, {4, "115.00"}, {5, "15.00"}}) {
        expected += static_cast<char>(tag);
        expected += static_cast<char>(value.size());
        expected += value;
    }
    const std::string lengths{4, 15, 19, 6, 5};
    // Checks the hand-built bytes against literal lengths. at starts on the first length byte and
    // hops over value, tag and length: 1, 7, 24, 45, 53.
    for (std::size_t i = 0, at = 1; i < lengths.size(); ++i) {
        EXPECT_EQ(expected[at], lengths[i]);
        at += 2 + static_cast<std::size_t>(lengths[i]);
    }
    // buildZatcaQr takes its amounts in hundredths, so 11500 is written as "115.00" and 1500 as
    // "15.00".
    EXPECT_EQ(buildZatcaQr("Acme", kTime, "300000000000003", 11500, 1500), encodeBase64(expected));
}

TEST(ZatcaQr, TagFourIsWhatTheBuyerPaysAsTheInvoiceStatesIt) {
    EInvoiceDocument d = oneLineSale();
    d.net_total = 115.05;  // the invoice declares 0.05 of payable rounding
    const TestCertificate cert = issueCertificate();
    // The whole signing path runs here, so the QR under test is the one embedded in the finished
    // invoice and not one built by the test.
    const std::string final = signedPhaseTwoText(sellerSettings(), false, d, oneLine(), cert);
    const auto totals = ublTotalsFromXml(final);
    ASSERT_TRUE(totals);
    // Finds the end of the opening tag, whose attributes may vary, and steps past it; the amount
    // runs up to the next "<".
    const auto at = final.find('>', final.find("<cbc:PayableAmount ")) + 1;
    const std::string payable = final.substr(at, final.find('<', at) - at);
    EXPECT_EQ(payable, "115.05");
    const auto qr = final.find("<cbc:ID>QR</cbc:ID>");
    // The search starts at the QR identifier, so a text/plain object of an earlier reference is
    // passed over. The 12 is the length of the searched text itself, which puts start on the first
    // Base64 character.
    const auto start = final.find("text/plain\">", qr) + 12;
    const auto entries = entriesOf(final.substr(start, final.find('<', start) - start));
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[3].value, payable);
    EXPECT_EQ(entries[4].value, "15.00");
    // Hashing the finished text must give the value already inside its QR. That holds because the
    // QR reference is taken out before hashing; otherwise writing the code would change the hash
    // it carries.
    EXPECT_EQ(entries[5].value, zatcaInvoiceHash(final));
}

TEST(ZatcaQr, ArabicNamesCountTheirBytes) {
    const std::string name = "شركة تسفار";  // 10 letters, 19 bytes
    const auto entries = entriesOf(buildZatcaQr(name, kTime, "300000000000003", 100, 0));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].value, name);
    // The length byte counts UTF-8 bytes: nine two-byte letters and one space give 19. A count of
    // characters would make the reader cut the name short and take the rest of it for the next
    // tag.
    EXPECT_EQ(entries[0].value.size(), 19u);
    EXPECT_EQ(entries[3].value, "1.00");
    EXPECT_EQ(entries[4].value, "0.00");
}

TEST(ZatcaQr, PhaseTwoAddsTheSignatureTagsInOrder) {
    const TestCertificate cert = issueCertificate();
    const EcPrivateKey key = parseEcPrivateKeyPem(cert.key.sec1Pem);
    ZatcaQrSignature s;
    s.invoiceHash = "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzk=";
    // Signed once and kept in s, since ECDSA signatures normally differ from call to call; the
    // expectations below compare against this same value.
    s.signature = ecdsaSignDer("hash", key);
    s.publicKey = ecPublicKeyDer(key);
    s.certificateSignature = *certificateSignatureBytes(cert.pem);
    const auto entries = entriesOf(buildZatcaQr("Acme", kTime, "300000000000003", 11500, 1500, s));
    ASSERT_EQ(entries.size(), 9u);
    // The index doubles as the expected tag, so a missing, repeated or swapped tag fails here
    // before the values are compared.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(entries[static_cast<std::size_t>(i)].tag, i + 1);
    EXPECT_EQ(entries[5].value, s.invoiceHash);
    // Tags 6 and 7 carry Base64 text, while tags 8 and 9 carry bytes as they are. Mixing the two
    // forms would still parse as valid records, so each is pinned separately.
    EXPECT_EQ(entries[6].value, encodeBase64(s.signature)) << "the Base64 text of the signature";
    EXPECT_EQ(entries[7].value, std::string(s.publicKey.begin(), s.publicKey.end())) << "raw bytes";
    EXPECT_EQ(entries[7].value.size(), 88u);
    EXPECT_EQ(entries[8].value, std::string(s.certificateSignature.begin(), s.certificateSignature.end()));
    // Only what is given: without a certificate signature tag 9 is left out.
    s.certificateSignature.clear();
    EXPECT_EQ(entriesOf(buildZatcaQr("Acme", kTime, "3", 0, 0, s)).size(), 8u);
}

TEST(ZatcaQr, AValueOverTwoHundredFiftyFiveBytesIsRefusedNotCut) {
    std::string name;
    while (name.size() <= 255) name += "ب";  // 128 letters: 256 bytes
    try {
        buildZatcaQr(name, kTime, "300000000000003", 100, 15);
        // Reached only when nothing was thrown, so a builder that silently shortened the name
        // would fail the test.
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        // The message quotes the full value, so the user can see which setting to shorten.
        EXPECT_EQ(e.message(), "«" + name + "» أطول من أن يحمله رمز QR (255 بايتاً) — اختصره في الإعدادات");
    }
    // 254 is even and each letter takes two bytes, so the cut leaves 127 whole letters and the
    // name stays valid UTF-8.
    name.resize(254);
    name += "x";  // exactly 255 bytes fit
    EXPECT_EQ(entriesOf(buildZatcaQr(name, kTime, "3", 0, 0))[0].value.size(), 255u);
}

TEST(ZatcaQr, PrintedTextIsTheStoredOneOrAPhaseOnePayloadOfTheDocument) {
    const SettingsMap settings{{"company.name", "Acme"}, {"tax.number1", "300000000000003"}};
    // A stored text is returned as it is, without being decoded or rebuilt; "STORED" is no real
    // payload and still comes back.
    EXPECT_EQ(invoiceQrText("STORED", settings, "2024-03-05", 115, 15), "STORED");
    auto entries = entriesOf(invoiceQrText("", settings, "2024-03-05", 115, 15));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].value, "300000000000003");
    // A date without a time becomes midnight of that day. invoiceQrText takes its amounts in whole
    // currency units, so 115 gives "115.00".
    EXPECT_EQ(entries[2].value, "2024-03-05T00:00:00");
    EXPECT_EQ(entries[3].value, "115.00");
    // A stored empty zatca.tax_number is what the company chose; an unreadable date is the moment given.
    SettingsMap own = settings;
    own["zatca.tax_number"] = "";
    entries = entriesOf(invoiceQrText("", own, "غداً", 1, 0, DateTime{2025, 1, 2, 3, 4, 5}));
    EXPECT_EQ(entries[1].value, "");
    EXPECT_EQ(entries[2].value, "2025-01-02T03:04:05");
    // With no settings at all the seller name is empty, yet tag 1 is still written with length 0
    // and the later tags keep their places.
    EXPECT_EQ(entriesOf(invoiceQrText("", {}, "2024-03-05", 1, 0))[0].value, "");
}

// Whatever the company's settings, a tax invoice the save lets through under e-invoicing prints a QR whose
// tag 2 is the seller's valid VAT number; the settings that would print it empty or wrong are refused.
TEST(ZatcaQr, ATaxInvoiceThatMayBeIssuedNeverPrintsAnEmptySellerVatNumber) {
    // The fourth, fifth and seventh companies may issue. The first three end with an empty number,
    // the third because its stored empty value hides a valid tax.number1, and the sixth has only
    // 14 digits.
    const std::vector<SettingsMap> companies{
        {{"zatca.phase", "phase1"}},
        {{"zatca.phase", "phase1"}, {"zatca.tax_number", ""}},
        {{"zatca.phase", "phase1"}, {"zatca.tax_number", ""}, {"tax.number1", "300000000000003"}},
        {{"zatca.phase", "phase1"}, {"tax.number1", "310000000000003"}},
        {{"zatca.phase", "phase2"}, {"zatca.tax_number", "399999999900003"}},
        {{"zatca.phase", "phase2"}, {"zatca.tax_number", "39999999990000"}},
        {{"zatca.enabled", "1"}, {"zatca.tax_number", "300000000000003"}, {"tax.number1", "310000000000003"}},
    };
    int issued = 0;
    for (const SettingsMap& company : companies) {
        SettingsMap settings = company;
        settings["company.name"] = "شركة تسفار التجارية";
        const auto entries = entriesOf(invoiceQrText("", settings, "2024-03-05", 115, 15));
        ASSERT_EQ(entries.size(), 5u);
        ASSERT_EQ(entries[1].tag, 2);
        const bool refused = sellerVatRefusal(settings, "sale").has_value();
        // Checked in both directions: a bad number must be refused, and a good one must not be.
        EXPECT_EQ(refused, !isSaudiVatNumber(entries[1].value)) << entries[1].value;
        if (!refused) {
            EXPECT_EQ(entries[1].value, sellerVatNumber(settings));
            ++issued;
        }
    }
    // Keeps the loop from passing emptily: if each company were refused, the check inside the if
    // would never run.
    EXPECT_EQ(issued, 3);
}

TEST(ZatcaQr, APrintedCodeDecodesBackToTheSamePayload) {
    const TestCertificate cert = issueCertificate();
    const EcPrivateKey key = parseEcPrivateKeyPem(cert.key.sec1Pem);
    ZatcaQrSignature s{"NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzk=", ecdsaSignDer("x", key), ecPublicKeyDer(key),
                       *certificateSignatureBytes(cert.pem)};
    // Both sizes are tried, because the signed payload with nine entries needs a much denser
    // symbol than the one with five.
    for (const std::string& payload : {buildZatcaQr("شركة تسفار التجارية", kTime, "399999999900003", 11500, 1500),
                                       buildZatcaQr("شركة تسفار التجارية", kTime, "399999999900003", 11500, 1500, s)}) {
        // The margin of 4 modules is the quiet zone that a QR symbol needs around it to be found.
        const ZXing::BitMatrix matrix =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(payload, 400, 400);
        const auto pixels = ZXing::ToMatrix<std::uint8_t>(matrix);
        // ImageView only points at the pixels, so the matrix must outlive the read. ToMatrix
        // writes dark modules as 0 and light ones as 255, which fits the luminance format.
        const ZXing::ImageView image(pixels.data(), pixels.width(), pixels.height(), ZXing::ImageFormat::Lum);
        const ZXing::Result result = ZXing::ReadBarcode(image, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(result.text(), payload);
        const auto entries = entriesOf(result.text());
        ASSERT_GE(entries.size(), 5u);
        EXPECT_EQ(entries[0].value, "شركة تسفار التجارية");
    }
}

}  // namespace
}  // namespace tesvar
