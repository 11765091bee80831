// site_map_file.h: saving a site to a site-map file (.vpx) and opening one again: the file
// header around the site-settings record, the atomic write and the checks of a load.
#pragma once

#include "core/archive.h"
#include "core/error.h"

#include <cstdint>
#include <string>

class CSiteInfo;

/// The four bytes "VPXF" as the header's int.
constexpr std::int32_t kSiteMapMagic = 0x46585056;
/// The version every save writes.
constexpr std::int32_t kSiteMapVersion = 6;

/// The outcome of a load.
enum class SiteMapLoad
{
    Loaded,
    /// Another magic, or a version other than 1, 4, 5 and 6: nothing was read, the site keeps
    /// its defaults, and the caller shows string 831.
    Incompatible,
    /// The file could not be read, or its records are damaged: error says why.
    Failed,
};

/// What a failed load or save reports: the archive error's kind (None for a file error) and
/// the text shown to the user.
struct CSiteMapError
{
    CArchiveException::Cause cause = CArchiveException::Cause::None;
    std::string message;
};

/// True for a version the loader reads.
bool is_readable_site_map_version(std::int32_t version);

/// Writes the site to path: the header, then the site-settings record with the site manager
/// inside. The site's servers become the element module's other servers followed by its server
/// patterns first. The bytes go to a temporary file beside path, synced, then renamed over it, so
/// a failed save leaves the old file whole. marks_dropped is set when the deployment tree holds
/// marked files (the format keeps no marks). Runs on the user-interface thread while no read runs.
bool save_site_map(CSiteInfo& site, const std::string& path, CSiteMapError& error,
                   bool* marks_dropped = nullptr);
/// The same to bytes in memory (for tests and tools).
std::string site_map_bytes(CSiteInfo& site, const std::string& path);

/// Resets the site to its defaults, then reads the file at path into it; the process-wide file
/// version holds the file's version afterwards. Records read before a failure stay where they
/// were put.
SiteMapLoad load_site_map(const std::string& path, CSiteInfo& site, CSiteMapError& error);
/// The same from bytes in memory; path is what the site records as its site-map file.
SiteMapLoad load_site_map_bytes(std::string bytes, const std::string& path, CSiteInfo& site,
                                CSiteMapError& error);
