#pragma once
// Internal to the media layer: an output file with a video encoder and an optional AAC
// encoder, shared by the image encoder and the transcoder.

#include "FfmpegHandles.h"
#include "VideoEncoder.h"

namespace kestrova::media {

class EncodingMuxer {
public:
    EncodingMuxer(const std::filesystem::path& file, const VideoEncodeSettings& video,
                  const std::optional<AudioEncodeSettings>& audio, AVRational videoTimeBase);

    AVCodecContext* videoEncoder() const noexcept { return m_video.get(); }
    AVCodecContext* audioEncoder() const noexcept { return m_audio.get(); }

    // Encodes one 4:2:0 frame of the encoder's size whose pts is in the video time base;
    // nullptr flushes.
    void encodeVideo(AVFrame* frame);
    // Queues planar float sound; whole AAC frames are encoded as they fill.
    void addAudio(const float* const* planes, int frames);
    // Encodes what is queued (padding nothing) and flushes the audio encoder.
    void flushAudio();
    // Flushes everything not yet flushed, writes the trailer and closes the file.
    void finish();

private:
    // The constructor's steps: the video encoder, its stream, the audio encoder and stream.
    void openVideo(const VideoEncodeSettings& video, AVRational videoTimeBase);
    void addVideoStream(const VideoEncodeSettings& video, AVRational videoTimeBase);
    void openAudio(const AudioEncodeSettings& audio);
    void encodeAudioFrame(int count);

    FormatOutputPtr m_output;
    CodecContextPtr m_video;
    CodecContextPtr m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AudioFifoPtr m_fifo;
    FramePtr m_audioFrame = makeFrame();
    PacketPtr m_packet = makePacket();
    int64_t m_audioPts = 0;
    bool m_videoFlushed = false;
    bool m_audioFlushed = false;
    bool m_finished = false;
};

} // namespace kestrova::media
