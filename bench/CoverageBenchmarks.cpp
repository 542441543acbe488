#include "BenchmarkSupport.h"

#include "editor/CoverageRasteriser.h"
#include "editor/RenderWorkers.h"
#include "editor/StrokeOutline.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

// The coverage of an envelope's shapes, by our sweep and by JUCE's edge table, of
// the same paths into the same mask.
namespace
{
    constexpr int width = 2400, height = 1080;

    /** A 2400-column envelope whose top and bottom jump from column to column, as
        peaks of a few samples a column make it. */
    juce::Path raggedEnvelope()
    {
        juce::Random random (11);
        std::vector<float> top (width - 8), bottom (width - 8);

        for (size_t i = 0; i < top.size(); ++i)
        {
            const auto reach = (float) height * 0.45f * random.nextFloat();
            top[i] = (float) height * 0.5f - reach * random.nextFloat();
            bottom[i] = (float) height * 0.5f + reach * random.nextFloat();
        }

        juce::Path path;
        path.startNewSubPath (4.0f, bottom[0]);

        for (size_t i = 1; i < bottom.size(); ++i)
            path.lineTo (4.0f + (float) i, bottom[i]);

        for (auto i = top.size(); i-- > 0;)
            path.lineTo (4.0f + (float) i, top[i]);

        path.closeSubPath();
        return path;
    }

    juce::Path shape (bool stroked)
    {
        const auto envelope = raggedEnvelope();

        if (! stroked)
            return envelope;

        juce::Path stroke;
        juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, envelope);
        return stroke;
    }

    struct MaskFiller
    {
        juce::Image::BitmapData& mask;
        int rowOffset = 0;
        juce::uint8* line = nullptr;

        void setEdgeTableYPos (int y) { line = mask.getLinePointer (y + rowOffset); }
        void handleEdgeTablePixel (int x, int alpha) { line[x] = (juce::uint8) alpha; }
        void handleEdgeTablePixelFull (int x) { line[x] = 255; }
        void handleEdgeTableLine (int x, int n, int level) { std::memset (line + x, level, (size_t) n); }
        void handleEdgeTableLineFull (int x, int n) { std::memset (line + x, 255, (size_t) n); }
    };

    void coverage (benchmark::State& state, bool stroked, bool ours)
    {
        const auto path = shape (stroked);
        const juce::Rectangle<int> area (0, 0, width, height);
        juce::Image mask (juce::Image::SingleChannel, width, height, true);
        juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
        CoverageRasteriser rasteriser;

        for (auto _ : state)
        {
            if (ours)
            {
                rasteriser.fill (path, area, data);
            }
            else
            {
                // The renderer clears nothing: a fair race writes every row as ours does.
                for (int y = 0; y < height; ++y)
                    std::memset (data.getLinePointer (y), 0, (size_t) width);

                juce::EdgeTable table (area, path, {});
                MaskFiller filler { data };
                table.iterate (filler);
            }

            benchmark::DoNotOptimize (data.getLinePointer (height / 2)[width / 2]);
            benchmark::ClobberMemory();
        }
    }
}

namespace
{
    /** The lines of the widest glow's stroke outline, made here or by JUCE's stroker and
        flattened as its renderer flattens it. */
    void strokeLines (benchmark::State& state, bool ours)
    {
        const auto path = raggedEnvelope();
        StrokeOutline outline;
        ShapeLines lines;

        for (auto _ : state)
        {
            if (ours)
            {
                outline.prepare (path, 5.0f);
                lines.clear (1);
                outline.addLines (0, outline.joints(), lines.piece (0));
            }
            else
            {
                juce::Path stroke;
                juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, path);
                lines.flatten (stroke);
            }

            benchmark::DoNotOptimize (lines.piece (0).data());
        }

        state.counters["lines"] = (double) lines.piece (0).size();
    }

    /** A 900 by 420 window's envelope of a long view of steady noise, as a full ring
        shows it at zoom 1: each column the RMS of thousands of samples, so the edges
        barely move from column to column. */
    juce::Path smoothEnvelope()
    {
        juce::Random random (5);
        constexpr int columns = 892;
        constexpr float envelopeHeight = 330.0f, y0 = 4.0f;
        juce::Path path;
        std::vector<float> top (columns), bottom (columns);

        // Steady noise at -16 dBFS: a column's RMS a few per cent either way, then
        // smoothed over five columns as the envelope is.
        std::vector<float> a (columns);

        for (auto& v : a)
            v = 0.158f * (1.0f + 0.08f * (random.nextFloat() - 0.5f));

        for (int i = 0; i < columns; ++i)
        {
            const auto at = [&] (int k) { return a[(size_t) juce::jlimit (0, columns - 1, k)]; };
            const auto smoothed = at (i - 2) * 0.1f + at (i - 1) * 0.2f + at (i) * 0.4f + at (i + 1) * 0.2f + at (i + 2) * 0.1f;
            top[(size_t) i] = (0.5f - smoothed * 0.5f) * envelopeHeight + y0;
            bottom[(size_t) i] = (0.5f + smoothed * 0.5f) * envelopeHeight + y0;
        }

        path.startNewSubPath (4.0f, bottom[0]);

        for (int i = 1; i < columns; ++i)
            path.lineTo (4.0f + (float) i, bottom[(size_t) i]);

        for (int i = columns; i-- > 0;)
            path.lineTo (4.0f + (float) i, top[(size_t) i]);

        path.closeSubPath();
        return path;
    }

    /** The outline's coverage for a width it has not had: what a frame whose level moved
        makes, here or by JUCE's stroker and edge table. */
    void outlineCoverage (benchmark::State& state, bool ours)
    {
        const auto path = smoothEnvelope();

        // The rows the window covers its shapes in.
        const auto bounds = path.getBounds();
        const auto top = (int) std::floor (bounds.getY() - 4.0f), bottom = (int) std::ceil (bounds.getBottom() + 4.0f);
        const juce::Rectangle<int> area (0, top, 900, bottom - top);
        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        juce::Image::BitmapData data (mask, juce::Image::BitmapData::readWrite);
        StrokeOutline outline;
        ShapeLines lines;
        CoverageRasteriser rasteriser;
        float width = 2.3f;

        for (auto _ : state)
        {
            width = width > 2.4f ? 2.3f : width + 0.003f;

            if (ours)
            {
                outline.prepare (path, width);
                lines.clear (1);
                outline.addLines (0, outline.joints(), lines.piece (0));
                rasteriser.fill (lines, area, data.getLinePointer (0), data.lineStride);
            }
            else
            {
                for (int y = 0; y < area.getHeight(); ++y)
                    std::memset (data.getLinePointer (y), 0, (size_t) area.getWidth());

                juce::Path stroke;
                juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, path);
                juce::EdgeTable table (area, stroke, {});
                MaskFiller filler { data, -top };
                table.iterate (filler);
            }

            benchmark::DoNotOptimize (data.getLinePointer (area.getHeight() / 2)[area.getWidth() / 2]);
            benchmark::ClobberMemory();
        }

        if (ours)
            state.counters["lines"] = (double) lines.piece (0).size();
    }

    /** What handing a frame's tasks to the helpers costs when the tasks do nothing. */
    void helperCall (benchmark::State& state, int tasks)
    {
        const juce::SharedResourcePointer<RenderWorkers> workers;
        std::atomic<int> sum { 0 };

        for (auto _ : state)
            workers->run (tasks, [&sum] (int i) { sum.fetch_add (i, std::memory_order_relaxed); });

        state.counters["helpers"] = workers->helpers();
    }
}

void mirrowell::bench::registerCoverageBenchmarks()
{
    benchmark::RegisterBenchmark ("strokeLines/2400x1080/glowStroke/ours", [] (benchmark::State& s) { strokeLines (s, true); })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("strokeLines/2400x1080/glowStroke/juceStroker", [] (benchmark::State& s) { strokeLines (s, false); })
        ->Unit (benchmark::kMillisecond);
    ratioPairs().emplace_back ("strokeLines/2400x1080/glowStroke/ours", "strokeLines/2400x1080/glowStroke/juceStroker");

    benchmark::RegisterBenchmark ("outlineCoverage/900x420/smooth/ours", [] (benchmark::State& s) { outlineCoverage (s, true); })
        ->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("outlineCoverage/900x420/smooth/juce", [] (benchmark::State& s) { outlineCoverage (s, false); })
        ->Unit (benchmark::kMicrosecond);
    ratioPairs().emplace_back ("outlineCoverage/900x420/smooth/ours", "outlineCoverage/900x420/smooth/juce");

    for (const auto tasks : { 2, 8, 32 })
        benchmark::RegisterBenchmark (("frameHelpers/call/tasks:" + std::to_string (tasks)).c_str(),
                                      [tasks] (benchmark::State& s) { helperCall (s, tasks); })
            ->Unit (benchmark::kMicrosecond)->UseRealTime();

    for (const auto stroked : { false, true })
    {
        const std::string name = std::string ("pathCoverage/2400x1080/") + (stroked ? "glowStroke" : "body");

        benchmark::RegisterBenchmark ((name + "/ours").c_str(), [stroked] (benchmark::State& s) { coverage (s, stroked, true); })
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + "/juceEdgeTable").c_str(), [stroked] (benchmark::State& s) { coverage (s, stroked, false); })
            ->Unit (benchmark::kMillisecond);
        ratioPairs().emplace_back (name + "/ours", name + "/juceEdgeTable");
    }
}
