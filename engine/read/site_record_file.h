// site_record_file.h: the site record (.rec): one site's settings without its reading, written by
// the monitor for each site of a job and read by the agent as its site file.
#pragma once

#include "engine/read/site_map_file.h"

#include <string>

class CSiteInfo;

/// What a site file turned out to hold.
enum class SiteFileKind
{
    /// Settings only: the reading is still to be done.
    Record,
    /// A saved site map: the settings and the reading they own.
    SiteMap,
    /// Neither: the file could not be read, or its header or records are not a site's; the
    /// settings are back at their defaults and error says why.
    Failed,
};

/// The record file of one CSiteInfo, which it refers to and does not own. The file has the
/// site map's header ("VPXF", version 6) and the settings record, which ends with a null
/// site-manager object: a record never carries a reading, even when the settings own one.
class CSiteRecordDoc
{
public:
    explicit CSiteRecordDoc(CSiteInfo& site) : m_site(site) {}

    /// Writes the record: the bytes go to a temporary file beside path, which is then renamed
    /// over it, mode 0600 (the record holds the site's scrambled passwords). False with error
    /// set when the file could not be written; an old file at path is then left as it was.
    bool save(const std::string& path, CSiteMapError& error) const;
    /// The file's bytes, for the monitor's site blobs and the tests.
    std::string bytes(const std::string& path) const;
    /// Resets the settings to their defaults with every check on, then reads the file into them.
    /// Only a record is accepted: a site map (a file whose settings own a reading) fails with
    /// its reading dropped, so the settings never come with a reading through this call.
    bool open(const std::string& path, CSiteMapError& error);

private:
    CSiteInfo& m_site;
};

/// Reads a site file of either kind into site, deciding the kind by what the file holds rather
/// than by its size: the header must be the site map's, and a settings record whose site-manager
/// object is present is a site map, one whose object is null a record.
SiteFileKind read_site_file(const std::string& path, CSiteInfo& site, CSiteMapError& error);
