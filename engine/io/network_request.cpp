/*
 * Carries one network transfer at a time from libcurl to an owner that pulls its data. An FTP
 * transfer is driven by the owner's own calls to pump through a private multi handle; any other is
 * handed to the fetch stage, whose thread runs the callbacks while the owner waits in pump_staged.
 * The callbacks put header facts into fields and body bytes into a fixed buffer, both guarded by
 * m_state, and a full buffer pauses the transfer until take makes room. The order is prepare, the
 * options, start, then pump and take in turn until pump returns false. Prepare may then begin the
 * next transfer on the same object.
 */
#include "engine/io/network_request.h"

#include "engine/io/fetch_stage.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Only the line is folded to lower case, so name must be given in lower case. The value loses
// spaces and tabs at both ends: "Content-Length: 42 " asked for as "content-length" gives "42".
bool header_is(std::string_view line, std::string_view name, std::string_view& value)
{
    // The size test keeps the index in range, and the colon test stops a longer name from
    // matching: "server" does not match "Server-Timing: x", which has "-" at that place.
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

// An overlong value is cut to the limit and kept, not refused, so a server cannot make a field
// grow without bound.
void assign_capped(std::string& out, std::string_view value)
{
    out.assign(value.substr(0, CNetworkRequest::kMaxHeaderValue));
}
} // namespace

CNetworkRequest::CNetworkRequest()
{
    internet_global_init();
    // When the buffer cannot be allocated, the constructor leaves before it makes the two curl
    // handles.
    m_ring.reset(new (std::nothrow) char[kRingSize]);
    if (!m_ring)
        return;
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
}

CNetworkRequest::~CNetworkRequest()
{
    // Also waits out a command the stage has not carried out yet.
    if (m_used_stage)
        CFetchStage::instance().remove(this);
    else if (m_running && m_multi != nullptr && m_easy != nullptr)
        curl_multi_remove_handle(m_multi, m_easy);
    // The easy handle goes before the multi handle and the two lists: libcurl keeps only pointers
    // to the lists, so they must outlive the handle that refers to them.
    if (m_easy != nullptr)
        curl_easy_cleanup(m_easy);
    if (m_multi != nullptr)
        curl_multi_cleanup(m_multi);
    if (m_headers != nullptr)
        curl_slist_free_all(m_headers);
    if (m_quote != nullptr)
        curl_slist_free_all(m_quote);
}

// Brings the object back to the state before a transfer. Options and lists set earlier are gone
// afterwards, so set_headers, set_quote and attach_share belong after this call. m_cancel is not
// reset here, so a cancel asked for between two transfers is not lost by this step.
void CNetworkRequest::prepare(bool ftp)
{
    // A running transfer is taken off its driver first, because the options of a handle must not
    // be reset while a transfer uses them.
    if (m_running)
        abort();
    curl_easy_reset(m_easy);
    // The reset above dropped the handle's pointers to the old lists, so they can be freed now and
    // not earlier.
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
    m_staged = !ftp;
    // Stays set once a transfer was staged, even if the object later serves FTP, so that the
    // destructor still settles with the stage.
    m_used_stage = m_used_stage || m_staged;
    m_pretransfer = false;
    m_connect_us = 0;
    m_sent_stamp = {};
    m_answer_stamp = {};
    m_answer_wait_ms = 0;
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

    // Keeps libcurl from using signals for its time-outs, which is required where several threads
    // make transfers.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // Lets code that holds only the easy handle find its way back to this object.
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    // An aborted transfer leaves a host-name lookup still under way to end on its own, instead
    // of waiting for it: a stop or a deadline must not wait out a resolver that hangs.
    curl_easy_setopt(m_easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CNetworkRequest::on_write);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CNetworkRequest::on_header);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &CNetworkRequest::on_read);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &CNetworkRequest::on_progress);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress callback only with this switched off, and a cancel reaches a
    // running transfer through that callback.
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    // curl would take a proxy from the environment: the program's own setting decides.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    const std::string ca_file = get_ca_file();
    // libcurl copies the string, so the local may end with this call. With no file set the option
    // stays at libcurl's default.
    if (!ca_file.empty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, ca_file.c_str());
    // A copy taken per transfer: time-outs changed while it runs apply from the next prepare.
    m_timeouts = get_internet_timeouts();
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.connect_ms));
}

// Takes ownership of the list and frees the one held before, so the caller must neither free it
// nor pass the same list twice. A null list removes the custom headers.
void CNetworkRequest::set_headers(curl_slist* headers)
{
    if (m_headers != nullptr)
        curl_slist_free_all(m_headers);
    m_headers = headers;
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
}

// Owns the commands as set_headers owns its list; libcurl sends them to the FTP server before the
// transfer itself.
void CNetworkRequest::set_quote(curl_slist* commands)
{
    if (m_quote != nullptr)
        curl_slist_free_all(m_quote);
    m_quote = commands;
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, m_quote);
}

void CNetworkRequest::attach_share(std::shared_ptr<CShareHandle> share)
{
    // The handle is switched over before m_share lets go of the old share: that may be the last
    // reference, and a share cannot be freed while a handle still uses it.
    curl_easy_setopt(m_easy, CURLOPT_SHARE, share ? share->handle() : nullptr);
    m_share = std::move(share);
}

// For a staged transfer the result is true at once, and a failure shows later through pump. For
// FTP the handle is only registered here; nothing moves until pump is called.
bool CNetworkRequest::start()
{
    m_started = Clock::now();
    m_last_activity = m_started;
    m_sent_stamp = CTimeStamp::now();
    if (m_staged)
    {
        // Set before the transfer is handed over: the stage may finish it at once and clear the
        // flag, and setting it afterwards would mark an ended transfer as running.
        m_running = true;
        CFetchStage::instance().add(this);
        return true;
    }
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
    {
        m_done = true;
        m_result = CURLE_FAILED_INIT;
        return false;
    }
    m_running = true;
    return true;
}

// For a staged transfer the caller holds m_state. Done is never reached as a goal, so pump then
// runs until the transfer ends and returns false, which is the normal outcome there.
bool CNetworkRequest::goal_reached(NetworkGoal goal) const
{
    switch (goal)
    {
    case NetworkGoal::Answer:
        // FTP has no header block that ends the answer. The first held bytes show that a download
        // has begun, and a paused read shows that an upload is ready for its data.
        if (m_ftp)
            return held() > 0 || m_read_paused;
        return m_headers_complete;
    case NetworkGoal::Data:
        return held() > 0;
    case NetworkGoal::Upload:
        // Means that libcurl has copied the bytes given, so the caller's buffer is free again, not
        // that the server has received them.
        return m_upload_left == 0;
    case NetworkGoal::Done:
        return false;
    }
    return false;
}

// Returns true when the goal is reached and false when the transfer ended, timed out or was
// cancelled first; the result fields tell these apart.
bool CNetworkRequest::pump(NetworkGoal goal)
{
    if (m_staged)
        return pump_staged(goal);
    for (;;)
    {
        // Tested before m_done, so bytes still held after the transfer has ended are delivered
        // before the end is reported.
        if (goal_reached(goal))
            return true;
        if (m_done)
            return false;
        if (m_cancel.load())
        {
            stop_with(false, true);
            return false;
        }
        // Bytes that came before the deadline were delivered above; a transfer that needs more
        // after it ends, however steadily a server trickles.
        if (Clock::now() >= m_deadline)
        {
            stop_with(true, false);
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
        // wait for more is bounded on its own. The connection stands once the request is under
        // way: on a new connection after the connect and the TLS handshake, on a kept one at
        // once (libcurl gives a kept connection no connect time).
        if (!m_connected)
        {
            curl_off_t under_way_us = 0;
            if (m_answered || (curl_easy_getinfo(m_easy, CURLINFO_PRETRANSFER_TIME_T,
                                                 &under_way_us) == CURLE_OK &&
                               under_way_us > 0))
            {
                m_connected = true;
                m_last_activity = Clock::now();
            }
        }
        // An upload that has been begun but not ended counts as sending even with no bytes left,
        // so the send time-out applies between two pieces.
        const bool sending = m_upload_left > 0 || (m_upload != nullptr && !m_upload_ended);
        std::int64_t limit = sending ? m_timeouts.send_ms : m_timeouts.receive_ms;
        if (!m_connected)
            limit += m_timeouts.connect_ms;
        const Clock::time_point now = Clock::now();
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last_activity).count();
        if (idle >= limit || now >= m_deadline)
        {
            stop_with(true, false);
            return false;
        }
        const auto to_deadline =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - now).count();
        // The shortest bound wins: with 600 ms of idle time left and 5000 ms to the deadline the
        // wait is 600 ms. The added 1 makes up for the fraction lost in rounding down, which could
        // otherwise give waits of 0 and a busy loop just before the deadline.
        const std::int64_t wait = std::min<std::int64_t>({limit - idle, to_deadline + 1, 1000});
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(wait), nullptr);
    }
}

// The stage thread runs the transfer; the owner waits here for what its callbacks bring, with
// the same idle time-outs and deadline as a transfer it drives itself.
bool CNetworkRequest::pump_staged(NetworkGoal goal)
{
    // Held through all the tests and released only inside the wait, so a change made by a callback
    // cannot fall between a test and the wait and go unnoticed.
    std::unique_lock lock(m_state);
    for (;;)
    {
        if (goal_reached(goal))
            return true;
        if (m_done)
            return false;
        const bool cancelled = m_cancel.load();
        const Clock::time_point now = Clock::now();
        if (cancelled || now >= m_deadline)
        {
            // Stopping waits for the stage thread, whose callbacks take this same lock; keeping it
            // here could block both threads for good.
            lock.unlock();
            stop_with(!cancelled, cancelled);
            return false;
        }
        // The idle clock starts again when the connection stands. With the default time-outs, a
        // connect that took 25 s still leaves the answer its full 30 s.
        if (!m_connected && (m_answered || m_pretransfer))
        {
            m_connected = true;
            m_last_activity = now;
        }
        std::int64_t limit = m_timeouts.receive_ms;
        if (!m_connected)
            limit += m_timeouts.connect_ms;
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last_activity).count();
        if (idle >= limit)
        {
            lock.unlock();
            stop_with(true, false);
            return false;
        }
        const auto to_deadline =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - now).count();
        const std::int64_t wait = std::min<std::int64_t>({limit - idle, to_deadline + 1, 1000});
        // A wake-up without cause does no harm, since the loop tests everything again. Later
        // header lines and writes into a filled buffer do not notify; their time is read from
        // m_last_activity at the next wake-up.
        m_changed.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

void CNetworkRequest::stage_finished(CURLcode result)
{
    {
        std::lock_guard lock(m_state);
        m_result = result;
        // The progress callback ends the transfer with this code, which counts as a cancel only if
        // one was asked for.
        if (m_result == CURLE_ABORTED_BY_CALLBACK && m_cancel.load())
            m_cancelled = true;
        // Given up before the end is made known, so that an owner that goes on to its next
        // transfer does not touch m_share at the same time.
        attach_share(nullptr);
        // Last: an owner that sees the end reads everything above.
        m_running.store(false, std::memory_order_release);
        m_done.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
}

// take clears the pause before it asks the stage to resume, and a write that finds no room sets it
// again, so the flag is read afresh under the lock.
bool CNetworkRequest::stage_may_resume()
{
    std::lock_guard lock(m_state);
    return !m_write_paused;
}

void CNetworkRequest::collect_done()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
    {
        if (message->msg != CURLMSG_DONE || message->easy_handle != m_easy)
            continue;
        m_done = true;
        // Copied before the handle is removed, because removing it makes the message invalid.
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
    abort(); // first: afterwards no callback runs for the transfer
    m_timed_out = timed_out;
    m_cancelled = cancelled;
    // Replaces the code that abort set, so that a time-out can be told from a cancel.
    m_result = cancelled ? CURLE_ABORTED_BY_CALLBACK : CURLE_OPERATION_TIMEDOUT;
}

void CNetworkRequest::abort()
{
    if (m_running)
    {
        // An unfinished transfer's connection is closed, not reused.
        if (m_staged)
            CFetchStage::instance().remove(this);
        else
            curl_multi_remove_handle(m_multi, m_easy);
        m_running = false;
    }
    // A transfer that had already ended keeps its own result; only one cut short, or never
    // started, is marked as aborted. Calling this again therefore changes nothing.
    if (!m_done)
    {
        m_done = true;
        m_result = CURLE_ABORTED_BY_CALLBACK;
    }
    if (m_share)
        attach_share(nullptr);
}

// Meant for a thread other than the owner's. The flag alone would be seen only at the next test,
// so both kinds of wait are woken as well: the condition variable for a staged transfer and the
// poll for FTP.
void CNetworkRequest::request_cancel()
{
    m_cancel.store(true);
    {
        // Taken so that an owner about to wait cannot miss the wake-up.
        std::lock_guard lock(m_state);
    }
    m_changed.notify_all();
    // One of the few libcurl calls allowed on a multi handle that another thread is using.
    if (m_multi != nullptr)
        curl_multi_wakeup(m_multi);
}

std::size_t CNetworkRequest::buffered() const
{
    std::lock_guard lock(m_state);
    return held();
}

std::int64_t CNetworkRequest::body_received() const
{
    std::lock_guard lock(m_state);
    return m_body_received;
}

// Gives 0 while the transfer runs, since the handle then belongs to the thread that drives it.
// Afterwards 0 means that a kept connection served the request.
long CNetworkRequest::new_connects() const
{
    long count = 0;
    if (!is_running())
        curl_easy_getinfo(m_easy, CURLINFO_NUM_CONNECTS, &count);
    return count;
}

// Takes at most n bytes and returns how many, 0 when nothing is held; it never waits. A null dest
// discards them.
std::size_t CNetworkRequest::take(char* dest, std::size_t n)
{
    std::size_t count = 0;
    bool resume = false;
    {
        std::lock_guard lock(m_state);
        count = std::min(n, held());
        if (dest != nullptr)
            std::memcpy(dest, m_ring.get() + m_ring_start, count);
        m_ring_start += count;
        // Going back to the front whenever the buffer is empty spares write_piece from moving
        // bytes.
        if (m_ring_start == m_ring_end)
        {
            m_ring_start = 0;
            m_ring_end = 0;
        }
        // Waits for room for the largest piece that libcurl writes at once, 16 KB by default.
        // Resuming with less could make the held piece fail to fit and pause the transfer again
        // straight away.
        if (m_write_paused && m_running && kRingSize - held() >= CURL_MAX_WRITE_SIZE)
        {
            m_write_paused = false;
            resume = true;
        }
    }
    // May deliver the held piece at once, into the room just made (without the lock, which the
    // write callback takes).
    if (resume && m_staged)
        CFetchStage::instance().resume(this);
    else if (resume)
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    return count;
}

// The bytes are not copied: they must stay in place until the Upload goal is reached or the
// transfer has ended. The idle clock restarts, so the time the owner took to prepare them is not
// held against the server.
void CNetworkRequest::give_upload(const char* bytes, std::size_t count)
{
    m_upload = bytes;
    m_upload_left = count;
    m_last_activity = Clock::now();
    if (m_read_paused && m_running)
    {
        // Cleared before the call, since resuming may run on_read at once and that may set it
        // again.
        m_read_paused = false;
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
}

// From now on on_read answers 0, which libcurl takes as the end of the data. A paused read has to
// be resumed, or it would never ask and learn of the end.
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

// After a pause libcurl keeps the whole piece and offers it again later, so a piece must be stored
// completely or not at all.
std::size_t CNetworkRequest::on_write(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    const std::size_t length = size * count;
    bool was_empty = false;
    {
        std::lock_guard lock(r->m_state);
        was_empty = r->held() == 0;
        if (!r->write_piece(data, length))
            return CURL_WRITEFUNC_PAUSE;
    }
    // Only an owner that found nothing to take waits for data.
    if (was_empty && r->m_staged)
        r->m_changed.notify_all();
    return length;
}

// Called with m_state held. The held bytes always lie in one stretch from m_ring_start to
// m_ring_end and never wrap round, which lets take copy them in one go.
bool CNetworkRequest::write_piece(const char* data, std::size_t length)
{
    CNetworkRequest* r = this;
    // Noted even when the piece is refused below: the server did send, so the idle clock restarts.
    r->m_answered = true;
    r->m_last_activity = Clock::now();
    if (kRingSize - r->held() < length)
    {
        r->m_write_paused = true;
        return false;
    }
    // There is room in total but not behind the held bytes, so they move to the front. In a buffer
    // of 100 with bytes 60 to 90 held, a piece of 30 would end at 120; after the move the held
    // bytes fill 0 to 30 and the piece 30 to 60.
    if (r->m_ring_end + length > kRingSize)
    {
        const std::size_t held = r->held();
        std::memmove(r->m_ring.get(), r->m_ring.get() + r->m_ring_start, held);
        r->m_ring_start = 0;
        r->m_ring_end = held;
    }
    std::memcpy(r->m_ring.get() + r->m_ring_end, data, length);
    r->m_ring_end += length;
    // Counted only once stored, so a piece offered again after a pause is not counted twice.
    r->m_body_received += static_cast<std::int64_t>(length);
    return true;
}

// Called once for each header line, which does not end in a zero byte. Returning anything but the
// length makes libcurl fail the transfer.
std::size_t CNetworkRequest::on_header(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    const std::size_t length = size * count;
    bool completed = false;
    {
        std::lock_guard lock(r->m_state);
        r->m_answered = true;
        r->m_last_activity = Clock::now();
        // Adds up over the whole transfer, interim answers and trailers included, as only prepare
        // sets it back to 0.
        r->m_header_bytes += length;
        if (r->m_header_bytes > kMaxHeaderBytes)
        {
            r->m_header_overflow = true;
            return 0; // ends the transfer
        }
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // Compared with the state afterwards so that the stamps below are taken once, at the line
        // that completes the headers, and trailers leave them alone.
        const bool was_complete = r->m_headers_complete;
        r->header_line(line);
        completed = r->m_headers_complete && !was_complete;
        if (completed)
        {
            // Noted here, on the thread that drives the handle, while the transfer runs on.
            r->m_answer_stamp = CTimeStamp::now();
            r->m_answer_wait_ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - r->m_started)
                    .count();
            curl_off_t connect_us = 0;
            if (curl_easy_getinfo(r->m_easy, CURLINFO_CONNECT_TIME_T, &connect_us) == CURLE_OK)
                r->m_connect_us = static_cast<std::int64_t>(connect_us);
        }
    }
    // The owner waits for the whole answer, not for each line (the idle time-out reads the
    // time of the last one when it wakes).
    if (completed && r->m_staged)
        r->m_changed.notify_all();
    return length;
}

// Called with m_state held, with the line break already removed. An HTTP answer goes through
// status line, fields and empty line, and only the last can complete it.
void CNetworkRequest::header_line(std::string_view line)
{
    if (m_ftp)
    {
        // Each reply line replaces the one before, so the last thing the server said remains.
        if (!line.empty())
            assign_capped(m_last_response, line);
        return;
    }
    // Trailers of a chunked or HTTP/2 answer do not change what its headers said.
    if (m_headers_complete)
        return;
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/")
    {
        // A new answer (after an interim 1xx one): forget what the previous one said.
        int status = 0;
        // Reads at most three digits after the first space: "HTTP/1.1 404 Not Found" gives 404.
        // Without a space or a digit there the status is 0.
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
        // An empty line also ends an interim answer such as 100 or 103; only a status of 200 or
        // more is the answer that the owner waits for.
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
            // The limit is tested before the multiplication, so the next digit cannot overflow. A
            // sign, a unit or a list such as "12, 12" makes the length unknown.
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
        // The first challenge that is not empty is kept and later ones are ignored, whereas the
        // other fields take the last value sent.
        if (m_www_authenticate.empty())
            assign_capped(m_www_authenticate, value);
    }
}

// Copies as much as fits and keeps the rest for the next call: with 20000 bytes given and room for
// 16384, the second call hands over 3616.
std::size_t CNetworkRequest::on_read(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    const std::size_t room = size * count;
    std::lock_guard lock(r->m_state);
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
    // Nothing to send yet, but more may come: give_upload or end_upload sees this flag and resumes
    // the transfer. It also tells the Answer goal that an FTP upload is ready.
    r->m_read_paused = true;
    return CURL_READFUNC_PAUSE;
}

// libcurl calls this regularly, even when no data moves, so a cancel also ends a transfer whose
// server is silent. The byte counts are not used.
int CNetworkRequest::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* r = static_cast<CNetworkRequest*>(self);
    if (r->m_staged)
    {
        // Tells the owner's wait that the connection stands (the request is under way).
        curl_off_t under_way_us = 0;
        bool changed = false;
        {
            std::lock_guard lock(r->m_state);
            // Tested first, so the time is looked up only until it turns positive and the owner is
            // woken for it once per transfer.
            if (!r->m_pretransfer &&
                curl_easy_getinfo(r->m_easy, CURLINFO_PRETRANSFER_TIME_T, &under_way_us) ==
                    CURLE_OK &&
                under_way_us > 0)
                r->m_pretransfer = changed = true;
        }
        if (changed)
            r->m_changed.notify_all();
    }
    return r->m_cancel.load() ? 1 : 0;
}
