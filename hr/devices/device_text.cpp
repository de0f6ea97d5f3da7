#include "hr/devices/device_text.h"

#include "core/format/utf8.h"

namespace tesvar {

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t p = 0; p < bytes.size();) {
        const char32_t cp = utf8::next(bytes, p);
        utf8::append(out, cp >= 0xDC80 && cp <= 0xDCFF ? U'\uFFFD' : cp);
    }
    return out;
}

std::string deviceTrim(std::string_view text) { return std::string(utf8::trim(text)); }

}  // namespace tesvar
