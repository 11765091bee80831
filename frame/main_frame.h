// main_frame.h: plexarium's main window: the tree pane and the main view in a splitter, the
// status bar, the progress band, the reading timers, and the handlers of the reading engine's
// bus events.
#pragma once

#include "app/command_line_info.h"
#include "app/plexarium_doc.h"
#include "app/wx_message_adapter.h"
#include "engine/host/main_window_services.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CInfoStatusBar;
class CLockableSplitter;
class CPlexariumView;
class CWebTreeView;
class CDlgProgress;
class wxPanel;
class wxStaticText;
class wxUpdateUIEvent;

/// The main window. Every handler runs on the user-interface thread; worker threads reach it
/// only through posted messages.
class CMainFrame final : public wxFrame, public CDocumentHost, public CMainWindowServices
{
public:
    CMainFrame(CPlexariumDoc& document, CPlexariumCommandLineInfo command_line);
    ~CMainFrame() override;

    // ---- Opening and reading ----------------------------------------------------------------
    int open_site(const std::string& address, int leave_comparison);
    int reload_site(int option, int mode);
    int open_site_map(const std::string& path, const std::string& page);
    /// What the command line asks for once the window is shown.
    void run_command_line();

    // ---- Panes and texts --------------------------------------------------------------------
    CPlexariumView* get_main_view() const { return m_view; }
    CWebTreeView* get_tree_view() const { return m_tree; }
    CInfoStatusBar* info_status_bar() const { return m_status; }
    CPlexariumDoc& get_document() const { return m_document; }
    void set_status_text(const std::string& text);
    std::string status_text() const;
    /// The status texts shown so far, oldest first (the last 1000).
    const std::vector<std::string>& status_history() const { return m_status_history; }
    void set_progress_text(const std::string& text);
    std::string progress_text() const;
    void show_progress(bool shown);
    bool is_progress_shown() const;
    int get_tree_pane_width() const;

    // ---- State ------------------------------------------------------------------------------
    int stop_state() const;
    bool is_completion_handled() const { return m_completion_handled; }
    bool exit_after_start() const { return m_exit_after_start; }
    void set_exit_after_start();
    /// Messages handled so far (tests wait on it).
    std::size_t messages_handled() const { return m_messages_handled; }
    /// How often the progress text was rewritten (the throttle keeps it far below the pages).
    std::size_t progress_text_updates() const { return m_progress_updates; }

    // ---- Commands ---------------------------------------------------------------------------
    void on_stop_reading();
    void on_check_external_links();
    void on_update_stop_reading(wxUpdateUIEvent& event);
    void on_update_check_external_links(wxUpdateUIEvent& event);
    /// Shows the external-link progress unless a check already runs.
    void begin_external_check_progress();
    /// The tree pane shown or hidden; while it is hidden the splitter bar cannot move.
    void show_tree_pane(bool shown);
    void set_splitter_enabled(bool enabled);
    bool is_tree_focused() const;
    bool is_cursor_over_tree() const;
    bool save_site_map_command(bool save_as);

    // CMainWindowServices
    HWND main_window() const override { return m_adapter ? m_adapter->get_hwnd() : 0; }
    int exit_code() const override { return m_exit_code; }
    void set_exit_code(int code) override { m_exit_code = code; }

    // CDocumentHost
    void show_error(int string_id, const std::string& text) override;
    int ask_with_check(int mode, const std::string& text, const std::string& section,
                       const std::string& value) override;
    int ask_save_changes(const std::string& name) override;
    bool ask_save_path(std::string& path) override;
    bool ask_open_path(std::string& name, const std::string& default_extension,
                       const std::string& filter) override;
    bool edit_report_options(CReportOptions& options, bool local_site, bool& always_use) override;
    CReportHost& report_host() override;
    void set_stopping(int state) override;
    void show_stop_progress(const std::string& text) override;
    void set_title_from_address(const std::string& address) override;
    void start_throbber() override { m_throbber_playing = true; }
    void stop_throbber() override { m_throbber_playing = false; }
    void set_busy(bool busy) override;
    void update_all_views(int hint) override;
    void reset_view() override;
    void stop_list_fill() override;
    int ask_yes_no(const std::string& text) override;
    void begin_external_check() override;
    void begin_refresh() override;

    /// Answers a test gives instead of message boxes (the last one shown is kept).
    static void set_quiet_for_testing(bool quiet);
    int last_message_id() const { return m_last_message_id; }
    const std::string& last_message() const { return m_last_message; }

private:
    LRESULT on_window_message(UINT message, WPARAM wparam, LPARAM lparam);
    void subscribe_events();
    void build_menu();
    void on_read_progress();
    void on_read_done();
    void on_external_check_done();
    void on_read_failed(WPARAM wparam);
    void on_progress_text(bool force);
    void on_site_known();
    void on_start_page_ready();
    void on_site_props_changed();
    void on_exit_request(WPARAM wparam, LPARAM lparam);
    void on_percent_progress(WPARAM wparam, LPARAM lparam);
    void on_stop_progress(WPARAM wparam);
    void on_read_errors(WPARAM wparam);
    void on_out_of_memory();
    void on_restart_agent(WPARAM slot);
    void on_connection_lost();
    void on_statistics_event(WPARAM op, LPARAM flags);
    void on_statistics_refresh();
    void on_busy_animation(WPARAM on);
    void restore_placement();
    void show_about();
    void on_timer0();
    void OnClose(wxCloseEvent& event);
    void update_panes();
    void start_reading_display(const std::string& address, bool remember_home);

    CPlexariumDoc& m_document;
    CPlexariumCommandLineInfo m_command_line;
    std::unique_ptr<CWxMessageAdapter> m_adapter;
    CLockableSplitter* m_splitter = nullptr;
    CWebTreeView* m_tree = nullptr;
    CPlexariumView* m_view = nullptr;
    CInfoStatusBar* m_status = nullptr;
    wxPanel* m_band = nullptr;
    wxStaticText* m_band_text = nullptr;
    wxTimer m_timer0;
    std::unique_ptr<CReportHost> m_report_host;

    mutable std::mutex m_frame_lock; // the stop state
    int m_stop_state = 0;
    int m_exit_code = 0;
    int m_frame_exit_code = 0;
    int m_reading_ticks = 0;
    int m_comparison_phase = 0;
    int m_shown_site = 1;
    bool m_follow_up_suppressed = false;
    bool m_completion_handled = false;
    bool m_site_from_site_map = false;
    bool m_closing = false;
    bool m_exit_after_start = false;
    bool m_no_monitor_offer = false;
    bool m_throbber_playing = false;
    bool m_exiting = false;
    std::size_t m_messages_handled = 0;
    std::size_t m_progress_updates = 0;
    std::chrono::steady_clock::time_point m_last_progress{};
    bool m_progress_dirty = false;
    std::vector<std::string> m_status_history;
    int m_last_message_id = 0;
    std::string m_last_message;
};
