// network_request.h: the libcurl side of a reader's network source, used only by the readers'
// own files. A request pulls an answer through a bounded buffer over curl's pushes, so a body
// is never buffered beyond a few kilobytes, and no thread is made per request.
#pragma once

#include "core/http_request_data.h"
#include "engine/io/internet_session.h"
#include "engine/io/share_handle.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CFetchStage;

/// What a pump waits for.
enum class NetworkGoal : int
{
    Answer, // HTTP: the final status line and headers; FTP: the first data, a request for
            // upload data, or the end
    Data,   // bytes in the buffer, or the end
    Upload, // the bytes handed to the upload taken, or the end
    Done,   // the end of the transfer
};

/// One easy handle, driven for its owner's thread. An HTTP transfer runs in the fetch stage's
/// shared multi handle (engine/io/fetch_stage.h), whose thread calls curl and whose pool keeps
/// the connections of every reader; its owner waits on the request until the goal of the step is
/// reached or a time-out or cancel ends the transfer. An FTP transfer runs in a multi handle of
/// the request's own, which the owner's thread drives. Only request_cancel may be called from
/// another thread.
class CNetworkRequest
{
public:
    CNetworkRequest();
    ~CNetworkRequest();
    CNetworkRequest(const CNetworkRequest&) = delete;
    CNetworkRequest& operator=(const CNetworkRequest&) = delete;

    /// False when libcurl could not make the handles.
    bool valid() const { return m_easy != nullptr && m_multi != nullptr; }
    CURL* easy() const { return m_easy; }

    /// Resets every option and the answer's state, and sets the callbacks. ftp makes the header
    /// callback keep the server's response lines.
    void prepare(bool ftp);
    /// Headers and FTP commands sent with the transfer; the request owns the lists.
    void set_headers(curl_slist* headers);
    void set_quote(curl_slist* commands);
    /// Attaches the request to a share handle (null detaches); only while no transfer runs.
    void attach_share(std::shared_ptr<CShareHandle> share);
    /// Starts the transfer. False when curl refused it (the result says why).
    bool start();
    /// Runs the transfer until the goal is reached, the transfer ends or it is stopped by a
    /// time-out, the deadline or a cancel. True when the goal was reached with the transfer
    /// still usable.
    bool pump(NetworkGoal goal);
    /// Ends a running transfer at once (its connection is not reused) and detaches the share.
    void abort();
    /// Ends the transfer: a finished one returns its connection to the pool.
    void finish();
    bool is_running() const { return m_running.load(std::memory_order_acquire); }

    using Clock = std::chrono::steady_clock;
    /// The moment by which the transfer must have ended, whatever progress it makes; a pump
    /// that reaches it ends the transfer as timed out. Kept by prepare: the owner sets it before
    /// each start (Clock::time_point::max() for none).
    void set_deadline(Clock::time_point deadline) { m_deadline = deadline; }
    bool is_ftp() const { return m_ftp; }

    /// From any thread: makes the running or next pump end with a cancel.
    void request_cancel();
    /// Clears a cancel request; the owner does so when a new open begins.
    void clear_cancel() { m_cancel.store(false); }
    bool is_cancel_requested() const { return m_cancel.load(); }

    /// Takes up to n buffered body bytes into dest, resuming a paused transfer when room was made.
    std::size_t take(char* dest, std::size_t n);
    std::size_t buffered() const;

    /// Hands bytes to a running upload; the next Upload pump sends them.
    void give_upload(const char* bytes, std::size_t count);
    std::size_t upload_left() const { return m_upload_left; }
    /// Marks the upload complete; the next pump ends the transfer.
    void end_upload();

    // ---- Outcome ---------------------------------------------------------------------------

    bool is_done() const { return m_done.load(std::memory_order_acquire); }
    CURLcode result() const { return m_result; }
    bool timed_out() const { return m_timed_out; }
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    bool header_overflow() const { return m_header_overflow; }
    /// True once body bytes or response headers arrived.
    bool answered() const { return m_answered.load(std::memory_order_acquire); }
    /// libcurl's text for the last failure; empty when it gave none.
    const char* error_text() const { return m_error; }

    int status() const { return m_status; }
    bool headers_complete() const { return m_headers_complete; }
    const std::string& content_type() const { return m_content_type; }
    bool has_content_type() const { return m_has_content_type; }
    std::int64_t content_length() const { return m_content_length; }
    bool has_content_length() const { return m_has_content_length; }
    const std::string& last_modified() const { return m_last_modified; }
    const std::string& location() const { return m_location; }
    bool has_location() const { return m_has_location; }
    const std::string& server() const { return m_server; }
    const std::string& www_authenticate() const { return m_www_authenticate; }
    /// The server's last response line (FTP), without its line break.
    const std::string& last_response() const { return m_last_response; }
    /// Body bytes that arrived since the transfer began.
    std::int64_t body_received() const;
    /// New connections the transfer made; only once it ended.
    long new_connects() const;
    /// Microseconds its connect took (0 on a kept connection), noted when the answer came.
    std::int64_t connect_time_us() const { return m_connect_us; }
    /// When the transfer was sent and when its final answer's headers came (zero stamps until
    /// then), and the wait between them; a transfer made ahead keeps its own moments.
    const CTimeStamp& sent_stamp() const { return m_sent_stamp; }
    const CTimeStamp& answer_stamp() const { return m_answer_stamp; }
    std::int64_t answer_wait_ms() const { return m_answer_wait_ms; }

    /// Largest header block accepted; a longer one ends the transfer as a malformed answer.
    static constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
    /// Header values are kept to the reader's header buffer of 512 bytes.
    static constexpr std::size_t kMaxHeaderValue = 511;

private:
    friend class CFetchStage;
    /// Stage thread: the transfer ended (the handle is out of the multi handle already).
    void stage_finished(CURLcode result);
    /// Stage thread: true when a paused transfer may go on.
    bool stage_may_resume();
    std::size_t held() const { return m_ring_end - m_ring_start; }
    bool pump_staged(NetworkGoal goal);

    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_read(char* data, std::size_t size, std::size_t count, void* self);
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    bool goal_reached(NetworkGoal goal) const;
    /// Under m_state: keeps a piece of the body; false when it does not fit (the transfer pauses).
    bool write_piece(const char* data, std::size_t length);
    void collect_done();
    void header_line(std::string_view line);
    void stop_with(bool timed_out, bool cancelled);

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    // An HTTP transfer's state is shared with the stage thread, whose callbacks fill it under
    // m_state; m_changed wakes the owner waiting in a pump.
    bool m_staged = false;
    bool m_used_stage = false; // its handle went through the stage at least once
    bool m_in_stage = false;   // the stage thread's own flag: the handle is in its multi handle
    int m_stage_lane = -1;     // the stage's multi handle it goes through, chosen at its first add
    mutable std::mutex m_state;
    std::condition_variable m_changed;
    bool m_pretransfer = false;
    std::int64_t m_connect_us = 0;
    CTimeStamp m_sent_stamp;
    CTimeStamp m_answer_stamp;
    std::int64_t m_answer_wait_ms = 0;
    std::shared_ptr<CShareHandle> m_share;
    curl_slist* m_headers = nullptr;
    curl_slist* m_quote = nullptr;
    CInternetTimeouts m_timeouts;
    std::atomic<bool> m_cancel{false};
    bool m_ftp = false;
    std::atomic<bool> m_running{false}; // added to the multi handle
    std::atomic<bool> m_done{false};
    CURLcode m_result = CURLE_OK;
    bool m_timed_out = false;
    // Set by the fetch stage's thread when its transfer ends; read by the owner at any time.
    std::atomic<bool> m_cancelled{false};
    bool m_header_overflow = false;
    std::atomic<bool> m_answered{false};
    bool m_connected = false;
    bool m_write_paused = false;
    bool m_read_paused = false;
    Clock::time_point m_started;
    Clock::time_point m_last_activity;
    Clock::time_point m_deadline = Clock::time_point::max();
    char m_error[CURL_ERROR_SIZE] = {};

    // The bounded buffer between curl's pushes and the reader's pulls. A push that does not fit
    // pauses the transfer; curl then holds that one piece until take makes room.
    static constexpr std::size_t kRingSize = 2 * CURL_MAX_WRITE_SIZE;
    std::unique_ptr<char[]> m_ring;
    std::size_t m_ring_start = 0;
    std::size_t m_ring_end = 0;
    std::int64_t m_body_received = 0;

    const char* m_upload = nullptr;
    std::size_t m_upload_left = 0;
    bool m_upload_ended = false;

    std::size_t m_header_bytes = 0;
    int m_status = 0;
    bool m_headers_complete = false;
    std::string m_content_type;
    bool m_has_content_type = false;
    std::int64_t m_content_length = 0;
    bool m_has_content_length = false;
    std::string m_last_modified;
    std::string m_location;
    bool m_has_location = false;
    std::string m_server;
    std::string m_www_authenticate;
    std::string m_last_response;
};
