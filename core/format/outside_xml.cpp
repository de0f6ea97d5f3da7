/*
 * Scans XML text for size, encoding and markup and stops at the first rule it breaks. Each turn of
 * the loop finds the next '<', decides what kind of markup it opens and moves the position past
 * it. Totals of elements and attributes run through the whole scan, while a separate attribute
 * count starts anew with each start tag.
 */
#include "core/format/outside_xml.h"

#include "core/format/untrusted_text.h"

namespace tesvar {

namespace {

// Needs at <= text.size(), because the unsigned subtraction would wrap otherwise.
bool startsWith(std::string_view text, std::size_t at, std::string_view part) {
    return text.size() - at >= part.size() && text.compare(at, part.size(), part) == 0;
}

}  // namespace

std::optional<std::string> outsideXmlProblem(std::string_view text, const OutsideXmlLimits& limits) {
    if (text.size() > limits.maxBytes) return std::string(kOutsideXmlTooLarge);
    if (!isValidUtf8(text)) return std::string(kOutsideXmlNotUtf8);
    std::size_t elements = 0, attributes = 0;
    std::size_t pos = 0;
    const std::size_t n = text.size();
    // Skips past `close` searched from `from`; false when it never comes.
    auto skipTo = [&](std::size_t from, std::string_view close) {
        // pos moves only when the closing mark is found.
        const std::size_t at = text.find(close, from);
        if (at == std::string_view::npos) return false;
        pos = at + close.size();
        return true;
    };
    while (pos < n) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) break;
        // Comments and CDATA come before the plain "<!" test, since both begin with "<!" and would
        // be refused as declarations.
        if (startsWith(text, lt, "<!--")) {
            if (!skipTo(lt + 4, "-->")) return std::string(kOutsideXmlUnfinished);
        } else if (startsWith(text, lt, "<![CDATA[")) {
            if (!skipTo(lt + 9, "]]>")) return std::string(kOutsideXmlUnfinished);
        } else if (startsWith(text, lt, "<!")) {
            // DOCTYPE, or a declaration (ENTITY, ELEMENT, ATTLIST) that only a document type may hold.
            return std::string(kOutsideXmlDoctype);
        } else if (startsWith(text, lt, "<?")) {
            if (!skipTo(lt + 2, "?>")) return std::string(kOutsideXmlUnfinished);
        } else if (startsWith(text, lt, "</")) {
            if (!skipTo(lt + 2, ">")) return std::string(kOutsideXmlUnfinished);
        } else {
            // A count equal to the limit still passes; the next start tag is refused.
            if (++elements > limits.maxElements) return std::string(kOutsideXmlTooManyElements);
            std::size_t own = 0;
            std::size_t at = lt + 1;
            bool closed = false;
            while (at < n) {
                const char c = text[at];
                if (c == '"' || c == '\'') {
                    // Jumps over the quoted value, so in <a b="x>y=z"> the inner '>' does not end
                    // the tag and one attribute is counted, not two.
                    const std::size_t end = text.find(c, at + 1);
                    if (end == std::string_view::npos) return std::string(kOutsideXmlUnfinished);
                    at = end + 1;
                    continue;
                }
                if (c == '=') {
                    if (++own > limits.maxAttributesPerElement || ++attributes > limits.maxAttributes)
                        return std::string(kOutsideXmlTooManyAttributes);
                } else if (c == '>') {
                    closed = true;
                    break;
                }
                ++at;
            }
            // The text ended inside the tag.
            if (!closed) return std::string(kOutsideXmlUnfinished);
            pos = at + 1;
        }
    }
    return std::nullopt;
}

}  // namespace tesvar
