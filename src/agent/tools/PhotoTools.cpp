#include "agent/ToolFamilies.h"

namespace kestrova::agent {

std::vector<AgentTool> photoTools() {
    return {};
}

} // namespace kestrova::agent
