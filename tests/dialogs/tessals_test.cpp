// tessals_test.cpp: the Tessals and Add Tessal dialogs driven as a user does, and the rules
// they store failing and passing the pages of a site on its next read.
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_tessals.h"
#include "dialogs/tessal_value_choices.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/tessal_flags.h"
#include "tests/dialogs/read_fixture_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Pair;

namespace
{
using Row = std::pair<std::string, std::string>;

/// One step of the user in the Add Tessal dialog.
struct CEntry
{
    // One of the kTessal kinds; the editor joins it with the presence and case choices into the
    // row's flags.
    std::int32_t kind;
    std::string value;
    // Both switches have defaults, so an entry can name just a kind and a value.
    bool presence = true;
    bool case_sensitive = false;
};

// Runs the Tessal dialogs over two temporary folders, one for the settings and one for the site,
// so the tests leave the user's own site info folder alone. CDlgAssertions opens the Add Tessal
// editor itself, so a driver plays the next of entries into it each time it opens. The hook, the
// driver and the folder settings are global, and TearDown puts them back.
class Tessals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "tessals");
        // Has to be read before the next line replaces it, since TearDown restores this value.
        m_saved_folder = site_info_folder();
        set_site_info_folder(site_read::folder_address(m_settings.root()) + "SiteInfo\\");
        CError err;
        ASSERT_TRUE(select_site_folder(site_read::folder_address(m_site.root()), err));
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string&)
            {
                messages.push_back(number);
                return wxID_YES;
            });
        CDlgAssertions::set_editor_driver_for_testing(
            [this](CDlgAddAssertion& editor)
            {
                // Taken before the driver changes anything, so it holds what the editor opened
                // with, such as the refused text on a second opening.
                shown_values.push_back(editor.value);
                // Without an entry the editor is cancelled, so a dialog that reopens it after each
                // refusal comes to an end.
                if (entries.empty())
                    return static_cast<int>(wxID_CANCEL);
                const CEntry entry = entries.front();
                entries.erase(entries.begin());
                // The kind comes first because it decides which controls are enabled and which
                // values are offered.
                editor.choose_kind(entry.kind);
                editor.set_presence(entry.presence);
                editor.set_case_sensitive(entry.case_sensitive);
                editor.set_value_text(entry.value);
                bool cancelled = false;
                // A value the editor refuses counts as Cancel here; the driver does not try again
                // with another one.
                return static_cast<int>(editor.press_ok(cancelled) ? wxID_OK : wxID_CANCEL);
            });
    }
    void TearDown() override
    {
        CDlgAssertions::set_editor_driver_for_testing(nullptr);
        set_dialog_message_hook_for_testing(nullptr);
        set_site_info_folder(m_saved_folder);
        reset_site_folder_name();
        m_frame->Destroy();
    }
    // Builds an element with just a path and a type, so a dialog can be opened before any site has
    // been read.
    static CElement page(const std::string& path, int type = element_type::kHTMLPage)
    {
        CElement element;
        element.set_path(path);
        element.set_type(type);
        return element;
    }

    wxFrame* m_frame = nullptr;
    site_read::CTempSite m_settings;
    site_read::CTempSite m_site;
    std::string m_saved_folder;
    std::vector<int> messages;
    std::vector<CEntry> entries;
    std::vector<std::string> shown_values;
};

TEST_F(Tessals, AddingEditingAndRemovingRows)
{
    CDlgAssertions dialog(m_frame, page("/index.html"), {}, "index.html", {});
    // Values are lowered unless the case switch is on: Guide/ becomes /guide/index.html, while the
    // tag text <B> loses its brackets but keeps its capital.
    entries = {{kTessalDisplayText, "Copyright"},
               {kTessalLink, "images\\logo.gif"},
               {kTessalLink, "Guide/"},
               {kTessalTagText, "<B>", true, true}};
    for (int i = 0; i < 4; ++i)
        dialog.press_add();
    EXPECT_THAT(dialog.rows(), ElementsAre(Pair("Presence Of Display Text", "copyright"),
                                           Pair("Presence Of Link", "/images/logo.gif"),
                                           Pair("Presence Of Link", "/guide/index.html"),
                                           Pair("Presence Of Tag Text (Case Sensitive)", "B")));
    // A copy of a row is refused and the editor opens again with what was typed.
    entries = {{kTessalDisplayText, "COPYRIGHT"}, {kTessalDisplayText, "COPYRIGHT", true, true}};
    // Emptied so that only the openings of the next press are counted.
    shown_values.clear();
    dialog.press_add();
    EXPECT_THAT(messages, ElementsAre(845));
    EXPECT_THAT(shown_values, ElementsAre("", "copyright"));
    EXPECT_EQ(dialog.rows().back(), Row("Presence Of Display Text (Case Sensitive)", "COPYRIGHT"));
    // Editing without a change keeps the list; an edited row moves to the end.
    dialog.select_only(0);
    entries = {{kTessalDisplayText, "copyright"}};
    dialog.press_edit();
    EXPECT_EQ(dialog.rows().front(), Row("Presence Of Display Text", "copyright"));
    dialog.select_only(0);
    entries = {{kTessalDisplayText, "all rights reserved", false}};
    dialog.press_edit();
    // The edited row is taken out and added at the end, so the count stays at four first rows and
    // one added since.
    EXPECT_EQ(dialog.rows().size(), 5u);
    EXPECT_EQ(dialog.rows().back(), Row("Absence Of Display Text", "all rights reserved"));
    // Removing the last row selects the new last one.
    dialog.select_only(4);
    dialog.press_remove();
    EXPECT_EQ(dialog.rows().size(), 4u);
    // Row 4 of five was removed, so the last of the remaining four has index 3.
    EXPECT_EQ(dialog.list()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 3);
}

TEST_F(Tessals, TheEditorRefusesEmptyValuesAndFollowsThePage)
{
    // The last argument is asked for the values to offer for a kind; this one knows links only.
    CDlgAddAssertion editor(
        m_frame, page("/map.map", element_type::kImageMap), "index.html",
        [](std::int32_t kind)
        {
            return kind == kTessalLink ? std::vector<std::string>{"/a.html", "/A.html", "/b.html"}
                                       : std::vector<std::string>{};
        });
    editor.set_up();
    EXPECT_EQ(editor.chosen_kind(), kTessalTagText) << "an image map starts with tag text";
    EXPECT_FALSE(editor.is_kind_enabled(kTessalDisplayText));
    EXPECT_FALSE(editor.is_kind_enabled(kTessalCustom));
    EXPECT_EQ(editor.tip_text(), "Check whether an HTML page has specific text, which is in an "
                                 "HTML tag (between angled brackets).");
    bool cancelled = false;
    EXPECT_FALSE(editor.press_ok(cancelled));
    editor.choose_kind(kTessalLink);
    // /A.html is left out as a repeat of /a.html, since links are compared without regard to case.
    EXPECT_THAT(editor.offered_values(), ElementsAre("/a.html", "/b.html"));
    EXPECT_FALSE(editor.is_case_box_enabled());
    EXPECT_EQ(editor.value_label(), "Link");
    EXPECT_FALSE(editor.press_ok(cancelled));
    // A line break would split the Tessal file's line.
    editor.set_value_text("a\nb");
    EXPECT_FALSE(editor.press_ok(cancelled));
    // 312 comes from the empty tag text, 313 from the empty link and 0 from the line break, so the
    // number for an empty value depends on the chosen kind.
    EXPECT_THAT(messages, ElementsAre(312, 313, 0));
    EXPECT_FALSE(editor.is_kind_enabled(kTessalJavaScript));
    editor.set_value_text("B.html");
    EXPECT_TRUE(editor.press_ok(cancelled));
    // The case flag is absent, as the case box is disabled for links.
    EXPECT_EQ(editor.flags, kTessalPresence | kTessalLink);
    // B.html got its leading slash and lower case at OK, by the same rule as the links typed in
    // the other tests.
    EXPECT_EQ(editor.value, "/b.html");
}

TEST_F(Tessals, OkWritesTheFileAndHandsTheListBackCancelKeepsIt)
{
    std::vector<std::string> handed;
    {
        // This dialog leaves its scope without press_ok, which is how the test cancels it.
        CDlgAssertions dialog(m_frame, page("/index.html"), {}, "index.html", {});
        dialog.hand_back = [&](const std::string& path, const TessalList&)
        { handed.push_back(path); };
        entries = {{kTessalDisplayText, "x"}};
        dialog.press_add();
        // Cancel: nothing is written and nothing handed back.
    }
    std::string path;
    TessalList stored;
    CError err;
    // Loading succeeds with an empty list when nothing has been stored, so a true result alone
    // says nothing about a file.
    ASSERT_TRUE(load_tessals("/index.html", stored, path, err));
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(handed.empty());
    // A read-only list: no buttons, no file, but OK still hands the list back.
    TessalList given;
    given.push_back(std::make_unique<CAssertionNode>());
    // The flags of a rule are one word: the presence bit joined with the kind.
    given.back()->flags = kTessalPresence | kTessalForm;
    CDlgAssertions read_only(m_frame, page("/index.html"), given, "index.html", {});
    read_only.set_editable(false);
    read_only.hand_back = [&](const std::string& p, const TessalList& list)
    {
        handed.push_back(p);
        EXPECT_EQ(list.size(), 1u);
    };
    entries = {{kTessalDisplayText, "x"}};
    // The press is ignored while the list is not editable, so the queued entry is never taken and
    // the one given row remains.
    read_only.press_add();
    EXPECT_EQ(read_only.rows().size(), 1u);
    ASSERT_TRUE(read_only.press_ok());
    ASSERT_TRUE(load_tessals("/index.html", stored, path, err));
    // The list held a rule at OK, so an empty result shows that a read-only dialog does not write
    // it.
    EXPECT_TRUE(stored.empty());
    EXPECT_THAT(handed, ElementsAre("/index.html"));
}

TEST_F(Tessals, RulesMadeInTheDialogsFailAndPassPagesOnTheNextRead)
{
    // Two rules for the start page (its text holds "Catalog"; it links to missing.html) and a
    // global rule that every page must have a form (only about.html has one).
    CDlgAssertions own(m_frame, page("/index.html"), {}, "index.html", {});
    entries = {{kTessalDisplayText, "Catalog"}, {kTessalLink, "missing.html", false}};
    own.press_add();
    own.press_add();
    ASSERT_TRUE(own.press_ok());
    // The global rules use the same dialog, opened for a page whose path is string 6230 in place
    // of a site path.
    CDlgAssertions global(m_frame, page(load_string(6230)), {}, "index.html", {});
    EXPECT_TRUE(global.is_global());
    entries = {{kTessalForm, ""}};
    global.press_add();
    ASSERT_TRUE(global.press_ok());
    EXPECT_TRUE(messages.empty());

    CHeadlessMainWindow window;
    CSiteManager manager(1);
    // Both dialogs have stored their rules by now. This has to come after them, because the read
    // is what applies the rules to the pages.
    ASSERT_TRUE(read_fixture_site("basic", m_site, manager, window));
    CLinkGraph& read = manager.graph();
    TessalList index;
    read.tessals_of("/index.html", index);
    // Two rules are the page's own; the third is the global one, attached here because it failed
    // on this page.
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(describe_flags(index[0]->flags), "Presence Of Display Text");
    // The stored value is catalog in lower case and still matches Catalog on the page, since the
    // rule has no case flag.
    EXPECT_EQ(index[0]->result, kTessalPassed);
    EXPECT_EQ(describe_flags(index[1]->flags), "Absence Of Link");
    EXPECT_EQ(index[1]->result, kTessalFailed) << "the start page links to missing.html";
    EXPECT_EQ(index[2]->failure_count, 1) << "the global rule failed on the start page";
    // One failed rule is enough to fail the page, although its first rule passed.
    EXPECT_EQ(read.tessal_result_of("/index.html"), kTessalFailed);
    // This page has no rules of its own, and a global rule that passes leaves the result at 0.
    EXPECT_EQ(read.tessal_result_of("/about.html"), 0) << "the global rule passed there";
    EXPECT_EQ(read.tessal_result_of("/frames.html"), kTessalFailed) << "no form there";

    // The lists show what the dialogs made: the page's own rules without the global failure,
    // and the global rule.
    TessalList rules;
    // Global rules are fetched by their own call; the list of a page shows one only where it
    // failed.
    read.copy_global_tessals(rules);
    CDlgAssertions global_again(m_frame, page(load_string(6230)), rules, "index.html", {});
    EXPECT_THAT(global_again.rows(), ElementsAre(Pair("Presence Of Form", "")));
    CDlgAssertions own_again(m_frame, page("/index.html"), index, "index.html", {});
    EXPECT_THAT(own_again.rows(), ElementsAre(Pair("Presence Of Display Text", "catalog"),
                                              Pair("Absence Of Link", "/missing.html")));

    // The editor offers the page's links and frames, as the read found them.
    CDlgAddAssertion editor(m_frame, page("/index.html"), "index.html",
                            tessal_value_choices(manager, "/index.html"));
    editor.set_up();
    editor.choose_kind(kTessalLink);
    // The matcher allows more links than these two, so the fixture page can have others.
    EXPECT_THAT(editor.offered_values(), IsSupersetOf({"/about.html", "/images/logo.gif"}));
    CDlgAddAssertion frames(m_frame, page("/frames.html"), "index.html",
                            tessal_value_choices(manager, "/frames.html"));
    frames.set_up();
    frames.choose_kind(kTessalFrame);
    // The choices depend on the kind: the page's frame targets are offered under the frame kind,
    // not mixed with the links of the editor above.
    EXPECT_THAT(frames.offered_values(), Contains("/right.html"));
}
} // namespace
