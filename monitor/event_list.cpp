// event_list.cpp: the list of events and its storage.
#include "monitor/event_list.h"

#include "monitor/event_log.h"
#include "monitor/monitor_values.h"

#include "platform/settings_store.h"

#include <cstdio>

namespace
{
// Saving and loading both build value names here, so they agree on them: n = 7 gives "Task0007".
// From 10000 on the number just grows wider, and the widest std::size_t still fits the 32
// characters.
std::string task_name(std::size_t n)
{
    char name[32];
    std::snprintf(name, sizeof name, "Task%.4zu", n);
    return name;
}
} // namespace

CEventList& event_list()
{
    // Built on the first call, so code running during static initialisation of another file can
    // already use it.
    static CEventList list;
    return list;
}

CMonitorEvent* CEventList::find(int id)
{
    for (CMonitorEvent& e : m_events)
        if (e.id == id)
            return &e;
    return nullptr;
}

const CMonitorEvent* CEventList::find(int id) const
{
    for (const CMonitorEvent& e : m_events)
        if (e.id == id)
            return &e;
    return nullptr;
}

CMonitorEvent& CEventList::append(const CMonitorEvent& event)
{
    // Duplicate ids are not refused here. find() would then reach only the earlier event, which is
    // why load_events() tests has_id() before it appends.
    m_events.emplace_back(event);
    return m_events.back();
}

bool CEventList::remove(int id)
{
    for (auto it = m_events.begin(); it != m_events.end(); ++it)
        if (it->id == id)
        {
            // The erase ends the life of this iterator, so the loop must return at once and not
            // advance it.
            m_events.erase(it);
            return true;
        }
    return false;
}

std::int64_t CEventList::next_due(int& id)
{
    return next_due_at(monitor_now(), id);
}

std::int64_t CEventList::next_due_at(std::int64_t now, int& id)
{
    // Zero stands for "nothing found yet". With next starts 0, 500, 300 and 300, where the first
    // cannot be computed, best goes to 500 and then 300, and the strict comparison keeps the id of
    // the third event.
    std::int64_t best = 0;
    for (CMonitorEvent& e : m_events)
    {
        // Only a missing start is computed. One that already lies in the past is kept, so an
        // overdue event still comes out as the earliest.
        if (e.next_run == 0)
            e.compute_next_run_at(now);
        if (e.next_run != 0 && (best == 0 || e.next_run < best))
        {
            best = e.next_run;
            id = e.id;
        }
    }
    return best;
}

int CEventList::count_scheduled()
{
    const std::int64_t now = monitor_now();
    int count = 0;
    for (CMonitorEvent& e : m_events)
    {
        // Counting fills in missing starts as next_due_at() does, so it changes the events and
        // cannot be const.
        if (e.next_run == 0)
            e.compute_next_run_at(now);
        if (e.next_run != 0)
            ++count;
    }
    return count;
}

bool save_events(const CEventList& list, CSettingsStore& store)
{
    // One batch: a crash or a failed write in the middle leaves the list as it was stored before.
    CSettingsBatch batch = store.begin_batch();
    // The old key goes first: after a list shrinks from five events to three, a leftover
    // "Task0003" would be loaded again as an event.
    if (!store.delete_key(kSchedulingKey))
        return false;
    CSettingsKey key = store.key(kSchedulingKey);
    if (!key.create())
        return false;
    std::size_t n = 0;
    for (const CMonitorEvent& e : list)
    {
        // Numbers run from 0 without a gap, because load_events() stops at the first missing one.
        const std::string name = task_name(n++);
        if (!key.set_string(name, e.to_registry_string()))
            return false;
        for (int entry = 0; entry < 2; ++entry)
            if (!e.sites[static_cast<std::size_t>(entry)].blob.empty() &&
                !key.set_binary(name + "-" + std::to_string(entry),
                                e.sites[static_cast<std::size_t>(entry)].blob))
                return false;
    }
    return batch.commit();
}

bool save_events()
{
    return save_events(event_list(), settings_store());
}

CLoadReport load_events(CEventList& list, CSettingsStore& store)
{
    CLoadReport report;
    // Cleared before the key is looked up, so a store without the key gives an empty list.
    // Pointers to earlier events are invalid from here on.
    list.clear();
    CSettingsKey key = store.key(kSchedulingKey);
    if (!key.exists())
        return report;
    for (std::size_t n = 0;; ++n)
    {
        const std::string name = task_name(n);
        if (key.value_type(name) != SettingsType::String)
        {
            // A value of another type in a task's place is damage; a missing one ends the list.
            if (key.value_type(name) == SettingsType::None)
                break;
            report.skipped.push_back(name + ": not a text value");
            continue;
        }
        std::string text = key.get_string(name);
        // A stored string may carry a terminating zero; only the text before the first one is
        // parsed.
        if (const std::size_t zero = text.find('\0'); zero != std::string::npos)
            text.erase(zero);
        CMonitorEvent event;
        if (!event.from_registry_string(text))
        {
            report.skipped.push_back(name + ": the stored text is not an event");
            continue;
        }
        // The first event with an id wins, so that find() stays unambiguous.
        if (list.has_id(event.id))
        {
            report.skipped.push_back(name + ": its id is taken by an event before it");
            continue;
        }
        // An analysis needs "-0", a comparison "-0" and "-1". For the other kinds no blob is
        // looked for.
        const int blobs = event.kind == kEventAnalyze ? 1 : event.kind == kEventCompare ? 2 : 0;
        bool complete = true;
        for (int entry = 0; entry < blobs; ++entry)
        {
            const std::string blob_name = name + "-" + std::to_string(entry);
            if (key.value_type(blob_name) != SettingsType::Binary)
            {
                std::string skipped = name;
                skipped.append(": its site settings ").append(blob_name).append(" are missing");
                report.skipped.push_back(std::move(skipped));
                complete = false;
                break;
            }
            event.sites[static_cast<std::size_t>(entry)].blob = key.get_binary(blob_name);
        }
        // The event enters the list only after its blobs are read, so a half-loaded one is never
        // seen there.
        if (!complete)
            continue;
        list.append(event);
        ++report.loaded;
    }
    for (const std::string& line : report.skipped)
        append_event_log(0xffffffffu, date_time_text(monitor_now()) + ",Event not loaded," + line);
    return report;
}

CLoadReport load_events()
{
    return load_events(event_list(), settings_store());
}
