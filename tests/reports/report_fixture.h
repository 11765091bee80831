// report_fixture.h: a host that records what a report asked for, and a scratch report folder.
#pragma once

#include "reports/html_report.h"
#include "reports/report_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Turns each call into data that a test can compare afterwards. Progress calls share one list,
// which keeps their order: opening with title T and label L, then a range of 7, gives "open T|L",
// "range 7".
class CRecordingHost : public CReportHost
{
public:
    void show_message(int string_id, const std::string& text) override
    {
        // The id and its text are added together, so equal indexes in the two lists belong to the
        // same message.
        messages.push_back(string_id);
        message_texts.push_back(text);
    }
    void open_progress(const std::string& title, const std::string& label) override
    {
        progress.push_back("open " + title + "|" + label);
    }
    void set_progress_range(int upper) override
    {
        progress.push_back("range " + std::to_string(upper));
    }
    void step_progress() override { progress.push_back("step"); }
    void close_progress() override { progress.push_back("close"); }
    void show_page(const std::string& path) override { shown.push_back(path); }

    std::vector<int> messages;
    std::vector<std::string> message_texts;
    std::vector<std::string> progress;
    std::vector<std::string> shown;
};

inline std::string shipped_templates()
{
    return std::string(SITE_SOURCE_DIR) + "/resources/reports";
}

inline std::string read_text_file(const std::filesystem::path& path)
{
    // A missing file reads as empty text, so exists() is the way to tell it from an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A test name usable in a file name (parameterised names hold "/").
inline std::string sanitized(std::string name)
{
    // "Rows/0" becomes "Rows_0". With the slash kept, the name would make a nested folder, and
    // removing it would leave the outer one behind.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

/// A fresh report folder below the test's temporary folder, removed at the end.
class ReportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id separates test programs that run at the same time; the test name
        // separates the tests within one.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() /
                 ("reports_test_" + std::to_string(::getpid()) + "_" + sanitized(info->name()));
        // Clears what an earlier run with the same name and process id may have left, so each test
        // starts with an empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // Setting KEEP to any value, even an empty one, leaves the folder in place for inspection.
        if (!std::getenv("KEEP"))
            std::filesystem::remove_all(folder);
    }

    std::string page(const std::string& name) const { return read_text_file(folder / name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }

    std::filesystem::path folder;
    CRecordingHost host;
};
