// ftp_transfer.h: whole-file transfers over one FTP login, for the maintenance operations that
// send a site's files to its server and fetch them back: upload a local file, download a file
// into memory, list a folder. Blocking, one session per thread; libcurl stays behind this file.
#pragma once

#include "core/error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The server and the login. The password lives here only: it is never logged, shown or put
/// into an address or a command line (libcurl is given it as an option).
struct CFtpLogin
{
    std::string server;    // "ftp://host[:port]" (a path after the host, and a login written
                           // before it, are not used here)
    std::string user_name; // empty: "anonymous" with the program's anonymous password
    std::string password;
};

/// One entry of a folder listing.
struct CFtpEntry
{
    std::string name; // a name in the folder: never "", ".", ".." and never holding "/"
    bool folder = false;
};

/// Called after each piece sent or received with the piece's size and the bytes so far;
/// returning false cancels the transfer (it then fails with code 36).
using FtpProgress = std::function<bool(std::size_t piece, std::uint64_t sum)>;

/// One FTP login, kept open between transfers. TLS is asked for on every connection and used
/// whenever the server offers it (the server's certificate and name are verified against the
/// program's certificate authorities, get_ca_file()); a server without it is used in plain.
/// Remote paths beginning with "/" are from the server's root, others from the login folder.
class CFtpSession
{
public:
    explicit CFtpSession(CFtpLogin login);
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    /// Logs in. False with err: 49 the login was refused, 34 no connection, 43 unknown host,
    /// 37 a bad server address, 33 with the reason for the rest (a TLS failure among them).
    bool connect(CError& err);
    /// Sends the local file to the remote path, making missing folders. The file is read as
    /// it is sent; a connection that drops part-way fails it (code 35 or 33).
    bool upload(const std::string& local_path, const std::string& remote_path, CError& err,
                const FtpProgress& progress = {});
    /// Fetches the remote file into bytes (at most max_bytes; a longer file fails).
    bool download(const std::string& remote_path, std::string& bytes, CError& err,
                  const FtpProgress& progress = {}, std::uint64_t max_bytes = 256u << 20);
    /// The entries of a remote folder, folders and files in the listing's order. Names that
    /// could lead anywhere but into the folder ("..", a name holding "/") are left out.
    bool list(const std::string& remote_folder, std::vector<CFtpEntry>& entries, CError& err);
    /// The server's current folder right after the login ("/" when it did not say).
    const std::string& login_folder() const { return m_login_folder; }

    /// True when the control connection of the last login ran over TLS.
    bool tls_used() const { return m_tls; }
    /// True once a password other than the anonymous one went to the server without TLS.
    bool password_sent_in_clear() const { return m_password_in_clear; }
    /// Makes the transfer under way fail at its next piece. Any thread.
    void cancel() { m_cancel.store(true); }

private:
    struct CHandle;
    bool perform(CError& err, const std::string& subject);
    void prepare(const std::string& url);

    CFtpLogin m_login;
    std::string m_base; // "ftp://host[:port]"
    std::unique_ptr<CHandle> m_handle;
    std::string m_login_folder = "/";
    bool m_tls = false;
    bool m_password_in_clear = false;
    std::atomic<bool> m_cancel{false};
};
