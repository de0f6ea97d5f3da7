#pragma once
// Qt's own file dialog (shown where the desktop offers no native one: every save and open of a file here)
// opens at about 610 × 424, where its columns cut the sizes, kinds and dates short («Dec ...9:55:50 30») and
// the places list runs past its pane. Once installed, every file dialog shown is given a laptop window's
// room, centred on its window, and its columns the width their texts need, the name taking the rest.

#include <QObject>

class QFileDialog;

namespace tesvar {

class FileDialogRoom : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sizes one file dialog being shown (a native dialog, which has no widgets of Qt's, is left to the desktop).
void giveFileDialogRoom(QFileDialog* dialog);

}  // namespace tesvar
