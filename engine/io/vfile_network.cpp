// The network half of CVFile that HTTP and FTP share: the buffer fill and the upload over the
// open request, closing and cancelling, and the translation of libcurl's failures into status
// codes.
#include "engine/io/ftp_connection.h"
#include "engine/io/network_request.h"
#include "engine/io/vfile.h"

#include "engine/bus/events.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

// Leftovers of an answer up to this size are read to the end when the request closes, so its
// connection can serve the next request instead of being torn down.
constexpr std::int64_t kDrainLimit = std::int64_t{16} * 1024;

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

} // namespace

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

void CVFile::start_deadline(std::int64_t kind_ms)
{
    const std::int64_t ms = m_deadline_ms > 0 ? m_deadline_ms : kind_ms;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

bool CVFile::start_request(CNetworkRequest& request, NetworkGoal goal)
{
    set_active_request(&request);
    request.set_deadline(m_deadline);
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
