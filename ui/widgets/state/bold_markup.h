#pragma once
// "**" marks bold parts in messages, hints and help texts: "حذف **صابون**؟" shows the name in bold.

#include <QString>
#include <vector>

#include "core/format/text_helpers.h"

namespace tesvar {

// The runs of a shown text, by the one rule of core's boldMarkupText: split at every "**", empty pieces
// skipped, pieces at odd positions bold.
std::vector<TextRun> boldMarkupRuns(const QString& text);

// The runs as rich text for a label (each run escaped; line breaks kept).
QString boldMarkupText(const QString& text);

}  // namespace tesvar
