// The settings store in an SQLite file that the three programs share.
//
// Table keys holds one row per key with its spelled name and its folded full path (unique), so
// a lookup is one indexed query and the keys below "a\b" are the range ["a\b\", "a\b]"). The
// root is the row with id 0 and path "". Table vals holds the values; the row id of a new value
// is above every existing one, so ordering by id gives the creation order.
//
// Every statement binds names as parameters. Each write outside a batch runs in its own
// BEGIN IMMEDIATE transaction, which takes the write lock before the first read, so a
// read-then-write never works on a state another program has already changed.
#include "platform/settings_internal.h"
#include "platform/settings_store.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{

constexpr int kBusyTimeoutMs = 10000;
constexpr int kSchemaVersion = 1;

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    path TEXT NOT NULL UNIQUE);
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, path);
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(0, -1, '', '');
)";

enum Query
{
    kKeyId,
    kInsertKey,
    kReadValue,
    kUpsertValue,
    kDeleteValue,
    kDeleteTreeValues,
    kDeleteTreeKeys,
    kSubkeys,
    kValues,
    kBegin,
    kCommit,
    kRollback,
    kQueryCount
};

const std::array<const char*, kQueryCount> kQueries = {
    "SELECT id FROM keys WHERE path = ?1",
    "INSERT INTO keys(parent, name, path) VALUES(?1, ?2, ?3)",
    "SELECT v.type, v.data FROM vals v JOIN keys k ON v.key = k.id WHERE k.path = ?1 AND "
    "v.fold = ?2",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE fold = ?2 AND key = (SELECT id FROM keys WHERE path = ?1)",
    "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE path = ?1 OR "
    "(path >= ?2 AND path < ?3))",
    "DELETE FROM keys WHERE path = ?1 OR (path >= ?2 AND path < ?3)",
    "SELECT c.name FROM keys c JOIN keys p ON c.parent = p.id WHERE p.path = ?1 ORDER BY c.path",
    "SELECT v.name, v.type FROM vals v JOIN keys k ON v.key = k.id WHERE k.path = ?1 "
    "ORDER BY v.id",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};

// A prepared statement in use: reset and unbound when the scope ends, so the next user finds
// it clean and no read transaction stays open.
class CStatementUse
{
public:
    explicit CStatementUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    CStatementUse(const CStatementUse&) = delete;
    CStatementUse& operator=(const CStatementUse&) = delete;
    ~CStatementUse()
    {
        if (m_stmt)
        {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }

    bool ok() const { return m_stmt != nullptr; }
    bool bind(int index, std::string_view text)
    {
        return sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8) == SQLITE_OK;
    }
    bool bind_blob(int index, std::string_view bytes)
    {
        // A zero-length blob must still be a blob, not NULL: data is NOT NULL.
        return sqlite3_bind_blob64(m_stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool bind(int index, std::int64_t number)
    {
        return sqlite3_bind_int64(m_stmt, index, number) == SQLITE_OK;
    }
    int step() { return sqlite3_step(m_stmt); }
    std::int64_t column_int(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string column_bytes(int column)
    {
        const void* data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        if (!data || size <= 0)
            return {};
        return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }

private:
    sqlite3_stmt* m_stmt;
};

// Makes each missing folder of the file's path with mode 0700.
bool make_folders(const std::string& file, std::string& error)
{
    for (std::size_t cut = file.find('/', 1); cut != std::string::npos;
         cut = file.find('/', cut + 1))
    {
        const std::string folder = file.substr(0, cut);
        if (::mkdir(folder.c_str(), 0700) == 0)
        {
            ::chmod(folder.c_str(), 0700); // the umask may have taken bits the owner needs
            continue;
        }
        if (errno != EEXIST)
        {
            error = "cannot create folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// True when path is a regular file (not a link) of mode 0600 already. Closing a descriptor of
// a file ends every POSIX lock this process holds on it, SQLite's among them, so a file that
// needs nothing is not opened at all.
bool is_private_file(const std::string& path)
{
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & 0777) == 0600;
}

// Sets the mode of an existing regular file through a descriptor opened without following a
// symbolic link, so the mode lands on this file and on nothing a link points to. A link, or
// anything but a regular file, keeps its mode. O_NONBLOCK: a FIFO put there does not hang us.
void tighten(const std::string& path)
{
    if (is_private_file(path))
        return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
}

// Creates the file 0600 before SQLite opens it (SQLite gives its -wal and -shm files the
// database's mode) and tightens an existing one to 0600. A symbolic link at path is used as
// it is (a user may keep the file elsewhere), but only when it leads to an existing file:
// SQLite would otherwise create the target with the umask's mode.
bool prepare_file(const std::string& path, std::string& error)
{
    if (is_private_file(path))
        return true;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        const int cause = errno;
        struct stat target
        {
        };
        if (cause == ELOOP && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode))
            return true;
        error = "cannot open " + path + ": " +
                (cause == ELOOP ? std::string("a symbolic link to no file") : std::strerror(cause));
        return false;
    }
    struct stat info
    {
    };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok)
        error = "cannot open " + path + ": not a regular file";
    else if ((info.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
    return ok;
}

void tighten_companions(const std::string& path)
{
    for (const char* suffix : {"-wal", "-shm"})
        tighten(path + suffix);
}

bool is_damage(int rc)
{
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string damage_message(const std::string& path, const char* detail)
{
    return path + ": the settings file is damaged (" + detail +
           "); it is left as it is and nothing is written to it";
}

class CSqliteSettingsStore final : public CSettingsStore
{
public:
    CSqliteSettingsStore(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
    ~CSqliteSettingsStore() override
    {
        for (sqlite3_stmt* stmt : m_statements)
            sqlite3_finalize(stmt);
        sqlite3_close_v2(m_db);
    }
    CSqliteSettingsStore(const CSqliteSettingsStore&) = delete;
    CSqliteSettingsStore& operator=(const CSqliteSettingsStore&) = delete;

protected:
    bool do_key_exists(const std::string& path) override
    {
        return key_id(settings_fold(path)) >= 0;
    }

    bool do_create_key(const std::string& path) override
    {
        return in_write([&] { return ensure_key(path) >= 0; });
    }

    bool do_delete_key(const std::string& path) override
    {
        return in_write(
            [&]
            {
                const std::string folded = settings_fold(path);
                const std::string low = folded + '\\';
                const std::string high = folded + ']';
                for (const Query query : {kDeleteTreeValues, kDeleteTreeKeys})
                {
                    CStatementUse use(statement(query));
                    if (!use.ok() || !use.bind(1, folded) || !use.bind(2, low) ||
                        !use.bind(3, high) || write_step(use) != SQLITE_DONE)
                        return false;
                }
                return true;
            });
    }

    bool do_read_value(const std::string& path, std::string_view name, CSettingsValue& out) override
    {
        CStatementUse use(statement(kReadValue));
        if (!bound(use.ok() && use.bind(1, settings_fold(path)) &&
                   use.bind(2, settings_fold(name))) ||
            read_step(use) != SQLITE_ROW)
            return false;
        switch (use.column_int(0))
        {
        case static_cast<int>(SettingsType::String):
            out.type = SettingsType::String;
            out.bytes = use.column_bytes(1);
            return true;
        case static_cast<int>(SettingsType::Binary):
            out.type = SettingsType::Binary;
            out.bytes = use.column_bytes(1);
            return true;
        case static_cast<int>(SettingsType::Int):
            // Stored as a 64-bit integer; keep the low 32 bits as the registry's DWORD would.
            out.type = SettingsType::Int;
            out.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(use.column_int(1)));
            return true;
        default:
            return false; // a type this program does not know: treat as missing
        }
    }

    bool do_write_value(const std::string& path, std::string_view name,
                        const CSettingsValue& value) override
    {
        return in_write(
            [&]
            {
                const std::int64_t id = ensure_key(path);
                if (id < 0)
                    return false;
                CStatementUse use(statement(kUpsertValue));
                if (!use.ok() || !use.bind(1, id) || !use.bind(2, name) ||
                    !use.bind(3, settings_fold(name)) ||
                    !use.bind(4, static_cast<std::int64_t>(value.type)))
                    return false;
                const bool bound = value.type == SettingsType::Int
                                       ? use.bind(5, static_cast<std::int64_t>(value.number))
                                       : use.bind_blob(5, value.bytes);
                return bound && write_step(use) == SQLITE_DONE;
            });
    }

    bool do_delete_value(const std::string& path, std::string_view name) override
    {
        return in_write(
            [&]
            {
                CStatementUse use(statement(kDeleteValue));
                return use.ok() && use.bind(1, settings_fold(path)) &&
                       use.bind(2, settings_fold(name)) && write_step(use) == SQLITE_DONE;
            });
    }

    std::vector<std::string> do_subkeys(const std::string& path) override
    {
        std::vector<std::string> names;
        CStatementUse use(statement(kSubkeys));
        if (!bound(use.ok() && use.bind(1, settings_fold(path))))
            return names;
        while (read_step(use) == SQLITE_ROW)
            names.push_back(use.column_bytes(0));
        return names;
    }

    std::vector<CSettingsValueInfo> do_values(const std::string& path) override
    {
        std::vector<CSettingsValueInfo> infos;
        CStatementUse use(statement(kValues));
        if (!bound(use.ok() && use.bind(1, settings_fold(path))))
            return infos;
        while (read_step(use) == SQLITE_ROW)
        {
            const std::int64_t type = use.column_int(1);
            if (type < 1 || type > 3)
                continue;
            infos.push_back({use.column_bytes(0), static_cast<SettingsType>(type)});
        }
        return infos;
    }

    bool do_begin_batch() override { return run(kBegin); }

    bool do_end_batch(bool commit) override
    {
        if (commit && run(kCommit))
            return true;
        run(kRollback);
        return false;
    }

private:
    sqlite3_stmt* statement(Query query)
    {
        sqlite3_stmt*& stmt = m_statements[query];
        if (!stmt && sqlite3_prepare_v3(m_db, kQueries[query], -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                        nullptr) != SQLITE_OK)
            stmt = nullptr;
        return stmt;
    }

    bool run(Query query)
    {
        CStatementUse use(statement(query));
        return use.ok() && write_step(use) == SQLITE_DONE;
    }

    // A read's step: anything but a row or the end is a failure of the file, which the caller
    // must not take for a missing value.
    int read_step(CStatementUse& use)
    {
        const int rc = use.step();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            record_failure(failure_message(rc), is_damage(rc));
        return rc;
    }

    // A write's step: its failure is the caller's false; damage also stops every later write.
    int write_step(CStatementUse& use)
    {
        const int rc = use.step();
        if (is_damage(rc))
            record_failure(failure_message(rc), true);
        return rc;
    }

    // A read whose statement could not be prepared or bound failed too.
    bool bound(bool ok)
    {
        if (!ok)
        {
            const int rc = sqlite3_errcode(m_db);
            record_failure(failure_message(rc), is_damage(rc));
        }
        return ok;
    }

    std::string failure_message(int rc) const
    {
        if (is_damage(rc))
            return damage_message(m_path, sqlite3_errmsg(m_db));
        return m_path + ": reading the settings file failed (" + sqlite3_errmsg(m_db) + ")";
    }

    // Runs a write in its own transaction unless a batch holds one.
    template <typename Write> bool in_write(Write&& write)
    {
        if (in_batch())
            return write();
        if (!run(kBegin))
            return false;
        if (write() && run(kCommit))
            return true;
        run(kRollback);
        return false;
    }

    std::int64_t key_id(const std::string& folded_path)
    {
        CStatementUse use(statement(kKeyId));
        if (!bound(use.ok() && use.bind(1, folded_path)) || read_step(use) != SQLITE_ROW)
            return -1;
        return use.column_int(0);
    }

    // The id of the key at path, created with the keys above it when missing; -1 on failure.
    // Inside a write transaction.
    std::int64_t ensure_key(const std::string& path)
    {
        const std::string folded = settings_fold(path);
        std::int64_t id = key_id(folded);
        if (id >= 0)
            return id;
        id = 0; // the root
        std::size_t end = 0;
        while (end < path.size())
        {
            end = path.find('\\', end + 1);
            if (end == std::string::npos)
                end = path.size();
            const std::string prefix = folded.substr(0, end);
            const std::int64_t existing = key_id(prefix);
            if (existing >= 0)
            {
                id = existing;
                continue;
            }
            CStatementUse use(statement(kInsertKey));
            if (!use.ok() || !use.bind(1, id) ||
                !use.bind(2, settings_leaf_name(std::string_view(path).substr(0, end))) ||
                !use.bind(3, prefix) || write_step(use) != SQLITE_DONE)
                return -1;
            id = sqlite3_last_insert_rowid(m_db);
        }
        return id;
    }

    sqlite3* m_db;
    std::string m_path; // for messages
    std::array<sqlite3_stmt*, kQueryCount> m_statements{};
};

bool exec(sqlite3* db, const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The file's own check, before anything is written to it: a damaged page would otherwise read
// as missing values while writes went on around it. Cheap for a file of settings.
bool check_database(sqlite3* db, const std::string& path, std::string& error)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK)
    {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            verdict = text ? reinterpret_cast<const char*>(text) : "";
        }
    }
    if (rc != SQLITE_ROW)
        verdict = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW && verdict == "ok")
        return true;
    if (rc == SQLITE_ROW || is_damage(rc))
        error = damage_message(path, verdict.c_str());
    else
        error = path + ": " + verdict;
    return false;
}

// Checks the file, sets up the journal and the tables; a file of a newer layout is refused.
bool prepare_database(sqlite3* db, const std::string& path, std::string& error)
{
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (!check_database(db, path, error))
        return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) != SQLITE_OK)
    {
        error = sqlite3_errmsg(db);
        return false;
    }
    const int rc = sqlite3_step(stmt);
    const unsigned char* mode = rc == SQLITE_ROW ? sqlite3_column_text(stmt, 0) : nullptr;
    const bool wal = mode && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    if (!wal)
        error =
            rc == SQLITE_ROW ? "the settings file cannot use a WAL journal" : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    if (!wal)
        return false;
    if (!exec(db, "PRAGMA synchronous=NORMAL", error) || !exec(db, "BEGIN IMMEDIATE", error))
        return false;

    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    bool ok = true;
    if (version < 0)
    {
        error = sqlite3_errmsg(db);
        ok = false;
    }
    else if (version > kSchemaVersion)
    {
        error = "the settings file was written by a newer version";
        ok = false;
    }
    ok = ok && exec(db, kSchema, error) &&
         (version == kSchemaVersion ||
          exec(db, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), error)) &&
         exec(db, "COMMIT", error);
    if (!ok)
    {
        std::string ignored;
        exec(db, "ROLLBACK", ignored);
    }
    return ok;
}

} // namespace

std::unique_ptr<CSettingsStore> open_sqlite_settings_store(const std::string& path,
                                                           std::string& error)
{
    if (path.empty())
    {
        error = "no settings file named";
        return nullptr;
    }
    if (!make_folders(path, error) || !prepare_file(path, error))
        return nullptr;
    // Before SQLite holds its locks on them: closing a descriptor of a file ends every POSIX lock
    // that this process holds on it, and another program would then take the -shm for unused
    // and truncate it under our mapping. New companions get the database's mode from SQLite.
    tighten_companions(path);
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (!prepare_database(db, path, error))
    {
        if (error.rfind(path, 0) != 0)
            error = path + ": " + error;
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::make_unique<CSqliteSettingsStore>(db, path);
}
