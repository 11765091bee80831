/*
 * Posts events to subscribed windows and holds owned copies of larger data until a handler takes
 * them. Plain events go from their slot straight to post_message; texts, values and questions pass
 * through publish_payloads, which stores a copy per window and posts its ticket, and take_object
 * later hands that copy over. Slots, payloads and the ticket counter share m_lock: the functions
 * ending in _locked expect it held, while release_orphaned_payloads takes it itself and is called
 * only once the caller's own lock is released.
 */
#include "engine/bus/subscriber.h"

#include <algorithm>
#include <chrono>

namespace
{
constexpr std::size_t kSlotBlock = 10; // list storage grows in blocks of this many entries

bool is_event(int event)
{
    return event >= 0 && event < kEventCount;
}
} // namespace

CSubscriber& CSubscriber::instance()
{
    static CSubscriber bus;
    return bus;
}

CSubscriber::CSubscriber()
{
    // Reserved up front so that subscribing rarely and publishing never allocates.
    for (auto& slot : m_slots)
        slot.reserve(kSlotBlock);
}

// The map holds raw pointers, so copies nobody took must be destroyed by hand; destroying an
// untaken question also sets its answer.
CSubscriber::~CSubscriber()
{
    for (auto& [ticket, payload] : m_payloads)
        payload.kind->destroy(payload.object);
}

void CSubscriber::subscribe(int event, HWND window, UINT message, CError& status)
{
    if (!is_event(event))
    {
        status.set(0, "CSubscriber", "subscribe", "UNKNOWN");
        return;
    }
    const std::lock_guard lock(m_lock);
    auto& slot = m_slots[static_cast<std::size_t>(event)];
    const bool present = std::any_of(slot.begin(), slot.end(),
                                     [window](const CEntry& e) { return e.window == window; });
    if (present)
    {
        status.set(0, "CSubscriber", "subscribe", "UNKNOWN");
        return;
    }
    // Capacity is raised by hand, so a full slot of 10 entries gets room for 20, then 30.
    if (slot.size() == slot.capacity())
        slot.reserve(slot.size() + kSlotBlock);
    slot.push_back({message, window}); // the back is the head: newest is posted first
}

void CSubscriber::cancel(HWND window, int event, CError& status)
{
    if (is_event(event))
    {
        const std::lock_guard lock(m_lock);
        auto& slot = m_slots[static_cast<std::size_t>(event)];
        const auto it = std::find_if(slot.begin(), slot.end(),
                                     [window](const CEntry& e) { return e.window == window; });
        if (it != slot.end())
        {
            slot.erase(it);
            return;
        }
    }
    // Reached both for an event outside the slots and for a window that is not in the slot.
    status.set(71, "CSubscriber", "cancel", "UNKNOWN");
}

void CSubscriber::cancel_all(HWND window)
{
    {
        const std::lock_guard lock(m_lock);
        for (auto& slot : m_slots)
            std::erase_if(slot, [window](const CEntry& e) { return e.window == window; });
    }
    // The window usually still exists while it cancels; its undelivered payloads go at a later
    // sweep, once it is gone.
    release_orphaned_payloads();
}

void CSubscriber::publish(int event, WPARAM wparam, LPARAM lparam)
{
    if (!is_event(event))
        return;
    const std::lock_guard lock(m_lock);
    auto& slot = m_slots[static_cast<std::size_t>(event)];
    // Walking down by index keeps the loop valid when entry i is erased: only entries already
    // visited shift.
    for (std::size_t i = slot.size(); i-- > 0;)
    {
        const CEntry entry = slot[i];
        // A failed post alone does not end a subscription: a window that still exists stays in the
        // slot and merely misses this event.
        if (!post_message(entry.window, entry.message, wparam, lparam) && !is_window(entry.window))
            remove_window_locked(event, i);
    }
}

std::size_t CSubscriber::publish_text(int event, std::string_view text,
                                      std::optional<std::string_view> second)
{
    // The kind's source type must match what the pointers below point to: a string_view goes in, a
    // std::string is stored.
    const auto& kind = kind_for<std::string, std::string_view>();
    if (!second)
        return publish_payloads(event, kind, &text, nullptr, nullptr);
    return publish_payloads(event, kind, &text, &kind, &*second);
}

void CSubscriber::wait_for_answer(const CEventAnswer& answer)
{
    // A question whose window died is freed by a sweep, which answers it. The wait tests done()
    // every millisecond; a sweep every 50 ms is often enough for so rare a case.
    using clock = std::chrono::steady_clock;
    // Due at once, so the first unanswered test already sweeps.
    auto next_sweep = clock::now();
    wait_while_pumping(
        [&]
        {
            if (answer.is_set())
                return true;
            if (clock::now() < next_sweep)
                return false;
            next_sweep = clock::now() + std::chrono::milliseconds(50);
            // The sweep may destroy the very question waited for, which sets the answer, so it is
            // tested again straight away.
            release_orphaned_payloads();
            return answer.is_set();
        });
}

std::unique_ptr<std::string> CSubscriber::take_text(WPARAM ticket)
{
    return take_payload<std::string>(ticket);
}

std::size_t CSubscriber::pending_payloads_for_testing() const
{
    const std::lock_guard lock(m_lock);
    return m_payloads.size();
}

std::size_t CSubscriber::publish_payloads(int event, const CPayloadKind& wkind, const void* wsource,
                                          const CPayloadKind* lkind, const void* lsource)
{
    if (!is_event(event))
        return 0;
    std::size_t reached = 0;
    {
        const std::lock_guard lock(m_lock);
        auto& slot = m_slots[static_cast<std::size_t>(event)];
        for (std::size_t i = slot.size(); i-- > 0;)
        {
            const CEntry entry = slot[i];
            // Registered before the post: the receiver may take it before post_message returns.
            const WPARAM wticket = add_payload_locked(entry.window, wkind, wsource);
            const WPARAM lticket = lkind ? add_payload_locked(entry.window, *lkind, lsource) : 0;
            if (post_message(entry.window, entry.message, wticket, static_cast<LPARAM>(lticket)))
            {
                ++reached;
                continue;
            }
            // Both copies go at once, because a sweep would not free them while the window lives.
            free_payload_locked(wticket);
            if (lticket != 0)
                free_payload_locked(lticket);
            if (!is_window(entry.window))
                remove_window_locked(event, i);
        }
    }
    // Runs after the block above has released the lock, since the sweep takes it again.
    release_orphaned_payloads();
    return reached;
}

void* CSubscriber::take_object(WPARAM ticket, const std::type_info& type)
{
    const std::lock_guard lock(m_lock);
    const auto it = m_payloads.find(ticket);
    // A ticket asked for under the wrong type leaves the copy in the map, where the right type can
    // still take it.
    if (it == m_payloads.end() || *it->second.kind->type != type)
        return nullptr;
    void* object = it->second.object;
    // Erasing drops only the record; the object lives on and take_payload wraps it in a
    // unique_ptr.
    m_payloads.erase(it);
    return object;
}

void CSubscriber::release_orphaned_payloads()
{
    const std::lock_guard lock(m_lock);
    for (auto it = m_payloads.begin(); it != m_payloads.end();)
    {
        if (is_window(it->second.window))
        {
            ++it;
            continue;
        }
        it->second.kind->destroy(it->second.object);
        it = m_payloads.erase(it);
    }
}

WPARAM CSubscriber::add_payload_locked(HWND window, const CPayloadKind& kind, const void* source)
{
    // Counting starts at 1, which leaves 0 free to mean "no second payload" in lParam.
    const WPARAM ticket = m_next_ticket++;
    void* object = kind.make(source);
    try
    {
        m_payloads.emplace(ticket, CPayload{window, object, &kind});
    }
    catch (...)
    {
        // Until the map holds it, nothing else owns the object, so a failed insertion must free it
        // here.
        kind.destroy(object);
        throw;
    }
    return ticket;
}

void CSubscriber::free_payload_locked(WPARAM ticket)
{
    const auto it = m_payloads.find(ticket);
    if (it == m_payloads.end())
        return; // already taken by a receiver on another thread
    it->second.kind->destroy(it->second.object);
    m_payloads.erase(it);
}

void CSubscriber::free_payloads_of_locked(HWND window)
{
    for (auto it = m_payloads.begin(); it != m_payloads.end();)
    {
        if (it->second.window != window)
        {
            ++it;
            continue;
        }
        it->second.kind->destroy(it->second.object);
        it = m_payloads.erase(it);
    }
}

// Drops the window from this event's slot only, but frees its waiting payloads of every event. Its
// entries in other slots stay until a post to them fails or cancel_all runs.
void CSubscriber::remove_window_locked(int event, std::size_t index)
{
    auto& slot = m_slots[static_cast<std::size_t>(event)];
    // Copied before the erase, which would leave the entry at this index a different one or none.
    const HWND window = slot[index].window;
    slot.erase(slot.begin() + static_cast<std::ptrdiff_t>(index));
    if (!m_payloads.empty())
        free_payloads_of_locked(window);
}
