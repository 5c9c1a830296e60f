/*
 * Carries compressed streams into another container with their payload untouched. The caller
 * settles the container name, adds an output stream for each input stream it copies, writes the
 * header, passes packets across and then finishes the output. That order matters: the header needs
 * the streams in place, and packets are rescaled to the output time base as it stands after the
 * header, since the muxer may replace the one proposed here.
 */
#include "PacketStreams.h"

#include "MediaProbe.h"
#include "PacketCopy.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <algorithm>
#include <new>

namespace kestrova::media::packets {

bool isMovFamily(const AVFormatContext* output) {
    const std::string name = output->oformat->name;
    return name == "mp4" || name == "mov" || name == "ipod" || name == "ismv" || name == "3gp";
}

AVStream* addCopyStream(AVFormatContext* output, const AVStream* in,
                        const std::string& unsupported) {
    const AVCodecParameters* par = in->codecpar;
    // Only 0 is a refusal. A muxer that cannot tell returns a negative error, and the copy then
    // goes ahead.
    if (avformat_query_codec(output->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 0) {
        Log::warning(std::string("muxer ") + output->oformat->name + " refuses " +
                     avcodec_get_name(par->codec_id));
        throw KestrovaError(unsupported);
    }
    AVStream* out = avformat_new_stream(output, nullptr);
    if (!out) {
        throw std::bad_alloc();
    }
    check(avcodec_parameters_copy(out->codecpar, par), "copy parameters", kVideoWriteFailed);
    // Keep the stored tag only where the new container knows it for the same codec.
    const uint32_t tag = par->codec_tag;
    // Tags differ between containers, so 0 leaves the choice to the muxer unless its own table
    // maps the old tag to this codec.
    out->codecpar->codec_tag = 0;
    if (tag && output->oformat->codec_tag &&
        av_codec_get_id(output->oformat->codec_tag, tag) == par->codec_id) {
        out->codecpar->codec_tag = tag;
    }
    // HEVC arriving with tag 0, for example, goes out as hvc1; a stream marked hev1 is excepted
    // because its parameter sets may sit in the packets.
    if (par->codec_id == AV_CODEC_ID_HEVC && isMovFamily(output) && tag != fourcc("hev1")) {
        out->codecpar->codec_tag = fourcc("hvc1");
    }
    out->time_base = in->time_base;
    out->disposition = in->disposition;
    out->avg_frame_rate = in->avg_frame_rate;
    out->r_frame_rate = in->r_frame_rate;
    out->sample_aspect_ratio = in->sample_aspect_ratio;
    // Side data carries the display matrix (rotation) among others.
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& side = in->side_data[i];
        uint8_t* copy = av_stream_new_side_data(out, side.type, side.size);
        if (!copy) {
            throw std::bad_alloc();
        }
        std::copy(side.data, side.data + side.size, copy);
    }
    av_dict_copy(&out->metadata, in->metadata, 0);
    return out;
}

void writeMovHeader(AVFormatContext* output, int64_t reservedIndex) {
    AVDictionary* options = nullptr;
    if (isMovFamily(output)) {
        if (reservedIndex > 0) {
            av_dict_set_int(&options, "moov_size", reservedIndex, 0);
        } else {
            av_dict_set(&options, "movflags", "+faststart", 0);
        }
    }
    writeHeader(output, &options);
    av_dict_free(&options);
}

std::string resolvedContainer(const std::string& container, const std::filesystem::path& output) {
    if (!container.empty()) {
        return container;
    }
    const std::string guessed = containerForExtension(output);
    if (guessed.empty()) {
        throw KestrovaError("Kestrova can't write this kind of file.");
    }
    return guessed;
}

void finishOutput(AVFormatContext* output) {
    check(av_write_trailer(output), "trailer", kVideoWriteFailed);
    if (!(output->oformat->flags & AVFMT_NOFILE)) {
        // Closing flushes what is still buffered, so a late write error surfaces here; it also
        // nulls `pb`, so nothing closes it twice.
        check(avio_closep(&output->pb), "close output", kVideoWriteFailed);
    }
}

void writeShifted(AVFormatContext* output, AVPacket* packet, int64_t shift, const AVStream* in,
                  const AVStream* out) {
    // The shift comes before the rescale because it counts input ticks: pts 138600 less 135000 is
    // 3600 at 1/90000, which becomes 40 at 1/1000.
    if (packet->pts != AV_NOPTS_VALUE) {
        packet->pts -= shift;
    }
    if (packet->dts != AV_NOPTS_VALUE) {
        packet->dts -= shift;
    }
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    packet->stream_index = out->index;
    // The byte position belonged to the input file.
    packet->pos = -1;
    // Takes over the packet's data and leaves the packet blank, so the caller can read into it
    // again.
    check(av_interleaved_write_frame(output, packet), "write packet", kVideoWriteFailed);
}

} // namespace kestrova::media::packets
