#pragma once
// Reads a written PDF back with poppler's tools: its page sizes (pdfinfo) and its text (pdftotext -raw),
// and the text's normalised form for finding Arabic phrases in it: NFKC, without bidi controls, Arabic marks
// or white space.

#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "core/testing/temp_folder.h"

namespace tesvar::testing {

struct PdfPageSize {
    double width = 0;
    double height = 0;
};

inline QString runTool(const QString& tool, const QStringList& args) {
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(-1);  // the tool's own end, not a time
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline std::string writePdf(const TempFolder& folder, const QByteArray& bytes, const std::string& name = "out.pdf") {
    const std::string path = folder.file(name);
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return path;
}

inline std::vector<PdfPageSize> pdfPageSizes(const std::string& path) {
    const QString info = runTool("pdfinfo", {"-f", "1", "-l", "100000", QString::fromStdString(path)});
    std::vector<PdfPageSize> sizes;
    static const QRegularExpression line(QStringLiteral("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    auto it = line.globalMatch(info);
    while (it.hasNext()) {
        const auto m = it.next();
        sizes.push_back({m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return sizes;
}

inline int pdfPageCount(const std::string& path) {
    const QString info = runTool("pdfinfo", {QString::fromStdString(path)});
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages.match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pdfRawText(const std::string& path) {
    return runTool("pdftotext", {"-raw", QString::fromStdString(path), "-"});
}

// NFKC, then no bidi controls, no Arabic marks (harakat, superscript alef, tatweel), no white space.
inline QString comparableText(const QString& text) {
    QString s = text.normalized(QString::NormalizationForm_KC);
    QString out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (c.isSpace()) continue;
        if (u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
            u == 0x061C)
            continue;
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640) continue;
        out += c;
    }
    return out;
}

inline bool pdfTextHas(const QString& pdfText, const std::string& phrase) {
    return comparableText(pdfText).contains(comparableText(QString::fromStdString(phrase)));
}

}  // namespace tesvar::testing
