#include "inventory/catalogue/gs1_pack.h"

#include <array>
#include <cstdio>
#include <map>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::size_t> fixedLength(std::string_view ai) {
    if (ai == "01") return 14;
    if (ai == "17" || ai == "11" || ai == "15") return 6;
    return std::nullopt;
}

using AiValues = std::map<std::string, std::string, std::less<>>;

// A scanner sends a few dozen characters; anything much longer is no pack code, and it is never scanned.
constexpr std::size_t kGs1MaxScanLength = 512;
// Batch and serial hold at most 20 characters in GS1's own table, in the bracketed form too.
constexpr std::size_t kGs1MaxVariableLength = 20;

// GS1's character set 82 (the characters a batch or serial may carry): letters, digits and
// ! " % & ' ( ) * + , - . / : ; < = > ? _
bool isGs1Set82Char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!\"%&'()*+,-./:;<=>?_").find(c) != std::string_view::npos;
}

bool isGs1Set82Text(std::string_view value) {
    for (char c : value)
        if (!isGs1Set82Char(c)) return false;
    return true;
}

// The raw form: AIs one after another, fixed lengths without a separator, 10 and 21 up to a separator.
std::optional<AiValues> readRaw(std::string text) {
    for (char& c : text)
        if (c == '~' || c == '|') c = kGs1GroupSeparator;
    AiValues values;
    std::size_t pos = 0;
    while (text.size() - pos >= 2) {
        if (text[pos] == kGs1GroupSeparator) {
            ++pos;
            continue;
        }
        const std::string ai = text.substr(pos, 2);
        pos += 2;
        if (const auto length = fixedLength(ai)) {
            if (text.size() - pos < *length) return std::nullopt;
            values[ai] = text.substr(pos, *length);
            pos += *length;
        } else if (ai == "10" || ai == "21") {
            std::size_t end = text.find(kGs1GroupSeparator, pos);
            if (end == std::string::npos) end = text.size();
            end = std::min(end, pos + 20);
            values[ai] = text.substr(pos, end - pos);
            pos = end;
        } else {
            break;
        }
    }
    return values;
}

// The bracketed form: every "(nn)" of 2 to 4 digits followed by its value up to the next "(".
AiValues readBracketed(std::string_view text) {
    AiValues values;
    std::size_t pos = 0;
    while ((pos = text.find('(', pos)) != std::string_view::npos) {
        const std::size_t close = text.find(')', pos + 1);
        if (close == std::string_view::npos) break;
        const std::string_view ai = text.substr(pos + 1, close - pos - 1);
        if (ai.size() < 2 || ai.size() > 4 || !allDigits(ai)) {
            pos += 1;
            continue;
        }
        std::size_t end = text.find('(', close + 1);
        if (end == std::string_view::npos) end = text.size();
        std::string value;
        for (char c : text.substr(close + 1, end - close - 1))
            if (c != kGs1GroupSeparator) value.push_back(c);
        values[std::string(ai)] = std::string(utf8::trim(value));
        pos = end;
    }
    return values;
}

std::optional<std::string> valueOf(const AiValues& values, std::string_view ai) {
    const auto it = values.find(ai);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace

int gs1CheckDigit(std::string_view digits) {
    if (!allDigits(digits)) return -1;
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10;
}

bool isValidGtin(std::string_view text) {
    if (text.size() < 8 || text.size() > 14 || !allDigits(text)) return false;
    return gs1CheckDigit(text.substr(0, text.size() - 1)) == text.back() - '0';
}

std::optional<std::string> gs1ExpiryToDate(std::optional<std::string_view> text) {
    if (!text || text->size() != 6 || !allDigits(*text)) return std::nullopt;
    const int yy = std::stoi(std::string(text->substr(0, 2)));
    const int mm = std::stoi(std::string(text->substr(2, 2)));
    int dd = std::stoi(std::string(text->substr(4, 2)));
    if (mm < 1 || mm > 12) return std::nullopt;
    // Always this century: GS1's sliding window gives the same years until 2049.
    const int year = 2000 + yy;
    const int lastDay = daysInMonth(year, mm);
    if (dd == 0) dd = lastDay;
    // A day the month does not have is a damaged code, never a date compared as text against today.
    if (dd > lastDay) return std::nullopt;
    char out[11];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, mm, dd);
    return std::string(out);
}

std::optional<DrugPack> parseGs1Barcode(std::string_view text) {
    if (text.size() > kGs1MaxScanLength) return std::nullopt;
    std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    for (std::string_view symbology : {"]d2", "]C1", "]Q3"}) {
        if (t.substr(0, symbology.size()) == symbology) t.remove_prefix(symbology.size());
    }
    AiValues values;
    if (t.find('(') == std::string_view::npos) {
        auto raw = readRaw(std::string(t));
        if (!raw) return std::nullopt;
        values = std::move(*raw);
    } else {
        values = readBracketed(t);
        for (std::string_view ai : {"10", "21"}) {
            const auto it = values.find(ai);
            if (it != values.end() && it->second.size() > kGs1MaxVariableLength) return std::nullopt;
        }
    }
    for (std::string_view ai : {"10", "21"}) {
        const auto it = values.find(ai);
        if (it != values.end() && !isGs1Set82Text(it->second)) return std::nullopt;
    }
    const auto gtin = valueOf(values, "01");
    if (!gtin || gtin->size() != 14 || !isValidGtin(*gtin)) return std::nullopt;
    DrugPack pack;
    pack.gtin = *gtin;
    pack.serial = valueOf(values, "21");
    pack.batch = valueOf(values, "10");
    if (const auto expiry = valueOf(values, "17")) {
        // An expiry that is there but is no date makes the whole code unreadable: a damaged date must
        // never let an expired pack pass as one without expiry.
        pack.expiry = gs1ExpiryToDate(std::string_view(*expiry));
        if (!pack.expiry) return std::nullopt;
    }
    return pack;
}

bool sameDrugPack(const DrugPack& a, const DrugPack& b) { return a.gtin == b.gtin && a.serial == b.serial; }

std::string gtinKey(std::string_view gtin) {
    const std::string_view t = utf8::trim(gtin);
    const std::size_t first = t.find_first_not_of('0');
    return first == std::string_view::npos ? std::string() : std::string(t.substr(first));
}

std::map<std::string, std::int64_t> gtinToItemMap(DataGateway* gateway) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    std::map<std::string, std::int64_t> map;
    for (const Row& row : gateway->query("SELECT item_id, gtin FROM drug_codes WHERE gtin IS NOT NULL AND TRIM(gtin) <> '' ORDER BY item_id")) {
        const std::string key = gtinKey(row.text("gtin"));
        if (!key.empty()) map.emplace(key, row["item_id"].intValue());
    }
    return map;
}

std::optional<std::int64_t> itemIdForGtin(DataGateway* gateway, std::string_view gtin) {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    const std::string key = gtinKey(gtin);
    if (key.empty()) return std::nullopt;
    // LTRIM(…, '0') is the same leading-zero rule on the stored side.
    const auto id = queryScalar(*gateway, "SELECT item_id FROM drug_codes WHERE LTRIM(TRIM(gtin), '0') = ? ORDER BY item_id LIMIT 1",
                                {key});
    if (!id || id->isNull()) return std::nullopt;
    return valueToIntOrZero(id);
}

}  // namespace tesvar
