// vfile.h: the one reader and writer through which the engine touches file contents, whatever
// their source: a local file, an HTTP or HTTPS resource, or a file on an FTP server.
#pragma once

#include "core/error.h"
#include "core/http_request_data.h"
#include "engine/io/internet_session.h"
#include "platform/window_messages.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CImageData;
class CNetworkRequest; // an HTTP request or FTP transfer (engine/io/network_request.h)
class CFtpConnection;  // the FTP connection one reader owns (engine/io/ftp_connection.h)
enum class NetworkGoal : int;

/// A file reader and writer with one fixed 8 KB buffer that every source shares, so the
/// tokenizer, the line readers and the byte readers work the same over a disk file and over the
/// network.
///
/// Used by one thread at a time, except set_cancel, which another thread may call while a
/// transfer runs. Reusable: each open first closes what the previous one left.
///
/// Local paths are given in the model's drive form ("C:\home\ann\site\a.htm" or with forward
/// slashes) and converted to native ones only when the file is opened.
class CVFile
{
public:
    static constexpr std::size_t kBufferSize = 8192;      // a fill holds at most 8191 bytes
    static constexpr std::size_t kHeaderBufferSize = 512; // HTTP header values, at most 511
    static constexpr std::size_t kByteFillSize = 16;      // read_byte's fills: 15 bytes

    /// Open modes of `open`.
    static constexpr int kModeRead = 0;          // an existing file, read; the buffer is filled
    static constexpr int kModeWriteExisting = 1; // an existing file, written from its start
    static constexpr int kModeCreate = 2;        // created, or an existing one emptied, written

    /// Allocates both buffers. When that fails, throws a CError by value with code 29 "Out of
    /// memory" (reporter "CVFile", subject "UNKNOWN"): the one exception of the engine's file
    /// access. Callers catch it as const CError&.
    CVFile();
    /// Closes the file and the request; an HTTP request that was redirected to FTP also closes
    /// its connection.
    ~CVFile();
    CVFile(const CVFile&) = delete;
    CVFile& operator=(const CVFile&) = delete;

    /// Back to the state after construction (closing what is open, counters, sums, path, request
    /// data and buffer status cleared), except the realm index and the content type.
    void reset();
    /// Closes the local file and the request. A failure to close is reported in err; the local
    /// handle is released either way. With keep_connection false, an FTP connection opened by
    /// URL is closed too. Clears the end flag.
    bool close(CError& err, bool keep_connection = false);
    /// True once the source has no more data and every byte of the buffer was taken.
    bool at_end() const { return m_end && m_pos >= m_fill; }
    /// The outcome of the last buffer fill.
    void copy_status(CError& err) const { err = m_buffer_status; }
    /// From any thread: stores the cancel flag; a value of 1 also closes the file and the
    /// request, so that a transfer in progress returns, and the owner's next fill finds the
    /// data ended. A failure to close goes into err.
    ///
    /// A cancel is never lost: it stays set until the reader has reported it to the owner with
    /// code 36 "Connection cancelled" (a network open or fill that it ended), or until the owner
    /// clears it with reset or set_cancel(0). A network open (HTTP or FTP) clears only a cancel
    /// that was already reported; one that came before the open started and was not reported
    /// yet ends the open at once with code 36. Local opens do not look at the flag.
    ///
    /// A cancel waits behind at most one read call of a local file: the lock is taken for each
    /// call, and only regular files are opened, whose reads do not wait for a peer.
    void set_cancel(int value, CError& err);
    /// The cancel flag, read under the lock.
    int cancel_flag() const;

    // ---- Opening local files ------------------------------------------------------------

    /// Opens a local file in one of the modes above (any other value reads). Closes whatever
    /// was open first. In read mode the buffer is filled at once; a failure of that first read
    /// is reported in err as well. On failure err holds the translated file-system code
    /// (method "open") with the path as subject; on success the path is stored in its
    /// backslash form.
    ///
    /// Only a regular file opens: a folder, a FIFO, a socket or a device gives code 14 "Access
    /// denied" at once, without waiting for a peer. While the site is not case-sensitive
    /// (is_case_sensitive() is 0) a path that does not exist as written is looked up with
    /// each missing segment matched against its folder's entries ignoring ASCII case (the
    /// first in byte order when several match); a created file keeps its given name in the
    /// real folder.
    bool open(const std::string& path, int mode, CError& err);
    /// The tokenizer's opening of a local page: a path holding a backslash is refused with code
    /// 12 "Open error" at once; otherwise as open in read mode.
    bool open_local_link(const std::string& path, CError& err);
    /// Proves that a local link target exists by opening it for reading without filling the
    /// buffer (the file stays open for the caller). A path with a backslash, or one that cannot
    /// be opened, gives code 12 "Open error" with the path as given as subject.
    bool verify_local_external(const std::string& path, CError& err);

    // ---- Opening HTTP and HTTPS addresses ----------------------------------------------------
    //
    // One request per open, HTTP/1.0 (HTTPS: HTTP/2 where offered, else HTTP/1.1), GET or POST;
    // redirects (at most 10 in a row), server and proxy authentication by the configured realms,
    // and every HTTP status are handled here, not by the library. On return err holds 82 or the
    // status's code (see report_http_status and report_internet_error), and request_data() the HTTP
    // status and failure kind. A request that is cancelled from another thread ends with code 36
    // "Connection cancelled".

    /// Opens an address for a link check; the result is the final address after redirects.
    /// The body is not read; the request stays open until the next open or close.
    std::string open_url(const std::string& url, CError& err, bool post = false);
    /// As open_url for a page to read, taking the server description from the read's first
    /// answer; when the open succeeds and the Content-Type begins with "text/html" the buffer is
    /// filled at once.
    std::string open_page(const std::string& url, CError& err, bool post = false);
    /// Bounds each later network open, with the reads and writes that follow it, to this many
    /// milliseconds in all, in place of the deadline of its kind (CInternetTimeouts: the check
    /// deadline for open_url, open_ftp_anonymous and set_ftp_directory, the page deadline for
    /// every other open); 0 goes back to those. Kept by reset. The robots.txt fetch sets the
    /// robots deadline this way. A fetch that passes its deadline ends as a time-out: code 41
    /// "Request timed out" while opening, and a failed fill (code 42) while reading.
    void set_deadline(std::int64_t milliseconds) { m_deadline_ms = milliseconds; }
    /// While set, no realm credentials are offered, whatever the server: an external link being
    /// checked must never receive the site's credentials, even on the site's own server, so such
    /// a reader also keeps out of the connection entries that carry them.
    void set_withhold_credentials(bool withhold) { m_withhold_credentials = withhold; }
    // Requests made ahead (engine/io/fetch_stage.h): the request that an open_url or open_page
    // of an address (GET, first attempt, the site's realm) would send is started before the
    // reader opens it, and that open takes it over.
    /// What the request for the address is known by; empty when it cannot be made ahead (not
    /// HTTP, or its server was not asked yet).
    static std::string ahead_key_of(const std::string& url);
    /// Reserves the key: true when nothing runs for it and fewer requests wait than are made
    /// ahead at most. A reader opening the address meanwhile waits for make_ahead.
    static bool reserve_ahead(const std::string& key);
    /// Starts the request of a reserved key, or gives the key up.
    static void make_ahead(const std::string& url, const std::string& key);
    /// Ends every request made ahead and not taken (a stop, or the end of a read).
    static void drop_made_ahead();
    /// True while fewer requests wait to be taken than are made ahead at most.
    static bool wants_more_ahead();
    /// The request itself; recursive for redirects and authentication. realm names the realm
    /// whose credentials are offered ("ROOT" for none in particular).
    std::string open_http(const std::string& url, CError& err, bool post, const std::string& realm,
                          bool take_server_description);
    /// Forgets this object's entry in the connection cache, so its next request to the server
    /// makes a new connection.
    void drop_connection();
    /// The code of an HTTP status (301 gives 52, 404 gives 59, an unknown one 64), set in err
    /// with the path as subject.
    void report_http_status(int http_status, CError& err) const;

    // ---- FTP ----------------------------------------------------------------------------------
    //
    // Each object has its own FTP connection; it is closed by close_connection, by the next
    // open of any kind, by reset and by destruction. All transfers use the image type. Paths on
    // the server are absolute ("/site/a.htm") or relative to the login folder.

    /// Opens one file (or, for an address without a file name and file_flag false, a folder) by
    /// URL on a connection of its own. With size_flag the file's size is asked first and becomes
    /// the content length (0 when the server does not give it).
    bool open_ftp(const std::string& url, bool write, CError& err, const std::string& user_name,
                  const std::string& password, bool size_flag = false, bool file_flag = false);
    /// open_ftp for reading as the user "anonymous" with the program's anonymous password.
    bool open_ftp_anonymous(const std::string& url, CError& err);
    /// open_ftp; then the FTP folder is emptied and, for reading, the buffer filled at once.
    bool open_ftp_and_read(const std::string& url, bool write, CError& err,
                           const std::string& user_name, const std::string& password,
                           bool size_flag = false, bool file_flag = false);
    /// Connects (and logs in) to the server of the URL for a series of transfers and records
    /// the folder the login placed the client in (ftp_folder).
    bool connect_ftp(const std::string& server_url, CError& err, const std::string& user_name,
                     const std::string& password);
    /// Opens a file on the connection of connect_ftp. A file that cannot be opened for writing
    /// has its missing folders created and is tried once more.
    bool open_remote_file(const std::string& remote_path, bool write, CError& err,
                          bool size_flag = false);
    /// Creates each missing folder of the path (the file name excluded) and makes the last one
    /// current. A path that begins with the login folder is taken relative to it; another
    /// absolute path from the server's root. False when a folder could not be made, and at
    /// once, sending nothing, for a path that holds a carriage return, a line feed or a zero
    /// byte, which would end the command it travels in.
    bool create_ftp_path(const std::string& remote_path);
    /// Closes the FTP connection when one is open; a second call does nothing.
    void close_connection();
    /// Connects to host (a host with an optional ":port", not a URL) and returns the server's
    /// current folder after login (at most 260 characters); empty on failure.
    std::string connect_ftp_home(const std::string& host, CError& err, const std::string& user_name,
                                 const std::string& password);
    /// Makes the folder current on the connection; false when the server refuses.
    bool set_ftp_directory(const std::string& folder);
    /// One line of a folder listing.
    struct CFtpListEntry
    {
        std::string name;
        int folder = 0; // 1 for a folder
        int link = 0;   // 1 for a symbolic link (its kind was probed)
    };
    /// Replaces list with the folder's entries: folders first, then files, each in the order of
    /// the listing; "." and ".." left out. A link to a folder is listed as its name, " -> " and
    /// the folder it leads to; any other link as its name and " -> ". A listing the server
    /// refuses is an error (false, err says why), not an empty folder.
    bool list_ftp_directory(const std::string& folder, std::vector<CFtpListEntry>& list,
                            CError& err);
    /// The server's current folder recorded by connect_ftp, with slashes.
    const std::string& ftp_folder() const { return m_ftp_folder; }

    // ---- Reading (the same for every source) ----------------------------------------------

    /// Fills the buffer from the source with at most n - 1 bytes (n of 0 or above 8192 means
    /// 8192), discarding what was left in it; returns the bytes read. The outcome goes into the
    /// buffer status.
    std::size_t get_buffer(std::size_t n);
    /// Copies up to count bytes (at most dest.size()) into dest and stores in count the number
    /// copied; a terminating zero is written behind them when dest has room for it. Returns the
    /// end flag. A failed fill is reported in err as well as in the buffer status. progress,
    /// when not 0, receives the byte count of each network fill made during this call.
    bool read(std::span<char> dest, std::size_t& count, CError& err, HWND progress = 0);
    /// One line: bytes up to the first zero byte, line feed or carriage return (not stored),
    /// and one further line feed or carriage return if one follows. The line is stored with a
    /// terminating zero, so at most capacity - 1 bytes; when a longer line does not fit, err
    /// gets code 29 "Out of memory" and the rest of the line stays unread. Returns the length
    /// stored. A failed fill is reported in err.
    std::size_t read_line(char* dest, std::size_t capacity, CError& err);
    /// The rest of a record whose text field is in double quotes: bytes up to and including
    /// the second double quote, line breaks inside the quotes kept, a closing quote supplied
    /// when the data end inside the quotes; then every following carriage return and line feed
    /// is skipped. Capacity as read_line (code 29). Returns the length stored.
    std::size_t read_quoted_line(char* dest, std::size_t capacity, CError& err);
    /// The next byte, 0 at the end. Its fills read at most 15 bytes, so that reading an image
    /// header fetches little more than the header. Not counted in the content sums.
    unsigned char read_byte();
    /// As read_byte, but tells the end of the data from a zero byte: false at the end.
    bool take_byte(unsigned char& byte);
    /// The next byte without taking it (0 at the end), filling the buffer when it is used up.
    /// Not counted in the content sums.
    unsigned char peek_byte();

    // ---- Buffer access for the tokenizer's token reader ------------------------------------
    //
    // The token reader scans the unread part of the fill directly and takes what it used with
    // consume, so tokens are copied out of the one buffer without further allocation:
    //     while (file.fill_if_used_up()) {
    //         std::string_view bytes = file.unread();  ... file.consume(n); }
    // The fill is zero-terminated: unread().data()[unread().size()] is 0.

    /// Refills with up to 8191 bytes when every byte of the fill was taken and the source has
    /// more. True when unread bytes are now available; false at the end of the data or after a
    /// failed fill (then the buffer status holds the failure).
    bool fill_if_used_up();
    /// The unread bytes of the current fill.
    std::string_view unread() const
    {
        return {m_buffer.get() + m_pos, static_cast<std::size_t>(m_fill - m_pos)};
    }
    /// Takes the first n bytes of unread() (n must not exceed its size), adding each to the
    /// content sums.
    void consume(std::size_t n);
    /// The outcome of the last buffer fill, without copying it.
    const CError& buffer_status() const { return m_buffer_status; }

    // ---- Writing ---------------------------------------------------------------------------

    /// Writes all bytes: to a local file in one write (failure: the translated file-system code
    /// with method "write"); to an FTP file in pieces of at most 4096 bytes, each reported to the
    /// progress window. Fewer bytes written than asked give code 8.
    bool write(const void* bytes, std::size_t count, CError& err, HWND progress = 0);

    // ---- Images ------------------------------------------------------------------------------

    /// Reads the image's header into data by the element type (4 JPEG, 3 GIF, 5 bitmap, 30
    /// PNG; any other reads nothing). The file must have been opened without filling, as
    /// verify_local_external does; the buffer is emptied first.
    void read_image_data(CImageData& data, int element_type, CError& err);

    // ---- What the open and the reads found ---------------------------------------------------

    /// The path in its backslash form, or the URL, that was opened.
    const std::string& path() const { return m_path; }
    const std::string& content_type() const { return m_content_type; }
    /// Content-Length of an HTTP resource or the size of an FTP file; 0 when none was given.
    std::int64_t content_length() const { return m_content_length; }
    /// Last-Modified in seconds since 1970; -1 when the source gave none.
    std::int64_t last_modified() const { return m_last_modified; }
    /// Bytes fetched from the network since the open.
    std::int64_t total_read() const { return m_total_read; }
    /// Milliseconds from sending an HTTP request to its return.
    std::int64_t response_wait() const { return m_response_wait; }
    /// Milliseconds spent in network reads since the open.
    std::int64_t reading_time() const { return m_reading_time; }
    /// The content sums: each byte taken by read, read_line, read_quoted_line and the token
    /// reader, as a signed 8-bit value made positive, goes to the odd or even sum by its
    /// position counted from the start of the file, so the same bytes give the same sums
    /// however the data arrived.
    std::int64_t odd_sum() const { return m_odd_sum; }
    std::int64_t even_sum() const { return m_even_sum; }
    const CHTTPRequestData& request_data() const { return m_request_data; }
    CHTTPRequestData& request_data() { return m_request_data; }
    /// True while a local file is open.
    bool is_local_open() const;

    /// Makes the next constructions fail as if memory had run out (false restores them).
    static void fail_allocation_for_testing(bool fail);

private:
    friend class CParse; // the tokenizer embeds a reader and serves its own token reader

    std::size_t fill(std::size_t n);
    bool ensure_data(std::size_t fill_size);
    void take_counted(std::size_t n);
    bool open_native(const std::string& converted, int mode, bool fill_now, CError& err,
                     std::string_view method);
    bool close_handles_locked(CError& err, bool keep_connection);
    bool close_local_locked(CError& err);
    std::size_t read_local(char* dest, std::size_t n);
    // The cancel rule of set_cancel: a network open starts by forgetting a reported cancel;
    // every code 36 is set through report_cancelled, which marks the cancel as reported.
    void forget_reported_cancel();
    void forget_reported_cancel_locked();
    void report_cancelled(CError& err, std::string_view method, const std::string& subject);

    // The network half (vfile_network.cpp, vfile_http.cpp, vfile_ftp.cpp).
    void clear_for_http_open();
    void close_for_network_open();
    std::size_t fill_from_network(std::size_t n);
    bool finish_request(CError& err);
    bool close_request_locked(CError& err, bool keep_connection);
    void cancel_request_locked();
    void release_network();
    void close_ftp_by_url();
    std::size_t write_network(const char* bytes, std::size_t count, CError& err, HWND progress);
    void report_internet_error(const CNetworkRequest& request, CError& err,
                               std::string_view method);
    void start_deadline(std::int64_t kind_ms);
    void set_active_request(CNetworkRequest* request);
    bool start_request(CNetworkRequest& request, NetworkGoal goal);
    CNetworkRequest* http_request(CError& err);
    // The steps of open_http.
    struct CHttpTarget
    {
        std::string scheme; // as the address wrote it, with "://"
        std::string host;   // with ":port" when the address gave one
        std::string path;
        std::string bare_host; // the host without its port
        int port = 0;          // split_host_port's port: 0 for the scheme's default
    };
    bool split_http_url(const std::string& url, CHttpTarget& target, CError& err);
    std::shared_ptr<CNetworkConnection> connection_for(const CHttpTarget& target,
                                                       const std::string& realm);
    std::string answer_server_authentication(const std::string& url, CError& err, bool post,
                                             const std::string& realm,
                                             bool take_server_description);
    std::string retry_with_proxy_credentials(const std::string& url, CError& err, bool post,
                                             bool take_server_description);
    bool run_http_request(const std::string& target, const std::string* body, bool form,
                          CNetworkConnection& connection,
                          const std::shared_ptr<CShareHandle>& share, CError& err);
    std::string follow_redirect(const std::string& url, const std::string& request_path,
                                const std::string& bare_host, int port, int http_status,
                                CError& err);
    void take_success_headers(bool take_server_description);
    bool open_ftp_impl(const std::string& url, bool write, CError& err,
                       const std::string& user_name, const std::string& password, bool size_flag,
                       bool file_flag, bool clear_cancel);
    bool open_ftp_connection(const std::string& url, const std::string& user_name,
                             const std::string& password, bool by_url, std::string& path,
                             CError& err);
    bool ftp_transfer(CFtpConnection& ftp, const std::string& path, bool write, bool size_flag,
                      CError& err);
    bool ftp_command(CFtpConnection& ftp, const std::string& command, CError* err,
                     std::string* reply = nullptr);
    bool make_ftp_folders(const std::string& remote_path);
    std::string absolute_ftp_path(const std::string& path) const;

    int m_fd = -1;                                    // the open local file; -1 when none
    std::int64_t m_local_size = -1;                   // the local file's size when it was opened
    std::int64_t m_local_read = 0;                    // bytes read from the local file since
    CServerKey m_server_key;                          // this object's entry in the cache
    std::shared_ptr<CNetworkConnection> m_connection; // HTTP: the cache's entry in use
    std::unique_ptr<CNetworkRequest> m_http;          // this object's HTTP handle, made once
    std::unique_ptr<CFtpConnection> m_ftp;            // this object's FTP connection
    CNetworkRequest* m_request = nullptr;             // the open request; null when none
    int m_cancel = 0;                                 // guarded by m_lock
    bool m_cancel_reported = false;   // m_cancel was reported as code 36; guarded by m_lock
    int m_realm_index = 0;            // position in the realm list while authenticating
    int m_redirect_count = 0;         // redirects followed by the current open
    mutable std::mutex m_lock;        // the cancel flag, and closing the handles
    std::unique_ptr<char[]> m_buffer; // kBufferSize; the fill is zero-terminated
    std::unique_ptr<char[]> m_header; // kHeaderBufferSize
    std::int64_t m_pos = 0;           // next unread byte of the fill
    std::int64_t m_fill = 0;          // valid bytes of the fill
    std::int64_t m_fill_start = 0;    // position of the fill's first byte in the file
    bool m_end = false;               // the source has no more data
    CError m_buffer_status;           // outcome of the last fill
    std::string m_path;
    std::string m_content_type;
    std::string m_ftp_folder; // the server's current folder after an FTP connect
    std::int64_t m_total_read = 0;
    std::int64_t m_content_length = 0;
    std::int64_t m_last_modified = -1;
    std::int64_t m_response_wait = 0;
    std::int64_t m_reading_time = 0;
    std::int64_t m_odd_sum = 0;
    std::int64_t m_even_sum = 0;
    bool m_proxy_realm_tried = false;
    bool m_withhold_credentials = false; // see set_withhold_credentials
    // Credentials from the provider, tried once per open after the stored realms failed.
    bool m_provided_tried = false;
    std::string m_provided_user_name;
    std::string m_provided_password;
    bool m_proxy_request = false;   // the current request carries the proxy's credentials
    bool m_uploading = false;       // the open request is an FTP upload
    std::int64_t m_deadline_ms = 0; // see set_deadline; 0: the deadline of each open's kind
    // The moment the current open and its reads must have ended by.
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    CHTTPRequestData m_request_data;
    HWND m_progress = 0; // set only during one read
};
