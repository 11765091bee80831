// sentix_window_support.h: what the tests of sentix's windows share: the event loop run until
// a condition holds, the event list tool, the window's fixture with its clock, and the driver
// of modal dialogs that answers them as a user does.
#pragma once

#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"
#include "monitor/ui/sentix_main_dlg.h"

#include "platform/process.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "tests/monitor/monitor_test_support.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sentix_test
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the wx event loop (timers included) until done() holds or the time is up.
inline bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    wxEventLoop loop;
    wxTimer poll;
    bool result = false;
    poll.Bind(wxEVT_TIMER,
              [&](wxTimerEvent&)
              {
                  if (done())
                  {
                      result = true;
                      loop.Exit();
                  }
                  else if (std::chrono::steady_clock::now() >= end)
                      loop.Exit();
              });
    poll.Start(50);
    loop.Run();
    return result;
}

inline std::string root()
{
    return std::getenv("VORDA_TEST_ROOT");
}

inline std::string cell(wxListCtrl* list, long row, int column)
{
    return list->GetItemText(row, column).utf8_string();
}

inline int image_of(wxListCtrl* list, long row)
{
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    list->GetItem(item);
    return item.GetImage();
}

// Adds an event with tools/event_list; its id.
inline int add_event(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {EVENT_LIST_PATH, "add"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CProcess tool;
    CProcessOptions options;
    options.stdout_path = root() + "/id";
    options.stderr_path = root() + "/tool-errors";
    if (!tool.start(command, options) || !tool.wait_for(30s) || tool.exit_code() != 0)
    {
        ADD_FAILURE() << read_text_file(root() + "/tool-errors");
        return -1;
    }
    return std::atoi(read_text_file(root() + "/id").c_str());
}

// The window's fixture: the run's settings file, a clock the test sets ahead of the wall clock
// (seconds keep passing from the time it was set), a program folder with a stand-in plexarium, and
// no sound.
class SentixWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::remove(std::getenv("VORDA_SETTINGS"));
        std::string error;
        auto store = open_sqlite_settings_store(std::getenv("VORDA_SETTINGS"), error);
        ASSERT_TRUE(store) << error;
        set_settings_store_for_testing(std::move(store));
        event_list().clear();
        m_programs = root() + "/programs";
        fs::create_directories(m_programs);
        write_text_file(m_programs + "/plexarium",
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
        fs::permissions(m_programs + "/plexarium", fs::perms::owner_all);
        load_monitor_values();
        monitor_values().program_folder = m_programs + "/";
        monitor_values().agent_program = SKIFFREL_PATH;
        monitor_values().play_sound = 0;
        set_event_log_path_for_testing(root() + "/qxlog.txt");
        fs::remove(root() + "/qxlog.txt");
        set_now(static_cast<std::int64_t>(std::time(nullptr)));
        set_monitor_clock_for_testing(
            [this]
            {
                const auto since = std::chrono::steady_clock::now().time_since_epoch() -
                                   std::chrono::nanoseconds(m_since.load());
                return m_base.load() +
                       std::chrono::duration_cast<std::chrono::seconds>(since).count();
            });
        CSentixMainDlg::set_question_for_testing(
            [this](const std::string& question)
            {
                m_questions.push_back(question);
                return false;
            });
    }

    void TearDown() override
    {
        if (m_window != nullptr)
            m_window->exit_now();
        run_until([] { return false; }, 300ms);
        job_queue().shutdown();
        event_list().clear();
        CSentixMainDlg::set_question_for_testing({});
        set_monitor_clock_for_testing({});
        set_event_log_path_for_testing({});
        set_settings_store_for_testing(nullptr);
    }

    /// Sets the clock to the given time, a whole second before it moves on.
    void set_now(std::int64_t time)
    {
        m_since = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        m_base = time;
    }

    CSentixMainDlg* open_window()
    {
        m_window = new CSentixMainDlg(CSentixFlags{}, std::string());
        m_window->Show();
        return m_window;
    }

    bool command_enabled(int id)
    {
        wxMenuItem* item = m_window->GetMenuBar()->FindItem(id);
        EXPECT_NE(item, nullptr) << id;
        m_window->DoMenuUpdates();
        return item != nullptr && item->IsEnabled();
    }

    std::string m_programs;
    std::atomic<std::int64_t> m_base{0};
    std::atomic<std::int64_t> m_since{0};
    std::vector<std::string> m_questions;
    CSentixMainDlg* m_window = nullptr;
};

/// Answers modal dialogs as a user: each step gets the next modal dialog that opens (the
/// topmost one no step is working on) and ends it. A dialog left open for 30 seconds is
/// cancelled and counted as a failure, so no test waits forever.
class CModalDriver
{
public:
    using Step = std::function<void(wxDialog&)>;
    CModalDriver()
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_timer(); });
        m_timer.Start(50);
    }
    ~CModalDriver() { m_timer.Stop(); }
    void then(Step step) { m_steps.push_back({std::move(step), false}); }
    /// A step on the dialog the step before worked on, after its modal loop has run a while
    /// (it has painted what that step did).
    void then_same(Step step) { m_steps.push_back({std::move(step), true}); }
    bool all_done() const { return m_steps.empty() && m_active.empty(); }
    int stuck() const { return m_stuck; }

private:
    void on_timer()
    {
        wxDialog* top = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window);
                dialog != nullptr && dialog->IsModal() && m_active.count(dialog) == 0)
                top = dialog;
        if (!m_steps.empty() && m_steps.front().same)
        {
            if (std::chrono::steady_clock::now() - m_seen < 300ms)
                return;
            top = m_last;
            bool open = false;
            for (wxWindow* window : wxTopLevelWindows)
                open = open || window == m_last;
            if (!open || m_active.count(m_last) != 0 || !m_last->IsModal())
                top = nullptr;
        }
        if (top == nullptr)
        {
            m_seen = std::chrono::steady_clock::now();
            return;
        }
        if (m_steps.empty())
        {
            if (std::chrono::steady_clock::now() - m_seen > 30s)
            {
                ++m_stuck;
                top->EndModal(wxID_CANCEL);
            }
            return;
        }
        // The step runs from a timer of its own: while one GLib source is dispatched it does
        // not fire again, and the poll must go on to find the dialogs the step opens.
        auto runner = std::make_unique<wxTimer>();
        runner->Bind(wxEVT_TIMER,
                     [this, top, step = std::move(m_steps.front().step)](wxTimerEvent&)
                     {
                         step(*top);
                         m_active.erase(top);
                         m_seen = std::chrono::steady_clock::now();
                     });
        m_steps.erase(m_steps.begin());
        m_active.insert(top);
        m_last = top;
        runner->StartOnce(1);
        m_runners.push_back(std::move(runner));
    }

    struct CStep
    {
        Step step;
        bool same = false;
    };
    wxTimer m_timer;
    std::vector<std::unique_ptr<wxTimer>> m_runners;
    std::vector<CStep> m_steps;
    wxDialog* m_last = nullptr;
    std::set<wxDialog*> m_active;
    std::chrono::steady_clock::time_point m_seen = std::chrono::steady_clock::now();
    int m_stuck = 0;
};

/// A click on a control as the user makes it: the control changes, then its event goes out.
inline void click(wxWindow* control)
{
    ASSERT_NE(control, nullptr);
    wxEventType type = wxEVT_BUTTON;
    int value = 1;
    if (auto* radio = dynamic_cast<wxRadioButton*>(control))
    {
        radio->SetValue(true);
        type = wxEVT_RADIOBUTTON;
    }
    else if (auto* check = dynamic_cast<wxCheckBox*>(control))
    {
        check->SetValue(!check->GetValue());
        type = wxEVT_CHECKBOX;
        value = check->GetValue() ? 1 : 0;
    }
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

/// Chooses an item of a list box as the user does.
inline void choose(wxChoice* choice, int index)
{
    ASSERT_NE(choice, nullptr);
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
}

/// Sends a menu command to the window, as the menu does.
inline void command(wxWindow* window, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    window->GetEventHandler()->ProcessEvent(event);
}
} // namespace sentix_test
