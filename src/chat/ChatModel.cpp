#include "ChatModel.h"

#include "agent/AgentTools.h"
#include "agent/TextFiles.h"
#include "core/AppStore.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/Strings.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace kestrova::chat {

namespace {

constexpr std::string_view kPrefix = "mcp__kestrova__";
// The same tool with the same arguments this many times in one turn is allowed; one more is
// a loop, and the turn stops.
constexpr int kMaxSameCalls = 3;
constexpr const char* kDot = " \u00b7 ";
// Seconds between 1 January 1970 and 1 January 2001, the epoch of the saved dates.
constexpr double kReferenceEpoch = 978307200.0;

std::string newSessionID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

bool containsAny(const std::string& text, std::initializer_list<const char*> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](const char* needle) { return text.find(needle) != std::string::npos; });
}

// The value under `key` when it is a string.
std::optional<std::string> string(const json& object, const char* key) {
    if (object.is_object()) {
        if (const auto found = object.find(key); found != object.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return std::nullopt;
}

const json& member(const json& object, const char* key) {
    static const json none;
    if (object.is_object()) {
        if (const auto found = object.find(key); found != object.end()) {
            return *found;
        }
    }
    return none;
}

bool isTrue(const json& object, const char* key) {
    const json& value = member(object, key);
    return value.is_boolean() && value.get<bool>();
}

// The last `count` characters (code points) of UTF-8 text.
std::string lastCharacters(const std::string& text, size_t count) {
    size_t start = text.size();
    size_t seen = 0;
    while (start > 0 && seen < count) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) {
            ++seen;
        }
    }
    return text.substr(start);
}

std::optional<PlanUsage::Time> dateAt(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_number()) {
        return std::nullopt;
    }
    return PlanUsage::Time(std::chrono::duration_cast<PlanUsage::Time::duration>(
        std::chrono::duration<double>(value.get<double>() + kReferenceEpoch)));
}

double referenceSeconds(PlanUsage::Time time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count() - kReferenceEpoch;
}

Item made(Item::Kind kind, std::string text = {}) {
    Item item;
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

} // namespace

ChatModel::ChatModel(AppStore* store, QObject* parent)
    : QObject(parent), m_store(store),
      m_model(Settings::stringValue(Settings::kClaudeModel).value_or("sonnet")),
      m_consented(Settings::boolValue(Settings::kClaudeConsent, false)),
      m_askEachTime(Settings::boolValue(Settings::kClaudeAskEachTime, false)),
      m_usage(savedUsage()), m_sessionID(newSessionID()), m_link(GuiLink<ChatModel>::make(this)) {}

ChatModel::~ChatModel() {
    m_link->detach();
}

void ChatModel::setDraft(std::string text) {
    if (text != m_draft) {
        m_draft = std::move(text);
        emit stateChanged();
    }
}

void ChatModel::removeAttachment(const fs::path& file) {
    const auto before = m_attachments.size();
    std::erase(m_attachments, file);
    if (m_attachments.size() != before) {
        emit stateChanged();
    }
}

void ChatModel::setModel(std::string model) {
    m_model = std::move(model);
    Settings::setString(Settings::kClaudeModel, m_model);
    emit stateChanged();
}

void ChatModel::setConsented(bool on) {
    m_consented = on;
    Settings::setBool(Settings::kClaudeConsent, on);
    emit stateChanged();
}

void ChatModel::setAskEachTime(bool on) {
    m_askEachTime = on;
    Settings::setBool(Settings::kClaudeAskEachTime, on);
    emit stateChanged();
}

void ChatModel::readSettings() {
    // Compared first, so taking a value over never writes it back for nothing.
    if (const bool stored = Settings::boolValue(Settings::kClaudeConsent, false);
        stored != m_consented) {
        setConsented(stored);
    }
    if (const bool stored = Settings::boolValue(Settings::kClaudeAskEachTime, false);
        stored != m_askEachTime) {
        setAskEachTime(stored);
    }
}

void ChatModel::setStatus(ClaudeLink::Status status) {
    m_checked = true;
    m_status = std::move(status);
    emit stateChanged();
}

void ChatModel::checkOnce() {
    if (!m_checked) {
        refresh();
    }
}

void ChatModel::refresh() {
    m_checked = true;
    m_status = ClaudeLink::Checking{};
    emit stateChanged();
    try {
        m_checks.start([link = m_link](std::stop_token) {
            ClaudeLink::Status status = ClaudeLink::check();
            std::vector<std::string> agents = ClaudeLink::installedOtherAgents();
            link->post([status = std::move(status), agents = std::move(agents)](ChatModel& chat) {
                chat.m_otherAgents = agents;
                chat.setStatus(status);
            });
        });
    } catch (const KestrovaError& error) {
        Log::warning("chat check: " + error.message());
        m_status = ClaudeLink::NotInstalled{};
        emit stateChanged();
    }
}

void ChatModel::attach(const QList<QUrl>& urls) {
    bool added = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) {
            continue;
        }
        const fs::path file = url.toLocalFile().toStdString();
        if (std::find(m_attachments.begin(), m_attachments.end(), file) == m_attachments.end()) {
            m_attachments.push_back(file);
            added = true;
        }
    }
    if (added) {
        emit stateChanged();
    }
}

void ChatModel::newChat() {
    if (m_run) {
        m_stopRequested = true;
        m_run->stop();
    }
    // Late events of the old turn must never reach the new conversation's items or session.
    ++m_turn;
    m_steps.clear();
    m_streaming.reset();
    m_items.clear();
    m_attachments.clear();
    m_sessionID = newSessionID();
    m_hasSession = false;
    m_chatTokens = 0;
    emit itemsReset();
    emit stateChanged();
    raiseTick();
}

std::string ChatModel::prompt(const std::string& text, const std::vector<fs::path>& files) {
    std::string prompt = text.empty() ? "Here are some files." : text;
    if (!files.empty()) {
        prompt += "\n\nAttached files:";
        for (const fs::path& file : files) {
            prompt += "\n- " + file.string();
        }
    }
    return prompt;
}

void ChatModel::send(std::optional<std::string> given) {
    const std::string text = Strings::trimmed(given ? *given : m_draft);
    const auto* ready = std::get_if<ClaudeLink::Ready>(&m_status);
    if (m_running || !m_consented || !ready) {
        return;
    }
    const fs::path claude = ready->tool;
    if (text.empty() && m_attachments.empty()) {
        return;
    }
    if (!confirmSend()) {
        return;
    }
    const std::vector<fs::path> files = m_attachments;
    Item user = made(Item::Kind::user, text);
    user.attachments = files;
    append(std::move(user));
    m_draft.clear();
    m_attachments.clear();
    m_running = true;
    m_started = std::chrono::steady_clock::now();
    m_streaming.reset();
    m_sawDelta = false;
    m_steps.clear();
    m_calls.clear();
    m_loopedTitle.reset();
    m_gotResult = false;
    m_stopRequested = false;
    m_turnTokens = 0;
    emit stateChanged();
    raiseTick();

    const unsigned turn = ++m_turn;
    m_run = std::make_unique<ClaudeRun>();
    ClaudeRun::Request request{.claude = claude,
                               .prompt = prompt(text, files),
                               .sessionID = m_sessionID,
                               .resume = m_hasSession,
                               .model = m_model.empty() ? std::nullopt
                                                        : std::optional<std::string>(m_model),
                               .server = m_server};
    try {
        m_run->start(
            request,
            [link = m_link, turn](const json& event) {
                link->post([event, turn](ChatModel& chat) {
                    if (turn == chat.m_turn) {
                        chat.handle(event);
                    }
                });
            },
            [link = m_link](int status, const std::string& errors, bool stopped) {
                link->post([status, errors, stopped](ChatModel& chat) {
                    chat.finished(status, errors, stopped);
                });
            });
    } catch (const KestrovaError& error) {
        m_run.reset();
        m_running = false;
        append(made(Item::Kind::error, "Couldn't start Claude Code: " + error.message()));
        emit stateChanged();
    }
}

void ChatModel::stop() {
    if (m_run) {
        m_stopRequested = true;
        m_run->stop();
    }
}

bool ChatModel::confirmSend() {
    const auto ask = [this](const Question& question) {
        return m_ask ? m_ask(question) : Answer{};
    };
    const auto now = PlanUsage::Time::clock::now();
    if (m_usage && m_usage->limited()) {
        const auto& u = *m_usage;
        const bool current =
            (u.fiveHourReset && *u.fiveHourReset > now) || (u.weeklyReset && *u.weeklyReset > now);
        if (current) {
            const std::string when =
                PlanUsage::time(u.fiveHourReset ? u.fiveHourReset : u.weeklyReset);
            const Answer answer = ask({"Your Claude plan's limit is reached",
                                       "Claude Code can't take more requests until your limit "
                                       "resets (" +
                                           when + "). Every Kestrova tool still works by hand.",
                                       {"OK", "Try Anyway"},
                                       ""});
            return answer.button == 1;
        }
    }
    const bool near = m_usage && m_usage->nearLimit();
    if (!m_askEachTime && !near) {
        return true;
    }
    Question question;
    if (near) {
        question.message = "You're close to your Claude limit";
        question.informative = m_usage->summary() +
                               ". This request uses more of it, and the limit is shared with any "
                               "other Claude Code sessions you're running.";
    } else {
        question.message = "Send this to Claude?";
        question.informative = "It uses part of your Claude plan's usage. ";
        if (m_usage) {
            question.informative += m_usage->summary();
        }
        question.suppression = "Don't ask before each message";
    }
    question.buttons = {"Send", "Cancel"};
    const Answer answer = ask(question);
    if (!question.suppression.empty() && answer.suppressed) {
        setAskEachTime(false);
    }
    return answer.button == 0;
}

void ChatModel::append(Item item) {
    item.id = m_nextID++;
    m_items.push_back(std::move(item));
    emit itemAdded(int(m_items.size() - 1));
}

void ChatModel::update(size_t index) {
    emit itemChanged(int(index));
}

void ChatModel::raiseTick() {
    ++m_tick;
    emit ticked();
}

void ChatModel::handle(const json& event) {
    const auto type = string(event, "type");
    if (!type) {
        return;
    }
    // After a stop the turn closes as stopped: what Claude Code says about the interruption
    // (a refused tool call, an error result) would only come before "Stopped.".
    if (*type == "system") {
        if (string(event, "subtype") == "init") {
            m_hasSession = true;
        }
    } else if (*type == "rate_limit_event") {
        if (auto usage = PlanUsage::fromEvent(event)) {
            m_usage = *usage;
            Settings::setString(Settings::kClaudePlanUsage, encodeUsage(*usage));
            emit stateChanged();
        }
    } else if (*type == "stream_event") {
        if (!m_stopRequested) {
            handleStream(member(event, "event"));
        }
    } else if (*type == "assistant") {
        if (!m_stopRequested) {
            handleAssistant(member(member(event, "message"), "content"));
        }
    } else if (*type == "user") {
        if (!m_stopRequested) {
            handleUser(member(member(event, "message"), "content"));
        }
    } else if (*type == "result") {
        handleResult(event);
    }
}

void ChatModel::handleStream(const json& inner) {
    const auto type = string(inner, "type");
    if (type == "message_start") {
        m_streaming.reset();
        m_sawDelta = false;
    } else if (type == "content_block_start") {
        if (string(member(inner, "content_block"), "type") == "text") {
            append(made(Item::Kind::assistant));
            m_streaming = m_items.size() - 1;
        }
    } else if (type == "content_block_delta") {
        const json& delta = member(inner, "delta");
        const auto text = string(delta, "text");
        if (string(delta, "type") == "text_delta" && text && m_streaming &&
            *m_streaming < m_items.size() && m_items[*m_streaming].kind == Item::Kind::assistant) {
            m_items[*m_streaming].text += *text;
            m_sawDelta = true;
            update(*m_streaming);
            raiseTick();
        }
    }
}

void ChatModel::handleAssistant(const json& content) {
    if (!content.is_array()) {
        return;
    }
    for (const json& block : content) {
        const auto type = string(block, "type");
        const auto id = string(block, "id");
        const auto name = string(block, "name");
        if (type == "tool_use" && id && name) {
            std::string tool = *name;
            for (size_t at; (at = tool.find(kPrefix)) != std::string::npos;) {
                tool.erase(at, kPrefix.size());
            }
            const json& input = member(block, "input");
            const auto* known = agent::AgentTools::byName(tool);
            const std::string title = known ? known->title : tool;
            if (++m_calls[tool + "\n" + input.dump()] > kMaxSameCalls) {
                m_loopedTitle = title;
                stop();
                return;
            }
            Item step = made(Item::Kind::step, title);
            step.detail = detail(input.is_object() ? input : json::object());
            append(std::move(step));
            m_steps[*id] = {m_items.size() - 1, tool};
            raiseTick();
        } else if (type == "text") {
            const auto text = string(block, "text");
            if (!m_sawDelta && text && !text->empty()) {
                append(made(Item::Kind::assistant, *text));
                raiseTick();
            }
        }
    }
}

void ChatModel::handleUser(const json& content) {
    if (!content.is_array()) {
        return;
    }
    for (const json& block : content) {
        if (string(block, "type") != "tool_result") {
            continue;
        }
        const auto id = string(block, "tool_use_id");
        const auto found = id ? m_steps.find(*id) : m_steps.end();
        if (found == m_steps.end()) {
            continue;
        }
        const StepRef step = found->second;
        if (step.index >= m_items.size() || m_items[step.index].kind != Item::Kind::step) {
            continue;
        }
        const std::string text = textOf(member(block, "content"));
        Item& item = m_items[step.index];
        const bool failed = isTrue(block, "is_error");
        if (failed) {
            item.state = StepState::failed;
            item.failure = agent::TextFiles::firstCharacters(text, 300);
        } else {
            item.state = StepState::done;
        }
        update(step.index);
        if (!failed) {
            if (auto files = outputs(text); !files.empty()) {
                std::vector<fs::path> paths;
                for (const OutputFile& file : files) {
                    paths.push_back(file.path);
                }
                Item cards = made(Item::Kind::files);
                cards.files = std::move(files);
                append(std::move(cards));
                if (const auto tool = historyTool(step.tool); tool && m_store) {
                    m_store->record(*tool, paths);
                }
            }
        }
        raiseTick();
    }
}

void ChatModel::handleResult(const json& event) {
    m_gotResult = true;
    if (const json& usage = member(event, "usage"); usage.is_object()) {
        int64_t count = 0;
        for (const char* key : {"input_tokens", "cache_creation_input_tokens",
                                "cache_read_input_tokens", "output_tokens"}) {
            if (const json& value = member(usage, key); value.is_number_integer()) {
                count += value.get<int64_t>();
            }
        }
        m_turnTokens = count;
        m_chatTokens += count;
        emit stateChanged();
    }
    if (isTrue(event, "is_error") && !m_stopRequested) {
        const std::string raw =
            string(event, "result")
                .value_or(string(event, "subtype").value_or("Claude Code stopped with an error."));
        append(made(Item::Kind::error, friendly(raw)));
        if (isSignInProblem(raw)) {
            toSignedOut();
        }
    }
}

void ChatModel::toSignedOut() {
    if (const auto* ready = std::get_if<ClaudeLink::Ready>(&m_status)) {
        setStatus(ClaudeLink::SignedOut{ready->tool});
    }
}

void ChatModel::finished(int status, const std::string& errors, bool stopped) {
    m_running = false;
    m_run.reset();
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        if (item.kind == Item::Kind::step && item.state == StepState::running) {
            item.state = stopped ? StepState::failed : StepState::done;
            item.failure = stopped ? "Stopped" : "";
            update(i);
        }
    }
    for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i].kind == Item::Kind::assistant && Strings::trimmed(m_items[i].text).empty()) {
            m_items.erase(m_items.begin() + std::ptrdiff_t(i));
            emit itemRemoved(int(i));
        }
    }
    const bool calledTools = !m_steps.empty();
    // The indices of this turn no longer name its items.
    m_streaming.reset();
    m_steps.clear();
    if (stopped && m_loopedTitle) {
        append(made(Item::Kind::error, "Stopped: Claude asked for \u201C" + *m_loopedTitle +
                                           "\u201D with the same settings more than " +
                                           std::to_string(kMaxSameCalls) +
                                           " times in one turn. Send a new message to go on."));
    } else if (stopped) {
        append(made(Item::Kind::note, "Stopped."));
    } else if (status == 0 || m_gotResult) {
        const std::string note =
            closingNote(std::chrono::steady_clock::now() - m_started, calledTools, m_turnTokens);
        if (!note.empty()) {
            append(made(Item::Kind::note, note));
        }
    } else {
        std::string message = Strings::trimmed(errors);
        if (message.empty()) {
            message = "Claude Code stopped unexpectedly (code " + std::to_string(status) + ").";
        }
        append(made(Item::Kind::error, friendly(message)));
        if (isSignInProblem(Strings::trimmed(errors))) {
            toSignedOut();
        }
    }
    emit stateChanged();
    raiseTick();
}

std::string ChatModel::closingNote(std::chrono::duration<double> took, bool calledTools,
                                   int64_t tokens) {
    const auto seconds = static_cast<int64_t>(std::round(took.count()));
    std::string summary;
    if (calledTools) {
        summary =
            "Done in " +
            (seconds > 59 ? std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60)
                          : std::to_string(seconds)) +
            " s";
    }
    if (tokens >= 1) {
        summary += summary.empty() ? "Used " : std::string(kDot) + "used ";
        summary += ChatModel::tokens(tokens) + " tokens of your Claude plan";
    }
    return summary.empty() ? summary : summary + ".";
}

std::optional<PlanUsage> ChatModel::savedUsage() {
    const auto stored = Settings::stringValue(Settings::kClaudePlanUsage);
    if (!stored) {
        return std::nullopt;
    }
    auto usage = decodeUsage(*stored);
    if (!usage) {
        return std::nullopt;
    }
    const auto now = PlanUsage::Time::clock::now();
    if (usage->fiveHourReset && *usage->fiveHourReset < now) {
        usage->fiveHour = 0;
        usage->fiveHourReset.reset();
        usage->status = "allowed";
    }
    if (usage->weeklyReset && *usage->weeklyReset < now) {
        usage->weekly = 0;
        usage->weeklyReset.reset();
    }
    return usage;
}

std::string ChatModel::encodeUsage(const PlanUsage& usage) {
    json object{{"status", usage.status}, {"seen", referenceSeconds(usage.seen)}};
    if (usage.fiveHour) {
        object["fiveHour"] = *usage.fiveHour;
    }
    if (usage.fiveHourReset) {
        object["fiveHourReset"] = referenceSeconds(*usage.fiveHourReset);
    }
    if (usage.weekly) {
        object["weekly"] = *usage.weekly;
    }
    if (usage.weeklyReset) {
        object["weeklyReset"] = referenceSeconds(*usage.weeklyReset);
    }
    return object.dump();
}

std::optional<PlanUsage> ChatModel::decodeUsage(const std::string& text) {
    const json object = json::parse(text, nullptr, false);
    const auto status = string(object, "status");
    const auto seen = dateAt(object, "seen");
    if (!status || !seen) {
        return std::nullopt;
    }
    const auto fraction = [&](const char* key) -> std::optional<double> {
        const json& value = member(object, key);
        return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
    };
    // A present field of the wrong type makes the whole value unreadable, as a strict decoder.
    for (const char* key : {"fiveHour", "fiveHourReset", "weekly", "weeklyReset"}) {
        if (object.contains(key) && !object[key].is_number()) {
            return std::nullopt;
        }
    }
    PlanUsage usage;
    usage.status = *status;
    usage.fiveHour = fraction("fiveHour");
    usage.fiveHourReset = dateAt(object, "fiveHourReset");
    usage.weekly = fraction("weekly");
    usage.weeklyReset = dateAt(object, "weeklyReset");
    usage.seen = *seen;
    return usage;
}

std::string ChatModel::detail(const json& input) {
    if (const auto file = string(input, "file")) {
        return fs::path(*file).filename().string();
    }
    if (const json& files = member(input, "files");
        files.is_array() &&
        std::all_of(files.begin(), files.end(), [](const json& f) { return f.is_string(); })) {
        if (files.size() == 1) {
            return fs::path(files[0].get<std::string>()).filename().string();
        }
        return std::to_string(files.size()) + " files";
    }
    for (const char* key : {"topic", "name", "title"}) {
        if (const auto text = string(input, key); text && !text->empty()) {
            return agent::TextFiles::firstCharacters(*text, 60);
        }
    }
    return "";
}

std::string ChatModel::textOf(const json& content) {
    if (content.is_string()) {
        return content.get<std::string>();
    }
    std::string text;
    bool first = true;
    if (content.is_array()) {
        for (const json& block : content) {
            if (const auto piece = string(block, "text")) {
                text += (first ? "" : "\n") + *piece;
                first = false;
            }
        }
    }
    return text;
}

std::vector<OutputFile> ChatModel::outputs(const std::string& text) {
    static constexpr std::string_view kBullet = "\u2022 ";
    static constexpr std::string_view kDash = " \u2014 ";
    std::vector<OutputFile> files;
    const std::vector<std::string> lines = Strings::split(text, "\n");
    // Only the bullet block under the tool's "Saved N file(s):" heading names saved files;
    // text a tool inlines below it (notes, captions) must never add files of its own.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& heading = lines[i];
        size_t count = 0;
        if (heading == "Saved 1 file:") {
            count = 1;
        } else if (heading.starts_with("Saved ") && heading.ends_with(" files:")) {
            const std::string number = heading.substr(6, heading.size() - 6 - 7);
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(), ::isdigit)) {
                continue;
            }
            count = std::stoul(number);
        } else {
            continue;
        }
        for (size_t j = i + 1; j < lines.size() && j <= i + count; ++j) {
            if (!lines[j].starts_with(kBullet)) {
                break;
            }
            const std::string rest = lines[j].substr(kBullet.size());
            // A title-made name may hold the dash itself: the facts start after the last
            // dash whose left part is a file.
            std::optional<OutputFile> found;
            std::error_code error;
            for (size_t at = rest.rfind(kDash); at != std::string::npos && !found;
                 at = at == 0 ? std::string::npos : rest.rfind(kDash, at - 1)) {
                const fs::path path = rest.substr(0, at);
                if (path.is_absolute() && fs::is_regular_file(path, error)) {
                    found = OutputFile{path, rest.substr(at + kDash.size())};
                }
            }
            if (!found && fs::path(rest).is_absolute() && fs::is_regular_file(rest, error)) {
                found = OutputFile{rest, ""};
            }
            if (found) {
                files.push_back(std::move(*found));
            }
        }
        break;
    }
    return files;
}

std::optional<ToolID> ChatModel::historyTool(const std::string& agentTool) {
    static const std::unordered_map<std::string, ToolID> table{
        {"trim_video", ToolID::trimVideo},
        {"cut_video", ToolID::aiVideoEditor},
        {"compress_video", ToolID::compressVideo},
        {"compress_video_to_size", ToolID::compressToSize},
        {"video_to_gif", ToolID::videoToGIF},
        {"convert_to_mp4", ToolID::convertToMP4},
        {"remove_audio", ToolID::removeAudio},
        {"convert_audio", ToolID::convertAudio},
        {"compress_audio", ToolID::compressAudio},
        {"cut_audio", ToolID::cutAudio},
        {"change_volume", ToolID::boostVolume},
        {"convert_image", ToolID::convertImage},
        {"resize_image", ToolID::resizeImage},
        {"remove_background", ToolID::removeBackground},
        {"passport_photo", ToolID::passportPhoto},
        {"transcribe", ToolID::transcribe},
        {"add_subtitles", ToolID::autoSubtitles},
        {"translate_subtitles", ToolID::translateVideo},
        {"dub_video", ToolID::aiDubbing},
        {"remove_noise", ToolID::noiseRemover},
        {"remove_music", ToolID::removeMusic},
        {"vocal_remover", ToolID::vocalRemover},
        {"ai_edit_video", ToolID::aiVideoEditor},
        {"make_shorts", ToolID::shortsMaker},
        {"lecture_notes", ToolID::lectureNotes},
        {"titles_and_chapters", ToolID::titlesChapters},
        {"text_to_speech", ToolID::textToSpeech},
        {"text_to_video", ToolID::textToVideo},
        {"make_reel", ToolID::reelGenerator},
        {"make_ai_video", ToolID::aiVideo},
        {"audio_to_video", ToolID::audioToVideo}};
    if (const auto found = table.find(agentTool); found != table.end()) {
        return found->second;
    }
    return std::nullopt;
}

bool ChatModel::isSignInProblem(const std::string& error) {
    return containsAny(Strings::asciiLower(error),
                       {"not logged in", "/login", "please log in", "invalid api key",
                        "oauth token", "authentication"});
}

std::string ChatModel::friendly(const std::string& error) {
    const std::string text = Strings::asciiLower(error);
    if (isSignInProblem(error)) {
        return "Claude Code isn't signed in. Use Sign in to Claude above, then try again.";
    }
    if (containsAny(text, {"usage limit", "rate limit", "limit reached"})) {
        return "Your Claude plan's usage limit is reached for now. Try again later.";
    }
    if (containsAny(text, {"could not resolve", "network", "enotfound", "timed out"})) {
        return "Claude Code couldn't reach Claude. Check the internet connection and try again.";
    }
    return lastCharacters(error, 400);
}

std::string ChatModel::tokens(int64_t count) {
    if (count < 1000) {
        return std::to_string(count);
    }
    return std::to_string(static_cast<int64_t>(std::round(double(count) / 1000.0))) + "k";
}

} // namespace kestrova::chat
