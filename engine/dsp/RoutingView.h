#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "RoutingGraph.h"

/**
    The audio thread's copy of the routing cables: the enabled cells in the order the mix visits
    them, the feedback flags and the hash. Every routing writer bumps a generation counter once
    its cells and flags are written; a refresh reads the counter and reads the 121 cells and the
    11 flags again only when the counter has moved since the last read. All the audio thread's
    reads of the cells go through this copy, so it always holds the cells as last read.
*/
class RoutingView
{
public:
    static constexpr int numNodes = RoutingGraph::numNodes;
    static constexpr int cabinetNode = numNodes - 1;

    using Cells = std::array<std::array<std::atomic<bool>, numNodes>, numNodes>;
    using Flags = std::array<std::atomic<bool>, numNodes>;

    struct Cable
    {
        int source = 0, destination = 0;
    };

    /** A run of cables, source-major. */
    struct Cables
    {
        const Cable* first;
        const Cable* last;

        const Cable* begin() const noexcept { return first; }
        const Cable* end() const noexcept { return last; }
    };

    RoutingView() = default;

    /** The cells as they are now, one acquiring load each. */
    static RoutingGraph::Matrix snapshot (const Cells&) noexcept;

    /** Reads the cells and flags again when `generation` has moved since the last read (or
        nothing was read yet). Acquires the counter before reading, so a writer's cells and
        flags are seen whole once its bump is. */
    void refresh (const std::atomic<std::uint32_t>& generation, const Cells& cells, const Flags& flags) noexcept;

    /** The cables from nodes 0 to 9 (the first mix pass). */
    Cables amplifierCables() const noexcept { return { cables.data(), cables.data() + cabinetStart }; }
    /** The cables from the cabinet node (the second mix pass). */
    Cables cabinetCables() const noexcept { return { cables.data() + cabinetStart, cables.data() + numCables }; }

    bool isFeedbackDestination (int destination) const noexcept { return feedback[(std::size_t) destination]; }

    /** Sum over enabled cells [s][d] of 31 * (s * 11 + d + 1). */
    std::uint32_t hash() const noexcept { return cellHash; }

private:
    bool read = false;
    std::uint32_t generationRead = 0;

    std::array<Cable, (std::size_t) (numNodes * numNodes)> cables {};
    int numCables = 0;
    int cabinetStart = 0;
    std::array<bool, numNodes> feedback {};
    std::uint32_t cellHash = 0;
};
