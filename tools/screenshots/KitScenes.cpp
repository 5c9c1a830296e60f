// The kit's own pieces: the tool page frame of a file tool before any file is given.
#include "Scenes.h"

#include "ui/kit/ToolScaffold.h"

namespace kestrova::screenshots {

KESTROVA_SCENE("kit-frame-empty", [](Context& context) {
    const ToolInfo& tool = ToolIDs::info(ToolID::compressVideo);
    ui::ToolScaffold frame(tool, context.store().session(tool.id));
    frame.setRunTitle(QStringLiteral("Compress"));
    context.shoot(frame, QStringLiteral("kit-frame-empty"), {900, 600});
});

} // namespace kestrova::screenshots
