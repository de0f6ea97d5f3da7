/*
 * Builds a signed certificate request by writing its DER by hand, while OpenSSL supplies the key
 * and the big-number work. Settings become a profile, the profile is validated, and only then is a
 * key made, the request body encoded and those exact bytes signed. The DER helpers nest from the
 * inside out, since a length can be written only once its content is complete. The one piece of
 * state kept between calls is the last issued device serial, held in an atomic so that concurrent
 * callers do not draw the same number.
 */
#include "einvoice/onboarding/csr_request.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"

namespace tesvar {

using utf8::trim;

namespace {

// ---- a small DER writer: definite lengths, one tag byte ----

void appendLength(Bytes& out, std::size_t length) {
    // Below 128 the length is its own single byte. From 128 up, the first byte is 0x80 plus the
    // number of length bytes, which follow highest first: 300 is 0x012C and becomes 82 01 2C.
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    Bytes digits;
    // Inserting at the front turns the low-byte-first loop into big-endian order. The loop stops
    // when nothing is left, so no leading zero byte appears, as DER requires the shortest form.
    for (std::size_t n = length; n > 0; n >>= 8) digits.insert(digits.begin(), static_cast<std::uint8_t>(n & 0xFF));
    out.push_back(static_cast<std::uint8_t>(0x80 | digits.size()));
    out.insert(out.end(), digits.begin(), digits.end());
}

Bytes tlv(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    appendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes tlv(std::uint8_t tag, std::string_view text) { return tlv(tag, Bytes(text.begin(), text.end())); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

constexpr std::uint8_t kInteger = 0x02, kBitString = 0x03, kOctetString = 0x04, kOid = 0x06, kUtf8 = 0x0C,
                       kPrintable = 0x13, kSequence = 0x30, kSet = 0x31;

Bytes sequence(std::initializer_list<Bytes> parts) { return tlv(kSequence, concat(parts)); }

// Precondition: digits and single dots only, with at least two arcs, because arcs[0] and arcs[1]
// are read directly below.
Bytes oid(std::string_view dotted) {
    std::vector<std::uint64_t> arcs;
    std::uint64_t n = 0;
    for (char c : dotted) {
        if (c == '.') {
            arcs.push_back(n);
            n = 0;
        } else {
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    arcs.push_back(n);
    Bytes content{static_cast<std::uint8_t>(arcs[0] * 40 + arcs[1])};
    for (std::size_t i = 2; i < arcs.size(); ++i) {
        Bytes base128;
        std::uint64_t v = arcs[i];
        // Seven bits go in each byte, and all but the last have the high bit set to say that more
        // follow. The last byte is placed first and the others are put before it: 113549 becomes
        // 86 F7 0D.
        base128.insert(base128.begin(), static_cast<std::uint8_t>(v & 0x7F));
        for (v >>= 7; v > 0; v >>= 7) base128.insert(base128.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
        content.insert(content.end(), base128.begin(), base128.end());
    }
    return tlv(kOid, content);
}

Bytes bitString(const Bytes& bits) {
    // The first content byte of a BIT STRING counts the unused bits at its end; it is zero because
    // the input is whole bytes.
    Bytes content{0x00};
    content.insert(content.end(), bits.begin(), bits.end());
    return tlv(kBitString, content);
}

// One relative distinguished name: SET { SEQUENCE { OID, value } }.
Bytes csrRdnEntry(std::string_view attributeOid, const Bytes& value) {
    // The SET holds a single element, so the DER rule that sorts the members of a SET needs no
    // code here.
    return tlv(kSet, sequence({oid(attributeOid), value}));
}

Bytes buildCsrAltNameDirectory(const CsrProfile& p) {
    const Bytes name = sequence({csrRdnEntry("2.5.4.4", tlv(kUtf8, csrSerialNumberText(p))),
                                 csrRdnEntry("0.9.2342.19200300.100.1.1", tlv(kUtf8, p.vatNumber)),
                                 csrRdnEntry("2.5.4.12", tlv(kUtf8, p.invoiceTypes)),
                                 csrRdnEntry("2.5.4.26", tlv(kUtf8, p.registeredAddress)),
                                 csrRdnEntry("2.5.4.15", tlv(kUtf8, p.businessCategory))});
    // 0xA4 is the constructed context tag 4, the directoryName choice of GeneralName. The name
    // keeps its own SEQUENCE tag inside it, because a Name is itself a CHOICE and must be tagged
    // explicitly.
    return sequence({tlv(0xA4, name)});
}

Bytes buildCsrExtensionRequest(const CsrProfile& p) {
    // Each extension value is complete DER wrapped again in an OCTET STRING. The critical flag is
    // left out because it defaults to false, and DER does not encode default values.
    const Bytes extensions = sequence({
        sequence({oid("1.3.6.1.4.1.311.20.2"), tlv(kOctetString, tlv(kUtf8, csrTemplateName(p.environment)))}),
        sequence({oid("2.5.29.17"), tlv(kOctetString, buildCsrAltNameDirectory(p))}),
    });
    // 0xA0 takes the place of the SET tag of the request's attributes, so the one attribute sits
    // directly inside it. The inner SET holds that attribute's values.
    return tlv(0xA0, sequence({oid("1.2.840.113549.1.9.14"), tlv(kSet, extensions)}));
}

std::string trimmed(std::string_view s) { return std::string(trim(s)); }

// A missing key and a blank value both come back as empty text, which lets callers test for
// emptiness alone.
std::string setting(const SettingsMap& settings, std::string_view key) {
    auto it = settings.find(key);
    return it == settings.end() ? std::string() : trimmed(it->second);
}

// Order is priority: the first key with a non-blank value wins, and a key that is stored but blank
// does not hide the ones after it.
std::string firstSet(const SettingsMap& settings, std::initializer_list<std::string_view> keys, std::string fallback = {}) {
    for (std::string_view key : keys) {
        std::string v = setting(settings, key);
        if (!v.empty()) return v;
    }
    return fallback;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& p : parts) {
        // The test looks at the text so far and not at the position, so an empty first part would
        // get no separator after it. The callers here pass only non-empty parts.
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

}  // namespace

std::string zatcaEnvironment(const SettingsMap& settings) {
    std::string environment = setting(settings, "zatca.environment");
    // Other text is returned as it stands; csrCommonName and csrTemplateName then treat an unknown
    // name as the test environment.
    return environment.empty() ? std::string("production") : environment;
}

std::string deviceSerialSettingKey(std::string_view deviceCode) {
    return "zatca.device_serial@" + normalizeDeviceCode(deviceCode);
}

std::string newDeviceSerial() {
    // Two requests made in the same millisecond still get two serials: the authority refuses a second
    // certificate for a serial it has seen.
    // Serials only move forward within a process (until the modulo wraps).
    static std::atomic<std::int64_t> last{-1};
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::int64_t value = now % 1000000;
    std::int64_t previous = last.load();
    while (true) {
        // The clock value is used only when it is ahead of the last serial; otherwise the last one
        // is stepped by one. With last at 123456 and the clock also giving 123456, the result is
        // 123457. After 999999 the step gives 0.
        const std::int64_t candidate = previous >= 0 && value <= previous ? (previous + 1) % 1000000 : value;
        // On failure the exchange reloads previous with the value another thread stored, so the
        // next pass computes its candidate from that. A weak exchange may also fail for no reason,
        // which the loop absorbs.
        if (last.compare_exchange_weak(previous, candidate)) {
            value = candidate;
            break;
        }
    }
    return "DEV-" + std::to_string(value);
}

// For simulation, "Al-Noor  Co." with VAT number 300000000000003 gives
// "PRE-Al-Noor-Co-300000000000003": the two blanks become one dash and the full stop is dropped
// without leaving one.
std::string csrCommonName(std::string_view companyName, std::string_view environment, std::string_view vatNumber) {
    const std::string prefix = environment == "production" ? "" : environment == "simulation" ? "PRE-" : "TST-";
    std::string body;
    bool pendingDash = false;
    for (char c : std::string(trim(companyName))) {
        // The cast keeps the bytes of UTF-8 text above 127 where char is signed, so they fail the
        // letter ranges and are dropped.
        const auto u = static_cast<unsigned char>(c);
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (letter) {
            // A dash is written only when a kept character follows, and only after an earlier one,
            // which is how both ends stay free of dashes.
            if (pendingDash && !body.empty()) body += '-';
            pendingDash = false;
            body += c;
        } else if (c == ' ' || c == '-' || c == '\t' || c == '\n' || c == '\r') {
            pendingDash = true;  // runs of blanks and dashes become one dash; none at either end
        }
    }
    const std::string vat = trimmed(vatNumber);
    // A name written wholly in Arabic leaves the body empty, so the VAT number stands in for it
    // without a leading dash.
    if (body.empty()) return prefix + (vat.empty() ? std::string("EGS") : vat);
    return prefix + body + (vat.empty() ? std::string() : "-" + vat);
}

std::string csrSerialNumberText(const CsrProfile& p) {
    return "1-" + p.solutionName + "|2-" + p.model + "|3-" + p.deviceSerial;
}

std::string csrTemplateName(std::string_view environment) {
    if (environment == "production") return "ZATCA-Code-Signing";
    if (environment == "simulation") return "PREZATCA-Code-Signing";
    return "TSTZATCA-Code-Signing";
}

std::string csrForUpload(std::string_view storedCsr) {
    const std::string text = trimmed(storedCsr);
    // Text without a PEM header is passed on unchanged, on the assumption that it is already
    // Base64; encoding it again would wrap it twice.
    return text.find("-----BEGIN") != std::string::npos ? encodeBase64(text) : text;
}

std::string invoiceTypesText(bool standard, bool simplified) {
    return std::string(standard ? "1" : "0") + (simplified ? "1" : "0") + "00";
}

CsrProfile csrProfileFromSettings(const SettingsMap& settings, bool freshDevice) {
    CsrProfile p;
    p.environment = zatcaEnvironment(settings);
    const std::string vat = firstSet(settings, {"zatca.tax_number", "tax.number1"});
    // An unset number stays empty and is not normalised, so validation can report it.
    p.vatNumber = vat.empty() ? vat : normalizedVatNumber(vat);
    p.organizationName = firstSet(settings, {"zatca.org_name", "company.name"});
    p.organizationUnit = firstSet(settings, {"zatca.branch"}, "الفرع الرئيسي");
    // The common name is taken from company.name even when zatca.org_name overrides the
    // organisation name.
    p.commonName = csrCommonName(setting(settings, "company.name"), p.environment, p.vatNumber);
    p.invoiceTypes = firstSet(settings, {"zatca.declared_types"}, "1100");
    std::vector<std::string> address;
    for (std::string_view key : {"zatca.building_no", "zatca.street", "zatca.district", "zatca.city"}) {
        std::string v = setting(settings, key);
        if (!v.empty()) address.push_back(std::move(v));
    }
    p.registeredAddress = join(address, " - ");
    p.businessCategory = firstSet(settings, {"zatca.business_category"}, "Supply activities");
    if (freshDevice) {
        p.deviceSerial = newDeviceSerial();
    } else {
        // The serial of this device comes before the shared key. The temporary key text lives
        // until the end of the full expression, so the view in the list stays valid during the
        // call.
        p.deviceSerial = firstSet(settings, {deviceSerialSettingKey(setting(settings, "device.code")), "zatca.device_serial"});
        // The new serial is only placed in the profile; saveNewCsrRequest is what stores it, so
        // building a profile twice without saving can give two serials.
        if (p.deviceSerial.empty()) p.deviceSerial = newDeviceSerial();
    }
    return p;
}

std::vector<std::string> validateCsrProfile(const CsrProfile& p) {
    std::vector<std::string> messages;
    // The one Saudi VAT number rule of the program, its two halves reported apart.
    const std::string vat = normalizedVatNumber(p.vatNumber);
    if (saudiVatNumberError(vat) == kVatNumberLengthError) messages.emplace_back("الرقم الضريبي يجب أن يكون 15 رقماً");
    // The empty test must come first, since front() and back() are undefined on an empty string.
    // An empty number therefore gets this message as well.
    if (vat.empty() || vat.front() != '3' || vat.back() != '3') messages.emplace_back("الرقم الضريبي يبدأ وينتهي بالرقم 3");
    const std::string cn = trimmed(p.commonName);
    if (trimmed(p.organizationName).empty()) messages.emplace_back("اسم المنشأة مطلوب");
    if (trimmed(p.organizationUnit).empty()) messages.emplace_back("اسم الفرع/الوحدة التنظيمية مطلوب");
    if (cn.empty()) messages.emplace_back("الاسم الشائع مطلوب");
    if (trimmed(p.registeredAddress).empty()) messages.emplace_back("العنوان مطلوب");
    if (trimmed(p.businessCategory).empty()) messages.emplace_back("تصنيف النشاط التجاري مطلوب");
    bool typesOk = p.invoiceTypes.size() == 4;
    // The characters are checked whatever the length, but the flag can only fall: "110" fails on
    // size and "1120" on its third character.
    for (char c : p.invoiceTypes) typesOk = typesOk && (c == '0' || c == '1');
    if (!typesOk) messages.emplace_back("نوع الفواتير يجب أن يكون 4 خانات من 0 و1 (مثال 1100)");
    if (trimmed(p.deviceSerial).empty()) messages.emplace_back("الرقم التسلسلي للجهاز مطلوب");
    if (p.environment == "production" && (cn.rfind("TST-", 0) == 0 || cn.rfind("PRE-", 0) == 0)) {
        messages.push_back("الاسم الشائع يبدأ بـ«" + cn.substr(0, 4) + "» وهي لبيئة الاختبار — احذفها في بيئة الإنتاج");
    }
    bool latin = true;
    for (char c : cn) latin = latin && static_cast<unsigned char>(c) <= 126;  // any UTF-8 lead byte is above 126
    if (!latin) messages.emplace_back("الاسم الشائع بمحارف لاتينية وأرقام فقط — لا عربية");
    return messages;
}

CsrKeyPair generateCsrKeyPair() {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1");
    if (raw == nullptr) throw ZatcaSigningError("تعذّر توليد المفتاح");
    // Ownership passes to the shared pointer at once, so the throws further down still free the
    // key.
    std::shared_ptr<EVP_PKEY> key(raw, &EVP_PKEY_free);
    BIGNUM* d = nullptr;
    if (EVP_PKEY_get_bn_param(raw, OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1) throw ZatcaSigningError("تعذّر توليد المفتاح");
    Bytes scalar(32);
    // Padding to a fixed width keeps leading zero bytes, which a plain conversion would drop for a
    // small scalar.
    const int written = BN_bn2binpad(d, scalar.data(), 32);
    // The private number is wiped and freed before the length is checked, so the failing path
    // releases it too.
    BN_clear_free(d);
    if (written != 32) throw ZatcaSigningError("تعذّر توليد المفتاح");
    EcPrivateKey wrapped(key);
    // The point must be read before wrapped is moved into the result.
    Bytes point = ecPublicPointBytes(wrapped);
    return {std::move(wrapped), std::move(point), std::move(scalar)};
}

Bytes buildCertificationRequestInfo(const CsrProfile& p, const Bytes& publicPoint) {
    const Bytes subject = sequence({csrRdnEntry("2.5.4.6", tlv(kPrintable, std::string_view("SA"))),
                                    csrRdnEntry("2.5.4.11", tlv(kUtf8, p.organizationUnit)),
                                    csrRdnEntry("2.5.4.10", tlv(kUtf8, p.organizationName)),
                                    csrRdnEntry("2.5.4.3", tlv(kUtf8, p.commonName))});
    // The inner sequence names the algorithm, an elliptic curve key, and its curve, secp256k1; it
    // must match the curve used in generateCsrKeyPair.
    const Bytes publicKeyInfo =
        sequence({sequence({oid("1.2.840.10045.2.1"), oid("1.3.132.0.10")}), bitString(publicPoint)});
    return sequence({tlv(kInteger, Bytes{0x00}), subject, publicKeyInfo, buildCsrExtensionRequest(p)});
}

std::string pemEncode(std::string_view label, const Bytes& der) {
    const std::string body = encodeBase64(der);
    std::string out = "-----BEGIN " + std::string(label) + "-----\n";
    // substr clips at the end, so 100 characters of Base64 give one line of 64 and one of 36.
    for (std::size_t at = 0; at < body.size(); at += 64) out += body.substr(at, 64) + "\n";
    return out + "-----END " + std::string(label) + "-----";
}

// Leading zeros are removed first and padding is added afterwards, so 33 bytes that start with a
// zero still fit, and 31 significant bytes gain one zero in front.
Bytes scalarTo32Bytes(const Bytes& bigEndianScalar) {
    std::size_t first = 0;
    while (first < bigEndianScalar.size() && bigEndianScalar[first] == 0) ++first;
    const std::size_t significant = bigEndianScalar.size() - first;
    if (significant > 32) throw std::invalid_argument("scalar longer than 32 bytes");
    Bytes out(32 - significant, 0x00);
    out.insert(out.end(), bigEndianScalar.begin() + static_cast<long>(first), bigEndianScalar.end());
    return out;
}

std::string encodeEcPrivateKeyPem(const Bytes& scalar, const Bytes& publicPoint) {
    // The leading integer 1 is the version of the SEC 1 structure. The curve goes under context
    // tag 0 and the public point under tag 1, each keeping its own inner tag.
    const Bytes der = sequence({tlv(kInteger, Bytes{0x01}), tlv(kOctetString, scalarTo32Bytes(scalar)),
                                tlv(0xA0, oid("1.3.132.0.10")), tlv(0xA1, bitString(publicPoint))});
    return pemEncode("EC PRIVATE KEY", der);
}

CsrBundle buildCsrBundle(const CsrProfile& profile) {
    const std::vector<std::string> messages = validateCsrProfile(profile);
    if (!messages.empty()) throw ValidationError(join(messages, " · "));
    const CsrKeyPair pair = generateCsrKeyPair();
    const Bytes info = buildCertificationRequestInfo(profile, pair.publicPoint);
    const Bytes signature =
        ecdsaSignDer(std::string_view(reinterpret_cast<const char*>(info.data()), info.size()), pair.key);
    // The same info bytes that were signed are placed in the request; encoding the profile again
    // at this point would risk a signature over different bytes. The OID between them names ECDSA
    // with SHA-256.
    const Bytes request = concat({info, sequence({oid("1.2.840.10045.4.3.2")}), bitString(signature)});
    CsrBundle bundle;
    bundle.csrPem = pemEncode("CERTIFICATE REQUEST", tlv(kSequence, request));
    bundle.privateKeyPem = encodeEcPrivateKeyPem(pair.scalar, pair.publicPoint);
    // The whole PEM text is encoded, header lines included, and not the DER beneath it.
    bundle.csrBase64 = encodeBase64(bundle.csrPem);
    return bundle;
}

}  // namespace tesvar
