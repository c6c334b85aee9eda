// The patchable routing matrix: cycle and feedback detection, the routing mix and its hash.
#include "VoltbloomAudioProcessor.h"

// Clears every cell and zeroes the cable count, so applyCustomRouting skips routing at once.
void VoltbloomAudioProcessor::clearRoutingMatrix()
{
    for (auto& row : routingMatrix)
        for (auto& cell : row)
            cell.store (false);

    activeCount.store (0, std::memory_order_relaxed);
}

// Depth-first search over the node graph, starting once from every node not yet reached; any
// cycle, including a cable from a node to itself, returns true.
bool VoltbloomAudioProcessor::detectCyclesDFS()
{
    std::vector<bool> visited ((size_t) numNodes, false);
    std::vector<bool> recursionStack ((size_t) numNodes, false);

    for (int node = 0; node < numNodes; ++node)
        if (! visited[(size_t) node] && hasCycleDFS (node, visited, recursionStack))
            return true;

    return false;
}

// recursionStack marks the nodes on the current path; reaching one of them again closes a cycle.
// Marks are cleared only on the way back out, so a true result leaves them set.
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
        // A destination counts as fed back when any node at or after it has a cable to it: a cable
        // 5→3 marks node 3, a cable 2→7 does not.
        for (int source = destination; source < numNodes; ++source)
            feedsBack = feedsBack || routingMatrix[(size_t) source][(size_t) destination].load (std::memory_order_acquire);

        feedbackDestinations[(size_t) destination].store (feedsBack);
    }
}

void VoltbloomAudioProcessor::runCycleAndFeedbackDetection()
{
    const auto cycle = detectCyclesDFS();
    hasFeedback.store (cycle);

    // Feedback flags are set only when a cycle exists; otherwise every flag is cleared.
    if (cycle)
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

// Adds every cabled tap, scaled, onto the output buffer. The destination only decides whether the
// tap goes in through a tanh clamp (fed-back destinations) or linearly. One call covers the
// amplifier nodes at gain 1.5, another only the cabinet node at 2.25. When any cable is met,
// samples beyond ±1.5 are then soft-limited.
void VoltbloomAudioProcessor::applyCustomRouting (juce::AudioBuffer<float>& buffer, int numSamples, bool cabinetPass)
{
    if (activeCount.load (std::memory_order_relaxed) == 0)
        return;

    const auto bufferChannels = buffer.getNumChannels();
    // A mono buffer takes channel 0 of each tap only; wider buffers still take just two channels.
    const auto channels = bufferChannels < 2 ? 1 : 2;
    const auto canWrite = bufferChannels > 0 && numSamples >= 1;

    // The cabinet tap only exists after the output trim, so it gets a pass of its own.
    const auto firstSource = cabinetPass ? cabinetNode : 0;
    const auto lastSource = cabinetPass ? cabinetNode : cabinetNode - 1;
    const auto gain = cabinetPass ? 2.25f : 1.5f;

    auto metCells = 0;

    for (int source = firstSource; source <= lastSource; ++source)
    {
        const auto& tap = nodeBuffers[(size_t) source];

        for (int destination = 0; destination < numNodes; ++destination)
        {
            if (! routingMatrix[(size_t) source][(size_t) destination].load (std::memory_order_acquire))
                continue;

            // Counted before the checks below: a cable that cannot sound still arms the soft limit.
            ++metCells;

            // A tap shorter than the block is skipped whole rather than read past its end.
            if (tap.getNumSamples() < numSamples)
                continue;

            const auto feedback = feedbackDestinations[(size_t) destination].load (std::memory_order_acquire);

            if (! canWrite)
                continue;

            jassert (tap.getNumChannels() >= channels);

            for (int channel = 0; channel < channels; ++channel)
            {
                const auto* in = tap.getReadPointer (channel);
                auto* out = buffer.getWritePointer (channel);

                if (feedback)
                {
                    for (int i = 0; i < numSamples; ++i)
                        out[i] += gain * std::tanh (juce::jlimit (-8.0f, 8.0f, in[i]));
                }
                else
                {
                    juce::FloatVectorOperations::addWithMultiply (out, in, gain, numSamples);
                }
            }
        }
    }

    // No cable met, or nothing writable, leaves the buffer as the cables left it.
    if (metCells < 1 || ! canWrite)
        return;

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* data = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (std::abs (data[i]) > 1.5f)
                data[i] = std::tanh (data[i]);
    }
}
