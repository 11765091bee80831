// site_restore.h: bringing a deleted file or folder back from the site's Undo folder, where
// delete_item put it.
#pragma once

#include "maintenance/site_operations.h"

#include <string>

/// Moves the undo copy of the site path (a file or a folder with everything below it) back to
/// its place in the site. Refused, with nothing changed, when there is no undo copy (24), when
/// something else now stands at the place (23), while the site is still read (69), or for a
/// path that is not a site path. done lists each restored site path, folders first.
COperationResult restore_item(const CSiteContext& site, const std::string& path,
                              const ProgressCallback& progress = {});
