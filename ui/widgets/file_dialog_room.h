#pragma once
// Qt's own file dialog (shown where the desktop offers no native one: every save and open of a file here)
// opens at about 610 × 424, where its columns cut the sizes, kinds and dates short («Dec ...9:55:50 30») and
// the places list runs past its pane. Once installed, every file dialog shown is given a laptop window's
// room, centred on its window, and its columns the width their texts need, the name taking the rest.

#include <QObject>
#include <QStyledItemDelegate>

class QFileDialog;
class QFileInfo;

namespace tesvar {

class FileDialogRoom : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The cells of the dialog's file list beside the name. In the Arabic interface the size, kind and date are
// said in Arabic from the file itself («12.1 كيلوبايت», «جدول Excel», «2027-01-01 14:23»): Qt's catalogue
// leaves them in English («12.06 KiB», «Excel 2007 spreadsheet», «1 Jan 2027»). A Latin text keeps its own
// order in the right-to-left list.
class FileListCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    // What the list shows in the cell at `index`.
    QString shownText(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The Arabic text of one of a file's columns: 1 its size, 2 its kind, 3 the day and time it last changed.
QString arabicFileColumnText(const QFileInfo& file, int column);

// Sizes one file dialog being shown (a native dialog, which has no widgets of Qt's, is left to the desktop).
void giveFileDialogRoom(QFileDialog* dialog);

}  // namespace tesvar
