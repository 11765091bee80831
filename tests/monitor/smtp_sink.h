// smtp_sink.h: aiosmtpd on 127.0.0.1 for the tests that send mail.
#pragma once

#include "monitor_test_support.h"
#include "tests/support/test_servers.h"

#include "platform/process.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

/// aiosmtpd on a free port of 127.0.0.1, writing what it receives to a folder.
class CSmtpSink
{
public:
    CSmtpSink() : m_port(free_port())
    {
        m_running =
            m_process.start({"/usr/bin/python3",
                             std::string(SITE_SOURCE_DIR) + "/tests/monitor/data/smtp_sink.py",
                             std::to_string(m_port), m_folder.path()}) &&
            wait_for_port(m_port);
    }
    ~CSmtpSink() { m_process.terminate(); }
    bool running() const { return m_running; }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    /// The messages received, waiting up to two seconds for the expected count.
    std::vector<std::string> messages(std::size_t expected) const
    {
        std::vector<std::string> found;
        for (int i = 0; i < 40; ++i)
        {
            found = files_in(m_folder.path(), ".eml");
            if (found.size() >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<std::string> texts;
        for (const std::string& path : found)
            texts.push_back(read_text_file(path));
        return texts;
    }

private:
    CTestFolder m_folder;
    CProcess m_process;
    int m_port;
    bool m_running = false;
};
