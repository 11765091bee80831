#include "engine/io/fetch_stage.h"

#include "engine/io/internet_session.h"
#include "engine/io/network_request.h"

#include <utility>

// One multi handle and the thread that runs it, with the commands posted to it.
struct CFetchStage::CLane
{
    CURLM* multi = nullptr;
    int transfers = 0; // the lane thread's count of the handles in its multi handle
    std::atomic<int> transfer_count{0}; // its copy for other threads
    std::mutex lock;                    // the command queue and the count of commands carried out
    std::condition_variable carried_out;
    std::vector<CCommand> commands;
    std::uint64_t posted = 0;
    std::uint64_t done = 0;
    bool quit = false;
    bool polling = false; // the lane thread waits, or is about to, and nobody woke it yet
    std::thread thread;
};

CFetchStage& CFetchStage::instance()
{
    static CFetchStage stage;
    return stage;
}

CFetchStage::CFetchStage()
{
    internet_global_init();
    for (int i = 0; i < kLanes; ++i)
    {
        m_lanes.push_back(std::make_unique<CLane>());
        make_multi(*m_lanes.back());
    }
    for (const std::unique_ptr<CLane>& owned : m_lanes)
        owned->thread = std::thread([this, &lane = *owned] { run(lane); });
}

void CFetchStage::make_multi(CLane& lane)
{
    lane.multi = curl_multi_init();
    if (lane.multi == nullptr)
        return;
    constexpr long share = kMaxHostConnections / kLanes;
    static_assert(share * kLanes == kMaxHostConnections, "the lanes share the limit equally");
    curl_multi_setopt(lane.multi, CURLMOPT_MAX_HOST_CONNECTIONS, share);
    curl_multi_setopt(lane.multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    // Idle connections kept for the next requests: a host's whole share, for a few hosts.
    curl_multi_setopt(lane.multi, CURLMOPT_MAXCONNECTS, 4 * share);
}

CFetchStage::~CFetchStage()
{
    drop_ahead();
    {
        std::vector<std::unique_ptr<CNetworkRequest>> spares;
        {
            std::lock_guard lock(m_ahead_lock);
            spares.swap(m_spares);
        }
    }
    for (const std::unique_ptr<CLane>& lane : m_lanes)
    {
        std::lock_guard lock(lane->lock);
        lane->quit = true;
        curl_multi_wakeup(lane->multi);
    }
    for (const std::unique_ptr<CLane>& lane : m_lanes)
    {
        if (lane->thread.joinable())
            lane->thread.join();
        if (lane->multi != nullptr)
            curl_multi_cleanup(lane->multi);
    }
}

CFetchStage::CLane& CFetchStage::lane_of(CNetworkRequest* request)
{
    // Chosen once, by the owner before its first add: every later command of the request goes to
    // the thread that holds its handle.
    if (request->m_stage_lane < 0)
        request->m_stage_lane = static_cast<int>(m_next_lane.fetch_add(1) % kLanes);
    return *m_lanes[static_cast<std::size_t>(request->m_stage_lane)];
}

int CFetchStage::transfer_count() const
{
    int count = 0;
    for (const std::unique_ptr<CLane>& lane : m_lanes)
        count += lane->transfer_count.load();
    return count;
}

void CFetchStage::add(CNetworkRequest* request)
{
    post(lane_of(request), CommandKind::Add, request);
}

void CFetchStage::post(CLane& lane, CommandKind kind, CNetworkRequest* request)
{
    std::lock_guard lock(lane.lock);
    lane.commands.push_back({kind, request});
    ++lane.posted;
    // Under the lock: the lane thread replaces the handle under it (close_idle_connections).
    wake_locked(lane);
}

void CFetchStage::wake_locked(CLane& lane)
{
    // A lane thread that is not waiting looks at the commands before it waits again; waking it
    // anyway costs a write to its wake-up socket and a read of it for every command.
    if (!lane.polling)
        return;
    lane.polling = false;
    curl_multi_wakeup(lane.multi);
}

void CFetchStage::remove(CNetworkRequest* request)
{
    CLane& lane = lane_of(request);
    if (std::this_thread::get_id() == lane.thread.get_id())
    {
        if (request->m_in_stage)
        {
            curl_multi_remove_handle(lane.multi, request->m_easy);
            request->m_in_stage = false;
            --lane.transfers;
        }
        return;
    }
    post_and_wait(lane, CommandKind::Remove, request);
}

void CFetchStage::close_idle_connections()
{
    for (const std::unique_ptr<CLane>& lane : m_lanes)
        post_and_wait(*lane, CommandKind::CloseIdle, nullptr);
}

void CFetchStage::post_and_wait(CLane& lane, CommandKind kind, CNetworkRequest* request)
{
    std::unique_lock lock(lane.lock);
    lane.commands.push_back({kind, request});
    const std::uint64_t mine = ++lane.posted;
    wake_locked(lane);
    lane.carried_out.wait(lock, [&] { return lane.done >= mine || lane.quit; });
}

void CFetchStage::resume(CNetworkRequest* request)
{
    post(lane_of(request), CommandKind::Resume, request);
}

void CFetchStage::run(CLane& lane)
{
    for (;;)
    {
        {
            std::lock_guard lock(lane.lock);
            lane.polling = false;
            if (lane.quit)
                break;
        }
        process_commands(lane);
        int running = 0;
        curl_multi_perform(lane.multi, &running);
        collect_done(lane);
        lane.transfer_count.store(lane.transfers);
        bool pending = false;
        {
            std::lock_guard lock(lane.lock);
            pending = !lane.commands.empty() || lane.quit;
            // From here a poster wakes the wait; what it posted before is pending already.
            lane.polling = !pending;
        }
        // curl's own timers shorten the wait; a command wakes it.
        if (!pending)
            curl_multi_poll(lane.multi, nullptr, 0, 1000, nullptr);
    }
    lane.carried_out.notify_all();
}

void CFetchStage::process_commands(CLane& lane)
{
    std::vector<CCommand> commands;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(lane.lock);
        commands.swap(lane.commands);
        count = lane.posted;
    }
    for (const CCommand& command : commands)
    {
        CNetworkRequest* r = command.request;
        switch (command.kind)
        {
        case CommandKind::Add:
            if (curl_multi_add_handle(lane.multi, r->m_easy) == CURLM_OK)
            {
                r->m_in_stage = true;
                ++lane.transfers;
            }
            else
                r->stage_finished(CURLE_FAILED_INIT);
            break;
        case CommandKind::Remove:
            if (r->m_in_stage)
            {
                curl_multi_remove_handle(lane.multi, r->m_easy);
                r->m_in_stage = false;
                --lane.transfers;
            }
            break;
        case CommandKind::CloseIdle:
            if (lane.transfers == 0)
            {
                // Replaced under the lock that posters wake it under; a wake-up that went to the
                // old handle is not needed: the loop looks at the queue before it waits.
                std::lock_guard lock(lane.lock);
                curl_multi_cleanup(lane.multi);
                make_multi(lane);
            }
            break;
        case CommandKind::Resume:
            // May deliver the held piece at once, into the room the owner made.
            if (r->m_in_stage && r->stage_may_resume())
                curl_easy_pause(r->m_easy, CURLPAUSE_CONT);
            break;
        }
    }
    if (!commands.empty())
    {
        {
            std::lock_guard lock(lane.lock);
            lane.done = count;
        }
        lane.carried_out.notify_all();
    }
}

void CFetchStage::collect_done(CLane& lane)
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(lane.multi, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        // A finished transfer gives its connection back to the pool at once.
        curl_multi_remove_handle(lane.multi, easy);
        --lane.transfers;
        if (auto* r = reinterpret_cast<CNetworkRequest*>(owner))
        {
            r->m_in_stage = false;
            r->stage_finished(result);
        }
    }
}

// ---- Transfers made ahead ----------------------------------------------------------------------

bool CFetchStage::reserve_ahead(const std::string& key)
{
    std::vector<std::unique_ptr<CNetworkRequest>> stale;
    bool reserved = false;
    {
        std::lock_guard lock(m_ahead_lock);
        const auto now = std::chrono::steady_clock::now();
        for (auto i = m_ahead.begin(); i != m_ahead.end();)
        {
            if (i->second.request && now - i->second.made > kAheadLifetime)
            {
                stale.push_back(std::move(i->second.request));
                i = m_ahead.erase(i);
            }
            else
                ++i;
        }
        if (m_ahead.size() < kFetchAhead && m_ahead.find(key) == m_ahead.end())
        {
            m_ahead[key].made = now;
            reserved = true;
        }
    }
    // Ended without the lock: a running one waits for the stage thread.
    stale.clear();
    return reserved;
}

void CFetchStage::keep_ahead(const std::string& key, std::unique_ptr<CNetworkRequest> request)
{
    {
        std::lock_guard lock(m_ahead_lock);
        const auto found = m_ahead.find(key);
        // Dropped meanwhile (a stop): the request ends here, on the maker's thread.
        if (found == m_ahead.end() || found->second.request)
            return;
        found->second.request = std::move(request);
        found->second.made = std::chrono::steady_clock::now();
    }
    m_ahead_kept.notify_all();
}

void CFetchStage::abandon_ahead(const std::string& key)
{
    {
        std::lock_guard lock(m_ahead_lock);
        const auto found = m_ahead.find(key);
        if (found != m_ahead.end() && !found->second.request)
            m_ahead.erase(found);
    }
    m_ahead_kept.notify_all();
}

std::unique_ptr<CNetworkRequest> CFetchStage::take_ahead(const std::string& key)
{
    std::unique_ptr<CNetworkRequest> taken;
    {
        std::unique_lock lock(m_ahead_lock);
        auto found = m_ahead.find(key);
        // A maker between its reservation and its start takes a moment (no network wait).
        for (int i = 0; i < 100 && found != m_ahead.end() && !found->second.request; ++i)
        {
            m_ahead_kept.wait_for(lock, std::chrono::milliseconds(10));
            found = m_ahead.find(key);
        }
        if (found == m_ahead.end() || !found->second.request)
            return nullptr;
        taken = std::move(found->second.request);
        m_ahead.erase(found);
    }
    // Only a transfer still under way or answered stands for the reader's own: one that failed
    // (the server was down a moment ago, say) is asked anew.
    if (taken && taken->is_done() && (taken->result() != CURLE_OK || taken->status() == 0))
        taken.reset();
    return taken;
}

void CFetchStage::drop_ahead()
{
    std::unordered_map<std::string, CAhead> dropped;
    {
        std::lock_guard lock(m_ahead_lock);
        dropped.swap(m_ahead);
    }
    m_ahead_kept.notify_all();
}

void CFetchStage::give_spare(std::unique_ptr<CNetworkRequest> request)
{
    // A running one, or one too many, ends as the caller lets it go (without the lock).
    if (!request || request->is_running())
        return;
    std::lock_guard lock(m_ahead_lock);
    if (m_spares.size() < kFetchAhead)
        m_spares.push_back(std::move(request));
}

std::unique_ptr<CNetworkRequest> CFetchStage::take_spare()
{
    std::lock_guard lock(m_ahead_lock);
    if (m_spares.empty())
        return nullptr;
    std::unique_ptr<CNetworkRequest> spare = std::move(m_spares.back());
    m_spares.pop_back();
    return spare;
}

std::size_t CFetchStage::ahead_count()
{
    std::lock_guard lock(m_ahead_lock);
    return m_ahead.size();
}
