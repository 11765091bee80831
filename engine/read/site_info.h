// site_info.h: everything the user chose for one site and what its last reading produced
// (CSiteInfo), the small records it is made of (realms, FTP access, report options), the
// program's proxy settings, the small value records other modules share, and the layout of a
// site's settings in the settings store.
#pragma once

#include "core/error.h"
#include "core/site_values.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class CSiteManager;

// Settings-store layout. Every section lies below the program's key
// "Software\Vorda\Vorda Plexarium" (app_profile()). A site's address, and a realm name below it,
// come from outside and are always single key segments (settings_key_segment), so a "\" in them
// never opens a subkey. Threads: everything here runs on the user-interface thread; the reading
// threads only see the copies the site manager takes when a read is prepared.

/// The level limit that stands for the whole site.
constexpr std::int32_t kStopAfterWholeSite = 500000;
/// The number of statistics counters a site keeps.
constexpr std::size_t kSiteStatisticsCount = 15;
/// The positions of the counters in CSiteInfo::statistics (and the site-map file).
namespace site_statistic
{
constexpr std::size_t kMailtoLinks = 0;
constexpr std::size_t kExternalLinks = 1;
constexpr std::size_t kInternalPages = 2;
constexpr std::size_t kInternalFiles = 3;
constexpr std::size_t kBrokenLinks = 4;
constexpr std::size_t kJPEGImages = 5;
constexpr std::size_t kGIFImages = 6;
constexpr std::size_t kFormPages = 7;       // content flag 0x01
constexpr std::size_t kFramePages = 8;      // 0x02
constexpr std::size_t kJavaScriptPages = 9; // 0x08
constexpr std::size_t kAppletPages = 10;    // 0x20
constexpr std::size_t kVBScriptPages = 11;  // 0x04
constexpr std::size_t kActiveXPages = 12;   // 0x10
constexpr std::size_t kActiveContentPages = 13;
constexpr std::size_t kFailedTessals = 14;
} // namespace site_statistic
/// The slow-page threshold, in seconds, of a new site.
constexpr int kDefaultSlowThreshold = 20;
/// Files here differ by case, so a new site is case-sensitive.
constexpr int kDefaultCaseSensitive = 1;

/// The section of a site's values: "Sites\" + the address as one key segment. The address is
/// used as given (callers pass it with forward slashes); an empty address gives "Sites\" with
/// nothing behind it, which no save writes to.
std::string site_section(std::string_view address);

/// Credentials for one authentication realm of the site's servers.
struct CRealm
{
    std::string realm;
    std::string username;
    std::string password; // in clear in memory only; scrambled wherever it is stored

    /// The realm record of the site-map file; the password is scrambled with the current key,
    /// and read with the older key from files of version 4 and below.
    void Serialize(CArchive& ar);
};

/// FTP access to the site's server. server is "ftp://" + host + starting path, as the FTP
/// information dialog stores it.
struct CFtpInfo
{
    std::string server;
    std::string username;
    std::string password; // in clear in memory only; scrambled wherever it is stored

    void clear();
    /// Writes "FtpServer", "FtpUsername" and the scrambled "FtpPassword" (binary, as many bytes as
    /// the password) in the section. False, with err saying which key, when a write failed.
    bool save(std::string_view section, CError& err) const;
    /// Reads the three values; a missing password, or one over 255 bytes, reads as empty.
    void load(std::string_view section);
    /// The FTP record of the site-map file. Writing scrambles a copy of the password.
    void Serialize(CArchive& ar);
};

/// The site's HTML report options (section "Sites\<address>\HtmlReports"); not part of the
/// site-map file.
struct CReportOptions
{
    int do_report = 0;               // "DoReport": generate the reports after reading
    int broken_links = 1;            // "BrokenLinks"
    int pages_with_broken_links = 1; // "PagesWithBrokenLinks"
    int slow_pages = 1;              // "SlowPages"
    int permanently_moved_pages = 1; // "PermanentlyMovedPages"
    int orphans = 1;                 // "Orphans"
    int viruses = 1;                 // "Viruses"
    int properties = 0;              // "Properties"
    int tessals = 1;                 // "Tessals"
    std::string path;                // "Path": the report folder

    /// The values of a new record.
    void reset() { *this = CReportOptions(); }
};

/// Reads the options from section + "\HtmlReports"; a missing value gives its default ("DoReport"
/// included, whose default there is 1).
void load_report_options(std::string_view section, CReportOptions& options);
bool save_report_options(std::string_view section, const CReportOptions& options, CError& err);

/// The program's proxy settings (section "Http"); one per document.
struct CProxySettings
{
    std::string address;    // "ProxyAddress"
    std::string exceptions; // "Exceptions"
    std::string username;   // "ProxyUsername"
    std::string password;   // "ProxyPassword", scrambled in the store

    bool save(CError& err) const;
    void load();
};

// ---- Small value records shared by other modules -------------------------------------------

/// One file of a global find result.
struct CFileEntry
{
    int replaced = 0;       // 1 once the file was rewritten (a second replace passes it over)
    std::string path;       // site-relative path or URL
    std::int64_t count = 0; // matches found in it
    int visited = 0;        // 1 once the file was opened from the result list
};

/// The file tree's undo record.
struct CTreeItemInfo
{
    std::vector<std::string> paths;
    std::string second_path;
    int kind = -1;
    int leave_stub = 0;
    int fix_links = 0;
};

/// One line of a folder listing.
struct CRemoteEntry
{
    std::string name;
    int folder = 0; // 1 for a folder
    int link = 0;   // 1 for an entry the server listed without attributes (its kind was probed)
};

/// A text with a flag or number, e.g. a local copy's path with its last-write time.
struct CNamedFlag
{
    std::string name;
    std::int64_t value = 0;
};

/// A text with a number, e.g. a link text and how many links were left unchanged.
struct CNamedValue
{
    std::string name;
    std::int64_t value = 0;
};

/// A text with a position; -1 means unset.
struct CNamedIndex
{
    std::string text;
    std::int64_t position = -1;

    CNamedIndex() = default;
    explicit CNamedIndex(const CNamedValue& value) : text(value.name), position(value.value) {}
    void reset()
    {
        text.clear();
        position = -1;
    }
};

// ---- Own servers ------------------------------------------------------------------------

/// Whether url lies on one of the site's own servers: the server of site_root, or one of servers
/// (plain entries, or patterns with "*" and "?", "http://" assumed when an entry has no scheme).
/// Scheme, host and port must all match (case-blind, default ports ignored); user information
/// in url ("http://site@elsewhere/") counts as a different server. Realm credentials go only to
/// such URLs.
bool is_site_own_server(std::string_view url, std::string_view site_root,
                        const std::vector<std::string>& servers);

// ---- The site's settings -------------------------------------------------------------------

/// Everything the user chose for one site, what its last reading produced, and the site manager
/// that reads it. Field names are the names of the stored values.
///
/// Ownership: the site manager is owned and deleted by reset(), by set_site_manager() and with
/// this object. Copying copies the settings only: the site manager moves from one CSiteInfo to
/// another only through take_site_manager()/set_site_manager(), so no two own it.
class CSiteInfo
{
public:
    /// Every field at its default (reset(1, 1)).
    CSiteInfo();
    ~CSiteInfo();
    /// The settings of other; this object's own site manager (none for a copy) stays.
    CSiteInfo(const CSiteInfo& other);
    CSiteInfo& operator=(const CSiteInfo& other);

    /// Deletes the site manager; with clear_site the site's fields go back to their defaults,
    /// with reset_checks the eight checks and SlowThreshold; always the reading's values
    /// (statistics, times, ServerSoftware, ConnectTime, SiteMapPath, ReadStopped,
    /// ReportsGenerated).
    void reset(int clear_site, int reset_checks);

    /// With with_globals, reads UserAgent, TreatLotusObjectsSame and the checks. Unless keep_site
    /// is set or address is empty, makes address the site (slashes turned forward) and reads its
    /// section: a site saved before gets its stored values, a new one the defaults derived from
    /// the address.
    void load_from_profile(std::string_view address, int keep_site, int with_globals);
    /// Writes the site's section (and with with_globals the program-wide values) as one batch.
    /// False, with err naming the key, when anything could not be written; then nothing of it is
    /// stored. An empty SiteAddress cannot be saved.
    bool save_to_profile(int with_globals, CError& err);
    /// The eight values of section "Defects" and "SlowThreshold" of section "Http".
    void load_checks();
    bool save_checks(CError& err);

    /// 1 when FtpInfo has a server and a user name. With ask, while either is missing, asks the
    /// question of string `message` (234 when 0) and on Yes shows the FTP information dialog;
    /// 0 when the user declines or cancels. err reports a failed store write of the dialog's
    /// values.
    int has_ftp_settings(int ask, int message, CError& err);
    /// Shows the FTP information dialog on FtpInfo; on OK saves it in the site's section and
    /// returns 1 (err then says whether the save worked), otherwise 0 with FtpInfo unchanged.
    int edit_ftp_settings(CError& err);

    /// Whether url lies on the site's own servers: the server of SiteRoot (SiteAddress when that
    /// is empty), of InternetSiteRoot, or one of servers. See is_site_own_server.
    bool is_own_server(std::string_view url) const;
    /// The realm entry whose name is realm (exact), or null.
    const CRealm* find_realm(std::string_view realm) const;

    /// The section of this site: site_section(SiteAddress).
    std::string section() const { return site_section(SiteAddress); }

    /// The site-settings record of the site-map file, the site manager's record inside it.
    /// Writes version 6; reads the process-wide file version (1 and 4 through their own readers).
    /// Both directions first set SiteMapPath to the archive's file.
    void Serialize(CArchive& ar);
    void read_version1(CArchive& ar);
    void read_version4(CArchive& ar);

    CSiteManager* site_manager() const { return m_site_manager.get(); }
    /// Takes over manager, deleting the one held before.
    void set_site_manager(std::unique_ptr<CSiteManager> manager);
    /// Hands the site manager over to the caller; this object then has none.
    std::unique_ptr<CSiteManager> take_site_manager();

    // The problem checks: 0 or 1 each.
    int CheckExternal = 1;
    int CheckLinks = 1;
    int CheckOrphans = 1;
    int CheckViruses = 1;
    int CheckMoved = 1;
    int CheckPagesWithBroken = 1;
    int CheckSlow = 1;
    int CheckAssertions = 1;
    int SlowThreshold = kDefaultSlowThreshold; // seconds above which a page is slow
    int UserAgent = 0;                         // the user-agent choice of the HTTP access
    /// The counters of the document's statistics, guarded by the document's lock.
    std::array<std::int64_t, kSiteStatisticsCount> statistics{};
    int ReadStopped = 0;                          // 1 once the user stopped this reading
    std::int32_t StopAfter = kStopAfterWholeSite; // deepest link level to read
    int ReadEntireSite = 1;                       // 1 when StopAfter is kStopAfterWholeSite
    int IsLocalSite = 1;                          // 0 for an HTTP site
    std::string StartPage;                        // as the site manager resolved it
    std::string SiteAddress;                      // a URL or a local path, "/" separators
    int CaseSensitive = kDefaultCaseSensitive;
    int SlashesImportant = 0;
    int TreatLotusObjectsSame = 0; // Domino option bits
    int ManagedSite = 0;
    std::string DefaultPageFileName;
    std::string SiteRoot;         // pages under it are internal
    std::string InternetSiteRoot; // where a local folder site is published
    std::string SiteMapPath;      // the site-map file last read or written
    std::string ManagedServerAddress;
    std::string ManagedSiteRoot;
    std::string ManagedSiteName;
    std::vector<std::string> net_data_mappings;
    std::vector<std::string> net_data_macropaths;
    std::vector<std::string> exclude_paths;
    std::vector<std::string> servers; // other servers, plain or with "*" wildcards
    std::vector<CAlias> aliases;
    std::vector<CRealm> realms;
    CFtpInfo FtpInfo;
    CReportOptions HtmlReports;
    std::int64_t ReadStart = 0; // seconds since 1970; 0 while unset
    std::int64_t ReadEnd = 0;
    std::int64_t ConnectTime = 0; // milliseconds the first connection took
    std::string ServerSoftware;   // the "Server" header; "Unknown" until read
    int ReportsGenerated = 0;     // never stored

private:
    void copy_settings(const CSiteInfo& other);
    /// The object reference to the site manager and its record; a loaded one replaces ours.
    void serialize_site_manager(CArchive& ar);
    void read_older_start(CArchive& ar, bool version4);
    /// After a version-1 or 4 load: the FTP access the site manager carried.
    void take_ftp_from_site_manager(bool unscramble);

    std::unique_ptr<CSiteManager> m_site_manager;
};

/// Site lists kept under their own keys below a site's section.
enum class SiteListKind
{
    NetDataMappings = 0,   // "net_data_mappings"
    NetDataMacroPaths = 1, // "net_data_macropaths"
    ExcludePaths = 2,      // "exclude_paths"
    Servers = 4,           // "servers"
};

/// Reads the list: "number" entries "0", "1", ..., skipping empty ones; list is emptied first.
void load_site_list(std::string_view section, SiteListKind kind, std::vector<std::string>& list);
/// Replaces the list's key with "number" and the entries in order.
bool save_site_list(std::string_view section, SiteListKind kind,
                    const std::vector<std::string>& list, CError& err);
/// The aliases from the key "aliases": one value per alias, name = alias, data = target.
void load_site_aliases(std::string_view section, std::vector<CAlias>& aliases);
bool save_site_aliases(std::string_view section, const std::vector<CAlias>& aliases, CError& err);
/// The realms from the subkeys of "realms", passwords unscrambled with the current key.
void load_site_realms(std::string_view section, std::vector<CRealm>& realms);
bool save_site_realms(std::string_view section, const std::vector<CRealm>& realms, CError& err);
