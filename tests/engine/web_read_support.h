// web_read_support.h: reading sites over HTTP in a test: the time-outs, a fixture folder
// served by nginx, and the HTTP settings of a read.
#pragma once

#include "site_read_support.h"

#include "engine/io/internet_session.h"
#include "platform/profile.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace web_read
{
/// Time-outs short enough for a test, long enough for a loaded machine.
inline CInternetTimeouts test_timeouts(std::int64_t receive_ms = 5000)
{
    CInternetTimeouts t;
    t.connect_ms = 3000;
    t.connect_retries = 0;
    t.connect_backoff_ms = 10;
    t.send_ms = 3000;
    t.receive_ms = receive_ms;
    return t;
}

/// Settings for a read over HTTP with index.html as the default page.
inline CSiteReadSettings http_settings(const std::string& url)
{
    CSiteReadSettings settings;
    settings.address = url;
    settings.default_page = "index.html";
    return settings;
}

/// Makes the folder and everything in it readable by nginx's worker.
inline void open_for_nginx(const std::string& root)
{
    ::chmod(root.c_str(), 0755);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
}

/// Replaces every "@OTHER@" in the folder's .html files by text.
inline void fill_in_other_server(const std::string& root, const std::string& text)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.path().extension() != ".html")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        in.close();
        std::string s = bytes.str();
        for (std::size_t at = 0; (at = s.find("@OTHER@", at)) != std::string::npos;)
            s.replace(at, 7, text);
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << s;
    }
}

/// How many logged requests of the server began with the text ("GET /nothing").
inline int requests_starting(const CScriptedHttpServer& server, const std::string& text)
{
    int n = 0;
    for (const std::string& line : server.requests())
        if (line.rfind(text, 0) == 0)
            ++n;
    return n;
}

/// Waits until the external-link phase ended with at least done_events events 5, every checker
/// gone; false after the patience.
inline bool wait_for_external_checks(const CSiteManager& manager, const CHeadlessMainWindow& window,
                                     std::size_t done_events = 1)
{
    using namespace site_read;
    return wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgExternalCheckDone) >= done_events &&
                   manager.running_external_agents() == 0 && manager.external_state() == 3;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
}

/// A settings store in memory and the Internet access in a known state for every test; the
/// access is closed afterwards so no connection outlives the test.
class CWebReadTest : public site_read::CSiteReadTest
{
protected:
    void SetUp() override
    {
        site_read::CSiteReadTest::SetUp();
        close_internet_access();
        CError err;
        set_proxy(CInternetProxy{}, err);
        set_realms({}, err);
        set_realm_servers({});
        set_internet_timeouts(test_timeouts());
        // A sanitizer starts a helper thread of its own with the process's first thread: one
        // thread started here keeps it out of the count.
        std::thread([] {}).join();
        m_threads_before = thread_count();
    }
    void TearDown() override
    {
        close_internet_access();
        site_read::CSiteReadTest::TearDown();
    }
    /// No thread of a read is left (checked once every manager of the test is gone).
    void expect_no_thread_left() const
    {
        for (int i = 0; i < 200 && thread_count() > m_threads_before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(thread_count(), m_threads_before);
    }

private:
    int m_threads_before = 0;
};

/// As CWebReadTest, with the program's profile set up, so a test can write the settings a
/// read takes (the "Http" deadlines among them).
class CSettingsWebReadTest : public CWebReadTest
{
protected:
    void SetUp() override
    {
        CWebReadTest::SetUp();
        m_profile_was_set = !app_profile().root_key().empty();
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override
    {
        if (!m_profile_was_set)
            app_profile().set_profile_name("");
        CWebReadTest::TearDown();
    }

private:
    bool m_profile_was_set = false;
};
} // namespace web_read
