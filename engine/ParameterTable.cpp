/*
 * Declares every parameter once, in a single table from which both the host-facing parameter
 * layout and the audio side's raw-value pointers are built, so the two always share ids, ranges
 * and defaults. An entry's position in the table is its index among the raw values. Three
 * constexpr helpers fill in the fields that follow from the kind (toggle, choice or knob),
 * including how the page relays it.
 */
#include "ParameterTable.h"

namespace ParameterTable
{
    namespace
    {
        constexpr auto toggleKind = Kind::toggle;
        constexpr auto choiceKind = Kind::choice;
        constexpr auto knobKind = Kind::knob;

        constexpr Entry toggle (const char* id, const char* name, bool on, Relay relay = Relay::toggle)
        {
            // Toggles span 0 to 1 in whole steps; the default is 1 or 0.
            return { id, name, toggleKind, 0.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f, nullptr, 0, "", relay };
        }

        template <size_t size>
        constexpr Entry choice (const char* id, const char* name, const char* const (&texts)[size], int defaultIndex,
                      Relay relay = Relay::comboBox)
        {
            // A choice spans 0 to its last index in whole steps: twelve node choices give 0 to 11.
            return { id, name, choiceKind, 0.0f, (float) size - 1.0f, 1.0f, (float) defaultIndex, texts, (int) size, "", relay };
        }

        constexpr Entry knob (const char* id, const char* name, float start, float end, float interval, float defaultValue,
                    const char* label = "")
        {
            // Every knob relays through a slider.
            return { id, name, knobKind, start, end, interval, defaultValue, nullptr, 0, label, Relay::slider };
        }
    }

    namespace
    {
        // Index 0 ("Normal") and index 1 ("Node1") both feed the first amplifier node in
        // processSample.
        constexpr const char* nodeChoices[] { "Normal", "Node1", "Node2", "Node3", "Node4", "Node5", "Node6",
                                              "Node7", "Node8", "Node9", "Node10", "Cabinet" };
        constexpr const char* variacChoices[] { "90V", "100V", "110V", "115V", "120V" };
        constexpr const char* gainBoostChoices[] { "Off", "Moderate", "Insane" };
        constexpr const char* warmthChoices[] { "Stock", "Classic", "Dark", "VeryDark" };
        constexpr const char* oversamplingChoices[] { "1X", "2X", "4X", "8X" };
    }

    // The order here is the index order of the raw values; inserting an entry moves every index
    // after it.
    const std::array<Entry, count> entries {{
        toggle ("bypass", "Bypass", false),
        choice ("input_dest", "Input Destination", nodeChoices, 0, Relay::none),
        knob ("preamp_gain", "Preamp Gain", 0.0f, 11.0f, 0.1f, 5.0f),
        knob ("bass", "Bass", 0.0f, 10.0f, 0.1f, 5.0f),
        knob ("middle", "Middle", 0.0f, 10.0f, 0.1f, 5.0f),
        knob ("treble", "Treble", 0.0f, 10.0f, 0.1f, 5.0f),
        knob ("presence", "Presence", 0.0f, 10.0f, 0.1f, 5.0f),
        knob ("master_volume", "Master Volume", 0.0f, 11.0f, 0.1f, 3.0f),
        // The page turns the variac with a knob, so it has a slider relay although it is a choice.
        choice ("variac_voltage", "Variac Voltage", variacChoices, 4, Relay::slider),
        knob ("bias_adjust", "Bias Adjust (RV1)", 0.0f, 100.0f, 1.0f, 50.0f, "%"),
        choice ("mod_gain_boost", "Gain Boost Mod", gainBoostChoices, 0),
        toggle ("mod_plexi_mid", "Plexi Mid Mod", false),
        choice ("mod_input_warmth", "Input Warmth Mod", warmthChoices, 0),
        toggle ("mod_beef", "Beef Mod", false),
        toggle ("mod_tight_bass", "Tight Bass Mod", false),
        toggle ("autogain", "Autogain", true),
        choice ("oversampling", "Oversampling", oversamplingChoices, 0),
        toggle ("spectrum_viz", "Spectrum Analyzers", true),
        knob ("input_trim", "Input Trim", -12.0f, 12.0f, 0.1f, 0.0f, "dB"),
        knob ("output_trim", "Output Trim", -12.0f, 12.0f, 0.1f, 0.0f, "dB"),
    }};

    // A linear search by id; an unknown id gives nullptr.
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
                    layout.add (std::make_unique<juce::AudioParameterBool> (id, entry.name, entry.defaultValue > 0.5f));
                    break;

                case Kind::choice:
                {
                    juce::StringArray texts;
                    for (int i = 0; i < entry.numChoices; ++i)
                        texts.add (entry.choices[i]);
                    // The default index is the table's default value truncated.
                    layout.add (std::make_unique<juce::AudioParameterChoice> (id, entry.name, texts, (int) entry.defaultValue));
                    break;
                }

                case Kind::knob:
                    // The interval snaps host values to the knob's step, for example 0.1 for the
                    // tone controls.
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
        return juce::var (entry.defaultValue).toString();
    }

    RawValues::RawValues (juce::AudioProcessorValueTreeState& tree)
    {
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Each pointer is the tree's live value for that id; the assertion catches an id
            // missing from the tree in debug builds.
            values[i] = tree.getRawParameterValue (entries[i].id);
            jassert (values[i] != nullptr);
        }
    }
}
