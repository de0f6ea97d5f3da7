#include "core/files/xlsx_reader.h"

#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <pugixml.hpp>

namespace tesvar {

WorkbookError::WorkbookError(bool overLimit, const std::string& detail)
    : ValidationError(std::string(overLimit ? kWorkbookTooLarge : kWorkbookUnreadable)), overLimit_(overLimit), detail_(detail) {}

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

struct XlsxWorkbook::Impl {
    XlsxLimits limits;
    std::string bytes;  // the package, owned: sheets are read from it after the constructor returned
    zip_source_t* source = nullptr;
    zip_t* archive = nullptr;
    std::size_t totalRead = 0;
    std::vector<std::pair<std::string, std::string>> sheets;  // name, part path
    std::vector<std::string> sharedStrings;

    ~Impl() {
        if (archive) zip_discard(archive);
        else if (source) zip_source_free(source);
    }

    // The inflated bytes of one part, read in chunks so that a part that inflates past its limit is stopped
    // there, whatever size the archive declares for it. None when the package has no such part.
    std::optional<std::string> readPart(const std::string& name) {
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) return std::nullopt;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0) damaged("stat " + name);
        if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.maxEntryBytes) overLimit("declared size of " + name);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (!file) damaged("open " + name);
        std::string out;
        std::vector<char> buffer(64 * 1024);
        while (true) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                zip_fclose(file);
                damaged("inflate " + name);
            }
            if (n == 0) break;
            const auto got = static_cast<std::size_t>(n);
            if (out.size() + got > limits.maxEntryBytes || totalRead + got > limits.maxTotalBytes) {
                zip_fclose(file);
                overLimit("inflated size of " + name);
            }
            out.append(buffer.data(), got);
            totalRead += got;
        }
        if (zip_fclose(file) != 0) damaged("check " + name);
        return out;
    }

    static void parse(pugi::xml_document& doc, std::string& text, const std::string& name) {
        const pugi::xml_parse_result r = doc.load_buffer_inplace(text.data(), text.size(),
                                                                 pugi::parse_default | pugi::parse_ws_pcdata_single,
                                                                 pugi::encoding_utf8);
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

        const pugi::xml_node sheetList = child(workbook.document_element(), "sheets");
        std::size_t position = 0;
        for (pugi::xml_node s = sheetList.first_child(); s; s = s.next_sibling()) {
            if (s.type() != pugi::node_element || localName(s) != "sheet") continue;
            ++position;
            if (sheets.size() >= limits.maxSheets) overLimit("sheets");
            std::string path;
            if (const auto it = rels.find(std::string(attribute(s, "id"))); it != rels.end()) path = it->second.second;
            // A chart sheet or a dialog sheet holds no cells.
            if (!path.empty() && notWorksheet(rels, std::string(attribute(s, "id")))) continue;
            if (path.empty()) path = resolvePart(workbookPath, "worksheets/sheet" + std::to_string(position) + ".xml");
            sheets.emplace_back(std::string(attribute(s, "name")), path);
        }

        if (std::optional<std::string> sharedText = readPart(sharedPath)) {
            pugi::xml_document shared;
            parse(shared, *sharedText, sharedPath);
            const pugi::xml_node root = shared.document_element();
            for (pugi::xml_node si = root.first_child(); si; si = si.next_sibling()) {
                if (si.type() != pugi::node_element || localName(si) != "si") continue;
                if (sharedStrings.size() >= limits.maxSharedStrings) overLimit("shared strings");
                sharedStrings.push_back(stringItemText(si));
            }
        }
    }

    static bool notWorksheet(const std::map<std::string, std::pair<std::string, std::string>>& rels, const std::string& id) {
        const auto it = rels.find(id);
        return it != rels.end() && !it->second.first.empty() && !endsWith(it->second.first, "/worksheet");
    }

    XlsxCell cellOf(const pugi::xml_node& c) const {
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
        } else if (type == "str" || type == "d") {
            cell.kind = XlsxCell::Kind::text;
            cell.text = std::string(value);
        } else if (type == "b") {
            cell.kind = XlsxCell::Kind::boolean;
            cell.number = value == "1" ? 1 : 0;
            cell.text = value == "1" ? "TRUE" : "FALSE";
        } else if (type == "e") {
            cell.kind = XlsxCell::Kind::error;
            cell.text = std::string(value);
        } else {
            double number = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (ec == std::errc() && end == value.data() + value.size() && std::isfinite(number)) {
                cell.kind = XlsxCell::Kind::number;
                cell.number = number;
            } else {
                cell.kind = XlsxCell::Kind::text;
            }
            cell.text = std::string(value);
        }
        return cell;
    }

    std::vector<XlsxRow> readSheet(std::size_t index) {
        const std::string& path = sheets.at(index).second;
        std::optional<std::string> text = readPart(path);
        if (!text) damaged("no sheet part " + path);
        pugi::xml_document doc;
        parse(doc, *text, path);
        const pugi::xml_node data = child(doc.document_element(), "sheetData");
        std::vector<XlsxRow> rows;
        std::size_t cells = 0;
        for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || localName(r) != "row") continue;
            std::size_t rowIndex = rows.size();  // zero-based; a row without a number follows the last one
            if (const std::string_view number = attribute(r, "r"); !number.empty()) {
                std::size_t n = 0;
                const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
                if (ec != std::errc() || end != number.data() + number.size() || n < 1) damaged("row number");
                if (n > limits.maxRows) overLimit("rows");
                if (n - 1 < rows.size()) damaged("rows out of order");
                rowIndex = n - 1;
            }
            if (rowIndex >= limits.maxRows) overLimit("rows");
            rows.resize(rowIndex + 1);
            XlsxRow& row = rows.back();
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
            }
        }
        return rows;
    }
};

XlsxWorkbook::XlsxWorkbook(std::string_view bytes, XlsxLimits limits) : impl_(std::make_unique<Impl>()) {
    impl_->limits = limits;
    impl_->open(bytes);
}

XlsxWorkbook::~XlsxWorkbook() = default;

std::size_t XlsxWorkbook::sheetCount() const { return impl_->sheets.size(); }
const std::string& XlsxWorkbook::sheetName(std::size_t index) const { return impl_->sheets.at(index).first; }
std::vector<XlsxRow> XlsxWorkbook::readSheet(std::size_t index) { return impl_->readSheet(index); }

}  // namespace tesvar
