#pragma once

#include <juce_core/juce_core.h>

namespace mirrowell
{
    /** A buffered stream writing to a file that it created itself and owns.

        Every failure is kept: once a write, a flush or a seek has failed, the
        stream writes nothing more and close() says so. Without close() the
        destructor still writes out the buffer and closes the file, but a failure
        there goes unseen, so a file that matters is finished with close().
    */
    class ExclusiveFileOutputStream : public juce::OutputStream
    {
    public:
        explicit ExclusiveFileOutputStream (int fileDescriptor);
        ~ExclusiveFileOutputStream() override;

        void flush() override;
        bool setPosition (juce::int64 newPosition) override;
        juce::int64 getPosition() override { return position; }
        bool write (const void* source, size_t numBytes) override;

        /** Writes out what is buffered and closes the file. True only when every
            write, flush and seek since the file was created succeeded, and the
            close did too. Later writes fail. */
        bool close();

        bool hasFailed() const noexcept { return failed; }

    private:
        bool writeOut (const char* first, size_t firstBytes, const char* second, size_t secondBytes);
        void buffered (const char* bytes, size_t numBytes);

        static constexpr int bufferSize = 32768;
        static constexpr juce::int64 filePage = 4096;
        int descriptor;
        juce::HeapBlock<char> buffer { (size_t) bufferSize };
        int used = 0;
        juce::int64 position = 0;
        bool failed = false;

        JUCE_DECLARE_NON_COPYABLE (ExclusiveFileOutputStream)
    };

    /** Creates a file that must not exist yet, not even as a link, and gives a stream
        writing to it. The temporary folder is shared with other users: a name
        that someone else has taken (or planted a link under) between choosing it
        and opening it is never written through.

        Gives null with `taken` set when the name exists, null with `taken` clear
        when the file could not be created for another reason. */
    std::unique_ptr<ExclusiveFileOutputStream> createFileExclusively (const juce::File& file, bool& taken);

    /** The first name "prefix.suffix", "prefix2.suffix", "prefix3.suffix" … in the
        folder that can be created exclusively. `chosen` names the last file tried. */
    std::unique_ptr<ExclusiveFileOutputStream> createFirstFreeFile (const juce::File& folder, const juce::String& prefix,
                                                                    const juce::String& suffix, juce::File& chosen);
}
