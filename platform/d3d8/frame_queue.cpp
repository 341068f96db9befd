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

// Sixteen bytes, which the compiler keeps in one vector register on every processor.
using Block16 = uint32_t __attribute__((vector_size(16)));

// Fills with 16-byte stores: the clear of a whole frame is a good part of a light frame.
void fill128(uint8_t* p, size_t bytes, Block16 pattern) {
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) std::memcpy(p + i, &pattern, 16);
    // Whole pixels are left over: repeat the pattern byte by byte from its start.
    uint8_t bytesOf[16];
    std::memcpy(bytesOf, &pattern, 16);
    for (size_t k = 0; i < bytes; ++i, ++k) p[i] = bytesOf[k];
}

}  // namespace

void clearRows(const RenderTarget& t, const PixelRect& r, DWORD flags, uint32_t color, uint16_t z,
               int first, int last) {
    // The depth floor of the rows first..last: the clear's depth where it covers them all.
    if ((flags & D3DCLEAR_ZBUFFER) && t.depthFloor) {
        const bool all = r.left == 0 && r.right == t.width && r.top <= first && r.bottom > last;
        *t.depthFloor = all ? z : std::min(*t.depthFloor, z);
    }
    first = std::max(first, r.top);
    last = std::min(last, r.bottom - 1);
    if (first > last || r.left >= r.right) return;
    // Whole rows are one run of memory (with the slack between them, which nothing shows).
    const bool wholeRows = r.left == 0 && r.right == t.width;
    const size_t pitch = static_cast<size_t>(t.pitch),
                 width = static_cast<size_t>(r.right - r.left);
    const size_t run = wholeRows ? (last - first) * pitch + width : width;
    const uint32_t z2 = z * 0x10001u;
    for (int y = first; y <= (wholeRows ? first : last); ++y) {
        const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(r.left);
        if (flags & D3DCLEAR_TARGET)
            fill128(reinterpret_cast<uint8_t*>(t.color + at), run * 4,
                    Block16{color, color, color, color});
        if (flags & D3DCLEAR_ZBUFFER)
            fill128(reinterpret_cast<uint8_t*>(t.depth + at), run * 2, Block16{z2, z2, z2, z2});
    }
}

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
    if (threads <= 1) return nullptr;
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
        return nullptr;  // the destructor joins those that did start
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
    primitives_ = largestDraw_ = 0;
}

uint16_t FrameQueue::lowestFloor() const {
    return floors_.empty() ? 0 : *std::min_element(floors_.begin(), floors_.end());
}

void FrameQueue::setFloors(uint16_t floor) {
    std::fill(floors_.begin(), floors_.end(), floor);
}

void FrameQueue::clear(const PixelRect& r, DWORD flags, uint32_t color, uint16_t z) {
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
    if (pipelineChanged || pipelines_.empty()) pipelines_.push_back(pipeline);
    const size_t vertices = type == D3DPT_TRIANGLELIST ? primitives * 3u : primitives + 2u;
    Command& c = commands_.emplace_back();
    c.primitives = primitives;
    c.type = type;
    c.stride = stride;
    c.data = data_.size();
    c.pipeline = pipelines_.size() - 1;
    c.setup = setup;
    c.rect = scissor;
    data_.insert(data_.end(), data, data + vertices * stride);
    primitives_ += primitives;
    largestDraw_ = std::max(largestDraw_, vertices);
}

void FrameQueue::finish(const RenderTarget& target) {
    if (commands_.empty()) return;
    target_ = target;
    stripes_ = (target.height + kStripeRows - 1) / kStripeRows;
    // 0 is at most any depth: a stripe new to the queue skips no test until it is cleared.
    floors_.resize(static_cast<size_t>(stripes_), 0);
    nextDraw_ = 0;
    drawsSetUp_ = 0;
    if (stripeCount_ < stripes_) {
        taken_.reset(new std::atomic<bool>[static_cast<size_t>(stripes_)]);
        stripeCount_ = stripes_;
    }
    for (int i = 0; i < stripes_; ++i) taken_[i].store(false, std::memory_order_relaxed);
    listedItems_ = false;
    // Every thread's scratch is made big enough for the frame here, so that however the draws
    // fall to the threads a frame like the last allocates nothing.
    for (int i = 0; i < partCount_; ++i) {
        parts_[i].vertices.reserve(largestDraw_);
        parts_[i].polygons.clear();
        parts_[i].polygons.reserve(primitives_);
    }
    shared_ = primitives_ >= kShareFrom;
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
    RenderTarget setUp = target_;
    setUp.queue = &own.polygons;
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
                                  setUp, c.rect, pipelines_[c.pipeline]);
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
    auto add = [&](int top, int bottom, size_t width, const QueuedPolygon* p, const Command* c) {
        items_.push_back({top, bottom, p, c});
        for (int s = std::max(top, 0) / kStripeRows; s <= bottom / kStripeRows && s < stripes_; ++s)
            stripeWork_[s] +=
                width * static_cast<size_t>(std::min(bottom, s * kStripeRows + kStripeRows - 1) -
                                            std::max(top, s * kStripeRows) + 1);
    };
    for (const Command& c : commands_) {
        if (c.primitives == 0) {
            // A clear fills some sixteen pixels in the time a sprite draws one.
            add(c.rect.top, c.rect.bottom - 1, static_cast<size_t>(c.rect.right - c.rect.left) / 16,
                nullptr, &c);
            continue;
        }
        const QueuedPolygon* p = parts_[c.part].polygons.data() + c.first;
        for (size_t i = 0; i < c.count; ++i)
            add(p[i].top, p[i].bottom, static_cast<size_t>(p[i].right - p[i].left + 1), &p[i],
                nullptr);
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
    if (band.depthFloor) band.depthFloor = &floor;
    for (const Item& it : items_) {
        if (it.bottom < first || it.top > last) continue;
        if (it.polygon)
            drawQueued(band, *it.polygon, first, last);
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
