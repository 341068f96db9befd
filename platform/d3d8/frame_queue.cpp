#include "platform/d3d8/frame_queue.h"

#include <algorithm>
#include <chrono>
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
constexpr size_t kDrawsATake = 8;  // and published
constexpr size_t kChunkBytes = size_t{1} << 16;
// Long enough to catch what comes a moment later (the next batch of draws, a frame's end),
// short enough that a thread waiting on one held up by the machine soon gives its core away.
constexpr std::chrono::microseconds kSpin{50};

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Asks for the lines of [p, p + bytes) to be this core's before they are written. What a shared
// frame records (its commands, the vertices' copies) was read in the last frames by the threads
// that set it up, and claiming each line from their caches only when it is written stalls the
// program's thread; asked for some draws ahead, the claims overlap its work.
void toBeWritten(const void* p, size_t bytes) {
    const auto first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63};
    const auto end = reinterpret_cast<uintptr_t>(p) + bytes;
    for (uintptr_t line = first; line < end; line += 64) {
        const auto* at = reinterpret_cast<const char*>(line);
#if defined(__x86_64__) || defined(__i386__)
        __asm__ __volatile__("prefetchw %0" ::"m"(*at));
#else
        __builtin_prefetch(at, 1);
#endif
    }
}

// How far ahead of the program's writes the lines are asked for.
constexpr size_t kWriteAhead = 8;

}  // namespace

template <typename Done>
void FrameQueue::Signal::await(Done done) {
    if (done()) return;
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 1;; ++i) {
        relax();
        if (done()) return;
        if (i % 32 == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    // Counted as asleep before done() is read again under the lock: whoever makes it true
    // afterwards sees the sleeper and notifies (both sides in one sequentially consistent order).
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    while (!done()) changed_.wait(lock);
    sleepers_.fetch_sub(1);
}

void FrameQueue::Signal::notify() {
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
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

FrameQueue::FrameQueue(int threads)
    : parts_(new Part[threads]), runs_(new Run[threads]), partCount_(threads) {
    // Kept only in shared frames: the first of them, after frames drawn alone, allocates
    // nothing for its few vertex states.
    vertexStates_.reserve(1);
}

FrameQueue::~FrameQueue() {
    // A frame still open is over: the workers finish what they hold and claim nothing more.
    stop_.store(true);
    current_.store(++tag_);
    frame_.store(tag_);
    work_.notify();
    setUpDone_.notify();
    for (std::thread& t : workers_) t.join();
}

void FrameQueue::newTarget(const RenderTarget& target, uint16_t floor) {
    drop();
    target_ = target;
    target_.depthFloor = nullptr;
    stripes_ = (target.height + kStripeRows - 1) / kStripeRows;
    floors_.assign(static_cast<size_t>(stripes_), floor);
    stripeCost_.assign(static_cast<size_t>(stripes_), 1.0f);
}

FrameQueue::Command& FrameQueue::add() {
    if (commandCount_ == kBlock * kMaxBlocks) finish();  // full: what is in is drawn first
    if (deciding_) {
        deciding_ = false;
        started_ = std::chrono::steady_clock::now();
        if (tryOtherIn_ == 0 && tryLeft_ == 0) tryLeft_ = 2;
        trying_ = tryLeft_ > 0;
        setUpAtOnce_ = !lastLarge_ || workers_.empty() || shareLarge_ == trying_;
        if (!setUpAtOnce_) beginFrame(true);
    }
    const size_t block = commandCount_ / kBlock;
    if (!commands_[block]) {
        commands_[block] = std::make_unique<Command[]>(kBlock);
        setUps_[block] = std::make_unique<SetUp[]>(kBlock);
    }
    if (!setUpAtOnce_) {  // the records are read by other threads only when shared
        const size_t ahead = commandCount_ + kWriteAhead;
        if (ahead < kBlock * kMaxBlocks && commands_[ahead / kBlock])
            toBeWritten(&command(ahead), sizeof(Command));
    }
    return command(commandCount_);
}

void FrameQueue::beginFrame(bool withWorkers) {
    // A new tag: whoever still holds the last one claims nothing of this frame.
    const uint32_t tag = ++tag_;
    const uint64_t tagged = uint64_t{tag} << 32;
    nextDraw_.store(tagged | commandCount_);
    published_.n.store(commandCount_);
    drawsSetUp_.n.store(commandCount_);
    stripesDrawn_.n.store(0);
    closed_.store(kOpen);
    for (int t = 0; t < partCount_; ++t) runs_[t].range.store(tagged);
    current_.store(tag);
    begun_ = true;
    open_ = withWorkers;
    if (!withWorkers) return;
    frame_.store(tag);
    work_.notify();
}

void FrameQueue::publish() {
    published_.n.store(commandCount_);
    work_.notify();
}

const uint8_t* FrameQueue::keep(const uint8_t* data, size_t bytes) {
    if (chunk_ < chunks_.size() && chunkUsed_ + bytes > chunks_[chunk_].size) {
        ++chunk_;
        chunkUsed_ = 0;
    }
    if (chunk_ == chunks_.size() || chunks_[chunk_].size < bytes) {
        // The chunks after this one hold nothing of this frame; the workers read only the copies.
        const size_t size = std::max(kChunkBytes, bytes);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk_),
                       Chunk{std::unique_ptr<uint8_t[]>(new uint8_t[size]), size});
    }
    uint8_t* at = chunks_[chunk_].bytes.get() + chunkUsed_;
    std::memcpy(at, data, bytes);
    chunkUsed_ += bytes;
    // The copies of the draws to come, if they are about this size.
    const size_t ahead = chunkUsed_ + kWriteAhead * bytes;
    if (ahead + bytes <= chunks_[chunk_].size)
        toBeWritten(chunks_[chunk_].bytes.get() + ahead, bytes);
    return at;
}

void FrameQueue::clear(const PixelRect& r, DWORD flags, uint32_t color, uint16_t z) {
    Command& c = add();
    c.primitives = 0;
    c.rect = r;
    c.flags = flags;
    c.color = color;
    c.z = z;
    if (setUpAtOnce_) setUp(commandCount_) = {-1, 0, 0};
    ++commandCount_;
    if (!setUpAtOnce_ && commandCount_ % kDrawsATake == 0) publish();
}

void FrameQueue::draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* data, UINT stride,
                      const VertexSetup& setup, const PixelRect& scissor,
                      const PixelPipeline& pipeline, bool pipelineChanged) {
    Command& c = add();
    if (pipelineChanged || pipelines_.empty()) pipelines_.push(pipeline);
    const size_t vertices = type == D3DPT_TRIANGLELIST ? primitives * 3u : primitives + 2u;
    c.primitives = primitives;
    c.type = type;
    c.stride = stride;
    c.pipeline = &pipelines_.back();
    c.rect = scissor;
    primitives_ += primitives;
    largestDraw_ = std::max(largestDraw_, vertices);
    dataBytes_ += vertices * stride;
    if (setUpAtOnce_) {
        // Nobody else is drawing: set up from the caller's vertices, which need no copy.
        setUp(commandCount_) = setUpDraw(c, data, setup, 0);
        ++commandCount_;
        return;
    }
    if (vertexStates_.empty() || !sameButTransform(vertexStates_.back(), setup))
        vertexStates_.push(setup);
    c.states = &vertexStates_.back();
    c.worldViewProjection = setup.worldViewProjection;
    c.data = keep(data, vertices * stride);
    ++commandCount_;
    if (commandCount_ % kDrawsATake == 0) publish();
}

void FrameQueue::setUpCommand(size_t i, int part) {
    const Command& c = command(i);
    SetUp& s = setUp(i);
    if (c.primitives == 0) {
        s = {-1, 0, 0};
        return;
    }
    VertexSetup setup = *c.states;
    setup.worldViewProjection = c.worldViewProjection;
    s = setUpDraw(c, c.data, setup, part);
}

FrameQueue::SetUp FrameQueue::setUpDraw(const Command& c, const uint8_t* data,
                                        const VertexSetup& setup, int part) {
    Part& own = parts_[part];
    const size_t first = own.polygons.size();
    own.vertices.draw(c.type, c.primitives, data, c.stride, setup, c.rect, *c.pipeline,
                      own.polygons);
    return {part, static_cast<uint32_t>(first), static_cast<uint32_t>(own.polygons.size() - first)};
}

void FrameQueue::finish() {
    if (commandCount_ == 0) return;
    const size_t n = commandCount_;
    const bool large = !workers_.empty() && primitives_ >= kShareFrom;
    const bool shared = large && shareLarge_ != trying_;
    shared_.store(shared);
    // Set up as they came, the frame starts here; the workers, if woken now, only draw.
    if (!begun_) beginFrame(shared);
    planRuns();
    closed_.store(n);
    if (open_) work_.notify();
    work(0, tag_);
    // What others still draw, they hold: the frame ends with their last stripe.
    idle_.await([&] { return stripesDrawn_.n.load() == static_cast<size_t>(stripes_); });
    if (large) judge(shared);
    lastLarge_ = large;
    drop();
}

void FrameQueue::judge(bool shared) {
    if (trying_ && --tryLeft_ > 0) return;
    // The frame's time from its first command, which is what the program waits for either way.
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started_)
            .count() /
        static_cast<double>(primitives_);
    double& cost = cost_[shared];
    cost = cost == 0 ? ns : 0.75 * cost + 0.25 * ns;
    const double other = cost_[!shared];
    if (trying_) {
        if (cost < other) {
            shareLarge_ = shared;
            gap_ = kFirstGap;
        } else {
            gap_ = std::min(gap_ * 2, kLongestGap);
        }
        tryOtherIn_ = gap_;
    } else if (other != 0 && cost > 1.25 * other) {
        // This way has grown clearly dearer than the other was (by more than a frame's noise).
        shareLarge_ = !shared;
        gap_ = kFirstGap;
        tryOtherIn_ = gap_;
    } else if (tryOtherIn_ > 0) {
        --tryOtherIn_;
    }
}

void FrameQueue::planRuns() {
    const uint64_t tagged = uint64_t{tag_} << 32;
    if (!shared_.load()) {
        runs_[0].range.store(tagged | static_cast<uint64_t>(stripes_) << 16);
        return;
    }
    // Equal shares of the last frames' time, each stripe to the run that holds its middle.
    double total = 0;
    for (float c : stripeCost_) total += c;
    double reached = 0;
    int s = 0;
    for (int t = 0; t < partCount_; ++t) {
        const int begin = s;
        const double until = total * (t + 1) / partCount_;
        while (s < stripes_ && (t == partCount_ - 1 || reached + stripeCost_[s] / 2 <= until))
            reached += stripeCost_[s++];
        runs_[t].range.store(tagged | static_cast<uint64_t>(s) << 16 |
                             static_cast<uint64_t>(begin));
    }
}

void FrameQueue::serve(int part) {
    uint32_t seen = 0;
    for (;;) {
        work_.await([&] { return stop_.load() || frame_.load() != seen; });
        if (stop_.load()) return;
        seen = frame_.load();
        work(part, seen);
    }
}

void FrameQueue::work(int part, uint32_t tag) {
    auto over = [&] { return current_.load() != tag; };
    // Draws are set up a few at a time as they are published, by whoever is free.
    for (;;) {
        uint64_t next = nextDraw_.load();
        if (static_cast<uint32_t>(next >> 32) != tag || over()) return;
        const size_t from = static_cast<uint32_t>(next);
        const size_t closed = closed_.load();
        const size_t ready = closed != kOpen ? closed : published_.n.load();
        if (from >= ready) {
            if (closed != kOpen) break;
            work_.await(
                [&] { return published_.n.load() > from || closed_.load() != kOpen || over(); });
            continue;
        }
        const size_t to = std::min(ready, from + kDrawsATake);
        if (!nextDraw_.compare_exchange_weak(next, uint64_t{tag} << 32 | to)) continue;
        for (size_t i = from; i < to; ++i) setUpCommand(i, part);
        if (drawsSetUp_.n.fetch_add(to - from) + (to - from) == closed_.load()) setUpDone_.notify();
    }
    const size_t n = closed_.load();
    setUpDone_.await([&] { return drawsSetUp_.n.load() == n || over(); });
    // The thread's own run from its near end, then the others' from their far ends.
    int first = 0, count = 0;
    auto draw = [&] {
        drawBand(first, count);
        if (stripesDrawn_.n.fetch_add(static_cast<size_t>(count)) + static_cast<size_t>(count) ==
            static_cast<size_t>(stripes_))
            idle_.notify();
    };
    while (claim(part, tag, true, first, count)) draw();
    for (int k = 1; k < partCount_; ++k)
        while (claim((part + k) % partCount_, tag, false, first, count)) draw();
}

bool FrameQueue::claim(int run, uint32_t tag, bool nearEnd, int& first, int& count) {
    std::atomic<uint64_t>& range = runs_[run].range;
    uint64_t now = range.load();
    for (;;) {
        const int front = static_cast<int>(now & 0xFFFF);
        const int back = static_cast<int>(now >> 16 & 0xFFFF);
        if (static_cast<uint32_t>(now >> 32) != tag || front >= back) return false;
        // Half of what is left at a time, so that a thread held up leaves the rest to others;
        // a frame drawn alone is one band.
        const int left = back - front;
        const int take = !nearEnd                                  ? std::max(1, left / 2)
                         : shared_.load(std::memory_order_relaxed) ? (left + 1) / 2
                                                                   : left;
        first = nearEnd ? front : back - take;
        const int newFront = nearEnd ? front + take : front, newBack = nearEnd ? back : first;
        if (range.compare_exchange_weak(now, uint64_t{tag} << 32 |
                                                 static_cast<uint64_t>(newBack) << 16 |
                                                 static_cast<uint64_t>(newFront))) {
            count = take;
            return true;
        }
    }
}

void FrameQueue::drawBand(int first, int count) {
    const auto started = std::chrono::steady_clock::now();
    const int top = first * kStripeRows;
    const int bottom = std::min((first + count) * kStripeRows, target_.height) - 1;
    // The floor in a local while the rows are drawn: the floors of all stripes share a cache
    // line, which every thread writing them in turn would pass around. Stripes drawn together
    // share the lowest floor.
    uint16_t floor = *std::min_element(floors_.begin() + first, floors_.begin() + first + count);
    RenderTarget band = target_;
    if (band.depth) band.depthFloor = &floor;
    const size_t n = closed_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < n; ++i) {
        const SetUp& s = setUp(i);
        if (s.part < 0) {
            const Command& c = command(i);
            clearRows(band, c.rect, c.flags, c.color, c.z, top, bottom);
            continue;
        }
        const PolygonList& list = parts_[s.part].polygons;
        for (size_t k = s.first, end = s.first + s.count; k < end; ++k) {
            const PolygonBounds& b = list.bounds(k);
            if (b.bottom >= top && b.top <= bottom) list.drawRows(band, k, top, bottom);
        }
    }
    std::fill(floors_.begin() + first, floors_.begin() + first + count, floor);
    if (!shared_.load(std::memory_order_relaxed)) return;
    // The next frame's runs follow where the time went, smoothed over frames.
    const float each =
        std::chrono::duration<float, std::nano>(std::chrono::steady_clock::now() - started)
            .count() /
        static_cast<float>(count);
    for (int s = first; s < first + count; ++s) stripeCost_[s] = 0.5f * (stripeCost_[s] + each);
}

void FrameQueue::drop() {
    // Room for a frame like this one, however its draws fall to the threads and whether they
    // are set up as they come or not, so that such a frame allocates nothing.
    for (int i = 0; i < partCount_; ++i) {
        parts_[i].polygons.clear();
        parts_[i].polygons.reserve(primitives_);
        parts_[i].vertices.reserve(largestDraw_);
    }
    if (dataBytes_ > 0 && (chunks_.empty() || chunks_[0].size < dataBytes_)) {
        const size_t size = std::max(kChunkBytes, dataBytes_ * 2);
        chunks_.clear();
        chunks_.push_back(Chunk{std::unique_ptr<uint8_t[]>(new uint8_t[size]), size});
    }
    chunk_ = chunkUsed_ = 0;
    pipelines_.clear();
    vertexStates_.clear();
    commandCount_ = 0;
    primitives_ = largestDraw_ = dataBytes_ = 0;
    deciding_ = true;
    begun_ = open_ = false;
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
