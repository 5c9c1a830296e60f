// Faces with two OpenCV cascades: Haar frontalface_alt2 finds candidates and LBP
// frontalface_improved confirms them; one cascade alone gives too many false faces on
// textured backgrounds. The LBP box, the steadier of the two against the head, is given
// in the proportions the passport composition's head model expects.
#include "Vision.h"
#include "VisionMats.h"
#include "core/KestrovaError.h"
#include "core/Log.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <mutex>

namespace kestrova {
namespace {

// Detection runs with the longer side in this range: the LBP cascade misses faces under
// about 45 pixels, and big photos only cost time.
constexpr int kSmallestWorkingSide = 640;
constexpr int kLargestWorkingSide = 1600;
constexpr double kAgreement = 0.3; // intersection over union of the two boxes

// The LBP box runs from the brows to the mouth. Measured on real portraits (hand-marked
// chin and crown): the chin lies 0.16 box heights below its lower edge and the head, chin
// to crown, is about 2.03 box heights tall (hair makes most of the spread). The head
// model places the chin 0.05 face heights below the face box and makes the head 1.5 face
// heights tall.
constexpr double kChinBelowBox = 0.16;
constexpr double kHeadPerBox = 2.03;
constexpr double kModelHead = 1.5;
constexpr double kModelChinBelow = 0.05;

// The face box of the head model for an LBP box found at `scale`, top-down.
QRectF headModelBox(const cv::Rect& found, double scale) {
    const double boxHeight = found.height / scale;
    const double chin = (found.y + found.height) / scale + kChinBelowBox * boxHeight;
    const double height = kHeadPerBox * boxHeight / kModelHead;
    const double width = found.width / scale * kHeadPerBox / kModelHead;
    const double centre = (found.x + found.width / 2.0) / scale;
    return QRectF(centre - width / 2, chin - kModelChinBelow * height - height, width, height);
}

double overlap(const cv::Rect& a, const cv::Rect& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0;
}

class CascadeFaceDetector final : public FaceDetector {
public:
    std::vector<QRectF> detect(const QImage& picture) const override {
        cv::Mat gray = photo::grayMat(picture);
        const int longest = std::max(gray.cols, gray.rows);
        if (longest < 1) {
            return {};
        }
        const double scale =
            double(std::clamp(longest, kSmallestWorkingSide, kLargestWorkingSide)) / longest;
        if (scale != 1) {
            cv::resize(gray, gray, cv::Size(), scale, scale,
                       scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        }
        cv::equalizeHist(gray, gray);
        std::vector<cv::Rect> haar;
        std::vector<cv::Rect> lbp;
        {
            // Cascades keep per-call scratch state: one caller at a time.
            std::lock_guard guard(m_lock);
            load();
            const cv::Size smallest(20, 20);
            m_haar.detectMultiScale(gray, haar, 1.1, 3, 0, smallest);
            m_lbp.detectMultiScale(gray, lbp, 1.1, 3, 0, smallest);
        }
        std::vector<QRectF> faces;
        for (const cv::Rect& face : haar) {
            for (const cv::Rect& other : lbp) {
                if (overlap(face, other) >= kAgreement) {
                    faces.push_back(headModelBox(other, scale));
                    break;
                }
            }
        }
        return faces;
    }

private:
    void load() const {
        if (!m_haar.empty() && !m_lbp.empty()) {
            return;
        }
        const std::string root = KESTROVA_OPENCV_DATA_DIR;
        const std::string haar = root + "/haarcascades/haarcascade_frontalface_alt2.xml";
        const std::string lbp = root + "/lbpcascades/lbpcascade_frontalface_improved.xml";
        if (!m_haar.load(haar) || !m_lbp.load(lbp)) {
            Log::warning("face cascades missing under " + root);
            throw KestrovaError("Kestrova's face finder is missing. Reinstall Kestrova.");
        }
    }

    mutable std::mutex m_lock;
    mutable cv::CascadeClassifier m_haar;
    mutable cv::CascadeClassifier m_lbp;
};

} // namespace

const FaceDetector& FaceDetector::standard() {
    static const CascadeFaceDetector detector;
    return detector;
}

} // namespace kestrova
