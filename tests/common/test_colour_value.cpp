// Stored colours: the 0x00BBGGRR layout both ways, damaged values as black.
#include "common/ColourValue.h"

#include <gtest/gtest.h>

using namespace kv::common;

namespace {

// Each case is checked both ways: decoding must give the colour and encoding must give back the
// same integer. For example, 0x123456 reads as red 0x56, green 0x34 and blue 0x12, because red
// sits in the lowest byte.
TEST(ColourValue, StoredValuesReadInBlueGreenRedOrderAndRoundTrip)
{
    struct Case {
        qint64 stored;
        QColor colour;
    };
    const Case cases[] = {
        {0, QColor(0, 0, 0)},
        {255, QColor(255, 0, 0)},
        {0xFF00, QColor(0, 255, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {0xFFFFFF, QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ColourFromStoredValue(c.stored), c.colour);
        EXPECT_EQ(StoredValueFromColour(c.colour), c.stored);
    }
}

TEST(ColourValue, ValuesOutsideTheColourRangeAreBlack)
{
    // Negative values and values above 0xFFFFFF both decode as black instead of being masked down
    // to a colour.
    for (const qint64 stored : {qint64(-1), qint64(0x1000000), qint64(0x80000005)})
        EXPECT_EQ(ColourFromStoredValue(stored), QColor(Qt::black)) << stored;
    EXPECT_EQ(StoredValueFromColour(QColor()), 0);
    // Pure red with alpha 10 still stores 255, so the alpha channel is dropped on the way in.
    EXPECT_EQ(StoredValueFromColour(QColor::fromHsv(0, 255, 255, 10)), 255) << "alpha is not stored";
}

}  // namespace
