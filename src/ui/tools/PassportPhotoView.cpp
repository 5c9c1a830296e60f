/*
 * Builds a page whose controls and preview follow one PassportPhotoModel. A control's handler
 * writes its value into the model and, except for the file-size limit and the sheet box, calls
 * sync(), which copies model state back into the controls and passes the current photo, error and
 * guides to PassportPreview. The changed signals of the model and the session also lead to sync(),
 * the session's after its files have gone to the model. sync() uses the controls without null
 * checks, so makeControls() has to finish before the constructor's closing sync().
 */
#include "PassportPhotoView.h"

#include "Pages.h"
#include "PhotoControls.h"
#include "PhotoViews.h"
#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

namespace {

// QSlider holds integers only, so head size and position travel as steps of 1/240 of their
// option's range.
constexpr int kSliderSteps = 240;
// Passed to pickerRow() in place of its default and used by labelledSlider(), so combos and
// sliders start at the same x.
constexpr int kPassportTitleWidth = 110;
using Options = PassportPhotoModel::Options;

// Maps the option's range onto 0 … kSliderSteps, rounding to the nearest step. With min 0.5 and
// max 1.5, a value of 1.0 gives 0.5 * 240 = step 120. The option needs max above min, or the
// division has no meaning.
int toStep(double value, const NumberOption& option) {
    return static_cast<int>(
        std::lround((value - option.min) / (option.max - option.min) * kSliderSteps));
}

// The inverse of toStep(), exact only to one step. The product is a double before the division, so
// no fraction is lost: with min 0.5 and max 1.5, step 60 gives 0.5 + 60 / 240 = 0.75.
double fromStep(int step, const NumberOption& option) {
    return option.min + (option.max - option.min) * step / kSliderSteps;
}

// Adds the finished row to `column` itself and returns just the slider, unlike pickerRow(), whose
// caller places the row. The slider speaks in steps, so its users convert with toStep() and
// fromStep().
QSlider* labelledSlider(const QString& title, QWidget* parent, QVBoxLayout* column) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* label = new QLabel(title, row);
    label->setFixedWidth(kPassportTitleWidth);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(0, kSliderSteps);
    slider->setAccessibleName(title);
    layout->addWidget(label);
    layout->addWidget(slider, 1);
    column->addWidget(row);
    return slider;
}

QDoubleSpinBox* sizeField(const QString& title, QWidget* parent) {
    auto* field = new QDoubleSpinBox(parent);
    field->setAccessibleName(title);
    field->setToolTip(title);
    field->setDecimals(1);
    // A QDoubleSpinBox stops at 99.99 by default, which would cut a pixel size such as 600. The
    // range therefore has to be widened before the caller sets a value.
    field->setRange(0, 1'000'000);
    field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field->setFixedWidth(60);
    return field;
}

} // namespace

// The photo as composed now, with the guides, or why there is none, or a spinner.
class PassportPreview : public QWidget {
public:
    explicit PassportPreview(QWidget* parent) : QWidget(parent) {
        // The fixed size lets both overlays take their geometry once, here in the constructor,
        // with no resize handling.
        setFixedSize(280, 340);
        m_waiting = new QWidget(this);
        auto* waiting = new QVBoxLayout(m_waiting);
        waiting->setAlignment(Qt::AlignCenter);
        waiting->setSpacing(8);
        waiting->addWidget(new Spinner(22, m_waiting), 0, Qt::AlignHCenter);
        auto* finding = styledLabel(QStringLiteral("Finding your face…"), Theme::FontStyle::caption,
                                    Theme::secondaryText(), m_waiting);
        waiting->addWidget(finding, 0, Qt::AlignHCenter);
        m_waiting->setGeometry(rect());
        m_failure = new QWidget(this);
        auto* failure = new QVBoxLayout(m_failure);
        failure->setContentsMargins(16, 16, 16, 16);
        // warningLine() creates the label and stores it in m_error, which display() then writes to
        // without a null check.
        failure->addWidget(warningLine(m_error, m_failure), 0, Qt::AlignVCenter);
        m_failure->setGeometry(rect());
    }

    // Chooses one of three states: a photo hides both overlays, an error without a photo shows the
    // failure text, and neither shows the spinner. A photo wins when an error comes with it.
    // `crown` and `chin` are fractions of the photo's height, measured from its top.
    void display(const std::optional<QImage>& photo, const std::optional<QString>& error,
                 double crown, double chin) {
        m_photo = photo;
        m_crown = crown;
        m_chin = chin;
        m_error->setText(error.value_or(QString()));
        m_failure->setVisible(!photo && error);
        m_waiting->setVisible(!photo && !error);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        painter.setClipPath(clip);
        painter.fillRect(rect(), Theme::controlBackground());
        // The background is already painted, so the overlays, which are child widgets, appear on a
        // plain rounded card. A photo that is present but null also ends here, with both overlays
        // hidden.
        if (!m_photo || m_photo->isNull()) {
            return;
        }
        const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
        // Fits the photo into the 256 x 316 area left by the margins, enlarging a small one too. A
        // 600 x 600 photo becomes 256 x 256, and centring it on y = 170 puts its top at 42.
        const QSizeF fitted = QSizeF(m_photo->size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        // A soft shadow of 3 px around the photo.
        for (int ring = 3; ring >= 1; --ring) {
            QColor shade(0, 0, 0, 84 / (ring + 1));
            painter.setPen(Qt::NoPen);
            painter.setBrush(shade);
            painter.drawRoundedRect(target.adjusted(-ring, -ring, ring, ring), ring, ring);
        }
        painter.drawImage(target, *m_photo);
        QColor accent = Theme::accent();
        accent.setAlphaF(0.5f);
        QPen dashes(accent, 1);
        dashes.setDashPattern({4, 4});
        painter.setPen(dashes);
        // The guides are placed relative to the fitted photo, not the widget. With the photo's top
        // at 42 and a height of 256, a fraction of 0.25 lands at y = 106.
        for (double fraction : {m_crown, m_chin}) {
            const double y = target.top() + fraction * target.height();
            painter.drawLine(QPointF(target.left(), y), QPointF(target.right(), y));
        }
    }

private:
    std::optional<QImage> m_photo;
    double m_crown = 0;
    double m_chin = 0;
    QWidget* m_waiting;
    QWidget* m_failure;
    QLabel* m_error = nullptr;
};

PassportPhotoView::PassportPhotoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_specs(PassportPhotoModel::specChoices()) {
    auto* card = new OptionsCard();
    auto* row = new QHBoxLayout();
    row->setSpacing(24);
    m_preview = new PassportPreview(card);
    row->addWidget(m_preview, 0, Qt::AlignTop);
    row->addWidget(makeControls(card), 1, Qt::AlignTop);
    card->content()->addLayout(row);
    addOptions(card);

    connect(&m_model, &PassportPhotoModel::changed, this, &PassportPhotoView::sync);
    // The model gets the files before sync() reads it; the other way round, the page would show
    // the state for the previous files.
    connect(&session, &ToolSession::changed, this, [this] {
        m_model.setFiles(this->session().files());
        sync();
    });
    setRunTitle(PassportPhotoModel::runTitle());
    setNote(std::nullopt);
    setRunAction([this] { run(); });
    m_model.setFiles(session.files());
    // Until this call the controls show their construction defaults, and the preview has not been
    // told which state to display.
    sync();
}

QWidget* PassportPhotoView::makeControls(QWidget* parent) {
    auto* controls = new QWidget(parent);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    column->addWidget(
        pickerRow(QStringLiteral("Country or form"), 420, m_spec, controls, kPassportTitleWidth));
    // Each item carries its index in m_specs as data, because the separator takes up a row of its
    // own and shifts the rows after it. If the custom entry is index 5, it sits in row 6.
    for (size_t i = 0; i < m_specs.size(); ++i) {
        if (m_specs[i].id == "custom") {
            m_spec->insertSeparator(m_spec->count());
            m_spec->addItem(QStringLiteral("Custom size…"), static_cast<int>(i));
        } else {
            m_spec->addItem(QString::fromStdString(m_specs[i].name), static_cast<int>(i));
        }
    }

    m_customRow = new QWidget(controls);
    auto* custom = new QHBoxLayout(m_customRow);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(8);
    const QString width = qstring(Options::widthMM.label);
    const QString height = qstring(Options::heightMM.label);
    m_customW = sizeField(width, m_customRow);
    // The model's size is put into the fields only here. sync() leaves both alone, so a later
    // change of customW or customH made elsewhere would not appear in them.
    m_customW->setValue(m_model.customW);
    m_customH = sizeField(height, m_customRow);
    m_customH->setValue(m_model.customH);
    m_unit = new SegmentedControl({QStringLiteral("mm"), QStringLiteral("px")}, m_customRow);
    m_unit->setFixedWidth(90);
    custom->addWidget(new QLabel(width, m_customRow));
    custom->addWidget(m_customW);
    custom->addWidget(new QLabel(QStringLiteral("×"), m_customRow));
    custom->addWidget(new QLabel(height, m_customRow));
    custom->addWidget(m_customH);
    custom->addWidget(m_unit);
    custom->addStretch(1);
    column->addWidget(m_customRow);

    m_sizeCaption = captionLabel(QString(), controls);
    column->addWidget(m_sizeCaption);

    column->addWidget(
        pickerRow(qstring(Options::maxKB.label), 420, m_fileSize, controls, kPassportTitleWidth));
    for (int kb : PassportPhotoModel::fileSizeChoices()) {
        m_fileSize->addItem(PassportPhotoModel::fileSizeLabel(kb), kb);
    }
    column->addWidget(pickerRow(qstring(Options::background.label), 420, m_background, controls,
                                kPassportTitleWidth));
    // These items carry no data: the row number itself is the index into Options::backgrounds,
    // which the handler in connectControls() relies on. Adding a separator or sorting the combo
    // would break that link.
    for (const auto& background : Options::backgrounds) {
        m_background->addItem(qstring(background.label));
    }
    m_zoom = labelledSlider(qstring(Options::headSize.label), controls, column);
    m_shift = labelledSlider(qstring(Options::position.label), controls, column);
    auto* reset = linkButton(QStringLiteral("Reset Adjustments"), controls);
    column->addWidget(reset, 0, Qt::AlignLeft);
    m_sheet = new QCheckBox(qstring(Options::sheet.label), controls);
    column->addWidget(m_sheet);
    column->addWidget(captionLabel(
        QStringLiteral("Check your country's current rules before printing. Use an evenly lit, "
                       "front-facing photo with a neutral expression."),
        controls));

    // Connected last on purpose of order: filling an empty combo moves its current index from -1
    // to 0, and with the handlers already attached that would overwrite the model's own choices
    // with the first entries.
    connectControls(reset);
    return controls;
}

void PassportPhotoView::connectControls(QPushButton* reset) {
    connect(m_spec, &QComboBox::currentIndexChanged, this, [this] {
        // Goes through the item data instead of the row, since rows and m_specs indices differ
        // after the separator. The range check guards the array access.
        const int index = m_spec->currentData().toInt();
        if (index >= 0 && index < static_cast<int>(m_specs.size())) {
            m_model.setSpec(m_specs[static_cast<size_t>(index)]);
            sync();
        }
    });
    connect(m_customW, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        m_model.customW = value;
        sync();
    });
    connect(m_customH, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        m_model.customH = value;
        sync();
    });
    connect(m_unit, &SegmentedControl::currentChanged, this, [this](int index) {
        // Segment 0 is millimetres and segment 1 pixels; sync() uses the same mapping in reverse.
        m_model.customMM = index == 0;
        sync();
    });
    // Only stores the limit, with no sync(), so the preview is not requested again for it. The
    // sheet box below works the same way.
    connect(m_fileSize, &QComboBox::currentIndexChanged, this,
            [this] { m_model.maxKB = m_fileSize->currentData().toInt(); });
    connect(m_background, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo without a selection reports -1, which is raised to 0 and so picks the first
        // background.
        m_model.background = Options::backgrounds.at(size_t(std::max(0, index))).value;
        sync();
    });
    connect(m_zoom, &QSlider::valueChanged, this, [this](int step) {
        m_model.zoom = fromStep(step, Options::headSize);
        sync();
    });
    connect(m_shift, &QSlider::valueChanged, this, [this](int step) {
        m_model.shift = fromStep(step, Options::position);
        sync();
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        m_model.resetAdjustments();
        sync();
    });
    connect(m_sheet, &QCheckBox::toggled, this, [this](bool on) { m_model.makeSheet = on; });
}

// Brings the page in line with the model, whoever changed it. It may run at any time after the
// controls exist, and it writes nothing into the model through the blocked controls.
void PassportPhotoView::sync() {
    {
        // Without the blockers, each setter below could fire its handler, which calls sync()
        // again. The sliders would also write rounded values back: a zoom lying between two steps
        // would be replaced by the nearest one. The inner scope ends the blocking once these
        // controls are set.
        const QSignalBlocker quietSpec(m_spec);
        const QSignalBlocker quietSize(m_fileSize);
        const QSignalBlocker quietBackground(m_background);
        const QSignalBlocker quietZoom(m_zoom);
        const QSignalBlocker quietShift(m_shift);
        const QSignalBlocker quietSheet(m_sheet);
        const auto spec = std::find(m_specs.begin(), m_specs.end(), m_model.spec());
        // If the model's spec is not in m_specs, the search yields the list's size, which no item
        // has as data. findData() then returns -1 and the combo shows no selection.
        m_spec->setCurrentIndex(m_spec->findData(static_cast<int>(spec - m_specs.begin())));
        const int size = m_fileSize->findData(m_model.maxKB);
        // A limit that is not among the choices leaves the combo as it was instead of clearing it.
        if (size >= 0) {
            m_fileSize->setCurrentIndex(size);
        }
        m_background->setCurrentIndex(Options::background.indexOf(m_model.background));
        m_zoom->setValue(toStep(m_model.zoom, Options::headSize));
        m_shift->setValue(toStep(m_model.shift, Options::position));
        m_sheet->setChecked(m_model.makeSheet);
    }
    m_unit->setCurrent(m_model.customMM ? 0 : 1);
    m_customRow->setVisible(m_model.isCustom());
    m_sizeCaption->setText(m_model.sizeCaption());
    // Only the enabled state depends on availability. The check mark keeps following makeSheet, so
    // the choice is still there when the box becomes available again.
    m_sheet->setEnabled(m_model.sheetAvailable());
    // Takes the widget's 340 px height in device pixels, rounded up, so the preview is requested
    // to suit the screen: at a ratio of 1.25 this is 425.
    const int side = static_cast<int>(std::ceil(340 * devicePixelRatioF()));
    m_preview->display(m_model.preview(side), m_model.error(), m_model.crownGuide(),
                       m_model.chinGuide());
    setCanRun(m_model.canRun());
}

void PassportPhotoView::run() {
    m_model.run(session());
}

KESTROVA_TOOL_PAGE(passportPhoto, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new PassportPhotoView(t, s, p);
});

} // namespace kestrova::ui::tools
