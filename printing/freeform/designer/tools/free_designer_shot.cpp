// free-designer-shot <folder> [prefix]: the designer window painted offscreen into PNG files: an A4 invoice
// design with its items table selected (Arabic and English), a receipt design with its length strip, and a
// label design with its reduced palette.
#include <cstdio>
#include <string>

#include <QApplication>

#include "core/files/app_folders.h"
#include "core/text/translation.h"
#include "printing/freeform/designer/screens/free_designer_dialog.h"
#include "printing/freeform/font_aliases.h"
#include "printing/freeform/page_spec.h"

using namespace tesvar;

namespace {

bool shot(PrintTemplate tmpl, const DocumentPrintData& data, bool selectTable, const std::string& path) {
    PrintTemplate layoutTemplate = tmpl;
    // The option goes on a copy, so the dialog built below still gets the template as the caller
    // made it; only the page spec sees free_design.
    layoutTemplate.setOption("free_design", true);
    const auto view = buildDocumentPageSpec(DocumentLayout{data, layoutTemplate});
    FreeDesignerDialog dialog(tmpl, view->data());
    if (selectTable) {
        const auto& els = dialog.state().design().elements;
        // The loop does not stop at the first hit, so with several tables selectElement is called
        // for each and the last table comes last.
        for (std::size_t i = 0; i < els.size(); ++i)
            if (els[i].kind == FreeKind::table) dialog.state().selectElement(static_cast<int>(i));
        dialog.refresh();
    }
    dialog.resize(1400, 900);
    dialog.show();
    // The grab below paints the window, so the events that show() and resize() left pending are
    // handled first.
    QApplication::processEvents();
    if (!dialog.grab().save(QString::fromStdString(path))) {
        std::fprintf(stderr, "free-designer-shot: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: free-designer-shot <folder> [prefix]\n");
        return 2;
    }
    // Fontconfig takes FONTCONFIG_FILE from the environment when it starts up, so this precedes
    // QApplication. The result is not used: without a new file the shots go on with the fonts
    // already configured.
    installPrintFontAliases(privateTempFolder());
    QApplication app(argc, argv);
    // A folder of out with no prefix gives out/designer-a4-ar.png.
    const std::string folder = argv[1], prefix = argc > 2 ? argv[2] : "designer-";
    const DocumentPrintData data = samplePrintData(PrintContext{}, "");
    bool ok = true;
    // Direction and language are set before the dialogs are constructed, and switched together
    // again before the English shot.
    app.setLayoutDirection(Qt::RightToLeft);
    setUiLanguage("ar");
    // The &= still calls shot after an earlier failure, so one unwritable file does not stop the
    // others; it only turns the exit code to 1.
    ok &= shot(makePrintTemplate("فاتورة A4", "invoice", PaperSize::a4), data, true, folder + "/" + prefix + "a4-ar.png");
    ok &= shot(makePrintTemplate("إيصال 80 مم", "invoice", PaperSize::thermal80), data, false, folder + "/" + prefix + "receipt.png");
    ok &= shot(makePrintTemplate("ملصق", "label", PaperSize::label), data, false, folder + "/" + prefix + "label.png");
    app.setLayoutDirection(Qt::LeftToRight);
    setUiLanguage("en");
    ok &= shot(makePrintTemplate("A4 invoice", "invoice", PaperSize::a4), data, true, folder + "/" + prefix + "a4-en.png");
    return ok ? 0 : 1;
}
