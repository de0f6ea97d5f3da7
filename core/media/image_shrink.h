#pragma once
// Pictures are shrunk before they go into the media store. Synchronous: callers run it on a worker thread
// so the screen stays responsive.

#include <cstdint>
#include <string>
#include <vector>

namespace tesvar {

struct StoredFileBytes {
    std::vector<std::uint8_t> bytes;
    std::string extension;  // lower case, with the point
};

// A picture (".png", ".jpg", ".jpeg", ".webp", ".gif", ".bmp") whose longer side exceeds `largestSide`, or
// whose bytes exceed 409,600, is scaled so its longer side is `largestSide` (smooth, proportions kept) and
// re-encoded: PNG when it has an alpha channel, else JPEG at quality 85. The result is kept only when it
// is smaller. Anything else (not a picture, undecodable, declaring more than 100 megapixels, no gain) keeps
// its bytes and extension. Never fails.
StoredFileBytes shrinkImageForStore(std::vector<std::uint8_t> bytes, std::string extension, int largestSide);

// Decoding limits: declared pixels above this are not decoded; the decoder's allocation limit in MiB.
inline constexpr std::int64_t kMaxDecodedPixels = 100'000'000;
inline constexpr int kDecodeAllocationLimitMiB = 256;

}  // namespace tesvar
