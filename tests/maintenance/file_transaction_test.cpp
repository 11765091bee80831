// Moves, renames, copies and deletes on small sites: the bytes of every page afterwards.
#include "tests/maintenance/maintenance_support.h"

#include "engine/storage/site_folders.h"
#include "platform/folders.h"

#include <cerrno>

namespace maintenance_test
{
namespace
{
using FileTransactions = CSiteFixture;

// The site that many of the tests below start from. /docs/a.html is the page most often moved, and
// /index.html names it in five places: a double-quoted relative link, a single-quoted
// root-relative one with a fragment, an unquoted one with a query, one inside a comment and one in
// plain text. The first three are links to rewrite and the last two must stay. The CSS file
// likewise holds the same url once as a rule and once in a comment.
const Files kSite = {
    {"/index.html",
     "<HTML><BODY>\r\n<A HREF=\"docs/a.html\">A</A>\r\n<img src='/docs/a.html#top'>\r\n"
     "<a href=docs/a.html?q=1&amp;r=2>q</a>\r\n<!-- <a href=\"docs/a.html\"> -->\r\n"
     "<p>docs/a.html &amp; &copy;</p>\r\n<a href=\"other.html\">o</a></BODY></HTML>\r\n"},
    {"/docs/a.html",
     "<a href=\"../index.html\">home</a> <a href=\"b.html\">b</a> <a href=\"/docs/b.html\">"
     "abs</a> <a href=\"#top\">top</a> <a href=\"a.html\">self</a> "
     "<a href=\"http://example.com/x\">x</a>\n"},
    {"/docs/b.html", "<a   href = \"a.html\" >a</a>\n"},
    {"/other.html", "<p>no links to a</p>\n"},
    {"/style.css", "body { background: url( \"docs/pic.gif\" ) } /* url(docs/pic.gif) */\n"},
    {"/docs/pic.gif", "GIF89a"},
};

// The whole tree is compared, so a stray change to an unrelated file or an extra file left in the
// site fails the test as surely as a wrong link.
TEST_F(FileTransactions, MovingAFileRewritesEveryLinkToItAndItsOwnRelativeLinks)
{
    write(kSite);
    const COperationResult r = move_item(site, "/docs/a.html", "/a.html", fix_links());
    ASSERT_TRUE(r.ok()) << r.message;
    Files expected = kSite;
    expected.erase("/docs/a.html");
    // Only the bytes of the rewritten values change: case of tags, CR LF, entities, the
    // comment, the text and the query stay as they were.
    expected["/index.html"] =
        "<HTML><BODY>\r\n<A HREF=\"a.html\">A</A>\r\n<img src='/a.html#top'>\r\n"
        "<a href=a.html?q=1&amp;r=2>q</a>\r\n<!-- <a href=\"docs/a.html\"> -->\r\n"
        "<p>docs/a.html &amp; &copy;</p>\r\n<a href=\"other.html\">o</a></BODY></HTML>\r\n";
    // From the root, "../index.html" becomes "index.html" and "b.html" becomes "docs/b.html". The
    // root-relative link keeps its bytes because its target did not move, "#top" names the page
    // itself, and "a.html" still reaches the page under its new address.
    expected["/a.html"] =
        "<a href=\"index.html\">home</a> <a href=\"docs/b.html\">b</a> <a href=\"/docs/b.html\">"
        "abs</a> <a href=\"#top\">top</a> <a href=\"a.html\">self</a> "
        "<a href=\"http://example.com/x\">x</a>\n";
    // The odd spacing around the equals sign has to survive, so the value is replaced in place
    // rather than the tag being written anew.
    expected["/docs/b.html"] = "<a   href = \"../a.html\" >a</a>\n";
    EXPECT_EQ(files_in(), expected);
    // The move is the first entry of the done list; the entries for rewritten pages come after it.
    EXPECT_EQ(r.done.front(), "Moved /docs/a.html to /a.html");
    // Pages are listed in path order, and the moved page appears under its new path because its
    // own links are rewritten after the move.
    EXPECT_EQ(r.pages, (std::vector<std::string>{"/a.html", "/docs/b.html", "/index.html"}));
}

TEST_F(FileTransactions, MovingAFolderRewritesLinksIntoItAndCssUrlsAndKeepsInnerLinks)
{
    write(kSite);
    // The folder that receives the item has to exist beforehand: a move into a missing folder is
    // refused with kPathNotFound, as RefusedMovesChangeNothing shows.
    std::filesystem::create_directories(temp_path("site/archive"));
    const COperationResult r = move_item(site, "/docs", "/archive/docs", fix_links());
    ASSERT_TRUE(r.ok()) << r.message;
    const Files after = files_in();
    // The url of the rule follows the picture to its new folder, while the same text in the CSS
    // comment keeps the old path.
    EXPECT_EQ(after.at("/style.css"),
              "body { background: url( \"archive/docs/pic.gif\" ) } /* url(docs/pic.gif) */\n");
    // b.html links to "a.html", and both moved together, so the relative link is still right and
    // the file must be identical byte for byte.
    EXPECT_EQ(after.at("/archive/docs/b.html"), kSite.at("/docs/b.html"));
    // The page is now two folders deep, so the link out of the moved folder gains a level:
    // "../index.html" becomes "../../index.html". The root-relative link into the folder needs the
    // new prefix, while the relative links between neighbours stay.
    EXPECT_EQ(after.at("/archive/docs/a.html"),
              "<a href=\"../../index.html\">home</a> <a href=\"b.html\">b</a> "
              "<a href=\"/archive/docs/b.html\">abs</a> <a href=\"#top\">top</a> "
              "<a href=\"a.html\">self</a> <a href=\"http://example.com/x\">x</a>\n");
    EXPECT_NE(after.at("/index.html").find("<A HREF=\"archive/docs/a.html\">"), std::string::npos);
    EXPECT_EQ(after.count("/docs/a.html"), 0u);
}

TEST_F(FileTransactions, RenameAndNoFixLeaveOtherPagesAsTheyWere)
{
    write(kSite);
    // A rename takes a bare name instead of a path, and the item stays in its folder:
    // "/docs/b.html" with "c.html" gives "/docs/c.html".
    COperationResult r = rename_item(site, "/docs/b.html", "c.html", fix_links());
    ASSERT_TRUE(r.ok()) << r.message;
    Files after = files_in();
    EXPECT_EQ(after.at("/docs/a.html").find("b.html\">b"), std::string::npos);
    // a.html names the renamed file twice, once relative and once from the root, and each link
    // keeps its own form.
    EXPECT_NE(after.at("/docs/a.html").find("<a href=\"c.html\">b</a> <a href=\"/docs/c.html\">"),
              std::string::npos);

    CLinkOptions leave;
    leave.fix_links = false;
    r = rename_item(site, "/docs/c.html", "d.html", leave);
    ASSERT_TRUE(r.ok()) << r.message;
    // With fix_links off, a.html keeps its links to c.html although that file is now d.html. The
    // page is compared with its state after the first rename, not with kSite.
    EXPECT_EQ(files_in().at("/docs/a.html"), after.at("/docs/a.html"));
    EXPECT_EQ(files_in().at("/docs/d.html"), after.at("/docs/c.html"));
    // A new name that holds a path is refused, so a rename cannot carry a file into another
    // folder.
    EXPECT_FALSE(rename_item(site, "/docs/d.html", "../x.html", leave).ok());
}

TEST_F(FileTransactions, ACopyKeepsItsLinksPointingAtTheSameFilesAndChangesNoOtherPage)
{
    write(kSite);
    std::filesystem::create_directories(temp_path("site/new"));
    const COperationResult r = copy_item(site, "/docs/a.html", "/new/a.html", fix_links());
    ASSERT_TRUE(r.ok()) << r.message;
    Files expected = kSite;
    // The copy's links are adjusted for its own folder: "b.html" becomes "../docs/b.html" and so
    // still reaches the original b.html. The self link stays "a.html" and now means the copy. The
    // original page and the pages that link to it must not change.
    expected["/new/a.html"] =
        "<a href=\"../index.html\">home</a> <a href=\"../docs/b.html\">b</a> "
        "<a href=\"/docs/b.html\">abs</a> <a href=\"#top\">top</a> <a href=\"a.html\">self</a> "
        "<a href=\"http://example.com/x\">x</a>\n";
    EXPECT_EQ(files_in(), expected);

    // A copied folder's links among its own files reach the copies.
    ASSERT_TRUE(copy_item(site, "/docs", "/new/docs", fix_links()).ok());
    // Unlike the single copied page above, b.html was copied together with its target a.html, so
    // its link keeps its bytes and reaches the new a.html beside it.
    EXPECT_EQ(files_in().at("/new/docs/b.html"), kSite.at("/docs/b.html"));
}

TEST_F(FileTransactions, DeleteMovesIntoTheUndoFolderAndLeavesAStubWhenAsked)
{
    write(kSite);
    // The template is written into the site here, but the options name it by its full path on
    // disk. It holds the placeholder twice, once in an attribute and once in text, and both must
    // be filled in.
    write({{"/stub.htm", "<p>gone: <a href=\"%new_URL%\">home</a> %new_URL%</p>"}});
    CLinkOptions stub;
    stub.fix_links = false;
    stub.leave_stub = true;
    stub.stub_template = site.root + "/stub.htm";
    const COperationResult r = delete_item(site, "/docs/a.html", stub);
    ASSERT_TRUE(r.ok()) << r.message;
    // The undo folder mirrors the site's paths, so a deleted file is found there under the path it
    // had, with its original bytes.
    EXPECT_EQ(files_in("data/Undo").at("/docs/a.html"), kSite.at("/docs/a.html"));
    // A deleted page has no new place, so the placeholder becomes "../", which from /docs leads to
    // the site's root.
    EXPECT_EQ(files_in().at("/docs/a.html"), "<p>gone: <a href=\"../\">home</a> ../</p>");
    // fix_links is off, so the page that links to the deleted file keeps its links, and they now
    // reach the stub.
    EXPECT_EQ(files_in().at("/index.html"), kSite.at("/index.html"));

    // The undo folder already holds /docs/a.html from the first delete, so this delete of the
    // whole folder meets an existing /docs there and still has to succeed.
    ASSERT_TRUE(delete_item(site, "/docs", {}).ok());
    EXPECT_EQ(files_in().count("/docs/b.html"), 0u);
    EXPECT_EQ(files_in("data/Undo").at("/docs/b.html"), kSite.at("/docs/b.html"));
}

TEST_F(FileTransactions, AMovedPageLeavesAStubLinkingToItsNewPlace)
{
    write(kSite);
    write({{"/stub.htm", "<meta http-equiv=\"refresh\" content=\"0; url=%new_URL%\">"}});
    std::filesystem::create_directories(temp_path("site/new"));
    CLinkOptions stub;
    stub.leave_stub = true;
    stub.stub_template = site.root + "/stub.htm";
    ASSERT_TRUE(move_item(site, "/docs/a.html", "/new/a.html", stub).ok());
    // The new URL is relative to the stub's own place: from /docs the moved page is reached as
    // "../new/a.html".
    EXPECT_EQ(files_in().at("/docs/a.html"),
              "<meta http-equiv=\"refresh\" content=\"0; url=../new/a.html\">");

    // A missing template has to be noticed before the move starts. Otherwise the page would
    // already be gone from its old place with no stub to put there, so the test expects an empty
    // done list and the source still in place.
    stub.stub_template = site.root + "/none.htm";
    const COperationResult missing = move_item(site, "/docs/b.html", "/new/b.html", stub);
    EXPECT_EQ(missing.status.get_code(), CError::kFileNotFound);
    EXPECT_TRUE(missing.done.empty());
    EXPECT_EQ(files_in().count("/docs/b.html"), 1u);
}

// A name that holds quotes and markup reaches the pages encoded: it can neither end the
// attribute nor add a tag.
TEST_F(FileTransactions, ANewLinkIsEncodedForTheAttributeItLandsIn)
{
    // The same target in four settings: a double-quoted, a single-quoted and an unquoted
    // attribute, and a CSS url inside a style attribute. Each has different characters that could
    // end the value too early.
    write({{"/index.html", "<a href=\"a.html\">1</a><a href='a.html'>2</a><a href=a.html>3</a>"
                           "<div style=\"background:url(a.html)\"></div>"},
           {"/a.html", "x"}});
    const std::string evil = "/a\"'> <b onload=x=1>&(y).html";
    const COperationResult r = move_item(site, "/a.html", evil, fix_links());
    ASSERT_TRUE(r.ok()) << r.message;
    // Quotes, angle brackets, the space and the parentheses are percent-encoded, and the ampersand
    // becomes an entity. The parentheses matter for the style attribute, where a bare ")" would
    // end the url. The equals signs may stay as they are between quotes.
    const std::string enc = "a%22%27%3E%20%3Cb%20onload=x=1%3E&amp;%28y%29.html";
    // HTML does not allow a bare equals sign in an unquoted attribute value, so here it becomes
    // %3D as well.
    const std::string unq = "a%22%27%3E%20%3Cb%20onload%3Dx%3D1%3E&amp;%28y%29.html";
    EXPECT_EQ(files_in().at("/index.html"),
              "<a href=\"" + enc + "\">1</a><a href='" + enc + "'>2</a><a href=" + unq +
                  ">3</a><div style=\"background:url(" + enc + ")\"></div>");
}

// One move that must be refused, with the error code and a piece of the message expected for it.
// Several refusals share kInvalidDestination, so the message is what tells them apart.
struct CRefusal
{
    const char* from;
    const char* to;
    int code;
    const char* message_part;
};

TEST_F(FileTransactions, RefusedMovesChangeNothing)
{
    write(kSite);
    std::filesystem::create_directories(temp_path("outside"));
    // The link sits inside the site but leads to a folder beside it, so a move through it would
    // put the page outside the site.
    std::filesystem::create_symlink(temp_path("outside"), temp_path("site/link"));
    const CRefusal cases[] = {
        {"/docs/a.html", "/docs/a.html", CError::kSameSourceAndDestination, "the same"},
        {"/docs", "/docs/sub", CError::kInvalidDestination, "into itself"},
        {"/docs/a.html", "/docs/b.html", CError::kInvalidDestination, "A file with that name"},
        {"/index.html", "/docs", CError::kInvalidDestination, "A directory with that name"},
        {"/missing.html", "/m.html", CError::kSourceMissing, "could not be found"},
        {"/docs/a.html", "/../a.html", CError::kInvalidDestination, "\"..\""},
        {"/docs/a.html", "/link/a.html", CError::kInvalidDestination, "symbolic link"},
        {"/docs/a.html", "/nofolder/a.html", CError::kPathNotFound, "does not exist"},
    };
    // The cases run one after another on the same site, so a refusal that still changed something
    // would also show in the comparison after the loop.
    for (const CRefusal& c : cases)
    {
        const COperationResult r = move_item(site, c.from, c.to, fix_links());
        EXPECT_EQ(r.status.get_code(), c.code) << c.from << " -> " << c.to;
        EXPECT_NE(r.message.find(c.message_part), std::string::npos) << r.message;
        EXPECT_TRUE(r.done.empty());
    }
    // The symbolic link leads to an empty folder and adds no file to the listing, so the tree must
    // equal kSite exactly.
    Files after = files_in();
    EXPECT_EQ(after, kSite);
    EXPECT_TRUE(std::filesystem::is_empty(temp_path("outside")));
}

TEST_F(FileTransactions, AReadOnlyReferringPageRefusesTheMoveBeforeAnythingChanges)
{
    // /index.html links to the page about to be moved, so the move would have to rewrite it. If
    // its mode were first noticed at the write, the file would already have moved and other pages
    // might have changed.
    write(kSite);
    ::chmod(temp_path("site/index.html").c_str(), 0444);
    const COperationResult r = move_item(site, "/docs/a.html", "/a.html", fix_links());
    EXPECT_EQ(r.status.get_code(), CError::kReadOnly);
    // The error names the page that blocks the move, not the file the caller asked to move.
    EXPECT_EQ(r.status.get_subject(), "/index.html");
    EXPECT_EQ(files_in(), kSite);
}

TEST_F(FileTransactions, RewrittenPagesKeepTheirPermissions)
{
    write(kSite);
    ::chmod(temp_path("site/index.html").c_str(), 0640);
    // /index.html links to the moved page, so this move rewrites it. A rewrite that put a newly
    // created file in its place would lose the mode unless it is carried over.
    ASSERT_TRUE(move_item(site, "/docs/a.html", "/a.html", fix_links()).ok());
    // The struct keyword is needed because a function named stat hides the type's name. The empty
    // braces set the members to zero.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(temp_path("site/index.html").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits, so the
    // value can be compared with the mode set above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The second page's write fails: the move and the first page stay done and are listed, the
// failing page keeps its bytes, and no temporary file is left behind.
TEST_F(FileTransactions, AFailurePartWayStopsAndListsWhatWasDone)
{
    write(kSite);
    int pages = 0;
    // The callback runs before each step with the name of the item concerned. Returning true lets
    // the step go ahead and false cancels the rest.
    const auto progress = [&](const std::string&)
    {
        // Pages are handled in path order: /a.html, then /docs/b.html, then /index.html. The third
        // call therefore comes just before b.html is written, and the fault set there hits that
        // write and not the two steps before it.
        if (++pages == 3) // the move, the first page, then the second page
            set_file_fault_for_testing(FileOp::Write, ENOSPC);
        return true;
    };
    const COperationResult r = move_item(site, "/docs/a.html", "/a.html", fix_links(), progress);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status.get_code(), CError::kDiskFull);
    EXPECT_EQ(r.status.get_subject(), site.root + "/docs/b.html");
    // The two links are "../index.html" and "b.html". The other four in the page keep their bytes
    // and are not counted.
    EXPECT_EQ(r.done, (std::vector<std::string>{"Moved /docs/a.html to /a.html",
                                                "Updated 2 link(s) in /a.html"}));
    const Files after = files_in();
    EXPECT_EQ(after.at("/docs/b.html"), kSite.at("/docs/b.html"));
    // /index.html comes after the failing page, so it was never reached and still links to the old
    // path.
    EXPECT_EQ(after.at("/index.html"), kSite.at("/index.html"));
    // A name that begins with a dot would be a leftover temporary file, as kSite has no such name.
    for (const auto& [path, bytes] : after)
        EXPECT_EQ(path.find("/."), std::string::npos) << path;

    // A cancel before a step works the same way: the page moved back, its links not yet.
    clear_file_faults_for_testing();
    const COperationResult cancelled =
        move_item(site, "/a.html", "/docs/a.html", fix_links(),
                  [](const std::string& item) { return item != "/docs/a.html"; });
    EXPECT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.done, (std::vector<std::string>{"Moved /a.html to /docs/a.html"}));
    EXPECT_NE(cancelled.message.find("cancelled"), std::string::npos);
}
// While the reading agents still work no file changes under them.
TEST_F(FileTransactions, NothingChangesWhileTheSiteIsBeingRead)
{
    // The refusals below hold only while the reading runs, so 400 linked pages give it work to do.
    Files files = kSite;
    for (int i = 0; i < 400; ++i)
        files["/index.html"] += "<a href=\"p" + std::to_string(i) + ".html\">p</a>";
    for (int i = 0; i < 400; ++i)
        files["/p" + std::to_string(i) + ".html"] = "<a href=\"index.html\">home</a>";
    write(files);
    CHeadlessMainWindow window;
    CSiteManager reading(1);
    CError status;
    ASSERT_TRUE(
        reading.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
    // The operations learn about the reading through the manager in the context, so it has to be
    // set before they are called.
    site.manager = &reading;
    EXPECT_EQ(move_item(site, "/docs/a.html", "/a.html", fix_links()).status.get_code(),
              CError::kSiteReadOnly);
    EXPECT_EQ(delete_item(site, "/docs/a.html", {}).status.get_code(), CError::kSiteReadOnly);
    EXPECT_EQ(fix_link(site, "/docs/a.html", "/x.html").status.get_code(), CError::kSiteReadOnly);
    EXPECT_EQ(replace_in_site(site, "a", "b", {}).status.get_code(), CError::kSiteReadOnly);
    // The four refused calls include ones that would move, delete and rewrite files, and none may
    // have left a trace.
    EXPECT_EQ(files_in(), files);
    ASSERT_TRUE(site_read::wait_for_read(reading, window));
    // The same move that was refused above now succeeds, which shows that the running reading was
    // the reason for the refusal.
    EXPECT_TRUE(move_item(site, "/docs/a.html", "/a.html", fix_links()).ok());
}

// The document's way in: the context of a site its manager read from a folder.
TEST_F(FileTransactions, TheContextOfAReadSiteNamesItsFoldersAndExclusions)
{
    write(kSite);
    CHeadlessMainWindow window;
    CSiteManager reading(1);
    CSiteReadSettings settings = site_read::local_settings(site.root);
    // The settings take an excluded path as a full address, while the context lists it from the
    // site's root: the address plus "docs/b.html" comes back as "/docs/b.html".
    settings.exclude_paths = {settings.address + "docs/b.html"};
    CError status;
    ASSERT_TRUE(reading.Initialize(settings, kAccessLocalFolder, status));
    ASSERT_TRUE(site_read::wait_for_read(reading, window));
    ASSERT_TRUE(init_site_info_folder());
    // The undo folder of the context lies below site_folder(), so the site's folder is selected
    // before the context is asked for.
    ASSERT_TRUE(select_site_folder(settings.address, status));
    CSiteContext context;
    COperationResult result;
    ASSERT_TRUE(site_context_for(reading, context, result)) << result.message;
    // Comparing as paths ignores doubled separators, which a comparison of the strings would not.
    EXPECT_EQ(std::filesystem::path(context.root), std::filesystem::path(site.root));
    EXPECT_EQ(context.undo_folder, to_native_path(site_folder()) + "/Undo");
    EXPECT_EQ(context.excluded_paths, (std::vector<std::string>{"/docs/b.html"}));
    EXPECT_EQ(delete_item(context, "/docs/b.html", {}).status.get_code(), CError::kExcludedPath);
    ASSERT_TRUE(delete_item(context, "/docs/a.html", {}).ok());
    // The deleted file must land in the folder the context names, which ties the path checked
    // above to the one the delete uses.
    EXPECT_TRUE(std::filesystem::exists(context.undo_folder + "/docs/a.html"));
}

// A link the reading knows but the rewrite does not meet (an applet's archive) is listed as left
// unfixed, with the page that holds it.
TEST_F(FileTransactions, LinksTheRewriteDidNotMeetAreListed)
{
    write({{"/index.html",
            "<applet code=\"a.class\" archive=\"lib.jar\"></applet><a href=\"b.html\">b</a>"},
           {"/a.class", "x"},
           {"/lib.jar", "j"},
           {"/b.html", "<a href=\"lib.jar\">a</a>"}});
    CHeadlessMainWindow window;
    CSiteManager reading(1);
    CError status;
    ASSERT_TRUE(
        reading.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
    ASSERT_TRUE(site_read::wait_for_read(reading, window));
    // The manager supplies the links found by the reading. Without it there would be nothing to
    // compare the rewritten links with.
    site.manager = &reading;
    std::filesystem::create_directories(temp_path("site/lib"));
    const COperationResult r = move_item(site, "/lib.jar", "/lib/lib.jar", fix_links());
    ASSERT_TRUE(r.ok()) << r.message;
    // The ordinary link to the same file is rewritten as usual and must not appear among the
    // unfixed ones.
    EXPECT_EQ(files_in().at("/b.html"), "<a href=\"lib/lib.jar\">a</a>");
    ASSERT_EQ(r.unfixed.size(), 1u);
    EXPECT_EQ(r.unfixed[0].page, "/index.html");
    // The link is reported as the old path from the site's root, not as the "lib.jar" written in
    // the page.
    EXPECT_EQ(r.unfixed[0].link, "/lib.jar");
}

// An applet's class file is its codebase's folder and its code's name: a move rewrites the
// codebase to the new folder and the code to the new name, each only when it changes, and a
// bare class name stays bare.
TEST_F(FileTransactions, AppletCodeAndCodebaseFollowTheirClassFile)
{
    // Each case is a page, its text, one move and the text expected afterwards. moved_page says
    // where to look for the page, which differs from page only in the last case. There
    // "../a.class" seen from /docs becomes "a.class" at the root, and the plain link "q.html"
    // becomes "docs/q.html".
    const struct
    {
        const char* name;
        std::string page, page_text, from, to, moved_page, expected;
    } cases[] = {
        {"code only", "/index.html", "<applet code=\"a.class\" width=1>", "/a.class",
         "/lib/a.class", "/index.html", "<applet code=\"lib/a.class\" width=1>"},
        {"folder of the codebase", "/index.html",
         "<APPLET CODEBASE=\"classes/\" CODE=\"Main.class\">", "/classes", "/java", "/index.html",
         "<APPLET CODEBASE=\"java/\" CODE=\"Main.class\">"},
        {"renamed bare class", "/index.html", "<applet codebase=classes code=Main>",
         "/classes/Main.class", "/classes/Start.class", "/index.html",
         "<applet codebase=classes code=Start>"},
        {"bare class into a folder", "/index.html", "<applet code='Main'>", "/Main.class",
         "/lib/Main.class", "/index.html", "<applet code='lib/Main.class'>"},
        {"from the site's root", "/index.html",
         "<applet codebase=\"/classes/\" code=\"Main.class\">", "/classes", "/java", "/index.html",
         "<applet codebase=\"/java/\" code=\"Main.class\">"},
        {"the page moves", "/docs/p.html", "<applet code=\"../a.class\"><a href=\"q.html\">",
         "/docs/p.html", "/p.html", "/p.html", "<applet code=\"a.class\"><a href=\"docs/q.html\">"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty site, as the move of the case before has already renamed
        // files or folders that this one may need.
        std::filesystem::remove_all(site.root);
        write({{c.page, c.page_text},
               {"/a.class", "a"},
               {"/Main.class", "m"},
               {"/classes/Main.class", "m"},
               {"/docs/q.html", "q"}});
        // Two cases move a class into /lib, which none of the files written above creates.
        std::filesystem::create_directories(temp_path("site/lib"));
        const COperationResult r = move_item(site, c.from, c.to, fix_links());
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(files_in().at(c.moved_page), c.expected);
    }
}

TEST_F(FileTransactions, AnExcludedPathCannotBeMovedOrDeleted)
{
    write(kSite);
    site.excluded_paths = {"/docs/b.html"};
    // Moving a folder is refused when an excluded file lies anywhere below it, here b.html, even
    // though the folder itself is not listed.
    EXPECT_EQ(move_item(site, "/docs", "/d2", fix_links()).status.get_code(),
              CError::kExcludedPath);
    EXPECT_EQ(delete_item(site, "/docs/b.html", {}).status.get_code(), CError::kExcludedPath);
    // An excluded neighbour does not hold back the other files of its folder, even though b.html
    // links to the page being moved.
    EXPECT_TRUE(move_item(site, "/docs/a.html", "/a.html", fix_links()).ok());
}

// A page with a BASE tag: its links are read from the base's place; a moved one keeps them.
TEST_F(FileTransactions, LinksBelowABaseTagResolveAgainstIt)
{
    write({{"/index.html", "<base href=\"/docs/\"><a href=\"a.html\">a</a>"},
           {"/docs/a.html", "x"},
           {"/docs/based.html", "<BASE HREF=\"/\"><a href=\"index.html\">i</a>"},
           {"/old/refresh.html", "<meta http-equiv=\"refresh\" content=\"5\">"}});
    std::filesystem::create_directories(temp_path("site/new"));
    ASSERT_TRUE(move_item(site, "/docs/a.html", "/new/a.html", fix_links()).ok());
    // The base makes "a.html" mean /docs/a.html, so the new link has to lead from /docs/ as well:
    // "../new/a.html". Counted from the page's own place it would be "new/a.html", which the base
    // would turn into /docs/new/a.html.
    EXPECT_EQ(files_in().at("/index.html"),
              "<base href=\"/docs/\"><a href=\"../new/a.html\">a</a>");
    ASSERT_TRUE(move_item(site, "/docs/based.html", "/new/based.html", fix_links()).ok());
    // With the base at the root the link does not depend on the page's folder, so moving the page
    // must leave it as it was.
    EXPECT_EQ(files_in().at("/new/based.html"), "<BASE HREF=\"/\"><a href=\"index.html\">i</a>");
    // A refresh without a URL is no link and not an error.
    ASSERT_TRUE(move_item(site, "/old/refresh.html", "/new/refresh.html", fix_links()).ok());
    EXPECT_EQ(files_in().at("/new/refresh.html"), "<meta http-equiv=\"refresh\" content=\"5\">");
}
} // namespace
} // namespace maintenance_test
