/*
 * Sorts a folder's JPEG frames, decodes them one at a time and feeds them to an encoder that
 * writes to a pending file. The first frame is decoded before any output is created, because it
 * sets the clip's size. The last good picture is carried along, so each file adds exactly one
 * frame.
 */
#include "ClipWriter.h"

#include "ShotJob.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "media/VideoEncoder.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace kestrova::VideoModel {
namespace {

QImage decoded(const fs::path& file) {
    return QImage(QString::fromStdString(file.string()), "JPEG");
}

} // namespace

void writeClip(const fs::path& frames, const fs::path& target, const RunContext& context) {
    std::vector<fs::path> pictures;
    for (const fs::directory_entry& entry : fs::directory_iterator(frames)) {
        if (entry.path().extension() == ".jpg") {
            pictures.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order. The helper's zero-padded names make text order the
    // playing order: 0009.jpg comes before 0010.jpg.
    std::sort(pictures.begin(), pictures.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    QImage previous = pictures.empty() ? QImage() : decoded(pictures.front());
    if (previous.isNull()) {
        throw KestrovaError("The video model didn't make any frames.");
    }
    context.checkCancelled();

    media::VideoEncodeSettings settings;
    // The encoder's 4:2:0 pictures need even sides; the model's sizes always are.
    settings.width = std::max(2, previous.width() & ~1);
    // Clearing the lowest bit turns 481 into 480; a side of 1 would become 0 and is raised to 2.
    settings.height = std::max(2, previous.height() & ~1);
    settings.fpsNum = kShotFps;
    settings.fpsDen = 1;
    // Widened before multiplying, so the product is not computed in int; 832 by 480 gives
    // 3,993,600.
    settings.bitrate = int64_t(previous.width()) * previous.height() * 10;

    // Declared first, so the encoder has closed the partial before it is removed.
    PendingFile pending(target);
    {
        media::VideoEncoder encoder(pending.tempPath(), settings);
        for (size_t i = 0; i < pictures.size(); ++i) {
            context.checkCancelled();
            // The first picture was decoded above to learn the size and is not read twice.
            if (i > 0) {
                if (QImage picture = decoded(pictures[i]); !picture.isNull()) {
                    previous = std::move(picture);
                }
            }
            encoder.addFrame(previous);
        }
        encoder.finish();
    }
    pending.commit();
}

} // namespace kestrova::VideoModel
