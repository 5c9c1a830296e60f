/*
 * Builds a dialog that asks which tool should take a set of files. The constructor does all the
 * work: it shortens the title, gets the fitting tools from pickerTools() and lays out either a
 * note or a scrollable two-column grid of tiles. A click on a tile emits picked() with that tile's
 * id and the chat button emits asked(); neither closes the dialog, so whoever opened it has to.
 * The file list is copied and the layout is fixed after construction, so other files need a new
 * sheet.
 */
#include "PickToolSheet.h"

#include "ShellModel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

using ui::Theme::FontStyle;
namespace Theme = ui::Theme;

// The width left for the title and the tiles is 520 - 2 * 24 = 472.
constexpr int kWidth = 520;
constexpr int kSheetPadding = 24;

// One tool's tile: icon and title on a rounded card.
class ToolTile : public QAbstractButton {
public:
    // The title goes through the button's own text, which paintEvent() does not draw; the label
    // shows it instead.
    ToolTile(const ToolInfo& tool, QWidget* parent) : QAbstractButton(parent) {
        setText(QString::fromStdString(tool.title));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->addWidget(new ui::ToolIcon(tool, 28, this));
        auto* title = new QLabel(text(), this);
        row->addWidget(title, 1);
        // A press on the icon or the title has to reach the button beneath it. This loop must come
        // after the children are created, since findChildren() sees only those that exist.
        for (QWidget* child : findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // Relies on the constructor having installed a layout; without one, layout() would be null.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton draws nothing itself, so the card is painted here; the icon and title then
    // paint over it. Keyboard focus shows only in the border colour.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Theme::controlBackground());
        QColor border = hasFocus() ? Theme::accent() : Theme::separator();
        painter.setPen(QPen(border, 1));
        // A 1-pixel pen is centred on its path, so the half-pixel inset puts the border on whole
        // pixels: a tile 200 wide is outlined from 0.5 to 199.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

PickToolSheet::PickToolSheet(const std::vector<std::filesystem::path>& files, bool withAsk,
                             QWidget* parent)
    : QDialog(parent), m_files(files) {
    setWindowTitle(QStringLiteral("Choose a Tool"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSheetPadding, kSheetPadding, kSheetPadding, kSheetPadding);
    column->setSpacing(16);
    // Ties the dialog to the layout's size hint, so the user can't resize it and it grows with its
    // content.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = ui::plainLabel({}, this);
    // The font must be set before the text is shortened, because fontMetrics() measures with the
    // label's current font.
    title->setFont(Theme::fileNameFont(Theme::font(FontStyle::title2, true)));
    const QString name = QString::fromStdString(pickerTitle(files));
    title->setText(
        title->fontMetrics().elidedText(name, Qt::ElideMiddle, kWidth - 2 * kSheetPadding));
    title->setToolTip(ui::plainToolTip(name));
    title->setFixedWidth(kWidth - 2 * kSheetPadding);
    column->addWidget(title);

    auto secondary = [this](const QString& text) {
        auto* note = new QLabel(text, this);
        note->setWordWrap(true);
        QPalette palette = note->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryText());
        note->setPalette(palette);
        return note;
    };
    const std::vector<ToolID> tools = pickerTools(files);
    if (tools.empty()) {
        column->addWidget(
            secondary(QStringLiteral("None of the tools can open this kind of file yet.")));
    } else {
        column->addWidget(secondary(QStringLiteral("What do you want to do?")));
        // Scrolls only when the tiles would not fit on the screen (many tools, a small or
        // scaled screen).
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        auto* tiles = new QWidget(scroll);
        auto* grid = new QGridLayout(tiles);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(10);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        for (size_t i = 0; i < tools.size(); ++i) {
            auto* tile = new ToolTile(ToolIDs::info(tools[i]), tiles);
            // The id is copied into the lambda because the local tool list is gone by the time a
            // tile is clicked.
            connect(tile, &QAbstractButton::clicked, this,
                    [this, id = tools[i]] { emit picked(id); });
            // Fills row by row: tile 5 goes to row 2, column 1.
            grid->addWidget(tile, int(i / 2), int(i % 2));
        }
        scroll->setWidget(tiles);
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        // Leaves 240 pixels for the rest of the sheet: an available height of 800 gives the tiles
        // at most 560. A height of 400 would give 160, which is raised to 200 below. A grid
        // shorter than the limit keeps its own height.
        const int room = screen ? screen->availableGeometry().height() - 240 : 600;
        scroll->setFixedSize(kWidth - 2 * kSheetPadding,
                             std::min(grid->sizeHint().height(), std::max(200, room)));
        column->addWidget(scroll);
    }

    auto* buttons = new QHBoxLayout();
    if (withAsk) {
        auto* ask = new QPushButton(ui::Icons::icon("bubble.left.and.text.bubble.right",
                                                    palette().color(QPalette::ButtonText)),
                                    QStringLiteral("Ask Claude to do it"), this);
        ask->setToolTip(
            QStringLiteral("Describe what you want in the chat; Claude picks the tools"));
        // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could trigger
        // this one or Cancel unasked.
        ask->setAutoDefault(false);
        connect(ask, &QPushButton::clicked, this, &PickToolSheet::asked);
        buttons->addWidget(ask);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

} // namespace kestrova::app
