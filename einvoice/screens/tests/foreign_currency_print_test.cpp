// A sale written in dollars prints what it declares: its figures and the amount in words in dollars, and
// beside them the riyal amounts the tax authority receives, equal to the e-invoice text and its QR. The
// invoice is made the way generation makes it, the printout read back from the PDF with pdftotext.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>

#include "core/files/base64.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "trade/documents/invoice_figures.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"
#include "printing/templates/print_template.h"
#include "printing/tests/gui_environment.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

std::map<int, std::string> qrEntries(const std::string& qr) {
    std::map<int, std::string> out;
    const auto bytes = decodeBase64(qr).value_or(std::vector<std::uint8_t>{});
    for (std::size_t at = 0; at + 1 < bytes.size(); at += bytes[at + 1] + 2u)
        out[bytes[at]] = std::string(reinterpret_cast<const char*>(bytes.data()) + at + 2, bytes[at + 1]);
    return out;
}

// The first amount of the element in riyals, as the invoice text writes it.
std::string xmlAmount(const std::string& xml, const std::string& element) {
    std::smatch m;
    if (!std::regex_search(xml, m, std::regex("<cbc:" + element + R"( currencyID="SAR">([0-9.]+)</cbc:)" + element + ">")))
        return "<none>";
    return m[1];
}

struct Sale {
    const char* name;
    std::string kind;
    double price;
    double rate;
    bool standard;
};

TEST(ForeignCurrencyPrint, AForeignCurrencyInvoicePrintsWhatItDeclares) {
    testing::ensureGuiApplication();
    const testing::TestCertificate certificate = testing::issueCertificate();
    const Sale sales[] = {
        {"a simplified invoice of 233.33 USD at 3.75", "sale", 233.33, 3.75, false},
        {"its credit note", "sale_return", 233.33, 3.75, false},
        {"a standard invoice at 3.7502", "sale", 524.77, 3.7502, true},
    };
    for (const Sale& s : sales) {
        SCOPED_TRACE(s.name);
        SettingsMap settings = testing::sellerSettings();
        settings["zatca.phase"] = "phase2";
        EInvoiceDocument doc = testing::documentFor({testing::line(s.price, 15, 1, s.price)});
        doc.kind = s.kind;
        doc.rate = s.rate;
        if (s.kind == "sale_return") {
            doc.source_doc_no = "INV-1000";
            doc.source_doc_date = "2024-03-01";
            doc.notes = "إرجاع";
        }
        if (s.standard) doc = testing::withBuyer(doc);
        const std::string xml =
            testing::signedPhaseTwoText(settings, s.standard, doc, {testing::line(s.price, 15, 1, s.price)}, certificate);
        const std::string qr = clearedQrText(xml);
        ASSERT_FALSE(qr.empty());
        const std::map<int, std::string> tags = qrEntries(qr);
        // The text and its QR agree: the riyals the authority receives.
        EXPECT_EQ(tags.at(4), xmlAmount(xml, "PayableAmount"));
        EXPECT_EQ(tags.at(5), xmlAmount(xml, "TaxAmount"));

        DocumentPrintData data;
        data.document.kind = s.kind;
        data.document.doc_no = "INV-1001";
        data.document.doc_date = "2024-03-05";
        data.document.rate = s.rate;
        DocumentLine line;
        line.item_id = 1;
        line.item_code = "C1";
        line.item_name = "صنف";
        line.qty = 1;
        line.price = s.price;
        line.tax_rate = 15;
        line.unit_name = "حبة";
        data.document.lines = {line};
        data.settings = std::make_shared<LedgerSettings>(
            LedgerSettings{{"company.name", "شركة تسفار"}, {"zatca.tax_number", "310000000000003"}, {"company.currency", "SAR"}});
        data.documentCurrencyCode = "USD";
        data.zatcaQr = qr;
        const RiyalTotals riyals = documentRiyalTotals(data);
        EXPECT_EQ(halalasText(riyals.withVat), tags.at(4));
        EXPECT_EQ(halalasText(riyals.vat), tags.at(5));

        // Before the invoice has its QR, the one drawn from the document carries its riyals too: those its
        // figures make, as its save stores them, never the dollars as they are.
        {
            DocumentPrintData unsigned_ = data;
            unsigned_.zatcaQr.clear();
            const std::map<int, std::string> drawn = qrEntries(printedQrText(unsigned_));
            const RiyalTotals worked = documentRiyalTotals(unsigned_);
            EXPECT_EQ(drawn.at(4), halalasText(worked.withVat));
            EXPECT_EQ(drawn.at(5), halalasText(worked.vat));
            EXPECT_NE(drawn.at(4), halalasText(toHalalas(documentNetTotal(data.document))));
        }

        const PrintTemplate t = makePrintTemplate("t", "invoice", PaperSize::a4, false, TemplateOptions::object());
        const auto pdf = renderDocumentPdf(layOutDocument({data, t, firstPageContentHeight(t)}), t, true);
        ASSERT_TRUE(pdf.has_value());
        testing::TempFolder folder;
        const QString text = testing::pdfRawText(testing::writePdf(folder, *pdf));
        if (const char* keep = std::getenv("TESVAR_KEEP_PDF"))
            std::ofstream(std::string(keep) + "/" + s.kind + (s.standard ? "-standard" : "") + ".pdf", std::ios::binary)
                .write(pdf->constData(), pdf->size());
        const double due = documentNetTotal(data.document);
        // The document's own figures, named as dollars, in words too; never called riyals.
        EXPECT_TRUE(testing::pdfTextHas(text, formatAmount(due))) << text.toStdString();
        EXPECT_TRUE(testing::pdfTextHas(text, "USD")) << text.toStdString();
        EXPECT_TRUE(testing::pdfTextHas(text, "دولار")) << text.toStdString();
        EXPECT_FALSE(testing::pdfTextHas(text, "ريالاً سعودياً")) << text.toStdString();
        EXPECT_FALSE(testing::pdfTextHas(text, "ريال سعودي")) << text.toStdString();
        // Beside them the riyals of the text and the QR.
        EXPECT_TRUE(testing::pdfTextHas(text, "SAR")) << text.toStdString();
        EXPECT_TRUE(testing::pdfTextHas(text, formatAmount(fromHalalas(toHalalas(std::stod(tags.at(4))))))) << text.toStdString();
        EXPECT_TRUE(testing::pdfTextHas(text, formatAmount(fromHalalas(toHalalas(std::stod(tags.at(5))))))) << text.toStdString();
    }
}

}  // namespace
}  // namespace tesvar
