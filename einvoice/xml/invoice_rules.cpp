/*
 * Checks the seller's settings and a document against the rules an e-invoice must meet, and words
 * each problem for the user in Arabic. Both entry points return the first problem found and
 * nothing when there is none; they change nothing and do not depend on each other. Missing address
 * fields are the exception to one problem at a time, as they are listed in a single message.
 */
#include "einvoice/xml/invoice_rules.h"

#include <algorithm>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/format/vat_number.h"

namespace tesvar {

namespace {

// Trimmed, so a setting that holds only spaces counts as missing in the checks below.
std::string sellerSetting(const SettingsMap& settings, const char* key) {
    return std::string(utf8::trim(settingOr(settings, key)));
}

// The length is measured after the digits are normalised, so digits typed in another script are
// not counted by their longer UTF-8 form.
bool isDigitsOfLength(const std::string& text, std::size_t length) {
    const std::string digits = normalizeDigits(text);
    return digits.size() == length && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Inner spaces and punctuation are refused: "1010123456" passes, "1010-123456" does not. Empty
// text fails too.
bool isLettersAndDigits(const std::string& text) {
    const std::string t = normalizeDigits(text);
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

}  // namespace

std::optional<std::string> sellerRulesProblem(const SettingsMap& settings) {
    // tax.number1 is only the default for zatca.tax_number. The VAT number is tested first, so its
    // message hides later problems until it is corrected.
    const std::string vat = settingOr(settings, "zatca.tax_number", settingOr(settings, "tax.number1"));
    if (!isSaudiVatNumber(vat)) return "الرقم الضريبي (15 رقماً) غير مكتمل في الإعدادات";
    std::string missing;
    const std::pair<const char*, const char*> address[] = {{"zatca.street", "الشارع"},
                                                           {"zatca.building_no", "رقم المبنى"},
                                                           {"zatca.district", "الحي"},
                                                           {"zatca.city", "المدينة"},
                                                           {"zatca.postal_code", "الرمز البريدي"}};
    // Collects the labels of all empty fields, joined by the Arabic comma, so the user can fill
    // them in at one go. The format checks below can then rely on the fields being present.
    for (const auto& [key, label] : address)
        if (sellerSetting(settings, key).empty()) missing += (missing.empty() ? "" : "، ") + std::string(label);
    if (!missing.empty()) return "العنوان الوطني ناقص في إعدادات الهيئة: " + missing;
    // Exactly four: "1234" passes, while "123" and "12345" are refused.
    if (!isDigitsOfLength(sellerSetting(settings, "zatca.building_no"), 4))
        return "رقم المبنى في إعدادات الهيئة أربعة أرقام بالضبط — كما في العنوان الوطني";
    if (!isDigitsOfLength(sellerSetting(settings, "zatca.postal_code"), 5))
        return "الرمز البريدي في إعدادات الهيئة خمسة أرقام بالضبط — كما في العنوان الوطني";
    const std::string crn = sellerSetting(settings, "zatca.reg_number");
    if (crn.empty()) return "رقم السجل التجاري (CRN) غير مكتوب في إعدادات الهيئة";
    if (!isLettersAndDigits(crn)) return "رقم السجل التجاري (CRN) في إعدادات الهيئة أرقامٌ وحروفٌ لاتينية فقط";
    return std::nullopt;
}

std::optional<std::string> documentRulesProblem(const EInvoiceDocument& document) {
    const std::string number(utf8::trim(document.doc_no));
    const std::string exempt(utf8::trim(document.vat_exempt_code));
    // Only these two exemption codes call for the buyer's identity number; with any other code, or
    // none, the check is passed over. The comparison is case-sensitive, after trimming.
    if ((exempt == "VATEX-SA-HEA" || exempt == "VATEX-SA-EDU") && utf8::trim(document.buyer_id_no).empty())
        return "الفاتورة " + number + " معفاة للمواطن (" + exempt +
               ") وتحتاج رقم الهوية الوطنية للمشتري — أضفه إلى الفاتورة ثم أعد الإرسال";
    // A plain sale needs no source document. A return that lacks both the identity number and its
    // source reports the identity number first.
    if (document.kind == "sale_return" && utf8::trim(document.source_doc_no).empty())
        return "المرتجع " + number + " بلا فاتورة أصلية — اربطه بالفاتورة التي يُرجعها ثم أعد الإرسال";
    return std::nullopt;
}

}  // namespace tesvar
