/*
 * Turns what the FFmpeg demuxer found in a file into a plain MediaFacts. The path overload opens
 * an Input and hands it to the Input overload, which takes the first video stream and then walks
 * the streams for sound, falling back on other fields where a rate or a sound duration is missing.
 * Names are copied into strings, so the facts outlive the Input. The size check works on facts
 * already read, so it comes after a probe.
 */
#include "MediaProbe.h"

#include "FfmpegHandles.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

extern "C" {
#include <libavutil/display.h>
}

#include <algorithm>
#include <cmath>

namespace kestrova::media {

namespace {

// The sign flip makes FFmpeg's angle clockwise, and rounding takes it to the nearest quarter turn.
// An angle of 90 from FFmpeg becomes -90, then quarter -1, then 3, and 270 is returned.
int rotationOf(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) {
        return 0;
    }
    // av_display_rotation_get answers counter-clockwise degrees.
    const double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A singular matrix gives NaN, which lround cannot turn into a usable number.
    if (!std::isfinite(angle)) {
        return 0;
    }
    int quarter = int(std::lround(angle / 90.0)) % 4;
    if (quarter < 0) {
        quarter += 4;
    }
    return quarter * 90;
}

} // namespace

MediaFacts probe(const std::filesystem::path& file, const RunContext& context) {
    return probe(Input::open(file, context));
}

// Both limits are inclusive and apply to the stored size, so rotation plays no part: 8192x4394
// (35,995,648 pixels) passes, 8192x4395 (36,003,840) throws.
void checkPictureSize(const MediaFacts& facts, const std::filesystem::path& file) {
    if (!facts.video) {
        return;
    }
    const int64_t width = facts.video->width;
    const int64_t height = facts.video->height;
    if (width > kMaxVideoSide || height > kMaxVideoSide || width * height > kMaxVideoPixels) {
        Log::warning("picture of " + file.string() + ": " + std::to_string(width) + "x" +
                     std::to_string(height));
        // The message spells the limits out, so changing a constant stops the build here until the
        // text is looked at.
        static_assert(kMaxVideoSide == 8192 && kMaxVideoPixels == 36'000'000, "say so below");
        throw KestrovaError("\u201C" + file.filename().string() +
                            "\u201D is too large to open. Kestrova takes videos of up to 8,192 "
                            "pixels a side and 36 megapixels in all.");
    }
}

bool isSoundOnly(const std::filesystem::path& file, const RunContext& context) {
    try {
        const MediaFacts facts = probe(file, context);
        return facts.audio && !facts.video;
    } catch (const KestrovaError&) {
        return false;
    }
}

MediaFacts probe(const Input& input) {
    AVFormatContext* format = input.get();
    MediaFacts facts;
    facts.container = format->iformat->name;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        facts.duration = double(format->duration) / AV_TIME_BASE;
    }
    facts.bitrate = format->bit_rate;

    if (const int index = firstStream(format, AVMEDIA_TYPE_VIDEO); index >= 0) {
        const AVStream* stream = format->streams[index];
        const AVCodecParameters* par = stream->codecpar;
        VideoStreamFacts video;
        video.width = par->width;
        video.height = par->height;
        video.rotation = rotationOf(stream);
        const bool turned = video.rotation == 90 || video.rotation == 270;
        video.displayWidth = turned ? par->height : par->width;
        video.displayHeight = turned ? par->width : par->height;
        AVRational rate = stream->avg_frame_rate;
        // Without a usable average rate the base rate stands in; with neither, fps and its
        // fraction stay 0.
        if (rate.num <= 0 || rate.den <= 0) {
            rate = stream->r_frame_rate;
        }
        if (rate.num > 0 && rate.den > 0) {
            video.fps = av_q2d(rate);
            video.fpsNum = rate.num;
            video.fpsDen = rate.den;
        }
        if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) {
            video.baseRateNum = stream->r_frame_rate.num;
            video.baseRateDen = stream->r_frame_rate.den;
        }
        video.bitrate = par->bit_rate;
        video.codec = avcodec_get_name(par->codec_id);
        video.codecTag = par->codec_tag;
        video.frameCount = stream->nb_frames;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            video.duration = seconds(stream->duration, stream->time_base);
        }
        facts.video = video;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        // Counts each audio stream but describes just the first, which finds the counter at 0.
        if (facts.audioStreams++ > 0) {
            continue;
        }
        const AVCodecParameters* par = stream->codecpar;
        AudioStreamFacts audio;
        audio.codec = avcodec_get_name(par->codec_id);
        audio.sampleRate = par->sample_rate;
        audio.channels = par->ch_layout.nb_channels;
        audio.bitrate = par->bit_rate;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            audio.duration = seconds(stream->duration, stream->time_base);
        } else {
            // Sound without a duration of its own takes the container's, so 0 remains only when
            // both are unknown.
            audio.duration = facts.duration;
        }
        if (stream->start_time != AV_NOPTS_VALUE && format->start_time != AV_NOPTS_VALUE) {
            // The two times have different units, so both become seconds first: a stream starting
            // at 1.5 s in a file starting at 1.0 s gets 0.5. An earlier start than the file's is
            // clamped to 0.
            audio.start = std::max(0.0, seconds(stream->start_time, stream->time_base) -
                                            double(format->start_time) / AV_TIME_BASE);
        }
        facts.audio = audio;
    }
    return facts;
}

} // namespace kestrova::media
