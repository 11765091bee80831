// settings_store.h: the per-user settings store, with the keys and values of the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Key paths. "\" is the only separator; empty segments (a leading, trailing or doubled "\")
// are skipped, so "Sites\" and "Sites" name the same key and "" is the root. Key and value
// names compare without case (ASCII letters only; other bytes, UTF-8 included, compare as
// they are) and keep the spelling they were first written with. As in the registry, a key
// name holds at most kMaxSettingsKeyName bytes and a value name kMaxSettingsValueName: a
// longer one names nothing, so reads give the default and writes fail.

constexpr std::size_t kMaxSettingsKeyName = 255;
constexpr std::size_t kMaxSettingsValueName = 16383;

enum class SettingsType
{
    None = 0, // no such value
    String = 1,
    Int = 2, // a 32-bit number (the registry's DWORD, read back signed)
    Binary = 3,
};

struct CSettingsValueInfo
{
    std::string name; // as first written
    SettingsType type = SettingsType::None;
};

/// One key name from outside text (a site's address, a realm name) that must stay a single
/// segment whatever it holds: every "\" becomes "%5C", and a "%" that would otherwise read as
/// the start of "%5C" or "%25" becomes "%25". Other text, "http://host/a%20b" among it, is kept
/// as it stands, so the key reads like the address. An empty text stays empty, which a path
/// skips: callers must not build a key from an empty outside name.
std::string settings_key_segment(std::string_view text);

/// The outside text back from a key name made by settings_key_segment (subkeys() gives
/// these names): undoes "%5C" and "%25" (either case), keeps everything else.
std::string settings_key_segment_text(std::string_view segment);

/// A stored value as the implementations pass it: number holds an Int, bytes a String or Binary.
struct CSettingsValue
{
    SettingsType type = SettingsType::None;
    std::int32_t number = 0;
    std::string bytes;
};

class CSettingsStore;

/// A handle on one key path; cheap to copy. The key need not exist: reads then give their
/// defaults and writes create it with every missing key above it. A handle holds a pointer to
/// its store, which must outlive it. Every operation is safe from any thread.
class CSettingsKey
{
public:
    /// The path as given, with empty segments dropped.
    const std::string& path() const { return m_path; }
    /// The key below this one; relative_path may hold several segments.
    CSettingsKey subkey(std::string_view relative_path) const;

    bool exists() const;
    /// Creates the key (and those above it) when it is missing; true when it exists afterwards.
    bool create();

    /// SettingsType::None when the value (or the key) is missing.
    SettingsType value_type(std::string_view name) const;
    bool has_value(std::string_view name) const { return value_type(name) != SettingsType::None; }

    // A missing value, and one of another type, gives the default.
    std::string get_string(std::string_view name, std::string_view default_value = {}) const;
    std::int32_t get_int(std::string_view name, std::int32_t default_value) const;
    /// The bytes of a binary value; zero bytes are kept.
    std::string get_binary(std::string_view name, std::string_view default_value = {}) const;

    // Writes replace a value of the same name (its type too) and keep its first spelling and
    // its place in values(). False when nothing was stored; inside a batch a failure makes
    // the whole batch fail.
    bool set_string(std::string_view name, std::string_view value);
    bool set_int(std::string_view name, std::int32_t value);
    bool set_binary(std::string_view name, std::string_view bytes);
    /// True when the value is gone afterwards, a missing one included.
    bool delete_value(std::string_view name);

    /// Names of the subkeys as spelled, ordered by name without case.
    std::vector<std::string> subkeys() const;
    /// Names and types of the values, in the order they were first written.
    std::vector<CSettingsValueInfo> values() const;

private:
    friend class CSettingsStore;
    CSettingsKey(CSettingsStore* store, std::string path, bool valid)
        : m_store(store), m_path(std::move(path)), m_valid(valid)
    {
    }
    bool write(std::string_view name, CSettingsValue value);

    CSettingsStore* m_store;
    std::string m_path; // normalised: segments joined by one "\"
    bool m_valid;       // false when a segment is too long: the key names nothing
};

/// A batch of writes that is stored whole or not at all. Reads inside it see its own writes.
/// While a batch is open its thread holds the store, so other threads' operations wait for it
/// to end: keep it short and never wait on another thread inside it. It must end on the thread
/// that began it. The first operation of a batch on the SQLite store takes the write lock (BEGIN
/// IMMEDIATE), so a read-then-write inside a batch cannot lose another program's update.
class CSettingsBatch
{
public:
    CSettingsBatch(const CSettingsBatch&) = delete;
    CSettingsBatch& operator=(const CSettingsBatch&) = delete;
    CSettingsBatch(CSettingsBatch&& other) noexcept : m_store(other.m_store)
    {
        other.m_store = nullptr;
    }
    CSettingsBatch& operator=(CSettingsBatch&&) = delete;
    /// Rolls back unless commit() ran.
    ~CSettingsBatch();

    /// Stores the batch's writes. False, and nothing stored, when the batch could not begin,
    /// when one of its writes failed, or when the store refused the commit. A batch begun
    /// inside another only joins it: the outer one decides.
    bool commit();
    /// Drops the batch's writes (of the outer batch too, when nested).
    void rollback();

private:
    friend class CSettingsStore;
    explicit CSettingsBatch(CSettingsStore* store) : m_store(store) {}
    void end(bool commit_writes, bool& ok);

    CSettingsStore* m_store;
};

/// The settings store: an abstract tree of keys with named values. Implementations: the SQLite
/// file the programs share, and an in-memory one for tests.
class CSettingsStore
{
public:
    CSettingsStore() = default;
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;
    virtual ~CSettingsStore() = default;

    CSettingsKey key(std::string_view path);
    bool key_exists(std::string_view path) { return key(path).exists(); }
    /// Deletes the key with its values and its whole subtree. True when the key is gone
    /// afterwards (a missing one included); the root cannot be deleted.
    bool delete_key(std::string_view path);
    /// Opens a batch on the calling thread; see CSettingsBatch.
    CSettingsBatch begin_batch();

    /// Why the store does not work as it should, for a program that wants to say so: the reason
    /// the settings file could not be opened (the process's store then runs on defaults), or
    /// the first failed read or damage found since. Empty while all is well. Any thread.
    std::string error() const;
    /// True once the file was found damaged: from then on every write fails, so a damaged file
    /// is never written to.
    bool is_damaged() const;

protected:
    /// For the implementations: reading or writing the file failed, which is not the same as a
    /// value being missing. The operation under way fails, and an open batch with it; damaged
    /// also makes every later write fail. The first message is the one kept. Called with the
    /// store's lock held, as every do_ operation is.
    void record_failure(std::string_view message, bool damaged);

    // The implementations' part. Paths come normalised and valid ("" is the root), names
    // within their limit; the store's lock is held. Reads of missing things give false or
    // empty results; a read that failed also calls record_failure.
    virtual bool do_key_exists(const std::string& path) = 0;
    virtual bool do_create_key(const std::string& path) = 0;
    virtual bool do_delete_key(const std::string& path) = 0;
    virtual bool do_read_value(const std::string& path, std::string_view name,
                               CSettingsValue& out) = 0;
    virtual bool do_write_value(const std::string& path, std::string_view name,
                                const CSettingsValue& value) = 0;
    virtual bool do_delete_value(const std::string& path, std::string_view name) = 0;
    virtual std::vector<std::string> do_subkeys(const std::string& path) = 0;
    virtual std::vector<CSettingsValueInfo> do_values(const std::string& path) = 0;
    // Outermost batch only; a store that runs each write as its own transaction asks
    // in_batch() to tell.
    virtual bool do_begin_batch() = 0;
    virtual bool do_end_batch(bool commit) = 0;

    bool in_batch() const { return m_batch_depth > 0; }

private:
    friend class CSettingsKey;
    friend class CSettingsBatch;
    // Runs one write under the lock and records a failure for the open batch.
    template <typename Write> bool run_write(Write&& write);

    std::recursive_mutex m_lock; // held by an open batch for its whole life
    int m_batch_depth = 0;       // open batches, nested ones counted
    bool m_batch_begun = false;  // the implementation's transaction is open
    bool m_batch_failed = false; // a write or read failed, or an inner batch rolled back

    // Apart from m_lock, which a batch on another thread may hold for long.
    mutable std::mutex m_error_lock;
    std::string m_error;    // guarded by m_error_lock
    bool m_damaged = false; // guarded by m_error_lock
};

/// Opens (creating when missing) the settings file at path: folders created on the way get mode
/// 0700, the file and its -wal and -shm companions 0600 (a mode is set through the opened file,
/// never through a symbolic link: a link at path is used as it is, and must lead to an existing
/// file). WAL journal and a 10 s busy time-out, so the three programs share it. The file is
/// checked before anything is written to it: a damaged one is refused. Null on failure, and
/// then error says why.
std::unique_ptr<CSettingsStore> open_sqlite_settings_store(const std::string& path,
                                                           std::string& error);

/// An empty store that lives in memory; for tests.
std::unique_ptr<CSettingsStore> make_memory_settings_store();

/// The settings file of the user: $VORDA_SETTINGS when set, else vorda/settings.db in
/// $XDG_CONFIG_HOME when that is an absolute path, else ~/.config/vorda/settings.db.
std::string default_settings_path();

/// The process's store, opened at default_settings_path() on first use (safe from any thread).
/// When the file cannot be opened, the store reads every default and fails every write, and
/// its error() says why.
CSettingsStore& settings_store();

/// What a program tells its user at start when the process's store does not work (a file held
/// by another program's lock, a damaged or unreadable one): why, and that the program runs on
/// the default settings and keeps none of them. Empty while the store works.
std::string settings_store_problem();

/// Replaces the process's store (null: open the default path again on next use). Only while no
/// other thread uses the store, and no CSettingsKey of the old one is kept.
void set_settings_store_for_testing(std::unique_ptr<CSettingsStore> store);
