// site_folders_test.cpp: per-site folders, numbered files, Tessal files and scratch folders.
#include "engine/storage/site_folders.h"

#include "core/site_values.h"
#include "platform/folders.h"
#include "tests/engine/file_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// A private site-settings folder; the process-wide values are put back afterwards.
class SiteFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved_folder = site_info_folder();
        ::setenv("XDG_DATA_HOME", m_temp.native("data").c_str(), 1);
        // The site-info folder carries its trailing backslash, and the paths expected below are
        // built on that.
        set_site_info_folder(m_temp.model("SiteInfo") + "\\");
        // The selected site folder is process-wide too, so each test starts with none chosen by an
        // earlier one.
        reset_site_folder_name();
    }
    void TearDown() override
    {
        set_site_info_folder(m_saved_folder);
        reset_site_folder_name();
        // Some tests point the site roots into their temporary folder, so the roots are emptied
        // for all.
        set_site_roots("", "");
    }

    static std::unique_ptr<CAssertionNode> tessal(std::int32_t flags, std::string text)
    {
        auto node = std::make_unique<CAssertionNode>();
        node->flags = flags;
        node->text = std::move(text);
        return node;
    }
    static TessalList list_of(std::int32_t flags, const std::string& text)
    {
        TessalList list;
        list.push_back(tessal(flags, text));
        return list;
    }

    // Writes bytes at a model path.
    static void write_model(const std::string& path, const std::string& bytes)
    {
        // Binary mode keeps "\r\n" exactly as given. The stream creates no folders, so the parent
        // folder must already exist.
        std::ofstream out(to_native_path(path), std::ios::binary);
        out << bytes;
    }
    static std::string read_model(const std::string& path)
    {
        // A missing file reads as an empty string, so a match with non-empty text also proves that
        // the file exists.
        std::ifstream in(to_native_path(path), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // model() gives the program's own backslash paths and native() those of the file system.
    // Engine calls take the first, std::filesystem the second.
    TempFolder m_temp;
    std::string m_saved_folder;
};

} // namespace

TEST(SiteFolderName, LengthAndSignedByteSum)
{
    // The name is the length in two digits followed by the sum of the bytes: 3 gives "03", and 97
    // + 98 + 99 = 294.
    EXPECT_EQ(site_folder_name("abc"), "03294");
    EXPECT_EQ(site_folder_name(""), "000");
    const std::string long_address(105, 'a'); // 105 bytes: length 05, sum 105 * 97
    // Only the last two digits of the length are kept, while the sum is written in full: 105 * 97
    // = 10185 gives "0510185".
    EXPECT_EQ(site_folder_name(long_address), "05" + std::to_string(105 * 97));
    // Bytes of 0x80 and up count as negative: "\xC3\xA9" is -61 + -87.
    EXPECT_EQ(site_folder_name("\xC3\xA9"), "02-148");
}

TEST(NumberedFiles, NumbersPastThreeDigits)
{
    // Three digits are the least width, not the greatest: 0 is padded to "000", while 1000 keeps
    // all four digits.
    EXPECT_EQ(numbered_file_path("C:\\t\\x", 0), "C:\\t\\x.000");
    EXPECT_EQ(numbered_file_path("C:\\t\\x", 99), "C:\\t\\x.099");
    EXPECT_EQ(numbered_file_path("C:\\t\\x", 100), "C:\\t\\x.100");
    EXPECT_EQ(numbered_file_path("C:\\t\\x", 1000), "C:\\t\\x.1000");
    std::string stem;
    std::uint64_t n = 0;
    // The stem ends at the dot before the number, so the dot in the folder name "a.b" stays part
    // of it.
    ASSERT_TRUE(split_numbered_path("C:\\a.b\\x.1000", stem, n));
    EXPECT_EQ(stem, "C:\\a.b\\x");
    EXPECT_EQ(n, 1000u);
    // The only dot here belongs to the folder, so the path has no number and the split is refused.
    EXPECT_FALSE(split_numbered_path("C:\\a.b\\x", stem, n));
    // Digits followed by a letter are no number; "12a" is not read as 12.
    EXPECT_FALSE(split_numbered_path("C:\\t\\x.12a", stem, n));
}

TEST_F(SiteFolders, EqualStemsGetTheirOwnFolders)
{
    // "ad" and "bc" have the same length and byte sum.
    ASSERT_EQ(site_folder_name("ad"), site_folder_name("bc"));
    CError err;
    ASSERT_TRUE(select_site_folder("ad", err));
    // Length 2 and sum 97 + 100 = 197 give "02197". "bc" comes to the same, as 98 + 99 = 197.
    EXPECT_EQ(current_site_folder_name(), "02197");
    ASSERT_TRUE(select_site_folder("bc", err));
    // The folder 02197 belongs to "ad", so "bc" gets the name made from "0bc": length 3 and 48 +
    // 98 + 99 = 245, which is "03245".
    EXPECT_EQ(current_site_folder_name(), site_folder_name("0bc"));
    // Going back and forth must find the same two folders again, not make a new one at each change
    // of site.
    ASSERT_TRUE(select_site_folder("ad", err));
    EXPECT_EQ(current_site_folder_name(), "02197");
    ASSERT_TRUE(select_site_folder("bc", err));
    EXPECT_EQ(current_site_folder_name(), site_folder_name("0bc"));
    // name.txt records which address owns the folder, since the folder name alone cannot tell "ad"
    // from "bc".
    EXPECT_EQ(m_temp.contents("SiteInfo/02197/name.txt"), "ad");
}

TEST_F(SiteFolders, BackslashAddressIsStoredWithSlashes)
{
    CError err;
    ASSERT_TRUE(select_site_folder("C:\\sites\\one", err));
    const std::string name = current_site_folder_name();
    // The name is computed after the slashes are turned. '\' is 92 and '/' is 47, so the sums of
    // the two spellings differ by 90, and one site would otherwise have two folders.
    EXPECT_EQ(name, site_folder_name("C:/sites/one"));
    EXPECT_EQ(m_temp.contents("SiteInfo/" + name + "/name.txt"), "C:/sites/one");
    ASSERT_TRUE(select_site_folder("C:/sites/one", err));
    EXPECT_EQ(current_site_folder_name(), name);
    EXPECT_EQ(tessal_folder(), m_temp.model("SiteInfo") + "\\" + name + "\\Tessal");
}

TEST_F(SiteFolders, UnsetFolderIsAnError)
{
    set_site_info_folder("");
    CError err;
    // With no base folder there is nowhere to put a site folder, so the call fails and does not
    // make up a place.
    EXPECT_FALSE(select_site_folder("http://h/", err));
    EXPECT_TRUE(err.failed());
    TessalList list;
    std::string path;
    // The error is reset so that the next failed() can only come from load_tessals.
    err.reset();
    EXPECT_FALSE(load_tessals("http://h/", list, path, err));
    EXPECT_TRUE(err.failed());
    // This call takes no error object; its return value alone tells of the failure.
    EXPECT_FALSE(find_tessal_file("http://h/", path));
}

TEST_F(SiteFolders, InitUsesTheUserDataFolder)
{
    ASSERT_TRUE(init_site_info_folder());
    // SetUp pointed XDG_DATA_HOME at the temporary "data" folder, so the result lies there and not
    // in the real user's data.
    EXPECT_EQ(site_info_folder(), to_model_path(m_temp.native("data/vorda")) + "\\SiteInfo\\");
}

TEST_F(SiteFolders, TessalsRoundTripWithQuotes)
{
    CError err;
    ASSERT_TRUE(select_site_folder("http://h/", err));
    TessalList tessals;
    tessals.push_back(tessal(0x11, "say \"hi\"?q=\"x\""));
    tessals.push_back(tessal(0x1000, ""));
    tessals.push_back(tessal(-5, "100%22 sure"));
    std::string path;
    // The page has no file yet. That is no failure: the call empties the list it is given and
    // still returns the path to write to, which is used below.
    ASSERT_TRUE(load_tessals("http://h/a.html", tessals, path, err));
    EXPECT_TRUE(tessals.empty());
    // The load above emptied the list, so the same three entries are made again before writing.
    tessals.push_back(tessal(0x11, "say \"hi\"?q=\"x\""));
    tessals.push_back(tessal(0x1000, ""));
    tessals.push_back(tessal(-5, "100%22 sure"));
    ASSERT_TRUE(write_tessal_file(path, "http://h/a.html", tessals, err));

    // The page address comes first, then one line for each entry with the flags in decimal (0x11
    // is 17, 0x1000 is 4096) and the text in quotes. Quotes before the '?' become %22, those after
    // it stay as they are.
    EXPECT_EQ(read_model(path), "http://h/a.html\r\n"
                                "17,\"say %22hi%22?q=\"x\"\"\r\n"
                                "4096,\"\"\r\n"
                                "-5,\"100%22 sure\"\r\n");

    TessalList loaded;
    std::string found;
    ASSERT_TRUE(load_tessals("http://h/a.html", loaded, found, err));
    EXPECT_EQ(found, path);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0]->flags, 0x11);
    EXPECT_EQ(loaded[0]->text, "say \"hi\"?q=\"x\"");
    // The file holds only flags and text, so a loaded entry starts out undecided.
    EXPECT_EQ(loaded[0]->result, kTessalUndecided);
    EXPECT_EQ(loaded[1]->text, "");
    EXPECT_EQ(loaded[2]->flags, -5);
    EXPECT_EQ(loaded[2]->text, "100\" sure"); // %22 in the text itself comes back as a quote
}

TEST_F(SiteFolders, HandMadeLines)
{
    const std::string file = m_temp.write("t.000", "page\n"
                                                   "12,x\n"      // one character: empty text
                                                   "no comma\n"  // skipped
                                                   "bad,\"t\"\n" // bad number: flag 0
                                                   "99999999999,\"big\"\r\n"
                                                   "7,\"" +
                                                       std::string(10000, 'L') + "\"\n");
    TessalList tessals;
    CError err;
    // The first line is returned as the page address. Lines may end in "\n" or "\r\n"; this file
    // mixes both.
    EXPECT_EQ(read_tessal_file(to_model_path(file), tessals, err), "page");
    // Five lines follow the address, and only the one without a comma makes no entry.
    ASSERT_EQ(tessals.size(), 4u);
    EXPECT_EQ(tessals[0]->flags, 12);
    EXPECT_EQ(tessals[0]->text, "");
    EXPECT_EQ(tessals[1]->flags, 0);
    EXPECT_EQ(tessals[1]->text, "t");
    // 99999999999 does not fit in 32 bits. It gives 0, just as a word that is no number does, and
    // is not cut to the largest value.
    EXPECT_EQ(tessals[2]->flags, 0);
    // The length of a line has no small fixed limit: all 10000 characters come back.
    EXPECT_EQ(tessals[3]->text.size(), 10000u);

    // The list still holds the four entries from the read above. A failed read must empty it, so
    // that old entries are not taken for those of the missing file.
    EXPECT_EQ(read_tessal_file(m_temp.model("missing.000"), tessals, err), "");
    EXPECT_TRUE(err.failed());
    EXPECT_TRUE(tessals.empty());
}

TEST_F(SiteFolders, EqualStemPagesShareAFamilyThatStaysDense)
{
    CError err;
    ASSERT_TRUE(select_site_folder("http://h/", err));
    std::string first, second;
    // With no file there yet, the search gives the first number of the family. Both pages have the
    // stem "02197".
    ASSERT_TRUE(find_tessal_file("ad", first));
    ASSERT_TRUE(write_tessal_file(first, "ad", list_of(0x11, "one"), err));
    // "ad" has to be written before this search, since a number counts as taken only once its file
    // exists. Otherwise both pages would be given .000.
    ASSERT_TRUE(find_tessal_file("bc", second));
    ASSERT_TRUE(write_tessal_file(second, "bc", list_of(0x11, "two"), err));
    EXPECT_EQ(first.substr(first.size() - 4), ".000");
    EXPECT_EQ(second.substr(second.size() - 4), ".001");

    // Removing every Tessal of the first page deletes its file and moves the second down.
    ASSERT_TRUE(write_tessal_file(first, "ad", TessalList{}, err));
    std::string path;
    // A path kept from before a removal may be out of date, as here with "second", so the page has
    // to be looked up again.
    ASSERT_TRUE(find_tessal_file("bc", path));
    EXPECT_EQ(path, first);
    TessalList loaded;
    // The address in the first line moves with the file, which is how "bc" is still found under
    // the number that "ad" had.
    ASSERT_TRUE(load_tessals("bc", loaded, path, err));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->text, "two");
    EXPECT_FALSE(fs::exists(to_native_path(second)));
}

TEST_F(SiteFolders, FamiliesPastNinetyNineAndNineHundredNinetyNine)
{
    const std::string folder = m_temp.model("fam");
    // write_model creates no folders, so this one is made first.
    fs::create_directories(m_temp.native("fam"));
    const std::string stem = folder + "\\" + site_folder_name("key");
    // Each file names "other" as its owner. The numbers 000 to 099 are therefore taken, but none
    // of them answers a search for "key".
    for (std::uint64_t n = 0; n < 100; ++n)
        write_model(numbered_file_path(stem, n), "other\r\n");
    bool found = true;
    // When no file belongs to the key, the path returned is the first free one, and "found" tells
    // the two cases apart.
    EXPECT_EQ(find_numbered_file(folder, "key", found), stem + ".100");
    EXPECT_FALSE(found);
    EXPECT_EQ(next_free_numbered_file(folder, "key"), stem + ".100");

    // Closing a gap at 999 moves 1000 and 1001 down, not over the files 000 and 001.
    write_model(numbered_file_path(stem, 1000), "k1000\r\n");
    write_model(numbered_file_path(stem, 1001), "k1001\r\n");
    CError err;
    // The path names the gap, not an existing file: no .999 was written. Work starts at that
    // number, so the free numbers from 100 to 998 do not matter.
    ASSERT_TRUE(rename_numbered_file(stem + ".999", err));
    // The move goes from four digits to three. Taking only three digits of 1000 would give 000 and
    // hit the wrong file.
    EXPECT_EQ(read_model(numbered_file_path(stem, 999)), "k1000\r\n");
    EXPECT_EQ(read_model(numbered_file_path(stem, 1000)), "k1001\r\n");
    EXPECT_EQ(read_model(numbered_file_path(stem, 0)), "other\r\n");
    EXPECT_EQ(read_model(numbered_file_path(stem, 1)), "other\r\n");
    // After the shift the highest number is free, so the family has no copy left at its end.
    EXPECT_FALSE(fs::exists(to_native_path(numbered_file_path(stem, 1001))));
}

TEST_F(SiteFolders, ClearTessalFolderKeepsDotFiles)
{
    CError err;
    ASSERT_TRUE(select_site_folder("http://h/", err));
    ASSERT_TRUE(clear_tessal_folder(err)); // no folder yet: nothing to do
    std::string path;
    ASSERT_TRUE(find_tessal_file("p", path));
    ASSERT_TRUE(write_tessal_file(path, "p", list_of(1, "x"), err));
    const std::string native = to_native_path(tessal_folder());
    write_model(tessal_folder() + "\\.keep", "");
    // The ordinary Tessal file goes, while .keep stays, and with it the folder that holds it.
    // Sparing a dot file is no failure here, unlike in delete_tree below.
    ASSERT_TRUE(clear_tessal_folder(err));
    EXPECT_FALSE(fs::exists(to_native_path(path)));
    EXPECT_TRUE(fs::exists(native + "/.keep"));
}

TEST_F(SiteFolders, DeleteTreeSparesDotFilesAndLinkTargets)
{
    fs::create_directories(m_temp.native("tree/sub/deeper"));
    m_temp.write("tree/a.txt", "a");
    m_temp.write("tree/sub/deeper/b.txt", "b");
    fs::create_directories(m_temp.native("outside"));
    m_temp.write("outside/keep.txt", "k");
    // The link leads out of the tree. Deleting has to remove the link itself and not go through it
    // to keep.txt.
    fs::create_directory_symlink(m_temp.native("outside"), m_temp.native("tree/sub/link"));

    CError err;
    // The pattern at the end means the contents of the folder, so the folder "tree" itself stays.
    ASSERT_TRUE(delete_tree(m_temp.model("tree") + "\\*.*", true, err));
    EXPECT_TRUE(fs::exists(m_temp.native("tree")));
    EXPECT_TRUE(fs::is_empty(m_temp.native("tree")));
    EXPECT_TRUE(fs::exists(m_temp.native("outside/keep.txt")));

    m_temp.write("tree/.hidden", "h");
    m_temp.write("tree/c.txt", "c");
    // A spared dot file makes the call fail, yet c.txt is deleted all the same. A false result
    // therefore does not mean that nothing was removed.
    EXPECT_FALSE(delete_tree(m_temp.model("tree") + "\\*.*", false, err));
    EXPECT_TRUE(err.failed());
    EXPECT_TRUE(fs::exists(m_temp.native("tree/.hidden")));
    EXPECT_FALSE(fs::exists(m_temp.native("tree/c.txt")));
}

TEST_F(SiteFolders, ReportPagesOnlyTheNamedOnes)
{
    fs::create_directories(m_temp.native("rep"));
    m_temp.write("rep/index.html", "");
    m_temp.write("rep/broken.htm", "");
    m_temp.write("rep/notes.txt", "");
    m_temp.write("rep/other.html", "");
    CError err;
    // Only listed names with a page ending are deleted: notes.txt is passed over although it is
    // listed, and other.html stays because it is not. A listed page that does not exist is no
    // error.
    ASSERT_TRUE(delete_report_pages(
        m_temp.model("rep"), {"index.html", "broken.htm", "notes.txt", "../x.html", "missing.html"},
        err));
    EXPECT_FALSE(fs::exists(m_temp.native("rep/index.html")));
    EXPECT_FALSE(fs::exists(m_temp.native("rep/broken.htm")));
    EXPECT_TRUE(fs::exists(m_temp.native("rep/notes.txt")));
    EXPECT_TRUE(fs::exists(m_temp.native("rep/other.html")));
}

TEST_F(SiteFolders, UndoCopiesBelongToTheirOwner)
{
    fs::create_directories(m_temp.native("site/dir"));
    m_temp.write("site/dir/page.html", "original");
    // Undo copies are placed by their path below the site root, so the roots must be set before
    // anything is saved.
    set_site_roots(m_temp.model("site"), m_temp.model("site"));

    // One owner is held by pointer so that the test can end it while the other is still alive.
    auto first = std::make_unique<CScratchFolders>();
    CScratchFolders second;
    // Two owners may live at once and save the same page, so each needs a root folder of its own.
    ASSERT_NE(first->root(), second.root());
    CError err;
    ASSERT_TRUE(first->save_to_undo(m_temp.model("site\\dir\\page.html"), err));
    ASSERT_TRUE(second.save_to_undo(m_temp.model("site\\dir\\page.html"), err));
    // The site root is replaced by the undo folder and the rest of the path is kept, so pages of
    // the same name in different folders do not meet.
    const std::string second_copy = to_native_path(second.undo_folder() + "\\dir\\page.html");
    EXPECT_TRUE(fs::exists(second_copy));

    // One site manager's end takes only its own copies.
    const std::string first_root = to_native_path(first->root());
    // Ending the owner deletes its folder on disk. Its root was copied beforehand, as root()
    // cannot be asked once the object is gone.
    first.reset();
    EXPECT_FALSE(fs::exists(first_root));
    EXPECT_TRUE(fs::exists(second_copy));

    // The page exists with other contents, so the restore has to replace it and not merely fill a
    // gap.
    m_temp.write("site/dir/page.html", "changed");
    std::vector<std::string> restored;
    ASSERT_TRUE(second.restore_from_undo(m_temp.model("site\\dir\\page.html"), restored, err));
    EXPECT_EQ(m_temp.contents("site/dir/page.html"), "original");
    // A restored copy is used up: it leaves the undo folder.
    EXPECT_FALSE(fs::exists(second_copy));
    EXPECT_EQ(restored.size(), 1u);
}

TEST_F(SiteFolders, FailedUndoCopyIsReported)
{
    fs::create_directories(m_temp.native("site"));
    set_site_roots(m_temp.model("site"), m_temp.model("site"));
    CScratchFolders scratch;
    CError err;
    // The path lies below the site root, but there is no file to copy. The caller must learn that
    // there is no undo copy before it changes anything.
    EXPECT_FALSE(scratch.save_to_undo(m_temp.model("site\\missing.html"), err));
    EXPECT_TRUE(err.failed());
    err.reset();
    // A path outside the site root has no matching place in the undo folder, so it is refused too.
    EXPECT_FALSE(scratch.save_to_undo(m_temp.model("elsewhere\\x.html"), err));
    EXPECT_TRUE(err.failed());
    std::string undo;
    // The two ".." steps climb above the site root; the same steps below the undo folder would
    // lead out of that as well.
    EXPECT_FALSE(scratch.undo_path_of(m_temp.model("site\\..\\..\\x.html"), undo));
    // A path that starts with a slash counts as relative to the site, and its slashes become
    // backslashes in the undo path.
    EXPECT_TRUE(scratch.undo_path_of("/a/b.html", undo));
    EXPECT_EQ(undo, scratch.undo_folder() + "\\a\\b.html");
}

TEST_F(SiteFolders, RestoreFolderTree)
{
    fs::create_directories(m_temp.native("site/f/g"));
    m_temp.write("site/f/one.html", "1");
    m_temp.write("site/f/g/two.html", "2");
    set_site_roots(m_temp.model("site"), m_temp.model("site"));
    CScratchFolders scratch;
    CError err;
    ASSERT_TRUE(scratch.save_to_undo(m_temp.model("site\\f\\one.html"), err));
    ASSERT_TRUE(scratch.save_to_undo(m_temp.model("site\\f\\g\\two.html"), err));
    // The whole folder is removed, so the restore has to make "f" and "g" again before it can put
    // the files back.
    fs::remove_all(m_temp.native("site/f"));

    std::vector<std::string> restored;
    // The leading space marks a folder, both in the request and in the list of restored paths;
    // files have none.
    ASSERT_TRUE(scratch.restore_from_undo(" " + m_temp.model_forward("site/f"), restored, err));
    EXPECT_EQ(m_temp.contents("site/f/one.html"), "1");
    EXPECT_EQ(m_temp.contents("site/f/g/two.html"), "2");
    // Two folders and two files make four entries, with the requested folder first.
    ASSERT_EQ(restored.size(), 4u);
    EXPECT_EQ(restored[0], " " + m_temp.model_forward("site/f"));
    // The order of the entries after the first is not part of the check, so they are looked up by
    // value.
    const auto has = [&](const std::string& s)
    { return std::find(restored.begin(), restored.end(), s) != restored.end(); };
    EXPECT_TRUE(has(" " + m_temp.model_forward("site/f/g")));
    EXPECT_TRUE(has(m_temp.model_forward("site/f/one.html")));
    EXPECT_TRUE(has(m_temp.model_forward("site/f/g/two.html")));
    // The copies are used up for a whole folder too, and no empty folder stays behind in the undo
    // tree.
    EXPECT_FALSE(fs::exists(to_native_path(scratch.undo_folder() + "\\f")));
}
