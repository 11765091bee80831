// The document's file commands on a site read from a local folder: what they ask of the user
// through the host, what they change on disk, and that the reading follows.
#include "document/plexarium_doc.h"
#include "document/site_repair.h"
#include "engine/graph/link_graph.h"
#include "engine/host/main_window_services.h"
#include "engine/read/site_manager.h"
#include "engine/storage/site_folders.h"
#include "maintenance/site_operations.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "tests/document/local_site_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

/// Answers the document's questions as scripted and records what it was told.
class CRepairHost : public CDocumentHost
{
public:
    void show_error(int id, const std::string& text) override
    {
        // The id and the text go to parallel lists, so errors[0] and error_texts[0] belong to the
        // same message. Tests of a refusal compare the ids; the failing move looks in the text for
        // the item's name.
        errors.push_back(id);
        error_texts.push_back(text);
    }
    int ask_yes_no(const std::string&) override { return yes_no; }
    bool prompt_source_changes() override { return release_source; }
    void update_all_views(int hint) override { hints.push_back(hint); }
    int ask_link_repair(const CLinkRepairPreview& preview) override
    {
        // The preview is copied, so a test can still read its counts after the command that made
        // it has returned.
        previews.push_back(preview);
        return link_answer;
    }
    int confirm_replace(const std::string&, const std::string& destination) override
    {
        replace_asked.push_back(destination);
        return replace_answer;
    }
    void show_error_list(const std::string& caption, const std::string&,
                         const std::string& text) override
    {
        lists.push_back(caption + "|" + text);
    }
    bool ask_input(const std::string&, const std::string&, std::string& text) override
    {
        // Each question takes the next scripted answer. Once the script is used up the host says
        // no and leaves text alone, which also keeps front() from being called on an empty vector.
        if (inputs.empty())
            return false;
        text = inputs.front();
        inputs.erase(inputs.begin());
        return true;
    }
    void begin_file_operation(const std::string& caption) override { captions.push_back(caption); }
    bool file_operation_item(const std::string& item) override
    {
        items.push_back(item);
        return true;
    }

    // The defaults agree to everything, so a test sets only the answer it wants to differ. For
    // link_answer 0 cancels; for replace_answer 3 cancels the whole request and 4 means yes to
    // all.
    int yes_no = kDlgYes;
    bool release_source = true;
    int link_answer = 1; // fix the links
    int replace_answer = 1;
    std::vector<std::string> inputs;
    std::vector<int> errors, hints;
    std::vector<std::string> error_texts, replace_asked, lists, captions, items;
    std::vector<CLinkRepairPreview> previews;
};

// Small enough to count by hand: a.html is linked from index.html, b.html and c.html, and
// missing.html, which has no file, from index.html and b.html. The expected counts and rewritten
// texts below depend on these exact bytes, so a changed link here changes several tests.
const std::map<std::string, std::string> kSite = {
    {"/index.html", "<a href=\"docs/a.html\">a</a> <a href=\"missing.html\">m</a>"},
    {"/docs/a.html", "<a href=\"b.html\">b</a><a href=\"../index.html\">i</a>"},
    {"/docs/b.html", "<a href=\"a.html\">a</a><a href=\"/missing.html\">m</a>"},
    {"/other/c.html", "<a href=\"../docs/a.html\">a</a>"},
};

class DocumentRepair : public CLocalSiteDocumentTest
{
protected:
    void SetUp() override
    {
        CLocalSiteDocumentTest::SetUp();
        // A fatal failure inside a helper only leaves that helper. The macro passes it on to
        // SetUp, and GoogleTest then skips the test body instead of running it on a half-read
        // site.
        ASSERT_NO_FATAL_FAILURE(read_local_site(document, kSite));
    }

    bool exists(const std::string& path) const { return fs::exists(root + path); }
    bool known(const std::string& path) const
    {
        // Asks the link graph and not the disk. Used next to exists(), it shows that the reading
        // was brought up to date along with the files.
        return document.site_manager()->graph().lookup(path) != nullptr;
    }
    /// Every file of the site folder with its bytes.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
            {
                // generic_string() gives forward slashes on every platform, so the keys have the
                // same form as the paths in kSite. Folders are not recorded, so a change that only
                // adds or removes an empty folder would not show in a comparison.
                const std::string path = "/" + fs::relative(entry.path(), root).generic_string();
                all[path] = read(path);
            }
        return all;
    }

    CRepairHost host;
    // The document keeps a pointer to the host, so host has to be declared first: it is then built
    // before the document and destroyed after it.
    CPlexariumDoc document{&host};
    // The commands take these two choices as variables, not as constants, so a test can also look
    // at what they hold afterwards.
    int stub = 0;
    int fix = 1;
};

TEST_F(DocumentRepair, AMoveAsksWithItsCountsRewritesTheLinksAndTheReadingFollows)
{
    // The last argument 0 lets the link dialog open; the tests that pass 1 take stub and fix as
    // already decided and see no preview.
    ASSERT_EQ(document.move_files({"/docs/a.html"}, "/other", stub, fix, 0), 1);
    ASSERT_EQ(host.previews.size(), 1u);
    const CLinkRepairPreview& preview = host.previews[0];
    EXPECT_EQ(preview.item_count, 1);
    EXPECT_EQ(preview.link_count, 3) << "index.html, b.html and c.html link to it";
    EXPECT_EQ(preview.own_link_count, 1) << "b.html; ../index.html stays as written";
    EXPECT_EQ(preview.affected_file_count(), 3);
    EXPECT_EQ(host.captions, std::vector<std::string>{"Moving..."});
    EXPECT_FALSE(exists("/docs/a.html"));
    // The page's own links are worked out again from its new folder: b.html stayed in /docs and
    // now needs ../docs/, while ../index.html still fits because /other is as deep as /docs.
    EXPECT_EQ(read("/other/a.html"),
              "<a href=\"../docs/b.html\">b</a><a href=\"../index.html\">i</a>");
    EXPECT_EQ(read("/index.html"), "<a href=\"other/a.html\">a</a> <a href=\"missing.html\">m</a>");
    // The moved page now lies in the same folder as c.html, so the new link needs no folder part.
    EXPECT_EQ(read("/other/c.html"), "<a href=\"a.html\">a</a>");
    EXPECT_TRUE(known("/other/a.html"));
    EXPECT_FALSE(known("/docs/a.html"));
    EXPECT_EQ(host.hints, std::vector<int>{kHintSiteChanged});
    EXPECT_EQ(fix, 1);
    EXPECT_EQ(stub, 0);
}

// The stub pages come from the templates the program installs: the one left at a moved page's
// old place leads to where it went, and so does the one left for a deleted page's readers.
TEST_F(DocumentRepair, AStubLeftByAMoveOrADeleteIsWrittenFromTheInstalledTemplate)
{
    stub = 1;
    ASSERT_EQ(document.move_files({"/docs/a.html"}, "/other", stub, fix, 1), 1);
    EXPECT_TRUE(host.errors.empty()) << "no message 824: the template was found";
    ASSERT_TRUE(exists("/docs/a.html")) << "the stub at the old place";
    EXPECT_NE(read("/docs/a.html").find("other/a.html"), std::string::npos);
    // The delete runs on the site as the move left it. The error list is not cleared in between,
    // so the check after it covers both commands.
    ASSERT_EQ(document.delete_files({"/docs/b.html"}, stub, fix, 1), 1);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(exists("/docs/b.html")) << "the deleted page's stub";
}

// Every refusal returns 2 (3 for a Source View text that is kept) and changes no file.
TEST_F(DocumentRepair, ARefusedRequestChangesNothing)
{
    // One snapshot serves all cases, since none may change a file. A case that did would make the
    // later ones fail too, so the first failure reported is the one to look at.
    const auto before = files();
    const struct
    {
        const char* what;
        std::function<int(CPlexariumDoc&, int&, int&)> run;
        int code;
        std::vector<int> errors;
        // Both flags default to false so that most rows can end after errors. Rows are filled by
        // position, which is why the last one has to spell out false for cancel_dialog to reach
        // keep_source.
        bool cancel_dialog = false;
        bool keep_source = false;
    } cases[] = {
        {"rename onto a file",
         [](CPlexariumDoc& d, int& s, int& f)
         { return d.rename_file("/docs/a.html", "/docs/b.html", s, f, 0); },
         2,
         {185}},
        {"rename onto a folder",
         [](CPlexariumDoc& d, int& s, int& f)
         { return d.rename_file(" /docs", " /other", s, f, 0); },
         2,
         {186}},
        {"move a folder into itself",
         [](CPlexariumDoc& d, int& s, int& f)
         { return d.move_files({" /docs"}, "/docs", s, f, 0); },
         2,
         {9121}},
        {"copy a folder into itself",
         [](CPlexariumDoc& d, int& s, int& f)
         {
             // copy_files writes the names it used back into the list, so it needs a named vector
             // where move_files takes a braced list. The leading space in an item such as " /docs"
             // marks a folder; the destination folder is given without it.
             std::vector<std::string> items{" /docs"};
             return d.copy_files(items, "/docs", s, f, 0);
         },
         2,
         {9120}},
        {"one item already in the folder",
         [](CPlexariumDoc& d, int& s, int& f) {
             // c.html could be moved, but a.html is already in /docs. Since c.html comes first and
             // still must stay, the whole list has to be checked before the first move.
             return d.move_files({"/other/c.html", "/docs/a.html"}, "/docs", s, f, 0);
         },
         2,
         {}},
        {"the link dialog cancelled",
         [](CPlexariumDoc& d, int& s, int& f) { return d.delete_files({"/docs/b.html"}, s, f, 0); },
         2,
         {},
         true},
        {"the Source View's text kept",
         [](CPlexariumDoc& d, int& s, int& f)
         { return d.move_files({"/docs/a.html"}, "/other", s, f, 0); },
         3,
         {},
         false,
         true},
    };
    for (const auto& c : cases)
    {
        // Host and document are shared by all cases, so the errors and both answers are set afresh
        // for each; otherwise one case's refusal would leak into the next.
        host.errors.clear();
        host.link_answer = c.cancel_dialog ? 0 : 1;
        host.release_source = !c.keep_source;
        EXPECT_EQ(c.run(document, stub, fix), c.code) << c.what;
        EXPECT_EQ(host.errors, c.errors) << c.what;
        EXPECT_EQ(files(), before) << c.what;
    }
}

TEST_F(DocumentRepair, ACopyIntoItsOwnFolderTakesAFreeCopyName)
{
    std::vector<std::string> items{"/docs/a.html"};
    ASSERT_EQ(document.copy_files(items, "/docs", stub, fix, 1), 1);
    EXPECT_EQ(items, std::vector<std::string>{"/docs/copy of a.html"});
    // The first copy replaced the entry with the new name, so the list is filled again. Now "copy
    // of a.html" is taken too, and the number goes in before the extension.
    items = {"/docs/a.html"};
    ASSERT_EQ(document.copy_files(items, "/docs", stub, fix, 1), 1);
    EXPECT_EQ(items, std::vector<std::string>{"/docs/copy of a(2).html"});
    EXPECT_EQ(read("/docs/copy of a(2).html"), read("/docs/a.html"));
    EXPECT_TRUE(host.previews.empty()) << "preset: no dialog";
    EXPECT_TRUE(known("/docs/copy of a.html"));
}

TEST(CopyName, AFreeNameIsFoundForFilesAndFolders)
{
    // Both a.htm and its first copy name are taken, which forces "(2)"; notes has no extension, so
    // its number goes at the end. The 7 in x(7).htm is part of the name and is not counted up. A
    // free path such as /d/free.htm comes back unchanged.
    const std::set<std::string> taken = {"/d/a.htm",         "/d/copy of a.htm", "/d/notes",
                                         "/d/copy of notes", "/d/images",        "/d/x(7).htm"};
    const auto exists = [&](const std::string& p) { return taken.contains(p); };
    const struct
    {
        const char* path;
        bool folder;
        const char* expected;
    } cases[] = {
        {"/d/a.htm", false, "/d/copy of a(2).htm"},    {"/d/notes", false, "/d/copy of notes(2)"},
        {"/d/images", true, "/d/copy of images"},      {"/d/free.htm", false, "/d/free.htm"},
        {"/d/x(7).htm", false, "/d/copy of x(7).htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make_copy_name(c.path, c.folder, exists), c.expected) << c.path;
}

TEST_F(DocumentRepair, AFailingItemStopsTheMoveAndTheOnesBeforeItStayDone)
{
    // The result 0 differs from the refusal's 2: here work was done before gone.html, which has no
    // file, stopped the run. The order of the list matters, with one good item on each side of the
    // bad one.
    EXPECT_EQ(document.move_files({"/docs/b.html", "/docs/gone.html", "/docs/a.html"}, "/other",
                                  stub, fix, 1),
              0);
    EXPECT_TRUE(exists("/other/b.html"));
    EXPECT_TRUE(exists("/docs/a.html")) << "the item after the failure is not moved";
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_NE(host.error_texts[0].find("gone.html"), std::string::npos) << host.error_texts[0];
    // The graph has to follow the part that was done, even though the command as a whole failed.
    EXPECT_TRUE(known("/other/b.html"));
}

TEST_F(DocumentRepair, ADeleteGoesIntoTheUndoFolderAndCountsNoLinksOfTheDeletedPages)
{
    ASSERT_EQ(document.delete_files({"/docs/a.html", "/docs/b.html"}, stub, fix, 0), 1);
    ASSERT_EQ(host.previews.size(), 1u);
    EXPECT_EQ(host.previews[0].operation, 1);
    EXPECT_EQ(host.previews[0].link_count, 2) << "index.html and c.html; not a.html <-> b.html";
    EXPECT_FALSE(exists("/docs/a.html"));
    // The file keeps its site path below the Undo folder, so files of the same name from different
    // folders do not collide there.
    EXPECT_TRUE(fs::exists(to_native_path(site_folder()) + "/Undo/docs/a.html"));
    EXPECT_FALSE(known("/docs/b.html"));
}

TEST_F(DocumentRepair, FixLinkAsksUntilTheAddressIsFromTheRootAndRewritesEveryPage)
{
    // The first answer has no leading slash and is refused; the second is accepted and its
    // backslashes end up as slashes in the pages.
    host.inputs = {"docs/b.html", "\\docs\\b.html"};
    // The missing page has no file but does have a node, because pages link to it. That node is
    // what the repair starts from.
    const CGraphNode* broken = document.node_of("/missing.html");
    ASSERT_NE(broken, nullptr);
    document.fix_link(&broken->element, "");
    EXPECT_EQ(host.errors, std::vector<int>{748}) << "the relative address is refused";
    EXPECT_EQ(read("/index.html"), "<a href=\"docs/a.html\">a</a> <a href=\"/docs/b.html\">m</a>");
    // The link's text m is part of the search, so only the repaired link matches. The page now
    // links to itself.
    EXPECT_NE(read("/docs/b.html").find("/docs/b.html\">m"), std::string::npos)
        << read("/docs/b.html");
    EXPECT_EQ(host.hints, std::vector<int>{kHintSelection});
}
} // namespace

namespace
{
TEST_F(DocumentRepair, TheReplaceQuestionIsAskedOnceForYesToAllAndCancelChangesNothing)
{
    // These files are written after SetUp has read the site, so they are on disk but not in the
    // graph read there.
    m_temp.write("site/other/a.html", "old a");
    m_temp.write("site/other/b.html", "old b");
    const auto before = files();
    std::vector<std::string> items{"/docs/a.html", "/docs/b.html"};
    host.replace_answer = 3;
    EXPECT_EQ(document.copy_files(items, "/other", stub, fix, 1), 2);
    EXPECT_EQ(files(), before);

    // Without this the question from the cancelled round would still be in the list and hide
    // whether the second round asked once or twice.
    host.replace_asked.clear();
    host.replace_answer = 4;
    EXPECT_EQ(document.copy_files(items, "/other", stub, fix, 1), 1);
    EXPECT_EQ(host.replace_asked, std::vector<std::string>{"/other/a.html"});
    // The relative link is rewritten for the new folder and leads to the original in /docs,
    // although a.html was copied along to /other. The address from the root needs no change.
    EXPECT_EQ(read("/other/b.html"),
              "<a href=\"../docs/a.html\">a</a><a href=\"/missing.html\">m</a>");
    EXPECT_TRUE(fs::exists(to_native_path(site_folder()) + "/Undo/other/a.html"))
        << "the replaced file can be taken back";
}
} // namespace
