// The Ask Claude page with a long conversation, measured in one process on the offscreen
// platform, beside a plain scroll area holding as many labels (the floor):
//   append   1,000 items (answers, tool steps and saved-file cards, as a real turn brings
//            them) appended one by one, each until the page is repainted; goal: no frame
//            over 16 ms
//   scroll   the conversation scrolled from top to bottom in steps, each step repainted;
//            goal: no frame over 16 ms
//   memory   the process's resident memory with the conversation open; goal 150 MB
//   stream   from a streamed text delta reaching the chat to its words on the repainted
//            page; goal 30 ms
// Runs in a scratch home, so the person's data is never read.
#include "BenchWindow.h"
#include "agent/AgentTools.h"
#include "app/ChatScreen.h"
#include "chat/ChatModel.h"
#include "core/Settings.h"
#include "ui/kit/LazyColumn.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kestrova;
using json = nlohmann::json;

double ms(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Handles pending events, deletes what the event loop would, and paints `widget` now: one
// frame.
void frame(QWidget& widget) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    widget.repaint();
}

double residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

struct Frames {
    std::vector<double> times;
    void add(double t) { times.push_back(t); }
    // The slowest few, slowest first.
    std::string slowest() const {
        auto sorted = times;
        std::sort(sorted.rbegin(), sorted.rend());
        std::string list;
        for (size_t i = 0; i < std::min<size_t>(5, sorted.size()); ++i) {
            list += (i ? ", " : "") + std::to_string(int(sorted[i] + 0.5));
        }
        return list;
    }
    double worst() const {
        return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    }
    double percentile(double p) const {
        if (times.empty()) {
            return 0;
        }
        auto sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(p * double(sorted.size() - 1))];
    }
};

json text(const std::string& words) {
    return {{"type", "assistant"},
            {"message", {{"content", {{{"type", "text"}, {"text", words}}}}}}};
}

json toolUse(const std::string& id) {
    return {{"type", "assistant"},
            {"message",
             {{"content",
               {{{"type", "tool_use"},
                 {"id", id},
                 {"name", "mcp__kestrova__compress_video"},
                 {"input", {{"files", {"/videos/talk.mp4"}}}}}}}}}};
}

json saved(const std::string& id, const std::string& file) {
    return {{"type", "user"},
            {"message",
             {{"content",
               {{{"type", "tool_result"},
                 {"tool_use_id", id},
                 {"content", "Saved 1 file:\n\u2022 " + file + " \u2014 0:42, 1.2 MB"}}}}}}};
}

json stream(json event) {
    return {{"type", "stream_event"}, {"event", std::move(event)}};
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    kestrova::bench::useScratchHome(scratch);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));
    constexpr int kItems = 1000;

    // The floor: a scroll area with as many plain labels, appended and scrolled alike.
    Frames floorAppend;
    Frames floorScroll;
    {
        QScrollArea area;
        auto* column = new QWidget();
        auto* box = new QVBoxLayout(column);
        area.setWidget(column);
        area.setWidgetResizable(true);
        area.resize(980, 700);
        area.show();
        frame(area);
        for (int i = 0; i < kItems; ++i) {
            QElapsedTimer clock;
            clock.start();
            box->addWidget(new QLabel(QStringLiteral("Item %1").arg(i), column));
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            frame(area);
            floorAppend.add(ms(clock));
        }
        for (int v = 0; v <= area.verticalScrollBar()->maximum(); v += 120) {
            QElapsedTimer clock;
            clock.start();
            area.verticalScrollBar()->setValue(v);
            frame(area);
            floorScroll.add(ms(clock));
        }
    }

    // A small picture for the cards' previews.
    const std::string picture = (scratch.path() + QStringLiteral("/frame.png")).toStdString();
    QImage(320, 180, QImage::Format_RGB32).save(QString::fromStdString(picture));

    Settings::setBool(Settings::kClaudeConsent, true);
    chat::ChatModel chat(nullptr);
    chat.setStatus(ClaudeLink::Ready{"/usr/local/bin/claude", "2.1.349"});
    app::ChatScreen screen(chat, {});
    screen.resize(980, 700);
    screen.show();
    frame(screen);
    // The screen builds the tool table while the person types; a turn's first step comes
    // seconds after that.
    agent::AgentTools::all();
    const double before = residentMB();

    Frames append;
    for (int i = 0; chat.items().size() < size_t(kItems); ++i) {
        const std::string id = "call-" + std::to_string(i);
        std::vector<json> events;
        switch (i % 3) {
        case 0:
            events = {text("Here is what I did with part " + std::to_string(i) +
                           ": the talk is shorter and the pauses are gone. **Done.**")};
            break;
        case 1:
            events = {toolUse(id)};
            break;
        default:
            events = {toolUse(id), saved(id, picture)};
            break;
        }
        for (const json& event : events) {
            QElapsedTimer clock;
            clock.start();
            chat.handle(event);
            frame(screen);
            append.add(ms(clock));
        }
    }
    auto* scroll = screen.findChild<ui::LazyColumn*>();
    Frames scrolled;
    if (scroll) {
        QScrollBar* bar = scroll->verticalScrollBar();
        for (int v = 0; v <= bar->maximum(); v += 120) {
            QElapsedTimer clock;
            clock.start();
            bar->setValue(v);
            frame(screen);
            scrolled.add(ms(clock));
        }
    }
    const double memory = residentMB();

    // A streamed answer: the first delta's words on the page.
    Frames streamed;
    for (int round = 0; round < 20; ++round) {
        chat.handle(stream({{"type", "message_start"}}));
        chat.handle(
            stream({{"type", "content_block_start"}, {"content_block", {{"type", "text"}}}}));
        frame(screen);
        const QString marker = QStringLiteral("Streamed%1").arg(round);
        QElapsedTimer clock;
        clock.start();
        chat.handle(stream({{"type", "content_block_delta"},
                            {"delta", {{"type", "text_delta"}, {"text", marker.toStdString()}}}}));
        bool shown = false;
        while (!shown && clock.elapsed() < 2000) {
            frame(screen);
            for (auto* label : screen.findChildren<QLabel*>()) {
                if (label->isVisible() && label->text().contains(marker)) {
                    shown = true;
                    break;
                }
            }
        }
        if (shown) {
            streamed.add(ms(clock));
        }
    }

    std::printf("chat append of %zu items: worst frame %.1f ms, 95th percentile %.1f ms "
                "(plain labels: worst %.1f ms, 95th %.1f ms; goal 16 ms)\n",
                chat.items().size(), append.worst(), append.percentile(0.95), floorAppend.worst(),
                floorAppend.percentile(0.95));
    std::printf("  slowest append frames: %s ms; slowest scroll frames: %s ms\n",
                append.slowest().c_str(), scrolled.slowest().c_str());
    std::printf("chat scroll through %zu items: worst frame %.1f ms, 95th percentile %.1f ms "
                "(plain labels: worst %.1f ms; goal 16 ms)\n",
                chat.items().size(), scrolled.worst(), scrolled.percentile(0.95),
                floorScroll.worst());
    std::printf("chat memory with %zu items open: %.0f MB (%.0f MB before the conversation; "
                "goal 150 MB)\n",
                chat.items().size(), memory, before);
    std::printf(
        "chat streamed text to display: median %.1f ms, worst %.1f ms of %zu (goal 30 ms)\n",
        streamed.percentile(0.5), streamed.worst(), streamed.times.size());
    Settings::remove(Settings::kClaudeConsent);
    return 0;
}
