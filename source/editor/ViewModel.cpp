#include "PluginEditor.h"

namespace view = mirrowell::view;

std::int64_t MirrowellAudioProcessorEditor::wrapPosition (std::int64_t p) const
{
    return view::wrapPosition (p, mirrorCapacity);
}

// Here a and b are offsets from the view start, both inclusive. With 1000 visible samples on 500
// pixels, 100 to 199 gives x = 50 and w = 50.
view::PixelSpan MirrowellAudioProcessorEditor::sampleRangeToPixels (int a, int b, int width) const
{
    return view::sampleRangeToPixels (a, b, visibleSamples, width);
}

bool MirrowellAudioProcessorEditor::isViewFrozen() const
{
    return audioProcessor.isFrozen() || autoFrozen;
}

// A live view ends at the write position: with a ring of 48000, position 1000 and 4000 visible
// samples, 1000 - 4000 wraps to 45000. A frozen view starts at scrollPos, or at viewEnd when
// scrollPos is negative.
int MirrowellAudioProcessorEditor::computeViewStart (int visible) const
{
    if (mirrorCapacity <= 0 || validSamples <= 0 || visible <= 0)
        return 0;

    if (isViewFrozen())
        return (int) view::wrapPosition (scrollPos >= 0 ? scrollPos : viewEnd, mirrorCapacity);

    const auto n = juce::jmin (mirrorCapacity, validSamples, visible);
    return (int) view::wrapPosition ((std::int64_t) mirrorWritePos - n, mirrorCapacity);
}

bool MirrowellAudioProcessorEditor::copyNewestSamples()
{
    // Through locals: a failed copy may still have written its outputs, and the
    // mirror's geometry must then stay as it was.
    int capacity = 0, valid = 0, channels = 0, writePos = 0;
    const auto channelsBefore = mirror.getNumChannels(), samplesBefore = mirror.getNumSamples();

    const auto copied = audioProcessor.copyRecent (mirror, capacity, valid, channels, writePos);

    // A copy that reshapes the mirror clears it first, even one that then fails.
    if (mirror.getNumChannels() != channelsBefore || mirror.getNumSamples() != samplesBefore)
        mirrorSummaries.resetToSilence (mirror.getNumSamples(), mirror.getNumChannels() < 2);

    if (! copied)
        return false;

    mirrorCapacity = capacity;
    validSamples = valid;
    mirrorChannels = channels;
    mirrorWritePos = writePos;

    // copyRecent brings over the newest 4096 positions (or the whole of a shorter ring).
    const auto count = juce::jmin (4096, mirror.getNumSamples());
    summariseMirror (writePos - count, count);
    return true;
}

void MirrowellAudioProcessorEditor::summariseMirror (int start, int count)
{
    if (mirror.getNumChannels() < 1 || mirrorSummaries.getNumSamples() != mirror.getNumSamples())
        return;

    mirrorSummaries.summarise (mirror.getReadPointer (0), mirror.getReadPointer (mirror.getNumChannels() >= 2 ? 1 : 0),
                               start, count);
}

void MirrowellAudioProcessorEditor::summariseWholeMirror()
{
    mirrorSummaries.resetToSilence (mirror.getNumSamples(), mirror.getNumChannels() < 2);
    summariseMirror (0, mirror.getNumSamples());
}

void MirrowellAudioProcessorEditor::timerCallback()
{
    if (! isViewFrozen())
    {
        copyNewestSamples();

        // The envelope is rebuilt only once at least a column's worth of new audio
        // has arrived, not at every tick.
        const auto threshold = view::columnThreshold (visibleSamples, getWaveformArea().getWidth());
        auto distance = mirrorWritePos - cacheWritePos;

        if (distance < 0)
            distance += mirrorCapacity;

        if ((mirrorCapacity > 0 && cacheWritePos >= 0 && distance >= threshold)
            || cacheWritePos < 0
            || validSamples != cacheValidSamples)
        {
            waveformCache.valid = false;
            cacheWritePos = mirrorWritePos;
            cacheValidSamples = validSamples;
        }

        visibleSamples = view::visibleSamplesFor (mirrorCapacity, validSamples, zoom);
        viewStart = computeViewStart (visibleSamples);
    }

    if (! prefsOpen && audioProcessor.consumeReaperHint())
        toast.showToast();

    if (toast.isVisible())
        toast.tickToast();

    if (markerCountdown > 0)
        --markerCountdown;

    if (flashCountdown > 0)
        --flashCountdown;

    if (validSamples > lastValidSamples && ! audioProcessor.isFrozen())
        settle = 0.0f;

    lastValidSamples = validSamples;
    settle = juce::jmin (1.0f, settle + 0.02f);

    phase += 0.08f;

    if (phase > juce::MathConstants<float>::twoPi)
        phase -= juce::MathConstants<float>::twoPi;

    // A block holding a NaN has a NaN level; it must not poison the glow for good.
    const auto rms = audioProcessor.getRmsLevel();
    level = 0.15f * juce::jlimit (0.0f, 1.0f, std::isnan (rms) ? 0.0f : 6.0f * rms) + 0.85f * level;

    if (! applyNewCapture() && audioProcessor.consumeTransportStarted())
    {
        audioProcessor.clearCaptureDone();

        if (autoFrozen && audioProcessor.isFrozen())
            clearSelection();
    }

    if (resizePending && juce::Time::getMillisecondCounter() - resizeTime > 200)
    {
        resizePending = false;
        updateSelectionPixels();
        waveformCache.valid = false;
    }

    // Only what can have changed on screen: most ticks move the envelope's look alone.
    const auto areas = waveformAreas();

    if (const auto area = frameDamage.areaFor (overlaysOf (areas), [&] { return envelopeOf (areas); }); ! area.isEmpty())
        repaint (area);

    // The paint comes at the window's next refresh; its picture is made meanwhile.
    prepareFrameAhead();
}

void MirrowellAudioProcessorEditor::applyFreeze (bool freeze)
{
    // Read before setFrozen, because the view is set up or the selection dropped only on a real
    // change. Repeating the current state just syncs the button and redraws.
    const auto wasFrozen = audioProcessor.isFrozen();
    audioProcessor.setFrozen (freeze);

    freezeButton.setToggleState (freeze, juce::dontSendNotification);
    freezeButton.setButtonText (freeze ? "Resume" : "Freeze");

    if (freeze && ! wasFrozen)
    {
        flashCountdown = 12;
        viewEnd = audioProcessor.getWritePos();

        auto n = visibleSamples;

        if (n <= 0 && mirrorCapacity > 0 && zoom > 0.0f)
            n = view::fallbackSpan (mirrorCapacity, zoom);

        if (validSamples > 0)
            n = juce::jmin (n, validSamples);

        // Starts the frozen view n samples before the write position, so the picture stays where
        // the live view had it.
        scrollPos = (int) wrapPosition ((std::int64_t) viewEnd - n);
    }
    else if (! freeze && wasFrozen)
    {
        autoFrozen = false;
        resetSelection();
    }

    waveformCache.valid = false;
    repaint();
}

bool MirrowellAudioProcessorEditor::applyNewCapture()
{
    if (! playbackCaptureOn)
        return false;

    int start = 0, end = 0;

    if (! audioProcessor.consumeNewCapture (start, end))
        return false;

    const auto capacity = mirrorCapacity > 0 ? mirrorCapacity : audioProcessor.getCapacity();

    if (capacity <= 0)
        return false;

    const auto wrap = [capacity] (std::int64_t p) { return view::wrapPosition (p, capacity); };
    const auto lengthOf = [capacity] (std::int64_t from, std::int64_t to) { return to - from + 1 + (to < from ? capacity : 0); };

    auto s = wrap (start);
    auto e = wrap ((std::int64_t) end - 1);

    // The last 20 ms of a capture are the silence that ended it.
    if (const auto rate = audioProcessor.getSampleRate(); rate > 0.0)
    {
        const auto trim = (int) std::round (rate * 0.02);

        if (trim > 0 && lengthOf (s, e) > trim + 32)
            e = wrap (e - trim);
    }

    selectionActive = true;
    selectionWraps = e < s;
    selStart = s;
    selEnd = e;

    // The ticks copy only the newest samples: after a stalled tick the mirror lacks
    // the capture's start, which the refinement below would then skip.
    const auto captured = (int) lengthOf (s, wrap ((std::int64_t) end - 1));

    if (audioProcessor.copyRange (mirror, (int) s, captured))
        summariseMirror ((int) s, captured);

    if (mirrorChannels > 0 && mirror.getNumSamples() == capacity)
    {
        const auto n = lengthOf (s, e);

        if (n > 8)
        {
            const auto isLoud = [this] (std::int64_t p)
            {
                for (int ch = 0; ch < mirror.getNumChannels(); ++ch)
                    if (std::abs (mirror.getSample (ch, (int) p)) > 1.5e-4f)
                        return true;

                return false;
            };

            auto refinedStart = s;
            int run = 0;

            for (std::int64_t i = 0, p = s; i < n; ++i, p = wrap (p + 1))
            {
                run = isLoud (p) ? run + 1 : 0;

                if (run == 8)
                {
                    refinedStart = wrap (p - 7);
                    break;
                }
            }

            if (lengthOf (refinedStart, e) >= 8)
            {
                selStart = refinedStart;
                selEnd = e;
                selectionWraps = e < refinedStart;
            }
        }
    }

    pendingSelection = dragRectVisible = selecting = dragOutArmed = false;
    autoFrozen = true;
    applyFreeze (true);

    const auto viewCapacity = mirrorCapacity > 0 ? mirrorCapacity : audioProcessor.getCapacity();
    viewEnd = (int) (viewCapacity > 0 ? view::wrapPosition (selEnd + 1, viewCapacity) : selEnd + 1);

    if (visibleSamples <= 0 && zoom > 0.0f)
        visibleSamples = view::fallbackSpan (capacity, zoom);

    if (validSamples > 0)
        visibleSamples = juce::jmin (visibleSamples, validSamples);

    if (visibleSamples > 0)
        scrollPos = (int) wrapPosition ((std::int64_t) viewEnd - visibleSamples);

    viewStart = computeViewStart (visibleSamples);

    updateSelectionPixelsFor (capacity);

    waveformCache.valid = false;
    repaint();
    return true;
}

void MirrowellAudioProcessorEditor::clearSelection()
{
    selecting = selectionActive = dragRectVisible = dragOutArmed = false;
    selStart = selEnd = -1;
    selPixelX = selPixelW = 0;

    if (autoFrozen)
    {
        applyFreeze (false);
        // applyFreeze resets this only if the processor was frozen, so it is repeated for the
        // other case.
        autoFrozen = false;
        viewEnd = -1;
    }

    waveformCache.valid = false;
    repaint();
}

void MirrowellAudioProcessorEditor::updateSelectionPixels()
{
    updateSelectionPixelsFor (mirrorCapacity);
}

// A capture taken before the first copy measures its offsets in the processor's
// capacity, so the ring length is a parameter here.
void MirrowellAudioProcessorEditor::updateSelectionPixelsFor (int capacity)
{
    // Cleared before the early return, so an inactive selection leaves no old spans behind.
    selPixelX = selPixelW = selPixelX2 = selPixelW2 = 0;

    const auto width = getWaveformArea().getWidth();

    if (! selectionActive || width <= 0 || capacity <= 0 || visibleSamples <= 0)
        return;

    const auto a = view::offsetFromViewStart (selStart, viewStart, capacity);
    const auto b = view::offsetFromViewStart (selEnd, viewStart, capacity);

    if (b >= a)
    {
        const auto span = view::sampleRangeToPixels (a, b, visibleSamples, width);
        selPixelX = span.x;
        selPixelW = span.w;
        return;
    }

    // The selection runs past the view's start position: it shows as a span to the
    // right edge and one from the left edge.
    const auto first = view::sampleRangeToPixels (a, visibleSamples - 1, visibleSamples, width);
    // Example: ring 48000, view start 1000, 4000 visible samples on 800 pixels, selection 500 to
    // 1999. The offsets are 47500 and 999, so the first span is clamped to zero width at the right
    // edge and this one covers pixels 0 to 200.
    const auto second = view::sampleRangeToPixels (0, b, visibleSamples, width);
    selPixelX = first.x;
    selPixelW = first.w;

    if (second.w > 0)
    {
        selPixelX2 = second.x;
        selPixelW2 = second.w;
    }
}
