// site_property_rows.cpp: the captions, pictures and value texts of the Site Properties rows.
#include "reports/site_property_rows.h"

#include "core/link_values.h"
#include "core/utilities.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/report_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace
{
// The fixed part of a row. CSitePropertyRow copies the picture and style from kKinds and loads the
// caption text, so the kind number is the array index and an entry inserted in the middle would
// shift the kinds after it, breaking the order arrays and the switches below.
struct CRowKind
{
    PropertyRowStyle style;
    int icon;
    int caption; // string number; 0 for no caption
};

using S = PropertyRowStyle;
// By kind, 0 to 39.
constexpr std::array<CRowKind, 40> kKinds = {{
    {S::Heading, 0, 6130}, {S::Title, 0, 0},     {S::Value, 0, 6133},  {S::Value, 0, 6134},
    {S::Title, 0, 0},      {S::Value, 0, 6135},  {S::Title, 0, 0},     {S::Value, 9, 6136},
    {S::Value, 13, 6137},  {S::Value, 0, 6138},  {S::Value, 10, 6139}, {S::Value, 11, 6140},
    {S::Value, 12, 6141},  {S::Value, 7, 6142},  {S::Value, 4, 6143},  {S::Value, 3, 6144},
    {S::Value, 2, 6145},   {S::Value, 1, 6146},  {S::Value, 5, 6147},  {S::Value, 6, 6148},
    {S::Value, 0, 6149},   {S::Value, 8, 6150},  {S::Value, 0, 6151},  {S::Heading, 0, 6131},
    {S::Heading, 0, 6132}, {S::Value, 14, 6154}, {S::Value, 0, 6152},  {S::List, 21, 6155},
    {S::List, 20, 6156},   {S::List, 17, 6157},  {S::List, 24, 6158},  {S::List, 18, 6159},
    {S::List, 22, 6160},   {S::List, 0, 6161},   {S::List, 19, 6162},  {S::Value, 0, 6163},
    {S::Value, 0, 6164},   {S::Value, 0, 6165},  {S::Value, 0, 6166},  {S::Value, 0, 0},
}};

// The numbers are kinds, not positions; a row's place on the page is its place in this array.
// Kinds 0, 23 and 24 are the headings, so moving one regroups the rows that follow it.
constexpr int kStatisticsOrder[] = {1, 6,  4,  0, 26, 9,  2,  20, 3,  23, 21, 10, 11,
                                    7, 25, 12, 8, 24, 17, 18, 14, 19, 16, 15, 13};
// Kinds 0, 1, 3 and 6 also stand in the statistics order, so a change to one of those values shows
// in both lists.
constexpr int kSettingsOrder[] = {1, 6, 0, 5, 35, 36, 37, 38, 22, 3, 27, 28, 29, 30, 32, 31, 34};

// The statistics counter behind each count row's caption.
std::size_t statistic_of_kind(int kind)
{
    namespace st = site_statistic;
    // value_text calls this only for kinds 7 to 19, 21 and 25. Kind 25 has no case of its own and
    // takes the default, so a new count kind left out here would show that counter.
    switch (kind)
    {
    case 7:
        return st::kBrokenLinks;
    case 8:
        return st::kExternalLinks;
    case 9:
        return st::kInternalFiles;
    case 10:
        return st::kGIFImages;
    case 11:
        return st::kJPEGImages;
    case 12:
        return st::kMailtoLinks;
    case 13:
        return st::kActiveContentPages;
    case 14:
        return st::kActiveXPages;
    case 15:
        return st::kFormPages;
    case 16:
        return st::kFramePages;
    case 17:
        return st::kAppletPages;
    case 18:
        return st::kJavaScriptPages;
    case 19:
        return st::kVBScriptPages;
    case 21:
        return st::kInternalPages;
    default:
        return st::kFailedTessals;
    }
}

const char* const kLineBreak = "\r\n";

// An empty text becomes a lone "/"; a text that already ends in a slash is unchanged.
std::string with_slash(std::string text)
{
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// A manager that holds a site decides by its access mode. The stored IsLocalSite flag counts only
// when there is no manager or it has no site, and a null site is not local.
bool is_local(const CSiteInfo* site)
{
    const CSiteManager* manager = site != nullptr ? site->site_manager() : nullptr;
    if (manager != nullptr && !manager->has_no_site())
        return manager->access_mode() == kAccessLocalFolder;
    return site != nullptr && site->IsLocalSite != 0;
}

// A local site's root as the user knows it: its folder on this machine.
std::string shown_root(const CSiteInfo* site, std::string root)
{
    // Only a root with a drive letter, such as "C:/site", is converted. The size test comes first
    // so that root[1] is never read from an empty or one-character root.
    if (is_local(site) && root.size() > 1 && root[1] == ':')
        root = to_native_path(root);
    return root;
}

// Callers rely on this to rule out a null site as well: once it is true, both site and its manager
// can be dereferenced.
bool has_manager(const CSiteInfo* site)
{
    return site != nullptr && site->site_manager() != nullptr;
}

/// One entry a line; "none" with one line for an empty list.
CPropertyListText lines_of(const std::vector<std::string>& entries, int least_lines)
{
    if (entries.empty())
        return {load_string(6229), std::max(1, least_lines)};
    CPropertyListText out;
    // The break goes before every entry but the first, so the text does not end in an empty line.
    for (std::size_t i = 0; i < entries.size(); ++i)
        out.text += (i == 0 ? "" : kLineBreak) + entries[i];
    // The larger number wins: one entry with a least of 2 counts 2 lines, five entries count 5.
    out.lines = std::max(static_cast<int>(entries.size()), least_lines);
    return out;
}

// For a row that does not apply to the site as it stands, as opposed to the "none" text of a list
// that applies but is empty.
CPropertyListText not_available(int lines)
{
    return {load_string(6228), lines};
}

// Hours are not carried into days: 90061 seconds gives "25:01:01".
std::string scan_time_text(std::int64_t seconds)
{
    // An end earlier than the start would otherwise put a minus sign into the fields.
    seconds = std::max<std::int64_t>(seconds, 0);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
    return buffer;
}

// The string numbers do not follow the index, so they cannot be computed from it. Index 3 and
// values outside 0 to 6 give an empty text.
std::string user_agent_text(int index)
{
    switch (index)
    {
    case 0:
        return load_string(6233);
    case 1:
        return load_string(6236);
    case 2:
        return load_string(6234);
    case 4:
        return load_string(6237);
    case 5:
        return load_string(6235);
    case 6:
        return load_string(6244);
    default:
        return {};
    }
}

std::vector<std::string> robots_exclusions(const CSiteInfo* site)
{
    if (!has_manager(site))
        return {};
    return site->site_manager()->graph().robots_list();
}
} // namespace

// ---- The source -----------------------------------------------------------------------------

std::int64_t CSitePropertySource::statistic(std::size_t index) const
{
    const CSiteInfo* site = property_site();
    // No open site, or an index past the end of the counters, reads as 0.
    return site != nullptr && index < site->statistics.size() ? site->statistics[index] : 0;
}

std::int64_t CSitePropertySource::now() const
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// ---- Rows -----------------------------------------------------------------------------------

CSitePropertyRow::CSitePropertyRow(int kind, const CSitePropertySource* source)
    : m_kind(kind), m_source(source)
{
    // A kind outside the table keeps the member defaults: a value row without picture or caption.
    if (kind < 0 || kind >= static_cast<int>(kKinds.size()))
        return;
    const CRowKind& info = kKinds[static_cast<std::size_t>(kind)];
    m_icon = info.icon;
    m_style = info.style;
    // The caption is loaded once, here, while the value is made anew on each call.
    if (info.caption != 0)
        m_caption = load_string(info.caption);
}

std::string CSitePropertyRow::value_text(TimeForm form) const
{
    const CSiteInfo* site = m_source != nullptr ? m_source->property_site() : nullptr;
    const CSiteManager* manager = site != nullptr ? site->site_manager() : nullptr;
    // The source is asked first, for every kind, headings included. An empty string it returns is
    // still an answer; only nullopt leads on to the common values below.
    if (m_source != nullptr)
        if (std::optional<std::string> own = m_source->own_value_text(m_kind))
            return *std::move(own);
    switch (m_kind)
    {
    case 1:
    {
        std::string title = load_string(6167);
        // The roots as the reading resolved them; a local folder by its path on this machine.
        std::string root = manager != nullptr ? manager->site_root()
                           : site != nullptr  ? site->SiteRoot
                                              : std::string();
        const std::string page = manager != nullptr ? manager->starting_page()
                                 : site != nullptr  ? site->StartPage
                                                    : std::string();
        root = shown_root(site, root);
        const std::size_t first = title.find("%s");
        // The placeholders are replaced by hand, so a percent sign in a root or page name has no
        // effect as a format. A title without "%s" is returned as loaded.
        if (first != std::string::npos)
        {
            title.replace(first, 2, root);
            // The search resumes behind the inserted root, so a "%s" inside the root itself is not
            // taken for the page's placeholder. With the first at 5 and a root of 10 characters it
            // starts at 15.
            const std::size_t second = title.find("%s", first + root.size());
            if (second != std::string::npos)
                title.replace(second, 2, page);
        }
        return title;
    }
    case 2:
        return std::to_string(manager != nullptr ? manager->current_level() : 0);
    case 3:
    {
        // A site that has not been read shows "0:00:00" rather than the time since 1970.
        if (site == nullptr || site->ReadStart <= 0)
            return scan_time_text(0);
        // Without an end time the scan is measured up to now: start 1000 and now 4725 give 3725
        // seconds, "1:02:05". m_source cannot be null here, since site came from it.
        const std::int64_t end = site->ReadEnd > 0 ? site->ReadEnd : m_source->now();
        return scan_time_text(end - site->ReadStart);
    }
    case 4:
        return load_string(6169) + (site == nullptr || site->ServerSoftware.empty()
                                        ? std::string("Unknown")
                                        : site->ServerSoftware);
    case 5:
        // Without a manager the root is empty and the value is a lone slash.
        return with_slash(shown_root(site, manager != nullptr ? manager->site_root() : ""));
    case 6:
    {
        const std::int64_t start = site != nullptr ? site->ReadStart : 0;
        return load_string(6168) + (form == TimeForm::Fixed
                                        ? format_report_time(start)
                                        : format_date_time_text(start, 2, 1, false));
    }
    case 20:
        return size_text_of(manager != nullptr ? manager->total_size() : 0.0, true);
    case 22:
        return site != nullptr ? user_agent_text(site->UserAgent) : std::string();
    case 26:
    {
        // The order of these tests matters: a running scan hides whatever the stored flags say,
        // and a stopped one is reported before the level limit is looked at.
        if (m_source != nullptr && m_source->is_scan_in_progress())
            return load_string(6171);
        if (site == nullptr)
            return load_string(6173);
        if (site->ReadStopped != 0)
            return load_string(6172);
        const std::uint32_t levels = manager != nullptr ? manager->current_level() : 0;
        // A reading that ended below its level limit was not cut off by it and counts as whole.
        // With StopAfter 3, level 2 gives string 6173 and level 3 gives 6174.
        if (site->ReadEntireSite != 0 || static_cast<std::int64_t>(levels) < site->StopAfter)
            return load_string(6173);
        return load_string(6174);
    }
    case 27:
        // Only the text is used; code that needs the line count must call the list function
        // itself.
        return exclusions_text(site).text;
    case 28:
        return robots_exclusions_text(site).text;
    case 29:
        return realms_text(site).text;
    case 30:
        return aliases_text(site).text;
    case 31:
        return ftp_text(site).text;
    case 32:
        return servers_text(site).text;
    case 33:
        return proxy_text(m_source != nullptr ? m_source->proxy_settings() : nullptr).text;
    case 34:
        return domino_actions_text(site).text;
    case 35:
        return site == nullptr || site->InternetSiteRoot.empty()
                   ? load_string(6228)
                   : with_slash(site->InternetSiteRoot);
    case 36:
        return site != nullptr ? site->DefaultPageFileName : std::string();
    case 37:
        return load_string(site != nullptr && site->CaseSensitive != 0 ? 6175 : 6176);
    case 38:
        // Either the whole-site flag or a limit at or above kStopAfterWholeSite means no limit, so
        // that large number is never printed.
        if (site == nullptr || site->ReadEntireSite != 0 || site->StopAfter >= kStopAfterWholeSite)
            return load_string(6177);
        return format_thousands(site->StopAfter);
    default:
        break;
    }
    // Kinds 20 and 22 have returned above. Headings, kind 39 and kinds outside the table fail this
    // test and end as an empty text.
    if ((m_kind >= 7 && m_kind <= 19) || m_kind == 21 || m_kind == 25)
        return format_thousands(m_source != nullptr ? m_source->statistic(statistic_of_kind(m_kind))
                                                    : 0);
    return {};
}

// The kinds array is read only during construction, but each row keeps the source pointer, so the
// source must outlive the list.
CSitePropertyRows::CSitePropertyRows(const int* kinds, std::size_t count,
                                     const CSitePropertySource* source)
{
    m_rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_rows.push_back(std::make_unique<CSitePropertyRow>(kinds[i], source));
}

CSiteStatisticsRows::CSiteStatisticsRows(const CSitePropertySource* source)
    : CSitePropertyRows(kStatisticsOrder, std::size(kStatisticsOrder), source)
{
}

CSiteSettingsRows::CSiteSettingsRows(const CSitePropertySource* source)
    : CSitePropertyRows(kSettingsOrder, std::size(kSettingsOrder), source)
{
}

// ---- List texts -----------------------------------------------------------------------------

CPropertyListText exclusions_text(const CSiteInfo* site)
{
    return lines_of(site != nullptr ? site->exclude_paths : std::vector<std::string>{}, 1);
}

CPropertyListText robots_exclusions_text(const CSiteInfo* site)
{
    // The caption takes two lines, so the row never counts fewer.
    if (!has_manager(site) || is_local(site))
        return not_available(2);
    return lines_of(robots_exclusions(site), 2);
}

CPropertyListText realms_text(const CSiteInfo* site)
{
    if (site == nullptr || site->realms.empty())
        return {load_string(6229), 1};
    CPropertyListText out;
    for (std::size_t i = 0; i < site->realms.size(); ++i)
    {
        const CRealm& realm = site->realms[i];
        if (i != 0)
            out.text += kLineBreak;
        out.text += load_string(699) + realm.realm + kLineBreak + load_string(700) +
                    realm.username + kLineBreak + load_string(701);
        // This break ends the realm's last line; the one at the top of the next round then makes
        // the blank line between two realms.
        if (i + 1 != site->realms.size())
            out.text += kLineBreak;
    }
    // Three lines and a separator for each realm, the last included: two realms count 8.
    // extra_text_lines uses the same factor, so the two must change together.
    out.lines = 4 * static_cast<int>(site->realms.size());
    return out;
}

CPropertyListText aliases_text(const CSiteInfo* site)
{
    // Aliases are shown for local sites, the reverse of the robots, FTP and server rows. A site
    // without a manager still shows its stored aliases.
    if (has_manager(site) && !is_local(site))
        return not_available(1);
    if (site == nullptr || site->aliases.empty())
        return {load_string(6229), 1};
    CPropertyListText out;
    for (std::size_t i = 0; i < site->aliases.size(); ++i)
    {
        const CAlias& alias = site->aliases[i];
        if (i != 0)
            out.text += kLineBreak;
        out.text += load_string(703) + alias.alias + kLineBreak + load_string(704) + alias.target;
        if (i + 1 != site->aliases.size())
            out.text += kLineBreak;
    }
    // Two lines and a separator for each alias, the factor that extra_text_lines also uses.
    out.lines = 3 * static_cast<int>(site->aliases.size());
    return out;
}

CPropertyListText ftp_text(const CSiteInfo* site)
{
    if (!has_manager(site) || is_local(site))
        return not_available(1);
    const CFtpInfo& ftp = site->FtpInfo;
    CPropertyListText out;
    // Each of the three parts gives one line whether set or not. The password only selects between
    // two strings and never enters the text.
    out.text = (ftp.server.empty() ? load_string(708) : load_string(709) + ftp.server) +
               kLineBreak +
               (ftp.username.empty() ? load_string(710) : load_string(711) + ftp.username) +
               kLineBreak + load_string(ftp.password.empty() ? 712 : 713);
    out.lines = 3;
    return out;
}

CPropertyListText servers_text(const CSiteInfo* site)
{
    if (!has_manager(site) || is_local(site))
        return not_available(1);
    return lines_of(site->servers, 1);
}

CPropertyListText proxy_text(const CProxySettings* proxy)
{
    // Default settings stand in for a null pointer, so the code below needs no further null tests.
    const CProxySettings none;
    const CProxySettings& p = proxy != nullptr ? *proxy : none;
    std::string exceptions;
    // Each semicolon starts a new line indented by 30 spaces: "a;b" becomes "a", a line break, the
    // indent and "b".
    for (const char c : p.exceptions)
        exceptions += c == ';' ? std::string(kLineBreak) + std::string(30, ' ') : std::string(1, c);
    CPropertyListText out;
    out.text = (p.address.empty() ? load_string(714) : load_string(715) + p.address) + kLineBreak +
               (p.exceptions.empty() ? load_string(716) : load_string(717) + exceptions) +
               kLineBreak +
               (p.username.empty() ? load_string(718) : load_string(719) + p.username) +
               kLineBreak + load_string(p.password.empty() ? 720 : 721);
    out.lines = 4;
    return out;
}

CPropertyListText domino_actions_text(const CSiteInfo* site)
{
    if (!has_manager(site) || is_local(site))
        return not_available(2);
    // The order here is the order shown, not that of the bits: 0x101 lists "?OpenView" and then
    // "?OpenDocument". extra_text_lines repeats the nine bits, so an action added here must be
    // added there too.
    static constexpr std::pair<int, const char*> kActions[] = {
        {0x001, "?OpenView"},     {0x002, "?OpenForm"},       {0x004, "?ReadForm"},
        {0x100, "?OpenDocument"}, {0x008, "?CreateDocument"}, {0x010, "?EditDocument"},
        {0x020, "?SaveDocument"}, {0x040, "?OpenDatabase"},   {0x080, "?OpenNavigator"},
    };
    std::vector<std::string> lines;
    for (const auto& [bit, name] : kActions)
        if ((site->TreatLotusObjectsSame & bit) != 0)
            lines.emplace_back(name);
    return lines_of(lines, 2);
}

int extra_text_lines(const CSiteInfo* site)
{
    const auto count = [](std::size_t n) { return static_cast<int>(n); };
    const int realms = site != nullptr ? count(site->realms.size()) : 0;
    const int aliases = site != nullptr ? count(site->aliases.size()) : 0;
    const int excluded = site != nullptr ? count(site->exclude_paths.size()) : 0;
    const int servers = site != nullptr ? count(site->servers.size()) : 0;
    const int robots = count(robots_exclusions(site).size());
    // Each list gives its lines less the one already counted, and the floor of 0 keeps an empty
    // list from taking lines away. The fixed 2 matches the FTP row's three lines, and robots
    // subtract 2 because that row starts at two. With 2 realms, 1 alias, 3 exclusions, no servers
    // and 5 robots entries the sum is 7 + 2 + 2 + 2 + 0 + 3 = 16.
    const int extra = std::max(4 * realms - 1, 0) + 2 + std::max(3 * aliases - 1, 0) +
                      std::max(excluded - 1, 0) + std::max(servers - 1, 0) +
                      std::max(robots - 2, 0);
    // The FTP row is a single line here, so its 2 is taken back. The return also keeps a null site
    // from the dereference below.
    if (!has_manager(site) || is_local(site))
        return extra - 2;
    int bits = 0;
    for (const int bit : {0x001, 0x002, 0x004, 0x100, 0x008, 0x010, 0x020, 0x040, 0x080})
        bits += (site->TreatLotusObjectsSame & bit) != 0 ? 1 : 0;
    // The first action fits the line already counted, so three set bits add two lines.
    return bits == 0 ? extra : extra + bits - 1;
}
