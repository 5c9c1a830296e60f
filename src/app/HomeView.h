#pragma once
// The start page: a short introduction, the drop zone whose files go to the tool picker, the
// Ask Claude card, every tool as a card (the most used first, then by category) and where
// finished files go. GUI thread only.

#include "core/AppStore.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace kestrova::app {

// A pressable card: the pointer, Space and Return press it.
class CardButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A tile that opens its tool's page.
class ToolCard : public CardButton {
    Q_OBJECT
public:
    ToolCard(const ToolInfo& tool, AppStore& store, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const ToolInfo& m_tool;
    bool m_hover = false;
};

// Cards in as many columns of 230–320 px as the width allows.
class CardGrid : public QWidget {
    Q_OBJECT
public:
    explicit CardGrid(std::vector<QWidget*> cards, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int columns(int width) const;
    void place(int width);
    std::vector<QWidget*> m_cards;
};

// Accepts drags of local files and puts them in the store's waiting files.
class DropZone : public QWidget {
    Q_OBJECT
public:
    explicit DropZone(AppStore& store, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    AppStore& m_store;
    QLabel* m_icon;
    bool m_targeted = false;
};

class HomeView : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(AppStore& store, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateFooter();
    QLabel* m_footer = nullptr;
};

} // namespace kestrova::app
