#pragma once
// Small text helpers of the device clients and the punch-file reader.

#include <string>
#include <string_view>

namespace tesvar {

// The bytes as UTF-8 with every malformed byte replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);
std::string deviceTrim(std::string_view text);

}  // namespace tesvar
