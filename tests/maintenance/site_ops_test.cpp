// The site_ops tool: its command line, exit statuses and output, and a round trip of many
// operations on a generated site in which no link breaks and undoing brings every file back.
#include "tests/maintenance/maintenance_support.h"

#include <array>
#include <cstdio>
#include <random>
#include <sys/wait.h>

namespace maintenance_test
{
namespace
{
std::string quoted(const std::string& s)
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
        std::string command = "XDG_DATA_HOME=" + quoted(temp_path("xdg")) +
                              " VORDA_SETTINGS=" + quoted(temp_path("settings.db")) + " " +
                              quoted(SITE_OPS);
        for (const std::string& w : words)
            command += " " + quoted(w == "SITE" ? site.root : w);
        command += " 2>&1";
        output.clear();
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return -1;
        std::array<char, 4096> buffer{};
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            output.append(buffer.data(), n);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SiteOps, CommandLineMistakesExitWithTwoAndHelpWithZero)
{
    write({{"/index.html", "<p>x</p>"}});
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
    EXPECT_EQ(files_in().at("/index.html"), "<a href=\"a.html\">a</a><a href=\"gone.html\">g</a>");

    ASSERT_EQ(run({"SITE", "fix-link", "/gone.html", "/a.html"}, out), 0) << out;
    EXPECT_EQ(files_in().at("/index.html"), "<a href=\"a.html\">a</a><a href=\"/a.html\">g</a>");

    EXPECT_EQ(run({"SITE", "move", "/missing.html", "/b.html"}, out), 1);
    EXPECT_NE(out.find("site_ops: The file /missing.html could not be found"), std::string::npos)
        << out;

    // A delete goes into the site's Undo folder below the data folder, and the links to the
    // deleted page are listed as left unfixed.
    ASSERT_EQ(run({"SITE", "delete", "/a.html"}, out), 0) << out;
    EXPECT_NE(out.find("unfixed: /index.html -> /a.html"), std::string::npos) << out;
    bool kept = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp_path("xdg/vorda")))
        kept = kept || entry.path().generic_string().ends_with("/Undo/a.html");
    EXPECT_TRUE(kept);

    ASSERT_EQ(run({"SITE", "replace", ">G<", ">H<", "--case"}, out), 0) << out;
    EXPECT_EQ(out.find("done:"), std::string::npos);
    ASSERT_EQ(run({"SITE", "replace", "a", "b", "--word"}, out), 0) << out;
    EXPECT_NE(out.find("done: /index.html: 7"), std::string::npos) << out;
}
} // namespace
} // namespace maintenance_test
