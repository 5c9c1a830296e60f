/*
 * Turns history entries into the texts and flags a row shows, and offers them as a Qt list model.
 * relativeDate picks a unit from kSteps and lets ICU word it; describe joins that with a file
 * check; data calls describe afresh for a row role and hands out one field. The model holds no
 * entries of its own: rows, texts and drag data come from the store on each call, and a change of
 * history reaches the views as a full reset.
 */
#include "HistoryModel.h"

#include "core/Format.h"

#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// Entries must run from short to long, because the search stops at the first fit. Each limit
// equals the next entry's length, so past the seconds entry a count is at least 1.
struct UnitStep {
    double seconds; // the unit's length
    double below;   // used while the distance is shorter than this
    URelativeDateTimeUnit unit;
};

// The largest unit that fits, as the person would say it: weeks under a month, months
// under a year; counts are whole units, cut toward zero ("1 hour ago" until 2 hours pass).
constexpr UnitStep kSteps[] = {
    {1, 60, UDAT_REL_UNIT_SECOND},
    {60, 3600, UDAT_REL_UNIT_MINUTE},
    {3600, 86400, UDAT_REL_UNIT_HOUR},
    {86400, 7 * 86400, UDAT_REL_UNIT_DAY},
    {7 * 86400, 30 * 86400, UDAT_REL_UNIT_WEEK},
    {30 * 86400, 365 * 86400, UDAT_REL_UNIT_MONTH},
    {365 * 86400, INFINITY, UDAT_REL_UNIT_YEAR},
};

icu::Locale icuLocale(const std::string& locale) {
    if (!locale.empty()) {
        return icu::Locale(locale.c_str());
    }
    const QString name = QLocale::system().name();
    // The C locale has no words for these; English reads better than ICU's root forms.
    return name == QLatin1String("C") ? icu::Locale("en") : icu::Locale(name.toUtf8().constData());
}

} // namespace

QString relativeDate(std::chrono::system_clock::time_point date,
                     std::chrono::system_clock::time_point now, const std::string& locale) {
    const double offset = std::chrono::duration<double>(date - now).count();
    const UnitStep* step = &kSteps[0];
    for (const UnitStep& candidate : kSteps) {
        step = &candidate;
        if (std::fabs(offset) < candidate.below) {
            break;
        }
    }
    // For 90 minutes ago the offset is -5400; the hour entry is the first with a larger limit, and
    // -1.5 is cut to -1, "1 hour ago". Ten days ago gives -864000 / 604800, cut to -1 week, "last
    // week".
    const double count = std::trunc(offset / step->seconds);
    UErrorCode status = U_ZERO_ERROR;
    const icu::RelativeDateTimeFormatter formatter(icuLocale(locale), nullptr, UDAT_STYLE_LONG,
                                                   UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(count, step->unit, text, status);
    // One check covers both calls, since ICU functions do nothing when status already holds a
    // failure.
    if (U_FAILURE(status)) {
        return {};
    }
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

HistoryRowInfo describe(const HistoryItem& item, std::chrono::system_clock::time_point now,
                        const std::string& locale) {
    HistoryRowInfo info;
    const fs::path path = item.url();
    info.name = QString::fromStdString(path.filename().string());
    info.tool = QString::fromStdString(ToolIDs::info(item.tool).title);
    info.date = relativeDate(item.date, now, locale);
    std::error_code error;
    // The error_code overload makes a path that cannot be checked count as missing instead of
    // throwing.
    info.exists = fs::exists(path, error);
    if (info.exists) {
        info.size = QString::fromStdString(Format::bytes(Format::size(path)));
    }
    return info;
}

HistoryListModel::HistoryListModel(AppStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store) {
    // A reset drops the views' indexes and selection, so no old row number is used against the
    // changed list.
    connect(&store, &AppStore::historyChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int HistoryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_store.history().size());
}

const HistoryItem& HistoryListModel::item(const QModelIndex& index) const {
    return m_store.history().at(size_t(index.row()));
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const HistoryItem& entry = item(index);
    if (role == PathRole) {
        return QString::fromStdString(entry.path);
    }
    // Views ask for other roles too, such as fonts and icons; these are turned away before
    // describe touches the file system.
    if (role != Qt::DisplayRole && role != ToolRole && role != DateRole && role != ExistsRole &&
        role != SizeRole) {
        return {};
    }
    const HistoryRowInfo info = describe(entry, std::chrono::system_clock::now());
    switch (role) {
    case ToolRole:
        return info.tool;
    case DateRole:
        return info.date;
    case ExistsRole:
        return info.exists;
    case SizeRole:
        return info.size.value_or(QString());
    default:
        return info.name;
    }
}

Qt::ItemFlags HistoryListModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList HistoryListModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

QMimeData* HistoryListModel::mimeData(const QModelIndexList& indexes) const {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes) {
        // A missing file adds no URL, so dragging its row carries empty mime data.
        if (index.isValid() && data(index, ExistsRole).toBool()) {
            urls.append(QUrl::fromLocalFile(QString::fromStdString(item(index).path)));
        }
    }
    if (!urls.isEmpty()) {
        mime->setUrls(urls);
    }
    return mime;
}

} // namespace kestrova::app
