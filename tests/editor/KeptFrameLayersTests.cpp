/*
 * Checks the editor's frames in two ways. One test paints the editor for a table of signals, sizes
 * and view modes, and holds each picture against a reference that plain draw calls build from the
 * same waveform cache and animation values. The other paints until a layer is kept, alters one
 * thing, and compares the next frame with one drawn after the kept layers are forgotten. Both set
 * the editor's state through the fixture's access object, and the order of paints matters, because
 * what is kept depends on the frames drawn before.
 */
#include "EditorFixture.h"
#include "PixelChecks.h"

#include "editor/Envelope.h"

#include <cmath>

// Frames drawn from the kept layers, coloured from the shapes' coverage, against
// the envelope drawn in one piece by the plain draw calls.
namespace
{
    // Largest difference allowed on any channel: JUCE blends a run of pixels at one
    // partial coverage with a rounding of its own, which a mask of coverage cannot tell.
    constexpr int tolerance = 2;

    /** The editor's own paint, without its child controls. */
    juce::Image paintOf (juce::Component& editor)
    {
        // The image starts cleared, so a pixel that paint leaves alone is transparent here as it
        // is in the reference.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    /** The panel, then the envelope of the shown columns by the plain draw calls: the
        path through every column, three glow strokes, the body and the outline. */
    juce::Image referenceFrame (MirrowellEditorTestAccess& a, int width, int height)
    {
        // The order of drawing below is part of the reference: panel, glow, body, outline, bands,
        // logo. Each is blended over what is already there, so swapping two of them changes the
        // colours where they overlap.
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);

        // At 900 by 420 this gives 892 columns and an inner height of 412; a fifth of that is 82,
        // more than 30, so the envelope is 330 pixels high.
        const int x0 = 4, y0 = 4, columns = width - 8, inner = height - 8;
        const int envelopeHeight = inner - juce::jmax (30, inner / 5);
        FrameLayers::drawPanel (g, { 6.0f, 6.0f, (float) columns - 4.0f, (float) envelopeHeight - 4.0f });

        const auto& cache = a.waveformCache();
        const auto ym = [&] (float v)
        {
            // The scale works about the middle value 0.5, and the limit comes after it. With a
            // scale of 4, 0.75 becomes 1.5, is held at 1, and lands on the lower edge: 330 + 4 =
            // 334.
            return juce::jlimit (0.0f, 1.0f, (v - 0.5f) * a.ampScale() + 0.5f) * (float) envelopeHeight + (float) y0;
        };

        juce::Path path;
        path.startNewSubPath ((float) x0, ym (cache.shownBottom[0]));

        // Along the bottom from left to right, then back along the top, so that closing the path
        // gives one loop around the whole envelope.
        for (int i = 1; i < columns; ++i)
            path.lineTo ((float) (x0 + i), ym (cache.shownBottom[(size_t) i]));

        for (int i = columns - 1; i >= 0; --i)
            path.lineTo ((float) (x0 + i), ym (cache.shownTop[(size_t) i]));

        path.closeSubPath();

        const auto colour = a.palette()[0].first;
        const auto glow = mirrowell::envelope::glowAmount (a.phase(), a.settle(), a.level());

        {
            const juce::Graphics::ScopedSaveState saved (g);
            auto glowPath = path;
            // The shift comes before the stretch: y = 100 goes to 99.85 * 1.01, about 100.85. The
            // stretch is measured from the top of the image, so the glow is displaced more the
            // lower it lies.
            glowPath.applyTransform (juce::AffineTransform::translation (0.0f, -0.15f).scaled (1.0f, 1.01f));

            for (const auto& [strokeWidth, factor] : { std::pair { 2.0f, 0.22f }, { 3.4f, 0.14f }, { 5.0f, 0.08f } })
            {
                // The factors fall from stroke to stroke, so once one is too faint the later ones
                // are too, and the shift skipped by this continue is never missed. At a glow of
                // 0.01 the first two are drawn (0.0022, 0.0014) and the third is not (0.0008).
                if (glow * factor <= 0.001f)
                    continue;

                g.setColour (colour.withAlpha (glow * factor));
                g.strokePath (glowPath, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                // The shifts add up: the second stroke lies 0.08 lower than the first, the third
                // 0.16.
                glowPath.applyTransform (juce::AffineTransform::translation (0.0f, 0.08f));
            }
        }

        // The body is strongest while fading in: a settle of 0.02 gives an alpha of about 0.278, a
        // settle of 1 gives 0.16. The outline below falls from 1 to 0.8 in the same way.
        g.setColour (colour.withAlpha (juce::jmap (1.0f - a.settle(), 0.0f, 1.0f, 0.16f, 0.28f)));
        g.fillPath (path);

        auto outline = path;
        outline.applyTransform (juce::AffineTransform::translation (0.0f, -0.1f));
        g.setColour (colour.withAlpha (juce::jmap (a.settle(), 0.0f, 1.0f, 1.0f, 0.8f)));
        g.strokePath (outline, juce::PathStrokeType (mirrowell::envelope::outlineWidth (a.visibleSamples(), a.level()),
                                                     juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        FrameLayers::drawBands (g, FrameLayers::bandsOf (a.viewMode(), a.phase(),
                                                         juce::Rectangle<int> (x0, y0, columns, envelopeHeight).toFloat()));

        if (a.logoDrawable() != nullptr)
            a.logoDrawable()->drawWithin (g, a.logoBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);

        return image;
    }

    /** Noise whose loudness jumps every 37 samples: a ragged envelope. */
    float raggedNoise (int channel, int position)
    {
        // The seed comes from the position and channel alone, so a sample has the same value
        // however the signal is cut into blocks.
        juce::Random r ((juce::int64) position * 2 + channel);
        // Whole-number division: positions 0 to 36 share one gain, 37 to 73 the next, and both
        // channels use the same one.
        const auto gain = juce::Random ((juce::int64) (position / 37)).nextFloat();
        return gain * (r.nextFloat() * 2.0f - 1.0f);
    }

    /** A slow swell: top and bottom run nearly level across the whole width. */
    float swell (int, int position)
    {
        // Even samples lie above 0.3 and odd ones below it while the sine is positive. Near
        // position 3142 the sine is about 1, so neighbours alternate between 0.5 and 0.1.
        return 0.3f + 0.2f * (float) std::sin (position * 0.0005) * (position % 2 == 0 ? 1.0f : -1.0f);
    }
}

class KeptFrameLayers : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        openEditor();
    }

    // Feeds the signal in blocks of at most 512 samples with one editor tick after each. 2676
    // samples go in as five full blocks and one of 116.
    void feedSignal (int samples, float (*signal) (int, int))
    {
        for (int done = 0; done < samples;)
        {
            const auto n = juce::jmin (512, samples - done);
            // Read before the block goes in, so that the signal carries on from the processor's
            // write position across blocks and across calls.
            const auto start = procAccess.writePos();
            feed (n, [&] (int ch, int i) { return signal (ch, start + i); });
            done += n;
            access->tick();
        }
    }

    // Switches off the extras that referenceFrame does not draw. Call it after the signal has been
    // fed and before the first paint that is compared.
    void quiet()
    {
        access->flashCountdown() = 0;
        access->markerCountdown() = 0;
        access->selectionActive() = false;
        access->showGrid() = false;
        access->dragRectVisible() = false;
        access->resizePending() = false; // as the tick leaves it once a resize has settled
    }
};

TEST_F (KeptFrameLayers, FramesMatchTheEnvelopeDrawnInOnePiece)
{
    struct Case
    {
        const char* what;
        int width, height;
        float (*signal) (int, int);
        float ampScale, settle, level;
        bool frozen;
        int viewMode = mirrowell::envelope::stereoView;
    };

    const Case cases[] = {
        { "ragged, fading in", 900, 420, raggedNoise, 1.0f, 0.02f, 0.3f, false },
        { "ragged, settled", 900, 420, raggedNoise, 1.0f, 1.0f, 0.5f, false },
        { "ragged, frozen", 900, 420, raggedNoise, 1.0f, 1.0f, 0.4f, true },
        { "clipped at both edges", 900, 420, raggedNoise, 4.0f, 0.5f, 0.8f, false },
        { "level across the width", 900, 420, swell, 1.0f, 0.02f, 0.6f, false },
        { "silence: a flat line", 900, 420, [] (int, int) { return 0.0f; }, 1.0f, 1.0f, 0.2f, false },
        { "settled at level 0: no glow until the level moves", 900, 420, swell, 1.0f, 1.0f, 0.0f, false },
        { "large and ragged", 2400, 1350, raggedNoise, 1.0f, 0.02f, 0.3f, false },
        { "large, level across the width", 2400, 1350, swell, 1.5f, 1.0f, 0.7f, false },
        { "the M view's band", 900, 420, raggedNoise, 1.0f, 1.0f, 0.5f, false, mirrowell::envelope::midView },
        { "the S view's bands, fading in", 900, 420, raggedNoise, 1.0f, 0.02f, 0.3f, false, mirrowell::envelope::sideView },
        { "large, the M view's band over silence", 2400, 1350, [] (int, int) { return 0.0f; }, 1.0f, 1.0f, 0.4f, false,
          mirrowell::envelope::midView },
        { "large, the S view's bands", 2400, 1350, raggedNoise, 1.0f, 1.0f, 0.6f, false, mirrowell::envelope::sideView },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor->setSize (c.width, c.height);
        access->resizePending() = false;
        access->viewMode() = c.viewMode;
        // The columns of the case before must not stand in for this signal and size.
        access->waveformCache().valid = false;
        // Three samples for every column of the envelope.
        feedSignal (3 * (c.width - 8), c.signal);

        if (c.frozen)
            access->applyFreeze (true);

        quiet();
        // Set after feedSignal, whose ticks run the editor's own animation. No tick comes between
        // here and the paints, so the editor and the reference work from the same values.
        access->ampScale() = c.ampScale;
        access->settle() = c.settle;
        access->level() = c.level;

        // The reference's envelope height plus its top margin, worked out again: 334 for a height
        // of 420, so rows 0 to 349 are compared.
        const int envelopeBottom = 4 + (c.height - 8) - juce::jmax (30, (c.height - 8) / 5);
        const auto rows = envelopeBottom + 16; // the glow's placement reaches a little below
        const auto logo = access->logoBounds();

        // Drawn afresh, drawn again and kept, then from the kept layer; the logo too.
        for (const auto* frame : { "the first frame", "a repeated frame", "a frame from the kept layer" })
        {
            // The editor paints first; the reference then reads the waveform cache as that frame
            // left it.
            const auto frameImage = paintOf (*editor);
            const auto reference = referenceFrame (*access, c.width, c.height);
            const auto d = pixels::largestDifference (frameImage, reference, rows, logo);
            EXPECT_LE (d.largest, tolerance) << frame << " at " << d.at.toString();

            // The logo is left out of the comparison above and checked here on its own, over its
            // full height. A position reported here counts from the logo's corner, not the
            // editor's.
            const auto l = pixels::largestDifference (frameImage.getClippedImage (logo), reference.getClippedImage (logo),
                                                      logo.getHeight());
            EXPECT_LE (l.largest, tolerance) << frame << ": the logo at " << l.at.toString();
        }

        // The animation moves on after a kept layer.
        access->level() += 0.07f;
        access->phase() += 0.08f;
        const auto movedImage = paintOf (*editor);
        const auto moved = pixels::largestDifference (movedImage, referenceFrame (*access, c.width, c.height), rows, logo);
        EXPECT_LE (moved.largest, tolerance) << "a moved animation at " << moved.at.toString();

        // And falls back: a thinner outline and a fainter glow, none at all from level 0,
        // over the same body; the pixels they leave show the body again.
        access->level() = juce::jmax (0.0f, access->level() - 0.14f);
        access->phase() += 0.08f;
        // A case that began at level 0.3 went up to 0.37 and is now at 0.23; one that began at 0
        // went to 0.07 and is held at 0.
        const auto fallenImage = paintOf (*editor);
        const auto fallen = pixels::largestDifference (fallenImage, referenceFrame (*access, c.width, c.height), rows, logo);
        EXPECT_LE (fallen.largest, tolerance) << "a falling level at " << fallen.at.toString();

        if (c.frozen)
            access->applyFreeze (false);

        access->viewMode() = mirrowell::envelope::stereoView;
    }
}

TEST_F (KeptFrameLayers, AChangeShowsInTheVeryNextFrame)
{
    struct Change { const char* what; std::function<void()> apply; };

    // Each entry alters one thing. Sliders and buttons are set with a notification so that their
    // listeners run; the others write the state directly.
    const Change changes[] = {
        { "the amplitude", [this] { access->ampSlider().setValue (2.0, juce::sendNotificationSync); } },
        { "the hue", [this] { access->hueSlider().setValue (0.4, juce::sendNotificationSync); } },
        { "the grid", [this] { access->gridToggle().setToggleState (true, juce::sendNotification); } },
        { "the view mode", [this] { access->midButton().setToggleState (true, juce::sendNotification); } },
        { "the selection", [this] { access->selectionActive() = true; access->selPixelX() = 100; access->selPixelW() = 80; } },
        { "the marker", [this] { access->markerCountdown() = 12; access->markerX() = 300; } },
        { "the flash", [this] { access->flashCountdown() = 12; } },
        { "the overlay", [this] { access->prefsOpen() = true; } },
        { "the size", [this] { editor->setSize (1000, 480); } },
        { "new audio", [this] { feedSignal (3000, swell); } },
        { "the animation", [this] { access->level() += 0.1f; } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        // From here to the level, everything an earlier entry may have altered is put back, so
        // that each change starts from the same view.
        editor->setSize (900, 420);
        feedSignal (3000, raggedNoise);
        access->applyFreeze (true);
        quiet();
        access->prefsOpen() = false;
        access->ampSlider().setValue (1.0, juce::sendNotificationSync);
        access->hueSlider().setValue (0.0, juce::sendNotificationSync);
        access->gridToggle().setToggleState (false, juce::sendNotification);
        access->stereoButton().setToggleState (true, juce::sendNotification);
        access->settle() = 1.0f;
        access->level() = 0.4f;

        // Three frames of the same view: the last is drawn from the kept layer.
        paintOf (*editor);
        paintOf (*editor);
        const auto before = paintOf (*editor);

        // Lifted only now, so that the three frames above show a still view. The entry is found by
        // its text: renaming it in the table means renaming it here.
        if (juce::String (c.what) == "new audio")
            access->applyFreeze (false);

        c.apply();
        const auto next = paintOf (*editor);

        // The same frame with nothing kept.
        access->frameLayers().forget();
        const auto fresh = paintOf (*editor);

        const auto all = juce::Rectangle<int> (); // nothing left out
        EXPECT_LE (pixels::largestDifference (next, fresh, next.getHeight(), all).largest, tolerance);

        // Pictures of different sizes are not compared, so the change of size rests on the check
        // above. The bound of 8 is well over the tolerance of 2, so a rounding difference cannot
        // pass for a visible change.
        if (next.getBounds() == before.getBounds())
            EXPECT_GT (pixels::largestDifference (next, before, next.getHeight(), all).largest, 8) << "the change does not show";

        access->applyFreeze (false);
    }
}
