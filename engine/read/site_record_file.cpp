/*
 * Turns one site's settings into a record file and back. Saving serializes a copy of the settings
 * into memory behind the magic and version, then replaces the target in one atomic write. Opening
 * goes through read_site_file, which leaves the parsing to load_site_map and tells the kinds apart
 * by whether the settings came back with a site manager; open then accepts only the kind without
 * one. Failures reach the caller as a cause and message in CSiteMapError.
 */
#include "engine/read/site_record_file.h"

#include "core/archive.h"
#include "engine/read/site_info.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstring>

std::string CSiteRecordDoc::bytes(const std::string& path) const
{
    // A copy takes the settings only, so the record ends with a null site manager whatever
    // the referred settings own.
    CSiteInfo settings(m_site);
    CArchive ar = CArchive::for_storing(path);
    ar.write_int(kSiteMapMagic);
    ar.write_int(kSiteMapVersion);
    settings.Serialize(ar);
    return ar.take_bytes();
}

bool CSiteRecordDoc::save(const std::string& path, CSiteMapError& error) const
{
    std::string data;
    try
    {
        // Serializing can throw; it finishes before the write starts, so a failure here leaves the
        // file at path untouched.
        data = bytes(path);
    }
    catch (const CArchiveException& e)
    {
        error.cause = e.cause();
        error.message = e.what();
        return false;
    }
    if (!write_file_atomically(to_native_path(path), data, 0600))
    {
        error.cause = CArchiveException::Cause::WriteFailed;
        error.message = to_native_path(path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CSiteRecordDoc::open(const std::string& path, CSiteMapError& error)
{
    switch (read_site_file(path, m_site, error))
    {
    case SiteFileKind::Record:
        return true;
    case SiteFileKind::SiteMap:
        m_site.set_site_manager(nullptr);
        error.cause = CArchiveException::Cause::BadClass;
        error.message = to_native_path(path) + ": a site map, not a site record";
        return false;
    case SiteFileKind::Failed:
        break;
    }
    return false;
}

SiteFileKind read_site_file(const std::string& path, CSiteInfo& site, CSiteMapError& error)
{
    switch (load_site_map(path, site, error))
    {
    case SiteMapLoad::Loaded:
        return site.site_manager() != nullptr ? SiteFileKind::SiteMap : SiteFileKind::Record;
    case SiteMapLoad::Incompatible:
        // Incompatible becomes an ordinary failure with its own cause and message, so callers have
        // three kinds to handle.
        site.reset(1, 1);
        error.cause = CArchiveException::Cause::BadSchema;
        error.message = to_native_path(path) + ": not a site record or site map";
        return SiteFileKind::Failed;
    case SiteMapLoad::Failed:
        break;
    }
    site.set_site_manager(nullptr);
    return SiteFileKind::Failed;
}
