#pragma once
// A message of an outside exchange shown as indented JSON: selectable left-to-right monospace text in a
// scrolling box, with "نسخ" (to the clipboard, the dialog stays open) and "إغلاق".

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace tesvar {

// Opens the dialog (modal, not waited for) and returns it; it deletes itself when closed. Summary lines, when
// given, are shown first as plain reading-order text, so a clerk sees what the message says before its JSON.
QDialog* showJsonMessageDialog(QWidget* context, const std::string& title, const nlohmann::ordered_json& value,
                               const std::vector<std::string>& summary = {});

}  // namespace tesvar
