/*
 * Paints a title-bar button as a rounded square whose grey lightens on hover and more when
 * pressed, with its path drawn in white on top.
 */
#include "TitleBarButton.h"

TitleBarButton::TitleBarButton (const juce::String& name, const juce::Path& shapeToDraw)
    : juce::Button (name), shape (shapeToDraw)
{
}

TitleBarButton::~TitleBarButton() = default;

void TitleBarButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto background = shouldDrawButtonAsDown        ? juce::Colour (0xff555555)
                          : shouldDrawButtonAsHighlighted ? juce::Colour (0xff4a4a4a)
                                                          : juce::Colour (0xff3a3a3a);

    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f);

    // A quarter of the width is taken off every side, so a 24 px button leaves a 12 px square for
    // the symbol.
    const auto inset = (float) getWidth() * 0.25f;
    const auto symbolArea = getLocalBounds().toFloat().reduced (inset, inset);

    g.setColour (juce::Colours::white);
    g.fillPath (shape, shape.getTransformToScaleToFit (symbolArea, true));
}
