// The start-up message that tells the user the settings cannot be used.
#include "app/plexarium_app.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace
{
// Answers every modal dialog at once, as a user pressing OK, and keeps what it said.
class CAnsweringHook final : public wxModalDialogHook
{
public:
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            messages.push_back(box->GetMessage().utf8_string());
        else
            messages.push_back("(another dialog)");
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};
} // namespace

TEST(SettingsStoreProblem, TheMessageBoxSaysWhyOverTheMainWindow)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->Show();
    CAnsweringHook hook;
    hook.Register();
    const std::string problem = "The settings cannot be used: /home/ann/.config/vorda/"
                                "settings.db: database is locked. The default settings are used, "
                                "and no change of them is kept.";
    show_settings_store_problem(frame, problem);
    hook.Unregister();
    ASSERT_EQ(hook.messages.size(), 1u);
    EXPECT_EQ(hook.messages.front(), problem);
    frame->Destroy();
}
