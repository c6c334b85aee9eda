/*
 * Builds the constant table of twenty parameter entries through small constexpr helpers, each of
 * which fills every Entry field, including the relay kind and its two positions. Everything else
 * derives from that table: createLayout turns each entry into a JUCE parameter of its kind, find
 * looks an entry up by identifier, inRelayOrder and inAttachmentOrder turn the positions into
 * index lists, and RawValues caches each entry's atomic raw-value pointer from the tree it is
 * given. The entries must be listed in Index order, because position i in the table is read as
 * Index i.
 */
#include "ParameterTable.h"

namespace ParameterTable
{
    namespace
    {
        constexpr auto toggleKind = Kind::toggle;
        constexpr auto choiceKind = Kind::choice;
        constexpr auto knobKind = Kind::knob;

        /** A parameter's relay: its kind, then its place among the relays and among the attachments. */
        struct RelayPlace
        {
            Relay kind;
            int position, attachmentPosition;
        };

        // Positions of 0 mean there is no relay, but relayedBy skips an entry by its kind being
        // Relay::none, not by these zeros.
        constexpr RelayPlace noRelay { Relay::none, 0, 0 };

        // A toggle is a 0 to 1 range with step 1, and its default is stored as 1.0 or 0.0, which
        // createLayout later compares against 0.5.
        constexpr Entry toggle (const char* id, const char* name, bool on, RelayPlace relay)
        {
            return { id, name, toggleKind, 0.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f, nullptr, 0, "",
                     relay.kind, relay.position, relay.attachmentPosition };
        }

        template <size_t size>
        constexpr Entry choice (const char* id, const char* name, const char* const (&texts)[size], int defaultIndex,
                                RelayPlace relay)
        {
            // The range runs from 0 to the last index with step 1. For example, nodeChoices has 12
            // texts, so end is 11. The texts are referenced rather than copied, which works
            // because the arrays are static.
            return { id, name, choiceKind, 0.0f, (float) size - 1.0f, 1.0f, (float) defaultIndex, texts, (int) size, "",
                     relay.kind, relay.position, relay.attachmentPosition };
        }

        constexpr Entry knob (const char* id, const char* name, float start, float end, float interval, float defaultValue,
                              RelayPlace relay, const char* label = "")
        {
            return { id, name, knobKind, start, end, interval, defaultValue, nullptr, 0, label,
                     relay.kind, relay.position, relay.attachmentPosition };
        }

        // A slider carries its own attachment position, so it can be tied to its parameter in a
        // different order from the one it is made in. For example, preamp_gain is the fifth relay
        // but the first attachment.
        constexpr RelayPlace slider (int position, int attachmentPosition) { return { Relay::slider, position, attachmentPosition }; }
        // Toggle buttons and combo boxes use one number for both orders.
        constexpr RelayPlace toggleButton (int position) { return { Relay::toggle, position, position }; }
        constexpr RelayPlace comboBox (int position) { return { Relay::comboBox, position, position }; }

        // Turns positions into a list: each relayed entry's index goes to slot position - 1.
        // Positions must cover 1 to numRelays exactly once. A repeated position overwrites the
        // earlier index, and an untaken slot keeps its zero value.
        template <typename Position>
        std::array<Index, numRelays> relayedBy (Position position)
        {
            std::array<Index, numRelays> order {};

            for (size_t i = 0; i < entries.size(); ++i)
            {
                // This is computed for every entry but used only for relayed ones, whose position
                // is 0 otherwise.
                const auto place = position (entries[i]);

                if (entries[i].relay != Relay::none)
                {
                    // The range check runs only in debug builds. Out-of-range positions would
                    // index past the array.
                    jassert (place >= 1 && place <= numRelays);
                    order[(size_t) (place - 1)] = (Index) i;
                }
            }

            return order;
        }
    }

    namespace
    {
        constexpr const char* nodeChoices[] { "Normal", "Node1", "Node2", "Node3", "Node4", "Node5", "Node6",
                                              "Node7", "Node8", "Node9", "Node10", "Cabinet" };
        constexpr const char* variacChoices[] { "90V", "100V", "110V", "115V", "120V" };
        constexpr const char* gainBoostChoices[] { "Off", "Moderate", "Insane" };
        constexpr const char* warmthChoices[] { "Stock", "Classic", "Dark", "VeryDark" };
        constexpr const char* oversamplingChoices[] { "1X", "2X", "4X", "8X" };
    }

    // input_dest is the only entry with noRelay, which is why numRelays is count - 1. Relay
    // positions run sliders 1 to 10, toggle buttons 11 to 16 and combo boxes 17 to 19, each used
    // once. Attachment positions differ from relay positions only for the first five sliders and
    // the swapped 7 and 8.
    const std::array<Entry, count> entries {{
        toggle ("bypass", "Bypass", false, toggleButton (11)),
        choice ("input_dest", "Input Destination", nodeChoices, 0, noRelay),
        knob ("preamp_gain", "Preamp Gain", 0.0f, 11.0f, 0.1f, 5.0f, slider (5, 1)),
        knob ("bass", "Bass", 0.0f, 10.0f, 0.1f, 5.0f, slider (1, 2)),
        knob ("middle", "Middle", 0.0f, 10.0f, 0.1f, 5.0f, slider (2, 3)),
        knob ("treble", "Treble", 0.0f, 10.0f, 0.1f, 5.0f, slider (3, 4)),
        knob ("presence", "Presence", 0.0f, 10.0f, 0.1f, 5.0f, slider (4, 5)),
        knob ("master_volume", "Master Volume", 0.0f, 11.0f, 0.1f, 3.0f, slider (6, 6)),
        // The page turns the variac with a knob, so it has a slider relay although it is a choice.
        choice ("variac_voltage", "Variac Voltage", variacChoices, 4, slider (8, 8)),
        knob ("bias_adjust", "Bias Adjust (RV1)", 0.0f, 100.0f, 1.0f, 50.0f, slider (7, 7), "%"),
        choice ("mod_gain_boost", "Gain Boost Mod", gainBoostChoices, 0, comboBox (17)),
        toggle ("mod_plexi_mid", "Plexi Mid Mod", false, toggleButton (13)),
        choice ("mod_input_warmth", "Input Warmth Mod", warmthChoices, 0, comboBox (18)),
        toggle ("mod_beef", "Beef Mod", false, toggleButton (14)),
        toggle ("mod_tight_bass", "Tight Bass Mod", false, toggleButton (15)),
        toggle ("autogain", "Autogain", true, toggleButton (12)),
        choice ("oversampling", "Oversampling", oversamplingChoices, 0, comboBox (19)),
        toggle ("spectrum_viz", "Spectrum Analyzers", true, toggleButton (16)),
        knob ("input_trim", "Input Trim", -12.0f, 12.0f, 0.1f, 0.0f, slider (9, 9), "dB"),
        knob ("output_trim", "Output Trim", -12.0f, 12.0f, 0.1f, 0.0f, slider (10, 10), "dB"),
    }};

    std::array<Index, numRelays> inRelayOrder()
    {
        // Tracing bass, slider (1, 2): it lands in slot 0 here and in slot 1 of inAttachmentOrder.
        return relayedBy ([] (const Entry& entry) { return entry.relayPosition; });
    }

    std::array<Index, numRelays> inAttachmentOrder()
    {
        return relayedBy ([] (const Entry& entry) { return entry.attachmentPosition; });
    }

    // This is a linear scan over all twenty entries, returning the first whose id compares equal,
    // or null when none matches.
    const Entry* find (juce::StringRef id)
    {
        for (const auto& entry : entries)
            if (id == juce::StringRef (entry.id))
                return &entry;
        return nullptr;
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto& entry : entries)
        {
            // Every parameter carries version hint 1.
            const juce::ParameterID id { entry.id, 1 };

            switch (entry.kind)
            {
                case Kind::toggle:
                    // 0.5 separates the 0.0 and 1.0 defaults that toggle() stores.
                    layout.add (std::make_unique<juce::AudioParameterBool> (id, entry.name, entry.defaultValue > 0.5f));
                    break;

                case Kind::choice:
                {
                    // numChoices equals the size of the static array, so every text is copied into
                    // the StringArray.
                    juce::StringArray texts;
                    for (int i = 0; i < entry.numChoices; ++i)
                        texts.add (entry.choices[i]);
                    // The stored float index is truncated back to an int. For example,
                    // variac_voltage's 4.0 selects "120V".
                    layout.add (std::make_unique<juce::AudioParameterChoice> (id, entry.name, texts, (int) entry.defaultValue));
                    break;
                }

                case Kind::knob:
                    // The range is linear with the entry's interval. Only bias_adjust ("%") and
                    // the two trims ("dB") have a non-empty label.
                    layout.add (std::make_unique<juce::AudioParameterFloat> (
                        id, entry.name, juce::NormalisableRange<float> (entry.start, entry.end, entry.interval),
                        entry.defaultValue, juce::AudioParameterFloatAttributes().withLabel (entry.label)));
                    break;
            }
        }

        return layout;
    }

    juce::String defaultValueText (const Entry& entry)
    {
        // Converts through juce::var, the same route a number stored in a ValueTree takes when
        // written as text.
        return juce::var (entry.defaultValue).toString();
    }

    RawValues::RawValues (juce::AudioProcessorValueTreeState& tree)
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Every id must exist in the tree, meaning the tree must come from createLayout's
            // parameters. The assertion checks this in debug builds only.
            values[i] = tree.getRawParameterValue (entries[i].id);
            jassert (values[i] != nullptr);
        }
    }
}
