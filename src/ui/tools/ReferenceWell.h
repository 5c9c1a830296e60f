#pragma once
// The row of pictures of an AI video's main character: a square thumbnail per picture with
// its remove button, and while fewer than three are held an add tile that opens the panel
// and takes dropped pictures. The owner keeps the list; the well shows it and reports the
// person's new list through chosen(). GUI thread only.

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <map>
#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace kestrova::ui::tools {

class ReferenceWell : public QWidget {
    Q_OBJECT
public:
    using Files = std::vector<std::filesystem::path>;
    static constexpr size_t kMost = 3;
    static constexpr int kTile = 56;

    explicit ReferenceWell(QWidget* parent = nullptr);
    void setReferences(const Files& references);
    const Files& references() const { return m_references; }
    // The add tile while fewer than kMost pictures are held, else nullptr.
    QAbstractButton* addTile() const { return m_add; }
    bool isTargeted() const { return m_targeted; }

    // The list after the panel gave `chosen`: appended in order, duplicates kept, cut to the
    // first kMost.
    static Files added(Files references, const Files& chosen);
    // The list after `file` was dropped: appended only when it is a picture by its extension,
    // the list holds fewer than kMost and it is not there yet.
    static Files dropped(Files references, const std::filesystem::path& file);
    // The list without every entry equal to `file`.
    static Files removed(Files references, const std::filesystem::path& file);

signals:
    void chosen(const Files& references);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    QWidget* tile(const std::filesystem::path& file);
    void setTargeted(bool targeted);

    Files m_references;
    QHBoxLayout* m_row;
    QAbstractButton* m_add = nullptr;
    bool m_targeted = false;
    // Decoded once per file while the well lives; a null image: it could not be read.
    std::map<std::filesystem::path, QImage> m_thumbnails;
};

} // namespace kestrova::ui::tools
