// The Quorset entry store: its page files and "version.txt", loading, saving and renaming, and
// the link graph's use of them.
#include "engine/graph/active_page_store.h"

#include "engine/graph/link_graph.h"
#include "engine/storage/site_folders.h"
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Points a store at a Qrset folder inside a temporary one. The helpers read and write that folder
// directly, so the tests check the bytes on disk and not just what the store reports about itself.
class ActivePageStore : public ::testing::Test
{
protected:
    void SetUp() override { store.set_folder(folder); }

    // The model path of a file of the Quorset folder, and its native one.
    std::string model(const std::string& name) const { return folder + name; }
    std::string native(const std::string& name) const { return tmp.native("Qrset/" + name); }
    std::string contents(const std::string& name) const { return tmp.contents("Qrset/" + name); }
    // Creates the folder when needed, which does no harm if it exists, and writes the bytes
    // exactly as given, so a test decides on the line endings itself.
    void write(const std::string& name, const std::string& bytes) const
    {
        std::filesystem::create_directories(tmp.native("Qrset"));
        tmp.write("Qrset/" + name, bytes);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(native(name)); }
    // The names in the folder, sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.native("Qrset")))
            names.push_back(entry.path().filename().string());
        // The order in which a directory is iterated is unspecified, so the names are sorted
        // before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The numbered file name of a key in the folder.
    static std::string numbered(const std::string& key, int n)
    {
        // The name is built from the page's site folder name and a number. Pages with the same
        // folder name therefore share one family of files, told apart only by n, which starts at
        // 0.
        return numbered_file_path(site_folder_name(key), static_cast<std::uint64_t>(n));
    }
    static CActivePageNode set_of(std::vector<std::string> entries, int flag = 0)
    {
        CActivePageNode set;
        set.ignore_flag = flag;
        set.entries = std::move(entries);
        return set;
    }

    // The order of these members matters: folder is initialized from tmp, and members are
    // constructed in the order of their declaration.
    TempFolder tmp;
    // Ends with a separator because file names are appended to it directly.
    const std::string folder = tmp.model("Qrset") + "\\";
    CActivePageStore store;
};
} // namespace

TEST_F(ActivePageStore, SavedEntriesAndCounterLoadIntoAnotherStore)
{
    const std::string page = "/forms/order.html";
    // store() changes memory only; the page reaches the disk with save_entry below.
    store.store(page, set_of({"/cgi/order.cgi?item=1", "/cgi/order.cgi?item=2"}));
    store.count_change();
    store.count_change();
    CError err;
    // A null set means the one the store holds for the page. The result is 1 when the page has a
    // file afterwards. Saving writes the counter as it stands: two changes were counted, so
    // version.txt holds 2.
    EXPECT_EQ(store.save_entry(page, nullptr, err), 1);
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(contents("version.txt"), "2\r\n");
    // The layout of a page file: the page's address, the flag, then one entry per line, each line
    // ended by CR LF.
    EXPECT_EQ(contents(numbered(page, 0)),
              "/forms/order.html\r\n0\r\n/cgi/order.cgi?item=1\r\n/cgi/order.cgi?item=2\r\n");
    // Files are replaced whole: nothing but the two files is left in the folder.
    EXPECT_EQ(listing(), (std::vector<std::string>{numbered(page, 0), "version.txt"}));

    CActivePageStore loaded;
    loaded.set_folder(folder);
    loaded.store("/only/in/memory.html", set_of({"/x?y"}));
    // Loading adds to what is in memory instead of clearing it first, and takes over the folder's
    // counter.
    loaded.load_all();
    ASSERT_NE(loaded.find(page), nullptr);
    EXPECT_EQ(loaded.find(page)->entries, store.find(page)->entries);
    EXPECT_NE(loaded.find("/only/in/memory.html"), nullptr) << "sets without a file stay";
    EXPECT_EQ(loaded.change_counter(), 2);
    EXPECT_TRUE(loaded.is_up_to_date());
    // is_up_to_date compares the counter in memory with the one in version.txt, so a single
    // change, 3 against 2, is enough to make it false.
    loaded.count_change();
    EXPECT_FALSE(loaded.is_up_to_date());
}

// The two pages take the numbers 0 and 1 in the order they are saved. The address on the first
// line tells whose file it is, as the name alone cannot.
TEST_F(ActivePageStore, PagesOfOneStemShareAFamilyThatClosesUp)
{
    // Same length, same byte sum: the same site folder name.
    const std::string first = "/ab.html";
    const std::string second = "/ba.html";
    ASSERT_EQ(site_folder_name(first), site_folder_name(second));
    CError err;
    store.store(first, set_of({"/a?1"}));
    store.save_entry(first, nullptr, err);
    store.store(second, set_of({"/b?2"}));
    store.save_entry(second, nullptr, err);
    EXPECT_EQ(contents(numbered(first, 0)).substr(0, first.size()), first);
    EXPECT_EQ(contents(numbered(first, 1)).substr(0, second.size()), second);

    // The first page loses its last entry: its file goes and the second moves down.
    store.remove(first);
    // Saving a page that has no set any more deletes its file, number 0, and renumbers the rest:
    // /ba.html moves from 1 to 0, leaving no gap in the family.
    EXPECT_EQ(store.save_entry(first, nullptr, err), 0);
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(contents(numbered(first, 0)), "/ba.html\r\n0\r\n/b?2\r\n");
    EXPECT_FALSE(exists(numbered(first, 1)));
}

TEST_F(ActivePageStore, AFileExistsWhileTheSetHasAnEntryOrTheFlag)
{
    const std::string page = "/p.html";
    CError err;
    // The flag alone keeps a file of two lines.
    const CActivePageNode flagged = set_of({}, 1);
    // The set is passed in directly and the store itself holds none for this page, so the file is
    // written from the argument.
    EXPECT_EQ(store.save_entry(page, &flagged, err), 1);
    EXPECT_EQ(contents(numbered(page, 0)), "/p.html\r\n1\r\n");
    // Neither: no file, also when the empty set is given.
    const CActivePageNode empty = set_of({}, 0);
    // Here 0 means that the page has no file, not that saving failed. Only err tells the two
    // apart.
    EXPECT_EQ(store.save_entry(page, &empty, err), 0);
    EXPECT_FALSE(exists(numbered(page, 0)));
    EXPECT_TRUE(err.ok());
}

// The loader accepts files cut short after any line, and LF as well as CR LF. A missing or
// non-numeric flag counts as 0, and a blank line among the entries is kept as an empty entry.
TEST_F(ActivePageStore, HandMadeFilesLoad)
{
    const struct
    {
        const char* bytes;
        const char* url;
        int flag;
        std::vector<std::string> entries;
    } cases[] = {
        {"/only-url.html", "/only-url.html", 0, {}},
        {"/ended.html\r\n", "/ended.html", 0, {}},
        {"/flag.html\r\n1", "/flag.html", 1, {}},
        {"/unix.html\n1\n/a?x=1\n/b?y=2\n", "/unix.html", 1, {"/a?x=1", "/b?y=2"}},
        {"/blank.html\r\n0\r\n\r\n/c?z\r\n", "/blank.html", 0, {"", "/c?z"}},
        {"/junk-flag.html\r\nyes\r\n/d?w\r\n", "/junk-flag.html", 0, {"/d?w"}},
    };
    int n = 0;
    for (const auto& c : cases)
        write("page." + std::to_string(n++), c.bytes);
    // Neither a folder nor a leftover of an interrupted save is a page file.
    std::filesystem::create_directories(native("sub.000"));
    write(".page.0.Xy12Ab", "/left-over.html\r\n0\r\n/e?v\r\n");
    write("version.txt", "  17 \r\n");

    store.load_all();
    // The exact count proves that nothing besides the six listed files was loaded.
    EXPECT_EQ(store.size(), std::size(cases));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        const CActivePageNode* set = store.find(c.url);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->ignore_flag, c.flag);
        EXPECT_EQ(set->entries, c.entries);
    }
    EXPECT_EQ(store.find("/left-over.html"), nullptr);
    EXPECT_EQ(store.change_counter(), 17);

    // The number may follow other characters, so "v12" gives 12, while text without digits and an
    // empty file give 0.
    const struct
    {
        const char* bytes;
        std::int64_t version;
    } versions[] = {{"3\r\n", 3}, {"no number", 0}, {"v12", 12}, {"", 0}};
    for (const auto& v : versions)
    {
        write("version.txt", v.bytes);
        // The file is read again at each call, so every rewrite shows up without another load_all.
        EXPECT_EQ(store.read_version_file(), v.version) << v.bytes;
    }
    std::filesystem::remove(native("version.txt"));
    EXPECT_EQ(store.read_version_file(), 0);
}

// A kept store holds on to its own sets and counter: load_all adds no page and does not take the 9
// from version.txt. The up-to-date check still reads the folder, and 1 against 9 makes it false.
TEST_F(ActivePageStore, KeptStoreIgnoresTheFolder)
{
    write("page.000", "/on-disk.html\r\n0\r\n/a?b\r\n");
    write("version.txt", "9\r\n");
    store.store("/in-memory.html", set_of({"/x?y"}));
    store.count_change();
    store.set_kept(true);
    store.load_all();
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(store.find("/on-disk.html"), nullptr);
    EXPECT_EQ(store.change_counter(), 1);
    EXPECT_FALSE(store.is_up_to_date()); // a site map's counter against the folder's
}

TEST_F(ActivePageStore, LineBreaksInsideTextsCannotForgeLines)
{
    const std::string page = "/p.html";
    // Written as they are, these breaks would start new lines, and "/forged?x=1" would load as an
    // entry of its own. They are saved as %0D and %0A instead, so each entry stays on one line.
    store.store(page, set_of({"/a.cgi?text=one\r\n/forged?x=1", "/b.cgi?t=\n1"}));
    CError err;
    ASSERT_EQ(store.save_entry(page, nullptr, err), 1);
    EXPECT_EQ(contents(numbered(page, 0)),
              "/p.html\r\n0\r\n/a.cgi?text=one%0D%0A/forged?x=1\r\n/b.cgi?t=%0A1\r\n");

    CActivePageStore loaded;
    loaded.set_folder(folder);
    loaded.load_all();
    ASSERT_NE(loaded.find(page), nullptr);
    // Loading does not turn the escapes back into breaks, so after a round trip the entries differ
    // from those first stored.
    EXPECT_EQ(loaded.find(page)->entries,
              (std::vector<std::string>{"/a.cgi?text=one%0D%0A/forged?x=1", "/b.cgi?t=%0A1"}));
    EXPECT_EQ(loaded.find(page)->ignore_flag, 0);
}

// Page file and counter must not drift apart: when version.txt cannot be written, the page's file
// keeps its old contents and the new entry is in memory only.
TEST_F(ActivePageStore, VersionFileThatCannotBeWrittenLeavesThePageFile)
{
    const std::string page = "/p.html";
    write(numbered(page, 0), "/p.html\r\n0\r\n/old?1\r\n");
    std::filesystem::create_directories(native("version.txt")); // a folder: no file fits there
    store.store(page, set_of({"/new?2"}));
    CError err;
    // Returns 0 although the old page file is still there, so err has to be checked before the
    // result is used.
    EXPECT_EQ(store.save_entry(page, nullptr, err), 0);
    EXPECT_TRUE(err.failed());
    EXPECT_EQ(contents(numbered(page, 0)), "/p.html\r\n0\r\n/old?1\r\n");

    // A store that was never given a folder reports an error and does not quietly succeed.
    CActivePageStore nowhere;
    CError unset;
    EXPECT_EQ(nowhere.save_entry(page, nullptr, unset), 0);
    EXPECT_EQ(unset.get_code(), CError::kPathNotFound);
}

TEST_F(ActivePageStore, RenameEntryMovesTheSetAndRefilesIt)
{
    CError err;
    // Two pages of one family again: /ab.html gets number 0 and /ba.html, with its flag set,
    // number 1.
    store.store("/ab.html", set_of({"/one?1"}));
    store.save_entry("/ab.html", nullptr, err);
    store.store("/ba.html", set_of({"/two?2"}, 1));
    store.save_entry("/ba.html", nullptr, err);
    const std::int64_t before = store.change_counter();

    // One rename counts as two changes and writes to disk at once, both page files and the
    // counter, with no save_entry call needed.
    ASSERT_TRUE(store.rename_entry("/ab.html", "/moved/ab.html", err));
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(store.find("/ab.html"), nullptr);
    ASSERT_NE(store.find("/moved/ab.html"), nullptr);
    EXPECT_EQ(store.find("/moved/ab.html")->entries, (std::vector<std::string>{"/one?1"}));
    EXPECT_EQ(store.change_counter(), before + 2);
    // The family of the old name closed up; the new name has a file of its own.
    EXPECT_EQ(contents(numbered("/ab.html", 0)), "/ba.html\r\n1\r\n/two?2\r\n");
    EXPECT_EQ(contents(numbered("/moved/ab.html", 0)), "/moved/ab.html\r\n0\r\n/one?1\r\n");
    EXPECT_EQ(contents("version.txt"), std::to_string(before + 2) + "\r\n");

    // A page without a set moves nothing and replaces nothing.
    ASSERT_TRUE(store.rename_entry("/none.html", "/ba.html", err));
    EXPECT_NE(store.find("/ba.html"), nullptr);
    EXPECT_EQ(store.change_counter(), before + 2);
}

// ---- The graph's side
// ----------------------------------------------------------------------------

TEST_F(ActivePageStore, GraphLoadsTheFolderAndWritesWhatChanges)
{
    write(numbered("/page.html", 0), "/page.html\r\n0\r\n/f.cgi?a=1\r\n");
    write("version.txt", "4\r\n");

    CLinkGraph graph;
    // Without the second argument the graph only learns where the folder is, so the entry on disk
    // stays unknown until the call with true.
    graph.set_active_page_folder(folder); // no load
    EXPECT_FALSE(graph.has_quorset_entries("/page.html"));
    graph.set_active_page_folder(folder, true);
    CopyableStringList entries;
    graph.quorset_entries_of("/page.html", entries);
    EXPECT_EQ(entries, (CopyableStringList{"/f.cgi?a=1"}));
    EXPECT_TRUE(graph.is_quorset_up_to_date());

    // Toggling writes the page's file and the counter at once.
    graph.toggle_quorset_flag("/page.html");
    EXPECT_EQ(contents(numbered("/page.html", 0)), "/page.html\r\n1\r\n/f.cgi?a=1\r\n");
    EXPECT_EQ(contents("version.txt"), "5\r\n");
    EXPECT_TRUE(graph.is_quorset_up_to_date());

    // An entry stored in memory reaches the disk with save_active_page_entry.
    graph.add_quorset_entry("/page.html", CElement("/g.cgi?b=2", "/"), false);
    // Adding the entry advanced the counter in memory only, so it is ahead of version.txt until
    // the page is saved.
    EXPECT_FALSE(graph.is_quorset_up_to_date());
    CError err;
    EXPECT_TRUE(graph.save_active_page_entry("/page.html", err));
    EXPECT_TRUE(graph.is_quorset_up_to_date());
    CActivePageStore loaded;
    loaded.set_folder(folder);
    loaded.load_all();
    ASSERT_NE(loaded.find("/page.html"), nullptr);
    // The saved file holds the entry from the disk and the added one, and the flag toggled earlier
    // is still set.
    EXPECT_EQ(loaded.find("/page.html")->entries.size(), 2u);
    EXPECT_EQ(loaded.find("/page.html")->ignore_flag, 1);
}

TEST(QuorsetFolder, LiesInTheSitesOwnFolder)
{
    TempFolder tmp;
    const std::string settings = tmp.model("SiteInfo") + "\\";
    // This setting and the selected site's folder name are shared by the whole process, not held
    // by an object, so the end of the test has to reset both.
    set_site_info_folder(settings);
    // Two addresses with one folder name: the second site gets another folder.
    const std::string first = "C:/sites/ab";
    const std::string second = "C:/sites/ba";
    // The test rests on this clash: the addresses differ only in the order of two letters and give
    // the same name.
    ASSERT_EQ(site_folder_name(first), site_folder_name(second));
    CError err;
    // The order of selection decides who gets the plain name: the first site takes it, and the
    // second has to move to another one.
    ASSERT_TRUE(select_site_folder(first, err));
    EXPECT_EQ(quorset_folder_of(first), settings + site_folder_name(first) + "\\Qrset\\");
    ASSERT_TRUE(select_site_folder(second, err));
    const std::string own = current_site_folder_name();
    EXPECT_NE(own, site_folder_name(first));
    EXPECT_EQ(quorset_folder_of(second), settings + own + "\\Qrset\\");
    // Backslashes and slashes name the same site, so both spellings must lead to the folder chosen
    // for it.
    EXPECT_EQ(quorset_folder_of("C:\\sites\\ba"), settings + own + "\\Qrset\\");

    // A managed site's folder is derived from its root alone, without the settings folder, and
    // comes back with backslashes.
    EXPECT_EQ(managed_quorset_folder_of("C:/managed/root/"), "C:\\managed\\root\\Config\\Qrset\\");
    // Puts the shared state back for the tests that follow. With no settings folder there is no
    // place for a site's folder, and the answer is an empty path.
    set_site_info_folder("");
    reset_site_folder_name();
    EXPECT_EQ(quorset_folder_of(first), "");
}
