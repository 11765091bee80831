// Feeds arbitrary bytes to the link finder of the repair operations as a page and as a style
// sheet: it may not crash or hang, every link (an applet's code and codebase too) must lie
// inside the text, and a new link written into each place must stay inside it: the rewritten
// text holds as many links.
#include "maintenance/link_spots.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
void check(std::string_view text, bool css)
{
    std::vector<CAppletLink> applets;
    const std::vector<CLinkSpot> spots =
        css ? css_link_spots(text) : html_link_spots(text, nullptr, &applets);
    for (const CAppletLink& applet : applets)
        if (applet.code.begin > applet.code.end || applet.code.end > text.size() ||
            (applet.has_codebase &&
             (applet.codebase.begin > applet.codebase.end || applet.codebase.end > text.size())))
            std::abort();
    std::size_t last = 0;
    std::string rewritten;
    std::size_t copied = 0;
    for (const CLinkSpot& spot : spots)
    {
        if (spot.begin > spot.end || spot.end > text.size())
            std::abort();
        (void)resolve_site_link("/a/b.html", spot_value(text, spot));
        if (spot.begin < last)
            continue; // a style attribute's url() inside an attribute already taken
        last = spot.end;
        rewritten.append(text.substr(copied, spot.begin - copied));
        rewritten += encode_for_spot("/x*/\"'<> ()&=\\y/*<!--", spot);
        copied = spot.end;
    }
    rewritten.append(text.substr(copied));
    // The new values can neither end their places nor open new ones.
    const std::size_t again =
        css ? css_link_spots(rewritten).size() : html_link_spots(rewritten).size();
    if (again != spots.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, false);
    check(text, true);
    return 0;
}
