// site_values.h: the process-wide values of the open site that decide how an address becomes
// an element (roots, default page, aliases, the site's other servers, Domino options), and the
// other-server test.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CArchive;

// Threads: every value here is written on the user-interface thread while no read runs and is
// read without a lock by every thread; references returned below stay valid until the next
// write of the same value. Two exceptions: the other-server array, which the other-server test
// extends from any thread, has its own lock and is only handed out as a copy; and the roots,
// which an agent moves when the starting page redirects (the site is re-rooted) while other
// threads read them, are handed out as copies or as one unchanging snapshot.

/// The two roots and the flags drawn from them, as one set_site_roots wrote them.
struct CSiteRoots
{
    std::string start_root; // the folder of the starting page; internal paths are relative to it
    std::string site_root;  // the site's configured root
    bool roots_equal = false;
    bool local_folder = true; // the start root does not begin with "http"
};

/// Stores both roots with backslashes turned into slashes and one trailing "/" dropped, and
/// sets the roots-equal and local-folder flags, all four at once for every reader. Any thread.
void set_site_roots(std::string_view start_root, std::string_view site_root);
/// The roots as the latest set_site_roots left them; the snapshot never changes, so a caller
/// that needs both roots (or reads them often) takes one and sees a matching pair.
std::shared_ptr<const CSiteRoots> get_site_roots();
/// The site's configured root.
std::string get_site_root();
/// The folder of the starting page; internal paths are relative to it.
std::string get_start_root();
/// True when start root and site root are equal (exact case).
bool are_roots_equal();
/// True when the start root does not begin with "http" (a site read from a local folder).
bool is_local_folder_site();

/// The HTTP address under which a local folder is published; may be empty.
void set_internet_site_root(std::string_view root);
const std::string& get_internet_site_root();

/// The name appended to folder addresses ("index.html").
void set_default_page_name(std::string_view name);
const std::string& get_default_page_name();

/// Which Domino commands count as one object: 0x01 OpenView, 0x02 OpenForm, 0x04 ReadForm,
/// 0x08 CreateDocument, 0x10 EditDocument, 0x20 SaveDocument, 0x40 OpenDatabase,
/// 0x80 OpenNavigator, 0x100 OpenDocument.
void set_domino_options(unsigned options);
unsigned get_domino_options();
bool treat_open_view_same();
bool treat_read_form_same();
bool treat_open_document_same();
bool treat_open_database_same();
bool treat_open_navigator_same();

/// An address prefix (alias) that stands for another location (target).
struct CAlias
{
    std::string alias;
    std::string target;

    /// The alias record of the site-map file: alias, then target.
    void Serialize(CArchive& ar);
};

/// Appends a copy; the caller lower-cases both texts first unless the site is case-sensitive.
void add_alias(const CAlias& alias);
/// Empties the alias list and releases its storage.
void clear_aliases();
/// The aliases in the order they were added.
const std::vector<CAlias>& get_aliases();
/// At the first alias whose text begins the path, the path is moved under the alias's
/// target and made relative to the start root; a path already under a target stays. False
/// when no alias matches.
bool map_alias_to_url(std::string& path);
/// The reverse: a path under a target is moved under the alias text; a path under an alias
/// text stays. False when no alias matches.
bool map_url_to_alias(std::string& path);

/// Fills the other servers (sorted, without duplicates) and the wildcard patterns from the
/// site's server list: "http://" is put in front of an entry without a scheme and "/" behind
/// one that lacks it; an entry with "*" becomes a pattern (with one more "*" appended).
void set_site_servers(const std::vector<std::string>& servers);
/// Empties the other-server array; the patterns stay until the next set_site_servers.
void clear_site_servers();
/// A copy of the other servers, in ascending byte order.
std::vector<std::string> get_other_servers();
const std::vector<std::string>& get_server_patterns();

/// Appends a Net.Data mapping with backslashes turned into slashes.
void add_net_data_mapping(std::string_view mapping);
void clear_net_data_mappings();
const std::vector<std::string>& get_net_data_mappings();

/// Which browser identity the HTTP access presents; it also steers how addresses are split
/// (crack_URL's mode). 0 at start.
void set_user_agent_index(int index);
int get_user_agent_index();

/// Whether the address belongs to one of the site's other servers. server gets the address's
/// server root (scheme, host and the separator behind it, up to four dots at the end of the
/// host removed). A root that only matches a pattern is added to the other servers. When
/// accepted and one to three dots were removed, url is rewritten without them. Safe on any
/// thread.
bool is_other_server(std::string& url, std::string& server);
/// "*" matches any run of bytes (one that is followed by more pattern needs at least one text
/// byte left), "?" any one byte, anything else itself (case-sensitive); pattern and text must
/// end together.
bool wildcard_match(std::string_view text, std::string_view pattern);
