#pragma once

#include "ShapeLines.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The outline juce::PathStrokeType makes of a path's closed subpaths with curved
    joints, made with its arithmetic straight into the lines that the renderer's
    flattening of that outline yields: the same points, without building the outline
    as a path and flattening it again.

    The outline of each closed subpath is two closed loops, one along either side,
    each a chain of joints; a joint's points depend only on the two sections it joins.
    So any run of joints can be made on its own, and the runs of one outline side by
    side. */
class StrokeOutline
{
public:
    /** Takes the sections of the source's lines for a stroke of this thickness.
        False when the source has an open subpath, whose ends JUCE caps with curves:
        that stroke is not made here. */
    bool prepare (const juce::Path& source, float thickness);

    /** The joints of all loops, in the order the outline runs through them. */
    int joints() const { return totalJoints; }

    /** Appends the lines of joints first … end - 1, each line from the point before it,
        a loop's closing line with its last joint. */
    void addLines (int first, int end, std::vector<ShapeLines::Line>&) const;

private:
    struct Section
    {
        float x1, y1, x2, y2;     // the source's line
        float lx1, ly1, lx2, ly2; // the stroke's edge on its left
        float rx1, ry1, rx2, ry2; // and on its right
    };

    /** One closed loop: its joints and where it starts. */
    struct Loop
    {
        int firstSection, sections, firstJoint;
        bool leftSide;
    };

    struct Point
    {
        float x, y;
    };

    struct Joint
    {
        float x1, y1, x2, y2, x3, y3, x4, y4, midX, midY;
    };

    Joint jointOf (const Loop&, int k) const;
    Point startOf (const Loop&) const;

    /** The point a joint's points end with. */
    static Point lastPointOf (const Joint&);

    template <typename Emit>
    void emitJoint (const Joint&, Emit&&) const;

    float halfWidth = 0.0f;
    int totalJoints = 0;
    std::vector<Section> sections;
    std::vector<Loop> loops;
};
