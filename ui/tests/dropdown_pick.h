#pragma once
// Picks an entry of a drop-down as a user does: the popup opened and the entry clicked with the mouse, or the
// arrow key on the closed box. Waits for the popup itself, never for a time.

#include <QAbstractItemView>
#include <QComboBox>
#include <QtTest/QTest>

#include "ui/tests/ui_screens_test_util.h"

namespace tesvar::testing {

// Opens the popup and clicks row `row`; true once the popup has closed again. The box must be shown.
inline bool pickWithMouse(QComboBox* box, int row) {
    if (!box || row < 0 || row >= box->count()) return false;
    box->showPopup();
    QAbstractItemView* view = box->view();
    if (!waitUntil([&] { return view->isVisible(); })) return false;
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseMove(view->viewport(), rect.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    const bool closed = waitUntil([&] { return !view->isVisible(); });
    QCoreApplication::processEvents();  // the choice is reported once the popup has closed
    return closed;
}

// Moves the closed box down one entry with the keyboard.
inline void stepDownWithKeyboard(QComboBox* box) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    QCoreApplication::processEvents();
}

// The drop-down under the labelled box named `label` inside `root`, as drawn last (a rebuild's old views stay
// until the event loop deletes them).
inline QComboBox* comboUnder(QWidget* root, const char* label) {
    const auto boxes = root->findChildren<QWidget*>(QString::fromUtf8(label));
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        if (auto* combo = qobject_cast<QComboBox*>(*it)) return combo;
        if (auto* combo = (*it)->findChild<QComboBox*>()) return combo;
    }
    return nullptr;
}

}  // namespace tesvar::testing
