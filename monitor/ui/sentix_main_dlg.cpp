/*
 * Runs the monitor's main window: a list of scheduled events, its menus and toolbar, and an icon
 * in the notification area. A 200 ms timer drives it: each tick lets the monitor loop work,
 * applies edits that waited for a running job, then redraws the icon and, while the window is
 * shown, the rows. Row n always stands for the nth event of the shared event list, so adding and
 * deleting must change both together. Code that alters an event clears its row_current flag or
 * rewrites the row itself. Agents and second starts of the program reach the window through two
 * hidden message windows.
 */
#include "monitor/ui/sentix_main_dlg.h"

#include "monitor/dialup.h"
#include "monitor/event_files.h"
#include "monitor/event_list.h"
#include "monitor/event_log.h"
#include "monitor/job_queue.h"
#include "monitor/monitor_values.h"
#include "monitor/ui/sentix_dialogs.h"
#include "monitor/ui/sentix_sheet.h"
#include "monitor/ui/sentix_ui_support.h"
#include "monitor/wizard_rules.h"

#include "app/wx_message_adapter.h"
#include "core/error.h"
#include "dialogs/dialog_prompts.h"
#include "document/open_site_form.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/process_messages.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/taskbar.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace
{
// Takes the place of the Yes/No box in ask() when set; while it is empty the real message box is
// shown.
std::function<bool(const std::string&)> g_question;

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// The fallback is used when the string table yields an empty text, so callers can count on a
// non-empty result as long as their fallback is not empty.
std::string text_of(int number, const char* fallback)
{
    std::string text = load_string(number);
    return text.empty() ? std::string(fallback) : text;
}

std::string product_title()
{
    return text_of(57344, kMonitorProductTitle);
}

// Adds a slash only when the folder lacks one: "/opt/app" and "/opt/app/" both give
// "/opt/app/plexarium". With no folder set, the bare name is returned.
std::string program_path(const std::string& name)
{
    const std::string& folder = monitor_values().program_folder;
    return folder.empty() ? name : folder + (folder.back() == '/' ? "" : "/") + name;
}

// The icon: a page linked to three globes; lit is -1 for none, 0 top right, 1 middle right,
// 2 bottom right, 3 the page; attention draws the page red.
wxBitmap sentix_picture(int lit, bool attention, int size = 22)
{
    wxBitmap bitmap(size, size, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const int s = size;
    const wxColour page = attention ? wxColour(200, 30, 30) : wxColour(240, 240, 240);
    const wxColour green(40, 200, 40);
    const wxColour globe(60, 110, 200);
    dc.SetPen(wxPen(wxColour(60, 60, 60)));
    // Everything scales with the size. At 22 pixels the globes sit at x 16 and y 4, 11 and 17 with
    // radius 3, and the page is 10 by 13 pixels from (1, 4).
    const wxPoint globes[3] = {{s * 3 / 4, s / 5}, {s * 3 / 4, s / 2}, {s * 3 / 4, s * 4 / 5}};
    for (const wxPoint& g : globes)
        dc.DrawLine(s / 3, s / 2, g.x, g.y);
    // Green wins over red here: in a frame that lights the page, the attention colour is not seen
    // until the next frame.
    dc.SetBrush(wxBrush(lit == 3 ? green : page));
    dc.DrawRectangle(1, s / 5, s / 2 - 1, s * 3 / 5);
    for (int i = 0; i < 3; ++i)
    {
        dc.SetBrush(wxBrush(lit == i ? green : globe));
        dc.DrawCircle(globes[i], s / 8 + 1);
    }
    // The bitmap has to be released from the drawing context before it is handed out, because a
    // bitmap still selected there must not be used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// The tray's animation tables by picture: which part is lit in each of the ten frames.
constexpr int kFrames[10] = {0, 1, 2, 1, 0, 3, 1, 3, 2, 1};

// A picture number holds two things: the frame, 0 for idle or 1 to 10 for the animation, plus 100
// when a failure needs attention. So 104 is a red page in frame 4, where kFrames[3] is 1 and the
// middle right globe is lit.
wxIcon icon_of(int picture)
{
    const bool attention = picture >= 100;
    const int frame = picture % 100;
    wxIcon icon;
    icon.CopyFromBitmap(sentix_picture(frame == 0 ? -1 : kFrames[frame - 1], attention));
    return icon;
}

// The list's nine row images: 0 empty, 1 red dot, 2 green dot, 3 to 7 a beacon sending out
// growing red rings, 8 a check mark.
wxBitmap row_image(int index)
{
    wxBitmap bitmap(16, 16, 32);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (index == 1 || index == 2)
    {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(index == 1 ? wxColour(210, 30, 30) : wxColour(30, 170, 30)));
        dc.DrawCircle(8, 8, 5);
    }
    else if (index >= 3 && index <= 7)
    {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(wxColour(210, 30, 30), 1));
        dc.SetBrush(wxBrush(wxColour(210, 30, 30)));
        dc.DrawCircle(8, 8, 2);
        // The dot was drawn filled; the rings need an empty brush, or each larger one would paint
        // over what is inside it.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // Picture 3 has only the dot, picture 5 adds rings of radius 4 and 6, and picture 7
        // reaches radius 10, which the 16 pixel edge cuts off to arcs.
        for (int ring = 1; ring <= index - 3; ++ring)
            dc.DrawCircle(8, 8, 2 + ring * 2);
    }
    else if (index == 8)
    {
        dc.SetPen(wxPen(wxColour(30, 140, 30), 2));
        dc.DrawLine(3, 8, 7, 12);
        dc.DrawLine(7, 12, 13, 4);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Chooses the row picture for an event without a running job from its last result: 2 is the green
// dot, 1 the red one, and a result not listed here leaves the picture empty.
int idle_image_of(int result)
{
    switch (result)
    {
    case 0:
    case 13:
        return 2;
    case 1:
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
        return 1;
    default:
        return 0;
    }
}

// A time of 0 means the event has not got that far yet, so it is shown as a word and not as a
// date.
std::string time_text(std::int64_t time)
{
    return time == 0 ? text_of(190, "Never") : date_time_text(time);
}

// The replacement set for testing gets the question only, not the caption, and its true counts as
// Yes.
bool ask(wxWindow* parent, const std::string& question, const std::string& caption)
{
    if (g_question)
        return g_question(question);
    return wxMessageBox(wx(question), wx(caption), wxYES_NO | wxICON_QUESTION, parent) == wxYES;
}

// The About box: the product title, the build and the build date.
void show_about(wxWindow* parent)
{
    // The menu text starts with the "&" that marks its shortcut letter; a title bar would show it,
    // so the first character is dropped.
    wxDialog dialog(parent, wxID_ANY, wx(text_of(101, "&About Vorda Sentinex").substr(1)));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticBitmap(&dialog, wxID_ANY, sentix_picture(-1, false, 32)), 0,
               wxALL | wxALIGN_CENTER, 8);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, wx(product_title())), 0, wxALL, 4);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, "Build: 1.0"), 0, wxALL, 4);
    sizer->Add(
        new wxStaticText(&dialog, wxID_ANY, wxString("Build date: ") + __DATE__ + " " + __TIME__),
        0, wxALL, 4);
    sizer->Add(new wxButton(&dialog, wxID_OK, "&Close"), 0, wxALL | wxALIGN_RIGHT, 8);
    dialog.SetSizerAndFit(sizer);
    dialog.ShowModal();
}
} // namespace

// ---- The notification-area icon -------------------------------------------------------------

class CSentixTrayIcon : public wxTaskBarIcon
{
public:
    explicit CSentixTrayIcon(CSentixMainDlg& window) : m_window(window)
    {
        Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { m_window.show_window(); });
        // The popup menu's commands arrive at the icon, not at the window. Passing them on lets
        // on_command handle them just like the window's own menu.
        Bind(wxEVT_MENU,
             [this](wxCommandEvent& event) { m_window.GetEventHandler()->ProcessEvent(event); });
    }

protected:
    // wxTaskBarIcon deletes the menu it gets here after use, so each call builds a new one. That
    // also keeps the first item's text in step with whether the window is shown.
    wxMenu* CreatePopupMenu() override
    {
        auto* menu = new wxMenu;
        // The first item is the one a double click on the icon does.
        menu->Append(
            sentix_command::kShowHide,
            wx(m_window.IsShown() ? text_of(181, "&Close Window") : text_of(180, "&Open Window")));
        menu->Append(sentix_command::kExitQuestion,
                     wx(text_of(1251, "&Stop Using Vorda Sentinex")));
        return menu;
    }

private:
    CSentixMainDlg& m_window;
};

// ---- Flags and the main program -------------------------------------------------------------

CSentixFlags parse_sentix_flags(const std::string& raw_arguments)
{
    // Only the start of the argument text is compared, so at most one flag is set: "/hide
    // /runlogevent" sets hide alone.
    CSentixFlags flags;
    flags.hide = starts_with_no_case(raw_arguments, "/hide");
    flags.setup_log_event = starts_with_no_case(raw_arguments, "/setuplogevent");
    flags.run_log_event = starts_with_no_case(raw_arguments, "/runlogevent");
    return flags;
}

// Starts the main program on the event's site map. A failed start is not shown to the user but
// written to the event log under the event's id, and false is returned.
bool open_site_map(const CMonitorEvent& event)
{
    CProcessOptions options;
    // With an empty input and a session of its own, the started program neither reads from the
    // monitor's terminal nor belongs to its session.
    options.stdin_path = "/dev/null";
    options.new_session = true;
    CProcess process;
    if (process.start({program_path(text_of(102, "plexarium")), "/open", site_map_path(event)},
                      options))
    {
        // The main program is to go on by itself after this function's CProcess object is gone.
        process.detach();
        return true;
    }
    // errno is saved first, since the calls that build the message may overwrite it.
    const int error = errno;
    char code[32];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(error));
    std::string line = text_of(142, "%s,Unable to spawn process. Error code is %lx, ");
    // The error code is put in by hand, as hexadecimal text, before format_text fills the
    // remaining %s with the time. Error 13 thus reads "d". The loaded text has to contain "%lx"
    // for this to work.
    line = format_text(line.replace(line.find("%lx"), 3, code), {date_time_text(monitor_now())});
    append_event_log(static_cast<std::uint32_t>(event.id), line);
    return false;
}

// ---- The window -----------------------------------------------------------------------------

void CSentixMainDlg::set_question_for_testing(std::function<bool(const std::string&)> answer)
{
    g_question = std::move(answer);
}

CSentixMainDlg::CSentixMainDlg(const CSentixFlags& flags, const std::string& class_name)
    : wxFrame(nullptr, wxID_ANY, wx(product_title()), wxDefaultPosition, wxSize(900, 420)),
      m_flags(flags), m_loop(event_list(), job_queue()), m_class_name(class_name)
{
    // The second start's requests come to a window of their own, found by its class name.
    CWxMessageAdapter::install_on_this_thread();
    m_instance_window = std::make_unique<CWxMessageAdapter>(
        [this](UINT msg, WPARAM, LPARAM) { return on_instance_message(msg); }, class_name);
    // With an empty class name the window is not published, so another start cannot find it by
    // name; the destructor and exit_now make the same test.
    if (!class_name.empty())
        expose_window(m_instance_window->get_hwnd(), class_name);
    m_agent_window = std::make_unique<CWxMessageAdapter>(
        [this](UINT msg, WPARAM wparam, LPARAM lparam)
        {
            // Only this range of message numbers belongs to the agents; the loop gets them with
            // both parameters, and other messages are just answered with 0.
            if (msg >= 0x425 && msg <= 0x42B)
                m_loop.on_agent_message(msg, wparam, lparam);
            return LRESULT{0};
        });
    // The queue must know where agents are to report before the first tick can start a job, so
    // this comes well ahead of the timer.
    job_queue().set_window_address(process_window_address(m_agent_window->get_hwnd()));

    // A stored position of ten numbers places the window; anything else is ignored.
    std::istringstream placement(app_profile().get_string("Settings", "MonitorWindowPos"));
    std::vector<long> numbers;
    for (std::string part; std::getline(placement, part, ',');)
        numbers.push_back(std::atol(part.c_str()));
    // The last four numbers are left, top, right and bottom. "0,1,-1,-1,-1,-1,100,50,1000,470"
    // gives a window of 900 by 420 at (100, 50). A right or bottom edge not beyond its opposite is
    // refused, which also catches text that atol reads as 0.
    if (numbers.size() == 10 && numbers[8] > numbers[6] && numbers[9] > numbers[7])
        SetSize(static_cast<int>(numbers[6]), static_cast<int>(numbers[7]),
                static_cast<int>(numbers[8] - numbers[6]),
                static_cast<int>(numbers[9] - numbers[7]));

    build_menus();
    if (CreateStatusBar(1) == nullptr)
        wxMessageBox(wx(text_of(615, "Cannot create status bar!")), wx(product_title()));
    build_list();
    SetIcon(icon_of(0));

    // The tick refreshes the rows after the loop's work; a Start Now shows at once.
    m_loop.on_event_started = [this](int) { m_status_stale = true; };
    // fill_rows needs the list that build_list made and loads the events, so it has to run before
    // rearm, which works on the loaded events.
    fill_rows();
    m_loop.rearm();

    Bind(wxEVT_CLOSE_WINDOW, &CSentixMainDlg::on_close, this);
    Bind(wxEVT_MENU, &CSentixMainDlg::on_command, this);
    Bind(wxEVT_UPDATE_UI, &CSentixMainDlg::on_update, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { on_tick(); });
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             // Escape hides the window as its close box does, rather than ending the program;
             // Enter minimises it.
             if (event.GetKeyCode() == WXK_ESCAPE)
                 Close();
             else if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
                 Iconize(true);
             else
                 event.Skip();
         });
    m_timer.SetOwner(this);
    m_timer.Start(200);

    if (wxTaskBarIcon::IsAvailable())
    {
        m_tray = std::make_unique<CSentixTrayIcon>(*this);
        // An icon that could not be set counts as no icon at all. The empty m_tray then makes
        // on_close minimise the window instead of hiding it.
        if (!m_tray->SetIcon(icon_of(0), wx(product_title())))
            m_tray.reset();
    }
    // Picture 0 is what the window and the tray show at this point, so update_icon leaves both
    // alone until the state changes.
    m_tray_picture = 0;
    if (!m_tray)
        std::fprintf(stderr,
                     "sentix: no notification area; the window \"%s\" stays open on the "
                     "desktop (closing it minimises it)\n",
                     product_title().c_str());
    else
        std::fprintf(stderr, "sentix: the icon is in the notification area\n");
    // The hide flag is followed only with a tray icon; without one a hidden window could not be
    // brought back from the desktop.
    if (!m_flags.hide || !m_tray)
        Show();
}

CSentixMainDlg::~CSentixMainDlg()
{
    // Ticks end first so that none runs while the parts it uses are taken down. The queue is shut
    // down in the body because the agent window, a member, still exists then.
    m_timer.Stop();
    if (m_tray)
        m_tray->RemoveIcon();
    m_tray.reset();
    // A job never outlives the window that takes its messages.
    job_queue().shutdown();
    // exit_now may have withdrawn the name already; this call covers the other ways in which the
    // window can end.
    if (!m_class_name.empty())
        unexpose_window(m_class_name);
}

HWND CSentixMainDlg::instance_window() const
{
    return m_instance_window->get_hwnd();
}

bool CSentixMainDlg::has_tray_icon() const
{
    return m_tray && m_tray->IsIconInstalled();
}

void CSentixMainDlg::build_menus()
{
    using namespace sentix_command;
    // Several texts set here are only the starting state: on_update switches Enable and Disable,
    // Start Now and Stop Now, and Open and Close Window as things change.
    auto* event = new wxMenu;
    event->Append(kAdd, "&Add...\tAlt+A");
    event->Append(kEdit, "&Edit...");
    event->Append(kDelete, "&Delete\tDel");
    event->Append(kReport, "&Report...");
    event->Append(kOpenSiteMap, "Open Site &Map");
    event->AppendSeparator();
    event->Append(kEnable, "Enable");
    event->AppendSeparator();
    event->Append(kStartNow, "Start &Now");
    event->AppendSeparator();
    event->Append(kExitQuestion, wx(text_of(1251, "&Stop Using Vorda Sentinex")));
    event->Append(kShowHide, wx(text_of(181, "&Close Window")));
    auto* tools = new wxMenu;
    tools->Append(kEventHistory, wx(text_of(1260, "Event History")));
    tools->Append(kDialUp, "&Dial-Up Connection...");
    tools->Append(kLaunchMain, wx("&" + text_of(1252, "Vorda Plexarium")));
    tools->AppendSeparator();
    tools->Append(kPreferences, "&Preferences...");
    auto* help = new wxMenu;
    help->Append(kHelpTopics, "&Help Topics");
    help->Append(kAbout, "&About...");
    auto* bar = new wxMenuBar;
    bar->Append(event, "&Event");
    bar->Append(tools, "&Tools");
    bar->Append(help, "&Help");
    SetMenuBar(bar);

    // The buttons show text only, which is why they are added with an empty bitmap. Stop exists as
    // a separate command here, while the menus use Start Now for both.
    wxToolBar* toolbar = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT | wxTB_NOICONS);
    const std::pair<int, const char*> buttons[] = {{kAdd, "Add"},       {kEdit, "Edit"},
                                                   {kDelete, "Delete"}, {kReport, "Report"},
                                                   {kStopNow, "Stop"},  {kHelpTopics, "Help"}};
    for (const auto& [id, label] : buttons)
        toolbar->AddTool(id, label, wxNullBitmap);
    toolbar->Realize();
}

void CSentixMainDlg::build_list()
{
    m_list =
        new wxListCtrl(this, 1000, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    // Stored in the order URL, Action, Scheduled at, Last Started, Last Finished, Name.
    int widths[6] = {160, 120, 200, 150, 150, 150};
    std::istringstream stored(app_profile().get_string("MonitorSettings", "MonitorColumnWidth",
                                                       "160,120,200,150,150,150"));
    int i = 0;
    // A part missing from the stored text keeps its default: "200,90" changes only the URL and
    // Action widths. The count is tested before getline, so a seventh part is ignored.
    for (std::string part; i < 6 && std::getline(stored, part, ','); ++i)
        widths[i] = std::atoi(part.c_str());
    if (widths[5] <= 0)
        widths[5] = 150;
    // Name is the first column on screen but the last in the stored order, hence widths[5] for
    // column 0 and widths[c] for column c + 1 below.
    m_list->InsertColumn(0, wx(text_of(629, "Name")), wxLIST_FORMAT_LEFT, widths[5]);
    const int titles[5] = {105, 106, 121, 109, 119};
    const char* fallbacks[5] = {"URL", "Action", "Scheduled at", "Last Started", "Last Finished"};
    // A width of zero or less becomes 5 pixels, so that the column stays visible enough to be
    // dragged wider.
    for (int c = 0; c < 5; ++c)
        m_list->InsertColumn(c + 1, wx(text_of(titles[c], fallbacks[c])), wxLIST_FORMAT_LEFT,
                             widths[c] > 0 ? widths[c] : 5);
    // SetImageList does not take over the images, unlike AssignImageList, so the window holds them
    // in a member for as long as the list uses them.
    m_images = std::make_unique<wxImageList>(16, 16, true, 9);
    for (int image = 0; image < 9; ++image)
        m_images->Add(row_image(image), *wxWHITE);
    m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED,
                 [this](wxListEvent& event) { select_row(static_cast<int>(event.GetIndex())); });
    // When the selection moves, this clears it and the selected handler then sets the new row;
    // when it just goes, the row stays at -1 and the selection commands have no event to act on.
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { select_row(-1); });
    // The row is selected first because has_results and on_report both work on the selected event,
    // not on a row passed to them.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                 [this](wxListEvent& event)
                 {
                     select_row(static_cast<int>(event.GetIndex()));
                     if (has_results())
                         on_report();
                 });
    m_list->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK,
                 [this](wxListEvent& event)
                 {
                     using namespace sentix_command;
                     wxMenu menu;
                     menu.Append(kAdd, "&Add...");
                     menu.Append(kEdit, "&Edit...");
                     menu.Append(kDelete, "&Delete");
                     menu.Append(kReport, "&Report...");
                     menu.Append(kOpenSiteMap, "Open Site &Map");
                     menu.AppendSeparator();
                     menu.Append(kEnable, "Enable");
                     menu.AppendSeparator();
                     menu.Append(kStartNow, "Start &Now");
                     // The chosen command is a command event, so it travels up from the list to
                     // the window and ends in on_command. The local menu may go afterwards, as
                     // PopupMenu returns only when it is closed.
                     m_list->PopupMenu(&menu, event.GetPoint());
                 });
}

// Loads the events and builds one row for each, in list order. The two time columns and the
// picture are left out: row_current at 0 makes refresh_rows write the times when the window is
// next drawn.
void CSentixMainDlg::fill_rows()
{
    load_events();
    m_list->DeleteAllItems();
    long row = 0;
    for (CMonitorEvent& e : event_list())
    {
        m_list->InsertItem(row, wx(e.name), 0);
        m_list->SetItem(row, 1, wx(e.address_text()));
        m_list->SetItem(row, 2, wx(e.action_name()));
        m_list->SetItem(row, 3, wx(e.schedule_text()));
        {
            std::lock_guard<std::mutex> hold(e.lock);
            e.row_current = 0;
        }
        ++row;
    }
}

// Walks the list to the event at the selected position and returns null when nothing is selected
// or the position lies past the end. Callers look it up anew for each command, and the result must
// not be kept across a removal.
CMonitorEvent* CSentixMainDlg::selected_event()
{
    if (m_selected < 0)
        return nullptr;
    int i = 0;
    for (CMonitorEvent& e : event_list())
        if (i++ == m_selected)
            return &e;
    return nullptr;
}

// Selecting the same row again does nothing, so callers may call this as well as change the list's
// selection, which reports here itself. A new row marks the status stale, which makes a running
// job's text appear even if the job has not changed since.
void CSentixMainDlg::select_row(int row)
{
    if (row == m_selected)
        return;
    m_selected = row;
    if (row == -1 && GetStatusBar() != nullptr)
        SetStatusText(wxString());
    else
        m_status_stale = true;
}

void CSentixMainDlg::on_tick()
{
    // The order matters. The loop may finish a job, which frees a waiting edit for the next step;
    // and the icon is updated before refresh_rows clears the unseen failures it looks at.
    m_loop.tick();
    apply_pending_edits();
    // The buttons have no menu that opens and asks for their state, so on_update is run for them
    // on each tick; that is how Stop becomes available once a job runs.
    if (wxToolBar* toolbar = GetToolBar())
        toolbar->UpdateWindowUI(wxUPDATE_UI_FROMIDLE);
    update_icon();
    if (IsShown())
        refresh_rows();
    // The start flags are handled by a tick and not by the constructor, so the window is complete
    // and the event loop is running. Each flag is cleared before its action, and so acts once.
    if (m_first_tick || m_flags.setup_log_event || m_flags.run_log_event)
    {
        m_first_tick = false;
        if (m_flags.setup_log_event)
        {
            m_flags.setup_log_event = false;
            show_window();
            // The wizard is modal and would hold up this timer handler until closed; CallAfter
            // lets the tick return first.
            CallAfter([this] { setup_log_event(); });
        }
        else if (m_flags.run_log_event)
        {
            m_flags.run_log_event = false;
            m_loop.run_log_event();
        }
    }
}

// Works out the picture number for icon_of from two questions: has some event failed unseen, and
// is a job of the kind kJobRun under way. Each event is locked just for the read of its flag.
void CSentixMainDlg::update_icon()
{
    bool attention = false;
    for (CMonitorEvent& e : event_list())
    {
        std::lock_guard<std::mutex> hold(e.lock);
        attention = attention || e.unseen_failure != 0;
    }
    bool running = false;
    for (const auto& job : job_queue().jobs())
        running = running || job->flavour == kJobRun;
    int picture = 0;
    if (running)
    {
        // The animation counter runs from 0 to 9, so the picture is 1 to 10 and changes on each
        // tick. With a failure outstanding as well, counter 3 gives picture 4 and then 104.
        picture = m_animation + 1;
        m_animation = (m_animation + 1) % 10;
    }
    if (attention)
        picture += 100;
    // An unchanged picture ends here, so an idle monitor does not draw a new icon five times a
    // second.
    if (picture == m_tray_picture)
        return;
    m_tray_picture = picture;
    const wxIcon icon = icon_of(picture);
    if (m_tray)
        m_tray->SetIcon(icon, wx(product_title()));
    // A hidden window is not given the icon; show_window therefore sets m_tray_picture to -1 to
    // force an update.
    if (IsShown())
        SetIcon(icon);
}

void CSentixMainDlg::refresh_rows()
{
    if (!IsShown() || m_list == nullptr)
        return;
    // Rows and events are matched by position alone. While their numbers differ, as during an add
    // or a delete, writing would put texts in the wrong rows, so this tick is skipped.
    if (static_cast<std::size_t>(m_list->GetItemCount()) != event_list().size())
        return;
    // A change here can affect what other events' schedules say, so the column is rewritten for
    // all rows and not just for those marked as out of date.
    if (m_loop.reset_orphaned_followers())
    {
        long row = 0;
        for (CMonitorEvent& e : event_list())
            m_list->SetItem(row++, 3, wx(e.schedule_text()));
    }
    long row = 0;
    for (CMonitorEvent& e : event_list())
    {
        bool stale = false;
        {
            std::lock_guard<std::mutex> hold(e.lock);
            e.unseen_failure = 0; // the user sees the window now
            // row_current at 0 means the row shows old data. It is set to 1 under the lock, before
            // the texts are written, so a change made after that marks the row again for the next
            // tick.
            if (e.row_current == 0)
            {
                e.row_current = 1;
                stale = true;
            }
        }
        if (stale)
        {
            m_list->SetItem(row, 3, wx(e.schedule_text()));
            m_list->SetItem(row, 4, wx(time_text(e.last_started)));
            m_list->SetItem(row, 5, wx(time_text(e.last_finished)));
        }
        // The picture shown in the row is itself the animation's state: it is read back here, and
        // the next one is worked out from it.
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        m_list->GetItem(item);
        int image = item.GetImage();
        CEventJob* job = job_queue().find_job(e.id);
        if (job != nullptr && job->flavour == kJobRun)
        {
            // The status line belongs to the selected row. It is written only when the job reports
            // a change or the selection is new, which avoids rewriting the same text on each tick.
            if (row == m_selected && (m_status_stale || job->changed))
            {
                job->changed = false;
                SetStatusText(wx(job->status_text()));
                m_status_stale = false;
            }
            // A running row goes from its idle picture to 3, then 4, 5, 6 and 7, and back to 3.
            // Starting from 2, ticks give 3, 4, 5, 6, 7, 3. The step to 4 sets the direction that
            // lets 4 to 6 grow; the wrap from 7 clears it.
            if (image < 3 || image == 3)
            {
                image = image < 3 ? 3 : 4;
                m_row_direction = true;
            }
            else if (image >= 4 && image <= 6)
                image = m_row_direction ? image + 1 : 3;
            else
            {
                image = 3;
                m_row_direction = false;
            }
        }
        else
        {
            // Without a running job the line shows the dial-up state while the event waits, and is
            // otherwise emptied. m_status_stale is left set, so a job that starts later shows its
            // text at once.
            if (row == m_selected)
                SetStatusText(job_queue().is_waiting(e.id) ? wx(dialup_status_text()) : wxString());
            std::lock_guard<std::mutex> hold(e.lock);
            image = idle_image_of(e.result);
        }
        // Setting a picture repaints the row, so it is done only for a real change.
        if (image != item.GetImage())
            m_list->SetItemImage(row, image);
        ++row;
    }
}

void CSentixMainDlg::show_window()
{
    // A minimised window is restored first, since Show alone does not undo that; Raise then brings
    // it in front of other windows.
    if (IsIconized())
        Iconize(false);
    Show();
    Raise();
    m_tray_picture = -1; // the window takes the current icon at the next tick
}

// Answers another start of the program. Its requests all bring up the window; two of them go on to
// run or set up the log event.
LRESULT CSentixMainDlg::on_instance_message(UINT msg)
{
    if (msg == kSentixShowWindow || msg == kSentixSetupLogEvent || msg == kSentixRunLogEvent)
        show_window();
    if (msg == kSentixRunLogEvent)
        m_loop.run_log_event();
    // The wizard is modal: it runs after the message has been answered.
    if (msg == kSentixSetupLogEvent)
        CallAfter([this] { setup_log_event(); });
    return 0;
}

void CSentixMainDlg::on_close(wxCloseEvent& event)
{
    // A close ends the window only after exit_now has set m_exit, or when the request cannot be
    // refused.
    if (!m_exit && event.CanVeto())
    {
        // Closing only hides the window; the program goes on in the notification area. Without
        // one the window is minimised instead, so it stays reachable.
        event.Veto();
        if (m_tray)
            Hide();
        else
            Iconize(true);
        return;
    }
    // The position and the column widths are read from the live window and list, so they must be
    // stored before Destroy.
    save_placement();
    Destroy();
}

void CSentixMainDlg::save_placement()
{
    const wxRect r = GetRect();
    // Writes the ten numbers the constructor reads. GetRight and GetBottom name the last pixel
    // inside, so 1 is added to get the edge beyond it: x 100 with width 900 has its right at 999
    // and stores 1000.
    const std::string placement = std::to_string(IsMaximized() ? 2 : 0) + ",1,-1,-1,-1,-1," +
                                  std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                  std::to_string(r.GetRight() + 1) + "," +
                                  std::to_string(r.GetBottom() + 1);
    app_profile().write_string("Settings", "MonitorWindowPos", placement);
    std::string widths;
    // Column 0, the name, goes last to match the order build_list reads.
    for (int column : {1, 2, 3, 4, 5, 0})
    {
        const int width = m_list->GetColumnWidth(column);
        // A negative width means the list could not tell it. The stored widths then stay as they
        // were, while the position above is already written.
        if (width < 0)
            return;
        widths += (widths.empty() ? "" : ",") + std::to_string(width == 0 ? 5 : width);
    }
    app_profile().write_string("MonitorSettings", "MonitorColumnWidth", widths);
}

void CSentixMainDlg::exit_now()
{
    // The name goes first, so that a new start of the program no longer finds a window that is
    // about to close.
    if (!m_class_name.empty())
        unexpose_window(m_class_name);
    if (m_tray)
        m_tray->RemoveIcon();
    m_exit = true;
    Close(true);
}

void CSentixMainDlg::on_exit_question()
{
    const int scheduled = event_list().count_scheduled();
    // With no scheduled events nothing would be missed, and the program ends without asking.
    if (scheduled > 0)
    {
        const std::string question = format_text(
            text_of(104, "You have %d scheduled event(s)\nVorda Sentinex will not be able to run "
                         "these events if you exit the program.\nAre you sure you want to exit "
                         "anyway?"),
            {std::to_string(scheduled)});
        if (!ask(this, question, text_of(619, "Exit ") + product_title() + "?"))
            return;
    }
    exit_now();
}

void CSentixMainDlg::on_command(wxCommandEvent& event)
{
    using namespace sentix_command;
    // Looked up once for all commands; it is null with nothing selected, and the cases below that
    // use it test for that.
    CMonitorEvent* e = selected_event();
    switch (event.GetId())
    {
    case kShowHide:
        if (IsShown())
            Hide();
        else
            show_window();
        break;
    case kExitQuestion:
        on_exit_question();
        break;
    case kStartNow:
        // While the event's job runs, the item reads "Stop Now" and stops it.
        if (e != nullptr && job_queue().find_job(e->id, true) != nullptr)
            job_queue().stop_jobs_of(e->id);
        else if (e != nullptr)
            m_loop.start_now(e->id);
        break;
    case kStopNow:
        if (e != nullptr)
            job_queue().stop_jobs_of(e->id);
        break;
    case kOpenSiteMap:
        if (e != nullptr)
            open_site_map(*e);
        break;
    case kLaunchMain:
    {
        const std::string program = program_path(text_of(102, "plexarium"));
        CProcessOptions options;
        options.stdin_path = "/dev/null";
        options.new_session = true;
        CProcess process;
        // Unlike open_site_map, a failed start is reported in a message box, as there is no event
        // whose log lines could carry it.
        if (process.start({program}, options))
            process.detach();
        else
        {
            std::string text = text_of(175, "Unable to run \"%1\"");
            if (const std::size_t at = text.find("%1"); at != std::string::npos)
                text.replace(at, 2, program);
            wxMessageBox(wx(text), wx(product_title()), wxOK | wxICON_STOP, this);
        }
        break;
    }
    case kAbout:
        show_about(this);
        break;
    case kAdd:
        on_add();
        break;
    case kEdit:
        on_edit();
        break;
    case kDelete:
        // The test made for the menu item is repeated here, because a toolbar button or shortcut
        // may send the command after the state has changed.
        if (can_delete())
            on_delete();
        break;
    case kReport:
        if (has_results())
            on_report();
        break;
    case kEnable:
        on_enable();
        break;
    case kEventHistory:
        on_event_history();
        break;
    case kPreferences:
        on_preferences();
        break;
    case kDialUp:
        on_dialup();
        break;
    case kHelpTopics:
        show_help_topic(this, 0);
        break;
    default:
        event.Skip();
    }
}

void CSentixMainDlg::on_update(wxUpdateUIEvent& event)
{
    using namespace sentix_command;
    CMonitorEvent* e = selected_event();
    const bool running = e != nullptr && job_queue().find_job(e->id, true) != nullptr;
    switch (event.GetId())
    {
    case kShowHide:
        event.SetText(wx(IsShown() ? text_of(181, "&Close Window") : text_of(180, "&Open Window")));
        event.Enable(true);
        break;
    case kExitQuestion:
    case kAbout:
    case kAdd:
    case kEventHistory:
    case kPreferences:
    case kHelpTopics:
        event.Enable(true);
        break;
    case kEdit:
        event.Enable(e != nullptr);
        break;
    case kDelete:
        event.Enable(can_delete());
        break;
    case kReport:
        event.Enable(has_results());
        break;
    case kEnable:
        // The sign of schedule_kind says whether the schedule is on: negative is switched off,
        // positive is on. Zero means there is none to switch, so the item is greyed.
        event.SetText(e != nullptr && e->schedule_kind < 0 ? "Ena&ble" : "Disa&ble");
        event.Enable(e != nullptr && e->schedule_kind != 0);
        break;
    case kDialUp:
        event.Enable(dialup_available());
        break;
    case kStartNow:
        // The item stops the running job and says so.
        event.SetText(running ? "Stop &Now" : "Start &Now");
        // An event waiting for the dial-up connection has neither a job to stop nor one that may
        // be started a second time.
        event.Enable(e != nullptr && !job_queue().is_waiting(e->id));
        break;
    case kStopNow:
        event.Enable(running);
        break;
    case kOpenSiteMap:
        // Needs an event of a kind that has a site map, the map's file on disk, and a main program
        // this user may execute; access returns 0 when the execute right is there.
        event.Enable(e != nullptr && (e->kind == kEventAnalyze || e->kind == kEventCompare) &&
                     std::filesystem::exists(site_map_path(*e)) &&
                     ::access(program_path(text_of(102, "plexarium")).c_str(), X_OK) == 0);
        break;
    case kLaunchMain:
        event.Enable(::access(program_path(text_of(102, "plexarium")).c_str(), X_OK) == 0);
        break;
    default:
        event.Skip();
    }
}

// ---- The event commands ---------------------------------------------------------------------

void CSentixMainDlg::write_row(long row, const CMonitorEvent& e)
{
    // Writes all six texts in the column order set up by build_list. The picture is left to
    // refresh_rows, which derives it from the job or the result.
    m_list->SetItem(row, 0, wx(e.name));
    m_list->SetItem(row, 1, wx(e.address_text()));
    m_list->SetItem(row, 2, wx(e.action_name()));
    m_list->SetItem(row, 3, wx(e.schedule_text()));
    m_list->SetItem(row, 4, wx(time_text(e.last_started)));
    m_list->SetItem(row, 5, wx(time_text(e.last_finished)));
}

// Returns the position of the first log event, or -1 for none. The position is also its row, which
// setup_log_event relies on.
int CSentixMainDlg::find_log_event()
{
    int position = 0;
    for (const CMonitorEvent& e : event_list())
    {
        if (e.kind == kEventLogFiles)
            return position;
        ++position;
    }
    return -1;
}

// Returns 0 when the wizard was not finished, 1 when it was, and 2 when the event also has site
// settings, which are then stored. Saving the event itself is the caller's task.
int CSentixMainDlg::run_event_wizard(CMonitorEvent& event, bool log_setup)
{
    CSiteInfo first;
    CSiteInfo second;
    CMonitorEvent::blob_to_site(event.sites[0], first);
    CMonitorEvent::blob_to_site(event.sites[1], second);
    // Only one log-analysis event may exist.
    const bool log_allowed = find_log_event() == -1 || event.kind == kEventLogFiles;
    // The wizard works on copies, so leaving it without finishing changes neither the event nor
    // the site data packed in it.
    CMonitorEvent edited(event);
    {
        CSentixSheet sheet(this, edited, first, second, log_setup, log_allowed);
        if (sheet.run() != kWizardFinish)
            return 0;
    }
    event = edited;
    // What was chosen for mail in this event becomes the default that is stored for later ones.
    CMailDefaults& mail = monitor_values().mail;
    mail.notify_mode = event.notify_mode;
    mail.recipient = event.recipient;
    mail.use_smtp = event.use_smtp;
    mail.smtp_server = event.smtp_server;
    mail.from_address = event.from_address;
    save_mail_defaults();
    // The site goes to the front of the recent sites, which the main program shares.
    if (event.kind >= kEventServerCheck && event.kind <= kEventCompare &&
        !event.sites[0].address.empty())
    {
        const std::string& address = event.sites[0].address;
        // A colon as the second character marks a path with a drive letter, such as "C:\site",
        // which is converted to a native path before it enters the history.
        add_to_history(address.size() > 2 && address[1] == ':' ? to_native_path(address) : address,
                       false);
    }
    // A log event's source goes to the front of the log sources; the choice to use the logs
    // where they lie names none.
    if (event.kind == kEventLogFiles && !event.log_source.server.empty() &&
        event.log_source.server != kNoLogCopy)
        add_to_history(event.log_source.server, false, kLogSourceHistory);
    if (event.kind != kEventAnalyze && event.kind != kEventCompare)
        return 1;
    const auto store_site = [](CEventSite& entry, CSiteInfo& site, int with_globals)
    {
        // The address from the event is filled in before site_to_blob packs the site, so the
        // packed data carries it too.
        if (site.SiteAddress.empty())
            site.SiteAddress = entry.address;
        CMonitorEvent::site_to_blob(entry, site);
        const std::string& address = site.SiteAddress;
        // Settings of a site whose address ends in ".vpx" are packed into the event but not saved
        // to the profile. The length test comes first, as an address under four characters would
        // make substr's start wrap around.
        if (address.size() < 4 || address.substr(address.size() - 4) != ".vpx")
        {
            CError error;
            site.save_to_profile(with_globals, error);
        }
    };
    // Only the first site is saved with the flag set to 1; the second site of a comparison passes
    // 0.
    store_site(event.sites[0], first, 1);
    if (event.kind == kEventCompare)
        store_site(event.sites[1], second, 0);
    return 2;
}

void CSentixMainDlg::add_event(const CMonitorEvent& event)
{
    // The old selection is removed first, so that the new row ends up as the one selected.
    if (m_selected >= 0)
        m_list->SetItemState(m_selected, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    const long row = m_list->GetItemCount();
    m_list->InsertItem(row, wx(event.name), 0);
    m_list->SetItem(row, 1, wx(event.address_text()));
    m_list->SetItem(row, 2, wx(event.action_name()));
    m_list->SetItem(row, 3, wx(event.schedule_text()));
    CMonitorEvent& added = event_list().append(event);
    {
        std::lock_guard<std::mutex> hold(added.lock);
        // Only the name and the first three texts were written above; this makes the next refresh
        // add the two times.
        added.row_current = 0;
    }
    m_loop.rearm();
    m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    select_row(static_cast<int>(row));
}

void CSentixMainDlg::on_add()
{
    CMonitorEvent event;
    if (run_event_wizard(event, false) == 0)
        return;
    add_event(event);
    save_events();
}

void CSentixMainDlg::on_edit()
{
    CMonitorEvent* e = selected_event();
    if (e == nullptr)
        return;
    const auto pending = m_pending_edits.find(e->id);
    // An edit still waiting for a job is the newest version of the event, so the wizard starts
    // from it; starting from the event would lose that earlier edit.
    CMonitorEvent copy(pending != m_pending_edits.end() ? pending->second : *e);
    if (run_event_wizard(copy, false) == 0)
        return;
    // The job is looked for after the wizard has closed, because one may have started or ended
    // while it was open.
    if (job_queue().has_job(e->id))
    {
        // The running job keeps working on the event as it started; the change waits for it.
        m_pending_edits.insert_or_assign(e->id, copy);
        sentix_message(this,
                       "The event \"" + e->name +
                           "\" is running now. Your changes take effect when this run has "
                           "ended.",
                       wxOK | wxICON_INFORMATION);
        return;
    }
    // An older waiting edit is dropped; otherwise the next tick would apply it over the change
    // made now.
    m_pending_edits.erase(e->id);
    apply_event_edit(*e, copy);
    write_row(m_selected, *e);
    // Events that run after this one show its new name.
    long row = 0;
    for (const CMonitorEvent& other : event_list())
        m_list->SetItem(row++, 3, wx(other.schedule_text()));
    m_loop.invalidate(e->id);
    m_loop.rearm();
    save_events();
}

void CSentixMainDlg::apply_pending_edits()
{
    for (auto it = m_pending_edits.begin(); it != m_pending_edits.end();)
    {
        // Each edit is held until its own event has no job left. The iterator is moved by hand
        // because erase below returns the next one.
        if (job_queue().has_job(it->first))
        {
            ++it;
            continue;
        }
        long row = 0;
        for (CMonitorEvent& e : event_list())
        {
            // The edit is matched by id, since rows may have moved while it waited. If no event
            // has that id any more, the edit is simply dropped.
            if (e.id == it->first)
            {
                apply_event_edit(e, it->second);
                write_row(row, e);
                m_loop.invalidate(e.id);
            }
            ++row;
        }
        it = m_pending_edits.erase(it);
        row = 0;
        for (const CMonitorEvent& other : event_list())
            m_list->SetItem(row++, 3, wx(other.schedule_text()));
        m_loop.rearm();
        save_events();
    }
}

// A waiting event cannot be deleted, but one with a running job can, as on_delete stops the job
// first.
bool CSentixMainDlg::can_delete()
{
    CMonitorEvent* e = selected_event();
    return e != nullptr && !job_queue().is_waiting(e->id);
}

void CSentixMainDlg::on_delete()
{
    CMonitorEvent* e = selected_event();
    if (e == nullptr ||
        !ask(this, text_of(113, "Are you sure you want to delete this event?"), product_title()))
        return;
    // The id and the row are copied because the event is gone after remove, and deleting the list
    // item may itself change m_selected.
    const int id = e->id;
    // A job never outlives its event.
    job_queue().stop_jobs_of(id);
    // Result files go only after the jobs are stopped, so that a job does not write them again.
    e->delete_result_files();
    m_pending_edits.erase(id);
    const int row = m_selected;
    event_list().remove(id);
    m_list->DeleteItem(row);
    // The row that moves up takes the selection. When the last of three rows goes, position 2
    // becomes 1; when the only row goes, it becomes -1, which means none.
    if (m_selected >= m_list->GetItemCount())
        m_selected = m_list->GetItemCount() - 1;
    m_status_stale = true;
    save_events();
}

bool CSentixMainDlg::has_results()
{
    CMonitorEvent* e = selected_event();
    if (e == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(e->lock);
    // Some outcomes leave both counters at 0, for instance a stopped or timed-out run, yet still
    // have something to show, so they are tested by result.
    return e->successes != 0 || e->failures != 0 || e->result == event_result::kStopped ||
           e->result == event_result::kTimedOut || e->result == event_result::kSiteMapNotFound ||
           e->result == event_result::kReportFolderMissing ||
           e->result == event_result::kAnalysisRunning;
}

void CSentixMainDlg::on_report()
{
    CMonitorEvent* e = selected_event();
    if (e == nullptr)
        return;
    CDlgEventDetails dialog(this, *e);
    dialog.ShowModal();
    std::lock_guard<std::mutex> hold(e->lock);
    // The dialog can clear the event's report, so the row is marked to be written again from the
    // event.
    e->row_current = 0;
}

void CSentixMainDlg::on_enable()
{
    CMonitorEvent* e = selected_event();
    if (e == nullptr || e->schedule_kind == 0)
        return;
    // Only the sign changes, so the kind of schedule survives being switched off: 3 becomes -3 and
    // later 3 again.
    e->schedule_kind = -e->schedule_kind;
    if (e->schedule_kind < 0)
        e->next_run = 0;
    m_loop.invalidate(e->id);
    m_loop.rearm();
    m_list->SetItem(m_selected, 3, wx(e->schedule_text()));
}

void CSentixMainDlg::on_event_history()
{
    CDlgEventHistory dialog(this);
    // The log is deleted here, after the dialog has closed, and only for its special result; other
    // ways of closing leave the log alone.
    if (dialog.ShowModal() == kHistoryClear)
        delete_event_log();
}

void CSentixMainDlg::on_preferences()
{
    CDlgMonitorPrefs dialog(this);
    dialog.ShowModal();
}

void CSentixMainDlg::on_dialup()
{
    CDlgDialup dialog(this);
    dialog.ShowModal();
}

// Creates the log event or, since only one may exist, offers to edit the one there is. It is
// reached from a start flag or another start's message.
void CSentixMainDlg::setup_log_event()
{
    const int position = find_log_event();
    if (position == -1)
    {
        CMonitorEvent event;
        if (run_event_wizard(event, true) == 0)
            return;
        add_event(event);
        save_events();
        return;
    }
    if (sentix_message(this,
                       text_of(659, "An 'Analyze Logs' event already exists.  Do you want to edit "
                                    "this event?"),
                       wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) == wxNO)
        return;
    m_list->SetItemState(position, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    // on_edit works on the selected event, so the row must be selected before the call; this line
    // makes sure of it without relying on the list's own report.
    select_row(position);
    on_edit();
}
