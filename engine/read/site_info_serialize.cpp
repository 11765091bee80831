// site_info_serialize.cpp: the site-settings record of the site-map file, with the realm and FTP
// records inside it and the object reference to the site manager that ends it.
#include "core/archive.h"
#include "core/url.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "engine/storage/scrambler.h"
#include "platform/profile.h"

#include <ctime>

namespace
{
constexpr std::string_view kSiteManagerClass = "CSiteManager";
// The smallest records, for checking a count against the bytes left.
constexpr std::size_t kMinRealmBytes = 2 + 4; // two empty texts and a password length
constexpr std::size_t kMinAliasBytes = 2;

// A password as an int length and that many bytes, scrambled with key.
void serialize_password(CArchive& ar, std::string& password, std::string_view key)
{
    if (ar.is_storing())
    {
        const std::string scrambled = scramble_password(key, password);
        ar.write_int_clamped(static_cast<std::int64_t>(scrambled.size()));
        ar.write_raw(scrambled);
        return;
    }
    const std::size_t length = ar.read_int_count(1);
    password = unscramble_password(key, ar.read_raw(length));
}

// A managed site's root from a file decides where its Quorset and Tessal files are read only when
// the user's settings hold that site as managed with the same root: a file from elsewhere cannot
// point the program at another folder.
bool is_configured_managed_site(const CSiteInfo& site)
{
    if (site.ManagedSite == 0 || site.ManagedSiteRoot.empty())
        return false;
    const std::string section = site_section(site.SiteAddress);
    const CProfile& profile = app_profile();
    return profile.get_int(section, "ManagedSite", 0) == 1 &&
           profile.get_string(section, "ManagedSiteRoot", "") == site.ManagedSiteRoot;
}

template <typename Record>
void serialize_records(CArchive& ar, std::vector<Record>& records, std::size_t min_bytes)
{
    if (ar.is_storing())
    {
        ar.write_count(records.size());
        for (Record& r : records)
            r.Serialize(ar);
        return;
    }
    const std::size_t count = ar.read_count(min_bytes);
    records.clear();
    records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        Record r;
        r.Serialize(ar);
        records.push_back(std::move(r));
    }
}

// The older versions hold a plain int before their realms and aliases.
template <typename Record>
void read_int_counted(CArchive& ar, std::vector<Record>& records, std::size_t min_bytes)
{
    const std::size_t count = ar.read_int_count(min_bytes);
    records.reserve(records.size() + count);
    for (std::size_t i = 0; i < count; ++i)
    {
        Record r;
        r.Serialize(ar);
        records.push_back(std::move(r));
    }
}

} // namespace

void CRealm::Serialize(CArchive& ar)
{
    ar.serialize(realm);
    ar.serialize(username);
    const bool older = ar.is_loading() && get_file_version() <= 4;
    serialize_password(ar, password, older ? older_scrambler_key() : current_scrambler_key());
}

void CFtpInfo::Serialize(CArchive& ar)
{
    ar.serialize(server);
    ar.serialize(username);
    serialize_password(ar, password, current_scrambler_key());
}

void CSiteInfo::Serialize(CArchive& ar)
{
    SiteMapPath = ar.file_path();
    if (ar.is_loading())
    {
        const int version = get_file_version();
        if (version == 1)
        {
            read_version1(ar);
            return;
        }
        if (version == 4)
        {
            read_version4(ar);
            return;
        }
    }
    const int version = ar.is_storing() ? 6 : get_file_version();
    serialize_records(ar, realms, kMinRealmBytes);
    ar.serialize(exclude_paths);
    ar.serialize(servers);
    serialize_records(ar, aliases, kMinAliasBytes);
    ar.serialize(net_data_mappings);
    ar.serialize(net_data_macropaths);
    FtpInfo.Serialize(ar);
    for (int* check : {&CheckExternal, &CheckLinks, &CheckOrphans, &CheckViruses, &CheckMoved,
                       &CheckPagesWithBroken, &CheckSlow, &CheckAssertions, &SlowThreshold})
        ar.serialize(*check);
    for (std::int64_t& counter : statistics)
    {
        if (ar.is_storing())
            ar.write_int_clamped(counter);
        else
            counter = ar.read_int();
    }
    ar.serialize(UserAgent);
    ar.serialize(StopAfter);
    ar.serialize(ReadEntireSite);
    ar.serialize(IsLocalSite);
    ar.serialize(SiteAddress);
    ar.serialize(StartPage);
    ar.serialize(CaseSensitive);
    ar.serialize(TreatLotusObjectsSame);
    ar.serialize(DefaultPageFileName);
    ar.serialize(SiteRoot);
    ar.serialize(InternetSiteRoot);
    ar.serialize(ServerSoftware);
    if (ar.is_storing())
        ar.write_int_clamped(ConnectTime);
    else
        ConnectTime = ar.read_int();
    ar.serialize_time(ReadStart);
    ar.serialize_time(ReadEnd);
    ar.serialize(ReadStopped);
    if (version >= 6)
    {
        ar.serialize(ManagedSite);
        ar.serialize(ManagedServerAddress);
        ar.serialize(ManagedSiteRoot);
        ar.serialize(ManagedSiteName);
        ar.serialize(SlashesImportant);
    }
    serialize_site_manager(ar);
    if (ar.is_loading() && m_site_manager != nullptr)
    {
        // The Quorset store gets its folder; its files are not read.
        CSiteInfo where = *this;
        if (!is_configured_managed_site(where))
            where.ManagedSite = 0;
        m_site_manager->set_quorset_folder(where, false);
    }
}

// Versions 1 and 4 share their first items up to the site manager; version 1 lacks only
// TreatLotusObjectsSame among them.
void CSiteInfo::read_older_start(CArchive& ar, bool version4)
{
    for (int* value : {&CheckExternal, &CheckLinks, &CheckOrphans, &CheckViruses, &CheckMoved,
                       &CheckPagesWithBroken, &CheckSlow, &SlowThreshold, &UserAgent})
        *value = ar.read_int();
    StopAfter = ar.read_int();
    IsLocalSite = ar.read_int();
    SiteAddress = ar.read_text();
    StartPage = ar.read_text();
    CaseSensitive = ar.read_int();
    if (version4)
        TreatLotusObjectsSame = ar.read_int();
    DefaultPageFileName = ar.read_text();
    SiteRoot = ar.read_text();
    ServerSoftware = ar.read_text();
    read_int_counted(ar, realms, kMinRealmBytes);
    serialize_site_manager(ar);
}

void CSiteInfo::read_version4(CArchive& ar)
{
    read_older_start(ar, true);
    net_data_mappings = ar.read_text_array();
    net_data_macropaths = ar.read_text_array();
    exclude_paths = ar.read_text_array();
    read_int_counted(ar, aliases, kMinAliasBytes);
    ReadStart = ar.read_time();
    ReadEnd = ReadStart;
    take_ftp_from_site_manager(true);
}

void CSiteInfo::read_version1(CArchive& ar)
{
    read_older_start(ar, false);
    if (StartPage.starts_with('\\'))
        StartPage.erase(0, 1);
    ReadStart = ReadEnd = static_cast<std::int64_t>(std::time(nullptr));
    take_ftp_from_site_manager(false);
}

void CSiteInfo::serialize_site_manager(CArchive& ar)
{
    if (ar.is_storing())
    {
        ar.write_object_reference(kSiteManagerClass, m_site_manager != nullptr);
        if (m_site_manager != nullptr)
            m_site_manager->Serialize(ar);
        return;
    }
    if (!ar.read_object_reference(kSiteManagerClass))
    {
        m_site_manager.reset();
        return;
    }
    auto manager = std::make_unique<CSiteManager>();
    manager->Serialize(ar);
    m_site_manager = std::move(manager);
}

void CSiteInfo::take_ftp_from_site_manager(bool unscramble)
{
    if (m_site_manager == nullptr)
    {
        FtpInfo.clear();
        return;
    }
    const CSiteManager::CStoredFtp& stored = m_site_manager->stored_ftp();
    FtpInfo.server = stored.server;
    FtpInfo.username = stored.username;
    if (unscramble)
    {
        FtpInfo.password = unscramble_password(current_scrambler_key(), stored.password);
        return;
    }
    // A password holds no zero byte: stored bytes end at the first one, as the unscrambled
    // form does (a save would otherwise write bytes that load as another password).
    FtpInfo.password = stored.password.substr(0, stored.password.find('\0'));
}
