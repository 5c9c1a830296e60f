#include "MediaPickers.h"

#include "ui/kit/FileLoader.h"
#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrova::ui::tools {

AudioFilePicker::AudioFilePicker(const QString& title, ToolID tool, QWidget* parent)
    : QWidget(parent), m_tool(tool) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(title, this));
    m_icon = new QLabel(this);
    m_icon->setPixmap(
        Icons::pixmap("music.note", 14, palette().windowText().color(), devicePixelRatioF()));
    m_name = new QLabel(this);
    m_choose = new QPushButton(this);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_remove->setFlat(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_icon);
    row->addWidget(m_name);
    row->addWidget(m_choose);
    row->addWidget(m_remove);
    row->addStretch(1);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const FileLoader::Files files = FileLoader::choose(ToolIDs::info(m_tool), this);
        if (!files.empty()) {
            emit chosen({files.front()});
        }
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { emit chosen({}); });
    setFiles({});
}

void AudioFilePicker::setFiles(const std::vector<std::filesystem::path>& files) {
    const bool has = !files.empty();
    m_icon->setVisible(has);
    m_name->setVisible(has);
    m_remove->setVisible(has);
    m_choose->setText(has ? QStringLiteral("Change…") : QStringLiteral("Choose…"));
    if (has) {
        m_name->setText(QString::fromStdString(files.front().filename().string()));
    }
}

} // namespace kestrova::ui::tools
