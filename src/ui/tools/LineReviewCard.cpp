/*
 * Frames a line editor in a card with an optional note and a "Start over" link. The editor is not
 * kept between showings: showLines() drops the old one and builds a new one in a slot reserved by
 * the constructor, and clear() empties that slot.
 */
#include "LineReviewCard.h"

#include "CueReviewEditor.h"
#include "PhotoControls.h"

#include "ui/kit/Labels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

LineReviewCard::LineReviewCard(const QString& title, const QString& note, QWidget* parent)
    : OptionsCard(title, parent), m_top(new QVBoxLayout()), m_slot(new QVBoxLayout()) {
    m_top->setSpacing(10);
    content()->addLayout(m_top);
    // The slot is laid out now, while empty, so an editor added later appears above the note and
    // the link.
    content()->addLayout(m_slot);
    if (!note.isEmpty()) {
        content()->addWidget(captionLabel(note, this));
    }
    auto* startOver = linkButton(QStringLiteral("Start over"), this);
    auto* row = new QHBoxLayout();
    row->addWidget(startOver);
    row->addStretch(1);
    content()->addLayout(row);
    connect(startOver, &QPushButton::clicked, this, &LineReviewCard::startOver);
}

void LineReviewCard::showLines(const std::vector<Cue>& lines,
                               std::optional<std::filesystem::path> video,
                               const captions::CaptionLook& look) {
    clear();
    m_editor = new CueReviewEditor(this);
    m_editor->setLook(look);
    m_editor->setCues(lines);
    // The last line's end is passed along with the video, 9 for lines ending at 4 and 9; an empty
    // list gives 0, as back() needs an element.
    m_editor->setVideo(std::move(video), lines.empty() ? 0 : lines.back().end);
    connect(m_editor, &CueReviewEditor::cuesChanged, this, &LineReviewCard::linesEdited);
    m_slot->addWidget(m_editor);
}

void LineReviewCard::clear() {
    if (m_editor != nullptr) {
        // May be asked from a signal of a widget inside the card: gone once it has returned.
        m_editor->hide();
        m_editor->deleteLater();
        // Forgotten at once, so another clear() or showLines() before the deferred deletion does
        // not touch the old editor.
        m_editor = nullptr;
    }
}

} // namespace kestrova::ui::tools
