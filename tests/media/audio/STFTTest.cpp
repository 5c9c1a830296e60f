/*
 * Pins down the framing, the packed spectrum and the overlap-add of STFT on signals made in
 * memory. The tests go from single frames, through forward and inverse, to process, which runs
 * every frame of a buffer through a modify callback. A plain overlap-add written here then serves
 * as the reference for Stream, which takes the same sound in pieces through push and must be
 * closed with finish. The last test builds objects of both sizes on several threads at the same
 * time.
 */
#include "media/audio/STFT.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace kestrova {
namespace {

TEST(STFT, FrameCountsAndFrameLayout) {
    STFT small(2048);
    EXPECT_EQ(small.hop(), 512);
    EXPECT_EQ(small.bins(), 1024);
    // Frames number (count + n) / hop + 1, rounded down before the 1 is added. No samples give
    // 2048 / 512 + 1 = 5, and 1000 samples give 3048 / 512 = 5, plus 1 = 6.
    EXPECT_EQ(small.frameCount(0), 5u);
    EXPECT_EQ(small.frameCount(1000), 6u);
    STFT large(4096);
    EXPECT_EQ(large.frameCount(0), 5u);

    // Frame j starts at input sample j * hop - n, and what lies before the input reads as zero.
    // Frame 0 therefore ends just before the first sample and holds nothing of it.
    const std::vector<float> ones(5000, 1.0f);
    const auto frame0 = small.frame(ones, 0);
    EXPECT_TRUE(std::all_of(frame0.begin(), frame0.end(), [](float x) { return x == 0; }));
    // Frame 1 holds the first hop samples in its last quarter.
    const auto frame1 = small.frame(ones, 1);
    for (int i = 0; i < 2048; ++i) {
        // Frame 1 starts at 512 - 2048 = -1536, so its entry 1536 is input sample 0. With an input
        // of ones, what remains there is the window itself, which shows that frame applies it.
        const float expected = i >= 1536 ? small.window()[static_cast<std::size_t>(i)] : 0.0f;
        ASSERT_EQ(frame1[static_cast<std::size_t>(i)], expected) << i;
    }
}

TEST(STFT, InverseOfForwardIsTheFrame) {
    for (int size : {2048, 4096}) {
        STFT stft(size);
        const auto x = test::noise(static_cast<std::size_t>(size), 0.8, 7);
        std::vector<float> re(static_cast<std::size_t>(stft.bins()));
        std::vector<float> im(re.size());
        // The noise goes in without a window and must come back at its own level, so forward
        // applies no window and the pair together carries the whole scaling.
        stft.forward(x.data(), re, im);
        const auto y = stft.inverse(re, im);
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(y[i], x[i], 2e-6) << size << " " << i;
        }
    }
}

TEST(STFT, PackedSpectrumPutsDcAndNyquistInEntryZero) {
    STFT stft(8);
    // Eight real samples need only four entries: the DC and Nyquist terms have no imaginary part,
    // so the two share entry 0, DC in re and Nyquist in im.
    std::vector<float> re(4), im(4);
    const std::vector<float> dc(8, 1.0f);
    stft.forward(dc.data(), re, im);
    const float dcValue = re[0];
    EXPECT_GT(dcValue, 0);
    EXPECT_NEAR(im[0], 0, 1e-6);
    // Alternating signs are the fastest change the rate can hold, so all the energy belongs in the
    // Nyquist term and none may leak into DC or entry 1.
    const std::vector<float> nyquist{1, -1, 1, -1, 1, -1, 1, -1};
    stft.forward(nyquist.data(), re, im);
    EXPECT_NEAR(re[0], 0, 1e-6);
    EXPECT_NEAR(std::abs(im[0]), dcValue, 1e-5);
    EXPECT_NEAR(re[1], 0, 1e-5);
}

TEST(STFT, UnchangedSpectraReproduceTheInputToTheLastSample) {
    STFT stft(2048);
    // One sample is less than a hop, 700 lies between a hop and a frame, and 48013 isn't a
    // multiple of the hop, so the tail ends in the middle of one.
    for (std::size_t count : {std::size_t{1}, std::size_t{700}, std::size_t{48000 + 13}}) {
        auto left = test::noise(count, 0.9, 3);
        auto right = test::sine(440, 48000, count, 0.5);
        const Channels input{left, right};
        // An empty progress function is allowed, and a modify that does nothing leaves only the
        // windowing and overlap-add to be judged.
        const Channels output = stft.process(input, {}, [](std::size_t, Channels&, Channels&) {});
        ASSERT_EQ(output.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            ASSERT_EQ(output[c].size(), count);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_NEAR(output[c][i], input[c][i], 1e-5) << count << " " << c << " " << i;
            }
        }
    }
}

TEST(STFT, ProcessCallsModifyPerFrameAndReportsEvery200Frames) {
    STFT stft(2048);
    int calls = 0;
    // With no channels the count is taken as 0, which still makes five frames. Modify must cope
    // with empty lists of spectra, so it can't index channel 0 unchecked.
    const Channels none = stft.process({}, {}, [&](std::size_t, Channels& re, Channels&) {
        EXPECT_TRUE(re.empty());
        ++calls;
    });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(calls, 5);

    // 1,000 frames: (count + 2048) / 512 + 1 = 1000.
    const std::size_t count = 999 * 512 - 2048;
    ASSERT_EQ(stft.frameCount(count), 1000u);
    std::vector<double> reported;
    const Channels empty = stft.process(
        {std::vector<float>(count)}, [&](double p) { reported.push_back(p); },
        [](std::size_t, Channels&, Channels&) {});
    // Progress is the frame index over the frame count, told at frames 0, 200, 400, 600 and 800. A
    // final 1 is not reported, so a caller that wants one must send it.
    EXPECT_EQ(reported, (std::vector<double>{0, 0.2, 0.4, 0.6, 0.8}));
    // A shorter second channel reads as zeros; outputs take the first channel's length.
    const Channels mixed = stft.process({std::vector<float>(100, 0.5f), std::vector<float>(10)}, {},
                                        [](std::size_t, Channels&, Channels&) {});
    EXPECT_EQ(mixed[1].size(), 100u);
}

// The whole-buffer overlap-add, written out plainly: the reference for sound in pieces.
Channels wholeBuffer(STFT& stft, const Channels& channels, const STFT::Modify& modify) {
    // At least one channel is required, since the first one sets the length of them all.
    const std::size_t count = channels[0].size();
    const auto n = static_cast<std::size_t>(stft.n());
    const auto hop = static_cast<std::size_t>(stft.hop());
    const auto bins = static_cast<std::size_t>(stft.bins());
    // The last frame starts no later than count + n and is n long, so count + 2 * n holds every
    // frame's sum without a bounds check.
    Channels sums(channels.size(), std::vector<float>(count + 2 * n, 0.0f));
    Channels re(channels.size(), std::vector<float>(bins));
    Channels im(channels.size(), std::vector<float>(bins));
    for (std::size_t j = 0; j < stft.frameCount(count); ++j) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            stft.forward(stft.frame(channels[c], j).data(), re[c], im[c]);
        }
        // Modify runs once all channels of the frame are transformed, because it may mix one
        // channel into another.
        modify(j, re, im);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const std::vector<float> y = stft.inverse(re[c], im[c]);
            for (std::size_t i = 0; i < n; ++i) {
                // The window is applied a second time here, after frame has applied it once, so
                // each sample is weighted by the window squared.
                sums[c][j * hop + i] += y[i] * stft.window()[i];
            }
        }
    }
    Channels out(channels.size(), std::vector<float>(count));
    for (std::size_t c = 0; c < channels.size(); ++c) {
        for (std::size_t i = 0; i < count; ++i) {
            // Input sample i sits at n + i, as frame 0 starts n samples early. Four frames overlap
            // on each sample and their squared windows add up to 2, which the half undoes.
            out[c][i] = sums[c][n + i] * 0.5f;
        }
    }
    return out;
}

TEST(STFT, SoundInPiecesGivesTheWholeBuffersValues) {
    STFT stft(2048);
    // A change that depends on the frame and on both channels, as the clean-up's do.
    const STFT::Modify modify = [](std::size_t frame, Channels& re, Channels& im) {
        for (std::size_t b = 0; b < re[0].size(); ++b) {
            // The gain stays within 0 … 1 and shifts with the frame number, so a stream that
            // numbers its frames wrongly gives other values than the reference.
            const float gain = 0.5f + 0.5f * std::sin(0.01f * float(frame * 7 + b));
            const float mixed = 0.5f * (re[0][b] + re[1][b]);
            re[0][b] = gain * mixed;
            re[1][b] *= 1 - gain;
            im[0][b] *= gain;
        }
    };
    for (const std::size_t length : {std::size_t(0), std::size_t(100), std::size_t(48'000)}) {
        const Channels input{test::noise(length, 0.5, 1), test::noise(length, 0.5, 2)};
        const Channels expected = wholeBuffer(stft, input, modify);
        // Pieces of one sample, of odd sizes and of more than the whole.
        for (const std::size_t piece :
             {std::size_t(1), std::size_t(777), std::size_t(5000), std::size_t(100'000)}) {
            // One-sample pieces of the long input would take 48,000 pushes, so they are tried on
            // the short lengths only.
            if (piece == 1 && length > 10'000) {
                continue;
            }
            STFT::Stream stream(stft, 2, modify);
            // Both push and finish append to this one buffer, so its size is the whole output so
            // far.
            Channels out;
            for (std::size_t at = 0; at < length; at += piece) {
                // The last piece is cut to what is left: 48,000 in pieces of 777 ends with one of
                // 603.
                const std::size_t n = std::min(piece, length - at);
                const Channels part{std::vector<float>(input[0].begin() + long(at),
                                                       input[0].begin() + long(at + n)),
                                    std::vector<float>(input[1].begin() + long(at),
                                                       input[1].begin() + long(at + n))};
                stream.push(part, n, out);
                // Output trails the input by at most n samples.
                EXPECT_GE(out[0].size() + 2048, at + n) << length << " in " << piece;
            }
            // Finish gives out the samples still held back. With length 0 nothing was pushed, and
            // it must still leave two empty channels.
            stream.finish(out);
            ASSERT_EQ(out.size(), 2u);
            for (std::size_t c = 0; c < 2; ++c) {
                ASSERT_EQ(out[c].size(), length) << length << " in " << piece;
                for (std::size_t i = 0; i < length; ++i) {
                    ASSERT_NEAR(out[c][i], expected[c][i], 1e-6f)
                        << "sample " << i << " of " << length << " in pieces of " << piece;
                }
            }
        }
    }
}

TEST(STFT, ObjectsCanBeMadeOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&good, t] {
            for (int i = 0; i < 20; ++i) {
                // Odd and even threads use different sizes, so objects of both sizes are being
                // built at the same moment.
                STFT stft(t % 2 ? 2048 : 4096);
                // The scale must be 1 / n. The comparison adds 1 when it holds, so 8 threads of 20
                // objects make 160.
                good += std::abs(stft.scale() * static_cast<float>(stft.n()) - 1) < 1e-4f;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good.load(), 160);
}

} // namespace
} // namespace kestrova
