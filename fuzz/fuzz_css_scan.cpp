// Feeds arbitrary bytes to the CSS scanner, whole and split into pieces of a size the input's
// length chooses: it may not crash or hang, every link must stay within the value bound, the pieces
// must give the links the whole sheet gives, and no more links than the sheet has bytes.
#include "engine/html/css_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace
{
std::vector<CCssLink> scan(std::string_view text, std::size_t piece)
{
    static CCssScanner scanner; // reused, so reset() is fuzzed too
    scanner.reset();
    std::vector<CCssLink> all;
    for (std::size_t at = 0; at < text.size(); at += piece)
    {
        scanner.feed(text.substr(at, piece));
        for (CCssLink& link : scanner.take_links())
            all.push_back(std::move(link));
    }
    scanner.finish();
    for (CCssLink& link : scanner.take_links())
        all.push_back(std::move(link));
    return all;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t piece = 1 + size % 17;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<CCssLink> whole = scan(text, text.size() + 1);
    if (whole.size() > text.size())
        std::abort();
    for (const CCssLink& link : whole)
        if (link.url.empty() || link.url.size() > CCssScanner::kMaxValue)
            std::abort();
    const std::vector<CCssLink> pieces = scan(text, piece);
    if (pieces.size() != whole.size())
        std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i)
        if (pieces[i].url != whole[i].url || pieces[i].import != whole[i].import)
            std::abort();
    return 0;
}
