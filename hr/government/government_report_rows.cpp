// The rows of a government portal's report and the finding of its header: text only, so that the reader of
// this outside file can be exercised on its own.
#include "hr/government/government_reports.h"

#include <algorithm>
#include <cstdint>

#include "core/format/utf8.h"
#include "core/format/untrusted_text.h"

namespace tesvar {

const std::vector<std::string>& governmentIdSynonyms() {
    static const std::vector<std::string> names{"رقم الهوية", "رقم الاقامة", "رقم الإقامة", "الهوية", "الاقامة",
                                                "national id", "iqama",      "id number",   "identity"};
    return names;
}

std::string normalizeHeaderText(std::string_view text) {
    const std::string lower = utf8::asciiLower(text);
    std::string out;
    bool space = false;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        char32_t cp = utf8::next(lower, pos);
        if (cp >= 0x064B && cp <= 0x0652) continue;
        if (utf8::isSpace(cp)) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        if (cp == 0x0623 || cp == 0x0625) cp = 0x0627;
        if (cp == 0x0629) cp = 0x0647;
        utf8::append(out, cp);
    }
    return out;
}

int findHeaderColumn(const std::vector<std::string>& header, const std::vector<std::string>& synonyms) {
    std::vector<std::string> folded;
    folded.reserve(header.size());
    for (const std::string& cell : header) folded.push_back(normalizeHeaderText(cell));
    for (const std::string& synonym : synonyms) {
        const std::string wanted = normalizeHeaderText(synonym);
        if (wanted.empty()) continue;
        for (std::size_t i = 0; i < folded.size(); ++i)
            if (folded[i].find(wanted) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

namespace {
// The rows at the head of a report where its header is looked for.
constexpr std::size_t kGovHeaderSearchRows = 15;
}  // namespace

int findIdHeaderRow(const SpreadsheetRows& rows) {
    const std::size_t last = std::min<std::size_t>(rows.size(), kGovHeaderSearchRows);
    for (std::size_t i = 0; i < last; ++i)
        if (findHeaderColumn(rows[i], governmentIdSynonyms()) >= 0) return static_cast<int>(i);
    return -1;
}

SpreadsheetRows governmentRowsOfDelimitedText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (!isValidUtf8(bytes)) throw SpreadsheetError(kSpreadsheetNotUtf8, false, "report text is not UTF-8");
    // The separator is chosen on the head of the file, where the header row is looked for; the whole file is
    // then read once, through the shared reader and its limits.
    DelimitedTextOptions options;
    options.dropEmptyRows = true;
    options.maxRows = kGovHeaderSearchRows;
    std::string_view best = ",";
    std::size_t bestCells = 0;
    bool first = true;
    for (std::string_view separator : {",", ";", "\t"}) {
        options.separators = separator;
        const SpreadsheetRows head = spreadsheetRowsOfDelimitedText(bytes, options);
        const int header = findIdHeaderRow(head);
        const std::size_t cells = head.empty() ? 0 : head[header >= 0 ? static_cast<std::size_t>(header) : 0].size();
        if (first || cells > bestCells) {
            best = separator;
            bestCells = cells;
            first = false;
        }
    }
    options.separators = best;
    options.maxRows = SIZE_MAX;
    return spreadsheetRowsOfDelimitedText(bytes, options);
}

}  // namespace tesvar
