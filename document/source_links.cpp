/*
 * Turns a page's text into styled byte ranges and link values, and finds the link under a byte
 * offset. A colourer steps the HTML or image-map parser through the text, takes the kind and byte
 * positions of each token, and collects runs and links in one result that is moved out at the end.
 * Apart from script and in-page links, a link's address is resolved against the base known at its
 * token, and a status lookup decides its state. For an edited text, just the tag or line around
 * the offset goes through the same colouring, and the offsets found are then shifted back.
 */
#include "document/source_links.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/html/parse.h"
#include "engine/read/site_manager.h"
#include "maintenance/link_spots.h"
#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>

namespace
{
constexpr int kTypePlainText = 2;
constexpr int kTypeImageMap = 18;

// Good for one run, since run() moves the result out. It holds a view of the text and a reference
// to the lookup, so both must outlive it.
class CColourer
{
public:
    CColourer(std::string_view text, bool image_map, std::string base,
              const LinkStatusLookup& status)
        : m_text(text), m_image_map(image_map), m_status(status)
    {
        m_out.base = std::move(base);
    }

    CSourceColouring run()
    {
        m_out.coloured = true;
        CParse parser;
        parser.reset();
        parser.set_reading_mode(m_image_map ? CParse::kReadImageMap : CParse::kReadHTML);
        parser.parse_buffer(m_text);
        CError err;
        // The current token is handled before next() is called; the other order would skip the
        // token the parser stands on after parse_buffer().
        while (!parser.is_done())
        {
            token(parser);
            parser.next(err);
            // A syntax error does not end the colouring, so faulty markup is still read on. Any
            // other error stops the loop, and the runs and links gathered up to there are kept.
            if (!err.ok() && err.get_code() != CError::kHTMLSyntax)
                break;
            err.reset();
        }
        // Links read before the page's BASE were resolved against the base handed in; the result
        // reports the page's own one.
        if (!parser.base_url().empty())
            m_out.base = parser.base_url();
        return std::move(m_out);
    }

private:
    // Cuts the range at the end of the text and drops it when nothing is left, so a stored run is
    // never empty and never reaches past the text.
    void style(std::size_t begin, std::size_t end, SourceStyle s)
    {
        end = std::min(end, m_text.size());
        if (begin < end)
            m_out.runs.push_back({begin, end, s});
    }

    // The bytes of value which (1 to 4) of the current token.
    std::optional<CLinkSpot> value_spot(const CParse& parser, int which) const
    {
        const std::int64_t at = parser.link_position(which);
        // A value without a place in the text gives no spot, and the callers then add no link for
        // it.
        if (at < 0 || static_cast<std::size_t>(at) >= m_text.size())
            return std::nullopt;
        const auto from = static_cast<std::size_t>(at);
        if (m_image_map)
        {
            // In an image map the value runs to the first blank or control byte: in "rect /a.html
            // 0,0 9,9" a value at 5 gives [5, 12). The cast keeps bytes above 127 from counting as
            // negative and ending the value early.
            std::size_t end = from;
            while (end < m_text.size() && static_cast<unsigned char>(m_text[end]) > ' ')
                ++end;
            return CLinkSpot{from, end, SpotQuoting::Unquoted, false};
        }
        return attribute_value_at(m_text, from);
    }

    // Also fills target, but only for an address that is looked up: a script link or a "#" link
    // returns before that and leaves it empty. A "#" link points into the page itself and so
    // counts as found.
    SourceLinkState state_of(const std::string& link, const std::string& base,
                             std::string& target) const
    {
        if (starts_with_no_case(link, "javascript:"))
            return SourceLinkState::Script;
        if (link.starts_with("#"))
            return SourceLinkState::Found;
        const CElement element(link, base);
        target = element.get_path();
        // An empty lookup is allowed and leaves the link unchecked, as does a status that is
        // neither found nor broken.
        const int status = m_status ? m_status(target) : kLinkUnchecked;
        return status == kLinkFound    ? SourceLinkState::Found
               : status == kLinkBroken ? SourceLinkState::Broken
                                       : SourceLinkState::Unchecked;
    }

    // Appends exactly one link on each call; applet() relies on this when it reaches the new link
    // through links.back().
    void add_link(std::size_t begin, std::size_t end, const std::string& link, int kind,
                  const std::string& base)
    {
        CSourceLink out;
        out.begin = begin;
        out.end = std::min(end, m_text.size());
        out.link = link;
        out.token_kind = kind;
        out.state = state_of(link, base, out.target);
        m_out.links.push_back(std::move(out));
    }

    // Adds a link only when the parser gives both a value and its place. The number which must
    // belong to the same value as link, or the range would mark other bytes than the address
    // looked up.
    void link_value(const CParse& parser, int which, const std::string& link, int kind,
                    const std::string& base)
    {
        if (link.empty())
            return;
        if (const auto spot = value_spot(parser, which))
            add_link(spot->begin, spot->end, link, kind, base);
    }

    void token(const CParse& parser)
    {
        const int kind = parser.kind();
        const auto start =
            static_cast<std::size_t>(std::max<std::int64_t>(0, parser.token_start()));
        // The end is never taken before the token's start, which std::clamp below needs for its
        // bounds.
        const auto end = static_cast<std::size_t>(
            std::max<std::int64_t>(parser.buffer_position(), parser.token_start()));
        // Taken anew for each token, so a BASE applies from the token at which the parser knows
        // it.
        const std::string base = parser.base_url().empty() ? m_out.base : parser.base_url();
        switch (kind)
        {
        case token_kind::kText:
        case token_kind::kCommentLine:
            style(start, end, SourceStyle::Text);
            return;
        case token_kind::kScriptLine:
            style(start, end, SourceStyle::Script);
            return;
        case token_kind::kTitle:
        {
            // Dark blue up to the title's text, which is black.
            const std::int64_t title = parser.link_position(1);
            // With the token at 0 and its text "Home" at 7, [0, 7) becomes Tag and [7, 11) Text.
            // An unknown place gives end, so the whole token is styled as a tag and the text run
            // is dropped as empty.
            const std::size_t text_at =
                title >= 0 ? std::clamp(static_cast<std::size_t>(title), start, end) : end;
            style(start, text_at, SourceStyle::Tag);
            style(text_at, std::min(end, text_at + parser.title().size()), SourceStyle::Text);
            return;
        }
        default:
            break;
        }
        // The lines of an image map are not tags, so they get no run here and only their links are
        // marked.
        if (!m_image_map)
            style(start, end, SourceStyle::Tag);
        switch (kind)
        {
        case token_kind::kApplet:
            applet(parser, base);
            break;
        case token_kind::kObject:
        case token_kind::kForm:
        case token_kind::kFrame:
        case token_kind::kLink:
        case token_kind::kSource:
            link_value(parser, 1, parser.link_url(), kind, base);
            break;
        case token_kind::kSourceAndSecond:
            link_value(parser, 1, parser.link_url(), kind, base);
            link_value(parser, 2, parser.second_url(), kind, base);
            break;
        case token_kind::kMeta:
            refresh(parser, base);
            break;
        default:
            break;
        }
    }

    // CODE joined to CODEBASE; each ARCHIVE entry joined to CODEBASE by itself.
    void applet(const CParse& parser, const std::string& base)
    {
        const std::string& codebase = parser.second_url();
        const auto joined = [&](const std::string& name)
        {
            if (codebase.empty())
                return name;
            std::string out;
            join_path(codebase, name, out);
            return out;
        };
        const auto code = value_spot(parser, 1);
        // The parser's values for an applet are 1 CODE, 2 CODEBASE, and 3 and 4 the ARCHIVE
        // entries. The ARCHIVE entries share the one spot of value 3, which is split below.
        const auto codebase_spot = value_spot(parser, 2);
        if (!parser.link_url().empty() && code)
        {
            add_link(code->begin, code->end, joined(parser.link_url()), token_kind::kApplet, base);
            if (codebase_spot)
            {
                // Must follow add_link() directly, as back() has to be the CODE link. The second
                // range gives the CODEBASE bytes the same link and state.
                m_out.links.back().second_begin = codebase_spot->begin;
                m_out.links.back().second_end = codebase_spot->end;
            }
        }
        const auto archive = value_spot(parser, 3);
        if (parser.third_url().empty() || !archive)
            return;
        const std::string_view value = m_text.substr(archive->begin, archive->end - archive->begin);
        const std::size_t comma = value.find(',');
        // Works on offsets into the whole text, so its result goes to add_link() without a shift.
        const auto trimmed_range = [&](std::size_t b, std::size_t e)
        {
            while (b < e && std::isspace(static_cast<unsigned char>(m_text[b])))
                ++b;
            while (e > b && std::isspace(static_cast<unsigned char>(m_text[e - 1])))
                --e;
            return std::pair{b, e};
        };
        // Without a comma or a second entry the whole trimmed value stands for the first entry.
        if (comma == std::string_view::npos || parser.fourth_url().empty())
        {
            const auto [b, e] = trimmed_range(archive->begin, archive->end);
            add_link(b, e, joined(parser.third_url()), token_kind::kApplet, base);
            return;
        }
        // For "a.jar, b.jar" at 100 the comma is at 5: the first link gets [100, 105), the second
        // [106, 112), trimmed to [107, 112).
        const auto [b1, e1] = trimmed_range(archive->begin, archive->begin + comma);
        add_link(b1, e1, joined(parser.third_url()), token_kind::kApplet, base);
        const auto [b2, e2] = trimmed_range(archive->begin + comma + 1, archive->end);
        add_link(b2, e2, joined(parser.fourth_url()), token_kind::kApplet, base);
    }

    // A refresh META's address inside its content ("5; URL=next.html").
    void refresh(const CParse& parser, const std::string& base)
    {
        // The prefix test ignores case, and the length of 7 turns it into a test for the whole
        // word.
        if (!starts_with_no_case(parser.link_url(), "refresh") || parser.link_url().size() != 7 ||
            parser.second_url().empty())
            return;
        std::string address;
        CError err;
        parse_primary_link_value(address, parser.second_url(), err);
        const auto content = value_spot(parser, 1);
        if (address.empty() || !content)
            return;
        const std::string_view bytes = m_text.substr(content->begin, content->end - content->begin);
        const std::size_t eq = bytes.find('=');
        // The search starts at "=", so equal bytes before it are not taken. In "5; URL=next.html"
        // the "=" is at 6 and the address at 7, giving [7, 16) within the content.
        std::size_t at = bytes.find(address, eq == std::string_view::npos ? 0 : eq);
        // The parsed address may differ from the bytes as written. The range then starts right
        // after "=", or at the content's start when there is none.
        if (at == std::string_view::npos)
            at = eq == std::string_view::npos ? 0 : eq + 1;
        add_link(content->begin + at, content->begin + at + address.size(), address,
                 token_kind::kMeta, base);
    }

    std::string_view m_text;
    bool m_image_map;
    const LinkStatusLookup& m_status;
    CSourceColouring m_out;
};
} // namespace

LinkStatusLookup link_graph_status(const CSiteManager& manager)
{
    // The graph keys the site's own files by site path; an address below the site's root is
    // made one.
    return [&manager](const std::string& address)
    {
        std::string key = address;
        make_site_relative(manager.base_url(), key);
        return manager.link_status_of(key);
    };
}

std::string source_base_url(const std::string& page, const std::string& redirect_target)
{
    std::string folder, file;
    // After a redirect the links belong to the page it leads to, so its folder is used rather than
    // that of the selected page.
    split_url(redirect_target.empty() ? page : redirect_target, folder, file);
    return folder;
}

CSourceColouring colour_source(std::string_view text, int element_type, const std::string& base_url,
                               const LinkStatusLookup& status)
{
    if (element_type == kTypePlainText)
    {
        // Coloured stays false and the parser is not run, but the base is still handed back.
        CSourceColouring plain;
        plain.base = base_url;
        return plain;
    }
    return CColourer(text, element_type == kTypeImageMap, base_url, status).run();
}

const CSourceLink* link_at(const CSourceColouring& colouring, std::size_t offset)
{
    // The first match wins. A missing CODEBASE range is [0, 0), which holds no offset, so it needs
    // no test of its own. The pointer leads into colouring and is valid only while its links stay
    // unchanged.
    for (const CSourceLink& link : colouring.links)
        if ((offset >= link.begin && offset < link.end) ||
            (offset >= link.second_begin && offset < link.second_end))
            return &link;
    return nullptr;
}

// Only one tag or line is parsed, so a BASE elsewhere in the page goes unseen: base_url must
// already be the base that applies there.
std::optional<CSourceLink> link_at_text(std::string_view text, std::size_t offset, int element_type,
                                        const std::string& base_url, const LinkStatusLookup& status)
{
    if (element_type == kTypePlainText || offset >= text.size())
        return std::nullopt;
    const bool image_map = element_type == kTypeImageMap;
    const std::string_view forward_stops = image_map ? "\r\n" : "<>";
    const std::string_view backward_stops = image_map ? "\r\n" : "<>";
    std::size_t end = offset;
    // Both searches give up after kLinkSearchReach bytes, which bounds the work in a long text
    // without tags. The tests below tell a real border from a search that merely ran out.
    while (end < text.size() && end - offset < kLinkSearchReach &&
           forward_stops.find(text[end]) == std::string_view::npos)
        ++end;
    std::size_t begin = offset;
    while (begin > 0 && offset - begin < kLinkSearchReach &&
           backward_stops.find(text[begin - 1]) == std::string_view::npos)
        --begin;
    if (image_map)
    {
        // A line is read only when both its ends were reached, since a piece of a longer line
        // could parse as something else. The start and end of the text count as borders too.
        const bool at_end =
            end == text.size() || forward_stops.find(text[end]) != std::string_view::npos;
        const bool at_start =
            begin == 0 || backward_stops.find(text[begin - 1]) != std::string_view::npos;
        if (!at_end || !at_start)
            return std::nullopt;
    }
    else
    {
        // The nearest bracket on the right must be ">" and on the left "<". Text between two tags
        // has them the other way round and gives no link.
        if (end >= text.size() || text[end] != '>' || begin == 0 || text[begin - 1] != '<')
            return std::nullopt;
        // Takes in the brackets themselves. In "ab<a href=x>" offset 10 gives begin 3 and end 11,
        // widened to [2, 12); the link is then found at [8, 9) and shifted back to [10, 11).
        --begin;
        ++end;
    }
    // The tag alone: its offsets are shifted back to the whole text's.
    const std::string_view tag = text.substr(begin, end - begin);
    CSourceColouring colouring = colour_source(tag, element_type, base_url, status);
    const CSourceLink* hit = link_at(colouring, offset - begin);
    if (hit == nullptr)
        return std::nullopt;
    // A copy, because hit points into the local colouring.
    CSourceLink out = *hit;
    out.begin += begin;
    out.end += begin;
    // An end of 0 means there is no CODEBASE range, and it must stay 0 rather than become an empty
    // range elsewhere.
    if (out.second_end != 0)
    {
        out.second_begin += begin;
        out.second_end += begin;
    }
    return out;
}
