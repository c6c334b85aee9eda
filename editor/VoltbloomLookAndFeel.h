#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The product's dark grey and gold for everything JUCE draws around the page: the window's
    title bar and its buttons, the settings dialog, menus, alerts and the other standard controls.
*/
class VoltbloomLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    VoltbloomLookAndFeel();
    ~VoltbloomLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the product name as one centred word, "Volt" in white and "bloom" in gold. */
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;

    /** A TitleBarButton for the minimise, maximise and close types; none for any other. */
    juce::Button* createDocumentWindowButton (int buttonType) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoltbloomLookAndFeel)
};
