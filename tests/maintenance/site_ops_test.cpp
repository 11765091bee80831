// The site_ops tool: its command line, exit statuses and output, and a round trip of many
// operations on a generated site in which no link breaks and undoing brings every file back.
#include "maintenance/link_spots.h"
#include "tests/maintenance/maintenance_support.h"

#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <sys/wait.h>

namespace maintenance_test
{
namespace
{
// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written by closing the string, adding an escaped quote and opening it again, so it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& s)
{
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class SiteOps : public CSiteFixture
{
protected:
    /// Runs site_ops on the fixture's site with the words; output holds stdout and stderr.
    int run(const std::vector<std::string>& words, std::string& output) const
    {
        // The assignments apply to this one command and point its data folder and settings into
        // the temporary tree. Deleted files therefore land below xdg, not in the fixture's own
        // undo folder.
        std::string command = "XDG_DATA_HOME=" + shell_quoted(temp_path("xdg")) +
                              " VORDA_SETTINGS=" + shell_quoted(temp_path("settings.db")) + " " +
                              shell_quoted(SITE_OPS);
        // The word SITE stands for the temporary site folder, so the tables of commands can be
        // written without knowing its path.
        for (const std::string& w : words)
            command += " " + shell_quoted(w == "SITE" ? site.root : w);
        // popen reads only standard output, so error messages are sent into the same pipe.
        command += " 2>&1";
        output.clear();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return -1;
        std::array<char, 4096> buffer{};
        // Reads to the end of the output before pclose, so the tool can finish writing and its
        // complete text is available.
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            output.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        // A tool killed by a signal gives -1, which no normal exit status can equal.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SiteOps, CommandLineMistakesExitWithTwoAndHelpWithZero)
{
    write({{"/index.html", "<p>x</p>"}});
    // In order: no words, no command, an unknown command, an operand too few, one too many, a zero
    // count, an option without its value, an unknown option and a site folder that does not exist.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"SITE"},
        {"SITE", "bogus"},
        {"SITE", "move", "/index.html"},
        {"SITE", "delete", "/a", "/b"},
        {"SITE", "move", "/a", "/b", "--agents", "0"},
        {"SITE", "move", "/a", "/b", "--stub"},
        {"SITE", "move", "/a", "/b", "--frobnicate"},
        {"/no/such/folder", "delete", "/a"},
    };
    std::string out;
    for (const auto& words : bad)
    {
        // back() may not be called on the empty first case, hence the check.
        EXPECT_EQ(run(words, out), 2) << (words.empty() ? "" : words.back());
        EXPECT_NE(out.find("site_ops: "), std::string::npos);
    }
    EXPECT_EQ(run({"--help"}, out), 0);
    EXPECT_NE(out.find("usage: site_ops SITE COMMAND"), std::string::npos);
    EXPECT_NE(out.find("exit status: 0 done, 1"), std::string::npos);
}

TEST_F(SiteOps, OperationsReportWhatTheyDidAndFailuresExitWithOne)
{
    write({{"/index.html", "<a href=\"docs/a.html\">a</a><a href=\"gone.html\">g</a>"},
           {"/docs/a.html", "<a href=\"../index.html\">home</a>"}});
    std::string out;
    ASSERT_EQ(run({"SITE", "move", "/docs/a.html", "/a.html"}, out), 0) << out;
    EXPECT_NE(out.find("done: Moved /docs/a.html to /a.html\n"), std::string::npos) << out;
    // The move keeps the link relative to its page, and the link that was already broken is left
    // alone.
    EXPECT_EQ(files_in().at("/index.html"), "<a href=\"a.html\">a</a><a href=\"gone.html\">g</a>");

    ASSERT_EQ(run({"SITE", "fix-link", "/gone.html", "/a.html"}, out), 0) << out;
    // fix-link writes the address as given, so this link becomes site-absolute while its neighbour
    // stays relative.
    EXPECT_EQ(files_in().at("/index.html"), "<a href=\"a.html\">a</a><a href=\"/a.html\">g</a>");

    // The command line is well formed and only the operation fails, hence 1 instead of 2.
    EXPECT_EQ(run({"SITE", "move", "/missing.html", "/b.html"}, out), 1);
    EXPECT_NE(out.find("site_ops: The file /missing.html could not be found"), std::string::npos)
        << out;

    // A delete goes into the site's Undo folder below the data folder, and the links to the
    // deleted page are listed as left unfixed.
    ASSERT_EQ(run({"SITE", "delete", "/a.html"}, out), 0) << out;
    EXPECT_NE(out.find("unfixed: /index.html -> /a.html"), std::string::npos) << out;
    bool kept = false;
    // The folders between vorda and Undo are not fixed by the test, so the copy is found by the
    // end of its path.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_path("xdg/vorda")))
        kept = kept || entry.path().generic_string().ends_with("/Undo/a.html");
    EXPECT_TRUE(kept);

    // The page holds a lower-case g, so with --case nothing matches. That is still exit status 0,
    // only without a done line.
    ASSERT_EQ(run({"SITE", "replace", ">G<", ">H<", "--case"}, out), 0) << out;
    EXPECT_EQ(out.find("done:"), std::string::npos);
    ASSERT_EQ(run({"SITE", "replace", "a", "b", "--word"}, out), 0) << out;
    // The seven whole words are two opening tags, two closing tags, two file names in href values
    // and one link text.
    EXPECT_NE(out.find("done: /index.html: 7"), std::string::npos) << out;
}

// A page's bytes with the values of its links taken out, and the targets those links reach.
struct CPageShape
{
    std::string rest;
    // In page order. A link that does not resolve to a site path is kept as its raw value.
    std::vector<std::string> targets;
};

// Copies the bytes between link values into rest and resolves each value against the page's own
// path. Two versions of a page thus compare equal when a link is merely written differently but
// reaches the same place. Other file types are kept whole in rest.
CPageShape shape_of(const std::string& page, const std::string& bytes)
{
    CPageShape shape;
    const bool css = page.ends_with(".css");
    if (!css && !page.ends_with(".html") && !page.ends_with(".htm"))
    {
        shape.rest = bytes;
        return shape;
    }
    std::size_t copied = 0;
    for (const CLinkSpot& spot : css ? css_link_spots(bytes) : html_link_spots(bytes))
    {
        // Relies on the spots coming in ascending order without overlap, because the subtraction
        // is unsigned and would wrap.
        shape.rest.append(bytes, copied, spot.begin - copied);
        copied = spot.end;
        const auto target = resolve_site_link(page, spot_value(bytes, spot));
        shape.targets.push_back(target ? *target : spot_value(bytes, spot));
    }
    shape.rest.append(bytes, copied, std::string::npos);
    return shape;
}

// path starts with a slash, so the search is for an ending such as /Undo/docs/a.html. The caller
// has to check for an empty result.
std::string undo_copy(const std::string& data_folder, const std::string& path)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_folder))
        if (entry.path().generic_string().ends_with("/Undo" + path))
            return entry.path().string();
    return {};
}

// Thirty random moves, renames, copies and deletes of a generated site through site_ops: after
// each no link breaks and every page that stayed differs only inside link values; undoing them
// in reverse order brings back the same files, each link reaching the same target.
TEST_F(SiteOps, ThirtyRandomOperationsKeepEveryLinkAndUndoBringsTheSiteBack)
{
    if (std::system("python3 -c '' > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::string make = "python3 " +
                             shell_quoted(std::string(SITE_SOURCE_DIR) + "/bench/make_site.py") +
                             " --pages 200 " + shell_quoted(site.root) + " > /dev/null";
    // SetUp has already created the folder; the generator is to start from a path that does not
    // exist.
    std::filesystem::remove_all(site.root);
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string stub =
        std::string(SITE_SOURCE_DIR) + "/resources/plexarium/templates/vordadel.htm";
    const Files original = files_in();

    // A fixed seed repeats the same sequence of draws, which helps in following a failure.
    std::mt19937 random(25);
    // from must not be empty, or size() - 1 wraps around to a huge upper bound.
    const auto pick = [&](const std::vector<std::string>& from)
    { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)]; };
    std::vector<std::vector<std::string>> undo; // the opposite of each step, in order
    std::set<std::string> deleted;
    std::string out;
    for (int step = 0; step < 30; ++step)
    {
        const Files before = files_in();
        std::vector<std::string> pages, folders;
        // The index page stays where it is, and a deleted path is not picked again because it now
        // holds the stub page.
        for (const auto& [path, bytes] : before)
            if (path.ends_with(".html") && path != "/index.html" && deleted.count(path) == 0)
                pages.push_back(path);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(site.root))
            if (entry.is_directory())
                folders.push_back(
                    "/" + std::filesystem::relative(entry.path(), site.root).generic_string());
        const std::string page = pick(pages);
        const std::string name = page.substr(page.rfind('/') + 1);
        const std::string folder = pick(folders);
        std::vector<std::string> words, opposite;
        // Five kinds take turns, so thirty steps give each kind six chances.
        switch (step % 5)
        {
        case 0:
        {
            const std::string moved = std::string(folder).append("/").append(name);
            // An occupied target is skipped, and continue also leaves the step out of undo, so
            // both lists stay in step.
            if (before.count(moved) != 0 || page == moved)
                continue;
            words = {"SITE", "move", page, moved};
            opposite = {"SITE", "move", moved, page};
            break;
        }
        case 3:
        {
            // A whole folder into another one.
            const std::string moving = pick(folders);
            const std::string target = folder + moving.substr(moving.rfind('/'));
            // Refuses moving a folder into itself or below itself. The plain prefix test also
            // skips a sibling such as /ab for /a, which only costs a step.
            if (folder.starts_with(moving) || std::filesystem::exists(site.root + target) ||
                moving == "/img")
                continue;
            words = {"SITE", "move", moving, target};
            opposite = {"SITE", "move", target, moving};
            break;
        }
        case 1:
            // rename takes a bare file name, not a path, and the step number keeps it distinct:
            // p.html becomes r1p.html in step 1.
            words = {"SITE", "rename", page, "r" + std::to_string(step) + name};
            opposite = {"SITE", "rename", site_folder_of(page) + "r" + std::to_string(step) + name,
                        name};
            break;
        case 2:
        {
            const std::string copy =
                std::string(folder).append("/c").append(std::to_string(step)).append(name);
            words = {"SITE", "copy", page, copy};
            opposite = {"SITE", "delete", copy, "--no-fix"};
            break;
        }
        default:
            words = {"SITE", "delete", page, "--stub", stub};
            // restore is not a site_ops command but a marker for the undo loop, which moves the
            // kept copy back itself. The stub left at the old path keeps links to it working, so
            // no unfixed line is expected.
            opposite = {"restore", page};
            deleted.insert(page);
            break;
        }
        ASSERT_EQ(run(words, out), 0) << words[1] << " " << words[2] << "\n" << out;
        EXPECT_EQ(out.find("unfixed:"), std::string::npos) << words[1] << " " << words[2] << "\n"
                                                           << out;
        const Files after = files_in();
        for (const auto& [path, bytes] : before)
        {
            // The item operated on is left out, since a delete replaces its content with the stub.
            if (after.count(path) != 0 && path != words[2])
            {
                EXPECT_EQ(shape_of(path, after.at(path)).rest, shape_of(path, bytes).rest) << path;
            }
        }
        undo.push_back(opposite);
    }
    // Only the two kinds of move can be skipped, twelve steps in all; at least half of those must
    // have run for the test to mean something.
    EXPECT_GE(undo.size(), 24u);
    // Reverse order matters: a page deleted before its folder moved can only go back once the
    // folder is in its old place.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
    {
        if ((*it)[0] == "restore")
        {
            const std::string copy = undo_copy(temp_path("xdg"), (*it)[1]);
            ASSERT_FALSE(copy.empty()) << (*it)[1];
            // Replaces the stub page at that path with the kept original.
            std::filesystem::rename(copy, site.root + (*it)[1]);
            continue;
        }
        ASSERT_EQ(run(*it, out), 0) << (*it)[1] << " " << (*it)[2] << "\n" << out;
    }
    const Files restored = files_in();
    // Catches surplus files; the loop below catches missing ones.
    ASSERT_EQ(restored.size(), original.size());
    for (const auto& [path, bytes] : original)
    {
        ASSERT_EQ(restored.count(path), 1u) << path;
        // The raw bytes may differ, as a link rewritten there and back can come out in another
        // form, so the text around links and the resolved targets are compared.
        const CPageShape was = shape_of(path, bytes), is = shape_of(path, restored.at(path));
        EXPECT_EQ(is.rest, was.rest) << path;
        EXPECT_EQ(is.targets, was.targets) << path;
    }
}
} // namespace
} // namespace maintenance_test
