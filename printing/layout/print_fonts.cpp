#include "printing/layout/print_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>

#include "printing/layout/page_geometry.h"

namespace tesvar {

PrintFontProbe systemPrintFontProbe() {
    PrintFontProbe probe;
    probe.installed = [](const std::string& family) { return QFontDatabase::hasFamily(QString::fromStdString(family)); };
    probe.drawsArabic = [](const std::string& family) {
        QFont font(QString::fromStdString(family));
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::Arabic);
        // Alef, beh and the Arabic comma: a face without them draws nothing of an Arabic printout.
        return raw.isValid() && raw.supportsCharacter(QChar(0x0627)) && raw.supportsCharacter(QChar(0x0628)) &&
               raw.supportsCharacter(QChar(0x060C));
    };
    return probe;
}

std::optional<std::string> missingPrintFontsText(const PrintFontProbe& probe) {
    const std::string family(kDefaultPrintFont);
    if (probe.installed && probe.installed(family) && probe.drawsArabic && probe.drawsArabic(family)) return std::nullopt;
    // The command reads left to right inside the Arabic sentence (isolated), so it can be typed as shown.
    return "خط الطباعة «" + family + "» غير مثبّت على هذا الجهاز، فتُطبع الحروف العربية مربعاتٍ فارغة. ثبّت الحزمة " +
           std::string(kPrintFontPackage) + " ثم أعد تشغيل البرنامج: \u2066sudo apt install " + kPrintFontPackage + "\u2069";
}

}  // namespace tesvar
