#pragma once
// Readers of the fields of the device's certificate, as the gateway hands it out (PEM, Base64 DER, or Base64
// of the Base64 text). They never throw: an unreadable certificate gives empty texts or none, and the caller
// treats that as "no usable certificate". Parsing is OpenSSL's X.509 parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct asn1_string_st ASN1_STRING;
typedef struct X509_name_st X509_NAME;

namespace tesvar {

using Bytes = std::vector<std::uint8_t>;

// Every armour marker (five hyphens, capital letters and blanks, five hyphens) and then all white space removed.
std::string stripPem(std::string_view text);
// The Base64 text of the certificate's DER.
std::string certificateBase64(std::string_view certificateText);

struct IssuerAndSerial {
    std::string issuer;  // x509NameText of the issuer
    std::string serial;  // the serial number in decimal
};
// Two empty texts when the certificate does not read.
IssuerAndSerial certificateIssuerAndSerial(std::string_view certificateText);
// The certificate's signature value (without the unused-bits octet).
std::optional<Bytes> certificateSignatureBytes(std::string_view certificateText);
// The subject public key bits (an EC point) of the certificate.
std::optional<Bytes> certificatePublicKeyBytes(std::string_view certificateText);

// The content octets of an ASN.1 string read as UTF-8, malformed bytes replaced by U+FFFD.
std::string asn1TextValue(const ASN1_STRING* value);
// "CN=…, O=…, C=…": the attributes in reverse order of their encoding (most specific first), short names
// CN, C, O, OU, DC, SN, SERIALNUMBER, L, ST, E, any other attribute by its dotted identifier; values as they
// are (no further escaping).
std::string x509NameText(const X509_NAME* name);

}  // namespace tesvar
