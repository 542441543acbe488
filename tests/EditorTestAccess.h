/*
 * Lets a test drive a live editor directly: it calls the editor's member functions without the
 * events that normally lead to them, and hands out the editor's members by reference so that they
 * can be read and assigned in place. The wrapper keeps nothing but a reference to the editor, so
 * what it returns is the editor's state at that moment and what is written takes effect at once.
 */
#pragma once

#include "ProcessorTestAccess.h"
#include "editor/PluginEditor.h"

/** The editor's members, by name, as the tests read and set them. */
#define MW_EDITOR_FIELD(name) auto& name() { return ed.name; }

/** Reaches the editor's private state, for tests only. */
struct MirrowellEditorTestAccess
{
    /* Borrows the editor without owning it, so this object has to go before the editor does. */
    explicit MirrowellEditorTestAccess (MirrowellAudioProcessorEditor& e) : ed (e) {}

    /* Runs one timer callback on the spot, so a test steps the editor forward without a message
       loop or a wait. */
    void tick() { ed.timerCallback(); }
    void applyFreeze (bool freeze) { ed.applyFreeze (freeze); }
    bool applyNewCapture() { return ed.applyNewCapture(); }
    void clearSelection() { ed.clearSelection(); }
    void updateSelectionPixels() { ed.updateSelectionPixels(); }
    int computeViewStart (int visible) const { return ed.computeViewStart (visible); }
    /* Static like the function it forwards to, so grid snapping can be checked without an editor. */
    static int snapToGrid (int x, int width, int divisions) { return MirrowellAudioProcessorEditor::snapToGrid (x, width, divisions); }
    bool exportSelection() { return ed.exportSelection(); }
    void summariseWholeMirror() { ed.summariseWholeMirror(); }
    /* Takes any buffer, so a test can reach the writer with one that no selection would produce. */
    bool writeWavToTemp (const juce::AudioBuffer<float>& buffer) { return ed.writeWavToTemp (buffer); }

    /* Each line becomes a function named after the member that returns a reference to it. An
       assignment such as `zoom() = x` changes that member alone; no editor function runs to bring
       related state into line, so a test must set or update that itself. */
    MW_EDITOR_FIELD (mirror)
    MW_EDITOR_FIELD (validSamples)
    MW_EDITOR_FIELD (mirrorCapacity)
    MW_EDITOR_FIELD (mirrorChannels)
    MW_EDITOR_FIELD (mirrorWritePos)
    MW_EDITOR_FIELD (mirrorSummaries)
    MW_EDITOR_FIELD (freezeButton)
    MW_EDITOR_FIELD (zoomSlider)
    MW_EDITOR_FIELD (gridToggle)
    MW_EDITOR_FIELD (refreshButton)
    MW_EDITOR_FIELD (midButton)
    MW_EDITOR_FIELD (sideButton)
    MW_EDITOR_FIELD (stereoButton)
    MW_EDITOR_FIELD (playbackCaptureButton)
    MW_EDITOR_FIELD (playbackCaptureOn)
    MW_EDITOR_FIELD (ampSlider)
    MW_EDITOR_FIELD (ampScale)
    MW_EDITOR_FIELD (toast)
    MW_EDITOR_FIELD (logoDrawable)
    MW_EDITOR_FIELD (logoBounds)
    MW_EDITOR_FIELD (prefsOpen)
    MW_EDITOR_FIELD (waveformCache)
    MW_EDITOR_FIELD (sleekLookAndFeel)
    MW_EDITOR_FIELD (palette)
    MW_EDITOR_FIELD (basePalette)
    MW_EDITOR_FIELD (hueSlider)
    MW_EDITOR_FIELD (hueLabel)
    MW_EDITOR_FIELD (bufferLabel)
    MW_EDITOR_FIELD (bufferCombo)
    MW_EDITOR_FIELD (viewMode)
    MW_EDITOR_FIELD (zoom)
    MW_EDITOR_FIELD (showGrid)
    MW_EDITOR_FIELD (scrollPos)
    MW_EDITOR_FIELD (lastWidth)
    MW_EDITOR_FIELD (lastHeight)
    MW_EDITOR_FIELD (cacheWritePos)
    MW_EDITOR_FIELD (cacheValidSamples)
    MW_EDITOR_FIELD (autoFrozen)
    MW_EDITOR_FIELD (viewEnd)
    MW_EDITOR_FIELD (selecting)
    MW_EDITOR_FIELD (selectionActive)
    MW_EDITOR_FIELD (selectionWraps)
    MW_EDITOR_FIELD (dragOutArmed)
    MW_EDITOR_FIELD (selStart)
    MW_EDITOR_FIELD (selEnd)
    MW_EDITOR_FIELD (selPixelX)
    MW_EDITOR_FIELD (selPixelW)
    MW_EDITOR_FIELD (selPixelX2)
    MW_EDITOR_FIELD (selPixelW2)
    MW_EDITOR_FIELD (resizePending)
    MW_EDITOR_FIELD (resizeTime)
    MW_EDITOR_FIELD (pendingSelection)
    MW_EDITOR_FIELD (flashCountdown)
    MW_EDITOR_FIELD (markerCountdown)
    MW_EDITOR_FIELD (level)
    MW_EDITOR_FIELD (phase)
    MW_EDITOR_FIELD (settle)
    MW_EDITOR_FIELD (lastValidSamples)
    MW_EDITOR_FIELD (lastExportFile)
    MW_EDITOR_FIELD (visibleSamples)
    MW_EDITOR_FIELD (viewStart)
    MW_EDITOR_FIELD (panning)
    MW_EDITOR_FIELD (dragRectVisible)
    MW_EDITOR_FIELD (dragX)
    MW_EDITOR_FIELD (dragW)
    MW_EDITOR_FIELD (markerX)
    MW_EDITOR_FIELD (envelopeGeneration)
    MW_EDITOR_FIELD (frameLayers)

    MirrowellAudioProcessorEditor& ed;
};

#undef MW_EDITOR_FIELD
