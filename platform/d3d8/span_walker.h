// Exact coverage of a convex polygon row by row: edge functions over the snapped vertex
// positions with the top-left rule, walked down the rows without divisions.
#pragma once

#include <algorithm>
#include <cstdint>

namespace d3d8 {

constexpr int kSubBits = 8;  // vertex positions snap to 1/256 pixel
constexpr int64_t kSub = 1 << kSubBits;

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// One edge of a clockwise triangle: E(px, py) = a·px + b·py + c over pixel centres, with the
// top-left rule folded into c so that a pixel is covered where E >= 0.
struct Edge {
    int64_t a, b, c;
};

inline Edge makeEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    Edge e;
    e.a = -dy * kSub;
    e.b = dx * kSub;
    e.c = dy * x0 - dx * y0;
    // Interior lies where E > 0; centres exactly on a top or a left edge belong to the triangle.
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    if (!topLeft) e.c -= 1;
    return e;
}

// Walks a convex polygon down the rows and gives each row's covered columns exactly. An edge
// bounds the row at floor(N / |a|) for N = b·py + c; the quotient and remainder are found once
// when the edge comes into reach and then stepped by b each row, so no row needs a division.
// Only the edges whose height range holds the row's centre are walked: one a side, two at a
// corner's height. Edges along a row narrow the rows instead.
class SpanWalker {
  public:
    static constexpr int kMaxEdges = 4;

    SpanWalker() = default;

    // Sets up for the polygon's edges (clockwise, with their end heights in sub-pixels) over
    // rows rowTop..rowBottom, narrowed to the rows the edges allow; false when no row is left.
    bool start(const Edge* edges, const int64_t* yFrom, const int64_t* yTo, int count, int& rowTop,
               int& rowBottom, int colLeft, int colRight) {
        left_ = colLeft;
        right_ = colRight;
        lower_.n = upper_.n = 0;
        for (int i = 0; i < count; ++i) {
            const Edge& e = edges[i];
            if (e.a == 0) {
                // Covered rows satisfy b·py + c >= 0.
                if (e.b > 0)
                    rowTop = static_cast<int>(std::max<int64_t>(rowTop, -floorDiv(e.c, e.b)));
                else if (e.b < 0)
                    rowBottom = static_cast<int>(std::min<int64_t>(rowBottom, floorDiv(e.c, -e.b)));
                else if (e.c < 0)
                    return false;
                continue;
            }
            Chain& chain = e.a > 0 ? lower_ : upper_;  // lower: covered from -q rightwards
            if (chain.n == kMaxEdges) return false;
            ChainEdge& c = chain.e[chain.n++];
            c.edge = e;
            c.yMin = std::min(yFrom[i], yTo[i]);
            c.yMax = std::max(yFrom[i], yTo[i]);
        }
        if (rowTop > rowBottom || lower_.n == 0 || upper_.n == 0) return false;
        lower_.sort();
        upper_.sort();
        row_ = rowTop;
        return true;
    }

    // The current row's columns (empty when xl > xr), then on to the next row.
    void next(int& xl, int& xr) {
        const int64_t y = static_cast<int64_t>(row_) * kSub;
        lower_.enter(y, row_);
        upper_.enter(y, row_);
        int64_t lo = left_, hi = right_;
        for (int i = lower_.head; i < lower_.tail; ++i) lo = std::max(lo, -lower_.e[i].q);
        for (int i = upper_.head; i < upper_.tail; ++i) hi = std::min(hi, upper_.e[i].q);
        lower_.step();
        upper_.step();
        ++row_;
        xl = static_cast<int>(lo);
        xr = static_cast<int>(std::max(hi, lo - 1));
    }

  private:
    struct ChainEdge {
        Edge edge;
        int64_t yMin, yMax;
        int64_t q, r, m, bq, br;
    };
    struct Chain {
        ChainEdge e[kMaxEdges];
        int n = 0, head = 0, tail = 0;

        void sort() {
            std::sort(e, e + n,
                      [](const ChainEdge& a, const ChainEdge& b) { return a.yMin < b.yMin; });
            head = tail = 0;
        }
        // Brings in the edges reaching down to the row and drops those ending above it.
        void enter(int64_t y, int row) {
            while (tail < n && e[tail].yMin <= y) {
                ChainEdge& c = e[tail++];
                const int64_t nRow = c.edge.b * row + c.edge.c;
                c.m = c.edge.a > 0 ? c.edge.a : -c.edge.a;
                c.q = floorDiv(nRow, c.m);
                c.r = nRow - c.q * c.m;
                c.bq = floorDiv(c.edge.b, c.m);
                c.br = c.edge.b - c.bq * c.m;
            }
            while (head < tail - 1 && e[head].yMax < y) ++head;
        }
        void step() {
            for (int i = head; i < tail; ++i) {
                ChainEdge& c = e[i];
                c.q += c.bq;
                c.r += c.br;
                if (c.r >= c.m) {
                    c.r -= c.m;
                    ++c.q;
                }
            }
        }
    };
    int64_t left_ = 0, right_ = -1;
    int row_ = 0;
    Chain lower_, upper_;
};

}  // namespace d3d8
