/*
 * Enlarges a Qt file dialog as it is shown and replaces the cells of its detail list. The event
 * filter passes the dialog to giveFileDialogRoom, which sizes and places the window, gives the
 * list a FileListCells delegate and sets the column widths. When a cell is measured or painted,
 * the delegate traces its row back to the file and, in the Arabic interface, builds the size, kind
 * or date from it. The other texts stay Qt's own, isolated where they hold no right-to-left
 * letter.
 */
#include "ui/widgets/file_dialog_room.h"

#include <QAbstractProxyModel>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <iterator>
#include <optional>

#include "core/text/translation.h"

namespace tesvar {

namespace {

// The suffix is matched in lower case, so "XLSX" finds "xlsx". An unlisted one is shown in
// capitals after the general word ("dat" gives "ملفّ DAT"), and no suffix leaves that word alone.
QString kindOfSuffix(const QString& suffix) {
    static const QHash<QString, QString> kinds{
        {QStringLiteral("xlsx"), QStringLiteral("جدول Excel")},
        {QStringLiteral("xls"), QStringLiteral("جدول Excel قديم")},
        {QStringLiteral("csv"), QStringLiteral("جدول نصي CSV")},
        {QStringLiteral("pdf"), QStringLiteral("مستند PDF")},
        {QStringLiteral("txt"), QStringLiteral("ملفّ نصي")},
        {QStringLiteral("json"), QStringLiteral("ملفّ بيانات JSON")},
        {QStringLiteral("xml"), QStringLiteral("ملفّ بيانات XML")},
        {QStringLiteral("zip"), QStringLiteral("أرشيف مضغوط")},
        {QStringLiteral("png"), QStringLiteral("صورة PNG")},
        {QStringLiteral("jpg"), QStringLiteral("صورة JPEG")},
        {QStringLiteral("jpeg"), QStringLiteral("صورة JPEG")},
        {QStringLiteral("svg"), QStringLiteral("صورة SVG")},
        {QStringLiteral("html"), QStringLiteral("صفحة ويب")},
        {QStringLiteral("htm"), QStringLiteral("صفحة ويب")},
        {QStringLiteral("db"), QStringLiteral("قاعدة بيانات")},
        {QStringLiteral("sqlite"), QStringLiteral("قاعدة بيانات")},
    };
    const auto found = kinds.constFind(suffix.toLower());
    if (found != kinds.constEnd()) return found.value();
    return suffix.isEmpty() ? QStringLiteral("ملفّ") : QStringLiteral("ملفّ %1").arg(suffix.toUpper());
}

// Steps are of 1024: 1536 bytes give "1.5 كيلوبايت". The loop stops at the last unit, so a larger
// size only gets a larger number of terabytes.
QString sizeInArabic(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 بايت").arg(bytes);
    static const char* const units[] = {"كيلوبايت", "ميغابايت", "غيغابايت", "تيرابايت"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    // Digits as the program writes every number, one decimal.
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

QString isolatedLatin(const QString& text) {
    for (const QChar c : text)
        if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) return text;
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}

// The file behind a row of the list, through a proxy when the dialog has one.
std::optional<QFileInfo> fileAt(const QModelIndex& index) {
    // A sorting or filtering proxy numbers its rows differently from its source, so the index is
    // mapped at each layer before the file system model is asked. An invalid index or another kind
    // of model gives nullopt.
    QModelIndex at = index;
    const QAbstractItemModel* model = index.model();
    while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
        at = proxy->mapToSource(at);
        model = proxy->sourceModel();
    }
    if (auto* files = qobject_cast<const QFileSystemModel*>(model)) return files->fileInfo(at);
    return std::nullopt;
}

}  // namespace

QString arabicFileColumnText(const QFileInfo& file, int column) {
    switch (column) {
        // A folder's size cell stays blank.
        case 1: return file.isDir() ? QString() : sizeInArabic(file.size());
        case 2: return file.isDir() ? QStringLiteral("مجلّد") : kindOfSuffix(file.suffix());
        case 3: return file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        default: return {};
    }
}

QString FileListCells::displayText(const QVariant& value, const QLocale& locale) const {
    return isolatedLatin(QStyledItemDelegate::displayText(value, locale));
}

// Qt's delegate calls this for both painting and size hints, so the columns are measured with the
// texts they show. The base call comes first because it fills in the whole option, its text
// included; where no file is found, that text stays.
void FileListCells::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() < 1 || index.column() > 3 || uiLanguage() != "ar") return;
    if (const std::optional<QFileInfo> file = fileAt(index.siblingAtColumn(0))) option->text = isolatedLatin(arabicFileColumnText(*file, index.column()));
}

QString FileListCells::shownText(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option.text;
}

bool FileDialogRoom::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the dialog still handle its own Show event.
    if (event->type() == QEvent::Show)
        if (auto* dialog = qobject_cast<QFileDialog*>(watched)) giveFileDialogRoom(dialog);
    return false;
}

void giveFileDialogRoom(QFileDialog* dialog) {
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // Without this tree view there is nothing to arrange, and the dialog keeps its size and place.
    if (!details || !dialog->screen()) return;
    // A 1366 × 728 area gives room for 960 × 600, an 800 × 600 one for 740 × 510, unless the
    // dialog's own minimum is larger.
    const QRect screen = dialog->screen()->availableGeometry();
    // Room for the name and its columns, inside the screen with room for the window's frame.
    const QSize room = QSize(std::min(960, screen.width() - 60), std::min(600, screen.height() - 90)).expandedTo(dialog->minimumSizeHint());
    if (dialog->width() < room.width() || dialog->height() < room.height()) {
        // Each side only grows: 1200 × 424 becomes 1200 × 600 on a large enough screen. A dialog
        // that already has the room is neither resized nor moved.
        dialog->resize(dialog->size().expandedTo(room).boundedTo(screen.size()));
        QRect placed(QPoint(), dialog->frameGeometry().size());
        const QWidget* over = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        placed.moveCenter(over && over->isVisible() ? over->frameGeometry().center() : screen.center());
        // QRect's right() is the last pixel inside, hence the + 1: on a screen from 0 to 1365, a
        // frame 960 wide may start at 406 at most. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp requires, so a frame wider than the screen
        // starts at its left edge.
        placed.moveLeft(std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), screen.top(), std::max(screen.top(), screen.bottom() - placed.height() + 1)));
        dialog->move(placed.topLeft());
    }
    // Size, kind and date as wide as their texts (measured again as the folder's rows arrive); the name takes
    // what is left and is cut first.
    if (!details->property("tesvarLatinCells").toBool()) {
        // The view does not own its delegate, so the view is made its parent. The property keeps a
        // dialog that is shown again from getting a second one.
        details->setItemDelegate(new FileListCells(details));
        details->setProperty("tesvarLatinCells", true);
    }
    QHeaderView* header = details->header();
    // A stretched last section would take the spare width that is meant for the name.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

}  // namespace tesvar
