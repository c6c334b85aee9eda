#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

/**
    Hands a complete fade-in ramp (start value and length; the target is always 1.0) from the
    message thread to the audio thread in one atomic word, so a block can never pick up a
    ramp that is only half written. A newer ramp posted before the audio thread took the
    previous one replaces it.
*/
class FadeRampHandover
{
public:
    struct Ramp
    {
        float start = 1.0f;
        int steps = 0;
    };

    /** Message thread. */
    void post (Ramp ramp) noexcept
    {
        std::uint32_t startBits = 0;
        std::memcpy (&startBits, &ramp.start, sizeof (startBits));
        // steps + 1 keeps the word non-zero, zero meaning "nothing pending".
        const auto word = (static_cast<std::uint64_t> (static_cast<std::uint32_t> (ramp.steps) + 1u) << 32) | startBits;
        pending.store (word, std::memory_order_release);
    }

    /** Audio thread: takes the pending ramp, if any. */
    bool take (Ramp& ramp) noexcept
    {
        // Most blocks find nothing: a plain load spares them the read-modify-write.
        if (pending.load (std::memory_order_relaxed) == 0)
            return false;

        const auto word = pending.exchange (0, std::memory_order_acq_rel);
        if (word == 0)
            return false;

        const auto startBits = static_cast<std::uint32_t> (word & 0xffffffffu);
        std::memcpy (&ramp.start, &startBits, sizeof (startBits));
        ramp.steps = static_cast<int> (static_cast<std::uint32_t> (word >> 32) - 1u);
        return true;
    }

    /** Drops a pending ramp (prepareToPlay, which never runs alongside a block). */
    void clear() noexcept { pending.store (0, std::memory_order_release); }

private:
    std::atomic<std::uint64_t> pending { 0 };

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
