// event_list.h: the process-wide list of events in display order, and its storage in the
// settings store under the monitor's own key.
#pragma once

#include "monitor/monitor_event.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CSettingsStore;

/// The events in the order the main window shows them. Nodes are stable: a pointer to an event
/// stays valid until that event is removed. Used on the user-interface thread; a server-check
/// thread touches only its own event, under the event's lock.
class CEventList
{
public:
    /// The first event with that id, or null.
    CMonitorEvent* find(int id);
    const CMonitorEvent* find(int id) const;
    bool has_id(int id) const { return find(id) != nullptr; }
    /// Appends a copy (same id) and returns it.
    CMonitorEvent& append(const CMonitorEvent& event);
    /// Removes the event with that id; false when there is none.
    bool remove(int id);
    void clear() { m_events.clear(); }
    std::size_t size() const { return m_events.size(); }
    bool empty() const { return m_events.empty(); }

    std::list<CMonitorEvent>::iterator begin() { return m_events.begin(); }
    std::list<CMonitorEvent>::iterator end() { return m_events.end(); }
    std::list<CMonitorEvent>::const_iterator begin() const { return m_events.begin(); }
    std::list<CMonitorEvent>::const_iterator end() const { return m_events.end(); }

    /// The earliest next start over all events (computing the missing ones from now); 0 when
    /// none has one. id gets the winner's id (the first in the list on equal times) and is left
    /// alone otherwise.
    std::int64_t next_due(int& id);
    std::int64_t next_due_at(std::int64_t now, int& id);
    /// How many events have a next start.
    int count_scheduled();

private:
    std::list<CMonitorEvent> m_events;
};

/// The process's list.
CEventList& event_list();

/// Writes the whole list in one batch of the store: the key is rebuilt with "Task%.4d" text
/// values and "-0"/"-1" binary blobs. False, with the stored list unchanged, when the batch
/// failed.
bool save_events(const CEventList& list, CSettingsStore& store);
bool save_events();

/// What loading found.
struct CLoadReport
{
    int loaded = 0;
    /// One line for each stored event that was skipped as damaged; also written to the log.
    std::vector<std::string> skipped;
};

/// Replaces the list's content with the stored events. A damaged stored event (its text does not
/// read as an event, or an analysis or comparison misses its site blob) is skipped with an
/// event-log line and the ones after it still load.
CLoadReport load_events(CEventList& list, CSettingsStore& store);
CLoadReport load_events();
