#pragma once
// The AI Video page while the feature is switched off (reached only with "--tool aiVideo"):
// the tool's icon, title and blurb, and the video model's status card saying why it cannot
// run here. GUI thread only.

#include "aivideo/VideoModelStore.h"
#include "core/Catalog.h"

#include <QWidget>

#include <functional>

namespace kestrova::ui::tools {

class AIVideoOffView : public QWidget {
    Q_OBJECT
public:
    AIVideoOffView(VideoModelStore& store, std::function<void()> openModels,
                   QWidget* parent = nullptr);
};

} // namespace kestrova::ui::tools
