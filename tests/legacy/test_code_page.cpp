// Text of the legacy table files from their code page to Unicode.
#include "legacy/CodePage.h"

#include <gtest/gtest.h>

using kv::legacy::CodePageDecoder;

TEST(CodePageTest, DecodesEachCodePagesOwnCharacters)
{
    const struct {
        int codePage;
        QByteArray bytes;
        QString text;
        bool lost;
    } cases[] = {
        {850, "K\x94ln M\x81nchen", QStringLiteral("K\u00f6ln M\u00fcnchen"), false},
        {437, "\x9b \xe1", QStringLiteral("\u00a2 \u00df"), false},
        {1252, "\x80 \xfc", QStringLiteral("\u20ac \u00fc"), false},
        {1251, "\xc0\xe1\xe2", QStringLiteral("\u0410\u0431\u0432"), false},
        {866, "\x80\xa0", QStringLiteral("\u0410\u0430"), false},
        // A byte the code page leaves undefined.
        {1252, "a\x81z", QStringLiteral("a\ufffdz"), true},
        // Two bytes a character (Shift JIS), and a lead byte cut off at the end.
        {932, "\x82\xa0x", QStringLiteral("\u3042x"), false},
        {932, "x\x82", QStringLiteral("x\ufffd"), true},
        {850, "", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        const auto decoder = CodePageDecoder::forCodePage(c.codePage);
        ASSERT_TRUE(decoder);
        bool lost = false;
        EXPECT_EQ(decoder->decode(c.bytes, &lost), c.text);
        EXPECT_EQ(lost, c.lost);
    }
}

TEST(CodePageTest, AnUnknownCodePageHasNoDecoder)
{
    EXPECT_FALSE(CodePageDecoder::forCodePage(0));
    EXPECT_FALSE(CodePageDecoder::forCodePage(4711));
}
