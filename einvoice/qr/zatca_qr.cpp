/*
 * Turns an invoice's figures into the text behind its QR code by chaining small byte records in
 * one buffer and encoding that buffer as a whole at the end. Both tlvEntry overloads go through
 * one helper, so the size limit is enforced in a single place and a refused value stops the whole
 * payload. invoiceQrText is the outer door: it hands back a stored code untouched, or gathers the
 * inputs and passes them to buildZatcaQr. Nothing is shared between calls.
 */
#include "einvoice/qr/zatca_qr.h"

#include <cstdio>

#include "core/errors/errors.h"
#include "core/files/base64.h"
#include "trade/documents/invoice_figures.h"

namespace tesvar {

namespace {

// The size is counted in bytes, not letters: in UTF-8 an Arabic letter takes two, so 127 of them
// fit (254) and 128 do not (256).
std::string entry(int tag, std::string_view value, std::string_view shown) {
    if (value.size() > 255)
        throw ValidationError("«" + std::string(shown) + "» أطول من أن يحمله رمز QR (255 بايتاً) — اختصره في الإعدادات");
    std::string out;
    out.reserve(value.size() + 2);
    out += static_cast<char>(tag);
    // The check above must come first: a size of 256 would wrap to 0 in one byte and a reader
    // would lose its place in every later entry.
    out += static_cast<char>(value.size());
    out += value;
    return out;
}

}  // namespace

std::string isoSecondsTimestamp(const DateTime& m) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute,
                  m.second);
    return buffer;
}

std::string tlvEntry(int tag, std::string_view text) { return entry(tag, text, text); }

// Pointer and length are passed together, so zero bytes inside the value are kept.
std::string tlvEntry(int tag, const Bytes& bytes) {
    return entry(tag, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 std::to_string(tag));
}

std::string buildZatcaQr(std::string_view sellerName, const DateTime& invoiceTime, std::string_view vatNumber,
                         Halalas totalWithVat, Halalas vatTotal, const ZatcaQrSignature& phase2) {
    std::string tlv;
    tlv += tlvEntry(1, sellerName);
    tlv += tlvEntry(2, vatNumber);
    tlv += tlvEntry(3, isoSecondsTimestamp(invoiceTime));
    tlv += tlvEntry(4, halalasText(totalWithVat));
    tlv += tlvEntry(5, halalasText(vatTotal));
    if (!phase2.invoiceHash.empty()) tlv += tlvEntry(6, phase2.invoiceHash);
    if (!phase2.signature.empty()) tlv += tlvEntry(7, encodeBase64(phase2.signature));
    if (!phase2.publicKey.empty()) tlv += tlvEntry(8, phase2.publicKey);
    if (!phase2.certificateSignature.empty()) tlv += tlvEntry(9, phase2.certificateSignature);
    // Entries 6, 8 and 9 go in raw, so the buffer may hold any byte and becomes text only here;
    // the signature is thus Base64 inside Base64.
    return encodeBase64(tlv);
}

std::string invoiceQrText(std::string_view storedQr, const SettingsMap& settings, std::string_view docDate,
                          double netTotal, double vatTotal, const DateTime& now) {
    if (!storedQr.empty()) return std::string(storedQr);
    const std::string seller = getSetting(settings, "company.name");
    const std::string vat = settings.contains("zatca.tax_number") ? getSetting(settings, "zatca.tax_number")
                                                                  : getSetting(settings, "tax.number1");
    const auto date = parseIsoDateTime(docDate);
    // netTotal fills the place of the total with VAT, so the figure given must already include the
    // tax.
    return buildZatcaQr(seller, date ? *date : now, vat, toHalalas(netTotal), toHalalas(vatTotal));
}

}  // namespace tesvar
