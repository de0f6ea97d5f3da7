/*
 * Checks and shapes the texts of an employee record: identity numbers, IBANs, dates, and the
 * labels and colours shown for them. Identity numbers and IBANs are first brought to one
 * upper-case form, so the checks do not depend on how they were typed. Bad input comes back as a
 * message, false, -1 or none; only the two parse functions throw. Date differences are taken
 * between day numbers, and the expiry colours rest on them.
 */
#include "hr/records/hr_rules.h"

#include <vector>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"

namespace tesvar {

// The keys are the two characters ibanBankCode cuts out. They are texts, since "05" would lose its
// zero as a number.
const std::vector<std::pair<std::string, std::string>>& saudiBankNames() {
    static const std::vector<std::pair<std::string, std::string>> banks{
        {"80", "مصرف الراجحي"},          {"10", "البنك الأهلي السعودي"},  {"20", "بنك الرياض"},
        {"05", "مصرف الإنماء"},          {"45", "البنك السعودي الأول"},   {"55", "البنك السعودي الفرنسي"},
        {"15", "بنك البلاد"},            {"60", "بنك الجزيرة"},           {"30", "البنك العربي الوطني"},
        {"65", "البنك السعودي للاستثمار"}};
    return banks;
}

// Upper-casing lets "sa" pass the prefix tests below and gives ibanMod97Remainder the A to Z it
// accepts.
std::string normalizeHrIdentifier(std::string_view text) { return utf8::asciiUpper(normalizeIdentifier(text)); }

namespace {

bool allAsciiDigits(std::string_view text) {
    // Without this test the loop would accept an empty text as all digits.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Luhn over ten digits: the digits in the odd places from the left are doubled, 9 taken off above 9.
bool passesLuhn(std::string_view digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int d = digits[i] - '0';
        // Counting from the left is right only for an even length: with ten digits the last one,
        // at index 9, is not doubled. 1000000008 sums to 2 + 8 = 10 and passes.
        if (i % 2 == 0) {
            d *= 2;
            // Same as adding the two digits of the product: 7 doubles to 14, and 1 + 4 = 14 - 9 =
            // 5.
            if (d > 9) d -= 9;
        }
        sum += d;
    }
    return sum % 10 == 0;
}

// "yyyy-MM-dd" at the start of the text, as a valid calendar date.
std::optional<std::int64_t> civilDayOf(std::string_view text) {
    // Whatever follows the tenth character is ignored, so a date with a time after it is read as
    // its day.
    if (text.size() < 10) return std::nullopt;
    const std::string_view d = text.substr(0, 10);
    if (d[4] != '-' || d[7] != '-') return std::nullopt;
    // Tested before atoi, which would also take signs and leading blanks.
    if (!allAsciiDigits(d.substr(0, 4)) || !allAsciiDigits(d.substr(5, 2)) || !allAsciiDigits(d.substr(8, 2)))
        return std::nullopt;
    const int year = std::atoi(std::string(d.substr(0, 4)).c_str());
    const int month = std::atoi(std::string(d.substr(5, 2)).c_str());
    const int day = std::atoi(std::string(d.substr(8, 2)).c_str());
    if (!isCalendarDay(year, month, day)) return std::nullopt;
    return daysFromCivil(year, month, day);
}

}  // namespace

// Returns the message to show, or none when the number is accepted.
std::optional<std::string> validateIdNumber(std::string_view number, std::string_view kind) {
    const std::string cleaned = normalizeHrIdentifier(number);
    if (cleaned.empty()) return std::string("رقم الهوية فارغ");
    // These kinds have no fixed format here; they only must not be blank.
    if (kind == "passport" || kind == "gcc") return std::nullopt;
    if (kind == "border") {
        // A border number starts with 3 to 9 and is not put through the Luhn check.
        if (cleaned.size() != 10 || !allAsciiDigits(cleaned) || cleaned[0] < '3') return std::string("رقم الحدود عشرة أرقام");
        return std::nullopt;
    }
    if (cleaned.size() != 10 || !allAsciiDigits(cleaned)) return std::string("رقم الهوية عشرة أرقام");
    if (kind == "national" && cleaned[0] != '1') return std::string("الهوية الوطنية تبدأ بالرقم 1");
    if (kind == "iqama" && cleaned[0] != '2') return std::string("الإقامة تبدأ بالرقم 2");
    if (!passesLuhn(cleaned)) return std::string("رقم الهوية لا يجتاز فحص الخانة الأخيرة");
    return std::nullopt;
}

// Expects text already cleaned and upper-cased; -1 means it is too short or holds another
// character.
int ibanMod97Remainder(std::string_view cleaned) {
    if (cleaned.size() < 4) return -1;
    const std::string rearranged = std::string(cleaned.substr(4)) + std::string(cleaned.substr(0, 4));
    int remainder = 0;
    // Folding one digit at a time keeps the value at 969 or less, where the whole number of an
    // IBAN would overflow an integer.
    const auto fold = [&remainder](int digit) { remainder = (remainder * 10 + digit) % 97; };
    for (char c : rearranged) {
        if (c >= '0' && c <= '9') {
            fold(c - '0');
        } else if (c >= 'A' && c <= 'Z') {
            // 'A' is 65 and becomes 10, 'S' is 83 and becomes 28; both digits are folded in turn.
            const int value = c - 55;
            fold(value / 10);
            fold(value % 10);
        } else {
            return -1;
        }
    }
    return remainder;
}

bool isValidSaudiIban(std::string_view text) {
    const std::string cleaned = normalizeHrIdentifier(text);
    if (cleaned.size() != 24 || cleaned.rfind("SA", 0) != 0 || !allAsciiDigits(std::string_view(cleaned).substr(2)))
        return false;
    return ibanMod97Remainder(cleaned) == 1;
}

// Does not ask for a valid IBAN, six characters are enough: "SA0380" gives "80".
std::optional<std::string> ibanBankCode(std::string_view text) {
    const std::string cleaned = normalizeHrIdentifier(text);
    if (cleaned.size() < 6 || cleaned.rfind("SA", 0) != 0) return std::nullopt;
    return cleaned.substr(4, 2);
}

std::optional<std::string> ibanBankName(std::string_view text) {
    const auto code = ibanBankCode(text);
    if (!code) return std::nullopt;
    for (const auto& [bank, name] : saudiBankNames())
        if (bank == *code) return name;
    return std::nullopt;
}

// A code missing from the table is shown as itself.
std::string codeLabel(const CodeTable& table, std::string_view code) {
    for (const auto& [c, label] : table)
        if (c == code) return label;
    return std::string(code);
}

std::string textOrDash(const std::optional<std::string>& text) {
    if (!text) return "—";
    const std::string_view trimmed = utf8::trim(*text);
    return trimmed.empty() ? std::string("—") : std::string(trimmed);
}

// Upper-cased here too, because a record read from a row may still hold "sa"; employeeToMap
// changes it only on writing.
bool isSaudiEmployee(const Employee& employee) { return utf8::asciiUpper(employee.nationality) == "SA"; }

// A blank PIN counts as none, and the employee code takes its place.
std::string employeeDevicePin(const Employee& employee) {
    if (employee.device_pin) {
        const std::string_view pin = utf8::trim(*employee.device_pin);
        if (!pin.empty()) return std::string(pin);
    }
    return employee.code;
}

// Negative when to is the earlier day; from the 28th to the 31st of a month gives 3.
std::optional<std::int64_t> daysBetweenDates(std::string_view from, std::string_view to) {
    const auto a = civilDayOf(from);
    const auto b = civilDayOf(to);
    if (!a || !b) return std::nullopt;
    return *b - *a;
}

std::optional<std::string> expiryColor(const std::optional<std::string>& date, std::string_view today) {
    if (!date || date->size() < 10) return std::nullopt;
    const auto days = daysBetweenDates(today, *date);
    if (!days) return std::nullopt;
    if (*days < 0) return std::string(kExpiredColor);
    // Day 0, the expiry day itself, up to day 30 counts as expiring soon; from day 31 there is no
    // colour.
    if (*days <= 30) return std::string(kExpiringSoonColor);
    return std::nullopt;
}

// Blank and unreadable text both give none; parseRequiredDate is the one that tells them apart.
std::optional<std::string> isoDateOrNone(const std::optional<std::string>& text) {
    if (!text || utf8::trim(*text).empty()) return std::nullopt;
    const auto normalized = normalizeDateText(std::optional<std::string_view>(*text));
    if (!normalized) return std::nullopt;
    return normalized->substr(0, 10);
}

// Blank text is no error and gives none. Only text that is present but cannot be read as a date
// throws, with the label in front of the message.
std::optional<std::string> parseRequiredDate(const std::optional<std::string>& text, std::string_view label) {
    if (!text || utf8::trim(*text).empty()) return std::nullopt;
    auto date = isoDateOrNone(text);
    if (!date) throw ValidationError(std::string(label) + " غير صحيح: " + *text);
    return date;
}

std::optional<std::string> parseHrDate(const std::optional<std::string>& text) {
    return parseRequiredDate(text, "التاريخ");
}

}  // namespace tesvar
