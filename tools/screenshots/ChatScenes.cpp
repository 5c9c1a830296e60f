// The Ask Claude page: the consent and setup screens, an empty chat, a running turn with two
// steps, a finished turn with three file cards and the usage-limit banner. Turns run through
// a stand-in `claude` script that replays prepared events, so the page shows what a real turn
// leaves.
#include "Scenes.h"

#include "app/ChatScreen.h"
#include "core/Settings.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <fstream>

namespace kestrova::screenshots {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A `claude` that prints `events` (one per line) and then, when `keepRunning`, waits.
fs::path standIn(const std::string& name, const std::vector<json>& events, bool keepRunning) {
    // The folder is named after the scene's turn, so the running, finished and limit turns keep
    // separate scripts and events. A second run finds the folder in place and overwrites both
    // files.
    const fs::path folder = fs::path(QDir::tempPath().toStdString()) / ("chat-" + name);
    fs::create_directories(folder);
    {
        // The inner block closes the stream, so the events are on disk before the script that
        // reads them can be started.
        std::ofstream out(folder / "events.jsonl");
        for (const json& event : events) {
            // dump() without an indent writes no line breaks and escapes those inside strings, so
            // one event stays on one line.
            out << event.dump() << "\n";
        }
    }
    const fs::path tool = folder / "claude";
    {
        std::ofstream out(tool);
        // The script first drains its input to the end, so whoever writes the prompt doesn't hit a
        // closed pipe. It finds the events beside itself through $0, whatever the working
        // directory. With exec the sleep takes over the shell's process, so ending that process
        // ends the wait too, with no child left behind.
        out << "#!/bin/sh\ncat >/dev/null\ncat \"$(dirname \"$0\")/events.jsonl\"\n"
            << (keepRunning ? "exec sleep 60\n" : "");
    }
    // A newly written file has no execute bit, and without it the script couldn't be started as a
    // program.
    fs::permissions(tool, fs::perms::owner_all);
    return tool;
}

json text(const std::string& words) {
    // The innermost pairs form one object and the extra braces around it make an array, so content
    // is a list holding a single text block.
    return {{"type", "assistant"},
            {"message", {{"content", {{{"type", "text"}, {"text", words}}}}}}};
}

json toolUse(const std::string& id, const std::string& name, const json& input) {
    // The id links this step to a later tool_result carrying the same value in tool_use_id;
    // without such a result the step stays unanswered. The name gets the server prefix here, so
    // callers pass "cut_video" and the event says "mcp__kestrova__cut_video".
    return {{"type", "assistant"},
            {"message",
             {{"content",
               {{{"type", "tool_use"},
                 {"id", id},
                 {"name", "mcp__kestrova__" + name},
                 {"input", input}}}}}}};
}

json saved(const std::string& id, const std::vector<fs::path>& files,
           const std::vector<std::string>& facts) {
    // Builds the tool's answer as plain text: a count line, then one bullet line per file. Three
    // files give "Saved 3 files:" followed by three lines of path, dash and facts.
    std::string result = files.size() == 1 ? std::string("Saved 1 file:")
                                           : "Saved " + std::to_string(files.size()) + " files:";
    // facts is read by the index of files without a check, so it needs at least as many entries,
    // in the same order.
    for (size_t i = 0; i < files.size(); ++i) {
        result += "\n\u2022 " + files[i].string() + " \u2014 " + facts[i];
    }
    return {{"type", "user"},
            {"message",
             {{"content", {{{"type", "tool_result"}, {"tool_use_id", id}, {"content", result}}}}}}};
}

json message() {
    // Opens a new assistant message in the stream. The finished scene sends it twice, once before
    // the tool step and once before the closing words.
    return {{"type", "stream_event"}, {"event", {{"type", "message_start"}}}};
}

// Runs one turn of `chat` with the stand-in and waits for it to end unless it keeps running.
void turn(chat::ChatModel& chat, const std::string& name, const std::string& prompt,
          const std::vector<json>& events, bool keepRunning) {
    // The status carries the path of the tool to run, so it has to be set before send() starts the
    // turn.
    chat.setStatus(ClaudeLink::Ready{standIn(name, events, keepRunning), "2.1.349"});
    chat.send(prompt);
    if (keepRunning) {
        // A turn that keeps running has no end to wait for, so the number of items in the chat
        // tells when the replay has arrived. The running scene's five events make it wait for four
        // items. The list must not be empty, because size() - 1 is unsigned and would wrap to a
        // huge count.
        Context::waitFor([&] { return chat.items().size() >= events.size() - 1; }, 5000);
    } else {
        // The script exits after its last event here, so the wait normally ends well before the
        // ten seconds are over.
        Context::waitFor([&] { return !chat.isRunning(); }, 10000);
    }
}

void shootChat(Context& context, chat::ChatModel& chat, const QString& name) {
    // The screen lives just for this shot and is gone before the caller stops or drops the chat it
    // refers to.
    app::ChatScreen screen(chat, {});
    // Long enough for the cards' previews.
    context.shoot(screen, name, {980, 700}, 2500);
}

} // namespace

// The claude path is not run here, since no prompt is sent. The scene leaves the consent setting
// alone and needs it unset, which is why the scenes that grant consent remove it at their end.
KESTROVA_SCENE("chat-consent", [](Context& context) {
    chat::ChatModel chat(nullptr);
    chat.setStatus(ClaudeLink::Ready{"/usr/local/bin/claude", "2.1.349"});
    shootChat(context, chat, QStringLiteral("chat-consent"));
});

KESTROVA_SCENE("chat-setup", [](Context& context) {
    chat::ChatModel chat(nullptr);
    // With this status there is no tool path at all, so the page has to offer the setup instead of
    // a chat.
    chat.setStatus(ClaudeLink::NotInstalled{});
    shootChat(context, chat, QStringLiteral("chat-setup"));
});

KESTROVA_SCENE("chat-empty", [](Context& context) {
    // Consent is stored before the model and the screen are built, so both start with it granted.
    Settings::setBool(Settings::kClaudeConsent, true);
    chat::ChatModel chat(nullptr);
    chat.setStatus(ClaudeLink::Ready{"/usr/local/bin/claude", "2.1.349"});
    shootChat(context, chat, QStringLiteral("chat-empty"));
    // Settings outlive the scene. Left in place, the consent would carry over to the consent scene
    // if that one ran later.
    Settings::remove(Settings::kClaudeConsent);
});

KESTROVA_SCENE("chat-running", [](Context& context) {
    Settings::setBool(Settings::kClaudeConsent, true);
    const auto talk = context.media(
        "Team talk.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=2", "-pix_fmt", "yuv420p"});
    chat::ChatModel chat(nullptr);
    // Attached before turn(), because turn() sends the prompt straight away.
    chat.attach({QUrl::fromLocalFile(QString::fromStdString(talk.string()))});
    // Step t1 gets its result and t2 gets none. As the script then sleeps instead of exiting, the
    // picture catches one finished step and one still under way.
    turn(chat, "running", "Cut the ums out of this talk and make 3 captioned shorts",
         {message(),
          text("I'll clean up the talk first, then make the **shorts**."),
          toolUse("t1", "inspect_media", {{"file", talk.string()}}),
          {{"type", "user"},
           {"message",
            {{"content",
              {{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "0:02 video"}}}}}}},
          toolUse("t2", "cut_video", {{"file", talk.string()}})},
         true);
    shootChat(context, chat, QStringLiteral("chat-running"));
    chat.stop();
    Settings::remove(Settings::kClaudeConsent);
});

KESTROVA_SCENE("chat-finished", [](Context& context) {
    Settings::setBool(Settings::kClaudeConsent, true);
    std::vector<fs::path> shorts;
    for (int i = 1; i <= 3; ++i) {
        // The lengths come out as 20 + 7 = 27, 34 and 41 seconds, matching the 0:27, 0:34 and 0:41
        // in the facts below. Change both together.
        shorts.push_back(
            context.media("Team talk short " + std::to_string(i) + ".mp4",
                          {"-f", "lavfi", "-i",
                           "testsrc2=size=360x640:rate=25:duration=" + std::to_string(20 + i * 7),
                           "-pix_fmt", "yuv420p"}));
    }
    chat::ChatModel chat(nullptr);
    // The .mov paths are just words in the replayed event and need not exist, while the three
    // saved files are real so that their cards can show previews. The result event closes the turn
    // and carries its token counts.
    turn(chat, "finished", "Make MP4s of my three talk clips",
         {message(),
          text("Converting the three clips to MP4."),
          toolUse("t1", "convert_to_mp4",
                  {{"files",
                    {"/home/me/Videos/Team talk 1.mov", "/home/me/Videos/Team talk 2.mov",
                     "/home/me/Videos/Team talk 3.mov"}}}),
          saved("t1", shorts,
                {"video 0:27 \u00b7 1080\u00d71920 \u00b7 4.1 MB",
                 "video 0:34 \u00b7 1080\u00d71920 \u00b7 5.2 MB",
                 "video 0:41 \u00b7 1080\u00d71920 \u00b7 6.0 MB"}),
          message(),
          text("Kestrova made three MP4s: the budget question, the launch date and the *team "
               "thank-you*."),
          {{"type", "result"},
           {"subtype", "success"},
           {"usage", {{"input_tokens", 9800}, {"output_tokens", 2400}}}}},
         false);
    shootChat(context, chat, QStringLiteral("chat-finished"));
    Settings::remove(Settings::kClaudeConsent);
});

KESTROVA_SCENE("chat-limit", [](Context& context) {
    Settings::setBool(Settings::kClaudeConsent, true);
    chat::ChatModel chat(nullptr);
    // Seconds since the epoch, two hours from now, so the reset lies in the future whenever the
    // pictures are made.
    const auto reset =
        std::chrono::duration_cast<std::chrono::seconds>(
            (std::chrono::system_clock::now() + std::chrono::hours(2)).time_since_epoch())
            .count();
    // The rejected five-hour window stands at 1.0, which is full, and the seven-day one at 0.64.
    // The error result then ends the turn, so no assistant text appears.
    turn(chat, "limit", "Shrink this video under 25 MB for email",
         {{{"type", "rate_limit_event"},
           {"rate_limit_info",
            {{"status", "rejected"},
             {"rateLimitType", "five_hour"},
             {"resetsAt", reset},
             {"unifiedWindows",
              {{"five_hour", {{"utilization", 1.0}, {"resetsAt", reset}}},
               {"seven_day", {{"utilization", 0.64}}}}}}}},
          {{"type", "result"}, {"is_error", true}, {"result", "Claude AI usage limit reached"}}},
         false);
    shootChat(context, chat, QStringLiteral("chat-limit"));
    Settings::remove(Settings::kClaudeConsent);
    // No line of this scene sets this key. It is cleared so that usage kept from the replayed
    // limit event can't show up in later scenes.
    Settings::remove(Settings::kClaudePlanUsage);
});

} // namespace kestrova::screenshots
