#pragma once
// The media layer's entry header: everything the engines use of it. The layer sits on the
// FFmpeg libraries; none of their types appears in these headers.

#include "media/AudioReader.h"
#include "media/AudioWriter.h"
#include "media/GifWriter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/Transcode.h"
#include "media/VideoEncoder.h"
#include "media/VideoFrames.h"
