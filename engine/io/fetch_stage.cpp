#include "engine/io/fetch_stage.h"

#include "engine/io/internet_session.h"
#include "engine/io/network_request.h"

#include <utility>

CFetchStage& CFetchStage::instance()
{
    static CFetchStage stage;
    return stage;
}

CFetchStage::CFetchStage()
{
    internet_global_init();
    make_multi();
    m_thread = std::thread([this] { run(); });
}

void CFetchStage::make_multi()
{
    m_multi = curl_multi_init();
    if (m_multi == nullptr)
        return;
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    // Idle connections kept for the next requests: a host's whole share, for a few hosts.
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 4 * kMaxHostConnections);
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
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        curl_multi_wakeup(m_multi);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_multi != nullptr)
        curl_multi_cleanup(m_multi);
}

void CFetchStage::add(CNetworkRequest* request)
{
    std::lock_guard lock(m_lock);
    m_commands.push_back({CommandKind::Add, request});
    ++m_posted;
    // Under the lock: the stage thread replaces the handle under it (close_idle_connections).
    wake_locked();
}

void CFetchStage::wake_locked()
{
    // A stage thread that is not waiting looks at the commands before it waits again; waking it
    // anyway costs a write to its wake-up socket and a read of it for every command.
    if (!m_polling)
        return;
    m_polling = false;
    curl_multi_wakeup(m_multi);
}

void CFetchStage::remove(CNetworkRequest* request)
{
    if (std::this_thread::get_id() == m_thread.get_id())
    {
        if (request->m_in_stage)
        {
            curl_multi_remove_handle(m_multi, request->m_easy);
            request->m_in_stage = false;
            --m_transfers;
        }
        return;
    }
    post_and_wait(CommandKind::Remove, request);
}

void CFetchStage::close_idle_connections()
{
    post_and_wait(CommandKind::CloseIdle, nullptr);
}

void CFetchStage::post_and_wait(CommandKind kind, CNetworkRequest* request)
{
    std::unique_lock lock(m_lock);
    m_commands.push_back({kind, request});
    const std::uint64_t mine = ++m_posted;
    wake_locked();
    m_carried_out.wait(lock, [&] { return m_done >= mine || m_quit; });
}

void CFetchStage::resume(CNetworkRequest* request)
{
    std::lock_guard lock(m_lock);
    m_commands.push_back({CommandKind::Resume, request});
    ++m_posted;
    wake_locked();
}

void CFetchStage::run()
{
    for (;;)
    {
        {
            std::lock_guard lock(m_lock);
            m_polling = false;
            if (m_quit)
                break;
        }
        process_commands();
        int running = 0;
        curl_multi_perform(m_multi, &running);
        collect_done();
        m_transfer_count.store(m_transfers);
        bool pending = false;
        {
            std::lock_guard lock(m_lock);
            pending = !m_commands.empty() || m_quit;
            // From here a poster wakes the wait; what it posted before is pending already.
            m_polling = !pending;
        }
        // curl's own timers shorten the wait; a command wakes it.
        if (!pending)
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    m_carried_out.notify_all();
}

void CFetchStage::process_commands()
{
    std::vector<CCommand> commands;
    std::uint64_t count = 0;
    {
        std::lock_guard lock(m_lock);
        commands.swap(m_commands);
        count = m_posted;
    }
    for (const CCommand& command : commands)
    {
        CNetworkRequest* r = command.request;
        switch (command.kind)
        {
        case CommandKind::Add:
            if (curl_multi_add_handle(m_multi, r->m_easy) == CURLM_OK)
            {
                r->m_in_stage = true;
                ++m_transfers;
            }
            else
                r->stage_finished(CURLE_FAILED_INIT);
            break;
        case CommandKind::Remove:
            if (r->m_in_stage)
            {
                curl_multi_remove_handle(m_multi, r->m_easy);
                r->m_in_stage = false;
                --m_transfers;
            }
            break;
        case CommandKind::CloseIdle:
            if (m_transfers == 0)
            {
                // Replaced under the lock that posters wake it under; a wake-up that went to the
                // old handle is not needed: the loop looks at the queue before it waits.
                std::lock_guard lock(m_lock);
                curl_multi_cleanup(m_multi);
                make_multi();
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
            std::lock_guard lock(m_lock);
            m_done = count;
        }
        m_carried_out.notify_all();
    }
}

void CFetchStage::collect_done()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued))
    {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        char* owner = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
        // A finished transfer gives its connection back to the pool at once.
        curl_multi_remove_handle(m_multi, easy);
        --m_transfers;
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
