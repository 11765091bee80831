// setuphelp.h: the exports of the setup helper library, for an installer's script: start a
// program, let the user pick a folder, create the folders of a path. Plain C; paths are native.
#pragma once

#define SITE_SETUP_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C"
{
#endif

    /// Starts file, a program (a name without "/" is looked up on $PATH) or, when it is no
    /// program, a document or folder, which is handed to the user's program for it. parameters
    /// (null or empty for none) are split into words as a shell splits them (blanks separate,
    /// '...' and "..." quote, "\" escapes) and nothing else: no variable, command or pattern is
    /// expanded and no shell is started, so "$(...)", ";" or "|" reach the program as they stand.
    /// The program starts in the folder of file when file names one. show is a window show
    /// command, which means nothing here. With wait not 0 the call returns once the program ended.
    /// 1 when it was started (and, with wait, ended); 0 when it could not be started or the
    /// parameters end inside a quote.
    SITE_SETUP_EXPORT int StartExternalApp(const char* file, const char* parameters, int show,
                                           int wait);

    /// Shows the desktop's folder chooser, titled "Select log files folder.", for local folders.
    /// owner is not used (no window of the caller's is known here). 1 when the user chose a folder
    /// and its path (at most 259 bytes, then a zero byte) was written to buffer, which must hold
    /// 260 bytes; 0 when the user cancelled, when there is no display, or when the path does not
    /// fit, and then buffer is left as it was.
    SITE_SETUP_EXPORT int GetFolderName(void* owner, char* buffer);

    /// Creates every missing folder of path that is followed by "/": "/a/b/c/" makes a, b and c,
    /// "/a/b/c" only a and b; a path without "/" makes nothing. unused is not used. 1 when each of
    /// those folders exists afterwards; 0 when one could not be made or is something other than a
    /// folder (the folders made before it stay), and 0 with nothing made when path is null or
    /// longer than 259 bytes.
    SITE_SETUP_EXPORT int EnsureDirectoryExists(int unused, const char* path);

#ifdef __cplusplus
}
#endif
