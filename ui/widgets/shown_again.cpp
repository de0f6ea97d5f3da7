#include "ui/widgets/shown_again.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace tesvar {

namespace {

class ShownAgainWatch final : public QObject {
public:
    ShownAgainWatch(QWidget* widget, std::function<void()> again) : QObject(widget), again_(std::move(again)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            hidden_ = true;
        } else if (event->type() == QEvent::Show && hidden_ && !event->spontaneous()) {
            hidden_ = false;
            again_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> again_;
    bool hidden_ = false;
};

}  // namespace

void whenShownAgain(QWidget* widget, std::function<void()> again) { new ShownAgainWatch(widget, std::move(again)); }

}  // namespace tesvar
