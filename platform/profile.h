// profile.h: a program's settings by section and entry, under its key in the settings store.
#pragma once

#include "platform/settings_store.h"

#include <cstdint>
#include <string>
#include <string_view>

/// The settings of one program: the key "Software\<registry key>\<profile name>" of the store,
/// with one subkey per section. A section may hold several segments ("Settings\GlobalDisplay
/// Dialog"); a part of it that comes from outside goes through settings_key_segment. An
/// entry is a value name. Until both the registry key and the profile name are set the profile
/// has no key: reads give their defaults and writes fail.
///
/// Set the names once at start, before other threads use the profile; after that every call is
/// safe from any thread.
class CProfile
{
public:
    /// A profile on the process's store (settings_store(), looked up at each call).
    CProfile() = default;
    /// A profile on the given store, which must outlive it; null means the process's store.
    CProfile(CSettingsStore* store, std::string_view registry_key, std::string_view profile_name);

    /// The company part: set_registry_key("Vorda") with the profile name "Vorda Plexarium"
    /// gives the key "Software\Vorda\Vorda Plexarium".
    void set_registry_key(std::string_view registry_key);
    void set_profile_name(std::string_view profile_name);
    /// "Software\<registry key>\<profile name>", or empty while either is unset.
    const std::string& root_key() const { return m_root; }

    /// The section's key, for the registry-style calls (subkeys, binary values, deletion).
    CSettingsKey section_key(std::string_view section) const;

    // As the framework's profile functions: a missing entry, or one of another type, gives
    // the default; a write is false when nothing was stored.
    std::int32_t get_int(std::string_view section, std::string_view entry,
                         std::int32_t default_value) const;
    bool write_int(std::string_view section, std::string_view entry, std::int32_t value);
    std::string get_string(std::string_view section, std::string_view entry,
                           std::string_view default_value = {}) const;
    bool write_string(std::string_view section, std::string_view entry, std::string_view value);
    /// The bytes of a binary entry (zero bytes kept); empty when missing.
    std::string get_binary(std::string_view section, std::string_view entry) const;
    bool write_binary(std::string_view section, std::string_view entry, std::string_view bytes);

private:
    void update_root();
    CSettingsStore& store() const;

    CSettingsStore* m_store = nullptr; // null: the process's store
    std::string m_registry_key;
    std::string m_profile_name;
    std::string m_root;
};

/// The running program's profile; programs set its registry key and profile name at start.
CProfile& app_profile();
