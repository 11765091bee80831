// ftp_access.cpp: the FTP operations, over the engine's file layer.
#include "monitor/ftp_access.h"

#include "monitor/event_files.h"
#include "monitor/server_check.h"

#include "core/error.h"
#include "engine/io/vfile.h"
#include "engine/read/site_info.h"
#include "platform/ascii_case.h"

#include <memory>
#include <mutex>

namespace
{
// Held during the whole network operation, so calls on the connection run one after the other.
std::mutex g_lock; // guards the connection
std::unique_ptr<CVFile> g_connection;

// "host[:port]" of a server text: an ftp:// address loses its scheme and path.
std::string host_of(const std::string& server, std::string& path)
{
    std::string host;
    path.clear();
    if (split_address(server, host, path))
        return host;
    // Text that split_address() does not take is cut at its first slash: "host:21/logs/a.log"
    // gives "host:21" and "/logs/a.log". Without a slash the whole text is the host and the path
    // is empty.
    const std::size_t slash = server.find('/');
    path = slash == std::string::npos ? std::string() : server.substr(slash);
    return server.substr(0, slash);
}
} // namespace

void check_ftp_log_file(const CFtpInfo& source, CError& status)
{
    status.reset();
    std::string path;
    const std::string host = host_of(source.server, path);
    // Only the path has its macros expanded; the host is used as written.
    const std::string expanded = expand_name_macros(path);
    // A missing host or path is reported without contacting a server.
    if (host.empty() || expanded.empty() || expanded == "/")
    {
        status.set(CError::kInvalidURL, "", "", expanded);
        return;
    }
    try
    {
        // A file object of its own, so the check leaves the browsing connection and its lock
        // alone.
        CVFile file;
        CError err;
        // The path is not empty here, so its first character can be read; "logs/a.log" gets the
        // slash it lacks.
        const std::string url = "ftp://" + host + (expanded[0] == '/' ? "" : "/") + expanded;
        if (!file.open_ftp(url, false, err, source.username, source.password))
        {
            status = err;
            return;
        }
        // The open has answered the question, so an error while closing does not reach status.
        CError ignored;
        file.close(ignored);
    }
    catch (const CError& err)
    {
        status = err;
    }
}

std::string ftp_connect(const std::string& server, const std::string& user_name,
                        const std::string& password, CError& status)
{
    status.reset();
    std::string path;
    const std::string host = host_of(server, path);
    std::lock_guard<std::mutex> hold(g_lock);
    try
    {
        // A new connect replaces the connection object of an earlier one.
        g_connection = std::make_unique<CVFile>();
        std::string folder = g_connection->connect_ftp_home(host, status, user_name, password);
        // An empty folder means failure. Dropping the object makes the other calls see that
        // nothing is open.
        if (folder.empty())
            g_connection.reset();
        return folder;
    }
    catch (const CError& err)
    {
        status = err;
        g_connection.reset();
        return {};
    }
}

bool ftp_set_folder(const std::string& folder)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_connection && g_connection->set_ftp_directory(folder);
}

bool ftp_list_folder(const std::string& folder, std::vector<CFtpFolderEntry>& list, CError& status)
{
    list.clear();
    status.reset();
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_connection)
        return false;
    std::vector<CVFile::CFtpListEntry> entries;
    try
    {
        if (!g_connection->list_ftp_directory(folder, entries, status))
            return false;
    }
    catch (const CError& err)
    {
        status = err;
        return false;
    }
    // Copied only after the whole listing succeeded, so list stays empty on failure.
    for (const CVFile::CFtpListEntry& e : entries)
        list.push_back({e.name, e.folder, e.link});
    return true;
}

void ftp_disconnect()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // Calling this with nothing open does no harm.
    if (g_connection)
        g_connection->close_connection();
    g_connection.reset();
}
