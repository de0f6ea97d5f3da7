/*
 * Converts laboratory and radiology rows to records and back, parses typed numbers, derives
 * ranges, flags, labels and colour names, and pages the order worklist. The paging functions
 * depend on each other by column position: orderWorklistPageSql appends a completeness flag after
 * the caller's columns, orderWorkPage filters on it, and orderWorkRowFromRow takes the remaining
 * cells by index. A change to the column list therefore has to be made in all of them. The limits
 * chosen by labReferenceRange serve both the range text and, through labValueFlag, the flag of an
 * entered result.
 */
#include "health/lab/lab_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <tuple>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

std::optional<double> labOptionalNumberCell(const Row& row, std::string_view column) {
    const Value& v = row[column];
    if (v.isNull()) return std::nullopt;
    // Blank text counts as no limit; it must not reach the conversion below, where it could turn
    // into a limit of 0.
    if (v.isText() && utf8::trim(v.toText()).empty()) return std::nullopt;
    return toDoubleOrZero(v);
}

bool labAllDigits(std::string_view s) {
    // Empty text is refused, so callers that allow an empty part test for that first.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

LabComponent labComponentFromRow(const Row& row) {
    LabComponent c;
    c.id = row.integer("id");
    // An id of 0 stands for a component not yet saved, which then has no id at all.
    if (*c.id == 0) c.id.reset();
    c.serviceId = row.integer("service_id");
    c.seq = static_cast<int>(row.integer("seq"));
    c.code = row.text("code");
    c.name = row.text("name");
    c.loinc = row.nonEmptyText("loinc");
    c.unit = row.nonEmptyText("unit");
    c.refLow = labOptionalNumberCell(row, "ref_low");
    c.refHigh = labOptionalNumberCell(row, "ref_high");
    c.refLowF = labOptionalNumberCell(row, "ref_low_f");
    c.refHighF = labOptionalNumberCell(row, "ref_high_f");
    c.refText = row.nonEmptyText("ref_text");
    c.sampleType = row.text("sample_type");
    if (c.sampleType.empty()) c.sampleType = "blood";
    return c;
}

// The id is not among the columns, so a writer has to address the row by other means. Name and
// code are trimmed here, while the optional texts go through as they are.
std::vector<std::pair<std::string, Value>> labComponentColumns(const LabComponent& c) {
    return {{"service_id", c.serviceId},
            {"seq", static_cast<std::int64_t>(c.seq)},
            {"code", std::string(utf8::trim(c.code))},
            {"name", std::string(utf8::trim(c.name))},
            {"loinc", Value(c.loinc)},
            {"unit", Value(c.unit)},
            {"ref_low", Value(c.refLow)},
            {"ref_high", Value(c.refHigh)},
            {"ref_low_f", Value(c.refLowF)},
            {"ref_high_f", Value(c.refHighF)},
            {"ref_text", Value(c.refText)},
            {"sample_type", c.sampleType.empty() ? std::string("blood") : c.sampleType}};
}

std::string labSampleBarcode(std::int64_t orderId) {
    std::string digits = std::to_string(orderId);
    // Order 42 becomes "L0000042". An id of seven or more digits is kept whole, and the test also
    // keeps the unsigned subtraction from wrapping around.
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), '0');
    return "L" + digits;
}

// Accepts an optional sign, digits, a decimal point, and commas as either a decimal comma or
// thousands separators. "1,234.5" gives 1234.5, "4,5" gives 4.5, ".5" gives 0.5 and "5." gives 5.
// Exponents, units and misplaced commas such as "1,2345" give none, as does blank text, so a
// caller that must tell blank from wrong has to check first.
std::optional<double> parseLabNumber(std::string_view text) {
    const std::string ascii = normalizeNumberText(text);
    std::string_view t = utf8::trim(ascii);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    // One sign is taken off here; a second one fails the digit tests below.
    if (t.front() == '-' || t.front() == '+') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // The integer part, the fraction after ".", and the comma-separated groups of the integer part.
    const std::size_t point = t.find('.');
    // Without a point, the position is npos and substr takes the whole text.
    std::string_view whole = t.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    // An empty fraction passes, as in "5.", while a second point ends up inside the fraction and
    // is refused, as in "1.2.3".
    if (point != std::string_view::npos && !fraction.empty() && !labAllDigits(fraction)) return std::nullopt;
    std::string digits;
    const std::size_t firstComma = whole.find(',');
    if (firstComma == std::string_view::npos) {
        if (!whole.empty() && !labAllDigits(whole)) return std::nullopt;
        digits = std::string(whole);
    } else {
        const std::string_view head = whole.substr(0, firstComma);
        const std::string_view rest = whole.substr(firstComma + 1);
        if (!labAllDigits(head)) return std::nullopt;
        // The digit count after a single comma decides its meaning: "1,23" is 1.23 but "1,234" is
        // 1234. Once a point is present the comma can only separate thousands, so "1,23.4" is
        // refused.
        if (point == std::string_view::npos && rest.find(',') == std::string_view::npos && labAllDigits(rest) &&
            rest.size() <= 2) {
            // One comma and one or two digits after it: a decimal comma.
            digits = std::string(head);
            fraction = rest;
        } else {
            // Thousands groups: at most three digits first, then exactly three after every comma.
            if (head.size() > 3) return std::nullopt;
            digits = std::string(head);
            std::string_view groups = rest;
            // "12,345,678" adds 345 and then 678 to the leading 12. A trailing comma leaves an
            // empty last group, which fails the length test.
            while (true) {
                const std::size_t comma = groups.find(',');
                const std::string_view group = groups.substr(0, comma);
                if (group.size() != 3 || !labAllDigits(group)) return std::nullopt;
                digits += group;
                if (comma == std::string_view::npos) break;
                groups.remove_prefix(comma + 1);
            }
        }
    }
    // A lone sign or a lone point ends here.
    if (digits.empty() && fraction.empty()) return std::nullopt;
    std::string number = digits.empty() ? std::string("0") : digits;
    if (!fraction.empty()) number += "." + std::string(fraction);
    double value = 0;
    // from_chars ignores the locale, so "." is the decimal point whatever the system settings. A
    // number too large for a double reports an error and yields none instead of infinity.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

LabLimits labReferenceRange(const LabComponent& c, std::optional<std::string_view> gender) {
    // The female limits replace the general ones as a pair as soon as either is set: with only
    // refHighF at 15.5 the result has no lower limit, even if refLow has a value.
    if (gender && *gender == "female" && (c.refLowF || c.refHighF)) return {c.refLowF, c.refHighF};
    return {c.refLow, c.refHigh};
}

std::string labReferenceRangeText(const LabComponent& c, std::optional<std::string_view> gender) {
    const LabLimits limits = labReferenceRange(c, gender);
    if (limits.low && limits.high) return formatNumberTrimmed(*limits.low) + " - " + formatNumberTrimmed(*limits.high);
    if (limits.low) return "≥ " + formatNumberTrimmed(*limits.low);
    if (limits.high) return "≤ " + formatNumberTrimmed(*limits.high);
    // The free text appears only when neither limit is set.
    return c.refText.value_or(std::string());
}

std::optional<std::string> labValueFlag(std::string_view entered, const LabLimits& limits,
                                        const std::optional<std::string>& refText) {
    const std::string_view value = utf8::trim(entered);
    if (value.empty()) return std::nullopt;
    // Numeric limits take precedence over the reference text, and both bounds are inclusive: for
    // 3.5 to 5, an entry of 3.4 gives "L", 3.5 and 5 give "N", and 5.1 gives "H".
    if (const auto number = parseLabNumber(value); number && (limits.low || limits.high)) {
        if (limits.low && *number < *limits.low) return "L";
        if (limits.high && *number > *limits.high) return "H";
        return "N";
    }
    // Reached by entries that are not numbers and by numbers without limits. The comparison
    // ignores ASCII case, so "NEGATIVE" matches "negative"; without a reference text there is no
    // flag.
    const std::string_view normal = refText ? utf8::trim(*refText) : std::string_view();
    if (!normal.empty()) {
        return utf8::asciiLower(value) == utf8::asciiLower(normal) ? "N" : "A";
    }
    return std::nullopt;
}

std::string labFlagArrow(const std::optional<std::string>& flag) {
    if (!flag) return {};
    if (*flag == "H") return "↑";
    if (*flag == "L") return "↓";
    if (*flag == "A") return "!";
    // A normal result gets no arrow, the same as one without a flag.
    return {};
}

const std::vector<std::pair<std::string_view, std::string_view>>& labSampleStatuses() {
    // Built once on first use. The views point at string literals, so the returned reference and
    // its texts stay valid for the rest of the run.
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"pending", "بانتظار السحب"}, {"collected", "سُحبت العينة"}, {"resulted", "صدرت النتيجة"},
        {"verified", "معتمدة"},       {"rejected", "مرفوضة"}};
    return table;
}

const std::vector<std::pair<std::string_view, std::string_view>>& labSampleTypes() {
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"blood", "دم"}, {"serum", "مصل"}, {"urine", "بول"}, {"stool", "براز"}, {"swab", "مسحة"}, {"other", "أخرى"}};
    return table;
}

const std::vector<std::pair<std::string_view, std::string_view>>& radReportStatuses() {
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"pending", "بانتظار التقرير"}, {"reported", "كُتب التقرير"}, {"verified", "معتمد"}};
    return table;
}

namespace {
std::string labLabelIn(const std::vector<std::pair<std::string_view, std::string_view>>& table, std::string_view code) {
    for (const auto& [c, label] : table)
        if (c == code) return std::string(label);
    // A code missing from the table is shown as it is, so an unexpected status stays visible.
    return std::string(code);
}
}  // namespace

std::string labSampleStatusLabel(std::string_view status) { return labLabelIn(labSampleStatuses(), status); }
std::string radReportStatusLabel(std::string_view status) { return labLabelIn(radReportStatuses(), status); }

std::string labStatusColorName(std::string_view status) {
    if (status == "collected") return "confirmed";
    if (status == "resulted") return "in_progress";
    if (status == "verified") return "done";
    if (status == "rejected") return "rejected";
    // An unknown status shares the colour of a pending one.
    return "pending";
}

std::string radStatusColorName(std::string_view status) {
    if (status == "verified") return "done";
    if (status == "reported") return "in_progress";
    return "pending";
}

std::optional<std::int64_t> labOptionalIdCell(const Value& v) {
    if (v.isNull()) return std::nullopt;
    // NULL and 0 both mean that the order has no document yet.
    const std::int64_t id = toIntOrZero(v);
    return id == 0 ? std::nullopt : std::optional<std::int64_t>(id);
}

OrderWorkRow orderWorkRowFromRow(const Row& row, bool withBarcode) {
    // The worklists read tens of thousands of rows; the columns are taken by their place in the worklist
    // query (order_id .. doc_status, then barcode) rather than looked up by name for every cell.
    const auto text = [&](std::size_t i) {
        const Value& v = row[i];
        return v.isText() ? v.textValue() : v.toText();
    };
    const auto optionalText = [&](std::size_t i) -> std::optional<std::string> {
        const Value& v = row[i];
        if (v.isNull()) return std::nullopt;
        return v.isText() ? v.textValue() : v.toText();
    };
    OrderWorkRow w;
    w.orderId = toIntOrZero(row[std::size_t{0}]);
    w.visitId = toIntOrZero(row[std::size_t{1}]);
    w.serviceId = toIntOrZero(row[std::size_t{2}]);
    w.orderStatus = text(3);
    w.serviceName = text(4);
    w.patientName = text(5);
    w.fileNo = text(6);
    w.gender = optionalText(7);
    w.birthDate = optionalText(8);
    w.doctorName = text(9);
    w.visitDate = text(10);
    w.docId = labOptionalIdCell(row[std::size_t{11}]);
    w.docStatus = text(12);
    // In a paged query without a barcode, place 13 holds the completeness flag instead, so
    // withBarcode has to match the query's columns.
    if (withBarcode) w.barcode = optionalText(13);
    return w;
}

namespace {

// A row's place in the worklists' order, packed so that sorting touches only these keys: the first 16 bytes
// of the visit date, big-endian and padded with zeros, compare as the text does byte by byte; the text
// itself is read again only for a tie between dates longer than that.
struct OrderWorkKey {
    std::uint64_t high = 0, low = 0;
    std::int64_t orderId = 0;
    // The index leads back to the row the key was made from; the length tells apart dates that
    // became equal through padding.
    std::uint32_t length = 0, index = 0;
};

// The first byte lands in the highest position, so comparing the integers compares the bytes in
// order. For "2024-01-02" read from 8, the bytes "0" and "2" followed by six zeros give
// 0x3032000000000000. The cast to unsigned char keeps bytes above 0x7F from being sign-extended.
std::uint64_t bigEndianBytes(std::string_view text, std::size_t from) {
    std::uint64_t packed = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        packed = (packed << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return packed;
}

}  // namespace

// The inner query picks, orders and limits the order ids, so the wide joins outside run for one
// page of orders. The joins passed in must define the aliases o and v, and the condition must
// already contain a WHERE, since the cursor is added with AND. Placeholders bind in text order:
// those of the joins and the condition, then the cursor's date and id when present, then the
// limit.
std::string orderWorklistPageSql(std::string_view columns, std::string_view orderJoins, const std::string& where,
                                 std::string_view documentJoin, bool after) {
    std::string sql = "WITH page(id) AS (SELECT o.id ";
    sql += orderJoins;
    sql += where;
    // Comparing date and id together resumes within a day: after ("2024-01-02", 7), order 8 of the
    // same date still follows.
    if (after) sql += " AND (v.visit_date, o.id) > (?, ?)";
    sql += " ORDER BY v.visit_date, o.id LIMIT ?) SELECT ";
    sql += columns;
    // Orders lacking a patient or doctor stay in the result, marked 0, thanks to the left joins.
    // Dropping them in the query would shorten the page, and a short page is taken for the end of
    // the list. CROSS JOIN makes SQLite keep the written table order, with the page read first.
    // The outer query has no ORDER BY, so its rows are put in order after reading.
    sql += ", (p.id IS NOT NULL AND d.id IS NOT NULL) AS whole "
           "FROM page CROSS JOIN visit_orders o ON o.id = page.id CROSS JOIN service_catalog sc ON sc.id = o.service_id ";
    sql += documentJoin;
    sql += " CROSS JOIN visits v ON v.id = o.visit_id "
           "LEFT JOIN patients p ON p.id = v.patient_id LEFT JOIN doctors d ON d.id = v.doctor_id";
    return sql;
}

std::vector<OrderWorkRow> orderWorkRowsInOrder(const Rows& rows, bool withBarcode) {
    // The rows are built in the order they were read, which walks the result once from its start; only
    // their keys are sorted, and each row is then moved once into its place.
    std::vector<OrderWorkRow> built;
    built.reserve(rows.size());
    for (const Row& row : rows) built.push_back(orderWorkRowFromRow(row, withBarcode));
    std::vector<OrderWorkKey> keys(built.size());
    for (std::size_t i = 0; i < built.size(); ++i) {
        const std::string& date = built[i].visitDate;
        keys[i] = {bigEndianBytes(date, 0), bigEndianBytes(date, 8), built[i].orderId, static_cast<std::uint32_t>(date.size()),
                   static_cast<std::uint32_t>(i)};
    }
    // The comparison reaches into the built rows for long dates, so none may be moved before the
    // sort is finished.
    std::sort(keys.begin(), keys.end(), [&built](const OrderWorkKey& a, const OrderWorkKey& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        // The packed halves hold the whole date only up to 16 bytes: "2024-01-02 08:00" just fits,
        // while "2024-01-02 08:00:30" needs the full comparison.
        if (a.length > 16 || b.length > 16) {
            if (const int c = built[a.index].visitDate.compare(built[b.index].visitDate); c != 0) return c < 0;
        } else if (a.length != b.length) {
            // Equal once padded: the shorter date is a prefix of the longer one.
            return a.length < b.length;
        }
        return a.orderId < b.orderId;
    });
    std::vector<OrderWorkRow> out;
    out.reserve(built.size());
    // The keys hold distinct indexes, so no row is moved from twice.
    for (const OrderWorkKey& key : keys) out.push_back(std::move(built[key.index]));
    return out;
}

std::vector<OrderWorkRow> orderWorkPage(const std::function<Rows(const std::optional<OrderWorkCursor>&, std::size_t)>& read,
                                        std::optional<OrderWorkCursor> after, std::size_t limit, bool withBarcode) {
    // The completeness flag directly follows the 13 fixed columns, or the barcode when there is
    // one.
    const std::size_t wholeAt = withBarcode ? 14 : 13;
    std::vector<OrderWorkRow> out;
    // Reads on until the page is full or the list ends. With a limit of 50, a first read of 50
    // rows of which 3 are incomplete keeps 47, and the next read asks for 3 more. A limit of 0
    // reads nothing.
    while (out.size() < limit) {
        const std::size_t asked = limit - out.size();
        const Rows rows = read(after, asked);
        Rows whole;
        whole.reserve(rows.size());
        std::optional<OrderWorkCursor> last;
        for (const Row& row : rows) {
            OrderWorkCursor at{row[std::size_t{10}].toText(), toIntOrZero(row[std::size_t{0}])};
            // The cursor becomes the greatest date and id among all rows read, dropped ones
            // included, since rows may arrive in any order. Advancing over complete rows alone
            // could fetch dropped ones again, and a full read without a complete row would repeat
            // endlessly.
            if (!last || std::tie(last->visitDate, last->orderId) < std::tie(at.visitDate, at.orderId)) last = std::move(at);
            if (toIntOrZero(row[wholeAt]) == 1) whole.push_back(row);
        }
        // Sorting page by page is enough, because the next read starts after the greatest key of
        // this one.
        std::vector<OrderWorkRow> page = orderWorkRowsInOrder(whole, withBarcode);
        out.insert(out.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        // A short read is the end of the list; a full one that lost rows goes on after its last order.
        if (rows.size() < asked || !last) break;
        after = std::move(last);
    }
    return out;
}

void sortOrderWorkRows(std::vector<OrderWorkRow>& rows) {
    // visit_date is NOT NULL text, so a byte-wise compare is SQLite's BINARY order; the order id breaks ties.
    // The places are sorted, not the rows: each row carries a dozen strings, and moving it once into its
    // place is cheaper than the swaps of a sort.
    std::vector<std::uint32_t> order(rows.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Gives the same order as orderWorkRowsInOrder, for rows that are already built.
    std::sort(order.begin(), order.end(), [&rows](std::uint32_t x, std::uint32_t y) {
        const OrderWorkRow& a = rows[x];
        const OrderWorkRow& b = rows[y];
        if (const int c = a.visitDate.compare(b.visitDate); c != 0) return c < 0;
        return a.orderId < b.orderId;
    });
    std::vector<OrderWorkRow> sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t i : order) sorted.push_back(std::move(rows[i]));
    // Until this assignment the caller's vector holds moved-from rows.
    rows = std::move(sorted);
}

std::string orderWorkSubtitle(const OrderWorkRow& row) {
    std::vector<std::string> parts = {tr("ملف ") + row.fileNo, row.doctorName, row.visitDate};
    if (row.barcode && !row.barcode->empty()) parts.push_back(*row.barcode);
    // Any status other than "billed", an empty one included, adds the note.
    if (row.orderStatus != "billed") parts.push_back(tr("غير مفوتر"));
    std::string out;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += " · ";
        out += part;
    }
    return out;
}

std::string pickedFileName(std::string_view picked) {
    // Both separators count on any platform: "scans/a.png" and "scans\a.png" give "a.png". A path
    // ending in a separator gives an empty name.
    const std::size_t cut = picked.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? picked : picked.substr(cut + 1));
}

bool isPrintableRadImage(std::string_view filePath) {
    // The decision rests on the name's ending, not on the file's content: "Scan.JPG" passes. The
    // size test below keeps the subtraction from wrapping for names shorter than the extension.
    const std::string lower = utf8::asciiLower(filePath);
    for (std::string_view ext : {".jpg", ".jpeg", ".png", ".bmp"})
        if (lower.size() >= ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

}  // namespace tesvar
