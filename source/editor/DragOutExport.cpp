#include "PluginEditor.h"

#include "ExclusiveFileOutput.h"
#include "FileDragStarter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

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

    /** The frames of an export as they lie in their source: `firstLength` samples
        from `firstStart`, then `secondLength` from 0 when the stretch wraps past
        the end of the ring; and how the view mode turns them into the file's
        channels. `read` copies n samples from a position, not wrapping, into the
        first numChannels channels it is given. */
    struct ExportFrames
    {
        std::function<bool (int from, int n, float* const* dest)> read;
        int numChannels = 0;
        int firstStart = 0, firstLength = 0, secondLength = 0;
        int viewMode = 0;

        // M is one channel of (L + R) × 0.5; S is (L − R) × 0.5 on both channels.
        int mix() const noexcept                { return numChannels >= 2 && (viewMode == 1 || viewMode == 2) ? viewMode : 0; }
        int numFileChannels() const noexcept    { return viewMode == 1 ? 1 : numChannels; }
        std::int64_t numFrames() const noexcept { return (std::int64_t) firstLength + secondLength; }
    };

    /** Hands the frames to the writer a slice at a time, each read into a block
        that stays in the cache while the view mode mixes it and the writer
        interleaves it: no copy of a whole selection, let alone of the whole ring,
        is ever made, and the audio crosses main memory once on its way to the
        file. A slice of 65,536 frames hands the file system half a megabyte per
        call; much smaller slices spend more in its per-call work than they save. */
    bool writeFrames (juce::AudioFormatWriter& writer, const ExportFrames& frames)
    {
        constexpr int slice = 1 << 16;
        const auto mix = frames.mix();
        const auto fileChannels = frames.numFileChannels();

        juce::HeapBlock<float> block;
        block.malloc ((size_t) frames.numChannels * (size_t) slice);

        if (block == nullptr)
            return false;

        std::vector<float*> source ((size_t) frames.numChannels);

        for (int ch = 0; ch < frames.numChannels; ++ch)
            source[(size_t) ch] = block.get() + (size_t) ch * (size_t) slice;

        // Null-terminated, as the writer reads channels up to the first null.
        std::vector<const float*> channels ((size_t) fileChannels + 1, nullptr);

        for (int ch = 0; ch < fileChannels; ++ch)
            channels[(size_t) ch] = mix == 0 ? source[(size_t) ch] : source[0];

        const struct { int start, length; } runs[] = { { frames.firstStart, frames.firstLength }, { 0, frames.secondLength } };

        for (const auto& run : runs)
        {
            for (int done = 0; done < run.length;)
            {
                const auto n = juce::jmin (slice, run.length - done);

                if (! frames.read (run.start + done, n, source.data()))
                    return false;

                if (mix != 0)
                {
                    auto* left = source[0];
                    const auto* right = source[1];

                    // In single precision, as the view mode's arithmetic is written.
                    if (mix == 1)
                        for (int i = 0; i < n; ++i)
                            left[i] = (left[i] + right[i]) * 0.5f;
                    else
                        for (int i = 0; i < n; ++i)
                            left[i] = (left[i] - right[i]) * 0.5f;
                }

                if (! writer.writeFromFloatArrays (channels.data(), fileChannels, n))
                    return false;

                done += n;
            }
        }

        return true;
    }

    /** Writes the frames as a new WAV file of 32-bit floats in the temporary folder.
        `chosen` names the file as soon as it is chosen; a file that could not be
        written whole is removed again. */
    bool writeWavFile (const ExportFrames& frames, double processorRate, juce::File& chosen)
    {
        if (frames.numFrames() <= 0 || frames.numChannels <= 0)
            return false;

        auto stream = mirrowell::createFirstFreeFile (juce::File::getSpecialLocation (juce::File::tempDirectory),
                                                      "MirrowellExport", ".wav", chosen);

        if (stream == nullptr)
            return false;

        const auto rate = processorRate > 0.0 ? processorRate : 44100.0;
        auto ok = false;

        {
            juce::WavAudioFormat wav;
            auto lent = std::make_unique<LentOutputStream> (*stream);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (lent.get(), rate,
                                                                                  (unsigned int) frames.numFileChannels(),
                                                                                  32, {}, 0));

            if (writer != nullptr)
            {
                // The writer deletes the lent stream when it goes.
                lent.release();
                ok = writeFrames (*writer, frames);
            }

            // Deleting the writer completes the header; a failure there is kept by the
            // stream and shows in its close below.
        }

        // A file that is not whole would hand the drop target a WAV that lost the
        // user's audio, so it is not kept.
        ok = stream->close() && ok;

        if (! ok)
            chosen.deleteFile();

        return ok;
    }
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

    // The ring is read a stretch at a time while the file is written, instead of
    // through a full snapshot: a whole-ring export then needs no second copy of
    // the ring, and a short one copies only what it writes.
    const auto readout = audioProcessor.beginRingReadout();

    if (readout.numSamples <= 0 || readout.numChannels <= 0)
        return false;

    // The valid count comes from the last live tick; a ring reset to a shorter
    // length since then must not let the copy read past the ring.
    const auto valid = (std::int64_t) juce::jmin (validSamples, readout.numSamples);
    const auto [a, b, count] = rangeWithin (valid);

    if (count <= 0 || count > std::numeric_limits<int>::max())
        return false;

    ExportFrames frames;
    frames.numChannels = juce::jmin (2, readout.numChannels);
    frames.firstStart = (int) a;
    frames.firstLength = selectionWraps ? (int) (valid - a) : (int) count;
    frames.secondLength = selectionWraps ? (int) b : 0;
    frames.viewMode = viewMode;
    frames.read = [this, &readout, numChannels = frames.numChannels] (int from, int n, float* const* dest)
    {
        return audioProcessor.readRingStretch (readout, from, n, dest, numChannels);
    };

    return writeWavFile (frames, audioProcessor.getSampleRate(), lastExportFile);
}

bool MirrowellAudioProcessorEditor::writeWavToTemp (const juce::AudioBuffer<float>& buffer)
{
    ExportFrames frames;
    frames.numChannels = buffer.getNumChannels();
    frames.firstLength = buffer.getNumSamples();
    frames.read = [&buffer] (int from, int n, float* const* dest)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::copy (dest[ch], buffer.getReadPointer (ch, from), n);

        return true;
    };

    return writeWavFile (frames, audioProcessor.getSampleRate(), lastExportFile);
}
