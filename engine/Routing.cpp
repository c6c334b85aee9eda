// The patchable routing matrix: cycle and feedback detection, the routing mix and its hash.
#include "VoltbloomAudioProcessor.h"

void VoltbloomAudioProcessor::clearRoutingMatrix()
{
    for (auto& row : routingMatrix)
        for (auto& cell : row)
            cell.store (false);

    activeCount.store (0, std::memory_order_relaxed);
}

bool VoltbloomAudioProcessor::detectCyclesDFS()
{
    std::vector<bool> visited ((size_t) numNodes, false);
    std::vector<bool> recursionStack ((size_t) numNodes, false);

    for (int node = 0; node < numNodes; ++node)
        if (! visited[(size_t) node] && hasCycleDFS (node, visited, recursionStack))
            return true;

    return false;
}

bool VoltbloomAudioProcessor::hasCycleDFS (int node, std::vector<bool>& visited, std::vector<bool>& recursionStack)
{
    visited[(size_t) node] = true;
    recursionStack[(size_t) node] = true;

    for (int destination = 0; destination < numNodes; ++destination)
    {
        if (! routingMatrix[(size_t) node][(size_t) destination].load (std::memory_order_acquire))
            continue;

        if (recursionStack[(size_t) destination])
            return true;

        if (! visited[(size_t) destination] && hasCycleDFS (destination, visited, recursionStack))
            return true;
    }

    recursionStack[(size_t) node] = false;
    return false;
}

void VoltbloomAudioProcessor::identifyFeedbackPaths()
{
    for (int destination = 0; destination < numNodes; ++destination)
    {
        auto feedsBack = false;
        for (int source = destination; source < numNodes; ++source)
            feedsBack = feedsBack || routingMatrix[(size_t) source][(size_t) destination].load (std::memory_order_acquire);

        feedbackDestinations[(size_t) destination].store (feedsBack);
    }
}

void VoltbloomAudioProcessor::runCycleAndFeedbackDetection()
{
    hasFeedback.store (detectCyclesDFS());

    if (hasFeedback.load())
        identifyFeedbackPaths();
    else
        for (auto& flag : feedbackDestinations)
            flag.store (false);
}

int VoltbloomAudioProcessor::countEnabledCells() const
{
    int count = 0;
    for (auto& row : routingMatrix)
        for (auto& cell : row)
            count += cell.load (std::memory_order_acquire) ? 1 : 0;
    return count;
}

juce::uint32 VoltbloomAudioProcessor::computeRoutingHash() const
{
    juce::uint32 hash = 0;
    for (int source = 0; source < numNodes; ++source)
        for (int destination = 0; destination < numNodes; ++destination)
            if (routingMatrix[(size_t) source][(size_t) destination].load (std::memory_order_acquire))
                hash += 31u * (juce::uint32) (source * numNodes + destination + 1);
    return hash;
}

void VoltbloomAudioProcessor::applyCustomRouting (juce::AudioBuffer<float>&, int, bool)
{
    // Filled in with the routing mix.
}
