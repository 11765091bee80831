// schedule.cpp: the schedule kinds, the next start of an event, the after-event chains and the
// schedule texts.
#include "monitor/event_list.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_values.h"

#include <ctime>

namespace
{
// Works out when an event starts next, which events it may follow, and how its schedule reads as
// text. compute_next_run_at() picks the calculation by schedule kind and stores the outcome in
// next_run, where 0 means that there is no next start. Daily, weekly and weekday schedules are
// corrected by an hour across daylight-saving changes so that they keep their local clock time.
// The start field changes its meaning with the kind: a point in time, a time of day, or the id of
// the event to follow.
constexpr std::int64_t kDay = 86400;

bool is_dst(std::int64_t time)
{
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return false;
    return local.tm_isdst > 0;
}

// Unit numbers match the name tables in schedule_text(). The 0 for an unknown unit tells
// every_next() that there is no period.
std::int64_t unit_seconds(int unit)
{
    switch (unit)
    {
    case 0:
        return 60;
    case 1:
        return 3600;
    case 2:
        return kDay;
    case 3:
        return 7 * kDay;
    default:
        return 0;
    }
}

// Floor division and modulo for times before 1970 as after.
std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    // The % operator keeps the sign of a, so -1 % 60 is -1 and becomes 59 here. b must be
    // positive.
    const std::int64_t m = a % b;
    return m < 0 ? m + b : m;
}

std::int64_t every_next(const CMonitorEvent& e, std::int64_t now)
{
    // A hand-edited count or unit has no period: such a schedule has no next start.
    const std::int64_t unit = unit_seconds(e.every_unit);
    if (unit == 0 || e.every_count < 1)
        return 0;
    const std::int64_t period = unit * e.every_count;
    if (now <= e.start)
        return e.start;
    // Days and weeks keep their local clock time. Minutes and hours count elapsed seconds, so a
    // clock change does not shift their spacing.
    const bool keeps_clock = e.every_unit == 2 || e.every_unit == 3;
    const std::int64_t start_dst = keeps_clock && is_dst(e.start) ? 3600 : 0;
    const std::int64_t now_dst = keeps_clock && is_dst(now) ? 3600 : 0;
    // Takes the last whole period up to now and adds the offset of start within a period. With
    // start 1000, a period of 3600 and now 10000 this is 7200 + 1000 = 8200, which is past, so one
    // period more gives 11800.
    std::int64_t candidate =
        now - floor_mod(now, period) + floor_mod(e.start, period) + start_dst - now_dst;
    if (candidate < now)
        candidate += period;
    if (keeps_clock)
    {
        // The candidate may lie beyond a clock change that now has not reached; the difference is
        // taken out so that the local time stays the same.
        const std::int64_t cand_dst = is_dst(candidate) ? 3600 : 0;
        if (cand_dst != now_dst)
            candidate += now_dst - cand_dst;
    }
    // The correction may have moved the candidate back before now, so the test is repeated.
    if (candidate < now)
        candidate += period;
    return candidate;
}

std::int64_t weekdays_next(const CMonitorEvent& e, std::int64_t now)
{
    // Here start is a time of day in seconds, added to the beginning of a UTC day. With start
    // 54000 and now 100000 the first candidate is 54000, and the loop moves it on to 140400 when
    // no daylight saving applies.
    std::int64_t candidate = (now - 14400) - floor_mod(now - 14400, kDay) + e.start;
    const bool now_dst = is_dst(now);
    if (now_dst)
        candidate -= 3600;
    while (candidate < now)
        candidate += kDay;
    const std::time_t t = static_cast<std::time_t>(candidate);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return 0;
    const int index = (local.tm_wday + 6) % 7; // Monday 0
    int steps = 0;
    // Looks for the first chosen day, beginning with the candidate's own: from Saturday (5) with
    // only Monday chosen it takes 2 steps. Seven steps mean that no day is chosen.
    while (steps < 7 && e.weekdays[static_cast<std::size_t>((index + steps) % 7)] == 0)
        ++steps;
    if (steps == 7)
        return 0;
    std::int64_t next = candidate + steps * kDay;
    const bool next_dst = is_dst(next);
    // The candidate was set by the daylight-saving state of now, so a start beyond a clock change
    // is moved by the hour's difference.
    if (next_dst != now_dst)
        next += (now_dst ? 3600 : 0) - (next_dst ? 3600 : 0);
    return next;
}

std::string time_of_day_text(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr)
        return "Error";
    char text[32];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}
} // namespace

std::int64_t CMonitorEvent::compute_next_run()
{
    return compute_next_run_at(monitor_now());
}

std::int64_t CMonitorEvent::compute_next_run_at(std::int64_t time)
{
    // One second on, so that an event started at its due second gets the following period.
    const std::int64_t now = time + 1;
    switch (schedule_kind)
    {
    case kScheduleEvery:
        next_run = every_next(*this, now);
        break;
    case kScheduleWeekdays:
        next_run = weekdays_next(*this, now);
        break;
    case kScheduleOnce:
        // Because now is a second past the given time, a single start that falls on that time
        // gives 0 and is not repeated.
        next_run = start >= now ? start : 0;
        break;
    default:
        next_run = 0;
        break;
    }
    return next_run;
}

// Follows the chain from the candidate and refuses when it leads back to this event. If 3 follows
// 2 and 2 follows 1, then 1 cannot follow 3. An unknown candidate id is accepted.
bool CMonitorEvent::can_follow(int candidate_id) const
{
    const CEventList& list = event_list();
    const CMonitorEvent* at = list.find(candidate_id);
    // The walk ends at an event that follows nothing, at a deleted one, at this event, or after
    // as many steps as there are events (a cycle that does not pass this event, which only a
    // hand-edited store can hold).
    for (std::size_t steps = 0; at != nullptr && steps <= list.size(); ++steps)
    {
        if (at->id == id)
            return false;
        if (at->schedule_kind != kScheduleAfterEvent)
            return true;
        at = list.find(static_cast<int>(at->start));
    }
    return true;
}

std::string CMonitorEvent::schedule_text() const
{
    static const char* const singular[] = {"minute", "hour", "day", "week"};
    static const char* const plural[] = {"minutes", "hours", "days", "weeks"};
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // A negative kind means disabled and is tested before the kinds themselves.
    if (schedule_kind < 0)
        return "Disabled";
    switch (schedule_kind)
    {
    case kScheduleEvery:
    {
        // The range test must come before the unit is used as an index into the name tables.
        if (every_unit < 0 || every_unit > 3)
            return "Not set";
        const std::string unit = every_count == 1
                                     ? singular[every_unit]
                                     : std::to_string(every_count) + " " + plural[every_unit];
        return "Every " + unit + " starting " + date_time_text(start);
    }
    case kScheduleWeekdays:
    {
        std::string names;
        for (std::size_t i = 0; i < 7; ++i)
            if (weekdays[i] != 0)
                names += (names.empty() ? "" : ",") + std::string(days[i]);
        if (names.empty())
            return "Not set";
        return "At " + time_of_day_text(start) + " on " + names;
    }
    case kScheduleOnce:
        return date_time_text(start);
    case kScheduleAfterEvent:
    {
        const CMonitorEvent* followed = event_list().find(static_cast<int>(start));
        if (followed == nullptr)
            return "Not set";
        return "After event \"" + followed->name + "\"";
    }
    default:
        return "Not set";
    }
}
