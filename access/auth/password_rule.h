#pragma once
// The one rule a password that a person sets must meet: at least six characters (letters of any script count
// one each). The users screen, the first sign-in's password change and the screens that ask for it share it.

#include <cstddef>
#include <string_view>

namespace tesvar {

inline constexpr std::size_t kMinimumPasswordLength = 6;
inline constexpr std::string_view kPasswordTooShortMessage = "كلمةُ المرور 6 أحرفٍ على الأقلّ";

// True when the password has at least kMinimumPasswordLength characters (UTF-8 code points).
inline bool passwordLongEnough(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n >= kMinimumPasswordLength;
}

}  // namespace tesvar
