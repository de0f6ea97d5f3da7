#pragma once
// The small rules that decide what a view does when it is rebuilt with new inputs: which input is compared,
// and whether the view reloads, replaces its text or leaves the user's typing alone. Each rule is a plain
// function or a small holder with an explicit setInput, so tests pin it without a window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

// ---- row records ----------------------------------------------------------------------------------------

// The base of the small records that wrap one database row and read typed values from it.
struct RowRecord {
    Row row;
};
// The row's "id" through toIntOrZero: 0 when missing.
std::int64_t rowRecordId(const Row& row);
// The row's "status" as plain text; a row without a status gives "null", which matches no status code.
std::string rowRecordStatus(const Row& row);

// ---- inputs compared on rebuild ------------------------------------------------------------------------

// Holds the input a view was built with; setInput tells whether the new one differs (and then keeps it).
// The first setInput always differs, so a view also loads when it is first shown.
template <class T>
class ComparedInput {
public:
    bool setInput(const T& value) {
        if (value_ && *value_ == value) return false;
        value_ = value;
        return true;
    }
    const std::optional<T>& value() const { return value_; }

private:
    std::optional<T> value_;
};

// The returned-quantity field: the text to put in the field for `number`, or none to leave the typed text
// alone. A text whose number (toDoubleOrZero) is within 0.0001 of the number is kept; otherwise the text
// becomes formatNumberTrimmed of the number, or "" for 0. The same rule fills the field when it is made.
std::optional<std::string> returnedQuantityText(double number, const std::string& currentText);

// The cart cell text field: the text to put in the field, or none. A differing text replaces the field's
// unless the field has the keyboard focus (a field being edited is never overwritten).
std::optional<std::string> cartCellText(const std::string& newText, const std::string& currentText, bool focused);

// ---- print logo of report headers ----------------------------------------------------------------------

// A header loads the company's print logo at most once, and never inside a report frame (the frame
// carries the logo for its page).
class PrintLogoLoad {
public:
    // On every build: true when this build must start the load (the first build outside a report frame).
    bool shouldStart(bool insideReportFrame);
    // The load's answer, while the header is still shown; none means no logo (not asked again).
    void finished(std::optional<std::string> path) { path_ = std::move(path); }
    bool started() const { return started_; }
    const std::optional<std::string>& path() const { return path_; }

private:
    bool started_ = false;
    std::optional<std::string> path_;
};

// ---- keyboard inset ------------------------------------------------------------------------------------

// The on-screen keyboard covers the window: its bottom inset in logical pixels (physical inset over the
// device pixel ratio) is greater than 80.
bool keyboardShownForInset(double physicalInset, double devicePixelRatio);

// ---- item list hooks -----------------------------------------------------------------------------------

// Item ids with the most stock moves first; between equal counts (no moves count 0) the earlier item in the
// list stays earlier.
std::vector<std::int64_t> itemsMostMovedFirst(const std::vector<std::int64_t>& ids,
                                              const std::function<std::int64_t(std::int64_t)>& moveCount);

}  // namespace tesvar
