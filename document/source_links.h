// source_links.h: the Source View's colouring as byte ranges over a page's text: tags, text,
// scripts, and each link value with the state the link graph knows for its target; and the
// link under a byte offset. The editor (wxStyledTextCtrl in byte mode) sets a style over each
// range and turns a mouse position into a byte offset itself.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSiteManager;

/// How a stretch of the text is shown.
enum class SourceStyle
{
    Text,   // text, comments, the title's text: black
    Tag,    // from "<" to ">": dark blue
    Script, // script lines: purple
};

/// The state of a link value's target.
enum class SourceLinkState
{
    Found,     // green
    Broken,    // red, underlined
    Unchecked, // olive: not checked yet, or not in the link graph
    Script,    // "javascript:": purple, whatever its state
};

struct CSourceStyleRun
{
    std::size_t begin = 0; // bytes [begin, end)
    std::size_t end = 0;
    SourceStyle style = SourceStyle::Text;
};

/// One link value in the text.
struct CSourceLink
{
    std::size_t begin = 0; // the value's bytes [begin, end), without quotes
    std::size_t end = 0;
    std::string link;   // the link as the page gives it (an applet's CODEBASE joined in)
    std::string target; // the address looked up: resolved against the page's base
    SourceLinkState state = SourceLinkState::Unchecked;
    int token_kind = 0; // the tokenizer's kind of the tag (engine/html/parse.h)
    /// An applet's CODEBASE value, coloured with the state of CODEBASE + CODE; empty otherwise.
    std::size_t second_begin = 0;
    std::size_t second_end = 0;
};

/// The whole colouring of a text.
struct CSourceColouring
{
    bool coloured = false;             // false for a plain text file: nothing is coloured
    std::vector<CSourceStyleRun> runs; // in order, not overlapping; links lie over them
    std::vector<CSourceLink> links;    // in order of their place in the text
    std::string base;                  // the page's BASE when it has one, else the base given
};

/// The link status (0 broken, 1 found, 2 unchecked) of a resolved address.
using LinkStatusLookup = std::function<int(const std::string& address)>;
/// The status as the site manager's link graph holds it; 2 for an address it does not know.
LinkStatusLookup link_graph_status(const CSiteManager& manager);

/// The page's folder for resolving its links: the selected page's address, or the target of
/// its redirect, cut after its last "/".
std::string source_base_url(const std::string& page, const std::string& redirect_target);

/// Colours the text of a page whose element type is element_type (2 plain text: nothing, 18
/// image map: one link per line, ending at the first blank) and whose folder is base_url.
CSourceColouring colour_source(std::string_view text, int element_type, const std::string& base_url,
                               const LinkStatusLookup& status);

/// The link whose value (or applet CODEBASE) holds the byte at offset; null when none.
const CSourceLink* link_at(const CSourceColouring& colouring, std::size_t offset);

/// The link under offset in an edited text, without colouring it all: the tag around the
/// offset (at most kLinkSearchReach bytes to either side) is read alone.
std::optional<CSourceLink> link_at_text(std::string_view text, std::size_t offset, int element_type,
                                        const std::string& base_url,
                                        const LinkStatusLookup& status);
constexpr std::size_t kLinkSearchReach = 1024;
