/*
 * Checks the processor's fixed shell as a JUCE AudioProcessor: which bus layouts it accepts, the
 * names and default layouts of its one input and twelve output buses, the twenty parameters in
 * host order with their ids, names, defaults and step counts, the two orders ParameterTable hands
 * parameters out in, the meter and routing values of a freshly built processor, and that
 * out-of-range normalised values are clamped by the parameter itself. Each test builds its own
 * processor, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"

using namespace EngineHarness;

namespace
{
    using Set = juce::AudioChannelSet;

    // One row of the layout table: the main input and output sets, the set copied onto every tap
    // bus, and whether the processor should accept that layout.
    struct LayoutCase
    {
        const char* name;
        Set input;
        Set output;
        Set taps; // applied to the eleven further output buses
        bool accepted;
    };

    // Builds one input bus and twelve output buses, the main output first and then eleven copies
    // of the tap set. The count has to match the processor's twelve output buses, or the bus-count
    // check would reject the layout before the processor's own rule is reached.
    juce::AudioProcessor::BusesLayout makeLayout (const LayoutCase& c)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        for (int i = 0; i < 11; ++i)
            layout.outputBuses.add (c.taps);
        return layout;
    }
}

TEST (ProcessorShell, BusLayoutRule)
{
    // The rows show the rule: the input must be mono or stereo and the main output stereo,
    // whatever the taps carry. A disabled or quadraphonic input and a mono or disabled main output
    // are all refused.
    const LayoutCase cases[] {
        { "mono in, stereo out", Set::mono(), Set::stereo(), Set::stereo(), true },
        { "stereo in, stereo out", Set::stereo(), Set::stereo(), Set::stereo(), true },
        { "taps disabled", Set::mono(), Set::stereo(), Set::disabled(), true },
        { "taps mono", Set::stereo(), Set::stereo(), Set::mono(), true },
        { "input disabled", Set::disabled(), Set::stereo(), Set::stereo(), false },
        { "quad input", Set::quadraphonic(), Set::stereo(), Set::stereo(), false },
        { "mono output", Set::mono(), Set::mono(), Set::stereo(), false },
        { "output disabled", Set::mono(), Set::disabled(), Set::stereo(), false },
    };

    VoltbloomAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c)), c.accepted) << c.name;

    // Called directly rather than through checkBusesLayoutSupported, which compares bus counts
    // first, so the processor's override itself gets empty bus lists and has to answer false.
    EXPECT_FALSE (processor.isBusesLayoutSupported ({})) << "a layout without buses";
}

// Hosts address buses by index, so the names are compared as one joined string in declaration
// order: Main, ten Node taps, then Cabinet. Every output bus is stereo and enabled by default.
TEST (ProcessorShell, BusesInDeclarationOrder)
{
    VoltbloomAudioProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::mono());

    ASSERT_EQ (processor.getBusCount (false), 12);
    juce::StringArray names;
    for (int i = 0; i < 12; ++i)
    {
        names.add (processor.getBus (false, i)->getName());
        EXPECT_EQ (processor.getBus (false, i)->getDefaultLayout(), Set::stereo());
        EXPECT_TRUE (processor.getBus (false, i)->isEnabledByDefault());
    }
    EXPECT_EQ (names.joinIntoString (","), "Main,Node1,Node2,Node3,Node4,Node5,Node6,Node7,Node8,Node9,Node10,Cabinet");
}

// The parameter index is what hosts store automation against, so the table order below is the
// order of getParameters(), checked index by index.
TEST (ProcessorShell, ParametersInHostOrderWithTheirDefaults)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float raw;
        float normalised;
        const char* label;
        int steps; // number of discrete states for switches and choices, 0 for knobs
    };

    // Normalised values follow from each range: preamp_gain 5 on 0 to 11 gives 5/11, about 0.4545;
    // variac_voltage 4 is the top of its five steps, so 1.0; input_trim and output_trim sit at 0.5
    // for 0 dB, and the clamp test below shows the bottom of input_trim at -12 dB.
    const Expected expected[] {
        { "bypass", "Bypass", 0.0f, 0.0f, "", 2 },
        { "input_dest", "Input Destination", 0.0f, 0.0f, "", 12 },
        { "preamp_gain", "Preamp Gain", 5.0f, 5.0f / 11.0f, "", 0 },
        { "bass", "Bass", 5.0f, 0.5f, "", 0 },
        { "middle", "Middle", 5.0f, 0.5f, "", 0 },
        { "treble", "Treble", 5.0f, 0.5f, "", 0 },
        { "presence", "Presence", 5.0f, 0.5f, "", 0 },
        { "master_volume", "Master Volume", 3.0f, 3.0f / 11.0f, "", 0 },
        { "variac_voltage", "Variac Voltage", 4.0f, 1.0f, "", 5 },
        { "bias_adjust", "Bias Adjust (RV1)", 50.0f, 0.5f, "%", 0 },
        { "mod_gain_boost", "Gain Boost Mod", 0.0f, 0.0f, "", 3 },
        { "mod_plexi_mid", "Plexi Mid Mod", 0.0f, 0.0f, "", 2 },
        { "mod_input_warmth", "Input Warmth Mod", 0.0f, 0.0f, "", 4 },
        { "mod_beef", "Beef Mod", 0.0f, 0.0f, "", 2 },
        { "mod_tight_bass", "Tight Bass Mod", 0.0f, 0.0f, "", 2 },
        { "autogain", "Autogain", 1.0f, 1.0f, "", 2 },
        { "oversampling", "Oversampling", 0.0f, 0.0f, "", 4 },
        { "spectrum_viz", "Spectrum Analyzers", 1.0f, 1.0f, "", 2 },
        { "input_trim", "Input Trim", 0.0f, 0.5f, "dB", 0 },
        { "output_trim", "Output Trim", 0.0f, 0.5f, "dB", 0 },
    };

    VoltbloomAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Asserted before the loop, so expected[i] is only read for the twenty rows it holds.
    ASSERT_EQ (params.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        const auto& e = expected[i];
        // Every parameter must be a RangedAudioParameter; the ASSERT stops the test before a null
        // pointer would be used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id) << "host index " << i;
        EXPECT_EQ (p->getVersionHint(), 1) << e.id;
        EXPECT_EQ (p->getName (64), e.name) << e.id;
        EXPECT_EQ (p->getLabel(), e.label) << e.id;
        EXPECT_FLOAT_EQ (rawValue (processor, e.id), e.raw) << e.id;
        EXPECT_FLOAT_EQ (p->getValue(), e.normalised) << e.id;
        EXPECT_FLOAT_EQ (p->getDefaultValue(), e.normalised) << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
        EXPECT_FALSE (p->isMetaParameter()) << e.id;
        // Knobs carry 0 and skip this check, so only switches and choices have their step count
        // pinned.
        if (e.steps > 0)
            EXPECT_EQ (p->getNumSteps(), e.steps) << e.id;
    }

    // Twelve choices, index 0 for Normal and 11 for Cabinet, in the same order as the output bus
    // names; RoutingTest sets index 10 to send the input to Node10.
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("input_dest"));
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->choices.joinIntoString (","), "Normal,Node1,Node2,Node3,Node4,Node5,Node6,Node7,Node8,Node9,Node10,Cabinet");

    auto* preamp = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter ("preamp_gain"));
    ASSERT_NE (preamp, nullptr);
    // With an interval of 0.1 and an end of 11, the preamp knob has 111 reachable values.
    EXPECT_FLOAT_EQ (preamp->range.interval, 0.1f);
    EXPECT_FLOAT_EQ (preamp->range.end, 11.0f);
}

// Of the twenty parameters, nineteen appear in both orders and input_dest in neither. The two
// orders differ only in where preamp_gain stands: fifth in relay order, first in attachment order.
TEST (ProcessorShell, EveryParameterButInputDestHasOneRelayPlace)
{
    // Turns a list of table indices into a comma-joined string of ids, so that a whole order
    // compares as one string.
    const auto ids = [] (const auto& order)
    {
        juce::StringArray names;
        for (const auto index : order)
            names.add (ParameterTable::entries[(size_t) index].id);
        return names.joinIntoString (",");
    };

    // A place given twice would leave another slot holding a default; both lists must name each relayed parameter once.
    EXPECT_EQ (ids (ParameterTable::inRelayOrder()),
               "bass,middle,treble,presence,preamp_gain,master_volume,bias_adjust,variac_voltage,input_trim,output_trim,"
               "bypass,autogain,mod_plexi_mid,mod_beef,mod_tight_bass,spectrum_viz,mod_gain_boost,mod_input_warmth,oversampling");
    EXPECT_EQ (ids (ParameterTable::inAttachmentOrder()),
               "preamp_gain,bass,middle,treble,presence,master_volume,bias_adjust,variac_voltage,input_trim,output_trim,"
               "bypass,autogain,mod_plexi_mid,mod_beef,mod_tight_bass,spectrum_viz,mod_gain_boost,mod_input_warmth,oversampling");
    // The one parameter left out of both lists is marked as having no relay place at all.
    EXPECT_EQ (ParameterTable::find ("input_dest")->relay, ParameterTable::Relay::none);
}

TEST (ProcessorShell, FreshProcessorState)
{
    VoltbloomAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Voltbloom");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    // A "bypass" parameter exists, yet none is reported to the host as its bypass parameter.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Only program 0 exists, so asking for program 5 leaves the current program at 0, and every
    // index, even one past the last program, has an empty name.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getProgramName (3), "");

    // Level meters and spectrum bands all start at the -60 dB floor before any block has been
    // processed.
    EXPECT_EQ (processor.inputRmsDb.load(), -60.0f);
    EXPECT_EQ (processor.outputPeakDb.load(), -60.0f);
    for (auto& band : processor.spectrumBands)
        EXPECT_EQ (band.load(), -60.0f);
    // These readouts hold fixed starting values until the processor computes its own.
    EXPECT_EQ (processor.acVoltage.load(), 120);
    EXPECT_EQ (processor.plateVoltage.load(), 480);
    EXPECT_EQ (processor.biasCurrent.load(), 32);
    EXPECT_EQ (processor.autogainStatus.load(), 0);
    EXPECT_FALSE (processor.irLoaded.load());
    // A fresh processor has no cable plugged, counts its routing as valid and reports no feedback.
    EXPECT_EQ (processor.countEnabledCells(), 0);
    EXPECT_EQ (processor.activeCount.load(), 0);
    EXPECT_TRUE (processor.routingValid.load());
    EXPECT_FALSE (processor.hasFeedback.load());
    // Of the three collapse flags, only the left one starts open.
    EXPECT_FALSE (processor.leftCollapsed);
    EXPECT_TRUE (processor.centerCollapsed);
    EXPECT_TRUE (processor.rightCollapsed);
}

TEST (ProcessorShell, OutOfRangeValuesAreClampedByTheParameter)
{
    VoltbloomAudioProcessor processor;

    // setValueNotifyingHost takes a normalised value: 7.0 is clamped to 1.0 and gives 11, -3.0 to
    // 0.0 and gives -12 dB, 4.0 to 1.0 and gives variac 4, and -1.0 gives oversampling 0.
    processor.parameters.getParameter ("preamp_gain")->setValueNotifyingHost (7.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "preamp_gain"), 11.0f);
    processor.parameters.getParameter ("input_trim")->setValueNotifyingHost (-3.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "input_trim"), -12.0f);
    processor.parameters.getParameter ("variac_voltage")->setValueNotifyingHost (4.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "variac_voltage"), 4.0f);
    processor.parameters.getParameter ("oversampling")->setValueNotifyingHost (-1.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "oversampling"), 0.0f);

    // setPlain takes the plain value; bias_adjust moves in steps of 1, so 37.4 is stored as 37.
    setPlain (processor, "bias_adjust", 37.4f);
    EXPECT_FLOAT_EQ (rawValue (processor, "bias_adjust"), 37.0f) << "snapped to the interval";
}
