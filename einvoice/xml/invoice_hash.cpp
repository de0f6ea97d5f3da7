/*
 * Computes the invoice hash by parsing the text into a libxml2 tree, cutting out the signature
 * parts, writing the rest in canonical form and digesting those bytes with SHA-256. Each call
 * works on its own tree, so the caller's text is never changed. The QR reference is among the
 * parts cut, so the code can carry the hash without altering it. A second digest form, Base64 over
 * hexadecimal text, shares the same SHA-256 step but skips the XML work. Rejected input throws
 * std::invalid_argument, while a failing digest throws std::runtime_error.
 */
#include "einvoice/xml/invoice_hash.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/files/base64.h"
#include "core/format/outside_xml.h"

namespace tesvar {

namespace {

constexpr const char* kInvoiceHashCacNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2";
constexpr const char* kInvoiceHashCbcNs = "urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2";

// Freeing the document frees the nodes still linked in it; a node that was unlinked must be freed
// on its own, as removeAll does.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Compares the namespace by its address and not by its prefix, so an invoice may bind any prefix.
// A null ns accepts the local name in any namespace or in none.
bool named(const xmlNode* n, const char* local, const char* ns) {
    if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, BAD_CAST local) != 0) return false;
    if (ns == nullptr) return true;
    return n->ns != nullptr && n->ns->href != nullptr && xmlStrcmp(n->ns->href, BAD_CAST ns) == 0;
}

std::string textOf(xmlNode* n) {
    xmlChar* content = xmlNodeGetContent(n);  // all descendant text and CDATA joined
    std::string s = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return s;
}

// White space and comments before the first child element are skipped. The ID must be exactly
// "QR": a reference with another ID, or with spaces around the text, stays in the hashed content.
bool isQrReference(xmlNode* n) {
    if (!named(n, "AdditionalDocumentReference", kInvoiceHashCacNs)) return false;
    for (xmlNode* c = n->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        return named(c, "ID", kInvoiceHashCbcNs) && textOf(c) == "QR";  // the first child element decides
    }
    return false;
}

// Visits n, its following siblings and their descendants in document order and only gathers
// pointers. Stopping at a match keeps a nested match out of the list; it would otherwise be freed
// once with its parent and once again by itself.
template <class Match>
void collect(xmlNode* n, const Match& match, std::vector<xmlNode*>& found) {
    for (xmlNode* c = n; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (match(c)) {
            found.push_back(c);  // its subtree goes with it
            continue;
        }
        collect(c->children, match, found);
    }
}

template <class Match>
void removeAll(xmlNode* root, const Match& match) {
    // Collecting comes before removal because the walk follows next pointers, which unlinking and
    // freeing would break.
    std::vector<xmlNode*> found;
    collect(root, match, found);
    for (xmlNode* n : found) {
        xmlUnlinkNode(n);
        xmlFreeNode(n);
    }
}

std::unique_ptr<xmlDoc, DocFree> parseInvoice(std::string_view text) {
    // libxml2 sets up its tables once per process; done here before any two threads can parse at once.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // xmlReadMemory takes the length as an int, so a larger size must not reach the cast.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) throw std::invalid_argument("invoice text too large");
    // Checked before the parser sees it: no document type (so no entity to expand), bounded size and counts.
    if (const auto problem = outsideXmlProblem(text)) throw std::invalid_argument(*problem);
    // No network, no DTD loading, no entity expansion beyond the predefined ones; errors stay off stderr.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    // XML_PARSE_NOBLANKS is left out on purpose of the hash: white space between elements is part
    // of the canonical bytes, and dropping it would give another digest.
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", options));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        throw std::invalid_argument(std::string("invoice text is not well-formed XML") +
                                    (e && e->message ? std::string(": ") + e->message : std::string()));
    }
    // Repeats on the parsed tree what the check before parsing tests on the text.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        throw std::invalid_argument("invoice text carries a document type declaration");
    if (xmlDocGetRootElement(doc.get()) == nullptr) throw std::invalid_argument("invoice text has no element");
    return doc;
}

}  // namespace

std::string sha256Bytes(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The digest is raw binary and may hold zero bytes, so the string is built with its size and
    // not as a C string.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string canonicalInvoiceText(std::string_view invoiceText) {
    auto doc = parseInvoice(invoiceText);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // These elements match by local name alone, while the next two removals also require the cac
    // namespace.
    removeAll(root, [](xmlNode* n) { return named(n, "UBLExtensions", nullptr); });
    removeAll(root, [](xmlNode* n) { return named(n, "Signature", kInvoiceHashCacNs); });
    removeAll(root, isQrReference);
    // Only the document element is written: comments and processing instructions beside it go first.
    for (xmlNode* n = doc->children; n != nullptr;) {
        // Read before the node is freed, since n->next is gone afterwards.
        xmlNode* next = n->next;
        if (n != root) {
            xmlUnlinkNode(n);
            xmlFreeNode(n);
        }
        n = next;
    }
    xmlChar* out = nullptr;
    // A null node set means the whole document, and the 0 leaves out comments inside the root as
    // well. The buffer belongs to libxml2, so it is copied and then released with xmlFree.
    const int size = xmlC14NDocDumpMemory(doc.get(), nullptr, XML_C14N_1_1, nullptr, 0, &out);
    if (size < 0 || out == nullptr) throw std::invalid_argument("invoice text has no canonical form");
    std::string canonical(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
    xmlFree(out);
    return canonical;
}

std::string zatcaInvoiceHash(std::string_view invoiceText) {
    return encodeBase64(sha256Bytes(canonicalInvoiceText(invoiceText)));
}

std::string hexDigestBase64(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string digest = sha256Bytes(text);
    std::string hex;
    hex.reserve(64);
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would shift to a
    // negative index. Byte 0x5f gives "5" and then "f".
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return encodeBase64(hex);
}

// Computed on the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::string& initialPreviousHash() {
    static const std::string value = hexDigestBase64("0");
    return value;
}

}  // namespace tesvar
