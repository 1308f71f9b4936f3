#pragma once
// The server's heard sounds by play id. The listen step meets them in ascending play-id order.
// A flat table kept sorted: play ids only grow (until they wrap), so a new sound lands at the
// end, and the room of aged-out sounds is kept, so a steady stream of sounds (a chain of blasts,
// a fire fight) allocates nothing once the table has grown to the busiest moment.

#include "foundation/math/Vector3.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

// A heard sound as the AI's listen step receives it.
struct tSoundEvent
{
    cVector3 m_pos;
    int32_t m_kind;    // 0..9
    int32_t m_looping; // never ages out
    float m_age;       // seconds
    int32_t m_entity;  // the source's id, -1 none
};
static_assert(sizeof(tSoundEvent) == 28, "the heard-sound record is 28 bytes");

class cSoundEventTable
{
public:
    typedef std::pair<int, tSoundEvent> tEntry;
    typedef std::vector<tEntry>::iterator iterator;
    typedef std::vector<tEntry>::const_iterator const_iterator;

    cSoundEventTable() { m_entries.reserve(kStartRoom); }

    // Adds the event of the play id, or replaces the one it has.
    void Set(int playId, const tSoundEvent& event)
    {
        if (m_entries.empty() || m_entries.back().first < playId)
        {
            m_entries.emplace_back(playId, event);
            return;
        }
        const iterator at = LowerBound(playId);
        if (at != m_entries.end() && at->first == playId)
            at->second = event;
        else
            m_entries.emplace(at, playId, event);
    }
    tSoundEvent* Find(int playId)
    {
        const iterator at = LowerBound(playId);
        return at != m_entries.end() && at->first == playId ? &at->second : nullptr;
    }
    const tSoundEvent* Find(int playId) const
    {
        return const_cast<cSoundEventTable*>(this)->Find(playId);
    }
    void Erase(int playId)
    {
        const iterator at = LowerBound(playId);
        if (at != m_entries.end() && at->first == playId)
            m_entries.erase(at);
    }
    // Drops every event the test (on a const entry) picks, keeping the order of the rest.
    template <class tTest> void EraseIf(tTest test)
    {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), test), m_entries.end());
    }
    void clear() { m_entries.clear(); }

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    size_t count(int playId) const { return Find(playId) ? 1 : 0; }
    const tSoundEvent& at(int playId) const
    {
        const tSoundEvent* event = Find(playId);
        if (!event)
            throw std::out_of_range("no heard sound of that play id");
        return *event;
    }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    // Room for the sounds of a busy moment before the table grows.
    static constexpr size_t kStartRoom = 128;

    iterator LowerBound(int playId)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), playId,
                                [](const tEntry& entry, int id) { return entry.first < id; });
    }

    std::vector<tEntry> m_entries;
};
