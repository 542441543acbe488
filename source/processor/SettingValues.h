#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

/** Reading view settings that other programs wrote or edited: the host's state
    block, the settings file, and the processor's fields as a window finds them.
    Free functions, so that tables of texts and numbers can check them. */
namespace mirrowell::settingValues
{
    /** Reads a decimal int as JUCE's String::getIntValue does (leading blanks, an
        optional minus, digits, wrapping past 32 bits), without its negation of the
        lowest int, which overflows: "-2147483648" is a text that any int setting
        can be saved as. */
    inline int readInt (const juce::String& text) noexcept
    {
        auto s = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *s == '-';

        if (negative)
            ++s;

        juce::uint32 v = 0;

        for (;;)
        {
            const auto c = s.getAndAdvance();

            if (c < '0' || c > '9')
                break;

            v = v * 10 + (juce::uint32) (c - '0');
        }

        return (int) (negative ? 0u - v : v);
    }

    /** A float setting read as a double. One that is not finite, or that a float
        cannot hold, counts as missing: a NaN or an infinity in a field would reach
        every window, and every state saved from it, as it is. */
    inline float floatOr (double value, float fallback) noexcept
    {
        if (! std::isfinite (value) || std::abs (value) > (double) std::numeric_limits<float>::max())
            return fallback;

        return (float) value;
    }

    /** A finite value limited to lo … hi; anything else gives the fallback (jlimit
        alone passes a NaN straight through). */
    template <typename Type>
    Type finiteWithin (Type value, Type fallback, Type lo, Type hi) noexcept
    {
        return std::isfinite (value) ? juce::jlimit (lo, hi, value) : fallback;
    }
}
