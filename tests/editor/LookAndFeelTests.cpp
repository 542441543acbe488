/*
 * Checks what SleekLookAndFeel paints by drawing over a known background and reading the pixels
 * back. Tests either call a draw method directly on a blankImage or render a whole component
 * through pixels::render; textIsDrawnIn then judges the colour of the text, and ink bounds are
 * compared with a glyph layout built separately. The icon test needs no editor, while the others
 * take their buttons and the look-and-feel from the editor the fixture opens. Controls made inside
 * a test borrow that look-and-feel and give it back before the test ends.
 */
#include "EditorFixture.h"
#include "PixelChecks.h"

namespace
{
    const auto black = juce::Colour (0xff000000);
    // Three different channel values, none of them 0, so that paint lighter or darker in any one
    // channel shows up against it.
    const auto backdrop = juce::Colour (0xff336699);
    const auto orange = juce::Colour (0xffff9933);
    const auto grey = juce::Colour (0xff808080);

    /** Over black every text pixel is the text colour scaled by its coverage: no pixel may
        be of another hue, and the best covered ones come close to the colour itself. */
    ::testing::AssertionResult textIsDrawnIn (const juce::Image& image, juce::Colour colour)
    {
        int brightest = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                // Almost black pixels are background or faint edges; there rounding would outweigh
                // the ratio taken below.
                if (p.getRed() + p.getGreen() + p.getBlue() < 24)
                    continue;

                // Red serves as the measure, so the colour asked for must have a non-zero red. For
                // orange (255, 153, 51) a pixel of red 128 has coverage 0.5 and should have green
                // near 77 and blue near 26; a half-covered white pixel (128, 128, 128) misses that
                // green by 51 and fails.
                const auto coverage = (float) p.getRed() / (float) colour.getRed();

                if (std::abs ((float) p.getGreen() - coverage * (float) colour.getGreen()) > 4.0f
                    || std::abs ((float) p.getBlue() - coverage * (float) colour.getBlue()) > 4.0f)
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << pixels::hex (p)
                                                         << ", not a shade of " << pixels::hex (colour);

                brightest = juce::jmax (brightest, (int) p.getRed());
            }

        // Grey and white have the same hue, so only this range tells them apart: for grey (128)
        // the brightest red must lie between 76 and 129, for white between 153 and 256. An image
        // without text leaves brightest at 0 and fails here too.
        if (brightest < colour.getRed() * 6 / 10 || brightest > colour.getRed() + 1)
            return ::testing::AssertionFailure() << "the brightest red is " << brightest << " for " << pixels::hex (colour);

        return ::testing::AssertionSuccess();
    }

    /** How far a pixel has moved from the background toward the full colour, 0 to 1. */
    float coverage (juce::Colour pixel, juce::Colour background, juce::Colour full)
    {
        // Sum of the channel differences; it grows in proportion to the blend, so a half-and-half
        // mix gives about 0.5. The two reference colours must differ, or the division below is by
        // zero.
        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return (float) (std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                            + std::abs (a.getBlue() - b.getBlue()));
        };

        return distance (pixel, background) / distance (full, background);
    }

    juce::Image blankImage (int w, int h, juce::Colour background)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics (image).fillAll (background);
        return image;
    }
}

//==============================================================================
TEST (CaptureFrameIcon, FourBracketsStandOnASquareCentredInTheButton)
{
    struct Case { juce::Rectangle<float> button; float left, top, right, bottom, arm; };
    // The rows agree on one rule: side is the shorter edge less 12, the corners span side - 4, and
    // an arm is 0.28 of side. For 28 by 28 that is 16, 12 (from 8 to 20) and 4.48; for 40 by 40 it
    // is 28, 24 (from 8 to 32) and 7.84. The fourth row only moves the first by (10, 20).
    const Case cases[] = {
        { { 0.0f, 0.0f, 28.0f, 28.0f }, 8.0f, 8.0f, 20.0f, 20.0f, 4.48f },      // side 16
        { { 0.0f, 0.0f, 60.0f, 28.0f }, 24.0f, 8.0f, 36.0f, 20.0f, 4.48f },     // wide: centred across
        { { 0.0f, 0.0f, 28.0f, 60.0f }, 8.0f, 24.0f, 20.0f, 36.0f, 4.48f },     // tall: centred down
        { { 10.0f, 20.0f, 28.0f, 28.0f }, 18.0f, 28.0f, 30.0f, 40.0f, 4.48f },
        { { 0.0f, 0.0f, 40.0f, 40.0f }, 8.0f, 8.0f, 32.0f, 32.0f, 7.84f },      // side 28
    };

    for (const auto& c : cases)
    {
        const auto icon = SleekLookAndFeel::makeCaptureFrameIcon (c.button);

        std::vector<std::vector<juce::Point<float>>> brackets;

        for (juce::Path::Iterator it (icon); it.next();)
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                brackets.emplace_back();

            // A closing element would fail here, so the brackets stay open. For both element types
            // allowed, x1 and y1 hold the point itself.
            ASSERT_TRUE (it.elementType == juce::Path::Iterator::startNewSubPath
                         || it.elementType == juce::Path::Iterator::lineTo)
                << "open brackets of straight lines only";
            brackets.back().push_back ({ it.x1, it.y1 });
        }

        const auto l = c.left, t = c.top, r = c.right, b = c.bottom, a = c.arm;
        // Order is part of the check: top left, top right, bottom left, bottom right, and within
        // each bracket the end of the horizontal arm, the corner, the end of the vertical arm.
        const std::vector<std::vector<juce::Point<float>>> expected {
            { { l + a, t }, { l, t }, { l, t + a } },
            { { r - a, t }, { r, t }, { r, t + a } },
            { { l + a, b }, { l, b }, { l, b - a } },
            { { r - a, b }, { r, b }, { r, b - a } },
        };

        ASSERT_EQ (brackets.size(), expected.size()) << c.button.toString();

        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ (brackets[i].size(), expected[i].size()) << c.button.toString() << ", bracket " << i;

            for (size_t j = 0; j < expected[i].size(); ++j)
            {
                EXPECT_NEAR (brackets[i][j].x, expected[i][j].x, 1e-5f) << c.button.toString() << ", bracket " << i;
                EXPECT_NEAR (brackets[i][j].y, expected[i][j].y, 1e-5f) << c.button.toString() << ", bracket " << i;
            }
        }
    }

    // At the laid-out 28 by 28 the arms end at 12.48 and 15.52, 3.04 apart, on a 12 by 12 square.
    const auto icon = SleekLookAndFeel::makeCaptureFrameIcon ({ 0.0f, 0.0f, 28.0f, 28.0f });
    // These are the bounds of the bare path; the stroke adds a pixel on each side, which is why
    // the drawn button's ink measures 14 by 14 from (7, 7).
    const auto bounds = icon.getBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 8.0f);
    EXPECT_FLOAT_EQ (bounds.getY(), 8.0f);
    EXPECT_FLOAT_EQ (bounds.getWidth(), 12.0f);
    EXPECT_FLOAT_EQ (bounds.getHeight(), 12.0f);
}

//==============================================================================
class LookAndFeelDrawing : public EditorFixture
{
protected:
    // The size is set last, once openEditor has created the editor. At 900 by 420 the capture
    // button is 28 by 28 and the mode buttons are 30 high, which the pixel positions and font
    // heights below rely on.
    void SetUp() override
    {
        prepare (48000.0);
        openEditor();
        editor->setSize (900, 420);
    }

    SleekLookAndFeel& lookAndFeel() { return *access->sleekLookAndFeel(); }
};

TEST_F (LookAndFeelDrawing, CaptureButtonDrawsItsFrameInTheStateColour)
{
    auto& button = access->playbackCaptureButton();
    ASSERT_EQ (button.getWidth(), 28);
    ASSERT_EQ (button.getHeight(), 28);
    ASSERT_EQ (&button.getLookAndFeel(), &lookAndFeel());

    struct Case { bool on, highlighted, down; juce::Colour colour; };
    const Case cases[] = {
        { true, false, false, juce::Colour (0xffff3b30) },
        { true, true, false, juce::Colour (0xffff3b30) },  // the toggle wins over the mouse
        { false, true, false, juce::Colours::lightgrey },
        { false, false, false, juce::Colours::grey.withAlpha (0.9f) },
        { false, false, true, juce::Colours::grey.withAlpha (0.9f) }, // pressing plays no part
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        auto image = blankImage (28, 28, backdrop);
        {
            juce::Graphics g (image);
            lookAndFeel().drawButtonText (g, button, c.highlighted, c.down);
        }

        // The colour as it looks once blended: grey at alpha 0.9 over the backdrop's red of 51
        // comes to about 128 * 0.9 + 51 * 0.1 = 120, not 128.
        const auto full = pixels::over (backdrop, { c.colour });
        const auto what = juce::String (c.on ? "on" : "off") + (c.highlighted ? ", highlighted" : "") + (c.down ? ", down" : "");

        // The four corners of the 12 by 12 square and a pixel along an arm are fully covered.
        for (const auto& p : { juce::Point<int> (8, 8), { 19, 8 }, { 8, 19 }, { 19, 19 }, { 11, 8 }, { 8, 11 } })
            EXPECT_TRUE (pixels::near (image.getPixelAt (p.x, p.y), full)) << what << " at " << p.toString();

        // Between the arms only the rounded caps' edges reach in.
        for (const auto& p : { juce::Point<int> (13, 8), { 14, 8 }, { 8, 13 }, { 8, 14 }, { 13, 19 }, { 19, 14 } })
        {
            // More than 0.15 shows that the caps reach past the arms' ends at 12.48 and 15.52,
            // less than 0.45 that the gap between them stays open.
            const auto k = coverage (image.getPixelAt (p.x, p.y), backdrop, full);
            EXPECT_GT (k, 0.15f) << what << " at " << p.toString();
            EXPECT_LT (k, 0.45f) << what << " at " << p.toString();
        }

        EXPECT_EQ (image.getPixelAt (14, 14), backdrop) << what << ": the frame has no middle";
        EXPECT_EQ (image.getPixelAt (3, 3), backdrop) << what;
    }

    // The component itself, on as the window opens it: the frame and no text.
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = pixels::render (button, backdrop);
    EXPECT_TRUE (pixels::near (image.getPixelAt (8, 8), juce::Colour (0xffff3b30)));
    EXPECT_EQ (pixels::inkBounds (image, backdrop), juce::Rectangle<int> (7, 7, 14, 14)) << "nothing outside the frame";
}

TEST_F (LookAndFeelDrawing, OnlyTheActiveViewModeLightsOrange)
{
    juce::TextButton* modes[] = { &access->midButton(), &access->sideButton(), &access->stereoButton() };

    for (auto* active : modes)
    {
        // Sent synchronously, so whatever reacts to the toggle has finished before the three
        // buttons are rendered.
        active->setToggleState (true, juce::sendNotificationSync);

        for (auto* button : modes)
            EXPECT_TRUE (textIsDrawnIn (pixels::render (*button, black), button == active ? orange : juce::Colours::white))
                << button->getButtonText() << " with " << active->getButtonText() << " on";
    }

    // Freeze toggled on reads "Resume", still white.
    access->applyFreeze (true);
    auto& freeze = access->freezeButton();
    ASSERT_TRUE (freeze.getToggleState());
    ASSERT_EQ (freeze.getButtonText(), "Resume");
    EXPECT_TRUE (textIsDrawnIn (pixels::render (freeze, black), juce::Colours::white));

    // Disabled wins over everything, the active mode's orange too.
    for (auto* button : { &freeze, modes[2], modes[0] })
    {
        // Stereo was switched on last, so it is disabled while active, mid while inactive and
        // freeze while toggled on. Each is enabled again at once.
        button->setEnabled (false);
        EXPECT_TRUE (textIsDrawnIn (pixels::render (*button, black), grey)) << button->getButtonText() << " disabled";
        button->setEnabled (true);
    }
}

TEST_F (LookAndFeelDrawing, TextIsFittedAtHalfTheButtonsHeight)
{
    juce::TextButton tall ("M");
    tall.setLookAndFeel (&lookAndFeel());
    tall.setSize (120, 60);

    // The expected font height is half the button's: 30 gives 15 and 60 gives 30. The extra tall
    // button is there because the first two share one height and could not tell a ratio from a
    // constant.
    struct Case { juce::TextButton* button; float fontHeight; };
    const Case cases[] = { { &access->midButton(), 15.0f }, { &access->freezeButton(), 15.0f }, { &tall, 30.0f } };

    for (const auto& c : cases)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font().withHeight (c.fontHeight), c.button->getButtonText(), 0.0f, 0.0f,
                              (float) c.button->getWidth(), (float) c.button->getHeight(), juce::Justification::centred, 1);

        EXPECT_TRUE (pixels::inkMatches (pixels::inkBounds (pixels::render (*c.button, black), black), pixels::expectedInk (glyphs)))
            << c.button->getButtonText() << " at " << c.button->getHeight();
    }

    // The button borrows the editor's look-and-feel, so it lets go of it before both go away.
    tall.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawing, NoTextButtonPaintsABackground)
{
    juce::TextButton* buttons[] = { &access->freezeButton(), &access->midButton(), &access->sideButton(),
                                    &access->stereoButton(), &access->playbackCaptureButton() };
    const juce::Button::ButtonState states[] = { juce::Button::buttonNormal, juce::Button::buttonOver,
                                                 juce::Button::buttonDown };

    for (auto* button : buttons)
    {
        const auto wasOn = button->getToggleState();

        for (const auto on : { false, true })
            for (const auto state : states)
            {
                button->setToggleState (on, juce::dontSendNotification);
                button->setState (state);
                const auto image = pixels::render (*button, backdrop);
                const auto w = image.getWidth(), h = image.getHeight();

                // One pixel in from the corners lies clear of text and frame but would be covered
                // by a background fill.
                for (const auto& p : { juce::Point<int> (1, 1), { w - 2, 1 }, { 1, h - 2 }, { w - 2, h - 2 } })
                    EXPECT_EQ (image.getPixelAt (p.x, p.y), backdrop)
                        << button->getButtonText() << (on ? " on" : " off") << ", state " << (int) state << " at " << p.toString();
            }

        button->setState (juce::Button::buttonNormal);
        button->setToggleState (wasOn, juce::dontSendNotification);
    }
}

TEST_F (LookAndFeelDrawing, ComboBoxDrawsNothingOfItsOwn)
{
    auto image = blankImage (140, 24, backdrop);
    {
        juce::Graphics g (image);
        // The button counts as pressed and its arrow area is x 110 to 140, so neither may leave a
        // mark.
        lookAndFeel().drawComboBox (g, 140, 24, true, 110, 0, 30, 24, access->bufferCombo());
    }

    EXPECT_TRUE (pixels::inkBounds (image, backdrop, 0).isEmpty());

    // A whole box: only its label's text shows, no outline and no arrow.
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel());
    box.addItem ("5 minutes", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (140, 24);

    const auto ink = pixels::inkBounds (pixels::render (box, backdrop), backdrop, 0);
    EXPECT_FALSE (ink.isEmpty()) << "the label draws the item";
    EXPECT_LT (ink.getRight(), 100) << "nothing where an arrow would be";
    // An outline would put ink in the first or last row; the label's text stays clear of both.
    EXPECT_GT (ink.getY(), 0);
    EXPECT_LT (ink.getBottom(), 24);

    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelDrawing, PopupRowsArePlainText)
{
    const auto itemColour = orange;

    struct Case
    {
        const char* what;
        bool separator, active, highlighted, ticked, subMenu;
        const juce::Colour* textColour;
        juce::Colour expected;
    };

    // Order of precedence: the mouse's white beats a row's own colour, and that beats the grey,
    // which normal and inactive rows share.
    const Case cases[] = {
        { "a normal row", false, true, false, false, false, nullptr, grey },
        { "the row under the mouse", false, true, true, false, false, nullptr, juce::Colours::white },
        { "an inactive row", false, false, false, false, false, nullptr, grey },
        { "a ticked row with a sub-menu and a shortcut", false, true, false, true, true, nullptr, grey },
        { "a row with its own colour", false, true, false, false, false, &itemColour, orange },
        { "the row under the mouse with its own colour", false, true, true, false, false, &itemColour, juce::Colours::white },
    };

    const juce::String text ("5 minutes");

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (juce::Font().withHeight (12.0f), text, 0.0f, 0.0f, 190.0f, false);
    // Rebuilds the expected layout for a 200 by 24 row: the text rectangle starts at (8, 1) and is
    // 190 by 22, that is 200 - 10 by 24 - 2.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 8.0f, 1.0f, 190.0f, 22.0f, juce::Justification::centredLeft);

    for (const auto& c : cases)
    {
        auto image = blankImage (200, 24, black);
        {
            juce::Graphics g (image);
            lookAndFeel().drawPopupMenuItem (g, { 0, 0, 200, 24 }, c.separator, c.active, c.highlighted, c.ticked,
                                             c.subMenu, text, "Ctrl+X", nullptr, c.textColour);
        }

        // No highlight bar, tick, arrow or shortcut: the text alone, at height 12 from x + 8.
        EXPECT_TRUE (textIsDrawnIn (image, c.expected)) << c.what;
        EXPECT_TRUE (pixels::inkMatches (pixels::inkBounds (image, black), pixels::expectedInk (glyphs))) << c.what;
    }

    auto separator = blankImage (200, 24, black);
    {
        juce::Graphics g (separator);
        lookAndFeel().drawPopupMenuItem (g, { 0, 0, 200, 24 }, true, true, true, false, false,
                                         text, {}, nullptr, nullptr);
    }
    EXPECT_TRUE (pixels::inkBounds (separator, black, 0).isEmpty()) << "a separator draws nothing";

    // Too long for its row: cut off at the rectangle's right edge, x + 8 + (w - 10).
    auto narrow = blankImage (60, 24, black);
    {
        juce::Graphics g (narrow);
        lookAndFeel().drawPopupMenuItem (g, { 0, 0, 60, 24 }, false, true, false, false, false,
                                         "a very long item name that cannot fit", {}, nullptr, nullptr);
    }
    const auto ink = pixels::inkBounds (narrow, black);
    // Needed first: empty ink would pass the limit below, which is 8 + (60 - 10) = 58 plus one
    // pixel for an antialiased edge.
    EXPECT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getRight(), 58 + 1);
}

TEST_F (LookAndFeelDrawing, MenuAndComboFontsAndBorder)
{
    auto& lf = lookAndFeel();

    EXPECT_EQ (lf.getPopupMenuBorderSize(), 4);

    // This 13 is separate from the height of 12 that the row test expects of the drawn text.
    const auto menuFont = lf.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 13.0f);
    EXPECT_EQ (menuFont.getStyleFlags(), juce::Font::plain);

    const auto comboFont = lf.getComboBoxFont (access->bufferCombo());
    EXPECT_FLOAT_EQ (comboFont.getHeight(), 14.0f);
    EXPECT_EQ (comboFont.getStyleFlags(), juce::Font::plain);
}
