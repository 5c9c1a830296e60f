#include "agent/ToolFamilies.h"

namespace kestrova::agent {

std::vector<AgentTool> audioTools() {
    return {};
}

} // namespace kestrova::agent
