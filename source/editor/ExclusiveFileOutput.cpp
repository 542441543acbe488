#include "ExclusiveFileOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

// JUCE writes files only by name, which would follow a link planted under it, so
// the file is created and written through its own descriptor here.

namespace mirrowell
{
    ExclusiveFileOutputStream::ExclusiveFileOutputStream (int fileDescriptor) : descriptor (fileDescriptor) {}

    ExclusiveFileOutputStream::~ExclusiveFileOutputStream()
    {
        close();
    }

    bool ExclusiveFileOutputStream::writeOut (const char* first, size_t firstBytes, const char* second, size_t secondBytes)
    {
        iovec parts[] = { { const_cast<char*> (first), firstBytes }, { const_cast<char*> (second), secondBytes } };

        while (! failed && parts[0].iov_len + parts[1].iov_len > 0)
        {
            const auto skip = parts[0].iov_len == 0 ? 1 : 0;
            const auto written = ::writev (descriptor, parts + skip, 2 - skip);

            if (written < 0 && errno == EINTR)
                continue;

            // A full disk may first take part of a write and refuse only the next.
            if (written <= 0)
            {
                failed = true;
                break;
            }

            for (auto remaining = (size_t) written; auto& part : parts)
            {
                const auto taken = juce::jmin (remaining, part.iov_len);
                part.iov_base = static_cast<char*> (part.iov_base) + taken;
                part.iov_len -= taken;
                remaining -= taken;
            }
        }

        return ! failed;
    }

    void ExclusiveFileOutputStream::flush()
    {
        if (descriptor >= 0)
            writeOut (buffer.getData(), (size_t) used, nullptr, 0);

        used = 0;
    }

    bool ExclusiveFileOutputStream::setPosition (juce::int64 newPosition)
    {
        flush();

        // The WAV writer seeks back to complete the header.
        if (failed || descriptor < 0 || ::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
        {
            failed = true;
            return false;
        }

        position = newPosition;
        return true;
    }

    bool ExclusiveFileOutputStream::write (const void* source, size_t numBytes)
    {
        if (failed || descriptor < 0)
        {
            failed = true;
            return false;
        }

        const auto* bytes = static_cast<const char*> (source);

        // A block larger than the buffer goes out as it is, in one system call with
        // what is buffered: copying it through the buffer would cost a pass over
        // every byte and a call per 32 KiB, and each call costs the file system
        // more than the bytes. Its head tops the buffer up to the file's next
        // page, so that the call ends on a page: behind a 104-byte WAV header every
        // write would otherwise start and end inside a page, and cost a third more.
        if (numBytes >= (size_t) bufferSize)
        {
            const auto head = (size_t) ((filePage - position % filePage) % filePage);

            if ((size_t) used + head > (size_t) bufferSize)
                flush();

            std::memcpy (buffer.getData() + used, bytes, head);
            const auto body = (numBytes - head) / filePage * filePage;

            if (writeOut (buffer.getData(), (size_t) used + head, bytes + head, body))
                position += (juce::int64) (head + body);

            used = 0;
            buffered (bytes + head + body, numBytes - head - body);
            return ! failed;
        }

        buffered (bytes, numBytes);
        return ! failed;
    }

    void ExclusiveFileOutputStream::buffered (const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto room = juce::jmin (numBytes, (size_t) (bufferSize - used));
            std::memcpy (buffer.getData() + used, bytes, room);
            used += (int) room;
            bytes += room;
            numBytes -= room;
            position += (juce::int64) room;

            if (used == bufferSize)
                flush();
        }
    }

    bool ExclusiveFileOutputStream::close()
    {
        if (descriptor < 0)
            return ! failed;

        flush();

        // Some file systems report a failed write only when the file is closed.
        // The descriptor is gone afterwards either way, so close is not retried.
        if (::close (descriptor) != 0)
            failed = true;

        descriptor = -1;
        return ! failed;
    }

    std::unique_ptr<ExclusiveFileOutputStream> createFileExclusively (const juce::File& file, bool& taken)
    {
        taken = false;

        // O_EXCL with O_CREAT fails on any existing name, a link included, so no
        // link placed there is ever followed.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
        {
            taken = (errno == EEXIST);
            return {};
        }

        return std::make_unique<ExclusiveFileOutputStream> (fd);
    }

    std::unique_ptr<ExclusiveFileOutputStream> createFirstFreeFile (const juce::File& folder, const juce::String& prefix,
                                                                    const juce::String& suffix, juce::File& chosen)
    {
        for (int number = 1; number < 100000; ++number)
        {
            chosen = folder.getChildFile (prefix + (number == 1 ? juce::String() : juce::String (number)) + suffix);

            bool taken = false;

            if (auto stream = createFileExclusively (chosen, taken))
                return stream;

            if (! taken)
                return {};
        }

        return {};
    }
}
