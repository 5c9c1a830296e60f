#pragma once
// The settings window's AI-writer section ("AI Writing") and its two agent sections
// ("Claude", and the texts that connect other AI agents to this program). Both write their
// settings at once; the chat reads the same keys.

#include "core/GuiLink.h"
#include "core/Workers.h"

#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrova::app {

class AIWriterSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AIWriterSettingsSection(QWidget* parent = nullptr);
    ~AIWriterSettingsSection() override;

    // Shows the stored writer again.
    void refresh();

signals:
    // A choice was stored (the consent may have changed with it).
    void changed();

private:
    void choose(const std::string& raw);

    QButtonGroup* m_engines;
    QLabel* m_note;
    std::shared_ptr<GuiLink<AIWriterSettingsSection>> m_link;
    Workers m_lookups; // the Claude Code lookup may wait for the login shell
};

class AgentSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AgentSettingsSection(QWidget* parent = nullptr);

    // Shows the stored chat settings again.
    void refresh();
    // The value whose Copy button was pressed last, for about 1.5 seconds.
    const std::optional<QString>& copied() const { return m_copied; }

signals:
    // A chat setting was stored.
    void changed();

private:
    void copy(const QString& value);
    void showCopied();

    QCheckBox* m_askEachTime;
    QPushButton* m_showNotice;
    QPushButton* m_copyCommand;
    QPushButton* m_copyEntry;
    QString m_command;
    QString m_entry;
    std::optional<QString> m_copied;
};

} // namespace kestrova::app
