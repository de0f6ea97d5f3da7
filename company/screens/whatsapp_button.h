#pragma once
// The small WhatsApp button other screens put in their own bars. It always reads "واتساب" with the chat
// icon: outlined in WhatsApp green, or, on a coloured header bar, plain with white text and icon.

#include <QPushButton>

#include <functional>

namespace tesvar {

class WhatsAppButton : public QPushButton {
    Q_OBJECT
public:
    // No action gives a disabled button.
    explicit WhatsAppButton(std::function<void()> onPressed = {}, bool onColouredBar = false, QWidget* parent = nullptr);
    bool onColouredBar() const { return onBar_; }

private:
    bool onBar_;
};

}  // namespace tesvar
