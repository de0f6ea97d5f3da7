// free-design-shot <folder> [prefix]: the ready free designs painted offscreen into PNG files: the A4, 80 mm
// and label designs with the demonstration sale, and the A4 design in dot-matrix.
#include <cstdio>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "core/files/app_folders.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/freeform/font_aliases.h"
#include "printing/freeform/page_spec.h"

namespace {

using namespace tesvar;

// Builds on the sample print data but fixes the dates, so the pictures do not change with the day
// they are made. The settings are copied, edited and then put back as a new shared object, which
// leaves the sample's own settings untouched.
DocumentPrintData demonstrationSale() {
    DocumentPrintData data = samplePrintData(PrintContext{}, "");
    data.document.doc_date = "2026-12-16";
    data.document.created_at = "2026-12-16 10:30:00";
    auto settings = std::make_shared<LedgerSettings>(*data.settings);
    (*settings)["company.name"] = "مؤسسة النخلة للتجارة";
    (*settings)["zatca.tax_number"] = "310000000000003";
    (*settings)["zatca.reg_number"] = "1010101010";
    (*settings)["zatca.street"] = "طريق الملك عبدالعزيز";
    (*settings)["zatca.district"] = "حي الملز";
    (*settings)["zatca.city"] = "الرياض";
    (*settings)["company.currency"] = "SAR";
    (*settings)["print.footer"] = "شكراً لتعاملكم معنا";
    data.settings = settings;
    // The QR text is made from the whole data, so this has to come after the dates and company
    // settings are in place.
    data.zatcaQr = printedQrText(data);
    return data;
}

// Qt picks the image format from the file name's extension. The folder is not created here, so a
// missing one ends in the error message and a false result.
bool save(const QImage& image, const std::string& path) {
    if (!image.save(QString::fromStdString(path))) {
        std::fprintf(stderr, "free-design-shot: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// A page of the view at `pixelsPerMm`, whatever the view's own scale.
QImage pageAt(const FreeDesignView& view, double pixelsPerMm) {
    // The page height of a view includes the extra that its plan added. That extra is taken off
    // before the new view makes its own plan, or it would be counted twice.
    const FreeDesignView sharp(view.design(), view.data(), view.widthMm(), view.pageHeightMm() - view.plan().extra, pixelsPerMm, view.thermal());
    return freeDesignPageImage(sharp, 0);
}

}  // namespace

// Returns 2 for a missing folder argument, 1 when a picture could not be written and 0 otherwise.
// Results are gathered with &=, which does not short-circuit, so one failed file does not keep the
// later designs from being tried.
int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: free-design-shot <folder> [prefix]\n");
        return 2;
    }
    // The aliases are installed before the application object is made, so they are already there
    // when Qt sets up its fonts.
    installPrintFontAliases(privateTempFolder());
    QGuiApplication app(argc, argv);
    const std::string folder = argv[1];
    const std::string prefix = argc > 2 ? argv[2] : "freeform-";
    const DocumentPrintData data = demonstrationSale();
    bool ok = true;

    const PrintTemplate a4 = makePrintTemplate("A4", "invoice", PaperSize::a4, false, {{"free_design", true}});
    ok &= save(pageAt(*buildDocumentPageSpec(DocumentLayout{data, a4}), 4), folder + "/" + prefix + "a4.png");
    const PrintTemplate dot = makePrintTemplate("A4", "invoice", PaperSize::a4, false, {{"free_design", true}, {"dot_matrix", true}});
    ok &= save(pageAt(*buildDocumentPageSpec(DocumentLayout{data, dot}), 4), folder + "/" + prefix + "a4-dot-matrix.png");
    const PrintTemplate roll = makePrintTemplate("80", "invoice", PaperSize::thermal80, false, {{"free_design", true}});
    ok &= save(pageAt(*buildDocumentPageSpec(DocumentLayout{data, roll}), 8), folder + "/" + prefix + "thermal80.png");

    // A label of the sale's first item (label printing proper fills these values from the item card).
    const PrintTemplate label = makePrintTemplate("label", "label", PaperSize::label, false, {{"free_design", true}});
    FreeDataSource item;
    // The lambda holds the sale by reference, which works because data lives until main returns,
    // longer than the view that asks for the fields. The item name needs the sale to have at least
    // one line.
    item.field = [&](std::string_view key) -> std::optional<std::string> {
        if (key == "company_name") return data.setting("company.name");
        if (key == "item_name") return data.document.lines[0].item_name;
        if (key == "item_barcode") return std::string("6281000000007");
        if (key == "price_tax") return std::string("138.00 SAR");
        return std::nullopt;
    };
    // This view is built at its final 12 pixels a millimetre, so it goes straight to the page
    // image without passing through pageAt.
    const FreeDesignView labelView(templateFreeDesign(label), item, designPrintWidthMm(label), designPageHeightMm(label, std::nullopt), 12, false);
    ok &= save(freeDesignPageImage(labelView, 0), folder + "/" + prefix + "label.png");
    return ok ? 0 : 1;
}
