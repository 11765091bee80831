// uninstall.h: the exports of the uninstall library, which removes the files the programs made
// at run time from the user's data folder when the product is removed. Loaded with dlopen by
// the uninstaller (vorda-uninstall); plain C, so any installer can call it.
#pragma once

#define SITE_SETUP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C"
{
#endif

    /// Removes the run-time folders and files of the product from the user's data folder
    /// ($XDG_DATA_HOME/vorda): SiteInfo, Compare, Events, data and html with what they hold, then
    /// qxlog.txt, sentix.gid, the log analyser's files and readme.txt. Names that begin with "."
    /// are never deleted, so a folder holding one stays. Links are removed, never followed, and
    /// nothing on another file system is entered.
    ///
    /// 1 when the main program's record of its path ("AppPath" of
    /// "Software\Vorda\Vorda Plexarium\Settings") was found and the list worked through, whatever
    /// each deletion gave. 0, with nothing deleted, when there is no such record, when it is longer
    /// than 255 bytes or names no program (no full path, a "." or ".." part, a program in "/", in
    /// the home folder or above it), or when the data folder is a link, not a folder, or not the
    /// user's.
    SITE_SETUP_EXPORT int UninstInitialize(void);

    /// Returns 1; nothing to undo.
    SITE_SETUP_EXPORT int UninstUnInitialize(void);

#ifdef __cplusplus
}
#endif
