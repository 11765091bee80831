// Feeds arbitrary bytes to every image header reader: none may crash, hang or allocate.
#include "core/image_data.h"
#include "engine/io/image_reader.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const int type : {kImageTypeGIF, kImageTypeJPEG, kImageTypeBMP, kImageTypePNG})
    {
        CImageData image;
        read_image_data_from_memory(data, size, image, type);
    }
    return 0;
}
