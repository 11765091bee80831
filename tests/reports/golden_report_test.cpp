// golden_report_test.cpp: whole reports of fixture sites, read through the engine and loaded from
// a saved site map, compared page by page with reviewed golden files; and a hostile site whose
// texts must never become markup.
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/read/site_map_file.h"
#include "reports/html_report.h"
#include "reports/report_sections.h"
#include "reports/site_property_rows.h"
#include "reports/site_report.h"
#include "tests/engine/site_read_support.h"
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace site_read;

namespace
{
constexpr std::int64_t kReadStart = 925916400; // May 5, 1999 3:00 PM UTC
constexpr std::int64_t kReadEnd = 925916827;
constexpr std::int64_t kGenerated = 925920000;

/// The statistics rows read the site as the document holds it.
class CFixedSource : public CSitePropertySource
{
public:
    explicit CFixedSource(const CSiteInfo& site) : m_site(site) {}
    const CSiteInfo* property_site() const override { return &m_site; }
    bool is_scan_in_progress() const override { return false; }
    std::int64_t now() const override { return kReadEnd; }

private:
    const CSiteInfo& m_site;
};

/// Every page below folder, by its path relative to the folder.
std::vector<std::string> pages_below(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".htm")
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string sorted_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from))
    {
        lines.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    lines.push_back(text.substr(from));
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

bool valid_utf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

/// tidy's verdict on a page: 0 clean, 1 warnings, 2 errors; -1 when tidy is not installed.
int tidy_verdict(const std::filesystem::path& page)
{
    if (std::system("command -v tidy >/dev/null 2>&1") != 0)
        return -1;
    const std::string command = "tidy -q -e '" + page.string() + "' >/dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
}

class GoldenReport : public ReportFolderTest
{
protected:
    void SetUp() override
    {
        ReportFolderTest::SetUp();
        m_read_env.SetUp();
        const char* tz = std::getenv("TZ");
        m_saved_tz = tz != nullptr ? tz : "";
        m_had_tz = tz != nullptr;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override
    {
        if (m_had_tz)
            ::setenv("TZ", m_saved_tz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        m_read_env.TearDown();
        ReportFolderTest::TearDown();
    }

    /// Reads a folder into site as the document does, with fixed reading times.
    void read_folder(CSiteInfo& site, const std::string& native_folder)
    {
        site.SiteAddress = folder_address(native_folder) + "index.html";
        site.exclude_paths = {"/private"};
        // One agent, so that every list comes out in the same order on every run.
        auto owned = std::make_unique<CSiteManager>(1);
        CSiteManager& manager = *owned;
        site.set_site_manager(std::move(owned));
        CProxySettings proxy;
        CError status;
        ASSERT_TRUE(manager.Initialize(site, kAccessLocalFolder, proxy, status))
            << status.get_code();
        ASSERT_TRUE(wait_for_read(manager, m_window));
        manager.refresh_statistics(site.statistics);
        site.ReadStart = kReadStart;
        site.ReadEnd = kReadEnd;
        site.ServerSoftware = "Local folder";
    }

    /// Writes the whole report of site, every section and the object pages on, into out.
    void write_report(const CSiteInfo& site, const std::filesystem::path& out)
    {
        CFixedSource rows(site);
        CHtmlReport report(host, shipped_templates(), report_site_of(site, &rows));
        CSiteInfo options = site;
        options.HtmlReports.path = out.string();
        options.HtmlReports.properties = 1;
        apply_report_options(report, options);
        report.set_generated_time_for_testing(kGenerated);
        const CFileURLSite link_site = link_site_of(site);
        collect_report_sections(report, *site.site_manager(), &link_site);
        ASSERT_TRUE(report.generate(site.site_manager())) << report.status().get_code();
    }

    /// A page with the machine's own parts (the fixture's folder, file-tree dates) replaced.
    static std::string portable_page(std::string text, const std::string& site_folder)
    {
        for (std::size_t at = text.find(site_folder); at != std::string::npos;
             at = text.find(site_folder, at))
            text.replace(at, site_folder.size(), "@SITE@");
        // File-tree dates are the checkout's: "<td>YYYY/MM/DD</td>" becomes "<td>@DATE@</td>".
        const std::string form = "<td>0000/00/00</td>";
        for (std::size_t at = text.find("<td>"); at != std::string::npos;
             at = text.find("<td>", at + 1))
        {
            if (text.size() - at < form.size())
                break;
            bool date = true;
            for (std::size_t k = 0; k < form.size() && date; ++k)
                date = form[k] == '0' ? std::isdigit(static_cast<unsigned char>(text[at + k])) != 0
                                      : text[at + k] == form[k];
            if (date)
                text.replace(at, form.size(), "<td>@DATE@</td>");
        }
        return text;
    }

    /// Compares every page of out with the golden files of name; SITE_UPDATE_GOLDEN=1 rewrites
    /// them instead, for review as a diff.
    void compare_with_golden(const std::filesystem::path& out, const std::string& name,
                             const std::string& site_folder)
    {
        const std::filesystem::path golden =
            std::filesystem::path(SITE_SOURCE_DIR) / "tests/data/reports" / name;
        const std::vector<std::string> pages = pages_below(out);
        if (std::getenv("SITE_UPDATE_GOLDEN") != nullptr)
        {
            std::filesystem::remove_all(golden);
            for (const std::string& page_name : pages)
            {
                std::filesystem::create_directories((golden / page_name).parent_path());
                std::ofstream(golden / page_name, std::ios::binary)
                    << portable_page(read_text_file(out / page_name), site_folder);
            }
        }
        EXPECT_EQ(pages, pages_below(golden));
        for (const std::string& page_name : pages)
        {
            SCOPED_TRACE(page_name);
            EXPECT_EQ(portable_page(read_text_file(out / page_name), site_folder),
                      read_text_file(golden / page_name));
        }
    }

    CHeadlessMainWindow m_window;

private:
    class CReadEnvironment : public site_read::CSiteReadTest
    {
    public:
        using CSiteReadTest::SetUp;
        using CSiteReadTest::TearDown;
        void TestBody() override {}
    };
    CReadEnvironment m_read_env;
    std::string m_saved_tz;
    bool m_had_tz = false;
};

TEST_F(GoldenReport, BasicFixtureReadAndLoadedFromItsSiteMapGiveTheGoldenPages)
{
    const std::string site_folder = fixture_folder("basic") + "/site";
    CSiteInfo site;
    read_folder(site, site_folder);
    write_report(site, folder / "read");
    compare_with_golden(folder / "read", "basic", site_folder);

    // The same site from its site map: the same pages. A site map keeps no inbound lists; the
    // loader rebuilds them in the order of the pages' own links, so an object page may list the
    // pages that link to it in another order, and only there.
    CSiteMapError error;
    const std::string map = (folder / "site.vpx").string();
    ASSERT_TRUE(save_site_map(site, map, error)) << error.message;
    CSiteInfo loaded;
    ASSERT_EQ(load_site_map(map, loaded, error), SiteMapLoad::Loaded) << error.message;
    ASSERT_NE(loaded.site_manager(), nullptr);
    write_report(loaded, folder / "loaded");
    for (const std::string& page_name : pages_below(folder / "read"))
    {
        SCOPED_TRACE(page_name);
        std::string loaded_page = read_text_file(folder / "loaded" / page_name);
        std::string read = read_text_file(folder / "read" / page_name);
        if (page_name.starts_with("properties/"))
        {
            loaded_page = sorted_lines(loaded_page);
            read = sorted_lines(read);
        }
        EXPECT_EQ(loaded_page, read);
    }

    for (const std::string& page_name : pages_below(folder / "read"))
        EXPECT_EQ(tidy_verdict(folder / "read" / page_name) > 0, false) << page_name;
}

TEST_F(GoldenReport, HostileSiteTextsNeverBecomeMarkup)
{
    // Titles, authors, META texts and addresses that try to break out of their place in a page,
    // with NUL bytes and bytes that are no UTF-8.
    const std::filesystem::path site_folder = folder / "hostile";
    std::filesystem::create_directories(site_folder);
    const auto write = [&](const std::string& name, const std::string& text)
    { std::ofstream(site_folder / name, std::ios::binary) << text; };
    static const char kNastyTitle[] = "<script>alert(1)</script>\"'&\0\xff\xfe end";
    const std::string nasty_title(kNastyTitle, sizeof kNastyTitle - 1);
    write("index.html",
          "<html><head><title>" + nasty_title +
              "</title><meta name=\"author\" content=\"&lt;img src=x onerror=alert(2)&gt;\">"
              "<meta name=\"description\" content=\"<b>bold</b>\"></head><body>"
              "<a href=\"missing&quot;onmouseover=&quot;alert(3).html\">x</a>"
              "<a href=\"gone<script>alert(4)</script>.html\">y</a>"
              "<a href=\"bad\xc3\x28name.html\">z</a>"
              "<a href=\"page2.html\">p</a></body></html>");
    write("page2.html", "<html><head><title>\"><svg onload=alert(5)></title></head><body>"
                        "<a href=\"javascript:alert(6)\">j</a>"
                        "<img src=\"'><script>alert(7)</script>.gif\"></body></html>");
    write("orphan<i>x</i>.html", "<html><head><title>orphan</title></head></html>");

    CSiteInfo site;
    read_folder(site, site_folder.string());
    write_report(site, folder / "report");

    const std::vector<std::string> pages = pages_below(folder / "report");
    ASSERT_GT(pages.size(), 5u);
    for (const std::string& page_name : pages)
    {
        SCOPED_TRACE(page_name);
        const std::string text = read_text_file(folder / "report" / page_name);
        EXPECT_EQ(text.find("<script"), std::string::npos);
        EXPECT_EQ(text.find("<svg"), std::string::npos);
        EXPECT_EQ(text.find("<img src=x"), std::string::npos);
        EXPECT_EQ(text.find("<b>bold"), std::string::npos);
        EXPECT_EQ(text.find("<i>x"), std::string::npos);
        EXPECT_EQ(text.find("\"onmouseover"), std::string::npos);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_TRUE(valid_utf8(text));
        EXPECT_LT(tidy_verdict(folder / "report" / page_name), 2) << "tidy found errors";
    }
    // The broken links are listed, as text.
    const std::string broken = read_text_file(folder / "report/broken.htm");
    EXPECT_NE(broken.find("/gone&lt;script&gt;"), std::string::npos) << broken;
    EXPECT_NE(broken.find("/missing&quot;onmouseover=&quot;alert(3).html"), std::string::npos);
}
} // namespace
