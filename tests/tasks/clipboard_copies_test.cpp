// Reading each reported copy once, one read at a time, and handing the copies over in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/clipboard_copies.hpp"

namespace korvane::testing {
namespace {

using Copies = std::vector<std::optional<std::string>>;

// What the desktop does in one step: a new owner, or the end of a read (by its number).
struct Changed {};
struct Answered {
    std::uint64_t read;
    std::optional<std::string> text;
};
struct TimedOut {
    std::uint64_t read;
};
using Step = std::variant<Changed, Answered, TimedOut>;

TEST(CopyReads, ReadsEachChangeOnceAtATimeAndHandsOverTheTextsInTheOrderRead) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t reads_started;
        Copies copies;
        bool read_clipboard;  // the loop is to read the clipboard itself
    };
    const std::vector<Case> cases = {
        {"one copy", {Changed{}, Answered{1, "A"}}, 1, {"A"}, false},
        {"copies apart", {Changed{}, Answered{1, "A"}, Changed{}, Answered{2, "B"}}, 2, {"A", "B"}, false},
        {"a copy without text", {Changed{}, Answered{1, std::nullopt}}, 1, {std::nullopt}, false},
        {"changes during a read make one more read after it",
         {Changed{}, Changed{}, Changed{}, Answered{1, "A"}, Answered{2, "C"}}, 2, {"A", "C"}, false},
        {"no answer in time: the loop reads the clipboard", {Changed{}, TimedOut{1}}, 1, {}, true},
        {"an answer after the time-out is dropped", {Changed{}, TimedOut{1}, Answered{1, "late"}}, 1, {}, true},
        {"no answer in time, but a change since: that is read",
         {Changed{}, Changed{}, TimedOut{1}, Answered{2, "B"}}, 2, {"B"}, false},
        {"a copy read after one that went unread", {Changed{}, TimedOut{1}, Changed{}, Answered{2, "B"}}, 2, {"B"},
         false},
        {"an answer to no read is dropped", {Answered{7, "stray"}, Changed{}, Answered{1, "A"}}, 1, {"A"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyFeed feed;
        feed.take();  // what was there before the watch began is known
        std::vector<std::uint64_t> started;
        CopyReads reads(feed, [&](std::uint64_t read) { started.push_back(read); });
        for (const Step& step : c.steps) {
            if (std::holds_alternative<Changed>(step)) reads.owner_changed();
            if (const auto* answered = std::get_if<Answered>(&step)) reads.finished(answered->read, answered->text);
            if (const auto* late = std::get_if<TimedOut>(&step)) reads.timed_out(late->read);
        }
        EXPECT_EQ(started.size(), c.reads_started);
        const CopyFeed::Taken taken = feed.take();
        EXPECT_EQ(taken.copies, c.copies);
        EXPECT_EQ(taken.read_clipboard, c.read_clipboard);
    }
}

TEST(CopyReads, AReadAnsweredBeforeItsStartReturnsLeavesTheNextChangeToANewRead) {
    // The program's own copy is answered in place, inside the request.
    CopyFeed feed;
    std::vector<std::uint64_t> started;
    CopyReads* self = nullptr;
    CopyReads reads(feed, [&](std::uint64_t read) {
        started.push_back(read);
        self->finished(read, "own copy " + std::to_string(read));
    });
    self = &reads;
    reads.owner_changed();
    reads.owner_changed();
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(feed.take().copies, (Copies{"own copy 1", "own copy 2"}));
}

TEST(CopyFeed, AsksForAReadUntilACopyCameAndWakesTheLoopForEachCopy) {
    CopyFeed feed;
    // Nothing has been read since the watch began.
    EXPECT_TRUE(feed.take().read_clipboard);
    EXPECT_FALSE(feed.take().read_clipboard);
    EXPECT_FALSE(feed.wakeup().wait_for(std::chrono::milliseconds(0)));

    feed.read_later();
    feed.add("A");  // read after the one that went unread: nothing else to read
    EXPECT_TRUE(feed.wakeup().wait_for(std::chrono::milliseconds(0)));
    CopyFeed::Taken taken = feed.take();
    EXPECT_EQ(taken.copies, Copies{"A"});
    EXPECT_FALSE(taken.read_clipboard);

    feed.add("B");
    feed.read_later();
    taken = feed.take();
    EXPECT_EQ(taken.copies, Copies{"B"});
    EXPECT_TRUE(taken.read_clipboard);
    EXPECT_TRUE(feed.take().copies.empty());
}

TEST(CopyFeed, KeepsTheNewestCopiesWhenNobodyTakesThem) {
    CopyFeed feed;
    for (std::size_t i = 0; i < CopyFeed::kMostPending + 2; ++i) feed.add(std::to_string(i));
    const Copies copies = feed.take().copies;
    ASSERT_EQ(copies.size(), CopyFeed::kMostPending);
    EXPECT_EQ(copies.front(), "2");
    EXPECT_EQ(copies.back(), std::to_string(CopyFeed::kMostPending + 1));
}

}  // namespace
}  // namespace korvane::testing
