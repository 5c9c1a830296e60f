#include "agent/ToolFamilies.h"

namespace kestrova::agent {

std::vector<AgentTool> videoTools() {
    return {};
}

} // namespace kestrova::agent
