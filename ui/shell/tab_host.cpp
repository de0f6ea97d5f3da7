#include "ui/shell/tab_host.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "core/text/translation.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/kit_layout.h"

namespace tesvar {

TabHost* findTabHost(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (auto* host = dynamic_cast<TabHost*>(const_cast<QWidget*>(w))) return host;
    return nullptr;
}

bool openScreenTab(const QWidget* from, const std::string& key, const std::string& title, const std::string& color,
                   const ScreenRef& ref) {
    TabHost* host = findTabHost(from);
    if (!host) return false;
    host->openHomeTab(key, title, color, [ref] { return screenRegistry().build(ref); });
    return true;
}

QDialog* openScreenDialog(QWidget* from, const std::string& title, const ScreenRef& ref) {
    if (!from || !screenRegistry().has(ref)) return nullptr;
    QWidget* screen = screenRegistry().build(ref);
    if (!screen) return nullptr;
    auto* dialog = new QDialog(from);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(title));
    // 1180 × 760 where the screen has room, else the screen less its frame: a 1280 × 720 desk sees it whole.
    QSize size(1180, 760);
    if (QScreen* screen = from->screen() ? from->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(kDialogFrameAllowance, kDialogFrameAllowance));
    dialog->setMaximumSize(size);
    dialog->resize(size);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 8);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(12, 8, 12, 0);
    auto* caption = new QLabel(QString::fromStdString(title), dialog);
    caption->setObjectName("screenDialogTitle");
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    header->addWidget(caption, 1);
    auto* close = new QPushButton(QString::fromStdString(tr("إغلاق")), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    header->addWidget(close);
    layout->addLayout(header);
    // The screen scrolls inside the dialog where it needs more than the room: a statement with its filters and
    // rows asked for more height than a 1280 × 720 desk has, and its least height pushed the dialog past the
    // screen's foot whatever its largest size said.
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName("screenDialogScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(screen);
    layout->addWidget(scroll, 1);
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

}  // namespace tesvar
