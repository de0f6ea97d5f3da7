#pragma once
// What the shell tests need to work a section's open list of the drop-down menu bar as its user does: find it
// under its button, send it keys where the keyboard goes while it is open, turn the wheel over it, and tell
// whether an entry is shown whole inside it.

#include <QApplication>
#include <QListWidget>
#include <QRect>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include <string>

#include "ui/tests/ui_screens_test_util.h"

namespace tesvar::shelltest {

// The section buttons of the drop-down menu bar, in row order. The strip may be built again: look them up anew.
inline QList<QToolButton*> sectionButtons(const QWidget* shell) {
    return shell->findChildren<QToolButton*>("menuSectionButton");
}

inline QToolButton* sectionButton(const QWidget* shell, const std::string& title) {
    for (QToolButton* b : sectionButtons(shell))
        if (b->text() == QString::fromStdString(title)) return b;
    return nullptr;
}

// The list a section button opens (a window of its own while open), and the entries it holds.
inline QWidget* listOf(const QToolButton* button) {
    return button ? button->findChild<QWidget*>("menuSectionList") : nullptr;
}
inline QListWidget* entriesOf(const QWidget* list) {
    return list ? list->findChild<QListWidget*>("menuSectionEntries") : nullptr;
}

// Clicks the section's button and waits for its list to be the open popup: the list, or none when it did not open.
inline QWidget* openListOf(QToolButton* button) {
    if (!button) return nullptr;
    button->click();
    QWidget* list = listOf(button);
    return testing::waitUntil([&] { return list && QApplication::activePopupWidget() == list; }) ? list : nullptr;
}

// A key where the keyboard goes while a list is open: to the open popup's focused part.
inline void keyToOpenList(Qt::Key key) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key);
    QApplication::processEvents();
}

// One notch of the mouse wheel toward the list's end, over its middle.
inline void wheelDown(QListWidget* entries) {
    QWidget* viewport = entries->viewport();
    const QPointF at = QRectF(viewport->rect()).center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QApplication::processEvents();
}

// Whether the entry's row is wholly inside what the list shows.
inline bool rowShown(QListWidget* entries, int row) {
    const QRect at = entries->visualItemRect(entries->item(row));
    return !at.isEmpty() && entries->viewport()->rect().contains(at);
}

// The list's place on the screen and its window's, to compare them.
inline QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace tesvar::shelltest
