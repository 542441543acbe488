#include "EditorFixture.h"

#include <cmath>

namespace
{
    juce::File snapshotFolder()
    {
        return juce::File (MIRROWELL_SNAPSHOT_DIR);
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        snapshotFolder().createDirectory();
        auto file = snapshotFolder().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

using WindowSnapshot = EditorFixture;

TEST_F (WindowSnapshot, WaitingForAudio)
{
    prepare (48000.0);
    openEditor();
    access->tick();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    save (image, "window-waiting.png");

    EXPECT_TRUE (near (image.getPixelAt (1, 1), juce::Colour (0xff0d141c))) << "the background";
}

TEST_F (WindowSnapshot, Waveform)
{
    prepare (48000.0);
    openEditor();

    for (int block = 0; block < 200; ++block)
    {
        feed (512, [block] (int ch, int i)
        {
            const auto t = (double) (block * 512 + i) / 48000.0;
            return (float) ((ch == 0 ? 0.6 : 0.3) * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t)
                            * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
        });
        access->tick();
    }

    for (int i = 0; i < 60; ++i)
        access->tick();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    save (image, "window-waveform.png");

    EXPECT_TRUE (near (image.getPixelAt (1, 1), juce::Colour (0xff0d141c)));
}
