#pragma once
// The blocks after the totals: notes, warranty terms, terms and conditions, bank details, the e-invoice
// QR code, the signature lines and the footer (with the phase-2 notice when the printed copy does not yet
// carry the e-invoice the authority accepted).

#include <optional>
#include <string>

#include "core/format/money.h"
#include <string_view>

#include "printing/layout/document_layout.h"

namespace tesvar {

Element buildTitledTextBox(const BlockContext& context, const std::string& title, const std::string& body,
                           std::string name);
std::string termsText(const DocumentLayout& layout);
std::optional<Element> buildNotesBlock(const BlockContext& context);
std::optional<Element> buildWarrantyBlock(const BlockContext& context);
std::optional<Element> buildTermsBlock(const BlockContext& context);
std::optional<Element> buildBankBlock(const BlockContext& context);

// Whether the document prints an e-invoice QR code at all: (show_qr or phase 2), tax on, a sale or sales
// return.
bool showsQrCode(const DocumentLayout& layout);
// The text the code carries: the stored e-invoice QR, else the phase-1 payload (seller name, VAT number,
// time stamp, total with VAT, VAT total) in Base64; "" when a value does not fit its one-byte length.
std::string printedQrText(const DocumentPrintData& data);
// The text of a free design's QR element or of a pre-printed form's code, which their own switches place:
// the stored e-invoice QR, else the phase-1 payload of a taxed sale or sales return whatever the block
// layout's show_qr says, else "".
std::string placedQrText(const DocumentLayout& layout);
// Whether a QR text carries the e-invoice hash, signature and public key (tags 6, 7 and 8); false for an
// empty or unreadable text.
bool qrTextHasSignatureTags(std::string_view qrText);
// The riyal amounts the tax authority receives for the document: the total with VAT (QR tag 4) and the VAT
// total (tag 5), read from the stored e-invoice QR when there is one, else the document's own totals turned
// into riyals with its rate.
struct RiyalTotals {
    Halalas withVat = 0;
    Halalas vat = 0;
};
RiyalTotals documentRiyalTotals(const DocumentPrintData& data);
// The side of the square code in page units.
double qrCodeSide(const PrintTemplate& t);
// The code with its caption; none when the text cannot be encoded (nothing drawn, no space taken).
std::optional<Element> buildQrBlock(const BlockContext& context, bool beside = false);

std::optional<Element> buildSignaturesRow(const BlockContext& context);

std::string footerText(const DocumentLayout& layout);
// The notice of a phase-2 printout made before the e-invoice is ready or accepted; none otherwise.
std::optional<std::string> eInvoicePrintNotice(const DocumentLayout& layout);
Element buildNoticeBox(const BlockContext& context, const std::string& notice);
std::optional<Element> buildFooterBlock(const BlockContext& context);

}  // namespace tesvar
