#include "PluginEditor.h"

#include "ExclusiveFileOutput.h"
#include "FileDragStarter.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include "processor/BufferAllocation.h"

namespace
{
    /** Lends a stream to a writer that deletes what it is given: the header is
        completed when the writer goes, and the file must still be open then so
        that its close can be checked. */
    class LentOutputStream : public juce::OutputStream
    {
    public:
        explicit LentOutputStream (juce::OutputStream& s) : stream (s) {}

        void flush() override { stream.flush(); }
        bool setPosition (juce::int64 newPosition) override { return stream.setPosition (newPosition); }
        juce::int64 getPosition() override { return stream.getPosition(); }
        bool write (const void* source, size_t numBytes) override { return stream.write (source, numBytes); }

    private:
        juce::OutputStream& stream;
    };
}

void MirrowellAudioProcessorEditor::startDragOut()
{
    if (exportSelection() && lastExportFile.existsAsFile())
        mirrowell::fileDragStarter() ({ lastExportFile.getFullPathName() }, *this);

    dragOutArmed = false;
}

bool MirrowellAudioProcessorEditor::exportSelection()
{
    struct Range { std::int64_t a = 0, b = 0, count = 0; };

    const auto rangeWithin = [this] (std::int64_t valid)
    {
        Range r;
        r.a = juce::jlimit ((std::int64_t) 0, valid - 1, wrapPosition (selStart));
        r.b = juce::jlimit ((std::int64_t) 0, valid - 1, wrapPosition (selEnd)) + 1;
        r.count = selectionWraps ? r.b - r.a + valid : juce::jmax ((std::int64_t) 0, r.b - r.a);
        return r;
    };

    if (mirrorCapacity <= 0 || validSamples <= 0 || rangeWithin (validSamples).count <= 0)
        return false;

    const auto snapshot = audioProcessor.snapshotRing();

    if (snapshot.getNumSamples() <= 0)
        return false;

    // The valid count comes from the last live tick; a ring reset to a shorter
    // length since then must not let the copy read past the snapshot.
    const auto valid = (std::int64_t) juce::jmin (validSamples, snapshot.getNumSamples());
    const auto [a, b, count] = rangeWithin (valid);

    if (count <= 0 || count > std::numeric_limits<int>::max())
        return false;

    juce::AudioBuffer<float> selection;

    if (! mirrowell::resizeOrEmpty (selection, juce::jmin (2, snapshot.getNumChannels()), (int) count))
        return false;

    for (int ch = 0; ch < selection.getNumChannels(); ++ch)
    {
        if (selectionWraps)
        {
            const auto tail = (int) (valid - a);
            selection.copyFrom (ch, 0, snapshot, ch, (int) a, tail);
            selection.copyFrom (ch, tail, snapshot, ch, 0, (int) b);
        }
        else
        {
            selection.copyFrom (ch, 0, snapshot, ch, (int) a, (int) count);
        }
    }

    if (selection.getNumChannels() >= 2 && (viewMode == 1 || viewMode == 2))
    {
        auto* left = selection.getWritePointer (0);
        auto* right = selection.getWritePointer (1);

        for (int i = 0; i < (int) count; ++i)
        {
            const auto value = viewMode == 1 ? (left[i] + right[i]) * 0.5f : (left[i] - right[i]) * 0.5f;
            left[i] = right[i] = value;
        }
    }

    if (viewMode == 1)
    {
        juce::AudioBuffer<float> mono;

        if (! mirrowell::resizeOrEmpty (mono, 1, (int) count))
            return false;

        mono.copyFrom (0, 0, selection, 0, 0, (int) count);
        return writeWavToTemp (mono);
    }

    return writeWavToTemp (selection);
}

bool MirrowellAudioProcessorEditor::writeWavToTemp (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumSamples() <= 0 || buffer.getNumChannels() <= 0)
        return false;

    auto stream = mirrowell::createFirstFreeFile (juce::File::getSpecialLocation (juce::File::tempDirectory),
                                                  "MirrowellExport", ".wav", lastExportFile);

    if (stream == nullptr)
        return false;

    const auto processorRate = audioProcessor.getSampleRate();
    const auto rate = processorRate > 0.0 ? processorRate : 44100.0;

    auto ok = false;

    {
        juce::WavAudioFormat wav;
        auto lent = std::make_unique<LentOutputStream> (*stream);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (lent.get(), rate,
                                                                              (unsigned int) buffer.getNumChannels(),
                                                                              32, {}, 0));

        if (writer != nullptr)
        {
            // The writer deletes the lent stream when it goes.
            lent.release();

            // In slices: the writer interleaves each call into a block of its own, which
            // for a whole ten-minute selection would be a third copy of the audio.
            constexpr int slice = 1 << 16;
            ok = true;

            for (int start = 0; ok && start < buffer.getNumSamples(); start += slice)
                ok = writer->writeFromAudioSampleBuffer (buffer, start, juce::jmin (slice, buffer.getNumSamples() - start));
        }

        // Deleting the writer completes the header; a failure there is kept by the
        // stream and shows in its close below.
    }

    // A file that is not whole would hand the drop target a WAV that lost the
    // user's audio, so it is not kept.
    ok = stream->close() && ok;

    if (! ok)
        lastExportFile.deleteFile();

    return ok;
}
