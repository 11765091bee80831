// tessal_folder.h: a site's Tessal folder read whole and written whole, so that the link graph
// can keep the folder's rules in memory (and never reads a file while it holds its lock), and
// so that a save that fails halfway leaves the old files as they were.
#pragma once

#include "core/error.h"
#include "engine/storage/site_folders.h"

#include <string>
#include <string_view>
#include <vector>

/// One Tessal file: its address line and its Tessals.
struct CTessalFile
{
    std::string address;
    TessalList tessals;
};

/// Reads every Tessal file of the folder (model path; names beginning with "." are skipped),
/// each address once: of several files with the same address line the one with the lowest
/// number counts, as the numbered search would find it. A folder that does not exist holds no
/// files. A file that cannot be read is left out and the others are still read; false, with
/// err naming the first such file (or the folder, when it cannot be listed).
bool read_tessal_folder(std::string_view folder, std::vector<CTessalFile>& files, CError& err);

/// Makes the folder (model path) hold exactly these files, each written to the first free
/// numbered file of its address. The files are written to a new folder beside it, which then
/// takes the old one's place by rename; the old files are deleted only after that. On failure
/// the folder and its files are left as they were (false, err says why). Files with no
/// Tessals are not written.
bool replace_tessal_folder(std::string_view folder, const std::vector<CTessalFile>& files,
                           CError& err);
