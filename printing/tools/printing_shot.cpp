// printing-shot: paints the demonstration sale with the starter templates into PNG files, offscreen, so the
// printed layout can be looked at without the application: the A4 standard starter (Arabic), the bilingual
// preset, the 80 mm and 58 mm starters and the 9.5 × 11 inch dot-matrix starter.
//
// Usage: printing-shot <folder> [prefix] [pdf]   (files <prefix>a4.png, <prefix>bilingual.png, …; with "pdf"
// the PDFs as saved, and a 60-line A4 sale that runs over pages)

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"
#include "accounting/posting/trade_document.h"
#include "printing/templates/template_presets.h"

using namespace tesvar;

namespace {

// Fixed settings the sample prints with, all stored as text: the tax switch is the string "1", not
// a number. The shared pointer turns const on return, so the templates painted in one run read the
// same unchanging values.
std::shared_ptr<const LedgerSettings> sampleSettings() {
    auto s = std::make_shared<LedgerSettings>();
    (*s)["company.name"] = "مؤسسة تسفار للتجارة";
    (*s)["company.currency"] = "SAR";
    (*s)["zatca.tax_number"] = "310000000000003";
    (*s)["zatca.reg_number"] = "1010101010";
    (*s)["zatca.building_no"] = "2211";
    (*s)["zatca.street"] = "طريق الملك عبدالعزيز";
    (*s)["zatca.district"] = "حي المروج";
    (*s)["zatca.city"] = "الرياض";
    (*s)["zatca.postal_code"] = "12281";
    (*s)["print.footer"] = "شكراً لتسوقكم معنا";
    (*s)["tax.enabled"] = "1";
    return s;
}

// The PDF the print dialog saves: the layout at its page paper's minimum height, cut into pages.
bool writePdf(const DocumentPrintData& data, const PrintTemplate& t, const std::filesystem::path& file) {
    // The minimum height is passed for every template here, thermal rolls included, whereas
    // shoot() leaves it out for those.
    const auto pdf = renderDocumentPdf(layOutDocument({data, t, firstPageContentHeight(t)}), t);
    if (!pdf) return false;
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    // The byte count is compared before closing, so a short write is noticed while the handle is
    // still open.
    const bool written = std::fwrite(pdf->data(), 1, std::size_t(pdf->size()), out) == std::size_t(pdf->size());
    // fclose comes first in the condition so that the handle is closed even after a short write.
    // Its own result counts too, because buffered bytes may only reach the disk at that point.
    return std::fclose(out) == 0 && written;
}

// Lays the document out once and paints it as a single picture without cutting it into pages, so a
// long sale gives a taller image. Returns false when the PNG cannot be saved.
bool shoot(const DocumentPrintData& data, const PrintTemplate& t, const std::filesystem::path& file) {
    const double margin = previewContentMarginPx(t);
    const double pageWidth = previewWidthPx(t);
    const bool thermal = isThermalPaper(t);
    // Thermal paper gets no minimum height, so its picture ends where the content ends. Other
    // papers pass the first page's content height.
    const Element content = layOutDocument({data, t, thermal ? std::nullopt : firstPageContentHeight(t)});
    const double pageHeight = content.rect.height() + 2 * margin;
    constexpr double kRatio = 2;
    // Sizes are in layout pixels and the image holds two device pixels for each, so a layout 400
    // wide gives an image 800 wide. The painter's scale below must use the same ratio.
    QImage image(static_cast<int>(pageWidth * kRatio), static_cast<int>(pageHeight * kRatio), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before anything is painted.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling precedes the translation, so the margin is given in layout pixels and is doubled
    // along with the content.
    p.scale(kRatio, kRatio);
    p.translate(margin, margin);
    paintElement(p, content);
    // Painting is finished explicitly before the image is read for saving.
    p.end();
    return image.save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace

// Exit codes: 0 when everything was written, 1 when at least one file failed, 2 when the folder
// argument is missing.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: printing-shot <folder> [prefix] [pdf]\n");
        return 2;
    }
    // Text painting needs the application object, so it comes before any layout. It also removes
    // Qt's own options, such as -platform, from argc and argv, which is why the positional
    // arguments are read after it.
    QGuiApplication app(argc, argv);
    const std::filesystem::path folder = argv[1];
    const std::string prefix = argc > 2 ? argv[2] : "";
    // "pdf": the PDFs as saved (cut into pages, real text) instead of pictures, and a long sale of several pages.
    const bool pdf = argc > 3 && std::string_view(argv[3]) == "pdf";
    // An existing folder is fine; a folder that cannot be created throws instead of counting as a
    // failed shot.
    std::filesystem::create_directories(folder);

    PrintContext context;
    context.ledger.settings = sampleSettings();
    DocumentPrintData data = samplePrintData(context, "");
    // Fixed date and time keep these fields the same from run to run.
    data.document.doc_date = "2026-12-16";
    data.document.created_at = "2026-12-16T10:42:00";
    data.document.partner_id = 7;
    // One cash payment covers the whole paid amount, so the payment rows and the paid total agree.
    data.document.payments = {{"cash", data.document.paid_amount, std::nullopt, std::nullopt}};

    const std::vector<PrintTemplate> starters = starterPrintTemplates();
    // Returns a copy of the first invoice starter on this paper; an empty name accepts whichever
    // comes first. Without a match it falls back to a plain template, so a shot is still made.
    auto starter = [&](PaperSize paper, std::string_view name = {}) {
        for (const PrintTemplate& t : starters)
            if (t.kind == "invoice" && t.paper == paper && (name.empty() || t.name == name)) return t;
        return makePrintTemplate("t", "invoice", paper);
    };
    PrintTemplate a4 = starter(PaperSize::a4);
    PrintTemplate bilingual = makePrintTemplate("bilingual", "invoice", PaperSize::a4);
    // The preset lookup is dereferenced straight away, so the id here must stay in step with the
    // preset list.
    applyLayoutPreset(*findLayoutPreset("bilingual_parties_a4"), bilingual);
    bilingual.setOption("show_amount_words", true);
    PrintTemplate t80 = starter(PaperSize::thermal80);
    PrintTemplate t58 = makePrintTemplate("58", "invoice", PaperSize::thermal58);
    applyLayoutPreset(*findLayoutPreset("small_58"), t58);
    PrintTemplate dot = starter(PaperSize::custom, kDotMatrixStarter);

    int failed = 0;
    const std::pair<const char*, const PrintTemplate*> shots[] = {
        {"a4", &a4}, {"bilingual", &bilingual}, {"80mm", &t80}, {"58mm", &t58}, {"dot-matrix", &dot}};
    if (pdf) {
        DocumentPrintData tall = data;
        const auto lines = tall.document.lines;
        // Repeats the sample's lines in turn up to 60; with three lines, i = 3 starts again at the
        // first. The separate copy keeps the source fixed while the document's own list grows.
        for (int i = 0; tall.document.lines.size() < 60; ++i) tall.document.lines.push_back(lines[std::size_t(i) % lines.size()]);
        // The added lines raise the total, so the paid amount is worked out again, and the payment
        // row after it, which still holds the short sale's figure.
        tall.document.paid_amount = documentNetTotal(tall.document);
        tall.document.payments = {{"cash", tall.document.paid_amount, std::nullopt, std::nullopt}};
        const std::filesystem::path file = folder / (prefix + "a4-60-lines.pdf");
        if (!writePdf(tall, a4, file)) ++failed;
        else std::printf("%s\n", file.string().c_str());
    }
    for (const auto& [name, t] : shots) {
        const std::filesystem::path file = folder / (prefix + name + (pdf ? ".pdf" : ".png"));
        // A failed file is reported and counted, and the loop goes on to the remaining templates.
        if (pdf ? !writePdf(data, *t, file) : !shoot(data, *t, file)) {
            std::fprintf(stderr, "could not write %s\n", file.string().c_str());
            ++failed;
        } else {
            std::printf("%s\n", file.string().c_str());
        }
    }
    return failed == 0 ? 0 : 1;
}
