/*
 * Encodes frames on a thread of its own into a temporary file, which takes the target's name only
 * after a whole, successful run. checkVideoRequest comes first, as it makes the path absolute;
 * open then prepares all the encoder thread uses before starting it. Pixel buffers go round two
 * queues: push fills a free one and passes it on, and encodeLoop gives it back once encoded. The
 * first failure on either thread is kept and ends the taking of frames. finish joins the thread
 * before it touches the container, which that thread writes to until then.
 */
#include "tools/replay/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/common/bounded_queue.h"
#include "tools/replay/ffmpeg_objects.h"
#include "tools/replay/gif_palette.h"
#include "tools/replay/temporary_file.h"
#include "tools/replay/user_text.h"
#include "tools/replay/video_encoders.h"

namespace zt::replay {

namespace {

// The game's 33 1/3 frames a second: 3/100 s a frame.
constexpr AVRational kFrameTime = {3, 100};
constexpr AVRational kFrameRate = {100, 3};
// Frames in flight between the program's thread and the encoder's.
constexpr size_t kQueueFrames = 4;

// Whether memory of this size can be had now: asked for and given back before the run, so running
// short is said in one line of the tool's before anything is encoded, not in the encoder's own
// words halfway through.
bool roomFor(uint64_t bytes) {
    // No page is touched, so the trial uses up no real memory; what can refuse it is an
    // address-space limit or the kernel's overcommit rule.
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return false;
    ::munmap(block, bytes);
    return true;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // An unknown code still gets a generic text, so the result needs no check.
    av_strerror(code, text, sizeof text);
    return text;
}

bool offers(const AVCodec* codec, AVPixelFormat format) {
    // The list ends with AV_PIX_FMT_NONE; a codec that gives no list offers nothing here, and
    // start then refuses it.
    for (const AVPixelFormat* f = codec->pix_fmts; f != nullptr && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

using Pixels = std::vector<uint32_t>;

class FfmpegWriter final : public VideoWriter {
  public:
    FfmpegWriter() : free_(kQueueFrames), ready_(kQueueFrames) {}

    ~FfmpegWriter() override {
        // The thread works on the members, so it has to end before they go; destroying a
        // std::thread that is still joinable would also end the program.
        stopThread();
        if (!finished_ && !temp_.empty()) {
            forgetOnSignals();
            ::unlink(temp_.c_str());
        }
    }

    bool start(const VideoRequest& request, int width, int height, std::string& error) {
        const Encoder* kind = encoderFor(request.path);
        const AVCodec* codec = kind ? avcodec_find_encoder_by_name(kind->codec) : nullptr;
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
        pixels_ = kind->pixels;

        // Widened before multiplying, so large sizes do not overflow an int. 640 x 480 at scale 3
        // is 2764800 pixels, which at .mp4's 56 bytes each makes 154828800 bytes, told as 147 MiB.
        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                                static_cast<uint64_t>(scale_) * static_cast<uint64_t>(scale_);
        const uint64_t working = pixels * static_cast<uint64_t>(kind->workingBytesPerPixel);
        if (!roomFor(working)) {
            error = "not enough memory for a video of " + std::to_string(width * scale_) + " x " +
                    std::to_string(height * scale_) + " pixels (" + kind->ending + " needs about " +
                    std::to_string(working >> 20) + " MiB)";
            return false;
        }

        // Written beside the target and renamed over it once whole, so a failed run leaves no
        // part of a video and an older file stays as it was.
        const int fd = openTemporaryBeside(target_, temp_);
        if (fd < 0) {
            // Kept at once, since clearing the name and building the message may change errno. The
            // empty name tells the destructor there is no file to remove.
            const int cause = errno;
            temp_.clear();
            error = "cannot write the video " + quote(target_) + ": " + std::strerror(cause);
            return false;
        }
        ::close(fd);
        removeOnSignals(temp_);

        AVFormatContext* format = nullptr;
        int result = avformat_alloc_output_context2(&format, nullptr, kind->muxer, nullptr);
        // Owned before the check, so every return below frees it.
        format_.reset(format);
        if (result < 0 || format_ == nullptr)
            return fail(error, "cannot make the container", result);
        encoder_.reset(avcodec_alloc_context3(codec));
        if (encoder_ == nullptr) return fail(error, "cannot make the encoder", AVERROR(ENOMEM));
        encoder_->width = width * scale_;
        encoder_->height = height * scale_;
        encoder_->time_base = kFrameTime;
        encoder_->framerate = kFrameRate;
        encoder_->thread_count = encoderThreads();
        if (!offers(codec, kind->pixels))
            return fail(error, "the encoder takes no frames it is given", AVERROR(EINVAL));
        encoder_->pix_fmt = kind->pixels;
        // Such containers keep the codec's setup data in their own header instead of in the
        // stream. The encoder has to know before it is opened.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        // Exactly 1920 x 1080 is not large yet. A 640 x 480 frame stays below at scale 2 (1228800
        // pixels) and passes it at scale 3 (2764800).
        const bool large = static_cast<int64_t>(encoder_->width) * encoder_->height > kLargeFrame;
        AVDictionary* options = nullptr;
        for (const EncoderOption& option : kind->options)
            if (option.name != nullptr) av_dict_set(&options, option.name, option.value, 0);
        // Set after the ordinary options, so a name in both lists would end up with the large
        // frame's value.
        if (large)
            for (const EncoderOption& option : kind->largeFrameOptions)
                if (option.name != nullptr) av_dict_set(&options, option.name, option.value, 0);
        // This may replace the dictionary that options points to, so the owner is made only
        // afterwards, yet before the first return that would leak it.
        result = avcodec_open2(encoder_.get(), codec, &options);
        // What the encoder took it removed: anything left is a name it does not know.
        const DictionaryPtr unused(options);
        if (result < 0) return fail(error, "cannot open the encoder", result);
        if (const AVDictionaryEntry* left =
                av_dict_get(unused.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
            return fail(error, std::string("the encoder has no option '") + left->key + "' for",
                        AVERROR(EINVAL));
        }

        stream_ = avformat_new_stream(format_.get(), nullptr);
        if (stream_ == nullptr) return fail(error, "cannot make the stream", AVERROR(ENOMEM));
        // Copied only once the encoder is open, as opening fills in the extra data that the
        // container's header needs.
        result = avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
        if (result < 0) return fail(error, "cannot set up the stream", result);
        // Only a wish: avformat_write_header may choose another time base, which is why send
        // rescales every packet.
        stream_->time_base = kFrameTime;
        stream_->avg_frame_rate = kFrameRate;
        stream_->r_frame_rate = kFrameRate;

        result = avio_open(&format_->pb, temp_.c_str(), AVIO_FLAG_WRITE);
        if (result < 0) return fail(error, "cannot write the video", result);
        result = avformat_write_header(format_.get(), nullptr);
        if (result < 0) return fail(error, "cannot write the video", result);
        // A trailer may only follow a header, so finish asks this before it writes one for a video
        // that is not kept.
        headerWritten_ = true;

        if (pixels_ != AV_PIX_FMT_PAL8 && pixels_ != kSourceFormat) {
            // The scaler enlarges as well as converts, taking the nearest source pixel rather than
            // blending neighbours. Without a scaler, enlarge does that work.
            scaler_.reset(sws_getContext(width, height, kSourceFormat, encoder_->width,
                                         encoder_->height, pixels_, SWS_POINT, nullptr, nullptr,
                                         nullptr));
            if (scaler_ == nullptr)
                return fail(error, "cannot convert the frames", AVERROR(EINVAL));
        }
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (frame_ == nullptr || packet_ == nullptr)
            return fail(error, "out of memory", AVERROR(ENOMEM));
        frame_->format = pixels_;
        frame_->width = encoder_->width;
        frame_->height = encoder_->height;
        // Needs the format and size set above; for PAL8 it also makes room for the palette in the
        // second plane.
        result = av_frame_get_buffer(frame_.get(), 0);
        if (result < 0) return fail(error, "out of memory", result);

        // As many buffers as one queue holds, each of the size before enlarging. No more are ever
        // made, so the encoder thread always has room to give one back.
        for (size_t i = 0; i < kQueueFrames; ++i)
            free_.put(Pixels(static_cast<size_t>(width) * static_cast<size_t>(height)));
        started_ = std::chrono::steady_clock::now();
        try {
            // Started last: from here on the encoder, the container and the frame belong to that
            // thread until stopThread has joined it. It keeps this pointer, so the writer must not
            // move.
            thread_ = std::thread([this] { encodeLoop(); });
        } catch (const std::system_error& e) {
            error = "cannot start the encoder of " + quote(target_) + ": " + e.what();
            return false;
        }
        return true;
    }

    bool push(const host::FrameView& view) override {
        if (view.width != width_ || view.height != height_) {
            // The encoder and the buffers were made for one size, so another ends the video;
            // finish then gives this message.
            failWith("a frame of another size than the video's");
            return false;
        }
        // A failed encoder closes the free frames' queue, so this never waits on it.
        std::optional<Pixels> pixels = failed_.load() ? std::nullopt : free_.take();
        // Asked again, as the failure may have come while take was waiting.
        if (!pixels || failed_.load()) return false;
        uint32_t* to = pixels->data();
        // Row by row, since the view's rows may be further apart than they are wide while the
        // buffer's are packed: with width 640 and pitch 672, row 2 is read from pixel 1344 and
        // written at 1280.
        for (int y = 0; y < height_; ++y) {
            std::memcpy(
                to + static_cast<size_t>(y) * static_cast<size_t>(width_),
                view.pixels + static_cast<size_t>(y) * static_cast<size_t>(view.pitchPixels),
                static_cast<size_t>(width_) * sizeof(uint32_t));
        }
        return ready_.put(std::move(*pixels));
    }

    bool finish(bool keep, std::string& error) override {
        stopThread();
        // Read after the join, so a failure in the last queued frames or in the encoder's final
        // packets still counts.
        bool ok = !failed_.load();
        if (!keep) {
            // The trailer still lets the muxer give back what it holds (GIF's last frame).
            if (format_ != nullptr && headerWritten_) av_write_trailer(format_.get());
            forgetOnSignals();
            ::unlink(temp_.c_str());
            // Empty when nothing failed and the caller simply did not want the video.
            error = failure();
            return ok;
        }
        if (ok) {
            const int result = av_write_trailer(format_.get());
            if (result < 0) ok = failWith("cannot write the video", result);
        }
        if (format_ != nullptr && format_->pb != nullptr) {
            // Read before closing, which frees the context. Closing writes out what is still
            // buffered, so a full disk may show only there; an earlier error is the one reported.
            const int pbError = format_->pb->error;
            const int closed = avio_closep(&format_->pb);
            if (ok && (pbError < 0 || closed < 0))
                ok = failWith("cannot write the video", pbError < 0 ? pbError : closed);
        }
        if (progress_) std::fputc('\n', stderr);
        forgetOnSignals();
        // Only a file closed without error gets here, and it lies beside the target, so the rename
        // stays within one file system and replaces an older video in one step.
        if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0)
            ok = failWith("cannot write the video", AVERROR(errno));
        if (!ok) {
            ::unlink(temp_.c_str());
            error = failure();
            return false;
        }
        // Set only after the rename, when the temporary name no longer exists; until then the
        // destructor removes the file.
        finished_ = true;
        return true;
    }

  private:
    // For failures while setting up, before there is a second thread: the reason goes straight to
    // the caller and not into error_.
    bool fail(std::string& error, const std::string& what, int code) {
        error = what + " " + quote(target_) + ": " + avError(code);
        return false;
    }
    // From either thread: keeps the first failure, and ends the program's waiting for frames.
    bool failWith(const std::string& what, int code) {
        return failWith(what + " " + quote(target_) + ": " + avError(code));
    }
    bool failWith(const std::string& message) {
        {
            std::lock_guard<std::mutex> lock(errorMutex_);
            if (error_.empty()) error_ = message;
        }
        // The message is stored before the flag is set, and the flag before the queue is closed,
        // so a push woken by the close finds both.
        failed_.store(true);
        free_.close();
        return false;
    }
    std::string failure() {
        std::lock_guard<std::mutex> lock(errorMutex_);
        return error_;
    }

    void stopThread() {
        // True when start failed before making the thread, and on the second call, when the
        // destructor follows finish.
        if (!thread_.joinable()) return;
        // Has to come before the join, or encodeLoop would go on waiting for frames.
        ready_.close();
        thread_.join();
    }

    // Encodes the frames as they come, each frame's pixels then free for another; once the queue
    // is closed, what the encoder still holds.
    void encodeLoop() {
        while (std::optional<Pixels> pixels = ready_.take()) {
            // After a failure the loop still takes buffers and hands them back, only without
            // encoding, until the ready queue is closed and empty.
            if (!failed_.load()) encode(pixels->data());
            free_.put(std::move(*pixels));
        }
        // A null frame tells the encoder that no more will come, so send then collects the packets
        // it held back.
        if (!failed_.load()) send(nullptr);
    }

    void encode(const uint32_t* pixels) {
        AVFrame* frame = frame_.get();
        // The encoder may still hold a reference to the last frame's planes. This gives the frame
        // planes of its own in that case, so it must come before any pointer into them is taken.
        int result = av_frame_make_writable(frame);
        if (result < 0) {
            failWith("out of memory for", result);
            return;
        }
        if (scaler_ != nullptr) {
            const uint8_t* const planes[] = {reinterpret_cast<const uint8_t*>(pixels)};
            // In bytes: the queue's buffers have no gap between rows, so a width of 640 gives
            // 2560.
            const int strides[] = {width_ * 4};
            sws_scale(scaler_.get(), planes, strides, 0, height_, frame->data, frame->linesize);
        } else if (pixels_ == AV_PIX_FMT_PAL8) {
            uint32_t* palette = reinterpret_cast<uint32_t*>(frame->data[1]);
            int used = 0;
            // Built anew for each frame and before enlarge, which asks it for every pixel's index.
            palette_.build(pixels, static_cast<size_t>(width_) * static_cast<size_t>(height_),
                           palette, used);
            enlarge<uint8_t>(pixels, [this](uint32_t p) { return palette_.indexOf(p); });
        } else {
            enlarge<uint32_t>(pixels, [](uint32_t p) { return p; });
        }
        // Counted in time-base units of 3/100 s, so frame 100 is shown at 3 s.
        frame->pts = static_cast<int64_t>(encoded_);
        send(frame);
        ++encoded_;
        if (progress_) showProgress();
    }

    // Each pixel as scale x scale pixels of the frame's first plane.
    template <class Pixel, class Convert>
    void enlarge(const uint32_t* pixels, Convert convert) {
        const AVFrame* frame = frame_.get();
        for (int y = 0; y < height_; ++y) {
            const uint32_t* from = pixels + static_cast<size_t>(y) * static_cast<size_t>(width_);
            for (int copy = 0; copy < scale_; ++copy) {
                auto* row = reinterpret_cast<Pixel*>(frame->data[0] +
                                                     static_cast<ptrdiff_t>(y * scale_ + copy) *
                                                         frame->linesize[0]);
                // Only the first of the scale rows is converted; the others copy the row above, so
                // each source pixel is looked up once.
                if (copy > 0) {
                    // linesize counts bytes and row counts pixels, hence the division: 7680 bytes
                    // are 1920 four-byte pixels.
                    std::memcpy(row, row - frame->linesize[0] / static_cast<int>(sizeof(Pixel)),
                                static_cast<size_t>(width_ * scale_) * sizeof(Pixel));
                    continue;
                }
                for (int x = 0; x < width_; ++x) {
                    const Pixel value = convert(from[x]);
                    // At scale 3, source pixel 2 fills columns 6, 7 and 8.
                    for (int i = 0; i < scale_; ++i) row[x * scale_ + i] = value;
                }
            }
        }
    }

    void send(AVFrame* frame) {
        AVPacket* packet = packet_.get();
        // Each call reads out all finished packets before it returns, so the encoder has room for
        // the next frame.
        int result = avcodec_send_frame(encoder_.get(), frame);
        if (result < 0) {
            failWith("cannot encode the video", result);
            return;
        }
        for (;;) {
            result = avcodec_receive_packet(encoder_.get(), packet);
            // EAGAIN means the encoder wants another frame first, EOF that it has given its last
            // packet after the null frame. Neither is a failure.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) {
                failWith("cannot encode the video", result);
                return;
            }
            // From frame counts to the container's own units: in one that counts milliseconds,
            // frame 2 goes from 2 to 60.
            av_packet_rescale_ts(packet, encoder_->time_base, stream_->time_base);
            packet->stream_index = stream_->index;
            // Takes over the packet's data and leaves it blank, so the same packet serves the next
            // round.
            result = av_interleaved_write_frame(format_.get(), packet);
            // Output is buffered, so a failed write may show only in the context's error and not
            // in the result.
            if (result >= 0 && format_->pb->error < 0) result = format_->pb->error;
            if (result < 0) {
                failWith("cannot write the video", result);
                return;
            }
        }
    }

    void showProgress() {
        const auto now = std::chrono::steady_clock::now();
        // At most four lines a second, but the last frame always gets one so the count ends
        // complete.
        if (encoded_ != total_ && now - shown_ < std::chrono::milliseconds(250)) return;
        shown_ = now;
        const double seconds = std::chrono::duration<double>(now - started_).count();
        const double rate = seconds > 0 ? static_cast<double>(encoded_) / seconds : 0;
        // Comparing first keeps the unsigned subtraction from wrapping when more frames come than
        // announced. After 300 of 1200 frames in 10 s the rate is 30 and 30 s are left.
        const double left =
            rate > 0 && total_ > encoded_ ? static_cast<double>(total_ - encoded_) / rate : 0;
        std::fprintf(stderr, "\rzantoria-replay: frame %llu of %llu, %.0f frames/s, %.0f s left  ",
                     static_cast<unsigned long long>(encoded_),
                     static_cast<unsigned long long>(total_), rate, left);
    }

    std::string target_;
    std::string temp_;
    bool finished_ = false;
    bool headerWritten_ = false;
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    AVPixelFormat pixels_ = AV_PIX_FMT_NONE;
    bool progress_ = false;
    uint64_t total_ = 0;
    // Touched only by the encoder's thread once that runs, so it needs no lock.
    uint64_t encoded_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point shown_;

    // Freed in the reverse order: the container last.
    FormatPtr format_;
    CodecPtr encoder_;
    AVStream* stream_ = nullptr;  // the container's
    // Null when the frames go through enlarge instead.
    ScalerPtr scaler_;
    FramePtr frame_;
    PacketPtr packet_;
    GifPalette palette_;

    // The frames' pixels go round: free for the program's thread to fill, ready for the
    // encoder's.
    platform::BoundedQueue<Pixels> free_;
    platform::BoundedQueue<Pixels> ready_;
    std::atomic<bool> failed_{false};
    std::mutex errorMutex_;
    std::string error_;
    std::thread thread_;
};

}  // namespace

bool checkVideoRequest(VideoRequest& request, std::string& error) {
    // FFmpeg's own reports would break the tool's one line a failure; it says what failed itself.
    av_log_set_level(AV_LOG_QUIET);
    const Encoder* kind = encoderFor(request.path);
    if (kind == nullptr) {
        error =
            "--video needs a file ending in .mp4, .webm, .mkv or .gif, not " + quote(request.path);
        return false;
    }
    if (avcodec_find_encoder_by_name(kind->codec) == nullptr) {
        error = std::string("this FFmpeg has no ") + kind->codec + " encoder, which " +
                kind->ending + " needs";
        return false;
    }
    // The run moves to the atlas's folder: the path keeps naming the caller's file.
    std::error_code failed;
    // Makes the path absolute without following links or needing the file to exist, so the test
    // below still sees a link as one.
    const std::filesystem::path absolute = std::filesystem::absolute(request.path, failed);
    if (failed) {
        error = "cannot resolve the video path " + quote(request.path) + ": " + failed.message();
        return false;
    }
    struct stat info {};
    // lstat looks at the link itself where stat would follow it. When it fails, as for a file not
    // there yet, the request passes.
    if (::lstat(absolute.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            error = "the video " + quote(request.path) + " is a symbolic link";
            return false;
        }
        // The final rename would put a plain file in the place of a device or pipe, and cannot
        // replace a folder.
        if (!S_ISREG(info.st_mode)) {
            error = "the video " + quote(request.path) + " is not a regular file";
            return false;
        }
    }
    // Changed only after every check, so the messages above show the path as the user gave it.
    request.path = absolute.string();
    return true;
}

std::unique_ptr<VideoWriter> VideoWriter::open(const VideoRequest& request, int width, int height,
                                               std::string& error) {
    auto writer = std::make_unique<FfmpegWriter>();
    // On failure the writer is destroyed here, which removes a temporary file already made.
    if (!writer->start(request, width, height, error)) return nullptr;
    return writer;
}

}  // namespace zt::replay
