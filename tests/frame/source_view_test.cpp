// The Source View under Xvfb: a page of an nginx site loaded on a transfer job with its links
// coloured by state, the hover tip and the link popup, find and replace in the editor, and
// saving an edit on a local site byte for byte, with the question about unsaved changes.
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_continue_next_file.h"
#include "dialogs/dlg_files_with.h"
#include "dialogs/dlg_find_replace.h"
#include "dialogs/dlg_message.h"
#include "document/command_ids.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"
#include "views/source/source_drop_target.h"
#include "views/source/source_edit_ctrl.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

class SourceViewTest : public CActiveLoopWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        CActiveLoopWindowTest::SetUpTestSuite();
        app_profile().write_int("Settings", "StopQuorsetWarning", 1);
    }

    static void TearDownTestSuite()
    {
        CActiveLoopWindowTest::TearDownTestSuite();
        CMainFrame::set_answer_for_testing(0);
    }

    void SetUp() override
    {
        CActiveLoopWindowTest::SetUp();
        make_frame({40, 40, 1100, 800});
        CMainFrame::set_answer_for_testing(0);
    }

    void TearDown() override
    {
        // Nothing may be left to ask about when the window goes.
        CMainFrame::set_answer_for_testing(wxNO);
        CActiveLoopWindowTest::TearDown();
        CMainFrame::set_answer_for_testing(0);
    }

    CPlexariumView& view() { return *m_frame->get_main_view(); }
    CSourceEditCtrl& editor() { return view().source_editor(); }

    bool read_site(const std::string& address)
    {
        return CMainWindowTest::read_site(address, kPatience);
    }

    // The Source View of a page, once its text has arrived.
    bool show_source_of(const std::string& page)
    {
        if (view().select_page(page) != 1 || view().set_view_mode(kModeSource) != 1)
            return false;
        return wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience);
    }

    int style_at(const std::string& needle)
    {
        const std::size_t at = editor().text_bytes().find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        return editor().GetStyleAt(static_cast<int>(at));
    }

    wxPoint point_of(const std::string& needle, int offset = 1)
    {
        const std::size_t at = editor().text_bytes().find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        const wxPoint start = editor().PointFromPosition(static_cast<int>(at) + offset);
        return start + wxPoint(2, editor().TextHeight(0) / 2);
    }

    // Typing into the editor as the keyboard does: a character event each.
    void type_text(const std::string& text)
    {
        editor().SetFocus();
        for (const char c : text)
        {
            wxKeyEvent event(wxEVT_CHAR);
            event.m_keyCode = static_cast<unsigned char>(c);
            event.m_uniChar = static_cast<wxChar>(c);
            event.SetEventObject(&editor());
            editor().ProcessWindowEvent(event);
        }
    }

    bool enabled(int command) { return m_frame->query_command(command).enabled; }
};

class NginxSourceViewTest : public SourceViewTest
{
protected:
    void SetUp() override
    {
        SourceViewTest::SetUp();
        m_certificates = make_test_certificates(m_certificates_folder.path());
        ASSERT_TRUE(m_certificates.made);
        m_server =
            std::make_unique<CNginxServer>(SITE_SOURCE_DIR "/tests/fixtures/sites/source_view",
                                           m_certificates, free_port(), free_port());
        ASSERT_TRUE(m_server->running()) << m_server->error_log();
        ASSERT_TRUE(read_site(m_server->http_url("/index.html")));
    }

    CTestFolder m_certificates_folder;
    CTestCertificates m_certificates;
    std::unique_ptr<CNginxServer> m_server;
};

TEST_F(NginxSourceViewTest, AWebPageLoadsOnATransferJobWithItsLinksColouredByState)
{
    ASSERT_EQ(view().select_page("/index.html"), 1);
    ASSERT_EQ(view().set_view_mode(kModeSource), 1);
    // The fetch runs on its own thread: the window is back before the page is.
    EXPECT_EQ(view().is_source_loading(), 1);
    EXPECT_FALSE(enabled(kCmdFind));
    ASSERT_TRUE(wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience));
    EXPECT_EQ(editor().path(), m_server->http_url("/index.html"));
    EXPECT_NE(editor().text_bytes().find("<title>Source View fixture</title>"), std::string::npos);
    EXPECT_EQ(view().caption_text(), "Source View - " + m_server->http_url("/index.html"));

    struct Case
    {
        const char* needle;
        int style;
    };
    const Case cases[] = {
        {"found.html", kSourceStyleFound},
        {"picture.gif", kSourceStyleFound},
        {"broken.html", kSourceStyleBroken},
        {"http://127.0.0.1:9/elsewhere.html", kSourceStyleUnchecked},
        {"javascript:history.back()", kSourceStyleJavascript},
        {"<a href=", kSourceStyleTag},
        {"A page whose links", kSourceStyleText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(style_at(c.needle), c.style) << c.needle;
    EXPECT_TRUE(editor().StyleGetUnderline(kSourceStyleBroken));
    EXPECT_EQ(editor().StyleGetForeground(kSourceStyleBroken), wxColour(255, 0, 0));

    // A page fetched over HTTP is never edited: typed keys do not reach it.
    const std::string before = editor().text_bytes();
    type_text("xyz");
    EXPECT_EQ(editor().text_bytes(), before);
    EXPECT_FALSE(enabled(kCmdSaveSourceChanges));
    EXPECT_TRUE(enabled(kCmdFind));
    EXPECT_FALSE(enabled(kCmdReplace));
}

TEST_F(NginxSourceViewTest, TheHoverTipNamesALinksTargetAndThePopupActsOnIt)
{
    ASSERT_TRUE(show_source_of("/index.html"));
    m_frame->Raise();
    wxTheApp->ProcessIdle();

    // Resting the mouse on the broken link shows its target's summary after half a second
    // (without the thumbnail, which would hide the text in the picture).
    CTipPopups& tips = view().tip_popups();
    const bool thumbnails = tips.thumbnails_enabled();
    tips.set_thumbnails_enabled(false);
    wxMouseEvent motion(wxEVT_MOTION);
    const wxPoint at = point_of("broken.html", 3);
    motion.m_x = at.x;
    motion.m_y = at.y;
    motion.SetEventObject(&editor());
    // The pointer itself rests there too, so that no leave event of a pointer elsewhere on the
    // display stops the tip's timer.
    editor().WarpPointer(at.x, at.y);
    wxTheApp->ProcessPendingEvents();
    editor().ProcessWindowEvent(motion);
    ASSERT_TRUE(wait_while_pumping([&] { return tips.is_tip_shown(); }, 5s));
    EXPECT_NE(tips.tip_text().find("broken.html"), std::string::npos) << tips.tip_text();
    m_frame->Refresh();
    EXPECT_TRUE(save_window_screenshot(*m_frame, SITE_TEST_BINARY_DIR "/source_view.png", 800));
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        std::filesystem::copy_file(SITE_TEST_BINARY_DIR "/source_view.png",
                                   SITE_SOURCE_DIR "/docs/screenshots/source_view.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // A key hides it at once.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_LEFT;
    editor().ProcessWindowEvent(key);
    EXPECT_FALSE(tips.is_tip_shown());
    tips.set_thumbnails_enabled(thumbnails);

    // The popup on a link names its target and offers what a web site's file can do.
    std::unique_ptr<wxMenu> menu = editor().make_link_popup(point_of("found.html", 2));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(editor().has_link_target());
    // The heading names the target as the link graph knows it.
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText().utf8_string(), "/found.html");
    EXPECT_EQ(menu->FindItem(wx_id_of(kCmdSourceLinkFixLink)), nullptr) << "a web site";
    EXPECT_EQ(menu->FindItem(wx_id_of(kCmdSourceLinkDefect)), nullptr);
    EXPECT_NE(menu->FindItem(wx_id_of(kCmdSourceLinkSaveExternalChanges)), nullptr);
    EXPECT_EQ(m_frame->query_command(kCmdSourceLinkRecheck).text, "Re-Check &Link");
    EXPECT_TRUE(enabled(kCmdSourceLinkSourceView));

    // Without a link under the click only the edit commands stay.
    const std::unique_ptr<wxMenu> plain = editor().make_link_popup(point_of("A page whose", 2));
    ASSERT_TRUE(plain);
    std::vector<int> commands;
    for (const wxMenuItem* item : plain->GetMenuItems())
        if (!item->IsSeparator())
            commands.push_back(command_of_wx_id(item->GetId()));
    EXPECT_EQ(commands, (std::vector<int>{kCmdViewCut, kCmdViewCopy, kCmdViewPaste, kCmdDelete}));

    // The popup's Source View command loads the link's target in the Source View, its Page View
    // command centres the Page View on it.
    menu = editor().make_link_popup(point_of("found.html", 2));
    ASSERT_TRUE(m_frame->run_command(kCmdSourceLinkSourceView));
    ASSERT_TRUE(wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience));
    EXPECT_EQ(editor().path(), m_server->http_url("/found.html"));
    EXPECT_NE(editor().text_bytes().find("The found page"), std::string::npos);
    menu = editor().make_link_popup(point_of("index.html", 2));
    ASSERT_TRUE(m_frame->run_command(kCmdSourceLinkPageView));
    EXPECT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_EQ(view().selected_path(), "/index.html");
}

class LocalSourceViewTest : public SourceViewTest
{
protected:
    void write_site(const std::string& page_bytes)
    {
        m_folder.write("site/index.html", "<html><body><a href=\"page.html\">page</a> "
                                          "<a href=\"gone.html\">gone</a></body></html>");
        m_folder.write("site/page.html", page_bytes);
        ASSERT_TRUE(read_site(local_address(m_folder.path() + "/site/") + "index.html"));
    }
    std::string page_on_disk() const { return m_folder.read("site/page.html"); }

    void SetUp() override
    {
        SourceViewTest::SetUp();
        for (const char* value : {"MatchCase", "WholeWord", "SearchDisplayTextOnly",
                                  "SearchTagTextOnly", "SearchWhichFiles", "SearchUnknown"})
            app_profile().write_int("FindReplace", value, 0);
        // The find dialog's reports and questions: recorded, and Yes to a question.
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string& text)
            {
                m_messages.push_back(number);
                m_message_texts.push_back(text);
                return number == 164 ? static_cast<int>(wxID_YES) : static_cast<int>(wxID_OK);
            });
    }
    void TearDown() override
    {
        set_dialog_message_hook_for_testing(nullptr);
        SourceViewTest::TearDown();
    }

    static void press(wxWindow* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
    }
    // Typing over a field's text, as a user does after selecting it.
    static void type_into(wxTextCtrl* field, const std::string& text)
    {
        field->SetFocus();
        field->SelectAll();
        field->WriteText(wxString::FromUTF8(text));
    }

    CTestFolder m_folder;
    std::vector<int> m_messages;
    std::vector<std::string> m_message_texts;
};

TEST_F(LocalSourceViewTest, ASavedEditChangesExactlyTheEditedBytes)
{
    // Line ends stay those of the file, and a page that is no UTF-8 is kept byte for byte.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool byte_mode;
    };
    const Case cases[] = {
        {"bare line feeds", "<html>\n<body>\n<p>old</p>\n</body>\n</html>\n", false},
        {"pairs", "<html>\r\n<body>\r\n<p>old</p>\r\n</body>\r\n</html>\r\n", false},
        {"Latin-1", "<html>\n<p>caf\xe9 old \xff</p>\n</html>\n", true},
        {"UTF-8", "<html>\n<p>caf\xc3\xa9 old</p>\n</html>\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        write_site(c.bytes);
        ASSERT_TRUE(show_source_of("/page.html"));
        EXPECT_EQ(editor().text_bytes(), c.bytes);
        EXPECT_EQ(editor().is_byte_mode(), c.byte_mode);
        EXPECT_TRUE(editor().is_editable());
        EXPECT_FALSE(enabled(kCmdSaveSourceChanges));

        // A word is selected and typed over, and a new line is typed after it.
        const std::size_t at = c.bytes.find("old");
        editor().SetSelection(static_cast<int>(at), static_cast<int>(at + 3));
        type_text("new");
        const bool pairs = std::string(c.name) == "pairs";
        editor().CmdKeyExecute(wxSTC_CMD_NEWLINE);
        std::string expected = c.bytes;
        expected.replace(at, 3, pairs ? "new\r\n" : "new\n");
        EXPECT_EQ(editor().text_bytes(), expected);
        ASSERT_TRUE(enabled(kCmdSaveSourceChanges));
        ASSERT_TRUE(m_frame->run_command(kCmdSaveSourceChanges));
        EXPECT_EQ(page_on_disk(), expected);
        EXPECT_FALSE(enabled(kCmdSaveSourceChanges));

        // Undo takes the edit back in the editor.
        ASSERT_TRUE(enabled(kCmdUndo));
        while (editor().CanUndo())
            ASSERT_TRUE(m_frame->run_command(kCmdUndo));
        EXPECT_EQ(editor().text_bytes(), c.bytes);
        CMainFrame::set_answer_for_testing(wxNO);
        ASSERT_EQ(view().set_view_mode(kModePageView), 1);
        CMainFrame::set_answer_for_testing(0);
    }
}

TEST_F(LocalSourceViewTest, FindFindNextAndReplaceWorkInTheEditor)
{
    write_site("<p>one apple, two Apple, three apple</p>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    const std::string text = editor().text_bytes();
    editor().GotoPos(0);
    const auto selected = [this]
    { return std::pair(editor().GetSelectionStart(), editor().GetSelectionEnd()); };
    const auto at = [](std::size_t start, std::size_t length)
    { return std::pair(static_cast<int>(start), static_cast<int>(start + length)); };

    // Find: the shared dialog in its editor mode; its Find Next selects the first match after
    // the caret while the dialog stays open.
    {
        CModalDriver<CDlgFindReplace> driver(
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kFindInEditor);
                EXPECT_FALSE(dialog.replace_box()->IsShown());
                EXPECT_FALSE(dialog.replace_button()->IsShown());
                type_into(dialog.find_box(), "apple");
                press(dialog.find_button());
                EXPECT_EQ(selected(), at(text.find("apple"), 5));
                press(dialog.FindWindow(wxID_CANCEL));
            });
        ASSERT_TRUE(m_frame->run_command(kCmdFind));
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(selected(), at(text.find("apple"), 5));
    EXPECT_EQ(editor().find_text(), "apple");
    EXPECT_TRUE(m_messages.empty());

    // Find Next (F3) goes on with the same text, without case, shows no dialog, and reports
    // once the search is back where it began; the next F3 starts afresh.
    ASSERT_TRUE(enabled(kCmdFindNext));
    const std::pair<int, int> steps[] = {at(text.find("Apple"), 5), at(text.rfind("apple"), 5),
                                         at(text.rfind("apple"), 5), at(text.find("apple"), 5)};
    for (const auto& step : steps)
    {
        ASSERT_TRUE(m_frame->run_command(kCmdFindNext));
        EXPECT_EQ(selected(), step);
    }
    EXPECT_EQ(m_messages, std::vector<int>{790});
    m_messages.clear();

    // Find with a selection offers the selected text and searches on behind it; without one
    // a match at the caret is the first found.
    const struct
    {
        std::pair<int, int> selection;
        std::string offered;
        std::pair<int, int> found;
    } starts[] = {
        {at(text.find("Apple"), 5), "Apple", at(text.rfind("apple"), 5)},
        {at(text.rfind("apple"), 0), "Apple", at(text.rfind("apple"), 5)},
    };
    for (const auto& c : starts)
    {
        editor().SetSelection(c.selection.first, c.selection.second);
        CModalDriver<CDlgFindReplace> driver(
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.find_box()->GetValue(), c.offered);
                press(dialog.find_button());
                EXPECT_EQ(selected(), c.found) << c.selection.first;
                press(dialog.FindWindow(wxID_CANCEL));
            });
        ASSERT_TRUE(m_frame->run_command(kCmdFind));
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(editor().find_text(), "Apple");
    EXPECT_TRUE(m_messages.empty());

    // Replace with match case: only the two lower-case words change.
    editor().GotoPos(0);
    {
        CModalDriver<CDlgFindReplace> driver(
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kReplaceInEditor);
                EXPECT_EQ(dialog.GetTitle(), "Replace");
                EXPECT_FALSE(dialog.replace_button()->IsEnabled()) << "no match selected yet";
                type_into(dialog.find_box(), "apple");
                type_into(dialog.replace_box(), "pear");
                dialog.match_case_box()->SetValue(true);
                press(dialog.find_button());
                EXPECT_EQ(selected(), at(text.find("apple"), 5));
                press(dialog.replace_button());
                EXPECT_EQ(selected(), at(text.rfind("apple") - 1, 5)) << "the next lower-case";
                press(dialog.replace_button());
                EXPECT_EQ(m_messages, std::vector<int>{120});
                press(dialog.FindWindow(wxID_CANCEL));
            });
        ASSERT_TRUE(enabled(kCmdReplace));
        ASSERT_TRUE(m_frame->run_command(kCmdReplace));
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(editor().text_bytes(), "<p>one pear, two Apple, three pear</p>\n");
    EXPECT_EQ(m_message_texts.back(), "2 replacement(s) made.");

    // Replace All; a whole word that is only part of one is not found.
    const struct
    {
        std::string find, replace;
        bool whole_word;
        std::string after;
        int message;
    } cases[] = {
        {"pear", "plum", false, "<p>one plum, two Apple, three plum</p>\n", 120},
        {"plu", "x", true, "<p>one plum, two Apple, three plum</p>\n", 790},
    };
    for (const auto& c : cases)
    {
        m_messages.clear();
        CModalDriver<CDlgFindReplace> driver(
            [&](CDlgFindReplace& dialog)
            {
                type_into(dialog.find_box(), c.find);
                type_into(dialog.replace_box(), c.replace);
                dialog.match_case_box()->SetValue(false);
                dialog.whole_word_box()->SetValue(c.whole_word);
                press(dialog.replace_all_button());
                press(dialog.FindWindow(wxID_CANCEL));
            });
        ASSERT_TRUE(m_frame->run_command(kCmdReplace));
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(editor().text_bytes(), c.after) << c.find;
        EXPECT_EQ(m_messages, std::vector<int>{c.message}) << c.find;
    }
    // Undo takes the replacements back one at a time; the text as it is then is saved.
    ASSERT_TRUE(m_frame->run_command(kCmdUndo));
    EXPECT_EQ(editor().text_bytes(), "<p>one pear, two Apple, three plum</p>\n")
        << "the last replacement was the first word, after the search wrapped";
    ASSERT_TRUE(m_frame->run_command(kCmdSaveSourceChanges));
    EXPECT_EQ(page_on_disk(), "<p>one pear, two Apple, three plum</p>\n");
}

TEST_F(LocalSourceViewTest, TheFilesFoundAreSteppedThroughInTheEditorFileByFile)
{
    m_folder.write("site/index.html", "<html><body><a href=\"a.html\">a</a> "
                                      "<a href=\"b.html\">b</a> <a href=\"c.html\">c</a> "
                                      "<a href=\"d.html\">d</a></body></html>");
    m_folder.write("site/a.html", "<p>widget one widget</p>\n");
    m_folder.write("site/b.html", "<p>nothing</p>\n");
    m_folder.write("site/c.html", "<p>a widget</p>\n");
    m_folder.write("site/d.html", "<p>read-only widget</p>\n");
    std::filesystem::permissions(m_folder.path() + "/site/d.html",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    ASSERT_TRUE(read_site(local_address(m_folder.path() + "/site/") + "index.html"));
    // The global dialog, then the "Files With" window it leaves; Edit File steps through.
    const auto global = [this](int command, const std::string& replace_text)
    {
        CModalDriver<CDlgFindReplace> driver(
            [&](CDlgFindReplace& dialog)
            {
                type_into(dialog.find_box(), "widget");
                if (!replace_text.empty())
                    type_into(dialog.replace_box(), replace_text);
                press(dialog.find_button());
            });
        EXPECT_TRUE(m_frame->run_command(command));
        EXPECT_TRUE(driver.done());
        CDlgFilesWith* window = m_frame->find_results_window();
        EXPECT_NE(window, nullptr);
        if (window != nullptr)
        {
            EXPECT_EQ(window->rows().size(), 3u);
        }
        return window;
    };
    const auto shows = [this](const std::string& file, const std::string& match)
    {
        EXPECT_EQ(view().selected_path(), file);
        const std::size_t at = editor().text_bytes().find("widget", match == "second" ? 6 : 0);
        EXPECT_EQ(editor().GetSelectionStart(), static_cast<int>(at)) << file << " " << match;
        EXPECT_EQ(editor().GetSelectedText(), "widget");
    };

    // A find: each file opens with its first match selected; Find Next goes through it, and
    // at its end the next file is offered (Yes), until none is left.
    CDlgFilesWith* window = global(kCmdGlobalFind, "");
    ASSERT_NE(window, nullptr);
    {
        CModalSequence<CDlgFindReplace> steps({
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kFindInFoundFile);
                shows("/a.html", "first");
                EXPECT_TRUE(window->rows()[0].ticked);
                EXPECT_FALSE(window->rows()[1].ticked);
                press(dialog.find_button());
                shows("/a.html", "second");
                press(dialog.find_button());
            },
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kFindInFoundFile);
                shows("/c.html", "first");
                press(dialog.find_button());
            },
            [&](CDlgFindReplace& dialog)
            {
                shows("/d.html", "first");
                press(dialog.find_button());
            },
        });
        press(window->edit_button());
        EXPECT_EQ(steps.done(), 3u);
    }
    EXPECT_EQ(m_messages, (std::vector<int>{164, 164, 165}));
    EXPECT_NE(m_message_texts.front().find("Next File: /c.html"), std::string::npos);
    for (const CDlgFilesWith::CRow& row : window->rows())
        EXPECT_TRUE(row.ticked) << row.path;
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(view().get_view_mode(), kModeSource);

    // A replace: Replace All in the first file, which is saved on the way; the second is
    // still editable (the re-read of the first waits for the stepping's end) and is not saved
    // when the save box is cleared, so going on to the next file asks about it (Yes here); the
    // read-only third is offered to be passed over (Yes, but no file is left).
    m_messages.clear();
    window = global(kCmdGlobalReplace, "gadget");
    ASSERT_NE(window, nullptr);
    app_profile().write_int("FindReplace", "SaveChanges", 1);
    {
        CModalSequence<CDlgContinueNextFile> next_files({
            [&](CDlgContinueNextFile& next)
            {
                EXPECT_EQ(next.count_text()->GetLabel(), "2 Replacement(s) made");
                EXPECT_TRUE(next.save_box()->IsChecked());
                press(next.yes_button());
            },
            [&](CDlgContinueNextFile& next)
            {
                EXPECT_EQ(next.count_text()->GetLabel(), "1 Replacement(s) made");
                EXPECT_EQ(next.label()->GetLabel(), "Next File: /d.html");
                next.save_box()->SetValue(false);
                press(next.yes_button());
            },
        });
        CModalSequence<CDlgFindReplace> steps({
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kReplaceInFoundFile);
                EXPECT_EQ(dialog.replace_box()->GetValue(), "gadget");
                shows("/a.html", "first");
                press(dialog.replace_all_button());
            },
            [&](CDlgFindReplace& dialog)
            {
                EXPECT_EQ(dialog.mode(), kReplaceInFoundFile);
                EXPECT_EQ(m_folder.read("site/a.html"), "<p>gadget one gadget</p>\n");
                shows("/c.html", "first");
                EXPECT_TRUE(editor().is_editable());
                press(dialog.replace_button());
            },
        });
        CMainFrame::set_answer_for_testing(wxYES);
        press(window->edit_button());
        EXPECT_EQ(steps.done(), 2u);
        EXPECT_EQ(next_files.done(), 2u);
        CMainFrame::set_answer_for_testing(0);
    }
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(m_frame->last_message_id(), 270) << "the read-only file";
    EXPECT_EQ(m_folder.read("site/c.html"), "<p>a gadget</p>\n") << "saved after the question";
    EXPECT_EQ(m_folder.read("site/d.html"), "<p>read-only widget</p>\n");
    EXPECT_EQ(view().selected_path(), "/d.html");
    EXPECT_FALSE(editor().IsModified());
    EXPECT_TRUE(window->IsShown());
    // The saved page is read again once the stepping is over.
    EXPECT_TRUE(wait_while_pumping([this] { return !m_document->is_busy(); }, kPatience));
}

TEST_F(LocalSourceViewTest, UnsavedChangesAreAskedAboutAndAFailedSaveKeepsTheText)
{
    const std::string original = "<html>\n<p>text</p>\n</html>\n";
    write_site(original);
    ASSERT_TRUE(show_source_of("/page.html"));
    editor().GotoPos(static_cast<int>(original.find("text")));
    type_text("more ");
    const std::string edited = editor().text_bytes();
    ASSERT_NE(edited, original);
    // The views showing the document again keep the edit, still unsaved.
    m_frame->update_all_views(kHintSelection);
    EXPECT_EQ(editor().text_bytes(), edited);
    EXPECT_TRUE(editor().IsModified());

    // Cancel keeps the Source View and the edit; so does a close of the site.
    CMainFrame::set_answer_for_testing(wxCANCEL);
    EXPECT_EQ(view().set_view_mode(kModePageView), 0);
    EXPECT_EQ(view().get_view_mode(), kModeSource);
    EXPECT_FALSE(m_document->SaveModified());
    EXPECT_EQ(m_frame->last_message_id(), 144);
    EXPECT_EQ(editor().text_bytes(), edited);

    // A save that fails (a folder stands where the file was) asks Retry or Cancel; Cancel
    // keeps the text, still modified, and the switch does not happen.
    std::filesystem::remove(m_folder.path() + "/site/page.html");
    std::filesystem::create_directory(m_folder.path() + "/site/page.html");
    CMainFrame::set_answer_for_testing(wxYES);
    // The first box (Yes: save) and the error box share the quiet answer; Yes is no Retry.
    EXPECT_EQ(view().set_view_mode(kModePageView), 0);
    EXPECT_EQ(m_frame->last_message_id(), 116);
    EXPECT_EQ(view().get_view_mode(), kModeSource);
    EXPECT_EQ(editor().text_bytes(), edited);
    EXPECT_TRUE(editor().IsModified());

    // With the file back, Yes saves the edit and the switch goes ahead.
    std::filesystem::remove(m_folder.path() + "/site/page.html");
    m_folder.write("site/page.html", original);
    EXPECT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_EQ(page_on_disk(), edited);

    // No discards an edit: the file stays as it is.
    ASSERT_TRUE(show_source_of("/page.html"));
    type_text("lost ");
    CMainFrame::set_answer_for_testing(wxNO);
    EXPECT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_EQ(page_on_disk(), edited);
}
TEST_F(LocalSourceViewTest, AFileChangedOutsideIsOfferedForReloadOnActivation)
{
    write_site("<p>before</p>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    // Unchanged: nothing is asked.
    CMainFrame::set_answer_for_testing(wxYES);
    view().check_source_on_activate();
    EXPECT_NE(m_frame->last_message_id(), 853);

    m_folder.write("site/page.html", "<p>after</p>\n");
    const auto later = std::filesystem::last_write_time(m_folder.path() + "/site/page.html") +
                       std::chrono::seconds(5);
    std::filesystem::last_write_time(m_folder.path() + "/site/page.html", later);
    view().check_source_on_activate();
    EXPECT_EQ(m_frame->last_message_id(), 853);
    ASSERT_TRUE(wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience));
    EXPECT_EQ(editor().text_bytes(), "<p>after</p>\n");
}

TEST_F(LocalSourceViewTest, AFileDroppedOnTheTextInsertsATagAndOnALinkReplacesIt)
{
    m_folder.write("site/style.css", "p { color: red }\n");
    m_folder.write("site/extra.html", "<html><body><a href=\"style.css\">s</a></body></html>");
    write_site("<html><head><title>t</title></head><body>\n<p>text</p>\n"
               "<a href=\"index.html\">home</a>\n<a href=\"#top\">top</a>\n</body></html>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    // The Source View's own drop target, as a drag from the desktop's file manager reaches it:
    // a file drag is answered with a copy (never a move of the file), then dropped.
    CSourceDropTarget* target = editor().drop_target();
    ASSERT_NE(target, nullptr);
    const auto drop_file = [&](const std::string& native, const std::string& on, int offset)
    {
        const wxPoint point = point_of(on, offset);
        EXPECT_EQ(target->OnEnter(point.x, point.y, wxDragMove), wxDragCopy);
        EXPECT_EQ(target->OnDragOver(point.x, point.y, wxDragMove), wxDragCopy);
        return target->drop_files(point.x, point.y, {native}) == wxDragCopy ? 1 : 0;
    };
    const auto drop = [&](const std::string& file, const std::string& on, int offset)
    { return drop_file(m_folder.path() + "/site" + file, on, offset); };

    // On plain text: an A element at the drop point, with the file's line ends.
    std::string text = editor().text_bytes();
    const std::size_t at = text.find("ext</p>");
    EXPECT_EQ(drop("/extra.html", "ext</p>", 0), 1);
    text.insert(at, "\n<A href = \"extra.html\"> *** DESCRIPTION GOES HERE *** </A>");
    EXPECT_EQ(editor().text_bytes(), text);

    // A style sheet dropped in the body is linked in the head.
    EXPECT_EQ(drop("/style.css", "</p>", 1), 1);
    EXPECT_NE(editor().text_bytes().find(
                  "<head>\n<LINK href=\"style.css\" rel=\"stylesheet\" type=\"text/css\">"),
              std::string::npos)
        << editor().text_bytes();

    // On an anchor link: refused.
    text = editor().text_bytes();
    EXPECT_EQ(drop("/extra.html", "#top", 2), 0);
    EXPECT_EQ(m_frame->last_message_id(), 750);
    EXPECT_EQ(editor().text_bytes(), text);

    // On a link, answered No: only this link changes.
    CMainFrame::set_answer_for_testing(wxNO);
    EXPECT_EQ(drop("/extra.html", "index.html", 2), 1);
    EXPECT_EQ(m_frame->last_message_id(), 749);
    EXPECT_NE(editor().text_bytes().find("<a href=\"extra.html\">home</a>"), std::string::npos);
    EXPECT_EQ(style_at("extra.html\">home"), kSourceStyleFound);
    CMainFrame::set_answer_for_testing(0);

    // A file outside the site's folder would be a broken link: refused, nothing changes.
    text = editor().text_bytes();
    m_folder.write("outside.html", "<p>outside</p>");
    EXPECT_EQ(drop_file(m_folder.path() + "/outside.html", "ext</p>", 0), 0);
    EXPECT_EQ(editor().text_bytes(), text);

    // A text that cannot be edited takes no file.
    editor().set_read_only(true);
    const wxPoint point = point_of("ext</p>", 0);
    EXPECT_EQ(target->OnDragOver(point.x, point.y, wxDragCopy), wxDragNone);
    EXPECT_EQ(target->drop_files(point.x, point.y, {m_folder.path() + "/site/extra.html"}),
              wxDragNone);
    EXPECT_EQ(editor().text_bytes(), text);
}

TEST_F(SourceViewTest, AWebPageIsEditedAndSavedOverTheSitesFtpServer)
{
    // The site's files are served over HTTP and FTP from one copy, which the save changes.
    CTestFolder site;
    for (const char* name : {"index.html", "found.html", "picture.gif"})
        std::filesystem::copy_file(
            std::string(SITE_SOURCE_DIR "/tests/fixtures/sites/source_view/") + name,
            site.path() + "/" + name);
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    ASSERT_TRUE(certificates.made);
    CFtpTestServer ftp(site.path(), "ann", "pw1");
    ASSERT_TRUE(ftp.running());
    CNginxServer server(site.path(), certificates, ftp.port(), free_port());
    ASSERT_TRUE(server.running()) << server.error_log();
    ASSERT_TRUE(read_site(server.http_url("/index.html")));
    m_document->site().FtpInfo.server = ftp.url("/");
    m_document->site().FtpInfo.username = "ann";
    m_document->site().FtpInfo.password = "pw1";

    ASSERT_TRUE(show_source_of("/index.html"));
    EXPECT_EQ(view().caption_text(), "Source View (via FTP) - " + server.http_url("/index.html"));
    EXPECT_EQ(editor().path().rfind("ftp://", 0), 0u) << editor().path();
    ASSERT_TRUE(editor().is_editable());
    const std::string original = site.read("index.html");
    EXPECT_EQ(editor().text_bytes(), original);

    const std::size_t at = original.find("a page that is there");
    editor().SetSelection(static_cast<int>(at), static_cast<int>(at + 20));
    type_text("found it");
    ASSERT_TRUE(m_frame->run_command(kCmdSaveSourceChanges));
    std::string expected = original;
    expected.replace(at, 20, "found it");
    EXPECT_EQ(site.read("index.html"), expected);
}

TEST_F(LocalSourceViewTest, HitTestingPastALinesEndGivesNothingOrTheLinesLastCharacter)
{
    write_site("<p>short</p>\n<a href=\"index.html\">a much longer line</a>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    const std::string text = editor().text_bytes();
    const int end_of_first = static_cast<int>(text.find('\n'));
    const wxPoint past = editor().PointFromPosition(end_of_first) + wxPoint(60, 3);
    EXPECT_EQ(editor().char_from_point(past, false), -1);
    EXPECT_EQ(editor().char_from_point(past, true), end_of_first);
    const wxPoint on_link = point_of("index.html", 3);
    const int at = editor().char_from_point(on_link, false);
    ASSERT_GE(at, 0);
    const std::optional<CSourceLink> link = editor().link_at(at);
    ASSERT_TRUE(link);
    EXPECT_EQ(text.substr(link->begin, link->end - link->begin), "index.html");
    EXPECT_EQ(link->state, SourceLinkState::Found);
    // A right click past a line's end shows no popup.
    EXPECT_FALSE(editor().make_link_popup(past));
}

} // namespace
