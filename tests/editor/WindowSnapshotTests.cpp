/*
 * Paints the editor at 900 by 420 into images and compares chosen pixels with colours computed
 * here layer by layer, not with stored pictures. The bare panel's colour for a row is the base
 * both for those expected colours and for finding text by its contrast. The first fixture opens
 * the editor, and its tests feed audio or tick to reach a state and then take a snapshot. The
 * second adds a settled constant envelope and sets overlay state by hand after the last tick, with
 * no tick before the snapshot. Two tests also save their image as a PNG, which no check reads
 * back.
 */
#include "EditorFixture.h"
#include "PixelChecks.h"

#include "editor/Fonts.h"

#include <cmath>

namespace
{
    juce::File snapshotFolder()
    {
        return juce::File (MIRROWELL_SNAPSHOT_DIR);
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        snapshotFolder().createDirectory();
        auto file = snapshotFolder().getChildFile (name);
        // A JUCE file stream opens an existing file at its end, so without this a rerun would
        // append the new PNG after the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // A 900 by 420 window: the envelope area is (4, 4, 892, 330), the panel (6, 6, 888, 326).
    constexpr int envelopeX = 4, envelopeY = 4, envelopeW = 892, envelopeH = 330;
    constexpr float panelTop = 6.0f, panelHeight = 326.0f;
    // 4 + 330 / 2 = 169, the row the envelope is mirrored about; the tests probe it because the
    // body covers it wherever there is signal.
    constexpr int centreRow = envelopeY + envelopeH / 2;

    const auto background = juce::Colour (0xff0d141c);
    const auto bright = juce::Colour (0xff66ccff);
    const auto yellow = juce::Colours::yellow;
    const auto white = juce::Colours::white;

    /** The panel's colour at a row away from its rounded corners and outline. */
    juce::Colour panelAt (int y)
    {
        // The gradient's stops are translucent, so this colour is only correct once it is laid
        // over the window's background below. Rows are expected to lie within the panel, from 6 up
        // to 332.
        juce::ColourGradient body (juce::Colour ((juce::uint8) 20, 24, 28, (juce::uint8) 235), 0.0f, panelTop,
                                   juce::Colour ((juce::uint8) 10, 12, 16, (juce::uint8) 230), 0.0f, panelTop + panelHeight, false);
        body.addColour (0.5, juce::Colour ((juce::uint8) 26, 30, 36, (juce::uint8) 240));

        // Positions run from 0 to 1 down the panel: row 169 gives (169 - 6) / 326 = 0.5, exactly
        // the middle stop.
        auto c = background.overlaidWith (body.getColourAtPosition (((float) y - panelTop) / panelHeight));
        const auto highlight = panelHeight * 0.18f;

        // The highlight is 326 × 0.18 = 58.68 rows high and fades linearly from alpha 0.035 at row
        // 6. Row 50 still gets about a quarter of that; from row 65 down nothing is added.
        if ((float) y < panelTop + highlight)
            c = c.overlaidWith (white.withAlpha (0.035f * (1.0f - ((float) y - panelTop) / highlight)));

        return c;
    }

    /** The pixels of an area that stand out from the bare panel. */
    juce::Rectangle<int> inkOverPanel (const juce::Image& image, juce::Rectangle<int> area, int& brightestRed)
    {
        // Grows to the smallest box around the pixels found and stays empty if there are none,
        // which is how a caller tests for a bare panel. brightestRed is then 0.
        juce::Rectangle<int> ink;
        brightestRed = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto panel = panelAt (y);

            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                // The three channel differences are summed, so a rounding error of up to 8 in each
                // channel still counts as panel, while faint edges of glyphs may be left out too.
                if (std::abs (p.getRed() - panel.getRed()) + std::abs (p.getGreen() - panel.getGreen())
                    + std::abs (p.getBlue() - panel.getBlue()) > 24)
                {
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
                    brightestRed = juce::jmax (brightestRed, (int) p.getRed());
                }
            }
        }

        return ink;
    }

    // Compares exactly, alpha included, with no tolerance for rounding, so it suits only areas of
    // one flat colour. An empty area gives true.
    bool allPixelsAre (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != colour)
                    return false;

        return true;
    }
}

class WindowSnapshot : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        openEditor();
        // The constants above hold for this size only; another size here needs new ones.
        editor->setSize (900, 420);
    }

    // Taken at scale 1 from the window's origin, so image coordinates are window coordinates.
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds()); }
};

TEST_F (WindowSnapshot, WaitingForAudio)
{
    access->tick();
    ASSERT_GT (access->visibleSamples(), 0);
    // A view without a single valid sample is the state that brings up the waiting text.
    ASSERT_EQ (access->validSamples(), 0);

    const auto image = snapshot();
    save (image, "window-waiting.png");

    // The three corners lie outside the panel. Column 5 lies inside the envelope area, which
    // starts at 4, but left of the panel, which starts at 6, so it must still show the background.
    for (const auto& p : { juce::Point<int> (0, 0), { 899, 0 }, { 0, 419 }, { 5, centreRow } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), background) << p.toString();

    // Column 100 is left of the centred text, and the rows sample the highlight, the upper half,
    // the middle stop and the lower end of the gradient.
    for (const auto y : { 20, 100, centreRow, 320 })
        EXPECT_TRUE (pixels::near (image.getPixelAt (100, y), panelAt (y))) << "the panel's gradient at row " << y;

    // Three faint layers meet on this row, so their roundings add up.
    EXPECT_TRUE (pixels::near (image.getPixelAt (450, 6), pixels::over (panelAt (6), { white.withAlpha (0.06f) }), 3))
        << "the outline along the panel's top";

    // Two centred lines, the second 26 px lower and fainter.
    const juce::Rectangle<int> textArea (envelopeX + 20, envelopeY + 20, envelopeW - 40, envelopeH - 40);
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

    // The same strings are laid out here with the fonts and areas the editor should use, and the
    // boxes of their glyphs are compared with the ink found in the image.
    juce::GlyphArrangement first, second;
    first.addFittedText (juce::Font(), "Waiting for audio" + ellipsis, (float) textArea.getX(), (float) textArea.getY(),
                         (float) textArea.getWidth(), (float) textArea.getHeight(), juce::Justification::centred, 1);
    const auto shifted = textArea.translated (0, 26);
    second.addFittedText (mirrowell::plainFont (13.5f), "Start playback or select an audio device in your DAW.",
                          (float) shifted.getX(), (float) shifted.getY(), (float) shifted.getWidth(), (float) shifted.getHeight(),
                          juce::Justification::centred, 1);

    const auto firstBox = pixels::expectedInk (first), secondBox = pixels::expectedInk (second);
    // The boxes may overlap by at most 3 rows; beyond that a single split row could not tell the
    // two lines apart.
    ASSERT_LT (firstBox.getBottom(), secondBox.getY() + 4);

    // The upper search ends just before this row and the lower one starts on it, so each row is
    // counted for one line only.
    const auto split = (firstBox.getBottom() + secondBox.getY()) / 2;
    int firstRed = 0, secondRed = 0;
    EXPECT_TRUE (pixels::inkMatches (inkOverPanel (image, textArea.withBottom (split), firstRed), firstBox));
    EXPECT_TRUE (pixels::inkMatches (inkOverPanel (image, textArea.withTop (split), secondRed), secondBox));

    // Smoothed glyph edges only darken the text, so its brightest pixel shows the alpha it was
    // drawn with. Over a panel red of about 25, alpha 0.75 gives about 197 and 0.6 about 163, so
    // the first line must fall between them, with 2 allowed for rounding. The second line is
    // bounded the same way by 0.35 and 0.2, about 105 and 71.
    EXPECT_LE (firstRed, pixels::over (panelAt (centreRow), { white.withAlpha (0.75f) }).getRed() + 2);
    EXPECT_GT (firstRed, pixels::over (panelAt (centreRow), { white.withAlpha (0.6f) }).getRed());
    EXPECT_LE (secondRed, pixels::over (panelAt (centreRow), { white.withAlpha (0.35f) }).getRed() + 2);
    EXPECT_GT (secondRed, pixels::over (panelAt (centreRow), { white.withAlpha (0.2f) }).getRed());

    EXPECT_FALSE (allPixelsAre (image, access->logoBounds(), background)) << "the logo";
}

TEST_F (WindowSnapshot, WithoutAViewOnlyThePanelIsPainted)
{
    feedAndTick (892, [] (int) { return 0.5f; });
    // Cleared after the tick, because a tick can set a view again, as the waiting test relies on.
    access->visibleSamples() = 0;

    const auto image = snapshot();

    int brightest = 0;
    EXPECT_TRUE (inkOverPanel (image, { 24, 24, 852, 290 }, brightest).isEmpty()) << "no envelope and no text";
    EXPECT_TRUE (allPixelsAre (image, access->logoBounds(), background)) << "no logo";
}

TEST_F (WindowSnapshot, EveryPaintCoversTheWholeWindow)
{
    // The editor tells JUCE it is opaque, so nothing behind it is painted: each of its
    // paints must then cover every pixel, at 1:1 from the kept layers and scaled directly.
    ASSERT_TRUE (editor->isOpaque());

    // Returns the first pixel left uncovered, or an empty string if there is none.
    const auto coversAll = [this] (float scale)
    {
        const auto w = juce::roundToInt (scale * (float) editor->getWidth()), h = juce::roundToInt (scale * (float) editor->getHeight());
        // Cleared to transparent, so a pixel the paint misses, or covers only in part, keeps an
        // alpha below 255.
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Calls the editor's own paint without its child components, which could otherwise hide a
        // gap.
        editor->paint (g);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.getPixelAt (x, y).getAlpha() != 255)
                    return juce::Point<int> (x, y).toString();

        return juce::String();
    };

    const auto check = [&] (const char* state)
    {
        for (const auto scale : { 1.0f, 1.5f })
        {
            const auto uncovered = coversAll (scale);
            EXPECT_TRUE (uncovered.isEmpty()) << state << " at scale " << scale << ": not covered at " << uncovered;
        }
    };

    access->tick();
    check ("waiting for audio");

    feedAndTick (892, [] (int) { return 0.5f; });
    check ("a waveform");

    access->prefsOpen() = true;
    check ("the preferences open");
    // Closed again so that the last state differs from the waveform only by its missing view.
    access->prefsOpen() = false;

    access->visibleSamples() = 0;
    check ("no view");
}

TEST_F (WindowSnapshot, Waveform)
{
    for (int block = 0; block < 200; ++block)
    {
        feed (512, [block] (int ch, int i)
        {
            // Time runs on across blocks, so the signal has no jump at their edges: 200 blocks of
            // 512 make 102400 samples, about 2.1 seconds.
            const auto t = (double) (block * 512 + i) / 48000.0;
            // A 220 Hz tone whose loudness swells and fades six times a second, with peaks near
            // 0.6 on the first channel and 0.3 on the other, so columns differ in height.
            return (float) ((ch == 0 ? 0.6 : 0.3) * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t)
                            * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
        });
        access->tick();
    }

    // Ticks without new audio let the settling run to its end; the colour checked below holds only
    // for a settled envelope.
    for (int i = 0; i < 60; ++i)
        access->tick();

    ASSERT_EQ (access->settle(), 1.0f);

    const auto image = snapshot();
    save (image, "window-waveform.png");

    EXPECT_EQ (image.getPixelAt (0, 0), background);

    // On the centre line of the loudest column the body is all there is over the panel.
    const auto& tops = access->waveformCache().shownTop;
    // Tops are measured downwards, so the smallest one belongs to the loudest column. The limit
    // below makes sure that a clearly loud column was found and not silence.
    const auto loudest = (int) (std::min_element (tops.begin(), tops.end()) - tops.begin());
    ASSERT_LT (tops[(size_t) loudest], 0.35f);

    EXPECT_TRUE (pixels::near (image.getPixelAt (envelopeX + loudest, centreRow),
                               pixels::over (panelAt (centreRow), { bright.withAlpha (0.16f) })))
        << "column " << loudest;
}

//==============================================================================
/** 0.5 in every column, settled and without glow: the body spans rows 86.5 to 251.5. */
class WindowOverlays : public WindowSnapshot
{
protected:
    void SetUp() override
    {
        WindowSnapshot::SetUp();
        // 0.5 reaches 0.5 × 165 = 82.5 rows to each side of row 169, which gives the span above.
        feedAndTick (envelopeW, [] (int) { return 0.5f; });
        resetOverlays();
    }

    // Sets everything the overlay cases change back to its neutral value. A case that touches
    // another field needs it reset here as well, or it leaks into the cases after it.
    void resetOverlays()
    {
        access->settle() = 1.0f;
        access->level() = 0.0f;
        access->phase() = 0.0f;
        access->flashCountdown() = 0;
        access->markerCountdown() = 0;
        access->markerX() = -1;
        access->selectionActive() = false;
        access->selPixelX() = access->selPixelW() = access->selPixelX2() = access->selPixelW2() = 0;
        access->resizePending() = false;
        access->showGrid() = false;
        access->viewMode() = 0;
        access->dragRectVisible() = false;
        access->dragX() = access->dragW() = 0;
    }
};

TEST_F (WindowOverlays, TheEnvelopeBodyReachesPastThePanel)
{
    const auto image = snapshot();

    EXPECT_TRUE (pixels::near (image.getPixelAt (450, centreRow), pixels::over (panelAt (centreRow), { bright.withAlpha (0.16f) })));
    EXPECT_TRUE (pixels::near (image.getPixelAt (5, centreRow), pixels::over (background, { bright.withAlpha (0.16f) })))
        << "column 1 lies left of the panel";
    EXPECT_TRUE (pixels::near (image.getPixelAt (450, 50), panelAt (50))) << "above the body";

    // Scaled pixels are painted directly rather than from the kept layers: the same colours.
    const auto scaled = editor->createComponentSnapshot (editor->getLocalBounds(), true, 2.0f);
    // At scale 2 the pixel (450, 169) becomes the columns 900 and 901 and the rows 338 and 339;
    // the last of each is probed, so 901 and 339.
    EXPECT_TRUE (pixels::near (scaled.getPixelAt (901, 2 * centreRow + 1), image.getPixelAt (450, centreRow)));
    EXPECT_TRUE (pixels::near (scaled.getPixelAt (11, 2 * centreRow + 1), image.getPixelAt (5, centreRow)));
    EXPECT_TRUE (pixels::near (scaled.getPixelAt (901, 101), image.getPixelAt (450, 50)));
}

TEST_F (WindowOverlays, EachOverlayCompositesItsColourOverTheEnvelope)
{
    // The plain window, taken once; every expected colour below starts from its pixel at the same
    // place.
    const auto base = snapshot();
    const auto band = juce::Colour (0xffb388ff), sideBand = juce::Colour (0xff40e0d0);

    // Pixels and the layers expected over the plain window's pixel; no layers: unchanged.
    struct Probe { juce::Point<int> at; std::vector<juce::Colour> layers; };
    struct Case { const char* what; std::function<void()> apply; std::vector<Probe> probes; };

    // Each x is rounded down before the offset is added: for i = 5, 5 × 892 / 16 = 278.75, so 278
    // + 4 = 282.
    std::vector<Probe> grid;

    // Columns X + floor (i × 892 / 16) for i = 1 … 15; i = 0 at X lies outside the clip.
    for (const auto x : { 59, 115, 171, 227, 282, 338, 394, 450, 505, 561, 617, 673, 728, 784, 840 })
        grid.push_back ({ { x, 50 }, { juce::Colours::grey.withAlpha (0.3f) } });

    // The lines' first and last rows, 8 and 329; the next group checks that the rows and columns
    // beside them stay untouched.
    for (const auto& p : { juce::Point<int> (59, 8), { 59, 329 }, { 59, centreRow } })
        grid.push_back ({ p, { juce::Colours::grey.withAlpha (0.3f) } });

    for (const auto& p : { juce::Point<int> (4, 50), { 58, 50 }, { 60, 50 }, { 59, 7 }, { 59, 330 } })
        grid.push_back ({ p, {} });

    // Overlay positions count from the envelope area, so a selection at 200 with width 100 covers
    // columns 204 to 303. The flash fades with the square of its countdown, 0.1 × (6 / 12)² =
    // 0.025, but the marker linearly, 6 / 12 = 0.5. The S probes at rows 10 and 328 are both 159
    // rows from the centre and so share one alpha. Layers are listed in painting order, which
    // matters where several meet.
    const Case cases[] = {
        { "the freeze flash at 12", [this] { access->flashCountdown() = 12; },
          { { { 450, centreRow }, { yellow.withAlpha (0.1f) } }, { { 450, 50 }, { yellow.withAlpha (0.1f) } },
            { { 4, 4 }, { yellow.withAlpha (0.1f) } }, { { 895, 333 }, { yellow.withAlpha (0.1f) } },
            { { 3, centreRow }, {} }, { { 896, 100 }, {} }, { { 450, 334 }, {} } } },
        { "the freeze flash at 6", [this] { access->flashCountdown() = 6; },
          { { { 450, centreRow }, { yellow.withAlpha (0.025f) } } } },
        { "the selection", [this] { access->selectionActive() = true; access->selPixelX() = 200; access->selPixelW() = 100; },
          { { { 204, centreRow }, { white } }, { { 303, centreRow }, { white } }, { { 250, 4 }, { white } },
            { { 250, 333 }, { white } }, { { 250, centreRow }, { white.withAlpha (0.15f) } },
            { { 203, centreRow }, {} }, { { 304, centreRow }, {} } } },
        { "a selection in two spans",
          [this]
          {
              access->selectionActive() = true;
              access->selPixelX() = 700; access->selPixelW() = 100;
              // The second span starts at the area's left edge and covers columns 4 to 53.
              access->selPixelX2() = 0; access->selPixelW2() = 50;
          },
          { { { 704, centreRow }, { white } }, { { 53, centreRow }, { white } }, { { 30, centreRow }, { white.withAlpha (0.15f) } },
            { { 54, centreRow }, {} } } },
        { "a selection while a resize settles",
          [this]
          {
              access->selectionActive() = true; access->selPixelX() = 200; access->selPixelW() = 100;
              // The selection stays active, yet nothing of it may be drawn while this is set.
              access->resizePending() = true;
          },
          { { { 204, centreRow }, {} }, { { 250, centreRow }, {} } } },
        { "the grid", [this] { access->showGrid() = true; }, grid },
        // A view mode set without its button keeps the cache, so only the bands change.
        { "the M band", [this] { access->viewMode() = 1; },
          { { { 450, centreRow }, { band.withAlpha (0.14f) } }, { { 450, 120 }, { band.withAlpha (0.041f) } },
            { { 450, 95 }, {} }, { { 450, 245 }, {} } } },
        { "the S bands", [this] { access->viewMode() = 2; },
          { { { 450, 10 }, { sideBand.withAlpha (0.1284f) } }, { { 450, 328 }, { sideBand.withAlpha (0.1284f) } },
            { { 450, centreRow }, {} }, { { 450, 80 }, {} }, { { 450, 258 }, {} } } },
        { "the drag rectangle",
          [this] { access->dragRectVisible() = true; access->dragX() = 300; access->dragW() = 100; },
          { { { 350, centreRow }, { yellow.withAlpha (0.2f) } },
            { { 304, centreRow }, { yellow.withAlpha (0.2f), yellow.withAlpha (0.7f), yellow.withAlpha (0.25f) } },
            { { 403, centreRow }, { yellow.withAlpha (0.2f), yellow.withAlpha (0.7f) } },
            { { 350, 4 }, { yellow.withAlpha (0.2f), yellow.withAlpha (0.7f) } },
            { { 404, centreRow }, { yellow.withAlpha (0.25f) } },
            { { 303, centreRow }, {} }, { { 405, centreRow }, {} } } },
        { "the marker at 6", [this] { access->markerCountdown() = 6; access->markerX() = 500; },
          { { { 504, centreRow }, { yellow.withAlpha (0.5f) } }, { { 503, centreRow }, {} }, { { 505, centreRow }, {} } } },
        { "the marker at 12", [this] { access->markerCountdown() = 12; access->markerX() = 500; },
          { { { 504, 50 }, { yellow } } } },
    };

    for (const auto& c : cases)
    {
        // Resetting first makes each case independent of the one before and of their order.
        resetOverlays();
        c.apply();
        const auto image = snapshot();

        for (const auto& probe : c.probes)
        {
            auto expected = base.getPixelAt (probe.at.x, probe.at.y);

            for (const auto& layer : probe.layers)
                expected = expected.overlaidWith (layer);

            EXPECT_TRUE (pixels::near (image.getPixelAt (probe.at.x, probe.at.y), expected)) << c.what << " at " << probe.at.toString();
        }

        // Overlays are painted over the kept envelope and must not discard it; otherwise each
        // change of an overlay would cost a rebuild.
        EXPECT_TRUE (access->waveformCache().valid) << c.what;
    }
}
