/*
 * Turns the state after a frame into lines of text and sends them to a stream or into a digest.
 * writeFrame calls reserveLine before every line, so the put functions can append to buffer_
 * without checking for room. drain empties the buffer when less than a line's room is left, and
 * flush, which the destructor also calls, passes on the rest. Both targets get the same bytes, so
 * frameDigest stands for exactly the text a trace would print.
 */
#include "tools/replay/trace.h"

#include <cerrno>
#include <charconv>

namespace zt::replay {

void TraceWriter::fail() {
    failed_ = true;
    // Callers clear errno before the write, so 0 here means the library gave no reason, and EIO is
    // reported.
    writeErrno_ = errno != 0 ? errno : EIO;
}

void TraceWriter::drain() {
    if (digest_ != nullptr) {
        digest_->add(buffer_, used_);
    } else if (used_ > 0 && !failed_) {
        errno = 0;
        if (std::fwrite(buffer_, 1, used_, out_) != used_) fail();
    }
    // Emptied even after a failure, so that later lines still have room.
    used_ = 0;
}

bool TraceWriter::flush() {
    drain();
    if (out_ != nullptr && !failed_) {
        errno = 0;
        if (std::fflush(out_) != 0) fail();
    }
    return !failed_;
}

uint64_t frameDigest(uint64_t frame, const World& world, const Controls& controls) {
    TextDigest digest;
    {
        // The inner scope matters: the destructor flushes the buffer into the digest before
        // value() is read.
        TraceWriter trace(digest);
        trace.writeFrame(frame, world, controls);
    }
    return digest.value();
}

void TraceWriter::putUnsigned(uint64_t value) {
    // The largest 64-bit value has 20 digits.
    char digits[20];
    int count = 0;
    // Runs at least once, so 0 prints as "0". Digits come out last first: 305 is stored as 5, 0, 3
    // and put in reverse.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) put(digits[--count]);
}

void TraceWriter::putSigned(int64_t value) {
    if (value < 0) {
        put('-');
        // Subtracting as unsigned also works for the lowest int64_t, whose negation would
        // overflow.
        putUnsigned(0 - static_cast<uint64_t>(value));
    } else {
        putUnsigned(static_cast<uint64_t>(value));
    }
}

void TraceWriter::putFloat(float value) {
    // Same characters as printf "%.9g" (nine significant digits identify every float32), without
    // printf's per-call cost; the buffer always has room for one. The web build's library has no
    // floating-point to_chars: there printf itself, whose digits are exact too.
#if defined(__EMSCRIPTEN__)
    const int wrote =
        std::snprintf(buffer_ + used_, kLineRoom / 4, "%.9g", static_cast<double>(value));
    used_ += static_cast<size_t>(wrote);
#else
    const std::to_chars_result result =
        std::to_chars(buffer_ + used_, buffer_ + used_ + kLineRoom / 4, static_cast<double>(value),
                      std::chars_format::general, 9);
    // to_chars writes no terminator; ptr is just past the last character.
    used_ = static_cast<size_t>(result.ptr - buffer_);
#endif
}

void TraceWriter::writeFrame(uint64_t frame, const World& world, const Controls& controls) {
    // Any change to the fields or their order changes frameDigest, and recorded checks made with
    // the old text would no longer match.
    reserveLine();
    put('F');
    put(' ');
    putUnsigned(frame);
    // The int64_t braces pick the integer overload of field; a plain int32_t would be ambiguous
    // between it and the float one.
    field(int64_t{world.stageFrame});
    field(int64_t{world.score});
    field(int64_t{world.scriptPos});
    field(int64_t{world.scriptHold});
    field(int64_t{world.loopLevel});
    field(int64_t{world.random.state});
    put('\n');

    reserveLine();
    put('I');
    field(int64_t{controls.inputUp});
    field(int64_t{controls.inputDown});
    field(int64_t{controls.inputLeft});
    field(int64_t{controls.inputRight});
    field(int64_t{controls.inputFire});
    put('\n');

    for (int32_t slot = 0; slot < kActorSlots; ++slot) {
        const Actor& a = world.actors[slot];
        // Free slots are skipped, so the slot number printed tells which actor a line is about.
        if (a.hp <= 0) continue;
        reserveLine();
        put('A');
        field(int64_t{slot});
        field(int64_t{a.type});
        field(int64_t{a.hp});
        field(int64_t{a.team});
        field(int64_t{a.age});
        field(int64_t{a.target});
        field(a.x);
        field(a.y);
        field(a.heading);
        put('\n');
    }
    for (int32_t slot = 0; slot < kBulletSlots; ++slot) {
        const Bullet& b = world.bullets[slot];
        if (b.alive <= 0) continue;
        reserveLine();
        put('B');
        field(int64_t{slot});
        field(int64_t{b.kind});
        field(int64_t{b.team});
        field(int64_t{b.target});
        field(b.x);
        field(b.y);
        field(b.heading);
        put('\n');
    }
    for (int32_t slot = 0; slot < kParticleSlots; ++slot) {
        const Particle& p = world.particles[slot];
        if (p.life <= 0) continue;
        reserveLine();
        put('P');
        field(int64_t{slot});
        field(int64_t{p.cell});
        field(int64_t{p.life});
        field(int64_t{p.alpha});
        field(int64_t{p.alphaStep});
        field(p.x);
        field(p.y);
        field(p.angle);
        field(p.size);
        field(p.vx);
        field(p.vy);
        field(p.spin);
        field(p.sizeStep);
        put('\n');
    }
}

}  // namespace zt::replay
