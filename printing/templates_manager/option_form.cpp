/*
 * Builds the option forms as flat lists of rows from the current state of a template, and holds
 * the small rules for reading and storing the values behind those rows. The two form builders
 * share the free-design rows, and the document form adds the long block layout when neither free
 * design nor pre-printed paper is on. Building reads the template without changing it, so a change
 * to an option that decides which rows appear takes effect when the list is built again. Changes
 * to the template go through moveBlock and storeOptionText, which write the same option keys that
 * the rows carry.
 */
#include "printing/templates_manager/option_form.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/format/numbers.h"
#include "printing/blocks/block_support.h"
#include "printing/freeform/free_design.h"
#include "printing/freeform/free_render.h"
#include "printing/freeform/page_spec.h"
#include "printing/layout/document_layout.h"

namespace tesvar {

namespace {

using Choices = std::vector<std::pair<std::string, std::string>>;

// The base of the row helpers below: it sets kind, caption and key, and the other fields keep the
// defaults of OptionRow. A row built without a key is bound to no stored option.
OptionRow row(OptionRowKind kind, std::string caption, std::string key = {}) {
    OptionRow r;
    r.kind = kind;
    r.caption = std::move(caption);
    r.key = std::move(key);
    return r;
}
OptionRow check(std::string caption, std::string key) { return row(OptionRowKind::check, std::move(caption), std::move(key)); }
OptionRow number(std::string caption, std::string key) { return row(OptionRowKind::number, std::move(caption), std::move(key)); }
OptionRow scale(std::string caption, std::string key) { return row(OptionRowKind::scale, std::move(caption), std::move(key)); }
OptionRow heading(std::string caption) { return row(OptionRowKind::heading, std::move(caption)); }
OptionRow hint(std::string caption, bool indented = false) {
    OptionRow r = row(OptionRowKind::hint, std::move(caption));
    r.indented = indented;
    return r;
}
OptionRow text(std::string caption, std::string key, int lines = 1) {
    OptionRow r = row(OptionRowKind::text, std::move(caption), std::move(key));
    r.lines = lines;
    return r;
}
// The order of the choices matters: shownChoice falls back to the first one when the stored value
// matches none, so the first entry must be the one that suits an unknown value.
OptionRow choice(std::string caption, std::string key, Choices choices) {
    OptionRow r = row(OptionRowKind::choice, std::move(caption), std::move(key));
    r.choices = std::move(choices);
    return r;
}
// The range travels with the row, in the unit of the option itself; sliderStepCount and
// sliderValue take the same two limits.
OptionRow slider(std::string caption, std::string key, double minimum, double maximum) {
    OptionRow r = row(OptionRowKind::slider, std::move(caption), std::move(key));
    r.minimum = minimum;
    r.maximum = maximum;
    return r;
}

// Searched from the top by blockTitle. The keys must match the names used in block_order,
// otherwise the list shows the bare key in place of a title.
const std::pair<const char*, const char*> kBlockTitles[] = {
    {"header", "الترويسة"},       {"meta", "بيانات المستند والجهة"}, {"table", "جدول الأصناف"},
    {"totals", "الإجماليات"},     {"words", "المبلغ كتابةً"},        {"notes", "ملاحظة الفاتورة"},
    {"warranty", "شروط الضمان"},  {"terms", "الشروط والأحكام"},      {"bank", "بيانات التحويل"},
    {"qr", "رمز الفاتورة"},       {"signatures", "التواقيع"},        {"footer", "عبارة الذيل"},
};

// The column width rows: caption, key and the flag that shows the column (none: always shown).
struct WidthRow {
    const char* caption;
    const char* key;
    const char* shownBy;
};
// Each flag named here also has its own check row in the item columns section, so ticking a column
// there brings its width row into the next build. The item name has no flag and therefore always
// has a width row.
const WidthRow kWidthRows[] = {
    {"رقم السطر", "col_w_no", "show_line_no"},
    {"رمز الصنف", "col_w_code", "show_item_code"},
    {"اسم الصنف", "col_w_name", nullptr},
    {"الكمية", "col_w_qty", "show_qty"},
    {"الوحدة", "col_w_unit", "show_unit"},
    {"السعر", "col_w_price", "show_price"},
    {"السعر شامل الضريبة", "col_w_price_incl", "show_price_incl"},
    {"الخصم", "col_w_disc", "show_discount"},
    {"المبلغ الخاضع للضريبة", "col_w_base", "show_net_col"},
    {"نسبة الضريبة", "col_w_rate", "show_tax_rate"},
    {"الضريبة", "col_w_tax", "show_tax_col"},
    {"إجمالي السطر", "col_w_total", "show_line_total"},
};

// Appends the sections of the ready layout to rows in the order they appear on screen. The paper,
// header_mode, footer_mode, meta_style, the column flags and letterhead_footer decide which rows
// are left out; the stored value behind an omitted row is not touched.
void appendBlockLayout(std::vector<OptionRow>& rows, const PrintTemplate& t) {
    const bool thermal = isThermalPaper(t.paper);
    const bool page = !thermal;
    // Compared below with "text" and "none" alone, so any other value is treated as the company
    // header. That agrees with shownChoice, which shows "company", the first choice, for an
    // unknown value.
    const std::string headerMode = t.getOptionText("header_mode");
    const std::string footerMode = t.getOptionText("footer_mode");
    const std::string metaStyle = t.getOptionText("meta_style", "strip");

    rows.push_back(heading("الترويسة"));
    rows.push_back(choice("مصدر الترويسة", "header_mode",
                          {{"company", "من بيانات المنشأة في الإعدادات"},
                           {"text", "نصوص أكتبها — عربي يميناً وإنجليزي يساراً"},
                           {"none", "بلا ترويسة — ورق مطبوع الرأس"}}));
    if (headerMode == "text") {
        rows.push_back(hint("السطرُ الأوّلُ من كلٍّ يُطبع بخطٍّ أكبر — اكتب فيه الاسم، وتحته النشاطَ والسجلَّ والرقمَ الضريبيَّ والهاتفَ سطراً سطراً."));
        rows.push_back(text("الترويسة يميناً (عربي)", "header_right", 5));
        rows.push_back(text("الترويسة يساراً (English)", "header_left", 5));
    }
    // A separate test, not an else of the one above: "text" mode gets its two text boxes and then
    // also the name and logo checks from the else branch. Under "none" the slider for the space of
    // the printed letterhead takes the place of those checks.
    if (headerMode == "none") {
        rows.push_back(hint("يُطبع العنوانُ وحده («فاتورة ضريبية» أو «مرتجع») ويُترك فوقه فراغٌ بقدر رأس الورقة المطبوع — وفي أعلى كلّ صفحةٍ من الفاتورة الطويلة."));
        rows.push_back(slider("مساحة الرأس المطبوع (مم)", "letterhead_top_mm", 0, 120));
    } else {
        rows.push_back(check("اسم المنشأة", "show_company_name"));
        rows.push_back(check("إظهار شعار الفاتورة", "show_logo"));
    }
    rows.push_back(check("عنوان المستند (فاتورة ضريبية / مشتريات / مرتجع)", "show_doc_title"));
    rows.push_back(row(OptionRowKind::logo, "شعار الفاتورة", "logo_path"));
    rows.push_back(check("إظهار الرقم الضريبي", "show_tax_number"));
    rows.push_back(check("إظهار عنوان المنشأة", "show_company_address"));
    rows.push_back(check("السجل التجاري للمنشأة (في خانة البائع)", "show_company_cr"));
    rows.push_back(text("عنوان بديل للمستند", "title_override"));
    rows.push_back(hint("العنوانُ البديلُ لفاتورة المبيعات وعرض السعر وطلب البيع وحدها — والمشترياتُ والمرتجعاتُ تُطبع بعناوينها."));
    rows.push_back(text("عنوان الصفحة", "header_text"));
    // Gives the five keys sub_heading1 to sub_heading5; the number in the caption and in the key
    // is the same.
    for (int i = 1; i <= 5; ++i)
        rows.push_back(text("العنوان السطر " + std::to_string(i), "sub_heading" + std::to_string(i)));
    rows.push_back(text("وسم النسخة (أصل / صورة)", "copies_label"));
    rows.push_back(scale("حجم الخط (نسبة)", "font_scale"));
    rows.push_back(row(OptionRowKind::accentColour, "لون القالب", "accent_color"));

    rows.push_back(heading("الخطوط"));
    rows.push_back(row(OptionRowKind::fontPicker, "الخط", "font_family"));
    rows.push_back(scale("مقياس الترويسة", "header_scale"));
    rows.push_back(scale("مقياس الجدول", "table_scale"));
    rows.push_back(scale("مقياس الإجماليات", "totals_scale"));

    rows.push_back(heading("هيئة الترويسة"));
    rows.push_back(choice("محاذاة الترويسة", "header_align",
                          {{"start", "الشعار بجانب الاسم"}, {"center", "الشعار فوق الاسم — وسطاً"}}));
    rows.push_back(slider("قياس الشعار", "logo_scale", 0.5, 3));
    rows.push_back(slider("هامش الورقة (مم)", "page_margin_mm", 0, 25));

    rows.push_back(heading("هيئة الجدول"));
    rows.push_back(choice("نمط الحدود", "table_style",
                          {{"grid", "شبكة كاملة"}, {"rows", "أسطر أفقية"}, {"minimal", "مجرَّد"}, {"boxed", "مؤطَّر"}}));
    rows.push_back(choice("ارتفاع السطر", "row_padding", {{"compact", "مضغوط"}, {"normal", "عادي"}, {"roomy", "مريح"}}));
    // Receipt line style and effective print width concern thermal paper, so page papers skip
    // them.
    if (thermal) {
        rows.push_back(choice("أسطر الإيصال", "thermal_lines", {{"stacked", "الصنف فوق أرقامه"}, {"table", "جدول بأعمدة"}}));
        rows.push_back(choice("عرض الطباعة الفعلي", "print_width",
                              {{"auto", "تلقائي — 72 مم للـ80 و48 للـ58"},
                               {"80", "80 مم — الورقة كاملة"},
                               {"76", "76 مم"},
                               {"72", "72 مم"},
                               {"64", "64 مم"},
                               {"48", "48 مم"}}));
    }
    rows.push_back(text("لون رأس الجدول (HEX)", "table_header_bg"));

    rows.push_back(heading("ترتيب الكتل على الورقة"));
    // Has no caption because the heading above names it. The row carries the key alone; the order
    // is read from block_order and changed through moveBlock.
    rows.push_back(row(OptionRowKind::blockOrder, "", "block_order"));

    rows.push_back(heading("بيانات المستند"));
    if (page) {
        rows.push_back(choice("هيئة البيانات", "meta_style",
                              {{"strip", "شريط أفقي — العميل يميناً والبائع يساراً"}, {"columns", "عمودان"}}));
        // The seller box belongs to the strip layout, so choosing "columns" drops this check while
        // show_seller_box keeps its value.
        if (metaStyle == "strip") rows.push_back(check("خانة البائع بجانب العميل", "show_seller_box"));
    }
    rows.push_back(check("رقم المستند", "show_doc_no"));
    rows.push_back(check("التاريخ", "show_doc_date"));
    rows.push_back(check("الوقت", "show_doc_time"));
    rows.push_back(check("رقم الفاتورة الأصلية على المرتجع", "show_ref_doc"));

    rows.push_back(heading("بيانات الجهة"));
    rows.push_back(check("إظهار بيانات العميل", "show_customer_block"));
    rows.push_back(check("اسم العميل / المورد", "show_partner_name"));
    rows.push_back(check("السجل التجاري للعميل", "show_partner_cr"));
    rows.push_back(check("جوال العميل", "show_partner_mobile"));
    rows.push_back(check("إظهار الرقم الضريبي للعميل", "show_customer_vat"));
    rows.push_back(check("إظهار عنوان العميل", "show_customer_address"));
    rows.push_back(check("إظهار المستودع", "show_warehouse"));
    rows.push_back(check("إظهار المندوب", "show_salesman"));

    rows.push_back(heading("أعمدة جدول الأصناف"));
    // The order of this list is the order on screen. Not every entry is a column:
    // price_before_tax, bilingual and zebra_rows, for example, change how the table is shown.
    for (const auto& [caption, key] : std::initializer_list<std::pair<const char*, const char*>>{
             {"رقم السطر", "show_line_no"},
             {"رمز الصنف", "show_item_code"},
             {"الكمية", "show_qty"},
             {"الوحدة", "show_unit"},
             {"السعر", "show_price"},
             {"الخصم", "show_discount"},
             {"المبلغ الخاضع للضريبة", "show_net_col"},
             {"نسبة الضريبة", "show_tax_rate"},
             {"الضريبة", "show_tax_col"},
             {"عرض السعر قبل الضريبة", "price_before_tax"},
             {"السعر شامل الضريبة (عمود ثانٍ)", "show_price_incl"},
             {"عناوين ثنائية اللغة (عربي / English)", "bilingual"},
             {"إجمالي السطر", "show_line_total"},
             {"وصف المنتج تحت اسمه", "show_item_description"},
             {"ملاحظة السطر", "show_line_notes"},
             {"الضمان وشروطه", "show_warranty"},
             {"الأرقام التسلسلية", "show_serials"},
             {"تظليل الأسطر بالتناوب", "zebra_rows"}})
        rows.push_back(check(caption, key));

    rows.push_back(heading("عرض الأعمدة (نسبة)"));
    rows.push_back(hint("الرقمُ نسبةٌ لا مليمتر: عمودٌ بـ«٢» ضعفُ عمودٍ بـ«١». والصفرُ يعني العرضَ المعتاد."));
    // With show_price off, for instance, the row for col_w_price is missing, yet a width typed
    // earlier stays stored and shows again once the column is turned back on.
    for (const WidthRow& w : kWidthRows)
        if (!w.shownBy || t.getOptionBool(w.shownBy)) rows.push_back(number(w.caption, w.key));

    rows.push_back(heading("الإجماليات"));
    rows.push_back(check("سطر الضريبة", "show_tax_row"));

    rows.push_back(heading("الدفع"));
    rows.push_back(check("إظهار طريقة الدفع", "show_payment_method"));
    rows.push_back(check("تفصيل الدفعات (الدفع المتعدد)", "show_payments"));
    rows.push_back(check("إظهار نوع الفاتورة (فورية / آجلة)", "show_sale_type"));
    rows.push_back(check("إظهار الرصيد السابق للعميل", "show_prev_balance"));
    rows.push_back(check("المدفوع", "show_paid"));
    rows.push_back(check("المتبقي", "show_balance"));
    rows.push_back(check("تفقيط المبلغ", "show_amount_words"));

    rows.push_back(heading("الملاحظة"));
    rows.push_back(check("ملاحظة الفاتورة", "show_doc_note"));

    rows.push_back(heading("الذيل"));
    rows.push_back(check("رمز QR للفوترة الإلكترونية", "show_qr"));
    if (page) rows.push_back(choice("موضع الرمز", "qr_position", {{"beside", "بجانب الإجماليات"}, {"below", "وحده تحتها"}}));
    rows.push_back(check("الشروط والأحكام", "show_terms"));
    rows.push_back(text("نص الشروط", "terms_text", 5));
    // Only a quote has a period of validity, so other kinds do not get this row.
    if (t.kind == "quote") rows.push_back(number("مدة سريان العرض (يوم)", "validity_days"));
    rows.push_back(check("خانات التوقيع", "show_signature"));
    rows.push_back(text("توقيع يمين", "signature_right"));
    rows.push_back(text("توقيع يسار", "signature_left"));
    rows.push_back(check("بيانات التحويل البنكي", "show_bank"));
    rows.push_back(text("نص البيانات البنكية", "bank_text", 2));
    if (page) rows.push_back(choice("الذيل", "footer_mode", {{"show", "عبارة الذيل"}, {"none", "بلا ذيل — ورق مطبوع الذيل"}}));
    // Thermal paper has no footer_mode row, so its footer text must stay editable even if the
    // template still stores "none" from an earlier page paper.
    if (thermal || footerMode != "none") rows.push_back(text("عبارة الذيل", "footer_text"));
    if (page && footerMode != "none")
        rows.push_back(check("الورق مطبوع الذيل — تُترك مساحته أسفل كل صفحة", "letterhead_footer"));
    // The reserved space applies in two cases: no footer at all, or a footer text on paper whose
    // foot is already printed. On a page paper with "none" the slider shows whatever
    // letterhead_footer says; with "show" it waits for that flag.
    if (page && (footerMode == "none" || t.getOptionBool("letterhead_footer")))
        rows.push_back(slider("مساحة الذيل المطبوع (مم)", "letterhead_bottom_mm", 0, 120));
    rows.push_back(text("علامة مائية", "watermark"));
}

}  // namespace

// Used by both the document form and the label form. While free_design is off the result is just
// the heading and the switch, so the caller can go on with its ordinary rows.
std::vector<OptionRow> freeDesignRows(const PrintTemplate& t) {
    std::vector<OptionRow> rows;
    rows.push_back(heading("التصميم الحرّ"));
    rows.push_back(row(OptionRowKind::freeDesignSwitch, "صمّم الورقة بيدك — مربّعاتٌ وخطوطٌ وحقولٌ بمواضعها وخطوط كتابتها",
                       "free_design"));
    if (!t.getOptionBool("free_design")) return rows;
    rows.push_back(row(OptionRowKind::openFreeDesigner, "افتح المصمّم الحرّ"));
    // A stored design that cannot be read prints the ready design; the user sees why before printing.
    if (readTemplateFreeDesign(t).damaged)
        rows.push_back(row(OptionRowKind::warning, std::string(kDamagedFreeDesignMessage)));
    else if (isFreeDesignTooWide(t))
        rows.push_back(row(OptionRowKind::warning, "التصميمُ أعرضُ من هذه الورقة — افتح المصمّم واختر «تصميم جاهز لهذا المقاس»."));
    rows.push_back(hint("خياراتُ الترويسة والجدول والكتل لا تُطبع مع التصميم الحرّ — المقاسُ وخطُّ القالب يبقيان."));
    // While free design is on, templateOptionRows leaves out the block layout and with it the
    // usual font picker, so documents need this one to keep the font reachable. It uses the same
    // font_family key.
    if (t.kind != "label") rows.push_back(row(OptionRowKind::fontPicker, "الخط", "font_family"));
    return rows;
}

// Has three shapes after the common top part: free design on gives the free-design rows alone;
// free design off with pre_printed on gives the pre-printed section; both off gives that section
// followed by the block layout.
std::vector<OptionRow> templateOptionRows(const PrintTemplate& t) {
    std::vector<OptionRow> rows;
    const bool page = !isThermalPaper(t.paper);
    rows.push_back(row(OptionRowKind::nameBox, "اسم التصميم"));
    rows.push_back(row(OptionRowKind::designPreset, "التصميم", "design"));
    rows.push_back(hint("اختيار تصميم يضبط الورق وشكل الجدول والإجماليات معاً — وتبقى كل الخيارات أدناه قابلة للتعديل بعده.", true));
    rows.push_back(row(OptionRowKind::paperChoice, "حجم الورق"));
    // The preset and the two measurements apply to custom paper alone; the fixed sizes need no
    // typed width or height.
    if (t.paper == PaperSize::custom) {
        rows.push_back(row(OptionRowKind::paperPreset, "مقاس جاهز"));
        rows.push_back(number("عرض الورقة (مم)", "paper_w_mm"));
        rows.push_back(number("طول الورقة (مم)", "paper_h_mm"));
    }
    if (page) {
        rows.push_back(check("طابعة نقطية (إبرية)", "dot_matrix"));
        if (t.getOptionBool("dot_matrix"))
            rows.push_back(hint("الرماديُّ عند النقطيّة نقاطٌ متباعدة: يُبطئ الرأسَ ويستهلك الشريطَ ويخرج باهتاً. فيُحسم كلُّ شيءٍ إلى أسودَ وأبيض — خطوطٌ صريحةٌ ورأسُ جدولٍ بلا ظلّ. وورقُ ٩٫٥ بوصة فيه شريطا التغذية، فاترك هامشاً لا يقلّ عن ١٠ مم."));
    }
    rows.push_back(row(OptionRowKind::defaultFlag, "القالب الافتراضي لهذا النوع والحجم"));
    // The temporary vector lives until the loop ends, so moving the rows out of it is sound and
    // saves copying their strings and choices.
    for (OptionRow& r : freeDesignRows(t)) rows.push_back(std::move(r));
    const bool free = t.getOptionBool("free_design");
    // The section stays visible with pre_printed off, ahead of the block layout. Free design takes
    // precedence: when both flags are set, neither this section nor the block layout is added.
    if (!free) rows.push_back(row(OptionRowKind::prePrintedSection, ""));
    if (!free && !t.getOptionBool("pre_printed")) appendBlockLayout(rows, t);
    rows.push_back(row(OptionRowKind::gap, ""));
    return rows;
}

// The size rows come before the free-design test because a label needs its width, height and
// number per row in either mode. Font scale, the element checks, the fixed text and the barcode
// type belong to the ready label and disappear while free design is on.
std::vector<OptionRow> labelTemplateRows(const PrintTemplate& t) {
    std::vector<OptionRow> rows;
    rows.push_back(row(OptionRowKind::nameBox, "اسم القالب"));
    rows.push_back(row(OptionRowKind::defaultFlag, "القالب الافتراضي للملصقات"));
    rows.push_back(heading("المقاس"));
    rows.push_back(number("العرض (مم)", "label_width_mm"));
    rows.push_back(number("الارتفاع (مم)", "label_height_mm"));
    rows.push_back(number("عدد الملصقات في الصف", "label_columns"));
    for (OptionRow& r : freeDesignRows(t)) rows.push_back(std::move(r));
    if (!t.getOptionBool("free_design")) {
        rows.push_back(scale("حجم الخط (نسبة)", "font_scale"));
        rows.push_back(heading("العناصر"));
        rows.push_back(check("اسم المنشأة", "show_company"));
        rows.push_back(check("اسم المنتج", "show_name"));
        rows.push_back(check("رمز المنتج", "show_code"));
        rows.push_back(check("الوحدة", "show_unit"));
        rows.push_back(check("السعر", "show_price"));
        rows.push_back(check("السعر شامل الضريبة", "show_price_with_tax"));
        rows.push_back(check("رقم الفاتورة (عند الطباعة من فاتورة)", "show_invoice_no"));
        rows.push_back(check("الباركود", "show_barcode"));
        rows.push_back(check("إطار للملصق", "border"));
        rows.push_back(text("نص ثابت أسفل الملصق", "custom_text"));
        // Code 128 comes first, so it is what shownChoice gives for a stored type that is not in
        // the list.
        rows.push_back(choice("نوع الباركود", "barcode_type", {{"code128", "Code 128"}, {"ean13", "EAN-13"}}));
    }
    rows.push_back(row(OptionRowKind::gap, ""));
    return rows;
}

// Looks at the right edge of each element and stops at the first that is too far out. With a
// printed width of 72 mm, an edge at 72.5 still fits and one at 72.6 does not, so rounding in the
// positions raises no warning. A design without elements is not too wide.
bool isFreeDesignTooWide(const PrintTemplate& t) {
    const double width = designPrintWidthMm(t);
    const FreeDesign design = templateFreeDesign(t);
    return std::any_of(design.elements.begin(), design.elements.end(),
                       [&](const DesignElement& e) { return elementBoundsMm(e).right > width + 0.5; });
}

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// system font must remain at index 0, because fontChoiceIndex gives 0 for a name it does not find.
const std::vector<std::pair<std::string, std::string>>& fontChoices() {
    static const std::vector<std::pair<std::string, std::string>> choices{
        {"", "خطّ النظام الافتراضي"},
        {"Tahoma", "Tahoma — واضح ومتوفّر في ويندوز وماك"},
        {"Arial", "Arial"},
        {"Times New Roman", "Times New Roman — رسمي"},
        {"Courier New", "Courier New — ثابت العرض"},
    };
    return choices;
}

// The comparison is exact and case matters: "Tahoma" gives 1, "tahoma" gives 0. An index of 0 can
// therefore also mean a font typed by hand, so writing the choice at that index back would lose
// the typed name.
std::size_t fontChoiceIndex(const PrintTemplate& t) {
    const std::string family = t.getOptionText("font_family");
    const auto& choices = fontChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].first == family) return i;
    return 0;
}

// The values are six hex digits without a leading "#"; code that needs the sign has to add it.
const std::vector<std::string>& accentColorChoices() {
    static const std::vector<std::string> colours{"1F3A5F", "0F6F5C", "8C5A2B", "2C6E8F", "9C4B3C", "333333"};
    return colours;
}

// Returns a new string in both cases, so the result does not depend on the lifetime of key.
std::string blockTitle(std::string_view key) {
    for (const auto& [k, title] : kBlockTitles)
        if (key == k) return title;
    return std::string(key);
}

// Positions count in the list that parseBlockOrder returns, not in the raw stored text. The two
// blocks trade places and those between them stay: with header,meta,table, position 0 and step 2
// give table,meta,header. A step of 1 or -1 moves a block one place down or up.
bool moveBlock(PrintTemplate& t, int position, int step) {
    std::vector<std::string> order = parseBlockOrder(t.getOptionText("block_order"));
    const int target = position + step;
    // Both ends are tested while the values are still signed; a negative index cast to size_t
    // would become a huge number and the swap would reach outside the vector.
    if (position < 0 || position >= static_cast<int>(order.size()) || target < 0 ||
        target >= static_cast<int>(order.size()))
        return false;
    std::swap(order[static_cast<std::size_t>(position)], order[static_cast<std::size_t>(target)]);
    // The whole parsed order is written back, not just the exchanged pair, so any difference
    // between the stored text and its parsed form is settled here as well. A comma goes before
    // each key but the first.
    std::string joined;
    for (const std::string& key : order) joined += (joined.empty() ? "" : ",") + key;
    t.setOption("block_order", joined);
    return true;
}

// Aims at steps of half a unit: 0.5 to 3 gives 5 steps, and 0 to 25 gives 50. The range 0 to 120
// would need 240 and is held to 100, which makes an even step 1.2. Equal limits give 1, so a
// caller that divides the range by the result does not divide by zero.
int sliderStepCount(double minimum, double maximum) {
    const long steps = std::lround((maximum - minimum) * 2);
    return static_cast<int>(std::clamp<long>(steps, 1, 100));
}

// Limits what the slider shows and leaves the option as it is: a stored 150 on a range of 0 to 120
// gives 120, while the template still holds 150. The minimum must not exceed the maximum, as
// std::clamp requires.
double sliderValue(const PrintTemplate& t, const std::string& key, double minimum, double maximum) {
    return std::clamp(t.getOptionNumber(key, minimum), minimum, maximum);
}

// Gives the value of a choice, not its caption, and an empty string for a row without choices.
// Falling back to the first choice does not store it, so the control may show a value that the
// template does not hold until the user picks one.
std::string shownChoice(const PrintTemplate& t, const OptionRow& r) {
    if (r.choices.empty()) return {};
    const std::string stored = t.getOptionText(r.key);
    for (const auto& [value, caption] : r.choices)
        if (value == stored) return value;
    return r.choices.front().first;
}

// The text is stored as typed, including spaces at its ends; trimming serves the test alone. The
// link works in one direction: clearing terms_text leaves show_terms as it was, and a blank text
// does not turn it on.
void storeOptionText(PrintTemplate& t, const std::string& key, const std::string& typed) {
    t.setOption(key, typed);
    if (key == "terms_text" && !blocks::trim(typed).empty()) t.setOption("show_terms", true);
}

}  // namespace tesvar
