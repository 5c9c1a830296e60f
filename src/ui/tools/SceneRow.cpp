/*
 * Shows and edits one scene of the draft, keeping only its id and looking the scene up each time.
 * Edits run from the child widgets through the handlers of connectControls() to AIVideoModel,
 * which gets the draft and the id. Values come back only through refresh(), which fills the
 * widgets and hands the picture its file, so a new row has no scene text until that is called. The
 * two directions must not feed each other: refresh() blocks signals while it writes, and the text
 * handlers ignore text the scene already has. The picture paints from the thumbnails held by the
 * same draft and opens a looping popup for a clip.
 */
#include "SceneRow.h"

#include "AIVideoModel.h"

#include "core/FileType.h"
#include "ui/kit/FileLoader.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PlayerView.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;
namespace {

constexpr int kSceneRadius = 8;

// A text field of `minLines` that grows with its text up to `maxLines`, then scrolls.
class GrowingText : public QPlainTextEdit {
public:
    GrowingText(const QString& placeholder, Theme::FontStyle style, int minLines, int maxLines,
                QWidget* parent)
        : QPlainTextEdit(parent), m_min(minLines), m_max(maxLines) {
        // The font comes before the first fit(), which measures the field by its line spacing.
        setFont(Theme::font(style));
        setPlaceholderText(placeholder);
        // The placeholder vanishes once there is text, so it is also the name that screen readers
        // get.
        setAccessibleName(placeholder);
        // Tab moves on to the next control, so a tab character can't be typed here.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Layouts may stretch the width only; the height belongs to fit().
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this] { fit(); });
        // Gives an empty field its minimum height before any text arrives.
        fit();
    }

protected:
    // A new width wraps the text anew, so the number of lines can change without an edit.
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        // The plain text layout measures its document in lines.
        const int wanted = int(document()->documentLayout()->documentSize().height());
        // With limits 1 and 3, a text of five lines gets three and a scroll bar, a text of two
        // gets two and none. The minimum must not exceed the maximum, or std::clamp is undefined.
        const int lines = std::clamp(wanted, m_min, m_max);
        // A scroll bar only once the text is longer than the field may grow.
        setVerticalScrollBarPolicy(wanted > m_max ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        // Room around the text: with a document margin of 4 and a frame of 1 this is 8 + 2 + 2 =
        // 12, so two lines with a spacing of 16 make a field 44 high.
        const int margins = int(document()->documentMargin() * 2) + frameWidth() * 2 + 2;
        const int height = lines * fontMetrics().lineSpacing() + margins;
        // Setting the height sends a resize event, which calls fit() again; this check ends that
        // circle as soon as the height is right.
        if (height != this->height()) {
            setFixedHeight(height);
        }
    }

    // Both limits count lines as laid out, so a wrapped paragraph counts as several.
    int m_min;
    int m_max;
};

// A line's leading symbol, 16 wide, with its tooltip.
QLabel* lineSymbol(std::string_view symbol, const QString& tip, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Drawn once for the parent's pixel ratio and the theme colour at this moment; the label
    // doesn't follow later changes of either.
    label->setPixmap(
        Icons::pixmap(symbol, 14, Theme::secondaryText(), parent->devicePixelRatioF()));
    label->setFixedWidth(16);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Pushes the symbol down from the top edge, towards the first line of the field beside it.
    label->setContentsMargins(0, 6, 0, 0);
    label->setToolTip(tip);
    return label;
}

QPushButton* sceneLinkButton(const QString& text, std::string_view symbol, QWidget* parent) {
    auto* button = new QPushButton(Icons::icon(symbol, Theme::link()), text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(Theme::FontStyle::callout));
    // The link colour is written into the style as text, so it stays what it was when the button
    // was made.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 0; "
                                         "text-align: left; }")
                              .arg(Theme::css(Theme::link())));
    return button;
}

std::optional<fs::path> chooseMedia(QWidget* parent) {
    // Movies and images go into one list, so a single panel offers both. An empty result, as after
    // a cancel, becomes no value. This is the row's default chooser until setMediaChooser()
    // replaces it.
    std::vector<std::string> extensions = extensionsConformingTo(FileType::Movie);
    const std::vector<std::string> images = extensionsConformingTo(FileType::Image);
    extensions.insert(extensions.end(), images.begin(), images.end());
    const FileLoader::Files files = FileLoader::choose(extensions, false, parent);
    return files.empty() ? std::nullopt : std::optional(files.front());
}

// The clip played over and over in a popup beside the picture; its player goes with it.
class LoopingPreview : public QFrame {
public:
    LoopingPreview(const fs::path& clip, QSize size, QWidget* parent) : QFrame(parent, Qt::Popup) {
        // Closing the popup deletes it together with the view and the player, which are its
        // children. Holders of a pointer to it must therefore watch destroyed().
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        auto* view = new PlayerView(this);
        view->setFixedSize(size);
        layout->addWidget(view);
        m_player = new QMediaPlayer(this);
        addSoundOutput(*m_player);
        // Without this the clip would stop after its first pass.
        m_player->setLoops(QMediaPlayer::Infinite);
        view->setPlayer(m_player);
        m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(clip.string())));
        m_player->play();
    }

protected:
    // The deletion after a close waits for the event loop, so the player is paused here to silence
    // it at once.
    void hideEvent(QHideEvent* event) override {
        m_player->pause();
        QFrame::hideEvent(event);
    }

private:
    QMediaPlayer* m_player;
};

} // namespace

// m_size is computed from m_aspect, which works because the class declares m_aspect first and
// gives it a default; members are initialized in the order of declaration.
ScenePicture::ScenePicture(AIVideoDraft& draft, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_draft(draft), m_tint(tint), m_size(AIVideoModel::pictureSize(m_aspect)) {
    setFixedSize(m_size);
    setToolTip(AIVideoModel::pictureTip(m_shown));
}

void ScenePicture::setShown(const std::optional<fs::path>& shown, captions::VideoAspect aspect) {
    // Compared before m_shown is overwritten. Two empty values are equal, so going from nothing to
    // nothing is no move.
    const bool moved = shown != m_shown;
    m_shown = shown;
    m_aspect = aspect;
    m_size = AIVideoModel::pictureSize(aspect);
    setFixedSize(m_size);
    setToolTip(AIVideoModel::pictureTip(m_shown));
    // The hand appears only where mouseReleaseEvent() reacts: on a clip, not on a photo or the
    // placeholder.
    setCursor(m_shown && AIVideoModel::isClip(*m_shown) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The row's refresh() passes the same file again and again; only a different one asks the
    // draft for a thumbnail.
    if (moved && m_shown) {
        m_draft.loadThumbnail(*m_shown);
    }
    // Repaints even for an unchanged file, because its thumbnail may have reached the draft since
    // the last paint.
    update();
}

void ScenePicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kSceneRadius, kSceneRadius);
    // Set before anything is drawn, so the picture below, which may reach past the edges, is cut
    // to the rounded shape.
    painter.setClipPath(shape);
    QLinearGradient fill(0, 0, 0, height());
    QColor top = m_tint;
    top.setAlphaF(0.35f);
    QColor bottom = m_tint;
    bottom.setAlphaF(0.12f);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillPath(shape, fill);
    // No file and a file without a thumbnail yet both end up as end(), so one test sends both to
    // the placeholder.
    const auto found = m_shown ? m_draft.thumbnails().find(*m_shown) : m_draft.thumbnails().end();
    if (found != m_draft.thumbnails().end()) {
        const QImage& image = found->second;
        // Fills the whole area and lets the surplus hang over evenly. An image of 160 by 90 in an
        // area of 90 by 160 grows to about 284 by 160 and starts at x = -97, so its middle shows.
        const QSizeF filled = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF((width() - filled.width()) / 2, (height() - filled.height()) / 2,
                                 filled.width(), filled.height()),
                          image);
        // m_shown surely has a value here, since a thumbnail was found under it.
        if (AIVideoModel::isClip(*m_shown)) {
            const int side = 28;
            const QPointF corner((width() - side) / 2.0, (height() - side) / 2.0);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 84));
            // A dark disc of 30 behind the symbol of 28 keeps the white sign visible on a bright
            // picture.
            painter.drawEllipse(QRectF(corner, QSizeF(side, side)).adjusted(-1, -1, 1, 1));
            painter.drawPixmap(
                corner, Icons::pixmap("play.circle.fill", side, Qt::white, devicePixelRatioF()));
        }
        return;
    }
    QColor ink(255, 255, 255, 230);
    const QPixmap symbol = Icons::pixmap("sparkles", 20, ink, devicePixelRatioF());
    QFont font = Theme::font(Theme::FontStyle::caption2);
    font.setWeight(QFont::DemiBold);
    const int textHeight = QFontMetrics(font).height();
    // Centres symbol (20), gap (4) and text as one block. With a height of 160 and a text height
    // of 13 the symbol starts at (160 - 37) / 2 = 61 and the text 24 below it, at 85.
    const int top2 = (height() - 20 - 4 - textHeight) / 2;
    painter.drawPixmap((width() - 20) / 2, top2, symbol);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(0, top2 + 24, width(), textHeight), Qt::AlignCenter,
                     QStringLiteral("AI shot"));
}

void ScenePicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_shown || !AIVideoModel::isClip(*m_shown)) {
        return;
    }
    auto* preview = new LoopingPreview(*m_shown, AIVideoModel::previewSize(m_aspect), this);
    m_preview = preview;
    // The popup deletes itself when closed, so the pointer must be cleared or preview() would hand
    // out a dead widget.
    connect(preview, &QObject::destroyed, this, [this] { m_preview = nullptr; });
    // A popup is a window of its own and is placed in screen coordinates: 8 to the right of the
    // picture, level with its top.
    preview->move(mapToGlobal(QPoint(width() + 8, 0)));
    preview->show();
}

// Builds the widgets with fixed labels only. The id is the row's one link to its scene and doesn't
// change afterwards, so a row can't be reused for another scene.
SceneRow::SceneRow(AIVideoDraft& draft, std::string id, const QColor& tint, QWidget* parent)
    : QFrame(parent), m_draft(draft), m_id(std::move(id)), m_tint(tint), m_choose(chooseMedia) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);
    m_picture = new ScenePicture(draft, tint, this);
    row->addWidget(m_picture, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    row->addLayout(column, 1);

    auto* header = new QHBoxLayout();
    m_heading = new QLabel(this);
    m_heading->setFont(Theme::font(Theme::FontStyle::callout, true));
    m_spoken = new QLabel(this);
    m_spoken->setFont(Theme::font(Theme::FontStyle::caption));
    m_spoken->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryText())));
    m_badge = new Badge(QString(), tint, this);
    m_menuButton = new QToolButton(this);
    m_menuButton->setIcon(Icons::icon("ellipsis.circle", palette().windowText().color()));
    m_menuButton->setAutoRaise(true);
    // One press opens the menu; the button has no action of its own.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAccessibleName(QStringLiteral("Scene menu"));
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    // The button must be the parent, because setMenu() doesn't take ownership of the menu.
    auto* menu = new QMenu(m_menuButton);
    m_moveUp = menu->addAction(QStringLiteral("Move Up"));
    m_moveDown = menu->addAction(QStringLiteral("Move Down"));
    m_duplicate = menu->addAction(QStringLiteral("Duplicate"));
    menu->addSeparator();
    m_delete = menu->addAction(QStringLiteral("Delete Scene"));
    m_menuButton->setMenu(menu);
    header->addWidget(m_heading);
    header->addWidget(m_spoken);
    header->addWidget(m_badge);
    header->addStretch(1);
    header->addWidget(m_menuButton);
    column->addLayout(header);

    auto* narrationLine = new QHBoxLayout();
    narrationLine->setSpacing(6);
    narrationLine->addWidget(
        lineSymbol("quote.bubble", QStringLiteral("What the narrator says"), this), 0,
        Qt::AlignTop);
    m_narration = new GrowingText(QStringLiteral("What the narrator says"), Theme::FontStyle::body,
                                  1, 3, this);
    narrationLine->addWidget(m_narration, 1);
    column->addLayout(narrationLine);

    // Symbol and field share a widget, not just a layout, so that refresh() can hide the whole
    // line with one call.
    m_visualLine = new QWidget(this);
    auto* visualLine = new QHBoxLayout(m_visualLine);
    // A layout set on a widget brings the style's margins, a nested one doesn't; zero keeps this
    // line flush with the narration line above.
    visualLine->setContentsMargins(0, 0, 0, 0);
    visualLine->setSpacing(6);
    visualLine->addWidget(lineSymbol("eye", QStringLiteral("What the AI model shows"), this), 0,
                          Qt::AlignTop);
    m_visual = new GrowingText(QStringLiteral("What we see (English works best for the AI model)"),
                               Theme::FontStyle::callout, 1, 4, m_visualLine);
    visualLine->addWidget(m_visual, 1);
    column->addWidget(m_visualLine);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    m_pick = sceneLinkButton(QStringLiteral("Use My Clip or Photo…"), "photo.on.rectangle", this);
    m_character = new QCheckBox(QStringLiteral("Main character in this shot"), this);
    m_character->setFont(Theme::font(Theme::FontStyle::callout));
    m_newTake = sceneLinkButton(QStringLiteral("New Take"), "arrow.triangle.2.circlepath", this);
    m_useModel = sceneLinkButton(QStringLiteral("Make It with the AI Model"), "sparkles", this);
    actions->addWidget(m_pick);
    actions->addWidget(m_character);
    actions->addWidget(m_newTake);
    actions->addWidget(m_useModel);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1); // a short row stays at the top beside a tall picture

    // Comes last, as it connects to widgets that must all exist by now.
    connectControls();
}

// The handlers name the scene by id, so they still reach the right one after the list was
// reordered. With the row as context they end when it is destroyed.
void SceneRow::connectControls() {
    connect(m_moveUp, &QAction::triggered, this, [this] { AIVideoModel::move(m_draft, m_id, -1); });
    connect(m_moveDown, &QAction::triggered, this,
            [this] { AIVideoModel::move(m_draft, m_id, 1); });
    // Besides the id this passes the position from the last refresh(), so rows must be refreshed
    // after the list changes.
    connect(m_duplicate, &QAction::triggered, this,
            [this] { AIVideoModel::duplicate(m_draft, m_id, m_index); });
    connect(m_delete, &QAction::triggered, this, [this] { AIVideoModel::remove(m_draft, m_id); });
    // textChanged can also come without new text, for instance for formatting, so only a real
    // difference reaches the draft. If the scene is gone, the edit is dropped.
    connect(m_narration, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = m_narration->toPlainText().toStdString();
        if (const auto* shown = scene(); shown && shown->narration != text) {
            AIVideoModel::setNarration(m_draft, m_id, text);
        }
    });
    connect(m_visual, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = m_visual->toPlainText().toStdString();
        if (const auto* shown = scene(); shown && shown->visual != text) {
            AIVideoModel::setVisual(m_draft, m_id, text);
        }
    });
    // toggled also fires when code sets the box, which is why refresh() blocks it there.
    connect(m_character, &QCheckBox::toggled, this,
            [this](bool on) { AIVideoModel::setWithCharacter(m_draft, m_id, on); });
    connect(m_newTake, &QPushButton::clicked, this,
            [this] { AIVideoModel::newTake(m_draft, m_id); });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickMedia(); });
    // A scene without media is one for the model; the next refresh() then brings the visual line
    // back.
    connect(m_useModel, &QPushButton::clicked, this,
            [this] { AIVideoModel::setMedia(m_draft, m_id, std::nullopt); });
}

// The pointer leads into the draft's own list, so use it before anything changes the scenes, and
// expect null once the scene has been removed.
const AIVideo::StoryScene* SceneRow::scene() const {
    const auto& scenes = m_draft.scenes();
    const auto found = std::find_if(scenes.begin(), scenes.end(),
                                    [&](const auto& each) { return each.id == m_id; });
    return found == scenes.end() ? nullptr : &*found;
}

void SceneRow::refresh(size_t index, size_t count, captions::VideoAspect aspect,
                       bool hasReferences) {
    const AIVideo::StoryScene* shown = scene();
    // A row whose scene was deleted keeps its last content until its page drops it.
    if (!shown) {
        return;
    }
    // A copy, so the rest doesn't depend on a pointer into the draft's list.
    const AIVideo::StoryScene current = *shown;
    m_index = index;
    m_heading->setText(QStringLiteral("Scene ") + QString::number(index + 1));
    m_spoken->setText(AIVideoModel::spokenText(m_draft.spoken(current)));
    const AIVideoModel::Source source = AIVideoModel::source(m_draft, current);
    m_badge->setText(AIVideoModel::sourceText(source));
    m_badge->setColor(source == AIVideoModel::Source::yourMedia   ? QColor(0x0a, 0x84, 0xff)
                      : source == AIVideoModel::Source::shotReady ? Theme::success()
                                                                  : m_tint);
    // Of three scenes, index 0 can't go up and index 2 can't go down, as 2 + 1 is not below 3. A
    // single scene can do neither.
    m_moveUp->setEnabled(index != 0);
    m_moveDown->setEnabled(index + 1 < count);
    // A field being typed in keeps its cursor: only a text that differs is put back.
    const auto put = [](QPlainTextEdit* field, const std::string& text) {
        const QString wanted = QString::fromStdString(text);
        if (field->toPlainText() != wanted) {
            // Keeps the handler from taking this for an edit. Only the field's own signals are
            // blocked; its document layout still reports the new size, so the field grows as
            // usual.
            const QSignalBlocker blocker(field);
            field->setPlainText(wanted);
        }
    };
    put(m_narration, current.narration);
    put(m_visual, current.visual);
    // With the person's own media nothing is left to ask of the model: description, character box
    // and new take are hidden, and the button back to the model appears.
    const bool own = current.media.has_value();
    m_visualLine->setVisible(!own);
    m_pick->setText(own ? QStringLiteral("Change…") : QStringLiteral("Use My Clip or Photo…"));
    m_character->setVisible(!own && hasReferences);
    {
        // The box is kept right even while hidden, without the toggle being written back to the
        // draft.
        const QSignalBlocker blocker(m_character);
        m_character->setChecked(current.withCharacter);
    }
    // A new take needs an earlier one, so the draft must already hold a clip under this id.
    m_newTake->setVisible(!own && m_draft.clips().contains(m_id));
    m_useModel->setVisible(own);
    m_picture->setShown(AIVideoModel::shown(m_draft, current), aspect);
}

QString SceneRow::heading() const {
    return m_heading->text();
}

QString SceneRow::badgeText() const {
    return m_badge->text();
}

void SceneRow::pickMedia() {
    // A cancelled panel leaves the scene as it was. The chooser must not be an empty function, as
    // calling one throws.
    if (const std::optional<fs::path> file = m_choose(this)) {
        AIVideoModel::setMedia(m_draft, m_id, *file);
    }
}

// Paints a faint rounded panel behind the children. The base class isn't called, so a frame style
// set on the row would not be drawn.
void SceneRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::secondaryText();
    fill.setAlphaF(0.06f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

} // namespace kestrova::ui::tools
