/*
 * Moves files between the site and its FTP server: out to local copies for editing, back again
 * once changed, and up in bulk when marked for deployment. A transfer fills a CTransferResult,
 * checks the settings before it opens a connection, and stops at the first failure or cancellation
 * with the files already sent listed in the result. Uploads go through CUploadRun, which keeps one
 * login and a running byte count for a whole call. ExternalEdits ties fetching and saving
 * together: by site path it holds the local copy and the modification time that later changes are
 * measured against.
 */
#include "maintenance/remote_site.h"

#include "maintenance/safe_write.h"
#include "maintenance/site_files.h"
#include "maintenance/site_operations.h"

#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/io/ftp_transfer.h"
#include "engine/read/site_manager.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
/// The file's modification time in nanoseconds; 0 when it is not there.
std::int64_t write_time_of(const std::string& path)
{
    struct stat st
    {
    };
    // Only a regular file has a time here; a folder gives 0 just like a missing path.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

/// The part of the server setting after the host: the starting path, without a trailing "/".
std::string starting_path(const std::string& server)
{
    std::string_view rest = server;
    if (rest.starts_with("ftp://"))
        rest.remove_prefix(6);
    const std::size_t slash = rest.find('/');
    std::string path =
        slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

CFtpLogin login_of(const CFtpTarget& ftp)
{
    return {ftp.server, ftp.user_name, ftp.password};
}

/// One run of uploads on one login, with its totals and its progress.
class CUploadRun
{
public:
    CUploadRun(const CFtpTarget& ftp, CTransferResult& result, const TransferProgress& progress,
               std::uint64_t total)
        : m_session(login_of(ftp)), m_result(result), m_progress(progress), m_total(total)
    {
    }
    ~CUploadRun() { take_flags(); }
    CUploadRun(const CUploadRun&) = delete;
    CUploadRun& operator=(const CUploadRun&) = delete;

    bool connect()
    {
        // The flags are taken before ok is looked at, so a failed login also reports whether the
        // password went out in the clear.
        const bool ok = m_session.connect(m_result.status);
        take_flags();
        if (!ok)
            m_result.message =
                "Could not log in to the FTP server: " + m_result.status.get_message();
        return ok;
    }
    /// False with the result's status set when the user cancelled before the file.
    bool announce(const std::string& site_path)
    {
        // An empty callback counts as consent, and the run goes on.
        if (!m_progress || m_progress(site_path, m_done, m_total))
            return true;
        m_result.status.set(CError::kGeneralError, "UNKNOWN", "UNKNOWN", "UNKNOWN");
        m_result.message = "The transfer was cancelled before " + site_path + ".";
        return false;
    }
    bool send(const std::string& local, const std::string& remote, const std::string& site_path)
    {
        // Adds each piece to the running count and passes the callback's answer on to the session,
        // so the user can also cancel within a file.
        const FtpProgress pieces = [this, &site_path](std::size_t piece, std::uint64_t)
        {
            m_done += piece;
            return !m_progress || m_progress(site_path, m_done, m_total);
        };
        const bool ok = m_session.upload(local, remote, m_result.status, pieces);
        take_flags();
        if (!ok)
        {
            m_result.message = "Could not send " + site_path + ": " + m_result.status.get_message();
            return false;
        }
        // This way an empty file moves the progress on too. Files of 100 and 0 bytes bring the
        // count to 102, which matches a total built with the same + 1.
        ++m_done; // each file counts one byte more than its size
        m_result.done.push_back("Sent " + site_path);
        m_result.pages.push_back(site_path);
        return true;
    }

private:
    // tls_used follows the session's latest state, while a password once sent in the clear stays
    // reported for the rest of the run.
    void take_flags()
    {
        m_result.tls_used = m_session.tls_used();
        m_result.password_sent_in_clear =
            m_result.password_sent_in_clear || m_session.password_sent_in_clear();
    }

    CFtpSession m_session;
    // The result and the callback are held by reference and must outlive the run, whose destructor
    // still writes the flags into the result.
    CTransferResult& m_result;
    const TransferProgress& m_progress;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
};

bool check_ftp_settings(const CFtpTarget& ftp, CTransferResult& result)
{
    // Only the server is required; an empty user name or password passes.
    if (!ftp.server.empty())
        return true;
    result.status.set(CError::kGeneralError, "CPlexariumDoc", "CopyFile", "UNKNOWN");
    result.message = "The site has no FTP settings.";
    return false;
}

bool remote_path_of(const CFtpTarget& ftp, const std::string& site_path,
                    const CSiteManager* manager, std::string& remote, CTransferResult& result)
{
    remote = to_ftp_path(ftp, site_path, manager);
    if (!remote.empty())
        return true;
    result.status.set(CError::kInvalidURL, "CPlexariumDoc", "to_ftp_path", site_path);
    result.message = "The file " + site_path + " has no place on the FTP server.";
    return false;
}

// A leading space marks a folder in the deployment list; its path starts at index 1.
bool is_folder_entry(const std::string& entry)
{
    return !entry.empty() && entry.front() == ' ';
}
} // namespace

std::string to_ftp_path(const CFtpTarget& ftp, const std::string& site_path,
                        const CSiteManager* manager)
{
    // The query is no part of the file's name on the server: "/a.html?x=1" is looked up as
    // "/a.html".
    std::string path = site_path.substr(0, site_path.find('?'));
    if (manager != nullptr)
    {
        // An error of the lookup is not passed on; only a non-empty target replaces the path.
        CError ignored;
        std::string target = manager->redirect_target_of(path, ignored);
        if (!target.empty())
        {
            // A target that begins with "http" gets no server path, which remote_path_of turns
            // into an error. Any other target is made site relative in place and then loses its
            // query as well.
            if (target.starts_with("http"))
                return {};
            make_site_relative(manager->base_url(), target);
            path = target.substr(0, target.find('?'));
        }
    }
    if (!is_site_path(path))
        return {};
    return starting_path(ftp.server) + path;
}

CTransferResult fetch_for_editing(const CFtpTarget& ftp, const std::string& site_path_in,
                                  const std::string& local_folder, ExternalEdits& edits,
                                  const CSiteManager* manager, const TransferProgress& progress)
{
    CTransferResult result;
    // The query is cut first, so the key in edits, the local copy and the messages use one name.
    const std::string site_path = site_path_in.substr(0, site_path_in.find('?'));
    if (!check_ftp_settings(ftp, result))
        return result;
    std::string remote;
    // Both paths are settled before the login, so a file without a place costs no connection.
    const auto copy = path_below(local_folder, site_path, result);
    if (!copy || !remote_path_of(ftp, site_path, manager, remote, result))
        return result;
    CFtpSession session(login_of(ftp));
    std::string bytes;
    const FtpProgress pieces = [&](std::size_t, std::uint64_t sum)
    { return !progress || progress(site_path, sum, 0); };
    // The download goes into memory, and the local copy is written only once it has succeeded; a
    // broken transfer leaves an earlier copy as it was.
    const bool ok =
        session.connect(result.status) && session.download(remote, bytes, result.status, pieces);
    result.tls_used = session.tls_used();
    result.password_sent_in_clear = session.password_sent_in_clear();
    if (!ok)
    {
        result.message = "Could not fetch " + site_path + ": " + result.status.get_message();
        return result;
    }
    std::error_code ec;
    // The error_code form keeps a file system error from throwing; the outcome is judged by the
    // write that follows.
    fs::create_directories(fs::path(*copy).parent_path(), ec);
    if (!replace_file_contents(*copy, bytes, result.status))
    {
        result.message = "The local copy " + *copy + " could not be written.";
        return result;
    }
    // The time is read after the write, so it is that of the fetched version. Taken earlier, an
    // untouched copy would look edited to save_external_changes.
    edits[site_path] = {*copy, write_time_of(*copy)};
    result.local_copy = *copy;
    result.done.push_back("Fetched " + site_path + " into " + *copy);
    return result;
}

CTransferResult save_external_changes(const CFtpTarget& ftp, std::vector<std::string>& paths,
                                      ExternalEdits& edits, const CSiteManager* manager,
                                      const TransferProgress& progress)
{
    CTransferResult result;
    // The caller's own list is trimmed to the paths that have an entry in edits, so edits[path] in
    // the loop below finds an entry and does not create one. An empty list then ends the call as a
    // success without a login.
    std::erase_if(paths, [&](const std::string& p) { return edits.count(p) == 0; });
    if (paths.empty())
        return result;
    std::uint64_t total = 0;
    for (const std::string& path : paths)
        total += (manager != nullptr ? manager->file_size_of(path) : 0) + 1;
    if (!check_ftp_settings(ftp, result))
        return result;
    CUploadRun run(ftp, result, progress, total);
    if (!run.connect())
        return result;
    for (const std::string& path : paths)
    {
        if (!run.announce(path))
            break;
        CExternalEdit& edit = edits[path];
        const std::int64_t now = write_time_of(edit.local_path);
        // Only a strictly later time counts as an edit; an untouched copy still has the time
        // stored at the fetch and is listed as unchanged.
        if (now == 0 || now <= edit.time)
        {
            result.unchanged.push_back(path);
            continue;
        }
        std::string remote;
        if (!remote_path_of(ftp, path, manager, remote, result))
            break;
        edit.time = now;
        if (!run.send(edit.local_path, remote, path))
            break;
    }
    return result;
}

CTransferResult upload_saved_file(const CFtpTarget& ftp, const std::string& site_path,
                                  const std::string& saved_file, ExternalEdits& edits,
                                  const CSiteManager* manager, const TransferProgress& progress)
{
    CTransferResult result;
    // The file is checked before the settings and the login, so a wrong file name is reported
    // first and leaves edits as it was.
    const std::int64_t time = write_time_of(saved_file);
    if (time == 0)
    {
        result.status.set(CError::kFileNotFound, "CPlexariumDoc", "save_external_changes",
                          saved_file);
        result.message = "The file that you specified could not be found.  The changes that you "
                         "made outside of Vorda Plexarium can not be saved to the server.";
        return result;
    }
    std::string remote;
    if (!check_ftp_settings(ftp, result) ||
        !remote_path_of(ftp, site_path, manager, remote, result))
        return result;
    edits[site_path] = {saved_file, time};
    // The total is 0, as in fetch_for_editing, so a callback must not divide by it.
    CUploadRun run(ftp, result, progress, 0);
    if (run.connect() && run.announce(site_path))
        run.send(saved_file, remote, site_path);
    return result;
}

bool mark_approved_for_deployment(CSiteManager& manager, CError& status)
{
    return manager.mark_by_deploy_status(std::string(kStatusApproved), status);
}

std::size_t marked_for_deployment_count(const CSiteManager* manager)
{
    // Without a manager nothing counts as marked.
    if (manager == nullptr)
        return 0;
    std::vector<std::string> marked;
    manager->files_to_deploy(marked, false);
    return marked.size();
}

std::vector<std::string> files_to_deploy(const CSiteManager& manager)
{
    std::vector<std::string> entries;
    // The list can hold folder entries, which deployment_summary leaves out of its totals and
    // deploy_files handles without sending.
    manager.files_to_deploy(entries, true);
    return entries;
}

CDeploymentSummary deployment_summary(const CSiteManager& manager,
                                      const std::vector<std::string>& entries)
{
    CDeploymentSummary summary;
    for (const std::string& entry : entries)
        if (!is_folder_entry(entry))
        {
            ++summary.files;
            // The + 1 mirrors CUploadRun::send, which adds one for each finished file; the two
            // have to change together.
            summary.bytes += manager.file_size_of(entry) + 1;
        }
    return summary;
}

CTransferResult deploy_files(const CSiteContext& site, CSiteManager& manager, const CFtpTarget& ftp,
                             const std::vector<std::string>& entries,
                             const TransferProgress& progress)
{
    CTransferResult result;
    const CDeploymentSummary summary = deployment_summary(manager, entries);
    // A list of folders alone also ends here, before any login.
    if (summary.files == 0)
    {
        result.nothing_to_send = true;
        result.message = "There are no files on the site that are marked for deployment.";
        return result;
    }
    // The context is copied so that the readiness check sees this manager, whatever the caller's
    // context holds.
    CSiteContext ready = site;
    ready.manager = &manager;
    if (!site_ready_for_changes(ready, result) || !check_ftp_settings(ftp, result))
        return result;
    CUploadRun run(ftp, result, progress, summary.bytes);
    if (!run.connect())
        return result;
    for (const std::string& entry : entries)
    {
        if (!run.announce(entry))
            break;
        CError status;
        if (is_folder_entry(entry))
        {
            // A folder is not uploaded; only its record in the manager is updated.
            manager.mark_for_deployment(entry.substr(1), 0, status, true);
            continue;
        }
        std::string remote;
        const auto local = path_below(site.root, entry, result);
        if (!local || !remote_path_of(ftp, entry, &manager, remote, result))
            break;
        if (!run.send(*local, remote, entry))
            break;
        // The records are updated only after the upload has succeeded, so a file at which the run
        // stops keeps its earlier state, as do the entries behind it.
        manager.insert_file(entry, status);
        manager.mark_for_deployment(entry, 0, status, true);
        manager.graph().set_deploy_status(entry, kStatusDeployed, status);
    }
    return result;
}
