// vpx_dump: opens a site-map file with the program's own loader and prints what it holds as one
// JSON object, so a file can be inspected, compared or checked by a script.
//
//     vpx_dump [--keys CURRENT OLDER] [--save OUT] FILE
//
// --keys names two files holding the raw bytes of the scrambler's current and older key, used
// for this run instead of the settings. --save writes the loaded site to OUT with the program's
// own writer. Passwords are never printed: each shows as "sha256:" and the digest of its bytes.
// Exit 0 when the file loads; 1 with the error on standard error when it is refused; 2 for a
// wrong command line.
#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/graph/remote_directory.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "engine/storage/scrambler.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tools/sha256.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: vpx_dump [--keys CURRENT OLDER] [--save OUT] FILE\n");
    return 2;
}

bool read_file(const std::string& path, std::string& out)
{
    // Binary mode keeps the bytes as they are. An empty file is read successfully; it is the
    // caller that finds out whether the content will do.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// ---- JSON output -----------------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at text[at], or 0 when the bytes there are none
// (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut end).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The first byte fixes the length and, for four values, narrows the second byte. 0xC0 and 0xC1
    // are left out because they could only start overlong forms. The bytes E2 82 AC give 3; ED A0
    // 80, a surrogate, gives 0 because A0 is above the limit 9F.
    const unsigned char b0 = byte(at);
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        n = 3;
        // A lower second byte would encode a value below U+0800, which fits in two bytes.
        if (b0 == 0xE0)
            lo = 0xA0;
        // A higher second byte would encode the surrogates from U+D800 on.
        if (b0 == 0xED)
            hi = 0x9F;
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        n = 4;
        // A lower second byte would encode a value below U+10000, which fits in three bytes.
        if (b0 == 0xF0)
            lo = 0x90;
        // A higher second byte would encode a value past U+10FFFF.
        if (b0 == 0xF4)
            hi = 0x8F;
    }
    else
        return 0;
    // This has to come before the bytes after the first are read, or a sequence cut off at the end
    // would be read past the text.
    if (at + n > text.size())
        return 0;
    if (byte(at + 1) < lo || byte(at + 1) > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return n;
}

// Writes one JSON document; the caller keeps the nesting right, the writer the commas.
class CJsonWriter
{
public:
    // The calls are not checked: each begin needs its end, and inside an object each value needs a
    // key() before it. begin_object, key "a", number 1, key "b", null, end_object gives
    // {"a":1,"b":null}.
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name)
    {
        separate();
        string_literal(name);
        m_out.push_back(':');
        // Tells the next separate() that a value follows its key, so no comma goes between them.
        m_after_key = true;
    }
    // With the overload for double beside it, a plain int argument is ambiguous and does not
    // compile; callers therefore write std::int64_t{...} around smaller integers.
    void number(std::int64_t value)
    {
        separate();
        m_out += std::to_string(value);
    }
    void number(double value)
    {
        separate();
        // JSON has no notation for infinity or NaN, so they are written as null.
        if (!std::isfinite(value))
        {
            m_out += "null";
            return;
        }
        char buffer[32];
        // Seventeen significant digits are enough to read back the same double, at the price of
        // output such as 0.10000000000000001 for 0.1. The longest result has 24 characters, so it
        // fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        m_out += buffer;
    }
    void text(std::string_view value)
    {
        separate();
        string_literal(value);
    }
    void null()
    {
        separate();
        m_out += "null";
    }
    void texts(const std::vector<std::string>& values)
    {
        begin_array();
        for (const std::string& v : values)
            text(v);
        end_array();
    }
    const std::string& result() const { return m_out; }

private:
    void open(char c)
    {
        // separate() works on the enclosing level, so it must run before the new level is pushed.
        separate();
        m_out.push_back(c);
        m_first.push_back(true);
    }
    void close(char c)
    {
        // No comma is needed here: open() already marked this object or array as written in the
        // level around it.
        m_out.push_back(c);
        m_first.pop_back();
    }
    // Runs before each key and value. After a key it only clears the flag. Otherwise it writes a
    // comma unless this is the first item of the innermost level; at the top level the stack is
    // empty and nothing is written. For [1,2] the flag is true at the 1, which clears it, and
    // false at the 2, which gets the comma.
    void separate()
    {
        if (m_after_key)
        {
            m_after_key = false;
            return;
        }
        if (!m_first.empty())
        {
            if (!m_first.back())
                m_out.push_back(',');
            m_first.back() = false;
        }
    }
    // Texts are bytes in the site's code page, UTF-8 here; a byte that is no part of a
    // well-formed sequence prints as U+FFFD, so the output is always valid JSON.
    void string_literal(std::string_view s)
    {
        m_out.push_back('"');
        for (std::size_t i = 0; i < s.size();)
        {
            // The cast matters where char is signed: a byte such as 0xC3 would otherwise be
            // negative and miss the test for 0x80.
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80)
            {
                const std::size_t n = utf8_sequence_length(s, i);
                if (n == 0)
                {
                    m_out += "\\ufffd";
                    // Only one byte is skipped, so reading resumes at the very next one: the bytes
                    // C3 28 print as the replacement character and then "(", and the valid bracket
                    // is not lost.
                    ++i;
                }
                else
                {
                    m_out.append(s.substr(i, n));
                    i += n;
                }
                continue;
            }
            ++i;
            switch (c)
            {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                // JSON demands an escape for control characters below 0x20; 0x7F is escaped as
                // well, though JSON would allow it as it is. The escape has six characters and a
                // closing zero byte, which fits the eight of the buffer.
                if (c < 0x20 || c == 0x7F)
                {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    m_out += buffer;
                }
                else
                {
                    m_out.push_back(static_cast<char>(c));
                }
            }
        }
        m_out.push_back('"');
    }

    std::string m_out;
    std::vector<bool> m_first; // per open object or array: nothing written in it yet
    bool m_after_key = false;
};

// A password is named by its digest, never shown.
std::string password_digest(std::string_view password)
{
    // Equal passwords give equal digests, so two dumps can still be compared for a changed
    // password.
    return "sha256:" + sha256_hex(password);
}

// ---- The parts of the site -------------------------------------------------------------------

void dump_settings(CJsonWriter& j, const CSiteInfo& s)
{
    // The two helpers write a key with its value in one step. They hold the writer by reference,
    // so their output falls into whichever object is open at the time.
    const auto integer = [&](std::string_view name, std::int64_t value)
    {
        j.key(name);
        j.number(value);
    };
    const auto text = [&](std::string_view name, std::string_view value)
    {
        j.key(name);
        j.text(value);
    };
    j.begin_object();
    integer("CheckExternal", s.CheckExternal);
    integer("CheckLinks", s.CheckLinks);
    integer("CheckOrphans", s.CheckOrphans);
    integer("CheckViruses", s.CheckViruses);
    integer("CheckMoved", s.CheckMoved);
    integer("CheckPagesWithBroken", s.CheckPagesWithBroken);
    integer("CheckSlow", s.CheckSlow);
    integer("CheckAssertions", s.CheckAssertions);
    integer("SlowThreshold", s.SlowThreshold);
    // Written as a bare array, so a counter is known only by its position.
    j.key("statistics");
    j.begin_array();
    for (const std::int64_t counter : s.statistics)
        j.number(counter);
    j.end_array();
    integer("UserAgent", s.UserAgent);
    integer("StopAfter", s.StopAfter);
    integer("ReadEntireSite", s.ReadEntireSite);
    integer("IsLocalSite", s.IsLocalSite);
    text("SiteAddress", s.SiteAddress);
    text("StartPage", s.StartPage);
    integer("CaseSensitive", s.CaseSensitive);
    integer("TreatLotusObjectsSame", s.TreatLotusObjectsSame);
    text("DefaultPageFileName", s.DefaultPageFileName);
    text("SiteRoot", s.SiteRoot);
    text("InternetSiteRoot", s.InternetSiteRoot);
    text("ServerSoftware", s.ServerSoftware);
    integer("ConnectTime", s.ConnectTime);
    integer("ReadStart", s.ReadStart);
    integer("ReadEnd", s.ReadEnd);
    integer("ReadStopped", s.ReadStopped);
    integer("ManagedSite", s.ManagedSite);
    text("ManagedServerAddress", s.ManagedServerAddress);
    text("ManagedSiteRoot", s.ManagedSiteRoot);
    text("ManagedSiteName", s.ManagedSiteName);
    integer("SlashesImportant", s.SlashesImportant);
    j.key("exclude_paths");
    j.texts(s.exclude_paths);
    j.key("servers");
    j.texts(s.servers);
    j.key("net_data_mappings");
    j.texts(s.net_data_mappings);
    j.key("net_data_macropaths");
    j.texts(s.net_data_macropaths);
    j.key("aliases");
    j.begin_array();
    for (const CAlias& alias : s.aliases)
    {
        j.begin_object();
        text("alias", alias.alias);
        text("target", alias.target);
        j.end_object();
    }
    j.end_array();
    j.key("realms");
    j.begin_array();
    for (const CRealm& realm : s.realms)
    {
        j.begin_object();
        text("name", realm.realm);
        text("user", realm.username);
        // The digest is taken before the writer sees the text, so the password itself never enters
        // the output buffer; the same holds for the FTP password below.
        text("password", password_digest(realm.password));
        j.end_object();
    }
    j.end_array();
    j.key("ftp");
    j.begin_object();
    text("server", s.FtpInfo.server);
    text("user", s.FtpInfo.username);
    text("password", password_digest(s.FtpInfo.password));
    j.end_object();
    j.end_object();
}

void dump_site_manager(CJsonWriter& j, const CSiteManager& m)
{
    // Needs a manager that exists; dump() writes null in its place when the site has none.
    j.begin_object();
    j.key("access_mode");
    j.number(std::int64_t{m.access_mode()});
    j.key("base_url");
    j.text(m.base_url());
    j.key("site_root");
    j.text(m.site_root());
    j.key("fourth_text");
    j.text(m.fourth_text());
    j.key("starting_page");
    j.text(m.starting_page());
    j.key("default_page");
    j.text(m.default_page());
    j.key("level_limit");
    j.number(std::int64_t{m.level_limit()});
    j.key("current_level");
    j.number(std::int64_t{m.current_level()});
    j.key("text_list");
    j.texts(m.text_list());
    j.end_object();
}

void dump_paths(CJsonWriter& j, std::string_view name, const NodeList& list)
{
    j.key(name);
    j.begin_array();
    // Nodes are named by path and not written out in full. Links can form circles, as when two
    // pages link to each other, and following them here would never end.
    for (const CGraphNode* target : list)
        j.text(target->path());
    j.end_array();
}

void dump_node(CJsonWriter& j, const CGraphNode& node)
{
    const CElement& e = node.element;
    const auto integer = [&](std::string_view name, std::int64_t value)
    {
        // The parameter type widens the smaller integers passed below, so these calls need no cast
        // to choose a number() overload.
        j.key(name);
        j.number(value);
    };
    const auto text = [&](std::string_view name, std::string_view value)
    {
        j.key(name);
        j.text(value);
    };
    j.begin_object();
    text("path", node.path());
    integer("type", e.get_type());
    integer("link_status", e.get_link_status());
    // Yes or no values are written as 1 or 0, not as JSON true or false; the writer has no method
    // for those.
    integer("external", e.is_external() ? 1 : 0);
    integer("default_page", e.is_default_page() ? 1 : 0);
    text("title", e.get_title());
    text("author", e.get_author());
    text("generator", e.get_generator());
    text("background", e.get_background());
    text("deploy_status_text", e.get_deploy_status_text());
    text("group", e.get_group());
    text("eighth_text", e.get_eighth_text());
    text("release_date", e.get_release_date());
    integer("content_flags", e.get_content_flags());
    integer("robots_excluded", e.is_robots_excluded() ? 1 : 0);
    integer("server_side", e.is_server_side() ? 1 : 0);
    integer("level", node.level);
    integer("state", static_cast<std::int64_t>(node.state));
    integer("attempts", node.attempts);
    integer("posted", node.posted);
    integer("checksum_a", node.checksum_a);
    integer("checksum_b", node.checksum_b);
    text("target", node.target());
    j.key("alias_names");
    j.texts(node.alias_names());
    // Each entry is a [name, content] pair. An array keeps the order and lets a name occur twice,
    // which the keys of an object would not do reliably.
    j.key("meta");
    j.begin_array();
    for (const CMetaData& meta : e.meta_list())
    {
        j.begin_array();
        j.text(meta.name);
        j.text(meta.content);
        j.end_array();
    }
    j.end_array();
    dump_paths(j, "frames", node.frames);
    dump_paths(j, "outbound", node.outbound);
    dump_paths(j, "contained", node.contained);
    dump_paths(j, "local_calls", node.local_calls());
    dump_paths(j, "inbound", node.inbound);
    j.key("tessals");
    j.begin_array();
    for (const auto& tessal : node.tessals())
    {
        j.begin_object();
        integer("flags", tessal->flags);
        text("text", tessal->text);
        integer("result", tessal->result);
        integer("failures", tessal->failure_count);
        j.end_object();
    }
    j.end_array();
    // A local object, because the stamps table below keeps pointers to its times; it has to
    // outlive the loop that reads them.
    const CHTTPRequestData fetch = node.request_data();
    integer("http_status", fetch.get_status_code());
    integer("failure_kind", fetch.get_failure_kind());
    j.key("fetch");
    j.begin_object();
    const std::pair<const char*, const CTimeStamp*> stamps[] = {
        {"read_end", &fetch.read_end_time()},
        {"read_start", &fetch.read_start_time()},
        {"response", &fetch.response_time()},
        {"request_sent", &fetch.request_time()},
    };
    for (const auto& [name, stamp] : stamps)
    {
        j.key(name);
        // A time is four numbers in a fixed order: seconds, milliseconds, time zone, daylight.
        // They are printed as stored, with no conversion to a date.
        j.begin_array();
        j.number(stamp->seconds);
        j.number(std::int64_t{stamp->milliseconds});
        j.number(std::int64_t{stamp->time_zone});
        j.number(std::int64_t{stamp->daylight});
        j.end_array();
    }
    j.end_object();
    const CImageData& image = node.image_data();
    j.key("image");
    // Five numbers in a fixed order: width, height, components, sample precision, bit depth.
    // Scripts depend on the positions, so a new value belongs at the end.
    j.begin_array();
    for (const std::int64_t v :
         {std::int64_t{image.width}, std::int64_t{image.height}, std::int64_t{image.components},
          std::int64_t{image.sample_precision}, std::int64_t{image.bit_depth}})
        j.number(v);
    j.end_array();
    j.end_object();
}

void dump_graph(CJsonWriter& j, CLinkGraph& graph)
{
    j.begin_object();
    j.key("excluded_paths");
    j.texts(graph.excluded_paths());
    j.key("robots");
    j.texts(graph.robots_list());
    j.key("nodes");
    j.begin_array();
    // The nodes come in the order in which the graph visits them; unlike those of the tree, they
    // are not sorted here.
    graph.for_each_node([&](const CGraphNode& node) { dump_node(j, node); });
    j.end_array();
    j.key("quorset");
    j.begin_object();
    // The store is used only inside the callback. The callback writes its two keys into the object
    // opened just before, so the braces around this call belong to its output.
    graph.with_quorset_store(
        [&](const CActivePageStore& store)
        {
            j.key("pages");
            j.begin_object();
            for (const auto& [url, set] : store.map())
            {
                // The page's address is itself the key, so a script can look a page up directly;
                // "entries" and "ignore" are inside its object.
                j.key(url);
                j.begin_object();
                j.key("entries");
                j.texts(set.entries);
                j.key("ignore");
                j.number(std::int64_t{set.ignore_flag});
                j.end_object();
            }
            j.end_object();
            j.key("change_counter");
            j.number(store.change_counter());
        });
    j.end_object();
    j.end_object();
}

void dump_tree(CJsonWriter& j, const CRemoteDirectory& tree)
{
    // Pointers are collected so that the nodes can be sorted without copying them; they stay good
    // because the tree is not changed here. Sorting by path makes the output independent of the
    // order in which the tree is walked.
    std::vector<const CRemoteDirectoryNode*> nodes;
    tree.for_each_node([&](const CRemoteDirectoryNode& node) { nodes.push_back(&node); });
    std::sort(nodes.begin(), nodes.end(),
              [](const auto* a, const auto* b) { return a->path < b->path; });
    j.begin_object();
    j.key("nodes");
    j.begin_array();
    for (const CRemoteDirectoryNode* node : nodes)
    {
        j.begin_object();
        j.key("path");
        j.text(node->path);
        j.key("folder");
        j.number(std::int64_t{node->folder ? 1 : 0});
        j.key("size");
        j.number(static_cast<std::int64_t>(node->size));
        j.key("mtime");
        j.number(node->modified);
        j.key("ctime");
        j.number(node->created);
        j.key("attributes");
        j.number(std::int64_t{node->attributes});
        j.key("response_ms");
        j.number(std::int64_t{node->response_ms});
        j.key("transfer_ms");
        j.number(std::int64_t{node->transfer_ms});
        j.key("verdict");
        j.text(node->virus_name);
        j.key("children");
        j.begin_array();
        // Children are given by path only, since each node has its own entry in the flat list.
        // They keep the order of the node's own list and are not sorted.
        for (const CRemoteDirectoryNode* child : node->children)
            j.text(child->path);
        j.end_array();
        j.end_object();
    }
    j.end_array();
    // The values from here on are asked of the tree, not added up from the nodes above, so a
    // script can check one against the other.
    j.key("current_folder");
    j.text(tree.current_folder_path());
    j.key("transfer_ms");
    j.number(tree.total_transfer_ms());
    j.key("response_ms");
    j.number(tree.total_response_ms());
    j.key("timed_files");
    j.number(tree.timed_file_count());
    j.key("total_size");
    j.number(tree.total_size());
    j.key("file_count");
    j.number(tree.file_count());
    j.end_object();
}

// Builds the whole document in memory and returns it, so nothing is printed until it is complete.
// The same keys appear for each file: without a site manager, "site_manager", "graph" and "tree"
// are null and not left out.
std::string dump(CSiteInfo& site)
{
    CJsonWriter j;
    j.begin_object();
    j.key("version");
    // The version comes from a function and not from the site object, so dump() has to run after
    // the file was loaded.
    j.number(std::int64_t{get_file_version()});
    j.key("settings");
    dump_settings(j, site);
    CSiteManager* manager = site.site_manager();
    j.key("site_manager");
    if (manager != nullptr)
        dump_site_manager(j, *manager);
    else
        j.null();
    j.key("graph");
    if (manager != nullptr)
        dump_graph(j, manager->graph());
    else
        j.null();
    j.key("tree");
    if (manager != nullptr)
        dump_tree(j, manager->remote_directory());
    else
        j.null();
    j.end_object();
    return j.result();
}

// The error's kind, then its message ("end of file: a count of ... runs past the end").
std::string described(const CSiteMapError& error)
{
    // A cause of None means that no archive exception is behind the error, so a general word takes
    // the place of the cause's name.
    const std::string kind = error.cause == CArchiveException::Cause::None
                                 ? "file error"
                                 : CArchiveException::cause_name(error.cause);
    // A message that already begins with its kind is returned as it is, or the kind would appear
    // twice. For the kind "end of file", "end of file: a count" stays, while "a count" becomes
    // "end of file: a count".
    if (error.message.starts_with(kind + ":"))
        return error.message;
    return kind + ": " + error.message;
}

// The message the program shows for a file it cannot load as a site map.
std::string incompatible_message()
{
    // An empty result from the string table is replaced by the built-in English text, so the
    // message never prints blank.
    std::string text = load_string(831);
    if (text.empty())
        text = "The Site Map that was specified for loading is not compatible with this "
               "version of %s.";
    // The name is put in by search and replace, so a text from the string table is never used as a
    // printf format. Only the first %s is replaced, and a text without one is left as it is.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, "Vorda Plexarium");
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    std::string keys[2];
    std::string save_to;
    std::string file;
    bool have_keys = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg = argv[i];
        // Two more words must follow. If they do not, the test fails and the option falls through
        // to the branch for unknown options, which ends in usage(); --save works the same way with
        // one word.
        if (arg == "--keys" && i + 2 < argc)
        {
            keys[0] = argv[++i];
            keys[1] = argv[++i];
            have_keys = true;
        }
        else if (arg == "--save" && i + 1 < argc)
        {
            save_to = argv[++i];
        }
        else if (arg.starts_with("--") || !file.empty() || i != argc - 1)
        {
            return usage();
        }
        else
        {
            file = argv[i];
        }
    }
    // Reached without a file when the line is empty or when the options took all the words.
    if (file.empty())
        return usage();

    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    // Loaded early because incompatible_message() takes its text from the string table.
    load_program_strings("plexarium");
    if (have_keys)
    {
        std::string current;
        std::string older;
        // The keys must be in place before load_site_map() runs. Trouble with a key file returns
        // 2, as for a wrong command line, so that 1 stays for a site map that was refused or
        // output that failed.
        if (!read_file(keys[0], current) || !read_file(keys[1], older))
        {
            std::fprintf(stderr, "vpx_dump: cannot read the key files %s and %s\n", keys[0].c_str(),
                         keys[1].c_str());
            return 2;
        }
        if (!set_scrambler_keys_override(std::move(current), std::move(older)))
        {
            std::fprintf(stderr, "vpx_dump: a key file is empty\n");
            return 2;
        }
    }

    CSiteInfo site;
    CSiteMapError error;
    const std::string model_path = to_model_path(file);
    // Both kinds of failure leave before anything is written to standard output, so a script never
    // receives part of a document for a refused file.
    switch (load_site_map(model_path, site, error))
    {
    case SiteMapLoad::Loaded:
        break;
    case SiteMapLoad::Incompatible:
        std::fprintf(stderr, "vpx_dump: %s: incompatible: %s\n", file.c_str(),
                     incompatible_message().c_str());
        return 1;
    case SiteMapLoad::Failed:
        std::fprintf(stderr, "vpx_dump: %s: %s\n", file.c_str(), described(error).c_str());
        return 1;
    }

    // The text is made before the save below, so it shows the site as it was loaded, whatever
    // saving does to the objects.
    const std::string json = dump(site) + "\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    int status = 0;
    if (!save_to.empty())
    {
        // The writer saves the element module's other servers, as a program does after it
        // applied the loaded site's settings.
        set_site_servers(site.servers);
        if (!save_site_map(site, to_model_path(save_to), error))
        {
            // A failed save changes only the exit status; the JSON is still printed in full.
            std::fprintf(stderr, "vpx_dump: %s: %s\n", save_to.c_str(), described(error).c_str());
            status = 1;
        }
    }
    // Standard output is buffered, so a write error such as a full disk may show only when the
    // rest is flushed; it turns the exit status into 1.
    if (std::fflush(stdout) != 0)
        status = 1;
    return status;
}
