/*
 * Builds a scrolling page with a header and four cards. The cards for the writer, speech and
 * voices are filled once, at construction. The video card follows the store: follow() runs at the
 * end of construction and again at each changed signal, refilling the facts and showing or hiding
 * the folder actions. Showing the page asks the store to refresh, and a confirmed removal is
 * handed to the store, so both reach the widgets through that same signal.
 */
#include "AIModelsView.h"

#include "AIModelsModel.h"
#include "ModelStatusCard.h"
#include "PhotoControls.h"
#include "aivideo/VideoModelFolder.h"
#include "core/Reveal.h"
#include "language/AIWriter.h"
#include "language/LLM.h"
#include "language/SpeechLanguage.h"
#include "language/TTSEngine.h"
#include "ui/kit/FlowLayout.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace {

constexpr int kColumnWidth = 860;

QColor withAlpha(QColor color, double alpha) {
    // The colour comes in by value, so the caller's own keeps its alpha.
    color.setAlphaF(float(alpha));
    return color;
}

// One label and value on a capsule.
class FactChip : public QWidget {
public:
    FactChip(const models::Fact& fact, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        row->addWidget(styledLabel(QString::fromStdString(fact.label), Theme::FontStyle::caption,
                                   Theme::secondaryText(), this));
        QFont medium = Theme::font(Theme::FontStyle::caption);
        medium.setWeight(QFont::Medium);
        auto* value = plainLabel(QString::fromStdString(fact.value), this);
        value->setFont(medium);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(value);
        // AIModelsView::videoFacts() reads this tool tip back as the chip's text, so its format
        // matters beyond the tip itself: "Needs" and "GPU · 16 GB memory" become "Needs GPU · 16
        // GB memory".
        setToolTip(plainToolTip(QString::fromStdString(fact.label + " " + fact.value)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::secondaryText(), 0.10));
        // Half the height as radius makes both ends full half circles, whatever height the font
        // gives the chip.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

void fill(FlowLayout* flow, const std::vector<models::Fact>& facts) {
    // takeAt() hands the item over to the caller, and deleting a layout item doesn't delete its
    // widget, so both go here. The widget must go first because it is reached through the item. An
    // empty layout returns null and ends the loop.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const models::Fact& fact : facts) {
        // The chips become children of the widget that carries the layout, so the layout must
        // already be installed on one when fill() is called.
        flow->addWidget(new FactChip(fact, flow->parentWidget()));
    }
}

// A card: symbol, title and subtitle over its content.
class ModelCard : public QFrame {
public:
    ModelCard(const char* symbol, const QColor& tint, const QString& title, const QString& subtitle,
              QWidget* parent)
        : QFrame(parent) {
        setObjectName(QStringLiteral("ModelCard"));
        // The selector names this object, so the background and border stay on the frame; a rule
        // without a selector would also apply to the labels inside it.
        setStyleSheet(QStringLiteral("#ModelCard { background: %1; border: 1px solid %2; "
                                     "border-radius: 12px; }")
                          .arg(Theme::css(Theme::cardBackground()),
                               Theme::css(withAlpha(Theme::secondaryText(), 0.15))));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(18, 18, 18, 18);
        column->setSpacing(12);
        auto* head = new QHBoxLayout();
        head->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setFixedWidth(30);
        // The pixmap is made for the screen's pixel ratio, so that the symbol stays sharp on a
        // scaled display.
        icon->setPixmap(Icons::pixmap(symbol, 22, tint, devicePixelRatioF()));
        head->addWidget(icon, 0, Qt::AlignVCenter);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(1);
        titles->addWidget(wrappingLabel(title, {.style = Theme::FontStyle::headline}, this));
        titles->addWidget(wrappingLabel(
            subtitle, {.style = Theme::FontStyle::caption, .isSecondary = true}, this));
        head->addLayout(titles, 1);
        column->addLayout(head);
        // An inner layout of its own keeps whatever a caller adds below the heading, with no need
        // to know how the heading is built.
        m_content = new QVBoxLayout();
        m_content->setSpacing(12);
        column->addLayout(m_content);
    }
    QVBoxLayout* content() const { return m_content; }

private:
    QVBoxLayout* m_content;
};

QLabel* text(const std::string& line, QWidget* parent) {
    QLabel* label = wrappingLabel(QString::fromStdString(line), {}, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A line in green with a seal, or in orange with a warning sign.
QWidget* reportLine(const models::Report& report, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // One colour serves both the symbol and the text, so they can't contradict each other.
    const QColor color = report.ready ? Theme::success() : Theme::warning();
    auto* icon = new QLabel(row);
    icon->setPixmap(
        Icons::pixmap(report.ready ? "checkmark.seal.fill" : "exclamationmark.triangle.fill", 16,
                      color, row->devicePixelRatioF()));
    auto* label =
        styledLabel(QString::fromStdString(report.text), Theme::FontStyle::body, color, row);
    label->setWordWrap(true);
    // Aligned to the top, the symbol stays beside the first line when a long reason wraps over
    // several.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

// The page's symbol: a white chip on a purple gradient square.
class HeaderBadge : public QWidget {
public:
    explicit HeaderBadge(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, modelPurple().lighter(115));
        fill.setColorAt(1, modelPurple().darker(110));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        const QPixmap symbol = Icons::pixmap("cpu", 28, Qt::white, devicePixelRatioF());
        // The offset centres the symbol: (48 - 28) / 2 = 10 on each side. It must change along
        // with the badge or symbol size.
        painter.drawPixmap(QPoint(10, 10), symbol);
    }
};

QWidget* header(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* badge = new HeaderBadge(box);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    titles->addWidget(wrappingLabel(QStringLiteral("AI Models"),
                                    {.style = Theme::FontStyle::largeTitle, .isBold = true}, box));
    titles->addWidget(secondaryLabel(QStringLiteral("Kestrova's speech, voice and video models "
                                                    "run on this computer. Your videos, photos "
                                                    "and voice are never uploaded."),
                                     box));
    row->addLayout(titles, 1);
    return box;
}

// The AI writer.
QWidget* writerCard(QWidget* page) {
    // Looked up once and used for both the report and the path below it, so the two agree. The
    // card isn't filled again later, so a Claude Code found afterwards appears only when the page
    // is built anew.
    const std::optional<std::filesystem::path> claude = AIWriter::claude();
    auto* writer =
        new ModelCard("sparkles", Theme::secondaryText(), QStringLiteral("AI writer"),
                      QStringLiteral("Claude through Claude Code · uses your Claude plan"), page);
    writer->content()->addWidget(
        text("Plans AI Video scenes and writes scripts, titles, chapters, notes and translations.",
             writer));
    writer->content()->addWidget(reportLine(
        models::writerReport(LLM::isAvailable(), LLM::unavailableReason(),
                             claude ? std::optional<std::string>(claude->string()) : std::nullopt),
        writer));
    auto* writerFacts = new QWidget(writer);
    // Passing the widget to the layout installs it there at once, which fill() relies on, and
    // gives the widget ownership of it.
    fill(new FlowLayout(8, writerFacts),
         {{"Claude Code", claude ? claude->string() : std::string("not found")}});
    writer->content()->addWidget(writerFacts);
    return writer;
}

// Speech recognition.
QWidget* speechCard(QWidget* page) {
    // Only the names are kept, in the order the engine lists them; an empty list leads to the text
    // about installing a language model.
    std::vector<std::string> languages;
    for (const SpeechLanguage& language : SpeechSupport::languages()) {
        languages.push_back(language.name);
    }
    auto* speech =
        new ModelCard("waveform", QColor(0x30, 0xb0, 0xc7), QStringLiteral("Speech recognition"),
                      QStringLiteral("The on-device speech engine"), page);
    speech->content()->addWidget(text(models::speechText(languages), speech));
    return speech;
}

// The voices.
QWidget* voicesCard(QWidget* page) {
    auto* voices =
        new ModelCard("person.wave.2", QColor(0xf0, 0x8a, 0x24), QStringLiteral("Voices"),
                      QStringLiteral("This computer's text-to-speech voices"), page);
    voices->content()->addWidget(
        text("Narration for AI Video, Text to Speech, Reels and dubbing.", voices));
    auto* voiceFacts = new QWidget(voices);
    // Both counts are taken once, as the page is built, and aren't updated while it exists.
    fill(new FlowLayout(8, voiceFacts),
         models::voiceFacts(TTSEngine::voices().size(), TTSEngine::languages().size()));
    voices->content()->addWidget(voiceFacts);
    return voices;
}

} // namespace

AIModelsView::AIModelsView(VideoModelStore& store, QWidget* parent)
    : QWidget(parent), m_store(store) {
    // The question is kept as a function that returns yes or no, so askRemove() needs to know
    // nothing of the dialog.
    m_ask = [this](const QString& informative) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Kestrova"));
        box.setText(QStringLiteral("Remove the AI video model?"));
        box.setInformativeText(informative);
        QPushButton* remove = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        // Cancel is the default, so pressing Enter by habit doesn't remove a large download.
        box.setDefaultButton(cancel);
        box.exec();
        // Only a click on Remove counts as yes; Cancel and closing the box both give false.
        return box.clickedButton() == remove;
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* canvas = new QWidget(scroll);
    scroll->setWidget(canvas);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(28, 28, 28, 28);
    auto* page = new QWidget(canvas);
    page->setMaximumWidth(kColumnWidth);
    // The page takes the width until it reaches its maximum, and the two stretches then share the
    // rest. In a canvas 1056 wide, 1000 remain inside the margins, the page takes 860 and about 70
    // are left on each side.
    centring->addStretch(0);
    centring->addWidget(page, 1);
    centring->addStretch(0);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(header(page));

    column->addWidget(makeVideoCard(page));
    column->addWidget(writerCard(page));
    column->addWidget(speechCard(page));
    column->addWidget(voicesCard(page));
    // Takes up spare height at the bottom, so the cards aren't pulled apart in a tall window.
    column->addStretch(1);

    // Both this and the first follow() need makeVideoCard() to have run, since it creates the fact
    // layout and the action row that follow() uses.
    connect(&store, &VideoModelStore::changed, this, &AIModelsView::follow);
    follow();
}

// The local video model.
QWidget* AIModelsView::makeVideoCard(QWidget* page) {
    auto* video = new ModelCard("film.stack", modelPurple(), QStringLiteral("Video model"),
                                QString::fromStdString(std::string(VideoModel::name) + " · " +
                                                       std::string(VideoModel::credit)),
                                page);
    video->content()->addWidget(text("Makes the shots in AI Video from your scene descriptions, "
                                     "and keeps your main character looking the same from a "
                                     "picture you add.",
                                     video));
    auto* facts = new QWidget(video);
    // Left empty here; the constructor's call of follow() puts the first chips in.
    m_facts = new FlowLayout(8, facts);
    video->content()->addWidget(facts);
    m_status = new ModelStatusCard(m_store, false, {}, video);
    video->content()->addWidget(m_status);
    // The two links share a widget of their own, so that follow() can show or hide them together.
    m_folderActions = new QWidget(video);
    auto* actions = new QHBoxLayout(m_folderActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(14);
    m_reveal = linkButton(QStringLiteral("Show in Files"), m_folderActions);
    m_remove = linkButton(QStringLiteral("Remove Model…"), m_folderActions);
    m_remove->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 4px; }")
            .arg(Theme::css(QColor(0xd7, 0x26, 0x1e))));
    actions->addWidget(m_reveal);
    actions->addWidget(m_remove);
    actions->addStretch(1);
    video->content()->addWidget(m_folderActions);
    video->content()->addWidget(captionLabel(
        QStringLiteral("Speed depends on the computer's GPU. Kestrova measures this computer on "
                       "the first shot, then shows how long each video will take before you "
                       "start."),
        video));
    // The folder is asked for at the click and not stored while the page is built.
    connect(m_reveal, &QPushButton::clicked, this,
            [] { Reveal::showInFileManager({VideoModel::folder()}); });
    connect(m_remove, &QPushButton::clicked, this, &AIModelsView::askRemove);
    return video;
}

void AIModelsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The disk may have changed while the page was hidden. Show events also arrive when a
    // minimised window is restored, so this runs more than once in a page's life.
    m_store.refresh();
}

void AIModelsView::follow() {
    // The machine is read again at each change, so the free space keeps up with a download or a
    // removal. All chips are deleted and made anew, so no pointer to one may be kept between
    // calls.
    fill(m_facts, models::videoFacts(models::Machine::current(), m_store.onDisk()));
    m_folderActions->setVisible(models::offersFolderActions(m_store.state(), m_store.onDisk()));
}

void AIModelsView::askRemove() {
    // The size is read as the question is asked, so the text names what is on disk at that moment.
    // Nothing on the page is altered here; that is left to follow().
    if (m_ask(QString::fromStdString(models::removalText(m_store.onDisk())))) {
        m_store.remove();
    }
}

QStringList AIModelsView::videoFacts() const {
    QStringList shown;
    for (int i = 0; i < m_facts->count(); ++i) {
        // Each item is taken to hold a widget, which is true as long as fill() alone adds to this
        // layout. The texts come in the order shown.
        shown << m_facts->itemAt(i)->widget()->toolTip();
    }
    return shown;
}

} // namespace kestrova::ui::tools
