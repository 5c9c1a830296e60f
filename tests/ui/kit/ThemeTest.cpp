#include "ui/kit/Theme.h"
#include "ui/kit/ToolScaffold.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGlyphRun>
#include <QRadioButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova::ui {
namespace {

// The application's palette replaced for one test.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette) : m_saved(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

// Dark palettes as desktops ship them: the text field (base) darker than the window, and
// one whose base is lighter.
QPalette darkPalette(QColor window, QColor base) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    return palette;
}

int luma(QRgb pixel) {
    return (qRed(pixel) * 299 + qGreen(pixel) * 587 + qBlue(pixel) * 114) / 1000;
}

// The largest brightness step between the card's fill and the indicator box of `button`.
template <typename Button> int indicatorContrast(QStyle::SubElement element) {
    OptionsCard card(QStringLiteral("Options"));
    auto* button = new Button(QStringLiteral("Loop forever"), &card);
    card.content()->addWidget(button);
    card.resize(300, 120);
    card.show();
    const QImage picture = card.grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect box = button->style()
                          ->subElementRect(element, &option, button)
                          .translated(button->mapTo(&card, QPoint(0, 0)));
    // Beside the label, inside the card's padding: the card's own fill.
    const int fill =
        luma(picture.pixel(int((card.width() - 30) * ratio), int(box.center().y() * ratio)));
    int contrast = 0;
    for (int y = int(box.top() * ratio); y <= int(box.bottom() * ratio); ++y) {
        for (int x = int(box.left() * ratio); x <= int(box.right() * ratio); ++x) {
            contrast = std::max(contrast, std::abs(luma(picture.pixel(x, y)) - fill));
        }
    }
    return contrast;
}

// Unticked check boxes and radio buttons stand out from an option card in light and dark
// themes alike.
TEST(Theme, OptionCardsLetIndicatorsShowInEveryTheme) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QStyle* previous = QApplication::style();
    const QString previousName = previous->name();
    QApplication::setStyle(fusion);
    for (const QPalette& palette :
         {fusion->standardPalette(),
          darkPalette(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a)),
          darkPalette(QColor(0x2b, 0x2b, 0x2b), QColor(0x1d, 0x1d, 0x1d)),
          darkPalette(QColor(0x24, 0x24, 0x24), QColor(0x30, 0x30, 0x30))}) {
        SCOPED_TRACE(palette.color(QPalette::Base).name().toStdString());
        const PaletteScope scope(palette);
        EXPECT_GE(indicatorContrast<QCheckBox>(QStyle::SE_CheckBoxIndicator), 12);
        EXPECT_GE(indicatorContrast<QRadioButton>(QStyle::SE_RadioButtonIndicator), 12);
    }
    QApplication::setStyle(previousName);
}

// Link-style buttons read on the cards and the window in every theme, the dark ones included
// (whose link blue on a dark card was 1.6:1).
TEST(Theme, LinksReadOnCardsInEveryTheme) {
    QPalette darkBlue = darkPalette(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a));
    darkBlue.setColor(QPalette::Link, QColor(0x00, 0x00, 0xff));
    QPalette lightYellow;
    lightYellow.setColor(QPalette::Link, QColor(0xff, 0xee, 0x00));
    for (const QPalette& palette :
         {QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette(), darkBlue, lightYellow,
          darkPalette(QColor(0x24, 0x24, 0x24), QColor(0x30, 0x30, 0x30))}) {
        SCOPED_TRACE(palette.color(QPalette::Window).name().toStdString());
        const PaletteScope scope(palette);
        EXPECT_GE(Theme::contrast(Theme::link(), Theme::cardBackground()), 4.5);
        EXPECT_GE(Theme::contrast(Theme::link(), palette.color(QPalette::Window)), 4.5);
    }
    EXPECT_NEAR(Theme::contrast(Qt::black, Qt::white), 21, 1e-6);
}

// The glyphs `text` is drawn with in `font`.
QList<quint32> glyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<quint32> result;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        result += run.glyphIndexes();
    }
    return result;
}

// Inter turns the x between digits into a multiplication sign; a file name keeps its x.
TEST(Theme, FileNamesKeepTheirCharacters) {
    const QFont inter(QStringLiteral("Inter"), 10);
    const QRawFont raw = QRawFont::fromFont(inter);
    if (raw.familyName() != QStringLiteral("Inter")) {
        GTEST_SKIP() << "Inter is not installed";
    }
    const QString name = QStringLiteral("1080x1080.mp4");
    const quint32 x = raw.glyphIndexesForString(QStringLiteral("x")).value(0);
    ASSERT_NE(x, 0u);
    EXPECT_NE(glyphs(name, inter).value(4), x) << "the font no longer swaps the x";
    EXPECT_EQ(glyphs(name, Theme::fileNameFont(inter)).value(4), x);
}

} // namespace
} // namespace kestrova::ui
