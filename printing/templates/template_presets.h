#pragma once
// The built-in content that fills print templates: the seven starter templates a company receives once, the
// 25 layout presets that the option "design" names, the eight paper presets for custom paper and the
// ready-made styles of invoice and quotation templates. Constant data of the program; nothing here is stored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printing/templates/print_template.h"

namespace tesvar {

struct LayoutPreset {
    std::string key;
    std::string title;
    PaperSize paper = PaperSize::a4;
    DesignLayout layout = DesignLayout::standard;
    std::string kind;
    TemplateOptions overrides;
};

struct PaperPreset {
    std::string name;
    double width = 0;
    double height = 0;
};

struct StylePreset {
    std::string key;
    std::string title;
    std::string description;
    TemplateOptions overrides;
};

// The names of the two dot-matrix starters, which companies with older templates are offered too.
inline constexpr std::string_view kDotMatrixStarter = "فاتورة نقطية — ٩٫٥ × ١١ بوصة";
inline constexpr std::string_view kPrePrintedStarter = "فاتورة نقطية على دفتر مطبوع — ٩٫٥ × ٥٫٥ بوصة";

// The seven starters, new and without ids, in their order (starter 4 not yet seeded: the store seeds it).
std::vector<PrintTemplate> starterPrintTemplates();

const std::vector<LayoutPreset>& layoutPresets();
// The first preset with the key; none for an empty or unknown key.
const LayoutPreset* findLayoutPreset(std::string_view key);
std::vector<const LayoutPreset*> layoutPresetsForKind(std::string_view kind);
// Sets the paper, "design" to the key, "layout" to the layout's name, then each override.
void applyLayoutPreset(const LayoutPreset& preset, PrintTemplate& t);

const std::vector<PaperPreset>& paperPresets();
// The first preset within 0.51 mm on both sides of paper_w_mm × paper_h_mm (absent options count 0 here).
std::optional<std::string> paperPresetName(const PrintTemplate& t);
// Sets paper_w_mm and paper_h_mm from the preset of that name; an unknown name changes nothing.
bool applyPaperPreset(std::string_view name, PrintTemplate& t);

// Six for invoice templates, two for quotation templates, none for labels.
std::vector<StylePreset> stylePresetsForKind(std::string_view kind);
// Resets the style options to the kind's defaults and lays the style over them. What the style does not
// touch and a user cannot lose without noticing stays: the content texts, and the paper's calibration
// (paper_w_mm, paper_h_mm, dot_matrix, pre_printed, every ovl_* option, free_layout). Free design is turned
// off, since a style describes the block layout. Name, kind, paper and default flag are unchanged.
void applyStylePreset(const StylePreset& style, PrintTemplate& t);

// Templates stored under an older design key take its successor preset when read (in memory only); true
// when the design was one of the nine older keys.
bool upgradeTemplateDesign(PrintTemplate& t);

}  // namespace tesvar
