/*
 * Opens files that did not exist before and wraps each descriptor in a buffered JUCE stream.
 * Numbered names are tried until one can be created or creation fails for a reason other than the
 * name being taken. Written bytes wait in a 32 KiB buffer until it fills up, or until a flush, a
 * seek or destruction sends them on. The first failed write is remembered, and every later write
 * or seek then returns false.
 */
#include "ExclusiveFileOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirrowell
{
    namespace
    {
        /** A buffered stream over a file descriptor that it owns. */
        class DescriptorOutputStream : public juce::OutputStream
        {
        public:
            // Takes over an open descriptor, which the destructor closes; the caller must not
            // close it too.
            explicit DescriptorOutputStream (int fd) : descriptor (fd) {}

            ~DescriptorOutputStream() override
            {
                flush();
                ::close (descriptor);
            }

            void flush() override
            {
                const auto* data = buffer.getData();
                auto remaining = (size_t) used;

                // The system may accept only part of a request: if 20000 of 32768 bytes are taken,
                // the next pass sends the other 12768.
                while (remaining > 0 && ! failed)
                {
                    const auto written = ::write (descriptor, data, remaining);

                    // Interrupted by a signal before anything was written, so the same bytes are
                    // tried again.
                    if (written < 0 && errno == EINTR)
                        continue;

                    // Zero counts as a failure as well; otherwise the loop could spin without
                    // progress.
                    if (written <= 0)
                    {
                        failed = true;
                        break;
                    }

                    data += written;
                    remaining -= (size_t) written;
                }

                // Emptied after a failure too, dropping the unsent bytes, so that write() always
                // has room and its loop ends.
                used = 0;
            }

            bool setPosition (juce::int64 newPosition) override
            {
                // Buffered bytes belong at the old offset, so they must go out before the seek.
                flush();

                // The WAV writer seeks back to complete the header.
                if (failed || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
                    return false;

                position = newPosition;
                return true;
            }

            // Includes bytes that are still in the buffer, so it can be ahead of the descriptor's
            // own offset.
            juce::int64 getPosition() override { return position; }

            bool write (const void* source, size_t numBytes) override
            {
                if (failed)
                    return false;

                const auto* bytes = static_cast<const char*> (source);

                while (numBytes > 0)
                {
                    // With 32000 bytes waiting, a write of 1000 copies 768, flushes the full
                    // buffer and then stores the remaining 232.
                    const auto room = juce::jmin (numBytes, (size_t) (bufferSize - used));
                    std::memcpy (buffer.getData() + used, bytes, room);
                    used += (int) room;
                    bytes += room;
                    numBytes -= room;
                    position += (juce::int64) room;

                    if (used == bufferSize)
                        flush();
                }

                return ! failed;
            }

        private:
            static constexpr int bufferSize = 32768;
            int descriptor;
            juce::HeapBlock<char> buffer { (size_t) bufferSize };
            int used = 0;
            juce::int64 position = 0;
            bool failed = false;
        };
    }

    std::unique_ptr<juce::OutputStream> createFileExclusively (const juce::File& file, bool& taken)
    {
        taken = false;

        // O_EXCL with O_CREAT fails on any existing name, a link included, so no
        // link placed there is ever followed.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            // errno is read straight after open(), before another call can change it.
            taken = (errno == EEXIST);
            return {};
        }

        return std::make_unique<DescriptorOutputStream> (fd);
    }

    std::unique_ptr<juce::OutputStream> createFirstFreeFile (const juce::File& folder, const juce::String& prefix,
                                                             const juce::String& suffix, juce::File& chosen)
    {
        for (int number = 1; number < 100000; ++number)
        {
            // The first try has no number. Nothing is inserted before the suffix, so it must bring
            // its own dot.
            chosen = folder.getChildFile (prefix + (number == 1 ? juce::String() : juce::String (number)) + suffix);

            bool taken = false;

            if (auto stream = createFileExclusively (chosen, taken))
                return stream;

            // Another number would not help against a cause such as a missing folder, so the
            // search ends here.
            if (! taken)
                return {};
        }

        return {};
    }
}
