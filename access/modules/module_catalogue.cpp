/*
 * Holds the fixed records and colours of the modules and decides from a settings map and a
 * permission callback what a user may open. A module question builds the switch key from the value
 * name, looks it up in the map and reads the stored text with isYes. Feature checks add the
 * permission callback to that answer, and document checks first translate the kind into one module
 * and one permission key. Nothing is cached between calls except the static catalogue, so a
 * changed setting counts from the next call.
 */
#include "access/modules/module_catalogue.h"

#include <array>

namespace tesvar {
namespace {

// The position is the meaning: entry n names the AppModule whose numeric value is n, so both lists
// must keep the same order. A value inserted in the middle of the enum alone would shift the names
// after it, and with them the switch keys looked up in the settings.
constexpr std::array<std::string_view, 21> kValueNames = {
    "sales",   "purchase", "accounting", "manufacturing", "inventory",    "restaurant", "expenses",
    "addons",  "kitchen",  "hotel",      "property",      "hr",           "clinic",     "tourism",
    "installments", "crm", "whatsapp",   "umrah",         "insurance",    "physio",     "hospital"};

// Precondition: m is a declared enum value, because its number is used as an index without a range
// check.
std::string_view valueName(AppModule m) { return kValueNames[static_cast<std::size_t>(m)]; }

// Accepts "1" and the word true in any letter case, so "TRUE" and "True" count as yes. "0", "yes",
// " true" with a blank and the empty text count as no.
bool isYes(const std::string& v) {
    if (v == "1") return true;
    // Only a four-character text can still match, so longer values are turned away before the copy
    // is made.
    if (v.size() != 4) return false;
    std::string lower = v;
    // Lowers ASCII letters by arithmetic, independent of the locale: 'T' is 84, and 84 - 65 + 97
    // gives 116, which is 't'.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "true";
}

}  // namespace

const std::vector<ModuleInfo>& moduleCatalogue() {
    using M = AppModule;
    // Built once, on the first call. The order is that of display and differs from the enum:
    // tourism has enum value 13 but stands at index 10 here, so the vector must not be indexed by
    // AppModule. The views in the records point at string literals and stay valid for the whole
    // run.
    static const std::vector<ModuleInfo> catalogue = {
        {M::sales, "sales", "المبيعات", "sell", "فواتير المبيعات، المرتجعات، عروض الأسعار، طلبات البيع، نقاط البيع."},
        {M::purchase, "purchase", "المشتريات", "cart", "فواتير المشتريات، مرتجع الشراء، طلبات الشراء، أسعار الموردين."},
        {M::accounting, "accounting", "الشجرة المحاسبية", "tree",
         "دليل الحسابات، سندات القيد والقبض والدفع، الأستاذ، ميزان المراجعة، القوائم الختامية."},
        {M::manufacturing, "manufacturing", "التصنيع", "factory",
         "نماذج التصنيع (BOM)، أوامر التشغيل، صرف المواد واستلام الإنتاج وتكلفة الوحدة."},
        {M::inventory, "inventory", "المستودعات والتخزين", "warehouse",
         "دليل المستودعات، الجرد، المناقلات، تقييم المخزون، الصلاحيات والأرقام التسلسلية."},
        {M::restaurant, "restaurant", "المطاعم", "restaurant", "الطاولات، الطلبات، الوجبات المركّبة، الصالة والسفري والتوصيل."},
        {M::expenses, "expenses", "المصاريف", "expense", "أبواب المصاريف، سندات الصرف، توزيع المصاريف على مراكز الكلفة."},
        {M::addons, "addons", "الإضافات", "addon", "الفوترة الإلكترونية، المزامنة، التقارير الإضافية، الأجهزة الطرفية."},
        {M::kitchen, "kitchen", "المطبخ", "kitchen", "شاشة المطبخ (KDS)، طباعة أوامر التحضير، متابعة حالة الأصناف."},
        {M::installments, "installments", "الأقساط", "schedule",
         "تقسيط الفواتير، جداول الأقساط، تحصيلها بسندات قبض، ومتابعة المتأخرات."},
        {M::tourism, "tourism", "الرصد السياحي", "tourism",
         "الرفع المالي لوزارة السياحة: مطابقة دليل الحسابات بدليل الوزارة، ورفع قيود كل يوم إلى منصّة الرصد السياحي (NTMP)."},
        {M::hr, "hr", "الموارد البشرية", "badge",
         "الموظفون وعقودهم ووثائقهم، الحضور من أجهزة البصمة، الإجازات والسلف، الرواتب والتأمينات الاجتماعية وملف حماية الأجور (مدد)."},
        {M::whatsapp, "whatsapp", "واتساب", "chat",
         "ربط رقم المنشأة، إرسال الفواتير والتقارير PDF، تقرير إقفال الوردية، والتقرير اليومي لرقم محدد."},
        {M::hotel, "hotel", "الفنادق والشقق المفروشة", "hotel",
         "لوحة الغرف، الحجوزات الفردية والجماعية، التسكين والمغادرة، حسابات النزلاء والكاشير، التدبير الفندقي، نهاية اليوم، وشموس."},
        {M::property, "property", "إدارة الأبنية والأملاك", "apartment",
         "المباني والوحدات، عقود الإيجار ودفعاتها وتحصيلها، الصيانة، الملّاك وجمعيات الملّاك."},
        {M::clinic, "clinic", "العيادات", "clinic",
         "ملف المريض والاستقبال، المواعيد وجداول الأطباء، شاشة الطبيب والتشخيص والوصفات، فوترة الزيارة وحصة المريض."},
        {M::insurance, "insurance", "التأمين الطبي", "insurance",
         "شركات التأمين والوثائق، الأهلية والموافقات المسبقة، المطالبات والتسويات، والربط بمنصة نفيس (NPHIES)."},
        {M::hospital, "hospital", "المستشفيات", "hospital",
         "الأقسام والأسرّة، التنويم والنقل والخروج، الطوارئ والفرز، جدول العمليات، ملاحظات التمريض وسجل إعطاء الأدوية، وفوترة أيام الإقامة."},
        {M::physio, "physio", "العلاج الطبيعي", "physio",
         "خطط العلاج وأهدافها، جدولة الجلسات وتسجيلها، مقياس الألم والتقدم، وباقات الجلسات أو الدفع لكل جلسة."},
        {M::crm, "crm", "علاقات العملاء", "crm",
         "مسار المحتملين والتحويل، الشرائح والحملات وعائدها لعملاء كل الوحدات (العملاء والمرضى والنزلاء والمستأجرين والمعتمرين)، المهام والاستدعاء والاستبقاء، الاستبيانات والشكاوى، نقاط الولاء والإحالات، وتقاريرها."},
        {M::umrah, "umrah", "العمرة والحج", "umrah",
         "الباقات والرحلات وسعتها، المعتمرون بجوازاتهم ومحارمهم ومستنداتهم، الحجوزات من عرض السعر إلى التأكيد والفاتورة، التأشيرات بمراحلها، الوكلاء وكشوفهم، تكاليف الرحلة وربحها، قائمة الأعمال، وتصدير بيانات نسك."},
    };
    return catalogue;
}

// Searches by the module field because record order and enum order differ. The reference points
// into the static catalogue, so callers may keep it.
const ModuleInfo& moduleInfoFor(AppModule module) {
    for (const ModuleInfo& info : moduleCatalogue())
        if (info.module == module) return info;
    return moduleCatalogue().front();  // unreachable: every module has a record
}

std::string appModuleText(AppModule module) { return "AppModule." + std::string(valueName(module)); }

std::string_view moduleColor(AppModule module) {
    using M = AppModule;
    // There is no default case, which lets a compiler warn when a new enum value has no colour
    // here.
    switch (module) {
    case M::accounting: return "#1F3A5F";
    case M::sales: return "#0F6F5C";
    case M::purchase: return "#8C5A2B";
    case M::inventory: return "#2C6E8F";
    case M::manufacturing: return "#5C5470";
    case M::restaurant: return "#9C4B3C";
    case M::expenses: return "#7A6A2F";
    case M::addons: return "#4A6572";
    case M::installments: return "#6B4E9B";
    case M::kitchen: return "#3F6B4F";
    case M::tourism: return "#1E6F7A";
    case M::hr: return "#8A4F6E";
    case M::whatsapp: return "#128C7E";
    case M::hotel: return "#7A4B1E";
    case M::property: return "#3D5A80";
    case M::clinic: return "#1F7A8C";
    case M::insurance: return "#3B5BA5";
    case M::hospital: return "#B0413E";
    case M::physio: return "#2E8B57";
    case M::crm: return "#6A4C93";
    case M::umrah: return "#8D6E2F";
    }
    // Neutral grey for a value that matches no case, so the caller still gets a usable colour
    // text.
    return "#4A4A4A";
}

std::string moduleColorText(AppModule module) { return std::string(moduleColor(module)); }

// AppModule::hotel gives "module.hotel.enabled". The middle part comes from kValueNames, not from
// ModuleInfo::key, so the two spellings have to agree. Renaming a value would leave switches
// stored under the old key unread, and the module would count as on.
std::string moduleSwitchKey(AppModule module) { return "module." + std::string(valueName(module)) + ".enabled"; }

bool isModuleSwitchedOn(const SettingsMap& settings, AppModule module) {
    const auto it = settings.find(moduleSwitchKey(module));
    // A missing switch means on, so a company with no stored settings has its modules available. A
    // stored value must pass isYes: "0" and an empty text both switch the module off.
    return it == settings.end() || isYes(it->second);
}

// The combined checks below ask through this function, so a further condition added here reaches
// them too.
bool isModuleOn(const SettingsMap& settings, AppModule module) { return isModuleSwitchedOn(settings, module); }

bool hotelOrPropertyEnabled(const SettingsMap& settings) {
    // One of the two is enough; the answer is false only when both are switched off.
    return isModuleOn(settings, AppModule::hotel) || isModuleOn(settings, AppModule::property);
}

bool isWhatsappModuleOn(const SettingsMap& settings) { return isModuleOn(settings, AppModule::whatsapp); }

bool canUseModuleFeature(const SettingsMap& settings, const PermissionCheck& hasPermission, AppModule module,
                         std::string_view permissionKey) {
    // The switch is tested first, so the callback is not run for a module that is off. An empty
    // callback denies, since calling an empty std::function would throw std::bad_function_call.
    return isModuleOn(settings, module) && hasPermission && hasPermission(permissionKey);
}

// Translates a document kind into the module that must be on and the view permission that must be
// held. Kinds are compared exactly, including letter case.
bool canOpenDocumentKind(const SettingsMap& settings, const PermissionCheck& hasPermission, std::string_view kind) {
    if (kind == "purchase" || kind == "purchase_return" || kind == "purchase_order")
        return canUseModuleFeature(settings, hasPermission, AppModule::purchase, "inv.purchase.view");
    if (kind == "sale" || kind == "sale_return" || kind == "quote" || kind == "sale_order")
        return canUseModuleFeature(settings, hasPermission, AppModule::sales, "inv.sale.view");
    // Whatever is not named above is judged as a stock document, including an unknown or empty
    // kind. A new sales or purchase kind therefore has to be added to the lists above, or it would
    // follow the inventory switch and "inv.transfer".
    return canUseModuleFeature(settings, hasPermission, AppModule::inventory, "inv.transfer");
}

// Asks canOpenDocumentKind for each kind, so a list and a single check cannot disagree. With
// purchase switched off and the permissions granted, the three purchase kinds drop out and the
// other seven remain.
std::vector<std::string> visibleDocumentKinds(const SettingsMap& settings, const PermissionCheck& hasPermission) {
    // The order here is the order of the result. The texts must match those canOpenDocumentKind
    // compares with, as a misspelt one would fall through to the inventory rule.
    static constexpr std::string_view kKinds[] = {"sale",     "sale_return",     "quote",          "sale_order",
                                                  "purchase", "purchase_return", "purchase_order", "transfer",
                                                  "stock_in", "stock_out"};
    std::vector<std::string> out;
    for (std::string_view k : kKinds)
        if (canOpenDocumentKind(settings, hasPermission, k)) out.emplace_back(k);
    return out;
}

}  // namespace tesvar
