/*
 * Builds the fixed list of settings sections and fields once, on first use, and answers lookups
 * against it for as long as the program runs. Small helpers turn literal arguments into field and
 * section records, one long function lists them in order, and a function-local static keeps the
 * finished list. Lookups by key walk that list and hand out pointers into it, so it must stay
 * unchanged after it is built. The remaining functions are checks that need no catalogue: which
 * keys hold dates compared as text, and whether an address is a well-formed https one. No setting
 * is read or written here; the code deals only with descriptions and with text passed in.
 */
#include "access/settings/settings_catalogue.h"

#include <utility>

namespace tesvar {

namespace {

using K = SettingKind;

// The argument order is not the member order: kind comes before label here, while the record holds
// label before kind. Trailing arguments can be left out, but a field that needs help text and has
// no options must pass {} in the options place to reach it, and a field with a default must give
// its help first.
SettingField field(const char* key, SettingKind kind, const char* label, double width,
                   std::vector<SettingOption> options = {}, const char* help = nullptr, const char* defaultValue = "") {
    // Designated initialisers must follow the order in which SettingField declares its members, so
    // moving a member there means moving it here too. A member not named in this list, such as
    // editPermission, keeps the default of its declaration. A null help becomes nullopt, which
    // keeps "no help" distinct from an empty help text; key, label and defaultValue have no such
    // null handling and are given as literals. The options list was taken by value and is moved
    // on, so it is not copied a second time.
    return SettingField{.key = key,
                        .label = label,
                        .kind = kind,
                        .options = std::move(options),
                        .help = help ? std::optional<std::string>(help) : std::nullopt,
                        .width = width,
                        .defaultValue = defaultValue};
}

// Module and special key stand side by side and have the same type, so swapping them still
// compiles. The module place is filled for the tourism and hr sections; the special key place is
// filled with "modules", "bnpl" or "zatca". A section can have a special key and no fields, or
// both, as the "zatca" one does. Sections with neither pass nullopt twice.
SettingsSection section(const char* title, const char* icon, std::optional<std::string> module,
                        std::optional<std::string> specialKey, std::vector<SettingField> fields) {
    // The fields parameter comes last so that the long braced list closes each call, but the
    // record declares its fields before specialKey, and the initialisers have to keep that
    // declared order. All three by-value arguments are moved in, which matters most for the field
    // list with its many strings.
    return SettingsSection{.title = title,
                           .icon = icon,
                           .module = std::move(module),
                           .fields = std::move(fields),
                           .specialKey = std::move(specialKey)};
}

// The address the ministry's facility secret is sent to: only those who set up the ministry link change it.
SettingField ministryGatewayField() {
    // The default value is left out and therefore stays empty, so the catalogue supplies no
    // gateway address of its own. The kind is plain text: nothing in this record checks what is
    // typed, and the check of the address form is the separate isValidNtmpBaseUrl.
    SettingField f = field("ntmp.base_url", K::text, "بوابة الوزارة", 420, {}, "لا تُغيَّر إلا إذا أعطتك الوزارة عنوان بيئة تجربة");
    // The helper field() has no parameter for a permission, so it is set on the finished record.
    // Forgetting this step on a similar field would leave it with whatever the record declares as
    // its default, with no error to show for it.
    f.editPermission = "ntmp.manage";
    return f;
}

// Switching the ministry upload on or off, and its daily run, belongs to those who set up the ministry link.
SettingField ministryLinkField(SettingField f) {
    // Works on its own copy of the field and returns it, so it can wrap a call to field() in the
    // middle of a section's list. It is used that way for ntmp.enabled and ntmp.auto, and changes
    // nothing in them but the permission. The gateway field sets the same permission itself, so a
    // renamed permission has to be changed in both helpers.
    f.editPermission = "ntmp.manage";
    return f;
}

// The order of the calls is the order of the sections, and the order inside each list is the order
// of its fields. A key's prefix does not tell its section: acc.employees sits with human resources
// while acc.cash sits with the default accounts, and tax.rate is listed under electronic
// invoicing. Code that needs a field should therefore look it up by its full key. Each key should
// be listed once, because the lookup stops at the first match.
std::vector<SettingsSection> buildCatalogue() {
    // In each option the first text is the value that hasOption compares and the second is the
    // wording for people, so a label can be reworded freely, while changing a value makes settings
    // already stored with the old one match no option. A select that names a default must name one
    // of its own values: terminal.kind has "network", zatca.zero_reason_code has "VATEX-SA-32" and
    // system.menu_style has "menus", and each of them is in its list. The other selects mostly
    // leave the default empty.
    std::vector<SettingsSection> sections;
    // 1. الوحدات
    sections.push_back(section("الوحدات", "blocks", std::nullopt, std::string("modules"), {
    }));
    // 2. النشاط
    sections.push_back(section("النشاط", "building", std::nullopt, std::nullopt, {
        field("company.name", K::text, "اسم النشاط", 320),
        field("company.logo", K::image, "شعار المنشأة", 560, {}, "يُطبع أعلى القيود والسندات وكشوف الحسابات والتقارير، وعلى الفواتير التي لم يُختر لقالبها شعار"),
        field("company.start_date", K::text, "تاريخ البدء", 320),
        field("company.currency", K::text, "العملة", 320),
        field("company.currency_position", K::select, "مكان رمز العملة", 320, {{"after", "بعد السعر"}, {"before", "قبل السعر"}}),
        field("company.timezone", K::text, "المنطقة الزمنية", 320),
        field("company.default_profit_rate", K::number, "نسبة الربح الافتراضية %", 320),
        field("company.fiscal_start", K::text, "تاريخ بداية السنة المالية", 320),
        field("company.cost_method", K::select, "طريقة المحاسبة", 320, {{"weighted", "الوسطي الموزون"}, {"fifo", "الوارد أولاً صادر أولاً"}, {"last", "آخر سعر شراء"}, {"max", "السعر الأعظمي"}, {"real", "السعر الحقيقي"}}),
        field("company.transaction_days", K::number, "تغيير أيام المعاملة", 320),
        field("company.date_format", K::text, "صيغة التاريخ", 320),
        field("company.time_format", K::select, "تنسيق الوقت", 320, {{"24", "24 ساعة"}, {"12", "12 ساعة"}}),
    }));
    // 3. المنتج
    sections.push_back(section("المنتج", "box", std::nullopt, std::nullopt, {
        field("product.code_prefix", K::text, "اختصار الكود التخزيني", 320),
        field("product.enable_expiry", K::boolean, "تفعيل انتهاء صلاحية المنتج", 320),
        field("product.enable_brands", K::boolean, "تفعيل العلامات التجارية", 320),
        field("product.enable_categories", K::boolean, "تفعيل التصنيفات", 320),
        field("product.enable_tax_pricing", K::boolean, "تفعيل الضريبة والتسعير", 320),
        field("product.enable_subunits", K::boolean, "تمكين الوحدات الفرعية", 320),
        field("product.enable_shelves", K::boolean, "تمكين الرفوف", 320),
        field("product.enable_row", K::boolean, "تمكين الصف", 320),
        field("product.enable_place", K::boolean, "تمكين المكان", 320),
        field("product.enable_warranty", K::boolean, "تفعيل الضمان", 320),
        field("product.code_single_series", K::boolean, "رمز المادة سلسلة واحدة لكل المواد", 320, {}, "مطفأ: لكل مجموعة سلسلتها — المجموعة 2 ⇐ 20001، والمجموعة 3 ⇐ 30001"),
        field("product.default_unit", K::text, "الوحدة الافتراضية", 320),
    }));
    // 4. المبيعات
    sections.push_back(section("المبيعات", "price_tag", std::nullopt, std::nullopt, {
        field("sales.default_discount", K::number, "الخصم على البيع الافتراضي %", 320),
        field("sales.default_tax", K::select, "ضريبة المبيعات الافتراضية", 320, {{"none", "لا أحد"}, {"vat", "ضريبة القيمة المضافة"}}),
        field("sales.add_method", K::select, "طريقة إضافة عنصر المبيعات", 320, {{"increase_qty", "زيادة كمية العنصر إذا كان موجوداً"}, {"new_line", "إضافة سطر جديد دائماً"}}),
        field("sales.entry_direct", K::boolean, "فاتورة المبيعات: اختيار الصنف يضيفه فوراً", 320, {}, "مطفأ: بعد اختيار الصنف تنتقل إلى الوحدة ثم الكمية، وEnter في الكمية يضيف السطر ويعود للصنف التالي. والمسح بالباركود يضيف فوراً في الحالين"),
        field("sales.round", K::select, "طريقة تقريب المبلغ", 320, {{"none", "لا أحد"}, {"nearest", "لأقرب رقم صحيح"}}),
        field("sales.min_price_is_sale", K::boolean, "سعر البيع هو سعر البيع الأدنى", 320),
        field("sales.allow_oversell", K::boolean, "السماح بالبيع الزائد", 320),
        field("sales.default_price_level", K::number, "مستوى السعر الافتراضي", 320),
        field("sales.commission_enabled", K::boolean, "البيع بالعمولة", 320),
    }));
    // 5. التقسيط: تابي وتمارا
    sections.push_back(section("التقسيط: تابي وتمارا", "calendar", std::nullopt, std::string("bnpl"), {
    }));
    // 6. نقطة البيع
    sections.push_back(section("نقطة البيع", "cash_register", std::nullopt, std::nullopt, {
        field("tailor.fabric", K::boolean, "نقطة بيع محلّ الثياب: سحب القماش للثوب", 320, {}, "يظهر في بطاقة الثوب «القماش وأمتاره»، وفي سطر الفاتورة أمتارُ كلّ ثوب"),
        field("pos.pay.cash", K::boolean, "زر الدفع: نقداً", 320),
        field("pos.pay.card", K::boolean, "زر الدفع: بطاقة", 320),
        field("pos.pay.check", K::boolean, "زر الدفع: شيك مصرفي", 320),
        field("pos.pay.transfer", K::boolean, "زر الدفع: تحويل مصرفي", 320),
        field("pos.pay.credit", K::boolean, "زر الدفع: آجل", 320),
        field("pos.show_profit", K::boolean, "إظهار زر الربح", 320),
        field("currency.display_id", K::currency, "العملة الثانية للعرض", 320, {}, "تظهر بجانب العملة الأساس في الكاشير والفواتير والتقارير"),
        field("print.show_rate", K::boolean, "إظهار سعر الصرف في الفاتورة", 320),
        field("pos.font_plus", K::number, "تكبير خط نقطة البيع (بكسل)", 320, {}, "يُزاد على كل نص في الكاشير — ٠ إلى ٦، والمعتاد ٤"),
        field("pos.print_after_pay", K::boolean, "طباعة الفاتورة بعد الدفع", 320),
        field("pos.receipt_printer", K::action, "طابعة الإيصالات (80 مم)", 320),
        field("pos.printer_own_settings", K::boolean, "الطباعة بإعدادات الطابعة نفسها", 320, {}, "إن خرج الإيصالُ أو تذكرةُ المطبخ ورقاً أبيض وهما يظهران سليمَين عند الحفظ PDF: يُطبع على مقاس الورق المضبوط في الطابعة لا على مقاسٍ يرسله البرنامج"),
        field("pos.print_legacy", K::boolean, "الطباعة المباشرة بالطريقة السابقة (أبطأ)", 320, {}, "صار الإيصالُ وتذاكرُ الأقسام تُطبع على ويندوز في الخلفية عبر مشغّل الطابعة، فلا يتجمّد البرنامج ولا تنتظر الفاتورةُ التذاكر. فعّله إن خرجت الورقةُ بعد التحديث بغير ما كانت عليه"),
        field("pos.disable_multi_pay", K::boolean, "تعطيل الدفع المتعدد", 320),
        field("pos.disable_quick_pay", K::boolean, "تعطيل الدفع السريع", 320),
        field("pos.whatsapp_disabled", K::boolean, "تعطيل إرسال الفاتورة بواتساب", 320),
        field("company.phone_country", K::text, "رمز الدولة للجوال", 320, {}, "يُستعمل في رابط واتساب — ٩٦٦ للسعودية"),
        field("terminal.enabled", K::boolean, "ربط جهاز الدفع البنكي", 320),
        field("terminal.kind", K::select, "نوع جهاز الدفع", 320, {{"network", "جهاز على الشبكة (العنوان والمنفذ)"}, {"neoleap", "نيوليب — البرنامج على جهاز الدفع نفسه"}}, "نيوليب: ثبّت نسخة أندرويد على جهاز نيوليب، ولا يلزم عنوان ولا منفذ", "network"),
        field("terminal.host", K::text, "عنوان الجهاز (IP)", 320, {}, "من إعدادات شبكة الجهاز — ويجب أن يكون على شبكتك نفسها"),
        field("terminal.port", K::number, "منفذ الجهاز", 320),
        field("terminal.timeout_sec", K::number, "مهلة انتظار الردّ (ثانية)", 320, {}, "يُدخل الزبون رقمه السرّي ويوقّع — ٩٠ ثانية كافية"),
        field("terminal.test", K::action, "اختبار الوصول إلى الجهاز", 320),
        field("terminal.amount_minor", K::boolean, "إرسال المبلغ بالهللات", 320, {}, "أكثر الأجهزة تريد ٣٤٫٥٠ ريالاً هكذا: ٣٤٥٠"),
        field("terminal.key_amount", K::text, "اسم حقل المبلغ", 320, {}, "أسماء الحقول الثلاثة من وثيقة الربط عند مورّد الجهاز"),
        field("terminal.key_code", K::text, "اسم حقل رمز الردّ", 320),
        field("terminal.key_approved", K::text, "اسم حقل الموافقة", 320),
        field("pos.hide_recent", K::boolean, "إخفاء زر الفواتير الأخيرة", 320),
        field("pos.enable_line_notes", K::boolean, "ملاحظة على سطر الفاتورة", 320),
        field("pos.disable_draft", K::boolean, "تعطيل المسودة", 320),
        field("pos.disable_discount", K::boolean, "تعطيل الخصم", 320),
        field("pos.disable_order_tax", K::boolean, "تعطيل ضريبة الطلب", 320),
        field("pos.enable_credit_sale", K::boolean, "تفعيل البيع الآجل", 320),
        field("pos.enable_preview", K::boolean, "زر معاينة الفاتورة قبل البيع", 320, {}, "يعرض الفاتورة كما ستُطبع قبل الدفع — بلا رقم ولا رمز هيئة، ولا تُطبع منه"),
        field("pos.block_zero_invoice", K::boolean, "منع حفظ فاتورة بيع بقيمة صفر", 320, {}, "لمن ربط بالهيئة — يسري على نقطة البيع وفواتير المبيعات ومرتجعاتها"),
        field("pos.show_price_hint", K::boolean, "عرض التسعير على تلميح اقتراح المنتج", 320),
        field("key.pos", K::text, "اختصار: فتح نقطة البيع", 320, {}, "الافتراضي Ctrl+1 — ويعمل من أي شاشة"),
        field("key.sale", K::text, "اختصار: فاتورة مبيعات", 320),
        field("key.purchase", K::text, "اختصار: فاتورة مشتريات", 320),
        field("key.receipt", K::text, "اختصار: سند قبض", 320),
        field("key.payment", K::text, "اختصار: سند صرف", 320),
        field("key.journal", K::text, "اختصار: قيد يومية", 320),
        field("key.recent", K::text, "اختصار: الفواتير الأخيرة", 320),
        field("key.held", K::text, "اختصار: الفواتير المعلّقة", 320, {}, "تُفتح القائمة، والتاب ينزل بينها وEnter يستأنف"),
        field("acc.key_balance", K::text, "اختصار: موازنة القيد الافتتاحي", 320, {}, "الافتراضي Ctrl+= — يُكمل الفرق بسطر «موازنة الأرصدة»"),
        field("pos.key_quick", K::text, "اختصار: استكمال سريع", 320),
        field("pos.key_pay", K::text, "اختصار: دفع واستكمال", 320),
        field("pos.key_draft", K::text, "اختصار: مسودة", 320),
        field("pos.key_cancel", K::text, "اختصار: إلغاء", 320),
        field("pos.key_discount", K::text, "اختصار: بطاقة السطر (حسم وسعر)", 320, {}, "تفتح بطاقة السطر الجاري — وفيها الحسم والسعر والوصف"),
        field("pos.key_stock_inquiry", K::text, "اختصار: أرصدة المستودعات (Ctrl+I)", 320, {}, "يفتح استعلامَ رصيد الصنف في كل مستودعٍ وفرع دون إدراجه في الفاتورة. يظهر حين يكون للمنشأة أكثرُ من مستودع."),
        field("pos.key_item_moves", K::text, "اختصار: حركة المادة", 320, {}, "يفتح حركة الصنف الذي عليه المؤشر — في نقطة البيع وفواتير المبيعات والمشتريات. الصيغة: ctrl+e أو f7."),
        field("pos.key_delete_line", K::text, "اختصار: حذف السطر", 320, {}, "يعمل في نقطة البيع وفواتير المبيعات والمشتريات ومذكّرات المخزون. الصيغة: alt+delete أو ctrl+d أو f8."),
        field("pos.key_qty", K::text, "اختصار: تغيير الكمية (F2)", 320),
        field("pos.key_price", K::text, "اختصار: تغيير السعر (F3)", 320),
        field("pos.key_bulk_price", K::text, "اختصار: أسعار المحدَّد (F12)", 320, {}, "Ctrl+A تُحدّد كل الأسطر، ثم هذا المفتاح يفتح جدول الأسعار"),
        field("pos.key_bulk_qty", K::text, "اختصار: كميات المحدَّد (F11)", 320, {}, "Ctrl+A تُحدّد كل الأسطر، ثم هذا المفتاح يفتح جدول الكميات"),
        field("pos.key_bulk_price_info", K::text, "اختصار: أسعار المحدَّد بحقائقها (Ctrl+F12)", 320, {}, "الجدول نفسه وبجانب كل سطر: آخر شراء وبيع وتكلفة وجملة ومتبقٍ"),
        field("pos.key_bulk_qty_info", K::text, "اختصار: كميات المحدَّد بحقائقها (Ctrl+F11)", 320),
        field("pos.key_select_all", K::text, "اختصار: تحديد كل الأسطر (Ctrl+A)", 320),
        field("pos.key_hold", K::text, "اختصار: تعليق الفاتورة (Ctrl+H)", 320, {}, "تُعلَّق الفاتورة وتُستأنف من «الطلبات المعلّقة»"),
        field("pos.key_delete_selected", K::text, "اختصار: حذف المحدَّد (Delete)", 320),
        field("pos.key_pay_credit", K::text, "اختصار: بيع آجل (F6)", 320),
        field("pos.key_pay_check", K::text, "اختصار: بيع بشيك (F7)", 320),
        field("pos.key_pay_transfer", K::text, "اختصار: بيع بتحويل (F8)", 320),
        field("key.exchange_rate", K::text, "اختصار: سعر الصرف (Ctrl+Shift+4)", 320, {}, "يفتح شاشة سعر الصرف من أي مكان في البرنامج"),
        field("pos.key_pay_cash", K::text, "اختصار: بيع نقداً وطباعة (F9)", 320),
        field("pos.key_pay_card", K::text, "اختصار: بيع بالبطاقة وطباعة (F10)", 320),
        field("pos.key_print", K::text, "اختصار: طباعة الفاتورة", 320),
        field("pos.key_new_item", K::text, "اختصار: منتج جديد", 320),
        field("pos.key_note", K::text, "اختصار: ملاحظة الطلب", 320),
        field("pos.key_rounding", K::text, "اختصار: تقريب الإجمالي", 320),
        field("pos.key_quote", K::text, "اختصار: حفظ كعرض سعر", 320),
        field("pos.key_preview", K::text, "اختصار: معاينة الفاتورة", 320),
        field("pos.key_profit", K::text, "اختصار: تفصيل الربح", 320),
        field("pos.key_customer", K::text, "اختصار: اختيار العميل", 320),
        field("pos.key_add_customer", K::text, "اختصار: عميل جديد", 320),
        field("pos.key_buyer", K::text, "اختصار: اسم المشتري وجواله", 320),
        field("pos.key_discount_total", K::text, "اختصار: خصم الفاتورة", 320),
        field("pos.key_tendered", K::text, "اختصار: المبلغ المدفوع", 320),
        field("pos.key_day_report", K::text, "اختصار: تقرير اليومية", 320),
        field("pos.key_shift_details", K::text, "اختصار: تفاصيل الوردية", 320),
        field("pos.key_end_shift", K::text, "اختصار: إنهاء الوردية", 320),
        field("pos.scale_prefix", K::text, "ميزان الباركود: رمز الميزان", 320, {}, "رقم أو رقمان في أول الملصق — يُفرّقه عن باركود العلبة. اتركه فارغاً إن لم يكن عندك ميزان."),
        field("pos.scale_sku_len", K::number, "طول رمز الصنف في الملصق", 320, {}, "القياسي ٥"),
        field("pos.scale_qty_len", K::number, "طول جزء الوزن في الملصق", 320, {}, "القياسي ٦"),
        field("pos.shifts_enabled", K::boolean, "تفعيل ورديات نقطة البيع", 320, {}, "وردياتٌ بأوقاتٍ محدّدة، وإقفالٌ تلقائيّ بعد نهايتها"),
        field("pos.shift1_start", K::time, "الوردية ١ — من", 180),
        field("pos.shift1_end", K::time, "الوردية ١ — إلى", 180),
        field("pos.shift2_start", K::time, "الوردية ٢ — من", 180),
        field("pos.shift2_end", K::time, "الوردية ٢ — إلى", 180),
        field("pos.shift3_start", K::time, "الوردية ٣ — من", 180),
        field("pos.shift3_end", K::time, "الوردية ٣ — إلى", 180, {}, "تصحّ بعد منتصف الليل: 16:00 إلى 01:00"),
        field("pos.day_start", K::time, "ساعة بداية يوم العمل", 200, {}, "ما قبلها يُنسب إلى اليوم السابق — 04:00 للمطاعم الليلية"),
        field("pos.shift_auto_close_after", K::number, "إقفال الوردية تلقائياً بعد نهايتها بـ (دقيقة)", 320, {}, "صفرٌ: عند نهايتها مباشرة — أو مهلةٌ للزبون المتأخّر"),
        field("pos.allow_date_pick", K::boolean, "السماح باختيار تاريخ الفاتورة", 320, {}, "يفتح تاريخ فاتورة المبيعات ونقطة البيع — وتاريخ المشتريات ومرتجعها مفتوحٌ دائماً"),
        field("pos.scale_frac_len", K::number, "كم رقماً من الوزن كسور؟", 320, {}, "الوزن ستّة أرقام تُقسَم صحيحاً وكسراً. ٣ ⇒ «٣ و ٣» فيكون ٠٠١٢٥٠ = ١٫٢٥٠ كغ. و٤ ⇒ «٢ و ٤» فيكون ٠٠١٢٥٠ = ٠٫١٢٥٠ كغ."),
    }));
    // 7. الفوترة الإلكترونية
    sections.push_back(section("الفوترة الإلكترونية", "qr_code", std::nullopt, std::string("zatca"), {
        field("tax.enabled", K::boolean, "تفعيل الضريبة", 320, {}, "أطفئه للمنشأة غير المسجَّلة ضريبياً: تختفي الضريبة من الفواتير والطباعة والتسعير."),
        field("tax.rate", K::number, "نسبة الضريبة الأساسية %", 320),
        field("tax.price_includes", K::boolean, "أسعار البيع شاملة الضريبة", 320, {}, "سعرُ بطاقة المادة يشمل الضريبة — تُجرَّد منه عند البيع"),
        field("zatca.phase", K::select, "مرحلة الالتزام", 520, {{"off", "غير مفعّلة"}, {"phase1", "المرحلة الأولى (الإصدار والحفظ)"}, {"phase2", "المرحلة الثانية (الربط والتكامل)"}}),
        field("sales.allow_edit_posted", K::boolean, "السماح بتعديل وحذف فواتير البيع المعتمدة", 320, {}, "لمن لا يُصدر فواتير ضريبية — يُتجاهل والفوترة الإلكترونية مفعّلة. والتصحيح بمرتجع مبيعات"),
        field("zatca.tax_number", K::text, "الرقم الضريبي", 320),
        field("zatca.environment", K::select, "بيئة الربط", 320, {{"sandbox", "تجريبية"}, {"simulation", "محاكاة"}, {"production", "إنتاج"}}),
        field("zatca.org_name", K::text, "اسم المنشأة كما في السجل", 320, {}, "يُترك فارغاً ليُؤخذ اسمُ الشركة"),
        field("zatca.branch", K::text, "اسم الفرع / الوحدة", 320, {}, "الفرع الرئيسي"),
        field("zatca.reg_number", K::text, "رقم السجل التجاري (CRN)", 320),
        field("zatca.business_category", K::text, "تصنيف النشاط التجاري", 320, {}, "مثال: Supply activities"),
        field("zatca.building_no", K::text, "رقم المبنى", 320),
        field("zatca.street", K::text, "الشارع", 320),
        field("zatca.district", K::text, "الحي", 320),
        field("zatca.city", K::text, "المدينة", 320),
        field("zatca.postal_code", K::text, "الرمز البريدي", 320),
        field("zatca.plot", K::text, "الرقم الفرعي", 320),
        field("zatca.short_address", K::text, "العنوان المختصر (العنوان الوطني)", 320),
        field("zatca.device_serial", K::text, "رقم الجهاز", 520, {}, "يُترك فارغاً ليُولَّد رقمٌ جديد مع كل طلب شهادة"),
        field("zatca.zero_category", K::select, "فئة البنود بلا ضريبة في الفاتورة الإلكترونية", 420,
              {{"Z", "خاضع لنسبة الصفر (Z)"}, {"E", "معفى من الضريبة (E)"}, {"O", "خارج نطاق الضريبة (O)"}},
              "تُرسل بها البنود التي نسبتها صفر، ومنها ما يُعلَّم «معفى من الضريبة في هذه الفاتورة»", "Z"),
        field("zatca.zero_reason_code", K::select, "رمز سبب الإعفاء", 420,
              {{"VATEX-SA-29", "VATEX-SA-29 — الخدمات المالية"},
               {"VATEX-SA-29-7", "VATEX-SA-29-7 — عقود التأمين على الحياة"},
               {"VATEX-SA-30", "VATEX-SA-30 — توريد العقار السكني"},
               {"VATEX-SA-32", "VATEX-SA-32 — تصدير السلع"},
               {"VATEX-SA-33", "VATEX-SA-33 — تصدير الخدمات"},
               {"VATEX-SA-34-1", "VATEX-SA-34-1 — النقل الدولي للسلع"},
               {"VATEX-SA-34-2", "VATEX-SA-34-2 — النقل الدولي للركاب"},
               {"VATEX-SA-34-3", "VATEX-SA-34-3 — خدمات مرتبطة بالنقل الدولي"},
               {"VATEX-SA-34-4", "VATEX-SA-34-4 — توريد وسائل النقل المؤهلة"},
               {"VATEX-SA-34-5", "VATEX-SA-34-5 — خدمات وسائل النقل المؤهلة"},
               {"VATEX-SA-35", "VATEX-SA-35 — الأدوية والمعدات الطبية"},
               {"VATEX-SA-36", "VATEX-SA-36 — المعادن المؤهلة"},
               {"VATEX-SA-EDU", "VATEX-SA-EDU — التعليم الخاص للمواطن"},
               {"VATEX-SA-HEA", "VATEX-SA-HEA — الرعاية الصحية الخاصة للمواطن"},
               {"VATEX-SA-OOS", "VATEX-SA-OOS — خارج نطاق الضريبة"}},
              "المعفى: 29 و29-7 و30 — نسبة الصفر: من 32 إلى 36 — خارج النطاق: OOS", "VATEX-SA-32"),
        field("zatca.zero_reason", K::text, "نص سبب الإعفاء", 420, {}, "يُرسل كما هو مع الرمز — مثال: توريد خاضع لنسبة الصفر",
              "توريد خاضع لنسبة الصفر"),
    }));
    // 8. الرصد السياحي
    sections.push_back(section("الرصد السياحي", "travel_explore", std::string("tourism"), std::nullopt, {
        ministryLinkField(field("ntmp.enabled", K::boolean, "تفعيل الرفع المالي لوزارة السياحة", 320, {}, "لا يعمل قبل موافقة صاحب المنشأة على طلب الوصول المقدّم برقم رخصتها السياحية، وإدخال معرّفها وسرّها من شاشة «الرفع المالي لوزارة السياحة»")),
        ministryLinkField(field("ntmp.auto", K::boolean, "رفع تلقائي لقيود الأيام المنتهية", 320, {}, "أطفئه ليبقى الرفع بزرٍّ في شاشة الرفع")),
        field("ntmp.start_date", K::text, "تاريخ بدء الرفع", 240, {}, "لا يُرفع ما قبله — وفارغٌ يعني كل ما في الدفاتر"),
        field("ntmp.closed_before", K::text, "مُقفل حتى", 240, {}, "آخر يوم أقفلته الوزارة — وما قبله لا يُقبل فيه شيء"),
        ministryGatewayField(),
    }));
    // 9. الموارد البشرية
    sections.push_back(section("الموارد البشرية", "badge", std::string("hr"), std::nullopt, {
        field("hr.month_basis", K::select, "أساس الأجر اليومي", 320, {{"30", "الشهري ÷ 30"}, {"actual", "الشهري ÷ أيام الشهر الفعلية"}}, "يُحسب به الغياب والمستحق لمن باشر أو انتهت خدمته خلال الشهر"),
        field("hr.day_hours", K::number, "ساعات اليوم", 160, {}, "لحساب أجر الساعة — 8 ساعات نظاماً (المادة 98)"),
        field("hr.weekend", K::text, "أيام الراحة الأسبوعية", 200, {}, "أرقام الأيام مفصولة بفاصلة: 5 الجمعة، 6 السبت — مثلاً 5 أو 5,6"),
        field("hr.probation_days", K::number, "الفترة التجريبية الافتراضية (يوم)", 160, {}, "تُقترح في كل عقد جديد — وحدّها مع التمديد 180 يوماً"),
        field("hr.alert_days", K::number, "التنبيه قبل انتهاء الوثائق (يوم)", 160),
        field("hr.ot_approval", K::boolean, "الإضافي لا يدخل المسير إلا معتمداً", 320),
        field("hr.late_mode", K::select, "خصم التأخير والانصراف المبكر", 320, {{"minute", "بالدقيقة"}, {"none", "لا خصم"}}),
        field("hr.pull_minutes", K::number, "سحب أجهزة البصمة كل (دقيقة)", 160, {}, "على الحاسب المختار «جامعاً» في شاشة أجهزة البصمة وحده"),
        field("acc.employees", K::text, "أب حسابات الموظفين", 320, {}, "تحته حسابُ كل موظف — يُضبط من «إعداد الحسابات» في شاشة الموظفين"),
        field("acc.salaries", K::text, "حساب مصروف الرواتب", 320),
        field("acc.gosi_expense", K::text, "حساب مصروف التأمينات الاجتماعية", 320),
        field("acc.gosi_payable", K::text, "حساب التأمينات المستحقة", 320),
        field("acc.hr_penalties", K::text, "حساب جزاءات وخصومات الموظفين", 320, {}, "فارغاً تُخصم الجزاءات من مصروف الرواتب"),
    }));
    // 10. نقطة بيع المطاعم
    sections.push_back(section("نقطة بيع المطاعم", "cutlery", std::nullopt, std::nullopt, {
        field("rest.default_order_type", K::select, "نوع الطلب الافتراضي", 320, {{"dine_in", "صالة"}, {"takeaway", "سفري"}, {"delivery", "توصيل"}}),
        field("rest.addons_on_add", K::boolean, "فتح الإضافات الاختيارية عند إضافة الصنف", 320, {}, "مطفأ: تُضاف من زرّ «إضافات» على سطر الصنف بعددها — والإلزامية تُسأل دائماً"),
        field("rest.quick_notes", K::text, "الملاحظات الجاهزة على سطر الصنف", 640, {}, "كلماتٌ بينها فاصلة تظهر أزراراً في نافذة «إضافات/ملاحظة»، ومعها بدون وزيادة وقليل وعلى جنب", "مخلل، كتشب، مايونيز، ثوم، بصل، طماطم، خس، بطاطا، جبنة، صوص، حار، ثلج، سكر"),
        field("rest.enable_hold", K::boolean, "تفعيل زر تعليق الطلب", 320),
        field("rest.enable_tables", K::boolean, "تفعيل الطاولات", 320),
        field("rest.enable_note", K::boolean, "تفعيل ملاحظة الطلب", 320),
        field("rest.print_kitchen", K::boolean, "طباعة تذكرة المطبخ عند الإرسال", 320),
        field("rest.enable_discount", K::boolean, "تفعيل الخصم (نسبة أو قيمة)", 320),
        field("rest.enable_price_edit", K::boolean, "تفعيل تعديل سعر الصنف", 320),
    }));
    // 11. المشتريات
    sections.push_back(section("المشتريات", "shopping_cart", std::nullopt, std::nullopt, {
        field("purchase.edit_price", K::boolean, "تمكين تعديل سعر المنتج من شاشة الشراء", 320),
        field("purchase.enable_status", K::boolean, "تفعيل حالة الشراء", 320),
        field("purchase.enable_wh_no", K::boolean, "تمكين رقم المخزن", 320),
    }));
    // 12. النظام والمخزون
    sections.push_back(section("النظام والمخزون", "gear", std::nullopt, std::nullopt, {
        field("system.inventory_method", K::select, "طريقة الجرد", 320, {{"periodic", "جرد دوري"}, {"perpetual", "جرد مستمر"}}),
        field("system.lock_date", K::text, "تاريخ تثبيت العمليات (yyyy-MM-dd)", 320),
        field("system.negative_stock", K::boolean, "السماح بالرصيد السالب", 320),
        field("system.invoice_divider", K::number, "معامل قسمة أرقام الفواتير", 320),
        field("system.decimals", K::number, "عدد المنازل العشرية للمبالغ", 320),
        field("system.sound", K::boolean, "نغمة عند النجاح والخطأ", 320, {}, "نغمة قصيرة تُعلم الكاتب بنتيجة الحفظ دون أن يرفع عينه عن الورقة أو الزبون. أطفئها في محلّ هادئ أو مكتب مشترك."),
        field("system.qty_decimals", K::number, "عدد المنازل العشرية للكميات", 320),
        field("system.ui_scale", K::select, "حجم الخطوط والأيقونات", 320, {{"small", "صغير"}, {"medium", "وسط"}, {"large", "كبير"}, {"xlarge", "أكبر"}}),
        field("system.language", K::select, "لغة الواجهة", 320, {{"ar", "العربية"}, {"en", "English"}}),
        field("system.theme", K::select, "المظهر", 320, {{"light", "نهاري"}, {"dark", "ليلي"}}),
        field("system.menu_style", K::select, "شكل قوائم البرنامج", 320, {{"menus", "قوائم منسدلة في سطر واحد"}, {"icons", "أيقونات (الشريط)"}}, "في ويندوز وماك ولينكس — والجوال واللوحي بالأيقونات دائماً", "menus"),
        field("costcenter.enabled", K::boolean, "تفعيل مراكز الكلفة", 320),
        field("costcenter.required_in_pos", K::boolean, "إلزام اختيار مركز الكلفة في نقطة البيع", 320),
    }));
    // 13. الحسابات الافتراضية
    sections.push_back(section("الحسابات الافتراضية", "account_tree", std::nullopt, std::nullopt, {
        field("acc.cash", K::text, "حساب الصندوق", 320),
        field("acc.bank", K::text, "حساب المصرف", 320),
        field("acc.customers", K::text, "حساب الزبائن (الأب)", 320),
        field("acc.vendors", K::text, "حساب الموردين (الأب)", 320),
        field("acc.sales", K::text, "حساب المبيعات", 320),
        field("acc.sales_return", K::text, "حساب مردودات المبيعات", 320),
        field("acc.purchases", K::text, "حساب المشتريات", 320),
        field("acc.purchase_return", K::text, "حساب مردودات المشتريات", 320),
        field("acc.purchase_expense", K::text, "حساب مصاريف الشراء", 320),
        field("acc.inventory", K::text, "حساب المخزون", 320),
        field("acc.cogs", K::text, "حساب تكلفة البضاعة المباعة", 320),
        field("acc.opening_stock", K::text, "حساب بضاعة أول المدة", 320),
        field("acc.closing_stock", K::text, "حساب بضاعة آخر المدة", 320),
        field("acc.vat_sales", K::text, "ضريبة القيمة المضافة — مبيعات", 320),
        field("acc.vat_purchase", K::text, "ضريبة القيمة المضافة — مشتريات", 320),
        field("acc.discount_given", K::text, "حساب الحسم الممنوح", 320),
        field("acc.discount_earned", K::text, "حساب الحسم المكتسب", 320),
        field("acc.other_revenue", K::text, "حساب الإيرادات الأخرى", 320),
        field("acc.stock_out", K::text, "حساب مقابل مذكرات الإخراج", 320),
    }));
    // 14. الطباعة
    sections.push_back(section("الطباعة", "printer", std::nullopt, std::nullopt, {
        field("print.default_layout", K::select, "تخطيط فاتورة البيع", 320, {{"a4", "A4"}, {"thermal", "حراري 80 مم"}}),
        field("print.pos_layout", K::select, "تخطيط فاتورة نقطة البيع", 320, {{"thermal", "حراري 80 مم"}, {"a4", "A4"}}),
        field("print.report_paper", K::select, "ورق التقارير (طباعةً وواتساب)", 320, {{"a4", "A4"}, {"a5", "A5"}, {"thermal80", "حراري 80 مم"}, {"thermal58", "حراري 58 مم"}}),
        field("print.shift_paper", K::select, "ورق تقرير الوردية واليومية", 320, {{"auto", "حسب تخطيط نقطة البيع"}, {"a4", "A4"}, {"a5", "A5"}, {"thermal80", "حراري 80 مم"}, {"thermal58", "حراري 58 مم"}}),
        field("print.copies", K::number, "عدد النسخ", 320),
        field("print.show_logo", K::boolean, "إظهار الشعار", 320),
        field("print.head_en", K::text, "ترويسة القيود والسندات بالإنجليزية", 520, {}, "أسطر تفصلها | — مثال: Sample Trading Est. | Riyadh - K.S.A | Tel: 0500000000"),
        field("print.footer", K::text, "عبارة أسفل الفاتورة", 320),
        field("print.terms", K::text, "سياسة الاسترجاع والاستبدال والشروط", 320, {}, "تُطبع في إطارٍ أسفل كل فاتورة — مثال: يُقبل الاسترجاع خلال ٧ أيام بالفاتورة وبحالته الأصلية."),
    }));
    // 15. الملصقات
    sections.push_back(section("الملصقات", "qr_scanner", std::nullopt, std::nullopt, {
        field("label.width_mm", K::number, "عرض الملصق (مم)", 320),
        field("label.height_mm", K::number, "ارتفاع الملصق (مم)", 320),
        field("label.columns", K::number, "عدد الملصقات في الصف", 320),
        field("label.font_size", K::number, "حجم الخط", 320),
        field("label.barcode_type", K::select, "نوع الباركود", 320, {{"code128", "Code 128"}, {"ean13", "EAN-13"}}),
        field("label.show_name", K::boolean, "إظهار اسم المنتج", 320),
        field("label.show_price", K::boolean, "إظهار السعر", 320),
        field("label.show_code", K::boolean, "إظهار الرقم أسفل الباركود", 320),
        field("label.show_company", K::boolean, "إظهار اسم المنشأة", 320),
    }));
    // Returned by value, so the caller owns the whole list. While it was being built, push_back
    // could move the sections to new storage, which is harmless because no pointer into the list
    // is given out until the finished result rests in the static of settingsCatalogue.
    return sections;
}

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole run and the caller
// need not copy it. Text that goes by these names depends on their exact spelling, so they should
// change only together with the code that reads them.
std::string_view settingKindName(SettingKind kind) {
    // There is no default label on purpose of checking: a compiler that warns about unhandled
    // enumerators can then point here when a new kind is added without a name. With a default
    // label that warning would usually stay silent.
    switch (kind) {
    case K::text: return "text";
    case K::number: return "number";
    case K::boolean: return "boolean";
    case K::select: return "select";
    case K::action: return "action";
    case K::time: return "time";
    case K::currency: return "currency";
    case K::image: return "image";
    }
    // Reached only when the value matches none of the cases, for example a number cast to the
    // enum. Such a value is named like plain text, and the return also keeps the function from
    // ending without a result.
    return "text";
}

// Compares the stored value, not the label, byte for byte. For zatca.zero_category, "Z" is found
// while "z" and the Arabic label are not. A field without options, such as a text or number field,
// answers false for whatever is asked, so the call says something useful only for a field that has
// a list. The option values in the catalogue are all non-empty, so an empty value is not found
// either; a caller that takes empty to mean "not set" has to test for that first.
bool SettingField::hasOption(std::string_view value) const {
    for (const SettingOption& option : options) {
        if (option.value == value) return true;
    }
    return false;
}

// The reference stays valid until static objects are destroyed at exit, so callers can keep it,
// and pointers to its sections and fields, without copying. The list is const, so several threads
// can read it at once without a lock.
const std::vector<SettingsSection>& settingsCatalogue() {
    // The list is built on the first call, not at program start, so the order in which other files
    // initialise their globals does not matter. The language makes this initialisation
    // thread-safe: a second thread that arrives meanwhile waits for the finished list. If building
    // threw, for instance for lack of memory, the next call would try again.
    static const std::vector<SettingsSection> catalogue = buildCatalogue();
    return catalogue;
}

// Goes through the sections in catalogue order and compares the whole key, with case counting. The
// result points into the shared list: the caller does not own it, must not delete it, and can keep
// it for as long as the list lives. The cost grows with the number of fields, which is small for
// one lookup but worth remembering inside a loop over many keys.
const SettingField* findSettingField(std::string_view key) {
    // Inside these loops the names section and field mean the loop variables and hide the helper
    // functions of the same names above. Both must be references: with a copy, the address
    // returned below would belong to a local object that is gone once the function returns.
    for (const SettingsSection& section : settingsCatalogue()) {
        for (const SettingField& field : section.fields) {
            if (field.key == key) return &field;
        }
    }
    // A null result is a normal answer, given for an unknown or empty key, so callers have to test
    // for it before using the field. A setting can exist in a company's data and still have no
    // field in the catalogue.
    return nullptr;
}

// The catalogue lists these four keys as plain text, so their kind does not show that they hold
// dates; this function is the one place here that does. A new setting compared in the same way
// needs its key added here as well as a field in the catalogue. Zero padding is what makes
// comparing as text work: month "02" sorts before "10", but a bare "2" sorts after it, because the
// character 2 is greater than 1. The function looks only at the key and does not check the value.
bool isDateSettingKey(std::string_view key) {
    // The lock date and the tourism upload window are compared with document dates as text; the start date
    // is shown and compared the same way. A date typed any other way would make those comparisons wrong.
    return key == "system.lock_date" || key == "company.start_date" || key == "ntmp.start_date" ||
           key == "ntmp.closed_before";
}

// Returns the host part of an https address, or an empty string when the address is refused; there
// is no separate error, so empty is the one sign of refusal. The steps depend on their order: the
// scheme first, then characters that must not appear anywhere, then the cut down to host and port,
// and last the port itself. Path, query and fragment are allowed and are left out of the result.
std::string httpsAddressHost(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    // The scheme is eight characters long, so an address of eight or fewer has no room for a host.
    // The test also keeps address[i] in the loop below within the text, including for an empty
    // address.
    if (address.size() <= scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = address[i];
        // Folds ASCII capitals only, without asking the locale, so "HTTPS" and "https" are both
        // accepted. For 'H' the sum is 72 - 65 + 97 = 104, which is 'h'. Only the local character
        // changes; the address itself keeps its case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return {};
    }
    // The bytes are read as unsigned on purpose of the comparison: where char is signed, the bytes
    // of a non-ASCII letter would be negative, fall below 0x20 and be refused as control
    // characters. The loop covers the whole address, so a space or line break in the path refuses
    // it just as one in the host does.
    for (unsigned char c : address) {
        // The value 0x20 is the space, so this one comparison takes in the space, tab, line breaks
        // and the zero byte, and 0x7f is the remaining ASCII control character. The backslash is
        // refused because common URL parsers read it as a slash for https, and would then end the
        // host at a different place than the search below, which does not count it as a separator.
        if (c <= 0x20 || c == 0x7f || c == '\\') return {};
    }
    const std::string_view rest = address.substr(scheme.size());
    // The host and port end at the first slash, question mark or hash, whichever comes first. From
    // "h:443/v1?x=2" this leaves "h:443". With none of the three, find_first_of gives npos and
    // substr keeps the whole rest. When a separator follows the scheme at once, the part is empty
    // and the function ends by returning an empty host.
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // An @ here would mean that user details stand before the host, as in "u:p@h", where the host
    // is "h" but the cut at the first colon would give "u". Refusing the form keeps the returned
    // host the one a client would connect to. Only this part is searched, so an @ in the path or
    // query does no harm.
    if (authority.find('@') != std::string_view::npos) return {};
    std::string_view host = authority;
    // An IPv6 address is written in brackets because it contains colons itself. It needs its own
    // branch: the cut at the first colon used for ordinary names would reduce "[::1]" to a lone
    // bracket.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return {};
        const std::string_view after = host.substr(close + 1);
        // After the closing bracket only a port can follow, so "[::1]x" is refused here. Without
        // this test the stray text would pass into the port check, which skips the first character
        // without looking at it, and "[::1]x1" would be accepted.
        if (!after.empty() && after.front() != ':') return {};
        // The brackets stay part of the host. For "[::1]:443" the closing bracket is at index 4,
        // so five characters are kept and the result is "[::1]". Code that compares hosts or hands
        // one to a resolver has to expect the brackets.
        host = host.substr(0, close + 1);
        // Two characters are just the brackets with nothing between them, which names no host. A
        // missing closing bracket has already been refused above.
        if (host.size() <= 2) return {};
    } else {
        // Without a colon, find gives npos and the whole text is the host. With a leading colon,
        // as in ":443", the host becomes empty, and that empty text is what the function returns
        // in the end, so the case needs no test of its own.
        host = host.substr(0, host.find(':'));
    }
    // In both branches the host is a prefix of the authority, so its length is also the place
    // where the rest begins. That rest is either empty or starts with the colon, and the size
    // limits below count that colon.
    const std::string_view port = authority.substr(host.size());
    if (!port.empty()) {
        // A size of 1 is a colon with no digits after it, and a size above 6 is a colon with more
        // than five digits. The highest port, 65535, has five digits, so it passes with a size of
        // 6, and ":443" passes with a size of 4.
        if (port.size() == 1 || port.size() > 6) return {};
        // The colon is skipped and each remaining character must be an ASCII digit, so signs,
        // further colons and Arabic-Indic digits are refused. This is also where an IPv6 address
        // typed without brackets fails, because its second colon ends up among the digits.
        for (char c : port.substr(1))
            if (c < '0' || c > '9') return {};
    }
    // Copied into a string because the views point into the caller's text, which may not outlive
    // the call. The host keeps the case it was typed in: only the scheme was folded, so code that
    // compares hosts has to ignore case itself.
    return std::string(host);
}

// Blanks at both ends are forgiven because they easily come along when an address is pasted, and
// httpsAddressHost would refuse them. Only this function's own view is shortened, so the caller's
// text still has the blanks, and a caller that stores the address has to trim it first. Spaces and
// tabs are the only characters trimmed; a line break at the end still makes the address invalid.
bool isValidNtmpBaseUrl(std::string_view address) {
    while (!address.empty() && (address.front() == ' ' || address.front() == '\t')) address.remove_prefix(1);
    while (!address.empty() && (address.back() == ' ' || address.back() == '\t')) address.remove_suffix(1);
    // The host itself is not needed here, only whether there is one. An empty address, or one made
    // only of blanks, is down to nothing by now and is therefore reported as invalid, so a caller
    // that allows the setting to be left empty has to handle that before calling.
    return !httpsAddressHost(address).empty();
}

}  // namespace tesvar
