#pragma once
// Media types of stored files, and the check that a file's bytes are what its extension says.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// ".png" "image/png", ".jpg"/".jpeg" "image/jpeg", ".webp", ".gif", ".bmp", ".pdf" "application/pdf",
// ".dcm" "application/dicom"; anything else "application/octet-stream". The extension is lower-cased.
std::string mimeTypeForFile(std::string_view fileName);

// True for the extensions of the table above (lower case, with the point).
bool isKnownMediaExtension(std::string_view extension);
// True for ".png", ".jpg", ".jpeg", ".webp", ".gif" and ".bmp".
bool isPictureExtension(std::string_view extension);

// True when the first bytes carry the signature of the extension's type: PNG, JPEG, GIF, BMP and WebP
// headers, "%PDF", or "DICM" at offset 128. Used before a file found on disk is taken into the store.
bool contentMatchesExtension(const std::vector<std::uint8_t>& bytes, std::string_view extension);

}  // namespace tesvar
