// The settings dialogs opened directly as a user meets them: the Preferences sheet page by page,
// the proxy dialog with the system import, the realm and server lists, the refusals of values
// the engine cannot use, and what a stored proxy or realm does to a read.
#include "core/element.h"
#include "core/url.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_ftp_browse.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/dlg_preferences.h"
#include "dialogs/dlg_proxy.h"
#include "dialogs/dlg_realms.h"
#include "dialogs/dlg_site_lists.h"
#include "dialogs/dlg_site_pages.h"
#include "engine/host/main_window_services.h"
#include "engine/io/internet_session.h"
#include "engine/io/vfile.h"
#include "engine/read/site_manager.h"
#include "engine/storage/scrambler.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "tests/engine/site_read_support.h"
#include "tests/engine/web_read_support.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Answers every prompt, remembering it; questions get `yes`.
struct CPrompts
{
    // Prompts in the order they were raised; tests count them as well as look at the last one.
    std::vector<CPromptRecord> seen;
    bool yes = true;
    std::vector<std::string> inputs; // answers of the input dialog, in order; "\x1b" cancels
    // Both hooks are process-wide and capture this, so the object must not be copied or moved
    // while it is installed. Create one at the top of a test: its destructor clears the hooks for
    // whoever comes next.
    CPrompts()
    {
        set_prompt_hook_for_testing(
            [this](const CPromptRecord& r)
            {
                seen.push_back(r);
                return yes;
            });
        set_input_hook_for_testing(
            [this](const std::string&, std::string& value)
            {
                // An empty queue also cancels, so a dialog that asks again after a refusal cannot
                // loop forever. With {"a", "\x1b"} the first call hands over "a" and returns true,
                // the second removes the escape and returns false, and later calls return false
                // with nothing to remove.
                if (inputs.empty() || inputs.front() == "\x1b")
                {
                    if (!inputs.empty())
                        inputs.erase(inputs.begin());
                    return false;
                }
                value = inputs.front();
                inputs.erase(inputs.begin());
                return true;
            });
    }
    ~CPrompts()
    {
        set_prompt_hook_for_testing(nullptr);
        set_input_hook_for_testing(nullptr);
    }
    // 0 stands for no prompt so far.
    int last_id() const { return seen.empty() ? 0 : seen.back().id; }
};

// FindWindow looks through the children at all depths. A missing id is reported but the function
// goes on, so the caller still gets a null pointer; it also gets null, without a report, when the
// control is of another class than T.
template <class T> T* find(wxWindow* in, int id)
{
    wxWindow* w = in->FindWindow(id);
    EXPECT_NE(w, nullptr) << "control " << id;
    return dynamic_cast<T*>(w);
}

// A click on a check box or radio button, as the user makes it.
void click(wxWindow* in, int id)
{
    // SetValue on a check box changes the mark without sending an event. The event is therefore
    // built by hand with the new state in its int, so that the dialog's handlers run as they would
    // after a real click.
    if (auto* check = dynamic_cast<wxCheckBox*>(in->FindWindow(id)))
    {
        check->SetValue(!check->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(check);
        event.SetInt(check->GetValue() ? 1 : 0);
        check->ProcessWindowEvent(event);
        return;
    }
    auto* radio = dynamic_cast<wxRadioButton*>(in->FindWindow(id));
    // A fatal assertion leaves only this helper, not the test that called it; the test goes on
    // with the control unclicked.
    ASSERT_NE(radio, nullptr) << "control " << id;
    // Setting one radio button clears the others of its group, but again sends no event, so one
    // follows by hand.
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
}

// A check box brought to a state by the user's click when it is not there yet.
void set_check(wxWindow* in, int id, bool on)
{
    auto* check = dynamic_cast<wxCheckBox*>(in->FindWindow(id));
    ASSERT_NE(check, nullptr) << "control " << id;
    // click() toggles, so it may run only when the state differs. Asking for on when the box is
    // already on does nothing and sends no event.
    if (check->GetValue() != on)
        click(in, id);
}

void type(wxWindow* in, int id, const std::string& text)
{
    // SetValue on a text control sends a text event, unlike ChangeValue, so handlers that follow
    // the typing run before this returns. It also works on a disabled control.
    find<wxTextCtrl>(in, id)->SetValue(wxString::FromUTF8(text));
}

void press_button(wxWindow* in, int id)
{
    wxWindow* button = in->FindWindow(id);
    ASSERT_NE(button, nullptr) << "button " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    // The handlers run inside this call. When the button opens a modal dialog, the call returns
    // only after that dialog has closed, so whatever is to drive the dialog must be in place
    // beforehand.
    button->ProcessWindowEvent(event);
}

// A host with fixed answers, so the pages do not depend on the machine running the tests. No
// callback is set here; tests that want to watch one add it to the copy they get.
CPreferencesHost test_host()
{
    CPreferencesHost host;
    host.screen_width = 1280;
    host.virus_scanner = 1;
    host.word_processor = 1;
    host.has_browser = true;
    return host;
}

// Deletes the value itself, so the next reader falls back to its default. Writing 0 or an empty
// text would not be the same.
void forget(const std::string& section, const std::string& name)
{
    app_profile().section_key(section).delete_value(name);
}

// ---- Preferences ------------------------------------------------------------------------------

struct PageCase
{
    // One change by the user and the stored value it must lead to. act gets the window of the
    // page, not the sheet, and section with name tells where the result is looked up.
    const char* what;
    int page;
    std::function<void(wxWindow*)> act;
    const char* section;
    const char* name;
    std::string expected; // an integer in decimal, or the text
};

// Each row is played twice from the same empty store: once ended with Cancel, which must leave no
// value, and once with Apply, which must leave the expected one.
TEST(PreferencesSheet, EveryPageStoresWhatTheUserSetOnApply)
{
    CPrompts prompts;
    // The file has to exist, because the Locations page refuses an editor path that does not; the
    // refusal table further down has that case.
    const std::string program = std::string(std::getenv("VORDA_TEST_ROOT")) + "/editor";
    std::ofstream(program) << "#!/bin/sh\n";
    const std::vector<PageCase> cases = {
        {"Mendrake off", CDlgPreferences::kGeneral, [](wxWindow* p) { click(p, 1024); }, "Settings",
         "UseMendrake", "0"},
        {"never fix clears always fix", CDlgPreferences::kGeneral,
         [](wxWindow* p) { click(p, 1026); }, "Settings", "AlwaysFix", "0"},
        {"welcome screen", CDlgPreferences::kGeneral, [](wxWindow* p) { click(p, 1182); },
         "Settings", "ShowWelcome", "1"},
        {"user agent", CDlgPreferences::kHttp, [](wxWindow* p) { click(p, 1237); }, "Http",
         "UserAgent", "6"},
        {"robots", CDlgPreferences::kHttp, [](wxWindow* p) { click(p, 1243); }, "Http", "Robots",
         "0"},
        {"HTML type added", CDlgPreferences::kHtmlTypes,
         [&prompts](wxWindow* p)
         {
             // The blanks and everything up to the last dot are dropped: " .Page.Xhtm " is stored
             // as "Xhtm" with its case kept.
             prompts.inputs = {" .Page.Xhtm "};
             wxCommandEvent event(wxEVT_BUTTON, 1039);
             p->FindWindow(1039)->ProcessWindowEvent(event);
         },
         "HTMLExtensions", "EXT1", "Xhtm"},
        {"connections", CDlgPreferences::kScan, [](wxWindow* p) { type(p, 1323, "7"); }, "Settings",
         "NumThreads", "7"},
        {"image data", CDlgPreferences::kScan, [](wxWindow* p) { click(p, 1327); }, "Settings",
         "ReadImageData", "1"},
        {"HTML editor", CDlgPreferences::kLocations,
         [program](wxWindow* p)
         {
             // Brought to off rather than toggled, so the row does not depend on the state the box
             // opens in.
             set_check(p, 1397, false);
             type(p, 1032, program);
         },
         "Settings", "HtmlEditor", program},
        {"mail reader radio", CDlgPreferences::kLocations, [](wxWindow* p) { click(p, 1045); },
         "Settings", "UseMapi", "0"},
        {"problem kind off", CDlgPreferences::kProblems, [](wxWindow* p) { click(p, 1007); },
         "Defects", "CheckExternal", "0"},
        {"slow threshold", CDlgPreferences::kProblems, [](wxWindow* p) { type(p, 1011, "0030"); },
         "Http", "SlowThreshold", "30"},
        {"problems per page", CDlgPreferences::kProblems, [](wxWindow* p) { type(p, 1320, "007"); },
         "Settings", "NumProblemsPerPage", "7"},
        {"Lotus bits", CDlgPreferences::kLotus,
         [](wxWindow* p)
         {
             // Both boxes share one stored integer, and the expected 257 is 256 + 1. Storing one
             // box must therefore not wipe the bit of the other.
             click(p, 1306);
             click(p, 1315);
         },
         "Lotus", "TreatLotusObjectsSame", "257"},
        {"warning switched off", CDlgPreferences::kMessages, [](wxWindow* p) { click(p, 1098); },
         "Settings", "StopWarning", "1"},
        {"tip box off", CDlgPreferences::kMessages, [](wxWindow* p) { click(p, 1178); }, "Settings",
         "ShowQuorsetTip", "0"},
    };
    CProfile& profile = app_profile();
    for (const PageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows share the profile with each other and with other tests. Deleting the value first
        // makes the page open with its default, so a toggling click has a known result, and makes
        // the check for absence after Cancel meaningful.
        profile.section_key(c.section).delete_value(c.name);
        // With the count gone the list starts without user types, so the added one lands in EXT1.
        // A count of 5 left behind would push it to a later number.
        profile.section_key("HTMLExtensions").delete_value("Items");
        // Cancel after the same change stores nothing.
        {
            // This sheet lives in a block of its own, so it is gone before the second one reads
            // the profile.
            CDlgPreferences sheet(nullptr, test_host(), c.page);
            c.act(sheet.page(c.page));
            sheet.press_cancel();
            EXPECT_FALSE(profile.section_key(c.section).has_value(c.name));
        }
        CDlgPreferences sheet(nullptr, test_host(), c.page);
        EXPECT_EQ(sheet.current_page(), c.page);
        c.act(sheet.page(c.page));
        // Apply is enabled by the edit and disabled again by a successful Apply, so the two checks
        // around press_apply show that the page's modified mark is set and then cleared.
        EXPECT_TRUE(sheet.apply_enabled());
        ASSERT_TRUE(sheet.press_apply());
        EXPECT_FALSE(sheet.apply_enabled());
        // Some values are stored as integers and others as text, so the type decides how to read
        // one. Neither fallback, -1 or "missing", equals an expected value, so an absent value
        // fails the comparison.
        const auto type = profile.section_key(c.section).value_type(c.name);
        const std::string stored = type == SettingsType::Int
                                       ? std::to_string(profile.get_int(c.section, c.name, -1))
                                       : profile.get_string(c.section, c.name, "missing");
        EXPECT_EQ(stored, c.expected);
    }
    // The streamed text is evaluated only when the check fails, that is when there is a first
    // prompt to show.
    EXPECT_TRUE(prompts.seen.empty()) << prompts.seen.front().text;
    // The applied type also reached the table in memory, and lookup ignores case: "Xhtm" was
    // stored and "xhtm" is found.
    EXPECT_TRUE(is_known_extension("xhtm"));
}

// Only pages the user has visited take part in OK. General and Http are opened and so written,
// even untouched, while the Lotus value must stay absent.
TEST(PreferencesSheet, OkAppliesOnlyThePagesShownAndReopensWithTheStoredValues)
{
    CPrompts prompts;
    CProfile& profile = app_profile();
    forget("Settings", "LeaveStubs");
    forget("Lotus", "TreatLotusObjectsSame");
    profile.write_int("Http", "UserAgent", 3); // no button: shown as Navigator 4.x, kept
    {
        CDlgPreferences sheet(nullptr, test_host(), CDlgPreferences::kGeneral);
        sheet.select_page(CDlgPreferences::kHttp);
        EXPECT_TRUE(find<wxRadioButton>(sheet.page(1), 1236)->GetValue());
        ASSERT_TRUE(sheet.press_ok());
    }
    EXPECT_EQ(profile.get_int("Settings", "LeaveStubs", -1), 0); // the General page, untouched
    EXPECT_EQ(profile.get_int("Http", "UserAgent", -1), 3);
    EXPECT_FALSE(profile.section_key("Lotus").has_value("TreatLotusObjectsSame")); // never shown

    // With the slow check stored as off, its threshold field opens disabled but still shows the
    // stored 45, so switching the check on again would not lose the number.
    profile.write_int("Defects", "CheckSlow", 0);
    profile.write_string("Http", "SlowThreshold", "45");
    CDlgPreferences sheet(nullptr, test_host(), CDlgPreferences::kProblems);
    wxWindow* problems = sheet.page(CDlgPreferences::kProblems);
    EXPECT_FALSE(find<wxCheckBox>(problems, 1010)->GetValue());
    EXPECT_FALSE(find<wxTextCtrl>(problems, 1011)->IsEnabled());
    EXPECT_EQ(find<wxTextCtrl>(problems, 1011)->GetValue(), "45");
    // The label shows the threshold times 2.25, rounded down and with a thousands separator: 20
    // gives 45, and 9999 gives 22497.75, shown as 22,497.
    type(problems, 1011, "20");
    EXPECT_EQ(find<wxStaticText>(problems, 1296)->GetLabel(),
              wxString::FromUTF8(format_string(323, {"45"})));
    type(problems, 1011, "9999");
    EXPECT_EQ(find<wxStaticText>(problems, 1296)->GetLabel(),
              wxString::FromUTF8(format_string(323, {"22,497"})));
}

// Covers what Apply does beyond the profile: the open site receives the problem settings and the
// views are refreshed. It then shows OK with one good page and one refused page.
TEST(PreferencesSheet, ProblemSettingsGoIntoTheOpenSiteAndARefusedPageKeepsTheSheetOpen)
{
    CPrompts prompts;
    CPreferencesHost host = test_host();
    CSiteInfo open_site;
    open_site.UserAgent = 2;
    int refreshed = 0;
    // The whole settings object arrives, so this host saves its own UserAgent and puts it back
    // after the copy. Without that the 2 set above would be overwritten.
    host.copy_problem_settings = [&](const CSiteInfo& s)
    {
        const int agent = open_site.UserAgent;
        open_site = s;
        open_site.UserAgent = agent;
    };
    host.refresh_views = [&] { ++refreshed; };
    // Written before the sheet is built, because the page takes its opening state from the
    // profile. With CheckOrphans at 1, the click on 1012 below turns it to 0.
    app_profile().write_string("Http", "SlowThreshold", "20");
    app_profile().write_int("Defects", "CheckSlow", 1);
    app_profile().write_int("Defects", "CheckOrphans", 1);
    CDlgPreferences sheet(nullptr, host, CDlgPreferences::kProblems);
    wxWindow* page = sheet.page(CDlgPreferences::kProblems);
    click(page, 1012);
    type(page, 1011, "12");
    ASSERT_TRUE(sheet.press_apply());
    EXPECT_EQ(open_site.CheckOrphans, 0);
    EXPECT_EQ(open_site.SlowThreshold, 12);
    EXPECT_EQ(open_site.UserAgent, 2);
    // One Apply gives one refresh, however many values of the page changed.
    EXPECT_EQ(refreshed, 1);

    // OK with a refused Scan page: the sheet stays on that page, the Problems page was written.
    sheet.select_page(CDlgPreferences::kScan);
    // Scan must be opened to take part in OK at all. Returning to Problems afterwards puts the
    // refused page out of sight, so the sheet has to switch to it by itself.
    type(sheet.page(CDlgPreferences::kScan), 1323, "0");
    sheet.select_page(CDlgPreferences::kProblems);
    EXPECT_FALSE(sheet.press_ok());
    EXPECT_EQ(sheet.current_page(), CDlgPreferences::kScan);
    EXPECT_EQ(prompts.last_id(), 243);
}

// Follows user extensions from the list through the profile to the table in memory, which are
// changed at three different times: on the button, on Apply, and once no read is running.
TEST(PreferencesSheet, HtmlTypesRemoveUserExtensionsOnlyAndWaitForTheReadToEnd)
{
    CPrompts prompts;
    CProfile& profile = app_profile();
    profile.write_int("HTMLExtensions", "Items", 5);
    // Builds the texts ua1 to ua5 under the names EXT1 to EXT5, matching the count in Items.
    for (int i = 1; i <= 5; ++i)
        profile.write_string("HTMLExtensions", "EXT" + std::to_string(i),
                             std::string("ua") + static_cast<char>('0' + i));
    std::vector<std::function<void()>> waiting;
    CPreferencesHost host = test_host();
    // Keeps the work instead of running it, as a host does while a site is being read. The test
    // decides when the read is over by calling it.
    host.when_not_reading = [&](const std::function<void()>& work) { waiting.push_back(work); };
    CDlgPreferences sheet(nullptr, host, CDlgPreferences::kHtmlTypes);
    wxWindow* page = sheet.page(CDlgPreferences::kHtmlTypes);
    auto* list = find<wxListBox>(page, 1193);
    // The five user extensions just written and ten others. Removing two of the user ones later
    // leaves 13.
    EXPECT_EQ(list->GetCount(), 15u);
    // A built-in cannot be removed.
    list->SetSelection(list->FindString("asp"));
    press_button(page, 1038);
    EXPECT_EQ(prompts.last_id(), 827);
    // No to the question keeps the extension.
    prompts.yes = false;
    // The selection is set before each press, since the button acts on the selected row.
    list->SetSelection(list->FindString("ua1"));
    press_button(page, 1038);
    EXPECT_EQ(prompts.last_id(), 332);
    EXPECT_NE(list->FindString("ua1"), wxNOT_FOUND);
    prompts.yes = true;
    // One from the start and one from the middle, so the survivors cannot simply keep their old
    // numbers.
    for (const char* name : {"ua1", "ua4"})
    {
        list->SetSelection(list->FindString(name));
        press_button(page, 1038);
    }
    EXPECT_EQ(list->GetCount(), 13u);
    // Fills the table as if all five extensions had been loaded earlier, so that a later "not
    // known" can only come from the deferred work.
    init_extension_types(std::vector<std::string>{"ua1", "ua2", "ua3", "ua4", "ua5"});
    ASSERT_TRUE(sheet.press_apply());
    // ua2, ua3 and ua5 remain, so the count drops to 3 and the numbering closes up. EXT4 and EXT5
    // must be deleted too, or stale entries would stay behind the count.
    EXPECT_EQ(profile.get_int("HTMLExtensions", "Items", -1), 3);
    EXPECT_FALSE(profile.section_key("HTMLExtensions").has_value("EXT4"));
    EXPECT_FALSE(profile.section_key("HTMLExtensions").has_value("EXT5"));
    // While a site is read the table the reading threads consult stays as it was.
    EXPECT_TRUE(is_known_extension("ua1"));
    // Apply handed over exactly one piece of work. Running it replaces the user part of the table:
    // ua1 and ua4 go, ua2 stays.
    ASSERT_EQ(waiting.size(), 1u);
    waiting.front()();
    EXPECT_FALSE(is_known_extension("ua1"));
    EXPECT_FALSE(is_known_extension("ua4"));
    EXPECT_TRUE(is_known_extension("ua2"));
    EXPECT_TRUE(is_known_extension("asp")); // a built-in stays in the table
    // A known extension of another type is refused.
    prompts.inputs = {"gif"};
    press_button(page, 1039);
    EXPECT_EQ(prompts.last_id(), 828);
    // Hides the remaining entries from later tests in the same process, as the count governs how
    // many are read.
    profile.write_int("HTMLExtensions", "Items", 0);
}

// Checks the defaults that depend on the host, which controls are disabled when the host lacks a
// feature, and that the toolbar is rebuilt only when its state really changes.
TEST(PreferencesSheet, GeneralPageFollowsTheScreenAndTheWindowsFeatures)
{
    CPrompts prompts;
    // Without stored values the page must derive its defaults from the host, here a narrow screen
    // without a browser.
    forget("Settings", "ShowToolbarText");
    forget("Settings", "ShowThumbnails");
    CPreferencesHost host = test_host();
    host.screen_width = 640;
    host.has_browser = false;
    // One entry for each call, holding the state asked for, so both the number of rebuilds and
    // their argument can be checked.
    std::vector<bool> rebuilt;
    host.rebuild_toolbar = [&](bool texts) { rebuilt.push_back(texts); };
    CDlgPreferences sheet(nullptr, host, CDlgPreferences::kGeneral);
    wxWindow* page = sheet.page(CDlgPreferences::kGeneral);
    EXPECT_FALSE(find<wxCheckBox>(page, 1200)->IsEnabled());
    EXPECT_FALSE(find<wxCheckBox>(page, 1243)->IsEnabled());
    EXPECT_FALSE(find<wxCheckBox>(page, 1307)->IsEnabled());
    // Opening marks the page modified, so OK without a touch writes every value of it.
    EXPECT_TRUE(sheet.apply_enabled());
    ASSERT_TRUE(sheet.press_ok());
    EXPECT_EQ(app_profile().get_int("Settings", "ShowToolbarText", -1), 0);
    EXPECT_EQ(app_profile().get_int("Settings", "UseIntegratedBrowser", -1), 0);
    // The disabled thumbnails setting is not written, unlike the other two, which are stored as 0.
    EXPECT_FALSE(app_profile().section_key("Settings").has_value("ShowThumbnails"));
    EXPECT_TRUE(rebuilt.empty()); // the state shown was already without texts

    // A second sheet on a 1280 wide screen, where box 1200 can be used. The 0 stored by the first
    // sheet is its starting state, so one click asks for texts.
    CPreferencesHost wide = test_host();
    wide.rebuild_toolbar = [&](bool texts) { rebuilt.push_back(texts); };
    CDlgPreferences again(nullptr, wide, CDlgPreferences::kGeneral);
    click(again.page(0), 1200);
    ASSERT_TRUE(again.press_apply());
    ASSERT_TRUE(again.press_apply()); // the same state twice rebuilds once
    EXPECT_EQ(rebuilt, (std::vector<bool>{true}));
}

// ---- Refusals -------------------------------------------------------------------------------

struct RefusalCase
{
    // One refused input: how to offer it, and the id of the message the user must see.
    const char* what;
    std::function<bool(CPrompts&)> try_it; // true when the value was accepted
    int message;
};

// Every row must give exactly one error prompt with its own id and leave the stored proxy address
// as it was. The helpers build the dialog only when the row runs, after that row's hooks are in
// place.
TEST(SettingsValues, RefuseValuesTheEngineCannotUse)
{
    CProfile& profile = app_profile();
    const auto pref = [](int page, const std::function<void(wxWindow*)>& act)
    {
        // The returned function keeps its own copies of page and act, because it is called long
        // after pref has returned. The other helpers capture by value for the same reason.
        return [page, act](CPrompts&)
        {
            CDlgPreferences sheet(nullptr, test_host(), page);
            act(sheet.page(page));
            return sheet.press_apply();
        };
    };
    const auto proxy = [](const std::string& address, const std::string& user = {})
    {
        return [address, user](CPrompts&)
        {
            CProxySettings settings;
            CDlgProxy dialog(nullptr, settings);
            // The user name is the third field, after the address and the exceptions. The password
            // stays empty, so only the address or the user can be the cause of a refusal.
            dialog.set_fields({address, "", user, ""});
            return dialog.press_ok();
        };
    };
    const auto extension = [](const std::string& typed)
    {
        return [typed](CPrompts& prompts)
        {
            CDlgPreferences sheet(nullptr, test_host(), CDlgPreferences::kHtmlTypes);
            wxWindow* page = sheet.page(CDlgPreferences::kHtmlTypes);
            // The input dialog has no result to return here, so acceptance is read from the list:
            // one more row means the extension was taken.
            const unsigned before = find<wxListBox>(page, 1193)->GetCount();
            prompts.inputs = {typed};
            wxCommandEvent event(wxEVT_BUTTON, 1039);
            page->FindWindow(1039)->ProcessWindowEvent(event);
            return find<wxListBox>(page, 1193)->GetCount() != before;
        };
    };
    const auto realm = [](const std::string& name, const std::string& user)
    {
        return [name, user](CPrompts&)
        {
            CDlgRealmEntry entry(nullptr, CRealm{});
            // The password is valid, so a refusal is about the realm or the user name.
            entry.set_fields(name, user, "pw");
            return entry.press_ok();
        };
    };
    // The extension with a zero byte is built with an explicit length of 4. From the literal alone
    // std::string would stop at the zero and hold the plain "ab".
    const std::vector<RefusalCase> cases = {
        {"no connections", pref(CDlgPreferences::kScan, [](wxWindow* p) { type(p, 1323, "0"); }),
         243},
        {"empty connections", pref(CDlgPreferences::kScan, [](wxWindow* p) { type(p, 1323, ""); }),
         243},
        {"connections not a number",
         pref(CDlgPreferences::kScan, [](wxWindow* p) { type(p, 1323, "x"); }), 9704},
        {"threshold not a number",
         pref(CDlgPreferences::kProblems, [](wxWindow* p) { type(p, 1011, "1e3"); }), 251},
        {"threshold zero",
         pref(CDlgPreferences::kProblems, [](wxWindow* p) { type(p, 1011, "0"); }), 251},
        {"no problems per page",
         pref(CDlgPreferences::kProblems, [](wxWindow* p) { type(p, 1320, "0"); }), 287},
        {"missing HTML editor",
         pref(CDlgPreferences::kLocations,
              [](wxWindow* p)
              {
                  set_check(p, 1397, false);
                  type(p, 1032, "/no/such/editor");
              }),
         259},
        {"proxy port 0", proxy("127.0.0.1:0"), 9700},
        {"proxy port 65536", proxy("http://proxy.test:65536"), 9700},
        {"proxy port not a number", proxy("proxy.test:80a"), 9700},
        {"proxy address with a line break", proxy("proxy.test:80\r\nX: y"), 9701},
        {"proxy user with a line break", proxy("proxy.test:80", "ann\nbob"), 9701},
        {"extension with a slash", extension("a/b"), 258},
        {"extension ending in dots", extension("page.."), 258},
        {"extension with a zero byte", extension(std::string("ab\0c", 4)), 258},
        {"extension already listed", extension("HTML"), 249},
        {"realm with a line break", realm("Secret\r\nX", "ann"), 9701},
        {"empty realm", realm(" ", "ann"), 168},
        {"empty realm user", realm("Secret", ""), 169},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh recorder for each row, so one prompt means one from this row. Its destructor
        // clears the hooks, so the recorder used after the loop must be created only when the last
        // of these is gone.
        CPrompts prompts;
        // Read before the attempt and compared after it, so the check works whatever earlier tests
        // stored. "unset" stands for an absent value.
        const std::string proxy_before = profile.get_string("Http", "ProxyAddress", "unset");
        EXPECT_FALSE(c.try_it(prompts));
        ASSERT_EQ(prompts.seen.size(), 1u);
        EXPECT_EQ(prompts.seen[0].id, c.message);
        EXPECT_EQ(prompts.seen[0].kind, PromptKind::Error);
        EXPECT_EQ(profile.get_string("Http", "ProxyAddress", "unset"), proxy_before);
    }
    // Level counts below 1 are refused by the Open Site dialog's own message.
    CPrompts prompts;
    CDlgOpenSite open(nullptr);
    open.choose_type(kSiteInternet);
    open.set_address_text("http://levels.example.test/");
    // The level field counts only with this box off.
    find<wxCheckBox>(&open, 1120)->SetValue(false);
    type(&open, 1121, "0");
    int message = 0;
    // Here the refusal comes back as an id through the reference argument, not as a recorded
    // prompt.
    EXPECT_FALSE(open.press_ok(message));
    EXPECT_EQ(message, 250);
}

// ---- Proxy ----------------------------------------------------------------------------------

TEST(ProxyDialog, ShowsTheStoredValuesHidesThePasswordAndStoresItScrambled)
{
    CPrompts prompts;
    // The fields in order are address, exceptions, user name and password. Saving and then loading
    // into another object sends them through the profile, so the dialog shows what was really
    // stored.
    CProxySettings stored{"proxy.test:3128", "localhost", "ann", "s3cret"};
    CError err;
    ASSERT_TRUE(stored.save(err));
    CProxySettings settings;
    settings.load();
    {
        CDlgProxy dialog(nullptr, settings);
        const CProxyFields shown = dialog.shown();
        EXPECT_EQ(shown.address, "proxy.test:3128");
        EXPECT_EQ(shown.exceptions, "localhost");
        EXPECT_EQ(shown.username, "ann");
        // The mask does not give away the length: the realm list shows the same six stars for the
        // three characters of "pw1".
        EXPECT_EQ(shown.password, "******");
        // Clear then Cancel keeps everything.
        dialog.press_clear();
        EXPECT_FALSE(dialog.clear_enabled());
    }
    CProxySettings again;
    again.load();
    EXPECT_EQ(again.password, "s3cret");
    EXPECT_EQ(again.address, "proxy.test:3128");

    // OK with the password left as shown keeps it; a scheme and blanks typed go.
    CDlgProxy dialog(nullptr, settings);
    // The copied fields carry the six stars as password. OK must take the untouched mask as
    // "unchanged" and not store the stars themselves.
    CProxyFields fields = dialog.shown();
    fields.address = "  http://other.test:8080 ";
    dialog.set_fields(fields);
    ASSERT_TRUE(dialog.press_ok());
    again.load();
    EXPECT_EQ(again.address, "other.test:8080");
    EXPECT_EQ(again.password, "s3cret");
    // Scrambling keeps the length, so six characters give six bytes. They must differ from the
    // clear text and turn back into it with the current key.
    const std::string bytes = app_profile().get_binary("Http", "ProxyPassword");
    EXPECT_EQ(bytes.size(), 6u);
    EXPECT_NE(bytes, "s3cret");
    EXPECT_EQ(unscramble_password(current_scrambler_key(), bytes), "s3cret");
}

// Tries both import sources, then the command that imports without a dialog. It changes the
// environment of the whole process, so each variable set is removed or restored here.
TEST(ProxyDialog, ImportsTheEnvironmentAndTheDesktopSettings)
{
    CPrompts prompts;
    // Both spellings of each name are removed first, or a proxy configured on the test machine
    // would mix with the values set below.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        ::unsetenv(name);
    ::setenv("http_proxy", "http://user:pw@env-proxy.test:3128/", 1);
    ::setenv("no_proxy", "localhost, .example.test", 1);
    // All four fields start filled to show that an import replaces each of them; even user name
    // and password end up empty.
    CProxyFields fields{"old", "old", "old", "old"};
    ASSERT_TRUE(import_system_proxy(ProxySource::Environment, fields));
    // Only host and port are kept: the scheme, the user:pw part and the final slash all go. The
    // comma list of no_proxy becomes the semicolon list of the dialog, without the blank.
    EXPECT_EQ(fields.address, "env-proxy.test:3128");
    EXPECT_EQ(fields.exceptions, "localhost;.example.test");
    EXPECT_EQ(fields.username, "");
    EXPECT_EQ(fields.password, "");
    ::unsetenv("http_proxy");
    ::unsetenv("no_proxy");
    // With no proxy variable left there is nothing to import, which is reported as false.
    EXPECT_FALSE(import_system_proxy(ProxySource::Environment, fields));

    // A stub gsettings answers as a desktop with a manual proxy.
    const std::string bin = std::string(std::getenv("VORDA_TEST_ROOT")) + "/bin";
    fs::create_directories(bin);
    const std::string stub = bin + "/gsettings";
    // The script decides by its second and third argument, the schema and the key, and fails for
    // any it does not know. The stream is a temporary, so the file is written and closed at the
    // end of this statement, before it is run.
    std::ofstream(stub) << "#!/bin/sh\n"
                           "case \"$2 $3\" in\n"
                           "'org.gnome.system.proxy mode') echo \"'manual'\" ;;\n"
                           "'org.gnome.system.proxy ignore-hosts') echo \"['localhost', "
                           "'127.0.0.0/8']\" ;;\n"
                           "'org.gnome.system.proxy.http host') echo \"'desk.test'\" ;;\n"
                           "'org.gnome.system.proxy.http port') echo 8081 ;;\n"
                           "*) exit 1 ;;\n"
                           "esac\n";
    // Grants the execute right, without which the script could not be started as a program.
    fs::permissions(stub, fs::perms::owner_all);
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv that follows.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    CProxySettings settings;
    CDlgProxy dialog(nullptr, settings);
    // The import fills the fields on screen; OK is never pressed on this dialog, so nothing
    // reaches the profile from here.
    ASSERT_TRUE(dialog.press_import(ProxySource::Desktop));
    EXPECT_EQ(dialog.shown().address, "desk.test:8081");
    EXPECT_EQ(dialog.shown().exceptions, "localhost;127.0.0.0/8");
    // The register switch with a browser word stores the same import; "PROXY" stores nothing.
    forget("Http", "ProxyAddress");
    // The call succeeds although it stores nothing, so the return value alone does not tell
    // whether an import took place. The check for the absent address makes the difference to the
    // next call visible.
    ASSERT_TRUE(register_proxy_import(1));
    EXPECT_FALSE(app_profile().section_key("Http").has_value("ProxyAddress"));
    ASSERT_TRUE(register_proxy_import(4));
    EXPECT_EQ(app_profile().get_string("Http", "ProxyAddress"), "desk.test:8081");
    // Without gsettings the desktop import fails and says so.
    fs::remove(stub);
    ::setenv("PATH", bin.c_str(), 1);
    // The path now holds only the folder the stub was removed from, so a real gsettings on the
    // machine cannot answer instead.
    EXPECT_FALSE(dialog.press_import(ProxySource::Desktop));
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(prompts.last_id(), 145);
}

// ---- What the settings do to a read ---------------------------------------------------------

// A site read as the document reads it: the site's stored settings (its realms among them) and
// the stored proxy go into a site manager, which reads the whole site.
class SettingsRead : public ::testing::Test
{
protected:
    // Starts the web server and the scripted proxy, then empties the proxy and realm settings both
    // in the running process and in the profile. A failed assertion here keeps the test body from
    // running, but TearDown still follows.
    void SetUp() override
    {
        m_site.write("index.html", "<html><a href=\"private/page.html\">p</a></html>");
        m_site.write("private/page.html", "<html>inside</html>");
        web_read::open_for_nginx(m_site.path());
        m_certificates = make_test_certificates(m_certs.path());
        m_nginx = std::make_unique<CNginxServer>(m_site.path(), m_certificates, 1, 1);
        ASSERT_TRUE(m_nginx->running()) << m_nginx->error_log();
        m_proxy = std::make_unique<CScriptedHttpServer>();
        ASSERT_TRUE(m_proxy->running());
        close_internet_access();
        CError err;
        set_proxy({}, err);
        set_realms({}, err);
        set_internet_timeouts(web_read::test_timeouts());
        CProxySettings none;
        // read_site loads the proxy from the profile, so clearing only the one in memory would let
        // an address stored by an earlier test come back.
        ASSERT_TRUE(none.save(err));
    }
    // The same reset as before the test, because the settings outlive the fixture and would steer
    // later reads in this process.
    void TearDown() override
    {
        close_internet_access();
        CError err;
        set_proxy({}, err);
        set_realms({}, err);
        CProxySettings none;
        none.save(err);
    }
    // Reads the site at address to its end: for each path asked for, its link status, and
    // "protected" when the server asked for credentials that the read did not have.
    std::vector<std::string> read_site(const std::string& address,
                                       const std::vector<std::string>& paths)
    {
        close_internet_access();
        CSiteInfo site;
        // The site and the proxy come from the profile, not from arguments, so a read sees only
        // what a dialog has really stored.
        site.load_from_profile(address, 0, 1);
        CProxySettings proxy;
        proxy.load();
        CHeadlessMainWindow window;
        CSiteManager manager(1);
        CError status;
        std::vector<std::string> out;
        // Nonfatal checks, since the fatal ones need a function returning void. Initialize starts
        // the read and wait_for_read brings it to its end; link states asked for before that would
        // be incomplete.
        EXPECT_TRUE(manager.Initialize(site, kAccessHTTP, proxy, status)) << status.get_code();
        EXPECT_TRUE(site_read::wait_for_read(manager, window));
        for (const std::string& path : paths)
        {
            const int link = manager.link_status_of(path);
            std::string text = link == kLinkFound    ? "found"
                               : link == kLinkBroken ? "broken"
                                                     : "unchecked";
            // Held while the node pointer is in use and released at the end of each turn. The link
            // state was fetched before taking it.
            const auto lock = manager.graph().lock();
            if (const CGraphNode* node = manager.graph().lookup(path);
                node != nullptr &&
                (node->element.get_content_flags() & kContentPasswordProtected) != 0)
                text += " protected";
            out.push_back(text);
        }
        return out;
    }
    // Members are destroyed in reverse order, so the servers declared below go before the folders
    // they serve.
    CTestFolder m_site;
    CTestFolder m_certs;
    CTestCertificates m_certificates;
    std::unique_ptr<CNginxServer> m_nginx;
    std::unique_ptr<CScriptedHttpServer> m_proxy;
};

// Reads the same site twice, without and then with a proxy, and tells the two apart by what the
// proxy received, as the link is found both times.
TEST_F(SettingsRead, AProxySetInTheDialogCarriesTheReads)
{
    CPrompts prompts;
    const std::string site = m_nginx->http_url("/index.html");
    const auto proxied = [&]
    {
        int n = 0;
        for (const std::string& line : m_proxy->requests())
            n += line.rfind("GET " + m_nginx->http_url("/"), 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(read_site(site, {"/index.html"}), (std::vector<std::string>{"found"}));
    EXPECT_EQ(proxied(), 0);

    CProxySettings settings;
    settings.load();
    CDlgProxy dialog(nullptr, settings);
    // The port is known only once the proxy runs, so the address is put together here.
    dialog.set_fields({"127.0.0.1:" + std::to_string(m_proxy->port()), "", "", ""});
    ASSERT_TRUE(dialog.press_ok());
    // The proxy answers every page itself; each one the read asked for went through it.
    EXPECT_EQ(read_site(site, {"/index.html"}), (std::vector<std::string>{"found"}));
    // Not an exact number, since the read may ask for more than the one page checked.
    EXPECT_GE(proxied(), 1);
}

// Three reads of the dialogs' effect: a site without a realm is found but protected, a realm added
// and cancelled changes nothing, and the same realm confirmed opens the area.
TEST_F(SettingsRead, ARealmSetInTheDialogOpensThePasswordProtectedArea)
{
    CPrompts prompts;
    const std::string address = m_nginx->http_url("/index.html");
    // The Open Site dialog stores the site; without a realm the area stays closed.
    CDlgOpenSite open(nullptr);
    open.choose_type(kSiteInternet);
    open.set_address_text(address);
    int message = -1;
    ASSERT_TRUE(open.press_ok(message));
    EXPECT_EQ(read_site(open.get_url(), {"/private/page.html"}),
              (std::vector<std::string>{"found protected"}));

    // The user opens the Realms dialog from the Open Site dialog and adds the realm in the
    // Password Information dialog; the first time the Realms dialog is cancelled.
    const auto add_realm_then = [](CDlgOpenSite& opener, int end_with)
    {
        CModalDriver<CDlgRealmEntry> entry(
            [](CDlgRealmEntry& d)
            {
                EXPECT_EQ(d.realm().realm, "ROOT"); // the first realm of a list is preset
                d.set_fields("Secret", "ann", "pw1");
                press_button(&d, wxID_OK);
            });
        CModalDriver<CDlgRealms> realms(
            [end_with](CDlgRealms& d)
            {
                // Returns once the entry dialog has closed, so the new row can be checked on the
                // next line.
                press_button(&d, 1039);
                ASSERT_EQ(d.rows().size(), 1u);
                EXPECT_EQ(d.rows()[0], (std::vector<std::string>{"Secret", "ann", "******"}));
                press_button(&d, end_with);
            });
        press_button(&opener, 1150);
        // Without these two checks a dialog that never opened would go unnoticed, together with
        // the expectations inside its driver.
        EXPECT_TRUE(realms.done());
        EXPECT_TRUE(entry.done());
    };
    CDlgOpenSite again(nullptr);
    again.choose_type(kSiteInternet);
    again.set_address_text(address);
    add_realm_then(again, wxID_CANCEL);
    EXPECT_TRUE(again.form().realms.empty()); // Cancel keeps the list
    // Only one row is expected again inside the helper, which also shows that the cancelled realm
    // left nothing behind.
    add_realm_then(again, wxID_OK);
    ASSERT_EQ(again.form().realms.size(), 1u);
    ASSERT_TRUE(again.press_ok(message));
    // The password is stored scrambled.
    const std::string section = site_section(again.get_url());
    // Each realm is a subkey of its own below the site's section. All its values are looked at, as
    // binary and as text, so the clear password would be noticed under any name.
    const CSettingsKey realms = app_profile().section_key(section + "\\realms");
    bool clear_text = false;
    for (const std::string& name : realms.subkeys())
        for (const CSettingsValueInfo& value : realms.subkey(name).values())
            clear_text = clear_text || realms.subkey(name).get_binary(value.name) == "pw1" ||
                         realms.subkey(name).get_string(value.name) == "pw1";
    EXPECT_FALSE(clear_text);
    // The word "protected" is gone, so the server accepted the stored name and password.
    EXPECT_EQ(read_site(again.get_url(), {"/private/page.html"}),
              (std::vector<std::string>{"found"}));
}

// Exclude from Site Scan from the Open Site dialog's button: the path is added, then OK.
void exclude_through_the_button(CDlgOpenSite& open, const std::string& path)
{
    // The driver is created before the press of 1108, which blocks until the dialog has closed.
    // done() then proves that it really opened.
    CModalDriver<CDlgExclude> exclude(
        [path](CDlgExclude& dialog)
        {
            // Replaces the dialog that asks for a path, so press_add gets its answer directly and
            // does not touch the input hook. Returning true means the user confirmed.
            dialog.prompt = [path](const CEntryRequest&, std::vector<std::string>& values)
            {
                values = {path};
                return true;
            };
            dialog.editor().press_add();
            press_button(&dialog, wxID_OK);
        });
    press_button(&open, 1108);
    EXPECT_TRUE(exclude.done());
}

// Compares two reads of one site. First the private page is found and the page on the other name
// is external; after the two dialogs both results are reversed.
TEST_F(SettingsRead, AnExcludedPathAndAnotherServerSetInTheDialogsChangeTheRead)
{
    CPrompts prompts;
    // The same server under its other name: a page there is the site's own once named.
    std::string other = m_nginx->http_url("/other.html");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    // Overwrites the page from SetUp with one that links to both pages. The running server takes
    // it from the folder, so no restart is needed.
    m_site.write("index.html",
                 "<html><a href=\"private/page.html\">p</a><a href=\"" + other + "\">o</a></html>");
    m_site.write("other.html", "<html>other</html>");
    const std::string address = m_nginx->http_url("/index.html");
    const auto other_is_external = [&](const CSiteManager& manager)
    {
        const auto lock = manager.graph().lock();
        // The node may be filed under the full address while it is external or under its path
        // alone once it belongs to the site, so both keys are tried. If neither exists the test
        // fails instead of passing on the returned value.
        for (const std::string& key : {other, std::string("/other.html")})
            if (const CGraphNode* node = manager.graph().lookup(key); node != nullptr)
                return node->element.is_external();
        ADD_FAILURE() << "no node for " << other;
        return true;
    };
    // Like read_site, but the graph must be asked while the manager still exists, so the external
    // flag is taken before it goes out of scope.
    const auto read = [&](const std::string& url, bool& external)
    {
        close_internet_access();
        CSiteInfo site;
        site.load_from_profile(url, 0, 1);
        CProxySettings proxy;
        proxy.load();
        CHeadlessMainWindow window;
        CSiteManager manager(1);
        CError status;
        EXPECT_TRUE(manager.Initialize(site, kAccessHTTP, proxy, status)) << status.get_code();
        EXPECT_TRUE(site_read::wait_for_read(manager, window));
        external = other_is_external(manager);
        return manager.link_status_of("/private/page.html");
    };
    // The first read is the control: it shows that the later results come from the two lists and
    // not from the pages.
    CDlgOpenSite plain(nullptr);
    plain.choose_type(kSiteInternet);
    plain.set_address_text(address);
    int message = -1;
    ASSERT_TRUE(plain.press_ok(message));
    bool external = false;
    EXPECT_EQ(read(plain.get_url(), external), kLinkFound);
    EXPECT_TRUE(external);

    // Exclude from Site Scan and Multiple Web Servers, from the Open Site dialog's buttons.
    CDlgOpenSite open(nullptr);
    open.choose_type(kSiteInternet);
    open.set_address_text(address);
    exclude_through_the_button(open, "/private");
    // The answer to the server dialog's input prompt. It names host and port without a scheme, and
    // must be queued before the press of 1241.
    prompts.inputs = {"localhost:" + std::to_string(m_nginx->http_port())};
    CModalDriver<CDlgServers> servers(
        [](CDlgServers& dialog)
        {
            press_button(&dialog, 1039);
            press_button(&dialog, wxID_OK);
        });
    press_button(&open, 1241);
    EXPECT_TRUE(servers.done());
    // The lists edited in the two dialogs reach the profile only with this OK, so the read has to
    // come after it.
    ASSERT_TRUE(open.press_ok(message));
    EXPECT_NE(read(open.get_url(), external), kLinkFound) << "the excluded area is not read";
    EXPECT_FALSE(external) << "the other server's page is the site's own";
}

// Works on the dialog without a modal loop. It covers a refused duplicate, a removal confirmed
// with yes, and the hand-over to the caller's list on OK.
TEST(RealmsDialog, RefusesADuplicateRealmAndUserAndRemovesOnYes)
{
    CPrompts prompts;
    // Joined, realm and user give "abc" in both entries, yet they are different. Both must be
    // compared field by field.
    std::vector<CRealm> realms = {{"ab", "c", "one"}, {"a", "bc", "two"}};
    // The first answer repeats "ab" with user "c" in other case and is refused. The second differs
    // only by the capital user name and is accepted, so case counts for the user but not for the
    // realm.
    std::vector<CRealm> answers = {{"AB", "c", "x"}, {"AB", "C", "three"}};
    CDlgRealms::Options options;
    // Takes the place of the dialog that asks for a realm. When the answers run out it returns
    // false, a cancel, so a repeated refusal cannot ask forever.
    options.edit = [&](wxWindow*, CRealm& realm)
    {
        if (answers.empty())
            return false;
        realm = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    CDlgRealms dialog(nullptr, realms, options);
    dialog.press_add();
    EXPECT_EQ(prompts.last_id(), 247); // same realm without case, same user: refused, asked again
    ASSERT_EQ(dialog.rows().size(), 3u);
    EXPECT_EQ(dialog.rows()[2][1], "C");
    dialog.select_row(0);
    dialog.press_remove();
    EXPECT_EQ(prompts.last_id(), 331);
    // The caller's list changes on OK: two entries, one added and one removed, leave two. Row 0
    // was "one", so "two" and "three" remain in that order.
    dialog.press_ok();
    ASSERT_EQ(realms.size(), 2u);
    EXPECT_EQ(realms[0].password, "two");
    EXPECT_EQ(realms[1].password, "three");
}

// Tests what is accepted as another server, how it is written down, and that a refused input is
// asked for again.
TEST(ServersDialog, StoresSingleHostsWithTheirSchemeAndRefusesPaths)
{
    CPrompts prompts;
    std::vector<std::string> servers = {"http://www.example.test"};
    CDlgServers dialog(nullptr, servers);
    // Five presses use these eight answers, because each refusal asks again and needs an escape to
    // end it. In order: a plain host is taken, then another scheme, a path and a duplicate are
    // each refused and cancelled, and the wildcard host is taken last.
    prompts.inputs = {"cdn.example.test/",
                      "ftp://files.example.test",
                      "\x1b",
                      "host.test/path",
                      "\x1b",
                      "WWW.example.test",
                      "\x1b",
                      "  *.img.example.test\\ "};
    dialog.press_add();
    dialog.press_add();
    EXPECT_EQ(prompts.last_id(), 341);
    dialog.press_add();
    EXPECT_EQ(prompts.last_id(), 341);
    dialog.press_add();
    EXPECT_EQ(prompts.last_id(), 337);
    dialog.press_add();
    // Blanks and a trailing slash or backslash are gone, the scheme is added, and the list is
    // sorted, so the star comes before the letters.
    EXPECT_EQ(dialog.names(),
              (std::vector<std::string>{"http://*.img.example.test", "http://cdn.example.test",
                                        "http://www.example.test"}));
    // The caller's list still has its one entry after all the additions; OK is what copies the
    // three over.
    EXPECT_EQ(servers.size(), 1u);
    dialog.press_ok();
    EXPECT_EQ(servers.size(), 3u);
}

// ---- Openers' buttons ------------------------------------------------------------------------

TEST(OpenersButtons, OpenSiteServersAndRealmsButtonsEditTheSiteTheDialogStores)
{
    CPrompts prompts;
    CDlgOpenSite open(nullptr);
    open.choose_type(kSiteInternet);
    open.set_address_text("http://buttons.example.test/");
    // Which buttons can be used depends on the site type, so the types are tried in turn. The
    // dialog then returns to an Internet site to use two of the buttons.
    EXPECT_TRUE(open.sub_dialog_enabled(1108));
    EXPECT_TRUE(open.sub_dialog_enabled(1109));
    EXPECT_TRUE(open.sub_dialog_enabled(1106));
    // Realms serve a local site too; other servers and everything else not a site map.
    open.choose_type(kSiteLocal);
    EXPECT_TRUE(open.sub_dialog_enabled(1150));
    EXPECT_FALSE(open.sub_dialog_enabled(1241));
    open.choose_type(kSiteMap);
    EXPECT_FALSE(open.sub_dialog_enabled(1150));
    EXPECT_FALSE(open.sub_dialog_enabled(1105));
    open.choose_type(kSiteInternet);
    open.set_address_text("http://buttons.example.test/");
    // Queued before the press of 1241, whose driver opens the input prompt with button 1039.
    prompts.inputs = {"cdn.example.test"};
    CModalDriver<CDlgServers> servers(
        [](CDlgServers& dialog)
        {
            press_button(&dialog, 1039);
            press_button(&dialog, wxID_OK);
        });
    press_button(&open, 1241);
    EXPECT_TRUE(servers.done());
    CModalDriver<CDlgRealms> realms(
        [](CDlgRealms& dialog)
        {
            // Opened only to see that it works for a new site. Cancel leaves the realms empty
            // while the server list edited just before is kept.
            EXPECT_TRUE(dialog.rows().empty());
            press_button(&dialog, wxID_CANCEL);
        });
    press_button(&open, 1150);
    EXPECT_TRUE(realms.done());
    int message = -1;
    ASSERT_TRUE(open.press_ok(message));
    std::vector<std::string> stored;
    // Read back from the profile under the section belonging to the address, so this sees the
    // stored list and not the one in the dialog.
    load_site_list(site_section("http://buttons.example.test/"), SiteListKind::Servers, stored);
    EXPECT_EQ(stored, (std::vector<std::string>{"http://cdn.example.test"}));
}

// The same path as for servers, for the two lists of the site's own paths: the button edits a list
// held by the dialog, and OK of the Open Site dialog stores it.
TEST(OpenersButtons, OpenSiteExcludeAndAliasesButtonsEditTheListsTheDialogStores)
{
    CPrompts prompts;
    CDlgOpenSite open(nullptr);
    // A site map is not read: neither list applies; a local site's and an Internet site's do.
    open.choose_type(kSiteMap);
    EXPECT_FALSE(open.sub_dialog_enabled(1108));
    EXPECT_FALSE(open.sub_dialog_enabled(1109));
    open.choose_type(kSiteLocal);
    EXPECT_TRUE(open.sub_dialog_enabled(1108));
    EXPECT_TRUE(open.sub_dialog_enabled(1109));
    open.choose_type(kSiteInternet);
    open.set_address_text("http://lists.example.test/");
    exclude_through_the_button(open, "/private");
    // The driver's callback returns nothing, so the rows are copied out to be checked after the
    // dialog has closed.
    std::vector<std::pair<std::string, std::string>> shown;
    CModalDriver<CDlgAliases> aliases(
        [&shown](CDlgAliases& dialog)
        {
            shown = dialog.rows();
            press_button(&dialog, wxID_CANCEL);
        });
    press_button(&open, 1109);
    EXPECT_TRUE(aliases.done());
    EXPECT_TRUE(shown.empty());
    int message = -1;
    ASSERT_TRUE(open.press_ok(message));
    std::vector<std::string> stored;
    load_site_list(site_section("http://lists.example.test/"), SiteListKind::ExcludePaths, stored);
    EXPECT_EQ(stored, (std::vector<std::string>{"/private"}));
}

// The proxy dialog writes straight to the profile on its own OK. Cancelling the Preferences sheet
// afterwards does not take the address back.
TEST(OpenersButtons, TheProxyDialogOfTheHttpPageStoresOnItsOwnOk)
{
    CPrompts prompts;
    forget("Http", "ProxyAddress");
    CDlgPreferences sheet(nullptr, test_host(), CDlgPreferences::kHttp);
    CModalDriver<CDlgProxy> proxy(
        [](CDlgProxy& dialog)
        {
            dialog.set_fields({"proxy.example.test:8080", "", "", ""});
            press_button(&dialog, wxID_OK);
        });
    press_button(sheet.page(CDlgPreferences::kHttp), 1244);
    EXPECT_TRUE(proxy.done());
    sheet.press_cancel();
    EXPECT_EQ(app_profile().get_string("Http", "ProxyAddress"), "proxy.example.test:8080");
}

// ---- Site pages -----------------------------------------------------------------------------

// The window a host puts the pages on.
struct CHostWindow
{
    // Declare this before the page it carries. Locals are destroyed in reverse order, so the page
    // on the stack leaves its parent first; the other way round the frame would delete a child
    // that was never allocated on the heap.
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "host");
    ~CHostWindow() { frame->Destroy(); }
};

// The strings of the drop-down list only, without what is typed in the edit field.
std::vector<std::string> combo_entries(wxComboBox* combo)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        out.push_back(combo->GetString(i).utf8_string());
    return out;
}

// Covers the history split over three lists by kind of address, the address as it is stored, each
// refusal, and the validate flag.
TEST(SiteTypePage, SortsTheHistoryAndStoresTheChosenAddress)
{
    CPrompts prompts;
    const std::string folder = std::string(std::getenv("VORDA_TEST_ROOT")) + "/sitetype";
    fs::create_directories(folder + "/Site");
    std::ofstream(folder + "/Site/index.html") << "<html></html>";
    // The extension is in capitals on purpose; the history must still file it as a site map.
    std::ofstream(folder + "/map.VPX") << "x";
    // History entries and stored addresses use the program's own path form, so the expected texts
    // go through the same conversion as the page's results.
    const auto model = [](const std::string& native)
    {
        std::string m = to_model_path(native);
        to_forward_slashes(m);
        return m;
    };
    // Five entries, of which three are shown: the address, the existing page and the map, one in
    // each list. The folder itself and the file that does not exist are left out everywhere.
    const std::vector<std::string> history = {
        "HTTP://Shop.example.test/", model(folder + "/Site/index.html"), model(folder + "/map.VPX"),
        model(folder + "/Site"), model(folder + "/gone.html")};
    CSiteInfo site;
    site.SiteAddress.clear();
    CHostWindow host;
    CDlgSiteType page(host.frame, &site, &history);
    EXPECT_EQ(combo_entries(page.combo(0)), (std::vector<std::string>{history[0]}));
    EXPECT_EQ(combo_entries(page.combo(1)), (std::vector<std::string>{history[1]}));
    EXPECT_EQ(combo_entries(page.combo(2)), (std::vector<std::string>{history[2]}));
    EXPECT_EQ(page.checked_type(), 0); // the newest entry is an Internet address

    // The blanks are trimmed, the host is put in lower case, and the scheme and the final slash
    // are added.
    page.combo(0)->SetValue("  www.Example.test ");
    ASSERT_TRUE(page.save());
    EXPECT_EQ(site.SiteAddress, "http://www.example.test/");
    // The chosen type is remembered as its index, 0 here and 2 after the site map below.
    EXPECT_EQ(app_profile().get_int("Settings", "OpenHTTP", -1), 0);

    struct Case
    {
        int type;
        std::string text;
        int message;
    };
    // Each row is a type, a text and its message. A folder is not accepted as a local page, and a
    // site map must be given, have the right extension and exist, with a message of its own for
    // each.
    const std::vector<Case> refused = {
        {0, "   ", 220}, {0, "host.test/\r\nX: y", 9701},       {1, folder + "/Site", 486},
        {2, "", 487},    {2, folder + "/Site/index.html", 488}, {2, folder + "/none.vpx", 489},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.text);
        page.choose_type(c.type);
        page.combo(c.type)->SetValue(wxString::FromUTF8(c.text));
        // Taken before each attempt: a refused save must leave the last accepted address alone.
        const std::string before = site.SiteAddress;
        EXPECT_FALSE(page.save());
        EXPECT_EQ(prompts.last_id(), c.message);
        EXPECT_EQ(site.SiteAddress, before);
    }
    // A site map named in capitals is accepted; its folder keeps its case here.
    page.choose_type(2);
    page.combo(2)->SetValue(wxString::FromUTF8(folder + "/map.VPX"));
    ASSERT_TRUE(page.save());
    EXPECT_EQ(site.SiteAddress, model(folder + "/map.VPX"));
    EXPECT_EQ(page.site_type(), 2);
    EXPECT_EQ(app_profile().get_int("Settings", "OpenHTTP", -1), 2);
    // With the validate flag cleared nothing moves.
    page.set_validate(false);
    page.choose_type(0);
    page.combo(0)->SetValue("other.test");
    ASSERT_TRUE(page.save());
    EXPECT_EQ(site.SiteAddress, model(folder + "/map.VPX"));
}

// Checks how deep a read may go and that the root belongs to the same server as the site's
// address.
TEST(AdvancedOptionsPage, ChecksTheLevelAndTheSiteRoot)
{
    CPrompts prompts;
    CSiteInfo site;
    site.SiteAddress = "https://shop.example.test/dir/page.html";
    site.IsLocalSite = 0;
    // Reading the whole site makes the level meaningless, so its field opens disabled, still
    // showing 5.
    site.ReadEntireSite = 1;
    CHostWindow host;
    CDlgSiteAdvanced page(host.frame, &site);
    EXPECT_EQ(find<wxTextCtrl>(&page, 1020)->GetValue(), "5");
    EXPECT_FALSE(find<wxTextCtrl>(&page, 1020)->IsEnabled());
    EXPECT_FALSE(find<wxTextCtrl>(&page, 1014)->IsEnabled());
    EXPECT_TRUE(find<wxButton>(&page, 1150)->IsEnabled());
    // A root typed without a scheme takes that of the site's address, here https, not a fixed
    // http.
    type(&page, 1012, "shop.example.test/dir/");
    ASSERT_TRUE(page.save());
    EXPECT_EQ(site.StopAfter, kStopAfterWholeSite);
    EXPECT_EQ(site.SiteRoot, "https://shop.example.test/dir/");

    // Leaves the whole-site choice, so from here on save() looks at the level field.
    click(&page, 1019);
    // The accepted range is 1 to 999999: its upper end passes, while 0, one above the end and an
    // empty field give message 250.
    for (const auto& [level, ok] : std::vector<std::pair<std::string, bool>>{
             {"0", false}, {"1000000", false}, {"", false}, {"999999", true}})
    {
        SCOPED_TRACE(level);
        type(&page, 1020, level);
        EXPECT_EQ(page.save(), ok);
        if (!ok)
        {
            EXPECT_EQ(prompts.last_id(), 250);
        }
    }
    EXPECT_EQ(site.StopAfter, 999999);
    // The level is still the accepted 999999, so this refusal can only be about the root, which
    // names another host.
    type(&page, 1012, "http://other.example.test/");
    EXPECT_FALSE(page.save());
    EXPECT_EQ(prompts.last_id(), 153);
}

// Covers the rule that at least one problem kind must be chosen, the limits of the threshold, the
// browser identity that is saved, and the special form for a baseline.
TEST(ScanOptionsPage, RefusesNoDefectAndABadThresholdAndKeepsTheIdentity)
{
    CPrompts prompts;
    CSiteInfo site;
    site.IsLocalSite = 0;
    site.SiteAddress = "http://www.example.test/";
    site.UserAgent = 3;
    // Starts at a value the page does not write, so the 0 and the later 1 are seen to come from
    // the constructors.
    int run_now = -1;
    CHostWindow host;
    CDlgSiteScanOptions page(host.frame, &site, 0, &run_now);
    EXPECT_TRUE(find<wxRadioButton>(&page, 1168)->GetValue()); // 3 has no button: 4.x shown
    EXPECT_EQ(run_now, 0);
    // Set without events, which is enough here because save() reads the boxes themselves.
    for (int id : {1006, 1007, 1008, 1009, 1014, 1010})
        find<wxCheckBox>(&page, id)->SetValue(false);
    find<wxCheckBox>(&page, 1012)->SetValue(true);
    find<wxCheckBox>(&page, 1013)->SetValue(true);
    EXPECT_FALSE(page.save()); // orphans and viruses do not count for an Internet site
    EXPECT_EQ(prompts.last_id(), 222);
    // One kind that counts gets past message 222, and as it is the slow check, the threshold is
    // now examined too.
    find<wxCheckBox>(&page, 1010)->SetValue(true);
    for (const auto& [threshold, ok] : std::vector<std::pair<std::string, bool>>{
             {"0", false}, {"10000", false}, {"", false}, {"9999", true}})
    {
        SCOPED_TRACE(threshold);
        // The accepted range is 1 to 9999. ChangeValue sets the text without the text event that
        // SetValue would send.
        find<wxTextCtrl>(&page, 1011)->ChangeValue(wxString::FromUTF8(threshold));
        EXPECT_EQ(page.save(), ok);
        if (!ok)
        {
            EXPECT_EQ(prompts.last_id(), 251);
        }
    }
    EXPECT_EQ(site.SlowThreshold, 9999);
    // The button on screen is what gets saved: the site came in with 3 and leaves with 5. The
    // Preferences sheet above behaves differently and keeps its 3.
    EXPECT_EQ(site.UserAgent, 5);
    // The box was on, but orphans do not apply to an Internet site, so it is stored as off.
    EXPECT_EQ(site.CheckOrphans, 0);

    // The baseline of a comparison keeps only pages with broken links and always runs the tool.
    CSiteInfo baseline;
    CDlgSiteScanOptions first(host.frame, &baseline, 1, &run_now);
    EXPECT_EQ(run_now, 1);
    EXPECT_FALSE(find<wxCheckBox>(&first, 1006)->IsEnabled());
    // Succeeds without any box being set by the test, because the one kind a baseline needs is
    // chosen by the page.
    ASSERT_TRUE(first.save());
    EXPECT_EQ(baseline.CheckPagesWithBroken, 1);
    // The sum is a short way to say that each of the three flags is 0.
    EXPECT_EQ(baseline.CheckLinks + baseline.CheckSlow + baseline.CheckMoved, 0);
}

// ---- FTP Browse For Folder ------------------------------------------------------------------

class FtpBrowse : public ::testing::Test
{
protected:
    // A small folder tree behind a local FTP server whose login folder is /site. The connection
    // state of earlier tests is dropped before a new read begins.
    void SetUp() override
    {
        m_root.write("site/index.html", "<html></html>");
        m_root.write("site/docs/a.html", "<html></html>");
        // Writing a file creates its folder; deleting the file again leaves the folder empty,
        // which the tree test needs.
        m_root.write("site/empty/.keep", "");
        fs::remove(m_root.path() + "/site/empty/.keep");
        m_server = std::make_unique<CFtpTestServer>(m_root.path(), "ann", "ftp-secret", "/site");
        ASSERT_TRUE(m_server->running());
        close_internet_access();
        begin_internet_read();
    }
    // Correct values for a login; tests spoil one of them to see it refused. The port is asked
    // from the running server, so SetUp must have come first.
    CDlgFtpBrowse::Options options(const std::string& target) const
    {
        CDlgFtpBrowse::Options o;
        o.server = "ftp://127.0.0.1:" + std::to_string(m_server->port());
        o.username = "ann";
        o.password = "ftp-secret";
        o.target = target;
        return o;
    }
    // The direct children in the order shown, not deeper ones. The cookie carries the position
    // between the two tree calls and must be passed on unchanged.
    static std::vector<std::string> children(const CDlgFtpBrowse& dialog, wxTreeItemId item)
    {
        std::vector<std::string> out;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = dialog.tree()->GetFirstChild(item, cookie); c.IsOk();
             c = dialog.tree()->GetNextChild(item, cookie))
            out.push_back(dialog.tree()->GetItemText(c).utf8_string());
        return out;
    }
    CTestFolder m_root;
    std::unique_ptr<CFtpTestServer> m_server;
};

// start() and connect_now() are the two steps of opening: the first checks the given values, the
// second logs in and fills the tree. The test then walks from a subfolder up to the login folder.
TEST_F(FtpBrowse, StartsAtTheStartFolderReadsFoldersWhenOpenedAndReturnsTheChoice)
{
    CPrompts prompts;
    CDlgFtpBrowse dialog(nullptr, options("/site/docs"));
    ASSERT_TRUE(dialog.start());
    ASSERT_TRUE(dialog.connect_now());
    const wxTreeItemId root = dialog.tree()->GetRootItem();
    EXPECT_EQ(dialog.tree()->GetItemText(root), "/site/docs");
    // The first row leads up one level; the files and folders read from the server follow it.
    EXPECT_EQ(children(dialog, root), (std::vector<std::string>{"..", "a.html"}));
    EXPECT_TRUE(dialog.home_enabled()); // the login folder is /site
    // A file chosen gives its folder.
    dialog.select(dialog.find_child(root, "a.html"));
    ASSERT_TRUE(dialog.press_ok());
    // Without allow_file the result is a folder, so choosing a.html gives the folder around it,
    // with a final slash.
    EXPECT_EQ(dialog.get_folder(), "/site/docs/");

    // Going up shows the login folder; its folders are read only when opened.
    dialog.go_up();
    // go_up() only sets the new start; the tree is filled by connecting again, and item ids from
    // the old tree must not be used afterwards.
    ASSERT_TRUE(dialog.connect_now());
    const wxTreeItemId up = dialog.tree()->GetRootItem();
    EXPECT_EQ(dialog.tree()->GetItemText(up), "/site");
    EXPECT_FALSE(dialog.home_enabled());
    const wxTreeItemId empty = dialog.find_child(up, "empty");
    ASSERT_TRUE(empty.IsOk());
    // A folder not yet opened holds this one placeholder, which makes it expandable. Expanding
    // reads the folder, and as it is empty the same text remains.
    EXPECT_EQ(children(dialog, empty), (std::vector<std::string>{load_string(8019)}));
    dialog.expand(empty);
    EXPECT_EQ(children(dialog, empty), (std::vector<std::string>{load_string(8019)}));
    dialog.select(dialog.find_child(up, "docs"));
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_EQ(dialog.get_folder(), "/site/docs/");
    EXPECT_TRUE(prompts.seen.empty());
}

// Missing values are refused by start(), before any connection is tried. A wrong password passes
// start() and fails only when connecting, which also closes the dialog.
TEST_F(FtpBrowse, RefusesAMissingServerOrUserAndReportsAFailedLogin)
{
    CPrompts prompts;
    CDlgFtpBrowse::Options o = options("/");
    o.server.clear();
    EXPECT_FALSE(CDlgFtpBrowse(nullptr, o).start());
    EXPECT_EQ(prompts.last_id(), 8016);
    o = options("/");
    o.username.clear();
    EXPECT_FALSE(CDlgFtpBrowse(nullptr, o).start());
    EXPECT_EQ(prompts.last_id(), 8015);
    o = options("/");
    o.password = "wrong";
    CDlgFtpBrowse dialog(nullptr, o);
    ASSERT_TRUE(dialog.start());
    EXPECT_FALSE(dialog.connect_now());
    EXPECT_TRUE(dialog.closed());
    // One prompt for each of the three attempts, so the failed login is reported once and not
    // repeated.
    ASSERT_EQ(prompts.seen.size(), 3u);
    // Any id from 8020 to 8028 is accepted, so the test does not depend on which of them a failed
    // login leads to.
    EXPECT_GE(prompts.last_id(), 8020);
    EXPECT_LE(prompts.last_id(), 8028);
    // The password is never part of what the user is shown.
    EXPECT_EQ(prompts.seen.back().text.find("wrong"), std::string::npos);
}

// The dialog can work over a connection supplied by someone else. This fake records what it is
// asked, so the test needs no network and can count the calls.
TEST(FtpBrowseHost, ASecondHostsConnectionServesTheDialogAndIsClosedWithIt)
{
    CPrompts prompts;
    struct CFakeAccess final : CFtpBrowseAccess
    {
        std::string connect_home(const std::string& host, CError&, const std::string& user,
                                 const std::string&) override
        {
            // The host and user are kept for the check below. The returned folder is the home
            // folder the dialog starts from.
            logins.push_back(host + " " + user);
            return "/logs";
        }
        bool set_directory(const std::string& folder) override { return folder == "/logs"; }
        bool list_directory(const std::string& folder, std::vector<CVFile::CFtpListEntry>& list,
                            CError&) override
        {
            listed.push_back(folder);
            list = {{"old", 1, 0}, {"access.log", 0, 0}};
            return true;
        }
        void close() override { ++closed; }
        std::vector<std::string> logins;
        std::vector<std::string> listed;
        int closed = 0;
    } access;
    {
        CDlgFtpBrowse::Options o;
        o.server = "ftp://logs.example.test:2121/";
        o.username = "ann";
        o.password = "pw";
        o.target = "/logs";
        o.allow_file = true;
        o.label_text = "Select the location of your log files.";
        // Only a pointer is handed over, so the fake is declared outside the block and outlives
        // the dialog that uses it.
        o.access = &access;
        CDlgFtpBrowse dialog(nullptr, o);
        ASSERT_TRUE(dialog.start());
        ASSERT_TRUE(dialog.connect_now());
        // The scheme and the final slash are taken off, while the port stays with the host.
        EXPECT_EQ(access.logins, (std::vector<std::string>{"logs.example.test:2121 ann"}));
        const wxTreeItemId root = dialog.tree()->GetRootItem();
        dialog.select(dialog.find_child(root, "access.log"));
        ASSERT_TRUE(dialog.press_ok());
        EXPECT_EQ(dialog.get_folder(), "/logs/access.log"); // a file, with its full path
    }
    // Checked after the block, when the dialog is destroyed. One listing means the folder "old"
    // was not read without being opened, and one close means the connection was not closed twice
    // or left open.
    EXPECT_EQ(access.listed, (std::vector<std::string>{"/logs"}));
    EXPECT_EQ(access.closed, 1);
}

// ---- Screenshots ----------------------------------------------------------------------------

void keep_screenshot(wxTopLevelWindow& window, const std::string& name,
                     const std::function<void()>& once_shown = {})
{
    // The window must be on screen and on top, as the picture is taken from what is displayed.
    window.CentreOnScreen();
    window.Show();
    window.Raise();
    // Changes that need a visible window go here, before the repaint, so they are in the picture.
    if (once_shown)
        once_shown();
    // Refresh only marks the window as outdated; Update paints it at once, without waiting for the
    // event loop.
    window.Refresh();
    window.Update();
    const std::string path = SITE_TEST_BINARY_DIR "/" + name;
    // Fatal, because without a written file the size check below would throw.
    ASSERT_TRUE(save_window_screenshot(window, path, 1500));
    // Only that a picture was written: what it shows is for a person to look at.
    EXPECT_GT(fs::file_size(path), 0u);
    // SITE_UPDATE_SCREENSHOTS=1 refreshes the picture kept with the documentation.
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        fs::copy_file(path, SITE_SOURCE_DIR "/docs/screenshots/" + name,
                      fs::copy_options::overwrite_existing);
    window.Hide();
}

// The pictures show a new user's values, whatever the tests before stored. One picture per
// test: ctest runs each test in a process of its own, so no window of another lies on top.
void forget_shown_values()
{
    // Deleted rather than set to defaults, so each page fills in its own default, the same one a
    // new user sees.
    for (const char* name : {"UseMendrake", "AlwaysFix", "NeverFix", "LeaveStubs", "ShowWelcome",
                             "UseIntegratedBrowser", "UseIntegratedBrowserForComparison"})
        forget("Settings", name);
    for (const char* name : {"CheckLinks", "CheckExternal", "CheckPagesWithBroken", "CheckOrphans",
                             "CheckViruses", "CheckMoved", "CheckAssertions", "CheckSlow"})
        forget("Defects", name);
    forget("Http", "SlowThreshold");
    forget("Settings", "NumProblemsPerPage");
}

TEST(SettingsScreenshots, PreferencesGeneralPage)
{
    CPrompts prompts;
    forget_shown_values();
    CDlgPreferences sheet(nullptr, test_host(), CDlgPreferences::kGeneral);
    keep_screenshot(sheet, "preferences_general.png");
}

TEST(SettingsScreenshots, PreferencesProblemsPage)
{
    CPrompts prompts;
    forget_shown_values();
    CDlgPreferences sheet(nullptr, test_host(), CDlgPreferences::kGeneral);
    // The sheet opens on General and changes page only after it is shown, so the picture has the
    // Problems page as it looks after a real page change.
    keep_screenshot(sheet, "preferences_problems.png",
                    [&] { sheet.select_page(CDlgPreferences::kProblems); });
}

TEST(SettingsScreenshots, OpenSiteWithItsAdvancedOptions)
{
    CPrompts prompts;
    // Stored before the dialog is built, so that it is there when the dialog reads its settings.
    app_profile().write_int("Http", "ShowAdvanced", 1);
    CDlgOpenSite open(nullptr);
    open.choose_type(kSiteInternet);
    open.set_address_text("http://www.example.test/");
    open.show_advanced_for_testing();
    // Checked before the picture is taken: the advanced part shown for an Internet site must have
    // these buttons enabled.
    EXPECT_TRUE(open.sub_dialog_enabled(1150));
    EXPECT_TRUE(open.sub_dialog_enabled(1241));
    EXPECT_TRUE(open.sub_dialog_enabled(1106));
    keep_screenshot(open, "open_site_advanced.png");
}

} // namespace
