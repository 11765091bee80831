// The network half of CVFile that HTTP and FTP share: the request that pulls an answer through a
// bounded buffer over libcurl's pushes, the buffer fill and the upload over it, closing and
// cancelling, and the translation of libcurl's failures into status codes.
#include "engine/io/network_request.h"
#include "engine/io/vfile.h"

#include "engine/bus/events.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

// Leftovers of an answer up to this size are read to the end when the request closes, so its
// connection can serve the next request instead of being torn down.
constexpr std::int64_t kDrainLimit = 16 * 1024;

constexpr std::size_t kUploadPiece = 4096;

bool is_ftp_reply_error(CURLcode code)
{
    switch (code)
    {
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_FTP_BAD_FILE_LIST:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
        return true;
    default:
        return false;
    }
}

// The failure as the listings name it where there is no HTTP status. TLS failures have no status
// code of their own (they are Internet errors with the library's reason), so only the library's
// code tells them apart.
FetchFailure fetch_failure_of(const CNetworkRequest& request)
{
    if (request.timed_out())
        return FetchFailure::TimedOut;
    switch (request.result())
    {
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return FetchFailure::Refused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return FetchFailure::Reset;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return FetchFailure::TLS;
    default:
        return FetchFailure::Other;
    }
}

char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool header_is(std::string_view line, std::string_view name, std::string_view& value)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (lower_ascii(line[i]) != name[i])
            return false;
    value = line.substr(name.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    return true;
}

void assign_capped(std::string& out, std::string_view value)
{
    out.assign(value.substr(0, CNetworkRequest::kMaxHeaderValue));
}
} // namespace

// ---- CNetworkRequest ---------------------------------------------------------------------

CNetworkRequest::CNetworkRequest()
{
    internet_global_init();
    m_ring.reset(new (std::nothrow) char[kRingSize]);
    if (!m_ring)
        return;
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
}

CNetworkRequest::~CNetworkRequest()
{
    if (m_running && m_multi != nullptr && m_easy != nullptr)
        curl_multi_remove_handle(m_multi, m_easy);
    if (m_easy != nullptr)
        curl_easy_cleanup(m_easy);
    if (m_multi != nullptr)
        curl_multi_cleanup(m_multi);
    if (m_headers != nullptr)
        curl_slist_free_all(m_headers);
    if (m_quote != nullptr)
        curl_slist_free_all(m_quote);
}

void CNetworkRequest::prepare(bool ftp)
{
    if (m_running)
        abort();
    curl_easy_reset(m_easy);
    if (m_headers != nullptr)
    {
        curl_slist_free_all(m_headers);
        m_headers = nullptr;
    }
    if (m_quote != nullptr)
    {
        curl_slist_free_all(m_quote);
        m_quote = nullptr;
    }
    m_ftp = ftp;
    m_done = false;
    m_result = CURLE_OK;
    m_timed_out = false;
    m_cancelled = false;
    m_header_overflow = false;
    m_answered = false;
    m_connected = false;
    m_write_paused = false;
    m_read_paused = false;
    m_error[0] = 0;
    m_ring_start = 0;
    m_ring_end = 0;
    m_body_received = 0;
    m_upload = nullptr;
    m_upload_left = 0;
    m_upload_ended = false;
    m_header_bytes = 0;
    m_status = 0;
    m_headers_complete = false;
    m_content_type.clear();
    m_has_content_type = false;
    m_content_length = 0;
    m_has_content_length = false;
    m_last_modified.clear();
    m_location.clear();
    m_has_location = false;
    m_server.clear();
    m_www_authenticate.clear();
    m_last_response.clear();

    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CNetworkRequest::on_write);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CNetworkRequest::on_header);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &CNetworkRequest::on_read);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &CNetworkRequest::on_progress);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    // curl would take a proxy from the environment: the program's own setting decides.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    const std::string ca_file = get_ca_file();
    if (!ca_file.empty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, ca_file.c_str());
    m_timeouts = get_internet_timeouts();
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.connect_ms));
}

void CNetworkRequest::set_headers(curl_slist* headers)
{
    if (m_headers != nullptr)
        curl_slist_free_all(m_headers);
    m_headers = headers;
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
}

void CNetworkRequest::set_quote(curl_slist* commands)
{
    if (m_quote != nullptr)
        curl_slist_free_all(m_quote);
    m_quote = commands;
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, m_quote);
}

void CNetworkRequest::attach_share(std::shared_ptr<CShareHandle> share)
{
    curl_easy_setopt(m_easy, CURLOPT_SHARE, share ? share->handle() : nullptr);
    m_share = std::move(share);
}

bool CNetworkRequest::start()
{
    m_started = Clock::now();
    m_last_activity = m_started;
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
    {
        m_done = true;
        m_result = CURLE_FAILED_INIT;
        return false;
    }
    m_running = true;
    return true;
}

bool CNetworkRequest::goal_reached(NetworkGoal goal) const
{
    switch (goal)
    {
    case NetworkGoal::Answer:
        if (m_ftp)
            return buffered() > 0 || m_read_paused;
        return m_headers_complete;
    case NetworkGoal::Data:
        return buffered() > 0;
    case NetworkGoal::Upload:
        return m_upload_left == 0;
    case NetworkGoal::Done:
        return false;
    }
    return false;
}

bool CNetworkRequest::pump(NetworkGoal goal)
{
    for (;;)
    {
        if (goal_reached(goal))
            return true;
        if (m_done)
            return false;
        if (m_cancel.load())
        {
            stop_with(false, true);
            return false;
        }
        int still_running = 0;
        curl_multi_perform(m_multi, &still_running);
        // curl can leave a step that it started (an FTP data connection) for the next call
        // without a timer or a socket to wake for it: a second call takes that step now.
        if (m_ftp)
            curl_multi_perform(m_multi, &still_running);
        collect_done();
        if (goal_reached(goal))
            return true;
        if (m_done)
            return false;
        if (m_cancel.load())
        {
            stop_with(false, true);
            return false;
        }
        // Until the connection stands the wait covers the connect as well; after that, every
        // wait for more is bounded on its own.
        if (!m_connected)
        {
            curl_off_t connect_us = 0;
            if (m_answered ||
                (curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &connect_us) == CURLE_OK &&
                 connect_us > 0))
            {
                m_connected = true;
                m_last_activity = Clock::now();
            }
        }
        const bool sending = m_upload_left > 0 || (m_upload != nullptr && !m_upload_ended);
        std::int64_t limit = sending ? m_timeouts.send_ms : m_timeouts.receive_ms;
        if (!m_connected)
            limit += m_timeouts.connect_ms;
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_last_activity)
                .count();
        if (idle >= limit)
        {
            stop_with(true, false);
            return false;
        }
        const int wait = static_cast<int>(std::min<std::int64_t>(limit - idle, 1000));
        curl_multi_poll(m_multi, nullptr, 0, wait, nullptr);
    }
}

void CNetworkRequest::collect_done()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
    {
        if (message->msg != CURLMSG_DONE || message->easy_handle != m_easy)
            continue;
        m_done = true;
        m_result = message->data.result;
        if (m_result == CURLE_ABORTED_BY_CALLBACK && m_cancel.load())
            m_cancelled = true;
        // A finished transfer gives its connection back to the pool at once.
        curl_multi_remove_handle(m_multi, m_easy);
        m_running = false;
        attach_share(nullptr);
    }
}

void CNetworkRequest::stop_with(bool timed_out, bool cancelled)
{
    m_timed_out = timed_out;
    m_cancelled = cancelled;
    abort();
    m_result = cancelled ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT;
}

void CNetworkRequest::abort()
{
    if (m_running)
    {
        // An unfinished transfer's connection is closed, not reused.
        curl_multi_remove_handle(m_multi, m_easy);
        m_running = false;
    }
    if (!m_done)
    {
        m_done = true;
        m_result = CURLE_ABORTED_BY_CALLBACK;
    }
    if (m_share)
        attach_share(nullptr);
}

void CNetworkRequest::sleep(std::int64_t milliseconds)
{
    const auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_cancel.load())
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return;
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(std::min<std::int64_t>(left, 1000)),
                        nullptr);
    }
}

void CNetworkRequest::request_cancel()
{
    m_cancel.store(true);
    if (m_multi != nullptr)
        curl_multi_wakeup(m_multi);
}

std::size_t CNetworkRequest::take(char* dest, std::size_t n)
{
    const std::size_t count = std::min(n, buffered());
    if (dest != nullptr)
        std::memcpy(dest, m_ring.get() + m_ring_start, count);
    m_ring_start += count;
    if (m_ring_start == m_ring_end)
    {
        m_ring_start = 0;
        m_ring_end = 0;
    }
    if (m_write_paused && m_running && kRingSize - buffered() >= CURL_MAX_WRITE_SIZE)
    {
        m_write_paused = false;
        // May deliver the held piece at once, into the room just made.
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
    return count;
}

void CNetworkRequest::give_upload(const char* bytes, std::size_t count)
{
    m_upload = bytes;
    m_upload_left = count;
    m_last_activity = Clock::now();
    if (m_read_paused && m_running)
    {
        m_read_paused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

void CNetworkRequest::end_upload()
{
    m_upload_ended = true;
    m_last_activity = Clock::now();
    if (m_read_paused && m_running)
    {
        m_read_paused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

std::size_t CNetworkRequest::on_write(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    const std::size_t length = size * count;
    r->m_answered = true;
    r->m_last_activity = Clock::now();
    if (kRingSize - r->buffered() < length)
    {
        r->m_write_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (r->m_ring_end + length > kRingSize)
    {
        const std::size_t held = r->buffered();
        std::memmove(r->m_ring.get(), r->m_ring.get() + r->m_ring_start, held);
        r->m_ring_start = 0;
        r->m_ring_end = held;
    }
    std::memcpy(r->m_ring.get() + r->m_ring_end, data, length);
    r->m_ring_end += length;
    r->m_body_received += static_cast<std::int64_t>(length);
    return length;
}

std::size_t CNetworkRequest::on_header(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    const std::size_t length = size * count;
    r->m_answered = true;
    r->m_last_activity = Clock::now();
    r->m_header_bytes += length;
    if (r->m_header_bytes > kMaxHeaderBytes)
    {
        r->m_header_overflow = true;
        return 0; // ends the transfer
    }
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    r->header_line(line);
    return length;
}

void CNetworkRequest::header_line(std::string_view line)
{
    if (m_ftp)
    {
        if (!line.empty())
            assign_capped(m_last_response, line);
        return;
    }
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/")
    {
        // A new answer (after an interim 1xx one): forget what the previous one said.
        int status = 0;
        const std::size_t space = line.find(' ');
        if (space != std::string_view::npos)
            for (std::size_t i = space + 1; i < line.size() && i < space + 4; ++i)
            {
                if (line[i] < '0' || line[i] > '9')
                    break;
                status = status * 10 + (line[i] - '0');
            }
        m_status = status;
        m_headers_complete = false;
        m_content_type.clear();
        m_has_content_type = false;
        m_content_length = 0;
        m_has_content_length = false;
        m_last_modified.clear();
        m_location.clear();
        m_has_location = false;
        m_server.clear();
        m_www_authenticate.clear();
        return;
    }
    if (line.empty())
    {
        if (m_status >= 200)
            m_headers_complete = true;
        return;
    }
    std::string_view value;
    if (header_is(line, "content-type", value))
    {
        assign_capped(m_content_type, value);
        m_has_content_type = true;
    }
    else if (header_is(line, "content-length", value))
    {
        std::int64_t length = 0;
        bool digits = !value.empty();
        for (const char c : value)
        {
            if (c < '0' || c > '9' || length > (INT64_MAX - 9) / 10)
            {
                digits = false;
                break;
            }
            length = length * 10 + (c - '0');
        }
        m_content_length = digits ? length : 0;
        m_has_content_length = digits;
    }
    else if (header_is(line, "last-modified", value))
    {
        assign_capped(m_last_modified, value);
    }
    else if (header_is(line, "location", value))
    {
        assign_capped(m_location, value);
        m_has_location = true;
    }
    else if (header_is(line, "server", value))
    {
        assign_capped(m_server, value);
    }
    else if (header_is(line, "www-authenticate", value))
    {
        if (m_www_authenticate.empty())
            assign_capped(m_www_authenticate, value);
    }
}

std::size_t CNetworkRequest::on_read(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    const std::size_t room = size * count;
    if (r->m_upload_left > 0)
    {
        const std::size_t n = std::min(room, r->m_upload_left);
        std::memcpy(data, r->m_upload, n);
        r->m_upload += n;
        r->m_upload_left -= n;
        r->m_last_activity = Clock::now();
        return n;
    }
    if (r->m_upload_ended)
        return 0;
    r->m_read_paused = true;
    return CURL_READFUNC_PAUSE;
}

int CNetworkRequest::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CNetworkRequest*>(self)->m_cancel.load() ? 1 : 0;
}

// ---- CVFile: the network seams -----------------------------------------------------------

void CVFile::set_active_request(CNetworkRequest* request)
{
    // The request's own flag follows the object's: set by a cancel that came already, cleared
    // after an earlier one that a new open has forgotten.
    std::lock_guard lock(m_lock);
    m_request = request;
    if (request == nullptr)
        return;
    if (m_cancel != 0)
        request->request_cancel();
    else
        request->clear_cancel();
}

bool CVFile::start_request(CNetworkRequest& request, NetworkGoal goal)
{
    set_active_request(&request);
    if (!request.start())
        return false;
    return request.pump(goal);
}

CNetworkRequest* CVFile::http_request(CError& err)
{
    if (!m_http)
    {
        m_http.reset(new (std::nothrow) CNetworkRequest());
        if (m_http && !m_http->valid())
            m_http.reset();
    }
    if (!m_http)
        err.set(CError::kNoInternetHandle, "CVFile", "open.InternetOpen", m_path);
    return m_http.get();
}

// Called with a request open and the lock not held: reads up to n - 1 bytes into the buffer.
std::size_t CVFile::fill_from_network(std::size_t n)
{
    CNetworkRequest* request = m_request; // only this thread changes it
    const CTimeStamp read_start = CTimeStamp::now();
    const auto t0 = std::chrono::steady_clock::now();
    if (request->buffered() == 0 && !request->is_done())
        request->pump(NetworkGoal::Data);
    const std::size_t got = request->take(m_buffer.get(), n - 1);
    if (got > 0)
    {
        m_request_data.set_read_start_time(read_start);
        m_request_data.set_read_end_time(CTimeStamp::now());
        m_reading_time += std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - t0)
                              .count();
        m_total_read += static_cast<std::int64_t>(got);
        if (m_progress != 0)
            send_message(m_progress, kMsgSetFTPProgress, static_cast<WPARAM>(got),
                         static_cast<LPARAM>(m_total_read));
        return got;
    }
    m_end = true;
    if (request->cancelled() || cancel_flag() != 0)
    {
        report_cancelled(m_buffer_status, "get_buffer", m_path);
    }
    else if (!(request->is_done() && request->result() == CURLE_OK))
    {
        m_buffer_status.set(CError::kNoFileOrRequest, "CVFile", "get_buffer", m_path);
        m_request_data.set_http_return_code(0);
        m_request_data.set_failure_kind(m_buffer_status);
        m_request_data.set_fetch_failure(fetch_failure_of(*request));
    }
    std::lock_guard lock(m_lock);
    CError ignored;
    close_request_locked(ignored, true);
    return 0;
}

bool CVFile::finish_request(CError& err)
{
    CNetworkRequest* request = m_request; // only this thread changes it
    if (request == nullptr || !request->is_running())
        return true;
    if (m_uploading)
    {
        request->end_upload();
        request->pump(NetworkGoal::Done);
        if (request->result() != CURLE_OK)
        {
            report_internet_error(*request, err, "close.the_request");
            return false;
        }
        return true;
    }
    // A small rest of an answer is read and dropped, so the connection stays usable.
    if (request->cancelled() || request->is_cancel_requested() || !request->headers_complete() ||
        !request->has_content_length() ||
        request->content_length() - request->body_received() > kDrainLimit)
        return true;
    while (!request->is_done())
    {
        request->take(nullptr, request->buffered());
        if (!request->pump(NetworkGoal::Data) && !request->is_done())
            break;
    }
    return true;
}

// Called under the lock by close, fills and the destructor, always on the owner's thread.
bool CVFile::close_request_locked(CError& /*err*/, bool /*keep_connection*/)
{
    if (m_request != nullptr)
    {
        if (m_request->is_running())
            m_request->abort();
        m_request = nullptr;
    }
    m_uploading = false;
    return true;
}

// Called under the lock by set_cancel, from any thread.
void CVFile::cancel_request_locked()
{
    if (m_request != nullptr)
        m_request->request_cancel();
}

// Called by the destructor after the request was closed.
void CVFile::release_network()
{
    m_ftp.reset();
    m_http.reset();
    m_connection.reset();
}

void CVFile::close_ftp_by_url()
{
    std::unique_ptr<CFtpConnection> closing;
    {
        std::lock_guard lock(m_lock);
        if (!m_ftp || !m_ftp->by_url)
            return;
        if (m_request == &m_ftp->request)
        {
            CError ignored;
            close_request_locked(ignored, true);
        }
        closing = std::move(m_ftp);
    }
    // Closed without the lock: saying goodbye to the server may wait for its answer.
}

// Writes to the open FTP file in pieces; returns the bytes written.
std::size_t CVFile::write_network(const char* bytes, std::size_t count, CError& err, HWND progress)
{
    CNetworkRequest* request = m_request;
    if (request == nullptr || !m_uploading)
        return 0;
    std::size_t written = 0;
    while (written < count)
    {
        const std::size_t piece = std::min(kUploadPiece, count - written);
        request->give_upload(bytes + written, piece);
        if (!request->pump(NetworkGoal::Upload))
        {
            written += piece - request->upload_left();
            report_internet_error(*request, err, "write");
            break;
        }
        written += piece;
        if (progress != 0)
            send_message(progress, kMsgFTPProgress, static_cast<WPARAM>(piece),
                         static_cast<LPARAM>(written));
    }
    return written;
}

void CVFile::report_internet_error(const CNetworkRequest& request, CError& err,
                                   std::string_view method)
{
    if (cancel_flag() != 0 || request.cancelled())
    {
        report_cancelled(err, method, m_path);
        return;
    }
    const auto with_reason = [&](std::string_view reason)
    {
        std::string subject = m_path;
        if (!reason.empty())
        {
            subject += " - ";
            subject += reason;
        }
        err.set(CError::kInternetError, "CVFile", method, subject);
    };
    const char* library_text =
        request.error_text()[0] != 0 ? request.error_text() : curl_easy_strerror(request.result());
    if (request.timed_out())
        err.set(CError::kRequestTimedOut, "CVFile", method, m_path);
    else if (request.header_overflow())
        with_reason("the server's answer has too many headers");
    else
        switch (request.result())
        {
        case CURLE_OPERATION_TIMEDOUT:
            err.set(CError::kRequestTimedOut, "CVFile", method, m_path);
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            err.set(CError::kHostNotResolved, "CVFile", method, m_path);
            break;
        case CURLE_COULDNT_CONNECT:
            err.set(CError::kCannotConnect, "CVFile", method, m_path);
            break;
        case CURLE_URL_MALFORMAT:
            err.set(CError::kInvalidURL, "CVFile", method, m_path);
            break;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // For an HTTP request this is an answer that is not HTTP at all.
            if (request.is_ftp())
                err.set(CError::kUnrecognizedScheme, "CVFile", method, m_path);
            else
                with_reason(library_text);
            break;
        case CURLE_LOGIN_DENIED:
            err.set(CError::kLoginFailed, "CVFile", method, m_path);
            break;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            err.set(CError::kConnectionReset, "CVFile", method, m_path);
            break;
        case CURLE_OUT_OF_MEMORY:
        case CURLE_FAILED_INIT:
            err.set(CError::kNoInternetHandle, "CVFile", method, m_path);
            break;
        default:
            if (is_ftp_reply_error(request.result()) && !request.last_response().empty())
                with_reason(request.last_response());
            else
                with_reason(library_text);
            break;
        }
    m_request_data.set_failure_kind(err);
    m_request_data.set_fetch_failure(fetch_failure_of(request));
}
