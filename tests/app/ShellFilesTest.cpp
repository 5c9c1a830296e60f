/*
 * Checks which drags count as files and which patterns the open dialog offers. Both drag functions
 * must agree: only URLs of local files count.
 */
#include "app/ShellFiles.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace kestrova::app {
namespace {

TEST(DroppedFiles, OnlyLocalFilesInTheirOrder) {
    QMimeData text;
    text.setText(QStringLiteral("/in/clip.mp4"));
    EXPECT_FALSE(carriesFiles(&text)); // plain text is not a file drag
    EXPECT_TRUE(droppedFiles(&text).empty());

    QMimeData web;
    // Has a URL, but not a local one, so URLs alone do not make a file drag.
    web.setUrls({QUrl(QStringLiteral("https://example.com/clip.mp4"))});
    EXPECT_FALSE(carriesFiles(&web));

    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(QStringLiteral("/in/b song.m4a")),
                   QUrl(QStringLiteral("https://example.com/x.mp4")),
                   QUrl::fromLocalFile(QStringLiteral("/in/a.mp4"))});
    EXPECT_TRUE(carriesFiles(&mixed));
    EXPECT_EQ(droppedFiles(&mixed),
              (std::vector<std::filesystem::path>{"/in/b song.m4a", "/in/a.mp4"}));
}

TEST(OpenPanel, OffersMediaAndTheForeignFormats) {
    // Joined into one string so that a pattern is found whichever filter holds it.
    const QString filter = openPanelFilters().join(' ');
    for (const char* pattern :
         {"*.mp4", "*.mov", "*.m4a", "*.wav", "*.jpg", "*.heic", "*.mkv", "*.webm", "*.ogg"}) {
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
    }
    EXPECT_FALSE(filter.contains(QStringLiteral("*.pdf")));
    // The space after the pattern keeps longer extensions that begin with "mp4" out of the count.
    EXPECT_EQ(filter.count(QStringLiteral("*.mp4 ")), 1); // each extension once
}

} // namespace
} // namespace kestrova::app
