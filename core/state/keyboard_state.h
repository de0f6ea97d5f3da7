#pragma once
// Which keys the keyboard reports as held right now, for shortcuts that depend on a held key.

namespace tesvar {

// Starts following key presses and releases of the whole application (an application-wide event filter;
// the held set is cleared when the application loses focus). Call once after the QGuiApplication exists;
// later calls do nothing.
void installPressedKeyTracking();

// True while the key (a Qt::Key value) is held.
bool isKeyDown(int qtKey);
// Left or right Control is held.
bool isControlDown();
// Left or right Meta (the Windows or Super key) is held.
bool isMetaDown();

}  // namespace tesvar
