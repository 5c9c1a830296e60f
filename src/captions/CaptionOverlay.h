#pragma once
// The caption pages of one video: short groups of words with their own start and end, cut
// for a look, plus the hook title and the key-word punch-in times. Built once per video and
// read for every frame; immutable after construction, so any thread may read it. It carries
// the renderer's cache of word pictures, which locks itself.

#include "captions/CaptionStyle.h"
#include "language/Transcript.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::captions {

class SpriteCache;

struct CaptionPage {
    std::vector<Word> words; // may be empty for the classic style
    double start = 0;        // seconds
    double end = 0;          // seconds, after the end adjustment
    int index = 0;           // position in the overlay's page list
};

class CaptionOverlay {
public:
    // Never fails. A word-less cue of several lines (a source line over its translation)
    // keeps its lines together on one page; later lines are marked `secondary`.
    CaptionOverlay(const std::vector<Cue>& cues, CaptionLook look, double duration,
                   std::optional<std::string> hook = std::nullopt);

    // The page on screen at t (10 ms look-ahead), or absent in a gap.
    std::optional<CaptionPage> page(double t) const;
    const CaptionPage* pageAt(double t) const;
    // The punch-in scale at t: 1 up to 1.1 around key words.
    double zoom(double t) const;
    bool hasContent() const;

    const CaptionLook& look() const { return m_look; }
    const std::vector<CaptionPage>& pages() const { return m_pages; }
    double duration() const { return m_duration; }
    const std::optional<std::string>& hook() const { return m_hook; }
    const std::vector<double>& zoomTimes() const { return m_zoomTimes; }
    // The renderer's word pictures of these pages (shared by copies).
    SpriteCache& sprites() const { return *m_sprites; }

private:
    CaptionLook m_look;
    std::vector<CaptionPage> m_pages;
    double m_duration = 0;
    std::optional<std::string> m_hook;
    std::vector<double> m_zoomTimes;
    std::shared_ptr<SpriteCache> m_sprites;
};

} // namespace kestrova::captions
