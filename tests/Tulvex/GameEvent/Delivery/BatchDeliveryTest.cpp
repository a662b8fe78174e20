/*
 * Checks how BatchDelivery decides what becomes of a batch, using hand-made answers and a real
 * EventOutbox. A test adds events, takes a batch and passes an answer to Settle, then reads the
 * outcome from the outbox, the retry time and the captured log. A batch must have been taken
 * before Settle has anything to decide on. Time stands still unless a test moves `now`.
 */
#include "Tulvex/GameEvent/Delivery/BatchDelivery.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "support/LogCapture.h"

using tulvex::BatchDelivery;
using tulvex::Event;
using tulvex::EventOutbox;
using tulvex::Query;
using Next = BatchDelivery::Next;

namespace {

// The delivery's decisions on their own: answers made up here, the clocks in the test's hands.
struct Fixture {
  explicit Fixture(size_t cap = 500) : outbox(cap) {}
  void Add(int n) {
    // `added` runs on across calls, so the events of one fixture all have different values.
    for (int i = 0; i < n; ++i) outbox.Add(Event::Builder("e", std::to_string(added++)).Build());
  }
  static Query::Result Answer(long status, std::string retryAfter = "") {
    Query::Result result(status >= 200 && status < 300, std::nullopt);
    result.ResponseCode = status;
    result.RetryAfter = std::move(retryAfter);
    return result;
  }

  testsupport::LogCapture log;
  double now = 1000;
  std::chrono::system_clock::time_point utc{std::chrono::hours(24 * 365 * 50)};
  EventOutbox outbox;
  // The clocks are read through `this`, so a change to `now` reaches the delivery at once, and a
  // copied or moved Fixture would leave them reading the old object. The outbox is declared
  // earlier because the delivery is built on it.
  BatchDelivery delivery{outbox, [this] { return now; }, [this] { return utc; }, 7};
  int added = 0;
};

TEST(BatchDeliveryTest, EachAnswerSettlesTheBatchItsWay) {
  struct Case {
    std::optional<long> status; // none: the post ended without an answer
    size_t batch;
    Next next;
    size_t left;     // events in the list afterwards
    bool unanswered; // the batch is still at the head, for a retry
    const char* said;
  };
  // A 413 depends on the batch size: two events both stay in the list but are no longer an
  // unanswered batch, as they will go out in smaller ones, while a single event cannot be split
  // and is dropped. Other refusals drop the batch, and 429, 503 or silence keep it whole for a
  // retry.
  const Case cases[] = {
      {200, 2, Next::SendOn, 0, false, nullptr},
      {204, 2, Next::SendOn, 0, false, nullptr},
      {400, 2, Next::SendOn, 0, false, "the endpoint refused a batch of 2 events (HTTP 400)"},
      {422, 2, Next::SendOn, 0, false, "the endpoint refused a batch of 2 events (HTTP 422)"},
      {413, 2, Next::SendOn, 2, false, nullptr},
      {413, 1, Next::SendOn, 0, false, "refused an event \"e\" as too large (HTTP 413)"},
      {503, 2, Next::Retry, 2, true, "delivery is failing: a batch of 2 events"},
      {429, 2, Next::Retry, 2, true, "(HTTP 429)"},
      {std::nullopt, 2, Next::Retry, 2, true, "(no answer)"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Add(static_cast<int>(c.batch));
    ASSERT_TRUE(f.delivery.TakeBatch(false));
    std::optional<Query::Result> answer;
    if (c.status) answer = Fixture::Answer(*c.status);
    const std::string what = c.status ? std::to_string(*c.status) : "no answer";
    // A null pointer stands for a post that ended without an answer.
    EXPECT_EQ(f.delivery.Settle(answer ? &*answer : nullptr), c.next) << what;
    EXPECT_EQ(f.outbox.Count(), c.left) << what;
    EXPECT_EQ(f.outbox.HasUnanswered(), c.unanswered) << what;
    EXPECT_EQ(f.delivery.failing(), c.next == Next::Retry) << what;
    if (c.said) {
      EXPECT_TRUE(f.log.Contains(c.said)) << what;
    }
    if (c.next == Next::Retry) {
      // The first back-off: between half and all of the first delay.
      EXPECT_GE(f.delivery.retryNotBefore(), f.now + tulvex::RetryPolicy::FirstRetryDelay / 2);
      EXPECT_LE(f.delivery.retryNotBefore(), f.now + tulvex::RetryPolicy::FirstRetryDelay);
    } else {
      // Zero means no wait is set.
      EXPECT_EQ(f.delivery.retryNotBefore(), 0) << what;
    }
  }
}

TEST(BatchDeliveryTest, FailuresAreSaidOnceAndTheDeliveryThatEndsThemSaysHowMany) {
  Fixture f;
  f.Add(3);
  ASSERT_TRUE(f.delivery.TakeBatch(false));
  Query::Result busy = Fixture::Answer(503, "120");
  EXPECT_EQ(f.delivery.Settle(&busy), Next::Retry);
  // The retry time is a point on the test's clock, not a duration: 1000 + 120 = 1120.
  EXPECT_EQ(f.delivery.retryNotBefore(), f.now + 120) << "a longer Retry-After wins";
  f.now += 120;
  // The second failure in a row, this time with no answer; it counts towards the 2 failed posts
  // reported below.
  EXPECT_EQ(f.delivery.Settle(nullptr), Next::Retry);
  int failingLines = 0;
  for (const std::string& text : f.log.texts())
    failingLines += text.find("delivery is failing") != std::string::npos;
  EXPECT_EQ(failingLines, 1) << "the retry after the first failure is quiet";
  EXPECT_FALSE(f.log.Contains("[GameEventSender] delivered"));
  Query::Result ok = Fixture::Answer(200);
  EXPECT_EQ(f.delivery.Settle(&ok), Next::SendOn);
  EXPECT_TRUE(f.log.Contains("[GameEventSender] delivered 3 events after 2 failed posts"));
  EXPECT_FALSE(f.delivery.failing());
  EXPECT_EQ(f.delivery.retryNotBefore(), 0);
  EXPECT_TRUE(f.outbox.Empty());
}

TEST(BatchDeliveryTest, WhileEventsCannotLeaveTheCapHoldsAndItsDropsAreSaidAtMostOnceAMinute) {
  // A cap of 3 counts only waiting events. The first two are in the unanswered batch, so of the
  // five added next the two oldest go and three stay.
  Fixture f(3);
  f.Add(2);
  ASSERT_TRUE(f.delivery.TakeBatch(false));
  EXPECT_EQ(f.delivery.Settle(nullptr), Next::Retry);
  f.Add(5);
  f.delivery.TrimToCap();
  EXPECT_EQ(f.outbox.Count(), 2u + 3u) << "the batch and the cap's three newest";
  f.delivery.LogDrops(false);
  EXPECT_TRUE(f.log.Contains("[GameEventSender] 2 of the oldest waiting events dropped: while "
                             "events cannot be sent, at most 3 wait"));
  // Four now wait behind the batch, so trimming drops one more.
  f.Add(1);
  f.delivery.TrimToCap();
  f.now += 30;
  // Only 30 seconds have passed since the last such line, so this drop is counted but not yet
  // logged.
  f.delivery.LogDrops(false);
  EXPECT_FALSE(f.log.Contains("1 of the oldest")) << "within the minute";
  // The delivery that comes back says what went since.
  Query::Result ok = Fixture::Answer(200);
  EXPECT_EQ(f.delivery.Settle(&ok), Next::SendOn);
  EXPECT_TRUE(f.log.Contains("[GameEventSender] 1 of the oldest waiting events dropped"));
}

TEST(BatchDeliveryTest, AnEventTooLargeForAnyBatchIsDroppedAndSaid) {
  Fixture f;
  // The value alone fills the byte limit, so the JSON around it pushes the event over. Nothing
  // else waits, so TakeBatch drops it and has no batch to give.
  f.outbox.Add(Event::Builder("huge", std::string(EventOutbox::MaxBatchBytes, 'x')).Build());
  EXPECT_FALSE(f.delivery.TakeBatch(false));
  EXPECT_TRUE(f.outbox.Empty());
  EXPECT_TRUE(f.log.Contains("an event \"huge\" is too large for any batch"));
  // 501 events, one more than a batch may hold. The outbox's cap of 500 does not remove the extra
  // one, since adding does not trim, so it is left over after the batch of 500.
  f.Add(EventOutbox::MaxBatchEvents + 1);
  ASSERT_TRUE(f.delivery.TakeBatch(true));
  EXPECT_TRUE(f.delivery.sendAtOnce()) << "cut by the limits: the rest goes at once";
  EXPECT_TRUE(f.log.Contains("[GameEventSender] send batch of: 500 events."));
}

} // namespace
