/*
 * Turns a text into a matrix of dark and light modules with zxing, then either paints that matrix
 * as vector rectangles or renders it to an image. encodeCode checks the text against the symbology
 * before calling the library and reports every failure as an empty result, so callers handle no
 * exceptions. encodeBarcodeElement adds the fallback to Code 128 on top of it. The drawing
 * functions tell a linear code from a QR code by the height alone: one row means bars.
 */
#include "printing/freeform/codes.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

namespace tesvar {

namespace {

// Control characters fail as well as bytes beyond ASCII, so a tab or line break rules out Code 128
// and makes a QR code use the UTF-8 encoding.
bool allAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F; });
}

}  // namespace

bool isValidEan13(std::string_view text) {
    if (text.size() != 13 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    int sum = 0;
    // Weights alternate 1 and 3 from the left. For 1234567890128 the even places add up to 26 and
    // the odd ones to 22 * 3 = 66, 92 in all, so the check digit is 10 - 2 = 8.
    for (int i = 0; i < 12; ++i) sum += (text[i] - '0') * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
    return (10 - sum % 10) % 10 == text[12] - '0';
}

CodeSymbology barcodeSymbology(std::string_view code) {
    if (code == "ean13") return CodeSymbology::ean13;
    if (code == "qr") return CodeSymbology::qr;
    return CodeSymbology::code128;
}

std::optional<CodeModules> encodeCode(std::string_view text, CodeSymbology symbology) {
    if (text.empty()) return std::nullopt;
    if (symbology == CodeSymbology::ean13 && !isValidEan13(text)) return std::nullopt;
    if (symbology == CodeSymbology::code128 && !allAscii(text)) return std::nullopt;
    try {
        ZXing::BitMatrix m;
        if (symbology == CodeSymbology::qr) {
            // Level L (zxing counts its levels 0..8, two steps a level), 8-bit bytes: UTF-8 for a text
            // beyond ASCII (marked so a reader decodes it so); plain ASCII without the mark, as the e-invoice
            // QR has always been written.
            m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                    .setEncoding(allAscii(text) ? ZXing::CharacterSet::Unknown : ZXing::CharacterSet::UTF8)
                    .setEccLevel(1)
                    .setMargin(0)
                    .encode(std::string(text), 1, 1);
        } else {
            const auto format = symbology == CodeSymbology::ean13 ? ZXing::BarcodeFormat::EAN13 : ZXing::BarcodeFormat::Code128;
            m = ZXing::MultiFormatWriter(format).setMargin(0).encode(std::string(text), 1, 1);
        }
        if (m.width() <= 0 || m.height() <= 0) return std::nullopt;
        CodeModules out;
        out.width = m.width();
        // The rows of a linear code are all alike, so one is enough; paintCodeModules stretches it
        // to the height of the box.
        out.height = symbology == CodeSymbology::qr ? m.height() : 1;
        out.dark.resize(static_cast<std::size_t>(out.width) * out.height);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) out.dark[static_cast<std::size_t>(y) * out.width + x] = m.get(x, y) ? 1 : 0;
        if (std::none_of(out.dark.begin(), out.dark.end(), [](std::uint8_t d) { return d != 0; })) return std::nullopt;
        return out;
    } catch (...) {
        // The writer throws on a text it cannot encode, such as one too long for the symbology;
        // that becomes an empty result like the refusals above.
        return std::nullopt;
    }
}

std::optional<CodeModules> encodeBarcodeElement(std::string_view text, std::string_view code) {
    const CodeSymbology chosen = barcodeSymbology(code);
    // Twelve digits under "ean13" fail here and come out as Code 128 below. When Code 128 was the
    // choice itself, a second try would only repeat the failure.
    if (auto m = encodeCode(text, chosen)) return m;
    if (chosen == CodeSymbology::code128) return std::nullopt;
    return encodeCode(text, CodeSymbology::code128);
}

void paintCodeModules(QPainter& p, const CodeModules& m, const QRectF& box, const QColor& colour) {
    if (m.width <= 0 || m.height <= 0 || box.width() <= 0 || box.height() <= 0) return;
    QRectF area = box;
    if (m.height > 1) {
        const double side = std::min(box.width(), box.height());
        area = QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    } else {
        // A linear code keeps a quiet zone of kLinearQuietModules modules clear on both sides, inside its box,
        // whatever is drawn around the box: a reader needs it to find where the bars begin and end.
        const double module = box.width() / (m.width + 2 * kLinearQuietModules);
        // An EAN-13 code has 95 modules, so with both margins a box 57.5 wide is shared among 115:
        // each module is 0.5 and the bars run from 5 to 52.5.
        area = box.adjusted(kLinearQuietModules * module, 0, -kLinearQuietModules * module, 0);
    }
    const double mw = area.width() / m.width;
    const double mh = area.height() / m.height;
    p.save();
    // Smoothing would blend the module edges into grey, which makes bars harder to scan.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int y = 0; y < m.height; ++y) {
        int x = 0;
        // Each run of dark modules in a row becomes one rectangle. The module at x is known to be
        // dark when the run is measured, so end passes x and the loop always advances.
        while (x < m.width) {
            if (!m.at(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m.width && m.at(end, y)) ++end;
            // Edges from the module grid, so neighbouring runs meet without gaps or overlaps.
            p.drawRect(QRectF(area.x() + x * mw, area.y() + y * mh, (end - x) * mw, mh));
            x = end;
        }
    }
    p.restore();
}

QImage codeModulesImage(const CodeModules& m, int pixelsPerModule) {
    // A factor of zero or less counts as 1, so a code with modules never gives an empty image.
    const int k = std::max(1, pixelsPerModule);
    QImage image(m.width * k, m.height * k, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y))
                for (int dy = 0; dy < k; ++dy) {
                    // The cast to QRgb relies on the image being in a 32-bit format, as it is
                    // created above.
                    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y * k + dy));
                    for (int dx = 0; dx < k; ++dx) row[x * k + dx] = qRgba(0, 0, 0, 255);
                }
    return image;
}

}  // namespace tesvar
