// help_buttons_test.cpp: the dialogs' Help buttons, pressed as a user does: each opens its own
// section of the help, and a desktop without a program for HTML pages is told so.
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_compare_sites.h"
#include "dialogs/dlg_ftp_browse.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/dlg_proxy.h"
#include "dialogs/dlg_realms.h"
#include "dialogs/dlg_send_mail.h"
#include "dialogs/dlg_site_lists.h"
#include "dialogs/dlg_tessals.h"
#include "dialogs/quorset_tip.h"
#include "document/help_pages.h"
#include "engine/read/site_info.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Takes any window, so what FindWindow returns can be passed without a cast. The handler has run
// by the time this returns, and its effects can be checked at once.
void click(wxWindow& button)
{
    wxCommandEvent event(wxEVT_BUTTON, button.GetId());
    event.SetEventObject(&button);
    button.GetEventHandler()->ProcessEvent(event);
}

// Replaces the two ways a Help button can reach the user, the program that opens pages and the
// prompt, with logs, so that no browser starts and no message box blocks the run.
class HelpButtons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "help");
        set_help_opener_for_testing(
            [this](const std::string& url)
            {
                opened.push_back(url);
                // The result tells the dialog whether a page could be opened; a test sets opens to
                // false to play a desktop without such a program.
                return opens;
            });
        set_prompt_hook_for_testing(
            [this](const CPromptRecord& record)
            {
                prompts.push_back(record.id);
                return false;
            });
    }
    // Both hooks hold this and have to go before the fixture does. Destroying the frame also takes
    // along any child dialog a failed assertion left behind.
    void TearDown() override
    {
        set_help_opener_for_testing(nullptr);
        set_prompt_hook_for_testing(nullptr);
        m_frame->Destroy();
    }
    wxFrame* m_frame = nullptr;
    std::vector<std::string> opened;
    std::vector<int> prompts;
    bool opens = true;
};

TEST_F(HelpButtons, EachDialogsHelpOpensItsOwnSection)
{
    // The factories below capture these by reference, so they are declared first and outlive every
    // dialog built from them.
    std::vector<CRealm> realms;
    std::vector<std::string> servers;
    std::vector<std::string> paths;
    std::vector<CAlias> aliases;
    std::vector<std::string> mappings;
    std::vector<std::string> macro_paths;
    CProxySettings proxy;
    CDlgRealms::Options monitor_realms;
    monitor_realms.template_number = 313;
    const CElement page;
    const struct
    {
        // Each row holds a function and not a finished dialog, so a dialog exists only during its
        // own turn. The section is the number its help address must end up at.
        const char* name;
        std::function<wxDialog*(wxWindow*)> make;
        int section;
    } rows[] = {
        {"Open Site", [](wxWindow* p) { return new CDlgOpenSite(p); }, 251},
        {"Compare Sites", [](wxWindow* p) { return new CDlgCompareSites(p, ""); }, 146},
        {"Tessals",
         [&](wxWindow* p) { return new CDlgAssertions(p, page, {}, "index.html", nullptr); }, 147},
        {"Add Tessal",
         [&](wxWindow* p) { return new CDlgAddAssertion(p, page, "index.html", nullptr); }, 148},
        {"Exclude", [&](wxWindow* p) { return new CDlgExclude(p, paths); }, 141},
        {"Aliases", [&](wxWindow* p) { return new CDlgAliases(p, aliases, true); }, 142},
        {"Net.Data", [&](wxWindow* p) { return new CDlgNetData(p, mappings, macro_paths, true); },
         138},
        {"Password Information", [](wxWindow* p) { return new CDlgPasswordInfo(p); }, 126},
        {"Realms", [&](wxWindow* p) { return new CDlgRealms(p, realms); }, 144},
        {"Servers", [&](wxWindow* p) { return new CDlgServers(p, servers); }, 152},
        {"Proxy", [&](wxWindow* p) { return new CDlgProxy(p, proxy); }, 125},
        {"FTP Browse", [](wxWindow* p) { return new CDlgFtpBrowse(p, {}); }, 151},
        {"Send Mail", [](wxWindow* p) { return new CDlgSendMail(p); }, 106},
        // Hosted by sentix, the same dialogs name sentix's templates.
        {"sentix's Realms", [&](wxWindow* p) { return new CDlgRealms(p, realms, monitor_realms); },
         313},
        {"sentix's Servers", [&](wxWindow* p) { return new CDlgServers(p, servers, 1242); }, 1242},
        {"sentix's Exclude", [&](wxWindow* p) { return new CDlgExclude(p, paths, 310); }, 310},
        {"sentix's Aliases", [&](wxWindow* p) { return new CDlgAliases(p, aliases, true, 311); },
         311},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        opened.clear();
        wxDialog* dialog = row.make(m_frame);
        // Every one of these dialogs gives its Help button the id 1299, which lets one loop serve
        // them all.
        wxWindow* help = dialog->FindWindow(1299);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(wxDynamicCast(help, wxButton)->GetLabel(), "&Help");
        click(*help);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), help_topic_url(kHelpContextDialogBase + row.section));
        // The line above builds its expectation with the same help_topic_url the program has.
        // Looking for the plain anchor, such as #t251 for Open Site, checks that function as well.
        EXPECT_NE(opened.front().find("#t" + std::to_string(row.section)), std::string::npos);
        dialog->Destroy();
    }
    // As the opener reported success each time, no prompt may have appeared.
    EXPECT_TRUE(prompts.empty());
}

TEST_F(HelpButtons, WithoutAProgramForPagesTheUserIsTold)
{
    opens = false;
    CDlgPasswordInfo dialog(m_frame);
    // The opener is still tried once; its failure is what leads to prompt 161.
    click(*dialog.FindWindow(1299));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(prompts, std::vector<int>{161});
}

TEST_F(HelpButtons, TheQuorsetTipPlacesItsButtonsBelowTheTextAndOpensItsHelp)
{
    auto* tip = new CDlgQuorsetTip();
    // The tip is not shown, so the size event is sent by hand to make it lay out its controls
    // before they are measured.
    tip->SetClientSize(300, 420);
    tip->SendSizeEvent();
    wxWindow* close = tip->FindWindow(wxID_CANCEL);
    wxWindow* help = tip->help_button();
    wxWindow* check = tip->FindWindow(1185);
    ASSERT_NE(close, nullptr);
    ASSERT_NE(check, nullptr);
    // A copy, taken before the window grows, which the wider layout is compared with further down.
    const wxRect text = tip->text_box()->GetRect();
    // The buttons share one row at the bottom, centred together; the check box is above them
    // and the text above that, as wide as the window less its margins.
    EXPECT_EQ(close->GetPosition().y, help->GetPosition().y);
    EXPECT_GT(help->GetPosition().x, close->GetRect().GetRight());
    // The middle between the left edge of Close and the right edge of Help, which must be half of
    // the 300 wide client area; 3 pixels are allowed for rounding.
    const int row_middle = (close->GetPosition().x + help->GetRect().GetRight()) / 2;
    EXPECT_NEAR(row_middle, 150, 3);
    EXPECT_LT(check->GetRect().GetBottom(), close->GetPosition().y);
    EXPECT_LT(text.GetBottom(), check->GetPosition().y);
    // Holds only if the margins left and right are equal: the left one counted twice plus the text
    // makes up the full width.
    EXPECT_EQ(text.x * 2 + text.width, 300);
    EXPECT_GT(text.height, 200);
    // A wider window keeps the row in its middle.
    tip->SetClientSize(500, 420);
    tip->SendSizeEvent();
    const int wider_middle = (close->GetPosition().x + help->GetRect().GetRight()) / 2;
    EXPECT_NEAR(wider_middle, 250, 3);
    // The margins stay as they were, so all of the 200 pixels gained go to the text.
    EXPECT_EQ(tip->text_box()->GetRect().width, text.width + 200);
    click(*help);
    EXPECT_EQ(opened, std::vector<std::string>{help_topic_url(kHelpContextDialogBase + 134)});
    tip->Destroy();
}

} // namespace
