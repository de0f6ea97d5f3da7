#include "ui/widgets/file_dialog_room.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>

namespace tesvar {

namespace {

// A Latin text in a right-to-left view (a file's size "12 KB", its date "31 Dec 2026 14:23:37") keeps its own
// order: without the isolate its parts read "KB 12" and "Dec 2026 14:23:37 31".
class LatinCellsKeepTheirOrder : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        const QString text = QStyledItemDelegate::displayText(value, locale);
        for (const QChar c : text)
            if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) return text;
        return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
    }
};

}  // namespace

bool FileDialogRoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) giveFileDialogRoom(dialog);
    return false;
}

void giveFileDialogRoom(QFileDialog* dialog) {
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details || !dialog->screen()) return;
    const QRect screen = dialog->screen()->availableGeometry();
    // Room for the name and its columns, inside the screen with room for the window's frame.
    const QSize room = QSize(std::min(960, screen.width() - 60), std::min(600, screen.height() - 90)).expandedTo(dialog->minimumSizeHint());
    if (dialog->width() < room.width() || dialog->height() < room.height()) {
        dialog->resize(dialog->size().expandedTo(room).boundedTo(screen.size()));
        QRect placed(QPoint(), dialog->frameGeometry().size());
        const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        placed.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : screen.center());
        placed.moveLeft(std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), screen.top(), std::max(screen.top(), screen.bottom() - placed.height() + 1)));
        dialog->move(placed.topLeft());
    }
    // Size, kind and date as wide as their texts (measured again as the folder's rows arrive); the name takes
    // what is left and is cut first.
    if (!details->property("tesvarLatinCells").toBool()) {
        details->setItemDelegate(new LatinCellsKeepTheirOrder(details));
        details->setProperty("tesvarLatinCells", true);
    }
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

}  // namespace tesvar
