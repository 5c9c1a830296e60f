// The checks of the AI pipelines on the run's video, with the settings their pages use.
#include "SelfTest.h"

#include "captions/CaptionOverlay.h"
#include "captions/CaptionRenderer.h"
#include "captions/CaptionStyle.h"
#include "captions/Hinglish.h"
#include "core/Format.h"
#include "core/Output.h"
#include "language/AIWriter.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"
#include "language/TranslationBroker.h"
#include "media/audio/AudioEngine.h"
#include "media/video/ClipFrames.h"
#include "photo/ImageEngine.h"
#include "pipelines/AIEditJob.h"
#include "pipelines/AudioToVideoJob.h"
#include "pipelines/CaptionBurn.h"
#include "pipelines/DubJob.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/ShortsJob.h"
#include "pipelines/TextToVideoJob.h"
#include "pipelines/TitlesJob.h"
#include "pipelines/TranscriptFiles.h"
#include "pipelines/TranslateJob.h"

#include <QFont>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace kestrova::SelfTest {

namespace fs = std::filesystem;

namespace {

using captions::CaptionLook;
using captions::CaptionStyle;

// Keeps the order of the paths, so a step that runs several jobs reports their outputs in the
// order they were made.
void append(Files& files, const Files& more) {
    files.insert(files.end(), more.begin(), more.end());
}

// A contact sheet of every caption style: 7 columns of 270 × 480 tiles on grey.
Files styles(const Context& c) {
    std::vector<Cue> cues = timedCues("The secret to making money with apps", 0, 3, 100);
    // Needs two words, since the second one is marked. Giving it both emphasis and an emoji lets
    // one sheet show how each style draws the two.
    if (!cues.empty() && cues.front().words.size() > 1) {
        cues.front().words[1].emphasis = true;
        cues.front().words[1].emoji = "🤫";
    }
    const auto& all = captions::allStyles();
    const int columns = 7;
    const QSize tile(270, 480);
    // Adding columns - 1 before dividing rounds up: 14 styles give 20 / 7 = 2 rows and 15 give 21
    // / 7 = 3. No styles give 6 / 7 = 0 rows, so the sheet below has no height and is null.
    const int rows = static_cast<int>((all.size() + columns - 1) / columns);
    QImage sheet(columns * tile.width(), rows * tile.height(), QImage::Format_RGBA8888);
    // QImage is also null when its memory can't be allocated. The step then returns no files,
    // which the runner still counts as passed.
    if (sheet.isNull()) {
        return {};
    }
    sheet.fill(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    QPainter painter(&sheet);
    QFont label;
    label.setBold(true);
    label.setPixelSize(16);
    painter.setFont(label);
    painter.setPen(Qt::white);
    for (size_t i = 0; i < all.size(); ++i) {
        CaptionLook look = CaptionLook::vertical(all[i]);
        look.progressBar = true;
        const captions::CaptionOverlay overlay(cues, look, 3, std::nullopt);
        const auto image = captions::CaptionRenderer::image(overlay, 0.95, tile);
        // A style without an image leaves its tile grey and unlabelled. The position comes from i
        // and not from a count of drawn tiles, so the styles after it keep their places.
        if (!image) {
            continue;
        }
        // The remainder picks the column and the quotient the row: style 9 has 9 % 7 = 2 and 9 / 7
        // = 1, so its tile starts at (540, 480).
        const QPoint at(static_cast<int>(i % columns) * tile.width(),
                        static_cast<int>(i / columns) * tile.height());
        painter.drawImage(at, *image);
        // Drawn after the image so the name lies on top of it. The point is the text's baseline,
        // 50 pixels below the tile's top edge, not the top of the letters.
        painter.drawText(at + QPoint(10, 50), QString::fromStdString(captions::label(all[i])));
    }
    // Ends the drawing before the sheet is read for saving; the painter would otherwise stay
    // active on it until the function returns.
    painter.end();
    const fs::path result = Output::url("caption styles", "png", c.reporter->context());
    ImageEngine::write(sheet, result, ImageFormat::png(), 1.0);
    return {result};
}

// Takes the caption lines, edits the first, picks a hook from the edited list and exports
// everything together. The order matters: a hook picked before the edit could come from text that
// the exported files no longer hold.
Files subtitles(const Context& c) {
    auto [cues, duration] = pipelines::captionLines(c.video, c.language, false, *c.reporter);
    std::string first;
    // Logs at most the first four lines as a sample, and fewer when the video has fewer, so the
    // index never passes the end.
    for (size_t i = 0; i < std::min<size_t>(4, cues.size()); ++i) {
        // The parentheses around the bracketed time are needed: without them the separator and "["
        // would be two plain character pointers, which can't be added.
        first += (i > 0 ? " | " : "") + ("[" + Format::time(cues[i].start) + "] ") + cues[i].text;
    }
    log("    " + std::to_string(cues.size()) + " lines: " + first);
    // Calling front() on an empty list is undefined, so a video without speech skips the edit and
    // goes on to the export with no lines.
    if (!cues.empty()) {
        cues.front() = pipelines::retime(cues.front(), cues.front().text + " (edited)");
    }
    CaptionLook look;
    look.style = CaptionStyle::Hustle;
    look.zoomOnKeyWords = look.progressBar = look.hookTitle = look.emphasis = true;
    const auto hook = pipelines::hookLine(cues, c.reporter->context());
    log("    hook: " + hook.value_or("-"));
    return pipelines::exportSubtitles(
        c.video, cues,
        {.files = {pipelines::SubtitleFile::srt, pipelines::SubtitleFile::vtt,
                   pipelines::SubtitleFile::txt},
         .isBurned = true,
         .look = look,
         .hook = hook,
         .suffix = ""},
        *c.reporter);
}

// The common starting look of the classic, translate and review steps. It returns a fresh value,
// so the font and colour that classic sets on its copy don't reach the other two.
CaptionLook classicLook() {
    CaptionLook look;
    look.style = CaptionStyle::Classic;
    return look;
}

Files classic(const Context& c) {
    const auto lines = pipelines::captionLines(c.video, c.language, false, *c.reporter);
    CaptionLook look = classicLook();
    look.font = captions::CaptionFont::Georgia;
    look.fontStyle = captions::CaptionFontStyle::Italic;
    // Takes the second colour of the list. The index is not checked, so the list has to keep at
    // least two entries.
    look.textColor = captions::classicColors()[1].color;
    look.position = captions::CaptionPosition::Top;
    return pipelines::exportSubtitles(
        c.video, lines.cues, {.isBurned = true, .look = look, .suffix = "classic"}, *c.reporter);
}

// Without Claude, the targets the installed offline pairs can't produce are left out.
Files translate(const Context& c) {
    std::vector<std::string> targets;
    for (const std::string_view target :
         {std::string_view("es"), pipelines::hinglishCode, std::string_view("fr")}) {
        // The installed pairs are looked up only when Claude is not the writer, because the first
        // test ends the condition. The source is the fixed "en", which matches the en-US speech
        // language that run() puts in the context.
        if (AIWriter::usesClaude() ||
            TranslationBroker::modeFor(TranslationBroker::installedPairs(), "en",
                                       std::string(target))) {
            targets.emplace_back(target);
        } else {
            // A target left out is only logged and does not fail the step, so a pass here doesn't
            // prove that all three languages were made; the log has to be read as well.
            log("    " + std::string(target) +
                " left out: no offline pair and Claude is not the AI writer");
        }
    }
    return pipelines::translateSubtitles({.file = c.video,
                                          .language = c.language,
                                          .targets = targets,
                                          .dual = true,
                                          .burn = true,
                                          .look = classicLook()},
                                         *c.reporter);
}

std::optional<std::string> spanishVoice() {
    const auto voice = TTSEngine::defaultVoice("es");
    // The conditional needs one type for both branches, and a string and nullopt share none, hence
    // the spelled-out optional. Without a default Spanish voice the dub request gets no voice at
    // all.
    return voice ? std::optional<std::string>(voice->identifier) : std::nullopt;
}

// Dubs straight from the video with a chosen voice, some original sound and an extra track. The
// dub in review covers the other side: prepared lines, no voice named, the original at 0 and no
// extra track.
Files dub(const Context& c) {
    return pipelines::dubVideo({.file = c.video,
                                .language = c.language,
                                .target = "es",
                                .voice = spanishVoice(),
                                .keepMusic = true,
                                .originalVolume = 0.1f,
                                .alsoTrack = true},
                               *c.reporter);
}

// Runs the mixer three times on the same video, once per mode; the run's own track is used only by
// the last. If one run throws, the paths gathered so far are lost with the local list, and the log
// shows just the failure.
Files music(const Context& c) {
    using pipelines::MusicMode;
    Files files = pipelines::mixMusic(
        {.file = c.video, .mode = MusicMode::voiceOnly, .level = 0, .saveStems = true},
        *c.reporter);
    append(files, pipelines::mixMusic({.file = c.video, .mode = MusicMode::duck, .level = 0.15f},
                                      *c.reporter));
    append(files, pipelines::mixMusic({.file = c.video,
                                       .mode = MusicMode::replace,
                                       .level = 0.6f,
                                       .track = c.track,
                                       .duckTrack = true},
                                      *c.reporter));
    return files;
}

Files studio(const Context& c) {
    return {
        pipelines::removeNoise({.file = c.video, .strength = DSP::Strength::studio}, *c.reporter)};
}

Files editor(const Context& c) {
    pipelines::AIEditRequest request;
    request.file = c.video;
    request.language = c.language;
    request.pause = 0.7;
    request.targetSeconds = 15;
    const pipelines::AIEditResult result = pipelines::editVideo(request, *c.reporter);
    for (const auto& cut : result.plan.cuts) {
        // The kind is copied into a string because %s needs terminated text. The copy lives until
        // the whole log call ends, so its pointer stays valid while the line is made. A long cut
        // text is shortened, since formatted() holds at most 511 characters.
        log(formatted("    cut %s %.2f–%.2f %s", std::string(pipelines::rawValue(cut.kind)).c_str(),
                      cut.range.lower, cut.range.upper, cut.text.c_str()));
    }
    // Puts the planned length beside the full one, so the reader can see how near the plan came to
    // the 15 seconds asked for.
    log(formatted("    %.1f s → %.1f s", result.plan.duration, result.plan.kept()));
    return result.files;
}

// The settings shared by the shorts step (2 clips, length 15) and the review step (1 clip, length
// 10). Callers change the returned copy: shorts adds metadata, review replaces the look and names
// its own moment. A new default set here reaches both.
pipelines::ShortsRequest shortsRequest(const Context& c, int count, double length) {
    pipelines::ShortsRequest request;
    request.file = c.video;
    request.language = c.language;
    request.count = count;
    request.length = length;
    request.look = CaptionLook::vertical(CaptionStyle::Creator);
    request.look.emphasis = true;
    request.follow = true;
    request.hooks = true;
    return request;
}

Files shorts(const Context& c) {
    pipelines::ShortsRequest request = shortsRequest(c, 2, 15);
    request.metadata = true;
    return pipelines::makeShorts(request, *c.reporter);
}

Files kit(const Context& c) {
    return pipelines::titlesAndChapters({.file = c.video, .language = c.language}, *c.reporter);
}

// The one video made without the run's files: the script is fixed text, so only the reporter is
// taken from the context.
Files textVideo(const Context& c) {
    pipelines::TextToVideoRequest request;
    request.script = "Three habits change everything. Sleep eight hours. Walk every morning. "
                     "Drink more water than coffee.";
    request.title = "Three habits";
    request.aspect = captions::VideoAspect::Vertical;
    // Uses the first theme, while audioVideo uses the second, so the two steps together show two
    // themes. Both index the list unchecked, which therefore needs at least two entries.
    request.theme = captions::VideoTheme::all()[0];
    request.look = CaptionLook::vertical(CaptionStyle::Karaoke);
    request.look.zoomOnKeyWords = request.look.progressBar = request.look.hookTitle =
        request.look.emphasis = true;
    request.hookTitle = "3 habits that change everything";
    return pipelines::textToVideo(request, *c.reporter);
}

Files audioVideo(const Context& c) {
    pipelines::AudioToVideoRequest request;
    // The run's video itself is handed over as the source of sound, so the step needs no separate
    // audio file.
    request.file = c.video;
    request.title = "Small apps";
    request.aspect = captions::VideoAspect::Square;
    request.theme = captions::VideoTheme::all()[1];
    request.captionLanguage = c.language;
    request.wave = captions::WaveStyle::Bars;
    request.look = CaptionLook::vertical(CaptionStyle::Sunset);
    return pipelines::audioToVideo(request, *c.reporter);
}

// The edit-before-export roads of translation, dubbing, shorts and transcripts, each with
// one line changed by hand.
Files review(const Context& c) {
    // Four parts run one after another, and a throw in one skips the rest. Each part asks for a
    // draft, changes its first entry when there is one, and passes the result to the job that
    // writes the files. The changed text is easy to spot in the outputs, which shows whether the
    // edit was carried through.
    Reporter& r = *c.reporter;
    Files files;
    const std::vector<std::string> targets{"es", "fr"};
    std::vector<std::string> offered;
    for (const std::string& target : targets) {
        // The same rule as in translate, but a target left out here is not logged.
        if (AIWriter::usesClaude() ||
            TranslationBroker::modeFor(TranslationBroker::installedPairs(), "en", target)) {
            offered.push_back(target);
        }
    }
    auto drafts = pipelines::translationDrafts(c.video, c.language, offered, r);
    // Both tests are needed: the list of drafts may be empty when no target could be offered, and
    // a draft may have no lines.
    if (!drafts.drafts.empty() && !drafts.drafts.front().lines.empty()) {
        // A reference, so the new cue replaces the one inside the draft and travels with it into
        // the request below.
        Cue& first = drafts.drafts.front().lines.front();
        first = pipelines::retime(first, "LÍNEA CORREGIDA");
    }
    // The target list stays empty because the languages come with the reviewed drafts. These are
    // moved into the request, so nothing below may read them again.
    append(files, pipelines::translateSubtitles({.file = c.video,
                                                 .language = c.language,
                                                 .targets = {},
                                                 .dual = true,
                                                 .burn = false,
                                                 .look = classicLook(),
                                                 .reviewed = std::move(drafts)},
                                                r));

    std::vector<Cue> lines = pipelines::dubDraft(c.video, c.language, "es", r);
    if (!lines.empty()) {
        lines.front() = pipelines::retime(lines.front(), "Hola a todos, esta línea fue corregida.");
    }
    append(files, pipelines::dubVideo({.file = c.video,
                                       .language = c.language,
                                       .target = "es",
                                       .keepMusic = true,
                                       .originalVolume = 0,
                                       .alsoTrack = false,
                                       .lines = lines},
                                      r));

    const auto clips = pipelines::shortsPlan(c.video, c.language, 2, 10, true, r);
    std::string moments;
    for (const auto& clip : clips) {
        // Gives each moment as start–end and hook, parted by " | ", with "-" for a moment that has
        // no hook.
        moments += (moments.empty() ? "" : " | ") + Format::time(clip.range.lower) + "–" +
                   Format::time(clip.range.upper) + " " + clip.hook.value_or("-");
    }
    log("    moments: " + moments);
    // An empty plan makes no short and does not fail the step; the empty "moments:" line in the
    // log is then the only sign.
    if (!clips.empty()) {
        pipelines::ShortsRequest request = shortsRequest(c, 1, 10);
        request.look = CaptionLook::vertical(CaptionStyle::Hustle);
        // Keeps the first planned range but swaps in a hook of its own. One moment is given, in
        // line with the count of 1 in the request.
        request.moments = std::vector<pipelines::ShortMoment>{
            {.range = clips.front().range, .hook = "MY OWN HOOK"}};
        append(files, pipelines::makeShorts(request, r));
    }

    const Transcript transcript = SpeechEngine::transcribe(c.video, c.language, r);
    // Works on whole sentences, which are turned back into a transcript after the edit. With no
    // sentences the edit is skipped and the writer still runs.
    std::vector<Cue> sentences = transcript.sentences();
    if (!sentences.empty()) {
        sentences.front() = pipelines::retime(sentences.front(), "Corrected first sentence.");
    }
    append(files, pipelines::writeTranscript(pipelines::reviewedTranscript(sentences), c.video,
                                             {TranscriptFormat::txt, TranscriptFormat::srt}, r));
    return files;
}

// Only prints each sample beside its Latin spelling. Nothing is compared, so a wrong spelling
// still passes and has to be noticed by the person reading the log.
Files hinglish(const Context&) {
    for (const char* sample :
         {"नमस्ते", "छोटे ऐप्स से पैसा कमाने का रहस्य यहां है।", "आपको सबसे पहले एक असली समस्या चाहिए",
          "मैं आज बहुत खुश हूँ", "हिंदी", "ज़िंदगी"}) {
        log(std::string("    ") + sample + " → " + captions::Hinglish::latin(sample));
    }
    return {};
}

// A frame saved as PNG, then fitted under two sizes.
Files frameUnderKB(const Context& c) {
    ClipFrames frames(c.video, ImageEngine::kMaxPixelSide, c.reporter->context());
    const QImage frame = frames.image(2.0);
    // Throws where styles would return an empty list, so an unreadable frame counts as a failed
    // step.
    if (frame.isNull()) {
        throw KestrovaError("No frame could be read at 2 seconds.");
    }
    const fs::path result = Output::url("frame", "png", c.reporter->context());
    ImageEngine::write(frame, result, ImageFormat::png(), 1.0);
    log("    source " + Format::bytes(Format::size(result)));
    // The two fits below report to this silent reporter, which keeps their status lines out of the
    // log.
    auto silent = Reporter::silent(*c.reporter);
    // Both fits start from the same full PNG, so the 30 KB picture is not made from the one
    // already reduced to 100 KB. The files are listed as source, 100, 30.
    return {result, ImageEngine::fitToKB(result, 100, std::nullopt, *silent),
            ImageEngine::fitToKB(result, 30, std::nullopt, *silent)};
}

// Personal voices don't exist on this platform: the line says none.
Files voices(const Context&) {
    log("    Personal Voice: status 0, 0 voice(s)");
    for (const char* language : {"es", "hi", "fr", "de"}) {
        std::string names;
        const auto found = TTSEngine::voices(std::string_view(language));
        // Names at most four voices per language. A language without voices prints an empty list
        // after its colon and does not fail the step.
        for (size_t i = 0; i < std::min<size_t>(4, found.size()); ++i) {
            names += (i > 0 ? ", " : "") + found[i].name;
        }
        log(std::string("    ") + language + ": " + names);
    }
    return {};
}

Files compressAudio(const Context& c) {
    return {AudioEngine::process(c.video, AudioFormat::m4a, 64000, {}, "compressed", *c.reporter)};
}

} // namespace

// The table ties each name, as typed in the step list of the command line, to its function, and
// its order is the running order. A new check needs a row here to run at all.
std::vector<Step> pipelineSteps(const Context& context) {
    using Check = Files (*)(const Context&);
    const std::pair<const char*, Check> checks[] = {
        {"styles", styles},
        {"subtitles", subtitles},
        {"classic", classic},
        {"translate", translate},
        {"dub", dub},
        {"music", music},
        {"studio", studio},
        {"editor", editor},
        {"shorts", shorts},
        {"kit", kit},
        {"textvideo", textVideo},
        {"audiovideo", audioVideo},
        {"hinglish", hinglish},
        {"kb", frameUnderKB},
        {"voices", voices},
        {"compressaudio", compressAudio},
        {"review", review},
    };
    std::vector<Step> steps;
    for (const auto& [name, check] : checks) {
        // Each step holds its own copy of the context, so it stays valid after the caller's is
        // gone or changed. The copies share one reporter through its pointer; when run() later
        // sets another reporter, these steps keep the first.
        steps.push_back({name, [check, context] { return check(context); }});
    }
    return steps;
}

} // namespace kestrova::SelfTest
