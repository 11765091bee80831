// file_properties_test.cpp: the Properties sheet of a page and of a folder of a local site: what
// the pages show, the read-only attribute set on disk at Apply, and the folder totals counted
// in the background; with a screenshot of a page's General page.
#include "dialogs/dlg_file_properties.h"
#include "dialogs/file_properties_texts.h"
#include "engine/bus/subscriber.h"
#include "platform/window_messages.h"
#include "tests/support/window_screenshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listbox.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace
{
/// The open site for the pages: a local folder, with the link counts and statuses given here.
class CFolderSource final : public CFilePropertiesSource
{
public:
    explicit CFolderSource(fs::path folder) : root(std::move(folder)) {}
    std::string type_text_of(int type) const override
    {
        return type == element_type::kFolder ? "File Folder" : "HTML Document";
    }
    int status_code_of(const std::string&) const override { return status; }
    int failure_kind_of(const std::string&) const override { return failure; }
    std::vector<std::string> redirected_locations(const std::string&) const override
    {
        return redirects;
    }
    bool is_local_site() const override { return local; }
    std::string root_url() const override { return "/home/ann/site/"; }
    std::string default_page() const override { return "index.html"; }
    bool file_known(const std::string& path) const override { return fs::exists(native(path)); }
    std::uint64_t file_size_of(const std::string& path) const override
    {
        std::error_code ec;
        const auto size = fs::file_size(native(path), ec);
        // A file that cannot be read counts as zero bytes instead of throwing.
        return ec ? 0 : size;
    }
    std::int64_t file_create_time_of(const std::string&) const override { return 1700000000; }
    std::int64_t file_time_of(const std::string&) const override { return 1700003600; }
    std::int32_t file_attributes_of(const std::string& path) const override
    {
        return file_attribute_word(native(path));
    }
    // Chosen for the texts it gives: 141,696 / 1024 is 138.38 KB, and at 2,304 bytes a second it
    // takes 61.5 seconds to load.
    std::uint64_t total_page_size_of(const std::string&) const override { return 141696; }
    int inbound_link_count(const std::string&) const override { return 4; }
    int outbound_link_count(const std::string&) const override { return 7; }
    int external_link_count(const std::string&) const override { return 2; }
    std::string native_path_of(const CElement& element) const override
    {
        return native(element.get_path());
    }
    // Runs in the sheet's background task, so it reaches the pages through published events and
    // touches no window. The totals are cumulative, so a later event replaces an earlier one.
    void count_folder(const std::string& path) override
    {
        const auto progress = [](std::uint64_t bytes, std::uint64_t files, std::uint64_t folders)
        {
            CSubscriber::instance().publish_payload(kEventFolderTotals,
                                                    CFolderTotals{bytes, files, folders});
        };
        // Gives up after 1,000 waits of 5 ms, so a test that fails to clear hold still comes to an
        // end.
        for (int i = 0; i < 1000 && hold.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::uint64_t bytes = 0, files = 0, folders = 0;
        for (const auto& entry : fs::recursive_directory_iterator(native(path)))
        {
            if (entry.is_directory())
            {
                ++folders;
                progress(bytes, files, folders);
            }
            else
            {
                ++files;
                bytes += entry.file_size();
            }
        }
        // Files met after the last folder have not been reported yet, so the final totals are
        // published once more.
        progress(bytes, files, folders);
        // Set last, so a true value means that the whole folder was walked and its totals were
        // published.
        counted = true;
    }
    void refresh_entry(const CElement& element) override
    {
        refreshed.push_back(element.get_path());
    }

    // The leading slash is dropped because joining an absolute path would replace root altogether.
    // The path must not be empty, as substr(1) would throw.
    std::string native(const std::string& path) const { return (root / path.substr(1)).string(); }

    fs::path root;
    int status = 200;
    int failure = 0;
    bool local = true;
    std::vector<std::string> redirects;
    std::vector<std::string> refreshed;
    // Atomic because the test writes it on one thread while the counting thread reads it.
    std::atomic<bool> hold{false}; // the count waits while set (at most five seconds)
    std::atomic<bool> counted{false};
};

class FileProperties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GoogleTest builds a new fixture for each test, so the run number is static; it gives
        // each test a folder of its own.
        root = fs::path(std::getenv("VORDA_TEST_ROOT")) / ("site-" + std::to_string(++s_run));
        fs::create_directories(root / "docs/old");
        // 1,536 bytes is exactly 1.50 KB. The two files below docs add up to 5 + 3 = 8 bytes, with
        // one folder between them.
        std::ofstream(root / "index.html") << std::string(1536, 'x');
        std::ofstream(root / "docs/a.txt") << "12345";
        std::ofstream(root / "docs/old/b.txt") << "123";
        m_frame = new wxFrame(nullptr, wxID_ANY, "properties");
    }
    void TearDown() override
    {
        // A test may have made the page read-only; the write bit is added back without disturbing
        // the other permissions.
        fs::permissions(root / "index.html", fs::perms::owner_write, fs::perm_options::add);
        m_frame->Destroy();
    }
    static CElement page()
    {
        CElement element;
        element.set_path("/index.html");
        element.set_type(element_type::kHTMLPage);
        element.set_link_status(kLinkFound);
        element.set_author("Ann Author");
        element.add_meta_tag("keywords", "tools, sites");
        element.add_meta_tag("description", "The start page");
        return element;
    }
    static inline int s_run = 0;
    fs::path root;
    wxFrame* m_frame = nullptr;
};

TEST(FilePropertiesTexts, LoadTimesAndSizes)
{
    // 28.8 kbit/s with ten bits a byte: 2,304 bytes a second.
    EXPECT_EQ(load_time_text(45ULL * 2304), "45.00 seconds");
    // 61.5 seconds is shown as 1 minute and 1 second: from a minute upwards the fraction is
    // dropped, while shorter times keep two decimals.
    EXPECT_EQ(load_time_text(static_cast<std::uint64_t>(61.5 * 2304)), "1 minute and 1 second");
    EXPECT_EQ(load_time_text(125ULL * 2304), "2 minutes and 5 seconds");
    EXPECT_EQ(size_with_bytes_text(1536), "1.50 KB (1,536 bytes)");
    EXPECT_EQ(folder_totals_text(1234, 2), "1,234 Files, 2 Folders");
    std::string name, location;
    // An address without a path gets a closing slash and the name Default Document. For the folder
    // /docs/ the name is its last part and the location is its parent.
    name_and_location("http://www.example.org", false, true, "", name, location);
    EXPECT_EQ(name, "Default Document");
    EXPECT_EQ(location, "http://www.example.org/");
    name_and_location("/docs/", true, false, "/home/ann/site/", name, location);
    EXPECT_EQ(name, "docs");
    EXPECT_EQ(location, "/");
}

TEST_F(FileProperties, APageShowsItsValuesAndApplySetsReadOnlyOnDisk)
{
    CFolderSource source(root);
    // Created on the heap and released with Destroy, as wxWidgets expects of top-level windows.
    auto* sheet = new CDlgFileProperties(m_frame, page(), source);
    CDlgPropGeneral& general = *sheet->general();
    EXPECT_EQ(sheet->GetTitle(), "Properties");
    EXPECT_EQ(general.text_of(1017), "index.html");
    EXPECT_EQ(general.text_of(1019), "HTML Document");
    EXPECT_EQ(general.text_of(1020), "1.50 KB (1,536 bytes)");
    // The total size comes from the source, not from the file on disk, and the loading time in the
    // next check is worked out from it.
    EXPECT_EQ(general.text_of(1024), "138.38 KB (141,696 bytes)");
    EXPECT_EQ(general.text_of(1154), "1 minute and 1 second");
    EXPECT_EQ(general.text_of(1025), "200");
    EXPECT_FALSE(general.read_only_box()->GetValue());
    EXPECT_TRUE(general.read_only_box()->IsEnabled());
    // These three stay disabled even on a local site; read-only is the one attribute that can be
    // changed here.
    EXPECT_FALSE(general.archive_box()->IsEnabled());
    EXPECT_FALSE(general.hidden_box()->IsEnabled());
    EXPECT_FALSE(general.system_box()->IsEnabled());
    ASSERT_NE(sheet->html(), nullptr);
    EXPECT_EQ(sheet->html()->text_of(1021), "Ann Author");
    // A value the element does not have is shown as n/a.
    EXPECT_EQ(sheet->html()->text_of(1022), "n/a");
    EXPECT_EQ(sheet->html()->text_of(1156), "4");
    EXPECT_EQ(sheet->html()->text_of(1157), "7");
    // The description comes first in the list although keywords was added before it.
    EXPECT_EQ(sheet->html()->meta_list()->GetString(0), "description = The start page");

    sheet->Show();
    const std::string shot = SITE_TEST_BINARY_DIR "/file_properties_page.png";
    ASSERT_TRUE(save_window_screenshot(*sheet, shot, 800));
    EXPECT_GT(fs::file_size(shot), 0u);
    // The picture in the source tree is replaced only on request, when the variable's value begins
    // with 1; an ordinary run leaves the sources untouched.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(shot, SITE_SOURCE_DIR "/docs/screenshots/file_properties_page.png",
                      fs::copy_options::overwrite_existing);

    // A click marks the page; nothing changes on disk before Apply.
    general.click_read_only();
    EXPECT_TRUE(general.is_modified());
    EXPECT_TRUE(sheet->FindWindow(wxID_APPLY)->IsEnabled());
    // The word is still 1 after the click and becomes 3 once Apply has removed the owner's write
    // bit.
    EXPECT_EQ(file_attribute_word((root / "index.html").string()), 1);
    ASSERT_TRUE(sheet->press_apply());
    EXPECT_EQ(file_attribute_word((root / "index.html").string()), 3) << "no owner write bit";
    // Apply also has the source refresh the changed entry, and it disables its own button again.
    EXPECT_THAT(source.refreshed, ElementsAre("/index.html"));
    EXPECT_FALSE(sheet->FindWindow(wxID_APPLY)->IsEnabled());
    sheet->Destroy();

    // Shown again, the page reads the attribute from disk; on a site read over HTTP the box
    // cannot be changed.
    source.local = false;
    // With no status code the page falls back to the text for the failure kind.
    source.status = 0;
    source.failure = 2;
    auto* again = new CDlgFileProperties(m_frame, page(), source);
    EXPECT_TRUE(again->general()->read_only_box()->GetValue());
    EXPECT_FALSE(again->general()->read_only_box()->IsEnabled());
    EXPECT_EQ(again->general()->text_of(1025), "Unable to connect to server");
    // The click has no effect on a site that is not local, so the page is not marked as modified.
    again->general()->click_read_only();
    EXPECT_FALSE(again->general()->is_modified());
    again->Destroy();
}

TEST_F(FileProperties, AFolderIsTotalledInTheBackground)
{
    CFolderSource source(root);
    CElement folder;
    folder.set_path("/docs/");
    folder.set_type(element_type::kFolder);
    auto* sheet = new CDlgFileProperties(m_frame, folder, source);
    EXPECT_EQ(sheet->html(), nullptr) << "a folder shows no HTML page";
    CDlgPropGeneral& general = *sheet->general();
    EXPECT_EQ(general.text_of(1017), "docs");
    EXPECT_EQ(general.text_of(1350), "Contains:");
    // Waits at most about five seconds, 500 times 10 ms, so a stuck task fails the next check
    // instead of hanging the run.
    for (int i = 0; i < 500 && general.task().state() != CBackgroundTask::kFinished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(general.task().state(), CBackgroundTask::kFinished);
    // The loop above only sleeps and handles no events, so what the background count sent to the
    // window is delivered here, before the texts are read.
    pump_messages();
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(general.text_of(1024), "2 Files, 1 Folders");
    // 8 / 1024 is 0.0078, which rounds to 0.01 KB.
    EXPECT_EQ(general.text_of(1020), "0.01 KB (8 bytes)");
    sheet->Destroy();
}

TEST_F(FileProperties, ClosingWhileAFolderIsCountedWaitsAndKeepsTheWindowsServed)
{
    CFolderSource source(root);
    // Set before the sheet is created, because the count starts with it; otherwise it could finish
    // before the check for a running task.
    source.hold = true;
    CElement folder;
    folder.set_path("/docs/");
    folder.set_type(element_type::kFolder);
    auto* sheet = new CDlgFileProperties(m_frame, folder, source);
    EXPECT_EQ(sheet->general()->task().state(), CBackgroundTask::kRunning);
    bool served = false;
    // This call is queued and runs only if the main thread handles events, which within this test
    // happens while the sheet is being deleted.
    m_frame->CallAfter([&] { served = true; });
    // The main thread is busy in the delete below, so another thread has to release the count, 200
    // ms later.
    std::thread release(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            source.hold = false;
        });
    delete sheet; // waits for the count, handling the user interface's events meanwhile
    // The thread uses source by reference, and destroying a thread that was not joined would end
    // the program.
    release.join();
    // The count ran to its end and was not cut short by the closing sheet.
    EXPECT_TRUE(source.counted);
    EXPECT_TRUE(served);
}
} // namespace
