/*
 * Drives the daily race schedule of TitleData against a server clock that each fixture test sets
 * by hand, so window edges can be checked to the tick. Entries are built from date strings, turned
 * into items by SetData and appended to the schedule; lookups then return an item pointer, or
 * nullptr when nothing fits. The clock hook is static state of TitleData, so the fixture installs
 * it before a test body and clears it afterwards. Tests of reward, rank and country rules call a
 * single item directly, without a schedule or a set clock.
 */
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "engine/time/LocalTimeZone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kiln {
namespace {

using Item = TitleData::DailyRaceScheduleItem;
using engine::DateTime;
using engine::DateTimeKind;

DateTime Utc(int day, int hour, int minute = 0, int second = 0) {
    return DateTime(2024, 3, day, hour, minute, second, DateTimeKind::Utc);
}

// Leaving out the claim start or the expiry makes it equal to the end date, so such an entry has a
// claim window of one instant.
TitleData::DailyRaceScheduleData Entry(std::string start, std::string end, std::string claimStart = {},
                                       std::string expire = {}) {
    TitleData::DailyRaceScheduleData data;
    // The track id comes from the start string, so two entries with the same start would share a
    // track id and a lookup by track could not tell them apart.
    data.TrackId = "daily_" + start;
    data.StartDateUTC = start;
    data.EndDateUTC = end;
    data.RewardClaimStartDateUTC = claimStart.empty() ? end : claimStart;
    data.RewardExpireDateUTC = expire.empty() ? end : expire;
    return data;
}

// The server clock, set by each test.
class ServerClock : public ::testing::Test {
protected:
    ServerClock() {
        // The lambda captures the fixture and reads mNow at call time, so a test moves time by
        // assigning mNow, without installing the clock again.
        TitleData::SetServerClock([this] { return mNow; });
    }
    // The installed lambda points into this fixture, so it must be removed before the fixture is
    // gone; otherwise the static hook would read a destroyed object.
    ~ServerClock() override { TitleData::SetServerClock(nullptr); }

    DateTime mNow = DateTime::MinValue;
};

class Schedule : public ServerClock {
protected:
    // The clock is set before the lookup because the lookup takes no time argument and depends on
    // the hook for it. The two helpers below follow the same order.
    const Item* Current(DateTime now) {
        mNow = now;
        return mTitleData.CurrentDailyRaceScheduleItem();
    }
    const Item* Previous(DateTime now) {
        mNow = now;
        return mTitleData.PreviousDailyRaceScheduleItem();
    }
    const Item* NextCashCup(DateTime now) {
        mNow = now;
        return mTitleData.NextProCupCashScheduleItem();
    }

    // The returned reference stays valid when later entries are added: the vector holds
    // unique_ptrs, so its growth moves the pointers and not the items.
    Item& Add(std::string id, TitleData::DailyRaceScheduleData data) {
        auto item = std::make_unique<Item>();
        item->SetData(std::move(id), std::move(data));
        mTitleData.DailyRaceSchedule().push_back(std::move(item));
        return *mTitleData.DailyRaceSchedule().back();
    }

    TitleData mTitleData;
};

TEST_F(Schedule, CurrentAndPreviousAcrossDayBoundaries) {
    // Yesterday 00:00 to today 00:00, then today to tomorrow.
    Add("d1", Entry("2024-03-01T00:00:00Z", "2024-03-02T00:00:00Z"));
    Add("d2", Entry("2024-03-02T00:00:00Z", "2024-03-03T00:00:00Z"));

    EXPECT_EQ(Current(Utc(1, 23, 59, 59))->UniqueId(), "d1");
    EXPECT_EQ(Previous(Utc(1, 23, 59, 59)), nullptr);

    // At exactly the end of d1 (the start of d2): d2 runs, d1 is not yet previous.
    EXPECT_EQ(Current(Utc(2, 0))->UniqueId(), "d2");
    EXPECT_EQ(Previous(Utc(2, 0)), nullptr);
    // A tick is the smallest step of DateTime, so this is the first moment at which d1 has
    // strictly ended.
    const DateTime oneTickLater(Utc(2, 0).Ticks() + 1, DateTimeKind::Utc);
    EXPECT_EQ(Previous(oneTickLater)->UniqueId(), "d1");

    // The end is exclusive for the current item: at 3 March 00:00 d2 is over and no entry follows
    // it.
    EXPECT_EQ(Current(Utc(3, 0)), nullptr);
    EXPECT_EQ(Previous(Utc(3, 1))->UniqueId(), "d2");
    // One tick before the start of d1 nothing runs yet, which pins the start as inclusive.
    EXPECT_EQ(Current(Utc(1, 0) - engine::TimeSpan(1)), nullptr);
}

TEST_F(Schedule, PreviousIsTheLatestEndThenTheFirstInStartOrder) {
    Add("a", Entry("2024-03-01T00:00:00Z", "2024-03-05T00:00:00Z"));
    Add("b", Entry("2024-03-02T00:00:00Z", "2024-03-03T00:00:00Z"));
    Add("c", Entry("2024-03-03T00:00:00Z", "2024-03-05T00:00:00Z"));
    // On 4 March only b has ended, although c started later than b.
    EXPECT_EQ(Previous(Utc(4, 0))->UniqueId(), "b");
    // By 6 March all three have ended. a and c tie on the latest end, 5 March, and a wins because
    // it starts first.
    EXPECT_EQ(Previous(Utc(6, 0))->UniqueId(), "a");
}

TEST_F(Schedule, DatesAreUtcWhateverTheDeviceZone) {
    // The offset is process-wide, so it is saved here and put back at the end; other tests would
    // otherwise run seven hours behind UTC.
    const engine::TimeSpan previousOffset = engine::LocalTimeZone::UtcOffset();
    engine::LocalTimeZone::SetUtcOffset(engine::TimeSpan::FromSeconds(-7 * 3600));
    Item& zoneless = Add("plain", Entry("2024-03-01T10:00:00", "2024-03-01T12:00:00"));
    // An explicit offset is converted: 10:00 at +02:00 is 08:00 UTC. The entry therefore ends at
    // 10:00 UTC and is no longer current at 11:00, while "plain" is.
    Item& offset = Add("offset", Entry("2024-03-01T10:00:00+02:00", "2024-03-01T12:00:00+02:00"));
    EXPECT_EQ(zoneless.StartDate(), Utc(1, 10));
    EXPECT_EQ(zoneless.StartDate().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(offset.StartDate(), Utc(1, 8));
    EXPECT_EQ(Current(Utc(1, 11))->UniqueId(), "plain");
    engine::LocalTimeZone::SetUtcOffset(previousOffset);
}

TEST_F(Schedule, UnparsableDateKeepsTheEntryOutOfEveryLookup) {
    engine::LogCapture log;
    // Only the start and, below, the claim start fail to parse. The end date and the expiry, which
    // defaults to it, are valid, hence two errors and not four.
    TitleData::DailyRaceScheduleData bad = Entry("03/01/2024", "2024-03-09T00:00:00Z");
    bad.Category = LimitedSeriesType::ProCup;
    bad.RankCurrencyId = "RM";
    bad.RewardClaimStartDateUTC = "soon";
    Add("bad", bad);
    Add("good", Entry("2024-03-01T00:00:00Z", "2024-03-02T00:00:00Z"));
    EXPECT_EQ(log.Count(engine::LogType::Error), 2);  // one line per date that does not parse

    EXPECT_EQ(Current(Utc(1, 5))->UniqueId(), "good");
    EXPECT_EQ(Previous(Utc(5, 0))->UniqueId(), "good");
    // Category and currency both qualify this entry as a cash cup, so the unreadable start alone
    // keeps it out.
    EXPECT_EQ(NextCashCup(Utc(1, 0)), nullptr);
    // A lookup by id does not depend on dates and still finds the entry.
    const Item* badItem = mTitleData.GetDailyRaceScheduleItem("bad");
    ASSERT_NE(badItem, nullptr);
    // This is exactly the expiry, which would be inside the window if the claim start had parsed.
    mNow = Utc(9, 0);
    EXPECT_FALSE(badItem->CanClaimRewards());
}

TEST_F(Schedule, NextCashProCupAndLookupsById) {
    // Each of the first two entries misses one condition: this one is a ProCup ranked in another
    // currency, and cashDaily has the currency but not the category. Both start before the cup
    // that is expected, so a filter that ignored either condition would return the wrong entry.
    TitleData::DailyRaceScheduleData ecCup = Entry("2024-03-04T00:00:00Z", "2024-03-05T00:00:00Z");
    ecCup.Category = LimitedSeriesType::ProCup;
    ecCup.RankCurrencyId = "EC";
    TitleData::DailyRaceScheduleData cashCup = Entry("2024-03-06T00:00:00Z", "2024-03-07T00:00:00Z");
    cashCup.Category = LimitedSeriesType::ProCup;
    cashCup.RankCurrencyId = "RM";
    TitleData::DailyRaceScheduleData cashDaily = Entry("2024-03-05T00:00:00Z", "2024-03-06T00:00:00Z");
    cashDaily.RankCurrencyId = "RM";
    Add("ec", ecCup);
    Add("daily", cashDaily);
    Add("cash", cashCup);

    EXPECT_EQ(NextCashCup(Utc(1, 0))->UniqueId(), "cash");
    EXPECT_EQ(NextCashCup(Utc(6, 0)), nullptr);  // started, not after now
    EXPECT_EQ(mTitleData.GetDailyRaceScheduleItem("daily")->UniqueId(), "daily");
    EXPECT_EQ(mTitleData.GetDailyRaceScheduleItemForTrack(cashCup.TrackId)->UniqueId(), "cash");
    EXPECT_EQ(mTitleData.GetDailyRaceScheduleItem("nope"), nullptr);
}

using ScheduleClaim = ServerClock;

TEST_F(ScheduleClaim, ClaimWindowIncludesBothEnds) {
    Item item;
    item.SetData("x", Entry("2024-03-01T00:00:00Z", "2024-03-02T00:00:00Z", "2024-03-02T01:00:00Z",
                            "2024-03-04T00:00:00Z"));
    struct Case {
        DateTime now;
        bool claimable;
    };
    // Claims open at 01:00 on 2 March, an hour after the race ends, and close after 00:00 on 4
    // March. One second before the opening and one tick after the close are both refused.
    for (const Case& c : {Case{Utc(2, 0, 59, 59), false}, Case{Utc(2, 1), true}, Case{Utc(3, 12), true},
                          Case{Utc(4, 0), true}, Case{DateTime(Utc(4, 0).Ticks() + 1, DateTimeKind::Utc), false}}) {
        mNow = c.now;
        EXPECT_EQ(item.CanClaimRewards(), c.claimable) << c.now.ToRoundTripString();
    }
}

TEST(ScheduleItem, RewardForSkillRating) {
    Item item;
    TitleData::DailyRaceScheduleData data = Entry("2024-03-01", "2024-03-02");
    // A tier is both the rating needed and the amount paid: 19 reaches 10 but not 20, so it pays
    // 10. Ratings below the first tier, negative ones included, still pay that first tier.
    data.RewardTiers = {5, 10, 20};
    item.SetData("x", data);
    struct Case {
        std::int32_t rating;
        std::int32_t reward;
    };
    for (const Case& c : {Case{0, 5}, Case{9, 5}, Case{10, 10}, Case{19, 10}, Case{20, 20}, Case{100, 20},
                          Case{-1, 5}}) {
        EXPECT_EQ(item.CalculateRewardForSkillRating(c.rating), c.reward) << c.rating;
    }
    // Without tiers there is no lowest amount to fall back on, so the reward is 0.
    Item empty;
    empty.SetData("y", Entry("2024-03-01", "2024-03-02"));
    EXPECT_EQ(empty.CalculateRewardForSkillRating(50), 0);
}

TEST(ScheduleItem, RewardForRankIsStoredLastRankFirst) {
    Item item;
    TitleData::DailyRaceScheduleData data = Entry("2024-03-01", "2024-03-02");
    // Rank 0 is the best and reads the last element, so with three rewards rank r takes index 2 -
    // r. Ranks outside 0 to 2 pay 0.
    data.RankRewards = {1, 2, 3};
    item.SetData("x", data);
    struct Case {
        std::int32_t rank;
        std::int32_t reward;
    };
    for (const Case& c : {Case{0, 3}, Case{1, 2}, Case{2, 1}, Case{3, 0}, Case{-1, 0}}) {
        EXPECT_EQ(item.GetRewardForRank(c.rank), c.reward) << c.rank;
    }
}

using Ghosts = std::vector<std::unique_ptr<TitleData::GhostMetadata>>;

std::unique_ptr<TitleData::GhostMetadata> RankedGhost(std::string id, std::int32_t time, std::int32_t rank) {
    TitleData::GhostData record;
    record.Id = std::move(id);
    record.Time = time;
    record.Rank = rank;
    auto ghost = std::make_unique<TitleData::GhostMetadata>();
    ghost->SetData(record, "daily", false);
    return ghost;
}

// Ghosts are move-only, and a braced initialiser list would have to copy them, so the fold
// expression pushes them one by one in argument order.
template <typename... G>
Ghosts List(G... ghosts) {
    Ghosts list;
    (list.push_back(std::move(ghosts)), ...);
    return list;
}

TEST(ScheduleItem, CalculateRankWalk) {
    Item item;
    TitleData::DailyRaceScheduleData data = Entry("2024-03-01", "2024-03-02");
    data.RankRewards = {10, 20, 30};
    item.SetData("x", data);
    const Ghosts two = List(RankedGhost("a", 500, 0), RankedGhost("b", 600, 1));
    struct Case {
        std::int32_t time;
        std::int32_t rating;
        bool matchOnTime;
        std::int32_t rank;
    };
    // A tie at 600 loses to the ghost and gives 2, unless matchOnTime is set, which gives the
    // ghost's own rank 1. Slower than both ghosts still ranks 2 because three ranks are rewarded.
    // At 700, rating 90 is enough and 89 is not; a time of -1 has no rank.
    for (const Case& c : {Case{400, 95, false, 0}, Case{550, 95, false, 1}, Case{600, 95, false, 2},
                          Case{600, 95, true, 1}, Case{700, 95, false, 2}, Case{700, 90, false, 2},
                          Case{700, 89, false, -1}, Case{-1, 95, false, -1}}) {
        EXPECT_EQ(item.CalculateRank(two, c.time, c.rating, "me", c.matchOnTime), c.rank)
            << c.time << " " << c.rating << " " << c.matchOnTime;
    }
    // The player's own ghost keeps its place even when slower.
    EXPECT_EQ(item.CalculateRank(two, 700, 95, "b", false), 1);

    const Ghosts three = List(RankedGhost("a", 500, 0), RankedGhost("b", 600, 1), RankedGhost("c", 650, 2));
    // Three faster ghosts fill the three rewarded ranks, so the next place would be 3 and the
    // result is -1.
    EXPECT_EQ(item.CalculateRank(three, 700, 95, "me", false), -1);
    // The walk stops at the first ghost ranked beyond the rewards.
    const Ghosts beyond = List(RankedGhost("a", 500, 0), RankedGhost("z", 900, 3));
    // 800 beats z's 900, yet z's rank 3 is not returned, since the rewards cover only ranks 0 to
    // 2.
    EXPECT_EQ(item.CalculateRank(beyond, 800, 95, "me", false), 2);
}

TEST(ScheduleItem, PriorityAndCountryFilter) {
    struct Case {
        LimitedSeriesType category;
        bool regional;
        std::int32_t priority;
    };
    // ProCup and a region list add one each, so a regional ProCup reaches 2.
    for (const Case& c : {Case{LimitedSeriesType::Daily, false, 0}, Case{LimitedSeriesType::Daily, true, 1},
                          Case{LimitedSeriesType::ProCup, false, 1}, Case{LimitedSeriesType::ProCup, true, 2}}) {
        TitleData::DailyRaceScheduleData data = Entry("2024-03-01", "2024-03-02");
        data.Category = c.category;
        if (c.regional) {
            data.Regions = std::vector<std::string>{"GB"};
        }
        Item item;
        item.SetData("x", data);
        EXPECT_EQ(item.Priority(), c.priority);
        EXPECT_EQ(item.ResolveData("GB"), true);
        // The country code is matched with its case, so "gb" fails against "GB". Without a region
        // list every code tried here passes, even an empty one.
        EXPECT_EQ(item.ResolveData("gb"), !c.regional);
        EXPECT_EQ(item.ResolveData(""), !c.regional);
    }
}

}  // namespace
}  // namespace kiln
