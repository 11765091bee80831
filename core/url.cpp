#include "core/url.h"

#include "core/link_values.h"
#include "core/site_values.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace
{
// Written before a read starts and read by every thread while it runs; atomics keep those
// reads well-defined without costing anything on the hot path.
std::atomic<int> g_case_sensitive{1};
std::atomic<int> g_slashes_important{1};
std::atomic<int> g_file_version{0};

constexpr auto npos = std::string_view::npos;

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool ends_with_separator(std::string_view text)
{
    return !text.empty() && is_separator(text.back());
}

// Position of the last "/" or "\" before the first "?", or npos.
std::size_t last_separator_before_query(std::string_view url)
{
    const std::string_view head = url.substr(0, url.find('?'));
    return head.find_last_of("/\\");
}

// The path up to and including its third "/", or the whole path with "/" appended when it
// ends before that without one.
std::string server_root_of(std::string_view path)
{
    std::size_t pos = npos;
    int count = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '/' && ++count == 3)
        {
            pos = i;
            break;
        }
    }
    if (pos != npos)
        return std::string(path.substr(0, pos + 1));
    std::string root(path);
    if (root.empty() || root.back() != '/')
        root.push_back('/');
    return root;
}

// True when url's bytes lie inside s, so that writing s would change url under our feet.
bool views_into(std::string_view url, const std::string& s)
{
    const std::less<const char*> before;
    return !url.empty() && !before(url.data(), s.data()) &&
           before(url.data(), s.data() + s.size() + 1);
}

bool crack_mode_3(std::string_view url, std::string& host, std::string& path, CError& err)
{
    std::size_t p = url.find("://");
    if (p == npos)
        p = url.find(":\\\\");
    if ((p == 4 || p == 5) && starts_with_no_case(url, "http"))
    {
        host.assign(url.substr(p + 3));
    }
    else if (p == 3 && starts_with_no_case(url, "ftp"))
    {
        host.assign(url.substr(6));
    }
    else
    {
        err.set(37, "Helper", "crack_URL", url);
        return false;
    }
    const std::size_t slash = host.find('/');
    if (slash != std::string::npos)
    {
        path.assign(host, slash);
        host.erase(slash);
    }
    // The path runs from the backslash to the end of the address, the part behind an
    // earlier-cut "/" included.
    const std::size_t backslash = host.find('\\');
    if (backslash != std::string::npos)
    {
        path.insert(0, host, backslash);
        host.erase(backslash);
    }
    return true;
}
} // namespace

void set_case_sensitive(int flag)
{
    g_case_sensitive.store(flag, std::memory_order_relaxed);
}
int is_case_sensitive()
{
    return g_case_sensitive.load(std::memory_order_relaxed);
}
void set_slashes_important(int flag)
{
    g_slashes_important.store(flag, std::memory_order_relaxed);
}
int is_slashes_important()
{
    return g_slashes_important.load(std::memory_order_relaxed);
}
void set_file_version(int version)
{
    g_file_version.store(version, std::memory_order_relaxed);
}
int get_file_version()
{
    return g_file_version.load(std::memory_order_relaxed);
}

int compare_names(std::string_view a, std::string_view b)
{
    if (is_case_sensitive() != 1)
        return compare_no_case(a, b);
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void lower_unless_case_sensitive(std::string& text)
{
    if (is_case_sensitive() != 1)
        lower_ascii_range(text, 0, text.size());
}

void lower_path_unless_case_sensitive(std::string& text)
{
    if (is_case_sensitive() != 1)
        lower_ascii_range(text, 0, text.find('?'));
}

void lower_folder_part(std::string& text)
{
    // The folder is what split_url keeps; a text without one has nothing to lower and stays
    // whole (joining split_url's two empty parts would lose it).
    const std::size_t sep = last_separator_before_query(text);
    if (sep != npos)
        lower_ascii_range(text, 0, sep + 1);
}

bool starts_with(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool has_path_prefix(std::string_view path, std::string_view prefix)
{
    if (!starts_with(path, prefix))
        return false;
    return ends_with_separator(prefix) || path.size() == prefix.size() ||
           is_separator(path[prefix.size()]);
}

bool is_http_url(std::string_view text)
{
    return starts_with_no_case(text, "http:") || starts_with_no_case(text, "https:");
}

std::size_t url_scheme_length(std::string_view text)
{
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !is_alpha(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == ':')
            return i >= 2 ? i + 1 : 0; // "C:" is a drive of the model's local paths
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

bool has_url_scheme(std::string_view text)
{
    return url_scheme_length(text) != 0;
}

bool has_unread_scheme(std::string_view text)
{
    return has_url_scheme(text) && !is_http_url(text) && !starts_with_no_case(text, "ftp:");
}

bool names_no_file(std::string_view link)
{
    const std::size_t first = link.find_first_not_of(" \t\r\n\f\v");
    if (first == npos)
        return false;
    link.remove_prefix(first);
    return starts_with_no_case(link, "javascript:") || starts_with_no_case(link, "data:");
}

bool has_file_name(std::string_view text)
{
    // Absent counts as lower than any position, hence the signed positions.
    const auto pos = [&](char c) -> std::ptrdiff_t
    {
        const std::size_t p = text.rfind(c);
        return p == npos ? -1 : static_cast<std::ptrdiff_t>(p);
    };
    const std::ptrdiff_t dot = pos('.');
    const std::ptrdiff_t query = pos('?');
    const std::ptrdiff_t slash = pos('/');
    if (slash >= dot && slash >= query)
        return false;
    if (slash <= 0)
        return true;
    return !is_separator(text[static_cast<std::size_t>(slash - 1)]);
}

void to_forward_slashes(std::string& text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
}

void to_backslashes(std::string& text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
}

void split_url(std::string_view url, std::string& folder, std::string& file)
{
    const std::size_t sep = last_separator_before_query(url);
    if (sep == npos)
    {
        folder.clear();
        file.clear();
        return;
    }
    std::string rest(url.substr(sep + 1)); // url may be a view of folder or file
    folder.assign(url.substr(0, sep + 1));
    file = std::move(rest);
}

void join_path(std::string_view folder, std::string_view name, std::string& out)
{
    std::string result;
    if (folder.empty())
    {
        result.assign(name);
    }
    else
    {
        result.reserve(folder.size() + name.size() + 1);
        result.assign(folder);
        const bool folder_sep = ends_with_separator(folder);
        const bool name_sep = !name.empty() && is_separator(name.front());
        if (folder_sep && name_sep)
            result.pop_back();
        else if (!folder_sep && !name_sep)
            result.push_back('/');
        result.append(name);
    }
    if (result.size() > 1 && ends_with_separator(result))
        result.pop_back();
    out = std::move(result);
}

std::string site_base_url(std::string_view address)
{
    std::string result;
    if (starts_with(address, "http"))
    {
        std::string host, path, scheme;
        CError err;
        if (crack_URL(address, host, path, scheme, err, 3))
        {
            result = starts_with_no_case(address, "https") ? "https://" : "http://";
            result += host;
            result += '/';
        }
        else
        {
            result.assign(address);
        }
    }
    else
    {
        std::size_t sep = address.rfind('/');
        if (sep == npos)
            sep = address.rfind('\\');
        if (sep != npos)
            result.assign(address.substr(0, sep + 1));
    }
    to_forward_slashes(result);
    return result;
}

namespace
{
// Where the user name and password of an address end: just past the "@" that closes them in
// the part after "//" and before the first "/" from rest on, or rest when there are none.
std::size_t user_info_end(std::string_view url, std::size_t rest, std::size_t host_end)
{
    const std::string_view authority = url.substr(
        rest, host_end == std::string_view::npos ? std::string_view::npos : host_end - rest);
    const std::size_t at = authority.rfind('@');
    return at == std::string_view::npos ? rest : rest + at + 1;
}
} // namespace

void normalise_url(std::string& url, int lower_path)
{
    const std::size_t first = url.find('/');
    if (first == std::string::npos || first + 1 >= url.size() || url[first + 1] != '/')
        return;
    const std::size_t rest = first + 2;
    const std::size_t host_end = url.find('/', rest);
    // The user name and password keep their case: a server compares them as they are.
    const std::size_t host_start = user_info_end(url, rest, host_end);
    lower_ascii_range(url, 0, rest);
    if (host_end == std::string::npos)
    {
        url.push_back('/');
        lower_ascii_range(url, host_start, url.size());
        return;
    }
    lower_ascii_range(url, host_start, host_end + 1);
    if (lower_path != 0 && is_case_sensitive() == 0)
    {
        const std::size_t query = url.find('?', host_end + 1);
        lower_ascii_range(url, host_end + 1, query);
    }
}

bool crack_URL(std::string_view url, std::string& host, std::string& path, std::string& scheme,
               CError& err, int mode)
{
    if (views_into(url, host) || views_into(url, path) || views_into(url, scheme))
    {
        const std::string copy(url);
        return crack_URL(copy, host, path, scheme, err, mode);
    }
    host.clear();
    path.clear();
    scheme.clear();
    if (mode == 3)
        return crack_mode_3(url, host, path, err);

    const auto fail = [&](int code)
    {
        err.set(code, "Helper", "crack_URL", url);
        return false;
    };
    std::size_t d = 0;
    bool ftp_with_slashes = false;
    if (starts_with_no_case(url, "http"))
    {
        const std::size_t p = url.find("://");
        if (p != 4 && p != 5)
            return fail(37);
        host.assign(url.substr(p + 3));
        d = p;
    }
    else if (starts_with_no_case(url, "ftp"))
    {
        if (url.size() <= 7)
            return fail(37);
        d = 3;
        const char c4 = url[4];
        const char c5 = url[5];
        if (c4 == '/' && c5 == '/')
        {
            host.assign(url.substr(6));
            ftp_with_slashes = true;
        }
        else if ((c4 == '/' && c5 == '\\') || (c4 == '\\' && c5 == '/'))
        {
            if (mode != 1)
                return fail(37);
            host.assign(url.substr(6));
        }
        else if ((c4 == '\\' && c5 == '\\') || !is_separator(c4))
        {
            return fail(37);
        }
        // A single separator followed by anything else leaves the host empty.
    }
    else
    {
        return fail(37);
    }

    scheme.assign(url.substr(0, d));
    scheme += "://";

    const std::size_t s = host.find('/');
    const std::size_t b = host.find('\\');
    std::size_t split = std::string::npos;
    if (s == std::string::npos && b == std::string::npos)
        return true;
    if (b == std::string::npos || (s != std::string::npos && s < b))
    {
        split = s;
    }
    else if (s != std::string::npos) // both, the backslash first
    {
        if (mode != 1)
            return fail(55);
        split = b;
    }
    else if (b + 1 == host.size())
    {
        split = b;
    }
    else
    {
        // Mode 1 splits at the backslash, except an FTP address written with slashes whose host
        // part ends in neither separator.
        const char last = host.back();
        if (mode != 1 || (ftp_with_slashes && last != '/' && last != '\\'))
            return fail(55);
        split = b;
    }
    path.assign(host, split);
    host.erase(split);
    return true;
}

std::ptrdiff_t next_path_segment(std::string_view path, std::ptrdiff_t position,
                                 std::string& segment)
{
    const auto size = static_cast<std::ptrdiff_t>(path.size());
    if (position == 0 && size > 2 && starts_with(path, "//"))
    {
        segment = "//";
        return 2;
    }
    if (position < 0 || position >= size)
        return -1;
    const auto start = static_cast<std::size_t>(position);
    const std::size_t sep = path.find_first_of("/\\", start);
    if (sep == npos)
    {
        segment.assign(path.substr(start));
        return size + 1;
    }
    segment.assign(path.substr(start, sep - start + 1));
    return static_cast<std::ptrdiff_t>(sep) + 1;
}

void apply_path_segment(std::string_view segment, std::string& path)
{
    if (segment == "/" || segment == "\\" || segment == "./" || segment == ".\\")
        return;
    if (segment == "//")
    {
        path = "//";
        return;
    }
    if (segment.size() >= 3 && segment[1] == ':' && segment[2] == '/')
    {
        path.assign(segment);
        return;
    }
    if (segment == "../" || segment == "..\\")
    {
        // Within the site the climb stops at its root; elsewhere at the server's root.
        const std::string& site_root = get_site_root();
        if (starts_with_no_case(path, site_root) && path.size() > site_root.size() &&
            path[site_root.size()] == '/')
        {
            if (path.size() == site_root.size() + 1)
                return;
        }
        else if (path == server_root_of(path))
        {
            return;
        }
        std::string_view head = path;
        if (ends_with_separator(head))
            head.remove_suffix(1);
        const std::size_t slash = head.rfind('/');
        if (slash == npos)
            path = "/";
        else
            path.erase(slash + 1);
        return;
    }
    path.append(segment);
}

int resolve_link(std::string_view root, std::string_view base, std::string& link, CError& err)
{
    (void)err; // passed on to callers' chains; none of the steps here reports
    if (link.empty())
        return 0;
    if (starts_with(link, "//") || (link.size() > 1 && link[1] == ':'))
        return 0;

    std::string c;
    std::string server;
    if (link.front() == '/')
    {
        link.erase(0, 1);
        if (!starts_with(base, "/"))
        {
            std::string base_url(base);
            if (is_other_server(base_url, server))
            {
                join_path(server, link, link);
                return 1;
            }
        }
        c = "/";
    }
    else
    {
        c.assign(base);
    }

    if (c.find('?') != std::string::npos)
    {
        std::string file;
        split_url(std::string_view(c).substr(0, c.find('?')), c, file);
    }

    int result = 0;
    if (is_http_url(c))
        result = is_other_server(c, server) ? 1 : 0;

    std::string folder, name;
    split_url(link, folder, name);

    if (folder.empty())
    {
        if (link == ".")
        {
            link = c;
        }
        else if (link == "..")
        {
            // An absolute folder is climbed as it stands; prefixing the root to it would
            // give an address that names nothing.
            if (!c.empty() && (result == 1 || starts_with_no_case(c, "http")))
                link = c;
            else
                link = std::string(root) + c;
            apply_path_segment("../", link);
            make_site_relative(root, link);
        }
        else
        {
            join_path(c, link, link);
        }
        return result;
    }

    if (!c.empty() && c.back() == '/')
        c.pop_back();
    std::string w;
    if (!c.empty() && (result == 1 || starts_with_no_case(c, "http")))
        w = std::move(c);
    else
        join_path(root, c, w);
    w.push_back('/');

    std::string_view segments = folder;
    if (!segments.empty() && segments.front() == '/')
        segments.remove_prefix(1);
    std::string segment;
    for (std::ptrdiff_t pos = next_path_segment(segments, 0, segment); pos != -1;
         pos = next_path_segment(segments, pos, segment))
        apply_path_segment(segment, w);

    if (name == "." || name == "..")
    {
        if (name == "..")
            apply_path_segment("../", w);
        make_site_relative(root, w);
        if (w.empty() || w.back() != '/')
            w.push_back('/');
        link = std::move(w);
    }
    else
    {
        if (!name.empty())
            join_path(w, name, w);
        make_site_relative(root, w);
        link = std::move(w);
    }

    if (link.empty())
        link = "/";
    if (!is_http_url(link) && !(link.size() > 1 && link[1] == ':') && !starts_with(link, "//") &&
        link.front() != '/')
        link.insert(0, 1, '/');
    return result;
}

void make_site_relative(std::string_view root, std::string& path)
{
    // A root that stops inside a segment ("http://h/site" before "http://h/site2/") is no
    // prefix of the path: stripping it would name a different file.
    if (root.empty() || !has_path_prefix(path, root))
        return;
    path.erase(0, root.size());
    if (path.empty() || !is_separator(path.front()))
        path.insert(0, 1, '/');
}

void make_relative_link(std::string_view target, std::string_view source_folder, std::string& out)
{
    if (has_url_scheme(target))
    {
        out.assign(target);
        return;
    }
    std::string source(source_folder);
    if (!ends_with_separator(source))
        source.push_back('/');

    // Each side keeps its own spelling of the common part, so that a case-blind match strips
    // the right bytes from both.
    std::string seg_source, seg_target;
    std::ptrdiff_t pos_source = 0;
    std::ptrdiff_t pos_target = 0;
    for (;;)
    {
        const std::ptrdiff_t next_source = next_path_segment(source, pos_source, seg_source);
        const std::ptrdiff_t next_target = next_path_segment(target, pos_target, seg_target);
        if (next_source == -1 || next_target == -1 || compare_names(seg_source, seg_target) != 0)
            break;
        pos_source = next_source;
        pos_target = next_target;
    }
    const auto rest_from = [](std::string_view text, std::ptrdiff_t pos)
    {
        std::string rest(text.substr(std::min(static_cast<std::size_t>(pos), text.size())));
        if (pos > 0 && (rest.empty() || !is_separator(rest.front())))
            rest.insert(0, 1, '/');
        return rest;
    };

    std::string result;
    if (pos_source < static_cast<std::ptrdiff_t>(source.size()))
    {
        const std::string rest = rest_from(source, pos_source);
        std::string segment;
        std::ptrdiff_t pos = next_path_segment(rest, 0, segment);
        if (pos != -1 && segment == "/")
            pos = next_path_segment(rest, pos, segment);
        for (; pos != -1; pos = next_path_segment(rest, pos, segment))
            result += "../";
    }
    join_path(result, rest_from(target, pos_target), result);
    if (!result.empty() && is_separator(result.front()))
        result.erase(0, 1);
    out = std::move(result);
}

namespace
{
// The link without its query and fragment.
std::string_view link_part(std::string_view link)
{
    link = link.substr(0, link.find('?'));
    return link.substr(0, link.find('#'));
}

// Non-breaking spaces become plain spaces: the UTF-8 character, and a lone 0xA0 byte that is
// not part of a UTF-8 sequence (the old single-byte form). Other characters stay whole.
void non_breaking_to_space(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        if (c >= 0xC2 && c <= 0xF4)
        {
            length = c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4);
            for (std::size_t k = 1; k < length; ++k)
            {
                if (i + k >= text.size() ||
                    (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                {
                    length = 1;
                    break;
                }
            }
        }
        if ((length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) == 0xA0) ||
            (length == 1 && c == 0xA0))
            out.push_back(' ');
        else
            out.append(text, i, length);
        i += length;
    }
    text = std::move(out);
}

// Reads the value of the attribute at pos of the tag; empty when it has none.
std::string attribute_value_at(const std::string& tag, std::size_t pos)
{
    std::string attribute = tag.substr(pos);
    std::string value;
    CError err;
    parse_primary_link(value, attribute, err, false);
    return value;
}

// The bytes [first, last) of one attribute value in a piece of HTML, without its quotes; quote
// is the quote character around it, 0 for an unquoted value.
struct CAttributeValue
{
    std::size_t first;
    std::size_t last;
    char quote;
};

bool is_control_byte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Every attribute value of the text, in order: the text behind each "=" that stands outside a
// value, quoted with " or ', or unquoted up to a space, a control character or ">".
std::vector<CAttributeValue> attribute_values(std::string_view text)
{
    std::vector<CAttributeValue> values;
    for (std::size_t i = text.find('='); i != npos; i = text.find('=', i))
    {
        ++i;
        while (i < text.size() && (text[i] == ' ' || is_control_byte(text[i])))
            ++i;
        if (i >= text.size())
            break;
        const char quote = text[i];
        if (quote == '"' || quote == '\'')
        {
            const std::size_t close = text.find(quote, i + 1);
            const std::size_t last = close == npos ? text.size() : close;
            values.push_back({i + 1, last, quote});
            i = close == npos ? text.size() : close + 1;
            continue;
        }
        std::size_t last = i;
        while (last < text.size() && text[last] != ' ' && text[last] != '>' &&
               !is_control_byte(text[last]))
            ++last;
        values.push_back({i, last, 0});
        i = last;
    }
    return values;
}

// Where in the raw text an old link was found: the bytes to replace.
struct CLinkMatch
{
    std::size_t first = 0;
    std::size_t last = 0;
};

// Looks for the old link (without query and fragment, forward slashes) in the value, read as a
// link is read: decoded, control characters dropped, backslashes as slashes. whole: only a
// value whose link (trimmed, before its query and fragment) is the old link; otherwise the
// first occurrence anywhere in the value.
bool find_link_in_value(std::string_view text, const CAttributeValue& value,
                        std::string_view old_part, bool whole, CLinkMatch& match)
{
    std::vector<CDecodedSpan> spans;
    const std::string decoded =
        decode_link_spans(text.substr(value.first, value.last - value.first), spans);
    std::string link;
    std::vector<CDecodedSpan> link_spans;
    link.reserve(decoded.size());
    link_spans.reserve(decoded.size());
    for (std::size_t k = 0; k < decoded.size(); ++k)
    {
        if (is_control_byte(decoded[k]))
            continue;
        link.push_back(decoded[k] == '\\' ? '/' : decoded[k]);
        link_spans.push_back(spans[k]);
    }
    std::size_t at = npos;
    if (whole)
    {
        const std::size_t begin = link.find_first_not_of(' ');
        if (begin == npos)
            return false;
        const std::size_t end =
            std::min(link.find_first_of("?#", begin), link.find_last_not_of(' ') + 1);
        if (std::string_view(link).substr(begin, end - begin) == old_part)
            at = begin;
    }
    else
        at = link.find(old_part);
    if (at == npos)
        return false;
    match.first = value.first + link_spans[at].first;
    match.last = value.first + link_spans[at + old_part.size() - 1].last;
    return true;
}
} // namespace

void replace_link_in_text(std::string& text, std::string_view old_link, std::string_view new_link)
{
    std::string old_part(link_part(old_link));
    std::string new_part(link_part(new_link));
    non_breaking_to_space(old_part);
    non_breaking_to_space(new_part);
    escape_char(new_part, ' ');
    to_forward_slashes(new_part);
    // Separators compare alike, so a link written with backslashes is found by either form.
    to_forward_slashes(old_part);
    // An empty old link occurs nowhere; finding it at the start would prefix the new one.
    if (old_part.empty())
        return;

    std::vector<CAttributeValue> values = attribute_values(text);
    if (values.empty())
        values.push_back({0, text.size(), 0}); // a bare link: the whole text is its value
    CLinkMatch match;
    std::size_t in_value = values.size();
    for (std::size_t v = 0; v < values.size() && in_value == values.size(); ++v)
        if (find_link_in_value(text, values[v], old_part, true, match))
            in_value = v;
    for (std::size_t v = 0; v < values.size() && in_value == values.size(); ++v)
        if (find_link_in_value(text, values[v], old_part, false, match))
            in_value = v;
    if (in_value == values.size())
        return;
    // The new link must not end the value early.
    if (const char quote = values[in_value].quote; quote != 0)
        escape_char(new_part, quote);
    text.replace(match.first, match.last - match.first, new_part);
}

void replace_applet_link(std::string& tag, std::string_view new_codebase, std::string_view new_code)
{
    std::string joined;
    join_path(new_codebase, new_code, joined);
    const std::string lower = lowered(tag);
    const std::size_t codebase = lower.find("codebase");
    if (codebase == std::string::npos)
    {
        const std::size_t code = lower.find("code");
        if (code != std::string::npos)
            replace_link_in_text(tag, attribute_value_at(tag, code), joined);
        return;
    }

    const std::string codebase_value = attribute_value_at(tag, codebase);
    std::string code_value;
    if (!codebase_value.empty())
    {
        replace_link_in_text(tag, codebase_value, new_codebase);
        code_value.assign(new_code);
    }
    else
    {
        code_value = std::move(joined);
    }

    const std::string relowered = lowered(tag);
    std::size_t code = relowered.find("code");
    while (code != std::string::npos && code + 4 < relowered.size() && relowered[code + 4] == 'b')
        code = relowered.find("code", code + 1);
    if (code != std::string::npos)
        replace_link_in_text(tag, attribute_value_at(tag, code), code_value);
}

void short_path_name(std::string_view long_path, std::string& out)
{
    out.assign(long_path);
}

std::string without_password(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos)
        return std::string(url);
    const std::size_t rest = scheme_end + 3;
    const std::size_t host_end = url.find_first_of("/?#", rest);
    const std::size_t host_start = user_info_end(url, rest, host_end);
    if (host_start == rest)
        return std::string(url);
    const std::string_view user_info = url.substr(rest, host_start - 1 - rest);
    const std::size_t colon = user_info.find(':');
    if (colon == std::string_view::npos)
        return std::string(url);
    std::string out(url.substr(0, rest + colon + 1));
    out += "******";
    out += url.substr(host_start - 1);
    return out;
}
