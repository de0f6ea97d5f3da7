/*
 * Supplies UUIDs, reads totals back from a finished invoice text, and builds the query filter that
 * limits rows to this device. The totals come from a streaming reader that builds a node only for
 * an amount it needs and stops once it has all three. Reading never guesses: an amount with a
 * missing currency code or stray characters counts as not found. The SQL filter and its arguments
 * come from two separate calls, which must be given the same settings so that placeholders and
 * values match.
 */
#include "einvoice/xml/invoice_identity.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <openssl/rand.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/device/device_code.h"
#include "core/format/outside_xml.h"

namespace tesvar {

namespace {

constexpr const char* kInvoiceIdentityCacNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
constexpr const char* kInvoiceIdentityCbcNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

bool invoiceIdentityNamed(const xmlNode* n, const char* local, const char* ns) {
    return n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST local) == 0 && n->ns != nullptr &&
           n->ns->href != nullptr && xmlStrcmp(n->ns->href, BAD_CAST ns) == 0;
}

// The amount of an element whose currencyID is capital letters and whose content is digits, "-" and ".".
std::optional<double> plainAmount(xmlNode* n) {
    // xmlGetProp returns an allocated copy, or null when the attribute is absent. Absent and empty
    // both end as an empty code and are refused.
    xmlChar* currency = xmlGetProp(n, BAD_CAST "currencyID");
    std::string code = currency ? reinterpret_cast<const char*>(currency) : "";
    xmlFree(currency);
    if (code.empty()) return std::nullopt;
    for (char c : code)
        if (c < 'A' || c > 'Z') return std::nullopt;
    // Text and CDATA pieces are joined, so "115" followed by a CDATA ".00" reads as 115.00. A
    // comment or a child element among them makes the amount unusable.
    std::string content;
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) return std::nullopt;
        content += reinterpret_cast<const char*>(c->content);
    }
    if (content.empty()) return std::nullopt;
    // Stricter than the number parser: "1e3", "+5" and " 115.00" are all refused here.
    for (char c : content)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.') return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so "." is the decimal point on any machine. It must use up
    // the whole text: "1.2.3" stops after 1.2 and is refused.
    const auto [end, ec] = std::from_chars(content.data(), content.data() + content.size(), value);
    if (ec != std::errc() || end != content.data() + content.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The only child node of a one-line tax total is its tax amount (no white space beside it).
std::optional<double> oneLineTaxTotal(xmlNode* total) {
    // A tax total with a breakdown, or with white space around its amount, has a second node and
    // gives nothing; the caller then goes on to the next TaxTotal.
    xmlNode* only = total->children;
    if (only == nullptr || only->next != nullptr || !invoiceIdentityNamed(only, "TaxAmount", kInvoiceIdentityCbcNs)) return std::nullopt;
    return plainAmount(only);
}

// Both strings belong to the reader and must not be freed here. An element without a namespace has
// a null address and never matches.
bool readerAt(xmlTextReaderPtr reader, const char* local, const char* ns) {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    const xmlChar* uri = xmlTextReaderConstNamespaceUri(reader);
    return name != nullptr && uri != nullptr && xmlStrcmp(name, BAD_CAST local) == 0 &&
           xmlStrcmp(uri, BAD_CAST ns) == 0;
}

struct ReaderFree {
    void operator()(xmlTextReader* r) const { xmlFreeTextReader(r); }
};

}  // namespace

// Takes 8+4+3+3+12 = 30 of the 32 random bytes, one for each free digit; the "4" and the "a" are
// fixed. With the four hyphens the result has 36 characters.
std::string newUuidV4() {
    unsigned char random[32];
    if (RAND_bytes(random, sizeof random) != 1) throw std::runtime_error("random generator failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    int next = 0;
    // next is shared by all the calls, so no random byte serves two digits. The low four bits of a
    // random byte make each of the 16 digits equally likely.
    auto digits = [&](int n) {
        for (int i = 0; i < n; ++i) out += kHex[random[next++] & 15];
    };
    digits(8);
    out += '-';
    digits(4);
    out += "-4";
    digits(3);
    out += "-a";
    digits(3);
    out += '-';
    digits(12);
    return out;
}

std::optional<UblTotals> ublTotalsFromXml(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    if (outsideXmlProblem(text)) return std::nullopt;
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // Streamed: the totals stand before the lines, so reading stops long before the end of a long invoice,
    // and only the elements looked at are ever built as nodes.
    std::unique_ptr<xmlTextReader, ReaderFree> reader(
        xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader) return std::nullopt;
    std::optional<double> taxInclusive, taxTotal, payable;
    int status = xmlTextReaderRead(reader.get());
    // Ends when all three amounts are known, at the end of the text (0) or on a parse error (-1).
    // An invoice without a payable amount is therefore read to its end.
    while (status == 1 && !(taxInclusive && taxTotal && payable)) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (type == XML_READER_TYPE_DOCUMENT_TYPE) return std::nullopt;
        std::optional<double>* wanted = nullptr;
        bool oneLine = false;
        if (type == XML_READER_TYPE_ELEMENT) {
            // An amount already found is not looked for again, so a later element of the same name
            // cannot replace it.
            if (!taxInclusive && readerAt(reader.get(), "TaxInclusiveAmount", kInvoiceIdentityCbcNs)) wanted = &taxInclusive;
            else if (!payable && readerAt(reader.get(), "PayableAmount", kInvoiceIdentityCbcNs)) wanted = &payable;
            else if (!taxTotal && readerAt(reader.get(), "TaxTotal", kInvoiceIdentityCacNs)) wanted = &taxTotal, oneLine = true;
        }
        if (wanted != nullptr) {
            // The expanded node belongs to the reader and lasts only until it moves on, so the
            // amount is taken before the step below.
            xmlNode* node = xmlTextReaderExpand(reader.get());
            if (node == nullptr) return std::nullopt;
            *wanted = oneLine ? oneLineTaxTotal(node) : plainAmount(node);
            // Next skips the whole subtree just examined, while Read would go down into it.
            status = xmlTextReaderNext(reader.get());
        } else {
            status = xmlTextReaderRead(reader.get());
        }
    }
    // A parse error during reading discards amounts already found. A missing payable amount is no
    // failure, because the line below puts the tax-inclusive total in its place.
    if (status == -1 || !taxInclusive || !taxTotal) return std::nullopt;
    return UblTotals{*taxInclusive, *taxTotal, payable.value_or(*taxInclusive)};
}

bool isZatcaDocumentKind(std::string_view kind) { return kind == "sale" || kind == "sale_return"; }

bool zatcaPhase2On(const SettingsMap& settings) { return currentZatcaPhase(settings) == ZatcaPhase::phase2; }

// The text starts with " AND ", so it must follow an existing condition, in a query that names the
// table z. Its single placeholder takes the single value from deviceUnitFilterArgs.
std::string deviceUnitFilterSql(const SettingsMap& settings) {
    return normalizeDeviceCode(settingOr(settings, "device.code")).empty() ? std::string()
                                                                           : " AND (z.egs IS NULL OR z.egs = ?)";
}

// Tests the same normalised code as deviceUnitFilterSql, so an empty list goes with an empty
// filter and one value with one placeholder.
std::vector<std::string> deviceUnitFilterArgs(const SettingsMap& settings) {
    const std::string code = normalizeDeviceCode(settingOr(settings, "device.code"));
    if (code.empty()) return {};
    return {code};
}

}  // namespace tesvar
