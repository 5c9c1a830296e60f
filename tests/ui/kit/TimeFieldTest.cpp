/*
 * Checks a number field for times at two levels: the free functions that format and parse with a
 * given locale, and the widget that edits a value in a line edit. In the widget test each typed
 * entry ends with Return, and the checks are on the valueEdited signal, the held value and the
 * text shown afterwards.
 */
#include "ui/kit/TimeField.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <vector>

using namespace kestrova::ui;

namespace {
// Selecting everything first makes the typed keys replace the old text, and Return commits the
// entry.
void type(TimeField& field, const char* text) {
    field.editor()->selectAll();
    QTest::keyClicks(field.editor(), text);
    QTest::keyClick(field.editor(), Qt::Key_Return);
}
} // namespace

TEST(TimeField, ShowsTenthsWithHalvesAwayFromZero) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(timeFieldText(1.25, english), "1.3");
    EXPECT_EQ(timeFieldText(1.24, english), "1.2");
    EXPECT_EQ(timeFieldText(0.05, english), "0.1");
    // Stored a hair below the half, yet typed and meant as halves.
    EXPECT_EQ(timeFieldText(0.15, english), "0.2");
    EXPECT_EQ(timeFieldText(1.15, english), "1.2");
    EXPECT_EQ(timeFieldText(-0.25, english), "-0.3");
    EXPECT_EQ(timeFieldText(12, english), "12.0");
    EXPECT_EQ(timeFieldText(1.25, german), "1,3");
}

TEST(TimeField, ParsesAndHoldsTypedNumbersInsideTheRange) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QString text;
        std::optional<double> expected;
    };
    // A number outside 0 to 10 is held to the nearer end, so 12 gives 10 and -3 gives 0; text that
    // is no finite number gives no value.
    const std::vector<Case> cases{
        {"12", 10.0},          {"-3", 0.0},        {"4.5", 4.5},          {" 7 ", 7.0},
        {"10", 10.0},          {"", std::nullopt}, {"abc", std::nullopt}, {"1:30", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(parseTimeField(c.text, 0, 10, english), c.expected);
    }
    EXPECT_EQ(parseTimeField("2,5", 0, 10, QLocale(QLocale::German)), 2.5);
}

TEST(TimeField, CommitsTypedEntriesAndIgnoresText) {
    // The expected texts need a decimal point, and this default holds for the whole process.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TimeField field(QStringLiteral("Start"));
    field.setRange(0, 10);
    field.setValue(1.25);
    EXPECT_EQ(field.editor()->text(), "1.3");
    QSignalSpy edits(&field, &TimeField::valueEdited);

    type(field, "12");
    ASSERT_EQ(edits.size(), 1);
    EXPECT_DOUBLE_EQ(edits.at(0).at(0).toDouble(), 10);
    EXPECT_EQ(field.editor()->text(), "10.0");

    // A word is no number: no second signal comes, and the editor goes back to the held 10.0.
    type(field, "soon");
    EXPECT_EQ(edits.size(), 1);
    EXPECT_DOUBLE_EQ(field.value(), 10);
    EXPECT_EQ(field.editor()->text(), "10.0");
}
