// site_map_ids.h: the ids under which a site map writes its graph and tree nodes, and the raw
// ids a load collects before it re-links them. Ids only ever name objects of the same file;
// they are never taken for addresses.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

class CGraphNode;

/// A map from a key (an id of the file, or an object's address) to a position, for the passes
/// over a million nodes: one block of memory, open addressing, no allocation per entry.
template <class Key> class CSiteMapIndex
{
public:
    static constexpr std::uint32_t kMissing = std::numeric_limits<std::uint32_t>::max();

    /// Room for count keys without growing.
    explicit CSiteMapIndex(std::size_t count = 0)
    {
        const std::size_t slots = std::bit_ceil(count * 2 + 2);
        m_slots.resize(slots);
        m_mask = slots - 1;
    }

    /// Enters the key; false (and nothing changes) when it is there already.
    bool insert(Key key, std::uint32_t position)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        Slot& slot = find_slot(key);
        if (slot.position != kMissing)
            return false;
        slot = Slot{key, position};
        ++m_size;
        return true;
    }
    /// The key's position, or kMissing.
    std::uint32_t find(Key key) const
    {
        std::size_t i = hash(key) & m_mask;
        while (m_slots[i].position != kMissing && m_slots[i].key != key)
            i = (i + 1) & m_mask;
        return m_slots[i].position;
    }

private:
    struct Slot
    {
        Key key{};
        std::uint32_t position = kMissing;
    };

    static std::size_t hash(Key key)
    {
        std::uint64_t bits = 0;
        static_assert(sizeof(Key) <= sizeof bits);
        std::memcpy(&bits, &key, sizeof key);
        // Fibonacci hashing: the high bits of the product mix every bit of the key.
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 20);
    }
    Slot& find_slot(Key key)
    {
        std::size_t i = hash(key) & m_mask;
        while (m_slots[i].position != kMissing && m_slots[i].key != key)
            i = (i + 1) & m_mask;
        return m_slots[i];
    }
    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.position != kMissing)
                find_slot(slot.key) = slot;
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_size = 0;
};

/// The link lists of the nodes as ids, as read from the file, waiting for the re-link: every
/// node's frames, outbound, contained and local-call ids one after the other in one array.
struct CPendingNodeLinks
{
    /// The four lists of one node: ids[begin .. ends[0]) the frames, then up to ends[1] the
    /// outbound links, ends[2] the contained ones, ends[3] the local calls.
    struct Lists
    {
        std::uint32_t begin = 0;
        std::array<std::uint32_t, 4> ends{};
    };
    /// The ids in blocks of a fixed size: a million nodes' links grow without ever copying
    /// the ids read so far, and without a reserve that guesses their number.
    class CIdStore
    {
    public:
        void push_back(std::int32_t id)
        {
            if (m_size % kBlock == 0)
                m_blocks.emplace_back().reserve(kBlock);
            m_blocks.back().push_back(id);
            ++m_size;
        }
        std::size_t size() const { return m_size; }
        std::int32_t& operator[](std::size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
        std::int32_t operator[](std::size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }

    private:
        static constexpr std::size_t kBlock = 1 << 16;
        std::vector<std::vector<std::int32_t>> m_blocks;
        std::size_t m_size = 0;
    };
    CIdStore ids;
};

/// Writing: node -> id, sequential from 1 in write order. Reading: the pending ids, to which the
/// node whose record is being read appends its lists, and where its lists lie.
struct CGraphNodeIds
{
    const CSiteMapIndex<const CGraphNode*>* id_of = nullptr;
    CPendingNodeLinks* pending = nullptr;
    CPendingNodeLinks::Lists* lists = nullptr;
};
