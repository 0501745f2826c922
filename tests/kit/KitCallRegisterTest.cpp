// The call-context register: consecutive call IDs, Find after a call ends or
// its context goes, failing the calls sent through one connection, and the
// kit core that holds it.
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "kit/Core/CallContext.h"
#include "support/EeRunner.h"

using console::test::RunOnEe;
using Kit::CallContext;

namespace {

TEST(KitCallRegister, IdsAndFind) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::CallContextRegister* reg = Kit::CallContextRegister::GetInstance();
    ASSERT_NE(reg, nullptr);
    auto* a = new CallContext;
    auto* b = new CallContext;
    ASSERT_TRUE(a->RegisterCall());
    ASSERT_TRUE(b->RegisterCall());
    EXPECT_EQ(b->GetCallId(), a->GetCallId() + 1);
    a->Start();
    b->Start();
    EXPECT_EQ(reg->Find(a->GetCallId()), a);
    EXPECT_EQ(reg->Find(b->GetCallId()), b);
    EXPECT_EQ(reg->Find(b->GetCallId() + 1), nullptr);
    // Leaving CallInProgress leaves the register: a repeated reply finds
    // nothing to complete twice.
    a->SetState(CallContext::kCallSuccess, Kit::Result(0x00010001u));
    EXPECT_EQ(reg->Find(a->GetCallId()), nullptr);
    // A destroyed context is gone from it too.
    const uint32_t bId = b->GetCallId();
    b->ReleaseRef();
    EXPECT_EQ(reg->Find(bId), nullptr);
    EXPECT_EQ(reg->GetCount(), 0u);
    // Registering again gives a new ID.
    a->Reset();
    const uint32_t old = a->GetCallId();
    a->RegisterCall();
    EXPECT_EQ(a->GetCallId(), old + 2);
    a->ReleaseRef();
  });
}

TEST(KitCallRegister, FailingAConnectionEndsOnlyItsCallsInProgress) {
  RunOnEe([] {
    kittest::CoreScope scope;
    Kit::CallContextRegister* reg = Kit::CallContextRegister::GetInstance();
    struct Call {
      uint32_t connection;
      bool start;
      int expect;
    };
    const Call calls[] = {
        {7, true, CallContext::kCallFailure},       // sent through connection 7
        {7, true, CallContext::kCallFailure},
        {8, true, CallContext::kCallInProgress},    // another connection
        {0, true, CallContext::kCallInProgress},    // never sent
        {7, false, CallContext::kAvailable},        // not in progress
    };
    std::vector<CallContext*> contexts;
    for (const Call& k : calls) {
      auto* c = new CallContext;
      c->RegisterCall();
      if (k.start) c->Start();
      c->SetConnectionId(k.connection);
      contexts.push_back(c);
    }
    reg->FailCallsOfConnection(7);
    for (size_t i = 0; i < contexts.size(); ++i) {
      EXPECT_EQ(contexts[i]->GetState(), calls[i].expect) << i;
      if (calls[i].expect == CallContext::kCallFailure) {
        EXPECT_EQ(contexts[i]->GetOutcome().GetCode(), 0x80010004u);
        EXPECT_EQ(reg->Find(contexts[i]->GetCallId()), nullptr);
      }
    }
    for (CallContext* c : contexts) c->ReleaseRef();
  });
}

TEST(KitCallRegister, TheKitCoreLivesWhileItIsAcquired) {
  RunOnEe([] {
    EXPECT_EQ(Kit::Core::GetInstance(), nullptr);
    CallContext c;
    EXPECT_FALSE(c.RegisterCall());  // no core, no register
    Kit::Core* core = Kit::Core::Acquire();
    EXPECT_EQ(Kit::Core::Acquire(), core);
    EXPECT_EQ(Kit::InstanceControl::GetInstance(4), core);
    EXPECT_TRUE(core->IsAKindOf("SystemComponentGroup"));
    EXPECT_STREQ(core->GetName().CStr(), "Core");
    Kit::Core::Release();
    EXPECT_EQ(Kit::Core::GetInstance(), core);
    EXPECT_NE(Kit::Scheduler::GetInstance(), nullptr);
    Kit::Core::Release();
    EXPECT_EQ(Kit::Core::GetInstance(), nullptr);
    EXPECT_EQ(Kit::Scheduler::GetInstance(), nullptr);
  });
}

}  // namespace
