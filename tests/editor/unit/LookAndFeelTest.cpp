/*
 * Renders the look-and-feel into off-screen images and checks their pixels: the title bar fill,
 * the product name split into white and gold and centred on the whole bar, the fitted icon, the
 * title-bar buttons and their states, and the text buttons. Helpers collect every pixel within a
 * per-channel tolerance of a colour, recording how many there are and their bounding box. Tests
 * can then assert positions and counts instead of exact antialiased values.
 */
#include <gtest/gtest.h>

#include "TitleBarButton.h"
#include "VoltbloomLookAndFeel.h"

namespace
{
    // The title bar's fill, which is also the normal fill of a title-bar button.
    const juce::Colour titleBarGrey { 0xff3a3a3a };
    const juce::Colour gold { 0xffd4af37 };

    // Compares only red, green and blue, each within the tolerance; alpha is ignored.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // Bounding box of the matched pixels. The starting values let the first add set all four
    // bounds; while count is zero the bounds mean nothing.
    struct Extent
    {
        int count = 0, minX = std::numeric_limits<int>::max(), maxX = -1, minY = std::numeric_limits<int>::max(), maxY = -1;

        void add (int x, int y)
        {
            ++count;
            minX = std::min (minX, x); maxX = std::max (maxX, x);
            minY = std::min (minY, y); maxY = std::max (maxY, y);
        }
    };

    // Walks every pixel row by row through a read-only bitmap view and adds each close match to
    // the extent.
    Extent pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 6)
    {
        Extent extent;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (near (pixels.getPixelColour (x, y), colour, tolerance))
                    extent.add (x, y);

        return extent;
    }

    // Draws the title bar of a throwaway window that is never shown. The title space passed runs
    // from x 30 for half the width, off centre, so a test can tell centring on the whole bar from
    // centring on that space.
    juce::Image drawTitleBar (VoltbloomLookAndFeel& lookAndFeel, const juce::String& windowName, int width, int height,
                              const juce::Image* icon = nullptr)
    {
        juce::DocumentWindow window (windowName, juce::Colours::black, juce::DocumentWindow::allButtons, false);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        lookAndFeel.drawDocumentWindowTitleBar (window, g, width, height, 30, width / 2, icon, true);
        return image;
    }

    // The state is set before the snapshot because the snapshot paints the button as it stands at
    // that moment.
    juce::Image paintButton (juce::Button& button, juce::Button::ButtonState state)
    {
        button.setState (state);
        return button.createComponentSnapshot (button.getLocalBounds(), false);
    }
}

TEST (LookAndFeelTest, TitleBarShowsTheProductNameCentredInWhiteAndGold)
{
    VoltbloomLookAndFeel lookAndFeel;
    const auto image = drawTitleBar (lookAndFeel, "Voltbloom", 480, 30);

    // Opposite corners both hold exactly the grey, so the fill covers the whole bar.
    EXPECT_EQ (image.getPixelAt (0, 0), titleBarGrey);
    EXPECT_EQ (image.getPixelAt (479, 29), titleBarGrey);

    const auto white = pixelsNear (image, juce::Colours::white, 10);
    const auto goldText = pixelsNear (image, gold, 10);
    // More than 20 pixels of each colour rules out a stray antialiased edge being taken for text.
    ASSERT_GT (white.count, 20);
    ASSERT_GT (goldText.count, 20);

    // "Volt" in white directly followed by "bloom" in gold, the pair centred on the full width
    // (not in the title space the window offers between its buttons).
    EXPECT_LT (white.maxX, goldText.minX);
    // A gap under 8 pixels between the white part and the gold part makes them read as one word.
    EXPECT_LT (goldText.minX - white.maxX, 8);
    // The midpoint of the combined extent must be within 4 pixels of 240, half of 480; centring on
    // the offered title space would put it near 30 + 240 / 2 = 150.
    EXPECT_NEAR ((white.minX + goldText.maxX) / 2.0, 240.0, 4.0);
}

TEST (LookAndFeelTest, OtherWindowsShowTheirNameCentredInWhite)
{
    VoltbloomLookAndFeel lookAndFeel;
    const auto image = drawTitleBar (lookAndFeel, "Audio/MIDI Settings", 480, 30);

    const auto white = pixelsNear (image, juce::Colours::white, 10);
    ASSERT_GT (white.count, 20);
    // Tolerance 40 is much wider than in the white check, so even faint gold-tinted antialiasing
    // counts as a failure.
    EXPECT_EQ (pixelsNear (image, gold, 40).count, 0);
    EXPECT_NEAR ((white.minX + white.maxX) / 2.0, 240.0, 4.0);

    // Case matters: only the exact product name is split into two colours.
    const auto lowerCase = drawTitleBar (lookAndFeel, "voltbloom", 480, 30);
    EXPECT_EQ (pixelsNear (lowerCase, gold, 40).count, 0);
}

TEST (LookAndFeelTest, TitleBarIconIsFittedIntoItsSquare)
{
    VoltbloomLookAndFeel lookAndFeel;
    // A solid red 64 x 32 icon, twice as wide as it is tall.
    juce::Image icon (juce::Image::ARGB, 64, 32, true);
    icon.clear (icon.getBounds(), juce::Colours::red);

    const auto image = drawTitleBar (lookAndFeel, "Voltbloom", 480, 31, &icon);
    const auto red = pixelsNear (image, juce::Colours::red, 10);

    // Square at x = 4, y = (31 - 20) / 2 = 5; a 2:1 icon fills its width and is centred vertically.
    ASSERT_GT (red.count, 0);
    // The icon square is 20 pixels wide at x 4, so x runs 4 to 23. The 2:1 icon scales to 20 x 10
    // and is centred in the square's 5 to 24 rows, which puts it at rows 10 to 19.
    EXPECT_EQ (red.minX, 4);
    EXPECT_EQ (red.maxX, 23);
    EXPECT_EQ (red.minY, 10);
    EXPECT_EQ (red.maxY, 19);
}

TEST (LookAndFeelTest, TitleBarButtonsShowTheirStateAndAFittedSymbol)
{
    VoltbloomLookAndFeel lookAndFeel;

    struct Case { int type; const char* name; };
    const Case cases[] = { { juce::DocumentWindow::minimiseButton, "minimise" },
                           { juce::DocumentWindow::maximiseButton, "maximise" },
                           { juce::DocumentWindow::closeButton, "close" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each of the three standard button types must come back as a TitleBarButton named after
        // its role.
        std::unique_ptr<juce::Button> button (lookAndFeel.createDocumentWindowButton (c.type));
        ASSERT_NE (dynamic_cast<TitleBarButton*> (button.get()), nullptr);
        EXPECT_EQ (button->getName(), c.name);
        button->setSize (24, 24);

        // Down wins over the mouse being over the button (a pressed button is always both).
        EXPECT_EQ (paintButton (*button, juce::Button::buttonNormal).getPixelAt (2, 12), juce::Colour (0xff3a3a3a));
        EXPECT_EQ (paintButton (*button, juce::Button::buttonOver).getPixelAt (2, 12), juce::Colour (0xff4a4a4a));
        EXPECT_EQ (paintButton (*button, juce::Button::buttonDown).getPixelAt (2, 12), juce::Colour (0xff555555));

        // The white symbol lies inside the square from (6, 6) to (18, 18) and spans its width.
        const auto image = paintButton (*button, juce::Button::buttonNormal);
        Extent symbol;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (image.getPixelAt (x, y).getRed() > 0x3a + 40)
                    symbol.add (x, y);

        ASSERT_GT (symbol.count, 0);
        // The horizontal bounds must be exactly 6 and 17, so the symbol fills the full width of
        // the 12-pixel square. Its height only has to stay inside the square.
        EXPECT_EQ (symbol.minX, 6);
        EXPECT_EQ (symbol.maxX, 17);
        EXPECT_GE (symbol.minY, 6);
        EXPECT_LE (symbol.maxY, 17);
    }

    // Only the single minimise, maximise and close flags produce a button; 0, the combination 3,
    // the unused bits 8 and 16, and -1 all give nullptr.
    for (const int otherType : { 0, 3, 8, 16, -1 })
        EXPECT_EQ (lookAndFeel.createDocumentWindowButton (otherType), nullptr) << otherType;
}

TEST (LookAndFeelTest, TextButtonsDarkenWhenDownAndBrightenWhenHoveredWithWhiteText)
{
    VoltbloomLookAndFeel lookAndFeel;
    juce::TextButton button ("Options");
    button.setSize (80, 24);
    const juce::Colour base (0xff3a3a3a);

    struct Case { bool highlighted, down; juce::Colour expected; };
    // Down takes priority over highlighted. The fill is brightened by 0.1 only when hovered and
    // not pressed, and darkened by 0.2 whenever pressed.
    const Case cases[] = { { false, false, base },
                           { true, false, base.brighter (0.1f) },
                           { false, true, base.darker (0.2f) },
                           { true, true, base.darker (0.2f) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highlighted ? "highlighted " : "") + (c.down ? "down" : ""));
        juce::Image image (juce::Image::ARGB, 80, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawButtonBackground (g, button, base, c.highlighted, c.down);

        // The centre pixel holds the fill exactly. The top row must be close to the fill darkened
        // by 0.3, compared loosely because that edge is antialiased.
        EXPECT_EQ (image.getPixelAt (40, 12), c.expected);
        EXPECT_TRUE (near (image.getPixelAt (40, 0), c.expected.darker (0.3f), 24));
    }

    // Whatever the button's own text colours say, its text is white.
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::red);
    juce::Image image (juce::Image::ARGB, 80, 24, true);
    juce::Graphics g (image);
    // Although the button's text colour was set to red, more than ten white pixels must appear and
    // none even loosely red.
    lookAndFeel.drawButtonText (g, button, false, false);

    EXPECT_GT (pixelsNear (image, juce::Colours::white, 10).count, 10);
    EXPECT_EQ (pixelsNear (image, juce::Colours::red, 60).count, 0);
}
