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

    /** Reads a double as JUCE's String::getDoubleValue does. JUCE gathers an
        exponent's digits in an int, which overflows past nine of them; any exponent
        that long gives an infinity or a zero, and so does one of eight nines, which
        is what such a run is read as here. */
    inline double readDouble (const juce::String& text)
    {
        constexpr int longestExponent = 8;
        auto t = text.getCharPointer();
        juce::String safe;
        auto copiedUpTo = t;

        while (! t.isEmpty())
        {
            const auto c = t.getAndAdvance();

            if (c != 'e' && c != 'E')
                continue;

            auto digits = t;

            if (*digits == '-' || *digits == '+')
                ++digits;

            while (*digits == '0')
                ++digits;

            auto end = digits;
            int count = 0;

            while (end.isDigit())
            {
                ++end;
                ++count;
            }

            if (count > longestExponent)
            {
                safe += juce::String (copiedUpTo, digits) + juce::String::repeatedString ("9", longestExponent);
                copiedUpTo = end;
            }

            t = end;
        }

        if (copiedUpTo == text.getCharPointer())
            return text.getDoubleValue();

        return (safe + juce::String (copiedUpTo)).getDoubleValue();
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
