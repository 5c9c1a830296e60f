/*
 * Checks how tool arguments, sent as loosely typed JSON, become numbers, times, lists, colours and
 * paths, and how bad ones are refused. Most tests build an Args from a small object, read one key
 * and compare either the value or the exact message. The refusal helper runs a callable and gives
 * the message of its refusal, or an empty string when there was none. Those messages are part of
 * the behaviour, so a change of wording fails here. Path tests work on real files in a scratch
 * folder.
 */
#include "agent/Args.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using kestrova::test::refusal;

TEST(Args, NumbersRoundRangeCheckAndRefuse) {
    // An empty `error` means the read must succeed, and only then is `expected` compared.
    struct Case {
        json value;
        int64_t expected;
        std::string error;
    };
    // The call below uses the default 6 and the range -3 to 12, so null gives 6. Halves round away
    // from zero: 2.5 gives 3 and -2.5 gives -3. Spaces and tabs around a number are ignored, but a
    // line break is not. "nan" and "inf" do read as numbers and then fail the range; NaN makes
    // every comparison false, so a check of the form `v < min || v > max` would let it through.
    const std::vector<Case> cases = {
        {3, 3, ""},
        {"3", 3, ""},
        {" 3\t", 3, ""},
        {2.5, 3, ""},
        {-2.5, -3, ""},
        {nullptr, 6, ""},
        // A Boolean is no number: `true` is not one second.
        {true, 0, "“n” must be a number."},
        {false, 0, "“n” must be a number."},
        {"abc", 0, "“n” must be a number."},
        {"3\n", 0, "“n” must be a number."},
        {json::array({1}), 0, "“n” must be a number."},
        {13, 0, "“n” must be between -3 and 12."},
        {"nan", 0, "“n” must be between -3 and 12."},
        {"inf", 0, "“n” must be between -3 and 12."},
        {1e300, 0, "“n” must be between -3 and 12."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const Args args(json{{"n", c.value}});
        int64_t got = 0;
        EXPECT_EQ(refusal([&] { got = args.integer("n", 6, -3, 12); }), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(Args, RealRangesAreRefusedNeverClampedAndPrintedWithADecimalPoint) {
    // The arguments after the name are the default, the smallest and the largest value. 0.9 isn't
    // pulled down to 0.8, the call is refused.
    EXPECT_EQ(refusal([] {
                  (void)Args(json{{"level", 0.9}}).number("level", 0.5, 0.02, 0.8);
              }),
              "“level” must be between 0.02 and 0.8.");
    // The limit is passed as 100000 but quoted as 100000.0, the way decimalText prints whole
    // values.
    EXPECT_EQ(refusal([] {
                  (void)Args(json{{"target_mb", 0.4}}).number("target_mb", 10, 0.5, 100000);
              }),
              "“target_mb” must be between 0.5 and 100000.0.");
    EXPECT_EQ(decimalText(2), "2.0");
    EXPECT_EQ(decimalText(0), "0.0");
    EXPECT_EQ(decimalText(7.5), "7.5");
}

TEST(Args, WholeNumbersAreCutTowardZeroAndBounded) {
    // Unlike integer(), which rounds, wholeNumber() drops the fraction, so 799.9 gives 799. It
    // takes no default: a missing key gives nullopt. The text "0" is read as a number and then
    // fails the minimum of 1.
    const Args args(json{{"a", 799.9}, {"b", "0"}, {"c", 1e12}, {"d", "inf"}});
    EXPECT_EQ(args.wholeNumber("a", 1, 20000), 799);
    EXPECT_EQ(args.wholeNumber("missing", 1, 20000), std::nullopt);
    EXPECT_EQ(refusal([&] { (void)args.wholeNumber("b", 1, 20000); }),
              "“b” must be between 1 and 20000.");
    EXPECT_EQ(refusal([&] { (void)args.wholeNumber("c", 1, 20000); }),
              "“c” must be between 1 and 20000.");
    EXPECT_EQ(refusal([&] { (void)args.wholeNumber("d", 1, 20000); }),
              "“d” must be between 1 and 20000.");
}

TEST(Args, BooleansFollowTheirWords) {
    // Of these words TRUE, Yes, 1 and on count as true, in either case, and other text is false.
    // Text isn't trimmed, so " yes" is false. Numbers are true unless zero. The array and null
    // come out true, the same as the default passed below.
    const std::vector<std::pair<json, bool>> cases = {
        {"TRUE", true},   {"Yes", true},         {"1", true},     {"on", true}, {"no", false},
        {"false", false}, {"", false},           {" yes", false}, {0, false},   {2, true},
        {true, true},     {json::array(), true}, {nullptr, true}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(Args(json{{"b", value}}).boolean("b", true), expected);
    }
}

TEST(Args, TimesReadSecondsAndClockTimes) {
    // Clock parts count up from the seconds: "1:02:03" is 3600 + 120 + 3 = 3723. An empty part is
    // skipped, not read as zero, so "1::05" is 65 and not 3605. Four parts are too many. Negative
    // seconds are accepted at this level; ranges() refuses them itself.
    const std::vector<std::pair<json, std::optional<double>>> cases = {
        {12.5, 12.5},          {-3, -3},           {"1:05", 65},        {"1:02:03", 3723},
        {"1:02:03.5", 3723.5}, {"1::05", 65},      {" 7 ", 7},          {"1:2:3:4", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {true, std::nullopt}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(Args::seconds(value), expected);
    }
    // seconds() reports unreadable input as nullopt, and time() turns that into a refusal naming
    // the argument.
    EXPECT_EQ(refusal([] {
                  (void)Args(json{{"start", "soon"}}).time("start");
              }),
              "“start” must be seconds (like 12.5) or a time like \"1:05\".");
}

TEST(Args, StringsSplitCommasAndKeepArrayElements) {
    // Text is split at commas, trimmed, and its empty pieces dropped. Array elements are taken
    // whole, so "p, q" stays one string and the empty one is kept. A lone number is no list.
    const Args args(json{{"a", " x , y ,, z"}, {"b", json::array({"p, q", 3, ""})}, {"c", 5}});
    EXPECT_EQ(args.strings("a"), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(args.strings("b"), (std::vector<std::string>{"p, q", "3", ""}));
    EXPECT_EQ(args.strings("c"), std::nullopt);
    EXPECT_EQ(Args(json{{"n", 2.5}}).string("n"), "2.5");
    // A Boolean read as text becomes a digit, not the word false.
    EXPECT_EQ(Args(json{{"n", false}}).string("n"), "0");
    EXPECT_EQ(refusal([] { (void)Args(json{{"t", " \n"}}).text("t"); }), "“t” is required.");
}

TEST(Args, TextsAndListsHaveLimitsNamedInTheirRefusals) {
    const std::string huge(1 << 20, 'x');
    struct Case {
        json arguments;
        std::function<void(const Args&)> read;
        std::string error;
    };
    // The limit goes by the argument's name: 200 characters for hook_title, 500 for topic, 10000
    // for script, and 4096 for voice and for each element of files. script also has its own
    // wording, with advice to split it.
    const std::vector<Case> cases = {
        {{{"hook_title", std::string(200, 'h')}},
         [](const Args& a) { (void)a.string("hook_title"); },
         ""},
        {{{"hook_title", std::string(201, 'h')}},
         [](const Args& a) { (void)a.string("hook_title"); },
         "“hook_title” has 201 characters; the limit is 200."},
        // Characters, not bytes: 200 two-byte letters fit.
        {{{"title",
           [] {
               std::string text;
               for (int i = 0; i < 200; ++i) {
                   text += "é";
               }
               return text;
           }()}},
         [](const Args& a) { (void)a.string("title"); },
         ""},
        {{{"topic", huge}},
         [](const Args& a) { (void)a.text("topic"); },
         "“topic” has 1048576 characters; the limit is 500."},
        {{{"voice", huge}},
         [](const Args& a) { (void)a.string("voice"); },
         "“voice” has 1048576 characters; the limit is 4096."},
        {{{"script", huge}},
         [](const Args& a) { (void)a.string("script"); },
         "That's 1048576 characters; the limit is 10000. Split it into parts."},
        {{{"files", json::array({huge})}},
         [](const Args& a) { (void)a.strings("files"); },
         "“files” has 1048576 characters; the limit is 4096."},
        {{{"files", json(std::vector<std::string>(Args::kListLimit + 1, "a"))}},
         [](const Args& a) { (void)a.strings("files"); },
         "“files” has 10001 items; the limit is 10000."},
        {{{"images",
           [] {
               std::string text;
               // Running up to and including the limit makes 10001 items, one too many. For comma
               // text the refusal says "more than 10000" instead of an exact count, as it does for
               // arrays.
               for (size_t i = 0; i <= Args::kListLimit; ++i) {
                   text += "a,";
               }
               return text;
           }()}},
         [](const Args& a) { (void)a.strings("images"); },
         "“images” has more than 10000 items; the limit is 10000."},
        // A refusal quotes a short part of what was sent, never all of it.
        {{{"language", std::string(4'000, 'x')}},
         [](const Args& a) { (void)a.read(CommonOptions::language); },
         "Unknown language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string got = refusal([&] { c.read(Args(c.arguments)); });
        // The language list after the quote isn't repeated here, so the case text serves only as a
        // marker. What is checked is the start of the message, with 60 of the 4000 characters and
        // an ellipsis, and its total size.
        if (c.error == "Unknown language") {
            EXPECT_EQ(
                got.rfind("Unknown language “" + std::string(60, 'x') + "…”. Use one of: ", 0), 0u)
                << got.substr(0, 200);
            EXPECT_LT(got.size(), 2'000u);
        } else {
            EXPECT_EQ(got, c.error);
        }
    }
}

TEST(Args, SizesAreCheckedForEveryArgumentAtOnce) {
    EXPECT_EQ(refusal([] {
                  // checkSizes() also measures arguments that no tool knows, such as "anything",
                  // so oversized input is caught whatever its name.
                  Args(json{{"topic", "Tea"}, {"anything", std::string(5'000, 'a')}}).checkSizes();
              }),
              "“anything” has 5000 characters; the limit is 4096.");
    EXPECT_EQ(refusal([] {
                  // The items are counted whatever their type; here they are numbers.
                  Args(json{{"images", std::vector<int>(Args::kListLimit + 1, 1)}}).checkSizes();
              }),
              "“images” has 10001 items; the limit is 10000.");
    EXPECT_EQ(refusal([] { Args(json{{"script", "Mine."}, {"n", 3}}).checkSizes(); }), "");
}

TEST(Args, ChoicesIgnoreCaseAndListTheOptions) {
    // Each name is paired with the value it stands for. The default passed to choice() is such a
    // value, not a name.
    const std::vector<std::pair<std::string, int>> options = {{"m4a", 1}, {"mp3", 2}};
    EXPECT_EQ(Args(json{{"format", "MP3"}}).choice("format", options, 1), 2);
    EXPECT_EQ(Args(json::object()).choice("format", options, 1), 1);
    EXPECT_EQ(refusal([&] {
                  (void)Args(json{{"format", "ogg"}}).choice("format", options, 1);
              }),
              "“format” must be one of: m4a, mp3.");
}

TEST(Args, RangesKeepTheirOrderAndRefuseBadPairs) {
    // A pair may be an array of seconds or an object with start and end, which can be clock times.
    const Args args(json::parse(R"({"keep": [[40, 50], {"start": "0:00", "end": "0:10"}],
                                   "empty": [], "backwards": [[10, 5]], "negative": [[-1, 5]],
                                   "text": "10-20", "single": [[3]]})"));
    // The pairs aren't sorted: 40 to 50 was given first and stays first.
    EXPECT_EQ(args.ranges("keep"), (std::vector<SecondsRange>{{40, 50}, {0, 10}}));
    // An empty list and a missing key give different results, so a caller can tell "no ranges"
    // from "not said".
    EXPECT_EQ(args.ranges("empty"), std::vector<SecondsRange>{});
    EXPECT_EQ(args.ranges("missing"), std::nullopt);
    // Three different mistakes share one message: an end before its start, a start below zero, and
    // a pair with only one number.
    for (const char* key : {"backwards", "negative", "single"}) {
        EXPECT_EQ(refusal([&] { (void)args.ranges(key); }),
                  std::string("Each item in “") + key +
                      "” needs a start before its end, e.g. [12.5, 30].");
    }
    EXPECT_EQ(refusal([&] { (void)args.ranges("text"); }),
              "“text” must be a list of [start, end] pairs.");
}

TEST(Args, ColoursReadHexAndNames) {
    // Each channel is its hex byte divided by 255, so 0xff gives 1.0 and 0xe6 about 0.902.
    const Color yellow{0xff / 255.0, 0xe6 / 255.0, 0x1a / 255.0};
    EXPECT_EQ(Args(json{{"c", " Yellow "}}).color("c"), yellow);
    EXPECT_EQ(Args(json{{"c", "#FFD400"}}).color("c"), (Color{1, 0xd4 / 255.0, 0}));
    // The leading # is optional and lowercase digits work too, but the three-digit short form
    // below is refused.
    EXPECT_EQ(Args(json{{"c", "ffd400"}}).color("c"), (Color{1, 0xd4 / 255.0, 0}));
    EXPECT_EQ(Args(json{{"c", "  "}}).color("c"), std::nullopt);
    EXPECT_EQ(refusal([] {
                  (void)Args(json{{"c", "#fff"}}).color("c");
              }),
              "“c” must be a colour like \"#FFD400\" or \"yellow\".");
}

TEST(Args, PathsAndFiles) {
    const kestrova::test::ScratchDir dir;
    const fs::path file = dir / "a b.txt";
    kestrova::test::writeFile(file, "x");
    // ~ stands for HOME, which must be set for this test, and "x/.." cancels out.
    EXPECT_EQ(Args::path("~/x/../y.mov"), fs::path(std::getenv("HOME")) / "y.mov");
    // Outer spaces, "." parts and the trailing slash are removed, so equal places compare equal as
    // paths.
    EXPECT_EQ(Args::path(" /a/./b/ "), fs::path("/a/b"));
    // A relative path is taken from the current folder.
    EXPECT_EQ(Args::path("clip.mp4"), fs::current_path() / "clip.mp4");

    const Args args(json{{"file", file.string()},
                         {"missing", (dir / "nope.mp4").string()},
                         {"folder", dir.path().string()},
                         {"blank", "   "}});
    EXPECT_EQ(args.read(CommonOptions::file), file);
    EXPECT_EQ(refusal([&] { (void)args.file("missing"); }),
              "No file at " + (dir / "nope.mp4").string() + ".");
    EXPECT_EQ(refusal([&] { (void)args.file("folder"); }),
              dir.path().string() + " is a folder; pass a file.");
    // A blank path resolves to the current folder, which explains why the message complains about
    // a folder rather than a missing file.
    EXPECT_EQ(refusal([&] { (void)args.optionalFile("blank"); }),
              fs::current_path().string() + " is a folder; pass a file.");
    // "files" as an empty array falls back to "file".
    EXPECT_EQ(
        Args(json{{"files", json::array()}, {"file", file.string()}}).read(CommonOptions::files),
        std::vector<fs::path>{file});
    EXPECT_EQ(refusal([] { (void)Args(json::object()).read(CommonOptions::files); }),
              "“files” needs at least one file path.");
    // Root can read a file whatever its mode, so the refusal wouldn't come when the tests run as
    // root.
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0);
        EXPECT_EQ(refusal([&] { (void)args.read(CommonOptions::file); }),
                  "Can't read " + file.string() + " (no permission).");
    }
}

// A NUL would cut the path short on its way to the system: "small.mp4\0.mov" must not
// read or write small.mp4.
TEST(Args, PathsHoldingControlCharactersAreRefused) {
    const kestrova::test::ScratchDir dir;
    const fs::path file = dir / "small.mp4";
    kestrova::test::writeFile(file, "x");
    const std::string refused = "A file path can't contain control characters.";
    // The NUL case passes its length of 5, because a plain C string would end at once and test
    // nothing. U+0085 and U+009B are control characters too, but take two bytes each in UTF-8, so
    // a check for single bytes below 0x20 would miss them.
    for (const std::string& tail :
         {std::string("\0.mov", 5), std::string("\x01"), std::string("\x1b[31m"),
          std::string("\x7f"), std::string("\u0085"), std::string("\u009b")}) {
        SCOPED_TRACE(json(tail).dump());
        const std::string path = file.string() + tail;
        // In files the bad path comes second, after a good one, so every element has to be looked
        // at. In output_folder it sits in the middle of the path, not at its end.
        const Args args(json{{"file", path},
                             {"files", json::array({file.string(), path})},
                             {"output_folder", (dir / "out").string() + tail + "/x"}});
        EXPECT_EQ(refusal([&] { (void)args.read(CommonOptions::file); }), refused);
        EXPECT_EQ(refusal([&] { (void)args.read(CommonOptions::files); }), refused);
        EXPECT_EQ(refusal([&] { (void)args.optionalFile("file"); }), refused);
        EXPECT_EQ(refusal([&] { (void)args.outputFolder(); }), refused);
    }
    // Only small.mp4 may be in the folder; a second entry would mean that outputFolder() had
    // created something before refusing.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no folder made";
    // Line breaks around a path are trimmed, not refused.
    EXPECT_EQ(Args(json{{"file", file.string() + "\n"}}).read(CommonOptions::file), file);
}

TEST(Args, OutputFolderIsCreatedOrRefused) {
    const kestrova::test::ScratchDir dir;
    // A blank output folder counts as not given, unlike a blank file path, which resolves to the
    // current folder.
    for (const char* blank : {"", "   ", " \t\r\n"}) {
        EXPECT_EQ(Args(json{{"output_folder", blank}}).outputFolder(), std::nullopt)
            << json(blank).dump();
    }
    // Neither "out" nor "inner" exists yet, so both levels have to be created.
    const fs::path made = dir / "out/inner";
    EXPECT_EQ(Args(json{{"output_folder", made.string()}}).outputFolder(), made);
    EXPECT_TRUE(fs::is_directory(made));
    if (::geteuid() != 0) {
        const fs::path locked = dir / "locked";
        // This folder exists already, so creating it can't fail; mode 0500 leaves the owner no
        // right to write, and that is what must be noticed. Root would be able to write all the
        // same.
        fs::create_directory(locked);
        ::chmod(locked.c_str(), 0500);
        EXPECT_EQ(refusal([&] {
                      (void)Args(json{{"output_folder", locked.string()}}).outputFolder();
                  }),
                  "Can't write to " + locked.string() + ".");
    }
}

} // namespace
} // namespace kestrova::agent
