#include "PassportPhotoModel.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace kestrova::ui {

namespace fs = std::filesystem;

namespace {

double bounded(double value, double lowest, double highest) {
    return std::isnan(value) ? lowest : std::clamp(value, lowest, highest);
}

void writeBytes(const fs::path& file, const std::string& bytes, const fs::path& shownAs) {
    QFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !out.flush()) {
        Log::warning("write " + file.string() + ": " + out.errorString().toStdString());
        throw KestrovaError("Couldn't save " + shownAs.filename().string() + ".");
    }
}

fs::path writePhoto(const QImage& photo, const fs::path& source, const std::string& suffix,
                    Reporter& reporter) {
    PendingFile pending(Output::url(source, suffix, "jpg", reporter.context()));
    ImageEngine::write(photo, pending.tempPath(), ImageFormat::jpeg(), 0.95, nullptr,
                       PassportSpec::dpi);
    return pending.commit();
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
    maxKB = spec.maxKB.value_or(0);
}

const std::vector<PassportBackground>& PassportPhotoModel::backgrounds() {
    static const std::vector<PassportBackground> table = {
        {QStringLiteral("White"), QColor::fromRgbF(1, 1, 1)},
        {QStringLiteral("Off-white"), QColor::fromRgbF(0.96f, 0.96f, 0.95f)},
        {QStringLiteral("Light grey"), QColor::fromRgbF(0.9f, 0.9f, 0.9f)},
        {QStringLiteral("Light blue"), QColor::fromRgbF(0.82f, 0.89f, 0.97f)}};
    return table;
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
        return PassportSpec::custom(bounded(customW, kMinMM, kMaxMM),
                                    bounded(customH, kMinMM, kMaxMM));
    }
    const auto pixels = [](double value) {
        return static_cast<int>(bounded(std::trunc(value), kMinPixels, kMaxPixels));
    };
    return PassportSpec::customPixels(pixels(customW), pixels(customH));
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
    if (first == m_first) {
        return;
    }
    m_first = std::move(first);
    m_prepared.reset();
    m_error.reset();
    emit changed();
    if (!m_first) {
        m_loads.forget();
        return;
    }
    const fs::path file = *m_first;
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
    const double scale = std::min(1.0, maxSide / std::max(size.width(), size.height()));
    spec.pixelWidth = std::max(1, static_cast<int>(std::round(size.width() * scale)));
    spec.pixelHeight = std::max(1, static_cast<int>(std::round(size.height() * scale)));
    return PassportMaker::render(m_prepared->prepared, spec, backgrounds().at(bg).color, zoom,
                                 shift);
}

std::optional<PassportPhotoModel::Save> PassportPhotoModel::save() const {
    if (!m_prepared) {
        return std::nullopt;
    }
    const PassportSpec spec = active();
    return Save{m_prepared->file,
                m_prepared->prepared,
                spec,
                backgrounds().at(bg).color,
                zoom,
                shift,
                makeSheet && !spec.isPixels(),
                maxKB};
}

Job::Work PassportPhotoModel::work(Save save) {
    return [save = std::move(save)](Reporter& reporter) {
        const auto photo =
            PassportMaker::render(save.prepared, save.spec, save.background, save.zoom, save.shift);
        if (!photo) {
            throw KestrovaError("Couldn't make a photo of this size. Choose a smaller size.");
        }
        reporter.checkCancelled();
        const std::string name = QString::fromStdString(save.spec.id).toUpper().toStdString();
        const std::string suffix = "passport " + name;
        std::vector<fs::path> outputs;
        if (save.maxKB < 1) {
            outputs.push_back(writePhoto(*photo, save.file, suffix, reporter));
        } else {
            const std::string bytes = ImageEngine::jpeg(*photo, save.maxKB, PassportSpec::dpi);
            PendingFile pending(Output::url(save.file, suffix, "jpg", reporter.context()));
            writeBytes(pending.tempPath(), bytes, pending.finalPath());
            outputs.push_back(pending.commit());
        }
        reporter.progress(0.5);
        if (save.sheet) {
            reporter.checkCancelled();
            if (const auto sheet = PassportMaker::sheet(*photo)) {
                outputs.push_back(writePhoto(*sheet, save.file, suffix + " 6x4 sheet", reporter));
            }
        }
        return outputs;
    };
}

} // namespace kestrova::ui
