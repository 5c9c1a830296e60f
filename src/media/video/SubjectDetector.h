#pragma once
// Finds the faces and people in a picture for shorts that follow the speaker; an interface
// so tests can inject a fake. The standard instance is made on first use and is safe to
// share between threads.

#include "ShortPlan.h"

#include <QImage>

namespace kestrova::VideoComposer {

class SubjectDetector {
public:
    virtual ~SubjectDetector() = default;
    // Boxes normalised to the upright picture. Throws KestrovaError when it cannot look.
    virtual SubjectBoxes detect(const QImage& picture) const = 0;

    // OpenCV's Haar frontalface_alt2 cascade for faces and its HOG people detector.
    static const SubjectDetector& standard();
};

} // namespace kestrova::VideoComposer
