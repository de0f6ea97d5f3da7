#pragma once
// Two small display elements other screens place in their layouts: a grey caption over a bold value in an
// accent colour (LabelValueTile, the money summary of an instalment plan), and a bold caption in a box of a
// fixed width (FixedWidthCaption, a column caption as wide as its cells). Neither reads data or reacts to
// input; the screen that holds them builds them again from its figures.

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace tesvar {

// The kit cannot see the module catalogue, so the program hands it the instalments module's colour once at
// start-up. The source is asked once, at the first use, and its answer kept for the life of the process.
void setInstallmentsAccentSource(std::function<QColor()> source);
// The instalments accent; a neutral teal when no source was handed in.
QColor installmentsAccentColor();

// The caption (an Arabic text, translated when shown) over the value (shown as given, never translated) in
// the colour, or in installmentsAccentColor without one. Placed in a horizontal row it takes one equal share
// of the row, whatever the lengths of its texts; both texts wrap.
class LabelValueTile : public QWidget {
    Q_OBJECT
public:
    LabelValueTile(const std::string& label, const std::string& value, std::optional<QColor> colour = std::nullopt,
                   QWidget* parent = nullptr);
    QLabel* labelView() const { return label_; }
    QLabel* valueView() const { return value_; }
    QColor valueColour() const { return colour_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignToStart();
    QLabel* label_ = nullptr;
    QLabel* value_ = nullptr;
    QColor colour_;
};

// The caption (translated when shown) in bold, at the start edge of a box exactly `width` logical pixels wide;
// an empty caption keeps the box, a long one wraps inside the width and the box grows in height.
class FixedWidthCaption : public QLabel {
    Q_OBJECT
public:
    FixedWidthCaption(const std::string& label, double width, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignToStart();
};

}  // namespace tesvar
