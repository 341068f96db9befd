/*
 * Pairs FFmpeg's C objects with deleters, so that dropping or resetting a matching Ptr alias
 * releases the object on any path out of a function. unique_ptr calls a deleter only for a
 * non-null pointer, so none of them tests for null.
 */
#pragma once
// FFmpeg's objects that zantoria-replay --video holds, each owned by a unique_ptr that frees it by
// its own call.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace zt::replay {

struct FormatCloser {
    void operator()(AVFormatContext* format) const {
        // avformat_free_context leaves the I/O context open, so pb is closed first, while format
        // still leads to it.
        if (format->pb != nullptr) avio_closep(&format->pb);
        avformat_free_context(format);
    }
};
struct CodecFreer {
    // The call nulls the pointer whose address it gets: here the by-value parameter, not the
    // owner's.
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct DictionaryFreer {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFreer>;

}  // namespace zt::replay
