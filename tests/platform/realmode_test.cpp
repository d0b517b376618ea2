/*
 * Checks the emulated segmented memory: how far pointers turn into physical addresses, and where
 * statics, heap blocks and stack locals are placed. The heap is state shared by the whole process,
 * so its test resets it before and after use.
 */
#include "platform/realmode.h"

#include <gtest/gtest.h>

namespace {

TEST(FarPointer, PhysicalAddressKeepsTheCarryOutOfTheOffset) {
  EXPECT_EQ(dos::far_ptr<char>(0x1234, 0x0010).phys(), 0x12350u);
  // 0xFFFF0 + 0x10 = 0x100000: the sum keeps its 21st bit instead of wrapping to 0.
  EXPECT_EQ(dos::far_ptr<char>(0xFFFF, 0x0010).phys(), 0x100000u);
  EXPECT_EQ(dos::far_ptr<char>(0xFFFF, 0xFFFF).phys(), 0x10FFEFu);
}

TEST(FarPointer, IndexingWrapsTheOffsetInsideTheSegment) {
  dos::far_ptr<uint8_t> p(0x2000, 0xFFFF);
  p[0] = 0x11;
  p[1] = 0x22;  // offset 0x0000 of the same segment, not 0x30000
  EXPECT_EQ(dos::memory()[0x2FFFF], 0x11);
  EXPECT_EQ(dos::memory()[0x20000], 0x22);
  EXPECT_EQ((p + 1).off(), 0x0000);
  EXPECT_EQ((p + 1).seg(), 0x2000);
}

TEST(FarPointer, PrintsAsSegmentColonOffset) {
  EXPECT_STREQ(dos::far_text(dos::far_ptr<int>(0x0100, 0x0abc)).c_str(), "0100:0ABC");
}

// Three bytes ahead of a 4-byte type, so the second offset is a multiple of 4 only if padding is
// inserted.
dos::static_array<uint8_t, 3> first_static = {1, 2, 3};
dos::static_array<uint32_t, 2> second_static;

TEST(Statics, SitInTheDataSegmentInOrderAndAligned) {
  EXPECT_EQ(first_static.ptr().seg(), dos::kDataSegment);
  EXPECT_LT(first_static.ptr().off(), second_static.ptr().off());
  EXPECT_EQ(second_static.ptr().off() % 4, 0);
  EXPECT_EQ(first_static[2], 3);
  first_static[2] = 9;
  first_static.reset();
  EXPECT_EQ(first_static[2], 3);
}

TEST(Heap, HandsOutEvenBlocksUntilTheLimit) {
  dos::heap_reset();
  dos::far_ptr<void> a = dos::heap_alloc(10);
  dos::far_ptr<void> b = dos::heap_alloc(10);
  ASSERT_FALSE(a.is_null());
  EXPECT_EQ(a.off() % 2, 0);
  EXPECT_GE(b.off(), a.off() + 10);
  // 10 + 10 + 8 = 28 bytes fit within 30; another 8 would need 36.
  dos::heap_set_limit(30);
  EXPECT_FALSE(dos::heap_alloc(8).is_null());
  EXPECT_TRUE(dos::heap_alloc(8).is_null());
  dos::heap_reset();
  dos::heap_place_next(0x6000);
  EXPECT_EQ(dos::heap_alloc(4).off(), 0x6000);
  dos::heap_reset();
}

TEST(Stack, LocalsAreReleasedInOrder) {
  uint16_t outer_off;
  {
    dos::local_array<uint8_t, 8> outer;
    outer_off = outer.ptr().off();
    {
      dos::local_array<uint8_t, 40> inner;
      // The stack grows downwards: the 40 inner bytes lie directly below the outer block.
      EXPECT_EQ(inner.ptr().off(), outer_off - 40);
    }
  }
  // Gets the same offset only if both scopes gave back their space.
  dos::local_array<uint8_t, 8> again;
  EXPECT_EQ(again.ptr().off(), outer_off);
}

}  // namespace
