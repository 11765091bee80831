// site_update.h: the site's reading brought up to date after a repair operation changed its
// files, so that the link graph and the deployment tree (and the views and the file tree built
// from them) show what is now on disk without the site being read again.
#pragma once

#include "maintenance/operation_result.h"

#include <string>

class CSiteManager;
struct CSiteContext;

/// What an operation did to the site's files.
struct CSiteChange
{
    enum class Kind
    {
        Rewrite, // pages rewritten in place only (Fix Link, a replace)
        Move,    // a move or a rename: from is now at to
        Copy,    // from was copied to to
        Delete,  // from went into the Undo folder
    };
    Kind kind = Kind::Rewrite;
    std::string from; // site paths as the operation was given them
    std::string to;
};

/// Takes an operation's outcome into the manager's graph and tree, also after one that stopped
/// part-way (the item moved only when done lists its step): the moved, copied or deleted files'
/// nodes and tree entries follow, then every page in result.pages (rewritten pages and stub
/// pages) and every page still linking to a moved file is read again in place, so links that
/// were left alone show as broken where a fresh read would show them. Runs on the
/// user-interface thread while no agent reads (code 70 otherwise).
bool update_site_after(const CSiteContext& site, CSiteManager& manager, const CSiteChange& change,
                       const COperationResult& result, CError& status);
