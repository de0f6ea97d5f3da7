#pragma once
// The option forms of the templates manager as data: which rows a template shows, in order, with their
// captions, keys, controls, choices and ranges. The screen builds its widgets from this list alone, so the
// rules of when a row is shown live here, once, and are tested without a window. A row that is hidden keeps
// its stored value.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printing/templates/print_template.h"

namespace tesvar {

enum class OptionRowKind {
    nameBox,          // the screen's name text
    designPreset,     // the layout presets of the kind
    paperChoice,      // a4, a5, thermal80, thermal58, custom
    paperPreset,      // the eight paper presets (custom paper)
    defaultFlag,      // the template's own default flag
    check,            // a flag option
    number,           // a number option
    scale,            // a number option with the −/+ stepper (0.6..2.0 in steps of 0.05)
    text,             // a text option of `lines` lines
    choice,           // a text option from `choices`
    slider,           // a number option from `minimum` to `maximum`
    heading,          // a section heading
    hint,             // a grey hint
    warning,          // an amber warning
    logo,             // the logo row
    accentColour,     // the six swatches
    fontPicker,       // the font list, the typed font and its warning
    blockOrder,       // the block order list
    freeDesignSwitch, // free_design through setFreeDesignMode
    openFreeDesigner, // the button into the free designer
    prePrintedSection,// the pre-printed part of the form
    gap,              // the closing gap
};

struct OptionRow {
    OptionRowKind kind = OptionRowKind::hint;
    std::string caption;  // Arabic; headings, hints and warnings keep their text here
    std::string key;
    std::vector<std::pair<std::string, std::string>> choices;  // value, caption
    double minimum = 0;
    double maximum = 0;
    int lines = 1;
    bool indented = false;  // a hint under a field, in the field column
};

// The form of an invoice or quote template, top to bottom, as the template stands now.
std::vector<OptionRow> templateOptionRows(const PrintTemplate& t);
// The form of a label template.
std::vector<OptionRow> labelTemplateRows(const PrintTemplate& t);
// The free-design rows (heading, switch and, while on, the designer button, the width warning or the reason
// a stored design cannot be read, the hint and, for documents, the font rows).
std::vector<OptionRow> freeDesignRows(const PrintTemplate& t);

// Some element of the template's free design ends more than 0.5 mm beyond the printed width.
bool isFreeDesignTooWide(const PrintTemplate& t);

// The font list of the options editor (value, caption), the system font first.
const std::vector<std::pair<std::string, std::string>>& fontChoices();
// The index of font_family among fontChoices (0, the system font, for any other name).
std::size_t fontChoiceIndex(const PrintTemplate& t);
// "1F3A5F", "0F6F5C", "8C5A2B", "2C6E8F", "9C4B3C", "333333".
const std::vector<std::string>& accentColorChoices();
// The title of a printed block in the block order list; the key itself for a key without one.
std::string blockTitle(std::string_view key);
// The block order with the blocks at positions p and p + step (0-based) exchanged, stored in block_order;
// false and nothing stored when p + step is outside the list.
bool moveBlock(PrintTemplate& t, int position, int step);

// The slider's steps: round((maximum − minimum) × 2), at least 1 and at most 100.
int sliderStepCount(double minimum, double maximum);
// The slider's value: the stored number (default the minimum) clamped to the range.
double sliderValue(const PrintTemplate& t, const std::string& key, double minimum, double maximum);
// The stored value of a choice row when one of the choices has it, else the first choice's value.
std::string shownChoice(const PrintTemplate& t, const OptionRow& row);
// Stores a text option; typing a text that is not blank into terms_text also turns show_terms on.
void storeOptionText(PrintTemplate& t, const std::string& key, const std::string& text);

}  // namespace tesvar
