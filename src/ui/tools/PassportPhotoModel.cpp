/*
 * Holds the choices of a passport photo and turns them into a preview or a run. setFiles drops the
 * old portrait and has a new one prepared in the background; its outcome comes back as either a
 * portrait or an error, followed by changed. preview and request both need that portrait and read
 * the format through active, which brings custom sizes within bounds at the moment of use. The
 * adjustable fields are plain public members, so setting them emits nothing.
 */
#include "PassportPhotoModel.h"

#include "core/KestrovaError.h"

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

namespace {

double bounded(double value, const NumberOption& option) {
    // NaN is handled first because std::clamp would pass it through: each of its comparisons with
    // NaN is false.
    return std::isnan(value) ? option.min : std::clamp(value, option.min, option.max);
}

} // namespace

PassportPhotoModel::PassportPhotoModel(Preparer preparer, QObject* parent)
    : QObject(parent),
      m_preparer(preparer ? std::move(preparer) : Preparer([](const fs::path& file) {
          return PassportMaker::prepare(file);
      })),
      m_spec(PassportSpec::all().front()) {}

std::vector<PassportSpec> PassportPhotoModel::specChoices() {
    std::vector<PassportSpec> choices = PassportSpec::all();
    choices.push_back(PassportSpec::custom(35, 45));
    return choices;
}

void PassportPhotoModel::setSpec(const PassportSpec& spec) {
    m_spec = spec;
    // Replaces whatever limit was chosen before; a format without one gives 0, which stands for
    // any size.
    maxKB = spec.maxKB.value_or(0);
}

const std::vector<int>& PassportPhotoModel::fileSizeChoices() {
    static const std::vector<int> choices = {0, 20, 30, 50, 100, 200, 500};
    return choices;
}

QString PassportPhotoModel::fileSizeLabel(int kb) {
    return kb == 0 ? QStringLiteral("Any") : QStringLiteral("Under %1 KB").arg(kb);
}

PassportSpec PassportPhotoModel::active() const {
    if (!isCustom()) {
        return m_spec;
    }
    if (customMM) {
        return PassportSpec::custom(bounded(customW, Options::widthMM),
                                    bounded(customH, Options::heightMM));
    }
    // Drops the fraction and clamps while still a double, so 413.9 becomes 413. Converting to int
    // comes last, as a value outside int's range would make that conversion undefined.
    const auto pixels = [](double value, const IntegerOption& option) {
        return static_cast<int>(
            std::isnan(value)
                ? double(option.min)
                : std::clamp(std::trunc(value), double(option.min), double(option.max)));
    };
    return PassportSpec::customPixels(pixels(customW, Options::widthPx),
                                      pixels(customH, Options::heightPx));
}

QString PassportPhotoModel::sizeCaption() const {
    const PassportSpec spec = active();
    const QString label = QString::fromStdString(spec.sizeLabel());
    if (spec.isPixels()) {
        return label;
    }
    const QSizeF size = spec.pixelSize();
    return QStringLiteral("%1 at 300 dpi (%2×%3 px)")
        .arg(label)
        .arg(static_cast<int64_t>(size.width()))
        .arg(static_cast<int64_t>(size.height()));
}

void PassportPhotoModel::resetAdjustments() {
    zoom = 1;
    shift = 0;
}

void PassportPhotoModel::setFiles(const std::vector<fs::path>& files) {
    std::optional<fs::path> first;
    if (!files.empty()) {
        first = files.front();
    }
    // The same first file again keeps its portrait or error and starts no second load; changes
    // further down the list do not matter.
    if (first == m_first) {
        return;
    }
    m_first = std::move(first);
    m_prepared.reset();
    m_error.reset();
    // Sent after both resets, so listeners see isPreparing() as true for a new file and no
    // portrait or error from the old one.
    emit changed();
    if (!m_first) {
        m_loads.forget();
        return;
    }
    const fs::path file = *m_first;
    // The task works on copies of the preparer and the path, as it runs off the GUI thread and
    // must not touch the model. Exceptions are turned into text there and travel back in the
    // outcome.
    m_loads.start<Outcome>(
        [preparer = m_preparer, file](std::stop_token) {
            Outcome outcome;
            try {
                outcome.prepared = preparer(file);
            } catch (...) {
                outcome.error = QString::fromStdString(displayText(std::current_exception()));
            }
            return outcome;
        },
        [this, file](Outcome outcome) {
            // A portrait belongs to its file: never let it stand for another one.
            if (m_first != file) {
                return;
            }
            if (outcome.prepared) {
                m_prepared = Portrait{file, std::move(*outcome.prepared)};
            } else {
                m_error = std::move(outcome.error);
            }
            emit changed();
        });
}

std::optional<QImage> PassportPhotoModel::preview(int maxSide) const {
    if (!m_prepared) {
        return std::nullopt;
    }
    // Composed small: placement scales with the photo, so a smaller canvas of the same
    // shape shows the same photo, however large the size asked for.
    PassportSpec spec = active();
    const QSizeF size = spec.pixelSize();
    // Shrinks but never enlarges: a 400×500 format with maxSide 250 gets scale 0.5 and becomes
    // 200×250, while with maxSide 900 it stays 400×500. The lower bound of 1 below keeps a very
    // narrow shape from rounding to zero.
    const double scale = std::min(1.0, maxSide / std::max(size.width(), size.height()));
    spec.pixelWidth = std::max(1, static_cast<int>(std::round(size.width() * scale)));
    spec.pixelHeight = std::max(1, static_cast<int>(std::round(size.height() * scale)));
    return PassportMaker::render(m_prepared->prepared, spec, pipelines::colorOf(background), zoom,
                                 shift);
}

std::optional<pipelines::PassportPhotoRequest> PassportPhotoModel::request() const {
    if (!m_prepared) {
        return std::nullopt;
    }
    pipelines::PassportPhotoRequest request;
    request.file = m_prepared->file;
    request.prepared = m_prepared->prepared;
    request.spec = active();
    request.background = background;
    request.zoom = zoom;
    request.shift = shift;
    request.sheet = makeSheet;
    // At 0 the request's own maxKB is left untouched, so no limit is passed on from here.
    if (maxKB >= 1) {
        request.maxKB = maxKB;
    }
    return request;
}

void PassportPhotoModel::run(ToolSession& session) const {
    if (auto request = this->request()) {
        // Copied out before the request is moved into the job. The job owns that request, so later
        // changes to the model do not reach a run already started.
        const std::filesystem::path file = request->file;
        session.job().start({file}, [request = std::move(*request)](Reporter& reporter) {
            return pipelines::makePassportPhoto(request, reporter);
        });
    }
}

} // namespace kestrova::ui::tools
