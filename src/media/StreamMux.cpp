/*
 * Joins the picture of one file to the sound of another with a two-way merge. Each side keeps one
 * packet read ahead; the earlier one is moved to a timeline that starts at zero and written, then
 * that side is refilled. Subtracting each file's own start time lets both begin together even when
 * their clocks differ. The picture's length, when known, decides where the sound stops.
 */
#include "PacketCopy.h"

#include "PacketStreams.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"

#include <algorithm>

namespace kestrova::media {

using namespace packets;

namespace {

// One input of the mux: its stream and the packet to write next.
struct Side {
    AVFormatContext* in;
    int index;
    const AVStream* inStream;
    AVStream* outStream;
    PacketPtr pending;
    // Set at the end of the file, or early when the sound is cut; `pending` then holds nothing to
    // write.
    bool done = false;
    double origin = 0; // seconds of the stream's first timestamp
};

// Reads the side's next packet of its stream; done at the end of its file.
void fill(Side& side, Reporter& reporter) {
    while (!side.done) {
        reporter.checkCancelled();
        const int rc = av_read_frame(side.in, side.pending.get());
        if (rc == AVERROR_EOF) {
            side.done = true;
            return;
        }
        if (rc < 0) {
            // A cancelled read can come back as an ordinary error, so cancellation is checked
            // again before the read is reported as failed.
            reporter.checkCancelled();
            check(rc, "read packet", kReadFailed);
        }
        // Checked although the other streams are set to be discarded, since how far that is
        // honoured depends on the demuxer.
        if (side.pending->stream_index == side.index) {
            return;
        }
        av_packet_unref(side.pending.get());
    }
}

// Seconds of the pending packet from its file's start, in decoding order.
double timeOf(const Side& side) {
    const AVPacket* p = side.pending.get();
    // Decoding time comes first because pts jumps back and forth where frames are reordered, while
    // the muxer needs each stream in dts order.
    const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
    return ts == AV_NOPTS_VALUE ? 0.0 : seconds(ts, side.inStream->time_base) - side.origin;
}

// Only stream `keep` of `in` is read.
void discardAllBut(AVFormatContext* in, int keep) {
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (int(i) != keep) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }
}

// Seconds of the picture, which decide the result's length; 0 when unknown.
double videoLength(const AVFormatContext* file, const AVStream* video) {
    if (video->duration != AV_NOPTS_VALUE && video->duration > 0) {
        return seconds(video->duration, video->time_base);
    }
    // The file's duration may include a longer sound track, so it is second choice. An unset
    // duration is negative and fails this test too.
    if (file->duration > 0) {
        return double(file->duration) / AV_TIME_BASE;
    }
    return 0;
}

// Writes both sides' packets in time order; sound past `videoDuration` is cut.
void interleave(Side (&sides)[2], double videoDuration, AVFormatContext* output,
                Reporter& reporter) {
    // Keeps the progress division away from zero.
    const double total = std::max(0.001, videoDuration);
    fill(sides[0], reporter);
    fill(sides[1], reporter);
    while (!sides[0].done || !sides[1].done) {
        // Ties go to the picture; once one side is done the other is taken without comparing. With
        // video at 0.040 and sound at 0.021, the sound goes first.
        Side& side = sides[1].done || (!sides[0].done && timeOf(sides[0]) <= timeOf(sides[1]))
                         ? sides[0]
                         : sides[1];
        AVPacket* packet = side.pending.get();
        const double at = timeOf(side);
        const bool isVideo = &side == &sides[0];
        if (!isVideo && videoDuration > 0) {
            const int64_t pts = packet->pts == AV_NOPTS_VALUE ? packet->dts : packet->pts;
            const double ptsAt = seconds(pts, side.inStream->time_base) - side.origin;
            // Tests the packet's start, so one that straddles the end is kept whole: with 10 s of
            // picture, sound at 9.99 is written and sound at 10.01 ends the side. An unknown
            // length (0) cuts nothing.
            if (ptsAt >= videoDuration) {
                // Sound past the end of the picture is cut.
                av_packet_unref(packet);
                side.done = true;
                continue;
            }
        }
        if (isVideo) {
            reporter.progress(at / total);
        }
        // An origin of 1.5 s is 1500000 in AV_TIME_BASE units, or 135000 ticks at 1/90000.
        const int64_t shift = av_rescale_q(int64_t(side.origin * AV_TIME_BASE), AV_TIME_BASE_Q,
                                           side.inStream->time_base);
        writeShifted(output, packet, shift, side.inStream, side.outStream);
        fill(side, reporter);
    }
}

} // namespace

void muxStreams(const MuxRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    Input videoInput = Input::open(request.video, context);
    const int videoIndex = firstStream(videoInput.get(), AVMEDIA_TYPE_VIDEO);
    if (videoIndex < 0) {
        throw KestrovaError("No video track.");
    }
    Input audioInput = Input::open(request.audio, context);
    const int audioIndex = firstStream(audioInput.get(), AVMEDIA_TYPE_AUDIO);
    if (audioIndex < 0) {
        throw KestrovaError("No sound to add.");
    }
    discardAllBut(videoInput.get(), videoIndex);
    discardAllBut(audioInput.get(), audioIndex);
    // Both tracks have been found by now, so a missing one throws before the output is opened.
    const std::string container = resolvedContainer(request.container, request.output);
    FormatOutputPtr output = openOutput(request.output, container.c_str());
    const AVStream* videoIn = videoInput->streams[videoIndex];
    const AVStream* audioIn = audioInput->streams[audioIndex];
    AVStream* videoOut = addCopyStream(output.get(), videoIn, request.unsupportedMessage);
    AVStream* audioOut = addCopyStream(output.get(), audioIn, request.unsupportedMessage);
    const double videoDuration = videoLength(videoInput.get(), videoIn);
    writeMovHeader(output.get());

    // The order is fixed: `interleave` treats the first side as the picture and the second as the
    // sound.
    Side sides[2] = {{videoInput.get(), videoIndex, videoIn, videoOut, makePacket()},
                     {audioInput.get(), audioIndex, audioIn, audioOut, makePacket()}};
    for (Side& side : sides) {
        // This is the whole file's start, so a stream that begins later than the others in its
        // file keeps that delay.
        side.origin = side.in->start_time == AV_NOPTS_VALUE
                          ? 0.0
                          : double(side.in->start_time) / AV_TIME_BASE;
    }
    interleave(sides, videoDuration, output.get(), reporter);
    // With no index space reserved above, the second pass that moves an MP4 or MOV index to the
    // front happens here.
    finishOutput(output.get());
}

} // namespace kestrova::media
