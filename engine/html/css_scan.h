// css_scan.h: the links a style sheet names, its url() values and @import targets, found by a
// small tokenizer of CSS that is fed the sheet in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// One link of a style sheet, as written (escapes decoded, nothing else).
struct CCssLink
{
    std::string url;
    bool import = false; // named by @import: another style sheet
};

/// Reads CSS in one pass, piece by piece, keeping only the state the next byte needs:
/// comments, strings (escapes, line continuations, a line end that breaks one), identifiers
/// with escapes, url( with a quoted or an unquoted value, and @import with a string or url().
/// Each byte is looked at a bounded number of times, and what the scanner holds stays bounded
/// whatever the input: a value longer than kMaxValue bytes is dropped, and the links found wait
/// in links() only until the caller takes them (after every feed, say). An unquoted url( that
/// CSS reads as a bad URL ("url(a b)", a quote or "(" inside) gives no link; a value still
/// open at the end of the sheet gives its link, as a browser reads it.
class CCssScanner
{
public:
    static constexpr std::size_t kMaxValue = 4096;

    /// Back to the start of a sheet; the links not taken are dropped.
    void reset();
    void feed(std::string_view bytes);
    /// The end of the sheet: a url or an @import string still open is taken as it stands.
    void finish();

    const std::vector<CCssLink>& links() const { return m_links; }
    /// Moves the links found so far out of the scanner.
    std::vector<CCssLink> take_links();

private:
    enum class State : std::uint8_t
    {
        Normal,
        Slash,        // a "/" that may open a comment
        Comment,      // inside /* */
        CommentStar,  // a "*" inside a comment
        String,       // inside a quoted string
        Name,         // an identifier or an at-keyword's name
        UrlStart,     // behind "url(", before its value
        UrlUnquoted,  // an unquoted url value
        UrlTrail,     // spaces behind an unquoted value, before ")"
        BadUrl,       // skipping to the ")" of a bad url
        BadUrlEscape, // the byte behind a "\" of a bad url
    };
    // Where an escape (a "\") is read: a string, a name or an unquoted url.
    enum class EscapeIn : std::uint8_t
    {
        None,
        String,
        Name,
        Url,
    };

    void step(char c);
    void normal(char c);
    void in_string(char c);
    void in_name(char c);
    void in_url(char c);
    bool in_escape(char c); // true when the byte was used by the escape
    void end_name(char c);
    void append_value(std::string_view bytes);
    void append_code_point(std::uint32_t code);
    void emit(bool import);
    void start_url();

    State m_state = State::Normal;
    EscapeIn m_escape = EscapeIn::None;
    std::uint32_t m_escape_code = 0;
    int m_escape_digits = 0;
    char m_quote = 0;
    bool m_url_string = false;     // the string is a url's quoted value
    bool m_keep_string = false;    // the string's value is a link (url or @import)
    bool m_at_keyword = false;     // the name began with "@"
    bool m_import_pending = false; // behind "@import", before its target
    bool m_overflow = false;       // the value passed kMaxValue
    std::string m_name;            // the current name, lower-cased, at most a few bytes
    std::string m_value;           // the link being read
    std::vector<CCssLink> m_links;
};
