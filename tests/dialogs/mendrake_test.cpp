// The link-repair confirmation dialog: what it says and offers for each operation, the stored
// answer that skips it, and its Details list.
#include "dialogs/dlg_mendrake.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tests/support/window_screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// Checks the link-repair dialog in two ways: by building it from a preview of an operation and
// reading its controls, and by asking for the stored answer, which needs no dialog. A preview with
// one moved page and three linking files is the usual starting point, and tests alter their own
// copy of it. The fixture loads the strings and switches the dialog on in the settings before each
// test, so a test that switches it off cannot affect the next.
CLinkRepairPreview move_preview()
{
    CLinkRepairPreview preview;
    preview.item_count = 1;
    preview.operation = 0;
    preview.link_count = 3;
    preview.own_link_count = 1;
    preview.moved_page_allowed = true;
    preview.affected_files = {{"When moving /docs/a.html", 0},
                              {"/index.html", 1},
                              {"/docs/b.html", 1},
                              {"/other/c.html", 1}};
    return preview;
}

class MendrakeDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        load_program_strings("plexarium");
        app_profile().write_int("Settings", "UseMendrake", 1);
    }
};

TEST_F(MendrakeDialog, EachOperationShowsItsCountsAndOffersWhatItCanDo)
{
    CLinkRepairPreview copy;
    copy.item_count = 1;
    copy.operation = 2;
    // The entry with the value 0 names the operation and is no linking file, so the dialog has
    // nothing to count or list.
    copy.affected_files = {{"When copying /a.html", 0}};
    CLinkRepairPreview del = move_preview();
    del.operation = 1;
    del.moved_page_allowed = false;
    const struct
    {
        const char* what;
        CLinkRepairPreview preview;
        const char* question;
        bool repair_enabled, stub_enabled, details_enabled;
    } cases[] = {
        {"move", move_preview(), "3 links, in 3 files, will be affected", true, true, true},
        {"copy with no links", copy, "no links will be affected", false, false, false},
        {"delete", del, "3 links, in 3 files, will be affected by this operation", false, false,
         true},
    };
    for (const auto& c : cases)
    {
        CDlgMendrake dialog(nullptr, c.preview);
        EXPECT_NE(dialog.question()->GetLabel().utf8_string().find(c.question), std::string::npos)
            << c.what << ": " << dialog.question()->GetLabel();
        EXPECT_EQ(dialog.repair_button()->IsEnabled(), c.repair_enabled) << c.what;
        EXPECT_EQ(dialog.stub_box()->IsEnabled(), c.stub_enabled) << c.what;
        EXPECT_EQ(dialog.details_button()->IsEnabled(), c.details_enabled) << c.what;
    }
    CDlgMendrake dialog(nullptr, move_preview());
    EXPECT_EQ(dialog.answer(), 1) << "repair is chosen at first";
    dialog.stub_box()->SetValue(true);
    // SetValue sends no wx event, so answer() must be right from the controls' state alone.
    // Leaving the links counts 2 and the stub box adds 4, which gives 6.
    dialog.leave_button()->SetValue(true);
    EXPECT_EQ(dialog.answer(), 6);
}

TEST_F(MendrakeDialog, TheDetailsListTheFilesSortedAsTextWithTheirLinks)
{
    CLinkRepairPreview preview = move_preview();
    // Two links from one file bring out the plural. The heading line has no count and comes last
    // because its W sorts after the spaces and slashes of the file lines.
    preview.affected_files["/docs/b.html"] = 2;
    CDlgMendrake dialog(nullptr, preview);
    EXPECT_EQ(dialog.details_text(), "The following files will be updated:\r\n"
                                     "        ->/docs/b.html (2 Links)\r\n"
                                     "        ->/index.html (1 Link)\r\n"
                                     "        ->/other/c.html (1 Link)\r\n"
                                     "When moving /docs/a.html\r\n");
}

TEST_F(MendrakeDialog, SwitchedOffItAnswersFromTheSettings)
{
    CProfile& profile = app_profile();
    profile.write_int("Settings", "UseMendrake", 0);
    const struct
    {
        // The answer is 1 for repair or 2 for leave, plus 4 for stubs, so repair with stubs gives
        // 5. An AlwaysFix of 2 does not count as 1: the last row gets just the 4 of the stubs.
        int always, never, stubs, answer;
    } cases[] = {{1, 0, 0, 1}, {1, 0, 1, 5}, {0, 1, 0, 2}, {2, 0, 1, 4}};
    for (const auto& c : cases)
    {
        profile.write_int("Settings", "AlwaysFix", c.always);
        profile.write_int("Settings", "NeverFix", c.never);
        profile.write_int("Settings", "LeaveStubs", c.stubs);
        EXPECT_EQ(CDlgMendrake::stored_answer(), c.answer);
    }
    // The last row's values are still stored, so the 0 comes from UseMendrake alone.
    profile.write_int("Settings", "UseMendrake", 1);
    EXPECT_EQ(CDlgMendrake::stored_answer(), 0) << "shown: no stored answer";
}

TEST_F(MendrakeDialog, ItsPictureIsWritten)
{
    CDlgMendrake dialog(nullptr, move_preview());
    dialog.Show();
    const std::string shot = SITE_TEST_BINARY_DIR "/mendrake_dialog.png";
    // file_size() throws when the file is missing, so a failed picture has to end the test here.
    ASSERT_TRUE(save_window_screenshot(dialog, shot, 800));
    EXPECT_GT(fs::file_size(shot), 0u);
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(shot, SITE_SOURCE_DIR "/docs/screenshots/mendrake_dialog.png",
                      fs::copy_options::overwrite_existing);
    dialog.Hide();
}
} // namespace
