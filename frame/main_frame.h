// main_frame.h: plexarium's main window: the tree pane and the main view in a splitter, the
// status bar, the progress band, the reading timers, and the handlers of the reading engine's
// bus events.
#pragma once

#include "app/wx_message_adapter.h"
#include "document/command_line_info.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "engine/host/main_window_services.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CCoolBar;
class CElement;
class CInfoStatusBar;
class CLockableSplitter;
class CPlexariumView;
class CWebTreeView;
class CDlgFileOpProgress;
class CDlgFilesWith;
class CDlgProgress;
class CDialogServices;
struct CDefectFacts;
class wxAuiToolBar;
class wxBitmapComboBox;
class wxGenericAnimationCtrl;
class wxMenu;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;
class wxUpdateUIEvent;

struct CCommandRow;

/// The main window. Every handler runs on the user-interface thread; worker threads reach it
/// only through posted messages.
class CMainFrame final : public wxFrame, public CDocumentHost, public CMainWindowServices
{
public:
    CMainFrame(CPlexariumDoc& document, CPlexariumCommandLineInfo command_line);
    ~CMainFrame() override;

    // ---- Opening and reading ----------------------------------------------------------------
    int open_site(const std::string& given, int leave_comparison);
    int reload_site(int option, int mode);
    int open_site_map(const std::string& path, const std::string& page);
    /// What the command line asks for once the window is shown.
    void run_command_line();

    // ---- The partner's test cases (main_frame_test_case.cpp) --------------------------------
    /// The Record Test Case wizard, then the reads and the site map(s) (mode 0 one site, 1 a
    /// baseline and a comparison site); the program ends with the run's code.
    void record_test_case(int mode, const std::string& site_map, const std::string& comparison_map,
                          int edit_requested);
    void start_test_case_run();
    void continue_test_case_run();
    void finish_test_case_run();
    /// Playback: the recorded map (the comparison map when compare is set) is read again; the
    /// site map and the problem log are written and the program ends with the result.
    void open_test_case(int compare, const std::string& baseline_map,
                        const std::string& comparison_map, const std::string& playback_map,
                        const std::string& problem_log);
    /// compare 0: a site map opened on the All Problems list; 1: path compared with other.
    void open_from_command_line(int compare, const std::string& path, const std::string& other);
    bool is_automatic() const { return m_automatic; }
    bool is_partner_recording() const { return m_partner_record; }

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
    /// The site model's questions (the FTP information, Yes/No) asked through this window's
    /// dialogs while it lives.
    void install_dialog_services();
    void remove_dialog_services();
    /// Asks the new name of the main view's selected file and renames it with its links.
    void rename_selected_file();
    /// The tree pane shown or hidden; while it is hidden the splitter bar cannot move.
    void show_tree_pane(bool shown);
    void set_splitter_enabled(bool enabled);
    bool is_tree_focused() const;
    bool is_cursor_over_tree() const;
    bool save_site_map_command(bool save_as);
    /// The document's title and the recent list after a site map was opened or saved.
    void name_after_site_map(const std::string& path);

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
    void start_throbber() override;
    void stop_throbber() override;
    void set_busy(bool busy) override;
    void update_all_views(int hint) override;
    void reset_view() override;
    void stop_list_fill() override;
    int ask_yes_no(const std::string& text) override;
    bool prompt_source_changes() override;
    int ask_link_repair(const CLinkRepairPreview& preview) override;
    int confirm_replace(const std::string& source, const std::string& destination) override;
    void show_error_list(const std::string& caption, const std::string& label,
                         const std::string& text) override;
    bool ask_input(const std::string& title, const std::string& empty_message,
                   std::string& text) override;
    void begin_file_operation(const std::string& caption) override;
    bool file_operation_item(const std::string& item) override;
    void end_file_operation() override;
    void show_information(int string_id, const std::string& text) override;
    bool ask_deploy_files(std::size_t files, std::uint64_t bytes) override;
    bool ask_transfer_error(const CError& status, bool connect_failed,
                            bool password_in_clear) override;
    void run_transfer(const std::string& caption, CTransferMonitor& monitor,
                      const std::function<void()>& job) override;
    void begin_external_check() override;
    void begin_refresh() override;
    std::string shown_page() const override;
    void leave_quorset_view() override;
    void show_quorset_entries(const std::string& path, int has_entries, int flag) override;
    void show_page(const std::string& path) override;
    bool ask_global_find(CGlobalFindRequest& request) override;
    std::vector<std::string> selected_site_files() const override;
    void begin_progress(const std::string& caption, const std::string& label, int steps) override;
    bool progress_item(const std::string& item) override;
    void end_progress() override;
    int ask_yes_no_cancel(const std::string& text) override;
    void show_find_results(const CFindResults& results) override;
    void close_find_results() override;
    /// The "Files With" window of the last global find or replace (null: none open).
    CDlgFilesWith* find_results_window() const { return m_find_results; }
    /// The file-operation progress window while an operation runs (null otherwise).
    CDlgFileOpProgress* file_operation_window() const { return m_file_operation; }
    /// Seconds timer 1 has watched a virus scanner that outlasted the read.
    int scanner_ticks() const { return m_scanner_ticks; }
    bool is_watching_scanner() const { return m_timer1.IsRunning(); }

    // ---- Commands, menus and bars (main_frame_commands.cpp, main_frame_bars.cpp) ----------

    /// The command table: every command number with its keys, handler and update rule.
    static const std::vector<CCommandRow>& command_table();
    /// Runs a command as a menu item, key or button would: not at all when its update rule
    /// disables it. True when it ran.
    bool run_command(int command);
    /// The update rule's answer for a command as an item of the given menu (0 toolbar or
    /// popup, 1 File, 2 Edit); enabled with nothing else set when it has no rule.
    CCommandUI query_command(int command, int menu = 0);
    /// The number of the last command that ran (0: none).
    int last_command() const { return m_last_command; }
    /// The window the commands take for the focused one (null: the real focus). A display
    /// without a window manager gives no window the keyboard focus.
    void set_focus_for_testing(wxWindow* window) { m_focus_for_testing = window; }

    // Recent sites and the address bar.
    void add_to_history(const std::string& address, int replace_top);
    void rebuild_history_menu();
    void open_address(const std::string* address);
    wxBitmapComboBox* address_bar() const { return m_address; }
    wxMenu* file_menu() const { return m_file_menu; }
    wxMenu* edit_menu() const { return m_edit_menu; }
    wxMenu* view_menu() const { return m_view_menu; }

    // The cool bar.
    bool create_bars();
    void restore_band_layout();
    void remove_all_bands();
    void rebuild_main_toolbar(bool labels);
    void show_view_toolbar(int toolbar_id);
    int current_view_toolbar() const { return m_current_view_toolbar; }
    void set_progress_mode(int mode);
    void fill_view_combo();
    void select_view_combo_kind(int kind);
    /// The view combo's entries as (text, kind).
    std::vector<std::pair<std::string, int>> view_combo_items() const;
    int view_combo_selection_kind() const;
    CCoolBar* cool_bar() const { return m_cool_bar.get(); }
    bool is_throbber_playing() const { return m_throbber_playing; }
    /// The picture the progress band shows now (0 to 10).
    int progress_image() const { return m_progress_image_index; }
    /// The main toolbar's buttons (command numbers, 0 a separator) and whether it has labels.
    std::vector<int> main_toolbar_buttons() const;
    bool main_toolbar_has_labels() const { return m_main_toolbar_labels; }

    // Operations other parts call.
    void show_quorset_view();
    void show_file_properties(const CElement& element);
    void show_tessals_dialog(const CElement* element);
    void start_monitor_program(const std::string& command_switch, bool silent);
    /// The offer to start the scheduler when the user closes the window.
    void offer_monitor_program();
    /// Before a close nobody may answer: stops the read without asking and saves an unsaved
    /// site to a recovery file.
    void keep_unsaved_work();
    /// Whether a read's end may ask to switch to the Quorset View (pages with active content,
    /// a browser, no comparison, no automatic reports).
    bool quorset_question_applies() const;
    void ask_quorset_question();
    /// The second half of a comparison after a read or an external check: the other site is
    /// read, or the two are compared. False when a new read has started.
    bool follow_comparison(bool after_read);
    /// Runs the work the Preferences put off while a site was read.
    void run_when_not_reading();
    void set_title(const std::string& address);
    void compare_sites(const std::string& report_page);
    std::string get_local_copy_for_editing(std::string path);
    bool open_with_default_editor(std::string& path);
    void open_in_html_editor(const std::string& path);
    void open_in_image_editor(const std::string& path);
    /// Starts the program with the file as its one argument; message 800 naming the program
    /// when it cannot be started. True when it started.
    bool start_editor_program(const std::string& program, const std::string& file);
    void show_help_topic(int context);
    /// A help page or web address in the desktop's program for it; message 161 when there is
    /// none. True when the page was handed to it.
    bool show_web_page(const std::string& address);
    /// The help page or web address last asked for (tests read it; quiet runs open nothing).
    const std::string& last_help_page() const { return m_last_help_page; }
    int comparison_phase() const { return m_comparison_phase; }
    int shown_site() const { return m_shown_site; }

    /// Answers a test gives instead of message boxes (the last one shown is kept).
    static void set_quiet_for_testing(bool quiet);
    /// The button a quiet message box answers (wxYES, wxNO, wxOK, wxCANCEL; 0: No or Cancel).
    static void set_answer_for_testing(int answer);
    /// The path a quiet Save As prompt answers (empty: it is cancelled).
    static void set_save_path_for_testing(const std::string& path);
    int last_message_id() const { return m_last_message_id; }
    const std::string& last_message() const { return m_last_message; }

private:
    // ---- Commands (main_frame_commands.cpp) ---------------------------------------------
    // Command handlers and update rules of the command table (one int: the row's value).
    void cmd_about(int);
    void cmd_browser(int which);
    void cmd_check_external(int);
    void cmd_compare_sites(int);
    void cmd_copy(int);
    void cmd_cut(int);
    void cmd_defect(int);
    /// The selection's problems as the defect entry program gets them (path: that path alone,
    /// else the tree's, the List View's or the selected page's paths).
    void report_defect(const std::string& path);
    /// What the document knows of one path's problems.
    CDefectFacts defect_facts(const std::string& path) const;
    void cmd_delete(int);
    void cmd_deploy_mark(int mark);
    void cmd_deploy_site(int approved);
    void cmd_drag_choice(int operation);
    void cmd_escape(int);
    void cmd_exit(int);
    void cmd_expand_all(int expand);
    void cmd_export_list(int);
    void cmd_fetch_source(int);
    void cmd_find(int which);
    void cmd_fix_link(int);
    void cmd_folder_properties(int);
    void cmd_global_find(int replace);
    void cmd_help(int which);
    void cmd_home_page(int);
    void cmd_ignore_page(int);
    void cmd_link_filter(int bit);
    void cmd_list_columns(int reset);
    void cmd_list_kind(int kind);
    void cmd_list_view(int);
    void cmd_monitor(int);
    void cmd_move_to_center(int);
    void cmd_new_item(int html);
    void cmd_nothing(int);
    void cmd_open_site(int);
    void cmd_paste(int);
    void cmd_print(int);
    void cmd_print_preview(int);
    void cmd_print_setup(int);
    void cmd_properties(int);
    void cmd_quorset_list(int which);
    void cmd_quorset_step(int next);
    void cmd_quorset_view(int);
    void cmd_recent_site(int entry);
    void cmd_recheck(int);
    void cmd_reload(int);
    void cmd_rename(int);
    void cmd_reports(int show);
    void cmd_save(int save_as);
    void cmd_save_external(int);
    void cmd_save_source(int);
    void cmd_select_all(int);
    void cmd_shift_delete(int);
    void cmd_show_column(int column);
    void cmd_site_props_order(int order);
    void cmd_source_link(int command);
    void cmd_stop_reading(int);
    void cmd_switch_site(int target);
    void cmd_tessals(int whole_site);
    void cmd_tip_toggle(int);
    void cmd_undo(int);
    void cmd_view_edit(int operation);
    void cmd_view_links(int);
    void cmd_view_mode(int mode);
    void cmd_zoom(int percent);
    void cmd_zoom_fit(int);
    void cmd_zoom_step(int in);
    void upd_browser(CCommandUI& ui, int which);
    void upd_check_external(CCommandUI& ui, int);
    void upd_compare_sites(CCommandUI& ui, int);
    void upd_comparison_reports(CCommandUI& ui, int);
    void upd_copy(CCommandUI& ui, int);
    void upd_cut(CCommandUI& ui, int);
    void upd_defect(CCommandUI& ui, int);
    void upd_delete(CCommandUI& ui, int);
    void upd_deploy_mark(CCommandUI& ui, int);
    void upd_deploy_site(CCommandUI& ui, int);
    void upd_disabled(CCommandUI& ui, int);
    void upd_enabled(CCommandUI& ui, int);
    void upd_exit(CCommandUI& ui, int);
    void upd_expand_all(CCommandUI& ui, int);
    void upd_export_list(CCommandUI& ui, int);
    void upd_fetch_source(CCommandUI& ui, int);
    void upd_find(CCommandUI& ui, int which);
    void upd_fix_link(CCommandUI& ui, int);
    void upd_folder_properties(CCommandUI& ui, int);
    void upd_global_find(CCommandUI& ui, int replace);
    void upd_home_page(CCommandUI& ui, int);
    void upd_ignore_page(CCommandUI& ui, int);
    void upd_link_filter(CCommandUI& ui, int bit);
    void upd_list_kind(CCommandUI& ui, int kind);
    void upd_new_item(CCommandUI& ui, int);
    void upd_open_site(CCommandUI& ui, int);
    void upd_paste(CCommandUI& ui, int);
    void upd_print(CCommandUI& ui, int);
    void upd_print_preview(CCommandUI& ui, int);
    void upd_properties(CCommandUI& ui, int);
    void upd_quorset_list(CCommandUI& ui, int which);
    void upd_quorset_step(CCommandUI& ui, int next);
    void upd_quorset_view(CCommandUI& ui, int popup);
    void upd_recent_site(CCommandUI& ui, int entry);
    void upd_recheck(CCommandUI& ui, int);
    void upd_reload(CCommandUI& ui, int);
    void upd_rename(CCommandUI& ui, int);
    void upd_reports(CCommandUI& ui, int show);
    void upd_save(CCommandUI& ui, int);
    void upd_save_external(CCommandUI& ui, int);
    void upd_save_source(CCommandUI& ui, int);
    void upd_select_all(CCommandUI& ui, int);
    void upd_site_manager(CCommandUI& ui, int);
    void upd_site_props_order(CCommandUI& ui, int order);
    void upd_source_link(CCommandUI& ui, int command);
    void upd_stop_reading(CCommandUI& ui, int);
    void upd_switch_site(CCommandUI& ui, int target);
    void upd_tessals(CCommandUI& ui, int);
    void upd_tip_toggle(CCommandUI& ui, int);
    void upd_undo(CCommandUI& ui, int);
    void upd_view_edit(CCommandUI& ui, int operation);
    void upd_view_links(CCommandUI& ui, int);
    void upd_view_mode(CCommandUI& ui, int mode);
    void upd_zoom(CCommandUI& ui, int percent);
    void upd_zoom_fit(CCommandUI& ui, int);
    void upd_zoom_step(CCommandUI& ui, int in);
    void bind_commands();
    void on_menu_command(wxCommandEvent& event);
    void on_update_command(wxUpdateUIEvent& event);
    void on_activate(wxActivateEvent& event);
    void show_comparison_menu_items(bool shown);
    bool site_open() const;
    bool is_reading() const;
    bool is_checking() const;
    wxWindow* focused_window() const;
    bool is_address_bar_focused() const;
    bool is_label_editing() const;
    int view_mode() const;
    CElement selected_element() const;
    bool is_page_selected() const;
    bool selected_has_active_content() const;
    void edit_in_focus(int operation);
    int edit_label_id(int tree_label, int source, int list, int quorset) const;
    void update_edit(CCommandUI& ui, int operation);
    void apply_zoom(float zoom);
    int current_help_context() const;
    int help_context_of_window(wxWindow* window) const;
    /// A message box that tests answer instead (the id and text are kept as the last message).
    int message_box(int string_id, const std::string& text, long style);
    static bool is_quiet();

    // ---- The settings dialogs (main_frame_dialogs.cpp) ---------------------------------------
    struct CCompareSitesChoice
    {
        std::string current_site;
        std::string baseline;
        std::string comparison;
        bool use_current_as_baseline = false;
        bool use_current_as_comparison = false;
        std::string report_folder;
    };
    bool run_compare_sites_dialog(CCompareSitesChoice& choice);
    bool ask_no_active_content();
    void show_preferences(int page);
    void cmd_preferences(int);
    void cmd_send_mail(int);
    void cmd_welcome(int);
    void cmd_contributor_view(int);
    void upd_contributor_view(CCommandUI& ui, int);
    void cmd_web_link(int tutorial);
    void cmd_editor(int);
    void upd_editor(CCommandUI& ui, int);
    void cmd_open_with(int which);
    /// The file in the text editor (0), the word processor (1) or a program the user picks (2).
    void open_with(const std::string& full, int which);
    /// The file in the editor for its kind (images, pages, other files).
    void open_in_editor(const CElement& element);

    // ---- Bars (main_frame_bars.cpp) ---------------------------------------------------------
    wxWindow* make_view_toolbar(int band_id, wxWindow* parent, bool labels);
    void on_address_enter(wxCommandEvent& event);
    void on_address_selected(wxCommandEvent& event);
    void on_view_combo_selected(wxCommandEvent& event);
    void open_throbber_clip();
    void update_view_band_size();
    void on_idle_follow_view(wxIdleEvent& event);
    /// 0: the desktop's editor, 1: the configured one (in editor), -1: none, so nothing starts.
    int choose_editor(const char* use_default_value, const char* editor_value, std::string& editor);
    LRESULT on_window_message(UINT message, WPARAM wparam, LPARAM lparam);
    void subscribe_events();
    void build_menu();
    void on_read_progress();
    void on_read_done();
    /// stopped: the phase was stopped (event 5's wParam), so it does not say it finished.
    void on_external_check_done(bool stopped);
    void on_read_failed(WPARAM wparam);
    void on_progress_text(bool force);
    void on_site_known();
    /// Whether the read's start page is missing from the graph or could not be read.
    bool start_page_failed() const;
    void on_start_page_ready();
    void on_site_props_changed();
    void on_exit_request(WPARAM wparam, LPARAM lparam);
    void on_percent_progress(WPARAM wparam, LPARAM lparam);
    void on_stop_progress(WPARAM wparam);
    void on_read_errors(WPARAM wparam);
    /// The server-side settings question of a managed site (kEventManagedSiteSettings).
    void on_server_settings(WPARAM wparam);
    /// The "config" job: the Open Site dialog in its managed mode over the settings file,
    /// the file-access step and, after its OK, the HTTP step. True when the first step ended
    /// with OK.
    bool configure_managed_site(const std::string& path, const std::string& second);
    void on_out_of_memory();
    void on_restart_agent(WPARAM slot);
    void on_connection_lost();
    void on_statistics_event(WPARAM op, LPARAM flags);
    void on_statistics_refresh();
    void on_busy_animation(WPARAM on);
    void restore_placement();
    void on_placement_changed(wxEvent& event);
    void show_about();
    void on_timer0();
    /// The read's end: the scanner's findings read, or the question whether to wait for it.
    void take_virus_results();
    void ask_about_virus_scanner();
    void on_timer1();
    void OnClose(wxCloseEvent& event);
    void update_panes();
    void start_reading_display(const std::string& address, bool remember_home);
    /// The end of a read or an external check in a test-case run: true when the run took it.
    bool follow_test_case();
    void run_test_case_job(const CPlexariumCommandLineInfo& line);
    /// The outputs of a playback (site map, problem log) and its end; comparison: the result
    /// of the site comparison (-2 failed, -1 differences, 0 none).
    void finish_playback(int comparison);
    /// A test-case run ends the program with the code.
    void end_test_case(int code);
    /// Saves the open site as a site map; false (exit code -2) when it could not be written.
    bool save_test_case_map(const std::string& path);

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
    wxTimer m_timer1; // watches a virus scanner that outlasts the read
    int m_scanner_ticks = 0;
    wxWeakRef<CDlgFilesWith> m_find_results; // the window destroys itself when closed
    std::unique_ptr<CDlgProgress> m_find_progress;
    CDlgFileOpProgress* m_file_operation = nullptr;
    wxRect m_normal_rect; // the window's rectangle when last neither maximised nor minimised
    std::unique_ptr<CReportHost> m_report_host;
    std::unique_ptr<CDialogServices> m_dialog_services; // the site model's questions

    mutable std::mutex m_frame_lock; // the stop state
    int m_stop_state = 0;
    int m_exit_code = 0;
    std::string m_file_operation_caption; // the caption of the running file operation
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

    // Commands and bars. The pane manager outlives the cool bar that refers to it.
    wxAuiManager m_aui;
    std::unique_ptr<CCoolBar> m_cool_bar;
    wxAuiToolBar* m_main_toolbar = nullptr;
    bool m_main_toolbar_labels = false;
    wxPanel* m_view_band = nullptr;
    wxStaticText* m_view_band_text = nullptr;
    std::vector<std::pair<int, wxWindow*>> m_view_toolbars; // band id -> toolbar or combo
    wxBitmapComboBox* m_view_combo = nullptr;
    wxPanel* m_address_band = nullptr;
    wxBitmapComboBox* m_address = nullptr;
    wxPanel* m_throbber_band = nullptr;
    wxGenericAnimationCtrl* m_throbber = nullptr;
    wxStaticBitmap* m_band_image = nullptr;
    int m_current_view_toolbar = 232;
    int m_progress_mode = 1;
    int m_progress_image_index = 0;
    bool m_progress_band_shown = false;
    wxMenu* m_file_menu = nullptr;
    wxMenu* m_edit_menu = nullptr;
    wxMenu* m_view_menu = nullptr;
    int m_last_command = 0;
    bool m_remembered_tree_focus = false;
    bool m_reversed = false;
    bool m_popup_help = false;
    bool m_defect_tool_configured = false;
    bool m_integrated_browser = true;
    std::string m_comparison_address;
    std::string m_comparison_report_folder;
    // Work the Preferences put off until no site is read (the extension table the readers use).
    std::vector<std::function<void()>> m_when_not_reading;
    std::string m_last_help_page;
    int m_followed_mode = 0;
    int m_followed_kind = -1;
    int m_tree_width = 0; // the tree pane's width before it was last hidden; 0: never hidden
    bool m_tree_refresh_pending = false; // a Quorset change's tree refresh is queued
    wxWindow* m_focus_for_testing = nullptr;
    // The partner's test cases: the open mode is the comparison phase (m_comparison_phase).
    bool m_automatic = false;
    bool m_partner_record = false;
    bool m_test_case_ending = false;
    int m_test_case_mode = 0;
    int m_baseline_kind = 0;
    int m_comparison_kind = 0;
    int m_comparison_run_now = 0;
    std::string m_site_map_path;
    std::string m_comparison_site_map_path;
    std::string m_playback_site_map_path;
    std::string m_problem_log_path;
    std::unique_ptr<CSiteInfo> m_test_case_baseline;
    std::unique_ptr<CSiteInfo> m_test_case_comparison;
};
