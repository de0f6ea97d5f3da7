// The print dialog Qt opens for a printer choice, under Qt's Arabic catalogue read through the program's
// translator: whole Arabic button words, no mnemonic marks inside words, the words our own screens use.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>

#include "ui/widgets/qt_texts.h"

namespace tesvar {
namespace {

TEST(QtTexts, ArabicTextsLoseTheirMnemonicsAndTakeOurButtonWords) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ا&طبع"), QStringLiteral("طباعة")},
        {QStringLiteral("ألغِ"), QStringLiteral("إلغاء")},
        {QStringLiteral("&خيارات >>"), QStringLiteral("خيارات >>")},
        {QStringLiteral("ن&عم للكلّ"), QStringLiteral("نعم للكلّ")},
        {QStringLiteral("الطباعة && المعاينة"), QStringLiteral("الطباعة & المعاينة")},
        {QStringLiteral("&Print"), QStringLiteral("&Print")},  // English keeps its mnemonics
        {QStringLiteral("احفظ كَ\u200D"), QStringLiteral("حفظ باسم")},  // the save dialog's title
        {QString(), QString()},
    };
    for (const auto& [given, shown] : cases) EXPECT_EQ(arabicQtText(given), shown) << given.toStdString();
}

// The file dialog's "kind" of a folder, which Qt's Arabic catalogue lacks, reads Arabic too; a text the
// catalogue has stays its own, and the English interface's catalogue gets nothing added.
TEST(QtTexts, TheFileDialogsFolderKindReadsArabic) {
    EXPECT_EQ(missingArabicQtText("QAbstractFileIconProvider", "Folder"), QStringLiteral("مجلّد"));
    EXPECT_EQ(missingArabicQtText("QAbstractFileIconProvider", "%1 File"), QStringLiteral("ملفّ %1"));
    EXPECT_EQ(missingArabicQtText("QFileDialog", "Folder"), QString());
    QtTextsTranslator texts;
    if (!texts.load(QStringLiteral("qtbase_ar"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        GTEST_SKIP() << "Qt's Arabic catalogue is not installed here";
    EXPECT_EQ(texts.translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("مجلّد"));
    EXPECT_EQ(texts.translate("QFileDialog", "Save As"), QStringLiteral("حفظ باسم"));
    EXPECT_EQ(texts.translate("QFileDialog", "New Folder"), QStringLiteral("مجلّد جديد"));
}

TEST(QtTexts, ThePrintDialogsButtonsReadWholeArabicWords) {
    QtTextsTranslator texts;
    if (!texts.load(QStringLiteral("qtbase_ar"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        GTEST_SKIP() << "Qt's Arabic catalogue is not installed here";
    QApplication::installTranslator(&texts);
    {
        QPrinter printer;
        QPrintDialog dialog(&printer);
        dialog.setLayoutDirection(Qt::RightToLeft);
        dialog.show();
        QApplication::processEvents();
        QSet<QString> shown;
        for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
            if (b->isVisible()) {
                shown.insert(b->text());
                EXPECT_FALSE(b->text().contains(QLatin1Char('&'))) << b->text().toStdString();
            }
        for (QLabel* l : dialog.findChildren<QLabel*>())
            if (l->isVisible()) EXPECT_FALSE(l->text().contains(QLatin1Char('&'))) << l->text().toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("طباعة")));
        EXPECT_TRUE(shown.contains(QStringLiteral("إلغاء")));
        EXPECT_TRUE(shown.contains(QStringLiteral("خيارات >>")));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("طباعة"));
    }
    QApplication::removeTranslator(&texts);
}

}  // namespace
}  // namespace tesvar
