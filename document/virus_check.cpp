// virus_check.cpp: the outside virus scanner over a local site's files while the site is read:
// its start when the read begins, the main window's watch of it, and its findings taken into
// the site (maintenance/virus_scan.h does the work).
#include "document/plexarium_doc.h"

#include "core/link_values.h"
#include "core/url.h"
#include "engine/read/site_manager.h"
#include "maintenance/virus_scan.h"
#include "platform/folders.h"

void CPlexariumDoc::start_virus_scan()
{
    kill_virus_scanner();
    m_virus_scan.reset();
    set_virus_scan_done(false);
    CSiteManager* manager = site_manager();
    if (manager == nullptr || !is_local_site() || m_site.CheckViruses == 0)
        return;
    std::string folder = to_native_path(manager->base_url());
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string work = temp_folder();
    if (folder.empty() || work.empty())
        return;
    while (work.size() > 1 && work.back() == '/')
        work.pop_back();
    // Listing a large folder takes long: the start runs beside the read, and the window asks
    // it how it is doing. No scanner, or one that cannot start: the site simply has no virus
    // information.
    m_virus_scan = std::make_unique<CBackgroundVirusScan>(folder, work);
}

bool CPlexariumDoc::is_virus_scanner_running() const
{
    return m_virus_scan != nullptr && m_virus_scan->is_running();
}

int CPlexariumDoc::read_virus_log()
{
    CSiteManager* manager = site_manager();
    if (m_virus_scan == nullptr || manager == nullptr || m_virus_scan->is_running())
        return 0;
    const int infected = m_virus_scan->read_results(*manager);
    m_virus_scan.reset();
    return infected;
}

void CPlexariumDoc::kill_virus_scanner()
{
    if (m_virus_scan == nullptr)
        return;
    m_virus_scan->terminate();
    m_virus_scan.reset();
}
