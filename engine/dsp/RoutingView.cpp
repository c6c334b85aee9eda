/*
 * Copies the atomic routing cells for the audio thread, rebuilding the source-major cable list,
 * cabinet split, hash and feedback flags only when the generation has moved.
 */
#include "RoutingView.h"

RoutingGraph::Matrix RoutingView::snapshot (const Cells& cells) noexcept
{
    RoutingGraph::Matrix matrix {};
    for (std::size_t source = 0; source < matrix.size(); ++source)
        for (std::size_t destination = 0; destination < matrix.size(); ++destination)
            matrix[source][destination] = cells[source][destination].load (std::memory_order_acquire);
    return matrix;
}

void RoutingView::refresh (const std::atomic<std::uint32_t>& generation, const Cells& cells, const Flags& flags) noexcept
{
    const auto now = generation.load (std::memory_order_acquire);
    // read forces the first call through even if the counter still holds its initial value.
    if (read && now == generationRead)
        return;

    read = true;
    generationRead = now;
    const auto snapshot = RoutingView::snapshot (cells);

    numCables = 0;
    cabinetStart = 0;

    for (int source = 0; source < numNodes; ++source)
    {
        if (source == cabinetNode)
            cabinetStart = numCables;

        for (int destination = 0; destination < numNodes; ++destination)
            if (snapshot[(std::size_t) source][(std::size_t) destination])
                cables[(std::size_t) numCables++] = { source, destination };
    }

    cellHash = RoutingGraph::hash (snapshot);

    for (std::size_t destination = 0; destination < feedback.size(); ++destination)
        feedback[destination] = flags[destination].load (std::memory_order_acquire);
}
