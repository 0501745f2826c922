// The program's heap as global new and delete see it. On an EE console thread
// global new takes memory from the heap the program installs here at start-up
// (the engine installs its default allocator, which takes no lock: only EE
// threads, which run one at a time, may use it); on any other thread (the
// IOP, host helpers, library callbacks), or before a heap is installed, it
// takes the C library's. Delete picks by the block's address: EE main memory
// goes back to the installed heap, anything else to the C library.
//
// The console layer's own records never come from here (console/host/HostAlloc.h).
#pragma once
#include <cstddef>

namespace console {

// Each allocation gives null when it cannot. free is asked about every
// block of EE main memory that delete sees; it gives the block back and says
// true, or says false when the block cannot be the heap's (before the heap
// has given out anything, a shared library's start-up code may free a
// C-library block lying in the EE range): the C library takes that one.
struct EeHeap {
  void* (*alloc)(size_t size);                           // plain new
  void* (*alignedAlloc)(size_t size, size_t alignment);  // new of an over-aligned type
  bool (*free)(void* p);
};

// Installs the heap (all members set), or with null removes it. Install it
// before any console thread starts, or while none runs (tests that watch it).
void SetEeHeap(const EeHeap* heap);
// The heap installed, or null.
const EeHeap* GetEeHeap();

}  // namespace console
