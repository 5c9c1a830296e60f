#pragma once
// The media layer's entry header: everything the engines use of it. The layer sits on the
// FFmpeg libraries; none of their types appears in these headers.

#include "media/AudioReader.h"
#include "media/AudioWriter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
