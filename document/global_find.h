// global_find.h: what a global find or replace over the open site's files hands between the
// document, its find dialog and its results window: the request the dialog fills in and the
// list of files found.
#pragma once

#include "engine/read/site_info.h"
#include "maintenance/site_operations.h"

#include <string>
#include <vector>

/// The texts and options the Find and Replace dialog collects for a global find or replace.
struct CGlobalFindRequest
{
    bool replace = false; // a global replace (the dialog's mode 3), else a global find (2)
    std::string find_text;
    std::string replace_text;
    CFindOptions options;
    int which_files = 0; // 0 every file of the site, 1 the selected files
};

/// What a global find or replace found (CFileEntry: engine/read/site_info.h); the results
/// window owns it.
struct CFindResults
{
    std::string search_text;
    std::string replace_text;
    CFindOptions options;
    bool replace_mode = false;
    std::vector<CFileEntry> entries;

    std::int64_t total_hits() const
    {
        std::int64_t total = 0;
        for (const CFileEntry& entry : entries)
            total += entry.count;
        return total;
    }
    /// The entry of a path; null when it is not listed.
    CFileEntry* entry_of(const std::string& path)
    {
        for (CFileEntry& entry : entries)
            if (entry.path == path)
                return &entry;
        return nullptr;
    }
    /// The first entry not yet visited after the one of path, wrapping to the beginning; null
    /// when every entry has been visited.
    const CFileEntry* next_unvisited(const std::string& path) const
    {
        if (entries.empty())
            return nullptr;
        std::size_t at = 0;
        while (at < entries.size() && entries[at].path != path)
            ++at;
        if (at == entries.size()) // not listed: from the beginning
            at = entries.size() - 1;
        for (std::size_t k = 1; k <= entries.size(); ++k)
        {
            const CFileEntry& entry = entries[(at + k) % entries.size()];
            if (entry.visited == 0)
                return &entry;
        }
        return nullptr;
    }
};
