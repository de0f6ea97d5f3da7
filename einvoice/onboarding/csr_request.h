#pragma once
// The certificate signing request a device sends to be linked with the tax authority's gateway: what it
// says about the taxpayer and the device (CsrProfile), how the profile is filled from the company settings
// and checked, the device's key pair and the PKCS #10 request in DER, PEM and Base64.
//
// The key pair comes from OpenSSL's EVP_PKEY_keygen on secp256k1 and the signature from OpenSSL's ECDSA:
// a hand-made generator or nonce is the classic way an ECDSA key leaks. The outputs keep their fixed forms:
// the SEC 1 key with its 32-byte scalar, the DER of the request field by field, s in the lower half.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "einvoice/signing/xades_signature.h"

namespace tesvar {

struct CsrProfile {
    std::string commonName;
    std::string organizationName;
    std::string organizationUnit;
    std::string vatNumber;
    std::string invoiceTypes;  // four of "0"/"1": standard, simplified, then "00"
    std::string registeredAddress;
    std::string businessCategory;
    std::string solutionName = "Tesvar";
    std::string model = "POS";
    std::string deviceSerial;
    std::string environment = "production";
    std::string country = "SA";
};

struct CsrBundle {
    std::string privateKeyPem;  // "EC PRIVATE KEY" (SEC 1)
    std::string csrPem;         // "CERTIFICATE REQUEST" (PKCS #10)
    std::string csrBase64;      // Base64 of the UTF-8 bytes of csrPem
};

// The environment as every part of the link reads it: unset or blank is "production".
std::string zatcaEnvironment(const SettingsMap& settings);

// "zatca.device_serial@" + the normalised device code.
std::string deviceSerialSettingKey(std::string_view deviceCode);
// "DEV-" + (milliseconds since 1970 modulo 1000000); never the same text twice in one process.
std::string newDeviceSerial();
// The prefix of the environment ("", "PRE-", "TST-") and the Latin part of the company name with the VAT
// number, the VAT number alone, or "EGS".
std::string csrCommonName(std::string_view companyName, std::string_view environment, std::string_view vatNumber);
// "1-" + solution name + "|2-" + model + "|3-" + device serial.
std::string csrSerialNumberText(const CsrProfile& profile);
// "ZATCA-Code-Signing", "PREZATCA-Code-Signing" or "TSTZATCA-Code-Signing".
std::string csrTemplateName(std::string_view environment);
// What the compliance call sends: the trimmed text, Base64 of it when it is PEM.
std::string csrForUpload(std::string_view storedCsr);
// The declared types text of the two ticks: "1"/"0" standard, "1"/"0" simplified, then "00".
std::string invoiceTypesText(bool standard, bool simplified);

// The profile the link screen and the link run build: one function for both, solution "Tesvar", model
// "POS", the address of building, street, district and city joined with " - ". With freshDevice a new
// serial, whatever is stored.
CsrProfile csrProfileFromSettings(const SettingsMap& settings, bool freshDevice = false);

// Every message that applies, in order; empty when the profile may be sent.
std::vector<std::string> validateCsrProfile(const CsrProfile& profile);

// A key pair on secp256k1: the key, its uncompressed public point (65 bytes) and its scalar (32 bytes).
struct CsrKeyPair {
    EcPrivateKey key;
    Bytes publicPoint;
    Bytes scalar;
};
CsrKeyPair generateCsrKeyPair();

// The DER of certificationRequestInfo: version 0, subject C, OU, O, CN, the public key, the extension
// request with the template name and the directory name of the device.
Bytes buildCertificationRequestInfo(const CsrProfile& profile, const Bytes& publicPoint);
// RFC 7468: 64-character lines, no line feed after the END line.
std::string pemEncode(std::string_view label, const Bytes& der);
// The scalar as exactly 32 big-endian bytes (leading zeros kept). Throws std::invalid_argument when it
// does not fit.
Bytes scalarTo32Bytes(const Bytes& bigEndianScalar);
// The SEC 1 ECPrivateKey of the key pair as PEM.
std::string encodeEcPrivateKeyPem(const Bytes& scalar, const Bytes& publicPoint);

// The request and its key. Throws ValidationError with the messages joined with " · " before any key is
// made; a failure of the key or signature arithmetic is raised as ZatcaSigningError.
CsrBundle buildCsrBundle(const CsrProfile& profile);

}  // namespace tesvar
