// The summary opener: ShowSearchResult holds for the window's life only.
#include "support/TempCatalogue.h"

#include "pictures/SummaryWindow.h"

#include <stdexcept>

#include <gtest/gtest.h>

using kv::pictures::OpenPicturesSummary;
using kv::pictures::setSummaryWindow;

namespace {

// The fixture's install swaps in a test window and keeps the one it replaced, and TearDown hands
// that one back, so each test leaves the installed window as it found it.
class SummaryWindowTest : public ::testing::Test {
protected:
    void TearDown() override { setSummaryWindow(std::move(m_previous)); }
    void install(kv::pictures::SummaryWindow window) { m_previous = setSummaryWindow(std::move(window)); }

    kv::test::OpenDataModule m;
    kv::pictures::SummaryWindow m_previous;
};

TEST_F(SummaryWindowTest, ShowSearchResultIsSetWhileOpenAndClearedOnEveryPath)
{
    struct Case {
        bool onlyFound;
        bool windowThrows;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "onlyFound " << c.onlyFound << " throws " << c.windowThrows);
        // seen starts as the opposite of the expected value, so the later check passes only if the
        // window actually ran and saw ShowSearchResult.
        bool seen = !c.onlyFound;
        install([&](kv::data::TProgramDataForm& dm) {
            seen = dm.ShowSearchResult;
            if (c.windowThrows)
                throw std::runtime_error("window failed");
        });
        if (c.windowThrows)
            EXPECT_THROW(OpenPicturesSummary(m.dm, c.onlyFound), std::runtime_error);
        else
            EXPECT_TRUE(OpenPicturesSummary(m.dm, c.onlyFound));
        EXPECT_EQ(seen, c.onlyFound);
        // This holds on the throwing path too: the flag is cleared even when the window fails.
        EXPECT_FALSE(m.dm.ShowSearchResult);
    }
}

TEST_F(SummaryWindowTest, NothingOpensWithoutAnInstalledWindow)
{
    // An empty SummaryWindow counts as no window, so nothing opens and the flag is never raised.
    install({});
    EXPECT_FALSE(OpenPicturesSummary(m.dm, true));
    EXPECT_FALSE(m.dm.ShowSearchResult);
}

}  // namespace
