#pragma once
// The laboratory's and radiology's records and pure rules: test components, the sample barcode, the
// reference limits by sex, the range text, the result flag and the one number rule that values and limits
// share. No database, no widgets.
//
// One number rule for a typed value and a typed limit: Arabic digits and the Arabic decimal separator are
// made ASCII first (normalizeNumberText), a sign is kept, a single comma followed by one or two digits is a
// decimal comma ("4,5" is 4.5), commas followed by exactly three digits group thousands ("1,500" is 1500),
// and anything else is no number; the whole trimmed text must be the number ("5abc" is none). So a limit
// typed like a value means the same thing, and a value typed in Arabic digits is flagged like any other.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

inline constexpr std::string_view kLabRight = "clinic.lab";
inline constexpr std::string_view kLabVerifyRight = "clinic.lab.verify";
inline constexpr std::string_view kRadiologyRight = "clinic.radiology";
inline constexpr std::string_view kRadiologyVerifyRight = "clinic.radiology.verify";

// One test component of a laboratory service (a lab_tests row).
struct LabComponent {
    std::optional<std::int64_t> id;
    std::int64_t serviceId = 0;
    int seq = 1;
    std::string code;
    std::string name;
    std::optional<std::string> loinc, unit;
    std::optional<double> refLow, refHigh, refLowF, refHighF;
    std::optional<std::string> refText;
    std::string sampleType = "blood";
    bool operator==(const LabComponent&) const = default;
};
// Empty optional cells count as none; a missing sample type is "blood", a missing code empty.
LabComponent labComponentFromRow(const Row& row);
// The written columns, in order: service_id, seq, code, name (both trimmed), loinc, unit, the four limits,
// ref_text, sample_type. is_active is never written: a new row is active, an update leaves it.
std::vector<std::pair<std::string, Value>> labComponentColumns(const LabComponent& component);

// "L" and the order id padded with "0" to 7 digits; a longer id is written whole.
std::string labSampleBarcode(std::int64_t orderId);

// The typed number under the rule above, or none.
std::optional<double> parseLabNumber(std::string_view text);

struct LabLimits {
    std::optional<double> low, high;
    bool operator==(const LabLimits&) const = default;
};
// A "female" patient takes the female pair when either of it is set (even with one of them none); every
// other sex, or none, the general pair.
LabLimits labReferenceRange(const LabComponent& component, std::optional<std::string_view> gender);
// "3.5 - 5.1", "≥ 12", "≤ 5", else the component's ref_text, else empty.
std::string labReferenceRangeText(const LabComponent& component, std::optional<std::string_view> gender);
// "H", "L", "N", "A" or none for the entered text against the limits and the normal text.
std::optional<std::string> labValueFlag(std::string_view entered, const LabLimits& limits,
                                        const std::optional<std::string>& refText);
// "↑" for H, "↓" for L, "!" for A, empty otherwise.
std::string labFlagArrow(const std::optional<std::string>& flag);

// Status code and Arabic label, in the filter's order.
const std::vector<std::pair<std::string_view, std::string_view>>& labSampleStatuses();
const std::vector<std::pair<std::string_view, std::string_view>>& labSampleTypes();
const std::vector<std::pair<std::string_view, std::string_view>>& radReportStatuses();
// The label of a code, the code itself when the table has none.
std::string labSampleStatusLabel(std::string_view status);
std::string radReportStatusLabel(std::string_view status);
// The shared status colour name of a sample or report status.
std::string labStatusColorName(std::string_view status);
std::string radStatusColorName(std::string_view status);

// One row of a worklist: the order, its service, visit, patient and doctor, and its sample or report.
struct OrderWorkRow {
    std::int64_t orderId = 0, visitId = 0, serviceId = 0;
    std::string orderStatus, serviceName, patientName, fileNo;
    std::optional<std::string> gender, birthDate;
    std::string doctorName, visitDate;
    std::optional<std::int64_t> docId;  // the sample or report, none before the first
    std::string docStatus = "pending";
    std::optional<std::string> barcode;
    bool operator==(const OrderWorkRow&) const = default;
};
// Where a page of a worklist ends: its last row's visit date and order. The next page holds the rows after it
// in the worklists' order.
struct OrderWorkCursor {
    std::string visitDate;
    std::int64_t orderId = 0;
};
// A page of a worklist read through `read` (the cursor to start after, none for the start, and the number of
// orders to choose). Each row read carries, after the worklist's columns, whether the file holds its patient
// and doctor; a row without them is left out and the page is topped up after it.
std::vector<OrderWorkRow> orderWorkPage(const std::function<Rows(const std::optional<OrderWorkCursor>&, std::size_t)>& read,
                                        std::optional<OrderWorkCursor> after, std::size_t limit, bool withBarcode);
// The page query of a worklist: the orders `where` keeps through `orderJoins` (the order, its sample or report and
// its visit), in the worklists' order and after a cursor (two arguments) when `after`, then only those rows read
// whole with `columns`, `documentJoin` joining the order's sample or report. Its last column says whether the file
// holds the row's patient and doctor (orderWorkPage); the page size is the last argument.
std::string orderWorklistPageSql(std::string_view columns, std::string_view orderJoins, const std::string& where,
                                 std::string_view documentJoin, bool after);
// The card's subtitle: "ملف " file no, doctor, visit date, barcode and "غير مفوتر", joined by " · ".
std::string orderWorkSubtitle(const OrderWorkRow& row);
// A worklist row from the laboratory's or radiology's worklist query; the barcode only from the laboratory's,
// the one that selects it.
OrderWorkRow orderWorkRowFromRow(const Row& row, bool withBarcode);
// The worklists' order: by visit date, then by order.
void sortOrderWorkRows(std::vector<OrderWorkRow>& rows);
// The rows of a worklist query, built in the worklists' order.
std::vector<OrderWorkRow> orderWorkRowsInOrder(const Rows& rows, bool withBarcode);
// An id cell: none for NULL or 0.
std::optional<std::int64_t> labOptionalIdCell(const Value& v);

// One line of a sample's results: the active component with its stored value, flag, and the unit and range
// text stored when it was entered.
struct LabResultLine {
    std::optional<std::string> flag;
    LabComponent component;
    std::optional<std::string> value;
    std::optional<std::string> storedUnit, storedRange;
    bool operator==(const LabResultLine&) const = default;
};

// The file name of a picked path: the part after the last "/" or "\".
std::string pickedFileName(std::string_view picked);
// True for a stored name or old path ending in .jpg, .jpeg, .png or .bmp, any letter case.
bool isPrintableRadImage(std::string_view filePath);

}  // namespace tesvar
