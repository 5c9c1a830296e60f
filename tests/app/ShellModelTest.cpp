/*
 * Tests the logic behind the main window without opening one: the sidebar and its search, the
 * tools offered for picked files, the home page, the footer path and the command line. Most
 * expectations are taken from the Catalog itself, so adding a tool seldom breaks them, while a few
 * fixed ids pin down the order. The functions are called with plain values and their results
 * compared; no test here depends on another.
 */
#include "app/ShellModel.h"
#include "ui/tools/Pages.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = std::filesystem;

namespace kestrova::app {
namespace {

std::vector<std::string> headers(const std::vector<SidebarSection>& sections) {
    std::vector<std::string> result;
    for (const auto& section : sections) {
        result.push_back(section.header);
    }
    return result;
}

TEST(Sidebar, SectionsFollowTheSearch) {
    const auto all = sidebarSections("");
    EXPECT_EQ(headers(all),
              (std::vector<std::string>{"Video", "Audio", "Photos", "AI (on-device)"}));
    size_t count = 0;
    for (const auto& section : all) {
        count += section.tools.size();
        for (ToolID id : section.tools) {
            EXPECT_EQ(ToolIDs::info(id).category, section.category);
            EXPECT_NE(id, ToolID::aiVideo); // hidden by its switch
        }
    }
    // The total would be short if a catalog tool had no section and too large if one were listed
    // twice.
    EXPECT_EQ(count, Catalog::all().size());

    // Trimmed and lower-cased; sections without a match disappear.
    const auto audio = sidebarSections("  AUDIO ");
    EXPECT_EQ(headers(audio), (std::vector<std::string>{"Video", "Audio", "AI (on-device)"}));
    // The Video section survives a search for "audio" because one of its tools matches; the search
    // is not limited to section names.
    EXPECT_EQ(audio.front().tools, std::vector<ToolID>{ToolID::removeAudio});
    EXPECT_TRUE(sidebarSections("no tool is called this").empty());
}

TEST(Sidebar, SubmitOpensTheFirstMatchInCatalogOrder) {
    // Video comes before Audio in the catalog, so its one match wins over the audio tools.
    EXPECT_EQ(searchChoice("audio"), ToolID::removeAudio);
    EXPECT_EQ(searchChoice(" Passport "), ToolID::passportPhoto);
    // An empty search matches everything, so the first tool of all is chosen.
    EXPECT_EQ(searchChoice(""), ToolID::trimVideo);
    EXPECT_EQ(searchChoice("no tool is called this"), std::nullopt);
}

TEST(Picker, OffersEachToolOnceFirstFilesFirst) {
    std::vector<ToolInfo> video;
    // Builds the expected start of the list: the tools the catalog gives for the first file, in
    // its order, without those that are not ready.
    for (const ToolInfo& tool : Catalog::tools(fs::path("/in/clip.mp4"))) {
        if (isReady(tool)) {
            video.push_back(tool);
        }
    }
    const auto tools = pickerTools({"/in/clip.mp4", "/in/song.m4a", "/in/clip.mov"});
    // Must stop the test on failure, since the loop below indexes tools up to video.size(). The
    // strict comparison also shows that the later files added something.
    ASSERT_GT(tools.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(tools[i], video[i].id) << i;
    }
    EXPECT_EQ(tools[video.size() - 1], ToolID::convertToMP4); // a video's last tile
    // A set drops repeats, so equal sizes mean that no tool is offered twice.
    EXPECT_EQ(std::set<ToolID>(tools.begin(), tools.end()).size(), tools.size());
    // The audio file adds only what the video did not offer.
    const std::vector<ToolID> added(tools.begin() + long(video.size()), tools.end());
    EXPECT_NE(std::find(added.begin(), added.end(), ToolID::convertAudio), added.end());
    // The video already offered extractAudio, so it must not turn up again in the added part.
    EXPECT_EQ(std::find(added.begin(), added.end(), ToolID::extractAudio), added.end());

    EXPECT_TRUE(pickerTools({"/in/folder", "/in/letter.pdf"}).empty());
    EXPECT_TRUE(pickerTools({}).empty());
}

TEST(Picker, TitleNamesOneFileOrCountsThem) {
    EXPECT_EQ(pickerTitle({"/in/My clip.mov"}), "My clip.mov");
    EXPECT_EQ(pickerTitle({"/a.mp4", "/b.mp4", "/c.jpg"}), "3 files");
    // The same path twice counts as two files, in line with the picker list, which keeps
    // duplicates.
    EXPECT_EQ(pickerTitle({"/a.mp4", "/a.mp4"}), "2 files");
}

TEST(Home, MostUsedFirstThenEveryCategory) {
    const auto sections = homeSections();
    // "Most used" plus the four categories, which puts Photos at index 3 and AI at index 4.
    ASSERT_EQ(sections.size(), 5u);
    EXPECT_EQ(sections[0].title, "Most used");
    EXPECT_EQ(sections[0].tools, Catalog::mostUsed());
    EXPECT_EQ(sections[0].tools.size(), 6u);
    EXPECT_EQ(sections[3].title, "Photos");
    EXPECT_EQ(sections[4].title, "AI tools (run on your computer)");
    for (const auto& section : sections) {
        EXPECT_EQ(std::count(section.tools.begin(), section.tools.end(), ToolID::aiVideo), 0);
    }
    // Every catalog tool is available; those with a page are ready.
    int pages = 0;
    for (const ToolInfo& tool : Catalog::all()) {
        pages += ui::tools::hasToolPage(tool.id) ? 1 : 0;
    }
    EXPECT_EQ(readyCount(), pages);
}

TEST(Home, FooterPathShortensTheHomeFolderOnly) {
    struct Case {
        const char* folder;
        const char* home;
        const char* shown;
    };
    // The slash at the end of home is ignored, and the match ends at a folder boundary:
    // "/home/alice" is not inside "/home/al".
    for (const Case& c : {
             Case{"/home/al/Downloads/Kestrova", "/home/al", "~/Downloads/Kestrova"},
             Case{"/home/al/Downloads/Kestrova", "/home/al/", "~/Downloads/Kestrova"},
             Case{"/home/al", "/home/al", "~"},
             Case{"/media/usb/out", "/home/al", "/media/usb/out"},
             Case{"/home/alice/out", "/home/al", "/home/alice/out"},
             Case{"/srv/home/al/out", "/home/al", "/srv/home/al/out"},
         }) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(displayPath(c.folder, c.home), c.shown);
    }
}

TEST(Launch, ToolRequestAndPickerFiles) {
    struct Case {
        QStringList arguments;
        LaunchRequest expected;
    };
    const fs::path cwd = "/work/here";
    // Each expected request lists the tool, that tool's files and the files for the picker. Ids
    // must match in case, and an unknown one drops the whole request, "a.mp4" included.
    // "--tool=trimVideo" is not split at the sign; it is passed over like other options. aiVideo
    // can be opened this way although the sidebar hides it. Relative paths are joined to cwd and
    // tidied: "../x/a.jpg" from /work/here becomes /work/x/a.jpg.
    const std::vector<Case> cases = {
        {{"kestrova"}, {}},
        {{"kestrova", "--tool", "trimVideo"}, {ToolID::trimVideo, {}, {}}},
        {{"kestrova", "--tool", "TrimVideo", "a.mp4"}, {}},
        {{"kestrova", "--tool", "nothing", "a.mp4"}, {}},
        {{"kestrova", "--tool"}, {}},
        {{"kestrova", "--tool=trimVideo"}, {std::nullopt, {}, {}}},
        {{"kestrova", "--tool", "aiVideo"}, {ToolID::aiVideo, {}, {}}},
        // Everything after the id is a path, a second "--tool" included.
        {{"kestrova", "--tool", "compressVideo", "a.mp4", "--tool", "trimVideo", "/b.mov"},
         {ToolID::compressVideo,
          {"/work/here/a.mp4", "/work/here/--tool", "/work/here/trimVideo", "/b.mov"},
          {}}},
        // Without "--tool", the non-option arguments wait for the picker, in order.
        {{"kestrova", "b.mov", "--verbose", "../x/a.jpg", "/abs/c.m4a"},
         {std::nullopt, {}, {"/work/here/b.mov", "/work/x/a.jpg", "/abs/c.m4a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(parseLaunch(c.arguments, cwd), c.expected);
    }
}

} // namespace
} // namespace kestrova::app
