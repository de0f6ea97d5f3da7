#pragma once
// Whether the faces the printouts draw with are on this machine. Without the Arabic print face every letter
// of a PDF would be an empty box and nothing would say so; the program asks at start and before printing,
// and names the package that brings the face.

#include <functional>
#include <optional>
#include <string>

namespace tesvar {

// The Debian package of the default print face (Noto Sans Arabic, regular and bold).
inline constexpr const char* kPrintFontPackage = "fonts-noto-core";

// How the fonts are looked up: whether a family is installed, and whether it draws Arabic letters (a
// family that is there but holds no Arabic glyphs prints boxes as well).
struct PrintFontProbe {
    std::function<bool(const std::string& family)> installed;
    std::function<bool(const std::string& family)> drawsArabic;
};
// The platform's font database (QFontDatabase, QRawFont); needs a QGuiApplication.
PrintFontProbe systemPrintFontProbe();

// None when the print face is there and draws Arabic; otherwise the Arabic text that says so, naming the
// face and the package to install.
std::optional<std::string> missingPrintFontsText(const PrintFontProbe& probe = systemPrintFontProbe());

}  // namespace tesvar
