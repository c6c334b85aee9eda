/*
 * Sets up the product's grey-and-gold look. The constructor lays a nine-colour scheme over
 * LookAndFeel_V4, then overrides single colour ids for windows, buttons, menus, alerts, lists,
 * text editors and scroll bars. The draw overrides give buttons rounded fills with a darker
 * outline and white text, and draw the window title with the product name split into two colours.
 * The title-bar buttons are TitleBarButton objects whose symbols are built here from line
 * segments.
 */
#include "VoltbloomLookAndFeel.h"

#include "TitleBarButton.h"

namespace
{
    const juce::Colour nearBlack { 0xff1a1a1a };
    const juce::Colour darkGrey { 0xff3a3a3a };
    const juce::Colour midGrey { 0xff555555 };
    const juce::Colour gold { 0xffd4af37 };
    const juce::Colour darkGold { 0xffb8962e };
    const juce::Colour darkText { 0xff333333 };
    const juce::Colour white { 0xffffffff };

    int integerTextWidth (const juce::Font& font, const juce::String& text)
    {
        // The two halves of the name are placed side by side by these whole-pixel widths.
        JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
        return font.getStringWidth (text);
        JUCE_END_IGNORE_DEPRECATION_WARNINGS
    }

    // Segments are given in a unit square and stroked 0.08 wide; TitleBarButton scales the path to
    // fit while keeping its proportions, so only these ratios reach the screen.
    juce::Path makeTitleBarSymbol (std::initializer_list<juce::Line<float>> segments)
    {
        juce::Path path;

        for (const auto& segment : segments)
            path.addLineSegment (segment, 0.08f);

        return path;
    }
}

VoltbloomLookAndFeel::VoltbloomLookAndFeel()
{
    // Nine colours in LookAndFeel_V4's ColourScheme order; the setColour calls below then override
    // single ids.
    setColourScheme ({ darkGrey,   // window background
                       darkGrey,   // widget background
                       darkGrey,   // menu background
                       midGrey,    // outline
                       midGrey,    // default text
                       darkGrey,   // default fill
                       gold,       // highlighted text
                       darkGold,   // highlighted fill
                       white });   // menu text

    // Replaces the scheme's window background with the near-black that the editor paints.
    setColour (juce::ResizableWindow::backgroundColourId, nearBlack);
    setColour (juce::ResizableWindow::backgroundColourId, nearBlack);
    setColour (juce::TextButton::buttonColourId, darkGrey);
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff303030));
    setColour (juce::TextButton::textColourOffId, midGrey);
    setColour (juce::TextButton::textColourOnId, midGrey);
    setColour (juce::ComboBox::backgroundColourId, midGrey);
    setColour (juce::ComboBox::textColourId, white);
    setColour (juce::ComboBox::outlineColourId, darkGrey);
    setColour (juce::ComboBox::arrowColourId, white);
    setColour (juce::PopupMenu::backgroundColourId, darkGrey);
    setColour (juce::PopupMenu::textColourId, white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, gold);
    setColour (juce::PopupMenu::highlightedTextColourId, darkText);
    setColour (juce::PopupMenu::headerTextColourId, white);
    setColour (juce::AlertWindow::backgroundColourId, darkGrey);
    setColour (juce::AlertWindow::textColourId, white);
    setColour (juce::AlertWindow::outlineColourId, gold);
    setColour (juce::Label::textColourId, white);
    setColour (juce::ToggleButton::textColourId, white);
    setColour (juce::ToggleButton::tickColourId, white);
    setColour (juce::ToggleButton::tickDisabledColourId, midGrey);
    setColour (juce::ListBox::backgroundColourId, darkGrey);
    setColour (juce::ListBox::textColourId, white);
    setColour (juce::ListBox::outlineColourId, darkGrey);
    setColour (juce::TextEditor::backgroundColourId, white);
    setColour (juce::TextEditor::textColourId, darkText);
    setColour (juce::TextEditor::outlineColourId, darkGold);
    setColour (juce::TextEditor::focusedOutlineColourId, midGrey);
    setColour (juce::ScrollBar::thumbColourId, midGrey);
    setColour (juce::ScrollBar::trackColourId, darkGrey);
    setColour (juce::GroupComponent::outlineColourId, darkGold);
    setColour (juce::GroupComponent::textColourId, darkText);
}

VoltbloomLookAndFeel::~VoltbloomLookAndFeel() = default;

void VoltbloomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Inset by half a pixel so the one-pixel outline lies wholly inside the bounds instead of
    // being cut at the edge.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // Pressed is 20% darker and hovered 10% brighter; pressed wins when both hold.
    const auto base = shouldDrawButtonAsDown        ? backgroundColour.darker (0.2f)
                    : shouldDrawButtonAsHighlighted ? backgroundColour.brighter (0.1f)
                                                    : backgroundColour;

    g.setColour (base);
    g.fillRoundedRectangle (area, 4.0f);

    // The outline is 30% darker than the fill in its current state.
    g.setColour (base.darker (0.3f));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void VoltbloomLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Text is white in every state; the button's text colour ids are not read here.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (juce::Colours::white);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                juce::Justification::centred, true);
}

void VoltbloomLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                       int, int, const juce::Image* icon, bool)
{
    g.fillAll (darkGrey);

    // A valid icon is drawn 20 px square at x = 4, centred vertically.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 4, (h - 20) / 2, 20, 20, juce::RectanglePlacement::centred);

    // Bold at 65% of the bar height: a 30 px bar gives 19.5 px text.
    const juce::Font font (juce::FontOptions().withHeight ((float) h * 0.65f).withStyle ("Bold"));
    g.setFont (font);

    const auto name = window.getName();

    // Only this exact name is split in two; any other title is drawn centred in white.
    if (name == "Voltbloom")
    {
        const auto w1 = integerTextWidth (font, "Volt");
        const auto w2 = integerTextWidth (font, "bloom");
        // Centred across the whole bar width w; the title-space arguments are not used.
        const auto x0 = (w - (w1 + w2)) / 2;

        g.setColour (white);
        g.drawText ("Volt", x0, 0, w1, h, juce::Justification::centredLeft, true);
        g.setColour (gold);
        g.drawText ("bloom", x0 + w1, 0, w2, h, juce::Justification::centredLeft, true);
        return;
    }

    g.setColour (white);
    g.drawText (name, 0, 0, w, h, juce::Justification::centred, true);
}

// Each call returns a new button for the window to own; any other type gets nullptr, so no button
// is made for it.
juce::Button* VoltbloomLookAndFeel::createDocumentWindowButton (int buttonType)
{
    switch (buttonType)
    {
        case juce::DocumentWindow::minimiseButton:
            return new TitleBarButton ("minimise", makeTitleBarSymbol ({ { 0.0f, 0.5f, 1.0f, 0.5f } }));

        case juce::DocumentWindow::maximiseButton:
            // A plus: a vertical and a horizontal bar through the centre.
            return new TitleBarButton ("maximise", makeTitleBarSymbol ({ { 0.5f, 0.0f, 0.5f, 1.0f },
                                                                         { 0.0f, 0.5f, 1.0f, 0.5f } }));

        case juce::DocumentWindow::closeButton:
            // A cross made of the two diagonals.
            return new TitleBarButton ("close", makeTitleBarSymbol ({ { 0.0f, 0.0f, 1.0f, 1.0f },
                                                                      { 1.0f, 0.0f, 0.0f, 1.0f } }));

        default:
            return nullptr;
    }
}
