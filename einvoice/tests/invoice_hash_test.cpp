// The canonical form and the invoice hash: what changes the hash and what does not.
#include <gtest/gtest.h>

#include "einvoice/tests/einvoice_fixture.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/ubl_invoice.h"

namespace tesvar {
namespace {

using namespace testing;

std::string invoice(const std::optional<std::string>& extension, const std::optional<std::string>& qr, bool signature) {
    return buildUblInvoiceXml(sellerSettings(), extension, false, 3, oneLineSale(), oneLine(), initialPreviousHash(), qr,
                              signature, kUuid);
}

TEST(InvoiceHash, InitialPreviousHashIsTheBase64OfTheHexDigestOfZero) {
    EXPECT_EQ(initialPreviousHash(),
              "NWZlY2ViNjZmZmM4NmYzOGQ5NTI3ODZjNmQ2OTZjNzljMmRiYzIzOWRkNGU5MWI0NjcyOWQ3M2EyN2ZiNTdlOQ==");
    EXPECT_EQ(initialPreviousHash().size(), 88u);
    EXPECT_EQ(zatcaInvoiceHash(invoice(std::nullopt, std::nullopt, false)).size(), 44u);
}

TEST(InvoiceHash, FirstAndFinalPhaseTwoTextsHashAlike) {
    const std::string first = invoice(emptyUblExtensions(), "PLACEHOLDER", true);
    const std::string signedBlock =
        "<ext:UBLExtensions xmlns:ext=\"urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2\">"
        "<ext:UBLExtension><ext:ExtensionContent>signed</ext:ExtensionContent></ext:UBLExtension></ext:UBLExtensions>";
    const std::string final = invoice(signedBlock, "AQRBY21l", true);
    EXPECT_NE(first, final);
    EXPECT_EQ(zatcaInvoiceHash(first), zatcaInvoiceHash(final));
    // The removed lines leave their line feeds: a phase-1 text of the same document hashes otherwise.
    EXPECT_NE(zatcaInvoiceHash(first), zatcaInvoiceHash(invoice(std::nullopt, std::nullopt, false)));
    const std::string canonical = canonicalInvoiceText(final);
    EXPECT_EQ(canonical.find("UBLExtensions"), std::string::npos);
    EXPECT_EQ(canonical.find("cac:Signature"), std::string::npos);
    EXPECT_EQ(canonical.find(">QR<"), std::string::npos);
    EXPECT_NE(canonical.find(">ICV<"), std::string::npos);
    EXPECT_NE(canonical.find(">PIH<"), std::string::npos);
    EXPECT_EQ(canonical.rfind("<Invoice ", 0), 0u) << "nothing before the document element";
    EXPECT_EQ(canonical.back(), '>') << "nothing after it";
}

// Pairs of texts that differ only in ways the canonical form removes, and pairs that it keeps apart.
TEST(InvoiceHash, WhatTheCanonicalFormRemovesAndWhatItKeeps) {
    const std::string ns = " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                           "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\"";
    const std::string base = "<Invoice" + ns + ">\n  <cbc:Note a=\"1\" b=\"2\">x &amp; \"y\"</cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>";
    struct Case {
        const char* what;
        std::string text;
        bool same;
    };
    const Case cases[] = {
        {"a comment inside", "<Invoice" + ns + ">\n  <cbc:Note a=\"1\" b=\"2\">x &amp; \"y\"<!-- c --></cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", true},
        {"a comment and declaration outside", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->" + base + "\n<!-- d -->\n", true},
        {"attributes in another order", "<Invoice" + ns + ">\n  <cbc:Note b=\"2\" a=\"1\">x &amp; \"y\"</cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", true},
        {"an empty-element tag", "<Invoice" + ns + ">\n  <cbc:Note a=\"1\" b=\"2\">x &amp; \"y\"</cbc:Note>\n  <cbc:ID/>\n</Invoice>", true},
        {"character references", "<Invoice" + ns + ">\n  <cbc:Note a=\"&#49;\" b=\"2\">&#x78; &#38; &quot;y&quot;</cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", true},
        {"a namespace repeated on a child", "<Invoice" + ns + ">\n  <cbc:Note xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" a=\"1\" b=\"2\">x &amp; \"y\"</cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", true},
        {"a CDATA section", "<Invoice" + ns + ">\n  <cbc:Note a=\"1\" b=\"2\"><![CDATA[x & \"y\"]]></cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", true},
        {"indented otherwise", "<Invoice" + ns + ">\n    <cbc:Note a=\"1\" b=\"2\">x &amp; \"y\"</cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", false},
        {"another text", "<Invoice" + ns + ">\n  <cbc:Note a=\"1\" b=\"2\">x &amp; \"z\"</cbc:Note>\n  <cbc:ID></cbc:ID>\n</Invoice>", false},
    };
    const std::string expected = zatcaInvoiceHash(base);
    for (const Case& c : cases) EXPECT_EQ(zatcaInvoiceHash(c.text) == expected, c.same) << c.what;
    // A quotation mark in text stays plain; the ampersand stays escaped.
    EXPECT_NE(canonicalInvoiceText(base).find(">x &amp; \"y\"</cbc:Note>"), std::string::npos);
}

TEST(InvoiceHash, OnlyTheQrReferenceGoesAmongTheDocumentReferences) {
    const std::string qrSecond =
        "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
        "<cac:AdditionalDocumentReference><cbc:UUID>QR</cbc:UUID><cbc:ID>QR</cbc:ID></cac:AdditionalDocumentReference>"
        "<cac:AdditionalDocumentReference><cbc:ID>Q<!-- -->R</cbc:ID></cac:AdditionalDocumentReference>"
        "<cac:AdditionalDocumentReference><cbc:ID>QRX</cbc:ID></cac:AdditionalDocumentReference></Invoice>";
    const std::string canonical = canonicalInvoiceText(qrSecond);
    EXPECT_NE(canonical.find("<cbc:UUID>QR</cbc:UUID>"), std::string::npos) << "its first child is no ID";
    EXPECT_EQ(canonical.find("Q</cbc:ID>"), std::string::npos) << "text split by a comment is still QR";
    EXPECT_NE(canonical.find(">QRX<"), std::string::npos);
}

TEST(InvoiceHash, BrokenTextsAndDocumentTypesAreRefused) {
    EXPECT_THROW(zatcaInvoiceHash("<Invoice><a></Invoice>"), std::invalid_argument);
    EXPECT_THROW(zatcaInvoiceHash(""), std::invalid_argument);
    EXPECT_THROW(zatcaInvoiceHash("<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>"), std::invalid_argument);
    EXPECT_THROW(zatcaInvoiceHash("<!DOCTYPE x SYSTEM \"http://127.0.0.1:9/x.dtd\"><x/>"), std::invalid_argument);
}

TEST(InvoiceHash, AgreesWithXmllintAndOpenSsl) {
    // An independent path: the three parts removed by text, xmllint's C14N 1.1, openssl's digest.
    TempFolder folder;
    for (const auto& text : {invoice(std::nullopt, std::nullopt, false), invoice(emptyUblExtensions(), "PLACEHOLDER", true)}) {
        std::string stripped = text;
        for (const auto& [open, close] :
             {std::pair<std::string, std::string>{"<ext:UBLExtensions", "</ext:UBLExtensions>"},
              {"<cac:Signature>", "</cac:Signature>"}}) {
            const auto at = stripped.find(open);
            if (at != std::string::npos) stripped.erase(at, stripped.find(close, at) + close.size() - at);
        }
        if (const auto at = stripped.find("<cac:AdditionalDocumentReference>\n    <cbc:ID>QR"); at != std::string::npos) {
            const std::string close = "</cac:AdditionalDocumentReference>";
            stripped.erase(at, stripped.find(close, at) + close.size() - at);
        }
        writeFile(folder.path() / "invoice.xml", stripped);
        const auto [status, out] = runCommand(std::string(TESVAR_XMLLINT) + " --c14n11 " +
                                              shellQuote((folder.path() / "invoice.xml").string()) +
                                              " | openssl dgst -sha256 -binary | openssl base64 -A");
        ASSERT_EQ(status, 0) << out;
        EXPECT_EQ(out, zatcaInvoiceHash(text));
    }
}

TEST(InvoiceHash, HexDigestBase64OfATextIsTheDigestFormOfTheSignature) {
    EXPECT_EQ(hexDigestBase64(""),
              "ZTNiMGM0NDI5OGZjMWMxNDlhZmJmNGM4OTk2ZmI5MjQyN2FlNDFlNDY0OWI5MzRjYTQ5NTk5MWI3ODUyYjg1NQ==");
}

}  // namespace
}  // namespace tesvar
