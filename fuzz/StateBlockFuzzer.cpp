// Arbitrary bytes as a host's state block. A refused block must leave the processor exactly as it
// was; an accepted one must leave it consistent, and the block it then writes must restore to itself.
#include "FuzzSupport.h"
#include "SavedXml.h"

using namespace FuzzSupport;

namespace
{
    /** The envelope checks, done independently of the reader under test (apart from the parse). */
    bool isAcceptable (const juce::uint8* data, size_t size)
    {
        if (size < 9 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
            return false;

        const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);
        if (length < 1)
            return false;

        const auto available = (juce::int64) size - 8;
        const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + 8,
                                                  (int) juce::jmin (available, (juce::int64) length));
        return isParametersRoot (SavedXml::parse (text).get());
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = fixture().processor;

    const auto before = stateOf (processor);
    const RoutingSnapshot routingBefore (processor);

    processor.setStateInformation (data, (int) size);

    if (! isAcceptable (data, size))
    {
        checkSameText (textOf (before), textOf (stateOf (processor)), "a refused block changes no state");
        check (RoutingSnapshot (processor) == routingBefore, "a refused block changes no routing");
        return 0;
    }

    check (processor.routingValid.load(), "a restore sets routingValid");
    checkRoutingConsistent (processor);
    checkParametersInRange (processor);

    const auto written = stateOf (processor);
    processor.setStateInformation (written.getData(), (int) written.getSize());
    checkSameText (textOf (written), textOf (stateOf (processor)), "a written block restores to itself");
    return 0;
}
