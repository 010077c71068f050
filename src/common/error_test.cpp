#include "common/error.h"
#include "common/panic.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

Result<int> parse_positive(int v) {
  if (v <= 0) return Error("not positive");
  return v;
}

Result<int> doubled(int v) {
  PV_TRY(int x, parse_positive(v));
  return x * 2;
}

Status check(int v) {
  PV_TRY_STATUS(parse_positive(v));
  return ok();
}

TEST(Error, ChainJoinsCausesWithColons) {
  Error inner("disk I/O error");
  Error outer = inner.context("writing batch").context("events store");
  EXPECT_EQ(outer.to_string(), "events store: writing batch: disk I/O error");
  EXPECT_EQ(outer.message(), "events store");
  EXPECT_EQ(outer.causes(), (std::vector<std::string>{"writing batch", "disk I/O error"}));
  EXPECT_EQ(inner.to_string(), "disk I/O error");  // the original is untouched
}

TEST(Error, CodeSurvivesEveryContext) {
  Error inner = Error("Project does not exist: /x").with_code("folder_missing");
  EXPECT_EQ(inner.code(), "folder_missing");
  EXPECT_EQ(inner.context("opening").code(), "folder_missing");
  EXPECT_EQ(Error(inner).context("opening").context("editor").code(), "folder_missing");
  EXPECT_EQ(Error("plain").code(), "");
  EXPECT_NE(inner, Error("Project does not exist: /x"));  // the same text with another meaning
}

TEST(Error, KindSurvivesEveryContextAndTheTextAloneNamesNone) {
  Error inner = Error("not found: a.png").with_kind(ErrorKind::not_found);
  EXPECT_TRUE(inner.is(ErrorKind::not_found));
  EXPECT_TRUE(inner.context("asset").is(ErrorKind::not_found));
  EXPECT_TRUE(Error(inner).context("asset").context("page").is(ErrorKind::not_found));
  EXPECT_EQ(inner.context("asset").to_string(), "asset: not found: a.png");
  // The same words without the kind are only words.
  EXPECT_EQ(Error("not found: a.png").kind(), ErrorKind::unspecified);
  EXPECT_NE(inner, Error("not found: a.png"));
}

TEST(Error, TryPropagatesValuesAndErrors) {
  EXPECT_EQ(*doubled(4), 8);
  ASSERT_FALSE(doubled(-1));
  EXPECT_EQ(doubled(-1).error().to_string(), "not positive");
  EXPECT_TRUE(check(1));
  EXPECT_EQ(check(0).error().to_string(), "not positive");
}

TEST(Panic, WritesMessageAndExitsWith101) {
  EXPECT_EXIT(panic("cannot start"), ::testing::ExitedWithCode(101), "cannot start");
}

}  // namespace
}  // namespace pv
