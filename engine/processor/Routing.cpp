// The processor's routing matrix: its writers, its detection flags and the two mix passes.
#include "VoltbloomAudioProcessor.h"

#include "RoutingMix.h"

// A plain copy of the atomic cells, which every graph query below works on instead of the live
// matrix.
RoutingGraph::Matrix VoltbloomAudioProcessor::routingSnapshot() const
{
    return RoutingView::snapshot (routingMatrix);
}

// Switches every cell off without rerunning cycle detection, so hasFeedback and the feedback flags
// keep their old values here.
void VoltbloomAudioProcessor::clearRoutingMatrix()
{
    for (auto& row : routingMatrix)
        for (auto& cell : row)
            cell.store (false);

    activeCount.store (0, std::memory_order_relaxed);
    publishRoutingChange();
}

void VoltbloomAudioProcessor::publishRoutingChange()
{
    // The generation is handed to the view in refreshRoutingView; each writer moves it only after
    // its cell and flag stores.
    routingGeneration.fetch_add (1, std::memory_order_release);
}

void VoltbloomAudioProcessor::refreshRoutingView()
{
    routingView.refresh (routingGeneration, routingMatrix, feedbackDestinations);
}

bool VoltbloomAudioProcessor::detectCyclesDFS()
{
    return RoutingGraph::hasCycle (routingSnapshot());
}

// Copies the caller's vectors into fixed NodeFlags, only as far as the shortest of the three, runs
// the search from node, then writes the results back: visited and recursionStack return with the
// NodeFlags length, whatever size they had.
bool VoltbloomAudioProcessor::hasCycleDFS (int node, std::vector<bool>& visited, std::vector<bool>& recursionStack)
{
    RoutingGraph::NodeFlags seen {}, onStack {};
    for (size_t i = 0; i < seen.size() && i < visited.size() && i < recursionStack.size(); ++i)
    {
        seen[i] = visited[i];
        onStack[i] = recursionStack[i];
    }

    const auto found = RoutingGraph::hasCycleFrom (routingSnapshot(), node, seen, onStack);

    visited.assign (seen.begin(), seen.end());
    recursionStack.assign (onStack.begin(), onStack.end());
    return found;
}

void VoltbloomAudioProcessor::identifyFeedbackPaths()
{
    const auto flags = RoutingGraph::feedbackDestinations (routingSnapshot());
    for (size_t destination = 0; destination < flags.size(); ++destination)
        feedbackDestinations[destination].store (flags[destination]);
}

// hasFeedback is stored first and the per-destination flags after it; the generation moves last,
// once both are set. Without a cycle, every destination flag is cleared.
void VoltbloomAudioProcessor::runCycleAndFeedbackDetection()
{
    const auto cycle = detectCyclesDFS();
    hasFeedback.store (cycle);

    if (cycle)
        identifyFeedbackPaths();
    else
        for (auto& flag : feedbackDestinations)
            flag.store (false);

    publishRoutingChange();
}

int VoltbloomAudioProcessor::countEnabledCells() const
{
    return RoutingGraph::count (routingSnapshot());
}

juce::uint32 VoltbloomAudioProcessor::computeRoutingHash() const
{
    return RoutingGraph::hash (routingSnapshot());
}

// Returns the active count after the change. Connecting an already connected cell, or clearing a
// cleared one, leaves the count alone but still reruns full detection.
int VoltbloomAudioProcessor::setRoutingCell (int source, int destination, bool connected)
{
    auto& cell = routingMatrix[(size_t) source][(size_t) destination];
    const auto wasConnected = cell.load (std::memory_order_acquire);

    // The audio thread reads the count while this runs, so it only ever moves by whole steps.
    if (connected && ! wasConnected)
        activeCount.fetch_add (1, std::memory_order_relaxed);
    else if (! connected && wasConnected)
        activeCount.fetch_add (-1, std::memory_order_relaxed);

    const auto count = activeCount.load (std::memory_order_relaxed);
    cell.store (connected);

    runCycleAndFeedbackDetection();
    return count;
}

// Writes all numNodes by numNodes cells, recounts from the new matrix instead of stepping the
// count, then runs detection once.
void VoltbloomAudioProcessor::setRoutingMatrix (const RoutingGraph::Matrix& cells)
{
    for (size_t source = 0; source < (size_t) numNodes; ++source)
        for (size_t destination = 0; destination < (size_t) numNodes; ++destination)
            routingMatrix[source][destination].store (cells[source][destination]);

    activeCount.store (RoutingGraph::count (cells), std::memory_order_relaxed);
    runCycleAndFeedbackDetection();
}

void VoltbloomAudioProcessor::applyCustomRouting (juce::AudioBuffer<float>& buffer, int numSamples, bool cabinetPass)
{
    if (activeCount.load (std::memory_order_relaxed) == 0)
        return;

    const auto bufferChannels = buffer.getNumChannels();
    // A mono buffer mixes one channel; anything wider mixes only the first two.
    const auto channels = bufferChannels < 2 ? 1 : 2;
    const auto canWrite = bufferChannels > 0 && numSamples >= 1;

    // The cabinet tap only exists after the output trim, so it gets a pass of its own.
    const auto gain = cabinetPass ? 2.25f : 1.5f;

    refreshRoutingView();
    const auto cables = cabinetPass ? routingView.cabinetCables() : routingView.amplifierCables();

    auto metCells = 0;
    // Every feedback cable from a source adds the same shaped signal: shape it once per source.
    auto shapedSource = -1;

    for (const auto& cable : cables)
    {
        // Counted before the checks below: a cable that cannot sound still arms the soft limit.
        ++metCells;

        const auto& tap = nodeBuffers[(size_t) cable.source];
        // A tap shorter than the block is skipped rather than read past its end.
        if (tap.getNumSamples() < numSamples)
            continue;

        const auto feedback = routingView.isFeedbackDestination (cable.destination);

        if (! canWrite)
            continue;

        jassert (tap.getNumChannels() >= channels);

        // The shaped copy is reused only while the next feedback cable has the same source; a
        // source met again after another one is shaped again.
        if (feedback && shapedSource != cable.source)
        {
            for (int channel = 0; channel < channels; ++channel)
                RoutingMix::shapeFeedback (tap.getReadPointer (channel), shapedTaps[(size_t) channel].data(), numSamples);
            shapedSource = cable.source;
        }

        for (int channel = 0; channel < channels; ++channel)
        {
            // Feedback destinations get the shaped copy and the others the raw tap, both added at
            // the pass gain.
            const auto* in = feedback ? shapedTaps[(size_t) channel].data() : tap.getReadPointer (channel);
            RoutingMix::addPlain (buffer.getWritePointer (channel), in, gain, numSamples);
        }
    }

    // The soft limit runs once over the mixed result, after every cable, and only when at least
    // one cable was met and the buffer can be written.
    if (metCells < 1 || ! canWrite)
        return;

    for (int channel = 0; channel < channels; ++channel)
        RoutingMix::softLimit (buffer.getWritePointer (channel), numSamples);
}
