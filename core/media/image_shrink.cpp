/*
 * Holds the input in one value that every early exit returns, so a refusal at any step hands the
 * picture back as it came. Control runs from the cheap tests through the header and the full
 * decode to scaling, encoding and a last comparison of sizes.
 */
#include "core/media/image_shrink.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include "core/files/app_folders.h"
#include "core/media/media_types.h"

namespace tesvar {

StoredFileBytes shrinkImageForStore(std::vector<std::uint8_t> bytes, std::string extension, int largestSide) {
    StoredFileBytes unchanged{std::move(bytes), std::move(extension)};
    try {
        if (!isPictureExtension(unchanged.extension) || unchanged.bytes.empty() || largestSide <= 0) return unchanged;
        // fromRawData does not copy: unchanged.bytes must stay alive and unmodified while the
        // reader uses it.
        QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(unchanged.bytes.data()),
                                                  static_cast<qsizetype>(unchanged.bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(kDecodeAllocationLimitMiB);
        // The header first: a small file may declare a huge picture (a decompression bomb).
        const QSize declared = reader.size();
        if (!declared.isValid() ||
            static_cast<std::int64_t>(declared.width()) * declared.height() > kMaxDecodedPixels)
            return unchanged;
        QImage image;
        if (!reader.read(&image) || image.isNull()) return unchanged;

        const int longer = std::max(image.width(), image.height());
        // A picture within the side limit but above the byte limit goes on and is re-encoded at
        // its own size.
        if (longer <= largestSide && unchanged.bytes.size() <= 409'600) return unchanged;
        if (longer > largestSide) {
            // With a limit of 1600, 4000 by 3000 becomes 1600 by 1200, and 3000 by 4000 becomes
            // 1200 by 1600.
            image = image.width() >= image.height() ? image.scaledToWidth(largestSide, Qt::SmoothTransformation)
                                                    : image.scaledToHeight(largestSide, Qt::SmoothTransformation);
        }
        const bool alpha = image.hasAlphaChannel();
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, alpha ? "png" : "jpeg");
        if (!alpha) writer.setQuality(85);
        if (!writer.write(image) || encoded.isEmpty()) return unchanged;
        // An equal size counts as no gain. Past this point the extension follows the new encoding,
        // so an opaque ".bmp" becomes ".jpg".
        if (static_cast<std::size_t>(encoded.size()) >= unchanged.bytes.size()) return unchanged;
        return {std::vector<std::uint8_t>(encoded.begin(), encoded.end()), alpha ? ".png" : ".jpg"};
    } catch (...) {
        // The bytes were only read inside the try block, so they are still whole here.
        return unchanged;
    }
}

}  // namespace tesvar
