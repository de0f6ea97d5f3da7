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

std::vector<std::string> someErrors(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("الصف " + std::to_string(i + 4) + " (رقم الفاتورة): الحقل مكرّر في الملفّ");
    return out;
}

TEST(PositionsImportErrors, ThirtyLinesAndTheRestCounted) {
    setUiLanguage("ar");
    PositionsImportErrorsDialog d(someErrors(35));
    ASSERT_EQ(d.lineLabels().size(), 31u);
    EXPECT_EQ(d.lineLabels().front()->text().toStdString(), "• الصف 4 (رقم الفاتورة): الحقل مكرّر في الملفّ");
    EXPECT_EQ(d.lineLabels().back()->text().toStdString(), "و5 خطأً غيرها");
    EXPECT_EQ(d.windowTitle().toStdString(), "لم يُستورد شيء");
    d.show();
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(PositionsImportErrors, EnglishInterface) {
    setUiLanguage("en");
    PositionsImportErrorsDialog d(someErrors(31));
    EXPECT_EQ(d.windowTitle().toStdString(), "Nothing was imported");
    EXPECT_EQ(d.lineLabels().back()->text().toStdString(), "and 1 more errors");
    setUiLanguage("ar");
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
    for (const std::string& e : someErrors(30)) errors.push_back(e);
    PositionsImportErrorsDialog d(errors);
    d.show();
    QApplication::processEvents();
    d.grab().save(folder + "/overlay-import-errors.png");
}

}  // namespace
}  // namespace tesvar
