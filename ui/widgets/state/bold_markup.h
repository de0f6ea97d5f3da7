#pragma once
// "**" marks bold parts in messages, hints and help texts: "حذف **صابون**؟" shows the name in bold.

#include <QString>
#include <vector>

namespace tesvar {

struct TextRun {
    QString text;
    bool bold = false;
};

// Split at every "**"; empty pieces are skipped; pieces at odd positions of the split are bold.
std::vector<TextRun> boldMarkupRuns(const QString& text);

// The runs as rich text for a label (each run escaped; line breaks kept).
QString boldMarkupText(const QString& text);

}  // namespace tesvar
