/*
 * Turns papers, layouts and document kinds into their stored names and back, and gives templates
 * their default options and typed access to them. A new template starts from the defaults of its
 * kind, and the given options then replace them key by key. The getters share one lookup and,
 * except for a stored boolean, one loose conversion, so an option may be stored as a number, a
 * flag or text and still be read. The layout and scale rules at the end build on those getters.
 */
#include "printing/templates/print_template.h"

#include <algorithm>
#include <cmath>

#include "core/format/loose_value.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

// Indexed by the enum's integer value, so the order must match PaperSize: "thermal80" at index 2
// is parsed as the paper with value 2. A new paper also needs a higher loop bound in
// parsePaperSize.
constexpr std::string_view kPaperNames[] = {"a4", "a5", "thermal80", "thermal58", "label", "custom"};
// The same rule ties these eight names to DesignLayout and to the bound in parseDesignLayout. The
// names are what templates store, so renaming one makes stored templates unreadable to the parser.
constexpr std::string_view kLayoutNames[] = {"standard", "elegant", "detailed", "columnizedTax",
                                             "compact",  "bilingual", "slim",   "receipt"};

// A stored option as the loose converters take it. Arrays and objects have no meaning as an option: their
// text is their JSON form, which reads as no number and no flag.
LooseValue looseOption(const nlohmann::ordered_json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return {};
        case nlohmann::json::value_t::boolean: return LooseValue(v.get<bool>());
        case nlohmann::json::value_t::number_integer: return LooseValue(v.get<std::int64_t>());
        // The JSON parser stores non-negative whole numbers as unsigned, so this is the usual case
        // for a number read from text.
        case nlohmann::json::value_t::number_unsigned: {
            const auto u = v.get<std::uint64_t>();
            // Above the signed range the value becomes a double, with some loss of precision,
            // because a cast would turn it negative: 9223372036854775808 would come out as the
            // lowest 64-bit integer.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return LooseValue(static_cast<double>(u));
            return LooseValue(static_cast<std::int64_t>(u));
        }
        case nlohmann::json::value_t::number_float: return LooseValue(v.get<double>());
        case nlohmann::json::value_t::string: return LooseValue(v.get<std::string>());
        default: return LooseValue(v.dump());
    }
}

// A stored null counts as absent, so the getters answer with their fallback. The pointer leads
// into the options themselves and must not be kept across a change to them.
const nlohmann::ordered_json* findOption(const TemplateOptions& options, std::string_view key) {
    if (!options.is_object()) return nullptr;
    auto it = options.find(std::string(key));
    if (it == options.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

std::string_view paperSizeName(PaperSize paper) { return kPaperNames[static_cast<int>(paper)]; }

// The match is exact, including case: "a4" is found, "A4" gives nothing.
std::optional<PaperSize> parsePaperSize(std::string_view name) {
    for (int i = 0; i < 6; ++i)
        if (kPaperNames[i] == name) return static_cast<PaperSize>(i);
    return std::nullopt;
}

PaperFamily paperFamily(PaperSize paper) {
    switch (paper) {
        case PaperSize::thermal80:
        case PaperSize::thermal58: return PaperFamily::thermal;
        case PaperSize::label: return PaperFamily::label;
        // A4, A5 and custom land here, as would a new paper without its own case. Keep this in
        // step with familyPapers, which lists the same grouping the other way round.
        default: return PaperFamily::page;
    }
}

std::vector<PaperSize> familyPapers(PaperFamily family) {
    switch (family) {
        case PaperFamily::thermal: return {PaperSize::thermal80, PaperSize::thermal58};
        case PaperFamily::label: return {PaperSize::label};
        case PaperFamily::page: break;
    }
    // Stands after the switch so that the function returns a list even for a value outside the
    // enum.
    return {PaperSize::a4, PaperSize::a5, PaperSize::custom};
}

bool isThermalPaper(PaperSize paper) { return paperFamily(paper) == PaperFamily::thermal; }

std::string_view designLayoutName(DesignLayout layout) { return kLayoutNames[static_cast<int>(layout)]; }

std::optional<DesignLayout> parseDesignLayout(std::string_view name) {
    for (int i = 0; i < 8; ++i)
        if (kLayoutNames[i] == name) return static_cast<DesignLayout>(i);
    return std::nullopt;
}

// Only "label" and "quote" are told apart; any other kind gets the invoice set. Labels return
// early with their own short set, so a page option such as "layout" is absent from them and reads
// as the caller's fallback.
TemplateOptions defaultTemplateOptions(std::string_view kind) {
    TemplateOptions o = TemplateOptions::object();
    if (kind == "label") {
        o["label_width_mm"] = 50.0;
        o["label_height_mm"] = 30.0;
        o["label_columns"] = 3;
        o["font_scale"] = 1.0;
        o["show_company"] = false;
        o["show_name"] = true;
        o["show_code"] = true;
        o["show_price"] = true;
        o["show_price_with_tax"] = true;
        o["show_barcode"] = true;
        o["show_unit"] = false;
        o["show_invoice_no"] = false;
        o["barcode_type"] = "code128";
        o["border"] = true;
        o["custom_text"] = "";
        return o;
    }
    // Sets what differs between the two page kinds: a quote shows terms and signatures, and leaves
    // out the QR code, warehouse, payments, sale type, paid amount and balance.
    const bool q = kind == "quote";
    o["design"] = q ? "quote_a4" : "tax_a4";
    o["layout"] = "standard";
    o["header_mode"] = "company";
    o["header_right"] = "";
    o["header_left"] = "";
    o["letterhead_top_mm"] = 35.0;
    o["footer_mode"] = "show";
    o["letterhead_footer"] = false;
    o["letterhead_bottom_mm"] = 20.0;
    o["show_company_name"] = true;
    o["show_doc_title"] = true;
    o["show_company_cr"] = true;
    o["show_logo"] = true;
    o["logo_path"] = "";
    o["show_company_address"] = true;
    o["show_tax_number"] = true;
    o["header_text"] = "";
    for (int i = 1; i <= 5; ++i) o["sub_heading" + std::to_string(i)] = "";
    o["price_before_tax"] = false;
    o["bilingual"] = false;
    o["title_override"] = "";
    o["accent_color"] = "1F3A5F";
    o["font_scale"] = 1.0;
    o["font_family"] = "";
    o["header_scale"] = 1.0;
    o["table_scale"] = 1.0;
    o["totals_scale"] = 1.0;
    o["block_order"] = "header,meta,table,totals,words,notes,warranty,terms,bank,qr,signatures,footer";
    o["logo_scale"] = 1.0;
    o["header_align"] = "start";
    o["page_margin_mm"] = 6.0;
    o["table_style"] = "grid";
    o["table_header_bg"] = "";
    o["row_padding"] = "normal";
    o["thermal_lines"] = "stacked";
    o["print_width"] = "auto";
    o["meta_style"] = "strip";
    o["show_seller_box"] = true;
    o["show_doc_no"] = true;
    o["show_doc_date"] = true;
    o["show_doc_time"] = true;
    o["show_ref_doc"] = true;
    o["show_partner_name"] = true;
    o["show_partner_cr"] = true;
    o["show_partner_mobile"] = true;
    o["show_customer_block"] = true;
    o["show_customer_vat"] = true;
    o["show_customer_address"] = true;
    o["show_warehouse"] = !q;
    o["show_salesman"] = false;
    o["show_line_no"] = true;
    o["show_item_code"] = true;
    o["show_item_description"] = false;
    o["show_unit"] = true;
    o["show_qty"] = true;
    o["show_price"] = true;
    o["show_discount"] = true;
    o["show_tax_col"] = true;
    o["show_line_total"] = true;
    o["show_net_col"] = false;
    o["show_tax_rate"] = false;
    o["show_price_incl"] = false;
    o["show_doc_note"] = true;
    o["show_serials"] = true;
    o["show_warranty"] = true;
    o["show_line_notes"] = true;
    o["zebra_rows"] = true;
    o["show_payment_method"] = !q;
    o["show_payments"] = !q;
    o["show_sale_type"] = !q;
    o["show_prev_balance"] = false;
    o["show_discount_row"] = true;
    o["show_tax_row"] = true;
    o["show_paid"] = !q;
    o["show_balance"] = !q;
    o["show_amount_words"] = true;
    o["show_qr"] = !q;
    o["qr_position"] = "beside";
    o["show_terms"] = q;
    // The quote's text names 15 days in words and validity_days holds 15 as a number. The two are
    // separate values, so a change to one needs the same change to the other.
    o["terms_text"] = q ? "العرض ساري المفعول لمدة 15 يوماً من تاريخه. الأسعار شاملة ضريبة القيمة المضافة." : "";
    o["validity_days"] = q ? 15 : 0;
    o["show_signature"] = q;
    o["signature_left"] = "توقيع المستلم";
    o["signature_right"] = "توقيع المفوّض";
    o["footer_text"] = "شكراً لتعاملكم معنا";
    o["show_bank"] = false;
    o["bank_text"] = "";
    o["watermark"] = "";
    o["copies_label"] = "";
    return o;
}

std::string templateKindTitle(std::string_view kind) {
    if (kind == "quote") return "عرض سعر / طلب";
    if (kind == "label") return "ملصق باركود";
    return "فاتورة";
}

// Both order kinds share the quote templates; every other document kind, known or not, prints with
// an invoice template.
std::string templateKindForDocument(std::string_view documentKind) {
    return documentKind == "quote" || documentKind == "sale_order" || documentKind == "purchase_order" ? "quote"
                                                                                                        : "invoice";
}

std::string PrintTemplate::getOptionText(std::string_view key, std::string_view fallback) const {
    const auto* v = findOption(options, key);
    if (!v) return std::string(fallback);
    std::string text = looseOption(*v).toText();
    // Stored empty text also gives the fallback, so a default such as "font_family", stored as "",
    // behaves here like an absent option.
    return text.empty() ? std::string(fallback) : text;
}

// The fallback serves only an absent or null option. Stored text that is no number reads as 0:
// "abc" with a fallback of 1 gives 0.
double PrintTemplate::getOptionNumber(std::string_view key, double fallback) const {
    const auto* v = findOption(options, key);
    if (!v) return fallback;
    const double d = toDoubleOrZero(looseOption(*v));
    // Infinity and NaN become 0, so callers can calculate with the result without testing it.
    return std::isfinite(d) ? d : 0.0;
}

std::int64_t PrintTemplate::getOptionInt(std::string_view key, std::int64_t fallback) const {
    const auto* v = findOption(options, key);
    if (!v) return fallback;
    return toIntOrZero(looseOption(*v));
}

// Besides a real boolean, only "1" and "true" in any letter case are on. Other stored values are
// off whatever the fallback: "TRUE" is on, "yes" and an empty text are off.
bool PrintTemplate::getOptionBool(std::string_view key, bool fallback) const {
    const auto* v = findOption(options, key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    const std::string text = looseOption(*v).toText();
    if (text == "1") return true;
    if (text.size() != 4) return false;
    std::string lower;
    for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "true";
}

// Unlike the getters, this counts a stored null as present. Seeding that tests with it leaves such
// a key alone, while reading the key still gives the fallback.
bool PrintTemplate::hasOption(std::string_view key) const {
    return options.is_object() && options.contains(std::string(key));
}

void PrintTemplate::setOption(std::string_view key, nlohmann::ordered_json value) {
    // Anything but an object is replaced by an empty one first, since keyed access on an array or
    // a plain value would throw. What it held is dropped.
    if (!options.is_object()) options = TemplateOptions::object();
    options[std::string(key)] = std::move(value);
}

// Once removed, the option reads as the caller's fallback, not as the default of the template's
// kind. Removing an absent key does nothing.
void PrintTemplate::removeOption(std::string_view key) {
    if (options.is_object()) options.erase(std::string(key));
}

PrintTemplate makePrintTemplate(std::string name, std::string kind, PaperSize paper, bool isDefault,
                                const TemplateOptions& given) {
    PrintTemplate t;
    t.name = std::move(name);
    t.kind = std::move(kind);
    t.paper = paper;
    t.is_default = isDefault;
    // Reads the kind from the template because the parameter has been moved from by now.
    t.options = defaultTemplateOptions(t.kind);
    // Given values replace whole entries and unknown keys are kept: {"font_scale": 1.2} changes
    // that scale and leaves the other defaults. A given null replaces the default too and then
    // reads as absent.
    if (given.is_object())
        for (const auto& [k, v] : given.items()) t.options[k] = v;
    return t;
}

// The name and the is_default flag are copied as well, so a caller that stores the copy beside its
// source has to set them itself.
PrintTemplate copyPrintTemplate(const PrintTemplate& source) {
    PrintTemplate copy = source;  // the json map is a value: the copy owns its own map
    return copy;
}

// Neither flag is among the defaults, so a template counts as custom only after one has been set.
bool isCustomLayoutTemplate(const PrintTemplate& t) {
    return t.getOptionBool("pre_printed") || t.getOptionBool("free_design");
}

// Free design on a thermal roll is custom but not positioned, while pre_printed counts on any
// paper.
bool isPositionedLayout(const PrintTemplate& t) {
    return t.getOptionBool("pre_printed") || (t.getOptionBool("free_design") && !isThermalPaper(t.paper));
}

// An absent scale is 1.0. Text that is no number reads as 0 and is raised to the minimum. The
// stored value itself stays unchanged.
double templateScaleOption(const PrintTemplate& t, std::string_view key) {
    const double value = t.getOptionNumber(key, 1.0);
    return std::clamp(value, kMinTemplateScale, kMaxTemplateScale);
}

}  // namespace tesvar
