#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "core/media/image_shrink.h"
#include "core/testing/pictures.h"

namespace tesvar {
namespace {
using namespace tesvar::testing;

TEST(ShrinkPicture, LargeJpegBecomesTheLargestSideAtQuality85) {
    const auto original = encodeImage(noiseImage(4000, 3000), "jpeg", 95);
    const StoredFileBytes out = shrinkImageForStore(original, ".jpg", 800);
    EXPECT_EQ(out.extension, ".jpg");
    EXPECT_LT(out.bytes.size(), original.size());
    const QImage image = decode(out.bytes);
    EXPECT_EQ(image.width(), 800);
    EXPECT_EQ(image.height(), 600);
    // A tall picture keeps its proportions on the height.
    const StoredFileBytes tall = shrinkImageForStore(encodeImage(noiseImage(600, 1200), "jpeg", 95), ".jpeg", 300);
    EXPECT_EQ(decode(tall.bytes).size(), QSize(150, 300));
    EXPECT_EQ(tall.extension, ".jpg");
}

TEST(ShrinkPicture, WebpPicturesAreReadToo) {
    if (!QImageWriter::supportedImageFormats().contains("webp")) GTEST_SKIP() << "no WebP image plugin";
    const auto original = encodeImage(noiseImage(1600, 800), "webp", 90);
    const StoredFileBytes out = shrinkImageForStore(original, ".webp", 800);
    EXPECT_EQ(out.extension, ".jpg");
    EXPECT_EQ(decode(out.bytes).size(), QSize(800, 400));
}

TEST(ShrinkPicture, SmallPicturesAndOtherFilesStayAsTheyAre) {
    const auto small = encodeImage(noiseImage(500, 500).scaled(250, 250).scaled(500, 500), "png");
    ASSERT_LT(small.size(), 409'600u);
    const StoredFileBytes same = shrinkImageForStore(small, ".png", 800);
    EXPECT_EQ(same.bytes, small);
    EXPECT_EQ(same.extension, ".png");

    const std::vector<std::uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'};
    EXPECT_EQ(shrinkImageForStore(pdf, ".pdf", 800).bytes, pdf);
    EXPECT_EQ(shrinkImageForStore(pdf, ".pdf", 800).extension, ".pdf");

    const std::vector<std::uint8_t> garbage(500'000, 0x42);
    EXPECT_EQ(shrinkImageForStore(garbage, ".png", 800).bytes, garbage);
    EXPECT_EQ(shrinkImageForStore(garbage, ".png", 800).extension, ".png");
}

TEST(ShrinkPicture, TransparentPngIsReencodedAsPngWithoutScaling) {
    const auto big = encodeImage(gradientImage(600, 400, true), "png", 100);  // no compression
    ASSERT_GT(big.size(), 409'600u);
    const StoredFileBytes out = shrinkImageForStore(big, ".png", 800);
    EXPECT_EQ(out.extension, ".png");
    EXPECT_LT(out.bytes.size(), big.size());
    const QImage image = decode(out.bytes);
    EXPECT_EQ(image.size(), QSize(600, 400));
    EXPECT_TRUE(image.hasAlphaChannel());
}

std::uint32_t crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
    const auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(v >> s));
    };
    be32(static_cast<std::uint32_t>(body.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(crc32(typed.data(), typed.size()));
}

TEST(ShrinkPicture, APictureDeclaringHugeDimensionsIsNotDecoded) {
    // 40,000 x 40,000 pixels declared in a file of a few dozen bytes.
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr = {0, 0, 0x9C, 0x40, 0, 0, 0x9C, 0x40, 8, 6, 0, 0, 0};
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    appendChunk(png, "IEND", {});
    const auto start = std::chrono::steady_clock::now();
    const StoredFileBytes out = shrinkImageForStore(png, ".png", 800);
    EXPECT_EQ(out.bytes, png);
    EXPECT_EQ(out.extension, ".png");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace tesvar
