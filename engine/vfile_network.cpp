// The network half of CVFile: opening HTTP, HTTPS and FTP sources and reading, writing and
// closing them. Until the network layer is built, every network open reports code 38
// "Unrecognized scheme" and no request is ever open, so the functions below that serve an open
// request are never reached with one.
#include "engine/vfile.h"

namespace
{
constexpr int kUnrecognizedScheme = 38;
} // namespace

// What every HTTP open starts from.
void CVFile::clear_for_http_open()
{
    m_realm_index = 0;
    m_redirect_count = 0;
    m_proxy_realm_tried = false;
    m_pos = 0;
    m_fill = 0;
    m_fill_start = 0;
    m_total_read = 0;
    m_content_type.clear();
}

std::string CVFile::open_url(const std::string& url, CError& err, bool /*post*/)
{
    clear_for_http_open();
    CError ignored;
    close(ignored, true);
    m_path = url;
    err.set(kUnrecognizedScheme, "CVFile", "open_url", url);
    m_request_data.set_failure_kind(err);
    return url;
}

std::string CVFile::open_page(const std::string& url, CError& err, bool /*post*/)
{
    clear_for_http_open();
    CError ignored;
    close(ignored, true);
    m_path = url;
    err.set(kUnrecognizedScheme, "CVFile", "open_page", url);
    m_request_data.set_failure_kind(err);
    return url;
}

bool CVFile::open_ftp_anonymous(const std::string& url, CError& err)
{
    CError ignored;
    close(ignored, true);
    m_path = url;
    err.set(kUnrecognizedScheme, "CVFile", "open_ftp", url);
    return false;
}

// Called with a request open and the lock not held: reads up to n - 1 bytes into the buffer.
std::size_t CVFile::fill_from_network(std::size_t /*n*/)
{
    m_end = true;
    return 0;
}

// Called under the lock by close, set_cancel and the destructor.
bool CVFile::close_request_locked(CError& /*err*/, bool /*keep_connection*/)
{
    return true;
}

// Called by the destructor after the request was closed: an HTTP request that was redirected
// to FTP owns its connection and drops its cache entry here.
void CVFile::release_network() {}

// Writes to the open FTP file in pieces; returns the bytes written.
std::size_t CVFile::write_network(const char* /*bytes*/, std::size_t /*count*/, CError& /*err*/,
                                  HWND /*progress*/)
{
    return 0;
}
