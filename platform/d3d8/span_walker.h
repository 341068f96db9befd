// Exact coverage of a convex polygon row by row: edge functions over the snapped vertex
// positions with the top-left rule, walked down the rows without divisions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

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
    // It points into itself between corners.
    SpanWalker(const SpanWalker&) = delete;
    SpanWalker& operator=(const SpanWalker&) = delete;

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
        plainUntil_ = rowTop;
        return true;
    }

    // The current row's columns (empty when xl > xr), then on to the next row.
    __attribute__((always_inline)) void next(int& xl, int& xr) {
        int64_t lo, hi;
        if (row_ < plainUntil_) {
            // Between corners: one edge a side.
            lo = std::max(left_, -plainLower_->q);
            hi = std::min(right_, plainUpper_->q);
            plainLower_->step();
            plainUpper_->step();
        } else {
            cornerRow(lo, hi);
        }
        ++row_;
        xl = static_cast<int>(lo);
        xr = static_cast<int>(std::max(hi, lo - 1));
    }

  private:
    struct ChainEdge {
        Edge edge;
        int64_t yMin, yMax;
        int64_t q, r, m, bq, br;
        void step() {
            q += bq;
            r += br;
            if (r >= m) {
                r -= m;
                ++q;
            }
        }
    };
    struct Chain {
        ChainEdge e[kMaxEdges];
        int n = 0, head = 0, tail = 0;

        // By the top of their height range; an insertion sort, for at most four edges.
        void sort() {
            for (int i = 1; i < n; ++i) {
                const ChainEdge moving = e[i];
                int j = i;
                for (; j > 0 && e[j - 1].yMin > moving.yMin; --j) e[j] = e[j - 1];
                e[j] = moving;
            }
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
            for (int i = head; i < tail; ++i) e[i].step();
        }
        // The first row at which another edge comes in.
        int64_t nextEntry() const {
            return tail < n ? -floorDiv(-e[tail].yMin, kSub) : std::numeric_limits<int64_t>::max();
        }
    };

    // A row where edges come or go, or two meet: every edge in reach counts.
    void cornerRow(int64_t& lo, int64_t& hi) {
        const int64_t y = static_cast<int64_t>(row_) * kSub;
        lower_.enter(y, row_);
        upper_.enter(y, row_);
        lo = left_;
        hi = right_;
        for (int i = lower_.head; i < lower_.tail; ++i) lo = std::max(lo, -lower_.e[i].q);
        for (int i = upper_.head; i < upper_.tail; ++i) hi = std::min(hi, upper_.e[i].q);
        lower_.step();
        upper_.step();
        plainUntil_ = row_ + 1;
        if (lower_.tail - lower_.head == 1 && upper_.tail - upper_.head == 1) {
            plainLower_ = &lower_.e[lower_.head];
            plainUpper_ = &upper_.e[upper_.head];
            const int64_t until =
                std::max<int64_t>(row_ + 1, std::min(lower_.nextEntry(), upper_.nextEntry()));
            plainUntil_ =
                static_cast<int>(std::min<int64_t>(until, std::numeric_limits<int>::max()));
        }
    }

    int64_t left_ = 0, right_ = -1;
    int row_ = 0;
    int plainUntil_ = 0;  // rows before it have one edge a side, those two
    ChainEdge* plainLower_ = nullptr;
    ChainEdge* plainUpper_ = nullptr;
    Chain lower_, upper_;
};

}  // namespace d3d8
