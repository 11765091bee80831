// The replace question of a copy or move: what it tells of both items, and the answers of its
// buttons and keys.
#include "dialogs/dlg_confirm_replace.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

class ConfirmReplace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        load_program_strings("plexarium");
        // The process id keeps test programs running at the same time out of each other's folders.
        m_root = fs::temp_directory_path() / ("confirm_replace." + std::to_string(::getpid()));
        fs::create_directories(m_root / "old" / "images");
        fs::create_directories(m_root / "new" / "images");
        // The two files differ in length, 5 bytes against 3, so a swapped source and destination
        // shows up in the size texts.
        std::ofstream(m_root / "old" / "a.html") << "12345";
        std::ofstream(m_root / "new" / "a.html") << "123";
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string at(const std::string& path) const { return (m_root / path).string(); }

    fs::path m_root;
};

TEST_F(ConfirmReplace, ItNamesTheExistingItemWithTheSizesOfFilesAndThePathsOfFolders)
{
    CDlgConfirmReplace files(nullptr);
    // The source comes first and the existing destination second.
    files.set_files(at("new/a.html"), at("old/a.html"));
    EXPECT_EQ(files.message(), "This folder already contains a file called 'a.html'.");
    EXPECT_TRUE(files.destination_lines().starts_with("5 bytes|")) << files.destination_lines();
    EXPECT_TRUE(files.source_lines().starts_with("3 bytes|")) << files.source_lines();

    CDlgConfirmReplace folders(nullptr);
    // Leading blanks before the source path are tolerated. The name in the question is that of the
    // destination.
    folders.set_files("  " + at("new/images"), at("old/images"));
    EXPECT_EQ(folders.message(), "This folder already contains a folder called 'images'.");
    // The bar separates two lines of text. A folder has no size, so the first is empty and the
    // second holds its path.
    EXPECT_EQ(folders.destination_lines(), "|" + at("old/images"));

    CDlgConfirmReplace nameless(nullptr);
    // A destination without a folder part gives an empty name instead of a.html.
    nameless.set_files(at("new/a.html"), "a.html");
    EXPECT_EQ(nameless.message(), "This folder already contains a file called ''.");
}

TEST_F(ConfirmReplace, EachButtonGivesItsAnswerAndEscapeStopsTheOperation)
{
    const struct
    {
        int button;
        int answer;
    } cases[] = {{1041, CDlgConfirmReplace::kYes},
                 {1042, CDlgConfirmReplace::kNo},
                 {3, CDlgConfirmReplace::kYesToAll},
                 {wxID_CANCEL, CDlgConfirmReplace::kCancel}};
    for (const auto& c : cases)
    {
        CDlgConfirmReplace dialog(nullptr);
        dialog.set_files(at("new/a.html"), at("old/a.html"));
        // DoModal does not return until the dialog is closed, so the click has to come from inside
        // its event loop. The one-shot timer fires there after 100 ms, when the dialog is running.
        wxTimer press;
        press.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       auto* button = wxDynamicCast(dialog.FindWindow(c.button), wxButton);
                       // ASSERT returns from the lambda alone, not from the test; it guards the
                       // use of button below.
                       ASSERT_NE(button, nullptr);
                       wxCommandEvent click(wxEVT_BUTTON, c.button);
                       // A hand-made event carries no sender, so the button is filled in as a real
                       // click would do.
                       click.SetEventObject(button);
                       button->ProcessWindowEvent(click);
                   });
        press.StartOnce(100);
        EXPECT_EQ(dialog.DoModal(), c.answer) << c.button;
    }
    CDlgConfirmReplace dialog(nullptr);
    EXPECT_EQ(dialog.GetEscapeId(), wxID_CANCEL) << "Escape answers Cancel, not No";
    EXPECT_EQ(dialog.GetAffirmativeId(), 1041) << "Enter answers Yes";
}
} // namespace
