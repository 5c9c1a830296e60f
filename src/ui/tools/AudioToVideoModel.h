#pragma once
// What the Audio to Video page shows and runs, without widgets: an optional title (filled
// from the recording's name while empty), a cover picture, the format, waveform and theme,
// and captions from the speech in a spoken language and a look.

#include "SpokenLanguageSetting.h"

#include "core/AppStore.h"
#include "pipelines/AudioToVideoJob.h"

#include <QSize>
#include <QString>

#include <filesystem>
#include <vector>

namespace kestrova::ui::tools {

struct AudioToVideoModel {
    using Options = pipelines::AudioToVideoOptions;

    SpokenLanguageSetting language;
    QString title;
    std::vector<std::filesystem::path> cover; // the first entry is used
    captions::VideoAspect aspect = Options::aspect.initial;
    captions::VideoTheme theme = pipelines::VideoChoices::theme(Options::theme.initial);
    bool addCaptions = Options::addCaptions.initial;
    captions::WaveStyle wave = Options::wave.initial;
    // Kept while captions are off, for when they come back.
    captions::CaptionLook look = Options::baseLook();

    static QString runTitle();
    static QString about();
    static bool canRun() { return true; }
    // An empty title (exactly empty: blanks count as typed) becomes the first file's name
    // without its extension; a title already there is never replaced.
    void fillTitle(const std::vector<std::filesystem::path>& files);
    // The shape the caption preview takes: the video's frame.
    QSize previewAspect() const;
    pipelines::AudioToVideoRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
