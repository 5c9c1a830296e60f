#pragma once
// The two vision services behind the image engine, as interfaces so tests can inject fakes.
// The standard instances are made on first use and are safe to share between threads.

#include <QImage>
#include <QRectF>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova {

class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    // Face boxes in pixels of the upright picture, top-down, in the order found. A box's
    // lower edge lies 0.05 of its height above the chin and the head, chin to crown, is
    // 1.5 box heights tall.
    virtual std::vector<QRectF> detect(const QImage& picture) const = 0;

    // OpenCV's Haar frontalface_alt2 and LBP frontalface_improved cascades; a face counts
    // where both agree, and its LBP box is brought to the proportions above. Throws
    // KestrovaError when the cascades are not installed.
    static const FaceDetector& standard();
};

class Segmenter {
public:
    virtual ~Segmenter() = default;
    // A foreground mask of the picture's size (Format_Grayscale8, 255 = subject). `hint` is
    // a box known to lie on the subject (top-down pixels), when there is one.
    virtual QImage mask(const QImage& picture, std::optional<QRectF> hint) const = 0;
    // Whether masks come from the cut-out network (its model loaded and passed its
    // checksum); may load the model.
    virtual bool hasNetwork() const { return false; }
    // Whether the network is in memory now.
    virtual bool holdsNetwork() const { return false; }
    // Gives the network's memory back now, or, while a mask is being made, as soon as it
    // is done; never waits. The next mask loads it again.
    virtual void release() const {}
    // Loads the network now, so that the first mask does not wait for it; a release asked
    // for meanwhile frees it again once loaded. Any thread.
    virtual void preload() const {}

    // How finely the network looks: `full` for saved results, `preview` at about half
    // the work for pictures shown on screen.
    enum class Detail { full, preview };
    // A network unused this long gives its memory back.
    static constexpr std::chrono::milliseconds kIdleRelease = std::chrono::seconds(60);

    // The cut-out network when its model is installed (cutoutModelPath), else GrabCut
    // seeded by the hint, the widest face, or a centred box.
    static const Segmenter& standard();
    // The same at preview detail (a network of its own).
    static const Segmenter& preview();
    // The network read from `model` when given; a model that is missing, does not match
    // its SHA-256 or cannot be read is logged and GrabCut is used instead.
    static std::unique_ptr<Segmenter> make(std::optional<std::filesystem::path> model,
                                           Detail detail = Detail::full,
                                           std::chrono::milliseconds idleRelease = kIdleRelease);
};

// Where the cut-out network is found, first match wins: the file named by the environment
// variable KESTROVA_CUTOUT_MODEL; "resources/models/isnet-fp32.onnx" beside the executable;
// "../share/kestrova/models/isnet-fp32.onnx" from the executable's folder; the folder given
// at build time (KESTROVA_MODELS_DIR, by default resources/models in the source tree, where
// scripts/install.d/50-cutout-model.sh puts it). None when it is nowhere.
std::optional<std::filesystem::path> cutoutModelPath();

} // namespace kestrova
