// monitor_test_support.h: a fixture that gives each test its own events folder, event log and
// settings store, a clock it sets, and a time zone with daylight-saving time.
#pragma once

#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"

#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

/// The folder of the monitor tests' fixture files and stub programs, "/" at its end.
inline const std::string kData = std::string(SITE_SOURCE_DIR) + "/tests/monitor/data/";

/// A local time as seconds since 1970 in the fixture's time zone.
inline std::int64_t local_time(int year, int month, int day, int hour, int minute, int second = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

inline std::string read_text_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// The log's lines.
inline std::vector<std::string> event_log_lines()
{
    std::vector<std::string> lines;
    std::istringstream in(read_text_file(event_log_path()));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class MonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/monitor-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        // Nothing a test does reaches the user's own data folder.
        ::setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        // Job folders are named by event id: test programs run side by side keep theirs apart.
        if (const char* old = std::getenv("TMPDIR"))
            m_old_tmpdir = old;
        ::setenv("TMPDIR", m_root.c_str(), 1);
        ::setenv("TZ", "Europe/Berlin", 1);
        ::setenv("LC_ALL", "C", 1);
        ::tzset();
        std::filesystem::create_directories(m_root + "/events");
        m_saved_values = monitor_values();
        monitor_values() = CMonitorValues{};
        monitor_values().events_folder = m_root + "/events/";
        monitor_values().play_sound = 0; // only the sound test plays, through a stub player
        monitor_values().program_folder = m_root;
        set_event_log_path_for_testing(m_root + "/qxlog.txt");
        set_settings_store_for_testing(make_memory_settings_store());
        set_monitor_clock_for_testing([this] { return m_now.load(); });
        event_list().clear();
        reset_event_ids_for_testing();
    }

    void TearDown() override
    {
        job_queue().shutdown();
        event_list().clear();
        set_monitor_clock_for_testing({});
        set_event_log_path_for_testing({});
        set_settings_store_for_testing(nullptr);
        monitor_values() = m_saved_values;
        if (m_old_tmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_old_tmpdir.c_str(), 1);
        std::error_code ignored;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }

    void set_now(std::int64_t now) { m_now = now; }
    const std::string& root() const { return m_root; }

    std::string m_root;
    std::atomic<std::int64_t> m_now{946684800}; // 1 January 2000 00:00 UTC
    CMonitorValues m_saved_values;
    std::string m_old_tmpdir;
};

/// A script the tests write and run (mode 0700).
inline std::string write_script(const std::string& path, const std::string& text)
{
    write_text_file(path, text);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

/// Files of a folder whose names end with the suffix, in name order.
inline std::vector<std::string> files_in(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
