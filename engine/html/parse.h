// parse.h: the HTML tokenizer that turns a page into tags, text runs, script and comment lines
// and image-map lines, with up to four link values per token and the page's title, background,
// base and feature flags.
#pragma once

#include "core/error.h"
#include "core/http_request_data.h"
#include "engine/html/css_scan.h"
#include "engine/io/vfile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CImageData;

/// The tag rules of the tokenizer (parse.cpp).
namespace parse_rules
{
struct CTagRule;
struct CAttributeRule;
} // namespace parse_rules

/// Kinds of the current token.
namespace token_kind
{
constexpr int kApplet = 0;          // first: code; second: codebase; third, fourth: archives
constexpr int kObject = 1;          // first: codebase; second: the tag's first attribute value
constexpr int kForm = 2;            // first: action
constexpr int kFrame = 3;           // first: src
constexpr int kLink = 4;            // first: href, or the link of an image-map line
constexpr int kSource = 5;          // first: src, BODY background, server-side include
constexpr int kSourceAndSecond = 6; // first: src; second: usemap, dynsrc or lowsrc
constexpr int kMeta = 7;            // first: name or http-equiv; second: content
constexpr int kText = 8;            // a text run, or a line of a PLAINTEXT block
constexpr int kTitle = 9;           // the TITLE tag; its text is title()
constexpr int kScriptLine = 10;
constexpr int kCommentLine = 11;
constexpr int kMapName = 12;    // first: the MAP's name
constexpr int kAnchorName = 13; // first: the A tag's name (it has no href)
constexpr int kNone = 14;       // end tags, declarations, other tags, empty tokens
} // namespace token_kind

/// The tokenizer of one parsing agent, reused for every page: reset, set the reading mode, open
/// (a local file, a URL, or a text in memory), then next() until is_done().
///
/// It recognises a fixed vocabulary of tags and attributes and keeps only the state that
/// comments, scripts and PLAINTEXT blocks need; it builds no tree. Tokens are bounded: a token
/// holds at most kTokenCapacity - 1 bytes (a longer tag is analysed cut there and its rest comes
/// back as a text run), a title at most kTitleCapacity bytes, an image-map line at most
/// kTokenCapacity - 1 bytes (a longer one gives code 29). Link values come out of the token, so
/// they are bounded by it too, whatever the page holds. No allocation happens per token once
/// the texts have grown to their bounds.
///
/// One thread uses a parser, except cancel(), which another thread may call to stop it.
class CParse
{
public:
    static constexpr std::size_t kTokenCapacity = 2048;
    static constexpr std::size_t kTitleCapacity = 2046;

    /// Reading modes, set after reset() and before opening.
    static constexpr int kReadHTML = 0;
    static constexpr int kReadImageMap = 1; // one link per line
    static constexpr int kReadDocument = 2; // download only; the document reader opens it

    /// Bits of mode_flags().
    static constexpr int kInComment = 1;
    static constexpr int kInScript = 2;
    static constexpr int kInPlaintext = 4;
    static constexpr int kInStyle = 8; // inside a STYLE block, whose text is read as CSS

    /// Throws as CVFile's constructor does when its buffers cannot be allocated.
    CParse();
    /// Deletes a downloaded temporary document.
    ~CParse();
    CParse(const CParse&) = delete;
    CParse& operator=(const CParse&) = delete;

    /// Back to the state after construction, before every page: the reader is reset, a
    /// downloaded temporary document is deleted, and the page's texts, flags, modes, memory text
    /// and the cancel are cleared. The non-breaking-space rule is taken again from the current
    /// user-agent identity: link values keep their spaces for the Internet Explorer identities
    /// (1, 4, 6) and get kNonBreakingSpace for them otherwise.
    void reset();
    void set_reading_mode(int mode) { m_reading_mode = mode; }
    int reading_mode() const { return m_reading_mode; }

    /// Opens a local page (model path) and reads its first token. In document mode only stores
    /// the path as document_path(). On failure err holds the reader's code and is_done() is
    /// true; after cancel() nothing is opened.
    bool open(const std::string& path, CError& err);
    /// Opens a page by URL and, when it is "text/html", reads its first token; any other content
    /// is not tokenized (is_done() at once). In document mode the resource is downloaded into a
    /// new temporary file of this process (document_path()), deleted by reset() or destruction.
    /// Returns the final URL after redirects.
    std::string open_url(const std::string& url, CError& err, bool post = false);
    /// Tokenizes text in memory, which must stay alive and unchanged while the parser reads it.
    /// The text ends at its end or at its first zero byte. Reads the first token. Positions of
    /// values and tokens are byte offsets into this text.
    void parse_buffer(std::string_view text);

    /// Reads and analyses the next token. Once the last token was read is_done() is true, and
    /// the call after that gives code 31 "Iterator out of bounds" (unless cancelled).
    void next(CError& err);
    /// From any thread: the parser is done at its next step and the reader's transfer is closed.
    void cancel(CError& err);
    /// Closes the reader.
    void close(CError& err) { m_file.close(err); }

    bool is_done() const { return m_done.load(std::memory_order_relaxed) != 0; }
    int kind() const { return m_kind; }
    /// The current token's bytes: the tag with tabs turned into spaces and, where a link value
    /// held line breaks or other control characters, without them; otherwise as in the page.
    std::string_view token() const { return {m_token, m_token_length}; }

    /// A link a token names beside its values: the candidates of a srcset, a VIDEO's poster,
    /// an OBJECT's data, an SVG xlink:href, and the url() and @import targets of a style
    /// attribute or a STYLE block. An object's data is an object; the rest is contained in the
    /// page as its images are.
    struct CTokenLink
    {
        std::string url;
        bool object = false;
    };
    /// The further links of the current token, in the order they stand.
    const std::vector<CTokenLink>& token_links() const { return m_token_links; }

    const std::string& link_url() const { return m_values[0].text; }
    const std::string& second_url() const { return m_values[1].text; }
    const std::string& third_url() const { return m_values[2].text; }
    const std::string& fourth_url() const { return m_values[3].text; }
    /// The position of value 1 to 4, -1 when unset or for any other number. In memory mode the
    /// offset in the text of the attribute (for META: of the http-equiv as the second, of the
    /// content as the first position); in file mode relative to the token, and not to be used.
    std::int64_t link_position(int which) const;

    const std::string& title() const { return m_title; }
    /// The BODY's background image, else its background colour; empty when none.
    const std::string& background() const { return m_background; }
    /// The folder set by a BASE tag, relative to the start root where it lies under it and
    /// ending in "/"; empty when the page set none.
    const std::string& base_url() const { return m_base; }
    /// kContentForm, kContentFrames, kContentVBScript, kContentJavaScript, kContentActiveX and
    /// kContentApplet of core/element.h, as the page's tokens have set them.
    int page_flags() const { return m_page_flags; }
    /// The current FORM token's method is "post".
    bool posts() const { return m_posts; }
    int mode_flags() const { return m_mode_flags; }
    /// True for a page from a local file or from memory, false for one opened by URL.
    bool is_local_source() const { return m_local_source; }

    const std::string& content_type() const { return m_file.content_type(); }
    std::int64_t content_length() const { return m_file.content_length(); }
    std::int64_t last_modified() const { return m_file.last_modified(); }
    std::int64_t bytes_read() const { return m_file.total_read(); }
    const CHTTPRequestData& request_data() const { return m_file.request_data(); }
    /// The embedded reader: its buffer status, content sums and timings after a page.
    const CVFile& file() const { return m_file; }
    CVFile& file() { return m_file; }

    /// The memory position: the offset of the next byte to read.
    std::int64_t buffer_position() const { return m_memory_pos; }
    /// The offset in the memory text where the current token begins (0 in file mode).
    std::int64_t token_start() const { return m_token_start; }

    /// Reads an image header from the embedded reader (see CVFile::read_image_data).
    void read_image_data(CImageData& data, int element_type, CError& err);
    /// Makes the title the token's text and returns its length plus one.
    std::size_t take_pending_text();

    /// The downloaded temporary document, or the local path of a document opened in document
    /// mode; empty when none.
    const std::string& document_path() const { return m_document_path; }
    bool has_temporary_file() const { return m_temporary_file; }

private:
    struct CValue
    {
        std::string text;
        std::int64_t position = -1;
    };
    struct CRemoval // bytes a value reader removed from the token
    {
        std::size_t offset; // in the token as it was at that time
        std::size_t count;
    };
    static constexpr std::size_t kMaxRemovals = 8;

    void clear_page_state();
    void delete_temporary_file();
    void save_document(CError& err);
    bool is_memory_mode() const { return m_memory != nullptr; }

    // Token reading (the same rules over the file and over memory).
    bool read_token(bool stop_at_lt, CError& err);
    std::size_t take_chunk(const char* bytes, std::size_t available, bool stop_at_lt,
                           bool& complete);
    void read_line(CError& err);
    char peek_source();
    void read_text_run(std::string& dest, std::size_t capacity);

    // Analysis.
    void next_in_block(CError& err);
    void next_map_line(CError& err);
    void analyse_tag();
    const parse_rules::CTagRule* find_tag_rule(std::size_t name, std::size_t& match) const;
    bool apply_tag_rule(const parse_rules::CTagRule& rule, std::size_t name, std::size_t match,
                        bool& added_script_kind);
    void apply_attribute_rule(const parse_rules::CTagRule& rule,
                              const parse_rules::CAttributeRule& attribute, std::size_t at,
                              bool added_script_kind);
    void read_form_action(std::size_t at, std::int64_t position);
    void read_archives(std::size_t at, std::int64_t position);
    void analyse_include();
    void read_token_links(std::size_t name);
    void read_srcset(std::size_t at);
    void add_token_link(std::string url, bool object);
    void add_css_links(bool decode);
    void next_in_style(CError& err);
    void compute_base(std::string_view href);
    bool read_value(std::size_t at, std::string& out, bool non_breaking_spaces);
    bool read_slot(std::size_t at, int slot, bool non_breaking_spaces, std::int64_t position,
                   int position_slot);
    std::size_t find_whole_word(std::size_t name, std::string_view word) const;
    std::size_t find_word(std::size_t from, std::string_view word) const;
    std::int64_t position_of(std::size_t offset) const;

    CVFile m_file;
    int m_kind = token_kind::kNone;
    std::atomic<int> m_done{0}; // written by cancel() from another thread
    bool m_local_source = true;
    const char* m_memory = nullptr; // the text in memory mode; null in file mode
    std::size_t m_memory_size = 0;
    std::int64_t m_memory_pos = 0;
    std::int64_t m_token_start = 0;
    CValue m_values[4];
    char m_token[kTokenCapacity]; // zero-terminated
    std::size_t m_token_length = 0;
    bool m_token_is_tag = false; // while reading: the token began with "<"
    int m_page_flags = 0;
    bool m_temporary_file = false;
    std::string m_document_path; // model path
    std::string m_title;
    std::string m_background;
    std::string m_base;
    int m_mode_flags = 0;
    bool m_posts = false;
    int m_default_script_kind = 0;
    std::atomic<bool> m_cancelled{false};
    int m_reading_mode = kReadHTML;
    bool m_non_breaking_spaces = true;
    std::string m_attribute; // scratch for the value readers, kTokenCapacity reserved
    std::string m_scratch;   // values that only steer flags
    CRemoval m_removals[kMaxRemovals];
    std::vector<CTokenLink> m_token_links;
    CCssScanner m_css; // the STYLE block being read
    std::size_t m_removal_count = 0;
};
