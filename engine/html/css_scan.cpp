/*
 * Finds the url() values and @import targets of a style sheet with a state machine that takes one
 * byte at a time, so a feed may end anywhere, even inside an escape. While an escape is open, step
 * offers the byte to in_escape first, then to the handler of m_state. A link's bytes gather in
 * m_value and emit adds them to m_links, with m_import_pending telling an @import target from a
 * plain url. After the last feed, finish must run to take a value still open.
 */
#include "engine/html/css_scan.h"

#include "platform/ascii_case.h"
#include "platform/hex_digits.h"

#include <utility>

namespace
{
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_line_end(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

// Letters, digits, "-", "_" and every byte of a non-ASCII character. Digits and "-" are taken
// as a name goes on and also where CSS would begin a number: "2url(" is no url( either way.
bool is_name_byte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || u >= 0x80;
}

// A name longer than this is none of the two words looked for ("url", "import").
constexpr std::size_t kNameLimit = 8;
} // namespace

void CCssScanner::reset()
{
    *this = CCssScanner();
}

std::vector<CCssLink> CCssScanner::take_links()
{
    std::vector<CCssLink> out;
    out.swap(m_links);
    return out;
}

void CCssScanner::feed(std::string_view bytes)
{
    for (const char c : bytes)
        step(c);
}

void CCssScanner::finish()
{
    // A hex escape waits for the byte behind it, so at the end of the sheet its character is still
    // owed: "url(a\41" gives "aA". An open name needs no such care, as it gives no link without
    // its "(".
    if (m_escape != EscapeIn::None && m_escape_digits > 0)
    {
        const EscapeIn target = m_escape;
        m_escape = EscapeIn::None;
        if (target != EscapeIn::Name)
            append_code_point(m_escape_code);
    }
    m_escape = EscapeIn::None;
    switch (m_state)
    {
    case State::String:
        if (m_keep_string)
            emit(m_url_string ? m_import_pending : true);
        break;
    case State::UrlUnquoted:
    case State::UrlTrail:
        emit(m_import_pending);
        break;
    default:
        break;
    }
    // reset drops m_links too, so the links are held aside and put back for the caller to take.
    std::vector<CCssLink> links = take_links();
    reset();
    m_links = std::move(links);
}

void CCssScanner::step(char c)
{
    if (m_escape != EscapeIn::None && in_escape(c))
        return;
    switch (m_state)
    {
    case State::Normal:
        normal(c);
        break;
    case State::Slash:
        m_state = State::Normal;
        if (c == '*')
            m_state = State::Comment;
        else
            normal(c);
        break;
    case State::Comment:
        if (c == '*')
            m_state = State::CommentStar;
        break;
    case State::CommentStar:
        if (c == '/')
            m_state = State::Normal;
        else if (c != '*')
            m_state = State::Comment;
        break;
    case State::String:
        in_string(c);
        break;
    case State::Name:
        in_name(c);
        break;
    case State::UrlStart:
    case State::UrlUnquoted:
    case State::UrlTrail:
    case State::BadUrl:
    case State::BadUrlEscape:
        in_url(c);
        break;
    }
}

void CCssScanner::normal(char c)
{
    switch (c)
    {
    case '/':
        m_state = State::Slash;
        return;
    case '"':
    case '\'':
        m_quote = c;
        m_state = State::String;
        m_url_string = false;
        // A string opened here is a link only behind @import; in any other, the bytes are skipped
        // until the closing quote.
        m_keep_string = m_import_pending;
        m_value.clear();
        m_overflow = false;
        return;
    case '@':
        m_state = State::Name;
        m_at_keyword = true;
        m_name.clear();
        return;
    case '\\':
        m_state = State::Name;
        m_at_keyword = false;
        m_name.clear();
        m_escape = EscapeIn::Name;
        m_escape_code = 0;
        m_escape_digits = 0;
        return;
    case ';':
    case '{':
    case '}':
        m_import_pending = false; // the @import rule ended without a target
        return;
    default:
        if (is_name_byte(c))
        {
            m_state = State::Name;
            m_at_keyword = false;
            m_name.assign(1, lower_ascii(c));
        }
        return;
    }
}

void CCssScanner::in_string(char c)
{
    if (c == m_quote)
    {
        m_state = State::Normal;
        if (m_keep_string)
        {
            // The link is complete at the closing quote; the ")" of a quoted url then passes
            // through normal without effect. Clearing the flag keeps a later string of the same
            // rule from counting as a second target.
            emit(m_url_string ? m_import_pending : true);
            m_import_pending = false;
        }
        return;
    }
    if (is_line_end(c))
    {
        // A line end breaks the string: CSS drops it, and with it the rule it stood in.
        m_state = State::Normal;
        m_value.clear();
        m_import_pending = false;
        return;
    }
    if (c == '\\')
    {
        m_escape = EscapeIn::String;
        m_escape_code = 0;
        m_escape_digits = 0;
        return;
    }
    if (m_keep_string)
        append_value(std::string_view(&c, 1));
}

void CCssScanner::in_name(char c)
{
    if (is_name_byte(c))
    {
        // A ninth byte is stored and the rest dropped: "background-url" is kept as "backgroun",
        // too long to equal either word, so the cut cannot make a false match.
        if (m_name.size() <= kNameLimit)
            m_name.push_back(lower_ascii(c));
        return;
    }
    if (c == '\\')
    {
        m_escape = EscapeIn::Name;
        m_escape_code = 0;
        m_escape_digits = 0;
        return;
    }
    end_name(c);
}

// c is the first byte behind the name and is used up only when it opens a url. In '@import"a.css"'
// the quote goes on to normal, which opens the string with m_import_pending already set. "url ("
// is no url, since the "(" must follow directly.
void CCssScanner::end_name(char c)
{
    m_state = State::Normal;
    if (m_at_keyword)
    {
        m_at_keyword = false;
        if (m_name == "import")
            m_import_pending = true;
        normal(c);
        return;
    }
    if (c == '(' && m_name == "url")
    {
        start_url();
        return;
    }
    normal(c);
}

void CCssScanner::start_url()
{
    m_state = State::UrlStart;
    m_value.clear();
    m_overflow = false;
}

void CCssScanner::in_url(char c)
{
    switch (m_state)
    {
    case State::UrlStart:
        if (is_space(c))
            return;
        if (c == '"' || c == '\'')
        {
            m_quote = c;
            m_state = State::String;
            m_url_string = true;
            m_keep_string = true;
            return;
        }
        if (c == ')')
        {
            m_state = State::Normal; // "url()" names nothing
            return;
        }
        m_state = State::UrlUnquoted;
        [[fallthrough]];
    case State::UrlUnquoted:
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == ')')
        {
            m_state = State::Normal;
            emit(m_import_pending);
            m_import_pending = false;
        }
        else if (is_space(c))
            m_state = State::UrlTrail;
        else if (c == '\\')
        {
            m_escape = EscapeIn::Url;
            m_escape_code = 0;
            m_escape_digits = 0;
        }
        else if (c == '"' || c == '\'' || c == '(' || u < 0x20 || u == 0x7F)
            m_state = State::BadUrl;
        else
            append_value(std::string_view(&c, 1));
        return;
    }
    case State::UrlTrail:
        if (is_space(c))
            return;
        if (c == ')')
        {
            m_state = State::Normal;
            emit(m_import_pending);
            m_import_pending = false;
            return;
        }
        // A second word makes the url bad. A "\" goes straight to BadUrlEscape, so that "url(a \)
        // b)" ends at the last ")".
        m_state = c == '\\' ? State::BadUrlEscape : State::BadUrl;
        return;
    case State::BadUrl:
        if (c == ')')
        {
            m_state = State::Normal;
            m_value.clear();
            // The @import is spent with its bad target: a string behind it gives no link.
            m_import_pending = false;
        }
        else if (c == '\\')
            m_state = State::BadUrlEscape;
        return;
    case State::BadUrlEscape:
        m_state = State::BadUrl;
        return;
    default:
        return;
    }
}

bool CCssScanner::in_escape(char c)
{
    const EscapeIn target = m_escape;
    if (m_escape_digits == 0)
    {
        if (const int digit = hex_digit_value(c); digit >= 0)
        {
            m_escape_code = static_cast<std::uint32_t>(digit);
            m_escape_digits = 1;
            return true;
        }
        m_escape = EscapeIn::None;
        if (is_line_end(c))
        {
            if (target == EscapeIn::String)
                return true; // a line continuation
            if (target == EscapeIn::Url)
            {
                m_state = State::BadUrl;
                return true;
            }
            return false; // no escape: the line end ends the name
        }
        if (target == EscapeIn::Name)
        {
            if (m_name.size() <= kNameLimit)
                m_name.push_back(lower_ascii(c));
        }
        else if (target == EscapeIn::Url || m_keep_string)
            append_value(std::string_view(&c, 1));
        return true;
    }
    // At most six digits, so the code stays below 0x1000000 and cannot overflow; a seventh digit
    // is an ordinary byte.
    if (const int digit = hex_digit_value(c); digit >= 0 && m_escape_digits < 6)
    {
        m_escape_code = m_escape_code * 16 + static_cast<std::uint32_t>(digit);
        ++m_escape_digits;
        return true;
    }
    m_escape = EscapeIn::None;
    if (target == EscapeIn::Name)
    {
        // "u\72l(" is "url(": an ASCII letter counts as itself, anything else as no letter.
        const std::uint32_t code = m_escape_code;
        if (m_name.size() <= kNameLimit)
            m_name.push_back(code < 0x80 ? lower_ascii(static_cast<char>(code)) : '\x01');
    }
    else if (target == EscapeIn::Url || m_keep_string)
        append_code_point(m_escape_code);
    // In "url(a\20 b)" that space is used up and the value is "a b"; handed on, it would end the
    // value and make the url bad. For any other byte the result is false and the current state
    // reads it.
    return is_space(c); // one space behind the hex digits belongs to the escape
}

void CCssScanner::append_value(std::string_view bytes)
{
    // Once set, m_overflow refuses all later bytes, so a short piece cannot slip in after a long
    // one was refused; emit then drops the whole value instead of giving a cut address.
    if (m_overflow || m_value.size() + bytes.size() > kMaxValue)
    {
        m_overflow = true;
        return;
    }
    m_value.append(bytes);
}

void CCssScanner::append_code_point(std::uint32_t code)
{
    // Zero, surrogates and codes past the Unicode range become the replacement character U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    char out[4];
    std::size_t n = 0;
    if (code < 0x80)
        out[n++] = static_cast<char>(code);
    else if (code < 0x800)
    {
        // Code 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        out[n++] = static_cast<char>(0xC0 | (code >> 6));
        out[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out[n++] = static_cast<char>(0xE0 | (code >> 12));
        out[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out[n++] = static_cast<char>(0xF0 | (code >> 18));
        out[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    append_value(std::string_view(out, n));
}

void CCssScanner::emit(bool import)
{
    // An empty value, as in url(""), gives no link. Clearing m_overflow below lets the next value
    // start afresh.
    if (!m_overflow && !m_value.empty())
        m_links.push_back({m_value, import});
    m_value.clear();
    m_overflow = false;
}
