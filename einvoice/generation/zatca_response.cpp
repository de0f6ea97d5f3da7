// The authority's answers: status, stored form and readable text.
#define PCRE2_CODE_UNIT_WIDTH 8

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "core/format/outside_json.h"
#include "core/format/outside_xml.h"
#include "core/format/untrusted_text.h"
#include "core/format/utf8.h"
#include "einvoice/generation/zatca_response.h"

namespace tesvar {

using utf8::trim;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimStart(std::string_view text) {
    const std::string_view t = trim(text);
    return t.empty() ? t : text.substr(static_cast<std::size_t>(t.data() - text.data()));
}

std::string_view trimEnd(std::string_view text) {
    const std::string_view t = trim(text);
    return t.empty() ? t : text.substr(0, static_cast<std::size_t>(t.data() - text.data()) + t.size());
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The first 4000 characters (code points, never a cut in the middle of one).
std::string firstCharacters(std::string text, std::size_t count) {
    std::size_t at = 0, seen = 0;
    while (at < text.size() && seen < count) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        at += c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        ++seen;
    }
    if (at < text.size()) text.resize(at);
    return text;
}

std::string memberText(const nlohmann::ordered_json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return {};
    return std::string(trim(it->is_string() ? it->get<std::string>() : it->dump()));
}

std::string headlineOf(int status, std::string_view body) {
    if (status == 202)
        return "قبلت الهيئة الفاتورة مع ملاحظات لا تمنع القبول — لا حاجة لإعادة إرسالها، وتُراعى الملاحظات في الفواتير القادمة.";
    if (status == 200) return "قبلت الهيئة الفاتورة.";
    if (contains(body, "Already-Generated"))
        return "شهادة الإنتاج صدرت لهذا الطلب من قبل ولم تُحفظ في البرنامج، والهيئة لا تُعيد إصدارها لنفس الطلب. ولّد طلب "
               "شهادة (CSR) جديداً — يأخذ رقم جهاز جديداً — ثم فعّل الربط برمز OTP جديد من بوابة فاتورة.";
    if (contains(body, "OrganizationIdentifier") || contains(body, "organization identifier"))
        return "الرقم الضريبي في طلب الشهادة لا تقبله الهيئة — راجع الرقم الضريبي في الإعدادات (١٥ رقماً يبدأ وينتهي بـ٣) "
               "ثم ولّد طلب الشهادة من جديد.";
    if (status == 406)
        return "لم تقبل الهيئةُ صيغة الطلب أو تكرارَه — راجع السطر أدناه؛ فإن قال «أُجري من قبل» فالشرطُ مستوفًى وتمضي "
               "الخطوةُ التالية.";
    if (isDuplicateSubmissionText(body))
        return "هذه الفاتورة وصلت الهيئة من قبل وسُجّلت عندها — أُرسلت مرّتين ولا شيء ناقص. لا تُعِد الربط لأجلها.";
    if (status == 409)
        return "هذا الجهاز مربوطٌ لدى الهيئة من قبل. إن كانت شهادته محفوظةً عندك فالتفعيل يُكمل بها؛ وإلا فولّد طلب "
               "شهادة (CSR) برقم جهازٍ جديد.";
    if (contains(body, "OTP") || contains(body, "otp"))
        return "رمز OTP مُستعمَلٌ أو منتهٍ — يُصدَر لمرّةٍ واحدة ولمدّةٍ قصيرة. خذ رمزاً جديداً من بوابة فاتورة واضغط "
               "«تفعيل الربط» مرّةً واحدة.";
    if (contains(body, "BR-KSA-84"))
        return "في الفاتورة صنفٌ خاضعٌ للضريبة بنسبةٍ لا تقبلها الهيئة — الخاضع 15% أو 5%، وغير الخاضع صفر. صحّح النسبة "
               "في بطاقة الصنف، ثم افتح ردّ الهيئة من «فواتير المبيعات» واضغط «تصحيح النسبة وإعادة الإرسال».";
    if (status == 400 && body.empty())
        return "ردَّت الهيئة بلا سبب — حالٌ عابرة في بوّابتها غالباً. أُعيدت المحاولة ولم تُقبل؛ أعد الضغط بعد قليل.";
    switch (status) {
    case 401:
        return "الشهادة لا تطابق المفتاح الحالي — ولّدتَ طلب شهادة (CSR) جديداً بعدها. أدخل رمز OTP جديداً من بوابة "
               "فاتورة واضغط «تفعيل الربط» لإصدار شهادةٍ تخصّ هذا المفتاح.";
    case 403:
        return "ممنوع — الشهادة لا تخوّل هذه العملية في هذه البيئة.";
    case 400:
        return "الفاتورة أو الطلب مرفوض شكلاً.";
    case 404:
        return "المسار غير موجود — تحقّق من بيئة العمل.";
    case 413:
        return "حجم الطلب أكبر من المسموح.";
    case 429:
        return "طلباتٌ كثيرة في وقتٍ قصير — أمهِل قليلاً.";
    default:
        return status >= 500 ? "عطلٌ لدى الهيئة — أعد المحاولة لاحقاً." : "";
    }
}

}  // namespace

bool isDuplicateSubmissionText(std::string_view body) {
    const std::string text = lower(body);
    return contains(text, "previously submitted") || contains(text, "already submitted") ||
           contains(text, "duplicate invoice");
}

std::string zatcaAnswerStatus(int httpStatus, std::string_view body) {
    if (isDuplicateSubmissionText(body) || httpStatus == 200) return "accepted";
    if (httpStatus == 202) return "reported_with_warnings";
    if (httpStatus >= 400 && httpStatus < 500 && httpStatus != 401 && httpStatus != 403 && httpStatus != 429)
        return "rejected";
    return "failed";
}

std::string storableZatcaResponse(std::string_view body) {
    // Kept to be shown again: bytes that are no UTF-8 become the replacement mark, never stored as they came.
    std::string out = replaceInvalidUtf8(body);
    const std::string_view lead = trimStart(body);
    if (!lead.empty() && lead.front() == '{') {
        try {
            if (auto json = parseOutsideJson<nlohmann::ordered_json>(body); json && json->is_object()) {
                json->erase("clearedInvoice");
                out = json->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            }
        } catch (const std::exception&) {
        }
    }
    return firstCharacters(std::move(out), 4000);
}

std::string formatZatcaMessage(std::string_view code, std::string_view message) {
    std::string_view m = trim(message);
    const std::string_view c = trim(code);
    if (c.empty()) return std::string(trim("• " + std::string(m)));
    if (!m.empty() && m.front() == '[') {
        const std::size_t close = m.find(']');
        if (close != std::string_view::npos) {
            m = trimStart(m.substr(close + 1));
            for (std::string_view separator : {"-", "–", "—", ":"}) {
                if (m.substr(0, separator.size()) == separator) {
                    m = m.substr(separator.size());
                    break;
                }
            }
        }
    }
    return std::string(trim("• [" + std::string(c) + "] " + std::string(trim(m))));
}

void collectZatcaMessages(const nlohmann::ordered_json& value, std::vector<std::string>& lines) {
    if (value.is_object()) {
        for (const char* list : {"errorMessages", "warningMessages"}) {
            auto it = value.find(list);
            if (it == value.end() || !it->is_array()) continue;
            for (const auto& element : *it) {
                if (!element.is_object()) continue;
                const std::string code = memberText(element, "code"), message = memberText(element, "message");
                if (!code.empty() || !message.empty()) lines.push_back(formatZatcaMessage(code, message));
            }
        }
        for (const auto& [key, member] : value.items()) collectZatcaMessages(member, lines);
    } else if (value.is_array()) {
        for (const auto& element : value) collectZatcaMessages(element, lines);
    }
}

std::string unescapeJsonText(std::string_view raw) {
    try {
        const nlohmann::json decoded = nlohmann::json::parse("\"" + std::string(raw) + "\"");
        if (decoded.is_string()) return std::string(trim(decoded.get<std::string>()));
    } catch (const std::exception&) {
    }
    return std::string(trim(raw));
}

namespace {

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// At `at`, the quoted member name `name` (its quotes included), blanks, ":", blanks and a quoted text: the
// text's raw bytes (between its quotes, escapes as they stand) and where it ends (past its closing quote).
std::optional<std::pair<std::string_view, std::size_t>> memberAt(std::string_view text, std::size_t at, std::string_view name) {
    if (text.compare(at, name.size(), name) != 0) return std::nullopt;
    std::size_t i = at + name.size();
    while (i < text.size() && isJsonBlank(text[i])) ++i;
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    ++i;
    while (i < text.size() && isJsonBlank(text[i])) ++i;
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const std::size_t start = ++i;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
    if (i >= text.size()) return std::nullopt;
    return std::pair{text.substr(start, i - start), i + 1};
}

// The first position at or after `from` where `find` answers, remembered: asked again from anywhere between
// the position it was asked from and the answer, the answer is the same, so a walk through the text asks
// each stretch of it once.
class NextFrom {
public:
    explicit NextFrom(std::function<std::size_t(std::size_t)> find) : find_(std::move(find)) {}
    std::size_t operator()(std::size_t from) {
        if (!(asked_ <= from && from <= answer_)) {
            asked_ = from;
            answer_ = find_(from);
        }
        return answer_;
    }

private:
    std::function<std::size_t(std::size_t)> find_;
    std::size_t asked_ = 1, answer_ = 0;  // nothing asked yet
};

}  // namespace

std::vector<std::string> scanZatcaMessages(std::string_view text) {
    // A quoted code member, then within the same object (no brace between the code's text and the message) a
    // quoted message member: the first such message after each code. Walked by hand, each stretch of the text
    // read a bounded number of times, so an answer of megabytes that holds codes without messages, or
    // "message" that is no member, costs in step with its size (a pattern search backtracked over every
    // byte up to the next brace for each code, and kept a frame per byte).
    static constexpr std::string_view kCode = "\"code\"", kMessage = "\"message\"";
    constexpr std::size_t npos = std::string_view::npos;
    NextFrom nextBrace([&](std::size_t from) { return text.find_first_of("{}", from); });
    NextFrom nextMessage([&](std::size_t from) {
        for (std::size_t m = text.find(kMessage, from); m != npos; m = text.find(kMessage, m + 1))
            if (memberAt(text, m, kMessage)) return m;
        return npos;
    });
    std::vector<std::string> lines;
    std::size_t at = 0;
    while ((at = text.find(kCode, at)) != npos) {
        const auto code = memberAt(text, at, kCode);
        if (!code) {
            ++at;
            continue;
        }
        const std::size_t message = nextMessage(code->second);
        const std::size_t brace = nextBrace(code->second);
        if (message == npos || (brace != npos && brace < message)) {
            ++at;
            continue;
        }
        const auto found = memberAt(text, message, kMessage);
        // The answer's bytes as they came may be no UTF-8: what the user is shown is.
        const std::string c = replaceInvalidUtf8(unescapeJsonText(code->first));
        const std::string m = replaceInvalidUtf8(unescapeJsonText(found->first));
        if (!c.empty() || !m.empty()) lines.push_back(formatZatcaMessage(c, m));
        at = found->second;
    }
    return lines;
}

std::string zatcaStatusHeadline(int httpStatus, std::string_view body) {
    const std::string_view b = trim(body);
    const std::string headline = headlineOf(httpStatus, b);
    const std::string prefix = "(" + std::to_string(httpStatus) + ") ";
    // The answer's own words, to their first 600 characters: an answer of megabytes with no message in it (a
    // proxy's page, a dump) is no sentence to read, and drawn whole it holds the window that shows it.
    constexpr std::size_t kShownCharacters = 600;
    std::string shown = firstCharacters(std::string(b.substr(0, kShownCharacters * 4)), kShownCharacters);
    if (shown.size() < b.size()) shown = std::string(trimEnd(shown)) + " …";
    if (!b.empty()) return headline.empty() ? prefix + shown : prefix + headline + "\n" + shown;
    if (!headline.empty()) return prefix + headline;
    return "رمز الحالة " + std::to_string(httpStatus) + " بلا تفاصيل";
}

std::string zatcaRuleHints(std::string_view body) {
    if (contains(body, "BR-KSA-F-06-C23") || contains(body, "BR-KSA-F-06-C25") || contains(body, "BR-KSA-10"))
        return "عنوان الزبون ناقص (الشارع أو المدينة) — أكمله في بطاقة الزبون لتختفي الملاحظة من فواتيره القادمة.";
    return {};
}

std::string describeZatcaResponse(std::string_view codeText, std::string_view body) {
    const std::string_view b = trim(body);
    int code = 0;
    {
        const std::string_view c = trim(codeText);
        bool digits = !c.empty() && c.size() < 10;
        for (char ch : c) digits = digits && std::isdigit(static_cast<unsigned char>(ch));
        if (digits) code = std::stoi(std::string(c));
    }
    std::vector<std::string> lines;
    if (!b.empty() && (b.front() == '{' || b.front() == '[')) {
        // An answer that is no JSON, or nests beyond the shared limit of outside answers, is searched as text.
        if (const auto json = parseOutsideJson<nlohmann::ordered_json>(b)) collectZatcaMessages(*json, lines);
        else lines = scanZatcaMessages(b);
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string& line : lines)
        if (seen.insert(line).second) unique.push_back(std::move(line));
    if (unique.empty()) return zatcaStatusHeadline(code, b);

    std::string joined;
    for (const std::string& line : unique) joined += (joined.empty() ? "" : "\n") + line;
    std::string headline = zatcaStatusHeadline(code, joined);
    if (headline.size() >= joined.size() && headline.compare(headline.size() - joined.size(), joined.size(), joined) == 0) {
        headline.resize(headline.size() - joined.size());
        headline = std::string(trimEnd(headline));
    }
    std::string out = headline + "\n\n" + joined;
    const std::string hints = zatcaRuleHints(b);
    if (!hints.empty()) out += "\n\n" + hints;
    return out;
}

}  // namespace tesvar

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace tesvar {

namespace {

bool isElementNamed(const xmlNode* n, std::string_view name) {
    return n->type == XML_ELEMENT_NODE && n->name && std::string_view(reinterpret_cast<const char*>(n->name)) == name;
}

// The next node in document order after `n` within `root`, its subtree skipped when `descend` is false.
const xmlNode* nextInOrder(const xmlNode* n, const xmlNode* root, bool descend) {
    if (descend && n->children) return n->children;
    for (; n && n != root; n = n->parent)
        if (n->next) return n->next;
    return nullptr;
}

// A reference whose ID child reads "QR" once blanks at its ends are dropped.
bool isQrReference(const xmlNode* n) {
    if (!isElementNamed(n, "AdditionalDocumentReference")) return false;
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (!isElementNamed(c, "ID")) continue;
        xmlChar* text = xmlNodeGetContent(c);
        if (!text) continue;
        const bool qr = trim(reinterpret_cast<const char*>(text)) == "QR";
        xmlFree(text);
        if (qr) return true;
    }
    return false;
}

// The first EmbeddedDocumentBinaryObject, in document order, below a QR reference: one walk over the tree, each
// node met once (a reference without the object is not searched again from a reference inside it).
const xmlNode* firstQrObject(const xmlNode* root) {
    for (const xmlNode* n = root; n;) {
        if (!isQrReference(n)) {
            n = nextInOrder(n, root, true);
            continue;
        }
        for (const xmlNode* m = n->children; m; m = nextInOrder(m, n, true))
            if (isElementNamed(m, "EmbeddedDocumentBinaryObject")) return m;
        n = nextInOrder(n, root, false);
    }
    return nullptr;
}

}  // namespace

std::string clearedQrText(std::string_view clearedXml) {
    if (clearedXml.empty()) return {};
    // The text comes from outside (or from a stored copy of it): a document type declaration, which alone
    // could declare entities that reading a node's text expands, or a text beyond the bounds is never parsed.
    if (outsideXmlProblem(clearedXml)) return {};
    // No network, no DTD loading, no entity substitution.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(clearedXml.data(), static_cast<int>(clearedXml.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    if (!doc) return {};
    const xmlNode* found = firstQrObject(xmlDocGetRootElement(doc.get()));
    if (!found) return {};
    xmlChar* text = xmlNodeGetContent(found);
    if (!text) return {};
    std::string out(trim(reinterpret_cast<const char*>(text)));
    xmlFree(text);
    return out;
}

}  // namespace tesvar
