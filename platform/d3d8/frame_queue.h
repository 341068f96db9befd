// The device's one way of drawing, as a graphics driver works beside the program: clears and
// draws are kept as they come, and when something needs the target (a present, a texture lock, a
// reset, the draw counts) finish draws them all, on the caller's thread alone for a small frame
// (or a device of one thread), else with the workers. A draw is set up (vertex processing and
// each polygon's setup) when it comes where the last frame was drawn alone; after one that was
// shared, it is kept with its vertices and states, and the threads set the draws up together,
// a few at a time by whoever is free. Then the target is drawn in stripes of 16 rows, each
// thread its own interleaved ones and then any left, each stripe taking every queued clear and
// polygon in the order they came, so the pixels are those of one thread whatever the number of
// threads.
#pragma once

#include <d3d8.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/d3d8/rasterizer.h"
#include "platform/d3d8/vertex_processing.h"

namespace d3d8 {

// Records that stay where they are as more are added (set-up polygons point at them), in blocks
// kept from frame to frame.
template <typename T, size_t kBlock = 64>
class StableList {
  public:
    T& push(const T& value) {
        if (size_ == blocks_.size() * kBlock) blocks_.push_back(std::make_unique<T[]>(kBlock));
        T& t = blocks_[size_ / kBlock][size_ % kBlock];
        t = value;
        ++size_;
        return t;
    }
    bool empty() const { return size_ == 0; }
    const T& back() const { return blocks_[(size_ - 1) / kBlock][(size_ - 1) % kBlock]; }
    void clear() { size_ = 0; }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

class FrameQueue {
  public:
    // The threads a device draws on, the program's own counted: ZT_RENDER_THREADS when it is a
    // whole number from 1 to 64 (otherwise said once on standard error), else the processor's
    // cores, at most 8.
    static int threadCount();
    // The queue of a device drawing on that many threads, with a worker for each thread but the
    // caller's; none for one thread, or when a worker cannot be started (said once on standard
    // error), and then the caller's thread draws alone.
    static std::unique_ptr<FrameQueue> start(int threads);
    // Whatever is queued is dropped; the workers end and are joined.
    ~FrameQueue();

    // Frames of fewer primitives are drawn by the caller's thread alone: the workers would save
    // little of such a frame's time and cost more processor time than it takes.
    static constexpr size_t kShareFrom = 128;

    bool empty() const { return commands_.empty(); }
    // For a new target of that height, whose depths are all at least floor (see RenderTarget).
    void newTarget(int height, uint16_t floor);
    void clear(const PixelRect& r, DWORD flags, uint32_t color, uint16_t z);
    // Sets the draw up or keeps a copy of its vertices, and a copy of the pipeline when it
    // changed since the last draw; the vertex setup names the target's size.
    void draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
              const VertexSetup& setup, const PixelRect& scissor, const PixelPipeline& pipeline,
              bool pipelineChanged);
    // Draws everything queued into the target (whose depth floor it keeps itself).
    void finish(const RenderTarget& target);
    DrawCounts counts() const;

  private:
    struct Command {
        UINT primitives;  // 0 for a clear
        D3DPRIMITIVETYPE type;
        UINT stride;
        size_t data;
        const PixelPipeline* pipeline;
        VertexSetup setup;
        PixelRect rect;  // the scissor of a draw, the rectangle of a clear
        DWORD flags;
        uint32_t color;
        uint16_t z;
        int part;  // which thread set it up, into which polygons
        size_t first, count;
    };
    struct Item {  // a clear or a polygon, in the order they came
        int top, bottom;
        const PolygonList* polygons;  // and the polygon's place in it
        size_t polygon;
        const Command* clear;
    };
    struct Part {  // one thread's own
        VertexProcessor vertices;
        PolygonList polygons;
    };

    explicit FrameQueue(int threads);
    void serve(int part);
    void work(int part);
    void listItems();
    void drawStripes(int stripe, int count);
    void drop();

    std::vector<Command> commands_;
    std::vector<uint8_t> data_;
    StableList<PixelPipeline> pipelines_;
    size_t primitives_ = 0, largestDraw_ = 0, dataBytes_ = 0;
    // Draws are set up as they come (this frame's first draw found the last one drawn alone).
    bool setUpAtOnce_ = true, deciding_ = true;
    size_t setUp_ = 0;  // commands set up when they came

    std::unique_ptr<Part[]> parts_;
    int partCount_;
    std::vector<Item> items_;
    std::vector<size_t> stripeWork_;  // each stripe's pixels to draw, about
    std::vector<int> order_;          // the stripes, most work first
    RenderTarget target_;
    int stripes_ = 0;
    bool shared_ = false;           // with the workers
    bool lastShared_ = false;       // the last frame was
    std::vector<uint16_t> floors_;  // each stripe's depth floor (see RenderTarget)
    std::atomic<size_t> nextDraw_{0}, drawsSetUp_{0};
    std::unique_ptr<std::atomic<bool>[]> taken_;  // a thread draws the stripe
    int stripeCount_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_, listed_, idle_;
    uint64_t frame_ = 0;
    bool open_ = false, listedItems_ = false, stop_ = false;
    int busy_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace d3d8
