#pragma once
// The page of the shorts maker: a long video's best moments proposed for review (each played,
// ticked and given a hook title) and made into vertical shorts with captions, or picked and
// made in one run.

#include "ShortsMakerModel.h"

#include "core/GuiLink.h"
#include "ui/kit/ToolScaffold.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kestrova::ui {
class PlayerView;
} // namespace kestrova::ui

namespace kestrova::ui::tools {

class AINotice;
class CaptionLookEditor;
class VideoPreview;

class ShortsMakerView : public ToolScaffold {
    Q_OBJECT
public:
    ShortsMakerView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~ShortsMakerView() override;

    const ShortsMakerModel& model() const { return m_model; }
    VideoPreview& momentPlayer() const { return *m_player; }
    // The moments found, as the find step hands them over.
    void takeMoments(std::vector<MomentChoice> moments);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* addMomentsCard();
    CaptionLookEditor* addCaptionsCard();
    void connectRun();
    void dropMoments();
    void showMoments();
    void update();

    ShortsMakerModel m_model;
    VideoPreview* m_player;
    QWidget* m_momentsCard;
    PlayerView* m_playerView;
    QVBoxLayout* m_rows;
    QWidget* m_rowsBox = nullptr;
    QCheckBox* m_hooks;
    QCheckBox* m_choose;
    AINotice* m_notice;
    std::shared_ptr<GuiLink<ShortsMakerView>> m_link;
};

} // namespace kestrova::ui::tools
