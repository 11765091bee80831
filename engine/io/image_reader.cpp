/*
 * Pulls the pixel size, and for some formats sample depth and component count, out of an image's
 * first bytes without decoding it. read picks one parser by element type, and each parser takes
 * its bytes in file order through next_byte, directly or by way of the integer and skip helpers.
 * There is no seeking back, so the order of the calls is the file layout and one reader serves one
 * image. Running out of data is not reported byte by byte: m_past_end latches, further reads give
 * 0, and the parsers test the flag after reading a group of fields.
 */
#include "engine/io/image_reader.h"

#include "engine/io/vfile.h"

namespace
{
// The gaps in 0xC0 to 0xCF are deliberate: 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
// (arithmetic coding conditions) share the range but carry no frame size, so reading them as
// frames would give nonsense dimensions.
bool is_start_of_frame(unsigned marker)
{
    return (marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
           (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF);
}

// Pixel counts are signed 32-bit fields; a header's larger values are kept as their bits.
std::int32_t as_field(std::uint32_t value)
{
    // A bitmap stored top row first has a negative height, which survives this way: 0xFFFFFF9C
    // becomes -100.
    return static_cast<std::int32_t>(value);
}
} // namespace

unsigned char CImageHeaderReader::next_byte()
{
    // Once set, the flag is never cleared here, so neither the file nor the array is touched again
    // after the first failed read.
    if (m_past_end)
        return 0;
    if (m_file != nullptr)
    {
        unsigned char byte = 0;
        if (!m_file->take_byte(byte))
            m_past_end = true;
        return byte;
    }
    if (m_pos >= m_size)
    {
        m_past_end = true;
        return 0;
    }
    return m_data[m_pos++];
}

std::uint32_t CImageHeaderReader::read_int16(bool little_endian)
{
    // Two separate statements fix the order of the reads; calls inside one expression could run in
    // either order. The bytes 0x01 0x02 give 0x0201 when little_endian, otherwise 0x0102.
    const std::uint32_t a = next_byte();
    const std::uint32_t b = next_byte();
    return little_endian ? (b << 8) | a : (a << 8) | b;
}

std::uint32_t CImageHeaderReader::read_int32(bool little_endian)
{
    std::uint32_t value = 0;
    if (little_endian)
    {
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(next_byte()) << shift;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | next_byte();
    }
    return value;
}

void CImageHeaderReader::skip(std::uint32_t count)
{
    // The count can come straight from the image, so the flag is tested on each turn: a huge count
    // over a short file stops at its end instead of spinning.
    for (std::uint32_t i = 0; i < count && !m_past_end; ++i)
        next_byte();
}

bool CImageHeaderReader::read(CImageData& data, int element_type)
{
    switch (element_type)
    {
    case kImageTypeJPEG:
        return read_jpeg(data);
    case kImageTypeGIF:
        return read_gif(data);
    case kImageTypeBMP:
        return read_bmp(data);
    case kImageTypePNG:
        return read_png(data);
    default:
        return false;
    }
}

bool CImageHeaderReader::read_jpeg(CImageData& data)
{
    if (next_byte() != 0xFF || next_byte() != 0xD8)
        return false;
    for (;;)
    {
        unsigned marker = next_byte();
        while (marker != 0xFF && !m_past_end)
            marker = next_byte();
        // A marker may be preceded by any number of 0xFF fill bytes; the first other byte is the
        // marker code.
        while (marker == 0xFF && !m_past_end)
            marker = next_byte();
        if (m_past_end)
            return true; // no frame before the end: nothing was written
        if (is_start_of_frame(marker))
        {
            if (!read_jpeg_frame(data))
                return false;
            continue;
        }
        // End of image or start of scan. Compressed data follows a scan header without segment
        // lengths, so stepping by length could not go on. True is returned even if no frame was
        // met.
        if (marker == 0xD9 || marker == 0xDA)
            return true;
        if (marker == 0xFE)
            continue; // a comment: its bytes are passed over by the search for the next 0xFF
        const std::uint32_t length = read_int16(false);
        if (m_past_end)
            return true;
        // The length counts its own two bytes. A smaller value would wrap the unsigned subtraction
        // below to about four thousand million.
        if (length < 2)
            return false;
        skip(length - 2);
    }
}

bool CImageHeaderReader::read_jpeg_frame(CImageData& data)
{
    const std::uint32_t length = read_int16(false);
    const std::uint32_t precision = next_byte();
    const std::uint32_t height = read_int16(false);
    const std::uint32_t width = read_int16(false);
    const std::uint32_t components = next_byte();
    if (m_past_end)
    {
        data.sample_precision = 0;
        data.height = 0;
        data.width = 0;
        data.components = 0;
        return false;
    }
    data.sample_precision = as_field(precision);
    data.height = as_field(height);
    data.width = as_field(width);
    data.components = as_field(components);
    // Eight fixed bytes (length 2, precision 1, height 2, width 2, count 1) plus three per
    // component: 17 for three components, 11 for one.
    if (length != components * 3 + 8)
        return false;
    skip(components * 3);
    return !m_past_end;
}

bool CImageHeaderReader::read_gif(CImageData& data)
{
    if (next_byte() != 'G' || next_byte() != 'I' || next_byte() != 'F')
        return false;
    skip(3); // the version
    const std::uint32_t width = read_int16(true);
    const std::uint32_t height = read_int16(true);
    if (m_past_end)
    {
        data.width = 0;
        data.height = 0;
        return false;
    }
    data.width = as_field(width);
    data.height = as_field(height);
    return true;
}

bool CImageHeaderReader::read_bmp(CImageData& data)
{
    if (next_byte() != 'B' || next_byte() != 'M')
        return false;
    skip(12); // file size, reserved words, data offset
    const unsigned header_size = next_byte();
    skip(3);
    std::uint32_t width;
    std::uint32_t height;
    // This form stores 16-bit sizes, the later ones 32-bit sizes. Taking the wrong width would
    // merge both dimensions into one number.
    if (header_size == 12) // the old core header
    {
        width = read_int16(true);
        height = read_int16(true);
    }
    else
    {
        width = read_int32(true);
        height = read_int32(true);
    }
    if (m_past_end)
    {
        data.width = 0;
        data.height = 0;
        return false;
    }
    data.width = as_field(width);
    data.height = as_field(height);
    return true;
}

bool CImageHeaderReader::read_png(CImageData& data)
{
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const unsigned char expected : kSignature)
    {
        if (next_byte() != expected)
            return false;
    }
    const std::uint32_t length = read_int32(false);
    // Braced initialisers are evaluated left to right, so the four bytes land in file order.
    const unsigned char type[4] = {next_byte(), next_byte(), next_byte(), next_byte()};
    if (m_past_end)
        return false;
    // The size must come from the first chunk, and that chunk must be longer than the eight bytes
    // of width and height, since the depth byte is read after them.
    if (type[0] != 'I' || type[1] != 'H' || type[2] != 'D' || type[3] != 'R' || length <= 8)
        return false;
    const std::uint32_t width = read_int32(false);
    const std::uint32_t height = read_int32(false);
    const std::uint32_t depth = next_byte();
    if (m_past_end)
    {
        data.width = 0;
        data.height = 0;
        data.bit_depth = 0;
        return false;
    }
    data.width = as_field(width);
    data.height = as_field(height);
    data.bit_depth = as_field(depth);
    return true;
}

void read_image_data_from_memory(const unsigned char* bytes, std::size_t size, CImageData& data,
                                 int element_type)
{
    // The reader only borrows the bytes for this call. Its result is dropped, so a caller learns
    // of the outcome from the fields of data alone.
    CImageHeaderReader reader(bytes, size);
    reader.read(data, element_type);
}
