#pragma once
// What the history screen shows, without widgets: each entry's row texts and state, read
// from the file system when asked (nothing is cached, so a file moved back shows again),
// and the list model over AppStore::history(). GUI thread only.

#include "core/AppStore.h"

#include <QAbstractListModel>
#include <QString>

#include <chrono>
#include <optional>
#include <string>

namespace kestrova::app {

// `date` relative to `now` in the named, wide style of `locale` (an ICU locale id such as
// "en_GB"; empty: the person's): "now", "5 minutes ago", "yesterday", "last week", "in 2
// hours" for a date ahead of `now`.
QString relativeDate(std::chrono::system_clock::time_point date,
                     std::chrono::system_clock::time_point now, const std::string& locale = {});

struct HistoryRowInfo {
    QString name;                // the file name
    QString tool;                // the title of the tool that made it
    QString date;                // relative to "now"
    bool exists = false;         // a file is at the entry's path
    std::optional<QString> size; // its byte count, only when it exists
};

HistoryRowInfo describe(const HistoryItem& item, std::chrono::system_clock::time_point now,
                        const std::string& locale = {});

// One row per history entry, in the store's order; follows historyChanged. The display role
// gives the file name; the roles below give the rest of the row.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ToolRole = Qt::UserRole + 1,
        DateRole,
        ExistsRole,
        SizeRole, // empty when the file is missing
        PathRole,
    };

    explicit HistoryListModel(AppStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The entry's file as a URL; nothing for a file that is gone.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The entry of a valid index.
    const HistoryItem& item(const QModelIndex& index) const;

private:
    AppStore& m_store;
};

} // namespace kestrova::app
