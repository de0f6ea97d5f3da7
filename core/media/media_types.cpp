/*
 * Answers questions about a file from its extension, and compares its leading bytes with the
 * signature that extension calls for. Only mimeTypeForFile lower-cases; the other calls compare
 * exactly, so ".PNG" matches nothing there.
 */
#include "core/media/media_types.h"

#include <cstring>

#include "core/files/app_folders.h"

namespace tesvar {

std::string mimeTypeForFile(std::string_view fileName) {
    const std::string ext = lowerExtension(fileName);
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".webp") return "image/webp";
    if (ext == ".gif") return "image/gif";
    if (ext == ".bmp") return "image/bmp";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".dcm") return "application/dicom";
    return "application/octet-stream";
}

bool isPictureExtension(std::string_view e) {
    return e == ".png" || e == ".jpg" || e == ".jpeg" || e == ".webp" || e == ".gif" || e == ".bmp";
}

bool isKnownMediaExtension(std::string_view e) { return isPictureExtension(e) || e == ".pdf" || e == ".dcm"; }

bool contentMatchesExtension(const std::vector<std::uint8_t>& b, std::string_view e) {
    const auto starts = [&](std::size_t offset, std::string_view sig) {
        // The size is tested first, so memcmp never reads past the end: "DICM" at offset 128 needs
        // at least 132 bytes.
        return b.size() >= offset + sig.size() && std::memcmp(b.data() + offset, sig.data(), sig.size()) == 0;
    };
    if (e == ".png") return starts(0, "\x89PNG\r\n\x1a\n");
    if (e == ".jpg" || e == ".jpeg") return starts(0, "\xFF\xD8\xFF");
    if (e == ".gif") return starts(0, "GIF87a") || starts(0, "GIF89a");
    if (e == ".bmp") return starts(0, "BM");
    // Bytes 4 to 7 of a RIFF file hold its length, which varies, so they are skipped.
    if (e == ".webp") return starts(0, "RIFF") && starts(8, "WEBP");
    if (e == ".pdf") return starts(0, "%PDF");
    if (e == ".dcm") return starts(128, "DICM");
    // An extension without a signature here is refused, whatever the bytes are.
    return false;
}

}  // namespace tesvar
