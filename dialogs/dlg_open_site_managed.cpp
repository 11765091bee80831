// dlg_open_site_managed.cpp: the managed mode of the Open Site dialog. A managed site's reading
// settings live in a settings file that all users of the site share; each step of its
// configuration (the file-access step, then the HTTP step) reads the file when the dialog opens
// and writes its own block back after OK, keeping the other block.
//
// The file comes from outside: a damaged or hostile file is refused with its message before the
// dialog shows, and nothing of it reaches the dialog or the settings. What the dialog writes is
// checked by the same rules before it replaces the file, so it never writes a file it would
// refuse to read.
#include "dialogs/dlg_open_site.h"

#include "dialogs/shared_dialogs.h"
#include "document/plexarium_doc.h"
#include "engine/read/managed_site_config.h"
#include "engine/storage/site_folders.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{
ManagedSiteStep step_of(int step)
{
    return step == 1 ? ManagedSiteStep::FileAccess : ManagedSiteStep::Http;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}
} // namespace

void CDlgOpenSite::set_managed(const std::string& settings_path, const std::string& second,
                               int step)
{
    m_managed = 1;
    m_settings_path = settings_path;
    m_second = second;
    m_step = step;
}

bool CDlgOpenSite::cancel_enabled() const
{
    return m_cancel->IsEnabled();
}

void CDlgOpenSite::layout_managed()
{
    SetTitle(wxString::FromUTF8(load_string(m_step == 1 ? 782 : 783)));
    // The step decides the type: the other kind of site, and a site map, cannot be chosen.
    m_types[kSiteInternet]->Enable(m_step != 1);
    m_types[kSiteLocal]->Enable(m_step == 1);
    m_types[kSiteMap]->Enable(false);
    // The advanced part is shown first: showing it shows every control inside it.
    show_advanced(true);
    // A managed site is always read whole, its reports and realms are the server's, and it
    // has no FTP settings of its own.
    m_advanced->Hide();
    for (wxButton* button : m_sub_buttons)
    {
        const int id = button->GetId();
        button->Show(id != 1105 && id != 1150 && id != 1106);
    }
    m_form.read_entire_site = 1;
    m_form.stop_after = "5";
    m_entire->SetValue(true);
    m_entire->Hide();
    m_level->ChangeValue("5");
    m_level->Hide();
    if (wxWindow* label = FindWindow(1229))
        label->Hide();
    Layout();
}

bool CDlgOpenSite::ask_friendly_name(std::string& name)
{
    CDlgInput prompt(this);
    prompt.caption = load_string(906);
    prompt.prompt = load_string(960);
    prompt.empty_value_message = load_string(907);
    prompt.cancel_disabled = true;
    prompt.value = name;
    if (prompt.DoModal() != wxID_OK)
        return false;
    name = prompt.value;
    return true;
}

bool CDlgOpenSite::read_managed_settings()
{
    m_cancel->Enable();
    std::error_code error;
    if (!std::filesystem::exists(m_settings_path, error))
    {
        // The first configuration: it must be completed, so it cannot be cancelled.
        m_cancel->Disable();
        return true;
    }
    CManagedSiteConfig config;
    std::string message;
    if (!read_managed_site_config(m_settings_path, config, message))
    {
        show_message(0, message);
        return false;
    }
    m_friendly_name = config.friendly_name;
    if (m_friendly_name.empty() && m_form.type == kSiteLocal)
    {
        std::string name;
        if (!ask_friendly_name(name))
            return false;
        m_friendly_name = name;
    }
    const CManagedSiteBlock& block = config.block(step_of(m_step));
    if (!block.configured())
    {
        m_cancel->Disable();
        return true;
    }
    m_form.address = block.address;
    m_form.site_root = block.site_root;
    m_form.internet_site_root = block.internet_site_root;
    m_form.default_page = block.default_page;
    m_form.case_sensitive = block.case_sensitive;
    m_form.exclude_paths = block.exclude_paths;
    m_form.aliases = block.aliases;
    m_form.servers = block.servers;
    m_filling = true;
    m_address->SetValue(wxString::FromUTF8(
        m_form.type == kSiteInternet ? m_form.address : display_address(m_form.address)));
    m_filling = false;
    form_to_controls();
    return true;
}

int CDlgOpenSite::write_managed_settings()
{
    std::string existing;
    std::error_code error;
    if (std::filesystem::exists(m_settings_path, error) &&
        !read_whole_file(m_settings_path, kManagedConfigMaxBytes, existing))
    {
        show_message(0, "The settings file " + m_settings_path +
                            " cannot be read: " + std::strerror(errno));
        return 0;
    }
    CManagedSiteBlock block;
    block.address = m_form.address;
    block.site_root = m_form.site_root;
    block.internet_site_root = m_form.internet_site_root;
    block.default_page = m_form.default_page;
    block.case_sensitive = m_form.case_sensitive;
    block.exclude_paths = m_form.exclude_paths;
    block.aliases = m_form.aliases;
    block.servers = m_form.servers;
    const std::string text = compose_managed_site_config(existing, m_friendly_name, block);
    CManagedSiteConfig written;
    std::string message;
    if (!parse_managed_site_config(text, written, message))
    {
        show_message(0, message);
        return 0;
    }
    const std::string folder = folder_of(m_settings_path);
    if ((!folder.empty() && !ensure_folder_path(folder)) ||
        !write_file_atomically(m_settings_path, text, 0644))
    {
        show_message(0, "The settings file " + m_settings_path +
                            " cannot be written: " + std::strerror(errno));
        return 0;
    }
    // The site the step stored is the managed site of the file from now on.
    if (!mark_managed_site(block, step_of(m_step), m_friendly_name))
    {
        show_message(0, "The settings of " + block.address + " could not be stored.");
        return 0;
    }
    return 1;
}
