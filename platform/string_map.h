// string_map.h: a hash map from text keys whose iteration order is fixed by its bucket count.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

/// CStringMap's default KeyOf: each entry stores its own copy of its key beside its value.
struct CStoredKey
{
};

/// A hash map from std::string keys to values of type V, for maps whose order shows (list
/// contents, the node order of the site-map file). The order is the one the programs have
/// always had:
///  - the bucket count is fixed at construction and never changes as the map grows;
///  - a key's bucket is hash(key) % bucket_count, with hash() as documented below;
///  - a new entry goes to the head of its bucket; assigning to an existing key keeps its place;
///  - iteration visits the buckets in ascending order, and each bucket from its head, so the
///    newest entry of a bucket comes first.
///
/// Entries live in blocks that grow with the map (no allocation per entry beyond the key's own
/// text), and lookups by std::string_view allocate nothing. A value's address is stable until
/// its entry is removed or the map is cleared, so callers may keep pointers into the map.
/// Not thread-safe: the owner guards it.
///
/// With a KeyOf other than CStoredKey the map stores no key: an entry is its value alone, and
/// its key is KeyOf{}(value), a text the value itself holds (the path of the node a pointer
/// leads to, say). Such a value's key must not change while it is in the map; to give it a new
/// key, take the value out under the old key first (remove_value) and insert it again. The
/// order rules are the same, so both forms keep the same order for the same keys.
template <class V, class KeyOf = CStoredKey> class CStringMap
{
    static constexpr bool kStoresKey = std::is_same_v<KeyOf, CStoredKey>;

public:
    using value_type = std::conditional_t<kStoresKey, std::pair<const std::string, V>, V>;

private:
    struct Node
    {
        template <class... Args>
        explicit Node(Node* next_node, Args&&... args)
            : next(next_node), entry(std::forward<Args>(args)...)
        {
        }
        Node* next;
        value_type entry;
    };
    union Slot
    {
        Slot() {}
        ~Slot() {}
        Node node;
        Slot* free_next;
    };

    static std::string_view key_of(const value_type& entry) noexcept
    {
        if constexpr (kStoresKey)
            return entry.first;
        else
            return KeyOf{}(entry);
    }
    static V& value_of(value_type& entry) noexcept
    {
        if constexpr (kStoresKey)
            return entry.second;
        else
            return entry;
    }

public:
    /// The framework's string hash: h starts at 0 and, for each byte of the key in order,
    /// h = h * 33 + c, where c is the byte taken as a signed char (so bytes of 128 and up count
    /// as negative numbers) and the sum is computed in unsigned 32-bit arithmetic, wrapping.
    /// Every byte counts, an embedded NUL included.
    static std::uint32_t hash(std::string_view key) noexcept
    {
        std::uint32_t h = 0;
        for (const char c : key)
            h = h * 33u + static_cast<std::uint32_t>(static_cast<signed char>(c));
        return h;
    }

    template <bool Const> class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CStringMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iterator() = default;
        /// A mutable iterator converts to a constant one.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iterator(const Iterator<false>& other)
            : m_heads(other.m_heads), m_bucket(other.m_bucket), m_end_bucket(other.m_end_bucket),
              m_node(other.m_node)
        {
        }

        reference operator*() const { return m_node->entry; }
        pointer operator->() const { return &m_node->entry; }
        Iterator& operator++()
        {
            m_node = m_node->next;
            if (!m_node)
                settle(m_bucket + 1);
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b)
        {
            return a.m_node == b.m_node;
        }

    private:
        friend class CStringMap;
        template <bool> friend class Iterator;

        Iterator(Node* const* heads, std::size_t bucket_count, std::size_t bucket, Node* node)
            : m_heads(heads), m_bucket(bucket), m_end_bucket(bucket_count), m_node(node)
        {
        }
        // Moves to the first entry at or after the bucket; the end iterator has no node.
        void settle(std::size_t bucket)
        {
            for (m_bucket = bucket; m_bucket < m_end_bucket; ++m_bucket)
            {
                if ((m_node = m_heads[m_bucket]) != nullptr)
                    return;
            }
            m_node = nullptr;
        }

        Node* const* m_heads = nullptr;
        std::size_t m_bucket = 0;
        std::size_t m_end_bucket = 0;
        Node* m_node = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    /// A map of bucket_count buckets (at least 1). The bucket array itself is only allocated by
    /// the first insertion, so an empty map of 50023 buckets costs next to nothing.
    explicit CStringMap(std::size_t bucket_count = 17)
        : m_bucket_count(bucket_count ? bucket_count : 1)
    {
    }
    ~CStringMap() { destroy_all(); }

    /// A copy keeps the original's order.
    CStringMap(const CStringMap& other) : m_bucket_count(other.m_bucket_count)
    {
        try
        {
            copy_from(other);
        }
        catch (...)
        {
            destroy_all();
            throw;
        }
    }
    CStringMap& operator=(const CStringMap& other)
    {
        if (this != &other)
        {
            CStringMap copy(other);
            swap(copy);
        }
        return *this;
    }
    /// A moved-from map is empty and keeps working, with its bucket count.
    CStringMap(CStringMap&& other) noexcept : m_bucket_count(other.m_bucket_count) { swap(other); }
    CStringMap& operator=(CStringMap&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            m_bucket_count = other.m_bucket_count;
            swap(other);
        }
        return *this;
    }
    void swap(CStringMap& other) noexcept
    {
        std::swap(m_bucket_count, other.m_bucket_count);
        std::swap(m_heads, other.m_heads);
        std::swap(m_blocks, other.m_blocks);
        std::swap(m_free, other.m_free);
        std::swap(m_unused_in_block, other.m_unused_in_block);
        std::swap(m_size, other.m_size);
    }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::size_t bucket_count() const noexcept { return m_bucket_count; }

    /// The value of the key, or null when the map has no such key.
    V* find(std::string_view key) noexcept
    {
        Node* node = find_node(key, bucket_of(key));
        return node ? &value_of(node->entry) : nullptr;
    }
    const V* find(std::string_view key) const noexcept
    {
        Node* node = find_node(key, bucket_of(key));
        return node ? &value_of(node->entry) : nullptr;
    }
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    /// find with the key's hash() computed beforehand, so a caller that holds a lock around
    /// the map can hash its keys before it takes the lock.
    V* find_hashed(std::string_view key, std::uint32_t key_hash) noexcept
    {
        Node* node = find_node(key, key_hash % m_bucket_count);
        return node ? &value_of(node->entry) : nullptr;
    }

    /// Sets the key's value: a new key goes to the head of its bucket, an existing one is
    /// assigned in place and keeps its position. Returns the stored value.
    template <class T> V& set(std::string_view key, T&& value) requires kStoresKey
    {
        auto [stored, inserted] = try_emplace(key, std::forward<T>(value));
        if (!inserted)
            *stored = std::forward<T>(value);
        return *stored;
    }
    /// The same for a map that keys on its values: the value takes the place of the one with
    /// its key, or goes to the head of its bucket.
    template <class T> V& set(T&& value) requires(!kStoresKey)
    {
        auto [stored, inserted] = insert(std::forward<T>(value));
        if (!inserted)
            *stored = std::forward<T>(value);
        return *stored;
    }

    /// Inserts the key with a value built from args when the key is new (at the head of its
    /// bucket); leaves an existing entry untouched, args unused. Returns the stored value and
    /// whether it was inserted.
    template <class... Args>
    std::pair<V*, bool> try_emplace(std::string_view key, Args&&... args) requires kStoresKey
    {
        return try_emplace_hashed(key, hash(key), std::forward<Args>(args)...);
    }
    /// try_emplace with the key's hash() computed beforehand.
    template <class... Args>
    std::pair<V*, bool> try_emplace_hashed(std::string_view key, std::uint32_t key_hash,
                                           Args&&... args) requires kStoresKey
    {
        return emplace_at(key, key_hash % m_bucket_count, std::piecewise_construct,
                          std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    }

    /// For a map that keys on its values: inserts the value when its key is new (at the head
    /// of its bucket); leaves an existing entry untouched and the value unused. Returns the
    /// stored value and whether it was inserted.
    template <class T> std::pair<V*, bool> insert(T&& value) requires(!kStoresKey)
    {
        return insert_hashed(hash(KeyOf{}(value)), std::forward<T>(value));
    }
    /// insert with the hash() of the value's key computed beforehand.
    template <class T>
    std::pair<V*, bool> insert_hashed(std::uint32_t key_hash, T&& value) requires(!kStoresKey)
    {
        return emplace_at(KeyOf{}(value), key_hash % m_bucket_count, std::forward<T>(value));
    }

    /// The key's value, inserted default-constructed at the head of its bucket when missing.
    V& operator[](std::string_view key) requires kStoresKey { return *try_emplace(key).first; }

    /// Removes the key; false when it was not there. Other entries keep their order.
    bool remove(std::string_view key) noexcept
    {
        if (m_heads.empty())
            return false;
        for (Node** link = &m_heads[bucket_of(key)]; *link; link = &(*link)->next)
        {
            if (key_of((*link)->entry) == key)
            {
                unlink(link);
                return true;
            }
        }
        return false;
    }
    /// Removes the key's entry and gives its value; a default value when the key is not there.
    /// The entry's slot is the next one an insertion takes, so putting the value back under a
    /// new key (a map that keys on its values) allocates nothing and cannot fail.
    V extract(std::string_view key) noexcept(std::is_nothrow_move_constructible_v<V>)
    {
        if (m_heads.empty())
            return V{};
        for (Node** link = &m_heads[bucket_of(key)]; *link; link = &(*link)->next)
        {
            if (key_of((*link)->entry) == key)
            {
                V value = std::move(value_of((*link)->entry));
                unlink(link);
                return value;
            }
        }
        return V{};
    }
    /// For a map that keys on its values: removes the entry of the value that was inserted
    /// under the key, whatever key the value gives now (its key may have changed since); false
    /// when the value is not there. Other entries keep their order.
    bool remove_value(std::string_view key_at_insertion, const V& value) noexcept
        requires(!kStoresKey)
    {
        if (m_heads.empty())
            return false;
        for (Node** link = &m_heads[bucket_of(key_at_insertion)]; *link; link = &(*link)->next)
        {
            if ((*link)->entry == value)
            {
                unlink(link);
                return true;
            }
        }
        return false;
    }

    /// For a map that keys on its values: puts replacement in the place of the value that was
    /// inserted under the key, whatever key that value gives now; replacement's key must be
    /// that key. False, and nothing changes, when the value is not there.
    bool replace_value(std::string_view key_at_insertion, const V& value,
                       V replacement) requires(!kStoresKey)
    {
        assert(KeyOf{}(replacement) == key_at_insertion);
        if (m_heads.empty())
            return false;
        for (Node* node = m_heads[bucket_of(key_at_insertion)]; node; node = node->next)
        {
            if (node->entry == value)
            {
                node->entry = std::move(replacement);
                return true;
            }
        }
        return false;
    }

    /// Removes the entry at it and returns the iterator to the entry after it.
    iterator erase(const_iterator it) noexcept
    {
        assert(it.m_node && "CStringMap::erase needs an entry");
        iterator next(m_heads.data(), m_bucket_count, it.m_bucket, it.m_node);
        ++next;
        Node** link = &m_heads[it.m_bucket];
        while (*link != it.m_node)
            link = &(*link)->next;
        unlink(link);
        return next;
    }

    /// Removes every entry and gives back the map's memory; the bucket count stays.
    void clear() noexcept
    {
        destroy_all();
        m_heads.clear();
        m_heads.shrink_to_fit();
        m_blocks.clear();
        m_free = nullptr;
        m_unused_in_block = 0;
        m_size = 0;
    }

    iterator begin() noexcept { return first<false>(); }
    iterator end() noexcept { return {}; }
    const_iterator begin() const noexcept { return first<true>(); }
    const_iterator end() const noexcept { return {}; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

private:
    struct Block
    {
        std::unique_ptr<Slot[]> slots;
        std::size_t count;
    };
    // Blocks grow from 8 entries, doubling up to 1024, so small maps stay small and large
    // ones make few allocations.
    static constexpr std::size_t kFirstBlock = 8;
    static constexpr std::size_t kLargestBlock = 1024;

    std::size_t bucket_of(std::string_view key) const noexcept
    {
        return hash(key) % m_bucket_count;
    }

    Node* find_node(std::string_view key, std::size_t bucket) const noexcept
    {
        if (m_heads.empty())
            return nullptr;
        for (Node* node = m_heads[bucket]; node; node = node->next)
        {
            if (key_of(node->entry) == key)
                return node;
        }
        return nullptr;
    }

    // Makes an entry from entry_args at the head of the bucket unless the key is there.
    template <class... EntryArgs>
    std::pair<V*, bool> emplace_at(std::string_view key, std::size_t bucket,
                                   EntryArgs&&... entry_args)
    {
        if (Node* node = find_node(key, bucket))
            return {&value_of(node->entry), false};
        if (m_heads.empty())
            m_heads.assign(m_bucket_count, nullptr);
        Slot* slot = take_slot();
        Node* node = nullptr;
        try
        {
            node =
                ::new (&slot->node) Node(m_heads[bucket], std::forward<EntryArgs>(entry_args)...);
        }
        catch (...)
        {
            give_back_slot(slot);
            throw;
        }
        m_heads[bucket] = node;
        ++m_size;
        return {&value_of(node->entry), true};
    }

    template <bool Const> Iterator<Const> first() const noexcept
    {
        Iterator<Const> it(m_heads.data(), m_heads.size(), 0, nullptr);
        it.settle(0);
        return it;
    }

    Slot* take_slot()
    {
        if (m_free)
        {
            Slot* slot = m_free;
            m_free = slot->free_next;
            return slot;
        }
        if (m_unused_in_block == 0)
        {
            const std::size_t count =
                m_blocks.empty() ? kFirstBlock : std::min(kLargestBlock, m_blocks.back().count * 2);
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.push_back(Block{std::make_unique<Slot[]>(count), count});
            m_unused_in_block = count;
        }
        Block& block = m_blocks.back();
        return &block.slots[block.count - m_unused_in_block--];
    }

    void give_back_slot(Slot* slot) noexcept
    {
        slot->free_next = m_free;
        m_free = slot;
    }

    void unlink(Node** link) noexcept
    {
        Node* node = *link;
        *link = node->next;
        node->~Node();
        give_back_slot(reinterpret_cast<Slot*>(node));
        --m_size;
    }

    void destroy_all() noexcept
    {
        for (Node*& head : m_heads)
        {
            for (Node* node = head; node;)
            {
                Node* next = node->next;
                node->~Node();
                node = next;
            }
            head = nullptr;
        }
    }

    // Copies bucket by bucket, appending within a bucket, so the copy's order is the original's.
    void copy_from(const CStringMap& other)
    {
        if (other.m_heads.empty())
            return;
        m_heads.assign(m_bucket_count, nullptr);
        for (std::size_t bucket = 0; bucket < m_bucket_count; ++bucket)
        {
            Node** tail = &m_heads[bucket];
            for (const Node* from = other.m_heads[bucket]; from; from = from->next)
            {
                Slot* slot = take_slot();
                try
                {
                    *tail = ::new (&slot->node) Node(nullptr, from->entry);
                }
                catch (...)
                {
                    give_back_slot(slot);
                    throw;
                }
                tail = &(*tail)->next;
                ++m_size;
            }
        }
    }

    std::size_t m_bucket_count;
    std::vector<Node*> m_heads;        // empty until the first insertion
    std::vector<Block> m_blocks;       // the entries' storage, in allocation order
    Slot* m_free = nullptr;            // slots of removed entries, reused first
    std::size_t m_unused_in_block = 0; // never-used slots at the end of the last block
    std::size_t m_size = 0;
};
