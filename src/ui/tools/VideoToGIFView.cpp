/*
 * Builds the options card of the GIF page and ties each control below the range editor to one
 * field of the model. The choices come from the arrays in VideoToGIFModel::Options, and a
 * control's index is also the index into its array, so entries have to be added in array order.
 * Each handler stores its value and calls refresh(), which derives the run title, the run button's
 * state and the note again. The range takes another way: the base class copies the editor's edits
 * into the model.
 */
#include "VideoToGIFView.h"

#include "VideoPageWidgets.h"
#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

namespace {

// A label and its control, side by side, at least `width` wide together.
QWidget* labelled(const QString& title, QWidget* control, int width, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(title, box));
    // Adding the control to the row makes `box` its parent, whatever parent it was built with. The
    // stretch of 1 gives it the width the label leaves.
    row->addWidget(control, 1);
    box->setMinimumWidth(width);
    return box;
}

// The index a control starts on: the third of three values gives 2, a value that isn't listed
// gives 0, so that some choice is shown. Doubles are compared exactly, so a model's starting value
// has to be written just as it is in the array.
template <typename T, size_t N> int indexOfValue(const std::array<T, N>& values, T value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? 0 : int(found - values.begin());
}

} // namespace

VideoToGIFView::VideoToGIFView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : VideoRangePage(tool, session, VideoToGIFModel::Options::pageMaxSeconds, parent) {
    using Options = VideoToGIFModel::Options;
    auto* card = new OptionsCard();
    card->content()->addWidget(&editor());

    auto* width = new QComboBox(card);
    for (const int pixels : Options::pageWidths) {
        width->addItem(QString::number(pixels) + QStringLiteral(" px"));
    }
    // The starting choices are set before the handlers are connected further down, so showing them
    // doesn't write to the model.
    width->setCurrentIndex(indexOfValue(Options::pageWidths, m_model.width));
    auto* rate = new QComboBox(card);
    for (const double fps : Options::pageFrameRates) {
        // The label drops a fraction (12.5 would read "12 fps"), while the model gets the array's
        // own value.
        rate->addItem(QString::number(int(fps)) + QStringLiteral(" fps"));
    }
    rate->setCurrentIndex(indexOfValue(Options::pageFrameRates, m_model.fps));
    auto* sizes = new QHBoxLayout();
    sizes->setSpacing(24);
    sizes->addWidget(labelled(qstring(Options::width.label), width, 180, card));
    sizes->addWidget(labelled(qstring(Options::fps.label), rate, 200, card));
    // This stretch is item 2 of the row. The loop box is later inserted at that same index, which
    // puts it after the frame rate and before the stretch.
    sizes->addStretch(1);
    card->content()->addLayout(sizes);

    QStringList speeds;
    for (const double speed : Options::pageSpeeds) {
        speeds << VideoToGIFModel::speedLabel(speed);
    }
    auto* speed = new SegmentedControl(speeds, card);
    speed->setCurrent(indexOfValue(Options::pageSpeeds, m_model.speed));
    auto* quality = new SegmentedControl(
        {qstring(Options::pageColours[0]), qstring(Options::pageColours[1])}, card);
    // Segment 1 stands for `smaller`, here and in the handler below, so the order of pageColours
    // matters.
    quality->setCurrent(m_model.smaller ? 1 : 0);
    auto* loop = new QCheckBox(qstring(Options::loop.label), card);
    loop->setChecked(m_model.loop);
    // Beside the sizes rather than after speed and quality: each line then fits the
    // narrowest window.
    sizes->insertWidget(2, loop);
    auto* looks = new QHBoxLayout();
    looks->setSpacing(24);
    looks->addWidget(labelled(qstring(Options::speed.label), speed, 300, card));
    looks->addWidget(labelled(qstring(Options::smaller.label), quality, 220, card));
    looks->addStretch(1);
    card->content()->addLayout(looks);
    card->content()->addWidget(
        captionLabel(QStringLiteral("GIFs get big fast. Keep them short and around 480 px for "
                                    "chats and docs. Up to 30 seconds."),
                     card));
    addOptions(card);

    connect(width, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when nothing is selected; without the lower bound that would
        // become a huge index.
        m_model.width = VideoToGIFModel::Options::pageWidths[size_t(std::max(index, 0))];
        refresh();
    });
    connect(rate, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model.fps = VideoToGIFModel::Options::pageFrameRates[size_t(std::max(index, 0))];
        refresh();
    });
    connect(speed, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.speed = VideoToGIFModel::Options::pageSpeeds[size_t(index)];
        refresh();
    });
    connect(quality, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.smaller = index == 1;
        refresh();
    });
    connect(loop, &QCheckBox::toggled, this, [this](bool on) {
        m_model.loop = on;
        refresh();
    });
    // None of the handlers has run yet, so the title, the button and the note get their first
    // values here.
    refresh();
}

// Only the presence of a video is kept here. The base class passes the duration on through
// durationChanged() and calls refresh() afterwards, so this needs to do neither.
void VideoToGIFView::takeFacts(const std::optional<VideoEngine::VideoInfo>& info) {
    m_model.hasVideo = info.has_value();
}

KESTROVA_TOOL_PAGE(videoToGIF, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new VideoToGIFView(t, s, p);
});

} // namespace kestrova::ui::tools
