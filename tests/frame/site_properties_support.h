// site_properties_support.h: the main window with the shared sample site read into it, for the
// tests of the Site Properties View and of printing.
#pragma once

#include "app/plexarium_app.h"
#include "tests/frame/main_window_fixture.h"
#include "views/main/plexarium_view.h"

class CSampleSiteWindow : public CMainWindowTest
{
protected:
    inline static const wxRect kPlace{40, 40, 1000, 700};

    static void SetUpTestSuite()
    {
        use_window_test_settings();
        app_profile().write_int("Settings", "SitePropType", 0);
    }

    void SetUp() override { make_frame(kPlace); }

    /// Reads resources/sample-site to the end; false when it does not finish in time.
    bool read_sample_site() { return read_site(sample_site_address()); }

    CPlexariumView& view() const { return *m_frame->get_main_view(); }
};
