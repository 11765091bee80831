// element_address.cpp: how an address becomes an element (its canonical path, internal or
// external, type, server-side), the Domino address forms, and the element operations that read
// the process-wide site values.
#include "core/element.h"

#include "core/error.h"
#include "core/site_values.h"
#include "core/url.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <array>

namespace
{
constexpr auto npos = std::string::npos;

void backslashes_to_slashes(std::string& text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool ends_with_separator(std::string_view text)
{
    return !text.empty() && is_separator(text.back());
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

bool is_domino_code(int type)
{
    return type >= element_type::kDominoDatabase && type <= element_type::kDominoAgent;
}

bool is_local_folder_root(std::string_view root)
{
    return !starts_with(root, "http");
}

// The extension's type from the table. A Domino database address names objects inside the
// database behind its ".nsf" ("/db.nsf/view/doc"), so "nsf" followed by a separator still
// names the database, unless served is false; any other extension must be a whole key.
// lower: look the key up lower-cased, else exactly as written. served: the address is read
// from a server; on a local folder only a server could make "/db.nsf/view" a database view,
// so there a folder whose name ends in ".nsf" is an ordinary folder.
bool extension_type(std::string_view extension, bool lower, int& type, bool served = true)
{
    std::string key(extension);
    if (lower)
        lower_ascii(key);
    if (find_extension_type(key, type))
        return true;
    if (served && key.size() > 3 && is_separator(key[3]) && key.compare(0, 3, "nsf") == 0)
    {
        type = element_type::kDominoDatabase;
        return true;
    }
    return false;
}

// The "/" separators of path behind position dot.
int slashes_behind(std::string_view path, std::size_t dot)
{
    if (dot == npos || dot >= path.size())
        return 0;
    return static_cast<int>(
        std::count(path.begin() + static_cast<std::ptrdiff_t>(dot), path.end(), '/'));
}

// The text behind the first "/" that follows dot.
std::string_view text_behind_slash(std::string_view path, std::size_t dot)
{
    const std::size_t slash = path.find('/', dot);
    if (slash == npos)
        return {};
    std::string_view rest = path.substr(slash + 1);
    return rest.substr(0, rest.find('/'));
}

// A Domino help or about page is the database's "$help" or "$about" object.
void append_domino_object(std::string& path, std::string_view object)
{
    if (path.size() >= object.size() &&
        std::string_view(path).substr(path.size() - object.size()) == object)
        return;
    if (!ends_with_separator(path))
        path.push_back('/');
    path.append(object);
}

// Strips a root that begins the address u; true when u became a site path: u equal to the
// root, or continuing with "/" (dropped), or with a single "." behind it.
bool strip_http_root(std::string& u, std::string_view root)
{
    if (root.empty() || !starts_with_no_case(u, root))
        return false;
    if (u.size() == root.size())
    {
        u = "/";
        return true;
    }
    const char next = u[root.size()];
    if (next == '/')
    {
        u.erase(0, root.size());
        if (u.size() > 1)
            u.erase(0, 1);
        return true;
    }
    if (next == '.' && u.size() == root.size() + 1)
    {
        u = "/";
        return true;
    }
    return false;
}

struct DominoCommand
{
    std::string_view word; // behind the "?", compared without case
    int type;              // -1: the type stays
    std::string_view canonical;
    unsigned option;
};

// Looked up in this order, so "OpenDoc" is tried after the longer Open words it does not
// shadow, and "Open" alone is handled apart.
constexpr std::array<DominoCommand, 15> kDominoCommands = {{
    {"OpenView", element_type::kDominoView, "?OpenView", 0x01},
    {"OpenDoc", element_type::kDominoDocument, "?OpenDocument", 0x100},
    {"OpenHelp", element_type::kDominoDocument, {}, 0},
    {"OpenDatabase", element_type::kDominoDatabase, "?OpenDatabase", 0x40},
    {"OpenAbout", element_type::kDominoDocument, {}, 0},
    {"OpenForm", element_type::kDominoForm, "?OpenForm", 0x02},
    {"OpenNavigator", element_type::kDominoNavigator, "?OpenNavigator", 0x80},
    {"OpenAgent", element_type::kDominoAgent, {}, 0},
    {"ReadForm", element_type::kDominoForm, "?ReadForm", 0x04},
    {"CreateDoc", element_type::kDominoDocument, "?CreateDocument", 0x08},
    {"SaveDoc", element_type::kDominoDocument, "?SaveDocument", 0x20},
    {"EditDoc", element_type::kDominoDocument, "?EditDocument", 0x10},
    {"Search", element_type::kDominoSearch, {}, 0},
    {"Navigate", element_type::kDominoDocument, {}, 0},
    {"ShowForm", element_type::kDominoForm, {}, 0},
}};
} // namespace

std::size_t CElement::find_domino_command(std::string& path, std::string& command,
                                          std::string& extension)
{
    command.clear();
    extension.clear();
    const int agent = get_user_agent_index();
    if (agent == 2 || agent == 5)
    {
        const std::size_t query = path.find('?');
        if (query != npos)
        {
            command = path.substr(query);
            path.erase(query);
        }
        const std::size_t hash = path.find('#');
        if (hash != npos)
            path.erase(hash);
        const std::size_t command_hash = command.find('#');
        if (command_hash != npos)
            command.erase(command_hash);
    }
    else
    {
        const std::size_t hash = path.find('#');
        if (hash != npos)
            path.erase(hash);
        const std::size_t query = path.find('?');
        if (query != npos)
        {
            command = path.substr(query);
            path.erase(query);
        }
    }
    std::size_t dot = path.rfind('.');
    if (dot != npos && dot > 0 && starts_with_no_case(command, "?OpenElement&FieldElem"))
        dot = path.rfind('.', dot - 1);
    if (dot == npos)
        return npos;
    extension = path.substr(dot + 1);
    return dot;
}

void CElement::domino_action_of(std::string& command, std::string& path, std::size_t dot)
{
    const std::string_view text =
        std::string_view(command).substr(std::min<std::size_t>(1, command.size()));
    const DominoCommand* match = nullptr;
    for (const auto& candidate : kDominoCommands)
    {
        if (starts_with_no_case(text, candidate.word))
        {
            match = &candidate;
            break;
        }
    }
    if (match != nullptr)
    {
        if (match->type >= 0)
            m_type = match->type;
        if (equals_no_case(match->word, "OpenHelp"))
            append_domino_object(path, "$help");
        else if (equals_no_case(match->word, "OpenAbout"))
            append_domino_object(path, "$about");
        // The command's arguments start at its first "&"; a login call stays apart.
        const std::size_t amp = text.find('&');
        const std::string_view arguments = amp == npos ? std::string_view{} : text.substr(amp);
        if (!match->canonical.empty() && (get_domino_options() & match->option) != 0 &&
            !starts_with_no_case(arguments, "&login"))
            command.assign(match->canonical);
    }
    else if (starts_with_no_case(text, "OpenElement&FieldElem"))
    {
        int type = 0;
        if (command.size() > 29 && find_extension_type(std::string_view(command).substr(29), type))
            m_type = type;
    }
    else if (equals_no_case(text, "Open"))
    {
        const int slashes = slashes_behind(path, dot);
        if (slashes == 0)
            command.append("Database");
        else if (slashes == 1)
        {
            m_type = element_type::kDominoView;
            const std::string_view object = text_behind_slash(path, dot);
            if (equals_no_case(object, "$about"))
            {
                m_type = element_type::kDominoDocument;
                command.append("About");
            }
            else if (equals_no_case(object, "$help"))
            {
                m_type = element_type::kDominoDocument;
                command.append("Help");
            }
            else if (equals_no_case(object, "$$search"))
            {
                m_type = element_type::kDominoForm;
                command.append("Form");
            }
        }
        else
        {
            m_type = element_type::kDominoDocument;
            command.append("Document");
        }
    }
    lower_unless_case_sensitive(command);
}

void CElement::classify_domino_url(std::string& path)
{
    std::string command;
    std::string extension;
    const std::size_t dot = find_domino_command(path, command, extension);
    const std::string& internet_root = get_internet_site_root();
    const bool served = !is_local_folder_root(get_site_root());
    int type = 0;

    if (command.empty())
    {
        // The database is looked up before the folder test so that "/db.nsf/" names the
        // database and is not completed with the default page.
        const bool database =
            !extension.empty() && extension_type(extension, true, type, served) && type == 32;
        if (!path.empty() && path.back() == '/')
        {
            if (database || m_type == element_type::kDominoDatabase)
                path.pop_back();
            else
            {
                path.append(get_default_page_name());
                m_default_page = 1;
                m_type = element_type::kHTMLPage;
            }
        }
        if (!extension.empty() && extension_type(extension, true, type, served))
            m_type = type;
        if (m_type == element_type::kDominoDatabase)
        {
            const int slashes = slashes_behind(path, dot);
            if (slashes == 0)
                command = "?OpenDatabase";
            else if (slashes == 1)
            {
                m_type = element_type::kDominoView;
                const std::string_view object = text_behind_slash(path, dot);
                if (equals_no_case(object, "$about"))
                {
                    m_type = element_type::kDominoDocument;
                    command = "?OpenAbout";
                }
                else if (equals_no_case(object, "$help"))
                {
                    m_type = element_type::kDominoDocument;
                    command = "?OpenHelp";
                }
                else if (equals_no_case(object, "$$search"))
                {
                    m_type = element_type::kDominoForm;
                    command = "?OpenForm";
                }
                else
                    command = "?Open";
            }
            else
            {
                m_type = element_type::kDominoDocument;
                command = "?OpenDocument";
            }
            lower_unless_case_sensitive(command);
            path.append(command);
        }
        else if (equals_no_case(extension, "asp") && !internet_root.empty())
            m_server_side = 1;
        return;
    }

    if (served || extension == "nsf")
    {
        if (extension_type(extension, false, type))
            m_type = type;
        switch (m_type)
        {
        case element_type::kHTMLPage:
        case element_type::kGIF:
        case element_type::kJPEG:
        case element_type::kPNG:
            break;
        case element_type::kDominoDatabase:
            if (path.size() > 1 && path.back() == '/' && starts_with_no_case(command, "?Open"))
                path.pop_back();
            domino_action_of(command, path, dot);
            break;
        default:
            m_type = element_type::kCGI;
        }
        path.append(command);
        return;
    }

    // A local folder: the file itself is read, so a query is kept only where a server would
    // make the page.
    if (extension_type(extension, false, type, false))
        m_type = type;
    if (m_type == element_type::kGIF || m_type == element_type::kJPEG ||
        m_type == element_type::kPNG)
    {
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        return;
    }
    if (m_type != element_type::kHTMLPage)
        m_type = element_type::kCGI;
    if (!internet_root.empty())
    {
        m_server_side = 1;
        path.append(command);
    }
}

void CElement::classify_domino_action(std::string& path)
{
    std::string command;
    std::string extension;
    const std::size_t dot = find_domino_command(path, command, extension);

    if (!command.empty())
    {
        const bool in_database = path.find(".nsf") != npos || command.find(".nsf") != npos;
        if (in_database &&
            (starts_with_no_case(command, "?Open") || starts_with_no_case(command, "?Read") ||
             starts_with_no_case(command, "?Save") || starts_with_no_case(command, "?Edit") ||
             starts_with_no_case(command, "?Create")))
            domino_action_of(command, path, dot);
        else
            m_type = element_type::kCGI;
        path.append(command);
        return;
    }
    if (extension.empty())
        return;
    if (ends_with_separator(path))
    {
        m_type = element_type::kHTMLPage;
        return;
    }
    const std::size_t last_slash = path.rfind('/');
    if (last_slash != npos && last_slash > 0 && path[last_slash - 1] == '/')
    {
        path.push_back('/');
        m_type = element_type::kHTMLPage;
        return;
    }
    int type = 0;
    if (extension_type(extension, true, type))
        m_type = type;
    if (m_type == element_type::kDominoDatabase)
    {
        const int slashes = slashes_behind(path, dot);
        if (slashes == 1)
            m_type = element_type::kDominoView;
        else if (slashes >= 2)
            m_type = element_type::kDominoDocument;
    }
}

CElement::CElement(std::string_view url, std::string_view base)
{
    std::string u(trimmed(url));

    // 1. An empty link is the site's default page.
    if (u.empty())
    {
        m_path = "/" + get_default_page_name();
        m_type = element_type::kHTMLPage;
        m_default_page = 1;
        return;
    }

    const int agent = get_user_agent_index();
    CAddressMarks marks;
    marks.turn_backslashes = agent == 1 || is_slashes_important() == 0;

    // 2, 3. Browser identities that write backslashes as slashes; "//host" without a scheme.
    if (agent == 4 || agent == 6)
        backslashes_to_slashes(u);
    if (starts_with(u, "//"))
    {
        const std::string_view rest = std::string_view(u).substr(2);
        const std::size_t slash = rest.find('/');
        if (slash == npos || rest.find('.') < slash)
            u.insert(0, "http:");
    }

    if (take_unread_scheme(u))
        return;
    if (starts_with_no_case(u, "ftp:"))
    {
        take_ftp_address(u, agent);
        return;
    }
    // One snapshot for the rest: a redirect that re-roots the site meanwhile cannot give the
    // address one root from before and one from after.
    const std::shared_ptr<const CSiteRoots> roots = get_site_roots();
    if ((starts_with_no_case(u, "http:") || starts_with_no_case(u, "https:")) &&
        take_http_address(u, agent, *roots, marks))
        return;
    take_relative_address(u, base, *roots, marks);
}

// 4. Schemes that are never read: the text is the element.
bool CElement::take_unread_scheme(std::string& u)
{
    static constexpr std::array<std::pair<std::string_view, int>, 4> kUnreadSchemes = {{
        {"mailto:", element_type::kMailto},
        {"news:", element_type::kNews},
        {"gopher:", element_type::kGopher},
        {"telnet:", element_type::kTelnet},
    }};
    for (const auto& [scheme, type] : kUnreadSchemes)
    {
        if (!starts_with_no_case(u, scheme))
            continue;
        backslashes_to_slashes(u);
        lower_ascii(u);
        m_type = type;
        m_external = 0;
        m_link_status = kLinkFound;
        m_path = std::move(u);
        return true;
    }
    // Every other scheme but the three the site is read over ("tel:", "irc:", "file:", one not
    // known here) names something outside the site that is not read either; read as a
    // relative path it would be a file of the site that is never there.
    if (!has_unread_scheme(u))
        return false;
    lower_ascii_range(u, 0, url_scheme_length(u));
    m_type = element_type::kUnclassified;
    m_external = 0;
    m_link_status = kLinkFound;
    m_path = std::move(u);
    return true;
}

// 5. FTP: always external, never read as part of the site.
void CElement::take_ftp_address(std::string& u, int agent)
{
    m_type = element_type::kFTP;
    m_external = 1;
    m_link_status = kLinkUnchecked;
    CError split_status;
    std::string host;
    std::string path_part;
    std::string scheme;
    if (crack_URL(u, host, path_part, scheme, split_status, agent))
    {
        if (path_part == "\\")
            u.back() = '/';
        if (agent == 1 || agent == 4 || agent == 6)
            backslashes_to_slashes(u);
        normalise_url(u, 0);
    }
    m_path = std::move(u);
}

// 6. HTTP: inside the start root or the internet site root it becomes a site path (and the
// caller goes on with step 7); anything else is a full address, internal only on one of the
// site's other servers. True when the element is complete.
bool CElement::take_http_address(std::string& u, int agent, const CSiteRoots& roots,
                                 CAddressMarks& marks)
{
    CError split_status;
    std::string host;
    std::string path_part;
    std::string scheme;
    const bool split = crack_URL(u, host, path_part, scheme, split_status, agent);
    if (split && u.back() != '/' && u.size() == scheme.size() + host.size() &&
        starts_with(u, scheme) && std::string_view(u).substr(scheme.size()) == host)
        u.push_back('/');
    if (!split)
    {
        // Read as a relative address: the text behind the scheme's ":".
        const std::size_t colon = u.find(':');
        if (colon != npos && colon + 1 < u.size())
            u.erase(0, colon + 1);
        return false;
    }
    if (path_part == "\\")
        u.back() = '/';
    const std::string& start_root = roots.start_root;
    if (starts_with_no_case(u, start_root) && !start_root.empty())
        marks.relative = strip_http_root(u, start_root);
    else if (is_local_folder_root(roots.site_root))
        marks.relative = strip_http_root(u, get_internet_site_root());
    if (marks.relative)
        return false;

    std::string server;
    if (is_other_server(u, server))
    {
        marks.known_server = true;
        classify_domino_url(u);
        m_external = 0;
    }
    else
        m_external = 1;
    m_type = element_type::kUnclassified;
    m_link_status = kLinkUnchecked;
    normalise_url(u, 0);
    if (marks.turn_backslashes)
        backslashes_to_slashes(u);
    classify_domino_action(u);
    m_path = std::move(u);
    return true;
}

// 7. Relative links, site paths and local paths.
void CElement::take_relative_address(std::string& u, std::string_view base, const CSiteRoots& roots,
                                     CAddressMarks& marks)
{
    const std::string& start_root = roots.start_root;
    // 7a-c. When backslashes are not significant they are turned before the start-root test,
    // so a link written "C:\site\a.htm" inside the start root "C:/site" is a site path too.
    if (marks.turn_backslashes)
        backslashes_to_slashes(u);
    if (!marks.relative && !start_root.empty() && starts_with_no_case(u, start_root))
    {
        if (u.size() == start_root.size())
        {
            u = "/";
            marks.relative = true;
        }
        else if (u[start_root.size()] == '/')
        {
            u.erase(0, start_root.size());
            marks.relative = true;
            if (u.size() > 1)
                u.erase(0, 1);
        }
    }
    lower_path_unless_case_sensitive(u);

    // 7d. A site path below the configured root that may lie outside the start root.
    if (!roots.roots_equal && starts_with(u, "/") && !starts_with(u, "//") &&
        (starts_with(base, "/") || starts_with(base, roots.site_root)))
        place_below_site_root(u, roots, marks);

    // 7e, f. An internal address is resolved, classified and given its alias.
    if (m_external == 0)
        settle_internal_address(u, base, start_root, marks);
    m_path = std::move(u);
}

// 7d: u, a site path, joined to the site root; inside the start root it is a site path again,
// else a full address that only one of the site's other servers keeps internal.
void CElement::place_below_site_root(std::string& u, const CSiteRoots& roots, CAddressMarks& marks)
{
    const std::string& start_root = roots.start_root;
    std::string t;
    join_path(roots.site_root, u, t);
    if (starts_with(t, start_root) &&
        (t.size() == start_root.size() || is_separator(t[start_root.size()])))
    {
        make_site_relative(start_root, t);
        marks.relative = true;
        if (!t.empty() && is_separator(t[0]))
            t.erase(0, 1);
        if (t.empty())
        {
            t = get_default_page_name();
            m_default_page = 1;
        }
    }
    else
    {
        std::string server;
        if (is_other_server(t, server))
        {
            m_external = 0;
            marks.known_server = true;
        }
        else
        {
            classify_domino_action(t);
            m_external = 1;
        }
        m_link_status = kLinkUnchecked;
    }
    u = std::move(t);
}

// 7e, f.
void CElement::settle_internal_address(std::string& u, std::string_view base,
                                       const std::string& start_root, CAddressMarks& marks)
{
    CError ignored; // resolve_link passes the status on unchanged
    if (marks.relative)
        resolve_link(start_root, "/", u, ignored);
    else if (!marks.known_server)
        marks.known_server = resolve_link(start_root, base, u, ignored) == 1;
    classify_domino_url(u);
    if (m_server_side == 0 && map_alias_to_url(u))
        return;
    const bool absolute = starts_with_no_case(u, "http:") || starts_with_no_case(u, "https:") ||
                          starts_with(u, "//") || (u.size() > 1 && u[1] == ':');
    std::string server;
    if (absolute && !marks.known_server && !is_other_server(u, server))
    {
        m_external = 1;
        m_link_status = kLinkUnchecked;
    }
}

void CElement::set_type_from_extension(std::string_view extension)
{
    std::string key(extension);
    lower_ascii(key);
    int type = 0;
    if (key.empty() || !find_extension_type(key, type))
        type = element_type::kUnclassified;
    m_type = type;
    if (equals_no_case(extension, "asp") && !get_internet_site_root().empty())
        m_server_side = 1;
}

void CElement::get_full_path(std::string& out) const
{
    const bool drive = m_path.size() > 1 && m_path[1] == ':';
    if (m_external == 0 && !m_path.empty() && !has_url_scheme(m_path) && !drive &&
        !starts_with(m_path, "//"))
    {
        join_path(get_start_root(), m_path, out);
        return;
    }
    out = m_path;
}

std::string CElement::full_url() const
{
    std::string out;
    get_full_path(out);
    return out;
}

bool CElement::is_text_document() const
{
    if (m_external != 0 || m_link_status == kLinkBroken)
        return false;
    switch (m_type)
    {
    case element_type::kUnclassified:
    case element_type::kHTMLPage:
    case element_type::kText:
    case element_type::kCGI:
    case element_type::kBookmark:
    case element_type::kType26:
    case element_type::kScript:
    case element_type::kStyleSheet:
        return true;
    case element_type::kImageMap:
        return is_local_folder_root(get_site_roots()->site_root);
    default:
        return is_domino_code(m_type);
    }
}

bool CElement::is_local_page_or_domino() const
{
    if (m_link_status == kLinkBroken)
        return false;
    if (is_local_folder_site() && m_external != 1)
        return m_type == element_type::kHTMLPage || m_type == element_type::kImageMap;
    return m_type == element_type::kHTMLPage || m_type == element_type::kCGI ||
           m_type == element_type::kNetData || is_domino_code(m_type);
}

bool CElement::is_found_local_page_or_domino() const
{
    if (m_link_status != kLinkFound)
        return false;
    if (is_local_folder_site())
        return m_type == element_type::kHTMLPage || m_type == element_type::kImageMap;
    return m_type == element_type::kHTMLPage || m_type == element_type::kCGI ||
           m_type == element_type::kType26 || m_type == element_type::kNetData ||
           is_domino_code(m_type);
}
