// The --target ID:KEY=VALUE,... parser.
#include "app/target_options.h"

#include <gtest/gtest.h>

#include <set>

#include "sim/disk/scsi_link.h"

namespace {

using namespace sim::disk;
using app::parse_target;
using app::TargetOptions;

// Parses --target arguments with parse_target and checks both outcomes: the id and DiskOptions it
// fills in, or a one-line refusal that leaves the caller's values as they were. Accepted arguments
// come first, then refusals matched by a fragment of their text. Later tests require that refusals
// show no credential from an iSCSI URL, and try the fault words that target_keys() lists instead
// of keeping a second list here.
TEST(ParseTarget, AcceptsEveryKey) {
  TargetOptions t;
  std::string error;
  ASSERT_TRUE(
      parse_target("3:image=/tmp/a=b,,c.img,size=2G,block=0x800,readonly,sync=0x32/8,"
                   "disconnect=2,inquiry-length=20,ready=no,unit-attention=no,"
                   "fault=parity:read",
                   t, error))
      << error;
  EXPECT_EQ(t.id, 3);
  const DiskOptions& o = t.disk;
  // The first equals sign ends the key and later ones belong to the value, while the doubled comma
  // becomes one and does not end the item.
  EXPECT_EQ(o.image, "/tmp/a=b,c.img");
  EXPECT_EQ(o.size, 2ull << 30);
  EXPECT_EQ(o.block, 2048u);
  EXPECT_TRUE(o.readonly);
  EXPECT_EQ(o.sync, SyncMode::kOffer);
  // The number before the slash is the factor and the one after it the offset. Each takes the
  // common number syntax, so 0x32 is 50.
  EXPECT_EQ(o.sync_factor, 0x32);
  EXPECT_EQ(o.sync_offset, 8);
  EXPECT_EQ(o.disconnect, 2u);
  EXPECT_EQ(o.inquiry_length, 20u);
  EXPECT_FALSE(o.ready);
  EXPECT_FALSE(o.unit_attention);
  EXPECT_EQ(o.fault, Fault::kParity);
  EXPECT_EQ(o.fault_command, FaultCommand::kRead);
}

TEST(ParseTarget, DefaultsAndShortForms) {
  // The check is a plain function pointer, so the lambdas in the table cannot capture anything;
  // each looks at the fields its row is about.
  struct Case {
    const char* arg;
    int id;
    void (*check)(const DiskOptions&);
  };
  const Case cases[] = {
      {"0", 0,
       [](const DiskOptions& o) {
         // A bare id is a complete argument, and this row pins the defaults the other rows build
         // on. A colon with nothing after it, as in "6:", is accepted too.
         EXPECT_EQ(o.size, 64ull << 20);
         EXPECT_EQ(o.block, 512u);
         EXPECT_EQ(o.sync, SyncMode::kNo);
         EXPECT_EQ(o.disconnect, 0u);
         EXPECT_EQ(o.inquiry_length, 36u);
         EXPECT_TRUE(o.ready);
         EXPECT_TRUE(o.unit_attention);
         EXPECT_EQ(o.fault, Fault::kNone);
         EXPECT_TRUE(o.image.empty());
       }},
      {"6:", 6, [](const DiskOptions& o) { EXPECT_EQ(o.block, 512u); }},
      {"1:size=100K", 1, [](const DiskOptions& o) { EXPECT_EQ(o.size, 100u << 10); }},
      {"1:size=3m", 1, [](const DiskOptions& o) { EXPECT_EQ(o.size, 3u << 20); }},
      {"1:size=4096", 1, [](const DiskOptions& o) { EXPECT_EQ(o.size, 4096u); }},
      {"2:sync=reject", 2, [](const DiskOptions& o) { EXPECT_EQ(o.sync, SyncMode::kReject); }},
      {"2:sync=no", 2, [](const DiskOptions& o) { EXPECT_EQ(o.sync, SyncMode::kNo); }},
      {"4:fault=hang", 4,
       [](const DiskOptions& o) {
         EXPECT_EQ(o.fault, Fault::kHang);
         // A fault with no command after a colon applies to any command.
         EXPECT_EQ(o.fault_command, FaultCommand::kAny);
       }},
      {"5:fault=select-host,ready=yes", 5,
       [](const DiskOptions& o) {
         EXPECT_EQ(o.fault, Fault::kSelectHost);
         EXPECT_TRUE(o.ready);
       }},
      // Every flag key reads alike: alone, yes/no, on/off, 1/0.
      {"0:readonly=1,ready=off,unit-attention=0", 0,
       [](const DiskOptions& o) {
         EXPECT_TRUE(o.readonly);
         EXPECT_FALSE(o.ready);
         EXPECT_FALSE(o.unit_attention);
       }},
      {"0:readonly=no,ready,unit-attention=on", 0,
       [](const DiskOptions& o) {
         EXPECT_FALSE(o.readonly);
         EXPECT_TRUE(o.ready);
         EXPECT_TRUE(o.unit_attention);
       }},
      {"0:block=4096", 0, [](const DiskOptions& o) { EXPECT_EQ(o.block, 4096u); }},
  };
  for (const Case& c : cases) {
    TargetOptions t;
    // Not a valid id, so the rows for target 0 prove that the id was written.
    t.id = -1;
    std::string error;
    ASSERT_TRUE(parse_target(c.arg, t, error)) << c.arg << ": " << error;
    EXPECT_EQ(t.id, c.id) << c.arg;
    c.check(t.disk);
  }
}

TEST(ParseTarget, RefusesWithOneLineNamingTheProblem) {
  struct Case {
    const char* arg;
    const char* mentions;
  };
  // The last two rows have good keys that do not fit together. 1K is 1024 bytes, less than one
  // block of 2048. 5G in blocks of 1 byte is 5368709120 blocks, more than the 4294967296 that a
  // 32-bit address can number.
  const Case cases[] = {
      {"", "ID 0 to 6"},
      {"7:size=1M", "ID 0 to 6"},
      {"12:size=1M", "ID 0 to 6"},
      {"x:size=1M", "ID 0 to 6"},
      {"0:colour=red", "unknown key 'colour' (keys: image, iscsi, size, block, readonly, sync,"},
      {"0:,size=1M", "empty key"},
      {"0:image=c.img,", "empty key"},  // at the end as at the start
      {"0:image=l.img,image=m.img", "'image' is given twice; it takes one value"},
      {"0:fault=parity,fault=drop", "'fault' is given twice"},
      {"0:readonly,size=1M,readonly=no", "'readonly' is given twice"},
      // Both say how an SDTR is answered: neither may silently win.
      {"0:sync=50/8,sync-reply=25/15", "'sync' and 'sync-reply' set the same thing; give one"},
      {"0:sync-reply=25/15,readonly,sync=no", "'sync-reply' and 'sync' set the same thing"},
      {"0:image", "'image' needs a value (image=PATH)"},
      {"0:size=12X", "'size=12X'"},
      {"0:size=", "'size='"},
      {"0:size=-5", "'size=-5'"},
      {"0:size=99999999999G", "'size=99999999999G'"},
      {"0:block=0", "'block=0'"},
      {"0:block=512b", "'block=512b'"},
      {"0:image=", "'image='"},
      {"0:readonly=maybe", "'readonly=maybe'"},
      {"0:sync=fast", "'sync=fast'"},
      {"0:sync=50", "'sync=50'"},
      {"0:sync=0/8", "'sync=0/8'"},
      {"0:sync=50/256", "'sync=50/256'"},
      {"0:sync=0x/8", "'sync=0x/8'"},
      {"0:disconnect=many", "'disconnect=many'"},
      {"0:inquiry-length=37", "'inquiry-length=37'"},
      {"0:disconnect=+1", "'disconnect=+1' is not a number from 0 to 255"},
      {"0:ready=maybe", "'ready=maybe' is not yes or no"},
      {"0:unit-attention=", "'unit-attention=' is not yes or no"},
      {"0:fault=gremlins", "'fault=gremlins'"},
      {"0:fault=parity:", "'fault=parity:'"},
      {"0:fault=parity:seek", "'fault=parity:seek'"},
      {"0:size=1K,block=2048", "smaller than one block"},
      {"0:size=5G,block=1", "32-bit block address"},
  };
  for (const Case& c : cases) {
    TargetOptions t;
    // Neither 42 nor the block size of 999 below comes from an argument or a default, so they show
    // whether a refusal touched the caller's options. This matters most for rows that fail late,
    // after a good id and several good keys.
    t.id = 42;
    t.disk.block = 999;
    std::string error;
    EXPECT_FALSE(parse_target(c.arg, t, error)) << c.arg;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.arg << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // These arguments hold no credential, so the refusal repeats them in full. Arguments with a
    // URL that carries one are held to a different rule in the tests below.
    EXPECT_EQ(error.rfind(std::string("--target ") + c.arg + ": ", 0), 0u) << error;
    EXPECT_EQ(t.id, 42);
    EXPECT_EQ(t.disk.block, 999u);
  }
}

}  // namespace

namespace {

// No refusal quotes a URL's credential, however the argument around it is
// wrong: a bad id, a mistyped key, a bad URL, another key's mistake.
TEST(ParseTarget, RefusalsShowNoCredential) {
  // The password stands either between the user name and the host or in the URL's query. Some rows
  // misspell the key, leave out the colon after the id or write the scheme in capitals, so hiding
  // it cannot depend on first recognising a well-formed iscsi= item.
  const char* const args[] = {
      "0iscsi=iscsi://u%s3cr3t@h/iqn/1",
      "9:iscsi=iscsi://u%s3cr3t@h/iqn/1",
      "0:iscsl=iscsi://u%s3cr3t@h/iqn/1",
      "0:iscsi=ISCSI://u%s3cr3t@h/iqn/1",
      "0:iscsi=iscsi://u%s3,,cr3t@h/iqn/1,block=0",
      "0:iscsi=iscsi://u%s3cr3t@h/iqn/1,image=a.img",
      "0:image=a.img,iscsi",
      "0:iscsi=iscsi://h/iqn/1?target_user=t&target_password=s3cr3t,block=0",
      "0:iscsi=iscsi://h/iqn/1?target_password=s3cr3t&x=1,colour=red",
  };
  for (const char* arg : args) {
    TargetOptions t;
    std::string error;
    EXPECT_FALSE(parse_target(arg, t, error)) << arg;
    // The two halves are looked for separately, because one row splits the password with a doubled
    // comma. A search for the whole word would miss a refusal that shows it in split form.
    EXPECT_EQ(error.find("cr3t"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3"), std::string::npos) << error;
  }
}

// fault= lists its kinds and commands from the parser's own tables: each
// pair listed parses, and no two name the same fault.
TEST(ParseTarget, EveryFaultKindAndCommandListedParses) {
  std::vector<app::ValueWords> words;
  for (const app::Key<TargetOptions>& k : app::target_keys())
    if (std::string(k.name) == "fault") words = k.text().words;
  // The order is fixed as well as the count: the loops below take index 0 as the kinds and index 1
  // as the commands.
  ASSERT_EQ(words.size(), 2u);
  EXPECT_STREQ(words[0].part, "KIND");
  EXPECT_STREQ(words[1].part, "CMD");
  std::set<std::pair<Fault, FaultCommand>> seen;
  for (const std::string& kind : words[0].words) {
    for (const std::string& command : words[1].words) {
      TargetOptions t;
      std::string error;
      EXPECT_TRUE(parse_target(("0:fault=" + kind + ":" + command).c_str(), t, error)) << error;
      // The pair is stored, not the kind alone, since the same kind with another command counts as
      // a different fault.
      seen.insert({t.disk.fault, t.disk.fault_command});
    }
  }
  // Repeats vanish in the set, so the full product of kinds and commands is reached only if no two
  // spellings give the same pair.
  EXPECT_EQ(seen.size(), words[0].words.size() * words[1].words.size());
  // A name it does not know is refused with the names it does.
  for (const auto& [arg, list] : {std::pair{"0:fault=gremlins", words[0].words},
                                  std::pair{"0:fault=parity:seek", words[1].words}}) {
    TargetOptions t;
    std::string error;
    EXPECT_FALSE(parse_target(arg, t, error));
    // A bad kind must be answered with the kinds and a bad command with the commands, in the order
    // of the table.
    EXPECT_NE(error.find("(" + app::comma_list(list) + ")"), std::string::npos) << error;
  }
}

}  // namespace

namespace {

// iscsi=: a URL, and never a key of the image beside it; a refusal of any
// item of the list shows no credential of the URL, written with ",," or not.
TEST(ParseTarget, IscsiKey) {
  TargetOptions t;
  std::string error;
  // Accepting a URL is checked only where iSCSI is available. The refusals further down are
  // expected in either case and so stay outside this condition.
  if (sim::disk::iscsi_available()) {
    ASSERT_TRUE(parse_target("2:iscsi=iscsi://h:3261/iqn.a:b/1,sync=50/8,readonly", t, error))
        << error;
    EXPECT_EQ(t.disk.iscsi, "iscsi://h:3261/iqn.a:b/1");
    EXPECT_TRUE(t.disk.readonly);
    // The timeout was not given, so this is its default.
    EXPECT_EQ(t.disk.iscsi_timeout, 10u);
    // Here timeout= comes before the iscsi= it belongs to, so whether the two fit together cannot
    // be decided until the whole list has been read.
    ASSERT_TRUE(parse_target("2:timeout=1,iscsi=iscsi://h/iqn.a:b/1", t, error)) << error;
    EXPECT_EQ(t.disk.iscsi_timeout, 1u);
  }
  // Covers a wrong scheme, a line feed inside the URL, keys that describe an image, and timeouts
  // of 0 and 3601, just outside the range.
  const char* refused[] = {
      "0:iscsi=http://h/iqn.a:b/1",
      "0:iscsi=iscsi://h/iqn.a\nb/1",
      "0:iscsi=iscsi://h/iqn.a:b/1,image=x.img",
      "0:iscsi=iscsi://h/iqn.a:b/1,size=1M",
      "0:iscsi=iscsi://h/iqn.a:b/1,ready=no",
      "0:iscsi=iscsi://h/iqn.a:b/1,timeout=0",
      "0:iscsi=iscsi://h/iqn.a:b/1,timeout=3601",
      "0:timeout=5",  // an image answers at once
  };
  // The options are reused from call to call, as only the refusal matters here.
  for (const char* arg : refused) EXPECT_FALSE(parse_target(arg, t, error)) << arg;
  // The mistake lies in another item than the URL, before it in one row and after it in the
  // others, so the message is about something else and must still not show the credential.
  const char* secret[] = {
      "0:iscsi=iscsi://bob%Pa55@h/iqn.a:b/1,colour=blue",
      "0:sync=fast,iscsi=iscsi://bob%Pa,,55@h/iqn.a:b/1",
      "0:iscsi=iscsi://bob%Pa,,55@h/iqn.a:b/1,block=2048",
  };
  for (const char* arg : secret) {
    EXPECT_FALSE(parse_target(arg, t, error)) << arg;
    // Looks for the first part of the password, which stays in one piece whether or not a doubled
    // comma follows it.
    EXPECT_EQ(error.find("Pa"), std::string::npos) << error;
    // The user name counts as part of the credential and is kept out as well.
    EXPECT_EQ(error.find("bob"), std::string::npos) << error;
  }
}

}  // namespace
