#pragma once
// The sheet that asks which tool should take the files waiting in the store: their name or
// count, one tile per tool that fits any of them, an optional hand-over to the chat and
// Cancel (also Escape). It decides nothing: the window acts on picked() and asked().

#include "core/Catalog.h"

#include <QDialog>

#include <filesystem>
#include <vector>

namespace kestrova::app {

class PickToolSheet : public QDialog {
    Q_OBJECT
public:
    // `withAsk`: show "Ask Claude to do it".
    PickToolSheet(const std::vector<std::filesystem::path>& files, bool withAsk,
                  QWidget* parent = nullptr);
    const std::vector<std::filesystem::path>& files() const { return m_files; }

signals:
    void picked(kestrova::ToolID tool);
    void asked();

private:
    std::vector<std::filesystem::path> m_files;
};

} // namespace kestrova::app
