#pragma once
// The replay trace: after each frame an F line (counters and generator state), an I line (the five
// controls) and one A, B or P line per live actor, bullet and particle, in ascending slot order.
// Floats are the stored float32 values printed with "%.9g".

#include <cstdint>
#include <cstdio>

#include "game/input.h"
#include "game/world.h"

namespace zt::replay {

// FNV-1a, 64 bits: a digest of text that every platform computes alike.
class TextDigest {
  public:
    void add(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            value_ ^= static_cast<unsigned char>(bytes[i]);
            value_ *= 0x100000001B3u;
        }
    }
    uint64_t value() const { return value_; }

  private:
    uint64_t value_ = 0xCBF29CE484222325u;
};

class TraceWriter {
  public:
    // Writes to out through one buffer of its own; out stays open.
    explicit TraceWriter(std::FILE* out) : out_(out) {}
    // Feeds the text to a digest instead of a stream.
    explicit TraceWriter(TextDigest& digest) : out_(nullptr), digest_(&digest) {}
    ~TraceWriter() { flush(); }
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    void writeFrame(uint64_t frame, const World& world, const Controls& controls);

    // Hands the buffer to the stream and flushes it; false once any write has failed.
    bool flush();
    // Why the first failed write failed (an errno value), which later calls cannot overwrite.
    int writeErrno() const { return writeErrno_; }

  private:
    // Room for the longest line (a particle line is under 200 characters).
    static constexpr size_t kLineRoom = 512;

    void reserveLine() {
        if (used_ + kLineRoom > sizeof(buffer_)) drain();
    }
    void drain();
    void fail();
    void put(char c) { buffer_[used_++] = c; }
    void putUnsigned(uint64_t value);
    void putSigned(int64_t value);
    void putFloat(float value);
    void field(int64_t value) {
        put(' ');
        putSigned(value);
    }
    void field(float value) {
        put(' ');
        putFloat(value);
    }

    std::FILE* out_;
    TextDigest* digest_ = nullptr;
    bool failed_ = false;
    int writeErrno_ = 0;
    size_t used_ = 0;
    char buffer_[1 << 16];
};

// The digest of the trace lines of one frame: the check value of a recorded run, so a replay
// that traces the same text has reached the same world.
uint64_t frameDigest(uint64_t frame, const World& world, const Controls& controls);

}  // namespace zt::replay
