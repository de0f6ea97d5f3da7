/*
 * Makes any text fit to stand in XML: escapeXmlText drops forbidden characters through
 * cleanXmlText and then escapes the rest, while escapeXmlMarkup only escapes.
 */
#include "einvoice/xml/xml_text.h"

#include "core/format/utf8.h"

namespace tesvar {

namespace {

bool allowedInXml(char32_t cp) {
    if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
    if (cp < 0x20) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // also the bytes utf8::next could not decode
    if (cp == 0xFFFE || cp == 0xFFFF) return false;
    return cp <= 0x10FFFF;
}

}  // namespace

std::string cleanXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        // next moves pos past the character it read, so the original bytes from start to pos can
        // be copied without encoding them again.
        const char32_t cp = utf8::next(text, pos);
        if (allowedInXml(cp)) out.append(text.substr(start, pos - start));
    }
    return out;
}

std::string escapeXmlText(std::string_view text) {
    const std::string clean = cleanXmlText(text);
    std::string out;
    out.reserve(clean.size() + 16);
    for (char c : clean) {
        switch (c) {
            // Each source character is replaced once in a single pass, so the ampersand of a
            // reference just added is never escaped again.
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Leaves double quotes as they are, so its result does not suit an attribute value in double
// quotes.
std::string escapeXmlMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace tesvar
