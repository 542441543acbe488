/*
 * Copies what the X server shows in the root window into a JUCE image, over a display connection
 * opened for that one capture. The pixels arrive packed, and the image's own colour masks tell
 * channel where each colour sits. The error handler is shared by the whole process.
 */
#include "XScreen.h"

// After JUCE: Xlib's macros (None, Bool, Status, ...) would break its headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirrowell::host
{
    namespace
    {
        int channel (unsigned long pixel, unsigned long mask)
        {
            if (mask == 0)
                return 0;

            // Brings the field down to bit 0, whatever its width: mask 0xf800 gives shift 11 and
            // maximum 31, so a field of 16 becomes 132 (16 * 255 / 31 = 131.6).
            int shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto maximum = (double) (mask >> shift);
            return juce::roundToInt ((double) ((pixel & mask) >> shift) * 255.0 / maximum);
        }
    }

    juce::Image captureScreen (juce::Rectangle<int> area)
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr || area.isEmpty())
            return {};

        // Everything drawn so far, by any client, is on the server before it is read.
        XSync (display, False);

        juce::Image image;

        // An area reaching past the root window is an X error: once ignoreXErrors has run, this
        // gives null and the image stays invalid.
        if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

            for (int py = 0; py < area.getHeight(); ++py)
                for (int px = 0; px < area.getWidth(); ++px)
                {
                    const auto pixel = XGetPixel (x, px, py);
                    image.setPixelAt (px, py, juce::Colour ((juce::uint8) channel (pixel, x->red_mask),
                                                            (juce::uint8) channel (pixel, x->green_mask),
                                                            (juce::uint8) channel (pixel, x->blue_mask)));
                }

            XDestroyImage (x);
        }

        XCloseDisplay (display);
        return image;
    }

    void ignoreXErrors()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}
