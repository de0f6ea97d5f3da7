#pragma once
// The enveloped XAdES signature of a phase-2 invoice, on OpenSSL 3: the device's EC key on secp256k1,
// ECDSA with SHA-256, nonces from OpenSSL's random generator, s always in the lower half of the group order.
// The signature value is made over the 32 raw bytes of the invoice hash, which is what the authority's
// verifier checks; the signed-info text carries that hash and the digest of the signed properties.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/dates/dates.h"
#include "einvoice/signing/certificate_fields.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tesvar {

// A signing failure: an unreadable certificate or key, or a refused signature. It carries only its message.
class ZatcaSigningError : public std::runtime_error {
public:
    explicit ZatcaSigningError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// An EC private key on secp256k1 (shared, immutable once read).
class EcPrivateKey {
public:
    explicit EcPrivateKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
    EVP_PKEY* get() const { return key_.get(); }

private:
    std::shared_ptr<EVP_PKEY> key_;
};

// A PEM "EC PRIVATE KEY" (SEC 1) whose parameters name secp256k1. A PKCS #8 wrapper, a key on any other
// curve, or a key without its curve is refused with ZatcaSigningError: a key of another curve would sign
// invoices the authority rejects.
EcPrivateKey parseEcPrivateKeyPem(std::string_view pemText);
// ECDSA-SHA256 over the bytes, as the DER SEQUENCE of r and s with s ≤ n / 2.
Bytes ecdsaSignDer(std::string_view bytes, const EcPrivateKey& key);
// The uncompressed public point: 04, X, Y (65 bytes).
Bytes ecPublicPointBytes(const EcPrivateKey& key);
// The DER SubjectPublicKeyInfo of the public point (id-ecPublicKey, secp256k1; 88 bytes).
Bytes ecPublicKeyDer(const EcPrivateKey& key);

// hexDigestBase64 of the certificate's Base64 text (the text, not its DER bytes).
std::string certificateDigest(std::string_view certificateText);
// One ds:Transform of the XPath filter with the expression.
std::string xpathTransformXml(std::string_view expression);
// The local date-time in UTC, "yyyy-MM-ddTHH:mm:ss".
std::string utcSigningTime(const DateTime& localTime);

struct XadesSignature {
    std::string extensionBlock;  // the ext:UBLExtensions element, written right after the Invoice start tag
    Bytes signature;             // the DER signature (QR tag 7 carries its Base64 text)
};
// Throws ZatcaSigningError "تعذّرت قراءة الشهادة — أعد تفعيل الربط بالهيئة" when the certificate has no
// readable serial number, and ZatcaSigningError for a key parseEcPrivateKeyPem refuses or a hash that is not
// the Base64 of 32 bytes.
XadesSignature signInvoiceXades(std::string_view certificateText, std::string_view invoiceHash,
                                std::string_view privateKeyText, const DateTime& invoiceTime);

}  // namespace tesvar
