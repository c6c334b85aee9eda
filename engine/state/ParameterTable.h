#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/**
    The one list of the processor's twenty parameters, in host order. The parameter layout,
    the audio thread's raw-value pointers, the editor's relays and attachments and the tests'
    defaults are all derived from it.
*/
namespace ParameterTable
{
    /** Host order; also the index into `entries` and `RawValues`. */
    enum Index : int
    {
        bypass, inputDest, preampGain, bass, middle, treble, presence, masterVolume, variacVoltage, biasAdjust,
        modGainBoost, modPlexiMid, modInputWarmth, modBeef, modTightBass, autogain, oversampling, spectrumViz,
        inputTrim, outputTrim,
        count
    };

    enum class Kind { toggle, choice, knob };

    /** How the page reaches a parameter; `none` for the one it sets through a native function. */
    enum class Relay { none, slider, toggle, comboBox };

    struct Entry
    {
        const char* id;
        const char* name;
        Kind kind;
        /** Knobs: the linear range and its interval. Choices: 0 to the last index, interval 1. */
        float start, end, interval;
        /** The plain (unnormalised) default: a knob's value, a choice's index, 0 or 1 for a toggle. */
        float defaultValue;
        /** Choices only: the entries' texts. */
        const char* const* choices;
        int numChoices;
        /** The unit shown after the value. */
        const char* label;
        Relay relay;
        /** Where the editor's relay for it stands among the relays (1 to numRelays, 0 without
            one): they are made, offered to the page and listed by kind in this order. */
        int relayPosition;
        /** When the editor ties that relay to the parameter, among the attachments (1 first). */
        int attachmentPosition;
    };

    extern const std::array<Entry, count> entries;

    /** How many parameters the page reaches through relays: all but `input_dest`. */
    constexpr int numRelays = count - 1;

    /** The relayed parameters by `relayPosition`. */
    std::array<Index, numRelays> inRelayOrder();

    /** The relayed parameters by `attachmentPosition`. */
    std::array<Index, numRelays> inAttachmentOrder();

    /** The entry with this identifier, or nullptr. */
    const Entry* find (juce::StringRef id);

    /** The parameter layout built from `entries`. */
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The value the saved "PARAM" of a fresh tree carries for an entry ("5.0", "1.0"). */
    juce::String defaultValueText (const Entry&);

    /** Every parameter's atomic raw value, fetched once, indexed by `Index`. */
    class RawValues
    {
    public:
        explicit RawValues (juce::AudioProcessorValueTreeState&);

        /** One atomic load of a parameter's current plain value. */
        float operator[] (Index index) const noexcept { return values[(size_t) index]->load (std::memory_order_relaxed); }

        std::atomic<float>* pointer (Index index) const noexcept { return values[(size_t) index]; }

    private:
        std::array<std::atomic<float>*, count> values {};
    };
}
