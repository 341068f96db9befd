// The device's one way of drawing, as a graphics driver works beside the program: clears and
// draws are kept as they come, and finish draws them all when something needs the target (a
// present, a texture lock, a reset, the draw counts).
//
// After a frame drawn alone (fewer than kShareFrom primitives, or a device of one thread) the
// draws are set up (vertex processing and each polygon's setup) as they come, on the caller's
// thread, and finish draws them there in one band of the whole target, unless the frame grew
// large. After a shared frame the workers are woken by the first clear or draw; each draw is kept
// with its vertices and states and published a few at a time, and whoever is free sets published
// draws up while the program records the rest. Then each thread draws a contiguous run of
// 16-row stripes, the runs balanced by the time each stripe took in the last shared frame, and a
// thread done with its own run takes stripes from the far end of the others'. Every band of rows
// takes every queued clear and polygon in the order they came, so the pixels are those of one
// thread whatever the number of threads and whoever draws which stripe.
//
// A thread that waits spins for some tens of microseconds, then sleeps: on a machine busier than
// its cores, threads never spin on each other for long.
#pragma once

#include <d3d8.h>

#include <atomic>
#include <chrono>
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
    // Room for that many records without allocating.
    void reserve(size_t n) {
        while (blocks_.size() * kBlock < n) blocks_.push_back(std::make_unique<T[]>(kBlock));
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

    bool empty() const { return commandCount_ == 0; }
    // The target drawn from now on, whose depths are all at least floor (see RenderTarget); what
    // is queued is dropped.
    void newTarget(const RenderTarget& target, uint16_t floor);
    void clear(const PixelRect& r, DWORD flags, uint32_t color, uint16_t z);
    // Sets the draw up or keeps a copy of its vertices, and a copy of the pipeline when it
    // changed since the last draw; the vertex setup names the target's size.
    void draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
              const VertexSetup& setup, const PixelRect& scissor, const PixelPipeline& pipeline,
              bool pipelineChanged);
    // Draws everything queued into the target (whose depth floor it keeps itself).
    void finish();
    DrawCounts counts() const;

  private:
    struct Command {  // a clear (no primitives) or a draw, as it came
        UINT primitives;
        D3DPRIMITIVETYPE type;
        UINT stride;
        const uint8_t* data;  // the vertices' copy, where not set up as they came
        const PixelPipeline* pipeline;
        // The vertex states but the transform, kept once while they stay the same: a record
        // small enough that writing it costs the program's thread little.
        const VertexSetup* states;
        D3DMATRIX worldViewProjection;
        PixelRect rect;  // the scissor of a draw, the rectangle of a clear
        DWORD flags;
        uint32_t color;
        uint16_t z;
    };
    struct SetUp {  // what a command became: polygons of one thread's list, or a clear (part -1)
        int part;
        uint32_t first, count;
    };
    struct alignas(64) Part {  // one thread's own
        VertexProcessor vertices;
        PolygonList polygons;
    };
    struct alignas(64) Counter {
        std::atomic<size_t> n{0};
    };
    // A thread's stripes still to draw: the frame's tag, the end and the first, 32, 16 and 16
    // bits; a claim made with another frame's tag fails.
    struct alignas(64) Run {
        std::atomic<uint64_t> range{0};
    };
    // Where a thread waits: a bounded spin, then a sleep until notified.
    class alignas(64) Signal {
      public:
        template <typename Done>
        void await(Done done);
        void notify();

      private:
        std::mutex mutex_;
        std::condition_variable changed_;
        std::atomic<int> sleepers_{0};
    };

    static constexpr size_t kBlock = 256, kMaxBlocks = 64;
    static constexpr size_t kOpen = ~size_t{0};              // closed_ while more may be published
    static constexpr int kFirstGap = 4, kLongestGap = 1024;  // large frames

    explicit FrameQueue(int threads);
    Command& command(size_t i) { return commands_[i / kBlock][i % kBlock]; }
    SetUp& setUp(size_t i) { return setUps_[i / kBlock][i % kBlock]; }
    Command& add();
    const uint8_t* keep(const uint8_t* data, size_t bytes);
    void beginFrame(bool withWorkers);
    void publish();
    void planRuns();
    void serve(int part);
    void work(int part, uint32_t tag);
    void setUpCommand(size_t i, int part);
    SetUp setUpDraw(const Command& c, const uint8_t* data, const VertexSetup& setup, int part);
    // Stripes of the run from its near end (its own thread) or its far end (the others).
    bool claim(int run, uint32_t tag, bool nearEnd, int& first, int& count);
    void drawBand(int first, int count);
    void judge(bool shared);
    void drop();

    // The caller's: what is queued since the last finish.
    std::unique_ptr<Command[]> commands_[kMaxBlocks];
    std::unique_ptr<SetUp[]> setUps_[kMaxBlocks];
    size_t commandCount_ = 0;
    struct Chunk {
        std::unique_ptr<uint8_t[]> bytes;
        size_t size;
    };
    std::vector<Chunk> chunks_;  // the vertices' copies
    size_t chunk_ = 0, chunkUsed_ = 0;
    StableList<PixelPipeline> pipelines_;
    StableList<VertexSetup> vertexStates_;
    size_t primitives_ = 0, largestDraw_ = 0, dataBytes_ = 0;
    bool deciding_ = true;               // no command yet since the last finish
    bool setUpAtOnce_ = true;            // the last frame was drawn alone
    bool lastLarge_ = false;             // the last frame had kShareFrom primitives or more
    bool begun_ = false, open_ = false;  // this frame's counters are set; the workers are in it
    uint32_t tag_ = 0;                   // of this frame
    // Large frames are drawn shared or alone, whichever took less time a primitive of late (on
    // a machine busier than its cores, waiting for workers that the system has put aside can
    // cost more than drawing alone); the other way is tried again now and then, less often
    // each time it loses.
    bool shareLarge_ = true;
    double cost_[2] = {0, 0};  // ns a primitive, drawn alone [0] and shared [1]; 0: not yet known
    int tryOtherIn_ = kFirstGap, gap_ = kFirstGap;  // large frames
    // A try is two frames the other way, of which the first warms the caches and the workers
    // and only the second is judged.
    int tryLeft_ = 0;
    bool trying_ = false;  // this frame goes the other way
    std::chrono::steady_clock::time_point started_;

    RenderTarget target_;
    int stripes_ = 0;
    std::vector<uint16_t> floors_;   // each stripe's depth floor (see RenderTarget)
    std::vector<float> stripeCost_;  // each stripe's time in the last shared frames, about
    std::unique_ptr<Part[]> parts_;
    std::unique_ptr<Run[]> runs_;  // one a thread
    int partCount_;

    // Shared with the workers, each on a line of its own. A worker takes part in a frame by its
    // tag: the claims of setups and stripes carry it, so that a worker held up past the frame's
    // end claims nothing of the next, and nobody waits for a worker that holds no work.
    Counter published_;                              // commands that may be set up
    Counter drawsSetUp_;                             // commands set up
    Counter stripesDrawn_;                           // stripes drawn
    alignas(64) std::atomic<uint64_t> nextDraw_{0};  // the tag, and the first command not taken
    alignas(64) std::atomic<size_t> closed_{kOpen};  // the frame's commands, once all are in
    alignas(64) std::atomic<uint32_t> frame_{0};     // the last frame the workers were woken for
    std::atomic<uint32_t> current_{0};               // the tag of the frame being drawn
    std::atomic<bool> shared_{false};                // this frame, as finish found it
    std::atomic<bool> stop_{false};
    Signal work_, setUpDone_, idle_;
    std::vector<std::thread> workers_;
};

}  // namespace d3d8
