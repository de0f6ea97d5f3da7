#include "ui/widgets/qt_texts.h"

#include <QHash>

namespace tesvar {
namespace {

bool hasArabicLetter(const QString& text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic && c.isLetter()) return true;
    return false;
}

QString withoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}

}  // namespace

QString arabicQtText(const QString& text) {
    if (!hasArabicLetter(text)) return text;
    const QString plain = withoutMnemonics(text);
    // Qt's command words on buttons, as our own buttons say them.
    static const QHash<QString, QString> buttons{
        {QStringLiteral("ألغِ"), QStringLiteral("إلغاء")}, {QStringLiteral("ألغ"), QStringLiteral("إلغاء")},
        {QStringLiteral("اطبع"), QStringLiteral("طباعة")}, {QStringLiteral("احفظ"), QStringLiteral("حفظ")},
        {QStringLiteral("افتح"), QStringLiteral("فتح")},   {QStringLiteral("أغلق"), QStringLiteral("إغلاق")},
        {QStringLiteral("طبّق"), QStringLiteral("تطبيق")}, {QStringLiteral("حسنًا"), QStringLiteral("موافق")},
        // The save dialog's title, which the catalogue gives with a stray joiner after a vowel mark.
        {QStringLiteral("احفظ كَ\u200D"), QStringLiteral("حفظ باسم")},
    };
    const auto found = buttons.constFind(plain.trimmed());
    return found == buttons.constEnd() ? plain : found.value();
}

QString QtTextsTranslator::translate(const char* context, const char* sourceText, const char* disambiguation, int n) const {
    const QString text = QTranslator::translate(context, sourceText, disambiguation, n);
    if (text.isEmpty() && language().startsWith(QLatin1String("ar"))) return missingArabicQtText(context, sourceText);
    return text.isEmpty() ? text : arabicQtText(text);
}

QString missingArabicQtText(const char* context, const char* sourceText) {
    if (!context || !sourceText) return {};
    // The file dialog's "kind" column: Qt's Arabic catalogue has no entry for the icon provider's texts, so
    // a folder showed as "Folder" among Arabic words.
    static const QHash<QString, QString> texts{
        {QStringLiteral("QAbstractFileIconProvider|Folder"), QStringLiteral("مجلّد")},
        {QStringLiteral("QAbstractFileIconProvider|Drive"), QStringLiteral("قرص")},
        {QStringLiteral("QAbstractFileIconProvider|File"), QStringLiteral("ملفّ")},
        {QStringLiteral("QAbstractFileIconProvider|%1 File"), QStringLiteral("ملفّ %1")},
        {QStringLiteral("QAbstractFileIconProvider|Shortcut"), QStringLiteral("اختصار")},
    };
    const auto found = texts.constFind(QString::fromUtf8(context) + QLatin1Char('|') + QString::fromUtf8(sourceText));
    return found == texts.constEnd() ? QString() : found.value();
}

}  // namespace tesvar
