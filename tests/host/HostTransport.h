#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A host's transport, as the hosted plug-in reads it from its play head. */
class HostTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying (playing);
        position.setTimeInSamples (time);
        return position;
    }

    bool playing = false;
    juce::int64 time = 0;
};
