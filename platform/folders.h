// folders.h: where the programs read their resources and write their data, the translation
// between the model's drive-form paths and native ones, and the file-system helpers around them.
//
// Every function here takes and returns native paths unless it says otherwise. A failure is a
// false or empty result with errno saying why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The read-only resource folder (string tables, templates, pictures): $VORDA_RESOURCES when
/// set, else the "resources" folder beside the running program, else the one above it.
/// Empty when none exists.
std::string resource_folder();

/// The model's drive form of a local path to the native one: "C:\home\ann\site" and
/// "C:/home/ann/site" give "/home/ann/site"; "C:" alone gives "/". Other drive letters give an
/// empty text (no such drive here), as do "//host/share" paths. A path without a drive
/// ("/a/b", "a\b") only has its backslashes turned into slashes.
std::string to_native_path(const std::string& model_path);

/// The native path to the model's drive form: "/home/ann/site" gives "C:\home\ann\site".
/// A relative path only has its slashes turned into backslashes. (A native file name that
/// holds a backslash cannot survive the round trip: the model reads it as a separator.)
std::string to_model_path(const std::string& native_path);

/// The folder for everything the programs write: $XDG_DATA_HOME/vorda when that variable holds
/// an absolute path, else ~/.local/share/vorda. Created (mode 0700, missing parents too) when
/// missing. Empty on failure.
std::string user_data_folder();

/// The path user_data_folder() names, worked out the same way but never created: for code that
/// must leave a missing folder missing. Empty when there is no home folder to put it in.
std::string user_data_folder_path();

/// The user's home folder: $HOME when it holds an absolute path, else the password entry's.
/// Without a trailing "/"; empty (errno ENOENT) when neither gives one.
std::string user_home_folder();

/// The folder of the settings file and other configuration: $XDG_CONFIG_HOME/vorda when that
/// variable holds an absolute path, else ~/.config/vorda; created like user_data_folder.
std::string user_config_folder();

/// The user's private temporary folder, which all the user's programs share (a file one
/// program leaves for another goes here): "vorda-<uid>" under $TMPDIR (when absolute) or /tmp,
/// ending in "/". Created mode 0700 when missing; refused (empty, errno EPERM) when it is a
/// symbolic link, not a folder, or not owned by the user. A folder of ours that others may
/// enter is made 0700 again.
std::string user_temp_folder();

/// This process's own temporary folder, "<pid>-<random>/" inside user_temp_folder(), ending in
/// "/". Made on the first call (mode 0700) and deleted with everything in it when the process
/// exits normally, and also when SIGINT or SIGTERM ends it (where the program left those
/// signals at their default action); a process only ever deletes its own. The first call also
/// runs remove_stale_temp_folders. A forked child that asks gets a folder of its own. Empty on
/// failure. Safe from any thread.
std::string temp_folder();

/// Removes the folders that temp_folder() made for processes that have ended without removing
/// them (killed by SIGKILL, crashed): a "<pid>-<random>" folder of user_temp_folder() whose
/// process no longer runs and whose lock nobody holds (the lock covers a process that shares
/// the folder but whose pid this process cannot see). The hidden temporary files such a process
/// left beside the targets of write_file_atomically and copy_file_atomically go with it. Returns
/// how many folders it removed.
int remove_stale_temp_folders();

/// The folder that an agent job shares with the monitor that started it: "job-<job id in
/// lower-case hexadecimal>/" inside user_temp_folder(), ending in "/". The job id is the one
/// on the agent's command line, the monitor's event id, so each side finds the folder from the
/// id alone and no path is handed over. Made mode 0700 when missing; refused like
/// user_temp_folder (empty, errno EPERM) when a link, a file or another user's folder is in
/// its place.
///
/// The contract: the monitor calls remove_job_folder before it starts the job and again once
/// it has read the job's results; in between, the agent writes its files there, among them
/// job_failures_path(), which the monitor reads when the job has finished.
std::string job_folder(std::uint32_t job_id);

/// job_folder(job_id) + "failures.txt": the sources that the job's list transfer could not
/// fetch. Empty when the folder cannot be had.
std::string job_failures_path(std::uint32_t job_id);

/// Removes the job's folder with everything in it. True when it is gone afterwards (a missing
/// one included); false, with errno EPERM, when something other than a folder stands there.
bool remove_job_folder(std::uint32_t job_id);

/// Creates a new empty file of mode 0600 in temp_folder(), named prefix + six random
/// characters + suffix, and returns its path. Empty on failure; a prefix or suffix holding "/"
/// fails with EINVAL.
std::string make_temp_file(std::string_view prefix, std::string_view suffix = {});

/// Space on a file system, in bytes.
struct CDiskSpace
{
    std::uint64_t free_bytes = 0; // what an ordinary user may still write (root's reserve left out)
    std::uint64_t total_bytes = 0;
};

/// The space of the file system that holds path (statvfs). False when path cannot be reached.
bool disk_space(const std::string& path, CDiskSpace& space);

/// Creates the folder and each missing folder above it, with mode (less the umask). True when
/// the folder exists afterwards; false when a level could not be created or is not a folder
/// (ENOTDIR), and then the levels made before the failure stay.
bool ensure_folder_path(const std::string& path, unsigned mode = 0777);

/// Replaces the file at path with bytes so that a reader or a crash sees the old file or the
/// new one, never a mix: the bytes go to a temporary file beside the target, are flushed to the
/// disk, and the temporary file is renamed over the target. A file that existed keeps its
/// permission bits; a new one gets new_file_mode (not reduced by the umask). On failure the old
/// file is untouched and the temporary file is gone. A symbolic link at path is replaced by
/// the file, not followed.
bool write_file_atomically(const std::string& path, std::string_view bytes,
                           unsigned new_file_mode = 0600);
/// The hidden temporary file that write_file_atomically would use for path, made empty (mode
/// 0600) for a writer of its own that renames it over path once it is whole; the next start's
/// sweep removes it when this process ends first. Empty on failure (errno says why).
std::string make_temp_file_beside(const std::string& path);
/// Copies the file source to path in the same way: a reader or a crash sees the old file or the
/// whole copy, an existing file keeps its permission bits, a new one gets new_file_mode, and a
/// symbolic link at path is replaced, never written through. errno says why on failure.
bool copy_file_atomically(const std::string& source, const std::string& path,
                          unsigned new_file_mode = 0600);
