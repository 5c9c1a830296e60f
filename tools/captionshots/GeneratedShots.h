#pragma once

#include <QString>

namespace kestrova::captions {

// Writes generated-*.png into `folder`: gradient with bars and captions, cover with its ring
// of bars and a title, a slideshow mid-fade, and a title over a wave line.
void writeGeneratedShots(const QString& folder);

} // namespace kestrova::captions
