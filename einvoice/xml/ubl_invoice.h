#pragma once
// The UBL 2.1 invoice text of one sales document (kind "sale" or "sale_return") in the form the tax
// authority's e-invoicing rules ask for. A pure function of its inputs: the figures come from
// computeInvoiceFigures, the seller from the settings; no database, no network.
//
// The layout (which piece on which line, its indent, one line feed after each) is fixed: the invoice hash
// is taken over the canonical form of this text, white space included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/settings/settings_store.h"
#include "trade/documents/zero_rate.h"
#include "trade/documents/invoice_document.h"

namespace tesvar {

struct DocumentFigures;

// The extension element of a phase-2 first text, before the signature exists.
std::string emptyUblExtensions();

// Throws ValidationError "تاريخ الفاتورة «…» غير صحيح — صحّحه ثم أعد الإرسال" for a date that is no real
// calendar date in an accepted layout. Nothing rolls over and nothing becomes today: an invoice with a
// wrong date must be corrected, not reported with another one.
// Layouts: "yyyy-MM-dd…" (anything after the date ignored), "d/M/yyyy" and "yyyy/M/d" with "/", ".", "\" or
// "-" (a time after the year allowed), or an ISO 8601 date or date-time. Years after 1900.
std::string invoiceIssueDate(std::string_view docDate);
// "HH:mm:ss" of `created_at` read as an ISO 8601 date-time ("T" or a blank between date and time; with a
// zone designator the time in UTC, without one as written); "00:00:00" when it does not read.
std::string invoiceIssueTime(std::string_view createdAt);

// Payment means code of a payment method: cash 10, card 48, transfer 30, check 20, credit 30, else 1.
std::string paymentMeansCode(std::string_view paymentMethod);
// The notes trimmed, "مرتجع مبيعات" when empty, at most 1000 characters.
std::string returnReasonText(std::string_view notes);


// Inputs: the settings, the extension block (none in phase 1), standard or simplified, the invoice counter,
// the document and its lines, the previous invoice hash, the QR text, whether the signature reference is
// written, the UUID. `typeCode` forces "388", "381" or "383" (onboarding
// samples); none for real documents. `stored`: the figures the document's save stored, which the text then
// writes out in riyals as they are; none (a document with none stored, an onboarding sample) works them out
// from the document and its lines by computeInvoiceFigures. Throws only for the issue date (see
// invoiceIssueDate).
std::string buildUblInvoiceXml(const SettingsMap& settings, const std::optional<std::string>& extensionBlock,
                               bool standard, std::int64_t icv, const EInvoiceDocument& document,
                               const std::vector<EInvoiceLine>& lines, std::string_view previousHash,
                               const std::optional<std::string>& qrText, bool signatureReference,
                               std::string_view uuid, const std::optional<std::string>& typeCode = std::nullopt,
                               const DocumentFigures* stored = nullptr);

}  // namespace tesvar
