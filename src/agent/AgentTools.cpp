/*
 * Gathers the tools of the families into one table and answers lookups by name from it. build()
 * makes a fresh list; table() calls it once, on first use, and keeps the list with an index of
 * names, which all() and byName() share. records() and instructions() work from the tools'
 * records.
 */
#include "AgentTools.h"

#include "Instructions.h"
#include "ToolFamilies.h"
#include "aivideo/AIVideoJob.h"
#include "core/Features.h"

#include <map>

namespace kestrova::agent::AgentTools {

namespace {

struct Table {
    std::vector<AgentTool> tools;
    std::map<std::string, size_t, std::less<>> index;
};

const Table& table() {
    static const Table built = [] {
        Table result;
        result.tools = build(Features::aiVideo);
        for (size_t i = 0; i < result.tools.size(); ++i) {
            // The index holds positions, not pointers, so it stays right when the Table is moved.
            // Of two equal names the first wins.
            result.index.emplace(result.tools[i].name, i);
        }
        return result;
    }();
    return built;
}

} // namespace

const std::vector<const ToolRecord*>& records() {
    static const std::vector<const ToolRecord*> list = recordsOf(build(true));
    return list;
}

std::vector<AgentTool> build(bool aiVideo) {
    std::vector<AgentTool> tools;
    for (auto family : {inspectTools, videoTools, audioTools, photoTools, aiTools, dubTools,
                        cleanupTools, editTools, shortsTools, writingTools, speechTools,
                        videoMakerTools, reelTools, aiVideoTools, audioVideoTools}) {
        for (AgentTool& tool : family()) {
            // Compared by address: toolOf() points a tool at its options struct's own record.
            if (aiVideo || tool.record != &pipelines::AIVideoOptions::record) {
                tools.push_back(std::move(tool));
            }
        }
    }
    return tools;
}

const std::vector<AgentTool>& all() {
    return table().tools;
}

const AgentTool* byName(std::string_view name) {
    const Table& built = table();
    const auto found = built.index.find(name);
    return found == built.index.end() ? nullptr : &built.tools[found->second];
}

const std::string& instructions() {
    static const std::string routes = routingLines(recordsOf(all()));
    // One text per thread, so calls on two threads don't overwrite each other's. The returned
    // reference holds this text only until the same thread calls again.
    thread_local std::string text;
    text = instructionsFor(routes);
    return text;
}

} // namespace kestrova::agent::AgentTools
