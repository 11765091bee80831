// The small shared dialogs: the input dialog's empty-value rule, the details' print title,
// the monitor offer's answers, and the file dialog's first folder.
#include "dialogs/shared_dialogs.h"

#include "platform/profile.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <wx/button.h>

namespace
{

TEST(SharedDialogs, InputStaysOpenForAnEmptyValueWithAMessage)
{
    CDlgInput dialog(nullptr);
    dialog.empty_value_message = "A name is needed.";
    dialog.caption = "Name";
    // The value is still empty here, so the message set above makes OK refuse. The refusal leaves
    // the dialog usable: the same object accepts once a value is filled in.
    EXPECT_FALSE(dialog.press_ok());
    dialog.value = "page.html";
    EXPECT_TRUE(dialog.press_ok());
    CDlgInput plain(nullptr);
    EXPECT_TRUE(plain.press_ok()); // no message: an empty value is an answer
}

TEST(SharedDialogs, DetailsPrintUnderTheMendrakeTitle)
{
    std::string printed;
    std::string title;
    // The callback writes to both strings by reference, so they are declared before the dialog and
    // outlive it.
    CDlgDetails dialog(nullptr, "a.html\nb.html",
                       [&](const std::string& text, const std::string& t)
                       {
                           printed = text;
                           title = t;
                       });
    dialog.press_print();
    EXPECT_EQ(printed, "a.html\nb.html");
    EXPECT_EQ(title, format_string(909, {"Vorda Plexarium"}));
}

TEST(SharedDialogs, TheMonitorOfferAnswersNoToTheKeys)
{
    CDlgMonitorOffer dialog(nullptr);
    // wxWidgets defaults to wxID_ANY here and wxID_OK below, so both ids must be set explicitly to
    // give No.
    EXPECT_EQ(dialog.GetEscapeId(), wxID_NO);
    EXPECT_EQ(dialog.GetAffirmativeId(), wxID_NO);
}

TEST(SharedDialogs, TheFirstFileDialogStartsInTheProgramsFolder)
{
    app_profile().write_string("Settings", "AppPath", "/opt/vorda/bin/plexarium");
    // First use is remembered across dialog objects, so an earlier dialog in the same process
    // could otherwise use it up.
    CQXFileDialog::reset_first_use_for_testing();
    {
        CQXFileDialog first(true, "*.exe", "", 0, "Programs|*|All files (*.*)|*.*||", nullptr);
        // The file name is cut from AppPath and the trailing slash stays:
        // "/opt/vorda/bin/plexarium" gives "/opt/vorda/bin/".
        EXPECT_EQ(first.GetDirectory().utf8_string(), "/opt/vorda/bin/");
    }
    CQXFileDialog second(true, "*.exe", "", 0, "Programs|*||", nullptr);
    // AppPath is unchanged, so a different folder shows that the first dialog consumed the first
    // use.
    EXPECT_NE(second.GetDirectory().utf8_string(), "/opt/vorda/bin/");
}

} // namespace
