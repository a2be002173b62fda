/*
 * Tests the memory allocator and its media samples. SetProperties works only before Commit, and
 * GetBuffer only while committed. Released samples return to the pool, and a blocked GetBuffer
 * wakes on a release or on Decommit. The fixture sets up two 1000-byte buffers aligned to 16 and
 * leaves committing to each test. The media sample test checks times, lengths and sync flags, and
 * that a reused sample comes back cleared.
 */
#include "graph/mem_allocator.h"

#include <gtest/gtest.h>

#include "graph/errors.h"
#include "platform/sync.h"

namespace {

using graph::AM_GBF_NOWAIT;
using graph::CMemAllocator;

class MemAllocator : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CMemAllocator::create(&allocator_), S_OK);
        // Two buffers of 1000 bytes, alignment 16, no prefix; the actual values must come back
        // unchanged.
        ALLOCATOR_PROPERTIES request{2, 1000, 16, 0};
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(allocator_->SetProperties(&request, &actual), S_OK);
        EXPECT_EQ(actual.cBuffers, 2);
        EXPECT_EQ(actual.cbBuffer, 1000);
    }
    void TearDown() override { allocator_->Release(); }
    IMemAllocator* allocator_ = nullptr;
};

TEST_F(MemAllocator, CommitGovernsBuffers)
{
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator_->Commit(), S_OK);
    ALLOCATOR_PROPERTIES again{1, 10, 1, 0}, actual{};
    // The properties are fixed once committed.
    EXPECT_EQ(allocator_->SetProperties(&again, &actual), graph::VFW_E_ALREADY_COMMITTED);

    IMediaSample* a = nullptr;
    IMediaSample* b = nullptr;
    ASSERT_EQ(allocator_->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator_->GetBuffer(&b, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(a->GetSize(), 1000);
    BYTE* pa = nullptr;
    BYTE* pb = nullptr;
    a->GetPointer(&pa);
    b->GetPointer(&pb);
    EXPECT_NE(pa, pb);
    // The alignment of 16 comes from the SetUp request.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pa) % 16, 0u) << "alignment honoured";
    // Both buffers are out, so a no-wait request fails at once with VFW_E_TIMEOUT instead of
    // blocking.
    EXPECT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), graph::VFW_E_TIMEOUT);
    // Release returns 0, yet the same object is handed out next, so reaching zero returns a sample
    // to the pool rather than freeing it.
    EXPECT_EQ(a->Release(), 0u);
    ASSERT_EQ(allocator_->GetBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
    EXPECT_EQ(sample, a) << "a released sample is reused";
    sample->Release();
    b->Release();
    EXPECT_EQ(allocator_->Decommit(), S_OK);
}

TEST_F(MemAllocator, BlockedGetBufferWakesOnReleaseAndOnDecommit)
{
    ASSERT_EQ(allocator_->Commit(), S_OK);
    IMediaSample* a = nullptr;
    IMediaSample* b = nullptr;
    ASSERT_EQ(allocator_->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(allocator_->GetBuffer(&b, nullptr, nullptr, 0), S_OK);

    HRESULT got = E_FAIL;
    IMediaSample* third = nullptr;
    platform::Thread waiter;
    // With both buffers out, this call blocks; the thread not finishing within the short wait
    // shows it is waiting.
    waiter.start([&] {
        got = allocator_->GetBuffer(&third, nullptr, nullptr, 0);
        return 0u;
    });
    EXPECT_EQ(platform::wait_for(waiter, 50), platform::kWaitTimeout);
    // Releasing one sample wakes the waiter, which receives that buffer.
    a->Release();
    ASSERT_EQ(platform::wait_for(waiter, 5000), platform::kWaitObject0);
    waiter.join();
    EXPECT_EQ(got, S_OK);
    third->Release();

    ASSERT_EQ(allocator_->GetBuffer(&a, nullptr, nullptr, 0), S_OK);
    platform::Thread second;
    second.start([&] {
        got = allocator_->GetBuffer(&third, nullptr, nullptr, 0);
        return 0u;
    });
    EXPECT_EQ(platform::wait_for(second, 50), platform::kWaitTimeout);
    // Decommit wakes the blocked GetBuffer, which then fails with VFW_E_NOT_COMMITTED.
    allocator_->Decommit();
    ASSERT_EQ(platform::wait_for(second, 5000), platform::kWaitObject0);
    second.join();
    EXPECT_EQ(got, VFW_E_NOT_COMMITTED);
    // Samples still out keep the allocator alive past the owner's release.
    allocator_->AddRef();
    // Release returns the count left: the fixture's one reference plus one for each of the two
    // samples still out. Each sample out keeps the allocator alive.
    EXPECT_EQ(allocator_->Release(), 1u + 2u);
    a->Release();
    b->Release();
}

TEST(MediaSample, TimesFlagsAndLength)
{
    IMemAllocator* allocator = nullptr;
    ASSERT_EQ(CMemAllocator::create(&allocator), S_OK);
    ALLOCATOR_PROPERTIES request{1, 64, 1, 0}, actual{};
    allocator->SetProperties(&request, &actual);
    allocator->Commit();
    IMediaSample* s = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);

    REFERENCE_TIME start = 0, stop = 0;
    // A fresh sample has no times set.
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME t0 = 100, t1 = 400100;
    s->SetTime(&t0, &t1);
    EXPECT_EQ(s->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(stop, 400100);
    // A start without a stop reads back as VFW_S_NO_STOP_TIME, a success code; clearing both
    // returns to not set.
    s->SetTime(&t0, nullptr);
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
    s->SetTime(nullptr, nullptr);
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);

    // The data length must lie between 0 and the buffer size of 64.
    EXPECT_EQ(s->SetActualDataLength(65), E_INVALIDARG);
    EXPECT_EQ(s->SetActualDataLength(-1), E_INVALIDARG);
    EXPECT_EQ(s->SetActualDataLength(64), S_OK);
    EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
    s->SetSyncPoint(1);
    EXPECT_EQ(s->IsSyncPoint(), S_OK);
    s->SetTime(&t0, &t1);
    s->Release();

    // A sample handed out again starts clean.
    ASSERT_EQ(allocator->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(s->GetActualDataLength(), 0);
    EXPECT_EQ(s->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    s->Release();
    allocator->Decommit();
    allocator->Release();
}

}  // namespace
