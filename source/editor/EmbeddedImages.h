#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>

// The SVG documents the editor draws, compiled in so that the window never reads
// an image file. The data itself is generated at build time from resources/ by
// cmake/EmbedResources.cmake; scripts/make-images.py draws those files.
namespace EmbeddedImages
{
    // Each document's bytes exactly as in its file, followed by a zero byte that
    // the size does not count.
    extern const char* const mirrowelllogo_svg;
    extern const int mirrowelllogo_svgSize;

    extern const char* const refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg;
    extern const int refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svgSize;

    // The logo first, then the refresh icon, in both lists.
    extern const char* const resourceNames[2];
    extern const char* const resourceFileNames[2];

    namespace detail
    {
        // Bytes count as signed whatever the platform's plain char is, so a name
        // outside ASCII hashes the same everywhere.
        constexpr std::uint32_t hashName (const char* name) noexcept
        {
            std::uint32_t hash = 0;

            for (; *name != 0; ++name)
                hash = 31 * hash + (std::uint32_t) (signed char) *name;

            return hash;
        }

        inline constexpr auto logoHash = hashName ("mirrowelllogo_svg");
        inline constexpr auto refreshIconHash = hashName ("refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg");

        static_assert (refreshIconHash == 0x2d90f438);
    }

    // Looks a resource up by its hash alone: a different name with the same hash
    // finds it too. Returns null, with size 0, for a null or unknown name.
    inline const char* findResource (const char* resourceName, int& size) noexcept
    {
        if (resourceName != nullptr)
        {
            const auto hash = detail::hashName (resourceName);

            if (hash == detail::refreshIconHash)
            {
                size = refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svgSize;
                return refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24_svg;
            }

            if (hash == detail::logoHash)
            {
                size = mirrowelllogo_svgSize;
                return mirrowelllogo_svg;
            }
        }

        size = 0;
        return nullptr;
    }

    // The file a resource was made from, for its exact name only; null otherwise.
    // The name must not be null.
    inline const char* findResourceFileName (const char* resourceName) noexcept
    {
        for (std::size_t i = 0; i < std::size (resourceNames); ++i)
            if (std::strcmp (resourceNames[i], resourceName) == 0)
                return resourceFileNames[i];

        return nullptr;
    }
}
