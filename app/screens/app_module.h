#pragma once
// The application module: everything the program does runs in here. The host makes the window and hands
// over the command-line arguments; the module fills the window with its root view.

#include <string>
#include <vector>

#include "app/start/boot.h"

class QWidget;

namespace tesvar {

// Builds the root view for the host window. The arguments are the program's command-line arguments after
// the program name, in UTF-8; the application reads no options from them. `boot`: how the boot reads the
// stored connection and opens the company (empty parts: the real ones; tests hand in their own).
//
// The application state lives as long as the window. When the window goes without the program's end having
// run its course, the end is finished there, before the state goes: no background job outlives what it reads.
QWidget* createRootView(QWidget* parent, const std::vector<std::string>& entryArguments, BootDependencies boot = {});

}  // namespace tesvar
