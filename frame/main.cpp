// main.cpp: plexarium, the main program.
#include "app/plexarium_app.h"
#include "frame/main_frame.h"

#include <wx/app.h>

// Sets the factory that builds the main window, then enters wxEntry, which needs it already set;
// the command line is run once the event loop turns.
wxIMPLEMENT_APP_NO_MAIN(CPlexariumApp);

int main(int argc, char** argv)
{
    CPlexariumApp::set_frame_factory(
        [](CPlexariumDoc& document, const CPlexariumCommandLineInfo& line) -> wxFrame*
        {
            auto* frame = new CMainFrame(document, line);
            frame->Show();
            frame->CallAfter([frame] { frame->run_command_line(); });
            return frame;
        });
    return wxEntry(argc, argv);
}
