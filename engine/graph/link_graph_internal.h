// link_graph_internal.h: helpers that the link graph's source files share; not for other users.
#pragma once

#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace link_graph_detail
{
/// The statistics changes a thread holds back while a CDeferredStats lives on it.
inline thread_local std::vector<std::pair<int, std::int32_t>>* t_deferred_stats = nullptr;

/// One statistics change (event 12) with the op and the content flags.
inline void publish_stat(int op, std::int32_t flags = 0)
{
    if (t_deferred_stats != nullptr)
    {
        t_deferred_stats->emplace_back(op, flags);
        return;
    }
    CSubscriber::instance().publish(kEventStatistics, static_cast<WPARAM>(op),
                                    static_cast<LPARAM>(flags));
}

/// While it lives, publish_stat on its thread only records; publish() (or the end of its life)
/// publishes what was recorded, in its order. A page's links are linked in one hold of the
/// main lock, and the bus, whose locks every agent takes, is better not reached under it. An
/// inner one on a thread that has one already leaves the recording to the outer.
class CDeferredStats
{
public:
    CDeferredStats()
    {
        if (t_deferred_stats == nullptr)
            t_deferred_stats = &m_pending;
    }
    ~CDeferredStats() { publish(); }
    CDeferredStats(const CDeferredStats&) = delete;
    CDeferredStats& operator=(const CDeferredStats&) = delete;

    void publish()
    {
        if (t_deferred_stats != &m_pending)
            return;
        t_deferred_stats = nullptr;
        for (const auto& [op, flags] : m_pending)
            publish_stat(op, flags);
        m_pending.clear();
    }

private:
    std::vector<std::pair<int, std::int32_t>> m_pending;
};
} // namespace link_graph_detail
