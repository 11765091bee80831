// dlg_preferences.cpp: the Preferences sheet and its pages.
#include "dialogs/dlg_preferences.h"

#include "core/element.h"
#include "core/html_extensions.h"
#include "core/link_values.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_proxy.h"
#include "dialogs/settings_controls.h"
#include "dialogs/shared_dialogs.h"
#include "engine/html/word_document.h"
#include "engine/util/virus_scanner.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace
{
// Goes into the string table texts through format_string, so the name is written once here and not
// in the pages.
constexpr const char* kProduct = "Vorda Plexarium";

// Turns "0050" into "50" and "000" into an empty string. A caller has to be ready for the empty
// result: the Problems page stores an empty threshold as 0 and refuses a zero page size before it
// gets here.
std::string strip_leading_zeros(std::string text)
{
    const std::size_t first = text.find_first_not_of('0');
    // npos means there was no digit other than zero, which covers both an empty text and one made
    // of zeros; either way the result is empty.
    return first == std::string::npos ? (text.empty() ? text : std::string()) : text.substr(first);
}

// Digits only, at most max_length of them.
wxTextCtrl* digits_edit(wxWindow* parent, int id, int max_length)
{
    // The validator filters what is typed into the field. The write() methods that use these
    // fields still test the text with only_digits() before they convert it.
    wxTextValidator digits(wxFILTER_DIGITS);
    auto* edit =
        new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(60, -1), 0, digits);
    edit->SetMaxLength(static_cast<unsigned long>(max_length));
    return edit;
}

// An empty text passes, because all_of over an empty range is true. Callers that need a number
// test for empty separately; the Problems page relies on the pass when the slow-page check is off.
bool only_digits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Success means stat could reach the path, following symbolic links. A relative name is looked up
// from the current directory, not through PATH, and the execute permission is not examined.
bool path_exists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0;
}

// ---- General --------------------------------------------------------------------------------

class CPrefGeneral final : public CPrefPage
{
public:
    // The constructor only builds the controls and their handlers; the values come later from
    // read(), when the page is first shown. The two link-fixing boxes exclude each other, and the
    // first box disables them both together with the stub box.
    CPrefGeneral(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 112, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        // Boxes enter the sizer as they are created, so the order of the calls below is the order
        // on the page.
        const auto box = [&](int id, const char* label)
        {
            auto* check = new wxCheckBox(this, id, label);
            top->Add(check, 0, wxALL, 4);
            return check;
        };
        m_mendrake = box(1024, "Use the &Mendrake");
        m_always = box(1025, "Always &fix links automatically if possible.");
        m_never = box(1026, "&Never fix links automatically.");
        m_stubs = box(1034, "Leave '&Moved To' messages.");
        m_browser = box(1243, "Use the integrated browser for &Browser View.");
        m_browser_reports = box(1244, "Use the integrated browser for HTML &reports");
        m_thumbnails = box(1307, "Show t&humbnails");
        m_welcome = box(1182, "Show &Welcome Screen at startup.");
        m_toolbar_text = box(1200, "Show text on the main &toolbar.");
        auto* text = new wxStaticText(this, 1175, wx_text(format_string(816, {kProduct})),
                                      wxDefaultPosition, wxSize(380, -1));
        text->Wrap(380);
        top->Add(text, 0, wxALL, 8);
        SetSizer(top);
        for (wxCheckBox* check :
             {m_stubs, m_browser, m_browser_reports, m_thumbnails, m_welcome, m_toolbar_text})
            check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mark_modified(); });
        // Apart from marking the page, this box decides whether three others can be used, so it
        // needs its own handler and is left out of the shared loop above.
        m_mendrake->Bind(wxEVT_CHECKBOX,
                         [this](wxCommandEvent&)
                         {
                             mark_modified();
                             update_mendrake();
                         });
        // Ticking one of the two link-fixing boxes clears the other, so the user cannot leave both
        // on; both may be off. SetValue sends no checkbox event, so the two handlers do not set
        // each other off.
        m_always->Bind(wxEVT_CHECKBOX,
                       [this](wxCommandEvent&)
                       {
                           mark_modified();
                           m_never->SetValue(false);
                       });
        m_never->Bind(wxEVT_CHECKBOX,
                      [this](wxCommandEvent&)
                      {
                          mark_modified();
                          m_always->SetValue(false);
                      });
    }

private:
    // Only the enabled state changes. The three boxes keep their ticks, and write() stores those
    // ticks whether the boxes are enabled or not, so the choices are still there when the first
    // box is cleared again.
    void update_mendrake()
    {
        const bool on = m_mendrake->GetValue();
        for (wxCheckBox* check : {m_always, m_never, m_stubs})
            check->Enable(!on);
    }

    void read() override
    {
        CProfile& p = app_profile();
        m_mendrake->SetValue(p.get_int("Settings", "UseMendrake", 1) != 0);
        m_always->SetValue(p.get_int("Settings", "AlwaysFix", 1) != 0);
        m_never->SetValue(p.get_int("Settings", "NeverFix", 0) != 0);
        m_stubs->SetValue(p.get_int("Settings", "LeaveStubs", 0) != 0);
        // A host without a browser gets both browser boxes cleared and disabled, whatever the
        // settings hold.
        m_browser->SetValue(m_host.has_browser &&
                            p.get_int("Settings", "UseIntegratedBrowser", 1) != 0);
        m_browser_reports->SetValue(m_host.has_browser &&
                                    p.get_int("Settings", "UseIntegratedBrowserForComparison", 1) !=
                                        0);
        m_browser->Enable(m_host.has_browser);
        m_browser_reports->Enable(m_host.has_browser);
        m_thumbnails->SetValue(m_host.has_thumbnails && m_host.show_thumbnails);
        m_thumbnails->Enable(m_host.has_thumbnails);
        m_welcome->SetValue(p.get_int("Settings", "ShowWelcome", 0) != 0);
        // A positive width from the host wins over the real screen; zero or less means asking the
        // system.
        const int width = m_host.screen_width > 0 ? m_host.screen_width
                                                  : wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
        // A width of 799 counts as narrow and 800 does not. On a narrow screen the toolbar text
        // box is cleared and disabled whatever is stored.
        const bool narrow = width < 800;
        m_toolbar_text->SetValue(!narrow && p.get_int("Settings", "ShowToolbarText", 1) != 0);
        m_toolbar_text->Enable(!narrow);
        // Keeps the value the page started with, so write() can tell whether the toolbar has to be
        // rebuilt. It is taken after the narrow-screen rule, from the box itself and not from the
        // settings.
        m_toolbar_shown = m_toolbar_text->GetValue();
        // Has to follow the SetValue calls, because it reads the first box to decide which of the
        // others are enabled.
        update_mendrake();
        // The page counts as modified as soon as it has been read, without waiting for a click.
        mark_modified();
    }

    // This page has nothing to refuse, so it stores its boxes and returns true. Two changes also
    // go to the host at once: the thumbnails and the toolbar text.
    bool write() override
    {
        CProfile& p = app_profile();
        const auto put = [&](const char* name, wxCheckBox* box)
        { p.write_int("Settings", name, box->GetValue() ? 1 : 0); };
        put("UseMendrake", m_mendrake);
        put("AlwaysFix", m_always);
        put("NeverFix", m_never);
        put("LeaveStubs", m_stubs);
        put("ShowWelcome", m_welcome);
        put("ShowToolbarText", m_toolbar_text);
        // Without thumbnail support the stored switch is left alone, so the disabled, cleared box
        // does not overwrite it.
        if (m_host.has_thumbnails)
        {
            put("ShowThumbnails", m_thumbnails);
            m_host.show_thumbnails = m_thumbnails->GetValue();
            // The host's callbacks are optional, so each one is tested before it is called.
            if (m_host.set_show_thumbnails)
                m_host.set_show_thumbnails(m_host.show_thumbnails);
        }
        put("UseIntegratedBrowser", m_browser);
        put("UseIntegratedBrowserForComparison", m_browser_reports);
        // The toolbar is rebuilt only if the box differs from the last known state. The new state
        // is recorded first, so a second Apply without another change does not rebuild it again.
        if (m_toolbar_text->GetValue() != m_toolbar_shown)
        {
            m_toolbar_shown = m_toolbar_text->GetValue();
            if (m_host.rebuild_toolbar)
                m_host.rebuild_toolbar(m_toolbar_shown);
        }
        return true;
    }

    // These controls belong to their wxWidgets parent windows, which destroy them; the pages keep
    // plain pointers and must not delete them. The same holds for the control pointers of the
    // other pages.
    wxCheckBox* m_mendrake;
    wxCheckBox* m_always;
    wxCheckBox* m_never;
    wxCheckBox* m_stubs;
    wxCheckBox* m_browser;
    wxCheckBox* m_browser_reports;
    wxCheckBox* m_thumbnails;
    wxCheckBox* m_welcome;
    wxCheckBox* m_toolbar_text;
    // The toolbar text state as of the last read() or write().
    bool m_toolbar_shown = false;
};

// ---- HTTP Options ---------------------------------------------------------------------------

class CPrefHttp final : public CPrefPage
{
public:
    // The user agent choice is kept in m_agent and not worked out from the buttons when the page
    // is stored. That lets a stored code that has no button pass through the page unchanged.
    CPrefHttp(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 119, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* agents = new wxStaticBoxSizer(wxVERTICAL, this, "User agent");
        auto* text =
            new wxStaticText(agents->GetStaticBox(), 1208, wx_text(format_string(826, {kProduct})),
                             wxDefaultPosition, wxSize(360, -1));
        text->Wrap(360);
        agents->Add(text, 0, wxALL, 4);
        for (std::size_t i = 0; i < kAgents.size(); ++i)
        {
            // The handler captures the code by value, since it runs long after the loop. Button
            // position and code are different things: the fourth button, at index 3, stands for
            // code 4.
            const int code = kAgents[i].code;
            // wxRB_GROUP on the first button starts the group and the following buttons join it,
            // so exactly one of the set can be on.
            m_radios[i] =
                new wxRadioButton(agents->GetStaticBox(), kAgents[i].id, kAgents[i].label,
                                  wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
            m_radios[i]->Bind(wxEVT_RADIOBUTTON,
                              [this, code](wxCommandEvent&)
                              {
                                  m_agent = code;
                                  mark_modified();
                              });
            agents->Add(m_radios[i], 0, wxALL, 2);
        }
        top->Add(agents, 0, wxALL | wxEXPAND, 4);
        // The ids 1243 and 1244 are used on the General page too, so a search by id has to start
        // from this page and not from the whole sheet.
        m_robots = new wxCheckBox(this, 1243, "Honor &Robots.txt files");
        m_ftp_edit = new wxCheckBox(
            this, 1247, "View HTML source through &FTP if server information is available.");
        for (wxCheckBox* check : {m_robots, m_ftp_edit})
        {
            check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mark_modified(); });
            top->Add(check, 0, wxALL, 4);
        }
        auto* proxy = new wxButton(this, 1244, "&Proxy Settings...");
        // The proxy dialog stores on its own OK, whatever the sheet does afterwards.
        proxy->Bind(wxEVT_BUTTON,
                    [](wxCommandEvent&)
                    {
                        // The proxy settings are loaded anew at each press, so the dialog starts
                        // from what is stored and not from an earlier visit.
                        CProxySettings settings;
                        settings.load();
                        CDlgProxy dialog(nullptr, settings);
                        dialog.ShowModal();
                    });
        top->Add(proxy, 0, wxALL, 4);
        SetSizer(top);
    }

    // The code that write() would store now, which may be one without a button. Before the page
    // has been read it is 0.
    int agent_code() const { return m_agent; }

private:
    // Ties a button's control id and label to the code kept in the settings.
    struct Agent
    {
        int id;
        const char* label;
        int code;
    };
    // The codes skip 3, so they cannot serve as indexes into this table. read() relies on the row
    // order, because its fallback is the fixed index 4; moving rows means changing that number
    // too.
    static constexpr std::array<Agent, 6> kAgents{{
        {1162, "&Generic", 0},
        {1233, "Microsoft &Internet Explorer 3.x", 1},
        {1234, "Netscape &Navigator 3.x", 2},
        {1235, "Microsoft Internet &Explorer 4.x", 4},
        {1236, "Netscape Na&vigator 4.x", 5},
        {1237, "Microsoft Internet Exp&lorer 5.x", 6},
    }};

    void read() override
    {
        CProfile& p = app_profile();
        m_agent = p.get_int("Http", "UserAgent", 0);
        // With 3 stored, no row matches, shown stays 4 and the Navigator 4.x button is turned on,
        // while m_agent stays 3 and write() puts 3 back unless the user picks a button. Code 5
        // needs no match, since its row is index 4 already.
        std::size_t shown = 4; // a code without a button shows Navigator 4.x, and is kept
        for (std::size_t i = 0; i < kAgents.size(); ++i)
            if (kAgents[i].code == m_agent && m_agent != 5)
                shown = i;
        // SetValue on a radio button sends no event, so the handler that assigns m_agent does not
        // run here and an unlisted code is not replaced.
        m_radios[shown]->SetValue(true);
        m_robots->SetValue(p.get_int("Http", "Robots", 1) != 0);
        m_ftp_edit->SetValue(p.get_int("Http", "FtpEdit", 1) != 0);
    }

    bool write() override
    {
        CProfile& p = app_profile();
        p.write_int("Http", "UserAgent", m_agent);
        p.write_int("Http", "Robots", m_robots->GetValue() ? 1 : 0);
        p.write_int("Http", "FtpEdit", m_ftp_edit->GetValue() ? 1 : 0);
        return true;
    }

    // Parallel to kAgents: the button at index i belongs to row i.
    std::array<wxRadioButton*, 6> m_radios{};
    wxCheckBox* m_robots;
    wxCheckBox* m_ftp_edit;
    int m_agent = 0;
};

// ---- User-Defined HTML Types ----------------------------------------------------------------

constexpr std::array<const char*, 10> kBuiltinHtml{"html", "htm", "stml", "stm", "shtml",
                                                   "shtm", "htp", "asp",  "sml", "cfm"};

// The comparison ignores case, so "HTM" counts as built in as well as "htm".
bool is_builtin_html(const std::string& extension)
{
    return std::any_of(kBuiltinHtml.begin(), kBuiltinHtml.end(),
                       [&](const char* b) { return equals_no_case(extension, b); });
}

// Writes the list (the built-ins left out) as HTMLExtensions\EXT1.. and Items.
void save_html_extension_list(const std::vector<std::string>& list)
{
    CProfile& p = app_profile();
    CSettingsKey key = p.section_key("HTMLExtensions");
    if (key.exists())
    {
        // The old entries are removed before the new ones are written, because the new list may be
        // shorter: going from five entries to three would otherwise leave EXT4 and EXT5 behind.
        // The upper bound keeps a huge stored count from running the loop for too long.
        const std::int32_t old = key.get_int("Items", 0);
        for (std::int32_t i = 1; i <= old && i <= 100000; ++i)
            key.delete_value("EXT" + std::to_string(i));
    }
    // Counts only the entries that are written, so the numbers run from 1 without gaps. The list
    // html, foo, bar gives EXT1 = foo, EXT2 = bar and Items = 2.
    int n = 0;
    for (const std::string& extension : list)
        if (!is_builtin_html(extension))
            p.write_string("HTMLExtensions", "EXT" + std::to_string(++n), extension);
    // Written even when it is 0, so a list that holds nothing but built-in extensions clears the
    // earlier count.
    p.write_int("HTMLExtensions", "Items", n);
}

// The list box is the working copy: adding and removing change only its lines. The settings and
// the type table change in write(), so leaving the sheet with Cancel drops whatever has not been
// applied.
class CPrefHtmlTypes final : public CPrefPage
{
public:
    CPrefHtmlTypes(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 135, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "HTML file extensions");
        // The list box sorts its own lines, so built-in and added extensions mix and a position
        // says nothing about which kind a line is. That is why removal tests the text of the line.
        m_list = new wxListBox(box->GetStaticBox(), 1193, wxDefaultPosition, wxSize(300, 110), 0,
                               nullptr, wxLB_SORT | wxLB_SINGLE);
        box->Add(m_list, 1, wxALL | wxEXPAND, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(box->GetStaticBox(), 1039, "A&dd...");
        m_remove = new wxButton(box->GetStaticBox(), 1038, "&Remove");
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_add(); });
        m_remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_remove(); });
        buttons->Add(add, 0, wxRIGHT, 4);
        buttons->Add(m_remove, 0);
        box->Add(buttons, 0, wxALL, 4);
        top->Add(box, 1, wxALL | wxEXPAND, 4);
        auto* text = new wxStaticText(this, 1291, wx_text(format_string(851, {kProduct, kProduct})),
                                      wxDefaultPosition, wxSize(360, -1));
        text->Wrap(360);
        top->Add(text, 0, wxALL, 4);
        SetSizer(top);
    }

    // Reduces what the user typed to a bare extension, then refuses it if it is empty or
    // malformed, already listed, or already known to the program. Each refusal shows its own
    // message and leaves the list as it was.
    void press_add()
    {
        std::string value;
        if (!input_prompt(this, load_string(638), value, load_string(320)))
            return;
        std::string ext = value;
        while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t'))
            ext.pop_back();
        // find_first_not_of gives npos when nothing is left, and min turns that into the size of
        // the text, so erase gets a valid count. For " foo" the count is 1 and "foo" remains.
        ext.erase(0, std::min(ext.size(), ext.find_first_not_of(" \t")));
        // Only the part after the last dot counts: "foo", ".foo" and "page.foo" all become "foo",
        // while "foo." becomes empty and is refused below. The set of forbidden characters is
        // built with its length, 11, because a plain C string would end before the zero byte and
        // leave it out.
        if (const std::size_t dot = ext.rfind('.'); dot != std::string::npos)
            ext.erase(0, dot + 1);
        // A name with a path separator or a zero byte could never be a file's extension.
        if (ext.empty() ||
            ext.find_first_of(std::string(" \"*/:<>?\\|\0", 11)) != std::string::npos)
        {
            show_prompt(this, PromptKind::Error, 258, load_string(258));
            return;
        }
        // Duplicates are found without regard to case, so "FOO" is refused while "foo" is listed.
        for (unsigned i = 0; i < m_list->GetCount(); ++i)
            if (equals_no_case(utf8_text(m_list->GetString(i)), ext))
            {
                show_prompt(this, PromptKind::Error, 249, load_string(249));
                mark_modified();
                return;
            }
        // Catches extensions that are not in this list but already have a type. The lookup is made
        // with the lowercase form.
        if (is_known_extension(lowered(ext)))
        {
            show_prompt(this, PromptKind::Error, 828, format_string(828, {kProduct}));
            mark_modified();
            return;
        }
        // Append returns the position the line got after sorting, which need not be the end, so
        // the new line itself is selected.
        m_list->SetSelection(m_list->Append(wx_text(ext)));
        m_remove->Enable();
        mark_modified();
    }

    // Built-in extensions are refused with a message, others are removed after a question. Without
    // a selection nothing happens.
    void press_remove()
    {
        const int at = m_list->GetSelection();
        if (at == wxNOT_FOUND)
            return;
        // The text is copied before the line is deleted, because both the check and the question
        // need it.
        const std::string item = utf8_text(m_list->GetString(static_cast<unsigned>(at)));
        if (is_builtin_html(item))
        {
            show_prompt(this, PromptKind::Error, 827, format_string(827, {item, kProduct}));
            return;
        }
        if (!ask_prompt(this, 332, format_string(332, {item})))
            return;
        mark_modified();
        // The extension leaves the type table at Apply, with the rest of the list: the table is
        // what the reading threads consult.
        m_list->Delete(static_cast<unsigned>(at));
        // More lines than there are built-in extensions means that an added one is left. The
        // selection then stays at the same position or moves to the new last line: deleting index
        // 11 of 12 lines leaves 11, and min(11, 10) selects index 10. With only the ten built-in
        // lines left, Remove is disabled.
        if (m_list->GetCount() > kBuiltinHtml.size())
            m_list->SetSelection(std::min(at, static_cast<int>(m_list->GetCount()) - 1));
        else
            m_remove->Disable();
    }

private:
    void read() override
    {
        load_html_extensions();
        m_list->Clear();
        // The built-in extensions go in first, from the table, so they are listed even when the
        // settings do not name them.
        for (const char* builtin : kBuiltinHtml)
            m_list->Append(builtin);
        // FindString ignores case by default, so an extension that differs from a listed one only
        // in case is not shown twice.
        for (const std::string& extension : html_extensions())
            if (m_list->FindString(wx_text(extension)) == wxNOT_FOUND)
                m_list->Append(wx_text(extension));
        m_remove->Enable(!html_extensions().empty());
        if (m_list->GetCount() > 0)
            m_list->SetSelection(0);
    }

    bool write() override
    {
        std::vector<std::string> list;
        // Inserting at the front turns the order of the list box around: lines asp, bar, foo
        // become foo, bar, asp, and the settings then get EXT1 = foo and EXT2 = bar.
        for (unsigned i = 0; i < m_list->GetCount(); ++i)
            list.insert(list.begin(), utf8_text(m_list->GetString(i)));
        // The earlier list is copied before it is replaced, because the removal step below
        // compares the two.
        const std::vector<std::string> old = html_extensions();
        // The settings are stored at once, even if the host holds back the change of the type
        // table.
        save_html_extension_list(list);
        // Both lists are captured by value: the host may run this after write() has returned and
        // its local variables are gone.
        const auto rebuild = [list, old]
        {
            for (const std::string& extension : old)
                if (std::none_of(list.begin(), list.end(),
                                 [&](const std::string& e)
                                 { return equals_no_case(e, extension); }))
                {
                    // An extension that has left the list loses its entry only if that entry still
                    // says HTML page and it is not built in. An extension that has meanwhile been
                    // given another type keeps it.
                    int type = 0;
                    if (find_extension_type(lowered(extension), type) &&
                        type == element_type::kHTMLPage && !is_builtin_html(extension))
                        remove_extension_type(lowered(extension));
                }
            // The new list has to be in place before the types are set up again, since the next
            // line reads it back through html_extensions().
            set_html_extensions(list);
            init_extension_types(html_extensions());
        };
        // The reading threads consult the table, so the host chooses a moment when no read is
        // running. Without that callback the change is made immediately.
        if (m_host.when_not_reading)
            m_host.when_not_reading(rebuild);
        else
            rebuild();
        return true;
    }

    wxListBox* m_list;
    wxButton* m_remove;
};

// ---- Scan Options ---------------------------------------------------------------------------

class CPrefScan final : public CPrefPage
{
public:
    // Two of the boxes depend on what the machine offers: the virus box on a scanner and the Word
    // box on a word processor. read() finds this out, and write() stores a disabled box as 0.
    CPrefScan(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 346, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        // One digit at most, and write() refuses 0, so the accepted range is 1 to 9.
        m_threads = digits_edit(this, 1323, 1);
        m_threads->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { mark_modified(); });
        row->Add(m_threads, 0, wxRIGHT, 6);
        row->Add(new wxStaticText(this, wxID_ANY, "Simultaneous &connections."), 0,
                 wxALIGN_CENTER_VERTICAL);
        top->Add(row, 0, wxALL, 4);
        const auto box = [&](int id, const char* label)
        {
            auto* check = new wxCheckBox(this, id, label);
            check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mark_modified(); });
            top->Add(check, 0, wxALL, 4);
            return check;
        };
        m_images = box(1327, "Read &image data.");
        m_external = box(1328, "Check &external links");
        m_viruses = box(1329, "Scan for &viruses (applies to local site only)");
        m_orphans = box(1330, "Parse &orphan files (appllies to local sites only)");
        m_word = box(1403, "Parse Microsoft &Word documents");
        SetSizer(top);
    }

private:
    void read() override
    {
        CProfile& p = app_profile();
        // ChangeValue sends no text event, unlike SetValue, so filling the field does not mark the
        // page as modified.
        m_threads->ChangeValue(std::to_string(p.get_int("Settings", "NumThreads", 4)));
        m_images->SetValue(p.get_int("Settings", "ReadImageData", 0) != 0);
        m_external->SetValue(p.get_int("Settings", "CheckExternal", 1) != 0);
        m_viruses->SetValue(p.get_int("Settings", "CheckViruses", 1) != 0);
        m_orphans->SetValue(p.get_int("Settings", "ParseOrphans", 1) != 0);
        m_word->SetValue(p.get_int("Settings", "ParseWordDocs", 0) != 0);
        std::string folder;
        // A negative value in the host means asking the system; 0 or a positive value settles the
        // answer without a search. The folder that the search fills in is not needed here. The
        // word processor test below follows the same pattern.
        const bool scanner =
            m_host.virus_scanner >= 0 ? m_host.virus_scanner != 0 : find_virus_scanner(folder) != 0;
        const bool word =
            m_host.word_processor >= 0 ? m_host.word_processor != 0 : CWordDocument::is_enabled();
        // The tick is removed as well as the box disabled, so the page does not show a scan that
        // cannot take place.
        if (!scanner)
            m_viruses->SetValue(false);
        m_viruses->Enable(scanner);
        if (!word)
            m_word->SetValue(false);
        m_word->Enable(word);
    }

    bool write() override
    {
        // The text is checked before anything is stored, so a refusal leaves this page's settings
        // as they were.
        const std::string text = utf8_text(m_threads->GetValue());
        // Empty and "0" get their own message; other bad input, such as "12" or "x", gets the
        // second one.
        if (text.empty() || text == "0")
            return refuse(243, load_string(243), m_threads);
        // One digit, as the field takes; anything else typed past the filter is refused too.
        if (text.size() != 1 || !only_digits(text))
            return refuse(9704, load_string(9704), m_threads);
        CProfile& p = app_profile();
        p.write_int("Settings", "NumThreads", std::atoi(text.c_str()));
        // A disabled box is stored as 0 whatever it shows, unlike on the General page, where the
        // tick alone counts.
        const auto put = [&](const char* name, wxCheckBox* box)
        { p.write_int("Settings", name, box->IsEnabled() && box->GetValue() ? 1 : 0); };
        put("ReadImageData", m_images);
        put("CheckExternal", m_external);
        put("CheckViruses", m_viruses);
        put("ParseOrphans", m_orphans);
        put("ParseWordDocs", m_word);
        return true;
    }

    wxTextCtrl* m_threads;
    wxCheckBox* m_images;
    wxCheckBox* m_external;
    wxCheckBox* m_viruses;
    wxCheckBox* m_orphans;
    wxCheckBox* m_word;
};

// ---- File Locations -------------------------------------------------------------------------

class CPrefLocations final : public CPrefPage
{
public:
    // Builds three program rows, for the HTML editor, the image editor and the mail reader. The
    // first two have a box for the system default, while the two radio buttons govern the third.
    // update_states() derives from these choices which controls can be used.
    CPrefLocations(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 111, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        // Creates one row and hands back its text field and browse button. The box for the default
        // is returned through the pointer, and a null pointer leaves it out, as for the mail
        // reader.
        const auto program = [&](const char* label, int edit_id, int browse_id, int default_id,
                                 const char* default_label, wxCheckBox** use_default)
        {
            top->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxTOP, 4);
            auto* row = new wxBoxSizer(wxHORIZONTAL);
            auto* edit =
                new wxTextCtrl(this, edit_id, wxString(), wxDefaultPosition, wxSize(300, -1));
            edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { mark_modified(); });
            // The three buttons have the same caption but different access keys, B, r and o,
            // because they share one page.
            auto* browse = new wxButton(this, browse_id,
                                        browse_id == 1033   ? "&Browse..."
                                        : browse_id == 1037 ? "B&rowse..."
                                                            : "Br&owse...");
            // The pointer is captured by value, since the local variable ends with this call while
            // the field lives on with the page.
            browse->Bind(wxEVT_BUTTON, [this, edit](wxCommandEvent&) { browse_for(edit); });
            row->Add(edit, 1, wxRIGHT, 4);
            row->Add(browse, 0);
            top->Add(row, 0, wxALL | wxEXPAND, 4);
            if (use_default != nullptr)
            {
                *use_default = new wxCheckBox(this, default_id, default_label);
                (*use_default)
                    ->Bind(wxEVT_CHECKBOX,
                           [this](wxCommandEvent&)
                           {
                               mark_modified();
                               update_states();
                           });
                top->Add(*use_default, 0, wxALL, 4);
            }
            return std::make_pair(edit, browse);
        };
        std::tie(m_html, m_html_browse) = program(
            "&HTML editor:", 1032, 1033, 1397, "Use system default H&TML editor.", &m_html_default);
        std::tie(m_image, m_image_browse) =
            program("&Image editor:", 1034, 1037, 1398, "Use system default i&mage editor.",
                    &m_image_default);
        // Starts a new radio group; the next radio button joins it, so MAPI and the mail reader
        // exclude each other.
        m_mapi = new wxRadioButton(this, 1044, "&Use MAPI", wxDefaultPosition, wxDefaultSize,
                                   wxRB_GROUP);
        m_reader_radio = new wxRadioButton(this, 1045, "&Launch this mail reader:");
        for (wxRadioButton* radio : {m_mapi, m_reader_radio})
        {
            radio->Bind(wxEVT_RADIOBUTTON,
                        [this](wxCommandEvent&)
                        {
                            mark_modified();
                            update_states();
                        });
            top->Add(radio, 0, wxALL, 4);
        }
        // The mail row comes after the radio buttons because its controls serve the second of
        // them. It has no label of its own and no box for a default.
        std::tie(m_mail, m_mail_browse) = program("", 1046, 1036, 0, "", nullptr);
        m_clipboard_note =
            new wxStaticText(this, 1047, "Template text will be copied to the Clipboard.");
        top->Add(m_clipboard_note, 0, wxALL, 4);
        SetSizer(top);
    }

private:
    // Puts the chosen path into the given field. On Cancel the field keeps its text.
    void browse_for(wxTextCtrl* edit)
    {
        // Programs here carry no extension: the filter offers every file.
        CQXFileDialog chooser(true, {}, {}, wxFD_FILE_MUST_EXIST, "All files (*)|*||", this);
        if (chooser.ShowModal() != wxID_OK)
            return;
        edit->SetValue(chooser.GetPath());
        mark_modified();
    }

    // Works only from the current state of the buttons and boxes, so it can be called after any
    // change and in any order. The clipboard note is hidden rather than disabled when MAPI is
    // chosen.
    void update_states()
    {
        const bool reader = m_reader_radio->GetValue();
        m_mail->Enable(reader);
        m_mail_browse->Enable(reader);
        m_clipboard_note->Show(reader);
        m_html->Enable(!m_html_default->GetValue());
        m_html_browse->Enable(!m_html_default->GetValue());
        m_image->Enable(!m_image_default->GetValue());
        m_image_browse->Enable(!m_image_default->GetValue());
    }

    void read() override
    {
        CProfile& p = app_profile();
        m_html->ChangeValue(wx_text(p.get_string("Settings", "HtmlEditor")));
        m_image->ChangeValue(wx_text(p.get_string("Settings", "ImageEditor")));
        m_mail->ChangeValue(wx_text(p.get_string("Settings", "MailReader")));
        m_html_default->SetValue(p.get_int("Settings", "UseDefaultHtmlEditor", 1) != 0);
        m_image_default->SetValue(p.get_int("Settings", "UseDefaultImageEditor", 1) != 0);
        // Turning one button of the group on turns the other off, so one call is enough for each
        // case.
        if (p.get_int("Settings", "UseMapi", 1) != 0)
            m_mapi->SetValue(true);
        else
            m_reader_radio->SetValue(true);
        mark_modified();
        // Has to come after the boxes and radio buttons are set, because their states are its
        // input. Setting them from code sends no event that would bring it up to date.
        update_states();
    }

    bool write() override
    {
        const std::string html = utf8_text(m_html->GetValue());
        const std::string image = utf8_text(m_image->GetValue());
        const std::string mail = utf8_text(m_mail->GetValue());
        // A path is checked only when it would be used: an empty one is accepted, and so is one
        // that the system default makes irrelevant. The mail reader is treated the same way when
        // MAPI is chosen. The three checks come before the first write, so a refusal stores
        // nothing.
        if (!html.empty() && !m_html_default->GetValue() && !path_exists(html))
            return refuse(259, format_string(259, {html}), m_html);
        if (!image.empty() && !m_image_default->GetValue() && !path_exists(image))
            return refuse(260, format_string(260, {image}), m_image);
        if (!m_mapi->GetValue() && !mail.empty() && !path_exists(mail))
            return refuse(261, format_string(261, {mail}), m_mail);
        CProfile& p = app_profile();
        p.write_int("Settings", "UseDefaultHtmlEditor", m_html_default->GetValue() ? 1 : 0);
        p.write_int("Settings", "UseDefaultImageEditor", m_image_default->GetValue() ? 1 : 0);
        // The paths are stored even when the default or MAPI is chosen, so a user who switches
        // back later finds the earlier program again.
        p.write_string("Settings", "HtmlEditor", html);
        p.write_string("Settings", "ImageEditor", image);
        p.write_string("Settings", "MailReader", mail);
        p.write_int("Settings", "UseMapi", m_mapi->GetValue() ? 1 : 0);
        return true;
    }

    wxTextCtrl* m_html = nullptr;
    wxButton* m_html_browse = nullptr;
    wxCheckBox* m_html_default = nullptr;
    wxTextCtrl* m_image = nullptr;
    wxButton* m_image_browse = nullptr;
    wxCheckBox* m_image_default = nullptr;
    wxRadioButton* m_mapi = nullptr;
    wxRadioButton* m_reader_radio = nullptr;
    wxTextCtrl* m_mail = nullptr;
    wxButton* m_mail_browse = nullptr;
    wxStaticText* m_clipboard_note = nullptr;
};

// ---- Problems -------------------------------------------------------------------------------

class CPrefDefect final : public CPrefPage
{
public:
    // The seven plain checks come from one table. The check for slow pages stands apart, because
    // it brings a threshold and an estimate that follow its state and text.
    CPrefDefect(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 131, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this,
                                         "Show these problems in the All Problems list view");
        wxWindow* in = box->GetStaticBox();
        for (std::size_t i = 0; i < kChecks.size(); ++i)
        {
            m_checks[i] = new wxCheckBox(in, kChecks[i].id, kChecks[i].label);
            m_checks[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mark_modified(); });
            box->Add(m_checks[i], 0, wxALL, 2);
        }
        m_slow = new wxCheckBox(in, 1010, "&Slowly downloading pages");
        m_slow->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent&)
                     {
                         mark_modified();
                         update_slow();
                     });
        box->Add(m_slow, 0, wxALL, 2);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_threshold_label = new wxStaticText(in, 1297, "&Threshold (seconds):");
        m_threshold = digits_edit(in, 1011, 4);
        // The estimate follows each change of the text, including a half-typed or empty one, which
        // estimate_text() accepts.
        m_threshold->Bind(wxEVT_TEXT,
                          [this](wxCommandEvent&)
                          {
                              update_estimate();
                              mark_modified();
                          });
        // The caption is a placeholder that gives the label its first width; read() replaces it
        // through update_estimate().
        m_estimate = new wxStaticText(in, 1296, "Approx. xxx KB");
        row->Add(m_threshold_label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 16);
        row->Add(m_threshold, 0, wxLEFT | wxRIGHT, 6);
        row->Add(m_estimate, 0, wxALIGN_CENTER_VERTICAL);
        box->Add(row, 0, wxALL, 2);
        top->Add(box, 0, wxALL | wxEXPAND, 4);
        auto* reports = new wxStaticBoxSizer(wxHORIZONTAL, this, "HTML Reports");
        m_per_page = digits_edit(reports->GetStaticBox(), 1320, 4);
        m_per_page->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { mark_modified(); });
        reports->Add(m_per_page, 0, wxALL, 4);
        reports->Add(new wxStaticText(reports->GetStaticBox(), wxID_ANY,
                                      "Problems per page in &HTML reports."),
                     0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
        top->Add(reports, 0, wxALL | wxEXPAND, 4);
        SetSizer(top);
    }

    /// The estimate shown for a threshold text (string 323).
    static std::string estimate_text(const std::string& threshold)
    {
        // An empty text counts as 0, and atoll also gives 0 for a text that does not start with a
        // number. For "10" the product is 10 * 28800 * 0.8 = 230400, a tenth of it is 23040, and
        // 23040 / 1024 is cut down to 22.
        const long long t = threshold.empty() ? 0 : std::atoll(threshold.c_str());
        const long long bytes = static_cast<long long>(static_cast<double>(t) * 28800 * 0.8) / 10;
        return format_string(323, {format_thousands(bytes / 1024)});
    }

private:
    // The member pointer names the field of CSiteInfo that a box stands for, so read() and write()
    // can walk the same table and cannot pair a box with different fields.
    struct Check
    {
        int id;
        const char* label;
        int CSiteInfo::*field;
    };
    // The virus check has to stay at index 4, since read() disables m_checks[4] when there is no
    // scanner. A change in the number of rows also needs the size of m_checks changed.
    static constexpr std::array<Check, 7> kChecks{{
        {1006, "&Internal links not found", &CSiteInfo::CheckLinks},
        {1007, "&External links not found", &CSiteInfo::CheckExternal},
        {1008, "&Pages with broken links", &CSiteInfo::CheckPagesWithBroken},
        {1012, "&Orphans (applies to local sites only)", &CSiteInfo::CheckOrphans},
        {1013, "&Viruses (applies to local sites only)", &CSiteInfo::CheckViruses},
        {1009, "Pages that have permanently &moved (applies to remote sites only)",
         &CSiteInfo::CheckMoved},
        {1014, "Failed &Tessals", &CSiteInfo::CheckAssertions},
    }};

    // With the check off, the threshold keeps its text but cannot be edited; write() still tests
    // and stores that text.
    void update_slow()
    {
        const bool on = m_slow->GetValue();
        m_threshold->Enable(on);
        m_threshold_label->Enable(on);
        m_estimate->Enable(on);
    }
    void update_estimate()
    {
        m_estimate->SetLabel(wx_text(estimate_text(utf8_text(m_threshold->GetValue()))));
    }

    void read() override
    {
        CSiteInfo site;
        site.load_checks();
        for (std::size_t i = 0; i < kChecks.size(); ++i)
            m_checks[i]->SetValue(site.*kChecks[i].field != 0);
        m_slow->SetValue(site.CheckSlow != 0);
        // Kept so that write() can see whether the threshold has changed since the page was read.
        m_shown_threshold = std::to_string(site.SlowThreshold);
        m_threshold->ChangeValue(wx_text(m_shown_threshold));
        // The page size is kept as text in the settings, with "50" when nothing is stored.
        m_per_page->ChangeValue(
            wx_text(app_profile().get_string("Settings", "NumProblemsPerPage", "50")));
        std::string folder;
        const bool scanner =
            m_host.virus_scanner >= 0 ? m_host.virus_scanner != 0 : find_virus_scanner(folder) != 0;
        // Index 4 is the row for viruses in kChecks.
        if (!scanner)
            m_checks[4]->SetValue(false);
        m_checks[4]->Enable(scanner);
        update_slow();
        update_estimate();
    }

    bool write() override
    {
        std::string threshold = utf8_text(m_threshold->GetValue());
        const std::string per_page_text = utf8_text(m_per_page->GetValue());
        // With the check on, the threshold must lie between 1 and 999999. With it off, an empty or
        // zero text is accepted too, but other characters and more than six digits are still
        // refused.
        if (m_slow->GetValue())
        {
            // A text that is not a usable number becomes 0, which the range test below refuses.
            // The limit of six digits is tested before the conversion, so atol cannot overflow.
            const long t = only_digits(threshold) && !threshold.empty() && threshold.size() <= 6
                               ? std::atol(threshold.c_str())
                               : 0;
            // No field is passed, so the message appears without moving the focus.
            if (t < 1 || t > 999999)
                return refuse(251, load_string(251), nullptr);
        }
        else if (!only_digits(threshold) || threshold.size() > 6)
            return refuse(251, load_string(251), nullptr);
        // "0050" becomes "50"; "0" becomes empty, which is stored as 0 further down.
        threshold = strip_leading_zeros(threshold);
        const long per_page =
            only_digits(per_page_text) && !per_page_text.empty() && per_page_text.size() <= 6
                ? std::atol(per_page_text.c_str())
                : 0;
        // Zero stands both for bad input and for a real 0, and both are refused. Nothing has been
        // stored up to this point.
        if (per_page < 1)
            return refuse(287, load_string(287), m_per_page);
        CSiteInfo site;
        // A disabled box counts as off, so the virus check is stored as 0 when there is no
        // scanner.
        for (std::size_t i = 0; i < kChecks.size(); ++i)
            site.*kChecks[i].field = m_checks[i]->IsEnabled() && m_checks[i]->GetValue() ? 1 : 0;
        site.CheckSlow = m_slow->GetValue() ? 1 : 0;
        site.SlowThreshold = threshold.empty() ? 0 : std::atoi(threshold.c_str());
        CError err;
        site.save_checks(err);
        // The page size is at least 1 here, so removing the zeros leaves at least one digit:
        // "0050" is stored as "50".
        app_profile().write_string("Settings", "NumProblemsPerPage",
                                   strip_leading_zeros(per_page_text));
        // Passes the same values to the host, which otherwise would know only what is in the
        // settings after reading them again.
        if (m_host.copy_problem_settings)
            m_host.copy_problem_settings(site);
        const std::string now = std::to_string(site.SlowThreshold);
        // The views are refreshed if the threshold differs from the one read() showed, or if the
        // host says that the list of all problems is on screen, where a change of the plain checks
        // matters too.
        if ((now != m_shown_threshold ||
             (m_host.all_problems_shown && m_host.all_problems_shown())) &&
            m_host.refresh_views)
            m_host.refresh_views();
        return true;
    }

    std::array<wxCheckBox*, 7> m_checks{};
    wxCheckBox* m_slow;
    wxStaticText* m_threshold_label;
    wxTextCtrl* m_threshold;
    wxStaticText* m_estimate;
    wxTextCtrl* m_per_page;
    std::string m_shown_threshold;
};

// ---- Lotus Domino Options -------------------------------------------------------------------

class CPrefLotus final : public CPrefPage
{
public:
    // The nine boxes are the bits of one stored number, so the page needs no setting of its own
    // for each box.
    CPrefLotus(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 154, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* box =
            new wxStaticBoxSizer(wxVERTICAL, this, "Treat calls to same object as identical");
        for (std::size_t i = 0; i < kBits.size(); ++i)
        {
            m_boxes[i] = new wxCheckBox(box->GetStaticBox(), kBits[i].id, kBits[i].label);
            m_boxes[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mark_modified(); });
            box->Add(m_boxes[i], 0, wxALL, 2);
        }
        top->Add(box, 0, wxALL | wxEXPAND, 4);
        SetSizer(top);
    }

private:
    struct Bit
    {
        int id;
        const char* label;
    };
    // The position of a row is its bit number in the stored value, so new rows belong at the end;
    // inserting or swapping rows would change what existing settings mean. The control ids do not
    // follow this order, as 1309 before 1308 shows.
    static constexpr std::array<Bit, 9> kBits{{
        {1306, "with the ?Open&View action"},
        {1307, "with the ?Open&Form action"},
        {1309, "with the ?&ReadForm action *"},
        {1308, "with the ?&CreateDocument action"},
        {1310, "with the ?&EditDocument action"},
        {1311, "with the ?&SaveDocument action"},
        {1312, "with the ?Open&Database action"},
        {1313, "with the ?Open&Navigator action"},
        {1315, "with the ?&OpenDocument action *"},
    }};

    void read() override
    {
        const std::int32_t value = app_profile().get_int("Lotus", "TreatLotusObjectsSame", 0);
        // Shifting binds more tightly than &, so this takes bit i. A stored 5 is binary 101 and
        // ticks rows 0 and 2, the OpenView and ReadForm actions.
        for (std::size_t i = 0; i < kBits.size(); ++i)
            m_boxes[i]->SetValue((value >> i & 1) != 0);
    }
    bool write() override
    {
        // Built from zero out of the nine boxes alone: rows 0 and 2 give 1 + 4 = 5. Bits above the
        // last row are not carried over from the stored value.
        std::int32_t value = 0;
        for (std::size_t i = 0; i < kBits.size(); ++i)
            if (m_boxes[i]->GetValue())
                value |= 1 << i;
        app_profile().write_int("Lotus", "TreatLotusObjectsSame", value);
        return true;
    }

    std::array<wxCheckBox*, 9> m_boxes{};
};

// ---- Messages -------------------------------------------------------------------------------

class CPrefMessages final : public CPrefPage
{
public:
    // Shows six warnings as boxes and carries other switches along unseen: read() collects them
    // and write() puts them back as they were.
    CPrefMessages(wxWindow* parent, CPreferencesHost& host) : CPrefPage(parent, 124, host)
    {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Warning Messages");
        box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, "Warn me:"), 0, wxALL, 2);
        for (std::size_t i = 0; i < kShown.size(); ++i)
        {
            m_boxes[i] = new wxCheckBox(box->GetStaticBox(), kShown[i].id, kShown[i].label);
            m_boxes[i]->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { mark_modified(); });
            box->Add(m_boxes[i], 0, wxALL, 2);
        }
        top->Add(box, 0, wxALL | wxEXPAND, 4);
        m_tip = new wxCheckBox(this, 1178, "Show the &floating Quorset Tip box.");
        // Remembers that the user has clicked the box, because write() should bring up the tip
        // only after a choice made here and not just because the box is ticked.
        m_tip->Bind(wxEVT_CHECKBOX,
                    [this](wxCommandEvent&)
                    {
                        mark_modified();
                        m_tip_touched = true;
                    });
        top->Add(m_tip, 0, wxALL, 4);
        SetSizer(top);
    }

private:
    struct Switch
    {
        int id;
        const char* label;
        const char* name;
    };
    // The boxes are phrased as warnings to show, while the stored value is the opposite: ticked is
    // stored as 0 and cleared as 1. This holds for all rows, whatever the name of the setting
    // suggests.
    static constexpr std::array<Switch, 6> kShown{{
        {1098, "Before canceling a &site read.", "StopWarning"},
        {1099, "Before canceling &external link checking.", "StopExternalWarning"},
        {1210, "Before creating/canceling &reports for a cancelled site read.",
         "StopGenerateReportAfterStopWarning"},
        {1100, "When external link checking is &complete.", "WarningExternalCheckFinished"},
        {1177, "When active content is &present after a site scan.", "StopQuorsetWarning"},
        {1209, "When entering a &duplicate Quorset entry.", "StopActiveLinkExistsWarning"},
    }};
    // Switches of warnings this page does not show; written back as they were read.
    static constexpr std::array<const char*, 4> kHidden{
        "StopSourceSafeErrorWarning", "StopQuerySetLogEvent", "StopQueryRunLogEvent",
        "StopAnalysisRunningOnExitWarning"};

    void read() override
    {
        CProfile& p = app_profile();
        // A missing setting reads as 0 and so ticks the box: a warning is on until it is turned
        // off.
        for (std::size_t i = 0; i < kShown.size(); ++i)
            m_boxes[i]->SetValue(p.get_int("Settings", kShown[i].name, 0) == 0);
        for (std::size_t i = 0; i < kHidden.size(); ++i)
            m_hidden[i] = p.get_int("Settings", kHidden[i], 0);
        m_tip->SetValue(p.get_int("Settings", "ShowQuorsetTip", 1) != 0);
        m_tip_touched = false;
        // Collects the marked sites under Sites with their alert flag, starting from an empty list
        // so that no site is held twice. Sites without the mark are left out, and write() does not
        // touch them.
        m_managed.clear();
        const CSettingsKey sites = p.section_key("Sites");
        for (const std::string& name : sites.subkeys())
        {
            const CSettingsKey site = sites.subkey(name);
            if (site.get_int("IsSagarionSite", 0) != 0)
                m_managed.emplace_back(name, site.get_int("SkipServerConfigAlert", 0));
        }
    }

    bool write() override
    {
        CProfile& p = app_profile();
        for (std::size_t i = 0; i < kShown.size(); ++i)
            p.write_int("Settings", kShown[i].name, m_boxes[i]->GetValue() ? 0 : 1);
        for (std::size_t i = 0; i < kHidden.size(); ++i)
            p.write_int("Settings", kHidden[i], m_hidden[i]);
        p.write_int("Settings", "ShowQuorsetTip", m_tip->GetValue() ? 1 : 0);
        const CSettingsKey sites = p.section_key("Sites");
        // Goes by the names that read() collected and does not search the sites again.
        for (const auto& [name, flag] : m_managed)
        {
            CSettingsKey site = sites.subkey(name);
            site.set_int("SkipServerConfigAlert", flag);
        }
        // Both conditions have to hold: the box is ticked and the user has clicked it. Pressing OK
        // on an untouched page does not bring up the tip box.
        if (m_tip->GetValue() && m_tip_touched && m_host.show_quorset_tip)
            m_host.show_quorset_tip();
        return true;
    }

    std::array<wxCheckBox*, 6> m_boxes{};
    // Changed only by a click and by read(), since setting the box from code sends no event.
    std::array<std::int32_t, 4> m_hidden{};
    wxCheckBox* m_tip;
    bool m_tip_touched = false;
    std::vector<std::pair<std::string, std::int32_t>> m_managed;
};

} // namespace

// ---- The page protocol ----------------------------------------------------------------------

CPrefPage::CPrefPage(wxWindow* parent, int id, CPreferencesHost& host)
    : wxPanel(parent, id), m_host(host)
{
}

// Loads a page when it is first shown. Later calls do nothing, so going to another page and back
// keeps the edits that have not been stored.
void CPrefPage::ensure_read()
{
    if (m_read)
        return;
    // Set before read() runs, so a call that comes back here during the reading returns at once.
    m_read = true;
    read();
}

// Stores the page through its own write(). If that refuses, the page stays modified and the caller
// gets false; on success the mark is cleared and the sheet is told, so that it can update the
// Apply button.
bool CPrefPage::apply()
{
    if (!write())
        return false;
    m_modified = false;
    if (m_on_modified)
        m_on_modified();
    return true;
}

// Returns false in all cases, so a write() can show the message and give up in one return
// statement. The field is optional; when given, its text is selected so that typing replaces it.
bool CPrefPage::refuse(int id, const std::string& text, wxTextCtrl* field)
{
    show_prompt(this, PromptKind::Error, id, text);
    if (field != nullptr)
    {
        field->SetFocus();
        field->SelectAll();
    }
    return false;
}

// ---- The sheet ------------------------------------------------------------------------------

CDlgPreferences::CDlgPreferences(wxWindow* parent, CPreferencesHost host, int start_page)
    : m_host(std::move(host))
{
    // The base is created in two steps: Create comes first, and the buttons and the book control
    // can be used only afterwards. The pages refer to m_host, which the initializer list has
    // already filled; the parameter has been moved from and must not be used here.
    Create(parent, wxID_ANY, wx_text(load_string(508)));
    CreateButtons(wxOK | wxCANCEL | wxAPPLY);
    wxBookCtrlBase* book = GetBookCtrl();
    // The order here is the page index used throughout the sheet, so it has to agree with the
    // titles below and with the page constants such as kGeneral. The book is the parent of the
    // pages and destroys them.
    m_pages = {new CPrefGeneral(book, m_host),   new CPrefHttp(book, m_host),
               new CPrefHtmlTypes(book, m_host), new CPrefScan(book, m_host),
               new CPrefLocations(book, m_host), new CPrefDefect(book, m_host),
               new CPrefLotus(book, m_host),     new CPrefMessages(book, m_host)};
    const char* titles[] = {
        "General",        "HTTP Options", "User-Defined HTML Types", "Scan Options",
        "File Locations", "Problems",     "Lotus Domino Options",    "Messages"};
    for (std::size_t i = 0; i < m_pages.size(); ++i)
    {
        book->AddPage(m_pages[i], titles[i]);
        // Lets a page report a change without knowing the sheet. The callback is set after the
        // page has been built, which is why a page tests it before calling.
        m_pages[i]->set_on_modified([this] { update_apply(); });
    }
    // Bound after the pages have been added, so adding them cannot cause a page to be read through
    // this handler. Each page is read when the user first turns to it.
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED,
               [this](wxBookCtrlEvent& event)
               {
                   // Skip lets the book control carry on with its own handling of the event.
                   event.Skip();
                   if (event.GetSelection() >= 0 && event.GetSelection() < kPageCount)
                       page(event.GetSelection())->ensure_read();
                   update_apply();
               });
    // These handlers do not skip the event, so the standard dialog handling does not follow. OK in
    // particular closes the sheet only after press_ok() has found the pages in order.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_apply(); }, wxID_APPLY);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_ok(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { press_cancel(); }, wxID_CANCEL);
    book->SetMinSize(FromDIP(wxSize(620, -1)));
    LayoutDialog();
    // A start page out of range falls back to the General page. This call also reads the first
    // page, which no page change event would do.
    select_page(start_page >= 0 && start_page < kPageCount ? start_page : kGeneral);
}

// ChangeSelection sends no page change event, unlike a click on a tab, so the reading and the
// button update are done here. The index must be between 0 and kPageCount - 1, as it is not
// checked.
void CDlgPreferences::select_page(int index)
{
    GetBookCtrl()->ChangeSelection(static_cast<std::size_t>(index));
    page(index)->ensure_read();
    update_apply();
}

// Can be wxNOT_FOUND, which is negative, so callers test the range before they use it as an index.
int CDlgPreferences::current_page() const
{
    return GetBookCtrl()->GetSelection();
}

// The Apply button reflects the current page alone: a change waiting on another page does not
// enable it until that page is shown.
void CDlgPreferences::update_apply()
{
    if (wxWindow* apply = FindWindow(wxID_APPLY))
    {
        const int at = current_page();
        apply->Enable(at >= 0 && at < kPageCount && page(at)->is_modified());
    }
}

// False as well when the sheet has no Apply button.
bool CDlgPreferences::apply_enabled() const
{
    const wxWindow* apply = FindWindow(wxID_APPLY);
    return apply != nullptr && apply->IsEnabled();
}

// Stores the current page only and returns false if the page refuses. Changes on other pages wait
// for their own Apply or for OK.
bool CDlgPreferences::press_apply()
{
    const int at = current_page();
    return at >= 0 && at < kPageCount && page(at)->apply();
}

// Stores the pages that have been shown, in index order. A page that was not shown has not read
// its settings, so writing it would replace them with the blank state of its controls.
bool CDlgPreferences::press_ok()
{
    for (int i = 0; i < kPageCount; ++i)
        if (page(i)->was_shown() && !page(i)->apply())
        {
            // Brings the refusing page to the front and keeps the sheet open. The pages before it
            // have already been stored and stay so.
            select_page(i);
            return false;
        }
    // EndModal is allowed only while the dialog runs modally; without that, the result is just
    // returned.
    if (IsModal())
        EndModal(wxID_OK);
    return true;
}

// Closes without storing, but does not undo what an earlier Apply or a refused OK has already
// written.
void CDlgPreferences::press_cancel()
{
    if (IsModal())
        EndModal(wxID_CANCEL);
}
