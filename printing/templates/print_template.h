#pragma once
// A stored set of printing choices for one kind of printout: its paper, its default flag and a flat map of
// options (snake-case keys to a text, a number or a flag). A template always carries every default option
// of its kind; keys outside those defaults exist only once set. Options are read through one typed reader
// (getOptionText, getOptionNumber, getOptionInt, getOptionBool), which never fails: a stored value of the
// wrong shape reads as the empty text, 0 or off.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesvar {

// Stored and compared by name, in this order.
enum class PaperSize { a4, a5, thermal80, thermal58, label, custom };
// thermal = {thermal80, thermal58}; page = {a4, a5, custom}; label = {label}.
enum class PaperFamily { thermal, page, label };
// The eight families of the block layout; a template keeps the name in the option "layout".
enum class DesignLayout { standard, elegant, detailed, columnizedTax, compact, bilingual, slim, receipt };

std::string_view paperSizeName(PaperSize paper);
// The paper of that exact name; none for any other text.
std::optional<PaperSize> parsePaperSize(std::string_view name);
PaperFamily paperFamily(PaperSize paper);
// The papers of a family in PaperSize order (label: label; thermal: thermal80, thermal58; page: a4, a5, custom).
std::vector<PaperSize> familyPapers(PaperFamily family);
bool isThermalPaper(PaperSize paper);

std::string_view designLayoutName(DesignLayout layout);
std::optional<DesignLayout> parseDesignLayout(std::string_view name);

using TemplateOptions = nlohmann::ordered_json;  // always a JSON object

// The kind's default options in catalogue order: 93 keys for "invoice" and "quote", 15 for "label"; any other
// kind takes the invoice defaults.
TemplateOptions defaultTemplateOptions(std::string_view kind);
// "فاتورة", "عرض سعر / طلب", "ملصق باركود".
std::string templateKindTitle(std::string_view kind);
// "quote" for quotations, sales orders and purchase orders, "invoice" for every other document kind.
std::string templateKindForDocument(std::string_view documentKind);

struct PrintTemplate {
    std::optional<std::int64_t> id;  // none (or 0) until stored
    std::string name = "قالب جديد";
    std::string kind = "invoice";
    PaperSize paper = PaperSize::a4;
    bool is_default = false;
    TemplateOptions options = TemplateOptions::object();

    // The option's text form when present, not null and not empty; else the default.
    std::string getOptionText(std::string_view key, std::string_view fallback = {}) const;
    // The default when absent or null; else the value read loosely (thousands commas removed, a text that is
    // no number 0). A value that is not finite ("1e999") reads as 0 as well, before any clamp.
    double getOptionNumber(std::string_view key, double fallback = 0) const;
    // The default when absent or null; else a number truncated, a text read as a decimal integer, else 0.
    std::int64_t getOptionInt(std::string_view key, std::int64_t fallback = 0) const;
    // The default when absent or null; a stored flag as it is; any other value is on only when its text is
    // "1" or, in any letter case, "true".
    bool getOptionBool(std::string_view key, bool fallback = false) const;
    bool hasOption(std::string_view key) const;
    void setOption(std::string_view key, nlohmann::ordered_json value);
    void removeOption(std::string_view key);
};

// The kind's defaults with the given options laid over them (added or replaced).
PrintTemplate makePrintTemplate(std::string name, std::string kind, PaperSize paper, bool isDefault = false,
                                const TemplateOptions& options = TemplateOptions::object());
// Same id, name, kind, paper and flag, and a separate copy of the option map.
PrintTemplate copyPrintTemplate(const PrintTemplate& source);

// One of the four text scales (font_scale, header_scale, table_scale, totals_scale) as printing uses it:
// the stored number (1 when absent) clamped to 0.6..2.0, so a typed 0 never prints a page without text. The
// stored text is left as it is.
inline constexpr double kMinTemplateScale = 0.6;
inline constexpr double kMaxTemplateScale = 2.0;
double templateScaleOption(const PrintTemplate& t, std::string_view key);

// A template prints its free-form design or a pre-printed overlay instead of the block layout.
bool isCustomLayoutTemplate(const PrintTemplate& t);
// Fixed positions: pre_printed on, or free_design on and the paper not a receipt roll.
bool isPositionedLayout(const PrintTemplate& t);

}  // namespace tesvar
