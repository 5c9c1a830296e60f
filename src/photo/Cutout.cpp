// Subject cut-out: the ISNet network on OpenCV's dnn module when its model is installed,
// GrabCut seeded by the face (or a centred box) when it is not; and the face rectangle.
#include "ImageEngine.h"
#include "OnnxInputSize.h"
#include "OnnxNetwork.h"
#include "VisionMats.h"
#include "core/Log.h"
#include "core/Memory.h"

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace kestrova {
namespace fs = std::filesystem;

namespace {

// The network was made for 1024 × 1024. Previews run it at 704 × 704, under half the work,
// and their masks still match the full ones closely; from 640 down it loses parts of the
// subject.
constexpr int kNetworkSide = 1024;
constexpr int kPreviewSide = 704;
constexpr int kGrabCutSide = 512;
constexpr const char* kModelName = "isnet-fp32.onnx";
// The converted network that scripts/install.d/50-cutout-model.sh installs; any other file
// under that name is not loaded.
constexpr const char* kModelSha256 =
    "8cdcfbe5b0e66393cc31d1624fa3843a18f2c6a00fac242606f772c2d767291e";
// Its copy for previews, made by the same script beside it: read as it is, where the full
// network would be rewritten in memory first.
constexpr const char* kPreviewModelName = "isnet-preview-704-fp32.onnx";
constexpr const char* kPreviewModelSha256 =
    "088a6780573bdd3a5fc3677ba1f02ab75844a3db7dafb8db8574ff1ca0f7bad5";

std::string sha256Hex(std::string_view bytes) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) {
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// GrabCut on a reduced copy: the mask is smooth enough to scale back up.
class GrabCutSegmenter final : public Segmenter {
public:
    QImage mask(const QImage& picture, std::optional<QRectF> hint) const override {
        cv::Mat rgb = photo::rgbMat(picture);
        const double scale = std::min(1.0, double(kGrabCutSide) / std::max(rgb.cols, rgb.rows));
        cv::Mat small;
        cv::resize(rgb, small, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::Mat result = cv::Mat::zeros(small.size(), CV_8UC1);
        cv::Scalar mean;
        cv::Scalar deviation;
        cv::meanStdDev(small, mean, deviation);
        // A plain surface has nothing to separate.
        if (std::max({deviation[0], deviation[1], deviation[2]}) < 2.0 || small.cols < 8 ||
            small.rows < 8) {
            return scaledUp(result, picture.size());
        }
        if (!hint) {
            hint = widestFace(picture);
        }
        const cv::Rect whole(0, 0, small.cols, small.rows);
        cv::Mat labels;
        cv::Rect subject;
        if (hint) {
            const cv::Rect face = cv::Rect(int(hint->x() * scale), int(hint->y() * scale),
                                           std::max(1, int(hint->width() * scale)),
                                           std::max(1, int(hint->height() * scale))) &
                                  whole;
            // A portrait: anything may be background, except that the face and the chest
            // right under it are the person, and the strip along the top edge and the sides
            // beside the head are not.
            labels = cv::Mat(small.size(), CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
            const int headTop = std::max(0, face.y - face.height / 2);
            const int left = std::max(0, face.x - 2 * face.width);
            const int right = std::min(small.cols, face.br().x + 2 * face.width);
            subject = cv::Rect(left, headTop, std::max(1, right - left),
                               std::max(1, small.rows - headTop));
            labels(subject).setTo(cv::GC_PR_FGD);
            const int band = std::max(1, small.rows / 40);
            labels(cv::Rect(0, 0, small.cols, std::min(band, headTop + 1))).setTo(cv::GC_BGD);
            const int besideTop = face.y + face.height / 2;
            const int sideWidth = std::max(0, face.x - face.width);
            if (sideWidth > 0) {
                labels(cv::Rect(0, 0, sideWidth, besideTop) & whole).setTo(cv::GC_BGD);
            }
            const int rightStart = face.br().x + face.width;
            if (rightStart < small.cols) {
                labels(cv::Rect(rightStart, 0, small.cols - rightStart, besideTop) & whole)
                    .setTo(cv::GC_BGD);
            }
            labels(face).setTo(cv::GC_FGD);
            const cv::Rect chest(face.x + face.width / 4, face.br().y, face.width / 2, face.height);
            labels(chest & whole).setTo(cv::GC_FGD);
        } else {
            labels = cv::Mat(small.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
            subject = cv::Rect(small.cols / 10, small.rows / 10, small.cols * 8 / 10,
                               small.rows * 8 / 10);
            labels(subject).setTo(cv::GC_PR_FGD);
        }
        cv::Mat background;
        cv::Mat foreground;
        try {
            cv::grabCut(small, labels, subject, background, foreground, 5, cv::GC_INIT_WITH_MASK);
        } catch (const cv::Exception& error) {
            Log::warning(std::string("grabcut: ") + error.what());
            return scaledUp(result, picture.size());
        }
        result = (labels == cv::GC_FGD) | (labels == cv::GC_PR_FGD);
        return scaledUp(result, picture.size());
    }

private:
    static std::optional<QRectF> widestFace(const QImage& picture) {
        try {
            std::optional<QRectF> widest;
            for (const QRectF& face : FaceDetector::standard().detect(picture)) {
                if (!widest || face.width() > widest->width()) {
                    widest = face;
                }
            }
            return widest;
        } catch (const KestrovaError& error) {
            Log::warning("no face seed: " + error.message());
            return std::nullopt;
        }
    }

    static QImage scaledUp(const cv::Mat& mask, QSize size) {
        cv::Mat full;
        cv::resize(mask, full, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_LINEAR);
        return photo::grayImage(full);
    }
};

// A model file mapped read-only: the parser reads the page cache's own pages, where reading
// the file first would zero-fill and copy its hundreds of megabytes once more.
class MappedModel {
public:
    static std::unique_ptr<MappedModel> open(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        struct stat facts {};
        void* start = MAP_FAILED;
        if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size > 0 &&
            facts.st_size <= (1 << 30)) {
            start = ::mmap(nullptr, size_t(facts.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                           fd, 0);
        }
        ::close(fd);
        if (start == MAP_FAILED) {
            return nullptr;
        }
        return std::unique_ptr<MappedModel>(new MappedModel(start, size_t(facts.st_size)));
    }
    ~MappedModel() { ::munmap(m_start, m_size); }
    MappedModel(const MappedModel&) = delete;
    MappedModel& operator=(const MappedModel&) = delete;

    std::string_view bytes() const { return {static_cast<const char*>(m_start), m_size}; }

private:
    MappedModel(void* start, size_t size) : m_start(start), m_size(size) {}
    void* m_start;
    size_t m_size;
};

// The model when its SHA-256 is `sha256` (checked before anything else reads it); none
// otherwise.
std::unique_ptr<MappedModel> verifiedModel(const fs::path& file, const char* sha256) {
    auto model = MappedModel::open(file);
    if (!model || sha256Hex(model->bytes()) != sha256) {
        return nullptr;
    }
    return model;
}

class NetworkSegmenter final : public Segmenter {
public:
    NetworkSegmenter(fs::path model, int side, std::chrono::milliseconds idle)
        : m_model(std::move(model)), m_side(side), m_idleTime(idle) {}

    QImage mask(const QImage& picture, std::optional<QRectF> hint) const override {
        cv::Mat rgb = photo::rgbMat(picture);
        cv::Mat output;
        int side = m_side;
        {
            // A network keeps its buffers between runs: one caller at a time.
            std::lock_guard guard(m_lock);
            if (!load()) {
                return m_fallback.mask(picture, hint);
            }
            side = m_loadedSide;
            cv::Mat input;
            cv::resize(rgb, input, cv::Size(side, side), 0, 0, cv::INTER_AREA);
            // (x − 128) / 256 per channel, RGB order, NCHW.
            const cv::Mat blob = cv::dnn::blobFromImage(input, 1.0 / 256, cv::Size(),
                                                        cv::Scalar(128, 128, 128), false, false);
            m_busy = true;
            try {
                m_net.setInput(blob);
                output = m_net.forward().clone();
            } catch (const cv::Exception& error) {
                m_busy = false;
                if (std::exchange(m_firstRun, false)) {
                    Memory::giveBack();
                }
                Log::warning(std::string("cut-out network: ") + error.what());
                throw KestrovaError("Couldn't render the cut-out.");
            }
            m_busy = false;
            m_lastUse = std::chrono::steady_clock::now();
            if (m_releaseWanted.exchange(false)) {
                unload();
            } else if (std::exchange(m_firstRun, false)) {
                // The first run has reused what reading the network freed; the rest goes.
                Memory::giveBack();
            }
        }
        const cv::Mat probabilities(side, side, CV_32F, output.ptr<float>());
        cv::Mat full;
        cv::resize(probabilities, full, cv::Size(picture.width(), picture.height()), 0, 0,
                   cv::INTER_LINEAR);
        cv::Mat mask;
        full.convertTo(mask, CV_8U, 255.0);
        return photo::grayImage(mask);
    }

    bool hasNetwork() const override {
        std::lock_guard guard(m_lock);
        const bool network = load();
        if (m_releaseWanted.exchange(false)) {
            unload();
        }
        return network;
    }

    void preload() const override {
        std::lock_guard guard(m_lock);
        load();
        if (m_releaseWanted.exchange(false)) {
            unload();
        }
    }

    bool holdsNetwork() const override {
        std::lock_guard guard(m_lock);
        return !m_net.empty();
    }

    void release() const override {
        // Never waits for a mask being made (the window calls this): that caller frees the
        // network when it is done. Anyone else holds the lock only for a moment.
        m_releaseWanted = true;
        for (;;) {
            std::unique_lock guard(m_lock, std::try_to_lock);
            if (guard.owns_lock()) {
                m_releaseWanted = false;
                unload();
                return;
            }
            if (m_busy) {
                return;
            }
            std::this_thread::yield();
        }
    }

private:
    // Under m_lock. Loading counts as busy, so that release() does not wait for it.
    bool load() const {
        if (!m_net.empty() || m_failed) {
            return !m_net.empty();
        }
        m_busy = true;
        const struct Idle {
            std::atomic<bool>& busy;
            ~Idle() { busy = false; }
        } idle{m_busy};
        return loaded();
    }

    // Under m_lock.
    bool loaded() const {
        if (!m_net.empty()) {
            return true;
        }
        if (m_failed) {
            return false;
        }
        std::unique_ptr<MappedModel> model;
        m_loadedSide = kNetworkSide;
        if (m_side == kPreviewSide) {
            model = verifiedModel(m_model.parent_path() / kPreviewModelName, kPreviewModelSha256);
            if (model) {
                m_loadedSide = m_side;
            }
        }
        if (!model) {
            model = verifiedModel(m_model, kModelSha256);
        }
        if (!model) {
            Log::warning("cut-out model " + m_model.string() +
                         " is missing or does not match its checksum; using GrabCut");
            m_failed = true;
            return false;
        }
        std::string_view bytes = model->bytes();
        // Without the preview copy, the full network rewritten in memory.
        std::string rewritten;
        if (m_loadedSide != m_side) {
            rewritten = bytes;
            if (photo::rescaleInput(rewritten, kNetworkSide, m_side)) {
                m_loadedSide = m_side;
                bytes = rewritten;
            } else {
                Log::warning("cut-out model: cannot run it at " + std::to_string(m_side) +
                             " pixels; using " + std::to_string(kNetworkSide));
            }
        }
        // Each fresh 4 KB page costs a fault (on some virtual machines about as long as the
        // run itself), so the weights are copied once, not three times as OpenCV's importer
        // does.
        m_net = photo::networkOf(bytes);
        if (m_net.empty()) {
            // The importer frees two of its three copies: kept, those pages serve the first
            // run's buffers and packed weights.
            Memory::keepFreed();
            m_firstRun = true;
            try {
                m_net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
            } catch (const cv::Exception& error) {
                Log::warning("cut-out model " + m_model.string() + ": " + error.what());
            }
        }
        if (m_net.empty()) {
            Memory::giveBack();
            m_firstRun = false;
            m_failed = true;
            return false;
        }
        m_lastUse = std::chrono::steady_clock::now();
        if (!m_idle.joinable()) {
            m_idle = std::jthread([this](std::stop_token stop) { idleLoop(stop); });
        }
        m_wake.notify_all();
        return true;
    }

    // Under m_lock. The weights and the working buffers of the last run go back to the
    // system, not only to the allocator.
    void unload() const {
        if (m_net.empty()) {
            return;
        }
        m_net = cv::dnn::Net();
        m_firstRun = false;
        Memory::giveBack();
    }

    // Frees a network that has not been used for m_idleTime.
    void idleLoop(std::stop_token stop) const {
        std::unique_lock guard(m_lock);
        while (!stop.stop_requested()) {
            if (m_net.empty()) {
                m_wake.wait(guard, stop, [this] { return !m_net.empty(); });
                continue;
            }
            const auto deadline = m_lastUse + m_idleTime;
            if (std::chrono::steady_clock::now() >= deadline) {
                unload();
                continue;
            }
            m_wake.wait_until(guard, stop, deadline, [] { return false; });
        }
    }

    fs::path m_model;
    int m_side;
    std::chrono::milliseconds m_idleTime;
    GrabCutSegmenter m_fallback;
    mutable std::mutex m_lock;
    mutable std::condition_variable_any m_wake;
    mutable bool m_failed = false;
    // Read by the importer and not run yet: what reading freed is still kept for that run.
    mutable bool m_firstRun = false;
    mutable int m_loadedSide = kNetworkSide;
    mutable std::atomic<bool> m_releaseWanted = false;
    mutable std::atomic<bool> m_busy = false;
    mutable std::chrono::steady_clock::time_point m_lastUse;
    mutable cv::dnn::Net m_net;
    // Last: stopped and joined before the members it uses go.
    mutable std::jthread m_idle;
};

std::optional<fs::path> existing(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? std::optional(file) : std::nullopt;
}

} // namespace

std::optional<fs::path> cutoutModelPath() {
    if (const char* env = std::getenv("KESTROVA_CUTOUT_MODEL"); env && *env) {
        if (auto found = existing(env)) {
            return found;
        }
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path dir = exe.parent_path();
        for (const fs::path& candidate :
             {dir / "resources" / "models" / kModelName,
              dir / ".." / "share" / "kestrova" / "models" / kModelName}) {
            if (auto found = existing(candidate)) {
                return found;
            }
        }
    }
    return existing(fs::path(KESTROVA_MODELS_DIR) / kModelName);
}

std::unique_ptr<Segmenter> Segmenter::make(std::optional<fs::path> model, Detail detail,
                                           std::chrono::milliseconds idleRelease) {
    if (model) {
        return std::make_unique<NetworkSegmenter>(
            std::move(*model), detail == Detail::preview ? kPreviewSide : kNetworkSide,
            idleRelease);
    }
    return std::make_unique<GrabCutSegmenter>();
}

const Segmenter& Segmenter::standard() {
    static const std::unique_ptr<Segmenter> segmenter = make(cutoutModelPath());
    return *segmenter;
}

const Segmenter& Segmenter::preview() {
    static const std::unique_ptr<Segmenter> segmenter = make(cutoutModelPath(), Detail::preview);
    return *segmenter;
}

namespace ImageEngine {

QImage cutout(const QImage& picture, bool crop, const Segmenter& segmenter,
              std::optional<QRectF> subjectHint) {
    QImage mask = segmenter.mask(picture, subjectHint);
    if (!mask.isNull() && mask.size() != picture.size()) {
        mask = mask.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    mask = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage result = picture.convertToFormat(QImage::Format_RGBA8888);
    if (mask.isNull() || result.isNull() || mask.size() != result.size()) {
        throw KestrovaError("Couldn't render the cut-out.");
    }
    int64_t solid = 0;
    int left = result.width();
    int top = result.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < result.height(); ++y) {
        const uchar* m = mask.constScanLine(y);
        uchar* pixel = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x) {
            // Faint network noise far from the subject is not part of it.
            const int a = m[x] < 5 ? 0 : m[x] * pixel[4 * x + 3] / 255;
            pixel[4 * x + 3] = uchar(a);
            if (a >= 128) {
                ++solid;
            }
            if (a > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (solid == 0) {
        throw KestrovaError("Couldn't find a clear subject in this photo.");
    }
    result.convertTo(QImage::Format_RGBA8888_Premultiplied);
    if (crop) {
        result = result.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    }
    if (result.isNull()) {
        throw KestrovaError("Couldn't render the cut-out.");
    }
    return result;
}

QRectF faceRect(const QImage& picture, const FaceDetector& detector) {
    std::optional<QRectF> widest;
    for (const QRectF& face : detector.detect(picture)) {
        if (!widest || face.width() > widest->width()) {
            widest = face;
        }
    }
    if (!widest) {
        throw KestrovaError("No face found. Use a front-facing photo.");
    }
    // Faces come top-down; callers of this function measure y upwards from the bottom.
    return QRectF(widest->x(), picture.height() - widest->bottom(), widest->width(),
                  widest->height());
}

} // namespace ImageEngine
} // namespace kestrova
