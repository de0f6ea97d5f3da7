#pragma once
// One tabular report as data: its title and columns, the loader that turns a filter into rows of display
// texts, and the few declarations the generic report screen needs (numeric, count, cost and ratio columns,
// the grouping with its net line, the date filter, the row action). A definition is immutable once built;
// screens and loaders share it through a shared_ptr to const.
//
// Rows may carry cells past `columns` (a row's id as its last cell, so an action finds the row it was tapped
// on): the table, the totals, the print and the export read only the positions of `columns`, the row action
// gets every cell.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "access/permissions/data_scopes.h"

class QWidget;

namespace tesvar {

class DataGateway;

// Which date fields the screen offers: a period, one "as of" date, or none.
enum class ReportDates { range, asOf, none };

using ReportRow = std::vector<std::string>;
using ReportRows = std::vector<ReportRow>;

// A total computed from two other columns: sum of the numerator ÷ sum of the denominator.
struct ReportRatio {
    std::size_t numerator = 0;
    std::size_t denominator = 0;
};

struct ReportGroup {
    std::string value;       // the group column's text that puts a row in this group (exact match)
    std::string totalLabel;  // the label of the group's total row
};

// The line under the action bar: label and Σ plus − Σ minus over all loaded rows.
struct ReportNet {
    std::size_t plusColumn = 0;
    std::size_t minusColumn = 0;
    std::string label;
};

struct ReportGrouping {
    std::size_t groupColumn = 0;
    std::vector<ReportGroup> groups;
    std::optional<ReportNet> net;
};

// One record a report is run for (an Umrah departure), picked from a list the page reads on the worker with
// each load, so a record added meanwhile is offered at the next «عرض». The first entry of the chooser is
// `noneText` (no record: the loader gets no choice).
struct ReportChoiceOption {
    std::int64_t id = 0;
    std::string text;  // shown as it is (codes and names are not translated)
    bool operator==(const ReportChoiceOption&) const = default;
};
struct ReportChoice {
    std::string label;     // Arabic, in front of the chooser
    std::string noneText;  // Arabic
    std::function<std::vector<ReportChoiceOption>(DataGateway& gateway)> options;
};

// What one load reads: the three field texts trimmed, the chosen times as "HH:mm" (never set when the
// definition offers no times), the chosen record's id (never set when the definition offers no choice), and
// the data scopes of the user the load runs for.
struct ReportFilter {
    std::string from;
    std::string to;
    std::string search;
    std::optional<std::string> timeFrom;
    std::optional<std::string> timeTo;
    std::optional<std::int64_t> choice;
    DataScopes scopes;
};

using ReportLoader = std::function<ReportRows(DataGateway& gateway, const ReportFilter& filter)>;
// Run on the UI thread when a data row is tapped: the page it was tapped on, the open gateway and every cell
// of the row as loaded.
using ReportRowAction = std::function<void(QWidget* page, DataGateway& gateway, const ReportRow& row)>;

struct ReportDefinition {
    std::optional<ReportGrouping> grouping;
    std::set<std::size_t> countColumns;  // totals written "#,##0.##" instead of as amounts
    std::string title;                   // Arabic
    ReportDates dates = ReportDates::range;
    int toDateOffsetDays = 0;
    std::map<std::size_t, ReportRatio> percentRatios;
    std::map<std::size_t, ReportRatio> plainRatios;
    std::set<std::size_t> costColumns;  // shown only to users who hold cost.view
    bool timeOfDay = false;
    std::vector<std::string> columns;  // Arabic titles in display order
    ReportLoader loader;
    std::set<std::size_t> numericColumns;
    std::set<std::size_t> untotalledColumns;  // numeric columns whose totals cell stays empty
    std::optional<std::string> searchHint;
    std::optional<std::string> note;
    ReportRowAction rowAction;
    // The day the report takes for today when it opens, read on the worker before its first load (the hotel's
    // business date, which the night audit moves on); none, or an empty answer: the calendar's today.
    std::function<std::optional<std::string>(DataGateway& gateway)> workingDay;
    // The record the report is run for, when it is run for one.
    std::optional<ReportChoice> choice;
};

using ReportDefinitionPtr = std::shared_ptr<const ReportDefinition>;

}  // namespace tesvar
