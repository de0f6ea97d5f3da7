#pragma once
// A dialog as the user of a 1370 × 850 laptop sees it: inside the screen, its title whole beside the window's
// buttons, every part of it whole (widget_fit.h). With TESVAR_SHOTS set to a folder each dialog checked is
// saved there as a picture, to look at.

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QFontMetrics>
#include <QPalette>
#include <QScreen>
#include <QString>
#include <string>

#include <gtest/gtest.h>

#include "core/text/translation.h"
#include "ui/testing/widget_fit.h"
#include "ui/widgets/theme.h"

namespace tesvar::testing {

// The Arabic interface, right to left, in the program's own look (its style sheet and fonts); what it
// changes of the application is put back when it ends.
struct ArabicProgramLook {
    Qt::LayoutDirection directionBefore = QApplication::layoutDirection();
    QString sheetBefore = qApp->styleSheet();
    QPalette paletteBefore = QApplication::palette();
    bool darkBefore = darkThemeDefault();
    ArabicProgramLook() {
        setUiLanguage("ar");
        QApplication::setLayoutDirection(Qt::RightToLeft);
        applyTheme(false);
    }
    ~ArabicProgramLook() {
        QApplication::setLayoutDirection(directionBefore);
        qApp->setStyleSheet(sheetBefore);
        QApplication::setPalette(paletteBefore);
        setDarkThemeDefault(darkBefore);
    }
    ArabicProgramLook(const ArabicProgramLook&) = delete;
    ArabicProgramLook& operator=(const ArabicProgramLook&) = delete;
};

// The width a dialog needs for its title to show beside the window's buttons (close, and the system menu).
inline int titleRoom(const QDialog* dialog) { return QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle()) + 120; }

inline void saveShot(QWidget* widget, const std::string& name) {
    if (const QByteArray shots = qgetenv("TESVAR_SHOTS"); !shots.isEmpty())
        widget->grab().save(QString::fromUtf8(shots) + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

// Shows the dialog and checks it on the simulated laptop screen; `titleWhole` also asks for room for its title.
inline void expectWholeOnLaptop(QDialog* dialog, const std::string& name, bool titleWhole = true) {
    SCOPED_TRACE(name);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    QApplication::processEvents();
    const QRect screen = dialog->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1370, 850)) << "the laptop's screen";
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    EXPECT_LE(dialog->frameGeometry().height(), screen.height());
    if (titleWhole)
        EXPECT_GE(dialog->width(), titleRoom(dialog)) << name << ": the title «" << dialog->windowTitle().toStdString() << "» is cut";
    saveShot(dialog, name);
    for (const std::string& cut : cutParts(dialog)) ADD_FAILURE() << name << ": " << cut;
}

}  // namespace tesvar::testing
