// The dialogs of global find and replace and of the maintenance operations: the Find and
// Replace dialog in each mode over an editor, "Continue with next file?", the "Files With"
// window, the file-operation progress window and the Virus Scanner Active question.
#include "dialogs/dialog_parts.h"
#include "dialogs/dlg_continue_next_file.h"
#include "dialogs/dlg_file_op_progress.h"
#include "dialogs/dlg_files_with.h"
#include "dialogs/dlg_find_replace.h"
#include "dialogs/dlg_virus_scan_active.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tests/support/modal_driver.h"
#include "tests/support/window_screenshot.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace
{
namespace fs = std::filesystem;

/// An editor over a text, finding as a plain editor's find does.
class CTextEditor final : public CFindReplaceEditor
{
public:
    explicit CTextEditor(std::string text) : m_text(std::move(text)) {}

    // The end is the offset one past the last character, which is also the largest end a match can
    // have.
    long text_end() const override { return static_cast<long>(m_text.size()); }
    // Tries each start from from up to but excluding to; the limit binds the start alone, so a
    // match may run past to as long as it fits in the text. A negative from counts as 0, and an
    // empty search text matches at the first start tried. When nothing matches, start and end keep
    // the caller's values.
    bool find(long from, long to, const std::string& text, int flags, long& start,
              long& end) const override
    {
        // Both sides of the comparison go through fold, so case is ignored unless kFindMatchCase
        // is set. The cast to unsigned char is needed because std::tolower is undefined for
        // negative values, which a plain char above 127 can have.
        const auto fold = [flags](char c)
        {
            return (flags & kFindMatchCase) != 0
                       ? c
                       : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        };
        const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        for (long at = std::max(0L, from);
             at < to && at + static_cast<long>(text.size()) <= static_cast<long>(m_text.size());
             ++at)
        {
            bool same = true;
            for (std::size_t k = 0; k < text.size() && same; ++k)
                same = fold(m_text[static_cast<std::size_t>(at) + k]) == fold(text[k]);
            const long after = at + static_cast<long>(text.size());
            // A whole word needs a character that is no letter or digit on each side, and the
            // edges of the text count as such. In "cats cat" the "cat" at 0 is refused because an
            // s follows at 3, while the one at 5 is taken.
            if (same && (flags & kFindWholeWord) != 0 &&
                ((at > 0 && word(m_text[static_cast<std::size_t>(at - 1)])) ||
                 (after < text_end() && word(m_text[static_cast<std::size_t>(after)]))))
                same = false;
            if (same)
            {
                start = at;
                end = after;
                return true;
            }
        }
        return false;
    }
    // Besides setting the range that replace_selection works on, this logs every start, so that a
    // test can compare the whole sequence of matches and not just the last.
    void select(long start, long end) override
    {
        m_start = start;
        m_end = end;
        selections.push_back(start);
    }
    // Returns the offset just behind the inserted text, where a search has to go on if it is not
    // to look into the replacement. With 0 to 3 selected in "cat cat" and "cats cat" inserted, the
    // result is 8. The selection then spans the inserted text.
    long replace_selection(const std::string& text) override
    {
        m_text.replace(static_cast<std::size_t>(m_start), static_cast<std::size_t>(m_end - m_start),
                       text);
        m_modified = true;
        m_end = m_start + static_cast<long>(text.size());
        return m_end;
    }
    bool is_modified() const override { return m_modified; }
    bool is_read_only() const override { return false; }
    bool save() override
    {
        ++saves;
        return true;
    }
    void show_results_window() override { ++results_shown; }

    const std::string& text() const { return m_text; }
    // Start offsets in the order they were selected; the log grows until a test clears it.
    std::vector<long> selections;
    int saves = 0;
    int results_shown = 0;

private:
    std::string m_text;
    long m_start = 0;
    long m_end = 0;
    bool m_modified = false;
};

class FindReplaceDialogs : public ::testing::Test
{
protected:
    // Brings every test to the same start: strings loaded before a dialog reads its labels, search
    // choices off and SaveChanges on. The dialogs write their choices to the profile, so without
    // this reset one test's ticks would show up in the next.
    void SetUp() override
    {
        load_program_strings("plexarium");
        for (const char* value : {"MatchCase", "WholeWord", "SearchDisplayTextOnly",
                                  "SearchTagTextOnly", "SearchWhichFiles", "SearchUnknown"})
            app_profile().write_int("FindReplace", value, 0);
        app_profile().write_int("FindReplace", "SaveChanges", 1);
        // Message boxes are answered here instead of being shown: the number and text are logged
        // and answer is returned as the user's reply. The hook holds this, which is why TearDown
        // has to remove it before the fixture goes away.
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string& text)
            {
                messages.push_back(number);
                message_texts.push_back(text);
                return answer;
            });
    }
    void TearDown() override { set_dialog_message_hook_for_testing({}); }

    // Hands the click straight to the button's handler, so its effects are complete when press
    // returns. The event does not pass through the native control, so it also reaches a button
    // that is hidden or disabled; tests that care about that state check it separately.
    static void press(wxButton* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }

    // Numbers and texts are pushed together, so equal indexes belong to the same message. Tests
    // that loop over cases clear the numbers between them.
    std::vector<int> messages;
    std::vector<std::string> message_texts;
    int answer = wxID_OK;
};

TEST_F(FindReplaceDialogs, EachModeShowsItsControlsAndGlobalFindEndsWithItsChoices)
{
    // The three flags vary separately: the replace box belongs to all three replace modes, the
    // Replace and Replace All buttons to the two that work on an open editor, and the scope
    // controls to the two global modes. kGlobalReplace is the case with a replace box but no
    // replace buttons.
    const struct
    {
        int mode;
        const char* title;
        const char* find_label;
        bool replace_box, replace_buttons, scope;
    } cases[] = {
        {kFindInEditor, "Find", "&Find Next", false, false, false},
        {kReplaceInEditor, "Replace", "&Find Next", true, true, false},
        {kGlobalFind, "Find", "&Find", false, false, true},
        {kGlobalReplace, "Replace", "&Find", true, false, true},
        {kFindInFoundFile, "Find", "&Find Next", false, false, false},
        {kReplaceInFoundFile, "Replace", "&Find Next", true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // The dialog is built but not shown. IsShown on a child still gives the right answer,
        // since it reports the control's own flag and not whether its parent is visible.
        CDlgFindReplace dialog(nullptr, c.mode);
        EXPECT_EQ(dialog.GetTitle(), c.title);
        EXPECT_EQ(dialog.find_button()->GetLabel(), c.find_label);
        EXPECT_EQ(dialog.replace_box()->IsShown(), c.replace_box);
        EXPECT_EQ(dialog.replace_button()->IsShown(), c.replace_buttons);
        EXPECT_EQ(dialog.replace_all_button()->IsShown(), c.replace_buttons);
        EXPECT_EQ(dialog.all_files_button()->IsShown(), c.scope);
        EXPECT_EQ(dialog.unknown_box()->IsShown(), c.scope);
        EXPECT_TRUE(dialog.match_case_box()->IsShown());
        EXPECT_EQ(dialog.match_case_box()->GetLabel(), "Match &case");
        EXPECT_EQ(dialog.whole_word_box()->GetLabel(), "Match &whole word only");
        EXPECT_FALSE(dialog.find_button()->IsEnabled()) << "the find box is empty";
    }

    // A global replace: what was typed and ticked comes back and is kept for next time.
    {
        // The driver has to exist before DoModal, which blocks until the callback, run on the open
        // dialog, presses a button that ends it.
        CModalDriver<CDlgFindReplace> driver(
            [](CDlgFindReplace& dialog)
            {
                // SetValue on a text control sends a text event, which lets the dialog enable Find
                // as it would for typing.
                dialog.find_box()->SetValue("old");
                EXPECT_TRUE(dialog.find_button()->IsEnabled());
                dialog.replace_box()->SetValue("new");
                dialog.tag_only_box()->SetValue(true);
                dialog.display_only_box()->SetValue(true);
                // SetValue on a check box sends no event, so the click is made up by hand with the
                // box's id. The handler it reaches is what clears the tag box ticked just before.
                wxCommandEvent tick(wxEVT_CHECKBOX, 1032);
                tick.SetEventObject(dialog.display_only_box());
                dialog.display_only_box()->GetEventHandler()->ProcessEvent(tick);
                EXPECT_FALSE(dialog.tag_only_box()->IsChecked()) << "the two exclude each other";
                dialog.selected_files_button()->SetValue(true);
                dialog.unknown_box()->SetValue(true);
                press(dialog.find_button());
            });
        CDlgFindReplace dialog(nullptr, kGlobalReplace);
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(dialog.get_find_text(), "old");
        EXPECT_EQ(dialog.get_replace_text(), "new");
        EXPECT_TRUE(dialog.display_text_only());
        EXPECT_FALSE(dialog.tag_text_only());
        // Choosing the selected files button comes back as 1 from which_files.
        EXPECT_EQ(dialog.which_files(), 1);
        EXPECT_TRUE(dialog.search_unknown());
    }
    // A new dialog, in another mode, starts with the values the first one left behind, so the
    // choices are shared between global find and global replace.
    CDlgFindReplace again(nullptr, kGlobalFind);
    EXPECT_EQ(again.find_box()->GetValue(), "old");
    EXPECT_TRUE(again.selected_files_button()->GetValue());
    EXPECT_TRUE(again.display_only_box()->IsChecked());
    {
        // This mode hides Replace All, but press reaches its handler all the same. The result 2
        // tells the caller that no search was asked for, in contrast to the 1 that Find gives
        // above.
        CModalDriver<CDlgFindReplace> cancel([](CDlgFindReplace& dialog)
                                             { press(dialog.replace_all_button()); });
        EXPECT_EQ(again.DoModal(), 2) << "closing without Find";
    }
}

TEST_F(FindReplaceDialogs, FindNextWrapsFromTheStartRejectsByTagAndReportsTheEnd)
{
    // The two reports differ in whether the cycle found something: 810 ends a cycle with at least
    // one match, 790 one without. In the tag rows the text has an a at 1, 8, 13 and 16 or 10;
    // those at 10 and 16 lie outside the brackets, the other three inside.
    const struct
    {
        const char* name;
        std::string text, find;
        bool display_only, tag_only;
        long start;
        std::vector<long> selections; // every match selected, in order, before the report
        int report;
    } cases[] = {
        {"from 0: no wrap", "a x a x a", "a", false, false, 0, {0, 4, 8}, 810},
        {"from the middle: to the end, then from 0",
         "a x a x a",
         "a",
         false,
         false,
         5,
         {8, 0, 4},
         810},
        {"display text only", "<a href=a>a</a> a", "a", true, false, 0, {10, 16}, 810},
        {"tag text only", "<a href=a>a</a> a", "a", false, true, 0, {1, 8, 13}, 810},
        {"a bracket with a tag option", "<a>", "<a", true, false, 0, {}, 790},
        {"nothing", "abc", "x", false, false, 0, {}, 790},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTextEditor editor(c.text);
        CDlgFindReplace dialog(nullptr, kFindInEditor);
        dialog.set_editor(&editor);
        // The first argument is where the cycle began and the second where the search goes on.
        // Starting at 5 in "a x a x a", the search takes 8, wraps to 0 and 4, and stops on getting
        // back to 5.
        dialog.set_start(c.start, c.start, false);
        dialog.find_box()->SetValue(c.find);
        dialog.display_only_box()->SetValue(c.display_only);
        dialog.tag_only_box()->SetValue(c.tag_only);
        messages.clear();
        // One press for each expected match and one more that finds nothing and brings the report,
        // hence the <=. Three matches take four presses.
        for (std::size_t press_count = 0; press_count <= c.selections.size(); ++press_count)
            press(dialog.find_button());
        EXPECT_EQ(editor.selections, c.selections);
        // Exactly one message is allowed, so the presses that found a match must have been silent
        // and the wrap must have happened without a question.
        ASSERT_EQ(messages, std::vector<int>{c.report});
        EXPECT_TRUE(dialog.at_end());
        EXPECT_EQ(dialog.position(), c.start) << "the next Find Next begins a new cycle";
    }
}

TEST_F(FindReplaceDialogs, FindNextSearchesOnceWithoutShowing)
{
    CTextEditor editor("a b a");
    // The cycle starts at 0 in both cases. From 1 the match at 4 is found. From 5 the text is used
    // up and the part before the cycle's start is empty, so the search ends with 790 although the
    // text holds two matches.
    const struct
    {
        long position;
        std::vector<long> selections;
        bool at_end;
    } cases[] = {{1, {4}, false}, {5, {}, true}};
    for (const auto& c : cases)
    {
        // The editor serves both cases, so its log has to be emptied along with the messages.
        editor.selections.clear();
        messages.clear();
        CDlgFindReplace dialog(nullptr, kFindNextInEditor);
        dialog.set_editor(&editor);
        dialog.set_find_text("a");
        dialog.set_start(0, c.position, false);
        // In this mode DoModal does its one search and returns 0 by itself, so no driver is needed
        // to close it.
        EXPECT_EQ(dialog.DoModal(), 0);
        EXPECT_FALSE(dialog.IsShown());
        EXPECT_EQ(editor.selections, c.selections) << c.position;
        EXPECT_EQ(dialog.at_end(), c.at_end) << c.position;
        EXPECT_EQ(messages, c.at_end ? std::vector<int>{790} : std::vector<int>{});
    }
}

TEST_F(FindReplaceDialogs, ReplaceAndReplaceAllGoOnBehindTheInsertedText)
{
    {
        CTextEditor editor("cat cat");
        CDlgFindReplace dialog(nullptr, kReplaceInEditor);
        dialog.set_editor(&editor);
        dialog.find_box()->SetValue("cat");
        // The replacement contains the search text twice. A search that went on from the start of
        // the insertion, or anywhere inside it, would find its own output again and never finish.
        dialog.replace_box()->SetValue("cats cat");
        EXPECT_FALSE(dialog.replace_button()->IsEnabled()) << "no match is selected yet";
        press(dialog.find_button());
        EXPECT_TRUE(dialog.replace_button()->IsEnabled());
        press(dialog.replace_button());
        EXPECT_EQ(editor.text(), "cats cat cat");
        // The first replacement ends at 8, so the one match left is at 9. The total reported is 2
        // because the single Replace before counts as well.
        press(dialog.replace_all_button());
        EXPECT_EQ(editor.text(), "cats cat cats cat") << "the inserted text is not searched";
        EXPECT_EQ(messages, std::vector<int>{120});
        EXPECT_EQ(message_texts.back(), "2 replacement(s) made.");
    }
    {
        // Replace All started in the middle wraps and ends at its start.
        CTextEditor editor("a a a a");
        CDlgFindReplace dialog(nullptr, kReplaceInEditor);
        dialog.set_editor(&editor);
        // From 3 the matches at 4 and 6 go first, then the search wraps to 0. Replacing that a
        // with bb moves the next one from 2 to 3, so the limit of the wrapped search has to move
        // with the text: left at 3, it would shut out a match starting at 3 and give three
        // replacements instead of four.
        dialog.set_start(3, 3, false);
        dialog.find_box()->SetValue("a");
        dialog.replace_box()->SetValue("bb");
        press(dialog.replace_all_button());
        EXPECT_EQ(editor.text(), "bb bb bb bb");
        EXPECT_EQ(message_texts.back(), "4 replacement(s) made.");
    }
}

TEST_F(FindReplaceDialogs, SteppingThroughFoundFilesOffersTheNextFileOrEnds)
{
    // A global find's file: at its end the next file is offered; No shows the list again.
    for (const int reply : {wxID_YES, wxID_NO})
    {
        // The reply reaches the dialog through the message hook, as the answer to message 164.
        answer = reply;
        messages.clear();
        CTextEditor editor("x needle y");
        CDlgFindReplace dialog(nullptr, kFindInFoundFile);
        dialog.set_editor(&editor);
        dialog.set_find_text("needle");
        dialog.set_next_file("/b.html");
        // The first match is selected as the dialog opens, so this one press already runs to the
        // end of the file and brings up the offer. Yes ends with 1 for the caller to go on to the
        // next file; No ends with 2 and shows the results window.
        CModalDriver<CDlgFindReplace> driver([](CDlgFindReplace& shown)
                                             { press(shown.find_button()); });
        EXPECT_EQ(dialog.DoModal(), reply == wxID_YES ? 1 : 2);
        EXPECT_EQ(editor.selections, std::vector<long>{2}) << "the first match shows at once";
        EXPECT_EQ(messages, std::vector<int>{164});
        EXPECT_EQ(editor.results_shown, reply == wxID_YES ? 0 : 1);
    }
    // A global replace's file: replaced, then "Continue with next file?" with the save box.
    {
        CTextEditor editor("needle needle");
        CDlgFindReplace dialog(nullptr, kReplaceInFoundFile);
        dialog.set_editor(&editor);
        dialog.set_find_text("needle");
        dialog.replace_box()->ChangeValue("pin");
        // An empty name means that no file follows. The closing dialog then says None and has OK
        // in place of Yes and No.
        dialog.set_next_file({});
        // Two modal dialogs nest here: Replace All, pressed in the first, opens the second before
        // press returns. Both drivers must therefore be in place before DoModal.
        CModalDriver<CDlgFindReplace> driver(
            [](CDlgFindReplace& shown)
            {
                shown.replace_box()->SetValue("pin");
                press(shown.replace_all_button());
            });
        CModalDriver<CDlgContinueNextFile> next(
            [](CDlgContinueNextFile& shown)
            {
                EXPECT_FALSE(shown.yes_button()->IsShown());
                EXPECT_TRUE(shown.ok_button()->IsShown());
                EXPECT_EQ(shown.GetTitle(), "Finished Global Replace");
                EXPECT_EQ(shown.label()->GetLabel(), "Next File: None");
                EXPECT_EQ(shown.count_text()->GetLabel(), "2 Replacement(s) made");
                EXPECT_TRUE(shown.save_box()->IsChecked()) << "set the first time";
                press(shown.ok_button());
            });
        EXPECT_EQ(dialog.DoModal(), 2) << "no file is left";
        EXPECT_TRUE(next.done());
        EXPECT_EQ(editor.text(), "pin pin");
        // The save follows from the ticked save box, which starts ticked because SetUp wrote
        // SaveChanges as 1.
        EXPECT_EQ(editor.saves, 1);
        EXPECT_EQ(editor.results_shown, 1);
    }
}

TEST_F(FindReplaceDialogs, ContinueWithNextFileFitsALongNameAndKeepsTheSaveBox)
{
    // Counts 10 units for each character, so the limit of 400 stands for 40 characters and the
    // result does not depend on the fonts of the machine.
    const auto width_of = [](const std::string& text)
    { return static_cast<int>(text.size()) * 10; };
    EXPECT_EQ(CDlgContinueNextFile::fitted_label("/a.html", 400, width_of), "Next File: /a.html");
    // The name has 70 characters and the label 81 with its prefix, far over the 40 that fit. The
    // front of the path is dropped for three dots, because the file name at the end is what tells
    // files apart.
    const std::string long_name = "/" + std::string(60, 'd') + "/end.html";
    const std::string fitted = CDlgContinueNextFile::fitted_label(long_name, 400, width_of);
    EXPECT_TRUE(fitted.starts_with("Next File: ...")) << fitted;
    EXPECT_TRUE(fitted.ends_with("/end.html")) << fitted;

    CModalDriver<CDlgContinueNextFile> driver(
        [](CDlgContinueNextFile& shown)
        {
            EXPECT_TRUE(shown.yes_button()->IsShown());
            EXPECT_TRUE(shown.no_button()->IsShown());
            EXPECT_FALSE(shown.ok_button()->IsShown());
            EXPECT_EQ(shown.question()->GetLabel(),
                      "Do you want to continue replacing in the next file?");
            // The box is unticked and then No is pressed, which shows that the choice is kept even
            // when the user declines the next file.
            shown.save_box()->SetValue(false);
            press(shown.no_button());
        });
    CDlgContinueNextFile dialog(nullptr);
    dialog.set_next_file("/b.html");
    dialog.set_replacement_count(3);
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    EXPECT_FALSE(dialog.save_flag());
    // The default of 1 makes the check strict: had nothing been written, the result would be 1 and
    // not 0.
    EXPECT_EQ(app_profile().get_int("FindReplace", "SaveChanges", 1), 0);
}

// Four files with 12, 3, 3 and 1200 hits, 1,218 in all, where /A.html is already marked as
// replaced and so starts with a tick. The order is sorted neither by name nor by hits, so a sort
// or a rebuild can be told from the initial state.
CFindResults sample_results(bool replace)
{
    CFindResults results;
    results.search_text = "widget";
    results.replace_mode = replace;
    results.entries = {{0, "/docs/b.html", 12, 0},
                       {0, "/A.html", 3, 1},
                       {0, "/c.html", 3, 0},
                       {0, "/index.html", 1200, 0}};
    return results;
}

TEST_F(FindReplaceDialogs, FilesWithListsTheFilesTotalsTicksSortsAndActs)
{
    std::vector<std::string> opened;
    int replaced = 0;
    CFilesWithActions actions;
    actions.open_file = [&opened](const std::string& path, CFindResults&)
    { opened.push_back(path); };
    // Stands in for the real replacement: it marks every entry of the results it is given as
    // replaced and reports success.
    actions.replace_all = [&replaced](CFindResults& results)
    {
        ++replaced;
        for (CFileEntry& entry : results.entries)
            entry.replaced = 1;
        return true;
    };
    // Created with new because a wx top-level window is destroyed through wx, with Close or
    // Destroy, and not by leaving a scope.
    auto* window = new CDlgFilesWith(nullptr, sample_results(true), actions);
    window->Show();
    EXPECT_EQ(window->GetTitle(), "Files Containing \"widget\"");
    EXPECT_EQ(window->list()->GetColumnCount(), 2);
    EXPECT_EQ(window->total_files_text(), "4");
    EXPECT_EQ(window->total_hits_text(), "1,218");
    EXPECT_EQ(window->edit_button()->GetLabel(), "&Edit File");
    EXPECT_TRUE(window->replace_all_button()->IsShown());
    // Turns the rows, in their displayed order, into one string each, so a single comparison
    // covers order, hits and ticks.
    const auto paths = [window]
    {
        std::vector<std::string> out;
        for (const auto& row : window->rows())
            out.push_back(row.path + " " + row.hits + (row.ticked ? " ticked" : ""));
        return out;
    };
    EXPECT_EQ(paths(), (std::vector<std::string>{"/docs/b.html 12", "/A.html 3 ticked", "/c.html 3",
                                                 "/index.html 1200"}));
    // Hits sort as numbers; as text, 12 and 1200 would come before 3. Two files tie at 3, so the
    // first row is checked by its hits and not by its path. Sorting the same column again reverses
    // the order.
    window->sort_by_column(1);
    EXPECT_EQ(window->rows().front().hits, "3") << "ascending hits";
    EXPECT_EQ(window->rows().back().path, "/index.html");
    window->sort_by_column(1);
    EXPECT_EQ(window->rows().front().path, "/index.html");
    window->sort_by_column(0);
    EXPECT_EQ(window->rows().front().path, "/A.html") << "names without regard to case";

    // Sorted by name, /c.html was at index 1; finding it at index 2 shows that adding a file drops
    // the sort and goes back to the order of the results. The file is also selected, which
    // open_selected below relies on.
    window->add_file("/c.html");
    EXPECT_EQ(window->selected_path(), "/c.html");
    EXPECT_TRUE(window->rows()[2].ticked) << "rebuilt in the results' order, ticked";
    window->open_selected();
    EXPECT_EQ(opened, std::vector<std::string>{"/c.html"});
    window->replace_all();
    EXPECT_EQ(replaced, 1);

    const std::string shot = SITE_TEST_BINARY_DIR "/files_with_window.png";
    ASSERT_TRUE(save_window_screenshot(*window, shot, 800));
    EXPECT_GT(fs::file_size(shot), 0u);
    // The picture in the source tree is replaced only when the variable starts with 1, so an
    // ordinary run writes to the build directory alone. The pointer is tested first because getenv
    // returns null for an unset variable.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(shot, SITE_SOURCE_DIR "/docs/screenshots/files_with_window.png",
                      fs::copy_options::overwrite_existing);
    window->Close();
    // No event loop runs here, so idle processing is triggered by hand; this is when wx deletes
    // windows waiting for destruction. The stored width is read after that.
    wxTheApp->ProcessIdle();
    EXPECT_EQ(app_profile().get_int("Settings\\GlobalDisplayDialog", "Width", 0) > 0, true);

    // After a global find: View File, no Replace All; an empty list disables it.
    CFindResults none;
    none.search_text = "x";
    // No actions are passed, which is fine as long as nothing here opens or replaces a file.
    auto* find_window = new CDlgFilesWith(nullptr, none, {});
    EXPECT_EQ(find_window->edit_button()->GetLabel(), "&View File");
    EXPECT_FALSE(find_window->replace_all_button()->IsShown());
    EXPECT_FALSE(find_window->edit_button()->IsEnabled());
    find_window->Destroy();
}

TEST_F(FindReplaceDialogs, FileOperationProgressShowsTheFileAndItsLine)
{
    auto* moving = new CDlgFileOpProgress(nullptr, "Moving...", false);
    moving->Show();
    EXPECT_EQ(moving->GetTitle(), "Moving...");
    moving->set_file("/docs/a.html");
    moving->set_source("/docs/a.html", "/other/a.html");
    EXPECT_EQ(moving->file_text(), "/docs/a.html");
    EXPECT_EQ(moving->line_text(), "From '/docs/a.html' to '/other/a.html'");
    // With an empty target the text stops after the source, for operations that have no
    // destination.
    moving->set_source("/docs/a.html", {});
    EXPECT_EQ(moving->line_text(), "From '/docs/a.html'");
    EXPECT_TRUE(moving->is_line_shown());
    moving->Destroy();
    // The last argument, true, leaves out the line with the source, since fixing links does not
    // move a file from one place to another.
    auto* fixing = new CDlgFileOpProgress(nullptr, "Fixing Links", true);
    fixing->Show();
    EXPECT_FALSE(fixing->is_line_shown());
    fixing->Destroy();
}

TEST_F(FindReplaceDialogs, VirusScannerActiveClosesWhenTheScannerEndsAndEscapeTerminates)
{
    using clock = std::chrono::steady_clock;
    {
        const auto ends = clock::now() + std::chrono::milliseconds(300);
        // The dialog asks this function whether the scanner still runs. It turns false after 300
        // milliseconds, and with no driver to press a button, DoModal can return only if the
        // dialog notices that itself. The limit of three seconds below leaves room for a slow
        // machine.
        CDlgVirusScanActive dialog(nullptr, [ends] { return clock::now() < ends; });
        EXPECT_EQ(dialog.GetTitle(), "Virus Scanner Active");
        std::string message = dialog.message();
        // The message may break its lines anywhere, so the breaks become spaces before the
        // sentence is searched for.
        std::replace(message.begin(), message.end(), '\n', ' ');
        EXPECT_NE(message.find("Vorda Plexarium will not have any Virus information"),
                  std::string::npos);
        const auto began = clock::now();
        EXPECT_EQ(dialog.DoModal(), 1);
        EXPECT_LT(clock::now() - began, std::chrono::seconds(3));
    }
    for (const int button : {wxID_OK, wxID_CANCEL})
    {
        CModalDriver<CDlgVirusScanActive> driver(
            [button](CDlgVirusScanActive& shown)
            {
                if (button == wxID_OK)
                    press(static_cast<wxButton*>(shown.FindWindow(wxID_OK)));
                else
                {
                    // Escape is sent as a char hook event, the form in which wx offers a key to
                    // the dialog before the focused control. It must end the dialog like
                    // Terminate, with 2.
                    wxKeyEvent escape(wxEVT_CHAR_HOOK);
                    escape.m_keyCode = WXK_ESCAPE;
                    shown.GetEventHandler()->ProcessEvent(escape);
                }
            });
        // This scanner never ends, so the result can come only from the button or the key and not
        // from the dialog closing by itself.
        CDlgVirusScanActive dialog(nullptr, [] { return true; });
        EXPECT_EQ(dialog.DoModal(), button == wxID_OK ? 1 : 2);
        EXPECT_EQ(static_cast<wxButton*>(dialog.FindWindow(wxID_OK))->GetLabel(), "&Wait");
        EXPECT_EQ(static_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL))->GetLabel(), "&Terminate");
    }
}
} // namespace
