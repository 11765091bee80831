// fetch_stage.h: the one libcurl multi handle through which every HTTP request of the process
// runs, on a thread of its own, and the requests made ahead of the readers that will want them.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class CNetworkRequest;

/// The process's HTTP transfers in one multi handle. Its pool keeps the connections of every
/// reader (site reading, link checks, robots.txt), so a reader's next request to a server goes on
/// any idle connection to it; HTTP/2 servers get their requests multiplexed over one connection.
/// No host ever has more than kMaxHostConnections open: the limit is the multi handle's, the one
/// place it is kept. Requests beyond it wait in curl's queue for a connection.
///
/// Only the stage thread calls curl on the handles of its transfers; the requests' owners post
/// commands (add, remove, resume) and wait on the request itself for what the callbacks fill.
///
/// Made ahead: a reader that knows which addresses it will ask for next starts their GET requests
/// here (make_ahead), at most kFetchAhead at a time; the reader that then asks for one of them with
/// the same options (the same key) takes the running or finished transfer over (take_ahead)
/// instead of sending it again. A transfer made ahead that failed is never taken: its reader asks
/// anew, so the failure policy sees only its own attempts.
class CFetchStage
{
public:
    static constexpr long kMaxHostConnections = 16;
    static constexpr std::size_t kFetchAhead = 32;
    /// A transfer made ahead that nobody took within this time is dropped.
    static constexpr std::chrono::seconds kAheadLifetime{30};

    /// The process's stage, made (and its thread started) at the first call.
    static CFetchStage& instance();
    ~CFetchStage();
    CFetchStage(const CFetchStage&) = delete;
    CFetchStage& operator=(const CFetchStage&) = delete;

    /// Queues the request's handle for the multi handle; the stage thread adds it.
    void add(CNetworkRequest* request);
    /// Takes the request's handle out of the multi handle; when it returns the stage thread no
    /// longer touches the request.
    void remove(CNetworkRequest* request);
    /// Lets a transfer paused for lack of room go on.
    void resume(CNetworkRequest* request);
    /// Closes the pool's idle connections when no transfer runs (the Internet access closes);
    /// with transfers running it does nothing.
    void close_idle_connections();

    /// Reserves the key for a transfer to be made ahead: true when none runs or waits for it and
    /// fewer than kFetchAhead wait to be taken. The maker then keeps its transfer (keep_ahead)
    /// or gives the key up (abandon_ahead); a reader taking the key meanwhile waits for that.
    bool reserve_ahead(const std::string& key);
    /// Keeps the started transfer of a reserved key until it is taken or dropped.
    void keep_ahead(const std::string& key, std::unique_ptr<CNetworkRequest> request);
    void abandon_ahead(const std::string& key);
    /// The transfer made ahead for the key, still running or answered; null when there is none
    /// or it failed.
    std::unique_ptr<CNetworkRequest> take_ahead(const std::string& key);
    /// Drops every transfer made ahead (a stop, or the end of a read); their requests end at once.
    void drop_ahead();
    std::size_t ahead_count();
    /// Idle requests kept for the next requests made ahead, which then need no new handles.
    void give_spare(std::unique_ptr<CNetworkRequest> request);
    std::unique_ptr<CNetworkRequest> take_spare();
    /// Transfers in the multi handle now, made ahead or not.
    int transfer_count() const { return m_transfer_count.load(); }

private:
    CFetchStage();
    void run();
    void process_commands();
    void collect_done();
    void make_multi();
    /// Wakes the stage thread's wait for a command just posted; m_lock held.
    void wake_locked();

    enum class CommandKind
    {
        Add,
        Remove,
        Resume,
        CloseIdle,
    };
    struct CCommand
    {
        CommandKind kind;
        CNetworkRequest* request;
    };
    /// Posts a command and waits until the stage thread carried it out.
    void post_and_wait(CommandKind kind, CNetworkRequest* request);

    struct CAhead
    {
        std::unique_ptr<CNetworkRequest> request;
        std::chrono::steady_clock::time_point made;
    };

    CURLM* m_multi = nullptr;
    int m_transfers = 0; // the stage thread's count of the handles in the multi handle
    std::atomic<int> m_transfer_count{0}; // its copy for other threads
    std::mutex m_lock;                    // the command queue and the count of commands carried out
    std::condition_variable m_carried_out;
    std::vector<CCommand> m_commands;
    std::uint64_t m_posted = 0;
    std::uint64_t m_done = 0;
    bool m_quit = false;
    bool m_polling = false; // the stage thread waits, or is about to, and nobody woke it yet

    std::mutex m_ahead_lock;
    std::condition_variable m_ahead_kept;            // a reserved key was kept or given up
    std::unordered_map<std::string, CAhead> m_ahead; // a reserved key has no request yet
    std::vector<std::unique_ptr<CNetworkRequest>> m_spares;

    std::thread m_thread; // last: started once the members above stand
};
