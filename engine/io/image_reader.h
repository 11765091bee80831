// image_reader.h: the pixel size of an image from its header, read a byte at a time.
#pragma once

#include "core/image_data.h"

#include <cstddef>
#include <cstdint>

class CVFile;

/// Element types whose headers are read.
constexpr int kImageTypeGIF = 3;
constexpr int kImageTypeJPEG = 4;
constexpr int kImageTypeBMP = 5;
constexpr int kImageTypePNG = 30;

/// Reads the header of one image, in sequence, from a CVFile open on it (through read_byte, so
/// that little more than the header is fetched) or from bytes in memory. Each reader writes only
/// the fields its format gives and returns true when the header was whole and well formed. A
/// file that does not start with its format's signature leaves the data unchanged; a header cut
/// short by the end of the data writes zeros in the fields it gives. Any bytes are safe: every
/// loop ends at the end of the data, and nothing is allocated.
class CImageHeaderReader
{
public:
    explicit CImageHeaderReader(CVFile& file) : m_file(&file) {}
    CImageHeaderReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    /// The reader for the element type (4 JPEG, 3 GIF, 5 bitmap, 30 PNG); any other type reads
    /// nothing and gives false.
    bool read(CImageData& data, int element_type);

    /// Precision, height, width and components of the first frame header; scanning stops at the
    /// first scan or the end of the image.
    bool read_jpeg(CImageData& data);
    /// The frame header after its marker; false when its length does not match its component
    /// count (the values stay written).
    bool read_jpeg_frame(CImageData& data);
    /// Width and height of the logical screen.
    bool read_gif(CImageData& data);
    /// Width and height of the old core header or the later info headers.
    bool read_bmp(CImageData& data);
    /// Width, height and bit depth of the IHDR chunk.
    bool read_png(CImageData& data);
    /// Four bytes, least significant first when little_endian, else most significant first.
    std::uint32_t read_int32(bool little_endian);

    /// True once a read went past the end of the data.
    bool is_past_end() const { return m_past_end; }

private:
    unsigned char next_byte();
    std::uint32_t read_int16(bool little_endian);
    void skip(std::uint32_t count);

    CVFile* m_file = nullptr;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_pos = 0;
    bool m_past_end = false;
};

/// The header of an image held in memory, as CVFile::read_image_data reads one from a file.
void read_image_data_from_memory(const unsigned char* bytes, std::size_t size, CImageData& data,
                                 int element_type);
