/*
 * Proposes ministry chart numbers for the company's own accounts by comparing names, and writes or
 * undoes such proposals in ntmp_map. Names become sets of concept tokens, which the chart index
 * weighs by how rare they are in the active chart. An account's profile limits which entries it
 * may take, and best() scores the admitted ones. proposeMappingsOver walks the accounts from the
 * top of the tree downwards, because an account without its own number follows its nearest mapped
 * ancestor. MinistryMatcher and the free functions at the end connect this to the database.
 */
#include "tourism/ntmp/ministry_matcher.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"

namespace tesvar {

namespace {

// ---- UTF-8 ----

std::u32string decodeUtf8(std::string_view text) {
    // Does not fail on malformed input: a byte that starts no complete sequence becomes U+FFFD and
    // decoding goes on with the next byte. Example: D8 A7 gives 0x18 from the lead byte, then
    // (0x18 << 6) | 0x27 = U+0627.
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            // The text ends inside a sequence; without this test the next read would run past the
            // view.
            if (i + k >= text.size()) {
                ok = false;
                break;
            }
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only the lead byte is skipped, so that a character right after a broken one is still
            // read: D8 41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The reverse of decodeUtf8. U+0627 is below 0x800 and gives two bytes: 0xC0 | 0x18 = D8 and 0x80
// | 0x27 = A7.
std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool isLatinLower(char32_t c) { return c >= U'a' && c <= U'z'; }
// Expects normalized text: upper-case Latin letters do not count, and neither do digits, so
// "cash2" ends as the word "cash".
bool isWordChar(char32_t c) { return isLatinLower(c) || (c >= 0x0621 && c <= 0x064A); }

// Brings spelling variants to one form so that names and keyword lists compare equal. Lower-casing
// has to come first, since the hyphen rule below only recognises lower-case letters. Spaces and
// punctuation stay; the tokenizer splits on them.
std::u32string normalize32(std::u32string_view in) {
    std::u32string lowered(in);
    for (char32_t& c : lowered)
        if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    // A hyphen between two Latin letters joins them; matches do not overlap.
    std::u32string joined;
    joined.reserve(lowered.size());
    for (std::size_t i = 0; i < lowered.size();) {
        // "e-mail" becomes "email". In "a-b-c" the first match uses up "a-b", so the second hyphen
        // has no letter left before it and the result is "ab-c".
        if (i + 2 < lowered.size() && isLatinLower(lowered[i]) && lowered[i + 1] == U'-' &&
            isLatinLower(lowered[i + 2])) {
            joined.push_back(lowered[i]);
            joined.push_back(lowered[i + 2]);
            i += 3;
        } else {
            joined.push_back(lowered[i]);
            ++i;
        }
    }
    std::u32string out;
    out.reserve(joined.size());
    for (char32_t c : joined) {
        // Arabic vowel marks, the superscript alef and the stretching character carry no meaning
        // for matching and are dropped.
        if ((c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640) continue;
        // Folds alef with hamza, madda or wasla to plain alef, teh marbuta to heh, alef maksura
        // and yeh with hamza to yeh, and waw with hamza to waw. Text compared with the result must
        // have gone through the same folding.
        switch (c) {
        case U'\u0623':
        case U'\u0625':
        case U'\u0622':
        case U'\u0671': c = U'\u0627'; break;
        case U'\u0629': c = U'\u0647'; break;
        case U'\u0649': c = U'\u064A'; break;
        case U'\u0624': c = U'\u0648'; break;
        case U'\u0626': c = U'\u064A'; break;
        default: break;
        }
        out.push_back(c);
    }
    return out;
}

bool startsWith(std::u32string_view s, std::u32string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Expects a normalized word. Words made only of Latin letters lose a plural ending, all others are
// tried against the Arabic prefixes. The result need not be a real word ("taxes" gives "taxe"); it
// only has to be the same for the keyword table and for account names.
std::u32string stem32(std::u32string word) {
    const bool latin = !word.empty() && std::all_of(word.begin(), word.end(), isLatinLower);
    if (latin) {
        const auto n = word.size();
        // "salaries" has 8 letters and becomes "salar" + "y". This must be tried before the plain
        // "s" rule, which would leave "salarie".
        if (n >= 5 && word.compare(n - 3, 3, U"ies") == 0) return word.substr(0, n - 3) + U"y";
        // Short words such as "gas" would lose a letter that belongs to them.
        if (n <= 3) return word;
        // A double s is no plural: "costs" becomes "cost", but "loss" stays.
        if (word[n - 1] == U's' && word[n - 2] != U's') return word.substr(0, n - 1);
        return word;
    }
    // The first two rules remove only the joined letter and leave the article for the last rule,
    // so their order matters: والبنك (6 letters) becomes البنك (5) and then بنك (3). The length
    // limits leave at least two letters of the word.
    if (word.size() >= 5 && startsWith(word, U"\u0648\u0627\u0644")) word.erase(0, 1);  // وال
    if (word.size() >= 5 && startsWith(word, U"\u0628\u0627\u0644")) word.erase(0, 1);  // بال
    if (word.size() >= 5 && startsWith(word, U"\u0644\u0644")) word.erase(0, 2);        // لل
    if (word.size() >= 4 && startsWith(word, U"\u0627\u0644")) word.erase(0, 2);        // ال
    return word;
}

// Each row is a concept and the words that stand for it. An entry has to be a single word of two
// or more letters, because the tokenizer looks up one word at a time and drops shorter ones.
// Spelling variants need no row of their own, as the lookup map normalizes and stems the words.
// Should two concepts claim the same stem, the earlier row keeps it.
const std::vector<std::pair<std::string, std::vector<std::string>>> kKeywordTable = {
    {"CASH", {"صندوق", "نقد", "نقديه", "نقديات", "خزينه", "خزنه", "cash", "safe", "box", "petty", "fund"}},
    {"CUSTODY", {"عهده", "عهد", "custody", "hf"}},
    {"BANK", {"بنك", "بنوك", "بنكي", "بنكيه", "مصرف", "مصارف", "bank", "banks"}},
    {"RECEIVABLE", {"عميل", "عملاء", "زبون", "زبائن", "مدين", "مدينون", "مدينين", "مدينه", "ar", "receivable", "receivables", "debtor", "debtors", "customer", "customers"}},
    {"PAYABLE", {"دائن", "دائنون", "دائنين", "دائنه", "payable", "payables", "creditor", "creditors"}},
    {"VENDOR", {"مورد", "موردون", "موردين", "supplier", "suppliers", "vendor", "vendors"}},
    {"TAX", {"ضريبه", "ضرائب", "قيمه", "مضافه", "vat", "tax", "taxes"}},
    {"SALES", {"مبيعات", "بيع", "مخرجات", "sales", "sale", "output"}},
    {"PURCHASE", {"مشتريات", "شراء", "مدخلات", "purchase", "purchases", "input"}},
    {"REVENUE", {"ايراد", "ايرادات", "دخل", "revenue", "revenues", "income"}},
    {"EXPENSE", {"مصروف", "مصروفات", "مصاريف", "نفقات", "expense", "expenses", "exp"}},
    {"ROOM", {"غرفه", "غرف", "ايواء", "room", "rooms", "lodging"}},
    {"HOUSING", {"سكن", "اسكان", "accommodation", "housing"}},
    {"HOUSEKEEPING", {"اشراف", "housekeeping", "hk"}},
    {"FRONT", {"استقبال", "reception", "front", "fo"}},
    {"FOOD", {"طعام", "اغذيه", "مطعم", "food", "restaurant"}},
    {"COFFEE", {"كوفي", "كافيه", "مقهي", "coffee", "cafe"}},
    {"KITCHEN", {"مطبخ", "مطابخ", "kitchen"}},
    {"BEVERAGE", {"مشروبات", "beverage", "beverages", "drinks", "drink", "bev"}},
    {"SALARY", {"راتب", "رواتب", "اجور", "اجر", "salary", "salaries", "wage", "wages", "payroll", "casual", "عماله", "عمال", "labor", "labour"}},
    {"STAFF", {"موظف", "موظفين", "employee", "employees", "staff", "emp"}},
    {"BENEFIT", {"مزايا", "benefit", "benefits", "نهايه", "end", "اجازات", "اجازه", "vacation", "leave"}},
    {"GOSI", {"اجتماعيه", "gosi", "social"}},
    {"MEDICAL", {"طبي", "طبيه", "علاج", "medical"}},
    {"TICKET", {"تذاكر", "تذكره", "طيران", "ticket", "tickets", "flight"}},
    {"BONUS", {"مكافاه", "مكافات", "مكفات", "حوافز", "bonus", "incentive", "incentives"}},
    {"MEALS", {"وجبات", "وجبه", "meals", "meal"}},
    {"IQAMA", {"اقامه", "اقامات", "iqama", "تصريح", "permit", "permits"}},
    {"VISA", {"فيزا", "visa"}},
    {"MADA", {"مدي", "mada"}},
    {"OVERTIME", {"اضافي", "overtime"}},
    {"RENT", {"ايجار", "ايجارات", "اجار", "rent", "rental", "lease"}},
    {"DEPRECIATION", {"اهلاك", "اهتلاك", "depreciation"}},
    {"AMORTIZATION", {"اطفاء", "amortization"}},
    {"ACCUMULATED", {"مجمع", "accumulated"}},
    {"ELECTRICITY", {"كهرباء", "كهربائيه", "كهربائي", "electricity", "electrical", "power", "light", "bulbs"}},
    {"WATER", {"مياه", "ماء", "water"}},
    {"UTILITIES", {"مرافق", "utilities", "utility", "استهلاك", "استهلاكات", "bill", "bills", "consumption"}},
    {"MAINTENANCE", {"صيانه", "اصلاح", "اصلاحات", "maintenance", "repair", "repairs"}},
    {"ENGINEERING", {"هندسه", "engineering", "eng"}},
    {"CLEANING", {"نظافه", "تنظيف", "cleaning"}},
    {"LAUNDRY", {"غسيل", "مغسله", "laundry"}},
    {"LINEN", {"بياضات", "فرش", "linen"}},
    {"UNIFORM", {"يونيفورم", "زي", "uniform", "uniforms"}},
    {"SUPPLIES", {"مستلزمات", "اغراض", "supplies", "supply", "amenities"}},
    {"DECOR", {"ديكورات", "ديكور", "تزيين", "decoration"}},
    {"TELEPHONE", {"هاتف", "تليفون", "تليفونات", "تلفون", "اتصالات", "جوال", "انترنت", "telephone", "phone", "communication", "communications", "internet"}},
    {"INSURANCE", {"تامين", "insurance"}},
    {"MARKETING", {"اعلان", "اعلانات", "دعايه", "تسويق", "advertising", "marketing"}},
    {"ASSET", {"اصل", "اصول", "موجودات", "asset", "assets"}},
    {"FIXED", {"ثابت", "ثابته", "fixed"}},
    {"FURNITURE", {"اثاث", "مفروشات", "furniture"}},
    {"EQUIPMENT", {"معدات", "اجهزه", "عدد", "ادوات", "تجهيزات", "equipment", "tools"}},
    {"COMPUTER", {"كمبيوتر", "حاسب", "حاسوب", "تقنيه", "computer", "computers"}},
    {"SOFTWARE", {"برامج", "برنامج", "برمجيات", "نظام", "انظمه", "software", "system", "systems"}},
    {"AIRCON", {"تكييف", "تكييفات", "مكيفات", "تشيلر", "chiller", "conditioning"}},
    {"ELEVATOR", {"مصعد", "مصاعد", "elevator", "elevators", "lift"}},
    {"FIRE", {"حريق", "انذار", "fire", "alarm"}},
    {"PEST", {"رش", "حشرات", "افات", "pest"}},
    {"WASTE", {"مخلفات", "نفايات", "رابش", "garbage", "waste"}},
    {"PLUMBING", {"سباكه", "plumbing"}},
    {"PAINT", {"دهانات", "دهان", "painting", "paint"}},
    {"CARPENTRY", {"نجاره", "carpentry", "carpenter"}},
    {"GENERATOR", {"مولد", "generator"}},
    {"CAMERA", {"كاميرات", "كاميرا", "camera", "cameras"}},
    {"AUDIT", {"مراجعه", "تدقيق", "audit"}},
    {"CONTRACT", {"عقد", "عقود", "contract", "contracts"}},
    {"BOOKING", {"حجز", "حجوزات", "منصه", "منصات", "booking", "ota"}},
    {"VEHICLE", {"سياره", "سيارات", "vehicle", "vehicles", "car"}},
    {"BUILDING", {"مبني", "مباني", "building", "buildings"}},
    {"CAPITAL", {"راس", "مال", "راسمال", "capital"}},
    {"EQUITY", {"حقوق", "ملكيه", "equity"}},
    {"RETAINED", {"مبقاه", "محتجزه", "مرحله", "مرحل", "retained"}},
    {"PROFIT", {"ربح", "ارباح", "profit"}},
    {"LOSS", {"خساره", "خسائر", "loss"}},
    {"OWNER", {"مالك", "owner"}},
    {"DISCOUNT", {"خصم", "حسم", "discount", "discounts", "allowance", "allowances"}},
    {"RETURN", {"مرد", "مردود", "مردودات", "return", "returns"}},
    {"PAID", {"دفعه", "دفعات", "مدفوع", "مدفوعه", "paid", "payment", "payments", "paym"}},
    {"PREPAID", {"مقدم", "مقدمه", "مقدما", "مقدمات", "prepaid", "advance", "advances"}},
    {"ACCRUED", {"استحقاق", "استحقاقات", "مستحق", "مستحقه", "مستحقات", "مخصص", "مخصصات", "accrued", "accrual", "accruals", "provision", "provisions", "due"}},
    {"LOAN", {"قرض", "قروض", "سلف", "سلفه", "loan", "loans"}},
    {"INVENTORY", {"مخزون", "مستودع", "بضاعه", "inventory", "stock", "store"}},
    {"COMMISSION", {"عموله", "عمولات", "سعي", "commission", "commissions"}},
    {"FEES", {"رسوم", "اتعاب", "fees", "charges", "charge"}},
    {"PROFESSIONAL", {"مهنيه", "استشاريه", "استشارات", "professional", "consulting", "consultancy"}},
    {"GOVERNMENT", {"حكومي", "حكوميه", "بلديه", "government"}},
    {"OFFICE", {"مكتب", "مكاتب", "office", "offices"}},
    {"LICENSE", {"رخصه", "رخص", "ترخيص", "تراخيص", "license", "licence", "licenses", "licences"}},
    {"GUEST", {"نزيل", "نزلاء", "ضيف", "ضيوف", "guest", "guests"}},
    {"OTHER", {"اخري", "اخرى", "متنوعه", "متنوعون", "متفرقه", "مختلفون", "مختلفه", "نثريه", "other", "others", "misc", "miscellaneous", "sundry"}},
    {"ADMIN", {"اداره", "اداري", "اداريه", "admin", "administrative", "administration"}},
    {"GENERAL", {"عام", "عامه", "عموميه", "general"}},
    {"SECURITY", {"امن", "حراسه", "security", "sec"}},
    {"DEPOSIT", {"تامينات", "وديعه", "ودائع", "امانات", "deposit", "deposits"}},
    {"TRAVEL", {"سفر", "رحلات", "رحله", "travel", "trip", "نقل", "مواصلات", "انتقالات", "transport", "transportation"}},
    {"STATIONERY", {"قرطاسيه", "مطبوعات", "مكتبيه", "stationery", "stationary", "printing"}},
    {"FUEL", {"وقود", "محروقات", "بنزين", "سولار", "fuel", "gaz", "gas", "oil"}},
    {"COST", {"تكلفه", "تكاليف", "cost", "costs", "cogs"}},
    {"RETAIL", {"تجزئه", "retail"}},
    {"OPERATING", {"تشغيل", "تشغيلي", "تشغيليه", "operating", "operational", "operation", "op"}},

};

// Words that say nothing about what an account is. They are tested before the keyword lookup, so a
// word listed here cannot work as a keyword in the same spelling.
const std::vector<std::string> kStopWordsRaw = {
    "من", "في", "علي", "الي", "عن", "مع", "او", "لدي", "حساب", "حسابات", "صافي", "اجمالي", "قسم", "فندق", "غير",
    "and", "of", "the", "for", "to", "in", "on", "at", "a", "an", "account", "accounts", "net", "total", "with",
    "hand", "افراد", "individual", "transient", "liability", "خصوم"};

// Normalized but not stemmed. The tokenizer tests both the word and its stem against this set,
// which is how الحساب is caught through its stem حساب.
const std::set<std::u32string>& stopWords() {
    static const std::set<std::u32string> words = [] {
        std::set<std::u32string> out;
        for (const auto& w : kStopWordsRaw) out.insert(normalize32(decodeUtf8(w)));
        return out;
    }();
    return words;
}

// These tokens stay in the token sets, where departmentOf and the category rules read them, but
// they have no weight in similarities, entry sums or knownShare. They are too broad to point to
// one entry.
const std::set<std::string> kGenericTokens = {"ASSET", "EXPENSE", "REVENUE", "HOUSEKEEPING", "FRONT", "ADMIN", "GENERAL"};

bool has(const TokenSet& s, const char* token) { return s.count(token) != 0; }
bool hasAny(const TokenSet& s, std::initializer_list<const char*> tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const char* t) { return s.count(t) != 0; });
}

std::string matcherUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string matcherTrimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n\f\v");
    return std::string(s.substr(first, last - first + 1));
}

}  // namespace

// ---- Text rules ----

std::string normalizeAccountText(std::string_view text) { return encodeUtf8(normalize32(decodeUtf8(text))); }

// Does not normalize: "Costs" with its capital is not seen as a Latin word and comes back
// unchanged, while "costs" gives "cost".
std::string stemWord(std::string_view word) { return encodeUtf8(stem32(decodeUtf8(word))); }

const std::vector<std::pair<std::string, std::vector<std::string>>>& accountKeywordTable() { return kKeywordTable; }

const std::unordered_map<std::string, std::string>& accountKeywordMap() {
    // Built once, on the first call. Keys pass through the same normalizing and stemming as
    // account names; a key made in another way would not be found. emplace keeps the first concept
    // for a stem that occurs twice.
    static const std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> out;
        for (const auto& [conceptName, words] : kKeywordTable)
            for (const auto& word : words) out.emplace(encodeUtf8(stem32(normalize32(decodeUtf8(word)))), conceptName);
        return out;
    }();
    return map;
}

bool isSignificantToken(const std::string& token) { return kGenericTokens.count(token) == 0; }

// Turns a name into concepts, keeping the stem of a word that has none. "Cash and Banks" gives
// BANK and CASH: "and" is a stop word and "banks" is looked up as "bank". Unknown Latin stems are
// lower case, so they cannot be confused with the upper-case concept names. Being a set, the
// result holds a concept once however often the name repeats it.
TokenSet tokenizeAccountName(std::string_view text) {
    const auto& keywords = accountKeywordMap();
    const auto& stops = stopWords();
    const std::u32string norm = normalize32(decodeUtf8(text));
    TokenSet out;
    auto isKeyword = [&](const std::string& t) { return keywords.count(t) != 0; };
    std::size_t i = 0;
    while (i < norm.size()) {
        while (i < norm.size() && !isWordChar(norm[i])) ++i;
        std::size_t j = i;
        while (j < norm.size() && isWordChar(norm[j])) ++j;
        // Only separators were left, so the text is finished.
        if (j == i) break;
        const std::u32string piece = norm.substr(i, j - i);
        i = j;
        if (piece.size() < 2 || stops.count(piece)) continue;
        std::u32string t32 = stem32(piece);
        std::string t = encodeUtf8(t32);
        // The letter is taken off only when the word is no keyword as it stands and the rest is
        // one. وبنك thus counts as بنك, while وقود (fuel) keeps its first letter because it is
        // itself in the table.
        if (!isKeyword(t) && piece.size() >= 4 && piece[0] == U'\u0648') {  // a leading و ("and")
            std::u32string t2 = stem32(piece.substr(1));
            std::string t2s = encodeUtf8(t2);
            if (isKeyword(t2s)) {
                t32 = std::move(t2);
                t = std::move(t2s);
            }
        }
        // Stemming can uncover a stop word or shorten a word, so both tests are repeated on the
        // stem.
        if (t32.size() < 2 || stops.count(t32)) continue;
        const auto hit = keywords.find(t);
        out.insert(hit != keywords.end() ? hit->second : t);
    }
    // تامينات is listed under DEPOSIT, but next to a word for social, medical or other insurance
    // it does not mean a deposit: تامينات اجتماعيه ends as GOSI alone.
    if (hasAny(out, {"GOSI", "MEDICAL", "INSURANCE"})) out.erase("DEPOSIT");
    // مخصص is listed under ACCRUED. Beside depreciation or amortization it means the accumulated
    // amount, so مخصص اهلاك gives ACCUMULATED and DEPRECIATION.
    if (hasAny(out, {"DEPRECIATION", "AMORTIZATION"}) && has(out, "ACCRUED")) {
        out.erase("ACCRUED");
        out.insert("ACCUMULATED");
    }
    return out;
}

// The group follows from the first two characters: "4101" belongs to "rooms" through "41". A
// number outside the list gives an empty group, which scoreEntry treats as neutral.
std::string ministryGroupOf(std::string_view number) {
    if (number.size() < 2) return "";
    static const std::vector<std::pair<std::string_view, std::string_view>> groups = {
        {"41", "rooms"}, {"51", "rooms"}, {"42", "fnb"},  {"52", "fnb"},  {"43", "other"}, {"53", "other"},
        {"61", "ag"},    {"63", "sm"},    {"64", "rm"},   {"71", "fixed"}, {"72", "fixed"}, {"73", "depr"},
        {"62", "it"},    {"65", "util"},  {"12", "fixedasset"}};
    const std::string_view prefix = number.substr(0, 2);
    for (const auto& [p, g] : groups)
        if (p == prefix) return std::string(g);
    return "";
}

// 0 stands for "no digit"; buildChartIndex rejects it together with 0 and 9 as real first digits.
int leadingDigit(std::string_view number) {
    if (number.empty() || number[0] < '0' || number[0] > '9') return 0;
    return number[0] - '0';
}

// Groups between which a mismatch with the account's department costs score. The remaining groups,
// such as "util" or "fixed", are not penalised for differing.
bool isOperatingGroup(std::string_view group) {
    return group == "rooms" || group == "fnb" || group == "other" || group == "ag" || group == "sm" || group == "rm";
}

// ---- Chart index ----

const ChartEntry* MinistryChartIndex::find(const std::string& number) const {
    // Relies on the positions built by finish(). The pointer goes into entries and is valid only
    // as long as that vector is not changed.
    const auto hit = position_.find(number);
    return hit == position_.end() ? nullptr : &entries[hit->second];
}

// The rarer a token, the heavier. With 100 entries, a token found in one of them weighs ln(101) =
// 4.62 and one found in 50 weighs ln(3) = 1.10. A token the chart does not have weighs half of the
// rarest, 2.31, so an unknown word lowers the similarity without ruling it.
double MinistryChartIndex::weight(const std::string& token) const {
    const double total = static_cast<double>(entries.size());
    const auto hit = documentFrequency.find(token);
    if (hit == documentFrequency.end() || hit->second == 0) return 0.5 * std::log(total + 1);
    return std::log(total / hit->second + 1);
}

// Has to run after the last entry is added: the weights depend on the number of entries and on the
// complete document frequencies, so sums taken earlier would be wrong.
void MinistryChartIndex::finish() {
    position_.clear();
    for (std::size_t i = 0; i < entries.size(); ++i) position_.emplace(entries[i].number, i);
    for (ChartEntry& e : entries) {
        e.sumWithOther = e.sumWithoutOther = 0;
        for (const auto& t : e.tokens) {
            if (!isSignificantToken(t)) continue;
            const double w = weight(t);
            e.sumWithOther += w;
            // Two sums are kept because OTHER counts against an entry only when the account's name
            // has it as well. Otherwise a catch-all entry would look less similar merely for being
            // one.
            if (t != "OTHER") e.sumWithoutOther += w;
        }
    }
}

// Keeps only active rows whose number starts with 1 to 8; finding no such row gives an empty
// index, which proposeMappingsOver reports as a missing chart.
MinistryChartIndex buildChartIndex(const std::vector<MinistryChartRow>& rows) {
    MinistryChartIndex index;
    std::set<std::string> seen;
    for (const MinistryChartRow& row : rows) {
        const std::string number = matcherTrimmed(row.accountNumber);
        const int digit = leadingDigit(number);
        if (matcherTrimmed(row.isActive) != "1" || number.empty() || digit < 1 || digit > 8) continue;
        ChartEntry entry;
        entry.number = number;
        entry.digit = digit;
        entry.group = ministryGroupOf(number);
        // Both languages go into one set, so an account named in either can match. A concept found
        // in both still counts once.
        entry.tokens = tokenizeAccountName(matcherTrimmed(row.name) + " " + matcherTrimmed(row.nameAr));
        // In these entries the group already says "rooms", and it acts through the department
        // factor in scoreEntry. Without this step ROOM would also add to the name similarity.
        if (digit >= 5 && entry.group == "rooms") entry.tokens.erase("ROOM");
        entry.normalBalance = matcherUpper(matcherTrimmed(row.normalBalance));
        entry.displayName = !row.nameAr.empty() ? row.nameAr : row.name;
        // Stands before the counting below, so that a repeated number cannot raise the frequencies
        // of its tokens.
        if (!seen.insert(number).second) continue;  // the table's key keeps numbers unique; stay safe
        for (const auto& t : entry.tokens) ++index.documentFrequency[t];
        index.entries.push_back(std::move(entry));
    }
    index.finish();
    return index;
}

double tokenWeight(const MinistryChartIndex& index, const std::string& token) { return index.weight(token); }

namespace {

// An account's significant tokens with their weights, prepared once per profile.
struct WeightedTokens {
    // Points into the token set passed to weigh(), which must therefore outlive this object.
    std::vector<std::pair<const std::string*, double>> tokens;
    double sum = 0;
    // Tells which of an entry's two sums belongs to the comparison.
    bool hasOther = false;
};

WeightedTokens weigh(const MinistryChartIndex& index, const TokenSet& a) {
    WeightedTokens w;
    for (const auto& t : a) {
        if (!isSignificantToken(t)) continue;
        const double weight = index.weight(t);
        w.tokens.emplace_back(&t, weight);
        w.sum += weight;
        if (t == "OTHER") w.hasOther = true;
    }
    return w;
}

// The first term relates the common weight to both names, the second to the account's name alone
// and counts double. With a.sum 4, sumB 6 and everything in a found, this is (8/10 + 2) / 3 =
// 0.93. Extra words in the chart name therefore cost less than account words that go unmatched.
// The result lies between 0 and 1.
double similarity(const WeightedTokens& a, const TokenSet& b, double sumB) {
    // A name made only of generic or missing tokens has no sum; this returns 0 instead of dividing
    // by zero.
    if (a.sum == 0 || sumB == 0) return 0;
    double common = 0;
    for (const auto& [t, w] : a.tokens)
        if (b.count(*t)) common += w;
    return (2 * common / (a.sum + sumB) + 2 * common / a.sum) / 3;
}

double similarityToEntry(const WeightedTokens& a, const ChartEntry& e) {
    return similarity(a, e.tokens, a.hasOther ? e.sumWithOther : e.sumWithoutOther);
}

}  // namespace

// Compares two free token sets where no chart entry with ready sums is at hand. The sum for b
// follows the same OTHER rule as finish(), so both ways give the same score for the same tokens.
double nameSimilarity(const MinistryChartIndex& index, const TokenSet& a, const TokenSet& b) {
    const WeightedTokens wa = weigh(index, a);
    double sumB = 0;
    for (const auto& t : b)
        if (isSignificantToken(t) && (t != "OTHER" || wa.hasOther)) sumB += index.weight(t);
    return similarity(wa, b, sumB);
}

// The part of the name's weight that the chart knows. With 99 entries, a token found in 9 weighs
// ln(12) = 2.48 and an unknown one 0.5 * ln(100) = 2.30, which gives a share of 0.52. A name
// without significant tokens gives 0 and so counts as unknown.
double knownShare(const MinistryChartIndex& index, const TokenSet& a) {
    double total = 0, known = 0;
    for (const auto& t : a) {
        if (!isSignificantToken(t)) continue;
        const double w = index.weight(t);
        total += w;
        const auto hit = index.documentFrequency.find(t);
        if (hit != index.documentFrequency.end() && hit->second > 0) known += w;
    }
    return total == 0 ? 0 : known / total;
}

// ---- Own accounts ----

std::string departmentOf(const TokenSet& t) {
    // The first rule that fits decides, so the order carries meaning: ROOM with MAINTENANCE is
    // "rm" because ROOM alone is tested last, and FIXED with ASSET and DEPRECIATION is "depr".
    // FIXED says nothing by itself and needs a second token. An empty result means that the name
    // tells no department.
    if (hasAny(t, {"HOUSEKEEPING", "FRONT"})) return "rooms";
    if (hasAny(t, {"COFFEE", "FOOD", "BEVERAGE", "KITCHEN"})) return "fnb";
    if (hasAny(t, {"MAINTENANCE", "ENGINEERING"})) return "rm";
    if (has(t, "MARKETING")) return "sm";
    if (hasAny(t, {"DEPRECIATION", "AMORTIZATION"})) return "depr";
    if (has(t, "UTILITIES")) return "util";
    if (has(t, "FIXED") && has(t, "ASSET")) return "fixedasset";
    if (has(t, "FIXED") && hasAny(t, {"EXPENSE", "FEES"})) return "fixed";
    if (hasAny(t, {"ADMIN", "GENERAL"})) return "ag";
    if (has(t, "ROOM")) return "rooms";
    return "";
}

// Gives the first digits a ministry number may have for this account. An unknown category gives an
// empty set, which makes profileAccount refuse the account.
std::set<int> allowedLeadingDigits(const std::string& category, const TokenSet& t) {
    std::set<int> out;
    if (category == "asset") out = {1};
    else if (category == "liability") out = {2};
    else if (category == "equity") out = {3};
    else if (category == "revenue") out = {4};
    else if (category == "expense") out = {5, 6, 7, 8};
    else if (category == "trading") {
        // Trading accounts get exactly one digit. Without SALES, a purchase, discount, expense or
        // return goes to 5 and anything else to 1, where admissibleEntry then asks for inventory.
        // With SALES, a name that also has PURCHASE goes to 5 and the others to 4, sales returns
        // included.
        if (!has(t, "SALES"))
            out = {hasAny(t, {"PURCHASE", "DISCOUNT", "EXPENSE", "RETURN"}) ? 5 : 1};
        else
            out = {has(t, "PURCHASE") ? 5 : 4};
    }
    if (out.empty()) return out;
    // A tax account may be receivable or payable whatever side it was opened on, so both digits
    // are open to it.
    if (has(t, "TAX") && (category == "asset" || category == "liability")) out.insert({1, 2});
    // Accumulated depreciation kept among the liabilities may match the chart's asset side;
    // admissibleEntry narrows this to credit entries.
    if (category == "liability" && hasAny(t, {"DEPRECIATION", "AMORTIZATION", "ACCUMULATED"})) out.insert(1);
    return out;
}

std::optional<AccountProfile> profileAccount(const OwnAccount& account, const TokenSet& ownTokens,
                                             const std::vector<const TokenSet*>& ancestorTokens) {
    // Expects ancestorTokens from the nearest ancestor upwards. Both the department search and the
    // limit of two context levels depend on that order.
    AccountProfile p;
    p.ownTokens = ownTokens;
    p.category = account.category;
    p.nature = account.nature;
    p.allowedDigits = allowedLeadingDigits(p.category, ownTokens);
    if (p.allowedDigits.empty()) return std::nullopt;
    p.department = departmentOf(ownTokens);
    // The nearest ancestor with a department overrides the one read from the account's own name,
    // so a maintenance account below a kitchen account belongs to "fnb". Utilities and
    // depreciation keep theirs, wherever they stand in the tree.
    if (p.department != "util" && p.department != "depr") {
        for (const TokenSet* up : ancestorTokens) {
            const std::string d = departmentOf(*up);
            if (!d.empty()) {
                p.department = d;
                break;
            }
        }
    }
    // Only the two nearest ancestors give context, and only tokens the own name lacks, so nothing
    // is scored twice. The four excluded tokens already had their effect through the department.
    for (std::size_t i = 0; i < ancestorTokens.size() && i < 2; ++i)
        for (const auto& t : *ancestorTokens[i])
            if (!ownTokens.count(t) && t != "HOUSEKEEPING" && t != "FRONT" && t != "ADMIN" && t != "GENERAL")
                p.contextTokens.insert(t);
    if (p.category == "trading") {
        // A trading profile holds one digit, so the first is the only one. The added tokens steer
        // a short trading name towards suitable entries through the small context share of the
        // score.
        const int digit = *p.allowedDigits.begin();
        if (digit == 1) p.contextTokens.insert({"OPERATING", "SUPPLIES"});
        else if (digit == 5) p.contextTokens.insert({"COST", "RETAIL"});
        else p.contextTokens.insert("OTHER");
    }
    return p;
}

namespace {

// Decides what is possible at all, before scoring: an entry refused here cannot win however
// similar its name is.
bool admissibleEntry(const ChartEntry& e, const AccountProfile& p) {
    const int d = e.digit;
    if (!p.allowedDigits.count(d)) return false;
    const bool nTax = has(e.tokens, "TAX");
    const bool ownTax = has(p.ownTokens, "TAX");
    // Digit 2 is open to an asset only through the tax rule, so the entry must then be a tax
    // entry.
    if (p.category == "asset" && d == 2 && !nTax) return false;
    // One direction only: a tax entry needs a tax account, but a tax account may still take an
    // entry without TAX.
    if (nTax && !ownTax) return false;
    if (hasAny(e.tokens, {"DEPRECIATION", "AMORTIZATION", "ACCUMULATED"}) &&
        !hasAny(p.ownTokens, {"DEPRECIATION", "AMORTIZATION", "ACCUMULATED"}))
        return false;
    // A liability reaches digit 1 in two cases only: tax matched with tax, or an accumulated entry
    // that has a credit balance.
    if (p.category == "liability" && d == 1 &&
        !((nTax && ownTax) || (has(e.tokens, "ACCUMULATED") && e.normalBalance == "CREDIT")))
        return false;
    if (d == 1 && p.category == "trading" && !has(e.tokens, "INVENTORY")) return false;
    return true;
}

// Everything about one profile the scorer needs again for every entry.
struct PreparedProfile {
    // A reference, not a copy. The profile must live as long as this object, as the weighted
    // tokens below point into it as well.
    const AccountProfile& profile;
    WeightedTokens own;
    WeightedTokens context;
    std::string side;
    bool hasItTokens = false;
    PreparedProfile(const MinistryChartIndex& index, const AccountProfile& p) : profile(p) {
        own = weigh(index, p.ownTokens);
        context = weigh(index, p.contextTokens);
        // Stays empty for trading accounts and for a nature other than debit or credit; scoreEntry
        // then skips the balance test.
        if (p.category != "trading") side = p.nature == "debit" ? "DEBIT" : p.nature == "credit" ? "CREDIT" : "";
        hasItTokens = hasAny(p.ownTokens, {"COMPUTER", "SOFTWARE", "TELEPHONE"});
    }
};

// The score of an entry already known to be admissible.
double scoreEntry(const PreparedProfile& pp, const ChartEntry& e, bool preferCatchAll) {
    // The own name makes up 80 percent and the ancestors' words 20. With 0.9 and 0.5 this is 0.82;
    // a matching department raises it to 0.984, and a differing normal balance then lowers it to
    // 0.836.
    double s = 0.8 * similarityToEntry(pp.own, e) + 0.2 * similarityToEntry(pp.context, e);
    const std::string& g = e.group;
    const std::string& d = pp.profile.department;
    // When either side is unknown, the department changes nothing. An "it" entry is penalised only
    // if the name has no computer, software or telephone token.
    if (!g.empty() && !d.empty()) {
        if (g == d) s *= 1.2;
        else if (isOperatingGroup(g) && isOperatingGroup(d)) s *= 0.6;
        else if (g == "it" && !pp.hasItTokens) s *= 0.6;
    }
    if (preferCatchAll && has(e.tokens, "OTHER")) s *= 1.1;
    if (!pp.side.empty() && !e.normalBalance.empty() && pp.side != e.normalBalance) s *= 0.85;
    // The factors can push a score above 1. Capping makes such entries equal, and priorityOf then
    // separates them.
    return s >= 1 ? 1 : s;
}

// Breaks ties with a value from 0 to 3. A matching department gives 2 and so outweighs the single
// point for being, or not being, a catch-all as wanted. A catch-all is wanted on request or when
// the score is zero, since then no word speaks for a particular entry.
int priorityOf(const ChartEntry& e, double score, const AccountProfile& p, bool preferCatchAll) {
    const bool catchAll = has(e.tokens, "OTHER") && !has(p.ownTokens, "OTHER");
    const bool wanted = preferCatchAll ? true : score <= 1e-9;
    int priority = (!p.department.empty() && p.department == e.group) ? 2 : 0;
    if (catchAll == wanted) priority += 1;
    return priority;
}

// Returns nothing only when no entry is admissible; a score of 0 still gives a candidate, so
// callers must look at the score. Scores within 1e-9 count as equal, so rounding does not decide.
// Then priority decides, and after it the smaller number compared as text.
std::optional<Candidate> best(const MinistryChartIndex& index, const PreparedProfile& pp, bool preferCatchAll) {
    const ChartEntry* bestEntry = nullptr;
    double bestScore = 0;
    int bestPriority = 0;
    for (const ChartEntry& e : index.entries) {
        if (!admissibleEntry(e, pp.profile)) continue;
        const double s = scoreEntry(pp, e, preferCatchAll);
        const int priority = priorityOf(e, s, pp.profile, preferCatchAll);
        bool replace = false;
        if (!bestEntry) replace = true;
        else if (s > bestScore + 1e-9) replace = true;
        else if (std::abs(s - bestScore) <= 1e-9)
            replace = priority > bestPriority || (priority == bestPriority && e.number < bestEntry->number);
        if (replace) {
            bestEntry = &e;
            bestScore = s;
            bestPriority = priority;
        }
    }
    if (!bestEntry) return std::nullopt;
    return Candidate{bestEntry->displayName, bestEntry->number, bestScore};
}

}  // namespace

// A number that is not in the index, such as one of an inactive account, is not admissible.
bool isAdmissible(const MinistryChartIndex& index, const std::string& number, const AccountProfile& profile) {
    const ChartEntry* e = index.find(number);
    return e && admissibleEntry(*e, profile);
}

// 0 can mean an unknown number, a refused entry or a name with nothing in common. The profile is
// prepared anew on each call, whereas best() prepares it once for all entries.
double scoreCandidate(const MinistryChartIndex& index, const std::string& number, const AccountProfile& profile,
                      bool preferCatchAll) {
    const ChartEntry* e = index.find(number);
    if (!e || !admissibleEntry(*e, profile)) return 0;
    return scoreEntry(PreparedProfile(index, profile), *e, preferCatchAll);
}

// Does not test admissibility; a number outside the index gives 0.
int tiePriority(const MinistryChartIndex& index, const std::string& number, double score,
                const AccountProfile& profile, bool preferCatchAll) {
    const ChartEntry* e = index.find(number);
    return e ? priorityOf(*e, score, profile, preferCatchAll) : 0;
}

// Looks at the own name alone, without context words, department or balance, to tell whether the
// words themselves support a number.
double ownOverlap(const MinistryChartIndex& index, const std::string& number, const AccountProfile& profile) {
    const ChartEntry* e = index.find(number);
    return e ? similarityToEntry(weigh(index, profile.ownTokens), *e) : 0;
}

std::optional<Candidate> bestCandidate(const MinistryChartIndex& index, const AccountProfile& profile,
                                       bool preferCatchAll) {
    return best(index, PreparedProfile(index, profile), preferCatchAll);
}

// Decides whether a candidate below the confidence limit may replace the number taken from an
// ancestor. Staying under the same first two digits is the smaller step and needs less proof. With
// a candidate at 0.28 and the inherited number at 0.15, "5102" may replace "5101", but not "6101",
// as leaving the prefix needs 0.3 and a name that the chart knows to 60 percent.
bool mayOverrideInherited(const MinistryChartIndex& index, const AccountProfile& profile, const Candidate& b,
                          const std::string& v) {
    const double margin = b.score - scoreCandidate(index, v, profile);
    if (margin <= 0) return false;
    if (b.number.size() >= 2 && v.starts_with(b.number.substr(0, 2))) {
        // The inherited number shares no word with the account and the candidate does, so a
        // positive margin of less than 0.1 is enough.
        if (ownOverlap(index, v, profile) == 0 && ownOverlap(index, b.number, profile) > 0 && b.score >= 0.2)
            return true;
        return margin >= 0.1 && b.score >= 0.25;
    }
    return margin >= 0.1 && b.score >= 0.3 && knownShare(index, profile.ownTokens) >= 0.6;
}

// ---- The run ----

bool isMappable(const OwnAccount& account) { return account.isActive == 1 && account.category != "closing"; }

namespace {

// Holds pointers into the accounts vector, which must outlive the tree and stay unchanged. The
// ancestors are listed from the nearest upwards, and an account without a parent also gets its
// (empty) list, so lookups with at() succeed for the accounts given.
struct Tree {
    std::unordered_map<std::int64_t, const OwnAccount*> byId;
    std::set<std::int64_t> parents;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> ancestors;

    explicit Tree(const std::vector<OwnAccount>& accounts) {
        for (const OwnAccount& a : accounts) {
            byId.emplace(a.id, &a);
            if (a.parentId != 0) parents.insert(a.parentId);
        }
        for (const OwnAccount& a : accounts) {
            std::vector<std::int64_t> chain;
            std::set<std::int64_t> seen{a.id};
            for (std::int64_t p = a.parentId; p != 0;) {
                // Ends the chain when parents form a loop: with A under B and B under A, A gets
                // only B as its ancestor. Without it the loop would not end.
                if (!seen.insert(p).second) break;
                const auto hit = byId.find(p);
                // A parent that is not among the accounts ends the chain as if the account stood
                // at the top.
                if (hit == byId.end()) break;
                chain.push_back(p);
                p = hit->second->parentId;
            }
            ancestors[a.id] = std::move(chain);
        }
    }
};

// Counts mappable accounts that have no children. One is covered when its own number or that of
// some ancestor is in the index. A number missing from the index does not stop the search, which
// goes on upwards.
Coverage coverageOver(const MinistryChartIndex& index, const std::vector<OwnAccount>& accounts, const Tree& tree,
                      const std::map<std::int64_t, std::string>& mapping) {
    Coverage c;
    auto inIndex = [&](std::int64_t id) {
        const auto hit = mapping.find(id);
        return hit != mapping.end() && index.find(hit->second) != nullptr;
    };
    for (const OwnAccount& a : accounts) {
        if (!isMappable(a) || tree.parents.count(a.id)) continue;
        ++c.total;
        bool covered = inIndex(a.id);
        for (std::int64_t up : tree.ancestors.at(a.id)) {
            if (covered) break;
            covered = inIndex(up);
        }
        if (covered) ++c.covered;
    }
    return c;
}

}  // namespace

Coverage mappedCoverage(const MinistryChartIndex& index, const std::vector<OwnAccount>& accounts,
                        const std::map<std::int64_t, std::string>& mapping) {
    return coverageOver(index, accounts, Tree(accounts), mapping);
}

// Works only on the data passed in and writes nothing. For each account it weighs the stored
// number, the one inherited from an ancestor and the best match, and records a change only where
// the outcome differs from what is stored.
MappingProposal proposeMappingsOver(const MinistryChartIndex& index, const std::vector<OwnAccount>& accounts,
                                    const std::map<std::int64_t, StoredMapping>& stored, bool recomputeAuto) {
    MappingProposal proposal;
    if (index.empty()) {
        proposal.message = kChartMissingForMatch;
        return proposal;
    }
    const Tree tree(accounts);
    std::unordered_map<std::int64_t, TokenSet> tokens;
    // Also done for accounts that cannot be mapped, because their names still give context to the
    // accounts below them.
    for (const OwnAccount& a : accounts) tokens.emplace(a.id, tokenizeAccountName(a.name));

    std::vector<const OwnAccount*> order;
    order.reserve(accounts.size());
    for (const OwnAccount& a : accounts) order.push_back(&a);
    // Depth comes first so that ancestors are settled before their descendants, whose inherited
    // number is read from finalMap. Codes make the order within a level predictable.
    std::stable_sort(order.begin(), order.end(), [&](const OwnAccount* x, const OwnAccount* y) {
        const auto dx = tree.ancestors.at(x->id).size(), dy = tree.ancestors.at(y->id).size();
        if (dx != dy) return dx < dy;
        return x->code < y->code;
    });

    // The mapping as it would be after the proposal, including stored numbers that are kept; the
    // later coverage is counted from it.
    std::map<std::int64_t, std::string> finalMap;
    for (const OwnAccount* x : order) {
        const auto storedHit = stored.find(x->id);
        const StoredMapping* s = storedHit == stored.end() ? nullptr : &storedHit->second;
        const auto& chain = tree.ancestors.at(x->id);
        std::optional<AccountProfile> profile;
        if (isMappable(*x)) {
            std::vector<const TokenSet*> upTokens;
            for (std::int64_t up : chain) upTokens.push_back(&tokens.at(up));
            profile = profileAccount(*x, tokens.at(x->id), upTokens);
        }
        // Inactive and closing accounts and those of an unknown category keep what is stored, and
        // accounts below can still inherit it.
        if (!profile) {
            if (s) finalMap[x->id] = s->number;
            continue;
        }
        const PreparedProfile pp(index, *profile);
        const bool isParent = tree.parents.count(x->id) != 0;
        // An account with children stands for many things, and a name the chart hardly knows
        // points to nothing in particular; both lean towards a catch-all entry.
        const bool preferCatchAll = isParent || knownShare(index, profile->ownTokens) < 0.5;
        const std::optional<Candidate> b = best(index, pp, preferCatchAll);
        const bool confident = b && b->score >= kConfidentScore;
        std::optional<std::string> v;
        // Takes the nearest ancestor that has a number, even if that number does not suit this
        // account; whether it does is tested next.
        for (std::int64_t up : chain)
            if (const auto hit = finalMap.find(up); hit != finalMap.end()) {
                v = hit->second;
                break;
            }
        const bool inheritedOk = v && isAdmissible(index, *v, *profile);
        const bool storedOk = s && isAdmissible(index, s->number, *profile);
        const bool ownSignificant = std::any_of(profile->ownTokens.begin(), profile->ownTokens.end(),
                                                [](const std::string& t) { return isSignificantToken(t); });

        // Left unset by the branches that do nothing. The account then has no number of its own
        // and follows its ancestors.
        std::optional<std::string> chosen;
        // A stored number has to be admissible to be kept, a manual one too. If it is, a manual
        // number survives every run and an automatic one survives unless recomputing was asked
        // for.
        if (storedOk && (s->manual || !recomputeAuto)) {
            chosen = s->number;
        } else if (!recomputeAuto && (isParent || inheritedOk)) {
        } else if (isParent) {
            // An account with children gets its own number only on strong grounds, since
            // everything below may inherit it: a confident match, a significant word, and a number
            // other than the inherited one. A top account gets none here.
            if (confident && !chain.empty() && ownSignificant && (!v || b->number != *v)) chosen = b->number;
        } else if (!b || (inheritedOk && b->number == *v)) {
        } else if (!confident && inheritedOk && !mayOverrideInherited(index, *profile, *b, *v)) {
        } else {
            // Reached by accounts without children when the match is confident, when no admissible
            // number is inherited, or when the inherited one may be overridden. In the second case
            // even a score of 0 is accepted. b is set here, as its absence ended in an earlier
            // branch.
            chosen = b->number;
        }
        // The score belongs to the best match only; a kept number that differs from it is reported
        // with 0.
        const double score = (chosen && b && *chosen == b->number) ? b->score : 0;
        if (chosen) finalMap[x->id] = *chosen;

        // True when only one side has a number or both have different ones. With no stored mapping
        // and nothing chosen, both comparisons agree and nothing is recorded.
        const bool differs = (s == nullptr) != !chosen || (s && chosen && s->number != *chosen);
        if (!differs) continue;
        MappingChange change;
        change.accountId = x->id;
        // An empty number tells applyMappingWrites to delete the mapping.
        change.newNumber = chosen.value_or("");
        if (chosen)
            if (const ChartEntry* e = index.find(*chosen)) change.newName = e->displayName;
        // Kept for undoProposal. Without a stored mapping oldNumber stays empty, so undoing
        // deletes the new row.
        if (s) {
            change.oldNumber = s->number;
            change.oldManual = s->manual;
        }
        change.code = x->code;
        change.name = x->name;
        change.score = score;
        // The reasons are tried in a fixed order. A number missing from the index comes first,
        // which also ensures that old is not null where its display name is used.
        const ChartEntry* old = s ? index.find(s->number) : nullptr;
        if (s && !old)
            change.reason = "كان على " + s->number + " — عنوانٌ أو حسابٌ لا يُرحَّل إليه";
        else if (s && !storedOk)
            change.reason = "كان على " + s->number + " " + old->displayName + " — من غير صنفه";
        else if (!chosen)
            change.reason = isParent ? "حسابٌ جامع — يُطابَق كلُّ ما تحته بنفسه" : "يتبع أباه";
        else
            change.reason = score >= kConfidentScore ? "من اسمه" : "أقربُ ما في صنفه وقسمه";
        proposal.changes.push_back(std::move(change));
    }
    // Both counts use the same tree and index, so they differ only by the proposed changes.
    std::map<std::int64_t, std::string> before;
    for (const auto& [id, m] : stored) before.emplace(id, m.number);
    proposal.coverageBefore = coverageOver(index, accounts, tree, before);
    proposal.coverageAfter = coverageOver(index, accounts, tree, finalMap);
    return proposal;
}

// ---- Over the database ----

std::vector<MinistryChartRow> readMinistryChartRows(DataGateway& gateway) {
    std::vector<MinistryChartRow> out;
    for (const Row& row :
         gateway.query("SELECT account_number, name, name_ar, normal_balance, is_active FROM ntmp_accounts")) {
        MinistryChartRow r;
        r.accountNumber = row.text("account_number");
        // Trimmed here because buildChartIndex picks the display name by testing nameAr for
        // emptiness: a name_ar of blanks has to fall back to name.
        r.name = matcherTrimmed(row.text("name"));
        r.nameAr = matcherTrimmed(row.text("name_ar"));
        r.normalBalance = row.text("normal_balance");
        r.isActive = row.text("is_active");
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<OwnAccount> readOwnAccounts(DataGateway& gateway) {
    std::vector<OwnAccount> out;
    for (const Row& row : gateway.query("SELECT id, code, name, parent_id, category, nature, is_active FROM accounts")) {
        OwnAccount a;
        a.id = row.integer("id");
        a.code = row.text("code");
        a.name = row.text("name");
        a.parentId = row.integer("parent_id");
        a.category = row.text("category");
        a.nature = row.text("nature");
        a.isActive = row.integer("is_active");
        out.push_back(std::move(a));
    }
    return out;
}

std::map<std::int64_t, StoredMapping> readStoredMappings(DataGateway& gateway) {
    std::map<std::int64_t, StoredMapping> out;
    // Any source other than "manual" counts as automatic and may be replaced when recomputing.
    for (const Row& row : gateway.query("SELECT account_id, account_number, source FROM ntmp_map"))
        out[row.integer("account_id")] = {row.text("account_number"), row.text("source") == "manual"};
    return out;
}

MinistryMatcher::MinistryMatcher(std::shared_ptr<DataGateway> gateway) : gateway_(std::move(gateway)) {}

// Reads afresh on each call and writes nothing; the caller passes the result to applyProposal.
// With an empty chart the accounts are not read, and the result carries only the message.
MappingProposal MinistryMatcher::proposeMappings(bool recomputeAuto) {
    const MinistryChartIndex index = buildChartIndex(readMinistryChartRows(*gateway_));
    if (index.empty()) return proposeMappingsOver(index, {}, {}, recomputeAuto);
    return proposeMappingsOver(index, readOwnAccounts(*gateway_), readStoredMappings(*gateway_), recomputeAuto);
}

// An empty number deletes the row, any other replaces it. The rows share one time stamp and go to
// the gateway in a single batch. Numbers are not checked against the chart here.
void MinistryMatcher::applyMappingWrites(const std::vector<MappingWrite>& writes) {
    if (writes.empty()) return;
    const std::string now = nowIsoText();
    std::vector<SqlStatement> statements;
    statements.reserve(writes.size());
    for (const MappingWrite& w : writes) {
        if (!w.number.empty())
            statements.emplace_back(
                "INSERT OR REPLACE INTO ntmp_map (account_id, account_number, updated_at, source) VALUES (?, ?, ?, ?)",
                Args{w.accountId, w.number, now, w.manual ? "manual" : "auto"});
        else
            statements.emplace_back("DELETE FROM ntmp_map WHERE account_id = ?", Args{w.accountId});
    }
    gateway_->batch(statements);
}

// Writes every change as automatic, also where it replaces a manual number. The proposal must be
// kept if undoing is to stay possible, as only it holds the earlier values.
void MinistryMatcher::applyProposal(const MappingProposal& proposal) {
    std::vector<MappingWrite> writes;
    for (const MappingChange& c : proposal.changes) writes.push_back({c.accountId, false, c.newNumber});
    applyMappingWrites(writes);
}

// Writes back the old numbers with their manual flag without looking at what is stored now, so an
// edit made to one of these accounts after applying is overwritten.
void MinistryMatcher::undoProposal(const MappingProposal& proposal) {
    std::vector<MappingWrite> writes;
    for (const MappingChange& c : proposal.changes) writes.push_back({c.accountId, c.oldManual, c.oldNumber});
    applyMappingWrites(writes);
}

// Keeps admissible stored numbers, since it does not recompute. The returned count covers all
// changes, removed mappings included; 0 also stands for a missing chart.
int MinistryMatcher::autoMatchNewAccounts() {
    const MappingProposal proposal = proposeMappings(false);
    if (proposal.message || proposal.changes.empty()) return 0;
    applyProposal(proposal);
    return static_cast<int>(proposal.changes.size());
}

// A blank number removes the mapping, after which the account follows its ancestors again. The
// number is not compared with the chart; one that does not fit the account is kept here but can be
// replaced by the next applied proposal.
void setManualMapping(DataGateway& gateway, std::int64_t accountId, const std::string& number) {
    const std::string clean = matcherTrimmed(number);
    if (clean.empty()) {
        gateway.execute("DELETE FROM ntmp_map WHERE account_id = ?", {accountId});
        return;
    }
    gateway.execute(
        "INSERT OR REPLACE INTO ntmp_map (account_id, account_number, updated_at, source) VALUES (?, ?, ?, ?)",
        {accountId, clean, nowIsoText(), "manual"});
}

// Counts the stored mappings by the same rule as a proposal's coverageBefore.
Coverage leafCoverage(DataGateway& gateway) {
    const MinistryChartIndex index = buildChartIndex(readMinistryChartRows(gateway));
    std::map<std::int64_t, std::string> mapping;
    for (const auto& [id, m] : readStoredMappings(gateway)) mapping.emplace(id, m.number);
    return mappedCoverage(index, readOwnAccounts(gateway), mapping);
}

}  // namespace tesvar
