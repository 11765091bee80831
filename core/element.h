// element.h: one address of a site (page, image, script, mail link, any other file or URL), its
// type codes, link status, content flags and META data, and the extension-to-type table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CArchive;
struct CSiteRoots;

/// Element type codes, as stored in the site-map file.
namespace element_type
{
constexpr int kUnclassified = 0;
constexpr int kHTMLPage = 1;
constexpr int kText = 2;
constexpr int kGIF = 3;
constexpr int kJPEG = 4;
constexpr int kBitmap = 5;
constexpr int kPDF = 6;
constexpr int kVideo = 7;
constexpr int kSound = 8;
constexpr int kMailto = 9;
constexpr int kCGI = 10;
constexpr int kExecutable = 11;
constexpr int kZip = 12;
constexpr int kGzip = 13;
constexpr int kJavaApplet = 14;
constexpr int kActiveX = 15;
constexpr int kFTP = 16;
constexpr int kGopher = 17;
constexpr int kImageMap = 18;
constexpr int kBookmark = 19;
constexpr int kFolder = 20;
constexpr int kNews = 21;
constexpr int kTelnet = 22;
constexpr int kType23 = 23; // given outside the model; no rule here reads it
constexpr int kPostScript = 24;
constexpr int kCompressed = 25;
constexpr int kType26 = 26; // given by the Page View; a text document and a parsable page
constexpr int kNetData = 27;
constexpr int kSiteMap = 28;
constexpr int kScript = 29;
constexpr int kPNG = 30;
constexpr int kStyleSheet = 31;
constexpr int kDominoDatabase = 32;
constexpr int kDominoDocument = 33;
constexpr int kDominoView = 34;
constexpr int kDominoForm = 35;
constexpr int kDominoNavigator = 36;
constexpr int kDominoSearch = 37;
constexpr int kDominoAgent = 38;
constexpr int kWordDocument = 39;
constexpr int kSpreadsheet = 40;
constexpr int kPresentation = 41;
constexpr int kWordPerfect = 42;

constexpr int kCount = 43;
} // namespace element_type

/// Link status values of an element.
constexpr std::int32_t kLinkBroken = 0;
constexpr std::int32_t kLinkFound = 1;
constexpr std::int32_t kLinkUnchecked = 2;

/// Content flag bits of a page.
constexpr std::int32_t kContentForm = 0x01;
constexpr std::int32_t kContentFrames = 0x02;
constexpr std::int32_t kContentVBScript = 0x04;
constexpr std::int32_t kContentJavaScript = 0x08;
constexpr std::int32_t kContentActiveX = 0x10;
constexpr std::int32_t kContentApplet = 0x20;
constexpr std::int32_t kContentPasswordProtected = 0x40;
constexpr std::int32_t kContentForbidden = 0x80;

/// The META tag name (string 6069) that makes a page a bookmark page (type 19).
constexpr int kBookmarkMetaString = 6069;

/// What a type code stands for ("HTML page", "GIF image", ...), for logs and tests; the text
/// shown to the user comes from the string table. Unknown codes give "unclassified".
std::string_view element_type_meaning(int type);

/// One row of the built-in extension table.
struct CExtensionType
{
    std::string_view extension; // lower case, without the dot
    int type;
};

/// The 61 built-in rows, in the order they are entered into the table.
std::span<const CExtensionType> builtin_extension_types();

/// Rebuilds the process-wide extension-to-type table: every built-in row is entered (replacing
/// any entry with its key), then every listed extension, lower-cased, becomes an HTML page (type
/// 1), built-in ones included. Entries added earlier and not named again stay. UI thread only,
/// while no site is read; every thread reads the table without a lock.
void init_extension_types(std::span<const std::string> html_extensions = {});
/// True when the text, exactly as written (case counts), is a key of the table.
bool is_known_extension(std::string_view extension);
/// The type of the key exactly as written, when the table holds it.
bool find_extension_type(std::string_view extension, int& type);
/// Removes one key (exact case); false when it was not there. UI thread only.
bool remove_extension_type(std::string_view extension);

/// The process-wide list of the user's own HTML extensions (without dots). Setting it does not
/// touch the table: call `init_extension_types(html_extensions())` after it. UI thread only.
void set_html_extensions(std::vector<std::string> extensions);
const std::vector<std::string>& html_extensions();

/// One META tag of a page other than "author" and "generator". Empty texts stand for unset ones.
struct CMetaData
{
    std::string name;
    std::string content;

    /// The META record of the site-map file: name, then content.
    void Serialize(CArchive& ar);
};

/// One address of the site. Owned by its graph node and changed under the graph's main lock.
/// Unset texts are empty (the site-map file writes unset texts as empty ones, so the two are the
/// same after a load).
class CElement
{
public:
    /// Position in the META list; kNoMetaPosition when there is none.
    using MetaPosition = std::size_t;
    static constexpr MetaPosition kNoMetaPosition = static_cast<std::size_t>(-1);

    CElement() = default;
    /// The element of an address found on a page whose folder is base (a site path, a URL or a
    /// local folder). Never fails: an address that cannot be split becomes a relative or an
    /// external one. Reads the process-wide site values without a lock.
    CElement(std::string_view url, std::string_view base);

    /// Deep copy. The META list is copied entry by entry onto the head of the target's list, so
    /// a copy holds the META tags in the reverse order of the source.
    CElement(const CElement& other);
    CElement& operator=(const CElement& other);
    CElement(CElement&&) noexcept = default;
    CElement& operator=(CElement&&) noexcept = default;
    ~CElement() = default;

    /// Before a page is read again: empties the eight texts and the META list, clears the content
    /// flags and sets the link status to unchecked. Path, type and the other flags stay.
    void reset();

    const std::string& get_path() const { return m_path; }
    void set_path(std::string_view path) { m_path.assign(path); }
    int get_type() const { return m_type; }
    void set_type(int type) { m_type = type; }
    std::int32_t get_link_status() const { return m_link_status; }
    void set_link_status(std::int32_t status) { m_link_status = status; }
    bool is_default_page() const { return m_default_page != 0; }
    void set_default_page(bool on) { m_default_page = on ? 1 : 0; }
    bool is_external() const { return m_external != 0; }
    void set_external(bool on) { m_external = on ? 1 : 0; }
    bool is_robots_excluded() const { return m_robots_excluded != 0; }
    void set_robots_excluded(bool on) { m_robots_excluded = on ? 1 : 0; }
    bool is_server_side() const { return m_server_side != 0; }
    void set_server_side(bool on) { m_server_side = on ? 1 : 0; }
    std::int32_t get_content_flags() const { return m_content_flags; }
    void set_content_flags(std::int32_t flags) { m_content_flags = flags; }
    void add_content_flags(std::int32_t flags) { m_content_flags |= flags; }

    const std::string& get_title() const { return m_title; }
    void set_title(std::string_view text) { m_title.assign(text); }
    const std::string& get_author() const { return texts().author; }
    void set_author(std::string_view text) { set_text(&CElementTexts::author, text); }
    const std::string& get_generator() const { return texts().generator; }
    void set_generator(std::string_view text) { set_text(&CElementTexts::generator, text); }
    const std::string& get_background() const { return texts().background; }
    void set_background(std::string_view text) { set_text(&CElementTexts::background, text); }
    const std::string& get_deploy_status_text() const { return texts().deploy_status_text; }
    void set_deploy_status_text(std::string_view text)
    {
        set_text(&CElementTexts::deploy_status_text, text);
    }
    const std::string& get_group() const { return texts().group; }
    void set_group(std::string_view text) { set_text(&CElementTexts::group, text); }
    /// Kept, copied and saved with the other texts; nothing in the model reads it.
    const std::string& get_eighth_text() const { return texts().eighth_text; }
    void set_eighth_text(std::string_view text) { set_text(&CElementTexts::eighth_text, text); }
    const std::string& get_release_date() const { return texts().release_date; }
    void set_release_date(std::string_view text) { set_text(&CElementTexts::release_date, text); }

    /// "author" and "generator" (any case) replace those texts; any other tag goes to the head of
    /// the META list, and the bookmark tag name (string 6069, any case) makes the page type 19.
    void add_meta_tag(std::string_view name, std::string_view content);
    /// The newest entry, or kNoMetaPosition for an empty list.
    MetaPosition first_meta_position() const;
    /// The name or content at the position, and the position moved to the next (older) entry.
    std::string next_meta_name(MetaPosition& position) const;
    std::string next_meta_content(MetaPosition& position) const;
    void skip_meta(MetaPosition& position) const;
    /// The META list, newest first (the order the site-map file keeps).
    const std::vector<CMetaData>& meta_list() const { return texts().meta; }
    /// Appends at the tail, for a reader that rebuilds the list in its stored order.
    void append_meta_for_loading(CMetaData meta) { own_texts().meta.push_back(std::move(meta)); }

    /// The lower-cased extension's type from the table, 0 when empty or unknown; "asp" (any
    /// case) makes the element server-side when the site has an internet site root.
    void set_type_from_extension(std::string_view extension);

    /// The start root joined with the path for an internal site path, else the path itself.
    void get_full_path(std::string& out) const;
    std::string full_url() const;

    bool is_cgi_script() const;
    /// over_http: the site is read from a web server.
    bool is_parsable_page(int over_http) const;
    /// Mail, gopher, news and telnet links, folders, and an unclassified link of any other
    /// scheme that is not read ("tel:", "file:").
    bool is_never_fetched() const;
    bool is_text_document() const;
    bool is_local_page_or_domino() const;
    bool is_found_absolute() const;
    bool is_found_local_page_or_domino() const;
    bool is_domino_type() const;
    bool is_in_domino_database() const;
    bool is_page_type() const;
    bool is_image() const;

    /// Internal classification of a site path: default page, extension type, Domino commands
    /// and queries (a query is kept only where the server makes the page).
    void classify_domino_url(std::string& path);
    /// External classification of a full address: CGI for queries, Domino commands, types from
    /// the extension.
    void classify_domino_action(std::string& path);
    /// Cuts the fragment and query off the path into command (from its "?"), and gives the
    /// position of the extension's "." in what is left (npos when there is none); extension
    /// receives the text behind it.
    static std::size_t find_domino_command(std::string& path, std::string& command,
                                           std::string& extension);

    /// The element record of the site-map file: writes version 6, reads the file version.
    void Serialize(CArchive& ar);

private:
    /// The texts and META data that most elements (images, scripts, links outside the site)
    /// never have, kept apart so that an element without them costs one pointer for them all.
    struct CElementTexts
    {
        std::string author;
        std::string generator;
        std::string background;
        std::string deploy_status_text;
        std::string group;
        std::string eighth_text;
        std::string release_date;
        std::vector<CMetaData> meta; // newest first
    };
    /// The element's texts, or a shared empty set when it has none.
    const CElementTexts& texts() const { return m_texts ? *m_texts : no_texts(); }
    CElementTexts& own_texts();
    static const CElementTexts& no_texts();
    /// Sets one text; an empty text on an element without texts allocates nothing.
    void set_text(std::string CElementTexts::*text, std::string_view value);

    void domino_action_of(std::string& command, std::string& path, std::size_t dot);

    // The steps of the constructor from an address (element_address.cpp).
    struct CAddressMarks
    {
        bool relative = false;         // u is relative to the start root
        bool known_server = false;     // u lies on one of the site's other servers
        bool turn_backslashes = false; // "\" in the link stands for "/"
    };
    bool take_unread_scheme(std::string& u);
    void take_ftp_address(std::string& u, int agent);
    bool take_http_address(std::string& u, int agent, const CSiteRoots& roots,
                           CAddressMarks& marks);
    void take_relative_address(std::string& u, std::string_view base, const CSiteRoots& roots,
                               CAddressMarks& marks);
    void place_below_site_root(std::string& u, const CSiteRoots& roots, CAddressMarks& marks);
    void settle_internal_address(std::string& u, std::string_view base,
                                 const std::string& start_root, CAddressMarks& marks);

    // Fields in the order the site-map file needs them; integers are 32 bits there.
    std::string m_path;
    std::int32_t m_default_page = 0;
    std::int32_t m_type = element_type::kUnclassified;
    std::int32_t m_link_status = kLinkUnchecked;
    std::int32_t m_external = 0;
    std::int32_t m_robots_excluded = 0;
    std::int32_t m_server_side = 0;
    std::string m_title;
    std::int32_t m_content_flags = 0;
    // Author, generator, background, deployment status, group, the eighth text, release date
    // and the META list, in the site-map file between the fields above; null while all are
    // empty.
    std::unique_ptr<CElementTexts> m_texts;
};
