/*
 * Pins down the texts and decisions behind a tool's window, using FrameModel's functions directly
 * with no window open. The cases follow a job through its stages: which sections show, status and
 * result texts, size comparison, preview, and how dropped files are accepted and merged into the
 * list. The last two tests cover FileLoader, which turns dropped links into local paths and saves
 * pasted images as files. Expected strings are compared exactly, so a change of wording has to be
 * made here too.
 */
#include "ui/kit/FrameModel.h"
#include "ui/kit/FileLoader.h"

#include "TestSupport.h"
#include "core/MediaPrep.h"
#include "core/Output.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QUrl>

using namespace kestrova;
using namespace kestrova::ui;
namespace fs = std::filesystem;

namespace {

const ToolInfo& tool(ToolID id) {
    return ToolIDs::info(id);
}

// Reduces paths to file names, so expectations need not contain the scratch folder.
std::vector<std::string> names(const FrameModel::Files& files) {
    std::vector<std::string> shown;
    for (const fs::path& file : files) {
        shown.push_back(file.filename().string());
    }
    return shown;
}

} // namespace

TEST(FrameModel, SectionsFollowInputsAndFiles) {
    struct Case {
        ToolID tool;
        std::size_t files;
        bool dropZone, working;
    };
    // textToSpeech can work with no file and has no drop zone. compressVideo starts with the drop
    // zone alone and gains the working section with its first file.
    for (const Case& c :
         {Case{ToolID::textToSpeech, 0, false, true}, Case{ToolID::compressVideo, 0, true, false},
          Case{ToolID::compressVideo, 1, true, true}, Case{ToolID::trimVideo, 2, true, true}}) {
        SCOPED_TRACE(std::string(ToolIDs::rawValue(c.tool)) + " " + std::to_string(c.files));
        const auto shown = FrameModel::sections(tool(c.tool), c.files);
        EXPECT_EQ(shown.dropZone, c.dropZone);
        EXPECT_EQ(shown.working, c.working);
    }
    // The second argument overrules the first: (true, true) is as disabled as (false, false).
    EXPECT_TRUE(FrameModel::runEnabled(true, false));
    EXPECT_FALSE(FrameModel::runEnabled(false, false));
    EXPECT_FALSE(FrameModel::runEnabled(true, true));
}

TEST(FrameModel, StatusTexts) {
    // Progress is cut down rather than rounded: 0.999 gives 99%, so a job that is nearly complete
    // does not yet read as 100%.
    for (const auto& [progress, text] : std::vector<std::pair<double, const char*>>{
             {0.005, "0%"}, {0.4, "40%"}, {0.999, "99%"}, {1.0, "100%"}}) {
        EXPECT_EQ(FrameModel::percent(progress), QString::fromUtf8(text)) << progress;
    }
    // An empty stage name falls back to the general sentence.
    EXPECT_EQ(FrameModel::runningStatus(""), QStringLiteral("Working on your computer…"));
    EXPECT_EQ(FrameModel::runningStatus("Encoding"), QStringLiteral("Encoding"));
    EXPECT_EQ(FrameModel::failure(std::nullopt), QStringLiteral("Something went wrong."));
    EXPECT_EQ(FrameModel::failure("The file is damaged."), QStringLiteral("The file is damaged."));
}

TEST(FrameModel, ResultHeaderTexts) {
    EXPECT_EQ(FrameModel::doneTitle(1), QStringLiteral("Done"));
    EXPECT_EQ(FrameModel::doneTitle(3), QStringLiteral("Done: 3 files"));
    // Fractions of a second are dropped, so 65.3 is 1:05. From an hour on, the minutes get two
    // digits: 3,725 = 3,600 + 2 × 60 + 5 gives 1:02:05.
    for (const auto& [seconds, text] : std::vector<std::pair<double, const char*>>{
             {0.4, "in under a second"}, {65.3, "in 1:05"}, {3725, "in 1:02:05"}}) {
        EXPECT_EQ(FrameModel::elapsed(seconds), QString::fromUtf8(text)) << seconds;
    }
    // Zero gives no text at all, unlike 0.4, which is under a second.
    EXPECT_EQ(FrameModel::elapsed(0), std::nullopt);
}

TEST(FrameModel, SizeChangeBadges) {
    struct Case {
        int64_t before, after;
        std::optional<const char*> badge;
        FrameModel::Tone tone;
    };
    using enum FrameModel::Tone;
    // A change that rounds to 0% has no badge: 1,000 to 1,004 is 0.4%. Only equal sizes get the
    // "already as small" text. From 1,000 to 129 saves 871 bytes, 87.1%, shown as 87%.
    for (const Case& c :
         {Case{1000, 1000, "Already as small as it gets", neutral},
          Case{1000, 1004, std::nullopt, neutral}, Case{1000, 996, std::nullopt, neutral},
          Case{1000, 2000, "100% bigger", warning}, Case{1000, 129, "87% smaller", good},
          Case{1000, 0, "100% smaller", good}}) {
        SCOPED_TRACE(std::to_string(c.before) + " → " + std::to_string(c.after));
        const auto change = FrameModel::sizeChange(c.before, c.after);
        // Even a case without a badge must return a change, because its sizes are still shown.
        ASSERT_TRUE(change);
        EXPECT_EQ(change->badge,
                  c.badge ? std::optional(QString::fromUtf8(*c.badge)) : std::nullopt);
        EXPECT_EQ(change->tone, c.tone);
    }
    EXPECT_EQ(FrameModel::sizeChange(2'000'000, 129)->sizes, QStringLiteral("2 MB → 129 bytes"));
    EXPECT_FALSE(FrameModel::sizeChange(0, 500)); // a missing input shows nothing
}

TEST(FrameModel, ResultsPairOutputsWithInputsOnlyWhenCountsMatch) {
    const FrameModel::Files three{"a.mov", "b.mov", "c.mov"};
    const FrameModel::Files outputs{"a.mp4", "b.mp4", "c.mp4"};
    EXPECT_TRUE(FrameModel::showsTotal(3, 3));
    // Pairing goes by position: output 1 belongs to input 1, b.mov.
    EXPECT_EQ(FrameModel::original(three, outputs, 1), fs::path("b.mov"));
    EXPECT_FALSE(FrameModel::showsTotal(3, 1));
    // Three inputs merged into one output have no single original, so there is nothing to compare
    // with.
    EXPECT_EQ(FrameModel::original(three, {"all.mp4"}, 0), std::nullopt);
    EXPECT_FALSE(FrameModel::showsTotal(1, 1)); // one output: its row compares instead
    // A new format within the same kind still pairs: video with video, audio with audio, image
    // with image.
    EXPECT_EQ(FrameModel::original({"a.mov"}, {"a.mp4"}, 0), fs::path("a.mov"));
    EXPECT_EQ(FrameModel::original({"a.wav"}, {"a.mp3"}, 0), fs::path("a.wav"));
    EXPECT_EQ(FrameModel::original({"a.png"}, {"a.jpg"}, 0), fs::path("a.png"));
    // A document made from a video is no smaller copy of it.
    for (const char* text : {"talk notes.md", "talk.srt", "talk.txt", "quiz.html"}) {
        EXPECT_EQ(FrameModel::original({"talk.mp4"}, {text}, 0), std::nullopt) << text;
    }
}

TEST(FrameModel, PreviewTakesTheFirstTextLikeOutputOnly) {
    test::ScratchDir dir;
    // The content is plain text, but the extension decides, so this file must be passed over.
    // NOTES.TXT shows that the case of the extension does not matter.
    test::writeFile(dir / "clip.mp4", "not text");
    test::writeFile(dir / "NOTES.TXT", "Hello");
    // The bytes FF and FE never occur in valid UTF-8.
    test::writeFile(dir / "bad.srt", std::string("1\n\xff\xfe broken\n"));
    test::writeFile(dir / "good.md", "# Fine");
    EXPECT_EQ(FrameModel::previewText({dir / "clip.mp4", dir / "NOTES.TXT"}),
              QStringLiteral("Hello"));
    // The first output with a text extension settles the matter: when it cannot be decoded or
    // read, there is no preview, even though good.md would do.
    EXPECT_EQ(FrameModel::previewText({dir / "bad.srt", dir / "good.md"}), std::nullopt);
    EXPECT_EQ(FrameModel::previewText({dir / "missing.txt", dir / "good.md"}), std::nullopt);
    EXPECT_EQ(FrameModel::previewText({dir / "clip.mp4"}), std::nullopt);

    const QString long30k(30000, QLatin1Char('x'));
    const QString shown = FrameModel::shownPreview(long30k);
    // 20,000 characters are kept and the ellipsis adds one.
    EXPECT_EQ(shown.size(), 20001);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("x…")));
    // A character made of two code units is counted once and never cut in two.
    const QString emoji = QString::fromUtf8("😀").repeated(20001);
    // Each emoji takes two code units, so the 20,000 that are kept fill 40,000 units. A limit
    // counted in units would stop after 10,000 of them.
    EXPECT_EQ(FrameModel::shownPreview(emoji), QString::fromUtf8("😀").repeated(20000) + "…");
    // A text exactly at the limit stays whole and gets no ellipsis.
    EXPECT_EQ(FrameModel::shownPreview(QString(20000, QLatin1Char('y'))).size(), 20000);
}

TEST(FrameModel, DropZoneTexts) {
    struct Case {
        ToolID tool;
        const char* title;
        const char* choose;
        const char* add;
    };
    // The wording depends on the kind of input and on whether the tool takes several files. Tools
    // for one file use the singular and offer "Choose Another…", since a new file replaces the
    // listed one, as the merge test shows for trimVideo.
    for (const Case& c :
         {Case{ToolID::compressImage, "Drop photos here", "Choose Files…", "Add Files…"},
          Case{ToolID::passportPhoto, "Drop a photo here", "Choose File…", "Choose Another…"},
          Case{ToolID::extractAudio, "Drop videos here", "Choose Files…", "Add Files…"},
          Case{ToolID::boostVolume, "Drop audio files here", "Choose Files…", "Add Files…"},
          Case{ToolID::cutAudio, "Drop an audio file here", "Choose File…", "Choose Another…"},
          Case{ToolID::compressVideo, "Drop videos here", "Choose Files…", "Add Files…"},
          Case{ToolID::trimVideo, "Drop a video here", "Choose File…", "Choose Another…"},
          Case{ToolID::transcribe, "Drop a video here", "Choose File…", "Choose Another…"},
          Case{ToolID::vocalRemover, "Drop an audio file here", "Choose File…", "Choose Another…"},
          Case{ToolID::audioToVideo, "Drop an audio file here", "Choose File…",
               "Choose Another…"}}) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(FrameModel::dropTitle(tool(c.tool)), QString::fromUtf8(c.title));
        EXPECT_EQ(FrameModel::chooseLabel(tool(c.tool)), QString::fromUtf8(c.choose));
        EXPECT_EQ(FrameModel::addLabel(tool(c.tool)), QString::fromUtf8(c.add));
    }
    EXPECT_EQ(FrameModel::countText(1), QStringLiteral("1 file"));
    EXPECT_EQ(FrameModel::countText(2), QStringLiteral("2 files"));
}

TEST(FrameModel, IntakeKeepsAcceptedFilesAndCountsTheRest) {
    // Accepted files keep their order, and the unsupported one in between is only counted.
    const auto several =
        FrameModel::intake(tool(ToolID::compressVideo), {"a.mp4", "notes.txt", "b.mov", "c.mkv"});
    EXPECT_EQ(names(several.taken), (std::vector<std::string>{"a.mp4", "b.mov", "c.mkv"}));
    EXPECT_EQ(several.rejected, QStringLiteral("1 file(s) skipped: not a supported type."));

    // A tool for one file keeps the first. The surplus b.mp4 is of a supported type, so no message
    // about skipped files appears.
    const auto one = FrameModel::intake(tool(ToolID::trimVideo), {"a.mp4", "b.mp4"});
    EXPECT_EQ(names(one.taken), (std::vector<std::string>{"a.mp4"}));
    EXPECT_EQ(one.rejected, std::nullopt);

    // A folder is judged by its name like a file: only a tool that takes any item takes it.
    test::ScratchDir dir;
    fs::create_directory(dir / "Holiday");
    EXPECT_EQ(FrameModel::intake(tool(ToolID::compressVideo), {dir / "Holiday"}).rejected,
              QStringLiteral("1 file(s) skipped: not a supported type."));
    EXPECT_EQ(FrameModel::intake(tool(ToolID::convertToMP4), {dir / "Holiday"}).taken.size(), 1u);
    // Offering nothing is not a rejection, so there is no message.
    EXPECT_EQ(FrameModel::intake(tool(ToolID::compressVideo), {}).rejected, std::nullopt);
}

TEST(FrameModel, MergeSkipsListedFilesAndTheirConvertedCopies) {
    test::ScratchDir dir;
    const fs::path original = dir / "old.avi";
    const fs::path copy = dir / "old converted.mp4";
    // Records that copy was made from original. Neither file is created on disk, which is why both
    // details below read 0 bytes.
    MediaPrep::alias(copy, original);
    const ToolInfo& several = tool(ToolID::compressVideo);
    // Of the four files offered, original is already listed through its converted copy, a.mp4 is
    // listed itself, and the second b.mp4 repeats the first, so one b.mp4 is added at the end.
    EXPECT_EQ(names(FrameModel::merge(several, {copy, dir / "a.mp4"},
                                      {original, dir / "a.mp4", dir / "b.mp4", dir / "b.mp4"})),
              (std::vector<std::string>{"old converted.mp4", "a.mp4", "b.mp4"}));
    // For a tool that takes one file, the new file replaces the old instead of joining it.
    EXPECT_EQ(names(FrameModel::merge(tool(ToolID::trimVideo), {dir / "a.mp4"}, {dir / "b.mp4"})),
              (std::vector<std::string>{"b.mp4"}));
    EXPECT_EQ(FrameModel::fileDetail(copy),
              QStringLiteral("0 bytes · converted to MP4 for editing"));
    EXPECT_EQ(FrameModel::fileDetail(original), QStringLiteral("0 bytes"));
}

TEST(FileLoader, DropsGiveLocalFilesByName) {
    QMimeData data;
    // The order is deliberately not sorted, and the web link among the six must be left out, so
    // five names remain.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/m/b.mp4")),
                  QUrl(QStringLiteral("https://example.com/a.mp4")),
                  QUrl::fromLocalFile(QStringLiteral("/m/a.mp4")),
                  QUrl::fromLocalFile(QStringLiteral("/m/B.mp4")),
                  QUrl::fromLocalFile(QString::fromUtf8("/m/e\u0301.mp4")),
                  QUrl::fromLocalFile(QString::fromUtf8("/m/\u00e9a.mp4"))});
    // Upper case before lower case; the decomposed é sorts as the composed one.
    EXPECT_EQ(names(FileLoader::urls(data)),
              (std::vector<std::string>{"B.mp4", "a.mp4", "b.mp4", "e\u0301.mp4", "\u00e9a.mp4"}));
    // A drop with nothing but web links gives an empty list, not an error.
    QMimeData links;
    links.setUrls({QUrl(QStringLiteral("https://example.com/"))});
    EXPECT_TRUE(FileLoader::urls(links).empty());
}

TEST(FileLoader, PastedImagesAreWrittenUnderFreshNames) {
    EXPECT_EQ(FrameModel::pastedImageTitle(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9))),
              QStringLiteral("Pasted image 2025-03-07 at 14.05.09"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Two saves in a row normally fall within the same second, where the time in the title alone
    // would give both the same name.
    const auto first = FileLoader::savePasted(image);
    const auto second = FileLoader::savePasted(image);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]); // the earlier paste is kept
    EXPECT_EQ(first[0].parent_path(), Prefs::outputFolderURL());
    EXPECT_TRUE(first[0].filename().string().starts_with("Pasted image "));
    // Loading the file back shows that a readable image was written, not just a name reserved.
    EXPECT_FALSE(QImage(QString::fromStdString(second[0].string())).isNull());
    // Counts everything in the output folder, so this holds only while nothing else in the same
    // test process has written there.
    EXPECT_EQ(std::distance(fs::directory_iterator(first[0].parent_path()), {}), 2);
}
