// main_window_fixture.h: the main window over a fresh document as the window tests open it,
// with the settings they all start from and the wait for a read to end.
#pragma once

#include "core/url.h"
#include "dialogs/dlg_message.h"
#include "document/command_line_info.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

/// Runs a real event loop for a while: GTK paints from its frame clock, which needs one.
inline void run_loop(int milliseconds)
{
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(milliseconds);
    loop.Run();
}

/// What the window tests start from: no message boxes, no New Site prompt at the start, and no
/// checks of external links, since the fixtures link to hosts that do not exist here.
inline void use_window_test_settings()
{
    CMainFrame::set_quiet_for_testing(true);
    app_profile().write_int("Settings", "CheckExternal", 0);
    app_profile().write_int("Settings", "ShowNewAtStart", 0);
}

class CMainWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { use_window_test_settings(); }

    void TearDown() override { destroy_frame(); }

    /// A new document and its main window, shown; placed where given (-1: where it is), else at
    /// the size it takes by itself.
    void make_frame(const wxRect& place = {})
    {
        m_document = std::make_unique<CPlexariumDoc>();
        m_frame = new CMainFrame(*m_document, CPlexariumCommandLineInfo{});
        if (!place.IsEmpty())
            m_frame->SetSize(place.x, place.y, place.width, place.height);
        m_frame->Show();
    }

    void destroy_frame()
    {
        if (m_frame == nullptr)
            return;
        m_frame->Destroy();
        wxTheApp->ProcessIdle();
        m_frame = nullptr;
        m_document.reset();
    }

    /// Delivers messages until the read and its completion sequence have ended; false when
    /// they have not after the patience. A read of the small test sites that takes longer than
    /// the default means a broken test, not a slow machine.
    bool wait_for_completion(std::chrono::milliseconds patience = std::chrono::seconds(120))
    {
        return wait_while_pumping(
            [this]
            {
                return m_frame->is_completion_handled() && !m_document->is_reading() &&
                       !m_document->is_checking_external();
            },
            patience);
    }

    /// Opens the site at the address and reads it to the end; false when it does not open or
    /// does not finish in time.
    bool read_site(const std::string& address,
                   std::chrono::milliseconds patience = std::chrono::seconds(120))
    {
        return m_frame->open_site(address, 1) == 1 && wait_for_completion(patience);
    }

    /// The address the window opens for a local file at a native path.
    static std::string local_address(const std::string& native_path)
    {
        std::string address = to_model_path(native_path);
        to_forward_slashes(address);
        return address;
    }

    /// The home page of resources/sample-site.
    static std::string sample_site_address()
    {
        return local_address(SITE_SOURCE_DIR "/resources/sample-site/index.html");
    }

    /// Chooses a command of the menu bar as the user does: it must be there and enabled.
    void run_menu_command(int command)
    {
        ASSERT_NE(m_frame->GetMenuBar()->FindItem(wx_id_of(command)), nullptr) << command;
        ASSERT_TRUE(m_frame->query_command(command).enabled) << command;
        wxCommandEvent event(wxEVT_MENU, wx_id_of(command));
        m_frame->GetEventHandler()->ProcessEvent(event);
        wxTheApp->ProcessPendingEvents();
    }

    std::unique_ptr<CPlexariumDoc> m_document;
    CMainFrame* m_frame = nullptr;
};

/// The main window over a site in a folder of its own, which the test writes.
class CFolderSiteWindowTest : public CMainWindowTest
{
protected:
    /// The folder is named for the test program, in the temporary folder.
    explicit CFolderSiteWindowTest(const std::string& name)
        : m_root(std::filesystem::temp_directory_path() / (name + "." + std::to_string(::getpid())))
    {
    }

    /// A fresh folder with an empty docs/ below it.
    void SetUp() override
    {
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "docs");
    }

    void TearDown() override
    {
        destroy_frame();
        std::filesystem::remove_all(m_root);
    }

    /// Writes a file at a path below the folder.
    void write(const std::string& path, const std::string& bytes) const
    {
        std::ofstream(m_root / path, std::ios::binary) << bytes;
    }
    /// The bytes of a file at a path below the folder, or at a full path.
    std::string read(const std::filesystem::path& path) const
    {
        std::ifstream in(m_root / path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    /// Opens the folder's index.html in a new main window and reads the site to the end.
    bool read_folder_site()
    {
        make_frame({40, 40, 1100, 720});
        return read_site(local_address((m_root / "index.html").string()));
    }

    std::filesystem::path m_root;
};

/// The main window with an active event loop around each test, for the windows WebKit draws:
/// it talks to its processes through GTK's main loop, and the waits run it through an active
/// loop as the program's own loop does. No Quorset tip, and the message dialog with its
/// do-not-show-again box answers OK by itself.
class CActiveLoopWindowTest : public CMainWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        use_window_test_settings();
        app_profile().write_int("Settings", "ShowQuorsetTip", 0);
        CDlgMessage::set_answer_for_testing(kDlgOK, false);
    }

    static void TearDownTestSuite() { CDlgMessage::set_answer_for_testing(0, false); }

    void SetUp() override
    {
        m_loop = std::make_unique<wxEventLoop>();
        m_activator = std::make_unique<wxEventLoopActivator>(m_loop.get());
    }

    void TearDown() override
    {
        destroy_frame();
        m_activator.reset();
        m_loop.reset();
    }

    std::unique_ptr<wxEventLoop> m_loop;
    std::unique_ptr<wxEventLoopActivator> m_activator;
};
