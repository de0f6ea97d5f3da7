#include "core/text/import_numbers.h"

#include <charconv>
#include <cmath>

#include "core/format/exact_amount.h"
#include "core/format/utf8.h"
#include "core/text/visible_text.h"

namespace tesvar {

namespace {

// A number as written: its sign, its digits before and after the point, and its exponent.
struct WrittenNumber {
    bool negative = false;
    std::string whole;     // ASCII digits, the thousands separators dropped
    std::string fraction;  // ASCII digits
    long exponent = 0;
};

std::string quoted(std::string_view text) { return "«" + shownInRefusal(text) + "»"; }

std::string notANumber(std::string_view shown, std::string_view hint) {
    std::string out = quoted(shown) + " ليس رقماً";
    if (!hint.empty()) out += " — " + std::string(hint);
    return out;
}

std::string tooLarge(std::string_view shown) { return quoted(shown) + " خارج الحدّ الذي يقبله النظام"; }

std::string tooManyDecimals(std::string_view shown) {
    return quoted(shown) + " فيه منازل عشرية أكثر مما يُقرأ — اكتبه بمنازل أقل";
}

// The visible text in ASCII: digits, the Arabic point and separator, and the minus sign as their ASCII forms;
// anything else kept, so that it refuses the number below.
std::string asciiNumberText(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t cp = utf8::next(text, pos);
        if (const int digit = utf8::arabicDigitValue(cp); digit >= 0) out += static_cast<char>('0' + digit);
        else if (cp == 0x066B) out += '.';
        else if (cp == 0x066C) out += ',';
        else if (cp == 0x2212) out += '-';
        else out.append(text, at, pos - at);
    }
    return out;
}

// Reads `text` (already ASCII where it can be) as a number; the refusal otherwise.
std::optional<WrittenNumber> parseWritten(const std::string& text, std::string_view shown, std::string& refusal) {
    WrittenNumber n;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) n.negative = text[i++] == '-';
    const auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    // Whole part: digits, and groups of three after each thousands separator.
    std::size_t groupDigits = 0;
    bool grouped = false;
    while (i < text.size()) {
        if (isDigit(i)) {
            n.whole += text[i++];
            ++groupDigits;
        } else if (text[i] == ',' && !n.whole.empty()) {
            if (grouped && groupDigits != 3) break;
            grouped = true;
            groupDigits = 0;
            ++i;
        } else {
            break;
        }
    }
    const bool badGroups = grouped && groupDigits != 3;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (isDigit(i)) n.fraction += text[i++];
    }
    if (badGroups) {
        refusal = notANumber(shown, "الفاصلة «,» تفصل الآلاف والنقطة «.» تسبق الكسر");
        return std::nullopt;
    }
    if (n.whole.empty() && n.fraction.empty()) {
        const bool bracketed = text.size() >= 2 && text.front() == '(' && text.back() == ')';
        refusal = notANumber(shown, bracketed ? "اكتب السالب بإشارة «-» لا بين قوسين" : "");
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t k = i + 1;
        bool negativeExponent = false;
        if (k < text.size() && (text[k] == '-' || text[k] == '+')) negativeExponent = text[k++] == '-';
        if (!isDigit(k)) {
            refusal = notANumber(shown, "");
            return std::nullopt;
        }
        long exponent = 0;
        while (isDigit(k)) {
            if (exponent < 100000) exponent = exponent * 10 + (text[k] - '0');
            ++k;
        }
        n.exponent = negativeExponent ? -exponent : exponent;
        i = k;
    }
    if (i != text.size()) {
        refusal = notANumber(shown, "اكتب الرقم وحده بلا عملة أو وحدة أو رموز");
        return std::nullopt;
    }
    return n;
}

std::optional<WrittenNumber> readWritten(std::string_view cell, bool& blank, std::string& refusal) {
    const std::string visible = visibleTrimmed(cell);
    blank = visible.empty();
    if (blank) return std::nullopt;
    return parseWritten(asciiNumberText(visible), visible, refusal);
}

}  // namespace

ImportedNumber readImportedNumber(std::string_view cell, double largest) {
    ImportedNumber out;
    const std::optional<WrittenNumber> written = readWritten(cell, out.blank, out.refusal);
    if (!written) return out;
    std::string ascii = (written->negative ? "-" : "") + (written->whole.empty() ? std::string("0") : written->whole);
    if (!written->fraction.empty()) ascii += "." + written->fraction;
    ascii += "e" + std::to_string(written->exponent);
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    const std::string shown = visibleTrimmed(cell);
    if (ec == std::errc::result_out_of_range) {
        // Too small to tell from 0 is 0 when an exponent says so; written out with hundreds of zeros after the
        // point it has more decimals than anyone meant; too large for a double is beyond every bound.
        const bool wholeIsZero = written->whole.find_first_not_of('0') == std::string::npos;
        if (written->exponent >= 0 && wholeIsZero) {
            out.refusal = tooManyDecimals(shown);
            return out;
        }
        if (written->exponent >= 0) {
            out.refusal = tooLarge(shown);
            return out;
        }
        value = 0;
    } else if (ec != std::errc() || end != ascii.data() + ascii.size()) {
        out.refusal = notANumber(shown, "");
        return out;
    }
    if (!std::isfinite(value) || std::fabs(value) > largest) {
        out.refusal = tooLarge(shown);
        return out;
    }
    out.value = value == 0 ? 0.0 : value;
    return out;
}

ImportedAmount readImportedAmount(std::string_view cell) {
    ImportedAmount out;
    const std::optional<WrittenNumber> written = readWritten(cell, out.blank, out.refusal);
    if (!written) return out;
    const std::string shown = visibleTrimmed(cell);
    // The digits of the amount in halalas are the written digits up to two places after the point; the next
    // digit rounds them, half away from zero.
    const std::string digits = written->whole + written->fraction;
    const long cut = static_cast<long>(written->whole.size()) + written->exponent + 2;  // digits kept
    Halalas halalas = 0;
    for (long k = 0; k < cut; ++k) {
        const int digit = k < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(k)] - '0' : 0;
        if (halalas > (kLargestAmountHalalas - digit) / 10) {
            out.refusal = tooLarge(shown);
            return out;
        }
        halalas = halalas * 10 + digit;
    }
    if (cut >= 0 && cut < static_cast<long>(digits.size()) && digits[static_cast<std::size_t>(cut)] >= '5') ++halalas;
    if (halalas > kLargestAmountHalalas) {
        out.refusal = tooLarge(shown);
        return out;
    }
    out.halalas = written->negative ? -halalas : halalas;
    return out;
}

}  // namespace tesvar
