#include "FrameDamage.h"

namespace
{
    juce::Range<int> unionOf (juce::Range<int> a, juce::Range<int> b)
    {
        if (a.isEmpty())
            return b;

        return b.isEmpty() ? a : a.getUnionWith (b);
    }
}

bool FrameDamage::sameFrame (const Overlays& overlays, const Envelope& envelope) const
{
    return known && overlays == shownOverlays && envelope.key == shownEnvelope.key;
}

juce::Rectangle<int> FrameDamage::areaFor (const Overlays& overlays, const std::function<Envelope()>& envelopeOfFrame)
{
    // Drawn directly at another scale, the picture's rows are not the layers'.
    if (! overlays.layered || ! known || overlays != shownOverlays)
    {
        wholeAsked = true;
        return overlays.bounds;
    }

    const auto envelope = envelopeOfFrame();

    if (sameFrame (overlays, envelope))
        return {};

    const auto rows = unionOf (shownEnvelope.rows, envelope.rows);
    rowsAsked = unionOf (rowsAsked, rows);
    return { overlays.bounds.getX(), rows.getStart(), overlays.bounds.getWidth(), rows.getLength() };
}

void FrameDamage::painted (const Overlays& overlays, const Envelope& envelope)
{
    // JUCE paints at least what was asked for. Anything else may have been painted
    // only in part: a snapshot of the editor, or a child's area.
    const auto covered = wholeAsked
                         || (known && overlays == shownOverlays
                             && rowsAsked.contains (unionOf (shownEnvelope.rows, envelope.rows)));

    if (covered)
    {
        known = true;
        shownOverlays = overlays;
        shownEnvelope = envelope;
    }
    else if (! sameFrame (overlays, envelope))
    {
        known = false;
    }

    wholeAsked = false;
    rowsAsked = {};
}
