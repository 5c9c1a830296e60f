/*
 * Compares the MIME types in the desktop entry with those Qt derives from the extensions in the
 * tool catalog. The entry is split into lines first, then each catalog extension is looked up and
 * any type not listed is collected, so one failure names them all.
 */
#include "TestSupport.h"
#include "core/Catalog.h"

#include <QMimeDatabase>

#include <gtest/gtest.h>

#include <set>

namespace kestrova {
namespace {

// The file manager offers Kestrova for every kind of file some tool accepts.
TEST(DesktopEntry, ListsTheMimeTypeOfEveryAcceptedExtension) {
    const std::string text =
        test::readFile(test::sourceFixture("../../resources/kestrova.desktop"));
    std::set<std::string> listed;
    std::string exec;
    for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("MimeType="))) {
            // Nine is the length of "MimeType=". Empty parts are skipped because the list may end
            // with a semicolon.
            for (const QString& type : line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                listed.insert(type.toStdString());
            }
        } else if (line.startsWith(QStringLiteral("Exec="))) {
            exec = line.mid(5).toStdString();
        }
    }
    EXPECT_EQ(exec, "kestrova %F");

    QMimeDatabase mimes;
    std::set<std::string> missing;
    for (const ToolInfo& tool : Catalog::all()) {
        // A tool that takes any file has no extensions to hold the entry to.
        if (tool.panelTakesAnyFile()) {
            continue;
        }
        for (const std::string& ext : tool.panelExtensions()) {
            // Matches by name alone, so "x.mp4" need not exist on disk.
            const QMimeType type = mimes.mimeTypeForFile(
                QStringLiteral("x.") + QString::fromStdString(ext), QMimeDatabase::MatchExtension);
            // ".ts" also names translation sources; only media types are claimed.
            if (!type.isDefault() && !type.name().startsWith(QStringLiteral("text/")) &&
                !listed.contains(type.name().toStdString())) {
                missing.insert(type.name().toStdString());
            }
        }
    }
    std::string names;
    for (const std::string& name : missing) {
        names += name + ";";
    }
    EXPECT_TRUE(missing.empty()) << names;
}

} // namespace
} // namespace kestrova
