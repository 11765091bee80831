// tree_undo_stack_test.cpp: the file tree's undo stack: its ten entries, the questions that
// describe them, the opposite operations, and undo on a site in a temporary folder.
#include "document/tree_undo_stack.h"

#include "tests/maintenance/maintenance_support.h"

#include <gtest/gtest.h>

using maintenance_test::Files;

namespace
{
// The second path depends on the kind: the destination folder for Copy and Move, the new path for
// Rename, the parent folder for the two Created kinds, and empty for Delete. A leading space marks
// a folder, as in " /img", except that the Created rows give the parent as "/docs/".
CTreeUndoEntry entry(TreeUndoKind kind, std::vector<std::string> paths, std::string second,
                     bool fix_links = true)
{
    CTreeUndoEntry e;
    e.kind = kind;
    e.paths = std::move(paths);
    e.second_path = std::move(second);
    e.fix_links = fix_links;
    return e;
}

using Action = CUndoStep::Action;

// Eleven pushes into a stack of ten push out /page1.html, so taking from the top gives page11 down
// to page2.
TEST(TreeUndoStack, HoldsTheLastTenAndForgetsTheOldest)
{
    CTreeUndoStack stack;
    EXPECT_FALSE(stack.can_undo());
    for (int i = 1; i <= 11; ++i)
        stack.push(entry(TreeUndoKind::Delete, {"/page" + std::to_string(i) + ".html"}, ""));
    EXPECT_EQ(stack.size(), 10u);
    std::vector<std::string> order;
    // take_newest gives an empty value once the stack is empty, which ends the loop.
    while (auto e = stack.take_newest())
        order.push_back(e->paths.front());
    // Checked with ASSERT because front() and back() on an empty vector are undefined.
    ASSERT_EQ(order.size(), 10u);
    EXPECT_EQ(order.front(), "/page11.html");
    EXPECT_EQ(order.back(), "/page2.html") << "the first operation is forgotten";
    EXPECT_FALSE(stack.can_undo());
}

// Covers a user who answers no to the question: the entry was already taken off, and put_back must
// make it the newest again. The size of 2 shows that it was neither lost nor doubled.
TEST(TreeUndoStack, ADeclinedEntryGoesBackOnTop)
{
    CTreeUndoStack stack;
    stack.push(entry(TreeUndoKind::Delete, {"/a.html"}, ""));
    stack.push(entry(TreeUndoKind::Delete, {"/b.html"}, ""));
    auto taken = stack.take_newest();
    ASSERT_TRUE(taken);
    stack.put_back(*taken);
    ASSERT_NE(stack.newest(), nullptr);
    EXPECT_EQ(stack.newest()->paths.front(), "/b.html");
    EXPECT_EQ(stack.size(), 2u);
}

// In the text a folder loses its leading space and gains a closing slash, so " /img" reads
// "/img/", while the root " /" stays a single "/". Delete ends with a line break after its last
// path; the Created kinds have none and do not name their second path.
TEST(TreeUndoStack, QuestionsNameTheOperationAndItsPaths)
{
    const struct
    {
        CTreeUndoEntry entry;
        const char* question;
    } cases[] = {
        {entry(TreeUndoKind::Copy, {"/a.html", " /img"}, " /docs"),
         "Copy\n\n/a.html\n/img/\nto\n\n/docs/"},
        {entry(TreeUndoKind::Move, {"/a.html"}, " /"), "Move\n\n/a.html\nto\n\n/"},
        {entry(TreeUndoKind::Rename, {" /old"}, " /new"), "Rename\n\n/old/\nto\n\n/new/"},
        {entry(TreeUndoKind::Rename, {"/a.html"}, "/b.html"), "Rename\n\n/a.html\nto\n\n/b.html"},
        {entry(TreeUndoKind::Delete, {"/a.html", " /img"}, ""), "Delete\n\n/a.html\n/img/\n"},
        {entry(TreeUndoKind::CreatedFile, {"/docs/newfile.html"}, "/docs/"),
         "Create New File\n\n/docs/newfile.html"},
        {entry(TreeUndoKind::CreatedFolder, {" /docs/new folder"}, "/docs/"),
         "Create New Folder\n\n/docs/new folder/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(undo_question(c.entry),
                  std::string("Are you sure that you wish to undo the file operation:\n\n") +
                      c.question);
    EXPECT_EQ(undo_question_title(), "Confirm Undo");
}

// The steps use plain paths without the folder's leading space. For Copy and Move, the place to
// undo is the destination plus the last part of the source: "/x/a.html" copied to " /" gives
// "/a.html". The entry's fix_links reaches only the Move steps; Remove and Restore carry false
// even when the entry has true.
TEST(TreeUndoStack, EachKindHasItsOppositeOperation)
{
    const struct
    {
        CTreeUndoEntry entry;
        std::vector<CUndoStep> steps;
    } cases[] = {
        {entry(TreeUndoKind::Copy, {"/a.html", " /img"}, " /docs"),
         {{Action::Remove, "/docs/a.html", "", false}, {Action::Remove, "/docs/img", "", false}}},
        {entry(TreeUndoKind::Copy, {"/x/a.html"}, " /"), {{Action::Remove, "/a.html", "", false}}},
        {entry(TreeUndoKind::Move, {"/a.html", " /x/img"}, " /docs"),
         {{Action::Move, "/docs/a.html", "/a.html", true},
          {Action::Move, "/docs/img", "/x/img", true}}},
        {entry(TreeUndoKind::Move, {"/a.html"}, " /docs", false),
         {{Action::Move, "/docs/a.html", "/a.html", false}}},
        {entry(TreeUndoKind::Rename, {" /old"}, " /new"), {{Action::Move, "/new", "/old", true}}},
        {entry(TreeUndoKind::Delete, {"/a.html", " /img"}, ""),
         {{Action::Restore, "/a.html", "", false}, {Action::Restore, "/img", "", false}}},
        {entry(TreeUndoKind::CreatedFile, {"/d/newfile.html"}, "/d/"),
         {{Action::Remove, "/d/newfile.html", "", false}}},
        {entry(TreeUndoKind::CreatedFolder, {" /d/new folder"}, "/d/"),
         {{Action::Remove, "/d/new folder", "", false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(undo_steps(c.entry), c.steps) << undo_question(c.entry);
}

// Adds nothing to the shared fixture, which supplies site, write() and files_in(); deriving from
// it gives these tests a suite name of their own.
class TreeUndoOnDisk : public maintenance_test::CSiteFixture
{
};

// The four operations build on each other, so they can only be undone newest first: the delete
// acts on the name the rename made, and undoing that rename needs /c.html to be restored before.
TEST_F(TreeUndoOnDisk, UndoTakesEachOperationBackInTurn)
{
    // The first two pages link to each other, so moving one changes links in both, and undoing the
    // move has to put both back.
    write({{"/index.html", "<a href=\"docs/a.html\">a</a>"},
           {"/docs/a.html", "<a href=\"../index.html\">home</a>"},
           {"/b.html", "<p>b</p>"}});
    const Files original = files_in();
    CTreeUndoStack stack;
    CLinkOptions links;

    // Move /docs/a.html to /, rename /b.html to /c.html, delete /c.html, copy /index.html
    // into /docs: each as the tree would record it.
    ASSERT_TRUE(move_item(site, "/docs/a.html", "/a.html", links).ok());
    stack.push(entry(TreeUndoKind::Move, {"/docs/a.html"}, " /"));
    ASSERT_TRUE(rename_item(site, "/b.html", "c.html", links).ok());
    stack.push(entry(TreeUndoKind::Rename, {"/b.html"}, "/c.html"));
    ASSERT_TRUE(delete_item(site, "/c.html", links).ok());
    stack.push(entry(TreeUndoKind::Delete, {"/c.html"}, ""));
    ASSERT_TRUE(copy_item(site, "/index.html", "/docs/index.html", links).ok());
    stack.push(entry(TreeUndoKind::Copy, {"/index.html"}, " /docs"));
    // Makes sure the operations really changed the site; otherwise the final comparison with the
    // original would prove nothing.
    EXPECT_NE(files_in(), original);

    // Each step is told once it ran, so the owner can take it into the site's reading.
    std::vector<CUndoStep> told;
    const UndoStepObserver observe = [&told](const CUndoStep& step, const COperationResult& result)
    {
        EXPECT_TRUE(result.ok());
        told.push_back(step);
    };
    // The newest entry is the copy, so the only step the observer hears of is the removal of
    // /docs/index.html.
    CUndoOutcome copy = stack.undo_last(site, observe);
    ASSERT_TRUE(copy.ok) << copy.message;
    EXPECT_EQ(told,
              (std::vector<CUndoStep>{{CUndoStep::Action::Remove, "/docs/index.html", "", false}}));
    EXPECT_EQ(files_in().count("/docs/index.html"), 0u);
    EXPECT_EQ(files_in("data/Undo").count("/docs/index.html"), 0u)
        << "the copy leaves no undo copy";

    // The observer can be left out. This undo restores /c.html, the name the page had when it was
    // deleted, not its first name /b.html.
    CUndoOutcome del = stack.undo_last(site);
    ASSERT_TRUE(del.ok) << del.message;
    EXPECT_EQ(del.restored_files, std::vector<std::string>{"/c.html"});
    EXPECT_EQ(del.select_path, "/c.html");

    // Undoes the rename, taking /c.html back to /b.html.
    ASSERT_TRUE(stack.undo_last(site).ok);
    CUndoOutcome move = stack.undo_last(site);
    ASSERT_TRUE(move.ok) << move.message;
    EXPECT_EQ(files_in(), original) << "every byte is back, links included";
    EXPECT_FALSE(stack.can_undo());
}

// delete_item takes the plain path, while the entry needs the leading space to mark a folder. The
// outcome lists the files that came back, those of subfolders included, and not the folders
// themselves.
TEST_F(TreeUndoOnDisk, UndoOfADeletedFolderBringsItsFilesBack)
{
    write({{"/index.html", "<p>i</p>"}, {"/img/a.gif", "GIF"}, {"/img/sub/b.gif", "GIF2"}});
    const Files original = files_in();
    CTreeUndoStack stack;
    ASSERT_TRUE(delete_item(site, "/img", CLinkOptions{}).ok());
    stack.push(entry(TreeUndoKind::Delete, {" /img"}, ""));
    CUndoOutcome outcome = stack.undo_last(site);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(files_in(), original);
    EXPECT_EQ(outcome.restored_files, (std::vector<std::string>{"/img/a.gif", "/img/sub/b.gif"}));
}

// Both operations use the path /a.html. The delete puts "first" into the undo folder, and the copy
// then puts "second" in its place. If undoing the copy kept an undo copy of what it removes,
// "second" could replace "first" and the next undo would restore the wrong page.
TEST_F(TreeUndoOnDisk, UndoOfACopyKeepsTheUndoCopyOfAnEarlierDelete)
{
    write({{"/a.html", "first"}, {"/x/a.html", "second"}});
    CTreeUndoStack stack;
    ASSERT_TRUE(delete_item(site, "/a.html", CLinkOptions{}).ok());
    stack.push(entry(TreeUndoKind::Delete, {"/a.html"}, ""));
    ASSERT_TRUE(copy_item(site, "/x/a.html", "/a.html", CLinkOptions{}).ok());
    stack.push(entry(TreeUndoKind::Copy, {"/x/a.html"}, " /"));
    ASSERT_TRUE(stack.undo_last(site).ok);
    ASSERT_TRUE(stack.undo_last(site).ok);
    EXPECT_EQ(files_in()["/a.html"], "first") << "the deleted page, not the copy, comes back";
}

TEST_F(TreeUndoOnDisk, AnEntryOfAnEarlierReadingIsRefusedAndChangesNothing)
{
    write({{"/a.html", "a"}});
    CTreeUndoStack stack;
    ASSERT_TRUE(delete_item(site, "/a.html", CLinkOptions{}).ok());
    stack.push(entry(TreeUndoKind::Delete, {"/a.html"}, ""));
    const Files before = files_in();
    // Entries already on the stack now belong to an earlier reading of the site, so undo refuses
    // them by message and takes them off, without touching any file.
    stack.site_changed();
    CUndoOutcome outcome = stack.undo_last(site);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find("can no longer be undone"), std::string::npos);
    EXPECT_EQ(files_in(), before);
    EXPECT_FALSE(stack.can_undo()) << "the stale entry is dropped";

    // The same entry pushed again counts as one of the new reading. It can still be restored
    // because the refused undo left the deleted page's undo copy where it was.
    stack.push(entry(TreeUndoKind::Delete, {"/a.html"}, ""));
    EXPECT_TRUE(stack.undo_last(site).ok) << "entries of the new reading are undone";
}

TEST_F(TreeUndoOnDisk, ARestoreOverSomethingNewIsRefused)
{
    write({{"/a.html", "old"}});
    ASSERT_TRUE(delete_item(site, "/a.html", CLinkOptions{}).ok());
    write({{"/a.html", "new"}});
    // run_undo carries out one entry directly, without a stack. The path is taken again by then,
    // and the restore must fail rather than overwrite: "new" stays in the site and "old" stays in
    // the undo folder.
    CUndoOutcome outcome = run_undo(entry(TreeUndoKind::Delete, {"/a.html"}, ""), site);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.result.status.get_code(), CError::kInvalidDestination);
    EXPECT_EQ(files_in()["/a.html"], "new");
    EXPECT_EQ(files_in("data/Undo")["/a.html"], "old");
}

// An empty stack has to fail with a message of its own; the default site context has no folder set
// up for an undo to work on.
TEST(TreeUndoStack, NothingToUndoSaysSo)
{
    CTreeUndoStack stack;
    CSiteContext site;
    CUndoOutcome outcome = stack.undo_last(site);
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.message.empty());
}

// Undoing a copy means removing a file, and that is refused when the site has no undo folder, even
// though a successful undo of a copy leaves nothing there. The file must still be in place
// afterwards.
TEST_F(TreeUndoOnDisk, WithoutAnUndoFolderACopyIsNotRemoved)
{
    write({{"/a.html", "a"}, {"/docs/a.html", "copy"}});
    site.undo_folder.clear();
    const CUndoOutcome outcome = run_undo(entry(TreeUndoKind::Copy, {"/a.html"}, " /docs"), site);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(files_in().count("/docs/a.html"), 1u);
}
} // namespace
