// The Site Properties View: the row order setting and its survival across a restart, the
// scrollable page size of both orders, and a screenshot of the view on the sample site.
#include "tests/frame/site_properties_support.h"

#include "core/link_values.h"
#include "engine/read/site_manager.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

using SitePropertiesView = CSampleSiteWindow;

std::vector<int> kinds_of(const CSitePropertyRows& rows)
{
    std::vector<int> kinds;
    for (const auto& row : rows)
        kinds.push_back(row->kind());
    return kinds;
}

TEST_F(SitePropertiesView, TheOrderSettingChoosesTheRowsAndSurvivesARestart)
{
    ASSERT_EQ(view().get_site_props_order(), 0);
    const std::vector<int> statistics = kinds_of(view().site_property_rows());
    ASSERT_EQ(statistics.size(), 25u);
    EXPECT_EQ(std::vector<int>(statistics.begin(), statistics.begin() + 3),
              (std::vector<int>{1, 6, 4}));

    view().set_site_props_order(1);
    EXPECT_EQ(view().site_property_rows().size(), 17u);
    EXPECT_EQ(kinds_of(view().site_property_rows()).back(), 34);

    // The main window goes and comes back: the view reads the order it stored.
    destroy_frame();
    EXPECT_EQ(app_profile().get_int("Settings", "SitePropType", 0), 1);
    make_frame(kPlace);
    EXPECT_EQ(view().get_site_props_order(), 1);
    EXPECT_EQ(view().site_property_rows().size(), 17u);
    view().set_site_props_order(0);
}

TEST_F(SitePropertiesView, ThePageGrowsWithTheRootAndTheSettingsLists)
{
    set_display_scale(1.0);
    // No site: no root, and the settings lists count no extra lines.
    EXPECT_EQ(view().site_properties_virtual_size(), wxSize(375, 16 * (25 + 9)));
    view().set_site_props_order(1);
    EXPECT_EQ(view().site_properties_virtual_size(), wxSize(375, 16 * (17 + 9)));

    ASSERT_TRUE(read_sample_site());
    const std::string root = m_document->site_manager()->site_root();
    ASSERT_FALSE(root.empty());
    const int width = static_cast<int>(wxString::FromUTF8(root).length()) * 8 + 350 + 25;
    // A local site: the realms, aliases and exclusions of nothing add nothing.
    EXPECT_EQ(view().site_properties_virtual_size(), wxSize(width, 16 * (17 + 9)));
    // 17 excluded paths are 16 lines more, 13 of them at the view's spacing.
    for (int i = 0; i < 17; ++i)
        m_document->site().exclude_paths.push_back("/private/" + std::to_string(i));
    EXPECT_EQ(view().site_properties_virtual_size(), wxSize(width, 16 * (13 + 17 + 9)));
    set_display_scale(1.5);
    EXPECT_EQ(view().site_properties_virtual_size().y, static_cast<int>(1.5 * 16 * (13 + 26)));
    set_display_scale(1.0);
    view().set_site_props_order(0);
    EXPECT_EQ(view().site_properties_virtual_size(), wxSize(width, 16 * (25 + 9)));
}

TEST_F(SitePropertiesView, ScreenshotOfTheSampleSite)
{
    ASSERT_TRUE(read_sample_site());
    ASSERT_EQ(view().set_view_mode(kModeSiteProperties), 1);
    EXPECT_EQ(m_frame->status_text(), "Site Properties View");
    // The view's own painting, drawn into a picture of its size: a grab of the screen would
    // show whatever other test window stands in front of it.
    const wxSize size = view().GetClientSize();
    ASSERT_GT(size.x, 400);
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC memory(bitmap);
        memory.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        memory.Clear();
        view().draw_site_properties(memory, nullptr);
    }
    wxImage::AddHandler(new wxPNGHandler);
    const wxImage image = bitmap.ConvertToImage();
    // The rows are drawn: the pane is not one colour.
    bool varied = false;
    for (int y = 0; y < image.GetHeight() && !varied; y += 2)
        for (int x = 0; x < image.GetWidth() && !varied; x += 2)
            varied = image.GetRed(x, y) != image.GetRed(0, 0);
    EXPECT_TRUE(varied);
    const std::string path = SITE_TEST_BINARY_DIR "/site_properties_view.png";
    ASSERT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_GT(fs::file_size(path), 3000u);
    // SITE_UPDATE_SCREENSHOTS=1 refreshes the picture kept with the documentation.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/site_properties_view.png",
                      fs::copy_options::overwrite_existing);
}

} // namespace
