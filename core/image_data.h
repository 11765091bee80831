// image_data.h: the pixel size and sample layout of an image element, as its header gives them.
#pragma once

#include <cstdint>

class CArchive;

/// What the image header reader found. All 0 in a new record, and a field the format does not
/// give stays as it was.
struct CImageData
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t components = 0;
    std::int32_t sample_precision = 0;
    std::int32_t bit_depth = 0;

    /// The image record: five ints, always written, read only from version-6 files.
    void Serialize(CArchive& ar);

    bool operator==(const CImageData&) const = default;
};
