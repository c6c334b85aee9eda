/*
 * Implements the native functions the web page can call. A constant table pairs each name with a
 * member function. registerAll hands each one to the web view options as a closure over this
 * object, and find looks one up by name. Handlers read their arguments leniently, act on the
 * processor, the editor and its constrainer, and answer through the completion. The dialogs answer
 * at once and report their result to the page later through callPage.
 */
#include "NativeFunctions.h"

#include "DiagnosticLog.h"
#include "PageMessages.h"
#include "RegularFile.h"
#include "UserPresetFiles.h"
#include "VoltbloomAudioProcessor.h"
#include "WindowSizeFile.h"

#include <array>
#include <limits>
#include <utility>

namespace
{
    // The page's natural height, the reference for scaling its natural size to the editor's
    // height.
    constexpr int naturalHeight = 722;
    // At 75 percent the window is 963 by 722. For example, 100 percent gives 1284 by 962.
    constexpr int zoomReferenceWidth = 963;
    constexpr int zoomReferenceHeight = 722;
    constexpr int zoomReferencePercent = 75;

    const juce::String productName { "Voltbloom" };
    const juce::String companyName { "Orvel Audio" };
    const juce::String productWebsite { "https://orvelaudio.example/voltbloom" };

    /** The page's "connected" flag: a boolean as it is, a number by its integer value, anything
        else by whether it reads "true". */
    bool isConnected (const juce::var& value)
    {
        if (value.isBool())
            return (bool) value;

        // Numbers are truncated to int first, so 0.5 reads as 0 and is taken as disconnected.
        if (value.isInt() || value.isInt64() || value.isDouble())
            return (int) value != 0;

        // Any other value counts only if its text is "true" in any case.
        return value.toString().equalsIgnoreCase ("true");
    }

    bool isNode (int index)
    {
        // Valid node indices run from 0 to numNodes - 1.
        return index >= 0 && index < VoltbloomAudioProcessor::numNodes;
    }

    /** The page's natural size, kept within what the window can sensibly take. */
    juce::Point<int> clampNaturalSize (const juce::var& width, const juce::var& height)
    {
        // For example, a width of 3000 becomes 2240 and a height of 100 becomes 250.
        return { juce::jlimit (400, 2240, (int) width), juce::jlimit (250, 1400, (int) height) };
    }

    int zoomed (int percent, int reference)
    {
        // Computed in 64 bits and clamped to the int range, so a huge percent cannot overflow. For
        // example, 50 percent gives 963 × 50 / 75 = 642 wide and 481 high.
        const auto size = (juce::int64) percent * reference / zoomReferencePercent;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), size);
    }
}

//==============================================================================
NativeFunctions::NativeFunctions (VoltbloomAudioProcessor& p, juce::AudioProcessorEditor& e, DynamicAspectConstrainer& c,
                                  std::unique_ptr<juce::FileChooser>& chooser, PageCall pageCall, EditorHooks editorHooks)
    : audioProcessor (p), editor (e), constrainer (c), fileChooser (chooser), callPage (std::move (pageCall)),
      hooks (std::move (editorHooks))
{
}

namespace
{
    using Member = void (NativeFunctions::*) (const NativeFunctions::Arguments&, NativeFunctions::Completion);
    struct Entry { const char* name; Member body; };
}

/** Every name the page may call, in the order the web view registers them; no other is offered. */
#define VOLTBLOOM_NATIVE_FUNCTION(name) Entry { #name, &NativeFunctions::name }

struct NativeFunctions::Table
{
    // Registration walks this array in order. Adding a function means adding its entry here.
    static constexpr std::array entries {
        VOLTBLOOM_NATIVE_FUNCTION (requestWindowResize),
        VOLTBLOOM_NATIVE_FUNCTION (setZoom),
        VOLTBLOOM_NATIVE_FUNCTION (getWindowSize),
        VOLTBLOOM_NATIVE_FUNCTION (setWindowSize),
        VOLTBLOOM_NATIVE_FUNCTION (finalizeResize),
        VOLTBLOOM_NATIVE_FUNCTION (setRouting),
        VOLTBLOOM_NATIVE_FUNCTION (setInputDest),
        VOLTBLOOM_NATIVE_FUNCTION (loadPreset),
        VOLTBLOOM_NATIVE_FUNCTION (showSavePresetDialog),
        VOLTBLOOM_NATIVE_FUNCTION (setPanelState),
        VOLTBLOOM_NATIVE_FUNCTION (showLoadPresetDialog),
        VOLTBLOOM_NATIVE_FUNCTION (getRoutingState),
        VOLTBLOOM_NATIVE_FUNCTION (showLoadIRDialog),
        VOLTBLOOM_NATIVE_FUNCTION (clearIR),
        VOLTBLOOM_NATIVE_FUNCTION (getIRStatus),
        VOLTBLOOM_NATIVE_FUNCTION (getPluginInfo),
        VOLTBLOOM_NATIVE_FUNCTION (listUserPresets),
        VOLTBLOOM_NATIVE_FUNCTION (loadUserPresetByName),
        VOLTBLOOM_NATIVE_FUNCTION (logTiming),
        VOLTBLOOM_NATIVE_FUNCTION (hideLoadingOverlay),
        VOLTBLOOM_NATIVE_FUNCTION (releaseFocus),
    };
};

#undef VOLTBLOOM_NATIVE_FUNCTION

NativeFunctions::Body NativeFunctions::bodyOf (Member body)
{
    // The closure keeps this object's address, so the object must outlive every call the web view
    // makes through it.
    return [this, body] (const Arguments& arguments, Completion completion)
    {
        (this->*body) (arguments, std::move (completion));
    };
}

NativeFunctions::Body NativeFunctions::find (const juce::String& name)
{
    // Names are matched exactly in a linear search. An unknown name asserts in debug builds and
    // returns an empty Body.
    for (const auto& entry : Table::entries)
        if (name == entry.name)
            return bodyOf (entry.body);

    jassertfalse;
    return {};
}

juce::WebBrowserComponent::Options NativeFunctions::registerAll (juce::WebBrowserComponent::Options options)
{
    // withNativeFunction returns new options, so each result is assigned back before the next
    // entry.
    for (const auto& entry : Table::entries)
        options = options.withNativeFunction (entry.name, bodyOf (entry.body));

    return options;
}

//==============================================================================
void NativeFunctions::requestWindowResize (const Arguments& arguments, Completion completion)
{
    // With fewer than two arguments the window stays as it is and the page is answered false.
    if (arguments.size() < 2)
    {
        completion (false);
        return;
    }

    const auto natural = clampNaturalSize (arguments[0], arguments[1]);

    // The page keeps its scale: the window takes the natural size at the editor's present scale.
    // In whole numbers, so the page's own height gives back exactly the present height (in
    // floating point it can come out a hair below and lose a pixel on every start).
    const auto width = (int) ((juce::int64) editor.getHeight() * natural.x / naturalHeight);
    const auto height = (int) ((juce::int64) editor.getHeight() * natural.y / naturalHeight);

    // The aspect follows the new natural size, so resizes through the constrainer keep the page's
    // shape.
    constrainer.setFixedAspectRatio ((double) natural.x / natural.y);
    editor.setBounds (editor.getX(), editor.getY(), width, height);
    writeWindowSize (width, height);

    completion (true);
}

void NativeFunctions::writeWindowSize (int width, int height)
{
    if (const auto written = WindowSizeFile::write (width, height); written.failed())
        DiagnosticLog::writeLine ("Window size not saved: " + written.getErrorMessage());
}

void NativeFunctions::setZoom (const Arguments& arguments, Completion completion)
{
    if (arguments.isEmpty())
    {
        completion (false);
        return;
    }

    const auto percent = (int) arguments[0];

    // Limits of half and double the 963 by 722 reference.
    constrainer.setMinimumSize (481, 361);
    const auto width = zoomed (percent, zoomReferenceWidth);
    const auto height = zoomed (percent, zoomReferenceHeight);
    constrainer.setMaximumSize (1926, 1444);
    constrainer.setFixedAspectRatio ((double) zoomReferenceWidth / zoomReferenceHeight);

    // setBounds, not setBoundsConstrained, so the size is set as computed from the percent.
    editor.setBounds (editor.getX(), editor.getY(), width, height);
    writeWindowSize (width, height);

    completion (true);
}

void NativeFunctions::getWindowSize (const Arguments&, Completion completion)
{
    // The editor's own bounds are used when it has no native window.
    auto peerSize = editor.getLocalBounds();

    if (auto* peer = editor.getPeer())
        peerSize = peer->getBounds();

    const auto* top = editor.getTopLevelComponent();

    // The page gets the editor's size, the native window's size and the top-level component's
    // size.
    completion (PageMessages::windowSizeReply (editor.getWidth(), editor.getHeight(),
                                               peerSize.getWidth(), peerSize.getHeight(),
                                               top->getWidth(), top->getHeight()));
}

void NativeFunctions::setWindowSize (const Arguments& arguments, Completion completion)
{
    if (arguments.size() < 2)
    {
        completion (false);
        return;
    }

    const auto size = clampNaturalSize (arguments[0], arguments[1]);

    constrainer.setFixedAspectRatio ((double) size.x / size.y);
    // Unlike requestWindowResize, this goes through the constrainer, so its limits and the new
    // aspect apply.
    editor.setBoundsConstrained ({ editor.getX(), editor.getY(), size.x, size.y });

    completion (true);
}

void NativeFunctions::finalizeResize (const Arguments&, Completion completion)
{
    editor.repaint();
    completion (true);
}

//==============================================================================
void NativeFunctions::setRouting (const Arguments& arguments, Completion completion)
{
    if (arguments.size() < 3)
    {
        completion (false);
        return;
    }

    const auto source = (int) arguments[0];
    const auto destination = (int) arguments[1];
    const auto connected = isConnected (arguments[2]);

    // An index outside the matrix is logged and answered true, with nothing changed.
    if (! isNode (source) || ! isNode (destination))
    {
        DiagnosticLog::writeLine ("ROUTING: Invalid nodes: " + juce::String (source) + " -> " + juce::String (destination));
        completion (true);
        return;
    }

    // The processor returns the number of active cells after the change, which only goes to the
    // log.
    const auto count = audioProcessor.setRoutingCell (source, destination, connected);

    DiagnosticLog::writeLine ("ROUTING: " + juce::String (connected ? "CONNECTED" : "DISCONNECTED") + " "
                              + juce::String (source) + " -> " + juce::String (destination)
                              + " (activeCount=" + juce::String (count) + ")");
    completion (true);
}

void NativeFunctions::setInputDest (const Arguments& arguments, Completion completion)
{
    if (arguments.isEmpty())
    {
        completion (false);
        return;
    }

    const auto requested = (int) arguments[0];
    DiagnosticLog::writeLine ("setInputDest called with destNode: " + juce::String (requested));

    // -1 means the parameter is missing or not a choice. Otherwise this is the index actually set.
    const auto index = setInputDestination (requested);

    if (index < 0)
    {
        DiagnosticLog::writeLine ("  ERROR: input_dest parameter not found or not a choice!");
        completion (false);
        return;
    }

    DiagnosticLog::writeLine ("  Set input_dest index to " + juce::String (index));
    completion (true);
}

int NativeFunctions::setInputDestination (int requested)
{
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.parameters.getParameter ("input_dest"));

    if (choice == nullptr)
        return -1;

    // The page's CABINET jack sends 11; it is stored as "Node10", which feeds the same point.
    const auto index = juce::jlimit (0, 10, requested);

    // An unchanged index is not written again, so the host is told only of real changes.
    if (index != choice->getIndex())
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) index));

    return index;
}

void NativeFunctions::getRoutingState (const Arguments&, Completion completion)
{
    // Builds a JSON array of [source, destination] pairs, such as [[2,5],[4,7]], reading each
    // atomic cell with acquire ordering.
    juce::String text ("[");
    auto first = true;

    for (int source = 0; source < VoltbloomAudioProcessor::numNodes; ++source)
    {
        for (int destination = 0; destination < VoltbloomAudioProcessor::numNodes; ++destination)
        {
            if (! audioProcessor.routingMatrix[(size_t) source][(size_t) destination].load (std::memory_order_acquire))
                continue;

            if (! first)
                text << ",";

            text << "[" << source << "," << destination << "]";
            first = false;
        }
    }

    completion (text + "]");
}

void NativeFunctions::setPanelState (const Arguments& arguments, Completion completion)
{
    if (arguments.size() < 3)
    {
        completion (false);
        return;
    }

    // Only stored on the processor here; nothing in this handler resizes the window.
    audioProcessor.leftCollapsed = (bool) arguments[0];
    audioProcessor.centerCollapsed = (bool) arguments[1];
    audioProcessor.rightCollapsed = (bool) arguments[2];
    completion (true);
}

//==============================================================================
void NativeFunctions::loadPreset (const Arguments& arguments, Completion completion)
{
    // An empty object answers a call with no index.
    if (arguments.isEmpty())
    {
        completion ("{}");
        return;
    }

    const auto index = (int) arguments[0];
    DiagnosticLog::writeLine ("loadPreset called with index: " + juce::String (index));

    const auto hints = audioProcessor.applyFactoryPreset (index);
    // When the processor returns no hints, the page is told to expand nothing, with input
    // destination 0.
    if (! hints.has_value())
    {
        completion (PageMessages::presetHints (false, false, 0));
        return;
    }

    completion (PageMessages::presetHints (hints->expandCircuitPanel, hints->expandPatchbayPanel, hints->inputDest));
}

void NativeFunctions::listUserPresets (const Arguments&, Completion completion)
{
    completion (PageMessages::stringList (UserPresetFiles::list (audioProcessor.getUserPresetsFolder())));
}

void NativeFunctions::loadUserPresetByName (const Arguments& arguments, Completion completion)
{
    if (arguments.isEmpty())
    {
        completion ("{}");
        return;
    }

    const auto name = arguments[0].toString();
    // The file is found by preset name in the user presets folder. A file that does not exist is
    // answered with "{}".
    const auto file = UserPresetFiles::fileNamed (audioProcessor.getUserPresetsFolder(), name);

    if (! RegularFile::exists (file))
    {
        completion ("{}");
        return;
    }

    const auto hints = audioProcessor.loadUserPresetWithHints (file);
    completion (PageMessages::userPresetHints (hints.expandCircuitPanel, hints.expandPatchbayPanel, hints.inputDest, name));
}

//==============================================================================
void NativeFunctions::showSavePresetDialog (const Arguments&, Completion completion)
{
    DiagnosticLog::writeLine ("showSavePresetDialog called");
    // The call is answered true as soon as the dialog opens. The chosen preset reaches the page
    // later through callPage.
    launchPresetDialog ("Save Preset", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                        &NativeFunctions::savePresetDialogCallback);
    completion (true);
}

void NativeFunctions::showLoadPresetDialog (const Arguments&, Completion completion)
{
    DiagnosticLog::writeLine ("showLoadPresetDialog called");
    launchPresetDialog ("Load Preset", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                        &NativeFunctions::loadPresetDialogCallback);
    completion (true);
}

void NativeFunctions::launchPresetDialog (const juce::String& title, int flags,
                                          void (NativeFunctions::*onClose) (const juce::FileChooser&))
{
    // The new chooser takes the slot before the one held there goes, together with its dialog.
    fileChooser = std::make_unique<juce::FileChooser> (title, audioProcessor.getUserPresetsFolder(), "*" + UserPresetFiles::extension);
    // The handler runs through its member pointer on this object once the dialog closes.
    fileChooser->launchAsync (flags, [this, onClose] (const juce::FileChooser& chooser) { (this->*onClose) (chooser); });
}

void NativeFunctions::savePresetDialogCallback (const juce::FileChooser& chooser)
{
    saveChosenPreset (chooser.getResult());
}

void NativeFunctions::loadPresetDialogCallback (const juce::FileChooser& chooser)
{
    loadChosenPreset (chooser.getResult());
}

void NativeFunctions::saveChosenPreset (juce::File chosen)
{
    // A cancelled dialog gives an empty File, and nothing is saved.
    if (chosen == juce::File())
        return;

    // The chosen file is adjusted by forSaving before the preset is written to it.
    chosen = UserPresetFiles::forSaving (chosen);

    if (! audioProcessor.saveUserPreset (chosen))
    {
        DiagnosticLog::writeLine ("Failed to save user preset");
        return;
    }

    DiagnosticLog::writeLine ("User preset saved: " + chosen.getFullPathName());
    // The page hears of the save only when it succeeded.
    callPage (PageMessages::presetSavedCall (UserPresetFiles::nameOf (chosen)));
}

void NativeFunctions::loadChosenPreset (const juce::File& chosen)
{
    // A cancelled choice, or a file that no longer exists, leaves everything as it was.
    if (chosen == juce::File() || ! chosen.existsAsFile())
        return;

    const auto hints = audioProcessor.loadUserPresetWithHints (chosen);
    DiagnosticLog::writeLine ("User preset loaded: " + chosen.getFullPathName());

    const auto name = UserPresetFiles::nameOf (chosen);
    callPage (PageMessages::userPresetLoadedCall (
        PageMessages::userPresetHints (hints.expandCircuitPanel, hints.expandPatchbayPanel, hints.inputDest, name), name));
}


//==============================================================================
void NativeFunctions::showLoadIRDialog (const Arguments&, Completion completion)
{
    DiagnosticLog::writeLine ("showLoadIRDialog called");

    // The dialog opens in the documents folder, accepting WAV and AIFF, with the native dialog and
    // no parent component.
    fileChooser = std::make_unique<juce::FileChooser> ("Load Impulse Response",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.wav;*.aiff;*.aif",
                                                       true,
                                                       false,
                                                       nullptr);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { loadIRDialogCallback (chooser); });
    completion (true);
}

void NativeFunctions::loadIRDialogCallback (const juce::FileChooser& chooser)
{
    const auto file = chooser.getResult();

    if (file == juce::File() || ! file.existsAsFile())
        return;

    audioProcessor.loadImpulseResponse (file);
    // The page is told the status the processor has after the load, which is the built-in cabinet
    // when the file was refused.
    callPage (PageMessages::irStatusCall (audioProcessor.irLoaded.load(), audioProcessor.irFileName));

    // Both hooks are optional, and each is called only when set.
    if (hooks.irStatusTold)
        hooks.irStatusTold();

    // A refused file has logged why, and the page shows the built-in cabinet.
    if (audioProcessor.irFilePath == file.getFullPathName())
        DiagnosticLog::writeLine ("IR file loaded: " + file.getFullPathName());
}

void NativeFunctions::clearIR (const Arguments&, Completion completion)
{
    DiagnosticLog::writeLine ("clearIR called");
    audioProcessor.clearImpulseResponse();
    // The page is told of the cleared response directly, with no file name.
    callPage (PageMessages::irStatusCall (false, {}));

    if (hooks.irStatusTold)
        hooks.irStatusTold();

    completion (true);
}

void NativeFunctions::getIRStatus (const Arguments&, Completion completion)
{
    completion (PageMessages::irStatusReply (audioProcessor.irLoaded.load(), audioProcessor.irFileName));
}

void NativeFunctions::getPluginInfo (const Arguments&, Completion completion)
{
    // The year comes from the compiler's build date, so it shows when the binary was built.
    completion (PageMessages::pluginInfoReply (productName, JucePlugin_VersionString, companyName, productWebsite,
                                               PageMessages::yearOfBuildDate (__DATE__)));
}

void NativeFunctions::logTiming (const Arguments& arguments, Completion completion)
{
    // Only the first argument is logged; an empty call just answers true.
    if (! arguments.isEmpty())
        DiagnosticLog::writeLine (arguments[0].toString());

    completion (true);
}

void NativeFunctions::hideLoadingOverlay (const Arguments&, Completion completion)
{
    // The editor hears that the page is ready before the restored input destination is shown.
    if (hooks.pageReady)
        hooks.pageReady();

    showRestoredInputDestination();
    completion (true);
}

void NativeFunctions::showRestoredInputDestination()
{
    // The page has no relay for input_dest, so a destination restored with the saved state would
    // feed the circuit with no guitar cable on the patchbay to show it or take it out. The page
    // asks to be shown twice (its reveal and its load fallback); it is told once.
    if (std::exchange (restoredInputDestinationShown, true))
        return;

    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (audioProcessor.parameters.getParameter ("input_dest"));

    // Index 0 sends nothing; any other index gets a cable drawn on the page.
    if (choice != nullptr && choice->getIndex() != 0)
        callPage (PageMessages::guitarInputCableCall (choice->getIndex()));
}

void NativeFunctions::releaseFocus (const Arguments&, Completion completion)
{
    // Answers true and does nothing else.
    completion (true);
}
