// The in-memory settings store: the same behaviour as the file, for tests.
#include "platform/settings_internal.h"
#include "platform/settings_store.h"

#include <map>

namespace
{

// The folded name is kept beside the spelled one because lookups and deletions compare only the
// folded form.
struct CMemoryValue
{
    std::string name; // as first written
    std::string folded;
    CSettingsValue value;
};

struct CMemoryKey
{
    std::string name;                 // as first written
    std::vector<CMemoryValue> values; // in creation order
};

// The key tree is held flat, in one sorted map from folded full path to key, so a subtree is a
// contiguous range of entries rather than linked nodes.
class CMemorySettingsStore final : public CSettingsStore
{
public:
    // The root must exist from the start: create begins at the map's first entry and takes it for
    // the root.
    CMemorySettingsStore() { m_keys.emplace(std::string(), CMemoryKey{}); }

protected:
    bool do_key_exists(const std::string& path) override
    {
        return m_keys.find(settings_fold(path)) != m_keys.end();
    }

    bool do_create_key(const std::string& path) override
    {
        create(path);
        return true;
    }

    bool do_delete_key(const std::string& path) override
    {
        const std::string folded = settings_fold(path);
        // The key itself lies outside the range erased next. For "a\b" that range takes "a\b\c"
        // but leaves the siblings "a\b c" and "a\bc". A missing key also counts as success.
        m_keys.erase(folded);
        // Every key below sorts between "path\" and "path]", as "]" follows "\".
        m_keys.erase(m_keys.lower_bound(folded + '\\'), m_keys.lower_bound(folded + ']'));
        return true;
    }

    bool do_read_value(const std::string& path, std::string_view name, CSettingsValue& out) override
    {
        const auto key = m_keys.find(settings_fold(path));
        if (key == m_keys.end())
            return false;
        const CMemoryValue* found = find(key->second, settings_fold(name));
        if (!found)
            return false;
        out = found->value;
        return true;
    }

    bool do_write_value(const std::string& path, std::string_view name,
                        const CSettingsValue& value) override
    {
        CMemoryKey& key = create(path);
        std::string folded = settings_fold(name);
        // An overwrite keeps the first spelling and the place in the order: writing "Width" and
        // then "WIDTH" leaves one value, named "Width".
        if (CMemoryValue* found = find(key, folded))
            found->value = value;
        else
            key.values.push_back({std::string(name), std::move(folded), value});
        return true;
    }

    bool do_delete_value(const std::string& path, std::string_view name) override
    {
        const auto key = m_keys.find(settings_fold(path));
        if (key == m_keys.end())
            return true;
        auto& values = key->second.values;
        const std::string folded = settings_fold(name);
        std::erase_if(values, [&](const CMemoryValue& v) { return v.folded == folded; });
        return true;
    }

    std::vector<std::string> do_subkeys(const std::string& path) override
    {
        std::vector<std::string> names;
        std::string prefix = settings_fold(path);
        auto first = m_keys.begin();
        auto last = m_keys.end();
        // Top-level paths have no leading backslash, so for the root the prefix stays empty and
        // the whole map is scanned.
        if (!prefix.empty())
        {
            prefix += '\\';
            first = m_keys.lower_bound(prefix);
            last = m_keys.lower_bound(prefix.substr(0, prefix.size() - 1) + ']');
        }
        for (auto it = first; it != last; ++it)
        {
            const std::string& child = it->first;
            // The size test drops the root itself when the prefix is empty; the search drops
            // deeper keys. With prefix "a\", "a\b" is listed and "a\b\c" is not.
            if (child.size() > prefix.size() &&
                child.find('\\', prefix.size()) == std::string::npos)
                names.push_back(it->second.name);
        }
        return names;
    }

    std::vector<CSettingsValueInfo> do_values(const std::string& path) override
    {
        std::vector<CSettingsValueInfo> infos;
        const auto key = m_keys.find(settings_fold(path));
        if (key == m_keys.end())
            return infos;
        infos.reserve(key->second.values.size());
        for (const CMemoryValue& v : key->second.values)
            infos.push_back({v.name, v.value.type});
        return infos;
    }

    bool do_begin_batch() override
    {
        // A full copy, so a rollback is a plain move back. Only one is held, so batches must not
        // nest.
        m_snapshot = m_keys;
        return true;
    }

    bool do_end_batch(bool commit) override
    {
        if (!commit)
            m_keys = std::move(m_snapshot);
        m_snapshot.clear();
        return true;
    }

private:
    // The pointer goes into the key's vector and is valid only until a value is added or removed.
    static CMemoryValue* find(CMemoryKey& key, const std::string& folded)
    {
        for (CMemoryValue& v : key.values)
        {
            if (v.folded == folded)
                return &v;
        }
        return nullptr;
    }

    // The key at path, made with every missing key above it.
    CMemoryKey& create(const std::string& path)
    {
        // For "Software\Vorda" end becomes 8, then 14, visiting "Software" and then the full path.
        // An empty path skips the loop and yields the root.
        std::size_t end = 0;
        CMemoryKey* key = &m_keys.begin()->second; // the root sorts first
        while (end < path.size())
        {
            end = path.find('\\', end + 1);
            if (end == std::string::npos)
                end = path.size();
            const std::string_view prefix(path.data(), end);
            // An existing key is left untouched by try_emplace, keeping its spelling and values.
            key = &m_keys
                       .try_emplace(settings_fold(prefix),
                                    CMemoryKey{std::string(settings_leaf_name(prefix)), {}})
                       .first->second;
        }
        return *key;
    }

    // Subtree ranges rely on this map's byte-wise ordering of the paths.
    std::map<std::string, CMemoryKey> m_keys;     // folded path -> key; "" is the root
    std::map<std::string, CMemoryKey> m_snapshot; // the keys as the open batch found them
};

} // namespace

std::unique_ptr<CSettingsStore> make_memory_settings_store()
{
    return std::make_unique<CMemorySettingsStore>();
}
