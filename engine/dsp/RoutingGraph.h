#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/**
    The routing matrix as a plain graph: eleven nodes, a cell [source][destination] per cable.
    Pure functions over one snapshot of the cells; the processor's atomic matrix is read into a
    snapshot first, so a question about the graph always sees one consistent set of cables.
*/
namespace RoutingGraph
{
    constexpr int numNodes = 11;

    using Matrix = std::array<std::array<bool, numNodes>, numNodes>;
    using NodeFlags = std::array<bool, numNodes>;

    /** True when the enabled cells contain a directed cycle; a cable from a node to itself is one. */
    bool hasCycle (const Matrix&);

    /** One depth-first step of `hasCycle` from `node`. */
    bool hasCycleFrom (const Matrix&, int node, NodeFlags& visited, NodeFlags& onStack);

    /** Per destination d: some enabled cell [s][d] with s >= d (a cable back to the same or an earlier node). */
    NodeFlags feedbackDestinations (const Matrix&);

    /** Sum over enabled cells [s][d] of 31 * (s * 11 + d + 1). */
    std::uint32_t hash (const Matrix&);

    /** Number of enabled cells. */
    int count (const Matrix&);
}
