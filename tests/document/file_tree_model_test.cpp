// file_tree_model_test.cpp: the file tree's items on a hand-built site: lazy folders, paths,
// search by path, refresh, the tree's own selection and the command tests, the label-edit
// rules and the drop refusals.
#include "document/file_tree_model.h"

#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace report_test;

namespace
{
// Each test gets a new site and a model that is connected but not yet filled, so a test calls fill
// itself before it looks at items. Pages can also be added after that, to see what a refresh picks
// up.
class FileTree : public CReportSiteTest
{
protected:
    // The pages are chosen for their edge cases: /docs mixes found, broken and unchecked pages
    // with a subfolder, /empty holds nothing but a broken page, and /Zeta starts with a capital to
    // test the sort order. The extra address in the source gives the tree its second root.
    void SetUp() override
    {
        CReportSiteTest::SetUp();
        page("/index.html");
        page("/about.html");
        page("/docs/guide.html");
        page("/docs/deep/inner.html");
        page("/docs/broken.html", kLinkBroken);
        page("/docs/unchecked.html", kLinkUnchecked);
        page("/empty/gone.html", kLinkBroken);
        page("/Zeta/z.html");
        source = std::make_unique<CSiteTreeSource>(
            site.manager(), std::vector<std::string>{"http://other.example/"});
        model.set_source(source.get());
        // Only Children changes are noted, with the folder's path at that moment, so the list
        // shows which folders were read and in what order. A test that sets its own callback
        // replaces this one.
        model.set_change_callback(
            [this](TreeChange change, TreeItemId id)
            {
                if (change == TreeChange::Children)
                    loaded.push_back(model.item_path(id));
            });
    }
    // The page is registered with its link status and given a file whatever that status is. Called
    // after fill, it changes the site but not the tree, which learns of it when it next reads the
    // folder.
    void page(const std::string& path, std::int32_t status = kLinkFound)
    {
        site.put(path, 1, status);
        site.file(path, 100);
    }
    std::vector<std::string> labels(TreeItemId id) const
    {
        std::vector<std::string> out;
        for (const TreeItemId child : model.children(id))
            out.push_back(model.item(child)->label);
        return out;
    }
    // This looks only at the direct children the folder has now and opens nothing. The label must
    // match exactly, including the blank that starts a folder's label, as in " docs".
    TreeItemId child(TreeItemId folder, const std::string& label) const
    {
        for (const TreeItemId id : model.children(folder))
            if (model.item(id)->label == label)
                return id;
        return kNoTreeItem;
    }

    // Members are destroyed in reverse order, so the model goes before the source it points to,
    // and the source before the site whose manager it was given.
    CBuiltSite site;
    std::unique_ptr<CSiteTreeSource> source;
    CFileTreeModel model;
    std::vector<std::string> loaded; // folders whose children were made, in order
};

TEST_F(FileTree, FillShowsTheSiteRootLoadedAndOneRootPerOtherServer)
{
    const TreeItemId first = model.fill();
    ASSERT_EQ(model.roots().size(), 2u);
    const CTreeItem* root = model.item(model.site_root());
    EXPECT_EQ(root->label, " C:/site");
    EXPECT_TRUE(root->bold);
    EXPECT_TRUE(root->is_loaded());
    // The blank before a folder's label sets it apart from a file's. " Zeta" comes after " empty"
    // because case is ignored; by character codes the capital would come first.
    EXPECT_EQ(labels(model.site_root()),
              (std::vector<std::string>{" docs", " empty", " Zeta", "about.html", "index.html"}))
        << "folders first, then files, alphabetically without case";
    // The item fill returns is the first file in the root, not the first child, which is the
    // folder " docs".
    EXPECT_EQ(model.item(first)->label, "about.html");
    const TreeItemId other = model.roots()[1];
    EXPECT_EQ(model.item(other)->label, " http://other.example");
    // "~" is the placeholder child of a folder that has not been read.
    EXPECT_EQ(labels(other), std::vector<std::string>{"~"}) << "not loaded until opened";
    EXPECT_EQ(loaded, std::vector<std::string>{""}) << "only the site's root was read";
}

TEST_F(FileTree, FoldersAreReadWhenFirstOpenedAndShowOnlyFoundFiles)
{
    model.fill();
    const TreeItemId docs = child(model.site_root(), " docs");
    EXPECT_EQ(labels(docs), std::vector<std::string>{"~"});
    EXPECT_FALSE(model.item(docs)->is_loaded());
    model.toggle_folder(docs);
    EXPECT_TRUE(model.item(docs)->expanded);
    EXPECT_EQ(model.item(docs)->image, tree_image::kFolderOpen);
    EXPECT_EQ(labels(docs), (std::vector<std::string>{" deep", "guide.html"}))
        << "broken and unchecked files are left out";
    // The folder's one page is broken and so is left out. The folder itself still shows, and when
    // opened it gets a "(no files)" placeholder instead of no children at all.
    const TreeItemId empty = child(model.site_root(), " empty");
    model.toggle_folder(empty);
    EXPECT_EQ(labels(empty), std::vector<std::string>{"(no files)"});
    EXPECT_TRUE(model.item(model.children(empty).front())->is_placeholder());
    EXPECT_EQ(loaded, (std::vector<std::string>{"", "/docs", "/empty"}));

    // The same call closes an open folder. Its children are dropped and "~" comes back, so ids
    // taken from inside it should not be kept across a close.
    model.toggle_folder(docs);
    EXPECT_FALSE(model.item(docs)->is_loaded());
    EXPECT_EQ(labels(docs), std::vector<std::string>{"~"}) << "closing drops the children";
}

// item_path gives the path within the site, and item_full_path puts the site's root before it. The
// site's root itself has the empty path, which is also the answer for no item.
TEST_F(FileTree, PathsOfItems)
{
    model.fill();
    const TreeItemId docs = child(model.site_root(), " docs");
    model.toggle_folder(docs);
    const TreeItemId deep = child(docs, " deep");
    model.toggle_folder(deep);
    const TreeItemId inner = child(deep, "inner.html");
    EXPECT_EQ(model.item_path(model.site_root()), "");
    EXPECT_EQ(model.item_path(docs), "/docs");
    // The second argument adds a slash to a folder's path only: the file two lines below is asked
    // with it too and gets none.
    EXPECT_EQ(model.item_path(docs, true), "/docs/");
    EXPECT_EQ(model.item_path(inner, true), "/docs/deep/inner.html");
    EXPECT_EQ(model.item_full_path(inner), "C:/site/docs/deep/inner.html");
    EXPECT_EQ(model.item_full_path(model.site_root()), "C:/site");
    EXPECT_EQ(model.item_path(model.roots()[1]), "http://other.example")
        << "another server's items have absolute addresses";
    EXPECT_EQ(model.item_path(kNoTreeItem), "");
}

TEST_F(FileTree, SelectPathLoadsFoldersOnTheWayAndFindItemDoesNot)
{
    model.fill();
    // /docs has not been read yet, so find_item cannot see the page. It searches what is loaded
    // and reads nothing, unlike select_path below.
    EXPECT_EQ(model.find_item("C:/site/docs/deep/inner.html"), kNoTreeItem);
    EXPECT_EQ(model.find_item("C:/site"), model.site_root());
    // The result tells what was reached: in these calls 2 for a file, 1 for a folder and 0 for a
    // path that is not there.
    EXPECT_EQ(model.select_path("C:/site/docs/deep/inner.html", true), 2);
    const TreeItemId found = model.find_item("C:/site/docs/deep/inner.html");
    ASSERT_NE(found, kNoTreeItem);
    EXPECT_EQ(model.anchor(), found);
    EXPECT_TRUE(model.item(found)->selected);
    // With true the new item replaces the old selection, which is why one item is selected
    // afterwards and not two.
    EXPECT_EQ(model.select_path("C:/site/docs", true), 1);
    EXPECT_EQ(model.selected_count(), 1u);
    EXPECT_EQ(model.select_path("C:/site/docs/nothing.html", true), 0);
    // "docsx" begins with "docs", so a plain prefix test would enter /docs and find guide.html
    // there.
    EXPECT_EQ(model.select_path("C:/site/docsx/guide.html", false), 0)
        << "a folder is entered only at a segment boundary";
}

TEST_F(FileTree, RefreshKeepsTheOpenFoldersAndTheSelection)
{
    model.fill();
    ASSERT_EQ(model.select_path("C:/site/docs/deep/inner.html", true), 2);
    // With false the page joins the selection, so two items in different folders are selected when
    // the refresh starts.
    model.select_path("C:/site/docs/guide.html", false);
    page("/docs/deep/new.html");
    EXPECT_TRUE(model.refresh());
    // Items are looked up by path again after the refresh, not by ids kept from before it.
    const TreeItemId deep = model.find_item("C:/site/docs/deep");
    ASSERT_NE(deep, kNoTreeItem);
    EXPECT_EQ(labels(deep), (std::vector<std::string>{"inner.html", "new.html"}));
    EXPECT_EQ(model.selected_count(), 2u);
    EXPECT_TRUE(model.item(model.find_item("C:/site/docs/guide.html"))->selected);
    EXPECT_EQ(model.find_item("C:/site/Zeta/z.html"), kNoTreeItem) << "closed folders stay closed";

    model.deselect_all();
    // The result tells whether anything is still selected, not whether the refresh succeeded.
    EXPECT_FALSE(model.refresh()) << "nothing selected: the caller selects the current page";
}

// begin_refresh does the first step at once, and refresh_some does the rest, returning true while
// folders still wait. The test follows one refresh through both and then starts a second one, to
// change the selection in the middle of it.
TEST_F(FileTree, RefreshInStepsChangesOnlyWhatChangedAndReadsTheSelectionsFoldersFirst)
{
    model.fill();
    ASSERT_EQ(model.select_path("C:/site/docs/guide.html", true), 2);
    // /docs/deep is open but holds nothing selected, so it is a folder that has to wait for a
    // later step.
    model.toggle_folder(model.find_item("C:/site/docs/deep"));
    // These ids are kept to prove below that the refresh merges into the existing items. New items
    // with the same paths would fail the comparison.
    const TreeItemId docs = model.find_item("C:/site/docs");
    const TreeItemId guide = model.find_item("C:/site/docs/guide.html");
    const TreeItemId inner = model.find_item("C:/site/docs/deep/inner.html");
    std::vector<std::pair<TreeChange, std::string>> changes;
    // This takes the place of the fixture's callback, so from here on the changes are noted here
    // and the list of loaded folders stays as it is.
    model.set_change_callback([&](TreeChange change, TreeItemId id)
                              { changes.emplace_back(change, model.item_path(id)); });
    // A file operation: a page added to the selection's folder and one below, a page gone.
    page("/docs/added.html");
    page("/docs/deep/new.html");
    {
        // The graph's lock is held while the status changes, and the block ends it before the
        // refresh begins to read the site.
        const auto lock = site.manager().graph().lock();
        site.graph_node("/about.html")->element.set_link_status(kLinkBroken);
    }

    EXPECT_TRUE(model.begin_refresh()) << "the selection stays";
    EXPECT_TRUE(model.is_refreshing());
    EXPECT_EQ(labels(docs), (std::vector<std::string>{" deep", "added.html", "guide.html"}))
        << "the selection's folders are read in the first step";
    EXPECT_EQ(labels(model.find_item("C:/site/docs/deep")),
              (std::vector<std::string>{"inner.html"}))
        << "the others in later steps";
    // A budget of zero still lets each call do some work. The limit of 20 turns a refresh that
    // never ends into a failure instead of a hang.
    int steps = 0;
    while (model.refresh_some(std::chrono::microseconds(0)))
        ASSERT_LT(++steps, 20);
    EXPECT_FALSE(model.is_refreshing());
    EXPECT_EQ(labels(model.find_item("C:/site/docs/deep")),
              (std::vector<std::string>{"inner.html", "new.html"}));
    // The page became broken after the tree had read it, so the merge has to take it out as well
    // as add the new ones.
    EXPECT_EQ(child(model.site_root(), "about.html"), kNoTreeItem);
    // What stayed is the same item, open and selected as before; only the folders whose
    // children changed are told, and nothing is built again.
    EXPECT_EQ(model.find_item("C:/site/docs"), docs);
    EXPECT_EQ(model.find_item("C:/site/docs/guide.html"), guide);
    EXPECT_EQ(model.find_item("C:/site/docs/deep/inner.html"), inner);
    EXPECT_TRUE(model.item(guide)->selected);
    EXPECT_EQ(model.anchor(), guide);
    EXPECT_TRUE(model.item(docs)->expanded);
    // Notices about single items are left out, so what remains is one Merged entry for each folder
    // whose children changed, parents before children. The root is among them because about.html
    // left it; closed folders such as /Zeta do not appear.
    std::vector<std::pair<TreeChange, std::string>> merged;
    for (const auto& change : changes)
        if (change.first != TreeChange::Item)
            merged.push_back(change);
    EXPECT_EQ(merged, (std::vector<std::pair<TreeChange, std::string>>{
                          {TreeChange::Merged, ""},
                          {TreeChange::Merged, "/docs"},
                          {TreeChange::Merged, "/docs/deep"}}));

    // A path chosen while folders still wait is looked up in their new children; the selected
    // page that went leaves the selection.
    page("/docs/deep/later.html");
    // The selection is put on guide.html so that the next begin_refresh reads /docs and leaves
    // /docs/deep waiting, though later.html is already on the site. Choosing later.html must then
    // read that folder first, or it would answer 0.
    ASSERT_EQ(model.select_path("C:/site/docs/guide.html", true), 2);
    model.begin_refresh();
    EXPECT_EQ(model.select_path("C:/site/docs/deep/later.html", true), 2);
    {
        const auto lock = site.manager().graph().lock();
        site.graph_node("/docs/deep/later.html")->element.set_link_status(kLinkBroken);
    }
    // refresh reads the folders again, finds the selected page broken and drops its item. That
    // empties the selection, hence the false.
    EXPECT_FALSE(model.refresh()) << "nothing selected: the caller selects the current page";
    EXPECT_EQ(model.find_item("C:/site/docs/deep/later.html"), kNoTreeItem);
}

TEST_F(FileTree, ExpandAllLoadsEveryFolderAndCollapseAllNone)
{
    model.fill();
    model.expand_all(true);
    EXPECT_NE(model.find_item("C:/site/docs/deep/inner.html"), kNoTreeItem);
    EXPECT_NE(model.find_item("C:/site/Zeta/z.html"), kNoTreeItem);
    // Collapsing drops the children of the folders, so the page can no longer be found.
    model.expand_all(false);
    EXPECT_EQ(model.find_item("C:/site/docs/guide.html"), kNoTreeItem);

    // In steps, as the window runs it: a spent budget still opens one folder a step, and the
    // last step leaves every folder open.
    std::deque<TreeItemId> queue(model.roots().begin(), model.roots().end());
    int steps = 0;
    while (model.expand_some(queue, std::chrono::microseconds(0)))
        ASSERT_LT(++steps, 100);
    // More than one step proves that the spent budget really cut the work into pieces; otherwise
    // one call could have opened everything unnoticed.
    EXPECT_GT(steps, 1);
    for (const char* path : {"C:/site/docs/deep/inner.html", "C:/site/Zeta/z.html"})
    {
        const TreeItemId id = model.find_item(path);
        ASSERT_NE(id, kNoTreeItem) << path;
        EXPECT_TRUE(model.item(model.parent(id))->expanded) << path;
    }
}

// select_path opens /docs on its way to the page, so the first toggle closes the folder and the
// selected item goes with the children. The selection moves to the folder, and opening it again
// with the second toggle does not bring the page back into it.
TEST_F(FileTree, ClosingTheFolderOfTheOnlySelectedItemSelectsTheFolder)
{
    model.fill();
    model.select_path("C:/site/docs/guide.html", true);
    const TreeItemId docs = model.find_item("C:/site/docs");
    model.toggle_folder(docs);
    model.toggle_folder(docs);
    EXPECT_EQ(model.selected_count(), 1u);
    EXPECT_EQ(model.anchor(), docs);
}

// The rule under test is that all selected items have the same parent when they are chosen by
// mouse or keys. guide.html inside /docs is the item from another folder that each gesture is
// tried with.
TEST_F(FileTree, SelectionStaysAmongSiblings)
{
    model.fill();
    const TreeItemId root = model.site_root();
    const TreeItemId docs = child(root, " docs"), empty = child(root, " empty"),
                     zeta = child(root, " Zeta"), about = child(root, "about.html"),
                     index = child(root, "index.html");
    model.toggle_folder(docs);
    const TreeItemId guide = child(docs, "guide.html");
    // The items come back in the tree's order, not in the order they were selected, so the
    // expected lists below follow the tree.
    const auto selected = [&]
    {
        std::vector<TreeItemId> out;
        for (const TreeItemId id : model.selected_siblings())
            out.push_back(id);
        return out;
    };

    // Shift+click: the range between the anchor and the clicked sibling.
    model.select_item(empty);
    // The clicked item comes first and the anchor second. The range takes in both ends, and the
    // clicked item becomes the new anchor.
    EXPECT_TRUE(model.select_range(about, empty));
    EXPECT_EQ(selected(), (std::vector<TreeItemId>{empty, zeta, about}));
    EXPECT_EQ(model.anchor(), about);
    // Shift+click in another folder: nothing, and no failure.
    model.deselect_all();
    // deselect_all keeps what it cleared: the three items of the range can still be read as the
    // previous selection.
    EXPECT_EQ(model.previous_selection().size(), 3u);
    EXPECT_FALSE(model.select_range(guide, about));
    EXPECT_EQ(model.selected_count(), 0u);

    // Ctrl+click: siblings join; a selected one leaves only on release; elsewhere restarts.
    model.select_item(about);
    // The result is the item to deselect when the button is released. Here index.html simply
    // joins, so there is none.
    EXPECT_EQ(model.ctrl_click(index), kNoTreeItem);
    EXPECT_EQ(model.selected_count(), 2u);
    EXPECT_EQ(model.ctrl_click(about), about) << "deselected when the button is released";
    EXPECT_EQ(model.selected_count(), 2u);
    // guide.html has another parent, so the two selected files are dropped and it starts a
    // selection alone, with its own folder as the anchor's parent.
    EXPECT_EQ(model.ctrl_click(guide), kNoTreeItem);
    EXPECT_EQ(selected(), std::vector<TreeItemId>{guide});
    EXPECT_EQ(model.anchor_parent(), docs);

    // Shift+Down grows the range, Shift+Up over a selected item shrinks it.
    model.deselect_all();
    model.select_item(zeta);
    model.shift_move_to(about);
    EXPECT_EQ(selected(), (std::vector<TreeItemId>{zeta, about}));
    // Moving back onto an item that is already selected takes out the one just left: from zeta and
    // about, about goes.
    model.shift_move_to(zeta);
    EXPECT_EQ(selected(), std::vector<TreeItemId>{zeta});
}

// The answers depend on two things: which items are selected and the state the caller passes in
// the context. The table varies the selection under a default context, and the part after it
// varies the context with one file selected.
TEST_F(FileTree, CommandTestsFollowTheSelection)
{
    model.fill();
    const TreeItemId root = model.site_root();
    const TreeItemId about = child(root, "about.html"), index = child(root, "index.html"),
                     docs = child(root, " docs"), empty = child(root, " empty");
    // The folder is opened so that its "(no files)" item exists and can be selected like a real
    // one.
    model.toggle_folder(empty);
    const TreeItemId no_files = model.children(empty).front();
    CTreeCommandContext ok;
    CTreeCommandContext busy;
    busy.busy = true;
    CTreeCommandContext remote;
    remote.local_site = false;

    // Editing needs exactly one file, and renaming exactly one item that is not the site's root.
    // Deleting also takes several items, but not the root. The placeholder can be selected and yet
    // allows nothing, just like an empty selection.
    const struct
    {
        const char* what;
        std::vector<TreeItemId> selection;
        bool single_file, edit_file, can_delete, can_rename, can_mark, defect;
    } cases[] = {
        {"one file", {about}, true, true, true, true, true, true},
        {"two files", {about, index}, false, false, true, false, true, true},
        {"a folder", {docs}, false, false, true, true, true, false},
        {"the site's root", {root}, false, false, false, false, true, false},
        {"the placeholder", {no_files}, false, false, false, false, false, false},
        {"nothing", {}, false, false, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        model.deselect_all();
        for (const TreeItemId id : c.selection)
            model.select_item(id);
        EXPECT_EQ(model.is_single_file_selected(), c.single_file) << c.what;
        EXPECT_EQ(model.can_edit_file(), c.edit_file) << c.what;
        EXPECT_EQ(model.can_delete(ok), c.can_delete) << c.what;
        EXPECT_EQ(model.can_rename(ok), c.can_rename) << c.what;
        EXPECT_EQ(model.can_mark_for_deployment(), c.can_mark) << c.what;
        EXPECT_EQ(model.can_send_defect(), c.defect) << c.what;
        // A busy site refuses deletion and a site that is not local refuses renaming for every
        // row, whatever the table says.
        EXPECT_FALSE(model.can_delete(busy)) << c.what;
        EXPECT_FALSE(model.can_rename(remote)) << c.what;
    }

    model.deselect_all();
    model.select_item(about);
    // The flags set on this context add up, so the order of the lines matters. The starting page,
    // for instance, is still missing when can_paste succeeds below, which shows that pasting does
    // not depend on it.
    CTreeCommandContext c;
    EXPECT_FALSE(model.can_show_source(c));
    c.selected_page_is_text = true;
    EXPECT_TRUE(model.can_show_source(c));
    EXPECT_TRUE(model.can_create_item(c));
    c.editing_label = true;
    EXPECT_FALSE(model.can_create_item(c));
    c.editing_label = false;
    c.has_starting_page = false;
    EXPECT_FALSE(model.can_create_item(c));
    EXPECT_FALSE(model.can_paste(ok)) << "the clipboard is empty";
    c.clipboard_empty = false;
    EXPECT_TRUE(model.can_paste(c));
    c.source_view_without_text = true;
    EXPECT_FALSE(model.can_paste(c));
    EXPECT_TRUE(model.can_recheck(ok));
    // Only the page's flag in the context decides here: the selection is the same one for which
    // re-checking was allowed just before.
    c.selected_page_disallowed = true;
    EXPECT_FALSE(model.can_recheck(c));
    EXPECT_EQ(model.recheck_label(ok), "Re-Check &Link");
    c.selected_page_unchecked = true;
    EXPECT_EQ(model.recheck_label(c), "Check &Link");
    // select_item adds to the selection, so two files are selected now and the label turns to the
    // plural. The context still says that the page is disallowed, but with several items that no
    // longer refuses the command.
    model.select_item(index);
    EXPECT_EQ(model.recheck_label(ok), "Re-Check &Links");
    EXPECT_TRUE(model.can_recheck(c)) << "several: only the anchor counts";
}

TEST_F(FileTree, SelectedPathsAndTheFilesBelowSelectedFolders)
{
    model.fill();
    const TreeItemId root = model.site_root();
    model.select_item(child(root, " docs"));
    model.select_item(child(root, "index.html"));
    // With false only files are listed and the selected folder is skipped; with true it is listed
    // by its own path, without its contents.
    EXPECT_EQ(model.get_selected_paths(false), std::vector<std::string>{"/index.html"});
    EXPECT_EQ(model.get_selected_paths(true), (std::vector<std::string>{"/docs", "/index.html"}));
    // Full paths mark a folder with a leading blank, as its label does, so the receiver can tell
    // it from a file without asking the tree.
    EXPECT_EQ(model.gather_selected_full_paths(),
              (std::vector<std::string>{" C:/site/docs", "C:/site/index.html"}));
    // The folder is replaced by the files below it at any depth, its own files before those of its
    // subfolders. The broken and unchecked pages of /docs are left out here too.
    EXPECT_EQ(
        model.collect_selected_files(),
        (std::vector<std::string>{"/docs/guide.html", "/docs/deep/inner.html", "/index.html"}));
    EXPECT_FALSE(model.item(child(root, " docs"))->is_loaded())
        << "a folder read only to collect its files stays unloaded";
}

TEST_F(FileTree, DropsThatAreRefused)
{
    model.fill();
    const TreeItemId root = model.site_root();
    const TreeItemId docs = child(root, " docs"), zeta = child(root, " Zeta"),
                     about = child(root, "about.html"), index = child(root, "index.html");
    model.toggle_folder(docs);
    const TreeItemId deep = child(docs, " deep"), guide = child(docs, "guide.html");
    // The refusals look at the selection as well as at the two items given. With docs selected,
    // dropping about.html on docs is refused although their relation is 0, while the same file may
    // go to zeta.
    model.select_item(docs);
    // The relation is 1 when the target is the dragged item's own folder, 2 when it lies inside
    // the dragged folder and 3 for two files side by side. In each of these the drop is refused. A
    // sibling folder gives 0, because a drop there really moves the file.
    const struct
    {
        const char* what;
        TreeItemId drop, dragged;
        int relation;
        bool refused;
    } cases[] = {
        {"a folder onto another folder", zeta, docs, 0, false},
        {"a file onto a folder", docs, about, 0, true}, // docs is selected
        {"a file onto another folder", zeta, about, 0, false},
        {"a folder onto itself", docs, docs, 0, true},
        {"a folder onto its own child", deep, docs, 2, true},
        {"a file onto its own folder", docs, guide, 1, true},
        {"a file onto a sibling file", index, about, 3, true},
        {"a file onto a sibling folder", zeta, about, 0, false},
        {"nowhere", kNoTreeItem, about, 0, true},
        {"the placeholder of a closed folder: into that folder", model.children(zeta).front(),
         about, 0, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(model.item_relation(c.drop, c.dragged), c.relation) << c.what;
        EXPECT_EQ(model.refuses_internal_drop(c.drop, c.dragged), c.refused) << c.what;
    }
    // A file stands for the folder it lies in, and a folder stands for itself.
    EXPECT_EQ(model.destination_folder(guide), docs);
    EXPECT_EQ(model.destination_folder(zeta), zeta);
}

// The fixture has already connected a source, so this also covers taking it away. fill and
// select_path must cope with the null source and answer with no item and 0.
TEST_F(FileTree, WithoutASiteTheTreeIsEmpty)
{
    model.set_source(nullptr);
    EXPECT_EQ(model.fill(), kNoTreeItem);
    EXPECT_FALSE(model.has_items());
    EXPECT_EQ(model.select_path("C:/site/index.html", true), 0);
}

// check_rename works on strings alone, so no tree or site is needed. It decides between renaming,
// leaving the item alone, asking about a changed extension and refusing, and it gives the new full
// path or a message for the user.
TEST(TreeRename, TheEditedLabelIsChecked)
{
    using Outcome = CRenameCheck::Outcome;
    // The table keeps a pointer into this string, so it has to live as long as the table does.
    const std::string too_long(260, 'x');
    // Outer blanks of the edited name are dropped. Without regard to case the whole path is put in
    // lower case, so "Guides" gives "c:/site/guides" and "A.HTML" counts as no change. A folder's
    // new path gets a leading blank. A changed extension asks first, but only for an existing
    // file: a new file and a folder such as "pics.old" go straight to Rename.
    const struct
    {
        const char* old_path;
        const char* edited;
        bool folder, case_sensitive, new_file;
        Outcome outcome;
        const char* new_path;
    } cases[] = {
        {"C:/site/a.html", " b.html ", false, true, false, Outcome::Rename, "C:/site/b.html"},
        {"C:/site/docs", "Guides", true, false, false, Outcome::Rename, " c:/site/guides"},
        {"C:/site/a.html", "A.HTML", false, false, false, Outcome::Unchanged, "c:/site/a.html"},
        {"C:/site/a.html", "A.HTML", false, true, false, Outcome::Rename, "C:/site/A.HTML"},
        {"C:/site/a.html", "a.htm", false, true, false, Outcome::AskExtension, "C:/site/a.htm"},
        {"C:/site/newfile.html", "page.php", false, true, true, Outcome::Rename,
         "C:/site/page.php"},
        {"C:/site/img", "pics.old", true, true, false, Outcome::Rename, " C:/site/pics.old"},
        {"C:/site/a.html", "   ", false, true, false, Outcome::Refused, ""},
        {"C:/site/a.html", "a/b.html", false, true, false, Outcome::Refused, ""},
        {"C:/site/a.html", "..", false, true, false, Outcome::Refused, ""},
        {"C:/site/a.html", "a|b.html", false, true, false, Outcome::Refused, ""},
        {"C:/site/a.html", too_long.c_str(), false, true, false, Outcome::Refused, ""},
    };
    for (const auto& c : cases)
    {
        const CRenameCheck check =
            check_rename(c.old_path, c.edited, c.folder, c.case_sensitive, c.new_file);
        EXPECT_EQ(check.outcome, c.outcome) << c.edited;
        // A refusal is checked by its message, so the empty path in those rows is not compared.
        // The other outcomes, even Unchanged and AskExtension, must fill in the new path.
        if (c.outcome != Outcome::Refused)
            EXPECT_EQ(check.new_path, c.new_path) << c.edited;
        else
            EXPECT_FALSE(check.message.empty()) << c.edited;
    }
    EXPECT_EQ(check_rename("C:/a.html", "a*b", false, true, false).message,
              "The filename or directory name that you have entered contains an invalid "
              "character.  File or directory names cannot contain the characters '\\' '/' ':' "
              "'*' '?' '\"' '<' '>' '|'.");
}

TEST(TreeRename, NewItemsTakeTheFirstFreeOfFortyNineNames)
{
    // Number 1 stands for the plain name. From 2 on the number follows the name, and for files it
    // goes before the extension.
    EXPECT_EQ(new_folder_name(1), "new folder");
    EXPECT_EQ(new_folder_name(2), "new folder2");
    EXPECT_EQ(new_file_name(1), "newfile.html");
    EXPECT_EQ(new_file_name(2), "newfile2.html");
    const std::set<std::string> taken = {"new folder", "new folder2", "newfile.html"};
    const auto is_taken = [&](const std::string& name) { return taken.count(name) != 0; };
    // The numbers are tried upwards from 1. Two folder names are taken, so the third is free,
    // while for files the second already is. When no name is free, the empty string tells the
    // caller to give up.
    EXPECT_EQ(first_free_name(true, is_taken), "new folder3");
    EXPECT_EQ(first_free_name(false, is_taken), "newfile2.html");
    EXPECT_EQ(first_free_name(true, [](const std::string&) { return true; }), "") << "all 49 taken";
}
} // namespace

namespace
{
// A click is split in two: press changes what must show at once, and release finishes what press
// left open and returns the page to show, or no item. The rows check the selection after each
// half, because some clicks may change it only on release.
TEST_F(FileTree, PressAndReleaseCompleteAClick)
{
    model.fill();
    const TreeItemId root = model.site_root();
    const TreeItemId about = child(root, "about.html"), index = child(root, "index.html"),
                     docs = child(root, " docs"), empty = child(root, " empty"),
                     zeta = child(root, " Zeta");
    using Ids = std::vector<TreeItemId>;
    // keys: "ctrl", "shift", "soon" (within the double-click time); current: the page shown.
    // clang-format off
    const struct
    {
        const char* what; Ids before; TreeItemId pressed; std::string keys; const char* current;
        // after_press and after_release differ in two rows. A plain press on one of several
        // selected items keeps them all until release, then leaves that one. Ctrl on a selected
        // sibling also keeps both, then takes out the pressed one. The page is returned only after
        // a plain click on a file that is not the current page.
        bool edit_timer; Ids after_press, after_release; TreeItemId page;
    } cases[] = {
        {"a plain press on another file", {index}, about, "", "/index.html",
         false, {about}, {about}, about},
        {"a plain press on the current page", {index}, about, "", "/about.html",
         false, {about}, {about}, kNoTreeItem},
        {"a second click later on the only selection", {about}, about, "", "/about.html",
         true, {about}, {about}, kNoTreeItem},
        {"a second click soon after", {about}, about, "soon", "/index.html",
         false, {about}, {about}, about},
        {"a press on one of several selected", {about, index}, about, "", "/index.html",
         false, {about, index}, {about}, about},
        {"Ctrl on a selected sibling", {about, index}, about, "ctrl", "/index.html",
         false, {about, index}, {index}, kNoTreeItem},
        {"Ctrl on an unselected sibling", {index}, about, "ctrl", "/index.html",
         false, {about, index}, {about, index}, kNoTreeItem},
        {"Shift from the anchor", {docs}, about, "shift", "/index.html",
         false, {docs, empty, zeta, about}, {docs, empty, zeta, about}, kNoTreeItem},
        {"a later click on the site's root", {root}, root, "", "/index.html",
         false, {root}, {root}, kNoTreeItem},
    };
    // clang-format on
    const auto selection = [&]
    {
        Ids ids = model.selected_siblings();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto sorted = [](Ids ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    for (const auto& c : cases)
    {
        // One model serves all the rows, so the selection of the row before is cleared first.
        model.deselect_all();
        for (const TreeItemId id : c.before)
            model.select_item(id);
        const CFileTreeModel::CPress press =
            model.press(c.pressed, c.keys == "ctrl", c.keys == "shift", true, c.keys != "soon",
                        true, c.current);
        EXPECT_EQ(press.start_edit_timer, c.edit_timer) << c.what;
        // A press arms a drag for any item in the table except the site's root, even when Ctrl or
        // Shift is held.
        EXPECT_EQ(press.drag_armed, c.pressed != root) << c.what;
        EXPECT_EQ(selection(), sorted(c.after_press)) << c.what << " (pressed)";
        // release must follow its press, since it completes the pending part of that click. It
        // gets the current page again to decide whether there is a new one to show.
        EXPECT_EQ(model.release(c.current), c.page) << c.what;
        EXPECT_EQ(selection(), sorted(c.after_release)) << c.what << " (released)";
    }
}

// The selected file lies in the root and the pressed one in /docs, so they cannot be selected
// together. The press itself names the page to show, whereas a Ctrl click on a sibling shows none.
TEST_F(FileTree, CtrlOnAFileOfAnotherFolderStartsANewSelectionAndShowsIt)
{
    model.fill();
    const TreeItemId root = model.site_root();
    model.select_item(child(root, "about.html"));
    const TreeItemId docs = child(root, " docs");
    model.toggle_folder(docs);
    const TreeItemId guide = child(docs, "guide.html");
    const CFileTreeModel::CPress press = model.press(guide, true, false, true, true, true, "");
    EXPECT_EQ(press.show_page, guide);
    EXPECT_EQ(model.selected_siblings(), std::vector<TreeItemId>{guide});
}
} // namespace
