#include "engine/html/parse.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/io/internet_session.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <thread>

#include <unistd.h>

// The rule tables of tag analysis; named, so that the analysis steps of CParse can take a rule.
namespace parse_rules
{
// What a tag rule does when it matches.
enum class TagAction
{
    Meta,
    Title,
    Body,
    Form,
    Script,
    Applet,
    Object,
    Href,
    Src,
    Name,
    Plaintext,
};

// What an attribute rule of a matched tag does.
enum class AttributeAction
{
    MetaName,
    HttpEquiv,
    Content,
    Background,
    BgColor,
    Action,
    Method,
    ScriptKind, // language or type of a SCRIPT
    ScriptSrc,
    Code,
    Codebase,
    Archive,
    ClassId,
    Base,
    SecondLink, // usemap, dynsrc, lowsrc
    Frame,
    AnchorTag,
    MapTag,
};

struct CAttributeRule
{
    std::string_view word;
    bool whole; // matches the tag name itself
    AttributeAction action;
};

struct CTagRule
{
    std::string_view word;
    bool whole; // matches only the tag name; otherwise the word anywhere from the name on
    TagAction action;
    std::size_t attribute_count;
    CAttributeRule attributes[4];
};

using A = AttributeAction;

// Tried in this order; the first that matches decides the tag.
constexpr CTagRule kTagRules[] = {
    {"meta",
     true,
     TagAction::Meta,
     3,
     {{"name", false, A::MetaName},
      {"http-equiv", false, A::HttpEquiv},
      {"content", false, A::Content}}},
    {"title", true, TagAction::Title, 0, {}},
    {"body",
     true,
     TagAction::Body,
     2,
     {{"background", false, A::Background}, {"bgcolor", false, A::BgColor}}},
    {"form",
     true,
     TagAction::Form,
     2,
     {{"action", false, A::Action}, {"method", false, A::Method}}},
    {"script",
     true,
     TagAction::Script,
     3,
     {{"language", false, A::ScriptKind},
      {"src", false, A::ScriptSrc},
      {"type", false, A::ScriptKind}}},
    {"applet",
     true,
     TagAction::Applet,
     3,
     {{"code", false, A::Code}, {"codebase", false, A::Codebase}, {"archive", false, A::Archive}}},
    {"object",
     true,
     TagAction::Object,
     2,
     {{"classid", false, A::ClassId}, {"codebase", false, A::Codebase}}},
    {"href", false, TagAction::Href, 1, {{"base", true, A::Base}}},
    {"src",
     false,
     TagAction::Src,
     4,
     {{"usemap", false, A::SecondLink},
      {"dynsrc", false, A::SecondLink},
      {"lowsrc", false, A::SecondLink},
      {"frame", true, A::Frame}}},
    {"name", false, TagAction::Name, 2, {{"a", true, A::AnchorTag}, {"map", true, A::MapTag}}},
    {"plaintext", true, TagAction::Plaintext, 0, {}},
};
} // namespace parse_rules

using namespace parse_rules;

namespace
{

// What an attribute of a server-side include gives.
enum class IncludeAction
{
    SiteAbsolute, // virtual, cgi
    Relative,     // file
    Nothing,      // cmd
};

struct CIncludeRule
{
    std::string_view keyword;
    std::string_view words[2];
    IncludeAction actions[2];
};

constexpr CIncludeRule kIncludeRules[] = {
    {"include", {"virtual", "file"}, {IncludeAction::SiteAbsolute, IncludeAction::Relative}},
    {"fsize", {"virtual", "file"}, {IncludeAction::SiteAbsolute, IncludeAction::Relative}},
    {"flastmod", {"virtual", "file"}, {IncludeAction::SiteAbsolute, IncludeAction::Relative}},
    {"exec", {"cmd", "cgi"}, {IncludeAction::Nothing, IncludeAction::SiteAbsolute}},
};

// Bytes of 32 and below, and bytes of 128 and up (taken as signed), count as spaces in tags.
bool is_space(char c)
{
    return static_cast<signed char>(c) <= 32;
}

// Removes the spaces at the front (or the back) of an archive entry, non-breaking ones included:
// "a.jar, b.jar" read with the non-breaking-space rule still gives "b.jar".
void trim_blanks(std::string& text, bool front)
{
    for (;;)
    {
        if (front && text.starts_with(' '))
            text.erase(0, 1);
        else if (front && text.starts_with(kNonBreakingSpace))
            text.erase(0, kNonBreakingSpace.size());
        else if (!front && text.ends_with(' '))
            text.pop_back();
        else if (!front && text.ends_with(kNonBreakingSpace))
            text.erase(text.size() - kNonBreakingSpace.size());
        else
            return;
    }
}

bool is_local_root(std::string_view root)
{
    return (root.size() >= 2 && root[1] == ':') || root.substr(0, 2) == "//";
}
} // namespace

CParse::CParse()
{
    m_attribute.reserve(kTokenCapacity);
    m_scratch.reserve(64);
    m_title.reserve(kTitleCapacity + 1);
    m_token[0] = 0;
    clear_page_state();
}

CParse::~CParse()
{
    delete_temporary_file();
}

void CParse::reset()
{
    m_file.reset();
    delete_temporary_file();
    clear_page_state();
}

void CParse::clear_page_state()
{
    for (auto& value : m_values)
    {
        value.text.clear();
        value.position = -1;
    }
    m_kind = token_kind::kNone;
    m_done.store(0);
    m_cancelled.store(false);
    m_local_source = true;
    m_memory = nullptr;
    m_memory_size = 0;
    m_memory_pos = 0;
    m_token_start = 0;
    m_token_length = 0;
    m_token[0] = 0;
    m_page_flags = 0;
    m_title.clear();
    m_background.clear();
    m_base.clear();
    m_mode_flags = 0;
    m_token_links.clear();
    m_css.reset();
    m_posts = false;
    m_default_script_kind = kContentJavaScript;
    m_reading_mode = kReadHTML;
    m_non_breaking_spaces = !user_agent_is_ie();
    m_removal_count = 0;
}

void CParse::delete_temporary_file()
{
    if (m_temporary_file)
    {
        const std::string native = to_native_path(m_document_path);
        if (!native.empty())
            ::unlink(native.c_str());
    }
    m_temporary_file = false;
    m_document_path.clear();
}

// ---- Opening --------------------------------------------------------------------------------

bool CParse::open(const std::string& path, CError& err)
{
    if (m_cancelled.load())
    {
        m_done.store(1);
        return false;
    }
    m_memory = nullptr;
    if (m_reading_mode == kReadDocument)
    {
        // The document reader opens the file itself; there are no tokens to read.
        delete_temporary_file();
        m_document_path = path;
        m_done.store(1);
        return true;
    }
    m_default_script_kind = kContentJavaScript;
    m_kind = token_kind::kNone;
    m_local_source = true;
    if (!m_file.open_local_link(path, err))
    {
        m_done.store(1);
        return false;
    }
    m_done.store(m_cancelled.load() ? 1 : 0);
    next(err);
    return true;
}

std::string CParse::open_url(const std::string& url, CError& err, bool post)
{
    if (m_cancelled.load())
    {
        m_done.store(1);
        return url;
    }
    m_memory = nullptr;
    m_default_script_kind = kContentJavaScript;
    m_kind = token_kind::kNone;
    m_local_source = false;
    std::string final_url = m_file.open_page(url, err, post);
    if (m_reading_mode == kReadDocument)
    {
        if (err.ok() && !m_cancelled.load())
            save_document(err);
        m_done.store(1);
        return final_url;
    }
    if (err.ok() && !m_cancelled.load() && starts_with(m_file.content_type(), "text/html"))
    {
        m_done.store(0);
        next(err);
    }
    else
    {
        m_done.store(1);
    }
    return final_url;
}

// Copies what the reader has open into a new file of this process's temporary folder, whose
// name comes from mkstemp, so parsers of several agents never share one.
void CParse::save_document(CError& err)
{
    delete_temporary_file();
    const std::string native = make_temp_file("document-");
    if (native.empty())
    {
        err.set(CError::kOpenError, "CParse", "open_url", "document");
        m_file.close(err);
        return;
    }
    m_document_path = to_model_path(native);
    m_temporary_file = true; // from here on reset() deletes it, whatever happens next
    try
    {
        CVFile out;
        if (!out.open(m_document_path, CVFile::kModeCreate, err))
        {
            CError ignored;
            m_file.close(ignored);
            return;
        }
        char block[4096];
        for (;;)
        {
            std::size_t count = sizeof block;
            m_file.read(std::span<char>(block, sizeof block), count, err);
            if (count > 0 && !out.write(block, count, err))
                break;
            if (count < sizeof block || err.failed() || m_cancelled.load())
                break;
            std::this_thread::yield();
        }
        CError close_err;
        out.close(close_err);
        if (err.ok() && close_err.failed())
            err = close_err;
    }
    catch (const CError& failure)
    {
        err = failure;
    }
    CError ignored;
    m_file.close(ignored);
}

void CParse::parse_buffer(std::string_view text)
{
    const void* zero = std::memchr(text.data(), 0, text.size());
    m_memory = text.data();
    m_memory_size = zero != nullptr
                        ? static_cast<std::size_t>(static_cast<const char*>(zero) - text.data())
                        : text.size();
    m_memory_pos = 0;
    m_default_script_kind = kContentJavaScript;
    m_kind = token_kind::kNone;
    m_done.store(0);
    m_local_source = true;
    CError ignored;
    next(ignored);
}

void CParse::cancel(CError& err)
{
    m_cancelled.store(true);
    m_done.store(1);
    // Closing the reader also closes its own connection, so a transfer in progress returns.
    m_file.set_cancel(1, err);
}

std::int64_t CParse::link_position(int which) const
{
    if (which < 1 || which > 4)
        return -1;
    return m_values[which - 1].position;
}

void CParse::read_image_data(CImageData& data, int element_type, CError& err)
{
    m_file.read_image_data(data, element_type, err);
}

std::size_t CParse::take_pending_text()
{
    m_token_length = std::min(m_title.size(), kTokenCapacity - 1);
    std::memcpy(m_token, m_title.data(), m_token_length);
    m_token[m_token_length] = 0;
    return m_token_length + 1;
}

// ---- Token reading --------------------------------------------------------------------------

// Appends the next bytes of the token from one stretch of the source and returns how many were
// taken. A tag runs to and including ">" (with stop_at_lt, to before a further "<"), a text run
// to before "<"; complete is set when the token has ended or is full.
std::size_t CParse::take_chunk(const char* bytes, std::size_t available, bool stop_at_lt,
                               bool& complete)
{
    const std::size_t room = kTokenCapacity - 1 - m_token_length;
    const std::size_t limit = std::min(available, room);
    if (m_token_length == 0)
        m_token_is_tag = bytes[0] == '<';
    std::size_t end = limit;
    if (m_token_is_tag)
    {
        const std::size_t from = m_token_length == 0 ? 1 : 0; // past the opening "<"
        const void* gt = std::memchr(bytes + from, '>', limit - from);
        if (gt != nullptr)
        {
            end = static_cast<std::size_t>(static_cast<const char*>(gt) - bytes) + 1;
            complete = true;
        }
        if (stop_at_lt)
        {
            const void* lt = std::memchr(bytes + from, '<', end - from);
            if (lt != nullptr)
            {
                end = static_cast<std::size_t>(static_cast<const char*>(lt) - bytes);
                complete = true;
            }
        }
        char* out = m_token + m_token_length;
        for (std::size_t i = 0; i < end; ++i)
            out[i] = bytes[i] == '\t' ? ' ' : bytes[i];
    }
    else
    {
        const void* lt = std::memchr(bytes, '<', limit);
        if (lt != nullptr)
        {
            end = static_cast<std::size_t>(static_cast<const char*>(lt) - bytes);
            complete = true;
        }
        std::memcpy(m_token + m_token_length, bytes, end);
    }
    m_token_length += end;
    if (m_token_length == kTokenCapacity - 1)
        complete = true;
    return end;
}

// Reads one token into the buffer. False when the data have ended (nothing was read); in
// memory mode that end sets done.
bool CParse::read_token(bool stop_at_lt, CError& err)
{
    m_token_length = 0;
    m_removal_count = 0;
    bool complete = false;
    if (is_memory_mode())
    {
        m_token_start = m_memory_pos;
        const auto pos = static_cast<std::size_t>(m_memory_pos);
        if (pos >= m_memory_size)
        {
            m_token[0] = 0;
            m_done.store(1);
            return false;
        }
        const std::size_t taken =
            take_chunk(m_memory + pos, m_memory_size - pos, stop_at_lt, complete);
        m_memory_pos += static_cast<std::int64_t>(taken);
    }
    else
    {
        m_token_start = 0;
        while (!complete && m_file.fill_if_used_up())
        {
            const std::string_view unread = m_file.unread();
            m_file.consume(take_chunk(unread.data(), unread.size(), stop_at_lt, complete));
        }
        if (m_file.buffer_status().failed())
        {
            err = m_file.buffer_status();
            if (m_token_is_tag)
                m_token_length = 0; // a tag cut by a failed read is not analysed
        }
    }
    m_token[m_token_length] = 0;
    return m_token_length > 0;
}

// An image-map line. The memory reader skips line breaks in front of a line, so it gives no
// empty lines; the file's line reader does.
void CParse::read_line(CError& err)
{
    m_token_length = 0;
    if (!is_memory_mode())
    {
        m_token_start = 0;
        m_token_length = m_file.read_line(m_token, kTokenCapacity, err);
        m_token[m_token_length] = 0;
        return;
    }
    auto pos = static_cast<std::size_t>(m_memory_pos);
    while (pos < m_memory_size && (m_memory[pos] == '\n' || m_memory[pos] == '\r'))
        ++pos;
    m_token_start = static_cast<std::int64_t>(pos);
    if (pos >= m_memory_size)
    {
        m_memory_pos = static_cast<std::int64_t>(pos);
        m_token[0] = 0;
        m_done.store(1);
        return;
    }
    std::size_t end = pos;
    while (end < m_memory_size && m_memory[end] != '\n' && m_memory[end] != '\r')
        ++end;
    std::size_t length = end - pos;
    if (length >= kTokenCapacity)
    {
        // The rest of the line stays to be read, as the file's line reader leaves it.
        length = kTokenCapacity - 1;
        err.set(CError::kOutOfMemory, "CVFile", "read_line", "UNKNOWN");
    }
    std::memcpy(m_token, m_memory + pos, length);
    m_token_length = length;
    m_token[length] = 0;
    m_memory_pos = static_cast<std::int64_t>(pos + length);
}

char CParse::peek_source()
{
    if (is_memory_mode())
    {
        const auto pos = static_cast<std::size_t>(m_memory_pos);
        return pos < m_memory_size ? m_memory[pos] : '\0';
    }
    return m_file.fill_if_used_up() ? m_file.unread()[0] : '\0';
}

// A text run of at most capacity bytes; the rest of a longer run stays in the source.
void CParse::read_text_run(std::string& dest, std::size_t capacity)
{
    dest.clear();
    if (is_memory_mode())
    {
        const auto pos = static_cast<std::size_t>(m_memory_pos);
        const std::size_t limit = std::min(m_memory_size - pos, capacity);
        const void* lt = std::memchr(m_memory + pos, '<', limit);
        const std::size_t n =
            lt != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lt) - m_memory) - pos
                          : limit;
        dest.assign(m_memory + pos, n);
        m_memory_pos += static_cast<std::int64_t>(n);
        return;
    }
    while (dest.size() < capacity && m_file.fill_if_used_up())
    {
        const std::string_view unread = m_file.unread();
        const std::size_t limit = std::min(unread.size(), capacity - dest.size());
        const std::size_t lt = unread.substr(0, limit).find('<');
        const std::size_t n = lt == std::string_view::npos ? limit : lt;
        dest.append(unread.data(), n);
        m_file.consume(n);
        if (lt != std::string_view::npos)
            break;
    }
}

// ---- Stepping -------------------------------------------------------------------------------

void CParse::next(CError& err)
{
    for (auto& value : m_values)
    {
        value.text.clear();
        value.position = -1;
    }
    m_kind = token_kind::kNone;
    m_posts = false;
    m_token_links.clear();
    if (m_done.load())
    {
        m_token_length = 0;
        m_token[0] = 0;
        if (!m_cancelled.load())
            err.set(CError::kIteratorOutOfBounds, "CParse", "next", "UNKNOWN");
        return;
    }
    if (!is_memory_mode() && m_file.at_end())
    {
        m_token_length = 0;
        m_token[0] = 0;
        m_done.store(1);
        CError ignored;
        m_file.close(ignored);
        return;
    }
    if ((m_mode_flags & kInStyle) != 0)
    {
        next_in_style(err);
        return;
    }
    if (m_mode_flags != 0)
    {
        next_in_block(err);
        return;
    }
    if (m_reading_mode != kReadHTML)
    {
        next_map_line(err);
        return;
    }
    if (!read_token(false, err) || err.failed())
        return;
    const std::string_view token = this->token();
    if (token.starts_with("<!--"))
    {
        if (token.find("-->") == std::string_view::npos)
            m_mode_flags |= kInComment;
        analyse_include();
    }
    else if (token.front() == '<')
    {
        analyse_tag();
    }
    else
    {
        m_kind = token_kind::kText;
    }
}

// Inside a comment, a script or a PLAINTEXT block: tags are not analysed; only the ends of
// those blocks are looked for.
void CParse::next_in_block(CError& err)
{
    if (!read_token(true, err))
        return;
    m_kind = (m_mode_flags & kInScript) != 0    ? token_kind::kScriptLine
             : (m_mode_flags & kInComment) != 0 ? token_kind::kCommentLine
                                                : token_kind::kText;
    const std::string_view token = this->token();
    if (token.starts_with("<!--"))
        m_mode_flags |= kInComment;
    if (token.find("-->") != std::string_view::npos)
    {
        m_mode_flags &= ~kInComment;
        return;
    }
    if (token.front() != '<' || (m_mode_flags & kInComment) != 0)
        return;
    std::size_t i = 1;
    while (i < token.size() && token[i] == ' ')
        ++i;
    const std::string_view name = token.substr(i);
    if (starts_with_no_case(name, "/plaintext"))
    {
        m_kind = token_kind::kNone;
        m_mode_flags &= ~kInPlaintext;
    }
    else if (starts_with_no_case(name, "/script"))
    {
        m_kind = token_kind::kNone;
        m_mode_flags &= ~kInScript;
    }
}

// Inside a STYLE block: every piece up to its end tag is CSS, a "<" or a comment's "<!--"
// included, and the links the CSS names come with the piece that ends them.
void CParse::next_in_style(CError& err)
{
    if (!read_token(true, err))
        return;
    m_kind = token_kind::kText;
    const std::string_view token = this->token();
    if (token.front() == '<')
    {
        std::size_t i = 1;
        while (i < token.size() && is_space(token[i]))
            ++i;
        if (starts_with_no_case(token.substr(i), "/style"))
        {
            m_css.finish();
            add_css_links(true);
            m_css.reset();
            m_mode_flags &= ~kInStyle;
            m_kind = token_kind::kNone;
            return;
        }
    }
    m_css.feed(token);
    add_css_links(true);
}

// The links the CSS scanner has found, contained in the page. Those of a STYLE block are
// decoded as every link value of the page is; a style attribute's value was decoded already.
void CParse::add_css_links(bool decode)
{
    for (CCssLink& link : m_css.take_links())
    {
        if (decode)
            decode_link(link.url);
        add_token_link(std::move(link.url), false);
    }
}

void CParse::add_token_link(std::string url, bool object)
{
    if (!url.empty())
        m_token_links.push_back({std::move(url), object});
}

void CParse::next_map_line(CError& err)
{
    read_line(err);
    if (err.failed() || m_token_length == 0)
        return;
    const std::ptrdiff_t offset = parse_map_link(m_values[0].text, token(), err);
    if (err.get_code() == CError::kHTMLSyntax)
    {
        err.reset();
        m_values[0].text.clear();
        return;
    }
    // A line without a link has no position: its offset would point past the line.
    if (!m_values[0].text.empty())
        m_values[0].position = m_token_start + offset;
    m_kind = token_kind::kLink;
}

// ---- Analysis -------------------------------------------------------------------------------

// The tag name begins with the word, followed by a space, a control character, ">" or the end.
std::size_t CParse::find_whole_word(std::size_t name, std::string_view word) const
{
    if (name + word.size() > m_token_length ||
        !starts_with_no_case(std::string_view(m_token + name, m_token_length - name), word))
        return std::string_view::npos;
    const char after = m_token[name + word.size()]; // the terminator at the end
    return is_space(after) || after == '>' ? name : std::string_view::npos;
}

// The first occurrence of the word from the name on that stands at the name's start or behind
// a space, "#", '"' or "'", and before "=" or a space.
std::size_t CParse::find_word(std::size_t from, std::string_view word) const
{
    const char first = word.front();
    for (std::size_t at = from; at + word.size() <= m_token_length; ++at)
    {
        if (lower_ascii(m_token[at]) != first)
            continue;
        if (at != from)
        {
            const char before = m_token[at - 1];
            if (!is_space(before) && before != '#' && before != '"' && before != '\'')
                continue;
        }
        const char after = m_token[at + word.size()];
        if (after != '=' && !is_space(after))
            continue;
        if (starts_with_no_case(std::string_view(m_token + at, m_token_length - at), word))
            return at;
    }
    return std::string_view::npos;
}

// The offset of a token byte in the page: control characters that a value reader took out of
// the token before this byte count again, so positions stay true to the memory text.
std::int64_t CParse::position_of(std::size_t offset) const
{
    for (std::size_t i = m_removal_count; i-- > 0;)
        if (offset > m_removals[i].offset)
            offset += m_removals[i].count;
    return m_token_start + static_cast<std::int64_t>(offset);
}

// Reads the value of the attribute at the token offset. The reader may take control characters
// out of the token; they are noted so later positions can be mapped back. False on code 32.
bool CParse::read_value(std::size_t at, std::string& out, bool non_breaking_spaces)
{
    const std::size_t length = m_token_length - at;
    m_attribute.assign(m_token + at, length);
    CError err;
    parse_primary_link(out, m_attribute, err, non_breaking_spaces);
    if (m_attribute.size() < length)
    {
        std::memcpy(m_token + at, m_attribute.data(), m_attribute.size());
        m_token_length = at + m_attribute.size();
        m_token[m_token_length] = 0;
        if (m_removal_count < kMaxRemovals)
            m_removals[m_removal_count++] = {at, length - m_attribute.size()};
    }
    return err.ok();
}

// Reads a value into a slot and stores the position in position_slot. On code 32 the value and
// that position are cleared and the token becomes kind 14.
bool CParse::read_slot(std::size_t at, int slot, bool non_breaking_spaces, std::int64_t position,
                       int position_slot)
{
    if (read_value(at, m_values[slot].text, non_breaking_spaces))
    {
        m_values[position_slot].position = position;
        return true;
    }
    m_values[slot].text.clear();
    m_values[position_slot].position = -1;
    m_kind = token_kind::kNone;
    return false;
}

void CParse::analyse_tag()
{
    // 1. The tag's name; a declaration or an end tag gives nothing.
    std::size_t name = 1;
    if (name < m_token_length && m_token[name] == '!')
        return;
    while (name < m_token_length && is_space(m_token[name]))
        ++name;
    if (name >= m_token_length || m_token[name] == '/')
        return;

    // 2. The first rule that matches decides the tag.
    std::size_t match = std::string_view::npos;
    if (const CTagRule* rule = find_tag_rule(name, match))
    {
        // 3. What the tag itself gives, then 4. what each of its attributes gives, in rule
        // order.
        bool added_script_kind = false;
        if (!apply_tag_rule(*rule, name, match, added_script_kind))
            return;
        for (std::size_t r = 0; r < rule->attribute_count; ++r)
        {
            const CAttributeRule& attribute = rule->attributes[r];
            const std::size_t at = attribute.whole ? find_whole_word(name, attribute.word)
                                                   : find_word(name, attribute.word);
            if (at != std::string_view::npos)
                apply_attribute_rule(*rule, attribute, at, added_script_kind);
        }
    }

    // 5. The links that any tag may name beside the rule's values.
    read_token_links(name);
}

// The attributes of today's HTML that name files the page uses, whichever rule decided the tag.
// An attribute is looked for behind the tag's name, so "<style type=...>" or "<data ...>" is
// no attribute of its own name.
void CParse::read_token_links(std::size_t name)
{
    const auto attribute = [&](std::string_view word)
    {
        const std::size_t at = find_word(name, word);
        return at != name ? at : std::string_view::npos;
    };
    if (find_whole_word(name, "style") != std::string_view::npos)
    {
        m_mode_flags |= kInStyle;
        m_css.reset();
        return;
    }
    // An SVG USE or IMAGE shows what its href names: a part of the page, not a page it leads to.
    if (m_kind == token_kind::kLink && (find_whole_word(name, "use") != std::string_view::npos ||
                                        find_whole_word(name, "image") != std::string_view::npos))
        m_kind = token_kind::kSource;
    if (const std::size_t at = attribute("xlink:href"); at != std::string_view::npos)
    {
        // An SVG A leads to what it names, as an HTML A does; any other element shows it.
        if (find_whole_word(name, "a") != std::string_view::npos && m_kind != token_kind::kLink)
        {
            if (read_slot(at, 0, m_non_breaking_spaces, position_of(at), 0))
                m_kind = token_kind::kLink;
        }
        else if (read_value(at, m_scratch, false))
            add_token_link(m_scratch, false);
    }
    if (const std::size_t at = attribute("srcset"); at != std::string_view::npos)
        read_srcset(at);
    if (const std::size_t at = attribute("poster"); at != std::string_view::npos)
    {
        if (read_value(at, m_scratch, m_non_breaking_spaces))
            add_token_link(m_scratch, false);
    }
    if (find_whole_word(name, "object") != std::string_view::npos)
    {
        if (const std::size_t at = attribute("data"); at != std::string_view::npos)
        {
            if (read_value(at, m_scratch, m_non_breaking_spaces))
                add_token_link(m_scratch, true);
        }
    }
    if (const std::size_t at = attribute("style"); at != std::string_view::npos)
    {
        if (read_value(at, m_scratch, false))
        {
            CCssScanner css;
            css.feed(m_scratch);
            css.finish();
            for (CCssLink& link : css.take_links())
                add_token_link(std::move(link.url), false);
        }
    }
}

// "a.png 1x, b.png 2x": each candidate's address runs to a space, a candidate to a comma that
// stands outside parentheses ("c.png 100w" has none; a descriptor may).
void CParse::read_srcset(std::size_t at)
{
    if (!read_value(at, m_scratch, false))
        return;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const std::string_view list = m_scratch;
    std::size_t i = 0;
    while (i < list.size())
    {
        while (i < list.size() && (list[i] == ',' || blank(list[i])))
            ++i;
        const std::size_t start = i;
        while (i < list.size() && !blank(list[i]))
            ++i;
        std::string_view url = list.substr(start, i - start);
        const bool ended_by_comma = url.ends_with(',');
        while (url.ends_with(','))
            url.remove_suffix(1);
        add_token_link(std::string(url), false);
        if (ended_by_comma)
            continue;
        int depth = 0;
        while (i < list.size() && (list[i] != ',' || depth > 0))
        {
            depth += list[i] == '(' ? 1 : (list[i] == ')' && depth > 0 ? -1 : 0);
            ++i;
        }
    }
}

const CTagRule* CParse::find_tag_rule(std::size_t name, std::size_t& match) const
{
    for (const CTagRule& candidate : kTagRules)
    {
        match = candidate.whole ? find_whole_word(name, candidate.word)
                                : find_word(name, candidate.word);
        if (match != std::string_view::npos)
            return &candidate;
    }
    return nullptr;
}

// False when the tag is to be left alone (a script tag inside a PLAINTEXT block).
bool CParse::apply_tag_rule(const CTagRule& rule, std::size_t name, std::size_t match,
                            bool& added_script_kind)
{
    const std::int64_t match_position = position_of(match);
    const bool nbsp = m_non_breaking_spaces;
    switch (rule.action)
    {
    case TagAction::Href:
        m_kind = token_kind::kLink;
        read_slot(match, 0, nbsp, match_position, 0);
        break;
    case TagAction::Src:
        m_kind = token_kind::kSource;
        read_slot(match, 0, nbsp, match_position, 0);
        break;
    case TagAction::Name:
        read_slot(match, 0, false, match_position, 0);
        break;
    case TagAction::Object:
        m_kind = token_kind::kObject;
        read_slot(name, 1, nbsp, match_position, 1); // the value of the tag's first "="
        break;
    case TagAction::Form:
        m_kind = token_kind::kForm;
        m_page_flags |= kContentForm;
        break;
    case TagAction::Applet:
        m_kind = token_kind::kApplet;
        break;
    case TagAction::Meta:
        m_kind = token_kind::kMeta;
        break;
    case TagAction::Title:
        if (peek_source() != '<')
        {
            const std::int64_t title_position = m_memory_pos;
            read_text_run(m_scratch, kTitleCapacity);
            if (!m_scratch.empty())
            {
                m_kind = token_kind::kTitle;
                m_title = m_scratch;
                m_values[0].position = title_position;
            }
        }
        break;
    case TagAction::Body:
        break;
    case TagAction::Script:
        if ((m_mode_flags & kInPlaintext) != 0)
            return false;
        if ((m_page_flags & m_default_script_kind) == 0)
        {
            m_page_flags |= m_default_script_kind;
            added_script_kind = true;
        }
        m_mode_flags |= kInScript;
        break;
    case TagAction::Plaintext:
        if ((m_mode_flags & kInScript) == 0)
            m_mode_flags |= kInPlaintext;
        break;
    }
    return true;
}

void CParse::apply_attribute_rule(const CTagRule& rule, const CAttributeRule& attribute,
                                  std::size_t at, bool added_script_kind)
{
    const bool nbsp = m_non_breaking_spaces;
    const std::int64_t position = position_of(at);
    switch (attribute.action)
    {
    case A::Base:
        m_kind = token_kind::kNone;
        if (!m_values[0].text.empty())
        {
            compute_base(m_values[0].text);
            m_values[0].text.clear();
            m_values[0].position = -1;
        }
        break;
    case A::Background:
        m_kind = token_kind::kSource;
        if (read_slot(at, 0, nbsp, position, 0))
            m_background = m_values[0].text;
        break;
    case A::BgColor:
        if (!read_value(at, m_scratch, nbsp))
            m_kind = token_kind::kNone;
        else if (m_background.empty())
            m_background = m_scratch;
        break;
    case A::ScriptSrc:
        m_kind = token_kind::kSource;
        read_slot(at, 0, nbsp, position, 0);
        break;
    case A::SecondLink:
        m_kind = token_kind::kSourceAndSecond;
        read_slot(at, 1, nbsp, position, 1);
        break;
    case A::Frame:
        m_kind = token_kind::kFrame;
        m_page_flags |= kContentFrames;
        break;
    case A::MetaName:
        read_slot(at, 0, false, position, 0);
        break;
    case A::HttpEquiv:
        read_slot(at, 0, false, position, 1);
        break;
    case A::Content:
        if (read_slot(at, 1, false, position, 0) &&
            equals_no_case(m_values[0].text, "Content-Script-Type"))
            m_default_script_kind = m_values[1].text.find("vb") != std::string::npos
                                        ? kContentVBScript
                                        : kContentJavaScript;
        break;
    case A::Action:
        read_form_action(at, position);
        break;
    case A::Method:
        if (!read_value(at, m_scratch, nbsp))
            m_kind = token_kind::kNone;
        else if (equals_no_case(m_scratch, "post"))
            m_posts = true;
        break;
    case A::ClassId:
        if (!read_value(at, m_scratch, nbsp))
            m_kind = token_kind::kNone;
        else if (starts_with_no_case(m_scratch, "clsid:"))
            m_page_flags |= kContentActiveX;
        break;
    case A::Codebase:
        if (rule.action == TagAction::Applet)
            read_slot(at, 1, nbsp, position, 1);
        else
            read_slot(at, 0, nbsp, position, 0);
        break;
    case A::Code:
        m_page_flags |= kContentApplet;
        read_slot(at, 0, nbsp, position, 0);
        break;
    case A::Archive:
        read_archives(at, position);
        break;
    case A::AnchorTag:
        m_kind = token_kind::kAnchorName;
        break;
    case A::MapTag:
        m_kind = token_kind::kMapName;
        break;
    case A::ScriptKind:
        if (!read_value(at, m_scratch, nbsp))
        {
            m_kind = token_kind::kNone;
            break;
        }
        lower_ascii(m_scratch);
        if (added_script_kind)
            m_page_flags &= ~m_default_script_kind;
        m_page_flags |=
            m_scratch.find("vb") != std::string::npos ? kContentVBScript : kContentJavaScript;
        break;
    }
}

void CParse::read_form_action(std::size_t at, std::int64_t position)
{
    if (!read_slot(at, 0, false, position, 0) ||
        (!equals_no_case(m_values[0].text, "post") && !equals_no_case(m_values[0].text, "get")))
        return;
    // "<form action method=post>": the value found was the method's.
    attribute_name(m_scratch, std::string_view(m_token + at, m_token_length - at));
    lower_ascii(m_scratch);
    if (m_scratch.find("method") != std::string::npos)
    {
        m_values[0].text.clear();
        m_values[0].position = -1;
    }
}

// An applet's archives: the first two of a comma-separated list go to the third and fourth
// values.
void CParse::read_archives(std::size_t at, std::int64_t position)
{
    if (!read_slot(at, 2, m_non_breaking_spaces, position, 2))
        return;
    std::string& third = m_values[2].text;
    const std::size_t comma = third.find(',');
    if (comma == std::string::npos)
        return;
    std::string& fourth = m_values[3].text;
    fourth.assign(third, comma + 1);
    trim_blanks(fourth, true);
    m_values[3].position = position;
    third.erase(comma);
    trim_blanks(third, false);
}

// A comment may be a server-side include: "<!--#include virtual="/top.htm" -->".
void CParse::analyse_include()
{
    std::size_t start = 4;
    while (start < m_token_length && is_space(m_token[start]))
        ++start;
    if (start >= m_token_length)
        return;
    const CIncludeRule* rule = nullptr;
    std::size_t keyword = std::string_view::npos;
    for (const CIncludeRule& candidate : kIncludeRules)
    {
        keyword = find_word(start, candidate.keyword);
        if (keyword != std::string_view::npos)
        {
            rule = &candidate;
            break;
        }
    }
    if (rule == nullptr)
        return;
    const std::int64_t keyword_position = position_of(keyword);
    for (std::size_t r = 0; r < 2; ++r)
    {
        if (rule->actions[r] == IncludeAction::Nothing)
            continue;
        const std::size_t at = find_word(start, rule->words[r]);
        if (at == std::string_view::npos)
            continue;
        if (!read_slot(at, 0, m_non_breaking_spaces, keyword_position, 0))
            continue;
        m_kind = token_kind::kSource;
        std::string& link = m_values[0].text;
        if (link.empty())
            continue;
        const bool rooted = link.front() == '/' || link.front() == '\\';
        if (rule->actions[r] == IncludeAction::SiteAbsolute)
        {
            if (!rooted && !has_url_scheme(link))
                link.insert(link.begin(), '/');
        }
        else if (rooted)
        {
            link.erase(0, 1);
        }
    }
}

void CParse::compute_base(std::string_view href)
{
    std::string base(href);
    to_forward_slashes(base);
    const std::size_t slash = base.rfind('/');
    base.erase(slash == std::string::npos ? 0 : slash + 1);
    if (starts_with_no_case(base, "http"))
        normalise_url(base, 0);
    lower_unless_case_sensitive(base);
    // Both roots from one snapshot: a redirect may re-root the site while the page is read.
    const std::shared_ptr<const CSiteRoots> roots = get_site_roots();
    const std::string& start_root = roots->start_root;
    if (base.size() >= 1 && base[0] == '/' && (base.size() < 2 || base[1] != '/'))
    {
        // A site-absolute folder of a site read from a local folder.
        join_path(roots->site_root, base, base);
        make_site_relative(start_root, base);
    }
    else
    {
        make_site_relative(start_root, base);
        const std::string& secondary = get_internet_site_root();
        if (is_local_root(start_root) && !secondary.empty())
            make_site_relative(secondary, base);
    }
    if (base.empty() || base.back() != '/')
        base.push_back('/');
    m_base = std::move(base);
}
