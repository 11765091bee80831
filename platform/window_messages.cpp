// window_messages.cpp: the window table, the per-thread queues and the pumps.
//
// One table maps handles to windows; each window points at the queue of the thread that created
// it. A queue holds the sends waiting for that thread, its posts in order, and the quit flag.
// Lock order: the table's mutex before a queue's mutex; no lock is held while a procedure or a
// wake-up callback runs, so procedures may post, send, destroy and wait freely.
#include "platform/window_messages.h"

#include "platform/adaptive_mutex.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{

struct Queue;

// A send waiting for the target's thread; the sender sleeps on its own queue until done.
struct SendRecord
{
    HWND window = 0;
    UINT msg = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    std::shared_ptr<Queue> sender;
    LRESULT result = 0; // written under sender->mutex
    bool done = false;  // written under sender->mutex
};

struct Post
{
    HWND window;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    std::uint64_t seq;
};

using Callback = std::shared_ptr<const std::function<void()>>;

// The queue's and the table's locks are taken for every post, by every agent for every page
// and link it reports, and held for a moment each: they spin before they sleep.
struct Queue
{
    CAdaptiveMutex mutex;
    std::condition_variable_any cv; // waited on by the owning thread only
    std::deque<std::shared_ptr<SendRecord>> sends;
    std::deque<Post> posts;
    std::uint64_t next_seq = 0;
    bool quit = false;
    int quit_code = 0;
    bool closed = false; // the owning thread has ended
    // The owner is in a wait of at most kPollingWait, which ends by itself soon enough that a
    // post need not wake it (wait_while_pumping's slices); a send still does.
    bool polling = false;
    Callback wakeup;
    Callback idle;          // owner thread only
    int last_quit_code = 0; // owner thread only

    bool has_message() const { return !sends.empty() || !posts.empty() || quit; }
};

struct Window
{
    WindowProcedure procedure;
    std::string class_name;
    std::shared_ptr<Queue> queue;
    std::atomic<bool> alive{true};
};

struct Registry
{
    CAdaptiveMutex mutex;
    std::map<HWND, std::shared_ptr<Window>> windows;
    std::uint32_t counter = 0; // under mutex

    std::mutex names_mutex;
    std::unordered_map<std::string, UINT> by_name;
    std::unordered_map<UINT, std::string> by_number;
};

// Never destroyed: worker threads may still post while the process exits, and registered
// message numbers are taken during static initialisation.
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

void complete(const std::shared_ptr<SendRecord>& record, LRESULT result)
{
    Queue& sender = *record->sender;
    {
        std::lock_guard lock(sender.mutex);
        record->result = result;
        record->done = true;
    }
    sender.cv.notify_all();
}

// The calling thread's queue. When the thread ends, sends still waiting for it are answered
// with 0 and later posts and sends to its windows fail, so no sender waits forever.
struct ThreadQueue
{
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    ThreadQueue() = default;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    ~ThreadQueue()
    {
        std::deque<std::shared_ptr<SendRecord>> orphans;
        {
            std::lock_guard lock(queue->mutex);
            queue->closed = true;
            orphans.swap(queue->sends);
            queue->posts.clear();
            queue->wakeup.reset();
            queue->idle.reset();
        }
        for (const auto& r : orphans)
            complete(r, 0);
    }
};

const std::shared_ptr<Queue>& current_queue()
{
    static thread_local ThreadQueue tq;
    return tq.queue;
}

std::shared_ptr<Window> find(HWND window)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.windows.find(window);
    return it == reg.windows.end() ? nullptr : it->second;
}

LRESULT deliver(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    // The shared pointer keeps the procedure alive while it runs, even when it destroys its
    // own window.
    const std::shared_ptr<Window> w = find(window);
    if (!w || !w->alive.load())
        return 0;
    return w->procedure(msg, wparam, lparam);
}

void notify(Queue& q, const Callback& wakeup)
{
    q.cv.notify_all();
    if (wakeup)
        (*wakeup)();
}

// The longest a waiting queue sleeps before it looks again by itself: posts wake it only when
// they may be needed, and this bounds what a wake-up lost to a race could cost.
constexpr std::chrono::milliseconds kLostWakeupBound{100};
// Waits no longer than this are slices of a polling loop.
constexpr std::chrono::milliseconds kPollingWait{1};

// Time-outs this long mean "no time-out"; adding them to now() would overflow.
constexpr std::chrono::milliseconds kForever = std::chrono::hours(24 * 365 * 10);

} // namespace

HWND create_window(WindowProcedure procedure, std::string_view class_name)
{
    auto w = std::make_shared<Window>();
    w->procedure = std::move(procedure);
    w->class_name = std::string(class_name);
    w->queue = current_queue();
    const auto pid = static_cast<std::uint64_t>(::getpid()) & 0xFFFFFFFFu;
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    // 2^32 windows in one process would be needed before a number could come round again.
    const HWND handle = (pid << 32) | ++reg.counter;
    reg.windows.emplace(handle, std::move(w));
    return handle;
}

void destroy_window(HWND window)
{
    std::shared_ptr<Window> keep; // released after the locks, so the procedure dies unlocked
    std::vector<std::shared_ptr<SendRecord>> orphans;
    {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        auto it = reg.windows.find(window);
        if (it == reg.windows.end())
            return;
        keep = std::move(it->second);
        reg.windows.erase(it);
        keep->alive.store(false);
        Queue& q = *keep->queue;
        std::lock_guard qlock(q.mutex);
        std::erase_if(q.posts, [window](const Post& p) { return p.window == window; });
        for (auto s = q.sends.begin(); s != q.sends.end();)
        {
            if ((*s)->window == window)
            {
                orphans.push_back(std::move(*s));
                s = q.sends.erase(s);
            }
            else
                ++s;
        }
    }
    for (const auto& r : orphans)
        complete(r, 0);
}

bool is_window(HWND window)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.windows.count(window) != 0;
}

bool post_message(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    std::shared_ptr<Queue> q;
    Callback wakeup;
    bool waiting_possible = false;
    {
        // The push happens under the table's lock, so a destroy_window that follows it is
        // sure to find and discard the post.
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        auto it = reg.windows.find(window);
        if (it == reg.windows.end())
            return false;
        q = it->second->queue;
        std::lock_guard qlock(q->mutex);
        if (q->closed)
            return false;
        // The owner waits only while its queue is empty, so only the post that ends that needs
        // to wake it; the rest of a burst (an agent posts for every page and link) costs no
        // system call.
        waiting_possible = !q->has_message() && !q->polling;
        q->posts.push_back(Post{window, msg, wparam, lparam, q->next_seq++});
        wakeup = q->wakeup;
    }
    if (waiting_possible)
        q->cv.notify_all();
    if (wakeup)
        (*wakeup)();
    return true;
}

LRESULT send_message(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    const std::shared_ptr<Queue>& self = current_queue();
    auto record = std::make_shared<SendRecord>();
    std::shared_ptr<Queue> target;
    Callback wakeup;
    {
        Registry& reg = registry();
        std::unique_lock lock(reg.mutex);
        auto it = reg.windows.find(window);
        if (it == reg.windows.end())
            return 0;
        if (it->second->queue == self)
        {
            const std::shared_ptr<Window> w = it->second;
            lock.unlock();
            return w->procedure(msg, wparam, lparam);
        }
        target = it->second->queue;
        record->window = window;
        record->msg = msg;
        record->wparam = wparam;
        record->lparam = lparam;
        record->sender = self;
        std::lock_guard qlock(target->mutex);
        if (target->closed)
            return 0;
        target->sends.push_back(record);
        wakeup = target->wakeup;
    }
    notify(*target, wakeup);

    // Serve sends made to this thread's windows while waiting, so two threads sending to each
    // other do not deadlock.
    Queue& q = *self;
    std::unique_lock lock(q.mutex);
    for (;;)
    {
        if (record->done)
            return record->result;
        if (!q.sends.empty())
        {
            auto incoming = std::move(q.sends.front());
            q.sends.pop_front();
            lock.unlock();
            complete(incoming,
                     deliver(incoming->window, incoming->msg, incoming->wparam, incoming->lparam));
            lock.lock();
            continue;
        }
        // Bounded, so that a wake-up lost between a post and this wait costs a moment, never
        // the program.
        q.cv.wait_for(lock, kLostWakeupBound);
    }
}

void post_quit_message(int exit_code)
{
    const std::shared_ptr<Queue>& q = current_queue();
    Callback wakeup;
    {
        std::lock_guard lock(q->mutex);
        q->quit = true;
        q->quit_code = exit_code;
        wakeup = q->wakeup;
    }
    notify(*q, wakeup);
}

bool pump_messages()
{
    Queue& q = *current_queue();
    std::unique_lock lock(q.mutex);
    const std::uint64_t limit = q.next_seq;
    for (;;)
    {
        if (!q.sends.empty())
        {
            auto record = std::move(q.sends.front());
            q.sends.pop_front();
            lock.unlock();
            complete(record, deliver(record->window, record->msg, record->wparam, record->lparam));
            lock.lock();
            continue;
        }
        if (!q.posts.empty() && q.posts.front().seq < limit)
        {
            const Post p = q.posts.front();
            q.posts.pop_front();
            lock.unlock();
            deliver(p.window, p.msg, p.wparam, p.lparam);
            lock.lock();
            continue;
        }
        break;
    }
    if (q.quit)
    {
        q.quit = false;
        q.last_quit_code = q.quit_code;
        return false;
    }
    return true;
}

int last_quit_code()
{
    Queue& q = *current_queue();
    std::lock_guard lock(q.mutex);
    return q.last_quit_code;
}

bool wait_for_message(std::chrono::milliseconds timeout)
{
    Queue& q = *current_queue();
    std::unique_lock lock(q.mutex);
    auto pred = [&q] { return q.has_message(); };
    if (timeout >= kForever)
    {
        while (!q.cv.wait_for(lock, kLostWakeupBound, pred))
        {
        }
        return true;
    }
    // A wait this short looks again by itself before anyone could tell: posts need not wake it.
    q.polling = timeout <= kPollingWait;
    const bool got = q.cv.wait_for(lock, std::max(timeout, std::chrono::milliseconds(0)), pred);
    q.polling = false;
    return got;
}

bool wait_while_pumping(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    using clock = std::chrono::steady_clock;
    const bool forever = timeout >= kForever;
    const clock::time_point deadline = forever ? clock::time_point::max() : clock::now() + timeout;
    bool quit_taken = false;
    int quit_code = 0;
    bool result = false;
    for (;;)
    {
        if (done())
        {
            result = true;
            break;
        }
        if (!pump_messages())
        {
            // Held until the wait ends: the outer loop must still see it.
            quit_taken = true;
            quit_code = last_quit_code();
        }
        Callback idle;
        {
            Queue& q = *current_queue();
            std::lock_guard lock(q.mutex);
            idle = q.idle;
        }
        if (idle)
            (*idle)();
        if (done())
        {
            result = true;
            break;
        }
        auto slice = std::chrono::milliseconds(1);
        if (!forever)
        {
            const auto left = deadline - clock::now();
            if (left <= clock::duration::zero())
                break;
            slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        wait_for_message(slice);
    }
    if (quit_taken)
        post_quit_message(quit_code);
    return result;
}

UINT register_window_message(std::string_view name)
{
    if (name.empty())
        return 0;
    std::uint32_t h = 2166136261u;
    for (const char c : name)
    {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    constexpr UINT kFirst = 0xC000;
    constexpr UINT kCount = 0x4000;
    Registry& reg = registry();
    std::lock_guard lock(reg.names_mutex);
    const std::string key(name);
    if (auto it = reg.by_name.find(key); it != reg.by_name.end())
        return it->second;
    UINT offset = h % kCount;
    for (UINT tries = 0; tries < kCount; ++tries, offset = (offset + 1) % kCount)
    {
        const UINT number = kFirst + offset;
        if (reg.by_number.count(number) == 0)
        {
            reg.by_number.emplace(number, key);
            reg.by_name.emplace(key, number);
            return number;
        }
    }
    return 0; // every number taken
}

HWND find_window(std::string_view class_name)
{
    if (class_name.empty())
        return 0;
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (const auto& [handle, w] : reg.windows)
        if (w->class_name == class_name)
            return handle;
    return 0;
}

void set_queue_wakeup(std::function<void()> wakeup)
{
    const std::shared_ptr<Queue>& q = current_queue();
    Callback cb =
        wakeup ? std::make_shared<const std::function<void()>>(std::move(wakeup)) : nullptr;
    std::lock_guard lock(q->mutex);
    q->wakeup = std::move(cb);
}

void set_wait_idle(std::function<void()> idle)
{
    const std::shared_ptr<Queue>& q = current_queue();
    Callback cb = idle ? std::make_shared<const std::function<void()>>(std::move(idle)) : nullptr;
    std::lock_guard lock(q->mutex);
    q->idle = std::move(cb);
}
