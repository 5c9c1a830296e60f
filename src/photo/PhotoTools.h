#pragma once
// The photo engine's entry header: formats and jobs, the image engine, the vision services
// and passport photos.

#include "ImageEngine.h"
#include "ImageFormat.h"
#include "Passport.h"
#include "Vision.h"
