// export_dialogs_test.cpp: the export file dialog's box, the Credits dialog's scrolling and the
// Enter Network Password dialog.
#include "dialogs/dlg_credits.h"
#include "dialogs/dlg_export.h"
#include "dialogs/dlg_network_password.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
class ExportDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Labels and messages are read from this table. A fatal failure in SetUp makes GoogleTest
        // skip the test body.
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
        m_frame = new wxFrame(nullptr, wxID_ANY, "dialogs");
    }
    void TearDown() override { m_frame->Destroy(); }
    wxFrame* m_frame = nullptr;
};

TEST_F(ExportDialogs, TheExportSelectedBox)
{
    const struct
    {
        bool allow;
        int clicks;
        int flag;
    } cases[] = {
        {true, 0, 0},
        {true, 1, 1},
        {true, 2, 0}, // set and cleared again
        {false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clicks);
        CDlgExportFiles dialog(false, "txt", "VPExport", load_string(743), m_frame);
        // Has to come before create_extra, which builds the box enabled or disabled accordingly.
        dialog.set_allow_selected(c.allow);
        // The extra controls are created directly on the frame, so the box can be tested without
        // opening the file dialog.
        CExportFilesExtra* extra = dialog.create_extra(m_frame);
        EXPECT_EQ(extra->check_box()->IsEnabled(), c.allow);
        EXPECT_EQ(extra->check_box()->GetLabel(), "Export selected files");
        for (int i = 0; i < c.clicks; ++i)
            extra->on_check();
        EXPECT_EQ(dialog.export_selected(), c.flag);
        extra->Destroy();
    }
}

TEST_F(ExportDialogs, CreditsRiseAndStartAgainAfter821Moves)
{
    auto* credits = new CDlgCredits(m_frame);
    EXPECT_NE(credits->text_control()->GetLabel().Find("Vorda Plexarium"), wxNOT_FOUND);
    const wxRect start = credits->start_rect();
    // The counter is static and outlives a single dialog, so it need not start at zero here.
    const int first = CDlgCredits::tick_count();
    // Counting from where this run's counter stands.
    for (int i = first; i <= 820; ++i)
        credits->tick();
    EXPECT_EQ(CDlgCredits::tick_count(), 821);
    EXPECT_EQ(credits->current_rect().GetBottom(), start.GetBottom()) << "the bottom stays";
    // Each tick lifts the top edge by one pixel while the bottom stays, so the control grows
    // taller. The loop makes 821 - first ticks; from a count of 0 the top ends 821 pixels higher.
    EXPECT_EQ(credits->current_rect().y, start.y - (821 - first));
    // At a count of 821 the next tick moves nothing: it sets the count to 0 and puts the control
    // back in its starting place.
    credits->tick();
    EXPECT_EQ(CDlgCredits::tick_count(), 0);
    EXPECT_EQ(credits->current_rect(), start);
    credits->tick();
    EXPECT_EQ(credits->current_rect().y, start.y - 1);
    credits->Destroy();
}

TEST_F(ExportDialogs, NetworkPasswordWithEmptyFields)
{
    CDlgNetworkPassword dialog(m_frame);
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(dialog.message().rfind("Vorda Plexarium must communicate", 0), 0u);
    EXPECT_TRUE(dialog.password_control()->HasFlag(wxTE_PASSWORD));
    // The user name and password are copied from the controls at this call, so later typing needs
    // a second transfer before the getters show it.
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.user_name(), "");
    EXPECT_EQ(dialog.password(), "");
    dialog.user_name_control()->ChangeValue("ann");
    dialog.password_control()->ChangeValue("secret");
    ASSERT_TRUE(dialog.TransferDataFromWindow());
    EXPECT_EQ(dialog.user_name(), "ann");
    EXPECT_EQ(dialog.password(), "secret");
}
} // namespace
