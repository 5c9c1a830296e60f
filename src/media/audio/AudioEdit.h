#pragma once
// Everything the audio converter may do to a sound besides changing its format. No
// validation happens here: the converter clamps the selection and ignores bad fades.

#include <optional>

namespace kestrova {

struct AudioEdit {
    double start = 0;               // seconds from the beginning of the source
    std::optional<double> end;      // seconds; absent: to the end
    double gainDB = 0;              // fixed gain; ignored with normalize or loudness
    bool normalize = false;         // highest sample peak of the selection to −1 dBFS
    bool limiter = true;            // a boost bends peaks softly instead of clipping
    std::optional<double> loudness; // integrated-loudness target in LUFS; wins over normalize
    double fadeIn = 0;              // seconds of linear fade-in; 0 = none
    double fadeOut = 0;             // seconds of linear fade-out; 0 = none
};

} // namespace kestrova
