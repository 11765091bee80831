/*
 * Finds the byte ranges of links in HTML and CSS text, and turns link text into site paths and
 * back. The HTML and CSS entry points share scan_css and hand out CLinkSpot ranges, which index
 * into the scanned text and hold no copy of it, so they fit only that text, and an edit that
 * changes its length shifts the spots behind it. spot_value and resolve_site_link lead from a spot
 * to a decoded site path; relative_link, encode_link_path and encode_for_spot serve the way back.
 * No state is kept between calls.
 */
#include "maintenance/link_spots.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace
{
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The cast matters: a byte above 0x7f can be negative as a plain char, and std::tolower is
// undefined for such values.
char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only the text side is folded, so word must be given in lower case or it cannot match.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word)
{
    // std::min keeps the unsigned subtraction from wrapping when at lies past the end; the room
    // left is then 0 and a non-empty word fails before text[at + i] is read.
    if (text.size() - std::min(at, text.size()) < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i])
            return false;
    return true;
}

std::size_t find_nocase(std::string_view text, std::size_t from, std::string_view word)
{
    for (std::size_t at = from; at + word.size() <= text.size(); ++at)
        if (starts_with_nocase(text, at, word))
            return at;
    return std::string_view::npos;
}

// The url() and @import values in text[from, to).
void scan_css(std::string_view text, std::size_t from, std::size_t to, bool in_html,
              std::vector<CLinkSpot>& out)
{
    std::size_t at = from;
    // Takes the position of an opening quote, records what stands between it and the matching
    // quote, and returns the position behind that one. When no matching quote is found, or only
    // one beyond to, nothing is recorded and returning to ends the scan.
    const auto quoted_value = [&](std::size_t open, char quote)
    {
        const std::size_t close = text.find(quote, open + 1);
        if (close == std::string_view::npos || close > to)
            return to;
        out.push_back({open + 1, close, quote == '"' ? SpotQuoting::Double : SpotQuoting::Single,
                       in_html, true});
        return close + 1;
    };
    while (at < to)
    {
        // Comments are tested first, so a url() or a quote mark inside one is not looked at; an
        // unclosed comment swallows the rest of the range.
        if (text.compare(at, 2, "/*") == 0)
        {
            const std::size_t end = text.find("*/", at + 2);
            at = end == std::string_view::npos || end > to ? to : end + 2;
        }
        else if (text[at] == '"' || text[at] == '\'')
        {
            // A string outside url() and @import is jumped over whole, so "url(" inside a content
            // string yields no link.
            const std::size_t close = text.find(text[at], at + 1);
            at = close == std::string_view::npos || close >= to ? to : close + 1;
        }
        else if (starts_with_nocase(text, at, "url(") &&
                 (at == from || !std::isalnum(static_cast<unsigned char>(text[at - 1]))))
        {
            // The test on the character before keeps longer names such as "myurl(" from matching.
            std::size_t v = at + 4;
            while (v < to && is_space(text[v]))
                ++v;
            if (v < to && (text[v] == '"' || text[v] == '\''))
            {
                at = quoted_value(v, text[v]);
                continue;
            }
            // A bare value ends at white space, a quote or a parenthesis: with "url( a.png )" at
            // 0, v is 5 and end is 10.
            std::size_t end = v;
            while (end < to && text[end] != ')' && !is_space(text[end]) && text[end] != '"' &&
                   text[end] != '\'' && text[end] != '(')
                ++end;
            // An empty url() records nothing. at still moves on by at least the four characters of
            // "url(", so the loop cannot stall.
            if (end > v)
                out.push_back({v, end, SpotQuoting::CssBare, in_html, true});
            at = end;
        }
        else if (starts_with_nocase(text, at, "@import"))
        {
            std::size_t v = at + 7;
            while (v < to && is_space(text[v]))
                ++v;
            // Only the quoted form is taken here. For @import url(...), at is left on the "u" and
            // the url( branch picks it up on the next turn, so the value is recorded once.
            at = v < to && (text[v] == '"' || text[v] == '\'') ? quoted_value(v, text[v]) : v;
        }
        else
            ++at;
    }
}

// One parsed attribute. The name is copied in lower case, while the value stays a range in the
// text so that it can become a CLinkSpot; begin, end and quoting have a meaning only when
// has_value is true.
struct CAttribute
{
    std::string name;
    std::size_t begin = 0, end = 0;
    SpotQuoting quoting = SpotQuoting::Unquoted;
    bool has_value = false;
};

// Reads one attribute (name, and value when "=" follows) from at; returns the position behind
// it.
std::size_t read_attribute(std::string_view text, std::size_t at, CAttribute& a)
{
    const std::size_t n = text.size();
    while (at < n && !is_space(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
        a.name += lower(text[at++]);
    // v looks ahead for "=" while at stays behind the name. For an attribute without a value, as
    // in "<input checked name=x>", at is returned from there and the next name is still to be
    // read.
    std::size_t v = at;
    while (v < n && is_space(text[v]))
        ++v;
    if (v < n && text[v] == '=')
    {
        ++v;
        while (v < n && is_space(text[v]))
            ++v;
        a.has_value = true;
        if (v < n && (text[v] == '"' || text[v] == '\''))
        {
            const char quote = text[v];
            const std::size_t close = text.find(quote, v + 1);
            a.quoting = quote == '"' ? SpotQuoting::Double : SpotQuoting::Single;
            a.begin = v + 1;
            // An unclosed quote makes the value run to the end of the text.
            a.end = close == std::string_view::npos ? n : close;
            at = close == std::string_view::npos ? n : close + 1;
        }
        else
        {
            a.begin = v;
            // A "/" does not end an unquoted value, because URLs contain it: href=a/b.html is read
            // whole.
            while (v < n && !is_space(text[v]) && text[v] != '>')
                ++v;
            a.end = v;
            at = v;
        }
    }
    return at;
}

// Reads the attributes of the tag whose name ends at at; returns the position behind its ">".
std::size_t read_attributes(std::string_view text, std::size_t at, std::vector<CAttribute>& out)
{
    out.clear();
    const std::size_t n = text.size();
    while (at < n)
    {
        while (at < n && (is_space(text[at]) || text[at] == '/'))
            ++at;
        // A ">" ends the tag only here, between attributes; one inside a quoted value has already
        // been consumed by read_attribute.
        if (at >= n || text[at] == '>')
            return at < n ? at + 1 : n;
        CAttribute a;
        at = read_attribute(text, at, a);
        if (a.name.empty())
            ++at;
        else
            out.push_back(std::move(a));
    }
    return n;
}

// Compared with names that read_attribute has lowered, so entries must be in lower case.
constexpr std::array<std::string_view, 9> kLinkAttributes = {
    "href", "src", "background", "action", "usemap", "lowsrc", "dynsrc", "data", "poster"};

// The URL inside a refresh META's content ("5; url=next.html"): the part after "=".
void refresh_spot(std::string_view text, const CAttribute& content, std::vector<CLinkSpot>& out)
{
    // The search stops at content.end, or the "=" of a later attribute could be found. For "5;
    // url=next.html" starting at 0, eq is 6, v is 7 and end is 16.
    const std::size_t eq = text.substr(0, content.end).find('=', content.begin);
    if (eq == std::string_view::npos)
        return;
    std::size_t v = eq + 1;
    while (v < content.end && is_space(text[v]))
        ++v;
    std::size_t end = content.end;
    while (end > v && is_space(text[end - 1]))
        --end;
    if (end > v)
        out.push_back({v, end, content.quoting, true});
}
} // namespace

std::vector<CLinkSpot> html_link_spots(std::string_view text, std::string* base,
                                       std::vector<CAppletLink>* applets)
{
    std::vector<CLinkSpot> out;
    std::vector<CAttribute> attributes;
    const std::size_t n = text.size();
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos)
    {
        if (text.compare(at, 4, "<!--") == 0)
        {
            const std::size_t end = text.find("-->", at + 4);
            at = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        std::size_t name_end = at + 1;
        while (name_end < n && std::isalnum(static_cast<unsigned char>(text[name_end])))
            ++name_end;
        // No letter or digit behind "<" means an end tag, a declaration or a stray sign; one step
        // on, the search continues with the next "<".
        if (name_end == at + 1)
        {
            ++at;
            continue;
        }
        std::string name;
        for (std::size_t i = at + 1; i < name_end; ++i)
            name += lower(text[i]);
        at = read_attributes(text, name_end, attributes);
        // http-equiv may stand behind content in the tag, so refresh is settled in a pass of its
        // own before spots are gathered. The length test of 7 rules out longer values that merely
        // begin with "refresh".
        bool refresh = false;
        for (const CAttribute& a : attributes)
            if (a.name == "http-equiv" && a.has_value &&
                starts_with_nocase(text, a.begin, "refresh") && a.end - a.begin == 7)
                refresh = true;
        if (name == "applet" && applets != nullptr)
        {
            CAppletLink applet;
            bool has_code = false;
            for (const CAttribute& a : attributes)
                if (a.has_value && (a.name == "code" || a.name == "codebase"))
                {
                    const bool code = a.name == "code";
                    (code ? applet.code : applet.codebase) = {a.begin, a.end, a.quoting, true};
                    (code ? has_code : applet.has_codebase) = true;
                }
            // code and codebase go to applets as a pair and not into out; a codebase without code
            // names no file and is dropped.
            if (has_code)
                applets->push_back(applet);
        }
        // Attributes are visited in the order they stand, so out ends up sorted by begin.
        for (const CAttribute& a : attributes)
        {
            if (!a.has_value)
                continue;
            if (name == "meta" && a.name == "content" && refresh)
                refresh_spot(text, a, out);
            else if (a.name == "style")
                scan_css(text, a.begin, a.end, true, out);
            else if (name == "base" && a.name == "href")
            {
                // A BASE href is not added to out. The caller gets text instead of a position,
                // hence the decoding through spot_value.
                if (base != nullptr)
                    *base = spot_value(text, {a.begin, a.end, a.quoting, true});
            }
            else if (name != "applet" && std::find(kLinkAttributes.begin(), kLinkAttributes.end(),
                                                   a.name) != kLinkAttributes.end())
                out.push_back({a.begin, a.end, a.quoting, true});
        }
        if (name == "script" || name == "style")
        {
            // The content of SCRIPT and STYLE is not markup, so a "<" in it must not start a tag.
            // The search word lacks the ">" so that "</script >" is found too.
            const std::size_t close =
                find_nocase(text, at, name == "script" ? "</script" : "</style");
            const std::size_t end = close == std::string_view::npos ? n : close;
            // in_html is false because entities are not decoded inside a STYLE block, unlike in a
            // style attribute.
            if (name == "style")
                scan_css(text, at, end, false, out);
            at = end;
        }
    }
    return out;
}

std::optional<CLinkSpot> attribute_value_at(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return std::nullopt;
    CAttribute a;
    // Starting on a quote, no name is read: the value runs to the matching quote, or to the end of
    // the text when there is none.
    if (text[at] == '"' || text[at] == '\'')
    {
        const std::size_t close = text.find(text[at], at + 1);
        return CLinkSpot{at + 1, close == std::string_view::npos ? text.size() : close,
                         text[at] == '"' ? SpotQuoting::Double : SpotQuoting::Single, true};
    }
    read_attribute(text, at, a);
    if (!a.has_value)
        return std::nullopt;
    return CLinkSpot{a.begin, a.end, a.quoting, true};
}

std::vector<CLinkSpot> css_link_spots(std::string_view text)
{
    std::vector<CLinkSpot> out;
    scan_css(text, 0, text.size(), false, out);
    return out;
}

std::string spot_value(std::string_view text, const CLinkSpot& spot)
{
    std::string_view raw = text.substr(spot.begin, spot.end - spot.begin);
    while (!raw.empty() && is_space(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && is_space(raw.back()))
        raw.remove_suffix(1);
    std::string value;
    // One pass from left to right in which a decoded character is not looked at again: "&amp;lt;"
    // becomes "&lt;", not "<".
    for (std::size_t i = 0; i < raw.size(); ++i)
    {
        if (spot.in_html && raw[i] == '&')
        {
            static constexpr std::pair<std::string_view, char> kNamed[] = {
                {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
            bool matched = false;
            for (const auto& [entity, c] : kNamed)
                if (raw.substr(i, entity.size()) == entity)
                {
                    value += c;
                    // The loop's own ++i takes the last step, so the index moves one less than the
                    // entity's length.
                    i += entity.size() - 1;
                    matched = true;
                    break;
                }
            if (!matched && raw.substr(i, 2) == "&#")
            {
                // "&#38;" and "&#x26;" both give code 38, an "&". The semicolon must be fewer than
                // 10 characters away and the code within 1 to 127; an entity that does not qualify
                // is copied as written.
                const std::size_t semi = raw.find(';', i);
                const bool hex = i + 2 < raw.size() && (raw[i + 2] == 'x' || raw[i + 2] == 'X');
                if (semi != std::string_view::npos && semi - i < 10)
                {
                    const std::string digits(
                        raw.substr(i + (hex ? 3 : 2), semi - i - (hex ? 3 : 2)));
                    char* end = nullptr;
                    const long code = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
                    // *end == 0 means strtol used up all the digits, so "&#12x;" is not taken for
                    // 12.
                    if (!digits.empty() && *end == 0 && code > 0 && code < 128)
                    {
                        value += static_cast<char>(code);
                        i = semi;
                        matched = true;
                    }
                }
            }
            if (matched)
                continue;
        }
        value += raw[i] == '\\' ? '/' : raw[i];
    }
    return value;
}

void split_link_suffix(std::string_view value, std::string& path, std::string& suffix)
{
    // "a.html?x=1#t" is cut at 6 into "a.html" and "?x=1#t". value must not view the string passed
    // as path, which is assigned before value is read again.
    const std::size_t cut = value.find_first_of("?#");
    path = value.substr(0, cut);
    suffix = cut == std::string_view::npos ? std::string() : std::string(value.substr(cut));
}

std::string site_folder_of(std::string_view path)
{
    // The slash is kept: "/a/b.html" gives "/a/".
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string("/")
                                           : std::string(path.substr(0, slash + 1));
}

namespace
{
bool has_scheme(std::string_view link)
{
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    // A colon counts only before the first "/", "?" or "#": "mailto:x" has a scheme, "a/b:c" has
    // none.
    const std::size_t slash = link.find_first_of("/?#");
    if (slash != std::string_view::npos && slash < colon)
        return false;
    return std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' ||
                                  c == '-' || c == '.';
                       });
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A "%" without two hex digits behind it is copied as it is; the digit tests also keep
        // std::stoi from throwing.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}
} // namespace

std::optional<std::string> resolve_site_link(std::string_view page_path, std::string_view link)
{
    std::string path, suffix;
    split_link_suffix(link, path, suffix);
    if (path.empty() || has_scheme(link) || path.starts_with("//"))
        return std::nullopt;
    // For a relative link page_path must begin with "/", since the walk below starts at index 1.
    const std::string joined = path.front() == '/' ? path : site_folder_of(page_path) + path;
    std::vector<std::string> segments;
    std::size_t at = 1;
    // The "<=" lets the empty segment behind a final "/" be seen, which keeps that slash in the
    // result; empty segments elsewhere are dropped, so "/a//b" becomes "/a/b".
    while (at <= joined.size())
    {
        const std::size_t slash = std::min(joined.find('/', at), joined.size());
        // Decoding comes before the comparisons, so "%2e%2e" climbs like "..". For page
        // "/a/b/c.html" and link "../x.html", a and b are pushed, ".." drops b, and the result is
        // "/a/x.html".
        const std::string segment = percent_decode(joined.substr(at, slash - at));
        const bool last = slash == joined.size();
        if (segment == "..")
        {
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
            // A link ending in ".." names a folder; the empty segment becomes its trailing "/", so
            // ".." on "/a/b/c.html" gives "/a/".
            if (last)
                segments.emplace_back();
        }
        else if (segment == ".")
        {
            if (last)
                segments.emplace_back();
        }
        else if (!segment.empty() || last)
            segments.push_back(segment);
        at = slash + 1;
    }
    std::string out;
    for (const std::string& s : segments)
        out += "/" + s;
    return out.empty() ? std::string("/") : out;
}

std::string relative_link(std::string_view folder, std::string_view target)
{
    // common moves only at a "/", so "/ab/" and "/ac/" share just the root and not the letter.
    std::size_t common = 0;
    for (std::size_t i = 0; i < folder.size() && i < target.size() && folder[i] == target[i]; ++i)
        if (folder[i] == '/')
            common = i + 1;
    std::string out;
    // Each "/" left in folder is one level to climb: from "/a/b/" to "/a/c/d.html" common is 3,
    // "b/" gives one "../", and the link is "../c/d.html".
    for (std::size_t i = common; i < folder.size(); ++i)
        if (folder[i] == '/')
            out += "../";
    out += target.substr(common);
    // An empty link would mean the page itself, so a folder that is its own target is written as
    // "./".
    return out.empty() ? std::string("./") : out;
}

std::string encode_link_path(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path)
    {
        const auto u = static_cast<unsigned char>(c);
        // "%" is escaped because the path is taken as plain, decoded text, and "?" and "#" because
        // they would start a suffix. A space, 0x20, becomes "%20"; bytes from 0x80 up pass
        // unchanged.
        if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' ||
            c == '%' || c == '(' || c == ')' || c == '\\' || c == '?' || c == '#')
        {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
        else
            out += c;
    }
    return out;
}

std::string encode_for_spot(std::string_view link, const CLinkSpot& spot)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : link)
    {
        const auto u = static_cast<unsigned char>(c);
        // Unlike in encode_link_path, "%", "?" and "#" are left alone, so a finished link keeps
        // its escapes and its suffix. For an HTML attribute "a b&c" comes out as "a%20b&amp;c".
        const bool breaks = u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '<' ||
                            c == '>' || c == '`' ||
                            (spot.quoting == SpotQuoting::Unquoted && c == '=') ||
                            (spot.in_css && (c == '(' || c == ')' || c == '\\'));
        if (breaks)
        {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
        else if (c == '&' && spot.in_html)
            out += "&amp;";
        else
            out += c;
    }
    return out;
}
