// The repair commands of the main window on a site read from a local folder: Fix Link from the
// menu through its input dialog to the rewritten pages, and Deploy Site with nothing marked.
#include "core/url.h"
#include "dialogs/shared_dialogs.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both pages link to the same absent file by different relative paths: "missing.html" from the
// root and "../missing.html" from docs/ each resolve to /missing.html. One broken target with two
// referring pages lets a test see whether a repair reaches every page.
class RepairCommandsTest : public CFolderSiteWindowTest
{
protected:
    RepairCommandsTest() : CFolderSiteWindowTest("repair_commands") {}

    void SetUp() override
    {
        CFolderSiteWindowTest::SetUp();
        write("index.html", "<a href=\"docs/a.html\">a</a> <a href=\"missing.html\">m</a>");
        write("docs/a.html", "<a href=\"../missing.html\">m</a>");
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // site that has been read.
        ASSERT_TRUE(read_folder_site());
    }

    CPlexariumView& view() { return *m_frame->get_main_view(); }
};

TEST_F(RepairCommandsTest, FixLinkFromTheMenuAsksTheNewAddressAndRewritesEveryPage)
{
    view().show_list_view(kKindLinksNotFound);
    // The list fills while events are processed, so the condition pumps them itself. Not filling
    // is no proof of rows, and row(0) below needs at least one, hence both checks.
    ASSERT_TRUE(wait_while_pumping(
        [this]
        {
            wxTheApp->ProcessPendingEvents();
            return !view().list_control()->is_filling() && view().list_control()->row_count() > 0;
        },
        20s));
    view().list_control()->select_row(view().list_control()->row(0).text);
    ASSERT_TRUE(m_frame->query_command(kCmdFixLink).enabled) << "a broken link is selected";

    // The driver has to exist before run_command, because the dialog is opened and answered inside
    // that call.
    CModalDriver<CDlgInput> driver(
        [](CDlgInput& dialog)
        {
            // The edit field is found by its type among the dialog's direct children. The address
            // goes in with backslashes, while the pages are expected to hold it as /docs/a.html.
            for (wxWindow* child : dialog.GetChildren())
                if (auto* edit = dynamic_cast<wxTextCtrl*>(child))
                    edit->SetValue("\\docs\\a.html");
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog.FindWindow(wxID_OK));
            dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
        });
    ASSERT_TRUE(m_frame->run_command(kCmdFixLink));
    EXPECT_TRUE(driver.done()) << "the new address was asked for";
    // Both links end up with the same root-relative address although they were written differently
    // before; the intact link to docs/a.html keeps its relative form.
    EXPECT_EQ(read("index.html"), "<a href=\"docs/a.html\">a</a> <a href=\"/docs/a.html\">m</a>");
    EXPECT_EQ(read("docs/a.html"), "<a href=\"/docs/a.html\">m</a>");
    const CLinkGraph& graph = m_document->site_manager()->graph();
    const CGraphNode* target = graph.lookup("/docs/a.html");
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target->element.get_link_status(), kLinkBroken);
}

TEST_F(RepairCommandsTest, RenameFromAListRowAsksTheNameAndRewritesTheLinksToTheFile)
{
    app_profile().write_int("Settings", "UseMendrake", 0); // the links are fixed without asking
    view().show_list_view(kKindAllFiles);
    ASSERT_TRUE(wait_while_pumping(
        [this]
        {
            wxTheApp->ProcessPendingEvents();
            return !view().list_control()->is_filling() && view().list_control()->row_count() > 0;
        },
        20s));
    CSiteListCtrl& list = *view().list_control();
    // Rows carry a longer address than the site path, so the match is on the ending; its leading
    // slash keeps out a folder whose name merely ends in "docs".
    for (std::size_t i = 0; i < list.row_count(); ++i)
        if (list.row(i).text.ends_with("/docs/a.html"))
        {
            list.select_row(list.row(i).text);
            view().select_page(list.row(i).text); // as the click on the row does
        }
    ASSERT_TRUE(m_frame->query_command(kCmdRename).enabled);
    std::vector<std::string> asked;
    CModalDriver<CDlgInput> driver(
        [&asked](CDlgInput& dialog)
        {
            for (wxWindow* child : dialog.GetChildren())
                if (auto* edit = dynamic_cast<wxTextCtrl*>(child))
                {
                    // The offered name must be read before SetValue replaces it. Comparing the
                    // whole vector later proves both that "a.html" was offered and that exactly
                    // one field was filled, once.
                    asked.push_back(edit->GetValue().utf8_string());
                    edit->SetValue("b.html");
                }
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(dialog.FindWindow(wxID_OK));
            dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
        });
    ASSERT_TRUE(m_frame->run_command(kCmdRename));
    app_profile().write_int("Settings", "UseMendrake", 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"a.html"}));
    EXPECT_FALSE(fs::exists(m_root / "docs/a.html"));
    // The renamed page stays in docs/, so its own "../missing.html" still resolves as before and
    // its text must not change.
    EXPECT_EQ(read("docs/b.html"), "<a href=\"../missing.html\">m</a>");
    EXPECT_EQ(read("index.html"), "<a href=\"docs/b.html\">a</a> <a href=\"missing.html\">m</a>")
        << "the link to the file follows it";
}

TEST_F(RepairCommandsTest, DeploySiteWithNothingMarkedSaysSo)
{
    // Having nothing marked does not disable the command: it runs, returns true and reports the
    // outcome only through the message id.
    ASSERT_TRUE(m_frame->query_command(kCmdDeploySite).enabled);
    ASSERT_TRUE(m_frame->run_command(kCmdDeploySite));
    EXPECT_EQ(m_frame->last_message_id(), 916);
}
} // namespace
