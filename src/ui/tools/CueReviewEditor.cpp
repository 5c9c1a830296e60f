/*
 * Lets a person correct caption lines in a list beside a video that shows the captions over the
 * picture. CuePlayer turns playback into frames and times; moved() passes a time to the list
 * model, scrolls to the followed row and has the caption rendered, and VideoView paints frame and
 * caption together. RowDelegate draws the rows and sends clicks and typing back as seekToRow(),
 * editRow() and removeRow(). Edits meet in linesEdited(), which drops the overlay built from the
 * old lines and then emits cuesChanged. The shared state is the cue list in m_lines, the overlay
 * and the key of the caption last rendered.
 */
#include "CueReviewEditor.h"

#include "CueReviewModel.h"
#include "LatestLoad.h"

#include "captions/CaptionRenderer.h"
#include "media/video/VideoEngine.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PlayerView.h"
#include "ui/kit/Theme.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoSink>

#include <cmath>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

namespace {

// Negative times become 0 and fractions are rounded: 1.25 gives 1250 and -0.5 gives 0. NaN and
// infinity are caught first, because llround() has no defined result for them.
qint64 milliseconds(double seconds) {
    return std::isfinite(seconds) ? std::llround(std::max(0.0, seconds) * 1000) : 0;
}

// Row geometry, in device-independent pixels.
constexpr int kPadV = 4;
constexpr int kPadH = 6;
constexpr int kTimeWidth = 48;
constexpr int kGap = 8;
constexpr int kDeleteSide = 16;
constexpr int kListMinHeight = 260;
constexpr int kListMaxHeight = 360;

} // namespace

// ---- CuePlayer

CuePlayer::CuePlayer(QObject* parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_sink(new QVideoSink(this)) {
    addSoundOutput(*m_player);
    // Frames go to a sink instead of a video widget, so the editor can paint them together with
    // the captions.
    m_player->setVideoOutput(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CuePlayer::frameChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // The position arrives in milliseconds, so 1500 becomes 1.5. It is stored before the
        // signal goes out, so a slot that looks back at the player finds the new time.
        m_time = double(position) / 1000;
        emit timeChanged(m_time);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &CuePlayer::stateChanged);
    // A player that does not play decodes nothing, so a fresh video is moved to where the
    // playhead is to show its picture.
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                // A player already playing is left alone, since the pause here would stop it.
                if (status == QMediaPlayer::LoadedMedia &&
                    m_player->playbackState() != QMediaPlayer::PlayingState) {
                    m_player->pause();
                    m_player->setPosition(milliseconds(m_time));
                }
            });
}

bool CuePlayer::isPlaying() const {
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

// Loading the same file again does nothing, which keeps the position and the playback state.
void CuePlayer::load(const fs::path& video) {
    if (m_video == video) {
        return;
    }
    m_video = video;
    m_player->setSource(QUrl::fromLocalFile(QString::fromStdString(video.string())));
}

// Does not set m_time itself: the new time comes back through positionChanged, the same path as in
// playback.
void CuePlayer::seek(double seconds) {
    if (!m_video) {
        return;
    }
    if (m_player->playbackState() == QMediaPlayer::StoppedState) {
        m_player->pause(); // a stopped player shows no picture after a move
    }
    m_player->setPosition(milliseconds(seconds));
}

void CuePlayer::playPause() {
    if (isPlaying()) {
        m_player->pause();
    } else if (m_video) {
        m_player->play();
    }
}

// Acts only during playback, so a stopped player is not turned into a paused one.
void CuePlayer::pause() {
    if (isPlaying()) {
        m_player->pause();
    }
}

// ---- The video with its captions, painted together

class CueReviewEditor::VideoView : public QWidget {
public:
    VideoView(CueReviewEditor* editor) : QWidget(editor), m_editor(editor) {
        m_play = new QToolButton(this);
        m_play->setAutoRaise(true);
        showState(false);
        m_play->setIconSize({14, 14});
        m_play->setFixedSize(26, 26);
        m_play->setAccessibleName(QStringLiteral("Play or pause"));
        m_play->setToolTip(QStringLiteral("Play or pause"));
        m_play->setStyleSheet(QStringLiteral("QToolButton { background: rgba(40, 40, 40, 170); "
                                             "border: none; border-radius: 13px; }"
                                             "QToolButton:hover { background: rgba(70, 70, 70, "
                                             "200); }"));
        connect(m_play, &QToolButton::clicked, editor, [editor] { editor->player().playPause(); });
    }

    // The icon shows what a click will do, not the current state: pause while playing, play
    // otherwise.
    void showState(bool playing) {
        m_play->setIcon(Icons::icon(playing ? "pause.fill" : "play.fill", Qt::white));
    }

    // The height follows from the width and the video's proportions: at a frame width of 320, a
    // 1920 × 1080 video gets 320 * 1080 / 1920 = 180. The aspect's width must not be zero, since
    // it is the divisor.
    void setShape(QSize aspect) {
        const int width = CueFrameShape::frameWidth(aspect);
        const int height = int(std::lround(double(width) * aspect.height() / aspect.width()));
        setFixedSize(width, height);
    }
    void setRotation(int degrees) { m_rotation = degrees; }
    void showFrame(const QVideoFrame& frame) {
        // An invalid frame is ignored, so the last good picture stays. Clearing m_image marks the
        // converted copy as outdated; frames replaced before the next paint are then not converted
        // at all.
        if (frame.isValid()) {
            m_frame = frame;
            m_image = {};
            update();
        }
    }
    // The frame on screen, converted once it is asked for.
    const QImage& frame() {
        if (m_image.isNull() && m_frame.isValid()) {
            m_image = ui::frameImage(m_frame);
        }
        return m_image;
    }

protected:
    // Keeps the button 8 pixels from the left and bottom edges: in a view 180 high, its 26 pixels
    // start at 180 - 8 - 26 = 146.
    void resizeEvent(QResizeEvent*) override { m_play->move(8, height() - 8 - m_play->height()); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The clip has to be set before anything is drawn, so that the background, the picture and
        // the caption all get the rounded corners.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Qt::black);
        const QImage& picture = frame();
        if (!picture.isNull()) {
            drawUpright(painter, picture, m_rotation, QSizeF(size()));
        }
        // Drawn after the picture so that it lies on top, and over the whole view, because the
        // caption's canvas has the shape of the frame.
        const QImage& caption = m_editor->captionImage();
        if (!caption.isNull()) {
            painter.drawImage(QRectF(rect()), caption);
        }
    }

private:
    CueReviewEditor* m_editor;
    QToolButton* m_play;
    QVideoFrame m_frame;
    // Converted copy of m_frame; null until frame() is asked for it.
    QImage m_image;
    int m_rotation = 0;
};

// ---- One row: the start time (a link), the text (edited in place) and the delete button

class CueReviewEditor::RowDelegate : public QAbstractItemDelegate {
public:
    RowDelegate(CueReviewEditor* editor, QListView* view)
        : QAbstractItemDelegate(editor), m_editor(editor), m_view(view) {}

    // Measuring, painting and the editing field use this one font, so the text wraps the same way
    // in each.
    QFont textFont() const { return m_view->font(); }
    QFont timeFont() const {
        QFont font = Theme::font(Theme::FontStyle::monospaced);
        font.setPointSizeF(m_view->font().pointSizeF());
        return font;
    }

    // The row's parts inside `row`, for a text block `textHeight` high.
    struct Parts {
        QRect time;
        QRect text;
        QRect remove;
    };
    // The single source of the row's geometry, so that clicks and tooltips match what is painted.
    // For a row 300 × 28 at the origin and a line height of 20, the time starts at x 6, the text
    // covers 62 to 269 and the delete button starts at 278, y 6. The "+ 1" is there because
    // QRect::right() is the last pixel inside the rectangle. The text keeps at least 40 pixels,
    // even in a narrow row.
    static Parts parts(const QRect& row, int lineHeight) {
        const QRect inner = row.adjusted(kPadH, kPadV, -kPadH, -kPadV);
        Parts p;
        p.time = QRect(inner.left(), inner.top(), kTimeWidth, lineHeight);
        p.remove = QRect(inner.right() + 1 - kDeleteSide,
                         inner.top() + (lineHeight - kDeleteSide) / 2, kDeleteSide, kDeleteSide);
        p.text = QRect(p.time.right() + 1 + kGap, inner.top(),
                       std::max(40, p.remove.left() - kGap - (p.time.right() + 1 + kGap)),
                       inner.height());
        return p;
    }

    // Only the width is wanted, so the row height and line height passed here are placeholders
    // without effect on it.
    int textWidth() const { return parts(QRect(0, 0, rowWidth(), 100), 10).text.width(); }
    // The list puts its spacing on both sides of a row: a viewport of 400 with a spacing of 2
    // leaves 396.
    int rowWidth() const {
        return std::max(160, m_view->viewport()->width() - 2 * m_view->spacing());
    }

    // Measuring wrapped text is costly in a long list, so heights are remembered by text. They
    // hold for one width only, hence the cache is emptied when the width changes. An empty line
    // still gets the height of one line, so it can be seen and clicked.
    int textHeight(const QString& text) const {
        const int width = textWidth();
        if (width != m_cachedWidth) {
            m_heights.clear();
            m_cachedWidth = width;
        }
        const auto found = m_heights.constFind(text);
        if (found != m_heights.constEnd()) {
            return *found;
        }
        // The rectangle is made very tall so that only the width limits the wrapped text.
        const QFontMetrics metrics(textFont());
        const int height =
            text.isEmpty()
                ? metrics.height()
                : metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text)
                      .height();
        m_heights.insert(text, std::max(height, metrics.height()));
        return std::max(height, metrics.height());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {rowWidth(), textHeight(index.data().toString()) + 2 * kPadV};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        // The tint marks the row the model reports as current; the list's own selection is
        // switched off.
        if (index.data(CueListModel::currentRole).toBool()) {
            QColor fill = Theme::accent();
            fill.setAlphaF(0.15f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(row), 6, 6);
        }
        const QFontMetrics metrics(textFont());
        const Parts p = parts(row, metrics.height());
        painter->setFont(timeFont());
        painter->setPen(Theme::accent());
        painter->drawText(p.time, Qt::AlignLeft | Qt::AlignVCenter,
                          cueTimeText(index.data(CueListModel::startRole).toDouble()));
        // While an editor is open its field shows the text, and painting it here too would put two
        // copies on top of each other.
        if (!m_view->isPersistentEditorOpen(index)) {
            painter->setFont(textFont());
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(p.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                              index.data().toString());
        }
        painter->drawPixmap(p.remove,
                            Icons::pixmap("minus.circle", kDeleteSide, Theme::secondaryText(),
                                          painter->device()->devicePixelRatioF()));
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // Acts on the release of the left button; other events return false so that the view can
        // handle them.
        if (event->type() != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // Must be computed like in paint(), with the same line height, or the clickable areas
        // would drift from the drawn ones.
        const Parts p = parts(option.rect, QFontMetrics(textFont()).height());
        const QPoint at = mouse->position().toPoint();
        const int row = index.row();
        if (p.time.contains(at)) {
            m_editor->seekToRow(row);
            return true;
        }
        // The target is 3 pixels larger on each side than the icon, so 16 pixels become 22 and are
        // easier to hit.
        if (p.remove.adjusted(-3, -3, 3, 3).contains(at)) {
            // After the view has finished with this event.
            QMetaObject::invokeMethod(
                m_editor,
                [editor = m_editor, line = QPersistentModelIndex(index)] {
                    // Rows can shift or vanish before the queued call runs. The persistent index
                    // follows its line and turns invalid when that is gone, so no neighbour is
                    // removed by mistake.
                    if (line.isValid()) {
                        editor->removeRow(line.row());
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
        if (p.text.contains(at)) {
            // The list's edit triggers cover only the edit key, so a click has to open the editor
            // here. It is queued for the same reason as the removal.
            QMetaObject::invokeMethod(
                m_view,
                [view = m_view, line = QPersistentModelIndex(index)] {
                    if (line.isValid()) {
                        view->edit(line);
                    }
                },
                Qt::QueuedConnection);
            return true;
        }
        return false;
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex&) override {
        const Parts p = parts(option.rect, QFontMetrics(textFont()).height());
        if (event->type() == QEvent::ToolTip && p.remove.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Delete this line"), view);
            return true;
        }
        // Hides the tip once the pointer is over another part of the row.
        QToolTip::hideText();
        return false;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // Frame, margins and scroll bars are taken away so that the field's text sits where
        // paint() puts it and the row does not seem to jump when editing starts.
        auto* field = new QPlainTextEdit(parent);
        field->setFrameShape(QFrame::NoFrame);
        field->setFont(textFont());
        field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        field->document()->setDocumentMargin(0);
        field->setContentsMargins(0, 0, 0, 0);
        field->setAccessibleName(QStringLiteral("Line text"));
        field->setPlainText(index.data().toString());
        field->moveCursor(QTextCursor::End);
        // The filter decides when the field closes. The cast is needed because createEditor() is
        // const, while installing a filter takes a non-const object.
        field->installEventFilter(const_cast<RowDelegate*>(this));
        const QPersistentModelIndex line(index);
        // Connected after setPlainText(), so filling the field does not count as an edit. From
        // here each change goes straight to the line, found through the persistent index even if
        // its row number has changed.
        connect(field, &QPlainTextEdit::textChanged, m_editor, [this, field, line] {
            if (line.isValid()) {
                m_editor->editRow(line.row(), field->toPlainText());
            }
        });
        return field;
    }

    void setEditorData(QWidget*, const QModelIndex&) const override {
        // The field keeps what is typed; the line already has it.
    }
    // Nothing to write on closing: editRow() has already stored the text with each change.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        QRect text = parts(option.rect, QFontMetrics(textFont()).height()).text;
        editor->setGeometry(text.adjusted(-1, 0, 0, 0));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = qobject_cast<QPlainTextEdit*>(watched);
        if (field && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Return and Enter finish the edit and are swallowed so that no line break is added;
            // with Shift they pass through to the field. Escape closes it as well, but takes
            // nothing back, since the typed text is already in the line.
            if ((enter && !(key->modifiers() & Qt::ShiftModifier)) ||
                key->key() == Qt::Key_Escape) {
                emit closeEditor(field, QAbstractItemDelegate::NoHint);
                return true;
            }
        }
        // The field closes on loss of focus, but the event is not swallowed, so the field still
        // does its own handling of it.
        if (field && event->type() == QEvent::FocusOut) {
            emit closeEditor(field, QAbstractItemDelegate::NoHint);
        }
        return false;
    }

private:
    CueReviewEditor* m_editor;
    QListView* m_view;
    // Mutable because sizeHint() is const. Lines with equal text share an entry.
    mutable QHash<QString, int> m_heights;
    // Starts at -1, a width no row has, so the first measurement sets it.
    mutable int m_cachedWidth = -1;
};

// ---- The editor

CueReviewEditor::CueReviewEditor(QWidget* parent)
    : QWidget(parent), m_player(new CuePlayer(this)), m_lines(new CueListModel(this)),
      m_count(new QLabel(this)), m_search(new QLineEdit(this)), m_list(new QListView(this)),
      m_facts(new LatestLoad(this)) {
    m_look.style = captions::CaptionStyle::Classic;
    m_delegate = new RowDelegate(this, m_list);
    m_video = new VideoView(this);

    QFont countFont = Theme::font(Theme::FontStyle::callout);
    countFont.setWeight(QFont::DemiBold);
    m_count->setFont(countFont);
    m_search->setPlaceholderText(QStringLiteral("Find…"));
    m_search->setFixedWidth(160);
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(QStringLiteral("Find in the lines"));

    m_list->setModel(m_lines);
    m_list->setItemDelegate(m_delegate);
    m_list->setSpacing(2);
    m_list->setResizeMode(QListView::Adjust);
    // Rows are measured a batch at a time, so a long transcript shows at once.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(100);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A scroll bar that came and went would change the viewport's width, and with it the wrapping
    // and the remembered height of the rows.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(kListMinHeight);
    m_list->setMaximumHeight(kListMaxHeight);
    m_list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(QStringLiteral("Lines"));

    auto* header = new QHBoxLayout;
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_search);
    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(8);
    listColumn->addLayout(header);
    listColumn->addWidget(m_list);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addLayout(listColumn, 1);
    row->addWidget(m_video, 0, Qt::AlignTop | Qt::AlignHCenter);

    m_video->setShape(m_aspect);
    m_video->hide();

    connect(m_search, &QLineEdit::textChanged, m_lines, &CueListModel::setSearch);
    connect(m_player, &CuePlayer::timeChanged, this, &CueReviewEditor::moved);
    connect(m_player, &CuePlayer::frameChanged, this,
            [this](const QVideoFrame& frame) { m_video->showFrame(frame); });
    connect(m_player, &CuePlayer::stateChanged, this,
            [this] { m_video->showState(m_player->isPlaying()); });
    // Comes last because it uses the list model and the count label; without a video, the caption
    // step inside returns at once.
    setCues({});
}

// Left to Qt, the loader would be deleted as a child by the base class destructor, when this
// class's own members, which the loader's callback uses, are already gone.
CueReviewEditor::~CueReviewEditor() {
    delete m_facts; // joins its reader before the rest goes
    m_facts = nullptr;
}

QWidget* CueReviewEditor::videoView() const {
    return m_video;
}

void CueReviewEditor::setVideo(std::optional<fs::path> video, double duration) {
    // Checked before the path because the duration can change while the video stays the same. The
    // overlay is built with the duration, so it has to be built anew.
    if (duration != m_duration) {
        m_duration = duration;
        m_overlay.reset();
    }
    if (video == m_videoPath) {
        renderCaption();
        return;
    }
    m_videoPath = video;
    m_video->setVisible(video.has_value());
    // The player is paused but keeps its file, so setting the same video again later does not load
    // it a second time.
    if (!video) {
        m_player->pause();
        m_facts->forget();
        return;
    }
    m_player->load(*video);
    m_facts->start<std::optional<VideoEngine::VideoInfo>>(
        [file = *video](std::stop_token token) -> std::optional<VideoEngine::VideoInfo> {
            try {
                return VideoEngine::info(file, RunContext{token, std::nullopt});
            } catch (const Cancelled&) {
                throw;
            } catch (...) {
                return std::nullopt; // keeps the 16 × 9 frame
            }
        },
        [this](std::optional<VideoEngine::VideoInfo> info) {
            // Sizes that are not positive are refused, since setShape() divides by the width. The
            // rotation is set first, so that a repaint caused by setAspect() already uses it.
            if (info && info->displaySize.width > 0 && info->displaySize.height > 0) {
                m_video->setRotation(info->rotation);
                setAspect(QSize(int(std::lround(info->displaySize.width)),
                                int(std::lround(info->displaySize.height))));
            }
        });
    renderCaption();
}

void CueReviewEditor::setAspect(QSize aspect) {
    m_aspect = aspect;
    m_video->setShape(aspect);
    // The rendered caption belongs to the old canvas, so its key is dropped before rendering
    // again.
    m_captionKey.clear();
    renderCaption();
}

// Replaces the lines from outside and, unlike linesEdited(), emits no cuesChanged, so a caller
// that answers that signal with setCues() does not start a loop. Resetting m_followed lets the
// list scroll again even if the followed row has the same number as before.
void CueReviewEditor::setCues(std::vector<Cue> cues) {
    m_lines->setCues(std::move(cues));
    m_count->setText(cueCountText(m_lines->cues().size()));
    m_overlay.reset();
    m_followed.reset();
    renderCaption();
}

const std::vector<Cue>& CueReviewEditor::cues() const {
    return m_lines->cues();
}

void CueReviewEditor::setLook(const captions::CaptionLook& look) {
    // An equal look keeps the overlay, which would otherwise be rebuilt for nothing.
    if (look == m_look) {
        return;
    }
    m_look = look;
    m_overlay.reset();
    renderCaption();
}

// The common end of editing and removing. The signal goes out last, when the count, the overlay
// and the caption already match the new lines.
void CueReviewEditor::linesEdited() {
    m_count->setText(cueCountText(m_lines->cues().size()));
    m_overlay.reset();
    renderCaption();
    emit cuesChanged(m_lines->cues());
}

void CueReviewEditor::seekToRow(int row) {
    if (row >= 0 && row < m_lines->rowCount()) {
        // A row is a position in the list as shown, which a search can shorten, so lineAt()
        // translates it into an index of the cues. The extra 0.01 s puts the playhead inside the
        // cue: a start of 1.0004 would round to 1000 ms, just before it, while 1.0104 gives 1010.
        m_player->seek(m_lines->cues()[size_t(m_lines->lineAt(row))].start + 0.01);
    }
}

void CueReviewEditor::editRow(int row, const QString& text) {
    if (m_lines->edit(row, text)) {
        // The new text may wrap to another number of lines, so the view is told to measure the row
        // again. Nothing is announced when the model reports no edit.
        emit m_delegate->sizeHintChanged(m_lines->index(row));
        linesEdited();
    }
}

void CueReviewEditor::removeRow(int row) {
    if (row >= 0 && row < m_lines->rowCount()) {
        m_lines->remove(row);
        linesEdited();
    }
}

// Empty both when no cue is current at the player's time and when rowOf() has no row for that cue.
std::optional<int> CueReviewEditor::currentRow() const {
    const std::optional<size_t> line = firstCurrentCue(m_lines->cues(), m_player->time());
    return line ? m_lines->rowOf(*line) : std::nullopt;
}

// Runs on each time step of the player. The list scrolls only when the followed row changes, so a
// person's own scrolling is not undone at the next step within the same line. An empty result is
// stored too, so coming back to the same row after a gap scrolls to it again.
void CueReviewEditor::moved(double seconds) {
    m_lines->setTime(seconds);
    const std::optional<int> follow = m_lines->followRow(seconds, m_player->isPlaying());
    if (follow && follow != m_followed) {
        m_list->scrollTo(m_lines->index(*follow), QAbstractItemView::PositionAtCenter);
    }
    m_followed = follow;
    renderCaption();
}

// Works in two stages to keep time steps cheap. The overlay is rebuilt only after something reset
// it, that is the cues, the look or the duration; the picture is rendered only when its key
// differs from the last one.
void CueReviewEditor::renderCaption() {
    if (!m_videoPath) {
        return;
    }
    if (!m_overlay) {
        m_overlay = std::make_unique<captions::CaptionOverlay>(m_lines->cues(), m_look, m_duration);
        // The old key was made from another overlay, so it must not be taken as proof that the
        // picture is still right.
        m_captionKey.clear();
    }
    // Canvas of the frame's shape, so the captions are not stretched.
    const QSize canvas = CueFrameShape::canvas(m_aspect);
    const double t = m_player->time();
    const std::string key = captions::CaptionRenderer::pictureKey(*m_overlay, t, QSizeF(canvas));
    if (key == m_captionKey) {
        return;
    }
    m_captionKey = key;
    std::optional<QImage> image = captions::CaptionRenderer::image(*m_overlay, t, canvas);
    // No image means no caption at this moment; the empty QImage makes paintEvent() draw the
    // picture alone and removes the previous caption.
    m_caption = image ? std::move(*image) : QImage();
    m_video->update();
}

} // namespace kestrova::ui::tools
