/*
 * Turns one picture into boxes for the faces and people in it, as fractions of the picture's
 * sides. A grey copy goes to the Haar face cascade first, and to the HOG person detector only when
 * no face is found. Both detectors live in one shared instance, so a mutex covers the first load
 * and the searches; preparing the grey picture and scaling the boxes happen outside it.
 */
#include "SubjectDetector.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <mutex>

namespace kestrova::VideoComposer {
namespace {

// HOG's window is 64 × 128; anything smaller cannot hold a person.
constexpr int kHogWidth = 64;
constexpr int kHogHeight = 128;

// A box 160 pixels wide in a 640-pixel picture gets width 0.25; the casts to double keep integer
// division from giving 0.
QRectF normalised(const cv::Rect& box, const cv::Mat& picture) {
    return {double(box.x) / picture.cols, double(box.y) / picture.rows,
            double(box.width) / picture.cols, double(box.height) / picture.rows};
}

class OpenCvSubjectDetector final : public SubjectDetector {
public:
    SubjectBoxes detect(const QImage& picture) const override {
        const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
        // A null or empty picture gives no boxes rather than an error, so it reads as showing no
        // one.
        if (gray.isNull() || gray.width() < 1 || gray.height() < 1) {
            return {};
        }
        // Wraps the pixels without copying; `gray` outlives the matrix.
        const cv::Mat view(gray.height(), gray.width(), CV_8UC1,
                           const_cast<uchar*>(gray.constBits()), size_t(gray.bytesPerLine()));
        cv::Mat equalised;
        cv::equalizeHist(view, equalised);
        std::vector<cv::Rect> faces;
        std::vector<cv::Rect> people;
        {
            // Both detectors keep per-call scratch state: one caller at a time.
            std::lock_guard guard(m_lock);
            // Must stay under the lock: two first calls at once would otherwise fill the same
            // detectors together.
            load();
            m_faces.detectMultiScale(equalised, faces, 1.1, 4, 0, cv::Size(20, 20));
            if (faces.empty() && view.cols >= kHogWidth && view.rows >= kHogHeight) {
                // People are only needed when no face decides.
                m_people.detectMultiScale(view, people, 0, cv::Size(8, 8), cv::Size(), 1.05);
            }
        }
        SubjectBoxes boxes;
        for (const cv::Rect& face : faces) {
            boxes.faces.push_back(normalised(face, view));
        }
        for (const cv::Rect& person : people) {
            boxes.people.push_back(normalised(person, view));
        }
        return boxes;
    }

private:
    void load() const {
        // The cascade doubles as the loaded flag. After a failed load it is still empty, so the
        // next call tries again.
        if (!m_faces.empty()) {
            return;
        }
        // One literal: gcc 12 warns falsely (-Warray-bounds) on std::string + literal here.
        const std::string file =
            KESTROVA_OPENCV_DATA_DIR "/haarcascades/haarcascade_frontalface_alt2.xml";
        if (!m_faces.load(file)) {
            Log::warning("face cascade missing: " + file);
            throw KestrovaError("Kestrova's face finder is missing. Reinstall Kestrova.");
        }
        m_people.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    }

    // Guards the two detectors, which are mutable because the const detect() fills and runs them.
    mutable std::mutex m_lock;
    mutable cv::CascadeClassifier m_faces;
    mutable cv::HOGDescriptor m_people;
};

} // namespace

const SubjectDetector& SubjectDetector::standard() {
    static const OpenCvSubjectDetector detector;
    return detector;
}

} // namespace kestrova::VideoComposer
