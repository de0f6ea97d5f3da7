// The ministry's report answer as rows: plain text and JSON walking only, apart from the report screen's state,
// so the reader of this outside answer can be exercised on its own.
#include "tourism/ntmp/ministry_reports.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/format/outside_json.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

using json = nlohmann::ordered_json;

// Floats lose an empty fraction and otherwise get two decimals: 3.0 becomes "3" and 2.5 becomes
// "2.50". Integers fall through to dump() and keep their digits.
std::string formatReportValue(const json& value) {
    if (value.is_null()) return "—";
    if (value.is_boolean()) return value.get<bool>() ? "نعم" : "لا";
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A whole number as large as a double holds is over 300 digits: the text is measured before it is written.
        const bool whole = d == std::trunc(d);
        const int n = whole ? std::snprintf(nullptr, 0, "%.0f", d) : std::snprintf(nullptr, 0, "%.2f", d);
        if (n <= 0) return value.dump();
        // One byte more than measured, for the terminator snprintf writes; the resize below
        // removes it. For 2.5, n is 4 and the buffer 5.
        std::string text(static_cast<std::size_t>(n) + 1, '\0');
        if (whole)
            std::snprintf(text.data(), text.size(), "%.0f", d);
        else
            std::snprintf(text.data(), text.size(), "%.2f", d);
        text.resize(static_cast<std::size_t>(n));
        return text;
    }
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

// A labelled object or array first adds a heading row, then its members one level deeper; an
// unlabelled one adds none and keeps the depth. So {"taxTotal":{"vat":5}} gives "Tax Total" at
// depth 0 and "Vat" with "5" at depth 1. Array elements are labelled by position, counted from 1.
void walk(const json& value, const std::string& label, int depth, std::vector<ReportRow>& rows) {
    if (value.is_object()) {
        if (!label.empty()) rows.push_back({depth, label, ""});
        const int inner = label.empty() ? depth : depth + 1;
        for (const auto& [name, member] : value.items()) walk(member, readableReportName(name), inner, rows);
    } else if (value.is_array()) {
        if (!label.empty()) rows.push_back({depth, label, value.empty() ? "—" : ""});
        const int inner = label.empty() ? depth : depth + 1;
        int position = 0;
        for (const json& element : value) walk(element, std::to_string(++position), inner, rows);
    } else {
        rows.push_back({depth, label, formatReportValue(value)});
    }
}

}  // namespace

// A space goes before a capital only after a lowercase letter or a digit, so runs of capitals stay
// whole: "invoiceNo2Total_VAT" becomes "Invoice No2 Total VAT".
std::string readableReportName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z' && i > 0) {
            const char before = name[i - 1];
            if ((before >= 'a' && before <= 'z') || (before >= '0' && before <= '9')) out += ' ';
        }
        out += c == '_' ? ' ' : c;
    }
    out = std::string(utf8::trim(out));
    // A name made of underscores alone trims to nothing and is returned as it came, so its row
    // keeps a label.
    if (out.empty()) return std::string(name);
    if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::vector<ReportRow> flattenReportJson(const std::optional<std::string>& body) {
    const std::string text = body.value_or("");
    std::vector<ReportRow> rows;
    // Tested before parsing because walk calls itself once per nesting level, and the depth of
    // this answer is set outside the program.
    if (outsideJsonTooDeep(text)) {
        rows.push_back({0, "", std::string(kReportTooDeep)});
        return rows;
    }
    std::optional<json> parsed = parseOutsideJson<json>(text);
    if (!parsed) {
        // An answer that is not JSON is shown as one unlabelled row of plain text; a blank one
        // gives no rows.
        const std::string trimmed(utf8::trim(text));
        if (!trimmed.empty()) rows.push_back({0, "", trimmed});
        return rows;
    }
    json value = std::move(*parsed);
    // Peels off wrappers for as long as one known name is the sole member:
    // {"data":{"result":{"total":5}}} ends as {"total":5}. A second member beside it stops the
    // loop, so nothing next to the wrapper is lost.
    while (value.is_object() && value.size() == 1) {
        const std::string name = value.begin().key();
        if (name != "result" && name != "data" && name != "value" && name != "payload") break;
        // The member is copied out first, since assigning to value destroys the object that holds
        // it.
        json inner = value.begin().value();
        value = std::move(inner);
    }
    walk(value, "", 0, rows);
    return rows;
}

}  // namespace tesvar
