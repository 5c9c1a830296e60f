/*
 * Shows an edit plan's cuts as a list of switchable rows under a header with the resulting lengths
 * and the number of cuts on. The plan belongs to the caller: the model holds a plain pointer and
 * writes each switch straight into it. A click or key in the delegate, or one of the header
 * buttons, ends in the model, whose change signal refreshes the header and makes the view report
 * an edit. Setting a plan resets the model instead, so it updates the display without reporting an
 * edit.
 */
#include "EditPlanView.h"

#include "AIVideoEditorModel.h"
#include "PhotoControls.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

using pipelines::EditCut;

// The cuts as rows; the delegate reads each cut itself.
class CutListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The plan is borrowed and may be null, which gives an empty list. It has to outlive its use
    // here, until another plan or null is set.
    void setPlan(pipelines::EditPlan* plan) {
        beginResetModel();
        m_plan = plan;
        endResetModel();
    }
    // Single checked way from an index to its cut; null without a plan or past the last row. The
    // pointer goes into the plan's vector, so it must not be kept while cuts are added or removed.
    const EditCut* cut(const QModelIndex& index) const {
        return m_plan && index.isValid() && size_t(index.row()) < m_plan->cuts.size()
                   ? &m_plan->cuts[size_t(index.row())]
                   : nullptr;
    }
    void setCut(int row, bool enabled) {
        if (!m_plan || row < 0 || size_t(row) >= m_plan->cuts.size()) {
            return;
        }
        m_plan->cuts[size_t(row)].enabled = enabled;
        // Sent even if the cut already had this value, so each accepted call counts as an edit.
        emit dataChanged(index(row), index(row));
    }
    void setAll(bool enabled) {
        // With no cuts there is no first or last index to put into the signal.
        if (!m_plan || m_plan->cuts.empty()) {
            return;
        }
        for (EditCut& cut : m_plan->cuts) {
            cut.enabled = enabled;
        }
        // One signal spans all rows, so switching twenty cuts refreshes the header and reports an
        // edit once, not twenty times.
        emit dataChanged(index(0), index(rowCount() - 1));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return m_plan && !parent.isValid() ? int(m_plan->cuts.size()) : 0;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const EditCut* shown = cut(index);
        if (!shown) {
            return {};
        }
        if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
            // Joins start, kind and text into one string, giving assistive tools in words what the
            // delegate paints in separate pieces.
            return PlanTexts::start(*shown) + QLatin1Char(' ') + PlanTexts::kind(*shown) +
                   QLatin1Char(' ') + QString::fromStdString(shown->text);
        }
        if (role == Qt::CheckStateRole) {
            return shown->enabled ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }

private:
    // Not owned, never deleted here.
    pipelines::EditPlan* m_plan = nullptr;
};

namespace {

constexpr int kPlanGap = 10;
// Fixed width for the start time, so the capsules of all rows begin at the same x however long the
// time text is.
constexpr int kStartWidth = 44;

// One cut, drawn: switch, start, kind capsule, text (struck through while on), length.
class CutDelegate : public QStyledItemDelegate {
public:
    CutDelegate(CutListModel* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The taller of check box and text decides the height, with 4 pixels to spare above and
        // below. Nothing depends on the index, which the list's uniform item sizes rely on.
        const int indicator =
            option.widget->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
        return {200, std::max(indicator, QFontMetrics(option.font).height()) + 8};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const EditCut* cut = m_model->cut(index);
        if (!cut) {
            return;
        }
        painter->save();
        const QWidget* widget = option.widget;
        const QPalette& palette = option.palette;
        const QRect row = option.rect;
        const QColor secondary = Theme::secondaryText();

        // The check box is drawn by the widget's style, so it looks like the platform's others;
        // keyboard focus is passed on because the row paints no other sign of it.
        QStyleOptionButton check;
        check.rect = indicatorRect(option);
        check.state = QStyle::State_Enabled | (cut->enabled ? QStyle::State_On : QStyle::State_Off);
        if (option.state & QStyle::State_HasFocus) {
            check.state |= QStyle::State_HasFocus;
        }
        widget->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);
        // QRect's right() is the last pixel inside, hence the extra 1 before the gap. From here x
        // moves along as each piece is placed.
        int x = check.rect.right() + 1 + kPlanGap;

        painter->setFont(option.font);
        painter->setPen(secondary);
        painter->drawText(QRect(x, row.top(), kStartWidth, row.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, PlanTexts::start(*cut));
        x += kStartWidth + kPlanGap;

        QFont small = Theme::font(Theme::FontStyle::caption);
        small.setWeight(QFont::DemiBold);
        const QFontMetrics smallMetrics(small);
        const QString kind = PlanTexts::kind(*cut);
        // Sized to its text with 6 pixels at each side and 2 above and below: a 14 pixel high font
        // gives an 18 pixel capsule with a corner radius of 9, so the ends are half circles.
        const QRect capsule(x, row.center().y() - (smallMetrics.height() + 4) / 2 + 1,
                            smallMetrics.horizontalAdvance(kind) + 12, smallMetrics.height() + 4);
        QColor fill = secondary;
        fill.setAlphaF(0.15F);
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(capsule), capsule.height() / 2.0, capsule.height() / 2.0);
        painter->fillPath(path, fill);
        painter->setFont(small);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(capsule, Qt::AlignCenter, kind);
        x = capsule.right() + 1 + kPlanGap;

        const QString length = PlanTexts::length(*cut);
        const QFont lengthFont = Theme::font(Theme::FontStyle::caption);
        const int lengthWidth = QFontMetrics(lengthFont).horizontalAdvance(length);
        // Placed from the right edge before the text is drawn, because the text gets whatever
        // width is left between capsule and length.
        const QRect lengthBox(row.right() - 6 - lengthWidth, row.top(), lengthWidth, row.height());
        painter->setFont(lengthFont);
        painter->setPen(secondary);
        painter->drawText(lengthBox, Qt::AlignRight | Qt::AlignVCenter, length);

        QFont body = option.font;
        // A cut that is on takes its words out of the video, so they are struck through and
        // dimmed; one that is off reads as normal text.
        body.setStrikeOut(cut->enabled);
        painter->setFont(body);
        painter->setPen(cut->enabled ? secondary : palette.color(QPalette::WindowText));
        // In a narrow list the length can reach the capsule; the width then stops at zero instead
        // of going negative.
        const QRect textBox(x, row.top(), std::max(0, lengthBox.left() - kPlanGap - x),
                            row.height());
        painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(body).elidedText(QString::fromStdString(cut->text),
                                                        Qt::ElideRight, textBox.width()));
        painter->restore();
    }

    // Handles the switch itself and returns true just for the events it used; the view deals with
    // the others, such as a click on the text.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const EditCut* cut = m_model->cut(index);
        if (!cut) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The hit area is the painted box grown by 4 pixels on each side, so a 16 pixel box
            // reacts over 24 pixels.
            if (mouse->button() == Qt::LeftButton && indicatorRect(option)
                                                         .adjusted(-4, -4, 4, 4)
                                                         .contains(mouse->position().toPoint())) {
                m_model->setCut(index.row(), !cut->enabled);
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select) {
                m_model->setCut(index.row(), !cut->enabled);
                return true;
            }
        }
        return false;
    }

private:
    // Shared by painting and hit testing, so the click area follows the drawn box. The extra 1
    // balances QRect's rounded-down centre: in a row 24 high from y 0 the centre is 11, and a box
    // 16 high starts at 11 - 8 + 1 = 4, leaving 4 pixels at both ends.
    static QRect indicatorRect(const QStyleOptionViewItem& option) {
        const QStyle* style = option.widget->style();
        const int width = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
        const int height = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
        return {option.rect.left() + 4, option.rect.center().y() - height / 2 + 1, width, height};
    }

    CutListModel* m_model;
};

} // namespace

EditPlanView::EditPlanView(QWidget* parent) : QWidget(parent), m_model(new CutListModel(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    m_lengths =
        styledLabel({}, Theme::FontStyle::headline, palette().color(QPalette::WindowText), this);
    m_count = styledLabel({}, Theme::FontStyle::body, Theme::secondaryText(), this);
    m_allOn = linkButton(QStringLiteral("All on"), this);
    m_allOff = linkButton(QStringLiteral("All off"), this);
    header->addWidget(m_lengths);
    header->addWidget(m_count);
    header->addStretch(1);
    header->addWidget(m_allOn);
    header->addWidget(m_allOff);
    column->addLayout(header);

    m_empty = secondaryLabel(QStringLiteral("Nothing to cut: the video is already tight."), this);
    column->addWidget(m_empty);

    m_list = new QListView(this);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent to delete it.
    m_list->setItemDelegate(new CutDelegate(m_model, m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // No text editor opens on a row; clicks and keys still reach the delegate's editorEvent.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(1);
    m_list->setAccessibleName(QStringLiteral("Cuts"));
    QPalette transparent = m_list->palette();
    // Together with the viewport's background fill switched off below, this lets the page show
    // through behind the rows.
    transparent.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(transparent);
    m_list->viewport()->setAutoFillBackground(false);
    column->addWidget(m_list);

    // The one place where edits are reported, whether they come from a row, a button or the public
    // setters.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        showHeader();
        emit edited();
    });
    connect(m_allOn, &QPushButton::clicked, this, [this] { setAll(true); });
    connect(m_allOff, &QPushButton::clicked, this, [this] { setAll(false); });
    // Comes last because it fills the labels and sizes the list created above; it leaves the view
    // in its state without a plan.
    setPlan(nullptr);
}

void EditPlanView::setPlan(pipelines::EditPlan* plan) {
    m_plan = plan;
    m_model->setPlan(plan);
    refresh();
}

// Redraws rows, header and height from the plan as it stands, without reporting an edit.
void EditPlanView::refresh() {
    m_list->viewport()->update();
    showHeader();
    fitList();
}

void EditPlanView::setCut(int row, bool enabled) {
    m_model->setCut(row, enabled);
}

void EditPlanView::setAll(bool enabled) {
    m_model->setAll(enabled);
}

void EditPlanView::showHeader() {
    // An empty plan stands in for null, so the header texts need no case of their own; it is a
    // local that outlives the reference to it.
    const pipelines::EditPlan none;
    const pipelines::EditPlan& plan = m_plan ? *m_plan : none;
    m_lengths->setText(PlanTexts::lengths(plan));
    m_count->setText(PlanTexts::cutsOn(plan));
    m_empty->setVisible(plan.cuts.empty());
}

void EditPlanView::fitList() {
    const int rows = m_model->rowCount();
    m_list->setVisible(rows > 0);
    // Without a first row there is no height hint to multiply, and the list is hidden anyway.
    if (rows == 0) {
        return;
    }
    // As tall as its rows, up to the most; the rest scrolls.
    const int row = m_list->sizeHintForRow(0) + 2 * m_list->spacing();
    // The list puts its spacing on both sides of a row: a hint of 26 with spacing 1 takes 28
    // pixels, so five rows need 140 plus the frame.
    m_list->setFixedHeight(std::min(kMaxListHeight, rows * row + 2 * m_list->frameWidth()));
}

} // namespace kestrova::ui::tools
