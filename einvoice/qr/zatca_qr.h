#pragma once
// The QR payload of a sales document: tag-length-value entries in tag order, in Base64. One length byte
// holds a value's size, so a value over 255 bytes is refused, never cut: a cut seller name or VAT number
// would be a wrong tax document.

#include <optional>
#include <string>
#include <string_view>

#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "einvoice/signing/certificate_fields.h"

namespace tesvar {

// "yyyy-MM-ddTHH:mm:ss" of the date-time as it is (19 characters).
std::string isoSecondsTimestamp(const DateTime& moment);

// One entry; throws ValidationError "«…» أطول من أن يحمله رمز QR (255 بايتاً) — اختصره في الإعدادات" for a
// value over 255 bytes (a text shows itself, bytes their tag).
std::string tlvEntry(int tag, std::string_view text);
std::string tlvEntry(int tag, const Bytes& bytes);

struct ZatcaQrSignature {
    std::string invoiceHash;        // tag 6, the hash text
    Bytes signature;                // tag 7, written as the Base64 text of the DER signature
    Bytes publicKey;                // tag 8, the DER SubjectPublicKeyInfo as it is
    Bytes certificateSignature;     // tag 9, the certificate's signature value as it is
};

// Tags 1 to 5 (phase 1), and in phase 2 each of tags 6 to 9 that is given and not empty. The totals are
// written from halalas with two decimals: tag 4 is what the buyer pays (the invoice's cbc:PayableAmount),
// tag 5 the VAT total.
std::string buildZatcaQr(std::string_view sellerName, const DateTime& invoiceTime, std::string_view vatNumber,
                         Halalas totalWithVat, Halalas vatTotal, const ZatcaQrSignature& phase2 = {});

// The text of a printed QR code: the stored e-invoice QR when there is one, else a phase-1 payload from the
// settings (company.name and zatca.tax_number, else tax.number1, as stored) and the document's date (a bare
// date is midnight; `now` when it does not read) with its net total and VAT.
std::string invoiceQrText(std::string_view storedQr, const SettingsMap& settings, std::string_view docDate,
                          double netTotal, double vatTotal, const DateTime& now = localNow());

}  // namespace tesvar
