// plexarium_doc.h: plexarium's document: the open site and the previous one, opening and
// reading a site, the running statistics, stopping, the site-map file, and the site report.
//
// The document knows no window: what it shows or asks goes through CDocumentHost, which the
// main window implements with its dialogs and the tests with a recording stand-in.
#pragma once

#include "core/assertion_node.h"
#include "core/element.h"
#include "core/filter.h"
#include "engine/graph/graph_node.h"
#include "engine/read/site_info.h"
#include "maintenance/remote_site.h"
#include "platform/string_table.h"
#include "reports/report_host.h"
#include "reports/site_property_rows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSiteManager;
class CTransferMonitor;
class CBackgroundVirusScan;
struct CFindResults;
struct CGlobalFindRequest;
struct CLinkRepairPreview;

/// Results of the message dialog with a do-not-show-again choice.
constexpr int kDlgNotShown = 0;
constexpr int kDlgOK = 1;
constexpr int kDlgCancel = 2;
constexpr int kDlgYes = 6;
constexpr int kDlgNo = 7;

/// The hints of CDocumentHost::update_all_views (docs/internals/document_view.md): the site
/// changed (a read, a load, a swap), the selection changed, the slow-page lists changed.
constexpr int kHintSiteChanged = 1;
constexpr int kHintSelection = 2;
constexpr int kHintSlowPages = 3;

/// What the document asks of the windows around it. Every call runs on the user-interface
/// thread. The defaults answer as a user who is not there would: nothing shown, No to
/// questions, Cancel to prompts.
class CDocumentHost
{
public:
    virtual ~CDocumentHost() = default;
    /// A message box with the error icon; the text is already formatted.
    virtual void show_error(int /*string_id*/, const std::string& /*text*/) {}
    /// The message dialog with a do-not-show-again box (mode 0 OK, 4 Yes/No), remembered in
    /// section\value: kDlgNotShown when the value is set, else the button pressed.
    virtual int ask_with_check(int /*mode*/, const std::string& /*text*/,
                               const std::string& /*section*/, const std::string& /*value*/)
    {
        return kDlgNo;
    }
    /// The framework's save question on the document named: kDlgYes, kDlgNo or kDlgCancel.
    virtual int ask_save_changes(const std::string& /*name*/) { return kDlgCancel; }
    /// The Save As prompt, starting at path; false on Cancel.
    virtual bool ask_save_path(std::string& /*path*/) { return false; }
    /// An Open prompt for one file, starting at name, with its default extension and filter
    /// ("Label|*.ext|All files (*.*)|*.*||"); false on Cancel.
    virtual bool ask_open_path(std::string& /*name*/, const std::string& /*default_extension*/,
                               const std::string& /*filter*/)
    {
        return false;
    }
    /// The HTML Reporting dialog in its generate-now mode; true on OK, always_use then says
    /// whether the options are to be stored for the site.
    virtual bool edit_report_options(CReportOptions& /*options*/, bool /*local_site*/,
                                     bool& /*always_use*/)
    {
        return false;
    }
    /// The host of report runs (progress window, messages, browser).
    virtual CReportHost& report_host();
    /// The main window's stop state (1 while a stop is in progress) and its stop texts.
    virtual void set_stopping(int /*state*/) {}
    virtual void show_stop_progress(const std::string& /*text*/) {}
    /// The main window's title from a site address (empty: no site).
    virtual void set_title_from_address(const std::string& /*address*/) {}
    virtual void start_throbber() {}
    virtual void stop_throbber() {}
    /// Shows or hides the wait cursor.
    virtual void set_busy(bool /*busy*/) {}
    /// All views are to show the document again (kHintSiteChanged, kHintSelection, ...).
    virtual void update_all_views(int /*hint*/) {}
    /// The main view goes back to mode 0 and forgets what it showed of the last site.
    virtual void reset_view() {}
    /// The main window's exit code, which a new read sets back to 0.
    virtual void set_exit_code(int /*code*/) {}
    /// A Yes/No question with the information icon: kDlgYes or kDlgNo.
    virtual int ask_yes_no(const std::string& /*text*/) { return kDlgNo; }
    /// The Source View's question about unsaved edits before the site is read again; false
    /// when the user cancelled.
    virtual bool prompt_source_changes() { return true; }
    /// Stops the List View's fill, so that no row points at a node that is read again.
    virtual void stop_list_fill() {}
    /// The main window's progress of a re-check of external links (string 147, the busy
    /// animation, its 400 ms timer).
    virtual void begin_external_check() {}
    /// The busy animation and the 400 ms timer of a page refresh.
    virtual void begin_refresh() {}
    /// Whether the FTP progress window is open, and its position (0 to 100).
    virtual bool has_ftp_progress() const { return false; }
    virtual void set_ftp_progress_position(int /*percent*/) {}
    /// The path of the page the Page View has selected (empty: none).
    virtual std::string shown_page() const { return {}; }
    /// When the view shows the Quorset View, it goes back to the Page View and all views are
    /// updated, so the Quorset page is left while its site is still the open one.
    virtual void leave_quorset_view() {}
    /// The Page View centres on the page (empty: the site's starting page).
    virtual void show_page(const std::string& /*path*/) {}
    /// The view's Quorset list is told a page's state (has entries, flag) and refreshed, with
    /// the file tree.
    virtual void show_quorset_entries(const std::string& /*path*/, int /*has_entries*/,
                                      int /*flag*/)
    {
    }
    /// The link-fixing dialog with an operation's counts: 0 when the user cancelled, else bit 0
    /// (fix the links), bit 1 (leave them) and bit 2 (leave stub pages).
    virtual int ask_link_repair(const CLinkRepairPreview& /*preview*/) { return 0; }
    /// The replace question for a destination that exists: 1 Yes, 2 No, 3 Cancel, 4 Yes to All.
    virtual int confirm_replace(const std::string& /*source*/, const std::string& /*destination*/)
    {
        return 3;
    }
    /// The error-list dialog: its caption, the label over the list and the list's text.
    virtual void show_error_list(const std::string& /*caption*/, const std::string& /*label*/,
                                 const std::string& /*text*/)
    {
    }
    /// The one-field input dialog with its title; empty_message is shown when OK is pressed on
    /// an empty field. False on Cancel.
    virtual bool ask_input(const std::string& /*title*/, const std::string& /*empty_message*/,
                           std::string& /*text*/)
    {
        return false;
    }
    /// The file-operation progress window, opened with its caption, told each item before its
    /// step (false: the user cancelled) and closed.
    virtual void begin_file_operation(const std::string& /*caption*/) {}
    virtual bool file_operation_item(const std::string& /*item*/) { return true; }
    virtual void end_file_operation() {}
    /// A message box with the information icon; the text is already formatted.
    virtual void show_information(int /*string_id*/, const std::string& /*text*/) {}
    /// The deployment's question with the number of files and their bytes; false on Cancel.
    virtual bool ask_deploy_files(std::size_t /*files*/, std::uint64_t /*bytes*/) { return false; }
    /// The transfer error dialog on a failed transfer's status (connect_failed: the login
    /// failed); true when the user wants to change the FTP information and try again.
    virtual bool ask_transfer_error(const CError& /*status*/, bool /*connect_failed*/,
                                    bool /*password_in_clear*/)
    {
        return false;
    }
    /// Runs job, a blocking FTP transfer, on a worker thread under the FTP progress window
    /// with its caption, and keeps the window alive until it ends; monitor carries the file,
    /// the bytes and Cancel between the threads. Without a window the job runs here.
    virtual void run_transfer(const std::string& /*caption*/, CTransferMonitor& /*monitor*/,
                              const std::function<void()>& job)
    {
        job();
    }
    /// The Find and Replace dialog for a global find or replace (request.replace), starting
    /// from what request holds and filling it in; false on Cancel.
    virtual bool ask_global_find(CGlobalFindRequest& /*request*/) { return false; }
    /// The files selected in the active pane (the tree's files and the files below its
    /// folders, the List View's rows, else the Page View's page), as the link graph names them.
    virtual std::vector<std::string> selected_site_files() const { return {}; }
    /// The cancellable progress dialog: opened with its caption, label and number of steps,
    /// told each item (false once Cancel was pressed) and closed.
    virtual void begin_progress(const std::string& /*caption*/, const std::string& /*label*/,
                                int /*steps*/)
    {
    }
    virtual bool progress_item(const std::string& /*item*/) { return true; }
    virtual void end_progress() {}
    /// A Yes/No/Cancel question with the question icon: kDlgYes, kDlgNo or kDlgCancel.
    virtual int ask_yes_no_cancel(const std::string& /*text*/) { return kDlgCancel; }
    /// The "Files With" window over what a global find or replace found; close_find_results
    /// destroys the one that is open.
    virtual void show_find_results(const CFindResults& /*results*/) {}
    virtual void close_find_results() {}
};

/// The progress callback of open_site: shows the text and lets the user interface run (the
/// Cancel button of the reading dialog). Returns 1.
using OpenSiteCallback = std::function<int(const std::string&)>;

/// The outcome of a site-map load.
enum class DocumentLoad
{
    Loaded,
    Incompatible, // string 831 was shown; the document is empty
    Failed,       // the loader's error was shown; the site that was open stays
};

class CPlexariumDoc final : public CSitePropertySource
{
public:
    /// Deletes what an earlier run of this process left in its own temporary folder; another
    /// process's folder is never touched (platform/folders.h).
    explicit CPlexariumDoc(CDocumentHost* host = nullptr);
    ~CPlexariumDoc() override;
    CPlexariumDoc(const CPlexariumDoc&) = delete;
    CPlexariumDoc& operator=(const CPlexariumDoc&) = delete;

    void set_host(CDocumentHost* host);
    CDocumentHost& host() const { return *m_host; }

    // ---- Opening and reading ----------------------------------------------------------------

    /// Clears the document, loads the settings of the address and prepares the read: over HTTP
    /// robots.txt, for a folder the whole walk, then the start page is queued and the agents
    /// read on. 1 when the read was started, 0 when it failed (the reason shown unless it was
    /// the user's Cancel) or was cancelled; the document is then empty.
    int open_site(const std::string& address, const OpenSiteCallback& callback, int keep_settings,
                  int flags);
    /// The reading dialog's Cancel: the preparation of the read ends with code 73.
    void cancel_open();
    /// Back to an empty document; with keep_settings the site's fields stay, with flags the
    /// check switches go back to their defaults.
    void clear_for_reading(int keep_settings, int flags);

    // ---- State ------------------------------------------------------------------------------

    CSiteInfo& site() { return m_site; }
    const CSiteInfo& site() const { return m_site; }
    CSiteInfo& previous_site() { return m_previous_site; }
    CSiteManager* site_manager() const { return m_site.site_manager(); }
    const CProxySettings& proxy() const { return m_proxy; }
    bool no_site() const { return site_manager() == nullptr; }
    /// A read runs: the agents or the preparation.
    bool is_reading() const;
    bool is_checking_external() const;
    /// No site, or a read or external-link check runs.
    bool is_busy() const;
    bool is_local_site() const;
    std::string get_root_url() const;
    std::string get_configured_root() const;
    /// 0 none yet, 1 the orphan pass was queued, 2 a page was re-read.
    int read_kind() const { return m_read_kind; }
    void keep_read_end_time();

    // ---- Statistics -------------------------------------------------------------------------

    void count_statistics_event(int op, int flags);
    void refresh_statistics();
    std::array<std::int64_t, kSiteStatisticsCount> statistics_snapshot() const;
    std::int64_t statistic(std::size_t index) const override;
    int has_quorset_pages() const;
    bool has_external_links() const;

    // CSitePropertySource
    const CSiteInfo* property_site() const override { return no_site() ? nullptr : &m_site; }
    bool is_scan_in_progress() const override { return is_reading() || is_checking_external(); }
    const CProxySettings* proxy_settings() const override { return &m_proxy; }

    std::int64_t mailto_link_count() const { return statistic(site_statistic::kMailtoLinks); }
    std::int64_t external_link_total() const { return statistic(site_statistic::kExternalLinks); }
    std::int64_t internal_page_count() const { return statistic(site_statistic::kInternalPages); }
    std::int64_t internal_file_count() const { return statistic(site_statistic::kInternalFiles); }
    std::int64_t broken_link_count() const { return statistic(site_statistic::kBrokenLinks); }
    std::int64_t jpeg_count() const { return statistic(site_statistic::kJPEGImages); }
    std::int64_t gif_count() const { return statistic(site_statistic::kGIFImages); }
    std::int64_t active_content_page_count() const
    {
        return statistic(site_statistic::kActiveContentPages);
    }
    std::int64_t failed_tessal_count() const { return statistic(site_statistic::kFailedTessals); }

    // ---- The virus scanner (document/virus_check.cpp) -----------------------------------------

    /// For a local site with its virus check on: the outside scanner started over the site's
    /// files, the files listed beside the read (the scan-ran flag says whether it started);
    /// otherwise the flag is cleared.
    void start_virus_scan();
    /// True while the scan lists the site's files or the outside scanner runs.
    bool is_virus_scanner_running() const;
    /// Reads the ended scanner's findings into the deployment tree, where the infected-files
    /// list reads them; the number of infected files.
    int read_virus_log();
    /// Ends the scanner; the site then has no virus information.
    void kill_virus_scanner();

    // ---- Stop, re-check, orphans ------------------------------------------------------------

    /// Stops a running external-link check or read, asking first when ask is set; 0 when the
    /// user declined (nothing stopped), else 1.
    int stop_reading(int ask);
    void check_external_links();
    /// Re-checks the external ones among the links (asking string 246 when some are internal).
    void recheck_external_links(std::vector<std::string> urls);
    /// Re-checks one link as an external link, whatever its kind.
    void check_selected_links(const std::string& url);
    /// Reads the internal ones among the pages again (asking string 245 when some are external).
    void recheck_pages(std::vector<std::string> urls);
    /// Reads one page again; 1 when the re-read started.
    int refresh_page(const std::string& url);
    /// Reads the pages again; 1 when the re-read started (code 70 while a read runs: 0).
    int refresh_pages(std::vector<std::string> urls);
    void start_orphan_pass();
    void recompute_levels();

    // ---- What the views ask of the open site ----------------------------------------------
    // Each forwards to the site manager under its locks; without a site they answer as for an
    // empty one.

    /// Replaces the site manager by a new one that has read nothing (for runs that fill the
    /// graph themselves): settings, when given, become the open site's and are stored with
    /// save_mode; with reload_tessals and the Tessal check on, the site's Tessals are read
    /// into the new graph. 0 only when no site manager could be made.
    int create_site_manager(const CSiteInfo* settings, int reload_tessals, int save_mode);
    /// The site's FTP settings dialog; 1 when the user confirmed it (and it was stored).
    int edit_ftp_information();
    /// Copies the eight problem checks and SlowThreshold of settings into the open site; its user
    /// agent and every other setting stay.
    void copy_site_options(const CSiteInfo& settings);
    bool has_nothing_read() const;
    bool has_no_exclusions() const { return m_site.exclude_paths.empty(); }
    void outbound_nodes_of(NodeList& out, const std::string& url, CError& status,
                           const CFilter& filter) const;
    void contained_nodes_of(NodeList& out, const std::string& url, CError& status,
                            const CFilter& filter) const;
    void frame_nodes_of(NodeList& out, const std::string& url, CError& status,
                        const CFilter& filter) const;
    void all_nodes_of(NodeList& out, const std::string& url, CError& status,
                      const CFilter& filter) const;
    void inbound_nodes_of(NodeList& out, const std::string& url, const CFilter& filter) const;
    /// The page's local calls (script calls with parameters); code 66 for an unknown page.
    void local_calls_of(NodeList& out, const std::string& url, CError& status) const;
    /// The nodes whose address begins with prefix (the list is emptied first).
    void nodes_under(NodeList& out, const std::string& prefix, const CFilter& filter) const;
    /// Lets the parsing agents read again after a stop (errors are dropped).
    void resume_reading();
    /// 1 when the URL's node is broken or the URL is unknown.
    int is_broken_link(const std::string& url) const;
    int has_moved(const std::string& url) const;
    /// The page's failed Tessal results (copies); their number.
    int failed_tessals_of(const std::string& url, std::vector<CAssertionNode>& out) const;
    /// The node of a URL, redirects and aliases followed; null when absent.
    CGraphNode* node_of(const std::string& url) const;
    /// A node for a found file of the site (a leading "/" dropped from path).
    void add_found_file(std::string path, std::int32_t status);
    /// Reloads the site's Tessal files into the link graph.
    void update_tessals_from_settings();
    /// 1 when the path is being edited in an outside program.
    int find_external_edit(const std::string& path) const;
    std::vector<std::string>& external_edits() { return m_external_edits; }
    /// Sets found when a page (HTML, type 1 or 19) lies in the folder or below it.
    void folder_has_pages(const std::string& folder, int& found, CError& status);

    // ---- FTP progress and Quorset entries ----------------------------------------------------

    /// A file of size bytes starts to travel over FTP; the progress counts from 0.
    void begin_ftp_progress(std::int64_t size);
    /// One piece written to an FTP file: the progress window moves to transferred * 100 / size.
    void on_ftp_progress(std::int64_t bytes);
    /// Sets the progress window's position directly.
    void set_ftp_progress(int value);
    void quorset_entries_of(const std::string& url, CopyableStringList& out) const;
    void add_quorset_entry(const std::string& url, const CElement& element, bool posted);
    void remove_quorset_entry(const std::string& url, const std::string& entry);
    int quorset_flag_of(const std::string& url) const;
    /// Inverts the Quorset flag (the "ignore this page" mark) of a page and rewrites its file.
    void toggle_quorset_flag(const std::string& path);

    // ---- Closing, saving, site maps ---------------------------------------------------------

    void close_site();
    void swap_sites();
    void restore_previous_site();
    void discard_previous_site_manager();
    /// Pushes the open site's settings into the engine's process-wide values (after a load or a
    /// swap).
    void apply_site_settings();

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    /// The save question: false when the user cancelled (or a save failed).
    bool SaveModified();
    /// Save As (path empty: the prompt); true when the file was written.
    bool DoSave(const std::string& path, bool replace = true);
    /// Writes the site map; on failure the file that was there is whole and error says why
    /// (nothing is shown here).
    bool save_site_map_to(const std::string& path, std::string& error);
    /// Loads a site map. The file is read into a site of its own first, so a damaged file
    /// leaves the open site as it was (the loader's error is shown).
    DocumentLoad OnOpenDocument(const std::string& path);
    bool is_serialising() const { return m_serialising; }
    /// Whether entering the Quorset View has told that the site map's Quorset entries are older
    /// than the site's own; once per document, until the next site map is loaded.
    bool quorset_store_warned() const { return m_quorset_store_warned; }
    void set_quorset_store_warned() { m_quorset_store_warned = true; }
    bool is_incompatible_file() const { return m_incompatible_file; }
    const std::string& path_name() const { return m_path_name; }
    const std::string& title() const { return m_title; }
    void set_title(std::string title) { m_title = std::move(title); }
    /// The site map was saved to path ("" when none) before an exit without questions.
    std::string save_recovery_file();
    /// Whether a path lies in the managed site's folder on its server (share: that folder,
    /// the open site's ManagedSiteRoot when null), compared without case.
    bool is_on_server_share(const std::string& path, const std::string* share = nullptr) const;
    /// The site roots of the last baseline and comparison sites (the Compare Sites dialog's
    /// "LastBaseline" and "LastComparison").
    std::string last_baseline_root() const;
    std::string last_comparison_root() const;
    /// An Open prompt for one file of the path's type; false, with path emptied, on Cancel.
    bool ask_file_name(std::string& path);

    // ---- Reports ----------------------------------------------------------------------------

    void generate_html_reports(int from_command);
    int edit_report_options();
    void show_html_reports();
    int html_reports_available() const { return m_reports_available; }

    // ---- Repairing the site's files (document/site_repair.cpp) ---------------------------------
    // Items are site paths ("/docs/a.html"); a folder's begins with one blank (" /docs"). Each
    // returns 1 when every item was done, 0 when one failed (its error was shown, the items
    // before it stay done), 2 when the user declined or a check refused (nothing changed), 3
    // when the Source View's text was not released. leave_stub and fix_links are the link
    // choices, asked in the link-fixing dialog unless preset is nonzero, and written back.
    int rename_file(const std::string& old_path, const std::string& new_path, int& leave_stub,
                    int& fix_links, int preset);
    int move_files(const std::vector<std::string>& items, const std::string& destination,
                   int& leave_stub, int& fix_links, int preset);
    /// A file or folder copied into its own folder gets a free "copy of" name, written back
    /// into items.
    int copy_files(std::vector<std::string>& items, const std::string& destination, int& leave_stub,
                   int& fix_links, int preset);
    int delete_files(const std::vector<std::string>& items, int& leave_stub, int& fix_links,
                     int preset);
    /// Every link to the element's path becomes address; an empty address is asked for.
    void fix_link(const CElement* element, const std::string& address);
    /// Marks every approved file for deployment; false (with the error shown) on a failure.
    void mark_approved_for_deployment();

    // ---- The site's files on its FTP server (document/site_transfer.cpp) ----------------------

    /// Sends every file marked for deployment to the deployment server; 1 when all were sent.
    int deploy_site();
    /// The server of the site's deployment FTP information; empty when none is configured.
    std::string get_deploy_ftp_server() const;
    /// Fetches a remote page of the site over FTP into local_path (its site path below the copy
    /// folder) and remembers the copy for Save External Changes; false when it failed.
    bool fetch_for_editing(const std::string& address, const std::string& local_path);
    /// Sends back the changed copies among paths (the caller's selection; paths without a
    /// fetched copy are dropped from it), then reads the sent pages again.
    void save_external_changes(std::vector<std::string>& paths);
    const ExternalEdits& fetched_copies() const { return m_fetched; }
    // ---- Global find and replace (document/global_find.cpp) -----------------------------------
    /// The find dialog, the search over the chosen files and the "Files With" window.
    void global_find();
    void global_replace();
    /// The "Files With" window's Replace All over the files not yet replaced, after the backup
    /// question: 1 when the run ended normally, 0 when the user cancelled or a file failed.
    int replace_found_files(CFindResults& results);

    // ---- Operations the commands call (stand-ins until their parts land) --------------------
    // The stand-ins are in document/plexarium_doc_pending.cpp; whoever implements one removes
    // its stand-in.
    bool has_managed_change_data() const;
    // ---- end of the operations the commands call ---------------------------------------------

private:
    std::unique_ptr<CSiteManager> make_site_manager() const;
    std::string last_root_of(const char* entry) const;
    void stop_external(int checkers);

    CDocumentHost* m_host;
    CSiteInfo m_site;
    CSiteInfo m_previous_site;
    CProxySettings m_proxy;
    mutable std::mutex m_statistics_lock; // the open site's statistics; nests under no lock
    int m_read_kind = 0;
    std::vector<std::string> m_external_edits; // files open in an outside editor
    ExternalEdits m_fetched;                   // remote files fetched for an outside editor
    std::int64_t m_ftp_transferred = 0;
    std::int64_t m_ftp_file_size = 0;
    bool m_modified = false;
    bool m_serialising = false;
    bool m_incompatible_file = false;
    bool m_quorset_store_warned = false;
    int m_reports_available = 0;
    std::string m_path_name;
    std::string m_title;
    std::string m_other_site_page;
    std::unique_ptr<CBackgroundVirusScan> m_virus_scan; // the scan of the current read, if any
};

/// An address as the user sees it: a URL as it is, a local path in its native form.
std::string display_address(const std::string& address);
/// The product name every message names.
inline constexpr const char* kProductName = "Vorda Plexarium";
