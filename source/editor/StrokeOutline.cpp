/*
 * Turns the closed subpaths of a path into the lines of their stroke's outline, joint by joint.
 * prepare must run first and return true: it stores each section with its two offset edges and
 * numbers the joints of all loops in one sequence. addLines then takes a range of those numbers,
 * rebuilds each joint from two neighbouring sections and appends its lines. It only reads the
 * prepared state, so ranges can be made at once if each has its own vector and prepare is not
 * running.
 */
#include "StrokeOutline.h"

#include <cmath>

namespace
{
    // As juce::PathStrokeType finds where the edges of two sections meet, with its
    // arithmetic: the points of the outline depend on every rounding of it.
    bool lineIntersection (const float x1, const float y1, const float x2, const float y2,
                           const float x3, const float y3, const float x4, const float y4,
                           float& intersectionX, float& intersectionY) noexcept
    {
        if (x2 != x3 || y2 != y3)
        {
            auto dx1 = x2 - x1;
            auto dy1 = y2 - y1;
            auto dx2 = x4 - x3;
            auto dy2 = y4 - y3;
            auto divisor = dx1 * dy2 - dx2 * dy1;

            if (divisor == 0.0f)
            {
                // With a zero divisor and neither edge of zero length, the mixed cases below arise
                // only when a product underflows: dy1 = 0 with dy2 not 0 leaves just dx1 * dy2.
                if (! ((dx1 == 0.0f && dy1 == 0.0f) || (dx2 == 0.0f && dy2 == 0.0f)))
                {
                    if (dy1 == 0.0f && dy2 != 0.0f)
                    {
                        auto along = (y1 - y3) / dy2;
                        intersectionX = x3 + along * dx2;
                        intersectionY = y1;
                        return along >= 0 && along <= 1.0f;
                    }

                    if (dy2 == 0.0f && dy1 != 0.0f)
                    {
                        auto along = (y3 - y1) / dy1;
                        intersectionX = x1 + along * dx1;
                        intersectionY = y3;
                        return along >= 0 && along <= 1.0f;
                    }

                    if (dx1 == 0.0f && dx2 != 0.0f)
                    {
                        auto along = (x1 - x3) / dx2;
                        intersectionX = x1;
                        intersectionY = y3 + along * dy2;
                        return along >= 0 && along <= 1.0f;
                    }

                    if (dx2 == 0.0f && dx1 != 0.0f)
                    {
                        auto along = (x3 - x1) / dx1;
                        intersectionX = x3;
                        intersectionY = y1 + along * dy1;
                        return along >= 0 && along <= 1.0f;
                    }
                }

                // Parallel edges get the middle of the gap between them, but the false result
                // makes both callers ignore that point.
                intersectionX = 0.5f * (x2 + x3);
                intersectionY = 0.5f * (y2 + y3);
                return false;
            }

            // Fractions along each edge; both must lie in 0 to 1 for a meeting. For (0,0)-(4,0)
            // and (3,-1)-(3,3) the divisor is 16, along1 is 0.75 and along2 is 0.25, so they meet
            // at (3,0).
            auto along1 = ((y1 - y3) * dx2 - (x1 - x3) * dy2) / divisor;

            intersectionX = x1 + along1 * dx1;
            intersectionY = y1 + along1 * dy1;

            if (along1 >= 0 && along1 <= 1.0f)
            {
                auto along2 = ((y1 - y3) * dx1 - (x1 - x3) * dy1) / divisor;

                if (along2 >= 0 && along2 <= 1.0f)
                    return true;
            }

            return false;
        }

        intersectionX = x2;
        intersectionY = y2;
        return true;
    }

    // The caller moves its current point on even when a line is dropped here, so the next line
    // starts at the dropped one's end.
    void addLine (float x1, float y1, float x2, float y2, std::vector<ShapeLines::Line>& lines)
    {
        // A line within one 256th of a row gives the renderer no edge point.
        const auto subRow1 = juce::roundToInt (y1 * 256.0f), subRow2 = juce::roundToInt (y2 * 256.0f);

        if (subRow1 != subRow2)
            lines.push_back ({ x1, y1, x2, y2, subRow1, subRow2 });
    }
}

bool StrokeOutline::prepare (const juce::Path& source, float thickness)
{
    sections.clear();
    loops.clear();
    totalJoints = 0;

    if (thickness <= 0)
        return true;

    // The sections as juce::PathStrokeType collects them: a line shorter than this is
    // joined to the next, unless it closes or ends its subpath.
    const float minSegmentLength = 0.0001f;
    halfWidth = 0.5f * thickness;

    juce::PathFlatteningIterator it (source, {}, juce::Path::defaultToleranceForMeasurement);
    Section l {};
    size_t subPathStart = 0;

    while (it.next())
    {
        // A new subpath begins. Sections left over from the one before mean that it never closed.
        if (it.subPathIndex == 0)
        {
            if (sections.size() > subPathStart)
                return false;

            l.x1 = it.x1;
            l.y1 = it.y1;
        }

        l.x2 = it.x2;
        l.y2 = it.y2;

        float dx = l.x2 - l.x1;
        float dy = l.y2 - l.y1;

        auto hypotSquared = dx * dx + dy * dy;

        // The limit is compared with the squared length, so it amounts to a length of 0.01. A line
        // that is held back leaves l.x1 and l.y1 alone, and the next section then starts where it
        // did.
        if (it.closesSubPath || hypotSquared > minSegmentLength || it.isLastInSubpath())
        {
            auto len = std::sqrt (hypotSquared);

            // Without a length there is no direction to offset in and the division below would
            // fail, so both edges shrink to the point. The joints test for such edges.
            if (len == 0.0f)
            {
                l.rx1 = l.rx2 = l.lx1 = l.lx2 = l.x1;
                l.ry1 = l.ry2 = l.ly1 = l.ly2 = l.y1;
            }
            else
            {
                // The right edge is stored running backwards. For (0,0)-(10,0) and thickness 4,
                // the left edge goes from (0,-2) to (10,-2) and the right one from (10,2) to
                // (0,2).
                auto offset = halfWidth / len;
                dx *= offset;
                dy *= offset;

                l.rx2 = l.x1 - dy;
                l.ry2 = l.y1 + dx;
                l.lx1 = l.x1 + dy;
                l.ly1 = l.y1 - dx;

                l.lx2 = l.x2 + dy;
                l.ly2 = l.y2 - dx;
                l.rx1 = l.x2 - dy;
                l.ry1 = l.y2 + dx;
            }

            sections.push_back (l);

            if (it.closesSubPath)
            {
                // Both loops share the same sections but have joint numbers of their own: four
                // sections at the start give joints 0 to 3 on the left and 4 to 7 on the right.
                const auto count = (int) (sections.size() - subPathStart);
                loops.push_back ({ (int) subPathStart, count, totalJoints, true });
                loops.push_back ({ (int) subPathStart, count, totalJoints + count, false });
                totalJoints += 2 * count;
                subPathStart = sections.size();
            }
            else
            {
                l.x1 = it.x2;
                l.y1 = it.y2;
            }
        }
    }

    // Catches an open subpath at the very end, which no later subpath start would reveal.
    return sections.size() == subPathStart;
}

// Points 1 and 2 are the edge the loop arrives on, 3 and 4 the edge it leaves on. k must be in 0
// to sections - 1; the last joint wraps round to the loop's first edge.
StrokeOutline::Joint StrokeOutline::jointOf (const Loop& loop, int k) const
{
    const auto n = loop.sections;
    const auto* s = sections.data() + loop.firstSection;

    // Along the left edges the loop runs forwards, each joint centred on the start of
    // the section it leads to; along the right edges backwards, centred on its end.
    if (loop.leftSide)
    {
        const auto& a = s[k];
        const auto& b = s[(k + 1) % n];
        return { a.lx1, a.ly1, a.lx2, a.ly2, b.lx1, b.ly1, b.lx2, b.ly2, b.x1, b.y1 };
    }

    const auto& a = s[n - 1 - k];
    // Adding n keeps the dividend from going negative: for n = 4 and k = 3 it is 3, not -1.
    const auto& b = s[(n - 2 - k + n) % n];
    return { a.rx1, a.ry1, a.rx2, a.ry2, b.rx1, b.ry1, b.rx2, b.ry2, b.x2, b.y2 };
}

StrokeOutline::Point StrokeOutline::startOf (const Loop& loop) const
{
    if (loop.leftSide)
        return { sections[(size_t) loop.firstSection].lx1, sections[(size_t) loop.firstSection].ly1 };

    const auto& last = sections[(size_t) (loop.firstSection + loop.sections - 1)];
    return { last.rx1, last.ry1 };
}

// Must take the same branches as emitJoint and give the last point that one emits, or a run
// starting in mid-loop would not connect to the run before it.
StrokeOutline::Point StrokeOutline::lastPointOf (const Joint& j)
{
    if ((j.x3 == j.x4 && j.y3 == j.y4) || (j.x1 == j.x2 && j.y1 == j.y2))
        return { j.x3, j.y3 };

    float jx, jy;

    if (lineIntersection (j.x1, j.y1, j.x2, j.y2, j.x3, j.y3, j.x4, j.y4, jx, jy))
        return { jx, jy };

    return { j.x3, j.y3 };
}

template <typename Emit>
void StrokeOutline::emitJoint (const Joint& j, Emit&& emit) const
{
    if ((j.x3 == j.x4 && j.y3 == j.y4) || (j.x1 == j.x2 && j.y1 == j.y2))
    {
        emit (j.x2, j.y2);
        emit (j.x3, j.y3);
        return;
    }

    float jx, jy;

    // Where the edges meet, that point; else a curve round the outside, in steps of
    // a tenth of a radian.
    if (lineIntersection (j.x1, j.y1, j.x2, j.y2, j.x3, j.y3, j.x4, j.y4, jx, jy))
    {
        emit (jx, jy);
        return;
    }

    // The angles are atan2 of x over y, which is why the curve's points below use sin for x and
    // cos for y.
    float angle1 = std::atan2 (j.x2 - j.midX, j.y2 - j.midY);
    float angle2 = std::atan2 (j.x3 - j.midX, j.y3 - j.midY);
    const float angleIncrement = 0.1f;
    const auto width = halfWidth;

    emit (j.x2, j.y2);

    if (std::abs (angle1 - angle2) > angleIncrement)
    {
        // Picks the shorter way round, also across the jump at pi. From 3.0 to -3.0 the other
        // branch is taken: angle1 becomes about -3.28 and steps up through -3.18 and -3.08.
        if (angle2 > angle1 + juce::MathConstants<float>::pi
             || (angle2 < angle1 && angle2 >= angle1 - juce::MathConstants<float>::pi))
        {
            if (angle2 > angle1)
                angle2 -= juce::MathConstants<float>::twoPi;

            // The curve starts one step in, as the point at angle1 itself has already been
            // emitted.
            angle1 -= angleIncrement;

            while (angle1 > angle2)
            {
                emit (j.midX + width * std::sin (angle1), j.midY + width * std::cos (angle1));
                angle1 -= angleIncrement;
            }
        }
        else
        {
            if (angle1 > angle2)
                angle1 -= juce::MathConstants<float>::twoPi;

            angle1 += angleIncrement;

            while (angle1 < angle2)
            {
                emit (j.midX + width * std::sin (angle1), j.midY + width * std::cos (angle1));
                angle1 += angleIncrement;
            }
        }
    }

    emit (j.x3, j.y3);
}

void StrokeOutline::addLines (int first, int end, std::vector<ShapeLines::Line>& lines) const
{
    for (const auto& loop : loops)
    {
        // Clips the range to this loop and counts from its first joint. With loops of four joints,
        // 2 to 6 gives joints 2 and 3 of the first loop and 0 and 1 of the second.
        const auto from = juce::jmax (first, loop.firstJoint) - loop.firstJoint;
        const auto to = juce::jmin (end, loop.firstJoint + loop.sections) - loop.firstJoint;

        if (from >= to)
            continue;

        // Each point is joined to the one before it, which for the run's first joint is
        // where the joint before it ended.
        auto current = from == 0 ? startOf (loop) : lastPointOf (jointOf (loop, from - 1));
        const auto emit = [&] (float x, float y)
        {
            addLine (current.x, current.y, x, y, lines);
            current = { x, y };
        };

        for (int k = from; k < to; ++k)
            emitJoint (jointOf (loop, k), emit);

        // Only the run holding the loop's last joint closes it, so the closing line is made once
        // however the joints are split.
        if (to == loop.sections)
        {
            const auto start = startOf (loop);
            addLine (current.x, current.y, start.x, start.y, lines);
        }
    }
}
