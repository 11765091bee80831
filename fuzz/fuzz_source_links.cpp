// Feeds arbitrary bytes to the Source View's colouring as a page and as an image map: it may
// not crash or hang, every run and link must lie inside the text, runs may not overlap, and
// the link under each link's first byte, read from the tag around it alone, lies inside the
// text too.
#include "document/source_links.h"

#include "core/element.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
void check(std::string_view text, int type)
{
    const LinkStatusLookup status = [](const std::string& address)
    { return static_cast<int>(address.size() % 3); };
    const CSourceColouring c = colour_source(text, type, "/a/", status);
    std::size_t last = 0;
    for (const CSourceStyleRun& run : c.runs)
    {
        if (run.begin >= run.end || run.end > text.size() || run.begin < last)
            std::abort();
        last = run.end;
    }
    for (const CSourceLink& link : c.links)
    {
        if (link.begin > link.end || link.end > text.size() || link.second_end > text.size() ||
            link.second_begin > link.second_end)
            std::abort();
        if (link.begin < link.end)
            if (const auto hit = link_at_text(text, link.begin, type, c.base, status))
                if (hit->begin > hit->end || hit->end > text.size())
                    std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = (init_extension_types(), true);
    (void)once;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, 1);
    check(text, 18);
    return 0;
}
