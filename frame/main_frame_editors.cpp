// main_frame_editors.cpp: the outside programs of the main window: the editors of the site's
// files and their local copies, the help pages and the web links, the monitor program; the
// window title; and the view band that follows the view mode.
#include "frame/main_frame.h"

#include "core/element.h"
#include "core/url.h"
#include "document/external_programs.h"
#include "document/help_pages.h"
#include "engine/read/site_manager.h"
#include "frame/commands/command_row.h"
#include "frame/cool_bar.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace
{

bool file_exists(const std::string& native)
{
    struct stat info
    {
    };
    return ::stat(native.c_str(), &info) == 0;
}

// The element types the HTML editor takes: pages, and the server-made ones on a site that is
// not read from a folder (or that the element marks as server-side).
bool is_html_document(const CElement& element, bool remote)
{
    const int type = element.get_type();
    if (type == 1 || type == 19 || type == 26)
        return true;
    if (type == 10 || (type >= 32 && type <= 38))
        return remote || element.is_server_side();
    return false;
}

std::string folder_of_program()
{
    char buffer[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/'));
}

} // namespace

float zoom_in_step(float zoom)
{
    if (zoom < 0.5f)
        return 0.5f;
    if (zoom == 0.5f)
        return 0.75f;
    if (zoom == 0.75f)
        return 1.0f;
    if (zoom == 1.0f)
        return 1.5f;
    if (zoom == 1.5f)
        return 2.0f;
    return zoom;
}

float zoom_out_step(float zoom)
{
    if (zoom == 0.75f)
        return 0.5f;
    if (zoom == 1.0f)
        return 0.75f;
    if (zoom == 1.5f)
        return 1.0f;
    if (zoom == 2.0f)
        return 1.5f;
    return zoom;
}

// ---- Editor commands ------------------------------------------------------------------------

void CMainFrame::cmd_editor(int)
{
    open_in_editor(selected_element());
}

void CMainFrame::open_in_editor(const CElement& element)
{
    std::string path;
    element.get_full_path(path);
    if (element.is_image())
        return open_in_image_editor(path);
    if (is_html_document(element, !m_document.is_local_site()))
        return open_in_html_editor(path);
    open_with_default_editor(path);
}

void CMainFrame::upd_editor(CCommandUI& ui, int)
{
    const CElement element = selected_element();
    const bool page = site_open() && !m_document.is_busy() && element.get_link_status() == 1 &&
                      !element.is_external() && !element.is_robots_excluded() &&
                      !element.is_in_domino_database();
    ui.enable(page && (is_tree_focused() ? m_tree->can_edit_file() : m_view->can_edit_file()));
}

void CMainFrame::cmd_open_with(int which)
{
    std::string full;
    selected_element().get_full_path(full);
    open_with(full, which);
}

void CMainFrame::open_with(const std::string& full, int which)
{
    const std::string local = get_local_copy_for_editing(full);
    if (local.empty())
        return;
    std::string program;
    if (which == 2)
    {
        if (is_quiet())
            return;
        std::string filter = load_string(529);
        while (!filter.empty() && filter.back() == '|')
            filter.pop_back();
        wxFileDialog chooser(this, wxFileSelectorPromptStr, wxString(), wxString(),
                             wxString::FromUTF8(filter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (chooser.ShowModal() != wxID_OK)
            return;
        program = chooser.GetPath().utf8_string();
        start_editor_program(program, local);
        return;
    }
    // The desktop's own text editor and word processor stand where the two system editors were.
    const std::string mime = which == 0 ? "text/plain" : "application/rtf";
    std::vector<std::string> command = desktop_command_for(mime, to_native_path(local));
    if (command.empty() || !start_detached(command))
        message_box(
            800, format_string(800, {kProductName, which == 0 ? "text editor" : "word processor"}),
            wxOK | wxICON_ERROR);
}

std::string CMainFrame::get_local_copy_for_editing(std::string path)
{
    if (m_document.is_local_site())
    {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
    }
    CError err;
    if (m_document.site().has_ftp_settings(1, 234, err) == 0)
        return {};
    const CSiteManager* manager = m_document.site_manager();
    const std::string local =
        local_copy_path(temp_folder(), manager != nullptr ? manager->base_url() : "", path);
    if (local.empty())
        return {};
    if (file_exists(local) &&
        message_box(308, load_string(308), wxYES_NO | wxICON_INFORMATION) != wxYES)
    {
        m_document.resume_reading();
        return {};
    }
    ensure_folder_path(local.substr(0, local.find_last_of('/')), 0700);
    if (!m_document.fetch_for_editing(path, local))
    {
        message_box(797, format_string(797, {kProductName}), wxOK | wxICON_ERROR);
        m_document.resume_reading();
        return {};
    }
    return to_model_path(local);
}

bool CMainFrame::open_with_default_editor(std::string& path)
{
    path = get_local_copy_for_editing(path);
    if (path.empty())
        return false;
    const std::string native = to_native_path(path);
    // The "edit" verb: the program the desktop associates with the file's type, started on
    // it; then the "open" verb: whatever the desktop does with the file.
    const std::vector<std::string> command = desktop_command_for(desktop_mime_type(native), native);
    if (!command.empty() && start_detached(command))
        return true;
    if (open_with_user_program(native))
        return true;
    message_box(504, format_string(504, {extension_of(native)}), wxOK | wxICON_ERROR);
    return false;
}

bool CMainFrame::start_editor_program(const std::string& program, const std::string& file)
{
    // One argument for the file, whatever its name holds; an absolute path never begins with
    // "-", so no program takes it for an option.
    const std::string native = to_native_path(file);
    if (start_detached({to_native_path(program), native}))
        return true;
    message_box(800, format_string(800, {kProductName, program}), wxOK | wxICON_ERROR);
    return false;
}

int CMainFrame::choose_editor(const char* use_default_value, const char* editor_value,
                              std::string& editor)
{
    CProfile& profile = app_profile();
    if (profile.get_int("Settings", use_default_value, 1) != 0)
        return 0;
    editor = profile.get_string("Settings", editor_value);
    if (editor.empty())
    {
        if (message_box(119, load_string(119), wxOK | wxCANCEL | wxICON_QUESTION) != wxOK)
            return -1;
        show_preferences(4);
        editor = profile.get_string("Settings", editor_value);
    }
    return editor.empty() ? -1 : 1;
}

void CMainFrame::open_in_html_editor(const std::string& path)
{
    std::string editor;
    const int choice = choose_editor("UseDefaultHtmlEditor", "HtmlEditor", editor);
    if (choice == 0)
    {
        std::string copy = path;
        open_with_default_editor(copy);
        return;
    }
    if (choice < 0)
        return;
    const std::string local = get_local_copy_for_editing(path);
    if (local.empty() || m_view->query_save_source() == 0)
        return;
    if (editor.find("designer.exe") != std::string::npos)
        settings_store()
            .key("Software\\Corel\\CorelWEB.DESIGNER\\Local Server Root")
            .set_string("Path", m_document.get_root_url());
    start_editor_program(editor, local);
}

void CMainFrame::open_in_image_editor(const std::string& path)
{
    std::string editor;
    const int choice = choose_editor("UseDefaultImageEditor", "ImageEditor", editor);
    if (choice == 0)
    {
        std::string copy = path;
        open_with_default_editor(copy);
        return;
    }
    if (choice < 0)
        return;
    const std::string local = get_local_copy_for_editing(path);
    if (!local.empty())
        start_editor_program(editor, local);
}

// ---- Help, web links, the monitor program ---------------------------------------------------

bool CMainFrame::show_web_page(const std::string& address)
{
    m_last_help_page = address;
    // The desktop's program for the page: a help page is a local HTML file, a web address goes
    // to the program of its scheme. Without one the user is told, rather than nothing showing.
    const std::size_t colon = address.find("://");
    const std::string type =
        colon == std::string::npos ? "text/html" : "x-scheme-handler/" + address.substr(0, colon);
    const std::vector<std::string> browser = desktop_command_for(type, address);
    if (browser.empty() || (!is_quiet() && !start_detached(browser)))
    {
        message_box(161, load_string(161), wxOK | wxICON_ERROR);
        return false;
    }
    return true;
}

void CMainFrame::show_help_topic(int context)
{
    show_web_page(help_page_path(help_page_for_context(context)));
}

void CMainFrame::cmd_web_link(int tutorial)
{
    // The defaults are the program's own pages, not anybody's web site.
    show_web_page(
        app_profile().get_string("Settings", tutorial != 0 ? "TutorialWebPage" : "WebPage",
                                 help_page_path(tutorial != 0 ? "tutorial.html" : "index.html")));
}

void CMainFrame::start_monitor_program(const std::string& command_switch, bool silent)
{
    const std::string program = folder_of_program() + "/sentix";
    std::vector<std::string> arguments = {program};
    if (!command_switch.empty())
        arguments.push_back(command_switch);
    if (file_exists(program) && start_detached(arguments))
        return;
    if (!silent)
        message_box(849, format_string(849, {"Vorda Sentinex", "sentix", kProductName}),
                    wxOK | wxICON_STOP);
}

// ---- The window title -----------------------------------------------------------------------

void CMainFrame::set_title(const std::string& address)
{
    // A local site is named by its native path.
    std::string text = display_address(address);
    if (starts_with_no_case(text, "https:"))
        text = text.size() > 8 ? text.substr(8) : std::string();
    else if (starts_with_no_case(text, "http:"))
        text = text.size() > 7 ? text.substr(7) : std::string();
    if (!text.empty() && (text.back() == '\\' || text.back() == '/'))
        text.pop_back();
    const std::string title = m_document.title().empty() ? "Untitled" : m_document.title();
    const bool site_map = text.size() >= 3 && text.compare(text.size() - 3, 3, "vpx") == 0;
    if (!text.empty() && !site_map)
        SetTitle(wxString::FromUTF8(format_string(9101, {title, text, kProductName})));
    else
        SetTitle(wxString::FromUTF8(format_string(9102, {title, kProductName})));
}

// ---- The view band follows the view ---------------------------------------------------------

void CMainFrame::on_idle_follow_view(wxIdleEvent& event)
{
    event.Skip();
    const int mode = m_view->get_view_mode();
    // The List View's kind shows in the view combo, however the list was chosen.
    if (mode == kModeList && m_view->list_kind() != m_followed_kind)
    {
        m_followed_kind = m_view->list_kind();
        select_view_combo_kind(m_followed_kind);
    }
    if (mode == m_followed_mode)
        return;
    // The contributor page has the whole width; the tree comes back with any other mode.
    if (mode == kModeContributor || m_followed_mode == kModeContributor)
        show_tree_pane(mode != kModeContributor);
    m_followed_mode = mode;
    show_view_toolbar(view_toolbar_for_mode(mode));
}
