// plexarium_app.cpp: start-up in the order the program needs it: texts, settings, the HTTP
// library, the document, the main window, and the window other programs post to.
#include "app/plexarium_app.h"

#include "core/element.h"
#include "core/html_extensions.h"
#include "document/plexarium_doc.h"
#include "engine/bus/subscriber.h"
#include "engine/io/internet_session.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{

// The exit status of the whole program. OnRun and OnExit both return it, so it can be set at any
// moment before the main loop ends.
std::atomic<int> g_exit_code{0};

CPlexariumApp::FrameFactory& frame_factory()
{
    // Made on first use, so set_frame_factory may be called before OnInit, even while other static
    // objects are still being built. Until then the factory is empty and OnInit gives up.
    static CPlexariumApp::FrameFactory factory;
    return factory;
}

// A file that can't be opened reads as empty, which write_if_changed then sees as different from
// the text it wants to write.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes the file when its bytes differ; true when it was written.
bool write_if_changed(const std::string& path, const std::string& bytes)
{
    // False stands for both "already the same" and "could not be written". In either case the
    // caller has nothing new to announce to the MIME database.
    if (read_file(path) == bytes)
        return false;
    return write_file_atomically(path, bytes, 0644);
}

std::string xdg_data_home()
{
    const char* value = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, and HOME gets the same test. If neither is an absolute path
    // the result is empty, and register_site_map_type stops before it writes anything.
    if (value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) + "/.local/share" : std::string();
}

// A .desktop Exec value quotes the program's path; the file itself is the "%f" field code.
std::string desktop_quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        // Inside double quotes these four characters need a backslash, or the launcher would
        // misread the path: /opt/a$b becomes "/opt/a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

void set_program_exit_code(int code)
{
    g_exit_code.store(code);
}

int program_exit_code()
{
    return g_exit_code.load();
}

LRESULT handle_stop_scan_and_close()
{
    // The 0 says that the request was published, not that the scan has stopped or the window has
    // closed; that is up to the subscribers.
    CSubscriber::instance().publish(kEventExitRequest, 0, kStopAndCloseMarker);
    return 0;
}

namespace
{
// Set from the command line in OnInit before the frame factory runs, so the code that builds the
// window can already ask for it.
std::atomic<bool> g_splash_enabled{false};
} // namespace

void set_splash_enabled(bool enabled)
{
    g_splash_enabled = enabled;
}

bool is_splash_enabled()
{
    return g_splash_enabled;
}

void save_new_last_home_page(const std::string& address)
{
    app_profile().write_string("Settings", "NewLastHomePage", address);
}

bool register_site_map_type(const std::string& program)
{
    const std::string data = xdg_data_home();
    if (data.empty())
        return false;
    const std::string applications = data + "/applications";
    const std::string packages = data + "/mime/packages";
    // Both folders must exist before either file is written. The result true means no more than
    // that: a failed write further down doesn't change it.
    if (!ensure_folder_path(applications, 0755) || !ensure_folder_path(packages, 0755))
        return false;
    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Vorda Plexarium\n"
                                "Comment=Vorda Plexarium Site Map\n"
                                "Exec=" +
                                desktop_quoted(program) +
                                " %f\n"
                                // The installed icon's name: without it this entry, which
                                // shadows the installed one, would show no icon in the menu.
                                "Icon=vorda-plexarium\n"
                                "MimeType=application/x-vorda-plexarium-sitemap;\n"
                                "Terminal=false\n"
                                "Categories=Development;WebDevelopment;\n";
    // The type's name here must match the MimeType line of the desktop entry, since that is what
    // ties the files to the program. A site map is recognised by "VPXF" at its very start or by
    // the ending .vpx.
    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-vorda-plexarium-sitemap\">\n"
        "    <comment>Vorda Plexarium Site Map</comment>\n"
        "    <magic priority=\"60\"><match type=\"string\" offset=\"0\" value=\"VPXF\"/></magic>\n"
        "    <glob pattern=\"*.vpx\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    write_if_changed(applications + "/vorda-plexarium.desktop", desktop);
    // On later starts the file is usually unchanged, so the updater isn't run and start-up doesn't
    // wait for it.
    if (write_if_changed(packages + "/vorda-plexarium.xml", mime))
    {
        // The user's own MIME database is rebuilt when our package changed; the system's is
        // never touched.
        const std::string updater = find_program_on_path("update-mime-database");
        if (!updater.empty())
        {
            // The tool is given the mime folder, the parent of packages. The wait has a limit
            // because this runs during start-up, where a hanging updater would keep the window
            // from appearing.
            CProcess process;
            CProcessOptions options;
            options.stdout_path = "/dev/null";
            options.stderr_path = "/dev/null";
            if (process.start({updater, data + "/mime"}, options))
                process.wait_for(std::chrono::seconds(10));
        }
    }
    return true;
}

void show_settings_store_problem(wxWindow* parent, const std::string& problem)
{
    wxMessageBox(wxString::FromUTF8(problem), wxString::FromUTF8(kProductName),
                 wxOK | wxICON_WARNING, parent);
}

void load_start_settings()
{
    // The key and the profile name come first, as they say whose settings are read. The extensions
    // are loaded next, and only then can the element types be set up from them.
    CProfile& profile = app_profile();
    profile.set_registry_key("Vorda");
    profile.set_profile_name(kProductName);
    // The user's own page extensions make their files pages here as in the agent, so both
    // programs read a site alike.
    load_html_extensions(profile);
    init_extension_types(html_extensions());
}

void CPlexariumApp::set_frame_factory(FrameFactory factory)
{
    frame_factory() = std::move(factory);
}

bool CPlexariumApp::OnInit()
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i].utf8_string());
    m_command_line.parse(arguments);
    set_splash_enabled(m_command_line.m_bShowSplash);
    if (!load_program_strings("plexarium"))
        std::fprintf(stderr, "plexarium: no string table (resources/plexarium/strings.txt)\n");
    internet_global_init();
    load_start_settings();
    CProfile& profile = app_profile();
    char self[4096];
    // readlink writes no terminator, so the text is built from the returned length. On failure
    // that is -1, program stays empty, and neither the stored path nor the file type is touched.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program =
        length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
    if (!program.empty())
    {
        profile.write_string("Settings", "AppPath", to_model_path(program));
        register_site_map_type(program);
    }
    init_site_info_folder();
    CWxMessageAdapter::install_on_this_thread();

    // The document is made before the frame because the factory receives a reference to it.
    // Returning false from here ends the program without a main loop.
    m_document = std::make_unique<CPlexariumDoc>();
    if (!frame_factory())
        return false;
    wxFrame* frame = frame_factory()(*m_document, m_command_line);
    if (frame == nullptr)
        return false;
    SetTopWindow(frame);
    if (profile.get_int("Window", "State", 0) != 0)
        frame->Maximize();
    // Once the window is up, so the message stands in front of it.
    if (const std::string problem = settings_store_problem(); !problem.empty())
    {
        std::fprintf(stderr, "plexarium: %s\n", problem.c_str());
        // The lambda holds its own copy of the text, as problem is gone by the time the event loop
        // runs the call.
        CallAfter([frame, problem] { show_settings_store_problem(frame, problem); });
    }

    // Another program of the user posts the registered message to this window, found by its
    // class name; the transport takes only the same user's datagrams.
    const UINT stop_and_close = register_window_message(kStopScanAndCloseName);
    // The message number is assigned at run time, so it is captured by value and compared; a
    // switch would need a constant. Any other message is answered with 0.
    m_window = std::make_unique<CWxMessageAdapter>(
        [stop_and_close](UINT message, WPARAM, LPARAM) -> LRESULT
        {
            if (message == stop_and_close)
                return handle_stop_scan_and_close();
            return 0;
        },
        kPlexariumWindowClass);
    // Not fatal: the program runs on without the name, and posted requests go to the one that
    // holds it.
    if (!expose_window(m_window->get_hwnd(), kPlexariumWindowClass))
        std::fprintf(stderr, "plexarium: another plexarium already answers as \"%s\"\n",
                     kPlexariumWindowClass);
    return true;
}

int CPlexariumApp::OnRun()
{
    // The main loop's own result is dropped in favour of the code set through
    // set_program_exit_code.
    wxApp::OnRun();
    return program_exit_code();
}

int CPlexariumApp::OnExit()
{
    if (m_window)
    {
        // The name goes before the window it points to, so nobody can find a window that no longer
        // exists. The document goes last, when no posted request can arrive any more. m_window is
        // null if OnInit didn't get as far as making it.
        unexpose_window(kPlexariumWindowClass);
        m_window.reset();
    }
    m_document.reset();
    return program_exit_code();
}

bool CPlexariumApp::OnExceptionInMainLoop()
{
    try
    {
        // wxWidgets calls this from inside its own catch block, so the bare throw raises the same
        // exception again and the handlers below can tell its type. With no exception being
        // handled it would end the program.
        throw;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "plexarium: %s\n", error.what());
        wxMessageBox(wxString::FromUTF8(error.what()), wxString::FromUTF8(kProductName),
                     wxOK | wxICON_ERROR);
    }
    catch (...)
    {
        std::fprintf(stderr, "plexarium: unexpected error\n");
    }
    // True keeps the main loop running, so one failed event handler doesn't cost the user the open
    // document.
    return true;
}
