#include "platform/d3d8/frame_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/host/settings.h"

namespace d3d8 {

namespace {

constexpr int kStripeRows = 16;
constexpr size_t kDrawsATake = 8;

}  // namespace

int FrameQueue::threadCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // no threads in this build
#else
    const unsigned cores = std::thread::hardware_concurrency();
    const int fallback = static_cast<int>(std::clamp(cores, 1u, 8u));
    using namespace host::settings;
    const std::string_view named = value(Setting::RenderThreads);
    if (named.empty()) return fallback;
    if (const int n = wholeNumber(named, 1, 64)) return n;
    reportBad(Setting::RenderThreads, std::to_string(fallback) + " threads");
    return fallback;
#endif
}

std::unique_ptr<FrameQueue> FrameQueue::start(int threads) {
    threads = std::max(threads, 1);
    std::unique_ptr<FrameQueue> q(new FrameQueue(threads));
    try {
        for (int i = 1; i < threads; ++i) q->workers_.emplace_back(&FrameQueue::serve, q.get(), i);
    } catch (const std::system_error& e) {
        static std::once_flag said;
        std::call_once(said, [&] {
            std::fprintf(stderr,
                         "the device could not start its drawing threads (%s); it draws on "
                         "the program's thread\n",
                         e.what());
        });
        q.reset();  // the destructor joins those that did start
        return start(1);
    }
    return q;
}

FrameQueue::FrameQueue(int threads) : parts_(new Part[threads]), partCount_(threads) {}

FrameQueue::~FrameQueue() {
    drop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void FrameQueue::drop() {
    commands_.clear();
    data_.clear();
    pipelines_.clear();
    for (int i = 0; i < partCount_; ++i) parts_[i].polygons.clear();
    primitives_ = largestDraw_ = dataBytes_ = 0;
    setUp_ = 0;
    deciding_ = true;
}

void FrameQueue::newTarget(int height, uint16_t floor) {
    drop();
    floors_.assign(static_cast<size_t>((height + kStripeRows - 1) / kStripeRows), floor);
}

void FrameQueue::clear(const PixelRect& r, DWORD flags, uint32_t color, uint16_t z) {
    if (deciding_) {
        setUpAtOnce_ = !lastShared_;
        deciding_ = false;
    }
    if (setUpAtOnce_) ++setUp_;
    Command& c = commands_.emplace_back();
    c.primitives = 0;
    c.rect = r;
    c.flags = flags;
    c.color = color;
    c.z = z;
}

void FrameQueue::draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
                      const VertexSetup& setup, const PixelRect& scissor,
                      const PixelPipeline& pipeline, bool pipelineChanged) {
    if (deciding_) {
        setUpAtOnce_ = !lastShared_;
        deciding_ = false;
    }
    if (pipelineChanged || pipelines_.empty()) pipelines_.push(pipeline);
    const size_t vertices = type == D3DPT_TRIANGLELIST ? primitives * 3u : primitives + 2u;
    Command& c = commands_.emplace_back();
    c.primitives = primitives;
    c.type = type;
    c.stride = stride;
    c.pipeline = &pipelines_.back();
    c.setup = setup;
    c.rect = scissor;
    primitives_ += primitives;
    largestDraw_ = std::max(largestDraw_, vertices);
    dataBytes_ += vertices * stride;
    if (setUpAtOnce_) {
        // Nobody else is drawing: set up from the caller's vertices, which need no copy.
        Part& own = parts_[0];
        c.part = 0;
        c.first = own.polygons.size();
        own.vertices.draw(type, primitives, data, stride, setup, scissor, *c.pipeline,
                          own.polygons);
        c.count = own.polygons.size() - c.first;
        ++setUp_;
        return;
    }
    c.data = data_.size();
    data_.insert(data_.end(), data, data + vertices * stride);
}

void FrameQueue::finish(const RenderTarget& target) {
    if (commands_.empty()) return;
    target_ = target;
    target_.depthFloor = nullptr;
    stripes_ = (target.height + kStripeRows - 1) / kStripeRows;
    // 0 is at most any depth: a stripe new to the queue skips no test until it is cleared.
    floors_.resize(static_cast<size_t>(stripes_), 0);
    nextDraw_ = setUp_;
    drawsSetUp_ = setUp_;
    if (stripeCount_ < stripes_) {
        taken_.reset(new std::atomic<bool>[static_cast<size_t>(stripes_)]);
        stripeCount_ = stripes_;
    }
    for (int i = 0; i < stripes_; ++i) taken_[i].store(false, std::memory_order_relaxed);
    // Every thread's scratch and the copies are made big enough for the frame here, so that
    // however the draws fall to the threads, and whether they are set up as they come or not, a
    // frame like the last allocates nothing.
    data_.reserve(dataBytes_);
    for (int i = 0; i < partCount_; ++i) {
        parts_[i].vertices.reserve(largestDraw_);
        parts_[i].polygons.reserve(primitives_);
    }
    listedItems_ = setUp_ == commands_.size();
    if (listedItems_) listItems();
    shared_ = !workers_.empty() && primitives_ >= kShareFrom;
    lastShared_ = shared_;
    if (shared_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++frame_;
            open_ = true;
        }
        wake_.notify_all();
    }
    work(0);
    if (shared_) {
        // Workers that wake from now on find the frame closed and sleep again.
        std::unique_lock<std::mutex> lock(mutex_);
        open_ = false;
        idle_.wait(lock, [&] { return busy_ == 0; });
    }
    drop();
}

void FrameQueue::serve(int part) {
    // Asleep between frames; a frame closed before this worker woke is not its business.
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || (open_ && frame_ != seen); });
            if (stop_) return;
            seen = frame_;
            ++busy_;
        }
        work(part);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0) idle_.notify_all();
    }
}

void FrameQueue::work(int part) {
    Part& own = parts_[part];
    const size_t n = commands_.size();
    for (;;) {
        const size_t from = nextDraw_.fetch_add(kDrawsATake);
        if (from >= n) break;
        const size_t to = std::min(n, from + kDrawsATake);
        for (size_t i = from; i < to; ++i) {
            Command& c = commands_[i];
            c.part = part;
            c.first = own.polygons.size();
            if (c.primitives > 0)
                own.vertices.draw(c.type, c.primitives, data_.data() + c.data, c.stride, c.setup,
                                  c.rect, *c.pipeline, own.polygons);
            c.count = own.polygons.size() - c.first;
        }
        if (drawsSetUp_.fetch_add(to - from) + (to - from) == n) {
            listItems();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                listedItems_ = true;
            }
            listed_.notify_all();
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        listed_.wait(lock, [&] { return listedItems_; });
    }
    if (!shared_) {
        drawStripes(0, stripes_);
        return;
    }
    // Each thread draws its own stripes first, every partCount_-th, whose rows then stay in its
    // caches from frame to frame; then those not yet taken, the busiest first, so that a thread
    // that comes late or is held up costs only the stripe it is drawing.
    auto take = [&](int s) {
        if (!taken_[s].load(std::memory_order_relaxed) && !taken_[s].exchange(true))
            drawStripes(s, 1);
    };
    for (int s = part; s < stripes_; s += partCount_) take(s);
    for (int k = 0; k < stripes_; ++k) take(order_[k]);
}

void FrameQueue::listItems() {
    items_.clear();
    stripeWork_.assign(static_cast<size_t>(stripes_), 0);
    auto add = [&](int top, int bottom, size_t width, const PolygonList* list, size_t polygon,
                   const Command* c) {
        items_.push_back({top, bottom, list, polygon, c});
        for (int s = std::max(top, 0) / kStripeRows; s <= bottom / kStripeRows && s < stripes_; ++s)
            stripeWork_[s] +=
                width * static_cast<size_t>(std::min(bottom, s * kStripeRows + kStripeRows - 1) -
                                            std::max(top, s * kStripeRows) + 1);
    };
    for (const Command& c : commands_) {
        if (c.primitives == 0) {
            // A clear fills some sixteen pixels in the time a sprite draws one.
            add(c.rect.top, c.rect.bottom - 1, static_cast<size_t>(c.rect.right - c.rect.left) / 16,
                nullptr, 0, &c);
            continue;
        }
        const PolygonList& list = parts_[c.part].polygons;
        for (size_t i = c.first; i < c.first + c.count; ++i) {
            const PolygonBounds& b = list.bounds(i);
            add(b.top, b.bottom, static_cast<size_t>(b.right - b.left + 1), &list, i, nullptr);
        }
    }
    // The stripes with the most to draw first, so that the last ones taken are short.
    order_.resize(static_cast<size_t>(stripes_));
    for (int s = 0; s < stripes_; ++s) order_[s] = s;
    std::sort(order_.begin(), order_.end(), [&](int a, int b) {
        return stripeWork_[a] != stripeWork_[b] ? stripeWork_[a] > stripeWork_[b] : a < b;
    });
}

void FrameQueue::drawStripes(int stripe, int count) {
    const int first = stripe * kStripeRows;
    const int last = std::min((stripe + count) * kStripeRows, target_.height) - 1;
    // The floor in a local while the rows are drawn: the floors of all stripes share a cache
    // line, which every thread writing them in turn would pass around. Stripes drawn together
    // share the lowest floor.
    uint16_t floor = *std::min_element(floors_.begin() + stripe, floors_.begin() + stripe + count);
    RenderTarget band = target_;
    if (band.depth) band.depthFloor = &floor;
    for (const Item& it : items_) {
        if (it.bottom < first || it.top > last) continue;
        if (it.polygons)
            it.polygons->drawRows(band, it.polygon, first, last);
        else
            clearRows(band, it.clear->rect, it.clear->flags, it.clear->color, it.clear->z, first,
                      last);
    }
    std::fill(floors_.begin() + stripe, floors_.begin() + stripe + count, floor);
}

DrawCounts FrameQueue::counts() const {
    DrawCounts sum;
    for (int i = 0; i < partCount_; ++i) {
        sum.listedSquares += parts_[i].vertices.counts().listedSquares;
        sum.triangles += parts_[i].vertices.counts().triangles;
    }
    return sum;
}

}  // namespace d3d8
