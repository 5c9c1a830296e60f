/*
 * Encodes planar float sound into one audio file through FFmpeg. The constructor maps the settings
 * to a muxer, codec and sample format, opens the encoder, writes the file header and sets up a
 * converter and a FIFO. write() queues samples and takes them out one encoder frame at a time, to
 * be converted, stamped, encoded and muxed. finish() sends the remaining samples, flushes the
 * encoder, writes the trailer and closes the file; after it write() throws, while another finish()
 * does nothing.
 */
#include "AudioWriter.h"

#include "FfmpegHandles.h"

#include "core/KestrovaError.h"

#include <algorithm>
#include <stdexcept>

namespace kestrova::media {

namespace {

const char* kSoundWriteFailed = "Couldn't write the sound file.";

struct Choice {
    const char* muxer;
    AVCodecID codec;
    AVSampleFormat sampleFormat;
    int rawBits = 0; // bits_per_raw_sample for encoders that carry 24 bits in 32
};

// Maps format and bit depth to an FFmpeg setup. AAC and MP3 ignore the depth; in the other formats
// a depth without a match leaves the switch and reaches the throw, e.g. WAV at 20 or FLAC at 32.
Choice choose(const AudioWriteSettings& s) {
    const int depth = s.bitDepth;
    const bool is24 = depth == 24;
    switch (s.format) {
    case AudioFileFormat::M4A:
        return {"ipod", AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP};
    case AudioFileFormat::MP4:
        return {"mp4", AV_CODEC_ID_AAC, AV_SAMPLE_FMT_FLTP};
    case AudioFileFormat::MP3:
        return {"mp3", AV_CODEC_ID_MP3, AV_SAMPLE_FMT_FLTP};
    case AudioFileFormat::ALAC:
        if (depth != 16 && depth != 24) {
            break;
        }
        // The 24-bit samples travel in the upper bits of 32-bit ones, hence 24 raw bits in S32P.
        // ALAC's encoder takes planar samples, FLAC's below interleaved ones.
        return {"ipod", AV_CODEC_ID_ALAC, is24 ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P,
                is24 ? 24 : 0};
    case AudioFileFormat::FLAC:
        if (depth != 16 && depth != 24) {
            break;
        }
        return {"flac", AV_CODEC_ID_FLAC, is24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16,
                is24 ? 24 : 0};
    case AudioFileFormat::WAV:
        if (depth == 16) {
            return {"wav", AV_CODEC_ID_PCM_S16LE, AV_SAMPLE_FMT_S16};
        }
        if (depth == 24) {
            return {"wav", AV_CODEC_ID_PCM_S24LE, AV_SAMPLE_FMT_S32, 24};
        }
        if (depth == 32) {
            return {"wav", AV_CODEC_ID_PCM_S32LE, AV_SAMPLE_FMT_S32};
        }
        break;
    case AudioFileFormat::AIFF:
        if (depth == 16) {
            return {"aiff", AV_CODEC_ID_PCM_S16BE, AV_SAMPLE_FMT_S16};
        }
        if (depth == 24) {
            return {"aiff", AV_CODEC_ID_PCM_S24BE, AV_SAMPLE_FMT_S32, 24};
        }
        if (depth == 32) {
            return {"aiff", AV_CODEC_ID_PCM_S32BE, AV_SAMPLE_FMT_S32};
        }
        break;
    }
    throw KestrovaError("That bit depth can't be written in this format.");
}

} // namespace

struct AudioWriter::Impl {
    AudioWriteSettings settings;
    FormatOutputPtr output;
    // Owned by the format context in output, so it is not freed separately.
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    SwrPtr swr;
    AudioFifoPtr fifo; // planar float, until a whole encoder frame is there
    FramePtr frame = makeFrame();
    PacketPtr packet = makePacket();
    int frameSize = 4096;
    // Counted in samples per channel, matching the encoder's time base of 1/sampleRate: frames of
    // 1024 are stamped 0, 1024, 2048.
    int64_t nextPts = 0;
    bool finished = false;

    void encode(AVFrame* input);
    void encodeFromFifo(int count);
};

// A null input tells the encoder that no more sound comes, so draining then yields what it still
// holds. Draining follows each send because FFmpeg can refuse a new frame while finished packets
// wait to be fetched.
void AudioWriter::Impl::encode(AVFrame* input) {
    check(avcodec_send_frame(encoder.get(), input), "encode audio", kSoundWriteFailed);
    drainEncoder(encoder.get(), output.get(), stream, packet.get(), kSoundWriteFailed);
}

// Encodes count samples per channel from the FIFO as one frame. The FIFO must hold that many:
// write() passes a full frameSize after checking the fill level, finish() the exact rest.
void AudioWriter::Impl::encodeFromFifo(int count) {
    std::vector<std::vector<float>> planes(static_cast<size_t>(settings.channels),
                                           std::vector<float>(static_cast<size_t>(count)));
    std::vector<void*> pointers;
    for (auto& p : planes) {
        pointers.push_back(p.data());
    }
    av_audio_fifo_read(fifo.get(), pointers.data(), count);

    // Sample count, format and layout must be set before av_frame_get_buffer, which sizes the
    // buffers from them, and set anew each time because av_frame_unref below clears them.
    frame->nb_samples = count;
    frame->format = encoder->sample_fmt;
    check(av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout), "layout",
          kSoundWriteFailed);
    frame->sample_rate = encoder->sample_rate;
    check(av_frame_get_buffer(frame.get(), 0), "frame buffer", kSoundWriteFailed);
    // Both sides share one rate, so count samples in give count out and finish() has no converter
    // delay to flush.
    check(swr_convert(swr.get(), frame->extended_data, count,
                      const_cast<const uint8_t**>(reinterpret_cast<uint8_t**>(pointers.data())),
                      count),
          "convert samples", kSoundWriteFailed);
    frame->pts = nextPts;
    nextPts += count;
    encode(frame.get());
    av_frame_unref(frame.get());
}

AudioWriter::AudioWriter(const std::filesystem::path& file, const AudioWriteSettings& settings)
    : m(std::make_unique<Impl>()) {
    if (settings.sampleRate <= 0 || settings.channels <= 0 || settings.channels > 8) {
        throw KestrovaError("Those sound settings can't be written.");
    }
    m->settings = settings;
    const Choice choice = choose(settings);
    const AVCodec* codec = choice.codec == AV_CODEC_ID_MP3
                               ? avcodec_find_encoder_by_name("libmp3lame")
                               : avcodec_find_encoder(choice.codec);
    if (!codec) {
        throw KestrovaError("This build of Kestrova can't write that format.");
    }
    // The output comes before the encoder because the muxer's flags decide on the global header
    // flag below, which must be set before avcodec_open2.
    m->output = openOutput(file, choice.muxer);
    m->encoder.reset(avcodec_alloc_context3(codec));
    if (!m->encoder) {
        throw std::bad_alloc();
    }
    AVCodecContext* enc = m->encoder.get();
    enc->sample_rate = settings.sampleRate;
    enc->sample_fmt = choice.sampleFormat;
    av_channel_layout_default(&enc->ch_layout, settings.channels);
    enc->time_base = AVRational{1, settings.sampleRate};
    if (choice.rawBits) {
        enc->bits_per_raw_sample = choice.rawBits;
    }
    if (choice.codec == AV_CODEC_ID_AAC || choice.codec == AV_CODEC_ID_MP3) {
        enc->bit_rate = settings.bitrate;
    }
    if (m->output->oformat->flags & AVFMT_GLOBALHEADER) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    check(avcodec_open2(enc, codec, nullptr), "open audio encoder",
          "Those sound settings can't be written.");
    m->stream = avformat_new_stream(m->output.get(), nullptr);
    if (!m->stream) {
        throw std::bad_alloc();
    }
    // Copied only after avcodec_open2, which fills in codec data, such as extradata, that a file
    // header may need.
    check(avcodec_parameters_from_context(m->stream->codecpar, enc), "stream parameters",
          kSoundWriteFailed);
    m->stream->time_base = enc->time_base;
    AVDictionary* options = nullptr;
    if (choice.codec == AV_CODEC_ID_MP3) {
        // No ID3v1 trailer: the file holds sound only, like the other formats.
        av_dict_set(&options, "write_id3v1", "0", 0);
    }
    if (std::string(choice.muxer) == "ipod" || std::string(choice.muxer) == "mp4") {
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    writeHeader(m->output.get(), &options);
    av_dict_free(&options);

    // Encoders without a fixed size, such as PCM, get blocks of 4096; the others must be fed their
    // own frame_size, known only once they are open.
    m->frameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || enc->frame_size <= 0
                       ? 4096
                       : enc->frame_size;
    SwrContext* raw = nullptr;
    check(swr_alloc_set_opts2(&raw, &enc->ch_layout, enc->sample_fmt, enc->sample_rate,
                              &enc->ch_layout, AV_SAMPLE_FMT_FLTP, enc->sample_rate, 0, nullptr),
          "converter", kSoundWriteFailed);
    // Handed to its owner before swr_init, so a failure there still frees it.
    m->swr.reset(raw);
    check(swr_init(raw), "converter init", kSoundWriteFailed);
    // Only the starting capacity: av_audio_fifo_write enlarges the FIFO when a write needs more.
    m->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, m->frameSize * 2));
    if (!m->fifo) {
        throw std::bad_alloc();
    }
}

AudioWriter::~AudioWriter() = default;

void AudioWriter::write(const std::vector<std::vector<float>>& planar, size_t frames) {
    if (m->finished) {
        throw std::logic_error("AudioWriter::write after finish");
    }
    if (planar.size() != size_t(m->settings.channels)) {
        throw std::invalid_argument("AudioWriter::write: channel count differs");
    }
    size_t done = 0;
    while (done < frames) {
        // Steps of at most 65536 samples bound the FIFO and keep the count within int. From an
        // empty FIFO with a frameSize of 1024, 100000 frames go in as 65536 and 34464, and 672
        // samples stay queued for the next call.
        const size_t step = std::min<size_t>(frames - done, 1 << 16);
        std::vector<void*> pointers;
        for (const auto& channel : planar) {
            if (channel.size() < done + step) {
                throw std::invalid_argument("AudioWriter::write: short channel");
            }
            pointers.push_back(const_cast<float*>(channel.data() + done));
        }
        if (av_audio_fifo_write(m->fifo.get(), pointers.data(), int(step)) < int(step)) {
            throw std::bad_alloc();
        }
        done += step;
        while (av_audio_fifo_size(m->fifo.get()) >= m->frameSize) {
            m->encodeFromFifo(m->frameSize);
        }
    }
}

void AudioWriter::finish() {
    if (m->finished) {
        return;
    }
    if (const int left = av_audio_fifo_size(m->fifo.get()); left > 0) {
        m->encodeFromFifo(left);
    }
    m->encode(nullptr);
    check(av_write_trailer(m->output.get()), "audio trailer", kSoundWriteFailed);
    // Closing writes out what is still buffered, so a full disk may show up only here.
    check(avio_closep(&m->output->pb), "close audio file", kSoundWriteFailed);
    m->finished = true;
}

} // namespace kestrova::media
