// Feeds arbitrary bytes to the HTML tokenizer in memory mode, as a page and as an image map:
// it may not crash, hang or allocate without bound, and every token, value and position must
// stay inside its limits.
#include "engine/html/parse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CParse parser; // reused as an agent reuses its parser, so reset() is fuzzed too
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const int mode : {CParse::kReadHTML, CParse::kReadImageMap})
    {
        parser.reset();
        parser.set_reading_mode(mode);
        parser.parse_buffer(text);
        CError err;
        std::size_t steps = 0;
        while (!parser.is_done())
        {
            if (parser.token().size() >= CParse::kTokenCapacity ||
                parser.title().size() > CParse::kTitleCapacity)
                std::abort();
            for (int which = 1; which <= 4; ++which)
                if (parser.link_position(which) >= static_cast<std::int64_t>(size))
                    std::abort();
            // A token's further links come out of the token, or out of a style block's CSS,
            // whose values are bounded by the scanner.
            for (const CParse::CTokenLink& link : parser.token_links())
                if (link.url.empty() || link.url.size() > CCssScanner::kMaxValue)
                    std::abort();
            parser.next(err);
            err.reset();
            if (++steps > size + 2) // every token takes at least one byte
                std::abort();
        }
    }
    return 0;
}
