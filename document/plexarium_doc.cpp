// plexarium_doc.cpp: opening, reading, stopping, saving and loading the document's site.
#include "document/plexarium_doc.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/io/file_errors.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "engine/storage/site_folders.h"
#include "engine/util/engine_utilities.h"
#include "maintenance/virus_scan.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/html_report.h"
#include "reports/report_sections.h"
#include "reports/site_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>

namespace
{

// Wall-clock seconds since the epoch, the unit in which ReadStart and ReadEnd are kept.
std::int64_t now_seconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool is_http_address(const std::string& address)
{
    return starts_with_no_case(address, "http");
}

// Shows the wait cursor for the life of the object.
class CBusyCursor
{
public:
    explicit CBusyCursor(CDocumentHost& host) : m_host(host) { m_host.set_busy(true); }
    ~CBusyCursor() { m_host.set_busy(false); }
    // A copy would call set_busy(false) a second time when it died, so the object can be neither
    // copied nor assigned.
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

private:
    CDocumentHost& m_host;
};

// Stands in wherever a document is given no host of its own. It is built on first use and shared
// by such documents, so a pointer to it can be kept without owning it.
CDocumentHost& default_host()
{
    static CDocumentHost host;
    return host;
}

// The folder part of a local site's address in native form ("/home/ann/site/").
std::string native_folder_of(const std::string& address)
{
    std::string folder;
    std::string file;
    split_url(address, folder, file);
    // An address that splits into no folder part is used whole, so the result is empty only if
    // nothing usable was given; open_site reports that case as a path not found.
    if (folder.empty())
        folder = address;
    return to_native_path(folder);
}

} // namespace

// A host that does not override this gets one silent report host, shared by all such hosts for the
// life of the process.
CReportHost& CDocumentHost::report_host()
{
    static CSilentReportHost silent;
    return silent;
}

// Only local addresses are turned into native paths. Web addresses and the empty address come back
// unchanged.
std::string display_address(const std::string& address)
{
    if (address.empty() || is_http_address(address))
        return address;
    return to_native_path(address);
}

// A null host is replaced by the shared default one, here and in set_host, so the other methods
// use m_host without testing it. The document does not own the host, which has to outlive it or be
// replaced through set_host first.
CPlexariumDoc::CPlexariumDoc(CDocumentHost* host) : m_host(host ? host : &default_host())
{
    m_title = load_string(672);
    // The folder is this process's own (temp_folder() names it by pid and a random part), so
    // emptying it never touches what another running plexarium or the agent keeps in theirs.
    const std::string own = temp_folder();
    // With an error code given, a folder that cannot be opened yields an iterator already at its
    // end, so the loop does nothing. An entry that cannot be removed is passed over.
    std::error_code ec;
    if (!own.empty())
        for (const auto& entry : std::filesystem::directory_iterator(own, ec))
            std::filesystem::remove_all(entry.path(), ec);
}

CPlexariumDoc::~CPlexariumDoc()
{
    // The scanner goes first because its findings belong to a graph that the resets may take away.
    // The connections are closed last, once both the current and the previous site have been
    // reset.
    kill_virus_scanner();
    m_site.reset(1, 1);
    m_previous_site.reset(1, 1);
    close_internet_access();
}

void CPlexariumDoc::set_host(CDocumentHost* host)
{
    m_host = host ? host : &default_host();
}

// ---- Opening and reading ------------------------------------------------------------------

std::unique_ptr<CSiteManager> CPlexariumDoc::make_site_manager() const
{
    // The site manager turns a count outside 1..9 into 4.
    const int threads = app_profile().get_int("Settings", "NumThreads", 0);
    // Both settings are read from the profile each time a manager is made, so a change to them
    // reaches the next manager and not the one already at work. A missing NumThreads gives 0,
    // which the manager turns into 4.
    auto manager = std::make_unique<CSiteManager>(threads);
    manager->set_read_image_data(app_profile().get_int("Settings", "ReadImageData", 0));
    return manager;
}

// Starts a read and returns 1 once it is set up, or 0 after a failure that has been shown and
// cleared away. It empties the document, loads the site's settings, makes a site manager for web
// or folder access, initialises it and then starts the virus scan. A nonzero keep_settings keeps
// the document's title and path name. The callback receives progress text and may be empty.
int CPlexariumDoc::open_site(const std::string& address, const OpenSiteCallback& callback,
                             int keep_settings, int flags)
{
    CBusyCursor busy(*m_host);
    CError status;
    const auto report = [&](const std::string& text)
    {
        if (callback)
            callback(text);
    };
    try
    {
        // This comes before the settings are loaded because it resets m_site; run afterwards, it
        // would wipe what load_from_profile had just filled in.
        clear_for_reading(keep_settings, flags);
        if (keep_settings == 0)
            m_host->set_title_from_address(address);
        m_proxy.load();
        m_site.load_from_profile(address, keep_settings, 1);
        // ReadEnd stays 0 from here until keep_read_end_time() stamps it, so a read without an end
        // time can be told from a finished one.
        m_site.ReadStart = now_seconds();
        m_site.ReadEnd = 0;
        const bool http = is_http_address(m_site.SiteAddress);
        if (http)
        {
            report(load_string(673));
            m_site.set_site_manager(make_site_manager());
        }
        else
        {
            report(format_string(820, {kProductName}));
            struct stat info
            {
            };
            const std::string folder = native_folder_of(m_site.SiteAddress);
            // The folder has to exist and be a directory before a local read may begin. A failure
            // is only noted in status here; the check after Initialize shows it and clears up for
            // both kinds of site.
            if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                status.set(folder.empty() ? CError::kPathNotFound : code_for_errno(errno),
                           "CPlexariumDoc", "open_site", to_native_path(m_site.SiteAddress));
            else
                m_site.set_site_manager(make_site_manager());
        }
        if (site_manager() != nullptr)
            site_manager()->Initialize(m_site, http ? kAccessHTTP : kAccessLocalFolder, m_proxy,
                                       status);
        // The one exit for failures that did not throw. A cancelled initialisation is the user's
        // own doing, so it shows no message, but the document is cleared all the same.
        if (status.failed() || site_manager() == nullptr)
        {
            if (status.get_code() != CError::kInitializationCancelled)
                m_host->show_error(333, format_string(333, {status.get_message()}));
            // The settings are dropped here even if the caller asked to keep them: a failed open
            // leaves an empty document, not a half-prepared one.
            clear_for_reading(0, 1);
            return 0;
        }
        m_site.StartPage = site_manager()->starting_page();
        // m_read_kind tells what sort of read is under way: 0 for a site read, 1 for the orphan
        // pass set by start_orphan_pass() and 2 for the single page set by refresh_page().
        m_read_kind = 0;
        start_virus_scan();
        return 1;
    }
    catch (const std::exception&)
    {
        // An exception from the steps above ends like any other failed open, with a general
        // message in place of the text in status, which may not have been filled in.
        if (status.get_code() != CError::kInitializationCancelled)
            m_host->show_error(801, format_string(801, {kProductName, kProductName}));
        clear_for_reading(0, 1);
        return 0;
    }
}

// Only tells the manager to stop its transfer. Nothing in the document is cleared here; that is
// left to open_site and its failure path.
void CPlexariumDoc::cancel_open()
{
    if (CSiteManager* manager = site_manager())
        manager->stop_transfer();
}

// Brings the document back to its state before a read. Users of the graph are stopped first, then
// the site is reset, then the view is. With keep_settings at 0 the path name and title go too;
// otherwise they stay for a fresh read of the same site.
void CPlexariumDoc::clear_for_reading(int keep_settings, int flags)
{
    m_host->stop_list_fill(); // no fill may read a graph that is about to go
    kill_virus_scanner();     // its findings would belong to the graph that goes
    m_host->set_exit_code(0);
    {
        // The statistics live inside m_site, so replacing or resetting it takes the same lock as
        // counting does. Without it a snapshot could see totals that are half cleared.
        const std::lock_guard guard(m_statistics_lock);
        // The sense is turned round here: reset() takes 1 to drop the settings, while
        // keep_settings is 0 for that.
        m_site.reset(keep_settings == 0 ? 1 : 0, flags);
    }
    m_read_kind = 0;
    m_reports_available = 0;
    if (keep_settings == 0)
    {
        m_path_name.clear();
        m_title = load_string(672);
        m_host->set_title_from_address({});
    }
    m_other_site_page.clear();
    m_modified = false;
    m_host->reset_view();
}

// ---- State --------------------------------------------------------------------------------

bool CPlexariumDoc::is_reading() const
{
    // State 3 is the one that counts as not reading; every other value, including one from before
    // the agents have begun, counts as reading. external_state() is judged the same way in the
    // next method.
    const CSiteManager* manager = site_manager();
    return manager != nullptr && manager->parsing_state() != 3;
}

bool CPlexariumDoc::is_checking_external() const
{
    const CSiteManager* manager = site_manager();
    return manager != nullptr && manager->external_state() != 3;
}

// A document without a site counts as busy, so a command that tests only this is also held back
// when there is nothing to work on.
bool CPlexariumDoc::is_busy() const
{
    return no_site() || is_reading() || is_checking_external();
}

// Without a site manager the answer is true, so callers get the local-site behaviour for an empty
// document.
bool CPlexariumDoc::is_local_site() const
{
    const CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return true;
    return manager->access_mode() == kAccessLocalFolder;
}

// The base address as the site manager holds it, empty when there is no manager.
// get_configured_root() gives the address from the settings instead, which is there without a
// manager, so the two can differ.
std::string CPlexariumDoc::get_root_url() const
{
    const CSiteManager* manager = site_manager();
    return manager != nullptr ? manager->base_url() : std::string();
}

std::string CPlexariumDoc::get_configured_root() const
{
    return m_site.SiteAddress;
}

void CPlexariumDoc::keep_read_end_time()
{
    m_site.ReadEnd = now_seconds();
}

// ---- Statistics ---------------------------------------------------------------------------

void CPlexariumDoc::count_statistics_event(int op, int flags)
{
    namespace s = site_statistic;
    // The access mode is read before the lock is taken, so the lock covers only the counters.
    // Without a manager the site counts as not remote, and ops 0 and 1 then add no pages or files.
    const CSiteManager* manager = site_manager();
    const bool remote = manager != nullptr && manager->access_mode() != kAccessLocalFolder;
    const std::lock_guard guard(m_statistics_lock);
    auto& c = m_site.statistics;
    // Adds step to one counter for each flag bit that is set: 1 when a page comes in, -1 when op
    // 11 takes it out. Using one table for both keeps the two directions in step.
    const auto flag_rule = [&](int step)
    {
        const struct
        {
            int bit;
            std::size_t counter;
        } bits[] = {{0x01, s::kFormPages},     {0x02, s::kFramePages},
                    {0x20, s::kAppletPages},   {0x08, s::kJavaScriptPages},
                    {0x04, s::kVBScriptPages}, {0x10, s::kActiveXPages}};
        for (const auto& b : bits)
            if ((flags & b.bit) != 0)
                c[b.counter] += step;
    };
    switch (op)
    {
    // Op 0 counts a page and a file, op 1 only a file. For a remote page, op 0 with flags 0x09
    // raises internal pages, internal files, form pages, JavaScript pages and active-content pages
    // by one each.
    case 0:
    case 1:
        // A local read counts its pages with op 2, but the content flags of its pages still
        // come with these ops.
        if (remote)
        {
            if (op == 0)
                ++c[s::kInternalPages];
            ++c[s::kInternalFiles];
        }
        flag_rule(1);
        // A page counts once as active content however many kinds it has. Bit 0x02, the frame
        // page, keeps it out: flags 0x0A raise the frame and JavaScript counters but not this one.
        if (flags != 0 && (flags & 0x02) == 0)
            ++c[s::kActiveContentPages];
        break;
    case 2:
        // The counterpart of the test under ops 0 and 1: a remote site's pages were counted there,
        // so counting them here too would double them.
        if (remote)
            break;
        ++c[s::kInternalPages];
        ++c[s::kInternalFiles];
        break;
    case 3:
        // An image counts under its own kind and also as an internal file. Ops 12 and 13 take both
        // counts back, so the file total stays in line.
        ++c[s::kJPEGImages];
        ++c[s::kInternalFiles];
        break;
    case 4:
        ++c[s::kGIFImages];
        ++c[s::kInternalFiles];
        break;
    case 5:
        ++c[s::kMailtoLinks];
        break;
    case 6:
        ++c[s::kBrokenLinks];
        break;
    case 7:
        ++c[s::kExternalLinks];
        break;
    case 8:
        ++c[s::kInternalFiles];
        break;
    case 9:
        ++c[s::kFailedTessals];
        break;
    case 10:
        // From here on the ops undo earlier ones: 10 undoes 6, 11 takes out a page, and 12 to 17
        // undo 4, 3, 7, 5, 8 and 9 in that order. They do not stop at zero, so each has to answer
        // an earlier count.
        --c[s::kBrokenLinks];
        break;
    case 11:
        // Taking out a page lowers both totals for local and remote sites alike, because by then
        // the page was counted by op 0 or by op 2.
        --c[s::kInternalPages];
        --c[s::kInternalFiles];
        flag_rule(-1);
        // Bits 0x40 and 0x80 matter only here: with either of them, or the frame bit, the
        // active-content total is left alone although the per-kind counters still go down.
        if (flags != 0 && (flags & (0x02 | 0x40 | 0x80)) == 0)
            --c[s::kActiveContentPages];
        break;
    case 12:
        --c[s::kGIFImages];
        --c[s::kInternalFiles];
        break;
    case 13:
        --c[s::kJPEGImages];
        --c[s::kInternalFiles];
        break;
    case 14:
        --c[s::kExternalLinks];
        break;
    case 15:
        --c[s::kMailtoLinks];
        break;
    case 16:
        --c[s::kInternalFiles];
        break;
    case 17:
        --c[s::kFailedTessals];
        break;
    default:
        break;
    }
}

// Has the manager fill in the totals under the lock, in place of the running counts. Without a
// manager the present totals stand.
void CPlexariumDoc::refresh_statistics()
{
    const CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    const std::lock_guard guard(m_statistics_lock);
    manager->refresh_statistics(m_site.statistics);
}

// Returns a copy made under the lock, so the numbers belong together. Separate calls to
// statistic() may straddle a change made by another thread.
std::array<std::int64_t, kSiteStatisticsCount> CPlexariumDoc::statistics_snapshot() const
{
    const std::lock_guard guard(m_statistics_lock);
    return m_site.statistics;
}

std::int64_t CPlexariumDoc::statistic(std::size_t index) const
{
    // An index past the end reads as 0, so has_quorset_pages() and similar tests need no range
    // check of their own.
    if (index >= kSiteStatisticsCount)
        return 0;
    const std::lock_guard guard(m_statistics_lock);
    return m_site.statistics[index];
}

int CPlexariumDoc::has_quorset_pages() const
{
    return statistic(site_statistic::kActiveContentPages) > 0 ? 1 : 0;
}

bool CPlexariumDoc::has_external_links() const
{
    return statistic(site_statistic::kExternalLinks) > 0;
}

// ---- Stop, re-check, orphans --------------------------------------------------------------

void CPlexariumDoc::stop_external(int checkers)
{
    // The caller has to have made sure that a site manager exists; stop_reading() does so before
    // each call. ReadStopped is set before the agents are told to stop, and
    // generate_html_reports() later uses it to tell a stopped read from a complete one.
    CSiteManager* manager = site_manager();
    m_host->set_stopping(1);
    m_host->show_stop_progress(format_string(117, {std::to_string(checkers)}));
    m_site.ReadStopped = 1;
    manager->stop_external_agents();
}

// Stops whichever is running, the external check or the read. It returns 1 when a stop was begun
// or there was nothing to stop at the start, and 0 when the user declined or the work had ended by
// itself by the second look. With ask at 0 no question is put.
int CPlexariumDoc::stop_reading(int ask)
{
    CBusyCursor busy(*m_host);
    CSiteManager* manager = site_manager();
    if (manager != nullptr && manager->external_state() != 3)
    {
        if (ask != 0)
        {
            const int answer = m_host->ask_with_check(4, format_string(804, {kProductName}),
                                                      "Settings", "StopExternalWarning");
            // kDlgNotShown means that the user has switched this question off, and it is taken as
            // consent. Anything else but Yes leaves the check running.
            if (answer != kDlgYes && answer != kDlgNotShown)
                return 0;
        }
        // The state is read again because the checkers may have finished while the question was
        // open. Then there is nothing left to stop, and the answer is still 1.
        if (site_manager() != nullptr && site_manager()->external_state() != 3)
            stop_external(site_manager()->running_external_agents());
        return 1;
    }
    if (manager == nullptr || manager->parsing_state() == 3)
        return 1;
    if (ask != 0)
    {
        const int answer = m_host->ask_with_check(
            4, format_string(795, {kProductName, kProductName}), "Settings", "StopWarning");
        if (answer != kDlgYes && answer != kDlgNotShown)
            return 0;
    }
    // The manager is fetched again as well as its state, since the site can change while the
    // question is on screen.
    manager = site_manager();
    if (manager != nullptr && manager->parsing_state() != 3)
    {
        // A scan still listing the folder belongs to the read that stops: it starts no scanner.
        if (m_virus_scan != nullptr)
            m_virus_scan->stop_start();
        m_host->set_stopping(1);
        m_host->show_stop_progress(format_string(117, {std::to_string(manager->running_agents())}));
        m_site.ReadStopped = 1;
        manager->stop_parsing_agents();
        return 1;
    }
    // A read may have finished parsing and gone on to its external links while the question was
    // open. The consent given for the read then stops that check.
    if (manager != nullptr && manager->external_state() != 3)
    {
        stop_external(manager->running_external_agents());
        return 1;
    }
    return 0;
}

void CPlexariumDoc::check_external_links()
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr || !host().prompt_source_changes())
        return;
    host().stop_list_fill();
    manager->check_external_links();
}

namespace
{
// The test for sorting a mixed selection: recheck_external_links() keeps the addresses that pass
// and recheck_pages() drops them.
bool is_external_address(const CSiteManager& manager, const std::string& url)
{
    // An address the graph does not hold cannot be checked; it counts with the internal ones.
    const CGraphNode* node = manager.graph().lookup(url);
    return node != nullptr && node->element.is_external();
}
} // namespace

// Queues the external addresses of a selection and starts the check. Internal ones are left out
// and only cause a question. The host can call the whole thing off through prompt_source_changes()
// before anything is queued.
void CPlexariumDoc::recheck_external_links(std::vector<std::string> urls)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr || !host().prompt_source_changes())
        return;
    host().stop_list_fill();
    bool mixed = false;
    for (auto it = urls.rbegin(); it != urls.rend(); ++it)
    {
        // The slashes are made uniform before the lookup and the queueing, so both work on the
        // same form of the address.
        to_forward_slashes(*it);
        if (is_external_address(*manager, *it))
            manager->queue_external_link(*it);
        else
            mixed = true;
    }
    if (mixed && host().ask_yes_no(load_string(246)) == kDlgNo)
        return; // what was queued stays queued
    // The host is told before the agents start, so it is prepared when their first results come
    // in.
    host().begin_external_check();
    manager->start_external_check();
}

// For a single address, which is queued as given: unlike recheck_external_links(), it does not
// look in the graph to see whether the address is external.
void CPlexariumDoc::check_selected_links(const std::string& url)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr || !host().prompt_source_changes())
        return;
    host().stop_list_fill();
    std::string address = url;
    to_forward_slashes(address);
    manager->queue_external_link(address);
    host().begin_external_check();
    manager->start_external_check();
}

void CPlexariumDoc::recheck_pages(std::vector<std::string> urls)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    if (!urls.empty())
    {
        const std::size_t before = urls.size();
        // The size before and after shows whether anything was dropped. With five addresses of
        // which two are external, three remain and the user is asked whether to go on with them;
        // with none dropped there is no question.
        std::erase_if(urls,
                      [&](const std::string& url) { return is_external_address(*manager, url); });
        if (urls.size() != before && host().ask_yes_no(load_string(245)) == kDlgNo)
            return;
    }
    refresh_pages(std::move(urls));
}

int CPlexariumDoc::refresh_page(const std::string& url)
{
    if (site_manager() == nullptr)
        return 0;
    // Set before the refresh starts, so that whatever follows the read already finds the kind for
    // a single page.
    m_read_kind = 2;
    return refresh_pages({url});
}

// Has the manager read the given pages again and returns 1 only if that began without an error.
// The errors are not shown here; callers learn of a failure from the 0.
int CPlexariumDoc::refresh_pages(std::vector<std::string> urls)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr || !host().prompt_source_changes())
        return 0;
    host().stop_list_fill();
    CError status;
    const bool started = manager->refresh(urls, status);
    // The views are updated even if the refresh did not start. Only begin_refresh() below is kept
    // for a refresh that is really under way.
    host().update_all_views(kHintSelection);
    if (!started || !status.ok())
        return 0;
    host().begin_refresh();
    return 1;
}

// Gives the document a new manager with a graph that no read has filled. Passing settings replaces
// the site's settings as well and saves them to the profile; null keeps the present ones.
int CPlexariumDoc::create_site_manager(const CSiteInfo* settings, int reload_tessals, int save_mode)
{
    m_host->stop_list_fill(); // no fill may read a graph that is about to go
    if (settings != nullptr)
        m_site = *settings; // the settings only: this document's site manager stays its own
    // The old manager is let go before the new one is made, so the two are not alive together.
    m_site.set_site_manager(nullptr);
    m_read_kind = 0;
    std::unique_ptr<CSiteManager> manager = make_site_manager();
    if (manager == nullptr)
        return 0;
    // The unique_ptr is empty after the move below, so the manager is reached through this
    // reference. It stays good because m_site then owns the object.
    CSiteManager& made = *manager;
    m_site.set_site_manager(std::move(manager));
    made.set_quorset_folder(m_site, true);
    if (reload_tessals != 0 && m_site.CheckAssertions != 0)
    {
        CError ignored; // a Tessal folder that cannot be read leaves the graph without rules
        made.graph().load_all_tessals(m_site.SiteAddress, ignored);
    }
    if (settings != nullptr)
    {
        // A profile that cannot be written is reported but is no reason to fail: the new manager
        // is in place and the result is still 1.
        CError err;
        if (!m_site.save_to_profile(save_mode, err))
            m_host->show_error(err.get_code(), err.get_message());
    }
    return 1;
}

int CPlexariumDoc::edit_ftp_information()
{
    CError err;
    // The return value tells whether the user confirmed, apart from whether the save worked. A
    // confirmed edit that met an error shows it and still returns nonzero.
    const int confirmed = m_site.edit_ftp_settings(err);
    if (confirmed != 0 && !err.ok())
        m_host->show_error(err.get_code(), err.get_message());
    return confirmed;
}

// Takes over the check options and the slow-page threshold and nothing else, so the address, the
// servers and the site manager stay as they are. An option added to the site's settings has to be
// added here by hand to be carried over.
void CPlexariumDoc::copy_site_options(const CSiteInfo& settings)
{
    m_site.CheckExternal = settings.CheckExternal;
    m_site.CheckLinks = settings.CheckLinks;
    m_site.CheckOrphans = settings.CheckOrphans;
    m_site.CheckViruses = settings.CheckViruses;
    m_site.CheckMoved = settings.CheckMoved;
    m_site.CheckPagesWithBroken = settings.CheckPagesWithBroken;
    m_site.CheckSlow = settings.CheckSlow;
    m_site.CheckAssertions = settings.CheckAssertions;
    m_site.SlowThreshold = settings.SlowThreshold;
}

bool CPlexariumDoc::has_nothing_read() const
{
    const CSiteManager* manager = site_manager();
    return manager == nullptr || manager->has_no_site();
}

void CPlexariumDoc::outbound_nodes_of(NodeList& out, const std::string& url, CError& status,
                                      const CFilter& filter) const
{
    // The list is emptied before the manager is looked for, so a document without a site gives an
    // empty result and not what the caller's list held before. The other list methods here follow
    // the same rule.
    out.clear();
    if (const CSiteManager* manager = site_manager())
        manager->outbound_nodes_of(url, out, status, filter);
}

void CPlexariumDoc::contained_nodes_of(NodeList& out, const std::string& url, CError& status,
                                       const CFilter& filter) const
{
    out.clear();
    if (const CSiteManager* manager = site_manager())
        manager->contained_nodes_of(url, out, status, filter);
}

void CPlexariumDoc::frame_nodes_of(NodeList& out, const std::string& url, CError& status,
                                   const CFilter& filter) const
{
    out.clear();
    if (const CSiteManager* manager = site_manager())
        manager->frame_nodes_of(url, out, status, filter);
}

void CPlexariumDoc::all_nodes_of(NodeList& out, const std::string& url, CError& status,
                                 const CFilter& filter) const
{
    out.clear();
    if (const CSiteManager* manager = site_manager())
        manager->all_nodes_of(url, out, status, filter);
}

void CPlexariumDoc::inbound_nodes_of(NodeList& out, const std::string& url,
                                     const CFilter& filter) const
{
    out.clear();
    if (const CSiteManager* manager = site_manager())
        manager->inbound_nodes_of(out, url, filter);
}

void CPlexariumDoc::local_calls_of(NodeList& out, const std::string& url, CError& status) const
{
    out.clear();
    const CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    // The graph lock is held from the lookup until the list has been copied, so an agent cannot
    // change the node in between.
    const auto lock = manager->graph().lock();
    const CGraphNode* node = manager->graph().lookup(url);
    if (node == nullptr)
    {
        // An address the graph does not hold is an error for the caller, with an empty list.
        // Having no site at all also gives an empty list but leaves status untouched.
        status.set(66, "CPlexariumDoc", "local_calls_of", url);
        return;
    }
    out = node->local_calls();
}

void CPlexariumDoc::nodes_under(NodeList& out, const std::string& prefix,
                                const CFilter& filter) const
{
    out.clear();
    const CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    NodeList all;
    manager->filtered_nodes(all, filter, false);
    // The prefix is compared letter by letter and not by folder: "/docs" also takes in
    // "/docs2/a.htm", while "/docs/" keeps to the one folder.
    for (CGraphNode* node : all)
        if (node->path().starts_with(prefix))
            out.push_back(node);
}

void CPlexariumDoc::resume_reading()
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    CError ignored;
    manager->resume_parsing_agent(ignored);
}

// Without a site a link counts as broken, while has_moved() below answers 0 in the same case.
int CPlexariumDoc::is_broken_link(const std::string& url) const
{
    const CSiteManager* manager = site_manager();
    return manager == nullptr || manager->is_broken(url) ? 1 : 0;
}

int CPlexariumDoc::has_moved(const std::string& url) const
{
    const CSiteManager* manager = site_manager();
    return manager != nullptr && manager->is_moved(url) ? 1 : 0;
}

int CPlexariumDoc::failed_tessals_of(const std::string& url, std::vector<CAssertionNode>& out) const
{
    out.clear();
    const CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return 0;
    // The failed results are copied out under the lock, so the caller can read them after the
    // graph has moved on. An address that is not in the graph gives 0, the same as a page with no
    // failures.
    const auto lock = manager->graph().lock();
    if (const CGraphNode* node = manager->graph().lookup(url))
        for (const auto& result : node->tessals())
            if (result->result == kTessalFailed)
                out.push_back(*result);
    return static_cast<int>(out.size());
}

// The node belongs to the graph and the pointer lasts no longer than it does. It must not be kept
// across clear_for_reading(), create_site_manager() or anything else that replaces the site
// manager.
CGraphNode* CPlexariumDoc::node_of(const std::string& url) const
{
    const CSiteManager* manager = site_manager();
    return manager != nullptr ? manager->graph().lookup(url) : nullptr;
}

void CPlexariumDoc::add_found_file(std::string path, std::int32_t status)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    // One leading slash is taken off and one is put back, so "docs/a.htm" and "/docs/a.htm" both
    // end as "/docs/a.htm" and name the same node.
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    CElement element;
    element.set_path("/" + path);
    element.set_link_status(status);
    CError err;
    manager->graph().node_for_element(element, err, false);
}

void CPlexariumDoc::update_tessals_from_settings()
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    CError ignored; // a folder that cannot be read leaves the rules as they are
    manager->graph().load_all_tessals(m_site.SiteAddress, ignored);
}

int CPlexariumDoc::find_external_edit(const std::string& path) const
{
    // The fetched copies go by site path; the views may name a page by its full address.
    std::string site_path = path;
    if (const CSiteManager* manager = site_manager())
        make_site_relative(manager->base_url(), site_path);
    // The list of external edits is searched with the path as it was given, the fetched copies
    // with the site path cut at its query or fragment: "docs/a.htm?x=1" is looked up as
    // "docs/a.htm".
    return std::find(m_external_edits.begin(), m_external_edits.end(), path) !=
                       m_external_edits.end() ||
                   m_fetched.count(site_path.substr(0, site_path.find_first_of("?#"))) != 0
               ? 1
               : 0;
}

// Searches a folder and those below it for a page and stops at the first one. The caller has to
// set found to 0 beforehand: a nonzero value skips the search, and the value is left alone when
// there is no page or no site.
void CPlexariumDoc::folder_has_pages(const std::string& folder, int& found, CError& status)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    // One folder level at a time under the tree's cursor; the sub-folders are searched after
    // the level is done, so the cursor is never needed twice at once.
    std::vector<std::string> folders;
    // The cursor starts on the folder's newest entry; the end of the folder (and an empty or
    // missing folder) is no failure of the search.
    CError walk;
    bool more = manager->set_current_directory(folder, walk);
    while (more && found == 0)
    {
        std::string path;
        join_path(folder, manager->current_file_name(), path);
        if (manager->current_is_directory() == 1)
            folders.push_back(path);
        else if (const CGraphNode* node = manager->graph().lookup(path))
            found = node->element.get_type() == 1 || node->element.get_type() == 19 ? 1 : 0;
        more = manager->next_file(walk);
    }
    for (const std::string& sub : folders)
    {
        if (found != 0 || !status.ok())
            break;
        folder_has_pages(sub, found, status);
    }
}

// Has to come before the first on_ftp_progress() of each file, or that file's bytes would be added
// to the previous one's and measured against its size.
void CPlexariumDoc::begin_ftp_progress(std::int64_t size)
{
    m_ftp_file_size = size;
    m_ftp_transferred = 0;
}

void CPlexariumDoc::on_ftp_progress(std::int64_t bytes)
{
    // Without a progress display the bytes are not added up either, so the running total means
    // something only while one is showing.
    if (!host().has_ftp_progress())
        return;
    m_ftp_transferred += bytes;
    // A file of no size leaves the position as it is rather than dividing by zero.
    if (m_ftp_file_size > 0)
        host().set_ftp_progress_position(
            static_cast<int>(m_ftp_transferred * 100 / m_ftp_file_size));
}

void CPlexariumDoc::set_ftp_progress(int value)
{
    if (host().has_ftp_progress())
        host().set_ftp_progress_position(value);
}

void CPlexariumDoc::quorset_entries_of(const std::string& url, CopyableStringList& out) const
{
    out.clear();
    if (const CSiteManager* manager = site_manager())
        manager->quorset_entries_of(url, out);
}

void CPlexariumDoc::add_quorset_entry(const std::string& url, const CElement& element, bool posted)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    manager->add_quorset_entry(url, element, posted);
    // The host is handed 1 for "has entries" because one has just been added. Removing an entry or
    // toggling the flag has to ask the manager, since the list may be empty then.
    host().show_quorset_entries(url, 1, manager->quorset_flag_of(url));
}

void CPlexariumDoc::remove_quorset_entry(const std::string& url, const std::string& entry)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    manager->remove_quorset_entry(url, entry);
    host().show_quorset_entries(url, manager->has_quorset_entries(url) ? 1 : 0,
                                manager->quorset_flag_of(url));
}

int CPlexariumDoc::quorset_flag_of(const std::string& url) const
{
    const CSiteManager* manager = site_manager();
    return manager != nullptr ? manager->quorset_flag_of(url) : 0;
}

void CPlexariumDoc::toggle_quorset_flag(const std::string& path)
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr || path.empty())
        return;
    manager->toggle_quorset_flag(path);
    host().show_quorset_entries(path, manager->has_quorset_entries(path) ? 1 : 0,
                                manager->quorset_flag_of(path));
}

// Marks the read as the orphan pass and queues the graph's unparsed nodes. It only fills the queue
// and starts no agents itself.
void CPlexariumDoc::start_orphan_pass()
{
    CSiteManager* manager = site_manager();
    if (manager == nullptr)
        return;
    m_read_kind = 1;
    manager->graph().queue_unparsed_nodes();
}

void CPlexariumDoc::recompute_levels()
{
    if (CSiteManager* manager = site_manager())
        manager->graph().compute_levels();
}

// ---- Closing, saving, site maps -----------------------------------------------------------

void CPlexariumDoc::close_site()
{
    m_host->stop_list_fill(); // no fill may read a graph that is about to go
    // Only one previous site is kept, so the one held until now is given up before the current
    // site takes its place.
    m_previous_site.reset(1, 1);
    m_previous_site = m_site;
    // Copying a CSiteInfo carries the settings but not the site manager, which has one owner. It
    // is therefore moved over in a step of its own, and the graph survives for swap_sites() or
    // restore_previous_site().
    m_previous_site.set_site_manager(m_site.take_site_manager());
    {
        const std::lock_guard guard(m_statistics_lock);
        m_site.reset(1, 1);
    }
    m_path_name.clear();
    m_title = load_string(672);
    m_host->set_title_from_address({});
    m_host->reset_view();
}

// Exchanges the current and the previous site, each with its graph, through a temporary copy. The
// process-wide settings are then set for the incoming site before the views are told of the
// change.
void CPlexariumDoc::swap_sites()
{
    m_host->stop_list_fill(); // no fill may read a graph that is about to go
    const std::string current_page = m_host->shown_page();
    CSiteInfo copy = m_previous_site;
    copy.set_site_manager(m_previous_site.take_site_manager());
    m_host->leave_quorset_view();
    // The server lists in use are kept outside m_site, so they are written back before the site is
    // put away. Otherwise servers learned while it was current would be missing when
    // apply_site_settings() restores it.
    m_site.servers = get_other_servers();
    for (const std::string& pattern : get_server_patterns())
        m_site.servers.push_back(pattern);
    m_previous_site = m_site;
    m_previous_site.set_site_manager(m_site.take_site_manager());
    {
        const std::lock_guard guard(m_statistics_lock);
        m_site = copy;
        m_site.set_site_manager(copy.take_site_manager());
    }
    apply_site_settings();
    if (!m_site.SiteMapPath.empty())
    {
        std::string folder;
        std::string file;
        split_url(m_site.SiteMapPath, folder, file);
        // The title is the site map's file name without its four-character extension: "annual.vpx"
        // gives "annual". A name of four characters or fewer gives an empty title.
        m_title = file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
    }
    else
        m_title = load_string(672);
    m_host->set_title_from_address(m_site.SiteAddress);
    // Each site comes back at the page it showed when the other one was brought in.
    m_host->show_page(m_other_site_page);
    m_host->update_all_views(kHintSiteChanged);
    // Kept for the next swap, and assigned last because show_page() above still needs the old
    // value. It was read at the top, before the view moved to the other site.
    m_other_site_page = current_page;
}

void CPlexariumDoc::restore_previous_site()
{
    m_host->stop_list_fill(); // no fill may read a graph that is about to go
    // Without a site manager there is no graph to go back to, so the document is emptied instead
    // of being swapped with an empty site.
    if (m_previous_site.site_manager() == nullptr)
    {
        m_previous_site.reset(1, 1);
        clear_for_reading(0, 1);
        return;
    }
    m_other_site_page.clear();
    // The swap brings the previous site back and leaves the one being given up in m_previous_site,
    // where the reset below disposes of it.
    swap_sites();
    m_previous_site.reset(1, 1);
    m_host->reset_view();
}

// Lets go of the previous site's graph but keeps its settings. After this restore_previous_site()
// finds no manager and empties the document.
void CPlexariumDoc::discard_previous_site_manager()
{
    m_previous_site.set_site_manager(nullptr);
    m_read_kind = 0;
}

// Hands the settings in m_site to the parts of the program that hold one set for the whole
// process: connections, realms, user agent, aliases and address rules. It has to run each time
// another site becomes m_site, as swap_sites() and OnOpenDocument() do, or the new site would be
// handled by the old one's rules.
void CPlexariumDoc::apply_site_settings()
{
    // Kept for going back: if the proxy loaded from the profile is refused below, m_proxy again
    // describes the one from before.
    const CProxySettings kept = m_proxy;
    init_site_info_folder();
    CError folder_err;
    select_site_folder(m_site.SiteAddress, folder_err);
    m_proxy.load();
    // Connections opened under the former settings are closed before the new proxy is set, so they
    // are not used again for this site.
    close_all_connections();
    CError err;
    if (!set_proxy({m_proxy.address, m_proxy.exceptions, m_proxy.username, m_proxy.password}, err))
        m_proxy = kept;
    set_connect_time(m_site.ConnectTime);
    set_server_description(m_site.ServerSoftware);
    // The site's own server description stands until a read of it begins: no later answer
    // (a single page checked again, a transfer) takes its place as the read's first answer.
    set_first_answer_taken();
    std::vector<CRealmCredentials> realms;
    for (const CRealm& realm : m_site.realms)
        realms.push_back({realm.realm, realm.username, realm.password});
    set_realms(realms, err);
    set_user_agent(m_site.UserAgent);
    set_user_agent_index(m_site.UserAgent);
    set_default_page_name(m_site.DefaultPageFileName);
    if (const CSiteManager* manager = site_manager())
        set_site_roots(manager->base_url(), manager->site_root());
    set_internet_site_root(m_site.InternetSiteRoot);
    set_site_servers(m_site.servers);
    // The aliases are added one by one, so the list is emptied first. Otherwise the other site's
    // aliases would stay in force beside these.
    clear_aliases();
    for (const CAlias& alias : m_site.aliases)
        add_alias(alias);
    set_domino_options(static_cast<unsigned>(m_site.TreatLotusObjectsSame));
    set_case_sensitive(m_site.CaseSensitive);
    // The SlashesImportant option is heard only for a local site; for any other site the value is
    // 1.
    set_slashes_important(m_site.IsLocalSite != 0 ? m_site.SlashesImportant : 1);
}

// Returns true when the caller may go on and replace the site, false when it has to stop. A save
// that fails or is cancelled also gives false, so the changes are not lost by carrying on.
bool CPlexariumDoc::SaveModified()
{
    // The Source View's unsaved edits are asked about first; a cancel there keeps the site.
    if (!host().prompt_source_changes())
        return false;
    if (!m_modified)
        return true;
    const std::string name = m_path_name.empty() ? m_title : m_path_name;
    switch (m_host->ask_save_changes(name))
    {
    case kDlgYes:
        // With no path name yet this passes an empty path, which makes DoSave() ask for one.
        return DoSave(m_path_name);
    case kDlgNo:
        return true;
    default:
        return false;
    }
}

bool CPlexariumDoc::save_site_map_to(const std::string& path, std::string& error)
{
    if (CSiteManager* manager = site_manager(); manager == nullptr)
    {
        error = CError().get_message();
        return false;
    }
    // The flag is up exactly while the file is being written, and OnOpenDocument() raises it in
    // the same way while reading one. It has to go down whether or not the save worked.
    m_serialising = true;
    CSiteMapError failure;
    bool marks_dropped = false;
    const bool saved = save_site_map(m_site, path, failure, &marks_dropped);
    m_serialising = false;
    if (!saved)
        error = failure.message;
    return saved;
}

// Writes the site map and returns whether it was saved. An empty path means the document's own
// path, confirmed by the user. With replace the target becomes the document's path; without it a
// copy is written and m_path_name stays.
bool CPlexariumDoc::DoSave(const std::string& path, bool replace)
{
    std::string target = path;
    if (target.empty())
    {
        target = m_path_name;
        if (target.empty() && replace)
        {
            // The suggested name is the title up to the first character that does not suit a file
            // name: "Annual Report" gives "Annual.vpx". A title that starts with such a character
            // gives no suggestion.
            target = m_title.substr(0, m_title.find_first_of(" #%;/\\"));
            if (!target.empty())
                target += ".vpx";
        }
        if (!m_host->ask_save_path(target))
        {
            // The title is set again on every way out, also after a cancel, so it shows the site
            // address whatever happened in between.
            m_host->set_title_from_address(m_site.SiteAddress);
            return false;
        }
    }
    // A managed site's map may not be saved onto its own server; the user is asked again for
    // as long as the place lies there.
    while (m_site.ManagedSite != 0 && is_on_server_share(target))
    {
        m_host->show_error(932, format_string(932, {"Vorda Plexarium"}));
        // The refused place is cleared so that it is not offered again in the next dialog.
        target.clear();
        if (!m_host->ask_save_path(target))
        {
            m_host->set_title_from_address(m_site.SiteAddress);
            return false;
        }
    }
    bool saved = false;
    {
        CBusyCursor busy(*m_host);
        std::string error;
        saved = save_site_map_to(target, error);
        // The writer replaces the file only once the new one is whole: a failed save leaves
        // the old site map as it was, so nothing is deleted here.
        if (!saved)
            m_host->show_error(9001, format_string(9001, {target, error}));
    }
    if (saved)
    {
        if (replace)
            m_path_name = target;
        m_modified = false;
    }
    m_host->set_title_from_address(m_site.SiteAddress);
    return saved;
}

bool CPlexariumDoc::is_on_server_share(const std::string& path, const std::string* share) const
{
    // No drive letters stand for network names here: the path is compared as it is.
    std::string folder = share != nullptr ? *share : m_site.ManagedSiteRoot;
    std::string text = path;
    to_forward_slashes(folder);
    to_forward_slashes(text);
    // Every text starts with the empty one, so without this test a site that has no server root
    // would have all its save places refused.
    if (folder.empty())
        return false;
    return starts_with_no_case(text, folder);
}

std::string CPlexariumDoc::last_root_of(const char* entry) const
{
    const std::string address = app_profile().get_string("Settings", entry, "");
    if (address.empty())
        return {};
    // The settings are loaded into a site of its own, so asking for the root of another site
    // leaves the open one untouched.
    CSiteInfo site;
    site.load_from_profile(address, 0, 0);
    return site.SiteRoot;
}

std::string CPlexariumDoc::last_baseline_root() const
{
    return last_root_of("LastBaseline");
}

std::string CPlexariumDoc::last_comparison_root() const
{
    return last_root_of("LastComparison");
}

// The path serves both as the suggestion and as the answer. Only its file name is offered:
// "docs/guide.html" gives "guide.html" with the pattern "*.html", and a name without a dot gets
// "*.htm". A cancel leaves the path empty.
bool CPlexariumDoc::ask_file_name(std::string& path)
{
    std::string name = path;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    std::string filter;
    std::string default_extension;
    if (dot == std::string::npos)
    {
        default_extension = "*.htm";
        filter = load_string(698);
    }
    else
    {
        const std::string extension = name.substr(dot);
        default_extension = "*" + extension;
        filter = load_string(696) + extension + ")|*" + extension + load_string(697);
    }
    if (!m_host->ask_open_path(name, default_extension, filter))
    {
        path.clear();
        return false;
    }
    path = name;
    return true;
}

std::string CPlexariumDoc::save_recovery_file()
{
    if (no_site() || !m_modified)
        return {};
    const std::string folder = user_data_folder();
    if (folder.empty())
        return {};
    const std::string recovery = folder + "/recovery";
    // Mode 0700 opens the folder to its owner alone, since the site map holds what was read from
    // the user's site.
    if (!ensure_folder_path(recovery, 0700))
        return {};
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The time and the process id together keep two running programs, or two saves at different
    // seconds, from writing to the same file.
    std::string path = recovery + "/site-" + stamp + "-" + std::to_string(::getpid()) + ".vpx";
    std::string error;
    if (!save_site_map_to(path, error))
        return {};
    // With the mark cleared, another call writes nothing until the document changes again. The
    // document's own path name is not touched, so later saves do not go to the recovery file.
    m_modified = false;
    return path;
}

// Reads a site map into a separate site first and takes it over only when it is whole. A failed
// load leaves the open site alone, while an incompatible file empties the document and sets
// m_incompatible_file.
DocumentLoad CPlexariumDoc::OnOpenDocument(const std::string& path)
{
    CBusyCursor busy(*m_host);
    m_incompatible_file = false;
    CSiteInfo loaded;
    CSiteMapError error;
    m_serialising = true;
    const SiteMapLoad result = load_site_map(path, loaded, error);
    m_serialising = false;
    if (result == SiteMapLoad::Incompatible)
    {
        m_incompatible_file = true;
        clear_for_reading(0, 1);
        m_host->show_error(831, format_string(831, {kProductName}));
        return DocumentLoad::Incompatible;
    }
    if (result == SiteMapLoad::Failed || loaded.site_manager() == nullptr)
    {
        // The file was read into a site of its own: the open one is untouched.
        m_host->show_error(9002, format_string(9002, {path, error.message}));
        return DocumentLoad::Failed;
    }
    clear_for_reading(0, 1);
    {
        const std::lock_guard guard(m_statistics_lock);
        m_site = loaded;
        // The assignment above brings the settings and totals, and this step the site manager with
        // its graph. Both are done under the statistics lock, so no count falls between them.
        m_site.set_site_manager(loaded.take_site_manager());
    }
    apply_site_settings();
    // Files of version 4 and older kept no reliable totals.
    if (get_file_version() <= 4)
        refresh_statistics();
    // Set only now because clear_for_reading() above empties the path name.
    m_path_name = path;
    m_modified = false;
    m_quorset_store_warned = false;
    return DocumentLoad::Loaded;
}

// ---- Reports ------------------------------------------------------------------------------

int CPlexariumDoc::edit_report_options()
{
    // The dialog works on a copy, so a cancel leaves the site's options as they were.
    CReportOptions options = m_site.HtmlReports;
    bool always_use = false;
    if (!m_host->edit_report_options(options, is_local_site(), always_use))
        return 0;
    // Confirming the dialog turns the reports on, whatever the option was before. The profile is
    // written only if the user wants these options from now on.
    options.do_report = 1;
    m_site.HtmlReports = options;
    if (always_use)
    {
        CError err;
        save_report_options(m_site.section(), options, err);
    }
    return 1;
}

// With from_command at 1 the user edits the options first and may cancel. With 0 no options are
// asked, and a read that was stopped early needs consent before reports are made from it.
void CPlexariumDoc::generate_html_reports(int from_command)
{
    if (from_command == 1 && edit_report_options() == 0)
        return;
    const CReportOptions& options = m_site.HtmlReports;
    if (options.do_report == 0 || options.path.empty() || no_site())
        return;
    if (m_site.ReadStopped != 0 && from_command == 0)
    {
        const int answer = m_host->ask_with_check(4, load_string(985), "Settings",
                                                  "StopGenerateReportAfterStopWarning");
        CProfile& profile = app_profile();
        // Read after the question, so it tells whether the user has just chosen not to be asked
        // again. If so, the Yes or No is stored as GenerateReportAfterStop.
        const bool remembered =
            profile.get_int("Settings", "StopGenerateReportAfterStopWarning", 0) == 1;
        if (answer == kDlgNotShown)
        {
            // The question was switched off earlier, so the stored answer decides. With nothing
            // stored the value is 0 and no report is made.
            if (profile.get_int("Settings", "GenerateReportAfterStop", 0) == 0)
                return;
        }
        else if (answer == kDlgNo)
        {
            if (remembered)
                profile.write_int("Settings", "GenerateReportAfterStop", 0);
            return;
        }
        else if (remembered)
            profile.write_int("Settings", "GenerateReportAfterStop", 1);
    }
    m_host->start_throbber();
    // Page errors are gathered apart from status because only they end in a message here and keep
    // the reports from being marked available.
    CError page_error;
    {
        CBusyCursor busy(*m_host);
        CError status;
        generate_site_report(m_site, m_host->report_host(), this, status, report_template_folder(),
                             &page_error);
    }
    m_host->stop_throbber();
    // A page that could not be written is the user's to know, with the file and the reason;
    // the reports that were there stay as available as they were. A missing template was told
    // by the report itself and leaves the pages that were written.
    if (page_error.failed())
    {
        m_host->show_error(page_error.get_code(), page_error.get_message());
        return;
    }
    m_reports_available = 1;
}

void CPlexariumDoc::show_html_reports()
{
    // Opens the report already in the output folder and generates nothing. Without reports turned
    // on and a folder set there is nothing to open.
    const CReportOptions& options = m_site.HtmlReports;
    if (options.do_report != 1 || options.path.empty())
        return;
    CReportSite report_site;
    report_site.address = m_site.SiteAddress;
    CHtmlReport report(m_host->report_host(), report_template_folder(), report_site);
    report.set_output_folder(options.path);
    report.open_report();
}
