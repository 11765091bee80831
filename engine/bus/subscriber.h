// subscriber.h: the process-wide event bus that carries the reading engine's news to windows.
#pragma once

#include "core/error.h"
#include "engine/bus/events.h"
#include "platform/adaptive_mutex.h"
#include "platform/window_messages.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

/// The answer to a question posted to windows (kEventUnreadableEntries). The asker and every
/// copy of the question share it; any receiver answers for all. Safe from any thread.
class CEventAnswer
{
public:
    void set() { m_set.store(true, std::memory_order_release); }
    bool is_set() const { return m_set.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_set{false};
};

/// An owned copy of a question's data, one per receiving window. The receiver takes it from the
/// bus, shows it and sets the answer. A question destroyed unanswered (its window died before its
/// handler took it, or the handler dropped it) answers itself, so the asker never waits on a
/// window that is gone.
template <class T> struct CEventQuestion
{
    CEventQuestion(const T& data, std::shared_ptr<CEventAnswer> shared_answer)
        : value(data), answer(std::move(shared_answer))
    {
    }
    CEventQuestion(const CEventQuestion&) = delete;
    CEventQuestion& operator=(const CEventQuestion&) = delete;
    ~CEventQuestion()
    {
        if (answer)
            answer->set();
    }

    T value;
    std::shared_ptr<CEventAnswer> answer;
};

/// The event bus: 32 event slots of (window, message number) subscriptions under one lock.
/// Publishing posts (never sends) each subscriber its own message number with the event's two
/// values, newest subscriber first.
///
/// Events whose data does not fit two numbers (texts, lists, 64-bit totals) carry payloads: the
/// bus makes an owned copy per subscriber, keeps it and posts its ticket as wParam (and lParam).
/// The receiver's handler takes the copy with take_text / take_payload and then owns it. A ticket
/// is never reused and never dereferenced: a stale or forged one takes nothing. Copies whose
/// window died before their handler took them are freed by the bus (at once when the post fails,
/// else at the next payload publish, cancel_all or answer wait, and at the latest with the bus).
///
/// A subscription whose window is gone is pruned when a post to it fails; windows cancel their
/// subscriptions with cancel_all when they close.
class CSubscriber
{
public:
    /// The process's bus, created on first use and destroyed at process exit.
    static CSubscriber& instance();

    CSubscriber();
    ~CSubscriber();
    CSubscriber(const CSubscriber&) = delete;
    CSubscriber& operator=(const CSubscriber&) = delete;

    /// Adds the window to the event's slot (at the head), to receive `message`. A window already
    /// there (whatever its message number) is left as it is and status gets code 0; an event
    /// outside 0..31 gets code 0 too.
    void subscribe(int event, HWND window, UINT message, CError& status);
    /// Removes the window from the event's slot; code 71 when it is not there.
    void cancel(HWND window, int event, CError& status);
    /// Removes the window from every slot. Called when the window closes.
    void cancel_all(HWND window);

    /// Posts the two values to each subscriber of the event. Allocates nothing; an event outside
    /// 0..31 is ignored. Any thread; the bus lock is innermost, so publishers may hold theirs.
    void publish(int event, WPARAM wparam, LPARAM lparam);

    /// Posts an owned copy of the text (wParam), and of the second text when given (lParam, else
    /// 0), to each subscriber. Returns the number of windows the post reached.
    std::size_t publish_text(int event, std::string_view text,
                             std::optional<std::string_view> second = std::nullopt);
    /// Posts an owned copy of the value (wParam; lParam 0) to each subscriber. Returns the number
    /// of windows the post reached.
    template <class T> std::size_t publish_payload(int event, const T& value);
    /// Posts each subscriber an owned CEventQuestion<T> (wParam; lParam 0) sharing one answer.
    /// Null when no window received it, so there is nobody to wait for.
    template <class T> std::shared_ptr<CEventAnswer> publish_question(int event, const T& value);
    /// Delivers the calling thread's messages until the answer is set. A question whose window
    /// died unanswered answers itself here. UI thread; holds no lock while it waits.
    void wait_for_answer(const CEventAnswer& answer);

    /// The text whose ticket a payload event carried, now owned by the caller; null when the
    /// ticket is 0, unknown, already taken or of another type.
    std::unique_ptr<std::string> take_text(WPARAM ticket);
    /// As take_text for a payload of type T.
    template <class T> std::unique_ptr<T> take_payload(WPARAM ticket);

    /// Payload copies the bus still holds.
    std::size_t pending_payloads_for_testing() const;

private:
    struct CEntry
    {
        UINT message;
        HWND window;
    };

    /// How to copy a publisher's value into a payload and how to free it.
    struct CPayloadKind
    {
        const std::type_info* type;
        void* (*make)(const void* source);
        void (*destroy)(void* object);
    };

    struct CPayload
    {
        HWND window;
        void* object;
        const CPayloadKind* kind;
    };

    template <class T> struct CQuestionSource
    {
        const T* value;
        std::shared_ptr<CEventAnswer> answer;
    };

    template <class Stored, class Source> static const CPayloadKind& kind_for()
    {
        static const CPayloadKind kind{&typeid(Stored),
                                       [](const void* source) -> void*
                                       { return new Stored(*static_cast<const Source*>(source)); },
                                       [](void* object) { delete static_cast<Stored*>(object); }};
        return kind;
    }

    template <class T> static const CPayloadKind& question_kind()
    {
        static const CPayloadKind kind{
            &typeid(CEventQuestion<T>),
            [](const void* source) -> void*
            {
                const auto* q = static_cast<const CQuestionSource<T>*>(source);
                return new CEventQuestion<T>(*q->value, q->answer);
            },
            [](void* object) { delete static_cast<CEventQuestion<T>*>(object); }};
        return kind;
    }

    std::size_t publish_payloads(int event, const CPayloadKind& wkind, const void* wsource,
                                 const CPayloadKind* lkind, const void* lsource);
    void* take_object(WPARAM ticket, const std::type_info& type);
    void release_orphaned_payloads();

    // All under m_lock.
    WPARAM add_payload_locked(HWND window, const CPayloadKind& kind, const void* source);
    void free_payload_locked(WPARAM ticket);
    void free_payloads_of_locked(HWND window);
    void remove_window_locked(int event, std::size_t index);

    std::array<std::vector<CEntry>, kEventCount> m_slots; // oldest first: walked from the back
    std::unordered_map<WPARAM, CPayload> m_payloads;      // ticket -> owned copy
    WPARAM m_next_ticket = 1;
    mutable CAdaptiveMutex m_lock; // taken by every agent for every page and link it reports
};

template <class T> std::size_t CSubscriber::publish_payload(int event, const T& value)
{
    return publish_payloads(event, kind_for<T, T>(), &value, nullptr, nullptr);
}

template <class T>
std::shared_ptr<CEventAnswer> CSubscriber::publish_question(int event, const T& value)
{
    const CQuestionSource<T> source{&value, std::make_shared<CEventAnswer>()};
    if (publish_payloads(event, question_kind<T>(), &source, nullptr, nullptr) == 0)
        return nullptr;
    return source.answer;
}

template <class T> std::unique_ptr<T> CSubscriber::take_payload(WPARAM ticket)
{
    return std::unique_ptr<T>(static_cast<T*>(take_object(ticket, typeid(T))));
}

/// The process bus's take_text, for a handler of a payload event.
inline std::unique_ptr<std::string> take_event_text(WPARAM ticket)
{
    return CSubscriber::instance().take_text(ticket);
}

/// The process bus's take_payload, for a handler of a payload event.
template <class T> std::unique_ptr<T> take_event_payload(WPARAM ticket)
{
    return CSubscriber::instance().take_payload<T>(ticket);
}
