#include "einvoice/signing/certificate_fields.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>

#include "core/files/base64.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

bool isMarkerChar(char c) { return (c >= 'A' && c <= 'Z') || c == ' '; }

X509Ptr readCertificate(std::string_view text) {
    const auto der = decodeBase64(certificateBase64(text));
    if (!der || der->empty()) return nullptr;
    const unsigned char* p = der->data();
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der->size())));
    return cert;
}

const char* shortName(const std::string& oid) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"2.5.4.3", "CN"},  {"2.5.4.6", "C"},  {"2.5.4.10", "O"},  {"2.5.4.11", "OU"},
        {"0.9.2342.19200300.100.1.25", "DC"}, {"2.5.4.4", "SN"},  {"2.5.4.5", "SERIALNUMBER"},
        {"2.5.4.7", "L"},   {"2.5.4.8", "ST"}, {"1.2.840.113549.1.9.1", "E"}};
    for (const auto& [id, name] : kNames)
        if (oid == id) return name;
    return nullptr;
}

}  // namespace

std::string stripPem(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.substr(i, 5) == "-----") {
            std::size_t j = i + 5;
            while (j < text.size() && isMarkerChar(text[j])) ++j;
            if (j > i + 5 && text.substr(j, 5) == "-----") {
                i = j + 5;
                continue;
            }
        }
        out += text[i++];
    }
    std::string compact;
    compact.reserve(out.size());
    for (char c : out)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') compact += c;
    return compact;
}

std::string certificateBase64(std::string_view certificateText) {
    const std::string b = stripPem(certificateText);
    const auto bytes = decodeBase64(b);
    if (bytes && !bytes->empty() && (*bytes)[0] != 0x30) {
        // Base64 of the Base64 text, as the gateway returns its certificates.
        const std::string inner(bytes->begin(), bytes->end());
        std::string text;
        for (std::size_t pos = 0; pos < inner.size();) {
            const char32_t cp = utf8::next(inner, pos);
            utf8::append(text, cp >= 0xDC80 && cp <= 0xDCFF ? U'\uFFFD' : cp);
        }
        const std::string again = stripPem(text);
        if (const auto decoded = decodeBase64(again); decoded && !decoded->empty()) return again;
    }
    return b;
}

IssuerAndSerial certificateIssuerAndSerial(std::string_view certificateText) {
    const X509Ptr cert = readCertificate(certificateText);
    if (!cert) return {};
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.get());
    BIGNUM* bn = serial ? ASN1_INTEGER_to_BN(serial, nullptr) : nullptr;
    if (bn == nullptr) return {};
    char* decimal = BN_bn2dec(bn);
    BN_free(bn);
    if (decimal == nullptr) return {};
    IssuerAndSerial out{x509NameText(X509_get_issuer_name(cert.get())), decimal};
    OPENSSL_free(decimal);
    return out;
}

std::optional<Bytes> certificateSignatureBytes(std::string_view certificateText) {
    const X509Ptr cert = readCertificate(certificateText);
    if (!cert) return std::nullopt;
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, cert.get());
    if (signature == nullptr) return std::nullopt;
    const unsigned char* data = ASN1_STRING_get0_data(signature);
    return Bytes(data, data + ASN1_STRING_length(signature));
}

std::optional<Bytes> certificatePublicKeyBytes(std::string_view certificateText) {
    const X509Ptr cert = readCertificate(certificateText);
    if (!cert) return std::nullopt;
    const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(cert.get());
    if (key == nullptr) return std::nullopt;
    const unsigned char* data = ASN1_STRING_get0_data(key);
    return Bytes(data, data + ASN1_STRING_length(key));
}

std::string asn1TextValue(const ASN1_STRING* value) {
    if (value == nullptr) return {};
    const unsigned char* data = ASN1_STRING_get0_data(value);
    const int length = ASN1_STRING_length(value);
    if (data == nullptr || length <= 0) return {};
    const std::string_view raw(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    std::string text;
    for (std::size_t pos = 0; pos < raw.size();) {
        const char32_t cp = utf8::next(raw, pos);
        utf8::append(text, cp >= 0xDC80 && cp <= 0xDCFF ? U'\uFFFD' : cp);
    }
    return text;
}

std::string x509NameText(const X509_NAME* name) {
    if (name == nullptr) return {};
    std::vector<std::string> pairs;
    const int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        char oid[128];
        if (OBJ_obj2txt(oid, sizeof oid, object, 1) <= 0) continue;
        const char* known = shortName(oid);
        pairs.push_back(std::string(known ? known : oid) + "=" + asn1TextValue(X509_NAME_ENTRY_get_data(entry)));
    }
    std::string out;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (!out.empty()) out += ", ";
        out += *it;
    }
    return out;
}

}  // namespace tesvar
