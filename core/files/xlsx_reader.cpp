#include "core/files/xlsx_reader.h"

#include <zip.h>
// minizip also ships a zip.h; a build that finds it first would fail below in ways that do not say why.
#ifndef LIBZIP_VERSION
#error "<zip.h> is not libzip's header: a folder of minizip's headers comes first on the include path"
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <pugixml.hpp>

#include "core/dates/dates.h"
#include "core/format/utf8.h"
#include "core/format/untrusted_text.h"

namespace tesvar {

WorkbookError::WorkbookError(bool overLimit, const std::string& detail)
    : UserError(std::string(overLimit ? kWorkbookTooLarge : kWorkbookUnreadable)),
      ValidationError(std::string(overLimit ? kWorkbookTooLarge : kWorkbookUnreadable)),
      overLimit_(overLimit), detail_(detail) {}

WorkbookError::WorkbookError(const std::string& message, const std::string& detail, bool namesCell)
    : UserError(message), ValidationError(message), overLimit_(false), namesCell_(namesCell), detail_(detail) {}

WorkbookError WorkbookError::cellRefused(const std::string& reference) {
    return WorkbookError("الخانة " + reference + ": " + std::string(kStoredValueNotANumber), "stored value of " + reference, true);
}

namespace {

[[noreturn]] void damaged(const std::string& detail) { throw WorkbookError(false, detail); }
[[noreturn]] void overLimit(const std::string& detail) { throw WorkbookError(true, detail); }

// The element's name without its namespace prefix: writers differ in whether they prefix the main namespace.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    if (const auto colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    return name;
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && localName(n) == name) return n;
    return {};
}

std::string_view attribute(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view an = a.name();
        if (an == name) return a.value();
        if (const auto colon = an.find(':'); colon != std::string_view::npos && an.substr(colon + 1) == name) return a.value();
    }
    return {};
}

// The text of a shared or inline string: its own <t>, or the <t> of each run; phonetic hints are left out.
std::string stringItemText(const pugi::xml_node& item) {
    std::string out;
    for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const std::string_view name = localName(n);
        if (name == "t") {
            out += n.child_value();
        } else if (name == "r") {
            if (const pugi::xml_node t = child(n, "t")) out += t.child_value();
        }
    }
    return out;
}

// A part's path from a relationship target: relative to the folder of the part that names it, or absolute
// from the package root; "." and ".." resolved, never above the root.
std::string resolvePart(std::string_view base, std::string_view target) {
    std::string joined;
    if (!target.empty() && target.front() == '/') joined = std::string(target.substr(1));
    else joined = std::string(base.substr(0, base.rfind('/') == std::string_view::npos ? 0 : base.rfind('/') + 1)) + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string piece = joined.substr(start, end - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::string relsPathOf(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
    const std::string file = std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return folder + "_rels/" + file + ".rels";
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

int xlsxColumnIndex(std::string_view reference) {
    long column = 0;
    std::size_t i = 0;
    for (; i < reference.size(); ++i) {
        char c = reference[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        column = column * 26 + (c - 'A' + 1);
        if (column > 1'000'000) return -1;
    }
    if (i == 0) return -1;
    for (std::size_t k = i; k < reference.size(); ++k)
        if (reference[k] < '0' || reference[k] > '9') return -1;
    return static_cast<int>(column - 1);
}

// The XML of one shared string: a cell's 32 767 characters, each as a run with its full formatting, take
// under 10 MB; beyond this the string is refused before its tree is built (two million empty runs would
// take half a gigabyte as a tree).
constexpr std::size_t kMaxSharedStringItemBytes = 16u << 20;

struct XlsxWorkbook::Impl {
    XlsxLimits limits;
    std::string bytes;  // the package, owned: sheets are read from it after the constructor returned
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    std::size_t totalRead = 0;
    std::vector<std::pair<std::string, std::string>> sheets;  // name, part path
    std::vector<std::string> sharedStrings;
    std::vector<bool> dateStyles;  // by cell style index: its number format shows a date
    bool date1904 = false;

    ~Impl() {
        if (archive) zip_discard(archive);
        else if (source) zip_source_free(source);
    }

    // Hands the inflated bytes of one part to `sink` in chunks, so that a part that inflates past its limit is
    // stopped there, whatever size the archive declares for it. False when the package has no such part.
    bool streamPart(const std::string& name, const std::function<void(std::string_view)>& sink) {
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) damaged("stat " + name);
        if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.maxEntryBytes) overLimit("declared size of " + name);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) damaged("encrypted " + name);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (!file) damaged("open " + name);
        std::size_t partBytes = 0;
        std::vector<char> buffer(64 * 1024);
        try {
            while (true) {
                const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
                if (n < 0) damaged("inflate " + name);
                if (n == 0) break;
                const auto got = static_cast<std::size_t>(n);
                if (partBytes + got > limits.maxEntryBytes || totalRead + got > limits.maxTotalBytes)
                    overLimit("inflated size of " + name);
                partBytes += got;
                totalRead += got;
                sink(std::string_view(buffer.data(), got));
            }
        } catch (...) {
            zip_fclose(file);
            throw;
        }
        if (zip_fclose(file) != 0) damaged("check " + name);
        return true;
    }

    // The inflated bytes of one part, whole; none when the package has no such part.
    std::optional<std::string> readPart(const std::string& name) {
        std::string out;
        if (!streamPart(name, [&](std::string_view chunk) { out.append(chunk); })) return std::nullopt;
        return out;
    }

    // Calls `onItem` for every <item> element directly inside the part's <container> element, in order,
    // parsing the part a few elements at a time as it inflates: a sheet of any length is never held whole,
    // nor its tree. The text before the container is only searched for a document type. False when the
    // package has no such part; a part without the container has no items.
    bool forEachElementIn(const std::string& name, std::string_view container, std::string_view item,
                          const std::function<void(const pugi::xml_node&)>& onItem, std::size_t maxItemBytes = SIZE_MAX) {
        std::string pending;        // inflated text not parsed yet; inside the container it starts at an item
        std::string itemOpen;       // "<row" or "<x:row": where each item starts
        std::string containerClose; // "</sheetData" or "</x:sheetData"
        enum class Stage { seeking, inside, done } stage = Stage::seeking;
        bool documentType = false;
        // Each search looks only at what came since the last one (and the few bytes a tag split between two
        // chunks needs), so neither a long head nor one huge item is searched again and again.
        std::size_t fresh = 0;
        const auto isTagEnd = [](char c) { return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n'; };
        const auto back = [](std::size_t at, std::size_t by) { return at > by ? at - by : 0; };
        const auto parseItems = [&](std::size_t length) {
            if (length == 0) return;
            if (limits.refuseDocumentType && std::string_view(pending.data(), length).find("<!DOCTYPE") != std::string_view::npos)
                damaged("document type in " + name);
            pugi::xml_document doc;
            const pugi::xml_parse_result r =
                doc.load_buffer_inplace(pending.data(), length,
                                        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment,
                                        pugi::encoding_utf8);
            if (r.status == pugi::status_out_of_memory) overLimit("memory for " + name);
            if (!r) damaged("xml of " + name + ": " + r.description());
            for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
                if (n.type() == pugi::node_element && localName(n) == item) onItem(n);
        };
        // The last place past `from` (and past the first byte) where an item starts; npos when none. Only the
        // bytes from `from` on are searched: the text before it was searched when it came, and searching one
        // long item from its start again at every chunk made reading it grow with the square of its length.
        const auto lastItemStart = [&](std::size_t from) {
            from = std::max<std::size_t>(from, 1);
            if (from >= pending.size()) return std::string::npos;
            const std::string_view tail = std::string_view(pending).substr(from);
            std::size_t at = tail.size();
            while (at > 0) {
                const std::size_t found = tail.rfind(itemOpen, at - 1);
                if (found == std::string_view::npos) return std::string::npos;
                const std::size_t after = from + found + itemOpen.size();
                if (after < pending.size() && isTagEnd(pending[after])) return from + found;
                at = found;
            }
            return std::string::npos;
        };
        const auto seek = [&] {
            if (pending.find("<!DOCTYPE", back(fresh, 16)) != std::string::npos) documentType = true;
            for (std::size_t at = pending.find(container, back(fresh, container.size() + 64)); at != std::string::npos;
                 at = pending.find(container, at + 1)) {
                const std::size_t after = at + container.size();
                if (after >= pending.size()) return;  // the tag's end has not come yet
                if (!isTagEnd(pending[after])) continue;
                std::size_t lt = at;
                while (lt > 0 && at - lt < 64 && pending[lt - 1] != '<' && pending[lt - 1] != '/' && pending[lt - 1] != '>' &&
                       !std::isspace(static_cast<unsigned char>(pending[lt - 1])))
                    --lt;
                if (lt == 0 || pending[lt - 1] != '<') continue;  // a closing tag or text, not the start tag
                const std::string prefix = pending.substr(lt, at - lt);
                if (!prefix.empty() && prefix.back() != ':') continue;
                const std::size_t close = pending.find('>', after);
                if (close == std::string::npos) {
                    fresh = back(lt, 1);  // the start tag is searched again once its end has come
                    return;
                }
                if (limits.refuseDocumentType && documentType) damaged("document type in " + name);
                itemOpen = "<" + prefix + std::string(item);
                containerClose = "</" + prefix + std::string(container);
                const bool empty = pending[close - 1] == '/';
                pending.erase(0, close + 1);
                fresh = 0;
                stage = empty ? Stage::done : Stage::inside;
                return;
            }
            // No start tag yet: only the last bytes, where one may begin, are kept.
            constexpr std::size_t kKept = 256;
            if (pending.size() > kKept) pending.erase(0, pending.size() - kKept);
            fresh = pending.size();
        };
        const auto consume = [&](bool atEnd) {
            if (stage == Stage::seeking) seek();
            if (stage != Stage::inside) return;
            const std::size_t end = pending.find(containerClose, back(fresh, containerClose.size()));
            if (end != std::string::npos) {
                parseItems(end);
                pending.clear();
                stage = Stage::done;
                return;
            }
            if (atEnd) damaged("unfinished " + name);
            const std::size_t cut = lastItemStart(back(fresh, itemOpen.size()));
            fresh = pending.size();
            // One item still unfinished past its bound is refused before it is parsed into a tree.
            if (cut == std::string::npos && pending.size() > maxItemBytes) overLimit("one item of " + name);
            if (cut == std::string::npos) return;  // no whole item yet
            parseItems(cut);
            pending.erase(0, cut);
            fresh = pending.size();
        };
        const bool found = streamPart(name, [&](std::string_view chunk) {
            if (stage == Stage::done) return;
            fresh = std::min(fresh, pending.size());
            pending.append(chunk);
            consume(false);
        });
        if (!found) return false;
        consume(true);
        return true;
    }

    void parse(pugi::xml_document& doc, std::string& text, const std::string& name) const {
        // pugixml never expands a document type's entities; an import refuses such a part outright.
        if (limits.refuseDocumentType && text.find("<!DOCTYPE") != std::string::npos) damaged("document type in " + name);
        const pugi::xml_parse_result r = doc.load_buffer_inplace(text.data(), text.size(),
                                                                 pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                                 pugi::encoding_utf8);
        if (r.status == pugi::status_out_of_memory) overLimit("memory for " + name);
        if (!r) damaged("xml of " + name + ": " + r.description());
    }

    // Relationship id → part path, for the relationships of one part.
    std::map<std::string, std::pair<std::string, std::string>> relationships(const std::string& part) {
        std::map<std::string, std::pair<std::string, std::string>> out;
        const std::string relsPath = relsPathOf(part);
        std::optional<std::string> text = readPart(relsPath);
        if (!text) return out;
        pugi::xml_document doc;
        parse(doc, *text, relsPath);
        const pugi::xml_node root = doc.document_element();
        for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || localName(r) != "Relationship") continue;
            if (attribute(r, "TargetMode") == "External") continue;
            out[std::string(attribute(r, "Id"))] = {std::string(attribute(r, "Type")), resolvePart(part, attribute(r, "Target"))};
        }
        return out;
    }

    void open(std::string_view file) {
        if (file.size() > limits.maxFileBytes) overLimit("file size");
        bytes.assign(file.data(), file.size());
        zip_error_t error;
        zip_error_init(&error);
        source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            damaged("buffer");
        }
        archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        zip_error_fini(&error);
        if (!archive) damaged("not a zip package");
        const zip_int64_t entries = zip_get_num_entries(archive, 0);
        if (entries < 0) damaged("entries");
        if (static_cast<std::size_t>(entries) > limits.maxEntries) overLimit("entries");

        // The main part from the package relationships, else where every writer puts it.
        std::string workbookPath = "xl/workbook.xml";
        for (const auto& [id, rel] : relationships(""))
            if (endsWith(rel.first, "/officeDocument")) workbookPath = rel.second;
        std::optional<std::string> workbookText = readPart(workbookPath);
        if (!workbookText) damaged("no workbook part");
        pugi::xml_document workbook;
        parse(workbook, *workbookText, workbookPath);
        const auto rels = relationships(workbookPath);

        std::string sharedPath;
        for (const auto& [id, rel] : rels)
            if (endsWith(rel.first, "/sharedStrings")) sharedPath = rel.second;
        if (sharedPath.empty()) sharedPath = resolvePart(workbookPath, "sharedStrings.xml");

        if (const pugi::xml_node pr = child(workbook.document_element(), "workbookPr")) {
            const std::string_view v = attribute(pr, "date1904");
            date1904 = v == "1" || v == "true";
        }
        std::string stylesPath;
        for (const auto& [id, rel] : rels)
            if (endsWith(rel.first, "/styles")) stylesPath = rel.second;
        if (stylesPath.empty()) stylesPath = resolvePart(workbookPath, "styles.xml");
        if (std::optional<std::string> stylesText = readPart(stylesPath)) readStyles(*stylesText, stylesPath);

        const pugi::xml_node sheetList = child(workbook.document_element(), "sheets");
        std::size_t position = 0;
        for (pugi::xml_node s = sheetList.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || localName(s) != "sheet") continue;
            ++position;
            if (sheets.size() >= limits.maxSheets) overLimit("sheets");
            if (!isValidUtf8(attribute(s, "name"))) damaged("sheet name not UTF-8");
            std::string path;
            if (const auto it = rels.find(std::string(attribute(s, "id"))); it != rels.end()) path = it->second.second;
            // A chart sheet or a dialog sheet holds no cells.
            if (!path.empty() && notWorksheet(rels, std::string(attribute(s, "id")))) continue;
            if (path.empty()) path = resolvePart(workbookPath, "worksheets/sheet" + std::to_string(position) + ".xml");
            sheets.emplace_back(std::string(attribute(s, "name")), path);
        }

        forEachElementIn(sharedPath, "sst", "si", [&](const pugi::xml_node& si) {
            if (sharedStrings.size() >= limits.maxSharedStrings) overLimit("shared strings");
            sharedStrings.push_back(stringItemText(si));
            // Checked once here, so a cell that shows it needs no check of its own.
            if (!isValidUtf8(sharedStrings.back())) damaged("shared string not UTF-8");
        }, kMaxSharedStringItemBytes);
        sharedStrings.shrink_to_fit();
    }

    // Which cell styles show their number as a date: the built-in date formats 14 to 22 and 45 to 47, or a
    // format code of their own with a day, month or year outside quoted text, escapes and [brackets].
    void readStyles(std::string& text, const std::string& name) {
        pugi::xml_document doc;
        parse(doc, text, name);
        const pugi::xml_node root = doc.document_element();
        std::map<long, bool> customDates;
        if (const pugi::xml_node formats = child(root, "numFmts")) {
            for (pugi::xml_node f = formats.first_child(); f; f = f.next_sibling()) {
                if (f.type() != pugi::node_element || localName(f) != "numFmt") continue;
                customDates[std::strtol(std::string(attribute(f, "numFmtId")).c_str(), nullptr, 10)] =
                    isDateFormatCode(attribute(f, "formatCode"));
            }
        }
        if (const pugi::xml_node xfs = child(root, "cellXfs")) {
            for (pugi::xml_node xf = xfs.first_child(); xf; xf = xf.next_sibling()) {
                if (xf.type() != pugi::node_element || localName(xf) != "xf") continue;
                if (dateStyles.size() >= 65536) overLimit("cell styles");
                const long id = std::strtol(std::string(attribute(xf, "numFmtId")).c_str(), nullptr, 10);
                const auto custom = customDates.find(id);
                dateStyles.push_back(custom != customDates.end() ? custom->second
                                                                 : ((id >= 14 && id <= 22) || (id >= 45 && id <= 47)));
            }
        }
    }

    static bool isDateFormatCode(std::string_view code) {
        bool quoted = false;
        int bracket = 0;
        for (std::size_t i = 0; i < code.size(); ++i) {
            const char c = code[i];
            if (quoted) {
                if (c == '"') quoted = false;
                continue;
            }
            if (c == '"') quoted = true;
            else if (c == '\\' || c == '_' || c == '*') ++i;  // the next character is literal
            else if (c == '[') ++bracket;
            else if (c == ']') bracket = std::max(0, bracket - 1);
            else if (bracket == 0 && (c == 'd' || c == 'D' || c == 'm' || c == 'M' || c == 'y' || c == 'Y')) return true;
        }
        return false;
    }

    static bool notWorksheet(const std::map<std::string, std::pair<std::string, std::string>>& rels, const std::string& id) {
        const auto it = rels.find(id);
        return it != rels.end() && !it->second.first.empty() && !endsWith(it->second.first, "/worksheet");
    }

    XlsxCell cellOf(const pugi::xml_node& c) const {
        bool shared = false;
        XlsxCell cell = valueOf(c, shared);
        // XML character references can name what UTF-8 forbids (&#xD800;), and raw bytes are not checked by
        // the parser: a text that is not UTF-8 is damage, never passed on.
        if (!shared && !isValidUtf8(cell.text)) damaged("cell text not UTF-8");
        cell.formula = bool(child(c, "f"));
        // A formula whose stored value is empty or blank (<v></v>, <v> </v>, as script libraries save one they
        // did not compute) has no result, as one without <v> has; only a text formula (t="str") stores an
        // empty text so.
        if (cell.formula && attribute(c, "t") != "str" && attribute(c, "t") != "inlineStr") {
            const pugi::xml_node v = child(c, "v");
            if (v && xmlSpaceTrimmed(v.child_value()).empty()) cell = XlsxCell{.formula = true};
        }
        if (storedValueRefused(c, cell)) {
            cell.kind = XlsxCell::Kind::error;
            cell.notStored = true;
        }
        if (cell.kind == XlsxCell::Kind::number) {
            const std::string_view style = attribute(c, "s");
            if (!style.empty()) {
                std::size_t index = 0;
                const auto [end, ec] = std::from_chars(style.data(), style.data() + style.size(), index);
                if (ec == std::errc() && end == style.data() + style.size() && index < dateStyles.size() && dateStyles[index]) {
                    cell.dateStyled = true;
                    cell.date1904 = date1904;
                }
            }
        }
        if (cell.text.size() > limits.maxCellCharacters && utf8Length(cell.text) > limits.maxCellCharacters)
            overLimit("cell text");
        return cell;
    }

    static std::size_t utf8Length(std::string_view text) {
        std::size_t n = 0;
        for (const char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        return n;
    }

    // The value a number or a boolean cell stores, within the blanks XML allows around a number.
    static std::string_view xmlSpaceTrimmed(std::string_view value) {
        const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
        while (!value.empty() && space(value.front())) value.remove_prefix(1);
        while (!value.empty() && space(value.back())) value.remove_suffix(1);
        return value;
    }

    // A number cell (no type, or "n") whose stored value is no number as a spreadsheet program writes one,
    // a boolean one whose value is neither 0 nor 1, an error one without its code: empty, a blank, a word. A
    // formula without its result was read as such before; anything else of the kind is refused naming the
    // cell, never read as a blank or a text.
    static bool storedValueRefused(const pugi::xml_node& c, const XlsxCell& cell) {
        if (cell.kind == XlsxCell::Kind::empty) return false;
        const std::string_view type = attribute(c, "t");
        const std::string_view value = xmlSpaceTrimmed(child(c, "v").child_value());
        if (type == "b") return value != "0" && value != "1";
        // An error cell stores its code (#N/A, #DIV/0!); a blank one would read as an empty cell.
        if (type == "e") return value.empty();
        return (type.empty() || type == "n") && cell.kind != XlsxCell::Kind::number;
    }

    XlsxCell valueOf(const pugi::xml_node& c, bool& shared) const {
        XlsxCell cell;
        const std::string_view type = attribute(c, "t");
        const pugi::xml_node v = child(c, "v");
        const std::string_view value = v ? std::string_view(v.child_value()) : std::string_view();
        if (type == "inlineStr") {
            if (const pugi::xml_node is = child(c, "is")) {
                cell.kind = XlsxCell::Kind::text;
                cell.text = stringItemText(is);
            }
            return cell;
        }
        if (!v) return cell;
        if (type == "s") {
            std::size_t index = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
            if (ec != std::errc() || end != value.data() + value.size() || index >= sharedStrings.size())
                damaged("shared string index");
            cell.kind = XlsxCell::Kind::text;
            cell.text = sharedStrings[index];
            shared = true;
        } else if (type == "str" || type == "d") {
            cell.kind = XlsxCell::Kind::text;
            cell.text = std::string(value);
        } else if (type == "b") {
            cell.kind = XlsxCell::Kind::boolean;
            cell.number = xmlSpaceTrimmed(value) == "1" ? 1 : 0;
            cell.text = cell.number != 0 ? "TRUE" : "FALSE";
        } else if (type == "e") {
            cell.kind = XlsxCell::Kind::error;
            cell.text = std::string(value);
        } else {
            double number = 0;
            const std::string_view digits = xmlSpaceTrimmed(value);
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(number)) {
                cell.kind = XlsxCell::Kind::number;
                cell.number = number;
            } else {
                cell.kind = XlsxCell::Kind::text;
            }
            cell.text = std::string(value);
        }
        return cell;
    }

    // Hands each stored row of the sheet to `onRow` with its zero-based index, in order, as the part inflates.
    void forEachSheetRow(std::size_t index, const std::function<void(std::size_t, XlsxRow&&)>& onRow) {
        const std::string& path = sheets.at(index).second;
        std::size_t nextRow = 0;  // a row without a number follows the last one
        std::size_t cells = 0;
        std::size_t textBytes = 0;  // held outside the cells: a text longer than a string keeps inline
        const std::size_t inlineCapacity = std::string().capacity();
        const bool found = forEachElementIn(path, "sheetData", "row", [&](const pugi::xml_node& r) {
            std::size_t rowIndex = nextRow;
            if (const std::string_view number = attribute(r, "r"); !number.empty()) {
                std::size_t n = 0;
                const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
                if (ec != std::errc() || end != number.data() + number.size() || n < 1) damaged("row number");
                if (n > limits.maxRows) overLimit("rows");
                if (n - 1 < nextRow) damaged("rows out of order");
                rowIndex = n - 1;
            }
            if (rowIndex >= limits.maxRows) overLimit("rows");
            nextRow = rowIndex + 1;
            XlsxRow row;
            for (pugi::xml_node c = r.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element || localName(c) != "c") continue;
                std::size_t column = row.size();
                if (const std::string_view ref = attribute(c, "r"); !ref.empty()) {
                    const int at = xlsxColumnIndex(ref);
                    if (at < 0) damaged("cell reference");
                    if (static_cast<std::size_t>(at) < row.size()) damaged("cells out of order");
                    column = static_cast<std::size_t>(at);
                }
                if (column >= limits.maxColumns) overLimit("columns");
                cells += column + 1 - row.size();
                if (cells > limits.maxCells) overLimit("cells");
                row.resize(column + 1);
                row.back() = cellOf(c);
                if (row.back().notStored) throw WorkbookError::cellRefused(xlsxCellReference(rowIndex, column));
                if (const std::size_t size = row.back().text.size(); size > inlineCapacity) {
                    textBytes += size;
                    if (textBytes > limits.maxTextBytes) overLimit("cell texts");
                }
            }
            onRow(rowIndex, std::move(row));
        });
        if (!found) damaged("no sheet part " + path);
    }

    std::vector<XlsxRow> readSheet(std::size_t index) {
        std::vector<XlsxRow> rows;
        forEachSheetRow(index, [&](std::size_t rowIndex, XlsxRow&& row) {
            rows.resize(rowIndex + 1);
            rows.back() = std::move(row);
        });
        return rows;
    }
};

XlsxWorkbook::XlsxWorkbook(std::string_view bytes, XlsxLimits limits) {
    // Whatever the limits, a workbook the memory cannot hold is refused like one over a limit.
    try {
        impl_ = std::make_unique<Impl>();
        impl_->limits = limits;
        impl_->open(bytes);
    } catch (const std::bad_alloc&) {
        impl_.reset();
        overLimit("memory");
    }
}

XlsxWorkbook::~XlsxWorkbook() = default;

std::size_t XlsxWorkbook::sheetCount() const { return impl_->sheets.size(); }
std::optional<std::size_t> XlsxWorkbook::sheetIndex(std::string_view name) const {
    for (std::size_t i = 0; i < impl_->sheets.size(); ++i)
        if (impl_->sheets[i].first == name) return i;
    return std::nullopt;
}
const std::string& XlsxWorkbook::sheetName(std::size_t index) const { return impl_->sheets.at(index).first; }
std::vector<XlsxRow> XlsxWorkbook::readSheet(std::size_t index) {
    try {
        return impl_->readSheet(index);
    } catch (const std::bad_alloc&) {
        overLimit("memory");
    }
}

void XlsxWorkbook::forEachRow(std::size_t index, const std::function<void(std::size_t, XlsxRow&&)>& onRow) {
    try {
        impl_->forEachSheetRow(index, onRow);
    } catch (const std::bad_alloc&) {
        overLimit("memory");
    }
}

SpreadsheetError::SpreadsheetError(std::string_view message, bool overLimit, std::string detail)
    : UserError(std::string(message)), ValidationError(std::string(message)), overLimit_(overLimit), detail_(std::move(detail)) {}

XlsxLimits spreadsheetImportLimits() {
    XlsxLimits limits;
    limits.maxFileBytes = 50u << 20;
    limits.maxEntries = 4096;
    limits.maxEntryBytes = 200u << 20;
    limits.maxTotalBytes = 300u << 20;
    limits.maxSharedStrings = 1000000;
    limits.maxRows = 1048576;
    limits.maxColumns = 16384;
    limits.maxCells = 1000000;
    limits.maxCellCharacters = 32767;
    limits.refuseDocumentType = true;
    return limits;
}

namespace {

[[noreturn]] void importDamaged(std::string detail) { throw SpreadsheetError(kSpreadsheetDamaged, false, std::move(detail)); }
[[noreturn]] void importTooLarge(std::string detail) { throw SpreadsheetError(kSpreadsheetTooLarge, true, std::move(detail)); }

std::string trimmedCell(std::string_view text) { return std::string(utf8::trim(text)); }

}  // namespace

std::optional<std::string> serialDateText(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < (date1904 ? 0 : 1) || serial >= 2958466) return std::nullopt;
    const long long day = static_cast<long long>(std::floor(serial));
    if (!date1904 && day == 60) return std::string("1900-02-29");  // the day the format's calendar has and the real one lacks
    // 1899-12-31 is day -25568 from 1970-01-01; from serial 61 on the format counts the missing leap day.
    const long long fromEpoch = date1904 ? day - 24107 : (day < 60 ? day - 25568 : day - 25569);
    const DateTime date = civilFromDays(fromEpoch);
    if (date.year > 9999) return std::nullopt;
    return isoDateText(date.year, date.month, date.day);
}

std::string spreadsheetCellText(const XlsxCell& cell) {
    switch (cell.kind) {
    case XlsxCell::Kind::empty:
        // A formula whose writer stored no result has no value to read: it is never taken for a blank.
        return cell.formula ? std::string(kUnstoredFormulaMark) : std::string();
    case XlsxCell::Kind::number: {
        if (cell.dateStyled)
            if (auto date = serialDateText(cell.number, cell.date1904)) return *date;
        char buffer[400];
        const double v = cell.number == 0 ? 0.0 : cell.number;  // no "-0"
        const auto format = std::fabs(v) < 1e15 ? std::chars_format::fixed : std::chars_format::general;
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, format);
        if (ec != std::errc()) return cell.text;
        return std::string(buffer, end);
    }
    case XlsxCell::Kind::boolean:
    case XlsxCell::Kind::text:
    case XlsxCell::Kind::error:
        return cell.text;
    }
    return cell.text;
}

std::string xlsxCellReference(std::size_t row, std::size_t column) {
    std::string letters;
    for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

void refuseUnstoredFormulas(const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (isUnstoredFormulaText(rows[r][c]))
                throw SpreadsheetError("الخانة " + xlsxCellReference(r, c) + ": " + std::string(kFormulaWithoutResult), false,
                                       "formula without a stored result");
}

std::string csvRowWidthRefusal(std::size_t line, std::size_t cells, std::size_t headerCells) {
    return "السطر " + std::to_string(line) + ": عدد خاناته " + std::to_string(cells) + " وعدد خانات سطر العناوين " +
           std::to_string(headerCells) + " — ضع كل خانة فيها الفاصل بين علامتي تنصيص (\") ثم أعد المحاولة";
}

char csvHeaderSeparator(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::size_t i = 0;
    // The header line is the first that is not blank.
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    std::size_t counts[3] = {0, 0, 0};
    constexpr char kSeparators[3] = {',', ';', '\t'};
    bool quoted = false, atFieldStart = true;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < bytes.size() && bytes[i + 1] == '"') ++i;
                else quoted = false;
            }
            continue;
        }
        if (atFieldStart && c == '"') {
            quoted = true;
            atFieldStart = false;
            continue;
        }
        if (c == '\r' || c == '\n') break;
        if (c == ' ') continue;
        atFieldStart = false;
        for (int k = 0; k < 3; ++k)
            if (c == kSeparators[k]) {
                ++counts[k];
                atFieldStart = true;
            }
    }
    int best = 0;
    for (int k = 1; k < 3; ++k)
        if (counts[k] > counts[best]) best = k;
    return kSeparators[best];
}

SpreadsheetRows spreadsheetRowsOfCsv(std::string_view bytes, std::optional<char> separator) {
    const char chosen = separator.value_or(csvHeaderSeparator(bytes));
    DelimitedTextOptions options;
    options.separators = std::string_view(&chosen, 1);
    options.sameWidthAsHeader = true;
    return spreadsheetRowsOfDelimitedText(bytes, options);
}

SpreadsheetRows spreadsheetRowsOfDelimitedText(std::string_view bytes, const DelimitedTextOptions& options) {
    if (bytes.size() > spreadsheetImportLimits().maxFileBytes) importTooLarge("file size");
    if (!isValidUtf8(bytes)) throw SpreadsheetError(kSpreadsheetNotUtf8, false, "not UTF-8");
    SpreadsheetRows rows;
    std::vector<std::string> cells;
    std::string cell;
    bool anyQuoted = false;  // the line held a quoted field, so it is not blank whatever it holds
    std::size_t totalCells = 0;
    std::size_t line = 0;  // of the line being read, from 1, blank lines included
    const auto endCell = [&] {
        cells.push_back(trimmedCell(cell));
        cell.clear();
        if (++totalCells > spreadsheetImportLimits().maxCells) importTooLarge("cells");
    };
    const auto endLine = [&] {
        ++line;
        endCell();
        bool blank = !anyQuoted && cells.size() == 1 && cells[0].empty();
        if (options.dropEmptyRows && !blank)
            blank = std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
        if (!blank && options.sameWidthAsHeader && !rows.empty() && cells.size() != rows.front().size())
            throw SpreadsheetError(csvRowWidthRefusal(line, cells.size(), rows.front().size()), false, "row width");
        if (!blank) rows.push_back(std::move(cells));
        else totalCells -= cells.size();
        cells.clear();
        anyQuoted = false;
    };
    const auto isSeparator = [&](char c) { return options.separators.find(c) != std::string_view::npos; };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    bool atFieldStart = true;
    while (i < n && rows.size() < options.maxRows) {
        const char c = bytes[i];
        if (atFieldStart) {
            // A quote after nothing but blanks opens a quoted field.
            std::size_t k = i;
            while (k < n && (bytes[k] == ' ' || (k == 0 && bytes.substr(0, 3) == "\xEF\xBB\xBF"))) k += bytes[k] == ' ' ? 1 : 3;
            if (k < n && bytes[k] == '"') {
                anyQuoted = true;
                std::size_t j = k + 1;
                while (j < n) {
                    if (bytes[j] == '"') {
                        if (j + 1 < n && bytes[j + 1] == '"') {
                            cell += '"';
                            j += 2;
                            continue;
                        }
                        ++j;
                        break;
                    }
                    cell += bytes[j++];
                }
                i = j;
                atFieldStart = false;
                continue;
            }
            atFieldStart = false;
        }
        if (isSeparator(c)) {
            endCell();
            atFieldStart = true;
            ++i;
        } else if (c == '\n' || c == '\r') {
            endLine();
            atFieldStart = true;
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
        } else {
            cell += c;
            ++i;
        }
    }
    if (rows.size() < options.maxRows && (!cell.empty() || !cells.empty() || anyQuoted)) endLine();
    return rows;
}

std::optional<SpreadsheetRows> spreadsheetRowsOfWorkbook(std::string_view bytes, std::optional<std::string> sheetName,
                                                         XlsxLimits limits, const SpreadsheetReadProgress& progress) {
    // The compound-file signature of the old binary workbooks: named as such, not as a damaged file.
    if (bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw SpreadsheetError(kSpreadsheetOldExcel, false, "old binary workbook");
    try {
        XlsxWorkbook book(bytes, limits);
        if (book.sheetCount() == 0) importDamaged("no sheet");
        std::size_t index = 0;
        if (sheetName) {
            const auto found = book.sheetIndex(*sheetName);
            if (!found) return std::nullopt;
            index = *found;
        }
        std::size_t width = 0, rowsSpanned = 0;
        std::vector<std::vector<std::string>> texts;
        // Row by row as the sheet inflates: only the texts are kept, each once.
        book.forEachRow(index, [&](std::size_t r, XlsxRow&& row) {
            std::vector<std::string> cells;
            cells.reserve(row.size());
            bool any = false;
            for (const XlsxCell& c : row) {
                cells.push_back(trimmedCell(spreadsheetCellText(c)));
                any = any || !cells.back().empty();
            }
            if (!any) return;
            while (!cells.empty() && cells.back().empty()) cells.pop_back();
            width = std::max(width, row.size());
            rowsSpanned = r + 1;
            cells.shrink_to_fit();
            texts.push_back(std::move(cells));
            // The block from A1 to the last filled row and the widest filled column, refused before it is built.
            if (rowsSpanned > limits.maxCells / width) importTooLarge("cells of the block");
            if (progress && texts.size() % kSpreadsheetProgressRows == 0) progress(texts.size());
        });
        for (auto& row : texts) row.resize(width);
        return texts;
    } catch (const WorkbookError& e) {
        if (e.namesCell()) throw SpreadsheetError(e.message(), false, e.detail());
        throw SpreadsheetError(e.overLimit() ? kSpreadsheetTooLarge : kSpreadsheetDamaged, e.overLimit(), e.detail());
    } catch (const std::bad_alloc&) {
        importTooLarge("memory");
    }
}

SpreadsheetRows readSpreadsheetRows(const std::filesystem::path& path, const SpreadsheetReadProgress& progress) {
    const XlsxLimits limits = spreadsheetImportLimits();
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) throw SpreadsheetError(kSpreadsheetUnopenable, false, "not a file");
    const auto size = std::filesystem::file_size(path, error);
    if (error) throw SpreadsheetError(kSpreadsheetUnopenable, false, "size");
    if (size > limits.maxFileBytes) importTooLarge("file size");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SpreadsheetError(kSpreadsheetUnopenable, false, "open");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // A file that grew after it was measured is still read only to the measured size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (utf8::asciiLower(path.filename().string()).ends_with(".csv")) return spreadsheetRowsOfCsv(bytes);
    return *spreadsheetRowsOfWorkbook(bytes, std::nullopt, limits, progress);
}

}  // namespace tesvar
