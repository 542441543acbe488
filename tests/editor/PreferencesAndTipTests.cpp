/*
 * Drives the editor through synthetic presses, key strokes and ticks, and checks two things it
 * draws over its view: the preferences overlay and a fading tip. A fixture prepares the processor
 * and opens the editor; the tests then read their inner state through the access objects. Audio
 * fed to the processor raises the tip's hint there, and a later editor tick moves it on to the
 * toast, so feeding and ticking are separate steps whose order matters. The paint tests compare
 * rendered pixels with colours blended here by hand, so a colour, alpha or offset changed in the
 * editor must be changed here too.
 */
#include "EditorFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace
{
    using Rect = juce::Rectangle<int>;

    // The event describes a plain single click: press position and current position are the same,
    // as are the press time and event time, with a click count of 1 and no drag. Both the event
    // component and the originator are the target, so the position is read in the target's own
    // coordinates.
    juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<int> position)
    {
        const auto pos = position.toFloat();
        const auto now = juce::Time::getCurrentTime();

        return { juce::Desktop::getInstance().getMainMouseSource(), pos, juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &target, &target, now, pos, now, 1, false };
    }

    /** A left click on the editor's own surface: the press and its release. */
    void clickAt (juce::Component& editor, juce::Point<int> position)
    {
        // The handlers are called directly, without JUCE's hit testing, so the editor receives the
        // press even where a child component lies under the point. One event serves for both
        // halves, which makes the release land exactly on the press.
        const auto e = mouseEventAt (editor, position);
        editor.mouseDown (e);
        editor.mouseUp (e);
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        const juce::File folder (MIRROWELL_SNAPSHOT_DIR);
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        // A JUCE FileOutputStream starts at the end of an existing file, so without the delete a
        // second run would append its PNG behind the old one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // The largest channel stands for the brightness, so a coloured pixel counts by its strongest
    // part: (200, 120, 60) gives 200.
    int brightness (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

    /** The smallest rectangle holding every pixel of the area brighter than the
        threshold; empty when there is none. */
    Rect brightPixelsIn (const juce::Image& image, Rect area, int threshold)
    {
        Rect found;
        bool any = false;

        // The area's right and bottom are exclusive, as are those of the returned rectangle: a
        // single bright pixel at x = 10 gives getX() 10 and getRight() 11. Checks on the right or
        // bottom edge below rely on this.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (brightness (image.getPixelAt (x, y)) > threshold)
                {
                    const Rect pixel (x, y, 1, 1);
                    found = any ? found.getUnion (pixel) : pixel;
                    any = true;
                }

        return found;
    }

    int brightestIn (const juce::Image& image, Rect area)
    {
        // Starting at 0 means that an empty area reports 0, the same as a black one.
        int best = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, brightness (image.getPixelAt (x, y)));

        return best;
    }

    /** A colour of the given alpha laid over an opaque one, per channel. */
    juce::Colour over (juce::Colour below, juce::Colour above, float alpha)
    {
        // Each channel moves from the lower colour towards the upper one and is rounded once.
        // White at 0.38 over 20 gives 20 + 235 * 0.38 = 109.3, stored as 109. The result is
        // opaque, so calls can be nested to stack several layers.
        const auto mix = [alpha] (juce::uint8 b, juce::uint8 a)
        {
            return (juce::uint8) juce::roundToInt ((float) b + ((float) a - (float) b) * alpha);
        };

        return juce::Colour (mix (below.getRed(), above.getRed()), mix (below.getGreen(), above.getGreen()),
                             mix (below.getBlue(), above.getBlue()));
    }

    ::testing::AssertionResult near (juce::Colour got, juce::Colour expected, int tolerance = 2)
    {
        // The 8-bit channels are promoted to int before the subtraction, so a darker pixel gives a
        // negative difference rather than a wrapped one. The small tolerance leaves room for the
        // renderer rounding each layer on its own.
        if (std::abs (got.getRed() - expected.getRed()) <= tolerance && std::abs (got.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (got.getBlue() - expected.getBlue()) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "got " << got.toDisplayString (false) << ", expected "
                                             << expected.toDisplayString (false);
    }
}

//==============================================================================
class PreferencesOverlay : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        openEditor();
    }

    void clickLogo() { clickAt (*editor, access->logoBounds().getCentre()); }

    // Direct children are keyed by address, so two of these maps compare equal when the same
    // children exist with the same visibility. A child added or removed in between also makes them
    // differ.
    std::map<juce::Component*, bool> visibilityOfChildren() const
    {
        std::map<juce::Component*, bool> shown;

        for (auto* child : editor->getChildren())
            shown[child] = child->isVisible();

        return shown;
    }

    // The set of children that opening is expected to show. A control added to the overlay has to
    // be listed here, or the tests take it for a part of the normal surface that should not
    // change.
    std::vector<juce::Component*> overlayControls()
    {
        return { &access->gridToggle(), &access->hueLabel(), &access->hueSlider(),
                 &access->bufferLabel(), &access->bufferCombo() };
    }

    /** Nothing of the surface's own gestures may have started. */
    void expectNoFreezeOrSelection (const juce::String& where)
    {
        EXPECT_FALSE (proc.isFrozen()) << where;
        EXPECT_FALSE (access->autoFrozen()) << where;
        EXPECT_FALSE (access->pendingSelection()) << where;
        EXPECT_FALSE (access->selecting()) << where;
        EXPECT_FALSE (access->selectionActive()) << where;
        EXPECT_FALSE (access->dragRectVisible()) << where;
    }
};

TEST_F (PreferencesOverlay, TheLogoOpensItShowingExactlyItsFiveControls)
{
    // The flag and the button start out disagreeing on purpose, and without a notification that
    // could bring them together. The toggle can then end up on only if opening copies the flag
    // into it.
    access->showGrid() = true;
    access->gridToggle().setToggleState (false, juce::dontSendNotification);
    const auto before = visibilityOfChildren();

    clickLogo();

    ASSERT_TRUE (access->prefsOpen());
    EXPECT_TRUE (access->gridToggle().getToggleState()) << "the toggle shows the editor's grid flag";

    const auto after = visibilityOfChildren();
    const auto overlay = overlayControls();

    for (const auto& [child, wasShown] : before)
    {
        // Each child is held to one of two rules: an overlay control must go from hidden to shown,
        // and any other child must keep the visibility it had.
        const auto isOverlay = std::find (overlay.begin(), overlay.end(), child) != overlay.end();
        EXPECT_EQ (after.at (child), isOverlay ? true : wasShown) << child->getName() << " " << child->getComponentID();

        if (isOverlay)
            EXPECT_FALSE (wasShown) << child->getName();
    }

    // Opened, the overlay's rows lie inside the panel.
    for (auto* c : overlay)
        EXPECT_TRUE (editor->getPreferencesPanelArea().contains (c->getBounds())) << c->getBounds().toString();
}

TEST_F (PreferencesOverlay, EscapeOrAPressOutsideThePanelClosesItAndNothingElse)
{
    const auto panel = editor->getPreferencesPanelArea();

    struct Case
    {
        const char* gesture;
        std::function<void()> perform;
        bool staysOpen;
    };

    // Returns a deferred click: the point is copied into the closure, and the press happens when
    // the case is performed, after the overlay has been opened.
    const auto press = [this] (juce::Point<int> p) { return [this, p] { clickAt (*editor, p); }; };

    // The points sit right on the boundary. getRight() and getBottom() are the first column and
    // row outside the panel, so they close it, while the top-left pixel belongs to it although
    // painting rounds that corner off.
    const Case cases[] = {
        { "Escape", [this] { EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }, false },
        { "the panel's background", press ({ panel.getRight() - 50, panel.getBottom() - 70 }), true },
        { "the panel's top-left pixel", press (panel.getTopLeft()), true },
        { "just right of the panel", press ({ panel.getRight(), panel.getCentreY() }), false },
        { "just below the panel", press ({ panel.getCentreX(), panel.getBottom() }), false },
        { "the waveform left of the panel", press ({ panel.getX() / 2, panel.getCentreY() }), false },
        { "the logo", press (access->logoBounds().getCentre()), false },
    };

    // Taken once, before the first opening, and used for every closing case, so visibility left
    // behind by an earlier case also shows up in the later ones.
    const auto closed = visibilityOfChildren();

    for (const auto& c : cases)
    {
        clickLogo();
        ASSERT_TRUE (access->prefsOpen()) << c.gesture;

        // For the click cases this sends the release as well, after the press may already have
        // closed the overlay. The checks that follow thus also cover a release that arrives with
        // the overlay gone.
        c.perform();

        EXPECT_EQ (access->prefsOpen(), c.staysOpen) << c.gesture;

        for (auto* control : overlayControls())
            EXPECT_EQ (control->isVisible(), c.staysOpen) << c.gesture << ": " << control->getName();

        if (! c.staysOpen)
            EXPECT_TRUE (visibilityOfChildren() == closed) << c.gesture << ": every other child as before";

        expectNoFreezeOrSelection (c.gesture);

        // Cases that leave the overlay open must close it here, because the logo click at the top
        // of the loop would otherwise close it instead of opening it.
        if (access->prefsOpen())
            editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }

    // Closed, Escape has nothing left to do.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (PreferencesOverlay, TheFreezeButtonStillWorksUnderIt)
{
    clickLogo();
    ASSERT_TRUE (access->prefsOpen());

    for (const bool freeze : { true, false })
    {
        // A JUCE button delivers this notification synchronously, so the processor's state and the
        // button's text can be checked right away, without a message loop.
        access->freezeButton().setToggleState (freeze, juce::sendNotification);

        EXPECT_EQ (proc.isFrozen(), freeze);
        EXPECT_EQ (access->freezeButton().getButtonText(), freeze ? "Resume" : "Freeze");
        EXPECT_TRUE (access->prefsOpen());

        for (auto* control : overlayControls())
            EXPECT_TRUE (control->isVisible()) << control->getName();
    }
}

TEST_F (PreferencesOverlay, PaintsDimmingPanelAndTextsInTheirPlaces)
{
    // The expected geometry for one window size. The footer's top is given as a number of its own
    // because it is not an edge of either rectangle: it lies 10 px above the inner area's bottom.
    struct Case
    {
        int width, height;
        Rect panel, inner;
        int footerTop;
    };

    // The panel takes two thirds of each dimension and is centred: 900 * 2 / 3 = 600 wide, with
    // (900 - 600) / 2 = 150 on each side. The inner area is inset by 20 px, giving 170 and 560.
    const Case cases[] = {
        { 900, 420, { 150, 70, 600, 280 }, { 170, 90, 560, 240 }, 320 },
        { 600, 300, { 100, 50, 400, 200 }, { 120, 70, 360, 160 }, 220 },
    };

    // The outline at 0.12 stays below this; every text colour is above it.
    constexpr int textLevel = 60;

    // A loud envelope under the panel, so that its colour tells from the dimming.
    feedAndTick (48'000, [] (int i) { return i % 2 == 0 ? 0.9f : -0.9f; });

    for (const auto& c : cases)
    {
        const auto where = juce::String (c.width) + " x " + juce::String (c.height);
        SCOPED_TRACE (where);

        editor->setSize (c.width, c.height);
        // All the pixel positions below derive from these rectangles, so a wrong panel stops the
        // test here instead of causing a run of misleading colour failures.
        ASSERT_EQ (editor->getPreferencesPanelArea(), c.panel);

        // This snapshot is the base from which the dimmed and panel colours are computed. It has
        // to be taken at the new size and directly before opening, with no tick in between, so
        // that both pictures have the same content underneath.
        const auto closed = editor->createComponentSnapshot (editor->getLocalBounds());
        clickLogo();
        ASSERT_TRUE (access->prefsOpen());
        const auto open = editor->createComponentSnapshot (editor->getLocalBounds());
        editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

        save (open, "preferences-" + juce::String (c.width) + "x" + juce::String (c.height) + ".png");

        // The layers stack in paint order: black at 0.5 over the closed view, then the panel at
        // 0.95 over that. A channel of 200 becomes 100 when dimmed and 100 + (20 - 100) * 0.95 =
        // 24 under the panel.
        const auto dimmed = [&] (juce::Point<int> p) { return over (closed.getPixelAt (p.x, p.y), juce::Colours::black, 0.5f); };
        const auto panelColour = [&] (juce::Point<int> p) { return over (dimmed (p), juce::Colour (20, 20, 20), 0.95f); };
        const auto expectPixel = [&] (juce::Point<int> p, juce::Colour expected, const char* what, int tolerance = 2)
        {
            EXPECT_TRUE (near (open.getPixelAt (p.x, p.y), expected, tolerance)) << what << " at " << p.toString();
        };

        // Dimming over the window outside the panel, also its rounded-off corner.
        for (const auto p : { juce::Point<int> (1, 1), juce::Point<int> (c.panel.getX() / 2, c.panel.getCentreY()),
                              juce::Point<int> (c.width / 2, c.panel.getY() / 2), c.panel.getTopLeft() })
            expectPixel (p, dimmed (p), "dimming");

        // The panel's colour between its edge and the inner area, and inside it.
        for (const auto p : { juce::Point<int> (c.panel.getX() + 8, c.panel.getCentreY()),
                              juce::Point<int> (c.panel.getCentreX(), c.footerTop - 6) })
            expectPixel (p, panelColour (p), "panel");

        // The 1.5 px outline is centred on the panel's edge: three quarters of it
        // fall on the first pixel inside and on the last one outside.
        const juce::Point<int> edgeInside (c.panel.getX(), c.panel.getCentreY());
        // One pixel further left the outline lies on dimmed background rather than on the panel,
        // so the two edge pixels need different base colours although the outline covers the same
        // share of each.
        const juce::Point<int> edgeOutside (c.panel.getX() - 1, c.panel.getCentreY());
        expectPixel (edgeInside, over (panelColour (edgeInside), juce::Colours::white, 0.12f * 0.75f), "outline", 4);
        expectPixel (edgeOutside, over (dimmed (edgeOutside), juce::Colours::white, 0.12f * 0.75f), "outline", 4);

        // Each text from its own corner of the inner area; the regions reach out
        // into the panel's margin, so text drawn outside the inner area is seen.
        const auto& in = c.inner;
        const auto title = brightPixelsIn (open, { in.getX() - 15, in.getY() - 14, 250, 34 }, textLevel);
        const auto note = brightPixelsIn (open, { in.getX() - 15, in.getY() + 21, in.getWidth() + 15, 16 }, textLevel);
        // The band ends 16 px below the inner area, still 4 px short of the panel's edge, so the
        // outline stays out of it. At 900 x 420 it runs from row 319 up to, but not including, row
        // 346, with the panel's bottom at 350.
        const Rect footerBand (in.getX() - 15, c.footerTop - 1, in.getWidth() + 30, in.getBottom() + 17 - c.footerTop);
        const auto footerLeft = brightPixelsIn (open, footerBand.withWidth (200), textLevel);
        // withLeft keeps the right edge in place, so this region covers the last 150 px of the
        // inner area plus 15 px of margin.
        const auto footerRight = brightPixelsIn (open, footerBand.withLeft (in.getRight() - 150), textLevel);

        // "Mirr" and "lose" have no descenders: their lowest rows are the baseline.
        const auto baselineLeft = brightPixelsIn (open, footerBand.withWidth (65), textLevel).getBottom();
        // getBottom() is one past the lowest bright row. The narrow slices keep letters that reach
        // below the baseline from setting that row, which would make the two sides differ.
        const auto baselineRight = brightPixelsIn (open, footerBand.withLeft (in.getRight() - 30), textLevel).getBottom();

        // Without a bright pixel the result is a rectangle at the origin, which would pass the
        // upper limits below without any text being there, so the test stops first.
        ASSERT_FALSE (title.isEmpty());
        ASSERT_FALSE (note.isEmpty());
        ASSERT_FALSE (footerLeft.isEmpty());
        ASSERT_FALSE (footerRight.isEmpty());

        // The 3 px of play allow for the blank space a glyph may carry at its side. Text starting
        // left of the inner area fails at once, as the search region begins 15 px earlier.
        EXPECT_GE (title.getX(), in.getX());
        EXPECT_LE (title.getX(), in.getX() + 3);
        EXPECT_GE (title.getY(), in.getY() + 1);
        EXPECT_LE (title.getY(), in.getY() + 6);
        EXPECT_LE (title.getBottom(), in.getY() + 20);

        EXPECT_GE (note.getX(), in.getX());
        EXPECT_LE (note.getX(), in.getX() + 3);
        EXPECT_GE (note.getY(), in.getY() + 32);
        EXPECT_LE (note.getY(), in.getY() + 36);
        EXPECT_LE (note.getRight(), in.getRight());

        EXPECT_GE (footerLeft.getX(), in.getX());
        EXPECT_LE (footerLeft.getX(), in.getX() + 3);
        EXPECT_LE (footerLeft.getBottom(), in.getBottom());
        EXPECT_LE (footerRight.getRight(), in.getRight());
        EXPECT_GE (footerRight.getRight(), in.getRight() - 3);
        EXPECT_LE (footerRight.getBottom(), in.getBottom());

        EXPECT_EQ (baselineLeft, baselineRight) << "both footer texts sit on one baseline";
        EXPECT_GE (baselineLeft, in.getBottom() - 4);
        EXPECT_LE (baselineLeft, in.getBottom() - 1);

        // Their colours, where a glyph covers a whole pixel.
        EXPECT_NEAR (brightestIn (open, title), 255, 6) << "title in white";
        EXPECT_NEAR (brightestIn (open, note), 128, 6) << "note in grey";
        // The base is taken as the panel's own 20, giving 109.3 here and 184.5 for the right text.
        // A bright view underneath can lift the panel to about 25, which shifts these sums by a
        // little over 3 at most, within the tolerance of 6.
        EXPECT_NEAR (brightestIn (open, footerLeft), 20 * 0.62 + 255 * 0.38, 6) << "version at 0.38";
        EXPECT_NEAR (brightestIn (open, footerRight), 20 * 0.3 + 255 * 0.7, 6) << "\"Esc to close\" at 0.7";
    }
}

//==============================================================================
TEST (ReaperTipFade, RisesOverTwentyTicksHoldsAndFallsOverSixtySquared)
{
    // The countdown runs downwards, so first is the larger end; both ends are included, and each
    // value between them must give f.
    struct Case { int first, last; float f; };
    // A toast starts at 600, so 599 is one tick in: 1 / 20 = 0.05, squared. At 580 all twenty
    // rising ticks are done, and from 59 down the factor is the square of countdown / 60. The
    // neighbours 581/580 and 60/59 pin both joints.
    const Case cases[] = {
        { 599, 599, 0.05f * 0.05f },
        { 581, 581, 0.95f * 0.95f },
        { 580, 60, 1.0f },
        { 59, 59, (59.0f / 60.0f) * (59.0f / 60.0f) },
        { 1, 1, (1.0f / 60.0f) * (1.0f / 60.0f) },
    };

    for (const auto& c : cases)
        for (int countdown = c.first; countdown >= c.last; --countdown)
            EXPECT_FLOAT_EQ (MirrowellAudioProcessorEditor::ReaperHintToast::fadeFactor (countdown), c.f) << countdown;
}

class ReaperTip : public EditorFixture
{
protected:
    void SetUp() override
    {
        prepare (48000.0);
        // The host flag is set before the editor opens and before any audio is fed, so it is
        // already in place when the first transport start is processed.
        procAccess.setHostIsReaper (true);
        openEditor();
    }

    void startTransport()
    {
        // A stopped block goes first so that the processor sees a change from stopped to playing,
        // whatever state an earlier step left. The editor is not ticked here, which lets the tests
        // look at the hint while it is still in the processor.
        playHead.playing = false;
        feedConstant (512, 0.0f);
        playHead.playing = true;
        feedConstant (512, 0.0f);
    }

    void clickLogo() { clickAt (*editor, access->logoBounds().getCentre()); }

    void pressEscape() { editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }

    MirrowellAudioProcessorEditor::ReaperHintToast& toast() { return access->toast(); }
};

TEST_F (ReaperTip, SitsAtTheBottomCentreAndLetsPressesThrough)
{
    struct Case { int width, height; Rect bounds; };
    // The tip is at most 650 px wide and keeps at least 10 px at each side: a 600 px window gives
    // 580. Its bottom stays 40 px above the window's, so 420 - 40 - 95 = 285 is the top.
    const Case cases[] = {
        { 900, 420, { 125, 285, 650, 95 } },
        { 600, 300, { 10, 165, 580, 95 } },
        { 671, 420, { 10, 285, 650, 95 } },     // the odd pixel goes to the right
        { 2400, 1350, { 875, 1215, 650, 95 } },
    };

    // Hit tests start from a visible window, as in a host.
    editor->setVisible (true);
    // Shown before the first resize and left showing, so each setSize below has to move a tip that
    // is already visible.
    toast().showToast();

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        EXPECT_EQ (toast().getBounds(), c.bounds) << c.width << " x " << c.height;
        EXPECT_EQ (editor->getComponentAt (toast().getBounds().getCentre()), editor.get())
            << "a press on the tip reaches the editor";
        // The counterpart of the check above: a child that does take presses is still found while
        // the tip shows, so the editor was not returned merely because hit testing skips its
        // children.
        EXPECT_EQ (editor->getComponentAt (access->freezeButton().getBounds().getCentre()), &access->freezeButton());
    }
}

TEST_F (ReaperTip, ShowsFromTheTickThatTakesTheHintAndHidesAtItsSixHundredth)
{
    startTransport();
    ASSERT_TRUE (procAccess.reaperHintPending());
    EXPECT_FALSE (toast().isVisible());

    // The tick that takes the hint also counts, so the first one leaves 599 and not 600. Tick 599
    // leaves 1, the last value at which the toast is still visible.
    for (int tick = 1; tick < 600; ++tick)
    {
        access->tick();
        ASSERT_TRUE (toast().isVisible()) << "tick " << tick;
        ASSERT_EQ (toast().countdown, 600 - tick);
    }

    EXPECT_FALSE (procAccess.reaperHintPending());

    access->tick();
    EXPECT_FALSE (toast().isVisible()) << "tick 600";
    EXPECT_EQ (toast().countdown, 0);

    // Raised once: a later start brings nothing back.
    startTransport();
    access->tick();
    EXPECT_FALSE (toast().isVisible());

    // The toast's own steps, without the editor.
    toast().showToast();
    // Showing alone does not count down. The 599 seen after the first editor tick therefore comes
    // from showing and counting within the same tick.
    EXPECT_EQ (toast().countdown, 600);
    toast().tickToast();
    EXPECT_EQ (toast().countdown, 599);
    toast().hideToast();
    EXPECT_EQ (toast().countdown, 0);
    EXPECT_FALSE (toast().isVisible());
    toast().tickToast();
    EXPECT_EQ (toast().countdown, 0) << "a hidden toast does not count";
}

TEST_F (ReaperTip, PaintsItsPanelOutlineAndTextAtTheFadedAlphas)
{
    // The sample points below are fixed numbers for this width, with x = 325 as the middle, and
    // would hit other parts of a narrower tip.
    ASSERT_EQ (toast().getBounds().getWidth(), 650);

    const juce::Colour background (200, 120, 60);
    // The panel is the component less its 6 px margin, at (6, 6) with 638 x 83. The text area is
    // that panel reduced by a further 18 px at the sides and 12 px above and below.
    const Rect textArea (24, 18, 602, 59);

    struct Case { int countdown; float f; };
    // The factors follow the fade rule: 590 is ten ticks into the rise, (10 / 20) squared = 0.25,
    // and 30 is halfway down the fall, again 0.25. The values need not be in running order, as
    // each is set directly.
    const Case cases[] = {
        { 580, 1.0f }, { 300, 1.0f }, { 60, 1.0f }, { 590, 0.25f }, { 30, 0.25f }, { 599, 0.0025f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.countdown);

        // The countdown is written straight into the toast and paint is called by hand, so neither
        // ticks nor the toast's visibility play a part in what is drawn.
        toast().countdown = c.countdown;
        juce::Image image (juce::Image::ARGB, toast().getWidth(), toast().getHeight(), true);

        {
            juce::Graphics g (image);
            g.fillAll (background);
            toast().paint (g);
        }

        if (c.countdown == 300)
            save (image, "reaper-tip.png");

        // Black at 0.35 turns the background's (200, 120, 60) into (130, 78, 39) at full strength.
        // The fade scales the alpha, not the colour, so a weak factor brings the panel close to
        // the background again.
        const auto panel = over (background, juce::Colours::black, 0.35f * c.f);
        const auto pixel = [&image] (int x, int y) { return image.getPixelAt (x, y); };

        EXPECT_TRUE (near (pixel (2, 47), background)) << "the 6 px margin stays clear";
        EXPECT_TRUE (near (pixel (325, 2), background));
        // Both panel points lie between the panel's edge and the text area, so neither the outline
        // nor a glyph can colour them: x = 12 is left of 24, and y = 84 is below the text's end at
        // 77.
        EXPECT_TRUE (near (pixel (12, 47), panel)) << "panel";
        EXPECT_TRUE (near (pixel (325, 84), panel)) << "panel";

        // The 1 px outline is centred on the panel's top edge: half of it on each row.
        EXPECT_TRUE (near (pixel (325, 5), over (background, juce::Colours::white, 0.12f * c.f * 0.5f))) << "outline";
        EXPECT_TRUE (near (pixel (325, 6), over (panel, juce::Colours::white, 0.12f * c.f * 0.5f))) << "outline";

        // The text is blended over the panel, not over the bare background. At full strength its
        // red channel is 130 + 125 * 0.92 = 245.
        const auto textColour = over (panel, juce::Colours::white, 0.92f * c.f);
        EXPECT_NEAR (brightestIn (image, textArea), brightness (textColour), 8) << "text";

        // The text can be located by brightness only at full strength: the threshold is 200 + 25 =
        // 225 and the text reaches 245. At a factor of 0.25 it comes to about 199, no brighter
        // than the background.
        if (c.f == 1.0f)
        {
            // Lighter than anything but the text: the background, the panel and its outline.
            const auto text = brightPixelsIn (image, { 6, 6, 638, 83 }, brightness (background) + 25);
            // The search covers the whole panel, so lines that spill out of the text area are
            // found. Vertically 6 px of overhang are accepted, horizontally none.
            EXPECT_TRUE (textArea.expanded (0, 6).contains (text)) << text.toString();
            EXPECT_NEAR (text.getCentreX(), textArea.getCentreX(), 3) << "lines centred";
            EXPECT_NEAR (text.getCentreY(), textArea.getCentreY(), 4) << "block centred";
        }
    }
}

TEST_F (ReaperTip, WaitsInTheProcessorWhileThePreferencesAreOpen)
{
    clickLogo();
    ASSERT_TRUE (access->prefsOpen());

    startTransport();

    // One tick is enough to show a pending tip once the overlay is closed, as checked below.
    // Several are run here to show that the open overlay holds it back rather than delaying it by
    // a tick.
    for (int i = 0; i < 5; ++i)
        access->tick();

    EXPECT_FALSE (toast().isVisible());
    EXPECT_TRUE (procAccess.reaperHintPending()) << "the processor still holds it";

    pressEscape();
    ASSERT_FALSE (access->prefsOpen());
    EXPECT_FALSE (toast().isVisible()) << "not before the next tick";

    access->tick();
    EXPECT_TRUE (toast().isVisible());
    EXPECT_EQ (toast().countdown, 599);
    EXPECT_FALSE (procAccess.reaperHintPending());

    // Once showing, it keeps counting under a newly opened overlay.
    clickLogo();
    ASSERT_TRUE (access->prefsOpen());

    for (int i = 0; i < 3; ++i)
        access->tick();

    EXPECT_TRUE (toast().isVisible());
    // Three more ticks from 599 give 596: the open overlay holds back a new tip but does not pause
    // a running one.
    EXPECT_EQ (toast().countdown, 596);
}

TEST_F (ReaperTip, AClickOnItOnlyHidesItAndOneElsewhereLeavesItRunning)
{
    startTransport();
    access->tick();
    ASSERT_TRUE (toast().isVisible());

    const auto waveform = editor->getWaveformArea();
    const auto onTip = toast().getBounds().getCentre();
    // Same column as the tip's centre but 20 px above its top edge, so the two clicks differ in
    // whether they hit the tip and in little else.
    const juce::Point<int> aboveTip (waveform.getCentreX(), toast().getY() - 20);
    ASSERT_TRUE (waveform.contains (onTip)) << "without the tip, this click would freeze the view";

    // Elsewhere on the waveform a click freezes and resumes as usual.
    for (const bool frozen : { true, false })
    {
        // No tick runs between these clicks, so a countdown still at 599 shows that a click beside
        // the tip neither shortens nor restarts it.
        clickAt (*editor, aboveTip);
        EXPECT_EQ (proc.isFrozen(), frozen);
        EXPECT_TRUE (toast().isVisible());
        EXPECT_EQ (toast().countdown, 599);
    }

    // Press and release are sent separately here, so the state in between can be checked: the
    // press itself must hide the tip, without waiting for the release.
    const auto e = mouseEventAt (*editor, onTip);
    editor->mouseDown (e);
    EXPECT_FALSE (toast().isVisible());
    EXPECT_EQ (toast().countdown, 0);
    EXPECT_FALSE (access->pendingSelection()) << "the press starts nothing";
    EXPECT_FALSE (access->dragOutArmed());

    // By now the tip is gone and the point is bare waveform, yet the release must not be taken for
    // the end of an ordinary click, which would freeze the view.
    editor->mouseUp (e);
    EXPECT_FALSE (proc.isFrozen());
    EXPECT_FALSE (access->autoFrozen());
    EXPECT_FALSE (access->selecting());
    EXPECT_FALSE (access->selectionActive());
    EXPECT_FALSE (access->dragRectVisible());
    EXPECT_FALSE (access->prefsOpen());

    // The hint left the processor when the tip was first shown, so a further tick finds nothing
    // that could bring it back.
    access->tick();
    EXPECT_FALSE (toast().isVisible()) << "hidden for good";
}
