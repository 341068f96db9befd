// The device's drawing shared by threads, as a graphics driver works beside the program. Clears
// and draws are kept as they come, each draw with its vertices and states; when something needs
// the target (a present, a texture lock, a reset, the draw counts) the frame is drawn by the
// program's thread and the workers together, and is done when finish returns. First the draws
// are set up (vertex processing and each polygon's setup), a few draws at a time by whoever is
// free; then the target is drawn in stripes of 16 rows, each thread its own interleaved ones and
// then any left, each stripe taking every queued clear and polygon in the order they came, so
// the pixels are those of one thread whatever the number of threads.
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

// Fills the rows first..last of the rectangle (inside the target) with the colour, the depth or
// both, as the flags say; the target's depth floor is that of those rows.
void clearRows(const RenderTarget& t, const PixelRect& r, DWORD flags, uint32_t color, uint16_t z,
               int first, int last);

class FrameQueue {
  public:
    // The threads a device draws on, the program's own counted: ZT_RENDER_THREADS when it is a
    // whole number from 1 to 64 (otherwise said once on standard error), else the processor's
    // cores, at most 8.
    static int threadCount();
    // The workers of a device drawing on that many threads; null for one thread, or when a
    // worker cannot be started (said once on standard error): the device then draws at once.
    static std::unique_ptr<FrameQueue> start(int threads);
    // Whatever is queued is dropped; the workers end and are joined.
    ~FrameQueue();

    // Frames of fewer primitives are drawn by the program's thread alone: the workers would save
    // little of such a frame's time and cost more processor time than it takes.
    static constexpr size_t kShareFrom = 128;

    bool empty() const { return commands_.empty(); }
    // The depth floors of the stripes (see RenderTarget), for drawing at once in between: the
    // lowest, which holds for the whole target, and one for them all.
    uint16_t lowestFloor() const;
    void setFloors(uint16_t floor);
    void clear(const PixelRect& r, DWORD flags, uint32_t color, uint16_t z);
    // Keeps a copy of the vertices, and of the pipeline when it changed since the last draw.
    void draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
              const VertexSetup& setup, const PixelRect& scissor, const PixelPipeline& pipeline,
              bool pipelineChanged);
    // Draws everything queued into the target.
    void finish(const RenderTarget& target);
    DrawCounts counts() const;

  private:
    struct Command {
        UINT primitives;  // 0 for a clear
        D3DPRIMITIVETYPE type;
        UINT stride;
        size_t data, pipeline;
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
        const QueuedPolygon* polygon;
        const Command* clear;
    };
    struct Part {  // one thread's own
        VertexProcessor vertices;
        std::vector<QueuedPolygon> polygons;
    };

    explicit FrameQueue(int threads);
    void serve(int part);
    void work(int part);
    void listItems();
    void drawStripes(int stripe, int count);
    void drop();

    std::vector<Command> commands_;
    std::vector<uint8_t> data_;
    std::vector<PixelPipeline> pipelines_;
    size_t primitives_ = 0, largestDraw_ = 0;

    std::unique_ptr<Part[]> parts_;
    int partCount_;
    std::vector<Item> items_;
    std::vector<size_t> stripeWork_;  // each stripe's pixels to draw, about
    std::vector<int> order_;          // the stripes, most work first
    RenderTarget target_;
    int stripes_ = 0;
    bool shared_ = false;           // with the workers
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
