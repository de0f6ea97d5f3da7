#include "ui/widgets/state/bold_markup.h"

#include <QStringList>

namespace tesvar {

std::vector<TextRun> boldMarkupRuns(const QString& text) {
    std::vector<TextRun> runs;
    const QStringList pieces = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (pieces[i].isEmpty()) continue;
        runs.push_back({pieces[i], i % 2 == 1});
    }
    return runs;
}

QString boldMarkupText(const QString& text) {
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const TextRun& run : boldMarkupRuns(text)) {
        QString escaped = run.text.toHtmlEscaped();
        escaped.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        if (run.bold) html += QStringLiteral("<b>") + escaped + QStringLiteral("</b>");
        else html += escaped;
    }
    html += QStringLiteral("</span>");
    return html;
}

}  // namespace tesvar
