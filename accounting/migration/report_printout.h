#pragma once
// One tabular report as the printing hands it on: a title and subtitle, summary facts, a table, a note.

#include <string>
#include <utility>
#include <vector>

namespace tesvar {

struct ReportPrintout {
    std::string title;
    std::string subtitle;
    std::vector<std::pair<std::string, std::string>> facts;  // label, value
    std::vector<std::string> columns;
    std::vector<bool> numeric;  // per column: aligned to the end
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> lines;  // free lines after the table
    std::string note;
};

}  // namespace tesvar
