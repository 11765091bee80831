// The main of the window tests: the program's private run (tests/support/private_run.h), then
// wx, under Xvfb in CI, before the tests run; wx is not started at all when the tests are only
// listed, so discovery needs no display. Without a display (neither DISPLAY nor WAYLAND_DISPLAY
// set, as when the tests are run by hand on a console) every test is skipped with a message
// saying so; a display that is named but cannot be opened is a failure.
#include "tests/support/private_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

namespace
{

class CTestApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};

constexpr const char* kNoDisplay = "no display (DISPLAY and WAYLAND_DISPLAY are unset): the GUI "
                                   "tests need one; run them under xvfb-run -a";

// Skips every test before any runs.
class CNoDisplay : public testing::Environment
{
public:
    void SetUp() override { GTEST_SKIP() << kNoDisplay; }
};

bool has_display()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    start_private_run();
    testing::InitGoogleMock(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (!has_display())
    {
        // A skip in the global set-up prints no "[  SKIPPED ]" line of its own; CTest looks for
        // one to report the tests as skipped rather than passed.
        std::printf("[  SKIPPED ] %s\n", kNoDisplay);
        std::fflush(stdout);
        testing::AddGlobalTestEnvironment(new CNoDisplay);
        return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "wx could not start on the display (run under xvfb-run -a)\n");
        return 1;
    }
    const int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
