// The processor's factory presets: the table of the built-in sounds and how one is applied.
#include "VoltbloomAudioProcessor.h"

namespace
{
    using Preset = VoltbloomAudioProcessor::Preset;

    // The six front-panel values of one preset, already normalised to 0..1, so a table row can
    // give them as a single brace list.
    struct Knobs
    {
        float preampGain, bass, middle, treble, presence, masterVolume;
    };

    // One cable in a table row: source and destination are node indices, and each pair switches on
    // routing[source][destination] in the preset.
    struct Cable
    {
        int source, destination;
    };

    // Builds a Preset field by field from one table row. modInputWarmth is always 0 for factory
    // sounds, and fields it never sets, such as expandCircuitPanel and expandPatchbayPanel, keep
    // whatever a default-constructed Preset holds.
    Preset makePreset (const char* name, Knobs knobs, float biasAdjust, int variacIndex, int inputDest,
                       bool modPlexiMid, bool modBeef, bool modTightBass, int modGainBoost,
                       std::initializer_list<Cable> cables)
    {
        Preset preset;
        preset.name = name;
        preset.preampGain = knobs.preampGain;
        preset.bass = knobs.bass;
        preset.middle = knobs.middle;
        preset.treble = knobs.treble;
        preset.presence = knobs.presence;
        preset.masterVolume = knobs.masterVolume;
        preset.biasAdjust = biasAdjust;
        preset.variacIndex = variacIndex;
        preset.inputDest = inputDest;
        preset.modPlexiMid = modPlexiMid;
        preset.modBeef = modBeef;
        preset.modTightBass = modTightBass;
        preset.modGainBoost = modGainBoost;
        preset.modInputWarmth = 0;

        // Cables only switch cells on: a cell no cable names keeps its default, and a repeated
        // cable sets the same cell twice. For "Angry", { 9, 5 } turns on routing[9][5] and nothing
        // else.
        for (const auto& cable : cables)
            preset.routing[(size_t) cable.source][(size_t) cable.destination] = true;

        return preset;
    }
}

// Appends to factoryPresets rather than replacing it, so the indices match the menu positions only
// when the list starts empty.
void VoltbloomAudioProcessor::appendFactoryPresets()
{
    // In the order of the page's preset menu: the index is the menu position.
    //                          name              preamp  bass   mid   treble pres  master   bias var in  plexi  beef   tight  boost cables
    factoryPresets.push_back (makePreset ("Factory Init",   { 0.5f,   0.5f,  0.5f, 0.5f,  0.5f, 0.5f   }, 50.0f,  4, 0, false, false, false, 0, {}));
    factoryPresets.push_back (makePreset ("Crunch Classic", { 0.6f,   0.4f,  0.7f, 0.6f,  0.5f, 0.4f   }, 50.0f,  4, 0, false, false, false, 0, {}));
    factoryPresets.push_back (makePreset ("High Gain Lead", { 0.85f,  0.45f, 0.55f, 0.65f, 0.7f, 0.35f }, 55.0f,  4, 0, false, false, false, 0, {}));
    factoryPresets.push_back (makePreset ("Brown Sound",    { 0.75f,  0.5f,  0.35f, 0.7f, 0.6f, 0.6f   }, 45.0f,  2, 0, false, false, false, 0, {}));
    factoryPresets.push_back (makePreset ("Angry",          { 0.55f,  0.5f,  0.6f, 0.55f, 0.5f, 0.4f   }, 50.0f,  4, 0, false, false, false, 0, { { 9, 5 } }));
    factoryPresets.push_back (makePreset ("Node Chaos",     { 0.5f,   0.5f,  0.5f, 0.5f,  0.5f, 0.35f  }, 50.0f,  4, 0, false, false, false, 0, { { 2, 5 }, { 4, 7 } }));
    factoryPresets.push_back (makePreset ("Plexi-Like",     { 0.0f,   0.22f, 1.0f, 1.0f,  1.0f, 0.945f }, 100.0f, 4, 2, true,  false, true,  0, { { 9, 1 } }));
    factoryPresets.push_back (makePreset ("Insane",         { 1.0f,   0.08f, 1.0f, 1.0f,  1.0f, 0.78f  }, 100.0f, 2, 0, false, false, true,  2, { { 6, 5 }, { 9, 2 } }));
    factoryPresets.push_back (makePreset ("Lead Feedback",  { 0.855f, 0.45f, 1.0f, 1.0f,  1.0f, 0.355f }, 100.0f, 4, 0, false, false, true,  1, { { 6, 9 } }));
    factoryPresets.push_back (makePreset ("Sludge Vacuum",  { 0.69f,  0.5f,  1.0f, 1.0f,  1.0f, 1.0f   }, 100.0f, 3, 0, false, true,  false, 1, { { 2, 7 } }));
    factoryPresets.push_back (makePreset ("Spitty",         { 0.555f, 0.5f,  0.6f, 0.55f, 0.5f, 0.4f   }, 50.0f,  4, 1, false, false, false, 0, { { 8, 3 }, { 9, 5 } }));
}

// Returns nullopt, changing nothing, for an index outside the list: with eleven presets, 11 or -1
// are refused. Otherwise it sets every parameter the preset covers, forces autogain on, asks for a
// recalibration, replaces the whole routing matrix and hands back the panel hints.
std::optional<VoltbloomAudioProcessor::PresetLoadHints> VoltbloomAudioProcessor::applyFactoryPreset (int index)
{
    if (index < 0 || index >= (int) factoryPresets.size())
        return std::nullopt;

    const auto& preset = factoryPresets[(size_t) index];

    // The fade starts first: the parameters below change one by one while blocks run.
    startPresetFade();

    // For values in a parameter's own units: convertTo0to1 maps them through that parameter's
    // range before they are set. A parameter the tree does not have is skipped without a trace.
    const auto setPlain = [this] (ParameterTable::Index id, float plainValue) {
        if (auto* parameter = parameters.getParameter (ParameterTable::entries[(size_t) id].id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };
    const auto setNormalised = [this] (ParameterTable::Index id, float normalisedValue) {
        if (auto* parameter = parameters.getParameter (ParameterTable::entries[(size_t) id].id))
            parameter->setValueNotifyingHost (normalisedValue);
    };

    using P = ParameterTable::Index;
    // The knobs are held normalised already; everything else in its own units.
    setNormalised (P::preampGain, preset.preampGain);
    setNormalised (P::bass, preset.bass);
    setNormalised (P::middle, preset.middle);
    setNormalised (P::treble, preset.treble);
    setNormalised (P::presence, preset.presence);
    setNormalised (P::masterVolume, preset.masterVolume);
    setPlain (P::biasAdjust, preset.biasAdjust);
    // The variac setting is held as an index and passed as a plain float; updateReadouts later
    // turns that same index into a mains voltage.
    setPlain (P::variacVoltage, (float) preset.variacIndex);
    // Unlike the others the destination is only touched when it moves: hosts see no change otherwise.
    if ((int) raw[P::inputDest] != preset.inputDest)
        setPlain (P::inputDest, (float) preset.inputDest);
    setPlain (P::modPlexiMid, preset.modPlexiMid ? 1.0f : 0.0f);
    setPlain (P::modBeef, preset.modBeef ? 1.0f : 0.0f);
    setPlain (P::modTightBass, preset.modTightBass ? 1.0f : 0.0f);
    setPlain (P::modGainBoost, (float) preset.modGainBoost);
    setPlain (P::modInputWarmth, (float) preset.modInputWarmth);
    // Every factory preset switches autogain on, whatever it was before.
    setPlain (P::autogain, 1.0f);

    requestAutogainRecalibration();

    // setRoutingMatrix also reruns cycle and feedback detection, so the preset's cables come with
    // current feedback flags.
    setRoutingMatrix (preset.routing);

    PresetLoadHints hints;
    hints.expandCircuitPanel = preset.expandCircuitPanel;
    hints.expandPatchbayPanel = preset.expandPatchbayPanel;
    hints.inputDest = preset.inputDest;
    return hints;
}
