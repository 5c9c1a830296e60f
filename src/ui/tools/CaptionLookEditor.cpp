/*
 * Edits one CaptionLook through a column of controls beside a live preview. A control's change
 * goes through edit(), which alters a copy of m_look, stores it, has refresh() write it back to
 * the controls and the preview, and then emits lookChanged(). setLook() stores and refreshes too,
 * but without the signal. The video takes a separate path: setVideo() loads its shape and one
 * frame through m_loader, and the result goes to the preview without touching the look.
 */
#include "CaptionLookEditor.h"

#include "LatestLoad.h"
#include "PhotoControls.h"

#include "captions/CaptionFont.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/QtStrings.h"
#include "media/video/VideoEngine.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

using captions::CaptionLook;
using captions::CaptionStyle;

namespace {

// Equal to the height of the preview's portrait bitmap, 360 by 640.
constexpr int kFrameHeight = 640;

// Keeps the order of the list, so a segment's index is also the index of its value in that list.
// The handlers that read allSizes()[index] and the like depend on this.
QStringList rawValues(const auto& cases) {
    QStringList titles;
    for (const auto& value : cases) {
        titles << qstring(captions::rawValue(value));
    }
    return titles;
}

// A value that is not in the list gives the list's size, one past the last index, rather than -1:
// 3 for a list of three.
template <typename T> int indexOfCase(const std::vector<T>& cases, T value) {
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// A lookHeading of the controls column, semibold.
QLabel* lookHeading(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setFont(Theme::font(Theme::FontStyle::callout, true));
    return label;
}

} // namespace

// ----- Editor

CaptionLookEditor::CaptionLookEditor(Config config, QWidget* parent)
    : QWidget(parent), m_aspect(config.aspect), m_loader(new LatestLoad(this)) {
    auto* panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(18);
    // Kept as a QBoxLayout because resizeEvent() switches its direction between side by side and
    // stacked.
    m_panel = panel;

    auto* controls = new QWidget(this);
    m_controls = controls;
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(lookHeading(QStringLiteral("Caption style"), controls));
    column->addWidget(makeStyleGrid(controls));

    // Starts without text; showStyles() writes it, as the wording depends on m_showAll.
    m_more = linkButton(QString(), controls);
    connect(m_more, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        showStyles();
    });
    column->addWidget(m_more, 0, Qt::AlignLeft);

    m_hint = captionLabel(QString(), controls);
    column->addWidget(m_hint);
    column->addLayout(makeLookRows(controls, config.showPosition));
    // Without this block the four effect boxes stay null, which refresh() checks for. The flags in
    // the look keep the values that setLook() gave them.
    if (config.showEffects) {
        addEffectToggles(column, controls);
    }
    column->addStretch(1);
    panel->addWidget(controls, 1, Qt::AlignTop);

    m_preview = new CaptionPreview(this);
    panel->addWidget(m_preview, 0, Qt::AlignTop);

    // These calls need the tiles, the controls and the preview, so they come after all of them are
    // made. Without a video in the config, setVideo() returns at once, since m_video is empty as
    // well.
    showStyles();
    setAspect(m_aspect);
    refresh();
    setVideo(std::move(config.video));
}

// Makes the tiles in the order of allStyles(), which showStyles() relies on when it cuts the list
// after the first kFirstStyles. The grid is their Qt parent and deletes them; m_tiles only points
// to them.
QWidget* CaptionLookEditor::makeStyleGrid(QWidget* parent) {
    auto* grid = new StyleGrid(parent);
    for (CaptionStyle style : captions::allStyles()) {
        auto* tile = new StyleTile(style, grid);
        connect(tile, &QAbstractButton::clicked, this, [this, style] {
            edit([style](CaptionLook& look) {
                look.style = style;
                // A highlight picked for the former style is dropped, so the new one starts with
                // its own colour. A click on the current style drops it too.
                look.highlight.reset();
            });
        });
        m_tiles.push_back(tile);
    }
    m_grid = grid;
    return grid;
}

QGridLayout* CaptionLookEditor::makeLookRows(QWidget* parent, bool showPosition) {
    auto* rows = new QGridLayout();
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(10);
    rows->setColumnStretch(1, 1);
    // Adds a label and its control as the next row and returns the label, for a caller that later
    // hides the row. A maxWidth of 0 sets no limit.
    auto addRow = [&](const QString& title, QWidget* control, int maxWidth) -> QLabel* {
        auto* label = new QLabel(title, parent);
        label->setBuddy(control);
        control->setAccessibleName(title);
        if (maxWidth > 0) {
            control->setMaximumWidth(maxWidth);
        }
        // rowCount() is one past the last row, so each call appends below the former one.
        const int row = rows->rowCount();
        rows->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        rows->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    };

    addRow(QStringLiteral("Font"), makeFontMenu(parent), 220);

    m_weight = new SegmentedControl(rawValues(captions::allFontStyles()), parent);
    addRow(QStringLiteral("Weight"), m_weight, 320);
    connect(m_weight, &SegmentedControl::currentChanged, this, [this](int index) {
        edit([index](CaptionLook& look) { look.fontStyle = captions::allFontStyles()[index]; });
    });

    m_size = new SegmentedControl(rawValues(captions::allSizes()), parent);
    addRow(QStringLiteral("Size"), m_size, 200);
    connect(m_size, &SegmentedControl::currentChanged, this, [this](int index) {
        edit([index](CaptionLook& look) { look.size = captions::allSizes()[index]; });
    });

    // Without this row m_position stays null and the look keeps the position it was handed.
    if (showPosition) {
        m_position = new SegmentedControl(rawValues(captions::allPositions()), parent);
        addRow(QStringLiteral("Position"), m_position, 260);
        connect(m_position, &SegmentedControl::currentChanged, this, [this](int index) {
            edit([index](CaptionLook& look) { look.position = captions::allPositions()[index]; });
        });
    }

    m_text = new ColorSwatches(parent);
    addRow(QStringLiteral("Text"), m_text, 0);
    connect(m_text, &ColorSwatches::chosen, this, [this](const QColor& color) {
        edit([color](CaptionLook& look) { look.textColor = color; });
    });

    // The label is kept because refresh() has to hide it together with the row; hiding the row
    // alone would leave the word standing.
    m_highlightLabel = addRow(QStringLiteral("Highlight"), makeHighlightRow(parent), 0);
    return rows;
}

// Each font item carries its enum value as item data, by which refresh() finds it again.
// Separators and section headings carry none, so an item's index says nothing about the font.
QComboBox* CaptionLookEditor::makeFontMenu(QWidget* parent) {
    m_font = new QComboBox(parent);
    m_font->addItem(qstring(captions::rawValue(captions::CaptionFont::Auto)),
                    int(captions::CaptionFont::Auto));
    auto section = [this](const QString& title, const std::vector<captions::CaptionFont>& fonts) {
        m_font->insertSeparator(m_font->count());
        m_font->addItem(title);
        // The cast holds because a QComboBox has a QStandardItemModel unless it is given another
        // model. Only through that model can a single item be disabled.
        auto* model = static_cast<QStandardItemModel*>(m_font->model());
        QStandardItem* header = model->item(m_font->count() - 1);
        header->setEnabled(false);
        QFont bold = m_font->font();
        bold.setBold(true);
        header->setFont(bold);
        for (captions::CaptionFont font : fonts) {
            m_font->addItem(qstring(captions::rawValue(font)), int(font));
        }
    };
    section(QStringLiteral("Display"), captions::displayFonts());
    section(QStringLiteral("Classic"), captions::installedClassicFonts());
    // activated() comes from a person's choice only, so setCurrentIndex() in refresh() does not
    // lead back here.
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const QVariant font = m_font->itemData(index);
        // A heading or separator has no item data and gives an invalid QVariant, which would
        // otherwise turn into font number 0.
        if (font.isValid()) {
            edit([font](CaptionLook& look) { look.font = captions::CaptionFont(font.toInt()); });
        }
    });
    return m_font;
}

// The well gets its colour from refresh(), which also shows the "Style colour" button only while
// the look has a highlight of its own.
QWidget* CaptionLookEditor::makeHighlightRow(QWidget* parent) {
    m_highlightRow = new QWidget(parent);
    auto* highlight = new QHBoxLayout(m_highlightRow);
    highlight->setContentsMargins(0, 0, 0, 0);
    highlight->setSpacing(8);
    m_well = new QPushButton(m_highlightRow);
    m_well->setFixedSize(44, 24);
    m_well->setCursor(Qt::PointingHandCursor);
    m_well->setAccessibleName(QStringLiteral("Highlight colour"));
    highlight->addWidget(m_well, 0, Qt::AlignVCenter);
    m_styleColour = linkButton(QStringLiteral("Style colour"), m_highlightRow);
    highlight->addWidget(m_styleColour, 0, Qt::AlignVCenter);
    highlight->addStretch(1);
    connect(m_well, &QPushButton::clicked, this, &CaptionLookEditor::pickHighlight);
    connect(m_styleColour, &QPushButton::clicked, this,
            [this] { edit([](CaptionLook& look) { look.highlight.reset(); }); });
    return m_highlightRow;
}

void CaptionLookEditor::addEffectToggles(QVBoxLayout* column, QWidget* parent) {
    auto* effects = lookHeading(QStringLiteral("Reels effects"), parent);
    effects->setContentsMargins(0, 4, 0, 0);
    column->addWidget(effects);
    // One handler serves all the boxes: the pointer to member says which flag of the look a box
    // switches.
    auto toggle = [&](const char* title, bool CaptionLook::*field) {
        auto* box = new QCheckBox(qstring(title), parent);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            edit([field, on](CaptionLook& look) { look.*field = on; });
        });
        column->addWidget(box);
        return box;
    };
    m_zoom = toggle("Zoom in on key words", &CaptionLook::zoomOnKeyWords);
    m_emphasis = toggle("AI emphasis: key words pop, with an emoji", &CaptionLook::emphasis);
    m_hook = toggle("AI hook title for the first 3 seconds", &CaptionLook::hookTitle);
    m_progress = toggle("Progress bar", &CaptionLook::progressBar);
}

CaptionLookEditor::~CaptionLookEditor() = default;

// The layout's own minimum covers the controls and the preview side by side. Reporting that would
// keep a parent layout from making the editor narrow enough for resizeEvent() to stack them.
QSize CaptionLookEditor::minimumSizeHint() const {
    // As narrow as the controls or the preview: the preview then moves below the controls.
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(std::max(m_controls->minimumSizeHint().width(), m_preview->width()));
    return size;
}

void CaptionLookEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The least width for both parts in one row; the panel's margins are 0 and add nothing. If the
    // controls need 400 and the preview is 300 wide, the sum is 400 + 18 + 300 = 718: at 717 the
    // preview goes below, at 718 it stands beside.
    const int beside =
        m_controls->minimumSizeHint().width() + m_panel->spacing() + m_preview->width();
    const QBoxLayout::Direction direction =
        width() < beside ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_panel->direction() != direction) {
        m_panel->setDirection(direction);
    }
}

// The one way a control changes the look. It stores the new look and refreshes before it emits, so
// a listener that calls look() or setLook() meets a finished state. As a template defined in this
// source file, it can be used only here.
template <typename Edit> void CaptionLookEditor::edit(Edit change) {
    CaptionLook changed = m_look;
    change(changed);
    if (changed == m_look) {
        refresh(); // a click on what was chosen already: show it chosen again
        return;
    }
    m_look = changed;
    refresh();
    emit lookChanged(m_look);
}

// Does not emit lookChanged(), so a host may answer that signal by handing the look back without
// starting a loop.
void CaptionLookEditor::setLook(const CaptionLook& look) {
    m_look = look;
    refresh();
}

void CaptionLookEditor::setAspect(std::optional<QSize> aspect) {
    m_aspect = aspect;
    m_preview->setAspect(previewAspect());
}

QSizeF CaptionLookEditor::previewAspect() const {
    return m_aspect ? QSizeF(*m_aspect) : m_videoAspect;
}

// The same path again starts nothing, so the host may call this whenever its own state changes. A
// different path starts a load, and no path brings back the gradient.
void CaptionLookEditor::setVideo(std::optional<std::filesystem::path> video) {
    if (video == m_video) {
        return;
    }
    m_video = std::move(video);
    if (!m_video) {
        // The flag is otherwise cleared by the handler of a finished load; no load is started on
        // this branch, so it is cleared here.
        m_loader->forget();
        m_loading = false;
        m_preview->setBackground({});
        return;
    }
    // The two parts can be missing independently: without an aspect the preview keeps its shape,
    // and without a frame it shows the gradient.
    struct Read {
        std::optional<QSizeF> aspect;
        QImage frame;
    };
    m_loading = true;
    m_loader->start<Read>(
        [file = *m_video](std::stop_token token) {
            Read read;
            try {
                const VideoEngine::VideoInfo info = VideoEngine::info(file, {token, std::nullopt});
                if (info.displaySize.width > 0) {
                    read.aspect = QSizeF(info.displaySize.width, info.displaySize.height);
                }
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                Log::info(std::string("caption preview: no facts of a video: ") + error.what());
            }
            // thumbnails() is not given the token, so this is the last point at which a stop can
            // spare that work.
            if (token.stop_requested()) {
                throw Cancelled();
            }
            std::vector<QImage> frames = VideoEngine::thumbnails(file, 1, kFrameHeight);
            if (!frames.empty()) {
                read.frame = std::move(frames.front());
            }
            return read;
        },
        [this](Read read) {
            m_loading = false;
            // The video's shape is remembered even while a fixed aspect wins in previewAspect(). A
            // later setAspect() without a value can then fall back on it.
            if (read.aspect) {
                m_videoAspect = *read.aspect;
                m_preview->setAspect(previewAspect());
            }
            m_preview->setBackground(std::move(read.frame));
        });
}

// Hides the tiles past the first twelve unless all are asked for. With 20 styles, tiles 12 to 19
// are hidden and the button reads "All 20 styles…".
void CaptionLookEditor::showStyles() {
    const auto& styles = captions::allStyles();
    const bool cut = !m_showAll && styles.size() > size_t(kFirstStyles);
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setHidden(cut && i >= size_t(kFirstStyles));
    }
    // Has to follow the loop above: the grid counts and places the tiles by their hidden flags at
    // the moment of this call.
    static_cast<StyleGrid*>(m_grid)->setTiles(m_tiles);
    m_more->setText(m_showAll ? QStringLiteral("Fewer styles")
                              : QStringLiteral("All %1 styles…").arg(styles.size()));
}

void CaptionLookEditor::pickHighlight() {
    const QColor picked =
        QColorDialog::getColor(m_look.accent(), this, QStringLiteral("Highlight colour"));
    if (!picked.isValid()) {
        return; // the dialog was cancelled
    }
    edit([picked](CaptionLook& look) {
        // QColor's comparison includes the colour model, so the same colour held as HSV and as RGB
        // counts as different. Storing RGB keeps the comparison in edit() meaningful.
        const QColor rgb = picked.toRgb();
        look.highlight = rgb.isValid() ? std::optional<QColor>(rgb) : std::nullopt;
    });
}

// Writes m_look to the controls and the preview. It ends without lookChanged(): a control that
// signals back hands edit() a value m_look already has, and edit() then finds nothing changed.
void CaptionLookEditor::refresh() {
    for (StyleTile* tile : m_tiles) {
        tile->setSelected(tile->style() == m_look.style);
    }
    m_hint->setText(qstring(captions::spec(m_look.style).hint));
    // A font that is not in the menu, such as a classic one that is not installed, gives -1. The
    // box then shows no choice, while the look keeps its font.
    m_font->setCurrentIndex(m_font->findData(int(m_look.font)));
    m_weight->setCurrent(indexOfCase(captions::allFontStyles(), m_look.fontStyle));
    m_size->setCurrent(indexOfCase(captions::allSizes(), m_look.size));
    if (m_position) {
        m_position->setCurrent(indexOfCase(captions::allPositions(), m_look.position));
    }
    m_text->setColor(m_look.textColor);
    // The Classic style offers no highlight, so the label and the row go together. A highlight
    // already in the look is left as it is.
    const bool highlightShown = m_look.style != CaptionStyle::Classic;
    m_highlightLabel->setVisible(highlightShown);
    m_highlightRow->setVisible(highlightShown);
    m_well->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; "
                                         "border-radius: 5px; }")
                              .arg(m_look.accent().name(), Theme::css(Theme::separator())));
    m_styleColour->setVisible(m_look.highlight.has_value());
    const std::pair<QCheckBox*, bool> toggles[] = {{m_zoom, m_look.zoomOnKeyWords},
                                                   {m_emphasis, m_look.emphasis},
                                                   {m_hook, m_look.hookTitle},
                                                   {m_progress, m_look.progressBar}};
    for (const auto& [box, on] : toggles) {
        // The boxes are null when the page asked for no effects.
        if (box) {
            // toggled() also fires on setChecked(). Without the blocker each changed box would
            // call edit() and start another refresh() in the middle of this one.
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    }
    m_preview->setLook(m_look);
}

} // namespace kestrova::ui::tools
