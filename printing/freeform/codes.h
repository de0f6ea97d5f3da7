#pragma once
// The one barcode and QR encoder of printing (zxing-cpp): Code 128 (code sets A, B and C), EAN-13 and QR
// codes at error correction level L in 8-bit mode. A code is a matrix of modules; it is drawn as whole black
// rectangles (runs of modules), never as a scaled picture, so its edges stay sharp at every resolution.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QRectF>

class QImage;
class QPainter;

namespace tesvar {

enum class CodeSymbology { code128, ean13, qr };

struct CodeModules {
    int width = 0;
    int height = 0;  // 1 for a barcode: every column is one bar or one space
    std::vector<std::uint8_t> dark;  // row by row

    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y) * width + x] != 0; }
};

// The modules of the text, or none when it cannot be encoded in that symbology (an empty text, letters or
// a wrong check digit under EAN-13, a character outside ASCII under Code 128, a text too long for a QR code).
std::optional<CodeModules> encodeCode(std::string_view text, CodeSymbology symbology);
// Thirteen digits whose last is the check digit of the first twelve.
bool isValidEan13(std::string_view text);
// The symbology of a barcode element's `code`: "ean13", "qr", anything else Code 128.
CodeSymbology barcodeSymbology(std::string_view code);
// What a barcode element draws: the chosen symbology, and Code 128 of the same text when that cannot hold
// it (so a scan always gives the field's value); none when Code 128 fails too.
std::optional<CodeModules> encodeBarcodeElement(std::string_view text, std::string_view code);

// Paints the modules into the box: a QR code square (the shorter side) and centred, a barcode stretched to
// the whole box less its quiet zone. Nothing for an empty box.
void paintCodeModules(QPainter& painter, const CodeModules& modules, const QRectF& box, const QColor& colour = Qt::black);
// The modules of clear space a linear code keeps inside its box on either side.
inline constexpr int kLinearQuietModules = 10;
// The modules as a picture, `pixelsPerModule` a side, black on transparent.
QImage codeModulesImage(const CodeModules& modules, int pixelsPerModule);

}  // namespace tesvar
