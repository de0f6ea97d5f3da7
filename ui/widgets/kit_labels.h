#pragma once
// The roles a screen's own labels take, so that every screen writes a value, its second line, a heading or a
// cell of its own grid the same way instead of with a font and a colour of its own.

#include <QColor>
#include <QString>

#include <optional>
#include <string_view>

class QLabel;
class QWidget;

namespace tesvar {

enum class Tone;

enum class LabelRole {
    // A value (a name, a number, a note typed by someone): shown as plain text, never markup, wrapped, and
    // starting at the interface's reading edge whatever its script.
    value,
    // A value's second line or a hint beside it: a value in the muted tone.
    caption,
    // A value that leads its row: a value in bold.
    strongValue,
    // A section's heading: bold; in `colour` when one is given (a module's accent), else the body text's.
    heading,
    // One cell of a screen's own grid: one line starting at the interface's reading edge, 6 px either side,
    // free to shrink with its column.
    cell,
    // A text of a row in a screen's own table: in `colour` when one is given.
    rowText,
    // A leading text of a row: semi-bold, in `colour` when one is given.
    strongRowText,
    // A text of a row that stands out from its semi-bold neighbours: bold (700), in `colour` when one is given.
    boldRowText,
    // A value inside a card or a box that sets its own alignment: plain text, wrapped, aligned as its layout
    // lays it (not pulled to the interface's edge).
    text,
    // A `text` in bold.
    strongText,
    // A value on one line, aligned as its layout lays it: plain text, not wrapped.
    line,
    // A value on one line starting at the interface's reading edge: plain text, not wrapped.
    valueLine,
    // A note beside a form or a list (what a field does, why something is off): the muted tone, wrapped, aligned
    // as its layout lays it.
    mutedText,
    // A note under a setting or beside a list, smaller than the body: a `mutedText` at 11 px.
    smallMutedText,
    // A caption on one line beside or over a figure: plain text in the muted tone, not wrapped.
    mutedLine,
    // A title in the theme's body-text tone, bold through the tone (so a theme switch recolours it), on one line.
    boldToneText,
    // A text centred in its box, wrapped: plain text.
    centredText,
    // A small note under a form or a row: grey, 11 px, wrapped, plain text.
    smallGreyNote,
    // A text of a row in `colour` when one is given (a style sheet), wrapped: plain text.
    tonedText,
    // A `tonedText` in semi-bold (600).
    strongTonedText,
    // A `tonedText` in bold (700).
    boldTonedText,
    // A text the user may select and copy (a message, a reference): plain text, wrapped, selectable by mouse
    // and keyboard.
    selectableText,
    // A `text` in `colour` when one is given, set on its palette rather than a style sheet (cheap for a board of
    // many cards, and the padding a style sheet brings stays out).
    colouredText,
    // A `colouredText` in bold.
    boldColouredText,
    // One line its layout may squeeze below the text's width (the end is cut), the whole text in its tooltip.
    shrinkingLine,
    // A dialog's or a panel's title: a `text` in bold at 15 px; in `colour` when one is given.
    titleText,
    // A `text` in semi-bold (600): a row's name above its details; in `colour` when one is given.
    semiBoldText,
    // A `strongText` in `colour` (the body text's when none is given): a group's or a code's mark.
    colouredStrongText,
    // A `titleText` starting at the interface's reading edge whatever its script, as a `value` does: a title
    // naming someone or something typed.
    titleValue,
    // A `semiBoldText` starting at the interface's reading edge whatever its script, as a `value` does.
    semiBoldValue,
};

// A new label of `role` showing `text` as given (the caller translates what is the program's own text).
QLabel* kitLabel(LabelRole role, const QString& text, std::optional<QColor> colour = std::nullopt,
                 QWidget* parent = nullptr);

// A label showing the kit's icon `name` in `colour`, `size` px square.
QLabel* kitIconLabel(std::string_view name, const QColor& colour, int size = 16, QWidget* parent = nullptr);

// Makes a label of a text that came from outside (a portal request, a web form) inert: no link is followed
// and nothing is selected. Returns the label.
QLabel* inertLabel(QLabel* label);

// Lets the user select a label's text with the mouse to copy it (a reference, an amount, a path). Returns the
// label.
QLabel* selectableLabel(QLabel* label);

// Shows a label's text in the theme's `tone` (bold when `strong`), following a switch of theme. Returns the label.
QLabel* tonedLabel(QLabel* label, Tone tone, bool strong = false);

}  // namespace tesvar
