/*
 * Checks path conversion between the drive-letter form and the native one, the user, temporary and
 * job folders, and atomic writes and copies. The fixture moves the environment variables that
 * steer these folders into a fresh root, so each test can look at real files, modes and errno
 * values there. Several tests fork a child, since cleanup depends on which process owns a folder
 * and on how that process ends: by exit, by a signal it can handle, or by SIGKILL. What SIGKILL
 * leaves behind is taken by remove_stale_temp_folders, which is tested with both dead and living
 * owners.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Points HOME, the XDG folders and TMPDIR into a fresh folder for one test, and puts them back.
class Folders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into the string's own buffer, so it must be a writable
        // copy and not a literal.
        std::string name = "/tmp/folders-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_root = name;
        // All values are saved before the first one is changed, in the order of kVariables;
        // TearDown pairs the two by index.
        for (const char* variable : kVariables)
        {
            const char* value = std::getenv(variable);
            // An unset variable is kept apart from an empty one, because restoring it as empty
            // would not be the same state.
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        // With the XDG variables unset, the defaults below this HOME apply until a test sets its
        // own.
        fs::create_directories(m_root / "home");
        fs::create_directories(m_root / "tmp");
        ::setenv("HOME", (m_root / "home").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        for (std::size_t i = 0; i < std::size(kVariables); ++i)
        {
            if (m_saved[i])
                ::setenv(kVariables[i], m_saved[i]->c_str(), 1);
            else
                ::unsetenv(kVariables[i]);
        }
        std::error_code ec;
        // Removing the tree needs owner rights on the root. The error_code forms keep a failed
        // cleanup from throwing out of TearDown.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }
    static unsigned mode_of(const fs::path& path)
    {
        // Zeroed first, so a failed lstat reports mode 0 besides its own failure. lstat looks at a
        // link itself and does not follow it.
        struct stat info
        {
        };
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Hidden names are included, which is what lets the tests notice a temporary file left beside
    // its target. Iteration order is unspecified, hence the sort.
    static std::vector<std::string> names_in(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                 "TMPDIR"};
    fs::path m_root;
    std::vector<std::optional<std::string>> m_saved;
};

// The name carries the effective user id, so users who share one temporary folder get separate
// ones.
std::string user_temp_name()
{
    return "vorda-" + std::to_string(::geteuid());
}
} // namespace

// The C drive stands for the native root. Other drives and network paths have no native
// counterpart and give an empty string; paths without a drive only have their backslashes turned.
TEST(NativePath, FromModelForm)
{
    const struct
    {
        const char* model;
        // Empty means that the path cannot be expressed, except in the case where the input is
        // empty too.
        const char* native;
    } cases[] = {
        {"C:\\home\\ann\\site", "/home/ann/site"},
        {"C:/home/ann/site", "/home/ann/site"},
        {"c:\\home\\ann", "/home/ann"}, // drive letters know no case
        {"C:", "/"},
        {"C:\\", "/"},
        {"C:site\\a.html", "/site/a.html"},
        {"D:\\data", ""}, // no such drive
        {"z:", ""},
        {"//host/share/a", ""},
        {"\\\\host\\share\\a", ""},
        {"/a/b", "/a/b"},
        {"a\\b", "a/b"},
        {"\\site\\index.html", "/site/index.html"},
        {"", ""},
        {"1:\\x", "1:/x"}, // not a drive letter
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(to_native_path(c.model), c.native);
    }
}

TEST(NativePath, ToModelFormAndBack)
{
    const struct
    {
        const char* native;
        const char* model;
    } cases[] = {
        {"/home/ann/site", "C:\\home\\ann\\site"},
        {"/", "C:\\"},
        {"site/index.html", "site\\index.html"},
        {"", ""},
        {"/home/ann/caf\xc3\xa9 page.html", "C:\\home\\ann\\caf\xc3\xa9 page.html"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.native);
        EXPECT_EQ(to_model_path(c.native), c.model);
        // For native paths the round trip must lose nothing, including the two bytes of the
        // accented letter.
        EXPECT_EQ(to_native_path(to_model_path(c.native)), c.native);
    }
}

TEST_F(Folders, UserFoldersFollowXdgVariablesOrHome)
{
    EXPECT_EQ(user_data_folder(), (m_root / "home/.local/share/vorda").string());
    EXPECT_EQ(user_config_folder(), (m_root / "home/.config/vorda").string());
    // The getter makes the folder itself, with its missing parents; nothing else has created it at
    // this point.
    EXPECT_EQ(mode_of(m_root / "home/.local/share/vorda"), 0700u);
    EXPECT_EQ(mode_of(m_root / "home/.config/vorda"), 0700u);

    ::setenv("XDG_DATA_HOME", (m_root / "data/").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    // The slash at the end of XDG_DATA_HOME must not appear twice in the result.
    EXPECT_EQ(user_data_folder(), (m_root / "data/vorda").string());
    EXPECT_EQ(user_config_folder(), (m_root / "config/vorda").string());
    EXPECT_TRUE(fs::is_directory(m_root / "data/vorda"));

    // A relative value is ignored, as the XDG rules say.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(user_data_folder(), (m_root / "home/.local/share/vorda").string());

    // A file where the folder should be is a failure, not a path.
    ::setenv("XDG_CONFIG_HOME", (m_root / "blocked").c_str(), 1);
    std::ofstream(m_root / "blocked") << "x";
    // errno is cleared before each failing call, so an old value cannot pass for the expected
    // cause.
    errno = 0;
    EXPECT_EQ(user_config_folder(), "");
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(Folders, UserTempFolderIsPrivateAndChecked)
{
    const fs::path expected = m_root / "tmp" / user_temp_name();
    // This folder is returned with a slash at its end, unlike the data and config folders, so file
    // names can be appended directly.
    EXPECT_EQ(user_temp_folder(), expected.string() + "/");
    EXPECT_EQ(mode_of(expected), 0700u);

    fs::permissions(expected, fs::perms(0755));
    EXPECT_EQ(user_temp_folder(), expected.string() + "/");
    EXPECT_EQ(mode_of(expected), 0700u); // others were let in: shut again

    // Someone else's link or file in its place is refused.
    fs::remove(expected);
    fs::create_directories(m_root / "elsewhere");
    // Following the link would put private files in a folder of someone else's choosing, so the
    // call fails with EPERM although the link leads to a real folder.
    fs::create_directory_symlink(m_root / "elsewhere", expected);
    errno = 0;
    EXPECT_EQ(user_temp_folder(), "");
    EXPECT_EQ(errno, EPERM);
    fs::remove(expected);
    std::ofstream(expected) << "x";
    errno = 0;
    EXPECT_EQ(user_temp_folder(), "");
    EXPECT_EQ(errno, EPERM);
    fs::remove(expected);

    if (::geteuid() == 0) // only root can give a folder away
    {
        fs::create_directory(expected);
        // Any id other than root's will do: a folder owned by another user is refused even when
        // its type is right.
        ASSERT_EQ(::chown(expected.c_str(), 12345, 12345), 0);
        errno = 0;
        EXPECT_EQ(user_temp_folder(), "");
        EXPECT_EQ(errno, EPERM);
    }
}

TEST_F(Folders, TempFolderAndTempFiles)
{
    const std::string folder = temp_folder();
    ASSERT_FALSE(folder.empty());
    const std::string base = (m_root / "tmp" / user_temp_name()).string() + "/";
    ASSERT_EQ(folder.substr(0, base.size()), base);
    // The name begins with the process id and a dash. The sweep for stale folders relies on this
    // to tell whose folder it is.
    EXPECT_EQ(folder.substr(base.size(), std::to_string(::getpid()).size() + 1),
              std::to_string(::getpid()) + "-");
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(mode_of(folder), 0700u);
    // A second call gives the same folder; the name is made once for the process.
    EXPECT_EQ(temp_folder(), folder);

    const std::string a = make_temp_file("scan", ".log");
    const std::string b = make_temp_file("scan", ".log");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, folder.size() + 4), folder + "scan");
    EXPECT_EQ(a.substr(a.size() - 4), ".log");
    // Between the prefix and the suffix stand six characters that make the name unique: 4 for
    // "scan", 6, then 4 for ".log".
    EXPECT_EQ(a.size(), folder.size() + 4 + 6 + 4);
    EXPECT_EQ(mode_of(a), 0600u);
    EXPECT_EQ(fs::file_size(a), 0u);

    errno = 0;
    // A prefix with a slash could lead out of the temporary folder, so it is refused before any
    // file is made.
    EXPECT_EQ(make_temp_file("../escape"), "");
    EXPECT_EQ(errno, EINVAL);

    // Deleted behind our back (a temp cleaner): made again on the next call.
    fs::remove_all(folder);
    const std::string again = temp_folder();
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(fs::is_directory(again));
}

TEST_F(Folders, ProcessDeletesOnlyItsOwnTempFolderAtExit)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // a plain fork: the child shares our state
    // Made before the fork, so the child starts with the parent's folder already in its memory and
    // must still neither use nor delete it.
    const std::string parents = temp_folder();
    ASSERT_FALSE(parents.empty());
    std::ofstream(parents + "keep.txt") << "mine";
    const fs::path report = m_root / "child-folder.txt";

    // The child leaves through std::exit, which runs the exit handlers that do the cleanup. Its
    // status is 0 only if it got a folder different from its parent's.
    EXPECT_EXIT(
        {
            const std::string childs = temp_folder();
            std::ofstream(report) << childs;
            std::ofstream(childs + "scratch.txt") << "child's";
            std::exit(childs.empty() || childs == parents ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");

    // The child's memory is gone, so its folder's name comes back through a file outside that
    // folder.
    const std::string childs = read(report);
    ASSERT_FALSE(childs.empty());
    EXPECT_FALSE(fs::exists(childs)) << "the child's folder outlived it";
    EXPECT_TRUE(fs::exists(parents + "keep.txt")) << "the child removed its parent's folder";
}

TEST_F(Folders, DiskSpace)
{
    CDiskSpace space;
    ASSERT_TRUE(disk_space(m_root.string(), space));
    EXPECT_GT(space.total_bytes, 0u);
    EXPECT_LE(space.free_bytes, space.total_bytes);
    errno = 0;
    EXPECT_FALSE(disk_space((m_root / "missing").string(), space));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Folders, EnsureFolderPath)
{
    EXPECT_TRUE(ensure_folder_path((m_root / "a/b/c").string()));
    EXPECT_TRUE(fs::is_directory(m_root / "a/b/c"));
    EXPECT_TRUE(ensure_folder_path((m_root / "a/b/c").string())); // already there
    // Repeated slashes and one at the end count as single separators and make no empty component.
    EXPECT_TRUE(ensure_folder_path(m_root.string() + "//x///y/"));
    EXPECT_TRUE(fs::is_directory(m_root / "x/y"));
    EXPECT_TRUE(ensure_folder_path((m_root / "private/p").string(), 0700));
    EXPECT_EQ(mode_of(m_root / "private/p"), 0700u);

    std::ofstream(m_root / "file") << "x";
    errno = 0;
    EXPECT_FALSE(ensure_folder_path((m_root / "file/below").string()));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(ensure_folder_path(""));

    if (::geteuid() != 0) // root passes every permission check
    {
        fs::create_directory(m_root / "locked");
        fs::permissions(m_root / "locked", fs::perms(0500));
        errno = 0;
        EXPECT_FALSE(ensure_folder_path((m_root / "locked/a/b").string()));
        EXPECT_EQ(errno, EACCES);
        // The rights are put back here because TearDown repairs only the root, not the folders
        // below it.
        fs::permissions(m_root / "locked", fs::perms(0700));
    }
}

TEST_F(Folders, WriteFileAtomically)
{
    const fs::path target = m_root / "site.vpx";
    // The explicit length of 9 keeps the zero byte in the middle, which a plain literal would end
    // at.
    ASSERT_TRUE(write_file_atomically(target.string(), std::string("new\0bytes", 9)));
    EXPECT_EQ(read(target), std::string("new\0bytes", 9));
    // 0600 is the mode of a new file when the caller names none.
    EXPECT_EQ(mode_of(target), 0600u);

    fs::permissions(target, fs::perms(0640));
    // The mode passed is meant for new files only, so 0600 has no effect on this one.
    ASSERT_TRUE(write_file_atomically(target.string(), "second", 0600));
    EXPECT_EQ(read(target), "second");
    EXPECT_EQ(mode_of(target), 0640u); // an existing file keeps its permissions

    ASSERT_TRUE(write_file_atomically((m_root / "report.html").string(), "", 0644));
    EXPECT_EQ(mode_of(m_root / "report.html"), 0644u);
    EXPECT_EQ(names_in(m_root), (std::vector<std::string>{"home", "report.html", "site.vpx",
                                                          "tmp"})); // no temporary file left

    // A folder in the target's place, and a missing folder.
    fs::create_directories(m_root / "dir/inside");
    EXPECT_FALSE(write_file_atomically((m_root / "dir").string(), "x"));
    EXPECT_TRUE(fs::is_directory(m_root / "dir/inside"));
    // Neither the old content nor a stray temporary file may show up after the failure.
    EXPECT_EQ(names_in(m_root / "dir"), std::vector<std::string>{"inside"});
    errno = 0;
    EXPECT_FALSE(write_file_atomically((m_root / "missing/file").string(), "x"));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Folders, FailedWriteKeepsTheOldFile)
{
    const fs::path target = m_root / "site.vpx";
    ASSERT_TRUE(write_file_atomically(target.string(), "old contents"));

    // A file-size limit makes the write of the new bytes fail half way.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, which the
    // function can then handle.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    // Only the soft limit is lowered, since an ordinary process could not raise a lowered hard
    // limit again. 4096 bytes fit, the 100000 to be written do not.
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    errno = 0;
    const bool written = write_file_atomically(target.string(), std::string(100000, 'n'));
    // errno is taken before the limit and the handler are restored, as those calls may change it.
    // Both are restored before the checks, so a failed check cannot leave them in force.
    const int cause = errno;
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(written);
    EXPECT_EQ(cause, EFBIG);
    EXPECT_EQ(read(target), "old contents");
    EXPECT_EQ(names_in(m_root), (std::vector<std::string>{"home", "site.vpx", "tmp"}));
}

namespace
{
// A forked child that makes its temporary folder with a file in it, tells the parent the
// folder's path through a pipe, and waits to be killed. The pid, and the path once the child
// has it.
std::pair<pid_t, std::string> start_child_with_temp_folder()
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {-1, {}};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(channel[0]);
        // The child asks for a folder after the fork, so the name carries its own pid.
        const std::string folder = temp_folder();
        std::ofstream(folder + "scratch.txt") << "child's";
        // The newline marks the end of the path, because the child keeps its end of the pipe open
        // while it waits.
        const std::string line = folder + "\n";
        // The path is sent only after the file is written, so a parent that has read it can count
        // on both. _exit skips the exit handlers inherited from the parent.
        if (folder.empty() || ::write(channel[1], line.data(), line.size()) < 0)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(channel[1]);
    std::string path;
    char c = 0;
    // The parent has closed its own write end by now; otherwise a child that dies early would
    // leave this read waiting for ever. If the fork failed, nothing is read and the pid of -1 is
    // returned.
    while (pid > 0 && ::read(channel[0], &c, 1) == 1 && c != '\n')
        path += c;
    ::close(channel[0]);
    return {pid, path};
}
} // namespace

TEST_F(Folders, TempFolderGoesWhenSigintOrSigtermEndsTheProcess)
{
    for (const int signal_number : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal_number);
        const auto [pid, childs] = start_child_with_temp_folder();
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(childs.empty());
        ASSERT_TRUE(fs::exists(childs + "scratch.txt"));
        ASSERT_EQ(::kill(pid, signal_number), 0);
        int status = 0;
        // Waiting first makes sure the child's handler has finished before the folder is looked
        // for.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The process still ends by the signal, as its parent expects.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_FALSE(fs::exists(childs)) << "the folder outlived its process";
    }
}

TEST_F(Folders, FoldersOfEndedProcessesAreRemovedAtTheNextStart)
{
    const std::string mine = temp_folder();
    ASSERT_FALSE(mine.empty());
    const auto [pid, killed] = start_child_with_temp_folder();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(killed.empty());
    ASSERT_EQ(::kill(pid, SIGKILL), 0); // no handler runs
    // Until it is waited for, a killed child is a zombie and its pid still exists, so its folder
    // would not yet belong to an ended process.
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    ASSERT_TRUE(fs::exists(killed));

    const std::string base = user_temp_folder();
    // Of an ended pid too, but its lock is held: a process whose pid we cannot see uses it.
    const std::string locked = base + std::to_string(pid) + "-locked";
    fs::create_directory(locked);
    // flock works on an open directory as well, and the lock lasts as long as this descriptor
    // stays open.
    const int lock_fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock_fd, 0);
    ASSERT_EQ(::flock(lock_fd, LOCK_EX), 0);
    // Names of other kinds are not temporary folders of processes.
    for (const char* other : {"job-5", "transfer-abcdef", "12x-abcdef", "123-toolong1"})
        fs::create_directory(base + other);

    // One folder goes, the killed child's. The others are spared for different reasons: a held
    // lock, a living owner, or a name that is not digits, a dash and six characters.
    EXPECT_EQ(remove_stale_temp_folders(), 1);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(mine)) << "a running process's folder was removed";
    for (const char* other : {"job-5", "transfer-abcdef", "12x-abcdef", "123-toolong1"})
        EXPECT_TRUE(fs::exists(base + other)) << other;
    ::close(lock_fd);
    EXPECT_EQ(remove_stale_temp_folders(), 1); // the lock is gone with its holder
    EXPECT_FALSE(fs::exists(locked));
}

// The new file is put in place of the link, so the link's target keeps both its content and its
// mode.
TEST_F(Folders, CopiesAndWritesNeverGoThroughALinkAtTheTarget)
{
    const fs::path elsewhere = m_root / "elsewhere.txt";
    std::ofstream(elsewhere) << "not to be touched";
    fs::permissions(elsewhere, fs::perms(0640));
    const fs::path source = m_root / "source.css";
    // Large enough that the copy is unlikely to be done in one small read.
    std::ofstream(source) << std::string(200000, 'c');
    for (const bool copy : {true, false})
    {
        SCOPED_TRACE(copy ? "copy" : "write");
        const fs::path target = m_root / (copy ? "report.css" : "results.txt");
        fs::create_symlink(elsewhere, target);
        ASSERT_TRUE(copy ? copy_file_atomically(source.string(), target.string(), 0644)
                         : write_file_atomically(target.string(), "results", 0644));
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(read(target), copy ? std::string(200000, 'c') : std::string("results"));
        // The new file gets the mode asked for, not the 0640 of the file the link led to.
        EXPECT_EQ(mode_of(target), 0644u);
        EXPECT_EQ(read(elsewhere), "not to be touched");
        EXPECT_EQ(mode_of(elsewhere), 0640u);
    }
    // A copy keeps an existing file's permissions, and a missing source leaves the target.
    fs::permissions(m_root / "report.css", fs::perms(0600));
    ASSERT_TRUE(copy_file_atomically(elsewhere.string(), (m_root / "report.css").string(), 0644));
    EXPECT_EQ(mode_of(m_root / "report.css"), 0600u);
    errno = 0;
    EXPECT_FALSE(
        copy_file_atomically((m_root / "missing").string(), (m_root / "report.css").string()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(read(m_root / "report.css"), "not to be touched");
}

// A process killed while it copies (here: stuck reading a pipe that never ends) leaves its
// hidden temporary file beside the target; the next start's sweep removes it.
TEST_F(Folders, TemporaryFilesOfEndedProcessesAreRemovedAtTheNextStart)
{
    const fs::path fifo = m_root / "endless";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path target = m_root / "out" / "site.vpx";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "the old site map";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        copy_file_atomically(fifo.string(), target.string());
        ::_exit(0);
    }
    // Opening a FIFO for writing blocks until a reader opens it, so from here on the child is
    // inside its copy.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    // Four bytes arrive but the writer stays open, so the child sees no end of file and cannot
    // finish.
    ASSERT_EQ(::write(writer, "part", 4), 4);
    // Until the copy has written the first bytes into its temporary file: it has made and
    // listed the file by then, and waits for more.
    const auto copied_part = [&target]
    {
        std::error_code ec;
        // The temporary file has a dot, the target's name and another dot in front. Its size of 4
        // shows that the bytes sent have reached it.
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            if (entry.path().filename().string().rfind(".site.vpx.", 0) == 0 &&
                fs::file_size(entry.path(), ec) == 4)
                return true;
        return false;
    };
    // The deadline keeps a copy that never starts from hanging the run; the count of files below
    // then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!copied_part() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    ::close(writer);
    const std::vector<std::string> left = names_in(target.parent_path());
    ASSERT_EQ(left.size(), 2u);
    // The names are sorted and a dot comes before a letter, so the temporary file is first.
    EXPECT_EQ(left[0].rfind(".site.vpx.", 0), 0u) << left[0];

    // At least one, since the sweep counts everything it removes and this test is only about the
    // file beside the target.
    EXPECT_GE(remove_stale_temp_folders(), 1);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"site.vpx"});
    EXPECT_EQ(read(target), "the old site map");
}

TEST_F(Folders, AJobsFolderIsFoundFromItsIdAlone)
{
    const std::string base = user_temp_folder();
    // The id is written in lower-case hexadecimal without padding, so 0x1f gives job-1f. No
    // process id is part of the name, which lets another process work it out.
    const std::string folder = job_folder(0x1f);
    EXPECT_EQ(folder, base + "job-1f/");
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(job_failures_path(0x1f), folder + "failures.txt");
    EXPECT_EQ(job_folder(0xffffffff), base + "job-ffffffff/");
    std::ofstream(job_failures_path(0x1f)) << "a.log\r\nb.log";

    // The monitor, which only knows the id, finds the agent's file and removes the folder.
    EXPECT_EQ(read(base + "job-1f/failures.txt"), "a.log\r\nb.log");
    // The folder goes together with the file in it, and a folder that is already gone counts as
    // success.
    EXPECT_TRUE(remove_job_folder(0x1f));
    EXPECT_FALSE(fs::exists(base + "job-1f"));
    EXPECT_TRUE(remove_job_folder(0x1f)); // already gone

    // Something else in its place is neither used nor removed.
    fs::create_directories(m_root / "elsewhere");
    std::ofstream(m_root / "elsewhere/keep.txt") << "x";
    fs::create_directory_symlink(m_root / "elsewhere", base + "job-7");
    errno = 0;
    // The link is refused with EPERM, and the path of the failures file is empty as well, so
    // nothing is written through it.
    EXPECT_EQ(job_folder(7), "");
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(job_failures_path(7), "");
    EXPECT_FALSE(remove_job_folder(7));
    EXPECT_TRUE(fs::exists(m_root / "elsewhere/keep.txt"));
}
