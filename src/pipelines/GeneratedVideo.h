#pragma once
// A generated video written out: the frames of a render job drawn a few at a time on
// workers, encoded in order, then the sound copied in beside the picture.

#include "captions/RenderJob.h"
#include "core/Reporter.h"

#include <QImage>
#include <QSizeF>

#include <filesystem>
#include <optional>
#include <vector>

namespace kestrova::pipelines {

// Writes the job as an H.264 MP4 (High profile, W × H × 4 bits per second) to
// `destination`, with the sound of `audio` when given: the picture's length wins (longer
// sound is cut, shorter sound leaves the end silent). Progress runs to 0.95 while frames
// are written; the status "Adding sound…" follows. Cancellable between frames. The
// destination is replaced only when everything succeeded; the temporary files, and a name
// reserved by Output::url, are given up on every other path. Returns where the video went (a name
// reserved by Output::url moves on to the next free one if another program took it meanwhile).
// Throws KestrovaError or Cancelled.
std::filesystem::path renderVideo(const captions::RenderJob& job,
                                  const std::optional<std::filesystem::path>& audio,
                                  const std::filesystem::path& destination, Reporter& reporter);

// The pictures of `files` that load, longest side at most `maxPixel`, in their order; one
// that cannot be read is left out without a message. Throws only Cancelled.
std::vector<QImage> loadedPictures(const std::vector<std::filesystem::path>& files, int maxPixel,
                                   const Reporter& reporter);

// The pictures of `files` as a slideshow for frames of `frame` size: each file's header is
// read now (one that is no picture is left out without a message), its pixels only when a
// frame shows it, at slideSide. Throws only Cancelled.
captions::Slideshow slideshow(const std::vector<std::filesystem::path>& files, QSizeF frame,
                              const Reporter& reporter);

// The longest side a picture of `picture` size is read at so that it covers `frame` at the
// slideshow's closest zoom: never more than its own, nor than four times the frame's longest
// side (a very wide or tall picture), nor less than 1.
int slideSide(QSizeF picture, QSizeF frame);

} // namespace kestrova::pipelines
