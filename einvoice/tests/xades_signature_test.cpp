// The XAdES signature and the certificate readers, against certificates and keys of a test CA made here.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <ctime>

#include "core/files/base64.h"
#include "einvoice/signing/certificate_fields.h"
#include "einvoice/signing/xades_signature.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "einvoice/xml/invoice_hash.h"

namespace tesvar {
namespace {

using namespace testing;

// Verifies a DER signature over the bytes with the certificate's own public key.
bool verifiesWithCertificate(const std::string& certificatePem, const std::string& bytes, const Bytes& signature) {
    const auto der = decodeBase64(certificateBase64(certificatePem));
    const unsigned char* p = der->data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
    EVP_PKEY* key = X509_get_pubkey(cert);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    const int ok = EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    X509_free(cert);
    return ok == 1;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto at = text.find(open);
    if (at == std::string::npos) return "(none)";
    const auto start = at + open.size();
    return text.substr(start, text.find(close, start) - start);
}

class XadesSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificate_ = new TestCertificate(issueCertificate()); }
    static void TearDownTestSuite() { delete certificate_; }
    static const TestCertificate& cert() { return *certificate_; }
    static inline TestCertificate* certificate_ = nullptr;
    const std::string hash = zatcaInvoiceHash("<Invoice xmlns=\"urn:x\">1</Invoice>");
    const DateTime time{2024, 3, 5, 15, 0, 0};
};

TEST_F(XadesSignatureTest, TheSignatureVerifiesOverTheRawInvoiceHashWithTheCertificatesKey) {
    const XadesSignature s = signInvoiceXades(cert().pem, hash, cert().key.sec1Pem, time);
    const auto digest = decodeBase64(hash);
    const std::string raw(digest->begin(), digest->end());
    EXPECT_TRUE(verifiesWithCertificate(cert().pem, raw, s.signature));
    EXPECT_FALSE(verifiesWithCertificate(cert().pem, hash, s.signature)) << "not over the Base64 text";
    EXPECT_EQ(between(s.extensionBlock, "<ds:SignatureValue>", "</ds:SignatureValue>"), encodeBase64(s.signature));
    EXPECT_EQ(between(s.extensionBlock, "<ds:X509Certificate>", "</ds:X509Certificate>"), certificateBase64(cert().pem));
}

TEST_F(XadesSignatureTest, TwoSignaturesDifferButTheSignedTextsDoNot) {
    const XadesSignature a = signInvoiceXades(cert().pem, hash, cert().key.sec1Pem, time);
    const XadesSignature b = signInvoiceXades(cert().pem, hash, cert().key.sec1Pem, time);
    EXPECT_NE(a.signature, b.signature);
    const auto withoutValue = [](std::string block) {
        const auto at = block.find("<ds:SignatureValue>");
        block.erase(at, block.find("</ds:SignatureValue>") - at);
        return block;
    };
    EXPECT_EQ(withoutValue(a.extensionBlock), withoutValue(b.extensionBlock));
}

TEST_F(XadesSignatureTest, EverySIsInTheLowerHalfOfTheOrder) {
    const EcPrivateKey key = parseEcPrivateKeyPem(cert().key.sec1Pem);
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    BIGNUM* half = BN_dup(EC_GROUP_get0_order(group));
    BN_rshift1(half, half);
    for (int i = 0; i < 200; ++i) {
        const Bytes der = ecdsaSignDer("invoice " + std::to_string(i), key);
        const unsigned char* p = der.data();
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(sig, nullptr);
        EXPECT_LE(BN_cmp(ECDSA_SIG_get0_s(sig), half), 0) << i;
        ECDSA_SIG_free(sig);
    }
    BN_free(half);
    EC_GROUP_free(group);
}

TEST_F(XadesSignatureTest, SigningTimeIsUtcOfTheLocalInvoiceTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Riyadh", 1);
    tzset();
    EXPECT_EQ(utcSigningTime({2024, 3, 5, 15, 0, 0}), "2024-03-05T12:00:00");
    EXPECT_EQ(utcSigningTime({2024, 3, 5, 1, 30, 5}), "2024-03-04T22:30:05");
    const XadesSignature s = signInvoiceXades(cert().pem, hash, cert().key.sec1Pem, time);
    EXPECT_EQ(between(s.extensionBlock, "<xades:SigningTime>", "</xades:SigningTime>"), "2024-03-05T12:00:00");
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(XadesSignatureTest, TheSignedPiecesAreExactlyAsProfiled) {
    const XadesSignature s = signInvoiceXades(cert().pem, hash, cert().key.sec1Pem, time);
    const std::string& b = s.extensionBlock;
    const std::string sp = "<xades:SignedProperties" + between(b, "<xades:SignedProperties", "</xades:SignedProperties>") +
                           "</xades:SignedProperties>";
    const std::string si = "<ds:SignedInfo" + between(b, "<ds:SignedInfo", "</ds:SignedInfo>") + "</ds:SignedInfo>";
    const std::string cd = hexDigestBase64(certificateBase64(cert().pem));
    EXPECT_EQ(cd, certificateDigest(cert().pem));
    const std::string expectedSp =
        "<xades:SignedProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" Id=\"xadesSignedProperties\">"
        "<xades:SignedSignatureProperties><xades:SigningTime>" + utcSigningTime(time) + "</xades:SigningTime>"
        "<xades:SigningCertificate><xades:Cert><xades:CertDigest>"
        "<ds:DigestMethod xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod>"
        "<ds:DigestValue xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">" + cd + "</ds:DigestValue>"
        "</xades:CertDigest><xades:IssuerSerial>"
        "<ds:X509IssuerName xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">CN=Test EGS CA, DC=test, DC=local</ds:X509IssuerName>"
        "<ds:X509SerialNumber xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">1234567890123456789012345</ds:X509SerialNumber>"
        "</xades:IssuerSerial></xades:Cert></xades:SigningCertificate></xades:SignedSignatureProperties></xades:SignedProperties>";
    EXPECT_EQ(sp, expectedSp);
    const std::string xpath = "<ds:Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\"><ds:XPath>";
    const std::string expectedSi =
        "<ds:SignedInfo xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
        "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2006/12/xml-c14n11\"></ds:CanonicalizationMethod>"
        "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256\"></ds:SignatureMethod>"
        "<ds:Reference Id=\"invoiceSignedData\" URI=\"\"><ds:Transforms>" +
        xpath + "not(//ancestor-or-self::ext:UBLExtensions)</ds:XPath></ds:Transform>" +
        xpath + "not(//ancestor-or-self::cac:Signature)</ds:XPath></ds:Transform>" +
        xpath + "not(//ancestor-or-self::cac:AdditionalDocumentReference[cbc:ID='QR'])</ds:XPath></ds:Transform>"
        "<ds:Transform Algorithm=\"http://www.w3.org/2006/12/xml-c14n11\"></ds:Transform></ds:Transforms>"
        "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod>"
        "<ds:DigestValue>" + hash + "</ds:DigestValue></ds:Reference>"
        "<ds:Reference Type=\"http://www.w3.org/2000/09/xmldsig#SignatureProperties\" URI=\"#xadesSignedProperties\">"
        "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod>"
        "<ds:DigestValue>" + hexDigestBase64(expectedSp) + "</ds:DigestValue></ds:Reference></ds:SignedInfo>";
    EXPECT_EQ(si, expectedSi);
    const std::string head =
        "<ext:UBLExtensions xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\">"
        "<ext:UBLExtension><ext:ExtensionURI>urn:oasis:names:specification:ubl:dsig:enveloped:xades</ext:ExtensionURI>"
        "<ext:ExtensionContent><sig:UBLDocumentSignatures "
        "xmlns:sig=\"urn:oasis:names:specification:ubl:schema:xsd:CommonSignatureComponents-2\" "
        "xmlns:sac=\"urn:oasis:names:specification:ubl:schema:xsd:SignatureAggregateComponents-2\" "
        "xmlns:sbc=\"urn:oasis:names:specification:ubl:schema:xsd:SignatureBasicComponents-2\"><sac:SignatureInformation>"
        "<cbc:ID xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
        "urn:oasis:names:specification:ubl:signature:1</cbc:ID>"
        "<sbc:ReferencedSignatureID>urn:oasis:names:specification:ubl:signature:Invoice</sbc:ReferencedSignatureID>"
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"signature\">";
    EXPECT_EQ(b.substr(0, head.size()), head);
    EXPECT_EQ(b, head + expectedSi + "<ds:SignatureValue>" + encodeBase64(s.signature) +
                     "</ds:SignatureValue><ds:KeyInfo><ds:X509Data><ds:X509Certificate>" + certificateBase64(cert().pem) +
                     "</ds:X509Certificate></ds:X509Data></ds:KeyInfo><ds:Object>"
                     "<xades:QualifyingProperties xmlns:xades=\"http://uri.etsi.org/01903/v1.3.2#\" Target=\"signature\">" +
                     expectedSp +
                     "</xades:QualifyingProperties></ds:Object></ds:Signature></sac:SignatureInformation>"
                     "</sig:UBLDocumentSignatures></ext:ExtensionContent></ext:UBLExtension></ext:UBLExtensions>");
}

TEST_F(XadesSignatureTest, TheGatewaysBase64OfBase64FormSignsLikePem) {
    const std::string body = certificateBase64(cert().pem);
    const std::string doubled = encodeBase64(body);
    EXPECT_EQ(certificateBase64(doubled), body);
    EXPECT_EQ(certificateDigest(doubled), certificateDigest(cert().pem));
    const auto strip = [](std::string block) {
        const auto at = block.find("<ds:SignatureValue>");
        block.erase(at, block.find("</ds:SignatureValue>") - at);
        return block;
    };
    EXPECT_EQ(strip(signInvoiceXades(doubled, hash, cert().key.sec1Pem, time).extensionBlock),
              strip(signInvoiceXades(cert().pem, hash, cert().key.sec1Pem, time).extensionBlock));
}

TEST_F(XadesSignatureTest, KeysOtherThanSec1OnSecp256k1AreRefused) {
    const TestKey p256 = makeKey("prime256v1");
    for (const std::string& bad : {cert().key.pkcs8Pem, p256.sec1Pem, p256.pkcs8Pem, std::string("-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----"), std::string()})
        EXPECT_THROW(parseEcPrivateKeyPem(bad), ZatcaSigningError);
    EXPECT_THROW(signInvoiceXades(cert().pem, hash, cert().key.pkcs8Pem, time), ZatcaSigningError);
    // The SEC 1 body under another label is refused too.
    std::string relabelled = cert().key.sec1Pem;
    for (const char* word : {"BEGIN", "END"}) {
        const std::string from = std::string(word) + " EC PRIVATE KEY", to = std::string(word) + " PRIVATE KEY";
        relabelled.replace(relabelled.find(from), from.size(), to);
    }
    EXPECT_THROW(parseEcPrivateKeyPem(relabelled), ZatcaSigningError);
    EXPECT_NO_THROW(parseEcPrivateKeyPem(cert().key.sec1Pem));
}

TEST_F(XadesSignatureTest, AnUnreadableCertificateStopsTheSigning) {
    try {
        signInvoiceXades("not a certificate", hash, cert().key.sec1Pem, time);
        ADD_FAILURE();
    } catch (const ZatcaSigningError& e) {
        EXPECT_EQ(e.message(), "تعذّرت قراءة الشهادة — أعد تفعيل الربط بالهيئة");
    }
}

TEST_F(XadesSignatureTest, PublicKeyFormsAreThePointAndItsEightyEightByteInfo) {
    const EcPrivateKey key = parseEcPrivateKeyPem(cert().key.sec1Pem);
    const Bytes point = ecPublicPointBytes(key);
    ASSERT_EQ(point.size(), 65u);
    EXPECT_EQ(point[0], 0x04);
    const Bytes spki = ecPublicKeyDer(key);
    ASSERT_EQ(spki.size(), 88u);
    const Bytes prefix{0x30, 0x56, 0x30, 0x10, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                       0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x0A, 0x03, 0x42, 0x00};
    EXPECT_EQ(Bytes(spki.begin(), spki.begin() + 23), prefix);
    EXPECT_EQ(Bytes(spki.begin() + 23, spki.end()), point);
    EXPECT_EQ(certificatePublicKeyBytes(cert().pem), point) << "the certificate carries the device's key";
}

TEST_F(XadesSignatureTest, TheFinalInvoiceHashesToTheDigestItsSignatureCarries) {
    const std::string final = signedPhaseTwoText(sellerSettings(), false, oneLineSale(), oneLine(), cert());
    const std::string digest = between(final, "<ds:DigestValue>", "</ds:DigestValue>");
    EXPECT_EQ(zatcaInvoiceHash(final), digest);
    const std::string value = between(final, "<ds:SignatureValue>", "</ds:SignatureValue>");
    const auto raw = decodeBase64(digest);
    EXPECT_TRUE(verifiesWithCertificate(cert().pem, std::string(raw->begin(), raw->end()), *decodeBase64(value)));
}

TEST_F(XadesSignatureTest, SeveralDocumentsAreSignedAtOnce) {
    // Nothing is shared between signatures: four threads each make and check their own invoices.
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                EInvoiceDocument d = oneLineSale();
                d.doc_no = "INV-" + std::to_string(t * 10 + i);
                const std::string final = signedPhaseTwoText(sellerSettings(), false, d, oneLine(), cert());
                const std::string digest = between(final, "<ds:DigestValue>", "</ds:DigestValue>");
                const auto raw = decodeBase64(digest);
                const auto value = decodeBase64(between(final, "<ds:SignatureValue>", "</ds:SignatureValue>"));
                if (zatcaInvoiceHash(final) == digest && raw && value &&
                    verifiesWithCertificate(cert().pem, std::string(raw->begin(), raw->end()), *value))
                    ++good;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 20);
}

TEST(CertificateFields, IssuerTextTakesTheAttributesInReverseOrder) {
    struct Case {
        NameParts issuer;
        const char* text;
    };
    const Case cases[] = {
        {{{"C", "SA"}, {"O", "Acme"}, {"CN", "Issuing CA"}}, "CN=Issuing CA, O=Acme, C=SA"},
        {{{"DC", "local"}, {"DC", "test"}, {"CN", "Test EGS CA"}}, "CN=Test EGS CA, DC=test, DC=local"},
        {{{"C", "SA"}, {"2.5.4.97", "value"}}, "2.5.4.97=value, C=SA"},
        {{{"emailAddress", "ca@example.sa"}, {"serialNumber", "7"}, {"L", "الرياض"}}, "L=الرياض, SERIALNUMBER=7, E=ca@example.sa"},
    };
    for (const Case& c : cases) {
        const TestCertificate cert = issueCertificate(c.issuer, "42");
        const IssuerAndSerial is = certificateIssuerAndSerial(cert.pem);
        EXPECT_EQ(is.issuer, c.text);
        EXPECT_EQ(is.serial, "42");
    }
}

TEST(CertificateFields, UnreadableCertificatesGiveNothing) {
    for (const std::string bad : {"", "garbage", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----", "MAAA"}) {
        const IssuerAndSerial is = certificateIssuerAndSerial(bad);
        EXPECT_TRUE(is.issuer.empty() && is.serial.empty()) << bad;
        EXPECT_FALSE(certificateSignatureBytes(bad)) << bad;
        EXPECT_FALSE(certificatePublicKeyBytes(bad)) << bad;
    }
}

TEST(CertificateFields, SignatureBytesAreTheSignatureValueOfTheCertificate) {
    const TestCertificate cert = issueCertificate();
    const auto bytes = certificateSignatureBytes(cert.pem);
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)[0], 0x30) << "an ECDSA signature is a DER SEQUENCE";
    const auto der = decodeBase64(certificateBase64(cert.pem));
    const std::string whole(der->begin(), der->end());
    EXPECT_NE(whole.find(std::string(bytes->begin(), bytes->end())), std::string::npos);
    EXPECT_EQ(stripPem("-----BEGIN CERTIFICATE-----\r\nAB CD\n\tEF\n-----END CERTIFICATE-----\n"), "ABCDEF");
}

}  // namespace
}  // namespace tesvar
