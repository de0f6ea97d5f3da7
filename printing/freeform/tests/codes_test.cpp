// Every code a free design draws is read back by zxing's reader from the painted page, at the two printer
// resolutions labels and receipts use: what a scanner reads is the field's value, or nothing was drawn.
#include <QImage>
#include <QPainter>

#define ZX_USE_UTF8 1  // Result::text() as UTF-8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include "printing/freeform/codes.h"
#include "printing/freeform/free_render.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

struct Scan {
    std::string format;  // "" when nothing was read
    std::string text;
    std::string ecLevel;
    bool blank = false;  // the page has no dark pixel at all
};

// `darkBelow`: grey levels under it count as dark (the designer's grey placeholders are read at 220).
Scan scanPage(const FreeDesignView& view, int darkBelow = 128) {
    QImage page = freeDesignPageImage(view, 0).convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < page.height(); ++y) {
        uchar* row = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x) row[x] = row[x] < darkBelow ? 0 : 255;
    }
    Scan s;
    s.blank = true;
    for (int y = 0; y < page.height() && s.blank; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.constScanLine(y)[x] < 128) {
                s.blank = false;
                break;
            }
    const ZXing::ImageView image(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                                 static_cast<int>(page.bytesPerLine()));
    const ZXing::Result r = ZXing::ReadBarcode(image, ZXing::DecodeHints().setTryHarder(true));
    if (!r.isValid()) return s;
    s.format = ZXing::ToString(r.format());
    s.text = r.text();
    s.ecLevel = r.ecLevel();
    return s;
}

// One code element on a white label with room for the quiet zones around it.
FreeDesignView codeLabel(FreeKind kind, std::string code, std::string value, double dpi, bool preview = false) {
    DesignElement e = initDesignElement(kind, kind == FreeKind::qr ? 24 : 42, kind == FreeKind::qr ? 24 : 12);
    e.x = 8;
    e.y = 6;
    e.field = "item_barcode";
    e.code = std::move(code);
    FreeDataSource data;
    data.preview = preview;
    if (kind == FreeKind::qr) data.qrText = value;
    data.field = [value](std::string_view key) -> std::optional<std::string> {
        if (key == "item_barcode") return value;
        return std::nullopt;
    };
    return FreeDesignView(initFreeDesign({e}), data, 58, 40, dpi / 25.4, false);
}

TEST(FreeDesignCodes, EachDrawnCodeScansAsTheFieldValue) {
    testing::ensureGuiApplication();
    struct Case {
        const char* name;
        FreeKind kind;
        const char* code;
        std::string value;
        std::string format;  // "" : nothing drawn
    };
    const std::vector<Case> cases = {
        {"code 128", FreeKind::barcode, "code128", "ABC-123/x", "Code128"},
        {"digits as code 128", FreeKind::barcode, "anything", "6281000000007", "Code128"},
        {"valid EAN-13", FreeKind::barcode, "ean13", "6281000000007", "EAN-13"},
        {"wrong check digit", FreeKind::barcode, "ean13", "6281000000008", "Code128"},
        {"twelve digits", FreeKind::barcode, "ean13", "628100000000", "Code128"},
        {"letters under ean13", FreeKind::barcode, "ean13", "ABC123", "Code128"},
        {"non-ASCII under code128", FreeKind::barcode, "code128", "قلم", ""},
        {"QR barcode", FreeKind::barcode, "qr", "صنف 12", "QRCode"},
        {"Arabic QR text", FreeKind::qr, "", "فاتورة ضريبية مبسطة رقم ١٠٠١", "QRCode"},
    };
    for (double dpi : {203.0, 300.0})
        for (const Case& c : cases) {
            const Scan s = scanPage(codeLabel(c.kind, c.code, c.value, dpi));
            EXPECT_EQ(s.format, c.format) << c.name << " at " << dpi;
            if (c.format.empty()) {
                EXPECT_TRUE(s.blank) << c.name << " at " << dpi;
                continue;
            }
            EXPECT_EQ(s.text, c.value) << c.name << " at " << dpi;
            if (c.format == "QRCode") EXPECT_EQ(s.ecLevel, "L") << c.name;
        }
}

TEST(FreeDesignCodes, PlaceholdersOfTheDesignerScan) {
    testing::ensureGuiApplication();
    const Scan barcode = scanPage(codeLabel(FreeKind::barcode, "ean13", "", 203, true));
    EXPECT_EQ(barcode.format, "EAN-13");  // the placeholder is a valid EAN-13
    EXPECT_EQ(barcode.text, "6281000000007");
    EXPECT_TRUE(scanPage(codeLabel(FreeKind::barcode, "ean13", "", 203, false)).blank);
    const Scan qr = scanPage(codeLabel(FreeKind::qr, "", "", 203, true), 220);
    EXPECT_EQ(qr.text, "QR");
    EXPECT_TRUE(scanPage(codeLabel(FreeKind::qr, "", "", 203, true)).blank);  // grey, not black
    EXPECT_TRUE(scanPage(codeLabel(FreeKind::qr, "", "", 203, false)).blank);
}

TEST(FreeDesignCodes, TheEncoderRules) {
    EXPECT_TRUE(isValidEan13("6281000000007"));
    EXPECT_FALSE(isValidEan13("6281000000008"));
    EXPECT_FALSE(isValidEan13("628100000000"));
    EXPECT_FALSE(isValidEan13("628100000000X"));
    EXPECT_FALSE(encodeCode("", CodeSymbology::qr));
    EXPECT_FALSE(encodeCode(std::string(8000, '7'), CodeSymbology::qr));  // beyond the largest code
    const std::optional<CodeModules> qr = encodeCode("ABC", CodeSymbology::qr);
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->width, qr->height);
    EXPECT_EQ(qr->width, 21);  // version 1
    const std::optional<CodeModules> bars = encodeCode("ABC", CodeSymbology::code128);
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->height, 1);
    // Modules are whole rectangles: a picture of the code has only black and transparent pixels.
    const QImage image = codeModulesImage(*qr, 3);
    EXPECT_EQ(image.width(), 63);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            EXPECT_TRUE(px == qRgba(0, 0, 0, 255) || qAlpha(px) == 0);
        }
}

}  // namespace
}  // namespace tesvar
