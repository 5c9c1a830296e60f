#pragma once
// The status area under a page's run button: progress with Cancel while the job runs, the
// failure message, "Cancelled", and the result card after a finished run. These views only
// show the job and the files on disk; they write nothing. GUI thread only.

#include "core/Job.h"

#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kestrova::ui {

// "12 MB → 3 MB" with a badge for the change; empty when `before` is under one byte.
class SizeChangeView : public QWidget {
    Q_OBJECT
public:
    SizeChangeView(int64_t before, int64_t after, QWidget* parent = nullptr);
};

// A text result's first 20,000 characters, with "Copy" for the whole text.
class TextPreview : public QWidget {
    Q_OBJECT
public:
    explicit TextPreview(const QString& text, QWidget* parent = nullptr);
};

// One produced file: icon, name, size or size change, Open and Show in Files; dragging the
// row hands the file itself over.
class ResultRow : public QWidget {
    Q_OBJECT
public:
    ResultRow(std::filesystem::path file, const std::optional<std::filesystem::path>& original,
              QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::filesystem::path m_file;
    QPoint m_pressed;
};

// The card of a finished run: header, total size change, one row per output, text preview.
class ResultsView : public QFrame {
    Q_OBJECT
public:
    ResultsView(const Job::Files& outputs, const Job::Files& inputs, double elapsed = 0,
                QWidget* parent = nullptr);
};

// Follows `job`'s phase; `tint` colours the progress bar. The job must outlive the view.
class JobStatusView : public QWidget {
    Q_OBJECT
public:
    JobStatusView(Job& job, const QColor& tint, QWidget* parent = nullptr);

private:
    void refresh();

    Job& m_job;
    QVBoxLayout* m_layout;
    QLabel* m_idle;
    QWidget* m_running;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QLabel* m_status;
    QWidget* m_failed;
    QLabel* m_failure;
    QWidget* m_done;
    ResultsView* m_results = nullptr; // rebuilt each time the job reaches done
};

} // namespace kestrova::ui
