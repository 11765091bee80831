// The engine's shared free functions: site-map names, Domino addresses, the page summary, sorted
// server lists, report links and the free-memory check.
#include "engine/util/engine_utilities.h"

#include "core/element.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/bus/events.h"
#include "engine/host/main_window_services.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/settings_store.h"
#include "platform/window_messages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
class EngineUtilities : public ::testing::Test
{
protected:
    void TearDown() override
    {
        set_available_memory_for_testing(0);
        set_domino_options(0);
        set_case_sensitive(1);
    }
};

// The desktop's MIME defaults in a folder of the test's own: a MIME database, a mimeapps.list
// naming default programs, their desktop entries, and an empty store of our own settings.
class AssociatedProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string folder = (std::filesystem::temp_directory_path() / "assoc.XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_root = folder;
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS",
                                 "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
        {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value)
                                                        : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (m_root + "/system").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_root + "/etc").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");

        m_tool = m_root + "/bin/view tool";
        write("bin/view tool", "#!/bin/sh\n");
        ::chmod(m_tool.c_str(), 0755);
        write("data/mime/globs2", "# weight:type:glob\n"
                                  "50:text/x-vorda-view:*.vxt\n"
                                  "50:text/x-vorda-plain:*.vxp\n"
                                  "50:text/x-vorda-none:*.vxn\n"
                                  "50:text/x-vorda-gone:*.vxg\n");
        write("config/mimeapps.list", "[Default Applications]\n"
                                      "text/x-vorda-view=vorda-view.desktop\n"
                                      "text/x-vorda-plain=vorda-plain.desktop\n"
                                      "text/x-vorda-gone=vorda-gone.desktop\n");
        write("data/applications/vorda-view.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\"" + m_tool +
                  "\" --view %f --scale=100%% %U\n");
        write("data/applications/vorda-plain.desktop",
              "[Desktop Entry]\nType=Application\nName=Plain\nExec=true\n");
        set_settings_store_for_testing(make_memory_settings_store());
    }

    void TearDown() override
    {
        set_settings_store_for_testing(nullptr);
        for (const auto& [name, value] : m_saved)
        {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    void write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = m_root + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    std::string m_root;
    std::string m_tool;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
} // namespace

TEST_F(EngineUtilities, SiteMapPaths)
{
    const struct
    {
        const char* path;
        bool expected;
    } cases[] = {
        {"site.vpx", true}, {"SITE.VPX", true}, {"a.vpx.bak", false},   {"a.v12", true},
        {"a.v", true},      {"a.v1x", false},   {"noextension", false}, {"a.txt", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_site_map_path(c.path), c.expected);
    }
}

TEST_F(EngineUtilities, DominoURLOptions)
{
    set_domino_options(0x040 | 0x001);
    const struct
    {
        int type;
        const char* url;
        const char* expected;
    } cases[] = {
        {element_type::kCGI, "http://h/cgi-bin/x", "http://h/cgi-bin/x?"},
        {element_type::kCGI, "http://h/cgi-bin/x?a=1", "http://h/cgi-bin/x?a=1"},
        {element_type::kImageMap, "http://h/m.map", "http://h/m.map?1,1"},
        {element_type::kDominoDatabase, "http://h/db.nsf?OpenDatabase",
         "http://h/db.nsf?OpenDatabase&start=1&count=10000000&expandall"},
        {element_type::kDominoView, "http://h/db.nsf/v?OpenView",
         "http://h/db.nsf/v?OpenView&start=1&count=10000000&expandview"},
        {element_type::kDominoForm, "http://h/db.nsf/f?ReadForm", "http://h/db.nsf/f?ReadForm"},
        {element_type::kHTMLPage, "http://h/a.html", "http://h/a.html"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        std::string url = c.url;
        apply_domino_url_options(c.type, url);
        EXPECT_EQ(url, c.expected);
    }
}

TEST_F(EngineUtilities, SplitDominoURL)
{
    set_case_sensitive(0);
    std::string url = "http://server/dir/db.nsf/?Open";
    std::string rest;
    split_domino_url(url, rest);
    EXPECT_EQ(url, "http://server/dir");
    EXPECT_EQ(rest, "/db.nsf?Opendatabase");

    std::string host_only = "http://db.nsf";
    std::string none;
    split_domino_url(host_only, none);
    EXPECT_EQ(host_only, "http://db.nsf");
    EXPECT_EQ(none, "");
}

TEST_F(EngineUtilities, SortedInsertPosition)
{
    const std::vector<std::string> sorted = {"b", "d", "f"};
    EXPECT_EQ(sorted_insert_position({}, "a"), 0);
    EXPECT_EQ(sorted_insert_position(sorted, "a"), 0);
    EXPECT_EQ(sorted_insert_position(sorted, "d"), -1);
    EXPECT_EQ(sorted_insert_position(sorted, "e"), 2);
    EXPECT_EQ(sorted_insert_position(sorted, "z"), 3);
}

TEST_F(EngineUtilities, PageSummaryText)
{
    CElement page;
    page.set_path("/a.html");
    page.set_link_status(kLinkFound);
    page.set_content_flags(kContentPasswordProtected);
    std::string text;
    page_summary_text(page, text);
    EXPECT_EQ(text, " Location: /a.html\n Password Protected");

    page.set_content_flags(kContentForm | kContentPasswordProtected);
    text.clear();
    page_summary_text(page, text);
    EXPECT_EQ(text.find("Uses"), std::string::npos);

    page.set_content_flags(kContentFrames | kContentPasswordProtected);
    page.set_title("Two\r\nlines");
    text.clear();
    page_summary_text(page, text);
    EXPECT_EQ(text, " Title: Twolines\r\n Location: /a.html\n Uses: Frames\n Password Protected");

    CElement link;
    link.set_path("http://x.test/");
    link.set_external(true);
    text.clear();
    page_summary_text(link, text);
    EXPECT_EQ(text, " Location: http://x.test/\r\n Not Verified");

    link.set_path("http://Ann:Secret@x.test/");
    text.clear();
    page_summary_text(link, text);
    EXPECT_EQ(text, " Location: http://Ann:******@x.test/\r\n Not Verified");
}

TEST_F(EngineUtilities, ValueAfterAndPageAddresses)
{
    EXPECT_EQ(value_after("a=1;b=2", "b=", ';'), "2");
    EXPECT_EQ(value_after("a=1;b=", "b=", ';'), "");
    EXPECT_EQ(value_after("a=1", "c=", ';'), "");
    EXPECT_EQ(absolute_page_url("/x.html", "https", "h.test", "/a/b.html"),
              "https://h.test/x.html");
    EXPECT_EQ(absolute_page_url("x.html", "http", "h.test", "/a/b.html?q=/z"),
              "http://h.test/a/x.html");
    EXPECT_EQ(absolute_page_url("x.html", "http", "h.test", "nofolder"), "");
}

TEST_F(EngineUtilities, FileURLs)
{
    EXPECT_EQ(file_url("http://h/a b.html?q=c d", nullptr), "http://h/a%20b.html?q=c d");
    EXPECT_EQ(file_url("C:/home/a.html", nullptr), "file://C:/home/a.html");
    EXPECT_EQ(file_url("//host/a", nullptr), "file://host/a");
    const CFileURLSite local{true, "http://www.site.test/", "C:/home/site"};
    EXPECT_EQ(file_url("C:/home/site/x y.html", &local), "file://C:/home/site/x y.html");
    EXPECT_EQ(file_url("/x y.html", &local), "http://www.site.test/x%20y.html");
    const CFileURLSite remote{false, "", "http://www.site.test"};
    EXPECT_EQ(file_url("/a.html", &remote), "http://www.site.test/a.html");
    const std::string label = "A";
    EXPECT_EQ(html_link("/a.html", &label, &remote),
              "<a href = \"http://www.site.test/a.html\">A</a>");
}

TEST_F(EngineUtilities, FreeMemoryCheck)
{
    CHeadlessMainWindow window;
    set_available_memory_for_testing(60ull * 1024 * 1024);
    EXPECT_TRUE(check_free_memory());
    EXPECT_FALSE(is_low_memory_mode());
    set_available_memory_for_testing(40ull * 1024 * 1024);
    EXPECT_TRUE(check_free_memory());
    EXPECT_TRUE(is_low_memory_mode());
    set_available_memory_for_testing(60ull * 1024 * 1024); // between the marks: no change
    EXPECT_TRUE(check_free_memory());
    EXPECT_TRUE(is_low_memory_mode());
    set_available_memory_for_testing(71ull * 1024 * 1024);
    EXPECT_TRUE(check_free_memory());
    EXPECT_FALSE(is_low_memory_mode());

    set_available_memory_for_testing(std::uint64_t{1024} * 1024);
    EXPECT_FALSE(check_free_memory());
    EXPECT_FALSE(check_free_memory());
    pump_messages();
    EXPECT_EQ(window.count_of(kMsgOutOfMemory), 2u);
    EXPECT_EQ(window.exit_code(), -2);
    EXPECT_GT(available_memory(), 0u);
}

TEST_F(AssociatedProgram, TheDesktopsDefaultsNameTheProgram)
{
    const std::string file = "/home/ann/a b.vxt";
    const std::string tool = to_model_path(m_tool);
    const std::string plain = to_model_path(find_program_on_path("true"));
    const struct
    {
        const char* extension;
        std::string arguments;
        bool found;
        std::string program;
        std::string expected_arguments;
    } cases[] = {
        // The file takes the place of the first file code, quoted; %% is a percent sign.
        {".vxt", file, true, tool, "--view \"" + file + "\" --scale=100%"},
        {".VXT", file, true, tool, "--view \"" + file + "\" --scale=100%"},
        {".vxt", "", true, tool, ""}, // empty arguments stay empty
        // A program without a file code gets the file behind it.
        {".vxp", "/x.vxp", true, plain, " /x.vxp"},
        {".vxn", "/x.vxn", false, "", "/x.vxn"}, // the type has no default program
        {".vxg", "/x.vxg", false, "", "/x.vxg"}, // its desktop entry is missing
        {".zzq", "/x.zzq", false, "", "/x.zzq"}, // no type for the extension
        {"", "/x", false, "", "/x"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.extension);
        std::string program;
        std::string arguments = c.arguments;
        EXPECT_EQ(associated_program(c.extension, program, arguments, true), c.found);
        EXPECT_EQ(program, c.program);
        EXPECT_EQ(arguments, c.expected_arguments);
    }
}

TEST_F(AssociatedProgram, OurOwnSettingsComeFirst)
{
    CSettingsStore& store = settings_store();
    ASSERT_TRUE(store.key("Classes\\.vxt").set_string("", "VxFile"));
    ASSERT_TRUE(store.key("Classes\\VxFile\\shell\\open\\command")
                    .set_string("", "\"C:\\Tools\\Ed.exe\" \"%1\""));
    std::string program;
    std::string arguments = "C:\\site\\a.vxt";
    ASSERT_TRUE(associated_program(".vxt", program, arguments, false));
    EXPECT_EQ(program, "c:\\tools\\ed.exe");
    EXPECT_EQ(arguments, "\"C:\\site\\a.vxt\"");
}

TEST(FolderUrlWithQuery, ADefaultPageIsNamedByItsFolder)
{
    const struct
    {
        const char* url;
        const char* folder;
    } cases[] = {
        {"http://h/d/index.html", "http://h/d/"},
        {"http://h/d/index.html?a=1/2", "http://h/d/?a=1/2"}, // a "/" in the query is no folder
        {"http://h/", "http://h/"},
        {"index.html", "index.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(folder_url_with_query(c.url), c.folder) << c.url;
}
