#include "printing/freeform/free_design.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tesvar {

using nlohmann::ordered_json;

namespace {

constexpr std::string_view kKindNames[] = {"box", "hline", "vline", "text", "field", "table", "logo", "qr", "barcode"};

// Thrown inside the reader only: the stored text is beyond a limit.
struct DamagedDesign : std::runtime_error {
    DamagedDesign() : std::runtime_error("damaged free design") {}
};

// The sane ranges a read value is clamped to.
constexpr double kMaxLengthMm = 10000;
constexpr double kMaxStrokeMm = 50;
constexpr double kMaxRowMm = 1000;
constexpr double kMinSizePt = 0.5;
constexpr double kMaxSizePt = 400;

std::size_t codePoints(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string textForm(const ordered_json& v) {
    switch (v.type()) {
        case ordered_json::value_t::string: return v.get<std::string>();
        case ordered_json::value_t::boolean: return v.get<bool>() ? "true" : "false";
        case ordered_json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        default: return v.dump();
    }
}

std::string readText(const ordered_json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    std::string s = textForm(*it);
    if (codePoints(s) > kMaxFreeDesignTextChars) throw DamagedDesign();
    return s;
}

double readNumber(const ordered_json& object, const char* key, double fallback, double low, double high) {
    const auto it = object.find(key);
    const double v = it == object.end() ? fallback : numberOrDefault(*it, fallback);
    return std::clamp(v, low, high);
}

bool readBool(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// x × 100 to the nearest integer, halves away from zero, over 100.
double roundTwo(double v) { return std::round(v * 100) / 100; }

// Whole values are written without a fraction, so 130 stays "130" rather than "130.0".
ordered_json number(double v) {
    if (v == 0) return 0;
    if (std::abs(v) < 1e15 && std::floor(v) == v) return static_cast<std::int64_t>(v);
    return v;
}

// The JSON reader refuses a number literal beyond double range (1e999) as a whole-text error; such a number
// is only one bad value, so it is read as null and takes its default like "inf" or "nan" in a text.
std::string withOverflowingNumbersAsNull(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == 'e' ||
                                         text[end] == 'E' || text[end] == '+' || text[end] == '-'))
                ++end;
            const std::string_view token = text.substr(i, end - i);
            double v = 0;
            const auto [stop, error] = std::from_chars(token.data(), token.data() + token.size(), v);
            if (error == std::errc::result_out_of_range || (error == std::errc() && !std::isfinite(v))) out += "null";
            else out += token;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace

std::string_view freeKindName(FreeKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::optional<FreeKind> parseFreeKind(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kKindNames); ++i)
        if (kKindNames[i] == name) return static_cast<FreeKind>(i);
    return std::nullopt;
}

FreeDesign initFreeDesign(std::vector<DesignElement> elements, double height) {
    FreeDesign d;
    d.height = height;
    d.elements = std::move(elements);
    return d;
}

DesignElement initDesignElement(FreeKind kind, double w, double h) {
    DesignElement e;
    e.kind = kind;
    e.w = w;
    e.h = h;
    e.stroke = (kind == FreeKind::box || kind == FreeKind::hline || kind == FreeKind::vline || kind == FreeKind::table) ? 0.3 : 0;
    e.wrap = kind == FreeKind::text;
    return e;
}

DesignColumn initDesignColumn(std::string key, double w, std::optional<std::string> title, std::string align,
                              std::optional<bool> wrap) {
    DesignColumn c;
    c.title = title ? *title : columnTitleFor(key);
    c.wrap = wrap ? *wrap : key == "name";
    c.key = std::move(key);
    c.w = w;
    c.align = std::move(align);
    return c;
}

double numberOrDefault(const ordered_json& value, double fallback) {
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? v : fallback;
    }
    if (value.is_null() || value.is_array() || value.is_object()) return fallback;
    const std::string text = textForm(value);
    std::string_view s(text);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return fallback;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return fallback;
    return v;
}

DesignColumn designColumnFromJson(const ordered_json& o) {
    DesignColumn c;
    c.key = readText(o, "key", "name");
    const auto title = o.find("title");
    c.title = title != o.end() && !title->is_null() ? readText(o, "title", "") : columnTitleFor(c.key);
    c.w = readNumber(o, "w", 20, -kMaxLengthMm, kMaxLengthMm);
    c.align = readText(o, "align", "center");
    c.wrap = readBool(o, "wrap");
    return c;
}

ordered_json designColumnToJson(const DesignColumn& c) {
    ordered_json o = ordered_json::object();
    o["key"] = c.key;
    o["title"] = c.title;
    o["w"] = number(c.w);
    o["align"] = c.align;
    o["wrap"] = c.wrap;
    return o;
}

DesignElement designElementFromJson(const ordered_json& o) {
    DesignElement e;  // the read defaults
    const auto kind = o.find("kind");
    if (kind != o.end() && !kind->is_null()) e.kind = parseFreeKind(textForm(*kind)).value_or(FreeKind::box);
    e.x = readNumber(o, "x", 10, -kMaxLengthMm, kMaxLengthMm);
    e.y = readNumber(o, "y", 10, -kMaxLengthMm, kMaxLengthMm);
    e.w = readNumber(o, "w", 40, -kMaxLengthMm, kMaxLengthMm);
    e.h = readNumber(o, "h", 10, -kMaxLengthMm, kMaxLengthMm);
    e.stroke = readNumber(o, "stroke", 0, 0, kMaxStrokeMm);
    e.strokeColor = readText(o, "strokeColor", "#000000");
    e.dash = readText(o, "dash", "solid");
    e.fill = readText(o, "fill", "");
    e.radius = readNumber(o, "radius", 0, 0, kMaxStrokeMm);
    e.text = readText(o, "text", "");
    e.field = readText(o, "field", "");
    e.font = readText(o, "font", "");
    e.size = readNumber(o, "size", 10, kMinSizePt, kMaxSizePt);
    e.bold = readBool(o, "bold");
    e.italic = readBool(o, "italic");
    e.color = readText(o, "color", "#000000");
    e.align = readText(o, "align", "start");
    e.valign = readText(o, "valign", "center");
    e.wrap = readBool(o, "wrap");
    e.pages = readText(o, "pages", "all");
    e.rowH = readNumber(o, "rowH", 7, 0, kMaxRowMm);
    e.headH = readNumber(o, "headH", 8, 0, kMaxRowMm);
    e.headFill = readText(o, "headFill", "#EEEEEE");
    e.gridH = readNumber(o, "gridH", 0.2, 0, kMaxStrokeMm);
    e.gridV = readNumber(o, "gridV", 0.2, 0, kMaxStrokeMm);
    e.code = readText(o, "code", "code128");
    const auto columns = o.find("columns");
    if (columns != o.end() && !columns->is_null()) {
        if (!columns->is_array()) throw std::invalid_argument("columns is not a list");
        if (columns->size() > kMaxFreeDesignColumns) throw DamagedDesign();
        for (const ordered_json& c : *columns)
            if (c.is_object()) e.columns.push_back(designColumnFromJson(c));
    }
    return e;
}

ordered_json designElementToJson(const DesignElement& e) {
    ordered_json o = ordered_json::object();
    o["kind"] = std::string(freeKindName(e.kind));
    o["x"] = number(roundTwo(e.x));
    o["y"] = number(roundTwo(e.y));
    o["w"] = number(roundTwo(e.w));
    o["h"] = number(roundTwo(e.h));
    o["stroke"] = number(e.stroke);
    o["strokeColor"] = e.strokeColor;
    o["dash"] = e.dash;
    o["fill"] = e.fill;
    o["radius"] = number(e.radius);
    o["text"] = e.text;
    o["field"] = e.field;
    o["font"] = e.font;
    o["size"] = number(e.size);
    o["bold"] = e.bold;
    o["italic"] = e.italic;
    o["color"] = e.color;
    o["align"] = e.align;
    o["valign"] = e.valign;
    o["wrap"] = e.wrap;
    o["pages"] = e.pages;
    if (e.kind == FreeKind::table) {
        o["rowH"] = number(e.rowH);
        o["headH"] = number(e.headH);
        o["headFill"] = e.headFill;
        o["gridH"] = number(e.gridH);
        o["gridV"] = number(e.gridV);
        ordered_json columns = ordered_json::array();
        for (const DesignColumn& c : e.columns) columns.push_back(designColumnToJson(c));
        o["columns"] = std::move(columns);
    }
    if (e.kind == FreeKind::barcode) o["code"] = e.code;
    return o;
}

FreeDesignRead readFreeDesign(std::string_view text) {
    FreeDesignRead out;
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return out;
    out.damaged = true;
    if (text.size() > kMaxFreeDesignBytes) return out;
    try {
        // The depth is checked while parsing, so a hostile text of nested lists is refused before it is built.
        const ordered_json::parser_callback_t depthLimit = [](int depth, ordered_json::parse_event_t event, ordered_json&) {
            if ((event == ordered_json::parse_event_t::object_start || event == ordered_json::parse_event_t::array_start) &&
                depth >= kMaxFreeDesignDepth)
                throw DamagedDesign();
            return true;
        };
        const std::string readable = withOverflowingNumbersAsNull(text);
        const ordered_json root = ordered_json::parse(readable, depthLimit);
        if (!root.is_object()) return out;
        FreeDesign d;
        const auto height = root.find("height");
        d.height = height == root.end() ? 120 : std::clamp(numberOrDefault(*height, 120), -kMaxLengthMm, kMaxLengthMm);
        const auto elements = root.find("elements");
        if (elements != root.end() && !elements->is_null()) {
            if (!elements->is_array()) return out;
            if (elements->size() > kMaxFreeDesignElements) return out;
            for (const ordered_json& e : *elements)
                if (e.is_object()) d.elements.push_back(designElementFromJson(e));
        }
        out.design = std::move(d);
        out.damaged = false;
    } catch (...) {
        out.design.reset();
    }
    return out;
}

std::optional<FreeDesign> parseFreeDesign(std::string_view text) { return readFreeDesign(text).design; }

std::string freeDesignToJson(const FreeDesign& design) {
    ordered_json o = ordered_json::object();
    o["v"] = 1;
    o["height"] = number(design.height);
    ordered_json elements = ordered_json::array();
    for (const DesignElement& e : design.elements) elements.push_back(designElementToJson(e));
    o["elements"] = std::move(elements);
    return o.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

const std::vector<FieldEntry>& documentFieldCatalogue() {
    static const std::vector<FieldEntry> fields = {
        {"المنشأة", "company_name", "اسم المنشأة"},
        {"المنشأة", "company_vat", "الرقم الضريبي للمنشأة"},
        {"المنشأة", "company_cr", "السجل التجاري للمنشأة"},
        {"المنشأة", "company_addr", "عنوان المنشأة"},
        {"المنشأة", "branch_name", "اسم الفرع"},
        {"المستند", "doc_title", "عنوان المستند (ضريبية / مبسطة)"},
        {"المستند", "doc_no", "رقم الفاتورة"},
        {"المستند", "doc_date", "التاريخ"},
        {"المستند", "doc_time", "الوقت"},
        {"المستند", "pay_method", "طريقة الدفع"},
        {"المستند", "salesman", "المندوب"},
        {"المستند", "warehouse", "المستودع"},
        {"المستند", "ref_doc_no", "رقم الفاتورة الأصلية"},
        {"المستند", "notes", "ملاحظات الفاتورة"},
        {"المستند", "page_no", "رقم الصفحة"},
        {"العميل", "partner_name", "اسم العميل"},
        {"العميل", "partner_vat", "الرقم الضريبي للعميل"},
        {"العميل", "partner_cr", "السجل التجاري للعميل"},
        {"العميل", "partner_mobile", "جوال العميل"},
        {"العميل", "partner_addr", "عنوان العميل"},
        {"الإجماليات", "total", "الإجمالي قبل الخصم"},
        {"الإجماليات", "discount", "قيمة الخصم"},
        {"الإجماليات", "subtotal", "المجموع قبل الضريبة"},
        {"الإجماليات", "tax", "الضريبة"},
        {"الإجماليات", "net", "صافي الفاتورة"},
        {"الإجماليات", "paid", "المدفوع"},
        {"الإجماليات", "remaining", "المتبقي"},
        {"الإجماليات", "words", "المبلغ كتابةً"},
        {"الإجماليات", "item_count", "عدد الأصناف"},
        {"التذييل", "terms", "الشروط والأحكام"},
        {"التذييل", "footer", "عبارة التذييل"},
    };
    return fields;
}

const std::vector<FieldEntry>& labelFieldCatalogue() {
    static const std::vector<FieldEntry> fields = {
        {"الصنف", "item_name", "اسم الصنف"},
        {"الصنف", "item_code", "رمز الصنف"},
        {"الصنف", "item_barcode", "باركود الصنف (أرقام)"},
        {"الصنف", "price", "السعر"},
        {"الصنف", "price_tax", "السعر شامل الضريبة"},
        {"الصنف", "unit", "الوحدة"},
        {"المنشأة", "company_name", "اسم المنشأة"},
        {"المنشأة", "invoice_no", "رقم الفاتورة"},
    };
    return fields;
}

const std::vector<ColumnEntry>& columnCatalogue() {
    static const std::vector<ColumnEntry> columns = {
        {"row_no", "م"},        {"code", "الرمز"},    {"name", "الصنف"},
        {"unit", "الوحدة"},     {"qty", "الكمية"},    {"price", "السعر"},
        {"discount", "الخصم"},  {"taxable", "المبلغ الخاضع للضريبة"},
        {"tax_rate", "نسبة الضريبة"}, {"tax", "الضريبة"}, {"total", "الإجمالي"},
    };
    return columns;
}

std::string columnTitleFor(std::string_view key) {
    for (const ColumnEntry& c : columnCatalogue())
        if (c.key == key) return std::string(c.title);
    return std::string(key);
}

std::string fieldLabelFor(std::string_view key) {
    for (const auto* list : {&documentFieldCatalogue(), &labelFieldCatalogue()})
        for (const FieldEntry& f : *list)
            if (f.key == key) return std::string(f.label);
    return std::string(key);
}

}  // namespace tesvar
