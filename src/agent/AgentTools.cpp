#include "AgentTools.h"

#include "Instructions.h"
#include "ToolFamilies.h"
#include "core/Features.h"

#include <algorithm>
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
            result.index.emplace(result.tools[i].name, i);
        }
        return result;
    }();
    return built;
}

} // namespace

std::vector<AgentTool> build(bool aiVideo) {
    std::vector<AgentTool> tools;
    for (auto family : {inspectTools, videoTools, audioTools, photoTools, aiTools}) {
        for (AgentTool& tool : family()) {
            if (tool.name == "make_ai_video" && !aiVideo) {
                continue;
            }
            tools.push_back(std::move(tool));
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
    thread_local std::string text;
    text = instructionsFor([](std::string_view name) { return byName(name) != nullptr; });
    return text;
}

} // namespace kestrova::agent::AgentTools
