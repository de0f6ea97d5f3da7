#include "einvoice/signing/xades_signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>

#include "core/files/base64.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/xml_text.h"

namespace tesvar {

namespace {

constexpr std::string_view kDs = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kXades = "http://uri.etsi.org/01903/v1.3.2#";
constexpr std::string_view kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr std::string_view kC14n11 = "http://www.w3.org/2006/12/xml-c14n11";
constexpr std::string_view kEcdsa256 = "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256";
constexpr std::string_view kXpath = "http://www.w3.org/TR/1999/REC-xpath-19991116";
constexpr std::string_view kSigProps = "http://www.w3.org/2000/09/xmldsig#SignatureProperties";
// DER of the object identifier 1.3.132.0.10 (secp256k1).
constexpr unsigned char kSecp256k1Oid[] = {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x0A};

const std::string kKeyRefused =
    "المفتاح الخاص ليس مفتاح EC PRIVATE KEY على المنحنى secp256k1 — أعد تفعيل الربط بالهيئة";

// One DER element: its tag, where its content starts and how long it is.
struct Der {
    unsigned char tag = 0;
    std::size_t content = 0, length = 0, end = 0;
};

bool readDer(const Bytes& b, std::size_t at, Der& out) {
    if (at + 2 > b.size()) return false;
    out.tag = b[at];
    std::size_t pos = at + 1;
    std::size_t length = b[pos++];
    if (length & 0x80) {
        const std::size_t n = length & 0x7F;
        if (n == 0 || n > 4 || pos + n > b.size()) return false;
        length = 0;
        for (std::size_t i = 0; i < n; ++i) length = (length << 8) | b[pos++];
    }
    if (pos + length > b.size()) return false;
    out.content = pos;
    out.length = length;
    out.end = pos + length;
    return true;
}

// SEC 1: SEQUENCE { INTEGER 1, OCTET STRING d, [0] { OID of the curve }, [1] public key (optional) }.
bool isSec1OnSecp256k1(const Bytes& der) {
    Der outer, version, secret, params;
    if (!readDer(der, 0, outer) || outer.tag != 0x30 || outer.end != der.size()) return false;
    if (!readDer(der, outer.content, version) || version.tag != 0x02) return false;
    if (!readDer(der, version.end, secret) || secret.tag != 0x04) return false;
    if (!readDer(der, secret.end, params) || params.tag != 0xA0) return false;
    return params.length == sizeof kSecp256k1Oid &&
           std::memcmp(der.data() + params.content, kSecp256k1Oid, sizeof kSecp256k1Oid) == 0;
}

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

const BIGNUM* secp256k1Order() {
    static EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    return group ? EC_GROUP_get0_order(group) : nullptr;
}

// s and n − s both verify; the lower one is the form strict verifiers accept.
Bytes lowS(const unsigned char* der, std::size_t size) {
    const unsigned char* p = der;
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(size));
    if (sig == nullptr) throw ZatcaSigningError("ECDSA signature could not be read back");
    const BIGNUM* order = secp256k1Order();
    const BIGNUM *r = nullptr, *s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    BIGNUM* half = BN_dup(order);
    BN_rshift1(half, half);
    if (BN_cmp(s, half) > 0) {
        BIGNUM* flipped = BN_new();
        BN_sub(flipped, order, s);
        ECDSA_SIG_set0(sig, BN_dup(r), flipped);
    }
    BN_free(half);
    unsigned char* out = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &out);
    ECDSA_SIG_free(sig);
    if (length <= 0) throw ZatcaSigningError("ECDSA signature could not be written");
    Bytes bytes(out, out + length);
    OPENSSL_free(out);
    return bytes;
}

std::string signedProperties(std::string_view time, std::string_view certDigest, std::string_view issuer,
                             std::string_view serial) {
    std::string s;
    s += "<xades:SignedProperties xmlns:xades=\"";
    s += kXades;
    s += "\" Id=\"xadesSignedProperties\"><xades:SignedSignatureProperties><xades:SigningTime>";
    s += time;
    s += "</xades:SigningTime><xades:SigningCertificate><xades:Cert><xades:CertDigest><ds:DigestMethod xmlns:ds=\"";
    s += kDs;
    s += "\" Algorithm=\"";
    s += kSha256;
    s += "\"></ds:DigestMethod><ds:DigestValue xmlns:ds=\"";
    s += kDs;
    s += "\">";
    s += certDigest;
    s += "</ds:DigestValue></xades:CertDigest><xades:IssuerSerial><ds:X509IssuerName xmlns:ds=\"";
    s += kDs;
    s += "\">";
    s += issuer;
    s += "</ds:X509IssuerName><ds:X509SerialNumber xmlns:ds=\"";
    s += kDs;
    s += "\">";
    s += serial;
    s += "</ds:X509SerialNumber></xades:IssuerSerial></xades:Cert></xades:SigningCertificate>"
         "</xades:SignedSignatureProperties></xades:SignedProperties>";
    return s;
}

std::string signedInfo(std::string_view invoiceHash, std::string_view propertiesDigest) {
    std::string s;
    s += "<ds:SignedInfo xmlns:ds=\"";
    s += kDs;
    s += "\"><ds:CanonicalizationMethod Algorithm=\"";
    s += kC14n11;
    s += "\"></ds:CanonicalizationMethod><ds:SignatureMethod Algorithm=\"";
    s += kEcdsa256;
    s += "\"></ds:SignatureMethod><ds:Reference Id=\"invoiceSignedData\" URI=\"\"><ds:Transforms>";
    s += xpathTransformXml("not(//ancestor-or-self::ext:UBLExtensions)");
    s += xpathTransformXml("not(//ancestor-or-self::cac:Signature)");
    s += xpathTransformXml("not(//ancestor-or-self::cac:AdditionalDocumentReference[cbc:ID='QR'])");
    s += "<ds:Transform Algorithm=\"";
    s += kC14n11;
    s += "\"></ds:Transform></ds:Transforms><ds:DigestMethod Algorithm=\"";
    s += kSha256;
    s += "\"></ds:DigestMethod><ds:DigestValue>";
    s += invoiceHash;
    s += "</ds:DigestValue></ds:Reference><ds:Reference Type=\"";
    s += kSigProps;
    s += "\" URI=\"#xadesSignedProperties\"><ds:DigestMethod Algorithm=\"";
    s += kSha256;
    s += "\"></ds:DigestMethod><ds:DigestValue>";
    s += propertiesDigest;
    s += "</ds:DigestValue></ds:Reference></ds:SignedInfo>";
    return s;
}

}  // namespace

EcPrivateKey parseEcPrivateKeyPem(std::string_view pemText) {
    // Armour, when there is any, must name the SEC 1 structure; the structure itself is checked below.
    for (std::size_t at = pemText.find("-----BEGIN "); at != std::string_view::npos;
         at = pemText.find("-----BEGIN ", at + 1)) {
        constexpr std::string_view kSec1 = "-----BEGIN EC PRIVATE KEY-----";
        if (pemText.substr(at, kSec1.size()) != kSec1) throw ZatcaSigningError(kKeyRefused);
    }
    const auto der = decodeBase64(stripPem(pemText));
    if (!der || !isSec1OnSecp256k1(*der)) throw ZatcaSigningError(kKeyRefused);
    EVP_PKEY* pkey = nullptr;
    OSSL_DECODER_CTX* ctx =
        OSSL_DECODER_CTX_new_for_pkey(&pkey, "DER", "type-specific", "EC", EVP_PKEY_KEYPAIR, nullptr, nullptr);
    const unsigned char* data = der->data();
    std::size_t size = der->size();
    const bool ok = ctx != nullptr && OSSL_DECODER_from_data(ctx, &data, &size) == 1 && pkey != nullptr;
    OSSL_DECODER_CTX_free(ctx);
    if (!ok) {
        EVP_PKEY_free(pkey);
        throw ZatcaSigningError(kKeyRefused);
    }
    EVP_PKEY_set_utf8_string_param(pkey, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT,
                                   OSSL_PKEY_EC_POINT_CONVERSION_FORMAT_UNCOMPRESSED);
    return EcPrivateKey(std::shared_ptr<EVP_PKEY>(pkey, EVP_PKEY_free));
}

Bytes ecdsaSignDer(std::string_view bytes, const EcPrivateKey& key) {
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        throw ZatcaSigningError("ECDSA signing could not start");
    std::size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (EVP_DigestSign(ctx.get(), nullptr, &size, data, bytes.size()) != 1)
        throw ZatcaSigningError("ECDSA signing failed");
    Bytes signature(size);
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, data, bytes.size()) != 1)
        throw ZatcaSigningError("ECDSA signing failed");
    return lowS(signature.data(), size);
}

Bytes ecPublicPointBytes(const EcPrivateKey& key) {
    unsigned char point[133];
    std::size_t size = 0;
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size) != 1)
        throw ZatcaSigningError("public key could not be read");
    return Bytes(point, point + size);
}

Bytes ecPublicKeyDer(const EcPrivateKey& key) {
    unsigned char* out = nullptr;
    const int length = i2d_PUBKEY(key.get(), &out);
    if (length <= 0) throw ZatcaSigningError("public key could not be written");
    Bytes der(out, out + length);
    OPENSSL_free(out);
    return der;
}

std::string certificateDigest(std::string_view certificateText) {
    return hexDigestBase64(certificateBase64(certificateText));
}

std::string xpathTransformXml(std::string_view expression) {
    std::string s = "<ds:Transform Algorithm=\"";
    s += kXpath;
    s += "\"><ds:XPath>";
    s += escapeXmlMarkup(expression);
    s += "</ds:XPath></ds:Transform>";
    return s;
}

std::string utcSigningTime(const DateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    tm.tm_isdst = -1;
    const std::time_t moment = std::mktime(&tm);
    std::tm utc{};
    gmtime_r(&moment, &utc);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

XadesSignature signInvoiceXades(std::string_view certificateText, std::string_view invoiceHash,
                                std::string_view privateKeyText, const DateTime& invoiceTime) {
    const std::string signingTime = utcSigningTime(invoiceTime);
    const std::string certificate = certificateBase64(certificateText);
    const IssuerAndSerial issuerSerial = certificateIssuerAndSerial(certificateText);
    if (issuerSerial.serial.empty()) throw ZatcaSigningError("تعذّرت قراءة الشهادة — أعد تفعيل الربط بالهيئة");
    const std::string properties = signedProperties(signingTime, hexDigestBase64(certificate),
                                                    escapeXmlMarkup(issuerSerial.issuer), issuerSerial.serial);
    const std::string info = signedInfo(invoiceHash, hexDigestBase64(properties));
    const EcPrivateKey key = parseEcPrivateKeyPem(privateKeyText);
    const auto digest = decodeBase64(invoiceHash);
    if (!digest || digest->size() != 32) throw ZatcaSigningError("invoice hash is not the Base64 of a SHA-256 digest");
    Bytes signature = ecdsaSignDer(std::string_view(reinterpret_cast<const char*>(digest->data()), digest->size()), key);

    std::string block;
    block.reserve(info.size() + properties.size() + certificate.size() + 1200);
    block += "<ext:UBLExtensions xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\">"
             "<ext:UBLExtension><ext:ExtensionURI>urn:oasis:names:specification:ubl:dsig:enveloped:xades</ext:ExtensionURI>"
             "<ext:ExtensionContent><sig:UBLDocumentSignatures "
             "xmlns:sig=\"urn:oasis:names:specification:ubl:schema:xsd:CommonSignatureComponents-2\" "
             "xmlns:sac=\"urn:oasis:names:specification:ubl:schema:xsd:SignatureAggregateComponents-2\" "
             "xmlns:sbc=\"urn:oasis:names:specification:ubl:schema:xsd:SignatureBasicComponents-2\">"
             "<sac:SignatureInformation>"
             "<cbc:ID xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
             "urn:oasis:names:specification:ubl:signature:1</cbc:ID>"
             "<sbc:ReferencedSignatureID>urn:oasis:names:specification:ubl:signature:Invoice</sbc:ReferencedSignatureID>"
             "<ds:Signature xmlns:ds=\"";
    block += kDs;
    block += "\" Id=\"signature\">";
    block += info;
    block += "<ds:SignatureValue>";
    block += encodeBase64(signature);
    block += "</ds:SignatureValue><ds:KeyInfo><ds:X509Data><ds:X509Certificate>";
    block += certificate;
    block += "</ds:X509Certificate></ds:X509Data></ds:KeyInfo><ds:Object><xades:QualifyingProperties xmlns:xades=\"";
    block += kXades;
    block += "\" Target=\"signature\">";
    block += properties;
    block += "</xades:QualifyingProperties></ds:Object></ds:Signature></sac:SignatureInformation>"
             "</sig:UBLDocumentSignatures></ext:ExtensionContent></ext:UBLExtension></ext:UBLExtensions>";
    return {std::move(block), std::move(signature)};
}

}  // namespace tesvar
