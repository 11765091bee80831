// site_info.cpp: the site's settings, their records and their place in the settings store.
#include "engine/read/site_info.h"

#include "core/url.h"
#include "engine/host/dialog_services.h"
#include "engine/read/site_manager.h"
#include "engine/storage/scrambler.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"
#include "platform/text_fields.h"

#include <algorithm>
#include <utility>

namespace
{

// String table ids for load_string. The FTP question is the default one, used when a caller of
// has_ftp_settings passes 0 as its message.
constexpr int kServerSoftwareUnknown = 6232;
constexpr int kAskForFtpSettings = 234;
// A stored password longer than this cannot be read back and reads as empty.
constexpr std::size_t kMaxStoredPassword = 255;

// The literal covers a string table without this entry, so ServerSoftware is not left blank after
// a reset.
std::string unknown_server_software()
{
    std::string text = load_string(kServerSoftwareUnknown);
    return text.empty() ? std::string("Unknown") : text;
}

// An empty second part adds no separator: "Sites\x" joined with "" stays "Sites\x". The save
// functions rely on this when they report a failure of the whole section with an empty entry name.
std::string join_key(std::string_view a, std::string_view b)
{
    std::string path(a);
    if (!b.empty())
    {
        path += '\\';
        path += b;
    }
    return path;
}

// The full store path of a section, for the operations the profile has no call for.
std::string store_path(std::string_view section)
{
    // Sections are relative to the profile's root key, while the settings store wants the whole
    // path. Without a root key the result is empty, which delete_section_key treats as a failure
    // and does not hand to the store.
    const std::string& root = app_profile().root_key();
    return root.empty() ? std::string() : join_key(root, section);
}

// Collects the outcome of a run of writes: the first failure names its key in err.
class CWriteLog
{
public:
    // Both the error and the method name are held by reference or view, so they must outlive the
    // log. The callers pass string literals and their own err parameter.
    CWriteLog(CError& err, std::string_view method) : m_err(err), m_method(method) {}

    // The write has already been tried when this runs, since its result is the argument. A failure
    // therefore does not stop later writes; it only settles which key err names, and ok() stays
    // false from then on.
    void check(bool written, std::string_view section, std::string_view entry)
    {
        if (written || !m_ok)
            return;
        m_ok = false;
        m_err.set(CError::kWriteError, "CSiteInfo", m_method, join_key(section, entry));
    }
    void write_int(std::string_view section, std::string_view entry, std::int32_t value)
    {
        check(app_profile().write_int(section, entry, value), section, entry);
    }
    void write_string(std::string_view section, std::string_view entry, std::string_view value)
    {
        check(app_profile().write_string(section, entry, value), section, entry);
    }
    /// The outcome of a call that names its own failure in err.
    void add(bool ok)
    {
        // Sets no error itself, because the called function has filled err. Clearing m_ok also
        // keeps a later failing check from overwriting that first message.
        if (!ok)
            m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    CError& m_err;
    std::string_view m_method;
    bool m_ok = true;
};

// The stored form of the password's value, or empty.
std::string read_password(const CSettingsKey& key, std::string_view entry)
{
    const std::string stored = key.get_binary(entry);
    // The length test is on the scrambled bytes, before they are unscrambled: 255 bytes are still
    // read, 256 give an empty password.
    if (stored.size() > kMaxStoredPassword)
        return {};
    return unscramble_password(current_scrambler_key(), stored);
}

// Loading and saving both take the key name from here, so the two cannot drift apart. Changing a
// name would orphan the lists already stored under the old one.
std::string_view list_key_name(SiteListKind kind)
{
    switch (kind)
    {
    case SiteListKind::NetDataMappings:
        return "net_data_mappings";
    case SiteListKind::NetDataMacroPaths:
        return "net_data_macropaths";
    case SiteListKind::ExcludePaths:
        return "exclude_paths";
    case SiteListKind::Servers:
        return "servers";
    }
    // Reached only by a value outside the enumeration; it gives the function a result on every
    // path.
    return "servers";
}

// Replaces a key below a section: the old key with its subtree goes first.
bool delete_section_key(std::string_view section, std::string_view name)
{
    // An empty path means that no root key is set; the delete is then reported as failed, and the
    // save that asked for it fails too.
    const std::string path = store_path(join_key(section, name));
    return !path.empty() && settings_store().delete_key(path);
}

// These are the characters a URL scheme may hold after its first letter. Ranges are compared
// directly, so the result does not depend on the locale.
bool is_scheme_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// "scheme://host[:port]/" of an address in lower case, a default port and trailing dots of the
// host dropped; empty when the address names no server, or names one with user information,
// which hides where it really goes.
std::string server_root_of(std::string_view url)
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return {};
    if (!std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char))
        return {};
    std::string scheme(url.substr(0, colon));
    lower_ascii(scheme);
    const std::size_t start = colon + 3;
    std::size_t end = url.find_first_of("/\\?#", start);
    if (end == std::string_view::npos)
        end = url.size();
    std::string authority(url.substr(start, end - start));
    if (authority.empty() || authority.find('@') != std::string::npos)
        return {};
    lower_ascii(authority);

    std::string host = authority;
    std::string port;
    const std::size_t bracket = authority.rfind(']');
    const std::size_t port_colon = authority.rfind(':');
    // A colon inside brackets belongs to an IPv6 address, not to a port. "[::1]" has its last
    // colon before the bracket and stays whole; "[::1]:8080" has it after the bracket and gives
    // the port 8080.
    if (port_colon != std::string::npos && (bracket == std::string::npos || port_colon > bracket))
    {
        host = authority.substr(0, port_colon);
        port = authority.substr(port_colon + 1);
    }
    // Done after the port is cut off, since the dot stands before the colon in "h.:80". A host
    // made only of dots ends up empty and is refused below.
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return {};
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443") ||
        (scheme == "ftp" && port == "21"))
        port.clear();

    std::string root = scheme + "://" + host;
    if (!port.empty())
        root += ":" + port;
    root += '/';
    return root;
}

// A server entry of the site as set_site_servers reads it: "http://" assumed.
std::string server_entry_url(std::string_view entry)
{
    if (entry.find("://") != std::string_view::npos)
        return std::string(entry);
    return "http://" + std::string(entry);
}

bool matches_server_pattern(const std::string& root, std::string_view entry)
{
    std::string pattern = server_entry_url(entry);
    lower_ascii(pattern);
    const std::size_t start = pattern.find("://") + 3;
    std::size_t end = pattern.find_first_of("/\\?#", start);
    if (end == std::string::npos)
        end = pattern.size();
    pattern.resize(end);
    pattern += '/';
    return wildcard_match(root, pattern);
}

} // namespace

// Everything stored for one site lies in this section or in keys below it. The address passes
// through settings_key_segment before it becomes part of the path, so code that needs the section
// should call this and not join the address itself.
std::string site_section(std::string_view address)
{
    return "Sites\\" + settings_key_segment(address);
}

// ---- CFtpInfo, CReportOptions, CProxySettings ----------------------------------------------

void CFtpInfo::clear()
{
    server.clear();
    username.clear();
    password.clear();
}

// All three values are tried even when one fails, and err names the first that did. Nothing is
// batched here; save_to_profile calls this inside its own batch.
bool CFtpInfo::save(std::string_view section, CError& err) const
{
    CWriteLog log(err, "save");
    log.write_string(section, "FtpServer", server);
    log.write_string(section, "FtpUsername", username);
    // The password is scrambled with current_scrambler_key(), and read_password passes the same
    // function's key to undo it. It is stored as binary, so it has to be read with get_binary, not
    // as a string.
    log.check(app_profile().write_binary(section, "FtpPassword",
                                         scramble_password(current_scrambler_key(), password)),
              section, "FtpPassword");
    return log.ok();
}

void CFtpInfo::load(std::string_view section)
{
    const CSettingsKey key = app_profile().section_key(section);
    server = key.get_string("FtpServer");
    username = key.get_string("FtpUsername");
    password = read_password(key, "FtpPassword");
}

// Missing values fall back to every report switched on except Properties, which defaults to 0. The
// entry names must stay the same as those in save_report_options, or a saved choice would read
// back as its default.
void load_report_options(std::string_view section, CReportOptions& options)
{
    const CSettingsKey key = app_profile().section_key(join_key(section, "HtmlReports"));
    options.do_report = key.get_int("DoReport", 1);
    options.broken_links = key.get_int("BrokenLinks", 1);
    options.pages_with_broken_links = key.get_int("PagesWithBrokenLinks", 1);
    options.slow_pages = key.get_int("SlowPages", 1);
    options.permanently_moved_pages = key.get_int("PermanentlyMovedPages", 1);
    options.orphans = key.get_int("Orphans", 1);
    options.viruses = key.get_int("Viruses", 1);
    options.properties = key.get_int("Properties", 0);
    options.tessals = key.get_int("Tessals", 1);
    options.path = key.get_string("Path");
}

bool save_report_options(std::string_view section, const CReportOptions& options, CError& err)
{
    const std::string s = join_key(section, "HtmlReports");
    CWriteLog log(err, "save_report_options");
    log.write_int(s, "DoReport", options.do_report);
    log.write_int(s, "BrokenLinks", options.broken_links);
    log.write_int(s, "PagesWithBrokenLinks", options.pages_with_broken_links);
    log.write_int(s, "SlowPages", options.slow_pages);
    log.write_int(s, "PermanentlyMovedPages", options.permanently_moved_pages);
    log.write_int(s, "Orphans", options.orphans);
    log.write_int(s, "Viruses", options.viruses);
    log.write_int(s, "Properties", options.properties);
    log.write_int(s, "Tessals", options.tessals);
    log.write_string(s, "Path", options.path);
    return log.ok();
}

// The proxy settings belong to the whole program, not to one site, and share the "Http" section
// with UserAgent and SlowThreshold.
bool CProxySettings::save(CError& err) const
{
    CSettingsBatch batch = settings_store().begin_batch();
    CWriteLog log(err, "save");
    log.write_string("Http", "ProxyAddress", address);
    log.write_string("Http", "Exceptions", exceptions);
    log.write_string("Http", "ProxyUsername", username);
    log.check(app_profile().write_binary("Http", "ProxyPassword",
                                         scramble_password(current_scrambler_key(), password)),
              "Http", "ProxyPassword");
    // A failed commit concerns no single value, so it is reported under the first entry of the
    // group.
    log.check(batch.commit(), "Http", "ProxyAddress");
    return log.ok();
}

void CProxySettings::load()
{
    const CSettingsKey key = app_profile().section_key("Http");
    address = key.get_string("ProxyAddress");
    exceptions = key.get_string("Exceptions");
    username = key.get_string("ProxyUsername");
    password = read_password(key, "ProxyPassword");
}

// ---- Lists, aliases and realms --------------------------------------------------------------

void load_site_list(std::string_view section, SiteListKind kind, std::vector<std::string>& list)
{
    // Cleared before anything is read, so a missing key or a bad count leaves an empty list and
    // not the previous site's entries.
    list.clear();
    const CSettingsKey key = app_profile().section_key(join_key(section, list_key_name(kind)));
    const std::int32_t number = leading_decimal(key.get_string("number"));
    // Must come before the conversion to size_t below, where a negative count would turn into a
    // huge one.
    if (number <= 0)
        return;
    // A damaged count cannot make the loop run past what the key holds.
    const std::size_t held = key.values().size();
    // The values held include "number" itself, so a sound list of 3 entries has 4 values and is
    // read whole, while a damaged count of 1000000 stops at 4.
    const std::size_t count = std::min(static_cast<std::size_t>(number), held);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Entries that are missing or empty are left out, so the list can be shorter than its
        // count: "a", "", "b" saved as 3 entries load as "a" and "b".
        std::string entry = key.get_string(std::to_string(i));
        if (!entry.empty())
            list.push_back(std::move(entry));
    }
}

bool save_site_list(std::string_view section, SiteListKind kind,
                    const std::vector<std::string>& list, CError& err)
{
    const std::string_view name = list_key_name(kind);
    const std::string s = join_key(section, name);
    CWriteLog log(err, "save_site_list");
    // The old key goes first so that a list shrinking from 5 entries to 2 does not leave the
    // values "2" to "4" behind. Those would also raise the number of held values that
    // load_site_list uses as its bound.
    log.check(delete_section_key(section, name), s, "");
    log.write_string(s, "number", std::to_string(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        log.write_string(s, std::to_string(i), list[i]);
    return log.ok();
}

void load_site_aliases(std::string_view section, std::vector<CAlias>& aliases)
{
    aliases.clear();
    const CSettingsKey key = app_profile().section_key(join_key(section, "aliases"));
    // There is no count here: each string value is one alias, its name being the alias and its
    // data the target. Values of other types are skipped.
    for (const CSettingsValueInfo& value : key.values())
    {
        if (value.type != SettingsType::String)
            continue;
        aliases.push_back(CAlias{value.name, key.get_string(value.name)});
    }
}

bool save_site_aliases(std::string_view section, const std::vector<CAlias>& aliases, CError& err)
{
    const std::string s = join_key(section, "aliases");
    CWriteLog log(err, "save_site_aliases");
    // Needed for correctness, not only tidiness: loading takes every string value in the key, so
    // an alias removed from the list would come back if its old value stayed.
    log.check(delete_section_key(section, "aliases"), s, "");
    // With no aliases the loop below writes nothing, so the key is created explicitly to put back
    // the one just deleted.
    log.check(app_profile().section_key(s).create(), s, "");
    for (const CAlias& alias : aliases)
        log.write_string(s, alias.alias, alias.target);
    return log.ok();
}

void load_site_realms(std::string_view section, std::vector<CRealm>& realms)
{
    realms.clear();
    const CSettingsKey key = app_profile().section_key(join_key(section, "realms"));
    // Each realm is a subkey. The stored form of its name opens the subkey, and only the decoded
    // text goes into the record, which find_realm later compares.
    for (const std::string& name : key.subkeys())
    {
        const CSettingsKey realm_key = key.subkey(name);
        CRealm realm;
        realm.realm = settings_key_segment_text(name);
        realm.username = realm_key.get_string("Username");
        realm.password = read_password(realm_key, "Password");
        realms.push_back(std::move(realm));
    }
}

bool save_site_realms(std::string_view section, const std::vector<CRealm>& realms, CError& err)
{
    const std::string s = join_key(section, "realms");
    CWriteLog log(err, "save_site_realms");
    // Loading takes every subkey as a realm, so a removed realm and its password would return if
    // the old subtree were not deleted.
    log.check(delete_section_key(section, "realms"), s, "");
    const std::string key = current_scrambler_key();
    for (const CRealm& realm : realms)
    {
        // An unnamed realm would land in the "realms" key itself.
        if (realm.realm.empty())
            continue;
        const std::string r = join_key(s, settings_key_segment(realm.realm));
        log.write_string(r, "Username", realm.username);
        log.check(app_profile().write_binary(r, "Password", scramble_password(key, realm.password)),
                  r, "Password");
    }
    return log.ok();
}

// ---- Own servers ------------------------------------------------------------------------

bool is_site_own_server(std::string_view url, std::string_view site_root,
                        const std::vector<std::string>& servers)
{
    const std::string root = server_root_of(url);
    // An address without a readable server, such as a relative link or a local path, is never an
    // own server. Returning here also keeps two unreadable addresses from comparing equal through
    // their empty roots.
    if (root.empty())
        return false;
    if (!site_root.empty() && root == server_root_of(site_root))
        return true;
    for (const std::string& entry : servers)
    {
        if (entry.empty())
            continue;
        if (entry.find_first_of("*?") != std::string::npos)
        {
            if (matches_server_pattern(root, entry))
                return true;
        }
        else if (root == server_root_of(server_entry_url(entry)))
        {
            return true;
        }
    }
    return false;
}

// ---- CSiteInfo ------------------------------------------------------------------------------

CSiteInfo::CSiteInfo()
{
    reset(1, 1);
}

// Defined here, where site_manager.h makes CSiteManager a complete type, as the unique_ptr needs
// in order to delete it.
CSiteInfo::~CSiteInfo() = default;

// The new object starts without a site manager: copy_settings leaves it out because it has a
// single owner.
CSiteInfo::CSiteInfo(const CSiteInfo& other)
{
    copy_settings(other);
}

// The target keeps the site manager it has; only the settings and the results of the read are
// replaced.
CSiteInfo& CSiteInfo::operator=(const CSiteInfo& other)
{
    if (this != &other)
        copy_settings(other);
    return *this;
}

// The fields are listed by hand because the owned site manager rules out a memberwise copy. A
// field added to the class must be added here too, or copies silently keep their own value.
void CSiteInfo::copy_settings(const CSiteInfo& other)
{
    CheckExternal = other.CheckExternal;
    CheckLinks = other.CheckLinks;
    CheckOrphans = other.CheckOrphans;
    CheckViruses = other.CheckViruses;
    CheckMoved = other.CheckMoved;
    CheckPagesWithBroken = other.CheckPagesWithBroken;
    CheckSlow = other.CheckSlow;
    CheckAssertions = other.CheckAssertions;
    SlowThreshold = other.SlowThreshold;
    UserAgent = other.UserAgent;
    statistics = other.statistics;
    ReadStopped = other.ReadStopped;
    StopAfter = other.StopAfter;
    ReadEntireSite = other.ReadEntireSite;
    IsLocalSite = other.IsLocalSite;
    StartPage = other.StartPage;
    SiteAddress = other.SiteAddress;
    CaseSensitive = other.CaseSensitive;
    SlashesImportant = other.SlashesImportant;
    TreatLotusObjectsSame = other.TreatLotusObjectsSame;
    ManagedSite = other.ManagedSite;
    DefaultPageFileName = other.DefaultPageFileName;
    SiteRoot = other.SiteRoot;
    InternetSiteRoot = other.InternetSiteRoot;
    SiteMapPath = other.SiteMapPath;
    ManagedServerAddress = other.ManagedServerAddress;
    ManagedSiteRoot = other.ManagedSiteRoot;
    ManagedSiteName = other.ManagedSiteName;
    net_data_mappings = other.net_data_mappings;
    net_data_macropaths = other.net_data_macropaths;
    exclude_paths = other.exclude_paths;
    servers = other.servers;
    aliases = other.aliases;
    realms = other.realms;
    FtpInfo = other.FtpInfo;
    HtmlReports = other.HtmlReports;
    ReadStart = other.ReadStart;
    ReadEnd = other.ReadEnd;
    ConnectTime = other.ConnectTime;
    ServerSoftware = other.ServerSoftware;
    ReportsGenerated = other.ReportsGenerated;
}

// Takes ownership; a manager held before is destroyed by the assignment.
void CSiteInfo::set_site_manager(std::unique_ptr<CSiteManager> manager)
{
    m_site_manager = std::move(manager);
}

std::unique_ptr<CSiteManager> CSiteInfo::take_site_manager()
{
    // The caller becomes the owner and this object is left with none, so a second call returns
    // null.
    return std::move(m_site_manager);
}

// Always drops the site manager and the results of the last read. The two flags add the site's own
// settings and the defect checks, so reset(0, 0) prepares a new read of the same site with its
// settings kept.
void CSiteInfo::reset(int clear_site, int reset_checks)
{
    m_site_manager.reset();
    if (clear_site != 0)
    {
        StartPage.clear();
        SiteAddress.clear();
        DefaultPageFileName.clear();
        SiteRoot.clear();
        InternetSiteRoot.clear();
        ManagedServerAddress.clear();
        ManagedSiteRoot.clear();
        ManagedSiteName.clear();
        CaseSensitive = kDefaultCaseSensitive;
        SlashesImportant = 0;
        ManagedSite = 0;
        UserAgent = 0;
        TreatLotusObjectsSame = 0;
        StopAfter = kStopAfterWholeSite;
        ReadEntireSite = 1;
        IsLocalSite = 1;
        realms.clear();
        aliases.clear();
        net_data_mappings.clear();
        net_data_macropaths.clear();
        exclude_paths.clear();
        servers.clear();
        FtpInfo.clear();
        HtmlReports.reset();
    }
    if (reset_checks != 0)
    {
        CheckExternal = CheckLinks = CheckOrphans = CheckViruses = 1;
        CheckMoved = CheckPagesWithBroken = CheckSlow = CheckAssertions = 1;
        SlowThreshold = kDefaultSlowThreshold;
    }
    // From here on the fields describe a finished or interrupted read, not the configuration, so
    // they are cleared whatever the flags say.
    ServerSoftware = unknown_server_software();
    ConnectTime = 0;
    SiteMapPath.clear();
    ReadStopped = 0;
    statistics.fill(0);
    ReadStart = ReadEnd = 0;
    ReportsGenerated = 0;
}

void CSiteInfo::load_checks()
{
    const CProfile& profile = app_profile();
    CheckExternal = profile.get_int("Defects", "CheckExternal", 1);
    CheckLinks = profile.get_int("Defects", "CheckLinks", 1);
    CheckOrphans = profile.get_int("Defects", "CheckOrphans", 1);
    CheckViruses = profile.get_int("Defects", "CheckViruses", 1);
    CheckMoved = profile.get_int("Defects", "CheckMoved", 1);
    CheckPagesWithBroken = profile.get_int("Defects", "CheckPagesWithBroken", 1);
    CheckSlow = profile.get_int("Defects", "CheckSlow", 1);
    CheckAssertions = profile.get_int("Defects", "CheckAssertions", 1);
    // The threshold is stored as text, and in "Http" rather than "Defects"; save_checks writes it
    // the same way. The default is therefore the string "20", parsed like a stored value.
    SlowThreshold = leading_decimal(profile.get_string("Http", "SlowThreshold", "20"));
}

bool CSiteInfo::save_checks(CError& err)
{
    CSettingsBatch batch = settings_store().begin_batch();
    CWriteLog log(err, "save_checks");
    log.write_int("Defects", "CheckExternal", CheckExternal);
    log.write_int("Defects", "CheckLinks", CheckLinks);
    log.write_int("Defects", "CheckOrphans", CheckOrphans);
    log.write_int("Defects", "CheckViruses", CheckViruses);
    log.write_int("Defects", "CheckMoved", CheckMoved);
    log.write_int("Defects", "CheckPagesWithBroken", CheckPagesWithBroken);
    log.write_int("Defects", "CheckSlow", CheckSlow);
    log.write_int("Defects", "CheckAssertions", CheckAssertions);
    log.write_string("Http", "SlowThreshold", std::to_string(SlowThreshold));
    log.check(batch.commit(), "Defects", "");
    return log.ok();
}

// Loads in two independent parts: the program-wide values when with_globals is set, and the site's
// values unless keep_site is set or the address is empty. In those last two cases the site fields
// stay untouched.
void CSiteInfo::load_from_profile(std::string_view address, int keep_site, int with_globals)
{
    const CProfile& profile = app_profile();
    if (with_globals != 0)
    {
        UserAgent = profile.get_int("Http", "UserAgent", 0);
        TreatLotusObjectsSame = profile.get_int("Lotus", "TreatLotusObjectsSame", 0);
        load_checks();
    }
    if (keep_site != 0 || address.empty())
        return;

    SiteAddress.assign(address);
    to_forward_slashes(SiteAddress);
    // The prefix test covers both http and https, in any letter case. It must come before the
    // fallback for an unsaved site and the final normalising, which both depend on it.
    IsLocalSite = starts_with_no_case(SiteAddress, "http") ? 0 : 1;
    const std::string s = section();
    const CSettingsKey key = profile.section_key(s);

    SiteRoot = key.get_string("SiteRoot");
    to_forward_slashes(SiteRoot);

    // A stored SiteRoot is the mark of a saved site. A section without one is treated as never
    // saved, whatever else it holds, and gets the defaults of the other branch.
    if (!SiteRoot.empty())
    {
        DefaultPageFileName = key.get_string("DefaultPageFileName", "index.html");
        CaseSensitive = key.get_int("CaseSensitive", kDefaultCaseSensitive);
        SlashesImportant = key.get_int("SlashesImportant", 0);
        ReadEntireSite = key.get_int("ReadEntireSite", 1);
        load_site_realms(s, realms);
        load_site_list(s, SiteListKind::ExcludePaths, exclude_paths);
        load_site_list(s, SiteListKind::NetDataMappings, net_data_mappings);
        load_site_list(s, SiteListKind::NetDataMacroPaths, net_data_macropaths);
        load_site_list(s, SiteListKind::Servers, servers);
        load_site_aliases(s, aliases);
        load_report_options(s, HtmlReports);
        FtpInfo.load(s);
        InternetSiteRoot = key.get_string("InternetSiteRoot");
        // A stored StopAfter counts only when the whole site is not to be read; 5 applies when
        // that limit was never written.
        StopAfter = ReadEntireSite != 0 ? kStopAfterWholeSite : key.get_int("StopAfter", 5);
        // The marks of a site configured from a managed site's settings file.
        ManagedSite = key.get_int("ManagedSite", 0) != 0 ? 1 : 0;
        ManagedSiteRoot = key.get_string("ManagedSiteRoot");
        ManagedSiteName = key.get_string("ManagedSiteName");
        ManagedServerAddress = key.get_string("ManagedServerAddress");
    }
    else
    {
        // A site never saved: nothing of the site held before may carry over, least of all
        // another site's credentials.
        realms.clear();
        aliases.clear();
        net_data_mappings.clear();
        net_data_macropaths.clear();
        exclude_paths.clear();
        servers.clear();
        FtpInfo.clear();
        HtmlReports.reset();
        SlashesImportant = 0;
        ManagedSite = 0;
        ManagedSiteRoot.clear();
        ManagedSiteName.clear();
        ManagedServerAddress.clear();

        // Works on a copy, since SiteAddress is still needed as passed for the default page name
        // below.
        std::string base_of = SiteAddress;
        if (IsLocalSite == 0)
            normalise_url(base_of, 0); // "HTTP://h/x" has the server "http://h/"
        SiteRoot = site_base_url(base_of);
        InternetSiteRoot.clear();
        StopAfter = kStopAfterWholeSite;
        ReadEntireSite = 1;
        CaseSensitive = kDefaultCaseSensitive;
        const std::size_t p = SiteAddress.rfind('/');
        if (has_file_name(SiteAddress) && p != std::string::npos && p > 0 &&
            SiteAddress[p - 1] != '/')
        {
            std::string folder;
            split_url(SiteAddress, folder, DefaultPageFileName);
        }
        else
        {
            DefaultPageFileName = "index.html";
        }
    }

    // Only web addresses are normalised; local paths keep the form they have with forward slashes.
    if (IsLocalSite == 0)
    {
        normalise_url(SiteAddress, 0);
        normalise_url(SiteRoot, 0);
    }
}

bool CSiteInfo::save_to_profile(int with_globals, CError& err)
{
    // Changes the member itself, so that the section name is formed with the same slashes as in
    // load_from_profile.
    to_forward_slashes(SiteAddress);
    // An empty address names no site of its own to save under, so nothing is written, not even the
    // program-wide values.
    if (SiteAddress.empty())
    {
        err.set(CError::kWriteError, "CSiteInfo", "save_to_profile", "Sites\\");
        return false;
    }
    const std::string s = section();

    CSettingsBatch batch = settings_store().begin_batch();
    CWriteLog log(err, "save_to_profile");
    if (with_globals != 0)
    {
        log.write_int("Http", "UserAgent", UserAgent);
        log.write_int("Lotus", "TreatLotusObjectsSame", TreatLotusObjectsSame);
        // Skipped after a failure because save_checks has its own log, which knows nothing of the
        // earlier error and could overwrite it in err.
        if (log.ok())
            log.add(save_checks(err));
    }
    log.write_string(s, "DefaultPageFileName", DefaultPageFileName);
    log.write_int(s, "CaseSensitive", CaseSensitive);
    log.write_int(s, "SlashesImportant", SlashesImportant);
    log.write_string(s, "SiteRoot", SiteRoot);
    log.write_string(s, "InternetSiteRoot", InternetSiteRoot);
    // Each of these names its own failure; once one has failed the rest are not tried, so err
    // keeps the first.
    if (log.ok())
        log.add(save_site_realms(s, realms, err));
    if (log.ok())
        log.add(save_site_list(s, SiteListKind::NetDataMappings, net_data_mappings, err));
    if (log.ok())
        log.add(save_site_list(s, SiteListKind::NetDataMacroPaths, net_data_macropaths, err));
    if (log.ok())
        log.add(save_site_list(s, SiteListKind::ExcludePaths, exclude_paths, err));
    if (log.ok())
        log.add(save_site_list(s, SiteListKind::Servers, servers, err));
    if (log.ok())
        log.add(save_site_aliases(s, aliases, err));
    if (log.ok())
        log.add(save_report_options(s, HtmlReports, err));
    if (log.ok())
        log.add(FtpInfo.save(s, err));
    // Derived from StopAfter, not from the ReadEntireSite member, so the two stored values agree:
    // a StopAfter of 5 is stored with ReadEntireSite 0, and loading then gives 5 again.
    log.write_int(s, "ReadEntireSite", StopAfter == kStopAfterWholeSite ? 1 : 0);
    log.write_int(s, "StopAfter", StopAfter);
    // Commits only when every step succeeded; otherwise err already names the first failure.
    if (log.ok())
        log.check(batch.commit(), s, "");
    return log.ok();
}

int CSiteInfo::has_ftp_settings(int ask, int message, CError& err)
{
    // A server and a user name are enough; an empty password counts as set.
    const auto is_set = [this] { return !FtpInfo.server.empty() && !FtpInfo.username.empty(); };
    if (ask == 0)
        return is_set() ? 1 : 0;
    // Asks again for as long as the dialog is confirmed with the server or user name still empty.
    // Answering no or cancelling the dialog ends the loop with 0.
    while (!is_set())
    {
        const std::string text = load_string(message != 0 ? message : kAskForFtpSettings);
        if (!dialog_services().ask_yes_no(text))
            return 0;
        if (edit_ftp_settings(err) != 1)
            return 0;
    }
    return 1;
}

// Returns 1 when the user confirmed the dialog, even if the save failed: the new settings are then
// held in FtpInfo, and the failure is reported through err alone.
int CSiteInfo::edit_ftp_settings(CError& err)
{
    if (!dialog_services().run_ftp_info_dialog(FtpInfo))
        return 0;
    if (SiteAddress.empty())
        err.set(CError::kWriteError, "CSiteInfo", "edit_ftp_settings", "Sites\\");
    else
        FtpInfo.save(section(), err);
    return 1;
}

bool CSiteInfo::is_own_server(std::string_view url) const
{
    // The address stands in while no root is known. For a local site such as "C:/site/" neither
    // names a server, so only the servers list or InternetSiteRoot can match.
    const std::string& root = SiteRoot.empty() ? SiteAddress : SiteRoot;
    if (is_site_own_server(url, root, servers))
        return true;
    // The server list was already searched in the first call, so this one passes an empty list and
    // compares the published address only.
    return !InternetSiteRoot.empty() && is_site_own_server(url, InternetSiteRoot, {});
}

// Compares the exact text, letter case included, and returns the first match or null. The pointer
// refers into realms and is no longer valid once that vector is changed, reloaded or reset.
const CRealm* CSiteInfo::find_realm(std::string_view realm) const
{
    const auto at = std::find_if(realms.begin(), realms.end(),
                                 [&](const CRealm& r) { return r.realm == realm; });
    return at == realms.end() ? nullptr : &*at;
}
