/*
 * Pins two colour helpers with tables of cases: fncContrastRatio against known ratios, and
 * fncReadableTextColour, which picks a text colour from candidates for a list of backgrounds. A
 * failing row prints its colours or its case name.
 */
#include "foundation/XPLooks.h"

#include <gtest/gtest.h>

TEST(Looks, ContrastRatioOfKnownPairs)
{
    // The greys 0x76 and 0x77 on white fall on either side of 4.5, so the 0.01 tolerance must stay
    // small enough to tell them apart.
    const struct {
        QColor a, b;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21.0},
        {Qt::white, Qt::black, 21.0}, // either order
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0x77, 0x77, 0x77), Qt::white, 4.48},
        {QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99), 1.0},
        {QColor(255, 0, 0), Qt::black, 5.25},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fncContrastRatio(c.a, c.b), c.ratio, 0.01) << c.a.name().toStdString() << " "
                                                               << c.b.name().toStdString();
}

TEST(Looks, ReadableTextTakesTheFirstCandidateThatReadsOnEveryBackground)
{
    const QColor grey(110, 110, 110), nearWhite(238, 238, 236), darkGrey(40, 40, 40);
    const struct {
        const char* name;
        QList<QColor> backgrounds, candidates;
        QColor expected;
    } cases[] = {
        {"grey on dark grey fails, near-white reads", {darkGrey}, {grey, nearWhite}, nearWhite},
        {"the first that reads wins", {Qt::white}, {Qt::black, QColor(0, 0, 128)}, Qt::black},
        // Near-white text over a white-to-blue gradient: black reads better on both ends.
        {"no candidate reads: black", {Qt::white, QColor(200, 215, 240)}, {nearWhite}, Qt::black},
        {"no candidate reads: white", {darkGrey, QColor(30, 40, 70)}, {grey}, Qt::white},
        {"one end of the gradient is enough to refuse", {Qt::white, darkGrey}, {QColor(0, 0, 128)}, Qt::black},
        {"no candidates", {QColor(20, 20, 20)}, {}, Qt::white},
    };
    // With white and darkGrey together, navy reaches about 16 on white but only 1.1 on dark grey,
    // so it is refused. Black is expected because its worst ratio there, 1.4, beats white's 1.0.
    for (const auto& c : cases)
        EXPECT_EQ(fncReadableTextColour(c.backgrounds, c.candidates), c.expected) << c.name;
}
