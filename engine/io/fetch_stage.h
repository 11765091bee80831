// fetch_stage.h: the libcurl multi handles through which every HTTP request of the process runs,
// each on a thread of its own, and the requests made ahead of the readers that will want them.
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

/// The process's HTTP transfers in kLanes multi handles, each run by a thread of its own: on a
/// fast server one thread's share of curl's work per request, not the server, would set the pace
/// of a read. A request keeps the lane of its first transfer for its life (its reader's next
/// requests go the same way), and the lanes are handed out in turn. A lane's pool keeps the
/// connections of its readers (site reading, link checks, robots.txt), so a reader's next request
/// to a server goes on an idle connection to it; HTTP/2 servers get each lane's requests
/// multiplexed over one connection. No host ever has more than kMaxHostConnections open: each
/// lane's multi handle holds its equal share of that one limit. Requests beyond it wait in curl's
/// queue for a connection.
///
/// Only a lane's thread calls curl on the handles of its transfers; the requests' owners post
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
    static constexpr int kLanes = 2;
    static constexpr std::size_t kFetchAhead = 32;
    /// A transfer made ahead that nobody took within this time is dropped.
    static constexpr std::chrono::seconds kAheadLifetime{30};

    /// The process's stage, made (and its thread started) at the first call.
    static CFetchStage& instance();
    ~CFetchStage();
    CFetchStage(const CFetchStage&) = delete;
    CFetchStage& operator=(const CFetchStage&) = delete;

    /// Queues the request's handle for its lane's multi handle; the lane's thread adds it.
    void add(CNetworkRequest* request);
    /// Takes the request's handle out of its multi handle; when it returns the lane's thread no
    /// longer touches the request.
    void remove(CNetworkRequest* request);
    /// Lets a transfer paused for lack of room go on.
    void resume(CNetworkRequest* request);
    /// Closes each lane's idle connections when none of its transfers runs (the Internet access
    /// closes); a lane with transfers running keeps its pool.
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
    /// Transfers in the multi handles now, made ahead or not.
    int transfer_count() const;

private:
    struct CLane;

    CFetchStage();
    CLane& lane_of(CNetworkRequest* request);
    void run(CLane& lane);
    void process_commands(CLane& lane);
    void collect_done(CLane& lane);
    static void make_multi(CLane& lane);
    /// Wakes the lane thread's wait for a command just posted; the lane's lock held.
    static void wake_locked(CLane& lane);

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
    /// Posts a command to the lane, without waiting or until its thread carried it out.
    static void post(CLane& lane, CommandKind kind, CNetworkRequest* request);
    static void post_and_wait(CLane& lane, CommandKind kind, CNetworkRequest* request);

    struct CAhead
    {
        std::unique_ptr<CNetworkRequest> request;
        std::chrono::steady_clock::time_point made;
    };

    std::vector<std::unique_ptr<CLane>> m_lanes; // each lane's thread started once it stands
    std::atomic<unsigned> m_next_lane{0};

    std::mutex m_ahead_lock;
    std::condition_variable m_ahead_kept;            // a reserved key was kept or given up
    std::unordered_map<std::string, CAhead> m_ahead; // a reserved key has no request yet
    std::vector<std::unique_ptr<CNetworkRequest>> m_spares;
};
