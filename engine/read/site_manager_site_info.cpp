// site_manager_site_info.cpp: preparing a read from the open site's settings.
#include "engine/graph/active_page_store.h"
#include "engine/graph/link_graph.h"
#include "engine/read/managed_site_server.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"

#include "engine/storage/site_folders.h"
#include "platform/profile.h"

void CSiteManager::set_quorset_folder(const CSiteInfo& site, bool load)
{
    if (site.ManagedSite != 0)
        set_quorset_folder_to(site.ManagedSiteRoot, load, true);
    else
        set_quorset_folder_to(site.SiteAddress, load, false);
}

void CSiteManager::set_quorset_folder_to(std::string_view folder, bool load, bool managed)
{
    // The site's settings folder holds its Tessal and Quorset files. A folder that cannot be
    // chosen leaves the read without them, which is no reason to refuse it.
    std::string quorset;
    if (managed)
    {
        set_site_info_folder(std::string(folder) + "Config");
        reset_site_folder_name();
        quorset = managed_quorset_folder_of(folder);
    }
    else
    {
        if (init_site_info_folder())
        {
            CError folder_status;
            select_site_folder(folder, folder_status);
        }
        quorset = quorset_folder_of(folder);
    }
    m_graph->set_active_page_folder(quorset, load);
}

bool CSiteManager::Initialize(CSiteInfo& site, int mode, const CProxySettings& proxy,
                              CError& status)
{
    // A managed site's document server may hold the reading rules for it.
    use_server_side_settings(site);
    // The global Tessals are loaded by the read's own preparation below.
    set_quorset_folder(site, true);

    CSiteReadSettings settings;
    settings.address = site.SiteAddress;
    settings.default_page = site.DefaultPageFileName;
    settings.site_root = site.SiteRoot;
    settings.internet_site_root = site.InternetSiteRoot;
    settings.case_sensitive = site.CaseSensitive;
    settings.slashes_important = site.SlashesImportant;
    settings.stop_after = site.StopAfter;
    settings.exclude_paths = site.exclude_paths;
    settings.net_data_mappings = site.net_data_mappings;
    settings.servers = site.servers;
    settings.aliases = site.aliases;
    settings.domino_options = static_cast<unsigned>(site.TreatLotusObjectsSame);
    settings.user_agent = site.UserAgent;
    settings.proxy = {proxy.address, proxy.exceptions, proxy.username, proxy.password};
    settings.realms.reserve(site.realms.size());
    for (const CRealm& realm : site.realms)
        settings.realms.push_back({realm.realm, realm.username, realm.password});
    settings.robots = app_profile().get_int("Http", "Robots", 1);
    return Initialize(settings, mode, status);
}
