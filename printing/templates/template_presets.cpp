/*
 * Builds the constant preset tables and lays their entries over a template's option map. Each
 * preset is a sparse set of overrides, so the outcome depends on what lies underneath: a layout
 * preset is written onto the options as they stand, while a style first returns them to the kind's
 * defaults and then puts the user's content back on top. Layout and paper presets live in tables
 * built once and handed out by reference; starters and styles are built anew on each call. Older
 * design keys are led to current layout presets through the same lookup and apply steps that serve
 * a fresh choice.
 */
#include "printing/templates/template_presets.h"

#include <cmath>

#include "core/format/numbers.h"
#include "printing/templates/overlay_positions.h"

namespace tesvar {

namespace {

using J = TemplateOptions;

// Starting from an explicit object keeps the result an object even for an empty list, where a
// default-made JSON value would be null. Keys keep the order in which they are written, and a key
// listed twice would end with its last value.
J obj(std::initializer_list<std::pair<const char*, J>> items) {
    J o = J::object();
    for (const auto& [k, v] : items) o[k] = v;
    return o;
}

}  // namespace

// Each call returns new templates, so a caller may move them out or change them without touching
// the next caller's set. makePrintTemplate puts the kind's defaults under the few options named
// here, so an entry lists only where it differs.
std::vector<PrintTemplate> starterPrintTemplates() {
    // The A4 and the 80 mm invoice can both be defaults because the default flag is unique per
    // kind and paper family, not per kind. The two dot-matrix starters use custom paper, which
    // shares the page family with A4; they carry no default flag, so saving them after the A4
    // starter leaves its flag alone. Their names come from the shared constants because the store
    // recognises them by name.
    return {
        makePrintTemplate("فاتورة A4 — قياسي", "invoice", PaperSize::a4, true),
        makePrintTemplate("فاتورة حرارية 80 مم", "invoice", PaperSize::thermal80, true,
                          obj({{"show_logo", false}, {"show_item_code", false}, {"show_discount", false},
                               {"show_tax_col", false}, {"show_unit", false}, {"show_amount_words", false},
                               {"font_scale", 0.95}})),
        makePrintTemplate(std::string(kDotMatrixStarter), "invoice", PaperSize::custom, false,
                          obj({{"paper_w_mm", 241.0}, {"paper_h_mm", 279.0}, {"dot_matrix", true},
                               {"page_margin_mm", 10.0}, {"show_logo", false}})),
        makePrintTemplate(std::string(kPrePrintedStarter), "invoice", PaperSize::custom, false,
                          obj({{"paper_w_mm", 241.0}, {"paper_h_mm", 140.0}, {"dot_matrix", true},
                               {"pre_printed", true}, {"ovl_rows_n", 6}, {"ovl_on_doc_title", true},
                               {"ovl_on_doc_time", true}, {"ovl_on_branch_name", true},
                               {"ovl_on_partner_mobile", false}, {"ovl_qr", true}, {"ovl_qr_mm", 20.0},
                               {"ovl_x_qr", 206.0}, {"ovl_y_qr", 102.0}})),
        makePrintTemplate("عرض سعر A4", "quote", PaperSize::a4, true,
                          obj({{"show_qr", false}, {"show_terms", true}, {"show_signature", true}})),
        makePrintTemplate("ملصق 50×30 مم", "label", PaperSize::label, true),
        makePrintTemplate("ملصق رفّ 70×40 مم", "label", PaperSize::label, false,
                          obj({{"label_width_mm", 70}, {"label_height_mm", 40}, {"label_columns", 2},
                               {"show_company", true}, {"font_scale", 1.15}})),
    };
}

// The table is built on the first call and then lives, unchanged, until the program ends.
// findLayoutPreset and layoutPresetsForKind hand out pointers into it, which is why it must stay
// constant and must not be returned by value.
const std::vector<LayoutPreset>& layoutPresets() {
    using P = PaperSize;
    using L = DesignLayout;
    // Order matters to callers: lists by kind keep it, so "quote" yields quote_a4, quote_detailed,
    // quote_parties_a4 and quote_letterhead_a4. A key is stored in a template's "design" option,
    // and some keys are also the successors named in upgradeTemplateDesign, so renaming one cuts
    // both links. All the quote entries turn show_qr off.
    static const std::vector<LayoutPreset> presets = {
        {"tax_a4", "الفاتورة الضريبية A4", P::a4, L::standard, "invoice",
         obj({{"show_tax_col", true}, {"show_qr", true}, {"show_tax_number", true}})},
        {"tesvar_a4", "تسفار A4", P::a4, L::standard, "invoice", obj({{"accent_color", "E9A81C"}, {"zebra_rows", true}})},
        {"tesvar_a4_net", "تسفار A4 (السعر قبل الضريبة)", P::a4, L::standard, "invoice",
         obj({{"accent_color", "E9A81C"}, {"price_before_tax", true}, {"show_tax_col", true}})},
        {"classic", "كلاسيك (طابعة عادية)", P::a4, L::standard, "invoice",
         obj({{"accent_color", "4A4A4A"}, {"zebra_rows", false}})},
        {"elegant", "أنيق (طابعة عادية)", P::a4, L::elegant, "invoice", obj({{"zebra_rows", false}, {"show_line_no", false}})},
        {"detailed", "مفصّلة (طابعة عادية)", P::a4, L::detailed, "invoice",
         obj({{"show_item_description", true}, {"show_serials", true}, {"show_line_notes", true},
              {"show_warehouse", true}, {"show_salesman", true}})},
        {"columnize_taxes", "أعمدة الضرائب (طابعة عادية)", P::a4, L::columnizedTax, "invoice",
         obj({{"show_tax_col", true}, {"show_discount", true}})},
        {"compact_a4", "مضغوطة A4 (أسطر كثيرة)", P::a4, L::compact, "invoice",
         obj({{"font_scale", 0.85}, {"show_amount_words", false}, {"show_signature", false}})},
        {"bilingual_a4", "ثنائية اللغة A4 (عربي / English)", P::a4, L::bilingual, "invoice", obj({{"bilingual", true}})},
        {"a5_invoice", "فاتورة A5 (نصف ورقة)", P::a5, L::compact, "invoice",
         obj({{"font_scale", 0.95}, {"show_signature", false}})},
        {"service_a4", "فاتورة خدمات/صيانة A4", P::a4, L::detailed, "invoice",
         obj({{"show_item_description", true}, {"show_line_notes", true}, {"show_terms", true},
              {"terms_text", "الضمان على قطع الغيار 6 أشهر من تاريخ الفاتورة، ولا يشمل سوء الاستعمال."},
              {"show_signature", true}})},
        {"tax_80", "الفاتورة الضريبية 80 مم", P::thermal80, L::receipt, "invoice",
         obj({{"show_qr", true}, {"show_tax_number", true}})},
        {"slim_80", "نحيفة 80 مم (أقل ورقاً)", P::thermal80, L::slim, "invoice",
         obj({{"show_line_no", false}, {"show_item_code", false}, {"show_discount", false},
              {"show_amount_words", false}, {"show_customer_address", false}})},
        {"receipt_80", "إيصال متناسق 80 مم", P::thermal80, L::receipt, "invoice",
         obj({{"zebra_rows", false}, {"show_line_notes", true}})},
        {"slim_58", "نحيفة 58 مم", P::thermal58, L::slim, "invoice",
         obj({{"show_line_no", false}, {"show_item_code", false}, {"show_unit", false}, {"show_discount", false},
              {"show_amount_words", false}, {"show_customer_block", false}})},
        {"small_58", "تسفار الصغيرة 58 مم", P::thermal58, L::receipt, "invoice",
         obj({{"accent_color", "E9A81C"}, {"show_amount_words", false}})},
        {"quote_a4", "عرض سعر A4", P::a4, L::standard, "quote",
         obj({{"show_terms", true}, {"show_signature", true}, {"show_qr", false}})},
        {"quote_detailed", "عرض سعر مفصّل A4", P::a4, L::detailed, "quote",
         obj({{"show_item_description", true}, {"show_terms", true}, {"show_signature", true}, {"show_qr", false}})},
        {"seller_buyer_a4", "ضريبية بالمورد والعميل A4", P::a4, L::standard, "invoice",
         obj({{"meta_style", "strip"}, {"show_seller_box", true}, {"qr_position", "beside"}, {"show_qr", true},
              {"show_tax_number", true}, {"price_before_tax", true}})},
        {"tax_columns_a4", "ضريبية بأعمدة الضريبة والمورد والعميل A4", P::a4, L::standard, "invoice",
         obj({{"meta_style", "strip"}, {"show_seller_box", true}, {"qr_position", "beside"}, {"show_qr", true},
              {"price_before_tax", true}, {"show_net_col", true}, {"show_tax_rate", true}, {"show_tax_col", true},
              {"table_style", "grid"}, {"zebra_rows", false}})},
        {"bilingual_parties_a4", "ضريبية ثنائية اللغة بطرق الدفع A4", P::a4, L::bilingual, "invoice",
         obj({{"bilingual", true}, {"meta_style", "strip"}, {"show_seller_box", true}, {"qr_position", "beside"},
              {"show_qr", true}, {"show_payments", true}, {"show_payment_method", true}})},
        {"text_header_a4", "ترويسة مكتوبة عربي / إنجليزي A4", P::a4, L::standard, "invoice",
         obj({{"header_mode", "text"}, {"meta_style", "strip"}, {"show_seller_box", true}, {"qr_position", "beside"},
              {"show_qr", true}})},
        {"letterhead_a4", "على ورق مطبوع الرأس والذيل A4", P::a4, L::standard, "invoice",
         obj({{"header_mode", "none"}, {"footer_mode", "none"}, {"meta_style", "strip"}, {"show_seller_box", false},
              {"qr_position", "beside"}, {"show_qr", true}})},
        {"quote_parties_a4", "عرض سعر بالمورد والعميل A4", P::a4, L::standard, "quote",
         obj({{"meta_style", "strip"}, {"show_seller_box", true}, {"show_terms", true}, {"show_signature", true},
              {"show_qr", false}})},
        {"quote_letterhead_a4", "عرض سعر على ورق مطبوع الرأس A4", P::a4, L::standard, "quote",
         obj({{"header_mode", "none"}, {"footer_mode", "none"}, {"meta_style", "strip"}, {"show_seller_box", false},
              {"show_terms", true}, {"show_signature", true}, {"show_qr", false}})},
    };
    return presets;
}

// Compares keys exactly, letter case included. The pointer refers to the static table, so the
// caller does not own it and may keep it.
const LayoutPreset* findLayoutPreset(std::string_view key) {
    if (key.empty()) return nullptr;
    // The loop variable has to be a reference: the address of a copy would be dead once the loop
    // moved on.
    for (const LayoutPreset& p : layoutPresets())
        if (p.key == key) return &p;
    return nullptr;
}

// Selects by the preset's own kind and keeps table order. A kind without presets, such as "label",
// gives an empty list, and the pointers stay valid after the list itself is gone.
std::vector<const LayoutPreset*> layoutPresetsForKind(std::string_view kind) {
    std::vector<const LayoutPreset*> out;
    for (const LayoutPreset& p : layoutPresets())
        if (p.kind == kind) out.push_back(&p);
    return out;
}

// Lays the preset over the current options without resetting them, so options it does not name
// keep their values. For example, slim_80 turns show_line_no off, and applying tax_80 afterwards
// leaves it off, since tax_80 only names show_qr and show_tax_number. The template's kind is
// neither checked nor changed; layoutPresetsForKind is the way to offer only fitting presets.
void applyLayoutPreset(const LayoutPreset& preset, PrintTemplate& t) {
    t.paper = preset.paper;
    t.setOption("design", preset.key);
    t.setOption("layout", std::string(designLayoutName(preset.layout)));
    // No preset overrides "design" or "layout", so the two values just written survive this loop.
    for (const auto& [k, v] : preset.overrides.items()) t.setOption(k, v);
}

// Built once like the layout table. applyPaperPreset finds an entry by its exact name, so the name
// serves as key as well as title.
const std::vector<PaperPreset>& paperPresets() {
    // Sizes are inches rounded to whole millimetres: 9.5 in is 241.3 mm, stored as 241, and 5.5 in
    // is 139.7 mm, stored as 140. paperPresetName allows for this rounding.
    static const std::vector<PaperPreset> presets = {
        {"نقطية طويلة — ٩٫٥ × ١١ بوصة", 241, 279},
        {"نقطية قصيرة — ٩٫٥ × ٥٫٥ بوصة", 241, 140},
        {"نقطية متوسطة — ٩٫٥ × ٧ بوصة", 241, 178},
        {"نقطية ضيّقة — ٨ × ١٢ بوصة", 203, 305},
        {"نقطية ضيّقة قصيرة — ٨ × ٦ بوصة", 203, 152},
        {"Letter — ٨٫٥ × ١١ بوصة", 216, 279},
        {"A4 — ٢١٠ × ٢٩٧ مم", 210, 297},
        {"نصف A4 — ٢١٠ × ١٤٨ مم", 210, 148},
    };
    return presets;
}

// Goes from sizes back to a name, the reverse of applyPaperPreset, so sizes typed by hand are
// recognised too. Width and height are compared in that order; A4 turned to 297 × 210 matches
// nothing.
std::optional<std::string> paperPresetName(const PrintTemplate& t) {
    // Straight from the options: an absent size is 0 here, not the 210 × 297 it prints at.
    const double w = t.hasOption("paper_w_mm") ? t.getOptionNumber("paper_w_mm") : 0.0;
    const double h = t.hasOption("paper_h_mm") ? t.getOptionNumber("paper_h_mm") : 0.0;
    // The tolerance of 0.51 admits a difference of exactly half a millimetre under the strict
    // comparison. A typed 241.3 × 279.4 is off by 0.3 and 0.4 and finds the 241 × 279 entry. Any
    // two entries differ by several millimetres on at least one side, so no size can match two;
    // keep that distance when adding one.
    for (const PaperPreset& p : paperPresets())
        if (std::fabs(p.width - w) < 0.51 && std::fabs(p.height - h) < 0.51) return p.name;
    return std::nullopt;
}

// Changes just the two size options: t.paper stays as it was, so choosing the custom paper is left
// to the caller.
bool applyPaperPreset(std::string_view name, PrintTemplate& t) {
    for (const PaperPreset& p : paperPresets()) {
        // Both sizes are written only after a match, so an unknown name cannot leave one side
        // changed.
        if (p.name != name) continue;
        t.setOption("paper_w_mm", p.width);
        t.setOption("paper_h_mm", p.height);
        return true;
    }
    return false;
}

// Kinds are sorted as in defaultTemplateOptions: "label" and "quote" are special, and any other
// text gets the invoice styles. The list is returned by value, so a caller that keeps a reference
// to one style must keep the list as well.
std::vector<StylePreset> stylePresetsForKind(std::string_view kind) {
    if (kind == "label") return {};
    if (kind == "quote")
        return {
            {"quote_formal", "رسميّ", "مؤطَّرٌ بشروطٍ وتوقيع — للمناقصات والجهات",
             obj({{"table_style", "boxed"}, {"row_padding", "normal"}, {"header_align", "center"}, {"logo_scale", 1.4},
                  {"page_margin_mm", 12.0}, {"show_terms", true}, {"show_signature", true},
                  {"show_amount_words", true}, {"show_qr", false}})},
            {"quote_simple", "مختصر", "صفحةٌ واحدة بأسعارٍ وحدها — للردّ السريع على الاستفسار",
             obj({{"table_style", "rows"}, {"row_padding", "compact"}, {"header_align", "start"}, {"logo_scale", 0.9},
                  {"page_margin_mm", 8.0}, {"header_scale", 0.95}, {"show_terms", false}, {"show_signature", false},
                  {"show_amount_words", false}, {"show_qr", false}, {"show_item_description", false}})},
        };
    // Styles need not name the same options, because applyStylePreset resets to the defaults
    // first. Going from "compact" to "classic" does not carry over the totals_scale of 0.9,
    // although "classic" never mentions it. The header, table and totals scales used here lie
    // within 0.6 to 2.0, so templateScaleOption returns them unclamped.
    return {
        {"classic", "كلاسيكي", "شبكةٌ كاملة وحدودٌ واضحة — الشكل الذي يتوقّعه المحاسب",
         obj({{"table_style", "grid"}, {"zebra_rows", false}, {"table_header_bg", ""}, {"row_padding", "normal"},
              {"header_align", "start"}, {"logo_scale", 1.0}, {"page_margin_mm", 8.0}, {"header_scale", 1.0},
              {"table_scale", 1.0}, {"show_line_no", true}, {"show_item_code", true}, {"show_qty", true},
              {"show_unit", true}, {"show_signature", true}, {"show_amount_words", true}})},
        {"compact", "مضغوط", "لفواتير الجملة الطويلة — يسع أكبر عددٍ من الأسطر في الورقة",
         obj({{"table_style", "rows"}, {"zebra_rows", true}, {"table_header_bg", ""}, {"row_padding", "compact"},
              {"header_align", "start"}, {"logo_scale", 0.7}, {"page_margin_mm", 5.0}, {"header_scale", 0.85},
              {"table_scale", 0.82}, {"totals_scale", 0.9}, {"show_qty", true}, {"show_logo", false},
              {"show_item_description", false}, {"show_line_notes", false}, {"show_amount_words", false},
              {"show_signature", false}, {"show_terms", false}})},
        {"colorful", "ملوّن", "رأسُ جدولٍ ملوّن وأسطرٌ متناوبة — للبيع المباشر",
         obj({{"table_style", "rows"}, {"zebra_rows", true}, {"table_header_bg", "1E88E5"}, {"row_padding", "normal"},
              {"header_align", "start"}, {"logo_scale", 1.1}, {"page_margin_mm", 8.0}, {"header_scale", 1.05},
              {"show_qty", true}, {"show_logo", true}, {"show_qr", true}, {"show_signature", false}})},
        {"big_logo", "بشعار كبير", "الشعار فوق الاسم وسطاً — للعروض والمراسلات الرسمية",
         obj({{"table_style", "minimal"}, {"zebra_rows", false}, {"table_header_bg", ""}, {"row_padding", "normal"},
              {"header_align", "center"}, {"logo_scale", 1.6}, {"page_margin_mm", 10.0}, {"header_scale", 1.15},
              {"table_scale", 0.95}, {"show_qty", true}, {"show_logo", true}, {"show_company_address", true},
              {"show_signature", true}})},
        {"boxed", "رسميّ مؤطَّر", "كلُّ كتلةٍ في إطارها — يقرؤه المدقّق والجهات الحكومية",
         obj({{"table_style", "boxed"}, {"zebra_rows", false}, {"table_header_bg", "EEEEEE"}, {"row_padding", "normal"},
              {"header_align", "start"}, {"logo_scale", 1.0}, {"page_margin_mm", 10.0}, {"show_qty", true},
              {"show_customer_block", true}, {"show_customer_vat", true}, {"show_tax_number", true},
              {"show_signature", true}, {"show_amount_words", true}, {"show_terms", true}})},
        {"airy", "بسيط بلا حدود", "بياضٌ وفراغ وخطٌّ واحد تحت الرأس — للقطع الغالية القليلة",
         obj({{"table_style", "minimal"}, {"zebra_rows", false}, {"table_header_bg", ""}, {"row_padding", "normal"},
              {"header_align", "center"}, {"logo_scale", 1.2}, {"page_margin_mm", 12.0}, {"header_scale", 1.05},
              {"table_scale", 1.0}, {"show_line_no", false}, {"show_item_code", false}, {"show_qty", true},
              {"show_signature", true}})},
    };
}

namespace {

// Options holding what a user typed or picked for the company, which a style must not wipe. An
// option of that sort added later has to be listed here, or the next style change returns it to
// its default. A style that set one of these keys would lose to the template's own value; no
// present style does.
constexpr std::string_view kContentKeys[] = {
    "logo_path",    "header_text",  "footer_text",  "terms_text",   "bank_text",
    "custom_text",  "watermark",    "title_override", "accent_color", "font_family",
    "sub_heading1", "sub_heading2", "sub_heading3", "sub_heading4", "sub_heading5"};

// What a sheet of paper and its printer were calibrated to; a style never takes it away.
bool isCalibrationKey(std::string_view key) {
    // The prefix test covers overlay options added later without a change here. free_design is
    // left out on purpose of the rule: the design itself is kept, but the switch that prints it is
    // not.
    return key == "paper_w_mm" || key == "paper_h_mm" || key == "dot_matrix" || key == "pre_printed" ||
           key == "free_layout" || key.starts_with("ovl_");
}

}  // namespace

// Rebuilds the options in three layers: the kind's defaults, then the style, then the values set
// aside. Applying "colorful" to a template with accent_color "4A4A4A" and table_scale 0.82 keeps
// the colour, drops the 0.82 and sets table_header_bg to "1E88E5". "design" and "layout" are not
// set aside, so a layout preset chosen earlier does not survive.
void applyStylePreset(const StylePreset& style, PrintTemplate& t) {
    // Collected into a separate object because the option map is replaced as a whole further down.
    TemplateOptions kept = TemplateOptions::object();
    // The option map is a public field and could hold something other than an object; then nothing
    // is kept and the template restarts from defaults and style.
    if (t.options.is_object()) {
        for (const auto& [k, v] : t.options.items()) {
            bool content = false;
            for (std::string_view c : kContentKeys) content = content || c == k;
            if (content || isCalibrationKey(k)) kept[k] = v;
        }
    }
    t.options = defaultTemplateOptions(t.kind);
    for (const auto& [k, v] : style.overrides.items()) t.options[k] = v;
    // Laid last so that the user's values win over both lower layers. This also brings back kept
    // keys that the defaults do not contain.
    for (const auto& [k, v] : kept.items()) t.options[k] = v;
    // The free-form design is kept for later, but the style is what prints now.
    if (t.hasOption("free_layout")) t.setOption("free_design", false);
}

// Runs each time a row is read, so the stored row keeps its older key until the template is saved.
// A second call on the same template returns false, because no successor key is itself an older
// key. The preset also replaces the paper: "band_thermal" becomes tax_80 on thermal80.
bool upgradeTemplateDesign(PrintTemplate& t) {
    // Several older keys may share a successor, as three do with seller_buyer_a4. Each successor
    // has to exist in layoutPresets, where it is looked up by key.
    static const std::pair<std::string_view, std::string_view> legacy[] = {
        {"band_seller_buyer", "seller_buyer_a4"}, {"band_simplified", "tax_columns_a4"},
        {"band_bilingual", "bilingual_parties_a4"}, {"band_classic", "classic"},
        {"band_classic_tax", "columnize_taxes"},  {"band_payments", "seller_buyer_a4"},
        {"band_credit_note", "seller_buyer_a4"},  {"band_thermal", "tax_80"},
        {"band_quote", "quote_parties_a4"}};
    // Held as its own string, since applying the preset overwrites the "design" option. An absent
    // design reads as empty text, which equals no older key.
    const std::string design = t.getOptionText("design");
    for (const auto& [old, successor] : legacy) {
        if (design != old) continue;
        // A successor not found in the table would leave the template unchanged, yet the result
        // would still be true: it reports the older key, not the change.
        if (const LayoutPreset* p = findLayoutPreset(successor)) applyLayoutPreset(*p, t);
        return true;
    }
    return false;
}

}  // namespace tesvar
