// Next runs of every schedule kind (month ends, leap days, weekdays, daylight-saving changes in
// the Europe/Berlin zone), the earliest event, after-event chains and the schedule texts.
#include "monitor_test_support.h"

#include "monitor/monitor_event.h"

namespace
{
// Checks the schedule arithmetic and wording on single events and on small lists, without starting
// the scheduling loop. Most next-run cases form a table: each row fills a fresh event, passes the
// present time in as an argument and compares both the returned time and the one the event keeps.
// The later tests put events into the shared list, because ties, chains and the name in an
// after-event text depend on the other events stored there.
struct NextRunCase
{
    const char* what;
    // 1 is every N units, 2 chosen weekdays, 3 one time, 4 after another event and 0 not set. A
    // negative value is the same kind switched off.
    int kind;
    // The meaning depends on the kind: a point in time for kinds 1 and 3, seconds into the UTC day
    // for kind 2, and the id of the event to follow for kind 4.
    std::int64_t start;
    int count;
    // The units are 0 for minutes, 1 for hours, 2 for days and 3 for weeks. The row with 7 uses a
    // unit outside that range.
    int unit;
    // Index 0 is Monday and index 6 is Sunday.
    std::array<int, 7> days;
    std::int64_t now;
    // Zero stands for no next run.
    std::int64_t expected;
};

constexpr std::array<int, 7> kNoDays{};
constexpr std::array<int, 7> kAllDays{1, 1, 1, 1, 1, 1, 1};
constexpr std::array<int, 7> kMonday{1, 0, 0, 0, 0, 0, 0};
constexpr std::array<int, 7> kTuesday{0, 1, 0, 0, 0, 0, 0};
constexpr std::array<int, 7> kWednesday{0, 0, 1, 0, 0, 0, 0};
constexpr std::int64_t kNineCET = 8L * 3600; // 09:00 in winter, as seconds of the UTC day
} // namespace

using Schedule = MonitorTest;

TEST_F(Schedule, NextRunOfEveryKind)
{
    // Minutes and hours count elapsed time, while days and weeks keep the wall clock. In the first
    // row 51.5 hours have passed since the start, so the 26th two-hour period, 52 hours after it,
    // gives 14:00. In the summer row the daily run stays at 09:00 local time, although that is
    // 07:00 UTC in July and 08:00 UTC in January.
    const NextRunCase cases[] = {
        {"every 2 hours keeps the start's alignment", 1, local_time(2000, 1, 10, 10, 0), 2, 1,
         kNoDays, local_time(2000, 1, 12, 13, 30), local_time(2000, 1, 12, 14, 0)},
        {"a start in the future is the next run", 1, local_time(2000, 1, 12, 13, 35), 1, 1, kNoDays,
         local_time(2000, 1, 12, 13, 30), local_time(2000, 1, 12, 13, 35)},
        {"started at its due second: the following period", 1, local_time(2000, 1, 12, 13, 0), 1, 1,
         kNoDays, local_time(2000, 1, 12, 13, 0), local_time(2000, 1, 12, 14, 0)},
        {"daily at 09:00 standard time keeps 09:00 in summer", 1, local_time(2000, 1, 10, 9, 0), 1,
         2, kNoDays, local_time(2000, 7, 12, 12, 0), local_time(2000, 7, 13, 9, 0)},
        {"daily at 09:00 summer time keeps 09:00 in winter", 1, local_time(2000, 7, 10, 9, 0), 1, 2,
         kNoDays, local_time(2000, 12, 12, 12, 0), local_time(2000, 12, 13, 9, 0)},
        {"daily across the spring change", 1, local_time(2000, 3, 20, 9, 0), 1, 2, kNoDays,
         local_time(2000, 3, 26, 1, 0), local_time(2000, 3, 26, 9, 0)},
        {"daily across a leap day", 1, local_time(2000, 2, 27, 9, 0), 1, 2, kNoDays,
         local_time(2000, 2, 28, 10, 0), local_time(2000, 2, 29, 9, 0)},
        {"daily across a month's end", 1, local_time(2000, 4, 1, 23, 30), 1, 2, kNoDays,
         local_time(2000, 4, 30, 23, 45), local_time(2000, 5, 1, 23, 30)},
        {"weekly keeps the start's weekday", 1, local_time(2000, 1, 10, 9, 0), 1, 3, kNoDays,
         local_time(2000, 1, 12, 9, 0), local_time(2000, 1, 17, 9, 0)},
        {"every 30 minutes follows UTC across the change", 1, local_time(2000, 3, 25, 0, 0), 30, 0,
         kNoDays, local_time(2000, 3, 26, 3, 10), local_time(2000, 3, 26, 3, 30)},
        {"an every-N schedule without a count has no run", 1, local_time(2000, 1, 1, 0, 0), 0, 1,
         kNoDays, local_time(2000, 1, 12, 9, 0), 0},
        {"an every-N schedule with an unknown unit has no run", 1, local_time(2000, 1, 1, 0, 0), 1,
         7, kNoDays, local_time(2000, 1, 12, 9, 0), 0},
        {"weekdays: none flagged", 2, kNineCET, 0, 0, kNoDays, local_time(2000, 1, 12, 8, 0), 0},
        {"weekdays: later today", 2, kNineCET, 0, 0, kAllDays, local_time(2000, 1, 12, 8, 0),
         local_time(2000, 1, 12, 9, 0)},
        {"weekdays: Monday only, on a Monday after its time", 2, kNineCET, 0, 0, kMonday,
         local_time(2000, 1, 10, 10, 0), local_time(2000, 1, 17, 9, 0)},
        {"weekdays: Tuesday across a month's end", 2, kNineCET, 0, 0, kTuesday,
         local_time(2000, 1, 31, 10, 0), local_time(2000, 2, 1, 9, 0)},
        {"weekdays: Tuesday across a leap day", 2, kNineCET, 0, 0, kTuesday,
         local_time(2000, 2, 28, 10, 0), local_time(2000, 2, 29, 9, 0)},
        {"weekdays: before 04:00 UTC, a time earlier than now", 2, 3600, 0, 0, kAllDays,
         local_time(2000, 1, 12, 3, 0), local_time(2000, 1, 13, 2, 0)},
        {"weekdays: 09:00 in winter stays 09:00 in summer", 2, kNineCET, 0, 0, kWednesday,
         local_time(2000, 7, 12, 8, 0), local_time(2000, 7, 12, 9, 0)},
        {"one time in the future", 3, local_time(2000, 2, 29, 12, 0), 0, 0, kNoDays,
         local_time(2000, 2, 28, 12, 0), local_time(2000, 2, 29, 12, 0)},
        {"one time one second in the past", 3, local_time(2000, 2, 29, 12, 0), 0, 0, kNoDays,
         local_time(2000, 2, 29, 12, 0, 1), 0},
        {"one time at its own second", 3, local_time(2000, 2, 29, 12, 0), 0, 0, kNoDays,
         local_time(2000, 2, 29, 12, 0), 0},
        {"after another event has no time of its own", 4, 3, 0, 0, kNoDays,
         local_time(2000, 1, 12, 8, 0), 0},
        {"not set", 0, 0, 0, 0, kNoDays, local_time(2000, 1, 12, 8, 0), 0},
        {"disabled every-N", -1, local_time(2000, 1, 10, 10, 0), 1, 1, kNoDays,
         local_time(2000, 1, 12, 8, 0), 0},
        {"disabled weekdays", -2, kNineCET, 0, 0, kAllDays, local_time(2000, 1, 12, 8, 0), 0},
        {"disabled one time", -3, local_time(2000, 2, 29, 12, 0), 0, 0, kNoDays,
         local_time(2000, 1, 12, 8, 0), 0},
    };
    for (const NextRunCase& c : cases)
    {
        // A new event for each row keeps the next run of one case from hiding a wrong result in
        // the following one.
        CMonitorEvent e;
        e.schedule_kind = c.kind;
        e.start = c.start;
        e.every_count = c.count;
        e.every_unit = c.unit;
        e.weekdays = c.days;
        EXPECT_EQ(e.compute_next_run_at(c.now), c.expected) << c.what;
        // The call also stores its result in the event, so the two must agree, including the zero
        // that clears it.
        EXPECT_EQ(e.next_run, c.expected) << c.what;
        if (c.kind < 0)
        {
            EXPECT_EQ(e.schedule_text(), "Disabled") << c.what;
        }
    }
}

TEST_F(Schedule, EarliestEventAndTheCount)
{
    set_now(local_time(2000, 1, 12, 8, 0));
    CMonitorEvent a, b, c, d;
    a.schedule_kind = kScheduleOnce;
    a.start = local_time(2000, 1, 12, 10, 0);
    b.schedule_kind = kScheduleOnce;
    b.start = local_time(2000, 1, 12, 9, 0);
    c.schedule_kind = kScheduleOnce;
    c.start = local_time(2000, 1, 12, 9, 0); // the same time, later in the list
    // The disabled event has the earliest time of the four, so it would win if the sign were
    // ignored.
    d.schedule_kind = -kScheduleOnce;
    d.start = local_time(2000, 1, 12, 8, 30);
    for (const CMonitorEvent* e : {&a, &b, &c, &d})
        event_list().append(*e);
    int id = -1;
    EXPECT_EQ(event_list().next_due(id), local_time(2000, 1, 12, 9, 0));
    // B and C are both due at 09:00, and the one stored first wins the tie.
    EXPECT_EQ(id, b.id);
    EXPECT_EQ(event_list().count_scheduled(), 3);

    CEventList none;
    int untouched = 42;
    // With nothing due the result is 0 and the caller's id is left as it was, so the id means
    // something only after a nonzero result.
    EXPECT_EQ(none.next_due(untouched), 0);
    EXPECT_EQ(untouched, 42);
}

TEST_F(Schedule, AfterEventChainsOfferNoCycle)
{
    // A follows B, B follows C; D follows a deleted event.
    CMonitorEvent c, b, a, d, free_event;
    c.name = "C";
    b.name = "B";
    b.schedule_kind = kScheduleAfterEvent;
    // The ids are used before the events are appended, so the links depend on each event having
    // its own id from construction.
    b.start = c.id;
    a.name = "A";
    a.schedule_kind = kScheduleAfterEvent;
    a.start = b.id;
    d.schedule_kind = kScheduleAfterEvent;
    d.start = 999;
    for (const CMonitorEvent* e : {&a, &b, &c, &d, &free_event})
        event_list().append(*e);
    const CMonitorEvent& stored_c = *event_list().find(c.id);
    const CMonitorEvent& stored_a = *event_list().find(a.id);
    // The candidate's chain is followed backwards: A starts after B and B after C, so letting C
    // follow A would close a loop.
    EXPECT_FALSE(stored_c.can_follow(a.id)) << "A leads back to C through B";
    EXPECT_FALSE(stored_c.can_follow(b.id));
    EXPECT_FALSE(stored_c.can_follow(c.id)) << "an event cannot follow itself";
    EXPECT_TRUE(stored_a.can_follow(c.id));
    EXPECT_TRUE(stored_c.can_follow(d.id)) << "a chain ending at a deleted event is no cycle";
    EXPECT_TRUE(stored_c.can_follow(free_event.id));
    EXPECT_TRUE(stored_c.can_follow(12345)) << "no such event";

    // A cycle that a hand-edited store holds and that does not pass the edited event ends.
    event_list().find(c.id)->schedule_kind = kScheduleAfterEvent;
    // This closes the ring A, B, C, A. The event asked about lies outside it, so meeting that
    // event can't end the walk, and the call has to stop by other means.
    event_list().find(c.id)->start = a.id;
    EXPECT_TRUE(free_event.can_follow(a.id));

    EXPECT_EQ(stored_a.schedule_text(), "After event \"B\"");
    // The kind is still after-event here, but the text depends on finding the event with id 999,
    // which isn't in the list.
    EXPECT_EQ(event_list().find(d.id)->schedule_text(), "Not set");
}

TEST_F(Schedule, ScheduleTexts)
{
    CMonitorEvent e;
    e.schedule_kind = kScheduleEvery;
    e.start = local_time(2000, 1, 10, 10, 0);
    e.every_count = 1;
    e.every_unit = 1;
    // A count of one drops the number and uses the singular. The date is written month first, so
    // 01/10/00 is 10 January.
    EXPECT_EQ(e.schedule_text(), "Every hour starting 10:00 01/10/00");
    e.every_count = 2;
    e.every_unit = 3;
    EXPECT_EQ(e.schedule_text(), "Every 2 weeks starting 10:00 01/10/00");
    e.schedule_kind = kScheduleWeekdays;
    e.start = kNineCET;
    e.weekdays = {1, 0, 1, 0, 0, 0, 1};
    // Flags 0, 2 and 6 give Mon, Wed and Sun, and 28800 seconds into the UTC day reads as 09:00
    // winter time.
    EXPECT_EQ(e.schedule_text(), "At 09:00 on Mon,Wed,Sun");
    e.weekdays = kNoDays;
    // A weekday schedule with no day flagged can't run, so it reads the same as no schedule at
    // all.
    EXPECT_EQ(e.schedule_text(), "Not set");
    e.schedule_kind = kScheduleOnce;
    e.start = local_time(2000, 2, 29, 12, 5);
    EXPECT_EQ(e.schedule_text(), "12:05 02/29/00");
    e.schedule_kind = kScheduleNotSet;
    EXPECT_EQ(e.schedule_text(), "Not set");
}
