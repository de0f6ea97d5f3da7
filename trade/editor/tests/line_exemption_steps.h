#pragma once
// The user's way to a 0 % line's own exemption reason on the editor's screen: the menu key on the line,
// «سبب الإعفاء…» in its menu, then the reason (or «حسب المستند») in the dialog that opens.

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>

#include "core/text/translation.h"
#include "trade/editor/line_taxes.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/grid/screens/line_grid_model.h"
#include "trade/grid/screens/line_grid_view.h"

namespace tesvar::testing {

// What the steps met: whether the line's menu offered the reason, and whether its dialog opened.
struct ReasonSteps {
    bool offered = false;
    bool dialog = false;
};

// The caption the dialog lists for a code; «حسب المستند» for none.
inline std::string reasonCaption(const std::optional<std::string>& code) {
    if (!code) return "حسب المستند";
    for (const SettingOption& o : lineExemptionReasons())
        if (o.value == *code) return o.caption;
    return *code;
}

// Opens the line's menu with the menu key and chooses the reason of `code` (none: «حسب المستند»). A menu that
// does not offer it is closed again.
inline ReasonSteps chooseLineReason(DocumentEditorScreen& screen, int row, const std::optional<std::string>& code) {
    ReasonSteps met;
    QApplication::setActiveWindow(&screen);
    QTableView* table = screen.lineGrid()->table();
    LineGridModel* model = screen.lineGrid()->model();
    table->setFocus();
    table->setCurrentIndex(model->index(row, model->sectionOf(GridColumn::total)));
    const QString action = QString::fromStdString(tr("سبب الإعفاء…"));
    const QString wanted = QString::fromStdString(tr(reasonCaption(code)));
    bool menuSeen = false;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            dialog && dialog->objectName() == "line-exemption" && !met.dialog) {
            met.dialog = true;
            dialog->setTextValue(wanted);
            dialog->accept();
            return;
        }
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menuSeen) return;
        menuSeen = true;
        for (QAction* a : menu->actions())
            if (a->text() == action) {
                met.offered = true;
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    pick.start(0);
    QTest::keyClick(table, Qt::Key_Menu);
    pick.stop();
    // The offscreen platform has no window manager to give the window its activation back after the dialog.
    QApplication::setActiveWindow(&screen);
    QApplication::processEvents();
    return met;
}

}  // namespace tesvar::testing
