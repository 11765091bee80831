// Feeds arbitrary bytes to the site-map loader: it may not crash, hang or allocate without
// bound. Whatever it accepts, the writer must save and the loader read back, to a file of the
// same size (the save of a loaded file changes no field, at most the order of equal-bucket
// entries).
#include "core/site_values.h"
#include "engine/read/site_info.h"
#include "engine/read/site_map_file.h"
#include "engine/storage/scrambler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Fixed keys: the fuzzer's settings store stays untouched.
    static const bool keys = set_scrambler_keys_override("fuzz current key", "fuzz older key");
    (void)keys;
    const std::string path = "C:\\fuzz\\site.vpx";
    CSiteInfo site;
    CSiteMapError error;
    if (load_site_map_bytes(std::string(reinterpret_cast<const char*>(data), size), path, site,
                            error) != SiteMapLoad::Loaded)
        return 0;
    set_site_servers(site.servers);
    const std::string first = site_map_bytes(site, path);
    CSiteInfo again;
    if (load_site_map_bytes(first, path, again, error) != SiteMapLoad::Loaded)
        std::abort(); // the writer wrote what the loader refuses
    set_site_servers(again.servers);
    if (site_map_bytes(again, path).size() != first.size())
        std::abort(); // a field changed between a save and the save of what it wrote
    return 0;
}
