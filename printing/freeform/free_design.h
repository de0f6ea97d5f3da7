#pragma once
// A free design: printable elements (boxes, rules, texts, fields, the items table, the logo, the e-invoice QR
// code and barcodes) at millimetre positions on a page or label. It travels as compact JSON in the template
// option free_layout; the key order of that text is part of the stored format (ordered_json).
//
// A stored design is outside input (a shared company file, an imported backup): the reader never throws,
// refuses texts that are too large or too deeply nested, accepts finite numbers only and clamps every length
// to a sane range, so no stored text can stall or exhaust the renderer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesvar {

enum class FreeKind { box, hline, vline, text, field, table, logo, qr, barcode };

std::string_view freeKindName(FreeKind kind);
// The kind of that name; none for any other text.
std::optional<FreeKind> parseFreeKind(std::string_view name);

struct DesignColumn {
    std::string key = "name";
    std::string title;
    double w = 20;  // width share
    std::string align = "center";
    bool wrap = false;

    bool operator==(const DesignColumn&) const = default;
};

struct DesignElement {
    FreeKind kind = FreeKind::box;
    double x = 10, y = 10, w = 40, h = 10;
    double stroke = 0;
    std::string strokeColor = "#000000";
    std::string dash = "solid";
    std::string fill;
    double radius = 0;
    std::string text;
    std::string field;
    std::string font;
    double size = 10;
    bool bold = false;
    bool italic = false;
    std::string color = "#000000";
    std::string align = "start";
    std::string valign = "center";
    bool wrap = false;
    std::string pages = "all";
    double rowH = 7;
    double headH = 8;
    std::string headFill = "#EEEEEE";
    double gridH = 0.2;
    double gridV = 0.2;
    std::vector<DesignColumn> columns;
    std::string code = "code128";

    bool operator==(const DesignElement&) const = default;
};

struct FreeDesign {
    double height = 120;
    std::vector<DesignElement> elements;

    bool operator==(const FreeDesign&) const = default;
};

// Construction with the defaults of a new element: stroke 0.3 for boxes, rules and tables, else 0; wrap on
// for texts only. Every other field is set by the caller on the returned value.
FreeDesign initFreeDesign(std::vector<DesignElement> elements = {}, double height = 120);
DesignElement initDesignElement(FreeKind kind, double w, double h);
DesignColumn initDesignColumn(std::string key, double w, std::optional<std::string> title = std::nullopt,
                              std::string align = "center", std::optional<bool> wrap = std::nullopt);

// The limits of a stored design; a text beyond any of them is damaged.
inline constexpr std::size_t kMaxFreeDesignBytes = 1024 * 1024;
inline constexpr int kMaxFreeDesignDepth = 6;
inline constexpr std::size_t kMaxFreeDesignElements = 2000;
inline constexpr std::size_t kMaxFreeDesignColumns = 32;
inline constexpr std::size_t kMaxFreeDesignTextChars = 4000;

// What the designer and the templates manager say when a stored design was not used.
inline constexpr std::string_view kDamagedFreeDesignMessage =
    "التصميم المحفوظ تالف أو أكبر من المسموح — يُعرض التصميم الجاهز لهذا المقاس";

struct FreeDesignRead {
    std::optional<FreeDesign> design;
    // A stored text was there but could not be used (bad JSON, not a design, beyond the limits); false for
    // an empty text, which simply means "no design".
    bool damaged = false;
};

// The design of a stored text, with the reason when it gives none.
FreeDesignRead readFreeDesign(std::string_view text);
// The same read through the JSON library's tree (the reference the event reader above is held to).
FreeDesignRead readFreeDesignTree(std::string_view text);
// The design, or none (empty, unreadable or damaged text: the caller takes the default design).
std::optional<FreeDesign> parseFreeDesign(std::string_view text);
// Compact JSON: v, height, elements; x, y, w, h to two decimals, halves away from zero.
std::string freeDesignToJson(const FreeDesign& design);
// The same text built through the JSON library's tree of designElementToJson: the reference form that
// freeDesignToJson, written without a tree, must equal byte for byte.
std::string freeDesignToJsonTree(const FreeDesign& design);

DesignElement designElementFromJson(const nlohmann::ordered_json& object);
nlohmann::ordered_json designElementToJson(const DesignElement& element);
DesignColumn designColumnFromJson(const nlohmann::ordered_json& object);
nlohmann::ordered_json designColumnToJson(const DesignColumn& column);

// A finite JSON number unchanged; else the value's text read as a whole decimal number when that is finite;
// else the default ("nan", "inf" and 1e999 take the default).
double numberOrDefault(const nlohmann::ordered_json& value, double fallback);

// The catalogues of what an items-table column and a field can show.
struct FieldEntry {
    std::string_view group;
    std::string_view key;
    std::string_view label;
};
const std::vector<FieldEntry>& documentFieldCatalogue();  // 31 keys
const std::vector<FieldEntry>& labelFieldCatalogue();     // 8 keys
struct ColumnEntry {
    std::string_view key;
    std::string_view title;
};
const std::vector<ColumnEntry>& columnCatalogue();  // 11 keys
// The title of a column key; the key itself when it is not in the catalogue.
std::string columnTitleFor(std::string_view key);
// The label of a field key: document list first, then label list, else the key.
std::string fieldLabelFor(std::string_view key);

}  // namespace tesvar
