// The closing blocks (notes, terms, bank, QR code, signatures, footer and the phase-2 notice), the parties
// and document rows, the header with its titles and logo, and whole starter printouts; read from the
// element tree, and the QR code decoded back from a painted page.
#include <cstdlib>
#include <ctime>
#include <map>

#include <QFile>
#include <QImage>
#include <QPainter>

// The macro has to stand before the ZXing include, as the header is read only once. The tests
// below compare Result::text() with std::string values that hold Arabic names, so the decoded text
// must arrive as UTF-8 bytes.
#define ZX_USE_UTF8 1  // Result::text() as UTF-8
#include <ZXing/ReadBarcode.h>

#include "core/files/base64.h"
#include "core/testing/temp_folder.h"
#include "printing/blocks/closing_blocks.h"
#include "printing/blocks/header_block.h"
#include "printing/blocks/meta_block.h"
#include "printing/layout/page_geometry.h"
#include "printing/render/pdf_output.h"
#include "printing/templates/template_presets.h"
#include "printing/tests/blocks_fixture.h"
#include "printing/tests/pdf_reader.h"

namespace tesvar {
namespace {

using testing::itemLine;

// A stored QR with the signature entries 6, 7 and 8.
std::string signedQr() {
    // Each entry is four bytes: the tag, the length 2, then "v" and one digit. Tag 3 gives 03 02
    // 'v' '3'. The length byte is fixed, so a longer value here would make the entry lie about its
    // size; the eight entries come to 32 bytes before base64.
    std::string tlv;
    for (int tag = 1; tag <= 8; ++tag) {
        tlv += static_cast<char>(tag);
        tlv += static_cast<char>(2);
        tlv += "v" + std::to_string(tag % 10);
    }
    return encodeBase64(tlv);
}

class ClosingTest : public testing::BlocksTest {};

// Every box is driven through three states: blank text, text from the template or the document,
// and text from the company settings. The data member carries over between steps, so the order
// matters: the notes text is still set when the order type hides it.
TEST_F(ClosingTest, TextBoxesPrintOnlyWhatTheyHave) {
    data.document.notes = "   ";
    EXPECT_FALSE(block(bare(), "notes"));  // blanks only
    // The title comes first and the body is printed without its outer blanks, which is why the
    // expected text is shorter than the one stored.
    data.document.notes = " سلّم عند الباب ";
    EXPECT_EQ(texts(bare(), "notes"), (std::vector<std::string>{"ملاحظات", "سلّم عند الباب"}));
    data.document.order_type = "takeaway";  // restaurant orders carry their type there
    EXPECT_FALSE(block(bare(), "notes"));

    // Blank template terms count as no terms. While the company setting gives none either the box
    // is missing; once print.terms is set, the same blank template prints that text, trimmed.
    EXPECT_FALSE(block(bare({{"terms_text", "   "}}), "terms"));
    setSetting("print.terms", " البضاعة لا ترد ");
    EXPECT_EQ(texts(bare({{"terms_text", "   "}}), "terms"), (std::vector<std::string>{"الشروط والأحكام", "البضاعة لا ترد"}));
    // The bank box follows its switch, not its text: with show_bank on, a single blank is still
    // printed under the title and is kept as it is. With the switch off, a filled text prints
    // nothing.
    EXPECT_EQ(texts(bare({{"show_bank", true}, {"bank_text", " "}}), "bank"), (std::vector<std::string>{"بيانات التحويل البنكي", " "}));
    EXPECT_FALSE(block(bare({{"show_bank", false}, {"bank_text", "IBAN"}}), "bank"));
    // The warranty terms are a list but print as one text joined by line breaks, so two terms give
    // two expected strings (title and body), not three.
    data.warrantyTerms = {"سنة على المحرك", "لا يشمل الكسر"};
    EXPECT_EQ(texts(bare({{"show_warranty", true}}), "warranty"),
              (std::vector<std::string>{"شروط الضمان", "سنة على المحرك\nلا يشمل الكسر"}));
}

// Two separate questions: how large the code is for a paper and font scale, and whether a document
// prints one at all. The second is asked both of showsQrCode and of the built block, so the
// decision and the layout cannot drift apart.
TEST_F(ClosingTest, QrSizesAndWhoPrintsACode) {
    struct Size {
        PaperSize paper;
        double scale;
        double side;
    };
    // On A4 the side follows the font scale: 120 at 1 and 120 × 1.5 = 180 at 1.5. On the 80 mm
    // roll it does not keep doubling: 200 at scale 1 becomes 240 at scale 2, not 400. The 58 mm
    // roll has its own smaller side, 176.
    for (const Size& s : {Size{PaperSize::thermal80, 1, 200}, Size{PaperSize::thermal58, 1, 176}, Size{PaperSize::a4, 1.5, 180},
                          Size{PaperSize::a4, 1, 120}, Size{PaperSize::thermal80, 2, 240}})
        EXPECT_DOUBLE_EQ(qrCodeSide(bare({{"font_scale", s.scale}}, s.paper)), s.side) << static_cast<int>(s.paper);

    struct Who {
        const char* kind;
        bool showQr;
        ZatcaPhase phase;
        const char* taxEnabled;
        bool prints;
    };
    // The cases fix which rule wins. In phase 2 a sale prints its code even with show_qr off, but
    // with tax disabled it prints none even with the switch on. With e-invoicing off the switch
    // decides for sales and sale returns, and a purchase has no code although its switch is on.
    for (const Who& w : {Who{"sale", true, ZatcaPhase::off, "1", true}, Who{"sale_return", true, ZatcaPhase::off, "1", true},
                         Who{"purchase", true, ZatcaPhase::off, "1", false}, Who{"sale", false, ZatcaPhase::phase2, "1", true},
                         Who{"sale", true, ZatcaPhase::phase2, "0", false}, Who{"sale", false, ZatcaPhase::off, "1", false}}) {
        data.document.kind = w.kind;
        data.einvoicingPhase = w.phase;
        setSetting("tax.enabled", w.taxEnabled);
        // Position "below" makes the code a block of its own, which is what the "qr" lookup two
        // lines down needs.
        const PrintTemplate t = bare({{"show_qr", w.showQr}, {"qr_position", "below"}});
        EXPECT_EQ(showsQrCode(DocumentLayout{data, t}), w.prints) << w.kind;
        EXPECT_EQ(block(t, "qr") != nullptr, w.prints) << w.kind;
    }
}

// Works from the painted pixels back to the text, so a code that is laid out but painted
// unreadably fails too. The decode helper lays the page out again on each call and reads data by
// reference, so every change made to data between the calls shows in the next page.
TEST_F(ClosingTest, TheCodeOnAPaintedPageDecodesToTheQrText) {
    auto decode = [&](const PrintTemplate& t) -> std::pair<std::string, std::string> {
        const Element page = layOutDocument(DocumentLayout{data, t});
        // Three pixels for each layout unit: a code 120 units wide is painted 360 pixels wide,
        // which leaves the reader several pixels for each module. The image size and the painter's
        // scale must use the same ratio, or the page is cut off or fills only part of the image.
        constexpr double kRatio = 3;
        QImage image(static_cast<int>(page.rect.width() * kRatio), static_cast<int>(page.rect.height() * kRatio), QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels. The white fill gives the code the light
        // surroundings a reader needs to find it.
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(kRatio, kRatio);
        paintElement(p, page);
        // Painting has to be finished before the pixels are converted and read.
        p.end();
        const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        // The view only points into the pixels of grey, so grey must stay alive until ReadBarcode
        // returns. The stride is passed because QImage pads its rows to four bytes: a grey row
        // 1921 pixels wide takes 1924 bytes, and without the stride each row would be read
        // shifted.
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        // A page without a readable code gives a marker that no QR text equals, so a failed
        // comparison shows in its message that nothing was decoded.
        if (!result.isValid()) return {"<none>", ""};
        return {result.text(), result.ecLevel()};
    };
    const PrintTemplate a4 = templ({{"show_qr", true}});
    // No stored QR: the phase-1 text of the settings and the document.
    const std::string phase1 = printedQrText(data);
    EXPECT_FALSE(phase1.empty());
    // The second value is the error correction level read back from the code itself; "L" is the
    // lowest of the four QR levels and gives the fewest modules for a given text.
    EXPECT_EQ(decode(a4), (std::pair<std::string, std::string>{phase1, "L"}));
    // Tags 1 to 5: seller, VAT number, time stamp, total with VAT, VAT.
    const std::vector<std::uint8_t> bytes = *decodeBase64(phase1);
    // The decoded bytes still hold the tag and length bytes between the values, so the checks
    // search for each value inside the string instead of comparing the whole.
    const std::string tlv(bytes.begin(), bytes.end());
    EXPECT_NE(tlv.find("شركة تسفار"), std::string::npos);
    EXPECT_NE(tlv.find("310000000000003"), std::string::npos);
    // No save time is set on the document yet, so the stamp is its day at midnight.
    EXPECT_NE(tlv.find("2024-01-15T00:00:00"), std::string::npos);
    EXPECT_NE(tlv.find("103.50"), std::string::npos);
    // "13.50" does not occur inside "103.50", so this search can only be met by the VAT entry and
    // not by the total found above.
    EXPECT_NE(tlv.find("13.50"), std::string::npos);
    // Tag 3 is the moment of the sale, as the e-invoice signs it: the document's day at the time it was
    // saved; a time stored with a zone is the same instant here (Riyadh, UTC+3).
    {
        const char* old = std::getenv("TZ");
        // The old zone is copied before setenv runs, because the pointer getenv returned may no
        // longer hold the old value afterwards. From then on old is only asked whether it was
        // null.
        const std::string saved = old ? old : "";
        setenv("TZ", "Asia/Riyadh", 1);
        // tzset makes the C library read the changed TZ; it is called again after the zone is put
        // back, so that later tests in the same process run in the zone they started with.
        tzset();
        const auto stampOf = [&](const char* created) {
            data.document.created_at = created;
            const std::vector<std::uint8_t> b = *decodeBase64(printedQrText(data));
            const std::string t(b.begin(), b.end());
            const std::size_t at = t.find("2024-01-15T");
            // 19 characters are the length of "2024-01-15T16:12:07". The cut drops the tag and
            // length bytes of the next entry, which follow the stamp directly in the string.
            return at == std::string::npos ? std::string("<none>") : t.substr(at, 19);
        };
        // All three forms give one stamp. The fraction .123 is dropped, 13:12:07Z becomes 16:12:07
        // by adding the three hours of Riyadh, and the time with +03:00 is already local.
        EXPECT_EQ(stampOf("2024-01-15T16:12:07.123"), "2024-01-15T16:12:07");
        EXPECT_EQ(stampOf("2024-01-15T13:12:07Z"), "2024-01-15T16:12:07");
        EXPECT_EQ(stampOf("2024-01-15T16:12:07+03:00"), "2024-01-15T16:12:07");
        data.document.created_at.reset();
        // An unset TZ and an empty one are different states to the C library, so a variable that
        // did not exist is removed again and not set to "".
        if (old) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // A stored QR is printed as it is, on page paper and on a receipt roll.
    data.zatcaQr = signedQr();
    EXPECT_EQ(decode(a4).first, data.zatcaQr);
    EXPECT_EQ(decode(templ({{"show_qr", true}}, PaperSize::thermal80)).first, data.zatcaQr);
    // A text that cannot be encoded (a seller name over 255 bytes) draws nothing and takes no space.
    data.zatcaQr.clear();
    // The length of an entry is one byte, so 255 is the longest value it can state and 300 letters
    // do not fit. The stored QR is cleared first, since it would be printed in place of the text
    // built from the settings.
    setSetting("company.name", std::string(300, 'x'));
    EXPECT_EQ(printedQrText(data), "");
    EXPECT_FALSE(block(templ({{"show_qr", true}, {"qr_position", "below"}}), "qr"));
    // With the code placed beside the totals the totals block is still built, and only the code is
    // missing from it.
    EXPECT_FALSE(findElement(*block(a4, "totals"), "qr"));
}

// The tag-length-value entries of a phase-1 QR text, by tag; empty when the text is not one.
std::map<int, std::string> qrEntries(const std::string& text) {
    // The map is keyed by tag, so a tag that came twice would keep its last value, and a
    // comparison with an expected map also fails on any extra tag.
    std::map<int, std::string> entries;
    const std::optional<std::vector<std::uint8_t>> bytes = decodeBase64(text);
    if (!bytes) return entries;
    // Two bytes are needed for the tag and the length. For 01 02 'v' '1' the length read at index
    // 1 is 2, the value is taken from indexes 2 and 3, and the next entry starts at 4.
    for (std::size_t i = 0; i + 2 <= bytes->size();) {
        const std::size_t length = (*bytes)[i + 1];
        // An entry whose length runs past the end makes the whole result empty, not just the rest,
        // so a cut-off text cannot pass as one with fewer tags. The bytes are unsigned, so lengths
        // of 128 and more stay positive.
        if (i + 2 + length > bytes->size()) return {};
        entries[(*bytes)[i]] = std::string(bytes->begin() + std::ptrdiff_t(i + 2), bytes->begin() + std::ptrdiff_t(i + 2 + length));
        i += 2 + length;
    }
    return entries;
}

// With e-invoicing off no e-invoice is stored, and every way of printing a taxed sale prints the phase-1 QR
// of the block layouts: read back from the written PDF as a phone reads the paper, tag by tag. A free design
// asks for its code by the QR element it holds and a pre-printed form by its own switch, whatever the block
// layout's switch says; a purchase carries none.
TEST_F(ClosingTest, EveryLayoutOfATaxedSalePrintsThePhaseOneQrWithoutAStoredEInvoice) {
    testing::TempFolder folder;
    // Three conditions make the phase-1 text the only source of the code: e-invoicing off, no
    // stored QR, and a save time that gives tag 3 its clock time.
    data.einvoicingPhase = ZatcaPhase::off;
    data.zatcaQr.clear();
    data.document.created_at = "2024-01-15T16:12:07";
    PrintTemplate prePrinted;
    // The pre-printed form is taken from the starters by its option and not by its name; if
    // several carried the option, the last would be used.
    for (const PrintTemplate& t : starterPrintTemplates())
        if (t.getOptionBool("pre_printed")) prePrinted = t;
    // A copy with the block layout's switch turned off: the expected code has to appear all the
    // same, since this form is meant to follow its own switch.
    PrintTemplate prePrintedNoBlockQr = prePrinted;
    prePrintedNoBlockQr.setOption("show_qr", false);
    struct Case {
        const char* what;
        PrintTemplate t;
    };
    const std::vector<Case> cases = {
        {"the A4 block layout", templ({{"show_qr", true}})},
        {"the ready A4 free design", templ({{"free_design", true}})},
        {"the ready A4 free design, block QR off", templ({{"free_design", true}, {"show_qr", false}})},
        {"the ready 80 mm free design", templ({{"free_design", true}}, PaperSize::thermal80)},
        {"the ready A5 free design", templ({{"free_design", true}}, PaperSize::a5)},
        {"the pre-printed starter", prePrinted},
        {"the pre-printed starter, block QR off", prePrintedNoBlockQr},
    };
    // Compared as a whole map, so exactly these five tags must be present. A signed text with tags
    // 6 to 8 would fail even if the first five matched.
    const std::map<int, std::string> expected = {
        {1, "شركة تسفار"}, {2, "310000000000003"}, {3, "2024-01-15T16:12:07"}, {4, "103.50"}, {5, "13.50"}};
    const auto decodePdf = [&](const PrintTemplate& t) -> std::string {
        const auto pdf = renderDocumentPdf(layOutDocument({data, t, firstPageContentHeight(t)}), t, true);
        if (!pdf) return "<no pdf>";
        const std::string path = testing::writePdf(folder, *pdf, "qr.pdf");
        const QString prefix = QString::fromStdString(folder.file("qr-page"));
        // With -singlefile the tool writes one picture and adds no page number to its name, so the
        // result is found at the prefix plus ".png". At 150 dots per inch an A4 page, 210 mm wide,
        // comes to about 1240 pixels.
        testing::runTool("pdftoppm", {"-r", "150", "-gray", "-png", "-singlefile", "-f", "1", "-l", "1",
                                      QString::fromStdString(path), prefix});
        const QImage grey = QImage(prefix + ".png").convertToFormat(QImage::Format_Grayscale8);
        // QImage does not throw on a missing or unreadable file; it stays null, also through the
        // conversion, so this one test covers a tool run that produced no picture.
        if (grey.isNull()) return "<no page>";
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    static_cast<int>(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
        return result.isValid() ? result.text() : "<none>";
    };
    for (const Case& c : cases) {
        const std::string text = decodePdf(c.t);
        EXPECT_EQ(qrEntries(text), expected) << c.what << ": " << text;
    }
    // The same templates are used again with only the kind changed, so a missing code can come
    // only from the kind and not from a switch.
    data.document.kind = "purchase";
    for (const Case& c : cases) EXPECT_EQ(decodePdf(c.t), "<none>") << c.what << ", a purchase";
}

TEST_F(ClosingTest, SignaturesAndTheFooter) {
    // Receipt rolls have no signature block, even when the option is on.
    EXPECT_FALSE(block(bare({{"show_signature", true}}, PaperSize::thermal80), "signatures"));
    const Element sig = *block(bare({{"show_signature", true}}), "signatures");
    const auto right = findElement(sig, "signature:right:label");
    const auto left = findElement(sig, "signature:left:label");
    EXPECT_EQ(right->element->text, "توقيع المفوّض");
    EXPECT_EQ(left->element->text, "توقيع المستلم");
    EXPECT_GT(right->pageRect.left(), left->pageRect.right());  // the first at the start (right) side
    // Bilingual mode adds the English words to the standard label only. A label the template sets
    // itself is printed as written, without a translation.
    EXPECT_EQ(texts(bare({{"show_signature", true}, {"bilingual", true}, {"signature_left", "المحاسب"}}), "signatures"),
              (std::vector<std::string>{"توقيع المفوّض / Authorised Signature", "المحاسب"}));

    // Gives the height kept free for a letterhead's printed foot, or 0 when the footer holds no
    // such element, so "not there" and "no height" read the same in the checks below.
    auto reserve = [&](const PrintTemplate& t) {
        const auto r = findElement(*block(t, "footer"), "footer:reserve");
        return r ? r->pageRect.height() : 0.0;
    };
    // The A4 page is 640 layout units for 210 mm, about 3.05 units to the millimetre.
    const double mm = 640.0 / 210.0;
    // The reserve is limited to 0 to 120 mm: 200 mm gives 120 mm, about 365.7 units, and -5 gives
    // none. A roll has no letterhead, so it reserves nothing.
    EXPECT_NEAR(reserve(bare({{"footer_mode", "none"}, {"letterhead_bottom_mm", 200}})), 120 * mm, 1e-9);
    EXPECT_EQ(reserve(bare({{"footer_mode", "none"}, {"letterhead_bottom_mm", -5}})), 0);
    EXPECT_FALSE(findElement(*block(bare({{"footer_mode", "none"}}), "footer"), "footer:text"));
    EXPECT_EQ(reserve(bare({{"footer_mode", "none"}}, PaperSize::thermal80)), 0);
    setSetting("print.footer", " شكراً ");
    // Mode "none" keeps page paper free for a letterhead but does not silence a receipt, which
    // still prints the company's footer text.
    EXPECT_EQ(texts(bare({{"footer_mode", "none"}}, PaperSize::thermal80), "footer"), std::vector<std::string>{"شكراً"});
    EXPECT_EQ(texts(bare({{"footer_mode", "show"}, {"letterhead_footer", true}}), "footer"), std::vector<std::string>{"شكراً"});
    // With no height given, a letterhead footer reserves 20 mm, about 61 units, and the text still
    // prints as well.
    EXPECT_NEAR(reserve(bare({{"footer_mode", "show"}, {"letterhead_footer", true}})), 20 * mm, 1e-9);
    // The template's own footer text wins over the company setting and keeps its outer blanks,
    // while the setting is printed trimmed.
    EXPECT_EQ(texts(bare({{"footer_text", " خاص "}}), "footer"), std::vector<std::string>{" خاص "});
}

// The notice depends on three things in turn: a sale or sale return in phase 2, whether the stored
// QR carries the signature tags, and, for a standard invoice only, whether its status is past
// draft. A simplified invoice with a signed QR needs no notice even as a draft.
TEST_F(ClosingTest, ThePhaseTwoNotice) {
    const std::string first = "طُبعت بقواعد المرحلة الأولى — لم يُجهَّز المستند الإلكتروني بعد";
    const std::string early = "نسخة قبل اعتماد الهيئة — تُعاد طباعتها بعد الاعتماد";
    struct Case {
        const char* kind;
        ZatcaPhase phase;
        bool signedQr;
        const char* type;
        const char* status;
        std::optional<std::string> notice;
    };
    for (const Case& c : {
             Case{"sale", ZatcaPhase::phase2, false, "simplified", "", first},
             Case{"sale", ZatcaPhase::phase2, true, "simplified", "draft", std::nullopt},
             Case{"sale", ZatcaPhase::phase2, true, "standard", "draft", early},
             Case{"sale", ZatcaPhase::phase2, true, "standard", "cleared", std::nullopt},  // final, as accepted
             Case{"sale", ZatcaPhase::phase2, true, "standard", "accepted", std::nullopt},
             Case{"sale", ZatcaPhase::phase2, true, "standard", "reported_with_warnings", std::nullopt},
             Case{"sale_return", ZatcaPhase::phase2, false, "", "", first},
             Case{"purchase", ZatcaPhase::phase2, false, "", "", std::nullopt},  // only sales become e-invoices
             Case{"quote", ZatcaPhase::phase2, false, "", "", std::nullopt},
             Case{"sale", ZatcaPhase::phase1, false, "", "", std::nullopt},
         }) {
        // Every field the notice reads is set again for each case, so no case inherits a status or
        // a QR from the one before.
        data.document.kind = c.kind;
        data.einvoicingPhase = c.phase;
        data.zatcaQr = c.signedQr ? signedQr() : "";
        data.zatcaInvoiceType = c.type;
        data.zatcaStatus = c.status;
        EXPECT_EQ(eInvoicePrintNotice(DocumentLayout{data, bare()}), c.notice) << c.kind << " " << c.status;
        // Both notices contain a long dash, which serves here as the mark that the footer block
        // really prints what eInvoicePrintNotice returned.
        EXPECT_EQ(hasPart(texts(bare(), "footer"), "—"), c.notice.has_value()) << c.kind;
    }
    // Text that is not base64, and no text at all, count as unsigned and do not raise an error.
    EXPECT_FALSE(qrTextHasSignatureTags("not base64!"));
    EXPECT_FALSE(qrTextHasSignatureTags(""));
}

TEST(WrappingText, StartsAtTheReadingSideOfItsDirection) {
    testing::ensureGuiApplication();
    // Where the ink of a short wrapping text falls in a 400-wide box: the mean x of its dark pixels.
    auto inkCentre = [](TextAlign align, bool rightToLeft) {
        TextStyle s;
        const Element e = textElement(rightToLeft ? "نص قصير" : "Short", s, 400, TextFlow::wrap, align, rightToLeft);
        // The cast drops the fraction of the height, so one extra row is added to keep the last
        // partial line of pixels inside the image.
        QImage image(400, static_cast<int>(e.rect.height()) + 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintElement(p, e);
        p.end();
        double sum = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    // Only pixels darker than mid grey count as ink, so the pale edges of smoothed
                    // letters do not pull the mean.
                    sum += x;
                    ++n;
                }
        return n > 0 ? sum / n : -1.0;
    };
    // Start and end follow the reading direction, so the same TextAlign::start lands in the right
    // quarter for Arabic and in the left quarter for English. The mean is compared with wide
    // bounds because the exact width of the words depends on the font.
    EXPECT_GT(inkCentre(TextAlign::start, true), 300);  // Arabic starts at the right
    EXPECT_LT(inkCentre(TextAlign::end, true), 100);
    EXPECT_LT(inkCentre(TextAlign::start, false), 100);  // English at the left
    EXPECT_GT(inkCentre(TextAlign::end, false), 300);
    EXPECT_NEAR(inkCentre(TextAlign::center, true), 200, 40);
}

// Checks the document and partner rows mostly as label and value pairs, before any layout, so a
// wrong row is not mistaken for a wrong position.
class PartiesTest : public testing::BlocksTest {
protected:
    std::vector<std::string> labels(const std::vector<LabelValuePair>& rows) const {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.label);
        return out;
    }
};

TEST_F(PartiesTest, DocumentRows) {
    data.document.kind = "quote";
    // A quote prints neither the payment method nor the sale type, although both options are on.
    // Its validity is counted from the document's day: 15 January 2024 plus 30 days is 14
    // February.
    auto rows = metaRows(DocumentLayout{data, bare({{"validity_days", 30}, {"show_payment_method", true}, {"show_sale_type", true}})});
    EXPECT_EQ(labels(rows), (std::vector<std::string>{"رقم العرض", "التاريخ", "صالح حتى"}));
    EXPECT_EQ(rows.back().value, "2024-02-14");
    // A validity that is not a number drops its row and leaves the number and the date.
    EXPECT_EQ(metaRows(DocumentLayout{data, bare({{"validity_days", "abc"}})}).size(), 2u);

    data.document.kind = "sale";
    data.document.lines = {itemLine(1, "أ", 1, 100, 0)};
    struct Paid {
        double paid;
        const char* method;
        const char* text;
    };
    // The total is 100.00 with no VAT, and the sale type compares at the precision of a halala:
    // 0.004 short still counts as paid, 0.006 short does not. A sale marked "credit" stays on
    // credit even when paid in full.
    for (const Paid& p : {Paid{99.996, "cash", "فورية"}, Paid{99.994, "cash", "آجلة"}, Paid{100, "credit", "آجلة"}}) {
        data.document.paid_amount = p.paid;
        data.document.payment_method = p.method;
        EXPECT_EQ(metaRows(DocumentLayout{data, bare({{"show_sale_type", true}})}).back().value, p.text) << p.paid;
    }
    data.document.order_type = "dine_in";
    data.document.table_name = "T5";
    EXPECT_EQ(metaRows(DocumentLayout{data, bare()}).back().value, "صالة — T5");
    data.document.order_type = "pickup";
    // An order type the rows do not know adds no row, so the last one belongs to something else.
    EXPECT_NE(metaRows(DocumentLayout{data, bare()}).back().label, "نوع الطلب");
    data.document.created_at = "2024-01-15T15:05:00";
    // The time row is the third, after the number and the date, and shows the saved 15:05 on a
    // twelve-hour clock without its seconds.
    EXPECT_EQ(metaRows(DocumentLayout{data, bare()})[2].value, "3:05 م");

    // The strip: ceil(n / 5) lines of ceil(n / lines) cells.
    for (const auto& [n, shape] : std::vector<std::pair<int, std::pair<int, int>>>{
             {5, {1, 5}}, {6, {2, 3}}, {7, {2, 4}}, {11, {3, 4}}, {0, {0, 0}}, {1, {1, 1}}})
        EXPECT_EQ(metaStripShape(n), shape) << n;
}

TEST_F(PartiesTest, PartnerAndSellerRows) {
    // A cash sale without a partner: on a receipt "الجهة" "عميل قطاعي" whatever show_customer_block says.
    const Element receipt = *block(bare({{"show_customer_block", false}}, PaperSize::thermal80), "meta");
    EXPECT_TRUE(has(elementTexts(receipt), "الجهة:"));
    EXPECT_TRUE(has(elementTexts(receipt), "عميل قطاعي"));
    EXPECT_FALSE(has(texts(bare({{"show_customer_block", false}}), "meta"), "عميل قطاعي"));
    EXPECT_TRUE(has(texts(bare({{"show_customer_block", true}}), "meta"), "عميل قطاعي"));

    // A balance below half a halala would print as 0.00, so its row is left out and only the
    // partner's name remains. A negative balance is kept with its sign.
    data.partnerBalance = 0.004;
    EXPECT_EQ(partnerRows(DocumentLayout{data, bare({{"show_prev_balance", true}})}).size(), 1u);
    data.partnerBalance = -250;
    EXPECT_EQ(partnerRows(DocumentLayout{data, bare({{"show_prev_balance", true}})}).back().value, "-250.00");

    setSetting("zatca.extra_no", "1234");
    const auto seller = sellerRows(DocumentLayout{data, bare({{"show_tax_number", true}})});
    EXPECT_EQ(seller.back().label, "الرقم الفرعي");
    EXPECT_EQ(seller.back().value, "1234");

    // Transfers and stock notes without a partner: no partner rows and no seller box.
    data.document.kind = "transfer";
    // A transfer has no partner here, so both the partner rows and the seller box go. The stock
    // note below gets its partner rows back as soon as a partner is set.
    EXPECT_FALSE(showsPartnerBlock(DocumentLayout{data, bare()}));
    EXPECT_FALSE(showsSellerBox(DocumentLayout{data, bare()}));
    data.document.kind = "stock_in";
    data.document.partner_id = 4;
    EXPECT_EQ(partyBoxTitles(DocumentLayout{data, bare()}).first, "الجهة");
    EXPECT_TRUE(showsPartnerBlock(DocumentLayout{data, bare()}));

    // The columns arrangement with nothing to print takes no space.
    const Element none = *block(bare({{"meta_style", "columns"}, {"show_doc_no", false}, {"show_doc_date", false},
                                      {"show_doc_time", false}}), "meta");
    // The block is still built, so it can be placed like the others, but with a height of 0.
    EXPECT_EQ(none.rect.height(), 0);

    // A 15-digit VAT number never wraps: it shrinks to the value column.
    data.document.kind = "sale";
    data.party["tax_number"] = "300000000000003";
    // The table is only 90 units wide, narrow enough that a 15-digit number cannot fit beside its
    // label at full size; that is what forces the shrink checked below.
    const Element narrow = buildLabelValueTable(BlockContext{DocumentLayout{data, bare()}, 500, 1},
                                                {{"الرقم الضريبي", "300000000000003"}, {"الاسم", "عميل"}}, 90, "lv");
    const auto value = findElement(narrow, "lv:value:0");
    EXPECT_EQ(value->element->flow, TextFlow::shrinkToFit);
    EXPECT_LT(value->element->shrink, 1);
    // The label column is as wide as its widest label, at most half the table.
    EXPECT_LE(findElement(narrow, "lv:label:0")->pageRect.width(), 45);
}

// Seven rows need ceil(7 / 5) = 2 lines and ceil(7 / 2) = 4 cells in a line, so the second line
// holds the remaining three and no empty cell is made to fill it.
TEST_F(PartiesTest, SevenRowsMakeTwoStripLinesOfFourAndThree) {
    data.document.kind = "sale_return";
    data.sourceDocNo = "9";
    data.sourceDocDate = "2024-01-01";
    data.document.created_at = "2024-01-15T09:00:00";
    data.warehouseName = "الرئيسي";
    const PrintTemplate t = bare({{"show_warehouse", true}, {"show_payment_method", true}});
    // The count is asserted first, because the split into four and three only follows from exactly
    // seven rows.
    ASSERT_EQ(metaRows(DocumentLayout{data, t}).size(), 7u);
    const Element meta = *block(t, "meta");
    ASSERT_TRUE(findElement(meta, "meta:strip:1"));
    EXPECT_FALSE(findElement(meta, "meta:strip:2"));
    int first = 0, second = 0;
    // rfind with position 0 tests whether the name starts with the prefix, and the true or false
    // adds 1 or 0. The tree is flattened because the cells may sit deeper than the strip's direct
    // children.
    for (const PlacedElement& p : flattenElements(*findElement(meta, "meta:strip:0")->element))
        first += p.element->name.rfind("meta:strip:cell:", 0) == 0;
    for (const PlacedElement& p : flattenElements(*findElement(meta, "meta:strip:1")->element))
        second += p.element->name.rfind("meta:strip:cell:", 0) == 0;
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 3);
}

class HeaderTest : public testing::BlocksTest {
protected:
    std::string title(const PrintTemplate& t) const { return documentTitle(DocumentLayout{data, t}); }
};

// Each case is checked twice, once through documentTitle and once through the built title box,
// which adds the second line and the copy mark.
TEST_F(HeaderTest, TitlesByKindTaxAndOverride) {
    struct Case {
        const char* kind;
        const char* taxEnabled;
        const char* einvoiceType;
        bool partner;
        const char* overrideText;
        bool bilingual;
        const char* expected;
        const char* secondLine;
    };
    // For an untaxed sale or a quote the override replaces the title, trimmed; in the purchase and
    // credit note cases it prints nowhere, not even below. A stock note's title depends on whether
    // it has a partner. Bilingual mode leaves the transfer's title in Arabic alone.
    for (const Case& c : {
             Case{"sale", "1", "standard", false, "", false, "فاتورة ضريبية", ""},
             Case{"sale", "1", "simplified", false, "", false, "فاتورة ضريبية مبسّطة", ""},
             Case{"sale", "0", "simplified", false, "", false, "فاتورة مبيعات", ""},
             // A taxed sale keeps its legal title; the override prints under it.
             Case{"sale", "1", "simplified", false, "فاتورة", false, "فاتورة ضريبية مبسّطة", "فاتورة"},
             Case{"sale", "0", "", false, " فاتورة ", false, "فاتورة", ""},
             Case{"quote", "1", "", false, "عرض خاص", false, "عرض خاص", ""},
             Case{"purchase", "1", "", false, "فاتورة", false, "فاتورة مشتريات", ""},
             Case{"sale_return", "1", "standard", false, "فاتورة", false, "إشعار دائن", ""},
             Case{"sale_return", "1", "simplified", false, "", false, "إشعار دائن مبسّط", ""},
             Case{"stock_in", "1", "", true, "", false, "سند استلام", ""},
             Case{"stock_in", "1", "", false, "", false, "إدخال مستودعي", ""},
             Case{"stock_out", "1", "", true, "", false, "سند تسليم", ""},
             Case{"sale", "1", "standard", false, "", true, "فاتورة ضريبية / Tax Invoice", ""},
             Case{"sale_return", "1", "standard", false, "", true, "إشعار دائن / Credit Note", ""},
             Case{"sale", "1", "simplified", false, "", true, "فاتورة ضريبية مبسّطة / Simplified Tax Invoice", ""},
             Case{"sale_return", "1", "simplified", false, "", true, "إشعار دائن مبسّط / Simplified Credit Note", ""},
             Case{"transfer", "1", "", false, "", true, "مناقلة مستودعية", ""},
         }) {
        data.document.kind = c.kind;
        data.zatcaInvoiceType = c.einvoiceType;
        data.document.partner_id = c.partner ? std::optional<std::int64_t>(3) : std::nullopt;
        setSetting("tax.enabled", c.taxEnabled);
        const PrintTemplate t = bare({{"title_override", c.overrideText}, {"bilingual", c.bilingual}, {"copies_label", "أصل"}});
        EXPECT_EQ(title(t), c.expected) << c.kind << " " << c.overrideText;
        const Element box = buildTitleBox(BlockContext{DocumentLayout{data, t}, 600, 1});
        std::vector<std::string> lines = elementTexts(box);
        std::vector<std::string> expected{c.expected};
        // Tests the first character: an empty string means that no second line is expected.
        if (*c.secondLine) expected.push_back(c.secondLine);
        expected.push_back("أصل");  // the copy mark last
        EXPECT_EQ(lines, expected) << c.kind;
    }
}

// Three looks of one box: a rounded, tinted frame by default, only a thicker rule underneath in
// the "elegant" layout, and no fill on a receipt, where the box shrinks to its text and does not
// take the 280 units offered.
TEST_F(HeaderTest, TheTitleBoxFrame) {
    const Element framed = buildTitleBox(BlockContext{DocumentLayout{data, bare()}, 600, 1});
    EXPECT_EQ(framed.cornerRadius, 4);
    EXPECT_EQ(framed.border.left.width, 1);
    EXPECT_EQ(framed.fill, accentTint(bare(), 0.08));
    const Element elegant = buildTitleBox(BlockContext{DocumentLayout{data, bare({{"layout", "elegant"}})}, 600, 1});
    EXPECT_EQ(elegant.cornerRadius, 0);
    EXPECT_EQ(elegant.border.left.width, 0);
    EXPECT_EQ(elegant.border.bottom.width, 2);
    const Element receipt = buildTitleBox(BlockContext{DocumentLayout{data, bare({}, PaperSize::thermal80)}, 280, 1});
    EXPECT_EQ(receipt.fill.alpha(), 0);
    EXPECT_EQ(findElement(receipt, "title:text")->element->style.size, 11);
    EXPECT_LT(receipt.rect.width(), 280);  // as wide as its text
}

TEST_F(HeaderTest, ModesSpacesAndTheSellerDetailsOnce) {
    const double mm = 640.0 / 210.0;
    auto space = [&](const PrintTemplate& t) {
        const auto e = findElement(*block(t, "header"), "header:letterhead");
        return e ? e->pageRect.height() : 0.0;
    };
    // The space for a letterhead's head is held between 0 and 120 mm, like the one at the foot,
    // and is 35 mm, about 106.7 units, when the template gives no value.
    EXPECT_NEAR(space(bare({{"header_mode", "none"}, {"letterhead_top_mm", 200}})), 120 * mm, 1e-9);
    EXPECT_EQ(space(bare({{"header_mode", "none"}, {"letterhead_top_mm", -5}})), 0);
    EXPECT_NEAR(space(bare({{"header_mode", "none"}})), 35 * mm, 1e-9);
    data.zatcaInvoiceType = "standard";
    // On a roll no letterhead space is kept, so mode "none" leaves just the title. With the title
    // off as well, the block is still there but has no height.
    EXPECT_EQ(texts(bare({{"header_mode", "none"}}, PaperSize::thermal80), "header"), std::vector<std::string>{"فاتورة ضريبية"});
    EXPECT_EQ(block(bare({{"header_mode", "none"}, {"show_doc_title", false}}, PaperSize::thermal80), "header")->rect.height(), 0);

    // The seller's VAT number and address are printed once. When the seller box is on the header
    // leaves them to it, and when it is off the header prints them itself. The free heading lines
    // stay in the header in both cases.
    setSettings({{"company.name", "شركة تسفار"}, {"zatca.tax_number", "310000000000003"}, {"zatca.city", "جدة"}});
    const TemplateOptions details = {{"show_tax_number", true}, {"show_company_address", true}, {"header_text", "فرع جدة"},
                                     {"sub_heading2", "هاتف 920000000"}};
    TemplateOptions withBox = details;
    withBox["show_seller_box"] = true;
    EXPECT_EQ(texts(bare(withBox), "header"), (std::vector<std::string>{"شركة تسفار", "فرع جدة", "هاتف 920000000", "فاتورة ضريبية"}));
    TemplateOptions withoutBox = details;
    withoutBox["show_seller_box"] = false;
    EXPECT_EQ(texts(bare(withoutBox), "header"),
              (std::vector<std::string>{"شركة تسفار", "الرقم الضريبي: 310000000000003", "جدة", "فرع جدة", "هاتف 920000000",
                                        "فاتورة ضريبية"}));

    // In text mode each side is split at its line breaks and the outer blanks go, so two lines
    // become two texts. The right side is listed first, in Arabic reading order.
    const PrintTemplate text = bare({{"header_mode", "text"}, {"header_right", " مؤسسة\nالرياض "}, {"header_left", "Tesvar Est.\nRiyadh"}});
    EXPECT_EQ(texts(text, "header"), (std::vector<std::string>{"مؤسسة", "الرياض", "Tesvar Est.", "Riyadh", "فاتورة ضريبية"}));
    const Element row = *block(text, "header");
    EXPECT_GT(findElement(row, "header:right")->pageRect.left(), findElement(row, "header:left")->pageRect.left());
}

TEST_F(HeaderTest, LogoFileMonogramAndBlockOrder) {
    testing::TempFolder folder;
    const std::string broken = folder.file("logo.png");
    {
        // The inner scope closes the file, which writes its bytes out before the header block
        // tries to load it.
        QFile f(QString::fromStdString(broken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const std::string good = folder.file("good.png");
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(good)));

    // The first character the reader sees is two code points, the letter and its mark. Taking only
    // the first code point would print the monogram without the mark.
    setSetting("company.name", "\u0625\u0651\u062A\u0642\u0627\u0646");  // a letter with a combining mark first
    auto logoOf = [&](const PrintTemplate& t) { return findElement(*block(t, "header"), "logo:letter"); };
    // The path names a file that was never made, so the template's own logo cannot be used and the
    // fallbacks are what is tested.
    const TemplateOptions logo = {{"show_logo", true}, {"logo_path", folder.file("deleted.png")}};
    // No file anywhere: the monogram on page paper, the whole first character.
    ASSERT_TRUE(logoOf(bare(logo)));
    EXPECT_EQ(logoOf(bare(logo))->element->text, "\u0625\u0651");
    EXPECT_EQ(firstGrapheme("e\u0301x"), "e\u0301");
    // A file that does not decode: the monogram on page paper, nothing on a receipt roll.
    data.logoPath = broken;
    EXPECT_TRUE(logoOf(bare(logo)));
    EXPECT_FALSE(findElement(*block(bare(logo, PaperSize::thermal80), "header"), "logo"));
    // Mode "text" never shows the monogram.
    TemplateOptions textMode = logo;
    textMode["header_mode"] = "text";
    EXPECT_FALSE(findElement(*block(bare(textMode), "header"), "logo"));
    // The template's own file that exists wins over the company logo; the picture fits 2.2 × 54 by 54.
    TemplateOptions own = logo;
    own["logo_path"] = good;
    const auto image = findElement(*block(bare(own), "header"), "logo:image");
    ASSERT_TRUE(image && image->element->image);
    // The picture is twice as wide as it is high. In a box of 118.8 by 54 the height is the limit,
    // so it becomes 108 by 54 and keeps its proportions.
    EXPECT_NEAR(image->element->imageRect.width(), 108, 1e-6);
    EXPECT_NEAR(image->element->imageRect.height(), 54, 1e-6);
    EXPECT_TRUE(findElement(*block(bare(own, PaperSize::thermal80), "header"), "logo:image"));
    // A scale of 9 is treated as 3, and the height becomes 3 × 54 = 162.
    own["logo_scale"] = 9;  // clamped to 3
    EXPECT_NEAR(findElement(*block(bare(own), "header"), "logo:image")->element->imageRect.height(), 162, 1e-6);

    // A very wide picture is decoded at 4 000 pixels on its longer side.
    const std::string wide = folder.file("wide.png");
    QImage banner(5000, 50, QImage::Format_RGB32);
    banner.fill(Qt::blue);
    ASSERT_TRUE(banner.save(QString::fromStdString(wide)));
    // The longer side goes from 5000 to 4000, a factor of 0.8, and the short side follows from 50
    // to 40. A missing file or one that is not a picture gives no image.
    ASSERT_TRUE(loadLogoImage(wide));
    EXPECT_EQ(loadLogoImage(wide)->width(), 4000);
    EXPECT_EQ(loadLogoImage(wide)->height(), 40);
    EXPECT_FALSE(loadLogoImage(broken));
    EXPECT_FALSE(loadLogoImage(folder.file("deleted.png")));

    // Names are matched with their case, so "Header" is unknown and dropped, as is the second
    // "qr"; blanks around a name are ignored. Blocks left out are added in the standard order,
    // which puts header after meta here. Every result therefore holds all twelve blocks exactly
    // once.
    EXPECT_EQ(parseBlockOrder("qr, Header,qr , meta"),
              (std::vector<std::string>{"qr", "meta", "header", "table", "totals", "words", "notes", "warranty", "terms", "bank",
                                        "signatures", "footer"}));
    // Notes are the exception to adding at the end: when words is listed without notes, notes go
    // directly after it, here even before the listed table.
    EXPECT_EQ(parseBlockOrder("words,table"),
              (std::vector<std::string>{"words", "notes", "table", "header", "meta", "totals", "warranty", "terms", "bank", "qr",
                                        "signatures", "footer"}));
    EXPECT_EQ(parseBlockOrder("nothing,known"), parseBlockOrder(""));
}

TEST_F(HeaderTest, EveryBlockIsRegisteredUnderItsName) {
    const LayoutBlocks& blocks = standardLayoutBlocks();
    for (const char* name : kBlockNames) {
        const auto it = blocks.builders.find(name);
        EXPECT_TRUE(it != blocks.builders.end() && it->second) << name;
    }
    // Together with the loop above, the equal count proves that the registry holds no builder
    // outside kBlockNames.
    EXPECT_EQ(blocks.builders.size(), std::size(kBlockNames));
    EXPECT_TRUE(blocks.showsQrCode && blocks.qrBesideTotals);
    // Each block of a full sale lands in the page under its own name, on every paper.
    data.document.notes = "ملاحظة";
    data.warrantyTerms = {"سنة"};
    setSetting("print.terms", "شروط");
    // Many blocks are absent when they have nothing to print, so every switch and text they need
    // is filled in; otherwise a missing block would say nothing about its registration.
    const TemplateOptions all = {{"show_amount_words", true}, {"show_warranty", true}, {"show_bank", true}, {"bank_text", "IBAN"},
                                 {"show_signature", true}, {"show_qr", true}, {"qr_position", "below"}};
    for (PaperSize paper : {PaperSize::a4, PaperSize::a5, PaperSize::custom, PaperSize::thermal80, PaperSize::thermal58}) {
        const Element page = layOutDocument(DocumentLayout{data, templ(all, paper)});
        for (const char* name : kBlockNames) {
            // Signatures are the one block a roll leaves out, so they are skipped there and
            // required on page paper.
            if (std::string_view(name) == "signatures" && isThermalPaper(paper)) continue;
            EXPECT_TRUE(findElement(page, name)) << name << " " << static_cast<int>(paper);
        }
    }
}

TEST_F(HeaderTest, StarterInvoicesPrintTheTaxIdentity) {
    setSettings({{"company.name", "شركة تسفار"}, {"zatca.tax_number", "310000000000003"}});
    data.document.partner_id = 5;
    data.party = {{"name", "عميل منشأة"}, {"tax_number", "300000000000003"}, {"is_taxable", "1"}};
    for (const PrintTemplate& t : starterPrintTemplates()) {
        // A pre-printed form already carries part of the identity on its paper, so its printout is
        // not expected to repeat it.
        if (t.kind != "invoice" || t.getOptionBool("pre_printed")) continue;
        if (t.paper != PaperSize::a4 && t.paper != PaperSize::thermal80) continue;
        const std::vector<std::string> printed = elementTexts(layOutDocument(DocumentLayout{data, t}));
        EXPECT_TRUE(hasPart(printed, "الرقم الضريبي")) << t.name;
        EXPECT_TRUE(hasPart(printed, "310000000000003")) << t.name;  // the seller's number
        EXPECT_TRUE(hasPart(printed, "عميل منشأة")) << t.name;       // a standard invoice names its buyer
        EXPECT_TRUE(hasPart(printed, "300000000000003")) << t.name;
        EXPECT_TRUE(has(printed, "فاتورة ضريبية")) << t.name;
    }
    // A simplified sale to a walk-in buyer carries the seller's number too.
    data.document.partner_id.reset();
    data.party.clear();
    for (const PrintTemplate& t : starterPrintTemplates()) {
        if (t.kind != "invoice" || (t.paper != PaperSize::a4 && t.paper != PaperSize::thermal80)) continue;
        const std::vector<std::string> printed = elementTexts(layOutDocument(DocumentLayout{data, t}));
        EXPECT_TRUE(has(printed, "فاتورة ضريبية مبسّطة")) << t.name;
        EXPECT_TRUE(hasPart(printed, "310000000000003")) << t.name;
    }
}

TEST_F(HeaderTest, BadInputNeverFailsAPrintoutAndChangesNothing) {
    data.document.lines = {itemLine(1, "صنف", 2, 50, 15, 10)};
    const DocumentPrintData before = data;
    for (PaperSize paper : {PaperSize::a4, PaperSize::a5, PaperSize::thermal80, PaperSize::thermal58, PaperSize::custom, PaperSize::label}) {
        // Options of the wrong type, out of range or unknown, all at once: "nan" and 1e999 would
        // spread through sizes if taken as they are, and 1e999 is beyond what a double can hold.
        // Duplicate and unknown block names are mixed in as well.
        PrintTemplate t = templ({{"block_order", "meta,meta,bogus,Header"}, {"font_scale", "nan"}, {"logo_scale", "-1"},
                                 {"letterhead_top_mm", "1e999"}, {"col_w_name", "wide"}, {"row_padding", 5},
                                 {"table_style", nullptr}, {"qr_position", 3}, {"show_qr", "maybe"}, {"dot_matrix", true},
                                 {"validity_days", "x"}, {"meta_style", "columns"}, {"show_amount_words", true}},
                                paper);
        // Kept to prove that the layout falls back to usable values without writing them into the
        // template's options.
        const PrintTemplate copy = t;
        const Element page = layOutDocument(DocumentLayout{data, t});
        EXPECT_DOUBLE_EQ(page.rect.width(), contentWidth(t));
        EXPECT_EQ(t.options, copy.options);
        // Every element is checked and not just the page, since one infinite or undefined height
        // can hide in a nested element.
        for (const PlacedElement& p : flattenElements(page)) EXPECT_TRUE(std::isfinite(p.pageRect.height()));
    }
    // Empty settings and no partner fields at once: every lookup has to cope with a missing value,
    // and the page must still be laid out.
    data.settings = std::make_shared<LedgerSettings>();  // no settings at all
    data.party.clear();
    EXPECT_NO_THROW(layOutDocument(DocumentLayout{data, templ()}));
    // The copy was taken before any layout ran, so equal lines and prices show that printing only
    // reads the document.
    EXPECT_EQ(before.document.lines.size(), data.document.lines.size());
    EXPECT_EQ(before.document.lines[0].price, data.document.lines[0].price);
}

}  // namespace
}  // namespace tesvar
