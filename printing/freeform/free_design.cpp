/*
 * Turns free designs into JSON text and back, and holds the catalogues of fields and columns they
 * refer to. Reading checks the size, passes the text through readableText, then streams parser
 * events into DesignEvents; cases the events do not model go to readFreeDesignTree. Both routes
 * build their parts with elementFrom and columnFrom, so defaults, clamps and refusals are shared.
 * Writing also has two forms, a direct text writer and a JSON tree, which must emit the same keys
 * in the same order. A change to the stored form therefore touches both readers and both writers.
 */
#include "printing/freeform/free_design.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/format/numbers.h"

namespace tesvar {

using nlohmann::ordered_json;

namespace {

// Indexed by the numeric value of FreeKind, so the order must match the enumerators. The names are
// also what is stored, so renaming one makes elements saved under the old name read as a box.
constexpr std::string_view kKindNames[] = {"box", "hline", "vline", "text", "field", "table", "logo", "qr", "barcode"};

// Thrown inside the reader only: the stored text is beyond a limit.
struct DamagedDesign : std::runtime_error {
    DamagedDesign() : std::runtime_error("damaged free design") {}
};

// The sane ranges a read value is clamped to.
constexpr double kMaxLengthMm = 10000;
// Bounds the corner radius and the table's grid lines as well as the stroke.
constexpr double kMaxStrokeMm = 50;
// Applies to the row height and the head height of a table.
constexpr double kMaxRowMm = 1000;
constexpr double kMinSizePt = 0.5;
constexpr double kMaxSizePt = 400;

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so an Arabic letter
// stored in two bytes counts once and the text limit does not depend on the script.
std::size_t codePoints(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Lets a value of another type stand where a text is expected: 12 becomes "12" and true becomes
// "true". Fractions, lists and objects take their JSON form, so a list [1,2] read as a text gives
// "[1,2]".
template <class Json>
std::string textForm(const Json& v) {
    switch (v.type()) {
        case Json::value_t::string: return v.template get<std::string>();
        case Json::value_t::boolean: return v.template get<bool>() ? "true" : "false";
        case Json::value_t::number_integer: return std::to_string(v.template get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(v.template get<std::uint64_t>());
        default: return v.dump();
    }
}

// Accepts a number or a text that holds one. " +12.5 " is trimmed, loses its plus and gives 12.5,
// while "12mm" and an empty text give the fallback. A boolean becomes "true" or "false" through
// textForm, does not parse, and so gives the fallback too.
template <class Json>
double numberOf(const Json& value, double fallback) {
    if (value.is_number()) {
        const double v = value.template get<double>();
        return std::isfinite(v) ? v : fallback;
    }
    if (value.is_null() || value.is_array() || value.is_object()) return fallback;
    const std::string text = textForm(value);
    std::string_view s(text);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return fallback;
    double v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be consumed, which is what refuses "12mm". from_chars also parses "inf"
    // and "nan" without an error, hence the separate check for a finite value.
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return fallback;
    return v;
}

// A missing key and a null both give the fallback, but a stored empty text stays empty. A text
// beyond the limit is not cut: the exception makes the whole design unreadable. The JSON library's
// objects and Slots both fit here, because find() returns something that compares with end() and
// dereferences to a value.
template <class Json>
std::string readText(const Json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    std::string s = textForm(*it);
    if (codePoints(s) > kMaxFreeDesignTextChars) throw DamagedDesign();
    return s;
}

// The fallback covers a missing or unreadable value, the clamp a readable one out of range: with a
// default of 0 and a range of 0 to 50, a stroke of "abc" gives 0 and a stroke of 80 gives 50.
template <class Json>
double readNumber(const Json& object, const char* key, double fallback, double low, double high) {
    const auto it = object.find(key);
    const double v = it == object.end() ? fallback : numberOf(*it, fallback);
    return std::clamp(v, low, high);
}

// Only a JSON true counts. The number 1 and the text "true" read as false, unlike numbers, which
// may be stored as text.
template <class Json>
bool readBool(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->template get<bool>();
}

// Whole values are written without a fraction, so 130 stays "130" rather than "130.0".
ordered_json number(double v) {
    // Negative zero compares equal to zero, so it is written as 0 and not as -0.0.
    if (v == 0) return 0;
    // The bound keeps the cast well inside the 64-bit range, where it would otherwise be undefined
    // for huge values. 130.0 leaves as the integer 130, 0.3 stays a fraction.
    if (std::abs(v) < 1e15 && std::floor(v) == v) return static_cast<std::int64_t>(v);
    return v;
}

// One pass over the stored text before it is parsed. The nesting depth is counted here, so a hostile text
// of nested lists is refused before anything is built (none). And the JSON reader refuses a number literal
// beyond double range (1e999) as a whole-text error; such a number is only one bad value, so it is read as
// null and takes its default, like "inf" or "nan" in a text.
std::optional<std::string> readableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    int depth = 0;
    // The body advances i itself, since an escape takes two characters and a number takes its
    // whole token.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            // The character after a backslash is copied together with it, so an escaped quote does
            // not end the string. Without this, brackets and digits inside the text would be
            // counted and rewritten as structure.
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
        if (c == '[' || c == '{') {
            if (++depth > kMaxFreeDesignDepth) return std::nullopt;
        } else if (c == ']' || c == '}') {
            // Surplus closing brackets can take the depth below zero; the parser refuses such text
            // afterwards.
            --depth;
        }
        // Takes the longest run of number characters as one token. Only a value beyond range is
        // replaced, so 1e999 becomes null; a malformed run such as 1-2 is copied as it stands, and
        // the parser judges it.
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

// The match is exact, including case. What an unknown name means is left to the caller;
// elementFrom turns it into a box.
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

// These are the defaults of a newly made element, not those of reading: a new box starts with a
// 0.3 stroke, while a stored box without a stroke key reads as 0.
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
    // Title and wrap are derived while key still holds its text; it is moved away just below. A
    // key of "qty" takes its catalogue title and does not wrap, and "name" wraps unless the caller
    // says otherwise.
    c.title = title ? *title : columnTitleFor(key);
    c.wrap = wrap ? *wrap : key == "name";
    c.key = std::move(key);
    c.w = w;
    c.align = std::move(align);
    return c;
}

double numberOrDefault(const ordered_json& value, double fallback) { return numberOf(value, fallback); }

namespace {

// A missing or null title takes the catalogue title of the key, while a stored empty title stays
// empty. A missing wrap reads as false even for "name", unlike in initDesignColumn.
template <class Json>
DesignColumn columnFrom(const Json& o) {
    DesignColumn c;
    c.key = readText(o, "key", "name");
    const auto title = o.find("title");
    c.title = title != o.end() && !title->is_null() ? readText(o, "title", "") : columnTitleFor(c.key);
    c.w = readNumber(o, "w", 20, -kMaxLengthMm, kMaxLengthMm);
    c.align = readText(o, "align", "center");
    c.wrap = readBool(o, "wrap");
    return c;
}

// Reads the same keys whatever the kind, so table and barcode values get their defaults on other
// kinds too. When the source is Slots, "columns" is not found, because it has no slot;
// DesignEvents then adds the columns it collected itself.
template <class Json>
DesignElement elementFrom(const Json& o) {
    DesignElement e;  // the read defaults
    const auto kind = o.find("kind");
    // An unknown name becomes a box, so one strange element does not spoil the design. A missing
    // or null kind keeps the member's own default.
    if (kind != o.end() && !kind->is_null()) e.kind = parseFreeKind(textForm(*kind)).value_or(FreeKind::box);
    // The range is symmetric, so negative positions and sizes survive: x of -5 stays -5, and 20000
    // becomes 10000.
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
    // The lower bound keeps the font size above zero: a stored 0 reads as 0.5.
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
        // Both exceptions here end as a damaged design in the two readers. The limit is checked on
        // the list's full size, so entries skipped below for not being objects still count.
        if (!columns->is_array()) throw std::invalid_argument("columns is not a list");
        if (columns->size() > kMaxFreeDesignColumns) throw DamagedDesign();
        for (const auto& c : *columns)
            if (c.is_object()) e.columns.push_back(columnFrom(c));
    }
    return e;
}

}  // namespace

DesignColumn designColumnFromJson(const ordered_json& o) { return columnFrom(o); }

// The width is written unrounded, unlike an element's position and size. A key added here needs
// the same place in freeDesignToJson.
ordered_json designColumnToJson(const DesignColumn& c) {
    ordered_json o = ordered_json::object();
    o["key"] = c.key;
    o["title"] = c.title;
    o["w"] = number(c.w);
    o["align"] = c.align;
    o["wrap"] = c.wrap;
    return o;
}

// Nothing is caught here: an over-long text, too many columns or a "columns" that is not a list
// reaches the caller as an exception. A value that is not an object has no keys to find and gives
// an element of defaults.
DesignElement designElementFromJson(const ordered_json& o) { return elementFrom(o); }

// The insertion order of the keys is part of the result, since freeDesignToJson writes the same
// text by hand. Only x, y, w and h are rounded; stroke, radius and font size keep their full
// value.
ordered_json designElementToJson(const DesignElement& e) {
    ordered_json o = ordered_json::object();
    o["kind"] = std::string(freeKindName(e.kind));
    o["x"] = number(roundTo(e.x, 2));
    o["y"] = number(roundTo(e.y, 2));
    o["w"] = number(roundTo(e.w, 2));
    o["h"] = number(roundTo(e.h, 2));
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
    // The table values of other kinds are dropped on writing. An element saved as a box therefore
    // reads back with the defaults, a rowH of 7 and no columns, even if it held others before.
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

// Has three results: blank text gives no design and no damage, refused text gives damage without a
// design, and readable text gives a design. The damage flag is raised right after the blank test
// and lowered only at the very end, so an early return needs no handling of its own.
FreeDesignRead readFreeDesignTree(std::string_view text) {
    FreeDesignRead out;
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return out;
    out.damaged = true;
    if (text.size() > kMaxFreeDesignBytes) return out;
    try {
        const std::optional<std::string> readable = readableText(text);
        if (!readable) return out;
        // Read into the sorted object type: the reader looks keys up, and the stored order does not matter here.
        const nlohmann::json root = nlohmann::json::parse(*readable);
        if (!root.is_object()) return out;
        FreeDesign d;
        const auto height = root.find("height");
        // A missing, null or unreadable height gives 120, and a text such as "80" gives 80.
        d.height = height == root.end() ? 120 : std::clamp(numberOf(*height, 120.0), -kMaxLengthMm, kMaxLengthMm);
        const auto elements = root.find("elements");
        if (elements != root.end() && !elements->is_null()) {
            if (!elements->is_array()) return out;
            if (elements->size() > kMaxFreeDesignElements) return out;
            d.elements.reserve(elements->size());
            for (const nlohmann::json& e : *elements)
                if (e.is_object()) d.elements.push_back(elementFrom(e));
        }
        out.design = std::move(d);
        out.damaged = false;
    } catch (...) {
        // Parser errors, over-long texts and a bad columns value all arrive here and leave only
        // the damage flag.
        out.design.reset();
    }
    return out;
}

namespace {

// The keys an element or a column reads; every other key is ignored.
constexpr std::string_view kSlotNames[] = {"kind",  "x",      "y",      "w",     "h",        "stroke", "strokeColor",
                                           "dash",  "fill",   "radius", "text",  "field",    "font",   "size",
                                           "bold",  "italic", "color",  "align", "valign",   "wrap",   "pages",
                                           "rowH",  "headH",  "headFill", "gridH", "gridV",  "code",   "key",
                                           "title"};
// The list has to hold the keys that elementFrom and columnFrom look up, apart from "columns". One
// left out would be ignored by the event reader and take its default, while the tree reader would
// still find it.
constexpr int kSlotCount = static_cast<int>(std::size(kSlotNames));

int slotOf(std::string_view key) {
    // Called for every key of every element: a length test before the text compare, no hashing.
    for (int i = 0; i < kSlotCount; ++i)
        if (kSlotNames[i].size() == key.size() && kSlotNames[i] == key) return i;
    return -1;
}

// The scalar values of one element or column object as the reader met them (the last of a repeated key
// wins, as in the tree), looked up like an object of the JSON library.
struct Slots {
    // clear() resets only the flags and old values stay in place, so an entry means nothing unless
    // its flag is set; find() checks that.
    std::array<nlohmann::json, kSlotCount> values;
    std::array<bool, kSlotCount> present{};

    const nlohmann::json* find(std::string_view key) const {
        const int i = slotOf(key);
        return i >= 0 && present[static_cast<std::size_t>(i)] ? &values[static_cast<std::size_t>(i)] : nullptr;
    }
    // A null pointer matches what find() returns for a missing key, so the read templates can
    // compare the two as they do with real iterators.
    const nlohmann::json* end() const { return nullptr; }
    void clear() { present.fill(false); }
};

// Reads a design straight from the parser's events, without building the tree: a stored design is read on
// every print and every preview. Anything the fast path does not model (a list or object where a value is
// expected, a repeated "elements" or "columns") is left to the tree reader, which gives the same result.
class DesignEvents : public nlohmann::json_sax<nlohmann::json> {
public:
    // noDesign means the text is refused as damaged, tree that the slower reader must decide. The
    // value stays at design unless giveUp changes it.
    enum class Outcome { design, noDesign, tree };
    Outcome outcome = Outcome::design;
    FreeDesign design;

    bool null() override { return scalar(nlohmann::json()); }
    bool boolean(bool v) override { return scalar(nlohmann::json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(nlohmann::json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(nlohmann::json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(nlohmann::json(v)); }
    bool string(string_t& v) override { return scalar(nlohmann::json(std::move(v))); }
    bool binary(binary_t&) override { return giveUp(Outcome::tree); }

    // The innermost open container decides what the new object is. For {"elements":[{"x":5}]} the
    // stack grows to top, elements, element; the key x picks its slot, the 5 is stored there, and
    // closing the object builds the element. Returning false, as giveUp does, stops the parser at
    // once.
    bool start_object(std::size_t) override {
        switch (place()) {
            case Place::start: stack_.push_back(Place::top); return true;
            case Place::elements:
                // The entry is counted before the push, because countEntry takes the list from the
                // current top of the stack.
                if (!countEntry()) return false;
                // Values of the previous element would otherwise show through wherever this one
                // leaves a key out.
                slots_.clear();
                columns_.clear();
                stack_.push_back(Place::element);
                return true;
            case Place::columns:
                if (!countEntry()) return false;
                columnSlots_.clear();
                stack_.push_back(Place::column);
                return true;
            case Place::top:
                if (key_ == "elements") return giveUp(Outcome::noDesign);  // not a list
                if (key_ == "height") return giveUp(Outcome::tree);
                return skip();
            case Place::element:
                if (key_ == "columns") return giveUp(Outcome::noDesign);
                // A known key holding an object goes to the tree, which uses its JSON text or the
                // default. Under an unknown key the whole subtree is skipped.
                return keySlot_ >= 0 ? giveUp(Outcome::tree) : skip();
            case Place::column: return keySlot_ >= 0 ? giveUp(Outcome::tree) : skip();
            // Containers inside a skipped part are pushed as well, so that each closing event has
            // its own entry to pop.
            case Place::skipped: return skip();
        }
        return true;
    }
    bool start_array(std::size_t) override {
        switch (place()) {
            case Place::start: return giveUp(Outcome::noDesign);  // not an object
            case Place::top:
                if (key_ == "elements") {
                    // In the tree the last of a repeated key wins, but the elements of the first
                    // list have already been added here.
                    if (sawElements_) return giveUp(Outcome::tree);
                    sawElements_ = true;
                    stack_.push_back(Place::elements);
                    return true;
                }
                if (key_ == "height") return giveUp(Outcome::tree);
                return skip();
            case Place::element:
                if (key_ == "columns") {
                    if (sawColumns_) return giveUp(Outcome::tree);
                    sawColumns_ = true;
                    // The limit on columns holds per element, so the count starts again with each
                    // list.
                    columnCount_ = 0;
                    stack_.push_back(Place::columns);
                    return true;
                }
                return keySlot_ >= 0 ? giveUp(Outcome::tree) : skip();
            case Place::column: return keySlot_ >= 0 ? giveUp(Outcome::tree) : skip();
            case Place::elements:
            case Place::columns:  // an entry that is not an object is skipped, but counts
                if (!countEntry()) return false;
                return skip();
            case Place::skipped: return skip();
        }
        return true;
    }
    bool key(string_t& k) override {
        // Both members describe the value that comes next. Keys inside a skipped part overwrite
        // them without harm, since the enclosing object announces its next value with a key of its
        // own.
        key_ = k;
        keySlot_ = slotOf(k);
        if (place() == Place::top && k == "height") {
            if (sawHeight_) return giveUp(Outcome::tree);
            sawHeight_ = true;
        }
        return true;
    }
    // An element is built only when it closes, because its keys may come in any order, before or
    // after its columns. An over-long text throws from here through the parser and is caught in
    // readFreeDesign.
    bool end_object() override {
        const Place closing = place();
        stack_.pop_back();
        if (closing == Place::element) {
            DesignElement e = elementFrom(slots_);
            e.columns = std::move(columns_);
            // A moved-from vector has no guaranteed content, so it is emptied explicitly.
            columns_.clear();
            design.elements.push_back(std::move(e));
            sawColumns_ = false;
        } else if (closing == Place::column) {
            columns_.push_back(columnFrom(columnSlots_));
        }
        return true;
    }
    // Finished columns stay in columns_ until their element closes.
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return giveUp(Outcome::noDesign);
    }

    // Call once after parsing and before taking the design, as the height is converted only here.
    // It does nothing after a refusal or a handover to the tree.
    void finish() {
        if (outcome != Outcome::design) return;
        design.height = height_ ? std::clamp(numberOf(*height_, 120.0), -kMaxLengthMm, kMaxLengthMm) : 120;
    }

private:
    enum class Place { start, top, elements, element, columns, column, skipped };
    // The open containers with the innermost last; it is empty until the root object opens.
    std::vector<Place> stack_;
    std::string key_;
    int keySlot_ = -1;
    // Two sets are needed because an element's own keys may follow its columns, and both objects
    // use names such as "w", "align" and "wrap".
    Slots slots_, columnSlots_;
    std::vector<DesignColumn> columns_;
    std::optional<nlohmann::json> height_;
    std::size_t elementCount_ = 0, columnCount_ = 0;
    bool sawElements_ = false, sawColumns_ = false, sawHeight_ = false;

    Place place() const { return stack_.empty() ? Place::start : stack_.back(); }
    // Every entry of the lists counts against their limits, as the list's size does in the tree.
    bool countEntry() {
        // The increment comes first, so the entry that reaches the limit still passes and the next
        // one is refused.
        if (place() == Place::elements && ++elementCount_ > kMaxFreeDesignElements) return giveUp(Outcome::noDesign);
        if (place() == Place::columns && ++columnCount_ > kMaxFreeDesignColumns) return giveUp(Outcome::noDesign);
        return true;
    }
    bool skip() {
        stack_.push_back(Place::skipped);
        return true;
    }
    bool giveUp(Outcome o) {
        outcome = o;
        return false;
    }
    bool scalar(nlohmann::json v) {
        switch (place()) {
            case Place::start: return giveUp(Outcome::noDesign);  // not an object
            case Place::top:
                // A null "elements" stands for an empty list. After a real list it is a repeated
                // key that would have to win, so the tree decides; a null before the list changes
                // nothing, as the later list wins anyway.
                if (key_ == "height") height_ = std::move(v);
                else if (key_ == "elements" && !v.is_null()) return giveUp(Outcome::noDesign);
                else if (key_ == "elements" && sawElements_) return giveUp(Outcome::tree);
                return true;
            case Place::elements:
            // A number or text among the entries is ignored but still counted.
            case Place::columns: return countEntry();
            case Place::element: {
                if (key_ == "columns") {
                    if (!v.is_null()) return giveUp(Outcome::noDesign);
                    if (sawColumns_) return giveUp(Outcome::tree);
                    return true;
                }
                // Over-long texts are refused when the element is built, by the same rule as the tree's.
                const int i = keySlot_;
                if (i < 0) return true;
                slots_.values[static_cast<std::size_t>(i)] = std::move(v);
                // A null is stored as present too; the read functions treat it like a missing key,
                // except that a repeated key ending in null correctly hides the earlier value.
                slots_.present[static_cast<std::size_t>(i)] = true;
                return true;
            }
            case Place::column: {
                const int i = keySlot_;
                if (i < 0) return true;
                columnSlots_.values[static_cast<std::size_t>(i)] = std::move(v);
                columnSlots_.present[static_cast<std::size_t>(i)] = true;
                return true;
            }
            default: return true;
        }
    }
};

}  // namespace

// Applies the same checks and gives the same three results as readFreeDesignTree. The size limit
// comes before the first pass, so a huge text is neither copied nor scanned further.
FreeDesignRead readFreeDesign(std::string_view text) {
    FreeDesignRead out;
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return out;
    out.damaged = true;
    if (text.size() > kMaxFreeDesignBytes) return out;
    try {
        const std::optional<std::string> readable = readableText(text);
        if (!readable) return out;
        DesignEvents events;
        // The returned flag is not needed: when parsing stops early, giveUp has already put the
        // reason in outcome.
        nlohmann::json::sax_parse(*readable, &events);
        events.finish();
        // The tree starts over from the original text, and whatever the events had collected is
        // discarded.
        if (events.outcome == DesignEvents::Outcome::tree) return readFreeDesignTree(text);
        if (events.outcome == DesignEvents::Outcome::noDesign) return out;
        out.design = std::move(events.design);
        out.damaged = false;
    } catch (...) {
        out.design.reset();
    }
    return out;
}

// Drops the damage flag, so a blank text and a damaged one look the same to the caller.
std::optional<FreeDesign> parseFreeDesign(std::string_view text) { return readFreeDesign(text).design; }

namespace {

// The compact text of designElementToJson and designColumnToJson written straight into one string: a stored
// design is written on every save and read on every print, and a tree per element costs more than the text.
// The form is the JSON library's own (its number form, its escapes, invalid UTF-8 replaced), which a test
// holds the two to.
class CompactWriter {
public:
    std::string out;

    // Keys are written without escaping, so only plain literals may be passed. Setting fresh_
    // afterwards keeps the comma away from the value that follows the colon.
    void key(std::string_view k) {
        separator();
        out += '"';
        out += k;
        out += "\":";
        fresh_ = true;
    }
    void open(char c) {
        separator();
        out += c;
        fresh_ = true;
    }
    // No separator is written before a closing bracket, so an empty list gives []. Clearing fresh_
    // gives the next sibling its comma.
    void close(char c) {
        out += c;
        fresh_ = false;
    }
    void number(double v) {
        separator();
        // The qualified name is needed because the member function of the same name hides the
        // helper. Sharing that helper keeps the choice between 130 and 0.3 forms identical in both
        // writers.
        const ordered_json n = tesvar::number(v);
        if (n.is_number_integer()) {
            out += std::to_string(n.get<std::int64_t>());
        } else {
            out += n.dump();
        }
        fresh_ = false;
    }
    void boolean(bool b) {
        separator();
        out += b ? "true" : "false";
        fresh_ = false;
    }
    void text(std::string_view s) {
        separator();
        if (isPlain(s)) {
            out += '"';
            out += s;
            out += '"';
        } else {
            // The arguments match those in freeDesignToJsonTree: no indentation, no ASCII-only
            // escaping, and invalid bytes replaced instead of an exception.
            out += ordered_json(std::string(s)).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        }
        fresh_ = false;
    }

private:
    // True when the next item needs no comma. After open('{') the key "v" follows directly, then
    // its value 1, which clears the flag; the next key therefore writes a comma first, giving
    // {"v":1,"height": and so on.
    bool fresh_ = true;
    void separator() {
        if (!fresh_) out += ',';
        fresh_ = true;
    }
    // Printable ASCII or well-formed UTF-8 without quotes, backslashes or control characters: written as it is.
    static bool isPlain(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return false;
            if (c < 0x80) {
                ++i;
                continue;
            }
            int n = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
            // Also refuses a sequence cut off by the end of the text, which keeps the reads below
            // inside it.
            if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
            for (int k = 1; k <= n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
            // Overlong, surrogate and beyond-range forms go through the library's own escaping.
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) return false;
            i += static_cast<std::size_t>(n) + 1;
        }
        return true;
    }
};

}  // namespace

// Repeats by hand the key order, rounding and per-kind keys of designElementToJson and
// designColumnToJson; a key added or moved there must be added or moved here.
std::string freeDesignToJson(const FreeDesign& design) {
    CompactWriter w;
    // Only an estimate to avoid regrowing: ten elements reserve 64 + 3300 = 3364 bytes, and a
    // longer result still grows as usual.
    w.out.reserve(64 + design.elements.size() * 330);
    w.open('{');
    w.key("v");
    // Neither reader looks at this value.
    w.number(1);
    w.key("height");
    w.number(design.height);
    w.key("elements");
    w.open('[');
    for (const DesignElement& e : design.elements) {
        w.open('{');
        w.key("kind");
        w.text(freeKindName(e.kind));
        w.key("x");
        w.number(roundTo(e.x, 2));
        w.key("y");
        w.number(roundTo(e.y, 2));
        w.key("w");
        w.number(roundTo(e.w, 2));
        w.key("h");
        w.number(roundTo(e.h, 2));
        w.key("stroke");
        w.number(e.stroke);
        w.key("strokeColor");
        w.text(e.strokeColor);
        w.key("dash");
        w.text(e.dash);
        w.key("fill");
        w.text(e.fill);
        w.key("radius");
        w.number(e.radius);
        w.key("text");
        w.text(e.text);
        w.key("field");
        w.text(e.field);
        w.key("font");
        w.text(e.font);
        w.key("size");
        w.number(e.size);
        w.key("bold");
        w.boolean(e.bold);
        w.key("italic");
        w.boolean(e.italic);
        w.key("color");
        w.text(e.color);
        w.key("align");
        w.text(e.align);
        w.key("valign");
        w.text(e.valign);
        w.key("wrap");
        w.boolean(e.wrap);
        w.key("pages");
        w.text(e.pages);
        // Like the tree form, this leaves table values out for other kinds, and "code" below is
        // written for barcodes only.
        if (e.kind == FreeKind::table) {
            w.key("rowH");
            w.number(e.rowH);
            w.key("headH");
            w.number(e.headH);
            w.key("headFill");
            w.text(e.headFill);
            w.key("gridH");
            w.number(e.gridH);
            w.key("gridV");
            w.number(e.gridV);
            w.key("columns");
            w.open('[');
            for (const DesignColumn& c : e.columns) {
                w.open('{');
                w.key("key");
                w.text(c.key);
                w.key("title");
                w.text(c.title);
                w.key("w");
                w.number(c.w);
                w.key("align");
                w.text(c.align);
                w.key("wrap");
                w.boolean(c.wrap);
                w.close('}');
            }
            w.close(']');
        }
        if (e.kind == FreeKind::barcode) {
            w.key("code");
            w.text(e.code);
        }
        w.close('}');
    }
    w.close(']');
    w.close('}');
    // A member of a local object is not moved on return by itself, so without std::move the whole
    // text would be copied.
    return std::move(w.out);
}

// The same text through the JSON library's tree (the reference form of the compact writer).
std::string freeDesignToJsonTree(const FreeDesign& design) {
    // The ordered type keeps the keys as inserted; the library's default object type would sort
    // them and no longer match the compact writer.
    ordered_json o = ordered_json::object();
    o["v"] = 1;
    o["height"] = number(design.height);
    ordered_json elements = ordered_json::array();
    for (const DesignElement& e : design.elements) elements.push_back(designElementToJson(e));
    o["elements"] = std::move(elements);
    return o.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Each row gives a group, a key and an Arabic label. The list is built on the first call and lives
// until the program ends, so references to it may be kept.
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

// Shares the key company_name with the document list, under the same label.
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

// Supplies the default titles of columns; "name" is also the key a stored column gets when it has
// none.
const std::vector<ColumnEntry>& columnCatalogue() {
    static const std::vector<ColumnEntry> columns = {
        {"row_no", "م"},        {"code", "الرمز"},    {"name", "الصنف"},
        {"unit", "الوحدة"},     {"qty", "الكمية"},    {"price", "السعر"},
        {"discount", "الخصم"},  {"taxable", "المبلغ الخاضع للضريبة"},
        {"tax_rate", "نسبة الضريبة"}, {"tax", "الضريبة"}, {"total", "الإجمالي"},
    };
    return columns;
}

// A key outside the catalogue becomes its own title, so a column always has a heading to show
// unless the key itself is empty.
std::string columnTitleFor(std::string_view key) {
    for (const ColumnEntry& c : columnCatalogue())
        if (c.key == key) return std::string(c.title);
    return std::string(key);
}

// The document list is searched first, so its label would win for a key in both lists. An unknown
// key is returned unchanged.
std::string fieldLabelFor(std::string_view key) {
    for (const auto* list : {&documentFieldCatalogue(), &labelFieldCatalogue()})
        for (const FieldEntry& f : *list)
            if (f.key == key) return std::string(f.label);
    return std::string(key);
}

}  // namespace tesvar
