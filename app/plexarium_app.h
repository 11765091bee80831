// plexarium_app.h: the application object: start-up, the settings' location, the stop-and-close
// message from other programs, and the program's exit code.
#pragma once

#include "app/wx_message_adapter.h"
#include "document/command_line_info.h"

#include <wx/app.h>

#include <functional>
#include <memory>

class CPlexariumDoc;
class wxFrame;
class wxWindow;

/// The class name under which other programs of the user find plexarium's window.
inline constexpr const char* kPlexariumWindowClass = "Vorda Plexarium";
/// The registered message by which another program asks plexarium to stop reading and exit.
inline constexpr const char* kStopScanAndCloseName = "RWM_STOPSCANANDCLOSE";

/// The exit code the program returns: 0 until an exit request sets it (-2 for stop-and-close).
void set_program_exit_code(int code);
int program_exit_code();

/// The stop-and-close request as the application handles it: publishes the exit request with
/// the stop-and-close marker in lParam, which the main window's handler tests. Returns 0.
LRESULT handle_stop_scan_and_close();

/// Registers the .vpx file type for the user only: a .desktop file under
/// $XDG_DATA_HOME/applications and a shared-mime-info package under $XDG_DATA_HOME/mime; nothing
/// outside the user's own folders is written. program is the path that opens a site map.
bool register_site_map_type(const std::string& program);

/// Whether the splash may be shown: false until the application's command line decides.
void set_splash_enabled(bool enabled);
bool is_splash_enabled();

/// Remembers the address the main window opens, which the Open Site dialog offers next time.
void save_new_last_home_page(const std::string& address);

/// The message box that tells the user the settings store does not work (settings_store_problem),
/// over the main window.
void show_settings_store_problem(wxWindow* parent, const std::string& problem);

/// The start-up's settings from the user's profile, read before the document is made: the
/// profile's names and the user's HTML extensions (HTMLExtensions), which make files of those
/// extensions pages.
void load_start_settings();

class CPlexariumApp final : public wxApp
{
public:
    /// Makes the main window over the document; set by main (and by tests) before start.
    using FrameFactory = std::function<wxFrame*(CPlexariumDoc&, const CPlexariumCommandLineInfo&)>;
    static void set_frame_factory(FrameFactory factory);

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    bool OnExceptionInMainLoop() override;

    CPlexariumDoc* document() const { return m_document.get(); }

private:
    std::unique_ptr<CPlexariumDoc> m_document;
    std::unique_ptr<CWxMessageAdapter> m_window; // receives RWM_STOPSCANANDCLOSE
    CPlexariumCommandLineInfo m_command_line;
};
