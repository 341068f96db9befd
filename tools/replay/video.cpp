#include "tools/replay/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/replay/temporary_file.h"
#include "tools/replay/user_text.h"

namespace zt::replay {

namespace {

struct Kind {
    const char* ending;
    const char* encoder;
    const char* muxer;
    // About the memory the encoder maps per pixel of a large frame, its threads' included, as
    // measured (FFV1 sets aside a packet's worst case, up to 2 GiB; libvpx a token buffer).
    int workingBytesPerPixel;
};
constexpr Kind kKinds[] = {
    {".mp4", "libx264", "mp4", 56},
    {".webm", "libvpx-vp9", "webm", 96},
    {".mkv", "ffv1", "matroska", 120},
    {".gif", "gif", "gif", 6},
};

const Kind* kindOf(const std::string& path) {
    for (const Kind& kind : kKinds) {
        const size_t n = std::strlen(kind.ending);
        if (path.size() > n && path.compare(path.size() - n, n, kind.ending) == 0) return &kind;
    }
    return nullptr;
}

// The game's 33 1/3 frames a second: 3/100 s a frame.
constexpr AVRational kFrameTime = {3, 100};
constexpr AVRational kFrameRate = {100, 3};
// Frames in flight between the program's thread and the encoder's.
constexpr size_t kQueueFrames = 4;
// Frames of more pixels than this are encoded lean (1920 x 1080: from --video-scale 3 on).
constexpr int64_t kLargeFrame = 1920 * 1080;

// The machine's processors, up to 8 (libvpx takes no count as one thread).
int encoderThreads() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// Whether memory of this size can be had now: asked for and given back before the run, so running
// short is said in one line of the tool's before anything is encoded, not in the encoder's own
// words halfway through.
bool roomFor(uint64_t bytes) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    ::munmap(block, bytes);
    return true;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool offers(const AVCodec* codec, AVPixelFormat format) {
    for (const AVPixelFormat* f = codec->pix_fmts; f != nullptr && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

// The frames' own X8R8G8B8 words, as FFmpeg names them in memory.
constexpr AVPixelFormat kSourceFormat = AV_PIX_FMT_0RGB32;

// GIF: each frame gets a palette of its 256 most frequent colours (at 5 bits a channel); any other
// colour takes the nearest of them.
class FramePalette {
  public:
    void build(const uint32_t* pixels, size_t count, uint32_t* palette, int& used) {
        counts_.fill(0);
        for (size_t i = 0; i < count; ++i) ++counts_[key(pixels[i])];
        present_.clear();
        for (uint32_t k = 0; k < counts_.size(); ++k)
            if (counts_[k] != 0) present_.push_back(k);
        const size_t kept = std::min<size_t>(256, present_.size());
        std::partial_sort(present_.begin(), present_.begin() + static_cast<long>(kept),
                          present_.end(),
                          [&](uint32_t a, uint32_t b) { return counts_[a] > counts_[b]; });
        used = static_cast<int>(kept);
        for (size_t i = 0; i < 256; ++i) palette[i] = i < kept ? colour(present_[i]) : 0xFF000000u;
        for (size_t i = 0; i < kept; ++i) index_[present_[i]] = static_cast<uint8_t>(i);
        for (size_t i = kept; i < present_.size(); ++i) {
            const uint32_t k = present_[i];
            int best = 0;
            int bestDistance = 1 << 30;
            for (size_t p = 0; p < kept; ++p) {
                const int d = distance(k, present_[p]);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = static_cast<int>(p);
                }
            }
            index_[k] = static_cast<uint8_t>(best);
        }
    }
    uint8_t indexOf(uint32_t pixel) const { return index_[key(pixel)]; }

  private:
    static uint32_t key(uint32_t p) {
        return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F);
    }
    static uint32_t colour(uint32_t k) {
        const uint32_t r = (k >> 10) & 31, g = (k >> 5) & 31, b = k & 31;
        return 0xFF000000u | ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) |
               (b << 3 | b >> 2);
    }
    static int distance(uint32_t a, uint32_t b) {
        const int dr = static_cast<int>((a >> 10) & 31) - static_cast<int>((b >> 10) & 31);
        const int dg = static_cast<int>((a >> 5) & 31) - static_cast<int>((b >> 5) & 31);
        const int db = static_cast<int>(a & 31) - static_cast<int>(b & 31);
        return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    }
    std::array<uint32_t, 32768> counts_{};
    std::array<uint8_t, 32768> index_{};
    std::vector<uint32_t> present_;
};

class FfmpegWriter final : public VideoWriter {
  public:
    ~FfmpegWriter() override {
        stopThread();
        release();
        if (!finished_ && !temp_.empty()) {
            forgetOnSignals();
            ::unlink(temp_.c_str());
        }
    }

    bool start(const VideoRequest& request, int width, int height, std::string& error) {
        const Kind* kind = kindOf(request.path);
        const AVCodec* codec = kind ? avcodec_find_encoder_by_name(kind->encoder) : nullptr;
        if (codec == nullptr) {
            error = "no encoder for " + quote(request.path);
            return false;
        }
        target_ = request.path;
        width_ = width;
        height_ = height;
        scale_ = request.scale;
        total_ = request.frames;
        progress_ = request.progress;
        gif_ = std::strcmp(kind->encoder, "gif") == 0;

        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                                static_cast<uint64_t>(scale_) * static_cast<uint64_t>(scale_);
        const uint64_t working = pixels * static_cast<uint64_t>(kind->workingBytesPerPixel);
        if (!roomFor(working)) {
            error = "not enough memory for a video of " + std::to_string(width * scale_) + " x " +
                    std::to_string(height * scale_) + " pixels (" + kind->ending + " takes about " +
                    std::to_string(working >> 20) + " MiB)";
            return false;
        }

        // Written beside the target and renamed over it once whole, so a failed run leaves no
        // part of a video and an older file stays as it was.
        const int fd = openTemporaryBeside(target_, temp_);
        if (fd < 0) {
            const int cause = errno;
            temp_.clear();
            error = "cannot write the video " + quote(target_) + ": " + std::strerror(cause);
            return false;
        }
        ::close(fd);
        removeOnSignals(temp_);

        int result = avformat_alloc_output_context2(&format_, nullptr, kind->muxer, nullptr);
        if (result < 0 || format_ == nullptr)
            return fail(error, "cannot make the container", result);
        encoder_ = avcodec_alloc_context3(codec);
        if (encoder_ == nullptr) return fail(error, "cannot make the encoder", AVERROR(ENOMEM));
        encoder_->width = width * scale_;
        encoder_->height = height * scale_;
        encoder_->time_base = kFrameTime;
        encoder_->framerate = kFrameRate;
        // Each of an encoder's threads may hold a frame of its own: as many as the machine has,
        // up to a bound, so a large frame does not take memory by the processor count.
        encoder_->thread_count = encoderThreads();
        const bool large = static_cast<int64_t>(encoder_->width) * encoder_->height > kLargeFrame;
        if (gif_) {
            encoder_->pix_fmt = AV_PIX_FMT_PAL8;
        } else if (std::strcmp(kind->encoder, "ffv1") == 0) {
            // Lossless in the frames' own format, so a decoded frame is the frame drawn.
            encoder_->pix_fmt = offers(codec, kSourceFormat) ? kSourceFormat : AV_PIX_FMT_NONE;
            encoder_->level = 3;  // slices, which its threads encode side by side
            av_opt_set_int(encoder_->priv_data, "slicecrc", 1, 0);
        } else {
            encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
            encoder_->gop_size = 100;  // a key frame every 3 s, to seek in a shared clip
        }
        if (encoder_->pix_fmt == AV_PIX_FMT_NONE)
            return fail(error, "the encoder takes no RGB frames", AVERROR(EINVAL));
        if (std::strcmp(kind->encoder, "libx264") == 0) {
            av_opt_set(encoder_->priv_data, "preset", "veryfast", 0);
            av_opt_set(encoder_->priv_data, "crf", "18", 0);
            // A large frame takes some 100 MB in x264: the threads share one frame (slices) and
            // nothing is held back for look-ahead or B-frames.
            if (large)
                av_opt_set(encoder_->priv_data, "x264-params",
                           "sliced-threads=1:rc-lookahead=0:bframes=0", 0);
        } else if (std::strcmp(kind->encoder, "libvpx-vp9") == 0) {
            encoder_->bit_rate = 0;
            av_opt_set(encoder_->priv_data, "crf", "30", 0);
            av_opt_set(encoder_->priv_data, "deadline", "realtime", 0);
            av_opt_set_int(encoder_->priv_data, "cpu-used", 8, 0);
            av_opt_set_int(encoder_->priv_data, "row-mt", 1, 0);
            av_opt_set_int(encoder_->priv_data, "tile-columns", 1, 0);
            // A large frame is encoded as it comes, none held back for the alternate reference.
            if (large) av_opt_set_int(encoder_->priv_data, "lag-in-frames", 0, 0);
        }
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        result = avcodec_open2(encoder_, codec, nullptr);
        if (result < 0) return fail(error, "cannot open the encoder", result);

        stream_ = avformat_new_stream(format_, nullptr);
        if (stream_ == nullptr) return fail(error, "cannot make the stream", AVERROR(ENOMEM));
        result = avcodec_parameters_from_context(stream_->codecpar, encoder_);
        if (result < 0) return fail(error, "cannot set up the stream", result);
        stream_->time_base = kFrameTime;
        stream_->avg_frame_rate = kFrameRate;
        stream_->r_frame_rate = kFrameRate;

        result = avio_open(&format_->pb, temp_.c_str(), AVIO_FLAG_WRITE);
        if (result < 0) return fail(error, "cannot write the video", result);
        result = avformat_write_header(format_, nullptr);
        if (result < 0) return fail(error, "cannot write the video", result);
        headerWritten_ = true;

        if (!gif_ && encoder_->pix_fmt != kSourceFormat) {
            scaler_ =
                sws_getContext(width, height, kSourceFormat, encoder_->width, encoder_->height,
                               encoder_->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
            if (scaler_ == nullptr)
                return fail(error, "cannot convert the frames", AVERROR(EINVAL));
        }
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (frame_ == nullptr || packet_ == nullptr)
            return fail(error, "out of memory", AVERROR(ENOMEM));
        frame_->format = encoder_->pix_fmt;
        frame_->width = encoder_->width;
        frame_->height = encoder_->height;
        result = av_frame_get_buffer(frame_, 0);
        if (result < 0) return fail(error, "out of memory", result);

        for (size_t i = 0; i < kQueueFrames; ++i) {
            slots_.emplace_back(static_cast<size_t>(width) * static_cast<size_t>(height));
            free_.push_back(i);
        }
        started_ = std::chrono::steady_clock::now();
        try {
            thread_ = std::thread([this] { encodeLoop(); });
        } catch (const std::system_error& e) {
            error = "cannot start the encoder of " + quote(target_) + ": " + e.what();
            return false;
        }
        return true;
    }

    bool push(const host::FrameView& view) override {
        if (view.width != width_ || view.height != height_) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_) {
                failed_ = true;
                error_ = "a frame of another size than the video's";
            }
            return false;
        }
        size_t slot = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
            if (failed_) return false;
            slot = free_.front();
            free_.pop_front();
        }
        uint32_t* to = slots_[slot].data();
        for (int y = 0; y < height_; ++y) {
            std::memcpy(
                to + static_cast<size_t>(y) * static_cast<size_t>(width_),
                view.pixels + static_cast<size_t>(y) * static_cast<size_t>(view.pitchPixels),
                static_cast<size_t>(width_) * sizeof(uint32_t));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(slot);
        }
        changed_.notify_all();
        return true;
    }

    bool finish(bool keep, std::string& error) override {
        stopThread();
        bool ok = !failed_;
        if (!keep) {
            // The trailer still lets the muxer give back what it holds (GIF's last frame).
            if (format_ != nullptr && headerWritten_) av_write_trailer(format_);
            forgetOnSignals();
            ::unlink(temp_.c_str());
            error = error_;
            return ok;
        }
        if (ok) {
            const int result = av_write_trailer(format_);
            if (result < 0) ok = failWith("cannot write the video", result);
        }
        if (format_ != nullptr && format_->pb != nullptr) {
            const int pbError = format_->pb->error;
            const int closed = avio_closep(&format_->pb);
            if (ok && (pbError < 0 || closed < 0))
                ok = failWith("cannot write the video", pbError < 0 ? pbError : closed);
        }
        if (progress_) std::fputc('\n', stderr);
        forgetOnSignals();
        if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0)
            ok = failWith("cannot write the video", AVERROR(errno));
        if (!ok) {
            ::unlink(temp_.c_str());
            error = error_;
            return false;
        }
        finished_ = true;
        return true;
    }

  private:
    bool fail(std::string& error, const std::string& what, int code) {
        error = what + " " + quote(target_) + ": " + avError(code);
        return false;
    }
    // From the encoder's thread or after it: keeps the first failure.
    bool failWith(const std::string& what, int code) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_) {
            failed_ = true;
            error_ = what + " " + quote(target_) + ": " + avError(code);
        }
        return false;
    }

    void stopThread() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void encodeLoop() {
        for (;;) {
            size_t slot = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return closing_ || !ready_.empty(); });
                if (ready_.empty()) break;
                slot = ready_.front();
                ready_.pop_front();
            }
            const bool failed = [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                return failed_;
            }();
            if (!failed) encode(slots_[slot].data());
            {
                std::lock_guard<std::mutex> lock(mutex_);
                free_.push_back(slot);
            }
            changed_.notify_all();
        }
        const bool failed = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return failed_;
        }();
        if (!failed) send(nullptr);  // what the encoder still holds
    }

    void encode(const uint32_t* pixels) {
        int result = av_frame_make_writable(frame_);
        if (result < 0) {
            failWith("out of memory for", result);
            return;
        }
        if (scaler_ != nullptr) {
            const uint8_t* const planes[] = {reinterpret_cast<const uint8_t*>(pixels)};
            const int strides[] = {width_ * 4};
            sws_scale(scaler_, planes, strides, 0, height_, frame_->data, frame_->linesize);
        } else if (gif_) {
            uint32_t* palette = reinterpret_cast<uint32_t*>(frame_->data[1]);
            int used = 0;
            palette_.build(pixels, static_cast<size_t>(width_) * static_cast<size_t>(height_),
                           palette, used);
            enlarge<uint8_t>(pixels, [this](uint32_t p) { return palette_.indexOf(p); });
        } else {
            enlarge<uint32_t>(pixels, [](uint32_t p) { return p; });
        }
        frame_->pts = static_cast<int64_t>(encoded_);
        send(frame_);
        ++encoded_;
        if (progress_) showProgress();
    }

    // Each pixel as scale x scale pixels of the frame's first plane.
    template <class Pixel, class Convert>
    void enlarge(const uint32_t* pixels, Convert convert) {
        for (int y = 0; y < height_; ++y) {
            const uint32_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(width_);
            for (int copy = 0; copy < scale_; ++copy) {
                auto* row = reinterpret_cast<Pixel*>(frame_->data[0] +
                                                     static_cast<ptrdiff_t>(y * scale_ + copy) *
                                                         frame_->linesize[0]);
                if (copy > 0) {
                    std::memcpy(row, row - frame_->linesize[0] / static_cast<int>(sizeof(Pixel)),
                                static_cast<size_t>(width_ * scale_) * sizeof(Pixel));
                    continue;
                }
                for (int x = 0; x < width_; ++x) {
                    const Pixel value = convert(from[x]);
                    for (int i = 0; i < scale_; ++i) row[x * scale_ + i] = value;
                }
            }
        }
    }

    void send(AVFrame* frame) {
        int result = avcodec_send_frame(encoder_, frame);
        if (result < 0) {
            failWith("cannot encode the video", result);
            return;
        }
        for (;;) {
            result = avcodec_receive_packet(encoder_, packet_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) {
                failWith("cannot encode the video", result);
                return;
            }
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            result = av_interleaved_write_frame(format_, packet_);
            if (result >= 0 && format_->pb->error < 0) result = format_->pb->error;
            if (result < 0) {
                failWith("cannot write the video", result);
                return;
            }
        }
    }

    void showProgress() {
        const auto now = std::chrono::steady_clock::now();
        if (encoded_ != total_ && now - shown_ < std::chrono::milliseconds(250)) return;
        shown_ = now;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = seconds > 0 ? static_cast<double>(encoded_) / seconds : 0;
        const double left =
            rate > 0 && total_ > encoded_ ? static_cast<double>(total_ - encoded_) / rate : 0;
        std::fprintf(stderr, "\rzantoria-replay: frame %llu of %llu, %.0f frames/s, %.0f s left  ",
                     static_cast<unsigned long long>(encoded_),
                     static_cast<unsigned long long>(total_), rate, left);
    }

    void release() {
        if (scaler_ != nullptr) sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&encoder_);
        if (format_ != nullptr) {
            if (format_->pb != nullptr) avio_closep(&format_->pb);
            avformat_free_context(format_);
            format_ = nullptr;
        }
    }

    std::string target_;
    std::string temp_;
    bool finished_ = false;
    bool headerWritten_ = false;
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    bool gif_ = false;
    bool progress_ = false;
    uint64_t total_ = 0;
    uint64_t encoded_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point shown_;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    FramePalette palette_;

    // The queue: slots free for the program's thread, and slots ready for the encoder's.
    std::vector<std::vector<uint32_t>> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<size_t> free_;
    std::deque<size_t> ready_;
    bool closing_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread thread_;
};

}  // namespace

bool checkVideoRequest(VideoRequest& request, std::string& error) {
    // FFmpeg's own reports would break the tool's one line a failure; it says what failed itself.
    av_log_set_level(AV_LOG_QUIET);
    const Kind* kind = kindOf(request.path);
    if (kind == nullptr) {
        error =
            "--video needs a file ending in .mp4, .webm, .mkv or .gif, not " + quote(request.path);
        return false;
    }
    if (avcodec_find_encoder_by_name(kind->encoder) == nullptr) {
        error = std::string("this FFmpeg has no ") + kind->encoder + " encoder, which " +
                kind->ending + " needs";
        return false;
    }
    // The run moves to the atlas's folder: the path keeps naming the caller's file.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(request.path, failed);
    if (failed) {
        error = "cannot resolve the video path " + quote(request.path) + ": " + failed.message();
        return false;
    }
    struct stat info {};
    if (::lstat(absolute.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            error = "the video " + quote(request.path) + " is a symbolic link";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            error = "the video " + quote(request.path) + " is not a regular file";
            return false;
        }
    }
    request.path = absolute.string();
    return true;
}

std::unique_ptr<VideoWriter> VideoWriter::open(const VideoRequest& request, int width, int height,
                                               std::string& error) {
    auto writer = std::make_unique<FfmpegWriter>();
    if (!writer->start(request, width, height, error)) return nullptr;
    return writer;
}

}  // namespace zt::replay
