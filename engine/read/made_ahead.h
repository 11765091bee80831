// made_ahead.h: which queued nodes of a read had their request made ahead already.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <unordered_set>

class CGraphNode;

/// The nodes whose fetch an agent started ahead (or that an agent took), so that the agents
/// looking at the front of the parse queue start each one once. Bounded: the oldest marks go
/// first, long after their nodes left the front of the queue.
class CMadeAhead
{
public:
    static constexpr std::size_t kMarks = 1024;

    bool is_marked(const CGraphNode* node)
    {
        std::lock_guard lock(m_lock);
        return m_marked.count(node) != 0;
    }
    /// Marks the node when it was not marked and claim (called under the lock, so an agent taking
    /// the node waits) says yes; true when it did.
    template <typename Claim> bool claim(const CGraphNode* node, Claim&& claim)
    {
        std::lock_guard lock(m_lock);
        if (m_marked.count(node) != 0 || !claim())
            return false;
        add_locked(node);
        return true;
    }
    /// True when the node was not marked yet; it is marked now.
    bool mark(const CGraphNode* node)
    {
        std::lock_guard lock(m_lock);
        if (m_marked.count(node) != 0)
            return false;
        add_locked(node);
        return true;
    }
    void clear()
    {
        std::lock_guard lock(m_lock);
        m_marked.clear();
        m_order.clear();
    }

private:
    void add_locked(const CGraphNode* node)
    {
        m_marked.insert(node);
        m_order.push_back(node);
        if (m_order.size() > kMarks)
        {
            m_marked.erase(m_order.front());
            m_order.pop_front();
        }
    }

    std::mutex m_lock;
    std::unordered_set<const CGraphNode*> m_marked;
    std::deque<const CGraphNode*> m_order;
};
