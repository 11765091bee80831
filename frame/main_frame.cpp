// main_frame.cpp: the main window's panes, its bus-event handlers and the completion sequence
// of a read, the opening operations, and the two ways it closes.
#include "frame/main_frame.h"

#include "app/plexarium_app.h"
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_about.h"
#include "dialogs/dlg_credits.h"
#include "dialogs/dlg_html_reporting.h"
#include "dialogs/dlg_message.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/dlg_progress.h"
#include "dialogs/dlg_proxy.h"
#include "dialogs/dlg_read_progress.h"
#include "dialogs/shared_dialogs.h"
#include "dialogs/splash_window.h"
#include "engine/bus/subscriber.h"
#include "engine/graph/link_graph.h"
#include "engine/host/dialog_services.h"
#include "engine/read/managed_site_config.h"
#include "engine/read/site_manager.h"
#include "frame/cool_bar.h"
#include "frame/info_status_bar.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"
#include "views/tree/web_tree_view.h"

#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace
{

// Runs the main window: it builds the panes, ties them to the document and turns engine events
// into changes of the display. Events arrive as messages through m_adapter, and on_window_message
// hands them to their handlers. Opening or reloading starts a read; its end leads on, stage by
// stage, to an orphan pass, an external link check, the second site of a comparison, questions or
// reports. m_completion_handled holds back follow-ups that are done or not wanted, and the stop
// state quietens progress while a stop runs. Closing goes through OnClose, which may ask, or
// on_exit_request, which does not.
bool g_quiet = false;
// 0 means that no answer was set; message_box then picks one from the box's buttons.
int g_test_answer = 0;
// While quiet, an empty path makes ask_save_path behave as if the user had cancelled.
std::string g_test_save_path;

constexpr int kTimer0 = 0;
constexpr int kTimer1 = 1;
// The progress band's text is rewritten at most this often: a read announces every address,
// and one repaint per page would slow the reading down.
constexpr auto kProgressInterval = std::chrono::milliseconds(150);

// Program texts are UTF-8. FromUTF8 returns an empty string for invalid bytes, so a text in
// another encoding would show as nothing.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// The report runs' messages, progress window and browser, through the program's dialogs.
class CGuiReportHost final : public CReportHost
{
public:
    explicit CGuiReportHost(wxWindow* owner) : m_owner(owner) {}

    void show_message(int, const std::string& text) override
    {
        if (!g_quiet)
            prompt_box(m_owner, 0, text, wxOK | wxICON_ERROR);
    }
    // When the window cannot be created the pointer is cleared again. The other progress methods
    // test it, so the report run goes on without a progress display.
    void open_progress(const std::string& title, const std::string& label) override
    {
        m_progress = std::make_unique<CDlgProgress>();
        if (!m_progress->create(m_owner))
        {
            m_progress.reset();
            return;
        }
        m_progress->window()->SetTitle(wx(title));
        m_progress->set_label(label);
        m_progress->hide_cancel();
    }
    void set_progress_label(const std::string& label) override
    {
        if (m_progress)
            m_progress->set_label(label);
    }
    // The bar runs from 0 to upper in steps of 1, so a run with upper = 12 fills it after twelve
    // calls of step_progress.
    void set_progress_range(int upper) override
    {
        if (m_progress)
        {
            m_progress->set_range(0, upper);
            m_progress->set_step(1);
            m_progress->set_pos(0);
        }
    }
    void step_progress() override
    {
        if (m_progress)
            m_progress->step_it();
    }
    void set_progress_path(const std::string& text) override
    {
        if (m_progress)
            m_progress->set_path_text(text);
    }
    void close_progress() override { m_progress.reset(); }
    void show_page(const std::string& path) override
    {
        if (!g_quiet)
            open_with_user_program(path);
    }

private:
    wxWindow* m_owner;
    std::unique_ptr<CDlgProgress> m_progress;
};

} // namespace

void CMainFrame::set_quiet_for_testing(bool quiet)
{
    g_quiet = quiet;
}

void CMainFrame::set_answer_for_testing(int answer)
{
    g_test_answer = answer;
}

void CMainFrame::set_save_path_for_testing(const std::string& path)
{
    g_test_save_path = path;
}

bool CMainFrame::is_quiet()
{
    return g_quiet;
}

int CMainFrame::message_box(int string_id, const std::string& text, long style)
{
    // Recorded before the quiet test, so a test can check which message would have been shown.
    m_last_message_id = string_id;
    m_last_message = text;
    if (g_quiet)
    {
        if (g_test_answer != 0)
            return g_test_answer;
        // Without a test answer, a quiet window takes No where there is a Yes/No choice, else
        // Cancel, else OK. A box with Yes, No and Cancel thus answers No.
        return (style & wxYES_NO) != 0 ? wxNO : (style & wxCANCEL) != 0 ? wxCANCEL : wxOK;
    }
    return prompt_box(this, string_id, text, style);
}

// The order matters. The views must exist before the hooks that use them, the cool bar comes after
// the placement, and the adapter comes before subscribe_events, which needs its window handle. The
// document gets its host once the panes are there, because host calls go straight to them.
CMainFrame::CMainFrame(CPlexariumDoc& document, CPlexariumCommandLineInfo command_line)
    : wxFrame(nullptr, wxID_ANY, wx(kProductName)), m_document(document),
      m_command_line(std::move(command_line)), m_timer0(this, kTimer0), m_timer1(this, kTimer1)
{
    CSplashWindow::show(this);
    m_report_host = std::make_unique<CGuiReportHost>(this);
    install_dialog_services();
    m_aui.SetManagedWindow(this);
    m_aui.SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_LIVE_RESIZE);
    // The progress band of the cool bar: its picture, the reading's counters and the current
    // address.
    m_band = new wxPanel(this, 237);
    auto* band_sizer = new wxBoxSizer(wxHORIZONTAL);
    // The fixed size and no-autoresize style keep the text from changing the band's width with
    // each address; a long address is cut with an ellipsis.
    m_band_text = new wxStaticText(m_band, wxID_ANY, wxString(), wxDefaultPosition, wxSize(400, -1),
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    band_sizer->Add(m_band_text, 1, wxALL | wxEXPAND, 4);
    m_band->SetSizer(band_sizer);
    m_band->Hide();
    m_splitter = new CLockableSplitter(this);
    m_tree = new CWebTreeView(m_splitter, m_document);
    m_view = new CPlexariumView(m_splitter, m_document,
                                [this](const std::string& text) { set_status_text(text); });
    m_splitter->SplitVertically(m_tree, m_view, 175);
    m_view->set_source_frame_hooks(
        {[this](int id, const std::string& text, long style)
         { return message_box(id, text, style); },
         [this](const CElement& element) { show_file_properties(element); },
         [this](const CElement& element) { show_tessals_dialog(&element); },
         [this](const CElement& element, int which)
         {
             // 0 opens the program's own editor; a higher number is passed to open_with less one,
             // so 3 becomes 2.
             if (which == 0)
                 return open_in_editor(element);
             std::string full;
             element.get_full_path(full);
             open_with(full, which - 1);
         },
         [this](const std::string& path) { report_defect(path); },
         [this](const std::vector<std::string>&) { m_view->save_external_changes(); }});
    // ---- The tip and thumbnail popups: "Generating thumbnail..." borrows the status text.
    m_view->tip_popups().set_status_hooks([this] { return status_text(); },
                                          [this](const std::string& text)
                                          { set_status_text(text); });
    // A box chosen in the Page View: the other panes follow it.
    m_view->set_selection_listener([this](const CElement&) { m_tree->on_update(kHintSelection); });
    m_view->set_tree_selector([this](const std::string& full) { m_tree->select_address(full); });
    m_tree->set_page_hooks([this] { return m_view->selected_path(); },
                           [this](const std::string& path)
                           {
                               // A 0 from query_save_source means the user kept the edited source
                               // open, so the tree's click must not move the view to another page.
                               if (m_view->query_save_source() != 0 &&
                                   m_view->select_page(path) != 0)
                                   m_view->update_and_center();
                           });
    m_tree->set_message_hook([this](int id, const std::string& text, long style)
                             { return message_box(id, text, style); });
    m_tree->set_tip_popups(&m_view->tip_popups());
    m_tree->set_picture_source([this](int type) { return m_view->type_picture(type, 16); });
    // The name "panes" does not begin with "band", so the cool bar's code passes over this pane
    // when it counts and saves bands.
    m_aui.AddPane(m_splitter, wxAuiPaneInfo().Name("panes").CenterPane().PaneBorder(false));
    m_status = new CInfoStatusBar(this);
    SetStatusBar(m_status);
    build_menu();
    bind_commands();
    // The bands are laid out in the window's own width: a toolbar laid out narrower first
    // keeps its hidden buttons.
    restore_placement();
    // A failure is reported on stderr and construction goes on, which is why the destructor tests
    // m_cool_bar before it uses it.
    if (!create_bars())
        std::fprintf(stderr, "plexarium: the cool bar could not be made\n");
    rebuild_history_menu();
    fill_view_combo();

    // The adapter gives the frame a window handle that bus events can be sent to; what arrives
    // there comes back through on_window_message.
    m_adapter =
        std::make_unique<CWxMessageAdapter>([this](UINT message, WPARAM wparam, LPARAM lparam)
                                            { return on_window_message(message, wparam, lparam); });
    subscribe_events();
    set_main_window_services(this);
    m_document.set_host(this);

    set_status_text("Ready");
    update_panes();

    // Bound last, so that size and move events caused by building the window do not reach the
    // handlers.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ACTIVATE, &CMainFrame::on_activate, this);
    Bind(wxEVT_IDLE, &CMainFrame::on_idle_follow_view, this);
    Bind(wxEVT_SIZE, &CMainFrame::on_placement_changed, this);
    Bind(wxEVT_MOVE, &CMainFrame::on_placement_changed, this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { on_timer0(); }, kTimer0);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { on_timer1(); }, kTimer1);
}

CMainFrame::~CMainFrame()
{
    // Taken down roughly against the order of construction: services and timers first, so that
    // nothing calls into panes that are about to go.
    remove_dialog_services();
    m_timer0.Stop();
    m_timer1.Stop();
    if (m_cool_bar)
        m_cool_bar->save_layout();
    m_aui.UnInit();
    if (m_adapter)
        CSubscriber::instance().cancel_all(m_adapter->get_hwnd());
    CProfile& profile = app_profile();
    // An iconised window's rectangle is not a useful place to reopen at, so the values stored
    // earlier are left as they were.
    if (!IsIconized())
    {
        // The normal rectangle, which a maximised window's own rectangle is not.
        const wxRect rect = IsMaximized() ? m_normal_rect : GetRect();
        profile.write_int("Window", "Left", rect.x);
        profile.write_int("Window", "Top", rect.y);
        profile.write_int("Window", "Right", rect.x + rect.width);
        profile.write_int("Window", "Bottom", rect.y + rect.height);
        profile.write_int("Window", "State", IsMaximized() ? 1 : 0);
    }
    m_document.set_host(nullptr);
    // Unregisters only itself: another window may have taken over the services in the meantime.
    if (&main_window_services() == this)
        set_main_window_services(nullptr);
}

void CMainFrame::restore_placement()
{
    // The stored normal rectangle, else 5% to 95% of the display's width and 10% to 90% of its
    // height.
    const wxRect display = wxGetClientDisplayRect();
    CProfile& profile = app_profile();
    const int left = profile.get_int("Window", "Left", static_cast<int>(display.width * 0.05));
    const int top = profile.get_int("Window", "Top", static_cast<int>(display.height * 0.1));
    const int right = profile.get_int("Window", "Right", static_cast<int>(display.width * 0.95));
    const int bottom = profile.get_int("Window", "Bottom", static_cast<int>(display.height * 0.9));
    // Right and bottom are stored as edges, not sizes. Left 100 and right 1100 give a width of
    // 1000; damaged values such as left 100 and right 50 are raised to the minimum of 400, and the
    // height likewise to 300.
    SetSize(left, top, std::max(400, right - left), std::max(300, bottom - top));
    // Stored by hand, because the constructor calls this before on_placement_changed is bound.
    m_normal_rect = GetRect();
}

void CMainFrame::on_placement_changed(wxEvent& event)
{
    // wx gives no normal rectangle of a maximised window: the last one it had is kept.
    if (!IsMaximized() && !IsIconized() && !IsFullScreen())
        m_normal_rect = GetRect();
    // The frame's own handlers, which lay out the panes after a size change, run only if the event
    // is skipped.
    event.Skip();
}

// Each row ties a bus event to the message it arrives as. A new event needs a row here and a case
// in on_window_message, else it is dropped there by the default branch. m_adapter must already
// exist.
void CMainFrame::subscribe_events()
{
    const struct
    {
        int event;
        UINT message;
    } table[] = {
        {kEventNewLevel, kMsgNewLevel},
        {kEventReadDone, kMsgReadDone},
        {kEventExternalCheckDone, kMsgExternalCheckDone},
        {kEventReadFailed, kMsgReadFailed},
        {kEventCurrentURL, kMsgCurrentURL},
        {kEventFirstNodeDone, kMsgSiteKnown},
        {kEventSiteRerooted, kMsgSiteRerooted},
        {kEventRestartAgent, kMsgRestartAgent},
        {kEventConnectionLost, kMsgConnectionLost},
        {kEventViewRefresh, kMsgViewRefresh},
        {kEventExitRequest, kMsgExitRequest},
        {kEventStatistics, kMsgStatistics},
        {kEventRecountStatistics, kMsgRecountStatistics},
        {kEventLoadSaveProgress, kMsgPercentProgress},
        {kEventBusyAnimation, kMsgBusyAnimation},
        {kEventAgentEnded, kMsgAgentEnded},
        {kEventManagedSiteSettings, kMsgManagedSiteSettings},
        {kEventUnreadableEntries, kMsgReadErrors},
        {kEventLoginFailed, kMsgLoginFailed},
    };
    CError status;
    for (const auto& row : table)
        CSubscriber::instance().subscribe(row.event, m_adapter->get_hwnd(), row.message, status);
}

LRESULT CMainFrame::on_window_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    ++m_messages_handled;
    switch (message)
    {
    case kMsgNewLevel:
        on_read_progress();
        break;
    case kMsgReadDone:
        on_read_done();
        break;
    case kMsgExternalCheckDone:
        on_external_check_done(wparam != 0);
        break;
    case kMsgReadFailed:
        on_read_failed(wparam);
        break;
    case kMsgCurrentURL:
        on_progress_text(false);
        break;
    case kMsgSiteKnown:
        on_site_known();
        break;
    case kMsgSiteRerooted:
        on_start_page_ready();
        break;
    case kMsgRestartAgent:
        on_restart_agent(wparam);
        break;
    case kMsgConnectionLost:
        on_connection_lost();
        break;
    case kMsgViewRefresh:
        on_site_props_changed();
        break;
    case kMsgExitRequest:
        on_exit_request(wparam, lparam);
        break;
    case kMsgStatistics:
        on_statistics_event(wparam, lparam);
        break;
    case kMsgRecountStatistics:
        on_statistics_refresh();
        break;
    case kMsgPercentProgress:
        on_percent_progress(wparam, lparam);
        break;
    case kMsgBusyAnimation:
        on_busy_animation(wparam);
        break;
    case kMsgAgentEnded:
        on_stop_progress(wparam);
        break;
    case kMsgReadErrors:
        on_read_errors(wparam);
        break;
    case kMsgOutOfMemory:
        on_out_of_memory();
        break;
    case kMsgManagedSiteSettings:
        on_server_settings(wparam);
        break;
    case kMsgLoginFailed:
        message_box(6245, load_string(6245), wxOK | wxICON_INFORMATION);
        break;
    default:
        break;
    }
    return 0;
}

// ---- Texts --------------------------------------------------------------------------------

void CMainFrame::set_status_text(const std::string& text)
{
    m_status->set_pane(0, true, text);
    // Repaints at once, since the caller often goes on to long work during which no paint event
    // would be handled.
    m_status->Update();
    // The history keeps the latest 1000 texts; the oldest one goes before the next is added.
    if (m_status_history.size() >= 1000)
        m_status_history.erase(m_status_history.begin());
    m_status_history.push_back(text);
}

std::string CMainFrame::status_text() const
{
    return m_status->pane_text(0);
}

int CMainFrame::get_tree_pane_width() const
{
    return m_tree->GetClientSize().x;
}

// Rebuilds the information panes from the document's present state, so it can be called after any
// change. The comparison pane is filled only in a comparison, and its text tells which of the two
// sites is shown.
void CMainFrame::update_panes()
{
    m_status->set_pane(CInfoStatusBar::kComparisonPane, m_comparison_phase != 0,
                       load_string(m_shown_site == 2 ? 634 : 635));
    const CProxySettings& proxy = m_document.proxy();
    m_status->set_pane(CInfoStatusBar::kProxyPane, !proxy.address.empty(), load_string(59143));
    m_status->set_pane_details(CInfoStatusBar::kProxyPane, proxy.address);
    const auto& exclusions = m_document.site().exclude_paths;
    m_status->set_pane(CInfoStatusBar::kExcludePane, !exclusions.empty(), load_string(59142));
    // One path per line: the exclusions "/a" and "/b" give a tool tip of two lines.
    std::string lines;
    for (const std::string& path : exclusions)
        lines += path + "\n";
    m_status->set_pane_details(CInfoStatusBar::kExcludePane, lines);
}

int CMainFrame::stop_state() const
{
    // Both this and set_stopping take m_frame_lock, so the state should be reached through the
    // pair and not through the field.
    const std::lock_guard guard(m_frame_lock);
    return m_stop_state;
}

void CMainFrame::set_stopping(int state)
{
    const std::lock_guard guard(m_frame_lock);
    m_stop_state = state;
}

void CMainFrame::set_exit_after_start()
{
    // Marks a run that ends by itself: the second flag keeps offer_monitor_program from asking a
    // user who may not be there.
    m_exit_after_start = true;
    m_no_monitor_offer = true;
}

// ---- CDocumentHost ------------------------------------------------------------------------

void CMainFrame::show_error(int string_id, const std::string& text)
{
    // The message is recorded and written to stderr in quiet mode too; only the box is left out.
    m_last_message_id = string_id;
    m_last_message = text;
    std::fprintf(stderr, "plexarium: %s\n", text.c_str());
    if (!g_quiet)
        prompt_box(this, string_id, text, wxOK | wxICON_ERROR);
}

int CMainFrame::ask_with_check(int mode, const std::string& text, const std::string& section,
                               const std::string& value)
{
    // A quiet window (the tests') asks nobody unless a test gave the answer.
    if (g_quiet && !CDlgMessage::has_answer_for_testing())
        return kDlgNo;
    CDlgMessage dialog(this);
    dialog.set_text(mode, kProductName, text, section, value);
    return dialog.DoModal();
}

int CMainFrame::ask_save_changes(const std::string& name)
{
    const int answer = message_box(144, format_string(144, {display_address(name)}),
                                   wxYES_NO | wxCANCEL | wxICON_EXCLAMATION);
    // Whatever is neither Yes nor No counts as Cancel. A quiet window without a test answer gets
    // No from message_box, so tests are not stopped by unsaved changes.
    return answer == wxYES ? kDlgYes : answer == wxNO ? kDlgNo : kDlgCancel;
}

// The path goes in as the suggested name and is replaced only when true is returned; after a
// cancel it still holds what the caller passed.
bool CMainFrame::ask_save_path(std::string& path)
{
    if (g_quiet)
    {
        if (g_test_save_path.empty())
            return false;
        path = g_test_save_path;
        return true;
    }
    wxFileDialog chooser(this, "Save As", wxString(), wx(path),
                         wx(std::string(kProductName) + " Site Maps (*.vpx)|*.vpx"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK)
        return false;
    path = chooser.GetPath().utf8_string();
    return true;
}

bool CMainFrame::ask_open_path(std::string& name, const std::string& default_extension,
                               const std::string& filter)
{
    if (g_quiet)
        return false;
    // The filter's form ends in "||"; wx wants the pairs alone.
    std::string pairs = filter;
    // "Site Maps|*.vpx||" becomes "Site Maps|*.vpx". The bars inside stay, because removal stops
    // at the first other character from the end.
    while (!pairs.empty() && pairs.back() == '|')
        pairs.pop_back();
    wxFileDialog chooser(this, wxFileSelectorPromptStr, wxString(), wx(name), wx(pairs),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    (void)default_extension; // the desktop's dialog completes no extension
    if (chooser.ShowModal() != wxID_OK)
        return false;
    name = chooser.GetPath().utf8_string();
    return true;
}

bool CMainFrame::edit_report_options(CReportOptions& options, bool local_site, bool& always_use)
{
    CDlgHtmlReporting dialog(this, options, local_site, 0);
    // On a cancel, always_use is left untouched, so the caller must not take it as an answer.
    if (dialog.DoModal() != wxID_OK)
        return false;
    always_use = dialog.always_use();
    return true;
}

CReportHost& CMainFrame::report_host()
{
    return *m_report_host;
}

void CMainFrame::show_stop_progress(const std::string& text)
{
    show_progress(true);
    set_progress_text(text);
}

void CMainFrame::set_title_from_address(const std::string& address)
{
    set_title(address);
}

void CMainFrame::set_busy(bool busy)
{
    // wx counts busy cursors: two calls with true need two with false. The wxIsBusy test allows a
    // false without a matching true, which wxEndBusyCursor itself does not accept.
    if (busy)
        wxBeginBusyCursor();
    else if (wxIsBusy())
        wxEndBusyCursor();
}

void CMainFrame::update_all_views(int hint)
{
    m_view->OnUpdate(hint);
    m_tree->on_update(hint);
    update_panes();
}

void CMainFrame::stop_list_fill()
{
    m_view->stop_list_fill();
}

void CMainFrame::reset_view()
{
    m_view->reset_list_view();
    m_view->clear_source_path();
    // No box of the site that went may stay in the picture.
    m_view->clear_page_view();
    m_view->set_view_mode(kModePageView);
    m_tree->clear();
}

std::string CMainFrame::shown_page() const
{
    return m_view->selected_path();
}

void CMainFrame::leave_quorset_view()
{
    if (m_view->get_view_mode() != kModeQuorset)
        return;
    m_view->set_view_mode(kModePageView);
    update_all_views(kHintSiteChanged);
}

void CMainFrame::show_quorset_entries(const std::string& path, int has_entries, int flag)
{
    // The page's row in the Active Content list takes the picture of its new state, and the
    // tree its mark.
    m_view->set_list_row_image(path, has_entries, flag);
    // Deleting several Quorset rows tells each one: the tree reads itself again once for all.
    if (m_tree == nullptr || m_tree_refresh_pending)
        return;
    m_tree_refresh_pending = true;
    CallAfter(
        [this]
        {
            // Cleared before the tree is refreshed, so that a change reported during the refresh
            // can queue another one.
            m_tree_refresh_pending = false;
            if (m_tree != nullptr)
                m_tree->on_update(kHintSiteChanged);
        });
}

void CMainFrame::show_page(const std::string& path)
{
    // An empty path goes on as the word "NoSelection", which stands for showing no page.
    m_view->select_page(path.empty() ? "NoSelection" : path);
    m_view->update_and_center();
}

// ---- Opening ------------------------------------------------------------------------------

void CMainFrame::start_reading_display(const std::string& address, bool remember_home)
{
    show_progress(true);
    set_progress_text(load_string(511) + (m_document.site_manager()
                                              ? m_document.site_manager()->current_url()
                                              : std::string()));
    // Drives on_timer0 every 400 ms: it catches up on held-back progress text and counts how long
    // the read has gone without news.
    m_timer0.Start(400);
    set_status_text(format_string(111, {"1"}));
    if (remember_home)
        save_new_last_home_page(address);
    // The views learn that a site was opened, and whether it is local, before the general update
    // makes them read it.
    m_view->on_site_opened(m_document.is_local_site() ? 1 : 0);
    m_view->set_view_mode(kModePageView);
    update_all_views(kHintSiteChanged);
}

// Returns 0 when a question was refused and the open site stays. For a read, 1 means that the
// attempt was made, not that it succeeded: a failed or cancelled read returns 1 as well. For a
// site map it is the result of open_site_map. An empty address brings up the dialog.
int CMainFrame::open_site(const std::string& given, int leave_comparison)
{
    // Set while the questions are open, so that a read ending meanwhile starts no reports or
    // further checks. The refusals below put the old value back, since the old site then still has
    // its follow-ups due.
    const bool remembered = m_completion_handled;
    m_completion_handled = true;
    if (m_view->query_save_source() == 0)
    {
        m_completion_handled = remembered;
        return 0;
    }
    std::string address = given;
    int kind = kSiteInternet;
    if (address.empty())
    {
        CDlgOpenSite dialog(this);
        CSiteManager* manager = m_document.site_manager();
        // A site that is still at level 1 fills in its address, so the user can correct it and try
        // again.
        if (manager != nullptr && manager->current_level() == 1)
            dialog.set_url(m_document.get_configured_root());
        if (dialog.DoModal() != wxID_OK)
        {
            m_completion_handled = remembered;
            return 0;
        }
        address = dialog.get_url();
        kind = dialog.site_type();
        set_title_from_address(address);
    }
    else
        kind = is_site_map_path(address) ? kSiteMap : kSiteInternet;
    // A site map is opened, named and remembered by its native path.
    if (kind == kSiteMap)
        address = display_address(address);
    if (m_document.is_reading() || m_document.is_checking_external())
    {
        // 0 means that the user declined to stop the running read; the open is given up and the
        // read goes on.
        if (m_document.stop_reading(1) == 0)
        {
            m_completion_handled = remembered;
            return 0;
        }
        // The stop's own messages (reading finished, the stop texts) are handled before the
        // next read starts.
        pump_messages();
        wxTheApp->ProcessPendingEvents();
    }
    // The open site's unsaved work is not dropped without the question, whether the new site
    // opens or not; a comparison's second site keeps the open one as the other site.
    if ((leave_comparison != 0 || m_comparison_phase != 2) && !m_document.SaveModified())
    {
        m_completion_handled = remembered;
        return 0;
    }
    // From here on the new site is under way, and the end of its read is owed its follow-ups.
    m_completion_handled = false;
    // Has to precede close_site below: the older previous site goes first, then the open one takes
    // its place.
    m_document.discard_previous_site_manager();
    if (leave_comparison != 0)
        m_comparison_phase = 0;
    // In a comparison the open site becomes the previous one, which keeps it (and its read)
    // as the other side of the comparison.
    if (m_comparison_phase != 0)
        m_document.close_site();
    show_comparison_menu_items(m_comparison_phase != 0);
    m_timer0.Stop();
    Refresh();
    // The recent list takes an address once it has opened (open_site_map, on_site_known).
    if (kind == kSiteMap)
    {
        const int loaded = open_site_map(address, {});
        if (loaded == 1 && m_comparison_phase == 1)
        {
            // The phase moves on before the nested open_site, which must see itself as opening the
            // second site: in phase 2 it skips the save question and ends in compare_sites.
            m_comparison_phase = 2;
            m_shown_site = 2;
            // The suppression holds for one follow-up and is then used up.
            if (m_follow_up_suppressed)
                m_follow_up_suppressed = false;
            else
                open_site(m_comparison_address, 0);
        }
        else if (loaded == 1 && m_comparison_phase == 2)
            compare_sites({});
        else if (loaded == 0 && m_comparison_phase != 0)
        {
            message_box(451, format_string(451, {kProductName, address}),
                        wxOK | wxICON_INFORMATION);
            // The first site was set aside by close_site above; bringing it back leaves the user
            // where the comparison began.
            m_document.restore_previous_site();
            m_comparison_phase = 0;
            show_comparison_menu_items(false);
            if (m_automatic)
                end_test_case(-2);
        }
        return loaded;
    }
    set_status_text(load_string(112));
    start_throbber();
    CDlgReadProgress dialog(1, this, m_document);
    dialog.set_address(address);
    // Runs until the dialog closes. Whether the read got under way is then told by the presence of
    // a site manager.
    dialog.DoModal();
    if (m_document.site_manager() == nullptr)
    {
        // A comparison site that did not open gives the other site back.
        if (m_comparison_phase == 2)
        {
            // The first site is the previous one by now. Swapping makes it current, and what is
            // discarded afterwards is the side that failed.
            m_document.swap_sites();
            m_document.discard_previous_site_manager();
            m_shown_site = 1;
        }
        m_comparison_phase = 0;
        show_comparison_menu_items(false);
        m_document.clear_for_reading(0, 1);
        update_all_views(kHintSiteChanged);
        stop_throbber();
        // The status bar says the open failed, not that it is still reading; a cancel by the
        // user is no failure.
        set_status_text(dialog.was_cancelled() ? "Ready" : load_string(530));
        m_completion_handled = true;
        return 1;
    }
    start_reading_display(address, true);
    return 1;
}

// mode becomes the comparison phase. With 2, the site as read before is kept as the previous one,
// and the end of the new read goes on to compare the two; with other values it is discarded.
int CMainFrame::reload_site(int option, int mode)
{
    const bool remembered = m_completion_handled;
    m_completion_handled = true;
    if (m_view->query_save_source() == 0)
    {
        m_completion_handled = remembered;
        return 0;
    }
    if (m_document.is_reading() || m_document.is_checking_external())
    {
        if (m_document.stop_reading(1) == 0)
        {
            m_completion_handled = remembered;
            return 1;
        }
        // The stop state returns to 0 in the handlers for the end of a read or check, which run
        // from messages. The wait therefore has to pump them, and gives up after 60 seconds.
        wait_while_pumping([this] { return stop_state() == 0; }, std::chrono::seconds(60));
    }
    m_completion_handled = false;
    m_comparison_phase = mode;
    if (mode != 2)
        m_document.discard_previous_site_manager();
    show_comparison_menu_items(mode == 2);
    m_timer0.Stop();
    set_status_text(load_string(112));
    CDlgReadProgress dialog(0, this, m_document);
    dialog.set_reread_option(option);
    dialog.DoModal();
    if (m_document.site_manager() == nullptr)
    {
        stop_throbber();
        return 1;
    }
    // The address comes from the site itself and is not saved again as the last home page.
    start_reading_display(m_document.site().SiteAddress, false);
    return 1;
}

int CMainFrame::open_site_map(const std::string& path, const std::string& page)
{
    m_site_from_site_map = true;
    start_throbber();
    const DocumentLoad result = m_document.OnOpenDocument(path);
    stop_throbber();
    set_title_from_address(m_document.get_configured_root());
    // A file that loads but holds no site counts as a failure too. The views are refreshed in
    // either case, as the old site is gone from them.
    if (result != DocumentLoad::Loaded || m_document.no_site())
    {
        update_all_views(kHintSiteChanged);
        return 0;
    }
    name_after_site_map(path);
    (void)page;
    m_view->set_view_mode(kModePageView);
    update_all_views(kHintSiteChanged);
    const CSiteManager* manager = m_document.site_manager();
    set_status_text(
        format_string(113, {display_address(m_document.get_root_url()),
                            std::to_string(manager != nullptr ? manager->current_level() : 0)}));
    // A loaded site map has no read that could end, so nothing is left to follow up.
    m_completion_handled = true;
    return 1;
}

void CMainFrame::name_after_site_map(const std::string& path)
{
    std::string folder;
    std::string name;
    // "maps/shop.vpx" has the name "shop.vpx" and gives the title "shop". A name without ".vpx"
    // gives an empty title, and a path without a name part stands in as a whole.
    split_url(path, folder, name);
    if (name.empty())
        name = path;
    // A recovery file ("~...") names nothing and is no site to come back to.
    if (name.empty() || name.front() != '~')
    {
        const std::size_t vpx = name.find(".vpx");
        m_document.set_title(vpx == std::string::npos ? std::string() : name.substr(0, vpx));
        add_to_history(path, false);
    }
    set_title_from_address(m_document.get_configured_root());
}

bool CMainFrame::save_site_map_command(bool save_as)
{
    // Nothing is saved while the document is busy; the caller gets false, as after a cancelled or
    // failed save.
    if (m_document.is_busy())
        return false;
    if (!m_document.DoSave(save_as ? std::string() : m_document.path_name()))
        return false;
    // The window is named after the file it was saved to, which heads the recent list.
    name_after_site_map(m_document.path_name());
    return true;
}

namespace
{
std::string command_line_address(std::string address)
{
    if (starts_with_no_case(address, "http"))
        return address;
    // A local folder or page given as a native path reads in the model's form.
    char* real = ::realpath(address.c_str(), nullptr);
    if (real != nullptr)
    {
        address = real;
        std::free(real);
    }
    struct stat info
    {
    };
    // A folder takes a closing slash that sets it apart from a page: "/srv/site" becomes
    // "/srv/site/", while "/srv/site/index.html" stays as it is.
    const bool folder = ::stat(address.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    address = to_model_path(address + (folder ? "/" : ""));
    to_forward_slashes(address);
    return address;
}

// A site of the comparison switch: a site map as given, else as the plain argument's address.
std::string comparison_site_address(const std::string& given)
{
    return is_site_map_path(given) ? given : command_line_address(given);
}
} // namespace

void CMainFrame::run_test_case_job(const CPlexariumCommandLineInfo& line)
{
    // The paths in order: the site map(s) of a recording; the recorded map(s), the site map
    // and the problem log of a playback; the two sites of a comparison.
    const std::vector<std::string>& paths = line.m_testCasePaths;
    // A position past the end reads as an empty string, so a short command line is passed on with
    // empty arguments and not read out of bounds.
    const auto path = [&paths](std::size_t at) { return at < paths.size() ? paths[at] : ""; };
    const int compare = line.m_bCompare ? 1 : 0;
    switch (line.m_nTestCaseJob)
    {
    case CPlexariumCommandLineInfo::RecordTestCase:
    case CPlexariumCommandLineInfo::EditTestCase:
        record_test_case(compare, path(0), compare != 0 ? path(1) : "",
                         line.m_nTestCaseJob == CPlexariumCommandLineInfo::EditTestCase ? 1 : 0);
        return;
    case CPlexariumCommandLineInfo::PlayTestCase:
        // The comparison flag shifts the later arguments. Without it, the map is at 0, the site
        // map at 1 and the log at 2; with it, the maps are at 0 and 1, the site map at 2 and the
        // log at 3.
        open_test_case(compare, path(0), compare != 0 ? path(1) : "", path(1 + compare),
                       path(2 + compare));
        return;
    default:
        open_from_command_line(1, comparison_site_address(path(0)),
                               comparison_site_address(path(1)));
        return;
    }
}

// Carries out a single job: the branches are tried in order and the first that applies returns.
// Called through CallAfter once the window is shown, since the jobs open dialogs and may end the
// program.
void CMainFrame::run_command_line()
{
    const CPlexariumCommandLineInfo& line = m_command_line;
    if (line.m_bBadSwitch && !line.m_strFileName.empty())
        show_error(830, format_string(830, {kProductName}));
    if (line.m_bOpen && !line.m_strOpenPath.empty())
    {
        open_from_command_line(0, line.m_strOpenPath, {});
        return;
    }
    if (line.m_nTestCaseJob != CPlexariumCommandLineInfo::NoTestCase)
    {
        run_test_case_job(line);
        return;
    }
    if (line.m_bRegister)
    {
        // The job of a setup step: the system's proxy settings are imported as the switch
        // asks, and the program ends without questions.
        set_exit_after_start();
        register_proxy_import(line.m_nBrowserKind);
        if (line.m_bLaunchMonitor)
            start_monitor_program("/hide", true);
        // Deferred, because on_exit_request destroys the frame and this method is still running in
        // it.
        CallAfter([this] { on_exit_request(0, 0); });
        return;
    }
    if (line.m_bConfig)
    {
        // A managed site's settings file, configured in the Open Site dialog's two steps as a
        // job of its own: a refused file says why and changes no setting, and the program ends
        // after it either way.
        set_exit_after_start();
        const bool configured = configure_managed_site(line.m_strConfigPath, line.m_strConfigPath2);
        // 0 reports success and -2 a refusal. The -2 passes through the unsigned WPARAM, and
        // on_exit_request casts it back to -2.
        CallAfter([this, configured]
                  { on_exit_request(static_cast<WPARAM>(configured ? 0 : -2), 0); });
        return;
    }
    if (!line.m_strFileName.empty())
    {
        if (line.m_bSiteMapArgument)
        {
            open_site_map(line.m_strFileName, line.m_strSecondArgument);
            return;
        }
        open_site(command_line_address(line.m_strFileName), 1);
        return;
    }
    // With nothing to do, the Open Site dialog comes up unless the setting turns it off; an absent
    // setting counts as on.
    if (line.m_bOpenAtStart && !line.m_bRegister && !line.m_bConfig &&
        app_profile().get_int("Settings", "ShowNewAtStart", 1) != 0)
        open_site({}, 1);
}

// ---- Reading progress and completion ------------------------------------------------------

void CMainFrame::on_read_progress()
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    const std::uint32_t level = manager->current_level();
    update_all_views(kHintSiteChanged);
    set_status_text(m_document.is_checking_external()
                        ? load_string(147)
                        : format_string(111, {std::to_string(level)}));
    manager->update_transfer_rate();
    // News arrived, so the count towards the refresh in on_timer0 starts again.
    m_reading_ticks = 0;
}

void CMainFrame::on_progress_text(bool force)
{
    // While a stop runs, the band shows the stop texts, and a late address must not overwrite
    // them.
    if (stop_state() == 1)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_last_progress < kProgressInterval)
    {
        // The text is not lost: the next tick of timer 0 sees the flag and calls with force. An
        // address that comes 100 ms after the last repaint is thus shown at the next tick, unless
        // a newer one replaces it.
        m_progress_dirty = true;
        return;
    }
    m_last_progress = now;
    m_progress_dirty = false;
    show_progress(true);
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    std::string text;
    if (m_document.is_checking_external())
        text = format_string(531, {std::to_string(manager->external_checked_count())}) +
               format_string(532, {std::to_string(manager->external_remaining_count())}) +
               load_string(533) + manager->current_external_url();
    else
        text = format_string(534, {std::to_string(manager->processed_count())}) +
               format_string(535, {std::to_string(manager->pending_count())}) + load_string(536) +
               manager->current_url();
    set_progress_text(text);
}

void CMainFrame::on_timer0()
{
    // The timer ends itself once a stop is under way; the next read starts it again.
    if (stop_state() == 1)
    {
        m_timer0.Stop();
        return;
    }
    if (m_progress_dirty)
        on_progress_text(true);
    // 75 ticks of 400 ms make 30 seconds without a new level; the views are then refreshed so that
    // a long level does not look frozen. on_read_progress sets the count back to 0.
    if (++m_reading_ticks == 75)
        on_read_progress();
}

bool CMainFrame::start_page_failed() const
{
    const CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return true;
    // Agents may be changing the graph, so the lock has to be held for as long as the node found
    // in it is used.
    const auto lock = manager->graph().lock();
    const CGraphNode* home = manager->graph().lookup(manager->starting_page());
    // A page missing from the graph counts as failed, as does a missing site manager above.
    return home == nullptr || home->element.get_link_status() == 0;
}

void CMainFrame::on_site_known()
{
    // The flag is also set while open_site asks its questions, so a site about to be replaced does
    // not enter the recent list.
    if (m_completion_handled)
        return;
    // A site whose start page could not be read is not one to come back to.
    if (!start_page_failed())
        add_to_history(m_document.get_configured_root(), false);
    update_all_views(kHintSiteChanged);
}

void CMainFrame::on_start_page_ready()
{
    update_all_views(kHintSelection);
}

void CMainFrame::on_site_props_changed()
{
    // The other modes do not need a refresh here, and the frequent event would slow the reading
    // down.
    if (m_view->get_view_mode() == kModeSiteProperties)
        update_all_views(kHintSiteChanged);
    m_reading_ticks = 0;
}

// Can run more than once for one site. Starting the orphan pass or the external check returns
// early with m_completion_handled still false, so the event that ends the later stage does what
// remains. The stages come in a fixed order: failed start page, orphans, external check, test
// case, Quorset question, comparison, reports.
void CMainFrame::on_read_done()
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
    {
        set_stopping(0);
        return;
    }
    const std::uint32_t level = manager->current_level();
    // Past level 1 some pages were read, and the site is treated as read even if its start page
    // has trouble.
    const bool start_failed = level <= 1 && start_page_failed();
    if (start_failed)
    {
        // With the follow-ups already dealt with, the display is still put in order, but without a
        // message.
        if (!m_completion_handled)
        {
            m_document.kill_virus_scanner();
            show_error(807, format_string(807, {kProductName, ""}));
        }
        m_completion_handled = true;
        stop_throbber();
        show_progress(false);
        m_timer0.Stop();
        set_status_text(load_string(530));
        update_all_views(kHintSiteChanged);
        set_stopping(0);
        // A playback has nobody to read the message: the site could not be read, and it ends.
        if (m_automatic)
            end_test_case(-2);
        return;
    }
    if (m_document.is_local_site() && stop_state() == 0 && !m_completion_handled)
    {
        const bool orphans = app_profile().get_int("Settings", "ParseOrphans", 1) != 0;
        // Only a plain read of a whole local site goes on to look for orphans. The read kind must
        // differ from 0 when the pass ends, or this branch would start it again.
        if (m_document.read_kind() == 0 && manager->level_limit() == kWholeSite && orphans)
        {
            set_stopping(0);
            start_throbber();
            m_document.start_orphan_pass();
            CError status;
            manager->resume_parsing_agent(status);
            set_status_text(load_string(767));
            show_progress(true);
            m_timer0.Start(400);
            return;
        }
        if (m_document.read_kind() == 2 && orphans)
            m_document.recompute_levels();
    }
    manager->update_transfer_rate();
    set_status_text(
        format_string(113, {display_address(m_document.get_root_url()), std::to_string(level)}));
    stop_throbber();
    set_progress_text(load_string(110));
    m_timer0.Stop();
    // A fresh read is unsaved work: closing the window or opening another site will now ask about
    // it.
    m_document.SetModifiedFlag(true);
    update_all_views(kHintSiteChanged);
    m_timer1.Stop();
    m_scanner_ticks = 0;
    if (!m_completion_handled)
    {
        take_virus_results();
        // Both the program's setting and the site's own must allow the check; either one turns it
        // off.
        const bool check_external = app_profile().get_int("Settings", "CheckExternal", 1) != 0 &&
                                    m_document.site().CheckExternal != 0;
        // Skipped in a comparison, where the next step is the other site, and after a stop, which
        // should not start new work.
        if (m_comparison_phase == 0 && check_external && stop_state() == 0)
        {
            set_stopping(0);
            start_throbber();
            if (!m_document.is_checking_external())
            {
                m_document.check_external_links();
                set_status_text(load_string(147));
                show_progress(true);
                m_timer0.Start(400);
            }
            return;
        }
    }
    // True means that a test case took over the end of this read, so the questions and reports
    // below are left out.
    if (!m_closing && follow_test_case())
    {
        m_completion_handled = true;
        set_stopping(0);
        return;
    }
    if (!m_closing)
    {
        m_document.keep_read_end_time();
        show_progress(false);
        if (stop_state() == 0 && quorset_question_applies())
        {
            set_stopping(0);
            ask_quorset_question();
        }
    }
    // False means that the second site is being opened. m_completion_handled then belongs to that
    // read, and setting it here would cancel the comparison that waits for it.
    if (!follow_comparison(true))
        return;
    if (!m_follow_up_suppressed && m_comparison_phase == 0 && !m_completion_handled && !m_closing)
    {
        // Set before the reports are made, so that an event handled while they run does not start
        // them a second time.
        m_completion_handled = true;
        m_document.generate_html_reports(0);
    }
    m_completion_handled = true;
    set_stopping(0);
}

// Asks only where the view could be shown and would be news: there are such pages, the browser is
// available and the view is not open already. With automatic reports set up, the run is taken to
// be unattended.
bool CMainFrame::quorset_question_applies() const
{
    const bool automatic_reports =
        m_document.site().HtmlReports.do_report != 0 && !m_document.site().HtmlReports.path.empty();
    return m_comparison_phase == 0 && m_document.has_quorset_pages() != 0 &&
           m_view->get_view_mode() != kModeQuorset && m_view->browser_available() &&
           !m_completion_handled && !automatic_reports;
}

void CMainFrame::ask_quorset_question()
{
    if (ask_with_check(4, load_string(226), "Settings", "StopQuorsetWarning") != kDlgYes)
        return;
    // The user said yes from the message box, so an iconised window has to come up before its view
    // changes.
    if (IsIconized())
        Restore();
    show_quorset_view();
}

// Returns false when it opened the second site, whose own end will finish the comparison; callers
// then leave the completion flags alone. Otherwise it returns true, after comparing the sites if
// the second one has just been read.
bool CMainFrame::follow_comparison(bool after_read)
{
    run_when_not_reading();
    if (m_closing)
        return true;
    if (m_comparison_phase == 1)
    {
        // The baseline is read: now the site it is compared with.
        m_shown_site = m_shown_site == 2 ? 1 : 2;
        // Has to be set before open_site, which would otherwise treat the address as the first
        // site once more.
        m_comparison_phase = 2;
        open_site(m_comparison_address, 0);
        set_stopping(0);
        return false;
    }
    if (m_comparison_phase == 2 && !m_completion_handled)
    {
        // Set before the comparison for a finished read; after an external check the caller sets
        // the flag itself.
        if (after_read)
            m_completion_handled = true;
        compare_sites({});
    }
    return true;
}

// The List View's kind "Links to External Sites", which the end of the external check offers.
constexpr int kExternalLinksList = 41;

void CMainFrame::on_external_check_done(bool stopped)
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
    {
        set_stopping(0);
        return;
    }
    m_document.keep_read_end_time();
    // A stopped check says so; a complete one returns to the text that a finished read shows.
    set_status_text(stopped ? load_string(6172)
                            : format_string(113, {display_address(m_document.get_root_url()),
                                                  std::to_string(manager->current_level())}));
    stop_throbber();
    set_progress_text(load_string(110));
    m_timer0.Stop();
    m_document.refresh_statistics();
    update_all_views(kHintSiteChanged);
    show_progress(false);
    if (!m_closing && follow_test_case())
    {
        set_stopping(0);
        m_completion_handled = true;
        return;
    }
    const bool automatic_reports =
        m_document.site().HtmlReports.do_report != 0 && !m_document.site().HtmlReports.path.empty();
    // Nobody needs to be offered the list they are already looking at.
    const bool showing_external_list =
        m_view->get_view_mode() == kModeList && m_view->list_kind() == kExternalLinksList;
    // At most one of the two questions is asked. If the user has turned the Quorset question off,
    // the first condition fails and the offer of the external links gets its turn.
    if (m_comparison_phase == 0 && !m_closing &&
        app_profile().get_int("Settings", "StopQuorsetWarning", 0) == 0 &&
        quorset_question_applies())
        ask_quorset_question();
    else if (m_comparison_phase == 0 && !m_closing && !stopped && m_document.has_external_links() &&
             !showing_external_list && !m_completion_handled && !automatic_reports)
    {
        if (ask_with_check(4, format_string(806, {kProductName}), "Settings",
                           "WarningExternalCheckFinished") == kDlgYes)
        {
            if (IsIconized())
                Restore();
            m_view->show_list_view(kExternalLinksList);
        }
    }
    set_stopping(0);
    if (!follow_comparison(false))
        return;
    if (!m_follow_up_suppressed && m_comparison_phase == 0 && !m_completion_handled && !m_closing)
        m_document.generate_html_reports(0);
    m_completion_handled = true;
}

void CMainFrame::on_read_failed(WPARAM wparam)
{
    set_progress_text(load_string(110));
    m_timer0.Stop();
    update_all_views(kHintSiteChanged);
    show_progress(false);
    // Message 244 is also the one for running out of memory; other values get the general failure
    // text.
    if (wparam == 1)
        show_error(244, load_string(244));
    else
        show_error(805, format_string(805, {kProductName}));
    // A playback cannot wait for someone to try again, so it ends with the failure code.
    if (m_automatic)
        end_test_case(-2);
    if (IsIconized())
        Restore();
}

void CMainFrame::on_percent_progress(WPARAM wparam, LPARAM lparam)
{
    // The kinds 0 to 6 map to strings 537 to 543. Kind 2 at 40 percent shows string 539 with "40";
    // a higher kind has no text and is ignored.
    if (wparam > 6)
        return;
    set_progress_text(
        format_string(537 + static_cast<int>(wparam), {std::to_string(static_cast<long>(lparam))}));
}

void CMainFrame::on_stop_progress(WPARAM wparam)
{
    // The number is shown only during a stop. At other times an agent that ends is part of the
    // normal reading, and the band keeps its counters.
    if (stop_state() != 0)
        set_progress_text(format_string(117, {std::to_string(static_cast<unsigned long>(wparam))}));
}

void CMainFrame::on_read_errors(WPARAM wparam)
{
    // The message carries a key, and taking the payload makes this handler its owner. If there is
    // none, there is nobody to answer.
    std::unique_ptr<CEventQuestion<CUnreadableEntries>> question =
        CSubscriber::instance().take_payload<CEventQuestion<CUnreadableEntries>>(wparam);
    if (!question)
        return;
    std::string text = format_string(953, {kProductName});
    for (const CUnreadableEntry& entry : question->value)
        text += format_string(954, {to_native_path(entry.path), "General Error"});
    if (!g_quiet)
        wxMessageBox(wx(text), wx(load_string(952)), wxOK | wxICON_WARNING, this);
    // Reached in quiet mode as well: a sender waiting for the answer could not go on without it.
    question->answer->set();
}

bool CMainFrame::configure_managed_site(const std::string& path, const std::string& second)
{
    // One dialog for both steps: the HTTP step starts from what the file-access step left.
    CDlgOpenSite dialog(this);
    dialog.set_managed(path, second, 1);
    // Refusing the first step gives up the job. The second step's result is not looked at, so
    // cancelling there still counts as configured.
    if (dialog.DoModal() != wxID_OK)
        return false;
    dialog.set_managed(path, second, 0);
    dialog.DoModal();
    return true;
}

void CMainFrame::on_server_settings(WPARAM wparam)
{
    std::unique_ptr<CEventQuestion<CServerSettingsQuestion>> question =
        CSubscriber::instance().take_payload<CEventQuestion<CServerSettingsQuestion>>(wparam);
    if (!question)
        return;
    const int answer =
        server_settings_answer(m_document.get_configured_root(),
                               [this](const std::string& text, const std::string& section) {
                                   return ask_with_check(4, text, section, "SkipServerConfigAlert");
                               });
    // The answer is stored before the signal, so that a sender woken by it finds the value in
    // place.
    question->value.answer->store(answer);
    question->answer->set();
}

void CMainFrame::on_out_of_memory()
{
    if (m_frame_exit_code == -2)
        return;
    // Set before the stop and the message, whose handling may bring further messages of the same
    // kind; those return at the test above, and the error is shown once.
    m_frame_exit_code = -2;
    m_document.stop_reading(0);
    show_error(244, load_string(244));
}

void CMainFrame::on_stop_reading()
{
    m_frame_exit_code = -2;
    m_document.stop_reading(1);
}

void CMainFrame::on_check_external_links()
{
    // One command both starts and stops the check, and the menu text changes with it in
    // on_update_check_external_links.
    if (m_document.is_checking_external())
    {
        m_document.stop_reading(1);
        return;
    }
    m_document.check_external_links();
    set_status_text(load_string(147));
    show_progress(true);
    m_timer0.Start(400);
}

void CMainFrame::on_update_stop_reading(wxUpdateUIEvent& event)
{
    event.Enable(m_document.is_scan_in_progress() && stop_state() == 0);
}

void CMainFrame::on_update_check_external_links(wxUpdateUIEvent& event)
{
    event.SetText(wx(load_string(m_document.is_checking_external() ? 149 : 148)));
    // Stays enabled during a check, as the same item stops it, but not during a read or while a
    // stop is being carried out.
    event.Enable(!m_document.no_site() && !m_document.is_reading() && stop_state() == 0);
}

bool CMainFrame::prompt_source_changes()
{
    return m_view->query_save_source() != 0;
}

int CMainFrame::ask_yes_no(const std::string& text)
{
    return prompt_box(this, 0, text, wxYES_NO | wxICON_INFORMATION) == wxYES ? kDlgYes : kDlgNo;
}

void CMainFrame::begin_external_check()
{
    start_throbber();
    begin_external_check_progress();
}

void CMainFrame::begin_refresh()
{
    start_throbber();
    m_timer0.Start(400);
}

void CMainFrame::begin_external_check_progress()
{
    if (m_document.is_checking_external())
        return;
    set_status_text(load_string(147));
    show_progress(true);
    m_timer0.Start(400);
}

void CMainFrame::show_tree_pane(bool shown)
{
    if (!shown)
    {
        if (m_splitter->IsSplit())
        {
            // The width is noted before the pane goes, since an unsplit window has no sash
            // position to restore. Unsplit hides the tree and does not destroy it.
            m_tree_width = m_splitter->GetSashPosition();
            m_splitter->Unsplit(m_tree);
        }
        set_splitter_enabled(false);
        return;
    }
    // Nothing to bring back before the pane was first hidden.
    if (m_tree_width == 0)
        return;
    // Enabled only after the test for 0, so a request to show a pane that was not hidden changes
    // nothing.
    set_splitter_enabled(true);
    if (!m_splitter->IsSplit())
        m_splitter->SplitVertically(m_tree, m_view, m_tree_width);
}

void CMainFrame::set_splitter_enabled(bool enabled)
{
    m_splitter->set_resize_enabled(enabled);
}

bool CMainFrame::is_tree_focused() const
{
    // The tree pane itself: a label's edit box inside it does not count.
    const wxWindow* focus = focused_window();
    return focus != nullptr && focus == m_tree->focus_window();
}

bool CMainFrame::is_cursor_over_tree() const
{
    // Compares horizontal screen positions alone. With the window at x = 200 and the sash at 175,
    // the tree ends at 375.
    const wxPoint cursor = wxGetMousePosition();
    return cursor.x <
           GetScreenPosition().x + (m_splitter->IsSplit() ? m_splitter->GetSashPosition() : 0);
}

void CMainFrame::on_restart_agent(WPARAM slot)
{
    if (CSiteManager* manager = m_document.site_manager())
        manager->restart_parsing_agent(static_cast<int>(slot));
}

void CMainFrame::on_connection_lost()
{
    if (CSiteManager* manager = m_document.site_manager())
        manager->restart_all_agents();
}

void CMainFrame::on_statistics_event(WPARAM op, LPARAM flags)
{
    m_document.count_statistics_event(static_cast<int>(op), static_cast<int>(flags));
}

void CMainFrame::on_statistics_refresh()
{
    m_document.refresh_statistics();
}

void CMainFrame::on_busy_animation(WPARAM on)
{
    // Only 1 shows the band; other values hide it.
    show_progress(on == 1);
}

void CMainFrame::show_about()
{
    // A modal dialog would hold up a quiet run, where nobody can close it.
    if (g_quiet)
        return;
    CDlgAbout about(this,
                    [this]
                    {
                        CDlgCredits credits(this);
                        credits.ShowModal();
                    });
    about.ShowModal();
}

// ---- Closing ------------------------------------------------------------------------------

void CMainFrame::OnClose(wxCloseEvent& event)
{
    // on_exit_request has already kept the work and set the exit code, so nothing more is asked.
    if (m_exiting)
    {
        Destroy();
        return;
    }
    if (!event.CanVeto())
    {
        // The window goes whatever is answered (the session ends): nobody may be there to
        // answer, so unsaved work goes to a recovery file as at another program's exit request.
        keep_unsaved_work();
        Destroy();
        return;
    }
    if (m_partner_record)
    {
        // Closing the window is how the user ends a recording: the site maps are written and
        // the program ends with the recording's code.
        event.Veto();
        // The run ends only when the read did stop; otherwise the window stays and the recording
        // goes on.
        if (m_document.stop_reading(0) != 0)
            finish_test_case_run();
        return;
    }
    // Set before the read is stopped: the stop's messages can reach the completion handlers, which
    // must not start a comparison or reports in a closing window. A refusal clears it again.
    m_closing = true;
    const auto refuse = [&]
    {
        m_closing = false;
        event.Veto();
    };
    // A load or save in progress, or a stop already running, has to finish first; the user can
    // close again afterwards.
    if (m_document.is_serialising() || stop_state() == 1)
        return refuse();
    if (m_document.stop_reading(1) == 0)
        return refuse();
    m_timer0.Stop();
    if (CSiteManager* manager = m_document.site_manager())
    {
        std::vector<std::string> marked;
        // Files still marked for deployment would be easy to forget, so the close asks about them,
        // with their number, before the question about saving.
        manager->files_to_deploy(marked, false);
        if (!marked.empty() && !g_quiet &&
            prompt_box(this, 400, format_string(400, {std::to_string(marked.size()), kProductName}),
                       wxYES_NO | wxICON_QUESTION) != wxYES)
            return refuse();
    }
    if (!m_document.SaveModified())
        return refuse();
    // Comes last, after each question that could still keep the window open.
    offer_monitor_program();
    Destroy();
}

void CMainFrame::offer_monitor_program()
{
    // Only a close the user asked for offers the scheduler: a job run from the command line,
    // or another program's request to end, has nobody there to answer.
    if (m_no_monitor_offer || g_quiet)
        return;
    CDlgMonitorOffer offer(this);
    if (offer.ShowModal() == CDlgMonitorOffer::kYes)
        start_monitor_program({}, false);
}

void CMainFrame::keep_unsaved_work()
{
    m_timer0.Stop();
    // Nobody may be there to answer a question: the running read is stopped without asking,
    // and a site that was read but not saved goes to a recovery file rather than being lost.
    m_document.stop_reading(0);
    // An unmodified site leaves no recovery file. An empty name from the save means that none was
    // written, so none is announced.
    if (m_document.IsModified())
    {
        const std::string recovery = m_document.save_recovery_file();
        if (!recovery.empty())
            std::fprintf(stderr, "plexarium: %s\n",
                         format_string(9003, {kProductName, recovery}).c_str());
    }
}

void CMainFrame::on_exit_request(WPARAM wparam, LPARAM lparam)
{
    // The marker in lparam overrides wparam and gives -2; otherwise wparam is the exit code
    // itself.
    const int code = lparam == kStopAndCloseMarker ? -2 : static_cast<int>(wparam);
    m_exit_code = code;
    keep_unsaved_work();
    // Set before Destroy, so that a close event still arriving goes straight through OnClose
    // without questions.
    m_exiting = true;
    set_program_exit_code(code);
    Destroy();
}
