#include "RoutingView.h"

void RoutingView::refresh (const std::atomic<std::uint32_t>& generation, const Cells& cells, const Flags& flags) noexcept
{
    const auto now = generation.load (std::memory_order_acquire);
    if (read && now == generationRead)
        return;

    read = true;
    generationRead = now;
    numCables = 0;
    cabinetStart = 0;
    cellHash = 0;

    for (int source = 0; source < numNodes; ++source)
    {
        if (source == cabinetNode)
            cabinetStart = numCables;

        for (int destination = 0; destination < numNodes; ++destination)
        {
            if (! cells[(std::size_t) source][(std::size_t) destination].load (std::memory_order_acquire))
                continue;

            cables[(std::size_t) numCables++] = { source, destination };
            cellHash += 31u * (std::uint32_t) (source * numNodes + destination + 1);
        }
    }

    for (std::size_t destination = 0; destination < feedback.size(); ++destination)
        feedback[destination] = flags[destination].load (std::memory_order_acquire);
}
