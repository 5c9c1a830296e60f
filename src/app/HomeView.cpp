/*
 * Builds the home page: a title, a drop area, a card for the chat, sections of tool cards and a
 * note on files, all in one scrolling column. Nothing here opens a page itself: clicking a card
 * sets the route on AppStore, and a drop hands it the files. CardButton gives both kinds of card
 * their keyboard handling, while the cards lay out child widgets and paint their own background.
 * CardGrid places its cards by hand, and the height it reports must match that placement. The
 * constructor builds everything once; later showings refresh only the footer.
 */
#include "HomeView.h"

#include "ShellFiles.h"
#include "ShellModel.h"
#include "core/Output.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

using ui::wrappingLabel;
using ui::Theme::FontStyle;
namespace Theme = ui::Theme;

constexpr int kColumnMin = 230;
constexpr int kCardWidthMax = 320;
constexpr int kSpacing = 14;

// The icon is a square as high as a line in the given style, so it sits level with text of that
// style. The parent must not be null, because its pixel ratio decides how finely the pixmap is
// drawn.
QLabel* symbol(std::string_view name, FontStyle style, const QColor& color, QWidget* parent) {
    const int side = QFontMetrics(Theme::font(style)).height();
    auto* icon = new QLabel(parent);
    icon->setPixmap(ui::Icons::pixmap(name, side, color, parent->devicePixelRatioF()));
    icon->setFixedSize(side, side);
    return icon;
}

// An icon and a text side by side.
QWidget* iconLabel(std::string_view name, const QString& text, FontStyle style, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(symbol(name, style, Theme::secondaryText(), box));
    auto* words = wrappingLabel(text, {.style = style, .isSecondary = true}, box);
    // A short fact stays on one line; wrapping would let the row squeeze it into several.
    words->setWordWrap(false);
    row->addWidget(words);
    return box;
}

// Word-wrapped text cut with an ellipsis after a number of lines.
class LinesLabel : public QLabel {
public:
    // m_full keeps the whole text because the label's own text is replaced by a cut version.
    // Cutting that one again could not bring words back when the label grows wider.
    LinesLabel(QString text, int lines, QWidget* parent)
        : QLabel(parent), m_full(std::move(text)), m_lines(lines) {
        setWordWrap(true);
        setText(m_full);
    }

protected:
    // Lays out the full text at the new width and rebuilds what the label shows. With two lines,
    // the first is copied as it wrapped, and the second takes everything from its start to the end
    // of the text, cut with an ellipsis to one width. A text that fits on one line ends the loop
    // at the first invalid line and is shown whole.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        QTextLayout layout(m_full, font());
        layout.beginLayout();
        QString shown;
        for (int i = 0; i < m_lines; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(width());
            if (i == m_lines - 1) {
                shown +=
                    fontMetrics().elidedText(m_full.mid(line.textStart()), Qt::ElideRight, width());
            } else {
                shown += m_full.mid(line.textStart(), line.textLength());
            }
        }
        layout.endLayout();
        // setText asks for a new layout, which can resize the label again; skipping an equal text
        // lets that settle.
        if (shown != text()) {
            setText(shown);
        }
    }

private:
    QString m_full;
    int m_lines;
};

// The hero title, filled with a left-to-right gradient.
class GradientTitle : public QWidget {
public:
    GradientTitle(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        QFont font = Theme::font(FontStyle::body, true);
        font.setPixelSize(34);
        font.setWeight(QFont::Bold);
        setFont(font);
        // The height stays at the size hint, so spare room in the column does not stretch the
        // title.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The box is far larger than the title and word wrap is off, so lines break only at the
        // newline in the text. The 4 extra pixels leave a little room around the measured box.
        const QRect box = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), 0, m_text);
        return {box.width() + 4, box.height() + 4};
    }
    // A minimum width of 0 lets the page become narrower than the title instead of forcing the
    // column wide.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The gradient spans the text, not the widget. In a wide column the last colour is still
        // reached at the end of the longest line rather than somewhere in the empty space after
        // it.
        const int textWidth = sizeHint().width();
        QLinearGradient gradient(0, 0, textWidth, 0);
        gradient.setColorAt(0, QColor::fromRgbF(1.0f, 0.45f, 0.40f));
        gradient.setColorAt(1, QColor::fromRgbF(0.55f, 0.35f, 0.95f));
        // Text is drawn with the pen, so the gradient has to go in as the pen's brush.
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QString m_text;
};

// The pressable card inviting the person to the chat.
class AskClaudeCard : public CardButton {
public:
    AskClaudeCard(AppStore& store, QWidget* parent) : CardButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Ask Claude"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(14);
        row->addWidget(symbol("bubble.left.and.text.bubble.right.fill", FontStyle::title,
                              Theme::accent(), this));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(wrappingLabel(QStringLiteral("Or just say what you want"),
                                       {.style = FontStyle::headline}, this));
        texts->addWidget(
            wrappingLabel(QStringLiteral("“Cut the ums and make 3 shorts with captions.” "
                                         "Claude does it with these tools, using Claude Code "
                                         "on your computer and your own Claude plan."),
                          {.style = FontStyle::body, .isSecondary = true}, this));
        row->addLayout(texts, 1);
        auto* pill = wrappingLabel(QStringLiteral("Ask Claude  Ctrl+K"),
                                   {.style = FontStyle::callout}, this);
        pill->setWordWrap(false);
        QFont font = pill->font();
        font.setWeight(QFont::Medium);
        pill->setFont(font);
        QColor fill = Theme::accent();
        fill.setAlphaF(0.15f);
        pill->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 13px; padding: 6px 12px;")
                .arg(Theme::css(fill)));
        row->addWidget(pill, 0, Qt::AlignVCenter);
        // The card is one button, so its labels let the mouse through: press, hover and cursor
        // then belong to the card wherever the pointer is.
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The lambda holds a reference to the store, so the store must outlive the card. The chat
        // opens by a change of route; the card knows nothing of the page itself.
        connect(this, &QAbstractButton::clicked, this,
                [&store] { store.setRoute(Route{Route::Kind::chat}); });
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    // The texts wrap, so a narrower card needs to be taller. The layout works out that height, and
    // the column asks for it through these overrides.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::accent();
        // Keyboard focus doubles the strength of the tint, which is the card's only mark of focus.
        fill.setAlphaF(hasFocus() ? 0.14f : 0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

} // namespace

// --- CardButton -------------------------------------------------------------------------

void CardButton::keyPressEvent(QKeyEvent* event) {
    // Buttons take Space; a card, like a default button, takes Return as well.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // click() emits the same signal as the mouse does, so the cards need no key handling of
        // their own.
        click();
        return;
    }
    // Other keys, Space among them, keep the behaviour of a plain button.
    QAbstractButton::keyPressEvent(event);
}

// --- ToolCard ---------------------------------------------------------------------------

ToolCard::ToolCard(const ToolInfo& tool, AppStore& store, QWidget* parent)
    : CardButton(parent), m_tool(tool) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(tool.title));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* icon = new ui::ToolIcon(tool, 40, this);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout();
    auto* title =
        wrappingLabel(QString::fromStdString(tool.title), {.style = FontStyle::headline}, this);
    title->setWordWrap(false);
    titleRow->addWidget(title);
    // A tool that is not ready gets this badge and, below, a faded card. The card is not disabled,
    // so a click still leads to the tool's page.
    if (!isReady(tool)) {
        titleRow->addWidget(new ui::Badge(QStringLiteral("Soon"), {}, this));
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    auto* blurb = new LinesLabel(QString::fromStdString(tool.blurb), 2, this);
    // The font has to be set before the height limit below, which is worked out from its line
    // spacing.
    blurb->setFont(Theme::font(FontStyle::callout));
    QPalette muted = blurb->palette();
    muted.setColor(QPalette::WindowText, Theme::secondaryText());
    blurb->setPalette(muted);
    blurb->setToolTip(QString::fromStdString(tool.blurb));
    blurb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    blurb->setMaximumHeight(blurb->fontMetrics().lineSpacing() * 2 + 2); // at most two lines
    texts->addWidget(blurb);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // Only children that exist by now are found, so this has to follow the last addWidget.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!isReady(tool)) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.7);
        setGraphicsEffect(fade);
    }
    // The id is copied into the lambda, so the click does not depend on the tool reference passed
    // in; the store must outlive the card.
    connect(this, &QAbstractButton::clicked, this,
            [&store, id = tool.id] { store.setRoute(Route::toolPage(id)); });
}

QSize ToolCard::sizeHint() const {
    // The grid takes only the height from this hint and sets the width itself. The floor of 88
    // keeps cards with short texts from becoming flatter than the rest.
    return {kColumnMin, std::max(88, layout()->sizeHint().height())};
}

void ToolCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 pixel outline fully inside the widget, where it is neither
    // clipped nor blurred along the straight edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::controlBackground());
    QColor border = Theme::secondaryText();
    border.setAlphaF(0.15f);
    // Focus gets the same border as the pointer, so moving through the cards with Tab is visible.
    if (m_hover || hasFocus()) {
        border = Theme::tint(m_tool.category);
        border.setAlphaF(0.6f);
    }
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, 12, 12);
}

void ToolCard::enterEvent(QEnterEvent* event) {
    m_hover = true;
    // Painting depends on m_hover, and changing the flag alone repaints nothing.
    update();
    QAbstractButton::enterEvent(event);
}

void ToolCard::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- CardGrid ---------------------------------------------------------------------------

CardGrid::CardGrid(std::vector<QWidget*> cards, QWidget* parent)
    : QWidget(parent), m_cards(std::move(cards)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Fewer columns mean more rows, so the height depends on the width; without this flag the
    // layout would not call heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The cards become children of the grid, which then owns them, and the positions set in place
    // count from its corner.
    for (QWidget* card : m_cards) {
        card->setParent(this);
    }
}

int CardGrid::columns(int width) const {
    // n columns need n * 230 + (n - 1) * 14 pixels, which is the same as n * 244 <= width + 14. A
    // width of 718 gives 732 / 244 = 3 columns, 717 gives only 2. Even a width below one column
    // gives 1, so callers can divide by the result.
    return std::max(1, (width + kSpacing) / (kColumnMin + kSpacing));
}

// Adds up the rows the way place does, so the two must change together or the last row would be
// cut off or leave a gap. Five cards of height 88 in three columns make two rows: 88 + 14 + 88 =
// 190. Without cards the height is 0.
int CardGrid::heightForWidth(int width) const {
    const int perRow = columns(width);
    int height = 0;
    for (size_t start = 0; start < m_cards.size(); start += size_t(perRow)) {
        int tallest = 0;
        for (size_t i = start; i < std::min(m_cards.size(), start + size_t(perRow)); ++i) {
            tallest = std::max(tallest, m_cards[i]->sizeHint().height());
        }
        height += tallest + (start ? kSpacing : 0);
    }
    return height;
}

QSize CardGrid::sizeHint() const {
    // The preferred size assumes three columns at their smallest width, 718 pixels in all.
    const int width = 3 * kColumnMin + 2 * kSpacing;
    return {width, heightForWidth(width)};
}

void CardGrid::resizeEvent(QResizeEvent*) {
    place(width());
}

void CardGrid::place(int width) {
    const int perRow = columns(width);
    // The gaps are taken off first and the rest is shared out. A width of 718 gives (718 - 28) / 3
    // = 230. A width of 460 holds one column, where the limit of 320 applies and the rest stays
    // free on the right.
    const int cardWidth = std::min(kCardWidthMax, (width - (perRow - 1) * kSpacing) / perRow);
    int y = 0;
    for (size_t start = 0; start < m_cards.size(); start += size_t(perRow)) {
        const size_t end = std::min(m_cards.size(), start + size_t(perRow));
        int tallest = 0;
        for (size_t i = start; i < end; ++i) {
            tallest = std::max(tallest, m_cards[i]->sizeHint().height());
        }
        for (size_t i = start; i < end; ++i) {
            // Every card in a row gets the height of the tallest, so their borders line up. A last
            // row with fewer cards keeps the same card width.
            m_cards[i]->setGeometry(int(i - start) * (cardWidth + kSpacing), y, cardWidth, tallest);
        }
        // The gap added after the last row places nothing, and heightForWidth leaves it out.
        y += tallest + kSpacing;
    }
}

// --- DropZone ---------------------------------------------------------------------------

DropZone::DropZone(AppStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(wrappingLabel(QStringLiteral("Drop any video, song or photo here"),
                                   {.style = FontStyle::headline}, this));
    texts->addWidget(wrappingLabel(QStringLiteral("Kestrova shows every tool that works with it."),
                                   {.style = FontStyle::body, .isSecondary = true}, this));
    row->addLayout(texts, 1);
    // Gives the icon its first pixmap and size, so it has to come after m_icon is created.
    setTargeted(false);
}

// The one place that switches the highlight: it redraws the icon in the matching colour and asks
// for a repaint, where paintEvent picks the border from m_targeted.
void DropZone::setTargeted(bool targeted) {
    m_targeted = targeted;
    const int side = QFontMetrics(Theme::font(FontStyle::title)).height();
    m_icon->setPixmap(ui::Icons::pixmap("tray.and.arrow.down.fill", side,
                                        targeted ? Theme::accent() : Theme::secondaryText(),
                                        devicePixelRatioF()));
    m_icon->setFixedSize(side, side);
    update();
}

void DropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Theme::accent();
    if (!m_targeted) {
        color = Theme::secondaryText();
        color.setAlphaF(0.35f);
    }
    // Dash lengths count in pen widths, so dividing by 1.5 gives dashes of 7 pixels and gaps of 5.
    // A new pen width has to be changed in the divisions too, and in the inset below, which is
    // half of it.
    QPen pen(color, 1.5);
    pen.setDashPattern({7 / 1.5, 5 / 1.5}); // in pen widths
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without files is not accepted, so Qt sends this widget no drop for it and the
    // highlight stays off.
    if (carriesFiles(event->mimeData())) {
        event->acceptProposedAction();
        setTargeted(true);
    }
}

void DropZone::dragLeaveEvent(QDragLeaveEvent*) {
    setTargeted(false);
}

void DropZone::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight is switched off here.
    setTargeted(false);
    event->acceptProposedAction();
    m_store.setPickFiles(droppedFiles(event->mimeData()));
}

// --- HomeView ---------------------------------------------------------------------------

HomeView::HomeView(AppStore& store, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that came and went would change the page's width, and with it the wrapping, the
    // columns and the height that decides whether the bar is needed.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from the sidebar straight to the cards
    outer->addWidget(scroll);

    auto* page = new QWidget(scroll);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(page);
    // On a wider page the layout around it centres the column instead of stretching it.
    content->setMaximumWidth(1100);
    centring->addWidget(content);
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(content);
    // At the full 1100 pixels these margins leave 1036 for a grid: four columns, each (1036 - 42)
    // / 4 = 248 wide.
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(30);

    // Hero.
    auto* hero = new QVBoxLayout();
    hero->setSpacing(10);
    hero->addWidget(new GradientTitle(
        QStringLiteral("Every video, audio and photo tool.\nRight on your computer."), content));
    hero->addWidget(
        wrappingLabel(QStringLiteral("Subtitles, shorts, voices, translation, cut-outs and "
                                     "every everyday converter. No uploads, no sign-up, no "
                                     "watermark."),
                      {.style = FontStyle::title3, .isSecondary = true}, content));
    auto* facts = new QHBoxLayout();
    facts->setSpacing(18);
    facts->setContentsMargins(0, 4, 0, 0);
    facts->addWidget(iconLabel("checkmark.seal.fill",
                               QString::number(readyCount()) + QStringLiteral(" tools ready"),
                               FontStyle::callout, content));
    facts->addWidget(iconLabel("lock.fill", QStringLiteral("Editing runs on your computer"),
                               FontStyle::callout, content));
    facts->addWidget(
        iconLabel("wifi.slash", QStringLiteral("Works offline"), FontStyle::callout, content));
    facts->addStretch(1);
    hero->addLayout(facts);
    column->addLayout(hero);

    column->addWidget(new DropZone(store, content));
    column->addWidget(new AskClaudeCard(store, content));

    for (const HomeSection& section : homeSections()) {
        auto* block = new QVBoxLayout();
        block->setSpacing(12);
        auto* heading = new QHBoxLayout();
        heading->setSpacing(8);
        heading->addWidget(symbol(section.symbol, FontStyle::title2,
                                  palette().color(QPalette::WindowText), content));
        // The title takes the free width, so it wraps only when the page is too narrow.
        heading->addWidget(wrappingLabel(QString::fromStdString(section.title),
                                         {.style = FontStyle::title2, .isBold = true}, content),
                           1);
        block->addLayout(heading);
        std::vector<QWidget*> cards;
        for (ToolID id : section.tools) {
            // The content widget is the parent only until CardGrid takes the card over, just
            // below.
            cards.push_back(new ToolCard(ToolIDs::info(id), store, content));
        }
        block->addWidget(new CardGrid(std::move(cards), content));
        column->addLayout(block);
    }

    auto* footer = new QVBoxLayout();
    footer->setSpacing(6);
    footer->setContentsMargins(0, 10, 0, 0);
    footer->addWidget(wrappingLabel(QStringLiteral("How Kestrova handles your files"),
                                    {.style = FontStyle::headline}, content));
    // Created empty; updateFooter fills it at the end of the constructor and again on each
    // showing.
    m_footer = wrappingLabel({}, {.style = FontStyle::callout, .isSecondary = true}, content);
    m_footer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    footer->addWidget(m_footer);
    column->addLayout(footer);
    column->addStretch(1);
    updateFooter();
}

void HomeView::showEvent(QShowEvent* event) {
    updateFooter(); // the output folder may have changed in Settings
    QWidget::showEvent(event);
}

void HomeView::updateFooter() {
    const std::string folder =
        displayPath(Prefs::outputFolderURL(), QDir::homePath().toStdString());
    // The sentence is built anew from the template each time, so a changed folder replaces the old
    // one.
    m_footer->setText(
        QStringLiteral(
            "Everything here runs on your computer: the FFmpeg libraries for video and "
            "audio, libvips and OpenCV for photos, cut-outs and faces, and local speech, "
            "voice and translation engines for words. Finished files go to %1 (change "
            "it in Settings). Originals are never changed.")
            .arg(QString::fromStdString(folder)));
}

} // namespace kestrova::app
