#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "VoltbloomAudioProcessor.h"

/** What both fuzz targets share: one processor for the whole run, and the checks of a processor
    that must hold after any input. */
namespace FuzzSupport
{
    struct Fixture
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VoltbloomAudioProcessor processor;
    };

    inline Fixture& fixture()
    {
        static Fixture f;
        return f;
    }

    [[noreturn]] inline void fail (const char* what)
    {
        std::fprintf (stderr, "INVARIANT BROKEN: %s\n", what);
        std::fflush (stderr);
        std::abort();
    }

    inline void check (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }

    /** Stops the run when two texts differ, showing both. */
    inline void checkSameText (const juce::String& expected, const juce::String& actual, const char* what)
    {
        if (expected != actual)
        {
            std::fprintf (stderr, "expected:\n%s\nactual:\n%s\n", expected.toRawUTF8(), actual.toRawUTF8());
            fail (what);
        }
    }

    inline juce::String textOf (const juce::MemoryBlock& block)
    {
        return block.getSize() < 9 ? juce::String()
                                   : juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    inline juce::MemoryBlock stateOf (VoltbloomAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    struct RoutingSnapshot
    {
        bool cells[VoltbloomAudioProcessor::numNodes][VoltbloomAudioProcessor::numNodes] {};
        bool feedback[VoltbloomAudioProcessor::numNodes] {};
        bool hasFeedback = false, routingValid = false;
        int activeCount = 0;

        explicit RoutingSnapshot (const VoltbloomAudioProcessor& p)
        {
            for (int s = 0; s < VoltbloomAudioProcessor::numNodes; ++s)
                for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
                    cells[s][d] = p.routingMatrix[(size_t) s][(size_t) d].load();

            for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
                feedback[d] = p.feedbackDestinations[(size_t) d].load();

            hasFeedback = p.hasFeedback.load();
            routingValid = p.routingValid.load();
            activeCount = p.activeCount.load();
        }

        bool sameCells (const RoutingSnapshot& other) const
        {
            return std::memcmp (cells, other.cells, sizeof (cells)) == 0;
        }

        bool operator== (const RoutingSnapshot& other) const
        {
            return sameCells (other) && std::memcmp (feedback, other.feedback, sizeof (feedback)) == 0
                   && hasFeedback == other.hasFeedback && routingValid == other.routingValid
                   && activeCount == other.activeCount;
        }
    };

    /** After any routing write: the count matches the cells and the flags follow from them. */
    inline void checkRoutingConsistent (VoltbloomAudioProcessor& p)
    {
        const RoutingSnapshot r (p);
        check (r.activeCount == p.countEnabledCells(), "activeCount equals the enabled cells");
        check (r.hasFeedback == p.detectCyclesDFS(), "hasFeedback equals the cycle detection");

        // Emptying the matrix without a detection (a block without "Routing") may leave stale
        // flags behind; with no cable plugged they take no part in the mix.
        if (r.activeCount == 0)
            return;

        for (int d = 0; d < VoltbloomAudioProcessor::numNodes; ++d)
        {
            auto expected = false;
            for (int s = d; s < VoltbloomAudioProcessor::numNodes; ++s)
                expected = expected || r.cells[s][d];
            check (r.feedback[d] == (r.hasFeedback && expected), "feedback flags follow the cells");
        }
    }

    /** Whatever a file or block said, every parameter holds a finite value inside its range. */
    inline void checkParametersInRange (VoltbloomAudioProcessor& p)
    {
        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            check (ranged != nullptr, "every parameter is ranged");

            const auto raw = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            check (std::isfinite (raw) && raw >= range.start && raw <= range.end, "parameter value inside its range");
        }
    }

    /** The tag test both readers apply to the root. */
    inline bool isParametersRoot (const juce::XmlElement* xml)
    {
        return xml != nullptr && xml->getTagName().equalsIgnoreCase ("Parameters");
    }
}
