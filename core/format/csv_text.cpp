#include "core/format/csv_text.h"

namespace tesvar {

namespace {

// A sign, then only digits, "," and "." with at least one digit: a number, never a formula.
bool plainSignedNumber(std::string_view text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
    bool digit = false;
    for (const char c : text.substr(1)) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c != ',' && c != '.') return false;
    }
    return digit;
}

}  // namespace

bool looksLikeSpreadsheetFormula(std::string_view text) {
    if (text.size() < 2) return false;  // "=" or "-" alone is no formula
    switch (text.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
        return true;
    case '+':
    case '-':
        return !plainSignedNumber(text);
    default:
        return false;
    }
}

std::string spreadsheetSafeText(std::string_view text) {
    if (!looksLikeSpreadsheetFormula(text)) return std::string(text);
    return "'" + std::string(text);
}

}  // namespace tesvar
