#pragma once
// The host's one main window: its title, place and outer size, and the arguments it passes on.

#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <string>
#include <vector>

namespace tesvar {

inline constexpr const char* kHostWindowTitle = "تسفار — نظام المحاسبة والمستودعات";

// The window's outer (frame included) geometry, in device-independent units: Qt scales them by the
// screen's DPI itself, so a 144 DPI screen gets 1920 × 1080 device pixels at (15, 15).
inline constexpr int kHostWindowX = 10;
inline constexpr int kHostWindowY = 10;
inline constexpr int kHostWindowWidth = 1280;
inline constexpr int kHostWindowHeight = 720;

// The window's outer place on a screen whose free room (less its panels) is `room`: at (10, 10) and
// 1280 × 720 where that fits, else as much of that size as the room holds, moved inside it; a window larger
// than a 1024 × 600 screen left its far side, and in right-to-left the start of its menu, off the screen.
QRect hostWindowPlace(const QRect& room);

// The program's arguments after the program name, in order, as UTF-8.
std::vector<std::string> entryArgumentsUtf8(const QStringList& arguments);

class HostWindow : public QMainWindow {
public:
    HostWindow();
    // Brings the frame to the outer size once the window manager has given it a frame.
    void placeOnScreen();
};

}  // namespace tesvar
