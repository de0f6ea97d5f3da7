/*
 * Turns text with bold marks into runs, then into one escaped HTML span whose pre-wrap style keeps
 * repeated spaces.
 */
#include "ui/widgets/state/bold_markup.h"


namespace tesvar {

std::vector<TextRun> boldMarkupRuns(const QString& text) {
    const std::string utf8 = text.toStdString();
    return boldMarkupText(std::string_view(utf8));
}

QString boldMarkupText(const QString& text) {
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const TextRun& run : boldMarkupRuns(text)) {
        // Escaping comes before the line breaks are put in; the other way round, the break tags
        // would show as text.
        QString escaped = QString::fromStdString(run.text).toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        if (run.bold) html += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
        else html += escaped;
    }
    html += QStringLiteral("</span>");
    return html;
}

}  // namespace tesvar
