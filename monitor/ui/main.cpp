// sentix: the scheduler in the notification area.
//
//     sentix [/hide | /setuplogevent | /runlogevent]
//
// /hide starts it with its window hidden; a second start hands its request to the running one
// and ends with 0.
#include "monitor/ui/sentix_app.h"

#include <wx/init.h>

wxIMPLEMENT_APP_NO_MAIN(CSentixApp);

int main(int argc, char** argv)
{
    auto* app = new CSentixApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv))
        return 1;
    int code = app->start_exit_code();
    if (app->CallOnInit())
    {
        code = app->OnRun();
        app->OnExit();
    }
    else
        code = app->start_exit_code();
    wxEntryCleanup();
    return code;
}
