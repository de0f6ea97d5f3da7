/*
 * Keeps the fixed list of Arabic document texts with their English forms and finds an English form
 * by its exact Arabic text. The list and the hash index over it are function-local statics, built
 * on first use and unchanged afterwards, so a reference to the list stays good for the life of the
 * program. The index borrows its keys and values from the list's strings, which ties it to the
 * list staying alive and unmodified.
 */
#include "printing/blocks/label_table.h"

#include <unordered_map>

namespace tesvar {

// The Arabic text is the key, so a new row needs Arabic that is not listed yet. The English side
// may repeat: both الإجمالي and المجموع give "Total".
const std::vector<std::pair<std::string, std::string>>& bilingualLabelTable() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"فاتورة ضريبية", "Tax Invoice"},
        {"فاتورة ضريبية مبسطة", "Simplified Tax Invoice"},
        {"فاتورة", "Invoice"},
        {"فاتورة مبيعات", "Sales Invoice"},
        {"فاتورة مشتريات", "Purchase Invoice"},
        {"مرتجع مبيعات", "Sales Return"},
        {"مرتجع مشتريات", "Purchase Return"},
        {"إشعار دائن", "Credit Note"},
        {"إشعار مدين", "Debit Note"},
        {"عرض سعر", "Quotation"},
        {"طلب بيع", "Sales Order"},
        {"طلب شراء", "Purchase Order"},
        {"رقم الفاتورة", "Invoice No."},
        {"رقم العرض", "Quotation No."},
        {"التاريخ", "Date"},
        {"المستودع", "Warehouse"},
        {"المندوب", "Salesman"},
        {"طريقة الدفع", "Payment Method"},
        {"نوع الفاتورة", "Sale Type"},
        {"نوع الطلب", "Order Type"},
        {"صالة", "Dine-in"},
        {"سفري", "Takeaway"},
        {"توصيل", "Delivery"},
        {"صالح حتى", "Valid Until"},
        {"العميل", "Customer"},
        {"الجهة", "Party"},
        {"الرقم الضريبي", "VAT No."},
        {"السجل التجاري", "CR No."},
        {"الجوال", "Mobile"},
        {"العنوان", "Address"},
        {"الرصيد السابق", "Previous Balance"},
        {"مركز الكلفة", "Cost Centre"},
        {"الوقت", "Time"},
        {"الاسم", "Name"},
        {"بيانات العميل", "Customer"},
        {"بيانات البائع", "Seller"},
        {"بيانات المورد", "Supplier"},
        {"بيانات المشتري", "Buyer"},
        {"بيانات المنشأة", "Company"},
        {"الفاتورة الأصلية", "Original Invoice"},
        {"تاريخ الفاتورة الأصلية", "Original Date"},
        {"الرمز", "Code"},
        {"الصنف", "Item"},
        {"الكمية", "Qty"},
        {"الوحدة", "Unit"},
        {"السعر", "Price"},
        {"السعر قبل الضريبة", "Unit (excl.)"},
        {"السعر شامل الضريبة", "Unit (incl.)"},
        {"الخصم", "Discount"},
        {"المبلغ الخاضع للضريبة", "Taxable Amount"},
        {"نسبة الضريبة", "VAT %"},
        {"الضريبة", "VAT"},
        {"الإجمالي", "Total"},
        {"المجموع", "Total"},
        {"المجموع قبل الضريبة", "Subtotal"},
        {"إضافات", "Extras"},
        {"ضريبة القيمة المضافة", "VAT"},
        {"الإجمالي المستحق", "Amount Due"},
        {"المدفوع", "Paid"},
        {"المتبقي", "Balance Due"},
        {"نقداً", "Cash"},
        {"بطاقة", "Card"},
        {"شيك مصرفي", "Cheque"},
        {"تحويل مصرفي", "Bank Transfer"},
        {"آجل", "Credit"},
        {"المبلغ كتابةً", "Amount in Words"},
        {"الشروط والأحكام", "Terms & Conditions"},
        {"شروط الضمان", "Warranty Terms"},
        {"بيانات التحويل البنكي", "Bank Transfer Details"},
        {"رمز الفاتورة الإلكترونية", "E-Invoice QR"},
        {"ملاحظة", "Note"},
        {"ملاحظات", "Notes"},
        {"تسلسلي", "Serial"},
        {"الضمان", "Warranty"},
        {"توقيع المفوّض", "Authorised Signature"},
        {"توقيع المستلم", "Receiver Signature"},
        // The titles exactly as the header prints them.
        {"فاتورة ضريبية مبسّطة", "Simplified Tax Invoice"},
        {"إشعار دائن مبسّط", "Simplified Credit Note"},
    };
    return table;
}

// Matches byte for byte, so مبسطة without the shadda and مبسّطة with it are different keys, and
// the simplified invoice title is listed in both spellings.
std::optional<std::string> bilingualEnglishFor(std::string_view arabic) {
    // The views point into the static table's strings. Calling bilingualLabelTable() from this
    // initialiser completes the table first, so the table is also destroyed after the index that
    // refers to it.
    static const std::unordered_map<std::string_view, std::string_view> index = [] {
        std::unordered_map<std::string_view, std::string_view> m;
        // emplace leaves an existing key alone: were an Arabic text listed twice, the earlier row
        // would win.
        for (const auto& [ar, en] : bilingualLabelTable()) m.emplace(ar, en);
        return m;
    }();
    auto it = index.find(arabic);
    if (it == index.end()) return std::nullopt;
    return std::string(it->second);
}

}  // namespace tesvar
