/*
 * Pins down the tool catalog: which tools exist, in what order, which files they accept and how
 * search finds them. A path goes through the catalog to an ordered list of offers, while questions
 * about a single tool go through its table row, looked up by id. The order is part of the
 * contract, since lists of titles are compared as a whole. Adding, renaming or moving a tool
 * therefore means updating the counts, positions and title lists here.
 */
#include "core/Catalog.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Keeps the order of the rows, so comparing the result also checks the sequence of the offers.
std::vector<std::string> titles(const std::vector<ToolInfo>& rows) {
    std::vector<std::string> result;
    for (const ToolInfo& row : rows) {
        result.push_back(row.title);
    }
    return result;
}

TEST(Catalog, ListsThirtyTwoToolsWithTheAIVideoSwitchOff) {
    // The full table has 33 rows and the visible list 32; the difference is the AI video row,
    // which the loop below proves absent.
    EXPECT_EQ(Catalog::everything().size(), 33u);
    ASSERT_EQ(Catalog::all().size(), 32u);
    for (const ToolInfo& row : Catalog::all()) {
        EXPECT_NE(row.id, ToolID::aiVideo);
    }
    // A hidden tool can still be looked up by id; being switched off affects the lists, not the
    // lookup.
    EXPECT_EQ(ToolIDs::info(ToolID::aiVideo).title, "AI Video");
    const auto ai = Catalog::tools(ToolCategory::ai);
    ASSERT_EQ(ai.size(), 15u);
    EXPECT_EQ(ai.front().id, ToolID::autoSubtitles);
    EXPECT_EQ(ToolIDs::allCases().size(), 33u);
    // The AI video is the last case but the table's 18th row, the first AI one.
    EXPECT_EQ(ToolIDs::allCases().back(), ToolID::aiVideo);
    EXPECT_EQ(ToolIDs::allCases()[17], ToolID::autoSubtitles);
    EXPECT_EQ(Catalog::everything()[16].id, ToolID::passportPhoto);
    EXPECT_EQ(Catalog::everything()[17].id, ToolID::aiVideo);
    EXPECT_EQ(Catalog::everything().back().id, ToolID::titlesChapters);
    // Table order and case order differ: position 17 is autoSubtitles among the cases but aiVideo
    // in the table. Using a case's position as a table index would return the wrong row, and the
    // first check catches that. The second makes sure each raw value is unique and reads back to
    // its own id.
    for (ToolID id : ToolIDs::allCases()) {
        EXPECT_EQ(ToolIDs::info(id).id, id);
        EXPECT_EQ(ToolIDs::fromRawValue(ToolIDs::rawValue(id)), id);
    }
}

// A spelling that differs in case alone gives no value rather than a near match. Tools begin with
// a small letter and categories with a capital.
TEST(Catalog, RawValuesAreCaseSensitive) {
    EXPECT_EQ(ToolIDs::fromRawValue("trimVideo"), ToolID::trimVideo);
    EXPECT_FALSE(ToolIDs::fromRawValue("TrimVideo"));
    EXPECT_EQ(ToolCategories::fromRawValue("Video"), ToolCategory::video);
    EXPECT_FALSE(ToolCategories::fromRawValue("video"));
}

// The titles stand in the order the catalog must offer them, with the catch-all Convert to MP4 at
// the end.
const std::vector<std::string> kVideoOffers{
    "Trim Video",       "Compress Video", "Video to GIF",       "Compress to Size",
    "Remove Audio",     "Extract Audio",  "Audio Cutter",       "Increase Volume",
    "Compress Audio",   "Auto Subtitles", "Transcribe to Text", "Video Translator",
    "Noise Remover",    "Remove Music",   "AI Video Editor",    "AI Shorts Maker",
    "Lecture to Notes", "AI Dubbing",     "Titles & Chapters",  "Convert to MP4"};

// The container must not change the offers: mkv, mov and an upper-case MP4 give the same list.
TEST(Catalog, OffersTheSameTwentyToolsForForeignAndNativeVideo) {
    EXPECT_EQ(titles(Catalog::tools("/x/clip.mkv")), kVideoOffers);
    EXPECT_EQ(titles(Catalog::tools("/x/clip.mov")), kVideoOffers);
    EXPECT_EQ(titles(Catalog::tools("/x/CLIP.MP4")), kVideoOffers);
}

// Sound without a picture is no video: no video tool takes it, nor offers it to open.
TEST(Catalog, OffersAudioFilesOnlyTheToolsThatTakeSound) {
    const std::vector<std::string> expected{
        "Audio Converter",    "Audio Cutter",     "Increase Volume",  "Compress Audio",
        "Transcribe to Text", "Noise Remover",    "Audio to Video",   "Remove Music",
        "Vocal Remover",      "Lecture to Notes", "Titles & Chapters"};
    EXPECT_EQ(titles(Catalog::tools("/x/song.mp3")), expected);
    EXPECT_EQ(titles(Catalog::tools("/x/song.ogg")), expected); // foreign audio
    for (ToolID video : {ToolID::trimVideo, ToolID::compressVideo, ToolID::videoToGIF,
                         ToolID::extractAudio, ToolID::autoSubtitles}) {
        SCOPED_TRACE(ToolIDs::rawValue(video));
        EXPECT_FALSE(ToolIDs::info(video).accepts("/x/song.mp3"));
        EXPECT_FALSE(ToolIDs::info(video).accepts("/x/song.ogg"));
        EXPECT_TRUE(ToolIDs::info(video).accepts("/x/clip.mp4"));
        // The open panel has to agree with accepts(): a sound extension listed here would let the
        // user pick a file the tool then refuses. Extensions are listed without a dot, in lower
        // case.
        const auto panel = ToolIDs::info(video).panelExtensions();
        EXPECT_EQ(std::find(panel.begin(), panel.end(), "mp3"), panel.end());
        EXPECT_EQ(std::find(panel.begin(), panel.end(), "m4a"), panel.end());
    }
}

// Accepting a file and being offered for it are separate rules. Convert to MP4 takes any path, but
// listing it for a text file or a name without an extension would be noise, so the offers stay
// empty.
TEST(Catalog, OffersNothingForUntypedOrTextFilesButConvertStillAcceptsThem) {
    EXPECT_TRUE(Catalog::tools("/x/notes.txt").empty());
    EXPECT_TRUE(Catalog::tools("/x/README").empty());
    EXPECT_TRUE(ToolIDs::info(ToolID::convertToMP4).accepts("/x/notes.txt"));
    EXPECT_TRUE(ToolIDs::info(ToolID::convertToMP4).accepts("/x/README"));
}

TEST(Catalog, MatchesPicturesRegardlessOfExtensionCase) {
    const auto offers = titles(Catalog::tools("/x/photo.HEIC"));
    EXPECT_EQ(offers,
              (std::vector<std::string>{"HEIC to JPG", "Convert Image", "Remove Background",
                                        "Compress Image", "Resize Image", "Passport Photo"}));
    EXPECT_FALSE(ToolIDs::info(ToolID::heicToJPG).accepts("/x/photo.png"));
}

// One search: the text as typed and the titles it must find, in catalog order.
struct SearchCase {
    std::string query;
    std::vector<std::string> titles;
};

class CatalogSearch : public ::testing::TestWithParam<SearchCase> {};

// Walks the visible list, so a match on the switched-off AI video row would not show up here.
TEST_P(CatalogSearch, MatchesTitleBlurbKeywordsAndCategoryInOrder) {
    std::vector<std::string> found;
    for (const ToolInfo& row : Catalog::all()) {
        if (row.matches(GetParam().query)) {
            found.push_back(row.title);
        }
    }
    EXPECT_EQ(found, GetParam().titles);
}

// "  MP3 " shows that outer spaces and letter case are ignored. "audio video" finds nothing
// although the title "Audio to Video" contains both words, so the query is matched as one phrase
// and not word by word. "KARAOKE" finds a tool whose title lacks the word, so the match comes from
// its other text.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogSearch,
    ::testing::Values(SearchCase{"  MP3 ", {"Audio Converter", "Extract Audio"}},
                      SearchCase{"audio video", {}}, SearchCase{"video audio", {"Audio to Video"}},
                      SearchCase{"KARAOKE", {"Vocal Remover"}}));

// A query of blanks counts as no query, so the whole list stays visible while the user has typed
// nothing but spaces or tabs.
TEST(Catalog, EmptySearchMatchesEverything) {
    for (const ToolInfo& row : Catalog::all()) {
        EXPECT_TRUE(row.matches(" \t"));
    }
}

TEST(Catalog, OpenPanelsOfferForeignFormatsToVideoAndAudioTools) {
    const auto video = ToolIDs::info(ToolID::trimVideo).panelExtensions();
    EXPECT_NE(std::find(video.begin(), video.end(), "mkv"), video.end());
    EXPECT_NE(std::find(video.begin(), video.end(), "mov"), video.end());
    const auto audio = ToolIDs::info(ToolID::convertAudio).panelExtensions();
    EXPECT_NE(std::find(audio.begin(), audio.end(), "opus"), audio.end());
    EXPECT_EQ(std::find(audio.begin(), audio.end(), "mkv"), audio.end());
    // An empty extension list does not mean "any file": text to speech has no extensions and also
    // answers false to panelTakesAnyFile() below. Callers have to ask both.
    EXPECT_TRUE(ToolIDs::info(ToolID::textToSpeech).panelExtensions().empty());
    // Convert to MP4 takes any file, foreign video and files without a type included.
    EXPECT_TRUE(ToolIDs::info(ToolID::convertToMP4).panelTakesAnyFile());
    EXPECT_FALSE(ToolIDs::info(ToolID::trimVideo).panelTakesAnyFile());
    EXPECT_FALSE(ToolIDs::info(ToolID::textToSpeech).panelTakesAnyFile());
}

// Convert to MP4 reads foreign containers itself; sound and picture tools never need a video
// converted first. Every other tool gets working copies.
TEST(Catalog, ConvertAudioAndPhotoToolsTakeTheirInputsUnconverted) {
    for (const auto& [tool, originals] :
         {std::pair{ToolID::convertToMP4, true}, std::pair{ToolID::cutAudio, true},
          std::pair{ToolID::compressImage, true}, std::pair{ToolID::compressVideo, false},
          std::pair{ToolID::compressToSize, false}, std::pair{ToolID::autoSubtitles, false}}) {
        SCOPED_TRACE(ToolIDs::rawValue(tool));
        EXPECT_EQ(Catalog::wantsOriginals(tool), originals);
    }
}

} // namespace
} // namespace kestrova
