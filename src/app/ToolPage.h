#pragma once
// The page of a tool, and the pages shown where nothing else is built yet.

#include "core/AppStore.h"

#include <QWidget>

namespace kestrova::app {

// The tool's own page when it is available and has one, else its coming-soon page. The
// store keeps the tool's session (files and job), so it outlives the page.
QWidget* makeToolPage(ToolID id, AppStore& store, QWidget* parent);

// Introduces a tool that is not ready and says it is coming.
class ComingSoonView : public QWidget {
    Q_OBJECT
public:
    explicit ComingSoonView(const ToolInfo& tool, QWidget* parent = nullptr);
};

} // namespace kestrova::app
