// CVFile over FTP: files opened by URL on a connection of their own, series of transfers on one
// logged-in connection (with missing folders created for uploads), folder listings and the
// login folder. Every transfer uses the image type. Each reader owns its FTP connection; none
// goes into the HTTP connection cache.
#include "engine/io/ftp_connection.h"
#include "engine/io/vfile.h"

#include "core/url.h"

#include <new>

namespace
{
// Cuts only the string that connect_ftp_home returns; m_ftp_folder keeps the login folder at full
// length.
constexpr std::size_t kMaxHomeFolder = 260;
constexpr std::size_t kMaxLinkTarget = 4096;
// A listing longer than this is not a folder listing.
constexpr std::size_t kMaxListing = std::size_t{64} * 1024 * 1024;

// A line break in a path would end the command it is sent in and start another.
bool is_safe_path(std::string_view path)
{
    // The explicit length of 3 keeps the NUL in the set. Built from the literal alone, the view
    // would end before it and only look for CR and LF.
    return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The folder in a "257" reply: the text between the first pair of quotes, doubled quotes
// standing for one.
std::string folder_of_reply(std::string_view reply)
{
    // The reply 257 "/a""b" is current gives /a"b: the doubled quote adds one quote and skips its
    // twin, and the next single quote ends the scan. Without an opening quote the result is empty;
    // without a closing one it runs to the end of the reply.
    const std::size_t open = reply.find('"');
    if (open == std::string_view::npos)
        return {};
    std::string folder;
    for (std::size_t i = open + 1; i < reply.size(); ++i)
    {
        if (reply[i] == '"')
        {
            if (i + 1 < reply.size() && reply[i + 1] == '"')
            {
                folder += '"';
                ++i;
                continue;
            }
            break;
        }
        folder += reply[i];
    }
    return folder;
}

} // namespace

// An absolute path comes back unchanged. Anything else is joined to the login folder that
// connect_ftp recorded, or to the root when there is no connection or no recorded folder. The
// result always starts with a slash, so it is never empty.
std::string CVFile::absolute_ftp_path(const std::string& path) const
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::string folder = m_ftp ? m_ftp->entry_folder : std::string();
    if (folder.empty())
        folder = "/";
    std::string joined;
    join_path(folder, path, joined);
    if (joined.empty() || joined.front() != '/')
        joined.insert(0, "/");
    return joined;
}

// Builds the connection object and puts it in m_ftp; nothing is sent to the server until a command
// or transfer runs on it. A failure returns before the swap, so the previous connection then stays
// in place. On success path holds the URL's path with forward slashes.
bool CVFile::open_ftp_connection(const std::string& url, const std::string& user_name,
                                 const std::string& password, bool by_url, std::string& path,
                                 CError& err)
{
    std::string host;
    std::string scheme;
    CError split_err;
    const int mode = user_agent_index() == 1 ? 1 : 0;
    if (!crack_URL(url, host, path, scheme, split_err, mode))
    {
        err = split_err;
        return false;
    }
    // The user name and password are checked like the path because FTP sends them in command lines
    // of their own, USER and PASS.
    if (host.empty() || !is_safe_path(path) || !is_safe_path(user_name) || !is_safe_path(password))
    {
        err.set(CError::kInvalidURL, "CVFile", "open.InternetConnect", url);
        return false;
    }
    for (char& c : path)
        if (c == '\\')
            c = '/';
    std::unique_ptr<CFtpConnection> connection(new (std::nothrow) CFtpConnection());
    if (!connection || !connection->request.valid())
    {
        err.set(CError::kNoInternetHandle, "CVFile", "open.InternetConnect", url);
        return false;
    }
    connection->base_url = "ftp://" + host;
    connection->user_name = user_name;
    connection->password = password;
    connection->by_url = by_url;
    std::unique_ptr<CFtpConnection> previous;
    {
        std::lock_guard lock(m_lock);
        // m_request can point into the connection being replaced. It is closed while that object
        // still exists, before the move hands the object over to be destroyed.
        if (m_ftp && m_request == &m_ftp->request)
        {
            CError ignored;
            close_request_locked(ignored, true);
        }
        previous = std::move(m_ftp);
        m_ftp = std::move(connection);
    }
    return true; // the previous connection closes here, without the lock
}

// Runs one command as a transfer without a body on the server's root; an empty command just
// connects and logs in. Returns true only when the transfer finished, was not cancelled and the
// command was accepted. err and reply may be null, and reply is written only on success. err is
// not reset on success, so callers do that themselves.
bool CVFile::ftp_command(CFtpConnection& ftp, const std::string& command, CError* err,
                         std::string* reply)
{
    CNetworkRequest& request = ftp.request;
    ftp.prepare(ftp.base_url + "/");
    curl_easy_setopt(request.easy(), CURLOPT_NOBODY, 1L);
    if (!command.empty())
    {
        // "*" lets curl go on when the server refuses the command: a refused CWD is an answer
        // here, and curl would otherwise drop the connection over it.
        curl_slist* commands = curl_slist_append(nullptr, ("*" + command).c_str());
        if (commands == nullptr)
        {
            if (err != nullptr)
                err->set(CError::kNoInternetHandle, "CVFile", "open.InternetConnect", m_path);
            return false;
        }
        request.set_quote(commands);
    }
    start_request(request, NetworkGoal::Done);
    bool ok = request.result() == CURLE_OK && !request.cancelled();
    const std::string& last = request.last_response();
    // Since curl carries on after a refused command, CURLE_OK does not mean it was accepted; the
    // first digit of the reply decides. A 250 passes, a 550 is a refusal, and so is an empty
    // reply. With no command sent, the reply is not looked at.
    const bool refused =
        ok && !command.empty() && (last.empty() || (last[0] != '2' && last[0] != '3'));
    if (!ok && err != nullptr)
        report_internet_error(request, *err, "open.InternetConnect");
    if (refused && err != nullptr)
        err->set(CError::kInternetError, "CVFile", "open.FtpOpenRequest", m_path + " - " + last);
    if (ok && !refused && reply != nullptr)
        *reply = last;
    set_active_request(nullptr);
    return ok && !refused;
}

// Returns once the transfer has been opened, not when it is complete, leaving the request open for
// the reads or writes that follow. With size_flag a separate request without a body asks for the
// size first.
bool CVFile::ftp_transfer(CFtpConnection& ftp, const std::string& path, bool write, bool size_flag,
                          CError& err)
{
    CNetworkRequest& request = ftp.request;
    const std::string url = ftp.url_for(path);
    if (size_flag)
    {
        // Zero means the size is not known. A failed query, or curl's -1 for no size, leaves it at
        // zero and the transfer still goes ahead.
        m_content_length = 0;
        ftp.prepare(url);
        curl_easy_setopt(request.easy(), CURLOPT_NOBODY, 1L);
        start_request(request, NetworkGoal::Done);
        curl_off_t size = -1;
        if (request.result() == CURLE_OK &&
            curl_easy_getinfo(request.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) ==
                CURLE_OK &&
            size > 0)
            m_content_length = static_cast<std::int64_t>(size);
        set_active_request(nullptr);
        if (cancel_flag() != 0)
        {
            report_cancelled(err, "open.FtpOpenRequest", m_path);
            return false;
        }
    }
    // The size query ran on this same request, so it is prepared afresh before the real transfer.
    ftp.prepare(url);
    if (write)
        curl_easy_setopt(request.easy(), CURLOPT_UPLOAD, 1L);
    m_uploading = write;
    // A transfer can be over by the time start_request returns, giving false although nothing
    // failed. One that is done with CURLE_OK therefore counts as opened.
    const bool opened = start_request(request, NetworkGoal::Answer) ||
                        (request.is_done() && request.result() == CURLE_OK);
    if (!opened || request.cancelled())
    {
        // The error is read from the request before the request is closed below.
        report_internet_error(request, err, "open.FtpOpenRequest");
        std::lock_guard lock(m_lock);
        CError ignored;
        close_request_locked(ignored, true);
        return false;
    }
    err.reset();
    return true;
}

bool CVFile::open_ftp(const std::string& url, bool write, CError& err, const std::string& user_name,
                      const std::string& password, bool size_flag, bool file_flag)
{
    start_deadline(get_internet_timeouts().page_deadline_ms);
    return open_ftp_impl(url, write, err, user_name, password, size_flag, file_flag, true);
}

// Sets no deadline itself: the callers start one, and it covers the size query, the transfer or
// the folder check together. A path with a file name, or any path when file_flag is set, opens a
// transfer. Otherwise success only means that the server let the client enter the folder, and
// write and size_flag have no effect.
bool CVFile::open_ftp_impl(const std::string& url, bool write, CError& err,
                           const std::string& user_name, const std::string& password,
                           bool size_flag, bool file_flag, bool clear_cancel)
{
    close_for_network_open();
    m_ftp_folder.clear();
    m_path = url;
    if (clear_cancel)
        forget_reported_cancel();
    if (!open_internet_access())
    {
        err.set(CError::kNoInternetHandle, "CVFile", "open.InternetOpen", url);
        return false;
    }
    std::string path;
    if (!open_ftp_connection(url, user_name, password, true, path, err))
        return false;
    // Nothing has been sent yet, so a cancel seen here saves the login.
    if (cancel_flag() != 0)
    {
        report_cancelled(err, "open.InternetConnect", url);
        return false;
    }
    if (has_file_name(path) || file_flag)
        return ftp_transfer(*m_ftp, path, write, size_flag, err);
    if (path.empty())
        path = "/";
    if (!ftp_command(*m_ftp, "CWD " + path, &err))
        return false;
    err.reset();
    return true;
}

bool CVFile::open_ftp_anonymous(const std::string& url, CError& err)
{
    // The open that checks an FTP link.
    start_deadline(get_internet_timeouts().check_deadline_ms);
    return open_ftp_impl(url, false, err, "anonymous", get_anonymous_password(), false, false,
                         true);
}

// Opens the URL and reads the first buffer at once, so that an error in the first data reaches err
// here instead of surfacing at a later read. Uploads, and folder URLs that leave no open request,
// skip the read.
bool CVFile::open_ftp_and_read(const std::string& url, bool write, CError& err,
                               const std::string& user_name, const std::string& password,
                               bool size_flag, bool file_flag)
{
    const bool ok = open_ftp(url, write, err, user_name, password, size_flag, file_flag);
    m_ftp_folder.clear();
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0;
    if (ok && err.ok() && !write && m_request != nullptr)
    {
        fill(kBufferSize);
        if (m_buffer_status.failed())
            err = m_buffer_status;
    }
    return ok && err.ok();
}

// Logs in and keeps the connection for open_remote_file, list_ftp_directory and the folder calls.
// The login folder is stored twice: make_ftp_folders reads m_ftp_folder, absolute_ftp_path reads
// entry_folder. The path part of server_url is checked but not entered.
bool CVFile::connect_ftp(const std::string& server_url, CError& err, const std::string& user_name,
                         const std::string& password)
{
    start_deadline(get_internet_timeouts().page_deadline_ms);
    close_for_network_open();
    m_ftp_folder.clear();
    m_path.clear();
    forget_reported_cancel();
    if (!open_internet_access())
    {
        err.set(CError::kNoInternetHandle, "CVFile", "open.InternetOpen", server_url);
        return false;
    }
    std::string path;
    if (!open_ftp_connection(server_url, user_name, password, false, path, err))
        return false;
    // The empty command forces the login. It has to come first, because curl learns the entry path
    // only while logging in.
    if (!ftp_command(*m_ftp, std::string(), &err))
        return false;
    if (cancel_flag() != 0)
    {
        report_cancelled(err, "open.InternetConnect", server_url);
        return false;
    }
    // The string belongs to the curl handle, so it is copied into m_ftp_folder and not freed. It
    // stays null when the server gave no folder.
    char* entry = nullptr;
    if (curl_easy_getinfo(m_ftp->request.easy(), CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK &&
        entry != nullptr)
        m_ftp_folder = entry;
    for (char& c : m_ftp_folder)
        if (c == '\\')
            c = '/';
    m_ftp->entry_folder = m_ftp_folder;
    err.reset();
    return true;
}

// Opens one file on the connection already held in m_ftp. An ftp: URL is accepted too, but only
// its path is used: the host in it does not cause a new connection. An upload that fails is tried
// once more after its folders have been made.
bool CVFile::open_remote_file(const std::string& remote_path, bool write, CError& err,
                              bool size_flag)
{
    {
        CError ignored;
        // Finishes the earlier transfer before the new deadline starts and before m_lock is taken;
        // the calls ending in _locked below need that lock held.
        finish_request(ignored);
        start_deadline(get_internet_timeouts().page_deadline_ms);
        std::lock_guard lock(m_lock);
        close_handles_locked(ignored, true);
        forget_reported_cancel_locked();
    }
    m_end = false;
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0; // the content sums count from the new file's first byte
    m_buffer_status.reset();
    m_path = remote_path;
    if (!m_ftp)
    {
        err.set(CError::kInternetError, "CVFile", "open.FtpOpenRequest", remote_path);
        return false;
    }
    std::string path = remote_path;
    if (starts_with_no_case(remote_path, "ftp:"))
    {
        std::string host;
        std::string scheme;
        CError split_err;
        if (!crack_URL(remote_path, host, path, scheme, split_err, user_agent_index() == 1 ? 1 : 0))
        {
            err = split_err;
            return false;
        }
    }
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Checked after the URL has been split, so the test covers the path that is really sent.
    if (!is_safe_path(path))
    {
        err.set(CError::kInvalidURL, "CVFile", "open.FtpOpenRequest", remote_path);
        return false;
    }
    path = absolute_ftp_path(path);
    if (ftp_transfer(*m_ftp, path, write, size_flag, err))
        return true;
    // Missing folders can be made only for an upload, so a failed read ends here, as does a
    // cancelled upload.
    if (!write || cancel_flag() != 0)
        return false;
    // The folders may be missing: make them and try once more.
    const CError first = err;
    if (make_ftp_folders(path))
    {
        CError second;
        if (ftp_transfer(*m_ftp, path, write, false, second))
        {
            err.reset();
            return true;
        }
    }
    // Whether making the folders or the second attempt failed, the caller gets the error of the
    // first attempt.
    err = first;
    return false;
}

// Only parts followed by a slash are made: "/a/b/" makes a and b, while "/a/b" makes a and takes b
// for a file name.
bool CVFile::create_ftp_path(const std::string& remote_path)
{
    start_deadline(get_internet_timeouts().page_deadline_ms);
    return make_ftp_folders(remote_path);
}

// Goes down the path one folder at a time and gives up at the first that can be neither entered
// nor made; folders made before that stay on the server. It runs under the caller's deadline.
bool CVFile::make_ftp_folders(const std::string& remote_path)
{
    // Checked here whatever the caller checked: each folder goes to the server in a command.
    if (!m_ftp || !is_safe_path(remote_path))
        return false;
    std::string rest = remote_path;
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    // With login folder "/home/u", the path "/home/u/x/y.txt" leaves "/x/y.txt" to walk, so the
    // first command is for "/home/u/x" and the login folder itself is never tested. "/pub/x/y.txt"
    // clears current and tries "/pub", then "/pub/x". A relative path is walked from the login
    // folder.
    std::string current = m_ftp_folder;
    // Only a path inside the login folder is taken relative to it; the prefix is checked at a
    // folder boundary before anything is cut. Another absolute path is made from the root.
    if (!current.empty() && has_path_prefix(rest, current))
        rest.erase(0, current.size());
    else if (!rest.empty() && rest.front() == '/')
        current.clear();
    if (!rest.empty() && rest.front() == '/')
    {
        current += '/';
        rest.erase(0, 1);
    }
    std::size_t slash;
    while ((slash = rest.find('/')) != std::string::npos)
    {
        const std::string part = rest.substr(0, slash);
        rest.erase(0, slash + 1);
        // Doubled slashes give empty parts, which name no folder.
        if (part.empty())
            continue;
        join_path(current, part, current);
        // CWD goes first because MKD is refused for a folder that already exists. A refusal is an
        // expected answer here, so no error is collected.
        if (!ftp_command(*m_ftp, "CWD " + current, nullptr) &&
            !ftp_command(*m_ftp, "MKD " + current, nullptr))
            return false;
    }
    return true;
}

// Does nothing without a connection. Otherwise the connection moves into a local declared outside
// the locked block, so it is destroyed after m_lock is released.
void CVFile::close_connection()
{
    std::unique_ptr<CFtpConnection> closing;
    {
        std::lock_guard lock(m_lock);
        if (!m_ftp)
            return;
        if (m_request == &m_ftp->request)
        {
            CError ignored;
            close_request_locked(ignored, true);
        }
        closing = std::move(m_ftp);
    }
}

// Returns an empty string on failure, but also when the server names no login folder; err tells
// the two apart. The connection stays open for further calls.
std::string CVFile::connect_ftp_home(const std::string& host, CError& err,
                                     const std::string& user_name, const std::string& password)
{
    if (!connect_ftp("ftp://" + host + "/", err, user_name, password))
        return {};
    return m_ftp_folder.substr(0, kMaxHomeFolder);
}

// True only if the server accepts the folder, which is sent as given, without passing through
// absolute_ftp_path.
bool CVFile::set_ftp_directory(const std::string& folder)
{
    if (!m_ftp || !is_safe_path(folder))
        return false;
    start_deadline(get_internet_timeouts().check_deadline_ms);
    return ftp_command(*m_ftp, "CWD " + folder, nullptr);
}

// Fills list with folders and links that can be entered, then with files and the other links, each
// group in the server's order. The list stays empty on failure. Links are tried only after the
// listing has been read, as they use the same connection.
bool CVFile::list_ftp_directory(const std::string& folder, std::vector<CFtpListEntry>& list,
                                CError& err)
{
    list.clear();
    if (!m_ftp)
    {
        err.set(CError::kInternetError, "CVFile", "list_ftp_directory", folder);
        return false;
    }
    if (!is_safe_path(folder))
    {
        err.set(CError::kInvalidURL, "CVFile", "list_ftp_directory", folder);
        return false;
    }
    std::string path = absolute_ftp_path(folder);
    // The trailing slash makes curl list the folder; without it, curl would try to fetch a file of
    // that name.
    if (path.back() != '/')
        path += '/';
    start_deadline(get_internet_timeouts().page_deadline_ms);

    CNetworkRequest& request = m_ftp->request;
    m_ftp->prepare(m_ftp->url_for(path));
    std::string listing;
    char piece[8192];
    bool too_long = false;
    if (start_request(request, NetworkGoal::Data))
    {
        for (;;)
        {
            // Data already received is drained before pump waits for more. The loop ends when
            // nothing is buffered and pump reports no more to come.
            const std::size_t got = request.take(piece, sizeof piece);
            if (got > 0)
            {
                // Tested before appending, so the text held never grows past kMaxListing.
                if (listing.size() + got > kMaxListing)
                {
                    too_long = true;
                    request.abort();
                    break;
                }
                listing.append(piece, got);
                continue;
            }
            if (!request.pump(NetworkGoal::Data))
                break;
        }
    }
    set_active_request(nullptr);
    // m_path names the folder only while errors are reported, and is put back on each way out.
    const std::string saved_path = m_path;
    m_path = folder;
    // Comes before the general check because the transfer was aborted here, and that check could
    // replace the specific message with a general one.
    if (too_long)
    {
        err.set(CError::kInternetError, "CVFile", "list_ftp_directory",
                folder + " - the listing is too long");
        m_path = saved_path;
        return false;
    }
    if (request.result() != CURLE_OK || request.cancelled())
    {
        report_internet_error(request, err, "list_ftp_directory");
        m_path = saved_path;
        return false;
    }
    m_path = saved_path;

    // Files wait here so that they can follow all the folders.
    std::vector<CFtpListEntry> files;
    for (const auto& [name, kind] : parse_ftp_listing(listing))
    {
        if (kind == FtpEntryKind::Folder)
        {
            list.push_back({name, 1, 0});
            continue;
        }
        if (kind == FtpEntryKind::File)
        {
            files.push_back({name, 0, 0});
            continue;
        }
        // A link: a folder when the server lets the client enter it.
        std::string joined;
        join_path(path, name, joined);
        std::string reply;
        // Entering the link and then asking for the current folder gives its target. A link "pub"
        // answered with 257 "/srv/pub" is listed as "pub -> /srv/pub" among the folders; if either
        // command fails, it becomes "pub -> " among the files.
        if (is_safe_path(joined) && ftp_command(*m_ftp, "CWD " + joined, nullptr) &&
            ftp_command(*m_ftp, "PWD", nullptr, &reply))
        {
            const std::string target = folder_of_reply(reply).substr(0, kMaxLinkTarget);
            list.push_back({std::string(name).append(" -> ").append(target), 1, 1});
        }
        else
        {
            files.push_back({name + " -> ", 0, 1});
        }
    }
    list.insert(list.end(), files.begin(), files.end());
    err.reset();
    return true;
}
