// The comparison of two readings: the pair test, the filing of every difference by outcome and
// kind, the page names, and the four pages it writes.
#include "report_site_support.h"

#include "core/error.h"
#include "core/utilities.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "reports/comparison_report.h"
#include "reports/report_host.h"
#include "reports/report_text.h"
#include "reports/site_comparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace report_test;

namespace
{
namespace et = element_type;

// Returns an empty string when the file cannot be opened, so a check that some text is absent
// proves little unless another check shows that the page was written.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorts the paths so that the tests do not depend on the order in which the graph hands out its
// nodes. Duplicates are kept: a node filed twice in one list makes the comparison fail.
std::vector<std::string> paths_of(const NodeList& nodes)
{
    std::vector<std::string> out;
    for (const CGraphNode* node : nodes)
        out.push_back(node->path());
    std::sort(out.begin(), out.end());
    return out;
}

using Strings = std::vector<std::string>;

// Holds two separate sites, each with its own manager and graph, over the same root C:/site. A
// test fills both with common() and then adds the differences it is about.
class SiteComparison : public CReportSiteTest
{
protected:
    std::string folder() const { return m_folder.root(); }

    // The same small site in both readings: a page, a picture and an external link.
    void common(CBuiltSite& site)
    {
        // Three nodes per site, a count that the progress test relies on. The external link gets
        // no entry in the deployment tree, so it has no known size or time.
        CGraphNode* index = site.put("/index.html", et::kHTMLPage, kLinkFound);
        CGraphNode* pic = site.put("/pic.gif", et::kGIF, kLinkFound);
        CGraphNode* ext = site.put("http://x.example/", et::kHTMLPage, kLinkFound, true);
        site.link(index, pic);
        site.link(index, ext);
        // Size and time are the same for both sites, so these files count as unchanged and stay
        // out of all lists.
        site.file("/index.html", 100, 1000);
        site.file("/pic.gif", 2048, 1000);
    }

    CBuiltSite baseline, comparison;

private:
    site_read::CTempSite m_folder;
};

// The rules apply in order. Different sizes mean changed; equal known times mean unchanged;
// otherwise the content sums decide if they are known. Zero stands for an unknown time or sum.
TEST(SiteComparisonPairTest, DecidesUnchangedBySizeTimeAndContentSums)
{
    struct Case
    {
        // The suffix _b is the baseline side and _c the comparison side, in the argument order of
        // is_unchanged().
        std::uint64_t size_b, size_c;
        std::int64_t time_b, time_c;
        std::int32_t sum_b, sum_c;
        bool unchanged;
    };
    // With equal sizes and times 10 and 20, sums 7 and 7 overrule the times, while sums 0 and 0
    // say nothing and leave the file changed. Times 0 and 0 with no sums show no difference, hence
    // unchanged.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, true},    // nothing known on either side
        {0, 1, 0, 0, 0, 0, false},   // sizes differ
        {5, 5, 10, 10, 1, 2, true},  // equal known times outweigh the sums
        {5, 5, 10, 20, 0, 0, false}, // different times, no sums
        {5, 5, 10, 20, 7, 7, true},  // different times, equal known sums
        {5, 5, 10, 20, 7, 8, false}, // sums differ
        {5, 5, 0, 0, 0, 0, true},    // equal unknown times, no sums
    };
    for (const Case& c : cases)
    {
        // Just the sums come from the nodes; sizes and times are passed as separate arguments, so
        // bare nodes without a path will do.
        CGraphNode b, n;
        b.checksum_a = c.sum_b;
        n.checksum_a = c.sum_c;
        EXPECT_EQ(CSiteComparison::is_unchanged(c.size_b, c.size_c, c.time_b, c.time_c, b, n),
                  c.unchanged)
            << c.size_b << " " << c.size_c << " " << c.time_b << " " << c.time_c << " " << c.sum_b
            << " " << c.sum_c;
    }
}

// Builds one example of each outcome, runs the comparison once, then checks the result twice: in
// the lists held in memory and in the text of the four pages.
TEST_F(SiteComparison, FilesEveryDifferenceByOutcomeAndKind)
{
    common(baseline);
    common(comparison);
    // Only in the baseline.
    baseline.put("/gone.html", et::kHTMLPage, kLinkFound);
    // Broken here and absent from the other site: there was no working file to lose, so it must
    // not show up as deleted.
    baseline.put("/only-broken-b.html", et::kHTMLPage, kLinkBroken);
    // Broken in one reading, found in the other.
    baseline.put("/fixed.html", et::kHTMLPage, kLinkBroken);
    // What counts is whether the target works. Broken before and found now is an added file; the
    // picture below goes the other way and is a deleted one.
    comparison.put("/fixed.html", et::kHTMLPage, kLinkFound);
    baseline.put("/lost.gif", et::kGIF, kLinkFound);
    comparison.put("/lost.gif", et::kGIF, kLinkBroken);
    // A changed file.
    baseline.put("/changed.html", et::kHTMLPage, kLinkFound);
    // The times are equal and the sizes are 10 and 20, so this pair is modified on its size alone.
    baseline.file("/changed.html", 10, 1000);
    comparison.put("/changed.html", et::kHTMLPage, kLinkFound);
    comparison.file("/changed.html", 20, 1000);
    // Only in the comparison.
    comparison.put("/only-broken-c.html", et::kHTMLPage, kLinkBroken);
    // Each of the next three nodes belongs to another kind. The orphan is an HTML page too, but is
    // filed as Orphan, and the unchecked PDF still counts as added.
    comparison.put("http://new.example/", et::kHTMLPage, kLinkFound, true);
    comparison.put("/lonely.html", et::kHTMLPage, kLinkFound, false, true);
    comparison.put("/doc.pdf", et::kPDF, kLinkUnchecked);
    // A baseline page the comparison holds only as a redirect to its new name.
    baseline.put("/old.html", et::kHTMLPage, kLinkFound);
    // The old page is matched through the redirect to this one, so neither the old name is listed
    // as deleted nor the new name as added.
    comparison.put("/new.html", et::kHTMLPage, kLinkFound);
    CGraphNode* redirect = comparison.put("/old.html", et::kHTMLPage, kLinkFound);
    {
        // The inner block releases the lock before the comparison starts. The state has to be set
        // after put(), which marks every node as Done.
        const auto lock = comparison.manager().graph().lock();
        redirect->state = NodeState::Redirect;
        redirect->set_target("/new.html");
    }

    CSiteComparison run(&baseline.info, &comparison.info);
    // Takes the path of the summary page, not just a folder. The stem "week" also names the three
    // detail pages.
    run.set_report_folder(folder() + "/week.htm");
    CError status;
    // Fatal on failure, because all the checks below read what this call produced.
    ASSERT_EQ(run.compare(status), 1);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(run.page_status().ok()) << run.page_status().get_subject();
    // The result is -1 when there are differences and 0 when there are none, so it must not be
    // tested for being equal to 1.
    EXPECT_EQ(run.has_differences(), -1);

    const auto html = static_cast<std::size_t>(ComparisonKind::Html);
    const auto images = static_cast<std::size_t>(ComparisonKind::Images);
    const auto orphan = static_cast<std::size_t>(ComparisonKind::Orphan);
    const auto external = static_cast<std::size_t>(ComparisonKind::External);
    const auto other = static_cast<std::size_t>(ComparisonKind::Other);
    EXPECT_EQ(paths_of(run.added()[html]), (Strings{"/fixed.html"}));
    EXPECT_EQ(paths_of(run.added()[orphan]), (Strings{"/lonely.html"}));
    EXPECT_EQ(paths_of(run.added()[external]), (Strings{"http://new.example/"}));
    EXPECT_EQ(paths_of(run.added()[other]), (Strings{"/doc.pdf"}));
    // The picture in both sites is unchanged, and /lost.gif was lost rather than gained, so no
    // picture is added.
    EXPECT_TRUE(run.added()[images].empty());
    EXPECT_EQ(paths_of(run.deleted()[html]), (Strings{"/gone.html"}));
    EXPECT_EQ(paths_of(run.deleted()[images]), (Strings{"/lost.gif"}));
    // Checked fatally because the next two lines index the first pair; its first node comes from
    // the baseline, its second from the comparison.
    ASSERT_EQ(run.modified()[html].size(), 1u);
    EXPECT_EQ(run.modified()[html][0].first->path(), "/changed.html");
    EXPECT_EQ(run.modified()[html][0].second->path(), "/changed.html");
    // The sum over all kinds shows that no pair was filed as modified under another kind,
    // including the one matched through the redirect.
    std::size_t modified = 0;
    for (const auto& list : run.modified())
        modified += list.size();
    EXPECT_EQ(modified, 1u);

    std::vector<std::string> names;
    run.get_report_files(names);
    // The suffixes _a, _d and _m stand for the added, deleted and modified pages; the names come
    // without their folder.
    EXPECT_EQ(names, (Strings{"week.htm", "week_a.htm", "week_d.htm", "week_m.htm"}));
    EXPECT_EQ(run.folder(), folder() + "/");

    const std::string summary = slurp(folder() + "/week.htm");
    // One HTML page each was added (/fixed.html), deleted (/gone.html) and modified
    // (/changed.html), which makes the total of 3. The orphan is not counted in this row.
    EXPECT_NE(summary.find("<td>HTML pages</td><td>1</td><td>1</td><td>1</td><td>3</td>"),
              std::string::npos)
        << summary;
    // A placeholder that survives in the page means that the template was not filled in
    // completely; searching for the prefix finds any name that begins with it.
    EXPECT_EQ(summary.find("<ADDED_"), std::string::npos);
    EXPECT_EQ(summary.find("<BASELINE_"), std::string::npos);

    const std::string added = slurp(folder() + "/week_a.htm");
    // One path for each kind that has an added file, so a kind whose rows were not written is
    // noticed.
    for (const char* path : {"/fixed.html", "/lonely.html", "http://new.example/", "/doc.pdf"})
        EXPECT_NE(added.find(path), std::string::npos) << path;
    EXPECT_EQ(added.find("/gone.html"), std::string::npos);
    EXPECT_NE(added.find("<strong>Added Files</strong>"), std::string::npos);
    // Added files exist in the comparison, so that site is the listed one here; on the page of
    // deleted files the two roles are swapped.
    EXPECT_NE(added.find("Listed: Comparison site; other: Baseline site."), std::string::npos);
    EXPECT_EQ(added.find("<REPEAT>"), std::string::npos);
    EXPECT_EQ(added.find("<DOHTML>"), std::string::npos);

    const std::string deleted = slurp(folder() + "/week_d.htm");
    for (const char* path : {"/gone.html", "/lost.gif"})
        EXPECT_NE(deleted.find(path), std::string::npos) << path;
    EXPECT_NE(deleted.find("Listed: Baseline site; other: Comparison site."), std::string::npos);

    const std::string modified_page = slurp(folder() + "/week_m.htm");
    EXPECT_NE(modified_page.find("<td>/changed.html</td>"), std::string::npos) << modified_page;
    // The sizes differ (shown in red), the return codes are unknown on both sides.
    EXPECT_NE(modified_page.find("<span class=\"red\">"), std::string::npos);
    // No node of the pair was given a status code, so both halves of the cell read n/a.
    EXPECT_NE(modified_page.find("<td>n/a<br>n/a</td>"), std::string::npos);

    // The HTML check runs where the tidy program is installed and is skipped elsewhere, so a
    // machine without it can still pass the test.
    if (std::system("command -v tidy >/dev/null 2>&1") == 0)
        for (const char* page : {"week.htm", "week_a.htm", "week_d.htm", "week_m.htm"})
        {
            const std::string command =
                "tidy -q -e '" + folder() + "/" + page + "' >/dev/null 2>&1";
            // tidy exits with 0 only when it has neither warnings nor errors; warnings alone give
            // 1 and fail the check.
            EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 0) << page;
        }
}

TEST_F(SiteComparison, IdenticalReadingsGiveNoRows)
{
    common(baseline);
    common(comparison);
    // Pages of an earlier, different comparison in the folder are replaced; other files stay.
    std::ofstream(folder() + "/index_a.htm") << "old";
    // A file with a name the report does not use; it has to survive the writing of the pages.
    std::ofstream(folder() + "/keep.htm") << "mine";

    CSiteComparison run(&baseline.info, &comparison.info);
    run.set_report_folder(folder() + "/index.htm");
    CError status;
    ASSERT_EQ(run.compare(status), 1);
    EXPECT_EQ(run.has_differences(), 0);
    const std::string summary = slurp(folder() + "/index.htm");
    // The summary still gets its total row, filled with zeros, when nothing differs.
    EXPECT_NE(summary.find("<td>Total</td><td>0</td><td>0</td><td>0</td><td>0</td>"),
              std::string::npos);
    for (const char* name : {"/index_a.htm", "/index_d.htm", "/index_m.htm"})
    {
        const std::string page = slurp(folder() + name);
        // The closing tag proves that the page was written in full. Without this check a missing
        // page would pass the next one, as its text would be empty.
        EXPECT_NE(page.find("</html>"), std::string::npos) << name;
        EXPECT_EQ(page.find("<table>"), std::string::npos) << name << " has rows";
    }
    EXPECT_EQ(slurp(folder() + "/keep.htm"), "mine");
}

TEST_F(SiteComparison, AChangeIsMarkedByItsValuesNotByItsPrintedText)
{
    common(baseline);
    common(comparison);
    // On a minute's boundary: the old form printed both times as the same minute.
    const std::int64_t minute = 1'700'000'040;
    // The base time is 28333334 full minutes, so 20 seconds more stays within the same minute. The
    // second row differs by one byte: 1000 / 1024 and 1001 / 1024 both round to 0.98. Equal print
    // must not hide either change.
    const struct
    {
        const char* path;
        std::uint64_t base_size, comp_size;
        std::int64_t base_time, comp_time;
        bool time_red, size_red;
    } rows[] = {
        {"/touched.html", 100, 100, minute, minute + 20, true, false},
        {"/grown.html", 1000, 1001, minute, minute, false, true}, // both 0.98 KB
    };
    for (const auto& row : rows)
    {
        // The nodes carry no content sums, so the differing times alone make the first row
        // modified.
        baseline.put(row.path, et::kHTMLPage, kLinkFound);
        baseline.file(row.path, row.base_size, row.base_time);
        comparison.put(row.path, et::kHTMLPage, kLinkFound);
        comparison.file(row.path, row.comp_size, row.comp_time);
    }
    CSiteComparison run(&baseline.info, &comparison.info);
    run.set_report_folder(folder() + "/index.htm");
    CError status;
    ASSERT_EQ(run.compare(status), 1);
    const std::string page = slurp(folder() + "/index_m.htm");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        const std::size_t at = page.find(std::string("<td>") + row.path + "</td>");
        // Fatal, because substr() throws when it is given the position of a failed search.
        ASSERT_NE(at, std::string::npos) << page;
        // Cuts out the one table row from its path cell to the row's end, so that red marks in
        // another row cannot satisfy the checks.
        const std::string line = page.substr(at, page.find("</tr>", at) - at);
        // Both values share one cell, baseline first, and are built with the report's own
        // formatting functions, so the test does not depend on the time zone.
        const std::string times =
            format_short_time(row.base_time) + "<br>" + format_short_time(row.comp_time);
        const std::string sizes = size_text_of(static_cast<double>(row.base_size), true) + "<br>" +
                                  size_text_of(static_cast<double>(row.comp_size), true);
        // Builds the complete cell with its tags. An unmarked value therefore fails to match a red
        // cell, and the reverse, so each check covers the colour in both directions.
        const auto cell = [](const std::string& text, bool red)
        { return "<td>" + (red ? "<span class=\"red\">" + text + "</span>" : text) + "</td>"; };
        EXPECT_NE(line.find(cell(times, row.time_red)), std::string::npos) << line;
        EXPECT_NE(line.find(cell(sizes, row.size_red)), std::string::npos) << line;
    }
    // The times are printed to the second.
    EXPECT_NE(format_short_time(minute), format_short_time(minute + 20));
}

TEST_F(SiteComparison, ALocalSiteIsShownByItsNativePathAndLinkedByAFileURL)
{
    common(baseline);
    common(comparison);
    // An added page and a modified one, so that the pages searched for drive letters contain rows
    // as well as headings.
    comparison.put("/new.html", et::kHTMLPage, kLinkFound);
    baseline.put("/changed.html", et::kHTMLPage, kLinkFound);
    baseline.file("/changed.html", 10, 1000);
    comparison.put("/changed.html", et::kHTMLPage, kLinkFound);
    comparison.file("/changed.html", 20, 1000);
    // Different addresses let the test tell the two sites apart. They are set after the nodes are
    // in place and do not alter the root C:/site used to build them.
    baseline.info.SiteAddress = "C:/srv/week1/site/";
    comparison.info.SiteAddress = "C:/srv/week2/site/";
    CSiteComparison run(&baseline.info, &comparison.info);
    run.set_report_folder(folder() + "/index.htm");
    CError status;
    ASSERT_EQ(run.compare(status), 1);
    for (const char* name : {"/index.htm", "/index_a.htm", "/index_d.htm", "/index_m.htm"})
    {
        SCOPED_TRACE(name);
        const std::string page = slurp(folder() + name);
        // The drive prefix must not appear anywhere on the page, neither in the visible text nor
        // in a link.
        EXPECT_EQ(page.find("C:/"), std::string::npos) << page;
        EXPECT_EQ(page.find("file://C:"), std::string::npos);
        for (const char* native : {"/srv/week1/site/", "/srv/week2/site/"})
        {
            EXPECT_NE(
                page.find(std::string("<a href = \"file://") + native + "\">" + native + " - "),
                std::string::npos)
                << native << " in " << page;
        }
    }
}

TEST_F(SiteComparison, SiteTextsAreEscaped)
{
    common(baseline);
    common(comparison);
    // One name with all four characters that matter to HTML: ampersand, the two angle brackets and
    // the double quote.
    CGraphNode* evil = comparison.put("/a&b<i>\".html", et::kHTMLPage, kLinkFound);
    CGraphNode* index = comparison.graph_node("/index.html");
    comparison.link(index, evil);
    // The site address is printed in the page headings, so it needs escaping just like the file
    // names.
    comparison.info.SiteAddress = "C:/site/<script>";

    CSiteComparison run(&baseline.info, &comparison.info);
    run.set_report_folder(folder() + "/index.htm");
    CError status;
    ASSERT_EQ(run.compare(status), 1);
    const std::string added = slurp(folder() + "/index_a.htm");
    // The escaped name has to be present as well; the absence of raw tags alone would also hold
    // for a page that leaves the row out.
    EXPECT_NE(added.find("a&amp;b&lt;i&gt;&quot;.html"), std::string::npos) << added;
    EXPECT_EQ(added.find("<i>"), std::string::npos);
    EXPECT_EQ(added.find("<script>"), std::string::npos);
    EXPECT_EQ(slurp(folder() + "/index.htm").find("<script>"), std::string::npos);
}

TEST_F(SiteComparison, MissingSiteManagerFailsWithoutPages)
{
    // No manager is set, so there is no graph to compare with. The run has to stop with an error
    // before it writes its first page.
    CSiteInfo empty;
    CSiteComparison run(&baseline.info, &empty);
    run.set_report_folder(folder() + "/index.htm");
    CError status;
    EXPECT_EQ(run.compare(status), 0);
    EXPECT_EQ(status.get_code(), 77);
    EXPECT_FALSE(std::filesystem::exists(folder() + "/index.htm"));
}

TEST_F(SiteComparison, MissingTemplateWritesNoSummary)
{
    common(baseline);
    common(comparison);
    CSiteComparison run(&baseline.info, &comparison.info);
    run.set_report_folder(folder() + "/index.htm");
    CError status;
    // Calls the page writer directly with a template folder that does not exist; compare() is not
    // run, so the error can only come from the writer.
    CComparisonReport(run, folder() + "/no-templates").write_summary(status);
    EXPECT_EQ(status.get_code(), CError::kFileError);
    // The template is needed before the output, so no empty or half-filled summary is left behind.
    EXPECT_FALSE(std::filesystem::exists(folder() + "/index.htm"));
}

} // namespace

namespace
{
// Records what a comparison shows and answers its folder question from a script.
class CScriptedMessages : public CReportHost
{
public:
    void open_progress(const std::string& title, const std::string& label) override
    {
        // Labels, ranges and paths go into one list in the order of the calls, which lets a test
        // compare the whole dialogue at once.
        shown.push_back(title + "|" + label);
    }
    void set_progress_label(const std::string& label) override { shown.push_back(label); }
    void set_progress_range(int upper) override { shown.push_back(std::to_string(upper)); }
    // Steps are counted instead of listed, so that one call per node does not swamp the recorded
    // texts.
    void step_progress() override { ++steps; }
    void set_progress_path(const std::string& text) override { shown.push_back(text); }
    bool is_on_server_share(const std::string& folder, const std::string& server) override
    {
        // A plain prefix test stands in for the lookup of a server share, so an ordinary folder
        // can play the managed server.
        return folder.starts_with(server);
    }
    bool choose_other_folder(const std::string& error, const std::string& /*caption*/,
                             std::string& folder) override
    {
        // Recorded before the answer is looked at, so a cancelled question is counted too.
        errors.push_back(error);
        // An empty answer plays the user who cancels: the folder stays as it was and false is
        // returned.
        if (answer.empty())
            return false;
        folder = answer;
        return true;
    }

    std::vector<std::string> shown, errors;
    int steps = 0;
    std::string answer;
};

// Two runs with the same host: the first is cancelled at the folder question, the second is sent
// to another folder and completes.
TEST_F(SiteComparison, ManagedServerFolderIsRefusedUntilAnotherIsChosen)
{
    common(baseline);
    common(comparison);
    comparison.put("/new.html", et::kHTMLPage, kLinkFound);
    const std::string server = folder() + "/server";
    comparison.info.ManagedSite = 1;
    // The report folder set below starts with this address, which is what makes the host report it
    // as lying on the server.
    comparison.info.ManagedServerAddress = server;

    CScriptedMessages messages;
    {
        CSiteComparison run(&baseline.info, &comparison.info, &messages);
        run.set_report_folder(server + "/index.htm");
        CError status;
        EXPECT_EQ(run.compare(status), 0) << "cancelled";
        // Cancelling returns 0 but leaves no error in the status, so a caller must look at both to
        // tell it from a failure.
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(messages.errors.size(), 1u);
        EXPECT_TRUE(messages.shown.empty()) << "no progress before the folder is settled";
    }
    messages.answer = folder() + "/elsewhere";
    // The chosen folder is created beforehand, so the second run does not depend on the report
    // making it.
    ASSERT_TRUE(ensure_folder_path(messages.answer));
    CSiteComparison run(&baseline.info, &comparison.info, &messages);
    run.set_report_folder(server + "/index.htm");
    CError status;
    ASSERT_EQ(run.compare(status), 1);
    // The chosen folder is remembered in the settings with a slash at its end. The file name
    // index.htm is kept and just the folder is replaced.
    EXPECT_EQ(app_profile().get_string("Settings", "ComparePath", ""), messages.answer + "/");
    EXPECT_TRUE(std::filesystem::exists(messages.answer + "/index_a.htm"));
    EXPECT_FALSE(std::filesystem::exists(server + "/index.htm"));
    // Nodes of both sites, then one step per listed row (the one added page).
    EXPECT_EQ(messages.steps, 3 + 4 + 1);
    // The range of 7 is the 3 baseline and 4 comparison nodes; the range of 1 is the single row to
    // write. The list holds the second run alone, since the cancelled one showed nothing.
    EXPECT_EQ(messages.shown,
              (Strings{"Site Comparison|Initializing:", "Comparing:", "7", "Writing:", "1",
                       "Added Files Report", "Deleted Files Report", "Modified Files Report"}));
}
} // namespace

namespace
{
TEST(SiteComparisonUrls, ChangedLocalFilesWithoutQueryOrScheme)
{
    CGraphNode page, query, web;
    page.element.set_path("/a.html");
    query.element.set_path("/b.asp?x=1");
    web.element.set_path("http://x.example/c.html");
    std::set<std::string> out;
    // The page is passed twice, and the set keeps it once. With the web address left out, four
    // nodes give two entries.
    CSiteComparison::collect_node_urls(out, NodeList{&page, &query, &web, &page});
    ASSERT_EQ(out.size(), 2u);
    for (const std::string& url : out)
    {
        // The query is cut off rather than the file dropped: /b.asp?x=1 still counts as one of the
        // two entries.
        EXPECT_EQ(url.find('?'), std::string::npos) << url;
        EXPECT_EQ(url.find("http:"), std::string::npos) << url;
    }
}
} // namespace
