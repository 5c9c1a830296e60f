#pragma once
// Edit rendering: an edit plan becomes the edited video, with captions burned in when
// asked. Run on a worker thread.

#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "language/SpeechLanguage.h"
#include "pipelines/EditPlan.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace kestrova::pipelines {

// The stretches of 0 … `plan.duration` left by the plan's enabled cuts, in time order;
// pieces of 0.05 s or less go with the cuts around them.
std::vector<SecondsRange> keptStretches(const EditPlan& plan);

// `source` without the stretches of the plan's enabled cuts: "<base> edited.mp4" (the
// output folder rule). With both `look` and `language`, the cut is transcribed again and
// its captions burned in: "<base> edited captioned.mp4", with the same captions beside it as
// "<base> edited captioned.srt" and ".vtt"; the cut goes through a work folder
// "kestrova-edit-<UUID>" in the temporary folder that is removed on every path. When the
// captions cannot be made, the plain edited video is saved instead and a status line says
// why. Returns the files made. Throws KestrovaError ("That would cut the whole video." when
// 0.5 s or less is kept) or Cancelled; nothing is left behind then.
std::vector<std::filesystem::path> renderEdit(const std::filesystem::path& source,
                                              const EditPlan& plan,
                                              const std::optional<captions::CaptionLook>& look,
                                              const std::optional<SpeechLanguage>& language,
                                              Reporter& reporter);

} // namespace kestrova::pipelines
