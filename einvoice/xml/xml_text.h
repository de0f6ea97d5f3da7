#pragma once
// Texts written into the e-invoice. Anything that reaches the invoice (a document field, a setting, a stored
// code) first loses the characters XML 1.0 does not allow — a control character pasted into an item name
// would otherwise make the invoice unreadable for good — and is then escaped.

#include <string>
#include <string_view>

namespace tesvar {

// The text without the characters XML 1.0 forbids (U+0000–U+0008, U+000B, U+000C, U+000E–U+001F, U+FFFE,
// U+FFFF, surrogates) and without bytes that are no UTF-8. Tab, line feed and carriage return stay.
std::string cleanXmlText(std::string_view text);
// cleanXmlText, then "&", "<", ">" and the double quote replaced by their references, in this order.
std::string escapeXmlText(std::string_view text);
// "&", "<" and ">" replaced by their references, in this order (texts inside the signature).
std::string escapeXmlMarkup(std::string_view text);

}  // namespace tesvar
