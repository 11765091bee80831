// managed_site_config.cpp: the managed site's settings file.
#include "engine/read/managed_site_config.h"

#include "core/url.h"
#include "engine/storage/site_folders.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace
{

// Turns a managed site's settings text into stored site settings, and composes that text anew.
// Reading goes from split_lines through parse_block, which sorts lines into a block's fields, to
// check_block, which judges the values; a failed step leaves one sentence in message, and the
// caller's config stays as it was. Composing replaces the block that the new address belongs to
// and carries the other block's old text over unread. For storing, a block becomes a CSiteInfo and
// goes to the profile inside a settings batch, so configure_managed_site_from_file can roll back
// all sites together.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFriendlyHeader = "[FRIENDLY NAME]";
// These two markers include the empty line after the header and serve the raw text search in
// compose_managed_site_config. The parser works on split lines, so it compares the bare headers
// below and tests the empty line separately.
constexpr std::string_view kLocalMarker = "[LOCAL]\r\n\r\n";
constexpr std::string_view kHttpMarker = "[HTTP]\r\n\r\n";
constexpr std::string_view kLocalHeader = "[LOCAL]";
constexpr std::string_view kHttpHeader = "[HTTP]";

// The values index kHeaders and the seen array of parse_block, so the order here and in kHeaders
// must stay the same. A new section also needs a case in parse_block and a line in
// compose_managed_site_config, because a block with only some of its sections is refused.
enum Section
{
    kUrl,
    kSiteRoot,
    kInternetSiteRoot,
    kDefaultPage,
    kCaseSensitive,
    kExcludes,
    kAliases,
    kServers,
    kSectionCount
};
constexpr std::array<std::string_view, kSectionCount> kHeaders = {
    "[URL]",          "[SITE ROOT]",      "[INTERNET SITE ROOT]",
    "[DEFAULT PAGE]", "[CASE SENSITIVE]", "[EXCLUDES]",
    "[ALIASES]",      "[SERVERS]"};
// The spaces belong to the separator: a "*" without a space on both sides stays part of the alias
// or its location.
constexpr std::string_view kAliasSeparator = " * ";

// List sections hold any number of lines up to kManagedConfigMaxItems, none included; the other
// sections hold at most one.
bool is_list(int section)
{
    return section == kExcludes || section == kAliases || section == kServers;
}

/// The lines of text split at CR LF; a line holding a lone CR or LF makes the file damaged.
bool split_lines(std::string_view text, std::vector<std::string_view>& lines)
{
    // The lines are views into text, so text must outlive them. A CR LF at the very end adds no
    // empty line: "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
    while (!text.empty())
    {
        const std::size_t end = text.find(kCrLf);
        const std::string_view line = text.substr(0, end);
        // The line was cut at the first CR LF, so a CR or LF still in it stands alone. "a\r\r\nb"
        // is cut to "a\r" and refused.
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return false;
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + kCrLf.size());
    }
    return true;
}

bool has_control_character(std::string_view value)
{
    for (const char c : value)
    {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters below 0x20; the cast keeps accented and other non-ASCII text acceptable.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

// A value is one line of printable text of bounded length.
bool check_value(std::string_view what, std::string_view value, std::string& message)
{
    if (value.size() > kManagedConfigMaxValue)
    {
        message = std::string(what) + " is longer than " + std::to_string(kManagedConfigMaxValue) +
                  " characters.";
        return false;
    }
    if (has_control_character(value))
    {
        message = std::string(what) + " holds a line break or another control character.";
        return false;
    }
    return true;
}

// The path with backslashes as slashes and the escapes of ".", "/" and "\" undone, in lower
// case: the form in which ".." segments and roots are compared.
std::string comparable_path(std::string_view path)
{
    // For example "%2E%2e\Docs" becomes "../docs". Escapes other than the three named stay as they
    // are written, apart from the lower case.
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        // Both digits must be there: in "a%2" the test fails at the "%", which is then copied like
        // any other character.
        if (path[i] == '%' && i + 2 < path.size())
        {
            const std::string code = lowered(path.substr(i + 1, 2));
            if (code == "2e" || code == "2f" || code == "5c")
            {
                // An escaped backslash becomes a slash, just as a plain one does below.
                out += code == "2e" ? '.' : '/';
                i += 2;
                continue;
            }
        }
        out += path[i] == '\\' ? '/' : lower_ascii(path[i]);
    }
    return out;
}

// Tells whether one whole segment of the path is "..". "a/../b" and "a/%2e%2e" match, while "a..b"
// does not; dots after a "?" or "#" are not looked at.
bool has_parent_segment(std::string_view path)
{
    const std::string p = comparable_path(path);
    std::size_t start = 0;
    // The "=" lets a path that ends in "/" run one more round with an empty segment, which is
    // harmless, as start may equal the size in compare. After the last segment start is size + 1
    // and the loop ends.
    while (start <= p.size())
    {
        std::size_t end = p.find_first_of("/?#", start);
        if (end == std::string::npos)
            end = p.size();
        if (p.compare(start, end - start, "..") == 0)
            return true;
        if (end < p.size() && p[end] != '/')
            break; // a query or fragment is no path
        start = end + 1;
    }
    return false;
}

bool is_http_address(std::string_view value)
{
    return starts_with_no_case(value, "http://") || starts_with_no_case(value, "https://");
}

// A local path the file may name: "/...", "//host/share/..." or a drive form "X:/...".
bool is_absolute_local(std::string_view value)
{
    if (!value.empty() && (value[0] == '/' || value[0] == '\\'))
        return true;
    // Setting bit 0x20 folds a letter to lower case, so "C:/" and "c:\" both count. A drive
    // without a slash after the colon, as in "C:site", is not absolute.
    return value.size() >= 3 && ((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z') &&
           value[1] == ':' && (value[2] == '/' || value[2] == '\\');
}

// Whether path lies at or below root (compared as comparable_path, on a segment boundary).
bool lies_under(std::string_view path, std::string_view root)
{
    // With the root "/srv/web/" the comparison uses "/srv/web": "/srv/web", "/srv/web/a" and
    // "/srv/web?x" lie under it, "/srv/web2" does not. A root made of slashes only becomes empty,
    // and nothing lies under it.
    std::string r = comparable_path(root);
    const std::string p = comparable_path(path);
    while (!r.empty() && r.back() == '/')
        r.pop_back();
    if (r.empty() || p.compare(0, r.size(), r) != 0)
        return false;
    return p.size() == r.size() || p[r.size()] == '/' || p[r.size()] == '?';
}

// A path inside the site: relative to it ("/private", "cgi-bin") or, when absolute (a URL, a
// local path), below the site root; never with "..".
bool check_site_path(std::string_view what, std::string_view path, std::string_view root,
                     std::string& message)
{
    // This comes first because the messages below quote the path, which by then is one line of
    // bounded length.
    if (!check_value(what, path, message))
        return false;
    if (has_parent_segment(path))
    {
        message = std::string(what) + " \"" + std::string(path) + "\" holds \"..\".";
        return false;
    }
    // A single leading slash does not make a path absolute here: "/private" is read as relative to
    // the site and is not compared with the root. A scheme, a drive letter or a double slash or
    // backslash brings in the root test.
    const bool absolute = path.find("://") != std::string_view::npos ||
                          (path.size() >= 2 && path[1] == ':') || path.starts_with("//") ||
                          path.starts_with("\\\\");
    if (absolute && !lies_under(path, root))
    {
        message = std::string(what) + " \"" + std::string(path) + "\" lies outside the site.";
        return false;
    }
    return true;
}

// Judges a block already taken apart by parse_block; http says which kind of address it must hold.
// The cheap form checks come before the comparisons with the site root, and the first failure ends
// the check with its own message.
bool check_block(std::string_view name, const CManagedSiteBlock& b, bool http, std::string& message)
{
    const std::string in = " in the " + std::string(name) + " block";
    if (!b.configured())
    {
        // A bare marker: every other section must be empty too.
        if (!b.site_root.empty() || !b.internet_site_root.empty() || !b.exclude_paths.empty() ||
            !b.aliases.empty() || !b.servers.empty())
        {
            message = "The site address" + in + " is empty.";
            return false;
        }
        return true;
    }
    // Each check_value writes its own message, so the chain stops at the first failure and nothing
    // is added to it here.
    if (!check_value("The site address" + in, b.address, message) ||
        !check_value("The site root" + in, b.site_root, message) ||
        !check_value("The Internet site root" + in, b.internet_site_root, message) ||
        !check_value("The default page" + in, b.default_page, message))
        return false;
    // An HTTP block needs an http or https address and root; a local block needs full local paths
    // for both. compose_managed_site_config sorts blocks by the same "http" prefix of the address.
    const bool address_ok = http ? is_http_address(b.address) && is_http_address(b.site_root)
                                 : !starts_with_no_case(b.address, "http") &&
                                       is_absolute_local(b.address) &&
                                       is_absolute_local(b.site_root);
    if (!address_ok)
    {
        message = "The site address or site root" + in + " is not " +
                  (http ? "an HTTP address." : "a full local path.");
        return false;
    }
    // Has to come before lies_under, which compares text and does not resolve "..":
    // "/srv/web/../x" begins with "/srv/web" and would count as inside.
    if (has_parent_segment(b.address) || has_parent_segment(b.site_root))
    {
        message = "The site address or site root" + in + " holds \"..\".";
        return false;
    }
    if (!lies_under(b.address, b.site_root))
    {
        message = "The site address" + in + " lies outside its site root.";
        return false;
    }
    // May stay empty; managed_server_address then gives an empty address for the file-access step.
    if (!b.internet_site_root.empty() &&
        (!is_http_address(b.internet_site_root) || has_parent_segment(b.internet_site_root)))
    {
        message = "The Internet site root" + in + " is not an HTTP address.";
        return false;
    }
    // An empty default page passes; a name given here must not lead into another folder.
    if (b.default_page == "." || b.default_page == ".." ||
        b.default_page.find_first_of("/\\") != std::string::npos)
    {
        message = "The default page" + in + " is not a plain file name.";
        return false;
    }
    for (const std::string& path : b.exclude_paths)
        if (!check_site_path("The exclusion path" + in, path, b.site_root, message))
            return false;
    for (const CAlias& alias : b.aliases)
        if (!check_site_path("The alias" + in, alias.alias, b.site_root, message) ||
            !check_site_path("The alias location" + in, alias.target, b.site_root, message))
            return false;
    for (const std::string& server : b.servers)
    {
        if (!check_value("The server" + in, server, message))
            return false;
        if (server.find(' ') != std::string::npos || has_parent_segment(server))
        {
            message = "The server \"";
            message += server;
            message += "\"";
            message += in;
            message += " is not a server name.";
            return false;
        }
    }
    return true;
}

// Parses lines[at, end) as a block's sections. Either all eight sections or none.
bool parse_block(const std::vector<std::string_view>& lines, std::size_t at, std::size_t end,
                 std::string_view name, CManagedSiteBlock& block, std::string& message)
{
    // Sections may come in any order. seen catches a repeated one, and since repeats are refused,
    // found counts different sections, which the test at the end relies on.
    std::array<bool, kSectionCount> seen{};
    std::size_t found = 0;
    const std::string in = " in the " + std::string(name) + " block";
    while (at < end)
    {
        const std::string_view header = lines[at++];
        if (header.empty())
            continue; // tolerate extra empty lines between sections
        int section = -1;
        for (int i = 0; i < kSectionCount; ++i)
            if (header == kHeaders[static_cast<std::size_t>(i)])
                section = i;
        if (section < 0)
        {
            message = "The line \"" + std::string(header.substr(0, 80)) + "\"" + in +
                      " is not a section header.";
            return false;
        }
        if (seen[static_cast<std::size_t>(section)])
        {
            message = "The section " + std::string(header) + in + " appears twice.";
            return false;
        }
        seen[static_cast<std::size_t>(section)] = true;
        ++found;
        std::vector<std::string_view> values;
        // Values run up to the next empty line, whatever they look like: a header that follows a
        // value without an empty line between them is taken as another value, not as a new
        // section.
        while (at < end && !lines[at].empty())
        {
            // Tested before the value is added, so exactly kManagedConfigMaxItems entries are
            // still accepted.
            if (values.size() >= kManagedConfigMaxItems)
            {
                message = "The section " + std::string(header) + in + " has too many entries.";
                return false;
            }
            values.push_back(lines[at++]);
        }
        if (!is_list(section) && values.size() > 1)
        {
            message = "The section " + std::string(header) + in + " holds more than one value.";
            return false;
        }
        // A section without a value reads as an empty string. compose_managed_site_config writes
        // it as the header and two empty lines: the first ends the values at once, the second is
        // passed over as an extra empty line.
        const std::string single = values.empty() ? std::string() : std::string(values[0]);
        switch (section)
        {
        case kUrl:
            block.address = single;
            break;
        case kSiteRoot:
            block.site_root = single;
            break;
        case kInternetSiteRoot:
            block.internet_site_root = single;
            break;
        case kDefaultPage:
            block.default_page = single;
            break;
        case kCaseSensitive:
            // Unlike the other single values this one may not be left empty, as an empty string is
            // neither "0" nor "1".
            if (single != "0" && single != "1")
            {
                message = "The section [CASE SENSITIVE]" + in + " is neither 1 nor 0.";
                return false;
            }
            block.case_sensitive = single == "1" ? 1 : 0;
            break;
        case kExcludes:
            for (const std::string_view v : values)
                block.exclude_paths.emplace_back(v);
            break;
        case kServers:
            for (const std::string_view v : values)
                block.servers.emplace_back(v);
            break;
        case kAliases:
            for (const std::string_view v : values)
            {
                // The first separator splits the line, so "a * b * c" gives the alias "a" and the
                // location "b * c".
                const std::size_t star = v.find(kAliasSeparator);
                if (star == std::string_view::npos)
                {
                    message = "An alias" + in + " has no \" * \" between alias and location.";
                    return false;
                }
                block.aliases.push_back({std::string(v.substr(0, star)),
                                         std::string(v.substr(star + kAliasSeparator.size()))});
            }
            break;
        default:
            break;
        }
    }
    // Finding no section at all is allowed and leaves the block as it was passed in: that is a
    // bare marker, which check_block judges next. Otherwise the first absent section in the order
    // of kHeaders is named.
    if (found != 0 && found != kSectionCount)
    {
        for (std::size_t i = 0; i < kSectionCount; ++i)
            if (!seen[i])
            {
                message = "The section " + std::string(kHeaders[i]) + in + " is missing.";
                return false;
            }
    }
    return true;
}

// The first marker at the start of a line, at or after from.
std::size_t find_marker(std::string_view text, std::string_view marker, std::size_t from)
{
    // A hit at from itself counts as a line start without a look at the text before it, so callers
    // must pass a position where a line begins. Later hits need a CR LF right before them; one in
    // the middle of a line is passed over.
    for (std::size_t at = text.find(marker, from); at != std::string_view::npos;
         at = text.find(marker, at + 1))
        if (at == from || (at >= 2 && text.compare(at - 2, 2, kCrLf) == 0))
            return at;
    return std::string_view::npos;
}

// Compares whole lines, exactly and with case. lines.size() means not found, which the callers
// test for.
std::size_t find_line(const std::vector<std::string_view>& lines, std::size_t from,
                      std::string_view text)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == text)
            return i;
    return lines.size();
}

} // namespace

// Checks the size, then the line structure, then the two blocks. Everything goes into a local
// object that is moved to config at the end, so on failure the caller's config is unchanged and
// message says why.
bool parse_managed_site_config(std::string_view text, CManagedSiteConfig& config,
                               std::string& message)
{
    if (text.size() > kManagedConfigMaxBytes)
    {
        message = "The settings file is larger than " +
                  std::to_string(kManagedConfigMaxBytes / 1024) + " KB.";
        return false;
    }
    if (text.find('\0') != std::string_view::npos)
    {
        message = "The settings file is not a text file.";
        return false;
    }
    std::vector<std::string_view> lines;
    if (!split_lines(text, lines))
    {
        message = "The settings file holds a line break that is not CR LF.";
        return false;
    }
    // The first three lines are fixed: the header, the name and an empty line. The name may be
    // empty.
    if (lines.size() < 3 || lines[0] != kFriendlyHeader || !lines[2].empty())
    {
        message = "The settings file does not begin with its [FRIENDLY NAME] section.";
        return false;
    }
    CManagedSiteConfig parsed;
    parsed.friendly_name = std::string(lines[1]);
    if (!check_value("The friendly name", parsed.friendly_name, message))
        return false;
    // The search starts at index 3, behind the name at index 1, so a site named "[LOCAL]" is not
    // mistaken for the block.
    const std::size_t local = find_line(lines, 3, kLocalHeader);
    const std::size_t http = find_line(lines, 3, kHttpHeader);
    // [LOCAL] must come before [HTTP], and each header needs an empty line after it. Hence local +
    // 2 is at most http and http + 2 at most lines.size(), which makes the ranges given to
    // parse_block below valid; either may be empty.
    if (local == lines.size() || http == lines.size() || http < local ||
        local + 1 >= lines.size() || !lines[local + 1].empty() || http + 1 >= lines.size() ||
        !lines[http + 1].empty())
    {
        message = "The settings file lacks its [LOCAL] or [HTTP] block.";
        return false;
    }
    for (std::size_t i = 3; i < local; ++i)
        if (!lines[i].empty())
        {
            message = "The settings file holds text before its [LOCAL] block.";
            return false;
        }
    if (find_line(lines, http + 1, kLocalHeader) != lines.size() ||
        find_line(lines, http + 1, kHttpHeader) != lines.size() ||
        find_line(lines, local + 1, kFriendlyHeader) != lines.size())
    {
        message = "The settings file holds a block twice.";
        return false;
    }
    // Both blocks are parsed before either is checked, so a fault in the layout of [HTTP] is
    // reported ahead of a bad value in [LOCAL].
    if (!parse_block(lines, local + 2, http, "[LOCAL]", parsed.local, message) ||
        !parse_block(lines, http + 2, lines.size(), "[HTTP]", parsed.http, message) ||
        !check_block("[LOCAL]", parsed.local, false, message) ||
        !check_block("[HTTP]", parsed.http, true, message))
        return false;
    config = std::move(parsed);
    return true;
}

bool read_managed_site_config(const std::string& path, CManagedSiteConfig& config,
                              std::string& message)
{
    std::string text;
    if (!read_whole_file(path, kManagedConfigMaxBytes, text))
    {
        // Saved at once, because building the message allocates memory and may change errno.
        const int error = errno;
        message = "The settings file " + path + " cannot be read: " +
                  (error == EFBIG ? std::string("it is too large.") : std::strerror(error));
        return false;
    }
    return parse_managed_site_config(text, config, message);
}

// Returns the complete new text: the new name, the new block and the old text of the other block.
// existing may be empty; both markers are then added, and the other block comes out as a bare
// marker. Values are written as given, so the caller must pass ones that the parser's checks
// accept if the text is to be read back.
std::string compose_managed_site_config(std::string_view existing, std::string_view friendly_name,
                                        const CManagedSiteBlock& block)
{
    std::string old(existing);
    // The markers are looked for after the friendly-name section, so a name that reads like a
    // marker is never taken for one, and a missing marker goes behind the name, never before it.
    std::size_t from = 0;
    const std::string friendly_section = std::string(kFriendlyHeader) + "\r\n";
    if (old.starts_with(friendly_section))
    {
        // With "[FRIENDLY NAME]", CR LF, "Shop" and an empty line, the name starts at 17, its CR
        // LF is found at 21 and from becomes 23; skipping the empty line makes it 25, where the
        // markers may begin.
        const std::size_t end = old.find(kCrLf, friendly_section.size());
        from = end == std::string::npos ? old.size() : end + kCrLf.size();
        if (old.compare(from, kCrLf.size(), kCrLf) == 0)
            from += kCrLf.size();
    }
    if (find_marker(old, kLocalMarker, from) == std::string::npos)
        old.insert(from, kLocalMarker);
    // Searched again because the insertion above may have just put the marker at from; after it
    // the marker is certain to be found. The HTTP marker is looked for behind it, as the parser
    // demands that order.
    const std::size_t l = find_marker(old, kLocalMarker, from);
    std::size_t p = find_marker(old, kHttpMarker, l);
    if (p == std::string::npos)
    {
        // The text has grown, so the position is counted back from the new end.
        old += kHttpMarker;
        p = old.size() - kHttpMarker.size();
    }
    const bool http = starts_with_no_case(block.address, "http");

    std::string out =
        std::string(kFriendlyHeader) + "\r\n" + std::string(friendly_name) + "\r\n\r\n";
    if (http)
    {
        // The old file-access block (with its marker) is kept ahead of the new HTTP block.
        out += old.substr(l, p - l);
        // The old HTTP block, from p to the end, is not copied; the sections written below take
        // its place.
        out += kHttpMarker;
    }
    else
    {
        out += kLocalMarker;
    }
    // Writes a header, the value and an empty line. An empty value still gets its own line, so the
    // section is present when the text is parsed.
    const auto single = [&out](int section, std::string_view value)
    {
        out += kHeaders[static_cast<std::size_t>(section)];
        out += kCrLf;
        out += value;
        out += "\r\n\r\n";
    };
    // Writes one line for each item and an empty line to close the section; without items just the
    // header and the empty line remain.
    const auto list = [&out](int section, const std::vector<std::string>& items)
    {
        out += kHeaders[static_cast<std::size_t>(section)];
        out += kCrLf;
        for (const std::string& item : items)
            out += item + "\r\n";
        out += kCrLf;
    };
    // All eight sections are written even when empty, since parse_block refuses a block that has
    // some of them but not all.
    single(kUrl, block.address);
    single(kSiteRoot, block.site_root);
    single(kInternetSiteRoot, block.internet_site_root);
    single(kDefaultPage, block.default_page);
    single(kCaseSensitive, block.case_sensitive != 0 ? "1" : "0");
    list(kExcludes, block.exclude_paths);
    std::vector<std::string> aliases;
    for (const CAlias& alias : block.aliases)
        aliases.push_back(alias.alias + std::string(kAliasSeparator) + alias.target);
    list(kAliases, aliases);
    list(kServers, block.servers);
    if (!http)
    {
        // The old HTTP block (with its marker) follows the new file-access block.
        out += old.substr(p);
    }
    return out;
}

// Builds the settings of one step from its block. site is assigned at the very end, so it keeps
// its old content when the block is not configured.
bool managed_site_settings(const CManagedSiteConfig& config, ManagedSiteStep step, CSiteInfo& site,
                           std::string& message)
{
    const CManagedSiteBlock& b = config.block(step);
    if (!b.configured())
    {
        message = step == ManagedSiteStep::FileAccess
                      ? "The settings file's [LOCAL] block has not been configured."
                      : "The settings file's [HTTP] block has not been configured.";
        return false;
    }
    CSiteInfo result;
    // Must come before the assignments, which put the file's values over whatever was loaded for
    // this address.
    result.load_from_profile(b.address, 0, 0);
    result.IsLocalSite = step == ManagedSiteStep::FileAccess ? 1 : 0;
    result.SiteRoot = b.site_root;
    to_forward_slashes(result.SiteRoot);
    result.InternetSiteRoot = b.internet_site_root;
    result.DefaultPageFileName = b.default_page;
    result.CaseSensitive = b.case_sensitive;
    result.exclude_paths = b.exclude_paths;
    result.aliases = b.aliases;
    result.servers = b.servers;
    // A managed site is always read whole.
    result.ReadEntireSite = 1;
    result.StopAfter = kStopAfterWholeSite;
    result.ManagedSite = 1;
    // Taken from result and not from the block, so the managed root has the forward slashes set
    // above; mark_managed_site converts its root the same way.
    result.ManagedSiteRoot = result.SiteRoot;
    result.ManagedSiteName = config.friendly_name;
    result.ManagedServerAddress = managed_server_address(b, step);
    site = result;
    return true;
}

// Cuts an address down to scheme, host and port, with "/" at its end. The HTTP step uses the site
// root, file access the Internet site root, as its own root is a local path. An empty or non-HTTP
// address gives an empty string.
std::string managed_server_address(const CManagedSiteBlock& block, ManagedSiteStep step)
{
    const std::string& server =
        step == ManagedSiteStep::Http ? block.site_root : block.internet_site_root;
    if (!is_http_address(server))
        return {};
    // For the scheme http, the host "shop" and the path "/a/b", host is 7 and end is 11, so the
    // first 11 characters are kept and "/" is added. With nothing after the host, end is npos and
    // the whole address is kept.
    const std::size_t host = server.find("://") + 3;
    const std::size_t end = server.find_first_of("/?#", host);
    return server.substr(0, end) + "/";
}

// Writes the four managed-site entries alone, into the section belonging to the block's address.
// The writes stop at the first failure, and the batch is committed only when all four succeeded.
bool mark_managed_site(const CManagedSiteBlock& block, ManagedSiteStep step,
                       const std::string& friendly_name)
{
    std::string root = block.site_root;
    to_forward_slashes(root);
    const std::string section = site_section(block.address);
    CProfile& profile = app_profile();
    CSettingsBatch batch = settings_store().begin_batch();
    const bool ok =
        profile.write_int(section, "ManagedSite", 1) &&
        profile.write_string(section, "ManagedSiteRoot", root) &&
        profile.write_string(section, "ManagedSiteName", friendly_name) &&
        profile.write_string(section, "ManagedServerAddress", managed_server_address(block, step));
    return ok && batch.commit();
}

bool apply_managed_site_settings(const CSiteInfo& site, CError& err)
{
    // Opened before save_to_profile, so that the ordinary settings and the managed-site entries
    // below are written under the same batch.
    CSettingsBatch batch = settings_store().begin_batch();
    CSiteInfo copy = site;
    if (!copy.save_to_profile(0, err))
        return false;
    const std::string section = copy.section();
    CProfile& profile = app_profile();
    bool ok = profile.write_int(section, "ManagedSite", 1) &&
              profile.write_string(section, "ManagedSiteRoot", copy.ManagedSiteRoot) &&
              profile.write_string(section, "ManagedSiteName", copy.ManagedSiteName) &&
              profile.write_string(section, "ManagedServerAddress", copy.ManagedServerAddress);
    ok = ok && batch.commit();
    // A failed save_to_profile has returned above with err passed to it; this covers the four
    // entries and the commit.
    if (!ok)
        err.set(CError::kWriteError, "CSiteInfo", "apply_managed_site_settings", section);
    return ok;
}

// Works in two passes: the settings of all steps are built first, and the store is written after
// that. A file that cannot be read or has an unconfigured [LOCAL] block therefore changes nothing
// in it.
bool configure_managed_site_from_file(const std::string& path, std::string& message)
{
    CManagedSiteConfig config;
    if (!read_managed_site_config(path, config, message))
        return false;
    std::vector<CSiteInfo> sites;
    for (const ManagedSiteStep step : {ManagedSiteStep::FileAccess, ManagedSiteStep::Http})
    {
        // The HTTP block is optional. File access has no such test, so managed_site_settings
        // refuses the file when that block is bare.
        if (step == ManagedSiteStep::Http && !config.http.configured())
            break;
        CSiteInfo site;
        if (!managed_site_settings(config, step, site, message))
            return false;
        sites.push_back(std::move(site));
    }
    // This outer batch spans all sites, while apply_managed_site_settings opens one of its own for
    // each. If the second site fails, the rollback covers the first as well.
    CSettingsBatch batch = settings_store().begin_batch();
    for (const CSiteInfo& site : sites)
    {
        CError err;
        if (!apply_managed_site_settings(site, err))
        {
            batch.rollback();
            message = "The settings of " + site.SiteAddress + " could not be stored.";
            return false;
        }
    }
    if (!batch.commit())
    {
        message = "The site settings could not be stored.";
        return false;
    }
    return true;
}

// Returns 1 or 0, never the -1 used inside for "no answer yet". The user is asked only when the
// section does not suppress the question and a prompt was supplied.
int server_settings_answer(std::string_view configured_root, const CServerSettingsPrompt& prompt)
{
    const std::string section = site_section(configured_root);
    CProfile& profile = app_profile();
    int answer = -1;
    if (profile.get_int(section, "SkipServerConfigAlert", 0) == 0 && prompt)
    {
        const int reply = prompt(format_string(878, {"Vorda Plexarium"}), section);
        // Any reply other than 6 or 7 leaves answer at -1, and the stored setting decides.
        if (reply == 6 || reply == 7)
            answer = reply == 6 ? 1 : 0;
    }
    // Without a stored setting the answer is 1, and any stored value but 0 counts as 1.
    if (answer < 0)
        answer = profile.get_int(section, "ReadServerSideSettings", 1) != 0 ? 1 : 0;
    // The answer is written back even when it was not asked for, so a default of 1 becomes a
    // stored setting.
    CSettingsBatch batch = settings_store().begin_batch();
    profile.write_int(section, "ReadServerSideSettings", answer);
    profile.write_int(section, "IsSagarionSite", 1);
    batch.commit();
    return answer;
}
