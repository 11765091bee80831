// Feeds arbitrary bytes to the managed site's settings-file reader: it may not crash, hang or
// allocate without bound. Whatever it accepts, writing its blocks back must give a file that
// reads back to the same values.
#include "engine/read/managed_site_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool same(const CManagedSiteBlock& a, const CManagedSiteBlock& b)
{
    if (a.aliases.size() != b.aliases.size())
        return false;
    for (std::size_t i = 0; i < a.aliases.size(); ++i)
        if (a.aliases[i].alias != b.aliases[i].alias || a.aliases[i].target != b.aliases[i].target)
            return false;
    return a.address == b.address && a.site_root == b.site_root &&
           a.internet_site_root == b.internet_site_root && a.default_page == b.default_page &&
           a.case_sensitive == b.case_sensitive && a.exclude_paths == b.exclude_paths &&
           a.servers == b.servers;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CManagedSiteConfig config;
    std::string message;
    if (!parse_managed_site_config(text, config, message))
        return 0;
    std::string written;
    if (config.local.configured())
        written = compose_managed_site_config(written, config.friendly_name, config.local);
    if (config.http.configured())
        written = compose_managed_site_config(written, config.friendly_name, config.http);
    if (written.empty())
        return 0;
    CManagedSiteConfig again;
    if (!parse_managed_site_config(written, again, message))
        std::abort(); // the writer wrote what the reader refuses
    if (again.friendly_name != config.friendly_name ||
        (config.local.configured() && !same(again.local, config.local)) ||
        (config.http.configured() && !same(again.http, config.http)))
        std::abort(); // a value changed between reading and writing
    return 0;
}
