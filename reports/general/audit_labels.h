#pragma once
// The labels the audit log report shows for the stored action and entity codes, as data: the codes are
// what the audit writers store, the labels what a reader searches for ("حذف" finds every deleting action).

#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

struct CodeLabel {
    std::string code;
    std::string label;  // Arabic
};

// The 65 action codes with their labels, in the order the report searches them.
const std::vector<CodeLabel>& auditActionLabels();
// The 29 entity codes with their labels.
const std::vector<CodeLabel>& auditEntityLabels();

// The codes whose label holds the text exactly as typed, in table order.
std::vector<std::string> codesWithLabelContaining(const std::vector<CodeLabel>& table, std::string_view text);
// The label of the code, or the code itself when the table has none.
std::string labelOfCode(const std::vector<CodeLabel>& table, std::string_view code);

}  // namespace tesvar
