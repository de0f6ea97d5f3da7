#pragma once
// The invoice hash: SHA-256 over the canonical form (XML Canonicalization 1.1, no comments) of the invoice
// without its signature parts — every UBLExtensions element, the cac:Signature reference and the QR document
// reference — in Base64. The signature's own reference declares exactly these removals, so a verifier
// recomputes the same digest; the white space around a removed element stays where it was.

#include <string>
#include <string_view>

namespace tesvar {

// The canonical text that is hashed. Throws std::invalid_argument for a text that is not well-formed XML,
// that has no element, or that carries a document type declaration (no DTD is ever read, and nothing is
// fetched from the network).
std::string canonicalInvoiceText(std::string_view invoiceText);
// Base64 of the 32-byte SHA-256 of canonicalInvoiceText (44 characters).
std::string zatcaInvoiceHash(std::string_view invoiceText);

// SHA-256 of the text's bytes as 64 lowercase hexadecimal digits, and that hexadecimal text in Base64
// (88 characters): the digest form of the certificate and signed-properties references.
std::string hexDigestBase64(std::string_view text);
// The previous-invoice hash of a device's first document: hexDigestBase64("0").
const std::string& initialPreviousHash();

// The 32 raw bytes of SHA-256.
std::string sha256Bytes(std::string_view bytes);

}  // namespace tesvar
