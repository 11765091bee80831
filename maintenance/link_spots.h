// link_spots.h: where the links of a page or a style sheet stand in its bytes, and how a new
// link is written into the place of an old one without touching any other byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How the value of a link is delimited where it stands.
enum class SpotQuoting
{
    Double,   // an attribute in "..." (or a CSS url("..."))
    Single,   // in '...'
    Unquoted, // an unquoted attribute value
    CssBare,  // an unquoted CSS url(...)
};

/// One link value: bytes [begin, end) of the text hold it exactly (no quotes).
struct CLinkSpot
{
    std::size_t begin = 0;
    std::size_t end = 0;
    SpotQuoting quoting = SpotQuoting::Double;
    bool in_html = true; // an HTML attribute (entities apply), or CSS text
    bool in_css = false; // a url() or @import value (in a style sheet or a style attribute)
};

/// An applet's class file: its code attribute, read from its codebase attribute's folder when it
/// has one (the two together name the file).
struct CAppletLink
{
    CLinkSpot code;
    bool has_codebase = false;
    CLinkSpot codebase;
};

/// The links of an HTML page: the link attributes of its tags (href, src, background, action,
/// usemap, lowsrc, dynsrc, data, poster), the URL of a refresh META, and the url() and @import
/// values of its STYLE blocks and style attributes. Comments and scripts are skipped. base is
/// set to a BASE tag's href when the page has one; applets receives the applets' class files.
std::vector<CLinkSpot> html_link_spots(std::string_view text, std::string* base = nullptr,
                                       std::vector<CAppletLink>* applets = nullptr);
/// The value of the attribute whose name begins at at ("name=value", "name = 'value'"), or of
/// the quoted value that begins there; nothing when the attribute has no value.
std::optional<CLinkSpot> attribute_value_at(std::string_view text, std::size_t at);
/// The url() and @import values of a style sheet.
std::vector<CLinkSpot> css_link_spots(std::string_view text);

/// The link a spot holds as a browser reads it: entities decoded in HTML, backslashes as
/// slashes, surrounding white space trimmed.
std::string spot_value(std::string_view text, const CLinkSpot& spot);

/// A value split at its first "?" or "#": the path and what follows it (kept as written).
void split_link_suffix(std::string_view value, std::string& path, std::string& suffix);

/// The site path ("/a/b.html") that a link on the page at page_path leads to, percent escapes
/// decoded; nothing for an empty link, a fragment, a link with a scheme or a network path, or
/// one that climbs above the site's root.
std::optional<std::string> resolve_site_link(std::string_view page_path, std::string_view link);

/// The relative link from a page in folder (ending in "/") to the site path target.
std::string relative_link(std::string_view folder, std::string_view target);

/// A site path written as a link: percent escapes for the bytes that may not stand in a URL.
std::string encode_link_path(std::string_view path);
/// A link made safe for where it lands: it can never end the attribute or the url() it is
/// written into, nor add markup. In HTML "&" becomes "&amp;".
std::string encode_for_spot(std::string_view link, const CLinkSpot& spot);

/// The folder part of a site path, with its trailing "/".
std::string site_folder_of(std::string_view path);
