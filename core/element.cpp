/*
 * Keeps the process-wide table from file extension to type code and the parts of CElement that
 * copy, reset, tag and classify one address. Built-in rows fill the table on first use, and the
 * user's own extensions are laid over them. An element stores just the type code, and its tests
 * compare that code, a few also looking at path, link status or server-side mark. Rarely used
 * texts and META tags live in a block allocated on first write, while readers of an element
 * without one share a constant empty block.
 */
#include "core/element.h"

#include "core/url.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"

#include <array>
#include <functional>
#include <unordered_map>

namespace
{
// Indexed by type code, so the order must match element_type. A forgotten row still compiles:
// later meanings shift down by one and the last becomes empty.
constexpr std::array<std::string_view, element_type::kCount> kTypeMeanings = {
    "unclassified",
    "HTML page",
    "text file",
    "GIF image",
    "JPEG image",
    "bitmap image",
    "PDF document",
    "video",
    "sound",
    "mail link",
    "server program (CGI)",
    "executable",
    "ZIP archive",
    "GZIP archive",
    "Java applet",
    "ActiveX control",
    "FTP link",
    "gopher link",
    "image map",
    "bookmark page",
    "folder",
    "news link",
    "telnet link",
    "access protected",
    "PostScript file",
    "compressed file",
    "frame",
    "Net.Data macro",
    "site-map file",
    "script file",
    "PNG image",
    "style sheet",
    "Domino database",
    "Domino document or page command",
    "Domino view",
    "Domino form",
    "Domino navigator",
    "Domino search",
    "Domino agent",
    "word-processor document",
    "spreadsheet",
    "presentation",
    "WordPerfect document",
};

// "sml" is listed twice, as it always was; the second row changes nothing. "docx" is read for
// its hyperlinks like "doc".
constexpr std::array<CExtensionType, 62> kBuiltinExtensions = {{
    {"htm", 1},    {"html", 1}, {"shtm", 1}, {"shtml", 1}, {"htp", 1},    {"stm", 1},   {"stml", 1},
    {"sml", 1},    {"asp", 1},  {"sml", 1},  {"cfm", 1},   {"nsf", 32},   {"gif", 3},   {"jpeg", 4},
    {"jpg", 4},    {"jfif", 4}, {"jpe", 4},  {"png", 30},  {"xbm", 5},    {"bmp", 5},   {"pdf", 6},
    {"map", 18},   {"ra", 8},   {"ram", 8},  {"rm", 8},    {"wav", 8},    {"au", 8},    {"snd", 8},
    {"mid", 8},    {"mmm", 8},  {"rmi", 8},  {"aif", 8},   {"aiff", 8},   {"aifc", 8},  {"avi", 7},
    {"mpg", 7},    {"mpeg", 7}, {"mov", 7},  {"qt", 7},    {"cgi", 10},   {"pl", 10},   {"css", 31},
    {"class", 14}, {"jar", 14}, {"js", 29},  {"ls", 29},   {"mocha", 29}, {"exe", 11},  {"bin", 11},
    {"zip", 12},   {"gz", 13},  {"z", 25},   {"txt", 2},   {"vb", 15},    {"cab", 15},  {"ps", 24},
    {"vpx", 28},   {"doc", 39}, {"xls", 40}, {"ppt", 41},  {"wpd", 42},   {"docx", 39},
}};

// Used when the string table gives an empty text for kBookmarkMetaString.
constexpr std::string_view kDefaultBookmarkName = "plexarium bookmark";

// With std::equal_to<>, is_transparent lets find() take a string_view directly, so a lookup builds
// no temporary std::string.
struct StringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};

using ExtensionMap = std::unordered_map<std::string, int, StringHash, std::equal_to<>>;

// Overwrites existing keys, so running it again restores built-in rows that were removed or given
// another type.
void enter_builtin_rows(ExtensionMap& map)
{
    for (const auto& row : kBuiltinExtensions)
        map.insert_or_assign(std::string(row.extension), row.type);
}

// Filled with the built-in rows on first use, so elements classify sensibly even in a program
// (or test) that never calls init_extension_types.
ExtensionMap& extension_map()
{
    // The language runs this initializer once even if several threads arrive together. Later
    // changes have no such protection, so they must not overlap lookups.
    static ExtensionMap map = []
    {
        ExtensionMap m;
        m.reserve(101);
        enter_builtin_rows(m);
        return m;
    }();
    return map;
}

std::vector<std::string>& html_extension_list()
{
    static std::vector<std::string> list;
    return list;
}

// Relies on the Domino codes being contiguous, 32 to 38. A Domino type numbered outside that range
// would be missed by every test that calls this.
bool is_domino(int type)
{
    return type >= element_type::kDominoDatabase && type <= element_type::kDominoAgent;
}
} // namespace

std::string_view element_type_meaning(int type)
{
    // Checked before the cast, since a negative code would turn into a huge index. Both -1 and 43
    // give "unclassified".
    if (type < 0 || type >= element_type::kCount)
        return kTypeMeanings[0];
    return kTypeMeanings[static_cast<std::size_t>(type)];
}

std::span<const CExtensionType> builtin_extension_types()
{
    return kBuiltinExtensions;
}

void init_extension_types(std::span<const std::string> extensions)
{
    ExtensionMap& map = extension_map();
    // Built-in rows go first so that the user's list wins: a listed "GIF" ends as type 1, not 3. A
    // later call without it puts 3 back.
    enter_builtin_rows(map);
    for (const auto& extension : extensions)
        map.insert_or_assign(lowered(extension), element_type::kHTMLPage);
}

bool is_known_extension(std::string_view extension)
{
    // Keys are stored in lower case and compared exactly, so "htm" is found and "HTM" is not;
    // callers lower-case first.
    const ExtensionMap& map = extension_map();
    return map.find(extension) != map.end();
}

// On a miss, type is left untouched, so a caller can preset its default.
bool find_extension_type(std::string_view extension, int& type)
{
    const ExtensionMap& map = extension_map();
    const auto it = map.find(extension);
    if (it == map.end())
        return false;
    type = it->second;
    return true;
}

bool remove_extension_type(std::string_view extension)
{
    ExtensionMap& map = extension_map();
    const auto it = map.find(extension);
    if (it == map.end())
        return false;
    map.erase(it);
    return true;
}

void set_html_extensions(std::vector<std::string> extensions)
{
    html_extension_list() = std::move(extensions);
}

// Refers to the live list: a later set_html_extensions changes what a held reference shows.
const std::vector<std::string>& html_extensions()
{
    return html_extension_list();
}

namespace
{
// The META list of a copy: each source entry goes to the head of the emptied list, which
// reverses the order.
std::vector<CMetaData> reversed(const std::vector<CMetaData>& meta)
{
    return {meta.rbegin(), meta.rend()};
}
} // namespace

CElement::CElement(const CElement& other)
    : m_path(other.m_path), m_default_page(other.m_default_page), m_type(other.m_type),
      m_link_status(other.m_link_status), m_external(other.m_external),
      m_robots_excluded(other.m_robots_excluded), m_server_side(other.m_server_side),
      m_title(other.m_title), m_content_flags(other.m_content_flags)
{
    if (other.m_texts)
    {
        // Copies the whole block, list included; the next line then replaces the list with its
        // reverse. Tags c, b, a become a, b, c, and a copy of the copy has the source's order
        // again.
        m_texts = std::make_unique<CElementTexts>(*other.m_texts);
        m_texts->meta = reversed(other.m_texts->meta);
    }
}

CElement& CElement::operator=(const CElement& other)
{
    // More than a shortcut: without it, assigning an element to itself would reverse its META
    // list.
    if (this == &other)
        return *this;
    m_path = other.m_path;
    m_default_page = other.m_default_page;
    m_type = other.m_type;
    m_link_status = other.m_link_status;
    m_external = other.m_external;
    m_robots_excluded = other.m_robots_excluded;
    m_server_side = other.m_server_side;
    m_title = other.m_title;
    m_content_flags = other.m_content_flags;
    if (!other.m_texts)
        m_texts.reset();
    else
    {
        CElementTexts& texts = own_texts();
        texts = *other.m_texts;
        texts.meta = reversed(other.m_texts->meta);
    }
    return *this;
}

// Handed out as const, so getters can return references for elements without texts and no caller
// can write into the shared block.
const CElement::CElementTexts& CElement::no_texts()
{
    static const CElementTexts none;
    return none;
}

CElement::CElementTexts& CElement::own_texts()
{
    if (!m_texts)
        m_texts = std::make_unique<CElementTexts>();
    return *m_texts;
}

void CElement::set_text(std::string CElementTexts::*text, std::string_view value)
{
    // An empty value on an element that has a block still clears the text, but the block stays
    // allocated.
    if (value.empty() && !m_texts)
        return;
    (own_texts().*text).assign(value);
}

void CElement::reset()
{
    m_title.clear();
    // Frees the block, so references obtained earlier from the text getters or meta_list() dangle
    // after this.
    m_texts.reset();
    m_link_status = kLinkUnchecked;
    m_content_flags = 0;
}

void CElement::add_meta_tag(std::string_view name, std::string_view content)
{
    // Author and generator never enter the list; with repeated tags the last one wins.
    if (equals_no_case(name, "author"))
    {
        set_author(content);
        return;
    }
    if (equals_no_case(name, "generator"))
    {
        set_generator(content);
        return;
    }
    std::vector<CMetaData>& meta = own_texts().meta;
    // Shifts older entries up by one, so a position held across this call names a different entry:
    // position 1 in a, b is b, but in n, a, b it is a.
    meta.insert(meta.begin(), CMetaData{std::string(name), std::string(content)});
    std::string bookmark = load_string(kBookmarkMetaString);
    if (bookmark.empty())
        bookmark = kDefaultBookmarkName;
    // The tag also stays in the list. reset() does not undo the type.
    if (equals_no_case(name, bookmark))
        m_type = element_type::kBookmark;
}

CElement::MetaPosition CElement::first_meta_position() const
{
    return meta_list().empty() ? kNoMetaPosition : 0;
}

void CElement::skip_meta(MetaPosition& position) const
{
    // Needed because incrementing kNoMetaPosition wraps to 0 and would restart the walk. In a list
    // of two, positions run 0, 1, kNoMetaPosition.
    if (position == kNoMetaPosition)
        return;
    ++position;
    if (position >= meta_list().size())
        position = kNoMetaPosition;
}

std::string CElement::next_meta_name(MetaPosition& position) const
{
    // Also catches kNoMetaPosition, the largest size_t. An entry may have an empty name too, so
    // loops should test the position, not the text.
    if (position >= meta_list().size())
    {
        position = kNoMetaPosition;
        return {};
    }
    std::string name = meta_list()[position].name;
    skip_meta(position);
    return name;
}

// Advances just as next_meta_name does. To get both parts of one entry, call one of them with a
// copy of the position.
std::string CElement::next_meta_content(MetaPosition& position) const
{
    if (position >= meta_list().size())
    {
        position = kNoMetaPosition;
        return {};
    }
    std::string content = meta_list()[position].content;
    skip_meta(position);
    return content;
}

bool CElement::is_cgi_script() const
{
    return m_type == element_type::kCGI;
}

bool CElement::is_parsable_page(int over_http) const
{
    switch (m_type)
    {
    case element_type::kHTMLPage:
    case element_type::kBookmark:
    case element_type::kType26:
        return true;
    default:
        break;
    }
    // These pages are produced by a server, so they can be parsed only when the site is read over
    // HTTP or the element is marked server-side. A CGI element with neither gives false.
    if (m_type == element_type::kCGI || is_domino(m_type))
        return over_http != 0 || m_server_side == 1;
    return false;
}

bool CElement::is_never_fetched() const
{
    switch (m_type)
    {
    case element_type::kMailto:
    case element_type::kGopher:
    case element_type::kFolder:
    case element_type::kNews:
    case element_type::kTelnet:
        return true;
    case element_type::kUnclassified:
        return has_unread_scheme(m_path); // "tel:", "file:" and the like
    default:
        return false;
    }
}

bool CElement::is_found_absolute() const
{
    return m_link_status == kLinkFound && !m_path.empty() && m_path[0] == '/';
}

bool CElement::is_domino_type() const
{
    return is_domino(m_type);
}

bool CElement::is_in_domino_database() const
{
    const std::string_view path = m_path;
    // The query is cut off first, so "/a.html?f=x.nsf" gives false and "/db/x.nsf/view?Open" true.
    // The match is case-sensitive.
    return path.substr(0, path.find('?')).find(".nsf") != std::string_view::npos;
}

// Differs from is_parsable_page: Net.Data macros count here, kType26 does not, and server-made
// types need no HTTP.
bool CElement::is_page_type() const
{
    switch (m_type)
    {
    case element_type::kHTMLPage:
    case element_type::kCGI:
    case element_type::kBookmark:
    case element_type::kNetData:
        return true;
    default:
        return is_domino(m_type);
    }
}

bool CElement::is_image() const
{
    switch (m_type)
    {
    case element_type::kGIF:
    case element_type::kJPEG:
    case element_type::kBitmap:
    case element_type::kPNG:
        return true;
    default:
        return false;
    }
}
