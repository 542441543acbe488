#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A path's lines as JUCE's renderer flattens it, with the rows each reaches, kept in
    pieces that can be made side by side; and a split of the rows they cover into
    bands of about equal work, so that the bands can be covered side by side too. */
class ShapeLines
{
public:
    struct Line
    {
        float x1, y1, x2, y2;
        int subRow1, subRow2; // y1 and y2 in 256ths of a row, rounded as JUCE rounds them
    };

    /** Takes the path's lines, as one piece. */
    void flatten (const juce::Path&);

    /** Empties the lines and makes room for them in this many pieces. */
    void clear (int pieces);

    int pieces() const { return usedPieces; }
    std::vector<Line>& piece (int index) { return pieceLines[(size_t) index].lines; }
    const std::vector<Line>& piece (int index) const { return pieceLines[(size_t) index].lines; }

    /** Counts the work a piece's lines give each row of the area: each line gives about
        one point to each row it crosses. Pieces may be counted side by side. */
    void countRows (int piece, juce::Rectangle<int> area);

    /** Splits the area's rows into at most `count` bands with about the same number of
        edge points, from the pieces' counts; into one band if they were not counted. */
    void divide (juce::Rectangle<int> area, int count);

    int bands() const { return (int) areas.size(); }
    juce::Rectangle<int> bandArea (int band) const { return areas[(size_t) band]; }

private:
    struct Piece
    {
        std::vector<Line> lines;
        std::vector<int> rowWork; // differences from one row's work to the next
        long total = 0;
    };

    std::vector<Piece> pieceLines;
    int usedPieces = 0;
    std::vector<juce::Rectangle<int>> areas;
};
