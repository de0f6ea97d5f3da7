#pragma once
// The block "header" (company details, logo and the document's title, or two free texts, or a blank space
// for paper whose letterhead is already printed) and the title a document carries.

#include <optional>
#include <string>

#include "printing/layout/document_layout.h"

namespace tesvar {

// "company", "text" or "none".
std::string headerMode(const PrintTemplate& t);
bool allowsTitleOverride(std::string_view kind);
// The kind's printed title before the bilingual form: the tax titles for taxed sales and returns.
std::string documentKindPrintTitle(const DocumentPrintData& data);
// The title line of the title box (bilingual when the template is). A title_override never replaces a tax
// title: it prints as a second line instead (titleOverrideLine).
std::string documentTitle(const DocumentLayout& layout);
// The override shown under a tax title; none when the override is the title itself or is empty.
std::optional<std::string> titleOverrideLine(const DocumentLayout& layout);
Element buildTitleBox(const BlockContext& context);

// The logo file to print: the template's own when that file exists, else the company logo ("" for none).
std::string printLogoPath(const PrintTemplate& t, const DocumentPrintData& data);
// A logo decoded within 64 MiB and at most 4 000 pixels a side; null when it does not decode.
std::shared_ptr<const QImage> loadLogoImage(const std::string& path);
// The first user-perceived character of the text.
std::string firstGrapheme(const std::string& text);
std::optional<Element> buildLogoBox(const BlockContext& context, bool monogram = true, double startPad = 0, double endPad = 12);
std::optional<Element> buildThermalLogo(const BlockContext& context);
std::optional<Element> buildHeaderBlock(const BlockContext& context);

}  // namespace tesvar
