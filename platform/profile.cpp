/*
 * Turns a section and an entry into a single call on a settings key. The two names feed a cached
 * root path, which is rebuilt whenever either changes; each read and write then goes through
 * section_key, which joins root and section and asks the store for that key. No key is kept
 * between calls, so a changed name takes effect at the next access. While a name is missing,
 * section_key substitutes a path the store refuses, so the accessors need no check of their own.
 */
#include "platform/profile.h"

namespace
{

// A key path no store can hold (a segment over the length limit): an unset profile reads its
// defaults from it and fails its writes.
const std::string& unset_root()
{
    static const std::string root(kMaxSettingsKeyName + 1, '-');
    return root;
}

} // namespace

CProfile::CProfile(CSettingsStore* store, std::string_view registry_key,
                   std::string_view profile_name)
    : m_store(store), m_registry_key(registry_key), m_profile_name(profile_name)
{
    update_root();
}

void CProfile::set_registry_key(std::string_view registry_key)
{
    m_registry_key = registry_key;
    update_root();
}

void CProfile::set_profile_name(std::string_view profile_name)
{
    m_profile_name = profile_name;
    update_root();
}

void CProfile::update_root()
{
    // Cleared first, so that emptying a name later drops the old root instead of leaving access on
    // the former key.
    m_root.clear();
    if (m_registry_key.empty() || m_profile_name.empty())
        return;
    m_root = "Software\\" + m_registry_key + '\\' + m_profile_name;
}

CSettingsStore& CProfile::store() const
{
    return m_store ? *m_store : settings_store();
}

CSettingsKey CProfile::section_key(std::string_view section) const
{
    // Root "Software\Vorda\Vorda Plexarium" with section "Settings" gives "Software\Vorda\Vorda
    // Plexarium\Settings".
    std::string path = m_root.empty() ? unset_root() : m_root;
    path += '\\';
    path += section;
    return store().key(path);
}

std::int32_t CProfile::get_int(std::string_view section, std::string_view entry,
                               std::int32_t default_value) const
{
    return section_key(section).get_int(entry, default_value);
}

bool CProfile::write_int(std::string_view section, std::string_view entry, std::int32_t value)
{
    return section_key(section).set_int(entry, value);
}

std::string CProfile::get_string(std::string_view section, std::string_view entry,
                                 std::string_view default_value) const
{
    return section_key(section).get_string(entry, default_value);
}

bool CProfile::write_string(std::string_view section, std::string_view entry,
                            std::string_view value)
{
    return section_key(section).set_string(entry, value);
}

std::string CProfile::get_binary(std::string_view section, std::string_view entry) const
{
    return section_key(section).get_binary(entry);
}

bool CProfile::write_binary(std::string_view section, std::string_view entry,
                            std::string_view bytes)
{
    return section_key(section).set_binary(entry, bytes);
}

CProfile& app_profile()
{
    static CProfile profile;
    return profile;
}
