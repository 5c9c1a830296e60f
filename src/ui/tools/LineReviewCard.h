#pragma once
// The card of a translating page's review step: the line editor over the video, made anew for
// each set of lines, an optional note under it and the "Start over" link. The page keeps the
// lines; the card shows them and reports edits. GUI thread only.

#include "captions/CaptionStyle.h"
#include "language/Transcript.h"
#include "ui/kit/ToolScaffold.h"

#include <filesystem>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kestrova::ui::tools {

class CueReviewEditor;

class LineReviewCard : public OptionsCard {
    Q_OBJECT
public:
    explicit LineReviewCard(const QString& title, const QString& note = {},
                            QWidget* parent = nullptr);
    // Rows the page shows above the editor.
    QVBoxLayout* top() const { return m_top; }
    // A fresh editor on `lines` (its player starts again), as long as the last line.
    void showLines(const std::vector<Cue>& lines, std::optional<std::filesystem::path> video,
                   const captions::CaptionLook& look);
    // No editor.
    void clear();
    CueReviewEditor* editor() const { return m_editor; }

signals:
    void startOver();
    void linesEdited(const std::vector<kestrova::Cue>& lines);

private:
    QVBoxLayout* m_top;
    QVBoxLayout* m_slot;
    CueReviewEditor* m_editor = nullptr;
};

} // namespace kestrova::ui::tools
