/*
 * Answers questions about one snapshot of the 11-node cable matrix: a depth-first search for
 * directed cycles, the destinations reached by backward cables, an order-independent hash and a
 * count of enabled cells.
 */
#include "RoutingGraph.h"

namespace RoutingGraph
{
    bool hasCycleFrom (const Matrix& cells, int node, NodeFlags& visited, NodeFlags& onStack)
    {
        // visited persists across start nodes so each node is expanded once; onStack holds only
        // the current path, and a cable into it, including a node's own, is a cycle.
        visited[(std::size_t) node] = true;
        onStack[(std::size_t) node] = true;

        for (int destination = 0; destination < numNodes; ++destination)
        {
            if (! cells[(std::size_t) node][(std::size_t) destination])
                continue;

            if (onStack[(std::size_t) destination])
                return true;

            if (! visited[(std::size_t) destination] && hasCycleFrom (cells, destination, visited, onStack))
                return true;
        }

        // Leaving the path lets later paths reach this node without a false cycle.
        onStack[(std::size_t) node] = false;
        return false;
    }

    bool hasCycle (const Matrix& cells)
    {
        NodeFlags visited {}, onStack {};

        for (int node = 0; node < numNodes; ++node)
            if (! visited[(std::size_t) node] && hasCycleFrom (cells, node, visited, onStack))
                return true;

        return false;
    }

    NodeFlags feedbackDestinations (const Matrix& cells)
    {
        NodeFlags flags {};

        for (int destination = 0; destination < numNodes; ++destination)
            for (int source = destination; source < numNodes; ++source)
                flags[(std::size_t) destination] = flags[(std::size_t) destination] || cells[(std::size_t) source][(std::size_t) destination];

        return flags;
    }

    std::uint32_t hash (const Matrix& cells)
    {
        std::uint32_t sum = 0;
        for (int source = 0; source < numNodes; ++source)
            for (int destination = 0; destination < numNodes; ++destination)
                if (cells[(std::size_t) source][(std::size_t) destination])
                    sum += 31u * (std::uint32_t) (source * numNodes + destination + 1);
        return sum;
    }

    int count (const Matrix& cells)
    {
        int enabled = 0;
        for (const auto& row : cells)
            for (auto cell : row)
                enabled += cell ? 1 : 0;
        return enabled;
    }
}
