#include "engine/io/image_reader.h"

#include "core/image_data.h"
#include "engine/io/vfile.h"
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes fixture(const std::string& name)
{
    std::ifstream in(std::string(SITE_SOURCE_DIR) + "/tests/fixtures/images/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

CImageData from_memory(const Bytes& bytes, int type, std::size_t size = SIZE_MAX)
{
    CImageData data;
    read_image_data_from_memory(bytes.data(), std::min(size, bytes.size()), data, type);
    return data;
}

CImageData image(int w, int h, int components = 0, int precision = 0, int depth = 0)
{
    return {w, h, components, precision, depth};
}

// A JPEG of the given frame, with a comment and an APP0 segment before it.
Bytes jpeg(unsigned length_delta = 0)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xFE, 'h', 'i', 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
    const unsigned length = 8 + 3 * 3 + length_delta;
    const Bytes sof = {0xFF, 0xC0, 0x00, static_cast<unsigned char>(length),
                       8,    0x01, 0x2C, 0x02,
                       0x80, 3,    1,    0x11,
                       0,    2,    0x11, 1,
                       3,    0x11, 1};
    b.insert(b.end(), sof.begin(), sof.end());
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x02});
    return b;
}
} // namespace

// Found by GoogleTest through the record's namespace.
void PrintTo(const CImageData& d, std::ostream* os)
{
    *os << d.width << "x" << d.height << " c" << d.components << " p" << d.sample_precision << " d"
        << d.bit_depth;
}

TEST(ImageReader, FixtureFilesThroughTheFileReader)
{
    const struct
    {
        const char* name;
        int type;
        CImageData expected;
    } cases[] = {
        {"tiny.gif", kImageTypeGIF, image(300, 200)},
        {"tiny.jpg", kImageTypeJPEG, image(16, 8, 3, 8)},
        {"tiny.bmp", kImageTypeBMP, image(4, 2)},
        {"core.bmp", kImageTypeBMP, image(2, 3)},
        {"tiny.png", kImageTypePNG, image(16, 16, 0, 0, 8)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVFile file;
        CError err;
        ASSERT_TRUE(file.verify_local_external(
            "C:" + std::string(SITE_SOURCE_DIR) + "/tests/fixtures/images/" + c.name, err));
        CImageData data;
        file.read_image_data(data, c.type, err);
        EXPECT_EQ(data, c.expected);
        EXPECT_TRUE(err.ok());
        EXPECT_EQ(from_memory(fixture(c.name), c.type), c.expected);
    }
}

TEST(ImageReader, TheTypeChoosesTheReader)
{
    const Bytes jpg = fixture("tiny.jpg");
    EXPECT_EQ(from_memory(jpg, kImageTypeGIF), CImageData{});
    EXPECT_EQ(from_memory(jpg, kImageTypePNG), CImageData{});
    EXPECT_EQ(from_memory(jpg, 1), CImageData{}); // not an image type

    // A wrong signature leaves earlier values as they were.
    CImageData data = image(1, 2, 3, 4, 5);
    read_image_data_from_memory(jpg.data(), jpg.size(), data, kImageTypeBMP);
    EXPECT_EQ(data, image(1, 2, 3, 4, 5));
}

TEST(ImageReader, JpegFrames)
{
    const Bytes good = jpeg();
    CImageData data;
    CImageHeaderReader reader(good.data(), good.size());
    EXPECT_TRUE(reader.read_jpeg(data));
    EXPECT_EQ(data, image(640, 300, 3, 8));

    // A frame length that does not match its components: the values are already written.
    const Bytes bad = jpeg(1);
    CImageData written;
    CImageHeaderReader bad_reader(bad.data(), bad.size());
    EXPECT_FALSE(bad_reader.read_jpeg(written));
    EXPECT_EQ(written, image(640, 300, 3, 8));

    // A segment length below 2.
    const Bytes short_segment = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xC0};
    CImageHeaderReader short_reader(short_segment.data(), short_segment.size());
    EXPECT_FALSE(short_reader.read_jpeg(data));
}

TEST(ImageReader, BitmapCoreHeaderAndPng)
{
    const Bytes core = {'B', 'M', 0, 0, 0, 0,    0,    0,    0,    0, 26, 0,  0,
                        0,   12,  0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 1, 0,  24, 0};
    EXPECT_EQ(from_memory(core, kImageTypeBMP), image(640, 480));

    Bytes png = fixture("tiny.png");
    png[11] = 8; // an IHDR length of 8 is too short
    EXPECT_EQ(from_memory(png, kImageTypePNG), CImageData{});
    png = fixture("tiny.png");
    png[12] = 'X'; // not IHDR
    EXPECT_EQ(from_memory(png, kImageTypePNG), CImageData{});
}

TEST(ImageReader, TruncatedHeadersGiveZeros)
{
    const struct
    {
        const char* name;
        int type;
        std::size_t header_end; // bytes up to the last field read
    } cases[] = {
        {"tiny.gif", kImageTypeGIF, 10},
        {"tiny.png", kImageTypePNG, 25},
        {"tiny.bmp", kImageTypeBMP, 26},
        {"core.bmp", kImageTypeBMP, 22},
        {"tiny.jpg", kImageTypeJPEG, 20 + 69 + 10}, // SOI, APP0, DQT, then the frame header
    };
    TempFolder dir;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = fixture(c.name);
        for (std::size_t size = 0; size < c.header_end; ++size)
        {
            SCOPED_TRACE(size);
            EXPECT_EQ(from_memory(bytes, c.type, size), CImageData{});
        }
        EXPECT_NE(from_memory(bytes, c.type, c.header_end), CImageData{});

        // The same through the file reader, cut in the middle of the fields.
        const std::size_t cut = c.header_end - 2;
        dir.write("cut", std::string(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        CVFile file;
        CError err;
        ASSERT_TRUE(file.verify_local_external(dir.model_forward("cut"), err));
        CImageData data;
        file.read_image_data(data, c.type, err);
        EXPECT_EQ(data, CImageData{});
    }
}

// Long runs that the JPEG scan walks through byte by byte, segment lengths that point past the
// end, and random bytes: every reader ends at the end of the data, soon, and writes only what
// the bytes gave.
TEST(ImageReader, HostileBytesEndQuickly)
{
    using Clock = std::chrono::steady_clock;
    // A reader that walked a lying length byte by byte past the end, or looped on it, would
    // take seconds; each of these takes microseconds.
    constexpr auto kQuickly = std::chrono::milliseconds(500);
    const auto timed = [&](const Bytes& bytes, int type, CImageData& data)
    {
        const auto start = Clock::now();
        CImageHeaderReader reader(bytes.data(), bytes.size());
        const bool whole = reader.read(data, type);
        EXPECT_LT(Clock::now() - start, kQuickly) << "type " << type << ", " << bytes.size();
        return whole;
    };

    Bytes ff_prefix = {0xFF, 0xD8};
    ff_prefix.resize(100000, 0xFF);
    const struct
    {
        Bytes bytes;
        CImageData jpeg; // what the JPEG reader writes; the other readers find no signature
    } crafted[] = {
        {Bytes(100000, 0xFF), CImageData{}},
        {ff_prefix, CImageData{}},                            // no marker before the end
        {{0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF}, CImageData{}}, // a segment far past the end
        {{0xFF, 0xD8, 0xFF, 0xC0, 0xFF, 0xFF, 8, 0xFF, 0xFF, 0xFF, 0xFF, 255},
         image(65535, 65535, 255, 8)}, // a frame whose length does not match: fields kept
        {{0xFF, 0xD8}, CImageData{}},
    };
    for (const auto& c : crafted)
    {
        SCOPED_TRACE(c.bytes.size());
        for (const int type : {kImageTypeGIF, kImageTypeJPEG, kImageTypeBMP, kImageTypePNG})
        {
            CImageData data;
            const bool whole = timed(c.bytes, type, data);
            EXPECT_EQ(data, type == kImageTypeJPEG ? c.jpeg : CImageData{}) << type;
            if (type != kImageTypeJPEG)
            {
                EXPECT_FALSE(whole) << type;
            }
        }
    }

    // The same long run through the file reader, whose small fills fetch it 15 bytes at a time.
    TempFolder dir;
    dir.write("ff.jpg", std::string(ff_prefix.begin(), ff_prefix.end()));
    CVFile file;
    CError err;
    ASSERT_TRUE(file.verify_local_external(dir.model_forward("ff.jpg"), err));
    const auto start = Clock::now();
    CImageData data;
    file.read_image_data(data, kImageTypeJPEG, err);
    EXPECT_LT(Clock::now() - start, kQuickly);
    EXPECT_EQ(data, CImageData{});
    EXPECT_TRUE(file.at_end());

    std::mt19937 random(12345);
    for (int i = 0; i < 300; ++i)
    {
        Bytes b(random() % 64);
        for (auto& byte : b)
            byte = static_cast<unsigned char>(random());
        if (!b.empty() && (i % 2) == 0)
            b[0] = 0xFF;
        if (b.size() > 1 && (i % 2) == 0)
            b[1] = 0xD8;
        for (const int type : {kImageTypeGIF, kImageTypeJPEG, kImageTypeBMP, kImageTypePNG})
        {
            CImageData random_data;
            timed(b, type, random_data);
        }
    }
}
