/*
 * Reads the company's scale label layout from the settings and uses it to take a scanned text
 * apart. The format is built first and then passed to each reading, which ends as nothing, a wrong
 * check digit or a label.
 */
#include "pos/entry/scale_label.h"

#include "pos/entry/entry_text.h"
#include "core/format/utf8.h"
#include "inventory/catalogue/gs1_pack.h"

namespace tesvar {
namespace {

int wholeSetting(const LedgerSettings& settings, std::string_view key, int fallback) {
    const auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    const std::string_view t = utf8::trim(it->second);
    // Six digits at most keeps the value at 999999 or less, so the sum below cannot overflow an
    // int. " 07 " gives 7, while "-5", "3.5" and "1234567" give the fallback.
    if (t.empty() || t.size() > 6) return fallback;
    int value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

ScaleLabelFormat scaleLabelFormat(const LedgerSettings& settings) {
    ScaleLabelFormat format;
    if (const auto it = settings.find("pos.scale_prefix"); it != settings.end()) format.prefix = std::string(utf8::trim(it->second));
    format.codeDigits = wholeSetting(settings, "pos.scale_sku_len", 5);
    format.quantityDigits = wholeSetting(settings, "pos.scale_qty_len", 6);
    format.decimals = wholeSetting(settings, "pos.scale_frac_len", 3);
    return format;
}

ScaleLabelReading readScaleLabel(std::string_view text, const ScaleLabelFormat& format) {
    ScaleLabelReading reading;
    const std::string digits = asciiDigits(utf8::trim(text));
    auto label = parseScaleBarcode(digits, format.decimals, format.prefix, format.quantityDigits, format.codeDigits);
    // Not a scale label at all: both fields stay unset, which a caller can tell apart from a wrong
    // check digit.
    if (!label) return reading;
    const std::size_t body = format.prefix.size() + static_cast<std::size_t>(format.codeDigits) +
                             static_cast<std::size_t>(format.quantityDigits);
    // With a prefix of 2, a code of 5 and a quantity of 6 the body is 13 digits, so a 14-digit
    // text has its last digit checked against the first 13.
    if (digits.size() == body + 1 && gs1CheckDigit(std::string_view(digits).substr(0, body)) != digits.back() - '0') {
        reading.checkDigitWrong = true;
        return reading;
    }
    reading.label = std::move(label);
    return reading;
}

}  // namespace tesvar
