// read_fixture_support.h: a fixture site copied into a folder and read by a site manager, for
// the dialogs that work on a read site.
#pragma once

#include "tests/engine/site_read_support.h"

/// Copies the fixture's site into the folder and reads it from there with one agent; false
/// when the read could not start or did not end.
inline bool read_fixture_site(const std::string& fixture, const site_read::CTempSite& folder,
                              CSiteManager& manager, CHeadlessMainWindow& window)
{
    folder.copy_from(site_read::fixture_folder(fixture) + "/site");
    init_extension_types();
    CError status;
    return manager.Initialize(site_read::local_settings(folder.root()), kAccessLocalFolder,
                              status) &&
           site_read::wait_for_read(manager, window);
}
