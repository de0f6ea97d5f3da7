#pragma once
// The digest kept in users.password_hash in place of a password. This is the one place that computes it:
// sign-in, the user editor, company creation and the password resets all call passwordDigest.

#include <string>
#include <string_view>

namespace tesvar {

// The lower-case hexadecimal SHA-256 of the fixed prefix "zubol::" followed by the password's UTF-8 bytes,
// exactly as typed (not trimmed): 64 characters.
std::string passwordDigest(std::string_view password);

}  // namespace tesvar
