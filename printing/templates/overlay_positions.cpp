#include "printing/templates/overlay_positions.h"

#include <cmath>
#include <string>

#include "printing/layout/page_geometry.h"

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
    // The seeds fit the 241 x 140 mm starter book; on a smaller sheet they shrink with it so that every field
    // stays on the paper (and the sheet's own positions workbook reads back), on that book they stand as they are.
    const double sx = std::min(1.0, paperWidthMm(t) / kOverlaySeedSheetWidthMm);
    const double sy = std::min(1.0, paperHeightMm(t) / kOverlaySeedSheetHeightMm);
    // money-check: a position in millimetres, kept to two decimals
    auto along = [](double v, double s) { return s < 1 ? std::round(v * s * 100.0) / 100.0 : v; };
    for (const OverlayField& f : overlayHeaderFields()) {
        const std::string k(f.key);
        seed(t, "ovl_x_" + k, along(f.x, sx));
        seed(t, "ovl_y_" + k, along(f.y, sy));
        seed(t, "ovl_w_" + k, along(f.width, sx));
        seed(t, "ovl_a_" + k, std::string(f.align));
    }
    for (const OverlayField& f : overlayRowColumns()) {
        const std::string k(f.key);
        seed(t, "ovl_x_" + k, along(f.x, sx));
        seed(t, "ovl_w_" + k, along(f.width, sx));
        seed(t, "ovl_a_" + k, std::string(f.align));
    }
    if (sy < 1) seed(t, "ovl_rows_y", along(66, sy));
    else seed(t, "ovl_rows_y", 66);
    seed(t, "ovl_row_h", 6);
    seed(t, "ovl_rows_n", 7);
    seed(t, "ovl_font_mm", 3.2);
    // The code's default corner (200, 100) is off a smaller sheet: there it is written, moved with the rest.
    if (sx < 1) seed(t, "ovl_x_qr", along(200, sx));
    if (sy < 1) seed(t, "ovl_y_qr", along(100, sy));
}

}  // namespace tesvar
