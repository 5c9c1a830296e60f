/*
 * Presses the two Copy buttons one after the other and checks, in real time, that the clipboard
 * and the "Copied" title follow the last press. The test has no running event loop, so spin
 * handles events by hand to let the section's timers fire.
 */
#include "app/AgentSettingsSection.h"
#include "app/SettingsModel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QThread>

namespace kestrova::app {
namespace {

// processEvents returns early when nothing is pending, so it is repeated until the deadline, with
// a short sleep to spare the processor.
void spin(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST(AgentSettingsSection, CopiedFollowsTheLastPressForItsOwnTime) {
    AgentSettingsSection section;
    QList<QPushButton*> copies;
    for (QPushButton* button : section.findChildren<QPushButton*>()) {
        if (button->text() == "Copy") {
            copies << button;
        }
    }
    // The checks below rely on the order found: first the command line, then the entry.
    ASSERT_EQ(copies.size(), 2);
    const QString command = QString::fromStdString(claudeCommandLine(executablePath()));
    const QString entry = QString::fromStdString(mcpEntry(executablePath()));

    copies[0]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_EQ(copies[0]->text(), "Copied");
    spin(700);
    copies[1]->click(); // moves the title; the first press's timer must leave it alone
    EXPECT_EQ(QGuiApplication::clipboard()->text(), entry);
    EXPECT_EQ(copies[0]->text(), "Copy");
    EXPECT_EQ(copies[1]->text(), "Copied");
    // Now 1700 ms after the first press but only 1000 ms after the second, so the title must still
    // stand.
    spin(1000); // past the first press's 1.5 s
    EXPECT_EQ(section.copied(), std::optional(entry));
    EXPECT_EQ(copies[1]->text(), "Copied");
    // Brings the second press to 1700 ms, past its own 1.5 s.
    spin(700);
    EXPECT_EQ(section.copied(), std::nullopt);
    EXPECT_EQ(copies[1]->text(), "Copy");
}

} // namespace
} // namespace kestrova::app
