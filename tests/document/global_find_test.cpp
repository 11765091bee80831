// The document's Global Find and Global Replace on a site read from a local folder: what they
// ask of the user through the host, which files they search, what the results window gets,
// and what Replace All changes on disk, with and without the backup copies.
#include "core/url.h"
#include "document/global_find.h"
#include "document/plexarium_doc.h"
#include "engine/host/main_window_services.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "tests/document/local_site_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

/// Answers the find dialog and the backup question as scripted; records what it was shown.
class CFindHost : public CDocumentHost
{
public:
    // Only the id is kept: both texts are dropped, so a test can tell which error was shown but
    // not its wording.
    void show_error(int id, const std::string&) override { errors.push_back(id); }
    // Returning false stands for a user who keeps unsaved source text. The search then ends before
    // the find dialog, so ask_global_find is not reached.
    bool prompt_source_changes() override { return release_source; }
    // Plays the user filling in the dialog. The document says through the replace flag whether it
    // wants Find or Replace, and the scripted request supplies the rest.
    bool ask_global_find(CGlobalFindRequest& got) override
    {
        // Recorded before the answer is looked at, so a dialog the user cancels counts as asked
        // too.
        asked.push_back(got.replace);
        if (!answer)
            return false;
        // The assignment below overwrites the whole request, the flag included. Without this copy,
        // a Global Replace would come back with the scripted request's own flag.
        const bool replace = got.replace;
        got = request;
        got.replace = replace;
        return true;
    }
    std::vector<std::string> selected_site_files() const override { return selected; }
    void begin_progress(const std::string& caption, const std::string& label, int) override
    {
        progress.push_back(caption + "|" + label);
    }
    bool progress_item(const std::string& item) override
    {
        items.push_back(item);
        // An empty cancel_at lets the work run to its end. Otherwise the matching item returns
        // false, which is the user's cancel, and that item is already in the list by then.
        return cancel_at.empty() || item != cancel_at;
    }
    int ask_yes_no_cancel(const std::string& text) override
    {
        questions.push_back(text);
        return backup_answer;
    }
    void show_find_results(const CFindResults& found) override
    {
        // Kept as a copy, which tests read after the call and copy again before handing it to
        // replace_found_files.
        results = found;
        ++shown;
    }
    void close_find_results() override { ++closed; }
    void show_error_list(const std::string& caption, const std::string&,
                         const std::string& text) override
    {
        lists.push_back(caption + "|" + text);
    }

    bool release_source = true;
    bool answer = true;
    CGlobalFindRequest request;
    std::vector<std::string> selected;
    std::string cancel_at;
    int backup_answer = kDlgYes;
    std::vector<bool> asked;
    std::vector<int> errors;
    std::vector<std::string> progress, items, questions, lists;
    CFindResults results;
    int shown = 0;
    int closed = 0;
};

// Each test scripts the host, calls the document and then reads what the host recorded or what the
// files hold. The host's answers stay in force until a test changes them, so one test can go
// through several searches.
class DocumentGlobalFind : public CLocalSiteDocumentTest
{
protected:
    void SetUp() override
    {
        CLocalSiteDocumentTest::SetUp();
        // A fatal assertion inside a helper only leaves that helper; the macro makes it end SetUp
        // as well. The five files give one hit in other letter case, two in one page (text and
        // attribute), none, one inside a longer word, and one file with a byte that its encoding
        // does not allow.
        ASSERT_NO_FATAL_FAILURE(read_local_site(
            document,
            {
                {"/index.html", "<a href=\"docs/a.html\">Widget</a> <a href=\"b.txt\">b</a>"},
                {"/docs/a.html", "<p>widget <b class=\"widget\">x</b></p>"},
                {"/docs/c.html", "<p>none</p>"},
                {"/b.txt", "widgets"},
                {"/bad.html", "widget \xff"},
            }));
        // Lower case on purpose: the "Widget" of /index.html is a hit only while letter case is
        // ignored.
        host.request.find_text = "widget";
    }

    // Keeps the order of the results, so comparing with the expected rows checks the order of the
    // files as well as their counts.
    std::vector<std::pair<std::string, std::int64_t>> found() const
    {
        std::vector<std::pair<std::string, std::int64_t>> rows;
        for (const CFileEntry& entry : host.results.entries)
            rows.emplace_back(entry.path, entry.count);
        return rows;
    }

    // Declared before the document because members are built in this order and destroyed in
    // reverse: the document holds a pointer to the host, which must outlive it.
    CFindHost host;
    CPlexariumDoc document{&host};
};

using Rows = std::vector<std::pair<std::string, std::int64_t>>;

TEST_F(DocumentGlobalFind, FindListsEachFileWithItsHitsForEachScopeAndOption)
{
    const struct
    {
        const char* name;
        // The brace lists fill the options by position: match case, whole word, display text only,
        // tag text only. Whole word loses /b.txt, whose text is "widgets". Display text counts
        // /docs/a.html once instead of twice, as its second hit is the class attribute, which is
        // the one tag text finds.
        CFindOptions options;
        int which_files;
        // Read when which_files is 1. A path with a leading blank stands for a folder, so " /docs"
        // brings in /docs/a.html, and /index.html named twice still gives one row.
        std::vector<std::string> selected;
        Rows rows;
    } cases[] = {
        {"all files", {}, 0, {}, {{"/b.txt", 1}, {"/docs/a.html", 2}, {"/index.html", 1}}},
        {"match case", {true}, 0, {}, {{"/b.txt", 1}, {"/docs/a.html", 2}}},
        {"whole word", {false, true}, 0, {}, {{"/docs/a.html", 2}, {"/index.html", 1}}},
        {"display text",
         {false, false, true},
         0,
         {},
         {{"/b.txt", 1}, {"/docs/a.html", 1}, {"/index.html", 1}}},
        {"tag text", {false, false, false, true}, 0, {}, {{"/docs/a.html", 1}}},
        {"selected files, a folder's files among them",
         {},
         1,
         {" /docs", "/index.html", "/index.html"},
         {{"/docs/a.html", 2}, {"/index.html", 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        host.request.options = c.options;
        host.request.which_files = c.which_files;
        host.selected = c.selected;
        // The lists and results of the case before must go: the size check below expects one list,
        // and stale results could pass for new ones if no window were shown.
        host.lists.clear();
        host.results = {};
        document.global_find();
        EXPECT_EQ(found(), c.rows);
        EXPECT_EQ(host.results.search_text, "widget");
        EXPECT_FALSE(host.results.replace_mode);
        // The file that is not valid in its encoding is listed, never searched.
        if (c.which_files == 0)
        {
            // The selection of the last case does not hold /bad.html, so this list is expected
            // only when all files are searched.
            ASSERT_EQ(host.lists.size(), 1u);
            EXPECT_NE(host.lists[0].find("/bad.html: not valid in its own encoding"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(host.progress.back(), "Finding \"widget\"|Searching:");
    EXPECT_EQ(host.closed, static_cast<int>(std::size(cases)))
        << "the window of the last search goes before each new one";
}

TEST_F(DocumentGlobalFind, NothingFoundCancelAndAHeldSourceViewShowNoWindow)
{
    // A search without hits shows the error list in place of the results window.
    host.request.find_text = "absent";
    document.global_find();
    EXPECT_EQ(host.shown, 0);
    ASSERT_FALSE(host.lists.empty());
    EXPECT_EQ(host.lists.back(),
              "No Files Found|No files in the search contain the text \"absent\".");

    host.request.find_text = "widget";
    host.answer = false;
    document.global_find();
    host.answer = true;
    // The search starts and is cancelled at this file. Hits from files before it are not shown
    // either.
    host.cancel_at = "/docs/a.html";
    document.global_find();
    host.cancel_at.clear();
    host.release_source = false;
    document.global_find();
    EXPECT_EQ(host.shown, 0);
    // Four searches but three dialogs: the one with release_source false stopped before its
    // dialog.
    EXPECT_EQ(host.asked.size(), 3u) << "a Source View that keeps its text asks nothing more";
}

TEST_F(DocumentGlobalFind, ReplaceAllAsksForTheBackupAndReplacesTheListedFilesOnce)
{
    host.request.replace_text = "gadget";
    // This only searches and lists. Files on disk change later, in replace_found_files.
    document.global_replace();
    ASSERT_EQ(host.asked, std::vector<bool>{true});
    ASSERT_EQ(host.shown, 1);
    ASSERT_TRUE(host.results.replace_mode);
    // A separate copy, because replace_found_files marks the entries of the object it is given and
    // the later calls depend on those marks.
    CFindResults results = host.results;

    host.backup_answer = kDlgCancel;
    // Cancel at the backup question returns 0 and leaves the entries unmarked, so the same results
    // can be used again below.
    EXPECT_EQ(document.replace_found_files(results), 0);
    EXPECT_EQ(read("/docs/a.html"), "<p>widget <b class=\"widget\">x</b></p>");

    host.backup_answer = kDlgYes;
    // The 1 says that the run went through and is no count of files: three files change here, and
    // the last run, which changes none, returns 1 too.
    EXPECT_EQ(document.replace_found_files(results), 1);
    EXPECT_EQ(host.questions.back(), load_string(163));
    EXPECT_EQ(read("/docs/a.html"), "<p>gadget <b class=\"gadget\">x</b></p>");
    // The replacement goes in as typed, so "Widget" becomes "gadget" without its capital.
    EXPECT_EQ(read("/index.html"), "<a href=\"docs/a.html\">gadget</a> <a href=\"b.txt\">b</a>");
    EXPECT_EQ(read("/b.txt"), "gadgets");
    for (const CFileEntry& entry : results.entries)
        EXPECT_EQ(entry.replaced, 1) << entry.path;
    // The backup tree mirrors the site's folders.
    const std::string backup = to_native_path(site_folder()) + "/Backup";
    // Read as binary so that the copy is compared byte for byte with the text before the
    // replacement.
    std::ifstream copy(backup + "/docs/a.html", std::ios::binary);
    std::ostringstream bytes;
    bytes << copy.rdbuf();
    EXPECT_EQ(bytes.str(), "<p>widget <b class=\"widget\">x</b></p>");
    // The graph read the rewritten pages again.
    EXPECT_EQ(host.progress.back(), "Replacing \"widget\" with \"gadget\"|Replacing in:");

    // A second run has nothing left to replace.
    host.items.clear();
    // The entries marked as replaced are passed over, so no file is even reported to the progress
    // window.
    EXPECT_EQ(document.replace_found_files(results), 1);
    EXPECT_TRUE(host.items.empty());
}

TEST_F(DocumentGlobalFind, ReplaceWithoutBackupWritesNoCopies)
{
    host.request.replace_text = "gadget";
    // Limits the replacement to the class attribute; the "widget" in the page's text must survive.
    host.request.options.tag_text_only = true;
    document.global_replace();
    CFindResults results = host.results;
    host.backup_answer = kDlgNo;
    EXPECT_EQ(document.replace_found_files(results), 1);
    EXPECT_EQ(read("/docs/a.html"), "<p>widget <b class=\"gadget\">x</b></p>");
    EXPECT_FALSE(fs::exists(to_native_path(site_folder()) + "/Backup/docs/a.html"));
}

TEST(FindResults, TheNextUnvisitedFileWrapsAndEndsWhenAllAreVisited)
{
    CFindResults results;
    for (const char* path : {"/a", "/b", "/c"})
        results.entries.push_back({0, path, 1, 0});
    // With /b visited, /a leads to /c, and /c wraps round to /a. The unlisted /x starts the search
    // at the first entry.
    results.entries[1].visited = 1;
    const struct
    {
        const char* from;
        const char* next; // null: none
    } cases[] = {{"/a", "/c"}, {"/c", "/a"}, {"/x", "/a"}};
    for (const auto& c : cases)
    {
        const CFileEntry* next = results.next_unvisited(c.from);
        // Fatal on null, since the next line reads through the pointer.
        ASSERT_NE(next, nullptr) << c.from;
        EXPECT_EQ(next->path, c.next) << c.from;
    }
    for (CFileEntry& entry : results.entries)
        entry.visited = 1;
    EXPECT_EQ(results.next_unvisited("/a"), nullptr);
    // Visited files still count: three entries with one hit each.
    EXPECT_EQ(results.total_hits(), 3);
}
} // namespace
