#include "engine/io/ftp_transfer.h"

#include "engine/io/ftp_connection.h"
#include "engine/io/internet_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace
{
constexpr std::size_t kMaxListing = 64 * 1024 * 1024;

// A line break would end the command a path or login is sent in and start another.
bool is_safe_text(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_anonymous(std::string_view user)
{
    return user.empty() || user == "anonymous" || user == "ftp";
}

long whole_seconds(std::int64_t ms)
{
    return static_cast<long>(std::max<std::int64_t>(1, (ms + 999) / 1000));
}

struct CFileCloser
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};
} // namespace

struct CFtpSession::CHandle
{
    CURL* easy = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    // The state of the control connection as the dialogue shows it.
    bool auth_sent = false;
    bool tls = false;
    bool password_in_clear = false;
    bool anonymous = true;
    // The transfer's own data.
    std::FILE* source = nullptr;
    std::string* sink = nullptr;
    std::uint64_t limit = 0;
    bool too_long = false;
    std::uint64_t sum = 0;
    const FtpProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;

    ~CHandle()
    {
        if (easy != nullptr)
            curl_easy_cleanup(easy);
    }

    bool step(std::size_t piece)
    {
        sum += piece;
        if (cancel->load() || (progress != nullptr && *progress && !(*progress)(piece, sum)))
            cancelled = true;
        return !cancelled;
    }

    // Only the verbs of the dialogue are looked at; nothing of it is kept, so the password
    // that goes out in the PASS line stays in libcurl.
    static int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
    {
        auto* h = static_cast<CHandle*>(self);
        const std::string_view line(data, size);
        if (type == CURLINFO_HEADER_OUT)
        {
            if (line.starts_with("AUTH "))
                h->auth_sent = true;
            else if (line.starts_with("PASS ") && !h->tls && !h->anonymous)
                h->password_in_clear = true;
        }
        else if (type == CURLINFO_HEADER_IN)
        {
            if (line.starts_with("220") && !h->auth_sent)
                h->tls = false; // a new connection's greeting
            else if (h->auth_sent && line.size() >= 3 && line[0] >= '2' && line[0] <= '5')
            {
                h->tls = line.starts_with("234");
                h->auth_sent = false;
            }
        }
        return 0;
    }
    static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* self)
    {
        auto* h = static_cast<CHandle*>(self);
        const std::size_t got = std::fread(buffer, 1, size * count, h->source);
        if (got == 0 && std::ferror(h->source) != 0)
            return CURL_READFUNC_ABORT;
        return h->step(got) ? got : CURL_READFUNC_ABORT;
    }
    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* h = static_cast<CHandle*>(self);
        const std::size_t n = size * count;
        if (h->sink == nullptr)
            return n;
        if (h->sink->size() + n > h->limit)
        {
            h->too_long = true;
            return 0;
        }
        h->sink->append(data, n);
        return h->step(n) ? n : 0;
    }
};

CFtpSession::CFtpSession(CFtpLogin login) : m_login(std::move(login)), m_handle(new CHandle)
{
    internet_global_init();
    m_handle->easy = curl_easy_init();
    m_handle->anonymous = is_anonymous(m_login.user_name);
    if (m_handle->anonymous && m_login.user_name.empty())
    {
        m_login.user_name = "anonymous";
        m_login.password = get_anonymous_password();
    }
    // Only the scheme and the host with its port: the folder part is the caller's.
    std::string_view server = m_login.server;
    if (server.size() >= 6 && server.substr(0, 6) == "ftp://")
        server.remove_prefix(6);
    server = server.substr(0, server.find('/'));
    // A login written into the address would travel into every message that names the server;
    // the login fields are the only way the session takes one.
    if (const std::size_t at = server.rfind('@'); at != std::string_view::npos)
        server.remove_prefix(at + 1);
    m_base = "ftp://" + std::string(server);
}

CFtpSession::~CFtpSession() = default;

void CFtpSession::prepare(const std::string& url)
{
    CURL* e = m_handle->easy;
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(e, CURLOPT_USERNAME, m_login.user_name.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, m_login.password.c_str());
    // TLS whenever the server has it; a certificate that does not verify is a failure, not a
    // reason to fall back to plain text.
    curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca_file = get_ca_file();
    if (!ca_file.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_handle->error);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &CHandle::on_debug);
    curl_easy_setopt(e, CURLOPT_DEBUGDATA, m_handle.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CHandle::on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, m_handle.get());
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &CHandle::on_read);
    curl_easy_setopt(e, CURLOPT_READDATA, m_handle.get());
    const CInternetTimeouts timeouts = get_internet_timeouts();
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect_ms));
    curl_easy_setopt(e, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     whole_seconds(std::max(timeouts.receive_ms, timeouts.send_ms)));
    // A transfer that stalls is given up instead of holding the caller.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     whole_seconds(std::max(timeouts.receive_ms, timeouts.send_ms)));
    m_handle->error[0] = '\0';
    m_handle->source = nullptr;
    m_handle->sink = nullptr;
    m_handle->too_long = false;
    m_handle->sum = 0;
    m_handle->progress = nullptr;
    m_handle->cancel = &m_cancel;
    m_handle->cancelled = false;
}

bool CFtpSession::perform(CError& err, const std::string& subject)
{
    const CURLcode code = curl_easy_perform(m_handle->easy);
    m_tls = m_handle->tls;
    m_password_in_clear = m_password_in_clear || m_handle->password_in_clear;
    if (code == CURLE_OK)
    {
        err.reset();
        return true;
    }
    if (m_handle->cancelled || m_cancel.load())
    {
        err.set(CError::kConnectionCancelled, "CFtpSession", "transfer", subject);
        return false;
    }
    const std::string reason = m_handle->error[0] != '\0' ? std::string(m_handle->error)
                                                          : std::string(curl_easy_strerror(code));
    static constexpr struct
    {
        CURLcode library;
        int code;
    } kCodes[] = {
        {CURLE_LOGIN_DENIED, CError::kLoginFailed},
        {CURLE_COULDNT_CONNECT, CError::kCannotConnect},
        {CURLE_COULDNT_RESOLVE_HOST, CError::kHostNotResolved},
        {CURLE_URL_MALFORMAT, CError::kInvalidURL},
        {CURLE_OPERATION_TIMEDOUT, CError::kRequestTimedOut},
        {CURLE_SEND_ERROR, CError::kConnectionReset},
        {CURLE_RECV_ERROR, CError::kConnectionReset},
        {CURLE_GOT_NOTHING, CError::kConnectionReset},
    };
    for (const auto& entry : kCodes)
        if (entry.library == code)
        {
            err.set(entry.code, "CFtpSession", "transfer", subject);
            return false;
        }
    err.set(CError::kInternetError, "CFtpSession", "transfer",
            subject + " - " + (m_handle->too_long ? "the file is too long" : reason));
    return false;
}

bool CFtpSession::connect(CError& err)
{
    if (m_handle->easy == nullptr)
    {
        err.set(CError::kNoInternetHandle, "CFtpSession", "connect", m_base);
        return false;
    }
    if (m_base.size() <= 6 || !is_safe_text(m_base) || !is_safe_text(m_login.user_name) ||
        !is_safe_text(m_login.password))
    {
        err.set(CError::kInvalidURL, "CFtpSession", "connect", m_base);
        return false;
    }
    m_cancel.store(false);
    prepare(m_base + "/");
    curl_easy_setopt(m_handle->easy, CURLOPT_NOBODY, 1L);
    if (!perform(err, m_base))
        return false;
    char* entry = nullptr;
    if (curl_easy_getinfo(m_handle->easy, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK &&
        entry != nullptr && entry[0] == '/')
        m_login_folder = entry;
    return true;
}

bool CFtpSession::upload(const std::string& local_path, const std::string& remote_path, CError& err,
                         const FtpProgress& progress)
{
    if (!is_safe_text(remote_path) || remote_path.empty() || remote_path.back() == '/')
    {
        err.set(CError::kInvalidURL, "CFtpSession", "upload", remote_path);
        return false;
    }
    std::unique_ptr<std::FILE, CFileCloser> file(std::fopen(local_path.c_str(), "rb"));
    if (!file)
    {
        err.set(CError::kFileNotFound, "CFtpSession", "upload", local_path);
        return false;
    }
    const std::string url = ftp_url_for(m_base, remote_path);
    prepare(url);
    CURL* e = m_handle->easy;
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR));
    m_handle->source = file.get();
    m_handle->progress = &progress;
    const bool ok = perform(err, remote_path);
    m_handle->source = nullptr;
    return ok;
}

bool CFtpSession::download(const std::string& remote_path, std::string& bytes, CError& err,
                           const FtpProgress& progress, std::uint64_t max_bytes)
{
    bytes.clear();
    if (!is_safe_text(remote_path) || remote_path.empty() || remote_path.back() == '/')
    {
        err.set(CError::kInvalidURL, "CFtpSession", "download", remote_path);
        return false;
    }
    const std::string url = ftp_url_for(m_base, remote_path);
    prepare(url);
    m_handle->sink = &bytes;
    m_handle->limit = max_bytes;
    m_handle->progress = &progress;
    const bool ok = perform(err, remote_path);
    m_handle->sink = nullptr;
    if (!ok)
        bytes.clear();
    return ok;
}

bool CFtpSession::list(const std::string& remote_folder, std::vector<CFtpEntry>& entries,
                       CError& err)
{
    entries.clear();
    if (!is_safe_text(remote_folder))
    {
        err.set(CError::kInvalidURL, "CFtpSession", "list", remote_folder);
        return false;
    }
    std::string folder = remote_folder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const std::string url = ftp_url_for(m_base, folder);
    prepare(url);
    std::string listing;
    m_handle->sink = &listing;
    m_handle->limit = kMaxListing;
    const FtpProgress none;
    m_handle->progress = &none;
    const bool ok = perform(err, remote_folder);
    m_handle->sink = nullptr;
    if (!ok)
        return false;
    for (auto& [name, kind] : parse_ftp_listing(listing))
        // A name is one step into the folder, whatever the server wrote.
        if (!name.empty() && name.find('/') == std::string::npos && is_safe_text(name))
            entries.push_back({std::move(name), kind == FtpEntryKind::Folder});
    return true;
}
