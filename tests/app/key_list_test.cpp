// KEY=VALUE,... lists: the ",," escape and the one rule of flag keys.
#include "app/key_list.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitList, SingleCommasSeparateDoubledOnesStayInTheValue) {
  struct Case {
    const char* list;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1", {"a=1"}},
      {"a=1,b", {"a=1", "b"}},
      {"a=1,", {"a=1", ""}},  // an empty item at the end, refused as one at the start
      {"image=/tmp/x,,y.img,size=1M", {"image=/tmp/x,y.img", "size=1M"}},
      {"url=iscsi://h/t,,1,,,b=2", {"url=iscsi://h/t,1,", "b=2"}},
      {"a=,,", {"a=,"}},
      {",a=1", {"", "a=1"}},       // an empty item, to be refused
      {",,a=1", {"", "", "a=1"}},  // a doubled comma escapes only inside an item
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const app::ListItem& item : app::split_list(c.list)) texts.push_back(item.text);
    EXPECT_EQ(texts, c.texts) << c.list;
  }
  std::vector<app::ListItem> items = app::split_list("k=a=b,flag,e=");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].key, "k");
  EXPECT_EQ(items[0].value, "a=b");
  EXPECT_TRUE(items[0].has_value);
  EXPECT_EQ(items[1].key, "flag");
  EXPECT_FALSE(items[1].has_value);
  EXPECT_TRUE(items[2].has_value);
  EXPECT_EQ(items[2].value, "");
}

TEST(ParseFlag, AloneYesOnOneAreTrueNoOffZeroFalse) {
  const std::pair<const char*, bool> good[] = {{nullptr, true}, {"yes", true}, {"on", true},
                                               {"1", true},     {"no", false}, {"off", false},
                                               {"0", false}};
  for (const auto& [value, expected] : good) {
    bool out = !expected;
    std::string why;
    EXPECT_TRUE(app::parse_flag(value, out, why)) << (value ? value : "(alone)");
    EXPECT_EQ(out, expected) << (value ? value : "(alone)");
  }
  for (const char* value : {"", "maybe", "YES", "2", "true"}) {
    bool out = true;
    std::string why;
    EXPECT_FALSE(app::parse_flag(value, out, why)) << value;
    EXPECT_TRUE(out);
    EXPECT_EQ(why, "is not yes or no");
  }
}

// Word lists follow the help, each "PART: WORD ... WORD." on lines of at
// most 54 characters.
TEST(HelpWithWords, ListsEachPartOnLinesOf54) {
  EXPECT_EQ(app::help_with_words("plain", {}), "plain");
  const std::vector<app::ValueWords> words = {
      {"KIND", "", {"alpha", "beta"}},
      {"CMD", ":", {"a-rather-long-word", "another-long-word", "third-word-here", "and-one-more"}},
  };
  EXPECT_EQ(app::help_with_words("does a thing.", words),
            "does a thing.\nKIND: alpha beta.\n"
            "CMD: a-rather-long-word another-long-word\n"
            "third-word-here and-one-more.");
}

}  // namespace
