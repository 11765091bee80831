// site_read_support.h: reading a local folder with a site manager in a test, and writing the
// resulting graph as text that compares against a fixture's expected files.
#pragma once

#include "core/element.h"
#include "core/filter.h"
#include "core/link_values.h"
#include "core/url.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/io/file_errors.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace site_read
{
constexpr auto kPatience = std::chrono::seconds(120); // only reached when a test is broken

/// The model form of a native folder, with forward slashes and a trailing "/", as a start
/// address that names the folder.
inline std::string folder_address(const std::string& native)
{
    std::string model = to_model_path(native);
    to_forward_slashes(model);
    if (model.back() != '/')
        model += '/';
    return model;
}

/// Settings for a local read of the folder with index.html as the default page.
inline CSiteReadSettings local_settings(const std::string& native_folder)
{
    CSiteReadSettings settings;
    settings.address = folder_address(native_folder);
    settings.default_page = "index.html";
    return settings;
}

/// Delivers the test thread's messages until the read has ended (finished, failed or stopped)
/// and every agent thread is gone. False on the time-out.
inline bool wait_for_read(CSiteManager& manager, const CHeadlessMainWindow& window)
{
    return wait_while_pumping(
        [&]
        {
            return window.count_of(kMsgReadDone) + window.count_of(kMsgReadFailed) > 0 &&
                   manager.running_agents() == 0 && manager.read_state() == 2;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
}

/// Replaces the site folder's own address in a text by "<site>", so dumps do not depend on
/// where the folder lies.
inline std::string portable(std::string text, const std::string& base)
{
    for (std::size_t at = 0; !base.empty() && (at = text.find(base, at)) != std::string::npos;)
        text.replace(at, base.size(), "<site>");
    return text;
}

/// The length of the shortest link path from the starting page to each node, over frame,
/// outbound and contained links (kUnreachedLevel where none leads). A read by several agents
/// gives levels that depend on the order the pages were read in: a page that is queued while
/// its linking page is still being scanned can be read before a shorter path to it is found.
/// With one agent the queue is read in breadth-first order and the levels are these.
inline std::unordered_map<const CGraphNode*, std::uint32_t> link_distances(CSiteManager& manager)
{
    std::unordered_map<const CGraphNode*, std::uint32_t> distance;
    const auto lock = manager.graph().lock();
    const CGraphNode* start = manager.graph().lookup(manager.starting_page());
    if (start == nullptr)
        return distance;
    std::vector<const CGraphNode*> wave{start};
    distance[start] = 1;
    for (std::uint32_t level = 2; !wave.empty(); ++level)
    {
        std::vector<const CGraphNode*> next;
        for (const CGraphNode* page : wave)
            for (const NodeList* list : {&page->frames, &page->outbound, &page->contained})
                for (const CGraphNode* target : *list)
                    if (distance.emplace(target, level).second)
                        next.push_back(target);
        wave.swap(next);
    }
    return distance;
}

/// Every node (redirects included, through the alias names of the nodes they stand for), one
/// line each: path, type, state, link status, level, external flag; sorted. With
/// shortest_levels the level is the link distance above, else the node's own.
inline std::vector<std::string> node_lines(CSiteManager& manager, bool shortest_levels)
{
    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const auto distance = link_distances(manager);
    const std::string base = manager.base_url();
    std::vector<std::string> lines;
    const auto lock = manager.graph().lock();
    for (const CGraphNode* node : nodes)
    {
        std::uint32_t level = node->level;
        if (shortest_levels)
        {
            const auto it = distance.find(node);
            level = it == distance.end() ? kUnreachedLevel : it->second;
        }
        std::ostringstream line;
        line << node->path() << '\t' << node->element.get_type() << '\t'
             << static_cast<int>(node->state) << '\t' << node->element.get_link_status() << '\t'
             << level << '\t' << (node->element.is_external() ? 1 : 0);
        lines.push_back(portable(line.str(), base));
        for (const std::string& alias : node->alias_names())
            lines.push_back(portable(alias + "\t->\t" + node->path(), base));
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

/// Every link, one line each: page, list (frame, outbound, contained), target; sorted.
inline std::vector<std::string> link_lines(CSiteManager& manager)
{
    NodeList nodes;
    manager.graph().filtered_nodes(nodes, all_elements_filter, false);
    const std::string base = manager.base_url();
    std::vector<std::string> lines;
    const auto lock = manager.graph().lock();
    for (const CGraphNode* page : nodes)
    {
        const struct
        {
            const char* name;
            const NodeList& list;
        } lists[] = {
            {"frame", page->frames}, {"outbound", page->outbound}, {"contained", page->contained}};
        for (const auto& l : lists)
            for (const CGraphNode* target : l.list)
                lines.push_back(
                    portable(page->path() + "\t" + l.name + "\t" + target->path(), base));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

/// The site totals and the counts of the read, "name value" per line.
inline std::vector<std::string> statistics_lines(CSiteManager& manager)
{
    CSiteManager::CSiteTotals t;
    manager.site_totals(t);
    const struct
    {
        const char* name;
        std::int64_t value;
    } rows[] = {
        {"mail_links", t.mail_links},
        {"external_links", t.external_links},
        {"files", t.files},
        {"pages", t.pages},
        {"broken", t.broken},
        {"gif_images", t.gif_images},
        {"jpeg_images", t.jpeg_images},
        {"forms", t.forms},
        {"frames", t.frames},
        {"applets", t.applets},
        {"javascript", t.javascript},
        {"activex", t.activex},
        {"vbscript", t.vbscript},
        {"active_content", t.active_content},
        {"processed", manager.processed_count()},
        {"pending", manager.pending_count()},
        {"file_records", static_cast<std::int64_t>(manager.file_record_count())},
    };
    std::vector<std::string> lines;
    for (const auto& r : rows)
        lines.push_back(std::string(r.name) + " " + std::to_string(r.value));
    return lines;
}

inline std::vector<std::string> read_lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

/// Compares the lines with an expected file; with VORDA_UPDATE_FIXTURES set, rewrites the file
/// instead (to be reviewed as a diff).
inline void expect_lines(const std::vector<std::string>& got, const std::string& expected_file)
{
    if (std::getenv("VORDA_UPDATE_FIXTURES") != nullptr)
    {
        std::ofstream out(expected_file);
        for (const std::string& line : got)
            out << line << '\n';
        return;
    }
    const std::vector<std::string> expected = read_lines(expected_file);
    ASSERT_FALSE(expected.empty()) << expected_file << " is missing or empty";
    EXPECT_EQ(got, expected) << "differs from " << expected_file;
}

/// A fresh folder under the temporary folder, removed afterwards with its contents.
class CTempSite
{
public:
    CTempSite()
    {
        std::string templ =
            (std::filesystem::temp_directory_path() / "site_read_test.XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        m_root = templ;
    }
    ~CTempSite()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CTempSite(const CTempSite&) = delete;
    CTempSite& operator=(const CTempSite&) = delete;

    const std::string& root() const { return m_root; }
    std::string native(const std::string& name) const { return m_root + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path path = native(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    /// Copies a fixture folder into this one.
    void copy_from(const std::string& folder) const
    {
        std::filesystem::copy(folder, m_root, std::filesystem::copy_options::recursive);
    }

private:
    std::string m_root;
};

/// Each test gets an empty settings store in memory (VORDA_SETTINGS and XDG_DATA_HOME away from
/// the real ones),
/// the extension table, no file faults, and a folder-walk progress count of 0.
class CSiteReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("VORDA_SETTINGS", (m_settings_dir.root() + "/settings.db").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_settings_dir.root() + "/data").c_str(), 1);
        set_settings_store_for_testing(make_memory_settings_store());
        init_extension_types();
        clear_file_faults_for_testing();
        reset_folder_walk_count_for_testing();
    }
    void TearDown() override
    {
        clear_file_faults_for_testing();
        set_settings_store_for_testing(nullptr);
    }

private:
    CTempSite m_settings_dir;
};

inline std::string fixture_folder(const std::string& name)
{
    return std::string(SITE_SOURCE_DIR) + "/tests/fixtures/sites/" + name;
}
} // namespace site_read
