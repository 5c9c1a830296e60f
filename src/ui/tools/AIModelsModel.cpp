/*
 * Turns the store's state and this computer's figures into the texts, tones and button labels of
 * the page and its cards. Machine::current() gathers the figures from /proc/cpuinfo and
 * VideoModel; the other functions build their result from what they are given and from the
 * constants of VideoModel, and leave the store untouched.
 */
#include "AIModelsModel.h"

#include "aivideo/VideoModelFolder.h"
#include "core/FileRead.h"

#include <QRegularExpression>
#include <QString>

namespace kestrova::ui::models {

using Kind = VideoModelStore::State::Kind;

std::string processorName(const std::string& cpuinfo) {
    // The multiline option lets ^ and $ match at every line of the text. The lazy group leaves
    // trailing blanks to the \s* after it, and simplified() then shrinks inner runs: "model name :
    // Fast  CPU " gives "Fast CPU". Only the first match counts, as the entry is repeated for each
    // logical processor.
    static const QRegularExpression line(QStringLiteral("^model name\\s*:\\s*(.+?)\\s*$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromStdString(cpuinfo));
    return match.hasMatch() ? match.captured(1).simplified().toStdString() : std::string();
}

Machine Machine::current() {
    const FileRead::Result cpuinfo = FileRead::bounded("/proc/cpuinfo", 1 << 20);
    return {.processor = processorName(cpuinfo.bytes),
            .memoryGB = VideoModel::memoryGB(),
            .freeBytes = VideoModel::freeBytes()};
}

std::vector<Fact> videoFacts(const Machine& machine, std::int64_t onDisk) {
    std::vector<Fact> facts{
        {"Download", VideoModel::gb(VideoModel::modelBytes) + " + " +
                         VideoModel::gb(VideoModel::runtimeBytes) + " runtime"},
        {"Needs", "GPU · 16 GB memory"},
        {"This computer",
         (machine.processor.empty() ? std::string("Computer") : machine.processor) + " · " +
             std::to_string(machine.memoryGB) + " GB"},
        {"Free space", VideoModel::gb(machine.freeBytes)},
    };
    if (onDisk >= 1) {
        facts.push_back({"Using", VideoModel::gb(onDisk)});
    }
    return facts;
}

bool offersFolderActions(const VideoModelStore::State& state, std::int64_t onDisk) {
    // Testing the size as well keeps the actions on offer for a paused or failed download that has
    // left data behind.
    return state.kind == Kind::ready || onDisk >= 1;
}

std::string removalText(std::int64_t onDisk) {
    return "This frees " + VideoModel::gb(onDisk) +
           ". Your finished videos aren't affected. You can download the model again any time.";
}

// Each state sets only what differs from the defaults: a neutral tone, no detail, no action, no
// link and no progress. The compact form changes nothing but the link. The switch has no default
// branch, so a compiler can warn when a new state isn't handled.
StatusCard statusCard(const VideoModelStore::State& state, bool compact) {
    using Tone = StatusCard::Tone;
    const std::string name(VideoModel::name);
    StatusCard card;
    switch (state.kind) {
    case Kind::unsupported:
        // There is no action here, since trying again wouldn't change the outcome; the detail
        // names another way to make a video instead.
        card.tone = Tone::warning;
        card.headline = state.text;
        card.detail = "You can still make AI videos here by giving each scene your own clip or "
                      "photo: the AI writer plans the scenes and Kestrova adds the voice, "
                      "captions and music.";
        break;
    case Kind::failed:
        card.tone = Tone::failure;
        card.headline = state.text;
        card.action = "Try Again";
        break;
    case Kind::notInstalled:
        card.headline = "Download the AI video model";
        card.detail = name +
                      " makes every shot on this computer: no account, no upload, no cost per "
                      "video. One-time download of " +
                      VideoModel::gb(VideoModel::totalBytes) +
                      "; it continues where it left off if interrupted.";
        card.action = "Download";
        if (compact) {
            card.link = "Details";
        }
        break;
    case Kind::installing:
        card.headline = "Setting up the AI video model";
        card.detail = "You can keep using Kestrova. Pausing keeps what's downloaded.";
        card.action = "Pause";
        card.showsProgress = true;
        break;
    case Kind::ready:
        card.tone = Tone::success;
        card.headline = "AI video model ready · " + name + " on this computer";
        if (compact) {
            card.link = "Manage";
        }
        break;
    }
    return card;
}

Report writerReport(bool available, const std::string& reason,
                    const std::optional<std::string>& claudePath) {
    // The path matters only when the writer is available: with a path but no availability the
    // report is still the reason, marked as not ready.
    if (available && claudePath) {
        return {"Ready: Claude Code writes through your Claude plan.", true};
    }
    if (available) {
        return {"Ready on this computer.", true};
    }
    return {reason, false};
}

std::string speechText(const std::vector<std::string>& languages) {
    if (languages.empty()) {
        return "No speech recogniser is installed, so subtitles, transcripts, notes and dubbing "
               "can't hear speech yet. Install a pocketsphinx language model with your package "
               "manager.";
    }
    std::string names;
    for (const std::string& language : languages) {
        // The separator goes before every name but the first, so "English" and "German" end as "in
        // 2 languages: English, German." and a single name as "in 1 language: English."
        names += (names.empty() ? "" : ", ") + language;
    }
    return "Subtitles, transcripts, notes and dubbing in " + std::to_string(languages.size()) +
           (languages.size() == 1 ? " language: " : " languages: ") + names + ".";
}

std::vector<Fact> voiceFacts(std::size_t voices, std::size_t languages) {
    return {{"Voices", std::to_string(voices)}, {"Languages", std::to_string(languages)}};
}

} // namespace kestrova::ui::models
