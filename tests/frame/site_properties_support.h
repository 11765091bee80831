// site_properties_support.h: the main window with the shared sample site read into it, for the
// tests of the Site Properties View and of printing.
#pragma once

#include "app/plexarium_app.h"
#include "core/url.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>
#include <string>

class CSampleSiteWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CMainFrame::set_quiet_for_testing(true);
        app_profile().write_int("Settings", "CheckExternal", 0);
        app_profile().write_int("Settings", "ShowNewAtStart", 0);
        app_profile().write_int("Settings", "SitePropType", 0);
    }

    void SetUp() override { make_frame(); }

    void TearDown() override { destroy_frame(); }

    void make_frame()
    {
        m_document = std::make_unique<CPlexariumDoc>();
        m_frame = new CMainFrame(*m_document, CPlexariumCommandLineInfo{});
        m_frame->SetSize(40, 40, 1000, 700);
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

    /// Reads resources/sample-site to the end; false when it does not finish in time.
    bool read_sample_site()
    {
        std::string address = to_model_path(SITE_SOURCE_DIR "/resources/sample-site/index.html");
        to_forward_slashes(address);
        if (m_frame->open_site(address, 1) != 1)
            return false;
        return wait_while_pumping(
            [this]
            {
                return m_frame->is_completion_handled() && !m_document->is_reading() &&
                       !m_document->is_checking_external();
            },
            std::chrono::seconds(120));
    }

    /// Runs the event loop for ms milliseconds, so GTK paints what was invalidated.
    static void run_loop(int ms)
    {
        wxEventLoop loop;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
        timer.StartOnce(ms);
        loop.Run();
    }

    CPlexariumView& view() const { return *m_frame->get_main_view(); }

    std::unique_ptr<CPlexariumDoc> m_document;
    CMainFrame* m_frame = nullptr;
};
