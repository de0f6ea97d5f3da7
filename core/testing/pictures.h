/*
 * Noise and gradient pictures are filled pixel by pixel from fixed rules, so equal arguments give
 * equal pixels in every run. Encoding and decoding pass through byte vectors in memory and touch
 * no disk.
 */
#pragma once
// Pictures made in memory for the picture tests: noise and gradients, encoded and decoded.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tesvar::testing {

inline std::vector<std::uint8_t> encodeImage(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality leaves the format's own default in force.
    if (quality >= 0) writer.setQuality(quality);
    writer.write(image);
    return {bytes.begin(), bytes.end()};
}

// A noisy picture compresses badly, so its file is large.
inline QImage noiseImage(int width, int height, bool alpha = false, unsigned seed = 7) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // Without alpha the top byte is forced to FF; with it the transparency is random too.
        for (int x = 0; x < width; ++x) line[x] = random() | (alpha ? 0 : 0xFF000000u);
    }
    return image;
}

// Colours wrap every 256 pixels: (300, 10) gives red 44, green 10, blue 54. Alpha grows from 0 at
// the left edge and stays below 255.
inline QImage gradientImage(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, alpha ? (x * 255 / width) : 255));
    return image;
}

// Bytes that cannot be read as a picture give a null QImage, not an exception.
inline QImage decode(const std::vector<std::uint8_t>& bytes) {
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return image;
}

inline std::string asText(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

}  // namespace tesvar::testing
