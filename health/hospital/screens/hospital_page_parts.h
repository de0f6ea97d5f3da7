#pragma once
// The pieces the admission file and the operating-room schedule draw their pages with.

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QString>
#include <QWidget>

#include <string>

namespace tesvar {

// A plain-text label that wraps. Dates and codes read left to right; they still line up at the interface's
// start.
inline QLabel* hospitalPageLabel(const std::string& text, const QString& style = {}) {
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                        (QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

// Empties a page that is drawn again, inner layouts included. The widgets leave the tree at once, so what
// the page shows is only what the last draw made, and are deleted by the event loop (a handler of one of
// them may still be running).
inline void clearHospitalPage(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* inner = item->layout()) clearHospitalPage(inner);
        delete item;
    }
}

}  // namespace tesvar
