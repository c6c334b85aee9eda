#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A window's minimise, maximise or close button: a rounded grey square with a white symbol. */
class TitleBarButton final : public juce::Button
{
public:
    /** The shape is drawn in white, fitted into the middle half of the button. */
    TitleBarButton (const juce::String& name, const juce::Path& shapeToDraw);
    ~TitleBarButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path shape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleBarButton)
};
