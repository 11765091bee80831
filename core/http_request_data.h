// http_request_data.h: how the last fetch of one file went, kept with its graph node.
#pragma once

#include "core/error.h"

#include <cstdint>

class CArchive;

/// A moment as the C run time's millisecond clock gives it. All fields 0 in a new stamp.
struct CTimeStamp
{
    std::int64_t seconds = 0;       // since 1970-01-01 00:00 UTC
    std::uint16_t milliseconds = 0; // 0 to 999
    std::int16_t time_zone = 0;     // local difference from UTC in minutes, positive west
    std::int16_t daylight = 0;      // non-zero while daylight saving time is in effect

    /// The current time, with the local time zone and daylight flag.
    static CTimeStamp now();
    /// Milliseconds since the epoch.
    std::int64_t to_milliseconds() const { return seconds * 1000 + milliseconds; }

    bool operator==(const CTimeStamp&) const = default;
};

/// What stopped a fetch that got no HTTP answer, finer than the failure kind: the listings name
/// it where a broken link has no status code. Kept in memory only (a site-map file stores the
/// failure kind), so a record loaded from a file says None.
enum class FetchFailure
{
    None,
    TimedOut,     // the connection or the answer did not come in time
    HostNotFound, // the server's name did not resolve
    Refused,      // nothing listens at the server's port
    Reset,        // the connection broke or closed without an answer
    TLS,          // the secure handshake failed or the certificate was refused
    Other,
    AddressTooLong, // never asked for: the address is longer than any server takes
};

/// The time stamps, HTTP status and failure kind of one fetch. Every file reader owns one and
/// fills it while it opens and reads; a node copies the reader's when it is done with the file.
/// A plain value, used by one thread at a time.
class CHTTPRequestData
{
public:
    /// Failure kinds.
    static constexpr int kNoFailure = 0;
    static constexpr int kRequestTimedOut = 1;  // status code 41
    static constexpr int kOtherFailure = 2;     // the server could not be reached, or anything else
    static constexpr int kDataReadTimedOut = 3; // status code 42, a failed data read

    /// Every stamp field, the HTTP status and the failure kind 0.
    void reset() { *this = CHTTPRequestData{}; }

    void set_request_time(const CTimeStamp& stamp) { m_request_sent = stamp; }
    void set_response_time(const CTimeStamp& stamp) { m_response = stamp; }
    void set_read_start_time(const CTimeStamp& stamp) { m_read_start = stamp; }
    void set_read_end_time(const CTimeStamp& stamp) { m_read_end = stamp; }
    void set_http_return_code(int status) { m_http_status = status; }
    /// The failure kind from the reader's status: 82 gives 0, 41 gives 1, 42 gives 3, any other 2.
    void set_failure_kind(const CError& status);
    /// Restores a kind read back from a site-map file.
    void set_failure_kind(int kind) { m_failure_kind = kind; }
    /// Set by the reader when a network failure ends a fetch; reset() clears it.
    void set_fetch_failure(FetchFailure failure) { m_fetch_failure = failure; }

    /// The HTTP status of the answer; 0 when there was none.
    int get_status_code() const { return m_http_status; }
    int get_failure_kind() const { return m_failure_kind; }
    FetchFailure get_fetch_failure() const { return m_fetch_failure; }

    const CTimeStamp& request_time() const { return m_request_sent; }
    const CTimeStamp& response_time() const { return m_response; }
    const CTimeStamp& read_start_time() const { return m_read_start; }
    const CTimeStamp& read_end_time() const { return m_read_end; }

    /// The fetch record of the site-map file: the status, then the stamps from last to first.
    void Serialize(CArchive& ar);

    bool operator==(const CHTTPRequestData&) const = default;

private:
    CTimeStamp m_request_sent; // just before the request was sent
    CTimeStamp m_response;     // just after sending returned: the server's answer began
    CTimeStamp m_read_start;   // just before the last network read that delivered data
    CTimeStamp m_read_end;     // just after that read
    int m_http_status = 0;
    int m_failure_kind = kNoFailure;
    FetchFailure m_fetch_failure = FetchFailure::None;
};
