#pragma once
// The language rows and the writer's note that the AI pages place in their options: the
// page owns the chosen value and its settings key; these views only show and report it.
// GUI thread only.

#include "language/SpeechLanguage.h"

#include <QWidget>

#include <string>

class QComboBox;
class QLabel;

namespace kestrova::ui::tools {

// The language a recording is spoken in, one row per installed recogniser language.
class SpeechLanguagePicker : public QWidget {
    Q_OBJECT
public:
    explicit SpeechLanguagePicker(const QString& label = QStringLiteral("Spoken language"),
                                  QWidget* parent = nullptr);
    // An id not in the list leaves no visible choice; it is not corrected here.
    void setId(const std::string& id);
    std::string id() const;

signals:
    void chosen(const std::string& id);

private:
    QComboBox* m_box;
};

// The language to translate into, with " (needs Claude)" where no installed translator
// produces it from the spoken language.
class TargetLanguagePicker : public QWidget {
    Q_OBJECT
public:
    explicit TargetLanguagePicker(const QString& label = QStringLiteral("Translate into"),
                                  QWidget* parent = nullptr);
    void setCode(const std::string& code);
    std::string code() const;
    // Labels again for what is spoken, after it or the writer setting changed.
    void refresh(const SpeechLanguage& spoken);

signals:
    void chosen(const std::string& code);

private:
    QComboBox* m_box;
};

// Who writes a page's text, or why writing cannot run.
struct AINoticeLine {
    bool warning = false; // orange, with a warning sign
    std::string text;

    friend bool operator==(const AINoticeLine&, const AINoticeLine&) = default;
};
// `available`/`reason` are the writer's state (LLM::isAvailable, LLM::unavailableReason);
// `writer` is the stored "aiWriter" value, compared exactly.
AINoticeLine aiNoticeLine(bool available, const std::string& reason, const std::string& writer);

// One line under the options of pages whose text the AI writer writes. Read again each time
// the page shows or its window becomes active (Settings is a window of its own).
class AINotice : public QWidget {
    Q_OBJECT
public:
    explicit AINotice(QWidget* parent = nullptr);
    void refresh();
    const AINoticeLine& line() const { return m_line; }

protected:
    bool event(QEvent* event) override;

private:
    QLabel* m_icon;
    QLabel* m_text;
    AINoticeLine m_line;
};

} // namespace kestrova::ui::tools
