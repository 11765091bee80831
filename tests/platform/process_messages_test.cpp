/*
 * Checks messages posted to windows of the same or another process through Unix datagram sockets,
 * addressed by a hexadecimal text or by an exposed class name. The sockets live under
 * XDG_RUNTIME_DIR, which runtime() points at a fresh folder before a test body runs. Target
 * windows record what arrives while the test pumps messages. Cross-process cases start this same
 * program again with one test selected, or fork a sender, and raw datagrams imitate broken
 * senders.
 */
#include "platform/process_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{

// Made on first use (and inherited by the child process), so the sockets live in a folder of
// this run only and a run that only lists the tests leaves nothing behind.
bool g_made_runtime = false;

const std::string& runtime()
{
    // The static makes this run once per process. The child takes over the inherited folder and
    // leaves g_made_runtime false; the parent creates the folder and exports it, so both look for
    // sockets in the same place.
    static const std::string folder = []
    {
        if (const char* child = std::getenv("VORDA_MESSAGES_CHILD"); child && *child)
            return std::string(std::getenv("XDG_RUNTIME_DIR"));
        // mkdtemp replaces the six X characters in place, so tmpl holds the real folder name
        // afterwards.
        std::string tmpl = (fs::temp_directory_path() / "vorda-pm-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        ::setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
        g_made_runtime = true;
        return tmpl;
    }();
    return folder;
}

class ProcessMessages : public testing::Test
{
protected:
    void SetUp() override { runtime(); }
};
using ProcessMessagesChild = ProcessMessages;

// Removes the run's folder at the end (the child leaves it to its parent).
class RuntimeFolderCleanup : public testing::Environment
{
public:
    void TearDown() override
    {
        // Messaging is stopped before its socket folder is deleted.
        stop_process_messages();
        // Without this check, the call to runtime() below would itself create a folder in a run
        // that never needed one, and a child would delete its parent's.
        if (g_made_runtime)
        {
            std::error_code ec;
            fs::remove_all(runtime(), ec);
        }
    }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
[[maybe_unused]] testing::Environment* const g_cleanup =
    testing::AddGlobalTestEnvironment(new RuntimeFolderCleanup);

struct Received
{
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
};

// A window that records each message it receives. The handler captures this, so a Target must stay
// where it was built. got is declared before hwnd so that it exists before the window does and
// outlives the destroy_window call in the destructor.
struct Target
{
    std::vector<Received> got;
    HWND hwnd = create_window(
        [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT
        {
            got.push_back({msg, w, l});
            return 0;
        });
    ~Target() { destroy_window(hwnd); }
    // Returns as soon as n messages are there, or false after ten seconds. More may still follow,
    // so tests that need an exact count check got.size() afterwards.
    bool wait_for(std::size_t n)
    {
        return wait_while_pumping([&] { return got.size() >= n; }, 10s);
    }
};

constexpr const char* kClass = "Vorda Test/Class_1";

// Sends raw bytes to a socket path, as a foreign or broken sender would.
bool send_raw(const std::string& path, const void* data, std::size_t size)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // True means the kernel took the whole datagram, not that the receiver accepted it. An empty
    // datagram counts as sent too, since sendto then returns 0.
    const bool ok = ::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
                    static_cast<ssize_t>(size);
    ::close(fd);
    return ok;
}

std::vector<unsigned char> datagram(HWND window, UINT msg, WPARAM w, LPARAM l)
{
    // Layout in native byte order: tag at 0, message at 4, window at 8, wparam at 16, lparam at
    // 24, 32 bytes in total.
    std::vector<unsigned char> d(32);
    std::memcpy(d.data(), "VWM1", 4);
    std::memcpy(d.data() + 4, &msg, 4);
    std::memcpy(d.data() + 8, &window, 8);
    std::memcpy(d.data() + 16, &w, 8);
    std::memcpy(d.data() + 24, &l, 8);
    return d;
}

// Runs this test program again as a child that executes one test in child mode.
int run_child(const std::string& filter, const std::string& target)
{
    // All strings are gathered before any pointer is taken, because a growing vector could move
    // them and leave envp dangling.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e)
        env_strings.emplace_back(*e);
    env_strings.push_back("VORDA_MESSAGES_CHILD=1");
    env_strings.push_back("VORDA_MESSAGES_TARGET=" + target);
    std::vector<char*> envp;
    envp.reserve(env_strings.size());
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // This link leads to the running program's own binary, so the child runs the same build
    // wherever it was started from.
    std::string exe = "/proc/self/exe";
    std::string arg = "--gtest_filter=" + filter;
    char* argv[] = {exe.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by a signal yields -1. A skipped test exits with 0 just like a passed one, so
    // callers must also check that the messages came.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(ProcessMessages, SocketFolderIsPrivateAndChecked)
{
    const std::string folder = message_socket_folder();
    ASSERT_EQ(folder, runtime() + "/vorda");
    struct stat st
    {
    };
    // lstat does not follow links, so a link in the folder's place would show up as itself.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder open to others, or a symbolic link in its place, is refused.
    const std::string other = runtime() + "/other";
    fs::create_directories(other);
    ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
    fs::create_directory(other + "/vorda");
    ::chmod((other + "/vorda").c_str(), 0755);
    EXPECT_EQ(message_socket_folder(), "");
    fs::remove(other + "/vorda");
    // The link leads to the good folder, so only its being a link can be the reason for refusal.
    fs::create_directory_symlink(folder, other + "/vorda");
    EXPECT_EQ(message_socket_folder(), "");
    ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    fs::remove_all(other);
    // The earlier refusals must not stick: with the variable restored, the same folder is accepted
    // again.
    EXPECT_EQ(message_socket_folder(), folder);
}

TEST_F(ProcessMessages, AddressTextsRoundTripAndBadOnesAreRefused)
{
    Target t;
    const std::string text = process_window_address(t.hwnd);
    ASSERT_FALSE(text.empty());
    auto local = parse_window_address(text);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->window, t.hwnd);
    EXPECT_TRUE(local->socket_path.empty()); // this process: posted directly
    ASSERT_TRUE(parse_window_address("0x" + text));
    EXPECT_TRUE(post_process_message(*local, WM_USER, 1, 2));
    ASSERT_TRUE(t.wait_for(1));

    // The upper 32 bits are the process id and the lower 32 the window: 0x7fffffff is 2147483647
    // and the window part is 3. Linux never hands out process ids that high, so the post below
    // finds no receiver.
    auto foreign = parse_window_address("7fffffff00000003");
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->window, 0x7fffffff00000003u);
    EXPECT_EQ(foreign->socket_path, message_socket_folder() + "/p-2147483647");
    EXPECT_FALSE(post_process_message(*foreign, WM_USER, 0, 0)); // no such process

    // "1" has no process part, "100000000" is process 1 with window part 0, and the long one has
    // 17 digits where 64 bits hold 16. The last two carry a sign and a space, which strtoull would
    // have let through.
    for (const char* bad : {"", "0x", "xyz", "12g4", "1", "100000000", "11234567812345678",
                            "-100000001", " 100000001"})
        EXPECT_FALSE(parse_window_address(bad)) << bad;
    EXPECT_EQ(process_window_address(0), "");
}

TEST_F(ProcessMessages, AnotherProcessPostsByClassAndByAddress)
{
    Target t;
    ASSERT_TRUE(expose_window(t.hwnd, kClass));
    const std::string address = process_window_address(t.hwnd);
    ASSERT_FALSE(address.empty());
    // This blocks until the child has exited, without pumping; its messages wait and are collected
    // by wait_for below.
    const int rc = run_child("ProcessMessagesChild.PostsToParent", address);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(t.wait_for(2));
    ASSERT_EQ(t.got.size(), 2u);
    // The child posts by address first and by class second, and the order is kept. The negative
    // lparam shows that the sign survives the trip.
    EXPECT_EQ(t.got[0].msg, WM_USER + 5);
    EXPECT_EQ(t.got[0].wparam, 42u);
    EXPECT_EQ(t.got[0].lparam, -7);
    // The same name registers to the same number in the other process.
    EXPECT_EQ(t.got[1].msg, register_window_message("RWM_STOPSCANANDCLOSE"));
    EXPECT_EQ(t.got[1].wparam, 0x10204080u);
    unexpose_window(kClass);
    EXPECT_FALSE(find_process_window(kClass));
}

TEST_F(ProcessMessagesChild, PostsToParent)
{
    const char* target = std::getenv("VORDA_MESSAGES_TARGET");
    // In an ordinary run these variables are unset, and the test skips itself.
    if (!std::getenv("VORDA_MESSAGES_CHILD") || !target)
        GTEST_SKIP() << "runs only as the child of AnotherProcessPostsByClassAndByAddress";
    auto by_address = parse_window_address(target);
    ASSERT_TRUE(by_address);
    // The address names the parent, so unlike in the parent itself it must lead to a socket.
    ASSERT_FALSE(by_address->socket_path.empty());
    ASSERT_TRUE(post_process_message(*by_address, WM_USER + 5, 42, -7));
    // A class exposed by the parent cannot be taken over while the parent lives.
    const HWND mine = create_window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_FALSE(expose_window(mine, kClass));
    auto by_class = find_process_window(kClass);
    ASSERT_TRUE(by_class);
    ASSERT_TRUE(post_process_message(*by_class, register_window_message("RWM_STOPSCANANDCLOSE"),
                                     0x10204080, 0));
}

TEST_F(ProcessMessages, MalformedDatagramsAreDropped)
{
    Target t;
    const std::string address = process_window_address(t.hwnd);
    const std::string socket = message_socket_folder() + "/p-" + std::to_string(::getpid());
    auto good = datagram(t.hwnd, WM_USER + 2, 0, 0);
    auto bad_tag = good;
    bad_tag[0] = 'X';
    auto long_one = good;
    long_one.push_back(0);
    // A well-formed datagram for a window number that is not in use.
    auto to_nowhere = datagram(t.hwnd + 1000, WM_USER + 3, 0, 0);
    // Cut one byte short of 32; the next one is a byte too long.
    EXPECT_TRUE(send_raw(socket, good.data(), 31));
    EXPECT_TRUE(send_raw(socket, long_one.data(), long_one.size()));
    EXPECT_TRUE(send_raw(socket, bad_tag.data(), bad_tag.size()));
    EXPECT_TRUE(send_raw(socket, to_nowhere.data(), to_nowhere.size()));
    EXPECT_TRUE(send_raw(socket, "", 0));
    // The valid datagram goes last. Datagrams on a Unix socket keep their order, so its arrival
    // means the bad ones were already read.
    EXPECT_TRUE(send_raw(socket, good.data(), good.size()));
    ASSERT_TRUE(t.wait_for(1));
    // Pumps a little longer so that a wrongly accepted message would still be counted.
    wait_while_pumping([] { return false; }, 20ms);
    ASSERT_EQ(t.got.size(), 1u);
    EXPECT_EQ(t.got[0].msg, WM_USER + 2);
}

TEST_F(ProcessMessages, DatagramsFromAnotherUserAreDropped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    Target t;
    ASSERT_FALSE(process_window_address(t.hwnd).empty());
    const std::string socket = message_socket_folder() + "/p-" + std::to_string(::getpid());
    // Built before the fork, so the child only has to make system calls and simple copies.
    const auto foreign = datagram(t.hwnd, WM_USER + 1, 0, 0);
    // The child connects while still root (the folder is closed to others), then becomes
    // nobody and sends: the credentials the receiver sees are those at the time of sending.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on each path, so it never runs the test program's own
    // cleanup, which would remove the shared folder. Its exit code tells the failed step: 2 for
    // connecting, 3 for changing user, 4 for sending.
    if (pid == 0)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(2);
        // The group goes first, because after setuid the process may no longer change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(::send(fd, foreign.data(), foreign.size(), 0) == 32 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // Then one of our own: once it arrives, the foreign one, queued before it, was read.
    const auto own = datagram(t.hwnd, WM_USER + 2, 0, 0);
    ASSERT_TRUE(send_raw(socket, own.data(), own.size()));
    ASSERT_TRUE(t.wait_for(1));
    ASSERT_EQ(t.got.size(), 1u);
    EXPECT_EQ(t.got[0].msg, WM_USER + 2);
}

TEST_F(ProcessMessages, StaleSocketsCountAsNotFoundAndAreReplaced)
{
    // A socket file whose process is gone: bound, then closed without removing it.
    const std::string name = "Stale Class";
    // The space in the class name appears in the file name as "_20", its hexadecimal code after an
    // underscore.
    const std::string path = message_socket_folder() + "/c-Stale_20Class";
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        // bind creates the socket file, and closing the descriptor does not remove it, which
        // leaves just what a crashed process would.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(find_process_window(name));
    EXPECT_FALSE(post_process_message(CWindowAddress{path, 0}, WM_USER, 0, 0));

    Target t;
    // Exposing succeeds although the stale file is still there, so a dead socket does not block
    // the name.
    ASSERT_TRUE(expose_window(t.hwnd, name));
    EXPECT_TRUE(expose_window(t.hwnd, name)); // again, same window: fine
    {
        Target other;
        EXPECT_FALSE(expose_window(other.hwnd, name)); // the name is taken
    }
    auto found = find_process_window(name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->socket_path, path);
    ASSERT_TRUE(post_process_message(*found, WM_USER + 9, 1, 1));
    ASSERT_TRUE(t.wait_for(1));
    EXPECT_EQ(t.got[0].msg, WM_USER + 9);

    // Once the window is gone, the next message makes the receiver drop the name.
    destroy_window(t.hwnd);
    // Posting still succeeds, since the receiving socket is alive; the missing window is noticed
    // only when the message is read, hence the pumping below.
    EXPECT_TRUE(post_process_message(*found, WM_USER, 0, 0));
    EXPECT_TRUE(wait_while_pumping([&] { return !find_process_window(name); }, 5s));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ProcessMessages, LongAndOddClassNamesGetSafeDistinctSockets)
{
    Target a, b;
    // 300 characters exceed both the usual 255-byte limit for a file name and the 108 bytes of a
    // Linux socket address.
    const std::string long_name(300, 'x');
    const std::string odd = "../../etc/x\n";
    ASSERT_TRUE(expose_window(a.hwnd, long_name));
    ASSERT_TRUE(expose_window(b.hwnd, odd));
    for (const auto& entry : fs::directory_iterator(message_socket_folder()))
        EXPECT_LE(entry.path().filename().string().size(), 70u);
    auto fa = find_process_window(long_name);
    auto fb = find_process_window(odd);
    ASSERT_TRUE(fa && fb);
    EXPECT_NE(fa->socket_path, fb->socket_path);
    // The slashes and dots in the odd name must not lead out of the socket folder.
    EXPECT_EQ(fs::path(fb->socket_path).parent_path(), message_socket_folder());
    // One character shorter than the exposed name: names that are shortened for the file system
    // must still be told apart.
    EXPECT_FALSE(find_process_window(std::string(299, 'x')));
    unexpose_window(long_name);
    unexpose_window(odd);
}
