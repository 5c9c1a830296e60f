#include "StandIn.h"

#include "aivideo/HelperEvents.h"
#include "aivideo/HelperScript.h"
#include "core/KestrovaError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stop_token>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrova;
using namespace kestrova::VideoModel;
using Kind = HelperEvent::Kind;

TEST(HelperEvents, ReadsEachKindAndIgnoresWhatItCannotUse) {
    struct Case {
        const char* line;
        std::optional<Kind> kind; // none: not an event at all
    };
    // A line that is a JSON object always gives an event; if a field is missing, has the wrong
    // type or makes no sense, its kind is Other. A count of 0 steps, an index written as 2.0 and a
    // finished scene without an id all fall there. Arrays, broken JSON and ordinary output such as
    // a loading bar give no event at all.
    const Case cases[] = {
        {R"({"event": "check", "torch": "2.1", "diffusers": "0.3", "transformers": "4", "gpu": true})",
         Kind::Check},
        {R"({"event": "stage", "text": "Loading the video model\u2026"})", Kind::Stage},
        {R"({"event": "stage"})", Kind::Other},
        {R"({"event": "encoded", "index": 2, "count": 4})", Kind::Encoded},
        {R"({"event": "encoded", "index": 2.0, "count": 4})", Kind::Other},
        {R"({"event": "step", "scene": 1, "step": 3, "steps": 20, "seconds": 6.5})", Kind::Step},
        {R"({"event": "step", "scene": 1, "step": 3, "steps": 0, "seconds": 6.5})", Kind::Other},
        {R"({"event": "step", "scene": 1, "step": 3})", Kind::Other},
        {R"({"event": "scene_done", "scene": 0, "id": "A", "frames": 49, "seconds": 9.5})",
         Kind::SceneDone},
        {R"({"event": "scene_done", "scene": 0, "frames": 49})", Kind::Other},
        {R"({"event": "done"})", Kind::Done},
        {R"({"event": "error", "text": "boom", "detail": "Traceback"})", Kind::Error},
        {R"({"event": 7})", Kind::Other},
        {R"({"no": "event"})", Kind::Other},
        {"[1, 2]", std::nullopt},
        {"Loading checkpoint shards: 50%", std::nullopt},
        {"", std::nullopt},
        {R"({"event": "done")", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto event = parseHelperLine(c.line);
        // Stops on a mismatch, because the comparison below reads the expected kind, which must
        // then be present.
        ASSERT_EQ(event.has_value(), c.kind.has_value()) << c.line;
        if (event) {
            EXPECT_EQ(event->kind, *c.kind) << c.line;
        }
    }
    const auto step =
        parseHelperLine(R"({"event": "step", "scene": 1, "step": 3, "steps": 20, "seconds": 6.5})");
    EXPECT_EQ(step->scene, 1);
    EXPECT_EQ(step->step, 3);
    EXPECT_EQ(step->steps, 20);
    EXPECT_DOUBLE_EQ(step->seconds, 6.5);
    // Inside the raw string the escape reaches the parser as six characters, and the parser turns
    // it into the single character.
    EXPECT_EQ(*parseHelperLine(R"({"event": "stage", "text": "Scene 1\u2026"})")->text, "Scene 1…");
    // An error whose text is not a string is still an error event, only without text.
    EXPECT_FALSE(parseHelperLine(R"({"event": "error", "text": 3})")->text.has_value());
}

TEST(HelperRunner, FriendlySentences) {
    const std::string memory = "The computer ran out of memory making this scene. Close other "
                               "apps, or choose Fast quality, and try again.";
    const std::string missing =
        "Part of the video model is missing. Open AI Models and press Download to repair it.";
    const std::string longLine(500, 'x');
    struct Case {
        std::string text;
        int status;
        std::string expected;
    };
    // Text about memory is found in any mixture of capitals, and status 9 leads to the same
    // sentence even without text. A missing file counts as a damaged model only when its path lies
    // in the model's folder: the one in /tmp is quoted like any other failure. What is quoted is
    // the last line that isn't blank, cut to 300 characters, so the 500 of the long line lose 200.
    const Case cases[] = {
        {"out of memory: CUDA Out Of Memory", 1, memory},
        {"", 9, memory},
        {"[Errno 2] No Such File or directory: '/x/AI Video Model/model/vae/config.json'", 1,
         missing},
        {"No such file: /tmp/picture.png", 1,
         "The video model stopped: No such file: /tmp/picture.png"},
        {"Traceback\n  line 3\nValueError: bad shape\n\n", 1,
         "The video model stopped: ValueError: bad shape"},
        {"", 1, "The video model stopped: "},
        {longLine, 1, "The video model stopped: " + std::string(300, 'x')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(friendly(c.text, c.status), c.expected) << c.text;
    }
}

TEST(HelperRunner, TailKeepsTheEndAndMendsACutCharacter) {
    TailBuffer tail;
    std::string big;
    // Three bytes a round, so this stops at 100,002, far more than the buffer keeps.
    while (big.size() < 100000) {
        big += "é"; // two bytes each
        big += "a";
    }
    tail.append(big);
    tail.append("END");
    const std::string text = tail.text();
    EXPECT_GE(text.size(), 3u);
    // The 2 extra bytes are for mending: a cut can leave one byte of "é" at the start, and its
    // replacement U+FFFD takes three.
    EXPECT_LE(text.size(), 16384u + 2);
    EXPECT_TRUE(text.ends_with("aEND"));
    // 8,192 bytes kept after the cut: it fell inside a character, mended to U+FFFD.
    TailBuffer cut;
    cut.append(std::string(16384, 'a'));
    // 2 + 8,191 = 8,193 bytes are added, so the last 8,192 start at the second byte of "é". The
    // 16,384 before them fill the buffer without a cut.
    cut.append("é" + std::string(8191, 'b'));
    EXPECT_TRUE(cut.text().starts_with("\xEF\xBF\xBD")) << cut.text().substr(0, 8);
}

TEST(HelperRunner, EnvironmentDropsThePersonsPythonAndKeepsTheRest) {
    ::setenv("VIRTUAL_ENV", "/home/me/venv", 1);
    ::setenv("PYTHONPATH", "/home/me/lib", 1);
    ::setenv("PYTHONUNBUFFERED", "0", 1);
    ::setenv("KESTROVA_ATTENTION_CHUNK", "512", 1);
    const auto environment = pythonEnvironment();
    const auto has = [&](const std::string& entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    const auto named = [&](const std::string& name) {
        // The equals sign keeps a longer name that starts the same way from matching.
        return std::any_of(environment.begin(), environment.end(),
                           [&](const std::string& e) { return e.starts_with(name + "="); });
    };
    EXPECT_FALSE(named("VIRTUAL_ENV"));
    EXPECT_FALSE(named("PYTHONPATH"));
    EXPECT_TRUE(has("PYTHONUNBUFFERED=1"));
    // The value set above has to be replaced, not followed by a second entry: with two of the same
    // name, which one counts would be up to the reader.
    EXPECT_FALSE(has("PYTHONUNBUFFERED=0"));
    EXPECT_TRUE(has("PYTHONNOUSERSITE=1"));
    EXPECT_TRUE(has("HF_HUB_OFFLINE=1"));
    EXPECT_TRUE(has("TOKENIZERS_PARALLELISM=false"));
    EXPECT_TRUE(has("KESTROVA_ATTENTION_CHUNK=512"));
    // The variables belong to the whole test process, so they are taken away again before other
    // tests run.
    for (const char* name :
         {"VIRTUAL_ENV", "PYTHONPATH", "PYTHONUNBUFFERED", "KESTROVA_ATTENTION_CHUNK"}) {
        ::unsetenv(name);
    }
}

TEST(HelperRunner, CheckRunsTheScriptOnDiskInTheModelFolder) {
    test::StandIn standIn;
    fs::create_directories(standIn.setup.folder);
    const auto check = checkRuntime(standIn.setup, {});
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(check->torch, "0.0-standin");
    EXPECT_EQ(standIn.ran(), "check\n");
}

TEST(HelperRunner, AnErrorEventIsNotHandedOnAndBecomesTheSentence) {
    test::StandIn standIn("error");
    fs::create_directories(standIn.setup.folder);
    // "encode" without its job file: the helper's error event, status 1.
    std::vector<Kind> seen;
    try {
        // The arguments lack the job file the script wants to read, so Python's own message about
        // the list index becomes the text of the error event.
        stream(standIn.setup, {"encode"}, [&](const HelperEvent& e) { seen.push_back(e.kind); },
               {});
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "The video model stopped: list index out of range");
    }
    // The handler may have seen other events, but the error comes out only as the exception.
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), Kind::Error) == seen.end());
}

TEST(HelperRunner, AHandlerErrorStopsTheHelperAndComesOutUnchanged) {
    test::StandIn standIn("hang");
    fs::create_directories(standIn.setup.folder);
    const fs::path job = standIn.scratch() / "job.json";
    test::writeFile(job, R"({"work": ")" + standIn.scratch().string() +
                             R"(", "steps": 5, "scenes": [{"id": "a", "frames": 33}]})");
    // A type of its own that is unrelated to the standard exceptions: the test passes only if the
    // very object thrown in the handler comes out, not one wrapped in another error.
    struct Refused {};
    int steps = 0;
    EXPECT_THROW(stream(standIn.setup, {"render", job.string()},
                        [&](const HelperEvent& e) {
                            if (e.kind == Kind::Step && ++steps == 1) {
                                throw Refused{};
                            }
                        },
                        {}),
                 Refused);
    // After the handler has thrown it must not be called again, even if the helper prints more
    // steps before it ends.
    EXPECT_EQ(steps, 1);
    // Asked to stop with SIGTERM first; the stand-in ignores it and is killed after the grace.
    EXPECT_NE(standIn.ran().find("SIGTERM"), std::string::npos) << standIn.ran();
}

TEST(HelperRunner, CancelSendsSigtermThenSigkillAndNeverWaitsForEver) {
    test::StandIn standIn("hang");
    fs::create_directories(standIn.setup.folder);
    const fs::path job = standIn.scratch() / "job.json";
    test::writeFile(job, R"({"work": ")" + standIn.scratch().string() +
                             R"(", "steps": 5, "scenes": [{"id": "a", "frames": 33}]})");
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    // The stand-in ignores SIGTERM: only the SIGKILL after the grace ends it.
    auto run = std::async(std::launch::async, [&] {
        stream(
            standIn.setup, {"render", job.string()},
            [&](const HelperEvent& e) {
                if (e.kind == Kind::Step) {
                    // Asked for from inside the run, so the helper is certain to be at work by
                    // then. Later steps may ask again, which changes nothing.
                    stop.request_stop();
                }
            },
            context);
    });
    // Running on another thread gives the test a time limit: the call has a minute to come back.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // get() throws here what stream() threw on its thread.
    EXPECT_THROW(run.get(), Cancelled);
    EXPECT_NE(standIn.ran().find("SIGTERM"), std::string::npos) << standIn.ran();
}

TEST(HelperRunner, AProgramThatFailsShowsItsLastFourLines) {
    try {
        runProgram({"/usr/bin/python3", "-c",
                    "import sys\nfor n in range(1, 7): print('line %d' % n)\n"
                    "print('\\n\\n')\nsys.exit(3)"},
                   std::nullopt, {});
        FAIL() << "no error";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "Installing the AI runtime failed: line 3 line 4 line 5 line 6");
    }
    // On success the output comes back whole, with its line feed.
    EXPECT_EQ(runProgram({"/usr/bin/python3", "-c", "print('fine')"}, std::nullopt, {}), "fine\n");
}

TEST(HelperScript, IsWrittenWholeOverWhatWasThereAndIsPython) {
    test::ScratchDir scratch;
    const fs::path script = scratch / "AI Video Model" / "generate.py";
    // The folder doesn't exist yet, so writing the script has to create it.
    writeScript(script);
    test::writeFile(script, "edited");
    writeScript(script);
    EXPECT_EQ(test::readFile(script), std::string(kHelperScript));
    // A single entry: no temporary file is left beside the script after two writes.
    EXPECT_EQ(std::distance(fs::directory_iterator(script.parent_path()), {}), 1);
    // ast.parse only reads the source and runs none of it, so this finds syntax errors without
    // needing the packages the script imports.
    Process::Result result =
        Process::run({"/usr/bin/python3", "-c",
                      "import ast, sys; ast.parse(open(sys.argv[1]).read())", script.string()},
                     {});
    EXPECT_TRUE(result.succeeded());
}
