#pragma once
// How a page that works on one recording starts its job: on the session's first file, with
// the request its model fills for that file.

#include "core/AppStore.h"

#include <filesystem>

namespace kestrova::ui::tools {

// Nothing happens without a file. `work` takes (const Request&, Reporter&) and returns the
// job's files.
template <typename Model, typename Work>
void runOnFirstFile(const Model& model, ToolSession& session, Work work) {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    session.job().start({file}, [request = model.request(file), work](Reporter& reporter) {
        return work(request, reporter);
    });
}

} // namespace kestrova::ui::tools
