#pragma once
// The kit's rules for a screen's own forms and tables: two labelled columns whose labels read with their own
// fields, values that align by the interface's direction whatever their script, and the one table font.

#include "ui/widgets/theme.h"

class QAbstractItemView;
class QDialog;
class QLabel;
class QWidget;

namespace tesvar {

// Two labelled fields side by side (LabeledField ends its label's text next to its own field), the second
// column kFormColumnGap after the first field: wider than a label's gap to its field, so each label is read
// with its own field and never with the field before it.
inline constexpr int kFormColumnGap = kSpaceXl;
QWidget* formColumns(QWidget* first, QWidget* second, QWidget* parent = nullptr);

// A label that shows a value (a path, a company name) starts at the interface's reading start: a plain label
// aligns by its text's script, so a Latin path in an Arabic window would start at the left. Its vertical
// alignment is kept, and a direction switch moves it along.
void alignByInterface(QLabel* label);

// Every table of the program reads at one size: the kit's lists, its small tables and a screen's own table
// alike (the cashier's large-print grid excepted, which sizes itself for the counter).
double tableFontPointSize();
// Gives a screen's own table and its headers the kit's table font.
void useKitTableFont(QAbstractItemView* table);

// A dialog never reaches past its screen: each time it is shown its height is capped at the screen's free
// height less the window's title bar and frame, and it is moved up into the screen. Its form must scroll
// inside it (the edit form's body does) so that «حفظ» stays in view.
inline constexpr int kDialogFrameAllowance = 48;
void fitDialogToScreen(QDialog* dialog);

}  // namespace tesvar
