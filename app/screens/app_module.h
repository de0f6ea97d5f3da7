#pragma once
// The application module: everything the program does runs in here. The host makes the window and hands
// over the command-line arguments; the module fills the window with its root view.

#include <string>
#include <vector>

class QWidget;

namespace tesvar {

// Builds the root view for the host window. The arguments are the program's command-line arguments after
// the program name, in UTF-8; the application reads no options from them.
QWidget* createRootView(QWidget* parent, const std::vector<std::string>& entryArguments);

}  // namespace tesvar
