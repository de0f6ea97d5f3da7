// A refused positions import as the user sees it: the errors of a real hand-edited file, thirty at most and
// the count of the rest, in both interface languages.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "printing/overlay/positions_workbook.h"
#include "printing/overlay/screens/positions_import_errors_dialog.h"

namespace tesvar {
namespace {

// Builds n distinct errors in Arabic, the language the importer's messages start from. Row numbers
// begin at 4, so n = 35 gives rows 4 to 38, and the first label can be recognised by its row.
std::vector<std::string> someErrors(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("الصف " + std::to_string(i + 4) + " (رقم الفاتورة): الحقل مكرّر في الملفّ");
    return out;
}

TEST(PositionsImportErrors, ThirtyLinesAndTheRestCounted) {
    setUiLanguage("ar");
    PositionsImportErrorsDialog d(someErrors(35));
    // Thirty error lines plus one closing label that counts the rest: 35 errors make 31 labels,
    // and the closing one says 35 - 30 = 5. Only the error lines carry a bullet.
    ASSERT_EQ(d.lineLabels().size(), 31u);
    EXPECT_EQ(d.lineLabels().front()->text().toStdString(), "• الصف 4 (رقم الفاتورة): الحقل مكرّر في الملفّ");
    EXPECT_EQ(d.lineLabels().back()->text().toStdString(), "و5 خطأً غيرها");
    EXPECT_EQ(d.windowTitle().toStdString(), "لم يُستورد شيء");
    d.show();
    d.okButton()->click();
    // A QDialog that was never finished reports Rejected, so Accepted proves that the OK button
    // closed it.
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(PositionsImportErrors, EnglishInterface) {
    setUiLanguage("en");
    // 31 is the shortest list that overflows the limit of thirty, so the last label must count
    // exactly one.
    PositionsImportErrorsDialog d(someErrors(31));
    EXPECT_EQ(d.windowTitle().toStdString(), "Nothing was imported");
    EXPECT_EQ(d.lineLabels().back()->text().toStdString(), "and 1 more errors");
    // The interface language is shared by the whole process, so it goes back to Arabic for the
    // tests that run afterwards.
    setUiLanguage("ar");
}

// Every message a refused import can give, as the English interface shows it: the sentence and the names it
// quotes in English, the numbers and the user's own keys as they were.
TEST(PositionsImportErrors, EveryMessageInEnglish) {
    // Pairs of the Arabic message and its exact English text. A null English side leaves the
    // wording open and only requires that no Arabic is left in it. The order matters: the dialog
    // checks below pick entry 7, the duplicate "Total" row, by its index.
    const std::pair<const char*, const char*> cases[] = {
        {"الإعدادات — الصف 2: مفتاحٌ غير معروف «paper_x»", "Settings — row 2: unknown key “paper_x”"},
        {"الإعدادات — الصف 4 (عرض الورقة (مم)): الإعداد مكرّر في الملفّ",
         "Settings — row 4 (Sheet width (mm)): the setting appears twice in the file"},
        {"الإعدادات — الصف 3 (عدد السطور في الورقة): فيها صيغة — اكتب الرقم نفسه لا الصيغة", nullptr},
        {"الإعدادات — الصف 3 (ارتفاع الصف (مم)): القيمة ليست رقماً", nullptr},
        {"الإعدادات — الصف 2 (عدد السطور في الورقة): 61.0 خارج المقبول (1.0 – 60.0)", nullptr},
        {"الإعدادات: أول سطر للأصناف (139 مم) يقع تحت حافّة الورقة (140 مم)",
         "Settings: first item line (139 mm) lies below the edge of the sheet (140 mm)"},
        {"الصف 6: مفتاحٌ غير معروف «tota1» — لا يُغيَّر عمود المفتاح",
         "Row 6: unknown key “tota1” — the key column is not to be changed"},
        {"الصف 5 (الإجمالي): الحقل مكرّر في الملفّ", "Row 5 (Total): the field appears twice in the file"},
        {"الصف 7 (صافي الفاتورة): «يُطبع» تُكتب نعم أو لا", "Row 7 (Invoice net): “Printed” is written yes or no"},
        {"الصف 4 (رقم الفاتورة): «من اليسار (مم)» فيها صيغة — اكتب الرقم نفسه لا الصيغة",
         "Row 4 (Invoice number): “From the left (mm)” holds a formula — type the number itself, not the formula"},
        {"الصف 4 (رقم الفاتورة): «العرض (مم)» ليس رقماً", "Row 4 (Invoice number): “Width (mm)” is not a number"},
        {"الصف 4 (رمز الفوترة الإلكترونية): «المحاذاة» تُكتب يمين أو وسط أو يسار",
         "Row 4 (E-invoicing code): “Alignment” is written right, centre or left"},
        {"الصف 4 (رمز الفوترة الإلكترونية): ضلع الرمز 70 مم — المقبول من 8 إلى 60 مم",
         "Row 4 (E-invoicing code): code side 70 mm — accepted from 8 to 60 mm"},
        {"الصف 4 (رقم الفاتورة): يخرج عن عرض الورقة (241 مم) — من اليسار 230 + العرض 40",
         "Row 4 (Invoice number): goes beyond the sheet width (241 mm) — from the left 230 + width 40"},
        {"الصف 9 (التاريخ): يخرج عن طول الورقة (140 مم)", nullptr},
        {"لا ورقة باسم «الحقول» في الملفّ — صدّر ملفّاً من المصمّم وعدّل فيه", nullptr},
        {"ورقة «الحقول» بلا عمود «المفتاح» — لا يُعرف أيُّ سطرٍ لأيّ حقل", nullptr},
        {"الملفّ ليس ملفّ إكسل (xlsx) يُقرأ", nullptr},
    };
    // Looks for any character of the Arabic Unicode block, which holds the letters, the vowel
    // marks and the Arabic comma. Guillemets and dashes lie outside it, so only the exact
    // comparisons notice those.
    const auto hasArabic = [](const QString& text) {
        for (QChar c : text)
            if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return true;
        return false;
    };
    std::vector<std::string> errors;
    for (const auto& [arabic, english] : cases) {
        errors.emplace_back(arabic);
        // Translated directly, before the interface is switched to English, so the sentence is
        // checked apart from the dialog.
        const std::string shown = englishImportError(arabic);
        EXPECT_FALSE(hasArabic(QString::fromStdString(shown))) << arabic << " → " << shown;
        if (english) {
            EXPECT_EQ(shown, english);
        }
    }
    setUiLanguage("en");
    PositionsImportErrorsDialog d(errors);
    // The 18 cases stay below the limit of thirty, so each error has its own label and no counting
    // line follows.
    ASSERT_EQ(d.lineLabels().size(), errors.size());
    EXPECT_EQ(d.lineLabels()[7]->text().toStdString(), "• Row 5 (Total): the field appears twice in the file");
    for (QLabel* line : d.lineLabels()) EXPECT_FALSE(hasArabic(line->text())) << line->text().toStdString();
    setUiLanguage("ar");
    // The same list shows its Arabic text again in a new dialog: the errors stay as they were
    // given, and English is made only for display.
    PositionsImportErrorsDialog arabic(errors);
    EXPECT_EQ(arabic.lineLabels()[7]->text().toStdString(), "• الصف 5 (الإجمالي): الحقل مكرّر في الملفّ");
}

// A picture for a reviewer (only with TESVAR_SHOT_DIR set): the errors of a real file with several mistakes.
TEST(PositionsImportErrors, Shot) {
    const QString folder = qEnvironmentVariable("TESVAR_SHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "TESVAR_SHOT_DIR not set";
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
    std::vector<std::string> errors = {
        "الإعدادات — الصف 7 (عدد السطور في الورقة): 61.0 خارج المقبول (1.0 – 60.0)",
        "الصف 4 (رقم الفاتورة): يخرج عن عرض الورقة (241 مم) — من اليسار 230 + العرض 40",
        "الصف 12 (الإجمالي): الحقل مكرّر في الملفّ",
        "الصف 15: مفتاحٌ غير معروف «tota1» — لا يُغيَّر عمود المفتاح",
        "الصف 27 (رمز الفوترة الإلكترونية): ضلع الرمز 70 مم — المقبول من 8 إلى 60 مم",
    };
    // 5 written errors + 30 generated = 35, so the picture shows the five, then generated rows 4
    // to 28, and a closing line for the last 5.
    for (const std::string& e : someErrors(30)) errors.push_back(e);
    PositionsImportErrorsDialog d(errors);
    d.show();
    // Lets the pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    // The folder must already exist, since saving a pixmap does not create it.
    d.grab().save(folder + "/overlay-import-errors.png");
}

}  // namespace
}  // namespace tesvar
