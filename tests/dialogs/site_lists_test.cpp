// site_lists_test.cpp: Add Aliases, Exclude from Site Scan, Net.Data, Select Sites and Password
// Information driven as a user does: entries normalised, duplicates and empty values refused,
// the caller's lists written only at OK.
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_site_lists.h"
#include "dialogs/list_entry_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

using ::testing::ElementsAre;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

namespace
{
// Drives the site's list dialogs without anyone at the screen. A global hook takes the place of
// the message box, records each number and returns answer, while a prompt set on a dialog takes
// the place of its entry dialog and hands out the queued values in typed. A test fills typed,
// calls the dialog's press methods and compares the rows, the messages and the caller's own list.
// The hook is set and cleared around each test, but the prompt has to be set again for each
// dialog.
class SiteLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "lists");
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string&)
            {
                messages.push_back(number);
                // Read when the message comes, so a test can change answer between two presses.
                return answer;
            });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to go before the fixture does.
        set_dialog_message_hook_for_testing(nullptr);
        m_frame->Destroy();
    }
    /// The entry dialog answers with the next of typed (Cancel when none is left), and keeps
    /// what it was shown.
    void answer_entries(CDlgListBase& dialog)
    {
        dialog.prompt = [this](const CEntryRequest& request, std::vector<std::string>& values)
        {
            captions.push_back(request.caption);
            // Recorded before values is overwritten, so shown holds what the dialog offered, such
            // as an entry that came back after a refusal.
            shown.push_back(values);
            // Once typed is used up the prompt cancels, which also ends a dialog that asks again
            // after each refusal.
            if (typed.empty())
                return false;
            values = typed.front();
            typed.erase(typed.begin());
            return true;
        };
    }
    wxFrame* m_frame = nullptr;
    std::vector<int> messages;
    int answer = wxID_YES;
    std::vector<std::vector<std::string>> typed;
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> captions;
};

TEST(ListEntryRules, Normalisations)
{
    EXPECT_EQ(normalize_alias_value("C:\\Web\\Images", true), "C:/Web/Images");
    // Only the flag differs from the line above: with false the whole value is lowered, drive
    // letter included.
    EXPECT_EQ(normalize_alias_value("C:\\Web\\Images", false), "c:/web/images");
    // The outer blanks go, a value without a drive gets a leading slash, and the closing backslash
    // stays as a slash.
    EXPECT_EQ(normalize_alias_value("  images\\ ", true), "/images/");
    // The bare root comes out empty, which is why entering / in the Exclude dialog adds no row.
    EXPECT_EQ(normalize_exclude_path(" /"), "");
    EXPECT_EQ(normalize_exclude_path(" \\old\\Archive "), "/old/Archive");
    EXPECT_EQ(normalize_net_data_mapping("cgi-bin\\db2www"), "/cgi-bin/db2www/");
    // Doubled leading slashes shrink to one and the closing * goes, so this spelling and the one
    // above give the same mapping.
    EXPECT_EQ(normalize_net_data_mapping("//cgi-bin/db2www/*"), "/cgi-bin/db2www/");
    EXPECT_EQ(normalize_net_data_mapping("/"), "");
    // Macro paths mix their separators: a slash in front, backslashes inside and none at the end.
    EXPECT_EQ(normalize_macro_path("macros/db/"), "/macros\\db");
    EXPECT_EQ(normalize_macro_path("\\"), "");
    EXPECT_EQ(normalize_link_value("images\\logo.gif", "index.html"), "/images/logo.gif");
    // A value that ends in a slash gets the start page's name appended, while the address with a
    // scheme below passes unchanged.
    EXPECT_EQ(normalize_link_value("Guide/", "index.html"), "/Guide/index.html");
    EXPECT_EQ(normalize_link_value("MAILTO:ann@example.org", "index.html"),
              "MAILTO:ann@example.org");
    EXPECT_EQ(normalize_link_value("c:\\x", "index.html"), "c:/x");
    EXPECT_TRUE(has_control_characters("a\r\nb"));
    // The length is given because a string built from the literal alone would stop at the null and
    // hold only the a.
    EXPECT_TRUE(has_control_characters(std::string("a\0b", 3)));
    EXPECT_FALSE(has_control_characters("plain é"));
}

TEST_F(SiteLists, AliasesAreNormalisedAndDuplicatesRefused)
{
    std::vector<CAlias> aliases = {{"/pics", "C:/web/pics"}};
    // With false both parts of an entry are lowered, but the row the caller passed in stays as
    // given until it is edited.
    CDlgAliases dialog(m_frame, aliases, false);
    answer_entries(dialog);
    // Three answers serve two presses: /PICS becomes /pics, which is taken, so the second press
    // uses up two of them.
    typed = {{"Images\\", "C:\\Web\\Images"}, {"/PICS", "d:/x"}, {"/pics2", "d:/x"}};
    dialog.press_add();
    dialog.press_add(); // refused, then entered again as /pics2
    EXPECT_THAT(messages, ElementsAre(265));
    EXPECT_EQ(shown.back(), (std::vector<std::string>{"/pics", "d:/x"}));
    EXPECT_THAT(dialog.rows(),
                ElementsAre(Pair("/pics", "C:/web/pics"), Pair("/images/", "c:/web/images"),
                            Pair("/pics2", "d:/x")));
    // Editing without a change moves the row to the end.
    dialog.select_only(0);
    typed = {{"/pics", "C:/web/pics"}};
    dialog.press_edit();
    // The edited text is normalised again, so the C: of the caller's row turns into c: although
    // nothing was changed.
    EXPECT_EQ(dialog.rows().back(),
              std::make_pair(std::string("/pics"), std::string("c:/web/pics")));
    EXPECT_EQ(captions.back(), "Edit Alias");
    // A value that is only blanks is dropped; a line break is refused.
    typed = {{"  ", "x"}, {"a\nb", "x"}};
    dialog.press_add();
    dialog.press_add();
    EXPECT_EQ(dialog.rows().size(), 3u);
    EXPECT_EQ(aliases.size(), 1u) << "the caller's list waits for OK";
    // The edit moved /pics to the end, so row 0 is now /images/. Removing it leaves /pics2 and
    // /pics, and OK stores them in that order.
    dialog.select_only(0);
    dialog.press_remove();
    ASSERT_TRUE(dialog.press_ok());
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[0].alias, "/pics2");
    EXPECT_EQ(aliases[1].target, "c:/web/pics");
}

TEST_F(SiteLists, ExcludedPathsKeepCaseAndSort)
{
    std::vector<std::string> paths = {"/b"};
    {
        CDlgExclude dialog(m_frame, paths);
        answer_entries(dialog);
        typed = {{"/Archive"}, {"/archive"}, {"/"}, {"/b"}, {"/c"}};
        // Four presses use five entries: / becomes empty and is dropped without a message, while
        // /b is already listed, raises 266 and is asked for again as /c.
        for (int i = 0; i < 4; ++i)
            dialog.editor().press_add();
        EXPECT_THAT(messages, ElementsAre(266));
        // Both spellings are kept; how the sorted list orders them is the locale's business.
        EXPECT_THAT(dialog.editor().items(),
                    UnorderedElementsAre("/Archive", "/archive", "/b", "/c"));
        // Cancel: the caller's list stays.
    }
    EXPECT_THAT(paths, ElementsAre("/b"));
    CDlgExclude dialog(m_frame, paths);
    answer_entries(dialog);
    // Nothing is selected first, so the row removed is the one the dialog starts on.
    dialog.editor().press_remove();
    EXPECT_FALSE(dialog.FindWindow(1212)->IsEnabled()) << "Edit goes with the last path";
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_TRUE(paths.empty());
}

TEST_F(SiteLists, NetDataMappingsAndMacroPaths)
{
    std::vector<std::string> mappings = {"/cgi-bin/db2www/"};
    std::vector<std::string> macros = {"/old"};
    // The last argument is false for an Internet site, which disables the macro list; the second
    // dialog passes true and can add to it.
    CDlgNetData dialog(m_frame, mappings, macros, false);
    answer_entries(dialog);
    EXPECT_FALSE(dialog.macro_paths().list()->IsEnabled()) << "an Internet site";
    typed = {{"cgi-bin/db2www"}, {"/cgi-bin/other/*"}};
    // One press takes both entries: the first becomes the mapping already listed and is refused,
    // then the prompt comes back with the normalised text.
    dialog.mappings().press_add();
    EXPECT_THAT(messages, ElementsAre(267));
    EXPECT_EQ(shown.back(), std::vector<std::string>{"/cgi-bin/db2www/"});
    EXPECT_THAT(dialog.mappings().items(), ElementsAre("/cgi-bin/db2www/", "/cgi-bin/other/"));
    // Editing to a text that normalises to itself is no duplicate.
    dialog.mappings().list()->SetSelection(0);
    typed = {{"/cgi-bin/db2www/*"}};
    dialog.mappings().press_edit();
    // The messages are not cleared in between, so one still means just the earlier 267.
    EXPECT_EQ(messages.size(), 1u);
    // No mapping left: OK asks; No keeps the dialog, Yes stores the empty lists.
    dialog.mappings().press_remove();
    // No selection is made between the two removals, so the list has to select the remaining row
    // by itself.
    dialog.mappings().press_remove();
    answer = wxID_NO;
    EXPECT_FALSE(dialog.press_ok());
    EXPECT_EQ(mappings.size(), 1u);
    answer = wxID_YES;
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_TRUE(mappings.empty());
    EXPECT_TRUE(macros.empty()) << "a disabled macro list is stored empty";

    std::vector<std::string> local_macros;
    CDlgNetData local(m_frame, mappings, local_macros, true);
    answer_entries(local);
    typed = {{"macros/db/"}};
    local.macro_paths().press_add();
    ASSERT_TRUE(local.press_ok());
    EXPECT_THAT(local_macros, ElementsAre("/macros\\db"));
}

TEST_F(SiteLists, SelectSitesClearsTheFlagsOfTheChosenSites)
{
    std::vector<CSiteEntry> sites = {{"Beta", 1}, {"alpha", 1}, {"listed", 0}};
    CDlgSelectSites dialog(m_frame, sites);
    // Sites whose not_listed is 0 are left out, so two of the three are offered.
    ASSERT_EQ(dialog.list()->GetCount(), 2u);
    // The sort ignores case; in plain byte order Beta would come before alpha.
    EXPECT_EQ(dialog.list()->GetString(0), "alpha");
    EXPECT_FALSE(dialog.press_ok());
    EXPECT_THAT(messages, ElementsAre(963));
    // Row 1 of the sorted list is Beta, which is sites[0], so the dialog has to map the row back
    // to its site.
    dialog.list()->SetSelection(1);
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_EQ(sites[0].not_listed, 0);
    EXPECT_EQ(sites[1].not_listed, 1);
}

TEST_F(SiteLists, PasswordInformation)
{
    CDlgPasswordInfo dialog(m_frame);
    dialog.realm = "<ROOT>";
    dialog.user_name = "ann";
    dialog.password = "s3cret";
    dialog.show_values();
    EXPECT_EQ(dialog.password_box()->GetValue(), "******") << "the password is never shown";
    EXPECT_TRUE(dialog.password_box()->HasFlag(wxTE_PASSWORD));
    // Untouched, the password stays as it was.
    dialog.user_box()->ChangeValue(" bob ");
    ASSERT_TRUE(dialog.press_ok());
    // The box held asterisks at OK, so copying its text would have stored those instead of the
    // password.
    EXPECT_EQ(dialog.password, "s3cret");
    EXPECT_EQ(dialog.user_name, " bob ") << "blanks are kept";
    // SetValue raises a text event as typing does, which ChangeValue does not.
    dialog.password_box()->SetValue("new");
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_EQ(dialog.password, "new");
    // A realm or user name of blanks alone counts as empty, although blanks around a name are
    // kept. A line break in the realm is refused with message 0.
    const struct
    {
        const char* realm;
        const char* user;
        int message;
    } refused[] = {
        {"   ", "ann", 168}, {"area", "", 169}, {"area", " \t", 169}, {"area\r\nX", "ann", 0}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.message);
        // Emptied for each case, so the check below sees this case's message alone.
        messages.clear();
        dialog.realm_box()->ChangeValue(c.realm);
        dialog.user_box()->ChangeValue(c.user);
        EXPECT_FALSE(dialog.press_ok());
        EXPECT_THAT(messages, ElementsAre(c.message));
        EXPECT_EQ(dialog.realm, "<ROOT>");
    }
}
} // namespace
