/*
 * Checks the static RoutingGraph queries on hand-made connection matrices: cycle detection,
 * feedback destinations, cable count and hash. The expected hash is the sum, over each cable from
 * s to d, of 31 × (s × 11 + d + 1).
 */
#include <gtest/gtest.h>

#include "RoutingGraph.h"

#include <utility>
#include <vector>

namespace
{
    // Sets one cell per source and destination pair; a repeated pair sets the same cell again.
    RoutingGraph::Matrix matrixOf (const std::vector<std::pair<int, int>>& cells)
    {
        RoutingGraph::Matrix m {};
        for (auto [s, d] : cells)
            m[(size_t) s][(size_t) d] = true;
        return m;
    }

    // Returns the indices of the set flags in ascending order, so they compare directly with the
    // case lists.
    std::vector<int> flagged (const RoutingGraph::NodeFlags& flags)
    {
        std::vector<int> nodes;
        for (int i = 0; i < RoutingGraph::numNodes; ++i)
            if (flags[(size_t) i])
                nodes.push_back (i);
        return nodes;
    }
}

TEST (RoutingGraph, CyclesFeedbackDestinationsCountAndHash)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> cells;
        bool cycle;
        std::vector<int> feedback; // what identifyFeedbackPaths computes, whether or not there is a cycle
        std::uint32_t hash;
    };

    // A destination is flagged when it is fed from a source with the same or a higher index, so 9
    // to 5 flags 5 without any cycle. Worked hash: 2 to 5 gives 31 × (22 + 5 + 1) = 868.
    const Case cases[] {
        { "empty", {}, false, {}, 0 },
        { "0 to 0", { { 0, 0 } }, true, { 0 }, 31 },
        { "2 to 5", { { 2, 5 } }, false, {}, 868 },
        { "9 to 5, a cable back without a loop", { { 9, 5 } }, false, { 5 }, 3255 },
        { "10 to 10", { { 10, 10 } }, true, { 10 }, 3751 },
        { "2 to 5 and back", { { 2, 5 }, { 5, 2 } }, true, { 2 }, 868 + 31 * (5 * 11 + 2 + 1) },
        { "a loop and a cable outside it", { { 2, 5 }, { 5, 2 }, { 9, 3 } }, true, { 2, 3 }, 868 + 1798 + 31 * (9 * 11 + 3 + 1) },
        { "a long loop", { { 1, 4 }, { 4, 7 }, { 7, 10 }, { 10, 1 } }, true, { 1 }, 31u * (16 + 52 + 88 + 112) },
        { "a chain forward", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, false, {}, 31u * (2 + 14 + 26) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto m = matrixOf (c.cells);
        EXPECT_EQ (RoutingGraph::hasCycle (m), c.cycle);
        EXPECT_EQ (flagged (RoutingGraph::feedbackDestinations (m)), c.feedback);
        // No case repeats a pair, so the count must equal the number of listed cells.
        EXPECT_EQ (RoutingGraph::count (m), (int) c.cells.size());
        EXPECT_EQ (RoutingGraph::hash (m), c.hash);
    }
}

TEST (RoutingGraph, EveryCellOn)
{
    RoutingGraph::Matrix m {};
    std::uint32_t hash = 0;
    for (int s = 0; s < 11; ++s)
        for (int d = 0; d < 11; ++d)
        {
            m[(size_t) s][(size_t) d] = true;
            hash += 31u * (std::uint32_t) (s * 11 + d + 1);
        }

    EXPECT_TRUE (RoutingGraph::hasCycle (m));
    EXPECT_EQ (RoutingGraph::count (m), 121);
    EXPECT_EQ (RoutingGraph::hash (m), hash);
    // With every cell on, source 10 feeds every destination from at or above it, so all eleven
    // nodes are flagged.
    EXPECT_EQ (flagged (RoutingGraph::feedbackDestinations (m)), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
}
