#include "printing/templates/overlay_positions.h"

#include <string>

namespace tesvar {

const std::vector<OverlayField>& overlayHeaderFields() {
    static const std::vector<OverlayField> fields = {
        {"doc_no", "رقم الفاتورة", "start", 150, 36, 40, true},
        {"doc_date", "التاريخ", "start", 34, 44, 38, true},
        {"partner_name", "اسم العميل", "start", 132, 44, 58, true},
        {"pay_method", "طريقة الدفع", "start", 74, 36, 46, true},
        {"page_no", "الصفحة", "start", 34, 52, 22, true},
        {"salesman", "المندوب", "start", 74, 52, 46, true},
        {"partner_vat", "الرقم الضريبي للعميل", "start", 96, 121, 50, true},
        {"partner_addr", "عنوان العميل", "start", 96, 135, 100, true},
        {"total", "الإجمالي", "end", 10, 112, 24, true},
        {"discount", "قيمة الخصم", "end", 10, 118, 24, true},
        {"tax", "الضريبة", "end", 10, 124, 24, true},
        {"net", "صافي الفاتورة", "end", 10, 130, 24, true},
        {"words", "المبلغ كتابةً", "start", 96, 128, 120, true},
        {"doc_title", "عنوان الفاتورة (ضريبية / مبسطة)", "center", 90, 26, 60, false},
        {"doc_time", "الوقت", "start", 34, 36, 22, false},
        {"branch_name", "اسم الفرع", "start", 10, 26, 60, false},
        {"partner_mobile", "جوال العميل", "start", 132, 52, 58, false},
    };
    return fields;
}

const std::vector<OverlayField>& overlayRowColumns() {
    static const std::vector<OverlayField> columns = {
        {"row_no", "م", "center", 222, 0, 12, true},
        {"row_code", "رمز الصنف", "center", 184, 0, 34, true},
        {"row_name", "البيان", "start", 72, 0, 108, true},
        {"row_qty", "الكمية", "center", 52, 0, 16, true},
        {"row_price", "الإفرادي", "end", 30, 0, 20, true},
        {"row_total", "إجمالي السطر", "end", 8, 0, 20, true},
    };
    return columns;
}

namespace {
void seed(PrintTemplate& t, const std::string& key, nlohmann::ordered_json value) {
    if (!t.hasOption(key)) t.setOption(key, std::move(value));
}
}  // namespace

void seedOverlayPositions(PrintTemplate& t) {
    for (const OverlayField& f : overlayHeaderFields()) {
        const std::string k(f.key);
        seed(t, "ovl_x_" + k, f.x);
        seed(t, "ovl_y_" + k, f.y);
        seed(t, "ovl_w_" + k, f.width);
        seed(t, "ovl_a_" + k, std::string(f.align));
    }
    for (const OverlayField& f : overlayRowColumns()) {
        const std::string k(f.key);
        seed(t, "ovl_x_" + k, f.x);
        seed(t, "ovl_w_" + k, f.width);
        seed(t, "ovl_a_" + k, std::string(f.align));
    }
    seed(t, "ovl_rows_y", 66);
    seed(t, "ovl_row_h", 6);
    seed(t, "ovl_rows_n", 7);
    seed(t, "ovl_font_mm", 3.2);
}

}  // namespace tesvar
