// process_messages.cpp: the datagram transport of window messages between processes.
//
// A datagram is exactly 32 bytes in the machine's byte order (both ends run on one machine):
//   0  4 bytes  "VWM1"
//   4  uint32   message number
//   8  uint64   target window (0: the window exposed on the receiving socket)
//   16 uint64   wParam
//   24 int64    lParam
// Anything else (another size, another tag, a sender of another user) is dropped.
#include "platform/process_messages.h"

#include "platform/hex_digits.h"
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

constexpr std::size_t kDatagramSize = 32;
constexpr char kTag[4] = {'V', 'W', 'M', '1'};
constexpr int kSendAttempts = 5;

// A folder we may trust with sockets: a real folder (not a link), ours, closed to others.
bool checked_folder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool is_folder(const char* path)
{
    struct stat st
    {
    };
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Class names become file names: letters, digits, "-" and "." stay, every other byte is "_"
// and two hexadecimal digits, so distinct names give distinct files. A long name keeps its
// start and gets a hash of the whole, to stay inside the socket path limit.
std::string socket_name_for_class(std::string_view class_name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "c-";
    for (const char ch : class_name)
    {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.')
            out += ch;
        else
        {
            out += '_';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    constexpr std::size_t kMax = 64;
    if (out.size() > kMax)
    {
        std::uint64_t h = 14695981039346656037ull;
        for (const char c : class_name)
        {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        out.resize(kMax - 17);
        out += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            out += kHex[(h >> shift) & 15];
    }
    return out;
}

bool make_address(const std::string& path, sockaddr_un& addr, socklen_t& len)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// A receiving socket bound at path, with the senders' credentials attached to each datagram.
int bind_socket(const std::string& path)
{
    sockaddr_un addr;
    socklen_t len = 0;
    if (!make_address(path, addr, len))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Exposed
{
    HWND window = 0;
    int fd = -1;
    int lock_fd = -1;
    std::string path;
};

struct Receiver
{
    std::mutex mutex;
    std::thread thread;
    bool running = false;
    bool stopping = false;
    pid_t owner = 0;
    std::string folder;
    int wake_read = -1;
    int wake_write = -1;
    int pid_fd = -1;
    std::string pid_path;
    std::map<std::string, Exposed> exposed; // by class name
    std::vector<int> to_close;              // socket fds only the reader thread may close
};

Receiver& receiver()
{
    static Receiver* r = new Receiver; // outlives every caller, as the thread may still run
    return *r;
}

void wake(Receiver& r)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(r.wake_write, &byte, 1); // a full pipe is awake
}

// Drops the exposed entry; the socket itself is closed by the reader thread, which may be
// polling it. Called with the lock held.
void unexpose_locked(Receiver& r, std::map<std::string, Exposed>::iterator it, bool on_reader)
{
    ::unlink(it->second.path.c_str());
    ::close(it->second.lock_fd); // releases the name for the next binder
    if (on_reader)
        ::close(it->second.fd);
    else
    {
        r.to_close.push_back(it->second.fd);
        wake(r);
    }
    r.exposed.erase(it);
}

// Reads every waiting datagram of one socket. class_name is empty for the process socket.
void read_socket(Receiver& r, int fd, const std::string& class_name)
{
    for (;;)
    {
        unsigned char data[kDatagramSize + 1];
        alignas(
            cmsghdr) unsigned char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 4)];
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: nothing more waiting
        }
        bool same_user = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        {
            if (c->cmsg_level != SOL_SOCKET)
                continue;
            if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
            {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                same_user = cred.uid == ::getuid();
            }
            else if (c->cmsg_type == SCM_RIGHTS)
            {
                // Descriptors nobody asked for: close them so a sender cannot fill our table.
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i)
                {
                    int passed;
                    std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                    ::close(passed);
                }
            }
        }
        if (!same_user || n != static_cast<ssize_t>(kDatagramSize) || (msg.msg_flags & MSG_TRUNC) ||
            std::memcmp(data, kTag, sizeof kTag) != 0)
            continue;
        std::uint32_t number;
        std::uint64_t window, wparam;
        std::int64_t lparam;
        std::memcpy(&number, data + 4, 4);
        std::memcpy(&window, data + 8, 8);
        std::memcpy(&wparam, data + 16, 8);
        std::memcpy(&lparam, data + 24, 8);
        if (class_name.empty())
        {
            post_message(window, number, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
            continue;
        }
        std::lock_guard lock(r.mutex);
        auto it = r.exposed.find(class_name);
        if (it == r.exposed.end() || it->second.fd != fd)
            return; // unexposed meanwhile
        if (window != 0 && window != it->second.window)
            continue;
        if (!post_message(it->second.window, number, static_cast<WPARAM>(wparam),
                          static_cast<LPARAM>(lparam)))
        {
            unexpose_locked(r, it, true); // the window is gone: stop answering for it
            return;
        }
    }
}

void run_reader(Receiver& r)
{
    std::vector<pollfd> fds;
    std::vector<std::string> names;
    for (;;)
    {
        fds.clear();
        names.clear();
        {
            std::lock_guard lock(r.mutex);
            if (r.stopping)
                return;
            for (const int fd : r.to_close)
                ::close(fd);
            r.to_close.clear();
            fds.push_back({r.wake_read, POLLIN, 0});
            names.emplace_back();
            fds.push_back({r.pid_fd, POLLIN, 0});
            names.emplace_back();
            for (const auto& [name, e] : r.exposed)
            {
                fds.push_back({e.fd, POLLIN, 0});
                names.push_back(name);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue; // EINTR
        if (fds[0].revents)
        {
            char buf[64];
            while (::read(r.wake_read, buf, sizeof buf) > 0)
            {
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                read_socket(r, fds[i].fd, names[i]);
    }
}

void stop_at_exit()
{
    stop_process_messages();
}

// Starts the reader and binds the process socket. Called with the lock held.
bool start_locked(Receiver& r)
{
    if (r.running && r.owner == ::getpid())
        return true;
    if (r.running)
        return false; // a forked child: the reader thread stayed in the parent
    const std::string folder = message_socket_folder();
    if (folder.empty())
        return false;
    const pid_t pid = ::getpid();
    const std::string path = folder + "/p-" + std::to_string(pid);
    ::unlink(path.c_str()); // left by a dead process that had our process id
    const int fd = bind_socket(path);
    if (fd < 0)
        return false;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    r.folder = folder;
    r.pid_fd = fd;
    r.pid_path = path;
    r.wake_read = pipe_fds[0];
    r.wake_write = pipe_fds[1];
    r.owner = pid;
    r.stopping = false;
    r.running = true;
    r.thread = std::thread(run_reader, std::ref(r));
    static const bool registered = std::atexit(stop_at_exit) == 0;
    (void)registered;
    return true;
}

std::optional<CWindowAddress> address_for_socket(const std::string& path, HWND window)
{
    sockaddr_un addr;
    socklen_t len = 0;
    if (!make_address(path, addr, len))
        return std::nullopt;
    return CWindowAddress{path, window};
}

} // namespace

std::string message_socket_folder()
{
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && is_folder(xdg))
    {
        const std::string path = std::string(xdg) + "/vorda";
        return checked_folder(path) ? path : std::string();
    }
    const std::string path = "/tmp/vorda-" + std::to_string(::geteuid());
    return checked_folder(path) ? path : std::string();
}

bool expose_window(HWND window, std::string_view class_name)
{
    if (class_name.empty() || !is_window(window))
        return false;
    Receiver& r = receiver();
    std::lock_guard lock(r.mutex);
    if (!start_locked(r))
        return false;
    const std::string name(class_name);
    if (auto it = r.exposed.find(name); it != r.exposed.end())
        return it->second.window == window;
    Exposed e;
    e.window = window;
    e.path = r.folder + "/" + socket_name_for_class(class_name);
    // The lock file says whether a live process holds the name; the lock goes with the process,
    // so a socket file found without a holder is stale and is replaced.
    const std::string lock_path = e.path + ".lock";
    e.lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (e.lock_fd < 0)
        return false;
    if (::flock(e.lock_fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(e.lock_fd);
        return false;
    }
    ::unlink(e.path.c_str());
    e.fd = bind_socket(e.path);
    if (e.fd < 0)
    {
        ::close(e.lock_fd);
        return false;
    }
    r.exposed.emplace(name, std::move(e));
    wake(r);
    return true;
}

void unexpose_window(std::string_view class_name)
{
    Receiver& r = receiver();
    std::lock_guard lock(r.mutex);
    if (!r.running || r.owner != ::getpid())
        return;
    auto it = r.exposed.find(std::string(class_name));
    if (it != r.exposed.end())
        unexpose_locked(r, it, false);
}

std::optional<CWindowAddress> find_process_window(std::string_view class_name)
{
    if (class_name.empty())
        return std::nullopt;
    const std::string folder = message_socket_folder();
    if (folder.empty())
        return std::nullopt;
    const std::string path = folder + "/" + socket_name_for_class(class_name);
    sockaddr_un addr;
    socklen_t len = 0;
    if (!make_address(path, addr, len))
        return std::nullopt;
    // A datagram socket connects only to a bound, live socket: a file left by a dead process
    // refuses.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    const bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
    ::close(fd);
    if (!live)
        return std::nullopt;
    return CWindowAddress{path, 0};
}

std::string process_window_address(HWND window)
{
    if (!is_window(window))
        return {};
    Receiver& r = receiver();
    {
        std::lock_guard lock(r.mutex);
        if (!start_locked(r))
            return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool started = false;
    for (int shift = 60; shift >= 0; shift -= 4)
    {
        const auto digit = static_cast<unsigned>((window >> shift) & 15);
        if (digit != 0 || started || shift == 0)
        {
            out += kHex[digit];
            started = true;
        }
    }
    return out;
}

std::optional<CWindowAddress> parse_window_address(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    HWND window = 0;
    for (const char c : text)
    {
        const int digit = hex_digit_value(c);
        if (digit < 0)
            return std::nullopt;
        window = (window << 4) | static_cast<unsigned>(digit);
    }
    const auto pid = static_cast<std::uint64_t>(window >> 32);
    if (pid == 0 || (window & 0xFFFFFFFFu) == 0)
        return std::nullopt;
    if (pid == static_cast<std::uint64_t>(::getpid()))
        return CWindowAddress{{}, window};
    const std::string folder = message_socket_folder();
    if (folder.empty())
        return std::nullopt;
    return address_for_socket(folder + "/p-" + std::to_string(pid), window);
}

bool post_process_message(const CWindowAddress& target, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (target.socket_path.empty())
        return post_message(target.window, msg, wparam, lparam);
    sockaddr_un addr;
    socklen_t len = 0;
    if (!make_address(target.socket_path, addr, len))
        return false;
    unsigned char data[kDatagramSize];
    const auto number = static_cast<std::uint32_t>(msg);
    const auto window = static_cast<std::uint64_t>(target.window);
    const auto wp = static_cast<std::uint64_t>(wparam);
    const auto lp = static_cast<std::int64_t>(lparam);
    std::memcpy(data, kTag, 4);
    std::memcpy(data + 4, &number, 4);
    std::memcpy(data + 8, &window, 8);
    std::memcpy(data + 16, &wp, 8);
    std::memcpy(data + 24, &lp, 8);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    for (int attempt = 0; attempt < kSendAttempts && !sent; ++attempt)
    {
        if (::sendto(fd, data, sizeof data, MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&addr), len) == sizeof data)
            sent = true;
        else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the reader is behind
        else
            break; // gone (ENOENT, ECONNREFUSED) or refused: drop
    }
    ::close(fd);
    return sent;
}

void stop_process_messages()
{
    Receiver& r = receiver();
    std::thread thread;
    {
        std::lock_guard lock(r.mutex);
        if (!r.running || r.owner != ::getpid())
            return;
        r.stopping = true;
        wake(r);
        thread = std::move(r.thread);
    }
    thread.join();
    std::lock_guard lock(r.mutex);
    for (auto& [name, e] : r.exposed)
    {
        ::unlink(e.path.c_str());
        ::close(e.lock_fd);
        ::close(e.fd);
    }
    r.exposed.clear();
    for (const int fd : r.to_close)
        ::close(fd);
    r.to_close.clear();
    ::unlink(r.pid_path.c_str());
    ::close(r.pid_fd);
    ::close(r.wake_read);
    ::close(r.wake_write);
    r.pid_fd = r.wake_read = r.wake_write = -1;
    r.running = false;
}
