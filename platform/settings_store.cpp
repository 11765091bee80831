#include "platform/settings_store.h"

#include "platform/ascii_case.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace
{

// text[at + 1] and text[at + 2] are first and second, the letter in either case.
bool is_hex_escape(std::string_view text, std::size_t at, char first, char second)
{
    // Both characters after the "%" must exist: in "a%5" with at = 1, 1 + 2 reaches the size 3, so
    // a cut-off escape is plain text and nothing past the end is read.
    if (at + 2 >= text.size())
        return false;
    // Only the text's character is lowered, so callers must pass second in lower case; a digit is
    // the same either way.
    return text[at + 1] == first && lower_ascii(text[at + 2]) == second;
}

// "%5C" or "%25" (either case) starting at text[at].
bool is_segment_escape(std::string_view text, std::size_t at)
{
    return text[at] == '%' &&
           (is_hex_escape(text, at, '5', 'c') || is_hex_escape(text, at, '2', '5'));
}

// Splits on "\", drops empty segments; valid is false when a segment is too long.
std::string normalise_path(std::string_view path, bool& valid)
{
    std::string out;
    out.reserve(path.size());
    valid = true;
    std::size_t start = 0;
    // start may equal the size, where substr still gives an empty segment. "A\" yields "A" at 0,
    // then an empty segment at 2, and start = 3 ends the loop.
    while (start <= path.size())
    {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty())
        {
            // The long segment still goes into the result, so path() shows it; only the flag tells
            // that the key names nothing.
            if (segment.size() > kMaxSettingsKeyName)
                valid = false;
            // The separator goes before every kept segment but the first, so "\A\\B\" becomes
            // "A\B" and a normalised path comes out unchanged.
            if (!out.empty())
                out += '\\';
            out += segment;
        }
        start = end + 1;
    }
    return out;
}

// The store that stands in when the settings file cannot be opened: every read gives its
// default and every write fails, so callers learn that nothing is kept.
class CUnavailableSettingsStore final : public CSettingsStore
{
public:
    // No other thread sees the store yet, so its lock is not needed here.
    explicit CUnavailableSettingsStore(std::string_view why)
    {
        // The message must not be empty, since an empty error() means that all is well and
        // settings_store_problem() would then report nothing.
        record_failure(why.empty() ? std::string_view("the settings file cannot be opened") : why,
                       false);
    }

protected:
    // Only the root exists here, as it does without being created.
    bool do_key_exists(const std::string& path) override { return path.empty(); }
    bool do_create_key(const std::string&) override { return false; }
    bool do_delete_key(const std::string&) override { return false; }
    bool do_read_value(const std::string&, std::string_view, CSettingsValue&) override
    {
        return false;
    }
    bool do_write_value(const std::string&, std::string_view, const CSettingsValue&) override
    {
        return false;
    }
    bool do_delete_value(const std::string&, std::string_view) override { return false; }
    std::vector<std::string> do_subkeys(const std::string&) override { return {}; }
    std::vector<CSettingsValueInfo> do_values(const std::string&) override { return {}; }
    // A false here marks the batch failed from its start, so its writes and its commit give false
    // and do_end_batch is not reached.
    bool do_begin_batch() override { return false; }
    bool do_end_batch(bool) override { return false; }
};

// Guards the pointer only; work on the store itself is guarded by the store's own locks.
std::mutex g_store_mutex;
std::unique_ptr<CSettingsStore> g_store; // guarded by g_store_mutex

} // namespace

// Looks ahead in the source text, not in the output. "a\b%5c" becomes "a%5Cb%255c", which
// settings_key_segment_text turns back into the same text, while a "%" before anything else needs
// no change.
std::string settings_key_segment(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            out += "%5C";
        else if (is_segment_escape(text, i))
            out += "%25";
        else
            out += text[i];
    }
    return out;
}

std::string settings_key_segment_text(std::string_view segment)
{
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i)
    {
        if (is_segment_escape(segment, i))
        {
            // Just two escapes get here, so the digit after "%" is enough to tell them apart.
            out += segment[i + 1] == '5' ? '\\' : '%';
            // With the loop's own step this passes all three characters. The decoded "%" is not
            // looked at again, so "%255C" gives "%5C" and not "\".
            i += 2;
        }
        else
        {
            out += segment[i];
        }
    }
    return out;
}

// The lock is taken before the batch fields are read, because they change under it. Inside a batch
// it is already held by this thread and is taken once more. A failed write outside a batch leaves
// no mark for the next one.
template <typename Write> bool CSettingsStore::run_write(Write&& write)
{
    std::lock_guard lock(m_lock);
    if (in_batch() && m_batch_failed)
        return false; // the batch is lost anyway; store nothing more of it
    const bool ok = !is_damaged() && write();
    if (!ok && in_batch())
        m_batch_failed = true;
    return ok;
}

// --- CSettingsKey ---------------------------------------------------------------------------

CSettingsKey CSettingsKey::subkey(std::string_view relative_path) const
{
    // The parent may be the root: "" with "Sites" joins to "\Sites", and key() drops the empty
    // first segment.
    std::string joined = m_path;
    joined += '\\';
    joined += relative_path;
    CSettingsKey child = m_store->key(joined);
    child.m_valid = child.m_valid && m_valid;
    return child;
}

bool CSettingsKey::exists() const
{
    if (!m_valid)
        return false;
    std::lock_guard lock(m_store->m_lock);
    return m_store->do_key_exists(m_path);
}

bool CSettingsKey::create()
{
    if (!m_valid)
        return false;
    return m_store->run_write([&] { return m_store->do_create_key(m_path); });
}

// A read that failed looks the same here as a missing value; the store's error() tells them apart.
SettingsType CSettingsKey::value_type(std::string_view name) const
{
    if (!m_valid || name.size() > kMaxSettingsValueName)
        return SettingsType::None;
    CSettingsValue value;
    std::lock_guard lock(m_store->m_lock);
    return m_store->do_read_value(m_path, name, value) ? value.type : SettingsType::None;
}

std::string CSettingsKey::get_string(std::string_view name, std::string_view default_value) const
{
    if (!m_valid || name.size() > kMaxSettingsValueName)
        return std::string(default_value);
    CSettingsValue value;
    std::lock_guard lock(m_store->m_lock);
    if (!m_store->do_read_value(m_path, name, value) || value.type != SettingsType::String)
        return std::string(default_value);
    // A member is not moved by a plain return, so std::move spares a copy of the bytes.
    return std::move(value.bytes);
}

std::int32_t CSettingsKey::get_int(std::string_view name, std::int32_t default_value) const
{
    if (!m_valid || name.size() > kMaxSettingsValueName)
        return default_value;
    CSettingsValue value;
    std::lock_guard lock(m_store->m_lock);
    // No conversion takes place: a String holding "5" gives default_value.
    if (!m_store->do_read_value(m_path, name, value) || value.type != SettingsType::Int)
        return default_value;
    return value.number;
}

std::string CSettingsKey::get_binary(std::string_view name, std::string_view default_value) const
{
    if (!m_valid || name.size() > kMaxSettingsValueName)
        return std::string(default_value);
    CSettingsValue value;
    std::lock_guard lock(m_store->m_lock);
    if (!m_store->do_read_value(m_path, name, value) || value.type != SettingsType::Binary)
        return std::string(default_value);
    return std::move(value.bytes);
}

// The common path of the three setters, which differ only in the type and in the field they fill.
bool CSettingsKey::write(std::string_view name, CSettingsValue value)
{
    if (!m_valid || name.size() > kMaxSettingsValueName)
    {
        // Still counts against an open batch: the caller's write did not happen.
        return m_store->run_write([] { return false; });
    }
    return m_store->run_write([&] { return m_store->do_write_value(m_path, name, value); });
}

bool CSettingsKey::set_string(std::string_view name, std::string_view value)
{
    return write(name, {SettingsType::String, 0, std::string(value)});
}

bool CSettingsKey::set_int(std::string_view name, std::int32_t value)
{
    return write(name, {SettingsType::Int, value, {}});
}

bool CSettingsKey::set_binary(std::string_view name, std::string_view bytes)
{
    return write(name, {SettingsType::Binary, 0, std::string(bytes)});
}

bool CSettingsKey::delete_value(std::string_view name)
{
    // This counts as success, so it goes past run_write and leaves an open batch intact.
    if (!m_valid || name.size() > kMaxSettingsValueName)
        return true; // names nothing, so nothing is there
    return m_store->run_write([&] { return m_store->do_delete_value(m_path, name); });
}

std::vector<std::string> CSettingsKey::subkeys() const
{
    if (!m_valid)
        return {};
    std::lock_guard lock(m_store->m_lock);
    return m_store->do_subkeys(m_path);
}

std::vector<CSettingsValueInfo> CSettingsKey::values() const
{
    if (!m_valid)
        return {};
    std::lock_guard lock(m_store->m_lock);
    return m_store->do_values(m_path);
}

// --- CSettingsBatch -------------------------------------------------------------------------

CSettingsBatch::~CSettingsBatch()
{
    // After commit(), rollback() or a move m_store is null, so end() returns at once and this does
    // nothing.
    bool ok = false;
    end(false, ok);
}

bool CSettingsBatch::commit()
{
    bool ok = false;
    end(true, ok);
    return ok;
}

void CSettingsBatch::rollback()
{
    bool ok = false;
    end(false, ok);
}

// Ends the batch once and gives back the lock that begin_batch took. ok is set only when a commit
// is decided, so callers start it as false; a second commit() therefore returns false.
void CSettingsBatch::end(bool commit_writes, bool& ok)
{
    if (!m_store)
        return;
    CSettingsStore* store = m_store;
    m_store = nullptr;
    // Set at any depth. With an outer and an inner batch open, an inner rollback leaves the flag
    // for the outer commit, which then rolls everything back and returns false.
    if (!commit_writes)
        store->m_batch_failed = true;
    if (store->m_batch_depth == 1)
    {
        // Three cases: nothing failed, so commit; something failed in an open transaction, so roll
        // it back; the transaction never began, so there is nothing to close.
        if (!store->m_batch_failed)
            ok = store->do_end_batch(true);
        else if (store->m_batch_begun)
            store->do_end_batch(false);
        store->m_batch_failed = false;
        store->m_batch_begun = false;
    }
    else
    {
        // True for an inner batch means only that nothing has failed so far; the outer commit can
        // still fail.
        ok = !store->m_batch_failed;
    }
    // The depth drops after do_end_batch, which can thus still see in_batch() as true, and before
    // the unlock, since other threads may read it from then on.
    --store->m_batch_depth;
    store->m_lock.unlock();
}

// --- CSettingsStore -------------------------------------------------------------------------

CSettingsKey CSettingsStore::key(std::string_view path)
{
    bool valid = true;
    std::string normalised = normalise_path(path, valid);
    return CSettingsKey(this, std::move(normalised), valid);
}

bool CSettingsStore::delete_key(std::string_view path)
{
    bool valid = true;
    const std::string normalised = normalise_path(path, valid);
    if (!valid)
        return true; // names nothing, so nothing is there
    // Going through run_write makes an attempt on the root fail the open batch too.
    if (normalised.empty())
        return run_write([] { return false; });
    return run_write([&] { return do_delete_key(normalised); });
}

CSettingsBatch CSettingsStore::begin_batch()
{
    // No lock guard, because the lock must outlast this call; the returned batch releases it in
    // end().
    m_lock.lock();
    // The old depth is compared, so only the outermost batch starts a transaction, and in_batch()
    // is already true while do_begin_batch runs.
    if (m_batch_depth++ == 0)
    {
        m_batch_begun = !is_damaged() && do_begin_batch();
        m_batch_failed = !m_batch_begun;
    }
    return CSettingsBatch(this);
}

std::string CSettingsStore::error() const
{
    const std::lock_guard lock(m_error_lock);
    return m_error;
}

bool CSettingsStore::is_damaged() const
{
    const std::lock_guard lock(m_error_lock);
    return m_damaged;
}

// m_error_lock is taken after m_lock and nothing else is locked under it. It is not recursive, so
// is_damaged() or error() must not be called while it is held.
void CSettingsStore::record_failure(std::string_view message, bool damaged)
{
    if (in_batch())
        m_batch_failed = true;
    const std::lock_guard lock(m_error_lock);
    if (m_error.empty())
        m_error = message;
    // Damage stays set once found, even when the message that came with it is dropped for an
    // earlier one.
    m_damaged = m_damaged || damaged;
}

// --- the process's store --------------------------------------------------------------------

std::string default_settings_path()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("VORDA_SETTINGS"); env && *env)
        return env;
    // A relative XDG_CONFIG_HOME is to be ignored: it would name a different file in every
    // folder a program is started in.
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && env[0] == '/')
    {
        std::string config = env;
        // back() has a character to read because the test above found a leading "/". "/cfg" and
        // "/cfg/" both give "/cfg/vorda/settings.db".
        if (config.back() != '/')
            config += '/';
        return config + "vorda/settings.db";
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env && *env)
    {
        home = env;
    }
    else
    {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        // A zero result with a null found means that the user has no entry. pw_dir points into
        // buffer, so it is copied to home before buffer goes away.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    // Keeps the string non-empty for back() below; the path is then "/.config/vorda/settings.db".
    if (home.empty())
        home = "/";
    if (home.back() != '/')
        home += '/';
    return home + ".config/vorda/settings.db";
}

CSettingsStore& settings_store()
{
    // Held while the file is opened, so two threads making the first call cannot both open it.
    std::lock_guard lock(g_store_mutex);
    if (!g_store)
    {
        std::string error;
        g_store = open_sqlite_settings_store(default_settings_path(), error);
        if (!g_store)
            g_store = std::make_unique<CUnavailableSettingsStore>(error);
    }
    return *g_store;
}

std::string settings_store_problem()
{
    // This opens the store when nothing has used it yet.
    const std::string why = settings_store().error();
    if (why.empty())
        return {};
    // Every write of such a store fails, so the file, damaged or another program's, is left as
    // it is and nothing the user sets is taken for kept.
    return "The settings cannot be used: " + why +
           ". The default settings are used, and no change of them is kept.";
}

void set_settings_store_for_testing(std::unique_ptr<CSettingsStore> store)
{
    std::lock_guard lock(g_store_mutex);
    // The old store is destroyed here, and key handles and references to it would be left
    // dangling.
    g_store = std::move(store);
}
