/*
 * Defines the column layout of each import kind and fits a user's file to it. The template table
 * is the common source: the downloadable workbook, the header recognition and the column mapping
 * all read their headers from it. An incoming file goes through prepareRowsForTemplate, which
 * settles the chart layout first, then tries to match partner columns by their headers, and
 * otherwise keeps the columns in place and drops a header row. Header comparison for the mapping
 * uses normalized text, while layout detection and header removal look for the exact text.
 */
#include "reports/exchange/exchange_templates.h"

#include <algorithm>
#include <map>

#include "core/format/utf8.h"

namespace tesvar {

namespace {

// The position of a header is its column number for the import, so inserting or moving one shifts
// what the readers see; readVerticalChartRows, for instance, takes columns 1, 2, 3, 5, 6 and 7 of
// the vertical layout. Each sample row has as many cells as its header list and must keep in step
// with it.
std::vector<ExchangeTemplate> makeExchangeTemplates() {
    // Customers and vendors share sixteen columns and differ only in the header of the name, which
    // is also the key of their separate synonym lists.
    const auto partnerHeaders = [](const std::string& nameHeader) {
        return std::vector<std::string>{"الرمز",          nameHeader,        "الجوال",          "اسم النشاط",
                                        "الرقم الضريبي", "العنوان المختصر", "المدينة",         "نسبة الحسم",
                                        "السقف الائتماني", "رصيد افتتاحي مدين", "رصيد افتتاحي دائن", "رقم المبنى",
                                        "الشارع",         "الحيّ",           "الرمز البريدي",   "الرقم الإضافي"};
    };
    return {
        {ImportKind::items,
         "المنتجات",
         {"الرمز", "اسم المادة", "المجموعة", "الوحدة", "الباركود", "سعر الشراء", "سعر المبيع", "نسبة الضريبة",
          "الحد الأدنى", "مخزون أول المدة (الرصيد الافتتاحي)", "سعر المبيع شامل الضريبة", "سعر الشراء شامل الضريبة"},
         {"1001", "صنف تجريبي", "المجموعة العامة", "قطعة", "6281000000018", "10", "15", "15", "5", "0", "", ""}},
        {ImportKind::customers,
         "العملاء",
         partnerHeaders("اسم العميل"),
         {"C001", "عميل تجريبي", "0500000000", "تجارة تجزئة", "", "", "الرياض", "0", "0", "0", "0", "1234",
          "طريق الملك فهد", "العليا", "12211", "5678"}},
        {ImportKind::vendors,
         "الموردون",
         partnerHeaders("اسم المورّد"),
         {"V001", "مورّد تجريبي", "0500000000", "توريدات", "", "", "جدة", "0", "0", "0", "0", "1234",
          "طريق الملك عبدالله", "الروضة", "23435", "5678"}},
        {ImportKind::accounts,
         "الشجرة المحاسبية",
         {"الرمز", "اسم الحساب", "رمز الحساب الأب", "الطبيعة (مدين/دائن)", "التصنيف", "النوع", "رصيد افتتاحي مدين",
          "رصيد افتتاحي دائن"},
         {"12501", "زبون تجريبي", "121", "مدين", "موجودات", "عادي", "0", "0"}},
        {ImportKind::accountsVertical,
         "شجرة حسابات عمودية",
         {"كود الحساب", "اسم الحساب", "نوع القائمة المالية", "المستوى", "الكود الرئيسي", "الرصيد الافتتاحي (مدين)",
          "الرصيد الافتتاحي (دائن)", "ملاحظات المحاسب"},
         {"1101", "عدد وأدوات", "ميزانية عمومية", "المستوى 3", "110", "0", "0", ""}},
        {ImportKind::employees,
         "الموظفون",
         {"الرمز", "الاسم", "الاسم بالإنجليزية", "الجنسية", "الجنس", "تاريخ الميلاد", "رقم الهوية/الإقامة",
          "انتهاء الهوية", "رقم الجواز", "انتهاء الجواز", "الجوال", "البريد", "تاريخ المباشرة", "الفرع", "الإدارة",
          "الوظيفة", "رقم البصمة", "الآيبان", "رقم المشترك في التأمينات", "أول تسجيل في التأمينات", "الأجر الأساسي",
          "بدل السكن", "بدل النقل", "بدلات أخرى", "رصيد الإجازات الافتتاحي"},
         {"1", "موظف تجريبي", "Sample Employee", "SA", "ذكر", "1990-01-01", "1000000008", "2030-01-01", "", "",
          "0500000000", "", "2024-01-01", "", "الإدارة العامة", "محاسب", "", "SA0380000000608010167519", "", "", "6000",
          "1500", "500", "0", ""}},
    };
}

// Other header texts a customer or vendor file may use for a template column, keyed by the template header.
const std::map<std::string, std::vector<std::string>>& exchangeHeaderSynonyms() {
    // The keys must equal the template headers byte for byte, diacritics included, because they
    // are looked up without normalization. The alternatives are normalized at lookup, so "vat no"
    // also covers a file header written "VAT_No".
    static const std::map<std::string, std::vector<std::string>> synonyms = {
        {"الرقم الضريبي",
         {"رقم ضريبي", "الرقم الضريبي للعميل", "الرقم الضريبي للمورد", "رقم التسجيل الضريبي", "رقم ضريبة القيمة المضافة",
          "vat", "vat no", "vat number", "tax number", "tax no", "trn"}},
        {"اسم العميل", {"الاسم", "اسم الزبون", "العميل", "الزبون", "name", "customer", "customer name"}},
        {"اسم المورّد", {"الاسم", "المورد", "name", "vendor", "supplier", "vendor name", "supplier name"}},
        {"الجوال", {"رقم الجوال", "الهاتف الجوال", "جوال", "mobile", "phone"}},
        {"الرمز", {"رمز العميل", "رمز المورد", "الكود", "code"}},
        {"المدينة", {"city"}},
    };
    return synonyms;
}

// These characters count as a gap between words. A full stop is not among them and stays part of
// the header.
bool isExchangeHeaderSeparator(char32_t cp) {
    return utf8::isSpace(cp) || cp == U'_' || cp == U'-' || cp == U':' || cp == U'/' || cp == U'(' || cp == U')';
}

// The separator decides whether a search can match across a cell border: with "|" between cells, a
// phrase without that sign has to lie within one cell.
std::string exchangeJoinedCells(const std::vector<std::string>& row, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i) out += separator;
        out += row[i];
    }
    return out;
}

}  // namespace

// Built on first use and kept for the life of the program, so references to a template stay valid.
const std::vector<ExchangeTemplate>& exchangeTemplates() {
    static const std::vector<ExchangeTemplate> templates = makeExchangeTemplates();
    return templates;
}

// A kind without a template falls back to the first entry, items, so the reference returned is
// always usable.
const ExchangeTemplate& exchangeTemplateFor(ImportKind kind) {
    for (const ExchangeTemplate& t : exchangeTemplates())
        if (t.kind == kind) return t;
    return exchangeTemplates().front();
}

std::string importKindName(ImportKind kind) {
    switch (kind) {
        case ImportKind::items: return "items";
        case ImportKind::customers: return "customers";
        case ImportKind::vendors: return "vendors";
        case ImportKind::accounts: return "accounts";
        case ImportKind::accountsVertical: return "accountsVertical";
        case ImportKind::employees: return "employees";
    }
    // Reached only by a value outside the enumeration, and gives the same default as
    // exchangeTemplateFor.
    return "items";
}

// Accepts the name or the enumerator's number written in decimal. The candidates come from the
// template table, so a kind without a template is not recognized.
std::optional<ImportKind> importKindFromName(std::string_view name) {
    for (const ExchangeTemplate& t : exchangeTemplates()) {
        if (importKindName(t.kind) == name || std::to_string(static_cast<int>(t.kind)) == name) return t.kind;
    }
    return std::nullopt;
}

// Reduces spelling variants to one form for comparison; the result is a key, not text to show.
// "Tax (No)" becomes "tax no", and a word written with or without its shadda gives the same key.
std::string normalizeHeader(std::string_view text) {
    const std::string_view trimmedText = utf8::trim(text);
    std::string out;
    // A gap is remembered and written only before the next kept character. Runs of separators thus
    // shrink to one space, and none is left at either end.
    bool pendingSpace = false;
    std::size_t pos = 0;
    while (pos < trimmedText.size()) {
        char32_t cp = utf8::next(trimmedText, pos);
        // Arabic vowel marks and the tatweel stretch a word without changing it, so they vanish
        // without counting as a gap.
        if ((cp >= 0x064B && cp <= 0x0652) || cp == 0x0640) continue;
        if (isExchangeHeaderSeparator(cp)) {
            pendingSpace = true;
            continue;
        }
        // Letters often typed for one another are merged: alef with hamza or madda becomes bare
        // alef, alef maqsura becomes yeh, and teh marbuta becomes heh. Template headers pass
        // through the same folding, so both sides agree.
        if (cp == 0x0623 || cp == 0x0625 || cp == 0x0622) cp = 0x0627;
        else if (cp == 0x0649) cp = 0x064A;
        else if (cp == 0x0629) cp = 0x0647;
        else if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
        if (pendingSpace && !out.empty()) out += ' ';
        pendingSpace = false;
        utf8::append(out, cp);
    }
    return out;
}

// Finds, for each template column, the file column that holds it. A file headed "الاسم", "الرمز"
// read as customers maps the code to column 1 and the name, through its synonym, to column 0. An
// absent column stays empty in the mapping.
std::optional<ColumnMapping> mapColumnsByHeader(const std::vector<std::string>& firstRow,
                                                const std::vector<std::string>& templateHeaders) {
    std::map<std::string, std::size_t> fileColumns;
    for (std::size_t i = 0; i < firstRow.size(); ++i) {
        std::string key = normalizeHeader(firstRow[i]);
        if (!key.empty()) fileColumns.emplace(std::move(key), i);  // the leftmost column keeps its place
    }
    ColumnMapping mapping(templateHeaders.size());
    int matched = 0;
    bool moved = false;
    for (std::size_t c = 0; c < templateHeaders.size(); ++c) {
        // The template's own header is tried first, and its synonyms only when that is missing, in
        // list order until one is found.
        auto found = fileColumns.find(normalizeHeader(templateHeaders[c]));
        if (found == fileColumns.end()) {
            const auto synonyms = exchangeHeaderSynonyms().find(templateHeaders[c]);
            if (synonyms != exchangeHeaderSynonyms().end()) {
                for (const std::string& other : synonyms->second) {
                    found = fileColumns.find(normalizeHeader(other));
                    if (found != fileColumns.end()) break;
                }
            }
        }
        if (found == fileColumns.end()) continue;
        mapping[c] = found->second;
        ++matched;
        if (found->second != c) moved = true;
    }
    // One match could be a data cell that happens to equal a header, so at least two are required.
    // When every matched column already stands in its place there is nothing to reorder, and the
    // caller goes on by position.
    if (matched < 2 || !moved) return std::nullopt;
    return mapping;
}

std::vector<std::string> reorderRowByColumns(const std::vector<std::string>& row, const ColumnMapping& mapping) {
    std::vector<std::string> out;
    out.reserve(mapping.size());
    // The result has the template's width. A column the file lacks, or one past the end of a short
    // row, becomes an empty cell, so later columns do not slide to the left.
    for (const auto& column : mapping) out.push_back(column && *column < row.size() ? row[*column] : std::string());
    return out;
}

// Two matching cells are needed, because a single one may be ordinary data. Order and position do
// not matter.
bool isTemplateHeaderRow(const std::vector<std::string>& row, ImportKind kind) {
    std::vector<std::string> headers;
    for (const std::string& h : exchangeTemplateFor(kind).headers) headers.push_back(normalizeHeader(h));
    int matched = 0;
    for (const std::string& cell : row) {
        if (cell.empty()) continue;
        const std::string key = normalizeHeader(cell);
        if (std::find(headers.begin(), headers.end(), key) != headers.end() && ++matched >= 2) return true;
    }
    return false;
}

// The layouts are told apart by headers that only one of them has. These texts repeat the
// template's headers and must change with them.
std::optional<ImportKind> detectAccountsLayout(const std::vector<std::vector<std::string>>& rows) {
    // The first eight rows are searched, so a title or blank lines above the header do not hide
    // it.
    for (std::size_t r = 0; r < rows.size() && r < 8; ++r) {
        const std::string joined = exchangeJoinedCells(rows[r], "|");
        if (joined.find("الكود الرئيسي") != std::string::npos || joined.find("نوع القائمة المالية") != std::string::npos)
            return ImportKind::accountsVertical;
        if (joined.find("رمز الحساب الأب") != std::string::npos) return ImportKind::accounts;
    }
    return std::nullopt;
}

PreparedRows prepareRowsForTemplate(std::vector<std::vector<std::string>> rows, ImportKind chosen) {
    PreparedRows out{chosen, {}, false, false};
    if (chosen == ImportKind::accounts || chosen == ImportKind::accountsVertical) {
        // Without a recognizable header the user's choice stands. A switch is made only between
        // the two chart layouts and is reported, so that the screen can change its kind and say
        // so.
        if (const auto detected = detectAccountsLayout(rows); detected && *detected != chosen) {
            out.kind = *detected;
            out.layoutSwitched = true;
        }
    }
    // Looked up after the detection, so the headers used below are those of the layout found, not
    // of the one chosen.
    const ExchangeTemplate& chosenTemplate = exchangeTemplateFor(out.kind);
    if ((out.kind == ImportKind::customers || out.kind == ImportKind::vendors) && !rows.empty()) {
        if (const auto mapping = mapColumnsByHeader(rows.front(), chosenTemplate.headers)) {
            out.matchedByHeader = true;
            // A mapping means that the first row is a header, so the data starts at row 1; rows is
            // not empty here, which keeps the subtraction from wrapping.
            out.rows.reserve(rows.size() - 1);
            for (std::size_t r = 1; r < rows.size(); ++r) out.rows.push_back(reorderRowByColumns(rows[r], *mapping));
            return out;
        }
    }
    // The first row goes when the first template header occurs anywhere in it. A file that starts
    // directly with data, such as "C001", keeps all its rows.
    if (!rows.empty() && exchangeJoinedCells(rows.front(), "").find(chosenTemplate.headers.front()) != std::string::npos)
        rows.erase(rows.begin());
    out.rows = std::move(rows);
    return out;
}

ExcelWorkbook exchangeTemplateWorkbook(ImportKind kind) {
    const ExchangeTemplate& t = exchangeTemplateFor(kind);
    ExcelWorkbook workbook;
    ExcelSheet& sheet = workbook.sheet(t.title);
    sheet.rightToLeft = true;
    std::vector<ExcelCell> header, sample;
    // Cells are written as text, so a mobile number such as 0500000000 keeps its leading zero.
    for (const std::string& h : t.headers) header.push_back(ExcelCell::ofText(h));
    for (const std::string& s : t.sampleRow) sample.push_back(ExcelCell::ofText(s));
    // The header has to be the first row, since that is where prepareRowsForTemplate looks for it
    // when the filled file comes back.
    sheet.appendRow(std::move(header));
    sheet.appendRow(std::move(sample));
    workbook.setDefaultSheet(t.title);
    return workbook;
}

std::string exchangeTemplateFileName(ImportKind kind) { return "نموذج-" + exchangeTemplateFor(kind).title + ".xlsx"; }

}  // namespace tesvar
