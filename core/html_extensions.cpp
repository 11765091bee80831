/*
 * Collects numbered profile values, reverses their order and hands the list over in one call, even
 * when it is empty.
 */
#include "core/html_extensions.h"

#include "core/element.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr std::string_view kSection = "HTMLExtensions";
} // namespace

void load_html_extensions(const CProfile& profile)
{
    std::vector<std::string> extensions;
    const CSettingsKey section = profile.section_key(kSection);
    const std::int32_t count = section.get_int("Items", 0);
    // Names start at 1: EXT1 "a" and EXT2 "b" end as b, a. A count below 1 reads nothing.
    for (std::int32_t i = 1; i <= count; ++i)
    {
        const std::string name = "EXT" + std::to_string(i);
        if (!section.has_value(name))
            break;
        extensions.push_back(section.get_string(name));
    }
    // Each entry goes to the front of the list, as it always has.
    std::reverse(extensions.begin(), extensions.end());
    set_html_extensions(std::move(extensions));
}
