#pragma once
// The check every XML text from outside (a cleared invoice of the tax authority, a stored copy of one)
// passes before any parser sees it. The authority's documents never carry a document type declaration, so
// one is refused outright: with it gone, no internal entity can be declared and no read of a node's text
// can expand one (103 KB of nested entities would otherwise become 100 MB of text). The size, the number of
// elements and the number of attributes, also on one element (a parser checks those for duplicates pair by
// pair), are bounded, and the text must be UTF-8.
//
// One linear pass over the bytes: comments, processing instructions and CDATA sections are skipped whole,
// quoted attribute values too, so a "<!DOCTYPE" written inside them is text and no declaration.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

struct OutsideXmlLimits {
    std::size_t maxBytes = 64u * 1024 * 1024;  // far beyond an invoice of ten thousand lines
    std::size_t maxElements = 1'000'000;
    std::size_t maxAttributes = 1'000'000;
    std::size_t maxAttributesPerElement = 100;
};

// none when the text may be parsed; otherwise the reason, in Arabic.
std::optional<std::string> outsideXmlProblem(std::string_view text, const OutsideXmlLimits& limits = {});

inline constexpr std::string_view kOutsideXmlDoctype = "المستند يعلن نوع وثيقة (DOCTYPE) ولا تحمله مستندات الهيئة — رُفض";
inline constexpr std::string_view kOutsideXmlTooLarge = "المستند أكبر من الحجم المقبول — رُفض";
inline constexpr std::string_view kOutsideXmlTooManyElements = "في المستند عناصر أكثر من المقبول — رُفض";
inline constexpr std::string_view kOutsideXmlTooManyAttributes = "في المستند سمات أكثر من المقبول — رُفض";
inline constexpr std::string_view kOutsideXmlNotUtf8 = "المستند ليس نصاً صالحاً بترميز UTF-8 — رُفض";
inline constexpr std::string_view kOutsideXmlUnfinished = "المستند ناقص: وسمٌ أو تعليق لا يُغلق — رُفض";

}  // namespace tesvar
