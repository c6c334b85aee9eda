// Arbitrary bytes as a user preset file. A refused file must change nothing and give no hints; an
// accepted one must fade, switch autogain on, keep the routing consistent, and save-load-save must
// give the same file twice.
#include "FuzzSupport.h"
#include "SavedXml.h"

using namespace FuzzSupport;

namespace
{
    /** A folder of this run's own, removed at exit. */
    struct ScratchFolder
    {
        // getNonexistentChildFile picks a name no existing entry has, so the run never writes into
        // a folder already there.
        ScratchFolder()
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getNonexistentChildFile ("VoltbloomPresetFuzz", {}, false);
            folder.createDirectory();
        }

        ~ScratchFolder() { folder.deleteRecursively(); }

        juce::File folder;
    };

    // This is a function-local static: it is created on the first input and destroyed at program
    // exit, which deletes the folder and every preset file written into it.
    const juce::File& scratchFolder()
    {
        static const ScratchFolder scratch;
        return scratch.folder;
    }

    // Writes the bytes in binary mode so the file holds exactly the input. An empty input gives an
    // empty file because the write is skipped.
    void writeFile (const juce::File& file, const juce::uint8* data, size_t size)
    {
        auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
        check (out != nullptr, "the scratch file opens");
        if (size > 0)
            check (std::fwrite (data, 1, size, out) == size, "the scratch file is written");
        std::fclose (out);
    }

    bool isAcceptable (const juce::uint8* data, size_t size)
    {
        // Inputs over 8 MiB count as refused, so the loader is expected to leave everything
        // unchanged for them.
        if (size > 8 * 1024 * 1024)
            return false;

        // createStringFromData decodes the bytes before the same SavedXml checks run, and the root
        // tag must be Parameters, in any case.
        return isParametersRoot (SavedXml::parse (juce::String::createStringFromData (data, (int) size)).get());
    }

    bool hasRoutingElement (const juce::uint8* data, size_t size)
    {
        const auto xml = SavedXml::parse (juce::String::createStringFromData (data, (int) size));
        return xml != nullptr && xml->getChildByName ("Routing") != nullptr;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    auto& processor = fixture().processor;
    const auto file = scratchFolder().getChildFile ("Input.VBpreset");
    writeFile (file, data, size);

    // The fade, autogain state and parameter are cleared first so that an accepted load must
    // visibly set them, rather than passing on what the previous input left.
    processor.presetFadeActive.store (false);
    processor.autogainState.store (VoltbloomAudioProcessor::idle);
    processor.parameters.getParameter ("autogain")->setValueNotifyingHost (0.0f);

    // Taken after the resets, so a refused file must leave those cleared values alone too.
    const auto before = stateOf (processor);
    const RoutingSnapshot routingBefore (processor);

    const auto hints = processor.loadUserPresetWithHints (file);

    if (! isAcceptable (data, size))
    {
        check (! hints.expandCircuitPanel && ! hints.expandPatchbayPanel && hints.inputDest == 0, "a refused file gives no hints");
        checkSameText (textOf (before), textOf (stateOf (processor)), "a refused file changes no state");
        check (RoutingSnapshot (processor) == routingBefore, "a refused file changes no routing");
        check (! processor.presetFadeActive.load(), "a refused file starts no fade");
        check (processor.autogainState.load() == VoltbloomAudioProcessor::idle, "a refused file requests no recalibration");
        return 0;
    }

    check (processor.presetFadeActive.load(), "a load starts the fade");
    check (processor.autogainState.load() == VoltbloomAudioProcessor::recalibrate, "a load requests a recalibration");
    check (processor.parameters.getRawParameterValue ("autogain")->load() == 1.0f, "a load switches autogain on");
    check (hints.inputDest == (int) processor.parameters.getRawParameterValue ("input_dest")->load(), "the hints carry input_dest");
    // A preset load keeps routingValid as it was, unlike a state block, which sets it.
    check (processor.routingValid.load() == routingBefore.routingValid, "a load leaves routingValid alone");
    checkRoutingConsistent (processor);
    checkParametersInRange (processor);

    // With a Routing element the cables may change, and only their consistency is checked.
    if (! hasRoutingElement (data, size))
        check (RoutingSnapshot (processor) == routingBefore, "a file without Routing keeps the cables");

    // The input itself need not be in the written form, so the comparison starts from the first
    // save. Reloading it and saving again must reproduce the same text.
    const auto first = scratchFolder().getChildFile ("First.VBpreset");
    const auto second = scratchFolder().getChildFile ("Second.VBpreset");
    check (processor.saveUserPreset (first), "a loaded preset can be saved");
    processor.loadUserPresetWithHints (first);
    check (processor.saveUserPreset (second), "a reloaded preset can be saved");
    checkSameText (first.loadFileAsString(), second.loadFileAsString(), "save-load-save gives the same file");
    return 0;
}
