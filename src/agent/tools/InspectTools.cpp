#include "agent/ToolFamilies.h"

namespace kestrova::agent {

std::vector<AgentTool> inspectTools() {
    return {};
}

} // namespace kestrova::agent
